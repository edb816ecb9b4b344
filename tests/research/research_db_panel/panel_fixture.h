#pragma once

#include "platform/preferences.h"
#include "services/research/hub/research_db_hub.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "support/fake_file_dialogs.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test::rdbpanel {

inline QString fixtureSqlPath(const QString& name) {
    return fixturePath(QStringLiteral("research/panel/") + name);
}

// What a command printed, trimmed; "<failed>" when it did not run to a clean end.
inline QString cli(const QString& program, const QStringList& args, const QString& input = {}) {
    QProcess p;
    if (!input.isEmpty()) p.setStandardInputFile(input);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<failed> ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A database made by the sqlite3 program from a committed script and more statements after it.
inline QString sqliteFile(const QString& path, const QString& script, const QString& more = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    QStringList args{path, QStringLiteral(".read ") + fixtureSqlPath(script)};
    if (!more.isEmpty()) args << more;
    const QString out = cli(QStringLiteral("sqlite3"), args);
    EXPECT_FALSE(out.startsWith(QLatin1String("<failed>"))) << out.toStdString();
    return path;
}

// A research file of the given uuid and kind with the plain tables.
inline QString researchFile(const QString& path, const QString& uuid, const QString& kind, const QString& more = {}) {
    return sqliteFile(path, QStringLiteral("tables.sql"),
                      QStringLiteral("INSERT INTO db_info VALUES ('uuid', '%1'), ('kind', '%2'), ('version', '4'),"
                                     " ('name_ko', '%1 한글'), ('name_en', '%1 English');")
                              .arg(uuid, kind) +
                          more);
}

inline QByteArray shaOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

inline QString schemaOf(const QString& path) {
    return cli(QStringLiteral("sqlite3"), {path, QStringLiteral(".schema")});
}

inline QString scalarOf(const QString& path, const QString& sql) {
    return cli(QStringLiteral("sqlite3"), {path, sql});
}

// A fresh HOME with its documents folder, the English UI, memory preferences and the fake file
// dialogs; the hub started on the documents folder.
class PanelFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        _home = std::make_unique<TempHome>();
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        appSettings().load();
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        docs = _home->path() + QStringLiteral("/Documents");
        QDir().mkpath(docs);
        trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
        dialogs = &FakeFileDialogs::install();
        ResearchDbHub::instance().init(docs);
    }
    void TearDown() override {
        _home.reset();
    }
    QString hubFolder() const { return docs + QStringLiteral("/research_db"); }
    QString outside(const QString& name) const { return _home->path() + QStringLiteral("/outside/") + name; }
    static ResearchDbHub& hub() { return ResearchDbHub::instance(); }
    QString hubJson(const QString& filter) const {
        return cli(QStringLiteral("jq"), {QStringLiteral("-c"), filter, hubFolder() + QStringLiteral("/hub.json")});
    }

    QString docs;
    // The desktop's trash of this HOME.
    QString trash;
    FakeFileDialogs* dialogs = nullptr;

  private:
    std::unique_ptr<TempHome> _home;
};

} // namespace zelvora::test::rdbpanel
