#pragma once

#include "db/database.h"
#include "services/research/hub/research_db_hub.h"
#include "support/await_task.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <gtest/gtest.h>

namespace zelvora::test::rdb {

inline ResearchDbHub& theHub() {
    return ResearchDbHub::instance();
}

// A new documents folder on every call, so tests also hold when they share one process (the hub
// keeps its handles while it stays on one folder).
inline QString freshDocs(const QString& name) {
    static int made = 0;
    const QString d = TempHome::current()->path() + QStringLiteral("/rdb-%1-%2").arg(name).arg(++made);
    QDir().mkpath(d);
    return d;
}

inline QString hubFolderOf(const QString& docs) {
    return docs + QStringLiteral("/research_db");
}

inline QString fixtureSql(const QString& name) {
    QFile f(fixturePath(QStringLiteral("research/") + name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    return QString::fromUtf8(f.readAll());
}

// A research file as another program hands it over (no WAL) from the committed scripts, each
// run in order; `extra` is more SQL after them.
inline QString researchFileFrom(const QString& path, const QStringList& scripts, const QString& extra = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    OpenOptions o;
    o.wal = false;
    auto db = Database::openFile(path, o);
    for (const QString& s : scripts)
        db->execScript(fixtureSql(s));
    if (!extra.isEmpty()) db->execScript(extra);
    db->close();
    return path;
}

// A plain connection of the test's own to a file, for looking at what is stored.
inline std::shared_ptr<Database> look(const QString& path) {
    OpenOptions o;
    o.wal = false;
    o.createParentFolders = false;
    return Database::openFile(path, o);
}

inline QString integrityOf(const QString& path) {
    auto db = look(path);
    const QString answer = db->scalar(QStringLiteral("PRAGMA integrity_check")).toString();
    db->close();
    return answer;
}

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opens the hub on `docs` with `paths` attached (hub.json written first).
inline void startHubWith(const QString& docs, const QStringList& paths, const QString& more = {}) {
    QStringList quoted;
    for (const QString& p : paths)
        quoted << QLatin1Char('"') + p + QLatin1Char('"');
    QDir().mkpath(hubFolderOf(docs));
    QFile f(hubFolderOf(docs) + QStringLiteral("/hub.json"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write((QStringLiteral(R"({"attached":[%1]%2})").arg(quoted.join(QLatin1Char(',')), more)).toUtf8());
    f.close();
    theHub().init(docs);
}

// The document map of the research files that are on, read as the board reads it.
inline nlohmann::ordered_json loadNow() {
    const std::optional<nlohmann::ordered_json> doc = awaitTask(theHub().loadDocMapAsync(), 30000);
    EXPECT_TRUE(doc);
    return doc.value_or(nlohmann::ordered_json());
}

inline nlohmann::ordered_json* cardIn(nlohmann::ordered_json& doc, const char* list, const std::string& id) {
    for (nlohmann::ordered_json& c : doc[list])
        if (c.value("id", std::string()) == id) return &c;
    return nullptr;
}

inline QVariantMap rowOf(const QString& path, const QString& table, const QString& id) {
    auto db = look(path);
    const auto row = db->queryOne(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table), {id});
    db->close();
    return row.value_or(QVariantMap());
}

// What the program printed while `f` ran.
inline QString printedBy(const std::function<void()>& f) {
    std::fflush(stdout);
    QTemporaryFile sink;
    if (!sink.open()) return {};
    const int saved = ::dup(1);
    ::dup2(sink.handle(), 1);
    f();
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    sink.seek(0);
    return QString::fromUtf8(sink.readAll());
}

} // namespace zelvora::test::rdb
