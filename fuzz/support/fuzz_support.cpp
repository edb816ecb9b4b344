#include "support/fuzz_support.h"

#include "db/database.h"
#include "models/app_database.h"
#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/backup/device_backup_zip.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/workspace/database_workspace_service.h"
#include "support/fake_credential_store.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <signal.h>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace zelvora::fuzz {

namespace {

struct FuzzProcess {
    test::TempHome* home = nullptr;
    QApplication* app = nullptr;
    qint64 inputs = 0;
    // The folder on a memory file system, once made. It lives here, made before the exit handler
    // is registered, so it outlives that handler: a static made later would be destroyed first.
    QString memoryFolder;
    bool noInstalledFonts = false;
};

FuzzProcess& fuzzProcess() {
    static FuzzProcess p;
    return p;
}

void quietQtMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// Only the private folders go at exit: the application and the home stay, since the services'
// statics that refer to them are destroyed in an order of their own.
void removeHomeFolder() {
    if (const test::TempHome* home = fuzzProcess().home) QDir(home->path()).removeRecursively();
    if (!fuzzProcess().memoryFolder.isEmpty()) QDir(fuzzProcess().memoryFolder).removeRecursively();
}

// The process's folder on a memory file system, made at the first call; the home where there is none.
QString memoryBase() {
    static const QString base = [] {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        if (!shm.isDir() || !shm.isWritable()) return fuzzProcess().home->path();
        // A run that libFuzzer ended without the exit handlers leaves its folder: those of
        // processes that are gone go now.
        const QString prefix = QStringLiteral("zelvora-fuzz-");
#ifndef Q_OS_WIN
        for (const QFileInfo& old : QDir(shm.filePath()).entryInfoList({prefix + QLatin1Char('*')}, QDir::Dirs)) {
            bool ok = false;
            const qint64 pid = old.fileName().mid(prefix.size()).toLongLong(&ok);
            if (ok && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) QDir(old.filePath()).removeRecursively();
        }
#endif
        const QString folder = QDir(shm.filePath()).filePath(
            prefix + QString::number(QCoreApplication::applicationPid()));
        if (!QDir().mkpath(folder)) return fuzzProcess().home->path();
        fuzzProcess().memoryFolder = folder;
        return folder;
    }();
    return base;
}

// A font configuration of no faces, in the private HOME.
void configureNoFonts(const QString& home) {
    const QString folder = QDir(home).filePath(QStringLiteral("fuzz-fonts"));
    if (!QDir().mkpath(folder)) return;
    const QString config = QDir(folder).filePath(QStringLiteral("fonts.conf"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  <cachedir>" +
            QDir(folder).filePath(QStringLiteral("cache")).toUtf8() + "</cachedir>\n</fontconfig>\n");
    f.close();
    qputenv("FONTCONFIG_FILE", QFile::encodeName(config));
}

} // namespace

void useNoInstalledFonts() {
    fuzzProcess().noInstalledFonts = true;
}

void setUpProcess() {
    FuzzProcess& p = fuzzProcess();
    if (p.app) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Millions of inputs each log their refusal; libFuzzer reports on standard error.
    if (qEnvironmentVariableIsEmpty("ZELVORA_FUZZ_LOG")) {
        if (!std::freopen("/dev/null", "w", stdout)) std::perror("fuzz: stdout");
        qInstallMessageHandler(&quietQtMessages);
    }
    std::atexit(&removeHomeFolder);
    p.home = new test::TempHome;
    // Before the application: the font configuration is read once, at its first use.
    if (p.noInstalledFonts) configureNoFonts(p.home->path());
    static int argc = 1;
    static char arg0[] = "zelvora-fuzz";
    static char* argv[] = {arg0, nullptr};
    p.app = new QApplication(argc, argv);
    CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    appSettings().load();
    L10nService::instance().ensureLoaded();
}

InputFolder::InputFolder(Storage storage) {
    setUpProcess();
    FuzzProcess& p = fuzzProcess();
    const QString base = storage == Storage::memory ? memoryBase() : p.home->path();
    _path = QDir(base).filePath(QStringLiteral("input-%1").arg(++p.inputs));
    QDir().mkpath(_path);
}

InputFolder::~InputFolder() { QDir(_path).removeRecursively(); }

QString InputFolder::write(const QString& fileName, const QByteArray& bytes) const {
    const QString file = QDir(_path).filePath(fileName);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(file));
        std::abort();
    }
    return file;
}

QString writeArchive(const InputFolder& folder, const QString& fileName, const QByteArray& input,
                     const QString& firstEntry) {
    if (input.startsWith("PK")) return folder.write(fileName, input);
    static const QByteArray marker("\n==> ");
    const QString path = QDir(folder.path()).filePath(fileName);
    try {
        ZipWriter zip(path);
        QString name = firstEntry;
        qsizetype from = 0;
        const QDateTime time(QDate(2026, 1, 1), QTime(0, 0));
        for (;;) {
            const qsizetype at = input.indexOf(marker, from);
            // Stored: deflating every input cost a third of a target's time, and inflating is
            // fuzzed through the inputs that start with "PK" and by the ZIP reader's own target.
            zip.addBytes(name, input.mid(from, at < 0 ? -1 : at - from), 0, time);
            if (at < 0) break;
            const qsizetype nameStart = at + marker.size();
            qsizetype nameEnd = input.indexOf('\n', nameStart);
            if (nameEnd < 0) nameEnd = input.size();
            name = QString::fromUtf8(input.mid(nameStart, nameEnd - nameStart));
            from = std::min(nameEnd + 1, input.size());
        }
        zip.close();
    } catch (const ZipError&) {
        // libzip refuses some names (empty, repeated): not an input for the parser behind it.
        QFile::remove(path);
        return {};
    }
    return path;
}

const char* const researchTablesSql =
    "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
    "CREATE TABLE rs_event (id TEXT UNIQUE, track TEXT, year TEXT, title TEXT, json TEXT, origin TEXT, edited INTEGER,"
    " updated_at TEXT, author TEXT, deleted INTEGER);"
    "CREATE TABLE rs_story (id TEXT UNIQUE, title TEXT, year TEXT, json TEXT, origin TEXT, edited INTEGER, updated_at TEXT,"
    " author TEXT, deleted INTEGER);"
    "CREATE TABLE rs_orig (id TEXT, kind TEXT, json TEXT, saved_at TEXT, UNIQUE (id, kind));"
    "CREATE TABLE rs_media (id TEXT UNIQUE, mime TEXT, bytes INTEGER, data BLOB, credit TEXT, license TEXT);"
    "CREATE TABLE rs_doc (url TEXT UNIQUE, file TEXT, type TEXT, title TEXT, mime TEXT, bytes INTEGER, data BLOB);"
    "CREATE TABLE rs_meta (k TEXT UNIQUE, v TEXT);"
    "CREATE TABLE rs_place_map (name TEXT UNIQUE, latlng TEXT, updated_at TEXT);"
    "CREATE TABLE rs_person_tag (name TEXT UNIQUE, tags TEXT, updated_at TEXT);";

QByteArray sqliteFileBytes(const QString& name, const QString& sql) {
    static QHash<QString, QByteArray> made;
    if (const auto it = made.constFind(name); it != made.constEnd()) return *it;
    const QString path = test::TempHome::current()->path() + QLatin1Char('/') + name;
    OpenOptions o;
    o.wal = false;
    auto db = Database::openFile(path, o);
    db->execScript(sql);
    db->close();
    QFile f(path);
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    made.insert(name, bytes);
    return bytes;
}

void awaitPoolIdle() {
    QThreadPool* const pool = QThreadPool::globalInstance();
    while (pool->activeThreadCount() > 0)
        QThread::yieldCurrentThread();
}

namespace {

// The last row of the scratch workspace's paragraph extras before any input: rows after it are an
// input's.
qint64& extrasBaseline() {
    static qint64 rowid = -1;
    return rowid;
}

qint64 lastExtrasRow() {
    try {
        return database().sql().scalar(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM para_extras")).toLongLong();
    } catch (const std::exception&) {
        return 0; // no table yet
    }
}

} // namespace

void openScratchWorkspace() {
    setUpProcess();
    static QString id;
    auto& ws = DatabaseWorkspaceService::instance();
    if (id.isEmpty()) {
        ws.initialize();
        // Imports write and sync the workspace's files: on a memory file system the disk's wait
        // is not what is fuzzed.
        const QString dir = QDir(memoryBase()).filePath(QStringLiteral("scratch-workspace"));
        QDir().mkpath(dir);
        id = ws.createWorkspace(QStringLiteral("scratch"), dir, false).id();
    }
    if (ws.activeWorkspaceId() != id) ws.openWorkspace(id);
    if (extrasBaseline() < 0) extrasBaseline() = lastExtrasRow();
}

QSet<qint64> bookIds() {
    QSet<qint64> ids;
    for (const Book& b : ScriptureRepository::instance().getAllBooks()) ids.insert(b.id);
    return ids;
}

void removeBooksBeyond(const QSet<qint64>& before) {
    const QSet<qint64> made = bookIds() - before;
    if (made.isEmpty()) return;
    // As the library's own delete does: the book's row, then its places in the tree (which would
    // otherwise stay and be read back by every later input).
    for (const qint64 id : made) {
        ScriptureRepository::instance().deleteBook(id);
        LibraryTreeRepository::instance().removeAllLinksForBook(id);
    }
    // A book's extras (its origin code, its paragraphs' notes and marks) outlive its rows: their
    // table and cache would grow with every input.
    if (extrasBaseline() >= 0 && lastExtrasRow() > extrasBaseline()) {
        database().sql().exec(QStringLiteral("DELETE FROM para_extras WHERE rowid > ?"), {extrasBaseline()});
        ParagraphExtrasService::instance().ensureTableAndReload(database());
    }
}

} // namespace zelvora::fuzz
