/*
 * Drives the glossary broadcast dialog as a user would, from the search through the plan and apply
 * to the undo in the snack bar, and checks the labels, the buttons and the rows written. The scan
 * function can be replaced, which lets a test hold it at a gate, make it fail or switch the
 * workspace while it runs. Each test shows a page, starts the dialog's task, waits for a widget to
 * become visible, clicks, and then awaits the task. Most tests repeat this in Korean and English
 * on the same database, so a pass must leave the rows as it found them.
 */
#include "broadcast_fixture.h"

#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/research/gloss_broadcast_dialog.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include "support/held_pool.h"
#include "support/qtry.h"

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

class GlossBroadcastDialogTest : public BroadcastTest {
  protected:
    void SetUp() override {
        BroadcastTest::SetUp();
        // pA has a pending proposal to edit and pB has none, so a plan contains one edit and one
        // new proposal besides the research cards.
        pA = para(gen, 1, u8("성전은 크다."), QStringLiteral("pA"));
        propose(QStringLiteral("sEdit"), pA, u8("성전은 크다."), u8("성전은 크다."), u8("분석"), Json::array());
        para(gen, 2, u8("성전의 문지기"), QStringLiteral("pB"));
        attachCards();
    }
    void TearDown() override {
        // The replaced scan may capture this fixture, so it has to be gone before the fixture is.
        glbSetScanForTests({});
        BroadcastTest::TearDown();
    }
    // Holds the scan until the gate opens; a gate dropped unopened ends the scan with no plan.
    void holdScan() {
        // A second pass gets its own gate and flag; the finished gate of the first would let the
        // scan through at once.
        openGate();
        waiting = false;
        // The captured `this` is used before the first suspension only. The arguments are taken by
        // value, so they live in the coroutine's frame until the gate opens.
        glbSetScanForTests([this](QString en, QStringList olds, QString to, QString label) -> QCoro::Task<GlbPlan> {
            waiting = true;
            QFuture<void> opened = gate->future();
            co_await opened;
            // Destroying an unfinished QPromise cancels its future, which wakes this coroutine
            // instead of leaving it suspended.
            if (opened.isCanceled()) co_return GlbPlan{};
            co_return co_await glbScan(en, olds, to, label);
        });
    }
    // A label that is missing or hidden reads as empty text, so the page has to be shown before
    // this is of use.
    static QString textOf(QWidget* page, const char* name) {
        const auto* l = page->findChild<QLabel*>(QString::fromLatin1(name));
        return l && l->isVisible() ? l->text() : QString();
    }
    // Gives null for a hidden button as well as a missing one, which is how the tests state that
    // an action is not on offer.
    static QPushButton* button(QWidget* page, const char* name) {
        auto* b = page->findChild<QPushButton*>(QString::fromLatin1(name));
        return b && b->isVisible() ? b : nullptr;
    }
    static void shot(QWidget* page, const QString& name, const QString& lang) {
        QDir().mkpath(screenshotFolder());
        ASSERT_TRUE(page->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("gloss_broadcast_%1_%2.png").arg(name, lang))));
    }
    // Starts the dialog for the rule Temple = 예배소. The old spellings are the caller's choice, and
    // the returned task ends when the dialog is done.
    QCoro::Task<> show(QWidget* page, QStringList olds, GlbOnDone onDone = {}) {
        return showGlossBroadcast(page, QStringLiteral("Temple"), u8("타비르 기본 용어집 | Temple = 예배소"), u8("예배소"), olds,
                                  std::move(onDone));
    }
    // Makes a new gate that is still shut: waiters get through when gate->finish() is called.
    // Replacing an unfinished gate cancels its waiters.
    void openGate() {
        gate = std::make_unique<QPromise<void>>();
        gate->start();
    }
    std::unique_ptr<QPromise<void>> gate;
    // Set by the replaced scan once it has been called, so a test knows that the dialog is really
    // searching.
    bool waiting = false;
    qint64 pA = 0;
};

TEST_F(GlossBroadcastDialogTest, SearchingThenThePlanThenApplyAllThenTheSummarysUndo) {
    // Enough books for the places box to scroll.
    for (int i = 0; i < 14; ++i)
        para(book(QStringLiteral("b%1").arg(i), QStringLiteral("Book %1").arg(i), u8("책 %1").arg(i)), 1, u8("성전에서"),
             QStringLiteral("pX%1").arg(i));
    for (const char* lang : {"ko", "en"}) {
        const QString code = u8(lang);
        L10nService::instance().setLocaleByCode(code);
        const bool ko = code == u"ko";
        // Taken anew in each pass, because the undo is judged against the number of rows at this
        // point.
        const QList<QVariantMap> before = rows();
        holdScan();
        QWidget page;
        page.resize(760, 760);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        int done = 0;
        // Counts the calls of the completion callback, which is expected once after the apply and
        // once more after the undo.
        auto shown = show(&page, {u8("성전"), u8("성")}, [&done]() -> QCoro::Task<> {
            ++done;
            co_return;
        });
        // Both conditions matter: the scan has been entered and the dialog has been laid out, so
        // the searching state can be examined without a race.
        QTRY_VERIFY_WITH_TIMEOUT(waiting && button(&page, "glbLater"), 30000);
        EXPECT_EQ(textOf(&page, "glbTitle"), ko ? u8("용어집 변경 — 모든 책에 반영") : u8("Glossary change — apply to all books"));
        // Of the two old spellings just "성전" is listed; the single syllable "성" makes no pair.
        EXPECT_EQ(textOf(&page, "glbStatus"),
                  (ko ? u8("서재 전체에서 찾는 중…") : u8("Searching the whole library…")) + u8("\n'성전' → '예배소'"));
        EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("glbDialog"))->width(), 480);
        // There is no plan yet, so there is nothing to apply.
        EXPECT_FALSE(button(&page, "glbApply"));
        shot(&page, QStringLiteral("searching"), code);

        gate->finish();
        QTRY_VERIFY_WITH_TIMEOUT(button(&page, "glbApply"), 60000);
        EXPECT_EQ(textOf(&page, "glbHeader"), u8("타비르 기본 용어집 | Temple = 예배소  ·  '성전' → '예배소'"));
        // The pending proposal is sEdit. The 15 new ones are pB and one paragraph in each of the
        // 14 added books.
        EXPECT_EQ(textOf(&page, "glbCounts"),
                  ko ? u8("• 대기 중인 상세 분석 제안 고침: 1\n• 최종본을 고친 새 상세 분석 제안(수락하면 반영): 15\n"
                          "• 연구 카드(키워드·설명·단어/인명) 고침: 2")
                     : u8("• Pending proposals updated: 1\n• New proposals from final text (accept to apply): 15\n"
                          "• Research cards updated (keywords, notes, names): 2"));
        const QStringList places = page.findChild<QLabel*>(QStringLiteral("glbPlacesText"))->text().split(u'\n');
        // Sixteen lines: Genesis, its research cards, and the 14 added books.
        ASSERT_EQ(places.size(), 16);
        // The 2 counts pA's edited proposal and pB's new one.
        EXPECT_EQ(places.first(), u8("  창세기 — 2"));
        EXPECT_EQ(places.at(1), ko ? u8("  창세기 (연구 카드) — 2") : u8("  창세기 (research cards) — 2"));
        EXPECT_EQ(places.at(2), u8("  책 0 — 1"));
        auto* box = page.findChild<QScrollArea*>(QStringLiteral("glbPlaces"));
        // The list is longer than its capped box, so it must scroll rather than stretch the
        // dialog.
        EXPECT_LE(box->height(), 180);
        EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(button(&page, "glbLater")->text(), ko ? u8("나중에") : u8("Later"));
        shot(&page, QStringLiteral("plan"), code);

        QTest::mouseClick(button(&page, "glbApply"), Qt::LeftButton);
        // The dialog's task ends with the apply and does not wait for the snack bar, whose undo is
        // still to come.
        awaitTask(std::move(shown), 60000);
        EXPECT_EQ(done, 1);
        TimedSnackBar* bar = nullptr;
        // The bar is looked for on the page, since the dialog has closed by then.
        QTRY_VERIFY_WITH_TIMEOUT((bar = page.findChild<TimedSnackBar*>()) != nullptr, 30000);
        EXPECT_EQ(bar->message(), ko ? u8("용어집 일괄 반영: 제안 고침 1 · 새 제안 15 · 연구 카드 2")
                                     : u8("Glossary broadcast: proposals updated 1 · new proposals 15 · research cards 2"));
        // The particle follows the new word: "성전은" becomes "예배소는", because 소 ends in a vowel.
        EXPECT_EQ(row(QStringLiteral("sEdit")).value(QStringLiteral("text")).toString(), u8("예배소는 크다."));
        shot(&page, QStringLiteral("summary"), code);
        QPushButton* undo = nullptr;
        // The button is found by its translated text, as the bar may hold others.
        for (QPushButton* b : bar->findChildren<QPushButton*>())
            if (b->text() == (ko ? u8("되돌리기") : u8("Undo"))) undo = b;
        ASSERT_TRUE(undo);
        QTest::mouseClick(undo, Qt::LeftButton);
        // The undo runs asynchronously after the click; the second callback is the sign that it
        // has finished.
        QTRY_VERIFY_WITH_TIMEOUT(done == 2, 60000);
        EXPECT_EQ(rows().size(), before.size() + 1); // the edited proposal's archived copy stays
        EXPECT_EQ(row(QStringLiteral("sEdit")).value(QStringLiteral("text")).toString(), u8("성전은 크다."));
        // The research card changes live in the overlay, apart from the proposals, so their undo
        // is checked separately.
        EXPECT_TRUE(SrOverlay::forUids(*db, {QStringLiteral("pA"), QStringLiteral("pB")}).isEmpty());
        // Removing the archived copy brings the table back to its first row count for the next
        // language.
        db->sql().exec(QStringLiteral("DELETE FROM kqz_suggestions WHERE status = 'kept'"));
    }
}

TEST_F(GlossBroadcastDialogTest, AFailedSearchSaysWhyAndLaterClosesWithNothingWritten) {
    for (const char* lang : {"ko", "en"}) {
        const QString code = u8(lang);
        L10nService::instance().setLocaleByCode(code);
        // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
        // exception is therefore kept in the task and raised where the dialog awaits it, not at
        // the call.
        glbSetScanForTests([](QString, QStringList, QString, QString) -> QCoro::Task<GlbPlan> {
            throw StateError(l10n().tr(QStringLiteral("svcNoOpenDb")));
            co_return GlbPlan{};
        });
        const QList<QVariantMap> before = rows();
        QWidget page;
        page.resize(760, 520);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        auto shown = show(&page, {u8("성전")});
        const QString reason = l10n().tr(QStringLiteral("svcNoOpenDb"));
        // The same label shows the searching text first, so the wait is for the reason at its end.
        QTRY_VERIFY_WITH_TIMEOUT(textOf(&page, "glbStatus").endsWith(reason), 30000);
        EXPECT_EQ(textOf(&page, "glbStatus"),
                  l10n().t(QStringLiteral("glbScanFailed"), {{QStringLiteral("reason"), reason}}));
        EXPECT_FALSE(button(&page, "glbApply"));
        shot(&page, QStringLiteral("failed"), code);
        QTest::mouseClick(button(&page, "glbLater"), Qt::LeftButton);
        awaitTask(std::move(shown), 30000);
        EXPECT_EQ(rows(), before);
    }
}

TEST_F(GlossBroadcastDialogTest, AWorkspaceSwitchedMidScanIsTheSearchsReasonAndNothingIsWritten) {
    // holdScan() would not do here, because it starts the real scan after the gate opens, which
    // would be after the switch.
    openGate();
    // The real scan starts at once and is held on its way back from the worker.
    glbSetScanForTests([this](QString en, QStringList olds, QString to, QString label) -> QCoro::Task<GlbPlan> {
        auto scanning = glbScan(en, olds, to, label);
        waiting = true;
        QFuture<void> opened = gate->future();
        co_await opened;
        // Awaiting the scan that is already under way raises its error here and passes it on to
        // the dialog.
        co_return co_await std::move(scanning);
    });
    const QList<QVariantMap> before = rows();
    QWidget page;
    page.resize(760, 520);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // With every worker held the scan's read cannot be done before the switch, even when this
    // thread is preempted between starting the read and awaiting it.
    HeldPool held;
    auto shown = show(&page, {u8("성전")});
    QTRY_VERIFY_WITH_TIMEOUT(waiting, 30000);
    // The order is the point of the test: the scan has started, the session changes, and then the
    // workers and the gate are let go. Releasing the workers earlier could let the read finish in
    // the old workspace.
    const std::shared_ptr<AppDatabase> other = openFreshSessionDatabase();
    KqzBridge::install(*other);
    held.release();
    gate->finish();
    const QString reason = l10n().tr(QStringLiteral("glbWorkspaceChanged"));
    QTRY_VERIFY_WITH_TIMEOUT(textOf(&page, "glbStatus").endsWith(reason), 30000);
    EXPECT_EQ(textOf(&page, "glbStatus"), l10n().t(QStringLiteral("glbScanFailed"), {{QStringLiteral("reason"), reason}}));
    EXPECT_FALSE(button(&page, "glbApply"));
    QTest::mouseClick(button(&page, "glbLater"), Qt::LeftButton);
    awaitTask(std::move(shown), 30000);
    // rows() still reads the first database, which the fixture keeps alive; the next line checks
    // the new one, so neither workspace was written to.
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(other->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions")).toInt(), 0);
}

TEST_F(GlossBroadcastDialogTest, NoPairLeavesOnlyClose) {
    for (const char* lang : {"ko", "en"}) {
        const QString code = u8(lang);
        L10nService::instance().setLocaleByCode(code);
        const bool ko = code == u"ko";
        QWidget page;
        page.resize(760, 520);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        // Neither spelling makes a pair: "성" is a single syllable, and " 예배소 " without its spaces
        // is the new rendering itself. The real scan runs here.
        auto shown = show(&page, {u8("성"), u8(" 예배소 ")});
        QTRY_VERIFY_WITH_TIMEOUT(!textOf(&page, "glbEmpty").isEmpty(), 30000);
        EXPECT_EQ(textOf(&page, "glbEmpty"), ko ? u8("서재에 옛 표기가 남은 곳이 없습니다.") : u8("No old spelling left in the library."));
        // The button is the one called Later elsewhere; with nothing to postpone it reads Close.
        EXPECT_EQ(button(&page, "glbLater")->text(), ko ? u8("닫기") : u8("Close"));
        EXPECT_FALSE(button(&page, "glbApply"));
        shot(&page, QStringLiteral("empty"), code);
        QTest::mouseClick(button(&page, "glbLater"), Qt::LeftButton);
        awaitTask(std::move(shown), 30000);
    }
}

} // namespace
} // namespace zelvora::test
