/*
 * Lays a research board out as a sideways strip of columns, each a vertical list of cards, crossed
 * by a draggable year line whose chips name the card just above it. _build gathers the columns'
 * cards and, when their signature changed, makes a new strip of empty lists; _fillInSight fills
 * the visible ones and _fillLater the others, one per event-loop turn. _cell wraps every card in a
 * year marker, and marker positions drive the chips and, with the lock on, the alignment of the
 * other columns. Scroll offsets, cached cards, line place and lock live in RsBoardCtl, which can
 * outlive the view.
 */
#include "ui/research/board/views/rs_board_view.h"

#include "services/research/board/research_cards.h"
#include "services/research/board/research_cells.h"
#include "services/research/board/research_columns.h"
#include "services/research/board/research_tracks.h"
#include "services/research/board/rs_board_data.h"
#include "services/settings/l10n_service.h"
#include "ui/common/counted_rows.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/board/cards/rs_card_tile.h"
#include "ui/research/board/cards/rs_marks.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/views/rs_hscroll_view.h"
#include "ui/research/board/views/rs_year_probe.h"
#include "ui/research/board/views/rs_zoom.h"
#include "ui/research/board/views/rs_stack.h"
#include "ui/research/event_editor/event_editor.h"
#include "ui/research/board/page/rs_page_host.h"
#include "ui/shell/keyboard_state_recovery.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvora {
namespace {

constexpr QRgb kBdLineRed = 0xFFE5484D;
constexpr QRgb kBdStoryColor = 0xFF4A148C;
constexpr QRgb kBdLockGold = 0xFFB07A2A;
// Stands in for a card row's height until the row has been built, in strip units. The two spacer
// rows do not use it, since their height can be worked out exactly.
constexpr int kBdCardGuess = 110;
// The band above the columns that holds the scroll lock, so that it covers no column's header.
constexpr int kBdLockBand = 34;


bool bdKo() {
    return l10n().uiLanguage() == u"ko";
}

QString bdStoryKey() {
    return QString::fromUtf16(kRsStoryCol);
}

// A column's cards stand on its list's viewport, whose fill is all that lies behind them: they
// keep their faces over it.
void bdFaceOn(QWidget* tile, QWidget* viewport) {
    // findChildren returns descendants alone, so the tile has to be tested itself before its
    // children are walked.
    if (auto* card = qobject_cast<RsTileCard*>(tile)) card->setFaceBacking(viewport);
    for (RsTileCard* card : tile->findChildren<RsTileCard*>()) card->setFaceBacking(viewport);
}

// A video column takes the colour of its base column, and a column that merges several tracks
// takes that of its first member.
QColor bdColColor(const QString& key) {
    if (key == bdStoryKey()) return QColor::fromRgba(kBdStoryColor);
    const QStringList members = rsMembers(rsVidBase(key));
    return RsPageHost::_trackColor(members.isEmpty() ? key : members.first());
}

// The rounded, tinted box behind a column's title and controls.
class BdHead : public QWidget {
  public:
    BdHead(QColor color, QWidget* parent) : QWidget(parent), _color(color) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = _color;
        c.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(rect(), 8, 8);
    }

  private:
    QColor _color;
};

// The drag strip on the year line: 14 high, the red line through its middle.
class BdLine : public QWidget {
  public:
    // Reports a drag as vertical steps since the last mouse event and moves nothing itself:
    // RsBoardView::dragLine places the strip again after each step.
    explicit BdLine(std::function<void(double)> onDrag, QWidget* parent)
        : QWidget(parent), _onDrag(std::move(onDrag)) {
        setObjectName(QStringLiteral("rsBdLine"));
        setCursor(Qt::SizeVerCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(0, height() / 2.0 - 0.75, width(), 1.5), QColor::fromRgba(kBdLineRed));
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Global coordinates are needed because the strip moves under the pointer during the drag;
        // a position relative to the widget would shift with each step and distort the next
        // difference.
        _lastY = e->globalPosition().y();
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!_lastY) return;
        const double y = e->globalPosition().y();
        const double dy = y - *_lastY;
        _lastY = y;
        if (dy != 0 && _onDrag) _onDrag(dy);
    }
    void mouseReleaseEvent(QMouseEvent*) override { _lastY.reset(); }

  private:
    std::function<void(double)> _onDrag;
    std::optional<double> _lastY;
};

// A chip on the line naming the year of a column's card just above it; a tap hands its label on.
class BdChip : public QWidget {
  public:
    BdChip(const QString& label, std::function<void(const QString&)> onTap, QWidget* parent)
        : QWidget(parent), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("rsBdChip"));
        setCursor(Qt::PointingHandCursor);
        setFont(rsMarkFont(11, 800));
        setLabel(label);
    }
    const QString& label() const { return _label; }
    void setLabel(const QString& label) {
        // A fresh chip has a null label, and a null QString equals an empty one. The second test
        // therefore lets a first empty label through, so the chip still gets its size and
        // accessible name.
        if (label == _label && !_label.isNull()) return;
        _label = label;
        setAccessibleName(_label);
        const QFontMetrics fm(font());
        resize(fm.horizontalAdvance(_label) + 16, 20);
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // One pixel is kept free at the sides and top and two at the bottom, which leaves room for
        // the shadow drawn one pixel lower.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0x33000000));
        p.drawRoundedRect(r.translated(0, 1), 9, 9);
        p.setBrush(QColor::fromRgba(kBdLineRed));
        p.drawRoundedRect(r, 9, 9);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, _label);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release outside the chip or with another button does nothing, so a press can be taken
        // back by sliding off.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap(_label);
    }

  private:
    QString _label;
    std::function<void(const QString&)> _onTap;
};

QToolButton* bdToolButton(const QIcon& icon, const QString& tip, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setAutoRaise(true);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// Puts a 12 px spacer before a row unless the row is first, is itself a spacer or divider, or
// already follows a spacer. Rows A, B, divider, C come out as A, gap, B, divider, gap, C. The new
// spacers belong to the given parent and carry the rsSpacer property, so running the result
// through again adds none.
QList<QWidget*> _rsGapped(const QList<QWidget*>& rows, QWidget* parent) {
    const auto isSpacer = [](const QWidget* w) { return w && w->property("rsSpacer").toBool(); };
    const auto isDivider = [](const QWidget* w) {
        if (!w) return false;
        if (w->property("rsDivider").toBool()) return true;
        const auto* f = qobject_cast<const QFrame*>(w);
        return f && f->frameShape() == QFrame::HLine;
    };
    QList<QWidget*> out;
    out.reserve(rows.size() * 2);
    for (QWidget* row : rows) {
        if (!isSpacer(row) && !isDivider(row) && !out.isEmpty() && !isSpacer(out.back())) {
            auto* gap = new QWidget(parent);
            gap->setFixedHeight(12);
            gap->setProperty("rsSpacer", true);
            out << gap;
        }
        out << row;
    }
    return out;
}

// --- page-lived state ----------------------------------------------------------------------------

RsBoardCtl::RsBoardCtl(QObject* parent)
    : QObject(parent), hCtl(new RsHScrollCtl(this)), probes(new RsProbeRegistry(this)) {}

// Gives one controller per page state, found by object name among its direct children and made on
// first request. The state owns it, so offsets, cached cards and picks last while board views come
// and go. A null state yields null, and the view then makes a controller of its own.
RsBoardCtl* RsBoardCtl::of(TavirResearchPageState* state) {
    if (!state) return nullptr;
    if (auto* ctl = state->findChild<RsBoardCtl*>(QStringLiteral("rsBoardCtl"), Qt::FindDirectChildrenOnly))
        return ctl;
    auto* ctl = new RsBoardCtl(state);
    ctl->setObjectName(QStringLiteral("rsBoardCtl"));
    return ctl;
}

// The event's modifiers are joined with the live keyboard state, so a key counts if either source
// reports it. Meta is tested first and wins over Ctrl; such an event is accepted even without a
// handler, so it scrolls nothing.
void RsBdColumnList::wheelEvent(QWheelEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() | QGuiApplication::queryKeyboardModifiers();
    if (mods & Qt::MetaModifier) {
        if (onMetaWheel) onMetaWheel(event);
        event->accept();
        return;
    }
    if (mods & Qt::ControlModifier) {
        // Ctrl + wheel belongs to the strip's sideways scrolling.
        event->ignore();
        return;
    }
    ParagraphListView::wheelEvent(event);
}

// --- the board -----------------------------------------------------------------------------------

RsBoardView::RsBoardView(RsPageHost* page, std::shared_ptr<const RsEventList> events,
                         std::shared_ptr<const RsStoryList> stories, QWidget* parent)
    : QWidget(parent), _page(page), _events(std::move(events)), _stories(std::move(stories)) {
    setObjectName(QStringLiteral("rsBoard"));
    auto* state = page ? page->state() : nullptr;
    _ctl = RsBoardCtl::of(state);
    // Every later method reads _ctl without a null test, zoom() included, so it has to be set
    // before the zoom box is made.
    if (!_ctl) _ctl = new RsBoardCtl(this);
    if (!_events) _events = std::make_shared<const RsEventList>();
    if (!_stories) _stories = std::make_shared<const RsStoryList>();
    _followT.setSingleShot(true);
    _followT.setInterval(kFollowMs);
    // The timer ends a locked scroll: _bdOnScroll starts it again at each step, and it fires once
    // the column has been still for kFollowMs.
    connect(&_followT, &QTimer::timeout, this, [this] { fireFollow(); });

    _zoomBox = new RsZoom(zoom(), nullptr, this);
    _zoomBox->setObjectName(QStringLiteral("rsBdZoom"));
    _zoomBox->setPlainAtOne(true);
    _line = new BdLine([this](double dy) { dragLine(dy); }, this);
    _lock = new QToolButton(this);
    _lock->setObjectName(QStringLiteral("rsBdLock"));
    _lock->setCheckable(true);
    _lock->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _lock->setFont(rsMarkFont(11.5, 800));
    _lock->setFixedHeight(28);
    _lock->setCursor(Qt::PointingHandCursor);
    connect(_lock, &QToolButton::clicked, this, [this] { toggleLock(); });
    // Sideways scrolling changes no offset of a list, yet it moves the markers, so the chips need
    // computing again.
    connect(_ctl->hCtl, &RsHScrollCtl::moved, this, [this] { _blSchedule(); });

    if (state) {
        QPointer<RsBoardView> self(this);
        rsHoldAnchorMover(state, QStringLiteral("board"), this, [self] {
            if (self && self->_page && self->_page->state()) self->_boardAlignTo(self->_page->state()->_anchorYear);
        });
    }
    _build();
}

// Members are destroyed before the QWidget base deletes its children. Left to the base, the lists
// would still exist after the data their factories and models use was gone.
RsBoardView::~RsBoardView() {
    // The lists go before the models and factories they read.
    delete _zoomBox;
}

// A null list becomes an empty one, which is why the other methods dereference both pointers
// without a test. Handing in the same lists again costs little, because _build stops at an
// unchanged signature.
void RsBoardView::setLists(std::shared_ptr<const RsEventList> events, std::shared_ptr<const RsStoryList> stories) {
    _events = events ? std::move(events) : std::make_shared<const RsEventList>();
    _stories = stories ? std::move(stories) : std::make_shared<const RsStoryList>();
    _build();
}

void RsBoardView::rebuild() {
    _build();
}

QWidget* RsBoardView::strip() const {
    return _hsv;
}

QList<QWidget*> RsBoardView::chips() const {
    return _chips;
}

// The page state's zoom has priority; a board without one falls back on the controller. setZoom
// writes by the same choice, and the two must stay paired or a change would not be read back.
double RsBoardView::zoom() const {
    if (_page && _page->state()) return _page->state()->_bdZoom;
    return _ctl->zoom;
}

void RsBoardView::setZoom(double zoom) {
    zoom = std::clamp(zoom, 0.35, 2.5);
    // An infinite value has already been clamped to a bound here, so the finite test is left to
    // reject NaN. An unchanged zoom returns early, as when 2.5 * 1.1 is clamped back to 2.5.
    if (!std::isfinite(zoom) || zoom == this->zoom()) return;
    if (_page && _page->state())
        _page->state()->_bdZoom = zoom;
    else
        _ctl->zoom = zoom;
    _changed({});
}

// The line's place in board pixels, derived from the stored fraction so that it follows a resize.
// It keeps 60 px from the top and 40 from the bottom: at fraction 0.5 a board 800 high gives 400.
// On a board 90 high the upper bound would be 50, below the lower one, so it is raised to 60 to
// keep std::clamp valid.
double RsBoardView::lineY() const {
    const double h = height();
    return std::clamp(_ctl->lineF * h, 60.0, std::max(60.0, h - 40));
}

// Works in strip units from the column's index alone, so it can be asked before a widget exists.
// The 12 is the strip's left margin set in _build and has to change with it.
bool RsBoardView::_inSightAt(int index) const {
    const int x = 12 + index * (kColW + kColGap);
    return x + kColW >= _liveFrom && x <= _liveTo;
}

// Reads the cache without filling it, so a column whose cards have not been gathered counts as 0.
int RsBoardView::cardCount(const QString& column) const {
    if (column == bdStoryKey()) return int(_stories->size());
    const auto it = _ctl->colCache.constFind(column);
    return it == _ctl->colCache.constEnd() ? 0 : int(it->cards.size());
}

// Runs the change, then asks the page to rebuild, which may come back here through setLists. The
// build counter tells whether that made a new strip; if not, the board builds itself. When nothing
// visible changed, that second call ends at the signature test.
void RsBoardView::_changed(const std::function<void()>& change) {
    if (change) change();
    const int before = _builds;
    // The master view hands its lists back through setLists; a board on its own builds itself.
    if (_page && _page->state()) _page->state()->rebuild();
    if (_builds == before) _build();
}

// The index is kept while the list's address and length stay the same, so that gathering many
// columns goes through the events once for it instead of once per column.
const RsTrackIndex& RsBoardView::_trackIndex() {
    const std::pair<quintptr, qsizetype> of{quintptr(_events.get()), _events->size()};
    if (_indexOf != of) {
        _index = rsTrackIndex(*_events);
        _indexOf = of;
    }
    return _index;
}

// Gathers a column's cards unsorted, which is enough for its header count, and leaves the sorting
// to _colData. While the hash holds, the cached entry comes back as it is, sorted or not.
RsColData& RsBoardView::_colCards(const QString& key) {
    const QString base = rsVidBase(key);
    const auto book = rsColBook().constFind(base);
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    // The hash takes in whatever can change the cards or their look: event list, column key,
    // chosen book, theme, grade order and language. Absence of a book is hashed on its own, so
    // that no choice and an empty code stay different. Something new that affects the cards must
    // be added here, or the old ones stay on the board.
    const size_t hash = qHashMulti(0, quintptr(_events.get()), _events->size(), key,
                                   book == rsColBook().constEnd() ? QString() : *book,
                                   book == rsColBook().constEnd(), dark, rsGradeSort(), bdKo());
    RsColData& data = _ctl->colCache[key];
    if (data.hash == hash && hash != 0) return data;
    data.hash = hash;
    data.cards = rsBdEvsOf(key, *_events, _trackIndex());
    data.keys.clear();
    data.sorted = false;
    return data;
}

// Sorts at most once per gathering: _byYearE returns the cards in order and fills the year keys,
// and the flag stops a repeat until _colCards gathers again. Keys and cards run parallel, which
// _pass relies on when it turns a key's index into a scroll position.
const RsColData& RsBoardView::_colData(const QString& key) {
    RsColData& data = _colCards(key);
    if (data.sorted) return data;
    data.cards = _byYearE(data.cards, data.keys);
    data.sorted = true;
    ++_ctl->colDataRuns;
    return data;
}

// Enters the column's year keys in bdKeys. Until then _pass does not see the column, as it walks
// that map and not the lists.
void RsBoardView::_sortColumn(const QString& key) {
    if (key == bdStoryKey()) return;
    const RsColData& data = _colData(key);
    _ctl->bdKeys.insert(key, data.keys);
}

// Gathers the data first and replaces widgets last, so an unchanged board leaves early with its
// strip intact. Otherwise the order is: drop the old strip, make the columns empty, put the new
// strip in the zoom box, fill what is in sight, restore the sideways offset and lift line, chips
// and lock above it.
void RsBoardView::_build() {
    auto* state = _page ? _page->state() : nullptr;
    if (state) {
        state->_anchorOnce(QStringLiteral("board"));
        // A board without a size keeps the last known height, which _listHeight falls back on
        // until the first layout.
        state->_mvBoardH = height() > 0 ? height() : state->_mvBoardH;
    }
    const bool fromDb = researchStore().fromDb;
    _cols = rsBoardColumns(kRsVisibleCols(), _ctl->vids, TavirResearchPageState::rsMvOffG(), fromDb,
                           TavirResearchPageState::rsMvAllOffDone());

    // Read before the strip is replaced, because jumpTo puts the new strip back at this offset
    // further down.
    const int hOffset = _ctl->hCtl->offset();
    // Columns out of sight get their cards in the turns after the first frame, one per turn, and
    // are sorted then; their headers count their cards now.
    const int seen = std::max(width(), parentWidget() ? parentWidget()->width() : 0);
    // The range starts one column width early, so the column just left of the view is filled at
    // once too. With a width of 1200 and zoom 0.5 it reaches 2400 units to the right; with no
    // width known it has no right end and no column to the right is put off.
    _liveFrom = hOffset - kColW;
    // The strip scrolls in units: a screen shows width / zoom of them.
    _liveTo = seen > 0 ? hOffset + int(std::ceil(seen / zoom())) : std::numeric_limits<int>::max();
    QMap<QString, QList<qint64>> keys;
    QList<qint64> storyKeys;
    RsStoryList storySorted;
    if (_cols.contains(bdStoryKey())) storySorted = _byYearS(*_stories, storyKeys);
    for (qsizetype i = 0; i < _cols.size(); ++i) {
        const QString& key = _cols.at(i);
        if (key == bdStoryKey())
            keys.insert(key, storyKeys);
        else if (_inSightAt(int(i)))
            keys.insert(key, _colData(key).keys);
        else if (const RsColData& data = _colCards(key); data.sorted)
            keys.insert(key, data.keys);
    }
    // Columns not sorted yet are absent from the new map; _sortColumn adds them when they are
    // filled.
    _ctl->bdKeys = std::move(keys);

    // Nothing a column shows changed: its widgets stay as they are.
    size_t sig = qHashMulti(0, _cols, height(), quintptr(_stories.get()), _stories->size(), bdKo(),
                            palette().color(QPalette::Window).lightness() < 128);
    // The column hashes are current because the loop above has just passed each event column
    // through _colCards. Zoom and width are left out on purpose: neither changes a column's
    // widgets, and _applyZoom handles the zoom.
    for (const QString& key : _cols) sig = qHashMulti(sig, _ctl->colCache.value(key).hash, rsUserMade().contains(rsVidBase(key)));
    for (auto it = _ctl->vids.cbegin(); it != _ctl->vids.cend(); ++it) sig ^= qHashMulti(0, it.key(), it.value());
    if (_hsv && sig == _sig) {
        // The zoom only scales the painting: the columns stay as they are.
        _applyZoom();
        return;
    }
    _sig = sig;

    ++_builds;
    _storySorted = std::move(storySorted);
    // The old strip may hold the widget whose event asked for this build: it goes later.
    if (_hsv) {
        QWidget* old = _zoomBox->takeChild();
        if (old) old->deleteLater();
    }
    // Emptied before the new columns are made. A list of the old strip is then no longer the
    // registered one for its column, so a late scroll signal from it is ignored.
    _lists.clear();
    _heads.clear();
    _pending.clear();
    _inSight.clear();
    _cutCache.clear();

    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("rsBdRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(kColGap);
    for (qsizetype i = 0; i < _cols.size(); ++i) h->addWidget(_column(_cols[i], int(i)), 0, Qt::AlignTop);

    auto* newCol = new QPushButton(rsFirstIcon({QStringLiteral("add"), QStringLiteral("library_add")}, QColor::fromRgba(kBdStoryColor), 16),
                                   rsKE(QStringLiteral("새 칸"), QStringLiteral("New column")), row);
    newCol->setObjectName(QStringLiteral("rsBdNewColumn"));
    newCol->setCursor(Qt::PointingHandCursor);
    newCol->setStyleSheet(QStringLiteral("QPushButton{color:#4A148C;border:1px solid rgba(74,20,140,0.4);"
                                         "border-radius:8px;padding:6px 12px;background:transparent;}"));
    {
        QPointer<RsBoardView> self(this);
        connect(newCol, &QPushButton::clicked, this, [self] {
            if (!self || !self->_page || !self->_page->state()) return;
            // The new-track dialog runs as a coroutine tied to this view, and the empty
            // continuation shows that its result is not used here.
            QCoro::connect(self->_page->state()->_rsNewTrack(), self.data(), [] {});
        });
    }
    _newCol = newCol;
    h->addWidget(newCol, 0, Qt::AlignTop);
    h->addStretch(1);

    _hsv = new RsHScrollView(_ctl->hCtl, row, QMargins(12, 10, 12, 20));
    _hsv->setObjectName(QStringLiteral("rsBdStrip"));
    _hsv->viewport()->installEventFilter(this);
    _zoomBox->setZoom(zoom());
    _zoomBox->setChild(_hsv);
    _zoomBox->setGeometry(rect().adjusted(0, kBdLockBand, 0, 0));
    _zoomBox->show();
    // A board not laid out yet fills them at its first size: their cards are laid out once.
    if (height() > 0) _fillInSight();
    // The new strip has to stand in the zoom box before the saved offset can be applied to it.
    _ctl->hCtl->jumpTo(hOffset);
    _layoutOverlay();
    _line->raise();
    for (QWidget* c : _chips) c->raise();
    _lock->raise();
    _refreshLock();
    _blSchedule();
    QPointer<RsBoardView> self(this);
    // A later build raises the counter, so a turn queued for an earlier strip finds another number
    // and does nothing. _fillLater guards its own turns the same way.
    const int build = _builds;
    QTimer::singleShot(0, this, [self, build] {
        if (self && self->_builds == build) self->_fillLater();
    });
}

// Gives the lists their full cache extent, then fills one waiting column and queues itself for the
// next. Spreading the work over turns lets the window paint and take input in between. Lists
// deleted meanwhile are skipped without using up a turn.
void RsBoardView::_fillLater() {
    // A board still without a size fills its columns in sight now all the same.
    _fillInSight();
    for (RsBdColumnList* list : std::as_const(_lists)) list->setCacheExtent(kCacheExtent);
    _cutCache.clear();
    while (!_pending.isEmpty()) {
        auto [list, live] = _pending.takeFirst();
        if (!list) continue;
        _fill(list, *live);
        _blSchedule();
        if (_pending.isEmpty()) break;
        QPointer<RsBoardView> self(this);
        const int build = _builds;
        QTimer::singleShot(0, this, [self, build] {
            if (self && self->_builds == build) self->_fillLater();
        });
        return;
    }
}

void RsBoardView::_fillInSight() {
    // The first frame builds only the cards in sight; the rows beyond come in the next turns.
    for (auto& [list, live] : std::exchange(_inSight, {})) {
        if (!list) continue;
        list->setCacheExtent(0);
        _fill(list, *live);
    }
}

// Brings one empty column to life: sort its cards, complete a postponed header, let the model
// report its rows, then restore the scroll offset. The offset comes last because a list without
// rows has nothing to scroll.
void RsBoardView::_fill(RsBdColumnList* list, bool& live) {
    const QString key = list->property("rsColumn").toString();
    _sortColumn(key);
    if (QWidget* head = _heads.value(key); head && head->property("rsHeadLater").isValid()) {
        const int count = head->property("rsHeadLater").toInt();
        // An invalid QVariant removes the dynamic property, so the header is filled once even if
        // _fill should meet it again.
        head->setProperty("rsHeadLater", QVariant());
        _fillHead(head, key, count);
        for (QWidget* w : head->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
        // The header's height asks for its list's: the list follows, as if built so.
        list->setFixedHeight(_listHeight(key));
    }
    // The model's counting function reads this flag, so it has to be set before the reset makes
    // the list ask for its rows.
    live = true;
    if (auto* model = dynamic_cast<CountedRowModel*>(list->model())) model->reset();
    list->setScrollOffset(_ctl->vOffsets.value(list->property("rsColumn").toString(), 0));
}

// Builds header, colour bar and an empty list for one column, and queues the list by whether the
// column is in sight. The strip owns the widgets; _heads and _lists only point to them, and _build
// clears both maps when the strip goes.
QWidget* RsBoardView::_column(const QString& key, int index) {
    auto* col = new QWidget;
    col->setObjectName(QStringLiteral("rsBdColumn"));
    col->setProperty("rsColumn", key);
    col->setFixedWidth(kColW);
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const bool story = key == bdStoryKey();
    const int n = story ? int(_stories->size()) : int(_ctl->colCache.value(key).cards.size());
    QWidget* head = _head(key, n, _inSightAt(index), col);
    _heads.insert(key, head);
    v->addWidget(head);
    v->addSpacing(8);
    auto* bar = new QWidget(col);
    bar->setFixedHeight(2);
    bar->setAutoFillBackground(true);
    QPalette bp = bar->palette();
    bp.setColor(QPalette::Window, bdColColor(key));
    bar->setPalette(bp);
    v->addWidget(bar);
    v->addSpacing(10);

    // The row count is fixed here for the life of the list. Row 0 and row count + 1 are spacers
    // and the cards lie between, so 2 cards make 4 rows with cards in rows 1 and 2.
    const int count = story ? int(_stories->size()) : int(_ctl->colCache.value(key).cards.size());
    QPointer<RsBoardView> self(this);
    auto* factory = new RowCellFactory(
        [self, key](int r, QWidget* parent) -> QWidget* { return self ? self->_cell(key, r, parent) : nullptr; },
        [self, count](int r, int) {
            if (!self) return 0;
            const double z = self->zoom();
            // Spacer heights must match those _cell sets, or the list would move when a spacer is
            // built. They are divided by the zoom because the line is in board pixels and the list
            // in units: a line at 400 with zoom 0.5 needs 800 units.
            if (r == 0) return int(std::lround(self->lineY() / z));
            if (r == count + 1) return int(std::lround(std::max(0.0, (self->height() - self->lineY()) / z)));
            return kBdCardGuess;
        });
    auto* list = new RsBdColumnList(col);
    // Shared by the model and the fill queue. While it is false the model reports no rows, so no
    // card is built before _fill.
    auto live = std::make_shared<bool>(false);
    auto* model = new CountedRowModel([count, live] { return *live ? count + 2 : 0; }, list);
    list->setProperty("rsColumn", key);
    (_inSightAt(index) ? _inSight : _pending).push_back({QPointer<RsBdColumnList>(list), live});
    // The factory lives exactly as long as the list that calls it.
    connect(list, &QObject::destroyed, [factory] { delete factory; });
    list->setObjectName(QStringLiteral("rsBdList"));
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setCacheExtent(kCacheExtent);
    list->setModel(model);
    list->setCellFactory(factory);
    list->onMetaWheel = [this](QWheelEvent* e) { _metaWheel(e); };
    list->setFixedHeight(_listHeight(key));
    v->addWidget(list);
    _lists.insert(key, list);
    // Set before the signal is connected, so that what the still empty list makes of this offset
    // does not overwrite the saved one.
    list->setScrollOffset(_ctl->vOffsets.value(key, 0));
    connect(list, &ParagraphListView::scrollOffsetChanged, this, [this, key, list](int offset) {
        // Stands between a list being replaced and the saved offsets, which belong to the new list
        // of the same column.
        if (_lists.value(key) != list) return;
        _ctl->vOffsets[key] = offset;
        _blSchedule();
        _bdOnScroll(key);
    });
    return col;
}

// Makes the widget for one row. The spacers at both ends give the first and last card enough room
// to reach the year line. A card is wrapped in a year marker under its column and date label, and
// that marker is what chips and alignment measure.
QWidget* RsBoardView::_cell(const QString& key, int r, QWidget* parent) {
    const bool story = key == bdStoryKey();
    const RsStoryList& sorted = _storySorted;
    const int count = story ? int(_stories->size()) : int(_ctl->colCache.value(key).cards.size());
    const double z = zoom();
    if (r == 0 || r == count + 1) {
        auto* spacer = new QWidget(parent);
        const double hh = r == 0 ? lineY() / z : std::max(0.0, (height() - lineY()) / z);
        spacer->setFixedHeight(int(std::lround(hh)));
        return spacer;
    }
    const int i = r - 1;
    auto* cell = new RsStack(parent);
    auto* v = cell;
    v->setMargins(QMargins(0, 0, 0, 10));
    if (story) {
        // The row count was fixed when the column was built, so a row past the current data gets
        // an empty cell instead of reading beyond the list.
        if (i >= sorted.size()) return cell;
        const auto& s = sorted[i];
        QWidget* card = _mvStoryCard(_page, s, nullptr);
        bdFaceOn(card, parent);
        v->addWidget(new RsYearProbe(_ctl->probes, key, rsLabel(s->year, s->mon, s->day), card, cell));
        return cell;
    }
    const RsColData& data = _ctl->colCache[key];
    if (i >= data.cards.size()) return cell;
    const auto& e = data.cards[i];
    // The distance to the previous card uses the years alone, as month and day are left out on
    // both sides. The first card has no predecessor and gets neither gap nor gap text.
    const qint64 prev = i > 0 ? rsYmd(data.cards[i - 1]->year, {}, {}).y : kRsNoYear;
    const qint64 cur = rsYmd(e->year, {}, {}).y;
    const double gap = i > 0 ? rsBoardGap(prev, cur) : 0;
    // The gap is added outside the marker and the gap text inside it. The marker's top, which is
    // brought to the line, is therefore the text's upper edge, or the card's where there is no
    // text.
    if (gap > 0) v->addSpacing(int(std::lround(gap)));
    auto* inner = new RsStack;
    auto* iv = inner;
    iv->setSpacing(2);
    const QString gapText = i > 0 ? rsBoardGapText(prev, cur) : QString();
    if (!gapText.isEmpty()) {
        auto* t = new QLabel(gapText, inner);
        t->setObjectName(QStringLiteral("rsBdGapText"));
        t->setFont(rsMarkFont(10, 400));
        QPalette tp = t->palette();
        tp.setColor(QPalette::WindowText, tp.color(QPalette::PlaceholderText));
        t->setPalette(tp);
        iv->addWidget(t);
    }
    QWidget* card = _mvEventCard(_page, e, nullptr);
    bdFaceOn(card, parent);
    iv->addWidget(card);
    v->addWidget(new RsYearProbe(_ctl->probes, key, rsLabel(e->year, e->mon, e->day), inner, cell));
    return cell;
}

QWidget* RsBoardView::_head(const QString& key, int count, bool inSight, QWidget* parent) {
    auto* head = new BdHead(bdColColor(key), parent);
    head->setObjectName(QStringLiteral("rsBdHead"));
    // One height for every header, so the columns' lists start on one line.
    head->setFixedHeight(34);
    auto* h = new QHBoxLayout(head);
    h->setContentsMargins(6, 2, 4, 2);
    h->setSpacing(2);
    // The header of a column out of sight gets its title and buttons when the column is filled,
    // before it can be seen: counting its videos reads each of its cards.
    if (inSight)
        _fillHead(head, key, count);
    else
        head->setProperty("rsHeadLater", count);
    return head;
}

// Fills the layout that _head installed, either at once or from _fill. Video picker, book picker,
// year and add buttons belong to event columns, the close button to video columns and the delete
// button to tracks the user made.
void RsBoardView::_fillHead(QWidget* head, const QString& key, int count) {
    const QColor color = bdColColor(key);
    auto* h = static_cast<QHBoxLayout*>(head->layout());
    const bool story = key == bdStoryKey();
    const QString base = rsVidBase(key);
    const std::optional<QString> vid = rsVidOf(key);

    if (!story) {
        if (QToolButton* picker = _vidPicker(base, head, color)) h->addWidget(picker);
        if (!rsBookCodesOf(base).isEmpty()) h->addWidget(_bookPicker(base, head, color));
    }
    QString title;
    if (story) {
        title = l10n().t(QStringLiteral("rsBoardStoryCount"), QVariantMap{{QStringLiteral("a0"), int(_stories->size())}});
    } else if (vid) {
        title = *vid + u' ' + _vidTitle(*_events, *vid) + u' ' + QString::number(count);
    } else {
        title = rsColLabel(key);
        const auto book = rsColBook().constFind(key);
        if (book != rsColBook().constEnd()) title += QStringLiteral(" · ") + rsBookName(key, *book);
        title += u' ' + QString::number(count);
    }
    auto* label = new QLabel(head);
    label->setObjectName(QStringLiteral("rsBdTitle"));
    label->setFont(rsMarkFont(12, 800));
    QPalette lp = label->palette();
    lp.setColor(QPalette::WindowText, color);
    label->setPalette(lp);
    // Keeps 150 units free for the buttons beside the title. The uncut title stays reachable
    // through the tooltip and the rsFullTitle property.
    label->setText(label->fontMetrics().elidedText(title, Qt::ElideRight, kColW - 150));
    label->setToolTip(title);
    label->setProperty("rsFullTitle", title);
    label->setMinimumWidth(20);
    h->addWidget(label, 1);

    QPointer<RsBoardView> self(this);
    if (!story) {
        auto* year = bdToolButton(rsFirstIcon({QStringLiteral("calendar_month")}, color, 14),
                                  rsKE(QStringLiteral("이 칸의 연도로 가기"), QStringLiteral("Go to a year in this column")),
                                  QStringLiteral("rsBdYearBtn"), head);
        connect(year, &QToolButton::clicked, this, [self, key, year] {
            if (!self || !self->_page || !self->_page->state()) return;
            // Years are taken from the cards at the time of the click, not from those present when
            // the header was made.
            const QList<int> years = rsBdYearsOf(self->_colCards(key).cards);
            QCoro::connect(self->_page->state()->_pickYear(QPointer<QWidget>(year), years), self.data(), [] {});
        });
        h->addWidget(year);
    }
    if (vid) {
        auto* close = bdToolButton(rsFirstIcon({QStringLiteral("close")}, color, 16), {}, QStringLiteral("rsBdRemoveVideo"), head);
        const QString id = *vid;
        connect(close, &QToolButton::clicked, this, [self, base, id] {
            if (!self) return;
            // Waits for the next turn because _changed may replace the strip this button stands
            // in, and the click should be finished by then.
            QTimer::singleShot(0, self, [self, base, id] {
                if (!self) return;
                self->_changed([&] {
                    QStringList& picks = self->_ctl->vids[base];
                    picks.removeAll(id);
                    // An empty pick list is dropped so that it equals no choice at all. Left in
                    // place it would still count in the build signature, which mixes in each entry
                    // of the map.
                    if (picks.isEmpty()) self->_ctl->vids.remove(base);
                });
            });
        });
        h->addWidget(close);
    }
    if (!story) {
        auto* add = bdToolButton(rsFirstIcon({QStringLiteral("add_circle"), QStringLiteral("library_add")}, color, 17),
                                 rsKE(QStringLiteral("이 칸에 사건 넣기"), QStringLiteral("Add an event to this column")),
                                 QStringLiteral("rsBdAddEvent"), head);
        const QStringList members = rsMembers(base);
        // A merged column is no track of its own, so a new event goes to its first member.
        const QString track = members.isEmpty() ? base : members.first();
        connect(add, &QToolButton::clicked, this, [self, track] {
            if (!self || !self->_page || !self->_page->state()) return;
            RsEventDialogArgs args;
            args.track = track;
            args.books = self->_page->state()->_books;
            QCoro::connect(_eventDialog(self->_page->state(), std::move(args)), self.data(), [] {});
        });
        h->addWidget(add);
    }
    if (rsUserMade().contains(base)) {
        auto* del = bdToolButton(rsFirstIcon({QStringLiteral("delete"), QStringLiteral("delete_outline")}, color, 17),
                                 rsKE(QStringLiteral("이 칸 지우기"), QStringLiteral("Delete this column")),
                                 QStringLiteral("rsBdDeleteColumn"), head);
        connect(del, &QToolButton::clicked, this, [self, base] {
            if (!self || !self->_page || !self->_page->state()) return;
            QCoro::connect(self->_page->state()->_rsDeleteUserTrack(base), self.data(), [] {});
        });
        h->addWidget(del);
    }
}

// Returns null when the column has no videos, and the caller then leaves the button out. The text
// shows the total without a pick, and picked over total otherwise, such as 2/5.
QToolButton* RsBoardView::_vidPicker(const QString& base, QWidget* parent, const QColor& color) {
    const QList<RsBdVideo> videos = rsBdVideosOf(base, *_events, _trackIndex());
    if (videos.isEmpty()) return nullptr;
    const QStringList picked = _ctl->vids.value(base);
    const QString n = QString::number(videos.size());
    const QString text = picked.isEmpty() ? (bdKo() ? QStringLiteral("영상 ") + n : l10n().tF(QStringLiteral("{0} videos"), {n}))
                                          : QString::number(picked.size()) + u'/' + n;
    auto* b = bdToolButton(rsFirstIcon({QStringLiteral("videocam"), QStringLiteral("movie")}, color, 14),
                           rsKE(QStringLiteral("영상 고르기(여러 개 고르면 칸이 늘어남)"),
                                QStringLiteral("Pick videos (several = more columns)")),
                           QStringLiteral("rsBdVideoPicker"), parent);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setFont(rsMarkFont(11, 800));
    b->setPopupMode(QToolButton::InstantPopup);
    b->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:rgba(%2,%3,%4,0.15);border:1px solid rgba(%2,%3,%4,0.5);"
                                    "border-radius:8px;padding:1px 4px;}")
                         .arg(color.name())
                         .arg(color.red())
                         .arg(color.green())
                         .arg(color.blue()));
    auto* menu = new QMenu(b);
    menu->setObjectName(QStringLiteral("rsBdVideoMenu"));
    // Its items are made on the first opening: a board builds many headers and opens few menus.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, base, videos, picked] {
        // The picks were captured with the header and still hold when the menu opens: changing
        // them alters the signature, which brings a new header and a new menu.
        if (menu->isEmpty()) _fillVideoMenu(menu, base, videos, picked);
    });
    b->setMenu(menu);
    return b;
}

// The first entry clears the picks and gives one column for all videos; the others switch one
// video on or off. The changes run in the next turn, after the menu has finished with the click.
void RsBoardView::_fillVideoMenu(QMenu* menu, const QString& base, const QList<RsBdVideo>& videos, const QStringList& picked) {
    QPointer<RsBoardView> self(this);
    QAction* all = menu->addAction(rsKE(QStringLiteral("모든 영상 (칸 하나)"), QStringLiteral("All videos (one column)")));
    all->setCheckable(true);
    all->setChecked(picked.isEmpty());
    connect(all, &QAction::triggered, this, [self, base] {
        if (!self) return;
        QTimer::singleShot(0, self, [self, base] {
            if (self) self->_changed([&] { self->_ctl->vids.remove(base); });
        });
    });
    menu->addSeparator();
    for (const RsBdVideo& v : videos) {
        QAction* a = menu->addAction(v.id + QStringLiteral("  ") + v.title);
        a->setCheckable(true);
        a->setChecked(picked.contains(v.id));
        a->setData(v.id);
        const QString id = v.id;
        connect(a, &QAction::triggered, this, [self, base, id] {
            if (!self) return;
            QTimer::singleShot(0, self, [self, base, id] {
                if (!self) return;
                self->_changed([&] {
                    QStringList& picks = self->_ctl->vids[base];
                    // A new pick goes to the end, so the list keeps the order in which videos were
                    // chosen.
                    if (picks.contains(id))
                        picks.removeAll(id);
                    else
                        picks << id;
                    if (picks.isEmpty()) self->_ctl->vids.remove(base);
                });
            });
        });
    }
}

// The icon shows whether a book is chosen. It need not be updated in place, because the chosen
// book is part of the column's hash and a change makes the header anew.
QToolButton* RsBoardView::_bookPicker(const QString& base, QWidget* parent, const QColor& color) {
    const auto chosen = rsColBook().constFind(base);
    const bool any = chosen != rsColBook().constEnd();
    auto* b = bdToolButton(rsFirstIcon(any ? QStringList{QStringLiteral("book"), QStringLiteral("menu_book")}
                                      : QStringList{QStringLiteral("book_outlined"), QStringLiteral("menu_book")},
                                  color, 15),
                           rsKE(QStringLiteral("해당 책에서만 보기"), QStringLiteral("Show only from a book")),
                           QStringLiteral("rsBdBookPicker"), parent);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setProperty("rsBookChosen", any);
    auto* menu = new QMenu(b);
    menu->setObjectName(QStringLiteral("rsBdBookMenu"));
    QFont f = menu->font();
    f.setPointSizeF(12.5);
    menu->setFont(f);
    connect(menu, &QMenu::aboutToShow, this, [this, menu, base] {
        if (menu->isEmpty()) _fillBookMenu(menu, base);
    });
    b->setMenu(menu);
    return b;
}

// The entries act as a single choice although each is checkable: inserting a code replaces the
// column's former one, and the first entry removes it so that cards from all books show.
void RsBoardView::_fillBookMenu(QMenu* menu, const QString& base) {
    const auto chosen = rsColBook().constFind(base);
    const bool any = chosen != rsColBook().constEnd();
    QPointer<RsBoardView> self(this);
    QAction* all = menu->addAction(rsKE(QStringLiteral("전체 (모두 병합)"), QStringLiteral("All (merged)")));
    all->setCheckable(true);
    all->setChecked(!any);
    connect(all, &QAction::triggered, this, [self, base] {
        if (!self) return;
        QTimer::singleShot(0, self, [self, base] {
            if (self) self->_changed([&] { rsColBook().remove(base); });
        });
    });
    menu->addSeparator();
    for (const QString& code : rsBookCodesOf(base)) {
        QAction* a = menu->addAction(rsBookName(base, code));
        a->setCheckable(true);
        a->setChecked(any && *chosen == code);
        a->setData(code);
        connect(a, &QAction::triggered, this, [self, base, code] {
            if (!self) return;
            QTimer::singleShot(0, self, [self, base, code] {
                if (self) self->_changed([&] { rsColBook().insert(base, code); });
            });
        });
    }
}

void RsBoardView::_metaWheel(QWheelEvent* event) {
    const double dy = wheelDy(*event);
    // A zero step is no turn of the wheel.
    if (dy == 0 || !std::isfinite(dy)) return;
    // Multiplying and dividing by the same factor lets opposite steps cancel out: from 1 a
    // positive step gives about 0.91 and a negative one returns to 1, unless setZoom's limits cut
    // a step short.
    setZoom(dy > 0 ? zoom() / 1.1 : zoom() * 1.1);
}

void RsBoardView::wheelEvent(QWheelEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() | QGuiApplication::queryKeyboardModifiers();
    if (mods & Qt::MetaModifier) _metaWheel(event);
    // Accepted with or without Meta, so a wheel turn that reaches the board does not go on to the
    // widgets around it.
    event->accept();
}

bool RsBoardView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && _hsv && watched == _hsv->viewport()) {
        auto* we = static_cast<QWheelEvent*>(event);
        // Caught ahead of the strip's viewport, which would otherwise receive the turn itself.
        // Returning true ends the event here.
        if ((we->modifiers() | QGuiApplication::queryKeyboardModifiers()) & Qt::MetaModifier) {
            _metaWheel(we);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RsBoardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_page && _page->state()) _page->state()->_mvBoardH = height();
    _zoomBox->setGeometry(rect().adjusted(0, kBdLockBand, 0, 0));
    // List heights come before the filling, so cards waiting for a first size are laid out once at
    // the right height. Overlay and chips follow, as they depend on the new line position.
    for (auto it = _lists.begin(); it != _lists.end(); ++it) it.value()->setFixedHeight(_listHeight(it.key()));
    _respace();
    if (height() > 0) _fillInSight();
    _layoutOverlay();
    _blSchedule();
}

// The height, in units, that lets a column reach down the board. At 800 px and zoom 1 with a
// header hint of 34, it is 800 - 34 for the lock band, - 54 for the header, - 30 for the margins,
// so 682; at zoom 0.5 it is 1448. It does not go below 120.
int RsBoardView::_listHeight(const QString& column) const {
    const double boardH = (height() > 0 ? height() : (_page && _page->state() ? _page->state()->_mvBoardH : 620)) - kBdLockBand;
    const QWidget* head = _heads.value(column);
    // Header, its bar and spacing, and the strip's margins, all in units as the body is.
    const int headH = head ? head->sizeHint().height() + 20 : 54;
    return int(std::max(120.0, boardH / zoom() - headH - 30));
}

void RsBoardView::_applyZoom() {
    // Heights and spacers are redone only when the box still has another zoom, since _build comes
    // through here on each unchanged build. The chips are recomputed either way.
    if (_zoomBox->zoom() != zoom()) {
        _zoomBox->setZoom(zoom());
        for (auto it = _lists.begin(); it != _lists.end(); ++it) it.value()->setFixedHeight(_listHeight(it.key()));
        _respace();
        _layoutOverlay();
    }
    _blSchedule();
}

void RsBoardView::_respace() {
    // The spacers above and below the cards follow the line: their cells are made again.
    for (RsBdColumnList* list : std::as_const(_lists)) {
        auto* model = dynamic_cast<CountedRowModel*>(list->model());
        if (!model) continue;
        model->touch(0);
        model->touch(list->rowCount() - 1);
    }
}

void RsBoardView::_layoutOverlay() {
    const double y = lineY();
    // The strip is 14 high and centred on the line. With the line at 400 it covers 393 to 407, and
    // the chips, 20 high, stand from 376 to 396, just above the red stroke.
    _line->setGeometry(0, int(std::lround(y - 7)), width(), 14);
    // Publishes the line's pixel position on the controller beside the fraction it came from;
    // lineY() itself reads the fraction.
    _ctl->lineY = y;
    _lock->adjustSize();
    _lock->move(std::max(0, width() - _lock->width() - 16), (kBdLockBand - _lock->height()) / 2);
    for (QWidget* c : _chips) c->move(c->x(), int(std::lround(y - 24)));
}

void RsBoardView::dragLine(double dy) {
    const double h = height();
    if (h <= 0) return;
    // Adds the step to the drawn position, not to the raw fraction, so the line answers at once
    // after it was held at a limit. On a board 1000 high, 20 px down from 400 stores 0.42.
    _ctl->lineF = std::clamp((lineY() + dy) / h, 0.08, 0.92);
    _respace();
    _layoutOverlay();
    _blSchedule();
}

void RsBoardView::toggleLock() {
    const bool lock = _ctl->scroll != u"year";
    _ctl->scroll = lock ? QStringLiteral("year") : QStringLiteral("free");
    _refreshLock();
    // On locking, the first column in key order that has a chip sets the year and the others are
    // aligned to it. It is passed as the one to skip, so it stays put itself.
    if (lock && !_ctl->blHits.isEmpty()) {
        const QString first = _ctl->blHits.firstKey();
        if (const auto k = _bdYearAtLine(first)) _boardAlignTo(*k, first);
    }
}

void RsBoardView::_refreshLock() {
    const bool locked = _ctl->scroll == u"year";
    _lock->setChecked(locked);
    _lock->setText(locked ? QStringLiteral("Lock") : QStringLiteral("Unlock"));
    _lock->setIcon(rsFirstIcon(locked ? QStringList{QStringLiteral("lock")} : QStringList{QStringLiteral("lock_open")},
                          locked ? QColor::fromRgba(kBdLockGold) : palette().color(QPalette::PlaceholderText), 15));
    _lock->setToolTip(locked ? rsKE(QStringLiteral("잠금: 한 칸을 넘기거나 연도를 고르면 다른 칸이 중심선의 그 연도로 맞춰집니다"),
                                    QStringLiteral("Locked: other columns follow the year at the line"))
                             : rsKE(QStringLiteral("풀림: 칸마다 따로 넘깁니다"),
                                    QStringLiteral("Unlocked: each column scrolls on its own")));
    _lock->setStyleSheet(locked ? QStringLiteral("QToolButton{background:rgba(224,176,64,0.2);border-radius:14px;padding:2px 8px;}")
                                : QStringLiteral("QToolButton{border-radius:14px;padding:2px 8px;}"));
    // Lock and Unlock differ in width, so the button is sized and set against the right edge
    // again.
    _layoutOverlay();
}

// --- markers, chips and alignment ----------------------------------------------------------------

namespace {

struct BdMark {
    QString label;
    QPointF p;
};

// The markers of the columns `wanted` takes (of every column without it): a marker's place walks
// its parents, and a board holds the markers of a score of columns.
QHash<QString, QList<BdMark>> bdMarksByColumn(const RsBoardView* board,
                                              const std::function<bool(const QString&)>& wanted = {}) {
    QHash<QString, QList<BdMark>> out;
    for (RsYearProbe* probe : board->ctl()->probes->members()) {
        if (wanted && !wanted(probe->column())) continue;
        // Markers without a place on the current strip are left out, such as those of hidden cells
        // or of a strip that waits for deletion.
        if (const auto r = board->markerRect(probe)) out[probe->column()].push_back({probe->label(), r->topLeft()});
    }
    return out;
}

} // namespace

std::optional<QRectF> RsBoardView::markerRect(const RsYearProbe* probe) const {
    return rectOnBoard(probe);
}

// Converts a widget's place from strip units to board pixels: first to the strip, then through the
// zoom box's transform, then by the viewport's offset on the board. Results can be compared with
// lineY() directly. A widget outside the current strip has no place and gives nullopt.
std::optional<QRectF> RsBoardView::rectOnBoard(const QWidget* widget) const {
    QWidget* strip = _zoomBox ? _zoomBox->child() : nullptr;
    if (!widget || !strip || !strip->isAncestorOf(widget)) return std::nullopt;
    // A dropped cell waits hidden for its deletion: it is no longer on screen.
    if (!widget->isVisibleTo(strip)) return std::nullopt;
    const QRectF units(QPointF(widget->mapTo(strip, QPoint(0, 0))), QSizeF(widget->size()));
    const QRectF inBox = _zoomBox->viewportTransform().mapRect(units);
    return inBox.translated(QPointF(_zoomBox->viewport()->mapTo(this, QPoint(0, 0))));
}

// The year key of the card at the line: the lowest marker whose top is at or above it. With the
// line at 400 and markers at 120, 396 and 520, the one at 396 counts. The 2 px of tolerance absorb
// rounding. No such marker, or a label without a year, gives nullopt.
std::optional<qint64> RsBoardView::_bdYearAtLine(const QString& column) const {
    if (width() <= 0 || height() <= 0) return std::nullopt;
    const double y = lineY();
    const auto marks = bdMarksByColumn(this, [&column](const QString& c) { return c == column; });
    // Held by name: `best` points into it after the loop.
    const QList<BdMark> mine = marks.value(column);
    const BdMark* best = nullptr;
    for (const BdMark& m : mine)
        if (m.p.y() <= y + 2 && (!best || m.p.y() > best->p.y())) best = &m;
    if (!best) return std::nullopt;
    const qint64 k = _yOfLabel(best->label);
    if (k == kRsNoYear) return std::nullopt;
    return k;
}

// Moves the other columns so that their first card at or after the key stands at the line, and
// tells whether an offset changed. Callers must raise busy first; otherwise the scroll signals
// sent from here would enter _bdOnScroll and start further alignment.
bool RsBoardView::_pass(qint64 key, const QString& skip, bool settle) {
    const double y = lineY();
    // The pass of each update of a drag moves the columns in sight alone: one out of sight would
    // build the cards of its new place for nobody to see, and the settling passes that follow the
    // drag bring it to the year all the same.
    const QRectF sight(rect());
    QSet<QString> inSight;
    if (!settle)
        for (auto it = _lists.constBegin(); it != _lists.constEnd(); ++it)
            if (const std::optional<QRectF> at = rectOnBoard(it.value()); at && at->intersects(sight)) inSight.insert(it.key());
    const auto marks = settle ? bdMarksByColumn(this)
                              : bdMarksByColumn(this, [&inSight](const QString& c) { return inSight.contains(c); });
    bool moved = false;
    for (auto it = _ctl->bdKeys.constBegin(); it != _ctl->bdKeys.constEnd(); ++it) {
        const QString& column = it.key();
        const QList<qint64>& keys = it.value();
        if (column == skip || keys.isEmpty()) continue;
        RsBdColumnList* list = _lists.value(column);
        if (!list || list->rowCount() == 0 || list->viewport()->height() <= 0) continue;
        if (!settle && !inSight.contains(column)) continue;
        const QList<BdMark> mine = marks.value(column);
        // A settling pass leaves a column alone while none of its cards is built, as there is no
        // marker to measure from.
        if (settle && mine.isEmpty()) continue;
        const int current = list->scrollOffset();
        // Markers stand in board pixels, the list scrolls in units.
        const double z = zoom();
        const int maxExt = list->maxScrollOffset();
        qsizetype f = -1;
        // Undated cards are passed over. If no card is as late as the key, f stays -1 and the
        // column goes to its end.
        for (qsizetype i = 0; i < keys.size(); ++i)
            if (keys[i] != kRsNoYear && keys[i] >= key) {
                f = i;
                break;
            }
        double target = maxExt;
        if (f >= 0) {
            const qint64 h = keys[f];
            std::optional<double> m;
            // Several cards can share a key; the topmost of their markers is used, so that the
            // group starts at the line.
            for (const BdMark& mk : mine)
                if (_yOfLabel(mk.label) == h && (!m || mk.p.y() < *m)) m = mk.p.y();
            if (!m) {
                // The wanted card is not built, so its place is estimated from its share of the
                // content. Card 50 of 200 in 22000 units gives 5500; with the line at 400 and zoom
                // 1, 320 comes off and the target is 5180. Landing near it gets markers built that
                // the next settling pass can measure.
                target = double(f) / double(keys.size()) * (maxExt + list->viewport()->height()) - (y - 80) / z;
            } else {
                // Within 2 px counts as arrived. Without this margin, rounding could keep the
                // column moving until the passes run out.
                if (settle && std::abs(*m - (y - 4)) < 2) continue;
                // The goal is 4 px above the line. With the line at 400, a marker at 496 is 100 px
                // too low; at zoom 0.5 that is 200 units, so offset 1000 becomes 1200.
                target = current + (*m - (y - 4)) / z;
            }
        }
        const int t = int(std::lround(std::clamp(target, 0.0, double(maxExt))));
        // A drag's jump that lands beyond every cell the column holds builds the cells in sight
        // alone: a frame of the drag does not lay out the rows around them for nobody to see yet.
        if (!settle && std::abs(t - current) > list->viewport()->height() + kCacheExtent && !_cutCache.contains(column)) {
            list->setCacheExtent(0);
            _cutCache.insert(column);
        }
        if (std::abs(t - current) >= 1) {
            list->setScrollOffset(t);
            moved = true;
        }
    }
    return moved;
}

// A single quick pass for a scroll in progress, without the follow-up passes of _boardAlignTo. It
// may land on an estimate, which the settling after the scroll corrects.
bool RsBoardView::_bdAlignPass(qint64 key, const QString& skip) {
    if (width() <= 0 || height() <= 0) return false;
    ++_passes;
    return _pass(key, skip, false);
}

void RsBoardView::_boardAlignTo(qint64 year, const QString& skip) {
    // A bare year is turned into the key form the cards use: 1592 becomes 15920000, while 15920413
    // passes unchanged. The no-year value is tested first and handed on as it is.
    const qint64 key = (year != kRsNoYear && std::abs(year) < 20000) ? year * 10000 : year;
    // Raised here and lowered at the end of _alignStep, so the scrolls of the passes in between
    // are not taken for the user's. It is a count and not a flag because alignments can overlap.
    ++_ctl->busy;
    _alignStep(key, skip, 0, ++_alignToken);
}

// Runs one settling pass per event-loop turn, so that the cells at the new offsets can be built
// and measured before the next. It ends when a pass moves nothing or kMaxPasses is reached; an
// unmounted or sizeless board ends at once, and still lowers busy and emits alignFinished.
void RsBoardView::_alignStep(qint64 key, QString skip, int pass, int token) {
    const bool mounted = !_page || (_page->state() && _page->state()->mounted());
    bool again = false;
    if (mounted && width() > 0 && height() > 0) {
        again = _pass(key, skip, true) && pass + 1 < kMaxPasses;
    }
    if (again) {
        QPointer<RsBoardView> self(this);
        QTimer::singleShot(0, this, [self, key, skip, pass, token] {
            if (self) self->_alignStep(key, skip, pass + 1, token);
        });
        return;
    }
    _ctl->busy = std::max(0, _ctl->busy - 1);
    // After the last pass: the rows that come around the viewport then keep the cards where the
    // passes put them.
    _restoreCaches();
    _blSchedule();
    Q_EMIT alignFinished();
}

// Follows a user's scroll while locked. The columns in sight are moved at once by a quick pass,
// and the timer is restarted so that fireFollow settles the rest after the scrolling stops. In
// free mode, or during an alignment, nothing happens.
void RsBoardView::_bdOnScroll(const QString& column) {
    if (_ctl->busy > 0 || _ctl->scroll != u"year") return;
    if (const auto k = _bdYearAtLine(column)) {
        // Moving the other lists calls this method again through their signals; the raised count
        // makes those calls return at the first line.
        ++_ctl->busy;
        _bdAlignPass(*k, column);
        --_ctl->busy;
    }
    _followCol = column;
    _followT.start();
}

// Settles the columns on the year of the one last scrolled, and returns false when no scroll is
// waiting or the page is not mounted. The waiting column is taken out first, so one scroll is
// settled once.
bool RsBoardView::fireFollow() {
    if (_followCol.isEmpty()) return false;
    // Called directly, the method may run ahead of its timer, which then has nothing left to do.
    _followT.stop();
    const QString column = std::exchange(_followCol, QString());
    const bool mounted = !_page || (_page->state() && _page->state()->mounted());
    if (!mounted) return false;
    // An alignment restores the shortened cache extents at its end. Without a year at the line
    // none is started, so they are restored here.
    if (const auto k = _bdYearAtLine(column))
        _boardAlignTo(*k, column);
    else
        _restoreCaches();
    return true;
}

void RsBoardView::_restoreCaches() {
    for (const QString& column : std::exchange(_cutCache, {}))
        if (RsBdColumnList* list = _lists.value(column)) list->setCacheExtent(kCacheExtent);
}

// Gathers the requests of one turn into a single computation, since a locked drag can move many
// lists at once.
void RsBoardView::_blSchedule() {
    if (_blPending) return;
    _blPending = true;
    QPointer<RsBoardView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        // Cleared before computing, so that a request made during the computation is queued and
        // not lost.
        self->_blPending = false;
        self->_blCompute();
    });
}

// Finds, for each column near the board, the lowest marker at or above the line and keeps its
// label and x position as the column's chip.
void RsBoardView::_blCompute() {
    if (_page && !(_page->state() && _page->state()->mounted())) return;
    if (width() <= 0 || height() <= 0) return;
    const double y = lineY();
    QMap<QString, std::pair<QString, double>> hits;
    QHash<QString, double> bestY;
    // A chip is taken from a marker between 340 px left of the board and its right edge: a column
    // whose list lies wholly outside has none, and reading its markers was most of this on a wide
    // board.
    QSet<QString> near;
    for (auto it = _lists.constBegin(); it != _lists.constEnd(); ++it)
        if (const std::optional<QRectF> at = rectOnBoard(it.value()); at && at->right() >= -340 && at->left() <= width())
            near.insert(it.key());
    const auto marks = bdMarksByColumn(this, [&near](const QString& c) { return near.contains(c); });
    for (auto it = marks.constBegin(); it != marks.constEnd(); ++it) {
        for (const BdMark& m : it.value()) {
            if (m.p.x() < -340 || m.p.x() > width() || m.p.y() > y) continue;
            const auto b = bestY.constFind(it.key());
            // Keeps the nearest marker so far; of two at the same height the first one stays.
            if (b != bestY.constEnd() && m.p.y() <= *b) continue;
            bestY.insert(it.key(), m.p.y());
            hits.insert(it.key(), {m.label, m.p.x()});
        }
    }
    // Equal hits alone do not suffice for stopping. They live on the controller, so a new view can
    // find them unchanged while it has no chips yet; the second test compares whether both sides
    // are empty or both filled.
    if (hits == _ctl->blHits && !_chips.isEmpty() == !hits.isEmpty()) return;
    _ctl->blHits = std::move(hits);
    _rebuildChips();
    Q_EMIT chipsChanged();
}

void RsBoardView::_rebuildChips() {
    // The chips already on the line take the new labels and places: a drag changes a label at
    // every card that passes the line, and a new widget each time came and went under the pointer.
    QList<QWidget*> kept = std::exchange(_chips, {});
    const int top = int(std::lround(lineY() - 24));
    QPointer<RsBoardView> self(this);
    for (auto it = _ctl->blHits.constBegin(); it != _ctl->blHits.constEnd(); ++it) {
        const QString& label = it.value().first;
        BdChip* chip = nullptr;
        if (!kept.isEmpty()) {
            // The cast holds because this method alone adds to _chips, and it adds nothing but
            // BdChip. A reused chip may move to another column, hence the new label, column
            // property and position.
            chip = static_cast<BdChip*>(kept.takeFirst());
            chip->setLabel(label);
        } else {
            chip = new BdChip(label, [self](const QString& tapped) {
                if (self) self->_boardAlignTo(_yOfLabel(tapped));
            }, this);
        }
        chip->setProperty("rsColumn", it.key());
        chip->move(int(std::lround(it.value().second + 6)), top);
        chip->show();
        chip->raise();
        _chips << chip;
    }
    // Chips left over when fewer columns have a hit are deleted; those reused were taken out of
    // the list before.
    qDeleteAll(kept);
    // Each chip was raised in turn, so the lock is lifted again to stay uncovered and clickable.
    _lock->raise();
}

} // namespace zelvora
