/*
 * Builds everything shown for a numbered journey stop: the pictures of its map marker, the lines
 * and arrows around the focused stop, the hover card and the side panel. A marker is laid up in
 * layers, shadow, filled circle, white border and then the number, each a pixmap on the same
 * square at the same device pixel ratio, so a caller can keep the layers and combine them. The
 * card and the panel are filled once in their constructors from one stop and never updated
 * afterwards, so another stop needs a new widget. The panel only signals a step or a close and
 * leaves the change of focus to its owner.
 */
#include "ui/records/journeys/life_map_stops.h"

#include "services/library/bilingual_text.h"
#include "ui/browser/inapp_browser_open.h"
#include "ui/common/plain_label.h"
#include "ui/icons/icon_painter.h"
#include "ui/records/journeys/journey_stop_refs.h"
#include "ui/records/journeys/life_map_centres.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {

const QColor kStopInk(0x12, 0x33, 0x3E);
const QColor kStopGrey(0x5C, 0x7A, 0x85);
const QColor kStopAccent(0x1D, 0x60, 0x73);

QLabel* lmsLabel(QWidget* parent, const char* name, const QString& text, int px, const QColor& colour, bool bold = false) {
    QLabel* l = plainTintedLabel(parent, QString::fromLatin1(name), px, colour, bold);
    l->setText(text);
    return l;
}

// At most `lines` lines of the text at the label's width, the last cut with an ellipsis.
QString lmsClamp(const QString& text, const QFont& font, int width, int lines) {
    const QFontMetrics fm(font);
    QStringList out;
    QString rest = text.simplified();
    while (!rest.isEmpty() && out.size() < lines) {
        // The last permitted line takes all the remaining text and lets the elision cut it; a rest
        // that already fits passes through unchanged.
        if (out.size() == lines - 1 || fm.horizontalAdvance(rest) <= width) {
            out << fm.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        int n = int(rest.size());
        while (n > 1 && fm.horizontalAdvance(rest.left(n)) > width) {
            // Steps back to the previous space, or by one character where a single word is wider
            // than the line. With "ab cd ef" too wide, n goes from 8 to 5 ("ab cd"), then to 2
            // ("ab"). It stops at 1, so each pass takes at least one character and the outer loop
            // ends even at a tiny width.
            const int space = int(rest.lastIndexOf(QLatin1Char(' '), n - 1));
            n = space > 0 ? space : n - 1;
        }
        out << rest.left(n);
        rest = rest.mid(n).trimmed();
    }
    return out.join(QLatin1Char('\n'));
}

std::optional<QString> lmsPhotoOf(const LifeMapPoi& p) {
    // A value from here also proves that both the journey and the stop are set; the hover card
    // relies on that when it looks up the photo's credit.
    if (!p.journey || !p.stop) return std::nullopt;
    return p.journey->photoOf(p.stop->id());
}

// The numbered circle as a widget, for the panel's header.
class LmsNumMark : public QWidget {
  public:
    LmsNumMark(int num, QColor colour, bool focus, QWidget* parent) : QWidget(parent), _num(num), _colour(colour), _focus(focus) {
        setObjectName(QStringLiteral("stopNum"));
        // The same side as kNumBox below, so the picture fills the widget without scaling.
        setFixedSize(34, 34);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The ratio is read at paint time, so the mark stays sharp after the window moves to a
        // screen with another scale.
        p.drawPixmap(0, 0, lifeMapNumLook(_num, _colour, _focus, devicePixelRatioF()));
    }

  private:
    int _num;
    QColor _colour;
    bool _focus;
};

} // namespace

void LifeMapFocusLines::paint(QPainter& painter, const TileMapView& view) const {
    // The pen and the antialiasing hint are undone before the arrows, which are drawn after all
    // the lines so that no line covers an arrow.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const LifeMapFocusLine& line : lines) {
        const QPointF a = view.toScreen(line.from.lat, line.from.lng);
        const QPointF b = view.toScreen(line.to.lat, line.to.lng);
        // The white border under the line, as wide as the line and both borders.
        painter.setPen(QPen(Qt::white, line.width + 2 * line.border, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(a, b);
        painter.setPen(QPen(line.color, line.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(a, b);
    }
    painter.restore();
    for (const LineArrow& arrow : arrows) arrow.paint(painter, view);
}

double lifeMapNumFontSize(int num) {
    // Three digits need the smaller size to stay inside the circle.
    return num < 100 ? 11.5 : 9.5;
}

namespace {
constexpr int kNumBox = 34;
}

QPixmap lifeMapNumShadow(qreal dpr) {
    // Rounded up so that a fractional scale keeps the whole box: at 1.25, 34 units are 42.5 pixels
    // and the side becomes 43.
    const int side = int(std::ceil(kNumBox * dpr));
    QImage shadow(side, side, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    QPainter p(&shadow);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    // Filled a few rows of pixels at a time: the raster engine hands a fill of more spans to its
    // thread pool and waits, and while a map opens the pool's threads are decoding its tiles.
    constexpr int kBandRows = 8;
    for (int top = 0; top < side; top += kBandRows) {
        // The clip is given in image pixels, the ellipses in units of the box. Each band therefore
        // drops the earlier scale before it sets its clip and scales again afterwards; without the
        // reset the scale would multiply from band to band.
        p.resetTransform();
        p.setClipRect(QRect(0, top, side, kBandRows));
        p.scale(dpr, dpr);
        // Black at a third, blurred by a few rings.
        for (int i = 3; i >= 1; --i) {
            // The largest and faintest ring comes first: alpha 21 at 33 units across, then 28 at
            // 32, then 42 at 31. Where all three overlap they add up to about a third. Their
            // common centre is (17, 18), one unit below the marker's own, so the shadow falls
            // downwards.
            p.setBrush(QColor(0, 0, 0, 84 / (i + 1)));
            p.drawEllipse(QRectF(2 - i * 0.5, 3 - i * 0.5, kNumBox - 4 + i, kNumBox - 4 + i));
        }
    }
    p.end();
    QPixmap px = QPixmap::fromImage(std::move(shadow));
    // Set only now, because the image was painted in raw pixels. From here on, painters on this
    // pixmap and its copies work in units of the box.
    px.setDevicePixelRatio(dpr);
    return px;
}

namespace {
double lmsBorderOf(bool focus) { return focus ? 3 : 2; }
QRectF lmsCircleOf(bool focus) {
    // A stroke lies half inside and half outside its path, so half the border is added to the
    // inset. The outer edge then stays 2 units from the box in both states: inset 3 and a circle
    // of 28 normally, 3.5 and 27 with focus.
    const double inset = 2 + lmsBorderOf(focus) / 2;
    return QRectF(inset, inset, kNumBox - 2 * inset, kNumBox - 2 * inset);
}
} // namespace

QPixmap lifeMapNumRing(bool focus, qreal dpr) {
    QPixmap px(int(std::ceil(kNumBox * dpr)), int(std::ceil(kNumBox * dpr)));
    px.setDevicePixelRatio(dpr);
    // A new pixmap's contents are undefined until it is filled.
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::white, lmsBorderOf(focus)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(lmsCircleOf(focus));
    p.end();
    return px;
}

QPixmap lifeMapNumDisc(const QColor& colour, bool focus, qreal dpr) {
    return lifeMapNumDisc(colour, focus, lifeMapNumShadow(dpr), lifeMapNumRing(focus, dpr));
}

// `ring` must be made for the same `focus` and both pictures at the same ratio, otherwise the
// border misses the edge of the circle. With focus the route's colour is ignored in favour of the
// violet.
QPixmap lifeMapNumDisc(const QColor& colour, bool focus, const QPixmap& shadow, const QPixmap& ring) {
    // Painting goes onto a copy, so a shadow kept by the caller can serve further discs; the copy
    // keeps its device pixel ratio.
    QPixmap px = shadow.copy();
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(focus ? QColor::fromRgb(kPathViolet) : colour);
    p.drawEllipse(lmsCircleOf(focus));
    // The border stroked once is laid on each circle: a stroke costs three fills of this size.
    p.drawPixmap(QPointF(0, 0), ring);
    p.end();
    return px;
}

// Only the white digits on a transparent ground, free of colour and focus, so one stamp fits any
// disc of the same ratio.
QPixmap lifeMapNumStamp(int num, qreal dpr) {
    QPixmap px(int(std::ceil(kNumBox * dpr)), int(std::ceil(kNumBox * dpr)));
    px.setDevicePixelRatio(dpr);
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing, true);
    QFont f;
    // Pixel sizes are whole numbers: the half pixel is given as points at the usual 96 dpi.
    f.setPointSizeF(lifeMapNumFontSize(num) * 72.0 / 96.0);
    f.setWeight(QFont::Black);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, kNumBox, kNumBox), Qt::AlignCenter, QString::number(num));
    p.end();
    return px;
}

QPixmap lifeMapNumOnDisc(const QPixmap& disc, const QPixmap& stamp) {
    QPixmap px = disc.copy();
    QPainter p(&px);
    p.drawPixmap(QPointF(0, 0), stamp);
    p.end();
    return px;
}

QPixmap lifeMapNumOnDisc(const QPixmap& disc, int num) {
    // The stamp takes its ratio from the disc, so the two line up.
    return lifeMapNumOnDisc(disc, lifeMapNumStamp(num, disc.devicePixelRatio()));
}

QPixmap lifeMapNumLook(int num, const QColor& colour, bool focus, qreal dpr) {
    // Nothing is kept here: each call paints the shadow, border, disc and number anew.
    return lifeMapNumOnDisc(lifeMapNumDisc(colour, focus, dpr), num);
}

LifeMapStopHover::LifeMapStopHover(const LifeMapPoi& p, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("stopHover"));
    // Mouse events pass through to what lies beneath, so a card appearing under the pointer does
    // not take the hover away from the map.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(0);
    if (const std::optional<QString> photo = lmsPhotoOf(p)) {
        _hasPhoto = true;
        column->addWidget(new LifeMapPhotoBox(*photo, 170, 640, 12, this));
        column->addSpacing(2);
        const std::optional<nlohmann::ordered_json> credit = p.journey->creditOf(p.stop->id());
        const QString author = credit ? TavirCenter::_s(*credit, "author") : QString();
        const QString license = credit ? TavirCenter::_s(*credit, "license") : QString();
        QLabel* line = lmsLabel(this, "stopCredit", QString(), 9, kStopGrey);
        line->setWordWrap(false);
        line->setContentsMargins(12, 0, 12, 0);
        // The label is made empty first because the text has to be measured in the label's own
        // font before it is cut.
        line->setText(line->fontMetrics().elidedText(QStringLiteral("📷 ") + author + QStringLiteral(" · ") + license, Qt::ElideRight, 296));
        column->addWidget(line);
        column->addSpacing(6);
    } else {
        column->addSpacing(10);
    }
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(12, 0, 12, 0);
    texts->setSpacing(2);
    _headline = QString::number(p.num) + QStringLiteral(" · ") + (p.journey ? p.journey->title() : QString());
    texts->addWidget(lmsLabel(this, "stopHoverHead", _headline, 11, kStopGrey, true));
    texts->addWidget(lmsLabel(this, "stopHoverName", p.stop ? p.stop->name() : p.title, 14, kStopInk, true));
    if (!p.sub.isEmpty()) texts->addWidget(lmsLabel(this, "stopHoverSub", p.sub, 12, kStopGrey));
    const QString event = p.stop ? p.stop->event() : QString();
    if (!event.isEmpty()) {
        texts->addSpacing(4);
        QLabel* e = lmsLabel(this, "stopHoverEvent", QString(), 12, kStopInk);
        // At most four lines here; the side panel shows the event in full.
        e->setText(lmsClamp(event, e->font(), 296, 4));
        texts->addWidget(e);
    }
    texts->addSpacing(4);
    texts->addWidget(lmsLabel(this, "stopHoverHint", koOrE("누르면 오른쪽에 자세히", "Click for details"), 11, kStopAccent));
    column->addLayout(texts);
}

QString LifeMapStopHover::headline() const {
    return _headline;
}

LifeMapStopPanel::LifeMapStopPanel(const LifeMapPoi& f, int index, int routeLength, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("stopPanel"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("stopPanelBar"));
    bar->setAutoFillBackground(true);
    QPalette barColour = bar->palette();
    barColour.setColor(QPalette::Window, QColor(0xE8, 0xF1, 0xF3));
    bar->setPalette(barColour);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 6, 4, 6);
    row->setSpacing(8);
    // With focus set the disc is violet, so the colour passed here does not show.
    row->addWidget(new LmsNumMark(f.num, kStopAccent, true, bar));
    QLabel* title = lmsLabel(bar, "stopPanelTitle", f.journey ? f.journey->title() : QString(), 14, kStopInk, true);
    row->addWidget(title, 1);
    // Each call also appends its button to the row, so the order of the calls is the order from
    // left to right.
    auto button = [&](const char* name, const QString& icon, const QString& tip) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setToolTip(tip);
        b->setIcon(IconPainter::icon(IconFamily::line, icon, kStopInk, 20));
        row->addWidget(b);
        return b;
    };
    _previous = button("stopPrevious", QStringLiteral("chevron_left"), koOrE("이전", "Previous"));
    _previous->setEnabled(index >= 1);
    connect(_previous, &QToolButton::clicked, this, [this, index] { Q_EMIT go(index - 1); });
    _next = button("stopNext", QStringLiteral("chevron_right"), koOrE("다음", "Next"));
    // An index of -1, a stop not found in its route, disables both steps; without the first test
    // -1 would pass the second. In a route of 5, index 0 leaves only the next step and index 4
    // only the previous one.
    _next->setEnabled(index >= 0 && index < routeLength - 1);
    // The index is captured by value and stays that of the stop the panel was built for.
    connect(_next, &QToolButton::clicked, this, [this, index] { Q_EMIT go(index + 1); });
    QToolButton* close = button("stopClose", QStringLiteral("close"), koOrE("닫기", "Close"));
    connect(close, &QToolButton::clicked, this, &LifeMapStopPanel::closeRequested);
    column->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("stopPanelScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the view, which matters because there is no horizontal bar to
    // reach anything wider.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(true);
    body->setPalette(white);
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 14);
    list->setSpacing(4);
    if (const std::optional<QString> photo = lmsPhotoOf(f)) {
        _hasPhoto = true;
        list->addWidget(new LifeMapPhotoBox(*photo, 220, 840, 0, body));
    }
    list->addSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(14, 0, 14, 0);
    texts->setSpacing(4);
    texts->addWidget(lmsLabel(body, "stopPanelName", f.stop ? f.stop->name() : f.title, 16, kStopInk, true));
    if (!f.sub.isEmpty()) texts->addWidget(lmsLabel(body, "stopPanelSub", f.sub, 12, kStopGrey));
    const QString event = f.stop ? f.stop->event() : QString();
    if (!event.isEmpty()) {
        texts->addSpacing(8);
        texts->addWidget(lmsLabel(body, "stopPanelEvent", event, 13, kStopInk));
    }
    if (f.stop && !f.stop->refs().isEmpty()) {
        _hasRefs = true;
        QWidget* refs = jrnRefsBox(this, *f.stop, body);
        refs->setObjectName(QStringLiteral("stopPanelRefs"));
        texts->addWidget(refs);
    }
    if (f.stop) {
        auto* map = new QPushButton(body);
        map->setObjectName(QStringLiteral("stopPanelMap"));
        map->setFlat(true);
        map->setCursor(Qt::PointingHandCursor);
        map->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("map"), kStopAccent, 17));
        map->setText(koOrE("구글 지도에서 보기", "Open in Google Maps"));
        QFont mf = map->font();
        mf.setPixelSize(12);
        map->setFont(mf);
        QPalette mp = map->palette();
        mp.setColor(QPalette::ButtonText, kStopAccent);
        map->setPalette(mp);
        // A copy for the click handler, which runs long after the constructor's reference `f` may
        // have gone.
        const JourneyStop stop = *f.stop;
        connect(map, &QPushButton::clicked, this, [this, stop] { openWebTab(this, jrnGoogleUrl(stop), jrnGoogleTitle(stop)); });
        texts->addWidget(map, 0, Qt::AlignLeft);
    }
    list->addLayout(texts);
    // Takes up the spare height, so short content stays at the top.
    list->addStretch(1);
    // Called once the body has its layout, since a layout added later would leave it invisible;
    // the scroll area owns the body from here.
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
}

} // namespace zelvora
