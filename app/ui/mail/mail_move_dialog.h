#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QIcon>
#include <QList>
#include <QString>
#include <optional>

class QComboBox;
class QPushButton;

namespace zelvora {

struct MailDialogOption {
    QIcon icon;
    QString label;
    // A smaller grey line under the label; none when empty.
    QString hint;
    QString value;
};

// A titled list of options; a click on one closes the dialog with its value. Esc, the cancel
// button (when it has a label) and closing give none. Window-modal; deletes itself when closed.
class MailOptionDialog : public QDialog {
    Q_OBJECT
  public:
    // `emptyText` shows in grey after the options, or alone, when not empty.
    MailOptionDialog(QWidget* parent, const QString& title, const QList<MailDialogOption>& options,
                     const QString& emptyText = {}, const QString& cancelLabel = {}, const QIcon& titleIcon = {});

    std::optional<QString> chosen() const { return _chosen; }
    const QList<QPushButton*>& optionButtons() const { return _buttons; }

    // Shows the dialog and gives the chosen value, none when it was dismissed.
    static QCoro::Task<std::optional<QString>> choose(QWidget* parent, QString objectName, QString title,
                                                      QList<MailDialogOption> options, QString emptyText = {},
                                                      QString cancelLabel = {}, QIcon titleIcon = {});

  private:
    std::optional<QString> _chosen;
    QList<QPushButton*> _buttons;
};

struct MailPickItem {
    QString label;
    QString value;
};

// A hint over one labelled drop-down and the cancel and confirm buttons: confirm gives the selected
// value (or `fallback` when nothing is selected), anything else none.
class MailFolderPickerDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kWidth = 380;

    MailFolderPickerDialog(QWidget* parent, const QString& title, const QString& hint, const QString& fieldLabel,
                           const QList<MailPickItem>& items, int selected, const QString& cancelLabel,
                           const QString& confirmLabel);

    QComboBox* field() const { return _field; }
    QPushButton* confirmButton() const { return _confirm; }

    static QCoro::Task<std::optional<QString>> pick(QWidget* parent, QString title, QString hint, QString fieldLabel,
                                                    QList<MailPickItem> items, int selected, QString cancelLabel,
                                                    QString confirmLabel, QString fallback);

  private:
    QComboBox* _field = nullptr;
    QPushButton* _confirm = nullptr;
};

// A title, a text and one button; done when it closes in any way.
QCoro::Task<> mailAlert(QWidget* parent, QString objectName, QString title, QString text, QString buttonLabel);

} // namespace zelvora
