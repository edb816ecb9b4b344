#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace zelvora {

// The black bar of the viewers: back, a title, and room for actions at the right.
class PilDarkBar : public QWidget {
    Q_OBJECT
  public:
    explicit PilDarkBar(QWidget* parent);
    void setTitle(const QString& title);
    QString title() const;
    QWidget* addAction(const QString& name, const QString& icon, const QString& tip);
    // The light form: a warm-white bar with dark slate type.
    void setLight();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* _title = nullptr;
    QColor _background = Qt::black;
};

} // namespace zelvora
