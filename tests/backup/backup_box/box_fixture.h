/*
 * Gives the box tests a fresh folder, in-memory preferences and two workspaces, with shortcuts to
 * fill the open one, to run an export or import to its end, and to look inside an archive. The
 * repositories and services behind the shortcuts are singletons that work on the open workspace,
 * so a test that moves a box calls open() before filling or importing.
 */
#pragma once

#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "repositories/scripture_repository.h"
#include "services/backup/device_backup_zip.h"
#include "services/packages/wqm_box_service.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <memory>
#include <optional>

namespace zelvora::test {

using BoxJson = nlohmann::ordered_json;

// Two workspaces of one temporary home: "from" is open at the start, "to" waits for the import.
class BoxFixture : public ::testing::Test {
  protected:
    // Preferences are replaced before the services are used, so these read the in-memory ones.
    // "from" is opened last, once both workspaces exist.
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // The random part keeps tests that share one temporary home out of each other's folders.
        _base = QDir(TempHome::current()->path()).filePath(QStringLiteral("box-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        ASSERT_TRUE(QDir().mkpath(_base));
        auto& ws = DatabaseWorkspaceService::instance();
        ws.initialize();
        from = makeWorkspace(QStringLiteral("from"));
        to = makeWorkspace(QStringLiteral("to"));
        ws.openWorkspace(from.id());
    }

    DatabaseWorkspace makeWorkspace(const QString& name) {
        const QString dir = QDir(_base).filePath(name);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and can't be
        // used in a function that returns one.
        EXPECT_TRUE(QDir().mkpath(dir));
        return DatabaseWorkspaceService::instance().createWorkspace(name, dir, false);
    }
    static void open(const DatabaseWorkspace& w) { DatabaseWorkspaceService::instance().openWorkspace(w.id()); }

    static qint64 addBook(const QString& code, const QString& en, const QString& ko) {
        return ScriptureRepository::instance().addBook(code, QStringLiteral("solvard"), en, ko);
    }
    static qint64 addPara(qint64 book, const std::optional<QString>& number, const QString& en, const QString& ko,
                          qint64 order) {
        return ScriptureRepository::instance().addParagraph(en, ko, book, std::nullopt, number, order);
    }

    QString path(const QString& rel) const { return QDir(_base).filePath(rel); }
    // Missing parent folders are made first. The file is closed when the function returns, so the
    // bytes are on disk before a caller uses the path.
    QString writeFile(const QString& rel, const QByteArray& bytes) const {
        const QString p = path(rel);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return p;
    }
    // An unreadable file gives the same empty array as an empty one; compare with non-empty bytes
    // to prove that a file exists.
    static QByteArray readFile(const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static QString exportBox(const QString& title, WqmBoxExportLists lists = {}) {
        return awaitTask(WqmBoxService::instance().exportBox(title, std::move(lists)), 30000);
    }
    static WqmBoxCounts importBox(const QString& p) { return awaitTask(WqmBoxService::instance().import(p), 30000); }

    // Names come in the order of the archive, which tests rely on when they compare whole lists.
    static QStringList entryNames(const QString& archive) {
        const ZipReader zip(archive);
        QStringList names;
        for (qint64 i = 0; i < zip.count(); ++i) names << zip.info(i).name;
        return names;
    }
    static QByteArray entry(const QString& archive, const QString& name) {
        const ZipReader zip(archive);
        const std::optional<qint64> i = zip.indexOf(name);
        return i ? zip.read(*i, 1 << 28) : QByteArray();
    }
    // A box without this entry yields empty bytes, and parse() throws on those.
    static BoxJson head(const QString& archive) {
        const QByteArray bytes = entry(archive, QStringLiteral("wqm_box.json"));
        return BoxJson::parse(bytes.constData(), bytes.constData() + bytes.size());
    }

    QString _base;
    DatabaseWorkspace from;
    DatabaseWorkspace to;
};

} // namespace zelvora::test
