/*
 * Runs the contact cleanup flow against a live window and checks its dialog, its closing message
 * and the contacts left in the store. Tests of the flow fill the store, call `start()`, and wait
 * either for the dialog or for `done`, which the coroutine sets when the flow ends. From there
 * they click the dialog's parts, found by object name, and wait for `done` again before they look
 * at the store. The merge writes a backup on a worker, so its tests also cover the busy state and
 * a backup that fails. The subtitle test needs no flow and calls the list model's static function
 * directly.
 */
#include "contacts/contact_window_fixture.h"

#include "support/held_pool.h"
#include "support/qtry.h"
#include "ui/contacts/contact_cleanup_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>

namespace zelvora::test {
namespace {

class CleanupDialogTest : public Ct3Fixture {
  protected:
    // Starts the flow; the dialog, when it opens, is `dialog()`.
    void start() {
        // Cleared before the coroutine is created: a QCoro task runs at once up to its first
        // suspension, so a flow that finishes without waiting would otherwise have its `done`
        // overwritten.
        done = false;
        flow.emplace(runFlow());
    }
    // A member, not a lambda: a coroutine lambda's captures die with the lambda object.
    QCoro::Task<> runFlow() {
        auto shown = showContactCleanupDialog(host);
        co_await std::move(shown);
        done = true;
    }
    // Looked up afresh on each call, so it is null before the dialog opens and again once it is
    // deleted. `part()`, `summary()` and `clickGroup()` use the result unchecked; call them only
    // after `waitDialog()` has returned a dialog.
    ContactCleanupDialog* dialog() const { return window->findChild<ContactCleanupDialog*>(QStringLiteral("cdup-dialog")); }
    ContactCleanupDialog* waitDialog() {
        // A flow that ends without a dialog stops the wait as well, so the caller gets null
        // quickly instead of after the full 30 seconds.
        EXPECT_TRUE(QTest::qWaitFor([this] { return dialog() != nullptr || done; }, 30000));
        return dialog();
    }
    template <class T> T* part(const char* name) const { return dialog()->findChild<T*>(QString::fromLatin1(name)); }
    QString summary() const { return part<QLabel>("cdup-summary")->text(); }
    // `g` is the number of ticked groups, `n` the contacts stored now and `k` those that would
    // remain: each ticked group of size s takes away s - 1.
    QString expectedSummary(int g, int n, int k) const {
        return l10n().t(QStringLiteral("cdup_summary"), {{QStringLiteral("g"), g}, {QStringLiteral("n"), n}, {QStringLiteral("k"), k}});
    }
    // Sends a real click to the viewport, because `visualRect()` answers in viewport coordinates.
    // The row must be scrolled into view for its centre to be hit.
    void clickGroup(int row) {
        QListView* list = dialog()->list();
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }
    // Every contact gets the same name and address, so together they form one duplicate group. Ids
    // are padded to two digits (t00, t01 ... t12), which keeps their text order equal to their
    // number order up to 100 contacts.
    void storeTeam(int size, const QString& prefix, const QString& name, const QString& email) {
        QList<Contact> cs;
        for (int i = 0; i < size; ++i) cs << mk(prefix + QString::number(i).rightJustified(2, u'0'), name, {}, {email});
        store().insertContactsBulk(cs);
    }

    bool done = false;
    std::optional<QCoro::Task<>> flow;
};

TEST_F(CleanupDialogTest, NothingToCleanSaysSoWithoutADialog) {
    openWindow();
    // Neither name nor address is shared, so there is no group to offer and the flow ends by
    // itself.
    store().insertContactsBulk({mk("a", "Ann", {}, {"a@x.org"}), mk("b", "Bob", {}, {"b@x.org"})});
    start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return done; }, 30000));
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(message(), l10n().tr(QStringLiteral("cdup_none")));
}

TEST_F(CleanupDialogTest, MergedGroupsAloneAreTheOnlyMessage) {
    openWindow();
    store().insertContact(mk("a", "Ann"));
    store().ensureGroups({QStringLiteral("Choir")}, QString());
    // Written past the store, hence the `reload()` after it. The name differs from "Choir" only in
    // case and outer spaces, and that is enough for the flow to merge the two, leaving one group
    // and a count of 1.
    database().sql().exec(QStringLiteral("INSERT INTO contact_groups (id, name, sort_order, folder) VALUES ('cg-z', ' choir ', 9, '')"));
    store().reload();
    start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return done; }, 30000));
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(message(), l10n().t(QStringLiteral("gdup_done"), {{QStringLiteral("n"), 1}}));
    EXPECT_EQ(store().groups().size(), 1);
}

TEST_F(CleanupDialogTest, TicksDriveTheSummaryAndTheMergeButton) {
    openWindow();
    storeTeam(13, QStringLiteral("t"), QStringLiteral("Team"), QStringLiteral("team@x.org"));
    store().insertContactsBulk({mk("a", "Ann", {}, {"ann@x.org"}), mk("b", "Annie", {}, {"ann@x.org"})});
    start();
    ASSERT_NE(waitDialog(), nullptr);
    // 13 of the team plus Ann and Annie. With only Ann's pair ticked one contact goes, so 14
    // remain.
    const int n = 15;
    // Ann's group first (by name); the 13 start unticked and are marked as large.
    ASSERT_EQ(dialog()->groups().size(), 2);
    EXPECT_TRUE(dialog()->groups()[0].selected);
    EXPECT_FALSE(dialog()->groups()[1].selected);
    EXPECT_TRUE(dialog()->list()->model()->index(1, 0).data(ContactDupGroupModel::bigRole).toBool());
    EXPECT_FALSE(dialog()->list()->model()->index(0, 0).data(ContactDupGroupModel::bigRole).toBool());
    EXPECT_EQ(summary(), expectedSummary(1, n, n - 1));
    shot(dialog()->window(), QStringLiteral("cleanup_13_en"));

    clickGroup(1);
    // Both groups are ticked now: 12 of the team and one of Ann's pair go, 13 in all, so 2 remain.
    // Ticking the last open row also checks the "all" box.
    EXPECT_EQ(summary(), expectedSummary(2, n, n - 13));
    EXPECT_TRUE(part<QCheckBox>("cdup-all")->isChecked());
    // The box was checked, so this click unticks both groups; the next one ticks both, the large
    // one included, as the 2 on the merge button shows.
    part<QCheckBox>("cdup-all")->click();
    EXPECT_EQ(summary(), expectedSummary(0, n, n));
    EXPECT_FALSE(part<QPushButton>("cdup-merge")->isEnabled());
    part<QCheckBox>("cdup-all")->click();
    EXPECT_TRUE(part<QPushButton>("cdup-merge")->isEnabled());
    EXPECT_EQ(part<QPushButton>("cdup-merge")->text(), l10n().t(QStringLiteral("cdup_merge"), {{QStringLiteral("g"), 2}}));

    // Cancel merges nothing and says nothing.
    part<QPushButton>("cdup-cancel")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return done; }, 30000));
    EXPECT_EQ(store().contacts().size(), n);
    EXPECT_EQ(message(), QString());
    EXPECT_FALSE(QDir(backupsFolder()).exists());
}

TEST_F(CleanupDialogTest, EscapeLeavesTheDialog) {
    openWindow();
    storeTeam(2, QStringLiteral("t"), QStringLiteral("Team"), QStringLiteral("team@x.org"));
    start();
    ASSERT_NE(waitDialog(), nullptr);
    dialog()->activateWindow();
    // The key goes to the list, where focus sits while choosing groups, so this also proves that
    // the list does not swallow Escape.
    dialog()->list()->setFocus();
    QTest::keyClick(dialog()->list(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return done; }, 30000));
    EXPECT_EQ(store().contacts().size(), 2);
}

TEST_F(CleanupDialogTest, AMergeReportsTheCountsAndTheBackup) {
    openWindow();
    storeTeam(3, QStringLiteral("t"), QStringLiteral("Team"), QStringLiteral("team@x.org"));
    store().insertContact(mk("s", "Solo"));
    start();
    ASSERT_NE(waitDialog(), nullptr);
    {
        // While the backup is on its worker, the dialog is busy: nothing can be changed or left.
        HeldPool held;
        // Clicked while the pool is held, so the busy state cannot pass before the checks below.
        // The wait for `done` has to come after this scope, once the worker is free to run.
        part<QPushButton>("cdup-merge")->click();
        EXPECT_TRUE(dialog()->busy());
        EXPECT_FALSE(part<QPushButton>("cdup-cancel")->isEnabled());
        EXPECT_FALSE(part<QPushButton>("cdup-merge")->isEnabled());
        EXPECT_FALSE(part<QCheckBox>("cdup-all")->isEnabled());
        EXPECT_FALSE(part<QProgressBar>("cdup-progress")->isHidden());
        // On an idle dialog this click would untick the group; here the tick must survive it.
        clickGroup(0);
        EXPECT_TRUE(dialog()->groups()[0].selected);
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return done; }, 60000));
    // Three of the team become one and Solo stays, so 4 contacts turn into the 2 that the message
    // reports.
    EXPECT_EQ(store().contacts().size(), 2);
    // The backup's file name is not known beforehand, so it is read from the folder and then used
    // to build the expected message.
    const QStringList backups = QDir(backupsFolder()).entryList({QStringLiteral("*.qrvcpkg")}, QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    const QString path = backupsFolder() + u'/' + backups.first();
    EXPECT_EQ(message(), l10n().t(QStringLiteral("cdup_done"), {{QStringLiteral("a"), 4}, {QStringLiteral("b"), 2}}) + u'\n' +
                             l10n().t(QStringLiteral("cdup_backup"), {{QStringLiteral("path"), path}}));
    EXPECT_EQ(SnackBarHost::of(host)->current()->duration(), std::chrono::seconds(8));
}

TEST_F(CleanupDialogTest, AFailedMergeStaysOpenWithItsErrorAndCanBeRetried) {
    openWindow();
    storeTeam(3, QStringLiteral("t"), QStringLiteral("Team"), QStringLiteral("team@x.org"));
    const QString before = storeText();
    QDir().mkpath(StandardFolders::documents());
    {
        // A plain file takes the backup folder's name, so the folder cannot be created and the
        // backup fails. Its parent must exist first, hence `mkpath()`, and the inner scope closes
        // the file so that it can be removed later.
        QFile block(backupsFolder());
        ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    }
    start();
    ASSERT_NE(waitDialog(), nullptr);
    part<QPushButton>("cdup-merge")->click();
    // Waits for the error and not for `done`, since a failed merge leaves the flow running in the
    // open dialog.
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog()->error().has_value(); }, 60000));
    QLabel* error = part<QLabel>("cdup-error");
    EXPECT_FALSE(error->isHidden());
    // With an empty `e` the text ends where the error's own words begin, so it serves as a prefix
    // whatever the system reports.
    EXPECT_TRUE(error->text().startsWith(l10n().t(QStringLiteral("cdup_backupFail"), {{QStringLiteral("e"), QString()}})));
    EXPECT_TRUE(part<QPushButton>("cdup-merge")->isEnabled());
    EXPECT_TRUE(part<QPushButton>("cdup-cancel")->isEnabled());
    EXPECT_FALSE(dialog()->busy());
    // The backup comes before the merge, so its failure must leave the store exactly as it was.
    EXPECT_EQ(storeText(), before);
    shot(dialog()->window(), QStringLiteral("cleanup_error_en"));

    // With the obstacle gone, the same dialog can merge on a second click, and the three become
    // one.
    QFile::remove(backupsFolder());
    part<QPushButton>("cdup-merge")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return done; }, 60000));
    EXPECT_EQ(store().contacts().size(), 1);
}

TEST_F(CleanupDialogTest, SubtitleNamesTheOthersOnceAndTheFirstThreeAddresses) {
    DupGroup g;
    // The spaces around the first address are trimmed, so it equals the one "Minsu" has and is
    // listed once; k4 would be the fourth address and is dropped. The reasons come out with email
    // first although they are given name first.
    g.survivor = mk("a", "Kim Minsu", {}, {" k@x.org ", "k2@x.org"});
    g.others = {mk("b", "Minsu", {}, {"k@x.org", "k3@x.org", "k4@x.org"}), mk("c", "Minsu"), mk("d", "Kim Minsu")};
    g.reasons = {DupReason::name, DupReason::email};
    const QStringList lines = ContactDupGroupModel::subtitleLines(g);
    EXPECT_EQ(lines, (QStringList{l10n().tr(QStringLiteral("cdup_reasonEmail")) + QStringLiteral(" · ") +
                                      l10n().tr(QStringLiteral("cdup_reasonName")),
                                  QStringLiteral("Minsu"), QStringLiteral("k@x.org, k2@x.org, k3@x.org")}));
    // The only other contact now bears the survivor's name, so the line of names disappears,
    // leaving the reasons and the addresses.
    g.others = {mk("d", "Kim Minsu")};
    EXPECT_EQ(ContactDupGroupModel::subtitleLines(g).size(), 2);
}

TEST_F(CleanupDialogTest, KoreanShots) {
    // Set before the window opens, so that its texts are made in Korean from the start.
    setLanguage("ko");
    openWindow();
    storeTeam(13, QStringLiteral("t"), QStringLiteral("김민수"), QStringLiteral("team@x.org"));
    // The same phone number in its national and international spelling, under two different names.
    store().insertContactsBulk({mk("a", "박지연", {"010-1234-5678"}), mk("b", "지연", {"+82 10 1234 5678"})});
    start();
    ASSERT_NE(waitDialog(), nullptr);
    EXPECT_EQ(part<QCheckBox>("cdup-all")->text(), QStringLiteral("모두 선택"));
    EXPECT_TRUE(shot(dialog()->window(), QStringLiteral("cleanup_13_ko")));
    part<QPushButton>("cdup-cancel")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return done; }, 30000));
    setLanguage("en");
}

} // namespace
} // namespace zelvora::test
