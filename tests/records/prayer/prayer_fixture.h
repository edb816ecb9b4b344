#pragma once

#include "db/database.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/records/json_list_store.h"
#include "services/records/prayer_collections.h"
#include "util/json_text.h"
#include "services/sync/adapters/list_db_sync_service.h"

#include <QString>
#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>
#include "support/qstring_print.h"

namespace zelvora::test {

using Json = nlohmann::ordered_json;

// In-memory preferences whose reads or writes can be made to fail, as a broken file would.
class FlakyPreferences : public MemoryPreferences {
  public:
    Type typeOf(const QString& key) const override {
        if (failReads) throw std::runtime_error("preferences unreadable");
        return MemoryPreferences::typeOf(key);
    }
    void setRaw(const QString& key, const QVariant& value, Type type) override {
        if (failWrites) throw std::runtime_error("preferences not writable");
        MemoryPreferences::setRaw(key, value, type);
    }
    bool failReads = false;
    bool failWrites = false;
};

// Fresh preferences and a synced list store bound to an in-memory workspace database; the
// prayer collections start again on them, and the tray holds no card, as in a process of their own.
class ListStoreFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        forgetPrayerCollectionsStartForTests();
        auto prefs = std::make_unique<FlakyPreferences>();
        _prefs = prefs.get();
        Preferences::setInstance(std::move(prefs));
        _listDb = std::make_unique<AppDatabase>(Database::openInMemory());
        shared().ensureTableAndReload(*_listDb);
        // The tray is read once per process and goes on to the next workspace with its cards.
        if (!RefTrayService::instance().cards().isEmpty()) RefTrayService::instance().clear();
    }
    void TearDown() override { Preferences::setInstance(nullptr); }

    static ListDbSyncService& shared() { return ListDbSyncService::instance(); }
    std::optional<QString> prefsText(const QString& key) const {
        const bool was = _prefs->failReads;
        _prefs->failReads = false;
        auto v = _prefs->getString(key);
        _prefs->failReads = was;
        return v;
    }
    static Json parse(const QString& text) { return JsonText::parse(text); }
    static Json parse(const char* text) { return JsonText::parse(QString::fromUtf8(text)); }
    static Json asArray(const std::vector<Json>& items) { return Json(items); }

    FlakyPreferences* _prefs = nullptr;
    std::unique_ptr<AppDatabase> _listDb;
};

} // namespace zelvora::test
