/*
 * Runs the scripture grid's search: filtering the open book by the typed text, or searching all
 * books and showing a hit list beside the chosen hit's card. Handlers write the query, mode and
 * hits into the shared page state and then ask the page to rebuild; refresh() brings the bar,
 * banner and result panes in line with that state. Typed all-books searches wait on a timer, and
 * card details are read on a later turn of the event loop, so both check on arrival that their
 * request is still current. The add* methods create the widgets that refresh() updates.
 */
#include "ui/research/scripture/sr_search_ctl.h"

#include "services/reading/search_history.h"
#include "services/records/json_list_store.h"
#include "services/research/grid/scripture_research.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "ui/research/scripture/sr_page_state.h"
#include "ui/research/scripture/sr_columns.h"
#include "ui/research/scripture/sr_text.h"
#include "ui/research/scripture/sr_tr.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

bool searchKo() { return L10nService::instance().uiLanguage() == QLatin1String("ko"); }

// A magnifier drawn in the theme's text grey.
QIcon searchIcon() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(0xFF6B7C85), 3));
    p.drawEllipse(QRectF(5, 5, 16, 16));
    p.drawLine(QPointF(19, 19), QPointF(27, 27));
    return QIcon(pm);
}

// Title and number are joined first and escaped together, so markup characters in a title show as
// text. Title "Genesis" with number "3" reads "Genesis  ·  § 3".
QString hitHeadHtml(const QString& title, const QString& num) {
    return QStringLiteral("<span style='color:#00695C; font-weight:800'>%1</span>")
        .arg((title + QStringLiteral("  ·  § ") + num).toHtmlEscaped());
}

// A wrapped rich-text label; long texts stop at `maxLines` lines of `width` with an ellipsis.
QLabel* hiLabel(const QString& text, const QString& query, const QFont& font, QWidget* parent, int maxLines = 0,
                int width = 0) {
    QString shown = text;
    // simplified() folds line breaks into spaces, because the budget is one run of pixels that the
    // label then wraps. A quarter of a line is held back for the room word wrap loses at line
    // ends: 2 lines of 276 px give 552 - 69 = 483 px.
    if (maxLines > 0 && width > 0)
        shown = QFontMetrics(font).elidedText(text.simplified(), Qt::ElideRight, maxLines * width - width / 4);
    auto* l = new QLabel(srHiHtml(shown, query), parent);
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    l->setFont(font);
    return l;
}

// Takes `text` over: a label made without a parent gets the box as its parent here. `ground` is an
// ARGB value, and it shows because the box fills its own background from the palette.
QWidget* textBox(QLabel* text, unsigned ground, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setAutoFillBackground(true);
    QPalette p = box->palette();
    p.setColor(QPalette::Window, QColor::fromRgba(ground));
    box->setPalette(p);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(8, 6, 8, 6);
    text->setParent(box);
    l->addWidget(text);
    return box;
}

QLabel* sectionHeading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("QLabel { color: #00695C; font-weight: 700; padding-top: 8px; }"));
    return l;
}

} // namespace

// The words are lowered here because srHiMarks lowers the text alone and compares the words as
// given.
QStringList srHiWords(const QString& query) {
    QStringList words = srSearchTerms(query);
    for (QString& w : words) w = w.toLower();
    return words;
}

// One flag per character of `text`, true where some word covers it. Flags of different words
// merge, so "abab" with "ab" and "ba" is marked throughout. Matches of the same word do not
// overlap: in "aaa" the word "aa" marks the first two characters, and the search resumes at the
// third.
QList<bool> srHiMarks(const QString& text, const QStringList& words) {
    QList<bool> marks(text.size(), false);
    const QString lower = text.toLower();
    for (const QString& w : words) {
        // An empty word matches at any position and would move the search on by zero characters,
        // so the loop below would not end.
        if (w.isEmpty()) continue;
        // Lowering can change a text's length, so writes are also bounded by the marks, which
        // count the characters of the original text.
        for (qsizetype at = lower.indexOf(w); at >= 0; at = lower.indexOf(w, at + w.size()))
            for (qsizetype i = at; i < at + w.size() && i < marks.size(); ++i) marks[i] = true;
    }
    return marks;
}

// Cuts the text into runs of equal marks and wraps the marked runs in a highlight. With the word
// "god", "God is" has three marked and three unmarked characters, giving a highlighted "God"
// followed by " is".
QString srHiHtml(const QString& text, const QString& query) {
    const QStringList words = srHiWords(query);
    // Escaping is done per run, after the marks are used: they index the raw text, and turning "&"
    // into "&amp;" beforehand would shift what follows. Line breaks become <br>, since rich text
    // would fold them into spaces.
    const auto plain = [](const QString& s) { return s.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")); };
    if (text.isEmpty() || words.isEmpty()) return plain(text);
    const QList<bool> marks = srHiMarks(text, words);
    QString out;
    // The inner loop starts at i itself, so each run holds at least one character and i moves on.
    for (qsizetype i = 0; i < text.size();) {
        qsizetype j = i;
        while (j < text.size() && marks[j] == marks[i]) ++j;
        const QString run = plain(text.mid(i, j - i));
        out += marks[i] ? QStringLiteral("<span style='background-color:rgba(255,235,59,170); font-weight:700'>") + run +
                              QStringLiteral("</span>")
                        : run;
        i = j;
    }
    return out;
}

// The Korean header adds a note once the count reaches kSrHitLimit. The number in that note is
// literal text, separate from the constant that decides when it appears.
QString srHitsHeader(int n, bool ko) {
    if (ko)
        return QStringLiteral("모든 책 %1건").arg(n) + (n >= kSrHitLimit ? QStringLiteral(" (앞 400)") : QString()) +
               QStringLiteral(" — 왼쪽에서 고르면 오른쪽에 그 셀");
    return L10nService::instance().tF(QStringLiteral("All books: {0} cards — pick one to see the cell"), {n});
}

// The page's state object is the parent and so deletes this controller along with itself. The
// timer is made here, but what it runs is connected in addBarControls().
SrSearchCtl::SrSearchCtl(SrPageState* page) : QObject(page->stateObject()), _page(page), _memo(new SrSearchMemo(this)) {
    _allTimer = new QTimer(this);
    _allTimer->setSingleShot(true);
    _allTimer->setInterval(280);
}

// Meant to be called once, as it also connects the search timer and a second call would make each
// timeout search twice.
void SrSearchCtl::addBarControls(QHBoxLayout* row, QWidget* bar) {
    // The bar's controls must not hold the page wider than a phone-sized window: it clips instead
    // until the phone layout takes over.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    _toggle = new QToolButton(bar);
    _toggle->setObjectName(QStringLiteral("srAllBooks"));
    _toggle->setCheckable(true);
    _toggle->setToolButtonStyle(Qt::ToolButtonTextOnly);
    _toggle->setToolTip(srTr("srAllBooksTip"));
    // clicked, not toggled: refresh() calls setChecked(), which emits toggled and would otherwise
    // flip the mode back through _toggleAll().
    connect(_toggle, &QToolButton::clicked, this, [this] { _toggleAll(); });
    row->addWidget(_toggle);

    _field = new QLineEdit(bar);
    _field->setObjectName(QStringLiteral("srSearch"));
    // Narrow windows squeeze the field rather than hold the page wider than the window.
    _field->setFixedHeight(28);
    _field->setMinimumWidth(48);
    _field->setMaximumWidth(220);
    _field->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _field->addAction(new QAction(searchIcon(), QString(), _field), QLineEdit::LeadingPosition);
    // textChanged also fires for changes made by code, so clearing the field from the banner
    // passes through typed() as well.
    connect(_field, &QLineEdit::textChanged, this, &SrSearchCtl::typed);
    _historyBtn = new QToolButton(bar);
    _historyBtn->setObjectName(QStringLiteral("srSearchHistory"));
    _historyBtn->setText(QStringLiteral("🕘"));
    _historyBtn->setAutoRaise(true);
    _historyBtn->setToolTip(srTr("srSearchHistory"));
    _historyBtn->setPopupMode(QToolButton::InstantPopup);
    _history = new QMenu(_historyBtn);
    _history->setObjectName(QStringLiteral("srSearchHistoryMenu"));
    _historyBtn->setMenu(_history);
    // The menu is filled each time it opens, so searches recorded since the last opening are
    // listed.
    connect(_history, &QMenu::aboutToShow, this, [this] {
        searchHistory().load();
        _fillHistory();
    });
    row->addWidget(_field);
    row->addWidget(_historyBtn);
    connect(_allTimer, &QTimer::timeout, this, [this] {
        const QString text = _allTimer->property("srText").toString();
        // Another text reached the screen meanwhile (a jump, the history): this search is stale.
        if (text != _page->_q) {
            // The signal is sent for a dropped search too, with false, so a listener waiting for
            // the timer hears of either outcome.
            emit allSearched(false);
            return;
        }
        const QString query = text.trimmed();
        // An empty query yields an empty list instead of a search. The hits are set before the
        // rebuild, because results() prefers them over asking the memo.
        _page->_allHits = _page->_allMode && !query.isEmpty() ? _memo->hits(query) : QList<SrHit>{};
        _page->rebuild();
        // A one-character query is searched but not recorded, which keeps the first letter of a
        // slowly typed word out of the history.
        if (_page->_allMode && query.size() >= 2)
            recordSearch(query, QStringLiteral("research"), searchKo() ? QStringLiteral("ko") : QStringLiteral("en"));
        emit allSearched(true);
    });
}

// Starts hidden; refresh() shows the banner while a query filters the open book and hides it in
// all-books mode.
void SrSearchCtl::addBanner(QVBoxLayout* col, QWidget* parent) {
    _banner = new QWidget(parent);
    _banner->setObjectName(QStringLiteral("srFilterBanner"));
    _banner->setAutoFillBackground(true);
    QPalette p = _banner->palette();
    p.setColor(QPalette::Window, QColor::fromRgba(0xFFFFF8E1));
    _banner->setPalette(p);
    auto* line = new QHBoxLayout(_banner);
    line->setContentsMargins(12, 4, 12, 4);
    auto* icon = new QLabel(QStringLiteral("⏷"), _banner);
    line->addWidget(icon);
    _bannerText = new QLabel(_banner);
    _bannerText->setObjectName(QStringLiteral("srFilterText"));
    _bannerText->setStyleSheet(QStringLiteral("QLabel { color: #8A5A00; font-weight: bold; font-size: 12px; }"));
    line->addWidget(_bannerText);
    auto* clear = new QPushButton(srTr("srClearSearch"), _banner);
    clear->setObjectName(QStringLiteral("srClearSearch"));
    clear->setFlat(true);
    connect(clear, &QPushButton::clicked, this, [this] {
        _field->clear();
        // The query can come from elsewhere, such as the phone row or the history, while this
        // field is empty. Clearing an empty field emits nothing, so the page's query is cleared
        // and the page rebuilt here as well.
        _page->_q.clear();
        _page->rebuild();
    });
    line->addWidget(clear);
    line->addStretch(1);
    _banner->hide();
    col->addWidget(_banner);
}

// `grid` is only remembered, not reparented: refresh() shows either it or the results. Inside the
// results, the "no cards" label and the two panes take turns in the same way.
void SrSearchCtl::addResults(QVBoxLayout* col, QWidget* parent, QWidget* grid) {
    _grid = grid;
    _results = new QWidget(parent);
    _results->setObjectName(QStringLiteral("srAllResults"));
    auto* v = new QVBoxLayout(_results);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    _header = new QLabel(_results);
    _header->setObjectName(QStringLiteral("srHitsHeader"));
    _header->setStyleSheet(QStringLiteral("QLabel { padding: 6px 12px; font-weight: 700; color: #37474F; }"));
    v->addWidget(_header);
    _none = new QLabel(srTr("srNoResearchCards"), _results);
    _none->setObjectName(QStringLiteral("srNoHits"));
    _none->setAlignment(Qt::AlignCenter);
    _none->setStyleSheet(QStringLiteral("QLabel { color: grey; }"));
    v->addWidget(_none, 1);
    _panes = new QWidget(_results);
    auto* h = new QHBoxLayout(_panes);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    _list = new QScrollArea(_panes);
    _list->setObjectName(QStringLiteral("srHitList"));
    _list->setWidgetResizable(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    h->addWidget(_list);
    auto* handle = new QWidget(_panes);
    handle->setObjectName(QStringLiteral("srHitHandle"));
    handle->setFixedWidth(6);
    handle->setCursor(Qt::SplitHCursor);
    // The handle is a plain widget without drag code of its own; eventFilter() turns its mouse
    // events into a new list width.
    handle->installEventFilter(this);
    h->addWidget(handle);
    _detailScroll = new QScrollArea(_panes);
    _detailScroll->setObjectName(QStringLiteral("srHitDetail"));
    _detailScroll->setWidgetResizable(true);
    _detailScroll->setFrameShape(QFrame::NoFrame);
    // The detail pane has the stretch, so it takes whatever the fixed-width list and the handle
    // leave.
    h->addWidget(_detailScroll, 1);
    v->addWidget(_panes, 1);
    _results->hide();
    col->addWidget(_results, 1);
}

// Derives the widgets' look from the page's state and does not change the query or mode. Before
// addBarControls() there is nothing to update, and the banner and results are skipped as long as
// they have not been added.
void SrSearchCtl::refresh() {
    if (!_field) return;
    const bool ko = searchKo();
    _field->setPlaceholderText(srTr(_page->_allMode ? "srSearchAllHint" : "srFindHint"));
    _toggle->setChecked(_page->_allMode);
    _toggle->setText((_page->_allMode ? QStringLiteral("✓ ") : QStringLiteral("🌐 ")) + srTr("srAllBooks"));
    _toggle->setStyleSheet(_page->_allMode
                               ? QStringLiteral("QToolButton { border: 1px solid #00695C; border-radius: 6px; background: "
                                                "rgba(0,105,92,36); color: #00695C; font-weight: bold; padding: 2px 8px; }")
                               : QStringLiteral("QToolButton { border: 1px solid palette(mid); border-radius: 6px; "
                                                "padding: 2px 8px; }"));
    // The phone's own row and menu search there.
    _toggle->setVisible(!_page->_phone);
    _field->setVisible(!_page->_phone);
    _historyBtn->setVisible(!_page->_phone);
    const QString q = _page->_q.trimmed();
    if (_banner) {
        _banner->setVisible(!q.isEmpty() && !_page->_allMode);
        int n = 0;
        // Headings are rows of the grid too but not cells: with 2 headings and 5 cards the banner
        // says 5.
        for (const SrDisplayItem& it : _page->_items) n += it.heading ? 0 : 1;
        _bannerText->setText(ko ? QStringLiteral("찾기 '%1' 로 걸러 보는 중 — 맞는 셀 %2개").arg(q).arg(n)
                                : L10nService::instance().tF(QStringLiteral("Filtered by '{0}' — {1} matching cells"), {q, n}));
    }
    // With an empty query, all-books mode still shows the grid, as there is nothing to list.
    const bool showResults = _page->_allMode && !q.isEmpty();
    if (_results) {
        _results->setVisible(showResults);
        if (_grid) _grid->setVisible(!showResults);
        if (showResults) _refreshResults();
    }
}

// The filter follows each keystroke at once, while the all-books search waits until typing pauses.
void SrSearchCtl::typed(const QString& text) {
    _page->_q = text;
    _page->rebuild();
    if (_page->_allMode) _allLater(text);
}

// Restarts the wait, so keys at 0, 100 and 200 ms lead to one search at about 480 ms. The text
// travels on the timer so that the timeout can tell whether the page's query has changed since.
void SrSearchCtl::_allLater(const QString& text) {
    _allTimer->stop();
    _allTimer->setProperty("srText", text);
    _allTimer->start();
}

void SrSearchCtl::_toggleAll() {
    _page->_allMode = !_page->_allMode;
    // Old hits are dropped on leaving the mode; results() would otherwise show them for a new
    // query when the mode is next entered.
    if (!_page->_allMode) _page->_allHits.clear();
    _page->rebuild();
    if (!_page->_allMode || _page->_q.trimmed().isEmpty()) return;
    QPointer<SrSearchCtl> self(this);
    // After the next frame, and a little more, so the switch shows before the search runs.
    QTimer::singleShot(0, this, [self] {
        QTimer::singleShot(30, self, [self] {
            // The mode may have been switched back during the wait. The query is read now rather
            // than captured, so text typed meanwhile is what gets searched.
            if (!self || !self->_page->_allMode) return;
            self->_page->_allHits = self->_memo->hits(self->_page->_q.trimmed());
            self->_page->rebuild();
            emit self->toggleSearched();
        });
    });
}

// Unlike _toggleAll(), this searches before its single rebuild, so the switch and its hits arrive
// together.
void SrSearchCtl::_phoneAll() {
    _page->_allMode = !_page->_allMode;
    const QString q = _page->_q.trimmed();
    _page->_allHits = _page->_allMode && !q.isEmpty() ? _memo->hits(q) : QList<SrHit>{};
    _page->rebuild();
}

// The latest research searches as (query, count), newest first and at most 20. An entry without a
// numeric count counts as 1.
QList<std::pair<QString, int>> SrSearchCtl::historyEntries() {
    std::vector<JsonListStore::Json> research;
    // is_object() must come first, because value() throws on JSON that is not an object.
    for (const JsonListStore::Json& e : searchHistory().items())
        if (e.is_object() && e.value("mode", nlohmann::ordered_json()) == "research") research.push_back(e);
    const auto text = [](const JsonListStore::Json& e, const char* key) {
        const auto it = e.find(key);
        return it != e.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    // The "at" stamps are compared as text, so their order is right as long as the stored form
    // sorts like time. Entries without a stamp read as empty and sort last; equal stamps keep
    // their stored order.
    std::stable_sort(research.begin(), research.end(),
                     [&](const auto& a, const auto& b) { return text(a, "at") > text(b, "at"); });
    QList<std::pair<QString, int>> out;
    for (const auto& e : research) {
        if (out.size() >= 20) break;
        const auto c = e.find("count");
        out << std::pair{text(e, "q"), c != e.end() && c->is_number() ? c->get<int>() : 1};
    }
    return out;
}

void SrSearchCtl::_fillHistory() {
    // clear() also deletes the actions the menu owns, and their connections go with them, so
    // refilling does not pile up handlers.
    _history->clear();
    const QList<std::pair<QString, int>> entries = historyEntries();
    if (entries.isEmpty()) {
        // A disabled entry stands in for an empty history, so the menu still opens with something
        // to read.
        _history->addAction(srTr("srNoSearchHistory"))->setEnabled(false);
        return;
    }
    for (const auto& [q, count] : entries) {
        QAction* a = _history->addAction(q + QStringLiteral("  ×") + QString::number(count));
        a->setData(q);
        // The query is copied into the handler, since the list it comes from is gone by the time
        // an entry is picked.
        connect(a, &QAction::triggered, this, [this, q = q] { chooseHistory(q); });
    }
}

void SrSearchCtl::chooseHistory(const QString& query) {
    // A search still waiting belongs to text typed earlier, which this choice replaces.
    _allTimer->stop();
    _page->_q = query;
    _page->_allMode = true;
    _page->_allHits = _memo->hits(query);
    _page->rebuild();
}

// Looks in all books for cards whose number equals the query once both are normalised by
// srNormNum, and shows just those. The memo's hits may match in other ways, hence the second
// comparison.
bool SrSearchCtl::numElsewhere(const QString& query) {
    const QString target = srNormNum(query);
    QList<SrHit> keep;
    for (const SrHit& h : _memo->hits(query))
        if (srNormNum(h.num) == target) keep << h;
    // Returning before any state is touched leaves the page as it was when no card has the number.
    if (keep.isEmpty()) return false;
    // If the waiting search were for this same text, it would pass the stale check and replace the
    // narrowed hits with all hits for the query.
    _allTimer->stop();
    _page->_allMode = true;
    _page->_q = query;
    _page->_allHits = keep;
    _page->rebuild();
    return true;
}

QWidget* SrSearchCtl::_phoneSearchRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("srPhoneSearchRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 4, 8, 4);
    auto* f = new QLineEdit(row);
    f->setObjectName(QStringLiteral("srPhoneSearch"));
    f->setPlaceholderText(srTr(_page->_allMode ? "srSearchAllHint" : "srFindHint"));
    connect(f, &QLineEdit::textChanged, this, &SrSearchCtl::typed);
    line->addWidget(f);
    // Focus is set on the next turn of the event loop, when the caller has had the chance to place
    // the row. With the field as context, the call is dropped if the field is deleted first.
    QTimer::singleShot(0, f, [f] { f->setFocus(); });
    return row;
}

// An empty list on the page may mean that no search has run yet, so the memo is asked for the
// current query instead of reporting no hits.
QList<SrHit> SrSearchCtl::results() {
    if (!_page->_allHits.isEmpty()) return _page->_allHits;
    return _memo->hits(_page->_q.trimmed());
}

QString SrSearchCtl::_title(const SrHit& hit) const {
    return searchKo() && !hit.titleKo.isEmpty() ? hit.titleKo : hit.titleEn;
}

void SrSearchCtl::_refreshResults() {
    const QList<SrHit> hits = results();
    _none->setVisible(hits.isEmpty());
    _panes->setVisible(!hits.isEmpty());
    _header->setVisible(!hits.isEmpty());
    // Past this point there is at least one hit, which first() below relies on.
    if (hits.isEmpty()) return;
    const auto has = [&](const QString& uid) {
        return std::any_of(hits.cbegin(), hits.cend(), [&](const SrHit& h) { return h.paraUid == uid; });
    };
    // A selection that is still among the hits is kept; otherwise the first hit is selected. This
    // also guarantees that the find_if below finds a hit and can be dereferenced.
    if (!_page->_hitSel || !has(*_page->_hitSel)) _page->_hitSel = hits.first().paraUid;
    _header->setText(srHitsHeader(int(hits.size()), searchKo()));
    _list->setFixedWidth(int(_page->_hitW));
    // The query counts as well as the hits, because the rows carry its highlights. A mere change
    // of selection keeps the rows and their scroll position and just recolours them.
    if (hits != _shown || _page->_q != _shownQ) _buildRows(hits);
    _paintSelection();
    const SrHit& sel = *std::find_if(hits.cbegin(), hits.cend(), [&](const SrHit& h) { return h.paraUid == *_page->_hitSel; });
    _hitDetail(sel);
}

void SrSearchCtl::_buildRows(const QList<SrHit>& hits) {
    _shown = hits;
    _shownQ = _page->_q;
    // Made without a parent: setWidget() below takes ownership and deletes the rows shown before.
    _rows = new QWidget;
    auto* v = new QVBoxLayout(_rows);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const bool ko = searchKo();
    // 24 is the rows' left and right margins of 12 each, so at a list width of 300 the texts are
    // shortened for 276.
    const int w = int(_page->_hitW) - 24;
    for (const SrHit& h : hits) {
        auto* row = new QWidget(_rows);
        row->setObjectName(QStringLiteral("srHit:") + h.paraUid);
        // This property marks a widget as a hit row, both for the click handling in eventFilter()
        // and for _paintSelection(), which passes over the rules between rows.
        row->setProperty("srHitUid", h.paraUid);
        row->setAutoFillBackground(true);
        row->installEventFilter(this);
        auto* c = new QVBoxLayout(row);
        c->setContentsMargins(12, 6, 12, 6);
        c->setSpacing(2);
        auto* head = new QLabel(hitHeadHtml(_title(h), h.num), row);
        head->setTextFormat(Qt::RichText);
        c->addWidget(head);
        const QString kw = ko && !h.kwKo.isEmpty() ? h.kwKo : h.kwEn;
        if (!kw.isEmpty()) c->addWidget(hiLabel(kw, _page->_q, srEnFont(12), row, 2, w));
        const QString meaning = ko && !h.meaningKo.isEmpty() ? h.meaningKo : h.meaningEn;
        c->addWidget(hiLabel(meaning, _page->_q, ko ? srKoFont(12) : srEnFont(12), row, 3, w));
        // Presses on a label must reach the row, where the event filter is installed.
        for (QLabel* l : row->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        v->addWidget(row);
        auto* rule = new QFrame(_rows);
        rule->setFixedHeight(1);
        rule->setStyleSheet(QStringLiteral("background: #D5E3E0;"));
        v->addWidget(rule);
    }
    v->addStretch(1);
    _list->setWidget(_rows);
}

// Selection is a palette change on existing rows, so moving it needs no new layout of their texts.
void SrSearchCtl::_paintSelection() {
    if (!_rows) return;
    for (QWidget* row : _rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!row->property("srHitUid").isValid()) continue;
        const bool sel = _page->_hitSel && row->property("srHitUid").toString() == *_page->_hitSel;
        QPalette p = row->palette();
        p.setColor(QPalette::Window, sel ? QColor::fromRgba(0xFFE0F2EF) : QColor(Qt::white));
        row->setPalette(p);
        row->setProperty("srSelected", sel);
    }
}

// Shows the hit's heading and a loading bar first, then fills in the card on a later turn of the
// event loop. A call for a hit whose card is already shown changes nothing.
void SrSearchCtl::_hitDetail(const SrHit& hit) {
    const QString key = QStringLiteral("hit") + hit.paraUid;
    // The same hit keeps its card while the new answer comes; another starts without one.
    if (key == _detailFor && _detailReady) return;
    const bool fresh = key != _detailFor;
    _detailFor = key;
    if (fresh) {
        // Has to be cleared before _fillDetail(), which shows the loading bar while the flag is
        // false.
        _detailReady = false;
        _fillDetail(hit, std::nullopt);
    }
    // Each request gets a new number, so a later one cancels those still queued. If hit A is asked
    // as 1 and B as 2 before the loop turns, A's callback sees 2 and returns without reading its
    // card.
    const quint64 gen = ++_detailGen;
    QPointer<SrSearchCtl> self(this);
    QTimer::singleShot(0, this, [self, hit, gen, key] {
        if (!self || gen != self->_detailGen || key != self->_detailFor) return;
        const std::optional<SrCell> cell = self->_memo->cell(hit.paraUid);
        self->_detailReady = true;
        self->_fillDetail(hit, cell);
        emit self->hitDetailShown(hit.paraUid);
    });
}

// Builds the whole detail body anew. Without a cell it holds the heading and open button, plus the
// loading bar until the answer is in, so a card that could not be read ends as a heading alone.
void SrSearchCtl::_fillDetail(const SrHit& hit, const std::optional<SrCell>& cell) {
    const bool ko = searchKo();
    const QString& q = _page->_q;
    _detail = new QWidget;
    _detail->setObjectName(QStringLiteral("srHitDetailBody"));
    auto* v = new QVBoxLayout(_detail);
    v->setContentsMargins(14, 10, 14, 14);
    v->setSpacing(6);
    auto* top = new QHBoxLayout;
    auto* head = new QLabel(hitHeadHtml(_title(hit), hit.num), _detail);
    head->setTextFormat(Qt::RichText);
    top->addWidget(head, 1);
    auto* open = new QPushButton(QStringLiteral("↗ ") + srTr("srOpenThisCard"), _detail);
    open->setObjectName(QStringLiteral("srOpenHit"));
    open->setFlat(true);
    connect(open, &QPushButton::clicked, this, [this, hit] { _goHit(hit); });
    top->addWidget(open);
    v->addLayout(top);
    if (!_detailReady) {
        auto* bar = new QProgressBar(_detail);
        bar->setObjectName(QStringLiteral("srHitLoading"));
        // Equal minimum and maximum make the bar a busy indicator without a percentage.
        bar->setRange(0, 0);
        bar->setFixedHeight(2);
        bar->setTextVisible(false);
        v->addWidget(bar);
    }
    if (cell) {
        const SrCell& c = *cell;
        if (!c.en.trimmed().isEmpty()) v->addWidget(textBox(hiLabel(c.en, q, srEnFont(14), nullptr), 0xFFF7F9FA, _detail));
        QString koText = c.ko;
        if (c.pid >= 1) {
            const QString mine = ParagraphExtrasService::instance().userNoteOf(c.pid).trimmed();
            // The user's own note takes the place of the card's Korean text unless it is blank. A
            // card with an id below 1 is not looked up.
            if (!mine.isEmpty()) koText = mine;
        }
        if (!koText.trimmed().isEmpty()) v->addWidget(textBox(hiLabel(koText, q, srKoFont(14), nullptr), 0xFFFCFAF5, _detail));
        const auto name = [ko](int col) {
            return ko ? QString::fromUtf8(kSrColNamesKo[col]) : L10nService::instance().tE(QString::fromUtf8(kSrColNamesEn[col]));
        };
        if (!c.keywordsEn.isEmpty() || !c.keywordsKo.isEmpty()) {
            v->addWidget(sectionHeading(name(2), _detail));
            QString text;
            // Terms carry notes, so they are preferred, one per line; the plain keyword lists are
            // used when there are none.
            if (!c.terms.isEmpty()) {
                QStringList lines;
                for (const SrTerm& t : c.terms) {
                    QString line = t.en + QStringLiteral("  ") + (ko ? t.ko : QString());
                    const QString note = ko ? t.noteKo : t.noteEn;
                    if (!note.isEmpty()) line += QStringLiteral(" — ") + note;
                    lines << line;
                }
                text = lines.join(QLatin1Char('\n'));
            } else {
                text = c.keywordsEn.join(QStringLiteral(", "));
                if (ko && !c.keywordsKo.isEmpty()) text += QLatin1Char('\n') + c.keywordsKo.join(QStringLiteral(", "));
            }
            v->addWidget(hiLabel(text, q, srEnFont(12.5), _detail));
        }
        if (!c.meaningEn.trimmed().isEmpty() || !c.meaningKo.trimmed().isEmpty()) {
            v->addWidget(sectionHeading(QStringLiteral("Contextual Meaning"), _detail));
            v->addWidget(hiLabel(c.meaningEn, q, srEnFont(12.5), _detail));
            if (ko && !c.meaningKo.trimmed().isEmpty()) v->addWidget(hiLabel(c.meaningKo, q, srKoFont(12.5), _detail));
        }
        if (!c.people.isEmpty()) {
            v->addWidget(sectionHeading(name(6), _detail));
            QStringList lines;
            for (const SrPerson& p : c.people) {
                QString line = p.en;
                if (ko && !p.ko.isEmpty()) line += QLatin1Char(' ') + p.ko;
                const QString role = ko ? p.roleKo : p.roleEn;
                if (!role.isEmpty()) line += QStringLiteral(" — ") + role;
                lines << line;
            }
            v->addWidget(hiLabel(lines.join(QLatin1Char('\n')), q, srEnFont(12.5), _detail));
        }
    }
    v->addStretch(1);
    // The scroll area takes ownership and deletes the previous body.
    _detailScroll->setWidget(_detail);
}

// The hit is taken by value because the coroutine can outlive the caller's copy: it is still read
// after the load. A hit whose book is not in the page's list is ignored.
QCoro::Task<> SrSearchCtl::_goHit(SrHit hit) {
    QPointer<SrSearchCtl> self(this);
    SrPageState* page = _page;
    const auto book = std::find_if(page->_books.cbegin(), page->_books.cend(),
                                   [&](const SrBook& b) { return b.bookUid == hit.bookUid; });
    if (book == page->_books.cend()) co_return;
    _allTimer->stop();
    if (page->_book && page->_book->bookUid == hit.bookUid) {
        page->_allMode = false;
        // Chapter filter, query and mode are all cleared before the rebuild, since any of them
        // could keep the card's row out of the grid that is scrolled next.
        page->_chFilter.reset();
        page->_q.clear();
        page->rebuild();
        page->_scrollToUid(hit.paraUid);
        emit hitOpened(hit.paraUid);
        co_return;
    }
    // The rows of another book do not exist yet, so the target is left on the page before the load
    // starts instead of being scrolled to here.
    page->_pendingUid = hit.paraUid;
    page->_book = *book;
    page->_allMode = false;
    page->_q.clear();
    co_await page->_loadCells();
    // The controller may have been deleted during the load, so members are not touched without
    // this check.
    if (self) emit hitOpened(hit.paraUid);
}

// Keeps the list between 240 and 1100 px: a request for 200 gives 240. The width is saved when
// `done` is true, so a drag stores it once, at release, and not on each move.
void SrSearchCtl::setHitW(double w, bool done) {
    _page->_hitW = std::clamp(w, 240.0, 1100.0);
    if (_list) _list->setFixedWidth(int(_page->_hitW));
    if (done) _page->_saveW();
}

bool SrSearchCtl::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->objectName() == QLatin1String("srHitHandle")) {
        if (type == QEvent::MouseButtonPress) {
            _dragX = static_cast<QMouseEvent*>(event)->globalPosition().x();
        } else if (type == QEvent::MouseMove && _dragX) {
            const double x = static_cast<QMouseEvent*>(event)->globalPosition().x();
            // Each move adds the distance since the previous one. From a width of 400 with a press
            // at x 500, moving to 530 gives 430, and then to 520 gives 420. Global positions are
            // used because the handle itself moves with the list.
            setHitW(_page->_hitW + x - *_dragX, false);
            _dragX = x;
        } else if (type == QEvent::MouseButtonRelease && _dragX) {
            _dragX.reset();
            setHitW(_page->_hitW, true);
        }
        // The drag is observed but not consumed, so the handle still receives its events.
        return false;
    }
    if (w && w->property("srHitUid").isValid()) {
        const QString uid = w->property("srHitUid").toString();
        if (type == QEvent::MouseButtonPress) {
            // Qt delivers a press before a double click, so opening a card by double click also
            // selects it first.
            _page->_hitSel = uid;
            _page->rebuild();
            return true;
        }
        if (type == QEvent::MouseButtonDblClick) {
            // Only the uid is stored on the row; the full hit is looked up in the list the rows
            // were built from.
            for (const SrHit& h : _shown)
                if (h.paraUid == uid) {
                    _goHit(h);
                    break;
                }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zelvora
