/*
 * Builds the finance settings tab and the yearly goal card and dialog, with BizRepository as the
 * one place where values are kept. The tab fills its fields from the store when it is constructed;
 * edits then stay in the widgets until save() reads them together and writes them back. The
 * category and fund lists bypass save(): a confirmed delete goes straight to the store, and
 * refreshLists() builds both sections anew from what is stored there. The dialogs are coroutines,
 * started from click handlers and resumed when the overlay delivers its answer.
 */
#include "ui/biz/finance_settings.h"

#include "repositories/biz_repository.h"
#include "services/calendar/tavir_era.h"
#include "services/finance/biz_format.h"
#include "services/finance/fx_service.h"
#include "services/settings/l10n_service.h"
#include "ui/biz/biz_fields.h"
#include "ui/biz/biz_ui.h"
#include "ui/biz/fx_panel.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/flow_layout.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/text/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

const QColor kFsGoal(0x8B, 0x5C, 0xF6);
const QColor kFsAccent(0x15, 0x80, 0x3D);
const QColor kFsBorder(0xD1, 0xD5, 0xDB);

QString fsTr(const char* key) {
    return l10n().tr(QString::fromLatin1(key));
}

// One setting per year, so 2024 is kept under "contrib_goal_2024". finGoalOf() and finStoreGoal()
// must build the name the same way, or stored goals are no longer found.
QString fsGoalKey(int year) {
    return QStringLiteral("contrib_goal_") + QString::number(year);
}

// A small chip: its label and, when it can be removed, a delete mark.
QWidget* fsChip(const QString& label, const QString& key, std::function<void()> onDelete) {
    auto* chip = new QFrame;
    chip->setObjectName(key);
    // The object name doubles as the style selector, which keeps the border on the frame itself
    // and off the label and button inside it. The key must therefore be usable as a style sheet
    // id.
    chip->setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; border-radius: 12px; }").arg(key, kFsBorder.name()));
    // A corner radius above half the height is dropped by the style sheet: keep the chip tall enough.
    chip->setMinimumHeight(26);
    auto* row = new QHBoxLayout(chip);
    // The delete button brings its own padding, so the right margin shrinks from 10 to 4 with one.
    // onDelete is tested here and below before it is moved into the connection; after that move it
    // must not be tested again.
    row->setContentsMargins(10, 2, onDelete ? 4 : 10, 2);
    row->setSpacing(2);
    row->addWidget(styledLabel(label, 12, false, QColor(0x1F, 0x29, 0x37), chip));
    if (onDelete) {
        auto* del = new QToolButton(chip);
        del->setObjectName(QStringLiteral("fin-chip-delete"));
        del->setAutoRaise(true);
        del->setText(QStringLiteral("×"));
        // The chip is the context object, so the callback is dropped together with the chip.
        QObject::connect(del, &QToolButton::clicked, chip, std::move(onDelete));
        row->addWidget(del);
    }
    return chip;
}

// Only builds the button; the caller connects the click, since categories and fund accounts open
// different prompts.
QPushButton* fsAddChip(const QString& label, const QString& key) {
    auto* add = new QPushButton(QStringLiteral("+ ") + label);
    add->setObjectName(key);
    add->setStyleSheet(QStringLiteral("QPushButton { border: 1px dashed %1; border-radius: 12px; padding: 3px 10px; }")
                           .arg(kFsBorder.name()));
    return add;
}

// Asks, then removes; the store's notification rebuilds the lists.
QCoro::Task<> fsConfirmThen(QPointer<QWidget> context, QString message, std::function<void()> remove) {
    // The parameters are taken by value because the coroutine has to own them while it waits;
    // references would dangle once the click handler returns. The context may already be gone at
    // the start, and then nothing is asked.
    if (!context) co_return;
    const bool yes = co_await bizConfirm(context, message);
    // The context is not looked at again after the wait, so the callbacks passed in capture ids
    // only and reach the store through its instance instead of through the tab.
    if (yes) remove();
}

} // namespace

QStringList finCurrencyChoices(const QString& selected) {
    QStringList codes = fxKnownCodes();
    // The look-up is case-sensitive: a code in another spelling would be appended as a second
    // entry. An empty selection adds nothing, and the known codes keep their order.
    if (!selected.isEmpty() && !codes.contains(selected)) codes.append(selected);
    return codes;
}

qint64 finGoalOf(int year) {
    return bizInt(BizRepository::instance().setting(fsGoalKey(year)));
}

void finStoreGoal(int year, const QString& typed) {
    const qint64 goal = bizInt(typed);
    // The parsed number is stored, not the typed text. A parsed 0 becomes an empty text, 1 is the
    // smallest goal kept, and 5000 is written as "5000".
    BizRepository::instance().setSetting(fsGoalKey(year), goal < 1 ? QString() : QString::number(goal));
}

BizKpi* finGoalCard(int year, qint64 done, const std::function<QString(qint64)>& money, std::function<void()> onTap) {
    // The goal is read once per call, so a card already on screen keeps its old figure until a new
    // one is made. The money formatter is used only during this call and need not outlive it.
    const qint64 goal = finGoalOf(year);
    const QString label = l10n().t(QStringLiteral("finGoalYear"), {{QStringLiteral("y"), teYearLabel(year)}});
    // The percentage is worked out only in the branch where the goal is at least 1, so it never
    // divides by zero. Just one branch runs, which is why both may move onTap.
    BizKpi* card = goal < 1 ? new BizKpi(label, QStringLiteral("—"), fsTr("finGoalSetHint"), kFsGoal, std::move(onTap))
                            : new BizKpi(label, money(goal),
                                         l10n().t(QStringLiteral("finGoalFoot"),
                                                  {{QStringLiteral("done"), money(done)},
                                                   {QStringLiteral("pct"), bizPct(double(done), double(goal))}}),
                                         kFsGoal, std::move(onTap));
    card->setObjectName(QStringLiteral("fin-goal"));
    return card;
}

QCoro::Task<std::optional<QString>> finGoalDialog(QWidget* context, int year, qint64 current) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("fin-goal-dialog"));
    box->setFixedWidth(360);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);
    column->addWidget(styledLabel(l10n().t(QStringLiteral("finGoalYear"), {{QStringLiteral("y"), teYearLabel(year)}}), 16,
                                  true, QColor(0x1F, 0x29, 0x37), box));
    auto* edit = new QLineEdit(box);
    edit->setObjectName(QStringLiteral("fin-goal-field"));
    // This only suggests a digit keyboard to the input method and rejects nothing; the text is
    // returned as typed and finStoreGoal() does the parsing.
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    edit->setPlaceholderText(fsTr("finGoalHint"));
    // Without a goal the field stays empty, so the placeholder shows instead of a 0.
    if (current >= 1) edit->setText(QString::number(current));
    column->addWidget(edit);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(fsTr("commonCancel"), box);
    cancel->setObjectName(QStringLiteral("fin-goal-cancel"));
    auto* save = new QPushButton(fsTr("commonSave"), box);
    save->setObjectName(QStringLiteral("fin-goal-save"));
    save->setDefault(true);
    save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px; "
                                       "padding: 6px 16px; font-weight: bold; }")
                            .arg(kFsAccent.name()));
    row->addWidget(cancel);
    row->addWidget(save);
    column->addLayout(row);
    // Cancel answers with an invalid QVariant. Saving answers with a string, which is valid even
    // when empty, so clearing the field and saving stays distinct from cancelling and lets the
    // caller remove the goal.
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, QVariant()); });
    QObject::connect(save, &QPushButton::clicked, box, [box, edit] { ModalOverlay::finishFrom(box, edit->text()); });
    QObject::connect(edit, &QLineEdit::returnPressed, box, [box, edit] { ModalOverlay::finishFrom(box, edit->text()); });
    // Runs when control is back in the event loop, after the overlay has been opened below; the
    // box is not yet on screen at this point. With the field as context, the call is dropped if
    // the field is deleted first.
    QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
    QCoro::Task<QVariant> opened = ModalOverlay::open(context, box);
    const QVariant result = co_await std::move(opened);
    // Any end without a value, not just the cancel button, counts as cancelled.
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toString();
}

// --- _FinanceSettings -----------------------------------------------------------------------

_FinanceSettings::_FinanceSettings(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fin-settings"));
    const BizRepository& store = BizRepository::instance();
    // Upper case gives the case-sensitive look-up in finCurrencyChoices() one spelling: a stored
    // "usd" is looked up and selected as "USD".
    _curCode = store.currency().toUpper();
    _column = new QVBoxLayout(this);
    const int pad = 16;
    _column->setContentsMargins(pad, pad, pad, pad);
    _column->setSpacing(12);

    auto* form = new QWidget;
    form->setMaximumWidth(520);
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(0);
    QVariantList items;
    for (const QString& code : finCurrencyChoices(_curCode)) items.append(code);
    _currency = new BizDropdown(
        QVariant(_curCode), fsTr("finCurrency"), items,
        [](const QVariant& v) { return v.toString() + QStringLiteral(" · ") + fxName(v.toString()); },
        [this](const std::optional<QVariant>& v) {
            // A choice changes only this member; the store keeps the old currency until save(). An
            // empty answer leaves the previous code in place.
            if (v) _curCode = v->toString();
        },
        false, QStringLiteral("fin-currency"));
    formColumn->addWidget(_currency);
    _open = new BizField(fsTr("finOpeningBalance"), true, true);
    _open->setObjectName(QStringLiteral("fin-opening"));
    _open->setText(QString::number(store.openingBalance()));
    formColumn->addWidget(_open);
    _start = new BizField(fsTr("finRevenueStart"), true, false);
    _start->setObjectName(QStringLiteral("fin-revenue-start"));
    _start->setText(QString::number(store.revenueStartYear()));
    formColumn->addWidget(_start);
    _saveButton = new QPushButton(fsTr("acc_save"));
    _saveButton->setObjectName(QStringLiteral("fin-settings-save"));
    _saveButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px; "
                                              "padding: 8px 18px; font-weight: bold; }")
                                   .arg(kFsAccent.name()));
    // The task starts running as soon as save() is called; QCoro::connect only takes over the
    // returned task, with nothing left to do at its end.
    connect(_saveButton, &QPushButton::clicked, this, [this] { QCoro::connect(save(), this, [] {}); });
    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(_saveButton);
    saveRow->addStretch(1);
    formColumn->addLayout(saveRow);
    auto* general = new BizSection(fsTr("bizSettings"), fsTr("finSettingsSub"), nullptr, form);
    general->setObjectName(QStringLiteral("fin-settings-general"));
    _column->addWidget(general);
    _fx = new FxPanel;
    _column->addWidget(_fx);
    // On this first call both sections are appended at the end, so it has to come before the
    // stretch. The column then reads general 0, exchange rates 1, categories 2, funds 3, stretch
    // 4.
    refreshLists();
    _column->addStretch(1);
}

// Reads the store and not the fields, so typing leaves the key alone while a save with new values
// changes it. A euro store with a balance of 1000 and start year 2020 gives "EUR|1000|2020".
QString _FinanceSettings::key() {
    const BizRepository& store = BizRepository::instance();
    // The start year too: it is written last, after the other writes have already replaced the tab.
    return store.currency() + QLatin1Char('|') + QString::number(store.openingBalance()) + QLatin1Char('|') +
           QString::number(store.revenueStartYear());
}

void _FinanceSettings::refreshLists() {
    // The position has to be taken before the loop removes the section, since indexOf() gives -1
    // for a widget no longer in the layout.
    const int at = _catSection ? _column->indexOf(_catSection) : _column->count();
    // Both sections go before either is rebuilt, so the remembered position stays right. The
    // deferred delete keeps a section alive until the event loop runs, which lets code still
    // active in one of its children return.
    for (QPointer<QWidget>* old : {&_catSection, &_fundSection}) {
        if (!*old) continue;
        _column->removeWidget(*old);
        (*old)->hide();
        // Out of the tab at once: a look-up before the deferred delete finds only the new one.
        (*old)->setParent(nullptr);
        (*old)->deleteLater();
    }
    _catSection = _categories();
    _fundSection = _fundAccounts();
    // With the position at 2, categories land at 2 and funds at 3, and the stretch moves back to
    // 4.
    _column->insertWidget(at, _catSection);
    _column->insertWidget(at + 1, _fundSection);
}

QWidget* _FinanceSettings::_categories() {
    const BizRepository& store = BizRepository::instance();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (const char* kind : {"income", "expense"}) {
        const QString k = QString::fromLatin1(kind);
        column->addWidget(styledLabel(fsTr(k == QLatin1String("income") ? "finIncome" : "finExpense"), 13, true,
                                      QColor(0x1F, 0x29, 0x37), body));
        auto* wrapBox = new QWidget(body);
        wrapBox->setObjectName(QStringLiteral("fin-cats-") + k);
        auto* wrap = new FlowLayout(wrapBox, 6, 6);
        wrap->setContentsMargins(0, 0, 0, 0);
        // Only the store's custom categories can be removed. For the others onDelete stays empty,
        // and fsChip() then leaves out the delete mark.
        const QStringList custom = store.customCategories(k);
        for (const QString& id : store.categoriesFor(k)) {
            std::function<void()> onDelete;
            if (custom.contains(id))
                onDelete = [this, k, id] {
                    // Kind and id are captured as copies because the loop is long over when the
                    // click comes. The inner callback leaves out the tab, as it may run after the
                    // confirmation has outlasted it.
                    QCoro::connect(fsConfirmThen(this, fsTr("finRemoveCategoryConfirm"),
                                                 [k, id] { BizRepository::instance().removeCustomCategory(k, id); }),
                                   this, [] {});
                };
            wrap->addWidget(fsChip(finCatLabel(id), QStringLiteral("fin-cat-chip"), std::move(onDelete)));
        }
        QPushButton* add = fsAddChip(fsTr("finAddCategory"), QStringLiteral("fin-add-category-") + k);
        // The prompt's answer is ignored: chips are built from the store alone, so an addition
        // shows at the next refreshLists().
        connect(add, &QPushButton::clicked, this, [this, k] { QCoro::connect(finPromptCategory(this, k), this, [](auto) {}); });
        wrap->addWidget(add);
        column->addWidget(wrapBox);
    }
    auto* section = new BizSection(fsTr("finCategories"), fsTr("finCategoriesSub"), nullptr, body);
    section->setObjectName(QStringLiteral("fin-settings-categories"));
    return section;
}

QWidget* _FinanceSettings::_fundAccounts() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("fin-funds"));
    auto* wrap = new FlowLayout(body, 6, 6);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (const FundAccount& a : BizRepository::instance().fundAccounts()) {
        std::function<void()> onDelete;
        if (!a.isDefault()) {
            // The account belongs to the list being walked and cannot be used at click time, so
            // its id is copied. Default accounts get no callback and thus no delete mark.
            const QString id = a.id;
            onDelete = [this, id] {
                QCoro::connect(fsConfirmThen(this, fsTr("finRemoveFundAccountConfirm"),
                                             [id] { BizRepository::instance().removeFundAccount(id); }),
                               this, [] {});
            };
        }
        wrap->addWidget(fsChip(finAcctLabel(a.id), QStringLiteral("fin-fund-chip"), std::move(onDelete)));
    }
    QPushButton* add = fsAddChip(fsTr("finAddFundAccount"), QStringLiteral("fin-add-fund"));
    connect(add, &QPushButton::clicked, this, [this] { QCoro::connect(finPromptFundAccount(this), this, [](auto) {}); });
    wrap->addWidget(add);
    auto* section = new BizSection(fsTr("finFundAccounts"), fsTr("finFundAccountsSub"), nullptr, body);
    section->setObjectName(QStringLiteral("fin-settings-funds"));
    return section;
}

QCoro::Task<> _FinanceSettings::save() {
    // Read everything first: each write notifies, and the page may replace this tab meanwhile,
    // taking it out of the window; the message goes to the window it was saved from.
    QPointer<QWidget> host(window());
    const QString code = _curCode;
    const qint64 opening = bizInt(_open->text());
    const qint64 start = bizInt(_start->text());
    // From here on only the locals and the guarded window pointer are used, never a member of the
    // tab.
    BizRepository& store = BizRepository::instance();
    store.setSetting(QStringLiteral("currency"), code);
    store.setSetting(QStringLiteral("opening_balance"), QString::number(opening));
    // 1901 is the first year accepted. Anything lower, including the 0 that text without a number
    // parses to, leaves the stored start year as it was.
    if (start > 1900) store.setSetting(QStringLiteral("revenue_start_year"), QString::number(start));
    // The message is skipped when the window has been closed or hidden during the writes.
    if (host && host->isVisible()) TimedSnackBar::showIn(host, fsTr("bizSaved"));
    co_return;
}

} // namespace zelvora
