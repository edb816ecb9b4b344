/*
 * Draws a list of events as rows grouped by era, painting just the part in view and keeping the
 * current era's header pinned at the top. Breaking text into lines is slow, so rows with equal
 * texts share a Slot whose height starts as a guess, is measured at once near the view and
 * elsewhere in batches on a worker thread. _layout() builds the items, _place() turns heights into
 * positions and a scroll range, and _anchor() remembers what should stay put while heights change.
 * A slot is up to date when its width equals _width. Slots and items change on the UI thread
 * alone; the worker gets copies of the texts.
 */
#include "ui/chronology/chrono_timeline_view.h"

#include "services/records/chrono_era.h"
#include "ui/chronology/chrono_image_loader.h"
#include "ui/chronology/chrono_scroll.h"
#include "ui/records/research_chip.h"
#include "util/when_finished.h"

#include <QEasingCurve>
#include <QFuture>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QThreadPool>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace zelvora {

// A row's height with the lines of its title and note as they are drawn.
struct ChronoRowLines {
    int h = 0;
    QStringList title;
    QStringList note;
};

namespace {

// Events of this track get a parchment-coloured card and no thumbnail, even when they have images.
const QString kWritingsTrack = QStringLiteral("솔바르의 저작");
constexpr int kRowGap = 8;
constexpr int kPad = 10;
// Blank space under the last row, part of the scroll range unless the list is empty.
constexpr int kEndSpace = 80;
// Rows a width change measures at once when that is all of them; beyond, near the view only.
constexpr int kInlineRows = 48;
// Rows one worker task measures: a few milliseconds, so a stale width is given up soon.
constexpr int kChunkRows = 256;

QFont timelineFont(int pixelSize, int weight) {
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QSize thumbSize(bool wide) { return wide ? QSize(170, 120) : QSize(122, 92); }

// The width left for title and note. It has to agree with the card arithmetic in _paintRow(), or
// lines measured here would not fit where they are drawn. A wide thumbnail takes 180 pixels: 170
// for the picture and 10 of padding.
int textWidth(int width, bool thumb, bool wide) {
    return width - ChronoTimelineView::kStripWidth - 8 - 2 * kPad - (thumb ? thumbSize(wide).width() + kPad : 0);
}

struct RowFonts {
    QFont date = timelineFont(14, 900);
    QFont title = timelineFont(15, 700);
    QFont note = timelineFont(12, 400);
};

// A note's lines stand 1.4 times its size apart; the row's height counts them so.
int noteLineHeight(const QFont& note) { return qRound(note.pixelSize() * 1.4); }

// Adds up the same steps that _paintRow() walks down with its `ty`, so a change of spacing must be
// made in both. A thumbnail sets a least height: 120 + 20 = 140 pixels in a wide view, 92 + 20 =
// 112 in a narrow one.
int composedHeight(int titleLines, int noteLines, bool hasNote, bool thumb, bool wide, const RowFonts& f) {
    int h = kPad + QFontMetrics(f.date).lineSpacing() + 4;
    h += titleLines * QFontMetrics(f.title).lineSpacing();
    if (hasNote) h += 4 + noteLines * noteLineHeight(f.note);
    h += kPad;
    if (thumb) h = std::max(h, thumbSize(wide).height() + 2 * kPad);
    return h;
}

// Text broken into at most `maxLines` lines that fit `width`, a line break of the text ending a
// line, the last cut with an ellipsis when text is left over.
QStringList linePieces(const QFontMetrics& fm, const QString& text, int width, int maxLines) {
    QStringList pieces;
    QString rest = text;
    for (int line = 0; line < maxLines && !rest.isEmpty(); ++line) {
        // A round takes one line from the front of `rest` and looks no further than the next line
        // break; an empty paragraph therefore uses up a line as well.
        const qsizetype end = rest.indexOf(QLatin1Char('\n'));
        const QString para = end < 0 ? rest : rest.left(end);
        qsizetype fit = para.size();
        if (fm.horizontalAdvance(para) > width) {
            // The longest prefix that fits, broken at a space when one is near.
            qsizetype lo = 1, hi = para.size();
            // Binary search for the longest prefix that fits. `lo` starts at 1, so at least one
            // character is taken even when none fits and the text always gets shorter. `mid`
            // rounds up because with `hi` = `lo` + 1 a `mid` equal to `lo` would never end the
            // loop.
            while (lo < hi) {
                const qsizetype mid = (lo + hi + 1) / 2;
                if (fm.horizontalAdvance(para.left(mid)) <= width) lo = mid;
                else hi = mid - 1;
            }
            fit = lo;
            // With 20 characters fitting, a space at index 17 moves the break to 18 and the
            // trailing space is trimmed below; a space at index 5 lies in the first half, so the
            // word is cut at 20 rather than leaving a very short line.
            const qsizetype space = para.lastIndexOf(QLatin1Char(' '), fit - 1);
            if (space > fit / 2) fit = space + 1;
        }
        QString piece = para.left(fit);
        const QString cut = para.mid(fit);
        // When the paragraph was used up, its line break is skipped too: "ab\ncd" leaves "cd", not
        // "\ncd", which would add an empty line.
        rest = rest.mid(fit == para.size() && end >= 0 ? fit + 1 : fit);
        // If the cut part is empty, the text left over lies behind a line break and the piece may
        // fit as it is, so the ellipsis is added by hand. Otherwise the whole paragraph is too
        // wide and elidedText() puts the ellipsis in.
        if (line == maxLines - 1 && !rest.isEmpty())
            piece = fm.elidedText(cut.isEmpty() ? piece + QChar(0x2026) : piece + cut, Qt::ElideRight, width);
        pieces << piece.trimmed();
    }
    return pieces;
}

// The texts and flags that measuring needs, held by value so that the worker reads neither slots
// nor events.
struct RowText {
    QString title;
    QString note;
    bool thumb = false;
    bool wide = true;
};

// Safe on any thread with fonts of that thread.
ChronoRowLines measureRow(const RowText& t, int width, const RowFonts& f) {
    const int textW = textWidth(width, t.thumb, t.wide);
    ChronoRowLines out;
    out.title = linePieces(QFontMetrics(f.title), t.title, textW, 3);
    // Beside a thumbnail the note may have three lines, since the picture makes the row tall
    // anyway; without one it gets two. _heightOf() guesses with the same limits.
    if (!t.note.isEmpty()) out.note = linePieces(QFontMetrics(f.note), t.note, textW, t.thumb ? 3 : 2);
    out.h = composedHeight(int(out.title.size()), int(out.note.size()), !t.note.isEmpty(), t.thumb, t.wide, f);
    return out;
}

// A guess of a text's width on one line: wide letters (Hangul, CJK) about the pixel size, others
// a little over half of it.
double roughAdvance(const QString& text, int pixelSize) {
    // At 15 pixels "ab" counts as 16.5 and two Hangul syllables as 30.
    double w = 0;
    for (const QChar c : text)
        w += c.unicode() >= 0x1100 ? pixelSize : 0.55 * pixelSize;
    return w;
}

// An advance of 500 in a width of 200 is 2.5 lines, so 3, or 2 where that is the limit. An empty
// text has no lines, as in linePieces().
int guessedLines(double advance, int textW, int maxLines) {
    if (advance <= 0 || textW <= 0) return 0;
    return std::clamp(int(std::ceil(advance / textW)), 1, maxLines);
}

// Lines drawn one under the other, `spacing` apart, the first at `top`.
void drawPieces(QPainter& p, int left, int top, int width, const QStringList& pieces, int spacing) {
    int y = top;
    for (const QString& piece : pieces) {
        p.drawText(QRect(left, y, width, spacing), Qt::AlignLeft | Qt::AlignVCenter, piece);
        y += spacing;
    }
}

} // namespace

QThreadPool* ChronoTimelineView::measuringPool() {
    // One thread of its own: the global pool decodes the thumbnails the frame is waiting for.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        // The application object owns the pool. The guarded pointer turns null when the pool is
        // destroyed with it, so a later call under a new application makes a new pool.
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(QStringLiteral("chronoRowMeasuring"));
        pool->setMaxThreadCount(1);
    }
    return pool;
}

ChronoTimelineView::ChronoTimelineView(Looks looks, QWidget* parent) : QAbstractScrollArea(parent), _looks(std::move(looks)) {
    setObjectName(QStringLiteral("chronoTimeline"));
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(40);
    // The viewport is the connection's context, so the connection ends with it. Any loaded picture
    // repaints the whole view, whether or not its row is visible.
    connect(&ChronoImageLoader::instance(), &ChronoImageLoader::loaded, viewport(), [this] { viewport()->update(); });
}

void ChronoTimelineView::setEvents(const QList<EvPtr>& shown, bool ko, bool wide) {
    // The language and width flags must be stored before _layout(), because _slotFor() reads them
    // when it chooses the slots.
    _shown = shown;
    _ko = ko;
    _wide = wide;
    // A new list keeps the offset's number, as a list rebuilt in place would.
    _held = true;
    _layout();
    viewport()->update();
}

// Two lookups, the cheaper first: by the event's address, then by the texts themselves. Events
// with equal texts and flags end up with the same slot and are measured once.
ChronoTimelineView::SlotPtr ChronoTimelineView::_slotFor(const EvPtr& e) {
    // The same living object gives the same texts in the same language: no reading of its map.
    const auto it = _known.constFind(e.get());
    // The expiry test matters because a new event can be allocated at the address of a deleted one
    // and would otherwise get the old texts.
    if (it != _known.cend() && !it->ev.expired() && it->ko == _ko && it->wide == _wide) return it->slot;
    RowText t{e->title(), e->note(), e->track() != kWritingsTrack && !e->images().isEmpty(), _wide};
    // The title's length in front marks where the title ends: title "ab" with note "c" gives
    // "2:abc", title "a" with note "bc" gives "1:abc". Without it both would share a slot.
    const QString key = QString(QChar(t.wide ? u'w' : u'n')) + QChar(t.thumb ? u't' : u'-') + QString::number(t.title.size()) +
                        QChar(u':') + t.title + t.note;
    SlotPtr& slot = _slots[key];
    if (!slot) slot = std::make_shared<Slot>(Slot{t.title, t.note, t.thumb, t.wide});
    _known.insert(e.get(), Known{e, _ko, _wide, slot});
    return slot;
}

// Lets the caches outgrow the list before cleaning: 1000 shown events allow 6096 entries. Entries
// of dead events go first because they hold slots too; after that, a use count of 1 means that
// nothing but `_slots` refers to the slot.
void ChronoTimelineView::_prune() {
    const qsizetype keep = 2 * _shown.size() + 4096;
    if (_known.size() > keep) _known.removeIf([](const auto& it) { return it.value().ev.expired(); });
    if (_slots.size() > keep) _slots.removeIf([](const auto& it) { return it.value().use_count() == 1; });
}

void ChronoTimelineView::setSelected(const EvPtr& ev) {
    if (ev == _selected) return;
    _selected = ev;
    viewport()->update();
}

QSize ChronoTimelineView::_thumbSize() const { return thumbSize(_wide); }

int ChronoTimelineView::_heightOf(Slot& s) const {
    // Measured at another width: that height until the worker comes to it.
    if (s.width >= 0) return s.h;
    // The rough advances do not depend on the view's width, so they are worked out once and kept;
    // a negative value means not yet. The sizes 15 and 12 are those of the title and note fonts in
    // RowFonts.
    if (s.titleAdvance < 0) {
        s.titleAdvance = roughAdvance(s.title, 15);
        s.noteAdvance = roughAdvance(s.note, 12);
    }
    static const RowFonts fonts;
    const int textW = textWidth(_width, s.thumb, s.wide);
    return composedHeight(guessedLines(s.titleAdvance, textW, 3), guessedLines(s.noteAdvance, textW, s.thumb ? 3 : 2),
                          !s.note.isEmpty(), s.thumb, s.wide, fonts);
}

void ChronoTimelineView::_layout() {
    _items.clear();
    _rowIndex.clear();
    _sectionCounts.clear();
    _width = viewport()->width();
    // The map sorts the eras by key, while the events inside an era keep the order of `_shown`.
    QMap<int, QList<EvPtr>> byEra;
    for (const EvPtr& e : std::as_const(_shown))
        byEra[_eraKey(e->year())] << e;
    for (auto it = byEra.cbegin(); it != byEra.cend(); ++it) {
        _sectionCounts.insert(it.key(), int(it.value().size()));
        // A header item has neither event nor slot, so code that walks the items must test
        // `header` before using either.
        _items.append(Item{true, it.key(), int(it.value().size()), nullptr, nullptr, 0, kHeaderHeight});
        for (const EvPtr& e : it.value()) {
            _rowIndex.insert(e.get(), int(_items.size()));
            _items.append(Item{false, it.key(), 0, e, _slotFor(e), 0, 0});
        }
    }
    // Comes after the loop, when the new items hold their slots and the use counts show which ones
    // are still needed.
    _prune();
    // An index of -1 keeps the scroll bar's number instead of a row. The items need their
    // positions before _settleView() can search them.
    _place(Anchor{-1, 0, verticalScrollBar()->value()});
    _settleView(viewport()->height() / 2);
    _measureLater();
}

// Names the row at the top of the view and how far the view has scrolled into it. With the view at
// 530 and the row at 500 the delta is 30; if the row moves to 620, _place() scrolls to 650. While
// the offset is held, the plain number is kept.
ChronoTimelineView::Anchor ChronoTimelineView::_anchor() const {
    const int value = verticalScrollBar()->value();
    if (_held || _items.isEmpty()) return Anchor{-1, 0, value};
    const int i = _indexAt(value);
    return Anchor{i, value - _items[i].y, value};
}

// The last item that starts at or above `y`, found by binary search, so positions must be
// ascending. The gap under a row counts as that row. The result is 0 for an empty list too, so
// callers check for that before indexing.
int ChronoTimelineView::_indexAt(int y) const {
    auto it = std::upper_bound(_items.cbegin(), _items.cend(), y, [](int v, const Item& i) { return v < i.y; });
    return it == _items.cbegin() ? 0 : int(it - _items.cbegin()) - 1;
}

void ChronoTimelineView::_place(const Anchor& a) {
    int y = 0;
    for (Item& i : _items) {
        i.y = y;
        if (!i.header) i.h = _heightOf(*i.slot);
        y += i.h + kRowGap;
    }
    _contentHeight = y + (_items.isEmpty() ? 0 : kEndSpace);
    QScrollBar* bar = verticalScrollBar();
    // Changing the range or the value can call scrollContentsBy(), which would take this for a
    // scroll by the user and clear `_held`. The flag is restored on leaving the function.
    const QScopedValueRollback<bool> placing(_placing, true);
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, _contentHeight - viewport()->height()));
    if (a.index >= 0 && a.index < _items.size()) {
        const Item& i = _items[a.index];
        // The delta is limited to the row's new extent: 90 pixels into a row that is now 60 high
        // becomes 67, the last pixel of its gap, so the view does not slip to the next row.
        bar->setValue(i.y + std::min(a.delta, i.h + kRowGap - 1));
    } else {
        bar->setValue(a.value);
    }
}

// Updates the slots alone; the items keep their old heights and positions until the caller runs
// _place().
void ChronoTimelineView::_measure(const std::vector<Slot*>& batch) {
    const RowFonts fonts;
    for (Slot* s : batch) {
        ChronoRowLines lines = measureRow(RowText{s->title, s->note, s->thumb, s->wide}, _width, fonts);
        s->width = _width;
        s->h = lines.h;
        s->titlePieces = std::move(lines.title);
        s->notePieces = std::move(lines.note);
    }
}

// Measures the stale rows from `first` to `last` on the UI thread. The indices may run past either
// end of the list, as reveal() lets them.
void ChronoTimelineView::_settleNear(int first, int last) {
    std::vector<Slot*> todo;
    for (int i = std::max(0, first); i <= last && i < _items.size(); ++i)
        if (!_items[i].header && _items[i].slot->width != _width) todo.push_back(_items[i].slot.get());
    if (todo.empty()) return;
    // Read from the old positions, before _place() moves the rows.
    const Anchor a = _anchor();
    _measure(todo);
    _place(a);
}

void ChronoTimelineView::_settleView(int margin) {
    // A short list is measured whole; a long one where it is seen, until what fills the view is
    // measured (heights that change move the rows below into or out of the view).
    qsizetype stale = 0;
    for (const Item& i : std::as_const(_items))
        if (!i.header && i.slot->width != _width && ++stale > kInlineRows) break;
    if (stale == 0) return;
    if (stale <= kInlineRows) {
        _settleNear(0, int(_items.size()) - 1);
        return;
    }
    // Guessed rows that turn out shorter let further rows into view, so the range is looked up
    // again after each pass. Four passes bound the work; a row still stale after that is broken
    // into lines by _paintRow() itself.
    for (int pass = 0; pass < 4; ++pass) {
        const int top = verticalScrollBar()->value();
        const int first = _indexAt(std::max(0, top - margin));
        const int last = _indexAt(top + viewport()->height() + margin);
        bool stale = false;
        for (int i = first; i <= last && !stale; ++i)
            stale = !_items[i].header && _items[i].slot->width != _width;
        if (!stale) return;
        _settleNear(first, last);
    }
}

void ChronoTimelineView::_measureLater() {
    // One batch is under way at a time. _measured() calls this function again, so the batches
    // follow one another until no stale row is left.
    if (_inFlight || _items.isEmpty()) return;
    // Outward from the row at the top: where the user is likely to go first.
    const int start = _indexAt(verticalScrollBar()->value());
    const int n = int(_items.size());
    std::vector<SlotPtr> batch;
    std::vector<RowText> texts;
    const auto take = [&](int i) {
        if (i < 0 || i >= n || int(batch.size()) >= kChunkRows) return;
        const Item& item = _items[i];
        // Marking the slot as queued keeps it from being taken twice when several rows share it.
        if (item.header || item.slot->width == _width || item.slot->queuedWidth == _width) return;
        item.slot->queuedWidth = _width;
        batch.push_back(item.slot);
        texts.push_back(RowText{item.slot->title, item.slot->note, item.slot->thumb, item.slot->wide});
    };
    take(start);
    for (int d = 1; int(batch.size()) < kChunkRows && (start - d >= 0 || start + d < n); ++d) {
        // The row below goes before the row above at the same distance: from 10 the order is 10,
        // 11, 9, 12, 8.
        take(start + d);
        take(start - d);
    }
    if (batch.empty()) return;
    _inFlight = true;
    // `_width` may change while the worker runs, so the batch carries the width it was started for
    // and _measured() compares the two.
    const int width = _width;
    const QFuture<std::vector<ChronoRowLines>> measuring = QtConcurrent::run(measuringPool(), [texts = std::move(texts), width] {
        // Fonts of this thread: a font shared with the UI thread would cache its engine from both.
        const RowFonts fonts;
        std::vector<ChronoRowLines> rows;
        rows.reserve(texts.size());
        for (const RowText& t : texts)
            rows.push_back(measureRow(t, width, fonts));
        return rows;
    });
    // The results come in the order of the batch, so index k pairs a row with its slot. The shared
    // pointers in the batch keep the slots alive even if a new list drops them meanwhile.
    whenFinished(measuring, this, [this, width, batch = std::move(batch)](const std::vector<ChronoRowLines>& rows) {
        _measured(width, batch, rows);
    });
}

void ChronoTimelineView::_measured(int width, const std::vector<SlotPtr>& batch, const std::vector<ChronoRowLines>& rows) {
    _inFlight = false;
    // The marks are cleared even when the results are thrown away below; otherwise a return to
    // that width would find these slots queued and never measure them.
    for (const SlotPtr& s : batch)
        s->queuedWidth = -1;
    // Heights of a width the view has left are no use now.
    if (width == _width && !_items.isEmpty()) {
        const Anchor a = _anchor();
        for (size_t k = 0; k < batch.size() && k < rows.size(); ++k) {
            Slot& s = *batch[k];
            // _settleNear() may have measured this slot while the batch was running.
            if (s.width == width) continue;
            s.width = width;
            s.h = rows[k].h;
            s.titlePieces = rows[k].title;
            s.notePieces = rows[k].note;
        }
        _place(a);
        // A reveal under way aims at where its row now stands.
        if (_anim && _anim->state() == QAbstractAnimation::Running && _revealing) reveal(_revealing);
        viewport()->update();
    }
    // Starts the next batch, for the new width if the view was resized in between.
    _measureLater();
}

// True when no batch is running and no row's height is a guess or from another width; an empty
// list counts as settled.
bool ChronoTimelineView::settled() const {
    if (_inFlight) return false;
    return std::none_of(_items.cbegin(), _items.cend(), [this](const Item& i) { return !i.header && i.slot->width != _width; });
}

void ChronoTimelineView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The width is the same, so the line breaks still hold, but the page step and scroll range
    // depend on the height and are set again.
    if (viewport()->width() == _width) {
        _place(_anchor());
        return;
    }
    // The row at the top stays where it is; rows near the view are measured at the new width at
    // once, the rest by the worker.
    const Anchor a = _anchor();
    _width = viewport()->width();
    _place(a);
    _settleView(viewport()->height() / 2);
    _measureLater();
}

void ChronoTimelineView::scrollContentsBy(int, int) {
    // The user (or an animation) moved the view: from now on its rows stay put while heights settle.
    if (!_placing) _held = false;
    // The view is painted anew rather than shifted, since the pinned header does not move along
    // with the rows.
    viewport()->update();
}

double ChronoTimelineView::offset() const { return verticalScrollBar()->value(); }
void ChronoTimelineView::setOffset(double y) {
    verticalScrollBar()->setValue(int(std::lround(y)));
    // Set after the value, because setValue() runs scrollContentsBy(), which clears the flag.
    _held = true;
}
int ChronoTimelineView::maxOffset() const { return verticalScrollBar()->maximum(); }

// In viewport coordinates, so the rectangle can lie above or below the visible part. It is empty
// for a null event or one that is not in the list.
QRect ChronoTimelineView::rowRect(const EvPtr& ev) const {
    const auto it = ev ? _rowIndex.constFind(ev.get()) : _rowIndex.cend();
    if (it == _rowIndex.cend()) return {};
    const Item& item = _items[*it];
    return QRect(0, item.y - verticalScrollBar()->value(), viewport()->width(), item.h);
}

EvPtr ChronoTimelineView::eventAt(const QPoint& pos) const {
    const int y = pos.y() + verticalScrollBar()->value();
    if (pos.y() < kHeaderHeight && _headerFor(verticalScrollBar()->value())) return nullptr; // the pinned header
    auto it = std::upper_bound(_items.cbegin(), _items.cend(), y, [](int v, const Item& i) { return v < i.y; });
    if (it == _items.cbegin()) return nullptr;
    --it;
    // Unlike _indexAt(), the gap under a row belongs to no event here, so a click between two
    // cards opens nothing.
    if (it->header || y > it->y + it->h) return nullptr;
    return it->ev;
}

// The last header at or above `y`, that is, the one of the section `y` lies in; null for an empty
// list.
const ChronoTimelineView::Item* ChronoTimelineView::_headerFor(int y) const {
    const Item* found = nullptr;
    for (const Item& i : _items) {
        if (i.y > y) break;
        if (i.header) found = &i;
    }
    return found;
}

int ChronoTimelineView::pinnedEra() const {
    const Item* h = _headerFor(verticalScrollBar()->value());
    return h ? h->era : -1;
}

int ChronoTimelineView::sectionCount(int era) const { return _sectionCounts.value(era); }

void ChronoTimelineView::reveal(const EvPtr& ev, bool animate) {
    const auto it = ev ? _rowIndex.constFind(ev.get()) : _rowIndex.cend();
    if (it == _rowIndex.cend()) return;
    // The rows around the target are measured first, so that it is aimed at where it will stand.
    _settleNear(*it - 8, *it + 8);
    // Read after the rows were settled. Settling moves rows but does not reorder the items, so the
    // index found above still holds.
    const Item& item = _items[*it];
    const int target = chronoAlignedOffset(item.y, item.h, viewport()->height(), 0.3, maxOffset());
    _revealing = ev;
    // An earlier reveal must stop first, or two animations would drive the same scroll bar.
    if (_anim) _anim->stop();
    if (!animate) {
        setOffset(target);
        return;
    }
    _anim = chronoAnimateScroll(verticalScrollBar(), target, 260);
}

void ChronoTimelineView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        if (const EvPtr ev = eventAt(event->position().toPoint())) Q_EMIT activated(ev);
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void ChronoTimelineView::_paintHeader(QPainter& p, const Item& item, int y) const {
    const QRect r(0, y, viewport()->width(), kHeaderHeight);
    p.fillRect(r, _eraColor(item.era));
    const QRect text = r.adjusted(14, 0, -14, 0);
    p.setFont(timelineFont(12, 400));
    QColor dim(Qt::white);
    dim.setAlphaF(0.7);
    p.setPen(dim);
    // The count is measured first, because the label is elided to the room left beside it with 8
    // pixels between them.
    const QString count = QString::number(item.count);
    const int countW = p.fontMetrics().horizontalAdvance(count);
    p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, count);
    p.setFont(timelineFont(13, 800));
    p.setPen(Qt::white);
    const QString label = item.era == kUndatedEraKey ? eraUndatedLabel() : _eraLong(item.era);
    p.drawText(text.adjusted(0, 0, -countW - 8, 0), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(label, Qt::ElideRight, text.width() - countW - 8));
}

void ChronoTimelineView::_paintRow(QPainter& p, const Item& item, int y, const QColor& era) {
    const Ev& e = *item.ev;
    const Slot& slot = *item.slot;
    const int w = viewport()->width();
    const QColor t = _looks.trackColor(e.track());
    const bool writings = e.track() == kWritingsTrack;
    const bool highlighted = item.ev == _selected;

    QColor line = era;
    line.setAlphaF(0.55);
    // Starts one gap above the row, so the pieces of neighbouring rows join into an unbroken line.
    p.fillRect(QRect(15, y - kRowGap, 4, item.h + kRowGap), line);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(t);
    p.drawEllipse(QRectF(11, y + 16, 12, 12));

    const QRectF card(kStripWidth, y, w - kStripWidth - 8, item.h);
    QPainterPath path;
    // Half a pixel inwards puts the middle of a one-pixel border on pixel centres, where
    // antialiasing leaves it sharp.
    path.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    if (writings) {
        QLinearGradient g(card.topLeft(), card.bottomRight());
        g.setColorAt(0, QColor(0xF6EBCF));
        g.setColorAt(1, QColor(0xEBDAB1));
        p.fillPath(path, g);
        p.setPen(QPen(QColor(0xC29B45), highlighted ? 2 : 1.2));
    } else {
        p.fillPath(path, highlighted ? QColor(0xFFF6E0) : QColor(Qt::white));
        QColor border = t;
        border.setAlphaF(0.35);
        p.setPen(QPen(border, 1));
    }
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);

    const bool thumb = slot.thumb;
    const QSize ts = _thumbSize();
    const int left = int(card.left()) + kPad;
    // The same sum as in textWidth(), taken from the card's width.
    const int textW = int(card.width()) - 2 * kPad - (thumb ? ts.width() + kPad : 0);
    int ty = y + kPad;

    p.setFont(timelineFont(14, 900));
    p.setPen(writings ? QColor(0x6B4E16) : era);
    const QString date = e.date();
    const int dateW = p.fontMetrics().horizontalAdvance(date);
    const int dateH = p.fontMetrics().lineSpacing();
    p.drawText(QRect(left, ty, dateW, dateH), Qt::AlignLeft | Qt::AlignVCenter, date);
    int x = left + dateW + (date.isEmpty() ? 0 : 8);
    int badgeW = 0;
    // The 70 pixels at the right are taken from the track label's room: 6 of gap and 64 for the
    // badge.
    if (e.rs() == QLatin1String("new")) badgeW = 70;
    p.setFont(timelineFont(11, 400));
    p.setPen(writings ? QColor(0x8A6A2A) : t);
    const int labelW = std::max(0, left + textW - x - badgeW);
    p.drawText(QRect(x, ty, labelW, dateH), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(_looks.trackLabel(e.track()), Qt::ElideRight, labelW));
    if (badgeW > 0) {
        const QRect badge(left + textW - badgeW + 6, ty + 2, badgeW - 6, dateH - 4);
        p.setPen(QColor(0x4A148C));
        p.setBrush(QColor(0x4A148C));
        p.drawRoundedRect(badge, 4, 4);
        p.setPen(Qt::white);
        p.setFont(timelineFont(10, 600));
        p.drawText(badge, Qt::AlignCenter, researchChipText(false));
        p.setBrush(Qt::NoBrush);
    }
    ty += dateH + 4;

    const QFont titleFont = timelineFont(15, 700);
    const QFont noteFont = timelineFont(12, 400);
    // The lines the row was measured with; a row the view has not settled yet is broken here.
    ChronoRowLines unsettled;
    // Costs a measurement in each paint, so it is done for stale rows alone; a settled row draws
    // the lines its height was computed from.
    if (slot.width != w) unsettled = measureRow(RowText{slot.title, slot.note, slot.thumb, slot.wide}, w, RowFonts());
    const QStringList& titleLines = slot.width == w ? slot.titlePieces : unsettled.title;
    const QStringList& noteLines = slot.width == w ? slot.notePieces : unsettled.note;
    p.setFont(titleFont);
    p.setPen(writings ? QColor(0x4A3510) : QColor(0x1F2A30));
    drawPieces(p, left, ty, textW, titleLines, QFontMetrics(titleFont).lineSpacing());
    ty += int(titleLines.size()) * QFontMetrics(titleFont).lineSpacing();

    if (!noteLines.isEmpty()) {
        p.setFont(noteFont);
        p.setPen(writings ? QColor(0x5C4520) : QColor(0x55606A));
        drawPieces(p, left, ty + 4, textW, noteLines, noteLineHeight(noteFont));
    }

    if (thumb) {
        const QRect box(int(card.right()) - kPad - ts.width(), y + kPad, ts.width(), ts.height());
        // first() needs an image to be there; `thumb` is set in _slotFor() only for events that
        // have one.
        const QString ref = e.images().first();
        QPainterPath clip;
        clip.addRoundedRect(box, 8, 8);
        // The saved state confines the rounded clip to this picture; without the restore below,
        // the rows painted next would be clipped to it.
        p.save();
        p.setClipPath(clip);
        QImage img;
        switch (ChronoImageLoader::instance().image(ref, &img)) {
        case ChronoImageLoader::State::ready: {
            // The backdrop fills the box and is whitened by a fifth (0x33 of 255), and the whole
            // picture is centred on top. A square picture in the 170 × 120 box is drawn 120 × 120
            // with the backdrop showing at both sides.
            p.drawImage(box, ChronoImageLoader::instance().backdrop(ref));
            p.fillRect(box, QColor(255, 255, 255, 0x33));
            const QSize fitted = img.size().scaled(box.size(), Qt::KeepAspectRatio);
            p.drawImage(QRect(box.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted), img);
            break;
        }
        case ChronoImageLoader::State::loading:
            p.fillRect(box, QColor(0xEEEEEE));
            break;
        case ChronoImageLoader::State::failed: {
            // The broken-image mark: a frame with a torn corner.
            p.fillRect(box, QColor(0xF0F0F0));
            p.setPen(QPen(QColor(0x9E9E9E), 2));
            const QRect icon(box.center() - QPoint(14, 12), QSize(28, 24));
            p.drawRect(icon);
            p.drawLine(icon.topLeft() + QPoint(4, 18), icon.topLeft() + QPoint(12, 10));
            p.drawLine(icon.topLeft() + QPoint(12, 10), icon.topLeft() + QPoint(18, 16));
            p.drawLine(icon.topRight() + QPoint(-4, 2), icon.bottomRight() + QPoint(-12, -4));
            break;
        }
        }
        p.restore();
    }
}

void ChronoTimelineView::paintEvent(QPaintEvent*) {
    // What is drawn is measured: a row never shows a guessed height.
    _settleView(0);
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(viewport()->rect(), QColor(0xFAF8F4));
    // Read after _settleView(), which may have moved the scroll bar.
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    // Finds the last item starting at or above the top edge, which may be partly visible; painting
    // goes on from there until an item starts below the bottom edge.
    auto it = std::upper_bound(_items.cbegin(), _items.cend(), top, [](int v, const Item& i) { return v < i.y; });
    if (it != _items.cbegin()) --it;
    for (; it != _items.cend() && it->y < bottom; ++it) {
        if (it->header) _paintHeader(p, *it, it->y - top);
        else _paintRow(p, *it, it->y - top, _eraColor(it->era));
    }
    // The header of the section at the top stays pinned, pushed up by the next one.
    if (const Item* pinned = _headerFor(top)) {
        int y = 0;
        const auto next = std::find_if(_items.cbegin(), _items.cend(), [&](const Item& i) { return i.header && i.y > top; });
        // With the next header 10 pixels below the top, the pinned one is drawn at 10 -
        // kHeaderHeight, so that its lower edge touches the next one. It is painted last, over the
        // rows that pass beneath it.
        if (next != _items.cend() && next->y - top < kHeaderHeight) y = next->y - top - kHeaderHeight;
        _paintHeader(p, *pinned, y);
    }
}

} // namespace zelvora
