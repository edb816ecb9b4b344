/*
 * Puts a small chronology library in place and shows a real chronology screen over it, so that a
 * test can drive its widgets. SetUp fills the data, make builds the screen and waits for its load,
 * and the lookups read from that one shared screen. Call make before them, since they need a
 * screen to exist.
 */
#pragma once

#include "records/chronology/chrono_fixture.h"

#include "services/records/chrono_era.h"
#include "services/records/chronology_docs.h"
#include "services/settings/l10n_service.h"
#include "ui/chronology/chrono_image_loader.h"
#include "ui/chronology/chrono_timeline_view.h"
#include "ui/chronology/tavir_chronology_screen.h"

#include <QCoreApplication>
#include <QTest>
#include <memory>

namespace zelvora::test {

// A library with the book the fixture's events cite, the built-in chronology of four events in
// three eras and an undated one, and the screen made at a width.
class ChronoScreenFixture : public ChronoFixture {
  protected:
    void SetUp() override {
        ChronoFixture::SetUp();
        // The aliases, the image loader and the locale outlive a test, so each test starts them
        // from known values.
        ChronologyDocs::alias().clear();
        ChronoImageLoader::instance().clear();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        const Book okb = addBook(QStringLiteral("OKB"), QStringLiteral("Life of Okeb"), QStringLiteral("오케브의 일대기"));
        addParagraph(okb.id, 0, QStringLiteral("In the beginning"), QStringLiteral("처음에"));
        builtIn(kFixtureDoc);
    }
    void TearDown() override {
        // The screen goes while the library still stands, and the flush carries out its pending
        // deleteLater calls before the base class tears down.
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ChronoFixture::TearDown();
    }

    // e1 carries sources of several kinds and a bare 7 among its srcRefs; the year of e4, "c.
    // 1850", counts as undated.
    static constexpr const char* kFixtureDoc = R"({"events":[
        {"id":"e1","track":"오케브 생애","year":"1843","mon":"10","day":"20","title":"오케브의 탄생","titleEn":"Birth of the Okeb",
         "note":"타브리즈 근교에서 태어나다.","noteEn":"Born near Tabriz.","people":["오케브"],"places":["시라즈"],
         "sources":["오케브의 일대기 1장","See (https://www.example.org/a) here","따라가기 · 오켑의 생애 2번","없는 책 3장","그냥 출처"],
         "srcRefs":[{"label":"오케브의 일대기 1장","code":"OKB","num":"1"},{"label":"없는 책 3장","code":"NOPE","num":"3"},7],
         "links":["https://www.example.org/page","not a link at all"]},
        {"id":"e2","track":"솔바르 생애","year":"1853","title":"솔바르의 첫 유배","titleEn":"Solvard's first exile","people":["오케브"]},
        {"id":"e3","track":"세계 타비르 역사","year":"1990","title":"세계 회의","titleEn":"World congress","places":["시라즈"]},
        {"id":"e4","track":"신앙의 영웅","year":"c. 1850","title":"연도 모를 일","titleEn":"An undated deed"}
    ]})";

    TavirChronologyScreen* make(int width, std::optional<QString> focus = std::nullopt, int height = 700) {
        // The new screen is constructed before the one it replaces is destroyed; a test that cares
        // about what they share resets first.
        screen = std::make_unique<TavirChronologyScreen>(focus);
        screen->resize(width, height);
        screen->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->loading(); }, 15000));
        return screen.get();
    }
    EvPtr ev(const QString& id) const {
        // Searches the loaded events, filtered out or not; null for an unknown id.
        for (const EvPtr& e : *screen->filter().events)
            if (e->id() == id) return e;
        return nullptr;
    }
    QStringList shownIds() const {
        QStringList out;
        for (const EvPtr& e : screen->_shown())
            out << e->id();
        return out;
    }
    // Widgets a layout takes while shown appear on the next turn of the event loop.
    template <class T> T* visible(const QString& name) const {
        QCoreApplication::processEvents();
        for (T* w : screen->findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }

    std::unique_ptr<TavirChronologyScreen> screen;
};

} // namespace zelvora::test
