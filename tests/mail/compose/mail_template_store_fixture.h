/*
 * Gives each template test its own database workspaces and asset folder around a store that is one
 * shared instance for the whole process. SetUp builds the environment and empties the store
 * without loading it, so a test first writes an asset and then calls ensureLoaded. The widget
 * fixture adds a visible root window and, in TearDown, closes dialogs and destroys widgets before
 * the store is emptied. openDialog connects the tests to dialogs that open through the event loop.
 */
#pragma once

#include "db/database.h"
#include "models/app_database.h"
#include "platform/asset_bundle.h"
#include "platform/preferences.h"
#include "repositories/mail_template_repository.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace zelvora {

// Reaches the store's private asset state: a test process reads several assets in turn.
struct MailTemplateRepositoryProbe {
    // Unloading the store keeps the parsed asset, so this clears it as well. The flag goes
    // together with the lists, or the next load would take the empty lists as already read.
    static void forgetAsset() {
        auto& r = MailTemplateRepository::instance();
        r._assetFolders.clear();
        r._assetTemplates.clear();
        r._assetRead = false;
    }
    static int parsedFolders(const QByteArray& bytes) { return int(MailTemplateRepository::_parseAsset(bytes).folders.size()); }
    static auto parse(const QByteArray& bytes) { return MailTemplateRepository::_parseAsset(bytes); }
    static QString newId(const QString& prefix) { return MailTemplateRepository::_newId(prefix); }
};

namespace test {

// Two workspaces of one temporary home, "first" open; the store reads the asset this fixture writes.
class MailTemplateStoreFixture : public ::testing::Test {
  protected:
    // The workspaces must be open and the asset root set before a test loads the store. The store
    // is emptied last, which drops rows left by an earlier test in the same process.
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // The temporary home can be shared by several tests, so a fresh UUID keeps their database
        // folders apart.
        _base = QDir(TempHome::current()->path()).filePath(QStringLiteral("mtpl-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        ASSERT_TRUE(QDir().mkpath(_base));
        auto& ws = DatabaseWorkspaceService::instance();
        ws.initialize();
        first = makeWorkspace(QStringLiteral("first"));
        second = makeWorkspace(QStringLiteral("second"));
        ws.openWorkspace(first.id());
        ASSERT_TRUE(assets.isValid());
        AssetBundle::setRootFolderForTests(assets.path());
        store().unload();
        MailTemplateRepositoryProbe::forgetAsset();
    }
    void TearDown() override {
        // The asset folder is deleted with this object, so the root must stop pointing at it.
        AssetBundle::setRootFolderForTests(QString());
        store().unload();
        MailTemplateRepositoryProbe::forgetAsset();
    }

    DatabaseWorkspace makeWorkspace(const QString& name) {
        const QString dir = QDir(_base).filePath(name);
        // EXPECT and not ASSERT, because a failed ASSERT returns without a value and works only in
        // void functions.
        EXPECT_TRUE(QDir().mkpath(dir));
        return DatabaseWorkspaceService::instance().createWorkspace(name, dir, false);
    }
    // Replaces the file on disk without telling the store. A test that has already loaded must
    // call restart before the new content can be seen.
    void writeAsset(const QByteArray& bytes) {
        const QString file = assets.filePath(QString::fromLatin1(MailTemplateRepository::kAssetPath));
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The store's next load reads the asset again, as a new start of the program would.
    void restart() {
        store().unload();
    }

    static MailTemplateRepository& store() { return MailTemplateRepository::instance(); }
    // Asked for on each use, so after a workspace switch the helpers below read the newly opened
    // database.
    static Database& sql() { return database().sql(); }
    static qint64 rows(const QString& table) {
        // Table and column names cannot be bound as SQL parameters, so they are joined into the
        // text; callers pass fixed names. Values such as ids are bound.
        return sql().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    }
    static QString meta(const QString& key) {
        // A missing key and an empty value both come back as an empty string.
        return sql().scalar(QStringLiteral("SELECT value FROM mail_template_meta WHERE key = ?"), {key}).toString();
    }
    static QString column(const QString& table, const QString& col, const QString& id) {
        return sql().scalar(QStringLiteral("SELECT ") + col + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE id = ?"), {id}).toString();
    }

    DatabaseWorkspace first, second;
    QTemporaryDir assets;

  private:
    QString _base;
};

// A shown window with a message bar host for the template screens; open dialogs are cancelled
// after each case.
class MailTemplateWidgetFixture : public MailTemplateStoreFixture {
  protected:
    void SetUp() override {
        MailTemplateStoreFixture::SetUp();
        root = std::make_unique<QWidget>();
        root->resize(900, 700);
        // The layout belongs to the root window, and tests add their panes through root->layout().
        new QVBoxLayout(root.get());
        SnackBarHost::install(root.get());
        root->show();
    }
    // The order matters: rejecting dialogs ends pending screens while their parent still exists,
    // then the root goes with its children. Widgets queued for deleteLater are removed next, since
    // no event loop runs between tests to do it, and the store is emptied after the widgets that
    // use it.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MailTemplateStoreFixture::TearDown();
    }
    std::unique_ptr<QWidget> root;
};

// A visible top-level widget of that object name, once the event loop has shown it.
template <class T = QDialog> T* openDialog(const char* name) {
    // Stays null when nothing matching appears within five seconds, so callers check the result.
    // When several visible widgets match by name and type, the last one in the list is returned.
    T* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == QLatin1String(name))
                    if (auto* d = qobject_cast<T*>(w)) found = d;
            return found != nullptr;
        },
        5000);
    return found;
}

} // namespace test
} // namespace zelvora
