/*
 * Checks that searches run on worker threads, that a requester gets only the answer to its newest
 * search, and that the search's own database connection follows a switch of workspace. Timing is
 * forced, not hoped for: test workers and a close observer stop at semaphores, so a test fixes
 * which step comes first. Flags written on the workers are read on the test thread once the
 * awaited search has ended. Hooks put into the shared service have to be taken out again, or they
 * would act on later searches. The last tests go through the search page itself.
 */
#include "search_fixture.h"
#include "search_screen_fixture.h"

#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "services/reading/scripture_search_service.h"
#include "support/await_task.h"
#include "support/qtry.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "util/state_error.h"

#include <QLineEdit>
#include <QListWidget>
#include <QObject>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QDir>
#include <QFile>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>

namespace zelvora::test {
namespace {

// The search worker with the requests for one term held on their thread until the test lets
// them go, so the test decides which request finishes last.
class HeldSearchWorker {
  public:
    // Installs itself as the worker for the whole service, so every search made while it lives
    // passes through it.
    explicit HeldSearchWorker(QString heldTerm, bool heldFails = false) : _state(std::make_shared<State>()) {
        _state->heldTerm = std::move(heldTerm);
        _state->fails = heldFails;
        // One thread waits at the gate; the other requests need one of their own.
        QThreadPool* pool = QThreadPool::globalInstance();
        if (pool->maxThreadCount() < 2) pool->setMaxThreadCount(2);
        ScriptureSearchService::instance().setWorkerForTests(worker());
    }
    // The gate opens first, since waiting for the pool with a request still held would never end.
    // Only when no request is running is the service's worker reset.
    ~HeldSearchWorker() {
        release();
        QThreadPool::globalInstance()->waitForDone();
        ScriptureSearchService::instance().setWorkerForTests({});
    }

    // Takes the mark a held request leaves on arrival. False after five seconds means that none
    // came, so a test fails instead of hanging.
    bool waitUntilHeld() { return _state->entered.tryAcquire(1, 5000); }
    // The exchange lets only the first call open the gate, so the destructor may call it again
    // after a test has. The gate gets a single permit and so lets one held request through.
    void release() {
        if (!_released.exchange(true)) _state->gate.release();
    }
    // Set after the query and before a planned failure is thrown, so it is true for a failed
    // request as well.
    bool heldFinished() const { return _state->finished.load(); }

  private:
    // Both semaphores start without permits: the worker signals on entered and blocks on gate
    // until the test releases it.
    struct State {
        QString heldTerm;
        bool fails = false;
        QSemaphore entered;
        QSemaphore gate;
        std::atomic<bool> finished{false};
    };
    // The function holds the shared state and not this object, so a request still under way keeps
    // what it uses alive. Terms other than the held one go straight to the real query.
    ScriptureSearchService::Worker worker() const {
        return [s = _state](Database& db, const QStringList& terms, bool any) {
            if (!terms.contains(s->heldTerm)) return ScriptureSearch::query(db, terms, any);
            s->entered.release();
            s->gate.acquire();
            QList<ScriptureSearch::Row> rows = ScriptureSearch::query(db, terms, any);
            s->finished.store(true);
            if (s->fails) throw std::runtime_error("the held search failed");
            return rows;
        };
    }

    std::shared_ptr<State> _state;
    std::atomic<bool> _released{false};
};

QStringList englishOf(const ScriptureSearchService::Hits& hits) {
    QStringList out;
    for (const auto& h : hits) out << h.en;
    return out;
}

// Three paragraphs in one book: "evening" finds two of them and "morning" one. The counts in the
// tests below start from these.
class SearchService : public SearchFixture {
  protected:
    void SetUp() override {
        SearchFixture::SetUp();
        const qint64 b = book(QStringLiteral("sv"), QStringLiteral("Service Book"));
        para(b, QStringLiteral("1"), QStringLiteral("the morning light"), QStringLiteral("아침"), 0);
        para(b, QStringLiteral("2"), QStringLiteral("the evening star"), QStringLiteral("저녁 별"), 1);
        para(b, QStringLiteral("3"), QStringLiteral("the evening light"), QStringLiteral("저녁 빛"), 2);
    }
    static ScriptureSearchService& service() { return ScriptureSearchService::instance(); }
    // Listed in reading order, as the paragraphs were added; comparisons with it check order as
    // well as content.
    static const QStringList& eveningHits() {
        static const QStringList hits{QStringLiteral("the evening star"), QStringLiteral("the evening light")};
        return hits;
    }
};

// Says whether the held older search ends with rows or with an exception. Neither may reach the
// caller once a newer search exists.
struct HeldOutcome {
    const char* label;
    bool fails;
};

// GoogleTest finds this by argument type and prints the label for a failed case in place of raw
// bytes.
void PrintTo(const HeldOutcome& c, std::ostream* os) {
    *os << c.label;
}

class SupersededSearch : public SearchService, public ::testing::WithParamInterface<HeldOutcome> {};

// Both searches have the same requester. The older is known to be held before the newer starts, so
// the newer surely replaces a search already running.
TEST_P(SupersededSearch, OnlyTheNewestRequestIsAnsweredThoughTheOlderFinishesLast) {
    HeldSearchWorker held(QStringLiteral("morning"), GetParam().fails);
    QObject requester;
    auto slow = service().search(&requester, {QStringLiteral("morning")}, false);
    ASSERT_TRUE(held.waitUntilHeld());
    auto fast = service().search(&requester, {QStringLiteral("evening")}, false);

    const auto fastHits = awaitTask(std::move(fast));
    ASSERT_TRUE(fastHits.has_value());
    EXPECT_EQ(englishOf(*fastHits), eveningHits());
    // Shows that the newer answer came while the older search was still held, which is the order
    // the test is about.
    EXPECT_FALSE(held.heldFinished());

    held.release();
    std::optional<ScriptureSearchService::Hits> slowHits;
    // For the failing case this is the main check: the error of a replaced search is dropped and
    // its caller gets an empty optional, just as with rows.
    EXPECT_NO_THROW(slowHits = awaitTask(std::move(slow)));
    EXPECT_TRUE(held.heldFinished());
    EXPECT_FALSE(slowHits.has_value());
}

// The label becomes part of the test's name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(SearchService, SupersededSearch,
                         ::testing::Values(HeldOutcome{"withHits", false}, HeldOutcome{"failing", true}),
                         [](const auto& info) { return std::string(info.param.label); });

// The newest request is judged for each requester apart: the second one's search leaves the first
// one's valid, and both get their rows.
TEST_F(SearchService, RequestsOfDifferentRequestersDoNotCompete) {
    HeldSearchWorker held(QStringLiteral("morning"));
    QObject first;
    QObject second;
    auto slow = service().search(&first, {QStringLiteral("morning")}, false);
    ASSERT_TRUE(held.waitUntilHeld());
    const auto fastHits = awaitTask(service().search(&second, {QStringLiteral("evening")}, false));
    ASSERT_TRUE(fastHits.has_value());
    EXPECT_EQ(englishOf(*fastHits), eveningHits());

    held.release();
    const auto slowHits = awaitTask(std::move(slow));
    ASSERT_TRUE(slowHits.has_value());
    EXPECT_EQ(englishOf(*slowHits), QStringList{QStringLiteral("the morning light")});
}

TEST_F(SearchService, ARequesterDestroyedMeanwhileGetsNoAnswer) {
    HeldSearchWorker held(QStringLiteral("morning"));
    auto requester = std::make_unique<QObject>();
    auto pending = service().search(requester.get(), {QStringLiteral("morning")}, false);
    ASSERT_TRUE(held.waitUntilHeld());
    // Destroyed while its search is surely on the worker, so the answer arrives after the
    // requester has gone. The caller then gets an empty optional, not an error.
    requester.reset();
    held.release();
    EXPECT_FALSE(awaitTask(std::move(pending)).has_value());
}

TEST_F(SearchService, AFailureOfTheNewestRequestReachesItsCaller) {
    HeldSearchWorker held(QStringLiteral("morning"), true);
    // Opened before the search begins, so the request finds the permit waiting, runs through
    // without a stop and throws.
    held.release();
    QObject requester;
    EXPECT_THROW(awaitTask(service().search(&requester, {QStringLiteral("morning")}, false)), std::exception);
    EXPECT_TRUE(held.heldFinished());
    // The failure leaves the requester free for the next search.
    const auto hits = awaitTask(service().search(&requester, {QStringLiteral("evening")}, false));
    ASSERT_TRUE(hits.has_value());
    EXPECT_EQ(englishOf(*hits), eveningHits());
}

TEST_F(SearchService, TheAnswerCountsAllMatchesPastTheListedOnes) {
    const qint64 b = book(QStringLiteral("many"), QStringLiteral("Many"));
    // One transaction around the 520 inserts spares a commit to disk for each.
    sessionDatabase()->sql().transaction([&] {
        for (int i = 0; i < 520; ++i)
            para(b, QString::number(i), QStringLiteral("the evening tide"), QStringLiteral("밀물"), i);
    });
    QObject requester;
    const auto found = awaitTask(service().searchWithTotal(&requester, {QStringLiteral("evening")}, false));
    ASSERT_TRUE(found.has_value());
    // The 520 new paragraphs and the two from SetUp make 522, though the list itself stops at the
    // row limit.
    EXPECT_EQ(found->total, 522);
    ASSERT_EQ(found->hits.size(), ScriptureSearch::kRowLimit);
    EXPECT_EQ(found->hits.first().en, eveningHits().first());
}

TEST_F(SearchService, AfterASwitchTheSearchReadsTheNewWorkspaceAndLetsTheOldFileGo) {
    QObject requester;
    // Besides checking the rows, this search makes the service open its own connection to the
    // first file, which the switch must then let go.
    ASSERT_EQ(awaitTask(service().search(&requester, {QStringLiteral("evening")}, false)).value().size(), 2);
    const QString oldFile = sessionDatabase()->sql().path();
    // SQLite keeps this journal beside the file while a connection in that mode is open, and
    // removes it when the last one closes cleanly. Its presence here gives its later absence a
    // meaning.
    ASSERT_TRUE(QFile::exists(oldFile + QStringLiteral("-wal")));

    auto& ws = DatabaseWorkspaceService::instance();
    const QString dir = QDir(TempHome::current()->path()).filePath(QStringLiteral("ws-other"));
    ASSERT_TRUE(QDir().mkpath(dir));
    ws.openWorkspace(ws.createWorkspace(QStringLiteral("other"), dir, false).id());
    ASSERT_NE(sessionDatabase()->sql().path(), oldFile);
    // No connection is left on the old file, so the one that closed (on a worker) folded its
    // journal back in.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(oldFile + QStringLiteral("-wal")), 30000);

    // Empty and not an error: the new workspace has no books yet. Rows from the old file here
    // would mean that the search still reads it.
    const auto hits = awaitTask(service().search(&requester, {QStringLiteral("evening")}, false));
    ASSERT_TRUE(hits.has_value());
    EXPECT_TRUE(hits->isEmpty());
    const qint64 b = book(QStringLiteral("nw"), QStringLiteral("New Book"));
    para(b, QStringLiteral("1"), QStringLiteral("an evening in the new workspace"), QStringLiteral("새"), 0);
    EXPECT_EQ(englishOf(awaitTask(service().search(&requester, {QStringLiteral("evening")}, false)).value()),
              QStringList{QStringLiteral("an evening in the new workspace")});
}

// The reader of the workspace left behind closes on a worker, since closing last folds the journal
// back into the file; a search of that file right after the switch back waits for it.
TEST_F(SearchService, TheOldReaderClosesOffTheUiThreadAndAReopenWaitsForIt) {
    // entered and go stop the close midway. let is set once the close may go on, and
    // letBeforeSearch keeps the value let had when the second search began to read.
    struct Close {
        QSemaphore entered;
        QSemaphore go;
        std::atomic<bool> onUi{false};
        std::atomic<bool> let{false};
        std::atomic<bool> searched{false};
        std::atomic<bool> letBeforeSearch{false};
    };
    const auto close = std::make_shared<Close>();
    QThread* uiThread = QThread::currentThread();
    // The held close and the search that waits for it each take a thread.
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->maxThreadCount() < 3) pool->setMaxThreadCount(3);
    // On the UI thread it only notes the fact and returns, because waiting there would block the
    // test that has to open the gate. On a worker it reports in and waits.
    service().setReaderCloseObserverForTests([close, uiThread] {
        if (QThread::currentThread() == uiThread) {
            close->onUi.store(true);
            return;
        }
        close->entered.release();
        // Bounded only so that a broken close cannot hang the run.
        close->go.tryAcquire(1, 60000);
        close->let.store(true);
    });
    QObject requester;
    // Gives the service a reader on the first file; without one the switch would have nothing to
    // close.
    ASSERT_EQ(awaitTask(service().search(&requester, {QStringLiteral("evening")}, false)).value().size(), 2);
    auto& ws = DatabaseWorkspaceService::instance();
    const std::optional<QString> first = ws.activeWorkspaceId();
    ASSERT_TRUE(first);
    const QString oldFile = sessionDatabase()->sql().path();
    const QString dir = QDir(TempHome::current()->path()).filePath(QStringLiteral("ws-away"));
    ASSERT_TRUE(QDir().mkpath(dir));
    ws.openWorkspace(ws.createWorkspace(QStringLiteral("away"), dir, false).id());
    // Goes on as soon as the close is seen on either thread, so a close on the UI thread fails the
    // next check at once and not after the full wait.
    QTRY_VERIFY_WITH_TIMEOUT(close->onUi.load() || close->entered.tryAcquire(), 30000);
    EXPECT_FALSE(close->onUi.load()) << "the old reader closed on the UI thread";

    // Goes back while the old reader is still held in its close, so the next search wants a file
    // whose reader has not finished closing.
    ws.openWorkspace(*first);
    ASSERT_EQ(sessionDatabase()->sql().path(), oldFile);
    // Copies let before it reads anything. If the search did not wait for the close, it would find
    // false here, as go has not been released.
    service().setWorkerForTests([close](Database& db, const QStringList& terms, bool any) {
        close->letBeforeSearch.store(close->let.load());
        close->searched.store(true);
        return ScriptureSearch::query(db, terms, any);
    });
    QCoro::Task<std::optional<ScriptureSearchService::Hits>> again =
        service().search(&requester, {QStringLiteral("evening")}, false);
    // The search either read at once or is waiting on its worker beside the held close.
    QTRY_VERIFY_WITH_TIMEOUT(close->searched.load() || pool->activeThreadCount() >= 2, 30000);
    close->go.release();
    const std::optional<ScriptureSearchService::Hits> hits = awaitTask(std::move(again), 30000);
    // Both hooks come out before the assert below, which could end the test and leave them in the
    // shared service.
    service().setReaderCloseObserverForTests({});
    service().setWorkerForTests({});
    EXPECT_TRUE(close->letBeforeSearch.load()) << "the search read the file while its old reader was closing";
    ASSERT_TRUE(hits.has_value());
    EXPECT_EQ(englishOf(*hits), eveningHits());
    // SQLite answers with the single word ok when it finds no damage, so the file came through the
    // close and the reopening whole.
    EXPECT_EQ(sessionDatabase()->sql().scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

// Opening a file and setting it up is work on the disk, which the search does on its worker.
TEST_F(SearchService, TheSearchsOwnConnectionIsOpenedOnItsWorker) {
    // Each flag starts at the value that fails its check, so a worker that was never called cannot
    // pass the test.
    struct Seen {
        std::atomic<bool> ownConnection{false};
        std::atomic<bool> openBefore{true};
        std::atomic<bool> onUiThread{true};
        std::atomic<bool> openAfter{false};
    };
    const auto seen = std::make_shared<Seen>();
    const Database* workspaceConnection = &sessionDatabase()->sql();
    QThread* uiThread = QThread::currentThread();
    service().setWorkerForTests([seen, workspaceConnection, uiThread](Database& db, const QStringList& terms, bool any) {
        // Compares addresses: the search must have a connection object of its own, not the one the
        // workspace uses.
        seen->ownConnection.store(&db != workspaceConnection);
        // Read before the query and again after it. False and then true shows that the connection
        // arrives closed and is opened by the query on this thread.
        seen->openBefore.store(db.isOpen());
        seen->onUiThread.store(QThread::currentThread() == uiThread);
        QList<ScriptureSearch::Row> rows = ScriptureSearch::query(db, terms, any);
        seen->openAfter.store(db.isOpen());
        return rows;
    });
    QObject requester;
    std::optional<ScriptureSearchService::Hits> hits;
    EXPECT_NO_THROW(hits = awaitTask(service().search(&requester, {QStringLiteral("evening")}, false)));
    service().setWorkerForTests({});
    ASSERT_TRUE(hits.has_value());
    EXPECT_EQ(englishOf(*hits), eveningHits());
    EXPECT_TRUE(seen->ownConnection.load());
    EXPECT_FALSE(seen->onUiThread.load());
    EXPECT_FALSE(seen->openBefore.load());
    EXPECT_TRUE(seen->openAfter.load());
}

TEST_F(SearchService, ASearchDoesNotWaitForWorkOnTheWorkspaceConnection) {
    // While the search reads, another thread holds the workspace connection, as a long import's
    // transaction does; it lets go when the search has read, or at last after a long wait.
    struct Held {
        QSemaphore start;
        QSemaphore taken;
        QSemaphore searched;
        std::atomic<bool> holding{false};
        std::atomic<bool> readWhileHeld{false};
    };
    const auto held = std::make_shared<Held>();
    std::thread holder([held, db = sessionDatabase()] {
        held->start.acquire();
        {
            // Takes the mutex of the workspace connection, so anything that needs that connection
            // has to wait until this block ends.
            std::lock_guard lock(db->sql().mutex());
            held->holding.store(true);
            held->taken.release();
            // If the search did need this lock, the wait runs out after 30 seconds, holding turns
            // false and the search can end. The test then fails on readWhileHeld and does not
            // hang. The search is awaited for 60 seconds, long enough for that.
            held->searched.tryAcquire(1, 30000);
            held->holding.store(false);
        }
    });
    service().setWorkerForTests([held](Database& db, const QStringList& terms, bool any) {
        held->start.release();
        // The query may start only when the lock is known to be taken; otherwise it could be over
        // before the holder got there and prove nothing.
        held->taken.acquire();
        QList<ScriptureSearch::Row> rows = ScriptureSearch::query(db, terms, any);
        held->readWhileHeld.store(held->holding.load());
        held->searched.release();
        return rows;
    });
    QObject requester;
    std::optional<ScriptureSearchService::Hits> hits;
    EXPECT_NO_THROW(hits = awaitTask(service().search(&requester, {QStringLiteral("evening")}, false), 60000));
    // If the worker never ran, the holder would still be waiting at start and join would block for
    // good. After a normal run these extra permits go unused.
    held->start.release();
    held->searched.release();
    holder.join();
    service().setWorkerForTests({});
    EXPECT_TRUE(held->readWhileHeld.load());
    ASSERT_TRUE(hits.has_value());
    EXPECT_EQ(englishOf(*hits), eveningHits());
}

// Uses no fixture, so that no workspace is opened for it. The preferences and the language texts
// are set up by hand because the expected message is looked up through them.
TEST(ScriptureSearchServiceWithoutWorkspace, FailsWithTheWorkspaceMessage) {
    // CTest gives each test a fresh process; run in one process with others, a workspace may be open.
    if (hasSessionDatabase()) GTEST_SKIP() << "a workspace is open in this process";
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    L10nService::instance().ensureLoaded();
    QObject requester;
    // Only a StateError is caught; another exception would fail the test, and so does an answer of
    // any kind.
    try {
        (void)awaitTask(ScriptureSearchService::instance().search(&requester, {QStringLiteral("light")}, false));
        ADD_FAILURE() << "a search without a workspace answered";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), L10nService::instance().tr(QStringLiteral("svcNoOpenDb")));
    }
}

// ---- through the page -------------------------------------------------------------------------

class SearchScreenSuperseded : public SearchScreen {
  protected:
    // Goes through the field and the button as a user would, so the page's own handling of a new
    // search is tested too.
    void type(const QString& text) {
        screen->findChild<QLineEdit*>(QStringLiteral("searchField"))->setText(text);
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("searchGo")), Qt::LeftButton);
    }
};

TEST_F(SearchScreenSuperseded, TheNewerSearchFillsThePageAndTheOlderOneLeavesItAlone) {
    // Adds a paragraph for the held term, so the older search has a row of its own that could
    // wrongly replace the page's six.
    para(books[0], QStringLiteral("9"), QStringLiteral("a slow dawn"), QStringLiteral("새벽"), 9, chapter);
    HeldSearchWorker held(QStringLiteral("dawn"));
    open();
    type(QStringLiteral("dawn"));
    ASSERT_TRUE(held.waitUntilHeld());
    // The first search is still held, so the page must show that it is working.
    EXPECT_TRUE(screen->busy());
    type(QStringLiteral("light"));
    // The page has to stop being busy when the newer search ends, although the older one is still
    // held on its thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->busy(); }, 15000));
    drainEvents();
    ASSERT_TRUE(screen->hits().has_value());
    EXPECT_EQ(screen->hits()->size(), 6);

    // The older search ends now; its answer must not replace the page's.
    held.release();
    // First the older worker ends, then the events it posted are handled. Looking at the page
    // before both would pass without its answer ever having arrived.
    QThreadPool::globalInstance()->waitForDone();
    drainEvents();
    EXPECT_TRUE(held.heldFinished());
    EXPECT_FALSE(screen->busy());
    ASSERT_TRUE(screen->hits().has_value());
    EXPECT_EQ(screen->hits()->size(), 6);
    EXPECT_EQ(cardCount(), 6);
    EXPECT_EQ(list("searchBooks")->count(), 4);

    // What the page remembers is the newer search too.
    open();
    ASSERT_TRUE(screen->hits().has_value());
    EXPECT_EQ(screen->hits()->size(), 6);
}

TEST(SearchScreenWithoutWorkspace, ASearchShowsTheWorkspaceMessage) {
    if (hasSessionDatabase()) GTEST_SKIP() << "a workspace is open in this process";
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    L10nService::instance().ensureLoaded();
    // Clears the search the page remembers between openings, so an earlier result cannot show up
    // as this page's hits.
    ScriptureSearchScreen::forgetLastSearchForTests();
    auto* screen = new ScriptureSearchScreen(std::nullopt, [](const Book&, std::optional<qint64>) {});
    const auto window = showWindowed(screen, QSize(1000, 700), true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    screen->findChild<QLineEdit*>(QStringLiteral("searchField"))->setText(QStringLiteral("light"));
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("searchGo")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->busy(); }, 15000));
    drainEvents();
    // No hits at all, which differs from an empty list: the search failed and did not merely find
    // nothing. The reason is shown in the snack bar.
    EXPECT_FALSE(screen->hits().has_value());
    TimedSnackBar* bar = SnackBarHost::of(window.get())->current();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->message(), L10nService::instance().tr(QStringLiteral("svcNoOpenDb")));
}

} // namespace
} // namespace zelvora::test
