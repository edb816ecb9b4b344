/*
 * Checks the spectrum view when it is tied to an open research page: where it sits when the anchor
 * year changes, and how its columns are ordered. The view registers a mover under the key
 * "spectrum" in the page state, and _applyAnchor reaches the list through it. The page therefore
 * has to be opened before the view is built.
 */
#include "page_shell_fixture.h"

#include "ui/research/board/views/rs_spectrum_view.h"

namespace zelvora::test {
namespace {

class SpecAnchor : public PageShellFixture {
  protected:
    // Rows stand five years apart, so an anchor year that falls between two rows resolves to the
    // later one.
    static std::shared_ptr<const RsEventList> specAnchorEvents() {
        auto events = std::make_shared<RsEventList>();
        for (int y = 1800; y <= 1950; y += 5) {
            auto e = std::make_shared<ResearchEvent>(QStringLiteral("a%1").arg(y), QString(), kRsTracks().first());
            e->title = QStringLiteral("Year %1").arg(y);
            e->year = QString::number(y);
            *events << e;
        }
        return events;
    }
};

TEST_F(SpecAnchor, TheViewJumpsToANewAnchorYearAndKeepsItsPlaceAcrossRebuilds) {
    TavirResearchPage* page = openPage();
    TavirResearchPageState* state = page->state();
    auto events = specAnchorEvents();
    auto stories = std::make_shared<const RsStoryList>();
    // The window is the Qt parent; deleting the view by hand later also detaches it, so it is not
    // freed twice.
    auto* view = new RsSpectrumView(page, events, stories, window.get());
    view->setGeometry(0, 0, 1000, 600);
    view->show();
    pageShellDrain();
    EXPECT_TRUE(state->_anchoredViews.contains(QStringLiteral("spectrum")));
    ASSERT_TRUE(state->_anchorMovers.contains(QStringLiteral("spectrum")));
    EXPECT_EQ(view->labels()[view->list()->anchor()], QStringLiteral("1845"));

    view->list()->setOffset(-120);
    // New lists keep the place; the anchor jump brings the new anchor row to the top.
    view->setLists(specAnchorEvents(), stories);
    EXPECT_EQ(view->list()->offset(), -120);
    state->_anchorYear = 1900;
    state->_applyAnchor();
    // Polled, because the jump may need several turns of the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(view->list()->offset(), 0.0, 15000);
    EXPECT_EQ(view->labels()[view->list()->anchor()], QStringLiteral("1900"));
    EXPECT_EQ(view->list()->rowY(view->list()->anchor()), 0);

    // A view that is gone leaves no move behind.
    delete view;
    // The state outlives the view, so a mover left here would point at a destroyed widget.
    EXPECT_FALSE(state->_anchorMovers.contains(QStringLiteral("spectrum")));
}

TEST_F(SpecAnchor, TrackColumnsFollowTheSavedTimelineOrder) {
    // "Gone" has no event and drops out; "Col C" is not in the saved order and goes last.
    putList(QString::fromLatin1(kRsTlColsKey), QStringLiteral(R"(["Col B","Gone","Col A"])"));
    TavirResearchPage* page = openPage();
    auto events = std::make_shared<RsEventList>();
    for (const char* track : {"Col A", "Col C", "Col B"}) {
        auto e = std::make_shared<ResearchEvent>(QString::fromLatin1(track), QString(), QString::fromLatin1(track));
        e->year = QStringLiteral("1850");
        *events << e;
    }
    auto* view = new RsSpectrumView(page, events, std::make_shared<const RsStoryList>(), window.get());
    EXPECT_EQ(view->tracks(), (QStringList{QStringLiteral("Col B"), QStringLiteral("Col A"), QStringLiteral("Col C")}));
    // Without a page the order is the used order.
    EXPECT_EQ(rsSpecTracks(*events), (QStringList{QStringLiteral("Col A"), QStringLiteral("Col C"), QStringLiteral("Col B")}));
    delete view;
}

} // namespace
} // namespace zelvora::test
