/*
 * Builds the finance page: a header with a year stepper above dashboard, ledger and settings tabs,
 * all drawn from the one BizRepository. The store's change signal and setYear() both end in
 * _rebuild(), which replaces the header, refreshes the tab on show and marks hidden ones dirty
 * until they are shown. Filter changes take the shorter path through _changed(), which rebuilds
 * only the ledger from _ledgerList(). Money sums run through bizAdd() and finSub(), which stop at
 * the 64-bit limits instead of wrapping. Widgets being replaced are hidden and deleted later,
 * since the call may come from inside one of them.
 */
#include "ui/biz/finance_page.h"

#include "repositories/biz_repository.h"
#include "services/calendar/tavir_era.h"
#include "services/finance/biz_format.h"
#include "services/finance/biz_sum.h"
#include "services/settings/l10n_service.h"
#include "ui/biz/biz_charts.h"
#include "ui/biz/biz_tables.h"
#include "ui/biz/biz_ui.h"
#include "ui/biz/finance_entry_form.h"
#include "ui/biz/finance_ledger.h"
#include "ui/biz/finance_ledger_filters.h"
#include "ui/biz/finance_pdf.h"
#include "ui/biz/finance_report_page.h"
#include "ui/biz/finance_settings.h"
#include "ui/common/text/styled_label.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/theme/app_theme.h"

#include <QDate>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QScrollArea>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <optional>

namespace zelvora {

namespace {

const QColor kFinIncome(0x2A, 0x78, 0xD6);
const QColor kFinExpense(0xD6, 0x3A, 0x3A);
const QColor kFinAccent(0x15, 0x80, 0x3D);
const QColor kFinGrey(0x6B, 0x72, 0x80);

QString finTr(const char* key) {
    return l10n().tr(QString::fromLatin1(key));
}

// The translated text must carry a "y" placeholder, which takes the year label.
QString finTrY(const char* key, const QString& y) {
    return l10n().t(QString::fromLatin1(key), {{QStringLiteral("y"), y}});
}

// Any kind other than "income" lands on the expense side wherever this test splits the entries.
bool finIsIncome(const FinanceEntry& e) {
    return e.kind == QLatin1String("income");
}

// a − b, held at the 64-bit limits like every finance sum.
qint64 finSub(qint64 a, qint64 b) {
    // The lowest 64-bit value has no positive counterpart, so -b would overflow. Adding the
    // maximum and then 1 gives the same result: for a = -5 that is max - 5 + 1 = max - 4.
    if (b == std::numeric_limits<qint64>::min()) return bizAdd(bizAdd(a, std::numeric_limits<qint64>::max()), 1);
    return bizAdd(a, -b);
}

// The entry's effect on the balance: income of 250 gives 250, an expense of 250 gives -250. It
// goes through finSub() because a plain minus would overflow on the lowest value.
qint64 finSigned(const FinanceEntry& e) {
    return finIsIncome(e) ? e.amount : finSub(0, e.amount);
}

// Category id to amount, in order of first appearance.
struct FinCatSums {
    // Holds each key of sums exactly once; the hash itself has no stable order, so rows must be
    // listed from here.
    QStringList order;
    QHash<QString, qint64> sums;
    qint64 total() const {
        qint64 t = 0;
        for (qint64 v : sums) t = bizAdd(t, v);
        return t;
    }
};

// One side of the book summed by category; the other side is skipped. An empty list gives empty
// sums and a total of 0.
FinCatSums finByCat(const QList<FinanceEntry>& entries, bool income) {
    FinCatSums out;
    for (const FinanceEntry& e : entries) {
        if (finIsIncome(e) != income) continue;
        // Has to run before the sum below, which creates the key and would make every category
        // look already seen.
        if (!out.sums.contains(e.category)) out.order.append(e.category);
        out.sums[e.category] = bizAdd(out.sums.value(e.category), e.amount);
    }
    return out;
}

// Compares two years by category. With rent 300 and food 500 now and travel 200 the year before,
// the rows come out as food, rent, travel; food's share is 500 of 800, and travel shows 0 now
// against 200 before.
BizTableData finCatRows(const FinCatSums& current, const FinCatSums& prior, int year) {
    BizTableData d;
    d.header = {finTr("finCategory"), teYearLabel(year), finTr("bizShare"), teYearLabel(year - 1), finTr("finVsPrev")};
    // Categories found only in the prior year are added after the current ones, so money that
    // stopped flowing still gets a row.
    QStringList ids = current.order;
    for (const QString& id : prior.order)
        if (!ids.contains(id)) ids.append(id);
    // Largest current amount first. The sort is stable, so equal amounts, such as several
    // prior-only categories at 0, keep their order of appearance and do not jump between rebuilds.
    std::stable_sort(ids.begin(), ids.end(), [&](const QString& a, const QString& b) {
        return current.sums.value(a) > current.sums.value(b);
    });
    const qint64 total = current.total(), priorTotal = prior.total();
    for (const QString& id : ids) {
        const qint64 now = current.sums.value(id), before = prior.sums.value(id);
        d.rows.append({finCatLabel(id), bizNum(now), bizPct(double(now), double(total)), bizNum(before),
                       bizDelta(now, before)});
    }
    d.total = QStringList{finTr("bizTotal"), bizNum(total), QStringLiteral("100%"), bizNum(priorTotal),
                          bizDelta(total, priorTotal)};
    return d;
}

RfTable* finTable(const BizTableData& data, const char* key) {
    auto* t = new RfTable(data);
    t->setObjectName(QString::fromLatin1(key));
    return t;
}

BizSection* finSection(const QString& title, const QString& subtitle, QWidget* child, const char* key) {
    auto* s = new BizSection(title, subtitle, nullptr, child);
    s->setObjectName(QString::fromLatin1(key));
    return s;
}

} // namespace

// One row per fund account that occurs in the entries: first the store's accounts in the store's
// order, then ids the store does not list in order of appearance, and last a row for entries
// without an account.
RfTable* finFundAccountTable(const QList<FinanceEntry>& entries, std::function<void(const QString&)> onTap) {
    const BizRepository& store = BizRepository::instance();
    QStringList ids;
    QSet<QString> used;
    bool none = false;
    for (const FinanceEntry& e : entries) {
        if (e.fundAccount.isEmpty()) none = true;
        else used.insert(e.fundAccount);
    }
    QSet<QString> known;
    for (const FundAccount& a : store.fundAccounts()) {
        known.insert(a.id);
        if (used.contains(a.id)) ids.append(a.id);
    }
    for (const FinanceEntry& e : entries)
        if (!e.fundAccount.isEmpty() && !known.contains(e.fundAccount) && !ids.contains(e.fundAccount))
            ids.append(e.fundAccount);
    // The empty id stands for "no account" and matches such entries in the loop below, as their
    // fundAccount is empty too.
    if (none) ids.append(QString());

    BizTableData d;
    d.header = {finTr("finFundAccount"), finTr("finFundAccountType"), finTr("finIncome"),
                finTr("finExpense"),     finTr("finNet"),             finTr("finEntries")};
    // Summed over the entries directly, not over the rows.
    qint64 allIn = 0, allOut = 0;
    for (const FinanceEntry& e : entries) {
        if (finIsIncome(e)) allIn = bizAdd(allIn, e.amount);
        else allOut = bizAdd(allOut, e.amount);
    }
    for (const QString& id : ids) {
        qint64 in = 0, out = 0;
        int count = 0;
        for (const FinanceEntry& e : entries) {
            if (e.fundAccount != id) continue;
            ++count;
            if (finIsIncome(e)) in = bizAdd(in, e.amount);
            else out = bizAdd(out, e.amount);
        }
        QString type = QStringLiteral("—");
        if (!id.isEmpty()) {
            // Only an id in the store's list shows its own type; any other non-empty id is shown
            // as "other", and the row without an account keeps the dash.
            const std::optional<FundAccount> account = store.fundAccountById(id);
            type = finAcctTypeLabel(account && known.contains(id) ? account->type : QStringLiteral("other"));
        }
        d.rows.append({finAcctLabel(id), type, bizNum(in), bizNum(out), bizNum(finSub(in, out)), bizNum(qint64(count))});
    }
    d.total = QStringList{finTr("bizTotal"), QString(), bizNum(allIn), bizNum(allOut), bizNum(finSub(allIn, allOut)),
                          bizNum(qint64(entries.size()))};
    // Rows were appended in the order of ids, so the row index leads straight back to the id. The
    // list is captured by copy because the table outlives this call; an index out of range gives
    // an empty id.
    if (onTap) d.onRow = [ids, onTap](int i) { onTap(ids.value(i)); };
    return finTable(d, "fin-fund-table");
}

// --- FinancePage ----------------------------------------------------------------------------

FinancePage::FinancePage(std::function<void()> onBack, int initialTab, QWidget* parent)
    : FinanceLedgerHost(parent), _onBack(std::move(onBack)), _year(teYearOf(QDate::currentDate())) {
    setObjectName(QStringLiteral("finance-page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The tabs are added in the order dashboard, ledger, settings. The dashboard is recognised by
    // index 0 here and in _rebuild(), so it has to stay first.
    _tabs = new QTabWidget(this);
    _tabs->setDocumentMode(true);
    _tabs->tabBar()->setExpanding(false);
    _tabs->tabBar()->setUsesScrollButtons(true);
    _dashScroll = new QScrollArea;
    _dashScroll->setObjectName(QStringLiteral("fin-dashboard"));
    _dashScroll->setWidgetResizable(true);
    _dashScroll->setFrameShape(QFrame::NoFrame);
    _tabs->addTab(_dashScroll, finTr("bizDashboard"));
    _ledgerFilters = new FinanceLedgerFilters(this);
    _form = new FinanceEntryForm(this, this);
    // The form is a child of the page but sits in no layout, so it is kept hidden until it is
    // wanted.
    _form->hide();
    _ledger = new FinanceLedger(this);
    _tabs->addTab(_ledger, finTr("finLedger"));
    _settingsScroll = new QScrollArea;
    _settingsScroll->setObjectName(QStringLiteral("fin-settings-tab"));
    _settingsScroll->setWidgetResizable(true);
    _settingsScroll->setFrameShape(QFrame::NoFrame);
    _tabs->addTab(_settingsScroll, finTr("bizSettings"));
    // An initial tab out of range goes to the nearest one: 7 becomes 2 and -1 becomes 0. This runs
    // before the signal is connected, so the first fill is left to _rebuild() below.
    _tabs->setCurrentIndex(std::clamp(initialTab, 0, _tabs->count() - 1));
    // A tab that was left behind while hidden catches up when it shows.
    connect(_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 0 && _dashDirty) {
            _dashDirty = false;
            if (QWidget* old = _dashScroll->takeWidget()) {
                old->hide();
                old->deleteLater();
            }
            _dashScroll->setWidget(_dashboard());
        } else if (_tabs->widget(index) == _ledger && _ledgerDirty) {
            // Clears _ledgerDirty itself and also counts as a rebuild for listeners.
            _changed();
        } else if (_tabs->widget(index) == _settingsScroll && _settingsDirty) {
            _refreshSettings();
        }
    });
    column->addWidget(_tabs, 1);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape leaves the page only while the focus is in the page or one of its children, so the
    // key stays free for other windows.
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, [this] {
        if (_onBack) _onBack();
    });
    // Connected before reload(), so a change it reports reaches the page. The _rebuild() in
    // between shows what the store already holds.
    connect(&BizRepository::instance(), &BizRepository::changed, this, &FinancePage::_rebuild);
    _rebuild();
    BizRepository::instance().reload();
}

// The dashboard as last built. Unlike settingsView() it does not catch up first, and it is null
// when the page opened on another tab and the dashboard has not been shown yet.
QWidget* FinancePage::dashboardView() const {
    return _dashScroll->widget();
}

_FinanceSettings* FinancePage::settingsView() const {
    // Asked for while hidden: it catches up first, as it would when shown.
    if (_settingsDirty) const_cast<FinancePage*>(this)->_refreshSettings();
    // Null only when no settings view exists; the caller must not delete it, as the scroll area
    // owns it.
    return _settings.data();
}

void FinancePage::setYear(int year) {
    _year = year;
    _rebuild();
}

// Brings the page in line with the store and _year. The header is always made again, while each
// tab is refreshed only when on show and otherwise marked dirty for the currentChanged handler.
void FinancePage::_rebuild() {
    // The year change is queued because setYear() replaces the header that holds this stepper; it
    // must first return from its own callback.
    auto* stepper = new BizYearStepper(_year, [this](int y) { QMetaObject::invokeMethod(this, [this, y] { setYear(y); }, Qt::QueuedConnection); },
                                       QStringLiteral("T.E. "));
    stepper->setObjectName(QStringLiteral("fin-year-stepper"));
    auto* report = new QToolButton;
    report->setObjectName(QStringLiteral("fin-report-btn"));
    report->setAutoRaise(true);
    report->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("table_chart"), kFinAccent, 20));
    // A widget may have no screen yet, so the primary one stands in. From 600 pixels of width the
    // report button shows its text; below that, or with no screen at all, the text moves to the
    // tooltip.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen && screen->geometry().width() >= 600) {
        report->setText(finTr("frp_open"));
        report->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        report->setToolTip(finTr("frp_open"));
    }
    connect(report, &QToolButton::clicked, this, [this] { _openReport(); });
    auto* pdf = new QToolButton;
    pdf->setObjectName(QStringLiteral("fin-pdf-btn"));
    pdf->setAutoRaise(true);
    pdf->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("picture_as_pdf"), kFinExpense, 20));
    pdf->setToolTip(finTr("finPdfExport"));
    connect(pdf, &QToolButton::clicked, this, [this] { exportFinancePdf(this); });
    auto* gap4 = new QWidget;
    gap4->setFixedWidth(4);
    auto* gap8 = new QWidget;
    gap8->setFixedWidth(8);
    auto* header = new BizPageHeader(QStringLiteral("account_balance_wallet"), kFinAccent, finTr("bizFinance"),
                                     finTr("finSubtitle"), {report, pdf, gap4, stepper, gap8}, [this] {
                                         if (_onBack) _onBack();
                                     });
    header->setObjectName(QStringLiteral("fin-header"));
    // The cast holds because the constructor gave the page a QVBoxLayout; a change of layout type
    // there must be made here too.
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (_header) {
        column->removeWidget(_header);
        _header->hide();
        _header->deleteLater();
    }
    _header = header;
    // Position 0 keeps the header above the tabs, which the constructor has already added.
    column->insertWidget(0, header);
    if (_tabs->currentIndex() == 0) {
        // setWidget() deletes the widget it replaces at once. Taking the old one out first allows
        // deleteLater(), so a click still being handled inside the dashboard can finish.
        QWidget* old = _dashScroll->takeWidget();
        if (old) {
            old->hide();
            old->deleteLater();
        }
        _dashScroll->setWidget(_dashboard());
        _dashDirty = false;
    } else {
        _dashDirty = true;
    }
    // The settings view is built on the first call even when hidden, so it exists from the
    // constructor on; after that a hidden one only gets marked.
    if (!_settings || _tabs->currentWidget() == _settingsScroll) _refreshSettings();
    else _settingsDirty = true;
    if (_ledger) {
        // While held, or behind another tab, the ledger is only marked. The holder's _changed() or
        // the next switch to the tab then rebuilds it.
        if (_ledgerHeld > 0 || _tabs->currentWidget() != _ledger) _ledgerDirty = true;
        else _ledger->rebuild();
    }
    ++_rebuilds;
    emit rebuilt(_rebuilds);
}

std::pair<int, int> FinanceLedgerHost::_yearMonthOf(const QString& dayKey) {
    // Shared by all callers for the life of the program and without a lock, so calls must stay on
    // one thread.
    static QHash<QString, std::pair<int, int>> known;
    const auto it = known.constFind(dayKey);
    if (it != known.constEnd()) return *it;
    // Emptied in one go when it grows past 200000 keys, which bounds the memory; dropped days are
    // simply read again.
    if (known.size() > 200000) known.clear();
    // The date is read by a throwaway entry, so the result is the same as the year() and month()
    // of a real entry with that day key.
    FinanceEntry probe;
    probe.date = dayKey;
    const std::pair<int, int> ym{probe.year(), probe.month()};
    known.insert(dayKey, ym);
    return ym;
}

void FinancePage::_refreshSettings() {
    _settingsDirty = false;
    // The typed fields survive a rebuild; a changed currency or opening balance starts them again.
    const QString key = _FinanceSettings::key();
    // As long as the key is unchanged the view stays and only its lists are refreshed; otherwise a
    // new view replaces it and half-typed fields are dropped.
    if (_settings && key == _settingsKey) {
        _settings->refreshLists();
    } else {
        if (QWidget* was = _settingsScroll->takeWidget()) {
            was->hide();
            was->deleteLater();
        }
        _settings = new _FinanceSettings;
        _settingsScroll->setWidget(_settings);
        _settingsKey = key;
    }
}

// Rebuilds the ledger at once, whether it is on show or held, and leaves header, dashboard and
// settings alone. Without a ledger nothing happens and no signal is sent.
void FinancePage::_changed() {
    if (!_ledger) return;
    _ledgerDirty = false;
    _ledger->rebuild();
    ++_rebuilds;
    emit rebuilt(_rebuilds);
}

// False as long as there is no ledger.
bool FinancePage::phoneLayout() const {
    return _ledger && _ledger->phone();
}

void FinancePage::_rowTap(const FinanceEntry& entry) {
    _ledger->_rowTap(entry);
}

void FinancePage::_openReport() {
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) return;
    // The report page lives in the navigator and keeps both callbacks, so either target may be
    // gone when one runs; guarded pointers turn null in that case.
    QPointer<DeskNavigator> navigator(nav);
    QPointer<FinancePage> self(this);
    auto* page = new FinanceReportPage(
        [navigator, self](const FinanceEntry& entry) {
            if (navigator) navigator->pop();
            if (!self || !self->isVisible()) return;
            // An entry whose date gives no year leaves the shown year as it is. Year and month
            // filter are set before the tab switch, because the switch may itself rebuild the
            // ledger from them.
            if (entry.year() > 0) self->_year = entry.year();
            self->_filters.month = 0;
            ++self->_filters.revision;
            self->_tabs->setCurrentWidget(self->_ledger);
            self->_rebuild();
            // The form opens once the ledger has settled on the entry's year.
            QTimer::singleShot(350, self, [self, entry] {
                // Checked again, as the page may have been closed or hidden during the delay. The
                // entry is captured by copy because the report's reference does not last that
                // long.
                if (self && self->isVisible()) self->_rowTap(entry);
            });
        },
        [navigator] {
            // Leaves at least one page on the navigator.
            if (navigator && navigator->depth() > 1) navigator->pop();
        });
    applyTheme(page, mobileTheme());
    (void)nav->push(page);
}

namespace {

// The day of a plain "yyyy-MM-dd" key that names a real day, as QDate's ISO reading gives it,
// without the date's parse; std::nullopt for any other key, which takes the full reading.
std::optional<qint64> ledDayOfPlainKey(const QString& key) {
    // Only the exact shape of ten characters passes, so a key with a time part or a one-digit
    // month goes to the full reading.
    if (key.size() != 10 || key.at(4) != u'-' || key.at(7) != u'-') return std::nullopt;
    int v[3] = {0, 0, 0};
    const int from[3] = {0, 5, 8}, to[3] = {4, 7, 10};
    for (int part = 0; part < 3; ++part)
        for (int i = from[part]; i < to[part]; ++i) {
            const char16_t c = key.at(i).unicode();
            if (c < u'0' || c > u'9') return std::nullopt;
            // Builds the number digit by digit: "2024" runs through 2, 20, 202, 2024.
            v[part] = v[part] * 10 + int(c - u'0');
        }
    const int y = v[0], m = v[1], d = v[2];
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February gets its 29th day only in leap years: 2000 and 2024 have one, 1900 does not.
    if (y <= 0 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
    // The Gregorian day number, as QDate counts it, by integer arithmetic.
    const qint64 a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

} // namespace

QList<FinanceEntry> FinancePage::_ledgerList() const {
    const BizRepository& store = BizRepository::instance();
    const Filters& f = _filters;
    const QString search = f.search.trimmed().toLower();
    // Labels are looked up once per id, not once per entry.
    QHash<QString, QString> catLabels, fundLabels;
    // The shown year as a span of days, from its first day to the next year's: a plain day key
    // is placed in it by its day number, with no lookup of its year. Kept only when the calendar
    // agrees at both ends.
    const BizEra& era = bizEra();
    const QDate first = era.monthStart(_year, 1), next = era.monthStart(_year + 1, 1);
    const bool spanned = first.isValid() && next.isValid() && first < next && era.yearOf(first) == _year &&
                         era.yearOf(first.addDays(-1)) != _year && era.yearOf(next) != _year && era.yearOf(next.addDays(-1)) == _year;
    // The span is half open: firstDay belongs to the year, nextDay is already the next one. Both
    // are used only when spanned holds.
    const qint64 firstDay = first.toJulianDay(), nextDay = next.toJulianDay();
    QString hay;
    // Cheap comparisons come first and the text search last, so labels are fetched only for
    // entries that pass everything else.
    const auto keep = [&](const FinanceEntry& e) {
        if (!f.kind.isEmpty() && e.kind != f.kind) return false;
        if (!f.category.isEmpty() && e.category != f.category) return false;
        if (!f.fundAccount.isEmpty() && e.fundAccount != f.fundAccount) return false;
        const std::optional<qint64> day = spanned ? ledDayOfPlainKey(e.date) : std::nullopt;
        if (day) {
            if (*day < firstDay || *day >= nextDay) return false;
            // The day number settles the year but not the month, so the month is looked up only
            // when a month filter is set.
            if (f.month > 0 && _yearMonthOf(e.date).second != f.month) return false;
        } else {
            const auto [y, m] = _yearMonthOf(e.date);
            if (y != _year) return false;
            if (f.month > 0 && m != f.month) return false;
        }
        if (search.isEmpty()) return true;
        auto cat = catLabels.constFind(e.category);
        if (cat == catLabels.constEnd()) cat = catLabels.insert(e.category, finCatLabel(e.category));
        // cat points into catLabels and fund into a separate hash, so inserting a fund label
        // cannot invalidate cat.
        auto fund = fundLabels.constFind(e.fundAccount);
        if (fund == fundLabels.constEnd()) fund = fundLabels.insert(e.fundAccount, finAcctLabel(e.fundAccount));
        // One buffer for every entry, lowered in place: a keystroke makes no string per entry.
        hay.resize(0);
        // Memo, category label and account label are joined by spaces into one text, so a search
        // can also match across the border of two fields.
        hay.append(e.memo).append(QLatin1Char(' ')).append(*cat).append(QLatin1Char(' ')).append(*fund);
        hay = std::move(hay).toLower();
        return hay.contains(search);
    };
    QList<FinanceEntry> out;
    for (const FinanceEntry& e : store.entries())
        if (keep(e)) out.append(e);
    // Plans pass through the same filters as stored entries and are appended after them, not
    // sorted in.
    if (f.showForecast)
        for (const FinanceEntry& e : store.recurringUpcoming())
            if (keep(e)) out.append(e);
    return out;
}

// The forecast switch does not count as a filter here, and _clearFilters() leaves it untouched as
// well.
bool FinancePage::_hasFilters() const {
    return _filters.month != 0 || !_filters.kind.isEmpty() || !_filters.category.isEmpty() || !_filters.fundAccount.isEmpty() ||
           !_filters.search.isEmpty();
}

// Unlike _hasFilters() this leaves the search text out: month 3, kind "income" and a search for
// "rent" count as 2.
int FinancePage::_activeFilterCount() const {
    return (_filters.month != 0 ? 1 : 0) + (_filters.kind.isEmpty() ? 0 : 1) + (_filters.category.isEmpty() ? 0 : 1) +
           (_filters.fundAccount.isEmpty() ? 0 : 1);
}

void FinancePage::_clearFilters() {
    _filters.month = 0;
    _filters.kind.clear();
    _filters.category.clear();
    _filters.fundAccount.clear();
    _filters.search.clear();
    // The cleared values alone do not reach the category and fund dropdowns; the raised revision
    // tells them to show the filter again.
    ++_filters.revision;
    _changed();
}

BizKpi* FinancePage::_goalKpi(qint64 done, const std::function<QString(qint64)>& money) {
    QPointer<FinancePage> self(this);
    const int year = _year;
    // The goal is read when the card is tapped, not when it is built, so the dialog starts from
    // the value stored at that time.
    return finGoalCard(year, done, money, [self, year] {
        if (!self) return;
        QCoro::connect(self->_editGoal(finGoalOf(year)), self.data(), [] {});
    });
}

QCoro::Task<> FinancePage::_editGoal(qint64 current) {
    QPointer<FinancePage> self(this);
    // Copied before the wait, so the goal is stored for the year the dialog was opened for even if
    // the page moves to another year meanwhile.
    const int year = _year;
    const std::optional<QString> typed = co_await finGoalDialog(this, year, current);
    // No text means nothing is stored. The page may also have been destroyed while the dialog was
    // open, so self is tested after the wait.
    if (!typed || !self) co_return;
    // The store's notification rebuilds the page.
    finStoreGoal(year, *typed);
}

QList<FinanceEntry> FinancePage::_inYear(int year) {
    QList<FinanceEntry> out;
    for (const FinanceEntry& e : BizRepository::instance().entries())
        if (e.year() == year) out.append(e);
    return out;
}

qint64 FinancePage::_sum(const QList<FinanceEntry>& entries, const QString& kind) {
    qint64 t = 0;
    for (const FinanceEntry& e : entries)
        if (e.kind == kind) t = bizAdd(t, e.amount);
    return t;
}

// The balance at the start of a year: the stored opening balance plus every earlier year's
// entries. With 100 at the start, income of 50 in year 2 and an expense of 30 in year 3, year 3
// opens with 150 and year 4 with 120. Entries without a valid year are left out.
qint64 FinancePage::_openingOf(int year) {
    qint64 v = BizRepository::instance().openingBalance();
    for (const FinanceEntry& e : BizRepository::instance().entries()) {
        const int y = e.year();
        if (y >= 1 && y < year) v = bizAdd(v, finSigned(e));
    }
    return v;
}

// The active filters in words, in fixed order: year with month, kind, category, account, quoted
// search. Unset ones are skipped, so without filters only the year label remains.
QString FinancePage::_filterDesc() const {
    QStringList parts;
    QString first = teYearLabel(_year);
    if (_filters.month != 0) first += QStringLiteral(" · ") + teMonthName(_filters.month);
    parts.append(first);
    if (!_filters.kind.isEmpty())
        parts.append(finTr(_filters.kind == QLatin1String("income") ? "finIncome" : "finExpense"));
    if (!_filters.category.isEmpty()) parts.append(finCatLabel(_filters.category));
    if (!_filters.fundAccount.isEmpty()) parts.append(finAcctLabel(_filters.fundAccount));
    const QString search = _filters.search.trimmed();
    if (!search.isEmpty()) parts.append(QStringLiteral("“") + search + QStringLiteral("”"));
    return parts.join(QStringLiteral(" · "));
}

QWidget* FinancePage::_dashboard() {
    const BizRepository& store = BizRepository::instance();
    const int Y = _year;
    const QString income = QStringLiteral("income"), expense = QStringLiteral("expense");
    // One pass over the book: each entry's date is read once, whatever the sections need of it.
    QList<FinanceEntry> A, B;
    // Five years ending with the shown one, oldest first. The index is y - (Y - 4): for Y = 183
    // the year 181 goes to slot 2.
    QList<qint64> yInc(5, 0), yExp(5, 0);
    // One slot per month, month 1 at index 0. The range checks below guard the index; an entry
    // with a month outside 1 to 19 would still count in its year's list. The prior year needs only
    // its net, so it has one array.
    qint64 mInc[19] = {}, mExp[19] = {}, mPrior[19] = {};
    qint64 beforePrior = store.openingBalance(), priorYear = 0;
    for (const FinanceEntry& e : store.entries()) {
        const int y = e.year();
        if (y == Y || y == Y - 1) {
            const int m = e.month();
            if (y == Y) {
                A.append(e);
                if (m >= 1 && m <= 19) {
                    qint64& slot = finIsIncome(e) ? mInc[m - 1] : mExp[m - 1];
                    slot = bizAdd(slot, e.amount);
                }
            } else {
                B.append(e);
                if (m >= 1 && m <= 19) mPrior[m - 1] = bizAdd(mPrior[m - 1], finSigned(e));
            }
        }
        if (y >= Y - 4 && y <= Y) {
            if (e.kind == income) yInc[y - (Y - 4)] = bizAdd(yInc[y - (Y - 4)], e.amount);
            else if (e.kind == expense) yExp[y - (Y - 4)] = bizAdd(yExp[y - (Y - 4)], e.amount);
        }
        // Splits the past into everything before the prior year and the prior year itself, which
        // gives both opening balances without another pass over the book.
        if (y >= 1 && y < Y - 1) beforePrior = bizAdd(beforePrior, finSigned(e));
        else if (y >= 1 && y == Y - 1) priorYear = bizAdd(priorYear, finSigned(e));
    }
    const qint64 inc = _sum(A, income), exp = _sum(A, expense), net = finSub(inc, exp);
    const qint64 pinc = _sum(B, income), pexp = _sum(B, expense), pnet = finSub(pinc, pexp);
    // With a stored opening of 1000, +200 up to year Y - 2 and -50 in Y - 1, the prior year opens
    // with 1200 and this one with 1150; a net of 300 then closes it at 1450.
    const qint64 openPrior = beforePrior, open = bizAdd(beforePrior, priorYear), close = bizAdd(net, open);
    const QString currency = store.currency();
    // Holds its own copy of the currency, since the charts and the goal card can keep the function
    // after this method returns.
    auto money = [currency](qint64 v) { return bizMoney(v, currency); };

    auto* page = new QWidget;
    const int pad = rfPad(this);
    auto* list = new QVBoxLayout(page);
    list->setContentsMargins(pad, pad, pad, pad);
    list->setSpacing(12);

    const QString vsPrev = finTr("finVsPrev") + QLatin1Char(' ');
    auto* kpis = new RfKpiGrid({
        new BizKpi(finTr("finIncome"), money(inc), vsPrev + bizDelta(inc, pinc), kFinIncome),
        new BizKpi(finTr("finExpense"), money(exp), vsPrev + bizDelta(exp, pexp), kFinExpense),
        new BizKpi(finTr("finNet"), money(net),
                   finTr("finMargin") + QLatin1Char(' ') + bizPct(double(net), double(inc)) + QStringLiteral(" · ") + vsPrev +
                       bizDelta(net, pnet)),
        new BizKpi(finTr("finClosing"), money(close), finTr("finOpening") + QLatin1Char(' ') + bizNum(open)),
        _goalKpi(exp, money),
    });
    kpis->setObjectName(QStringLiteral("fin-kpis"));
    list->addWidget(kpis);
    list->addSpacing(4);

    if (A.isEmpty() && B.isEmpty()) {
        QLabel* body = styledLabel(finTr("finEmptyBody"), 13, false, kFinGrey, nullptr);
        body->setWordWrap(true);
        list->addWidget(finSection(finTr("finEmptyTitle"), QString(), body, "fin-empty"));
    }

    QStringList months;
    for (int m = 1; m <= 19; ++m) months.append(teMonthName(m));
    QList<qint64> incList(std::begin(mInc), std::end(mInc)), expList(std::begin(mExp), std::end(mExp));
    auto* monthly = new BizBarChart(months, {{finTr("finIncome"), kFinIncome, incList}, {finTr("finExpense"), kFinExpense, expList}},
                                    220, money, true);
    monthly->setObjectName(QStringLiteral("fin-monthly-chart"));
    list->addWidget(finSection(finTrY("finMonthlyChart", teYearLabel(Y)), QString(), new RfTouchChart(monthly), "fin-monthly"));

    BizTableData mt;
    mt.header = {finTr("finMonth"), finTr("finIncome"), finTr("finExpense"), finTr("finNet"),
                 finTr("finBalance"), finTrY("finNetOf", teYearLabel(Y - 1)), finTr("finVsPrev")};
    // Starts from the year's opening balance and carries each month's net forward: 1150 with a
    // first month of +40 shows 1190.
    qint64 running = open;
    for (int m = 0; m < 19; ++m) {
        const qint64 n = finSub(mInc[m], mExp[m]);
        running = bizAdd(running, n);
        mt.rows.append({months.at(m), bizNum(mInc[m]), bizNum(mExp[m]), bizNum(n), bizNum(running), bizNum(mPrior[m]),
                        bizDelta(n, mPrior[m])});
    }
    mt.total = QStringList{finTr("bizTotal"), bizNum(inc), bizNum(exp), bizNum(net), bizNum(close), bizNum(pnet),
                           bizDelta(net, pnet)};
    list->addWidget(finSection(finTr("finMonthlyTable"), finTr("finMonthlyTableSub"), finTable(mt, "fin-monthly-table"),
                               "fin-monthly-table-section"));

    QStringList years;
    for (int y = Y - 4; y <= Y; ++y) years.append(QString::number(y));
    auto* yearly = new BizBarChart(years, {{finTr("finIncome"), kFinIncome, yInc}, {finTr("finExpense"), kFinExpense, yExp}},
                                   190, money, false);
    yearly->setObjectName(QStringLiteral("fin-yearly-chart"));
    BizTableData yt;
    yt.header = {finTr("finYear"), finTr("finIncome"), finTr("finExpense"), finTr("finNet"), finTr("finMargin"),
                 finTr("finIncomeGrowth")};
    for (int i = 0; i < years.size(); ++i) {
        const qint64 n = finSub(yInc.at(i), yExp.at(i));
        // The oldest of the five years has no year before it in the list, so its growth shows a
        // dash.
        yt.rows.append({years.at(i), bizNum(yInc.at(i)), bizNum(yExp.at(i)), bizNum(n), bizPct(double(n), double(yInc.at(i))),
                        i == 0 ? QStringLiteral("—") : bizDelta(yInc.at(i), yInc.at(i - 1))});
    }
    auto* yearlyBox = new QWidget;
    auto* yearlyColumn = new QVBoxLayout(yearlyBox);
    yearlyColumn->setContentsMargins(0, 0, 0, 0);
    yearlyColumn->setSpacing(12);
    yearlyColumn->addWidget(new RfTouchChart(yearly));
    yearlyColumn->addWidget(finTable(yt, "fin-yearly-table"));
    list->addWidget(finSection(finTr("finYearlyChart"), QString(), yearlyBox, "fin-yearly"));

    BizTableData bs;
    bs.header = {finTr("finItem"), teYearLabel(Y), teYearLabel(Y - 1)};
    bs.rows = {{finTr("finOpening"), bizNum(open), bizNum(openPrior)},
               {QStringLiteral("+ ") + finTr("finIncome"), bizNum(inc), bizNum(pinc)},
               {QStringLiteral("− ") + finTr("finExpense"), bizNum(exp), bizNum(pexp)},
               {QStringLiteral("= ") + finTr("finNet"), bizNum(net), bizNum(pnet)}};
    // The prior year closes where this one opens, so open serves as the second column's closing
    // balance.
    bs.total = QStringList{finTr("finClosing"), bizNum(close), bizNum(open)};
    list->addWidget(finSection(finTr("finBalanceSheet"), finTr("finBalanceSheetSub"), finTable(bs, "fin-balance-table"),
                               "fin-balance"));

    // The same rows for both years and both sides; false selects expenses, true income.
    list->addWidget(finSection(finTr("finExpenseByCat"), QString(),
                               finTable(finCatRows(finByCat(A, false), finByCat(B, false), Y), "fin-expense-cat-table"),
                               "fin-expense-cat"));
    list->addWidget(finSection(finTr("finIncomeByCat"), QString(),
                               finTable(finCatRows(finByCat(A, true), finByCat(B, true), Y), "fin-income-cat-table"),
                               "fin-income-cat"));
    if (!A.isEmpty())
        list->addWidget(finSection(finTr("finByFundAccount"), teYearLabel(Y), finFundAccountTable(A), "fin-fund"));

    QLabel* note = styledLabel(l10n().t(QStringLiteral("bizNoteCurrency"), {{QStringLiteral("c"), currency}}), 11, false,
                               kFinGrey, nullptr);
    note->setObjectName(QStringLiteral("fin-note"));
    list->addWidget(note);
    // Takes up spare height at the bottom, so the sections stay at the top on a tall window.
    list->addStretch(1);
    return page;
}

} // namespace zelvora
