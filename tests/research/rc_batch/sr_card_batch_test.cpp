/*
 * Runs a card batch from its cells to its last counter, with a local server in place of the AI
 * provider. A test writes library paragraphs and a matching research file, picks cells by the
 * first letter of their uid, prepares a batch and starts it. Holding the server's answers freezes
 * the batch with a known number of requests open, so progress, spending, stopping and the panel
 * can be read at that point before the answers go out. Much of the state is process-wide
 * (preferences, settings, usage counters, card states), so the fixture sets it anew before each
 * test.
 */
#include "research/cards/cards_fixture.h"

#include "models/app_database.h"
#include "platform/credential_store.h"
#include "services/ai/deep_seek_service.h"
#include "services/ai/revision_rules/revision_rules_prefs.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/analysis/rev_engine.h"
#include "services/analysis/rev_usage_stats.h"
#include "services/research/cards/sr_card_batch.h"
#include "services/research/cards/sr_card_engine.h"
#include "services/research/cards/sr_card_refresh.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/research/cards/sr_card_auto.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "support/qtry.h"
#include "support/session_workspace.h"
#include "support/temp_home.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/research/sr_card_batch_dialog.h"
#include "ui/research/sr_card_batch_panel.h"

#include <QApplication>
#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora::test {
namespace {

// Milliseconds. An upper bound for waits that normally end much sooner, not a delay.
constexpr int kBatchWait = 60000;
// Each fitting card's final text lost its "언약": the card goes to the engine.
const QString kBatchAnswer = QStringLiteral(R"({"keywords_ko":["약속","모세"],"keywords_detail":[{"en":"covenant","ko":"약속"}],)"
                                       R"("meaning_ko":"새 뜻","people":[{"en":"Moses","ko":"모세"}],"note":"고침"})");
// 100,000 in and 10,000 out: US$0.225 at gpt-5's price.
const QJsonObject kBatchUsage{{QStringLiteral("prompt_tokens"), 100000}, {QStringLiteral("completion_tokens"), 10000}};

// A workspace whose research database holds `fits` fitting cards (f0, f1, …) whose Korean text the
// user changed, two cards to build and one card the library lacks; the primary provider on the
// AI stand-in is the card engine.
class CardBatch : public CardsTest {
  protected:
    // The base comes first, then the process-wide settings, then the database and the services
    // that work on it. The tables and the bridge have to be ready before cards() writes uids and
    // user notes.
    void SetUp() override {
        CardsTest::SetUp();
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        // Relies on the process-wide store being the fake one: for any other type the cast gives
        // null.
        dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance())
            ->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-test"));
        CredentialStore::instance().remove(RevEngine::kAnthropicKey);
        appSettings().load();
        appSettings().setDeepSeekApiUrl(server.url());
        model(QStringLiteral("gpt-5"));
        // Tests leave requests unanswered on purpose while they look at the running batch, so the
        // engine's own timeout must not end them in the meantime.
        revSetTimeoutForTests(std::chrono::seconds(60));
        db = openFreshSessionDatabase();
        KqzBridge::install(*db);
        ListDbSyncService::instance().ensureTableAndReload(*db);
        ParagraphExtrasService::instance().ensureTableAndReload(*db);
        // A new folder for each test, so that batch.qrvr and the research database never meet
        // files of an earlier one.
        folder = TempHome::current()->path() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QDir().mkpath(folder);
        ResearchDbHub::instance().init(folder);
        // The row id is kept because cards() binds it as book_id for the paragraphs it inserts.
        book = db->sql().insert(
            QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('gen', 'Genesis', '', 0)"));
        // These outlive a test. Row ids start again in a new database and the uids f0, b0 and so
        // on repeat, so entries left by an earlier test would be taken for this one's.
        srParaUidByPid().clear();
        srCardState().set({});
        srCardGlossFixed().set({});
        srCardSetAuto(true);
        srSetCardEngine(QStringLiteral("primary"));
        limit(std::nullopt);
        // The same answer and the same usage for every card, which lets the tests work out a
        // batch's cost as a multiple of US$0.225.
        server.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::chat(kBatchAnswer, QStringLiteral("stop"), kBatchUsage); };
        // Last, so that the shared counters hold only what the test itself spends; one test
        // compares them exactly.
        revUsage().reset();
    }
    // Takes back the process-wide timeout and user option and lets go of the session database
    // before the base tears down what it built.
    void TearDown() override {
        revSetTimeoutForTests(std::nullopt);
        Preferences::instance().remove(revrules::kUserOptsPref);
        setSessionDatabase(nullptr);
        CardsTest::TearDown();
    }

    static void model(const QString& name) { appSettings().setDeepSeekModel(name); }
    // Takes JSON rather than a double so that a test can store text or a negative number as the
    // limit: 0.5 is stored as {"spend_limit_usd":0.5}. Without a value the whole option goes. The
    // rules are loaded again in both cases, since changing the preference alone does not renew
    // what they hold.
    static void limit(std::optional<nlohmann::ordered_json> value) {
        if (value) Preferences::instance().setString(revrules::kUserOptsPref,
                                                     QString::fromStdString(nlohmann::ordered_json{{"spend_limit_usd", *value}}.dump()));
        else Preferences::instance().remove(revrules::kUserOptsPref);
        revisionRules().load();
    }

    // The library paragraphs and the research file; the cards in their order.
    QList<SrCell> cards(int fits) {
        // The research file is written as an SQL script; the rows for the cells are added to it
        // below, while the matching paragraphs go straight into the session database.
        QString sql = QStringLiteral(
            "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
            "INSERT INTO db_info VALUES ('kind', 'scripture'), ('uuid', 'sbatch'), ('version', '2');"
            "CREATE TABLE sr_book (book_uid TEXT, code TEXT, title_en TEXT, title_ko TEXT);"
            "INSERT INTO sr_book VALUES ('bkGen', 'gen', 'Genesis', '창세기');"
            "CREATE TABLE sr_cell (para_uid TEXT, book_uid TEXT, ch TEXT, num TEXT, pos INTEGER, keywords_en TEXT, "
            "keywords_ko TEXT, meaning_en TEXT, meaning_ko TEXT, people_json TEXT, events_json TEXT, "
            "keywords_detail_json TEXT, themes_en TEXT, themes_ko TEXT, crossrefs_json TEXT);");
        QStringList uids;
        int n = 0;
        // Adds one cell to the script and, if the library has it, the paragraph with the same uid.
        // The number n rises across all kinds, so with three fitting cards b0 is 4, b1 is 5 and
        // gone is 6.
        auto add = [&](const QString& uid, const QString& en, const QString& ko, const char* kwEn, const char* kwKo,
                       bool inLibrary) {
            ++n;
            // The one arg(n) fills both places of %2, quoted for num and bare for pos. The values
            // are pasted between single quotes without escaping, so the uids and keywords given
            // here must not contain one.
            sql += QStringLiteral("INSERT INTO sr_cell VALUES ('%1', 'bkGen', '1', '%2', %2, '%3', '%4', NULL, NULL, "
                                  "'[{\"en\":\"Moses\",\"ko\":\"모세\"}]', NULL, NULL, NULL, NULL, NULL);")
                       .arg(uid)
                       .arg(n)
                       .arg(QString::fromUtf8(kwEn), QString::fromUtf8(kwKo));
            // Noted before the early return below, because a cell without a paragraph must still
            // be found after the import.
            uids << uid;
            if (!inLibrary) return;
            const qint64 id = db->sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, chapter_id, number, body_en, "
                                                              "body_ko, order_index) VALUES (?, NULL, ?, ?, ?, ?)"),
                                               {book, QString::number(n), en, ko, n});
            // Gives the new paragraph the uid that the research file uses. This is what ties a
            // cell to a paragraph; the cell that skips it comes back with pid 0.
            KqzBridge::ensureUid(*db, QStringLiteral("para"), QString::number(id), uid);
        };
        // Both English keywords occur in the English sentence, so these cards still fit it. The
        // number in brackets ends up in the request, where a test can tell the cards apart by it.
        for (int i = 0; i < fits; ++i) {
            add(QStringLiteral("f%1").arg(i), QStringLiteral("Moses made a covenant with God (%1).").arg(i),
                QStringLiteral("모세가 하나님과 언약을 맺었다."), R"(["covenant","Moses"])", R"(["언약","모세"])", true);
        }
        // The keyword Aaron occurs in neither language of the paragraph, so this card and the next
        // are counted as cards to build, not to refresh.
        add(QStringLiteral("b0"), QStringLiteral("The Lord spoke to Moses."), QStringLiteral("주께서 모세에게 말씀하셨다."),
            R"(["Aaron"])", R"(["아론"])", true);
        add(QStringLiteral("b1"), QStringLiteral("Moses went up the mountain."), QStringLiteral("모세가 산에 올랐다."),
            R"(["Aaron"])", R"(["아론"])", true);
        add(QStringLiteral("gone"), QStringLiteral("x"), QStringLiteral("엑스"), R"(["x"])", R"(["엑스"])", false);
        const QString path = folder + QStringLiteral("/batch.qrvr");
        // Needs the sqlite3 command-line tool on the path. It creates the file named as its
        // argument and reads the script from standard input.
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {path});
        EXPECT_TRUE(p.waitForStarted(-1));
        p.write(sql.toUtf8());
        // The end of input is what makes sqlite3 exit. Without it the wait below, which has no
        // time limit, would never return.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(-1));
        // The paragraphs and their uids are already in place here. The import has to end before
        // the books are loaded, and the books have to be loaded before a cell can be looked up.
        EXPECT_TRUE(awaitTask(ResearchDbHub::instance().importFile(path), kBatchWait));
        ScriptureResearch::instance().loadUserBooks();
        QList<SrCell> out;
        // Returns the cells in the order they were added: the fitting ones, b0, b1, gone. A cell
        // that is not found fails the test and is left out, so the list comes back shorter.
        for (const QString& uid : uids) {
            std::optional<SrCell> c = ScriptureResearch::instance().cellByUid(uid);
            EXPECT_TRUE(c) << uid.toStdString();
            if (c) out << *c;
        }
        // The user's own translation leaves out the fitting cards' "언약".
        for (const SrCell& c : out)
            if (c.paraUid.startsWith(u'f'))
                ParagraphExtrasService::instance().setUserNote(c.pid, QStringLiteral("모세가 하나님과 약속을 맺었다."));
        return out;
    }
    // Selects by the first letter of the uid and keeps the order: f for cards that fit, b for
    // cards to build, g for the one the library lacks.
    static QList<SrCell> only(const QList<SrCell>& all, QChar kind) {
        QList<SrCell> out;
        for (const SrCell& c : all)
            if (c.paraUid.startsWith(kind)) out << c;
        return out;
    }
    // Prepares the batch as well, so a caller can read its estimate or run it at once. The check
    // is an EXPECT because a fatal gtest assertion cannot stand in a function that returns a
    // value.
    std::shared_ptr<SrCardBatch> batchOf(const QList<SrCell>& list) {
        auto b = std::make_shared<SrCardBatch>(list, QStringLiteral("창세기"),
                                               [](const QString& ch) { return ch + QStringLiteral("장"); },
                                               QStringLiteral("전체 책"));
        EXPECT_EQ(b->prepare(), SrCardBatch::Prep::ready) << b->whyNot();
        return b;
    }
    // Answers held requests until the batch ends.
    void drain(SrCardBatch& b) {
        // One release is not enough: while holding is on, a worker that has its answer sends the
        // next card's request, and that is held too. Seven cards, three at a time, need several
        // rounds.
        while (!b.finished()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return b.finished() || server.held() > 0; }, kBatchWait));
            server.release();
        }
    }

    // gtest builds a new fixture object for each test, so the list of requests starts empty and
    // its size can be compared with the number of cards.
    LocalAiServer server;
    std::shared_ptr<AppDatabase> db;
    QString folder;
    qint64 book = 0;
};

// Six cells go in and five are counted, because the cell without a paragraph cannot be analysed.
// The cases then vary only the model and the stored limit.
TEST_F(CardBatch, TheConfirmationCountsPricesAndReadsTheLimit) {
    const QList<SrCell> all = cards(3);
    ASSERT_EQ(all.size(), 6);
    EXPECT_EQ(all.last().pid, 0);
    // An empty stored value means that the user has set no limit at all; an empty estimate means
    // that the model has no known price.
    struct Case {
        const char* name;
        const char* model;
        std::optional<nlohmann::ordered_json> stored;
        std::optional<double> estimate;
        double limit;
    };
    // Three refreshed and two built cards at gpt-5's US$1.25 in and US$10 out per million.
    const double priced = (3 * (3500 * 1.25 + 1500 * 10.0) + 2 * (9000 * 1.25 + 3000 * 10.0)) / 1e6;
    // A limit given as text is read as a number, while a negative one and text that is no number
    // both come out as 0.
    const Case cases[] = {
        // Without a user option the built-in pack's own US$5 holds.
        {"priced, the pack's limit", "gpt-5", std::nullopt, priced, 5},
        {"no price", "test-model", std::nullopt, std::nullopt, 5},
        {"limit as text", "gpt-5", "2.5", priced, 2.5},
        {"negative limit", "gpt-5", -3, priced, 0},
        {"limit 0", "gpt-5", 0, priced, 0},
        {"huge limit", "gpt-5", 1e300, priced, 1e300},
        {"limit not a number", "gpt-5", "abc", priced, 0},
    };
    for (const Case& c : cases) {
        model(QString::fromLatin1(c.model));
        limit(c.stored);
        // Made after the model and the limit are set, so that each case prepares a batch under its
        // own settings.
        auto b = batchOf(all);
        EXPECT_EQ(b->n(), 5) << c.name;
        EXPECT_EQ(b->refreshCount(), 3) << c.name;
        EXPECT_EQ(b->buildCount(), 2) << c.name;
        // Fatal, because the code below reads the estimate's value whenever the case expects one.
        ASSERT_EQ(b->estimate().has_value(), c.estimate.has_value()) << c.name;
        if (c.estimate) {
            EXPECT_NEAR(*b->estimate(), *c.estimate, 1e-9) << c.name;
        }
        EXPECT_EQ(b->limit(), c.limit) << c.name;
        std::unique_ptr<QWidget> dialog(srCardBatchConfirm(*b));
        auto text = [&](int i) { return dialog->findChild<QLabel*>(QStringLiteral("srBatchLine%1").arg(i))->text(); };
        EXPECT_EQ(text(1), QStringLiteral("셀 5 — 한국어 칸만 다시 3 · 카드 전체 다시(영어 판 다름) 2")) << c.name;
        EXPECT_TRUE(text(2).startsWith(QStringLiteral("엔진: "))) << c.name;
        EXPECT_TRUE(text(2).endsWith(QStringLiteral(" · ") + QString::fromLatin1(c.model))) << c.name;
        // The estimate of the priced cases is 3 × 0.019375 + 2 × 0.04125 = 0.140625, shown as
        // US$0.14.
        EXPECT_EQ(text(3), c.estimate ? QStringLiteral("예상 금액: US$") + QString::number(*c.estimate, 'f', 2)
                                      : QStringLiteral("예상 금액: 단가 없음"))
            << c.name;
        const QString limitLine = QStringLiteral("지출 한도: US$") + QString::number(c.limit, 'f', 2);
        EXPECT_EQ(text(4), c.limit > 0 ? limitLine : QStringLiteral("결과는 이 기기의 덮어쓰기 층에 들어가고, 검사를 지난 것만 반영됩니다."))
            << c.name;
    }
    // The list is not empty, but its only cell has pid 0, so nothing is left to analyse.
    SrCardBatch none(only(all, u'g'), QString(), {}, QStringLiteral("§3"));
    EXPECT_EQ(none.prepare(), SrCardBatch::Prep::noCards);
    EXPECT_EQ(none.whyNot(), QStringLiteral("분석할 셀이 없습니다"));
    // Here the cards are good and the chosen engine does not exist. The batch must give the same
    // reason as the engine check gives for that choice.
    srSetCardEngine(QStringLiteral("prof:nothing-here"));
    SrCardBatch noEngine(all, QString(), {}, QStringLiteral("§3"));
    EXPECT_EQ(noEngine.prepare(), SrCardBatch::Prep::noEngine);
    EXPECT_EQ(noEngine.whyNot(), srEngineWhy(QStringLiteral("prof:nothing-here")));
}

TEST_F(CardBatch, ThreeCardsRunAtOnceAndEveryCardIsCountedOnce) {
    const QList<SrCell> fits = only(cards(7), u'f');
    auto b = batchOf(fits);
    // Switched on before the batch starts, so that its first requests are already kept waiting.
    server.setHolding(true);
    // A QCoro task starts running when it is called, not when it is awaited. It is kept so that
    // its end can be awaited further down.
    QCoro::Task<> running = b->run();
    // On a timeout Qt's macro returns from the function around it. Inside its own lambda it leaves
    // only the lambda, and the rest of the test still runs.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(server.held() == 3, kBatchWait); }();
    // Three requests are open and none is counted yet: a card counts when it has ended. The line
    // after the break stays empty until something has been spent.
    EXPECT_EQ(b->progress(), QStringLiteral("0/7 · 반영 0 · 실패 0\n"));
    drain(*b);
    awaitTask(std::move(running), kBatchWait);
    EXPECT_EQ(b->mostInFlight(), 3);
    EXPECT_EQ(b->done(), 7);
    EXPECT_EQ(b->succeeded(), 7);
    // One request for each card, so none was sent twice by two workers or tried again.
    EXPECT_EQ(server.requests().size(), 7);
    for (const SrCell& c : fits)
        EXPECT_EQ(srCardState().value().value(c.paraUid), QStringLiteral("ok")) << c.paraUid.toStdString();
    EXPECT_EQ(b->usage().calls, 7);
    EXPECT_TRUE(b->progress().startsWith(QStringLiteral("7/7 · 반영 7 · 실패 0\n토큰: ")));
    // Seven answers at US$0.225 come to 1.575, which is shown as 1.58.
    EXPECT_TRUE(b->progress().contains(QStringLiteral("예상 US$1.58"))) << b->progress();
}

TEST_F(CardBatch, TheLimitReadsTheBatchsOwnSpendWhateverElseIsSpent) {
    const QList<SrCell> fits = only(cards(7), u'f');
    // Stored before batchOf() prepares the batch, which is to run under this limit.
    limit(0.5);
    auto b = batchOf(fits);
    server.setHolding(true);
    QCoro::Task<> running = b->run();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(server.held() == 3, kBatchWait); }();
    // A revision check answered meanwhile spends on the shared counters only.
    revLogUsage(QStringLiteral("gpt-5"), QStringLiteral("check"),
                nlohmann::ordered_json::parse(R"({"usage":{"prompt_tokens":4000000,"completion_tokens":0}})"));
    // The check logged above costs 4 × US$1.25 = US$5, ten times the limit, while the batch itself
    // has spent nothing yet. If the batch read the shared counters, it would stop after the three
    // cards in flight.
    drain(*b);
    awaitTask(std::move(running), kBatchWait);
    // Three cards took 0.675 before the third check; two more had started at 0.225 and 0.45.
    EXPECT_EQ(b->done(), 5);
    // Nobody called stop() here; reaching the limit alone puts the batch into this state.
    EXPECT_TRUE(b->stopping());
    // The total of US$1.125 is above the limit of 0.5. The limit keeps further cards from starting
    // and does not cut off those already sent.
    EXPECT_NEAR(b->usage().usd, 5 * 0.225, 1e-9);
    // The five cards and the one check; the shared counters take in both.
    EXPECT_EQ(revUsage().calls, 6);
    EXPECT_NEAR(revUsage().usd, 5 * 0.225 + 5.0, 1e-9);
    EXPECT_EQ(b->progress(), QStringLiteral("5/7 · 반영 5 · 실패 0 · 멈추는 중\n") + revUsageLine(b->usage()));
}

TEST_F(CardBatch, StopLetsTheCardsInFlightFinish) {
    const QList<SrCell> fits = only(cards(6), u'f');
    auto b = batchOf(fits);
    server.setHolding(true);
    QCoro::Task<> running = b->run();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(server.held() == 3, kBatchWait); }();
    // Called while three requests are open and none has been answered, so three cards are in
    // flight and three have not started.
    b->stop();
    EXPECT_EQ(b->progress(), QStringLiteral("0/6 · 반영 0 · 실패 0 · 멈추는 중\n"));
    drain(*b);
    awaitTask(std::move(running), kBatchWait);
    // The three open cards are still answered, applied and counted; the other three never reach
    // the server.
    EXPECT_EQ(b->done(), 3);
    EXPECT_EQ(server.requests().size(), 3);
    EXPECT_TRUE(b->progress().startsWith(QStringLiteral("3/6 · 반영 3 · 실패 0 · 멈추는 중\n")));
}

TEST_F(CardBatch, FailingCardsAreCountedAndTheBatchGoesOn) {
    const QList<SrCell> fits = only(cards(5), u'f');
    // A model without a price, so both the estimate and the amount in the progress text must do
    // without a sum.
    model(QStringLiteral("test-model"));
    // Two kinds of failure: card f1 gets an HTTP error and card f3 a good response whose text is
    // not JSON. The brackets must occur in no other part of a request, or further cards would fail
    // too.
    server.fallback = [](const LocalAiServer::Request& r) {
        const QString sent = QString::fromUtf8(r.body);
        if (sent.contains(u"(1)")) return LocalAiServer::status(500, QByteArrayLiteral("{\"error\":\"down\"}"));
        if (sent.contains(u"(3)")) return LocalAiServer::chat(QStringLiteral("not json at all"), QStringLiteral("stop"));
        return LocalAiServer::chat(kBatchAnswer, QStringLiteral("stop"), kBatchUsage);
    };
    auto b = batchOf(fits);
    EXPECT_FALSE(b->estimate());
    awaitTask(b->run(), kBatchWait);
    // Failed cards count as done, so the batch reaches 5 of 5 with 3 applied and 2 failed.
    EXPECT_EQ(b->done(), 5);
    EXPECT_EQ(b->succeeded(), 3);
    EXPECT_EQ(b->failed(), 2);
    EXPECT_TRUE(srCardState().value().value(QStringLiteral("f1")).startsWith(u"fail:"));
    EXPECT_TRUE(srCardState().value().value(QStringLiteral("f3")).startsWith(u"fail:"));
    EXPECT_TRUE(b->progress().startsWith(QStringLiteral("5/5 · 반영 3 · 실패 2\n")));
    EXPECT_TRUE(b->progress().contains(QStringLiteral("금액 없음(단가 없음)"))) << b->progress();
}

TEST_F(CardBatch, OneCardIsOneTickOfOneWorker) {
    const QList<SrCell> one = only(cards(1), u'f');
    auto b = batchOf(one);
    QStringList seen;
    // Only the first line is kept, since the second holds the token figures.
    QObject::connect(b.get(), &SrCardBatch::changed, b.get(), [&] { seen << b->progress().section(u'\n', 0, 0); });
    awaitTask(b->run(), kBatchWait);
    EXPECT_EQ(b->n(), 1);
    EXPECT_EQ(b->mostInFlight(), 1);
    // The batch reports itself before its card has ended, so a view connected to it can show 0/1
    // at once.
    EXPECT_EQ(seen.first(), QStringLiteral("0/1 · 반영 0 · 실패 0"));
    EXPECT_EQ(seen.last(), QStringLiteral("1/1 · 반영 1 · 실패 0"));
    EXPECT_TRUE(b->finished());
}

TEST_F(CardBatch, TheDialogThenThePanelOutliveTheScreen) {
    const QList<SrCell> all = cards(4);
    // The window outlives the screen placed in it; the screen is the widget handed to the batch
    // and is deleted halfway through.
    QWidget window;
    window.resize(900, 640);
    SnackBarHost::install(&window);
    auto* screen = new QWidget(&window);
    screen->resize(900, 640);
    window.show();

    // Nothing to analyse: the screen's bar says so and nothing opens.
    awaitTask(srCardRunBatch(screen, only(all, u'g'), QString(), {}, QStringLiteral("§9")), kBatchWait);
    ASSERT_TRUE(SnackBarHost::of(screen)->current());
    EXPECT_EQ(SnackBarHost::of(screen)->current()->message(), QStringLiteral("분석할 셀이 없습니다"));
    EXPECT_FALSE(window.findChild<SrCardBatchPanel*>());

    // Four cards with the answers held: three requests stay open and the fourth card waits while
    // the panel is examined.
    server.setHolding(true);
    QCoro::Task<> running = srCardRunBatch(screen, only(all, u'f'), QStringLiteral("창세기"), {}, QStringLiteral("전체 책"));
    QPushButton* start = nullptr;
    // The search is repeated until the button exists, as the call goes on in the background and
    // then waits for the dialog's answer.
    [&] { QTRY_VERIFY_WITH_TIMEOUT((start = window.findChild<QPushButton*>(QStringLiteral("srBatchStart"))), kBatchWait); }();
    QApplication::processEvents();
    QDir().mkpath(screenshotFolder());
    window.grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("sr_batch_dialog.png")));
    start->click();
    SrCardBatchPanel* panel = nullptr;
    [&] { QTRY_VERIFY_WITH_TIMEOUT((panel = window.findChild<SrCardBatchPanel*>()), kBatchWait); }();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(server.held() == 3, kBatchWait); }();
    EXPECT_EQ(panel->title(), QStringLiteral("연구 카드 분석 중 · 전체 책"));
    EXPECT_EQ(panel->action()->text(), QStringLiteral("중지"));
    EXPECT_EQ(panel->width(), SrCardBatchPanel::kWidth);
    EXPECT_EQ(panel->x(), SrCardBatchPanel::kMargin);
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the + 1.
    EXPECT_EQ(panel->geometry().bottom() + 1, window.height() - SrCardBatchPanel::kMargin);
    window.grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("sr_batch_panel_running.png")));

    // The screen goes; the batch and its panel do not.
    delete screen;
    // With holding off, the fourth card's request is answered as it arrives, so a single release
    // lets the whole batch end.
    server.setHolding(false);
    server.release();
    awaitTask(std::move(running), kBatchWait);
    // The very same panel must still be in the window, which shows that it does not belong to the
    // deleted screen.
    ASSERT_EQ(window.findChild<SrCardBatchPanel*>(), panel);
    EXPECT_EQ(panel->title(), QStringLiteral("연구 카드 분석 끝"));
    EXPECT_EQ(panel->action()->text(), QStringLiteral("닫기"));
    EXPECT_TRUE(panel->progressText().startsWith(QStringLiteral("4/4 · 반영 4 · 실패 0\n")));
    window.grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("sr_batch_panel_finished.png")));
    // Becomes null when the panel is destroyed, so the wait below does not depend on whether
    // closing deletes it at once or later.
    QPointer<SrCardBatchPanel> gone(panel);
    panel->action()->click();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!gone, kBatchWait); }();
}

} // namespace
} // namespace zelvora::test
