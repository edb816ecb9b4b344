#pragma once

#include <QDialog>
#include <functional>

class QPushButton;

namespace zelvora {

// A dialog whose keys answer it: Enter and the keypad's Enter run `onConfirm`, Escape runs
// `onCancel`, only while no modifier is held (auto-repeat included).
class KeyboardActionsDialog : public QDialog {
    Q_OBJECT
  public:
    explicit KeyboardActionsDialog(QWidget* parent = nullptr);
    void setOnConfirm(std::function<void()> onConfirm) { _onConfirm = std::move(onConfirm); }
    void setOnCancel(std::function<void()> onCancel) { _onCancel = std::move(onCancel); }

    // The destructive question: title, text, "commonCancel" and a red, focused confirm button.
    // `done` gets true only for a confirmation; any other close gives false. The dialog is
    // window-modal and deletes itself when closed.
    static KeyboardActionsDialog* confirm(QWidget* parent, const QString& title, const QString& text,
                                          const QString& confirmLabel, std::function<void(bool)> done);
    QPushButton* confirmButton() const { return _confirmButton; }
    QPushButton* cancelButton() const { return _cancelButton; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    std::function<void()> _onConfirm;
    std::function<void()> _onCancel;
    QPushButton* _confirmButton = nullptr;
    QPushButton* _cancelButton = nullptr;
};

} // namespace zelvora
