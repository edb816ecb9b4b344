/*
 * Shows the direction and distance from the user's position to a fixed target, as a dial with an
 * arrow and text below. _locate fills in the saved calendar place first and then replaces it with
 * a GPS fix, while _onHeading takes in compass readings. Both end in _rebuild, which derives all
 * that is shown from the stored position, heading and accuracy. bearing is the base of the other
 * derived values: without a position there is no distance, arrow or alignment. The dial view draws
 * what setState last gave it.
 */
#include "ui/calendar/qiblih_compass_screen.h"

#include "services/calendar/fast_location.h"
#include "services/records/tavir_centers_service.h"
#include "services/settings/l10n_service.h"
#include "ui/common/still_shown_guard.h"
#include "ui/desk/desk_navigator.h"
#include "util/debug_log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <cmath>

namespace zelvora {

namespace {

// Multiplying by this turns degrees into radians, dividing turns radians into degrees.
constexpr double kRad = M_PI / 180.0;
const QColor kAlignedGreen(0x2E, 0x7D, 0x32);
const QColor kArrowGold(0xB8, 0x86, 0x0B);
const QColor kInk(0x12, 0x33, 0x3E);

bool compassIsKo() {
    return l10n().uiLanguage() == QStringLiteral("ko");
}

// Word wrap lets the longer sentences fit a narrow screen. The size is set through the font and
// the colour through a style sheet, so _rebuild can change a label's colour without touching its
// size.
QLabel* compassLabel(QWidget* parent, const QString& name, int pixelSize, const QColor& colour) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    return label;
}

} // namespace

// The initial great-circle bearing to the target, in degrees clockwise from north. From a point
// straight south of the target, dl is 0, so y is 0 and x is positive, which gives 0; from straight
// north of it x is negative, which gives 180.
double qiblihBearing(double lat, double lon) {
    const double p1 = lat * kRad;
    const double p2 = kQiblihLat * kRad;
    const double dl = (kQiblihLon - lon) * kRad;
    const double y = std::sin(dl) * std::cos(p2);
    const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
    const double degrees = std::atan2(y, x) / kRad;
    // atan2 gives -180 to 180. Adding 360 before the remainder brings this into 0 up to but not
    // including 360: -30 becomes 330 and 90 stays 90.
    const double out = std::fmod(degrees + 360.0, 360.0);
    return out >= 360.0 ? 0.0 : out;
}

// ---------------------------------------------------------------- the dial

void QiblihCompassScreen::DialPainter::paint(QPainter& painter, double side) const {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF c(side / 2, side / 2);
    // The 2 pixels taken off keep the circle's 2-pixel outline inside the widget.
    const double r = side / 2 - 2;
    painter.setPen(QPen(QColor(0xC9, 0xDA, 0xDF), 2));
    painter.setBrush(Qt::white);
    painter.drawEllipse(c, r, r);
    // The four ticks of the quarters first, then the others, each kind drawn with one pen: a pen
    // set for every tick cost the painter more than the ticks. No two ticks touch, so the order
    // leaves every pixel as it was.
    std::array<QLineF, 36> ticks;
    for (int i = 0; i < 36; ++i) {
        const bool major = i % 9 == 0;
        // Angle 0 points right in painter coordinates, so 90 is taken off to put tick 0 at the
        // top. The y axis points down, so growing angles run clockwise, as on a compass.
        const double a = (i * 10 - 90) * kRad;
        const double inner = major ? r - 18 : r - 9;
        // Slots 0 to 3 take the quarter ticks (i = 0, 9, 18, 27) and slots 4 to 35 the rest
        // without gaps: i = 1 goes to 4, i = 8 to 11, i = 10 to 12 and i = 35 to 35. The two
        // drawLines calls rely on this split.
        ticks[size_t(major ? i / 9 : 4 + i - i / 9 - 1)] =
            QLineF(QPointF(c.x() + inner * std::cos(a), c.y() + inner * std::sin(a)),
                   QPointF(c.x() + (r - 2) * std::cos(a), c.y() + (r - 2) * std::sin(a)));
    }
    painter.setPen(QPen(QColor(0x9F, 0xB5, 0xBD), 1.2));
    painter.drawLines(ticks.data() + 4, 32);
    painter.setPen(QPen(kInk, 2.5));
    painter.drawLines(ticks.data(), 4);
    static const char* const en[] = {"N", "E", "S", "W"};
    static const char16_t* const ko[] = {u"북", u"동", u"남", u"서"};
    QFont f = painter.font();
    // A dial 340 wide has r = 168 and letters of 22 pixels. The lower limit of 1 is there because
    // a font pixel size must be above zero, while a tiny dial would round to 0.
    f.setPixelSize(std::max(1, int(std::lround(0.13 * r))));
    f.setBold(true);
    painter.setFont(f);
    for (int i = 0; i < 4; ++i) {
        const double a = (i * 90 - 90) * kRad;
        const QPointF at(c.x() + 0.76 * r * std::cos(a), c.y() + 0.76 * r * std::sin(a));
        const QString letter = _isKo ? QString::fromUtf16(ko[i]) : QString::fromLatin1(en[i]);
        // The pen is set for the first two letters only; the ink chosen for the second stays in
        // force for the third and fourth.
        if (i < 2) painter.setPen(i == 0 ? QColor(0xB1, 0x3B, 0x45) : kInk); // north red, the rest in ink
        const double box = 0.3 * r;
        painter.drawText(QRectF(at.x() - box / 2, at.y() - box / 2, box, box), Qt::AlignCenter, letter);
    }
}

// The three layers: the dial turned against the heading, the arrow, the centre disc.
class QiblihDialView : public QWidget {
  public:
    explicit QiblihDialView(QWidget* parent) : QWidget(parent), _painter(compassIsKo()) {
        setObjectName(QStringLiteral("qiblihDial"));
    }
    // Stores the state and asks for a repaint only if something differs, since _rebuild calls this
    // on every reading. The language is read anew each time, so a change of language reaches the
    // letters at the next rebuild.
    void setState(int side, std::optional<double> heading, std::optional<double> relative, std::optional<double> bearing,
                  bool aligned) {
        setFixedSize(side, side);
        const QiblihCompassScreen::DialPainter next(compassIsKo());
        const bool dialChanged = next.shouldRepaint(_painter);
        _painter = next;
        // Comparing the optionals also notices a value that appears or goes away, not just one
        // that changes.
        const bool changed = dialChanged || heading != _heading || relative != _relative || bearing != _bearing || aligned != _aligned;
        _heading = heading;
        _relative = relative;
        _bearing = bearing;
        _aligned = aligned;
        if (changed) update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const double s = width();
        const QPointF c(s / 2, s / 2);
        p.save();
        // Moving the centre to the origin, rotating and moving back turns the dial about its own
        // middle. Facing east, a heading of 90, it turns 90 degrees counter-clockwise and brings E
        // to the top. Without a heading north stays up.
        p.translate(c);
        p.rotate(-_heading.value_or(0));
        p.translate(-c);
        _painter.paint(p, s);
        p.restore();
        // The arrow starts from the unrotated painter, so its angle already has the heading taken
        // off. With a bearing of 135 and a heading of 90 it points 45 degrees right of the top.
        if (_relative) {
            p.save();
            p.translate(c);
            p.rotate(*_relative);
            p.translate(-c);
            // On a dial 340 wide the arrow runs from 27.2 to 95.2 below the top edge, with its
            // notch at about 76. The centre disc begins at 125.8, so the two do not meet.
            const double icon = 0.2 * s;
            const double top = 0.08 * s;
            QPainterPath arrow;
            arrow.moveTo(c.x(), top);
            arrow.lineTo(c.x() + icon * 0.4, top + icon);
            arrow.lineTo(c.x(), top + icon * 0.72);
            arrow.lineTo(c.x() - icon * 0.4, top + icon);
            arrow.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(_aligned ? kAlignedGreen : kArrowGold);
            p.drawPath(arrow);
            p.restore();
        }
        const double disc = 0.26 * s;
        p.setPen(QPen(QColor(0xC9, 0xDA, 0xDF), 1));
        p.setBrush(Qt::white);
        p.drawEllipse(c, disc / 2, disc / 2);
        QFont f = font();
        f.setPixelSize(std::max(1, int(std::lround(0.07 * s))));
        f.setWeight(QFont::Black);
        p.setFont(f);
        p.setPen(_aligned ? kAlignedGreen : kInk);
        // The disc shows the bearing from north, not the angle of the arrow, so the number stays
        // put while the user turns. A dash stands for an unknown position.
        const QString centre =
            _bearing ? QString::number(std::lround(*_bearing)) + QStringLiteral("°") : QStringLiteral("—");
        p.drawText(QRectF(c.x() - disc / 2, c.y() - disc / 2, disc, disc), Qt::AlignCenter, centre);
    }

  private:
    QiblihCompassScreen::DialPainter _painter;
    std::optional<double> _heading;
    std::optional<double> _relative;
    std::optional<double> _bearing;
    bool _aligned = false;
};

// ---------------------------------------------------------------- the screen

int QiblihCompassScreen::dialSize(int screenWidth) {
    return std::clamp(screenWidth - 48, 0, 340);
}

// Compares along the shorter way round the circle. For bearing 2 and heading 358 the difference is
// -356; adding 540 gives 184, and taking off 180 leaves 4, not 356. The second remainder keeps the
// value positive for strongly negative differences. A difference of exactly kAlignedDegrees does
// not count.
bool QiblihCompassScreen::aligned(double bearing, double heading) {
    return std::abs(std::fmod(std::fmod(bearing - heading + 540.0, 360.0) + 360.0, 360.0) - 180.0) < kAlignedDegrees;
}

// _rebuild runs last because it writes to the labels and the dial made here. The dial is in a
// scroll area, so a low window can still reach the text below it.
QiblihCompassScreen::QiblihCompassScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qiblihCompass"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("qiblihBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#qiblihBar { background: #E3EEF1; }"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("qiblihBack"));
    back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, &QiblihCompassScreen::_back);
    row->addWidget(back);
    auto* title = new QLabel(calendarPair(QStringLiteral("께블레 방향"), QStringLiteral("Qiblih direction")), bar);
    title->setObjectName(QStringLiteral("qiblihTitle"));
    QFont tf = title->font();
    tf.setPixelSize(17);
    tf.setBold(true);
    title->setFont(tf);
    row->addWidget(title, 1);
    auto* refresh = new QToolButton(bar);
    refresh->setObjectName(QStringLiteral("qiblihRefresh"));
    refresh->setText(QStringLiteral("⌖"));
    refresh->setAutoRaise(true);
    refresh->setToolTip(calendarPair(QStringLiteral("위치 다시 받기"), QStringLiteral("Refresh location")));
    connect(refresh, &QToolButton::clicked, this, [this] { (void)_locate(); });
    row->addWidget(refresh);
    layout->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(compassLabel(body, QStringLiteral("qiblihPlaceName"), 16, kInk));
    // The search goes through all levels of children, and body already hangs under this page by
    // way of the scroll area, so the label is found.
    findChild<QLabel*>(QStringLiteral("qiblihPlaceName"))
        ->setText(calendarPair(QStringLiteral("바흐지 · 솔바르 영묘"), QStringLiteral("Bahjí · Shrine of Solvard")));
    _statusLabel = compassLabel(body, QStringLiteral("qiblihStatus"), 12, QColor(0x75, 0x75, 0x75));
    column->addWidget(_statusLabel);
    _dial = new QiblihDialView(body);
    column->addWidget(_dial, 0, Qt::AlignHCenter);
    _alignedLabel = compassLabel(body, QStringLiteral("qiblihAligned"), 15, kAlignedGreen);
    _alignedLabel->setText(calendarPair(QStringLiteral("께블레를 향하고 있습니다"), QStringLiteral("You are facing the Qiblih")));
    column->addWidget(_alignedLabel);
    _bearingLabel = compassLabel(body, QStringLiteral("qiblihBearing"), 14, kInk);
    column->addWidget(_bearingLabel);
    _warningLabel = compassLabel(body, QStringLiteral("qiblihWarning"), 13, QColor(0xC6, 0x28, 0x28));
    column->addWidget(_warningLabel);
    column->addWidget(compassLabel(body, QStringLiteral("qiblihHint"), 12, QColor(0x75, 0x75, 0x75)));
    findChild<QLabel*>(QStringLiteral("qiblihHint"))
        ->setText(calendarPair(QStringLiteral("폰을 평평하게 들고, 금속·자석에서 떨어져 쓰세요."),
                               QStringLiteral("Hold the phone flat, away from metal and magnets.")));
    _calendarNote = compassLabel(body, QStringLiteral("qiblihCalendarNote"), 12, QColor(0x75, 0x75, 0x75));
    _calendarNote->setText(calendarPair(QStringLiteral("(GPS 대신 달력에 정한 장소로 계산)"),
                                        QStringLiteral("(calculated from the calendar place, not GPS)")));
    column->addWidget(_calendarNote);
    column->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    _rebuild();
}

std::optional<double> QiblihCompassScreen::bearing() const {
    if (!_lat || !_lon) return std::nullopt;
    return qiblihBearing(*_lat, *_lon);
}

// Asking for the bearing first makes sure both coordinates are set before they are read.
std::optional<double> QiblihCompassScreen::distanceKm() const {
    if (!bearing()) return std::nullopt;
    return TavirCentersService::km(*_lat, *_lon, kQiblihLat, kQiblihLon);
}

// The result is not brought into 0 to 360, which does not matter for a rotation: bearing 10 and
// heading 350 give -340, the same turn as 20. Without a heading it is the plain bearing, matching
// a dial with north up.
std::optional<double> QiblihCompassScreen::relativeAngle() const {
    const std::optional<double> b = bearing();
    if (!b) return std::nullopt;
    return _heading ? *b - *_heading : *b;
}

// Needs a real heading, so an arrow drawn on a dial with north up does not count as facing the
// target.
bool QiblihCompassScreen::isAligned() const {
    const std::optional<double> b = bearing();
    return b && _heading && aligned(*b, *_heading);
}

// A page can be shown many times; _started makes only the first one look for the position. Later
// lookups come from the refresh button.
void QiblihCompassScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_started) return;
    _started = true;
    // No heading service is registered on the desktop: the dial keeps north up.
    (void)_locate();
}

// The dial's size follows the page width, so it has to be worked out again.
void QiblihCompassScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _rebuild();
}

// Pops only when this page is on top and is not the home page, so a click cannot take another page
// off the stack.
void QiblihCompassScreen::_back() {
    DeskNavigator* nav = DeskNavigator::of(this);
    QWidget* page = DeskNavigator::pageOf(this);
    if (nav && page && page != nav->home() && nav->top() == page) nav->pop();
}

// The two guards do different work. self tells whether the object still exists and is checked
// after each wait, before a member is touched; shown decides whether the result may still be
// written to the page.
QCoro::Task<> QiblihCompassScreen::_locate() {
    StillShownGuard shown(this);
    QPointer<QiblihCompassScreen> self(this);
    // A count, not a flag, because the refresh button can start a second lookup while the first is
    // waiting. The returns that skip the decrement are those where the object is gone.
    ++_locating;
    try {
        FastLocationService& service = fastLocationService();
        co_await service.load();
        if (!self) co_return;
        // The saved place goes on screen right away, so the user need not wait for GPS to see a
        // direction.
        if (service.place() && shown.alive()) {
            _lat = service.place()->lat;
            _lon = service.place()->lon;
            _status = service.place()->name;
            _rebuild();
        }
        try {
            const GeoPosition fix = co_await service.gpsFix();
            if (!self) co_return;
            if (shown.alive()) {
                _lat = fix.lat;
                _lon = fix.lon;
                _fromGps = true;
                _status = calendarPair(QStringLiteral("현재 위치(GPS)"), QStringLiteral("Current location (GPS)"));
            }
        } catch (const FastLocationError&) {
            if (!self) co_return;
            if (!_lat && shown.alive())
                _status = calendarPair(QStringLiteral("위치를 받지 못했습니다 — 달력의 장소 칩에서 장소를 정해 주세요"),
                                       QStringLiteral("No location — set a place from the calendar place chip"));
        }
    } catch (const std::exception& e) {
        debugLog("QBL", QStringLiteral("locate failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    if (!self) co_return;
    --_locating;
    _rebuild();
}

// A call without a heading marks the sensor as absent and leaves the last heading and accuracy
// alone; otherwise the two are replaced together, so the accuracy belongs to the heading shown.
void QiblihCompassScreen::_onHeading(std::optional<double> heading, std::optional<double> accuracy) {
    if (!heading) {
        _noSensor = true;
    } else {
        _heading = heading;
        _accuracy = accuracy;
    }
    _rebuild();
}

// Derives the whole display from the members each time, so a caller only has to change state and
// then call this.
void QiblihCompassScreen::_rebuild() {
    const bool isKo = compassIsKo();
    _statusLabel->setText(_status);
    const std::optional<double> b = bearing();
    const bool isAlignedNow = isAligned();
    _dial->setState(dialSize(width()), _heading, relativeAngle(), b, isAlignedNow);
    _alignedLabel->setVisible(isAlignedNow);
    _bearingLabel->setVisible(b.has_value());
    if (b) {
        const QString degrees = QString::number(*b, 'f', 1);
        // distanceKm depends only on the same coordinates as bearing, so it has a value whenever b
        // has one.
        const QString km = QString::number(std::llround(*distanceKm()));
        _bearingLabel->setText(isKo ? QStringLiteral("북쪽에서 시계 방향으로 ") + degrees + QStringLiteral("° · 거리 ") + km +
                                          QStringLiteral(" km")
                                    : l10n().tF(QStringLiteral("{0}° clockwise from north · {1} km"), {degrees, km}));
    }
    // One label serves both warnings, so each branch sets its own colour as well as its text. A
    // missing sensor comes first, since advice on calibrating would be of no use then. An unknown
    // accuracy gives no warning.
    if (_noSensor) {
        _warningLabel->setStyleSheet(QStringLiteral("color: #C62828;"));
        _warningLabel->setText(calendarPair(
            QStringLiteral("이 기기에는 나침반 센서가 없어 화살표가 돌지 않습니다. 북쪽 기준 각도로 맞춰 주세요."),
            QStringLiteral("This device has no compass sensor; use the angle from north.")));
        _warningLabel->show();
    } else if (_accuracy && *_accuracy > kInaccurateDegrees) {
        _warningLabel->setStyleSheet(QStringLiteral("color: #EF6C00;"));
        _warningLabel->setText(
            calendarPair(QStringLiteral("나침반이 부정확합니다 — 폰을 8자로 몇 번 돌려 보정해 주세요."),
                         QStringLiteral("Compass is inaccurate — move the phone in a figure 8 to calibrate.")));
        _warningLabel->show();
    } else {
        _warningLabel->hide();
    }
    // Shown only while a position is known and no GPS fix has been taken in.
    _calendarNote->setVisible(!_fromGps && _lat.has_value());
}

} // namespace zelvora
