/*
 * Checks the two questions the sync host can put over whatever screen is showing: whether to admit
 * a device, and what to do with a book whose title already exists. The fixture replaces the host's
 * source of join requests and its clock with its own members, so a test changes pending or now and
 * the host sees the new value at its next read. Approval prompts are driven by the service's
 * change signal, while book questions are coroutines whose results collect in answers.
 */
#include "settings/device_sync/device_sync_fixture.h"

#include "ui/common/sync_host.h"

#include <QCheckBox>

namespace zelvora::test {
namespace {

// The host around a home page in a window with a snack-bar host, as the root has it.
class SyncHostPrompts : public DeviceSyncFixture {
  protected:
    // Both lambdas read the fixture's members at call time, so assigning to them later is enough.
    // The fixed clock lets the 90-second rule be tested without real waiting.
    void showHost() {
        host = new SyncHost(new QWidget);
        host->setPendingSourceForTests([this] { return pending; });
        now = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
        host->setClockForTests([this] { return now; });
        window = showWindowed(host, QSize(640, 480), true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The request is stored before the signal goes out, because the host reads its source in
    // response to the signal.
    void requestFrom(const char* id) {
        pending = SyncPending{QString::fromLatin1(id), QStringLiteral("Phone ") + QString::fromLatin1(id), QStringLiteral("Android")};
        emit syncService().changed();
        drainEvents();
    }
    // Asks the same-title question in the background; the answer lands in `answers`.
    void askBook(const QString& title) {
        // The coroutine takes its data as parameters and captures nothing. Its frame keeps copies
        // of the parameters, whereas captures would live in this local lambda and be gone once
        // askBook returns with the question still open.
        auto run = [](SyncHost* h, QString t, QStringList* out) -> QCoro::Task<> {
            auto asking = h->ask(t, QStringLiteral("Library · Writings"));
            out->append(co_await std::move(asking));
        };
        auto task = run(host, title, &answers);
        Q_UNUSED(task);
        drainEvents();
    }

    SyncHost* host = nullptr;
    std::optional<SyncPending> pending;
    QDateTime now;
    QStringList answers;
};

TEST_F(SyncHostPrompts, OneApprovalPromptAtATime) {
    showHost();
    requestFrom("dfirst0000000");
    QWidget* first = dialog(QStringLiteral("lsy-approve-dialog"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(host->promptShowing());
    EXPECT_TRUE(first->findChild<QLabel*>(QStringLiteral("syncPromptBody"))->text().contains(QStringLiteral("Phone dfirst0000000")));
    shot(window.get(), "sync_approval_prompt");

    requestFrom("dsecond000000");
    EXPECT_EQ(openDialogs(), 1) << "the second waits in the screen's list";

    // Closed without an answer: the request stays pending and nothing opens until the value changes.
    ModalOverlay::of(first)->finish();
    drainEvents();
    drainEvents();
    EXPECT_FALSE(host->promptShowing());
    EXPECT_EQ(openDialogs(), 0);
    // The source still holds dsecond000000, which arrived while the first prompt was open. It
    // counts as a value already seen, so repeating the signal opens nothing.
    emit syncService().changed();
    drainEvents();
    EXPECT_EQ(openDialogs(), 0) << "the same value does not prompt again";

    requestFrom("dthird0000000");
    QWidget* third = dialog(QStringLiteral("lsy-approve-dialog"));
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->findChild<QLabel*>(QStringLiteral("syncPromptBody"))->text().contains(QStringLiteral("dthird")));
    click(third->findChild<QWidget*>(QStringLiteral("lsy-approve-reject")));
    drainEvents();
    EXPECT_EQ(openDialogs(), 0);
    EXPECT_FALSE(host->promptShowing());
}

// With the first answer at 0 s, the questions come at 60, 149 and 239 s. The one at 149 s is
// answered silently although it is over 90 s after the first, because the answer at 60 s renewed
// the period. The one at 239 s is exactly 90 s after the last and is asked again, so the limit
// itself is already outside.
TEST_F(SyncHostPrompts, AllBooksAnswersHoldForNinetySecondsAfterTheLastOne) {
    showHost();
    askBook(QStringLiteral("Book one"));
    QWidget* asked = dialog(QStringLiteral("pkg-same-dialog"));
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(asked->findChild<QLabel*>(QStringLiteral("syncPromptBody"))->text().contains(QStringLiteral("Library · Writings")));
    shot(window.get(), "sync_same_title_dialog");
    click(asked->findChild<QCheckBox*>(QStringLiteral("pkg-same-all")));
    click(asked->findChild<QWidget*>(QStringLiteral("pkg-same-copy")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return answers.size() == 1; }, 15000));

    // A folder of three packages: the next two come within 90 s of the previous answer.
    now = now.addSecs(60);
    askBook(QStringLiteral("Book two"));
    now = now.addSecs(89);
    askBook(QStringLiteral("Book three"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return answers.size() == 3; }, 15000));
    EXPECT_EQ(answers, (QStringList{QStringLiteral("copy"), QStringLiteral("copy"), QStringLiteral("copy")}));
    EXPECT_EQ(openDialogs(), 0);

    // A longer pause: asked again, and the remembered answer is gone.
    now = now.addSecs(90);
    askBook(QStringLiteral("Book four"));
    QWidget* again = dialog(QStringLiteral("pkg-same-dialog"));
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->findChild<QCheckBox*>(QStringLiteral("pkg-same-all"))->isChecked());
    // This answer is given with the box unticked, so it must apply to Book four alone.
    click(again->findChild<QWidget*>(QStringLiteral("pkg-same-merge")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return answers.size() == 4; }, 15000));
    EXPECT_EQ(answers.last(), QStringLiteral("merge"));
    askBook(QStringLiteral("Book five"));
    EXPECT_NE(dialog(QStringLiteral("pkg-same-dialog")), nullptr) << "merge was not given for all";
}

TEST_F(SyncHostPrompts, ClosingWithAllTickedRemembersCancel) {
    showHost();
    askBook(QStringLiteral("Book one"));
    QWidget* asked = dialog(QStringLiteral("pkg-same-dialog"));
    ASSERT_NE(asked, nullptr);
    auto* all = asked->findChild<QCheckBox*>(QStringLiteral("pkg-same-all"));
    click(all);
    click(all);
    click(all); // ticked, unticked, ticked again
    // Escape closes the dialog without any of its buttons. The outcome is "cancel", and because
    // the box is ticked it is remembered like a chosen answer.
    QTest::keyClick(ModalOverlay::of(asked), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return answers.size() == 1; }, 15000));
    EXPECT_EQ(answers.first(), QStringLiteral("cancel"));
    now = now.addSecs(10);
    askBook(QStringLiteral("Book two"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return answers.size() == 2; }, 15000));
    EXPECT_EQ(answers.last(), QStringLiteral("cancel"));
}

TEST_F(SyncHostPrompts, AnEmptyPlaceShowsADashAndAHiddenHostMerges) {
    showHost();
    auto run = [](SyncHost* h, QStringList* out) -> QCoro::Task<> {
        auto asking = h->ask(QStringLiteral("<b>Book</b>"), QString());
        out->append(co_await std::move(asking));
    };
    auto task = run(host, &answers);
    drainEvents();
    QWidget* asked = dialog(QStringLiteral("pkg-same-dialog"));
    ASSERT_NE(asked, nullptr);
    auto* body = asked->findChild<QLabel*>(QStringLiteral("syncPromptBody"));
    // The title goes into the text unchanged, tags included. The plain-text format checked below
    // is what keeps the label from rendering them as markup.
    EXPECT_EQ(body->text(), L10nService::instance().t(QStringLiteral("pkgSameBody"),
                                                      {{QStringLiteral("title"), QStringLiteral("<b>Book</b>")},
                                                       {QStringLiteral("where"), QStringLiteral("—")}}));
    EXPECT_EQ(body->textFormat(), Qt::PlainText);
    click(asked->findChild<QWidget*>(QStringLiteral("pkg-same-cancel")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return answers.size() == 1; }, 15000));

    EXPECT_EQ(SameBookAsk::current(), host) << "the host answers the package importer";
    window->hide();
    // Nobody could answer a dialog in a hidden window, so the call must complete by itself; if it
    // opened a question, this wait would not get its answer.
    const QString hidden = awaitTask(host->ask(QStringLiteral("Book"), QStringLiteral("Library")));
    EXPECT_EQ(hidden, QStringLiteral("merge"));
    // Destroying the window destroys the host with it, so from here on the host pointer must not
    // be used.
    window.reset();
    EXPECT_EQ(SameBookAsk::current(), nullptr) << "a host that is gone is not asked";
}

} // namespace
} // namespace zelvora::test
