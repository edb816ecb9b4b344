/*
 * Draws stories and events as a five-column table whose rows are laid out and measured as they
 * scroll into view. _build() groups the two lists, flattens the groups into rows and gives
 * unmeasured rows a guessed height; _measureVisible() later swaps guesses for real heights, and
 * _sumTops() renews the offsets. Painting, hit testing and the scroll range work from those same
 * offsets, so heights and tops have to change together. Rows borrow raw card pointers, and a click
 * looks the card up again in the view's own lists before anything is opened.
 */
#include "ui/research/board/views/rs_table_view.h"

#include "services/research/board/research_cards.h"
#include "services/research/board/translit_names.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"
#include "ui/research/board/cards/rs_marks.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/views/rs_spectrum_view.h"
#include "ui/research/board/views/rs_year_line_view.h"
#include "ui/research/event_editor/event_editor.h"
#include "ui/research/board/page/rs_page_host.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

constexpr QRgb kTbAccent = 0xFF4A148C;
constexpr QRgb kTbMarkLight = 0xFFFFF1C4;
// The alpha of 0x55, 85 of 255, lets about two thirds of the background show through. It survives
// because the paint code goes through fromRgba(); fromRgb() would drop it.
constexpr QRgb kTbMarkDark = 0x553A3122;
constexpr QRgb kTbMarkEdge = 0xFFE0B040;

// The columns add up to 84 + 96 + 260 + 200 + 160 = 800 px, and the two side margins of 16 make it
// 832. The horizontal scroll range and the painted row width both come from this sum.
int tbContentWidth() {
    int w = 0;
    for (const int c : RsTableView::kWidths) w += c;
    return w + 2 * RsTableView::kMarginX;
}

bool tbKorean() {
    return L10nService::instance().uiLanguage() == QLatin1String("ko");
}

} // namespace

// With labels A and B, the anchor at B, one story under A and one event under B, the result is
// Header, Story, Anchor, Event. Without labels the header stands alone. The rows hold raw pointers
// into the lists passed in, so those cards must outlive the rows.
std::vector<RsTbRow> rsTbRows(const QStringList& labels, const QHash<QString, RsStoryList>& stories,
                              const QHash<QString, RsEventList>& events, qint64 anchorYear) {
    std::vector<RsTbRow> rows;
    rows.push_back({RsTbRow::Header, {}, nullptr, nullptr});
    if (labels.isEmpty()) return rows;
    // When this index matches no label, no anchor row is made and anchorRow() later gives -1.
    const int anchor = _rsAnchorIdx(labels, anchorYear);
    qsizetype cards = 0;
    for (const RsStoryList& l : stories) cards += l.size();
    for (const RsEventList& l : events) cards += l.size();
    // The two extra places are for the header and the anchor row, so filling the vector does not
    // move it again.
    rows.reserve(size_t(cards + 2));
    // Read in place: a copied list would be copied again, card by card, as it is walked.
    for (int i = 0; i < labels.size(); ++i) {
        const QString& label = labels[i];
        if (i == anchor) rows.push_back({RsTbRow::Anchor, label, nullptr, nullptr});
        if (const auto it = stories.constFind(label); it != stories.cend())
            for (const auto& s : *it) rows.push_back({RsTbRow::Story, label, s.get(), nullptr});
        if (const auto it = events.constFind(label); it != events.cend())
            for (const auto& e : *it) rows.push_back({RsTbRow::Event, label, nullptr, e.get()});
    }
    return rows;
}

// The comparison is exact, so a track with other spacing or an added word is not highlighted.
bool rsTbHighlighted(const QString& track) {
    static const QStringList core = {QStringLiteral(u"솔바르 생애"), QStringLiteral(u"오케브 생애"),
                                     QStringLiteral(u"메로넬 생애"), QStringLiteral(u"솔바르의 저작")};
    return core.contains(track);
}

QString rsTbCounts(const ResearchEvent& e) {
    if (tbKorean())
        return QStringLiteral(u"근거 %1 · 그림 %2 · 링크 %3").arg(e.sources.size()).arg(e.images.size()).arg(e.links.size());
    return L10nService::instance().tF(QStringLiteral("Sources {0} · Images {1} · Links {2}"),
                                      {e.sources.size(), e.images.size(), e.links.size()});
}

QString rsTbCounts(const ResearchStory& s) {
    if (tbKorean())
        return QStringLiteral(u"그림 %1 · 영상 %2 · 책 %3").arg(s.images.size()).arg(s.videos.size()).arg(s.bookIds.size());
    return L10nService::instance().tF(QStringLiteral("Images {0} · Videos {1} · Books {2}"),
                                      {s.images.size(), s.videos.size(), s.bookIds.size()});
}

// A name that occurs in both lists is shown twice, since nothing is merged here.
QString rsTbNames(const QStringList& people, const QStringList& places) {
    QStringList shown;
    for (const QStringList* list : {&people, &places})
        for (const QString& n : *list)
            if (rsNameShowable(n)) shown << rsName(n);
    return shown.join(QStringLiteral(", "));
}

RsTableView::RsTableView(RsPageHost* page, std::shared_ptr<const RsEventList> events,
                         std::shared_ptr<const RsStoryList> stories, QWidget* parent)
    : QAbstractScrollArea(parent), _page(page), _events(std::move(events)), _stories(std::move(stories)) {
    setObjectName(QStringLiteral("rsTable"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, move events arrive only while a button is held, and the hand cursor could
    // not follow a plain hover.
    viewport()->setMouseTracking(true);
    auto* state = page ? page->state() : nullptr;
    _grpCtl = RsSpectrumCtl::of(state);
    // Without a page state the view owns a grouping controller of its own, so _build() can use
    // _grpCtl without a null check.
    if (!_grpCtl) _grpCtl = new RsSpectrumCtl(this);
    // Null lists become empty ones here and in setLists(), because _build() reads their sizes
    // unconditionally.
    if (!_events) _events = std::make_shared<const RsEventList>();
    if (!_stories) _stories = std::make_shared<const RsStoryList>();
    // One text line plus the padding above and below. It has to be set before _build(), which
    // gives this height to the rows not yet measured.
    _guess = QFontMetrics(rsMarkFont(11.5, 400)).height() + 2 * kPadY;
    // The mover may be called after the view is gone; the guarded pointer then turns the call into
    // a no-op.
    QPointer<RsTableView> self(this);
    rsHoldAnchorMover(state, QStringLiteral("table"), this, [self] {
        if (self) self->jumpToAnchor();
    });
    _build();
}

RsTableView::~RsTableView() = default;

void RsTableView::setLists(std::shared_ptr<const RsEventList> events, std::shared_ptr<const RsStoryList> stories) {
    if (!events) events = std::make_shared<const RsEventList>();
    if (!stories) stories = std::make_shared<const RsStoryList>();
    // The pointers alone do not tell whether a rebuild is needed, since a list behind the same
    // pointer may have grown or shrunk. The sizes noted at the last build catch that case.
    if (events == _events && stories == _stories && events->size() == _listsFor.first &&
        stories->size() == _listsFor.second)
        return;
    _events = std::move(events);
    _stories = std::move(stories);
    _build();
}

// The order matters: the grouping has to be renewed before its labels are read, and _sumTops() has
// to run before _measureVisible(), which finds its first row through the tops.
void RsTableView::_build() {
    auto* state = _page ? _page->state() : nullptr;
    _grpCtl->_grp(_stories, _events);
    if (state) state->_anchorOnce(QStringLiteral("table"));
    const qint64 anchorYear = state ? state->_anchorYear : 1844;
    _rows = rsTbRows(_grpCtl->labels(), _grpCtl->grpStories, _grpCtl->grpEvents, anchorYear);
    // The layouts are keyed by row index, and an index may stand for another card after a rebuild.
    _laid.clear();
    _listsFor = {_events->size(), _stories->size()};
    _h.assign(_rows.size(), _guess);
    _measured.assign(_rows.size(), false);
    for (size_t i = 0; i < _rows.size(); ++i)
        if (_rows[i].kind == RsTbRow::Anchor) {
            // The anchor row takes no space, so it counts as measured from the start and never
            // receives the guess.
            _h[i] = 0;
            _measured[i] = true;
        }
    _sumTops();
    _measureVisible();
    viewport()->update();
}

int RsTableView::anchorRow() const {
    for (size_t i = 0; i < _rows.size(); ++i)
        if (_rows[i].kind == RsTbRow::Anchor) return int(i);
    return -1;
}

// Gives the text, colour and weight of the five columns, in the order of kWidths. The anchor row
// gives five empty cells, which keeps callers free of a special case.
std::array<RsTableView::Cell, 5> RsTableView::_cells(int row) const {
    const RsTbRow& r = _rows[size_t(row)];
    const QColor accent = QColor::fromRgba(kTbAccent);
    const QColor hint = palette().color(QPalette::PlaceholderText);
    const QColor ink = palette().color(QPalette::Text);
    auto& l10n = L10nService::instance();
    switch (r.kind) {
    case RsTbRow::Header:
        return {Cell{rsKE(QStringLiteral(u"연도"), QStringLiteral("Year")), ink, 800},
                Cell{l10n.tr(QStringLiteral("rsColField")), ink, 800}, Cell{l10n.tr(QStringLiteral("rsColTitle")), ink, 800},
                Cell{l10n.tr(QStringLiteral("rsColPeoplePlaces")), ink, 800},
                Cell{l10n.tr(QStringLiteral("rsColSources")), ink, 800}};
    case RsTbRow::Anchor:
        return {};
    case RsTbRow::Story: {
        const ResearchStory& s = *r.story;
        // The story's own title decides: an English title alone does not stand in for it.
        const QString title = s.title.trimmed().isEmpty() ? l10n.tr(QStringLiteral("rsNoTitle")) : s.titleShown();
        return {Cell{r.label, accent, 800}, Cell{rsKE(QStringLiteral(u"스토리"), QStringLiteral("Story")), accent, 700},
                Cell{title, ink, 600}, Cell{rsTbNames(s.people, s.places), ink, 400}, Cell{rsTbCounts(s), hint, 400}};
    }
    case RsTbRow::Event: {
        const ResearchEvent& e = *r.event;
        return {Cell{r.label, accent, 800}, Cell{tavirTrackLabel(e.track), RsPageHost::_trackColor(e.track), 700},
                Cell{e.titleShown(), ink, 600}, Cell{rsTbNames(e.people, e.places), ink, 400}, Cell{rsTbCounts(e), hint, 400}};
    }
    }
    return {};
}

QStringList RsTableView::cellTexts(int row) const {
    QStringList out;
    for (const Cell& c : _cells(row)) out << c.text;
    return out;
}

// The reference points into the _laid hash, which the next call may clear or rehash, so use it
// before asking for another row.
const std::array<QStaticText, 5>& RsTableView::_laidRow(int row) const {
    if (const auto it = _laid.constFind(row); it != _laid.cend()) return *it;
    // A long scroll lays out thousands of rows: those held are at most a few screens' worth.
    if (_laid.size() >= 1024) _laid.clear();
    const auto cells = _cells(row);
    std::array<QStaticText, 5> laid;
    QTextOption wrap(Qt::AlignLeft);
    wrap.setWrapMode(QTextOption::WordWrap);
    for (size_t c = 0; c < cells.size(); ++c) {
        // An empty text keeps its default layout; _measure() and paintEvent() test for that and
        // skip it.
        if (cells[c].text.isEmpty()) continue;
        QStaticText& t = laid[c];
        t.setTextFormat(Qt::PlainText);
        t.setTextOption(wrap);
        // The padding is taken off both sides, so the 260 px column wraps its text at 252 px.
        t.setTextWidth(kWidths[c] - 2 * kPadX);
        t.setText(cells[c].text);
        // Preparing with the cell's own font fixes the layout before size() is read. Otherwise the
        // height would come from a default font and not match what is painted.
        t.prepare(QTransform(), rsMarkFont(11.5, cells[c].weight));
    }
    return *_laid.insert(row, std::move(laid));
}

// The tallest cell decides. If the highest text needs 45.2 px, it is rounded up to 46 and the
// padding makes the row 58. A row with no text at all still gets one line.
double RsTableView::_measure(int row) const {
    if (_rows[size_t(row)].kind == RsTbRow::Anchor) return 0;
    const auto& laid = _laidRow(row);
    double h = 0;
    for (const QStaticText& t : laid)
        if (!t.text().isEmpty()) h = std::max(h, std::ceil(t.size().height()));
    h = std::max(h, double(QFontMetrics(rsMarkFont(11.5, 400)).height()));
    return h + 2 * kPadY;
}

// Keeps one entry more than there are rows, the last being the bottom edge of the list. Heights of
// 24, 0 and 36 give tops of 10, 34, 34 and 70.
void RsTableView::_sumTops() {
    _tops.resize(_rows.size() + 1);
    double y = kMarginTop;
    for (size_t i = 0; i < _rows.size(); ++i) {
        _tops[i] = y;
        y += _h[i];
    }
    _tops[_rows.size()] = y;
    _syncBar();
}

void RsTableView::_syncBar() {
    const double total = (_tops.empty() ? kMarginTop : _tops.back()) + kMarginBottom;
    QScrollBar* v = verticalScrollBar();
    // With a bottom edge of 70, the lower margin of 40 and a viewport 60 px high, the range ends
    // at 50. Content that fits gives a range of zero.
    v->setRange(0, std::max(0, int(std::ceil(total)) - viewport()->height()));
    v->setPageStep(std::max(1, viewport()->height()));
    v->setSingleStep(int(_guess));
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, tbContentWidth() - viewport()->width()));
    h->setPageStep(std::max(1, viewport()->width()));
    h->setSingleStep(20);
}

double RsTableView::rowTop(int row) const {
    return _tops[size_t(row)];
}

// The horizontal position plays no part, so the side margins belong to the row beside them. The
// margins above and below the rows give -1.
int RsTableView::rowAt(QPoint p) const {
    const double y = p.y() + verticalScrollBar()->value();
    if (_rows.empty() || y < _tops.front() || y >= _tops.back()) return -1;
    // Taking the last top not above y skips a zero-height row. With tops of 10, 34, 34 and 70, y =
    // 34 gives row 2 and not the anchor at row 1. The final entry is left out of the search
    // because it is an edge, not a row.
    const auto it = std::upper_bound(_tops.begin(), _tops.end() - 1, y);
    const int row = int(it - _tops.begin()) - 1;
    return row >= 0 && row < int(_rows.size()) ? row : -1;
}

void RsTableView::_measureVisible() {
    if (_rows.empty()) return;
    const double top = verticalScrollBar()->value();
    const double bottom = top + std::max(1, viewport()->height());
    int first = rowAt(QPoint(0, 0));
    // No row lies under the top edge when it falls in a margin, so the walk starts at the first
    // row above the list and at the last one below it.
    if (first < 0) first = top < _tops.front() ? 0 : int(_rows.size()) - 1;
    bool changed = false;
    double y = _tops[size_t(first)];
    for (size_t i = size_t(first); i < _rows.size() && y < bottom; ++i) {
        if (!_measured[i]) {
            _measured[i] = true;
            const double h = _measure(int(i));
            if (h != _h[i]) {
                _h[i] = h;
                changed = true;
            }
        }
        // The walk adds up the new heights itself, because _tops stays out of date until the loop
        // ends. If rows turn out shorter than guessed, it goes on until the viewport is filled.
        y += _h[i];
    }
    if (changed) _sumTops();
}

void RsTableView::paintEvent(QPaintEvent*) {
    // This has to come before any top is read: measuring can move the rows below the first one and
    // change the scroll range.
    _measureVisible();
    QPainter p(viewport());
    const int sy = verticalScrollBar()->value();
    const int sx = horizontalScrollBar()->value();
    const int vh = viewport()->height();
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const QColor divider = palette().color(QPalette::Mid);
    int first = rowAt(QPoint(0, 0));
    if (first < 0) first = 0;
    for (size_t i = size_t(first); i < _rows.size(); ++i) {
        const double top = _tops[i] - sy;
        if (top >= vh) break;
        const RsTbRow& r = _rows[i];
        if (r.kind == RsTbRow::Anchor) continue;
        const QRectF rowRect(kMarginX - sx, top, tbContentWidth() - 2 * kMarginX, _h[i]);
        if (r.kind == RsTbRow::Event && rsTbHighlighted(r.event->track)) {
            p.fillRect(rowRect, QColor::fromRgba(dark ? kTbMarkDark : kTbMarkLight));
            p.fillRect(QRectF(rowRect.left(), rowRect.top(), 3, rowRect.height()), QColor::fromRgba(kTbMarkEdge));
        }
        const auto cells = _cells(int(i));
        const auto& laid = _laidRow(int(i));
        double x = rowRect.left();
        for (size_t c = 0; c < cells.size(); ++c) {
            if (!laid[c].text().isEmpty()) {
                // The font has to equal the one the text was prepared with, or Qt lays the text
                // out again while painting. The colour is not part of the layout and is set here.
                p.setFont(rsMarkFont(11.5, cells[c].weight));
                p.setPen(cells[c].colour);
                p.drawStaticText(QPointF(x + kPadX, top + kPadY), laid[c]);
            }
            // The step is taken for empty cells too, which keeps the later columns in place.
            x += kWidths[c];
        }
        if (r.kind == RsTbRow::Header) p.fillRect(QRectF(rowRect.left(), rowRect.bottom() - 1, rowRect.width(), 1), divider);
    }
}

// The column widths are fixed, so a resize changes no row height. The bars alone need new ranges,
// and newly exposed rows are measured by the next paint.
void RsTableView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    _syncBar();
}

// The base class has already moved the bars, and painting reads their values, so a repaint is
// enough. The header is an ordinary row and scrolls away with the rest.
void RsTableView::scrollContentsBy(int, int) {
    viewport()->update();
}

void RsTableView::mouseMoveEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    const bool opens = row >= 0 && (_rows[size_t(row)].kind == RsTbRow::Story || _rows[size_t(row)].kind == RsTbRow::Event);
    viewport()->setCursor(opens ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractScrollArea::mouseMoveEvent(event);
}

void RsTableView::mousePressEvent(QMouseEvent* event) {
    _pressed = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
    event->accept();
}

void RsTableView::mouseReleaseEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    // Pressing on one row and releasing on another opens nothing. The test for row >= 0 is needed
    // because a press and a release outside the rows are both -1 and would match.
    if (event->button() == Qt::LeftButton && row >= 0 && row == _pressed) _open(row);
    _pressed = -1;
    event->accept();
}

void RsTableView::_open(int row) {
    const RsTbRow& r = _rows[size_t(row)];
    if (r.kind != RsTbRow::Story && r.kind != RsTbRow::Event) return;
    // Noted before the page is checked, so a view without a page still reports the click.
    _lastClicked = row;
    if (!_page || !_page->state()) return;
    if (r.kind == RsTbRow::Event) {
        RsEventDialogArgs args;
        // The view's own list holds the card: the shared grouping may be another view's by now.
        for (const auto& e : *_events)
            if (e.get() == r.event) args.edit = e;
        if (!args.edit) return;
        args.books = _page->state()->_books;
        (void)_eventDialog(_page->state(), std::move(args));
        return;
    }
    std::shared_ptr<ResearchStory> story;
    for (const auto& s : *_stories)
        if (s.get() == r.story) story = s;
    // The shared pointer is taken before rebuild(), which may replace the rows; neither r nor its
    // raw pointer is used after that call.
    if (!story) return;
    _page->state()->rebuild([] { rsPage().view = 1; });
    _page->_openDetail(story);
}

void RsTableView::jumpToAnchor() {
    const int a = anchorRow();
    if (a < 0) return;
    // The rows from the anchor down are measured first, so the anchor row stays where it lands.
    verticalScrollBar()->setValue(int(std::lround(_tops[size_t(a)])));
    _measureVisible();
    // The top is read again, as the first move may have stopped at the old end of the range and
    // measuring may have changed both the range and the offsets.
    verticalScrollBar()->setValue(int(std::lround(_tops[size_t(a)])));
    viewport()->update();
}

} // namespace zelvora
