/*
 * Checks the fixed entries and buttons that the book browser shows around its folders and books:
 * suggestions, the book list with its update button, study, research databases and lexicons. The
 * fixture puts the browser inside a navigator and a window, and records each callback as a string
 * or a book id, so a test clicks an entry and compares the record or the navigator's top page.
 * Rows are partly widgets and partly painted by the list, hence the helpers that look in both.
 * Several services used here live for the whole process, so tests set them up before showing the
 * browser and TearDown puts them back.
 */
#include "library/library_ui/browser_items.h"
#include "glossary/lexicon/lexicon_fixture.h"
#include "library/library_ui/library_ui_fixture.h"
#include "platform/standard_folders.h"
#include "services/library/book_icon_service.h"
#include "services/library/doc_location_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/research/hub/research_db_hub.h"
#include "services/analysis/sug_lang.h"
#include "services/sync/sync_service.h"
#include "support/await_task.h"
#include "support/desk_frame.h"
#include "support/qstring_print.h"
#include "support/sqlite_file.h"
#include "support/temp_home.h"
#include "ui/desk/desk_navigator.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/library/book_browser.h"
#include "ui/library/library_card.h"
#include "ui/library/library_row_delegate.h"
#include "ui/pdf/mobile_pdf_page.h"
#include "ui/common/plain_screen_page.h"
#include "ui/research/scripture/scripture_research_page.h"
#include "ui/research/tavir_research_page.h"
#include "support/qtry.h"
#include "shell/ui_common/await_helpers.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace zelvora::test {
namespace {

// The browser as the home of a navigator in a window with a message area, over a library with a
// shelf holding one book whose first paragraph can carry suggestions.
class BrowserRows : public LibraryUi {
  protected:
    void SetUp() override {
        LibraryUi::SetUp();
        resetBrowser();
        // The switch is process-wide, so it is put in a known state before the browser is built.
        SugLang::set(false);
        // Comes before the ensureUid calls and suggest(), which work on the bridge's data in this
        // database.
        KqzBridge::install(*db);
        shelf = folder(Repo::rootId, QStringLiteral("Shelf"));
        book = sql().insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, 0)"),
                            {QStringLiteral("one"), QStringLiteral("One"), QString()});
        repo().linkBookToNode(book, shelf);
        // Two paragraphs, so a test can hold an open and a decided suggestion on different ones.
        // Each uid is "p" plus the row id: row 7 gets "p7". suggest() builds the same string to
        // attach its row.
        for (int i = 0; i < 2; ++i) {
            const qint64 p = sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, "
                                                         "order_index) VALUES (?, ?, ?, ?, ?)"),
                                          {book, QString::number(i + 1), QStringLiteral("The light of the morning"),
                                           QString(), i});
            KqzBridge::ensureUid(*db, QStringLiteral("para"), QString::number(p), QStringLiteral("p%1").arg(p));
            paras << p;
        }
    }
    void TearDown() override {
        // The window is the one object the fixture owns; browser and nav are plain pointers and
        // must not be used after this.
        window.reset();
        drainEvents();
        // The update test changes this shared guide. If it stops halfway, the scope would
        // otherwise stay narrowed for the next test.
        DocLocationService& guide = DocLocationService::instance();
        guide.scopeFolderId = std::nullopt;
        guide.excludedRootIds.clear();
        guide.folderTitleFn = nullptr;
        docGuideViewRequest().set(std::nullopt);
        SugLang::set(false);
        forgetResearch();
        // Undoes the one millisecond pause that the database button test sets.
        ScriptureResearchPage::setBookLookPauseMsForTests(ScriptureResearchPage::kBookLookPauseMs);
        // The lexicon hub too lives for the process, over a folder that outlives the test.
        const QString lex = lexBase();
        // The files go first and the hub is started again over the emptied folder, so that it
        // forgets the files it had listed. Tests that made no lexicon skip this.
        if (QFileInfo::exists(lex)) {
            QDir(lex).removeRecursively();
            lextest::initHub(lex);
            EXPECT_TRUE(LexiconDb::instance().files().isEmpty());
        }
        LibraryOps::TearDown();
    }

    // The base folder of the lexicon hub the tests make.
    static QString lexBase() { return TempHome::current()->path() + QStringLiteral("/lex"); }

    // Call this after the data is in place, since the first build reads it. A failed assertion
    // here ends only this helper, not the test that called it.
    void show(QSize size = QSize(900, 700)) {
        BookBrowserOps ops;
        ops.openBook = [this](const Book& b) { opened << b.id; };
        ops.openSuggestions = [this] { calls << QStringLiteral("suggestions"); };
        ops.openWritings = [this] { calls << QStringLiteral("writings"); };
        ops.openStudy = [this](std::optional<int> tab) {
            // A call with a tab is kept apart from one without: tab 2 is recorded as "study:2", no
            // tab as "study".
            calls << (tab ? QStringLiteral("study:%1").arg(*tab) : QStringLiteral("study"));
        };
        ops.openLexicon = [this](const QString& rule) { calls << QStringLiteral("lexicon:") + rule; };
        browser = new BookBrowser(ops);
        nav = new DeskNavigator(browser);
        window = showWindowed(nav, size, true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        drainEvents();
    }

    // A suggestion row of the first paragraph; "open" or a decided status.
    void suggest(const QString& sid, const QString& status, int para = 0) {
        // The para argument is an index into paras, not a row id: 0 is the first paragraph and 1
        // the second. In these tests "open" counts as open, "accepted" and "rejected" as decided.
        sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, text, base, author, author_name, created_at, "
                                  "status) VALUES (?, ?, ?, '', 'u1', 'Ann', '2026-01-01T00:00:00Z', ?)"),
                   {sid, QStringLiteral("p%1").arg(paras[para]), QStringLiteral("The light of the evening"), status});
    }

    // Pending events run first, so a rebuild already asked for is finished before the search. It
    // covers the whole window, including pages above the browser. Fetch the widget again after
    // anything that rebuilds, as the old pointer may no longer be the one shown.
    template <class T = QWidget> T* visible(const QString& name) const {
        drainEvents();
        for (T* w : window->findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // The fixed entries shown in the body, top to bottom.
    QStringList entries() const {
        drainEvents();
        QList<QPair<int, QString>> found;
        // Entries that are widgets of their own are collected here, the painted ones in the next
        // loop. Both are measured in the browser's coordinates so that they sort together.
        for (auto* card : browser->body()->findChildren<LibraryCard*>()) {
            const QString name = card->objectName();
            // The y position times 10000 plus x sorts by line first and then from left to right:
            // (460, 120) gives 1200460 and comes before (8, 128) with 1280008. This holds while x
            // stays below 10000.
            if (card->isVisible() && (name.startsWith(QLatin1String("libRow-")) || name.startsWith(QLatin1String("libTile-"))))
                found.append({card->mapTo(browser, QPoint()).y() * 10000 + card->mapTo(browser, QPoint()).x(), name});
        }
        for (const auto& [box, name] : browser_items::listRows(browser, browser_items::Rows::withEntries))
            if (name.startsWith(QLatin1String("libRow-")) || name.startsWith(QLatin1String("libTile-")))
                found.append({box.y() * 10000 + box.x(), name});
        std::sort(found.begin(), found.end());
        QStringList out;
        for (const auto& f : found)
            out << f.second;
        return out;
    }
    QString snackText() const {
        // Without a host or a current message the result is an empty string, so callers can poll
        // it without a check.
        SnackBarHost* host = SnackBarHost::of(nav);
        return host && host->current() ? host->current()->message() : QString();
    }
    // The browser redraws on its next turn after the library changed.
    static void bumpLibrary() {
        syncService().bumpLibrarySync();
        drainEvents();
    }

    QString shelf;
    qint64 book = 0;
    QList<qint64> paras;
    // Both pointers are set by show() and are null before it.
    BookBrowser* browser = nullptr;
    DeskNavigator* nav = nullptr;
    std::unique_ptr<QWidget> window;
    QList<qint64> opened;
    QStringList calls;
};

TEST_F(BrowserRows, TheSuggestionEntryNeedsTheSwitchAndThenAGroupOrAnOpenSuggestion) {
    suggest(QStringLiteral("s1"), QStringLiteral("open"));
    show();
    EXPECT_FALSE(entries().contains(QStringLiteral("libRow-suggestions"))) << "switched off, whatever the counts";
    browser->setTiles(true);
    EXPECT_FALSE(entries().contains(QStringLiteral("libTile-suggestions")));
    browser->setTiles(false);

    // Clears the open suggestion, so that the next check has the switch on as its only change.
    sql().exec(QStringLiteral("DELETE FROM kqz_suggestions"));
    SugLang::set(true);
    bumpLibrary();
    // With no group configured, an open suggestion is the only thing left that can bring the entry
    // up.
    ASSERT_FALSE(syncService().configured());
    EXPECT_EQ(browser->sugOpenCount(), 0);
    EXPECT_FALSE(entries().contains(QStringLiteral("libRow-suggestions"))) << "no group and nothing open";

    suggest(QStringLiteral("s2"), QStringLiteral("open"));
    bumpLibrary();
    ASSERT_TRUE(entries().contains(QStringLiteral("libRow-suggestions")));
    const std::optional<LibraryRow> sug = browser_items::listed(browser, QStringLiteral("libRow-suggestions"));
    ASSERT_TRUE(sug);
    EXPECT_EQ(LibraryRowDelegate::openText(*sug), QStringLiteral("New 1"));
    // The painted row has a separate area for the decided count, and that area is null while the
    // count is zero.
    EXPECT_TRUE(browser_items::parts(browser, QStringLiteral("libRow-suggestions")).done.isNull()) << "nothing decided yet";
    const QRect row = browser_items::rowBox(browser, QStringLiteral("libRow-suggestions"));
    // Clicks near the left end at half height, on the row itself.
    browser_items::click(browser, QStringLiteral("libRow-suggestions"), {}, QPoint(40, row.height() / 2));
    EXPECT_EQ(calls, QStringList{QStringLiteral("suggestions")});

    browser->setTiles(true);
    ASSERT_TRUE(browser_items::shows(browser, QStringLiteral("libTile-suggestions")));
    // The filter drops names that begin with "libRow-", so only the entries drawn as tiles are
    // compared, in their order on screen.
    EXPECT_EQ(entries().filter(QStringLiteral("libTile-")), (QStringList{QStringLiteral("libTile-bookList"), QStringLiteral("libTile-writings"),
                                                QStringLiteral("libTile-suggestions")}));
}

TEST_F(BrowserRows, TheCountFollowsTheLibraryRevisionButNotEveryBuild) {
    SugLang::set(true);
    show();
    EXPECT_EQ(browser->sugOpenCount(), 0);
    // Rows written straight to the table do not move the library revision, so the browser has no
    // sign yet that its count is out of date.
    suggest(QStringLiteral("s1"), QStringLiteral("open"));
    suggest(QStringLiteral("s2"), QStringLiteral("accepted"), 1);
    // The change of folder and the two changes of layout each build the body again, and the count
    // of 0 must outlast all three.
    browser->goFolder(Repo::rootId);
    browser->setTiles(true);
    browser->setTiles(false);
    EXPECT_EQ(browser->sugOpenCount(), 0) << "three builds within seconds count once";
    EXPECT_FALSE(entries().contains(QStringLiteral("libRow-suggestions")));

    bumpLibrary();
    // After the revision moves, both figures are read anew: "s1" is the open one and the accepted
    // "s2" the decided one.
    EXPECT_EQ(browser->sugOpenCount(), 1);
    EXPECT_EQ(browser->sugDoneCount(), 1);
    const std::optional<LibraryRow> sug = browser_items::listed(browser, QStringLiteral("libRow-suggestions"));
    ASSERT_TRUE(sug && !browser_items::parts(browser, QStringLiteral("libRow-suggestions")).done.isNull())
        << "a decided suggestion shows its count";
    EXPECT_EQ(QString::number(sug->done), QStringLiteral("1"));
}

TEST_F(BrowserRows, EachFolderShowsItsOwnFixedEntries) {
    SugLang::set(true);
    suggest(QStringLiteral("s1"), QStringLiteral("open"));
    // Gives the trash a folder to show, so its empty list of entries is not just the result of an
    // empty trash.
    const QString bin = folder(Repo::rootId, QStringLiteral("Bin"));
    ASSERT_TRUE(repo().moveFolder(bin, Repo::trashId));
    show();
    struct Case {
        QString folder;
        QStringList expected;
    };
    // Each case names the complete list in order, so an entry too many fails as well as one too
    // few. The switch is on and a suggestion is open, yet only the root shows that entry.
    const std::vector<Case> cases = {
        {Repo::rootId,
         {QStringLiteral("libRow-bookList"), QStringLiteral("libRow-writings"), QStringLiteral("libRow-gems"),
          QStringLiteral("libRow-suggestions")}},
        {shelf, {QStringLiteral("libRow-bookList")}},
        {Repo::trashId, {}},
    };
    for (const Case& c : cases) {
        browser->goFolder(c.folder);
        EXPECT_EQ(entries(), c.expected) << c.folder.toStdString();
    }
    browser->goFolder(shelf);
    browser->setTiles(true);
    EXPECT_EQ(entries(), QStringList()) << "inside a folder the tiles have no fixed entries";
}

TEST_F(BrowserRows, TheUpdateButtonSpeaksTheUiLanguage) {
    // The label is asked for without any browser, so it must follow the current locale at each
    // call and not a text kept from the first.
    for (const auto& [code, label] : {std::pair{"ko", "업데이트"}, std::pair{"en", "Update"}}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(code));
        EXPECT_EQ(LibraryRowDelegate::updateLabel(), QString::fromUtf8(label)) << code;
    }
}

TEST_F(BrowserRows, UpdateScopesTheGuideToTheShownFolderAndPutsTheScopeBack) {
    show();
    browser->goFolder(shelf);
    DocLocationService& guide = DocLocationService::instance();
    // Presses update, checks the scope while the question is on screen, then answers with the
    // button named by the argument. Assertions in a lambda end only the lambda, so the waits after
    // each call still run.
    auto press = [&](const char* then) {
        const auto update = browser_items::rowButton(browser, QStringLiteral("libRow-bookList"), LibraryListView::Button::update);
        ASSERT_TRUE(update);
        // The button may be painted inside a larger widget, so the helper returns both the widget
        // and the point to click in it.
        QTest::mouseClick(update->widget, Qt::LeftButton, {}, update->at);
        QPushButton* answer = nullptr;
        // The condition also stores the button it finds, so the pointer is set once the wait
        // succeeds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (answer = visible<QPushButton>(QString::fromLatin1(then))) != nullptr; }, 15000));
        // The scope is already in force before the user answers. It is the folder shown: the shelf
        // on the first press, the root on the second.
        EXPECT_EQ(guide.scopeFolderId, browser->curId());
        EXPECT_EQ(guide.excludedRootIds,
                  (QSet<QString>{Repo::defaultId, Repo::mediaId, Repo::researchId, Repo::mindmapsId}));
        ASSERT_TRUE(guide.folderTitleFn);
        const LibraryNode node = *repo().nodeById(shelf);
        // The guide must name folders as the browser does, so both functions are compared on the
        // same node.
        EXPECT_EQ(guide.folderTitleFn(node), BookBrowser::folderTitle(node));
        QTest::mouseClick(answer, Qt::LeftButton);
    };
    press("docGuideCancel");
    // The scope is given back some time after the answer, not within the click, so it has to be
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !guide.scopeFolderId.has_value(); }, 15000));
    EXPECT_TRUE(guide.excludedRootIds.isEmpty());
    EXPECT_FALSE(guide.folderTitleFn);

    // No workspace behind this library: the update itself fails, and the scope still goes back.
    browser->goFolder(Repo::rootId);
    press("docGuideGo");
    // Only the beginning is compared, since details of the error may follow the fixed text.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return snackText().startsWith(L10nService::instance().tr(QStringLiteral("locUpdateFailed"))); }, 10000))
        << snackText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !guide.scopeFolderId.has_value(); }, 15000));
    EXPECT_TRUE(guide.excludedRootIds.isEmpty());
    EXPECT_FALSE(guide.folderTitleFn);
}

TEST_F(BrowserRows, GuideLinksMoveTheBrowserOrOpenTheBookOrSayTheFolderIsGone) {
    show();
    QString placement;
    // A document link names the folder and the placement, not the book, so the id of the link
    // between shelf and book is needed.
    for (const LibraryBookLink& l : repo().linksOf(shelf))
        if (l.bookId == book) placement = l.id;
    ASSERT_FALSE(placement.isEmpty());
    // Created and deleted again, which gives a genuine folder id that no longer leads to a folder.
    const QString gone = folder(Repo::rootId, QStringLiteral("Gone"));
    repo().deleteFolder(gone);
    // The contents do not matter: the test calls followLink itself and never clicks in a drawn
    // page.
    const QString pdf = source(QStringLiteral("guide.pdf"), "not really a pdf");

    // For each link: whether the guide page closes, which folder the browser then shows and which
    // books were opened.
    struct Case {
        const char* label;
        QString link;
        bool closes;
        QString folderAfter;
        QList<qint64> opens;
    };
    // Every case starts in the shelf. A link to an existing folder closes the guide and goes
    // there. A document link goes to its folder and opens the book; if the placement is gone, the
    // folder is still shown but nothing opens. A deleted folder or a foreign link leaves the guide
    // on top and the browser where it was.
    const std::vector<Case> cases = {
        {"deleted folder", DocLocationService::guideFolderUri(gone), false, shelf, {}},
        {"the root", DocLocationService::guideFolderUri(Repo::rootId), true, Repo::rootId, {}},
        {"a document", DocLocationService::guideDocUri(shelf, placement), true, shelf, {book}},
        {"a placement that went", DocLocationService::guideDocUri(shelf, QStringLiteral("link-gone")), true, shelf, {}},
        {"another link", QStringLiteral("https://example.org/x"), false, shelf, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The root case moves the browser away, so the folder and the record are put back before
        // each link.
        browser->goFolder(shelf);
        opened.clear();
        docGuideViewRequest().publish(pdf);
        drainEvents();
        auto* page = qobject_cast<MobilePdfPage*>(nav->top());
        ASSERT_TRUE(page) << "the shown entry takes the published guide";
        EXPECT_EQ(page->objectName(), QStringLiteral("libBookListPdf"));
        // The request is used up when the page opens, so a later rebuild does not open the same
        // guide again.
        EXPECT_EQ(docGuideViewRequest().value(), std::nullopt);
        PdfLinkTarget target;
        target.url = QUrl(c.link);
        page->followLink(target);
        drainEvents();
        // The page may have been destroyed by now, so its pointer is only compared and not
        // followed.
        EXPECT_EQ(nav->top() == page, !c.closes);
        EXPECT_EQ(browser->curId(), c.folderAfter);
        EXPECT_EQ(opened, c.opens);
        if (c.link == DocLocationService::guideFolderUri(gone)) {
            EXPECT_EQ(snackText(), L10nService::instance().tr(QStringLiteral("locFolderGone")));
        }
        // Where the link left the guide open it is closed here, so the next case starts with the
        // browser on top.
        if (!c.closes) nav->pop();
        drainEvents();
    }
}

// Research files of a kind, as the hub attaches them.
QString researchFile(const QString& name, const QString& kind, const QString& uuid) {
    const QString path = TempHome::current()->path() + QStringLiteral("/incoming/") + name;
    // The file describes itself in db_info: "kind" decides which button it leads to, and "uuid"
    // tells the files apart.
    auto file = createSqliteFile(path, QStringLiteral("CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"),
                                 {{QStringLiteral("kind"), kind}, {QStringLiteral("uuid"), uuid}});
    // Closed before the path is returned, so the import gets a complete file that no connection
    // holds.
    file->close();
    return path;
}

TEST_F(BrowserRows, WithoutExtraDatabasesTheBlockTakesNoRoom) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    show();
    QWidget* study = visible(QStringLiteral("libStudy"));
    ASSERT_TRUE(study) << "a Korean UI has the study button";
    EXPECT_EQ(static_cast<QPushButton*>(study)->text(), QStringLiteral("Tavir Study"));
    QTest::mouseClick(study, Qt::LeftButton);
    EXPECT_EQ(calls, QStringList{QStringLiteral("study")});
    EXPECT_FALSE(visible(QStringLiteral("libExtraDb")));
    const QRect next = browser_items::rowBox(browser, QStringLiteral("libRow-bookList"));
    ASSERT_FALSE(next.isNull());
    // Measures from the study button's lower edge to the top of the next row: a button at y 40
    // with height 36 and a row at y 80 give 4. A hidden block that still took up space would push
    // this above 6.
    const int gap = next.y() - (study->mapTo(browser, QPoint()).y() + study->height());
    EXPECT_LE(gap, 6) << "only the list's spacing between them";
}

TEST_F(BrowserRows, DatabaseButtonsShareALineFrom700PixelsAndStackBelow) {
    ResearchDbHub& hub = ResearchDbHub::instance();
    hub.init(StandardFolders::documents());
    // The import is a task, so it is awaited. Both files are attached before the browser is built.
    ASSERT_TRUE(awaitTask(hub.importFile(researchFile(QStringLiteral("events.qrvr"), QStringLiteral("custom"), QStringLiteral("r1")))));
    ASSERT_TRUE(awaitTask(hub.importFile(researchFile(QStringLiteral("scripture.qrvr"), QStringLiteral("scripture"), QStringLiteral("s1")))));
    // One pixel below the limit, so this and the resize to 700 further down test both sides of it.
    show(QSize(699, 700));
    EXPECT_FALSE(visible(QStringLiteral("libStudy"))) << "an English UI has no study button";
    QWidget* research = visible(QStringLiteral("libDb-research"));
    QWidget* scripture = visible(QStringLiteral("libDb-scripture"));
    ASSERT_TRUE(research && scripture) << "the block is shown in English too";
    EXPECT_EQ(static_cast<QAbstractButton*>(research)->text(), QStringLiteral("Deep Research"));
    EXPECT_GT(scripture->mapTo(browser, QPoint()).y(), research->mapTo(browser, QPoint()).y());
    // Stacked buttons each take the full line, hence the equal widths.
    EXPECT_EQ(scripture->width(), research->width());
    EXPECT_FALSE(visible(QStringLiteral("libDb-inventory"))) << "no index database attached";

    window->resize(700, 700);
    drainEvents();
    // Both are looked up again, because the new layout may have replaced the widgets.
    research = visible(QStringLiteral("libDb-research"));
    scripture = visible(QStringLiteral("libDb-scripture"));
    ASSERT_TRUE(research && scripture);
    EXPECT_EQ(scripture->mapTo(browser, QPoint()).y(), research->mapTo(browser, QPoint()).y());
    // From the right edge of the first button to the left edge of the second: a first button at x
    // 20 with width 326 ends at 346, so the second must begin at 354.
    EXPECT_EQ(scripture->mapTo(browser, QPoint()).x() - (research->mapTo(browser, QPoint()).x() + research->width()), 8);
    // An odd number of pixels cannot be halved, so the two widths may differ by one.
    EXPECT_LE(std::abs(scripture->width() - research->width()), 1);

    QTest::mouseClick(research, Qt::LeftButton);
    drainEvents();
    // The research page sits inside a page of the navigator, so it is searched for below the top
    // page.
    ASSERT_TRUE(nav->top()->findChild<TavirResearchPage*>()) << "Deep Research opens the research page";
    nav->pop();
    // The scripture button opens the Scripture Research screen itself.
    // This file holds no books: the screen's start looks for them a moment apart, not seconds.
    ScriptureResearchPage::setBookLookPauseMsForTests(1);
    QTest::mouseClick(visible(QStringLiteral("libDb-scripture")), Qt::LeftButton);
    // The screen may appear some turns after the click. The check is repeated until it holds or 20
    // seconds have passed.
    QTRY_VERIFY_WITH_TIMEOUT(nav->top() && nav->top()->findChild<ScriptureResearchPage*>(), 20000);
    EXPECT_FALSE(qobject_cast<PlainScreenPage*>(nav->top()));
    // The test leaves once the start has given up.
    auto* opened = nav->top()->findChild<ScriptureResearchPage*>();
    QSignalSpy started(opened, &ScriptureResearchPage::initEnded);
    EXPECT_TRUE(started.wait(30000));
    nav->pop();
    drainEvents();

    // The research file vanishes outside the application: both research buttons go at the next build.
    for (const RdbFile& f : hub.openFiles())
        if (f.kind() == QLatin1String("custom")) QFile::remove(f.path);
    // A new build is needed for the buttons to notice. Only the "custom" file was deleted, so the
    // scripture button must go even though its own file was left in place.
    browser->goFolder(Repo::rootId);
    drainEvents();
    EXPECT_FALSE(visible(QStringLiteral("libDb-research")));
    EXPECT_FALSE(visible(QStringLiteral("libDb-scripture")));
}

TEST_F(BrowserRows, ATransliterationFileAloneGivesOneFullWidthLexiconButton) {
    // Stays in scope to the end of the test, so the hub and the browser work with these assets
    // throughout.
    lextest::LexAssets assets(QByteArray("{}"));
    const QString base = lexBase();
    // Written before the hub starts, since the start is what makes it list the file. The count
    // checked next proves that it did.
    lextest::makeLex(lextest::hubDir(base) + QStringLiteral("/tr.qrvl"),
                     lextest::ident(QStringLiteral("t-1"), QStringLiteral("3"), QStringLiteral("translit"), QStringLiteral("en")));
    lextest::initHub(base);
    ASSERT_EQ(LexiconDb::instance().files().size(), 1);
    show();
    EXPECT_FALSE(visible(QStringLiteral("libLex-glossary")));
    auto* translit = visible<QAbstractButton>(QStringLiteral("libLex-translit"));
    ASSERT_TRUE(translit);
    EXPECT_EQ(translit->text(), QStringLiteral("Transliteration"));
    // A lone button fills the block; the place of the absent glossary button is not kept free.
    EXPECT_EQ(translit->width(), visible(QStringLiteral("libExtraDb"))->width()) << "no gap beside it";
    // The dot's colour is read from a property of the button. If the property were not set, the
    // value would be an invalid colour and the comparison would fail.
    EXPECT_EQ(translit->property("dotColour").value<QColor>(), QColor::fromRgba(0xFFFB8C00))
        << "never applied: it needs an update";
    QTest::mouseClick(translit, Qt::LeftButton);
    // The callback is handed the name of the rule that belongs to the button, and the record keeps
    // it after the prefix.
    EXPECT_EQ(calls, QStringList{QStringLiteral("lexicon:타비르 음차 규칙")});

    // In selection mode the entries do nothing.
    browser->setSelection({book}, {}, {});
    // Entering selection mode may have built the block again, so the button is fetched anew.
    translit = visible<QAbstractButton>(QStringLiteral("libLex-translit"));
    ASSERT_TRUE(translit);
    EXPECT_FALSE(translit->isEnabled());
    const QRect list = browser_items::rowBox(browser, QStringLiteral("libRow-bookList"));
    ASSERT_FALSE(list.isNull());
    browser_items::click(browser, QStringLiteral("libRow-bookList"), {}, QPoint(30, list.height() / 2));
    // Depth 0 means that no page lies above the browser. The single recorded call is the one from
    // the click made before selection mode.
    EXPECT_EQ(nav->depth(), 0);
    EXPECT_EQ(calls.size(), 1);
}

TEST_F(BrowserRows, TheRootRowsAsAPicture) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    SugLang::set(true);
    // One open and one decided suggestion, so that the row in the picture carries both counts.
    suggest(QStringLiteral("s1"), QStringLiteral("open"));
    suggest(QStringLiteral("s2"), QStringLiteral("rejected"), 1);
    lextest::LexAssets assets(QByteArray("{}"));
    const QString base = lexBase();
    // One lexicon of each kind, so both lexicon buttons have a file behind them. The files again
    // come before the hub's start.
    lextest::makeLex(lextest::hubDir(base) + QStringLiteral("/g.qrvl"),
                     lextest::ident(QStringLiteral("g-1"), QStringLiteral("1"), QStringLiteral("glossary"), QStringLiteral("ko")));
    lextest::makeLex(lextest::hubDir(base) + QStringLiteral("/t.qrvl"),
                     lextest::ident(QStringLiteral("t-1"), QStringLiteral("1"), QStringLiteral("translit"), QStringLiteral("ko")));
    lextest::initHub(base);
    ResearchDbHub& hub = ResearchDbHub::instance();
    hub.init(StandardFolders::documents());
    ASSERT_TRUE(awaitTask(hub.importFile(researchFile(QStringLiteral("events.qrvr"), QStringLiteral("custom"), QStringLiteral("r1")))));
    show(QSize(760, 760));
    ASSERT_TRUE(browser_items::shows(browser, QStringLiteral("libRow-suggestions")));
    // Saving a picture does not create folders, so the target has to exist first.
    QDir().mkpath(screenshotFolder());
    // Only the saving is checked. The pictures are compared with nothing and are there to be
    // looked at.
    EXPECT_TRUE(window->grab().save(screenshotFolder() + QStringLiteral("/library_browser_root_rows.png")));
    browser->setTiles(true);
    drainEvents();
    EXPECT_TRUE(window->grab().save(screenshotFolder() + QStringLiteral("/library_browser_root_entry_tiles.png")));
}

} // namespace
} // namespace zelvora::test
