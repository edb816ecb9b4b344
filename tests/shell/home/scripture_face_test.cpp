/*
 * Drives the scripture face inside the home screen that the fixture builds. The usual path is to
 * add books and paragraphs through the fixture, show home, open a book, then act by a click or a
 * direct call. Results are read back on two sides: what the face shows (its buttons, its body, the
 * inputs of its reader) and what the home state holds. Widgets are mostly looked up again by
 * object name after a step, since a change of mode or book can put new ones in place. Panels and
 * pages that open later are waited for with a time limit before they are used.
 */
#include "home_fixture.h"

#include "ui/search/scripture_search_screen.h"
#include "services/workspace/paragraph_extras_service.h"
#include "ui/bookmarks/bookmarks_screen.h"

#include "ui/common/sheets/modal_overlay.h"
#include "ui/pdf/mobile_pdf_page.h"
#include "ui/preview/mobile_epub_view.h"
#include "services/workspace/database_workspace_service.h"
#include "ui/reader/mobile_reader.h"
#include "ui/reader/paragraph_finder.h"
#include "ui/common/plain_screen_page.h"
#include "ui/reader/wqm_reader_chrome.h"

#include <QLineEdit>
#include <QMenu>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace zelvora::test {
namespace {

// Adds two lookups to the home fixture. Both search anew at each call, so no test holds on to a
// widget that has since been replaced.
class Face : public HomeFixture {
  protected:
    // Gives null when the face has no button of that object name; the tests use this to state that
    // a button must not be there.
    QAbstractButton* button(const char* key) const {
        return face()->findChild<QAbstractButton*>(QString::fromLatin1(key));
    }
    // Searches the whole window rather than the face, and gives null once no overlay is left,
    // which is how a test sees that a drawer has closed.
    ModalOverlay* overlay() const { return root->findChild<ModalOverlay*>(); }
};

// One open book is taken through four interface languages in turn, so each case also checks the
// change from the language before it.
TEST_F(Face, ViewSwitchLabelsFollowTheUiLanguage) {
    const qint64 gen = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
    addPara(gen, std::nullopt, QStringLiteral("1"), QStringLiteral("One"), 0);
    showHome();
    openBook(gen);
    struct Case {
        const char* code;
        QStringList labels; // empty: no view switch
    };
    // Labels stand in the order both, ko, en, the same order as `modes` below. The codes are
    // written with a hyphen and with an underscore on purpose of coverage: "ja-JP" must give "JA"
    // and "zh_TW" must give "ZH", with the region left out.
    const std::vector<Case> cases = {
        {"ko", {tr("wqmViewBoth"), tr("wqmKoLabel"), tr("wqmEnLabel")}},
        {"en", {}},
        {"ja-JP", {QStringLiteral("JA+EN"), QStringLiteral("JA"), QStringLiteral("EN")}},
        {"zh_TW", {QStringLiteral("ZH+EN"), QStringLiteral("ZH"), QStringLiteral("EN")}},
    };
    for (const Case& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.code));
        drainEvents();
        // With English as the interface language there is no second language to switch to, so only
        // the view switch goes and its neighbours on the bar stay.
        if (c.labels.isEmpty()) {
            EXPECT_EQ(button("wqm-view-both"), nullptr) << c.code;
            EXPECT_NE(button("wqm-translit"), nullptr) << "the transliteration switch stays";
            EXPECT_NE(button("wqm-toc-open"), nullptr) << "the contents button stays";
            ASSERT_NE(face()->reader(), nullptr);
            EXPECT_EQ(face()->reader()->inputs().viewMode, QStringLiteral("en")) << "English only";
            // The stored mode is left alone although the reader is given "en". That is why the
            // next case, "ja-JP", finds the first segment checked again.
            EXPECT_EQ(home->state().viewMode, QStringLiteral("both"));
            continue;
        }
        const QStringList modes = {QStringLiteral("both"), QStringLiteral("ko"), QStringLiteral("en")};
        for (int i = 0; i < 3; ++i) {
            // The object name is put together from the mode, for instance "wqm-view-ko". The
            // temporary string lives until the call has returned, so handing over its `c_str()` is
            // fine.
            QAbstractButton* seg = button(("wqm-view-" + modes[i].toStdString()).c_str());
            ASSERT_NE(seg, nullptr) << c.code << " " << i;
            EXPECT_EQ(seg->text(), c.labels[i]) << c.code;
            // The mode stays "both" throughout, so segment 0 is checked and the other two are not.
            EXPECT_EQ(seg->isChecked(), i == 0) << c.code;
        }
    }
}

// Clicks the segment already chosen, then another one, then the transliteration switch, and looks
// at the restore flag at the moment a new reader joins the body. Looking after the click would be
// too late, because the reader has taken the flag by then.
TEST_F(Face, OnlyAnotherSegmentAsksTheNewReaderToRestore) {
    const qint64 gen = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
    addPara(gen, std::nullopt, QStringLiteral("1"), QStringLiteral("One"), 0);
    showHome();
    openBook(gen);
    QWidget* bodyHost = face()->findChild<QWidget*>(QStringLiteral("scriptureBody"));
    ASSERT_NE(bodyHost, nullptr);
    // The flag as a new reader finds it when it joins the face (the reader takes it when shown).
    std::optional<bool> flagAtNewReader;
    // An event filter that records through a pointer, so the test can read and reset the result
    // without touching the filter.
    struct Watch : QObject {
        std::optional<bool>* into;
        bool eventFilter(QObject*, QEvent* e) override {
            // The cast succeeds only for a finished `MobileReader`. A child still under
            // construction is not yet of that type when `ChildAdded` is sent, so this sees a
            // reader that is built first and then put into the body.
            if (e->type() == QEvent::ChildAdded &&
                qobject_cast<MobileReader*>(static_cast<QChildEvent*>(e)->child()))
                *into = readerRestorePending();
            // False lets the event go on to the body host; the filter only watches.
            return false;
        }
    } watch;
    watch.into = &flagAtNewReader;
    bodyHost->installEventFilter(&watch);

    MobileReader* before = face()->reader();
    clickBar("wqm-view-both");
    EXPECT_FALSE(readerRestorePending());
    // This asks whether anything was recorded at all, not whether a recorded flag was false: an
    // empty optional means no reader was added.
    EXPECT_FALSE(flagAtNewReader) << "the same mode makes no new reader";
    EXPECT_EQ(face()->reader(), before);

    clickBar("wqm-view-ko");
    EXPECT_EQ(home->state().viewMode, QStringLiteral("ko"));
    // First that a reader was added, then on the next line the flag it found; reading an empty
    // optional would be undefined.
    ASSERT_TRUE(flagAtNewReader);
    EXPECT_TRUE(*flagAtNewReader);
    ASSERT_NE(face()->reader(), nullptr);
    EXPECT_EQ(face()->reader()->inputs().viewMode, QStringLiteral("ko"));
    EXPECT_TRUE(button("wqm-view-ko")->isChecked());

    // Without this the value left by the "ko" click would satisfy the checks below even if the
    // switch made no new reader.
    flagAtNewReader.reset();
    clickBar("wqm-translit");
    EXPECT_TRUE(home->state().translit);
    ASSERT_TRUE(flagAtNewReader);
    EXPECT_TRUE(*flagAtNewReader);
    EXPECT_TRUE(face()->reader()->inputs().ruby);
    // The filter and the optional it writes to are locals, while the body host belongs to the
    // window and can outlive them.
    bodyHost->removeEventFilter(&watch);
}

// Opens books that differ in their attachment and checks which body the face builds: a PDF page,
// an EPUB viewer or the paragraph reader.
TEST_F(Face, AttachmentsChooseTheBody) {
    // Nothing is needed at this path: the body is chosen from the ending of the name, whatever its
    // case.
    const qint64 pdf = addBook(QStringLiteral("scan"), QStringLiteral("Scan"), QStringLiteral("스캔"),
                               QStringLiteral("/nowhere/Scan.PDF"));
    // The blanks around the name must be dropped before the path is resolved; the viewer's path is
    // compared below with that of "notes.epub".
    const qint64 doc = addBook(QStringLiteral("notes"), QStringLiteral("Notes"), QStringLiteral("노트"),
                               QStringLiteral(" notes.epub "));
    const qint64 plain = addBook(QStringLiteral("odd"), QStringLiteral("Odd"), QStringLiteral("이상"),
                                 QStringLiteral("data.bin"));
    showHome();

    openBook(pdf);
    EXPECT_NE(face()->pdfPage(), nullptr) << "capital .PDF opens the PDF reader";
    // The identity joins the kind of body and the book's id, so a book with id 7 gives "pdf:7".
    EXPECT_EQ(face()->bodyIdentity(), QStringLiteral("pdf:%1").arg(pdf));
    EXPECT_NE(button("wqm-share"), nullptr);

    openBook(doc);
    // An EPUB book opens in the EPUB viewer over the attached file.
    EXPECT_EQ(face()->reader(), nullptr);
    ASSERT_NE(face()->findChild<MobileEpubView*>(), nullptr) << "an EPUB attachment opens the EPUB viewer";
    EXPECT_EQ(face()->findChild<MobileEpubView*>()->path(),
              DatabaseWorkspaceService::instance().resolveWorkspaceFile(QStringLiteral("notes.epub")));
    EXPECT_EQ(face()->bodyIdentity(), QStringLiteral("epub:%1").arg(doc));
    EXPECT_NE(button("wqm-share"), nullptr) << "a document book shows share";

    openBook(plain);
    EXPECT_NE(face()->reader(), nullptr) << "an unknown attachment is a paragraph book";

    // Unlike PDF and EPUB, a .txt attachment does not choose a viewer: the book is read from its
    // paragraphs, and the preview and the share button stay away.
    const qint64 text = addBook(QStringLiteral("txt"), QStringLiteral("Text"), QStringLiteral("글"),
                                QStringLiteral("sources/book_9.txt"));
    addPara(text, std::nullopt, QStringLiteral("1"), QStringLiteral("A line of the file"), 0);
    openBook(text);
    ASSERT_NE(face()->reader(), nullptr) << "an imported text file reads like any book";
    EXPECT_NE(face()->bodyIdentity(), QStringLiteral("doc:%1").arg(text));
    EXPECT_EQ(face()->findChild<QWidget*>(QStringLiteral("documentPreview")), nullptr);
    EXPECT_EQ(button("wqm-share"), nullptr);

    // Blanks are trimmed but the case is kept: " a.MP3 " gives "a.MP3". A name without an ending
    // and a missing attachment both give an empty string.
    EXPECT_EQ(ScriptureFace::viewableAttachment(QStringLiteral(" a.MP3 ")), QStringLiteral("a.MP3"));
    EXPECT_EQ(ScriptureFace::viewableAttachment(QStringLiteral("noext")), QString());
    EXPECT_EQ(ScriptureFace::viewableAttachment(std::nullopt), QString());
}

// Compares the whole list of menu values in order, so an entry that is added, lost or moved shows
// up here.
TEST_F(Face, OverflowEntriesFollowTheBookAndTheWidth) {
    const qint64 gen = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
    // The entries that close the menu in all three layouts checked. An empty string stands for a
    // separator.
    const QStringList tail = {QStringLiteral("search"), QStringLiteral("bookmarks"), QStringLiteral("highlights"),
                              QString(), QStringLiteral("viewer")};
    showHome(QSize(900, 700));
    goScripture();
    EXPECT_EQ(overflowValues(), tail) << "wide, no book";
    EXPECT_NE(button("wqm-lang"), nullptr);
    EXPECT_NE(button("wqm-settings"), nullptr);
    EXPECT_NE(button("wqm-flip"), nullptr);

    // At the same width, opening a book moves flip, settings and language from the bar into the
    // menu, ahead of the entries for the book.
    openBook(gen);
    EXPECT_EQ(overflowValues(),
              QStringList({QStringLiteral("flip"), QStringLiteral("settings"), QStringLiteral("lang"), QString(),
                           QStringLiteral("findpara"), QStringLiteral("share"), QStringLiteral("export_pkg"),
                           QStringLiteral("export_opkg")}) +
                  tail)
        << "a book without a kept original offers no source export";
    // Positions count separators too: flip 0, settings 1, lang 2, separator 3, findpara 4, share
    // 5, export_pkg 6.
    const auto entries = face()->overflowEntries();
    EXPECT_EQ(entries[0].label, QStringLiteral("Zelvora"));
    EXPECT_EQ(entries[6].label, QStringLiteral("꾸러미로 내보내기 (.qrvpkg)"));
    EXPECT_EQ(button("wqm-flip"), nullptr);
    // The first window goes, and its pending events run, before the fixture builds a second one at
    // another width.
    root.reset();
    drainEvents();

    showHome(QSize(380, 700));
    goScripture();
    // Narrow, settings and language sit in the menu even with no book open; flip is not among
    // them.
    EXPECT_EQ(overflowValues(), QStringList({QStringLiteral("settings"), QStringLiteral("lang"), QString()}) + tail)
        << "narrow, no book";
    EXPECT_EQ(button("wqm-lang"), nullptr);
    EXPECT_EQ(button("wqm-settings"), nullptr);
}

// The menu that pops up must show the same entries as the list the face reports, and running one
// of them must open its page.
TEST_F(Face, OverflowButtonShowsTheEntriesAndRunsThem) {
    showHome();
    goScripture();
    clickBar("wqm-overflow");
    QMenu* menu = nullptr;
    // The menu is looked up again at each poll, and existing is not enough: it must also be
    // visible before its actions are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = face()->findChild<QMenu*>(QStringLiteral("wqm-overflow-menu"))) &&
                                             menu->isVisible(); },
                                2000));
    QStringList values;
    for (QAction* a : menu->actions())
        values << (a->isSeparator() ? QString() : a->objectName());
    EXPECT_EQ(values, overflowValues());
    // Each action carries its entry's value as object name, so it can be found whatever the
    // language of its text.
    QAction* search = menu->findChild<QAction*>(QStringLiteral("search"));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->text(), tr("wqmIntelligentSearch"));
    // Triggering the action from code runs it but does not close the popup as a click would, so
    // the menu is closed by hand.
    search->trigger();
    menu->close();
    drainEvents();
    // The depth counts pages over home, so 1 means that just the search page was pushed.
    ASSERT_EQ(nav->depth(), 1);
    EXPECT_NE(qobject_cast<ScriptureSearchScreen*>(nav->top()), nullptr);
}

// The entry for the original file depends on the file being on disk. One book points to a file
// written here, the other to a path where none is made.
TEST_F(Face, ExportOriginalNamesTheExtension) {
    const QString file = QDir(base()).filePath(QStringLiteral("notes.epub"));
    {
        // The block ends the life of `f`, which closes the file and writes its bytes out before
        // any book refers to it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("epub");
    }
    const qint64 kept = addBook(QStringLiteral("kept"), QStringLiteral("Kept"), QStringLiteral("보관"), file);
    const qint64 gone = addBook(QStringLiteral("gone"), QStringLiteral("Gone"), QStringLiteral("없음"),
                                QDir(base()).filePath(QStringLiteral("missing.epub")));
    showHome();
    openBook(kept);
    // Asks the face for its entries at each call, so the answer follows the current language and
    // book. An entry that is not offered gives an empty optional.
    auto labelOf = [&](const QString& value) -> std::optional<QString> {
        for (const auto& e : face()->overflowEntries())
            if (e.value == value) return e.label;
        return std::nullopt;
    };
    EXPECT_EQ(labelOf(QStringLiteral("export_orig")), QStringLiteral("원본 파일로 내보내기 (EPUB)"));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    drainEvents();
    EXPECT_EQ(labelOf(QStringLiteral("export_orig")), QStringLiteral("Export original file (EPUB)"));
    EXPECT_EQ(labelOf(QStringLiteral("export_pkg")), QStringLiteral("Export as package (.qrvpkg)"));
    openBook(gone);
    EXPECT_FALSE(labelOf(QStringLiteral("export_orig"))) << "offered only while the file exists";
    // With no dot in the name, the whole name in capitals serves as the label.
    EXPECT_EQ(ScriptureFace::attachmentExtensionLabel(QStringLiteral("noext")), QStringLiteral("NOEXT"));
}

// Follows the open chapter from the contents drawer into the home state and the reader, then
// checks that jumping to a paragraph gives the chapter up again.
TEST_F(Face, ContentsDrawerSetsTheChapterAndTheFinderClearsIt) {
    const qint64 gen = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
    const qint64 c1 = addChapter(gen, QStringLiteral("First"), QStringLiteral("첫째"), 0);
    // The Korean title is left empty so that the list has to fall back to "Second".
    const qint64 c2 = addChapter(gen, QStringLiteral("Second"), QString(), 1);
    addPara(gen, c1, QStringLiteral("1"), QStringLiteral("One"), 0);
    const qint64 p2 = addPara(gen, c2, QStringLiteral("2"), QStringLiteral("Two"), 0);
    showHome();
    openBook(gen);

    clickBar("wqm-toc-open");
    ModalOverlay* drawer = overlay();
    ASSERT_NE(drawer, nullptr);
    auto* list = drawer->findChild<QListWidget*>(QStringLiteral("tocList"));
    ASSERT_NE(list, nullptr);
    // One row for the whole book and one for each of the two chapters, so row 2 is the chapter
    // `c2`.
    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(list->item(0)->font().bold()) << "the whole book is shown";
    EXPECT_EQ(list->item(2)->text().trimmed(), QStringLiteral("Second")) << "a blank Korean title falls back";
    // Item views take mouse events on their viewport, and `visualItemRect` is in the viewport's
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    drainEvents();
    EXPECT_EQ(home->state().openChapterId, c2);
    EXPECT_EQ(overlay(), nullptr) << "the drawer closed";
    EXPECT_EQ(face()->reader()->inputs().chapterId, c2);

    // The finder: a chosen paragraph clears the chapter, sets the focus and wakes.
    home->readerChrome()->setVisible(false);
    // Runs the finder's entry directly, without opening the menu.
    for (const auto& e : face()->overflowEntries())
        if (e.value == QLatin1String("findpara")) e.action();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->findChild<ParagraphFinderPanel*>() != nullptr; }, 15000));
    auto* panel = root->findChild<ParagraphFinderPanel*>();
    QTest::keyClicks(panel->queryField(), QStringLiteral("2"));
    // The query "2" must leave one row, the paragraph numbered 2, so the click on row 0 below can
    // only mean `p2`.
    ASSERT_EQ(panel->resultList()->count(), 1);
    QListWidget* results = panel->resultList();
    QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, results->visualItemRect(results->item(0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->state().focusParaId == p2; }, 15000));
    EXPECT_FALSE(home->state().openChapterId);
    // The chrome was hidden before the finder opened, so a running timer shows that the jump
    // brought it back.
    EXPECT_TRUE(home->chromeTimerActive());
    // The jump reaches the reader through its inputs, with the chapter empty, so the state and
    // what the reader was given agree.
    EXPECT_EQ(face()->reader()->inputs().jumpParaId, p2);
    EXPECT_FALSE(face()->reader()->inputs().chapterId);
}

// The same call has two outcomes: with a book open it shows a drawer, with none it pushes a page
// onto the navigator.
TEST_F(Face, MarksDrawerReturnsToContentsWhenClosed) {
    const qint64 gen = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
    showHome();
    openBook(gen);
    // True asks for highlights: it selects the "hl" tab and appears in the drawer's object name.
    face()->openBookmarks(true);
    EXPECT_EQ(home->state().marksDrawerTab, QStringLiteral("hl"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay() != nullptr; }, 15000));
    EXPECT_NE(overlay()->findChild<QWidget*>(QStringLiteral("marksDrawer-true")), nullptr);
    overlay()->finish();
    drainEvents();
    // Closing must set the tab back, or the next opening of the drawer would start on the marks.
    EXPECT_EQ(home->state().marksDrawerTab, QStringLiteral("toc"));

    // With no book, the list opens as a page, and an item opens its book at its chapter.
    const qint64 ch = ScriptureRepository::instance().addChapter(gen, QStringLiteral("c1"), 0, QStringLiteral("One"), QStringLiteral("하나"));
    const qint64 p = addPara(gen, ch, QStringLiteral("4"), QStringLiteral("Four"), 0);
    // The paragraph is new and has no mark yet, so the toggle sets the bookmark.
    ParagraphExtrasService::instance().toggleBookmark(p, QString());
    clickBar("wqm-leading");
    face()->openBookmarks(false);
    drainEvents();
    ASSERT_EQ(nav->depth(), 1);
    auto* page = qobject_cast<BookmarksScreen*>(nav->top());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->highlights());
    // The list is filled after the page is shown; its items can be looked up only once loading has
    // ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->loading(); }, 15000));
    drainEvents();
    auto* item = page->findChild<QAbstractButton*>(QStringLiteral("bookmarkItem-%1").arg(p));
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(8, 8));
    drainEvents();
    // Choosing an item must take the page off as well as open the book, so nothing is left over
    // the reader.
    EXPECT_EQ(nav->depth(), 0);
    ASSERT_TRUE(home->state().openBook);
    EXPECT_EQ(home->state().openBook->id, gen);
    EXPECT_EQ(home->state().openChapterId, ch);
}

} // namespace
} // namespace zelvora::test
