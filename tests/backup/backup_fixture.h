/*
 * Gives backup tests a clean documents folder, helpers to make and read files, SQLite databases
 * and archives, and blocking calls into the device backup service. The service is a single
 * instance for the whole process, so SetUp resets what it remembers and gives it a clock that
 * reads _now, and TearDown takes that clock away again. Tests usually write input below docs(),
 * run create() or runAuto(), and then look into the archive through the entry helpers. Readers
 * that meet a missing file or entry mostly answer with an empty value or a marker text, so that a
 * comparison fails with something readable.
 */
#pragma once

#include "platform/preferences.h"
#include "services/backup/device_backup_service.h"
#include "services/backup/device_backup_zip.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "support/await_task.h"
#include "support/temp_home.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <QDateTime>
#include <QFileInfo>
#include <memory>
#include <optional>

namespace zelvora::test {

// A fresh preferences store, the documents folder of the temporary home and a clock the test sets.
// The service reads its settings once per process: it forgets what an earlier test let it read.
class BackupFixture : public ::testing::Test {
  public:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        // Done after the store is replaced, so that the next read of the settings comes from the
        // new, empty one.
        service().forgetSettingsForTests();
        L10nService::instance().ensureLoaded();
        // Cleaned because tests compare whole paths as text, and a doubled or trailing slash would
        // make equal folders differ.
        _docs = QDir::cleanPath(TempHome::current()->documents());
        QDir(_docs).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(_docs));
        // Workspaces an earlier test registered went with their folders; a backup must not look for them.
        if (DatabaseWorkspaceService::instance().isInitialized()) DatabaseWorkspaceService::instance().reloadRegistry();
        _now = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 250));
        // The lambda reads _now at each call, so a test moves the service's time by assigning to
        // the field.
        service().setClock([this] { return _now; });
    }
    // The clock holds a pointer to this fixture, and the service outlives it, so it must be
    // removed before the object goes.
    void TearDown() override { service().setClock({}); }

    static DeviceBackupService& service() { return DeviceBackupService::instance(); }
    static Preferences& prefs() { return Preferences::instance(); }

    QString docs() const { return _docs; }
    QString docPath(const QString& rel) const { return QDir(_docs).filePath(rel); }
    QString backups() const { return docPath(QStringLiteral("QRV_Backups")); }
    // For example, autoSlot("1") gives QRV_Backups/QRV_Auto_1.qrvbak below the documents folder.
    QString autoSlot(const char* slot) const {
        return QDir(backups()).filePath(QStringLiteral("QRV_Auto_%1.qrvbak").arg(QLatin1String(slot)));
    }

    QString write(const QString& rel, const QByteArray& bytes) const { return writeAt(docPath(rel), bytes); }
    // Creates the missing parent folders and replaces an existing file. The file is closed when
    // the function returns, so the caller can read it at once.
    static QString writeAt(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(bytes);
        return path;
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        // A file that can't be opened reads as empty; check that it exists where the difference
        // matters.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }

    // A database with table t(v) holding `values`; the connection is handed back when `keepOpen`.
    static sqlite3* makeDb(const QString& path, const QStringList& values, bool wal = false, bool keepOpen = false) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        // With automatic checkpoints off, new rows stay in the -wal file beside the database.
        // Closing the last connection would normally move them into the main file, so a test that
        // needs them left in the -wal file must also pass keepOpen.
        if (wal) sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;", nullptr, nullptr, nullptr);
        EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE t(v TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
        for (const QString& v : values) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "INSERT INTO t(v) VALUES(?)", -1, &st, nullptr);
            const QByteArray u = v.toUtf8();
            sqlite3_bind_text(st, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
            sqlite3_finalize(st);
        }
        // The caller then owns the connection and must close it with sqlite3_close. Otherwise it
        // is closed here and the result is null.
        if (keepOpen) return db;
        sqlite3_close(db);
        return nullptr;
    }
    // The values of t in row order, or a marker when the file is no sound database.
    static QStringList dbValues(const QString& path) {
        sqlite3* db = nullptr;
        QStringList out;
        // Opened without the create flag, so a missing file is reported instead of turning into a
        // new, empty database.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            // SQLite can hand out a connection even when opening fails, and it has to be closed
            // all the same.
            sqlite3_close(db);
            return {QStringLiteral("<cannot open>")};
        }
        sqlite3_stmt* st = nullptr;
        // SQLite reads the file only when it is first needed, so a file that is no database often
        // passes the opening and fails here. It then gives the same marker as a database without
        // the table.
        if (sqlite3_prepare_v2(db, "SELECT v FROM t ORDER BY rowid", -1, &st, nullptr) != SQLITE_OK) {
            out << QStringLiteral("<no table>");
        } else {
            while (sqlite3_step(st) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
        // When the statement could not be prepared st is null, which sqlite3_finalize accepts.
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    static QStringList entryNames(const QString& archive) {
        const ZipReader zip(archive);
        QStringList names;
        for (qint64 i = 0; i < zip.count(); ++i) names << zip.info(i).name;
        return names;
    }
    static ZipEntryInfo entryInfo(const QString& archive, const QString& name) {
        const ZipReader zip(archive);
        const std::optional<qint64> i = zip.indexOf(name);
        // Throws because an entry's info has no value that could stand for a missing one; entry()
        // returns a marker text instead.
        if (!i) throw ZipError(QStringLiteral("missing ") + name);
        return zip.info(*i);
    }
    static QByteArray entry(const QString& archive, const QString& name) {
        const ZipReader zip(archive);
        const std::optional<qint64> i = zip.indexOf(name);
        if (!i) return QByteArrayLiteral("<missing>");
        return zip.read(*i, qint64(1) << 30);
    }
    static QJsonObject entryJson(const QString& archive, const QString& name) {
        // A missing entry arrives as the marker text, which is not JSON, so the result is an empty
        // object.
        return QJsonDocument::fromJson(entry(archive, name)).object();
    }

    std::optional<QString> create(std::optional<QString> outPath = {}, const QString& device = {}) {
        // Blocks until the backup is done or 30 seconds have passed. The arguments are in the
        // reverse order of the service's, because tests set the path more often than the device.
        return awaitTask(service().create(device, std::move(outPath)), 30000);
    }
    void runAuto() { awaitTask(service().autoIfDue(), 30000); }

    void setSlotsPref(const QJsonObject& times) const {
        prefs().setString(QStringLiteral("devbak_slots"),
                          QString::fromUtf8(QJsonDocument(times).toJson(QJsonDocument::Compact)));
    }
    static QJsonObject slotsPref() {
        // A missing preference becomes an empty text and so an empty object.
        return QJsonDocument::fromJson(prefs().getString(QStringLiteral("devbak_slots")).value_or(QString()).toUtf8())
            .object();
    }
    // Leftovers of a backup: ".tmp" archives and ".work_" folders.
    QStringList leftovers() const {
        QStringList out;
        // The hidden flag is needed because a name that starts with a dot is hidden on Unix, and
        // the work folders would be passed over.
        for (const QFileInfo& fi : QDir(backups()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (fi.fileName().endsWith(QLatin1String(".tmp")) || fi.fileName().startsWith(QLatin1String(".work_")))
                out << fi.fileName();
        return out;
    }

    QDateTime _now;

  private:
    QString _docs;
};

} // namespace zelvora::test
