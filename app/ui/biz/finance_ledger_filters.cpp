/*
 * Builds the ledger's filter controls in three arrangements: a wrapping desktop bar, a phone bar
 * with search and chips, and a bottom sheet. The filter values live in the page, not here: a
 * control writes into the page's filters and then calls the page's _changed(). The two bars are
 * made once and start without their dropdowns or chips; refresh() puts those in and later replaces
 * them when the filter state, the category list, the accounts or the language differ from the last
 * build. The sheet refills itself from the page's and the store's signals while it is open.
 */
#include "ui/biz/finance_ledger_filters.h"

#include "repositories/biz_repository.h"
#include "services/calendar/tavir_era.h"
#include "services/finance/biz_format.h"
#include "services/settings/l10n_service.h"
#include "ui/biz/biz_fields.h"
#include "ui/biz/finance_entry_form.h"
#include "ui/biz/finance_ledger_host.h"
#include "ui/common/flow_layout.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/text/styled_label.h"
#include "ui/icons/icon_painter.h"
#include "ui/theme/button_style.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

const QColor kFltViolet(0x8B, 0x5C, 0xF6);
const QColor kFltInk(0x1F, 0x29, 0x37);
const QColor kFltGrey(0x6B, 0x72, 0x80);

QString fltTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// Anything but "income" reads as expense, an empty kind included, so callers deal with the empty
// kind first: the dropdown shows "all" for it and the chip row makes no chip.
QString fltKindText(const QString& kind) {
    return fltTr(kind == QLatin1String("income") ? "finIncome" : "finExpense");
}

// Drops the widgets of a layout that were made for the last build; `keep` stays where it is.
void fltClearLayout(QLayout* layout, const QList<QWidget*>& keep = {}) {
    // takeAt() hands the item over to the caller, hence the delete at the end of the loop. A kept
    // widget loses only its layout item; it remains a child of its parent and has to be added to
    // the layout again.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget(); w && !keep.contains(w)) {
            // Deletion is deferred because the rebuild may have been started by a signal of this
            // very widget. Hiding it first keeps it from showing beside its replacement until the
            // event loop gets to it.
            w->hide();
            w->deleteLater();
        }
        // A nested layout is its own item, so it is emptied here before the delete below destroys
        // it.
        if (QLayout* inner = item->layout()) fltClearLayout(inner, keep);
        delete item;
    }
}

// Only the look and the object name are set here. Each bar connects its own field, since the phone
// one also has a clear action.
QLineEdit* fltSearchField(const char* key, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(key));
    edit->setPlaceholderText(fltTr("bizSearch"));
    edit->addAction(IconPainter::icon(IconFamily::compact, QStringLiteral("search"), kFltGrey, 16), QLineEdit::LeadingPosition);
    return edit;
}

} // namespace

// The page is the QObject parent and so deletes this object with itself. Callbacks that may run
// later hold QPointers to the page or to this object and check them first.
FinanceLedgerFilters::FinanceLedgerFilters(FinanceLedgerHost* page) : QObject(page), _page(page) {}

// This and the next three accessors give null as long as the bar that holds the widget has not
// been built.
QLineEdit* FinanceLedgerFilters::desktopSearch() const {
    return _search.data();
}

QLineEdit* FinanceLedgerFilters::phoneSearch() const {
    return _phoneSearch.data();
}

QPushButton* FinanceLedgerFilters::filterButton() const {
    return _filterButton.data();
}

QWidget* FinanceLedgerFilters::chipStrip() const {
    return _chips.data();
}

// Reached from textEdited, which Qt emits for typing but not for setText(). When refresh() writes
// the page's text into a field, it therefore does not come back here.
void FinanceLedgerFilters::_setSearch(const QString& text) {
    if (_page->filters().search == text) return;
    _page->filters().search = text;
    _page->_changed();
}

QWidget* FinanceLedgerFilters::_fltMonth() {
    QVariantList months;
    // Month 0 stands for no month filter and is labelled "all"; the others go by their month name.
    for (int m = 0; m <= 19; ++m) months.append(m);
    QPointer<FinanceLedgerHost> page(_page);
    auto* d = new BizDropdown(
        QVariant(_page->filters().month), fltTr("finMonth"), months,
        [](const QVariant& v) { return v.toInt() == 0 ? fltTr("bizAll") : teMonthName(v.toInt()); },
        [page](const std::optional<QVariant>& v) {
            if (!page) return;
            page->filters().month = v ? v->toInt() : 0;
            // The form gets its call before _changed(), so it has already reacted to the new month
            // when the page announces the change.
            page->form()->_resetDateIfNew();
            page->_changed();
        },
        false, QStringLiteral("fin-flt-month"));
    d->setFixedWidth(130);
    return d;
}

QWidget* FinanceLedgerFilters::_fltKind() {
    QPointer<FinanceLedgerHost> page(_page);
    auto* d = new BizDropdown(
        QVariant(_page->filters().kind), fltTr("finKind"), {QString(), QStringLiteral("income"), QStringLiteral("expense")},
        [](const QVariant& v) { return v.toString().isEmpty() ? fltTr("bizAll") : fltKindText(v.toString()); },
        [page](const std::optional<QVariant>& v) {
            if (!page) return;
            FinanceLedgerHost::Filters& f = page->filters();
            // A category stays only if the new kind offers it. With an expense category chosen, a
            // switch to "income" clears it unless categoriesFor("income") lists it too; a switch
            // back to the empty kind leaves it alone.
            f.kind = v ? v->toString() : QString();
            if (!f.kind.isEmpty() && !f.category.isEmpty() &&
                !BizRepository::instance().categoriesFor(f.kind).contains(f.category))
                f.category.clear();
            // The revision is part of refresh()'s key and of the object names of the category and
            // fund dropdowns, so raising it forces new controls with new names.
            ++f.revision;
            page->_changed();
        },
        false, QStringLiteral("fin-flt-kind"));
    d->setFixedWidth(130);
    return d;
}

// No revision step is needed here, as the id itself is part of refresh()'s key and a different one
// already causes a rebuild. The same holds for the fund filter below.
void FinanceLedgerFilters::_setCategoryFilter(const QString& id) {
    _page->filters().category = id;
    _page->_changed();
}

void FinanceLedgerFilters::_setFundFilter(const QString& id) {
    _page->filters().fundAccount = id;
    _page->_changed();
}

QCoro::Task<> FinanceLedgerFilters::_promptCategory() {
    QPointer<FinanceLedgerHost> page(_page);
    const QString kind = _page->filters().kind;
    // Without a kind filter the prompt gets no preset kind; otherwise it starts from the filtered
    // one.
    std::optional<QString> given;
    if (!kind.isEmpty()) given = kind;
    QCoro::Task<std::optional<std::pair<QString, QString>>> asking = finPromptCategory(_page, given);
    const auto made = co_await std::move(asking);
    // The page may be destroyed while the prompt is open, so after the await only this guarded
    // local is used, not the members.
    if (!page) co_return;
    if (made) page->filters().category = made->second;
    // Raised even when the prompt was cancelled. The filters are then unchanged, and without a new
    // revision refresh() would find the same key and leave the dropdown as the "add" choice left
    // it.
    ++page->filters().revision;
    page->_changed();
}

// Works like _promptCategory(), but the result is the account id alone. The revision again goes up
// on cancel, so that the dropdown is made anew with the filter still in force.
QCoro::Task<> FinanceLedgerFilters::_promptFund() {
    QPointer<FinanceLedgerHost> page(_page);
    QCoro::Task<std::optional<QString>> asking = finPromptFundAccount(_page);
    const auto made = co_await std::move(asking);
    if (!page) co_return;
    if (made) page->filters().fundAccount = *made;
    ++page->filters().revision;
    page->_changed();
}

QWidget* FinanceLedgerFilters::_fltCat(const QStringList& categories) {
    const FinanceLedgerHost::Filters& f = _page->filters();
    // With a kind filter the store's categories for that kind are offered; the list handed in by
    // the caller serves only when no kind is set.
    const QStringList offered = f.kind.isEmpty() ? categories : BizRepository::instance().categoriesFor(f.kind);
    QVariantList items{QString()};
    for (const QString& c : offered) items.append(c);
    // A marker entry, not a category. The change callback catches it and opens the prompt, so the
    // marker does not end up in the page's filters.
    items.append(QStringLiteral("__add_cat__"));
    QPointer<FinanceLedgerFilters> self(this);
    auto* d = new BizDropdown(
        QVariant(f.category), fltTr("finCategory"), items,
        [](const QVariant& v) {
            const QString id = v.toString();
            if (id.isEmpty()) return fltTr("bizAll");
            if (id == QLatin1String("__add_cat__")) return QStringLiteral("+ ") + fltTr("finAddCategory");
            return finCatLabel(id);
        },
        [self](const std::optional<QVariant>& v) {
            if (!self) return;
            const QString id = v ? v->toString() : QString();
            // The prompt runs as a coroutine started from the callback; the filter changes only
            // once it has finished, whereas a real id is stored at once.
            if (id == QLatin1String("__add_cat__")) QCoro::connect(self->_promptCategory(), self.data(), [] {});
            else self->_setCategoryFilter(id);
        },
        false, QStringLiteral("fincat-%1-%2").arg(f.kind).arg(f.revision));
    d->setFixedWidth(190);
    return d;
}

QWidget* FinanceLedgerFilters::_fltFund() {
    const FinanceLedgerHost::Filters& f = _page->filters();
    QVariantList items{QString()};
    for (const FundAccount& a : BizRepository::instance().fundAccounts()) items.append(a.id);
    // Same scheme as the category dropdown: an empty id for "all", then the accounts, then a
    // marker that opens the prompt instead of being stored.
    items.append(QStringLiteral("__add_acct__"));
    QPointer<FinanceLedgerFilters> self(this);
    auto* d = new BizDropdown(
        QVariant(f.fundAccount), fltTr("finFundAccount"), items,
        [](const QVariant& v) {
            const QString id = v.toString();
            if (id.isEmpty()) return fltTr("bizAll");
            if (id == QLatin1String("__add_acct__")) return QStringLiteral("+ ") + fltTr("finAddFundAccount");
            return finAcctLabel(id);
        },
        [self](const std::optional<QVariant>& v) {
            if (!self) return;
            const QString id = v ? v->toString() : QString();
            if (id == QLatin1String("__add_acct__")) QCoro::connect(self->_promptFund(), self.data(), [] {});
            else self->_setFundFilter(id);
        },
        false, QStringLiteral("ffundf-%1").arg(f.revision));
    d->setFixedWidth(190);
    return d;
}

QWidget* FinanceLedgerFilters::_fltForecast() {
    auto* chip = new QPushButton(fltTr("finShowForecast"));
    chip->setObjectName(QStringLiteral("fin-show-forecast"));
    chip->setCheckable(true);
    // Set before toggled is connected, so that building the chip with the forecast on does not
    // count as a change by the user and start another rebuild.
    chip->setChecked(_page->filters().showForecast);
    chip->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("calendar_month"), kFltViolet, 16));
    QColor wash = kFltViolet;
    wash.setAlphaF(0.14f);
    // On the filter bar's white, which it keeps in every theme.
    QPalette colours = QApplication::palette();
    colours.setColor(QPalette::Window, Qt::white);
    chip->setStyleSheet(toggleButtonSheet(colours, wash, colours.color(QPalette::Midlight), {14, QStringLiteral("4px 12px")}, QColor(),
                                          kFltViolet));
    QPointer<FinanceLedgerHost> page(_page);
    connect(chip, &QPushButton::toggled, chip, [page](bool on) {
        if (!page) return;
        page->filters().showForecast = on;
        page->_changed();
    });
    return chip;
}

QWidget* FinanceLedgerFilters::_fltClear() {
    auto* b = new QPushButton(fltTr("finClearFilters"));
    // refresh() finds the button in the desktop bar by this name when it has to take out this one
    // control, so the two must stay in step.
    b->setObjectName(QStringLiteral("fin-clear-filters"));
    b->setFlat(true);
    b->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("remove_circle_outline"), kFltInk, 16));
    QPointer<FinanceLedgerHost> page(_page);
    connect(b, &QPushButton::clicked, b, [page] {
        if (page) page->_clearFilters();
    });
    return b;
}

QWidget* FinanceLedgerFilters::_ledgerFilters() {
    // A bar that still exists is handed out again, with its search field and the text in it.
    if (_desktopBar) return _desktopBar;
    // An empty key matches no real one, since a real key contains separators. The next refresh()
    // therefore fills the new bar even if no filter has changed.
    _builtFor.clear();
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("fin-filter-bar"));
    bar->setAutoFillBackground(true);
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, Qt::white);
    bar->setPalette(p);
    _desktopFlow = new FlowLayout(bar, 8, 4);
    _desktopFlow->setContentsMargins(12, 8, 12, 4);
    // The field is a child of the bar from the start but enters the flow only in refresh(), after
    // the four dropdowns.
    _search = fltSearchField("fin-search", bar);
    _search->setFixedWidth(200);
    _search->setText(_page->filters().search);
    connect(_search, &QLineEdit::textEdited, this, &FinanceLedgerFilters::_setSearch);
    _desktopBar = bar;
    return bar;
}

QWidget* FinanceLedgerFilters::_chip(const QString& text, const char* key, std::function<void()> onDelete) {
    auto* chip = new QWidget;
    chip->setObjectName(QString::fromLatin1(key));
    // The rule is bound to the object name, as in "#fin-chip-kind", so the border is not inherited
    // by the two buttons inside. Chips of one row therefore need different keys.
    chip->setStyleSheet(QStringLiteral("#%1 { border: 1px solid #D1D5DB; border-radius: 14px; background: white; }").arg(QString::fromLatin1(key)));
    chip->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 2, 4, 2);
    auto* open = new QPushButton(text);
    open->setObjectName(QStringLiteral("fin-chip-open"));
    open->setFlat(true);
    QPointer<FinanceLedgerFilters> self(this);
    connect(open, &QPushButton::clicked, open, [self] {
        if (self) QCoro::connect(self->_openFilterSheet(), self.data(), [] {});
    });
    row->addWidget(open);
    auto* del = new QToolButton;
    del->setObjectName(QStringLiteral("fin-chip-delete"));
    del->setAutoRaise(true);
    del->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), kFltGrey, 14));
    connect(del, &QToolButton::clicked, del, [onDelete] {
        // Dropping a filter rebuilds the chip row, which removes this very chip. The zero timer
        // lets the click finish first, and it holds its own copy of the callback, so the chip may
        // be gone by then.
        QTimer::singleShot(0, onDelete);
    });
    row->addWidget(del);
    return chip;
}

QWidget* FinanceLedgerFilters::_mobileFilterBar() {
    if (_phoneBar) return _phoneBar;
    // Same as for the desktop bar: the emptied key makes the next refresh() fill the badge and the
    // chips.
    _builtFor.clear();
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("fin-mob-filter-bar"));
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(12, 8, 12, 0);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    _phoneSearch = fltSearchField("fin-mob-search", bar);
    _phoneSearch->setClearButtonEnabled(false);
    _phoneSearch->setText(_page->filters().search);
    // An action of its own replaces Qt's clear button, with its own icon, name and tooltip.
    QAction* clear = _phoneSearch->addAction(IconPainter::icon(IconFamily::line, QStringLiteral("close"), kFltGrey, 16),
                                             QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("fin-mob-search-clear"));
    clear->setToolTip(fltTr("finClearFilters"));
    clear->setVisible(!_page->filters().search.isEmpty());
    connect(clear, &QAction::triggered, this, [this] {
        _phoneSearch->clear();
        // clear() emits textChanged but not textEdited, so the page has to be told explicitly.
        _setSearch(QString());
    });
    // textChanged also covers text set by refresh(), so the cross is right for typed and for
    // restored searches alike.
    connect(_phoneSearch, &QLineEdit::textChanged, clear, [clear](const QString& t) { clear->setVisible(!t.isEmpty()); });
    connect(_phoneSearch, &QLineEdit::textEdited, this, &FinanceLedgerFilters::_setSearch);
    top->addWidget(_phoneSearch, 1);
    _filterButton = new QPushButton(fltTr("finPdfFilter"), bar);
    _filterButton->setObjectName(QStringLiteral("fin-mob-filter"));
    _filterButton->setMinimumSize(48, 46);
    _filterButton->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("settings"), kFltInk, 18));
    connect(_filterButton, &QPushButton::clicked, this, [this] { QCoro::connect(_openFilterSheet(), this, [] {}); });
    top->addWidget(_filterButton);
    column->addLayout(top);
    auto* strip = new QScrollArea(bar);
    strip->setObjectName(QStringLiteral("fin-chip-strip"));
    strip->setFixedHeight(52);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    auto* chips = new QWidget;
    _chipRow = new QHBoxLayout(chips);
    _chipRow->setContentsMargins(0, 8, 0, 8);
    _chipRow->setSpacing(8);
    strip->setWidget(chips);
    column->addWidget(strip);
    _chips = strip;
    _phoneBar = bar;
    return bar;
}

void FinanceLedgerFilters::refresh(const QStringList& categories) {
    _categories = categories;
    const FinanceLedgerHost::Filters& f = _page->filters();
    // Writing only a differing text leaves the field being typed in alone; setText() would move
    // its cursor to the end.
    for (QLineEdit* edit : {_search.data(), _phoneSearch.data()})
        if (edit && edit->text() != f.search) edit->setText(f.search);
    // A search keystroke changes none of the controls: they are made again only when their state
    // moved. The first letter and the last backspace bring and take the clear button alone.
    QStringList state{QString::number(f.month), f.kind, f.category, f.fundAccount, QString::number(f.revision),
                      QString::number(f.showForecast), categories.join(QLatin1Char(',')), L10nService::instance().uiLanguage()};
    // Names are in the key as well as ids, so renaming an account also renews the controls. Month
    // 3, kind "income", no category or fund, revision 2 and forecast on give a key starting
    // "3|income|||2|1|".
    for (const FundAccount& a : BizRepository::instance().fundAccounts()) state.append(a.id + QLatin1Char('=') + a.name);
    const QString key = state.join(QLatin1Char('|'));
    const bool clearing = _page->_hasFilters();
    const bool sameControls = key == _builtFor;
    if (sameControls && clearing == _builtClear) return;
    _builtFor = key;
    _builtClear = clearing;
    // Only the presence of the clear button has changed, so it alone is added or removed and the
    // other controls, open or focused, are left untouched.
    if (_desktopBar && sameControls) {
        if (clearing) {
            _desktopFlow->addWidget(_fltClear());
        } else {
            // Runs backwards because taking an item shifts the ones behind it. Deleting the item
            // does not delete its widget, which is dealt with separately.
            for (int i = _desktopFlow->count() - 1; i >= 0; --i) {
                QWidget* w = _desktopFlow->itemAt(i)->widget();
                if (!w || w->objectName() != QLatin1String("fin-clear-filters")) continue;
                delete _desktopFlow->takeAt(i);
                w->hide();
                w->deleteLater();
            }
        }
    } else if (_desktopBar) {
        // The search field survives the rebuild and goes back in behind the dropdowns; making it
        // anew would lose focus and cursor in the middle of typing.
        fltClearLayout(_desktopFlow, {_search});
        for (QWidget* w : {_fltMonth(), _fltKind(), _fltCat(categories), _fltFund()}) _desktopFlow->addWidget(w);
        _desktopFlow->addWidget(_search);
        _desktopFlow->addWidget(_fltForecast());
        if (_page->_hasFilters()) _desktopFlow->addWidget(_fltClear());
    }
    // The chip row is made anew even if only the clear button changed. The phone search field lies
    // outside this row and is not affected.
    if (_phoneBar) {
        const int count = _page->_activeFilterCount();
        _filterButton->setText(count > 0 ? fltTr("finPdfFilter") + QStringLiteral("  ") + QString::number(count) : fltTr("finPdfFilter"));
        _filterButton->setProperty("badge", count);
        fltClearLayout(_chipRow);
        QPointer<FinanceLedgerHost> page(_page);
        const auto dot = QStringLiteral(" · ");
        if (f.month > 0)
            _chipRow->addWidget(_chip(fltTr("finMonth") + dot + teMonthName(f.month), "fin-chip-month", [page] {
                if (!page) return;
                page->filters().month = 0;
                page->form()->_resetDateIfNew();
                page->_changed();
            }));
        // Makes the delete callback for a text filter from a pointer to its member. It holds a
        // guarded page rather than a reference to the filters, as it runs later from a timer.
        const auto clearing = [page](QString FinanceLedgerHost::Filters::*field) {
            return [page, field] {
                if (!page) return;
                (page->filters().*field).clear();
                ++page->filters().revision;
                page->_changed();
            };
        };
        if (!f.kind.isEmpty())
            _chipRow->addWidget(_chip(fltTr("finKind") + dot + fltKindText(f.kind), "fin-chip-kind", clearing(&FinanceLedgerHost::Filters::kind)));
        if (!f.category.isEmpty())
            _chipRow->addWidget(_chip(fltTr("finCategory") + dot + finCatLabel(f.category), "fin-chip-cat",
                                      clearing(&FinanceLedgerHost::Filters::category)));
        if (!f.fundAccount.isEmpty())
            _chipRow->addWidget(_chip(fltTr("finFundAccount") + dot + finAcctLabel(f.fundAccount), "fin-chip-fund",
                                      clearing(&FinanceLedgerHost::Filters::fundAccount)));
        if (_page->_hasFilters()) _chipRow->addWidget(_fltClear());
        _chipRow->addStretch(1);
        // The stretch counts as one item, so a count of 1 means an empty row and the strip is
        // hidden; one chip plus the clear button makes 3.
        _chips->setVisible(_chipRow->count() > 1);
    }
}

QCoro::Task<> FinanceLedgerFilters::_openFilterSheet() {
    // Allows one sheet at a time: the filter button and the chips both lead here, and a second
    // call returns at once until the first sheet has closed.
    if (_sheetOpen) co_return;
    _sheetOpen = true;
    QPointer<FinanceLedgerFilters> self(this);
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("fin-filter-sheet"));
    auto* outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(16, 8, 16, 16);
    auto* content = new QWidget(sheet);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content);
    QPointer<QWidget> guard(content);
    const auto fill = [self, guard, column] {
        // The refill is also queued through timers and may fire after the sheet's content or this
        // object is gone, so both are checked.
        if (!self || !guard) return;
        fltClearLayout(column);
        auto* header = new QHBoxLayout;
        auto* icon = new QLabel;
        icon->setPixmap(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("settings"), kFltInk, 20, 2.0));
        header->addWidget(icon);
        header->addWidget(styledLabel(fltTr("finPdfFilter"), 16, true, kFltInk, nullptr), 1);
        if (self->_page->_hasFilters()) header->addWidget(self->_fltClear());
        column->addLayout(header);
        for (QWidget* w : {self->_fltMonth(), self->_fltKind(), self->_fltCat(self->_categories), self->_fltFund()}) {
            // The dropdowns come with a fixed width, which sets both minimum and maximum. Both are
            // lifted so that they fill the sheet's column.
            w->setMinimumWidth(0);
            w->setMaximumWidth(QWIDGETSIZE_MAX);
            column->addWidget(w);
        }
        column->addWidget(self->_fltForecast(), 0, Qt::AlignLeft);
        // The button shows how many entries the present filters leave, so it has to be made again
        // with each refill.
        auto* done = new QPushButton(fltTr("commonOk") + QStringLiteral(" · ") +
                                     L10nService::instance().t(QStringLiteral("finLedgerCount"),
                                                               {{QStringLiteral("n"), QString::number(self->_page->_ledgerList().size())}}));
        done->setObjectName(QStringLiteral("fin-filter-done"));
        done->setFixedHeight(46);
        done->setStyleSheet(QStringLiteral("QPushButton { background: #15803D; color: white; border: none; border-radius: 8px; font-weight: bold; }"));
        QObject::connect(done, &QPushButton::clicked, done, [done] { ModalOverlay::finishFrom(done, QVariant()); });
        column->addWidget(done);
    };
    fill();
    // The page is often rebuilt from within a callback of a control in this sheet. The zero timer
    // lets that callback return before fill() clears the control away.
    const auto followPage = connect(_page, &FinanceLedgerHost::rebuilt, content, [fill] { QTimer::singleShot(0, fill); });
    // The store is followed too, so that a changed account or category list reaches the open
    // sheet. With content as context, both connections also end when it is destroyed.
    const auto followStore = connect(&BizRepository::instance(), &BizRepository::changed, content, [fill] { QTimer::singleShot(0, fill); });
    QCoro::Task<QVariant> shown = BottomSheet::open(_page, sheet);
    co_await std::move(shown);
    // From here on, changes no longer refill a sheet that has been closed.
    disconnect(followPage);
    disconnect(followStore);
    // This object may have been destroyed while the sheet was open, so the member is written only
    // if it still exists.
    if (self) _sheetOpen = false;
}

} // namespace zelvora
