/*
 * Tests the section of journey cards: which cover a card gets, when the section is shown, what its
 * cards and header say, and how the visit counts follow changes made in the journey screen. The
 * cases write nine sample journeys as assets first, except the one that needs none to load.
 * JourneyCards loads in the background, so a case puts it in a shown host and waits for
 * hasLoaded() before it looks for child widgets by object name. The cover and icon rules are
 * checked through static functions on loaded data, without any card.
 */
#include "records/journeys/journey_screen_fixture.h"

#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/pilgrimage/journey_cards.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace zelvora::test {
namespace {

class JourneyCardsTest : public JourneyScreenTest {
  protected:
    // Nine journeys of three stops; `edit` changes one by id first.
    QList<JourneyData> nine(const std::function<void(const QString&, JrnJson&)>& edit = {}) {
        // The change is made before the journey is written, so the loader reads it from the file
        // like any other data.
        for (const QString& id : journeyIds()) {
            JrnJson j = sampleJourney(id, 3);
            if (edit) edit(id, j);
            writeJourney(id, j);
        }
        return loadNow();
    }
    // Finds the count label of a journey's card. Hidden cards are passed over, and null comes back
    // when no other card has that id, so callers check before they read the text.
    static QLabel* countOf(JourneyCards* cards, const QString& journeyId) {
        for (QPushButton* card : cards->findChildren<QPushButton*>(QStringLiteral("pilJourneyCard")))
            if (!card->isHidden() && card->property("journey").toString() == journeyId) return card->findChild<QLabel*>(QStringLiteral("pilJourneyCount"));
        return nullptr;
    }
};

TEST_F(JourneyCardsTest, ACoverIsTheFirstStopPhotoElseOneOfAnotherJourneyNearby) {
    // The first stop of dannor gets no photo, so its cover has to come from the second: the first
    // stop that has a photo, not simply the first stop.
    writePhotos({QStringLiteral("dannor-2"), QStringLiteral("dannor-3")});
    struct Case {
        const char* name;
        double dLat;
        double dLng;
        // Tells whether okeb_life, which has no photo of its own, may borrow the one of dannor-2.
        // Both differences must be below 0.3 degrees; one that is too large is enough to refuse
        // it.
        bool shared;
    } cases[] = {
        {"both differences under 0.3", 0.29, -0.29, true},
        {"latitude 0.3 apart", 0.3, 0.0, false},
        {"longitude too far", 0.0, 0.31, false},
    };
    for (const Case& c : cases) {
        // okeb_life's second stop stands near dannor's second, which has a photo.
        const QList<JourneyData> all = nine([&c](const QString& id, JrnJson& j) {
            if (id == QLatin1String("okeb_life")) {
                // Sample stop 2 stands at 30 + 2 * 0.5 = 31.0 and 35 + 2 * 0.7 = 36.4 in every
                // journey, so the offsets are measured from dannor-2. In the first case the stop
                // moves to 31.29 and 36.11.
                j["stops"][1]["lat"] = 31.0 + c.dLat;
                j["stops"][1]["lng"] = 36.4 + c.dLng;
                // The other stops share their positions with those of dannor, and dannor-3 has a
                // photo too. Left in place, okeb_life-3 would find that one nearby and the
                // refusing cases would fail.
                for (auto& stop : j["stops"])
                    if (stop["id"] != "okeb_life-2") stop["lat"] = -60.0;
            }
        });
        const JourneyData* okeb = find(all, QStringLiteral("okeb_life"));
        const JourneyData* dannor = find(all, QStringLiteral("dannor"));
        ASSERT_TRUE(okeb && dannor);
        EXPECT_EQ(JourneyCards::_cover(*dannor, all), std::optional<QString>(*dannor->photoOf(QStringLiteral("dannor-2")))) << "its own first photo";
        if (c.shared) {
            EXPECT_EQ(JourneyCards::_cover(*okeb, all), dannor->photoOf(QStringLiteral("dannor-2"))) << c.name;
        } else {
            EXPECT_FALSE(JourneyCards::_cover(*okeb, all)) << c.name;
        }
    }
}

TEST_F(JourneyCardsTest, TheFoundersJourneysShowTheRouteIconAndTheOthersTheGlobe) {
    const QList<JourneyData> all = nine();
    for (const JourneyData& j : all) {
        const bool founder = j.id().startsWith(QLatin1String("solvard"));
        EXPECT_EQ(JourneyCards::coverIconName(j), founder ? QStringLiteral("route") : QStringLiteral("public")) << j.id().toStdString();
        EXPECT_EQ(JourneyCards::_coverIcon(j).size(), QSize(56, 56));
    }
    // The names alone could differ while both drew the same picture, so the rendered images are
    // compared as well.
    EXPECT_NE(JourneyCards::_coverIcon(*find(all, QStringLiteral("solvard_exile"))).toImage(),
              JourneyCards::_coverIcon(*find(all, QStringLiteral("dannor"))).toImage());
}

TEST_F(JourneyCardsTest, TheSectionIsAbsentWhileLoadingAndWhenNoJourneyLoads) {
    // No journey asset is there at all.
    QWidget host;
    auto* col = new QVBoxLayout(&host);
    auto* cards = new JourneyCards(false, [] {}, &host);
    col->addWidget(cards);
    // The host is shown first, as a child of a hidden window is never visible and the checks below
    // would then prove nothing.
    host.show();
    EXPECT_FALSE(cards->isVisible()) << "absent while loading";
    EXPECT_EQ(cards->findChild<QPushButton*>(QStringLiteral("pilJourneysHeader")), nullptr);
    // Loading ends even when nothing is found, and the section has to stay absent after that as
    // well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards->hasLoaded(); }, 20000));
    EXPECT_FALSE(cards->isVisible());
    EXPECT_EQ(cards->findChild<QPushButton*>(QStringLiteral("pilJourneysHeader")), nullptr) << "no header either";
}

TEST_F(JourneyCardsTest, CardsShowTheirCountsAndAFoldedSectionOnlyItsHeader) {
    nine();
    struct Case {
        bool korean;
        bool folded;
        // The line under a card's title in the language of the case; null for the folded one,
        // which has no cards to read it from.
        const char* sub;
    } cases[] = {{false, false, "3 places · map & timeline"}, {true, false, "3곳 · 지도·연대표"}, {false, true, nullptr}};
    for (const Case& c : cases) {
        l10n().setLocaleByCode(c.korean ? QStringLiteral("ko") : QStringLiteral("en"));
        QWidget host;
        auto* col = new QVBoxLayout(&host);
        int toggles = 0;
        auto* cards = new JourneyCards(c.folded, [&toggles] { ++toggles; }, &host);
        col->addWidget(cards);
        host.resize(420, 900);
        host.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return cards->hasLoaded(); }, 20000));
        EXPECT_TRUE(cards->isVisible());
        auto* head = cards->findChild<QPushButton*>(QStringLiteral("pilJourneysHeader"));
        ASSERT_NE(head, nullptr);
        // The header gives the number of journeys in the folded state too, so they are loaded
        // whether or not the cards are shown.
        EXPECT_TRUE(head->findChild<QLabel*>(QStringLiteral("pilJourneysTitle"))->text().endsWith(QStringLiteral("  9")));
        EXPECT_EQ(head->findChild<QLabel*>(QStringLiteral("pilJourneysArrow"))->property("folded").toBool(), c.folded);
        QTest::mouseClick(head, Qt::LeftButton);
        EXPECT_EQ(toggles, 1);
        // Looked up after the click on purpose: the section just calls back, and here the callback
        // only counts, so the nine cards must still be there.
        const QList<QPushButton*> shown = cards->findChildren<QPushButton*>(QStringLiteral("pilJourneyCard"));
        // The folded case ends here, before its null text would be used.
        if (c.folded) {
            EXPECT_TRUE(shown.isEmpty());
            continue;
        }
        ASSERT_EQ(shown.size(), 9);
        EXPECT_EQ(shown.first()->findChild<QLabel*>(QStringLiteral("pilJourneySub"))->text(), QString::fromUtf8(c.sub));
        EXPECT_EQ(countOf(cards, journeyIds().first())->text(), QStringLiteral("0 / 3"));
    }
}

TEST_F(JourneyCardsTest, VisitsMarkedInTheJourneyScreenShowOnTheCardOnReturn) {
    nine();
    JsWindow w;
    auto* host = new QWidget;
    auto* col = new QVBoxLayout(host);
    auto* cards = new JourneyCards(false, [] {}, host);
    col->addWidget(cards);
    (void)w.nav->push(host);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards->hasLoaded(); }, 20000));
    ASSERT_NE(countOf(cards, QStringLiteral("dannor")), nullptr);
    EXPECT_EQ(countOf(cards, QStringLiteral("dannor"))->text(), QStringLiteral("0 / 3"));
    for (QPushButton* card : cards->findChildren<QPushButton*>(QStringLiteral("pilJourneyCard")))
        if (card->property("journey").toString() == QLatin1String("dannor")) card->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.top() != nullptr, 10000);
    JourneyScreen* s = w.top();
    EXPECT_EQ(s->journey().id(), QStringLiteral("dannor"));
    QSignalSpy started(s, &JourneyScreen::started);
    ASSERT_TRUE(started.wait(20000) || started.count() > 0);
    // The spy is set up before the visits are marked, so a rebuild that comes before the return to
    // the cards is counted as well.
    QSignalSpy rebuilt(cards, &JourneyCards::rebuilt);
    // Stops 0 and 2 of three are marked, which makes the expected "2 / 3".
    awaitTask(s->_toggleVisited(0), 10000);
    awaitTask(s->_toggleVisited(2), 10000);
    (void)w.nav->maybePop();
    QTRY_COMPARE_WITH_TIMEOUT(w.nav->top(), host, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(rebuilt.count() > 0, 10000);
    // The label is looked up anew at each try, as a rebuild may replace the cards and leave an old
    // pointer dangling. While no card is shown the text is empty, and the wait goes on.
    const auto count = [cards] {
        QLabel* label = countOf(cards, QStringLiteral("dannor"));
        return label ? label->text() : QString();
    };
    // The first rebuild may still show an earlier count, so the text itself is waited for, not
    // just the signal.
    QTRY_COMPARE_WITH_TIMEOUT(count(), QStringLiteral("2 / 3"), 10000);
}

} // namespace
} // namespace zelvora::test
