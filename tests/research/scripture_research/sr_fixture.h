#pragma once

#include "db/database.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/database_workspace_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "support/session_workspace.h"
#include "support/temp_home.h"
#include "ui/research/scripture/scripture_research_page.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test::sr {

inline QString scratch(const QString& name) {
    return TempHome::current()->path() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) +
           QLatin1Char('/') + name;
}

// Runs the sqlite3 command-line program on `file` with `input` on its standard input; its output.
inline QString sqliteCli(const QString& file, const QString& input, const QStringList& options = {}) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), QStringList(options) << file);
    EXPECT_TRUE(p.waitForStarted()) << "sqlite3 is needed";
    p.write(input.toUtf8());
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A research file made by the sqlite3 program from one committed script, plus `extra` SQL.
inline QString researchFile(const QString& script, const QString& extra = {}) {
    QFile f(sourceDir() + QStringLiteral("/tests/research/scripture_research/fixtures/") + script);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    const QString path = scratch(QFileInfo(script).baseName() + QStringLiteral(".qrvr"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqliteCli(path, QString::fromUtf8(f.readAll()) + extra);
    return path;
}

// The screen alone in a new shown window of `size`, once its start has ended (or `wait` ms passed).
inline ScriptureResearchPage* openResearchPage(std::unique_ptr<QWidget>& window, QSize size,
                                               std::function<void()> onClose = {}, int wait = 20000) {
    window = std::make_unique<QWidget>();
    auto* col = new QVBoxLayout(window.get());
    col->setContentsMargins(0, 0, 0, 0);
    auto* page = new ScriptureResearchPage(std::move(onClose));
    QSignalSpy ended(page, &ScriptureResearchPage::initEnded);
    col->addWidget(page);
    window->resize(size);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(ended.count() > 0 || ended.wait(wait));
    return page;
}

// A fresh workspace bound as the session database, with the bridge, the list store and the
// paragraph extras on it, and an empty hub.
class ScriptureFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // The page keeps its columns, widths and card faces in the preferences: an earlier case's
        // would be this one's.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        db = bindWorkspace();
        hub().init(QFileInfo(scratch(QStringLiteral("docs/x"))).absolutePath());
        sr().loadUserBooks();
    }
    void TearDown() override {
        ScriptureResearchPage::setBookLookPauseMsForTests(ScriptureResearchPage::kBookLookPauseMs);
        setSessionDatabase(nullptr);
    }
    // For a test of what a page shows once its start gave up looking for books: the same looks,
    // a moment apart instead of the seconds the library may take to load its books.
    static void quickBookLooks() { ScriptureResearchPage::setBookLookPauseMsForTests(1); }

    static std::shared_ptr<AppDatabase> bindWorkspace() {
        // A workspace an earlier case opened would stay the active one beside this database, and
        // the board would start its hub in that workspace's folder.
        DatabaseWorkspaceService::instance().forgetOpenWorkspacesForTests();
        auto w = openFreshSessionDatabase();
        KqzBridge::install(*w);
        ListDbSyncService::instance().ensureTableAndReload(*w);
        ParagraphExtrasService::instance().ensureTableAndReload(*w);
        return w;
    }
    static ResearchDbHub& hub() { return ResearchDbHub::instance(); }
    static ScriptureResearch& sr() { return ScriptureResearch::instance(); }
    void attach(const QString& path) { ASSERT_TRUE(awaitTask(hub().importFile(path))) << path.toStdString(); }

    qint64 addBook(const QString& code, const QString& en, const QString& ko = {}) {
        return db->sql().insert(
            QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, 0)"), {code, en, ko});
    }
    qint64 addChapter(qint64 book, const QString& code) {
        return db->sql().insert(
            QStringLiteral("INSERT INTO chapters (book_id, code, order_index, title_en, title_ko) VALUES (?, ?, 0, '', '')"),
            {book, code});
    }
    qint64 addPara(qint64 book, const QVariant& chapter, const QVariant& number, const QVariant& en, const QVariant& ko,
                   const QVariant& order) {
        return db->sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, chapter_id, number, body_en, body_ko, "
                                               "order_index) VALUES (?, ?, ?, ?, ?, ?)"),
                                {book, chapter, number, en.isNull() ? QVariant(QString("")) : en,
                                 ko.isNull() ? QVariant(QString("")) : ko, order});
    }
    void mapUid(const QString& kind, qint64 local, const QString& uid) {
        KqzBridge::ensureUid(*db, kind, QString::number(local), uid);
    }

    std::shared_ptr<AppDatabase> db;
};

} // namespace zelvora::test::sr
