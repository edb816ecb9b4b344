/*
 * Drives the AI note filling of the dataset tab with clicks on the page, while a local server
 * plays the provider. A request goes from the page through DeepSeekService to the server, and its
 * answer ends up as a note in studyDatasetEdits(), where the tests read it. Holding the server's
 * replies freezes a run at a known point, so a test can inspect, stop or close the page while a
 * request is out. Because the default answers are numbered by arrival, a note's number also tells
 * when its row was asked.
 */
#include "ds_fixture.h"

#include "platform/credential_store.h"
#include "services/ai/deep_seek_service.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "ui/study/tavir_study_datasets_tab.h"

#include <QLabel>
#include <QListView>
#include <QToolButton>
#include <chrono>

namespace zelvora::test {
namespace {

// The dataset tabs with the AI engine on a stand-in provider that answers "번역 <n>" for the
// n-th request unless a test scripts otherwise.
class DsAiTest : public DsFixture {
  protected:
    void SetUp() override {
        DsFixture::SetUp();
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance())
            ->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-primary"));
        AppSettings& s = appSettings();
        s.setDeepSeekApiUrl(server.url());
        s.setDeepSeekModel(QStringLiteral("primary-model"));
        using std::chrono::milliseconds;
        // The service is a singleton that outlives the test, so this timing would leak into later
        // tests if TearDown did not put the empty value back.
        DeepSeekService::instance().setRetryTimingForTests({milliseconds(5000), milliseconds(20), milliseconds(40)});
        // The count is read when a request is answered, with that request already in it, so the
        // first answer is number 1 and not 0.
        server.fallback = [this](const LocalAiServer::Request&) {
            return LocalAiServer::chat(QStringLiteral("번역 %1").arg(server.requests().size()));
        };
        awaitTask(studyDatasetEdits().ensureLoaded());
        QList<QStringList> rows;
        // Rows 0 to 5 hold Latin text to ask about. Row 6 holds just Hangul and a dash, which
        // makes it the row that must never cause a request.
        for (int i = 0; i < 6; ++i) rows << QStringList{QString::number(i), QStringLiteral("Word %1").arg(i), QStringLiteral("가")};
        rows << QStringList{QStringLiteral("6"), QStringLiteral("가나"), QStringLiteral("—")};
        loadDatasets({dsObject(QStringLiteral("svWorks"), {QStringLiteral("번호"), QStringLiteral("용어"), QStringLiteral("한국어 음차")}, rows)});
    }
    // The page goes first so that no run can continue once the held replies are let out. The
    // released answers then get time to drain before the base class resets the stores they write
    // to.
    void TearDown() override {
        page.reset();
        server.release();
        settle();
        DeepSeekService::instance().setRetryTimingForTests({});
        DsFixture::TearDown();
    }
    void openTab() {
        open(4);
        EXPECT_TRUE(QTest::qWaitFor([this] { return visible<QListView>(QStringLiteral("dsRows")) != nullptr; }, 15000));
        settle();
    }
    QString note(int row) const { return studyDatasetEdits().of(QStringLiteral("svWorks"), row); }
    // The icons are painted by the list, so the click goes to its viewport at 4 + 24 + 10 = 38
    // pixels from the row's left, past the note icon that the tab tests hit at 14. `position`
    // counts shown rows, which equal file rows while no filter is set.
    void clickAi(int position) {
        QListView* l = visible<QListView>(QStringLiteral("dsRows"));
        ASSERT_TRUE(l);
        const QRect r = l->visualRect(l->model()->index(position, 0));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.topLeft() + QPoint(4 + 24 + 10, 12));
    }
    // Presses fill-all and confirms; the dialog's text.
    QString startFillAll() {
        auto* b = visible<QPushButton>(QStringLiteral("dsFillAll"));
        EXPECT_TRUE(b);
        if (!b) return {};
        b->click();
        // The text is copied before the confirm click, since the label belongs to the dialog that
        // the click closes.
        auto* body = inOverlay<QLabel>(QStringLiteral("studyDialogBody"));
        const QString text = body ? body->text() : QString();
        clickInOverlay(QStringLiteral("studyDialogConfirm"));
        return text;
    }
    // Waits for exactly `n` held replies. A further request could still arrive just after this
    // returns, so tests that care call settle() and look again.
    bool waitHeld(int n) {
        return QTest::qWaitFor([&] { return server.held() == n; }, 15000);
    }
    // With the page closed this stays false until the timeout, so it suits only tests that keep
    // the page open.
    bool waitIdle() {
        return QTest::qWaitFor([this] { return page && !page->state()._dsAiRunning; }, 15000);
    }

    LocalAiServer server;
};

TEST_F(DsAiTest, OneRowTakesTheTrimmedAnswerAndAFailureKeepsTheNote) {
    struct Case {
        const char* name;
        LocalAiServer::Reply reply;
        QString note;
    };
    const QList<Case> cases{
        {"answer", LocalAiServer::chat(QStringLiteral("  첫 번역 \n")), QStringLiteral("첫 번역")},
        // The engine takes a blank answer for a failed one.
        {"empty answer", LocalAiServer::chat(QStringLiteral("   ")), QStringLiteral("old")},
        {"second answer", LocalAiServer::chat(QStringLiteral("둘")), QStringLiteral("둘")},
        {"failure", LocalAiServer::status(400, QByteArrayLiteral("{\"error\":{\"message\":\"bad\"}}")), QStringLiteral("old")},
    };
    openTab();
    for (const Case& c : cases) {
        // Each case starts from the note "old", so a kept note can be told from a replaced one.
        awaitTask(studyDatasetEdits().set(QStringLiteral("svWorks"), 2, QStringLiteral("old")));
        const qsizetype before = server.requests().size();
        server.queue(c.reply);
        clickAi(2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() > before; }, 15000)) << c.name;
        EXPECT_TRUE(LocalAiServer::messageContent(server.requests().last(), 1).contains(QStringLiteral("Word 2"))) << c.name;
        // For the cases that keep "old" this wait is true at once. The settle() and the second
        // comparison below are what catch a note changed late.
        EXPECT_TRUE(QTest::qWaitFor([&] { return note(2) == c.note; }, 15000)) << c.name << " " << note(2).toStdString();
        settle();
        EXPECT_EQ(note(2), c.note) << c.name;
    }
    // A row with nothing Latin asks nothing.
    const qsizetype before = server.requests().size();
    clickAi(6);
    settle();
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(DsAiTest, FillAllAsksForTheCandidatesAndSendsOneRequestAtATime) {
    awaitTask(studyDatasetEdits().set(QStringLiteral("svWorks"), 3, QStringLiteral("kept")));
    page.reset();
    // The remembered view lives outside the page, so it is cleared as well to open the tab without
    // carried-over state.
    studyRememberedView() = {};
    openTab();
    // The query also narrows fill-all: six rows match "word", row 3 has a note already, and so the
    // dialog must offer 5.
    visible<QLineEdit>(QStringLiteral("dsSearch"))->setText(QStringLiteral("word"));
    // Rows 0 to 5 match; row 3 has its note.
    server.setHolding(true);
    const QString asked = startFillAll();
    EXPECT_EQ(asked, L10nService::instance().tF(QStringLiteral("EI ALL — {0}"), {5}));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(waitHeld(1)) << i;
        // Gives a wrongly sent second request time to arrive before the counts are checked.
        settle();
        EXPECT_EQ(server.held(), 1);
        EXPECT_EQ(server.requests().size(), i + 1);
        // At this point one answer is stored and the second request is out, hence "1 / 5" on the
        // button.
        if (i == 1) {
            EXPECT_TRUE(visible<QToolButton>(QStringLiteral("dsStop")));
            EXPECT_FALSE(visible<QPushButton>(QStringLiteral("dsFillAll"))->isEnabled());
            EXPECT_EQ(visible<QPushButton>(QStringLiteral("dsFillAll"))->text(), QStringLiteral("⏳ 1 / 5"));
            QDir().mkpath(QDir(screenshotFolder()).filePath(QStringLiteral("study-datasets")));
            EXPECT_TRUE(page->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("study-datasets/fill-all-running.png"))));
        }
        server.release();
    }
    ASSERT_TRUE(waitIdle());
    // The rows asked are 0, 1, 2, 4 and 5 in that order, so row 5 gets the fifth answer.
    EXPECT_EQ(note(0), QStringLiteral("번역 1"));
    EXPECT_EQ(note(3), QStringLiteral("kept"));
    EXPECT_EQ(note(5), QStringLiteral("번역 5"));
    EXPECT_EQ(note(6), QString());
    EXPECT_EQ(page->state()._dsAiDone, 5);
    settle();
    EXPECT_FALSE(visible<QToolButton>(QStringLiteral("dsStop")));
    // Nothing left to fill: no dialog at all.
    visible<QPushButton>(QStringLiteral("dsFillAll"))->click();
    settle();
    EXPECT_FALSE(anyOverlay());
}

TEST_F(DsAiTest, StopEndsTheRunBeforeTheNextRowAndTheAnswerUnderWayIsStored) {
    openTab();
    server.setHolding(true);
    startFillAll();
    ASSERT_TRUE(waitHeld(1));
    settle();
    auto* stop = visible<QToolButton>(QStringLiteral("dsStop"));
    ASSERT_TRUE(stop);
    stop->click();
    settle();
    // Holding stays on, but requests() counts held requests too, so a second one sent after the
    // stop would still show up below.
    server.release();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !note(0).isEmpty(); }, 15000));
    settle();
    EXPECT_FALSE(page->state()._dsAiRunning);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(note(1), QString());
}

TEST_F(DsAiTest, ARunStoppedWithARequestOutDoesNotGoOnBesideTheNextRun) {
    openTab();
    server.setHolding(true);
    startFillAll();
    ASSERT_TRUE(waitHeld(1));
    settle();
    visible<QToolButton>(QStringLiteral("dsStop"))->click();
    settle();
    // The second run starts while the first one's request is still out; it asks for all 6 rows.
    EXPECT_EQ(startFillAll(), L10nService::instance().tF(QStringLiteral("EI ALL — {0}"), {6}));
    ASSERT_TRUE(waitHeld(2));
    // Holding must end before the release. Otherwise the second run's next request would be held
    // again and waitIdle() would time out.
    server.setHolding(false);
    server.release();
    ASSERT_TRUE(waitIdle());
    settle();
    // The first run sent one request, the second one per row; never more than one run at a time.
    EXPECT_EQ(server.requests().size(), 1 + 6);
    // Row 0 had no note yet when the second run began, so it was asked twice, which is the 1 in 1
    // + 6.
    for (int r = 0; r < 6; ++r) EXPECT_FALSE(note(r).isEmpty()) << r;
}

TEST_F(DsAiTest, ClosingThePageEndsTheRunAndTheLateAnswerGoesToItsOwnRow) {
    openTab();
    server.setHolding(true);
    startFillAll();
    ASSERT_TRUE(waitHeld(1));
    settle();
    // Destroys the page while row 0's request is out. The note must still be stored, and rows 1 to
    // 6 must stay empty because no page is left to go on with them.
    page.reset();
    settle();
    server.release();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !note(0).isEmpty(); }, 15000));
    settle();
    QTest::qWait(0);
    settle();
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(note(0), QStringLiteral("번역 1"));
    for (int r = 1; r < 7; ++r) EXPECT_EQ(note(r), QString()) << r;
}

} // namespace
} // namespace zelvora::test
