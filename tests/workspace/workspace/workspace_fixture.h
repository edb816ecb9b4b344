#pragma once

#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/workspace/database_workspace_service.h"
#include "services/settings/l10n_service.h"
#include "support/temp_home.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <gtest/gtest.h>
#include <QFileInfo>
#include <memory>

namespace zelvora::test {

// A private folder per test and a fresh in-memory preferences store.
class WorkspaceFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        _base = QDir(TempHome::current()->path())
                    .filePath(QStringLiteral("case-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        ASSERT_TRUE(QDir().mkpath(_base));
    }

    static DatabaseWorkspaceService& service() { return DatabaseWorkspaceService::instance(); }

    QString base() const { return _base; }

    // Makes `rel` below the test folder and returns its normalised path.
    QString makeDir(const QString& rel) const {
        const QString p = QDir(_base).filePath(rel);
        EXPECT_TRUE(QDir().mkpath(p));
        return normalizeWorkspacePath(p);
    }

    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    static QByteArray readFile(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }

    static void writeMetadata(const QString& folder, const QByteArray& json) {
        writeFile(QDir(folder).filePath(QStringLiteral("workspace.json")), json);
    }

    static QString text(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

    // The localised message of the StateError that `f` throws, or a marker when it throws none.
    template <class F> static QString stateErrorOf(F&& f) {
        try {
            f();
        } catch (const StateError& e) {
            return e.message();
        }
        return QStringLiteral("<no StateError>");
    }

  private:
    QString _base;
};

} // namespace zelvora::test
