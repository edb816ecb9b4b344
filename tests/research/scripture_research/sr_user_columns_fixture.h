/*
 * Test base that opens the research page on one known book with empty user stores and finds
 * widgets by object name. SetUp clears the shared state first and then attaches the workspace; a
 * test calls openScreen() before named(), waitFor() or shotOf(), which all use window. Stored
 * lists are read from the database file itself, so they can be compared with what the stores hold
 * in memory.
 */
#pragma once

#include "sr_fixture.h"

#include "services/research/grid/sr_synced_map.h"
#include "services/research/grid/sr_term_notes.h"
#include "services/research/grid/sr_user_links.h"
#include "services/research/grid/sr_user_research.h"
#include "support/qtry.h"
#include "ui/research/scripture/scripture_research_page.h"

#include <QApplication>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace zelvora::test::sr {

// The screen on the research file's Genesis, with the user's stores empty, for the columns that
// show and edit the user's own notes and links.
class SrUserColumns : public ScriptureFixture {
  protected:
    // In milliseconds. It is an upper bound, as the waits end once their condition holds.
    static constexpr int kUserWait = 20000;

    void SetUp() override {
        ScriptureFixture::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        SrUserResearch::store().reset();
        SrTermNotes::store().reset();
        SrUserLinks::store().reset();
        srRememberedPlace() = {};
        attach(researchFile(QStringLiteral("scripture_v4.sql")));
        srRememberedPlace().bookUid = QStringLiteral("bkGen");
    }
    void TearDown() override {
        window.reset();
        // Deferred deletions are sent by type, since a plain sendPostedEvents() can leave them
        // queued. Handling one round may post more events, hence the repeats.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        ScriptureFixture::TearDown();
    }

    void openScreen() {
        page = openResearchPage(window, {2400, 900}, {}, kUserWait);
        ASSERT_EQ(page->_book->bookUid, QStringLiteral("bkGen"));
    }
    // The newest widget of that name anywhere in the window (rows are made anew on rebuilds).
    template <class T> T* named(const QString& name) {
        const QList<T*> all = window->findChildren<T*>(name);
        return all.isEmpty() ? nullptr : all.last();
    }
    // After a timeout the result can be null or a widget that is still hidden, so callers check it
    // before use.
    template <class T> T* waitFor(const QString& name) {
        T* w = nullptr;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return (w = named<T>(name)) != nullptr && w->isVisible(); }, kUserWait))
            << name.toStdString();
        return w;
    }
    void shotOf(const QString& name) {
        QApplication::processEvents();
        window->grab().save(screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // No row gives a null value and broken JSON a discarded one. A dump of "{}" therefore proves
    // that the row exists and holds an empty object.
    nlohmann::ordered_json storedJson(const QString& key) {
        const QString out =
            sqliteCli(db->path(), QStringLiteral("SELECT v FROM app_lists WHERE k = '%1';\n").arg(key));
        if (out.trimmed().isEmpty()) return nlohmann::ordered_json();
        return nlohmann::ordered_json::parse(out.toStdString(), nullptr, false);
    }

    std::unique_ptr<QWidget> window;
    ScriptureResearchPage* page = nullptr;
};

} // namespace zelvora::test::sr
