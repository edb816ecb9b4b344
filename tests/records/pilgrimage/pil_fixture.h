/*
 * Supplies the places, entries and files that the pilgrimage tests put before the process-wide
 * PilgrimageStore, and the fixtures that bring that store to a known state. PilStoreTest loads the
 * store on the temporary documents folder, keeps a copy of the shipped places and then empties the
 * lists; PilNavTest adds a shown DeskNavigator. Store, locale, preferences and plugin registry
 * outlive a case, so setup and teardown reset the parts that cases change.
 */
#pragma once

#include "platform/preferences.h"
#include "platform/plugin_registry.h"
#include "services/records/pilgrimage_store.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/fake_openers.h"
#include "support/temp_home.h"
#include "ui/desk/desk_navigator.h"
#include "ui/pilgrimage/pilgrimage_journal_screen.h"

#include <QPointer>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora::test {

using PilJson = nlohmann::ordered_json;

inline HolyPlace journalPlace(const QString& id, const QString& region, bool custom = false, const QString& cover = {}) {
    PilJson j = {{"id", id.toStdString()},           {"name_en", ("Place " + id).toStdString()},
              {"name_ko", ("장소 " + id).toStdString()}, {"region", region.toStdString()},
              {"city", "Haifa"},                  {"category", custom ? "related_site" : "shrine"}};
    // The key is written only for own places; the JSON of a built-in place has no "custom" at all.
    if (custom) j["custom"] = true;
    if (!cover.isEmpty()) j["cover"] = cover.toStdString();
    return HolyPlace(j);
}

inline JEntry journalEntry(const QString& place, const QString& id, std::optional<QString> file = std::nullopt) {
    JEntry e;
    e.id = id;
    e.placeId = place;
    e.kind = file ? QStringLiteral("photo") : QStringLiteral("note");
    e.text = QStringLiteral("t ") + id;
    e.file = file;
    // The time depends on the length of the id alone: "e1" and "e2" both get 1002, so the two tie.
    e.time = 1000 + id.size();
    e.when = QStringLiteral("2024-05-17");
    return e;
}

inline void writeJournalFile(const QString& path, const QByteArray& data = "x") {
    // Opening a file for writing does not create its parent folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT leaves this helper only; the calling test runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Empties what the cases fill in the store of this process.
inline void clearPilStore() {
    PilgrimageStore& s = PilgrimageStore::instance();
    s.builtIn.clear();
    s.custom.clear();
    s.entries.clear();
    s.visited.clear();
    s.start.reset();
}

// The real store, loaded once on a documents folder of this process, emptied for each case.
class PilStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        docs = TempHome::current()->documents();
        const QString d = docs;
        shell.emplace();
        shell->onDocumentsFolder = [d]() -> std::optional<QString> { return d; };
        awaitTask(store().load());
        ASSERT_TRUE(store().dir);
        // The shipped places as the first load read them; other cases of the program empty the list.
        static const QList<HolyPlace> firstLoad = store().builtIn;
        // The static copy is filled by the first case that gets here, before clear() below, so
        // later cases still get the shipped places from it.
        shipped = firstLoad;
        clear();
        Preferences::instance().remove(PilgrimageJournalScreen::kFoldKey);
    }
    void TearDown() override {
        clear();
        store().builtIn = shipped;
        shell.reset();
        PluginRegistry::instance().clear();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    }
    static void clear() { clearPilStore(); }
    static PilgrimageStore& store() { return PilgrimageStore::instance(); }

    QString docs;
    QList<HolyPlace> shipped;
    std::optional<FakeShellOpener> shell;
};

// The same with a page stack shown, as the key menu's pages have.
class PilNavTest : public PilStoreTest {
  protected:
    void SetUp() override {
        PilStoreTest::SetUp();
        home = new QWidget;
        nav = new DeskNavigator(home);
        nav->resize(420, 800);
        nav->show();
    }
    void TearDown() override {
        // The navigator goes before the base teardown empties the store and the plugin registry.
        // If it is already gone, the QPointer is null and the delete does nothing.
        delete nav;
        PilStoreTest::TearDown();
    }

    QWidget* home = nullptr;
    QPointer<DeskNavigator> nav;
};

} // namespace zelvora::test
