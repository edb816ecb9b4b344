/*
 * Builds three window-modal dialogs (an option list, a folder drop-down and a plain alert) and
 * lets a coroutine wait for their answer. choose(), pick() and mailAlert() share one path: create
 * the dialog on the heap, connect mailDialogResult to it, call open() and await the result. An
 * invalid QVariant stands for "no answer" and becomes nullopt. The dialogs delete themselves on
 * close, so the code that reads their answer does so while they finish and holds them through a
 * QPointer.
 */
#include "ui/mail/mail_move_dialog.h"

#include "ui/common/feedback/awaited_result.h"
#include "ui/icons/icon_painter.h"
#include "ui/theme/scaled_font.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Puts the bold title, at 1.1 times the normal size, in a row at the top of the layout. A null
// icon adds no label, so the title then starts at the left edge. The widgets belong to the dialog.
QLabel* mailDialogHeading(QDialog* dialog, const QString& title, const QIcon& icon, QVBoxLayout* layout) {
    auto* row = new QHBoxLayout();
    if (!icon.isNull()) {
        auto* mark = new QLabel(dialog);
        mark->setPixmap(icon.pixmap(20, 20));
        row->addWidget(mark);
    }
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("mailDialogTitle"));
    QFont bold = heading->font();
    bold.setBold(true);
    scaleFontSize(bold, bold, 1.1);
    heading->setFont(bold);
    row->addWidget(heading, 1);
    layout->addLayout(row);
    return heading;
}

QLabel* mailGreyLabel(const QString& text, QWidget* parent, double scale) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QPalette p = label->palette();
    // The grey is the palette's own placeholder colour, so it suits a light or a dark theme. It is
    // read once, when the label is made.
    p.setColor(QPalette::WindowText, p.color(QPalette::PlaceholderText));
    label->setPalette(p);
    QFont f = label->font();
    scaleFontSize(f, f, scale);
    label->setFont(f);
    return label;
}

// Completes `done` with `value()` when the dialog finishes, or with nothing when it goes away first.
template <class ValueOf> std::shared_ptr<AwaitedResult> mailDialogResult(QDialog* dialog, ValueOf valueOf) {
    auto done = AwaitedResult::create();
    // Runs while the dialog object still exists, as deletion on close is deferred to the event
    // loop. That lets valueOf read the chosen value from its widgets.
    QObject::connect(dialog, &QDialog::finished, dialog, [done, valueOf](int code) {
        const std::optional<QString> v = valueOf(code);
        if (v) done->complete(*v);
        else done->complete();
    });
    // Covers a dialog destroyed without finishing, for example together with its parent; otherwise
    // the coroutine would wait forever. It captures no dialog, whose derived part is gone by then.
    // After a normal finish the later deletion comes through here too, as a second complete()
    // call.
    QObject::connect(dialog, &QObject::destroyed, [done] { done->complete(); });
    return done;
}

} // namespace

MailOptionDialog::MailOptionDialog(QWidget* parent, const QString& title, const QList<MailDialogOption>& options,
                                   const QString& emptyText, const QString& cancelLabel, const QIcon& titleIcon)
    : QDialog(parent) {
    // Requires a dialog made with new, and means its pointer must not be used once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    mailDialogHeading(this, title, titleIcon, layout);
    for (const MailDialogOption& o : options) {
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("mailOption"));
        button->setProperty("optionValue", o.value);
        button->setFlat(true);
        // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could pick an
        // option the user never chose.
        button->setAutoDefault(false);
        // The button has no text of its own, only child labels, so a screen reader needs the name
        // set here.
        button->setAccessibleName(o.label);
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(8, 6, 8, 6);
        if (!o.icon.isNull()) {
            auto* mark = new QLabel(button);
            mark->setPixmap(o.icon.pixmap(20, 20));
            // The labels lie on top of the button. Letting mouse events through keeps hover and
            // clicks working over the icon and the texts as well.
            mark->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(mark);
        }
        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        auto* label = new QLabel(o.label, button);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
        if (!o.hint.isEmpty()) {
            QLabel* hint = mailGreyLabel(o.hint, button, 0.85);
            hint->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(hint);
        }
        row->addLayout(texts, 1);
        // QPushButton takes its size hint from its own text and icon and ignores the child layout,
        // so without these minimums the row would be cut off. A row 200 wide gives 260, one 300
        // wide gives 300.
        button->setMinimumHeight(row->sizeHint().height());
        button->setMinimumWidth(qMax(260, row->sizeHint().width()));
        // The value is copied into the lambda because `o` is only a loop reference. _chosen has to
        // be set before accept(), which emits finished at once and so makes choose() read it.
        connect(button, &QPushButton::clicked, this, [this, value = o.value] {
            _chosen = value;
            accept();
        });
        layout->addWidget(button);
        _buttons << button;
    }
    if (!emptyText.isEmpty()) {
        QLabel* empty = mailGreyLabel(emptyText, this, 1.0);
        empty->setObjectName(QStringLiteral("mailOptionEmpty"));
        layout->addWidget(empty);
    }
    // Without a label there is no cancel button, but Esc and closing the window still reject the
    // dialog.
    if (!cancelLabel.isEmpty()) {
        auto* buttons = new QDialogButtonBox(this);
        QPushButton* cancel = buttons->addButton(cancelLabel, QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("mailOptionCancel"));
        cancel->setAutoDefault(false);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    }
}

// Arguments are taken by value so that the coroutine owns them across the wait.
QCoro::Task<std::optional<QString>> MailOptionDialog::choose(QWidget* parent, QString objectName, QString title,
                                                             QList<MailDialogOption> options, QString emptyText,
                                                             QString cancelLabel, QIcon titleIcon) {
    auto* dialog = new MailOptionDialog(parent, title, options, emptyText, cancelLabel, titleIcon);
    dialog->setObjectName(objectName);
    QPointer<MailOptionDialog> guard(dialog);
    auto done = mailDialogResult(dialog, [guard](int code) -> std::optional<QString> {
        // A rejected dialog gives no value even if one was stored, and the QPointer guards against
        // a dialog that is already gone.
        if (code != QDialog::Accepted || !guard) return std::nullopt;
        return guard->chosen();
    });
    dialog->open();
    // The awaiter gets a raw pointer; the local `done` keeps the result alive until the wait is
    // over.
    const QVariant v = co_await AwaitedResult::Awaiter{done.get()};
    // Validity, not emptiness, marks a dismissal: an option whose value is empty comes back as an
    // empty string, which the local move dialog uses for its inbox row.
    if (!v.isValid()) co_return std::nullopt;
    co_return v.toString();
}

MailFolderPickerDialog::MailFolderPickerDialog(QWidget* parent, const QString& title, const QString& hint,
                                               const QString& fieldLabel, const QList<MailPickItem>& items,
                                               int selected, const QString& cancelLabel, const QString& confirmLabel)
    : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    mailDialogHeading(this, title, {}, layout);
    QLabel* hintLabel = mailGreyLabel(hint, this, 0.85);
    hintLabel->setObjectName(QStringLiteral("mailPickHint"));
    layout->addWidget(hintLabel);
    auto* fieldRow = new QHBoxLayout();
    auto* folderMark = new QLabel(this);
    folderMark->setPixmap(IconPainter::pixmap(IconFamily::compact, QStringLiteral("folder"),
                                              palette().color(QPalette::WindowText), 16, devicePixelRatioF()));
    fieldRow->addWidget(folderMark);
    auto* fieldName = new QLabel(fieldLabel, this);
    fieldRow->addWidget(fieldName, 1);
    layout->addLayout(fieldRow);
    _field = new QComboBox(this);
    _field->setObjectName(QStringLiteral("mailPickField"));
    _field->setAccessibleName(fieldLabel);
    const QFontMetrics metrics(_field->font());
    // Room for the arrow and the frame inside the fixed width.
    const int textWidth = kWidth - 90;
    for (const MailPickItem& item : items) {
        // Long labels are shortened for display only. The full label goes into the tooltip and the
        // value into the item data, so neither depends on the cut text.
        _field->addItem(metrics.elidedText(item.label, Qt::ElideRight, textWidth), item.value);
        _field->setItemData(_field->count() - 1, item.label, Qt::ToolTipRole);
    }
    // An index outside the list is ignored, which leaves the first item selected, as QComboBox
    // does by itself when it is filled.
    if (selected >= 0 && selected < _field->count()) _field->setCurrentIndex(selected);
    layout->addWidget(_field);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(cancelLabel, QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("mailPickCancel"));
    _confirm = buttons->addButton(confirmLabel, QDialogButtonBox::AcceptRole);
    _confirm->setObjectName(QStringLiteral("mailPickConfirm"));
    // Enter confirms the current selection.
    _confirm->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QCoro::Task<std::optional<QString>> MailFolderPickerDialog::pick(QWidget* parent, QString title, QString hint,
                                                                 QString fieldLabel, QList<MailPickItem> items,
                                                                 int selected, QString cancelLabel,
                                                                 QString confirmLabel, QString fallback) {
    auto* dialog = new MailFolderPickerDialog(parent, title, hint, fieldLabel, items, selected, cancelLabel, confirmLabel);
    dialog->setObjectName(QStringLiteral("mailFolderPicker"));
    QPointer<MailFolderPickerDialog> guard(dialog);
    auto done = mailDialogResult(dialog, [guard, fallback](int code) -> std::optional<QString> {
        if (code != QDialog::Accepted || !guard) return std::nullopt;
        const QVariant v = guard->field()->currentData();
        // The data is invalid when the combo box has no current item, such as with an empty list;
        // confirming then gives `fallback`. Cancelling never does.
        return v.isValid() ? v.toString() : fallback;
    });
    dialog->open();
    const QVariant v = co_await AwaitedResult::Awaiter{done.get()};
    if (!v.isValid()) co_return std::nullopt;
    co_return v.toString();
}

QCoro::Task<> mailAlert(QWidget* parent, QString objectName, QString title, QString text, QString buttonLabel) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    mailDialogHeading(dialog, title, {}, layout);
    auto* body = new QLabel(text, dialog);
    body->setWordWrap(true);
    layout->addWidget(body);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = buttons->addButton(buttonLabel, QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("mailAlertOk"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // The value is always nothing, since callers only wait for the end. The button, Esc and
    // closing the window all resume them in the same way.
    auto done = mailDialogResult(dialog, [](int) -> std::optional<QString> { return std::nullopt; });
    dialog->open();
    co_await AwaitedResult::Awaiter{done.get()};
}

} // namespace zelvora
