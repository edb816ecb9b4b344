// A backup made under one home and restored under another, as when the user moves to a new device:
// the records' files come along and the records find them in their new place.
#include "backup_fixture.h"

#include "platform/standard_folders.h"
#include "repositories/biz_repository.h"
#include "services/backup/staged_restore_apply.h"
#include "services/records/chronology_photo_files.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/store/sync_store.h"
#include "services/workspace/database_workspace_service.h"
#include "ui/chronology/mine_form.h"
#include "util/json_text.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QProcess>

namespace zelvora::test {
namespace {

const char* const kOutVar = "ZELVORA_TWO_HOMES_OUT";
const QString kEntriesKey = QStringLiteral("chronology_user_v1");

QByteArray picture(const QColor& colour) {
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

qint64 triggersIn(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

void openWorkspace(bool create) {
    auto& ws = DatabaseWorkspaceService::instance();
    ws.initialize();
    // The registry as the start after the restore reads it, when an earlier test read it already.
    ws.reloadRegistry();
    if (create) {
        ws.createWorkspaceInParentFolder(StandardFolders::documents(), QStringLiteral("WS"), true);
    } else {
        for (const DatabaseWorkspace& w : ws.workspaces())
            if (w.title() == QLatin1String("WS")) ws.openWorkspace(w.id());
    }
    ASSERT_TRUE(ws.activeWorkspace());
    BizRepository::instance().reload();
}

class TwoHomes : public BackupFixture {
  public:
    QString _outside() const { return _scratch.path(); }
    QTemporaryDir _scratch;
};

// The first home, run as a process of its own by the test below.
TEST_F(TwoHomes, FirstHomeMakesTheBackup) {
    const QString out = qEnvironmentVariable(kOutVar);
    if (out.isEmpty()) GTEST_SKIP() << "run by TwoHomes.ARestoreUnderAnotherHomeFindsEveryFileItsRecordsName";
    openWorkspace(true);
    auto& ws = DatabaseWorkspaceService::instance();
    const QString root = ws.activeWorkspace()->rootPath();

    // A receipt as the entry form attaches one, and one that an older version named by its path.
    BizRepository& store = BizRepository::instance();
    const QString scan = writeAt(QDir(_outside()).filePath(QStringLiteral("scan.png")), picture(Qt::red));
    const QString copy = awaitTask(store.storeReceipt(scan), 30000);
    FinanceEntry e;
    e.date = QStringLiteral("2026-05-01");
    e.kind = QStringLiteral("expense");
    e.category = QStringLiteral("rent");
    e.amount = 12;
    e.memo = QStringLiteral("new");
    e.receipts = {copy};
    store.saveEntry(e);
    const QString older = writeAt(QDir(root).filePath(QStringLiteral("receipts/rcpt_1_older.png")), picture(Qt::green));
    e.memo = QStringLiteral("older");
    store.saveEntry(e);
    database().sql().exec(QStringLiteral("UPDATE finance_entries SET receipts_json = ? WHERE memo = 'older'"),
                          {QString::fromUtf8(QJsonDocument(QJsonArray{older}).toJson(QJsonDocument::Compact))});
    const QString stored =
        database().sql().scalar(QStringLiteral("SELECT receipts_json FROM finance_entries WHERE memo = 'new'")).toString();
    EXPECT_EQ(stored, QStringLiteral("[\"receipts/%1\"]").arg(QFileInfo(copy).fileName()));

    // Chronology photos as the entry form copies them in, and one an older version named by its path.
    const QString source = writeAt(QDir(_outside()).filePath(QStringLiteral("hall.png")), picture(Qt::blue));
    QDir().mkpath(ChronologyPhotoFiles::folder());
    const QStringList copies = MineForm::copyPhotos({source}, ChronologyPhotoFiles::folder(), 1700);
    ASSERT_EQ(copies.size(), 1);
    const QString olderPhoto = writeAt(QDir(ChronologyPhotoFiles::folder()).filePath(QStringLiteral("1600_old.png")), picture(Qt::gray));
    QJsonArray entries{QJsonObject{{QStringLiteral("id"), QStringLiteral("cu_1")},
                                   {QStringLiteral("images"), QJsonArray{ChronologyPhotoFiles::storedName(copies.first())}}},
                       QJsonObject{{QStringLiteral("id"), QStringLiteral("cu_2")}, {QStringLiteral("images"), QJsonArray{olderPhoto}}}};
    ASSERT_TRUE(ListDbSyncService::instance().isReady());
    ListDbSyncService::instance().put(kEntriesKey, QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact)));

    // The workspace's own triggers, as sync makes them, are in the file the backup takes.
    SyncStore journal(database().connection(), [](const QString&) { return std::optional<QString>(); });
    journal.install(QStringLiteral("device-a"));
    KqzBridge::install(database());
    EXPECT_GT(triggersIn(ws.activeWorkspace()->databaseFilePath()), 0);
    const std::optional<QString> made = create();
    ASSERT_TRUE(made) << service().status().toStdString();
    QFile::remove(out);
    ASSERT_TRUE(QFile::copy(*made, out));
}

TEST_F(TwoHomes, ARestoreUnderAnotherHomeFindsEveryFileItsRecordsName) {
    QTemporaryDir carry;
    const QString archive = QDir(carry.path()).filePath(QStringLiteral("moved.qrvbak"));
    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kOutVar), archive);
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TwoHomes.FirstHomeMakesTheBackup")});
    ASSERT_TRUE(first.waitForFinished(180000));
    const QString said = QString::fromUtf8(first.readAll());
    ASSERT_EQ(first.exitCode(), 0) << said.toStdString();
    ASSERT_TRUE(QFileInfo::exists(archive)) << said.toStdString();

    // This home: stage and apply as the screen and the next start do, then open what came back.
    ASSERT_EQ(awaitTask(service().stage(archive), 60000), QStringLiteral("ok"));
    ASSERT_TRUE(StagedRestoreApply::run(docs(), prefs()));
    openWorkspace(false);
    const QString home = QDir::cleanPath(docs()) + QLatin1Char('/');

    const QList<FinanceEntry> entries = BizRepository::instance().entries();
    ASSERT_EQ(entries.size(), 2);
    for (const FinanceEntry& e : entries) {
        ASSERT_EQ(e.receipts.size(), 1) << e.memo.toStdString();
        const QString local = BizRepository::receiptReal(e.receipts.first());
        EXPECT_TRUE(local.startsWith(home)) << local.toStdString();
        EXPECT_FALSE(QImage(local).isNull()) << e.memo.toStdString() << " " << e.receipts.first().toStdString();
    }

    const nlohmann::ordered_json listed = JsonText::parse(ListDbSyncService::instance().get(kEntriesKey).value_or(QString()));
    ASSERT_TRUE(listed.is_array());
    ASSERT_EQ(listed.size(), 2u);
    for (const nlohmann::ordered_json& entry : listed) {
        const QString ref = JsonText::of(entry["images"][0]);
        const QString local = ChronologyPhotoFiles::localPath(ref);
        EXPECT_TRUE(local.startsWith(home)) << ref.toStdString() << " -> " << local.toStdString();
        EXPECT_FALSE(QImage(local).isNull()) << ref.toStdString();
    }
    // What came with the file is gone; the owners make theirs again as they bind.
    EXPECT_EQ(triggersIn(DatabaseWorkspaceService::instance().activeWorkspace()->databaseFilePath()), 0);
}

} // namespace
} // namespace zelvora::test
