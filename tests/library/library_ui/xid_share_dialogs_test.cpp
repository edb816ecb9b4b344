/*
 * Checks what the partner sharing dialogs do in a workspace with and without a partner whose
 * status is ok. The fixture puts one screen on a shown navigator and writes bob as requested; the
 * test that needs a ready partner rewrites that row. Sharing returns a task, so the first test
 * lets the notice appear, clicks it away and then awaits the result, while the second awaits
 * straight through to the opened page.
 */
#include "library/library_ui/library_ui_fixture.h"
#include "services/sync/xid/xid.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"
#include "ui/desk/desk_navigator.h"
#include "ui/library/xid_share_dialogs.h"
#include "ui/common/plain_screen_page.h"
#include "shell/ui_common/await_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

// A screen on a navigator, over a workspace whose only partner has not accepted yet.
class XidDialogs : public LibraryUi {
  protected:
    void SetUp() override {
        LibraryUi::SetUp();
        Xid::install(*db);
        partner(QStringLiteral("bob"), QStringLiteral("requested"));
        screen = new QWidget;
        nav = std::make_unique<DeskNavigator>(screen);
        nav->resize(600, 500);
        nav->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(nav.get()));
    }
    void TearDown() override {
        // The navigator goes first, and the drain lets events left by its deletion run before the
        // teardown below.
        nav.reset();
        drainEvents();
        LibraryOps::TearDown();
    }
    void partner(const QString& pid, const QString& status) {
        // The last test depends on the replace: calling this again for bob turns his row from
        // requested to ok.
        sql().exec(QStringLiteral("INSERT OR REPLACE INTO xid_partners (pid, name, status) VALUES (?, ?, ?)"),
                   {pid, pid, status});
    }

    TempHome home;
    QWidget* screen = nullptr;
    std::unique_ptr<DeskNavigator> nav;
};

TEST_F(XidDialogs, WithoutAReadyPartnerTheyTellSoAndOfferNothing) {
    // The task stays pending until the notice is answered, so it is kept and awaited after the
    // click; awaiting it here would leave nothing to press the button.
    auto task = showXidMultiShare(screen, {1}, {{QStringLiteral("f"), QStringLiteral("F")}});
    drainEvents();
    auto* ok = nav->findChild<QPushButton*>(QStringLiteral("xidNoPartnersOk"));
    ASSERT_TRUE(ok);
    QStringList texts;
    for (QLabel* l : nav->findChildren<QLabel*>())
        texts.append(l->text());
    EXPECT_TRUE(texts.contains(text("xid_noPartners")));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(awaitTask(std::move(task)), 0);
    EXPECT_EQ(qobject_cast<PlainScreenPage*>(nav->top()), nullptr);
}

TEST_F(XidDialogs, WithAReadyPartnerTheSharingPageOpens) {
    partner(QStringLiteral("bob"), QStringLiteral("ok"));
    EXPECT_EQ(awaitTask(showXidFolderShare(screen, QStringLiteral("f"), QStringLiteral("F"))), 0);
    drainEvents();
    EXPECT_EQ(nav->findChild<QPushButton*>(QStringLiteral("xidNoPartnersOk")), nullptr);
    auto* page = qobject_cast<PlainScreenPage*>(nav->top());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->titleKey(), QStringLiteral("xid_shareMenu"));
}

} // namespace
} // namespace zelvora::test
