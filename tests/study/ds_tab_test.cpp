/*
 * Tests the dataset tab on two levels: its static helpers are called directly on small hand-made
 * datasets, and the built page is driven by clicks and typed text. Page tests load a data file
 * first and then open a tab by the dataset's position in that file. Results are read from the
 * edit, user-row and anthology stores, the clipboard or an exported file. List rows are painted
 * and have no widgets, so clicks aim at offsets inside a row's rectangle. Saving an edit rebuilds
 * the page, so list and field pointers must be fetched again afterwards.
 */
#include "ds_fixture.h"

#include "services/research/study/guardian_anthology_store.h"
#include "services/research/study/study_user_rows.h"
#include "ui/study/tavir_study_datasets_tab.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

namespace zelvora::test {
namespace {

using Tab = StudyDatasetsTab;

QStringList dsCells(std::initializer_list<const char16_t*> cells) {
    QStringList out;
    for (const char16_t* c : cells) out << QString::fromUtf16(c);
    return out;
}

class DsTabTest : public DsFixture {
  protected:
    void SetUp() override {
        DsFixture::SetUp();
        // With nothing stored, this load just raises the migration flag, so the cells a test sets
        // later are not shifted by another load.
        loadEdits();
    }
    // Ten rows "r0".."r9" of a four-column dataset "concepts" whose cell 2 is editable.
    static QJsonObject tenRows() {
        QList<QStringList> rows;
        for (int i = 0; i < 10; ++i)
            rows << QStringList{QString::number(i), QStringLiteral("term%1").arg(i), QStringLiteral("—"),
                                QStringLiteral("Word %1").arg(i)};
        return dsObject(QStringLiteral("concepts"),
                        {QStringLiteral("번호"), QStringLiteral("용어"), QStringLiteral("한국어 음차"), QStringLiteral("예문")}, rows);
    }
    TavirStudyPage* openDs(int position, int width = 1100) {
        // The dataset tabs start at tab 4, so position 0 is the first dataset in the file.
        TavirStudyPage* p = open(4 + position, QSize(width, 700));
        // A tab without a dataset shows just the pending label and never a screen, so either of
        // the two ends the wait.
        EXPECT_TRUE(QTest::qWaitFor([this] { return screen() || visible<QLabel>(QStringLiteral("dsPending")); }, 15000));
        settle();
        return p;
    }
    QWidget* screen() const { return visible<QWidget>(QStringLiteral("dsScreen")); }
    QListView* rows() const { return visible<QListView>(QStringLiteral("dsRows")); }
    // Gives the file row index that each list entry carries, not its position in the list. This is
    // what shows whether a filter kept the right rows. Without a list the result is empty.
    QList<int> shownRows() const {
        QList<int> out;
        if (QListView* l = rows())
            for (int i = 0; i < l->model()->rowCount(); ++i) out << l->model()->index(i, 0).data(Qt::UserRole).toInt();
        return out;
    }
    // Clicks the list at `offset` from the top left of the shown row at `position`.
    void clickRow(int position, QPoint offset) {
        QListView* l = rows();
        ASSERT_TRUE(l);
        const QModelIndex index = l->model()->index(position, 0);
        // A row outside the view has its rectangle outside the viewport, and the click would miss
        // it, so the row is scrolled in before the rectangle is read.
        l->scrollTo(index);
        const QRect r = l->visualRect(index);
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.topLeft() + offset);
    }
    void waitRebuilt() {
        // The old screen may still be up at first and would satisfy the wait below at once;
        // settling first lets it be replaced.
        settle();
        EXPECT_TRUE(QTest::qWaitFor([this] { return screen() != nullptr; }, 15000));
        settle();
    }
    QPlainTextEdit* dialogField() { return inOverlay<QPlainTextEdit>(QStringLiteral("dsDialogField")); }
    void saveDialog(const QString& text) {
        QPlainTextEdit* f = dialogField();
        ASSERT_TRUE(f);
        f->setPlainText(text);
        clickInOverlay(QStringLiteral("dsDialogSave"));
        waitRebuilt();
    }
    void shot(const QString& name) {
        const QString dir = QDir(screenshotFolder()).filePath(QStringLiteral("study-datasets"));
        QDir().mkpath(dir);
        settle();
        // Grabs the whole window, so that an open dialog is in the picture too.
        EXPECT_TRUE(page->window()->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }
};

TEST_F(DsTabTest, SearchMatchesCellsInAnyCaseAndNotesAsTyped) {
    const StudyDataset ds{QStringLiteral("x"), {QStringLiteral("a"), QStringLiteral("b")}, {},
                          {{QStringLiteral("ABC"), QStringLiteral("1")},
                           {QStringLiteral("2"), QStringLiteral("xabcx")},
                           {QStringLiteral("3"), QStringLiteral("4")},
                           {QStringLiteral("5"), QStringLiteral("6")},
                           {}}};
    awaitTask(studyDatasetEdits().set(QStringLiteral("x"), 2, QStringLiteral("note ABC")));
    awaitTask(studyDatasetEdits().set(QStringLiteral("x"), 3, QStringLiteral("note abc")));
    // Row 4 has no cells in the file. Its replacement "abc" is not found by the search, though the
    // row is listed when the query is empty.
    awaitTask(studyDatasetEdits().setCell(QStringLiteral("x"), 4, 0, QStringLiteral("abc")));
    struct Case {
        QString query;
        QList<int> rows;
    };
    // Both queries match the cells of rows 0 and 1. The notes decide the rest: "abc" finds row 3,
    // while "  ABC " is trimmed but keeps its case and finds row 2.
    for (const Case& c : {Case{QStringLiteral("abc"), {0, 1, 3}}, Case{QStringLiteral("  ABC "), {0, 1, 2}},
                          Case{QString(), {0, 1, 2, 3, 4}}, Case{QStringLiteral("zzz"), {}}})
        EXPECT_EQ(Tab::_visibleRows(ds, QString(), c.query), c.rows) << c.query.toStdString();
}

TEST_F(DsTabTest, CategoryFiltersAndCountsOnlyRowsWithAFourthCell) {
    const StudyDataset ds{QStringLiteral("guardianEnglish"), {}, {},
                          {dsCells({u"a", u"", u"", u" 라틴어 "}), dsCells({u"b", u"", u"", u"그리스어"}),
                           dsCells({u"c", u"", u"라틴어"}), dsCells({u"d", u"", u"", u"라틴어"}), dsCells({u"e", u"", u"", u" "})}};
    // Row 0 counts after trimming. Row 2 has the word in its third cell and row 4 a blank fourth
    // one, so Latin comes to 2, from rows 0 and 3.
    const QList<StudyCategory> cats = Tab::_categories(ds);
    ASSERT_EQ(cats.size(), 2);
    EXPECT_EQ(cats[0].key, QStringLiteral("라틴어"));
    EXPECT_EQ(cats[0].count, 2);
    EXPECT_EQ(cats[0].label, tr("geCatLatin"));
    EXPECT_EQ(cats[1].count, 1);
    EXPECT_EQ(Tab::_visibleRows(ds, QStringLiteral("라틴어"), QString()), (QList<int>{0, 3}));
    // Only that dataset has categories.
    StudyDataset other = ds;
    // Under another id the category is ignored and all 5 rows are shown.
    other.id = QStringLiteral("concepts");
    EXPECT_EQ(Tab::_visibleRows(other, QStringLiteral("라틴어"), QString()).size(), 5);
}

TEST_F(DsTabTest, CardsBelow600WithMoreThanThreeColumns) {
    struct Case {
        int width, cols;
        bool cards;
    };
    // Both conditions must hold: 599 pixels with 3 columns is still a table, and so is 600 with 4.
    for (const Case& c : {Case{599, 4, true}, Case{599, 3, false}, Case{600, 4, false}, Case{600, 3, false}, Case{300, 11, true}})
        EXPECT_EQ(Tab::_useCards(c.width, c.cols), c.cards) << c.width << "x" << c.cols;
}

TEST_F(DsTabTest, ExportLinesLeaveOutBlanksAndDashesAndEndWithTheNote) {
    StudyDataset ds{QStringLiteral("svWorks"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}, {},
                    {dsCells({u"a", u"—", u"", u"b"}), dsCells({u"x", u"y"}), dsCells({u"—"})}};
    awaitTask(studyDatasetEdits().set(ds.id, 0, QStringLiteral("n")));
    awaitTask(studyDatasetEdits().setCell(ds.id, 1, 3, QStringLiteral("late")));
    // Row 1 has two cells in the file, yet its replacement for column 3 is written because the
    // dataset has four columns. Row 2 holds just a dash and gives an empty line, so the text ends
    // with a line break and lines still match rows.
    EXPECT_EQ(Tab::_exportContent(ds), QStringLiteral("a\tb\tn\nx\ty\tlate\n"));
    struct Name {
        QString id, file;
    };
    // Slash, colon and asterisk each become an underscore. A name of two dots or none would not do
    // as a file name, so it becomes "dataset".
    for (const Name& n : {Name{QStringLiteral("svWorks"), QStringLiteral("svWorks.txt")},
                          Name{QStringLiteral("../a:b*c"), QStringLiteral(".._a_b_c.txt")},
                          Name{QStringLiteral(".."), QStringLiteral("dataset.txt")}, Name{QString(), QStringLiteral("dataset.txt")}})
        EXPECT_EQ(Tab::_exportName(n.id), n.file) << n.id.toStdString();
}

TEST_F(DsTabTest, AiSourceKeepsCellsWithTwoLatinLetters) {
    struct Case {
        QStringList cells;
        QString source;
    };
    // The two letters must stand next to each other: "A1" has one and "a1b2" has two apart, so
    // both are left out, while "No. 3" stays. The cells kept are trimmed and joined with a dash.
    for (const Case& c : {Case{dsCells({u"1", u"رسالة", u" Letter to a Friend ", u"—", u"A1"}), QStringLiteral("Letter to a Friend")},
                          Case{dsCells({u"Kitáb", u"No. 3"}), QStringLiteral("Kitáb — No. 3")},
                          Case{dsCells({u"—", u"", u"가나", u"a1b2"}), QString()}, Case{{}, QString()}})
        EXPECT_EQ(Tab::_dsAiSource(c.cells), c.source) << c.cells.join('|').toStdString();
}

TEST_F(DsTabTest, AiCandidatesAreShownRowsWithoutNoteAndWithASource) {
    StudyDataset ds{QStringLiteral("svWorks"), {}, {},
                    {dsCells({u"One"}), dsCells({u"Two"}), dsCells({u"Three"}), dsCells({u"Four"}), dsCells({u"가"}), dsCells({u"Six"})}};
    awaitTask(studyDatasetEdits().set(ds.id, 1, QStringLiteral("done")));
    // Row 1 has a note and row 4 has no Latin text. Row 5 would qualify but is not among the shown
    // rows passed in.
    EXPECT_EQ(Tab::_aiCandidates(ds, {0, 1, 2, 3, 4}), (QList<int>{0, 2, 3}));
    EXPECT_TRUE(Tab::_aiCandidates(ds, {1, 4}).isEmpty());
}

TEST_F(DsTabTest, PairsComeFromFileThenUserRowsFirstTermWinsInLowerCase) {
    // "grace" loses to "Grace" before it. "Faith" has a dash for its meaning and "Hope" has no
    // third cell, so neither gives a pair from the file.
    StudyDataset ge{QStringLiteral("guardianEnglish"), {}, {},
                    {dsCells({u"Grace", u"", u"은총"}), dsCells({u"grace", u"", u"은혜"}), dsCells({u"Faith", u"", u"—"}),
                     dsCells({u"Hope", u""}), dsCells({u"Light", u"", u"x"})}};
    // The replacement must win over the "x" in the file.
    awaitTask(studyDatasetEdits().setCell(ge.id, 4, 2, QStringLiteral("빛")));
    const QList<GuardianPair> pairs =
        Tab::_sendPairs(ge, {dsCells({u"GRACE", u"", u"x"}), dsCells({u"Faith", u"", u"—"}), dsCells({u"Love"}), dsCells({u" Truth ", u"", u" 진리 "})});
    // From the user rows "GRACE" is a repeat and "Love" is too short. The dash of "Faith" is taken
    // as it stands here, and the file's skipped "Faith" has not used up the term.
    const QList<GuardianPair> expected{{QStringLiteral("Grace"), QStringLiteral("은총"), ge.id},
                                       {QStringLiteral("Light"), QStringLiteral("빛"), ge.id},
                                       {QStringLiteral("Faith"), QStringLiteral("—"), ge.id},
                                       {QStringLiteral("Truth"), QStringLiteral("진리"), ge.id}};
    EXPECT_EQ(pairs, expected);
    // In this dataset the term is in cell 1 and its meaning in cell 2, after the row number.
    StudyDataset concepts{QStringLiteral("concepts"), {}, {}, {dsCells({u"1", u"Term", u"용어"})}};
    EXPECT_EQ(Tab::_sendPairs(concepts, {}), (QList<GuardianPair>{{QStringLiteral("Term"), QStringLiteral("용어"), concepts.id}}));
}

TEST_F(DsTabTest, DataFileWithoutTheTabsDatasetShowsThePendingMessage) {
    // The 7 makes the whole file refused, so even the sound entry before it gives no dataset.
    loadDataFile(QByteArrayLiteral("{\"datasets\": [{\"id\": \"a\"}, 7]}"));
    openDs(0);
    EXPECT_TRUE(visible<QLabel>(QStringLiteral("dsPending")));
    EXPECT_EQ(visible<QLabel>(QStringLiteral("dsPending"))->text(), tr("tsPendingData"));
    page.reset();
    loadDatasets({tenRows()});
    // The file is sound this time but holds one dataset, so position 3 has none.
    openDs(3);
    EXPECT_TRUE(visible<QLabel>(QStringLiteral("dsPending")));
    EXPECT_FALSE(screen());
}

TEST_F(DsTabTest, NarrowWindowShowsCardsAndWideATable) {
    const QJsonObject three = dsObject(QStringLiteral("svWorks"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                                       {{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}});
    loadDatasets({tenRows(), three});
    openDs(0, 599);
    ASSERT_TRUE(screen());
    EXPECT_TRUE(screen()->property("cards").toBool());
    EXPECT_FALSE(visible<QWidget>(QStringLiteral("dsHeader")));
    shot(QStringLiteral("cards"));
    // The second dataset has three columns and stays a table at the same 599 pixels.
    page->setTab(5);
    waitRebuilt();
    EXPECT_FALSE(screen()->property("cards").toBool());
    page->resize(600, 700);
    page->setTab(4);
    waitRebuilt();
    EXPECT_FALSE(screen()->property("cards").toBool());
    EXPECT_TRUE(visible<QWidget>(QStringLiteral("dsHeader")));
    // Narrowing the window turns the table into cards by itself.
    page->resize(590, 700);
    // No tab change or rebuild is asked for here; the resize alone must bring the cards.
    EXPECT_TRUE(QTest::qWaitFor([this] { return screen() && screen()->property("cards").toBool(); }, 15000));
}

// A cell is cut from the start of its text; the cut must be where the whole text's would be.
TEST(DsElided, CutsAsTheWholeTextIsCut) {
    const QString latin = QStringLiteral("Cell 5 of row 123 — Tablet of the Branch 42, revealed in Adrianople ").repeated(6);
    const QString korean = QStringLiteral("순례자들이 사막을 건너 아카에 이르렀다 ").repeated(10);
    const QString arabic = QStringLiteral("بسم الله الأمنع الأقدس لوح الحكمة ").repeated(8);
    // Combining accents and joined emoji take several code units for one visible character, so a
    // cut made on a shortened text could easily split one.
    const QString marks = QStringLiteral("a\u0301e\u0301i\u0301o\u0301u\u0301").repeated(30);
    const QString family = QStringLiteral("👨\u200D👩\u200D👧\u200D👦").repeated(40);
    const QString noBlank = QString(400, QLatin1Char('W'));
    const QStringList texts{latin, korean, arabic, marks, family, noBlank, QStringLiteral("short"), QString()};
    for (const int px : {11, 13, 17}) {
        QFont font = QApplication::font();
        font.setPixelSize(px);
        const QFontMetrics fm(font);
        for (const QString& text : texts)
            for (const int width : {0, 6, 40, 82, 160, 400, 1200}) {
                SCOPED_TRACE(QStringLiteral("%1 px, %2 wide: %3").arg(px).arg(width).arg(text.left(12)).toStdString());
                // Qt's result for the full text is the reference, including widths too small for a
                // single letter.
                EXPECT_EQ(Tab::_elided(fm, text, width), fm.elidedText(text, Qt::ElideRight, width));
            }
        // Just past a fit: the text whole, and one letter more cut.
        const QString fits = latin.left(30);
        // At exactly this width the 30 letters must stay whole, while 31 letters must be cut,
        // which catches a comparison that is off by one.
        const int exact = fm.horizontalAdvance(fits);
        EXPECT_EQ(Tab::_elided(fm, fits, exact), fm.elidedText(fits, Qt::ElideRight, exact));
        EXPECT_EQ(Tab::_elided(fm, latin.left(31), exact), fm.elidedText(latin.left(31), Qt::ElideRight, exact));
    }
}

// The table's rules fall on whole pixels: drawn smoothed, each would spread over two columns
// (and cost a scroll frame as much as the cells' text).
TEST_F(DsTabTest, TheTablesRulesAreOnePixelWide) {
    loadDatasets({tenRows()});
    openDs(0);
    QListView* l = rows();
    ASSERT_TRUE(l);
    const QRect r = l->visualRect(l->model()->index(0, 0));
    const QImage shot = l->viewport()->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    // The pixel counts below hold only when one logical pixel is one image pixel.
    ASSERT_EQ(dpr, 1.0);
    // Above the icons and the text of the first row, and left of its icons: only rules and ground.
    const int top = r.top() + 1;
    const QRgb ground = shot.pixel(r.left() + 1, top);
    // Walks along a line of pixels and returns the length of each stretch that differs from the
    // ground, going right at height `at` if `across` is true, else down at column `at`. A rule
    // smeared over two columns would show as a 2.
    const auto runs = [&](bool across, int at, int from, int to) {
        QList<int> out;
        int run = 0;
        for (int i = from; i <= to; ++i) {
            const bool inked = (across ? shot.pixel(i, at) : shot.pixel(at, i)) != ground;
            if (inked) ++run;
            else if (run) {
                out << run;
                run = 0;
            }
        }
        // A stretch that reaches the last pixel has no ground after it to close it.
        if (run) out << run;
        return out;
    };
    const QList<int> columns = runs(true, top, r.left(), r.right());
    // The parentheses matter: QList<int>(3, 1) is three ones, whereas braces would make the list
    // 3, 1.
    EXPECT_EQ(columns, QList<int>(3, 1)) << "three rules between four columns, each one pixel wide";
    const QList<int> below = runs(false, r.left() + 1, r.top(), r.bottom());
    EXPECT_EQ(below, QList<int>{1}) << "one rule under the row";
}

TEST_F(DsTabTest, SearchNarrowsTheListAndTheNoteEditorWritesTheRowIndex) {
    loadDatasets({tenRows()});
    openDs(0);
    auto* search = visible<QLineEdit>(QStringLiteral("dsSearch"));
    ASSERT_TRUE(search);
    // Typing filters the list at once, so the rows are checked without waiting for a rebuild.
    search->setText(QStringLiteral("TERM5"));
    EXPECT_EQ(shownRows(), QList<int>{5});
    EXPECT_EQ(visible<QLabel>(QStringLiteral("dsCount"))->text(), QStringLiteral("1 / 10"));
    EXPECT_EQ(page->state()._query, QStringLiteral("TERM5"));
    search->setText(QStringLiteral("word 2"));
    EXPECT_EQ(shownRows(), QList<int>{2});
    search->setText(QStringLiteral("term"));
    ASSERT_EQ(shownRows().size(), 10);
    // Rows 2 and 5 only, through their notes: row 5 sits second.
    awaitTask(studyDatasetEdits().set(QStringLiteral("concepts"), 2, QStringLiteral("선택")));
    awaitTask(studyDatasetEdits().set(QStringLiteral("concepts"), 5, QStringLiteral("선택")));
    search->setText(QStringLiteral("선택"));
    EXPECT_EQ(shownRows(), (QList<int>{2, 5}));
    // List position 1 is file row 5. An editor that saved under the position would write to row 1
    // instead. The offset lands on the note icon.
    clickRow(1, QPoint(14, 12));
    ASSERT_TRUE(dialogField());
    EXPECT_EQ(dialogField()->toPlainText(), QStringLiteral("선택"));
    shot(QStringLiteral("note-editor"));
    saveDialog(QStringLiteral(" 다섯 "));
    EXPECT_EQ(studyDatasetEdits().of(QStringLiteral("concepts"), 5), QStringLiteral("다섯"));
    EXPECT_EQ(studyDatasetEdits().of(QStringLiteral("concepts"), 2), QStringLiteral("선택"));
    // Cancel writes nothing.
    page->_state()._dsQueryText = QStringLiteral("다섯");
    // The text in the search field and the query applied to the rows are separate state, so both
    // are set before the rebuild. Row 5 no longer matches the earlier query after its note
    // changed.
    page->_setQuery(QStringLiteral("다섯"));
    page->rebuild();
    waitRebuilt();
    ASSERT_EQ(shownRows(), QList<int>{5});
    clickRow(0, QPoint(14, 12));
    ASSERT_TRUE(dialogField());
    dialogField()->setPlainText(QStringLiteral("other"));
    clickInOverlay(QStringLiteral("dsDialogCancel"));
    EXPECT_EQ(studyDatasetEdits().of(QStringLiteral("concepts"), 5), QStringLiteral("다섯"));
}

TEST_F(DsTabTest, EditableCellOpensEmptyForADashAndSavesOrClearsItsReplacement) {
    loadDatasets({tenRows()});
    openDs(0);
    QListView* l = rows();
    ASSERT_TRUE(l);
    // The widths of "concepts" are 3, 12, 12 and 26: column 2 spans 15/53 to 27/53 of the cells.
    const QRect r = l->visualRect(l->model()->index(3, 0));
    const int left = 4 + 48;
    const int cellsW = r.width() - 4 - left;
    // Two fifths is 0.40 of the width, inside column 2, which runs from 15/53 (0.28) to 27/53
    // (0.51).
    const QPoint inCell2(left + cellsW * 2 / 5, 12);
    clickRow(3, inCell2);
    ASSERT_TRUE(dialogField());
    // The dash in the file marks a blank, so the editor must not offer it as text to change.
    EXPECT_EQ(dialogField()->toPlainText(), QString());
    EXPECT_EQ(inOverlay<QLabel>(QStringLiteral("dsDialogTitle"))->text(), QStringLiteral("한국어 음차"));
    shot(QStringLiteral("cell-editor"));
    saveDialog(QStringLiteral("텀"));
    EXPECT_EQ(studyDatasetEdits().cellOf(QStringLiteral("concepts"), 3, 2), QStringLiteral("텀"));
    clickRow(3, inCell2);
    ASSERT_TRUE(dialogField());
    EXPECT_EQ(dialogField()->toPlainText(), QStringLiteral("텀"));
    // Saving an empty text takes the replacement away.
    saveDialog(QString());
    EXPECT_EQ(studyDatasetEdits().cellOf(QStringLiteral("concepts"), 3, 2), QString());
    // The menu of a painted cell copies its whole text.
    awaitTask(studyDatasetEdits().setCell(QStringLiteral("concepts"), 3, 2, QStringLiteral("긴 대체 글")));
    // The edits rebuilt the page: the list is a new one.
    l = rows();
    ASSERT_TRUE(l);
    // Emptied first, so the text found below can only come from the menu action.
    QApplication::clipboard()->clear();
    // The rectangle measured on the earlier list is used again; the page's size and the row's
    // place have not changed.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, r.topLeft() + inCell2, l->viewport()->mapToGlobal(r.topLeft() + inCell2));
    QApplication::sendEvent(l->viewport(), &menuEvent);
    QMenu* menu = l->findChild<QMenu*>(QStringLiteral("dsCopyMenu"));
    ASSERT_TRUE(menu);
    menu->actions().first()->trigger();
    menu->close();
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::clipboard()->text() == QStringLiteral("긴 대체 글"); }, 15000));
    awaitTask(studyDatasetEdits().setCell(QStringLiteral("concepts"), 3, 2, QString()));
    // A column that is not editable opens nothing.
    clickRow(3, QPoint(left + cellsW * 3 / 20, 12));
    // The click was at 3/20, or 0.15, of the width, which is in column 1 between 3/53 (0.06) and
    // 15/53 (0.28).
    settle();
    EXPECT_FALSE(anyOverlay());
}

TEST_F(DsTabTest, CardsTakeTheNumberAsBadgeAndOpenAnEditableBlankFieldEmpty) {
    QJsonObject d = tenRows();
    QJsonArray cols = d.value(QStringLiteral("cols")).toArray();
    cols.append(QStringLiteral("아랍어 원문"));
    d.insert(QStringLiteral("cols"), cols);
    d.insert(QStringLiteral("rtl"), QJsonArray{4});
    QJsonArray fileRows = d.value(QStringLiteral("rows")).toArray();
    QJsonArray first = fileRows[0].toArray();
    first.append(QStringLiteral("كتاب الأقدس"));
    // toArray() returns a copy, so the extended row has to be put back, as do the rows in the
    // object below. The other rows stay one cell shorter than the column list.
    fileRows[0] = first;
    d.insert(QStringLiteral("rows"), fileRows);
    loadDatasets({d});
    openDs(0, 560);
    ASSERT_TRUE(screen() && screen()->property("cards").toBool());
    QListView* l = rows();
    ASSERT_TRUE(l);
    // Below the badge strip: the fields of 용어 and then of the blank, editable 한국어 음차.
    const QPoint inSecondValue(8 + 12 + 48 + 4 + 20, 4 + 8 + 26 + 41 + 15 + 12);
    clickRow(0, inSecondValue);
    ASSERT_TRUE(dialogField());
    EXPECT_EQ(dialogField()->toPlainText(), QString());
    // The title proves that the click reached the second field and not the one above it, and that
    // a blank field can still be clicked.
    EXPECT_EQ(inOverlay<QLabel>(QStringLiteral("dsDialogTitle"))->text(), QStringLiteral("한국어 음차"));
    clickInOverlay(QStringLiteral("dsDialogCancel"));
    shot(QStringLiteral("cards-rtl"));
}

TEST_F(DsTabTest, UserRowsAreAddedUnlessBlankAndRemoved) {
    Preferences::instance().remove(StudyUserRows::_key(QStringLiteral("concepts")));
    loadDatasets({tenRows()});
    openDs(0);
    ASSERT_TRUE(visible<QWidget>(QStringLiteral("dsUserRows")));
    // The page must have asked for the stored user rows before they are counted, or a late load
    // could change the number.
    EXPECT_TRUE(QTest::qWaitFor([this] { return page->state()._dsUserRowsAsked.contains(QStringLiteral("concepts")); }, 15000));
    // Later checks are relative to this count, because the fixture does not reset the user-row
    // store.
    const int before = int(studyUserRows().of(QStringLiteral("concepts")).size());
    QList<QLineEdit*> fields = visible<QWidget>(QStringLiteral("dsUserRows"))->findChildren<QLineEdit*>(QStringLiteral("dsUserField"));
    ASSERT_EQ(fields.size(), 4);
    fields[0]->setText(QStringLiteral("  "));
    visible<QPushButton>(QStringLiteral("dsUserAdd"))->click();
    settle();
    // A row of nothing but blanks is refused, and the typed text stays in its field.
    EXPECT_EQ(studyUserRows().of(QStringLiteral("concepts")).size(), before);
    EXPECT_EQ(fields[0]->text(), QStringLiteral("  "));
    fields[1]->setText(QStringLiteral(" Mercy "));
    fields[2]->setText(QStringLiteral("자비\x01\x02"));
    visible<QPushButton>(QStringLiteral("dsUserAdd"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return studyUserRows().of(QStringLiteral("concepts")).size() == before + 1; }, 15000));
    waitRebuilt();
    // The cells are trimmed, control characters are kept, and the empty fields are stored too, so
    // that each value stays under its column.
    EXPECT_EQ(studyUserRows().of(QStringLiteral("concepts")).last(),
              (QStringList{QString(), QStringLiteral("Mercy"), QStringLiteral("자비\x01\x02"), QString()}));
    EXPECT_TRUE(visible<QLabel>(QStringLiteral("dsUserRowsTitle"))->text().endsWith(QStringLiteral("(%1)").arg(before + 1)));
    // The fields are looked up again because adding the row rebuilt the page.
    for (QLineEdit* f : visible<QWidget>(QStringLiteral("dsUserRows"))->findChildren<QLineEdit*>(QStringLiteral("dsUserField")))
        EXPECT_TRUE(f->text().isEmpty());
    // The user rows are not rows of the list.
    EXPECT_EQ(shownRows().size(), 10);
    shot(QStringLiteral("user-rows"));
    const QList<QToolButton*> removes = visible<QWidget>(QStringLiteral("dsUserRows"))->findChildren<QToolButton*>(QStringLiteral("dsUserRowRemove"));
    ASSERT_FALSE(removes.isEmpty());
    // The last button belongs to the row just added, so rows that were there before stay.
    removes.last()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return studyUserRows().of(QStringLiteral("concepts")).size() == before; }, 15000));
}

TEST_F(DsTabTest, SendReplacesTheDatasetsPairsInTheStoredAnthology) {
    QJsonObject ge = dsObject(QStringLiteral("guardianEnglish"), {QStringLiteral("수호자 선정 언어"), QStringLiteral("현대 영어"),
                                                                  QStringLiteral("한국어 의미"), QStringLiteral("어원 분류")},
                              {{QStringLiteral("Grace"), QString(), QStringLiteral("은총"), QStringLiteral("라틴어")},
                               {QStringLiteral("grace"), QString(), QStringLiteral("은혜"), QStringLiteral("라틴어")},
                               {QStringLiteral("Zeal"), QString(), QStringLiteral("열심"), QStringLiteral("그리스어")}});
    loadDatasets({ge});
    awaitTask(guardianAnthology().ensureLoaded());
    // A pair from another dataset, which sending must leave in place.
    awaitTask(guardianAnthology().setFrom(QStringLiteral("concepts"), {{QStringLiteral("Other"), QStringLiteral("다른"), QStringLiteral("concepts")}}));
    openDs(0);
    ASSERT_TRUE(visible<QPushButton>(QStringLiteral("dsSend")));
    // The second round shows that sending again replaces this dataset's pairs and does not add
    // them twice.
    for (int round = 0; round < 2; ++round) {
        visible<QPushButton>(QStringLiteral("dsSend"))->click();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !snack().isEmpty(); }, 15000));
        // Three file rows give 2 pairs, because "Grace" and "grace" count as one term.
        EXPECT_EQ(snack(), L10nService::instance().t(QStringLiteral("gcSent"), {{QStringLiteral("n"), QStringLiteral("2")}}));
        QList<GuardianPair> stored;
        QSet<QString> seen;
        // Reads the text in the preferences and not the store's memory, so it proves that the
        // pairs were written.
        GuardianAnthologyStore::readPairs(Preferences::instance().getString(GuardianAnthologyStore::key()).value_or(QString()),
                                          stored, seen);
        const QList<GuardianPair> expected{{QStringLiteral("Other"), QStringLiteral("다른"), QStringLiteral("concepts")},
                                           {QStringLiteral("Grace"), QStringLiteral("은총"), QStringLiteral("guardianEnglish")},
                                           {QStringLiteral("Zeal"), QStringLiteral("열심"), QStringLiteral("guardianEnglish")}};
        EXPECT_EQ(stored, expected) << round;
        // The message is closed so that the next round waits for a new one and does not accept
        // this one.
        SnackBarHost::of(page.get())->current()->close();
        settle();
    }
    // The category picker counts the file's rows.
    EXPECT_EQ(visible<QLabel>(QStringLiteral("studyCatCaption"))->text(), tr("geCatAll") + QStringLiteral(" 3"));
    page->_state()._dsCat = QStringLiteral("그리스어");
    page->rebuild();
    waitRebuilt();
    EXPECT_EQ(shownRows(), QList<int>{2});
    shot(QStringLiteral("guardian-english-table"));
}

TEST_F(DsTabTest, ExportSuggestsTheSafeIdAndWritesEveryRow) {
    QJsonObject d = tenRows();
    d.insert(QStringLiteral("id"), QStringLiteral("svWorks/../x"));
    loadDatasets({d});
    awaitTask(studyDatasetEdits().set(QStringLiteral("svWorks/../x"), 9, QStringLiteral("끝")));
    dialogs->saveAnswer = file(QStringLiteral("out.txt"));
    openDs(0);
    // The search leaves a single row on screen, yet the export must contain all ten.
    visible<QLineEdit>(QStringLiteral("dsSearch"))->setText(QStringLiteral("term1"));
    visible<QToolButton>(QStringLiteral("studyExportButton"))->click();
    EXPECT_TRUE(QTest::qWaitFor([this] { return QFileInfo::exists(file(QStringLiteral("out.txt"))); }, 15000));
    EXPECT_EQ(dialogs->saveSuggested, QStringLiteral("svWorks_.._x.txt"));
    QFile f(file(QStringLiteral("out.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // Ten rows give ten lines, so there is no line break after the last one.
    ASSERT_EQ(lines.size(), 10);
    // The dash in the third column is left out, so the line has three fields and no empty one
    // between them.
    EXPECT_EQ(lines[0], QStringLiteral("0\tterm0\tWord 0"));
    EXPECT_EQ(lines[9], QStringLiteral("9\tterm9\tWord 9\t끝"));
}

} // namespace
} // namespace zelvora::test
