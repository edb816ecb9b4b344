#include "key_menu_fixture.h"

#include "services/shell/shell_opener.h"
#include "models/agenda_doc.h"
#include "services/shell/desk_tab_opener.h"
#include "ui/common/sheets/side_drawer.h"
#include "ui/desk/vq_desk_openers.h"
#include "ui/preview/mobile_epub_view.h"
#include "ui/reader/mobile_reader.h"
#include "ui/records/journeys/journey_screen.h"
#include "ui/records/journeys/journey_tab_page.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace zelvora::test {
namespace {

// Every page that only names a screen still to come, wherever it is shown, and a document book,
// which has no viewer yet: none of them keeps the user.
class PlaceholderExit : public KeyMenuFixture {
  protected:
    // Esc goes where the keyboard is, as a user's key does.
    static void pressEsc() {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << "no widget has the keyboard";
        QTest::keyClick(target, Qt::Key_Escape);
        drainEvents();
    }

    static void clickBack(PlainScreenPage* page) {
        auto* back = page->findChild<QAbstractButton*>(QStringLiteral("plainScreenBack"));
        ASSERT_NE(back, nullptr);
        QTest::mouseClick(back, Qt::LeftButton);
        drainEvents();
    }

    SideDrawer* drawer() const { return root->findChild<SideDrawer*>(); }
};

enum class Leave { backButton, esc };

struct Place {
    const char* name;
    // Opens the page; the fixture's home is shown in the desk frame.
    std::function<void()> open;
    // The page now shown, or null.
    std::function<PlainScreenPage*()> page;
    // The page is gone and what was under it is back.
    std::function<bool()> gone;
};

TEST_F(PlaceholderExit, EveryPlainPageLeavesByItsBackButtonAndByEsc) {
    const auto onTop = [this] { return topPlain(); };
    const auto stackEmpty = [this] { return nav->depth() == 0; };
    const std::vector<Place> places = {
        {"pushed on the page stack", [this] { (void)PlainScreenPage::push(home, QStringLiteral("homeScreenFinance")); },
         onTop, stackEmpty},
    };
    showFramed(QSize(1400, 900));
    for (const Place& place : places) {
        for (Leave leave : {Leave::backButton, Leave::esc}) {
            const char* how = leave == Leave::esc ? "Esc" : "back button";
            place.open();
            drainEvents();
            PlainScreenPage* page = place.page();
            ASSERT_NE(page, nullptr) << place.name;
            if (leave == Leave::esc) pressEsc();
            else clickBack(page);
            EXPECT_TRUE(place.gone()) << place.name << " stays after its " << how;
            // The next case starts from the home, with no tab.
            nav->popToFirst();
            vqTabs().setValue({});
            vqTabSel().setValue(std::nullopt);
            drainEvents();
        }
    }
}

// A journey tab shows a loading page that becomes the journey screen, or says the journey is not
// there: its back button and Esc leave it. (The journey screen's own way out is tested with the
// journeys' test assets.)
TEST_F(PlaceholderExit, AJourneyTabLeavesByItsBackButtonAndByEsc) {
    showFramed(QSize(1400, 900));
    for (const char* id : {"no_such_journey"}) {
        for (Leave leave : {Leave::backButton, Leave::esc}) {
            const char* how = leave == Leave::esc ? "Esc" : "back button";
            DeskJourney journey;
            journey.id = QString::fromLatin1(id);
            journey.titleEn = QStringLiteral("Journey");
            vqDeskOpenJourneyTab(journey, 2);
            drainEvents();
            auto* page = qobject_cast<JourneyTabPage*>(nav->top());
            ASSERT_NE(page, nullptr) << id;
            if (!page->screen() && !page->missing()) {
                QSignalSpy settled(page, &JourneyTabPage::settled);
                ASSERT_TRUE(settled.wait(20000)) << id;
            }
            drainEvents();
            const bool found = page->screen() != nullptr;
            EXPECT_EQ(page->missing(), !found) << id;
            if (leave == Leave::esc) {
                pressEsc();
            } else {
                auto* back = page->findChild<QAbstractButton*>(found ? QStringLiteral("journeyBack") : QStringLiteral("journeyTabBack"));
                ASSERT_NE(back, nullptr) << id;
                QTest::mouseClick(back, Qt::LeftButton);
                drainEvents();
            }
            EXPECT_EQ(nav->depth(), 0) << id << " stays after its " << how;
            nav->popToFirst();
            vqTabs().setValue({});
            vqTabSel().setValue(std::nullopt);
            drainEvents();
        }
    }
}

// A page that no stack or overlay holds says so, for its holder to take it away.
TEST_F(PlaceholderExit, APageNothingHoldsAsksItsHolder) {
    PlainScreenPage page(QStringLiteral("homeScreenJourney"));
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QSignalSpy asked(&page, &PlainScreenPage::backRequested);
    clickBack(&page);
    EXPECT_EQ(asked.count(), 1);
    page.activateWindow();
    page.setFocus();
    QTest::keyClick(&page, Qt::Key_Escape);
    EXPECT_EQ(asked.count(), 2);
}

// The text of a book made from a document is in the database: the reader shows it, and the bar's
// back arrow closes the book.
TEST_F(PlaceholderExit, ADocumentBookReadsItsParagraphsAndItsBackArrowClosesIt) {
    for (const char* file : {"notes.docx", "notes.epub", "notes.html", "notes.rtf", "notes.md"}) {
        const QString name = QString::fromLatin1(file);
        const qint64 book = addBook(name.section(QLatin1Char('.'), -1), QStringLiteral("Notes"),
                                    QStringLiteral("노트"), QStringLiteral("sources/") + name);
        addPara(book, std::nullopt, QStringLiteral("1"), QStringLiteral("Chapter one begins"), 0);
        addPara(book, std::nullopt, QStringLiteral("2"), QStringLiteral("and goes on"), 1);
        showFramed(QSize(1400, 900));
        goScripture();
        openBook(book);
        if (name.endsWith(QLatin1String(".epub"))) {
            // An EPUB book has a viewer of its own over the attached file.
            EXPECT_EQ(face()->reader(), nullptr) << file;
            EXPECT_NE(face()->findChild<MobileEpubView*>(), nullptr) << file;
        } else {
            MobileReader* reader = face()->reader();
            ASSERT_NE(reader, nullptr) << file;
            ASSERT_TRUE(QTest::qWaitFor([&] { return reader->shownParagraphs().size() == 2; }, 10000)) << file;
            EXPECT_EQ(reader->shownParagraphs().first().bodyEn, QStringLiteral("Chapter one begins")) << file;
        }
        if (name.endsWith(QLatin1String(".docx"))) {
            EXPECT_TRUE(root->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("document-book-reader.png"))));
        }
        clickBar("wqm-leading");
        EXPECT_FALSE(home->state().openBook) << file << ": the back arrow leaves the book";
        EXPECT_NE(face()->browser(), nullptr) << file;
        root.reset();
        drainEvents();
    }
}

// Closing the scripture tab closes the book it showed: the card opens the library next time.
TEST_F(PlaceholderExit, AClosedScriptureTabTakesItsBookWithIt) {
    const qint64 book = addBook(QStringLiteral("doc"), QStringLiteral("Notes"), QStringLiteral("노트"),
                                QStringLiteral("sources/notes.docx"));
    addPara(book, std::nullopt, QStringLiteral("1"), QStringLiteral("A line"), 0);
    showFramed(QSize(1400, 900));
    ASSERT_NE(menu(), nullptr);
    QTest::mouseClick(menu()->scriptureCard(), Qt::LeftButton);
    drainEvents();
    openBook(book);
    ASSERT_TRUE(home->state().openBook);
    ASSERT_EQ(vqTabSel().value(), QStringLiteral("scripture"));

    awaitTask(vqTabClose(QStringLiteral("scripture")));
    drainEvents();
    EXPECT_FALSE(vqTabs().find(QStringLiteral("scripture")));
    EXPECT_FALSE(home->state().openBook) << "the closed tab's book is still open";

    QTest::mouseClick(menu()->scriptureCard(), Qt::LeftButton);
    drainEvents();
    settle();
    ASSERT_NE(face(), nullptr);
    EXPECT_NE(face()->browser(), nullptr) << "the card opens the library, not the closed book";
}

} // namespace
} // namespace zelvora::test
