/*
 * Shows a bottom sheet with three ways to choose a place: the current position, a point on the
 * map, or a city from a searchable list. Each way is a coroutine that waits for its service or
 * page, checks that the sheet is still there, and hands a FastPlace to _finish. That value ends
 * the overlay and comes back to showFastPlaceSheet, which returns it to the caller. The position
 * row's progress and failure live in _busy and _error, and _rebuild must run after they change to
 * bring the widgets in line.
 */
#include "ui/calendar/fast_place_sheet.h"

#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/plain_label.h"
#include "ui/common/still_shown_guard.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/records/journeys/life_map_mobile_screen.h"
#include "util/debug_log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

namespace {

const QColor kSheetInk(0x12, 0x33, 0x3E);
const QColor kSheetAccent(0x1D, 0x60, 0x73);
const QColor kSheetGrey(0x75, 0x75, 0x75);
// The zone is for the delegate to draw; the index leads from a row back to its entry in
// FastCity::all().
constexpr int kCityZoneRole = Qt::UserRole + 1;
constexpr int kCityIndexRole = Qt::UserRole + 2;

// The language is the one the sheet opened with.
QString sheetPair(bool isKo, const char* ko, const char* en) {
    return isKo ? QString::fromUtf8(ko) : l10n().tE(QString::fromUtf8(en));
}

// The object name identifies the row to findChild and to style sheets. The text colour in the
// sheet is kSheetInk written out, so the two have to be changed together.
QPushButton* sheetRow(QWidget* parent, const QString& name, const QString& icon, const QString& text) {
    auto* row = new QPushButton(parent);
    row->setObjectName(name);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setIcon(IconPainter::icon(IconFamily::line, icon, kSheetAccent, 22));
    row->setIconSize(QSize(22, 22));
    row->setText(text);
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px 6px; color: #12333E; font-size: 14px; border: none; }"
                                      "QPushButton:hover { background: #F1F6F7; }"));
    return row;
}

// A city row: the icon, the title and the zone below it in small grey.
class FastPlaceCityDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A fixed height fits setUniformItemSizes on the list. The 48 pixels hold the title from 6 to
    // 26 and the zone from 26 to 42, with the 22-pixel icon centred by 13 above and below.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 48}; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        if (option.state & QStyle::State_MouseOver) painter->fillRect(option.rect, QColor(0xF1, 0xF6, 0xF7));
        const QRect r = option.rect;
        painter->setRenderHint(QPainter::Antialiasing, true);
        IconPainter::paint(*painter, IconFamily::line, QStringLiteral("public"), kSheetAccent, QRectF(r.left() + 10, r.top() + 13, 22, 22));
        QFont title = option.font;
        title.setPixelSize(14);
        painter->setFont(title);
        painter->setPen(kSheetInk);
        // The text starts 44 from the left, past the icon, and ends 8 before the right edge: a row
        // 340 wide leaves 288 for it.
        const QRect text(r.left() + 44, r.top() + 6, r.width() - 52, 20);
        // The title is shortened with the metrics of the painter's current font, so the title font
        // has to be set before this call.
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        QFont zone = option.font;
        zone.setPixelSize(11);
        painter->setFont(zone);
        painter->setPen(kSheetGrey);
        painter->drawText(QRect(text.left(), r.top() + 26, text.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(kCityZoneRole).toString());
        painter->restore();
    }
};

} // namespace

// A small turning ring in place of the location icon while a fix is on its way.
class FastPlaceBusyRing : public QWidget {
  public:
    explicit FastPlaceBusyRing(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("fastPlaceBusy"));
        setFixedSize(20, 20);
        _turn.setInterval(50);
        connect(&_turn, &QTimer::timeout, this, [this] {
            // Steps of 30 degrees every 50 ms make 12 steps, or about 0.6 seconds, for a full
            // turn.
            _angle = (_angle + 30) % 360;
            update();
        });
    }

  protected:
    // The timer runs only while the ring is visible, so _rebuild starts and stops the animation
    // simply by showing or hiding it.
    void showEvent(QShowEvent*) override { _turn.start(); }
    void hideEvent(QHideEvent*) override { _turn.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(kSheetAccent, 2, Qt::SolidLine, Qt::RoundCap));
        // drawArc counts in sixteenths of a degree and counter-clockwise, so the negative start
        // makes the ring turn clockwise. The 270-degree span leaves a quarter open, without which
        // no movement would be seen.
        p.drawArc(QRectF(3, 3, 14, 14), -_angle * 16, 270 * 16);
    }

  private:
    QTimer _turn;
    int _angle = 0;
};

// Builds all rows once; later changes go through filter and _rebuild. _rebuild is the last call
// because it uses the ring, the position row, the error label and the layout.
FastPlaceSheet::FastPlaceSheet(bool isKo, DeskNavigator* navigator, QWidget* parent)
    : QWidget(parent), _isKo(isKo), _navigator(navigator) {
    setObjectName(QStringLiteral("fastPlaceSheet"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#fastPlaceSheet { background: white; }"));
    auto pair = [isKo](const char* ko, const char* en) { return sheetPair(isKo, ko, en); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 20, 16, 8);
    column->setSpacing(6);
    column->addWidget(plainTintedLabel(this, QStringLiteral("fastPlaceTitle"), 17, kSheetInk, true));
    // The label can be found by name because it was created as a child of this sheet.
    findChild<QLabel*>(QStringLiteral("fastPlaceTitle"))->setText(pair("일출·일몰 기준 장소", "Place for sunrise & sunset"));
    auto* note = plainTintedLabel(this, QStringLiteral("fastPlaceNote"), 12, kSheetGrey);
    note->setText(pair("단식 기간의 일출·일몰 시각을 이 장소로 계산합니다. 좌표는 이 폰에만 남습니다.",
                       "Fast-day sunrise and sunset are calculated for this place. Coordinates stay on this phone."));
    column->addWidget(note);

    auto* gpsLine = new QHBoxLayout;
    gpsLine->setSpacing(0);
    _gps = sheetRow(this, QStringLiteral("fastPlaceGps"), QStringLiteral("explore"), pair("현재 위치 (GPS)", "My current location (GPS)"));
    gpsLine->addWidget(_gps, 1);
    _ring = new FastPlaceBusyRing(this);
    gpsLine->addWidget(_ring);
    column->addLayout(gpsLine);
    _errorLabel = plainTintedLabel(this, QStringLiteral("fastPlaceError"), 12, QColor(0xC6, 0x28, 0x28));
    column->addWidget(_errorLabel);
    _map = sheetRow(this, QStringLiteral("fastPlaceMap"), QStringLiteral("map"), pair("지도에서 고르기", "Pick on the map"));
    column->addWidget(_map);

    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("fastPlaceSearch"));
    _search->setPlaceholderText(pair("도시 찾기", "Find a city"));
    _search->addAction(IconPainter::icon(IconFamily::compact, QStringLiteral("search"), kSheetGrey, 18), QLineEdit::LeadingPosition);
    _search->setClearButtonEnabled(true);
    _search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #C9DADF; border-radius: 10px; padding: 5px 8px; }"));
    column->addWidget(_search);

    _list = new QListWidget(this);
    _list->setObjectName(QStringLiteral("fastPlaceCities"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setMouseTracking(true);
    _list->setUniformItemSizes(true);
    _list->setItemDelegate(new FastPlaceCityDelegate(_list));
    const QList<FastCity>& cities = FastCity::all();
    for (qsizetype i = 0; i < cities.size(); ++i) {
        const FastCity& c = cities[i];
        // Giving the list as parent appends the item at once, so the rows follow the order of
        // FastCity::all().
        auto* item = new QListWidgetItem(isKo ? c.ko + QStringLiteral(" · ") + c.en : c.en, _list);
        item->setData(kCityZoneRole, c.tz);
        item->setData(kCityIndexRole, int(i));
    }
    column->addWidget(_list, 1);

    connect(_search, &QLineEdit::textChanged, this, &FastPlaceSheet::filter);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(_gps, &QPushButton::clicked, this, [this] { (void)_useGps(); });
    connect(_map, &QPushButton::clicked, this, [this] { (void)_pickOnMap(); });
    connect(_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { (void)_chooseCity(item->data(kCityIndexRole).toInt()); });
    _rebuild();
}

QStringList FastPlaceSheet::shownCities() const {
    QStringList out;
    const QList<FastCity>& cities = FastCity::all();
    for (int row = 0; row < _list->count(); ++row)
        if (!_list->item(row)->isHidden()) out << cities[_list->item(row)->data(kCityIndexRole).toInt()].en;
    return out;
}

// Hides rows instead of rebuilding the list, so items and their indexes stay. With cities A, B, C,
// D and matches B, D, the walk hides A, shows B and moves on to D, hides C, then shows D. A match
// out of order would stop the walk there and hide all rows after it.
void FastPlaceSheet::filter(const QString& text) {
    // Both lists keep the cities' order, so one walk pairs them.
    const QList<FastCity> matching = FastCity::matching(text);
    const QList<FastCity>& cities = FastCity::all();
    qsizetype next = 0;
    // Repainting is held back until every row has its new state.
    _list->setUpdatesEnabled(false);
    for (int row = 0; row < _list->count(); ++row) {
        const FastCity& city = cities[_list->item(row)->data(kCityIndexRole).toInt()];
        const bool shown = next < matching.size() && matching[next].en == city.en && matching[next].ko == city.ko;
        if (shown) ++next;
        _list->item(row)->setHidden(!shown);
    }
    _list->setUpdatesEnabled(true);
}

void FastPlaceSheet::_rebuild() {
    _ring->setVisible(_busy);
    _gps->setEnabled(!_busy);
    _errorLabel->setText(_error);
    _reserveErrorLine();
}

QString FastPlaceSheet::_deniedText() const {
    return sheetPair(_isKo, "위치 권한이 없습니다. 도시나 지도에서 골라 주세요.", "No location permission — pick a city or use the map.");
}

QString FastPlaceSheet::_noFixText() const {
    return sheetPair(_isKo, "위치를 받지 못했습니다. 도시나 지도에서 골라 주세요.", "Could not get a location — pick a city or use the map.");
}

// Both messages are measured with word wrap in the width inside the margins, and the taller one
// sets the height. A sheet 360 wide with side margins of 16 leaves 328. The width is kept at 1 or
// more, and the 100000 is just a height no message reaches.
void FastPlaceSheet::_reserveErrorLine() {
    const QMargins m = layout()->contentsMargins();
    const int w = std::max(1, width() - m.left() - m.right());
    const QFontMetrics fm(_errorLabel->font());
    int h = 0;
    for (const QString& text : {_deniedText(), _noFixText()})
        h = std::max(h, fm.boundingRect(QRect(0, 0, w, 100000), Qt::TextWordWrap, text).height());
    _errorLabel->setFixedHeight(h);
}

// A new width changes where the messages wrap, so the reserved height has to be measured again.
void FastPlaceSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _reserveErrorLine();
}

// The place travels as a QVariant, which showFastPlaceSheet unpacks. The callers touch no member
// after this call.
void FastPlaceSheet::_finish(const FastPlace& place) {
    ModalOverlay::finishFrom(this, QVariant::fromValue(place));
}

// A second call while one is waiting returns at once. The disabled row stops repeated clicks, but
// the method is public and can also be called directly.
QCoro::Task<> FastPlaceSheet::_useGps() {
    if (_busy) co_return;
    StillShownGuard shown(this);
    _busy = true;
    _error.clear();
    _rebuild();
    QString failure;
    try {
        const FastPlace place = co_await fastLocationService().useGps(_isKo);
        if (!shown.alive()) co_return;
        _finish(place);
        co_return;
    } catch (const FastLocationError& e) {
        // The handlers only note what went wrong; the check that the sheet is still there comes
        // once after them, before any member is written.
        failure = e.code();
    } catch (const std::exception& e) {
        debugLog("FPS", QStringLiteral("fix failed: error=%1").arg(QString::fromUtf8(e.what())));
        failure = QStringLiteral("other");
    }
    if (!shown.alive()) co_return;
    _busy = false;
    // Only the code "denied" gets the permission message; every other failure, including "other"
    // from above, gets the general one.
    _error = failure == QStringLiteral("denied") ? _deniedText() : _noFixText();
    _rebuild();
}

// Does nothing without a navigator. The overlay is held by a QPointer because it may be gone by
// the time the map page returns.
QCoro::Task<> FastPlaceSheet::_pickOnMap() {
    if (!_navigator) co_return;
    StillShownGuard shown(this);
    QPointer<DeskNavigator> navigator = _navigator;
    // The map is a page of the stack, under the sheet's overlay: the sheet steps aside meanwhile.
    QPointer<ModalOverlay> overlay = ModalOverlay::of(this);
    if (overlay) overlay->hide();
    auto* page = new LifeMapMobileScreen();
    const QVariant result = co_await navigator->push(page);
    if (!shown.alive()) co_return;
    // With a place the overlay stays hidden and the sheet finishes. Without one, as when the user
    // just goes back, the overlay is shown and laid out again.
    if (result.canConvert<FastPlace>() && result.isValid()) {
        _finish(result.value<FastPlace>());
        co_return;
    }
    if (overlay) {
        overlay->show();
        overlay->relayout();
    }
}

// An index outside the city list is ignored. The place is built before the wait, and set is
// awaited before _finish, so the sheet does not close ahead of the saving.
QCoro::Task<> FastPlaceSheet::_chooseCity(int index) {
    const QList<FastCity>& cities = FastCity::all();
    if (index < 0 || index >= cities.size()) co_return;
    const FastPlace place = cities[index].toPlace(_isKo);
    StillShownGuard shown(this);
    co_await fastLocationService().set(place);
    if (!shown.alive()) co_return;
    _finish(place);
}

// The handle is 36 by 4 at 7 from the top, inside the 20-pixel top margin, so it does not overlap
// the title.
void FastPlaceSheet::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The drag handle.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xB0, 0xBE, 0xC5));
    p.drawRoundedRect(QRectF((width() - 36) / 2.0, 7, 36, 4), 2, 2);
}

// Returns no place when context is null or the sheet ends without one. If neither navigator is
// found the sheet still opens, but its map row does nothing.
QCoro::Task<std::optional<FastPlace>> showFastPlaceSheet(QWidget* context) {
    QPointer<QWidget> from = context;
    if (!from) co_return std::nullopt;
    const bool isKo = l10n().uiLanguage() == QStringLiteral("ko");
    DeskNavigator* nav = DeskNavigator::of(from);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    auto* sheet = new FastPlaceSheet(isKo, nav);
    // On a surface 800 high the sheet becomes 624 high; without a surface no height is fixed.
    if (QWidget* surface = SnackBarHost::surfaceFor(from))
        sheet->setFixedHeight(int(surface->height() * FastPlaceSheet::kHeightFraction));
    const QVariant chosen = co_await BottomSheet::open(from, sheet);
    if (!chosen.isValid() || !chosen.canConvert<FastPlace>()) co_return std::nullopt;
    co_return chosen.value<FastPlace>();
}

} // namespace zelvora
