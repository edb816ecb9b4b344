/*
 * Builds the ground the journey screen tests stand on: a real window hosting pages through a
 * navigator, and journey data written to disk and loaded back. A test gets its data from
 * `journey`, pushes it with `open` into a `JsWindow`, and receives the screen once that has
 * signalled its start. The visited record and the map preference live in process-wide singletons,
 * so they are reset before and after each test to keep one test from leaking into the next.
 */
#pragma once

#include "jl1/journey_data_fixture.h"

#include "platform/preferences.h"
#include "services/records/pilgrimage_store.h"
#include "ui/desk/desk_navigator.h"
#include "ui/records/journeys/journey_screen.h"

#include <QCoreApplication>
#include <QDir>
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
        // The layout reparents the navigator to `window`, which then owns and deletes it; `nav` is
        // only a borrowed pointer.
        nav = new DeskNavigator(new QWidget);
        col->addWidget(nav);
        window.resize(420, 820);
        window.show();
    }
    // The top page may be the screen itself or a wrapper around it, so the page is tried first and
    // its children after. Null means no page or no journey screen in it.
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
        PilgrimageStore::instance().visited.clear();
        Preferences::instance().remove(QStringLiteral("map_sat"));
        // Stop 2 has two Korean lines and an empty English list, stop 3 one line in each language,
        // so both a filled and an empty language can be tested.
        JrnJson sources = {{"dannor", {{"dannor-2", {{"ko", {"따라가기 · 단노르 3번", "솔바르 저작 12쪽"}}, {"en", JrnJson::array()}}},
                                       {"dannor-3", {{"ko", {"한국어 줄"}}, {"en", {"English line"}}}}}}};
        writeFile(QStringLiteral("assets/data/journeys/path_sources.json"), QByteArray::fromStdString(sources.dump()));
    }
    void TearDown() override {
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
        // `found` points into `all`, so the journey is copied out before the list goes away.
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
    static QString shotsDir() {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots/jl2");
        QDir().mkpath(dir);
        return dir;
    }
};

} // namespace zelvora::test
