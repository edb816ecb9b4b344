/*
 * Shows dated stories and events as a horizontal line of year columns under an axis of labels,
 * dots and era tags, with zoom, drag and wheel control. `_build` groups the lists into labels and
 * rows, and `_layoutWindow` then makes columns for the labels near the viewport and hands the same
 * index range to the axis strip. Zoom and scroll position live in objects tied to the page state,
 * so a view made later for that state goes on from them. A zoom step sets the scale and lays out
 * the window for a predicted offset, then scrolls there from a zero timer once the new scroll
 * range is known. Far out, the strip paints from kept pictures and tells the body how much of the
 * frame's time it used.
 */
#include "ui/research/board/views/rs_year_line_view.h"

#include "services/research/board/research_cards.h"
#include "services/research/board/research_periods.h"
#include "services/research/board/research_tracks.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/board/cards/rs_card_links.h"
#include "ui/research/board/cards/rs_card_tile.h"
#include "ui/research/board/cards/rs_marks.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/views/rs_hscroll_view.h"
#include "ui/research/board/views/rs_spectrum_view.h"
#include "ui/research/board/views/rs_year_line_body.h"
#include "ui/research/board/views/rs_zoom.h"
#include "ui/research/board/page/rs_page_host.h"
#include "ui/shell/keyboard_state_recovery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsProxyWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

// The same colour is written as #4A148C in the button and percentage style sheets below; change
// them together.
constexpr QRgb kHlAccent = 0xFF4A148C;
// Space above the axis, in the block's unscaled units like the gap and dot sizes after it.
constexpr int kHlAxisTop = 12;
constexpr int kHlAxisGap = 6;
constexpr int kHlDot = 11;

// Widgets hold at most this many pixels a side: a longer line keeps its scroll range up to it.
double hlBlockUnits(int count) {
    return std::min(double(count) * kHlColW, double(QWIDGETSIZE_MAX - 1));
}

} // namespace

double rsHlClampZoom(double zoom) {
    // NaN compares false with both bounds, so std::clamp would hand it back and every later width
    // and division would turn to NaN. Infinities need no such test: they land on a bound.
    if (std::isnan(zoom)) return 1;
    return std::clamp(zoom, kHlMinZoom, kHlMaxZoom);
}

double rsHlFitZoom(double total, double viewport) {
    // Written as a negated `>` so that NaN is caught along with zero and negative sizes, such as a
    // viewport not laid out yet.
    if (!(total > 0) || !(viewport > 0)) return 1;
    // Never enlarges: a line of 500 in a viewport of 1000 would fit at 2 but stays at 1, while a
    // line of 2000 gives 0.5. A very long line stops at kHlMinZoom and then doesn't fit whole.
    return std::clamp(viewport / total, kHlMinZoom, 1.0);
}

QString rsHlPercent(double zoom) {
    const double pct = 100 * zoom;
    // Below 10 % a decimal is shown so that neighbouring steps still read differently: 0.084 gives
    // "8.4%", 0.5 gives "50%".
    return QString::number(pct, 'f', zoom < 0.1 ? 1 : 0) + QLatin1Char('%');
}

// Marks each label whose era differs from that of the last label with a year. Labels without a
// year are passed over and don't end an era: eras 1, none, 1, 2 give true, false, false, true. The
// result has one flag per label, so it can be indexed by column.
std::vector<bool> rsHlEraStarts(const QStringList& labels) {
    std::vector<bool> starts(size_t(labels.size()), false);
    std::optional<int> lastEra;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const std::optional<qint64> y = rsLabelYear(labels[i]);
        if (!y) continue;
        const int era = rsEraIdx(*y);
        if (!lastEra || *lastEra != era) starts[size_t(i)] = true;
        lastEra = era;
    }
    return starts;
}

// Half-open range of columns to build, with spare ones on both sides so that a short scroll shows
// no gap. With columns 100 px wide on screen, x 250 and viewport 400, the first is 2 and 4 are
// visible, giving {-1, 10}, which becomes {0, 10} when there are at least 10 columns. `zoom` must
// be above zero.
std::pair<int, int> rsHlWindow(double x, double zoom, double viewport, int count) {
    const double c = kHlColW * zoom;
    const double first = std::floor(std::max(0.0, x) / c);
    const double visible = std::ceil(std::max(0.0, viewport) / c);
    // Clamped while still a double: at a tiny zoom the quotient could be too large for an int, and
    // that cast would be undefined.
    const auto clampN = [count](double v) { return int(std::clamp(v, 0.0, double(count))); };
    return {clampN(first - 3), clampN(first + visible + 4)};
}

double rsHlCentreJump(double offset, double viewport, double oldZoom, double newZoom, double maxExtent) {
    // The point at the viewport's middle, in units, stays in the middle. Offset 100, viewport 400,
    // zoom 1 to 2: u is 300, and the new offset is 600 - 200 = 400, unless the end of the range
    // comes first.
    const double u = (offset + viewport / 2) / oldZoom;
    return std::clamp(u * newZoom - viewport / 2, 0.0, std::max(0.0, maxExtent));
}

// --- page-lived state ----------------------------------------------------------------------------

RsYearLineCtl::RsYearLineCtl(QObject* parent) : QObject(parent) {
    _hlCtl = new RsHScrollCtl(this);
}

// Finds the controller among the state's direct children or makes it there, so all views of one
// state share one scroll position. With no state it returns null, and the caller has to make its
// own.
RsYearLineCtl* RsYearLineCtl::of(TavirResearchPageState* state) {
    if (!state) return nullptr;
    if (auto* ctl = state->findChild<RsYearLineCtl*>(QStringLiteral("rsYearLineCtl"), Qt::FindDirectChildrenOnly))
        return ctl;
    auto* ctl = new RsYearLineCtl(state);
    // The lookup above matches this name; without it each call would add another controller.
    ctl->setObjectName(QStringLiteral("rsYearLineCtl"));
    return ctl;
}

// --- the axis ------------------------------------------------------------------------------------

// The label row with the dots and the line; it takes horizontal drags anywhere on it, empty
// parts included, and moves the line with the pointer.
class HlAxisStrip : public QWidget {
  public:
    HlAxisStrip(RsYearLineView* view, QWidget* parent) : QWidget(parent), _view(view) {
        setObjectName(QStringLiteral("rsHlAxis"));
        setCursor(Qt::OpenHandCursor);
        _labelFont = rsMarkFont(17, 900);
        _smallFont = rsMarkFont(12, 900);
        // Kept to be compared with the labels: a column whose label equals this text is drawn in
        // the small font.
        _unknown = L10nService::instance().tr(QStringLiteral("rsYearUnknown"));
    }

    // Takes over the half-open range [from, to) and keeps one era tag for each column in it that
    // starts an era. It reads the view's labels and era starts, so both must be up to date before
    // the call.
    void setWindow(int from, int to) {
        const QStringList& labels = _view->_labels;
        const auto startsEra = [&](int k) {
            return k >= 0 && k < labels.size() && size_t(k) < _view->_eraStarts.size() && _view->_eraStarts[size_t(k)];
        };
        // A tag that stays in the window for the same label stays: making one lays its text out,
        // and a zoom step far out moves the window by a column or two.
        for (auto it = _eras.begin(); it != _eras.end();) {
            const int k = it.key();
            // The index alone isn't enough: after the lists are rebuilt the same column can carry
            // another label, and its old tag would show the wrong era.
            if (k >= from && k < to && startsEra(k) && it.value()->property("label").toString() == labels[k]) {
                ++it;
                continue;
            }
            delete it.value();
            it = _eras.erase(it);
        }
        _from = from;
        _to = to;
        for (int k = from; k < to; ++k) {
            if (!startsEra(k) || _eras.contains(k)) continue;
            const auto y = rsLabelYear(labels[k]);
            if (!y) continue;
            QWidget* tag = rsEraTag(*y, true, true, this);
            tag->setObjectName(QStringLiteral("rsHlEraTag"));
            tag->setProperty("label", labels[k]);
            tag->adjustSize();
            // Placed in unscaled units, level with the label's left edge and right under the label
            // row.
            tag->move(k * kHlColW + 10, labelHeight());
            tag->show();
            _eras.insert(k, tag);
        }
        // The height follows the tallest tag, so it is set after the tags are made; a window
        // without tags gives a lower strip.
        setFixedHeight(stripHeight());
        update();
    }
    QList<int> eraColumns() const { return _eras.keys(); }

    int labelHeight() const { return QFontMetrics(_labelFont).height(); }
    int eraHeight() const {
        int h = 0;
        for (QWidget* w : std::as_const(_eras)) h = std::max(h, w->height());
        return h;
    }
    int stripHeight() const { return labelHeight() + eraHeight() + 4 + kHlDot; }

    // The labels change without the window's moving.
    void dropPictures() {
        // Pictures are looked up by scale, window, height and pixel fraction, not by text. Kept
        // after a change of labels, they would go on showing the old ones.
        _pictures.clear();
        _laid.clear();
    }
    // The last frame showed the picture of another scale: a later one is due.
    bool standIn() const { return _standIn; }

  protected:
    void paintEvent(QPaintEvent* event) override {
        // Labels are laid out at the strip's resolution: on a screen of another, again.
        if (logicalDpiY() != _laidDpi) {
            _laid.clear();
            _laidDpi = logicalDpiY();
        }
        QPainter p(this);
        const QTransform t = p.deviceTransform();
        // Pictures are used when zoomed far out, with columns to show and a transform that gives a
        // single scale. In other cases the columns are painted directly.
        if (const std::optional<double> s = rsPictureScale(t); _view->_body->far() && _to > _from && s) {
            paintFromPicture(p, t, *s);
            return;
        }
        _standIn = false;
        p.setRenderHint(QPainter::Antialiasing);
        const QRect dirty = event->rect();
        // Limited to the columns the exposed area touches. With columns 100 wide, an area from 250
        // to 449 gives 2 up to but not including 5.
        paintColumns(p, std::max(_from, dirty.left() / kHlColW), std::min(_to, dirty.right() / kHlColW + 1));
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        // Held in the strip's units, not screen pixels, so distances from it must be multiplied by
        // the zoom before they move the scroll offset.
        _last = e->position().x();
        _dragging = true;
        setCursor(Qt::ClosedHandCursor);
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!_dragging || !(e->buttons() & Qt::LeftButton)) return;
        const double x = e->position().x();
        const double dx = x - _last;
        RsHScrollCtl* ctl = _view->hlCtl();
        if (!ctl || !ctl->single()) {
            // No scrolling is possible here, but the start point still follows the pointer;
            // otherwise the first move that can scroll would leap by the whole distance gathered.
            _last = x;
            return;
        }
        const int before = ctl->offset();
        // At zoom 0.5 a drag of 20 units to the right lowers the offset by 10 px. The strip moves
        // along, so the pointer is again over the same unit and `_last` ends where it was. At the
        // end of the range the offset stays, and `_last` becomes x, so turning back moves the line
        // at once.
        ctl->jumpTo(int(std::lround(before - dx * _view->zoom())));
        // The point under the pointer after the move, in units: the line followed it.
        _last = x - (before - ctl->offset()) / _view->zoom();
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        _dragging = false;
        setCursor(Qt::OpenHandCursor);
        e->accept();
    }

  private:
    // A picture of the window's columns in device pixels, at the whole pixel the first starts in.
    struct Picture {
        double scale = 0;
        // The fraction of a device pixel, from 0 to below 1 on each axis, at which the first
        // column starts.
        QPointF offset;
        int from = 0;
        int to = 0;
        // Part of the key because the dots hang from the strip's bottom: another height puts them
        // elsewhere.
        int height = 0;
        QImage image;
    };

    // A label laid out once for the pictures of every scale: shaping it again at each was most of
    // a picture's making. It stands where QPainter::drawText puts it in its box, left and
    // vertically centred, clipped to the box where it overflows.
    struct LaidLabel {
        // Shared because QTextLayout can't be copied, while the hash that holds these entries
        // needs values it can copy.
        std::shared_ptr<QTextLayout> layout;
        qreal top = 0;
        qreal width = 0;
        bool clip = false;
    };
    // Lays the label out on first use and returns the kept entry. The key is the text alone, which
    // works because the text also decides the font. The reference is into the hash, so use it
    // before the next call, which may insert and move the entries.
    const LaidLabel& laidLabel(const QString& text, const QFont& font) {
        if (const auto it = _laid.constFind(text); it != _laid.cend()) return *it;
        LaidLabel laid;
        laid.layout = std::make_shared<QTextLayout>(text, font, this);
        QTextOption opt;
        opt.setWrapMode(QTextOption::ManualWrap);
        opt.setTextDirection(layoutDirection());
        laid.layout->setTextOption(opt);
        laid.layout->setCacheEnabled(true);
        qreal height = std::ceil(QFontMetricsF(font, this).leading());
        qreal width = 0;
        laid.layout->beginLayout();
        if (QTextLine line = laid.layout->createLine(); line.isValid()) {
            // Far wider than the box, so the text isn't broken at the column's edge; what
            // overflows is cut by `clip` at painting.
            line.setLineWidth(0x01000000);
            line.setPosition(QPointF(0, height));
            height += line.height();
            width = line.naturalTextWidth();
        }
        laid.layout->endLayout();
        const int box = labelHeight();
        // A box of 30 and a text of 24 give a top of 3. A text taller than the box gives a
        // negative top, which makes `clip` true below.
        laid.top = (box - height) / 2;
        laid.width = width;
        laid.clip = !QRectF(0, 0, kHlColW - 10, box).contains(QRectF(0, laid.top, width, height));
        return *_laid.insert(text, std::move(laid));
    }

    // Paints columns lo up to but not including hi in unscaled units; the painter's transform does
    // the scaling. Both bounds must lie within the labels. `laidOnce` takes the text from the kept
    // layouts, as when filling a picture, instead of drawText.
    void paintColumns(QPainter& p, int lo, int hi, bool laidOnce = false) {
        const QColor accent = QColor::fromRgba(kHlAccent);
        QColor faint = accent;
        faint.setAlphaF(0.25);
        const int dotTop = height() - kHlDot;
        const int labelH = labelHeight();
        const QStringList& labels = _view->_labels;
        const bool labelShapes = !rsReadable(p, _labelFont);
        const bool smallShapes = !rsReadable(p, _smallFont);
        // A dot under a device pixel wide shows as its area: a square of it costs no curve.
        const double dotPx = kHlDot * std::sqrt(std::abs(p.deviceTransform().determinant()));
        // The side of the square with the dot's area: 11 × √(π/4) ≈ 9.75, and 9.75² ≈ π × 5.5² ≈
        // 95. It is used once the dot is under one device pixel, which is below a scale of 1/11,
        // about 0.09.
        const double spot = kHlDot * std::sqrt(M_PI / 4);
        p.setBrush(accent);
        const QFont* font = nullptr;
        for (int k = lo; k < hi; ++k) {
            const int x0 = k * kHlColW;
            const bool small = labels[k] == _unknown;
            const QRect box(x0 + 10, 0, kHlColW - 10, labelH);
            const QFont& own = small ? _smallFont : _labelFont;
            if (small ? smallShapes : labelShapes) {
                // Too small to read: the shape of the label's line, as the cards' texts are.
                rsPaintLineShape(p, box, laidLabel(labels[k], own).width, own, accent);
            } else {
                // The font is set when it differs from the last column's, compared by address
                // since both are members of the strip.
                if (font != &own) {
                    p.setFont(own);
                    font = &own;
                }
                // Needed for every column: the previous one's dot left the painter without a pen,
                // and its text would not show.
                p.setPen(accent);
                if (laidOnce) {
                    const LaidLabel& laid = laidLabel(labels[k], own);
                    if (laid.clip) {
                        p.save();
                        p.setClipRect(box, Qt::IntersectClip);
                    }
                    laid.layout->draw(&p, QPointF(box.left(), box.top() + laid.top));
                    if (laid.clip) p.restore();
                } else {
                    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, labels[k]);
                }
            }
            // The line runs from the dot's right edge to the end of the column, 2 units high
            // around the dot's centre: 4.5 to 6.5 of its 11.
            p.fillRect(QRectF(x0 + 8 + kHlDot, dotTop + kHlDot / 2.0 - 1, kHlColW - 8 - kHlDot, 2), faint);
            if (dotPx < 1) {
                p.fillRect(QRectF(x0 + 8 + (kHlDot - spot) / 2, dotTop + (kHlDot - spot) / 2, spot, spot), accent);
                continue;
            }
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(x0 + 8, dotTop, kHlDot, kHlDot));
        }
    }

    // Far out every label of the window is in view and a zoom step redraws them all: they are
    // drawn once per scale into a picture. The first frame at a new scale shows the picture of
    // the scale before, stretched, as the columns below do, and leaves the new one to the next.
    void paintFromPicture(QPainter& p, const QTransform& t, double s) {
        const QPointF at = t.map(QPointF(double(_from) * kHlColW, 0));
        // Splits the device position into a whole pixel and a fraction: 103.25 gives 103 and 0.25,
        // -0.25 gives -1 and 0.75. A picture painted with that fraction can be copied to a whole
        // pixel without resampling.
        const QPointF whole(std::floor(at.x()), std::floor(at.y()));
        const QPointF offset = at - whole;
        auto pic = std::find_if(_pictures.begin(), _pictures.end(), [&](const Picture& k) {
            return rsSameScale(k.scale, s) && k.from == _from && k.to == _to && k.height == height() &&
                   std::abs(k.offset.x() - offset.x()) < 1e-6 && std::abs(k.offset.y() - offset.y()) < 1e-6;
        });
        const bool newScale = !rsSameScale(s, _lastScale);
        _lastScale = s;
        _standIn = false;
        const QPainter::RenderHints hints = p.renderHints() | QPainter::Antialiasing;
        // Cancels the whole way to the device, so from here on coordinates are device pixels. What
        // is drawn must already be scaled.
        p.setWorldTransform(t.inverted() * p.worldTransform());
        if (pic == _pictures.end() && newScale && !_pictures.isEmpty()) {
            const auto near = rsNearestScale(_pictures.cbegin(), _pictures.cend(), s);
            const double r = s / near->scale;
            // The older picture may begin at another column, so its own first column is mapped
            // through the present transform. Its image and fraction are both stretched by r, for
            // instance 0.08 / 0.1 = 0.8.
            const QPointF nearAt = t.map(QPointF(double(near->from) * kHlColW, 0));
            p.drawImage(QRectF(nearAt - near->offset * r, QSizeF(near->image.size()) * r), near->image);
            // `_lastScale` already holds this scale, so the next frame at it finds `newScale`
            // false and makes the proper picture.
            _standIn = true;
            if (!_moreDue) {
                _moreDue = true;
                QPointer<HlAxisStrip> self(this);
                QTimer::singleShot(0, this, [self] {
                    if (!self) return;
                    self->_moreDue = false;
                    // The whole zoom box: a part drawn again into its kept picture would take
                    // its edge pixels from the body beside it.
                    if (QGraphicsProxyWidget* proxy = self->window()->graphicsProxyWidget()) proxy->update();
                    else self->window()->update();
                });
            }
            return;
        }
        if (pic == _pictures.end()) {
            QElapsedTimer spent;
            spent.start();
            Picture fresh{s, offset, _from, _to, height(), {}};
            // Rounded up with one pixel to spare, so that the fraction at the start doesn't push
            // the last column off the image: 0.25 + 100 needs 101 pixels and gets 102.
            fresh.image = QImage(int(std::ceil(offset.x() + double(_to - _from) * kHlColW * s)) + 1,
                                 int(std::ceil(offset.y() + height() * s)) + 1, QImage::Format_ARGB32_Premultiplied);
            fresh.image.fill(Qt::transparent);
            // Point sizes turn into pixels at the strip's resolution, as on its frames.
            fresh.image.setDotsPerMeterX(int(std::lround(logicalDpiX() / 0.0254)));
            // An inch is 0.0254 m, so 96 dots an inch become 3780 a metre.
            fresh.image.setDotsPerMeterY(int(std::lround(logicalDpiY() / 0.0254)));
            {
                // In a block of its own so that painting has ended before the image is moved into
                // the list.
                QPainter ip(&fresh.image);
                ip.setRenderHints(hints);
                // Applied from left to right: the first column goes to 0, then units become
                // pixels, then the pixel fraction is added. Adding the fraction before the scaling
                // would shrink it.
                ip.setTransform(QTransform::fromTranslate(-double(_from) * kHlColW, 0) * QTransform::fromScale(s, s) *
                                QTransform::fromTranslate(offset.x(), offset.y()));
                paintColumns(ip, _from, _to, true);
            }
            // At most three are kept and the one made first goes. `pic` is taken again after the
            // append because changing the list invalidates iterators.
            if (_pictures.size() >= 3) _pictures.removeFirst();
            _pictures.append(std::move(fresh));
            pic = _pictures.end() - 1;
            // The columns below make theirs in what is left of the frame's share.
            _view->_body->spentElsewhere(spent.nsecsElapsed());
        }
        // The pixel fraction is already in the picture, so the whole pixel is the right place for
        // it.
        p.drawImage(whole, pic->image);
    }

    RsYearLineView* _view;
    QFont _labelFont;
    QFont _smallFont;
    QString _unknown;
    // Era tags by column index; they are children of the strip and are deleted here when they
    // leave the window.
    QHash<int, QWidget*> _eras;
    QHash<QString, LaidLabel> _laid;
    int _laidDpi = 0;
    int _from = 0;
    int _to = 0;
    QList<Picture> _pictures;
    double _lastScale = 0;
    bool _standIn = false;
    bool _moreDue = false;
    double _last = 0;
    bool _dragging = false;
};

namespace {

// The block in units: the axis, a gap and the body below it.
class HlBlock : public QWidget {
  public:
    HlBlock(QWidget* axis, QScrollArea* body, QWidget* parent) : QWidget(parent), _axis(axis), _body(body) {
        setObjectName(QStringLiteral("rsHlBlock"));
    }
    // Stacks the two with the axis at its present height, so the strip must have settled its
    // height first. An axis 50 high puts the body at 12 + 50 + 6 = 68.
    void place() {
        _axis->setGeometry(0, kHlAxisTop, width(), _axis->height());
        const int top = kHlAxisTop + _axis->height() + kHlAxisGap;
        // Held at zero for a block still lower than the axis, which would otherwise give a
        // negative height.
        _body->setGeometry(0, top, width(), std::max(0, height() - top));
    }

  protected:
    void resizeEvent(QResizeEvent*) override { place(); }

  private:
    QWidget* _axis;
    QScrollArea* _body;
};

// A row's title in a column: filled with the row's colour at 10 %, a 3 px bar on its left.
class HlSectionTitle : public QLabel {
  public:
    HlSectionTitle(const QString& text, QColor colour, QWidget* parent) : QLabel(text, parent), _colour(colour) {
        setObjectName(QStringLiteral("rsHlSection"));
        setFont(rsMarkFont(11, 800));
        // The left margin is the 3 px bar plus the 8 px used on the right, so the text clears the
        // bar.
        setContentsMargins(8 + 3, 2, 8, 2);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, colour);
        setPalette(p);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // This painter has to end before QLabel::paintEvent opens its own: a widget takes one
            // active painter at a time.
            QPainter p(this);
            QColor fill = _colour;
            fill.setAlphaF(0.1);
            p.fillRect(rect(), fill);
            p.fillRect(QRect(0, 0, 3, height()), _colour);
            // Too small to read, the title is the shape of its line, as the cards' texts are.
            if (!rsReadable(p, font())) {
                // Measuring text on every frame would be costly with many titles on screen, so it
                // is done again when the text differs or a font change has cleared the stored one.
                if (_advanceOf != text()) {
                    _advance = fontMetrics().horizontalAdvance(text());
                    _advanceOf = text();
                }
                rsPaintLineShape(p, contentsRect(), _advance, font(), _colour);
                return;
            }
        }
        QLabel::paintEvent(event);
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange) _advanceOf.clear();
        QLabel::changeEvent(event);
    }

  private:
    QColor _colour;
    // The title's advance, measured for this text.
    QString _advanceOf;
    qreal _advance = 0;
};

QToolButton* hlIconButton(const QString& icon, const QString& fallback, const QString& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setToolTip(tip);
    const QColor accent = QColor::fromRgba(kHlAccent);
    // When the painter doesn't know the icon's name the button shows the fallback text, so it is
    // never blank.
    if (IconPainter::knows(IconFamily::glyph, icon)) {
        b->setIcon(IconPainter::icon(IconFamily::glyph, icon, accent, 18));
        b->setIconSize(QSize(18, 18));
    } else {
        b->setText(fallback);
        b->setFont(rsMarkFont(14, 800));
        b->setStyleSheet(QStringLiteral("QToolButton{color:#4A148C}"));
    }
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QToolButton* hlTextButton(const QString& text, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setText(text);
    b->setFont(rsMarkFont(11.5, 600));
    b->setStyleSheet(QStringLiteral("QToolButton{color:#4A148C;padding:2px 6px}"));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// --- the view ------------------------------------------------------------------------------------

RsYearLineView::RsYearLineView(RsPageHost* page, std::shared_ptr<const RsEventList> events,
                               std::shared_ptr<const RsStoryList> stories, QWidget* parent)
    : QWidget(parent), _page(page), _events(std::move(events)), _stories(std::move(stories)) {
    setObjectName(QStringLiteral("rsYearLine"));
    auto* state = page ? page->state() : nullptr;
    _ctl = RsYearLineCtl::of(state);
    // Without a page state the controllers belong to the view, and scroll position and grouping go
    // with it.
    if (!_ctl) _ctl = new RsYearLineCtl(this);
    _grpCtl = RsSpectrumCtl::of(state);
    if (!_grpCtl) _grpCtl = new RsSpectrumCtl(this);
    // Null lists become empty ones here and in `setLists`, so `_build` can dereference them
    // untested.
    if (!_events) _events = std::make_shared<const RsEventList>();
    if (!_stories) _stories = std::make_shared<const RsStoryList>();
    // Brings the stored zoom into range in place: the layout divides by it, and the page state may
    // hold a value from elsewhere.
    _zoomRef() = rsHlClampZoom(_zoomRef());

    _empty = new QLabel(L10nService::instance().tr(QStringLiteral("rsTimelineHint")), this);
    _empty->setObjectName(QStringLiteral("rsHlEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    _empty->setFont(rsMarkFont(12.5, 400));
    QPalette ep = _empty->palette();
    ep.setColor(QPalette::WindowText, ep.color(QPalette::PlaceholderText));
    _empty->setPalette(ep);

    // Axis and scroll area are made first because the block's constructor takes them, and they are
    // given to it as children afterwards.
    _axis = new HlAxisStrip(this, nullptr);
    _bodyScroll = new QScrollArea;
    _bodyScroll->setObjectName(QStringLiteral("rsHlBodyScroll"));
    _bodyScroll->setFrameShape(QFrame::NoFrame);
    _bodyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Its bar would stand at the line's far end: the wheel scrolls it.
    _bodyScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body gets its size from `_layoutWindow`, which spans the whole line, and must not be
    // fitted to the viewport.
    _bodyScroll->setWidgetResizable(false);
    _body = new RsYearLineBody;
    _bodyScroll->setWidget(_body);
    _block = new HlBlock(_axis, _bodyScroll, nullptr);
    _axis->setParent(_block);
    _bodyScroll->setParent(_block);
    _zoom = new RsZoom(_zoomRef(), _block);
    // The filter sees the wheel before the zoom viewport does, so a turn with Meta held zooms
    // instead of scrolling.
    _zoom->viewport()->installEventFilter(this);
    _scroller = new RsHScrollView(_ctl->_hlCtl, _zoom, {}, this);
    _scroller->setObjectName(QStringLiteral("rsHlScroller"));
    _bar = _hlZoomBar();
    _bar->setParent(this);

    if (!_ctl->_hlListening) _ctl->_hlListening = true;
    // The window moves when the left edge crosses a column boundary, not at every step.
    _movedConn = connect(_ctl->_hlCtl, &RsHScrollCtl::moved, this, [this](int offset) {
        // While the centre-keeping jump is due the window already stands where it will land.
        if (!_ctl->_hlCtl->single() || _jumpDue) return;
        // With columns 100 px wide on screen, offsets 200 to 299 all give 2, and the window is
        // looked at again at 300.
        const int first = int(std::floor(offset / (kHlColW * zoom())));
        if (first == _ctl->_hlFirst) return;
        _ctl->_hlFirst = first;
        _layoutWindow(false);
    });
    // Drawing a link marks every card of the page, the ones drawn from pictures too: once every
    // card has taken the change.
    if (RsCardLinks* links = RsCardLinks::of(state))
        connect(links, &RsCardLinks::linksChanged, _body, &RsYearLineBody::dropPictures, Qt::QueuedConnection);
    // Once the view is gone the callback does nothing.
    QPointer<RsYearLineView> self(this);
    rsHoldAnchorMover(state, QStringLiteral("hline"), this, [self] {
        if (self) self->jumpToAnchor();
    });
    // Comes last, since it uses the controllers, the scroller, the bar and the body set up above.
    _build();
}

RsYearLineView::~RsYearLineView() {
    // Done by hand because the connection would otherwise last until the base class is destroyed,
    // and a move reported while the child widgets go would run the lambda on a half-destroyed
    // view.
    disconnect(_movedConn);
}

// The zoom lives in the page state when there is one, so it outlasts this view. Callers write
// through the reference, and must clamp what they write.
double& RsYearLineView::_zoomRef() {
    if (_page && _page->state()) return _page->state()->_hlZoom;
    return _ownZoom;
}

double RsYearLineView::zoom() const {
    return const_cast<RsYearLineView*>(this)->_zoomRef();
}

RsHScrollCtl* RsYearLineView::hlCtl() const {
    return _ctl->_hlCtl;
}

double RsYearLineView::viewportWidth() const {
    return _scroller ? _scroller->viewport()->width() : width();
}

bool RsYearLineView::axisPicturePending() const {
    // The cast holds because the constructor sets `_axis` to an HlAxisStrip.
    return static_cast<HlAxisStrip*>(_axis)->standIn();
}

QWidget* RsYearLineView::column(int k) const {
    return _body->column(k);
}

void RsYearLineView::setLists(std::shared_ptr<const RsEventList> events, std::shared_ptr<const RsStoryList> stories) {
    if (!events) events = std::make_shared<const RsEventList>();
    if (!stories) stories = std::make_shared<const RsStoryList>();
    // Compares pointers and sizes, not contents: a list that has grown behind the same pointer is
    // rebuilt, while an unchanged pair costs nothing. The sizes are those noted by the last
    // `_build`, events first.
    if (events == _events && stories == _stories && events->size() == _labelsFor.first &&
        stories->size() == _labelsFor.second)
        return;
    _events = std::move(events);
    _stories = std::move(stories);
    _build();
}

// Groups the lists anew and replaces everything that depends on the labels: columns, rows, era
// starts, axis pictures and the block's width. With no labels it shows the hint in place of the
// line and stops there.
void RsYearLineView::_build() {
    auto* state = _page ? _page->state() : nullptr;
    _grpCtl->_grp(_stories, _events);
    _labels = _grpCtl->labels();
    _labelsFor = {_events->size(), _stories->size()};
    // Old columns are kept by index and would be taken for those of the new labels if they stayed.
    _body->clearColumns();
    _window = {0, 0};
    if (_labels.isEmpty()) {
        _scroller->hide();
        _bar->hide();
        _empty->show();
        _place();
        return;
    }
    _empty->hide();
    _scroller->show();
    _bar->show();

    // Rows: the faith history first, then one per track column that has cards.
    _rows.clear();
    {
        Row faith{QStringLiteral(u"타비르 역사"), QColor::fromRgba(0xFFB07A2A), {}, {}};
        bool any = false;
        for (const auto& s : *_stories) {
            // The key has to equal a label's text, since `_yearCol` looks cards up by label; a
            // card under another key would show nowhere.
            faith.stories[_yKey(*s)] << s;
            any = true;
        }
        for (const auto& e : *_events)
            if (rsIsFaithTrack(e->track)) {
                faith.events[_eKey(*e)] << e;
                any = true;
            }
        if (any) _rows.push_back(std::move(faith));
    }
    for (const QString& t : rsSpecTracks(*_events, state)) {
        Row row{t, RsPageHost::_trackColor(t), {}, {}};
        for (const auto& e : *_events)
            if (e->track == t) row.events[_eKey(*e)] << e;
        if (!row.events.isEmpty()) _rows.push_back(std::move(row));
    }

    const qint64 anchorYear = state ? state->_anchorYear : 1844;
    // In screen pixels at the present zoom: column index × column width × zoom. It has to be
    // worked out again whenever the zoom changes.
    _ctl->_hlAnchorX = _rsAnchorIdx(_labels, anchorYear) * kHlColW * zoom();
    if (state) state->_anchorOnce(QStringLiteral("hline"));
    _eraStarts = rsHlEraStarts(_labels);
    static_cast<HlAxisStrip*>(_axis)->dropPictures();

    const int w = int(hlBlockUnits(int(_labels.size())));
    // Equal minimum and maximum fix the width and leave the height to the layout.
    _block->setMinimumWidth(w);
    _block->setMaximumWidth(w);
    _zoom->setZoom(zoom());
    _zoom->updateGeometry();
    _refreshBar();
    _place();
    // Forced, and last: it needs the labels, rows, era starts and zoom from above, and the
    // viewport width that `_place` has just settled.
    _layoutWindow(true);
}

void RsYearLineView::_layoutWindow(bool force, std::optional<double> at) {
    if (_labels.isEmpty()) return;
    const int n = int(_labels.size());
    // An offset given by the caller wins, as for a jump not made yet; then the scroller's own; and
    // while that has no single position, the anchor's.
    const double x = at ? *at : _ctl->_hlCtl->single() ? _ctl->_hlCtl->offset() : _ctl->_hlAnchorX;
    const auto win = rsHlWindow(x, zoom(), viewportWidth(), n);
    if (!force && win == _window) return;
    _window = win;
    // Set before the columns go in, since it decides whether the body takes each as a child or
    // draws it from a picture.
    _body->setFar(zoom() <= RsYearLineBody::kFarZoom);
    // The keys come as a list of their own, so dropping columns doesn't disturb the loop.
    for (const int k : _body->columnKeys())
        if (k < win.first || k >= win.second) _body->dropColumn(k);
    int height = 0;
    for (int k = win.first; k < win.second; ++k) {
        QWidget* col = _body->column(k);
        // Made without a parent: far out it stays a widget of its own, drawn from its picture.
        if (!col) col = _yearCol(k, nullptr);
        // A widget without a height for its width answers -1, and the size hint is used instead.
        const int hfw = col->heightForWidth(kHlColW);
        const int h = hfw > 0 ? hfw : col->sizeHint().height();
        // The geometry is in unscaled units. A column already in the body is put again too, as its
        // height may have changed.
        _body->putColumn(k, col, QRect(k * kHlColW, 0, kHlColW, h));
        height = std::max(height, h);
    }
    _body->resize(int(hlBlockUnits(n)), height);
    // This sets the strip's height, which `place` on the next line reads; the other way round the
    // body would lie by the old height.
    static_cast<HlAxisStrip*>(_axis)->setWindow(win.first, win.second);
    static_cast<HlBlock*>(_block)->place();
}

QWidget* RsYearLineView::_yearCol(int k, QWidget* parent) {
    const QString& label = _labels[k];
    auto* col = new QWidget(parent);
    col->setObjectName(QStringLiteral("rsHlColumn"));
    col->setProperty("label", label);
    col->setProperty("index", k);
    auto* lay = new QVBoxLayout(col);
    lay->setContentsMargins(8, 0, 8, 10);
    lay->setSpacing(0);
    for (const Row& row : _rows) {
        const auto stories = row.stories.value(label);
        const auto events = row.events.value(label);
        // A row with no card under this label leaves no title or gap in the column.
        if (stories.isEmpty() && events.isEmpty()) continue;
        // The name doubles as the key for this row, so the literal must match the one in `_build`;
        // if they differ, the title is looked up as an ordinary track.
        const QString name = row.name == QStringLiteral(u"타비르 역사")
                                 ? rsKE(QStringLiteral(u"타비르 역사"), QStringLiteral("Tavir history"))
                                 : tavirTrackLabel(row.name);
        auto* title = new HlSectionTitle(name, row.colour, col);
        title->setProperty("row", row.name);
        lay->addSpacing(2);
        lay->addWidget(title);
        lay->addSpacing(5);
        for (const auto& s : stories) {
            lay->addWidget(_mvStoryCard(_page, s, col));
            lay->addSpacing(10);
        }
        for (const auto& e : events) {
            lay->addWidget(_mvEventCard(_page, e, col));
            lay->addSpacing(10);
        }
    }
    // The same width is used to ask for the column's height, so the texts wrap as measured.
    col->setFixedWidth(kHlColW);
    return col;
}

QWidget* RsYearLineView::_hlZoomBar() {
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("rsHlZoomBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#rsHlZoomBar{background:white;border:1px solid rgba(0,0,0,0.12);"
                                      "border-radius:16px}"));
    bar->setFixedHeight(32);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    auto* out = hlIconButton(QStringLiteral("zoom_out"), QStringLiteral("−"),
                             rsKE(QStringLiteral(u"축소"), QStringLiteral("Zoom out")), bar);
    out->setObjectName(QStringLiteral("rsHlZoomOut"));
    _pct = new QLabel(bar);
    _pct->setObjectName(QStringLiteral("rsHlZoomPct"));
    // A fixed width keeps the buttons from shifting under the pointer as the number gains or loses
    // digits.
    _pct->setFixedWidth(52);
    _pct->setAlignment(Qt::AlignCenter);
    _pct->setFont(rsMarkFont(11.5, 700));
    _pct->setStyleSheet(QStringLiteral("QLabel{color:#4A148C}"));
    auto* in = hlIconButton(QStringLiteral("zoom_in"), QStringLiteral("+"),
                            rsKE(QStringLiteral(u"확대"), QStringLiteral("Zoom in")), bar);
    in->setObjectName(QStringLiteral("rsHlZoomIn"));
    auto* all = hlTextButton(rsKE(QStringLiteral(u"전체"), QStringLiteral("All")), bar);
    all->setObjectName(QStringLiteral("rsHlAll"));
    auto* hundred = hlTextButton(QStringLiteral("100%"), bar);
    hundred->setObjectName(QStringLiteral("rsHl100"));
    row->addWidget(out);
    row->addWidget(_pct);
    row->addWidget(in);
    row->addWidget(all);
    row->addWidget(hundred);
    // Dividing here and multiplying below by the same factor makes the two undo each other, 0.5 to
    // 0.7 and back, unless a limit cut the step short.
    connect(out, &QToolButton::clicked, this, [this] { _setHlZoom(zoom() / 1.4); });
    connect(in, &QToolButton::clicked, this, [this] { _setHlZoom(zoom() * 1.4); });
    connect(all, &QToolButton::clicked, this, [this] {
        // Takes the line's full length in units; a line shorter than the viewport goes to 100 %,
        // not above.
        _setHlZoom(rsHlFitZoom(double(_labels.size()) * kHlColW, viewportWidth()));
    });
    connect(hundred, &QToolButton::clicked, this, [this] { _setHlZoom(1); });
    return bar;
}

void RsYearLineView::_refreshBar() {
    if (_pct) _pct->setText(rsHlPercent(zoom()));
    _bar->adjustSize();
    _place();
}

// Changes the zoom while keeping the point at the middle of `vw` in place. The window is laid out
// now for the offset aimed at, while the scrolling waits for the timer, because the scroller still
// has the old range. `_jumpDue` and `_pendingOffset` stand for the position in between.
void RsYearLineView::_setHlZoom(double z, double vw) {
    const double next = rsHlClampZoom(z);
    RsHScrollCtl* ctl = _ctl->_hlCtl;
    const bool single = ctl->single();
    const double before = zoom();
    // A jump still due from the last zoom is where the line stands.
    const double offset = _jumpDue ? _pendingOffset : ctl->offset();
    _zoomRef() = next;
    _zoom->setZoom(next);
    _zoom->updateGeometry();
    _refreshBar();
    if (_labels.isEmpty()) return;
    // There is no offset to keep centred, so the window is simply laid out again for the new zoom.
    if (!single) {
        _layoutWindow(true);
        return;
    }
    // The window is built once, where the jump after the frame will put the line.
    const double total = hlBlockUnits(int(_labels.size())) * next;
    // The scroller's range is still that of the old zoom, so the end of the new one is worked out
    // from the scaled length less the viewport.
    const double target = rsHlCentreJump(offset, vw, before, next, std::max(0.0, total - viewportWidth()));
    _ctl->_hlFirst = int(std::floor(target / (kHlColW * next)));
    QElapsedTimer laying;
    laying.start();
    // A step that keeps the window and the way its columns are drawn puts every column back
    // where it stood: nothing to lay out again.
    const bool wasFar = _body->far();
    // Called ahead of `_layoutWindow` so that the comparison below can see a crossing of the far
    // limit. Crossing it forces a layout even when the window is the same.
    _body->setFar(next <= RsYearLineBody::kFarZoom);
    _layoutWindow(wasFar != _body->far(), target);
    // Far out the frame that shows the step makes fewer pictures for it.
    if (_body->far()) _body->spentElsewhere(laying.nsecsElapsed());
    _jumpDue = true;
    // After the frame that applies the zoom, when the scroller knows its new range.
    QPointer<RsYearLineView> self(this);
    // Each zoom takes a new number, so of several steps made before their timers run, the last
    // one's timer does the jump.
    const int serial = ++_jumpSerial;
    _pendingOffset = target;
    QTimer::singleShot(0, this, [self, serial, offset, vw, before, next] {
        if (!self) return;
        // Handles the waiting layout requests now, so that `maxExtent` below is that of the new
        // zoom.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        RsHScrollCtl* c = self->_ctl->_hlCtl;
        // A later zoom in the same frame made its own jump.
        if (self->_jumpSerial != serial) return;
        self->_jumpDue = false;
        if (!c->single()) return;
        // Computed again from the same start, this time with the scroller's real range, so that
        // rounding or a scroll limit can't leave it past the end.
        c->jumpTo(int(std::lround(rsHlCentreJump(offset, vw, before, next, c->maxExtent()))));
        // No column has index -1, so the next move reported isn't taken for one already laid out.
        self->_ctl->_hlFirst = -1;
        self->_layoutWindow(false);
    });
}

void RsYearLineView::jumpToAnchor() {
    if (_labels.isEmpty()) return;
    auto* state = _page ? _page->state() : nullptr;
    const qint64 anchorYear = state ? state->_anchorYear : 1844;
    // Worked out afresh because the zoom may have changed since `_build` stored it.
    _ctl->_hlAnchorX = _rsAnchorIdx(_labels, anchorYear) * kHlColW * zoom();
    // A layout still waiting would leave the old scroll range in force, and the jump could stop
    // short of the anchor.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    _ctl->_hlCtl->jumpTo(int(std::lround(_ctl->_hlAnchorX)));
    _layoutWindow(false);
}

bool RsYearLineView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _zoom->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // The keys held on the keyboard are added to those the event reports, so Meta counts if
        // either source has it.
        const Qt::KeyboardModifiers mods = wheel->modifiers() | RsModKeyPhysics::heldModifiers();
        // Returning false lets the wheel go on to the viewport as an ordinary scroll.
        if (!(mods & Qt::MetaModifier)) return false;
        const double d = wheelDy(*wheel);
        // A turn towards the user (down) zooms out, away from the user zooms in; one step a turn
        // however large its delta.
        if (d < 0) _setHlZoom(zoom() / 1.15);
        else if (d > 0) _setHlZoom(zoom() * 1.15);
        wheel->accept();
        // With Meta held the turn is consumed even when its delta is zero, so it doesn't scroll as
        // well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void RsYearLineView::resizeEvent(QResizeEvent*) {
    // Before the layout, because the window's width is read from the scroller's viewport.
    _place();
    _layoutWindow(false);
}

void RsYearLineView::_place() {
    _empty->setGeometry(rect());
    _scroller->setGeometry(rect());
    const QSize bs = _bar->sizeHint();
    // Kept 10 px from the right edge and 4 from the top: in a view 800 wide a bar of 300 starts at
    // 490.
    _bar->setGeometry(width() - 10 - bs.width(), 4, bs.width(), bs.height());
    // The scroller covers the whole view, so the bar has to be above it to be seen and clicked.
    _bar->raise();
}

} // namespace zelvora
