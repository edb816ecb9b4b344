#include "ui/records/journeys/life_map_mobile_screen.h"

#include "services/calendar/sun_times.h"
#include "services/settings/l10n_service.h"
#include "ui/common/map/tile_map_pins.h"
#include "ui/common/map/tile_map_view.h"
#include "ui/common/plain_label.h"
#include "ui/common/still_shown_guard.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "util/debug_log.h"

#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {

const QColor kLifeMapAccent(0x1D, 0x60, 0x73);
const QColor kLifeMapSun(0xE0, 0x8A, 0x00);
const QColor kLifeMapInk(0x12, 0x33, 0x3E);

// The saved sunrise and sunset place, read again at every paint.
class LifeMapSunMark : public TileMapLayer {
  public:
    void paint(QPainter& painter, const TileMapView& view) override {
        const std::optional<FastPlace>& place = fastLocationService().place();
        if (!place) return;
        const QPointF at = view.toScreen(place->lat, place->lon);
        painter.setRenderHint(QPainter::Antialiasing, true);
        IconPainter::paint(painter, IconFamily::line, QStringLiteral("wb_sunny"), kLifeMapSun,
                           QRectF(at.x() - 15, at.y() - 15, 30, 30), 2.2);
    }
};

} // namespace

LifeMapMobileScreen::LifeMapMobileScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("lifeMapPick"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#lifeMapPick { background: white; }"));
    _isKo = l10n().uiLanguage() == QStringLiteral("ko");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("lifeMapBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#lifeMapBar { background: #E8F1F3; }"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("lifeMapBack"));
    back->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), kLifeMapAccent, 22));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, &LifeMapMobileScreen::_back);
    row->addWidget(back);
    auto* title = plainTintedLabel(bar, QStringLiteral("lifeMapTitle"), 17, kLifeMapInk, true);
    title->setText(calendarPair(QStringLiteral("지도에서 장소 고르기"), QStringLiteral("Pick a place on the map")));
    row->addWidget(title, 1);
    layout->addWidget(bar);

    _area = new QWidget(this);
    layout->addWidget(_area, 1);
    _map = new TileMapView(_area);
    _map->setObjectName(QStringLiteral("lifeMapView"));
    _map->addLayer(std::make_unique<LifeMapSunMark>());
    _map->addLayer(std::make_unique<TileMapPins>());
    _map->installEventFilter(this);
    // Pick mode keeps no camera of its own: it opens on the saved place, else on Seoul.
    const std::optional<FastPlace>& saved = fastLocationService().place();
    if (saved) _map->setCenter(saved->lat, saved->lon);
    else _map->setCenter(37.5665, 126.978);
    _map->setZoom(saved ? 12 : 11);

    _card = new QFrame(_area);
    _card->setObjectName(QStringLiteral("lifeMapSunCard"));
    _card->setStyleSheet(QStringLiteral("#lifeMapSunCard { background: white; border-radius: 10px; border: 1px solid #D5E2E6; }"));
    auto* card = new QVBoxLayout(_card);
    card->setContentsMargins(14, 10, 14, 10);
    card->setSpacing(4);
    _cardTitle = plainTintedLabel(_card, QStringLiteral("lifeMapCardTitle"), 14, kLifeMapInk, true);
    card->addWidget(_cardTitle);
    _cardSun = plainTintedLabel(_card, QStringLiteral("lifeMapSunLine"), 13, kLifeMapInk);
    card->addWidget(_cardSun);
    _use = new QPushButton(_card);
    _use->setObjectName(QStringLiteral("lifeMapUse"));
    _use->setFlat(true);
    _use->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("wb_sunny"), kLifeMapAccent, 18));
    _use->setText(calendarPair(QStringLiteral("이곳을 일출·일몰 기준으로"), QStringLiteral("Use this place for sunrise/sunset")));
    _use->setStyleSheet(QStringLiteral("color: #1D6073; border: none; padding: 4px;"));
    connect(_use, &QPushButton::clicked, this, [this] { (void)_usePicked(); });
    card->addWidget(_use, 0, Qt::AlignRight);

    _attribution = plainTintedLabel(_area, QStringLiteral("lifeMapAttribution"), 9, QColor(0x5C, 0x7A, 0x85));
    _attribution->setWordWrap(false);
    _attribution->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _attribution->setStyleSheet(QStringLiteral("color: #5C7A85; background: rgba(255, 255, 255, 217); padding: 0 6px;"));
    _attribution->setText(QStringLiteral("© OpenStreetMap contributors"));
    _rebuild();
}

FastPlace LifeMapMobileScreen::placeFor(double lat, double lon, bool isKo) {
    const FastCity city = FastLocationService::nearestCity(lat, lon);
    FastPlace place;
    place.name = isKo ? QStringLiteral("지도에서 고른 곳 (") + city.ko + QStringLiteral(" 부근)")
                      : l10n().tF(QStringLiteral("Picked on map (near {0})"), {city.en});
    place.lat = lat;
    place.lon = lon;
    place.tz = city.tz;
    place.source = QStringLiteral("map");
    return place;
}

QString LifeMapMobileScreen::sunLine(double lat, double lon, const std::optional<QString>& tz) {
    const QDate today = QDate::currentDate();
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
    const QString set = SunTimes::hm(sun.sunset);
    if (l10n().uiLanguage() == QStringLiteral("ko"))
        return QStringLiteral("오늘 일출 ") + rise + QStringLiteral(" · 일몰 ") + set;
    return l10n().tF(QStringLiteral("Today sunrise {0} · sunset {1}"), {rise, set});
}

void LifeMapMobileScreen::pickAt(double lat, double lon) {
    if (!std::isfinite(lat) || !std::isfinite(lon)) return;
    _picked = std::make_pair(std::clamp(lat, -90.0, 90.0), std::clamp(lon, -180.0, 180.0));
    _rebuild();
}

QCoro::Task<> LifeMapMobileScreen::_usePicked() {
    if (!_picked) co_return;
    const FastPlace place = placeFor(_picked->first, _picked->second, _isKo);
    StillShownGuard shown(this);
    try {
        co_await fastLocationService().set(place);
    } catch (const std::exception& e) {
        debugLog("MAP", QStringLiteral("picked place unsaved: error=%1").arg(QString::fromUtf8(e.what())));
        co_return;
    }
    if (!shown.alive()) co_return;
    _close(QVariant::fromValue(place));
}

void LifeMapMobileScreen::_back() {
    _close({});
}

void LifeMapMobileScreen::_close(const QVariant& result) {
    DeskNavigator* nav = DeskNavigator::of(this);
    QWidget* page = DeskNavigator::pageOf(this);
    if (nav && page && page != nav->home() && nav->top() == page) nav->pop(result);
}

bool LifeMapMobileScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _map) return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) _pressAt = mouse->position();
    } else if (type == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && _pressAt) {
            const QPointF moved = mouse->position() - *_pressAt;
            _pressAt.reset();
            if (std::hypot(moved.x(), moved.y()) < kTapSlop) {
                const QPointF at = _map->toPosition(mouse->position());
                pickAt(at.y(), at.x());
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LifeMapMobileScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeOverlays();
}

void LifeMapMobileScreen::_placeOverlays() {
    _map->setGeometry(_area->rect());
    const int w = _area->width();
    const int h = _area->height();
    _attribution->setGeometry(0, h - 16, w, 16);
    if (_card->isVisibleTo(this)) {
        const int cardW = std::max(0, w - 20);
        const int cardH = _card->heightForWidth(cardW) > 0 ? _card->heightForWidth(cardW) : _card->sizeHint().height();
        _card->setGeometry(10, h - 26 - cardH, cardW, cardH);
        _card->raise();
    }
    _attribution->raise();
}

void LifeMapMobileScreen::_rebuild() {
    auto* pins = _map->layer<TileMapPins>();
    pins->clear();
    const std::optional<FastPlace>& saved = fastLocationService().place();
    if (_picked) {
        pins->add({_picked->first, _picked->second, {}});
        _cardTitle->setText(calendarPair(QStringLiteral("고른 곳"), QStringLiteral("Picked place")));
        const FastCity city = FastLocationService::nearestCity(_picked->first, _picked->second);
        _cardSun->setText(sunLine(_picked->first, _picked->second, city.tz));
    } else if (saved) {
        _cardTitle->setText(_isKo ? QStringLiteral("일출·일몰 기준: ") + saved->name
                                  : l10n().tF(QStringLiteral("Sunrise/sunset place: {0}"), {saved->name}));
        _cardSun->setText(sunLine(saved->lat, saved->lon, saved->tz));
    }
    _card->setVisible(_picked || saved);
    _use->setVisible(_picked.has_value());
    _map->update();
    _placeOverlays();
}

} // namespace zelvora
