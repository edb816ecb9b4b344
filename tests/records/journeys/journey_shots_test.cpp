/*
 * Walks one journey screen through its states in a fixed order, saving a PNG at each one, and runs
 * the whole walk once per language. The steps build on each other: the map must be ready and
 * fitted before the hover, and the boxes opened by the marker taps are the ones searched for the
 * library line. Only the journey cards at the end get a window of their own. A failed save is an
 * EXPECT, so the remaining pictures are still taken.
 */
#include "records/journeys/journey_screen_fixture.h"

#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/pilgrimage/journey_cards.h"
#include "ui/records/journeys/journey_stop_editor.h"
#include "ui/records/journeys/journey_stop_refs.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace zelvora::test {
namespace {

// Pictures of the journey screen's parts in both languages, for a look by eye; each checks that
// what it shows is there.
class JourneyShots : public JourneyScreenTest, public ::testing::WithParamInterface<const char*> {
  protected:
    QString lang() const { return QString::fromLatin1(GetParam()); }
    // The language is part of the name, so the runs don't overwrite each other: "journey_stops"
    // under "ko" becomes journey_stops_ko.png in shotsDir().
    QString shot(const char* name) const { return shotsDir() + u'/' + QString::fromLatin1(name) + u'_' + lang() + QStringLiteral(".png"); }
    JourneyData richJourney() {
        writePhotos({QStringLiteral("dannor-1"), QStringLiteral("dannor-2")});
        return journey(5, [](JrnJson& j) {
            j["periods"] = JrnJson::array({{{"id", "early"}, {"title_ko", "초기"}, {"title_en", "Early years"}}});
            for (auto& s : j["stops"]) {
                s["period"] = "early";
                s["event_ko"] = "이 곳에서 일어난 일을 한두 문장으로 적었습니다.";
            }
            // The checks below count on these refs: two of them give the editor its two title
            // rows, and the second names a paragraph the library lacks, so a click on it has to
            // fall back to its url.
            j["stops"][0]["refs"] = JrnJson::array(
                {{{"title", "Chronicle"}, {"author", "Nabil"}, {"year", 1932}, {"locator", "p. 12"}, {"supports", "날짜"}, {"url", "https://tavir.org/c"}},
                 {{"title", "Hidden Words"}, {"lib", {{"para_uid", "para-missing"}, {"book", "HW"}, {"page", 7}}}, {"url", "https://tavir.org/hw"}}});
            j["stops"][1]["source_urls"] = JrnJson::array({"https://tavir.org/history/one.html"});
        });
    }
    void SetUp() override {
        JourneyScreenTest::SetUp();
        l10n().setLocaleByCode(lang());
    }
};

TEST_P(JourneyShots, TheScreenItsBoxesDrawerHoverEditorLibraryAndCards) {
    JsWindow w;
    JourneyScreen* s = open(w, richJourney());
    ASSERT_NE(s, nullptr);
    const bool ko = lang() == QLatin1String("ko");
    PilgrimageStore::instance().visited.insert(QStringLiteral("j:dannor:dannor-2"), 1);
    s->_go(0);
    EXPECT_TRUE(s->grab().save(shot("journey_stops")));
    // Three lines come from two refs, so a row here is a line and not a ref.
    EXPECT_EQ(s->stopList()->model()->index(0, 0).data(JourneyStopModel::RefLinesRole).toList().size(), 3);
    EXPECT_EQ(s->stopList()->model()->index(0, 0).data(JourneyStopModel::RefLineCountRole).toInt(), 3);

    s->_openDrawer();
    EXPECT_TRUE(s->drawer()->isVisible());
    EXPECT_TRUE(s->grab().save(shot("journey_drawer")));
    s->_closeDrawer();

    TileMapView* map = s->mapView();
    QTRY_VERIFY_WITH_TIMEOUT(map->ready(), 10000);
    // Fitting all the stops first brings the second one into view, so its coordinates turn into a
    // point the map can be hovered at.
    ASSERT_TRUE(s->_fitAllNow());
    const JourneyStop& second = s->journey().stops()[1];
    const QPoint at = map->toScreen(*second.lat(), *second.lng()).toPoint();
    QMouseEvent move(QEvent::MouseMove, QPointF(at), map->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the move before it returns, so hover() can be checked at once and the
    // real cursor plays no part.
    QCoreApplication::sendEvent(map, &move);
    EXPECT_EQ(s->hover(), std::optional<int>(1));
    EXPECT_TRUE(s->grab().save(shot("journey_hover")));

    s->_toggleFull();
    s->_tapMarker(1);
    s->_tapMarker(0);
    // Marker 1 was tapped before marker 0, yet the list is expected in stop order.
    ASSERT_EQ(s->openBoxes(), (QList<int>{0, 1}));
    QScrollBar* bar = s->boxScroll()->verticalScrollBar();
    // The area scrolls by itself after the taps; jumping to the end before that has begun could be
    // undone by it.
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0, 10000);
    bar->setValue(bar->maximum());
    EXPECT_TRUE(s->grab().save(shot("journey_full_boxes")));

    // The library line of the first stop's box: this device has no such paragraph.
    auto* lib = s->boxOf(0)->findChild<QLabel*>(QStringLiteral("jrnLibLine"));
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->text(), QStringLiteral("📖 ") + (ko ? QStringLiteral("서재") : QStringLiteral("Library")) + QStringLiteral(": HW · p.7"));
    // The bar was left at its end, so the first stop's line may be out of sight until scrolled
    // back.
    s->boxScroll()->ensureWidgetVisible(lib);
    QTest::mouseClick(lib, Qt::LeftButton);
    TimedSnackBar* note = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((note = w.window.findChild<TimedSnackBar*>()) != nullptr, 10000);
    EXPECT_EQ(note->message(), ko ? QStringLiteral("이 기기 서재에 그 책이 없어 웹으로 엽니다") : QStringLiteral("Not in this library — opening the web source"));
    // The web source opens over the screen; the picture shows the screen with the message.
    while (w.nav->depth() > 1) (void)w.nav->maybePop();
    // Depth 1 means the journey screen is alone on the stack again.
    QTRY_COMPARE_WITH_TIMEOUT(w.nav->depth(), 1, 10000);
    EXPECT_TRUE(w.window.grab().save(shot("journey_library")));

    (void)s->_editStop(0);
    JourneyStopEditor* editor = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((editor = s->findChild<JourneyStopEditor*>()) != nullptr && editor->isVisible(), 10000);
    EXPECT_EQ(editor->findChildren<QLineEdit*>(QStringLiteral("jrnEditRowTitle")).size(), 2);
    EXPECT_TRUE(editor->grab().save(shot("journey_editor")));
    editor->reject();

    // The journeys are written before the cards are built, so that loading finds them; nine cards
    // are expected below.
    writeNine(3);
    JsWindow cardsWindow;
    auto* host = new QWidget;
    auto* col = new QVBoxLayout(host);
    auto* cards = new JourneyCards(false, [] {}, host);
    col->addWidget(cards);
    col->addStretch(1);
    (void)cardsWindow.nav->push(host);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards->hasLoaded(); }, 20000));
    EXPECT_EQ(cards->findChildren<QWidget*>(QStringLiteral("pilJourneyCard")).size(), 9);
    EXPECT_TRUE(cardsWindow.window.grab().save(shot("journey_cards")));
}

// Each value is both the locale code and the file suffix. Anything but "ko" is checked against the
// English texts, so a third language needs its own expected strings.
INSTANTIATE_TEST_SUITE_P(Languages, JourneyShots, ::testing::Values("en", "ko"));

} // namespace
} // namespace zelvora::test
