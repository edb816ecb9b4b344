/*
 * Checks the frame around the study tabs: which tab opens, which tab buttons and banner appear,
 * how the page is left, and how the header fits a small window. Two tests call static rules of the
 * page directly; the others open a real window through the fixture, or push the page on a
 * navigator, and read its state and named widgets. The remembered view carries the tab from one
 * page to the next, so tests set it before opening and read it again after the page is destroyed.
 * Two tests also save screenshots for a person to look at.
 */
#include "study_page_fixture.h"

#include "services/research/study/study_jump_bus.h"
#include "ui/desk/desk_navigator.h"

#include <QLabel>
#include <QRegularExpression>
#include <QToolButton>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>
#include "support/qtry.h"

using namespace zelvora;
using namespace zelvora::test;

namespace {

// Adds the list of visible tab buttons, in the order the page holds them as children, so comparing
// it checks both presence and order.
class StudyPageShell : public StudyPageFixture {
  protected:
    QStringList tabButtons() const {
        // Only digits may follow the prefix, which keeps out other widgets whose names begin with
        // studyTab.
        static const QRegularExpression name(QStringLiteral("^studyTab\\d+$"));
        QStringList out;
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (b->isVisible() && name.match(b->objectName()).hasMatch()) out << b->objectName();
        return out;
    }
};

TEST_F(StudyPageShell, EveryTabWithoutABodyOpensTheLibrary) {
    // Known tabs map to themselves; numbers that name no tab, such as 42 and -1, fall back to 10.
    const struct {
        int tab;
        int opens;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {7, 7}, {9, 9}, {10, 10}, {42, 10}, {-1, 10}};
    for (const auto& c : cases) EXPECT_EQ(TavirStudyPage::withBody(c.tab), c.opens) << c.tab;
}

TEST_F(StudyPageShell, TheBannerStandsOnBookWordsAlwaysAndOnFiguresWithoutReferenceLinks) {
    using Links = std::optional<QMap<QString, QString>>;
    const Links none;
    // A missing map and an empty one are different values but count the same here: on tab 3 both
    // show the banner, and one link is enough to hide it. Tab 1 shows it even with links.
    const Links empty = QMap<QString, QString>{};
    const Links some = QMap<QString, QString>{{QStringLiteral("x"), QStringLiteral("https://x")}};
    const struct {
        int tab;
        Links links;
        bool shown;
    } cases[] = {{1, none, true},  {1, some, true},  {3, none, true},  {3, empty, true}, {3, some, false},
                 {0, none, false}, {2, none, false}, {4, none, false}, {9, none, false}, {10, none, false}};
    for (const auto& c : cases) EXPECT_EQ(TavirStudyPage::bannerShown(c.tab, c.links), c.shown) << c.tab;
}

TEST_F(StudyPageShell, TheFirstOpeningShowsTheGlossaryTabHighlightedInEitherLanguage) {
    const struct {
        const char* lang;
        bool glossaryOnly;
        QString title;
        QStringList buttons;
    } cases[] = {{"ko", false, QStringLiteral("Tavir Study"),
                  {QStringLiteral("studyTab4"), QStringLiteral("studyTab8"), QStringLiteral("studyTab7"),
                   QStringLiteral("studyTab1"), QStringLiteral("studyTab9"), QStringLiteral("studyTab10"), QStringLiteral("studyTab0"),
                   QStringLiteral("studyTab2"), QStringLiteral("studyTab5"), QStringLiteral("studyTab6")}},
                 {"en", true, L10nService::instance().tE(QStringLiteral("Tavir Glossary")),
                  {QStringLiteral("studyTab0"), QStringLiteral("studyTab2")}}};
    for (const auto& c : cases) {
        // The language is set before the page is built, because it decides both the title and the
        // set of buttons: ten in Korean, two in English.
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        // With a default remembered view the page opens on tab 0, not on the library tab the
        // fixture chose in SetUp.
        studyRememberedView() = {};
        EXPECT_EQ(studyGlossaryOnly(), c.glossaryOnly) << c.lang;
        open();
        settle();
        EXPECT_EQ(page->state()._tab, 0) << c.lang;
        EXPECT_EQ(tabButtons(), c.buttons) << c.lang << ": only a tab with a body has a button";
        auto* b = visible<QPushButton>(QStringLiteral("studyTab0"));
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->isChecked());
        EXPECT_EQ(b->text(), tr("tsTabGlossary"));
        auto* title = visible<QLabel>(QStringLiteral("studyTitle"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), c.title);
        EXPECT_TRUE(visible<QWidget>(QStringLiteral("studyRefTray")));
        // Destroyed inside the loop so that the next language starts with no widgets of this one
        // left.
        page.reset();
        settle();
    }
}

TEST_F(StudyPageShell, ARememberedOrInitialTabOpensItsBodyOrTheLibraryAndIsRememberedAsSuch) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // An initial tab wins over the remembered one: remembered 10 with initial 3 opens 3. Without
    // an initial tab the remembered one is used.
    const struct {
        int remembered;
        std::optional<int> initial;
        int tab;
    } cases[] = {{7, std::nullopt, 7}, {1, std::nullopt, 1}, {0, 3, 3}, {10, 3, 3}, {10, std::nullopt, 10}, {2, std::nullopt, 2}};
    for (const auto& c : cases) {
        studyRememberedView() = {};
        studyRememberedView().lastTab = c.remembered;
        // An arbitrary non-zero offset, so that a page writing back its own zero would be noticed.
        studyRememberedView().lastFiguresOffset = 55;
        open(c.initial);
        settle();
        EXPECT_EQ(page->state()._tab, c.tab) << c.remembered;
        EXPECT_EQ(bool(visible<QWidget>(QStringLiteral("studyTab3"))), c.tab == 3) << "the figures button only on its tab";
        EXPECT_EQ(bool(page->findChild<StudyPackBanner*>()), c.tab == 3 || c.tab == 1)
            << "a banner on book words and on figures without links";
        // The remembered view is read only after the page is gone, so anything it stores while
        // being destroyed is checked too.
        page.reset();
        EXPECT_EQ(studyRememberedView().lastTab, c.tab);
        EXPECT_EQ(studyRememberedView().lastFiguresOffset, 55) << "a list never scrolled keeps the offset";
    }
}

TEST_F(StudyPageShell, EscapeBackAndCloseEachRunOnCloseOnceAndThePageStays) {
    const QString ways[] = {QStringLiteral("esc"), QStringLiteral("escInside"), QStringLiteral("studyBack"), QStringLiteral("studyClose")};
    for (const QString& way : ways) {
        // The counter lives in the fixture and would otherwise carry over from the previous way of
        // closing.
        closes = 0;
        openLoaded();
        if (way == QLatin1String("esc")) {
            QTest::keyClick(page.get(), Qt::Key_Escape);
        } else if (way == QLatin1String("escInside")) {
            auto* fold = visible<QToolButton>(QStringLiteral("studySideFold"));
            ASSERT_TRUE(fold);
            // A widget gets real keyboard focus only in the active window. The key is then sent to
            // the button, so it has to travel up from a child to reach the page.
            QApplication::setActiveWindow(page.get());
            fold->setFocus();
            QTest::keyClick(fold, Qt::Key_Escape);
        } else {
            auto* b = visible<QToolButton>(way);
            ASSERT_TRUE(b) << way.toStdString();
            b->click();
        }
        settle();
        EXPECT_EQ(closes, 1) << way.toStdString();
        // The callback only counts, so the page must still be visible: leaving is up to whoever
        // supplied the callback.
        EXPECT_TRUE(page->isVisible()) << way.toStdString() << ": the page never closes itself";
        page.reset();
        settle();
    }
}

TEST_F(StudyPageShell, EscapeInADialogOverThePageClosesOnlyTheDialog) {
    openLoaded();
    (void)page->_addScriptureCategory();
    ModalOverlay* overlay = waitOverlay();
    ASSERT_TRUE(overlay);
    auto* field = overlay->content()->findChild<QLineEdit*>(QStringLiteral("studyDialogField"));
    ASSERT_TRUE(field);
    // The key goes to the text field inside the dialog, where a user's focus would be; if it also
    // reached the page, closes would become 1.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    settle();
    // The overlay may take a while to finish, so its end is waited for before the counter is read.
    QTRY_VERIFY_WITH_TIMEOUT(!anyOverlay(), 15000);
    EXPECT_EQ(closes, 0);
}

TEST_F(StudyPageShell, AStudyJumpIsHeardAndChangesNothing) {
    openLoaded();
    const int tab = page->state()._tab;
    // Posts an empty request; the tab must be the same before and after.
    tavirStudyJumpRequest().post({});
    settle();
    EXPECT_EQ(page->state()._tab, tab);
    EXPECT_TRUE(page->isVisible());
}

TEST_F(StudyPageShell, PushedOnANavigatorEscapeLeavesThePage) {
    auto* home = new QWidget;
    auto nav = std::make_unique<DeskNavigator>(home);
    nav->resize(1000, 700);
    nav->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(nav.get()));
    (void)TavirStudyPage::push(home, std::nullopt);
    TavirStudyPage* pushed = nullptr;
    // The page may appear only after push() returns, so it is searched for until it exists and is
    // visible.
    QTRY_VERIFY_WITH_TIMEOUT((pushed = nav->findChild<TavirStudyPage*>()) && pushed->isVisible(), 15000);
    EXPECT_EQ(nav->top(), pushed);
    QTest::keyClick(pushed, Qt::Key_Escape);
    // From here the pointer is only compared, never followed, since the page may be deleted once
    // it is left.
    QTRY_VERIFY_WITH_TIMEOUT(nav->top() != pushed, 15000);
    settle();
}

TEST_F(StudyPageShell, InASmallWindowTheTabsStayOneRowThatScrollsToTheChosenTab) {
    // The last tab of the row, chosen: the row scrolls to show it.
    studyRememberedView().lastTab = 6;
    open(std::nullopt, QSize(400, 300));
    settle();
    ASSERT_TRUE(page->header());
    QList<QPushButton*> tabs;
    for (QPushButton* b : page->header()->findChildren<QPushButton*>())
        if (b->objectName().startsWith(QLatin1String("studyTab"))) tabs << b;
    // Guards the loop below: with few or no buttons found, the same-row check would prove little.
    ASSERT_GE(tabs.size(), 8);
    for (QPushButton* b : tabs) EXPECT_EQ(b->y(), tabs.first()->y()) << b->objectName().toStdString() << " wrapped";
    // The header keeps the body most of the page.
    EXPECT_LT(page->header()->height(), 300 / 4) << page->header()->height();
    EXPECT_TRUE(page->grab().save(screenshotFolder() + QStringLiteral("/study_page_tabs_400x300.png")));
    auto* scroll = page->header()->findChild<QScrollArea*>(QStringLiteral("studyTabScroll"));
    ASSERT_TRUE(scroll);
    // A positive maximum means the row really is wider than the window, so the visibility check
    // below cannot pass merely because everything fits.
    EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0);
    QPushButton* chosen = page->header()->findChild<QPushButton*>(QStringLiteral("studyTab6"));
    ASSERT_TRUE(chosen);
    // The button's rectangle is mapped into the viewport and must lie wholly inside it; a tab cut
    // off at the edge fails. It waits because the scrolling may come after the first layout.
    QTRY_VERIFY_WITH_TIMEOUT(scroll->viewport()->rect().contains(QRect(chosen->mapTo(scroll->viewport(), QPoint(0, 0)), chosen->size())),
                             15000);
}

TEST_F(StudyPageShell, ThePageHeaderOnTheLibraryTabForALook) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // Created before opening so that the first listing already has a category to show.
    addCategoryFolder(QStringLiteral("Writings"));
    openLoaded();
    ASSERT_TRUE(page->header());
    // Four pixels beyond the header are included so that its lower edge can be seen. Only the
    // saving is checked, not the look.
    const QImage shot = page->grab(QRect(0, 0, page->width(), page->header()->height() + 4)).toImage();
    EXPECT_TRUE(shot.save(screenshotFolder() + QStringLiteral("/study_page_header_tab10.png")));
}

} // namespace
