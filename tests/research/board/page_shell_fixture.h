#pragma once

#include "models/app_database.h"
#include "research/research_db_panel/panel_fixture.h"
#include "services/research/board/research_store.h"
#include "services/research/board/research_tracks.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/await_task.h"
#include "support/qtry.h"
#include "ui/desk/desk_navigator.h"
#include "ui/research/board/page/rs_side_panel.h"
#include "ui/research/tavir_research_page.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace zelvora::test {

// A research page in a window over a list store of its own; the page-level values start fresh.
// No research-database hub is started: the cards come from the list store unless a test starts
// one with useResearchDbs().
class PageShellFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        _home = std::make_unique<TempHome>();
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        appSettings().load();
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        docs = _home->path() + QStringLiteral("/Documents");
        QDir().mkpath(docs);
        if (bindListStore) {
            _db = std::make_unique<AppDatabase>(Database::openInMemory());
            listDbSyncService().ensureTableAndReload(*_db);
        } else {
            listDbSyncService().unbindForTests();
        }
        // A hub an earlier case started elsewhere would hold the page's cards.
        ResearchDbHub::instance().resetForTests();
        researchStore()._reset();
        rsView() = RsViewState{};
        rsPage() = RsPageVars{};
        rsDock().pageGone();
        TavirResearchPage::insightContent() = nullptr;
        TavirResearchPage::enterFull() = nullptr;
    }
    void TearDown() override {
        window.reset();
        pageShellDrain();
        // useResearchDbs() left the hub on this test's folder, whose files the next page would show.
        ResearchDbHub::instance().resetForTests();
        researchStore()._reset();
        rsPage() = RsPageVars{};
        TavirResearchPage::insightContent() = nullptr;
        TavirResearchPage::enterFull() = nullptr;
        _home.reset();
    }

    // Starts the hub on the documents folder with one research file attached.
    void useResearchDbs() {
        ResearchDbHub& hub = ResearchDbHub::instance();
        hub.init(docs);
        const QString source =
            rdbpanel::researchFile(_home->path() + QStringLiteral("/outside/events.qrvr"), QStringLiteral("qrv-events"), QStringLiteral("world"));
        EXPECT_TRUE(awaitTask(hub.importFile(source), 60000));
    }

    static void pageShellDrain() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Opens a page in a fresh window and waits for the board's first load.
    TavirResearchPage* openPage(std::optional<QString> eventId = std::nullopt, std::function<void()> onExit = {},
                                QSize size = QSize(1200, 800)) {
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* page = new TavirResearchPage(std::move(onExit), std::move(eventId));
        layout->addWidget(page);
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([] { return researchStore().loaded; }, 15000));
        pageShellDrain();
        return page;
    }

    // A research page as the home of a page stack, as the application shows it: full screen
    // has a navigator to go on.
    TavirResearchPage* openInNav(QSize size = QSize(1300, 820), std::function<void()> onExit = {}) {
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* page = new TavirResearchPage(std::move(onExit));
        nav = new DeskNavigator(page);
        layout->addWidget(nav);
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([] { return researchStore().loaded; }, 15000));
        pageShellDrain();
        return page;
    }

    template <typename T = QWidget> T* visibleIn(const QString& name) const {
        pageShellDrain();
        if (!window) return nullptr;
        for (T* w : window->findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }

    static void putList(const QString& key, const QString& text) { listDbSyncService().put(key, text); }

    // A board document with one event of that id on that track.
    static QString boardWith(const QString& id, const QString& track) {
        return QStringLiteral(R"({"stories":[],"events":[{"id":"%1","title":"t","year":"1850","track":"%2"}]})").arg(id, track);
    }

    void shot(const QString& name) const {
        pageShellDrain();
        QDir().mkpath(screenshotFolder());
        window->grab().save(screenshotFolder() + QLatin1Char('/') + name);
    }

    // Each test runs in a process of its own: one that binds no list store keeps it unbound.
    bool bindListStore = true;
    std::unique_ptr<QWidget> window;
    DeskNavigator* nav = nullptr;
    std::unique_ptr<AppDatabase> _db;
    QString docs;

  private:
    std::unique_ptr<TempHome> _home;
};

} // namespace zelvora::test
