/*
 * Runs the reading page of one book: it reads the paragraphs, narrows them to a chapter, shows
 * them as a list or page by page, and tracks progress, jumps, gestures and reading time. A read
 * fills the full list, the filter derives the shown rows, and the model and cell factory look at
 * those rows through pointers. Changes of settings, suggestions, chronology or source focus lead
 * to one rebuild, which replaces the state shared by the cells and picks the visible stack page.
 * Late results of asynchronous reads are recognised by generation counters and dropped. Jumps wait
 * until the page has been started, loaded and laid out.
 */
#include "ui/reader/mobile_reader.h"
#include "ui/reader/paragraph_final_text.h"
#include "services/analysis/paragraph_suggestion_store.h"
#include "services/analysis/sug_lang.h"
#include "services/library/bilingual_text.h"
#include "services/reading/book_paragraph_reader.h"
#include "services/reading/scripture_ui_tr.h"
#include "services/reading/src_focus.h"
#include "services/reading/viewer_prefs.h"
#include "services/records/activity_log.h"
#include "services/records/chronology_lookups.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/sync/sync_service.h"
#include "services/workspace/database_workspace_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "ui/common/paragraph_cell_factory.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/reader/paragraph_cell.h"
#include "ui/reader/pinch_text_scale.h"
#include "ui/reader/pointer_watch.h"
#include "ui/reader/reader_analysis.h"
#include "ui/reader/reader_place.h"
#include "ui/reader/src_copy_found_chip.h"
#include "ui/reader/suggestions/suggestion_review.h"
#include "ui/reader/wqm_reader_chrome.h"
#include "ui/shell/navigator.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"

#include "util/iso_time.h"
#include <QAbstractListModel>
#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {

constexpr int kBarHideMs = 3600;
constexpr int kBarHeight = 26;
// A pointer that moves farther than this from where it went down no longer counts as a tap.
constexpr double kTapSlop = 12;
constexpr qint64 kTapMs = 400;
// Scrolling moves the slider only past this change: with a scroll range of 10000 pixels, after
// more than 50.
constexpr double kProgressStep = 0.005;
// Added to the top inset when the topmost row is noted, so a row that barely shows under the
// covered edge is not taken as the reading place.
constexpr int kTopSkip = 40;

// A popup menu opened from something in the page's window outside the page: a menu of the bars laid
// over it. The page's own popups (its selection bar) do not count.
bool barMenuOpen(const QWidget* page) {
    const QWidget* popup = QApplication::activePopupWidget();
    const QWidget* owner = popup ? popup->parentWidget() : nullptr;
    return owner && owner->window() == page->window() && owner != page && !page->isAncestorOf(owner);
}

// Returns a reference so that setClockForTests can swap the function. Tap length and reading time
// use this clock; the timer that hides the bar does not.
std::function<qint64()>& readerClock() {
    static std::function<qint64()> clock = nowMs;
    return clock;
}


// The rows of the shown paragraphs; the cells read the paragraphs from the page.
class ReaderModel : public QAbstractListModel {
  public:
    // The model keeps only a pointer to the page's list. Whoever changes that list must call
    // resetRows afterwards, and the list must outlive the model.
    explicit ReaderModel(const QList<Paragraph>* rows) : _rows(rows) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_rows->size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= _rows->size() || role != Qt::UserRole) return {};
        return _rows->at(index.row()).id;
    }
    void resetRows() {
        beginResetModel();
        endResetModel();
    }
    // For rows that stay the same but must look different; changed rows need resetRows. An empty
    // list has no last index, so nothing is emitted for it.
    void touchAll() {
        if (!_rows->isEmpty()) emit dataChanged(index(0), index(int(_rows->size()) - 1));
    }

  private:
    const QList<Paragraph>* _rows;
};

class ReaderCellFactory : public ParagraphCellFactory {
  public:
    // Takes the address of the page's shared pointer, not a copy of it, so each new cell is given
    // the state of the latest _rebuild.
    ReaderCellFactory(const QList<Paragraph>* rows, const std::shared_ptr<const ParagraphCellShared>* shared)
        : _rows(rows), _shared(shared) {}
    QWidget* createCell(const QModelIndex& index, QWidget* parent) override {
        return new ParagraphCell(_rows->at(index.row()), *_shared, parent);
    }
    // From the text lengths, so a jump far into a long book lands close before it measures.
    int estimateHeight(const QModelIndex& index, int width) const override {
        const ParagraphCellShared& s = **_shared;
        const Paragraph& p = _rows->at(index.row());
        if (width <= 0) return 0;
        const double fs = s.fontSize;
        // Estimated line count, rounded up and zero for no text. At font size 20, 200 English
        // characters at 0.45 * 20 = 9 pixels each fill 1800 pixels, which is 6 lines at a width of
        // 300.
        const auto lines = [](qsizetype chars, double charWidth, double w) {
            return chars == 0 ? 0.0 : std::ceil(double(chars) * charWidth / std::max(1.0, w));
        };
        const qsizetype en = s.showEnglish ? p.bodyEn.size() : 0;
        // Beside shown English, the final text counts as at least a third of its length: 900
        // English characters and no Korean give 300. In a Korean-only view `en` is 0, so the real
        // length alone counts.
        const qsizetype ko = s.showFinal ? std::max(p.bodyKo.size(), en / 3) : 0;
        double h = 0;
        if (s.sideBySide && en > 0 && ko > 0) {
            const double col = (width - ParagraphCell::kSplitterWidth) / 2.0;
            // Side by side, the taller of the two columns sets the height.
            h = std::max(lines(en, 0.45 * 0.9 * fs, col) * 0.9 * fs * 1.5 * 1.17,
                         lines(ko, 0.95 * fs, col) * fs * 1.62 * 1.17);
        } else {
            // Stacked texts add up. The 6 English lines from the example at size 20 give 6 * 20 *
            // 1.5 * 1.17 = 210.6 before the fixed extras.
            h = lines(en, 0.45 * fs, width) * fs * 1.5 * 1.17 + lines(ko, 0.95 * fs, width) * fs * 1.62 * 1.17;
        }
        // A paragraph with nothing to show still gets a height of 1.
        if (h <= 0) return 1;
        return int(h + fs * 1.6 + ParagraphCell::kGapBelow + 16);
    }

  private:
    const QList<Paragraph>* _rows;
    const std::shared_ptr<const ParagraphCellShared>* _shared;
};

// The bottom slider over the page's background: shown at once on a wake, faded out slowly.
class ReaderProgressBar : public QWidget {
  public:
    explicit ReaderProgressBar(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("readerProgressBar"));
        setFixedHeight(kBarHeight);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 0);
        slider = new WqmProgressSlider(this);
        slider->setFixedHeight(kBarHeight);
        slider->setSeekable(true);
        row->addWidget(slider);
        // Qt's window opacity works for top-level windows only, so this child widget fades through
        // an effect whose opacity is animated.
        _effect = new QGraphicsOpacityEffect(this);
        _effect->setOpacity(1.0);
        setGraphicsEffect(_effect);
        _fade = new QPropertyAnimation(_effect, "opacity", this);
    }
    void setShown(bool shown) {
        if (shown == _shown) return;
        _shown = shown;
        // From the start of the fade-out the bar lets mouse events through, so a click meant for
        // what lies beneath is not caught by a vanishing slider.
        setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
        _fade->stop();
        _fade->setDuration(shown ? 200 : 900);
        // Starting from the present opacity lets a wake in the middle of a fade-out turn around
        // there, for example at 0.4, without a jump.
        _fade->setStartValue(_effect->opacity());
        _fade->setEndValue(shown ? 1.0 : 0.0);
        _fade->start();
    }
    bool shown() const { return _shown; }
    WqmProgressSlider* slider = nullptr;

  private:
    QGraphicsOpacityEffect* _effect;
    QPropertyAnimation* _fade;
    bool _shown = true;
};

} // namespace

struct MobileReader::State {
    MobileReaderInputs in;

    QList<Paragraph> all; // the book's paragraphs, read once per book and database
    // The rows on display, a subset of `all` or all of it. The model and the factory hold this
    // list's address, so refill it in place and do not move it elsewhere.
    QList<Paragraph> shown;
    bool loaded = false;
    std::optional<QString> error;
    quint64 readFrom = 0; // the token of the database `all` came from
    qint64 readBookId = 0;
    // Raised by each read; a result that comes back with an older number is dropped.
    quint64 readGeneration = 0;

    // Replaced as a whole by _rebuild and const from then on, so a cell never sees it change under
    // its hands.
    std::shared_ptr<const ParagraphCellShared> shared = std::make_shared<ParagraphCellShared>();
    std::unique_ptr<ReaderModel> model;
    std::unique_ptr<ReaderCellFactory> factory;

    QVBoxLayout* column = nullptr;
    QWidget* srcBar = nullptr;
    QStackedWidget* stack = nullptr;
    QWidget* busy = nullptr;
    QWidget* messagePage = nullptr;
    QLabel* message = nullptr;
    QPushButton* messageAction = nullptr; // shown where the message offers a way on
    bool noKorean = false;                // no paragraph of the shown ones has Korean text
    ParagraphListView* list = nullptr;
    ReaderProgressBar* bar = nullptr;
    QTimer barTimer;

    // The pointers down on the page, in the order they went down.
    QList<std::pair<int, QPointF>> pointers;
    // Set while a pinch is running, from the second pointer going down until fewer than two
    // remain. Scrolling of the list is off for the same span.
    std::optional<double> pinchStartDist;
    double pinchStartFont = 15;
    QPointF downPos;
    qint64 downAtMs = 0;
    // True from the first pointer going down until it strays too far, a second one joins, the
    // press is cancelled or it ends.
    bool tapCandidate = false;
    // Where the mouse rests, with no button held; none once it left the window.
    std::optional<QPointF> hoverPos;

    double progress = 0;
    bool barVisible = true;
    // Set once a jump target has been looked for, found or not, so a later load does not move the
    // reader again.
    bool jumpDone = false;
    // Row in `shown` still to be scrolled to; it waits here until the page is visible and the list
    // has a height.
    std::optional<int> pendingJump;
    // Paragraph taken from the last reading place. An explicit jump paragraph in the inputs wins
    // over it.
    std::optional<qint64> restoredParaId;
    bool started = false;
    bool wide = false;
    // Height of what lies over the page's top edge.
    int topInset = 0;
    // The global source focus, but only while it names this page's book and jump paragraph; worked
    // out afresh by _rebuild.
    std::optional<SrcFocus> focus;

    QHash<qint64, int> sugCounts;
    QHash<qint64, QString> sugLatest;
    // Events that cite each paragraph; a read started for an earlier book is dropped.
    std::shared_ptr<const QHash<qint64, QList<ChronoLite>>> chronoByPara;
    quint64 revGeneration = 0;
    QSet<qint64> sugDecided;
    // `_revRows`, `_revFlipped`, `_talkParaId` and the edit and talk state of the review.
    ReaderAnalysis* analysis = nullptr;
    bool revWide = false;
    qint64 readStartMs = 0;
    std::optional<QString> selText;
    RubySpanCache rubyCache;
};

void MobileReader::setClockForTests(std::function<qint64()> msClock) {
    // An empty function puts the real clock back.
    readerClock() = msClock ? std::move(msClock) : std::function<qint64()>(nowMs);
}

QString MobileReader::identity(const MobileReaderInputs& inputs, const QString& uiLanguage) {
    // Missing ids are written as -1 so that each part keeps its position. Book 7 without chapter
    // or jump, in view "both" with ruby on and UI language ko, gives 7:-1:both:true:-1:ko.
    return QStringList{QString::number(inputs.book.id),
                       inputs.chapterId ? QString::number(*inputs.chapterId) : QStringLiteral("-1"), inputs.viewMode,
                       inputs.ruby ? QStringLiteral("true") : QStringLiteral("false"),
                       inputs.jumpParaId ? QString::number(*inputs.jumpParaId) : QStringLiteral("-1"), uiLanguage}
        .join(QLatin1Char(':'));
}

MobileReader::MobileReader(MobileReaderInputs inputs, QWidget* parent)
    : QWidget(parent), _s(std::make_unique<State>()) {
    State& s = *_s;
    s.in = std::move(inputs);
    setObjectName(QStringLiteral("mobileReader"));
    setAutoFillBackground(true);

    s.column = new QVBoxLayout(this);
    s.column->setContentsMargins(0, 0, 0, 0);
    s.column->setSpacing(0);

    s.stack = new QStackedWidget(this);
    s.busy = new QWidget(s.stack);
    {
        auto* box = new QVBoxLayout(s.busy);
        auto* spinner = new QProgressBar(s.busy);
        spinner->setObjectName(QStringLiteral("readerLoading"));
        // A range from 0 to 0 turns a QProgressBar into a busy indicator without an end.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(120, 4);
        box->addStretch(1);
        box->addWidget(spinner, 0, Qt::AlignCenter);
        box->addStretch(1);
    }
    s.messagePage = new QWidget(s.stack);
    auto* messageBox = new QVBoxLayout(s.messagePage);
    s.message = new QLabel(s.messagePage);
    s.message->setObjectName(QStringLiteral("readerMessage"));
    s.message->setAlignment(Qt::AlignCenter);
    s.message->setWordWrap(true);
    s.messageAction = new QPushButton(s.messagePage);
    s.messageAction->setObjectName(QStringLiteral("readerMessageAction"));
    s.messageAction->setCursor(Qt::PointingHandCursor);
    s.messageAction->hide();
    connect(s.messageAction, &QPushButton::clicked, this, [this] {
        if (_s->in.onViewMode) _s->in.onViewMode(QStringLiteral("both"));
    });
    messageBox->addStretch(1);
    messageBox->addWidget(s.message);
    messageBox->addWidget(s.messageAction, 0, Qt::AlignHCenter);
    messageBox->addStretch(1);
    s.list = new ParagraphListView(s.stack);
    s.list->setObjectName(QStringLiteral("readerList"));
    s.list->setFrameShape(QFrame::NoFrame);
    // The list does not own its model or factory. Both live in State and point into it, which is
    // why the destructor deletes the list while State still exists.
    s.model = std::make_unique<ReaderModel>(&s.shown);
    s.factory = std::make_unique<ReaderCellFactory>(&s.shown, &s.shared);
    s.list->setCellFactory(s.factory.get());
    s.list->setModel(s.model.get());
    s.stack->addWidget(s.busy);
    s.stack->addWidget(s.messagePage);
    s.stack->addWidget(s.list);
    s.column->addWidget(s.stack, 1);

    s.bar = new ReaderProgressBar(this);
    s.column->addWidget(s.bar);
    connect(s.bar->slider, &WqmProgressSlider::dragged, this, [this](double v) { _seek(v); });

    s.barTimer.setSingleShot(true);
    s.barTimer.setInterval(kBarHideMs);
    connect(&s.barTimer, &QTimer::timeout, this, [this] {
        if (!isVisible()) return;
        // A bar under the pointer stays, so a click on it never lands on a fading bar.
        if (_s->hoverPos && _s->bar->geometry().contains(_s->hoverPos->toPoint())) {
            // The timer is single-shot, so it has to be started again to ask once more after
            // another interval.
            _s->barTimer.start();
            return;
        }
        _s->barVisible = false;
        _s->bar->setShown(false);
    });

    connect(s.list, &ParagraphListView::scrollOffsetChanged, this, [this](int) { _onScroll(); });
    connect(s.list, &ParagraphListView::scrollSettled, this, [this] { _noteTop(); });
    connect(s.list, &ParagraphListView::pageChanged, this, [this](int page) { _onPage(page); });

    auto* watch = new PointerWatch(this);
    watch->onDown = [this](int id, QPointF pos) { _onPointerDown(id, pos); };
    watch->onMove = [this](int id, QPointF pos) { _onPointerMove(id, pos); };
    watch->onUp = [this](int id, QPointF) { _onPointerUp(id, false); };
    // A cancelled pointer goes through the same cleanup as a lifted one but can never end as a
    // tap.
    watch->onCancel = [this](int id, QPointF) { _onPointerUp(id, true); };
    watch->onHover = [this](QPointF pos, bool overPage) { _onHover(pos, overPage); };
    watch->onHoverLeave = [this] { _s->hoverPos.reset(); };

    s.analysis = new ReaderAnalysis(this);
    s.analysis->reload = [this] { _loadSug(); };
    connect(s.analysis, &ReaderAnalysis::changed, this, [this] { _rebuild(); });

    const auto rebuild = [this] { _rebuild(); };
    connect(&ParagraphExtrasService::instance(), &ParagraphExtrasService::changed, this, rebuild);
    connect(&AppSettings::instance(), &AppSettings::changed, this, rebuild);
    connect(&ViewerPrefs::i(), &ViewerPrefs::changed, this, rebuild);
    connect(&ScriptureUiTr::instance(), &ScriptureUiTr::changed, this, rebuild);
    // The suggestion filter decides what the counts and texts hold.
    connect(&SugLang::changed(), &SugLangChanged::changed, this, [this] { _loadSug(); });
    connect(&DatabaseWorkspaceService::instance(), &DatabaseWorkspaceService::changed, this, [this] {
        // The workspace can report changes that leave the database the same. Only a token other
        // than the one `all` was read with makes the paragraphs outdated.
        if (BookParagraphReader::instance().databaseToken() != _s->readFrom) {
            _load();
            _loadSug();
        }
    });

    // Nothing is loaded yet, so this first rebuild brings up the busy page and gives the cells a
    // complete shared state before rows arrive.
    _rebuild();
    _load();
}

MobileReader::~MobileReader() {
    // Whole seconds read, without a restart: the page is going.
    if (_s->started) ActivityLog::instance().addReadSeconds(_readSeconds());
    // The children go first: the list still reaches the model, the factory and this page. A
    // blanket disconnect() here would also cut the style sheet's watch on this widget and leave
    // its cache pointing at freed memory.
    _s->barTimer.stop();
    // Direct children are enough, since deleting each one takes its own descendants along.
    const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        // Cuts the child's signals to this page first, so nothing it emits while being destroyed
        // runs a handler here.
        child->disconnect(this);
        delete child;
    }
}

ReaderAnalysis* MobileReader::analysis() const {
    return _s->analysis;
}

const MobileReaderInputs& MobileReader::inputs() const {
    return _s->in;
}

double MobileReader::progress() const {
    return _s->progress;
}

ParagraphListView* MobileReader::listView() const {
    return _s->list;
}

bool MobileReader::isLoaded() const {
    return _s->loaded;
}

bool MobileReader::jumpPending() const {
    return _s->pendingJump.has_value();
}

QTimer* MobileReader::progressBarTimer() const {
    return &_s->barTimer;
}

std::optional<QString> MobileReader::selectedText() const {
    return _s->selText;
}

bool MobileReader::progressBarShown() const {
    return _s->barVisible;
}

QWidget* MobileReader::sourceBar() const {
    return _s->srcBar;
}

QString MobileReader::messageText() const {
    // Empty unless the message page is on top; the label itself keeps its last text while the list
    // is shown.
    return _s->stack->currentWidget() == _s->messagePage ? _s->message->text() : QString();
}

const QList<Paragraph>& MobileReader::shownParagraphs() const {
    return _s->shown;
}

void MobileReader::setBook(const Book& book) {
    State& s = *_s;
    const bool other = book.id != s.in.book.id;
    s.in.book = book;
    // The same book with new data needs no new read; the cells just get the new Book through the
    // shared state.
    if (!other) {
        _rebuild();
        return;
    }
    if (s.started) {
        // The time so far is reported while the earlier book is still the marked one, so this must
        // come before markBook.
        _flushReadTime();
        ActivityLog::instance().markBook(book.id);
    }
    // These results belong to the earlier book's paragraphs. Clearing them at once keeps them from
    // showing until the new reads finish or if they fail.
    s.sugCounts.clear();
    s.sugLatest.clear();
    s.chronoByPara.reset();
    s.sugDecided.clear();
    _loadSug();
    _load();
    // Before the first show this read is left to _start, which makes it anyway.
    if (s.started) _loadRev();
}

// ---------------------------------------------------------------- start

void MobileReader::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The start work is done once, at the first show; coming back to the page only checks the
    // width and a waiting jump.
    if (!_s->started) _start();
    _checkWide();
    // A jump found while the page was hidden is run now, from the event loop, after this show
    // event has been handled.
    if (_s->pendingJump) QTimer::singleShot(0, this, [this] { _runPendingJump(); });
}

void MobileReader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _checkWide();
}

void MobileReader::_start() {
    State& s = *_s;
    s.started = true;
    const std::optional<ReaderPlace>& last = readerLastPlace();
    // The last place is restored only if a restore is pending, no explicit jump was asked for and
    // the place lies in this same book.
    if (readerRestorePending() && !s.in.jumpParaId && last && last->bookId == s.in.book.id)
        s.restoredParaId = last->paragraphId;
    // Uses up the pending restore even when no place was taken, so a page started later does not
    // restore it by surprise.
    readerRestorePending() = false;

    ActivityLog::instance().markBook(s.in.book.id);
    s.readStartMs = readerClock()();
    _loadSug();
    connect(&syncService(), &SyncService::librarySyncSignalChanged, this, [this] { _loadSug(); });
    wqmLoadColSplit();
    _wakeBar();
    // The top bars belong to the page's holder, which hides them on its own timer; while the
    // pointer rests on them or a menu of theirs is open, a hide is answered with a wake.
    if (Navigator* nav = Navigator::current()) {
        if (WqmReaderChrome* chrome = nav->readerChrome()) {
            connect(chrome, &WqmReaderChrome::changed, this, [this, chrome] {
                if (!chrome->visible() && isVisible() && _topBarsHeld() && _s->in.onWake) _s->in.onWake();
            });
        }
    }
    connect(&srcFocus(), &SrcFocusHolder::changed, this, [this] {
        if (isVisible()) _rebuild();
    });
    // Drops a source focus that does not belong to this page's book and jump paragraph. It is put
    // off to the event loop so that the resulting change signal arrives after the start is
    // complete.
    QTimer::singleShot(0, this, [this] {
        const std::optional<SrcFocus>& f = srcFocus().value();
        const MobileReaderInputs& in = _s->in;
        if (f && !(f->bookId == in.book.id && in.jumpParaId && f->paraId == *in.jumpParaId)) srcFocus().set(std::nullopt);
    });
    _loadRev();
    _rebuild();
    // The paragraphs may have arrived before the first show, when _maybeJump still turned back
    // because the page was not started. This call catches up on that.
    _maybeJump();
}

qint64 MobileReader::_readSeconds() const {
    // Whole seconds, rounded down: 5900 ms give 5. A clock that was set back gives 0 and not a
    // negative time.
    return std::max<qint64>(0, (readerClock()() - _s->readStartMs) / 1000);
}

void MobileReader::_flushReadTime() {
    const qint64 seconds = _readSeconds();
    // Counting starts again from here, so a later flush or the destructor does not report the same
    // seconds twice.
    _s->readStartMs = readerClock()();
    ActivityLog::instance().addReadSeconds(seconds);
}

void MobileReader::_loadSug() {
    // Read separately with its own error handling, so a failure there does not stop the counts
    // below from loading.
    _loadRevRows();
    try {
        // The members are assigned only after the read has succeeded. If it throws, the earlier
        // counts and texts stay and the page is not rebuilt.
        ReaderSuggestionState state = ParagraphSuggestionStore::instance().readerStateForBook(_s->in.book.id);
        _s->sugCounts = std::move(state.openCounts);
        _s->sugLatest = std::move(state.latestOpen);
        _s->sugDecided = std::move(state.decided);
    } catch (const std::exception& e) {
        debugLog("WQM", QStringLiteral("reader suggestions not read: ") + QString::fromUtf8(e.what()));
        return;
    }
    _rebuild();
}

void MobileReader::_loadRev() {
    // A QCoro task runs on after its handle is destroyed, so the result can be let go here.
    auto task = _loadRevTask();
    Q_UNUSED(task);
}

QCoro::Task<> MobileReader::_loadRevTask() {
    // Each read takes a new number. If a second read starts while the first is waiting, the
    // counter stands at 2 when the first returns with 1, and its result is dropped.
    const quint64 generation = ++_s->revGeneration;
    const qint64 bookId = _s->in.book.id;
    const QPointer<MobileReader> self(this);
    QHash<qint64, QList<ChronoLite>> byPara;
    try {
        byPara = co_await chronologyEventsForBook(bookId);
    } catch (const std::exception& e) {
        debugLog("WQM", QStringLiteral("reader chronology events not read: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    // Kept while the page exists, also under another page, so the chips are there when it shows again.
    if (!self || generation != self->_s->revGeneration) co_return;
    self->_s->chronoByPara = std::make_shared<const QHash<qint64, QList<ChronoLite>>>(std::move(byPara));
    self->_rebuild();
}

// Takes the paragraph by value because the coroutine is suspended while the review is open, and
// `shown` may be refilled in the meantime.
QCoro::Task<> MobileReader::_openSuggestions(Paragraph paragraph) {
    QPointer<MobileReader> self(this);
    QCoro::Task<bool> review =
        showSuggestionReview(this, paragraphFinalText(paragraph), paragraph.number.value_or(QString()).trimmed(),
                             paragraph.id, paragraph.bodyEn);
    const bool changed = co_await std::move(review);
    // The page can be closed during the review; after the await no member may be used before this
    // check.
    if (!self) co_return;
    if (changed) _loadSug();
    _rebuild();
}

void MobileReader::_loadRevRows() {
    try {
        // If this read throws, the analysis keeps the rows it had.
        _s->analysis->setRevRows(ParagraphSuggestionStore::instance().shownAnalysisRows(_s->in.book.id));
    } catch (const std::exception& e) {
        debugLog("WQM", QStringLiteral("reader analysis rows not read: ") + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------- paragraphs

void MobileReader::_load() {
    auto task = _loadTask();
    Q_UNUSED(task);
}

QCoro::Task<> MobileReader::_loadTask() {
    State& s = *_s;
    const quint64 generation = ++s.readGeneration;
    const qint64 bookId = s.in.book.id;
    QPointer<MobileReader> self(this);
    BookParagraphReader::Read read = co_await BookParagraphReader::instance().read(bookId);
    // Two checks after the await: the page may be gone, or a newer read may have started for
    // another book or database.
    if (!self || generation != _s->readGeneration) co_return;
    State& now = *_s;
    now.readFrom = read.database;
    now.readBookId = bookId;
    now.loaded = true;
    now.error = read.error;
    // A failed read empties the list, so paragraphs from an earlier read do not linger behind the
    // error.
    now.all = read.error ? QList<Paragraph>() : std::move(read.rows);
    // The order counts: _filter fills `shown`, _rebuild chooses the page from it and brings up the
    // list, and _maybeJump then looks for its row in `shown`.
    _filter();
    _rebuild();
    _maybeJump();
}

void MobileReader::_filter() {
    State& s = *_s;
    s.shown.clear();
    if (!s.in.chapterId) {
        s.shown = s.all;
    } else {
        for (const Paragraph& p : s.all)
            if (p.chapterId == s.in.chapterId) s.shown.append(p);
    }
    // False for an empty selection, which has its own message. One paragraph with final text is
    // enough to make it false.
    s.noKorean = !s.shown.isEmpty() && std::all_of(s.shown.cbegin(), s.shown.cend(), [](const Paragraph& p) {
        return paragraphFinalText(p).trimmed().isEmpty();
    });
    s.model->resetRows();
}

// ---------------------------------------------------------------- rebuild

void MobileReader::_checkWide() {
    const QSize w = window() ? window()->size() : size();
    // The shorter side decides, so a phone turned sideways at 900 by 400 stays narrow, while 800
    // by 600 counts as wide.
    const bool wide = std::min(w.width(), w.height()) >= 600;
    // The review of analysis proposals goes side by side from 800 wide.
    const bool revWide = w.width() >= 800;
    // Rebuilds only when one of the limits is crossed, since this runs on every resize.
    if (wide != _s->wide || revWide != _s->revWide) {
        _s->wide = wide;
        _s->revWide = revWide;
        _rebuild();
    }
}

void MobileReader::_rebuild() {
    State& s = *_s;
    const MobileReaderInputs& in = s.in;
    const std::optional<SrcFocus>& global = srcFocus().value();
    if (global && global->bookId == in.book.id && in.jumpParaId && global->paraId == *in.jumpParaId)
        s.focus = global;
    else
        s.focus.reset();

    // After a failed UI translation of the scripture the English text is shown and the final text
    // hidden, whatever the view mode says.
    const bool failed = ScriptureUiTr::active() && ScriptureUiTr::instance().failed();
    const ViewerPrefs& prefs = ViewerPrefs::i();
    auto shared = std::make_shared<ParagraphCellShared>();
    shared->book = in.book;
    shared->viewMode = in.viewMode;
    shared->ruby = in.ruby;
    shared->showEnglish = in.viewMode != QLatin1String("ko") || failed;
    shared->showFinal = in.viewMode != QLatin1String("en") && !failed;
    shared->sideBySide = s.wide && shared->showEnglish && shared->showFinal;
    // Cells draw 2 above the stored setting. Pinching works on the setting itself, without this
    // addition.
    shared->fontSize = AppSettings::instance().readerFontSize() + 2;
    shared->fontFamily = installedFontFamilyFor(prefs.fontFamily());
    shared->dark = prefs.isDark();
    shared->primary = shared->dark ? palette::kReaderInkDark : palette::kReaderInk;
    shared->secondary = shared->dark ? QColor(0xA8, 0xAE, 0xB6) : QColor(0x5A, 0x62, 0x6C);
    if (s.focus) {
        shared->focus = SpanFocus{s.focus->paraId, s.focus->anchorKey, s.focus->findText.value_or(QString()),
                                  s.focus->findTextAlt.value_or(QString())};
        shared->focusIsXref = srcFocusIsXref(s.focus);
    }
    shared->sugCounts = s.sugCounts;
    shared->sugLatest = s.sugLatest;
    shared->sugDecided = s.sugDecided;
    // Guarded by a QPointer because the callback is kept in the shared state, which can outlive
    // the page through its shared pointers.
    shared->onOpenSuggestions = [self = QPointer<MobileReader>(this)](const Paragraph& p) {
        if (self) (void)self->_openSuggestions(p);
    };
    // Points at the cache in State, so it survives rebuilds and the spans need not be worked out
    // again each time.
    shared->rubyCache = &s.rubyCache;
    shared->analysis = s.analysis;
    shared->onSearch = in.onSearch;
    shared->chronoByPara = s.chronoByPara;
    shared->onOpenChrono = in.onOpenChrono;
    const QPointer<MobileReader> self(this);
    shared->onSelection = [self](const std::optional<QString>& text) {
        if (self) self->_s->selText = text;
    };
    // The factory reads this member through its address, so cells created from here on get the new
    // state.
    s.shared = std::move(shared);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, prefs.bgColor());
    pal.setColor(QPalette::Base, prefs.bgColor());
    pal.setColor(QPalette::WindowText, s.shared->primary);
    setPalette(pal);
    s.list->viewport()->setAutoFillBackground(false);
    s.list->setAutoFillBackground(false);
    s.message->setPalette(pal);

    _rebuildSrcBar();

    const bool paged = prefs.paged();
    _applyPadding(paged);
    s.list->setFlow(paged ? ParagraphListView::Flow::page : ParagraphListView::Flow::list);

    const auto showMessage = [&s](const QString& text, const QString& action) {
        s.message->setText(text);
        s.messageAction->setText(action);
        s.messageAction->setVisible(!action.isEmpty());
        s.stack->setCurrentWidget(s.messagePage);
    };
    auto& l10n = L10nService::instance();
    // The order of the branches matters: a failed read also leaves `shown` empty, so the error is
    // tested before the message for no content.
    if (!s.loaded) {
        s.stack->setCurrentWidget(s.busy);
    } else if (s.error) {
        showMessage(l10n.tr(QStringLiteral("wqmErrorLabel")) + QStringLiteral(": ") + *s.error, QString());
    } else if (s.shown.isEmpty()) {
        showMessage(l10n.tr(QStringLiteral("wqmNoContent")), QString());
    } else if (s.noKorean && s.shared->showFinal && !s.shared->showEnglish) {
        // A Korean-only view of a book without Korean text would be a blank page.
        showMessage(l10n.tr(QStringLiteral("rdrNoKoreanText")),
                    in.onViewMode ? l10n.tr(QStringLiteral("rdrShowBothViews")) : QString());
    } else {
        s.stack->setCurrentWidget(s.list);
        // The rows are the same, only their look changed, so the model reports changed data and
        // not a reset.
        s.model->touchAll();
    }
}

void MobileReader::setTopInset(int px) {
    if (_s->topInset == px) return;
    _s->topInset = px;
    // Only the padding depends on the inset, so no full rebuild is needed.
    _applyPadding(ViewerPrefs::i().paged());
}

// The top margin starts below whatever lies over the page's top (the face's bar and band).
void MobileReader::_applyPadding(bool paged) {
    State& s = *_s;
    if (paged) {
        const int side = s.wide ? 30 : 18;
        // With an inset of 50 on a narrow page, paged text starts at 50 + 14 = 64.
        s.list->setContentPadding(QMargins(side, s.topInset + (s.wide ? 18 : 14), side, 0));
    } else {
        const int side = s.wide ? 28 : 16;
        s.list->setContentPadding(QMargins(side, s.topInset + (s.wide ? 14 : 10), side, 0));
    }
}

void MobileReader::_rebuildSrcBar() {
    State& s = *_s;
    delete s.srcBar;
    s.srcBar = nullptr;
    if (!s.focus) return;
    const bool dark = ViewerPrefs::i().isDark();
    const QColor fg = dark ? palette::kBlue100 : QColor(0x0D, 0x3C, 0x61);
    const QColor bg = dark ? QColor(0x0D, 0x2A, 0x45) : palette::kBlue50;
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("readerSourceBar"));
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, bg);
    pal.setColor(QPalette::WindowText, fg);
    pal.setColor(QPalette::ButtonText, fg);
    bar->setPalette(pal);
    // The theme's style sheet colours labels and buttons; the bar keeps its own pair.
    bar->setStyleSheet(QStringLiteral("#sourceBarMark, #sourceBarCaption, #sourceBarClose { color: %1; background: transparent; "
                                         "border: none; }")
                           .arg(fg.name()));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(8);
    auto* mark = new QLabel(QStringLiteral("\u21AA"), bar);
    mark->setObjectName(QStringLiteral("sourceBarMark"));
    row->addWidget(mark);
    const QString caption = koOrE(QStringLiteral("연결된 셀"), QStringLiteral("Linked cell")) + QLatin1Char(' ') +
                            s.focus->num + QStringLiteral(" \u00B7 ") + s.focus->focusLabel;
    auto* label = new QLabel(bar);
    label->setObjectName(QStringLiteral("sourceBarCaption"));
    label->setMinimumWidth(40);
    // With an ignored width hint the layout may make the label as narrow as its minimum of 40;
    // otherwise a long caption would force the page wider.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setText(caption);
    label->setToolTip(caption);
    // The uncut caption is kept here because the label's own text is replaced by the shortened one
    // below.
    label->setProperty("fullText", caption);
    row->addWidget(label, 1);
    if (!srcFocusIsXref(s.focus)) {
        if (QWidget* chip = srcCopyFoundChip(bar, *s.focus, fg)) row->addWidget(chip);
    }
    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("sourceBarClose"));
    close->setText(QStringLiteral("\u2715"));
    close->setAutoRaise(true);
    close->setToolTip(L10nService::instance().tr(QStringLiteral("readerCloseSourceTip")));
    close->setAccessibleName(close->toolTip());
    connect(close, &QToolButton::clicked, this, [] { srcFocus().set(std::nullopt); });
    row->addWidget(close);
    s.column->insertWidget(0, bar);
    s.srcBar = bar;
    // One line, cut with an ellipsis at the width it gets.
    QTimer::singleShot(0, label, [label] {
        label->setText(label->fontMetrics().elidedText(label->property("fullText").toString(), Qt::ElideRight,
                                                       std::max(0, label->width())));
    });
}

// ---------------------------------------------------------------- jumps and progress

void MobileReader::_maybeJump() {
    State& s = *_s;
    // Called after the start and after each load; the jump goes ahead at whichever call first
    // finds both done.
    if (!s.started || !s.loaded || s.jumpDone) return;
    const std::optional<qint64> jid = s.in.jumpParaId ? s.in.jumpParaId : s.restoredParaId;
    if (!jid) return;
    // Marked as done before the search, so a target outside the shown chapter is not looked for
    // again.
    s.jumpDone = true;
    for (int k = 0; k < s.shown.size(); ++k) {
        if (s.shown[k].id == *jid) {
            s.pendingJump = k;
            QTimer::singleShot(0, this, [this] { _runPendingJump(); });
            return;
        }
    }
}

void MobileReader::_runPendingJump() {
    State& s = *_s;
    // The jump stays pending while the page is hidden or the list has no height; the next show
    // event tries again.
    if (!s.pendingJump || !isVisible() || s.list->viewport()->height() <= 0) return;
    const int k = *s.pendingJump;
    s.pendingJump.reset();
    const int n = int(s.shown.size());
    // `shown` can have been refilled since the row was noted, so the index is checked against the
    // present count.
    if (k < 0 || k >= n) return;
    // Row 5 of 11 lies at 5 / 10 = 0.5. A single row gives 0 and avoids dividing by zero.
    const double f = n > 1 ? double(k) / (n - 1) : 0.0;
    if (s.list->flow() == ParagraphListView::Flow::page) {
        s.list->setCurrentPage(k);
    } else {
        // A rough jump by share of the scroll range comes first and brings the row near;
        // _centerJump then places it exactly.
        if (s.list->maxScrollOffset() > 0) s.list->setScrollOffset(int(std::lround(s.list->maxScrollOffset() * f)));
        _centerJump(k);
    }
    _setProgress(f);
    if (s.list->flow() != ParagraphListView::Flow::page) {
        // In list flow the real offset replaces the share counted in rows, since rows differ in
        // height. If nothing can scroll, the share by rows stays.
        const int max = s.list->maxScrollOffset();
        if (max > 0) _setProgress(double(s.list->scrollOffset()) / max);
    }
}

void MobileReader::_centerJump(int k) {
    State& s = *_s;
    // A restored reading place goes near the top, where the reader left off, while an explicit
    // jump goes to the middle.
    if (s.restoredParaId && !s.in.jumpParaId) {
        s.list->scrollToRow(k, 0.05);
        return;
    }
    s.list->scrollToRow(k, 0.5);
    // A row taller than 0.8 of the view would lose its beginning when centred. In a view of 600 a
    // row of 500 exceeds 480 and is placed again at 0.1.
    if (s.list->rowHeight(k) > 0.8 * s.list->viewport()->height()) s.list->scrollToRow(k, 0.1);
}

void MobileReader::_setProgress(double v) {
    // std::clamp does not correct NaN, so values that are not finite are turned into 0 first.
    if (!std::isfinite(v)) v = 0;
    _s->progress = std::clamp(v, 0.0, 1.0);
    _s->bar->slider->setValue(_s->progress);
}

void MobileReader::_onScroll() {
    State& s = *_s;
    // In paged flow _onPage reports the progress.
    if (s.list->flow() == ParagraphListView::Flow::page) return;
    _wakeBar();
    const int max = s.list->maxScrollOffset();
    if (max <= 0) return;
    const double ratio = double(s.list->scrollOffset()) / max;
    // Compared with the last value that was set, so small moves add up: from 0.5, a ratio of 0.504
    // changes nothing and 0.506 moves the slider.
    if (std::abs(ratio - s.progress) > kProgressStep) _setProgress(ratio);
}

void MobileReader::_onPage(int page) {
    State& s = *_s;
    _wakeBar();
    const int n = int(s.shown.size());
    // A page number is also a row of `shown`. It is checked because the list can report a page
    // while there are no rows.
    if (page >= 0 && page < n) readerLastPlace() = ReaderPlace{s.in.book.id, s.shown[page].id};
    _setProgress(n > 1 ? double(page) / (n - 1) : 0.0);
}

void MobileReader::_noteTop() {
    State& s = *_s;
    // Pages note their place in _onPage; without a height there is no topmost row to find.
    if (s.list->flow() == ParagraphListView::Flow::page || s.list->viewport()->height() <= 0) return;
    const int row = s.list->topmostVisibleRow(s.topInset + kTopSkip);
    if (row < 0 || row >= s.shown.size()) return;
    readerLastPlace() = ReaderPlace{s.in.book.id, s.shown[row].id};
}

void MobileReader::_seek(double v) {
    State& s = *_s;
    _wakeBar();
    const int n = int(s.shown.size());
    if (s.list->flow() == ParagraphListView::Flow::page) {
        // The bar shows the page it landed on, so a one-page book stays at 0.
        if (n == 0) return;
        // Rounds to the nearest page: 0.5 of 4 pages is 1.5, so page 2, and the bar then shows 2 /
        // 3.
        const int page = int(std::lround(std::clamp(v, 0.0, 1.0) * (n - 1)));
        s.list->setCurrentPage(page);
        _setProgress(n > 1 ? double(page) / (n - 1) : 0.0);
    } else {
        // Set before scrolling, so the _onScroll that follows finds almost the same ratio and
        // leaves the slider where the finger holds it.
        _setProgress(v);
        s.list->setScrollOffset(int(std::lround(v * s.list->maxScrollOffset())));
    }
}

void MobileReader::_wakeBar() {
    State& s = *_s;
    if (!s.barVisible) {
        s.barVisible = true;
        s.bar->setShown(true);
    }
    // Each wake starts the interval afresh, so the bar hides only after that long without another
    // one.
    s.barTimer.start();
}

// ---------------------------------------------------------------- pointers

void MobileReader::_onHover(QPointF pos, bool overPage) {
    State& s = *_s;
    // Stored even when the pointer is not over the page, because _topBarsHeld and the bar's timer
    // rely on it.
    s.hoverPos = pos;
    // On a desktop the mouse moving over the text is what a tap is on a touch screen.
    if (!overPage) return;
    if (s.in.onWake) s.in.onWake();
    _wakeBar();
}

bool MobileReader::_topBarsHeld() const {
    const State& s = *_s;
    // Without an inset nothing lies over the page's top, so the pointer cannot be resting on bars
    // there.
    const bool onBars =
        s.hoverPos && s.topInset > 0 && QRectF(0, 0, width(), s.topInset).contains(*s.hoverPos);
    return onBars || barMenuOpen(this);
}

double MobileReader::_dist() const {
    const auto& p = _s->pointers;
    // Measures between the two pointers that went down first; further ones do not count, and fewer
    // than two give 0.
    if (p.size() < 2) return 0;
    const QPointF d = p[0].second - p[1].second;
    return std::hypot(d.x(), d.y());
}

void MobileReader::_onPointerDown(int id, QPointF pos) {
    State& s = *_s;
    bool found = false;
    for (auto& [pid, at] : s.pointers) {
        if (pid == id) {
            at = pos;
            found = true;
        }
    }
    // A second down for a known id only updates its position, so a pointer is never counted twice.
    if (!found) s.pointers.append({id, pos});
    if (s.pointers.size() == 1) {
        s.tapCandidate = true;
        s.downPos = pos;
        s.downAtMs = readerClock()();
    } else {
        s.tapCandidate = false;
    }
    if (s.pointers.size() == 2) {
        s.pinchStartDist = _dist();
        // The font size at the start of the pinch is kept, so each move scales from there and the
        // steps do not compound.
        s.pinchStartFont = AppSettings::instance().readerFontSize();
        PinchTextScale::suppressBriefly();
        // Two fingers would otherwise scroll the list while they change the text size;
        // _onPointerUp switches scrolling on again.
        s.list->setScrollEnabled(false);
    }
}

void MobileReader::_onPointerMove(int id, QPointF pos) {
    State& s = *_s;
    bool found = false;
    for (auto& [pid, at] : s.pointers) {
        if (pid == id) {
            at = pos;
            found = true;
        }
    }
    // Moves of a pointer that never went down on the page are ignored.
    if (!found) return;
    if (s.tapCandidate) {
        const QPointF d = pos - s.downPos;
        // Measured from where the pointer went down, not from its last position. A move by 9 and 8
        // is about 12.04 and ends the tap; 8 and 8 is about 11.3 and does not.
        if (std::hypot(d.x(), d.y()) > kTapSlop) s.tapCandidate = false;
    }
    if (s.pointers.size() == 2 && s.pinchStartDist) {
        PinchTextScale::suppressBriefly();
        if (const auto size = PinchTextScale::pinchedFontSize(s.pinchStartFont, *s.pinchStartDist, _dist()))
            AppSettings::instance().setReaderFontSize(*size);
    }
}

void MobileReader::_onPointerUp(int id, bool cancelled) {
    State& s = *_s;
    if (cancelled) s.tapCandidate = false;
    s.pointers.removeIf([id](const std::pair<int, QPointF>& p) { return p.first == id; });
    // A tap is decided when the last pointer lifts. After a pinch the flag is already false, so
    // lifting the fingers one by one does not wake the bars.
    if (s.pointers.isEmpty() && s.tapCandidate) {
        s.tapCandidate = false;
        // Only a short press wakes the bars: 399 ms does, 400 ms does not.
        if (readerClock()() - s.downAtMs < kTapMs) {
            if (s.in.onWake) s.in.onWake();
            _wakeBar();
        }
    }
    // Falling below two pointers ends the pinch, and the finger that remains can scroll again.
    if (s.pointers.size() < 2 && s.pinchStartDist) {
        s.pinchStartDist.reset();
        s.list->setScrollEnabled(true);
    }
}

} // namespace zelvora
