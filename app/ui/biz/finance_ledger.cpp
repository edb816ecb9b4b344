/*
 * Shows the filtered entries of one year as key figures, a month chart, category and fund tables
 * and a list of painted rows. A rebuild first picks the phone or desktop frame, then places the
 * entry form, sums the page's filtered entries and makes the sections afresh. The list, the form
 * pane and the filter widgets outlive each build, so they are moved out of an old frame or section
 * before it is deleted. The same entries go into the model, and the delegate both paints a row and
 * tells the view where its receipt mark lies. Taps on rows and bars are answered one event loop
 * turn later, when the handler that caught them has returned.
 */
#include "ui/biz/finance_ledger.h"

#include "repositories/biz_repository.h"
#include "services/calendar/tavir_era.h"
#include "services/finance/biz_format.h"
#include "services/finance/biz_sum.h"
#include "services/settings/l10n_service.h"
#include "ui/biz/biz_charts.h"
#include "ui/biz/biz_tables.h"
#include "ui/biz/biz_ui.h"
#include "ui/biz/finance_entry_form.h"
#include "ui/biz/finance_ledger_filters.h"
#include "ui/biz/finance_ledger_host.h"
#include "ui/biz/receipt_viewer.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/text/styled_label.h"
#include "ui/icons/icon_painter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// One colour keeps one meaning across dots, key figures, charts and bars: blue for income, red for
// expense, violet for forecasts.
const QColor kLedIncome(0x2A, 0x78, 0xD6);
const QColor kLedExpense(0xD6, 0x3A, 0x3A);
const QColor kLedViolet(0x8B, 0x5C, 0xF6);
const QColor kLedGreen(0x15, 0x80, 0x3D);
const QColor kLedGrey(0x6B, 0x72, 0x80);
const QColor kLedInk(0x1F, 0x29, 0x37);

QString ledTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// Fills a single named placeholder: ledT("finLedgerCount", "n", "12") passes 12 for n.
QString ledT(const char* key, const char* name, const QString& value) {
    return L10nService::instance().t(QString::fromLatin1(key), {{QString::fromLatin1(name), value}});
}

// The match is exact, so an empty or unknown kind counts as not income and gets the minus sign and
// the expense dot.
bool ledIncome(const FinanceEntry& e) {
    return e.kind == QLatin1String("income");
}

// The key becomes the object name, by which the section can be found in the widget tree.
BizSection* ledSection(const QString& title, const QString& subtitle, QWidget* child, const char* key) {
    auto* s = new BizSection(title, subtitle, nullptr, child);
    s->setObjectName(QString::fromLatin1(key));
    return s;
}

QFont ledFont(const QFont& base, int px, bool bold) {
    return bizFontPx(base, px, bold);
}

} // namespace

// --- model ---------------------------------------------------------------------------------

void FinanceLedgerModel::setEntries(QList<FinanceEntry> entries) {
    // The reset drops every index and cached row of the attached view, so an index taken before
    // this call must not be used after it.
    beginResetModel();
    _entries = std::move(entries);
    endResetModel();
}

// Offers only the memo and the id. The delegate and the view read the whole entry through
// entries(), so a new column of the row needs no role here.
QVariant FinanceLedgerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _entries.size()) return {};
    if (role == Qt::DisplayRole) return _entries.at(index.row()).memo;
    if (role == Qt::UserRole) return _entries.at(index.row()).id;
    return {};
}

// --- delegate ------------------------------------------------------------------------------

FinanceLedgerDelegate::FinanceLedgerDelegate(FinanceLedgerHost* page, QObject* parent) : QStyledItemDelegate(parent), _page(page) {}

// Ignores the index: all rows are equally high in one layout. The view's uniform item sizes and
// fitRows() rely on this. The width of 200 is only a hint.
QSize FinanceLedgerDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(200, rowHeight());
}

// Collects the strings of one row, so that paint() only has to place them. It runs on each paint
// of a row, including the campaign lookup.
FinanceLedgerDelegate::RowTexts FinanceLedgerDelegate::textsOf(const FinanceEntry& e) const {
    RowTexts t;
    t.date = e.date;
    const QString cat = finCatLabel(e.category);
    // Without a memo the category moves up into the title and is then left out of the second line,
    // so it never shows twice. On the phone such an entry with no fund account or campaign has
    // just its date below.
    t.title = e.memo.isEmpty() ? cat : e.memo;
    QStringList parts;
    if (_phone) parts.append(e.date);
    if (!e.memo.isEmpty()) parts.append(cat);
    if (!e.fundAccount.isEmpty()) parts.append(finAcctLabel(e.fundAccount));
    // A campaign that is not found, or has no name, adds no part, which avoids a dangling
    // separator.
    if (!e.campaignId.isEmpty())
        if (const auto c = BizRepository::instance().campaignById(e.campaignId); c && !c->name.isEmpty()) parts.append(c->name);
    t.second = parts.join(QStringLiteral(" · "));
    // The sign comes from the kind, not from the number, and the minus is the typographic U+2212.
    t.amount = (ledIncome(e) ? QStringLiteral("+ ") : QStringLiteral("\u2212 ")) + bizNum(e.amount);
    // A forecast badge wins over the MKT mark, so a row carries at most one badge. paint()
    // compares with the literal text MKT to pick the pill's colours, so both places must change
    // together.
    if (e.isForecast()) t.badge = ledTr(e.isRecurPlan() ? "finRecurPlanBadge" : "finForecastBadge");
    else if (e.source == QLatin1String("mkt")) t.badge = QStringLiteral("MKT");
    if (e.isRecurring()) {
        const QString ruleKey = QStringLiteral("finRepeat_") + e.repeat;
        const QString rule = L10nService::instance().tr(ruleKey);
        // A recurring entry with no rule of its own gets the automatic text. The phone has room
        // for the bare rule only, the desktop uses the longer wording.
        t.repeat = e.repeat.isEmpty() ? ledTr("finRepeatAuto") : (_phone ? rule : ledT("finRepeatOrigin", "rule", rule));
    }
    t.receipts = int(e.receipts.size());
    return t;
}

// Serves both paint() and the tap test of the view, so the mark is drawn where it reacts.
// QRect::right() is left + width - 1, hence the + 1: for a row from 0 to 599 the phone area runs
// from 552 to 599 and the desktop one from 414 to 461. An entry without receipts gives an empty
// rectangle, which contains no point.
QRect FinanceLedgerDelegate::receiptsRect(const FinanceEntry& e, const QRect& row) const {
    if (e.receipts.isEmpty()) return {};
    if (_phone) return QRect(row.right() - 48 + 1, row.top() + (row.height() - 44) / 2, 48, 44);
    // Before the amount column of 130.
    return QRect(row.right() - 130 - 56 + 1, row.top() + (row.height() - 28) / 2, 48, 28);
}

void FinanceLedgerDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast needs the index to come straight from FinanceLedgerModel; a proxy model in between
    // would break both the cast and the row lookup.
    const auto* model = static_cast<const FinanceLedgerModel*>(index.model());
    const FinanceEntry& e = model->entries().at(index.row());
    const RowTexts t = textsOf(e);
    const QRect r = option.rect;
    // The view hands the same painter to all rows, so pen, brush, font and hints are restored at
    // the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const auto& editing = _page->form()->state().editingId;
    // Tints the row of the entry now loaded in the form; a new entry has no id there, so nothing
    // is tinted.
    if (editing && *editing == e.id) p->fillRect(r, QColor(0xEF, 0xF6, 0xFF));
    p->setPen(QColor(0xF1, 0xF5, 0xF9));
    p->drawLine(r.bottomLeft(), r.bottomRight());
    // The forecast colour goes first: an expected income is violet, not blue.
    const QColor dot = e.isForecast() ? kLedViolet : (ledIncome(e) ? kLedIncome : kLedExpense);
    const QFont base = option.font;
    const QFont normal = ledFont(base, 13, false), bold = ledFont(base, 13, true), small = ledFont(base, 11, false);
    int x = r.left() + 8;
    p->setPen(Qt::NoPen);
    p->setBrush(dot);
    const int titleY = _phone ? r.top() + 10 : r.top() + 6;
    p->drawEllipse(QRectF(x, (_phone ? titleY + 6 : r.center().y() - 4), 8, 8));
    x += 16;
    const int amountW = _phone ? 110 : 130;
    // On the phone this space lies right of the amount, on the desktop left of it, which is why
    // right is worked out in two ways. In a row from 0 to 599 the desktop text column starts at
    // 116 and ends at 405 with receipts or 461 without; the phone's amount ends at 543 or 583.
    const int receiptsW = e.receipts.isEmpty() ? (_phone ? 8 : 0) : (_phone ? 48 : 56);
    int right = r.right() - 8 - (_phone ? receiptsW : 0);
    if (!_phone) {
        p->setFont(normal);
        p->setPen(kLedGrey);
        p->drawText(QRect(x, r.top(), 88, r.height()), Qt::AlignVCenter | Qt::AlignLeft, t.date);
        x += 92;
        right = r.right() - 8 - amountW - receiptsW;
    }
    // Badges and markers at the end of the text column.
    int badgesRight = right;
    // Draws a pill that ends at badgesRight and then moves that edge left for whatever comes next.
    // A text 30 wide makes a pill of 42 and shifts the edge by 48. It leaves its own font and pen
    // in the painter, so callers set theirs again before drawing text.
    const auto pill = [&](const QString& text, const QColor& ink, const QColor& fill, int y) {
        p->setFont(small);
        const int w = p->fontMetrics().horizontalAdvance(text) + 12;
        const QRect b(badgesRight - w, y, w, 18);
        p->setPen(Qt::NoPen);
        p->setBrush(fill);
        p->drawRoundedRect(b, 9, 9);
        p->setPen(ink);
        p->drawText(b, Qt::AlignCenter, text);
        badgesRight -= w + 6;
    };
    const int lineTwoY = _phone ? r.top() + 34 : r.top() + 26;
    if (!_phone) {
        if (!t.badge.isEmpty()) {
            if (t.badge == QLatin1String("MKT")) pill(t.badge, QColor(0x9D, 0x17, 0x4D), QColor(0xFC, 0xE7, 0xF3), r.center().y() - 9);
            else pill(t.badge, kLedViolet, QColor(0xED, 0xE9, 0xFE), r.center().y() - 9);
        }
        if (!t.repeat.isEmpty()) {
            const QPixmap icon = IconPainter::pixmap(IconFamily::glyph, QStringLiteral("sync"), kLedGrey, 16, 2.0);
            p->drawPixmap(QPoint(badgesRight - 16, r.center().y() - 8), icon);
            badgesRight -= 22;
        }
    }
    // On the desktop the title stops before the badges, on the phone before the amount, as the
    // badges sit on the second line there. The minimum of 20 keeps the width positive in a very
    // narrow row.
    const int textW = std::max(20, (_phone ? right - amountW - 8 : badgesRight) - x);
    p->setFont(bold.bold() && _phone ? bold : normal);
    p->setPen(kLedInk);
    p->setFont(ledFont(base, 14, _phone ? false : false));
    p->drawText(QRect(x, titleY, textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(t.title, Qt::ElideRight, textW));
    if (_phone) {
        p->setFont(bold);
        p->setPen(ledIncome(e) ? kLedIncome : kLedInk);
        p->drawText(QRect(right - amountW, titleY, amountW, 20), Qt::AlignRight | Qt::AlignVCenter, t.amount);
        int lx = x;
        p->setFont(small);
        p->setPen(kLedGrey);
        QString second = t.second;
        if (!t.repeat.isEmpty()) {
            p->drawPixmap(QPoint(lx, lineTwoY + 1), IconPainter::pixmap(IconFamily::glyph, QStringLiteral("sync"), kLedGrey, 14, 2.0));
            lx += 18;
            // An automatic repetition shows the icon alone here; only a rule of the entry's own is
            // spelled out.
            if (!e.repeat.isEmpty()) second = t.repeat + QStringLiteral(" · ") + second;
        }
        badgesRight = right;
        if (!t.badge.isEmpty()) {
            if (t.badge == QLatin1String("MKT")) pill(t.badge, QColor(0x9D, 0x17, 0x4D), QColor(0xFC, 0xE7, 0xF3), lineTwoY);
            else pill(t.badge, kLedViolet, QColor(0xED, 0xE9, 0xFE), lineTwoY);
        }
        // Needed again because pill() may have changed the pen. The text below wraps inside 28
        // pixels and ends where the badge begins.
        p->setFont(small);
        p->setPen(kLedGrey);
        p->drawText(QRect(lx, lineTwoY, std::max(10, badgesRight - lx), 28), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, second);
    } else {
        p->setFont(small);
        p->setPen(kLedGrey);
        p->drawText(QRect(x, lineTwoY, textW, 16), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(t.second, Qt::ElideRight, textW));
        p->setFont(bold);
        p->setPen(ledIncome(e) ? kLedIncome : kLedInk);
        p->drawText(QRect(r.right() - 8 - amountW, r.top(), amountW, r.height()), Qt::AlignRight | Qt::AlignVCenter, t.amount);
    }
    if (const QRect rr = receiptsRect(e, r); !rr.isEmpty()) {
        p->drawPixmap(QPoint(rr.left() + 6, rr.center().y() - 8),
                      IconPainter::pixmap(IconFamily::glyph, QStringLiteral("description"), kLedGreen, 16, 2.0));
        p->setFont(ledFont(base, 12, true));
        p->setPen(kLedGreen);
        p->drawText(QRect(rr.left() + 24, rr.top(), rr.width() - 24, rr.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    QString::number(t.receipts));
    }
    p->restore();
}

// --- view ----------------------------------------------------------------------------------

FinanceLedgerView::FinanceLedgerView(FinanceLedgerHost* page, FinanceLedgerModel* model, FinanceLedgerDelegate* delegate, QWidget* parent)
    : QListView(parent), _page(page), _delegate(delegate) {
    setObjectName(QStringLiteral("fin-ledger-list"));
    setModel(model);
    setItemDelegate(delegate);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    // The list never scrolls by itself: fitRows() gives it the full height and the surroundings
    // scroll.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);
}

// Must run after the model has its new entries and the delegate knows the layout, since both
// decide the height. Ten rows of 50 give 502; an empty model still keeps the height of one row.
void FinanceLedgerView::fitRows() {
    setFixedHeight(std::max(1, model()->rowCount()) * _delegate->rowHeight() + 2);
}

void FinanceLedgerView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    const auto* m = static_cast<const FinanceLedgerModel*>(model());
    // Copied, not referenced: the model may be reset before the timer below fires.
    const FinanceEntry entry = m->entries().at(index.row());
    FinanceLedger* ledger = _page->ledgerView();
    if (_delegate->receiptsRect(entry, visualRect(index)).contains(event->position().toPoint())) {
        // With the ledger as context the call is dropped if the ledger is destroyed first. The
        // return keeps a tap on the receipts from also loading the entry into the form.
        QTimer::singleShot(0, ledger, [ledger, entry] { ledger->_showReceipts(entry); });
        return;
    }
    QTimer::singleShot(0, ledger, [ledger, entry] { ledger->_rowTap(entry); });
}

// --- ledger --------------------------------------------------------------------------------

FinanceLedger::FinanceLedger(FinanceLedgerHost* page, QWidget* parent) : QWidget(parent), _page(page) {
    setObjectName(QStringLiteral("fin-ledger"));
    _model = new FinanceLedgerModel(this);
    _delegate = new FinanceLedgerDelegate(page, this);
    _list = new FinanceLedgerView(page, _model, _delegate, this);
    _sections = new QWidget(this);
    _sections->setObjectName(QStringLiteral("fin-ledger-sections"));
    _sectionRows = new QVBoxLayout(_sections);
    _sectionRows->setSpacing(12);
    _formHolder = new QWidget(this);
    _formHolder->setObjectName(QStringLiteral("fin-form-pane"));
    auto* holder = new QVBoxLayout(_formHolder);
    holder->setContentsMargins(16, 8, 16, 16);
    // This layout stays empty until _arrange() puts the split pane or the phone column into it, so
    // the ledger shows no content before its first rebuild.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // In no layout, so that it can float over the list; resizeEvent() gives it size and place.
    _fab = new QPushButton(ledTr("finNewEntry"), this);
    _fab->setObjectName(QStringLiteral("fin-mob-new"));
    _fab->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("library_add"), Qt::white, 18));
    _fab->setStyleSheet(QStringLiteral("QPushButton { background: #15803D; color: white; border: none; border-radius: 22px; "
                                       "padding: 10px 18px; font-weight: bold; }"));
    _fab->hide();
    connect(_fab, &QPushButton::clicked, this, [this] { _page->form()->_newInSheet(); });
}

BizSplitPane* FinanceLedger::split() const {
    return _split.data();
}

// The width left for the sections, which decides whether the two category lists stand side by
// side. With a left pane of 380 and a pad of 16, a ledger 1200 wide leaves 780, which is above the
// limit of 760.
int FinanceLedger::_sectionsWidth() const {
    const int pad = rfPad(this);
    if (_phone || !_split) return width() - 2 * pad;
    return width() - _split->leftWidth() - 8 - 2 * pad;
}

void FinanceLedger::resizeEvent(QResizeEvent*) {
    // The limit of 860 is repeated in rebuild(). Both must agree, or a resize would ask for a
    // layout that the rebuild does not choose.
    const bool phone = width() < 860;
    // _mode is 1 for the phone, 0 for the desktop and negative before the first build. Within one
    // mode, only crossing the side-by-side limit asks for a rebuild; other resizes just move the
    // button.
    if ((phone ? 1 : 0) != _mode || (_mode >= 0 && (_sectionsWidth() > 760) != _sideBySide)) {
        // After this turn: a resize inside a layout pass must not rebuild the layout it is in.
        QTimer::singleShot(0, this, [this] { rebuild(); });
    }
    if (_fab->isVisible()) {
        _fab->adjustSize();
        _fab->move(width() - _fab->width() - 16, height() - _fab->height() - 16);
        _fab->raise();
    }
}

// Swaps the outer frame only when the mode really changes, so ordinary rebuilds keep the split
// pane or scroll area as it is.
void FinanceLedger::_arrange(bool phone) {
    if ((phone ? 1 : 0) == _mode) return;
    _mode = phone ? 1 : 0;
    FinanceLedgerFilters* filters = _page->ledgerFilters();
    // Keep the widgets that live across layouts before the old frame goes.
    for (QWidget* keep : {_sections, _formHolder, filters->_ledgerFilters(), filters->_mobileFilterBar()}) {
        keep->hide();
        keep->setParent(this);
    }
    auto* outer = static_cast<QVBoxLayout*>(layout());
    if (_split) {
        outer->removeWidget(_split);
        _split->hide();
        // Deleted later because this can run while events for the old frame are pending; hiding it
        // first takes it off the screen at once.
        _split->deleteLater();
    }
    if (_phoneBox) {
        outer->removeWidget(_phoneBox);
        _phoneBox->hide();
        _phoneBox->deleteLater();
    }
    const int pad = rfPad(this);
    if (phone) {
        auto* box = new QWidget(this);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        QWidget* bar = filters->_mobileFilterBar();
        column->addWidget(bar);
        bar->show();
        auto* line = new QFrame(box);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
        column->addWidget(line);
        auto* scroll = new QScrollArea(box);
        scroll->setObjectName(QStringLiteral("fin-mob-ledger"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The larger bottom margin lets the last rows scroll clear of the floating button.
        _sectionRows->setContentsMargins(pad, pad, pad, 96);
        scroll->setWidget(_sections);
        // Widgets hidden and reparented above stay hidden until shown explicitly; the same holds
        // for those in the desktop branch.
        _sections->show();
        column->addWidget(scroll, 1);
        outer->addWidget(box);
        _phoneBox = box;
        _fab->show();
    } else {
        _sectionRows->setContentsMargins(pad, pad, pad, pad);
        _split = new BizSplitPane(QStringLiteral("finance-ledger"), {_formHolder}, filters->_ledgerFilters(), {_sections}, 380, this);
        _formHolder->show();
        _sections->show();
        filters->_ledgerFilters()->show();
        outer->addWidget(_split);
        _fab->hide();
    }
    // Places the button in the new layout without waiting for a real resize. The handler does not
    // use its argument, so null is fine.
    resizeEvent(nullptr);
}

// The form is a single widget that changes its parent. Relies on _phone and on _arrange() having
// run for the current layout.
void FinanceLedger::_placeForm() {
    FinanceEntryForm* form = _page->form();
    if (_phone) {
        // Takes the form out of the desktop pane and parks it hidden on the page. An open sheet is
        // left alone, since it is showing the form.
        if (!form->sheetOpen() && form->parentWidget() == _formHolder) {
            form->hide();
            form->setParent(_page);
        }
        return;
    }
    if (form->sheetOpen()) {
        // The window has grown while the sheet showed: the pane stays empty for this frame and
        // the sheet closes by itself after it; the loaded entry then shows here.
        QPointer<FinanceEntryForm> f(form);
        QTimer::singleShot(0, this, [f] {
            if (f) f->_closeSheet(true);
        });
        return;
    }
    // Reparenting hides a widget, so the show() below is needed after a move.
    if (form->parentWidget() != _formHolder) {
        form->setParent(_formHolder);
        static_cast<QVBoxLayout*>(_formHolder->layout())->addWidget(form);
    }
    form->show();
}

// Adds up the shown entries in one pass. Forecasts go into their own sums and never reach income,
// expense, the category totals or the count: an income of 500, an expense of 200 and a forecast of
// 900 give a net of 300 and two real entries.
FinanceLedger::Sums FinanceLedger::_sums(const QList<FinanceEntry>& shown) {
    Sums s;
    for (const FinanceEntry& e : shown) {
        const int m = FinanceLedgerHost::_yearMonthOf(e.date).second;
        if (e.isForecast()) {
            s.forecast = bizAdd(s.forecast, e.amount);
            // Years have 19 months here. A month outside 1 to 19 is left out of the chart arrays,
            // which it would overrun, but the entry still counts in the totals.
            if (m >= 1 && m <= 19) s.monthForecast[m - 1] = bizAdd(s.monthForecast[m - 1], e.amount);
            continue;
        }
        ++s.real;
        const bool income = ledIncome(e);
        // A kind other than income is an expense, as everywhere in the book.
        if (income) s.income = bizAdd(s.income, e.amount);
        else s.expense = bizAdd(s.expense, e.amount);
        if (m >= 1 && m <= 19) {
            qint64& slot = income ? s.monthIncome[m - 1] : s.monthExpense[m - 1];
            slot = bizAdd(slot, e.amount);
        }
        QHash<QString, qint64>& byCat = income ? s.incomeByCat : s.expenseByCat;
        // value() gives 0 for a category not seen yet, so the first entry starts its sum.
        byCat[e.category] = bizAdd(byCat.value(e.category), e.amount);
    }
    return s;
}

// Measures the width only when the ledger is visible, because a hidden widget may not have its
// final size. Otherwise it keeps the last mode, or the desktop if there was none, and a later
// resize corrects it.
void FinanceLedger::rebuild() {
    const bool phone = width() > 0 && isVisible() ? width() < 860 : (_mode < 0 ? false : _mode == 1);
    _ledgerBody(phone);
}

void FinanceLedger::_ledgerBody(bool phone) {
    // These four steps depend on their order: the width and form code read _phone, row heights
    // come from the delegate, and the form needs its holder to be in place.
    _phone = phone;
    _delegate->setPhone(phone);
    _arrange(phone);
    _placeForm();
    const BizRepository& store = BizRepository::instance();
    FinanceLedgerFilters* filters = _page->ledgerFilters();
    const FinanceLedgerHost::Filters& f = _page->filters();
    const QList<FinanceEntry> shown = _page->_ledgerList();
    const Sums s = _sums(shown);
    // Income categories come first, then expense ones; a category used by both kinds appears once.
    QStringList cats;
    for (const QString& kind : {QStringLiteral("income"), QStringLiteral("expense")})
        for (const QString& c : store.categoriesFor(kind))
            if (!cats.contains(c)) cats.append(c);
    filters->refresh(cats);

    // The list lives across builds: out of the old section before that goes.
    _list->hide();
    _list->setParent(this);
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // Widgets go later, as one of them may still be handling an event.
    while (QLayoutItem* item = _sectionRows->takeAt(0)) {
        if (QWidget* w = item->widget(); w && w != _list) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QString currency = store.currency();
    // Captures the currency by value, as the chart keeps this function beyond the present call.
    const auto money = [currency](qint64 v) { return bizMoney(v, currency); };
    const int Y = _page->year();
    QString period = teYearLabel(Y);
    if (f.month > 0) period += QStringLiteral(" · ") + teMonthName(f.month);
    // The lowest qint64 has no positive counterpart, so negating it would overflow; the highest
    // value stands in for it.
    const qint64 net = bizAdd(s.income, s.expense == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -s.expense);

    auto* kpis = new RfKpiGrid({
        new BizKpi(ledTr("finIncome"), money(s.income), period, kLedIncome),
        new BizKpi(ledTr("finExpense"), money(s.expense), period, kLedExpense),
        new BizKpi(ledTr("finNet"), money(net),
                   s.income > 0 ? ledTr("finMargin") + QLatin1Char(' ') + bizPct(double(net), double(s.income)) : QString()),
        _page->_goalKpi(s.expense, money),
        new BizKpi(ledTr("finEntries"), bizNum(qint64(s.real)), ledTr("finEntriesFoot")),
    });
    kpis->setObjectName(QStringLiteral("fin-ledger-kpis"));
    _sectionRows->addWidget(kpis);

    // Drawn only for a whole year; with a month filter set there would be a single month to
    // compare.
    if (f.month == 0 && !shown.isEmpty()) {
        QStringList months;
        for (int m = 1; m <= 19; ++m) months.append(teMonthName(m));
        QList<BizSeriesData> series{{ledTr("finIncome"), kLedIncome, QList<qint64>(std::begin(s.monthIncome), std::end(s.monthIncome))},
                                    {ledTr("finExpense"), kLedExpense, QList<qint64>(std::begin(s.monthExpense), std::end(s.monthExpense))}};
        if (s.forecast > 0)
            series.append({ledTr("finForecast"), kLedViolet, QList<qint64>(std::begin(s.monthForecast), std::end(s.monthForecast))});
        auto* chart = new BizBarChart(months, series, 190, money, true);
        chart->setObjectName(QStringLiteral("fin-ledger-chart"));
        _sectionRows->addWidget(ledSection(ledT("finMonthlyChart", "y", teYearLabel(Y)), ledTr("finFilteredSub"), new RfTouchChart(chart),
                                           "fin-ledger-monthly"));
    }

    if (!s.incomeByCat.isEmpty() || !s.expenseByCat.isEmpty()) {
        QPointer<FinanceLedgerHost> page(_page);
        const auto toggle = [page](const QString& id) {
            if (!page) return;
            FinanceLedgerHost::Filters& ff = page->filters();
            // A second tap on the chosen category clears the filter.
            ff.category = ff.category == id ? QString() : id;
            ++ff.revision;
            // The page reacts after the bar list's callback has returned, as the change may
            // replace that very list. The pointer is checked again because the page can go in
            // between.
            QTimer::singleShot(0, page, [page] {
                if (page) page->_changed();
            });
        };
        QList<QWidget*> lists;
        if (!s.incomeByCat.isEmpty())
            lists.append(ledSection(ledTr("finIncomeByCat"), period,
                                    new RfBarList(s.incomeByCat, kLedIncome, finCatLabel, toggle, f.category), "fin-ledger-income-cat"));
        if (!s.expenseByCat.isEmpty())
            lists.append(ledSection(ledTr("finExpenseByCat"), period,
                                    new RfBarList(s.expenseByCat, kLedExpense, finCatLabel, toggle, f.category), "fin-ledger-expense-cat"));
        // Remembered for resizeEvent(), which compares it with the new width to see whether the
        // arrangement has to change.
        _sideBySide = _sectionsWidth() > 760;
        if (lists.size() == 2 && _sideBySide) {
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("fin-ledger-cats-row"));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(12);
            for (QWidget* w : lists) h->addWidget(w, 1, Qt::AlignTop);
            _sectionRows->addWidget(row);
        } else {
            for (QWidget* w : lists) _sectionRows->addWidget(w);
        }
    }

    if (!shown.isEmpty()) {
        QList<FinanceEntry> real;
        // Forecasts are left out, so the fund table agrees with the income and expense figures
        // above it.
        for (const FinanceEntry& e : shown)
            if (!e.isForecast()) real.append(e);
        QPointer<FinanceLedgerHost> page(_page);
        RfTable* table = finFundAccountTable(real, [page](const QString& id) {
            if (!page) return;
            FinanceLedgerHost::Filters& ff = page->filters();
            ff.fundAccount = ff.fundAccount == id ? QString() : id;
            ++ff.revision;
            QTimer::singleShot(0, page, [page] {
                if (page) page->_changed();
            });
        });
        _sectionRows->addWidget(ledSection(ledTr("finByFundAccount"), period + QStringLiteral(" · ") + ledTr("finByFundAccountSub"),
                                           table, "fin-ledger-fund"));
    }

    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(6);
    // Set before fitRows(), which counts the model's rows.
    _model->setEntries(shown);
    if (shown.isEmpty()) {
        _list->hide();
        QLabel* empty = styledLabel(ledTr("finLedgerEmpty"), 13, false, kLedGrey, nullptr);
        empty->setObjectName(QStringLiteral("fin-ledger-empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(80);
        bodyColumn->addWidget(empty);
    } else {
        _list->fitRows();
        bodyColumn->addWidget(_list);
        _list->show();
        const QString sep = QStringLiteral("   ·   ");
        const QStringList pairs{ledTr("finIncome") + QLatin1Char(' ') + money(s.income),
                                ledTr("finExpense") + QLatin1Char(' ') + money(s.expense),
                                ledTr("finNet") + QLatin1Char(' ') + money(net)};
        QLabel* totals = styledLabel(phone ? pairs.join(QLatin1Char('\n')) : pairs.join(sep), 13, true, kLedInk, nullptr);
        totals->setObjectName(QStringLiteral("fin-ledger-totals"));
        totals->setAlignment(Qt::AlignRight);
        bodyColumn->addWidget(totals);
    }
    // Counts all rows including forecasts, unlike the entries figure at the top: twelve rows with
    // three forecasts read 12 here and 9 there.
    const QString sub = ledT("finLedgerCount", "n", QString::number(shown.size())) + QStringLiteral(" · ") +
                        ledTr(phone ? "finLedgerTapHintMobile" : "finLedgerTapHint");
    _sectionRows->addWidget(ledSection(ledTr("finLedger"), sub, body, "fin-ledger-section"));
    // Takes up spare height, so that few sections stay at the top instead of spreading out.
    _sectionRows->addStretch(1);
}

// Plan rows are checked first, because a plan is itself a kind of forecast for the badge and would
// otherwise end at the plain hint. A forecast row has nothing to edit and only shows a message.
void FinanceLedger::_rowTap(const FinanceEntry& e) {
    FinanceEntryForm* form = _page->form();
    if (e.isRecurPlan()) {
        form->_openSeries(e.seriesId);
        return;
    }
    if (e.source == QLatin1String("forecast")) {
        TimedSnackBar::showIn(_page, ledTr("finForecastTap"));
        return;
    }
    // The entry is loaded before the sheet opens, so the sheet comes up filled. On the desktop the
    // form is already in view and needs no further step.
    form->_loadForm(e);
    if (_phone) QCoro::connect(form->_openFormSheet(), form, [] {});
}

void FinanceLedger::_showReceipts(const FinanceEntry& e) {
    QStringList title{e.date};
    if (!e.memo.isEmpty()) title.append(e.memo);
    title.append(bizMoney(e.amount, BizRepository::instance().currency()));
    // The viewer runs as a coroutine, so this returns at once. The title joins the date, the memo
    // if there is one, and the amount without a sign.
    QCoro::connect(showReceiptViewer(_page, e.receipts, title.join(QStringLiteral(" · ")), 0), this, [] {});
}

} // namespace zelvora
