/*
 * Runs the bookmarks screen, in its bookmark and highlight modes, against a real workspace
 * database and checks the list, removal, selection, navigation and export. A test first stores its
 * marks through the extras service, then shows the screen, which loads its list asynchronously.
 * Clicks go through helpers that run pending events afterwards, because the screen rebuilds its
 * cards and old widgets linger until they are deleted. Card pointers should therefore be looked up
 * again after an action.
 */
#include "bookmarks_fixture.h"
#include "support/fake_plugins.h"
#include "platform/plugin_registry.h"
#include "platform/share_sheet_plugin.h"
#include "services/backup/device_backup_zip.h"
#include "services/packages/wqm_box_service.h"
#include "support/desk_frame.h"
#include "support/long_press_hold.h"
#include "support/temp_home.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/bookmarks/bookmarks_screen.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLabel>
#include <QPromise>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QToolButton>
#include <nlohmann/json.hpp>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace zelvora;
using zelvora::test::BookmarksFixture;

namespace {


// What the screen asked its host to open, written as text such as "chapter HP 5", so that the kind
// of call, the target and the number of calls are compared at once.
struct Opened {
    QStringList calls;
};

// Shows a screen in a window and records its callbacks. The callbacks capture this object's
// address, so it must not be copied or moved while the screen lives. The record is declared before
// the window and so outlives it on destruction.
struct Shown {
    Opened opened;
    BookmarksScreen* screen;
    std::unique_ptr<QWidget> window;
    Shown(bool highlights, bool compact = false) {
        BookmarksScreen::ParagraphAction paragraph;
        // In the full page the paragraph action stays empty, and the chapter callback is the one
        // in use.
        if (compact)
            paragraph = [this](const Book& b, qint64 pid) { opened.calls << QStringLiteral("para %1 %2").arg(b.code).arg(pid); };
        screen = new BookmarksScreen(
            [this](const Book& b, std::optional<qint64> chapter) {
                opened.calls << QStringLiteral("chapter %1 %2").arg(b.code, chapter ? QString::number(*chapter) : QStringLiteral("none"));
            },
            highlights, paragraph, compact);
        window = test::showWindowed(screen, QSize(420, 760), true);
        // The list is loaded asynchronously; the constructor returns after that, so tests can read
        // the items straight away.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->loading(); }, 15000));
        BookmarksFixture::drain();
    }
    // Returns the first visible match, or null. Visibility matters because a rebuild can leave
    // hidden widgets of the same name waiting for deletion.
    template <class T = QWidget> T* find(const QString& name) const {
        for (T* w : window->findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    QAbstractButton* item(qint64 pid) const { return find<QAbstractButton>(QStringLiteral("bookmarkItem-%1").arg(pid)); }
    // Joins book, number and text with slashes. An item without a number shows as two slashes in a
    // row, as in "Book of Okeb//K English".
    QStringList titles() const {
        QStringList out;
        for (const auto& it : screen->items())
            out << it.bookTitle + QLatin1Char('/') + it.number + QLatin1Char('/') + it.text;
        return out;
    }
    // The assertion leaves just this helper, so a missing widget is reported but the calling test
    // goes on. The click may rebuild the list, so w must not be used after it.
    void click(QWidget* w) const {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, 8));
        BookmarksFixture::drain();
    }
    void longPress(QWidget* w) const {
        ASSERT_NE(w, nullptr);
        // A guarded pointer turns null when the widget is deleted, which lets the release be
        // skipped in that case.
        QPointer<QWidget> pressed(w);
        test::holdUntilLongPress(w, QPoint(8, 8));
        // The selection rebuilds the list: the pressed card may be gone by the release.
        if (pressed) QTest::mouseRelease(pressed, Qt::LeftButton, {}, QPoint(8, 8));
        BookmarksFixture::drain();
    }
    // Gives an empty string when no message is on show, so callers need no null check.
    QString snack() const {
        TimedSnackBar* bar = SnackBarHost::of(window.get())->current();
        return bar ? bar->message() : QString();
    }
    // Writes a picture for people to look at; nothing is compared with it.
    void save(const char* name) const {
        window->grab().toImage().save(test::screenshotFolder() + QStringLiteral("/%1.png").arg(QLatin1String(name)));
    }
};

} // namespace

// Two books whose gaps are chosen to exercise the fallbacks of the list. The first has a Korean
// title with underscores, the second a blank one.
class BookmarksLibrary : public BookmarksFixture {
  protected:
    void SetUp() override {
        BookmarksFixture::SetUp();
        // Two books; the second is added first in paragraph order to show the sort by book id.
        hp = repo().addBook(QStringLiteral("HP"), QStringLiteral("solvard"), QStringLiteral("Hidden_Pearls"), QStringLiteral("숨은_진주"));
        ka = repo().addBook(QStringLiteral("KA"), QStringLiteral("solvard"), QStringLiteral("Book_of_Okeb"), QStringLiteral("  "));
        chapter = repo().addChapter(hp, QStringLiteral("c1"), 0, QStringLiteral("One"), QStringLiteral("하나"));
        // The number is stored with spaces around it, while the list is expected to show a bare 2.
        p2 = repo().addParagraph(QStringLiteral("Second English"), QStringLiteral("둘째 문단"), hp, chapter, QStringLiteral(" 2 "), 2);
        p1 = repo().addParagraph(QStringLiteral("First English"), QStringLiteral("첫째 문단"), hp, chapter, QStringLiteral("1"), 1);
        // This paragraph has no Korean text, no chapter and no number, so it shows its English
        // text, an empty number and opens the book without a chapter.
        k1 = repo().addParagraph(QStringLiteral("K English"), QString(), ka, std::nullopt, std::nullopt, 1);
    }
    qint64 hp = 0, ka = 0, chapter = 0, p1 = 0, p2 = 0, k1 = 0;
};

// Uses the bare fixture, so there are no books at all. Without items a selection would have
// nothing to act on, hence no button for it.
TEST_F(BookmarksFixture, AnEmptyWorkspaceSaysSoWithoutASelectButton) {
    for (bool hl : {false, true}) {
        Shown s(hl);
        QLabel* empty = s.find<QLabel>(QStringLiteral("bookmarksEmpty"));
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->text(), L10nService::instance().tr(hl ? QStringLiteral("wqmNoHighlights") : QStringLiteral("wqmNoBookmarks")));
        EXPECT_EQ(s.find(QStringLiteral("bookmarksSelectMode")), nullptr);
        EXPECT_EQ(s.find<QLabel>(QStringLiteral("bookmarksCount"))->text(), QStringLiteral("0"));
    }
}

TEST_F(BookmarksLibrary, BookmarksAreListedBookByBookWithTheirLabelsOrTexts) {
    extras().toggleBookmark(p2, QStringLiteral("  my label  "));
    extras().toggleBookmark(p1, QString());
    extras().toggleBookmark(k1, QString());
    // A bookmark of a paragraph that no longer exists is left out.
    extras().toggleBookmark(999, QStringLiteral("gone"));
    // A highlight alone must not add a row to the bookmark list, nor change the text shown for p1.
    extras().addHighlight(p1, WqmHighlight::make(QStringLiteral("첫째"), QStringLiteral("g")));

    Shown s(false);
    EXPECT_EQ(s.titles(), (QStringList{QStringLiteral("숨은 진주/1/첫째 문단"), QStringLiteral("숨은 진주/2/my label"),
                                       QStringLiteral("Book of Okeb//K English")}))
        << "Korean title with _ as spaces, a blank Korean title falls back, an empty label shows the text";
    EXPECT_EQ(s.find<QLabel>(QStringLiteral("bookmarksCount"))->text(), QStringLiteral("3"));
    EXPECT_EQ(s.item(p1)->findChild<QLabel*>(QStringLiteral("bookmarkTitle"))->text(), QStringLiteral("숨은 진주 · 1"));
    EXPECT_EQ(s.item(k1)->findChild<QLabel*>(QStringLiteral("bookmarkTitle"))->text(), QStringLiteral("Book of Okeb"));
    s.save("bookmarks_screen");

    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // The titles and texts are picked while the list is loaded, so a change of language shows
    // after a reload. The task is awaited before the items are read.
    test::awaitTask(s.screen->reload());
    EXPECT_EQ(s.titles().first(), QStringLiteral("Hidden Pearls/1/First English"));
}

TEST_F(BookmarksLibrary, TextsAreCutAfterNinetyCharacters) {
    // Four characters taken 22 times are 88, and two more make 90, the longest text that is kept
    // whole. The other label has 91 and loses its last character to an ellipsis.
    const QString ninety = QStringLiteral("가나다 ").repeated(22) + QStringLiteral("가나");
    ASSERT_EQ(ninety.size(), 90);
    extras().toggleBookmark(p1, ninety);
    extras().toggleBookmark(p2, QString(91, QChar(u'나')));
    Shown s(false);
    ASSERT_EQ(s.screen->items().size(), 2);
    EXPECT_EQ(s.screen->items()[0].text, ninety);
    EXPECT_EQ(s.screen->items()[1].text, QString(90, QChar(u'나')) + QChar(0x2026));
    // On the card the text takes two lines at most of the card's width.
    auto* shown = s.item(p1)->findChild<QLabel*>(QStringLiteral("bookmarkText"));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->text().endsWith(QChar(0x2026))) << shown->text().size();
    EXPECT_LT(shown->text().size(), 90);
    // The label holds the shortened text for its two lines, and the property keeps the full one.
    EXPECT_EQ(shown->property("fullText").toString(), ninety);
}

TEST_F(BookmarksLibrary, HighlightsShowTheirQuotesAndRemovingClearsTheWholeParagraph) {
    extras().setHighlights(p1, {WqmHighlight::make(QStringLiteral(" 빛 "), QStringLiteral("p")),
                                WqmHighlight::make(QStringLiteral("진주"), QStringLiteral("y"))});
    extras().setHighlights(p2, {WqmHighlight::make(QStringLiteral("둘째"), QStringLiteral("b"))});
    extras().toggleBookmark(k1, QStringLiteral("only a bookmark"));

    Shown s(true);
    // Each quote is trimmed before they are joined with a bar, so " 빛 " appears without its
    // spaces.
    EXPECT_EQ(s.titles(), (QStringList{QStringLiteral("숨은 진주/1/빛  |  진주"), QStringLiteral("숨은 진주/2/둘째")}));
    // With several highlights the first one decides the colour: p1 has "p" before "y" and is pink,
    // although "y" would be yellow.
    EXPECT_EQ(BookmarksScreen::swatchOf(p1), QColor(0xFF, 0x80, 0xAB));
    EXPECT_EQ(BookmarksScreen::swatchOf(p2), QColor(0x80, 0xD8, 0xFF));
    EXPECT_EQ(BookmarksScreen::swatchOf(k1), QColor(0xFF, 0xEB, 0x3B)) << "no highlight: yellow";
    s.save("highlights_screen");

    // In highlight mode a row stands for the whole paragraph, so removing it takes both
    // highlights. The other paragraph's highlight and the bookmark on k1 must survive.
    s.click(s.item(p1)->findChild<QToolButton*>(QStringLiteral("bookmarkRemove")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.screen->items().size() == 1; }, 15000));
    EXPECT_TRUE(extras().highlightsOf(p1).isEmpty()) << "every highlight of the paragraph went, at once";
    EXPECT_EQ(extras().highlightsOf(p2).size(), 1);
    EXPECT_TRUE(extras().isBookmarked(k1));
}

TEST_F(BookmarksLibrary, SelectionDeletesInOneGoAndEndsWhenEmptied) {
    extras().toggleBookmark(p1, QString());
    extras().toggleBookmark(p2, QString());
    extras().toggleBookmark(k1, QString());
    Shown s(false);

    // A long press starts the selection with that item; tapping it again ends it.
    s.longPress(s.item(p2));
    EXPECT_TRUE(s.screen->selecting());
    EXPECT_EQ(s.screen->selected(), QList<qint64>{p2});
    EXPECT_EQ(s.find<QLabel>(QStringLiteral("bookmarksSelCount"))->text(),
              L10nService::instance().t(QStringLiteral("wqmSelectedItems"), {{QStringLiteral("n"), 1}}));
    // Taking the last item out leaves an empty selection, which ends the mode by itself.
    s.click(s.item(p2));
    EXPECT_FALSE(s.screen->selecting());

    // Select all from the header, then the select-all text again clears and leaves.
    s.click(s.find(QStringLiteral("bookmarksSelectMode")));
    EXPECT_EQ(s.screen->selected().size(), 3);
    s.click(s.find(QStringLiteral("bookmarksSelectAll")));
    EXPECT_FALSE(s.screen->selecting());
    EXPECT_TRUE(s.screen->selected().isEmpty());

    // Two selected, deleted without a question.
    s.longPress(s.item(k1));
    s.click(s.item(p1));
    // The selection keeps the order in which items were picked, k1 before p1, and not the order of
    // the list.
    ASSERT_EQ(s.screen->selected(), (QList<qint64>{k1, p1}));
    s.click(s.find(QStringLiteral("bookmarksDelete")));
    // Deleting runs asynchronously, so the list is watched until one item is left before the
    // stored bookmarks are checked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.screen->items().size() == 1; }, 15000));
    EXPECT_FALSE(extras().isBookmarked(k1));
    EXPECT_FALSE(extras().isBookmarked(p1));
    EXPECT_TRUE(extras().isBookmarked(p2));
    EXPECT_FALSE(s.screen->selecting());
}

TEST_F(BookmarksLibrary, ThePageOpensAtTheChapterAndTheDrawerAtTheParagraph) {
    extras().toggleBookmark(p1, QString());
    extras().toggleBookmark(k1, QString());
    {
        Shown s(false);
        s.click(s.item(p1));
        // The id of the chapter is passed along with the book, so the page can open there and not
        // at the book's start.
        EXPECT_EQ(s.opened.calls, QStringList{QStringLiteral("chapter HP %1").arg(chapter)});
    }
    {
        Shown s(false);
        s.click(s.item(k1));
        EXPECT_EQ(s.opened.calls, QStringList{QStringLiteral("chapter KA none")});
    }
    {
        // With a paragraph action given, the compact list calls it with the paragraph's id instead
        // of opening the chapter.
        Shown s(false, true);
        EXPECT_EQ(s.find(QStringLiteral("bookmarkRemove")), nullptr) << "the compact list removes nothing";
        s.click(s.item(k1));
        EXPECT_EQ(s.opened.calls, QStringList{QStringLiteral("para KA %1").arg(k1)});
    }
    {
        // A book deleted meanwhile: the tap does nothing.
        Shown s(false);
        // The book goes after the list was loaded, so its card is still on the screen. The tap has
        // to look the book up again and find it gone before it can call anyone.
        repo().deleteBook(ka);
        s.click(s.item(k1));
        EXPECT_TRUE(s.opened.calls.isEmpty());
    }
}

TEST_F(BookmarksLibrary, TheCompactListHeadsEachRunOfOneBookOnce) {
    // A third book with the same title as the first, next to it in the list.
    const qint64 twin = repo().addBook(QStringLiteral("HP2"), QStringLiteral("solvard"), QStringLiteral("x"), QStringLiteral("숨은 진주"));
    const qint64 t1 = repo().addParagraph(QStringLiteral("t"), QStringLiteral("쌍둥이"), twin, std::nullopt, QStringLiteral("5"), 1);
    extras().setHighlights(p1, {WqmHighlight::make(QStringLiteral("첫째"), QStringLiteral("g"))});
    extras().setHighlights(p2, {WqmHighlight::make(QStringLiteral("둘째"), QStringLiteral("y"))});
    extras().setHighlights(k1, {WqmHighlight::make(QStringLiteral("K"), QStringLiteral("b"))});
    extras().setHighlights(t1, {WqmHighlight::make(QStringLiteral("쌍"), QStringLiteral("p"))});
    Shown s(true, true);
    QStringList headings;
    for (QLabel* l : s.window->findChildren<QLabel*>(QStringLiteral("bookmarksBookHeading")))
        if (l->isVisible()) headings << l->text();
    // The list runs by book id: two items of HP, one of KA, then one of HP2. The two HP items
    // share a heading, and the title appears again for HP2 because another book stands between.
    EXPECT_EQ(headings, (QStringList{QStringLiteral("숨은 진주"), QStringLiteral("Book of Okeb"), QStringLiteral("숨은 진주")}));
    // The mark's colour is kept on the label as a property, so it can be checked without reading
    // pixels.
    EXPECT_EQ(s.item(p1)->findChild<QLabel*>(QStringLiteral("bookmarkLead"))->property("swatch").toString(),
              QColor(0x69, 0xF0, 0xAE).name());
    EXPECT_EQ(s.item(p1)->findChild<QLabel*>(QStringLiteral("bookmarkText"))->property("fullText").toString(),
              QStringLiteral("1  첫째"));
    s.save("highlights_drawer");
}

// Exports the same selection twice, so the second file meets a name that is already taken.
TEST_F(BookmarksLibrary, ExportingTheSelectionWritesABoxAndSharesIt) {
    // The test keeps this pointer to read the recorded requests, so the registry is cleared only
    // after the last of them has been checked.
    auto* sheet = new test::RecordingShareSheet;
    PluginRegistry::instance().registerPlugin(sheet);
    extras().toggleBookmark(p1, QStringLiteral("lbl"));
    extras().toggleBookmark(k1, QString());
    Shown s(false);
    // Connected before the first export, so that both written paths are recorded.
    QSignalSpy written(s.screen, &BookmarksScreen::exported);

    for (int round = 0; round < 2; ++round) {
        // This selects both bookmarks; the share button then acts on the selection.
        s.click(s.find(QStringLiteral("bookmarksSelectMode")));
        s.click(s.find(QStringLiteral("bookmarksShare")));
        // The box is written on a worker; the rebuilt header shows on a later turn.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !s.screen->selecting() && s.find(QStringLiteral("bookmarksSelectMode")); }, 15000));
    }
    ASSERT_EQ(written.count(), 2);
    const QString first = written[0][0].toString();
    const QString second = written[1][0].toString();
    EXPECT_EQ(QFileInfo(first).fileName(), L10nService::instance().tE(QStringLiteral("Bookmarks")) + QStringLiteral(".qrvpkg"));
    // The first file must not be overwritten: the second gets "(2)" before its extension.
    EXPECT_EQ(QFileInfo(second).fileName(), L10nService::instance().tE(QStringLiteral("Bookmarks")) + QStringLiteral("(2).qrvpkg"));
    ASSERT_EQ(sheet->requests.size(), 2);
    // The sheet must be given the file just written and not the earlier one with the similar name.
    EXPECT_EQ(sheet->requests[1].paths, QStringList{second});
    EXPECT_EQ(sheet->requests[1].subject, QFileInfo(second).fileName());
    EXPECT_EQ(s.snack(), L10nService::instance().tr(QStringLiteral("wqmExported")) + QStringLiteral(" · 2"));

    // The box reads back: one bookmarks section, in list order, with the labels.
    EXPECT_TRUE(WqmBoxService::looksLikeBox(first));
    const QList<ZipFileEntry> entries = readZipFileEntries(first);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].name, QStringLiteral("wqm_box.json"));
    const auto head = nlohmann::ordered_json::parse(entries[0].bytes.toStdString());
    EXPECT_EQ(head["type"], "wqm_box");
    EXPECT_EQ(head["version"], 1);
    // Just the bookmarks section is expected; the package does not carry empty sections for other
    // kinds of data.
    ASSERT_EQ(head["sections"].size(), 1u);
    const auto& list = head["sections"]["bookmarks"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["book"], "HP");
    EXPECT_EQ(list[0]["num"], "1");
    // Label and snippet are stored apart: the user's own label does not replace the paragraph's
    // text in the file, as it does in the list.
    EXPECT_EQ(list[0]["label"], "lbl");
    EXPECT_EQ(list[0]["snippet"], "첫째 문단");
    EXPECT_EQ(list[1]["book"], "KA");
    // The Korean text of this paragraph is empty, so the snippet falls back to the English one.
    EXPECT_EQ(list[1]["snippet"], "K English");
    // The registry is shared by the whole process, so the recording sheet is taken out again
    // before other tests run.
    PluginRegistry::instance().clear();
}
