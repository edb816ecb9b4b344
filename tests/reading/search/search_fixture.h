/*
 * Before each test, replaces the preferences, switches the locale to Korean, and creates and opens
 * a workspace in a directory of its own. After that, two shorthands write books and paragraphs
 * into ScriptureRepository and return the new ids. They work on the repository singleton, so they
 * belong after SetUp has opened the workspace.
 */
#pragma once

#include "platform/preferences.h"
#include "repositories/scripture_repository.h"
#include "services/workspace/database_workspace_service.h"
#include "services/records/json_list_store.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/temp_home.h"

#include <QDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace zelvora::test {

// A fresh workspace made active through the workspace service, so the extras are bound.
class SearchFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        auto& ws = DatabaseWorkspaceService::instance();
        ws.initialize();
        // The random name keeps workspaces apart when tests share one temp home, so an exact hit
        // count in one test is not raised by paragraphs from another.
        const QString dir = QDir(TempHome::current()->path())
                                .filePath(QStringLiteral("ws-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        ASSERT_TRUE(QDir().mkpath(dir));
        const auto made = ws.createWorkspace(QStringLiteral("search"), dir, false);
        ws.openWorkspace(made.id());
    }

    // With no Korean title the English one is stored for both languages, so a label reads the same
    // in either locale.
    static qint64 book(const QString& code, const QString& en, const QString& ko = QString()) {
        return ScriptureRepository::instance().addBook(code, QStringLiteral("solvard"), en, ko.isEmpty() ? en : ko);
    }
    // The argument order differs from addParagraph, which takes both texts first.
    static qint64 para(qint64 bookId, const QString& number, const QString& en, const QString& ko, qint64 order = 0,
                       std::optional<qint64> chapter = std::nullopt) {
        return ScriptureRepository::instance().addParagraph(en, ko, bookId, chapter, number, order);
    }
};

} // namespace zelvora::test
