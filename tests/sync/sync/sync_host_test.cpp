/*
 * Shows a SyncHost in a real window and checks that it displays its child and starts the sync
 * service only once shown, with the fixture's session database bound.
 */
#include "sync/sync/sync_fixture.h"

#include "ui/common/sync_host.h"
#include "shell/ui_common/await_helpers.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using SyncHostStart = SyncFixture;

TEST_F(SyncHostStart, TheHostShowsItsChildAndStartsSyncAfterTheFirstFrame) {
    storeKey();
    auto* child = new QLabel(QStringLiteral("home"));
    SyncHost host(child);
    EXPECT_EQ(host.child(), child);
    EXPECT_TRUE(service().deviceId().isEmpty()) << "nothing starts before the host is shown";
    host.resize(320, 240);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_TRUE(child->isVisible());
    // Showing the host returns before sync is set up, so the event loop has to run until the
    // stored key counts.
    ASSERT_TRUE(QTest::qWaitFor([] { return service().configured(); }, 15000));
    EXPECT_FALSE(service().deviceId().isEmpty());
    EXPECT_TRUE(KqzBridge::meta(*db, QStringLiteral("db_uid")).has_value()) << "bound to the session database";
}

} // namespace
} // namespace zelvora::test
