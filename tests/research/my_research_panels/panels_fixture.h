/*
 * Prepares the shared services behind the side panels and puts a panel into a window for testing.
 * Each test starts with an empty session database, send box and tray, on top of the resets of
 * MyResearchUi. place() builds a page around a panel and passes it to host(), which shows it in
 * the inherited window.
 */
#pragma once

#include "research/my_research/my_research_ui.h"

#include "models/app_database.h"
#include "services/research/grid/sr_send_box.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/writing/ref_tray_service.h"
#include "support/session_workspace.h"

#include <QHBoxLayout>
#include <QListView>
#include <QToolButton>
#include "support/qstring_print.h"

namespace zelvora::test {

inline void shot(QWidget* w, const QString& name) {
    drain();
    w->window()->grab().save(QDir(screenshotFolder()).filePath(name));
}

// The id is passed twice, so it also serves as the section: “s3” ends up in the tray as “§ s3
// #sr:s3”.
inline SrSentItem sent(const QString& id, const QString& en, const QString& ko, const QString& meaning = {},
                       const QStringList& people = {}) {
    return SrSentItem::make(id, QStringLiteral("Genesis"), QStringLiteral("1"), id, en, ko, meaning, QString(), people);
}

// The real send box and tray on fresh preferences and a fresh synced list store.
class PanelsTest : public MyResearchUi {
  protected:
    void SetUp() override {
        MyResearchUi::SetUp();
        // The database has to be open before the sync service makes its table and reloads from it.
        db = openFreshSessionDatabase();
        ListDbSyncService::instance().ensureTableAndReload(*db);
        SrSendBox::instance().resetForTests();
        RefTrayService::instance().clear();
    }
    void TearDown() override {
        // The window is destroyed first, so no panel is left to react while the send box is
        // emptied and the session database is taken away.
        MyResearchUi::TearDown();
        SrSendBox::instance().resetForTests();
        setSessionDatabase(nullptr);
    }
    // The window is owned by the fixture; a second call destroys the one shown before, together
    // with its content.
    QWidget* host(QWidget* content, QSize size = QSize(1280, 800)) {
        window = showWindowed(content, size, true);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window.get();
    }
    // A panel at the right edge of a window, `width` wide (0: as wide as it makes itself).
    template <typename P> P* place(P* panel, int width = 340) {
        if (width > 0) panel->setFixedWidth(width);
        auto* page = new QWidget;
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        // The stretch takes the spare width and pushes the panel to the right edge.
        row->addStretch(1);
        row->addWidget(panel);
        host(page);
        return panel;
    }
    static QStringList trayFullSources() {
        QStringList out;
        for (const RefCard& c : RefTrayService::instance().cards()) out << c.fullSource;
        return out;
    }
    std::shared_ptr<AppDatabase> db;
};

// Presses a point of a list row.
inline void pressRow(QListView* list, int row, const QPoint& at) {
    (void)row;
    // The point is in viewport coordinates and alone decides which row is hit.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
}

} // namespace zelvora::test
