/*
 * Checks that the search page's detail pane can show the research form of a board event, with its
 * inline editor, while a home page is the current navigator. The fixture starts from a reset store
 * and page state, and takes the widgets down before the store is reset again. The test first asks
 * the home page which event views it offers, then saves two events to a database-backed board.
 * After that it opens one event, reopens it, switches to the other and ends with an id the board
 * does not hold.
 */
#include "research/research_db_panel/panel_fixture.h"
#include "ui/chronology/tavir_chronology_screen.h"
#include "research/scripture_research/sr_search_fixture.h"

#include "services/research/board/research_store.h"
#include "ui/home/mobile_home_page.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/event_editor/event_editor.h"
#include "ui/research/event_editor/event_working_copy.h"
#include "ui/research/scripture/sr_xrefs.h"
#include "ui/research/tavir_research_page.h"
#include "ui/shell/navigator.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>

using namespace zelvora;
using namespace zelvora::test::sr;

namespace {

class EventEditorNavigatorReach : public SrSearchPage {
  protected:
    // The home page is made last, on top of a store and page state that are already reset; the
    // test then expects it to be Navigator::current().
    void SetUp() override {
        SrSearchPage::SetUp();
        researchStore()._reset();
        rsPage() = RsPageVars{};
        home = std::make_unique<MobileHomePage>(nullptr, MobileHomePage::FirstFace::whenPlaced);
    }
    // The window and the home page are destroyed before the store is reset, so no widget of theirs
    // is alive to read a store that is being emptied.
    void TearDown() override {
        window.reset();
        home.reset();
        // Objects given to deleteLater() are not reliably deleted by processEvents() alone, so
        // their DeferredDelete events are sent by hand. Deleting one object can post events for
        // others, which is why the pair runs several times.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        researchStore()._reset();
        SrSearchPage::TearDown();
    }
    // The pane's single-event page, once it shows the editor of `id`.
    RsEventEditor* inlineEditorOf(const QString& id) {
        RsEventEditor* found = nullptr;
        // The view is fetched anew on each poll because the pane may have none yet or may have
        // replaced it. The editor must be visible and hold the wanted id, so one that belongs to
        // another event is not taken for it.
        const bool shown = QTest::qWaitFor(
            [&] {
                QWidget* view = page->events()->view();
                if (!view) return false;
                for (auto* editor : view->findChildren<RsEventEditor*>())
                    if (editor->isVisible() && editor->working().event && editor->working().event->id == id)
                        found = editor;
                return found != nullptr;
            },
            kSearchWait);
        return shown ? found : nullptr;
    }

    std::unique_ptr<MobileHomePage> home;
};

TEST_F(EventEditorNavigatorReach, TheHomePageShowsTheResearchFormWithItsInlineEditorInTheDetailPane) {
    ASSERT_EQ(Navigator::current(), static_cast<Navigator*>(home.get()));
    EXPECT_TRUE(home->offersEventView(Navigator::EventView::research));
    // The chronology's single-event view is offered beside it.
    EXPECT_TRUE(home->offersEventView(Navigator::EventView::chronology));
    // The test owns this widget and destroys it before the search page opens.
    std::unique_ptr<QWidget> chronology(home->eventView(Navigator::EventView::chronology, QStringLiteral("ev_a"), nullptr));
    EXPECT_NE(qobject_cast<TavirChronologyScreen*>(chronology.get()), nullptr);
    chronology.reset();

    open();
    // With the hub's folder in use the board's cards live in a research database.
    attach(zelvora::test::rdbpanel::researchFile(scratch(QStringLiteral("events.qrvr")), QStringLiteral("qrv-events"),
                                  QStringLiteral("world")));
    // The load has to finish, with fromDb set, before events are appended; otherwise the test
    // would go on with a board that does not come from the attached file.
    zelvora::test::awaitTask(researchStore().load(), 20000);
    ASSERT_TRUE(researchStore().fromDb);
    for (const char* id : {"ev_a", "ev_b"}) {
        auto e = std::make_shared<ResearchEvent>(QString::fromLatin1(id), QString(), QString::fromUtf16(kRsFirstTrack));
        e->title = QStringLiteral("모임 ") + QString::fromLatin1(id);
        e->year = QStringLiteral("1863");
        researchStore().events->append(e);
    }
    zelvora::test::awaitTask(researchStore().save(), 20000);
    SrEventsCtl* events = page->events();
    // Both views are offered; the research segment shows the research form.
    page->_detailTab = 1;
    events->openEvent({QStringLiteral("ev_a"), QStringLiteral("First"), {}, {}});
    QTRY_VERIFY_WITH_TIMEOUT(events->pane()->isVisible(), kSearchWait);
    EXPECT_TRUE(events->segment(0)->isVisible());
    ASSERT_TRUE(events->segment(1)->isVisible());
    EXPECT_TRUE(events->segment(1)->isChecked());
    EXPECT_TRUE(events->segment(1)->text().contains(QStringLiteral("Deep Research")));
    // The cast gives null for any other kind of view, so the assertion proves the form's type and
    // also guards the eventId() call.
    auto* form = qobject_cast<TavirResearchPage*>(events->view());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->eventId(), std::optional<QString>(QStringLiteral("ev_a")));
    RsEventEditor* editor = inlineEditorOf(QStringLiteral("ev_a"));
    ASSERT_NE(editor, nullptr) << "the single-event form opens its inline editor";
    auto* save = editor->findChild<QWidget*>(QStringLiteral("rsSave"));
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->isVisible());
    EXPECT_EQ(editor->findChild<QWidget*>(QStringLiteral("rsCancel")), nullptr) << "the inline footer has Save only";
    shot(QStringLiteral("sr_detail_research_form"));

    // The same event again keeps the page; another event makes a new one.
    QPointer<QWidget> first = events->view();
    events->openEvent({QStringLiteral("ev_a"), QStringLiteral("First"), {}, {}});
    EXPECT_EQ(events->view(), first.data());
    events->openEvent({QStringLiteral("ev_b"), {}, {}, {}});
    EXPECT_NE(events->view(), first.data());
    // A QPointer turns null when its widget is destroyed, so this waits until the old page is
    // really deleted and not just taken out of the pane.
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), kSearchWait);
    ASSERT_NE(inlineEditorOf(QStringLiteral("ev_b")), nullptr);

    // An id the board does not hold shows the page's own "not found" form.
    events->openEvent({QStringLiteral("no_such_event"), {}, {}, {}});
    QLabel* missing = nullptr;
    // The label is looked up and assigned inside the condition, so each poll searches the current
    // view and `missing` ends up on the label that was found visible.
    QTRY_VERIFY_WITH_TIMEOUT((missing = events->view()->findChild<QLabel*>(QStringLiteral("rsDetailMissing"))) &&
                                 missing->isVisible(),
                             kSearchWait);
    EXPECT_EQ(missing->text(), QStringLiteral("Event not found"));
    // No editor may exist here at all, so nothing can be typed or saved for an event that is not
    // on the board.
    EXPECT_TRUE(events->view()->findChildren<RsEventEditor*>().isEmpty());
}

} // namespace
