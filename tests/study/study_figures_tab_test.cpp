/*
 * Tests the figures tab of the study page on two levels: its static matching and splitting
 * functions called directly, and a real page driven by clicks, typed text and link signals. For
 * the page tests, attachIndex() writes an index file, imports it and waits until it is open;
 * openFigures() then shows tab 3, and widgets are found by object name. Inventory, edits,
 * reference links, link opener and session database are process-wide, so SetUp and TearDown reset
 * them around each test. The edit tests add a local AI server and stored settings, so that the
 * polish button can be run against scripted answers.
 */
#include "study_page_fixture.h"

#include "platform/credential_store.h"
#include "repositories/scripture_repository.h"
#include "services/ai/deep_seek_service.h"
#include "services/ai/refine_prompt.h"
#include "services/research/study/study_jump_bus.h"
#include "services/study/study_inventory_service.h"
#include "services/workspace/index_db.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/fake_openers.h"
#include "support/local_ai_server.h"
#include "support/session_workspace.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/study/tavir_study_figures_tab.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>
#include "support/qtry.h"

using namespace zelvora;
using namespace zelvora::test;

namespace {

// Sets just code and English title, the two fields the expected matches below depend on; the rest
// of Book keeps its defaults.
Book figBook(const QString& code, const QString& titleEn) {
    Book b;
    b.code = code;
    b.titleEn = titleEn;
    return b;
}

TEST(StudyFiguresMatch, TokensAndCodesFindTheFirstBookOfTheirFragment) {
    // The order of the list matters. b1 and b2 both contain "Letters of Okeb", and an OKL token
    // must give b1, the earlier one. The third book has its fragment in the code and not in the
    // title, so a match there shows that codes are searched as well.
    const StudyFiguresTab::Books books = QList<Book>{
        figBook(QStringLiteral("b1"), QStringLiteral("Letters of Okeb")),
        figBook(QStringLiteral("b2"), QStringLiteral("Letters of Okeb, second print")),
        figBook(QStringLiteral("sayings of okeb"), QStringLiteral("Untitled")),
        figBook(QStringLiteral("b4"), QStringLiteral("Selected Writings v3")),
        figBook(QStringLiteral("b5"), QStringLiteral("Seven Valleys")),
    };
    // A token is judged by how it starts: "OKL 12 #45" and "  OKL" both reach b1, so leading
    // blanks and trailing numbers don't matter. "AQ34" still lands on the v3 book because it
    // starts with AQ3, while "AQ1" finds nothing as no title here carries v1. Lower case "okl 12"
    // and the tagged "<b>OKL</b>" must not match.
    const struct {
        QString token;
        QString book;
    } refs[] = {
        {QStringLiteral("OKL 12 #45"), QStringLiteral("b1")},
        {QStringLiteral("  OKL"), QStringLiteral("b1")},
        {QStringLiteral("OKS 3"), QStringLiteral("sayings of okeb")},
        {QStringLiteral("OKW"), QStringLiteral("sayings of okeb")},
        {QStringLiteral("AQ3 p. 4"), QStringLiteral("b4")},
        {QStringLiteral("AQ1"), QString()},
        {QStringLiteral("AQ34"), QStringLiteral("b4")},
        {QStringLiteral("okl 12"), QString()},
        {QStringLiteral("XYZ 1"), QString()},
        {QStringLiteral("<b>OKL</b>"), QString()},
        {QString(), QString()},
    };
    // A missing result is turned into an empty string, so a row with an empty book means that no
    // match is expected. Each token is also tried with std::nullopt for the books, which must give
    // no match instead of failing.
    for (const auto& c : refs) {
        const auto found = StudyFiguresTab::_matchRefBook(c.token, books);
        EXPECT_EQ(found ? found->code : QString(), c.book) << c.token.toStdString();
        EXPECT_FALSE(StudyFiguresTab::_matchRefBook(c.token, std::nullopt)) << "books not loaded";
    }
    // Work codes go through a separate lookup. sv00006 and sv00007 lead to the same book, sv00001
    // has none in this list, "sv0000" is one digit short, and OK00006 shows that the right digits
    // under another prefix don't count.
    const struct {
        QString code;
        QString book;
    } works[] = {{QStringLiteral("sv00006"), QStringLiteral("b5")}, {QStringLiteral("sv00007"), QStringLiteral("b5")},
                 {QStringLiteral("sv00001"), QString()}, {QStringLiteral("sv0000"), QString()}, {QStringLiteral("OK00006"), QString()}};
    for (const auto& c : works) {
        const auto found = StudyFiguresTab::_matchWorkBook(c.code, books);
        EXPECT_EQ(found ? found->code : QString(), c.book) << c.code.toStdString();
    }
    // Pins the number of rows in both lookup tables, so adding or dropping a row there means
    // changing these numbers too.
    EXPECT_EQ(StudyFiguresTab::refTable().size(), 19);
    EXPECT_EQ(StudyFiguresTab::workTable().size(), 7);
}

// " A , ,B," gives the two parts A and B: parts are trimmed, and the blank one in the middle and
// the empty one after the last comma vanish. Of all the entry's fields just ms and rf are filled,
// and two lines come back, so empty fields produce no line.
TEST(StudyFiguresMatch, DetailLinesSplitAtCommasAndSkipEmptyParts) {
    StudyInventoryEntry e;
    e.ms = QStringLiteral(" A , ,B,");
    e.rf = QStringLiteral("OKL #4");
    const auto lines = StudyFiguresTab::_detailLines(e);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].second, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(lines[1].second, QStringList{QStringLiteral("OKL #4")});
}

// The figures tab over a real index database made with the sqlite3 program and a workspace library.
class StudyFiguresTabTest : public StudyPageFixture {
  protected:
    // The base SetUp runs first. The singletons are then reset because they outlive a test and
    // could still hold entries, edits or links of the one before.
    void SetUp() override {
        StudyPageFixture::SetUp();
        docs = file(QStringLiteral("docs"));
        QDir().mkpath(docs);
        // Captures this and reads docs at the time of the call, so docs must be set and the
        // fixture alive whenever the folder is asked for.
        shell.onDocumentsFolder = [this] { return std::optional<QString>(docs); };
        awaitTask(ensureIndexDb());
        StudyInventoryService::instance().reset();
        StudyInventoryEdits::instance().reset();
        StudyRefLinks::instance().drop();
        workspace = openFreshSessionDatabase();
        // Records the address in place of launching anything, and returns true to report success.
        // The fully encoded form keeps escapes such as %2F visible, which the test of odd codes
        // compares.
        ExternalLinkOpener::instance().setOpener([this](const QUrl& url) {
            opened << url.toString(QUrl::FullyEncoded);
            return true;
        });
        // Links handed to the asker land in a separate list, so a test can tell "opened" from
        // "asked about first".
        ExternalLinkOpener::instance().setAsker([this](QWidget*, const QString& link) { asked << link; });
    }
    // An edit dialog left open by a failed test is rejected before the base class tears down. The
    // opener and asker hold lambdas that capture this fixture, so they must be replaced before it
    // is destroyed.
    void TearDown() override {
        if (QDialog* d = StudyFiguresTab::openDialog()) d->reject();
        StudyPageFixture::TearDown();
        ExternalLinkOpener::instance().setOpener({});
        ExternalLinkOpener::instance().setAsker({});
        StudyInventoryService::instance().reset();
        StudyInventoryEdits::instance().reset();
        StudyRefLinks::instance().drop();
        setSessionDatabase(nullptr);
    }

    // Makes an SQL string literal by doubling single quotes: it's becomes 'it''s'. Without that, a
    // quote in a title or in the JSON text would end the literal early.
    static QString sqlText(const QString& text) {
        QString t = text;
        return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    }
    // Builds the index file with `sqlite3` and attaches it.
    void attachIndex(const QList<QJsonObject>& entries, const QList<QPair<QString, QString>>& links = {}) {
        QString sql = QStringLiteral(
            "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
            "CREATE TABLE ix_entry (code TEXT PRIMARY KEY, figure TEXT, json TEXT, base_ver INTEGER, deleted INTEGER);"
            "CREATE TABLE ix_ref_link (token TEXT, url TEXT);"
            "CREATE TABLE ix_meta (k TEXT PRIMARY KEY, v TEXT);"
            "CREATE TABLE ix_edit (code TEXT PRIMARY KEY, fields TEXT, updated_at TEXT, author TEXT);"
            "INSERT INTO db_info VALUES ('kind', 'index'), ('version', '1'), ('uuid', '%1');BEGIN;\n")
                          .arg(QUuid::createUuid().toString());
        // The values go into one arg() call with several arguments, which fills the markers in a
        // single pass. A %1 or %2 inside a title or address is therefore left as it is.
        for (const QJsonObject& e : entries)
            sql += QStringLiteral("INSERT INTO ix_entry VALUES (%1, %2, %3, 1, 0);\n")
                       .arg(sqlText(e.value(QStringLiteral("c")).toString()), sqlText(e.value(QStringLiteral("f")).toString()),
                            sqlText(QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact))));
        for (const auto& [token, url] : links)
            sql += QStringLiteral("INSERT INTO ix_ref_link VALUES (%1, %2);\n").arg(sqlText(token), sqlText(url));
        sql += QStringLiteral("COMMIT;\n");
        const QString path = file(QStringLiteral("index.qrvi"));
        // The file of an earlier call has to go first: sqlite3 would open it again and the CREATE
        // TABLE statements would fail on existing tables. This matters where a test attaches a
        // second index after SetUp attached one.
        QFile::remove(path);
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {path});
        ASSERT_TRUE(sqlite.waitForStarted(30000));
        sqlite.write(sql.toUtf8());
        // Closing the input gives sqlite3 its end of file. Without it the program would keep
        // waiting for more statements and waitForFinished() would run into its timeout.
        sqlite.closeWriteChannel();
        ASSERT_TRUE(sqlite.waitForFinished(120000));
        ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
        ASSERT_TRUE(IndexDb::instance().importFile(path));
        // A successful import isn't taken to mean that the database is ready; isOpen() is polled
        // with a running event loop for up to a minute.
        QTRY_VERIFY_WITH_TIMEOUT(IndexDb::instance().isOpen(), 60000);
    }
    // The three basic keys are inserted after copying the extra ones, so c, f and te from the
    // arguments win over equal keys in more.
    static QJsonObject figEntry(const QString& c, const QString& f, const QString& te, const QJsonObject& more = {}) {
        QJsonObject e = more;
        e.insert(QStringLiteral("c"), c);
        e.insert(QStringLiteral("f"), f);
        e.insert(QStringLiteral("te"), te);
        return e;
    }
    // The count label serves as the sign that the tab has come up, so attach the index before
    // calling this. settle() then lets pending work finish before rows are looked up.
    void openFigures(QSize size = QSize(1100, 700)) {
        open(3, size);
        QTRY_VERIFY_WITH_TIMEOUT(visible<QLabel>(QStringLiteral("studyFiguresCount")), 30000);
        settle();
    }
    QString figCount() const {
        auto* c = visible<QLabel>(QStringLiteral("studyFiguresCount"));
        return c ? c->text() : QStringLiteral("<none>");
    }
    // Finds row widgets that exist at this moment. The list builds rows near the view and drops
    // distant ones, so this is not the number of entries.
    QList<StudyFigureRow*> builtRows() const { return page->findChildren<StudyFigureRow*>(QStringLiteral("studyFigureRow")); }
    // Null means that no widget is built for the code, which is also the case for an entry
    // scrolled far away. Don't keep the pointer across scrolling or saving; look the row up again.
    StudyFigureRow* rowOf(const QString& code) const {
        for (StudyFigureRow* r : builtRows())
            if (r->property("code").toString() == code) return r;
        return nullptr;
    }
    // isHidden() tells whether the box itself was hidden, regardless of whether it is on screen. A
    // null row also gives false, so a test that expects a folded row should first assert that the
    // row exists.
    static bool detailShown(StudyFigureRow* row) {
        QWidget* d = row ? row->findChild<QWidget*>(QStringLiteral("studyFigureDetail")) : nullptr;
        return d && !d->isHidden();
    }
    // Clicks in the middle of the width, 2 pixels above the lower edge: for a row of 300 by 80
    // that is the point (150, 78).
    static void tapRow(StudyFigureRow* row) {
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() - 2));
    }
    QStringList shownCodes() const {
        QStringList out;
        for (StudyFigureRow* r : builtRows()) out << r->property("code").toString();
        return out;
    }

    QString docs;
    FakeShellOpener shell;
    // Holds the workspace database for the life of the fixture; TearDown clears the session's
    // pointer while this reference is still there.
    std::shared_ptr<AppDatabase> workspace;
    QStringList opened;
    QStringList asked;
};

// The four entries give a total of 4 in each count, with the matches before the slash. sv00001 is
// stored before mr00001 but expected after it, so the list order is not the order of insertion.
TEST_F(StudyFiguresTabTest, ChipsAndSearchNarrowTheListAndTheCountShowsBoth) {
    attachIndex({figEntry(QStringLiteral("OK00001"), QStringLiteral("OK"), QStringLiteral("Letters")),
                 figEntry(QStringLiteral("OK00002"), QStringLiteral("OK"), QStringLiteral("Sayings")),
                 figEntry(QStringLiteral("sv00001"), QStringLiteral("sv"), QStringLiteral("Discourses")),
                 figEntry(QStringLiteral("mr00001"), QStringLiteral("mr"), QStringLiteral("Lamp letters"))});
    openFigures();
    EXPECT_EQ(figCount(), QStringLiteral("4 / 4"));
    // The cases run on one page and each sets both chip and search text, so nothing carries over
    // from the case before. "LETTERS" finds "Letters" without regard to case; under "all" the same
    // word also finds "Lamp letters", which gives 2 / 4.
    const struct {
        const char* chip;
        QString query;
        QString count;
        QStringList codes;
    } cases[] = {
        {"OK", QString(), QStringLiteral("2 / 4"), {QStringLiteral("OK00001"), QStringLiteral("OK00002")}},
        {"OK", QStringLiteral("LETTERS"), QStringLiteral("1 / 4"), {QStringLiteral("OK00001")}},
        {"all", QStringLiteral("letters"), QStringLiteral("2 / 4"), {QStringLiteral("OK00001"), QStringLiteral("mr00001")}},
        {"sv", QString(), QStringLiteral("1 / 4"), {QStringLiteral("sv00001")}},
        {"all", QString(), QStringLiteral("4 / 4"), {QStringLiteral("OK00001"), QStringLiteral("OK00002"), QStringLiteral("mr00001"), QStringLiteral("sv00001")}},
    };
    for (const auto& c : cases) {
        auto* chip = visible<QPushButton>(QStringLiteral("studyFigureChip_") + QString::fromLatin1(c.chip));
        ASSERT_TRUE(chip) << c.chip;
        chip->click();
        visible<QLineEdit>(QStringLiteral("studyFiguresSearch"))->setText(c.query);
        settle();
        EXPECT_EQ(figCount(), c.count) << c.chip << " " << c.query.toStdString();
        EXPECT_EQ(shownCodes(), c.codes) << c.chip;
        // The second case clicks the OK chip while it is already chosen, so this also checks that
        // a repeated click doesn't switch it off.
        EXPECT_TRUE(chip->isChecked());
    }
}

// Details start unfolded and the state holds at most one folded code. Tapping a folds it, tapping
// b moves the fold to b, and tapping b again clears it. The 120 entries make the list long enough
// to scroll, and each has an ms value so that there is a detail box to fold.
TEST_F(StudyFiguresTabTest, TappingRowsFoldsOneDetailBoxAtATimeAndThePageRemembersTheView) {
    QList<QJsonObject> entries;
    for (int i = 0; i < 120; ++i)
        entries << figEntry(QStringLiteral("OK%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("OK"), QStringLiteral("Work %1").arg(i),
                            {{QStringLiteral("ms"), QStringLiteral("M%1").arg(i)}});
    attachIndex(entries);
    openFigures();
    StudyFigureRow* a = rowOf(QStringLiteral("OK00000"));
    StudyFigureRow* b = rowOf(QStringLiteral("OK00001"));
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(detailShown(a) && detailShown(b));
    tapRow(a);
    EXPECT_FALSE(detailShown(a));
    EXPECT_EQ(page->state().foldedCode, QStringLiteral("OK00000"));
    tapRow(b);
    EXPECT_TRUE(detailShown(a)) << "folding another row unfolds the first";
    EXPECT_FALSE(detailShown(b));
    tapRow(b);
    EXPECT_TRUE(detailShown(b));
    EXPECT_FALSE(page->state().foldedCode);
    // Folds the second row once more, so that OK00001 is the code the remembered view must bring
    // back.
    tapRow(b);

    visible<QPushButton>(QStringLiteral("studyFigureChip_OK"))->click();
    // "work" matches all 120 titles, so the query can be checked later without shortening the list
    // that is about to be scrolled.
    visible<QLineEdit>(QStringLiteral("studyFiguresSearch"))->setText(QStringLiteral("work"));
    auto* scroll = visible<ParagraphListView>(QStringLiteral("studyFiguresList"));
    ASSERT_TRUE(scroll);
    settle();
    // A scroll bar clamps its value to its current range, so the filtered list has to be settled
    // before 400 is set.
    scroll->verticalScrollBar()->setValue(400);
    settle();
    // Destroying the page leaves the remembered view as the sole carrier of tab, filter, query,
    // fold and offset to the page opened next.
    page.reset();
    const StudyRememberedView& r = studyRememberedView();
    EXPECT_EQ(r.lastTab, 3);
    EXPECT_EQ(r.lastFigureFilter, QStringLiteral("OK"));
    EXPECT_EQ(r.lastFigureQuery, QStringLiteral("work"));
    EXPECT_EQ(r.lastFoldedCode, QStringLiteral("OK00001"));
    EXPECT_EQ(r.lastFiguresOffset, 400);

    openFigures();
    EXPECT_EQ(visible<QLineEdit>(QStringLiteral("studyFiguresSearch"))->text(), QStringLiteral("work"));
    EXPECT_TRUE(visible<QPushButton>(QStringLiteral("studyFigureChip_OK"))->isChecked());
    auto* view = visible<ParagraphListView>(QStringLiteral("studyFiguresList"));
    ASSERT_TRUE(view);
    // Rows above the view are estimated until made: the offset comes back within the top row.
    QTRY_VERIFY_WITH_TIMEOUT(view->firstVisibleRow() > 0, 15000);
    // Allows a deviation smaller than the height of the top row: if that row is 90 high, offsets
    // from 311 to 489 pass and 490 doesn't.
    EXPECT_LT(std::abs(view->scrollOffset() - 400), view->rowHeight(view->firstVisibleRow()));
    EXPECT_EQ(view->verticalScrollBar()->value(), view->scrollOffset());
    // The restored view starts further down, where the second row may not be built. Scrolling to
    // row 1 creates it, so that its fold can be checked on a fresh widget.
    view->scrollToRow(1, 0);
    settle();
    ASSERT_TRUE(rowOf(QStringLiteral("OK00001")));
    EXPECT_FALSE(detailShown(rowOf(QStringLiteral("OK00001")))) << "the folded row stays folded";
    EXPECT_TRUE(detailShown(rowOf(QStringLiteral("OK00002"))));
}

TEST_F(StudyFiguresTabTest, TokensLeadToLibraryBooksOrThroughTheLinkOpenerAndCodesStayOneSegment) {
    // Both titles are needed by the lookups: the OKL token finds "Letters of Okeb" and the work
    // code sv00006 finds "Seven Valleys".
    ScriptureRepository::instance().addBook(QStringLiteral("okl"), QStringLiteral("c"), QStringLiteral("Letters of Okeb"), QString());
    ScriptureRepository::instance().addBook(QStringLiteral("sv7"), QStringLiteral("c"), QStringLiteral("Seven Valleys"), QString());
    // The rf text splits into six tokens, numbered 0 to 5. The link table has file1x but no row
    // for file1, and case 4 below still expects its address, so a token need not equal the stored
    // one in full. The second entry's code contains characters with a meaning in addresses.
    attachIndex({figEntry(QStringLiteral("sv00006"), QStringLiteral("sv"), QStringLiteral("Valleys"),
                          {{QStringLiteral("rf"), QStringLiteral("OKL 2 #45, web1, mail1, js1, file1, plain")}}),
                 figEntry(QStringLiteral("OK/1?x#y"), QStringLiteral("OK"), QStringLiteral("Odd code"))},
                {{QStringLiteral("web1"), QStringLiteral("https://example.org/a?b=1")},
                 {QStringLiteral("mail1"), QStringLiteral("mailto:someone@example.org")},
                 {QStringLiteral("js1"), QStringLiteral("javascript:alert(1)")},
                 {QStringLiteral("file1x"), QStringLiteral("file:///etc/passwd")}});
    openFigures();
    EXPECT_FALSE(page->findChild<StudyPackBanner*>()) << "the index has links: no banner";
    StudyFigureRow* row = rowOf(QStringLiteral("sv00006"));
    ASSERT_TRUE(row);
    auto* tokens = row->findChild<QLabel*>(QStringLiteral("studyFigureTokens"));
    ASSERT_TRUE(tokens);
    EXPECT_FALSE(tokens->text().contains(QStringLiteral("href=\"plain")));
    QSignalSpy jumps(&studyJumpRequest(), &StudyJumpBus::changed);
    // The link text is the token's position. Token 0 jumps to a library book and takes 45 from
    // after the #. The https and mailto links go to the opener, while javascript and file links go
    // to the asker and are not opened. Token 5 has neither book nor link, so activating it must do
    // nothing.
    const struct {
        const char* link;
        QStringList opened;
        QStringList asked;
        std::optional<QString> jump;
    } cases[] = {
        {"0", {}, {}, QStringLiteral("45")},
        {"1", {QStringLiteral("https://example.org/a?b=1")}, {}, std::nullopt},
        {"2", {QStringLiteral("mailto:someone@example.org")}, {}, std::nullopt},
        {"3", {}, {QStringLiteral("javascript:alert(1)")}, std::nullopt},
        {"4", {}, {QStringLiteral("file:///etc/passwd")}, std::nullopt},
        {"5", {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        opened.clear();
        asked.clear();
        // The spy keeps counting over all cases, so each case compares with the count taken just
        // before its own click.
        const int before = jumps.size();
        Q_EMIT tokens->linkActivated(QString::fromLatin1(c.link));
        EXPECT_EQ(opened, c.opened) << c.link;
        EXPECT_EQ(asked, c.asked) << c.link;
        if (c.jump) {
            ASSERT_EQ(jumps.size(), before + 1) << c.link;
            EXPECT_EQ(studyJumpRequest().value()->refNumber, c.jump);
        } else {
            EXPECT_EQ(jumps.size(), before) << c.link;
        }
    }
    auto* mark = row->findChild<QToolButton*>(QStringLiteral("studyFigureBook"));
    ASSERT_TRUE(mark) << "the work's code finds its book";
    mark->click();
    // The request from token 0 carried the number 45. An empty number here shows that the book
    // button replaced it with a request for the book alone.
    EXPECT_FALSE(studyJumpRequest().value()->refNumber);

    opened.clear();
    auto* code = rowOf(QStringLiteral("OK/1?x#y"))->findChild<QLabel*>(QStringLiteral("studyFigureCode"));
    Q_EMIT code->linkActivated(QStringLiteral("c"));
    // The slash, question mark and hash must arrive as %2F, %3F and %23. Left bare, they would
    // split the path, start a query or start a fragment, and the address would name another page.
    EXPECT_EQ(opened, QStringList{StudyRefLinks::kInventorySite + QStringLiteral("/inventory/OK%2F1%3Fx%23y")});
}

// The index has no link rows and the library has no book for web1, so the token must appear
// without an anchor and the banner must be there.
TEST_F(StudyFiguresTabTest, WithoutReferenceLinksTheBannerStandsAndTokensArePlain) {
    attachIndex({figEntry(QStringLiteral("OK00001"), QStringLiteral("OK"), QStringLiteral("A"), {{QStringLiteral("rf"), QStringLiteral("web1")}})});
    openFigures();
    EXPECT_TRUE(page->findChild<StudyPackBanner*>());
    auto* tokens = rowOf(QStringLiteral("OK00001"))->findChild<QLabel*>(QStringLiteral("studyFigureTokens"));
    ASSERT_TRUE(tokens);
    EXPECT_FALSE(tokens->text().contains(QStringLiteral("<a")));
}

// Guards against building a widget for each entry. The limit of 200 is checked at the start, at
// the end and after the return to the top, so rows that pile up while scrolling are caught too.
TEST_F(StudyFiguresTabTest, AFigureListOfTwentyThousandBuildsOnlyRowsNearTheView) {
    QList<QJsonObject> entries;
    for (int i = 0; i < 20000; ++i)
        entries << figEntry(QStringLiteral("OK%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("OK"), QStringLiteral("Work %1").arg(i));
    attachIndex(entries);
    openFigures();
    EXPECT_EQ(figCount(), QStringLiteral("20000 / 20000"));
    const qsizetype first = builtRows().size();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 200);
    auto* view = visible<ParagraphListView>(QStringLiteral("studyFiguresList"));
    ASSERT_TRUE(view);
    QScrollBar* bar = view->verticalScrollBar();
    // To the end by the bar (measured rows move its end), and back to the top.
    const auto reachedEnd = [&] {
        bar->setValue(bar->maximum());
        settle();
        return rowOf(QStringLiteral("OK19999")) != nullptr;
    };
    // Each poll runs the lambda again, so the bar is moved to its new maximum until the last entry
    // has a widget. One jump may fall short, since the range grows or shrinks as rows are
    // measured.
    QTRY_VERIFY_WITH_TIMEOUT(reachedEnd(), 15000);
    EXPECT_FALSE(rowOf(QStringLiteral("OK00000"))) << "rows far above the view are gone";
    EXPECT_LT(builtRows().size(), 200);
    bar->setValue(0);
    settle();
    ASSERT_TRUE(rowOf(QStringLiteral("OK00000")));
    EXPECT_FALSE(rowOf(QStringLiteral("OK19999")));
    EXPECT_LT(builtRows().size(), 200) << "a trip to the end and back keeps only the rows near the view";
}

class StudyFiguresEditTest : public StudyFiguresTabTest {
  protected:
    // The base SetUp comes first, as it resets the singletons and prepares the database that
    // attachIndex() needs. Consent, key, address and model are set before any dialog opens, and
    // the address points at the local server.
    void SetUp() override {
        StudyFiguresTabTest::SetUp();
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        // Relies on the fake store being the installed credential store; with another one the cast
        // gives null.
        dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance())->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-test"));
        appSettings().setDeepSeekApiUrl(ai.url());
        appSettings().setDeepSeekModel(QStringLiteral("m"));
        DeepSeekService::instance().setRetryTimingForTests(
            {std::chrono::milliseconds(20000), std::chrono::milliseconds(10), std::chrono::milliseconds(20)});
        // The ok field is present but empty. That lets the tests check that an empty field isn't
        // stored and later fill it to give the polish a third text.
        attachIndex({figEntry(QStringLiteral("OK00001"), QStringLiteral("OK"), QStringLiteral("Letters"),
                              {{QStringLiteral("tk"), QStringLiteral("편지")}, {QStringLiteral("ek"), QStringLiteral("영어 번역")},
                               {QStringLiteral("ok"), QString()}, {QStringLiteral("sk"), QStringLiteral("주제")}})});
    }
    // The service is shared by the whole process, so the short test timing is put back to a
    // default-made value.
    void TearDown() override {
        DeepSeekService::instance().setRetryTimingForTests({});
        StudyFiguresTabTest::TearDown();
    }
    // Returns null if the row has no edit button. The wait uses EXPECT because fatal ASSERT checks
    // need a function returning void, so callers must assert the pointer themselves.
    QDialog* openEdit() {
        auto* edit = rowOf(QStringLiteral("OK00001"))->findChild<QToolButton*>(QStringLiteral("studyFigureEdit"));
        if (!edit) return nullptr;
        edit->click();
        QDialog* d = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (d = StudyFiguresTab::openDialog()) && d->isVisible(); }, 15000));
        return d;
    }
    static QString fieldText(QDialog* d, const char* key) {
        const QString name = QStringLiteral("studyFigureField_") + QString::fromLatin1(key);
        if (auto* l = d->findChild<QLineEdit*>(name)) return l->text();
        if (auto* b = d->findChild<QPlainTextEdit*>(name)) return b->toPlainText();
        return QStringLiteral("<none>");
    }
    // Does nothing if no editor has the name; a mistyped key shows up only through the later
    // checks.
    static void setField(QDialog* d, const char* key, const QString& text) {
        const QString name = QStringLiteral("studyFigureField_") + QString::fromLatin1(key);
        if (auto* l = d->findChild<QLineEdit*>(name)) l->setText(text);
        if (auto* b = d->findChild<QPlainTextEdit*>(name)) b->setPlainText(text);
    }
    static void press(QDialog* d, const char* name) { d->findChild<QPushButton*>(QString::fromLatin1(name))->click(); }
    // Counts a hidden dialog as closed, even if the object still exists. A test that needs it gone
    // has to wait for openDialog() to be null.
    bool waitClosed() {
        return QTest::qWaitFor([] { return !StudyFiguresTab::openDialog() || !StudyFiguresTab::openDialog()->isVisible(); }, 15000);
    }

    // Each test has its own server, so the request counts start at zero.
    LocalAiServer ai;
};

TEST_F(StudyFiguresEditTest, SavingClearingAndResetChangeOnlyWhatTheyName) {
    openFigures();
    EXPECT_TRUE(rowOf(QStringLiteral("OK00001"))->findChild<QLabel*>(QStringLiteral("studyFigureEk"))) << "Korean UI shows Korean";
    QDialog* d = openEdit();
    ASSERT_TRUE(d);
    EXPECT_EQ(fieldText(d, "tk"), QStringLiteral("편지"));
    press(d, "studyFigureSave");
    ASSERT_TRUE(waitClosed());
    // Saving without a change still stores an edit with the filled fields tk, ek and sk. The empty
    // ok has no key in it.
    QMap<QString, QString> expected{{QStringLiteral("tk"), QStringLiteral("편지")}, {QStringLiteral("ek"), QStringLiteral("영어 번역")},
                                    {QStringLiteral("sk"), QStringLiteral("주제")}};
    EXPECT_EQ(studyInventoryEdits().edits().value(QStringLiteral("OK00001")), expected);
    // The row is looked up afresh on each poll because a save may replace the row widget, and a
    // pointer taken earlier could dangle.
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(QStringLiteral("OK00001")) &&
                                 rowOf(QStringLiteral("OK00001"))->findChild<QToolButton*>(QStringLiteral("studyFigureEdit"))->property("edited").toBool(),
                             15000);

    d = openEdit();
    ASSERT_TRUE(d);
    // A field holding nothing but blanks counts as cleared: ek disappears from the stored edit
    // instead of being kept as two spaces.
    setField(d, "ek", QStringLiteral("  "));
    setField(d, "tk", QStringLiteral("새 제목"));
    press(d, "studyFigureSave");
    ASSERT_TRUE(waitClosed());
    expected.remove(QStringLiteral("ek"));
    expected[QStringLiteral("tk")] = QStringLiteral("새 제목");
    EXPECT_EQ(studyInventoryEdits().edits().value(QStringLiteral("OK00001")), expected);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(QStringLiteral("OK00001")) &&
                                 rowOf(QStringLiteral("OK00001"))->findChild<QLabel*>(QStringLiteral("studyFigureTitle"))->text() ==
                                     QStringLiteral("Letters  ·  새 제목"),
                             15000);

    d = openEdit();
    ASSERT_TRUE(d);
    press(d, "studyFigureCancel");
    ASSERT_TRUE(waitClosed());
    EXPECT_EQ(studyInventoryEdits().edits().value(QStringLiteral("OK00001")), expected);
    // Cancel has left the edit as it was; reset removes the whole edit, so hasEdit() turns false.
    d = openEdit();
    ASSERT_TRUE(d);
    press(d, "studyFigureReset");
    ASSERT_TRUE(waitClosed());
    EXPECT_FALSE(studyInventoryEdits().hasEdit(QStringLiteral("OK00001")));

    // The page is destroyed before the language changes, so the new one is built in English from
    // the start. The title then shows "Letters" without the Korean part.
    page.reset();
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    openFigures();
    StudyFigureRow* row = rowOf(QStringLiteral("OK00001"));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->findChild<QLabel*>(QStringLiteral("studyFigureEk"))) << "no Korean text in an English UI";
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("studyFigureTitle"))->text(), QStringLiteral("Letters"));
}

TEST_F(StudyFiguresEditTest, ThePolishFillsTheLongerFieldsAndSavesNothing) {
    // Answers with a fixed prefix and the last line of the message at index 1, so a prompt ending
    // in the line 영어 번역 comes back as 다듬은 영어 번역. The result can thus be traced to its field.
    ai.fallback = [](const LocalAiServer::Request& r) {
        return LocalAiServer::chat(QStringLiteral("다듬은 ") + LocalAiServer::messageContent(r, 1).section(QLatin1Char('\n'), -1));
    };
    openFigures();
    QDialog* d = openEdit();
    ASSERT_TRUE(d);
    setField(d, "ok", QStringLiteral("  원문  "));
    press(d, "studyFigureRefine");
    auto* run = d->findChild<QPushButton*>(QStringLiteral("studyFigureRefine"));
    // The button is disabled as soon as the run starts and enabled at its end. The wait below
    // depends on that, as it would otherwise pass before any answer had come.
    EXPECT_FALSE(run->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(run->isEnabled(), 30000);
    EXPECT_EQ(ai.requests().size(), 3) << "ek, ok and sk; the title is not refined";
    EXPECT_EQ(fieldText(d, "tk"), QStringLiteral("편지"));
    EXPECT_TRUE(fieldText(d, "ek").startsWith(QStringLiteral("다듬은 "))) << fieldText(d, "ek").toStdString();
    EXPECT_TRUE(fieldText(d, "ok").startsWith(QStringLiteral("다듬은 ")));
    EXPECT_FALSE(studyInventoryEdits().hasEdit(QStringLiteral("OK00001"))) << "the polish stores nothing";
}

TEST_F(StudyFiguresEditTest, AFailedPolishStopsAtTheFirstFieldAndLeavesTheRest) {
    // The queued error answers the first request and the fallback would answer later ones with
    // "changed". A count of 1 therefore shows both that the error isn't retried and that no
    // further field is sent.
    ai.queue(LocalAiServer::Reply{400, QByteArrayLiteral("{\"error\":{\"message\":\"bad\"}}")});
    ai.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::chat(QStringLiteral("changed")); };
    openFigures();
    QDialog* d = openEdit();
    ASSERT_TRUE(d);
    press(d, "studyFigureRefine");
    auto* run = d->findChild<QPushButton*>(QStringLiteral("studyFigureRefine"));
    QTRY_VERIFY_WITH_TIMEOUT(run->isEnabled(), 30000);
    EXPECT_EQ(ai.requests().size(), 1);
    EXPECT_EQ(fieldText(d, "ek"), QStringLiteral("영어 번역"));
    EXPECT_EQ(fieldText(d, "sk"), QStringLiteral("주제"));
}

TEST_F(StudyFiguresEditTest, ASlowPolishAfterTheDialogClosedIsDropped) {
    ai.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::chat(QStringLiteral("late")); };
    ai.setHolding(true);
    openFigures();
    QDialog* d = openEdit();
    ASSERT_TRUE(d);
    press(d, "studyFigureRefine");
    // Waits until the request has really reached the server. Cancelling sooner could close the
    // dialog before anything was sent, and there would be no late answer to test.
    QTRY_VERIFY_WITH_TIMEOUT(ai.held() == 1, 15000);
    press(d, "studyFigureCancel");
    ASSERT_TRUE(waitClosed());
    QTRY_VERIFY_WITH_TIMEOUT(!StudyFiguresTab::openDialog(), 15000);
    // The answer comes only now, after the close; a refine that kept going would ask for the next field.
    ai.setHolding(false);
    // Holding is already off at this point, so the probe sent next is answered at once instead of
    // being kept back as well.
    ai.release();
    // A request of our own after the late answer: once it is answered, the late one has been taken
    // too, and a refine still going would have asked for its next field before ours.
    (void)awaitTask(RefinePrompt::refineTarget(QStringLiteral("probe")), 15000);
    // Two requests are the held one and the probe. A refine that went on after the close would
    // have added at least a third.
    EXPECT_EQ(ai.requests().size(), 2);
    EXPECT_FALSE(studyInventoryEdits().hasEdit(QStringLiteral("OK00001")));
}

TEST_F(StudyFiguresEditTest, TheFiguresTabAndItsEditDialogForALook) {
    // Replaces the index from SetUp with fuller entries, so that the pictures show details, tokens
    // and a link.
    attachIndex({figEntry(QStringLiteral("OK00001"), QStringLiteral("OK"), QStringLiteral("Letters of Okeb"),
                          {{QStringLiteral("tk"), QStringLiteral("오켑의 편지")}, {QStringLiteral("ee"), QStringLiteral("Letters to the towns.")},
                           {QStringLiteral("ms"), QStringLiteral("M1, M2")}, {QStringLiteral("rf"), QStringLiteral("OKL #4, web1")}}),
                 figEntry(QStringLiteral("sv00006"), QStringLiteral("sv"), QStringLiteral("Seven Valleys"),
                          {{QStringLiteral("le"), QStringLiteral("Persian")}, {QStringLiteral("sj"), QStringLiteral("Mysticism")},
                           {QStringLiteral("pu"), QStringLiteral("P1")}})},
                {{QStringLiteral("web1"), QStringLiteral("https://example.org")}});
    ScriptureRepository::instance().addBook(QStringLiteral("okl"), QStringLiteral("c"), QStringLiteral("Letters of Okeb"), QString());
    for (const char* lang : {"ko", "en"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        // Destroying the page in the previous round leaves a folded row in the remembered view.
        // Clearing it makes both languages start from the same state; otherwise the tap would
        // unfold the row in the second round.
        studyRememberedView() = {};
        openFigures(QSize(1000, 520));
        tapRow(rowOf(QStringLiteral("sv00006")));
        settle();
        // Checks that the picture could be saved, not what it shows; its content is for a person
        // to look at.
        EXPECT_TRUE(page->grab().save(screenshotFolder() + QStringLiteral("/study_figures_tab3_%1.png").arg(QString::fromLatin1(lang))));
        page.reset();
        settle();
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    openFigures(QSize(1000, 520));
    QDialog* d = openEdit();
    ASSERT_TRUE(d);
    settle();
    EXPECT_TRUE(d->grab().save(screenshotFolder() + QStringLiteral("/study_figures_edit_dialog.png")));
}

} // namespace
