/*
 * Builds the files and folders that the lexicon tests run on: databases, gzip templates with their
 * manifest, and the hub's own record. The usual order is to create a LexAssets, write files with
 * makeLex and writeHub, and then call initHub, since the hub looks at the disk when it starts.
 * Paths hang off home(), so a TempHome has to be current. The hub and the asset root are shared by
 * the whole process, and LexAssets resets the root when it ends.
 */
#pragma once

#include "db/database.h"
#include "platform/asset_bundle.h"
#include "services/glossary/lexicon/lexicon_db.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/sqlite_file.h"
#include "support/temp_home.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vector>
#include <QFileInfo>
#include <QMap>

namespace zelvora::lextest {

struct Entry {
    QString glossary;
    QString term;
    QString value;
    QVariant deleted = 0;
};

inline QString home() {
    return test::TempHome::current()->path();
}

// A missing file and an empty one both give an empty array, so a test that must tell them apart
// has to check existence as well.
inline QByteArray bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs that. A failed open ends this function but not the
// calling test.
inline void writeBytes(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
}

inline QByteArray sha(const QString& path) {
    return QCryptographicHash::hash(bytes(path), QCryptographicHash::Sha256);
}

// A lexicon database in the shape the templates have. Keys with an empty value are left out.
inline QString makeLex(const QString& path, const QMap<QString, QString>& info,
                       const std::vector<Entry>& entries = {}) {
    test::DbInfoRows rows;
    for (auto it = info.constBegin(); it != info.constEnd(); ++it)
        if (!it.value().isEmpty()) rows.emplace_back(it.key(), it.value());
    auto db = test::createSqliteFile(
        path,
        QStringLiteral(
            "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
            "CREATE TABLE lx_entry (id TEXT PRIMARY KEY, glossary TEXT, term TEXT, value TEXT, deleted INTEGER,"
            " updated_at TEXT, author TEXT, note TEXT, source TEXT, ver TEXT);"
            "CREATE TABLE lx_history (hid INTEGER PRIMARY KEY AUTOINCREMENT, entry_id TEXT, glossary TEXT,"
            " term TEXT, op TEXT, old_value TEXT, new_value TEXT, at TEXT, author TEXT, reason TEXT, db_ver TEXT);"
            "CREATE TABLE lx_meta (k TEXT PRIMARY KEY, v TEXT);"),
        rows);
    // One transaction: thousands of rows committed one by one cost a sync each, which a busy disk
    // turns into minutes.
    db->transaction([&] {
        // Ids are numbered from 1 and padded to 12 digits, the first being L000000000001, so they
        // stay unique in the primary key.
        int n = 0;
        for (const Entry& e : entries)
            db->exec(QStringLiteral("INSERT INTO lx_entry (id, glossary, term, value, deleted) VALUES (?, ?, ?, ?, ?)"),
                     {QStringLiteral("L%1").arg(++n, 12, 10, QLatin1Char('0')), e.glossary, e.term, e.value,
                      e.deleted});
    });
    db->close();
    return path;
}

// An empty version, role or lang leads to a missing key once makeLex has the map, which lets a
// test see how the hub fills the gap.
inline QMap<QString, QString> ident(const QString& uuid, const QString& version, const QString& role = {},
                                    const QString& lang = {}) {
    return {{QStringLiteral("kind"), QStringLiteral("lexicon")},
            {QStringLiteral("uuid"), uuid},
            {QStringLiteral("version"), version},
            {QStringLiteral("role"), role},
            {QStringLiteral("lang"), lang},
            {QStringLiteral("name_ko"), QStringLiteral("용어집 ") + uuid}};
}

inline QByteArray gzipped(const QByteArray& raw) {
    QProcess p;
    p.start(QStringLiteral("gzip"), {QStringLiteral("-c"), QStringLiteral("-n")});
    EXPECT_TRUE(p.waitForStarted(5000));
    p.write(raw);
    // gzip reads until its input ends; with the channel left open it would not finish and the wait
    // below would time out.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(10000));
    return p.readAllStandardOutput();
}

struct Template {
    QString file;
    QString version;  // as written into the manifest
    QString uuid;
    QString role = QStringLiteral("glossary");
    QString lang = QStringLiteral("ko");
    std::vector<Entry> entries = {};
};

// An asset folder holding only "assets/lexicon": the manifest and gzip templates.
class LexAssets {
  public:
    explicit LexAssets(const std::vector<Template>& templates) {
        loadTexts();
        // An explicit array, so that an empty template list is written as [] and not as null.
        nlohmann::ordered_json files = nlohmann::ordered_json::array();
        for (const Template& t : templates) {
            const QString raw = _root.path() + QStringLiteral("/raw/") + t.file;
            makeLex(raw, ident(t.uuid, t.version, t.role, t.lang), t.entries);
            const QString asset = QStringLiteral("assets/lexicon/") + t.file + QStringLiteral(".gz");
            writeBytes(_root.path() + QLatin1Char('/') + asset, gzipped(bytes(raw)));
            files.push_back({{"file", t.file.toStdString()},
                             {"asset", asset.toStdString()},
                             {"version", t.version.toStdString()},
                             {"role", t.role.toStdString()},
                             {"lang", t.lang.toStdString()}});
        }
        nlohmann::ordered_json manifest = {{"files", files}};
        writeBytes(_root.path() + QStringLiteral("/assets/lexicon/manifest.json"),
                   QByteArray::fromStdString(manifest.dump()));
        AssetBundle::setRootFolderForTests(_root.path());
        // Follows the root change, so that the manifest read next comes from this folder and not
        // from an earlier test.
        LexiconDb::instance().forgetManifestForTests();
    }
    // Takes the manifest text as it is, with no templates behind it; {} gives a hub that seeds
    // nothing.
    explicit LexAssets(const QByteArray& manifestText) {
        loadTexts();
        writeBytes(_root.path() + QStringLiteral("/assets/lexicon/manifest.json"), manifestText);
        AssetBundle::setRootFolderForTests(_root.path());
        LexiconDb::instance().forgetManifestForTests();
    }
    // Runs before _root deletes the folder, so the bundle is not left pointing at a path that is
    // gone.
    ~LexAssets() { AssetBundle::setRootFolderForTests(QString()); }
    QString root() const { return _root.path(); }

  private:
    // The message tables are read once, from the real assets, before the folder is swapped.
    static void loadTexts() {
        L10nService& l10n = L10nService::instance();
        l10n.ensureLoaded();
        // The lookup is made for its side effect of loading a language's table; its result is of
        // no use.
        for (const char* code : {"en", "ko"}) (void)l10n.trFor(QString::fromLatin1(code), QStringLiteral("lexWrSaved"));
    }
    QTemporaryDir _root;
};

// Blocks until init is done, for at most 20 seconds. A second call with the same base stands for a
// restart.
inline void initHub(const QString& base) {
    test::awaitTask(LexiconDb::instance().init(base), 20000);
}

// cleanPath gives one spelling, which the tests need because they compare paths as strings.
inline QString hubDir(const QString& base) {
    return QDir::cleanPath(base + QStringLiteral("/lexicon_db"));
}

inline QStringList paths(const QList<LexFile>& files) {
    QStringList out;
    for (const LexFile& f : files) out << f.path;
    return out;
}

inline void writeHub(const QString& base, const nlohmann::ordered_json& j) {
    writeBytes(hubDir(base) + QStringLiteral("/hub.json"), QByteArray::fromStdString(j.dump()));
}

// The last argument turns exceptions off: a missing or broken file gives a discarded value, for
// which is_object() is false.
inline nlohmann::ordered_json readHub(const QString& base) {
    return nlohmann::ordered_json::parse(bytes(hubDir(base) + QStringLiteral("/hub.json")).toStdString(), nullptr,
                                         false);
}

} // namespace zelvora::lextest
