#pragma once

#include <QAbstractButton>

namespace zelvora {

// An on/off switch drawn at 0.8 of the usual size: a rounded track with a round thumb, the
// brand colour when on. A click only asks (clicked()); the owner decides what it shows with
// setChecked, so a switch whose change needs a password keeps its place until it is agreed.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
  public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}
};

} // namespace zelvora
