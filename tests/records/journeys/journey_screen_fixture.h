#pragma once

#include "records/journeys/journey_data_fixture.h"

#include "platform/preferences.h"
#include "services/records/pilgrimage_store.h"
#include "ui/desk/desk_navigator.h"
#include "ui/records/journeys/journey_screen.h"
#include "ui/records/journeys/journey_stop_model.h"
#include "ui/records/journeys/life_map_mobile_screen.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <functional>

namespace zelvora::test {

// A window with a navigator, the way the application hosts pages.
struct JsWindow {
    QWidget window;
    DeskNavigator* nav = nullptr;
    JsWindow() {
        auto* col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        nav = new DeskNavigator(new QWidget);
        col->addWidget(nav);
        window.resize(420, 820);
        window.show();
    }
    JourneyScreen* top() const {
        QWidget* page = nav->top();
        if (auto* screen = qobject_cast<JourneyScreen*>(page)) return screen;
        return page ? page->findChild<JourneyScreen*>() : nullptr;
    }
};

class JourneyScreenTest : public JourneyAssets {
  protected:
    void SetUp() override {
        JourneyAssets::SetUp();
        // No tile leaves the machine: both sources point at a closed port; the credits stay.
        _tiles = lifeMapTileSettings();
        lifeMapTileSettings().street.tileTemplate = QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png");
        lifeMapTileSettings().satellite.tileTemplate = QStringLiteral("http://127.0.0.1:9/sat/{z}/{y}/{x}");
        PilgrimageStore::instance().visited.clear();
        Preferences::instance().remove(QStringLiteral("map_sat"));
        JrnJson sources = {{"dannor", {{"dannor-2", {{"ko", {"따라가기 · 단노르 3번", "솔바르 저작 12쪽"}}, {"en", JrnJson::array()}}},
                                       {"dannor-3", {{"ko", {"한국어 줄"}}, {"en", {"English line"}}}}}}};
        writeFile(QStringLiteral("assets/data/journeys/path_sources.json"), QByteArray::fromStdString(sources.dump()));
    }
    void TearDown() override {
        lifeMapTileSettings() = _tiles;
        PilgrimageStore::instance().visited.clear();
        Preferences::instance().remove(QStringLiteral("map_sat"));
        JourneyAssets::TearDown();
    }
    // Journey "dannor" of `count` stops; `edit` changes its JSON first.
    JourneyData journey(int count, const std::function<void(JrnJson&)>& edit = {}) {
        JrnJson j = sampleJourney(QStringLiteral("dannor"), count);
        if (edit) edit(j);
        writeJourney(QStringLiteral("dannor"), j);
        const QList<JourneyData> all = loadNow();
        const JourneyData* found = find(all, QStringLiteral("dannor"));
        EXPECT_NE(found, nullptr);
        return found ? *found : JourneyData();
    }
    // The screen open on its page, the map drawn and the start's steps over.
    JourneyScreen* open(JsWindow& w, const JourneyData& j, std::optional<int> initialStop = std::nullopt) {
        (void)w.nav->push(JourneyScreen::page(j, initialStop));
        JourneyScreen* s = w.top();
        EXPECT_NE(s, nullptr);
        if (!s) return nullptr;
        QSignalSpy started(s, &JourneyScreen::started);
        EXPECT_TRUE(started.wait(20000) || started.count() > 0);
        return s;
    }
    // A decodable photo for each stop id of "dannor" and the credits naming them.
    void writePhotos(const QStringList& stopIds, const QColor& colour = QColor(40, 120, 160), const QString& journeyId = QStringLiteral("dannor")) {
        JrnJson credits = JrnJson::array();
        for (const QString& id : stopIds) {
            QImage img(640, 400, QImage::Format_RGB32);
            img.fill(colour);
            QByteArray bytes;
            QBuffer buf(&bytes);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "JPG");
            writeFile(QStringLiteral("assets/journeys/") + journeyId + u'/' + id + QStringLiteral(".jpg"), bytes);
            credits.push_back({{"id", id.toStdString()}, {"author", "A. Painter"}, {"license", "CC BY"}, {"source_url", "https://photos.example/" + id.toStdString()}});
        }
        writeFile(QStringLiteral("assets/journeys/") + journeyId + QStringLiteral("/credits.json"), QByteArray::fromStdString(credits.dump()));
    }
    LifeMapTileSettings _tiles;
    static QString shotsDir() {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots/jl2");
        QDir().mkpath(dir);
        return dir;
    }
};

} // namespace zelvora::test
