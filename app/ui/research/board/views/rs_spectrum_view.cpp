/*
 * Shows research stories and events as a grid of dated rows, with a pinned year and faith column
 * beside track columns that scroll sideways. The view's _build groups the cards by date label
 * through RsSpectrumCtl, picks the tracks and hands RsCenteredList a builder that makes row
 * widgets as they come near the view. Both scroll offsets live in the controller, so a rebuild
 * takes them up again. Vertical positions count from the anchor row, whose top is 0. Scrolling
 * either way and building rows ask for the card links to be measured again through
 * linkMeasureWanted.
 */
#include "ui/research/board/views/rs_spectrum_view.h"

#include "services/research/board/card_pictures.h"
#include "services/research/board/research_cells.h"
#include "services/research/board/research_periods.h"
#include "services/research/board/research_tracks.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/cards/rs_card_links.h"
#include "ui/research/board/cards/rs_card_tile.h"
#include "ui/research/board/cards/rs_marks.h"
#include "ui/research/board/views/rs_tl_order.h"
#include "ui/research/board/page/rs_page_host.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace zelvora {

// --- date labels ---------------------------------------------------------------------------------

QString _eKey(const ResearchEvent& e) {
    return rsLabel(e.year, e.mon, e.day);
}

QString _yKey(const ResearchStory& s) {
    return rsLabel(s.year, s.mon, s.day);
}

namespace {

// Labels sorted by their (year, month, day); equal triples (a year written two ways) keep one
// order on every run.
QStringList specSortedLabels(std::vector<std::pair<RsYmd, QString>>& keyed) {
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        const int c = rsCmp(a.first, b.first);
        return c != 0 ? c < 0 : a.second < b.second;
    });
    QStringList labels;
    labels.reserve(qsizetype(keyed.size()));
    for (auto& k : keyed) labels << std::move(k.second);
    return labels;
}

} // namespace

// Collects each label once through a hash. Stories are inserted after events, and insert replaces
// an earlier value, so where both share a label the story's date decides its place in the order.
QStringList _yearsOf(const RsStoryList& stories, const RsEventList& events) {
    QHash<QString, RsYmd> keys;
    for (const auto& e : events) keys.insert(_eKey(*e), rsYmd(e->year, e->mon, e->day));
    for (const auto& s : stories) keys.insert(_yKey(*s), rsYmd(s->year, s->mon, s->day));
    std::vector<std::pair<RsYmd, QString>> keyed;
    keyed.reserve(size_t(keys.size()));
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) keyed.emplace_back(it.value(), it.key());
    return specSortedLabels(keyed);
}

namespace {

// The labels of grouped cards in date order: the last card of a label decides its triple,
// stories after events, as _yearsOf walks them.
QStringList specGroupLabels(const QHash<QString, RsStoryList>& stories, const QHash<QString, RsEventList>& events) {
    std::vector<std::pair<RsYmd, QString>> keyed;
    keyed.reserve(size_t(events.size() + stories.size()));
    QSet<QString> seen;
    for (auto it = stories.cbegin(); it != stories.cend(); ++it) {
        const auto& s = it.value().last();
        keyed.emplace_back(rsYmd(s->year, s->mon, s->day), it.key());
        seen.insert(it.key());
    }
    for (auto it = events.cbegin(); it != events.cend(); ++it) {
        if (seen.contains(it.key())) continue;
        const auto& e = it.value().last();
        keyed.emplace_back(rsYmd(e->year, e->mon, e->day), it.key());
    }
    return specSortedLabels(keyed);
}

// The last grouping made in the program, with the lists it was made of: the spectrum, the table
// and the year line of one board, in one page or another, group it once.
struct SpecGroupMemo {
    std::weak_ptr<const RsEventList> events;
    std::weak_ptr<const RsStoryList> stories;
    size_t key = 0;
    QHash<QString, RsEventList> byEvents;
    QHash<QString, RsStoryList> byStories;
    QStringList labels;
};

SpecGroupMemo& specGroupMemo() {
    static SpecGroupMemo memo;
    return memo;
}

} // namespace

// Reads the number a label starts with: "-457 x" gives -457 and "1844.10" gives 1844. A label
// without leading digits, a lone "-" or a number too large for 64 bits gives nullopt, which the
// callers here treat as a date without a year.
std::optional<qint64> rsLabelYear(const QString& label) {
    // A leading "-" and ASCII digits, read in place: every label is read when the anchor is sought.
    const qsizetype from = label.startsWith(u'-') ? 1 : 0;
    qsizetype end = from;
    while (end < label.size() && label[end] >= u'0' && label[end] <= u'9') ++end;
    if (end == from) return std::nullopt;
    bool ok = false;
    const qint64 y = QStringView(label).left(end).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return y;
}

// Finds the first label whose year has reached the anchor: for 1798, 1840, 1850 and an anchor of
// 1844 that is index 2. Labels without a year are passed over. If no year reaches the anchor the
// last row is taken; an empty list gives 0, which is then no valid index.
int _rsAnchorIdx(const QStringList& labels, qint64 anchorYear) {
    for (int i = 0; i < labels.size(); ++i)
        if (const auto y = rsLabelYear(labels[i]); y && *y >= anchorYear) return i;
    return labels.isEmpty() ? 0 : int(labels.size()) - 1;
}

// Space above a row, growing with the logarithm of the years skipped: 1 year gives 9 px, 7 years
// give 27, and from 255 years on the cap of 72 holds. It is zero when either side has no year or
// the year does not rise, as between two dates of one year.
double rsSpecGap(std::optional<qint64> previous, std::optional<qint64> current) {
    if (!previous || !current || *current <= *previous) return 0;
    // The difference in floating point: years far apart must not overflow.
    const double years = double(*current) - double(*previous);
    return std::min(72.0, 9.0 * (std::log(years + 1.0) / std::log(2.0)));
}

// Picks the columns from the tracks that events use. Those in kRsVisibleTracks() come first in
// that order, then tracks that are not built in, in the order first met. Faith tracks stay out
// because _row puts their cards in the pinned cell.
QStringList rsSpecTracks(const RsEventList& events, TavirResearchPageState* state) {
    QStringList used;
    QSet<QString> seen;
    for (const auto& e : events)
        if (!seen.contains(e->track)) {
            seen.insert(e->track);
            used << e->track;
        }
    QStringList out;
    QSet<QString> taken;
    for (const QString& t : kRsVisibleTracks())
        if (!rsIsFaithTrack(t) && seen.contains(t) && !taken.contains(t)) {
            taken.insert(t);
            out << t;
        }
    for (const QString& t : used)
        if (!rsIsBuiltinTrack(t) && !rsIsFaithTrack(t) && !taken.contains(t)) {
            taken.insert(t);
            out << t;
        }
    // The timeline's saved column order holds here too.
    const QStringList ordered = state ? _tlOrdered(state, out) : out;
    // _tlOrdered decides the order only: a name it returns that no event uses, a faith track or a
    // repeat is dropped here, so no column shows up empty or twice.
    QStringList kept;
    for (const QString& t : ordered)
        if (seen.contains(t) && !rsIsFaithTrack(t) && !kept.contains(t)) kept << t;
    return kept;
}

// --- page-lived state ----------------------------------------------------------------------------

RsSpectrumCtl* RsSpectrumCtl::of(TavirResearchPageState* state) {
    if (!state) return nullptr;
    if (auto* ctl = state->findChild<RsSpectrumCtl*>(QStringLiteral("rsSpectrumCtl"), Qt::FindDirectChildrenOnly))
        return ctl;
    // The object name is what the lookup above goes by, so both strings must stay equal; otherwise
    // each call would make a new controller and the kept scroll offsets would be lost.
    auto* ctl = new RsSpectrumCtl(state);
    ctl->setObjectName(QStringLiteral("rsSpectrumCtl"));
    return ctl;
}

// Fills grpEvents, grpStories and grpLabels by the cheapest way that holds: keep them if the key
// is unchanged, copy the program-wide memo if it was made of these same lists, or group afresh.
// Both pointers must be non-null, since the key reads their sizes.
void RsSpectrumCtl::_grp(const std::shared_ptr<const RsStoryList>& stories,
                         const std::shared_ptr<const RsEventList>& events) {
    // The store's stamp and the hub's generation are hashed in too, so a change they record
    // regroups the cards even when the lists keep their address and length.
    size_t key = qHashMulti(0, quintptr(events.get()), events->size(), quintptr(stories.get()), stories->size(),
                            researchStore().lastRawStamp(), researchDbHub().generation());
    if (grpKey && *grpKey == key) return;
    SpecGroupMemo& memo = specGroupMemo();
    // Held weakly: lists gone since are never mistaken for new ones at the same address.
    if (memo.key == key && memo.events.lock() == events && memo.stories.lock() == stories) {
        grpEvents = memo.byEvents;
        grpStories = memo.byStories;
        grpLabels = memo.labels;
        grpKey = key;
        return;
    }
    QHash<QString, RsEventList> byEvents;
    for (const auto& e : *events) byEvents[_eKey(*e)] << e;
    QHash<QString, RsStoryList> byStories;
    for (const auto& s : *stories) byStories[_yKey(*s)] << s;
    grpEvents = std::move(byEvents);
    grpStories = std::move(byStories);
    grpLabels = specGroupLabels(grpStories, grpEvents);
    grpKey = key;
    ++grpRuns;
    memo = {events, stories, key, grpEvents, grpStories, grpLabels};
}

// --- the centred list ----------------------------------------------------------------------------

RsCenteredList::RsCenteredList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rsCenteredList"));
    _bar = new QScrollBar(Qt::Vertical, this);
    connect(_bar, &QScrollBar::valueChanged, this, [this](int v) {
        // _syncBar also sets the bar's value; without this check its whole-pixel number would come
        // back here and round the offset.
        if (!_laying) setOffset(v);
    });
}

// Starts over with new rows and deletes the old widgets. Every height begins as kGuess and is
// replaced when its row is built. The offset is clamped by _layout without an offsetChanged, so a
// caller that stores it has to read it back afterwards.
void RsCenteredList::reset(int count, int anchor, RowBuilder builder, double offset) {
    for (QWidget* w : std::as_const(_rows)) delete w;
    _rows.clear();
    _builder = std::move(builder);
    _anchor = std::clamp(anchor, 0, std::max(0, count));
    _h.assign(size_t(std::max(0, count)), double(kGuess));
    _offset = offset;
    _layout();
}

// A row's top measured from the anchor row's top, which is 0. With anchor 2 and rows 100 high, row
// 3 is at _below[1] = 100 and row 0 at -_above[2] = -200. Measuring a row above the anchor
// therefore shifts that row and those further up, but not the anchor or anything below it.
double RsCenteredList::_top(int row) const {
    return row >= _anchor ? _below[size_t(row - _anchor)] : -_above[size_t(_anchor - row)];
}

double RsCenteredList::rowY(int row) const {
    return _top(row) - _offset;
}

double RsCenteredList::minOffset() const {
    return _above.empty() ? 0 : -_above.back();
}

// Never below 0, so the anchor row can reach the top edge even when the rows after it do not fill
// the view.
double RsCenteredList::maxOffset() const {
    const double below = _below.empty() ? 0 : _below.back();
    return std::max(0.0, below + kTail - height());
}

QList<int> RsCenteredList::builtRows() const {
    QList<int> rows = _rows.keys();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void RsCenteredList::setOffset(double offset) {
    if (_laying || !std::isfinite(offset)) return;
    const double before = _offset;
    // The layout clamps after measuring: rows built at an end move that end.
    _offset = offset;
    _layout();
    if (_offset != before) Q_EMIT offsetChanged(_offset);
}

void RsCenteredList::resizeEvent(QResizeEvent*) {
    _layout();
}

void RsCenteredList::wheelEvent(QWheelEvent* e) {
    // Pixel deltas are used as they are; otherwise a wheel notch of 120 counts as 72 px. A notch
    // of -120 gives dy = -72, so the offset grows by 72 and the rows move up.
    const double dy = !e->pixelDelta().isNull() ? e->pixelDelta().y() : e->angleDelta().y() / 120.0 * 72.0;
    setOffset(_offset - dy);
    e->accept();
}

bool RsCenteredList::event(QEvent* e) {
    if (e->type() == QEvent::LayoutRequest) _layout();
    return QWidget::event(e);
}

void RsCenteredList::_syncBar() {
    _laying = true;
    _bar->setRange(int(std::floor(minOffset())), int(std::ceil(std::max(minOffset(), maxOffset()))));
    _bar->setPageStep(std::max(1, height()));
    _bar->setSingleStep(40);
    _bar->setValue(int(std::lround(_offset)));
    _laying = false;
}

// Builds the rows in view, settles their heights, drops far ones and places the rest. The flag
// stops re-entry, since geometry and show calls made here can come back as events.
void RsCenteredList::_layout() {
    if (_laying) return;
    _laying = true;
    const int count = int(_h.size());
    const int barW = _bar->sizeHint().width();
    const int rowW = std::max(1, width() - barW);
    const auto sums = [this, count] {
        // Running sums with one extra entry: _below[j] is the height of the j rows from the anchor
        // on, _above[j] that of the j rows just before it. The last entries are thus the full
        // extents that minOffset and maxOffset use.
        _below.assign(size_t(count - _anchor + 1), 0);
        for (int j = 0; j < count - _anchor; ++j) _below[size_t(j + 1)] = _below[size_t(j)] + _h[size_t(_anchor + j)];
        _above.assign(size_t(_anchor + 1), 0);
        for (int j = 0; j < _anchor; ++j) _above[size_t(j + 1)] = _above[size_t(j)] + _h[size_t(_anchor - 1 - j)];
    };
    sums();
    const double want = _offset;
    bool built = false;
    // Measured rows may leave the first guess's range; a few passes settle it.
    for (int pass = 0; pass < 4; ++pass) {
        // Clamped from the wanted offset on every pass, not from the last result: rows measured
        // taller than guessed can widen the range, and an offset cut short by the first guess then
        // gets its full value.
        _offset = std::clamp(want, minOffset(), std::max(minOffset(), maxOffset()));
        // The rows in view first; the ones just outside it in the next turn of the event loop.
        const double reach = _withMargin ? 200 : 0;
        const double lo = _offset - reach;
        const double hi = _offset + height() + reach;
        bool changed = false;
        for (int r = 0; r < count; ++r) {
            const double top = _top(r);
            if (top + _h[size_t(r)] < lo || top > hi) continue;
            if (_rows.contains(r) || !_builder) continue;
            QWidget* w = _builder(r, this);
            if (!w) continue;
            built = true;
            w->setParent(this);
            const int h = w->hasHeightForWidth() ? w->heightForWidth(rowW) : w->sizeHint().height();
            _rows.insert(r, w);
            if (double(h) != _h[size_t(r)]) {
                _h[size_t(r)] = h;
                changed = true;
            }
        }
        if (!changed) break;
        sums();
    }
    _offset = std::clamp(want, minOffset(), std::max(minOffset(), maxOffset()));
    // Rows are kept up to 800 px outside the view but built only up to 200 px outside it, so
    // scrolling to and fro near an edge does not delete and rebuild the same rows.
    const double keepLo = _offset - 800;
    const double keepHi = _offset + height() + 800;
    for (auto it = _rows.begin(); it != _rows.end();) {
        const int r = it.key();
        const double top = _top(r);
        if (top + _h[size_t(r)] < keepLo || top > keepHi) {
            delete it.value();
            it = _rows.erase(it);
            continue;
        }
        it.value()->setGeometry(0, int(std::lround(top - _offset)), rowW, int(_h[size_t(r)]));
        it.value()->show();
        ++it;
    }
    _bar->setGeometry(width() - barW, 0, barW, height());
    _bar->raise();
    _laying = false;
    _syncBar();
    if (built) Q_EMIT rowsBuilt();
    // One pending turn at a time builds the 200 px margin. _withMargin is up only during that
    // call, so the margin layout does not ask for another one and the chain ends.
    if (!_withMargin && !_marginDue && _builder) {
        _marginDue = true;
        QTimer::singleShot(0, this, [this] {
            _marginDue = false;
            _withMargin = true;
            _layout();
            _withMargin = false;
        });
    }
}

// --- the spectrum --------------------------------------------------------------------------------

namespace {

constexpr QRgb kSpecAccent = 0xFF4A148C;
constexpr QRgb kMarkerRed = 0xFFE5484D;

QColor specAlpha(QColor c, double a) {
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

// A column header: tinted, the title on one line.
class SpecHead : public QWidget {
  public:
    SpecHead(QString title, QColor color, QWidget* parent) : QWidget(parent), _title(std::move(title)), _color(color) {
        setFixedSize(RsSpectrumView::kColW, QFontMetrics(rsMarkFont(12, 800)).height() + 16);
        setAccessibleName(_title);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), specAlpha(_color, 0.10));
        rsFillStrip(p, QRect(width() - 1, 0, 1, height()), palette().color(QPalette::Mid));
        p.setFont(rsMarkFont(12, 800));
        p.setPen(_color);
        const QRect text = rect().adjusted(10, 8, -10, -8);
        rsDrawLine(p, text, _title, true);
    }

  private:
    QString _title;
    QColor _color;
};

// The year cell: the label and, for a year, its era tag.
class SpecYear : public QWidget {
  public:
    SpecYear(const QString& label, std::optional<qint64> year, bool bigEra, QWidget* parent)
        : QWidget(parent), _label(label) {
        const bool unknown = label == L10nService::instance().tr(QStringLiteral("rsYearUnknown"));
        _font = rsMarkFont(unknown ? 11 : 15, 900);
        setAccessibleName(label);
        setFixedWidth(RsSpectrumView::kYearW);
        // Adds up the cell's height from the top: with a 20 px font and a 14 px era tag, the tag
        // sits at y = 28 and the total is 6 + 20 + 2 + 14 + 6 = 48. The row learns it through
        // needed().
        int h = 6 + QFontMetrics(_font).height();
        if (year) {
            _era = rsEraTag(*year, bigEra, false, this);
            _era->move(8, h + 2);
            h += 2 + _era->sizeHint().height();
        }
        _height = h + 6;
    }
    int needed() const { return _height; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(_font);
        p.setPen(QColor::fromRgba(kSpecAccent));
        const QRect text(8, 6, width() - 10, QFontMetrics(_font).height());
        rsDrawLine(p, text, _label, true);
    }

  private:
    QString _label;
    QFont _font;
    QWidget* _era = nullptr;
    int _height = 0;
};

// One cell of cards, its right border painted.
class SpecCell : public QWidget {
  public:
    SpecCell(bool faith, QWidget* parent) : QWidget(parent), _faith(faith) {
        setFixedWidth(RsSpectrumView::kColW);
        _col = new QVBoxLayout(this);
        _col->setContentsMargins(8, 0, 8, 10);
        _col->setSpacing(10);
        _col->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    }
    void add(QWidget* card) {
        _col->addWidget(card, 0, Qt::AlignLeft);
        ++_cards;
    }
    int cards() const { return _cards; }
    int needed() const {
        if (_cards == 0) return 10;
        return _col->totalHeightForWidth(RsSpectrumView::kColW) + 10;
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (_faith) rsFillStrip(p, QRect(width() - 2, 0, 2, height()), specAlpha(QColor::fromRgba(0xFFE0B040), 0.5));
        else rsFillStrip(p, QRect(width() - 1, 0, 1, height()), specAlpha(palette().color(QPalette::Mid), 0.6));
    }

  private:
    bool _faith;
    QVBoxLayout* _col;
    int _cards = 0;
};

// A row (or the header): the left part stays put, the track part moves sideways inside a clip
// that starts where the left part ends.
class SpecRow : public QWidget {
  public:
    // _inner lies in _clip, which cuts off what would slide under the pinned cells. The gap is
    // blank space above the cells and belongs to the row's height.
    SpecRow(double gap, QColor era, QWidget* parent) : QWidget(parent), _gap(gap), _era(era) {
        _clip = new QWidget(this);
        _inner = new QWidget(_clip);
    }
    void setLeft(QList<QWidget*> left) {
        _left = std::move(left);
        for (QWidget* w : _left) w->setParent(this);
    }
    void addTrack(QWidget* cell) {
        cell->setParent(_inner);
        _tracks << cell;
    }
    void setH(int x) {
        _hx = x;
        _inner->move(-_hx, 0);
    }
    double gap() const { return _gap; }
    QWidget* inner() const { return _inner; }
    const QList<QWidget*>& left() const { return _left; }
    const QList<QWidget*>& trackCells() const { return _tracks; }
    bool hasHeightForWidth() const override { return true; }
    // The width does not matter, as the cells have fixed widths. A gap of 25.2 counts as 26, the
    // same rounding resizeEvent uses for the cells' top, so cells of 120 get a row of 146.
    int heightForWidth(int) const override { return int(std::ceil(_gap)) + cellsHeight(); }
    QSize sizeHint() const override { return {800, heightForWidth(800)}; }

  protected:
    void resizeEvent(QResizeEvent*) override {
        const int top = int(std::ceil(_gap));
        const int h = std::max(0, height() - top);
        int x = 0;
        for (QWidget* w : _left) {
            w->setGeometry(x, top, w->width(), h);
            x += w->width();
        }
        _clip->setGeometry(x, top, std::max(0, width() - x), h);
        int tx = 0;
        for (QWidget* w : _tracks) {
            w->setGeometry(tx, 0, w->width(), h);
            tx += w->width();
        }
        _inner->setGeometry(-_hx, 0, tx + 40, h);
        _clip->lower();
    }
    void paintEvent(QPaintEvent*) override {
        if (_era.alpha() == 0) return;
        QPainter p(this);
        rsFillStrip(p, QRect(0, 0, RsSpectrumView::kStripW, height()), _era);
    }

  private:
    int cellsHeight() const {
        int h = 0;
        for (QWidget* w : _left) h = std::max(h, needOf(w));
        for (QWidget* w : _tracks) h = std::max(h, needOf(w));
        return h;
    }
    static int needOf(QWidget* w) {
        // These two classes are asked by type because they report their height through needed(),
        // not through sizeHint. A wrapped label is measured at its fixed width, a column header by
        // its fixed height.
        if (auto* c = dynamic_cast<SpecCell*>(w)) return c->needed();
        if (auto* y = dynamic_cast<SpecYear*>(w)) return y->needed();
        if (w->hasHeightForWidth()) return w->heightForWidth(w->width());
        return std::max(w->sizeHint().height(), w->minimumHeight());
    }

    double _gap;
    QColor _era;
    QList<QWidget*> _left;
    QList<QWidget*> _tracks;
    QWidget* _clip;
    QWidget* _inner;
    int _hx = 0;
};

// The red anchor marker: a line through the anchor row's top edge and a "1844" pill that drags
// the list; elsewhere the pointer reaches the cards below.
class SpecMarker : public QWidget {
  public:
    static constexpr int kAbove = 3;
    explicit SpecMarker(RsCenteredList* list, QWidget* parent) : QWidget(parent), _list(list) {
        setObjectName(QStringLiteral("rsSpecMarker"));
        setCursor(Qt::SizeVerCursor);
        setAccessibleName(QStringLiteral("1844"));
    }
    QRect pillRect() const {
        const QFontMetrics fm(rsMarkFont(10.5, 800));
        const int w = 6 + 12 + 3 + fm.horizontalAdvance(QStringLiteral("1844")) + 6;
        const int h = std::max(12, fm.height()) + 2;
        return {4, 0, w, h};
    }
    QRect lineRect() const { return {0, kAbove + 6, width(), 2}; }
    int totalHeight() const { return std::max(kAbove + 14, pillRect().height()); }

  protected:
    // A masked-out area takes no mouse events, which is what lets clicks through to the cards; the
    // mask has to follow each change of width because the line spans it.
    void resizeEvent(QResizeEvent*) override { setMask(QRegion(lineRect()).united(pillRect())); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor red = QColor::fromRgba(kMarkerRed);
        p.fillRect(lineRect(), red);
        const QRect pill = pillRect();
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawRoundedRect(QRectF(pill), 8, 8);
        IconPainter::paint(p, IconFamily::glyph, QStringLiteral("more_vert"), Qt::white,
                           QRectF(pill.left() + 6, pill.center().y() - 6 + 0.5, 12, 12));
        p.setFont(rsMarkFont(10.5, 800));
        p.setPen(Qt::white);
        p.drawText(QRect(pill.left() + 6 + 12 + 3, pill.top(), pill.width(), pill.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("1844"));
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Global, because the marker moves with the list during the drag and a local y would
        // hardly change.
        _lastY = e->globalPosition().y();
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton) || !_list) return;
        const double y = e->globalPosition().y();
        const double dy = y - _lastY;
        _lastY = y;
        _list->setOffset(_list->offset() - dy);
    }

  private:
    QPointer<RsCenteredList> _list;
    double _lastY = 0;
};

// The link area: every layer fills it, the marker keeps its own place.
class SpecArea : public QWidget {
  public:
    using QWidget::QWidget;
    std::function<void()> onResize;

  protected:
    void resizeEvent(QResizeEvent*) override {
        if (onResize) onResize();
    }
};

} // namespace

RsSpectrumView::RsSpectrumView(RsPageHost* page, std::shared_ptr<const RsEventList> events,
                               std::shared_ptr<const RsStoryList> stories, QWidget* parent)
    : QWidget(parent), _page(page), _events(std::move(events)), _stories(std::move(stories)) {
    setObjectName(QStringLiteral("rsSpectrum"));
    _ctl = RsSpectrumCtl::of(page ? page->state() : nullptr);
    // With no page state the view uses a controller of its own, so _ctl needs no null check below;
    // the offsets are then not shared with other views.
    if (!_ctl) _ctl = new RsSpectrumCtl(this);
    if (!_events) _events = std::make_shared<const RsEventList>();
    if (!_stories) _stories = std::make_shared<const RsStoryList>();

    _empty = new QLabel(L10nService::instance().tr(QStringLiteral("rsTimelineEmpty")), this);
    _empty->setObjectName(QStringLiteral("rsSpecEmpty"));
    static_cast<QLabel*>(_empty)->setAlignment(Qt::AlignCenter);
    _empty->setFont(rsMarkFont(12.5, 400));
    QPalette ep = _empty->palette();
    ep.setColor(QPalette::WindowText, ep.color(QPalette::PlaceholderText));
    _empty->setPalette(ep);

    auto* area = new SpecArea(this);
    area->setObjectName(QStringLiteral("rsSpecLinkArea"));
    area->onResize = [this] { _layoutArea(); };
    _area = area;
    _list = new RsCenteredList(_area);
    _marker = new SpecMarker(_list, _area);
    _hBar = new QScrollBar(Qt::Horizontal, this);
    _hBar->setObjectName(QStringLiteral("rsSpecHBar"));
    connect(_hBar, &QScrollBar::valueChanged, this, [this](int v) { setHOffset(v); });
    connect(_list, &RsCenteredList::offsetChanged, this, [this](double offset) {
        _ctl->centerOffset = offset;
        _placeMarker();
        _scrolled();
    });
    // Rows built just outside the view after a frame may hold a link's far end.
    connect(_list, &RsCenteredList::rowsBuilt, this, [this] { _scrolled(); });
    if (auto* state = page ? page->state() : nullptr) {
        QPointer<RsSpectrumView> self(this);
        rsHoldAnchorMover(state, QStringLiteral("spectrum"), this, [self] {
            if (self) self->jumpToAnchor();
        });
        // The links join the cards of this view: their layers lie over the list.
        RsCardLinks* links = RsCardLinks::of(state);
        links->_clOverlay(_area, [this](QWidget* layer) { addLinkLayer(layer); });
        connect(this, &RsSpectrumView::linkMeasureWanted, links, &RsCardLinks::_clMeasureNow);
    }
    _build();
}

RsSpectrumView::~RsSpectrumView() = default;

void RsSpectrumView::setLists(std::shared_ptr<const RsEventList> events, std::shared_ptr<const RsStoryList> stories) {
    if (!events) events = std::make_shared<const RsEventList>();
    if (!stories) stories = std::make_shared<const RsStoryList>();
    // The same list objects may have grown or shrunk in place, so their sizes are held against
    // those of the last build before a rebuild is skipped.
    if (events == _events && stories == _stories && events->size() == _labelsFor.first &&
        stories->size() == _labelsFor.second)
        return;
    _events = std::move(events);
    _stories = std::move(stories);
    _build();
}

void RsSpectrumView::addLinkLayer(QWidget* layer) {
    layer->setParent(_area);
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    _layers << layer;
    _layoutArea();
    layer->show();
}

int RsSpectrumView::gridWidth() const {
    // Year column, faith column (the + 1), tracks and 40 px of spare room; three tracks thus make
    // four columns of kColW. It is never less than the view's width, so a few narrow columns give
    // a scroll range of 0.
    return std::max(width(), int(_tracks.size() + 1) * kColW + kYearW + 40);
}

int RsSpectrumView::hOffset() const {
    return _ctl->hOffset;
}

void RsSpectrumView::setHOffset(int x) {
    x = std::clamp(x, 0, std::max(0, gridWidth() - width()));
    // setValue calls back into this method through valueChanged; the nested call finds the bar at
    // x already and so goes no deeper.
    if (_hBar->value() != x) _hBar->setValue(x);
    _ctl->hOffset = x;
    if (auto* head = dynamic_cast<SpecRow*>(_head)) head->setH(x);
    for (const int r : _list->builtRows())
        if (auto* row = dynamic_cast<SpecRow*>(_list->rowWidget(r))) row->setH(x);
    _scrolled();
}

void RsSpectrumView::jumpToAnchor() {
    if (!_page || !_page->state()) return;
    // Offset 0 puts the anchor row's top at the view's top edge. _build also reads the anchor year
    // again, so a changed year brings up its own row.
    _ctl->centerOffset = 0;
    _build();
}

void RsSpectrumView::_scrolled() {
    // Any number of scroll steps before the queued call runs lead to one signal.
    if (_measureAsked) return;
    _measureAsked = true;
    // Posted rather than timed, and measured at once when it comes: it runs before the frame's
    // paint, which a timer ran after, and each scroll frame was painted twice, first with the
    // lines a step behind the cards.
    QMetaObject::invokeMethod(this, [this] {
        _measureAsked = false;
        Q_EMIT linkMeasureWanted();
    }, Qt::QueuedConnection);
}

// Rebuilds everything from the lists: group, pick tracks, make the header, then reset the list.
// The order matters, since reset builds rows at once and _row reads _labels, _tracks and the
// controller's groups.
void RsSpectrumView::_build() {
    auto* state = _page ? _page->state() : nullptr;
    if (state) {
        state->_anchorOnce(QStringLiteral("spectrum"));
        RsCardLinks::of(state)->_clLoad();
    }
    _ctl->_grp(_stories, _events);
    _labels = _ctl->labels();
    _labelsFor = {_events->size(), _stories->size()};
    _tracks = rsSpecTracks(*_events, state);
    delete _head;
    _head = nullptr;
    if (_labels.isEmpty()) {
        // Drops the old rows together with the builder that indexed the former labels.
        // centerOffset is left alone, so the place is taken up again when cards return.
        _list->reset(0, 0, {}, 0);
        _area->hide();
        _hBar->hide();
        _empty->show();
        _layoutArea();
        return;
    }
    _empty->hide();
    _area->show();

    auto* head = new SpecRow(0, Qt::transparent, this);
    head->setObjectName(QStringLiteral("rsSpecHeader"));
    auto* corner = new QLabel(rsKE(QStringLiteral(u"타비르 시대"), QStringLiteral("Tavir Era")));
    corner->setFixedWidth(kYearW);
    corner->setContentsMargins(12, 8, 4, 8);
    corner->setFont(rsMarkFont(12, 800));
    corner->setWordWrap(true);
    QPalette cp = corner->palette();
    cp.setColor(QPalette::WindowText, QColor::fromRgba(kSpecAccent));
    corner->setPalette(cp);
    head->setLeft({corner, new SpecHead(rsKE(QStringLiteral(u"타비르 역사"), QStringLiteral("Tavir history")),
                                        QColor::fromRgba(0xFFB07A2A), nullptr)});
    for (const QString& t : _tracks) head->addTrack(new SpecHead(tavirTrackLabel(t), RsPageHost::_trackColor(t), nullptr));
    _head = head;
    head->show();

    const qint64 anchorYear = state ? state->_anchorYear : 1844;
    const int anchor = _rsAnchorIdx(_labels, anchorYear);
    _list->reset(int(_labels.size()), anchor, [this](int i, QWidget* parent) { return _row(i, parent); },
                 _ctl->centerOffset);
    // reset clamps without a signal, so the offset it settled on is copied back by hand.
    _ctl->centerOffset = _list->offset();
    // Sets the horizontal bar's range for the new columns first; setHOffset would otherwise move
    // the bar within the former range.
    _layoutArea();
    setHOffset(_ctl->hOffset);
}

QWidget* RsSpectrumView::_row(int i, QWidget* parent) {
    const QString& label = _labels[i];
    const std::optional<qint64> y = rsLabelYear(label);
    const std::optional<qint64> prev = i > 0 ? rsLabelYear(_labels[i - 1]) : std::nullopt;
    const double gap = rsSpecGap(prev, y);
    const QColor era = y ? QColor::fromRgba(rsEraColor(*y)) : QColor(Qt::transparent);
    auto* row = new SpecRow(gap, era, parent);
    row->setObjectName(QStringLiteral("rsSpecRow"));
    row->setProperty("label", label);
    row->setProperty("gap", gap);
    // True where an era starts: in the first row, after a label without a year, or when the era
    // index differs from the row above. -1 stands for a label without a year, for which SpecYear
    // makes no tag anyway.
    const bool big = i == 0 || !prev || rsEraIdx(*prev) != (y ? rsEraIdx(*y) : -1);
    auto* year = new SpecYear(label, y, big, nullptr);
    auto* faith = new SpecCell(true, nullptr);
    faith->setObjectName(QStringLiteral("rsSpecFaith"));
    // as_const picks the [] that returns an empty list for a label without stories; the other one
    // would insert an entry into the controller's hash.
    for (const auto& s : std::as_const(_ctl->grpStories)[label]) faith->add(_mvStoryCard(_page, s, faith));
    const RsEventList events = _ctl->grpEvents.value(label);
    for (const auto& e : events)
        if (rsIsFaithTrack(e->track)) faith->add(_mvEventCard(_page, e, faith));
    row->setLeft({year, faith});
    for (const QString& t : _tracks) {
        auto* cell = new SpecCell(false, nullptr);
        cell->setProperty("track", t);
        for (const auto& e : events)
            if (e->track == t) cell->add(_mvEventCard(_page, e, cell));
        row->addTrack(cell);
    }
    // A row built after sideways scrolling has to start at the current offset, or its cells would
    // stand out of line with the header.
    row->setH(_ctl->hOffset);
    return row;
}

void RsSpectrumView::resizeEvent(QResizeEvent*) {
    // In a wider view less can be scrolled: with a grid of 1200, going from 800 to 1000 lowers the
    // maximum from 400 to 200, and an offset of 400 is pulled back to 200.
    _layoutArea();
    setHOffset(_ctl->hOffset);
}

// Stacks header, area and horizontal bar. Setting the area's geometry calls this method again
// through onResize when its size changes; the second call sets the same size, which raises no
// event, so it ends there.
void RsSpectrumView::_layoutArea() {
    _empty->setGeometry(rect());
    const int headH = _head ? _head->heightForWidth(width()) : 0;
    if (_head) _head->setGeometry(0, 0, width(), headH);
    const int hMax = std::max(0, gridWidth() - width());
    const int barH = hMax > 0 ? _hBar->sizeHint().height() : 0;
    _hBar->setVisible(hMax > 0 && !_labels.isEmpty());
    _hBar->setRange(0, hMax);
    _hBar->setPageStep(std::max(1, width() - kPinW));
    _hBar->setSingleStep(60);
    _hBar->setGeometry(0, height() - barH, width(), barH);
    _area->setGeometry(0, headH, width(), std::max(0, height() - headH - barH));
    _list->setGeometry(_area->rect());
    for (const auto& layer : std::as_const(_layers))
        if (layer) {
            layer->setGeometry(_area->rect());
            // Layers go above the list here, and _placeMarker raises the marker after them, which
            // keeps its pill on top of the links.
            layer->raise();
        }
    _placeMarker();
}

void RsSpectrumView::_placeMarker() {
    auto* marker = static_cast<SpecMarker*>(_marker);
    // The anchor row's top in the area's coordinates. The marker is hidden once that edge is more
    // than 8 px above the area or less than 8 px from its bottom.
    const double a = -_list->offset();
    const int h = _area->height();
    if (_labels.isEmpty() || a < -8 || a > h - 8) {
        marker->hide();
        return;
    }
    // The line starts kAbove + 6 = 9 px down in the marker and is 2 px high, so a top at a - 10
    // centres it on the row's edge: for a = 100 the marker starts at 90 and the line covers 99 to
    // 101.
    marker->setGeometry(0, int(std::lround(a - 7 - SpecMarker::kAbove)), _area->width(), marker->totalHeight());
    marker->show();
    marker->raise();
}

} // namespace zelvora
