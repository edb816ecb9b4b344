#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zelvora {

// The dialog in which the user chooses the app password: two obscured fields and the error
// under the second. Set closes its overlay with the password (a QString) once it has at least
// four characters and both fields agree; Cancel closes it with nothing.
class AppPasswordSetDialog : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMinLength = 4;

    explicit AppPasswordSetDialog(QWidget* parent = nullptr);

    QLineEdit* firstField() const { return _first; }
    QLineEdit* secondField() const { return _second; }
    QPushButton* setButton() const { return _set; }
    QPushButton* cancelButton() const { return _cancel; }
    QString errorText() const;

    // The error for these two entries, empty when they are accepted.
    static QString validate(const QString& first, const QString& second);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void _submit();

    QLineEdit* _first = nullptr;
    QLineEdit* _second = nullptr;
    QLabel* _error = nullptr;
    QPushButton* _set = nullptr;
    QPushButton* _cancel = nullptr;
};

} // namespace zelvora
