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
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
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

// The tiles' credit along the bottom edge, drawn with the map.
class LifeMapAttribution : public TileMapLayer {
  public:
    void paint(QPainter& painter, const TileMapView& view) override {
        // Laid out once per width: text costs more than the tiles under it.
        const qreal dpr = view.devicePixelRatioF();
        if (_strip.isNull() || _strip.width() != int(view.width() * dpr) || _strip.devicePixelRatio() != dpr) {
            _strip = QPixmap(QSize(view.width(), 16) * dpr);
            _strip.setDevicePixelRatio(dpr);
            _strip.fill(QColor(255, 255, 255, 217));
            QPainter p(&_strip);
            QFont f = view.font();
            f.setPixelSize(9);
            p.setFont(f);
            p.setPen(QColor(0x5C, 0x7A, 0x85));
            p.drawText(QRectF(6, 0, view.width() - 12, 16), Qt::AlignRight | Qt::AlignVCenter,
                       QStringLiteral("© OpenStreetMap contributors"));
        }
        painter.drawPixmap(QPointF(0, view.height() - 16), _strip);
    }

  private:
    QPixmap _strip;
};

// A widget over the map that keeps its last look in a pixmap: everything above the map is drawn
// again with every frame of a pan, and laying out text costs far more than copying it.
template <typename Base> class LifeMapCached : public Base {
  public:
    using Base::Base;

  protected:
    void paintEvent(QPaintEvent* event) override {
        if (_rendering) return Base::paintEvent(event);
        const qreal dpr = this->devicePixelRatioF();
        QString key = this->text() + QChar(0) + QString::number(this->width()) + QLatin1Char('x') + QString::number(this->height()) +
                      QLatin1Char('@') + QString::number(dpr);
        if constexpr (std::is_base_of_v<QAbstractButton, Base>)
            key += QString::number(int(this->isDown())) + QString::number(int(this->underMouse())) +
                   QString::number(int(this->hasFocus())) + QString::number(int(this->isEnabled()));
        if (key != _key || _look.isNull()) {
            _key = key;
            _look = QPixmap(this->size() * dpr);
            _look.setDevicePixelRatio(dpr);
            _look.fill(Qt::transparent);
            _rendering = true;
            this->render(&_look, QPoint(), QRegion(), QWidget::RenderFlags());
            _rendering = false;
        }
        QPainter p(this);
        p.drawPixmap(0, 0, _look);
    }

  private:
    QPixmap _look;
    QString _key;
    bool _rendering = false;
};

} // namespace

// The white card over the map with its title and sun line, painted once per change and kept: it
// is drawn again with every frame of a pan. Only the button is a widget of its own.
class LifeMapCard : public QWidget {
  public:
    static constexpr int kPad = 14;
    static constexpr int kGap = 4;

    explicit LifeMapCard(QWidget* parent) : QWidget(parent) {
        _titleFont = font();
        _titleFont.setPixelSize(14);
        _titleFont.setBold(true);
        _lineFont = font();
        _lineFont.setPixelSize(13);
    }
    void setContent(const QString& title, const QString& line, QWidget* button) {
        _title = title;
        _line = line;
        _button = button;
        _look = QPixmap();
        update();
    }
    const QString& title() const { return _title; }
    const QString& line() const { return _line; }
    int heightFor(int w) const {
        const int inner = std::max(1, w - 2 * kPad);
        int h = 10 + _textHeight(_titleFont, _title, inner) + kGap + _textHeight(_lineFont, _line, inner) + 10;
        if (_button && !_button->isHidden()) h += kGap + _button->sizeHint().height();
        return h;
    }

  protected:
    void resizeEvent(QResizeEvent*) override { _placeButton(); }
    void paintEvent(QPaintEvent*) override {
        const qreal dpr = devicePixelRatioF();
        if (_look.isNull() || _look.size() != size() * dpr) {
            _look = QPixmap(size() * dpr);
            _look.setDevicePixelRatio(dpr);
            _look.fill(Qt::transparent);
            QPainter p(&_look);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(QColor(0xD5, 0xE2, 0xE6), 1));
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            const int inner = std::max(1, width() - 2 * kPad);
            p.setPen(kLifeMapInk);
            p.setFont(_titleFont);
            const int titleH = _textHeight(_titleFont, _title, inner);
            p.drawText(QRect(kPad, 10, inner, titleH), Qt::TextWordWrap, _title);
            p.setFont(_lineFont);
            p.drawText(QRect(kPad, 10 + titleH + kGap, inner, _textHeight(_lineFont, _line, inner)), Qt::TextWordWrap, _line);
        }
        QPainter(this).drawPixmap(0, 0, _look);
    }

  private:
    void _placeButton() {
        if (!_button) return;
        const QSize hint = _button->sizeHint();
        _button->setGeometry(width() - kPad - hint.width(), height() - 10 - hint.height(), hint.width(), hint.height());
    }
    static int _textHeight(const QFont& font, const QString& text, int width) {
        return QFontMetrics(font).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text).height();
    }

    QFont _titleFont;
    QFont _lineFont;
    QString _title;
    QString _line;
    QPointer<QWidget> _button;
    QPixmap _look;
};

LifeMapMobileScreen::LifeMapMobileScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("lifeMapPick"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground, true);
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, Qt::white);
    setPalette(page);
    _isKo = l10n().uiLanguage() == QStringLiteral("ko");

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

    _card = new LifeMapCard(_area);
    _card->setObjectName(QStringLiteral("lifeMapSunCard"));
    _use = new LifeMapCached<QPushButton>(_card);
    _use->setObjectName(QStringLiteral("lifeMapUse"));
    _use->setFlat(true);
    _use->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("wb_sunny"), kLifeMapAccent, 18));
    _use->setText(calendarPair(QStringLiteral("이곳을 일출·일몰 기준으로"), QStringLiteral("Use this place for sunrise/sunset")));
    QPalette useColours = _use->palette();
    useColours.setColor(QPalette::ButtonText, kLifeMapAccent);
    _use->setPalette(useColours);
    connect(_use, &QPushButton::clicked, this, [this] { (void)_usePicked(); });
    _map->addLayer(std::make_unique<LifeMapAttribution>());
    _rebuild();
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

QString LifeMapMobileScreen::cardTitle() const {
    return _card->isVisibleTo(this) ? _card->title() : QString();
}

QString LifeMapMobileScreen::cardLine() const {
    return _card->isVisibleTo(this) ? _card->line() : QString();
}

void LifeMapMobileScreen::pickAt(double lat, double lon) {
    // Only a point the Web Mercator map can show is a place to offer.
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::abs(lat) > kMaxPickLat) return;
    _picked = std::make_pair(lat, std::clamp(lon, -180.0, 180.0));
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
    if (_card->isVisibleTo(this)) {
        const int cardW = std::max(0, w - 20);
        const int cardH = _card->heightFor(cardW);
        _card->setGeometry(10, h - 26 - cardH, cardW, cardH);
        _card->raise();
    }
}

void LifeMapMobileScreen::_rebuild() {
    auto* pins = _map->layer<TileMapPins>();
    pins->clear();
    const std::optional<FastPlace>& saved = fastLocationService().place();
    if (_picked) {
        pins->add({_picked->first, _picked->second, {}});
        const FastCity city = FastLocationService::nearestCity(_picked->first, _picked->second);
        _card->setContent(calendarPair(QStringLiteral("고른 곳"), QStringLiteral("Picked place")),
                          sunLine(_picked->first, _picked->second, city.tz), _use);
    } else if (saved) {
        _card->setContent(_isKo ? QStringLiteral("일출·일몰 기준: ") + saved->name
                                : l10n().tF(QStringLiteral("Sunrise/sunset place: {0}"), {saved->name}),
                          sunLine(saved->lat, saved->lon, saved->tz), _use);
    }
    _use->setVisible(_picked.has_value());
    _card->setVisible(_picked || saved);
    _map->update();
    _placeOverlays();
}

} // namespace zelvora
