/*
 * Gathers the life map's points from the pilgrimage store, the journeys and the centres service,
 * and lets the user switch layers on and off in a sliding panel. A fixed table ties each layer's
 * key to its labels, icon and colour; the same key finds the points in `layers` and stands in
 * `enabled`. Loading fills those members step by step and emits `changed`, on which the screen
 * redraws. The panel reads the counts and switches from the same LifeMapLayers object and calls
 * back into it, so it holds no layer state of its own. The loads are coroutines, so the object may
 * be gone whenever one resumes.
 */
#include "ui/records/journeys/life_map_layers.h"

#include "platform/preferences.h"
#include "services/library/bilingual_text.h"
#include "services/records/pilgrimage_store.h"
#include "services/shell/signal_wait.h"
#include "ui/icons/icon_painter.h"
#include "util/debug_log.h"

#include <QCheckBox>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// The key is stored in the preference and used to look up `layers`, so renaming one drops the
// user's saved choice. Journey points are filed under the journey's id, so a journey's row finds
// its points only while its key equals that id. Row order matters too: later rows are drawn over
// earlier ones, and the hit test walks the table backwards to match. Colours carry their alpha
// byte, as they are read with fromRgba.
constexpr std::array<LifeMapLayer, 11> kLifeMapLayers{{
    {"centres", "타비르 센터", "Tavir centres", "location_city", 0xFF1D6073, false},
    {"holy", "성지(순례)", "Holy places", "star", 0xFFB8860B, false},
    {"mine", "내가 넣은 장소", "My places", "push_pin", 0xFFD9667C, false},
    {"okeb_life", "오케브의 일대기", "The Okeb's life", "wb_twilight", 0xFF2E7D32, true},
    {"solvard_exile", "솔바르의 유배 길", "Solvard's exiles", "route", 0xFF8D4F2B, true},
    {"solvard_writings", "솔바르의 경전 — 계시된 곳", "Writings of Solvard", "menu_book", 0xFF2B5C8F, true},
    {"meronel_west", "메로넬의 미국 여행", "Meronel in America", "public", 0xFF4A63B8, true},
    {"meronel_london", "메로넬의 런던", "Meronel in London", "account_balance_outlined", 0xFF6A4BA1, true},
    {"meronel_paris", "메로넬의 파리", "Meronel in Paris", "location_city_outlined", 0xFF2E7D8A, true},
    {"dannor", "수호자 단노르의 족적", "Footsteps of Dannor", "shield_outlined", 0xFF8E2430, true},
    {"ten_year_crusade", "수호자의 10년 성전", "The Guardian's Ten Year Crusade", "flag_outlined", 0xFFC62828, false},
}};

// Precondition: both coordinates are set, since they are dereferenced unchecked; the callers
// filter for that. `num` stays 0, which marks a place rather than a journey stop. An empty Korean
// description falls back to the English one, but not the other way round.
LifeMapPoi lmPlacePoi(const HolyPlace& p, const QString& kind, bool ko) {
    LifeMapPoi poi;
    poi.kind = kind;
    poi.title = ko ? p.nameKo : p.nameEn;
    poi.sub = p.cityShown();
    poi.desc = ko ? (p.descriptionKo.isEmpty() ? p.descriptionEn : p.descriptionKo) : p.descriptionEn;
    poi.pos = {*p.lat, *p.lng};
    return poi;
}

// The layer panel: a barrier over the map and a white panel sliding in from the right.
class LifeMapLayerPanel : public QWidget {
  public:
    // Covers the whole of `over` and shows itself, so creating it is enough to open it. `_rows`
    // must exist before the first _redraw, which fills it while the panel is still hidden.
    LifeMapLayerPanel(QWidget* over, LifeMapLayers* owner, TileMapView* map) : QWidget(over), _owner(owner), _map(map) {
        setObjectName(QStringLiteral("lifeMapLayerPanel"));
        setAccessibleName(QStringLiteral("layers"));
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(over->rect());
        _panel = new QWidget(this);
        _panel->setObjectName(QStringLiteral("lifeMapLayerSheet"));
        _panel->setAutoFillBackground(true);
        QPalette p = _panel->palette();
        p.setColor(QPalette::Window, Qt::white);
        _panel->setPalette(p);
        // 78 percent of the width, capped at 340: a 400 pixel wide map gives 312, a 1000 pixel one
        // gives 340 instead of 780.
        const int w = std::min(int(width() * 0.78), 340);
        // Starts just past the right edge, out of sight, where the slide begins.
        _panel->setGeometry(width(), 0, w, height());
        auto* col = new QVBoxLayout(_panel);
        col->setContentsMargins(14, 16, 10, 10);
        auto* head = new QLabel(koOrE(QStringLiteral("연대기 루트"), QStringLiteral("Chronicle routes")), _panel);
        head->setObjectName(QStringLiteral("lifeMapLayerHead"));
        QFont hf = head->font();
        hf.setPixelSize(17);
        hf.setBold(true);
        head->setFont(hf);
        QPalette hp = head->palette();
        hp.setColor(QPalette::WindowText, QColor(0x1D6073));
        head->setPalette(hp);
        col->addWidget(head);
        auto* scroll = new QScrollArea(_panel);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        _rows = new QWidget(scroll);
        scroll->setWidget(_rows);
        col->addWidget(scroll, 1);
        _redraw();
        auto* slide = new QPropertyAnimation(_panel, "pos", this);
        slide->setDuration(200);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        slide->setStartValue(QPoint(width(), 0));
        slide->setEndValue(QPoint(width() - w, 0));
        slide->start();
        show();
        raise();
        // Without the focus, Escape would not reach keyPressEvent.
        setFocus();
    }
    // Hides at once but defers the deletion, because the call can come from a button inside the
    // panel or, through _redraw, from the constructor. The deletion is also what ends the wait in
    // _layerPanel.
    void closePanel() {
        hide();
        deleteLater();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 66));
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Presses on the sheet that its children leave unhandled arrive here as well, so the
        // position decides: only one on the dark barrier closes.
        if (!_panel->geometry().contains(e->position().toPoint())) closePanel();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) closePanel();
        else QWidget::keyPressEvent(e);
    }

  private:
    // Makes every row anew from the owner's present state; it runs at construction and after each
    // checkbox click.
    void _redraw() {
        // The layers object can go while the panel is open; there is nothing left to list then.
        if (!_owner) return closePanel();
        // A widget takes only one layout, so the old one must be gone before the new one is set.
        // Deleting it leaves the row widgets alive.
        delete _rows->layout();
        // The old rows may include the checkbox whose click is being handled, hence deleteLater
        // and not delete.
        for (QObject* child : _rows->children())
            if (child->isWidgetType()) child->deleteLater();
        auto* col = new QVBoxLayout(_rows);
        col->setContentsMargins(0, 8, 0, 8);
        col->setSpacing(2);
        const bool ko = koreanUi();
        for (const LifeMapLayer& layer : lifeMapLayers()) {
            const QString key = QString::fromLatin1(layer.key);
            const int count = _owner->_countOf(key);
            auto* row = new QWidget(_rows);
            row->setObjectName(QStringLiteral("lifeMapLayer_") + key);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(4, 4, 4, 4);
            // The layer's colour as a round mark before its name.
            auto* mark = new QLabel(row);
            // 36 device pixels at ratio 2 make 18 logical ones: a circle of 14 with a rim of 2 on
            // each side.
            QPixmap dot(36, 36);
            dot.setDevicePixelRatio(2);
            dot.fill(Qt::transparent);
            {
                // The inner block ends the painter before the pixmap is handed to the label.
                QPainter dp(&dot);
                dp.setRenderHint(QPainter::Antialiasing);
                dp.setPen(Qt::NoPen);
                dp.setBrush(QColor::fromRgba(layer.color));
                dp.drawEllipse(QRectF(2, 2, 14, 14));
            }
            mark->setPixmap(dot);
            line->addWidget(mark);
            auto* texts = new QVBoxLayout;
            auto* title = new QLabel(layer.label(), row);
            title->setObjectName(QStringLiteral("lifeMapLayerTitle"));
            texts->addWidget(title);
            auto* sub = new QLabel(count > 0 ? (ko ? QStringLiteral("%1곳").arg(count) : L10nService::instance().tF(QStringLiteral("{0} places"), {count}))
                                             : koOrE(QStringLiteral("자료 준비 중"), QStringLiteral("coming soon")),
                                   row);
            sub->setObjectName(QStringLiteral("lifeMapLayerCount"));
            texts->addWidget(sub);
            line->addLayout(texts, 1);
            // Disabling the row also disables its checkbox, so a layer without points cannot be
            // switched. The centres are exempt: they load separately, and their count is 0 until
            // that is done.
            const bool usable = count > 0 || key == QLatin1String("centres");
            row->setEnabled(usable);
            // Offered only where it has an effect: _focusLayer does nothing without points, and a
            // layer that is off would show none at the place moved to.
            if (_owner->isOn(key) && count > 0) {
                auto* show = new QPushButton(koOrE(QStringLiteral("보기"), QStringLiteral("Show")), row);
                show->setObjectName(QStringLiteral("lifeMapLayerShow"));
                show->setFlat(true);
                QPalette sp = show->palette();
                sp.setColor(QPalette::ButtonText, QColor::fromRgba(layer.color));
                show->setPalette(sp);
                QObject::connect(show, &QPushButton::clicked, this, [this, key] {
                    // The panel closes before the camera moves.
                    QPointer<TileMapView> map = _map;
                    QPointer<LifeMapLayers> owner = _owner;
                    closePanel();
                    if (map && owner) owner->_focusLayer(key, *map);
                });
                line->addWidget(show);
            }
            auto* check = new QCheckBox(row);
            check->setObjectName(QStringLiteral("lifeMapLayerCheck"));
            check->setChecked(_owner->isOn(key));
            // `clicked` follows the user's action and not setChecked, so filling in the state
            // above never toggles a layer. The redraw comes after the toggle, since the Show
            // button depends on the new state.
            QObject::connect(check, &QCheckBox::clicked, this, [this, key] {
                if (_owner) _owner->_toggleLayer(key);
                _redraw();
            });
            line->addWidget(check);
            col->addWidget(row);
        }
        col->addStretch(1);
    }

    // Guarded pointers: the panel belongs to the widget it covers, not to these two, and either
    // may go first.
    QPointer<LifeMapLayers> _owner;
    QPointer<TileMapView> _map;
    QWidget* _panel = nullptr;
    QWidget* _rows = nullptr;
};

// Order counts: the same journeys or stops in another sequence are a difference. Of a journey
// itself only the id is compared, and of each stop its whole map.
bool lmSameJourneys(const QList<JourneyData>& a, const QList<JourneyData>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QList<JourneyStop>& x = a[i].stops();
        const QList<JourneyStop>& y = b[i].stops();
        if (a[i].id() != b[i].id() || x.size() != y.size()) return false;
        for (qsizetype k = 0; k < x.size(); ++k)
            if (x[k].map() != y[k].map()) return false;
    }
    return true;
}

} // namespace

QString LifeMapLayer::label() const {
    return koreanUi() ? QString::fromUtf8(ko) : L10nService::instance().tE(QString::fromUtf8(en));
}

const std::array<LifeMapLayer, 11>& lifeMapLayers() { return kLifeMapLayers; }

// Returns a pointer into the static table, valid for the whole run, or null for a key it does not
// have, the empty one included.
const LifeMapLayer* lifeMapLayer(const QString& key) {
    for (const LifeMapLayer& l : kLifeMapLayers)
        if (key == QLatin1String(l.key)) return &l;
    return nullptr;
}

// Runs in stages: the stored switches, the journeys already held, the places, then a fresh read of
// the journeys. `self` is tested after each wait because the map may have closed meanwhile.
QCoro::Task<> LifeMapLayers::_loadLayers() {
    QPointer<LifeMapLayers> self(this);
    try {
        // With nothing stored, the default switches stay; a stored empty list turns every layer
        // off. Repeated keys are dropped, so holy, holy, mine becomes holy, mine.
        if (const std::optional<QStringList> stored = Preferences::instance().getStringList(QString::fromLatin1(kLayersKey))) {
            QStringList set;
            for (const QString& k : *stored)
                if (!set.contains(k)) set << k;
            enabled = set;
        }
    } catch (const std::exception& e) {
        debugLog("LMAP", QStringLiteral("layers unread: error=%1").arg(QString::fromUtf8(e.what())));
    }
    // The journeys already held draw on the first frame; reading them again takes a worker's turn.
    JourneyDataList shown = JourneyData::held();
    // With no first frame to wait for, the worker reads while this thread lays out what is held.
    std::optional<QCoro::Task<JourneyDataList>> reading;
    if (shown && !(firstFrameOf && !firstFrameOf->ready())) reading.emplace(JourneyData::loadAll());
    // Done before the first wait, so the held routes are in `layers` when the caller gets control
    // back.
    if (shown) _putJourneys(*shown);
    const bool ko = koreanUi();
    // A failure here costs only the places; the journeys below still load.
    try {
        QCoro::Task<> loading = PilgrimageStore::instance().load();
        co_await loading;
        if (!self) co_return;
        QList<LifeMapPoi> holy, mine;
        for (const HolyPlace& p : PilgrimageStore::instance().builtIn)
            if (p.lat && p.lng) holy << lmPlacePoi(p, QStringLiteral("holy"), ko);
        layers.insert(QStringLiteral("holy"), holy);
        for (const HolyPlace& p : PilgrimageStore::instance().custom)
            if (p.lat && p.lng) mine << lmPlacePoi(p, QStringLiteral("mine"), ko);
        layers.insert(QStringLiteral("mine"), mine);
    } catch (const std::exception& e) {
        debugLog("LMAP", QStringLiteral("places unread: error=%1").arg(QString::fromUtf8(e.what())));
    }
    // Needed besides the test inside the try: an exception thrown by the wait jumps past that one.
    if (!self) co_return;
    // With no held list there is nothing to compare with, so the first list read is final and the
    // fresh read is skipped.
    if (!shown) {
        shown = co_await JourneyData::cached();
        if (!self) co_return;
        _putJourneys(*shown);
        emit changed();
        co_return;
    }
    emit changed();
    // The held list misses edits made through other copies of the journeys and synced ones. The
    // read waits for the first frame, which has the held routes to draw.
    if (firstFrameOf && !firstFrameOf->ready()) {
        SignalWait drawn;
        drawn.endOn(firstFrameOf.data(), &TileMapView::mapReady);
        // A map closed before drawing leaves nothing to read for.
        if (co_await drawn != SignalWait::End::signal || !self) co_return;
    }
    // Not started above when the first frame was still due, so it starts here.
    if (!reading) reading.emplace(JourneyData::loadAll());
    JourneyDataList fresh = co_await std::move(*reading);
    // An unchanged list ends quietly and spares the screen a rebuild.
    if (!self || lmSameJourneys(*shown, *fresh)) co_return;
    // _putJourneys replaces only the ids it is given; a journey missing from the fresh list would
    // otherwise keep its old points.
    for (const JourneyData& j : *shown) layers.remove(j.id());
    _putJourneys(*fresh);
    emit changed();
}

void LifeMapLayers::_putJourneys(const QList<JourneyData>& journeys) {
    for (const JourneyData& j : journeys) {
        // One copy per journey, shared by its points, so the path player can still ask it for a
        // stop's photo after the source list has gone.
        auto shared = std::make_shared<const JourneyData>(j);
        // Each field is read once: every read looks its key up in the stop's object.
        const QString id = j.id();
        QList<LifeMapPoi> points;
        points.reserve(j.stops().size());
        int num = 0;
        for (const JourneyStop& stop : j.stops()) {
            const std::optional<double> lat = stop.lat();
            const std::optional<double> lng = stop.lng();
            // Skipped stops take no number, so numbering has no gaps: of three stops with the
            // second unplaced, the others become 1 and 2.
            if (!lat || !lng) continue;
            LifeMapPoi poi;
            poi.kind = id;
            poi.title = stop.name();
            const QString dates = stop.dates();
            const QString place = stop.place();
            // The separator appears only between two non-empty parts; with one missing, joining
            // them yields just the other.
            poi.sub = dates.isEmpty() || place.isEmpty() ? dates + place : dates + QStringLiteral(" · ") + place;
            poi.desc = stop.event();
            poi.pos = {*lat, *lng};
            poi.num = ++num;
            poi.stop = stop;
            poi.journey = shared;
            points << std::move(poi);
        }
        // Inserted even when no stop has a position; the count is then 0 and the row reads as
        // coming soon.
        layers.insert(id, points);
    }
}

// Nothing is caught here, so a failing service reaches whoever awaits the task and `centres` stays
// as it was.
QCoro::Task<> LifeMapLayers::loadCentres() {
    QPointer<LifeMapLayers> self(this);
    TavirCenterList list = co_await TavirCentersService::instance().all();
    if (!self) co_return;
    centres = *list;
    emit changed();
}

// A key without an entry counts as 0, the same as an empty layer.
int LifeMapLayers::_countOf(const QString& key) const {
    if (key == QLatin1String("centres")) return int(centres.size());
    return int(layers.value(key).size());
}

// The screen is told before the save, so a failed write still leaves the switch working until the
// map closes. A layer switched on is appended, but drawing follows the table and not this order.
void LifeMapLayers::_toggleLayer(const QString& key) {
    if (enabled.contains(key)) enabled.removeAll(key);
    else enabled << key;
    emit changed();
    try {
        Preferences::instance().setStringList(QString::fromLatin1(kLayersKey), enabled);
    } catch (const std::exception& e) {
        debugLog("LMAP", QStringLiteral("layers unsaved: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

void LifeMapLayers::_focusLayer(const QString& key, TileMapView& map) {
    QList<GeoPoint> at;
    if (key == QLatin1String("centres"))
        for (const TavirCenter& c : centres) at << GeoPoint{c.lat, c.lng};
    else
        for (const LifeMapPoi& p : layers.value(key)) at << p.pos;
    if (at.isEmpty()) return;
    // The focus margin is added to what the screen's pieces cover: buttons reaching in 52 from the
    // right give 100 there and 48 on the uncovered sides.
    const QMarginsF covered = coveredEdges ? coveredEdges() : QMarginsF();
    // A single point has no extent to fit, so it gets a fixed zoom.
    if (at.size() == 1) map.moveTo(at.first(), 14);
    else map.fitBounds(at, covered + QMarginsF(kFocusMargin, kFocusMargin, kFocusMargin, kFocusMargin), 2, 15);
    emit changed();
}

// The panel is a child of `over`, so it goes with it, and that ends the wait too. No member is
// touched after the wait, so this object may go first.
QCoro::Task<> LifeMapLayers::_layerPanel(QWidget* over, TileMapView* map) {
    if (!over) co_return;
    auto* panel = new LifeMapLayerPanel(over, this, map);
    SignalWait closed;
    closed.endWhenGone(panel);
    co_await closed;
}

// A name the painter knows is returned as it is, so the table matters only for those it lacks:
// `star` then becomes `diamond`. The replacement is not looked up again, and a name in neither
// place comes back unchanged.
QString lifeMapDrawable(const QString& name) {
    if (IconPainter::knows(IconFamily::line, name)) return name;
    static const QHash<QString, QString> nearest{
        {QStringLiteral("star"), QStringLiteral("diamond")},
        {QStringLiteral("location_city"), QStringLiteral("home_outlined")},
        {QStringLiteral("location_city_outlined"), QStringLiteral("home_outlined")},
        {QStringLiteral("account_balance"), QStringLiteral("account_balance_wallet")},
        {QStringLiteral("account_balance_outlined"), QStringLiteral("account_balance_wallet")},
        {QStringLiteral("push_pin"), QStringLiteral("label")},
        {QStringLiteral("place"), QStringLiteral("explore")},
        {QStringLiteral("markunread_mailbox"), QStringLiteral("inbox")},
        {QStringLiteral("wb_twilight"), QStringLiteral("wb_sunny")},
        {QStringLiteral("shield_outlined"), QStringLiteral("spa")},
        {QStringLiteral("flag_outlined"), QStringLiteral("explore")},
        {QStringLiteral("timeline"), QStringLiteral("route")},
        {QStringLiteral("satellite_alt"), QStringLiteral("public")},
        {QStringLiteral("map_outlined"), QStringLiteral("map")},
        {QStringLiteral("my_location"), QStringLiteral("explore")},
        {QStringLiteral("list_alt"), QStringLiteral("checklist")},
    };
    return nearest.value(name, name);
}


} // namespace zelvora
