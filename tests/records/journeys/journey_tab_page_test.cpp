#include "records/journeys/journey_screen_fixture.h"

#include "services/shell/desk_tabs.h"
#include "support/held_pool.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/desk/vq_desk_openers.h"
#include "ui/desk/vq_desk_pages.h"
#include "ui/records/journeys/journey_tab_page.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace zelvora::test {
namespace {

class JourneyTabPageTest : public JourneyScreenTest {
  protected:
    void SetUp() override {
        JourneyScreenTest::SetUp();
        _pagesWere = vqDeskPages().journey;
        vqDeskPages().journey = [](const DeskJourney& journey, int stopIndex) -> QWidget* { return new JourneyTabPage(journey.id, stopIndex); };
    }
    void TearDown() override {
        vqDeskPages().journey = _pagesWere;
        vqDeskNavKey().attach(nullptr);
        vqTabs().setValue({});
        vqTabSel().setValue(std::nullopt);
        JourneyScreenTest::TearDown();
    }
    static void settle(JourneyTabPage* page) {
        if (page->screen() || page->missing()) return;
        QSignalSpy settled(page, &JourneyTabPage::settled);
        ASSERT_TRUE(settled.wait(20000));
    }
    std::function<QWidget*(const DeskJourney&, int)> _pagesWere;
};

TEST_F(JourneyTabPageTest, ADeskTabBecomesTheJourneyScreenAtTheClampedStopAndLeavesByBackAndEsc) {
    writeNine(4);
    JsWindow w;
    vqDeskNavKey().attach(w.nav);
    struct Case {
        int asked;
        int selected;
        bool esc;
    } cases[] = {{2, 2, false}, {99, 3, true}, {-5, 0, false}};
    for (const Case& c : cases) {
        vqDeskOpenJourneyTab(DeskJourney{QStringLiteral("dannor"), QStringLiteral("여정 dannor"), QStringLiteral("Journey dannor")}, c.asked);
        auto* page = qobject_cast<JourneyTabPage*>(w.nav->top());
        ASSERT_NE(page, nullptr);
        settle(page);
        ASSERT_NE(page->screen(), nullptr);
        JourneyScreen* s = page->screen();
        QSignalSpy started(s, &JourneyScreen::started);
        ASSERT_TRUE(started.wait(20000) || started.count() > 0);
        EXPECT_EQ(s->sel(), c.selected) << c.asked;
        // (A closed tab's page gives the selection back on a later turn, so only the first is read.)
        if (&c == &cases[0]) {
            EXPECT_EQ(vqTabSel().value(), std::optional<QString>(QStringLiteral("journey:dannor")));
        }
        if (c.esc) {
            s->setFocus();
            QTest::keyClick(s, Qt::Key_Escape);
        } else {
            QTest::mouseClick(s->findChild<QAbstractButton*>(QStringLiteral("journeyBack")), Qt::LeftButton);
        }
        QTRY_COMPARE_WITH_TIMEOUT(w.nav->depth(), 0, 10000);
        // The next case opens the tab anew.
        vqTabs().setValue({});
        vqTabSel().setValue(std::nullopt);
    }
}

TEST_F(JourneyTabPageTest, ATabTitleIsCutToTwentySevenCharactersFromTwentyNine) {
    struct Case {
        int length;
        int shown;
        bool cut;
    } cases[] = {{27, 27, false}, {28, 28, false}, {29, 28, true}, {200, 28, true}};
    for (const Case& c : cases) {
        const QString title(c.length, QLatin1Char('t'));
        const QString shown = vqTabTitle(title);
        EXPECT_EQ(shown.size(), c.shown) << c.length;
        EXPECT_EQ(shown.endsWith(QChar(0x2026)), c.cut) << c.length;
        if (c.cut) {
            EXPECT_EQ(shown.left(27), title.left(27));
        }
    }
}

TEST_F(JourneyTabPageTest, ATabClosedWhileLoadingOrBeforeTheStopIsSelectedTakesNothingLater) {
    writeNine(6);
    JsWindow w;
    // Closed while the journeys load: the load's end finds no page. Loads still under way end
    // first, and the pool is held so the page's own load waits.
    (void)awaitTask(JourneyData::cached(), 20000);
    {
        HeldPool held;
        JourneyData::forgetCacheForTests();
        QPointer<JourneyTabPage> page(new JourneyTabPage(QStringLiteral("dannor"), 4));
        (void)w.nav->push(page);
        ASSERT_FALSE(page->screen()) << "the journeys are loading";
        (void)w.nav->maybePop();
        QTRY_VERIFY_WITH_TIMEOUT(page.isNull(), 10000);
    }
    // The load goes on for the next page, which then shows the screen.
    auto* next = new JourneyTabPage(QStringLiteral("dannor"), 4);
    (void)w.nav->push(next);
    settle(next);
    ASSERT_NE(next->screen(), nullptr);
    // Closed after the fit, while the screen waits to select its stop.
    QPointer<JourneyScreen> screen(next->screen());
    QSignalSpy fitted(screen.data(), &JourneyScreen::fitted);
    ASSERT_TRUE(fitted.wait(20000) || fitted.count() > 0);
    EXPECT_EQ(screen->sel(), 0);
    (void)w.nav->maybePop();
    QTRY_VERIFY_WITH_TIMEOUT(screen.isNull(), 10000);
    // A later page of the same journey selects its own stop: the closed one's wait ended with it.
    auto* last = new JourneyTabPage(QStringLiteral("dannor"), 3);
    (void)w.nav->push(last);
    settle(last);
    QSignalSpy started(last->screen(), &JourneyScreen::started);
    ASSERT_TRUE(started.wait(20000) || started.count() > 0);
    EXPECT_EQ(last->screen()->sel(), 3);
}

// A stop renamed where the held journeys never see it (arriving by sync, written on a connection
// of its own and announced, or saved through another copy of the journeys) shows at the next
// opening of a tab or a reference's page.
TEST_F(JourneyTabPageTest, AStopEditedOutsideTheHeldJourneysShowsAtTheNextOpening) {
    writeNine(4);
    JsWindow w;
    auto* caller = new QWidget;
    (void)w.nav->push(caller);
    const auto rename = [this](bool bySync, const QString& name) {
        const JrnJson values = {{"name_en", name.toStdString()}};
        if (bySync) {
            const std::shared_ptr<AppDatabase> other = AppDatabase::openForPath(_db->path());
            const JrnJson edits = {{"dannor", {{"dannor-2", values}}}};
            ListDbSyncService::putWithin(other->sql(), QString::fromLatin1(JourneyEdits::kKey), QString::fromStdString(edits.dump()));
            other->close();
            listDbSyncService().syncArrived();
        } else {
            const QList<JourneyData> own = loadNow();
            JourneyEdits::instance().save(QStringLiteral("dannor"), find(own, QStringLiteral("dannor"))->stops()[1], values);
        }
    };
    // The card's name of the stop the page opens at, and the page closed again.
    const auto shownName = [&](bool tab) -> QString {
        JourneyScreen* s = nullptr;
        if (tab) {
            vqDeskNavKey().attach(w.nav);
            vqDeskOpenJourneyTab(DeskJourney{QStringLiteral("dannor"), QStringLiteral("여정 dannor"), QStringLiteral("Journey dannor")}, 1);
            auto* page = qobject_cast<JourneyTabPage*>(w.nav->top());
            if (!page) return QStringLiteral("no tab page");
            settle(page);
            s = page->screen();
        } else {
            vqDeskNavKey().attach(nullptr);
            if (!awaitTask(openJourneyRef(caller, QStringLiteral("jrn_dannor_dannor-2"), QString()), 20000)) return QStringLiteral("no journey");
            if (!QTest::qWaitFor([&] { return w.top() != nullptr; }, 20000)) return QStringLiteral("no page pushed");
            s = w.top();
        }
        if (!s) return QStringLiteral("no screen");
        QSignalSpy started(s, &JourneyScreen::started);
        if (!started.wait(20000) && started.count() == 0) return QStringLiteral("not started");
        const QString name = s->findChild<QLabel*>(QStringLiteral("journeyCardName"))->text();
        (void)w.nav->maybePop();
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.nav->depth() == 1; }, 10000)) << "the page closes";
        vqTabs().setValue({});
        vqTabSel().setValue(std::nullopt);
        return name;
    };
    struct Case {
        bool tab;
        bool bySync;
        const char* name;
    } cases[] = {{true, true, "Renamed elsewhere"}, {false, true, "Renamed again"}, {true, false, "Renamed by the cards"}};
    // Another list's change lays nothing again.
    const JourneyDataList held = awaitTask(JourneyData::cached(), 20000);
    listDbSyncService().put(QStringLiteral("another_list_v1"), QStringLiteral("[]"));
    EXPECT_EQ(awaitTask(JourneyData::cached(), 20000).get(), held.get());
    QString was = QStringLiteral("Stop 2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownName(c.tab), was) << "the journeys are held";
        rename(c.bySync, QString::fromUtf8(c.name));
        EXPECT_EQ(shownName(c.tab), QString::fromUtf8(c.name));
        was = QString::fromUtf8(c.name);
    }
}

TEST_F(JourneyTabPageTest, AJourneyThatIsNotThereSaysSoAndLeaves) {
    writeNine(2);
    JsWindow w;
    auto* page = new JourneyTabPage(QStringLiteral("jrn_unknown"), 0);
    (void)w.nav->push(page);
    settle(page);
    EXPECT_TRUE(page->missing());
    EXPECT_EQ(page->screen(), nullptr);
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("journeyTabLine"))->text(), QStringLiteral("This journey is not there"));
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(w.nav->depth(), 0, 10000);
}

} // namespace
} // namespace zelvora::test
