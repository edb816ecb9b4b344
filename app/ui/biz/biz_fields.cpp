/*
 * Builds the outlined form fields and two prompts that add an entry through BizRepository. The
 * three fields share one frame: fieldOutline gives the owner its layout and hands back the inner
 * column, where the field puts its editor. A user's change leaves a field through the callback
 * passed at construction. The prompts are coroutines: they fill a box, pass it to
 * ModalOverlay::open, wait for the QVariant given to finishFrom, and read the answer from that
 * value rather than from the widgets. Cancel gives an invalid QVariant, which ends as no result.
 */
#include "ui/biz/biz_fields.h"

#include "repositories/biz_repository.h"
#include "services/finance/biz_format.h"
#include "services/settings/l10n_service.h"
#include "ui/biz/biz_ui.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/text/styled_label.h"
#include "ui/icons/icon_painter.h"
#include "ui/theme/button_style.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

const QColor kFieldGrey(0x6B, 0x72, 0x80);
const QColor kFieldInk(0x11, 0x18, 0x27);
const QColor kFieldBorder(0xD1, 0xD5, 0xDB);
const QColor kFieldAccent(0x15, 0x80, 0x3D);

QString fieldTr(const char* key) {
    return l10n().tr(QString::fromLatin1(key));
}

// The outline with the label inside it, and 10 px below.
QVBoxLayout* fieldOutline(QWidget* owner, const QString& label) {
    // The owner must not have a layout yet, since a QWidget keeps the one it was given first.
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 10);
    auto* frame = new QFrame(owner);
    frame->setObjectName(QStringLiteral("biz-field-frame"));
    // The id selector keeps the border on this frame; a rule without a selector would also draw it
    // around the caption and the editor inside.
    frame->setStyleSheet(QStringLiteral("#biz-field-frame { border: 1px solid %1; border-radius: 6px; }").arg(kFieldBorder.name()));
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(10, 4, 10, 4);
    inner->setSpacing(0);
    QLabel* caption = styledLabel(label, 11, false, kFieldGrey, frame);
    caption->setObjectName(QStringLiteral("biz-field-label"));
    inner->addWidget(caption);
    outer->addWidget(frame);
    // The caption is already in the column, so whatever the caller adds lands below it and inside
    // the border.
    return inner;
}

// A checkable pill for a choice row. Exclusivity is not set here: the caller adds the chips to a
// QButtonGroup. Without a parent the colours come from the application palette.
QPushButton* fieldChip(const QString& text, const QString& key, QWidget* parent) {
    auto* chip = new QPushButton(text, parent);
    chip->setObjectName(key);
    chip->setCheckable(true);
    chip->setStyleSheet(toggleButtonSheet(parent ? parent->palette() : QApplication::palette(), kFieldAccent, kFieldBorder, {14, QStringLiteral("4px 12px")}));
    return chip;
}

// A null placeholderKey leaves the edit without placeholder text. Both prompts share the object
// name, so a lookup by name has to start from the prompt's box.
QLineEdit* promptEdit(QWidget* box, const char* placeholderKey) {
    auto* edit = new QLineEdit(box);
    edit->setObjectName(QStringLiteral("biz-prompt-name"));
    if (placeholderKey) edit->setPlaceholderText(fieldTr(placeholderKey));
    return edit;
}

// Cancel and OK under a prompt; OK and Enter finish with what `result` gives.
void promptButtons(QWidget* box, QVBoxLayout* column, QLineEdit* edit, std::function<QVariant()> result) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(fieldTr("commonCancel"), box);
    cancel->setObjectName(QStringLiteral("biz-prompt-cancel"));
    auto* ok = new QPushButton(fieldTr("commonOk"), box);
    ok->setObjectName(QStringLiteral("biz-prompt-ok"));
    ok->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(ok);
    column->addLayout(row);
    // An invalid QVariant marks the cancel: its toStringList() is empty, so the size check after
    // the wait fails.
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, QVariant()); });
    // `result` runs at the click, not when the prompt is built, so it picks up the kind and the
    // name as they are at that moment.
    QObject::connect(ok, &QPushButton::clicked, box, [box, result] { ModalOverlay::finishFrom(box, result()); });
    QObject::connect(edit, &QLineEdit::returnPressed, box, [box, result] { ModalOverlay::finishFrom(box, result()); });
    // The box is not in its overlay yet when this runs, so the focus waits for the next turn of
    // the event loop. With the edit as context the call is dropped if the edit is gone by then.
    QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
}

// A prompt's box: its name, width and title.
QVBoxLayout* promptColumn(QWidget* box, const char* name, int width, const char* titleKey) {
    box->setObjectName(QString::fromLatin1(name));
    // Only the width is fixed; the height follows the rows the prompt adds to the returned column.
    box->setFixedWidth(width);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);
    column->addWidget(styledLabel(fieldTr(titleKey), 16, true, kFieldInk, box));
    return column;
}

} // namespace

// --- BizField -------------------------------------------------------------------------------

BizField::BizField(const QString& label, bool numeric, bool thousands, std::function<void(const QString&)> onSubmit,
                   QWidget* parent)
    : QWidget(parent), _numeric(numeric), _thousands(numeric && thousands) {
    // _thousands is set only together with numeric, so a text field asked for thousands stays a
    // plain one.
    QVBoxLayout* inner = fieldOutline(this, label);
    _edit = new QLineEdit(this);
    _edit->setObjectName(QStringLiteral("biz-field-edit"));
    _edit->setFrame(false);
    _edit->setAlignment(numeric ? Qt::AlignRight : Qt::AlignLeft);
    // A hint for on-screen keyboards; it does not restrict what can be entered.
    if (numeric) _edit->setInputMethodHints(Qt::ImhDigitsOnly);
    if (_thousands) {
        new ThousandsInputFormatter(_edit);
        // Watches changes made by code as well as typing: textChanged fires for both, while
        // textEdited would miss setText().
        connect(_edit, &QLineEdit::textChanged, this, &BizField::_reformatLater);
    } else if (numeric) {
        // The star lets the field be emptied. A validator checks typing and pasting but not
        // setText(), so code can still put other text in.
        _edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), _edit));
    }
    // Without a callback nothing is connected, and Enter has no effect in this field.
    if (onSubmit) connect(_edit, &QLineEdit::returnPressed, this, [this, onSubmit] { onSubmit(_edit->text()); });
    inner->addWidget(_edit);
}

QString BizField::text() const {
    return _edit->text();
}

void BizField::setText(const QString& text) {
    _edit->setText(text);
}

// Groups text that arrived ungrouped. setText() with plain digits fires textChanged, which leads
// here; the delayed setText() below fires it again, and that second pass stops at the first check
// because the text already equals its formatted form.
void BizField::_reformatLater() {
    const QString now = _edit->text();
    // The cursor argument is the end of the text; only the text of the result matters here.
    if (ThousandsInputFormatter::format(now, int(now.size())).text == now) return;
    // Text put in by code as plain digits: grouped after this turn, if nobody changed it meanwhile.
    QTimer::singleShot(0, this, [this, now] {
        // A newer text has had its own textChanged and its own delayed call, so this one must not
        // overwrite it.
        if (_edit->text() != now) return;
        const QString formatted = ThousandsInputFormatter::format(now, int(now.size())).text;
        _edit->setText(formatted);
        // setText() has replaced the content, so the cursor is put at the end of the grouped text,
        // which may be longer than `now`.
        _edit->setCursorPosition(int(formatted.size()));
    });
}

// --- BizDateField ---------------------------------------------------------------------------

BizDateField::BizDateField(const QString& value, const QString& label, std::function<void(const QString&)> onPick,
                           QWidget* parent)
    : QWidget(parent), _value(value), _onPick(std::move(onPick)) {
    QVBoxLayout* inner = fieldOutline(this, label);
    _button = new QToolButton(this);
    _button->setObjectName(QStringLiteral("biz-date-button"));
    _button->setAutoRaise(true);
    _button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _button->setLayoutDirection(Qt::RightToLeft); // the calendar icon at the end
    _button->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("calendar_month"), kFieldGrey, 18));
    _button->setText(shownText());
    _button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(_button, &QToolButton::clicked, this, [this] { openPicker(); });
    inner->addWidget(_button);
}

// The value is shown as the stored key, not reformatted for the locale; an empty one shows a dash.
QString BizDateField::shownText() const {
    return _value.isEmpty() ? QStringLiteral("—") : _value;
}

// Shows the dialog with open(), which returns at once, so the pick arrives later through onPick.
// _value and the button text are not touched by a pick: displaying the new day is up to whoever
// receives the callback.
QWidget* BizDateField::openPicker() {
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("biz-date-picker"));
    // The dialog deletes itself after closing, so a caller must not keep the returned pointer
    // beyond that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(dialog);
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("biz-date-calendar"));
    // The range goes in before the selection, so that the day selected next is held within it.
    calendar->setDateRange(QDate(2000, 1, 1), QDate(2100, 1, 1));
    const QDate parsed = QDate::fromString(_value, QStringLiteral("yyyy-MM-dd"));
    // An empty or unparsable value, for example "2024-13-01", opens the calendar on today.
    calendar->setSelectedDate(parsed.isValid() ? parsed : QDate::currentDate());
    column->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(fieldTr("commonOk"));
    buttons->button(QDialogButtonBox::Cancel)->setText(fieldTr("commonCancel"));
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // A double click or Enter on a day counts as OK.
    connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    QPointer<BizDateField> self(this);
    connect(dialog, &QDialog::accepted, this, [self, calendar] {
        // bizDate turns the day into the text handed on. The selection is read while the calendar
        // still exists, as the dialog's deletion is deferred until control is back in the event
        // loop.
        if (self && self->_onPick) self->_onPick(bizDate(calendar->selectedDate()));
    });
    dialog->open();
    return dialog;
}

// --- BizDropdown ----------------------------------------------------------------------------

BizDropdown::BizDropdown(const std::optional<QVariant>& value, const QString& label, const QVariantList& items,
                         std::function<QString(const QVariant&)> itemLabel,
                         std::function<void(const std::optional<QVariant>&)> onChange, bool allowNone,
                         const QString& key, QWidget* parent)
    : QWidget(parent), _items(items), _allowNone(allowNone) {
    if (!key.isEmpty()) setObjectName(key);
    QVBoxLayout* inner = fieldOutline(this, label);
    _combo = new QComboBox(this);
    _combo->setObjectName(QStringLiteral("biz-dropdown-combo"));
    _combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The width comes from six characters plus the icon instead of the longest item, so long
    // labels do not widen the form.
    _combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _combo->setMinimumContentsLength(6);
    // The dash takes row 0 and shifts the items by one; every conversion between combo row and
    // item index has to allow for it.
    if (allowNone) {
        _combo->addItem(QStringLiteral("—"));
        _combo->setItemData(0, kFieldGrey, Qt::ForegroundRole);
    }
    for (const QVariant& item : items) _combo->addItem(itemLabel(item));
    const int at = value ? int(items.indexOf(*value)) : -1;
    // With items a, b, c and value b, `at` is 1: row 2 with the dash, row 1 without. An unknown
    // value gives row 0 or -1. The -1 must be set explicitly, because a combo box selects its
    // first row by itself when items are added.
    _combo->setCurrentIndex(at >= 0 ? at + (allowNone ? 1 : 0) : (allowNone ? 0 : -1));
    // activated fires for the user's choice only, so setting the index from code does not call
    // onChange. It also fires when the current row is chosen again.
    connect(_combo, &QComboBox::activated, this, [this, onChange](int index) {
        if (!onChange) return;
        const int i = index - (_allowNone ? 1 : 0);
        onChange(i >= 0 && i < _items.size() ? std::optional<QVariant>(_items.at(i)) : std::nullopt);
    });
    inner->addWidget(_combo);
}

// Reads the combo's present row, so it follows later choices, not just the value given at
// construction. Row 0 with the dash, or no row at all, becomes a negative index and thus no value.
std::optional<QVariant> BizDropdown::shown() const {
    const int i = _combo->currentIndex() - (_allowNone ? 1 : 0);
    if (i < 0 || i >= _items.size()) return std::nullopt;
    return _items.at(i);
}

// --- prompts --------------------------------------------------------------------------------

QCoro::Task<std::optional<std::pair<QString, QString>>> finPromptCategory(QWidget* context, std::optional<QString> kind) {
    auto* box = new QWidget;
    QVBoxLayout* column = promptColumn(box, "fin-prompt-category", 360, "finAddCategory");
    // Shared by the chips' handlers and the result function, so each holds the same string
    // whatever the order in which they are destroyed.
    auto chosen = std::make_shared<QString>(kind.value_or(QStringLiteral("expense")));
    if (!kind) {
        auto* row = new QHBoxLayout;
        // The group is exclusive by default: checking one chip unchecks the other, and a click on
        // the checked chip cannot clear it.
        auto* group = new QButtonGroup(box);
        for (const auto& [k, label] : {std::pair{"income", "finIncome"}, std::pair{"expense", "finExpense"}}) {
            QPushButton* seg = fieldChip(fieldTr(label), QStringLiteral("fin-prompt-kind-") + QLatin1String(k), box);
            seg->setChecked(*chosen == QLatin1String(k));
            group->addButton(seg);
            const QString value = QString::fromLatin1(k);
            QObject::connect(seg, &QPushButton::clicked, box, [chosen, value] { *chosen = value; });
            row->addWidget(seg);
        }
        row->addStretch(1);
        column->addLayout(row);
    } else {
        QLabel* fixed = styledLabel(fieldTr(*kind == QLatin1String("income") ? "finIncome" : "finExpense"), 13, true,
                                    kFieldGrey, box);
        fixed->setObjectName(QStringLiteral("fin-prompt-kind-fixed"));
        column->addWidget(fixed);
    }
    QLineEdit* edit = promptEdit(box, nullptr);
    column->addWidget(styledLabel(fieldTr("finCategoryName"), 11, false, kFieldGrey, box));
    column->addWidget(edit);
    promptButtons(box, column, edit, [chosen, edit] { return QVariant(QStringList{*chosen, edit->text().trimmed()}); });
    QCoro::Task<QVariant> opened = ModalOverlay::open(context, box);
    const QVariant result = co_await std::move(opened);
    const QStringList pair = result.toStringList();
    // Covers both a cancel and an OK with a blank name, as the name was trimmed before it got
    // here. Nothing is stored in either case.
    if (pair.size() != 2 || pair.at(1).isEmpty()) co_return std::nullopt;
    BizRepository::instance().addCustomCategory(pair.at(0), pair.at(1));
    std::optional<std::pair<QString, QString>> out = std::pair{pair.at(0), pair.at(1)};
    co_return out;
}

// Works like finPromptCategory, with "card" chosen at the start, but returns what the repository
// answers instead of the entered pair.
QCoro::Task<std::optional<QString>> finPromptFundAccount(QWidget* context) {
    auto* box = new QWidget;
    QVBoxLayout* column = promptColumn(box, "fin-prompt-fund", 420, "finAddFundAccount");
    column->addWidget(styledLabel(fieldTr("finFundAccountType"), 11, false, kFieldGrey, box));
    auto chosen = std::make_shared<QString>(QStringLiteral("card"));
    auto* chips = new QHBoxLayout;
    auto* group = new QButtonGroup(box);
    for (const char* type : {"card", "loan", "bank", "cash", "other"}) {
        const QString t = QString::fromLatin1(type);
        QPushButton* chip = fieldChip(finAcctTypeLabel(t), QStringLiteral("fin-prompt-type-") + t, box);
        chip->setChecked(t == *chosen);
        group->addButton(chip);
        QObject::connect(chip, &QPushButton::clicked, box, [chosen, t] { *chosen = t; });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    column->addWidget(styledLabel(fieldTr("finFundAccountName"), 11, false, kFieldGrey, box));
    QLineEdit* edit = promptEdit(box, "finFundAccountNameHint");
    column->addWidget(edit);
    promptButtons(box, column, edit, [chosen, edit] { return QVariant(QStringList{*chosen, edit->text().trimmed()}); });
    QCoro::Task<QVariant> opened = ModalOverlay::open(context, box);
    const QVariant result = co_await std::move(opened);
    const QStringList pair = result.toStringList();
    if (pair.size() != 2 || pair.at(1).isEmpty()) co_return std::nullopt;
    // The pair holds type, then name; this call takes the name first, unlike addCustomCategory
    // above, which gets the pair in its own order.
    std::optional<QString> id = BizRepository::instance().addFundAccount(pair.at(1), pair.at(0));
    co_return id;
}

} // namespace zelvora
