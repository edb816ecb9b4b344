#include "ui/records/journeys/life_map_mobile_screen.h"

#include "platform/preferences.h"
#include "services/calendar/sun_times.h"
#include "services/library/bilingual_text.h"
#include "services/settings/l10n_service.h"
#include "ui/common/map/tile_map_view.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/kept_picture.h"
#include "ui/common/map/tile_map_pins.h"
#include "ui/common/plain_label.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/browser/inapp_browser_open.h"
#include "platform/asset_bundle.h"
#include "ui/common/still_shown_guard.h"
#include "ui/desk/desk_navigator.h"
#include "ui/records/journeys/life_map_card.h"
#include "ui/records/journeys/path_player_screen.h"
#include "ui/icons/icon_painter.h"
#include "util/debug_log.h"

#include <QDate>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVarLengthArray>
#include <cmath>

namespace zelvora {

namespace {

const QColor kLifeMapAccent(0x1D, 0x60, 0x73);
const QColor kLifeMapSun(0xE0, 0x8A, 0x00);
const QColor kLifeMapMe(0x25, 0x63, 0xEB);

bool lmSameCentre(const TavirCenter& a, const TavirCenter& b) {
    return a.name == b.name && a.lat == b.lat && a.lng == b.lng && a.type == b.type;
}

bool lmSamePoi(const LifeMapPoi& a, const LifeMapPoi& b) {
    return a.kind == b.kind && a.pos == b.pos && a.title == b.title && a.num == b.num;
}

// Whether a marker box at `at` is anywhere on the view: thousands of centres lie outside it.
bool lmOnView(const QPointF& at, const TileMapView& view, double half) {
    return at.x() > -half && at.y() > -half && at.x() < view.width() + half && at.y() < view.height() + half;
}

// A button over the map that keeps its last look in a pixmap: everything above the map is drawn
// again with every frame of a pan, and laying out text costs far more than copying it. The picture
// is drawn by the button's own style code straight into the pixmap: rendering the widget itself
// from its paint event would paint it inside its own paint, which Qt refuses and which takes away
// the painter of the paint that is under way.
class LifeMapCachedPushButton : public QPushButton {
  public:
    using QPushButton::QPushButton;

  protected:
    void paintEvent(QPaintEvent*) override {
        const Look look{text(),       icon().cacheKey(), iconSize(), font().key(), palette().cacheKey(),
                        isDown(),     isChecked(),       underMouse(), hasFocus(), isEnabled()};
        QPainter painter(this);
        _kept.draw(painter, size(), devicePixelRatioF(), look, [this](QPainter& kept) {
            // What a painter begun on the widget starts from.
            kept.setPen(QPen(palette().brush(foregroundRole()), 1));
            kept.setBackground(palette().brush(backgroundRole()));
            kept.setFont(font());
            kept.setLayoutDirection(layoutDirection());
            QStyleOptionButton option;
            initStyleOption(&option);
            style()->drawControl(QStyle::CE_PushButton, &option, &kept, this);
        });
    }

  private:
    struct Look {
        QString text;
        qint64 icon = 0;
        QSize iconSize;
        QString font;
        qint64 palette = 0;
        bool down = false;
        bool checked = false;
        bool hovered = false;
        bool focused = false;
        bool enabled = true;
        friend bool operator==(const Look&, const Look&) = default;
    };
    KeptPicture<Look> _kept;
};

// The notice over the map: its rounded ground is drawn as a label's is, over whatever the map shows
// beneath it at each frame, and its wrapped lines come from a kept picture, as laying them out
// again with every frame of a pan costs more than the rest of the frame. The lines lie where the
// label itself would lay them.
class LifeMapNotice : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent* event) override {
        // Rich, selectable or right-to-left text, or a picture: the label's own way.
        const bool rich = textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(text()));
        const bool selectable = textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable);
        if (rich || selectable || !pixmap().isNull() || text().isRightToLeft()) return QLabel::paintEvent(event);
        QPainter painter(this);
        drawFrame(&painter);
        QRect lines = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, alignment());
        // The label's indent: without one of its own, half an x inside a frame.
        int inset = indent();
        if (inset < 0 && frameWidth()) inset = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
        if (inset > 0) {
            if (align & Qt::AlignLeft) lines.setLeft(lines.left() + inset);
            if (align & Qt::AlignRight) lines.setRight(lines.right() - inset);
            if (align & Qt::AlignTop) lines.setTop(lines.top() + inset);
            if (align & Qt::AlignBottom) lines.setBottom(lines.bottom() - inset);
        }
        if (lines.isEmpty()) return;
        const int flags = int(align) | (wordWrap() ? Qt::TextWordWrap : 0) | Qt::TextForceLeftToRight;
        QStyleOption option;
        option.initFrom(this);
        const Look look{text(), flags, option.palette.color(foregroundRole()), font().key(), isEnabled()};
        painter.translate(lines.topLeft());
        _kept.draw(painter, lines.size(), devicePixelRatioF(), look, [&](QPainter& kept) {
            kept.setFont(font());
            style()->drawItemText(&kept, QRect(QPoint(), lines.size()), flags, option.palette, isEnabled(), text(), foregroundRole());
        });
    }

  private:
    struct Look {
        QString text;
        int flags = 0;
        QColor ink;
        QString font;
        bool enabled = true;
        friend bool operator==(const Look&, const Look&) = default;
    };
    KeptPicture<Look> _kept;
};

} // namespace


void lifeMapDashes(const QPolygonF& line, double on, double off, const QRectF& clip, QVector<QLineF>& out) {
    double length = 0;
    for (qsizetype i = 1; i < line.size(); ++i) length += QLineF(line[i - 1], line[i]).length();
    if (length <= 0 || on <= 0 || off < 0) return;
    const double stretch = length / (std::max(1.0, std::floor(length / (on + off))) * (on + off));
    on *= stretch;
    off *= stretch;
    const double period = on + off;
    double phase = 0; // distance into the present period
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QLineF seg(line[i - 1], line[i]);
        const double len = seg.length();
        if (len <= 0) continue;
        // Only the part of the leg inside the clip is cut; the rest only moves the phase on, so a
        // leg of a deep zoom far longer than the view costs no more than one across it.
        double t0 = 0, t1 = 1;
        const double d[2] = {seg.dx(), seg.dy()};
        const double from[2] = {seg.x1(), seg.y1()};
        const double lo[2] = {clip.left(), clip.top()};
        const double hi[2] = {clip.right(), clip.bottom()};
        for (int axis = 0; axis < 2 && t0 <= t1; ++axis) {
            if (d[axis] == 0) {
                if (from[axis] < lo[axis] || from[axis] > hi[axis]) t0 = 2;
                continue;
            }
            double a = (lo[axis] - from[axis]) / d[axis];
            double b = (hi[axis] - from[axis]) / d[axis];
            if (a > b) std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
        }
        if (t0 > t1) {
            phase = std::fmod(phase + len, period);
            continue;
        }
        phase = std::fmod(phase + t0 * len, period);
        double at = t0 * len;
        const double stop = t1 * len;
        while (at < stop) {
            // Each turn ends a dash or a gap, or the visible part: the state moves even when a
            // step is too small to move `at` in floating point.
            const bool inDash = phase < on;
            const double step = (inDash ? on : period) - phase;
            const bool partEnds = at + step > stop;
            const double end = partEnds ? stop : at + step;
            if (inDash && end > at) out << QLineF(seg.pointAt(at / len), seg.pointAt(end / len));
            phase = partEnds ? phase + (stop - at) : (inDash ? on : 0);
            at = end;
        }
        phase = std::fmod(phase + (len - stop), period);
    }
}

LifeMapTileSettings& lifeMapTileSettings() {
    static LifeMapTileSettings settings;
    return settings;
}

namespace {

// Every page's markers come from one set of pictures per scale and font: a first frame made them
// all anew, about as long as drawing them all.
QHash<QString, LifeMapMarkerPictures>& lifeMapPictureSets() {
    // Pictures must go while the application object still lives, not among the exit handlers.
    static auto* sets = [] {
        auto* made = new QHash<QString, LifeMapMarkerPictures>;
        qAddPostRoutine([] { lifeMapPictureSets().clear(); });
        return made;
    }();
    return *sets;
}

} // namespace

LifeMapMarkerPictures& lifeMapMarkerPictures(qreal dpr) {
    // The numbers are written in the application's font.
    return lifeMapPictureSets()[QString::number(dpr) + QLatin1Char('|') + QFont().key()];
}

void lifeMapForgetMarkerPicturesForTests() { lifeMapPictureSets().clear(); }

// Everything the life map draws over the tiles, bottom to top: route lines, the points of the
// enabled layers, the centres, then the saved place and the GPS position.
class LifeMapMarkers : public TileMapLayer {
  public:
    explicit LifeMapMarkers(const LifeMapMobileScreen* screen) : _s(screen) {}

    void paint(QPainter& painter, const TileMapView& view) override {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        // Looks at the device's own scale: a scaled copy costs many times a plain one.
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1;
        _pictures = &lifeMapMarkerPictures(dpr);
        _dpr = dpr;
        const LifeMapLayers& data = *_s->_data;
        for (const LifeMapLayer& layer : lifeMapLayers()) {
            const QString key = QString::fromLatin1(layer.key);
            if (!layer.route || !data.isOn(key)) continue;
            const QList<LifeMapPoi> points = data.layers.value(key);
            if (points.size() < 2) continue;
            _routeLine(painter, view, points, QColor::fromRgba(layer.color));
        }
        if (_s->_focusStop) _s->_focusLines().paint(painter, view);
        if (_s->_segFrom && _s->_segTo && _s->_segment) _s->_segment->paint(painter, view);
        const std::optional<LifeMapPoi>& focus = _s->_focusStop;
        const int focusAt = focus ? _s->indexInRoute(*focus) : -1;
        for (const LifeMapLayer& layer : lifeMapLayers()) {
            const QString key = QString::fromLatin1(layer.key);
            if (key == QLatin1String("centres") || !data.isOn(key)) continue;
            const QColor colour = QColor::fromRgba(layer.color);
            const QList<LifeMapPoi> points = data.layers.value(key);
            const bool focusRoute = focus && focus->kind == key;
            for (int i = 0; i < points.size(); ++i) {
                const LifeMapPoi& p = points[i];
                const QPointF at = view.toScreen(p.pos.lat, p.pos.lng);
                if (!lmOnView(at, view, 20)) continue;
                if (p.num >= 1) {
                    // The same rule as _numOpacity, with the index the loop already has.
                    const double opacity = focusRoute && i != focusAt && i != focusAt - 1 ? 0.2 : 1.0;
                    _numbered(painter, at, p.num, colour, focusRoute && i == focusAt, opacity);
                } else {
                    const int size = _s->_selPoi && lmSamePoi(*_s->_selPoi, p) ? 30 : 23;
                    _icon(painter, at, QString::fromLatin1(layer.icon), colour, size);
                }
            }
        }
        if (data.isOn(QStringLiteral("centres"))) {
            // Thousands of centres share the looks of a few types: each type's is found once a
            // frame, by the type's text, which is cheaper to compare than to hash.
            struct TypeLook {
                QString type;
                QPixmap look;
            };
            QVarLengthArray<TypeLook, 8> typeLooks;
            for (const TavirCenter& c : data.centres) {
                const QPointF at = view.toScreen(c.lat, c.lng);
                if (!lmOnView(at, view, 16)) continue;
                if (_s->_selCentre && lmSameCentre(*_s->_selCentre, c)) {
                    _icon(painter, at, _iconOf(c.type), QColor::fromRgba(_colorOf(c.type)), 30);
                    continue;
                }
                const TypeLook* found = nullptr;
                for (const TypeLook& t : typeLooks)
                    if (t.type == c.type) {
                        found = &t;
                        break;
                    }
                if (!found && typeLooks.size() < 16) {
                    typeLooks.append(TypeLook{c.type, _look(_iconOf(c.type), QColor::fromRgba(_colorOf(c.type)), 24)});
                    found = &typeLooks.back();
                }
                if (found) painter.drawPixmap(QPointF(at.x() - 12, at.y() - 12), found->look);
                else _icon(painter, at, _iconOf(c.type), QColor::fromRgba(_colorOf(c.type)), 24);
            }
        }
        if (const std::optional<FastPlace>& saved = fastLocationService().place())
            _icon(painter, view.toScreen(saved->lat, saved->lon), QStringLiteral("wb_sunny"), kLifeMapSun, 30);
        if (_s->_me) {
            const QPointF at = view.toScreen(_s->_me->lat, _s->_me->lng);
            painter.setPen(QPen(Qt::white, 3));
            painter.setBrush(kLifeMapMe);
            painter.drawEllipse(at, 9.5, 9.5);
        }
        painter.restore();
        if (_s->_afterFrame) {
            // The move waits for this frame, which shows the new focus, to reach the screen.
            auto* screen = const_cast<LifeMapMobileScreen*>(_s);
            QTimer::singleShot(0, screen, [screen] {
                if (std::function<void()> run = std::exchange(screen->_afterFrame, {})) run();
            });
        }
    }

  private:
    // Dashes of 9 on and 6 off, stretched so the line holds whole repetitions. The dashes are cut
    // here and drawn as plain segments: the painter's own dashing of long routes costs a frame.
    static void _routeLine(QPainter& painter, const TileMapView& view, const QList<LifeMapPoi>& points, QColor colour) {
        QPolygonF line;
        line.reserve(points.size());
        for (const LifeMapPoi& p : points) line << view.toScreen(p.pos.lat, p.pos.lng);
        const double width = 2.5;
        QVector<QLineF> dashes;
        lifeMapDashes(line, 9 - width, 6 + width, QRectF(view.rect()).adjusted(-width, -width, width, width), dashes);
        colour.setAlphaF(0.65);
        // Square ends over dashes that fill the caps' length look the same at this width; round
        // caps on thousands of see-through dashes cost ten times as much.
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawLines(dashes);
    }
    void _numbered(QPainter& painter, const QPointF& at, int num, const QColor& colour, bool focus, double opacity) {
        // A route's stops share one circle and the routes share the numbers: a first frame makes
        // a circle per route and a number per stop index, not a picture per stop.
        const quint64 discKey = (quint64(colour.rgba()) << 8) ^ (focus ? 0xFEu : 0xFFu);
        QHash<quint64, QPixmap>& discs = _pictures->discs;
        QHash<int, QPixmap>& stamps = _pictures->stamps;
        auto disc = discs.find(discKey);
        if (disc == discs.end()) {
            if (_pictures->shadow.isNull()) _pictures->shadow = lifeMapNumShadow(_dpr);
            QPixmap& ring = _pictures->rings[focus ? 1 : 0];
            if (ring.isNull()) ring = lifeMapNumRing(focus, _dpr);
            disc = discs.insert(discKey, lifeMapNumDisc(colour, focus, _pictures->shadow, ring));
        }
        auto stamp = stamps.find(num);
        if (stamp == stamps.end()) stamp = stamps.insert(num, lifeMapNumStamp(num, _dpr));
        const QPointF corner(at.x() - 17, at.y() - 17);
        if (opacity >= 1) {
            painter.drawPixmap(corner, *disc);
            painter.drawPixmap(corner, *stamp);
            return;
        }
        // Faded, the number must not let its own circle show through: the two are laid together
        // first.
        const quint64 key = (quint64(quint32(num)) << 40) ^ discKey;
        QHash<quint64, QPixmap>& faded = _pictures->looks;
        auto it = faded.find(key);
        if (it == faded.end()) it = faded.insert(key, lifeMapNumOnDisc(*disc, *stamp));
        painter.setOpacity(opacity);
        painter.drawPixmap(corner, *it);
        painter.setOpacity(1);
    }
    void _icon(QPainter& painter, const QPointF& at, const QString& icon, const QColor& colour, int size) {
        const QPixmap& look = _look(icon, colour, size);
        painter.drawPixmap(QPointF(at.x() - size / 2.0, at.y() - size / 2.0), look);
    }
    // Drawn once per look and copied after: a frame shows thousands of markers.
    const QPixmap& _look(const QString& icon, const QColor& colour, int size) {
        // A number for a key: building a text per marker costs more than copying the marker.
        const quint64 key = (quint64(qHash(icon)) << 32) ^ (quint64(colour.rgba()) << 8) ^ quint64(size);
        QHash<quint64, QPixmap>& looks = _pictures->looks;
        auto it = looks.find(key);
        if (it == looks.end()) {
            QPixmap px(int(std::ceil(size * _dpr)), int(std::ceil(size * _dpr)));
            px.setDevicePixelRatio(_dpr);
            px.fill(Qt::transparent);
            QPainter p(&px);
            p.setRenderHint(QPainter::Antialiasing, true);
            // A white disc under the icon keeps it readable over any tile. Laid on the clear
            // picture as it is, which over nothing gives the same pixels as blending: the raster
            // engine hands a blended fill of this many spans to its threads and waits for them.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 230));
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            IconPainter::paint(p, IconFamily::line, lifeMapDrawable(icon), colour, QRectF(size * 0.15, size * 0.15, size * 0.7, size * 0.7), 2.2);
            p.end();
            it = looks.insert(key, px);
        }
        return *it;
    }
    const LifeMapMobileScreen* _s;
    LifeMapMarkerPictures* _pictures = nullptr;
    qreal _dpr = 1;
};

namespace {

// The credit of the tiles in use along the bottom edge, drawn with the map.
class LifeMapAttribution : public TileMapLayer {
  public:
    explicit LifeMapAttribution(const LifeMapMobileScreen* screen) : _s(screen) {}
    void paint(QPainter& painter, const TileMapView& view) override {
        // Laid out once per width and text: text costs more than the tiles under it.
        const qreal dpr = view.devicePixelRatioF();
        const QString text = _s->attributionText();
        if (_strip.isNull() || text != _text || _strip.width() != int(view.width() * dpr) || _strip.devicePixelRatio() != dpr) {
            _text = text;
            _strip = QPixmap(QSize(view.width(), 16) * dpr);
            _strip.setDevicePixelRatio(dpr);
            _strip.fill(QColor(255, 255, 255, 217));
            QPainter p(&_strip);
            QFont f = view.font();
            f.setPixelSize(9);
            p.setFont(f);
            p.setPen(QColor(0x5C, 0x7A, 0x85));
            p.drawText(QRectF(6, 0, view.width() - 12, 16), Qt::AlignRight | Qt::AlignVCenter, text);
        }
        painter.drawPixmap(QPointF(0, view.height() - 16), _strip);
    }

  private:
    const LifeMapMobileScreen* _s;
    QPixmap _strip;
    QString _text;
};

// A panel put into a shown box has its scroll area decide on its bar only in a call queued behind
// the frame's paint: the frame draws a bar that goes at the next. Laid out now, the area decides
// before the paint.
void lmSettleScrollBars(QWidget* box, QWidget* panel) {
    if (!box->isVisible()) return;
    box->layout()->activate();
    if (panel->layout()) panel->layout()->activate();
    for (QAbstractScrollArea* area : panel->findChildren<QAbstractScrollArea*>())
        if (area->isVisible()) area->setVerticalScrollBarPolicy(area->verticalScrollBarPolicy());
}

// A piece made again leaves its box's layout at once; it is deleted when the event loop next
// turns, since the press that replaced it may have come from inside it.
void lmRetire(QWidget* old, QWidget* box) {
    if (!old) return;
    box->layout()->removeWidget(old);
    old->hide();
    old->deleteLater();
}

// The height a widget's own layout asks for at a width.
int lmHeightFor(QWidget* w, int width) {
    QLayout* layout = w->layout();
    if (!layout) return w->sizeHint().height();
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
}

QToolButton* lmRoundButton(QWidget* parent, const char* name, const QString& icon, const QColor& fg, const QColor& ground = Qt::white) {
    auto* b = new LifeMapRoundButton(ground, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedSize(40, 40);
    b->setIconSize(QSize(22, 22));
    b->setIcon(IconPainter::icon(IconFamily::line, lifeMapDrawable(icon), fg, 22));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

LifeMapRoundButton::LifeMapRoundButton(const QColor& ground, QWidget* parent) : QToolButton(parent), _ground(ground) {}

void LifeMapRoundButton::paintEvent(QPaintEvent*) {
    const Look look{icon().cacheKey(), iconSize(), isEnabled()};
    QPainter painter(this);
    _kept.draw(painter, size(), devicePixelRatioF(), look, [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, true);
        // The edge is a fill of its colour with the ground laid a pixel inside it: a stroked edge
        // costs three such fills.
        p.setPen(Qt::NoPen);
        const auto round = [&p](const QRectF& box, const QColor& colour) {
            const double radius = std::min(box.width(), box.height()) / 2;
            p.setBrush(colour);
            p.drawRoundedRect(box, radius, radius);
        };
        round(QRectF(rect()), kEdge);
        round(QRectF(rect()).adjusted(1, 1, -1, -1), _ground);
        // The icon as a tool button lays it: greyed when disabled, the same when hovered or pressed.
        const QPixmap sign = icon().pixmap(size().boundedTo(iconSize()), p.device()->devicePixelRatio(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
        style()->drawItemPixmap(&p, rect(), Qt::AlignCenter, sign);
    });
}

// The strip on the side panel's left edge that drags its width.
class LifeMapPanelHandle : public QWidget {
  public:
    explicit LifeMapPanelHandle(LifeMapMobileScreen* screen, QWidget* parent) : QWidget(parent), _s(screen) {
        setObjectName(QStringLiteral("lifeMapPanelHandle"));
        setCursor(Qt::SizeHorCursor);
        setFixedWidth(10);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 84));
        p.drawRoundedRect(QRectF((width() - 4) / 2.0, (height() - 46) / 2.0, 4, 46), 2, 2);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) _last = e->globalPosition().x();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!_last || !(e->buttons() & Qt::LeftButton)) return;
        const double x = e->globalPosition().x();
        const double dx = x - *_last;
        _last = x;
        _s->dragPanel(dx);
    }
    void mouseReleaseEvent(QMouseEvent*) override { _last.reset(); }

  private:
    LifeMapMobileScreen* _s;
    std::optional<double> _last;
};

LifeMapMobileScreen::LifeMapMobileScreen(bool pickMode, bool returnOnly, QWidget* parent)
    : QWidget(parent), _pickMode(pickMode), _returnOnly(pickMode && returnOnly) {
    setObjectName(pickMode ? QStringLiteral("lifeMapPick") : QStringLiteral("lifeMap"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground, true);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    QPalette page = palette();
    page.setColor(QPalette::Window, Qt::white);
    setPalette(page);
    _isKo = l10n().uiLanguage() == QStringLiteral("ko");
    _sat = lifeMapSat;
    _selCentre = lifeMapSelCentre;
    _hadLastView = !_pickMode && lifeMapLastCenter.has_value();
    _data = new LifeMapLayers;
    _data->setParent(this);
    connect(_data, &LifeMapLayers::changed, this, &LifeMapMobileScreen::_rebuild);
    _data->coveredEdges = [this] { return coveredEdges(); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("lifeMapBar"));
    bar->setAutoFillBackground(true);
    QPalette barColours = bar->palette();
    barColours.setColor(QPalette::Window, QColor(0xE8, 0xF1, 0xF3));
    bar->setPalette(barColours);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("lifeMapBack"));
    back->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), kLifeMapAccent, 22));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, &LifeMapMobileScreen::_back);
    row->addWidget(back);
    auto* title = plainTintedLabel(bar, QStringLiteral("lifeMapTitle"), 17, kLifeMapInk, true);
    title->setText(_pickMode ? calendarPair(QStringLiteral("지도에서 장소 고르기"), QStringLiteral("Pick a place on the map"))
                             : calendarPair(QStringLiteral("지도"), QStringLiteral("Map")));
    row->addWidget(title, 1);
    layout->addWidget(bar);

    _area = new QWidget(this);
    layout->addWidget(_area, 1);
    // The map and what lies over it follow the area's size, which the page's layout sets.
    _area->installEventFilter(this);
    _map = new TileMapView(_area);
    _map->setObjectName(QStringLiteral("lifeMapView"));
    _data->firstFrameOf = _map;
    // The calendar's pick page keeps the map's own ground colour.
    if (!_pickMode) _map->setGround(QColor(0xE0, 0xE0, 0xE0));
    _map->addLayer(std::make_unique<LifeMapMarkers>(this));
    // The picked point's red pin, its tip on the point, over every marker.
    _map->addLayer(std::make_unique<TileMapPins>());
    _map->addLayer(std::make_unique<LifeMapAttribution>(this));
    _map->installEventFilter(this);
    _map->setMouseTracking(true);
    _applyTiles();
    // Pick mode keeps no camera of its own: it opens on the saved place, else on Seoul.
    const std::optional<FastPlace>& saved = fastLocationService().place();
    GeoPoint centre{kDefaultLat, kDefaultLng};
    if (!_pickMode && lifeMapLastCenter) centre = *lifeMapLastCenter;
    else if (saved) centre = {saved->lat, saved->lon};
    double zoom = saved ? 12 : 11;
    if (!_pickMode && lifeMapLastZoom) zoom = *lifeMapLastZoom;
    _map->moveTo(centre, zoom);
    connect(_map, &TileMapView::viewChanged, this, [this] {
        if (_pickMode) return;
        lifeMapLastCenter = GeoPoint{_map->centerLat(), _map->centerLng()};
        lifeMapLastZoom = _map->zoom();
    });
    connect(_map, &TileMapView::mapReady, this, [this] {
        _mapReady = true;
        (void)_autoFit();
    });

    connect(_map, &TileMapView::tileDone, this, &LifeMapMobileScreen::_checkOffline);

    _buttons = new QWidget(_area);
    _buttons->setObjectName(QStringLiteral("lifeMapButtons"));
    auto* column = new QVBoxLayout(_buttons);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _nearButton = lmRoundButton(_buttons, "lifeMapNearby", QStringLiteral("list_alt"), kLifeMapAccent);
    _nearButton->setToolTip(koOrE(QStringLiteral("가까운 타비르 센터"), QStringLiteral("Nearby Tavir centres")));
    connect(_nearButton, &QToolButton::clicked, this, [this] { (void)_showNearestList(); });
    // White round buttons, the path one in the accent colour.
    _pathButton = lmRoundButton(_buttons, "lifeMapPath", QStringLiteral("route"), Qt::white, kLifeMapAccent);
    _pathButton->setToolTip(l10n().tE(QStringLiteral("Path")));
    connect(_pathButton, &QToolButton::clicked, this, &LifeMapMobileScreen::_openPath);
    _layersButton = lmRoundButton(_buttons, "lifeMapLayers", QStringLiteral("timeline"), kLifeMapAccent);
    _layersButton->setToolTip(koOrE(QStringLiteral("연대기 루트"), QStringLiteral("Chronicle routes")));
    connect(_layersButton, &QToolButton::clicked, this, [this] { (void)_data->_layerPanel(_area, _map); });
    _tilesButton = lmRoundButton(_buttons, "lifeMapTiles", QStringLiteral("satellite_alt"), kLifeMapAccent);
    connect(_tilesButton, &QToolButton::clicked, this, &LifeMapMobileScreen::toggleSat);
    _meButton = lmRoundButton(_buttons, "lifeMapMe", QStringLiteral("my_location"), kLifeMapAccent);
    connect(_meButton, &QToolButton::clicked, this, [this] {
        if (_me && _mapReady) _map->moveTo(*_me, 14);
        (void)_locate(true);
    });
    for (QToolButton* b : {_nearButton, _pathButton, _layersButton, _tilesButton, _meButton}) column->addWidget(b);
    _layersButton->setVisible(!_pickMode);
    _nearButton->setVisible(!_pickMode);

    _segment = std::make_unique<SegmentLayer>(_map);

    _card = new LifeMapCard(_area);
    _card->setObjectName(QStringLiteral("lifeMapSunCard"));
    _use = new LifeMapCachedPushButton(_card);
    _use->setObjectName(QStringLiteral("lifeMapUse"));
    _use->setFlat(true);
    _use->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("wb_sunny"), kLifeMapAccent, 18));
    _use->setText(_returnOnly ? calendarPair(QStringLiteral("이곳으로 정하기"), QStringLiteral("Use this place"))
                              : calendarPair(QStringLiteral("이곳을 일출·일몰 기준으로"), QStringLiteral("Use this place for sunrise/sunset")));
    QPalette useColours = _use->palette();
    useColours.setColor(QPalette::ButtonText, kLifeMapAccent);
    _use->setPalette(useColours);
    connect(_use, &QPushButton::clicked, this, [this] { (void)_usePicked(); });
    // The loads that end at once each asked for a rebuild: the page is laid out once, here.
    _create();
    _constructing = false;
    _rebuild();
}

LifeMapMobileScreen::~LifeMapMobileScreen() = default;

// The boxes over the map are made the first time they show: most openings show none of them, and
// each made at the start would be polished before the first frame. Each is made hidden, as it
// would have stayed; the placing raises the shown ones in their order.
QPushButton* LifeMapMobileScreen::_ensurePoiGoogle() {
    // A place's card only: made with the first of them.
    if (_poiGoogle) return _poiGoogle;
    _poiGoogle = new QPushButton(_card);
    _poiGoogle->setObjectName(QStringLiteral("lifeMapPoiGoogle"));
    _poiGoogle->setFlat(true);
    _poiGoogle->setIcon(IconPainter::icon(IconFamily::line, lifeMapDrawable(QStringLiteral("map_outlined")), kLifeMapAccent, 17));
    _poiGoogle->setText(koOrE(QStringLiteral("구글 지도에서 보기"), QStringLiteral("Open in Google Maps")));
    QFont googleFont = _poiGoogle->font();
    googleFont.setPixelSize(12);
    _poiGoogle->setFont(googleFont);
    _poiGoogle->setPalette(_use->palette());
    _poiGoogle->hide();
    connect(_poiGoogle, &QPushButton::clicked, this, [this] {
        if (_selPoi) _openGoogle(_selPoi->title, _selPoi->pos.lat, _selPoi->pos.lng);
    });
    return _poiGoogle;
}

QLabel* LifeMapMobileScreen::_ensureNotice() {
    if (_noticeLabel) return _noticeLabel;
    _noticeLabel = new LifeMapNotice(_area);
    _noticeLabel->setObjectName(QStringLiteral("lifeMapNotice"));
    _noticeLabel->setWordWrap(true);
    _noticeLabel->setStyleSheet(QStringLiteral("QLabel{background:#FFF4E5;color:#12333E;font-size:13px;padding:8px 10px;border-radius:8px;}"));
    _noticeLabel->hide();
    return _noticeLabel;
}

QLabel* LifeMapMobileScreen::_ensureOffline() {
    if (_offlineLabel) return _offlineLabel;
    _offlineLabel = new QLabel(_area);
    _offlineLabel->setObjectName(QStringLiteral("lifeMapOffline"));
    _offlineLabel->setWordWrap(true);
    _offlineLabel->setTextFormat(Qt::PlainText);
    _offlineLabel->setStyleSheet(QStringLiteral("QLabel{background:#12333E;color:white;font-size:12px;padding:6px 10px;border-radius:8px;}"));
    _offlineLabel->setText(calendarPair(QStringLiteral("지도가 오프라인입니다: 지도 타일을 받지 못했습니다. 표시와 경로는 그대로 보입니다."),
                                        QStringLiteral("The map is offline: no map tiles could be fetched. Markers and routes still show.")));
    _offlineLabel->hide();
    return _offlineLabel;
}

QScrollArea* LifeMapMobileScreen::_ensureCentreBox() {
    if (_centreBox) return _centreBox;
    _centreBox = new QScrollArea(_area);
    _centreBox->setObjectName(QStringLiteral("lifeMapCentreBox"));
    _centreBox->setWidgetResizable(true);
    _centreBox->setFrameShape(QFrame::NoFrame);
    _centreBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _centreBox->setStyleSheet(QStringLiteral("QScrollArea#lifeMapCentreBox{background:white;border:1px solid #D5E2E6;border-radius:10px;}"
                                             "QScrollArea#lifeMapCentreBox > QWidget > QWidget{background:white;}"));
    _centreBox->hide();
    return _centreBox;
}

namespace {
// A white box over the map that the pointer passes through, hidden until a hover fills it.
QWidget* newHoverBox(QWidget* area, const QString& name) {
    auto* box = new QWidget(area);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    box->setStyleSheet(QStringLiteral("QWidget#%1{background:white;border:1px solid #D5E2E6;border-radius:12px;}").arg(name));
    (new QVBoxLayout(box))->setContentsMargins(0, 0, 0, 0);
    box->hide();
    return box;
}
} // namespace

QWidget* LifeMapMobileScreen::_ensureHoverBox() {
    if (!_hoverBox) _hoverBox = newHoverBox(_area, QStringLiteral("lifeMapHoverBox"));
    return _hoverBox;
}

QWidget* LifeMapMobileScreen::_ensureSide() {
    if (_side) return _side;
    _side = new QWidget(_area);
    _side->setObjectName(QStringLiteral("lifeMapSide"));
    (new QVBoxLayout(_side))->setContentsMargins(0, 0, 0, 0);
    _side->hide();
    _handle = new LifeMapPanelHandle(this, _area);
    _handle->hide();
    return _side;
}

QWidget* LifeMapMobileScreen::_ensureStopHoverBox() {
    if (!_stopHoverBox) _stopHoverBox = newHoverBox(_area, QStringLiteral("lifeMapStopHoverBox"));
    return _stopHoverBox;
}

LifeMapNearPanel* LifeMapMobileScreen::_ensureNearPanel() {
    // Made the first time the nearest centres show: most openings never show them.
    if (_nearPanel) return _nearPanel;
    _nearPanel = new LifeMapNearPanel(_ensureSide());
    _side->layout()->addWidget(_nearPanel);
    connect(_nearPanel, &LifeMapNearPanel::closeRequested, this, [this] {
        _nearOpen = false;
        _rebuild();
    });
    connect(_nearPanel, &LifeMapNearPanel::queryChanged, this, [this](const QString& text) {
        _nearQuery = text;
        _rebuild();
    });
    connect(_nearPanel, &LifeMapNearPanel::picked, this, &LifeMapMobileScreen::_pickFromList);
    return _nearPanel;
}

bool LifeMapMobileScreen::_alive() const {
    return !StillShownGuard::isClosed(this);
}

void LifeMapMobileScreen::_create() {
    // The stored switch may come from a restart; the process-wide one stays as the user left it.
    try {
        if (const std::optional<bool> stored = Preferences::instance().getBool(QString::fromLatin1(kSatKey)); stored && *stored != _sat) {
            _sat = *stored;
            _applyTiles();
        }
    } catch (const std::exception& e) {
        debugLog("LMAP", QStringLiteral("tiles switch unread: error=%1").arg(QString::fromUtf8(e.what())));
    }
    QPointer<LifeMapMobileScreen> self(this);
    [](QPointer<LifeMapMobileScreen> s) -> QCoro::Task<> {
        co_await fastLocationService().load();
        if (s && s->_alive()) s->_rebuild();
    }(self);
    const bool move = fastLocationService().place() ? false : (!lifeMapLastCenter ? true : _pickMode);
    (void)_locate(move);
    [](QPointer<LifeMapMobileScreen> s) -> QCoro::Task<> {
        co_await s->_data->loadCentres();
        if (s && s->_alive()) co_await s->_autoFit();
    }(self);
    (void)_data->_loadLayers();
}

void LifeMapMobileScreen::_applyTiles() {
    const LifeMapTileSettings& tiles = lifeMapTileSettings();
    _map->setTileTemplate(_sat ? tiles.satellite.tileTemplate : tiles.street.tileTemplate);
    _map->setPackageId(tiles.packageId);
    if (_tilesButton)
        _tilesButton->setIcon(IconPainter::icon(IconFamily::line, lifeMapDrawable(_sat ? QStringLiteral("map_outlined") : QStringLiteral("satellite_alt")),
                                                kLifeMapAccent, 22));
    _map->update();
}

QString LifeMapMobileScreen::attributionText() const {
    const LifeMapTileSettings& tiles = lifeMapTileSettings();
    return _sat ? tiles.satellite.attribution : tiles.street.attribution;
}

void LifeMapMobileScreen::toggleSat() {
    _sat = !_sat;
    lifeMapSat = _sat;
    _applyTiles();
    _rebuild();
    try {
        Preferences::instance().setBool(QString::fromLatin1(kSatKey), _sat);
    } catch (const std::exception& e) {
        debugLog("LMAP", QStringLiteral("tiles switch unsaved: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

FastPlace LifeMapMobileScreen::placeFor(double lat, double lon, bool isKo) {
    const FastCity city = FastLocationService::nearestCity(lat, lon);
    FastPlace place;
    place.name = isKo ? QStringLiteral("지도에서 고른 곳 (") + city.ko + QStringLiteral(" 부근)")
                      : l10n().tF(QStringLiteral("Picked on map (near {0})"), {city.en});
    place.name = place.name.left(FastPlace::kMaxNameLength);
    place.lat = lat;
    place.lon = lon;
    place.tz = city.tz;
    place.source = QStringLiteral("map");
    return place;
}

QString LifeMapMobileScreen::sunLine(double lat, double lon, const std::optional<QString>& tz, QDate day) {
    // Read at every build, so the line follows the date past midnight.
    const QDate today = day.isValid() ? day : QDate::currentDate();
    const SunTimes sun = SunTimes::of(today.year(), today.month(), today.day(), tz, lat, lon);
    switch (sun.polar) {
    case SunPolar::noSet:
        return calendarPair(QStringLiteral("오늘은 해가 지지 않습니다(백야)"), QStringLiteral("The sun does not set today"));
    case SunPolar::noRise:
        return calendarPair(QStringLiteral("오늘은 해가 뜨지 않습니다(극야)"), QStringLiteral("The sun does not rise today"));
    case SunPolar::none:
        break;
    }
    const QString rise = SunTimes::hm(sun.sunrise);
    const QString set = SunTimes::hmOn(sun.sunset, today);
    if (l10n().uiLanguage() == QStringLiteral("ko"))
        return QStringLiteral("오늘 일출 ") + rise + QStringLiteral(" · 일몰 ") + set;
    return l10n().tF(QStringLiteral("Today sunrise {0} · sunset {1}"), {rise, set});
}

QString LifeMapMobileScreen::_sunLineToday(double lat, double lon, const std::optional<QString>& tz) {
    // Worked out again for a new day or place: every hover and keystroke rebuilds the page.
    const QDate today = QDate::currentDate();
    if (!_sunMemo || _sunMemo->day != today || _sunMemo->lat != lat || _sunMemo->lon != lon || _sunMemo->tz != tz)
        _sunMemo = SunMemo{today, lat, lon, tz, sunLine(lat, lon, tz, today)};
    return _sunMemo->line;
}

QString LifeMapMobileScreen::cardTitle() const {
    return _card->isVisibleTo(this) ? _card->title() : QString();
}

QString LifeMapMobileScreen::cardLine() const {
    return _card->isVisibleTo(this) ? _card->line() : QString();
}

QString LifeMapMobileScreen::noticeText() const {
    return _notice.value_or(QString());
}

void LifeMapMobileScreen::pickAt(double lat, double lon) {
    // Only a point the Web Mercator map can show is a place to offer.
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::abs(lat) > kMaxPickLat) return;
    _picked = std::make_pair(lat, std::clamp(lon, -180.0, 180.0));
    _selCentre.reset();
    lifeMapSelCentre.reset();
    _selPoi.reset();
    _rebuild();
}

void LifeMapMobileScreen::selectPoi(const LifeMapPoi& poi) {
    // A journey stop: its focus clears every other selection.
    if (poi.num >= 1) return focusOn(poi);
    _selPoi = poi;
    _selCentre.reset();
    lifeMapSelCentre.reset();
    _picked.reset();
    _rebuild();
}

QList<LifeMapPoi> LifeMapMobileScreen::routeOf(const LifeMapPoi& p) const {
    return _data->layers.value(p.kind);
}

int LifeMapMobileScreen::indexInRoute(const LifeMapPoi& p) const {
    const QList<LifeMapPoi> route = routeOf(p);
    for (int i = 0; i < route.size(); ++i)
        if (lmSamePoi(route[i], p)) return i;
    return -1;
}

double LifeMapMobileScreen::_numOpacity(const LifeMapPoi& p) const {
    if (!_focusStop || p.kind != _focusStop->kind) return 1;
    const int i = indexInRoute(p);
    const int f = indexInRoute(*_focusStop);
    return i == f || i == f - 1 ? 1 : 0.2;
}

void LifeMapMobileScreen::focusOn(const LifeMapPoi& stop) {
    const std::optional<LifeMapPoi> prev = _focusStop;
    _focusStop = stop;
    _selPoi.reset();
    _selCentre.reset();
    lifeMapSelCentre.reset();
    _picked.reset();
    _afterFrame = [this, prev, stop] { _moveBetween(prev, stop); };
    _rebuild();
}

void LifeMapMobileScreen::go(int k) {
    if (!_focusStop) return;
    const QList<LifeMapPoi> route = routeOf(*_focusStop);
    if (k < 0 || k >= route.size()) return;
    const std::optional<LifeMapPoi> prev = _focusStop;
    _focusStop = route[k];
    // The move lays the leg and rebuilds once with it.
    _moveBetween(prev, route[k]);
}

void LifeMapMobileScreen::_moveBetween(const std::optional<LifeMapPoi>& prev, const LifeMapPoi& next) {
    std::optional<GeoPoint> from;
    if (prev && prev->kind == next.kind && !lmSamePoi(*prev, next)) from = prev->pos;
    if (!from) {
        _segFrom.reset();
        _segTo.reset();
        _segment->clear();
    } else {
        _segFromLabel = prev->stop ? prev->stop->place() : QString();
        _segToLabel = next.stop ? next.stop->place() : QString();
        _segFrom = from;
        _segTo = next.pos;
        ++_segKey;
        SegmentLayer::Leg leg;
        leg.from = *_segFrom;
        leg.to = *_segTo;
        leg.color = QColor::fromRgb(kPathViolet);
        leg.ms = 900;
        leg.fromLabel = _segFromLabel;
        leg.toLabel = _segToLabel;
        _segment->show(_segKey, leg);
    }
    _rebuild();
    if (_mapReady) mapMoveShowBoth(*_map, from, next.pos, _map->zoom(), MapInsets{}, 15);
}

LifeMapFocusLines LifeMapMobileScreen::_focusLines() const {
    LifeMapFocusLines out;
    if (!_focusStop) return out;
    const QList<LifeMapPoi> route = routeOf(*_focusStop);
    const int i = indexInRoute(*_focusStop);
    if (i < 0) return out;
    const GeoPoint f = _focusStop->pos;
    const std::optional<GeoPoint> prev = i >= 1 ? std::optional<GeoPoint>(route[i - 1].pos) : std::nullopt;
    const std::optional<GeoPoint> next = i < route.size() - 1 ? std::optional<GeoPoint>(route[i + 1].pos) : std::nullopt;
    QColor violet = QColor::fromRgb(kPathViolet);
    if (prev) out.lines << LifeMapFocusLine{*prev, f, violet, 6, 2};
    if (next) {
        QColor lighter = violet;
        lighter.setAlphaF(0.65);
        out.lines << LifeMapFocusLine{f, *next, lighter, 4.5, 1.5};
    }
    if (prev && !_segFrom) out.arrows << LineArrow{*prev, f, 0.5, 26, violet};
    if (next) {
        QColor faded = violet;
        faded.setAlphaF(0.7);
        out.arrows << LineArrow{f, *next, 0.5, 22, faded};
    }
    return out;
}

void LifeMapMobileScreen::selectCentre(const TavirCenter& centre) {
    _selCentre = centre;
    lifeMapSelCentre = centre;
    _selPoi.reset();
    _picked.reset();
    _rebuild();
}

void LifeMapMobileScreen::closePoiCard() {
    _selPoi.reset();
    _rebuild();
}

QString LifeMapMobileScreen::pathKey() const {
    for (const LifeMapLayer& layer : lifeMapLayers()) {
        const QString key = QString::fromLatin1(layer.key);
        if (layer.route && _data->isOn(key) && _data->layers.value(key).size() > 1) return key;
    }
    return {};
}

QString LifeMapMobileScreen::_openPathKey() const {
    if (_focusStop && !routeOf(*_focusStop).isEmpty())
        if (const LifeMapLayer* layer = lifeMapLayer(_focusStop->kind); layer && layer->route) return _focusStop->kind;
    return pathKey();
}

int LifeMapMobileScreen::_openPathStart(const QString& key) const {
    if (!_focusStop || _focusStop->kind != key) return 0;
    return std::max(0, indexInRoute(*_focusStop));
}

QList<PathStop> LifeMapMobileScreen::_pathStops(const QList<LifeMapPoi>& points) {
    QList<PathStop> stops;
    for (const LifeMapPoi& poi : points) {
        PathStop stop;
        stop.pos = poi.pos;
        stop.num = poi.num;
        stop.title = poi.title;
        stop.sub = poi.sub;
        stop.event = poi.desc;
        // The player gets no place labels and no callbacks from the map.
        if (poi.journey && poi.stop) stop.photo = poi.journey->photoOf(poi.stop->id());
        stops << stop;
    }
    return stops;
}

void LifeMapMobileScreen::_openPath() {
    const QString key = _openPathKey();
    const LifeMapLayer* layer = lifeMapLayer(key);
    DeskNavigator* nav = DeskNavigator::of(this);
    if (key.isEmpty() || !layer || !nav) return;
    const LifeMapTileSettings& tiles = lifeMapTileSettings();
    PathPlayerScreen::Params p;
    p.title = layer->label();
    p.stops = _pathStops(_data->layers.value(key));
    p.startIndex = _openPathStart(key);
    p.satellite = _sat;
    p.streetTileUrl = tiles.street.tileTemplate;
    p.satelliteTileUrl = tiles.satellite.tileTemplate;
    p.tilePackageId = tiles.packageId;
    p.accent = QColor::fromRgba(layer->color);
    (void)nav->push(PathPlayerScreen::build(p));
}

QCoro::Task<> LifeMapMobileScreen::_locate(bool move) {
    QPointer<LifeMapMobileScreen> self(this);
    _locating = true;
    _notice.reset();
    _rebuild();
    std::optional<QString> failure;
    try {
        const GeoPosition fix = co_await fastLocationService().gpsFix();
        // A fix for a page already closed is dropped.
        if (!self || !_alive()) co_return;
        if (std::isfinite(fix.lat) && std::isfinite(fix.lon)) {
            _me = GeoPoint{fix.lat, fix.lon};
            if (move && _mapReady) _map->moveTo(*_me, 13);
            (void)_autoFit();
        } else {
            failure = QStringLiteral("nofix");
        }
    } catch (const FastLocationError& e) {
        failure = e.code();
    } catch (const std::exception&) {
        failure = QStringLiteral("nofix");
    }
    if (!self || !_alive()) co_return;
    if (failure) {
        if (*failure == QLatin1String("service"))
            _notice = calendarPair(QStringLiteral("위치 서비스가 꺼져 있습니다. 설정에서 켜 주세요."),
                                   QStringLiteral("Location services are off. Turn them on in Settings."));
        else if (*failure == QLatin1String("denied"))
            _notice = calendarPair(QStringLiteral("위치 권한이 없습니다. 지도를 눌러 장소를 직접 고를 수 있습니다."),
                                   QStringLiteral("No location permission. You can still tap the map to choose a place."));
        else
            _notice = calendarPair(QStringLiteral("현재 위치를 아직 받지 못했습니다."), QStringLiteral("Could not get your location yet."));
    }
    _locating = false;
    _rebuild();
}

QCoro::Task<> LifeMapMobileScreen::_autoFit() {
    if (_autoFitted || _pickMode || _hadLastView || !_me || _data->centres.isEmpty() || !_mapReady) co_return;
    _autoFitted = true;
    QPointer<LifeMapMobileScreen> self(this);
    const GeoPoint me = *_me;
    const QList<std::pair<TavirCenter, double>> near = co_await TavirCentersService::instance().nearest(5, me.lat, me.lng);
    if (near.isEmpty() || !self || !_alive()) co_return;
    const double r = std::max(30.0, 2 * near.first().second);
    QList<GeoPoint> points{me};
    for (const auto& [centre, km] : near)
        if (km <= r) points << GeoPoint{centre.lat, centre.lng};
    _map->fitBounds(points, QMarginsF(60, 90, 60, 240), 3, 15);
    _selCentre = near.first().first;
    lifeMapSelCentre = _selCentre;
    _rebuild();
}

QCoro::Task<> LifeMapMobileScreen::_usePicked() {
    if (!_picked) co_return;
    const FastPlace place = placeFor(_picked->first, _picked->second, _isKo);
    if (_returnOnly) {
        _close(QVariant::fromValue(place));
        co_return;
    }
    StillShownGuard shown(this);
    try {
        co_await fastLocationService().set(place);
    } catch (const std::exception& e) {
        debugLog("MAP", QStringLiteral("picked place unsaved: error=%1").arg(QString::fromUtf8(e.what())));
        co_return;
    }
    if (!shown.alive()) co_return;
    if (_pickMode) {
        _close(QVariant::fromValue(place));
        co_return;
    }
    _picked.reset();
    _rebuild();
    (void)TimedSnackBar::showIn(window(), calendarPair(QStringLiteral("일출·일몰 기준 장소를 바꿨습니다."), QStringLiteral("Sunrise/sunset place updated.")));
}

void LifeMapMobileScreen::_back() {
    _close({});
}

void LifeMapMobileScreen::_close(const QVariant& result) {
    DeskNavigator* nav = DeskNavigator::of(this);
    QWidget* page = DeskNavigator::pageOf(this);
    if (nav && page && page != nav->home() && nav->top() == page) nav->pop(result);
}

void LifeMapMobileScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        _back();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

LifeMapMobileScreen::Hit LifeMapMobileScreen::_hitAt(const QPointF& screen) const {
    // The topmost marker under the pointer: centres are drawn over the points.
    auto within = [&](double lat, double lng, double half) {
        const QPointF at = _map->toScreen(lat, lng);
        return std::abs(at.x() - screen.x()) <= half && std::abs(at.y() - screen.y()) <= half;
    };
    Hit hit;
    if (_data->isOn(QStringLiteral("centres")))
        for (qsizetype i = _data->centres.size() - 1; i >= 0; --i)
            if (within(_data->centres[i].lat, _data->centres[i].lng, 15)) {
                hit.centre = _data->centres[i];
                return hit;
            }
    const auto& table = lifeMapLayers();
    for (auto layer = table.rbegin(); layer != table.rend(); ++layer) {
        const QString key = QString::fromLatin1(layer->key);
        if (key == QLatin1String("centres") || !_data->isOn(key)) continue;
        const QList<LifeMapPoi> points = _data->layers.value(key);
        for (qsizetype i = points.size() - 1; i >= 0; --i)
            if (within(points[i].pos.lat, points[i].pos.lng, points[i].num >= 1 ? 17 : 15)) {
                hit.poi = points[i];
                return hit;
            }
    }
    return hit;
}

void LifeMapMobileScreen::_tapAt(const QPointF& screen) {
    const Hit hit = _hitAt(screen);
    if (hit.centre) return selectCentre(*hit.centre);
    if (hit.poi) return selectPoi(*hit.poi);
    const QPointF at = _map->toPosition(screen);
    pickAt(at.y(), at.x());
}

void LifeMapMobileScreen::_hoverAt(const std::optional<QPointF>& screen) {
    const Hit hit = screen ? _hitAt(*screen) : Hit{};
    _map->setCursor(hit.centre || hit.poi ? Qt::PointingHandCursor : Qt::OpenHandCursor);
    // Only journey stops are hovered among the points.
    std::optional<LifeMapPoi> poi = hit.poi && hit.poi->stop ? hit.poi : std::nullopt;
    const bool poiChanged = poi.has_value() != _hoverPoi.has_value() || (poi && !lmSamePoi(*poi, *_hoverPoi));
    const bool centreChanged =
        hit.centre.has_value() != _hoverCentre.has_value() || (hit.centre && !lmSameCentre(*hit.centre, *_hoverCentre));
    if (!poiChanged && !centreChanged) return;
    if (hit.centre) (void)_loadCtrPhotos();
    _hoverPoi = poi;
    _hoverCentre = hit.centre;
    _rebuild();
}

bool LifeMapMobileScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _area && event->type() == QEvent::Resize) _placeOverlays();
    if (watched != _map) return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() == Qt::NoButton) _hoverAt(mouse->position());
    } else if (type == QEvent::Leave) {
        _hoverAt(std::nullopt);
    } else if (type == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) _pressAt = mouse->position();
    } else if (type == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && _pressAt) {
            const QPointF moved = mouse->position() - *_pressAt;
            _pressAt.reset();
            if (std::hypot(moved.x(), moved.y()) < kTapSlop) _tapAt(mouse->position());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LifeMapMobileScreen::_placeOverlays() {
    _map->setGeometry(_area->rect());
    const int w = _area->width();
    const int h = _area->height();
    if (_noticeLabel && _noticeLabel->isVisibleTo(this)) {
        const int nw = std::max(0, w - 24);
        _noticeLabel->setGeometry(12, 10, nw, _noticeLabel->heightForWidth(nw));
        _noticeLabel->raise();
    }
    if (_offlineLabel && _offlineLabel->isVisibleTo(this)) {
        // At the top, right of the cards that open at the top left, below a location notice.
        const int ow = std::max(0, std::min(w - 24, 300));
        const int top = _noticeLabel && _noticeLabel->isVisibleTo(this) ? _noticeLabel->geometry().bottom() + 6 : 10;
        _offlineLabel->setGeometry(w - 12 - ow, top, ow, _offlineLabel->heightForWidth(ow));
        _offlineLabel->raise();
    }
    const std::optional<FastPlace>& saved = fastLocationService().place();
    const int bottom = _selPoi ? 210 : (_selCentre || (!_picked && !saved)) ? 40 : 150;
    const bool side = _sideShown();
    const int panelW = int(std::lround(_panelW));
    const QSize hint = _buttons->sizeHint();
    const int right = side ? panelW + 12 : 12;
    _buttons->setGeometry(w - right - hint.width(), h - bottom - hint.height(), hint.width(), hint.height());
    _buttons->raise();
    if (_card->isVisibleTo(this)) {
        const int cardW = std::max(0, w - 20);
        const int cardH = _card->heightFor(cardW);
        _card->setGeometry(10, h - 26 - cardH, cardW, cardH);
        _card->raise();
    }
    if (_centreBox && _centreBox->isVisibleTo(this) && _centreCard) {
        const int boxW = std::max(0, std::min(w - 20, 420));
        const int inner = lmHeightFor(_centreCard, boxW);
        const int boxH = std::min(inner + 2, int(height() * 0.7));
        _centreBox->setGeometry(10, 10, boxW, std::max(0, boxH));
        _centreBox->raise();
    }
    if (_hoverBox && _hoverBox->isVisibleTo(this)) {
        const int hoverH = _hoverCard ? lmHeightFor(_hoverCard, 320) : 0;
        _hoverBox->setGeometry(10, 10, 320, hoverH);
        _hoverBox->raise();
    }
    if (_stopHoverBox && _stopHoverBox->isVisibleTo(this) && _stopHover) {
        _stopHoverBox->setGeometry(10, 10, 320, lmHeightFor(_stopHover, 320));
        _stopHoverBox->raise();
    }
    if (side) _ensureSide();
    if (_side) {
        _side->setVisible(side);
        _handle->setVisible(side);
    }
    if (side) {
        _side->setGeometry(w - panelW, 0, panelW, h);
        _side->raise();
        _handle->setGeometry(w - panelW - 5, 0, 10, h);
        _handle->raise();
    }
}

void LifeMapMobileScreen::_checkOffline() {
    // Offline once every tile of the view failed; it stays so, across moves whose tiles are still
    // on their way, until a tile arrives.
    const QList<TileKey> visible = _map->visibleTiles();
    qsizetype failed = 0;
    bool anyShown = false;
    for (const TileKey& key : visible) {
        if (_map->hasTile(key)) anyShown = true;
        else if (_map->tileFailed(key)) ++failed;
    }
    const bool offline = !anyShown && failed > 0 && (_offline || failed == visible.size());
    if (offline == _offline) return;
    _offline = offline;
    // A plain light ground keeps the markers, routes and cards legible, not a grey void.
    if (!_pickMode) _map->setGround(offline ? QColor(0xF3, 0xF1, 0xEA) : QColor(0xE0, 0xE0, 0xE0));
    if (offline) _ensureOffline();
    if (_offlineLabel) _offlineLabel->setVisible(offline);
    _placeOverlays();
    _map->update();
}

QMarginsF LifeMapMobileScreen::coveredEdges() const {
    QMarginsF covered;
    const int h = _area->height();
    for (QWidget* top : {static_cast<QWidget*>(_noticeLabel), static_cast<QWidget*>(_offlineLabel)})
        if (top && top->isVisibleTo(this)) covered.setTop(std::max(covered.top(), double(top->geometry().bottom() + 1)));
    if (_card->isVisibleTo(this)) covered.setBottom(std::max(0, h - _card->geometry().top()));
    if (_buttons->isVisibleTo(this)) covered.setRight(std::max(0, _area->width() - _buttons->geometry().left()));
    return covered;
}

bool LifeMapMobileScreen::_sideShown() const {
    return _focusStop.has_value() || (_nearOpen && _wide());
}

LifeMapStopPanel* LifeMapMobileScreen::stopPanel() const {
    return _focusStop && _sideShown() ? _stopPanel.data() : nullptr;
}

LifeMapStopHover* LifeMapMobileScreen::stopHover() const {
    return _stopHoverBox && _stopHoverBox->isVisibleTo(this) ? _stopHover.data() : nullptr;
}

void LifeMapMobileScreen::_syncStopPieces() {
    if (_focusStop) {
        const int i = indexInRoute(*_focusStop);
        const int n = int(routeOf(*_focusStop).size());
        const QString key = _focusStop->kind + QChar(0) + QString::number(i) + QChar(0) + QString::number(n) + QChar(0) +
                            QString::number(_focusStop->num) + _focusStop->title;
        _ensureSide();
        if (key != _stopPanelKey || !_stopPanel) {
            _stopPanelKey = key;
            lmRetire(_stopPanel, _side);
            _stopPanel = new LifeMapStopPanel(*_focusStop, i, n, _side);
            _side->layout()->addWidget(_stopPanel);
            connect(_stopPanel, &LifeMapStopPanel::go, this, &LifeMapMobileScreen::go);
            connect(_stopPanel, &LifeMapStopPanel::closeRequested, this, [this] {
                // The panel closes; the leg stays.
                _focusStop.reset();
                _rebuild();
            });
        }
        const bool shownNow = !_stopPanel->isVisibleTo(_side);
        _stopPanel->show();
        if (_nearPanel) _nearPanel->hide();
        if (shownNow) lmSettleScrollBars(_side, _stopPanel);
    } else {
        if (_stopPanel) _stopPanel->hide();
        _stopPanelKey.clear();
        if (_nearOpen && _wide()) _ensureNearPanel();
        if (_nearPanel) _nearPanel->show();
    }
    if (_hoverPoi && _hoverPoi->num >= 1) {
        const QString key = _hoverPoi->kind + QChar(0) + QString::number(_hoverPoi->num) + _hoverPoi->title;
        if (key != _stopHoverKey || !_stopHover) {
            _stopHoverKey = key;
            _ensureStopHoverBox();
            lmRetire(_stopHover, _stopHoverBox);
            _stopHover = new LifeMapStopHover(*_hoverPoi, _stopHoverBox);
            _stopHoverBox->layout()->addWidget(_stopHover);
        }
        _stopHoverBox->show();
    } else if (_stopHoverBox) {
        _stopHoverBox->hide();
    }
}

QWidget* LifeMapMobileScreen::sidePanel() const {
    return _sideShown() ? _side : nullptr;
}

LifeMapCentreCard* LifeMapMobileScreen::centreCard() const {
    return _centreBox && _centreBox->isVisibleTo(this) ? _centreCard.data() : nullptr;
}

LifeMapCentreCard* LifeMapMobileScreen::centreHover() const {
    return _hoverBox && _hoverBox->isVisibleTo(this) ? _hoverCard.data() : nullptr;
}

void LifeMapMobileScreen::dragPanel(double dx) {
    if (!std::isfinite(dx)) return;
    _panelW = std::clamp(_panelW - dx, 260.0, std::max(260.0, 0.8 * width()));
    _placeOverlays();
}

QList<LifeMapNearEntry> LifeMapMobileScreen::_nearFiltered(const QString& query) {
    // The search texts are made once, when the centres are there.
    if (!_searchBuilt && !_data->centres.isEmpty()) {
        _search.reset(_data->centres, _isKo);
        _searchBuilt = true;
    }
    return _search.filtered(query, _nearOrigin, _nearList);
}

std::optional<LifeMapCtrPhoto> LifeMapMobileScreen::_ctrPhoto(const TavirCenter& centre) const {
    const auto it = _ctrPhotos.constFind(centre.photoKey());
    if (it == _ctrPhotos.constEnd()) return std::nullopt;
    return *it;
}

QCoro::Task<> LifeMapMobileScreen::_loadCtrPhotos() {
    if (_ctrPhotosLoaded) co_return;
    // Set before the read: a failed asset is not tried again by this screen.
    _ctrPhotosLoaded = true;
    QPointer<LifeMapMobileScreen> self(this);
    QFuture<QByteArray> read = QtConcurrent::run([] {
        QFile file(QDir(AssetBundle::rootFolder()).filePath(QStringLiteral("assets/data/tavir_center_photos.json")));
        if (!file.open(QIODevice::ReadOnly)) return QByteArray();
        QByteArray bytes = file.read(kMaxPhotosAssetBytes + 1);
        return bytes.size() > kMaxPhotosAssetBytes ? QByteArray() : bytes;
    });
    const QByteArray bytes = co_await read;
    if (!self || !_alive()) co_return;
    _ctrPhotos = lifeMapParseCtrPhotos(bytes);
    _rebuild();
}

void LifeMapMobileScreen::_openGoogle(const QString& query, double lat, double lng, bool route) {
    if (!_alive()) return;
    openWebTab(this, lifeMapGoogleUrl(query, lat, lng, route), lifeMapGoogleTitle(query));
}

void LifeMapMobileScreen::_pickFromList(const TavirCenter& picked) {
    // Held here: the rebuild of the selection replaces the list rows `picked` may live in.
    const TavirCenter centre = picked;
    selectCentre(centre);
    if (_mapReady) _map->moveTo({centre.lat, centre.lng}, 15);
}

QCoro::Task<> LifeMapMobileScreen::_showNearestList() {
    std::optional<GeoPoint> origin = _me;
    if (!origin)
        if (const std::optional<FastPlace>& saved = fastLocationService().place()) origin = GeoPoint{saved->lat, saved->lon};
    if (!origin) {
        (void)TimedSnackBar::showIn(window(), koOrE(QStringLiteral("먼저 현재 위치를 받아 주세요(◎ 단추)."), QStringLiteral("Get your location first (◎ button).")));
        co_return;
    }
    QPointer<LifeMapMobileScreen> self(this);
    const GeoPoint at = *origin;
    QList<LifeMapNearEntry> near = co_await TavirCentersService::instance().nearest(kNearCount, at.lat, at.lng);
    if (!self || !_alive()) co_return;
    _nearList = near;
    _nearOrigin = at;
    ++_nearGen;
    if (_wide()) {
        _nearOpen = true;
        _rebuild();
        co_return;
    }
    LifeMapNearSheet::Filter filter = [self](const QString& query) { return self ? self->_nearFiltered(query) : QList<LifeMapNearEntry>(); };
    auto* sheet = new LifeMapNearSheet(filter, int(height() * 0.7));
    QCoro::Task<QVariant> wait = BottomSheet::open(this, sheet);
    const QVariant got = co_await std::move(wait);
    if (!self || !_alive() || !got.canConvert<TavirCenter>()) co_return;
    _pickFromList(got.value<TavirCenter>());
}

void LifeMapMobileScreen::_syncNearPanel() {
    if (!_nearOpen || !_wide() || _focusStop) return;
    QString key = QString::number(_nearGen) + QChar(0) + _nearQuery + QChar(0);
    if (_selCentre) key += _selCentre->photoKey() + _selCentre->type;
    if (key == _nearShownKey) return;
    _nearShownKey = key;
    _ensureNearPanel()->showEntries(_nearQuery, _nearFiltered(_nearQuery), _selCentre);
}

void LifeMapMobileScreen::_syncCentreCards() {
    // Made again only when what they show changed: rebuilds come with every hover.
    if (_selCentre) {
        (void)_loadCtrPhotos();
        const std::optional<double> km =
            _me ? std::optional<double>(TavirCentersService::km(_me->lat, _me->lng, _selCentre->lat, _selCentre->lng)) : std::nullopt;
        const std::optional<LifeMapCtrPhoto> photo = _ctrPhoto(*_selCentre);
        const QString key = _selCentre->photoKey() + _selCentre->type + QChar(0) + (km ? lifeMapDistanceText(*km) : QString()) + QChar(0) +
                            (photo ? photo->asset : QString());
        if (key != _cardKey || !_centreCard) {
            _cardKey = key;
            auto* card = new LifeMapCentreCard(*_selCentre, photo, km, false, nullptr);
            connect(card, &LifeMapCentreCard::closeRequested, this, [this] {
                _selCentre.reset();
                lifeMapSelCentre.reset();
                _rebuild();
            });
            connect(card, &LifeMapCentreCard::webTab, this, [this](const QString& address, const QString& title) {
                if (_alive()) openWebTab(this, address, title);
            });
            connect(card, &LifeMapCentreCard::google, this,
                    [this](const QString& query, double lat, double lng, bool route) { _openGoogle(query, lat, lng, route); });
            card->setAutoFillBackground(true);
            QPalette white = card->palette();
            white.setColor(QPalette::Window, Qt::white);
            card->setPalette(white);
            // The card being replaced may be the sender of the press that got here.
            if (QWidget* old = _ensureCentreBox()->takeWidget()) old->deleteLater();
            _centreBox->setWidget(card);
            _centreCard = card;
        }
        _centreBox->show();
    } else {
        if (_centreBox) _centreBox->hide();
        _cardKey.clear();
    }
    if (!_selCentre && _hoverCentre) {
        const std::optional<LifeMapCtrPhoto> photo = _ctrPhoto(*_hoverCentre);
        const QString key = _hoverCentre->photoKey() + _hoverCentre->type + QChar(0) + (photo ? photo->asset : QString());
        if (key != _hoverKey || !_hoverCard) {
            _hoverKey = key;
            _ensureHoverBox();
            lmRetire(_hoverCard, _hoverBox);
            _hoverCard = new LifeMapCentreCard(*_hoverCentre, photo, std::nullopt, true, _hoverBox);
            _hoverCard->setAttribute(Qt::WA_TransparentForMouseEvents, true);
            _hoverBox->layout()->addWidget(_hoverCard);
        }
        _hoverBox->show();
    } else if (_hoverBox) {
        _hoverBox->hide();
    }
}

void LifeMapMobileScreen::_rebuild() {
    if (_constructing) return;
    const std::optional<FastPlace>& saved = fastLocationService().place();
    auto* pins = _map->layer<TileMapPins>();
    pins->clear();
    if (_picked) pins->add({_picked->first, _picked->second, {}});
    if (_selPoi && !_selCentre) {
        const LifeMapLayer* layer = lifeMapLayer(_selPoi->kind);
        LifeMapCard::Content c;
        c.title = _selPoi->title;
        c.line = layer ? layer->label() : QString();
        if (!_selPoi->sub.isEmpty()) c.line += QStringLiteral(" · ") + _selPoi->sub;
        c.desc = _selPoi->desc;
        if (layer) {
            c.icon = QString::fromLatin1(layer->icon);
            c.iconColour = QColor::fromRgba(layer->color);
        }
        auto* close = _card->findChild<QToolButton*>(QStringLiteral("lifeMapPoiClose"));
        if (!close) {
            close = new QToolButton(_card);
            close->setObjectName(QStringLiteral("lifeMapPoiClose"));
            close->setAutoRaise(true);
            close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), kLifeMapInk, 16));
            connect(close, &QToolButton::clicked, this, &LifeMapMobileScreen::closePoiCard);
        }
        _use->hide();
        _ensurePoiGoogle()->show();
        _card->setContent(c, _poiGoogle, close);
        _card->setObjectName(QStringLiteral("lifeMapPoiCard"));
        _card->show();
    } else if (!_selCentre && (_picked || saved)) {
        LifeMapCard::Content c;
        if (_picked) {
            const FastCity city = FastLocationService::nearestCity(_picked->first, _picked->second);
            c.title = calendarPair(QStringLiteral("고른 곳"), QStringLiteral("Picked place"));
            c.line = _sunLineToday(_picked->first, _picked->second, city.tz);
        } else {
            c.title = _isKo ? QStringLiteral("일출·일몰 기준: ") + saved->name
                            : l10n().tF(QStringLiteral("Sunrise/sunset place: {0}"), {saved->name});
            c.line = _sunLineToday(saved->lat, saved->lon, saved->tz);
        }
        _use->setVisible(_picked.has_value());
        _card->setContent(c, _use, nullptr);
        _card->setObjectName(QStringLiteral("lifeMapSunCard"));
        _card->show();
    } else {
        _card->hide();
    }
    if (_notice) _ensureNotice();
    if (_noticeLabel) {
        _noticeLabel->setText(_notice.value_or(QString()));
        // A label first shown without a size is sized to its text, which for wrapped text tries
        // width after width; the placing gives it its size anyway.
        if (_notice && !_noticeLabel->isVisibleTo(this)) _noticeLabel->resize(_noticeLabel->width(), 0);
        _noticeLabel->setVisible(_notice.has_value());
    }
    _pathButton->setVisible(!_pickMode && !pathKey().isEmpty());
    _syncCentreCards();
    _syncStopPieces();
    _syncNearPanel();
    // The button's look changes with `locating` only: rebuilds come with every hover and keystroke.
    if (_meShowsRing != _locating) {
        _meShowsRing = _locating;
        if (_locating) {
            // A ring while the fix is fetched.
            QPixmap ring(36, 36);
            ring.setDevicePixelRatio(2);
            ring.fill(Qt::transparent);
            QPainter p(&ring);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(kLifeMapAccent, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(QRectF(1, 1, 16, 16), 90 * 16, 270 * 16);
            p.end();
            _meButton->setIcon(QIcon(ring));
            _meButton->setIconSize(QSize(18, 18));
        } else {
            _meButton->setIcon(IconPainter::icon(IconFamily::line, lifeMapDrawable(QStringLiteral("my_location")), kLifeMapAccent, 22));
            _meButton->setIconSize(QSize(22, 22));
        }
    }
    _map->update();
    // The area's resize still to come, as before its first showing, places them at the size they
    // show at: wrapped text laid out at any other costs as much and is thrown away.
    if (!_area->testAttribute(Qt::WA_PendingResizeEvent)) _placeOverlays();
}

} // namespace zelvora
