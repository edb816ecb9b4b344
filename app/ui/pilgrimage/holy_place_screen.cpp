/*
 * Shows one place of the pilgrimage: picture header, credit, visit and map buttons, reading, and
 * the user's journal entries. _rebuild makes all of this anew from the store whenever the store
 * changes or an action ends, while the scroll area and the bottom bar stay. Entries are queued and
 * turned into cards in portions as the list is scrolled. Actions are coroutines that ask, change
 * the shared store, save it and rebuild; since the screen can be closed during a wait, they check
 * a QPointer before using it again. Moving to another place replaces the page instead of stacking
 * one.
 */
#include "ui/pilgrimage/holy_place_screen.h"

#include "services/records/pilgrimage_store.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/browser/inapp_browser_open.h"
#include "ui/browser/link_text.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/still_shown_guard.h"
#include "ui/desk/desk_navigator.h"
#include "ui/home/edge_swipe_back.h"
#include "ui/icons/icon_painter.h"
#include "platform/plugin_registry.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/sheets/side_drawer.h"
#include "services/writing/ref_tray_service.h"
#include "ui/pilgrimage/entry_viewer_screen.h"
#include "ui/pilgrimage/journal_media.h"
#include "ui/pilgrimage/journal_recorder.h"
#include "platform/media_libraries_plugin.h"
#include "ui/pilgrimage/note_editor_screen.h"
#include "ui/pilgrimage/photo_grid_screen.h"
#include "ui/pilgrimage/photo_slide_screen.h"
#include "ui/pilgrimage/place_cover_viewer_screen.h"
#include "ui/pilgrimage/pilgrimage_text.h"
#include "ui/pilgrimage/pil_tap_frame.h"
#include "ui/pilgrimage/place_photo.h"
#include "ui/pilgrimage/stamp.h"
#include "ui/theme/button_style.h"
#include "ui/theme/palette.h"
#include "ui/theme/scaled_font.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QCoro/QCoroFuture>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {

const QColor kHpAmber(0xB7, 0x79, 0x1F);
const QColor kHpGrey(0x6B, 0x85, 0x90);

QString hpName(const HolyPlace& p) {
    return _journalKo() ? p.nameKo : p.nameEn;
}

QLabel* hpLabel(const QString& text, QWidget* parent, double scale = 1.0, bool bold = false, const QColor& colour = {}) {
    return pilLabel(text, parent, scale, bold, colour, true);
}

// A missing key and a value of another type both give an empty string, so callers test for
// emptiness instead of handling JSON errors.
QString hpText(const nlohmann::ordered_json& credit, const char* key) {
    const nlohmann::ordered_json* v = JsonText::member(credit, key);
    if (!v) return {};
    if (v->is_string()) return QString::fromStdString(v->get<std::string>());
    // A credit from outside may hold any type; what is no text reads as empty.
    return {};
}

// JavaScript's encodeURIComponent.
QString hpUriComponent(const QString& text) {
    // Qt already leaves letters, digits and - . _ ~ alone; the listed marks are added to match the
    // JavaScript rule. "Bahji, Akka" becomes "Bahji%2C%20Akka".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")));
}

// Writes the shortest digits that read back as the same number, with a decimal point kept for
// whole values: 32 becomes "32.0", 32.81 stays "32.81", and a form with an exponent is left as it
// is.
QString hpNumber(double v) {
    QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
    return s;
}

// Returns the base without trailing slashes, since the callers append paths that begin with one. A
// plain http prefix, seven characters long, is swapped for https whatever its letter case.
QString hpSiteBase() {
    QString base = appSettings().mapSiteBase();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    // The map opens only as an https page of a web host, whatever the setting holds.
    if (base.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) base = QStringLiteral("https://") + base.mid(7);
    // Checked after the rewriting above: a value with another scheme, or an https prefix with no
    // host behind it, falls back to the default site.
    if (!base.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) || QUrl(base).host().isEmpty())
        base = QStringLiteral("https://www.google.com");
    return base;
}

// Both coordinates must be present and finite, so that "nan" or "inf" cannot end up in a map
// address.
bool hpHasPosition(const HolyPlace& p) {
    return p.lat && p.lng && std::isfinite(*p.lat) && std::isfinite(*p.lng);
}

// The header's children are placed by hand: the picture fills it, the rest float over it.
class HpHeader : public QWidget {
  public:
    // Set by the screen's _rebuild and run on each resize. The header's fixed height changes while
    // the list scrolls, so this is what moves title, buttons and stamp during scrolling. It may be
    // unset, as it is during construction.
    std::function<void()> arrange;
    using QWidget::QWidget;

  protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (arrange) arrange();
    }
};

// The round arrow that floats over the list. An inactive one is still drawn, fainter and with the
// plain cursor, so the pair keeps its places at the first and last place of the list.
class HpChip : public QToolButton {
  public:
    HpChip(bool left, bool active, QWidget* parent) : QToolButton(parent), _left(left), _active(active) {
        setFixedSize(44, 44);
        setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
        QColor c = palette::kBrand;
        c.setAlphaF(_active ? 0.85f : 0.3f);
        IconPainter::paint(p, IconFamily::line, _left ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"), c,
                           QRectF(9, 9, 26, 26));
    }

  private:
    bool _left, _active;
};

} // namespace

// Lets the page be dragged with the left mouse button as with a finger. The current properties are
// read, one is changed and the set is written back, so the other scrolling settings stay as they
// were.
void AllDragScroll::apply(QScrollArea* area) {
    QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
    QScrollerProperties props = QScroller::scroller(area->viewport())->scrollerProperties();
    // Short content can still be pulled, as the page is dragged by hand.
    props.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, QScrollerProperties::OvershootAlwaysOn);
    QScroller::scroller(area->viewport())->setScrollerProperties(props);
}

// Groups entries under a heading, in the order in which headings first occur. An entry joins an
// earlier group with the same heading even when others lie between them, and entries keep their
// order inside a group.
QList<EntryGroup> holyPlaceEntryGroups(const PilgrimageStore& store, const QList<JEntry>& entries) {
    QList<EntryGroup> groups;
    for (const JEntry& e : entries) {
        QString heading;
        const QDate day = QDateTime::fromMSecsSinceEpoch(e.time).toLocalTime().date();
        // The pilgrimage day is worked out only for an entry without a date of its own; a date
        // typed by the user wins. If the store knows no day for that date, the heading is the
        // entry's shown date.
        const std::optional<int> n = e.when.isEmpty() ? store.dayOf(day) : std::nullopt;
        if (n)
            heading = _tf(QStringLiteral("순례 %1일째 · %2/%3").arg(*n).arg(day.month()).arg(day.day()), "Day {0} · {1}",
                          {*n, L10nService::instance().numMd(day)});
        else
            heading = e.whenShown();
        // The period is part of the heading, so entries of one day with different periods form
        // separate groups.
        if (!e.period.isEmpty()) heading += QStringLiteral(" \u00B7 ") + e.period;
        // Headings are compared as finished text in the current language. For headings A, B, A the
        // result is two groups, A with two entries and then B with one.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const EntryGroup& g) { return g.heading == heading; });
        if (it == groups.end())
            groups << EntryGroup{heading, {e}};
        else
            it->entries << e;
    }
    return groups;
}

// Builds one of three addresses: directions, a map centred on the coordinates, or a search by
// name. Directions prefer the coordinates and fall back to the encoded name. The city is added to
// the name, as in "Shrine, Haifa", to narrow the search.
QString holyPlaceMapAddress(const HolyPlace& p, bool route) {
    QString name = p.nameEn;
    if (!p.city.isEmpty()) name += QStringLiteral(", ") + p.city;
    const QString encoded = hpUriComponent(name);
    // Latitude comes first, then longitude, with a plain comma: 32.81 and 34.98 give
    // "32.81,34.98".
    const std::optional<QString> coords =
        hpHasPosition(p) ? std::optional<QString>(hpNumber(*p.lat) + QLatin1Char(',') + hpNumber(*p.lng)) : std::nullopt;
    const QString base = hpSiteBase();
    if (route) return base + QStringLiteral("/maps/dir/?api=1&destination=") + (coords ? *coords : encoded);
    if (coords) return base + QStringLiteral("/maps/search/") + encoded + QStringLiteral("/@") + *coords + QStringLiteral(",17z");
    return base + QStringLiteral("/maps/search/?api=1&query=") + encoded;
}

// The heading a place is listed under. An empty result means no heading, which is how places of
// the journey category appear. Built-in places outside Haifa and London fall to the last label.
QString _placeGroupLabel(const HolyPlace& p) {
    if (p.category == QLatin1String("journey")) return {};
    if (p.isCustom) {
        // A user's place can carry its group in the region: "cat:Churches" gives "Churches", as
        // the four characters of the prefix are cut. Without the prefix it goes under the general
        // label.
        const QString sub = p.region.startsWith(QLatin1String("cat:")) ? p.region.mid(4) : _t("내가 넣은 곳", "My places");
        return _t("기타 방문지", "Other places") + QStringLiteral(" \u00B7 ") + sub;
    }
    if (p.region == QLatin1String("haifa")) return _t("하이파 · 카멜산", "Haifa · Mount Carmel");
    if (p.region == QLatin1String("london")) return _t("런던", "London");
    return _t("악카 · 바흐지", "'Akká · Bahjí");
}

// ---- place list panel ----

PlaceListPanel::PlaceListPanel(QWidget* host, const QList<HolyPlace>& places, const QString& currentId)
    : QWidget(host), _places(places) {
    // Lays a dimmed layer over the whole host window with the list as a sheet at its right edge.
    // Everything is built and positioned here, shown at once and slid in; the outcome is then
    // collected through result().
    setObjectName(QStringLiteral("placeListPanel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#placeListPanel { background: rgba(0,0,0,69); }"));
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(host->rect());
    // The sheet takes 86 percent of the window up to 400 pixels: a window 400 wide gives 344, one
    // 600 wide would give 516 and so gets 400.
    const int w = std::min(int(0.86 * host->width()), 400);
    _sheet = new QFrame(this);
    _sheet->setObjectName(QStringLiteral("placeListSheet"));
    _sheet->setStyleSheet(QStringLiteral("#placeListSheet { background: white; }"));
    _sheet->setGeometry(host->width() - w, 0, w, host->height());
    auto* col = new QVBoxLayout(_sheet);
    col->setContentsMargins(0, 8, 0, 0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 0, 8, 0);
    top->addWidget(hpLabel(_t("순례 및 방문 리스트", "Pilgrimage list"), _sheet, 1.1, true), 1);
    auto* close = new QToolButton(_sheet);
    close->setObjectName(QStringLiteral("placeListClose"));
    close->setAutoRaise(true);
    close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), kHpGrey, 20));
    connect(close, &QToolButton::clicked, this, [this] { dismiss(); });
    top->addWidget(close);
    col->addLayout(top);
    auto* scroll = new QScrollArea(_sheet);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget;
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    // Groups in the order of their first place, places in list order inside them.
    QList<std::pair<QString, QList<int>>> groups;
    // Groups hold indexes into _places, not copies, so a tapped row can hand its index straight to
    // choose(). Places sharing a label are brought together even if they are apart in the list.
    for (int i = 0; i < _places.size(); ++i) {
        const QString label = _placeGroupLabel(_places[i]);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == label; });
        if (it == groups.end())
            groups.append({label, {i}});
        else
            it->second << i;
    }
    const PilgrimageStore& store = PilgrimageStore::instance();
    int row = 0;
    std::optional<int> currentRow;
    for (const auto& [label, indexes] : groups) {
        if (!label.isEmpty()) {
            auto* head = hpLabel(label, rows, 0.85, true, kHpGrey);
            head->setObjectName(QStringLiteral("placeListHeading"));
            head->setFixedHeight(kRowHeight);
            head->setContentsMargins(16, 0, 16, 0);
            head->setAutoFillBackground(true);
            QPalette pal = head->palette();
            pal.setColor(QPalette::Window, QColor(0xF3, 0xF5, 0xF6));
            head->setPalette(pal);
            list->addWidget(head);
            // Headings are counted as rows too. They have the same fixed height, so a row number
            // times kRowHeight is a position in the list.
            ++row;
        }
        for (int i : indexes) {
            const HolyPlace& place = _places[i];
            const bool current = place.id == currentId;
            // Holds the row of the place shown now, headings included; it stays empty when that
            // place is not in the list.
            if (current && !currentRow) currentRow = row;
            auto* r = new PilTapFrame(rows);
            r->setObjectName(QStringLiteral("placeListRow"));
            r->setProperty("placeId", place.id);
            r->setProperty("current", current);
            r->setFixedHeight(kRowHeight);
            if (current) r->setStyleSheet(QStringLiteral("#placeListRow { background: #E6F0F2; }"));
            auto* h = new QHBoxLayout(r);
            h->setContentsMargins(12, 4, 12, 4);
            QWidget* photo = _placePhoto(place, 44, PlacePhoto::Fit::cover, r);
            photo->setFixedWidth(56);
            h->addWidget(photo);
            auto* text = new QVBoxLayout;
            auto* name = hpLabel(hpName(place), r, 0.95, true);
            // Leaves room for two lines of the name, as the row's height is fixed and cannot grow
            // with it.
            name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
            text->addWidget(name);
            if (!place.cityShown().isEmpty()) text->addWidget(hpLabel(place.cityShown(), r, 0.85, false, kHpGrey));
            h->addLayout(text, 1);
            if (store.visited.contains(place.id)) {
                auto* badge = new QLabel(r);
                badge->setObjectName(QStringLiteral("placeListVisited"));
                badge->setPixmap(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("check_circle"), QColor(0xC9, 0xA2, 0x27), 18));
                h->addWidget(badge);
            }
            r->onTap = [this, i] { choose(i); };
            list->addWidget(r);
            ++row;
        }
    }
    list->addStretch(1);
    scroll->setWidget(rows);
    col->addWidget(scroll, 1);
    // Opens the list with two rows above the current place where there are that many: row 5
    // scrolls to three row heights, row 1 stays at 0. Without a current place it starts at the
    // top.
    _initialScroll = currentRow ? std::max(*currentRow - 2, 0) * kRowHeight : 0;
    // The new list has not been laid out yet, so its size is set by hand from the number of rows.
    rows->resize(w, std::max(rows->sizeHint().height(), row * kRowHeight));
    // A scroll bar limits its value to its range. The range is therefore set before the value;
    // otherwise the starting position would be cut to the old range.
    scroll->verticalScrollBar()->setRange(0, std::max(0, row * kRowHeight - host->height()));
    scroll->verticalScrollBar()->setValue(_initialScroll);
    show();
    raise();
    setFocus();
    // The sheet already stands at its final position, which is read as the end value; the
    // animation then starts it from just outside the right edge. The panel owns the animation, so
    // both end together.
    auto* slide = new QPropertyAnimation(_sheet, "pos", this);
    slide->setDuration(200);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(QPoint(host->width(), 0));
    slide->setEndValue(_sheet->pos());
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// The single way out of the panel. An index outside the list leaves _chosen empty, which means
// closed without a choice. _done lets the first call win, so closed is emitted once even if a tap
// and a key come together. Deletion is deferred because the call may come from a row inside the
// panel.
void PlaceListPanel::choose(int index) {
    if (_done) return;
    if (index >= 0 && index < _places.size()) _chosen = _places[index];
    _done = true;
    hide();
    Q_EMIT closed();
    deleteLater();
}

// Uses an index that no place can have, so dismissing takes the same path as choosing.
void PlaceListPanel::dismiss() {
    choose(-1);
}

// A press beside the sheet closes the panel. The event is accepted in either case, so it does not
// reach the page underneath.
void PlaceListPanel::mousePressEvent(QMouseEvent* event) {
    if (!_sheet->geometry().contains(event->position().toPoint())) dismiss();
    event->accept();
}

void PlaceListPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Waits until the panel is closed and gives the chosen place, or nothing. The panel deletes itself
// after closing, so it is checked again before its members are read.
QCoro::Task<std::optional<HolyPlace>> PlaceListPanel::result() {
    QPointer<PlaceListPanel> self(this);
    // If the panel was closed before the caller got here, the signal has already gone out and
    // waiting for it would not end.
    if (!_done) {
        SignalWait wait;
        wait.endOn(this, &PlaceListPanel::closed);
        co_await wait;
    }
    if (!self) co_return std::nullopt;
    // Copied out while the panel still exists; the caller's value does not depend on it
    // afterwards.
    std::optional<HolyPlace> chosen = _chosen;
    co_return chosen;
}

// Opens the panel over the window of the given widget and waits for the outcome. Without a widget
// there is no window to cover and the result is empty. The list and the id come by value, as a
// coroutine may outlive the caller's variables.
QCoro::Task<std::optional<HolyPlace>> showPlaceListPanel(QWidget* context, QList<HolyPlace> places, QString currentId) {
    QWidget* host = context ? context->window() : nullptr;
    if (!host) co_return std::nullopt;
    auto* panel = new PlaceListPanel(host, places, currentId);
    // Announced before the wait begins, so a listener can get hold of the open panel.
    if (auto* screen = qobject_cast<HolyPlaceScreen*>(context)) Q_EMIT screen->placeListShown(panel);
    std::optional<HolyPlace> chosen = co_await panel->result();
    co_return chosen;
}

// ---- the screen ----

QString& HolyPlaceScreen::_lastWhen() {
    // One value for the process, shared by the screens of all places, so the date given for one
    // entry is offered for the next. It is filled by _askWhen and lost when the program ends.
    static QString s;
    return s;
}

QString& HolyPlaceScreen::_lastPeriod() {
    static QString s;
    return s;
}

// Builds the lasting frame: the scroll area, the bar below it and the recorder. The header is not
// made here; _rebuild inserts it above both. The given order may be empty, in which case _order()
// reads the store.
HolyPlaceScreen::HolyPlaceScreen(HolyPlace place, std::optional<QList<HolyPlace>> order, QWidget* parent)
    : QWidget(parent), _place(std::move(place)), _orderGiven(std::move(order)) {
    setObjectName(QStringLiteral("holyPlaceScreen"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFB, 0xF8, 0xF1));
    setPalette(pal);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    AllDragScroll::apply(_scroll);
    // Ties the header's height to the scroll position and lets the next cards be made. _header is
    // tested since the bar can report values before the first rebuild.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (_header) _header->setFixedHeight(_headerHeight(v));
        _onScrolled();
    });
    // A list shorter than the page cannot be scrolled to its end: it fills until it can.
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (max == 0) _onScrolled();
    });
    col->addWidget(_scroll, 1);
    col->addWidget(_bottomBar());
    _recorder = new JournalRecorder(this);
    setAcceptDrops(true);
    // Follows changes made on other pages as well. The guard skips the work for a page that is
    // already closed. With this object as context, the connection ends when the screen is
    // destroyed.
    connect(&PilgrimageStore::instance(), &PilgrimageStore::changed, this, [this] {
        if (!StillShownGuard::isClosed(this)) _rebuild();
    });
    _rebuild();
}

// Wraps the screen in the swipe layer; this wrapper, not the bare screen, is what _replaceBy
// pushes. The swipe handlers hold a QPointer, so a gesture arriving after the screen is gone does
// nothing.
QWidget* HolyPlaceScreen::page(HolyPlace place, std::optional<QList<HolyPlace>> order) {
    auto* screen = new HolyPlaceScreen(std::move(place), std::move(order));
    QPointer<HolyPlaceScreen> s(screen);
    EdgeSwipeBackOptions options;
    options.edgeFraction = 0.35;
    options.rightEdgeWidth = 28;
    options.minDistance = 80;
    options.onRightEdgeSwipe = [s] {
        if (s) (void)s->_showPlaceList();
    };
    options.onSwipeLeft = [s] {
        if (s) s->_goPlace(+1);
    };
    auto* wrap = new EdgeSwipeBack(screen, options);
    wrap->setObjectName(QStringLiteral("holyPlaceSwipe"));
    return wrap;
}

// The list that paging and the side panel go through. Without a given order it is read from the
// store at each call, so places added or removed meanwhile are taken into account.
QList<HolyPlace> HolyPlaceScreen::_order() const {
    return _orderGiven ? *_orderGiven : PilgrimageStore::instance().all();
}

// True if one of three sources has a picture: the user's photo, the place's cover or the bundled
// asset. The answer decides the header's height, its colours and whether shade and title shadow
// are added.
bool HolyPlaceScreen::hasPicture() const {
    return PilgrimageStore::instance().photoIds.contains(_place.id) || !_place.cover.isEmpty() ||
           !_place.photoAssetPath.isEmpty();
}

// The header's height before scrolling. With a picture it is 45 percent of the width, held between
// 300 and 620: a width of 400 gives 180 and so 300, 1000 gives 450, 1600 gives 720 and so 620.
int HolyPlaceScreen::expandedHeaderHeight() const {
    if (!hasPicture()) return 150;
    return std::clamp(int(std::lround(0.45 * width())), 300, 620);
}

// Tells whether there is a place that many steps away. In a list of three, the first place has
// none at step -1 and one at +1. A place missing from the list has no neighbours, so both arrows
// are inactive.
bool HolyPlaceScreen::chipActive(int step) const {
    const QList<HolyPlace> list = _order();
    const auto it = std::find_if(list.begin(), list.end(), [&](const HolyPlace& h) { return h.id == _place.id; });
    if (it == list.end()) return false;
    const qsizetype to = (it - list.begin()) + step;
    return to >= 0 && to < list.size();
}

// Makes the arrow for one direction. An inactive one gets no click handler at all; its state is
// fixed at creation, which is why the arrows are made anew on each rebuild.
QWidget* HolyPlaceScreen::_navChip(int step) {
    const bool active = chipActive(step);
    auto* chip = new HpChip(step < 0, active, this);
    chip->setObjectName(step < 0 ? QStringLiteral("holyPlacePrev") : QStringLiteral("holyPlaceNext"));
    chip->setProperty("active", active);
    chip->setToolTip(step < 0 ? _t("이전 장소", "Previous place") : _t("다음 장소", "Next place"));
    if (active) connect(chip, &QToolButton::clicked, this, [this, step] { _goPlace(step); });
    return chip;
}

// Searches the list again instead of trusting the arrow's state, since swipes come here too and
// the list may have changed since the arrows were drawn. A step over either end does nothing.
void HolyPlaceScreen::_goPlace(int step) {
    const QList<HolyPlace> list = _order();
    const auto it = std::find_if(list.begin(), list.end(), [&](const HolyPlace& h) { return h.id == _place.id; });
    if (it == list.end()) return;
    const qsizetype to = (it - list.begin()) + step;
    if (to < 0 || to >= list.size()) return;
    _replaceBy(list[to]);
}

// Puts another place in this page's position in the navigator, handing on the same order so that
// paging continues through the same list.
void HolyPlaceScreen::_replaceBy(const HolyPlace& place) {
    DeskNavigator* nav = DeskNavigator::of(this);
    QWidget* mine = DeskNavigator::pageOf(this);
    // Acts only while this page is on top. With another page above it, the pop below would close
    // that one instead.
    if (!nav || !mine || nav->top() != mine) return;
    // The page is swapped, so going back leaves to whoever opened the first place.
    QWidget* next = page(place, _orderGiven);
    // The new page is made before this, while the members it needs can still be read. After the
    // pop only local variables are used, as the screen may be on its way out.
    nav->pop();
    (void)nav->push(next);
}

// Opens the panel and moves to the chosen place. Choosing the place already shown changes nothing,
// and a screen closed while the panel was open is left alone.
QCoro::Task<> HolyPlaceScreen::_showPlaceList() {
    QPointer<HolyPlaceScreen> self(this);
    std::optional<HolyPlace> chosen = co_await showPlaceListPanel(this, _order(), _place.id);
    if (!self || !chosen || chosen->id == _place.id || StillShownGuard::isClosed(this)) co_return;
    _replaceBy(*chosen);
}

// Flips the visit: an existing record is removed, a missing one is added with the present time,
// which the stamp in the header shows. The change is made in the store first and then saved; a
// failed save shows its message and skips the rebuild.
QCoro::Task<> HolyPlaceScreen::_toggleVisited() {
    QPointer<HolyPlaceScreen> self(this);
    PilgrimageStore& store = PilgrimageStore::instance();
    if (store.visited.contains(_place.id))
        store.visited.remove(_place.id);
    else
        store.visited.insert(_place.id, QDateTime::currentMSecsSinceEpoch());
    try {
        co_await store.save();
    } catch (const std::exception& e) {
        if (self) TimedSnackBar::showIn(window(), QString::fromUtf8(e.what()));
        co_return;
    }
    if (self) _rebuild();
}

void HolyPlaceScreen::_google(bool route) {
    openWebTab(this, holyPlaceMapAddress(_place, route), hpName(_place));
}

// Asks for date and period and returns both texts trimmed, or nothing if the dialog was not
// accepted. The date is free text, so a year or a month alone will do. Callers that add an entry
// leave both fields empty on no answer, and the entry's own time then stands for its date.
QCoro::Task<std::optional<std::pair<QString, QString>>> HolyPlaceScreen::_askWhen(QString when, QString period) {
    QPointer<HolyPlaceScreen> self(this);
    const QDate today = QDate::currentDate();
    // Padded to two digits so that it has the form the calendar writes: 7 March 2026 gives
    // "2026-03-07".
    const QString todayText = QStringLiteral("%1-%2-%3").arg(today.year()).arg(today.month(), 2, 10, QLatin1Char('0')).arg(today.day(), 2, 10, QLatin1Char('0'));
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("whenDialog"));
    dialog->setWindowTitle(_t("언제의 기록인가요?", "When was this?"));
    auto* form = new QFormLayout(dialog);
    form->addRow(hpLabel(dialog->windowTitle(), dialog, 1.1, true));
    // Filled from the first of three that has text: the entry's own date, the last one accepted,
    // then today.
    auto* date = new QLineEdit(!when.isEmpty() ? when : !_lastWhen().isEmpty() ? _lastWhen() : todayText, dialog);
    date->setObjectName(QStringLiteral("whenDate"));
    date->setPlaceholderText(QStringLiteral("2026-10-10 \u00B7 2026-10 \u00B7 1999"));
    auto* calendarButton = new QToolButton(dialog);
    calendarButton->setObjectName(QStringLiteral("whenCalendar"));
    calendarButton->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("calendar_month"), palette::kBrand, 20));
    calendarButton->setToolTip(_t("달력", "Calendar"));
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(date, 1);
    dateRow->addWidget(calendarButton);
    form->addRow(_t("날짜 또는 연도", "Date or year"), dateRow);
    auto* periodField = new QLineEdit(!period.isEmpty() ? period : _lastPeriod(), dialog);
    periodField->setObjectName(QStringLiteral("whenPeriod"));
    periodField->setPlaceholderText(_t("예: 첫 순례 · 2019 방문", "e.g. First pilgrimage"));
    form->addRow(_t("시기(선택)", "Period (optional)"), periodField);
    auto* buttons = new QDialogButtonBox(dialog);
    // This button has the reject role: it closes the dialog without an answer instead of writing
    // today's date into the entry, and the remembered values stay as they are.
    QPushButton* useToday = buttons->addButton(_t("오늘로", "Use today"), QDialogButtonBox::RejectRole);
    useToday->setObjectName(QStringLiteral("whenToday"));
    QPushButton* ok = buttons->addButton(_t("확인", "OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("whenOk"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    form->addRow(buttons);
    connect(calendarButton, &QToolButton::clicked, dialog, [dialog, date] {
        const QDate first(1844, 1, 1), last(QDate::currentDate().year() + 5, 1, 1);
        // Tries the typed text as a full time, then as a plain date; what neither can read, such
        // as free words, starts the calendar at today. The result is then held within the
        // calendar's range.
        QDate initial = parseIsoTime(date->text().trimmed()).date();
        if (!initial.isValid()) initial = QDate::fromString(date->text().trimmed(), Qt::ISODate);
        if (!initial.isValid()) initial = QDate::currentDate();
        initial = std::clamp(initial, first, last);
        auto* picker = new QDialog(dialog);
        picker->setObjectName(QStringLiteral("whenPicker"));
        auto* c = new QVBoxLayout(picker);
        auto* cal = new QCalendarWidget(picker);
        cal->setDateRange(first, last);
        cal->setSelectedDate(initial);
        c->addWidget(cal);
        auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, picker);
        QObject::connect(b, &QDialogButtonBox::accepted, picker, &QDialog::accept);
        QObject::connect(b, &QDialogButtonBox::rejected, picker, &QDialog::reject);
        c->addWidget(b);
        // An accepted choice replaces the text of the field, a cancelled one leaves it. With the
        // field as context, the handler is dropped if the field is destroyed first.
        QObject::connect(picker, &QDialog::finished, date, [picker, cal, date](int r) {
            if (r == QDialog::Accepted) date->setText(cal->selectedDate().toString(QStringLiteral("yyyy-MM-dd")));
            picker->deleteLater();
        });
        picker->open();
    });
    dialog->open();
    Q_EMIT whenDialogShown(dialog);
    SignalWait closed;
    closed.endOn(dialog, &QDialog::finished);
    // The dialog is a child of the screen. If the screen has gone, the dialog has gone with it and
    // must not be read, so this check comes before anything else is touched.
    if (co_await closed != SignalWait::End::signal || !self) co_return std::nullopt;
    const bool accepted = dialog->result() == QDialog::Accepted;
    // Read before the dialog is released, since the fields belong to it.
    std::pair<QString, QString> texts{date->text().trimmed(), periodField->text().trimmed()};
    dialog->deleteLater();
    if (!accepted) co_return std::nullopt;
    // Remembered only after acceptance, and in trimmed form. An emptied field clears the memory,
    // so the next dialog offers today again.
    _lastWhen() = texts.first;
    _lastPeriod() = texts.second;
    co_return texts;
}

// Changes date and period of an existing entry. The entry comes by value because the card that was
// tapped may be deleted by a rebuild while the dialog is open. No answer leaves the entry
// untouched.
QCoro::Task<> HolyPlaceScreen::_setWhen(JEntry entry) {
    QPointer<HolyPlaceScreen> self(this);
    std::optional<std::pair<QString, QString>> got = co_await _askWhen(entry.when, entry.period);
    if (!self || !got) co_return;
    PilgrimageStore& store = PilgrimageStore::instance();
    // Finds the entry again by id after the wait; if it was deleted meanwhile, nothing matches and
    // no field is changed.
    for (JEntry& e : store.entries)
        if (e.id == entry.id) {
            e.when = got->first;
            e.period = got->second;
        }
    try {
        co_await store.save();
    } catch (const std::exception& e) {
        if (self) TimedSnackBar::showIn(window(), QString::fromUtf8(e.what()));
        co_return;
    }
    if (self) _rebuild();
}

// Makes the header and the whole list again from the store and puts the scroll position back. The
// order matters: the old header leaves the layout before the new one goes in at the top, the first
// cards are made before the content is set, and the arrows come last so that they lie over the
// rest.
void HolyPlaceScreen::_rebuild() {
    const PilgrimageStore& store = PilgrimageStore::instance();
    // Read before the content is replaced, since a new widget brings a new range. It also gives
    // the new header its starting height, so the header does not jump open on a scrolled page.
    const int at = _scroll->verticalScrollBar()->value();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("holyPlaceContent"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    // Header: the picture, or a light box; the title over it.
    const bool picture = hasPicture();
    // The header stays above the list and gives up its height to it, down to a bar, as it scrolls.
    if (_header) {
        // Out of the page now, deleted once the event that led here is done with it.
        _header->hide();
        _header->setParent(nullptr);
        _header->deleteLater();
    }
    auto* header = new HpHeader(this);
    _header = header;
    _header->setObjectName(QStringLiteral("holyPlaceHeader"));
    _header->setProperty("light", !picture);
    _header->setFixedHeight(_headerHeight(at));
    QWidget* photo = _placePhoto(_place, std::nullopt, PlacePhoto::Fit::cover, _header);
    photo->setObjectName(QStringLiteral("holyPlacePhoto"));
    // Lifts the limits on the picture's height, so it can shrink with the header down to the bar.
    photo->setMinimumHeight(0);
    photo->setMaximumHeight(QWIDGETSIZE_MAX);
    auto* title = hpLabel(hpName(_place), _header, 1.4, true, picture ? QColor(Qt::white) : QColor(0x22, 0x33, 0x3A));
    title->setObjectName(QStringLiteral("holyPlaceTitle"));
    // Title and shade let presses through to the tap area below them, so the cover opens from
    // there too.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 4);
    if (picture) {
        auto* shadow = new QGraphicsDropShadowEffect(title);
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 1);
        shadow->setColor(QColor(0, 0, 0, 160));
        title->setGraphicsEffect(shadow);
    }
    auto* back = new QToolButton(_header);
    back->setObjectName(QStringLiteral("holyPlaceBack"));
    back->setAutoRaise(true);
    back->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), picture ? QColor(Qt::white) : palette::kBrand, 24));
    connect(back, &QToolButton::clicked, this, [this] {
        if (DeskNavigator* nav = DeskNavigator::of(this)) (void)nav->maybePop();
    });
    back->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    auto* listButton = new QToolButton(_header);
    listButton->setStyleSheet(back->styleSheet());
    listButton->setObjectName(QStringLiteral("holyPlaceList"));
    listButton->setAutoRaise(true);
    listButton->setToolTip(_t("리스트", "List"));
    listButton->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("checklist"), picture ? QColor(Qt::white) : palette::kBrand, 22));
    connect(listButton, &QToolButton::clicked, this, [this] { (void)_showPlaceList(); });
    auto* coverTap = new PilTapFrame(_header);
    coverTap->setObjectName(QStringLiteral("holyPlaceCoverTap"));
    coverTap->setCursor(Qt::PointingHandCursor);
    coverTap->onTap = [this] { _openCoverViewer(); };
    QWidget* shade = nullptr;
    if (picture) {
        shade = new QWidget(_header);
        shade->setAttribute(Qt::WA_TransparentForMouseEvents);
        shade->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 transparent, stop:0.5 transparent, stop:1 rgba(0,0,0,140));"));
    }
    Stamp* stamp = nullptr;
    // The stamp exists only for a visited place and shows the recorded time. The placing code
    // below treats it as optional.
    if (const auto v = store.visited.constFind(_place.id); v != store.visited.constEnd()) {
        stamp = new Stamp(*v, 58, _ringOf(_place), _header);
        stamp->setObjectName(QStringLiteral("holyPlaceStamp"));
    }
    // Places the header's children for its present size. The widgets are captured by pointer; they
    // are children of the header that owns this function, so they last as long as it does. It runs
    // once directly below and then on each resize.
    header->arrange = [=, this] {
        const QSize s = _header->size();
        photo->setGeometry(0, 0, s.width(), s.height());
        coverTap->setGeometry(0, 0, s.width(), s.height());
        if (shade) shade->setGeometry(0, s.height() / 2, s.width(), s.height() - s.height() / 2);
        back->setGeometry(4, 4, 40, 40);
        listButton->setGeometry(s.width() - 44, 4, 40, 40);
        const int th = title->maximumHeight();
        // Decides between open header and bar. With a title 64 pixels high the change comes below
        // a height of 122: the title then moves from the lower left to the middle, between the two
        // buttons.
        const bool bar = s.height() < th + 58;
        if (bar)
            title->setGeometry(48, std::max(0, (s.height() - th) / 2), std::max(0, s.width() - 96), th);
        else
            title->setGeometry(16, s.height() - th - 14, s.width() - 32 - (stamp ? 64 : 0), th);
        if (stamp) {
            // Hidden once the header is too low for it, so it does not run into the buttons at the
            // top.
            stamp->setVisible(s.height() >= stamp->height() + 56);
            stamp->move(s.width() - 14 - stamp->width(), s.height() - 12 - stamp->height());
        }
        // Sets the order from bottom to top. The tap area covers the whole picture, so the buttons
        // have to be raised above it or they would get no clicks.
        coverTap->raise();
        if (shade) shade->raise();
        title->raise();
        back->raise();
        listButton->raise();
        if (stamp) stamp->raise();
    };
    // Run by hand because the header had its height set before this function was assigned.
    header->arrange();
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, _header);
    _header->show();

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 0, 16, 0);
    body->setSpacing(10);
    col->addLayout(body);

    // Credit.
    std::optional<nlohmann::ordered_json> credit;
    // The store's credit goes before the one that came with the place, so it can replace it.
    if (auto c = store.credits.constFind(_place.id); c != store.credits.constEnd())
        credit = *c;
    else if (_place.credit)
        credit = *_place.credit;
    if (credit && credit->is_object()) {
        // Counts only a JSON true; the text "true" or the number 1 does not mark a reference
        // photo.
        const bool ref = JsonText::member(*credit, "ref") && *JsonText::member(*credit, "ref") == true;
        QString line = QStringLiteral("\U0001F4F7 ") + hpText(*credit, "author") + QStringLiteral(" \u00B7 ") +
                       hpText(*credit, "license") + QStringLiteral(" (Wikimedia Commons)");
        if (!hpText(*credit, "changes").isEmpty()) line += _t(" · 크기 줄임", " · resized");
        auto* creditRow = new PilTapFrame(content);
        creditRow->setObjectName(QStringLiteral("holyPlaceCredit"));
        auto* h = new QHBoxLayout(creditRow);
        h->setContentsMargins(0, 0, 0, 0);
        auto* text = new QLabel(creditRow);
        text->setTextFormat(Qt::RichText);
        text->setWordWrap(true);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The label shows rich text, so author and license are escaped; otherwise a "<" in them
        // would be read as markup. The unescaped line is kept in the "plain" property.
        text->setText((ref ? QStringLiteral("<b style=\"color:#B7791F\">%1</b>").arg(_t("참고 사진 · ", "Reference photo · ").toHtmlEscaped()) : QString()) +
                      QStringLiteral("<u style=\"color:#7A8A90\">%1</u>").arg(line.toHtmlEscaped()));
        text->setProperty("plain", (ref ? _t("참고 사진 · ", "Reference photo · ") : QString()) + line);
        text->setObjectName(QStringLiteral("holyPlaceCreditText"));
        QFont f = text->font();
        scaleFontSize(f, f, 0.82);
        text->setFont(f);
        text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2 + 2);
        h->addWidget(text);
        const QString url = hpText(*credit, "source_url");
        const QString scheme = QUrl(url).scheme().toLower();
        // Credits come with places from other devices: only a web address opens.
        if (!url.isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
            creditRow->setCursor(Qt::PointingHandCursor);
            creditRow->onTap = [this, url] { openInAppBrowser(this, url); };
        }
        // Set after the address test above, so it tells whether a tap on this credit does
        // something.
        creditRow->setProperty("opens", bool(creditRow->onTap));
        body->addWidget(creditRow);
        if (ref) {
            const QString note = _journalKo() ? QStringLiteral("그 집·건물의 자유 이용 사진이 없어, 같은 시대·근처 모습을 넣었습니다.")
                                              : L10nService::instance().tF(QStringLiteral("{0}"), {hpText(*credit, "note")});
            auto* n = hpLabel(note, content, 0.8, false, kHpGrey);
            n->setObjectName(QStringLiteral("holyPlaceRefNote"));
            QFont nf = n->font();
            nf.setItalic(true);
            n->setFont(nf);
            body->addWidget(n);
        }
    }

    // Visit and map.
    auto* actions = new QHBoxLayout;
    // The visit decides the whole look of the button: filled with a check mark to record one,
    // outlined with an undo sign to clear it.
    const bool visited = store.visited.contains(_place.id);
    // The theme's: the screen's own palette keeps a white window it does not paint.
    const QPalette colours = QApplication::palette();
    auto* visit = new QPushButton(IconPainter::icon(IconFamily::glyph, visited ? QStringLiteral("undo") : QStringLiteral("check_circle"),
                                                    visited ? palette::kBrand : onColourOf(palette::kBrand, colours), 18),
                                  visited ? _t("방문 기록 지우기", "Clear visit") : _t("방문 기록", "Mark as visited"), content);
    visit->setObjectName(QStringLiteral("holyPlaceVisit"));
    const ButtonShape wide{18, QStringLiteral("8px")};
    visit->setStyleSheet(visited ? outlinedButtonSheet(palette::kBrand, colours, wide) : filledButtonSheet(palette::kBrand, colours, wide));
    connect(visit, &QPushButton::clicked, this, [this] { (void)_toggleVisited(); });
    actions->addWidget(visit, 1);
    const bool position = hpHasPosition(_place);
    const bool journey = _place.category == QLatin1String("journey");
    // The map needs a position or an English name to search for. A journey is no single spot, so
    // without a position it gets neither this button nor the route one.
    if (position || (!_place.nameEn.isEmpty() && !journey)) {
        auto* map = new QToolButton(content);
        map->setObjectName(QStringLiteral("holyPlaceMap"));
        map->setToolTip(_t("구글 지도", "Google Maps"));
        map->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("map"), palette::kBrand, 22));
        connect(map, &QToolButton::clicked, this, [this] { _google(false); });
        actions->addWidget(map);
    }
    if (position || !journey) {
        auto* route = new QToolButton(content);
        route->setObjectName(QStringLiteral("holyPlaceRoute"));
        route->setToolTip(_t("길찾기", "Directions"));
        route->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("route"), palette::kBrand, 22));
        connect(route, &QToolButton::clicked, this, [this] { _google(true); });
        actions->addWidget(route);
    }
    body->addLayout(actions);

    LinkTextStyle style{font(), QColor(0x2A, 0x37, 0x3D)};
    if (const QString desc = _place.desc(); !desc.isEmpty()) {
        auto* d = new LinkText(desc, style, false, std::nullopt, {}, content);
        d->setObjectName(QStringLiteral("holyPlaceDesc"));
        body->addWidget(d);
    }
    // The reading box: the place's own suggestion, then the user's reading.
    {
        auto* box = new PilTapFrame(content);
        box->setObjectName(QStringLiteral("holyPlaceReading"));
        box->setCursor(Qt::PointingHandCursor);
        box->setStyleSheet(QStringLiteral("#holyPlaceReading { background: #FFFDF6; border: 1px solid #E8DDC4; border-radius: 10px; }"));
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(10, 10, 10, 10);
        auto* bookIcon = new QLabel(box);
        bookIcon->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("menu_book"), kHpAmber, 20));
        bookIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(bookIcon, 0, Qt::AlignTop);
        auto* inner = new QVBoxLayout;
        auto* label = hpLabel(_t("이곳에서 읽는 글", "Reading here"), box, 0.85, true, kHpAmber);
        // The labels in this box ignore the mouse so that a press on them counts as a tap on the
        // box, which opens the editor.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(label);
        if (const QString read = _place.read(); !read.isEmpty()) {
            auto* r = hpLabel(read, box, 0.95, true);
            r->setObjectName(QStringLiteral("holyPlaceReadSuggested"));
            r->setAttribute(Qt::WA_TransparentForMouseEvents);
            inner->addWidget(r);
        }
        const QString mine = store.reads.value(_place.id);
        if (!mine.isEmpty()) {
            // The link handler gets a copy of the id instead of the screen, so it still works if
            // the screen is replaced.
            const QString placeId = _place.id;
            // Unlike the labels, this text takes the mouse itself, as its links must be clickable.
            auto* text = new LinkText(_decorateReading(mine), style, false, 8,
                                      [placeId](const QString& link) { (void)openQrvBookLink(link, placeId); }, box);
            text->setObjectName(QStringLiteral("holyPlaceReadingText"));
            inner->addWidget(text);
        } else {
            auto* hint = hpLabel(_t("눌러서 직접 쓰기", "Tap to write your own"), box, 0.9, false, kHpGrey);
            hint->setObjectName(QStringLiteral("holyPlaceReadingHint"));
            hint->setAttribute(Qt::WA_TransparentForMouseEvents);
            inner->addWidget(hint);
        }
        h->addLayout(inner, 1);
        auto* pencil = new QLabel(box);
        pencil->setPixmap(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("edit"), kHpGrey, 16));
        pencil->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(pencil, 0, Qt::AlignTop);
        QPointer<HolyPlaceScreen> opener(this);
        box->onTap = [opener] {
            if (opener) (void)opener->_editReading();
        };
        body->addWidget(box);
    }
    if (const QString visitNote = _place.visit(); !visitNote.isEmpty()) {
        auto* toggle = new QPushButton(IconPainter::icon(IconFamily::line, QStringLiteral("history_edu"), palette::kBrand, 18),
                                       _t("방문 안내", "Visiting information"), content);
        toggle->setObjectName(QStringLiteral("holyPlaceVisitInfo"));
        toggle->setCheckable(true);
        toggle->setFlat(true);
        toggle->setStyleSheet(QStringLiteral("QPushButton { text-align: left; font-weight: bold; }"));
        auto* note = new LinkText(visitNote, style, false, std::nullopt, {}, content);
        note->setObjectName(QStringLiteral("holyPlaceVisitNote"));
        note->setVisible(false);
        // The note starts hidden and follows the button's checked state, which is not kept: a
        // rebuild closes it again.
        connect(toggle, &QPushButton::toggled, note, &QWidget::setVisible);
        body->addWidget(toggle);
        body->addWidget(note);
    }

    const QList<JEntry> entries = store.of(_place.id);
    auto* mine = hpLabel(_t("나의 기록", "My entries") + QStringLiteral("  %1").arg(entries.size()), content, 1.05, true);
    mine->setObjectName(QStringLiteral("holyPlaceEntriesTitle"));
    auto* mineRow = new QHBoxLayout;
    mineRow->addWidget(mine, 1);
    // Only photos count for the grid button, so a place with just notes or recordings does not
    // show it.
    const qsizetype photoCount = std::count_if(entries.begin(), entries.end(), [](const JEntry& e) { return e.kind == QLatin1String("photo"); });
    if (photoCount > 0) {
        auto* all = new QPushButton(IconPainter::icon(IconFamily::glyph, QStringLiteral("grid_view"), palette::kBrand, 16),
                                    _tf(QStringLiteral("사진 모두 보기 %1").arg(photoCount), "All photos {0}", {int(photoCount)}), content);
        all->setObjectName(QStringLiteral("holyPlaceAllPhotos"));
        all->setFlat(true);
        connect(all, &QPushButton::clicked, this, [this] { (void)_openGrid(); });
        mineRow->addWidget(all);
    }
    body->addLayout(mineRow);
    if (entries.isEmpty()) {
        auto* hint = hpLabel(_t("아래 단추로 메모·사진·비디오·녹음을 남기세요.", "Add notes, photos, videos or audio below."), content, 0.9,
                             false, kHpGrey);
        hint->setObjectName(QStringLiteral("holyPlaceNoEntries"));
        body->addWidget(hint);
    }
    _entriesCol = new QVBoxLayout;
    _entriesCol->setSpacing(10);
    body->addLayout(_entriesCol);
    // Groups are flattened into one queue, a heading followed by its entries, to be turned into
    // widgets bit by bit. Two groups with two entries and one entry give five items. Clearing
    // first drops what the previous build had not shown yet.
    _pendingItems.clear();
    for (const EntryGroup& g : holyPlaceEntryGroups(store, entries)) {
        _pendingItems.append({g.heading, std::nullopt});
        for (const JEntry& e : g.entries) _pendingItems.append({QString(), e});
    }
    _fillEntries(kFirstItems);
    // Blank space after the last entry, so it can be scrolled clear of the arrows that float over
    // the end of the list.
    col->addSpacing(110);
    col->addStretch(1);
    // The scroll area deletes its previous content here, and with it the old cards and their
    // handlers.
    _scroll->setWidget(content);
    // The bar limits the old position to the new range, so a list that became shorter ends up at
    // its end.
    _scroll->verticalScrollBar()->setValue(at);
    _placeChips();
    Q_EMIT rebuilt();
}

// Makes the card of one entry: an icon for the kind, a preview, the date and the text. The card
// copies the entry into its handlers and so does not depend on the store's list. A kind other than
// photo, video or audio gets the article icon.
QWidget* HolyPlaceScreen::_entryCard(const JEntry& e) {
    const PilgrimageStore& store = PilgrimageStore::instance();
    auto* card = new PilTapFrame;
    card->setObjectName(QStringLiteral("holyPlaceEntry"));
    card->setCursor(Qt::PointingHandCursor);
    {
        QPointer<HolyPlaceScreen> opener(this);
        card->onTap = [opener, e] {
            if (opener) (void)opener->_openEntry(e);
        };
    }
    card->setProperty("entryId", e.id);
    card->setStyleSheet(QStringLiteral("#holyPlaceEntry { background: white; border: 1px solid #E3E8EA; border-radius: 10px; }"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(8, 8, 10, 8);
    auto* kindIcon = new QLabel(card);
    const QString icon = e.kind == QLatin1String("photo")   ? QStringLiteral("image")
                         : e.kind == QLatin1String("video") ? QStringLiteral("movie")
                         : e.kind == QLatin1String("audio") ? QStringLiteral("audiotrack")
                                                            : QStringLiteral("article");
    kindIcon->setObjectName(QStringLiteral("holyPlaceEntryKind"));
    kindIcon->setProperty("icon", icon);
    kindIcon->setPixmap(IconPainter::pixmap(IconFamily::glyph, icon, kHpAmber, 18));
    row->addWidget(kindIcon, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    if (e.kind == QLatin1String("photo")) {
        QImage img;
        // The image stays null if the entry has no file, the store gives no path or loading yields
        // nothing; these cases share the broken picture below.
        if (e.file)
            if (const std::optional<QString> path = store.fileIn(*e.file)) img = PlacePhoto::loadCached(*path, false);
        auto* pic = new QLabel(card);
        pic->setObjectName(img.isNull() ? QStringLiteral("holyPlaceBroken") : QStringLiteral("holyPlaceImage"));
        pic->setAlignment(Qt::AlignCenter);
        if (img.isNull()) {
            pic->setFixedHeight(60);
            pic->setPixmap(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("broken_image"), kHpGrey, 28));
        } else {
            pic->setFixedHeight(220);
            // Fits the photo into 600 by 220 without distortion: 3000 by 2000 becomes 330 by 220,
            // as the height is the tighter limit.
            pic->setPixmap(QPixmap::fromImage(img.scaled(600, 220, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
        col->addWidget(pic);
    } else if (e.kind == QLatin1String("video")) {
        auto* box = new QLabel(card);
        box->setFixedHeight(120);
        box->setAlignment(Qt::AlignCenter);
        box->setStyleSheet(QStringLiteral("background: #263238; border-radius: 8px;"));
        box->setPixmap(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("play_arrow"), Qt::white, 36));
        col->addWidget(box);
    }
    // A tap area of its own inside the card: tapping the date asks for a new one, while the rest
    // of the card opens the entry.
    auto* date = new PilTapFrame(card);
    date->setObjectName(QStringLiteral("holyPlaceEntryDate"));
    date->setCursor(Qt::PointingHandCursor);
    auto* dl = new QHBoxLayout(date);
    dl->setContentsMargins(0, 0, 0, 0);
    QString dateText = e.whenShown();
    if (!e.period.isEmpty()) dateText += QStringLiteral(" \u00B7 ") + e.period;
    auto* dateLabel = hpLabel(dateText, date, 0.85, false, kHpGrey);
    dateLabel->setObjectName(QStringLiteral("holyPlaceEntryDateText"));
    dateLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    dl->addWidget(dateLabel, 1);
    QPointer<HolyPlaceScreen> self(this);
    date->onTap = [self, e] {
        if (self) (void)self->_setWhen(e);
    };
    col->addWidget(date);
    if (e.kind == QLatin1String("note")) {
        auto* note = hpLabel(e.text, card);
        note->setObjectName(QStringLiteral("holyPlaceEntryNote"));
        // Shows at most about four lines; the full note is read in the entry's own page.
        note->setMaximumHeight(note->fontMetrics().lineSpacing() * 4 + 2);
        col->addWidget(note);
    } else if (e.kind == QLatin1String("audio")) {
        auto* rec = hpLabel(_t("녹음 — 눌러서 듣기", "Recording — tap to play"), card, 0.9);
        rec->setObjectName(QStringLiteral("holyPlaceEntryAudio"));
        col->addWidget(rec);
    } else if (!e.text.isEmpty()) {
        col->addWidget(hpLabel(e.text, card, 0.9));
    }
    row->addLayout(col, 1);
    return card;
}

// Turns up to the given number of queued items into widgets. Headings count as well, so three
// items may be one heading and two cards. An empty queue ends it early, and asking for more than
// is left is fine.
void HolyPlaceScreen::_fillEntries(int count) {
    if (!_entriesCol) return;
    QWidget* parent = _entriesCol->parentWidget();
    // A card shown in a shown page lays the whole column out at once, each card of the page again:
    // the page's cards are laid out together, once, after the last of them.
    QLayout* column = parent ? parent->layout() : nullptr;
    // A layout that was already switched off is left to whoever did so.
    const bool held = column && column->isEnabled();
    if (held) column->setEnabled(false);
    for (int n = 0; n < count && !_pendingItems.isEmpty(); ++n) {
        const auto item = _pendingItems.takeFirst();
        QWidget* w = nullptr;
        // An item with an entry becomes a card; one without is a heading, whose text is the first
        // member.
        if (item.second) {
            w = _entryCard(*item.second);
        } else {
            auto* head = hpLabel(item.first, parent, 0.85, true, kHpAmber);
            head->setObjectName(QStringLiteral("holyPlaceDay"));
            w = head;
        }
        _entriesCol->addWidget(w);
        // A layout skips hidden widgets, and a new one counts as hidden. On a page already on
        // screen it is shown here, so the pass below gives it room; on the first build it appears
        // together with the content.
        if (parent && parent->isVisible()) w->show();
    }
    if (held) {
        column->setEnabled(true);
        column->activate();
    }
}

// Fetches more when less than one view height is left. With a maximum of 2000 and a view of 600,
// that is from position 1400 on. New cards raise the maximum, so the next portion waits for
// further scrolling.
void HolyPlaceScreen::_onScrolled() {
    QScrollBar* bar = _scroll->verticalScrollBar();
    // The next cards come before the end of the list is reached.
    if (!_pendingItems.isEmpty() && bar->value() >= bar->maximum() - _scroll->viewport()->height())
        _fillEntries(kPageItems);
}

// Each scrolled pixel takes one from the header until 56 are left: a header of 300 is 100 high at
// position 200 and 56 at 250. Pulling above the top gives no extra height.
int HolyPlaceScreen::_headerHeight(int scrolled) const {
    return std::max(56, expandedHeaderHeight() - std::max(0, scrolled));
}

// Replaces both arrows, since their state depends on the list as it is now. They are children of
// the screen and not of the scrolled content, so they stay in place while the list moves.
void HolyPlaceScreen::_placeChips() {
    delete _prevChip;
    delete _nextChip;
    _prevChip = _navChip(-1);
    _nextChip = _navChip(+1);
    _prevChip->show();
    _nextChip->show();
    // Raised again once the event loop runs, to lie above widgets shown in the meantime. The
    // pointers are tested because another rebuild may come first.
    QTimer::singleShot(0, this, [this] {
        if (_prevChip) _prevChip->raise();
        if (_nextChip) _nextChip->raise();
    });
    // Called without an event just to place the new arrows; resizeEvent allows for the null.
    resizeEvent(nullptr);
}

// Adjusts what depends on the width: the header's height and the position of the arrows. A null
// event means placing only and is not passed to the base class.
void HolyPlaceScreen::resizeEvent(QResizeEvent* event) {
    if (event) QWidget::resizeEvent(event);
    if (_header) _header->setFixedHeight(_headerHeight(_scroll->verticalScrollBar()->value()));
    // The chips float over the list, above the bottom bar.
    const int listBottom = _scroll->geometry().bottom() + 1;
    if (_prevChip) _prevChip->move(8, listBottom - 10 - _prevChip->height());
    if (_nextChip) _nextChip->move(width() - 8 - _nextChip->width(), listBottom - 10 - _nextChip->height());
}

// Escape goes back through the navigator, as the header's back button does.
void HolyPlaceScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (DeskNavigator* nav = DeskNavigator::of(this)) (void)nav->maybePop();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- adding to the journal ----

QWidget* HolyPlaceScreen::_bottomBar() {
    // Built once by the constructor and kept through rebuilds, so the record button holds its
    // state while the list above is replaced.
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("holyPlaceBottomBar"));
    bar->setStyleSheet(QStringLiteral("#holyPlaceBottomBar { background: white; border-top: 1px solid #E3E8EA; }"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    const QString light = QStringLiteral("QPushButton { background: #EEF4F5; color: %1; border-radius: 18px; padding: 8px 6px; }").arg(palette::kBrand.name());
    auto* note = new QPushButton(IconPainter::icon(IconFamily::glyph, QStringLiteral("edit_note"), palette::kBrand, 18), _t("메모", "Note"), bar);
    note->setObjectName(QStringLiteral("holyPlaceAddNote"));
    note->setStyleSheet(light);
    connect(note, &QPushButton::clicked, this, [this] { (void)_note(); });
    auto* media = new QPushButton(IconPainter::icon(IconFamily::glyph, QStringLiteral("image"), palette::kBrand, 18), _t("사진·비디오", "Photo·Video"), bar);
    media->setObjectName(QStringLiteral("holyPlaceAddMedia"));
    media->setStyleSheet(light);
    connect(media, &QPushButton::clicked, this, [this] { (void)_photo(); });
    _recordButton = new QPushButton(bar);
    _recordButton->setObjectName(QStringLiteral("holyPlaceRecord"));
    connect(_recordButton, &QPushButton::clicked, this, [this] { (void)_record(); });
    // Labels stay on one line: the buttons give up their width to them only down to their text.
    for (QPushButton* b : {note, media, _recordButton}) b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(note, 3);
    row->addWidget(media, 4);
    row->addWidget(_recordButton, 3);
    _paintRecordButton();
    return bar;
}

// Brings the record button in line with _recording; it changes no state itself, so it is called
// after each change of the flag.
void HolyPlaceScreen::_paintRecordButton() {
    if (!_recordButton) return;
    _recordButton->setProperty("recording", _recording);
    if (_recording) {
        _recordButton->setText(_t("멈춤", "Stop"));
        _recordButton->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("stop"), Qt::white, 18));
        _recordButton->setStyleSheet(QStringLiteral("QPushButton { background: #A0442C; color: white; border-radius: 18px; padding: 8px 6px; }"));
    } else {
        _recordButton->setText(_t("녹음", "Record"));
        _recordButton->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("audiotrack"), palette::kBrand, 18));
        _recordButton->setStyleSheet(QStringLiteral("QPushButton { background: #EEF4F5; color: %1; border-radius: 18px; padding: 8px 6px; }").arg(palette::kBrand.name()));
    }
}

// Adds a note: first the text, then its date. A cancelled or blank text ends it without an entry.
// The place is copied because the screen may be closed during editing; the note is still saved
// then, only without the question for a date.
QCoro::Task<> HolyPlaceScreen::_note() {
    QPointer<HolyPlaceScreen> self(this);
    const HolyPlace place = _place;
    QCoro::Task<std::optional<QString>> editing = NoteEditorScreen::open(this, place, QString());
    const std::optional<QString> got = co_await std::move(editing);
    if (!got || got->trimmed().isEmpty()) co_return;
    std::optional<std::pair<QString, QString>> when;
    if (self) {
        QCoro::Task<std::optional<std::pair<QString, QString>>> asking = _askWhen();
        when = co_await std::move(asking);
    }
    JEntry e;
    e.id = PilgrimageStore::newId();
    e.placeId = place.id;
    e.kind = QStringLiteral("note");
    e.text = got->trimmed();
    e.time = QDateTime::currentMSecsSinceEpoch();
    // Both fields are set together. Without an answer they stay empty, and the time above dates
    // the entry.
    if (when) std::tie(e.when, e.period) = *when;
    PilgrimageStore& store = PilgrimageStore::instance();
    store.entries.append(e);
    try {
        co_await store.save();
    } catch (const std::exception& ex) {
        if (self) TimedSnackBar::showIn(window(), QString::fromUtf8(ex.what()));
        co_return;
    }
    if (self) _rebuild();
}

// Offers camera, video camera or album in a sheet, lets the media plugin do the picking and passes
// the files to _addMedia. It stops quietly if the sheet is closed, the plugin is missing or the
// screen has gone.
QCoro::Task<> HolyPlaceScreen::_photo() {
    QPointer<HolyPlaceScreen> self(this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("holyPlaceMediaSheet"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(8, 12, 8, 12);
    const struct {
        const char* name;
        const char* icon;
        const char* ko;
        const char* en;
    } rows[] = {{"mediaTakePhoto", "image", "사진 찍기", "Take photo"},
                {"mediaRecordVideo", "movie", "비디오 찍기", "Record video"},
                {"mediaFromAlbum", "collections_bookmark", "앨범에서(사진·비디오)", "From album (photos·videos)"}};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(IconPainter::icon(IconFamily::glyph, QString::fromLatin1(rows[i].icon), palette::kBrand, 20),
                                  _t(rows[i].ko, rows[i].en), content);
        b->setObjectName(QString::fromLatin1(rows[i].name));
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 12px; }"));
        // The row number is the sheet's result and later the index into sources, so the two lists
        // must keep the same order.
        connect(b, &QPushButton::clicked, content, [content, i] { ModalOverlay::finishFrom(content, i); });
        col->addWidget(b);
    }
    QTimer::singleShot(0, this, [this, content] {
        if (content) Q_EMIT mediaSheetShown(content);
    });
    QCoro::Task<QVariant> opening = BottomSheet::open(this, content);
    const QVariant chosen = co_await std::move(opening);
    // Closing the sheet without a choice gives an invalid value. It is tested first because
    // toInt() would turn it into 0, the first row.
    if (!self || !chosen.isValid()) co_return;
    const int row = chosen.toInt();
    if (row < 0 || row > 2) co_return;
    const MediaSource sources[] = {MediaSource::photoCamera, MediaSource::videoCamera, MediaSource::album};
    auto* media = PluginRegistry::instance().get<MediaLibrariesPlugin>(PluginId::MediaLibraries);
    if (!media) co_return;
    // The picker gets extensions without the leading dot: ".jpg" becomes "jpg".
    const auto withoutDots = [](const QStringList& exts) {
        QStringList out;
        for (const QString& e : exts) out << e.mid(1);
        return out;
    };
    QFuture<QStringList> picking =
        media->pick(sources[row], withoutDots(JournalMedia::photoExtensions()), withoutDots(JournalMedia::videoExtensions()));
    const QStringList picked = co_await picking;
    if (!self) co_return;
    QCoro::Task<> adding = _addMedia(picked);
    co_await std::move(adding);
}

// Copies files into the journal folder and adds an entry for each. Picked and dropped files both
// come here, so the kind is checked again. After the question it works on local copies and the
// store, so copying goes on even if the screen is closed.
QCoro::Task<> HolyPlaceScreen::_addMedia(QStringList paths) {
    QPointer<HolyPlaceScreen> self(this);
    PilgrimageStore& store = PilgrimageStore::instance();
    QList<std::pair<QString, QString>> kept;
    for (const QString& p : paths) {
        const std::optional<QString> kind = JournalMedia::kindOf(p);
        // Folders, FIFOs and devices under a media name are skipped as other files are.
        if (kind && JournalMedia::isRegularFile(p)) kept.append({p, *kind});
    }
    // Nothing usable, or no journal folder: it ends before the user is asked for a date. One
    // answer then serves all files of this call.
    if (kept.isEmpty() || !store.dir) co_return;
    const QString dir = *store.dir;
    const QString placeId = _place.id;
    QCoro::Task<std::optional<std::pair<QString, QString>>> asking = _askWhen();
    const std::optional<std::pair<QString, QString>> when = co_await std::move(asking);
    QString failure;
    int added = 0;
    for (const auto& [path, kind] : kept) {
        // The name is held from here until the copy has ended and is released in both outcomes,
        // before the failure is looked at.
        const QString name = JournalMedia::reserveName(dir, kind == QLatin1String("video") ? QStringLiteral("vi") : QStringLiteral("ph"),
                                                       JournalMedia::extensionOf(path));
        QFuture<QString> copying = JournalMedia::copy(path, dir, name);
        failure = co_await copying;
        JournalMedia::release(dir, name);
        // The first failure ends the loop. With three files and a fault at the second, one entry
        // is added and saved and the message is shown.
        if (!failure.isEmpty()) break;
        // The entry is made only after its file has been copied, so a failed copy leaves no entry
        // behind.
        JEntry e;
        e.id = PilgrimageStore::newId();
        e.placeId = placeId;
        e.kind = kind;
        e.file = name;
        e.time = QDateTime::currentMSecsSinceEpoch();
        if (when) std::tie(e.when, e.period) = *when;
        store.entries.append(e);
        ++added;
    }
    // What was copied is kept even when a later file failed.
    if (added > 0) {
        try {
            co_await store.save();
        } catch (const std::exception& ex) {
            // A copy error goes before a save error, as one message is shown.
            if (failure.isEmpty()) failure = QString::fromUtf8(ex.what());
        }
    }
    // The screen is needed only from here on, for the message, the rebuild and the signal.
    if (!self) co_return;
    if (!failure.isEmpty()) TimedSnackBar::showIn(window(), failure);
    _rebuild();
    Q_EMIT mediaAdded(added);
}

// One button for both directions: it starts when idle and stops when recording. _recordBusy blocks
// taps while the recorder is still starting or stopping, so two requests cannot overlap;
// _recording changes only once the recorder has answered.
QCoro::Task<> HolyPlaceScreen::_record() {
    if (_recordBusy) co_return;
    QPointer<HolyPlaceScreen> self(this);
    PilgrimageStore& store = PilgrimageStore::instance();
    if (!_recording) {
        if (!store.dir) co_return;
        _recordBusy = true;
        // Recorded straight into the journal folder, so no copy is needed afterwards, unlike with
        // photos and videos.
        const QString target = QDir(*store.dir).filePath(QStringLiteral("au_") + PilgrimageStore::newId() + QStringLiteral(".m4a"));
        QCoro::Task<bool> starting = _recorder->start(target);
        const bool ok = co_await std::move(starting);
        if (!self) co_return;
        _recordBusy = false;
        if (!ok) {
            TimedSnackBar::showIn(window(), _t("마이크 권한이 없습니다(설정에서 허용).", "No microphone permission."));
            co_return;
        }
        _recording = true;
        _paintRecordButton();
        Q_EMIT recordingChanged(true);
        co_return;
    }
    _recordBusy = true;
    QCoro::Task<std::optional<QString>> stopping = _recorder->stop();
    const std::optional<QString> path = co_await std::move(stopping);
    if (!self) co_return;
    // Freed before the question for the date, so the button already shows that the recording has
    // ended while the dialog is open.
    _recordBusy = false;
    _recording = false;
    _paintRecordButton();
    // The recorder gave no file, so there is nothing to add and no date is asked for.
    if (!path) {
        Q_EMIT recordingChanged(false);
        co_return;
    }
    const QString placeId = _place.id;
    QCoro::Task<std::optional<std::pair<QString, QString>>> asking = _askWhen();
    const std::optional<std::pair<QString, QString>> when = co_await std::move(asking);
    JEntry e;
    // A new id: the one in the file name is the start's.
    e.id = PilgrimageStore::newId();
    e.placeId = placeId;
    e.kind = QStringLiteral("audio");
    // Keeps the part after the last slash, so the entry holds a bare name that the store resolves
    // in its folder: "journal/au_7.m4a" gives "au_7.m4a".
    e.file = path->mid(path->lastIndexOf(QLatin1Char('/')) + 1);
    e.time = QDateTime::currentMSecsSinceEpoch();
    if (when) std::tie(e.when, e.period) = *when;
    store.entries.append(e);
    try {
        co_await store.save();
    } catch (const std::exception& ex) {
        if (self) TimedSnackBar::showIn(window(), QString::fromUtf8(ex.what()));
    }
    if (!self) co_return;
    _rebuild();
    // Sent after the save and the rebuild, so a listener finds the new entry already on the page.
    Q_EMIT recordingChanged(false);
}

// Opens photos in the slide view and other kinds in the entry viewer, then waits until that page
// closes. The rebuild afterwards picks up an edit or a deletion made there.
QCoro::Task<> HolyPlaceScreen::_openEntry(JEntry entry) {
    QPointer<HolyPlaceScreen> self(this);
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) co_return;
    QWidget* page = entry.kind == QLatin1String("photo") ? PhotoSlideScreen::page(_place, entry, 0)
                                                         : static_cast<QWidget*>(new EntryViewerScreen(entry, _place));
    QCoro::Task<QVariant> closing = nav->push(page);
    (void)co_await std::move(closing);
    if (self && !StillShownGuard::isClosed(this)) _rebuild();
}

// ---- the reading ----

QCoro::Task<> HolyPlaceScreen::_editReading() {
    // Opens the reading panel in a side drawer and stores what it returns for this place. The id
    // is taken before the wait, so the text goes to the right place and is saved even if the
    // screen was closed meanwhile.
    QPointer<HolyPlaceScreen> self(this);
    PilgrimageStore& store = PilgrimageStore::instance();
    const QString placeId = _place.id;
    // Turns a member function into a picker the panel can call later. If the screen is gone by
    // then, the picker answers with no choice instead of calling into it.
    const auto picker = [self](auto member) -> ReadingPanel::Picker {
        return [self, member](QWidget* context) -> QCoro::Task<std::optional<QString>> {
            if (!self) return [] () -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
            return (self.data()->*member)(context);
        };
    };
    auto* panel = new ReadingPanel(_place, store.reads.value(placeId), picker(&HolyPlaceScreen::_pickBookmarkText),
                                   picker(&HolyPlaceScreen::_pickBookLink), picker(&HolyPlaceScreen::_pickGemText),
                                   [placeId](const QString& link) { (void)openQrvBookLink(link, placeId); });
    QTimer::singleShot(0, this, [this, p = QPointer<ReadingPanel>(panel)] {
        if (p) Q_EMIT readingPanelShown(p);
    });
    QWidget* host = window();
    // Takes 94 percent of the window up to 520 pixels: a window of 500 gives 470, one of 1000
    // gives 520.
    SideDrawer::WidthRule width = [](int w) { return std::min(int(0.94 * w), 520); };
    QCoro::Task<QVariant> opening = SideDrawer::open(host, panel, SideDrawer::Side::right, true, width);
    const QVariant got = co_await std::move(opening);
    // Closing without saving is told apart from saving an empty text: the first gives no string
    // and changes nothing, the second passes here and removes the reading.
    if (!got.isValid() || got.typeId() != QMetaType::QString) co_return;
    const QString text = got.toString().trimmed();
    if (text.isEmpty())
        store.reads.remove(placeId);
    else
        store.reads.insert(placeId, text);
    try {
        co_await store.save();
    } catch (const std::exception& ex) {
        if (self) TimedSnackBar::showIn(window(), QString::fromUtf8(ex.what()));
        co_return;
    }
    if (self) _rebuild();
}

// Shared by the three pickers: shows a list in a drawer on the right and returns the picked text,
// or nothing if it was closed. The drawer opens over the window of the given widget, or over the
// screen's own without one.
QCoro::Task<std::optional<QString>> HolyPlaceScreen::_rightPick(QWidget* context, QString title, PickList::Loader loader) {
    QWidget* host = context ? context->window() : window();
    auto* list = new PickList(title, std::move(loader));
    // Announced from the event loop, after the drawer has been started. The list may be closed
    // before that, hence the QPointer.
    QTimer::singleShot(0, this, [this, l = QPointer<PickList>(list)] {
        if (l) Q_EMIT pickListShown(l);
    });
    SideDrawer::WidthRule width = [](int w) { return std::min(int(0.9 * w), 440); };
    QCoro::Task<QVariant> opening = SideDrawer::open(host, list, SideDrawer::Side::right, true, width);
    const QVariant got = co_await std::move(opening);
    if (!got.isValid() || got.typeId() != QMetaType::QString) co_return std::nullopt;
    co_return got.toString();
}

QCoro::Task<std::optional<QString>> HolyPlaceScreen::_pickBookmarkText(QWidget* context) {
    return _rightPick(context, _t("책갈피", "Bookmarks"), bookmarkPickLoader());
}

QCoro::Task<std::optional<QString>> HolyPlaceScreen::_pickBookLink(QWidget* context) {
    return _rightPick(context, _t("서재 책", "Library books"), bookPickLoader());
}

QCoro::Task<std::optional<QString>> HolyPlaceScreen::_pickGemText(QWidget* context) {
    // The cards are read anew for each query, so the list shows the tray as it is at that moment.
    // The loader captures nothing and does not depend on the screen.
    PickList::Loader loader = [](QString query) -> QCoro::Task<QList<PickRow>> {
        co_return gemPickRows(RefTrayService::instance().cards(), query);
    };
    return _rightPick(context, _t("보석글", "Gems"), std::move(loader));
}

void HolyPlaceScreen::_openCoverViewer() {
    if (DeskNavigator* nav = DeskNavigator::of(this)) (void)nav->push(PlaceCoverViewerScreen::page(_place, _order()));
}

// Opens the grid of this place's photos and rebuilds after it closes, since photos may have
// changed there.
QCoro::Task<> HolyPlaceScreen::_openGrid() {
    QPointer<HolyPlaceScreen> self(this);
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) co_return;
    auto* grid = new PhotoGridScreen(_place, false);
    QPointer<PhotoGridScreen> g(grid);
    const HolyPlace place = _place;
    // The handler belongs to the grid, so it ends with it. It uses the grid's navigator and a copy
    // of the place, not this screen.
    connect(grid, &PhotoGridScreen::openAt, grid, [g, place](int index) {
        DeskNavigator* n = g ? DeskNavigator::of(g) : nullptr;
        if (!n) return;
        QCoro::Task<QVariant> closing = n->push(PhotoSlideScreen::page(place, std::nullopt, index));
        // When the slide view closes, the grid underneath is refreshed, unless it has been closed
        // as well.
        QCoro::connect(std::move(closing), g.data(), [g](const QVariant&) {
            if (g) g->_rebuild();
        });
    });
    QCoro::Task<QVariant> closing = nav->push(grid);
    (void)co_await std::move(closing);
    if (self && !StillShownGuard::isClosed(this)) _rebuild();
}

// Accepts whatever carries addresses; which files are usable is decided after the drop.
void HolyPlaceScreen::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// Answered like the entering event, so the drop stays allowed while the pointer moves.
void HolyPlaceScreen::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// Takes the local files and leaves out web addresses and blank paths. Kind and file type are
// checked in _addMedia, which also asks for the date.
void HolyPlaceScreen::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile() && !url.toLocalFile().trimmed().isEmpty()) paths.append(url.toLocalFile());
    event->acceptProposedAction();
    if (!paths.isEmpty()) (void)_addMedia(paths);
}

} // namespace zelvora
