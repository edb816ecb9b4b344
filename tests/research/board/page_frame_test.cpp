/*
 * Drives a whole research page in a window and checks its frame: the rail of views and lexicon
 * entries, the main area, the insight sheet, the dock and the ways out. A test sets page-level
 * values such as rsPage().view or the locale, opens a page through the fixture or calls rebuild()
 * on the open one, then looks widgets up by object name. Those values are global and outlive the
 * page, so a test that writes one under an open page rebuilds before it looks. A tap goes through
 * the real button and drains the event queue first, so the new state is there to read.
 */
#include "glossary/lexicon/lexicon_fixture.h"
#include "page_shell_fixture.h"
#include "platform/preferences.h"
#include "ui/glossary/lexicon_editor_host.h"
#include "ui/research/board/page/research_page_frame.h"
#include "ui/research/board/page/rs_dock_host.h"
#include "ui/research/research_db_panel.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace zelvora::test {
namespace {

// Reads the rail from outside, by object names and button properties, so the tests need no access
// to the page's own members.
class PageFrame : public PageShellFixture {
  protected:
    // Gives the view numbers as text, cut from the object names: mid(7) drops the seven characters
    // of "rsRail-", so "rsRail-6" yields "6". The order is that of the child list, not of
    // positions on screen. Without a visible rail the list is empty.
    QStringList railViews() const {
        QStringList out;
        QWidget* rail = visibleIn(QStringLiteral("rsRail"));
        if (!rail) return out;
        for (QToolButton* b : rail->findChildren<QToolButton*>())
            if (b->isVisible() && b->objectName().startsWith(QLatin1String("rsRail-"))) out << b->objectName().mid(7);
        return out;
    }
    // Gives full object names, so a selected lexicon entry shows up here as well as a view entry.
    // A button without the "selected" property counts as not selected, since an invalid QVariant
    // converts to false.
    QStringList selectedEntries() const {
        QStringList out;
        QWidget* rail = visibleIn(QStringLiteral("rsRail"));
        if (!rail) return out;
        for (QToolButton* b : rail->findChildren<QToolButton*>())
            if (b->isVisible() && b->property("selected").toBool()) out << b->objectName();
        return out;
    }
    // Drains the queue after the click, so deferred deletes are done before the caller looks
    // again. A failed ASSERT_TRUE leaves only this method: the calling test goes on with its next
    // line.
    void tap(const QString& name) {
        auto* b = visibleIn<QAbstractButton>(name);
        ASSERT_TRUE(b) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        pageShellDrain();
    }
    // A lexicon file of that role in the in-app lexicon folder, last applied in `applied`.
    void lexiconFile(const QString& role, const QString& version, const QString& applied) {
        const QString base = docs + QStringLiteral("/lexbase");
        const QString uuid = QStringLiteral("lex-") + role;
        const QString path = lextest::hubDir(base) + QStringLiteral("/") + role + QStringLiteral(".qrvl");
        QDir().mkpath(lextest::hubDir(base));
        lextest::makeLex(path, lextest::ident(uuid, version, role, QStringLiteral("ko")),
                         {{QStringLiteral("타비르 기본 용어집"), QStringLiteral("term"), QStringLiteral("value")}});
        // The hub is read back and extended, so a second call adds its file beside the first. A
        // result that is not an object is replaced, because indexing an array or a plain value by
        // a string key throws. Where "files" does not exist yet, push_back() turns its null into
        // an array.
        nlohmann::ordered_json hub = lextest::readHub(base);
        if (!hub.is_object()) hub = nlohmann::ordered_json::object();
        hub["files"].push_back(path.toStdString());
        hub["applied"][uuid.toStdString()] = applied.toStdString();
        // Written before initHub() runs on the same folder, so the file entry and its applied
        // version are in place by then.
        lextest::writeHub(base, hub);
        lextest::initHub(base);
    }
};

// From 700 up the sheet takes 0.48 of the screen, held between 560 and 900: 1500 gives 720, 1000
// gives 480 and is raised to 560, 2000 gives 960 and is cut to 900. Below 700 it takes the whole
// screen, so the width drops from 699 to 560 at that edge. At 1875 the share reaches 900 exactly.
TEST(PageFrameSheet, TheInsightSheetIsTheScreenBelow700ElseHalfHeldTo560Through900) {
    struct Case {
        int screen;
        int sheet;
    };
    for (const Case& c : {Case{1000, 560}, Case{2000, 900}, Case{600, 600}, Case{699, 699}, Case{700, 560}, Case{1500, 720},
                          Case{1875, 900}, Case{0, 0}}) {
        SCOPED_TRACE(c.screen);
        EXPECT_EQ(TavirResearchPage::insightSheetWidth(c.screen), c.sheet);
    }
}

TEST_F(PageFrame, TheRailOffersSixViewsInItsOrderAndATapSwitchesTheMainArea) {
    openPage();
    // The numbers name views, not places: the rail puts view 7 before view 6.
    EXPECT_EQ(railViews(), (QStringList{"0", "3", "4", "5", "7", "6"}));
    EXPECT_FALSE(visibleIn(QStringLiteral("rsRailLexDivider"))) << "no lexicon file of either role";
    EXPECT_EQ(selectedEntries(), QStringList{"rsRail-0"});
    EXPECT_TRUE(visibleIn(QStringLiteral("rsMasterView")));
    struct Case {
        const char* entry;
        int view;
        const char* shows;
    };
    // Starts away from the opening view 0 and returns to it last, so that each tap really changes
    // the view.
    for (const Case& c : {Case{"rsRail-6", 6, "rsAiBoard"}, Case{"rsRail-3", 3, "rsPeopleBoard"}, Case{"rsRail-7", 7, "rsVideoBoard"},
                          Case{"rsRail-5", 5, "rsPhotoBoard"}, Case{"rsRail-0", 0, "rsMasterView"}}) {
        SCOPED_TRACE(c.entry);
        tap(QString::fromLatin1(c.entry));
        EXPECT_EQ(rsPage().view, c.view);
        EXPECT_EQ(selectedEntries(), QStringList{QString::fromLatin1(c.entry)});
        EXPECT_TRUE(visibleIn(QString::fromLatin1(c.shows)));
    }
    // Views no rail entry selects: the story board without an open story, the timeline, the AI view for others.
    for (const auto& [view, shows] : {std::pair{1, "rsStoryBoard"}, std::pair{2, "rsTimeline"}, std::pair{9, "rsAiBoard"}}) {
        // With no entry to tap, the view is written directly and rebuild() draws it.
        rsPage().view = view;
        window->findChild<TavirResearchPage*>()->rebuild();
        EXPECT_TRUE(visibleIn(QString::fromLatin1(shows))) << view;
        EXPECT_TRUE(selectedEntries().isEmpty());
    }
}

TEST_F(PageFrame, InALowWindowTheRailScrollsAndItsEntriesKeepTheirRoom) {
    // The count of eight entries below relies on an empty bundled list. The object is a named
    // local because a temporary would be destroyed at the end of its statement.
    const lextest::LexAssets noBundled(QByteArray(R"({"files":[]})"));
    LexiconDb::instance().forgetManifestForTests();
    lexiconFile(QStringLiteral("translit"), QStringLiteral("1"), QStringLiteral("1"));
    lexiconFile(QStringLiteral("glossary"), QStringLiteral("1"), QStringLiteral("1"));
    openPage(std::nullopt, {}, QSize(400, 300));
    QWidget* rail = visibleIn(QStringLiteral("rsRail"));
    ASSERT_TRUE(rail);
    QList<QToolButton*> entries;
    for (QToolButton* b : rail->findChildren<QToolButton*>())
        if (b->isVisible()) entries << b;
    // Six views and two lexicon roles. An entry scrolled out of sight still counts, since
    // isVisible() does not look at clipping.
    ASSERT_EQ(entries.size(), 8);
    for (QToolButton* a : entries) {
        EXPECT_GE(a->height(), a->minimumHeight()) << a->objectName().toStdString();
        // geometry() is relative to the parent, so the comparison means something for entries that
        // share one.
        for (QToolButton* b : entries)
            if (a != b) { EXPECT_FALSE(a->geometry().intersects(b->geometry())) << a->objectName().toStdString() << " " << b->objectName().toStdString(); }
    }
    shot(QStringLiteral("research_page_rail_400x300.png"));
    // What does not fit is reached by scrolling.
    auto* scroll = visibleIn<QScrollArea>(QStringLiteral("rsRailScroll"));
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    // With nothing to scroll, the last entry would already be in view and the check below would
    // prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    QToolButton* last = entries.last();
    // Maps the entry into viewport coordinates, where a part cut off at an edge makes contains()
    // fail.
    const QRect shown(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << shown.y() << "+" << shown.height();
}

TEST_F(PageFrame, TheAiViewAndTheFrameInBothLanguages) {
    for (const char* lang : {"en", "ko"}) {
        SCOPED_TRACE(lang);
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        // Set before the page is made, which then opens on the AI view; the previous pass left the
        // view at 0.
        rsPage().view = 6;
        openPage();
        auto* title = visibleIn<QLabel>(QStringLiteral("rsAiTools"));
        ASSERT_TRUE(title);
        // Equality with tr() would hold even for a key that tr() hands back unchanged, so the next
        // check compares with the key itself.
        EXPECT_EQ(title->text(), L10nService::instance().tr(QStringLiteral("rsAiTools")));
        EXPECT_NE(title->text(), "rsAiTools") << "the key has a text";
        EXPECT_EQ(visibleIn<QToolButton>(QStringLiteral("rsRail-5"))->text(), lang[0] == 'k' ? u"사진" : u"Photos");
        EXPECT_EQ(visibleIn<QToolButton>(QStringLiteral("rsExit"))->text(), L10nService::instance().tr(QStringLiteral("rsExit")));
        shot(QStringLiteral("research_page_ai_%1.png").arg(QString::fromLatin1(lang)));
        rsPage().view = 0;
        window->findChild<TavirResearchPage*>()->rebuild();
        shot(QStringLiteral("research_page_frame_%1.png").arg(QString::fromLatin1(lang)));
    }
}

TEST_F(PageFrame, TheLoadingTextShowsUntilTheCardsAreLoadedAndTheCallToActionWithoutResearchCards) {
    for (const char* lang : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        TavirResearchPage* page = openPage();
        // openPage() has already waited for the load, so clearing the flag by hand brings the
        // loading text back without depending on how fast a read is.
        researchStore().loaded = false;
        page->rebuild();
        auto* text = visibleIn<QLabel>(QStringLiteral("rsLoadingText"));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), lang[0] == 'k' ? u"리서치 DB 읽는 중…" : u"Loading research databases…");
        shot(QStringLiteral("research_page_loading_%1.png").arg(QString::fromLatin1(lang)));
        researchStore().loaded = true;
    }
    // Research databases set up without research cards: whatever the view, the main area shows
    // the call to action while the rail keeps the selection.
    researchStore().noDb = true;
    // A view other than the opening one, so the selection checked below shows that the call to
    // action did not reset it.
    rsPage().view = 6;
    window->findChild<TavirResearchPage*>()->rebuild();
    EXPECT_TRUE(visibleIn(QStringLiteral("rsNoDbCta")));
    EXPECT_FALSE(visibleIn(QStringLiteral("rsAiBoard")));
    EXPECT_EQ(selectedEntries(), QStringList{"rsRail-6"});
}

TEST_F(PageFrame, LexiconEntriesShowForExistingFilesWithADotFromTheAppliedVersionAndOpenTheirEditor) {
    // No bundled lexicon seeds the folder: only the files made here exist.
    const lextest::LexAssets noBundled(QByteArray(R"({"files":[]})"));
    LexiconDb::instance().forgetManifestForTests();
    lexiconFile(QStringLiteral("translit"), QStringLiteral("5"), QStringLiteral("4"));
    // The divider must appear for one role alone, so the other role has to be absent before the
    // page opens.
    ASSERT_FALSE(LexiconDb::instance().anyFor(QStringLiteral("glossary")));
    openPage();
    EXPECT_TRUE(visibleIn(QStringLiteral("rsRailLexDivider")));
    EXPECT_FALSE(visibleIn(QStringLiteral("rsLex-glossary")));
    auto* entry = visibleIn<QToolButton>(QStringLiteral("rsLex-translit"));
    ASSERT_TRUE(entry);
    // The dot is kept as a colour name. QColor::name() gives "#rrggbb" without alpha, so only the
    // colour itself is compared.
    EXPECT_EQ(entry->property("dot").toString(), QColor::fromRgba(kRsLexDotOrange).name()) << "applied 4, file 5";

    tap(QStringLiteral("rsLex-translit"));
    EXPECT_TRUE(selectedEntries() == QStringList{"rsLex-translit"}) << "no view entry stays selected";
    EXPECT_TRUE(visibleIn<LexiconEditorHost>(QStringLiteral("rsLexEditor-translit")));
    shot(QStringLiteral("research_page_lexicon_en.png"));
    tap(QStringLiteral("rsRail-4"));
    EXPECT_FALSE(visibleIn(QStringLiteral("rsLexEditor-translit"))) << "a view entry closes the editor";
    EXPECT_EQ(selectedEntries(), QStringList{"rsRail-4"});

    // Applied up to the file's version: green.
    lexiconFile(QStringLiteral("glossary"), QStringLiteral("2"), QStringLiteral("2"));
    // The file was added under an open page; the rebuild draws the rail with it.
    window->findChild<TavirResearchPage*>()->rebuild();
    auto* glossary = visibleIn<QToolButton>(QStringLiteral("rsLex-glossary"));
    ASSERT_TRUE(glossary);
    EXPECT_EQ(glossary->property("dot").toString(), QColor::fromRgba(kRsLexDotGreen).name());
}

TEST_F(PageFrame, TheFullScreenButtonShowsOnlyOnTheMasterViewWhileNoFullScreenCopyIsOpen) {
    int opened = 0;
    // The hook is static and holds a reference to a local, so it must not be called after this
    // test; TearDown() clears it. Because it only counts, no full-screen copy opens here.
    TavirResearchPage::enterFull() = [&opened](QWidget*) { ++opened; };
    TavirResearchPage* page = openPage();
    tap(QStringLiteral("rsFullScreen"));
    EXPECT_EQ(opened, 1);
    rsPage().view = 3;
    page->rebuild();
    EXPECT_FALSE(visibleIn(QStringLiteral("rsFullScreen")));
    // Back on the master view, so only the full flag can be what hides the button.
    rsPage().view = 0;
    rsPage().full = true;
    page->rebuild();
    EXPECT_FALSE(visibleIn(QStringLiteral("rsFullScreen")));
    EXPECT_TRUE(visibleIn(QStringLiteral("rsMainEmpty"))) << "the copy shows the main area";
}

TEST_F(PageFrame, TheInsightSheetSlidesInFromTheRightOverADimmedBarrierThatClosesIt) {
    useResearchDbs();
    // Stops here if the hub did not start, before a button that fails to show could be blamed on
    // the frame.
    ASSERT_TRUE(ResearchDbHub::instance().linked());
    TavirResearchPage::insightContent() = [] {
        auto* l = new QLabel(QStringLiteral("insight content"));
        l->setObjectName(QStringLiteral("testInsight"));
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    openPage(std::nullopt, {}, QSize(1000, 700));
    auto* button = visibleIn<QToolButton>(QStringLiteral("rsInsights"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), "Research & Link Analysis");
    tap(QStringLiteral("rsInsights"));
    auto* sheet = window->findChild<RsInsightSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->slide()->duration(), 260);
    EXPECT_EQ(sheet->slide()->easingCurve().type(), QEasingCurve::OutCubic);
    // The end is the page width less the sheet width: 0.48 of 1000 is 480, raised to 560, which
    // leaves x at 440.
    EXPECT_EQ(sheet->slide()->endValue().toPoint(), QPoint(1000 - 560, 0));
    // The slide takes 260 ms; the long limit only allows for a slow machine, as the wait returns
    // once x is 440.
    EXPECT_TRUE(QTest::qWaitFor([sheet] { return sheet->sheet()->x() == 440; }, 15000));
    EXPECT_EQ(sheet->sheet()->size(), QSize(560, 700));
    EXPECT_EQ(sheet->accessibleName(), "close");
    const QImage look = window->grab().toImage();
    // Black at 0.18 over the page's light background.
    const QColor dimmed = look.pixelColor(look.width() / 4, look.height() / 2);
    // On white the barrier gives 0.82 times 255, about 209, which lies between the bounds. The
    // sampled point is a quarter across, near x 250 and so left of the sheet. Taking it from the
    // image's own size keeps it there at any pixel ratio.
    EXPECT_LT(dimmed.lightness(), 230);
    EXPECT_GT(dimmed.lightness(), 150);
    shot(QStringLiteral("research_page_sheet_en.png"));

    // The inner sheet gets this click at its own (50, 50), which is x 490 on the page.
    QTest::mouseClick(sheet->sheet(), Qt::LeftButton, {}, QPoint(50, 50));
    pageShellDrain();
    EXPECT_TRUE(window->findChild<RsInsightSheet*>()) << "a tap on the sheet keeps it";
    // A QPointer turns null when the sheet is destroyed, where the raw pointer would dangle.
    QPointer<RsInsightSheet> gone(sheet);
    // Sent to the outer widget at x 100, left of the sheet's edge at 440, so it lands on the
    // barrier. The drain then runs the deferred delete that the next check needs.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(100, 300));
    pageShellDrain();
    EXPECT_FALSE(gone) << "a tap on the barrier closes it";
}

TEST_F(PageFrame, TheDockKeepsItsStoredWidthInRangeAndADragToTheLeftWidensIt) {
    struct Case {
        double stored;
        int shown;
    };
    // A stored 100 is raised to 340 and 5000 is cut to 900. The 600 comes last because the drag
    // below starts from it.
    for (const Case& c : {Case{100, 340}, Case{5000, 900}, Case{600, 600}}) {
        SCOPED_TRACE(c.stored);
        Preferences::instance().setDouble(QStringLiteral("rs_dock_w"), c.stored);
        // Makes the dock read the preference again; otherwise a later pass would keep the width of
        // the pass before.
        rsDock()._rsDockWLoaded = false;
        openPage(std::nullopt, {}, QSize(1200, 800));
        rsDock().setDockPanel(new RsDockStack(7));
        auto* host = window->findChild<RsDockHost*>();
        ASSERT_TRUE(host);
        EXPECT_TRUE(QTest::qWaitFor([host, c] { return host->dockBox()->isVisible() && host->dockBox()->width() == c.shown; }, 15000))
            << host->dockBox()->width();
    }
    auto* host = window->findChild<RsDockHost*>();
    RsDockHandle* handle = host->handle();
    const QPoint mid(3, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, mid);
    // Qt reports a move with NoButton as the changed button and the held ones in the buttons
    // argument, so the left button stands there. The point lies 80 to the left of the press,
    // outside the handle, hence the negative x.
    QMouseEvent move(QEvent::MouseMove, QPointF(mid - QPoint(80, 0)), handle->mapToGlobal(QPointF(mid - QPoint(80, 0))), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    // The dock is on the right, so moving its left edge 80 to the left widens it: 600 + 80 = 680.
    EXPECT_TRUE(QTest::qWaitFor([host] { return host->dockBox()->width() == 680; }, 15000));
    // Released back at the press point; the 680 checked at the end shows that the move set the
    // width and the release did not undo it.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(mid), handle->mapToGlobal(QPointF(mid)), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(handle, &release);

    // The full-screen copy shows the dock while it is open.
    rsPage().full = true;
    window->findChild<TavirResearchPage*>()->rebuild();
    EXPECT_FALSE(host->dockBox()->isVisible());
    rsPage().full = false;

    // Closing and opening again keeps the section and the width.
    rsPage().view = 4;
    // Destroys the page with its dock host, so host and handle dangle from here; host is looked up
    // again after the next opening.
    window.reset();
    pageShellDrain();
    EXPECT_FALSE(rsDock().rsDockPanel()) << "the dock closed with the page";
    openPage(std::nullopt, {}, QSize(1200, 800));
    EXPECT_EQ(selectedEntries(), QStringList{"rsRail-4"});
    // _rsDockWLoaded is not cleared this time, and the dragged 680 has to come back.
    rsDock().setDockPanel(new RsDockStack(8));
    host = window->findChild<RsDockHost*>();
    EXPECT_TRUE(QTest::qWaitFor([host] { return host->dockBox()->isVisible() && host->dockBox()->width() == 680; }, 15000));
}

TEST_F(PageFrame, TheExitButtonAndEscLeaveThePage) {
    int exits = 0;
    TavirResearchPage* page = openPage(std::nullopt, [&exits] { ++exits; });
    tap(QStringLiteral("rsExit"));
    EXPECT_EQ(exits, 1);
    // The callback only counts and leaves the page open, so the same page can take the Esc key as
    // well.
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(exits, 2);
}

class PageFrameNoListStore : public PageFrame {
  protected:
    // GoogleTest constructs the fixture before it calls SetUp(), which reads this flag to choose
    // between binding a store and unbinding it.
    PageFrameNoListStore() { bindListStore = false; }
};

TEST_F(PageFrame, WithABoundListStoreNoSaveHeldBoxShows) {
    openPage();
    EXPECT_FALSE(visibleIn(QStringLiteral("rsSaveHeld")));
}

TEST_F(PageFrameNoListStore, WithoutABoundListStoreTheRedSaveHeldBoxShows) {
    ASSERT_FALSE(listDbSyncService().isReady());
    for (const char* lang : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        openPage();
        auto* held = visibleIn<QLabel>(QStringLiteral("rsSaveHeld"));
        ASSERT_TRUE(held);
        EXPECT_EQ(held->text(), L10nService::instance().tr(QStringLiteral("rsSaveHeld")));
        EXPECT_NE(held->text(), "rsSaveHeld");
        // QColor made from a QRgb ignores the alpha bits, so six digits give an opaque red.
        EXPECT_EQ(held->palette().color(QPalette::WindowText), QColor(0xC62828));
        shot(QStringLiteral("research_page_save_held_%1.png").arg(QString::fromLatin1(lang)));
    }
}

} // namespace
} // namespace zelvora::test
