#pragma once

#include "platform/asset_bundle.h"
#include "reading/reader/reader_fixture.h"
#include "services/records/chronology_lookups.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/reading/src_link_snap.h"
#include "support/await_task.h"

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
        ReaderFixture::TearDown();
    }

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

    static ChronoLiteList lite() { return awaitTask(chronologyLite()); }

    static QStringList idsOf(const QList<ChronoLite>& events) {
        QStringList out;
        for (const ChronoLite& e : events)
            out << e.id();
        return out;
    }

    void setUid(const QString& kind, qint64 local, const QString& uid) {
        db->sql().exec(QStringLiteral("DELETE FROM kqz_ids WHERE kind = ? AND local = ?"), {kind, QString::number(local)});
        db->sql().exec(QStringLiteral("INSERT INTO kqz_ids (kind, local, uid) VALUES (?, ?, ?)"),
                       {kind, QString::number(local), uid});
    }

  private:
    QTemporaryDir _assets;
};

} // namespace zelvora::test
