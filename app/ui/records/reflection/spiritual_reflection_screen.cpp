/*
 * Builds one scrolling page of activity cards, topics and a map, and keeps it in step with the
 * stores behind it. Data arrives through a single load coroutine, which replaces the held data and
 * then rebuilds the page; a change in a store leads either to a rebuild from what is held or to
 * another quiet load. A stack shows a busy bar or the page, and the loading flag decides which one
 * a rebuild brings up. The page is laid out for one viewport width, so a new width means a new
 * build, while a topic change swaps one panel in place where it can. Coroutines and timers may
 * outlast the screen, so they test a guarded pointer before they touch its fields again.
 */
#include "ui/records/reflection/spiritual_reflection_screen.h"

#include "services/library/bilingual_text.h"
#include "services/reading/gem_open.h"
#include "services/records/activity_log.h"
#include "services/records/json_list_store.h"
#include "services/records/reflection_tag_service.h"
#include "services/shell/shell_opener.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/reflect_tag_chips.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstdio>

namespace zelvora {
namespace {

// In pixels: a press at y = 40 triggers the refresh once the drag reaches y = 120.
constexpr int kReflectPullDistance = 80;
const QColor kReflectInk(0x26, 0x32, 0x38);
const QColor kReflectAccent(0x55, 0x70, 0x5F);

} // namespace

// The target becomes the parent, so the filter lives exactly as long as the widget it watches and
// needs no owner of its own.
ReflectTap::ReflectTap(QWidget* target, std::function<void()> action) : QObject(target), _action(std::move(action)) {
    target->installEventFilter(this);
    target->setCursor(Qt::PointingHandCursor);
}

// A tap is a left-button release inside the widget; dragging out before letting go cancels it. A
// handled tap is consumed, while other events pass on to the widget.
bool ReflectTap::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* e = static_cast<QMouseEvent*>(event);
        auto* w = static_cast<QWidget*>(watched);
        if (e->button() == Qt::LeftButton && w->rect().contains(e->position().toPoint()) && _action) {
            // The action may destroy the target, and this filter and its stored function with it.
            // The local copy keeps the running callable alive until it returns.
            const auto action = _action;
            action();
            return true;
        }
    }
    return false;
}

// Plain text format shows markup characters in the text as they are, instead of letting the label
// guess that the text is rich.
QLabel* SpiritualReflectionScreen::_plainLabel(QWidget* parent, const QString& text, int px, bool bold,
                                               const QColor& colour) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setBold(bold);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(colour.name()));
    return label;
}

SpiritualReflectionScreen::SpiritualReflectionScreen(ReflectionNav navigation, QWidget* parent)
    : QWidget(parent), nav(std::move(navigation)) {
    setObjectName(QStringLiteral("spiritualReflection"));
    setFocusPolicy(Qt::StrongFocus);
    _stack = new QStackedLayout(this);
    _progress = new QWidget(this);
    auto* pc = new QVBoxLayout(_progress);
    auto* bar = new QProgressBar(_progress);
    bar->setObjectName(QStringLiteral("reflectionProgress"));
    // An empty range turns the bar into a busy indicator, as the load reports no amount of
    // progress.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(160);
    pc->addStretch(1);
    pc->addWidget(bar, 0, Qt::AlignCenter);
    pc->addStretch(1);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("reflectionList"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Pull to refresh and the width check both depend on seeing the viewport's own events.
    _scroll->viewport()->installEventFilter(this);
    _stack->addWidget(_progress);
    _stack->addWidget(_scroll);
    _stack->setCurrentWidget(_progress);

    for (JsonListStore* s : {&studyBooks(), &studyMeets(), &serviceActs()})
        connect(s, &JsonListStore::changed, this, &SpiritualReflectionScreen::_tagsChanged);
    connect(&reflectTags(), &ReflectionTagService::changed, this, &SpiritualReflectionScreen::_tagsChanged);
    connect(&ListDbSyncService::instance(), &ListDbSyncService::changed, this, &SpiritualReflectionScreen::_remote);
    connect(&activityLog(), &ActivityLog::changed, this, &SpiritualReflectionScreen::_actChanged);
    // Asked for after the connection above, so a change signalled by this call reaches the screen.
    activityLog().load();
    (void)_load();
}

SpiritualReflectionScreen::~SpiritualReflectionScreen() = default;

QString SpiritualReflectionScreen::title() { return koOrE("정신적 성찰", "Spiritual Reflection"); }

// Must agree with _cardGrid on the 860 threshold and the gap of 14. A content width of 814 on a
// wide list gives two cards of (814 - 14) / 2 = 400; an odd remainder is dropped, so the pair
// never exceeds the content.
int SpiritualReflectionScreen::cardWidth(int listWidth) {
    const int content = contentWidth(listWidth);
    return listWidth >= 860 ? (content - 14) / 2 : content;
}

QString SpiritualReflectionScreen::_t(const QString& ko, const QString& en) { return koOrE(ko, en); }

// At most one load runs at a time. A call made during a load only flags another round and returns,
// so its caller does not wait for the result. A call that is not quiet still brings up the busy
// bar first, even when it joins a quiet load, and the running load takes the bar down at its end.
QCoro::Task<> SpiritualReflectionScreen::_load(bool quiet) {
    if (!quiet) {
        _loading = true;
        _stack->setCurrentWidget(_progress);
    }
    if (_loadRunning) {
        _loadAgain = true;
        co_return;
    }
    _loadRunning = true;
    QPointer<SpiritualReflectionScreen> self(this);
    ReflectionData data;
    // Requests that arrive during a round share one flag: three of them cost one more round, not
    // three. The data of the last round is what gets shown.
    for (;;) {
        ++_runs;
        try {
            data = co_await ReflectionLoad::run();
        } catch (const std::exception& e) {
            std::printf("[SRL] load failed: error=%s\n", e.what());
        }
        // A screen that is gone gets nothing, and its fields are not touched.
        if (!self) co_return;
        if (!_loadAgain) break;
        _loadAgain = false;
    }
    // Nothing suspends between the last look at _loadAgain and this line, so a request cannot slip
    // in between and be lost.
    _loadRunning = false;
    _data = std::move(data);
    _itemsByKey.reset();
    // Documents created here are held by id until a load returns them itself; those not yet in the
    // loaded data stay.
    for (auto it = _madeDocs.begin(); it != _madeDocs.end();)
        it = _data.writingDocs.contains(it.key()) ? _madeDocs.erase(it) : std::next(it);
    // Has to be cleared before the rebuild, which would otherwise bring up the busy bar and build
    // nothing.
    _loading = false;
    _rebuild();
    Q_EMIT loaded();
}

// The message appears only if the screen still exists and is visible when the search ends, so a
// user who has left is not disturbed.
QCoro::Task<> SpiritualReflectionScreen::_openGem(nlohmann::ordered_json gem) {
    QPointer<SpiritualReflectionScreen> self(this);
    const bool opened = co_await openGemInBook(std::move(gem));
    if (!opened && self && self->isVisible())
        SnackBarHost::showMessage(self, _t(QStringLiteral("이 글의 책을 서재에서 찾지 못했습니다"),
                                           QStringLiteral("Could not find this passage’s book in the library")));
}

// The item is taken by value because the coroutine may suspend while a rebuild replaces the data
// it came from. A kind without a branch of its own needs a document and a handler; lacking either,
// nothing happens.
QCoro::Task<> SpiritualReflectionScreen::_open(ReflectionItem item) {
    if (item.kind == QLatin1String("dr")) {
        if (const auto reading = ReflectionLoad::tappedReading(item)) co_await reading->open();
    } else if (item.kind == QLatin1String("gem")) {
        auto task = _openGem(ReflectionLoad::gemOf(item));
        co_await std::move(task);
    } else if (item.kind == QLatin1String("bm")) {
        auto task = ShellOpener::openPara(item.bookCode, item.paraId, item.number);
        co_await std::move(task);
    } else if (item.doc && nav.openWriting) {
        // The copy lives in the coroutine frame, so the callable and its captures survive even if
        // the screen is destroyed during the wait.
        const auto openWriting = nav.openWriting;
        auto task = openWriting(*item.doc, item.kind != QLatin1String("w"));
        co_await std::move(task);
    }
}

// Creates a document only when none is given. If creation throws, the error is shown and neither
// the writing view nor a reload follows. Otherwise the quiet load at the end picks up what was
// written without showing the busy bar.
QCoro::Task<> SpiritualReflectionScreen::_writeDoc(std::optional<AgendaDoc> doc, std::function<AgendaDoc()> create) {
    QPointer<SpiritualReflectionScreen> self(this);
    if (!doc) {
        try {
            doc = create();
            _madeDocs.insert(doc->id, *doc);
        } catch (const std::exception& e) {
            SnackBarHost::showError(this, e);
            co_return;
        }
    }
    if (nav.openWriting) {
        const auto openWriting = nav.openWriting;
        auto task = openWriting(*doc, true);
        co_await std::move(task);
        if (!self) co_return;
    }
    co_await _load(true);
}

void SpiritualReflectionScreen::_tagsChanged() {
    // A load reads the lists again and rebuilds the page when it ends.
    if (!_loadRunning) _rebuildShown();
}

// Merges a burst of calls into one step on a later turn of the event loop: fifty changes in one
// turn run the step once. The flag must be a field of this screen, since the timer holds a
// reference to it and relies on the guard to know that it still exists.
void SpiritualReflectionScreen::_onceLater(bool& pending, void (SpiritualReflectionScreen::*step)()) {
    if (pending) return;
    pending = true;
    QPointer<SpiritualReflectionScreen> self(this);
    QTimer::singleShot(0, this, [self, &pending, step] {
        if (!self) return;
        // Cleared before the step runs, so a change raised by the step itself can queue another
        // one.
        pending = false;
        (self->*step)();
    });
}

void SpiritualReflectionScreen::_remote() {
    // During a load the trigger asks for one more run at once; otherwise a burst of writes (a
    // seeding of many keys) costs one load, on the next turn of the event loop.
    if (_loadRunning)
        (void)_load(true);
    else
        _onceLater(_remotePending, &SpiritualReflectionScreen::_quietLoad);
}

void SpiritualReflectionScreen::_quietLoad() { (void)_load(true); }

void SpiritualReflectionScreen::_actChanged() { _onceLater(_actPending, &SpiritualReflectionScreen::_rebuildShown); }

// A hidden screen is not rebuilt, and during a visible load the rebuild is left to the end of that
// load.
void SpiritualReflectionScreen::_rebuildShown() {
    if (isVisible() && !_loading) _rebuild();
}

// The signal goes out first and the navigator is looked up from this widget afterwards, so a
// receiver must not delete the screen directly. Without a navigator the signal is all that
// happens.
QCoro::Task<> SpiritualReflectionScreen::_back() {
    Q_EMIT closeRequested();
    if (DeskNavigator* desk = DeskNavigator::of(this)) co_await desk->maybePop();
}

void SpiritualReflectionScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        (void)_back();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F5) {
        (void)_load();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool SpiritualReflectionScreen::eventFilter(QObject* watched, QEvent* event) {
    // Pull to refresh: a drag down, or wheel turns upward, past the top of the list.
    if (_scroll && watched == _scroll->viewport()) {
        if (event->type() == QEvent::Resize) _widthChanged();
        const bool atTop = _scroll->verticalScrollBar()->value() == 0;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (atTop) _pullFrom = static_cast<QMouseEvent*>(event)->position().toPoint().y();
            break;
        case QEvent::MouseMove:
            if (_pullFrom && static_cast<QMouseEvent*>(event)->position().y() - *_pullFrom >= kReflectPullDistance) {
                // Ends the gesture, so further movement in the same drag does not start another
                // load.
                _pullFrom.reset();
                (void)_load();
            }
            break;
        case QEvent::MouseButtonRelease:
            _pullFrom.reset();
            break;
        case QEvent::Wheel: {
            // A standard wheel notch is 120, so three notches upward at the top refresh.
            // Fine-grained wheels add up to the same 360; turning down or leaving the top starts
            // the count again.
            const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
            if (!atTop || dy <= 0) {
                _wheelPull = 0;
                break;
            }
            _wheelPull += dy;
            if (_wheelPull >= 3 * 120) {
                _wheelPull = 0;
                (void)_load();
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SpiritualReflectionScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _widthChanged();
}

// Reached from both the viewport's and this widget's resize events; the pending flag folds them
// into one rebuild. The timer compares the widths again, because the size may have returned to the
// built one by then.
void SpiritualReflectionScreen::_widthChanged() {
    // The page is laid out for one width; the list's own width settles after this widget's.
    if (_loading || _scroll->viewport()->width() == _builtWidth || _rebuildPending) return;
    _rebuildPending = true;
    QPointer<SpiritualReflectionScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->_rebuildPending = false;
        if (!self->_loading && self->_scroll->viewport()->width() != self->_builtWidth) self->_rebuild();
    });
}

QWidget* SpiritualReflectionScreen::_sectionTitle(const QString& icon, const QString& text) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* i = new QLabel(row);
    i->setPixmap(IconPainter::icon(IconFamily::line, icon, kReflectAccent, 20, 2).pixmap(20, 20));
    h->addWidget(i);
    QLabel* t = _plainLabel(row, text, 17, true, kReflectInk);
    h->addWidget(t, 1);
    return row;
}

QWidget* SpiritualReflectionScreen::_cardGrid(int listWidth) {
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("reflectCards"));
    auto* g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(14);
    const int columns = listWidth >= 860 ? 2 : 1;
    const QList<QWidget*> cards = {_prayerCard(),  _activityCard(), _studyCard(), _serviceCard(), _readingCard(),
                                   _dailyCard(),   _gemsCard(),     _pilgrimCard(), _finCard(),   _writingsCard()};
    // Fills row by row in list order: with two columns, index 3 lands in row 1, column 1; with one
    // column, it lands in row 3.
    for (int i = 0; i < cards.size(); ++i)
        g->addWidget(cards[i], i / columns, i % columns, Qt::AlignTop);
    for (int c = 0; c < columns; ++c)
        g->setColumnStretch(c, 1);
    return grid;
}

// Returned without a parent, for the scroll area to take over. The section and map boxes are
// remembered so that _rebuildTopics can change them without a new page.
QWidget* SpiritualReflectionScreen::_page() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("reflectionPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 14, 16, 28);
    column->setSpacing(0);

    const int listWidth = _scroll->viewport()->width();
    const int content = contentWidth(listWidth);
    column->addWidget(_header(content));
    column->addSpacing(14);
    QWidget* done = _sectionTitle(QStringLiteral("checklist"),
                                  _t(QStringLiteral("나는 무엇을 했나?"), QStringLiteral("What have I done?")));
    done->setObjectName(QStringLiteral("reflectionDoneTitle"));
    column->addWidget(done);
    column->addSpacing(8);
    column->addWidget(_kpis(content));
    column->addSpacing(14);
    column->addWidget(_cardGrid(listWidth));
    column->addSpacing(22);
    QWidget* insights = _sectionTitle(QStringLiteral("lightbulb"),
                                      _t(QStringLiteral("내가 얻은 성찰은 무엇인가?"), QStringLiteral("What insights have I gained?")));
    insights->setObjectName(QStringLiteral("reflectionInsightsTitle"));
    column->addWidget(insights);
    column->addSpacing(8);
    _sectionBox = _reflectSection();
    column->addWidget(_sectionBox);
    column->addSpacing(14);
    _mapBox = _mindMap(contentWidth(_scroll->viewport()->width()));
    column->addWidget(_mapBox);
    column->addStretch(1);
    return page;
}

// Takes the topic selected before the change, while _selTagId already holds the new one or none.
// Falls back to a full rebuild when the boxes are gone or the width no longer matches.
void SpiritualReflectionScreen::_rebuildTopics(const std::optional<QString>& before) {
    auto* section = _sectionBox ? qobject_cast<QBoxLayout*>(_sectionBox->layout()) : nullptr;
    if (_loading || !section || !_mapBox || _scroll->viewport()->width() != _builtWidth) {
        _rebuild();
        return;
    }
    const ReflectionTagService& store = reflectTags();
    const ReflectTag* selected = _selTagId ? store.byId(*_selTagId) : nullptr;
    const int scrollY = _scroll->verticalScrollBar()->value();
    // Only the chips of the two topics change; their sizes stay, so nothing moves around them.
    for (QWidget* box : {_sectionBox.data(), _mapBox.data()})
        for (ReflectTagChip* chip : box->findChildren<ReflectTagChip*>(QStringLiteral("reflectChip")))
            if (chip->tagId() == before || chip->tagId() == _selTagId)
                if (const ReflectTag* tag = store.byId(chip->tagId()))
                    _styleChip(chip, *tag, chip->tagId() == _selTagId, false);
    QWidget* old = _topicPanelBox;
    QWidget* fresh = selected ? _topicPanel(*selected) : nullptr;
    // Replacing keeps the panel's place in the layout. The call hands back the old layout item,
    // which the caller must delete; the old widget itself is untouched and is dealt with below.
    if (old && fresh)
        delete section->replaceWidget(old, fresh);
    else if (fresh)
        section->addWidget(fresh);
    if (old) {
        section->removeWidget(old);
        // Detaching takes the old panel off the page at once, while deletion waits for the event
        // loop, since the click being handled may come from inside that panel.
        old->setParent(nullptr);
        old->deleteLater();
    }
    if (fresh) fresh->show();
    _topicPanelBox = fresh;
    _scroll->verticalScrollBar()->setValue(scrollY);
}

void SpiritualReflectionScreen::_rebuild() {
    if (_loading) {
        _stack->setCurrentWidget(_progress);
        return;
    }
    const int scrollY = _scroll->verticalScrollBar()->value();
    _builtWidth = _scroll->viewport()->width();
    // Setting a new widget would delete the old page immediately, perhaps while one of its own
    // handlers is still running. Taking it out first allows a deferred deletion.
    QWidget* old = _scroll->takeWidget();
    _scroll->setWidget(_page());
    if (old) old->deleteLater();
    _stack->setCurrentWidget(_scroll);
    // The scroll bar clamps the value to its range, so a shorter page ends up at its bottom.
    _scroll->verticalScrollBar()->setValue(scrollY);
}

} // namespace zelvora
