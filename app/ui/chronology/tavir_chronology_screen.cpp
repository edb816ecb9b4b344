/*
 * Shows the chronology as a filterable list with a side panel on wide windows and side sheets on
 * narrow ones, or as a single event's detail when built with a focus id. Loads run as coroutines
 * that fill _filter, after which _rebuild derives chips, list, selection and panel from _filter,
 * _choices and the open-state fields. Most actions change that state and then call _rebuild;
 * stepping between events updates only the selection and the detail. The user's own entries are
 * kept in _userEntries and written whole to the list store. Filters, selection and scroll position
 * outlive the screen in a shared memo.
 */
#include "ui/chronology/tavir_chronology_screen.h"

#include "platform/asset_bundle.h"
#include "services/library/bilingual_text.h"
#include "services/reading/src_link_snap.h"
#include "services/records/activity_log.h"
#include "services/records/chrono_era.h"
#include "services/records/chronology_docs.h"
#include "services/records/chronology_lookups.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "ui/chronology/chrono_event_detail.h"
#include "ui/chronology/chrono_label.h"
#include "ui/chronology/chrono_story_view.h"
#include "ui/chronology/chrono_tag_list.h"
#include "ui/chronology/chrono_timeline_view.h"
#include "ui/chronology/mine_form.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/flow_layout.h"
#include "ui/common/sheets/side_drawer.h"
#include "ui/desk/desk_navigator.h"
#include "ui/research/research_db_panel.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QEasingCurve>

namespace zelvora {

namespace {

// Holds the test-only wait between scroll attempts; while it is empty, _goPending uses its normal
// interval.
std::optional<int>& pendingScrollEveryOverride() {
    static std::optional<int> ms;
    return ms;
}

using Json = nlohmann::ordered_json;

// The private format marks a drag as coming from a group chip, so other drags do not light up a
// chip as a drop target.
const QString kChipMime = QStringLiteral("application/x-zelvora-chrono-chip");
const QColor kAccent(0x7B5E2A);

// Group chips: tapped to choose, dragged onto another chip to stand before it.
class ChronoGroupChip : public QPushButton {
  public:
    ChronoGroupChip(const QString& key, bool movable, std::function<void(const QString&)> dropped, QWidget* parent)
        : QPushButton(parent), _key(key), _movable(movable), _dropped(std::move(dropped)) {
        setObjectName(QStringLiteral("chronoGroupChip"));
        setProperty("key", key);
        setAcceptDrops(movable);
        setCursor(Qt::PointingHandCursor);
    }
    void setLook(bool selected, bool check) {
        _selected = selected;
        _check = check;
        _style();
    }
    // As a drop of `dragged` on this chip does.
    bool dropKey(const QString& dragged) {
        // Returns false for a chip dropped on itself and for a target that cannot move, so the
        // first chip keeps its place.
        if (!_movable || dragged == _key) return false;
        _dropped(dragged);
        return true;
    }

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        _pressAt = e->position().toPoint();
        QPushButton::mousePressEvent(e);
    }
    // A drag starts only when the left button is held and the pointer has gone the platform's drag
    // distance from the press. Until then the button handles the move, so a slightly shaky click
    // still counts as a click.
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!_movable || !(e->buttons() & Qt::LeftButton) ||
            (e->position().toPoint() - _pressAt).manhattanLength() < QApplication::startDragDistance()) {
            QPushButton::mouseMoveEvent(e);
            return;
        }
        // The drag takes over the mouse and the button will not see the release, so its pressed
        // look has to be taken back here.
        setDown(false);
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setData(kChipMime, _key.toUtf8());
        drag->setMimeData(mime);
        // The picture is taken before the chip is dimmed; grabbed after _style with _dragging set,
        // it would carry the dimming too.
        QPixmap image = grab();
        QPixmap faded(image.size());
        faded.fill(Qt::transparent);
        {
            QPainter p(&faded);
            p.setOpacity(0.85);
            p.drawPixmap(0, 0, image);
        }
        drag->setPixmap(faded);
        drag->setHotSpot(_pressAt);
        // exec blocks until the drop or the cancel, so the flag covers exactly the time of the
        // drag and the chip is restyled on both sides of it.
        _dragging = true;
        _style();
        drag->exec(Qt::MoveAction);
        _dragging = false;
        _style();
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->mimeData()->hasFormat(kChipMime) && QString::fromUtf8(e->mimeData()->data(kChipMime)) != _key) {
            _hover = true;
            _style();
            e->acceptProposedAction();
        }
    }
    void dragLeaveEvent(QDragLeaveEvent*) override {
        _hover = false;
        _style();
    }
    void dropEvent(QDropEvent* e) override {
        _hover = false;
        _style();
        if (dropKey(QString::fromUtf8(e->mimeData()->data(kChipMime)))) e->acceptProposedAction();
    }

  private:
    // Derives the whole look from the flags, so each change of a flag has to be followed by a
    // call. Installing a graphics effect deletes the one before it, and a null effect brings the
    // chip back to full opacity.
    void _style() {
        const QString fill = _selected ? kAccent.name() : QStringLiteral("#FFFFFF");
        const QString text = _selected ? QStringLiteral("#FFFFFF") : QStringLiteral("#3E3A33");
        const QString left = _hover ? QStringLiteral("border-left: 3px solid #7B5E2A;") : QString();
        setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid #D7CCB8; border-radius: 14px;"
                                     " padding: 4px 10px; font-size: 12px; %3 }")
                          .arg(fill, text, left));
        auto* effect = _dragging ? new QGraphicsOpacityEffect(this) : nullptr;
        if (effect) effect->setOpacity(0.3);
        setGraphicsEffect(effect);
    }

    QString _key;
    bool _movable;
    std::function<void(const QString&)> _dropped;
    QPoint _pressAt;
    bool _selected = false;
    bool _check = false;
    bool _hover = false;
    bool _dragging = false;
};

QLabel* screenLabel(const QString& text, const QString& name, int px, const QColor& colour, int weight, QWidget* parent) {
    QLabel* l = chronoLabel(text, name, px, colour, weight, parent);
    l->setWordWrap(false);
    return l;
}

QToolButton* navButton(const QString& name, Qt::ArrowType arrow, const QString& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setArrowType(arrow);
    b->setAutoRaise(true);
    b->setToolTip(tip);
    return b;
}

// The handle between the list and the panel: dragging it left widens the panel.
class PanelHandle : public QWidget {
  public:
    explicit PanelHandle(std::function<void(int dx)> moved, QWidget* parent) : QWidget(parent), _moved(std::move(moved)) {
        setObjectName(QStringLiteral("chronoPanelHandle"));
        setFixedWidth(8);
        setCursor(Qt::SizeHorCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xEFEAE0));
        p.setPen(QColor(0x9E9E9E));
        for (int i = -1; i <= 1; ++i)
            p.drawPoint(width() / 2, height() / 2 + i * 4);
    }
    void mousePressEvent(QMouseEvent* e) override { _x = int(e->globalPosition().x()); }
    void mouseMoveEvent(QMouseEvent* e) override {
        // Reports the movement since the last event, not since the press: a press at 900 followed
        // by moves to 890 and 885 gives -10 and then -5. Global positions are needed because the
        // handle itself shifts as the panel is resized.
        const int x = int(e->globalPosition().x());
        _moved(x - _x);
        _x = x;
    }

  private:
    std::function<void(int)> _moved;
    int _x = 0;
};

// A fast swipe to the right closes the tag-list sheets it watches.
class SheetSwipe : public QObject {
  public:
    SheetSwipe(QWidget* sheetContent) : QObject(sheetContent), _content(sheetContent) {}

  protected:
    // The press is remembered and the release judged: the movement must go right, be more
    // horizontal than vertical and exceed 250 pixels a second. 60 pixels in 200 ms is 300 and
    // closes the sheet; the same in 300 ms is 200 and does not. It returns false throughout, so
    // the widgets below still get their clicks.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(event);
            _start = m->globalPosition();
            _t = m->timestamp();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(event);
            const QPointF d = m->globalPosition() - _start;
            // At least one millisecond is assumed, so that a press and release with the same
            // timestamp do not divide by zero.
            const double dt = std::max<qint64>(1, qint64(m->timestamp()) - qint64(_t)) / 1000.0;
            if (d.x() > 0 && std::abs(d.y()) < d.x() && d.x() / dt > 250) {
                QPointer<QWidget> content = _content;
                // The sheet is closed from the event loop, not here, because the release is still
                // on its way to one of the sheet's own widgets.
                QTimer::singleShot(0, content, [content] {
                    if (content) ModalOverlay::finishFrom(content, {});
                });
            }
        }
        return false;
    }

  private:
    QWidget* _content;
    QPointF _start;
    quint64 _t = 0;
};

// Mouse events go to the innermost widget, so the filter is put on every descendant and not just
// on the root. Widgets added after this call are not watched, so the content must be complete
// first.
void watchSwipes(QWidget* root, SheetSwipe* swipe) {
    root->installEventFilter(swipe);
    for (QWidget* w : root->findChildren<QWidget*>())
        w->installEventFilter(swipe);
}

// Holds the detail and brings a new one in: it fades in while sliding from a little below after a
// step down, from above after a step up.
class DetailSwitcher : public QWidget {
  public:
    DetailSwitcher(QWidget* content, int direction, bool animate, QWidget* parent) : QWidget(parent), _content(content) {
        setObjectName(QStringLiteral("chronoDetailSwitcher"));
        content->setParent(this);
        if (animate) slideIn(direction);
    }
    QWidget* content() const { return _content; }
    // The content, just filled with another event, comes in as a new detail would.
    void slideIn(int direction) {
        // The running animation has to stop before the effect is replaced: its handler holds a
        // plain pointer to the old effect, which setGraphicsEffect deletes.
        if (_anim) _anim->stop();
        auto* effect = new QGraphicsOpacityEffect(_content);
        effect->setOpacity(0);
        _content->setGraphicsEffect(effect);
        auto* anim = new QVariantAnimation(this);
        _anim = anim;
        anim->setDuration(260);
        anim->setEasingCurve(QEasingCurve::OutCubic);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        connect(anim, &QVariantAnimation::valueChanged, this, [this, effect, direction](const QVariant& v) {
            const double t = v.toDouble();
            effect->setOpacity(t);
            // With a height of 500 and direction +1 the content starts about 90 pixels low, is
            // about 45 low at t = 0.5 and ends at 0. Direction -1 starts it the same distance
            // above.
            _offset = int(direction * 0.18 * height() * (1 - t));
            _place();
        });
        connect(anim, &QVariantAnimation::finished, this, [this, anim] {
            // A later slide has its own effect on the content by now.
            if (anim != _anim) return;
            // The effect is needed only for the fade; without it the content is painted directly
            // again.
            _content->setGraphicsEffect(nullptr);
            _offset = 0;
            _place();
        });
        // The start position is set before the first tick, so the content does not flash at its
        // final place.
        _offset = int(direction * 0.18 * height());
        _place();
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }

  protected:
    void resizeEvent(QResizeEvent*) override { _place(); }

  private:
    // Only the top edge moves; the size stays that of the switcher. There is no layout, so
    // resizeEvent has to call this as well.
    void _place() { _content->setGeometry(0, _offset, width(), height()); }
    QWidget* _content;
    QPointer<QVariantAnimation> _anim;
    int _offset = 0;
};

// The event a frame's or a navigation bar's buttons act on; a step in place points it at the next.
class HeldEvent : public QObject {
  public:
    HeldEvent(EvPtr held, const QString& name, QObject* parent) : QObject(parent), ev(std::move(held)) { setObjectName(name); }
    // Button handlers read this when clicked instead of capturing an event of their own. That lets
    // _stepInPlace point existing buttons at another event without connecting them again.
    EvPtr ev;
};

// The stored group keys of older versions.
QString legacyGroup(const QString& key) {
    static const QHash<QString, QString> table = {
        {QStringLiteral("중심인물"), QStringLiteral("중심인물 · 신앙의 영웅")},
        {QStringLiteral("신앙의 영웅"), QStringLiteral("중심인물 · 신앙의 영웅")},
        {QStringLiteral("계시 경전"), QStringLiteral("솔바르의 계시 경전")},
        {QStringLiteral("오케브의 일대기"), QStringLiteral("오케브의 생애")},
        {QStringLiteral("솔바르의 유배"), QStringLiteral("솔바르의 생애")},
        {QStringLiteral("솔바르의 경전 — 계시된 곳과 때"), QStringLiteral("솔바르의 계시 경전")},
    };
    // A key that is not in the table comes back unchanged. Several old keys may lead to one group,
    // as the first two entries do.
    return table.value(key, key);
}

// _tColor looks here first, so a track listed here keeps this colour even if the journeys bring
// one for the same name.
const QHash<QString, QColor>& builtInTrackColours() {
    static const QHash<QString, QColor> colours = {
        {QStringLiteral("단노르 생애"), QColor(0x1565C0)},      {QStringLiteral("오케브 생애"), QColor(0x6D4C41)},
        {QStringLiteral("솔바르 생애"), QColor(0x4A148C)},      {QStringLiteral("메로넬 생애"), QColor(0x00838F)},
        {QStringLiteral("솔바르의 저작"), QColor(0x2B5C8F)},    {QStringLiteral("세계 타비르 역사"), QColor(0x9A7B00)},
        {QStringLiteral("한국 타비르 역사"), QColor(0x00897B)}, {QStringLiteral("신앙의 영웅"), QColor(0xB7791F)},
    };
    return colours;
}

} // namespace

TavirChronologyScreen::TavirChronologyScreen(std::optional<QString> focusEventId, QWidget* parent)
    : QWidget(parent), _focusEventId(std::move(focusEventId)) {
    setObjectName(QStringLiteral("tavirChronologyScreen"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFAF8F4));
    setPalette(pal);
    // The research signature is taken before the first load, so that _onRsLink reloads only when
    // it has changed since.
    _rsStamp = _rsNow();
    connect(&L10nService::instance(), &L10nService::changed, this, &TavirChronologyScreen::_onLang);
    connect(&ResearchDbHub::instance(), &ResearchDbHub::remoteChanged, this, &TavirChronologyScreen::_onRemoteDb);
    connect(&ResearchDbHub::instance(), &ResearchDbHub::changed, this, &TavirChronologyScreen::_onRsLink);
    // The memo has to be restored before the list is built, because _buildList puts the remembered
    // query in the search field. A screen opened for one event neither reads nor writes the memo.
    if (!_focusEventId) _restoreMemo();
    resetSrcLinkCache();
    _buildList();
    // The first rebuild comes before any data is in and needs the widgets made by _buildList.
    _rebuild();
    (void)_start();
}

TavirChronologyScreen::~TavirChronologyScreen() {
    // A popped page is hidden at once and deleted later: its view was kept when it was hidden.
    if (!_focusEventId && !_memoKept) _saveMemo();
}

void TavirChronologyScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The view is saved while the widgets are still there to be asked. _memoKept then stops the
    // destructor from saving a second time; showEvent clears it, so that changes made after the
    // screen is shown again are saved too.
    if (_focusEventId) return;
    _saveMemo();
    _memoKept = true;
}

QCoro::Task<> TavirChronologyScreen::_start() {
    // The coroutine is not cancelled when the screen is deleted, so after each co_await the
    // guarded pointer is tested before a member is used.
    QPointer<TavirChronologyScreen> self(this);
    // Journeys come first because _load ends by applying the remembered selection, which may be a
    // journey event. That selection is looked up once and then dropped, so in the other order it
    // would be lost.
    QCoro::Task<> journeys = _loadJourneys();
    co_await std::move(journeys);
    if (!self) co_return;
    QCoro::Task<> load = self->_load();
    co_await std::move(load);
}

QString TavirChronologyScreen::_rsNow() const { return chronoResearchSignature(); }

QCoro::Task<> TavirChronologyScreen::_load() {
    QPointer<TavirChronologyScreen> self(this);
    // Loads can overlap when the research data changes during one. If load 4 finishes after load 5
    // has begun, 4 no longer equals _loadGeneration and its result is dropped.
    const quint64 generation = ++_loadGeneration;
    // The local copy of the shared pointer keeps the extras alive for the running load even if the
    // screen is deleted meanwhile.
    std::shared_ptr<ChronoDocExtras> extras = _extras;
    ChronoLoad result;
    try {
        QCoro::Task<ChronoLoad> task = chronoLoad(extras);
        result = co_await std::move(task);
    } catch (const std::exception& e) {
        debugLog("CHRONO", QStringLiteral("load failed: error=") + QString::fromUtf8(e.what()));
        co_return;
    }
    // Only the newest load publishes, and none after the screen went.
    if (!self || generation != self->_loadGeneration) co_return;
    // A key that the load did not bring leaves the present chip order or categories as they are.
    if (result.keys.chipOrder) _filter.chipOrder = *result.keys.chipOrder;
    if (result.keys.userCats) _filter.userCats = *result.keys.userCats;
    _userEntries = result.keys.userEntries;
    _filter.events = result.events;
    // The cached map points were worked out from the events just replaced.
    _map.points.invalidate();
    _story = result.story;
    // The selection is carried over by id to the freshly loaded event, so the panel does not go on
    // showing the old data. It becomes null if the event is gone.
    _selected = _same(_selected);
    _applyPending();
    if (_sheetEvent) {
        _sheetEvent = _same(_sheetEvent);
        // An event that has vanished cannot be shown again, so the flag makes _refreshSheet close
        // the sheet instead of rebuilding it.
        if (!_sheetEvent) _sheetGone = true;
        _refreshSheet();
    }
    _loading = false;
    _rebuild();
    Q_EMIT loaded();
}

QCoro::Task<> TavirChronologyScreen::_loadJourneys() {
    QPointer<TavirChronologyScreen> self(this);
    JourneyDataList journeys;
    try {
        QCoro::Task<JourneyDataList> task = JourneyData::loadAll();
        journeys = co_await std::move(task);
    } catch (const std::exception& e) {
        // A failure here is only logged: the chronology goes on without journeys, and
        // journeysLoaded is still emitted so that a listener does not wait in vain.
        debugLog("CHRONO", QStringLiteral("journeys left out: error=") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    if (journeys) {
        if (std::optional<ChronoJourneys> j = chronoJourneyEvents(*journeys, _journeyLabelsEn, _journeyColors)) {
            _filter.journeyEvents = std::make_shared<const QList<EvPtr>>(j->events);
            _map.points.invalidate();
                    _filter.journeyGroups = j->groups;
        }
    }
    _rebuild();
    Q_EMIT journeysLoaded();
}

// Finds the current object for an event's id, looking through the chronology before the journeys.
// Gives null for a null event or an id that is in neither list.
EvPtr TavirChronologyScreen::_same(const EvPtr& ev) const {
    if (!ev) return nullptr;
    const QString id = ev->id();
    for (const EvList& list : {_filter.events, _filter.journeyEvents})
        for (const EvPtr& e : *list)
            if (e->id() == id) return e;
    return nullptr;
}

void TavirChronologyScreen::_applyPending() {
    if (_pendingSelId) {
        // A remembered id may since have been replaced, so it goes through the alias table first;
        // an id without an alias stands for itself.
        const QString id = ChronologyDocs::alias().value(*_pendingSelId, *_pendingSelId);
        for (const EvList& list : {_filter.events, _filter.journeyEvents}) {
            const auto it = std::find_if(list->cbegin(), list->cend(), [&](const EvPtr& e) { return e->id() == id; });
            if (it != list->cend()) {
                _selected = *it;
                break;
            }
        }
        // The id is used up whether or not an event was found, so a later load cannot override
        // what the user has selected by then.
        _pendingSelId.reset();
    }
    // An offset of 0 is where the list starts anyway, so there is nothing to go back to.
    if (_pendingScroll && *_pendingScroll > 0) {
        const double target = *_pendingScroll;
        _pendingScroll.reset();
        _scrollAttempts = 0;
        QPointer<TavirChronologyScreen> self(this);
        _pendingTarget = target;
        // _load calls this before its _rebuild, when the timeline does not have the new rows yet.
        // The zero timer moves the first attempt to after that rebuild.
        QTimer::singleShot(0, this, [self] {
            if (self) self->_goPending(0);
        });
    }
}

void TavirChronologyScreen::setPendingScrollEveryMsForTests(std::optional<int> ms) {
    pendingScrollEveryOverride() = ms;
}

// Waits for the timeline to be long enough before scrolling: with a target of 1200 and a maximum
// offset of 800 it tries again later. Attempts count from 0, so there are at most
// kPendingScrollRetries + 1 tries; after that the list stays where it is.
void TavirChronologyScreen::_goPending(int attempt) {
    _scrollAttempts = attempt + 1;
    if (_timeline && isVisible() && _timeline->maxOffset() >= _pendingTarget) {
        _timeline->setOffset(_pendingTarget);
        return;
    }
    if (attempt >= kPendingScrollRetries) return;
    QTimer::singleShot(pendingScrollEveryOverride().value_or(kPendingScrollEveryMs), this, [this, attempt] { _goPending(attempt + 1); });
}

void TavirChronologyScreen::_onRsLink() {
    const QString now = _rsNow();
    // The hub's signal can come without a change that matters here; an equal signature saves a
    // full reload.
    if (now == _rsStamp) return;
    _rsStamp = now;
    (void)_load();
}

void TavirChronologyScreen::_onRemoteDb() { (void)_load(); }

void TavirChronologyScreen::_onLang() {
    // Fixed labels are retranslated by their stored functions, while chips, counts and the panel
    // get their language from being rebuilt.
    for (const auto& retext : std::as_const(_retexts))
        retext();
    _rebuild();
}

// Sets the text now and keeps the function for later language changes. The functions hold plain
// widget pointers, so register only widgets that live as long as the screen, not those that a
// rebuild replaces.
void TavirChronologyScreen::_retext(std::function<void()> retext) {
    retext();
    _retexts << std::move(retext);
}

// The language and the Korea switch can change at any time, so both are copied into the filter
// before each use. Take the shown list from here rather than from the filter directly.
QList<EvPtr> TavirChronologyScreen::_shown() {
    _filter.ko = koreanUi();
    _filter.koreaOn = ResearchDbHub::instance().koreaOn();
    return _filter._shown(_choices);
}

void TavirChronologyScreen::_moveChip(const QString& dragged, const QString& target) {
    const std::optional<QStringList> order = _filter._moveChip(dragged, target);
    // An empty result means that the drop changes nothing, so there is nothing to rebuild or
    // store.
    if (!order) return;
    _filter.chipOrder = *order;
    _rebuild();
    ListDbSyncService& store = ListDbSyncService::instance();
    // The new order is already on screen at this point; while the store is not ready it is simply
    // not written.
    if (!store.isReady()) return;
    Json list = Json::array();
    for (const QString& k : *order)
        list.push_back(k.toStdString());
    store.put(QStringLiteral("chronology_chip_order_v1"), JsonText::dump(list));
}

// Built-in colours win over journey colours, and a track known to neither is drawn grey.
QColor TavirChronologyScreen::_tColor(const QString& track) const {
    if (const auto it = builtInTrackColours().constFind(track); it != builtInTrackColours().cend()) return *it;
    return _journeyColors.value(track, QColor(0x616161));
}

// Outside Korean a journey's English label is tried first, then the group's. Korean, and names
// that neither table has, go to tavirTrackLabel.
QString TavirChronologyScreen::_tLabel(const QString& track) const {
    if (!koreanUi() && _journeyLabelsEn.contains(track)) return L10nService::instance().tE(_journeyLabelsEn.value(track));
    if (!koreanUi() && ChronologyFilter::groupLabelsEn().contains(track))
        return L10nService::instance().tE(ChronologyFilter::groupLabelsEn().value(track));
    return tavirTrackLabel(track);
}

// ---- layout ------------------------------------------------------------------------------

void TavirChronologyScreen::_buildList() {
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The width decides the layout, so the content must never enlarge the window it is given.
    root->setSizeConstraint(QLayout::SetNoConstraint);
    // In this mode only the one container is made; _rebuild returns early for it, before it
    // touches the list, chips or panel.
    if (_focusEventId) {
        _detailOnly = new QWidget(this);
        _detailOnly->setObjectName(QStringLiteral("chronoDetailOnly"));
        new QVBoxLayout(_detailOnly);
        _detailOnly->layout()->setContentsMargins(0, 0, 0, 0);
        root->addWidget(_detailOnly);
        return;
    }
    _listPane = new QWidget(this);
    _listPane->setObjectName(QStringLiteral("chronoListPane"));
    // The list takes what the panel leaves; its chips and rows never push the window wider.
    _listPane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* col = new QVBoxLayout(_listPane);
    col->setContentsMargins(10, 8, 10, 0);
    col->setSpacing(6);

    auto* head = new QHBoxLayout;
    auto* back = new QToolButton(_listPane);
    back->setObjectName(QStringLiteral("chronoBack"));
    back->setArrowType(Qt::LeftArrow);
    back->setAutoRaise(true);
    _retext([back] { back->setToolTip(koOrE("뒤로", "Back")); });
    connect(back, &QToolButton::clicked, this, &TavirChronologyScreen::_back);
    head->addWidget(back);
    head->addWidget(screenLabel(QStringLiteral("🕮"), QStringLiteral("chronoIcon"), 18, kAccent, 400, _listPane));
    QLabel* title = screenLabel(QString(), QStringLiteral("chronoTitle"), 17, QColor(0x1F2A30), 800, _listPane);
    _retext([title] { title->setText(koOrE("타비르 연대기", "Tavir chronology")); });
    head->addWidget(title, 1);
    auto* add = new QToolButton(_listPane);
    add->setObjectName(QStringLiteral("chronoAdd"));
    add->setText(QStringLiteral("＋"));
    add->setAutoRaise(true);
    _retext([add] { add->setToolTip(koOrE("연대기에 넣기", "Add to chronology")); });
    connect(add, &QToolButton::clicked, this, [this] { _editMine(); });
    head->addWidget(add);
    _countLabel = screenLabel(QString(), QStringLiteral("chronoCount"), 12, QColor(0x78838C), 700, _listPane);
    head->addWidget(_countLabel);
    col->addLayout(head);

    auto* searchRow = new QHBoxLayout;
    _search = new QLineEdit(_listPane);
    _search->setObjectName(QStringLiteral("chronoSearch"));
    _retext([s = _search] { s->setPlaceholderText(koOrE("제목·내용·인물·장소·연도 검색", "Search")); });
    _search->setClearButtonEnabled(false);
    _search->setText(_choices.query);
    // textEdited fires only for typing, not for setText or clear, so setQuery and resetFilters can
    // change the field without being called back.
    connect(_search, &QLineEdit::textEdited, this, &TavirChronologyScreen::setQuery);
    searchRow->addWidget(_search, 1);
    _reset = new QToolButton(_listPane);
    _reset->setObjectName(QStringLiteral("chronoReset"));
    _retext([r = _reset] { r->setText(koOrE("초기화", "Reset")); });
    _reset->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(_reset, &QToolButton::clicked, this, &TavirChronologyScreen::resetFilters);
    searchRow->addWidget(_reset);
    col->addLayout(searchRow);

    _chips = new QWidget(_listPane);
    _chips->setObjectName(QStringLiteral("chronoChips"));
    new FlowLayout(_chips, 6, 4);
    _chips->layout()->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_chips);
    _eraChips = new QWidget(_listPane);
    _eraChips->setObjectName(QStringLiteral("chronoEraChips"));
    new QVBoxLayout(_eraChips);
    _eraChips->layout()->setContentsMargins(0, 0, 0, 0);
    _eraChips->layout()->setSpacing(4);
    col->addWidget(_eraChips);

    auto* divider = new QFrame(_listPane);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E8E2D6;"));
    col->addWidget(divider);

    // _rebuild selects the pages by number, so the order of the addWidget calls is fixed: 0
    // loading, 1 no database, 2 the list, 3 nothing matches.
    _body = new QStackedWidget(_listPane);
    _body->setObjectName(QStringLiteral("chronoBody"));
    auto* progress = screenLabel(QStringLiteral("…"), QStringLiteral("chronoLoading"), 24, QColor(0x9E9E9E), 400, _body);
    progress->setAlignment(Qt::AlignCenter);
    _body->addWidget(progress);

    auto* empty = new QWidget(_body);
    empty->setObjectName(QStringLiteral("chronoEmpty"));
    auto* ecol = new QVBoxLayout(empty);
    ecol->addStretch(1);
    auto* big = screenLabel(QStringLiteral("🕮"), QStringLiteral("chronoEmptyIcon"), 56, QColor(0xB0A58F), 400, empty);
    big->setAlignment(Qt::AlignCenter);
    ecol->addWidget(big);
    auto* emptyTitle = screenLabel(QString(), QStringLiteral("chronoEmptyTitle"), 16, QColor(0x3E3A33), 700, empty);
    _retext([emptyTitle] { emptyTitle->setText(koOrE("연대기 DB 를 가져오면 보입니다", "Import the chronology DB to see it")); });
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyTitle->setWordWrap(true);
    ecol->addWidget(emptyTitle);
    auto* hint = screenLabel(QString(), QStringLiteral("chronoEmptyHint"), 12, QColor(0x78838C), 400, empty);
    _retext([hint] {
        hint->setText(koOrE("작은 연대기 DB(QRV_Tavir_Research_Chronology.qrvr) 또는 리서치 DB 를 가져오세요.",
                            "Import the small chronology DB (QRV_Tavir_Research_Chronology.qrvr) or a research DB."));
    });
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    ecol->addWidget(hint);
    auto* import = new QPushButton(empty);
    _retext([import] { import->setText(QStringLiteral("📂 ") + koOrE("DB 가져오기", "Import DB")); });
    import->setObjectName(QStringLiteral("chronoImport"));
    connect(import, &QPushButton::clicked, this, [this] { (void)_importDb(); });
    ecol->addWidget(import, 0, Qt::AlignHCenter);
    ecol->addStretch(2);
    _body->addWidget(empty);

    _timeline = new ChronoTimelineView(
        {[this](const QString& t) { return _tColor(t); }, [this](const QString& t) { return _tLabel(t); }}, _body);
    connect(_timeline, &ChronoTimelineView::activated, this, [this](const EvPtr& e) { _open(e); });
    // Lets the screen see Up and Down before the timeline does, so they step between events even
    // while the list has the focus.
    _timeline->installEventFilter(this);
    // The story's banner sits above the list it belongs to.
    auto* listPage = new QWidget(_body);
    auto* listCol = new QVBoxLayout(listPage);
    listCol->setContentsMargins(0, 0, 0, 0);
    listCol->setSpacing(0);
    _banner = _storyBanner(true);
    _banner->setParent(listPage);
    // The banner stays hidden until _rebuild finds that there is a story and that the filters suit
    // it.
    _banner->hide();
    listCol->addWidget(_banner);
    _timeline->setParent(listPage);
    listCol->addWidget(_timeline, 1);
    _body->addWidget(listPage);

    auto* none = screenLabel(QString(), QStringLiteral("chronoNoEvents"), 14, QColor(0x78838C), 400, _body);
    _retext([none] { none->setText(koOrE("맞는 사건이 없습니다", "No events")); });
    none->setAlignment(Qt::AlignCenter);
    _body->addWidget(none);
    col->addWidget(_body, 1);
    root->addWidget(_listPane, 1);

    // dx is negative when dragging left, so subtracting it widens the panel: 500 wide and dx = -30
    // gives 530. The drag starts from the clamped panelWidth() and not from the raw _panelWidth,
    // so the handle responds at once even when the stored width is outside the present limits.
    _handle = new PanelHandle(
        [this](int dx) {
            const double w = width();
            const double lo = std::min(0.48 * w, 340.0);
            const double hi = std::max(lo, 0.62 * w);
            _panelWidth = std::clamp(double(panelWidth()) - dx, lo, hi);
            _panel->setFixedWidth(panelWidth());
        },
        this);
    root->addWidget(_handle);
    _panel = new QWidget(this);
    _panel->setObjectName(QStringLiteral("chronoPanel"));
    _panel->setAutoFillBackground(true);
    QPalette pal = _panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    _panel->setPalette(pal);
    _panelLayout = new QVBoxLayout(_panel);
    _panelLayout->setContentsMargins(0, 0, 0, 0);
    root->addWidget(_panel);
}

// Limits the wanted width to the window. At 1200 the range is 340 to 744; at 600 the lower limit
// drops to 0.48 of the width, giving 288 to 372. The wish in _panelWidth is left alone, so a
// window made narrow and wide again gets its old panel width back.
int TavirChronologyScreen::panelWidth() const {
    // isHidden tells whether the panel itself was hidden, not whether it can be seen yet, so a
    // width is also found while the screen is still being set up.
    if (!_panel || _panel->isHidden()) return 0;
    const double w = width();
    const double lo = std::min(0.48 * w, 340.0);
    const double hi = std::max(lo, 0.62 * w);
    return int(std::clamp(_panelWidth, lo, hi));
}

// Brings the widgets in line with the state and may be called after any change to it. It first
// settles _wide and the selection, then the visibility of the panel, and fills the panel last,
// since each step reads what the one before has set.
void TavirChronologyScreen::_rebuild() {
    if (_focusEventId) {
        QLayoutItem* old;
        while ((old = _detailOnly->layout()->takeAt(0))) {
            if (QWidget* w = old->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete old;
        }
        _detailOnly->layout()->addWidget(_detailOnlyView());
        return;
    }
    _wide = width() >= kTwoPaneWidth;
    const QList<EvPtr> shown = _shown();
    _countLabel->setText(QString::number(shown.size()));
    // The single or multiple mode alone does not count as a filter, and resetFilters leaves it as
    // it is.
    _reset->setVisible(!_choices.query.isEmpty() || _choices.singleGroup != ChronologyFilter::all ||
                       !_choices.multiGroups.isEmpty() || _choices.eraIndex != -1);
    _rebuildChips();

    const QSet<QString> d = _filter._dSet(_choices);
    // Journeys are loaded before the chronology, so a chosen journey group can be listed while the
    // rest is still loading.
    const bool journeyChosen = std::any_of(d.cbegin(), d.cend(), [&](const QString& k) { return _filter.journeyGroups.contains(k); });
    if (_loading && !journeyChosen) _body->setCurrentIndex(0);
    else if (_filter.events->isEmpty() && shown.isEmpty()) _body->setCurrentIndex(1);
    else if (!shown.isEmpty()) _body->setCurrentIndex(2);
    else _body->setCurrentIndex(3);
    _timeline->setEvents(shown, koreanUi(), _wide);
    // The banner belongs to the unfiltered view or the Korean group, shown in Korean, and gives
    // way as soon as something is searched for.
    _banner->setVisible(koreanUi() && _story && _choices.query.isEmpty() &&
                        (d.contains(QStringLiteral("전체")) || d.contains(QStringLiteral("한국 타비르"))));

    // A wide window does not leave its panel empty: with nothing open, the first shown event is
    // selected. _panelClosed holds that back after the user has closed the panel.
    if (_wide && !_selected && !_storyOpen && !_tag && !_formOpen && !_panelClosed && !shown.isEmpty()) _selected = shown.first();
    _timeline->setSelected(_selected);
    const bool panel = _wide && (_selected || _storyOpen || _tag || _formOpen);
    _panel->setVisible(panel);
    _handle->setVisible(panel);
    // The width is asked for only after setVisible, because panelWidth gives 0 for a hidden panel.
    if (panel) _panel->setFixedWidth(panelWidth());
    _rebuildPanel();
}

void TavirChronologyScreen::_rebuildChips() {
    auto* flow = static_cast<FlowLayout*>(_chips->layout());
    while (QLayoutItem* item = flow->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A click on a chip leads here through _rebuild, so the chip may still be sending its
            // signal. It is hidden at once but deleted later, since deleting it now would destroy
            // the sender in the middle of the call.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const bool ko = koreanUi();
    // The single/multiple switch.
    for (const bool multi : {false, true}) {
        auto* seg = new QPushButton(multi ? koOrE("복수", "Multiple") : koOrE("단일", "Single"), _chips);
        seg->setObjectName(multi ? QStringLiteral("chronoMulti") : QStringLiteral("chronoSingle"));
        const bool on = _choices.multiMode == multi;
        seg->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid #7B5E2A; padding: 4px 10px;"
                                          " font-size: 12px; }")
                               .arg(on ? kAccent.name() : QStringLiteral("#FFFFFF"), on ? QStringLiteral("#FFFFFF") : kAccent.name()));
        connect(seg, &QPushButton::clicked, this, [this, multi] { setMultiMode(multi); });
        flow->addWidget(seg);
    }
    const QSet<QString> d = _filter._dSet(_choices);
    for (const QString& key : _filter._groupKeys()) {
        const bool movable = key != ChronologyFilter::all;
        auto* chip = new ChronoGroupChip(key, movable, [this, key](const QString& dragged) { _moveChip(dragged, key); }, _chips);
        const QString label = ko ? key : _tLabel(key);
        const bool selected = d.contains(key);
        // The tick is for multiple choice only, and the chip that stands for everything never gets
        // one.
        const bool check = _choices.multiMode && movable && selected;
        chip->setText((check ? QStringLiteral("✓ ") : QString()) + label + QStringLiteral("  ") + QString::number(_chipCnt(key)));
        chip->setLook(selected, check);
        connect(chip, &QPushButton::clicked, this, [this, key] { chooseGroup(key); });
        flow->addWidget(chip);
    }

    auto* eras = static_cast<QVBoxLayout*>(_eraChips->layout());
    while (QLayoutItem* item = eras->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Builds the chip for one era, or for all of them when the index is negative. The "all" chip
    // counts as selected while no era is chosen.
    const auto eraChip = [this](int index) {
        const bool selected = index < 0 ? _choices.eraIndex < 0 : _choices.eraIndex == index;
        const QColor c = index < 0 ? QColor(0x1F2A30) : _eraColor(index);
        auto* chip = new QPushButton(index < 0 ? koOrE("모든 시대", "All eras") : _eraShort(index));
        chip->setObjectName(QStringLiteral("chronoEraChip"));
        chip->setProperty("era", index);
        QColor border = c;
        border.setAlphaF(0.5);
        chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                                           " padding: 2px 7px; font-size: 11px; font-weight: %4; }")
                                .arg(selected ? c.name() : QStringLiteral("#FFFFFF"), selected ? QStringLiteral("#FFFFFF") : c.name(),
                                     border.name(QColor::HexArgb), index < 0 ? QStringLiteral("400") : QStringLiteral("700")));
        connect(chip, &QPushButton::clicked, this, [this, index] { chooseEra(index); });
        return chip;
    };
    // Two lines; a pane too narrow for a line wraps it rather than pushing the screen wider.
    for (const QList<int>& line : {QList<int>{-1, 0, 1, 2, 3}, QList<int>{4, 5, 6, 7, 8, 9}}) {
        auto* row = new QWidget(_eraChips);
        auto* flow = new FlowLayout(row, 5, 4);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const int i : line)
            flow->addWidget(eraChip(i));
        eras->addWidget(row);
    }
}

// Replaces the panel's whole content. The form comes before the story, the story before a selected
// event, and the tag list is shown when none of these is open.
void TavirChronologyScreen::_rebuildPanel() {
    // An open form keeps its edits across rebuilds; only its frame is made again.
    const bool keepForm = _formOpen && _form && _form->key() == QStringLiteral("mine_") + (_formEvent ? _formEvent->id() : QStringLiteral("new"));
    // The form sits inside the frame that is about to be deleted. Moving it to the panel first
    // saves it, and with it what the user has typed, from being deleted along with its parent.
    if (_form && keepForm) {
        _form->hide();
        _form->setParent(_panel);
    }
    // A rebuild of the same event's detail (a place picked on its map) stays where it was scrolled.
    const int offset = _formOpen || _storyOpen ? -1 : _detailOffsetIn(_panel, _selected);
    while (QLayoutItem* item = _panelLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The panel is not visible while the screen itself is still unshown, so the state is tested as
    // well before giving up.
    if (!_panel->isVisible() && !(_wide && (_selected || _storyOpen || _tag || _formOpen))) return;
    if (_formOpen) {
        QWidget* content = keepForm ? _form.data() : _mineForm(_formEvent, [this] { _closeForm(); });
        _panelLayout->addWidget(_panelFrame(content, [this] { _closeForm(); }, false, _panel));
        content->show();
        return;
    }
    if (_storyOpen) {
        _panelLayout->addWidget(_panelFrame(_storyView(_panel), [this] { closePanel(); }, false, _panel));
        return;
    }
    // An event opened from a tag list leaves _tag set. The event is preferred while it is
    // selected, and clearing the selection brings the list back.
    QWidget* content = _selected ? _detailNav(_selected, _panel) : static_cast<QWidget*>(new ChronoTagList(this, *_tag, _tagIsPlace, _panel));
    _panelLayout->addWidget(_panelFrame(content, [this] { closePanel(); }, false, _panel));
    if (_selected) _keepDetailOffset(content, offset);
}

void TavirChronologyScreen::closePanel() {
    _storyOpen = false;
    _formOpen = false;
    _formEvent = nullptr;
    _selected = nullptr;
    _tag.reset();
    // Without this flag the rebuild below would select the first event and open the panel again.
    _panelClosed = true;
    _rebuild();
}

// Puts a bar with stepping, edit and close buttons above the content and takes the content over as
// a child. `close` is what the close button runs; `detail` says that the frame belongs to the
// narrow layout's event sheet.
QWidget* TavirChronologyScreen::_panelFrame(QWidget* content, std::function<void()> close, bool detail, QWidget* parent) {
    auto* frame = new QWidget(parent);
    frame->setObjectName(QStringLiteral("chronoPanelFrame"));
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 4, 8, 0);
    // Only a frame that shows a single event gets the stepping bar, so a tag list, a form and the
    // other sheets leave this null.
    EvPtr current;
    if (_wide) current = _tag || _formOpen ? nullptr : _selected;
    else if (detail) current = _sheetEvent;
    const QList<EvPtr> shown = _shown();
    // An event that the present filters hide has no place in the list; at is then -1 and the
    // arrows and the counter are left out.
    const qsizetype at = current ? shown.indexOf(current) : -1;
    if (at >= 0) {
        auto* held = new HeldEvent(current, QStringLiteral("chronoFrameEvent"), frame);
        auto* prev = navButton(QStringLiteral("chronoFramePrev"), Qt::LeftArrow, koOrE("이전", "Previous"), frame);
        prev->setEnabled(at >= 1);
        connect(prev, &QToolButton::clicked, this, [this, held] { _step(held->ev, -1); });
        top->addWidget(prev);
        top->addWidget(screenLabel(QStringLiteral("%1 / %2").arg(at + 1).arg(shown.size()), QStringLiteral("chronoFrameCounter"), 12,
                                   QColor(0x78838C), 700, frame));
        auto* next = navButton(QStringLiteral("chronoFrameNext"), Qt::RightArrow, koOrE("다음", "Next"), frame);
        next->setEnabled(at < shown.size() - 1);
        connect(next, &QToolButton::clicked, this, [this, held] { _step(held->ev, +1); });
        top->addWidget(next);
    }
    top->addStretch(1);
    const EvPtr editable = _wide ? current : (detail ? _sheetEvent : nullptr);
    // Entries whose id starts with "jr_" get no edit button.
    if (editable && !editable->id().startsWith(QLatin1String("jr_"))) {
        auto* editHeld = new HeldEvent(editable, QStringLiteral("chronoEditEvent"), frame);
        auto* edit = new QToolButton(frame);
        edit->setObjectName(QStringLiteral("chronoEdit"));
        edit->setText(QStringLiteral("✎"));
        edit->setAutoRaise(true);
        edit->setStyleSheet(QStringLiteral("QToolButton { color: #7B5E2A; font-size: 16px; }"));
        edit->setToolTip(koOrE("이 항목 고치기", "Edit this entry"));
        connect(edit, &QToolButton::clicked, this, [this, editHeld, close] {
            // The event is copied out first, because close() can take the frame down and the
            // holder is the frame's child.
            const EvPtr editable = editHeld->ev;
            if (_wide) {
                _editMine(editable);
                return;
            }
            close();
            // The sheet leaves first; the form's sheet opens once it is gone.
            QTimer::singleShot(0, this, [this, editable] { _editMine(editable); });
        });
        top->addWidget(edit);
    }
    auto* closeButton = new QToolButton(frame);
    closeButton->setObjectName(QStringLiteral("chronoPanelClose"));
    closeButton->setText(QStringLiteral("✕"));
    closeButton->setAutoRaise(true);
    closeButton->setToolTip(koOrE("닫기", "Close"));
    connect(closeButton, &QToolButton::clicked, frame, [close] { close(); });
    top->addWidget(closeButton);
    col->addLayout(top);
    content->setParent(frame);
    col->addWidget(content, 1);
    return frame;
}

QWidget* TavirChronologyScreen::_detailNav(const EvPtr& ev, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("chronoDetailNav"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // A new event arriving by a step slides in; the first one simply shows.
    const bool stepped = _lastShownDetail && _lastShownDetail != ev;
    _lastShownDetail = ev;
    col->addWidget(new DetailSwitcher(new ChronoEventDetail(this, ev), _lastStep, stepped, box), 1);
    auto* bar = new QWidget(box);
    bar->setObjectName(QStringLiteral("chronoNavBar"));
    bar->setStyleSheet(QStringLiteral("#chronoNavBar { background: #FAF8F4; border-top: 1px solid #E8E2D6; }"));
    auto* row = new QHBoxLayout(bar);
    const QList<EvPtr> shown = _shown();
    // For an event outside the shown list i is -1: the counter is empty and both arrows are
    // disabled, while the detail itself is still shown.
    const qsizetype i = shown.indexOf(ev);
    const qsizetype n = shown.size();
    auto* held = new HeldEvent(ev, QStringLiteral("chronoNavEvent"), box);
    auto* prev = navButton(QStringLiteral("chronoNavPrev"), Qt::LeftArrow, koOrE("이전", "Previous"), bar);
    prev->setEnabled(i >= 1);
    connect(prev, &QToolButton::clicked, this, [this, held] { _step(held->ev, -1); });
    row->addWidget(prev);
    auto* counter = screenLabel(i < 0 ? QString() : QStringLiteral("%1 / %2").arg(i + 1).arg(n), QStringLiteral("chronoNavCounter"), 12,
                                QColor(0x78838C), 700, bar);
    counter->setAlignment(Qt::AlignCenter);
    row->addWidget(counter, 1);
    auto* next = navButton(QStringLiteral("chronoNavNext"), Qt::RightArrow, koOrE("다음", "Next"), bar);
    next->setEnabled(i >= 0 && i < n - 1);
    connect(next, &QToolButton::clicked, this, [this, held] { _step(held->ev, +1); });
    row->addWidget(next);
    col->addWidget(bar);
    return box;
}

QWidget* TavirChronologyScreen::_detailOnlyView() {
    // A single detail has no side panel, so links and tags opened from it must take the narrow
    // path and use sheets.
    _wide = false;
    if (_loading) {
        auto* ring = screenLabel(QStringLiteral("…"), QStringLiteral("chronoLoading"), 24, QColor(0x9E9E9E), 400, nullptr);
        ring->setAlignment(Qt::AlignCenter);
        return ring;
    }
    // The id may be an old one, so both its alias and the id as given are accepted below.
    const QString target = ChronologyDocs::alias().value(*_focusEventId, *_focusEventId);
    for (const EvList& list : {_filter.events, _filter.journeyEvents})
        for (const EvPtr& e : *list)
            if (e->id() == target || e->id() == *_focusEventId) return new ChronoEventDetail(this, e);
    auto* missing = screenLabel(koOrE("사건을 찾을 수 없습니다", "Event not found"), QStringLiteral("chronoNotFound"), 14,
                                QColor(0x78838C), 400, nullptr);
    missing->setAlignment(Qt::AlignCenter);
    missing->setContentsMargins(16, 16, 16, 16);
    return missing;
}

// ---- choices -----------------------------------------------------------------------------

void TavirChronologyScreen::setMultiMode(bool multi) {
    // Choosing the mode that is already on must not run the conversion, which would throw away
    // part of a multiple choice.
    if (multi == _choices.multiMode) return;
    if (multi) {
        _choices.multiGroups.clear();
        // The single group is carried over, except "all", which becomes an empty set.
        if (_choices.singleGroup != ChronologyFilter::all) _choices.multiGroups.insert(_choices.singleGroup);
    } else {
        // Several groups cannot fit in single mode, so the first in chip order is kept: with chips
        // A, B, C and the set {C, B} the result is B. An empty set gives "all".
        _choices.singleGroup = ChronologyFilter::all;
        for (const QString& k : _filter._groupKeys())
            if (_choices.multiGroups.contains(k)) {
                _choices.singleGroup = k;
                break;
            }
    }
    _choices.multiMode = multi;
    _rebuild();
}

void TavirChronologyScreen::chooseGroup(const QString& key) {
    if (!_choices.multiMode) _choices.singleGroup = key;
    else if (key == ChronologyFilter::all) _choices.multiGroups.clear();
    else if (_choices.multiGroups.contains(key)) _choices.multiGroups.remove(key);
    else _choices.multiGroups.insert(key);
    _rebuild();
}

void TavirChronologyScreen::chooseEra(int index) {
    if (index < 0) _choices.eraIndex = -1;
    else _choices.eraIndex = _choices.eraIndex == index ? -1 : index;
    _rebuild();
}

void TavirChronologyScreen::resetFilters() {
    // Clearing the field does not reach setQuery, so the query is reset separately and there is
    // just one rebuild.
    _search->clear();
    _choices.query.clear();
    _choices.singleGroup = ChronologyFilter::all;
    _choices.multiGroups.clear();
    _choices.eraIndex = -1;
    _rebuild();
}

void TavirChronologyScreen::setQuery(const QString& text) {
    _choices.query = text;
    // The field is written only when it differs; setting the same text again while the user types
    // would move the cursor to the end.
    if (_search && _search->text() != text) _search->setText(text);
    _rebuild();
}

// ---- opening and stepping ----------------------------------------------------------------

void TavirChronologyScreen::_open(const EvPtr& ev, bool keepTag) {
    if (!ev) return;
    ActivityLog::instance().markChrono(ev->id());
    // The wide layout shows the event in the panel, the narrow one in a new sheet. Both set
    // _selected, so the list marks the event either way.
    if (_wide) {
        // Focus goes to the screen so that Up and Down step through the events instead of going to
        // the search field.
        setFocus();
        _storyOpen = false;
        _formOpen = false;
        _formEvent = nullptr;
        _selected = ev;
        _panelClosed = false;
        // The tag is kept when the event was opened from a tag list, so backToTagList has a list
        // to return to.
        if (!keepTag) _tag.reset();
        _rebuild();
        return;
    }
    // Set before the sheet is built, because _panelFrame reads _sheetEvent for its counter and
    // edit button. The builder reads it again on each call, so after a step the same builder makes
    // the detail of the new event.
    _sheetEvent = ev;
    _selected = ev;
    _timeline->setSelected(ev);
    _sideSheet([this, ev](QWidget* parent) { return _detailNav(_sheetEvent ? _sheetEvent : ev, parent); }, true);
}

EvPtr TavirChronologyScreen::_neighbor(const EvPtr& ev, int offset) {
    return neighborIn(_shown(), ev, offset);
}

// Gives null when the event is not in the list or the step leaves it; there is no wrapping round.
// In a list of 5, index 4 with +1 gives 5, which is past the end.
EvPtr TavirChronologyScreen::neighborIn(const QList<EvPtr>& shown, const EvPtr& ev, int offset) {
    const qsizetype i = shown.indexOf(ev);
    if (i < 0 || i + offset < 0 || i + offset >= shown.size()) return nullptr;
    return shown[i + offset];
}

void TavirChronologyScreen::_step(const EvPtr& ev, int direction) {
    const QList<EvPtr> shown = _shown();
    const EvPtr n = neighborIn(shown, ev, direction);
    if (!n) return;
    // The direction has to be stored before the panel or the sheet is updated, since the sliding
    // detail reads it there.
    _lastStep = direction;
    if (!_wide) {
        _sheetEvent = n;
        _refreshSheet();
    }
    _selected = n;
    // Only the selection and the panel change: the list, chips and counts stay as they are.
    _timeline->setSelected(n);
    if (_wide && !_stepInPlace(n, shown)) _rebuildPanel();
    _reveal(n);
}

// Returns false before it has changed anything, so the caller can fall back to building the panel
// anew. It works only when the panel holds a plain event detail.
bool TavirChronologyScreen::_stepInPlace(const EvPtr& ev, const QList<EvPtr>& shown) {
    // The panel's detail shows the next event in its own widgets; anything else is built anew.
    if (_formOpen || _storyOpen || _tag || _panelLayout->count() != 1) return false;
    QWidget* frame = _panelLayout->itemAt(0)->widget();
    if (!frame) return false;
    // HeldEvent and DetailSwitcher have no meta-object of their own, so findChild cannot tell them
    // by type and relies on the object names. Those names must stay in step with _panelFrame and
    // _detailNav.
    auto* frameHeld = frame->findChild<HeldEvent*>(QStringLiteral("chronoFrameEvent"));
    auto* navHeld = frame->findChild<HeldEvent*>(QStringLiteral("chronoNavEvent"));
    auto* editHeld = frame->findChild<HeldEvent*>(QStringLiteral("chronoEditEvent"));
    auto* edit = frame->findChild<QToolButton*>(QStringLiteral("chronoEdit"));
    auto* switcher = static_cast<DetailSwitcher*>(frame->findChild<QWidget*>(QStringLiteral("chronoDetailSwitcher")));
    auto* detail = switcher ? qobject_cast<ChronoEventDetail*>(switcher->content()) : nullptr;
    const qsizetype at = shown.indexOf(ev);
    const bool editable = !ev->id().startsWith(QLatin1String("jr_"));
    // A frame built for an entry without an edit button cannot serve one that needs it, so it is
    // built again. The other way round works: the button is merely hidden below.
    if (!frameHeld || !navHeld || !detail || at < 0 || (editable && !editHeld)) return false;
    const QString counter = QStringLiteral("%1 / %2").arg(at + 1).arg(shown.size());
    for (const char* side : {"chronoFrame", "chronoNav"}) {
        const QString s = QString::fromLatin1(side);
        if (auto* prev = frame->findChild<QToolButton*>(s + QStringLiteral("Prev"))) prev->setEnabled(at >= 1);
        if (auto* next = frame->findChild<QToolButton*>(s + QStringLiteral("Next"))) next->setEnabled(at < shown.size() - 1);
        if (auto* label = frame->findChild<QLabel*>(s + QStringLiteral("Counter"))) label->setText(counter);
    }
    // The holders must move together; one left behind would make its buttons step from, or edit,
    // the event shown before.
    frameHeld->ev = ev;
    navHeld->ev = ev;
    if (editHeld) editHeld->ev = ev;
    if (edit) edit->setVisible(editable);
    // Keeps the next _detailNav from taking a mere rebuild of this event for a step.
    _lastShownDetail = ev;
    // The new event is filled in before the slide starts, so the old one is not seen coming in.
    detail->setEvent(ev);
    switcher->slideIn(_lastStep);
    return true;
}

void TavirChronologyScreen::_reveal(const EvPtr& ev) {
    if (_timeline) _timeline->reveal(ev);
}

// Returns true when the key is used up. That also holds at either end of the list, where _step
// does nothing but the list must not scroll instead.
bool TavirChronologyScreen::_onKey(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int d = event->key() == Qt::Key_Down ? 1 : event->key() == Qt::Key_Up ? -1 : 0;
    if (d == 0) return false;
    const EvPtr current = _wide ? _selected : _sheetEvent;
    if (!current) {
        // A wide window with nothing selected starts at the first event, whichever of the two keys
        // was pressed. The narrow layout leaves the key alone.
        if (!_wide) return false;
        const QList<EvPtr> shown = _shown();
        if (shown.isEmpty()) return false;
        _open(shown.first());
        _reveal(shown.first());
        return true;
    }
    _step(current, d);
    return true;
}

void TavirChronologyScreen::keyPressEvent(QKeyEvent* event) {
    if (_onKey(event)) return;
    if (event->key() == Qt::Key_Escape) {
        _back();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TavirChronologyScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _timeline && event->type() == QEvent::KeyPress && _onKey(static_cast<QKeyEvent*>(event))) return true;
    return QWidget::eventFilter(watched, event);
}

void TavirChronologyScreen::_back() {
    // One call undoes one layer: an open overlay is closed first, and only the next call leaves
    // the page.
    if (ModalOverlay::finishFrom(this, {})) return;
    DeskNavigator* nav = DeskNavigator::of(this);
    QWidget* page = DeskNavigator::pageOf(this);
    // The page is popped only if it is on top and is not the home page, so Back cannot close a
    // page that lies over this one or empty the desk.
    if (nav && page && page != nav->home() && nav->top() == page) nav->pop();
}

void TavirChronologyScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool wide = width() >= kTwoPaneWidth;
    // A full rebuild is needed only when the width crosses the two-pane limit, as _wide is settled
    // there. Otherwise the panel just has its width fitted to the new limits.
    if (!_focusEventId && wide != _wide) _rebuild();
    else if (_panel && _panel->isVisible()) _panel->setFixedWidth(panelWidth());
}

void TavirChronologyScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _memoKept = false;
    setFocus();
}

// ---- tags and sheets ---------------------------------------------------------------------

QList<EvPtr> TavirChronologyScreen::_tagEvents(const QString& name, bool isPlace) const {
    QList<EvPtr> out;
    // Only the chronology's own events are searched for the name; journey events are not part of a
    // tag list.
    for (const EvPtr& e : *_filter.events)
        if ((isPlace ? e->places() : e->people()).contains(name)) out << e;
    return out;
}

void TavirChronologyScreen::_openTag(const QString& name, bool isPlace) {
    if (_wide) {
        _storyOpen = false;
        _tag = name;
        _tagIsPlace = isPlace;
        // The panel prefers a selected event over a tag, so the selection has to go for the list
        // to appear.
        _selected = nullptr;
        _rebuild();
        return;
    }
    _sideSheet([this, name, isPlace](QWidget* parent) { return new ChronoTagList(this, name, isPlace, parent); }, false);
}

void TavirChronologyScreen::openFromTagList(const EvPtr& ev) {
    if (_wide) {
        _open(ev, true);
        return;
    }
    // The narrow layout puts a further sheet over the tag list, so closing the event uncovers the
    // list again. It is not a detail sheet and so has no stepping arrows.
    _sideSheet([this, ev](QWidget* parent) { return new ChronoEventDetail(this, ev, parent); }, false);
}

void TavirChronologyScreen::backToTagList() {
    // _tag was kept when the event was opened, so clearing the selection is enough to show the
    // list.
    _selected = nullptr;
    _rebuild();
}

void TavirChronologyScreen::_sideSheet(std::function<QWidget*(QWidget*)> content, bool detail) {
    // The slot is the sheet's lasting outer widget and the frame inside it can be replaced. The
    // sheet takes 0.86 of the width up to 560: 344 in a window of 400, but 560 in one of 800.
    auto* slot = new QWidget;
    slot->setObjectName(detail ? QStringLiteral("chronoDetailSheet") : QStringLiteral("chronoSheet"));
    slot->setAutoFillBackground(true);
    QPalette pal = slot->palette();
    pal.setColor(QPalette::Window, Qt::white);
    slot->setPalette(pal);
    auto* col = new QVBoxLayout(slot);
    col->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> guard(slot);
    // The close function is held by buttons and by a member and may be called after the sheet has
    // gone, hence the guarded pointer.
    const auto close = [guard] {
        if (guard) ModalOverlay::finishFrom(guard, {});
    };
    if (detail) {
        _detailSheet = slot;
        // The builder and the close function are stored so that _refreshSheet can make the content
        // again without closing the sheet.
        _detailSheetBuild = content;
        _detailSheetClose = close;
        col->addWidget(_panelFrame(content(slot), close, true, slot));
        connect(&_detailTick, &ChronoMapTick::changed, slot, [this, guard] {
            // The sheet refreshes on a tick only while it is the current detail sheet; an older
            // one still waiting to be deleted ignores it.
            if (guard && guard == _detailSheet) _refreshSheet();
        });
    } else {
        col->addWidget(_panelFrame(content(slot), close, false, slot));
        // Swipes are watched only after the frame is complete, because the filter goes on widgets
        // that already exist.
        watchSwipes(slot, new SheetSwipe(slot));
    }
    (void)SideDrawer::open(this, slot, SideDrawer::Side::right, true,
                           [](int w) { return std::min(int(0.86 * w), 560); });
}

void TavirChronologyScreen::_refreshSheet() {
    if (!_detailSheet) return;
    // Read before the old frame is hidden. After a step _sheetEvent is already the next event, so
    // no visible detail matches and the new one starts at the top.
    const int offset = _detailOffsetIn(_detailSheet, _sheetEvent);
    auto* col = static_cast<QVBoxLayout*>(_detailSheet->layout());
    while (QLayoutItem* item = col->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The event is gone, so the emptied sheet is closed from the event loop and nothing is built.
    // The flag is cleared first, so that it does not close the next sheet as well.
    if (_sheetGone) {
        _sheetGone = false;
        QPointer<QWidget> sheet = _detailSheet;
        QTimer::singleShot(0, sheet, [sheet] {
            if (sheet) ModalOverlay::finishFrom(sheet, {});
        });
        return;
    }
    QWidget* frame = _panelFrame(_detailSheetBuild(_detailSheet), _detailSheetClose, true, _detailSheet);
    col->addWidget(frame);
    _keepDetailOffset(frame, offset);
}

QCoro::Task<> TavirChronologyScreen::_importDb() {
    QPointer<TavirChronologyScreen> self(this);
    QCoro::Task<bool> manager = showResearchDbManager(this);
    const bool changed = co_await std::move(manager);
    // Nothing is reloaded if the manager was closed without a change.
    if (!self || !changed) co_return;
    // Shows the loading page in place of the import hint while the new data is read.
    self->_loading = true;
    self->_rebuild();
    QCoro::Task<> load = self->_load();
    co_await std::move(load);
}

// ---- maps --------------------------------------------------------------------------------

QWidget* TavirChronologyScreen::_eventMap(const EvPtr& ev, QWidget* parent) {
    const ChronoMapSources sources{&_extras->llIndex, *_filter.journeyEvents, *_filter.events};
    return ChronoEventMap::_eventMap(this, ev, _map, sources, parent);
}

void TavirChronologyScreen::_pickMap(int index) {
    // The choice is stored first, because the panel and the sheet are both rebuilt from it.
    _map.mapSel = index;
    if (_wide) _rebuildPanel();
    // The detail sheet follows the tick.
    _detailTick.bump();
}

void TavirChronologyScreen::_goPlaceMap(const QString& name) {
    const qsizetype at = _map.mapPlaces.indexOf(name);
    // A place that is not on a visible map cannot be picked there, so its tag list is opened
    // instead.
    if (at < 0 || !_map.mapKey || !_map.mapKey->isVisible()) {
        _openTag(name, true);
        return;
    }
    _pickMap(int(at));
    // Read again after _pickMap, since picking can rebuild the detail and replace the map widget
    // tested above.
    QWidget* block = _map.mapKey;
    if (!block) return;
    for (QWidget* up = block->parentWidget(); up; up = up->parentWidget())
        if (auto* detail = qobject_cast<ChronoEventDetail*>(up)) {
            detail->reveal(block, 0.15, 400);
            return;
        }
}

int TavirChronologyScreen::_detailOffsetIn(QWidget* holder, const EvPtr& ev) {
    if (!holder || !ev) return -1;
    for (ChronoEventDetail* d : holder->findChildren<ChronoEventDetail*>())
        if (d->event() == ev && d->isVisible()) return d->verticalScrollBar()->value();
    return -1;
}

void TavirChronologyScreen::_keepDetailOffset(QWidget* holder, int offset) {
    // Both -1, for nothing found, and 0, for the top, need no restoring.
    if (offset <= 0) return;
    for (ChronoEventDetail* d : holder->findChildren<ChronoEventDetail*>())
        d->keepOffset(offset);
}

// ---- the user's own entries -------------------------------------------------------------

void TavirChronologyScreen::_editMine(const EvPtr& ev) {
    // A null event opens the form for a new entry. The wide layout clears whatever else the panel
    // could show, so the form has it to itself; the narrow one puts the form in a sheet.
    if (_wide) {
        _storyOpen = false;
        _formOpen = true;
        _formEvent = ev;
        _selected = nullptr;
        _tag.reset();
        _panelClosed = false;
        _rebuild();
        return;
    }
    _sideSheet(
        [this, ev](QWidget* parent) {
            QWidget* form = _mineForm(ev, [this] { _closeForm(); });
            form->setParent(parent);
            return form;
        },
        false);
}

void TavirChronologyScreen::_closeForm() {
    if (!_wide) {
        // In the narrow layout the form's own sheet is closed, and the state of the panel is not
        // involved.
        if (_form) ModalOverlay::finishFrom(_form, {});
        return;
    }
    _formOpen = false;
    _formEvent = nullptr;
    _rebuild();
}

QWidget* TavirChronologyScreen::_mineForm(const EvPtr& ev, std::function<void()> done) {
    MineForm::Callbacks cb;
    // The form's callbacks can outlive the screen, so each of them tests this pointer before using
    // it.
    QPointer<TavirChronologyScreen> self(this);
    const auto finish = [self, done] {
        if (self && done) done();
    };
    cb.onCancel = finish;
    // Only the user's own entries get a delete callback, so the form of a built-in event has none.
    if (ev && ev->mine()) {
        const QString id = ev->id();
        cb.onDelete = [self, id, finish] {
            if (!self) return;
            // A deletion is written as a record with "del" set and not by leaving the id out, so
            // the store keeps a trace of it with its time.
            self->_writeMine(Json{{"id", id.toStdString()}, {"del", true}});
            finish();
            if (self) (void)self->_load();
        };
    }
    cb.onSave = [self, finish](Json entry) {
        if (!self) return;
        self->_writeMine(std::move(entry));
        finish();
        // Tested again because finish closes the form or its sheet and runs code outside this
        // function. The reload then brings the changed entry into the list.
        if (self) (void)self->_load();
    };
    // The captures of a coroutine lambda live in the lambda object and not in the coroutine, so
    // `self` is used only before the wait; what is needed during it is the local task.
    cb.onAddCategory = [self]() -> QCoro::Task<std::optional<QString>> {
        if (!self) co_return std::nullopt;
        QCoro::Task<std::optional<QString>> ask = self->_addCategory();
        co_return co_await std::move(ask);
    };
    std::optional<Json> entry;
    if (ev) entry = ev->map();
    auto* form = new MineForm(entry, _formTracks(), std::move(cb));
    _form = form;
    return form;
}

QStringList TavirChronologyScreen::_formTracks() const {
    QStringList out;
    const bool ko = koreanUi();
    for (const QString& t : ChronologyDocs::tracks())
        if (ko || t != ChronologyDocs::koreaTrack()) out << t;
    out << _filter.userCats;
    return out;
}

void TavirChronologyScreen::_writeMine(Json entry) {
    const QString id = JsonText::field(entry, "id");
    // The older record with this id is removed first, so saving an entry twice leaves one record
    // and the newest wins.
    _userEntries.removeIf([&](const Json& e) { return JsonText::field(e, "id") == id; });
    // Stamps every write, deletions included, with the current time.
    entry["_ts"] = nowMs();
    _userEntries << std::move(entry);
    // If the store cannot take it, the entry stays in _userEntries and the user is told that it
    // was not stored.
    if (!_saveMine()) _notStored();
}

bool TavirChronologyScreen::_saveMine() {
    ListDbSyncService& store = ListDbSyncService::instance();
    if (!store.isReady()) return false;
    // The whole list is written each time, so _userEntries must hold all records, including the
    // deletions, before this is called.
    Json list = Json::array();
    for (const Json& e : std::as_const(_userEntries))
        list.push_back(e);
    store.put(QStringLiteral("chronology_user_v1"), JsonText::dump(list));
    return true;
}

void TavirChronologyScreen::_notStored() {
    SnackBarHost::showMessage(this, koOrE("이 기기에 저장하지 못했습니다", "The entry was not stored on this device"));
}

void TavirChronologyScreen::_restore(const EvPtr& ev) {
    if (!ev) return;
    // Puts the same deletion record as the form's delete in place of the user's version of this
    // event.
    _writeMine(Json{{"id", ev->id().toStdString()}, {"del", true}});
    _selected = nullptr;
    _rebuild();
    (void)_load();
}

QCoro::Task<std::optional<QString>> TavirChronologyScreen::_addCategory() {
    QPointer<TavirChronologyScreen> self(this);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("chronoCategoryDialog"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);
    column->addWidget(screenLabel(koOrE("새 카테고리", "New category"), QStringLiteral("chronoCategoryTitle"), 16, QColor(0x1F2A30), 700, box));
    auto* field = new QLineEdit(box);
    field->setObjectName(QStringLiteral("chronoCategoryField"));
    field->setPlaceholderText(koOrE("예: 우리 지역 공동체", "e.g. Our local community"));
    field->setFixedWidth(320);
    column->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(koOrE("취소", "Cancel"), box);
    cancel->setObjectName(QStringLiteral("chronoCategoryCancel"));
    auto* ok = new QPushButton(koOrE("추가", "Add"), box);
    ok->setObjectName(QStringLiteral("chronoCategoryAdd"));
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    // Cancel answers with an invalid value, while the other answers carry the field's text, so the
    // two can be told apart after the wait.
    connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, QVariant()); });
    const auto answer = [box, field] { ModalOverlay::finishFrom(box, field->text()); };
    connect(ok, &QPushButton::clicked, box, answer);
    connect(field, &QLineEdit::returnPressed, box, answer);
    // The field is not on screen yet, so focus is asked for once the event loop runs and the
    // dialog is open.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    QCoro::Task<QVariant> dialog = ModalOverlay::open(this, box);
    const QVariant result = co_await std::move(dialog);
    const QString name = result.isValid() ? result.toString().trimmed() : QString();
    // A cancelled dialog and a name of nothing but spaces both end here without a category.
    if (name.isEmpty() || !self) co_return std::nullopt;
    // A name that already exists is not added twice but is still returned, so typing a known
    // category simply picks it.
    if (!self->_filter.userCats.contains(name) && !ChronologyDocs::tracks().contains(name)) {
        self->_filter.userCats << name;
        ListDbSyncService& store = ListDbSyncService::instance();
        if (store.isReady()) {
            Json list = Json::array();
            for (const QString& c : std::as_const(self->_filter.userCats))
                list.push_back(c.toStdString());
            store.put(QStringLiteral("chronology_cats_v1"), JsonText::dump(list));
        }
        // A hidden screen is not rebuilt; the new category is already in the filter for the next
        // rebuild.
        if (self->isVisible()) self->_rebuild();
    }
    co_return name;
}

// ---- memo --------------------------------------------------------------------------------

void TavirChronologyScreen::_restoreMemo() {
    // Each value is checked for its type before use, so a missing or unexpected one falls back to
    // its default instead of upsetting the screen.
    const QVariantMap& memo = chronoMemo();
    if (memo.isEmpty()) return;
    const QVariant group = memo.value(QStringLiteral("group"));
    // The remembered group may carry an older name, which legacyGroup turns into the present one.
    _choices.singleGroup = legacyGroup(group.typeId() == QMetaType::QString ? group.toString() : ChronologyFilter::all);
    const QVariant multi = memo.value(QStringLiteral("multi"));
    _choices.multiMode = multi.typeId() == QMetaType::Bool && multi.toBool();
    _choices.multiGroups.clear();
    const QVariant mSel = memo.value(QStringLiteral("mSel"));
    if (mSel.typeId() == QMetaType::QStringList || mSel.typeId() == QMetaType::QVariantList)
        for (const QVariant& v : mSel.toList())
            _choices.multiGroups.insert(v.toString());
    const QVariant era = memo.value(QStringLiteral("era"));
    bool ok = false;
    const int eraIndex = era.typeId() == QMetaType::Int || era.typeId() == QMetaType::LongLong ? era.toInt(&ok) : -1;
    // The eras run from 0 to 9, so a remembered 12 becomes -1, all eras.
    _choices.eraIndex = ok && eraIndex >= 0 && eraIndex <= 9 ? eraIndex : -1;
    const QVariant q = memo.value(QStringLiteral("q"));
    _choices.query = q.typeId() == QMetaType::QString ? q.toString() : QString();
    const QVariant sel = memo.value(QStringLiteral("sel"));
    // The event is not loaded yet, so only its id is kept until _applyPending can look it up.
    if (sel.typeId() == QMetaType::QString && !sel.toString().isEmpty()) _pendingSelId = sel.toString();
    const QVariant scroll = memo.value(QStringLiteral("scroll"));
    bool isNumber = false;
    const double y = scroll.typeId() == QMetaType::Double || scroll.typeId() == QMetaType::Int ||
                             scroll.typeId() == QMetaType::LongLong
                         ? scroll.toDouble(&isNumber)
                         : 0;
    // The list has no rows yet to scroll, so the offset waits for the load too; infinities and NaN
    // are dropped.
    if (isNumber && std::isfinite(y)) _pendingScroll = y;
}

void TavirChronologyScreen::_saveMemo() {
    QVariantMap& memo = chronoMemo();
    memo.insert(QStringLiteral("group"), _choices.singleGroup);
    memo.insert(QStringLiteral("multi"), _choices.multiMode);
    memo.insert(QStringLiteral("mSel"), QStringList(_choices.multiGroups.cbegin(), _choices.multiGroups.cend()));
    memo.insert(QStringLiteral("era"), _choices.eraIndex);
    memo.insert(QStringLiteral("q"), _choices.query);
    // In the narrow layout the event that counts is the one the sheet showed, not the selection in
    // the list.
    const EvPtr sel = _wide ? _selected : _sheetEvent;
    memo.insert(QStringLiteral("sel"), sel ? QVariant(sel->id()) : QVariant());
    double scroll = 0.0;
    if (_timeline && !_filter.events->isEmpty()) scroll = _timeline->offset();
    else if (_pendingScroll) scroll = *_pendingScroll;
    memo.insert(QStringLiteral("scroll"), scroll);
}

} // namespace zelvora

namespace zelvora {

// ---- the story ---------------------------------------------------------------------------

QWidget* TavirChronologyScreen::_storyBanner(bool ko) {
    auto* banner = new QPushButton(this);
    banner->setObjectName(QStringLiteral("chronoStoryBanner"));
    banner->setCursor(Qt::PointingHandCursor);
    banner->setVisible(ko);
    banner->setStyleSheet(QStringLiteral("QPushButton#chronoStoryBanner { border: none; border-radius: 14px; margin: 8px 12px;"
                                         " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #00695C, stop:1 #00897B); }"));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(14, 12, 14, 12);
    auto* flower = new QLabel(banner);
    flower->setFixedSize(76, 76);
    flower->setAlignment(Qt::AlignCenter);
    flower->setStyleSheet(QStringLiteral("background: white; border-radius: 10px;"));
    const QImage img(QDir(AssetBundle::rootFolder()).absoluteFilePath(QStringLiteral("assets/branding/tavir_flower.png")));
    // If the picture cannot be read, the white square stays empty and the banner keeps its layout.
    if (!img.isNull()) flower->setPixmap(QPixmap::fromImage(img.scaled(68, 68, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    row->addWidget(flower);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("한국 타비르 역사 — 정리본"), banner);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 15.5px; font-weight: 900;"));
    auto* line = new QLabel(QStringLiteral("1916년 신성한 계획 서한부터 오늘까지, 사진과 함께 한 번에 읽기"), banner);
    line->setStyleSheet(QStringLiteral("color: #B2DFDB; font-size: 12px;"));
    line->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    auto* chevron = new QLabel(QStringLiteral("›"), banner);
    chevron->setStyleSheet(QStringLiteral("color: white; font-size: 26px;"));
    row->addWidget(chevron);
    // The labels cover most of the button; letting the mouse pass through them makes the whole
    // banner clickable.
    for (QLabel* l : {flower, title, line, chevron}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    banner->setMinimumHeight(110);
    connect(banner, &QPushButton::clicked, this, [this] { _openStory(); });
    return banner;
}

void TavirChronologyScreen::_openStory() {
    if (_wide) {
        _storyOpen = true;
        // The panel shows the story before a selected event, but the selection is cleared as well,
        // so that the list does not mark an event that is not on show.
        _selected = nullptr;
        _panelClosed = false;
        _rebuild();
        return;
    }
    _sideSheet([this](QWidget* parent) { return _storyView(parent); }, false);
}

QWidget* TavirChronologyScreen::_storyView(QWidget* parent) {
    std::optional<QString> body;
    if (_story) {
        const nlohmann::ordered_json* b = JsonText::member(*_story, "body");
        // With no story at all the body stays empty as an optional; a story without a text body
        // gives an empty string, so the view can tell the two apart.
        body = b && b->is_string() ? QString::fromStdString(b->get<std::string>()) : QString();
    }
    QHash<QString, QString> byName;
    static const QRegularExpression kSlash(QStringLiteral("[/\\\\]"));
    for (const EvPtr& e : *_filter.events)
        for (const QString& ref : e->images()) {
            const QString name = ref.split(kSlash).last();
            // Pictures are looked up by bare file name, split at either kind of slash. If
            // "a/x.jpg" and "b/x.jpg" both occur, "x.jpg" leads to the first one met.
            if (!byName.contains(name)) byName.insert(name, ref);
        }
    return new ChronoStoryView(body, byName, _wide, parent);
}

} // namespace zelvora
