/*
 * Moves the asset root to a temporary folder and gives a test helpers to write journeys there,
 * load them and read the stored edits back. Journeys and edits are held in process-wide caches, so
 * both are forgotten whenever the root changes. A test writes its files first and calls loadNow()
 * afterwards.
 */
#pragma once

#include "models/app_database.h"
#include "platform/asset_bundle.h"
#include "services/journeys/journeys.h"
#include "services/records/journey_data.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/await_task.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvora::test {

using JrnJson = nlohmann::ordered_json;

// Journey assets a test writes under an asset root of its own: nine journeys of a few stops each,
// their credits and the path sources; the application's assets come back afterwards.
class JourneyAssets : public ::testing::Test {
  protected:
    void SetUp() override {
        // Taken before any assertion can end SetUp, since TearDown runs even then and needs the
        // real root to put back.
        _appRoot = AssetBundle::rootFolder();
        // The interface tables come from the application's assets, before the root moves.
        l10n().ensureLocaleCodes({QStringLiteral("ko"), QStringLiteral("en")});
        ASSERT_TRUE(_root.isValid());
        ASSERT_TRUE(QDir().mkpath(_root.path() + QStringLiteral("/assets/data/journeys")));
        AssetBundle::setRootFolderForTests(_root.path());
        // Journeys read under the former root would otherwise be handed out again in place of the
        // test's own files.
        JourneyData::forgetCacheForTests();
        JourneyEdits::instance().forgetForTests();
        l10n().setLocaleByCode(QStringLiteral("en"));
        bindFreshStore();
    }
    void TearDown() override {
        AssetBundle::setRootFolderForTests(_appRoot);
        JourneyData::forgetCacheForTests();
        JourneyEdits::instance().forgetForTests();
        l10n().setLocaleByCode(QStringLiteral("ko"));
    }
    // A fresh workspace database whose synced list store the edits use.
    void bindFreshStore() {
        // The random part of the name gives each call a new database, so a test can call this
        // again to start with no stored edits. TempHome::current() must be set by then.
        const QString folder = QDir(TempHome::current()->path()).filePath(QStringLiteral("jrn-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        _db = AppDatabase::openForPath(folder + QStringLiteral("/db/tavir_scripture.sqlite"));
        listDbSyncService().ensureTableAndReload(*_db);
    }
    // The path is relative to the test's root. When the file cannot be opened, the assertion ends
    // this helper and marks the test as failed, but the caller goes on.
    void writeFile(const QString& relative, const QByteArray& bytes) {
        const QString path = _root.path() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void writeJourney(const QString& id, const JrnJson& journey) {
        writeFile(QStringLiteral("assets/data/journeys/") + id + QStringLiteral(".json"), QByteArray::fromStdString(journey.dump()));
    }
    // A journey of `count` stops "<id>-1" … along a line of positions.
    static JrnJson sampleJourney(const QString& id, int count) {
        JrnJson stops = JrnJson::array();
        for (int i = 1; i <= count; ++i) {
            const std::string sid = id.toStdString() + "-" + std::to_string(i);
            // Stop 2 gets the year 1842 and the position 31.0, 36.4. The remainder keeps the year
            // between 1840 and 1899 however many stops there are. Positions depend on the number
            // alone, so equal numbers in two journeys fall on the same spot.
            stops.push_back({{"id", sid},
                             {"name_ko", "정류 " + std::to_string(i)},
                             {"name_en", "Stop " + std::to_string(i)},
                             {"event_en", "Event " + std::to_string(i)},
                             {"city", "City " + std::to_string(i)},
                             {"country", "Land"},
                             {"date_from", "18" + std::to_string(40 + i % 60) + "-05-23"},
                             {"lat", 30.0 + i * 0.5},
                             {"lng", 35.0 + i * 0.7}});
        }
        return {{"id", id.toStdString()}, {"title_ko", "여정 " + id.toStdString()}, {"title_en", "Journey " + id.toStdString()}, {"stops", stops}};
    }
    void writeNine(int stopsEach = 3) {
        for (const QString& id : journeyIds()) writeJourney(id, sampleJourney(id, stopsEach));
    }
    static QList<JourneyData> loadNow() { return *awaitTask(JourneyData::loadAll(), 20000); }
    // The pointer leads into the given list, so that list must outlive it and stay unchanged; null
    // means no journey has the id.
    static const JourneyData* find(const QList<JourneyData>& list, const QString& id) {
        for (const JourneyData& j : list)
            if (j.id() == id) return &j;
        return nullptr;
    }
    // Reads the raw text from the list store, past JourneyEdits, so a test sees what was really
    // saved; it is empty when nothing was.
    static QString storedEdits() { return listDbSyncService().get(QString::fromLatin1(JourneyEdits::kKey)).value_or(QString()); }

    // The folder is deleted together with the fixture, after TearDown has moved the asset root
    // away from it.
    QTemporaryDir _root;
    QString _appRoot;
    std::shared_ptr<AppDatabase> _db;
};

} // namespace zelvora::test
