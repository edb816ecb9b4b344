/*
 * Draws the event ticker as a floating panel over the orbit view and handles its dragging,
 * scrolling and taps. Ticks and changes of the view state, resizes and the replay's clock lead to
 * _tkFloat, which lays the list out, decides whether the panel shows, rebuilds the body if its
 * form changed, places it and asks for a repaint. The list view then paints through
 * _TkListPainter, whose rowAt inverts the same row-to-pixel mapping for hit tests. All of them
 * share one _OrbTick, and a change that would destroy the widget now handling an event is queued.
 */
#include "ui/research/orbit/orbit_ticker_panel.h"

#include "services/research/board/research_cards.h"
#include "services/settings/l10n_service.h"
#include "ui/research/event_editor/event_working_copy.h"
#include "ui/research/replay/replay_controller.h"
#include "ui/research/replay/replay_drag_handle.h"
#include "ui/research/replay/orbit_anim_ui.h"
#include "ui/research/orbit/orbit_clock.h"
#include "ui/research/orbit/orbit_fly.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_related.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {
constexpr QRgb kTkGrey = 0xFF9AA3B2;

// Moves each channel the fraction f of its way to white: a channel of 0.6 with f = 0.5 becomes
// 0.8. The alpha of c is ignored and replaced by the given one.
QColor tkMixWhite(QRgb c, double f, double alpha) {
    const QColor q = QColor::fromRgba(c);
    return QColor::fromRgbF(float(q.redF() + (1 - q.redF()) * f), float(q.greenF() + (1 - q.greenF()) * f),
                            float(q.blueF() + (1 - q.blueF()) * f), float(std::clamp(alpha, 0.0, 1.0)));
}

// Eases from 0 to 1 with no slope at either end, so fades built on it start and stop without a
// visible edge.
double tkSmooth(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

// Pixel sizes are whole numbers, so 10.5 becomes 11 and 12.5 becomes 13. The floor of 1 is there
// because Qt rejects a pixel size of zero or less.
QFont tkFont(double px, int weight) {
    QFont f = QApplication::font();
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

bool tkIs3d(_OrbMode m) { return m == _OrbMode::universe || m == _OrbMode::galaxy || m == _OrbMode::network; }

// A soft halo the size of a blurred shadow, drawn only for highlighted rows.
void tkHalo(QPainter& p, QPointF c, double r, QRgb rgb, double alpha) {
    if (alpha <= 0.01) return;
    QRadialGradient g(c, r);
    QColor in = QColor::fromRgba(rgb);
    in.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    QColor out = in;
    out.setAlpha(0);
    // The colour stays full over the inner quarter of the radius, then fades to the same colour at
    // zero alpha, so the rim does not shift in hue.
    g.setColorAt(0.25, in);
    g.setColorAt(1, out);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r, r);
}
} // namespace

// Gives the date column one width for all rows, so the titles line up whatever the dates are. The
// memo holds a single entry: callers that alternate between two fonts would measure every time.
double _tkDateW(const QFont& dateFont) {
    struct Memo {
        QString key;
        double width = 0;
    };
    static Memo memo;
    const QString noYear = l10n().tr(QStringLiteral("rsNoYear"));
    // The app has no text scale of its own: the font's size stands for it.
    const QString key = dateFont.family() + u'|' + QString::number(dateFont.pixelSize()) + u'|' +
                        QString::number(dateFont.pointSizeF()) + u'|' + QString::number(dateFont.weight()) + u'|' + noYear;
    if (memo.key == key && memo.width > 0) return memo.width;
    const QFontMetricsF fm(dateFont);
    double w = 0;
    for (const QString& s : {QStringLiteral("8888.88.88"), QStringLiteral("1912.12.21"), noYear})
        w = std::max(w, fm.horizontalAdvance(s));
    // Two spare pixels, then rounded up, so that a date as wide as the widest sample is not
    // clipped by a fraction.
    memo = {key, std::ceil(w + 2)};
    return memo.width;
}

// A replay shows the panel even with no rows, and the closed flag does not count then. Outside it
// the panel needs at least one fly-in row and must not be closed.
bool _OrbTickUi::_tkShown() const {
    if (s.mode == _OrbMode::mindmap) return false;
    if (s.anim.bbOn) return true;
    return !tick.items.isEmpty() && !tick.closed;
}

_TkClock _OrbTickUi::_tkClock() const {
    if (s.anim.bbOn) {
        const _BbCtrl* c = s.anim.bbCtrl;
        return {c ? c->value() : 0.0, c && c->isAnimating()};
    }
    const double t = _orbFlyNow();
    // The clock counts as running until 0.15 s past the last arrival: with a last moment of 12 it
    // stops after 12.15. The panel then dims and manual scrolling takes effect.
    return {t, !tick.times.isEmpty() && t <= tick.times.last() + 0.15};
}

_TkItem _OrbTickUi::_tkOfDot(const _BbDot& dot, bool after, int index) {
    _TkItem it;
    it.event = dot.event;
    it.color = dot.color;
    it.after = after;
    it.dot = index;
    // A dot with both indices set shows its latin letter. With neither, the glyph stays unset and
    // the row is drawn with a round mark.
    if (dot.latin >= 0) {
        it.glyph = QString(_bbLatinLetter(dot.latin));
        it.glyphColor = QColor::fromRgba(0xFF8FB4F0);
    } else if (dot.arabic >= 0) {
        it.glyph = QString(_bbArabicLetter(dot.arabic));
        it.glyphColor = QColor::fromRgba(0xFFFFC94D);
    }
    return it;
}

// Returns true when the list was laid out anew. The panel then drops the manual scroll, since an
// offset made for the old rows means nothing in the new ones.
bool _OrbTickUi::_tkPrep() {
    const _OrbAnim& a = s.anim;
    if (a.bbOn) {
        // The fly-in list does not come back by itself after the replay.
        tick.closed = true;
        // The key covers the scene and the size of both halves, so the rows are built again only
        // when one of these changes, not on every frame.
        const qint64 key = qint64(qHashMulti(0, 'a', a.bbSceneKey.value_or(0), a.bbPre.size(), a.bbPost.size()));
        if (tick.layoutKey && *tick.layoutKey == key) return false;
        QList<_TkItem> rows;
        QList<double> moments;
        // Dots and moments come in separate lists; the shorter one sets the count, so neither is
        // read past its end.
        const size_t pre = std::min(a.bbPre.size(), a.bbPreT.size()), post = std::min(a.bbPost.size(), a.bbPostT.size());
        rows.reserve(qsizetype(pre + post));
        moments.reserve(qsizetype(pre + post));
        for (size_t i = 0; i < pre; ++i) {
            rows.append(_tkOfDot(a.bbPre[i], false, int(i)));
            moments.append(a.bbPreT[i]);
        }
        // The second half is appended unsorted, so its moments must not precede those of the first
        // half, or the bisection in cameUp would give a wrong count.
        for (size_t i = 0; i < post; ++i) {
            rows.append(_tkOfDot(a.bbPost[i], true, int(i)));
            moments.append(a.bbPostT[i]);
        }
        tick.layout(key, rows, moments);
        return true;
    }
    // The tag sits above the 32 bits of rev, so it is untouched by the counter and each batch
    // still yields a different key.
    const qint64 key = (qint64('f') << 40) ^ qint64(tick.rev);
    const bool fresh = !tick.layoutKey || *tick.layoutKey != key;
    if (fresh) tick.layout(key, tick.items, tick.times);
    return fresh;
}

// Tries the choices in order: pin the replay dot, hand the event to the editor, or select its node
// in a 3D mode. An event with no node among those shown falls back to the editor.
void _OrbTickUi::_tkOpen(const _TkItem& item) {
    if (!item.event) return;
    const auto hook = rsEditorGlobals()._rsDockEventHook;
    _OrbAnim& a = s.anim;
    // During the replay a row of the half now drawn selects its dot, as a tap on the dot pins it;
    // the docked editor still takes the event, as a tap on the dot gives it.
    if (a.bbOn && !(hook && *hook) && item.dot >= 0 && item.after == a.bbBuf->side && item.dot < a.bbBuf->drawn) {
        a.bbHov = item.dot;
        a.bbHovAfter = item.after;
        a.bbPinned = true;
        // Queued because changed runs _tkFloat, which may replace the list widget whose release
        // handler is still on the stack. The guarded pointer covers a view destroyed in the
        // meantime.
        QPointer<_RsOrbitViewState> alive(&s);
        QMetaObject::invokeMethod(&s, [alive] { if (alive) Q_EMIT alive->changed(); }, Qt::QueuedConnection);
        return;
    }
    if ((hook && *hook) || !tkIs3d(s.mode)) {
        _orbOpen(s, item.event);
        return;
    }
    _OrbitUi ui{s};
    const std::shared_ptr<const _O3Data> data = ui._o3Data();
    int found = -1;
    for (qsizetype i = 0; data && i < data->items.size(); ++i) {
        const auto& n = data->items[i].node;
        if (n && n->event && n->event->id == item.event->id) {
            found = int(i);
            break;
        }
    }
    // A node can exist in the data and still lie beyond the shown count; selecting it would mark
    // something that is not drawn.
    if (found < 0 || found >= ui._shownCount()) {
        _orbOpen(s, item.event);
        return;
    }
    s.sel3 = found;
    if (s.spin) s._setSpin(false);
    QPointer<_RsOrbitViewState> alive(&s);
    QMetaObject::invokeMethod(&s, [alive] { if (alive) Q_EMIT alive->changed(); }, Qt::QueuedConnection);
}

void _OrbTickUi::_tkScrollBy(double r) { zelvora::_tkScrollBy(tick, r, _tkClock().running); }

_TkStyle::_TkStyle()
    : date(tkFont(10.5, QFont::ExtraBold)), title(tkFont(11, QFont::DemiBold)), glyph(tkFont(12.5, QFont::Bold)),
      hint(tkFont(10.5, QFont::Normal)) {
    dateW = _tkDateW(date);
}

// The manual offset counts only while the clock is stopped. During the flights the view follows
// the clock alone.
double _TkListPainter::viewPos() const {
    const double s = _tick.scroll(_clock.t);
    return _clock.running ? s : s + _tick.offset;
}

// The key leaves out the font, so a cache may be shared only by painters whose title font is the
// same. Without a cache the text is measured on each call.
QString _TkListPainter::_titleFor(const QString& title, double width) {
    const int w = int(std::floor(width));
    if (!_elided) return QFontMetrics(_style.title).elidedText(title, Qt::ElideRight, w);
    // Keyed by the text and the room: a row keeps its title while it scrolls through.
    const QString key = QString::number(w) + u'|' + title;
    auto it = _elided->constFind(key);
    if (it != _elided->cend()) return *it;
    // The whole cache is dropped once it passes 512 titles. A resize makes a new key for each
    // title, so old widths would otherwise pile up.
    if (_elided->size() > 512) _elided->clear();
    return *_elided->insert(key, QFontMetrics(_style.title).elidedText(title, Qt::ElideRight, w));
}

// Draws one row: a is its opacity and g its highlight, from 0 for a plain row to 1 for the one on
// the now line. From the left come 16 px for the mark, a gap of 4, the date column, a gap of 6 and
// the title in what is left.
void _TkListPainter::_tkLine(QPainter& p, const QRectF& strip, const _TkItem& item, double a, double g) {
    if (g > 0.001) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(1, 1, 1, float(0.1 * g)));
        p.drawRoundedRect(strip, 5, 5);
    }
    const double cy = strip.center().y();
    const QPointF mark(strip.left() + 8, cy);
    const QRgb rgb = item.color.isValid() ? item.color.rgb() : kTkGrey;
    if (item.glyph && !item.glyph->isEmpty()) {
        // A glyph without a valid colour of its own takes the row's colour, which is itself grey
        // when the item has none.
        const QRgb gc = item.glyphColor && item.glyphColor->isValid() ? item.glyphColor->rgb() : rgb;
        tkHalo(p, mark, 9, gc, 0.85 * g);
        p.setFont(_style.glyph);
        p.setPen(tkMixWhite(gc, 0.25 * g, 0.95 * a));
        p.drawText(QRectF(strip.left(), strip.top(), 16, strip.height()), Qt::AlignCenter, item.glyph->left(1));
    } else {
        tkHalo(p, mark, 3.5 + 0.5 + 6, rgb, 0.75 * g);
        p.setPen(Qt::NoPen);
        p.setBrush(tkMixWhite(rgb, 0.3 * g, 0.9 * a));
        p.drawEllipse(mark, 3.5, 3.5);
    }
    // A row without an event keeps its mark, so its place in the sequence stays visible.
    if (!item.event) return;
    const ResearchEvent& e = *item.event;
    const double dx = strip.left() + 16 + 4;
    p.setFont(_style.date);
    p.setPen(tkMixWhite(kTkGrey, 0.45 * g, 0.92 * a));
    p.drawText(QRectF(dx, strip.top(), _style.dateW, strip.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               rsLabel(e.year, e.mon, e.day));
    const double tx = dx + _style.dateW + 6;
    const double room = strip.right() - 4 - tx;
    // In a very narrow panel the title is left out altogether, as not even an ellipsis would fit.
    if (room <= 4) return;
    p.setFont(_style.title);
    p.setPen(QColor::fromRgbF(1, 1, 1, float(std::clamp(0.95 * a, 0.0, 1.0))));
    p.drawText(QRectF(tx, strip.top(), room, strip.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               _titleFor(e.titleShown(), room));
}

// Paints the list around a now line at 42% of the height. A row at position pos is centred at (pos
// - v) * kRowH + y0, where v is the view position; rowAt relies on the same formula, so the two
// must change together. It also stores the scroll position and the room above and below in the
// tick.
void _TkListPainter::_tkList(QPainter& p, QSizeF size) {
    const double W = size.width(), H = size.height();
    const double s = _tick.scroll(_clock.t);
    const double v = _clock.running ? s : s + _tick.offset;
    const double y0 = 0.42 * H;
    _tick.scrollPos = s;
    _tick.rowsAbove = y0 / kRowH;
    _tick.rowsBelow = (H - y0) / kRowH;
    const std::vector<double>& rows = _tick.rows;
    const int up = _tick.cameUp(_clock.t);
    // The band brightens as the latest arrived row nears the line: a quarter of a row away gives
    // 0.75, a full row or more gives 0. Nothing arrived also gives 0.
    const double h = up > 0 && size_t(up) <= rows.size() ? std::clamp(1 - std::abs(v - rows[size_t(up - 1)]), 0.0, 1.0) : 0.0;

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF band(3, y0 - 10.5, W - 6, 21);
    QPainterPath bandPath;
    bandPath.addRoundedRect(band, 5, 5);
    p.fillPath(bandPath, tkMixWhite(kTkGrey, 0, 0.1 * h + 0.06));
    p.save();
    // Clipped to the band's outline, so the 2 px bar at its left edge follows the rounded corners.
    p.setClipPath(bandPath);
    p.fillRect(QRectF(band.left(), band.top(), 2, band.height()), tkMixWhite(kTkGrey, 0, 0.55 * h + 0.35));
    p.restore();

    // Cleared before the empty case returns, so an empty list does not leave the range of an
    // earlier paint behind.
    firstPainted = endPainted = 0;
    if (rows.empty()) {
        p.setFont(_style.hint);
        p.setPen(QColor::fromRgbF(1, 1, 1, 0.45f));
        const QFontMetricsF fm(_style.hint);
        p.drawText(QRectF(10, y0 - 8, std::max(0.0, W - 20), fm.lineSpacing() * 2 + 1),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   rsKE(QStringLiteral("사건이 날아오면 여기에 차례로 올라옵니다"),
                        QStringLiteral("Events scroll up here as they fly in")));
        p.restore();
        return;
    }
    // One extra row on either side keeps rows that are only partly inside the area from popping in
    // and out.
    const double lo = v - _tick.rowsAbove - 1, hi = v + _tick.rowsBelow + 1;
    const qsizetype n = std::min<qsizetype>(qsizetype(rows.size()), _tick.shown.size());
    const auto first = std::lower_bound(rows.begin(), rows.begin() + n, lo) - rows.begin();
    qsizetype i = first;
    for (; i < n && rows[size_t(i)] <= hi; ++i) {
        const double pos = rows[size_t(i)];
        const double y = (pos - v) * kRowH + y0;
        const bool came = i < up;
        // Rows still to come stay at 0.35 and are never highlighted, even when the user scrolls
        // one of them onto the line.
        double a = 0.35, g = 0;
        if (came) {
            const double dist = v - pos;
            // Arrived rows lose 0.15 per row beyond the first: three rows above the line gives
            // 0.7, and from four rows on it stays at 0.55. A row scrolled below the line has a
            // negative distance and keeps full opacity.
            a = dist <= 1 ? 1.0 : std::max(0.55, 1 - (dist - 1) * 0.15);
            g = std::clamp(1 - std::abs(v - pos), 0.0, 1.0);
        }
        // Rows fade out towards both edges. A row centred 20.9 px from the top is halfway through
        // the top fade, so its opacity is halved.
        a *= tkSmooth(y / 41.8) * tkSmooth((H - y) / 30.4);
        if (a <= 0.002 && g <= 0.002) continue;
        _tkLine(p, QRectF(4, y - kRowH / 2, std::max(0.0, W - 8), kRowH), _tick.shown[i], a, g);
    }
    // A half-open range: endPainted is one past the last row in reach. Rows skipped as too faint
    // are still inside it.
    firstPainted = int(first);
    endPainted = int(i);
    p.restore();
}

// Turns a height back into a row position and compares the two rows around it. The nearer one wins
// if its centre is within half a row; on a tie the later row wins. Rows can lie up to three units
// apart, so a point in such a gap gives -1.
int _TkListPainter::rowAt(double y, QSizeF size) const {
    const std::vector<double>& rows = _tick.rows;
    if (rows.empty()) return -1;
    const double v = viewPos(), y0 = 0.42 * size.height();
    const double pos = v + (y - y0) / kRowH;
    const auto at = std::lower_bound(rows.begin(), rows.end(), pos) - rows.begin();
    int best = -1;
    double bestD = kRowH / 2;
    for (auto i : {at - 1, at}) {
        if (i < 0 || size_t(i) >= rows.size() || i >= _tick.shown.size()) continue;
        const double d = std::abs((rows[size_t(i)] - v) * kRowH + y0 - y);
        if (d <= bestD) best = int(i), bestD = d;
    }
    return best;
}

// The list area of the full panel: paints through _TkListPainter, scrolls by drags and opens
// rows by taps.
class _TkListView : public QWidget {
  public:
    explicit _TkListView(_OrbTickPanel& panel) : QWidget(nullptr), _panel(panel) {
        setObjectName(QStringLiteral("orbTickList"));
        // Without tracking, moves arrive only while a button is held, and the hand cursor over a
        // row would never appear.
        setMouseTracking(true);
        // The list paints no background of its own, so the panel's has to be drawn beneath it.
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!_panel._s) return;
        QPainter p(this);
        _TkListPainter lp(*_panel._tick, _OrbTickUi{*_panel._s, *_panel._tick}._tkClock(), _panel._style, &_elided);
        lp._tkList(p, size());
    }
    void mousePressEvent(QMouseEvent* e) override {
        e->accept();
        if (e->button() != Qt::LeftButton) return;
        _press = e->position();
        _last = e->position().y();
        _dragging = false;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        e->accept();
        if (!_panel._s) return;
        if (_press) {
            // Up to 4 px of movement still counts as a tap. _last holds the press position until
            // then, so the first drag step includes the distance already covered.
            if (!_dragging && std::abs(e->position().y() - _press->y()) > 4) _dragging = true;
            if (_dragging) {
                const double dy = e->position().y() - _last;
                _last = e->position().y();
                // The sign is turned because dragging the content down means going back: a drag of
                // one row height downwards scrolls by -1.
                _OrbTickUi{*_panel._s, *_panel._tick}._tkScrollBy(-dy / _TkListPainter::kRowH);
            }
            return;
        }
        const int row = painter().rowAt(e->position().y(), size());
        setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        if (e->button() != Qt::LeftButton || !_press) return;
        const bool tap = !_dragging;
        // The press is forgotten before the row opens, so later moves are treated as hovering even
        // if opening changes the panel.
        _press.reset();
        _dragging = false;
        if (!tap || !_panel._s) return;
        const int row = painter().rowAt(e->position().y(), size());
        if (row < 0) return;
        // A copy: opening may lay the list out again.
        const _TkItem item = _panel._tick->shown[row];
        _OrbTickUi{*_panel._s, *_panel._tick}._tkOpen(item);
    }

  private:
    // Built anew for each use so that a hit test works with the clock of that moment. The title
    // cache belongs to the view and outlives it.
    _TkListPainter painter() {
        return _TkListPainter(*_panel._tick, _OrbTickUi{*_panel._s, *_panel._tick}._tkClock(), _panel._style, &_elided);
    }

    _OrbTickPanel& _panel;
    QHash<QString, QString> _elided;
    std::optional<QPointF> _press;
    double _last = 0;
    bool _dragging = false;
};

namespace {
// One line of text, cut with an ellipsis to the room it is given.
class TkLine : public QWidget {
  public:
    // Mouse events pass through to the grip around the line, so the panel can be dragged by its
    // text. The ignored width lets a long text be cut instead of forcing the layout wider.
    TkLine(QFont font, QRgb colour) : _font(std::move(font)), _colour(colour) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(10);
    }
    void setText(const QString& t) {
        if (t == _text) return;
        _text = t;
        updateGeometry();
        update();
    }
    const QString& text() const { return _text; }
    QSize sizeHint() const override {
        const QFontMetrics fm(_font);
        return {fm.horizontalAdvance(_text) + 2, fm.height()};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(_font);
        p.setPen(QColor::fromRgba(_colour));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(_font).elidedText(_text, Qt::ElideRight, width()));
    }

  private:
    QFont _font;
    QRgb _colour;
    QString _text;
};

QLabel* tkGlyph(const QString& text, int cell) {
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedWidth(cell);
    l->setFont(tkFont(14, QFont::Normal));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(0xD99AA3B2));
    l->setPalette(pal);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}
} // namespace

_OrbTickPanel::_OrbTickPanel(_RsOrbitViewState& state, QWidget* overOrbit)
    : QWidget(overOrbit), _s(&state), _over(overOrbit) {
    setObjectName(QStringLiteral("orbTickPanel"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    _effect = new QGraphicsOpacityEffect(this);
    _effect->setOpacity(1);
    // The effect stays off at full opacity, because an enabled one makes Qt render the whole panel
    // into a pixmap before drawing it.
    _effect->setEnabled(false);
    setGraphicsEffect(_effect);
    _fade = new QVariantAnimation(this);
    _fade->setDuration(600);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _base = v.toDouble();
        _applyOpacity();
    });
    _tick->offsetChanged = [this] {
        if (_list) _list->update();
    };
    // From here the fly puts its batches into this panel's list, so rows can gather while the
    // panel is still hidden.
    _OrbFlyUi{state}._flyFeed(_tick);
    connect(&state, &_RsOrbitViewState::tick, this, [this] { _tkFloat(_view); });
    connect(&state, &_RsOrbitViewState::changed, this, [this] { _tkFloat(_view); });
    if (overOrbit) {
        overOrbit->installEventFilter(this);
        // The filter reports only later resizes, so the present size is taken here for the first
        // call of _tkFloat.
        _view = overOrbit->size();
    }
    hide();
}

_OrbTickPanel::~_OrbTickPanel() {
    // The callback captures this panel and must not stay behind in a list that something else may
    // still hold.
    _tick->offsetChanged = nullptr;
    // The fly stops feeding a list nobody shows.
    if (_s) _OrbFlyUi{*_s}._flyFeed(nullptr);
}

bool _OrbTickPanel::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _over && e->type() == QEvent::Resize) {
        // After the view has laid itself out for the new size.
        QPointer<_OrbTickPanel> self(this);
        QMetaObject::invokeMethod(this, [self] { if (self && self->_over) self->_tkFloat(self->_over->size()); },
                                  Qt::QueuedConnection);
    }
    // The resize is only observed, never consumed, so the view still handles it itself.
    return QWidget::eventFilter(watched, e);
}

void _OrbTickPanel::_tkInit() {
    if (orbTickGeo().loaded) return;
    // The store answers at once and this build reads what it applied: no second build is needed.
    rsOrbTickLoad();
}

// Arrived rows against all rows laid out, such as "3 / 12". The count follows the clock, not the
// manual scroll.
QString _OrbTickPanel::counterText() const {
    if (!_s) return {};
    const _TkClock c = _OrbTickUi{*_s, *_tick}._tkClock();
    return QString::number(_tick->cameUp(c.t)) + QStringLiteral(" / ") + QString::number(_tick->shown.size());
}

QToolButton* _OrbTickPanel::_tkIconBtn(const QString& name, const QString& icon, const QString& text) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText(icon);
    b->setToolTip(text);
    b->setAccessibleName(text);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(30, 30);
    b->setStyleSheet(QStringLiteral("QToolButton { color: #6E7685; font-size: 17px; border: none; border-radius: 15px;"
                                    " background: transparent; }"
                                    " QToolButton:hover { background: rgba(255,255,255,20); }"
                                    " QToolButton:pressed { background: rgba(255,255,255,40); }"));
    return b;
}

QWidget* _OrbTickPanel::_tkGrip(QWidget* child) {
    auto* pan = new _BbPan(
        [this](QPointF d) {
            // The drag changes the stored geometry, and _tkFloat reads it back to place the panel,
            // so the position has a single source.
            _OrbTickGeo{_view}._tkDrag(d);
            _tkFloat(_view);
        },
        [] { rsOrbTickSave(); }, nullptr, Qt::SizeAllCursor, child);
    pan->setObjectName(QStringLiteral("orbTickMove"));
    pan->setToolTip(rsKE(QStringLiteral("끌어서 옮기기"), QStringLiteral("Drag to move")));
    return pan;
}

void _OrbTickPanel::_tkSetMin(bool minimise) {
    // The flag is part of the key in _tkFloat, so the queued call builds the other body and no
    // direct call to _build is needed.
    orbTickGeo().min = minimise;
    rsOrbTickSave();
    // After the tap: the button under the pointer goes with the old body.
    QPointer<_OrbTickPanel> self(this);
    QMetaObject::invokeMethod(this, [self] { if (self) self->_tkFloat(self->_view); }, Qt::QueuedConnection);
}

// Replaces the whole body in its full or minimised form. Only the resize grip outlives it.
// _tkFloat fills the counter and the latest title right afterwards, so they start out empty here.
void _OrbTickPanel::_build() {
    if (_body) {
        _body->hide();
        layout()->removeWidget(_body);
        _body->setParent(nullptr);
        // Deleted later, since events for the old widgets may still be under way.
        _body->deleteLater();
    }
    // These point into the old body. The ones the new form does not create stay null, and their
    // users test for that.
    _counter = nullptr;
    _latest = nullptr;
    _list = nullptr;
    _close = nullptr;
    const bool min = orbTickGeo().min;
    const QString title = rsKE(QStringLiteral("사건 흐름"), QStringLiteral("Event ticker"));

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* head = new QWidget;
    head->setFixedHeight(min ? 36 : 32);
    auto* hl = new QHBoxLayout(head);
    hl->setContentsMargins(min ? 8 : 2, 0, min ? 4 : 2, 0);
    hl->setSpacing(2);

    auto* inner = new QWidget;
    auto* il = new QHBoxLayout(inner);
    il->setContentsMargins(0, 0, 0, 0);
    il->setSpacing(4);
    il->addWidget(tkGlyph(QStringLiteral("⠿"), 26));
    if (!min) il->addWidget(tkGlyph(QStringLiteral("☰"), 16));
    auto* titleLine = new TkLine(tkFont(11.5, QFont::ExtraBold), 0xD99AA3B2);
    titleLine->setObjectName(QStringLiteral("orbTickTitle"));
    titleLine->setText(title);
    titleLine->setAccessibleName(title);
    // Its own width while there is room, cut with an ellipsis when there is not.
    titleLine->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    il->addWidget(titleLine, 0);
    _counter = new QLabel;
    _counter->setObjectName(QStringLiteral("orbTickCounter"));
    _counter->setFont(tkFont(10.5, QFont::Bold));
    QPalette cp = _counter->palette();
    cp.setColor(QPalette::WindowText, QColor::fromRgba(0xB39AA3B2));
    _counter->setPalette(cp);
    il->addWidget(_counter);
    if (min) {
        auto* latest = new TkLine(tkFont(10.5, QFont::Normal), 0x73FFFFFF);
        latest->setObjectName(QStringLiteral("orbTickLatest"));
        il->addWidget(latest, 1);
        _latest = latest;
    } else {
        il->addStretch(1);
    }
    hl->addWidget(_tkGrip(inner), 1);
    if (min) {
        QToolButton* expand = _tkIconBtn(QStringLiteral("orbTickExpand"), QStringLiteral("⌃"),
                                         rsKE(QStringLiteral("펼치기"), QStringLiteral("Expand")));
        connect(expand, &QToolButton::clicked, this, [this] { _tkSetMin(false); });
        hl->addWidget(expand);
    } else {
        if (!(_s && _s->anim.bbOn)) {
            _close = _tkIconBtn(QStringLiteral("orbTickClose"), QStringLiteral("✕"),
                                rsKE(QStringLiteral("닫기"), QStringLiteral("Close")));
            connect(_close, &QToolButton::clicked, this, [this] {
                // The rows are kept: closing only makes _tkShown false until flyAdd clears the
                // flag with the next batch.
                _tick->closed = true;
                QPointer<_OrbTickPanel> self(this);
                QMetaObject::invokeMethod(this, [self] { if (self) self->_tkFloat(self->_view); }, Qt::QueuedConnection);
            });
            hl->addWidget(_close);
        }
        QToolButton* minimise = _tkIconBtn(QStringLiteral("orbTickMin"), QStringLiteral("⌄"),
                                           rsKE(QStringLiteral("작게 접기"), QStringLiteral("Minimize")));
        connect(minimise, &QToolButton::clicked, this, [this] { _tkSetMin(true); });
        hl->addWidget(minimise);
    }
    col->addWidget(head);
    if (!min) {
        _list = new _TkListView(*this);
        col->addWidget(_list, 1);
    }
    _body = body;
    layout()->addWidget(body);
    body->show();

    // The grip is the panel's own, so a resize keeps dragging it while the body changes.
    if (!_grip) {
        _grip = new _BbPan(
            [this](QPointF d) {
                _OrbTickGeo{_view}._tkResize(d);
                _tkFloat(_view);
            },
            [] { rsOrbTickSave(); },
            [this] {
                _OrbTickGeo{_view}._tkReset();
                _tkFloat(_view);
            },
            Qt::SizeFDiagCursor, new _BbGripBox, this);
        _grip->setObjectName(QStringLiteral("orbTickGrip"));
        _grip->setFixedSize(28, 28);
    }
    // Set on every build, outside the block that creates the grip, so a language switch renews
    // this text as well.
    _grip->setToolTip(rsKE(QStringLiteral("끌어서 크기 조절(좌우 = 너비 · 위아래 = 높이) · 두 번 누르면 처음 크기"),
                           QStringLiteral("Drag to resize (left/right = width · up/down = height) · double-tap to reset")));
}

// Two independent fades are multiplied: an idle panel at 0.72 with the replay's fade at 0.5 is
// drawn at 0.36.
void _OrbTickPanel::_applyOpacity() {
    const double o = _base * _uiFade;
    _effect->setOpacity(o);
    _effect->setEnabled(o < 0.999);
}

void _OrbTickPanel::_fadeTo(double opacity) {
    // _tkFloat asks for the same target on every tick; starting over each time would hold the fade
    // at its beginning.
    if (opacity == _targetOpacity) return;
    _targetOpacity = opacity;
    _fade->stop();
    // Starts from the opacity reached so far, so a change of direction midway does not jump.
    _fade->setStartValue(_base);
    _fade->setEndValue(opacity);
    _fade->start();
}

void _OrbTickPanel::_afterFrame() {
    // Many frames may ask before the queued call runs; one reset is enough for them all.
    if (_resetQueued) return;
    _resetQueued = true;
    // After this frame, so the build does not change what it listens to.
    QPointer<_OrbTickPanel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            // Cleared before the offset changes, so a request raised by that change is queued
            // instead of lost.
            self->_resetQueued = false;
            self->_tick->setOffset(0);
        },
        Qt::QueuedConnection);
}

// Brings the panel in line with the present state and may be called at any time, even on every
// frame. The order matters: settings are loaded before the geometry is read, the list is laid out
// before its rows are counted, and the body exists before its labels are filled.
void _OrbTickPanel::_tkFloat(QSizeF size) {
    _view = size;
    if (!_s || size.isEmpty()) {
        hide();
        return;
    }
    _tkInit();
    _OrbTickUi ui{*_s, *_tick};
    // Runs before the visibility test, so the layout also follows the list while the panel is
    // hidden.
    if (ui._tkPrep() && _tick->offset != 0) _afterFrame();
    if (!ui._tkShown()) {
        hide();
        return;
    }
    // The replay's list has no close button.
    const QString key = QString::number(orbTickGeo().min) + u'|' + l10n().uiLanguage() +
                        (_s->anim.bbOn ? QStringLiteral("|bb") : QString());
    // Only the form, the language and the start or end of a replay call for new widgets. Other
    // changes are applied to the existing ones, which keeps drags and hover states alive.
    if (key != _builtKey || !_body) {
        _builtKey = key;
        _build();
    }
    const _TkClock clock = ui._tkClock();
    // An offset left over from before would be ignored during the flights and then make the list
    // jump when the clock stops.
    if (clock.running && _tick->offset != 0) _afterFrame();
    // Connected once per controller, as this code runs on each frame. The connection remains after
    // the replay ends, which is why the handler checks bbOn again.
    if (_s->anim.bbOn && _s->anim.bbCtrl && _bbFollowed != _s->anim.bbCtrl) {
        _bbFollowed = _s->anim.bbCtrl;
        connect(_s->anim.bbCtrl, &_BbCtrl::valueChanged, this, [this] {
            if (_s && _s->anim.bbOn) _tkFloat(_view);
        });
    }
    const double fade = _s->anim.bbOn ? _OrbitAnimUi{*_s}._bbUiFade(clock.t) : 1.0;
    if (fade != _uiFade) {
        _uiFade = fade;
        _applyOpacity();
    }
    _fadeTo(clock.running ? 1.0 : 0.72);

    if (_counter) _counter->setText(counterText());
    {
        const int up = _tick->cameUp(clock.t);
        // up is a count, so the latest arrival is at up - 1. The text is kept in the full form
        // too, where no line shows it.
        _latestText.clear();
        if (up > 0 && up <= _tick->shown.size() && _tick->shown[up - 1].event)
            _latestText = _tick->shown[up - 1].event->titleShown();
        // The cast holds because _build stores nothing but a TkLine in _latest.
        if (_latest) static_cast<TkLine*>(_latest)->setText(_latestText);
    }
    const _OrbTickGeo g{size};
    const bool min = orbTickGeo().min;
    const double w = min ? g._tkPillW() : g._tkW();
    const double h = g._tkH();
    const QPointF at = g._tkAt(w, h);
    setGeometry(int(std::lround(at.x())), int(std::lround(at.y())), int(std::lround(w)), int(std::lround(h)));
    // Lays the children out at once instead of on the next event, so the body has its final size
    // in this frame.
    layout()->activate();

    if (_grip) {
        _grip->setVisible(!min);
        // The grip is outside the layout, so it is put in the corner by hand, after setGeometry
        // has set the new size. Raising it keeps it above a body added later.
        _grip->move(width() - 28, height() - 28);
        _grip->raise();
    }
    // Restacks only when another child has come on top, instead of on every frame.
    if (QWidget* p = parentWidget(); p && !p->children().isEmpty() && p->children().last() != this) raise();
    if (!isVisible()) show();
    // The orbit's frames come sixty times a second: repaint only when the list moved.
    const bool dark = _bbDarkUi(*_s);
    // Holds what the list's look depends on between frames. When the clock runs on but the view
    // position, arrived count, batch number and theme are equal, no repaint is asked for.
    const FrameSig sig{_TkListPainter(*_tick, clock, _style).viewPos(), _tick->cameUp(clock.t), _tick->rev, dark};
    if (!(sig == _lastFrame)) {
        if (_list) _list->update();
        // The theme colours the panel's own background, so a switch has to repaint more than the
        // list.
        if (dark != _lastFrame.dark) update();
        _lastFrame = sig;
    }
}

void _OrbTickPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = _s && _bbDarkUi(*_s);
    const double radius = orbTickGeo().min ? 20 : 12;
    QPainterPath path;
    // Half a pixel inwards puts the 1 px outline on whole pixels and keeps it from being cut at
    // the edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(path, QColor::fromRgba(dark ? 0xC70E1220 : 0xE6101631));
    p.setPen(QPen(QColor::fromRgba(0x17FFFFFF), 1));
    p.drawPath(path);
}

void _OrbTickPanel::wheelEvent(QWheelEvent* e) {
    // Accepted even when minimised, so a wheel turn over the panel does not reach the orbit
    // beneath.
    e->accept();
    if (!_s || orbTickGeo().min) return;
    // A notch is three rows, as a list scrolls three lines.
    const double dy = e->pixelDelta().isNull() ? -e->angleDelta().y() / 120.0 * 3 * _TkListPainter::kRowH
                                               : -double(e->pixelDelta().y());
    _OrbTickUi{*_s, *_tick}._tkScrollBy(dy / _TkListPainter::kRowH);
}

// Keeps presses on the panel's bare areas from reaching the view below.
void _OrbTickPanel::mousePressEvent(QMouseEvent* e) { e->accept(); }

_OrbTickPanel* tkInstall(QWidget* overOrbit, _RsOrbitViewState& state) {
    // The panel is a child of overOrbit and is destroyed with it; the returned pointer does not
    // pass on ownership.
    return new _OrbTickPanel(state, overOrbit);
}

} // namespace zelvora
