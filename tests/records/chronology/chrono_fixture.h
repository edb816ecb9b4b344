/*
 * Prepares a reader workspace in which a test decides what the chronology contains. SetUp builds
 * on the base fixture's database, installs the sync bridge and list store on it, and directs asset
 * reads to a temporary folder. Tests then write built-in events as a file, user entries through
 * the list store, or research files as separate SQLite databases, and read the combined result
 * through the lookups. The asset root and the lookup caches are process-wide, so they are reset
 * around each test.
 */
#pragma once

#include "platform/asset_bundle.h"
#include "reading/reader/reader_fixture.h"
#include "services/records/chronology_lookups.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/reading/src_link_snap.h"
#include "services/research/tavir_i18n.h"
#include "support/await_task.h"
#include "support/sqlite_file.h"

#include <tuple>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace zelvora::test {

// A reader workspace with the library sync bridge and the synced list store on it, and an asset
// folder of its own whose built-in chronology the test writes.
class ChronoFixture : public ReaderFixture {
  protected:
    // The base comes first because it provides db. The link cache and the chronology memo are
    // emptied last, or a test could be served the events of the one before it.
    void SetUp() override {
        ReaderFixture::SetUp();
        KqzBridge::install(*db);
        ListDbSyncService::instance().ensureTableAndReload(*db);
        AssetBundle::setRootFolderForTests(_assets.path());
        resetSrcLinkCache();
        chronoMemo().clear();
    }
    void TearDown() override {
        AssetBundle::setRootFolderForTests(QString());
        // The English names were read from this case's asset folder, which has none.
        tavirI18nResetForTests();
        ReaderFixture::TearDown();
    }

    // Creates the folders on first use and replaces an earlier file. It does not clear the memo,
    // so it belongs before the first lookup. The file is flushed and closed when f goes out of
    // scope.
    void builtIn(const QByteArray& json) {
        const QString path = _assets.path() + QStringLiteral("/assets/chronology/tavir_chronology.json");
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
    }

    static void userEntries(const QString& json) {
        ListDbSyncService::instance().put(QStringLiteral("chronology_user_v1"), json);
    }

    // Blocks until the asynchronous lookup has finished, so tests can use the result directly.
    static ChronoLiteList lite() { return awaitTask(chronologyLite()); }

    static QStringList idsOf(const QList<ChronoLite>& events) {
        QStringList out;
        for (const ChronoLite& e : events)
            out << e.id();
        return out;
    }

    // Removing the old row first lets a test give the same item a new uid without leaving two
    // rows. The local id is passed as text in both statements, so they address the same value.
    void setUid(const QString& kind, qint64 local, const QString& uid) {
        db->sql().exec(QStringLiteral("DELETE FROM kqz_ids WHERE kind = ? AND local = ?"), {kind, QString::number(local)});
        db->sql().exec(QStringLiteral("INSERT INTO kqz_ids (kind, local, uid) VALUES (?, ?, ?)"),
                       {kind, QString::number(local), uid});
    }

    // A research file of `kind` with the event rows (id, track, json, deleted), in the hub folder
    // of the documents folder.
    static QString researchFileIn(const QString& dir, const QString& name, const QString& kind,
                                  const QList<std::tuple<QString, QString, QString, int>>& rows) {
        const QString path = dir + QLatin1Char('/') + name;
        // The file name also serves as the uuid, so files with different names count as different
        // databases.
        auto file = createSqliteFile(
            path,
            QStringLiteral("CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                           "CREATE TABLE rs_event (id TEXT UNIQUE, track TEXT, year TEXT, title TEXT, json TEXT, "
                           "origin TEXT, edited INTEGER, updated_at TEXT, author TEXT, deleted INTEGER);"
                           "CREATE TABLE rs_story (id TEXT UNIQUE, title TEXT, year TEXT, json TEXT, origin TEXT, "
                           "edited INTEGER, updated_at TEXT, author TEXT, deleted INTEGER);"),
            {{QStringLiteral("uuid"), name}, {QStringLiteral("kind"), kind}, {QStringLiteral("version"), QStringLiteral("2")}});
        // The year and title columns stay null; whatever an event says about them has to be in its
        // json.
        for (const auto& [id, track, json, deleted] : rows)
            file->exec(QStringLiteral("INSERT INTO rs_event (id, track, json, origin, edited, deleted) VALUES (?, ?, ?, "
                                      "'received', 0, ?)"),
                       {id, track, json, deleted});
        // Closed before the path is handed out, so the code under test opens a finished file.
        file->close();
        return path;
    }

  private:
    // Deletes the folder when the fixture is destroyed, which is after TearDown has pointed the
    // asset root elsewhere.
    QTemporaryDir _assets;
};

} // namespace zelvora::test
