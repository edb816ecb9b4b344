#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace zelvora {

// The dialog that asks for the current app password: one obscured field. OK, or submitting the
// field, closes its overlay with the typed text (a QString); Cancel closes it with nothing.
class AppPasswordAskDialog : public QWidget {
    Q_OBJECT
  public:
    explicit AppPasswordAskDialog(QWidget* parent = nullptr);

    QLineEdit* field() const { return _field; }
    QPushButton* okButton() const { return _ok; }
    QPushButton* cancelButton() const { return _cancel; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLineEdit* _field = nullptr;
    QPushButton* _ok = nullptr;
    QPushButton* _cancel = nullptr;
};

} // namespace zelvora
