/*
 * Builds the isolated state that the save and restore tests share, with short ways to plant and
 * read back lists, documents and backup files. SetUp replaces the global preferences and the
 * session database, and the database must be open before the list store is reloaded from it. A
 * test that switches to another database has to reassign db and reload the list store, because the
 * document helpers work through db.
 */
#pragma once

#include "models/agenda_doc.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "util/json_text.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/records/my_records.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"
#include "support/temp_home.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <QFileInfo>
#include <memory>

namespace zelvora::test {

using Json = nlohmann::ordered_json;

// Fresh preferences, an empty documents folder and a session database that also holds the
// synced list store.
class MyRecordsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        _docs = QDir::cleanPath(TempHome::current()->documents());
        QDir(_docs).removeRecursively();
        // removeRecursively() deletes the folder itself too, so it is made again. If that fails,
        // SetUp stops here with db still null and googletest skips the test body.
        ASSERT_TRUE(QDir().mkpath(_docs));
        db = openFreshSessionDatabase();
        ListDbSyncService::instance().ensureTableAndReload(*db);
    }
    // Only the global session is cleared here; db keeps its own share of the database until the
    // fixture is destroyed.
    void TearDown() override { setSessionDatabase(nullptr); }

    static ListDbSyncService& lists() { return ListDbSyncService::instance(); }
    static Preferences& prefs() { return Preferences::instance(); }

    QString backups() const { return QDir(_docs).filePath(QStringLiteral("QRV_Backups")); }
    QString autoPath() const { return QDir(backups()).filePath(QString::fromLatin1(kMyRecordsAutoName)); }
    // Hidden entries are included so that a leftover temporary file shows up whatever its name. A
    // missing folder gives an empty list.
    QStringList backupEntries() const {
        return QDir(backups()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Ensures the tables first, so a test may add a document before any other code has touched
    // them. The fixed default time lets tests compare it as text.
    void addDoc(const QString& id, const QString& kind, const QString& title, const QString& ko = {},
                const QString& en = {}, const QString& at = QStringLiteral("2025-01-02T03:04:05.000006")) {
        ensureAgendaDocTables(db->sql());
        db->sql().exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) "
                                      "VALUES (?, ?, ?, ?, ?, ?)"),
                       {id, kind, title, ko, en, at});
    }
    QList<QVariantMap> docs() {
        ensureAgendaDocTables(db->sql());
        return db->sql().query(QStringLiteral("SELECT * FROM agenda_docs ORDER BY id"));
    }

    // A file that cannot be opened gives JSON null instead of an exception.
    static Json readJson(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return nullptr;
        return JsonText::parse(QString::fromUtf8(f.readAll()));
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    std::shared_ptr<AppDatabase> db;

  private:
    QString _docs;
};

} // namespace zelvora::test
