#include "docs_folder_fixture.h"

#include "models/app_database.h"
#include "services/sync/adapters/docs_sync.h"
#include "services/sync/adapters/list_db_sync_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// What the user's other devices read: the published item ids of "syncmap:docs".
QStringList docsSyncMapIds() {
    const auto text = listDbSyncService().get(DocsSync::mapKey);
    QStringList out;
    if (!text) return out;
    const auto map = nlohmann::ordered_json::parse(text->toStdString(), nullptr, false);
    if (!map.is_object()) return out;
    for (auto it = map.begin(); it != map.end(); ++it) out << QString::fromStdString(it.key());
    return out;
}

} // namespace

// The sync's documents folder is looked up once per process; CTest runs each test alone.
TEST_F(DocsFolderTest, EveryRefreshKicksTheSyncButThePhotoAlbumNever) {
    auto db = AppDatabase::openForPath(home->path() + QStringLiteral("/ws.sqlite"));
    listDbSyncService().ensureTableAndReload(*db);
    // The scan follows a kick on the next turn of the event loop; no period gets in the way.
    DocsSync::setTiming({0, 3600 * 1000});
    docsWrite(root + QStringLiteral("/first.txt"));
    DocsSync::start();
    ASSERT_TRUE(QTest::qWaitFor([] { return docsSyncMapIds().contains(QStringLiteral("docs:first.txt")); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([] { return !DocsSync::instance().busy(); }, 30000));

    docsWrite(root + QStringLiteral("/second.txt"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Sub")));
    DocsFolderScreen::Config album;
    album.photoAlbum = true;
    open(album);
    refresh();
    refresh();
    drainEvents();
    EXPECT_FALSE(DocsSync::instance().busy());
    EXPECT_FALSE(docsSyncMapIds().contains(QStringLiteral("docs:second.txt")));
    nav->pop();
    drainEvents();

    open();
    ASSERT_TRUE(QTest::qWaitFor([] { return docsSyncMapIds().contains(QStringLiteral("docs:second.txt")); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([] { return !DocsSync::instance().busy(); }, 30000));

    // Plain navigation refreshes, and so kicks too.
    docsWrite(root + QStringLiteral("/Sub/third.txt"));
    ASSERT_EQ(rowNames().value(0), QStringLiteral("Sub"));
    tapRow(0);
    ASSERT_TRUE(QTest::qWaitFor([] { return docsSyncMapIds().contains(QStringLiteral("docs:Sub|third.txt")); }, 30000));
}
