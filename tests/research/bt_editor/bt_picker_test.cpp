/*
 * Tests the title button and the popup it opens for choosing a book, from the pure functions that
 * compute geometry and rows up to whole popups worked with the mouse. The button is given the
 * books, a title function and a callback; the callback records chosen ids in `chosen`. open()
 * starts the popup's coroutine and waits until it has faded in. The rows come from the store, the
 * filter and the collapsed set together, so tests change one of these and compare the short row
 * form. The last part opens the editor over the picker to show that both follow the same store.
 */
#include "research/bt_editor/bt_editor_fixture.h"

#include "ui/common/sheets/modal_overlay.h"
#include "ui/research/bt_editor.h"
#include "ui/research/bt_picker.h"
#include "ui/research/tree/bt_labels.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace zelvora::test {
namespace {

// P holds Q and p1, Q holds q1; R holds r1 and r2; E is empty. Tags on p1, q1 and r1.
const char* const kPickerTree = R"({"folders":[
    {"id":"P","name":"Pauline","order":0},{"id":"Q","name":"Questions","parent":"P","order":0},
    {"id":"E","name":"Empty","order":1},{"id":"R","name":"Rest","order":2}],
  "placement":{"p1":{"folder":"P","order":0},"q1":{"folder":"Q","order":0},"r2":{"folder":"R","order":1},
    "r1":{"folder":"R","order":0}},
  "tagTypes":["저자","장소"],
  "tags":{"p1":[{"type":"저자","value":"Paul"},{"type":"장소","value":"Rome"}],
          "q1":[{"type":"저자","value":"Luke"}],"r1":[{"type":"저자","value":"Paul"},{"type":"장소","value":"Ephesus"}]}})";

// Supplies the button, the popup and five books, among them one with no place in kPickerTree.
class BtPickerTest : public BtScreenTest {
  protected:
    QString titleOf(const SrBook& b) const { return b.titleKo.isEmpty() ? b.titleEn : b.titleKo; }
    BtTitleOf titles() {
        // The function refers to this test object, which outlives the buttons because TearDown
        // deletes whatever is still on the page.
        return [this](const SrBook& b) { return titleOf(b); };
    }
    // A title button at the page's top left, over these books with `current` open.
    BookTreeButton* button(const QList<SrBook>& list, std::optional<SrBook> current) {
        // The page owns the button. Its bottom edge is at 10 + 30 = 40, which puts the popup's top
        // at 42.
        auto* b = new BookTreeButton(list, titles(), current, [this](const QString& uid) { chosen.append(uid); }, &page);
        b->setGeometry(40, 10, 300, 30);
        b->show();
        return b;
    }
    // The popup once it has faded in whole.
    BtPicker* open(BookTreeButton* b) {
        // A popup that was just finished may take a moment to go. Opening before that could make
        // waitFor return the old one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page.findChild<BtPicker*>(); }, 10000)) << "the last popup is gone";
        auto t = b->_open();
        Q_UNUSED(t);
        BtPicker* picker = waitFor<BtPicker>();
        const bool faded = picker && QTest::qWaitFor([&] {
            // The effect is read again on each poll, and a panel without one does not count as
            // faded in.
            auto* fade = qobject_cast<QGraphicsOpacityEffect*>(ModalOverlay::of(picker)->panel()->graphicsEffect());
            return fade && fade->opacity() == 1.0;
        }, 10000);
        EXPECT_TRUE(faded);
        return picker;
    }
    // The order differs from the tree's on purpose, so a flat list and a tree list can be told
    // apart. u1 is in no folder and makes the unsorted group appear.
    QList<SrBook> five = {book("r1", "", "Rest one"), book("q1", "질문", "Questions one"), book("p1", "바울 서신", "Pauline letter"),
                          book("u1", "", "Unplaced"), book("r2", "", "Rest two")};
    QStringList chosen;
};

TEST_F(BtPickerTest, ThePopupKeepsItsClamps) {
    struct Case {
        const char* name;
        QRect button;
        QSize screen;
        int wanted;
        QRect want;
    };
    // The top is the button's bottom plus 2: 20 + 30 + 2 = 52. At the right edge the left side
    // becomes 1200 - 470 - 8 = 722. Tall content gets 500 - 52 - 16 = 432. On the short screen 400
    // - 332 - 16 leaves 52, so the lower limit of 220 applies, even though the popup then runs
    // past the screen. A screen 10 wide would give 10 - 16, which is raised to 0.
    const Case cases[] = {
        {"wide screen: 470 wide at the button, 2 below it", {100, 20, 200, 30}, {1200, 800}, 300, {100, 52, 470, 300}},
        {"narrow screen: the width less 16, kept 8 from the left", {0, 20, 200, 30}, {400, 800}, 300, {8, 52, 384, 300}},
        {"near the right edge: kept 8 from it", {1000, 20, 150, 30}, {1200, 800}, 300, {722, 52, 470, 300}},
        {"tall content: up to the screen less its top less 16", {100, 20, 200, 30}, {1200, 500}, 2000, {100, 52, 470, 432}},
        {"short screen: never limited below 220", {100, 300, 200, 30}, {1200, 400}, 2000, {100, 332, 470, 220}},
        {"screen narrower than 16: no width, left at 8", {50, 0, 10, 10}, {10, 300}, 100, {8, 12, 0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(btPickerGeometry(c.button, c.screen, c.wanted), c.want);
    }
}

TEST_F(BtPickerTest, RowsFollowTheTreeTheFilterAndTheCollapsedSet) {
    struct Case {
        const char* name;
        const char* json;
        QList<SrBook> books;
        BtFilter filter;
        QSet<QString> collapsed;
        QStringList want;
    };
    const QList<SrBook> placed = {book("p1"), book("q1"), book("r1"), book("r2")};
    // Values of one type widen the result and different types narrow it: Paul matches p1 and r1,
    // but Paul with Rome leaves p1, as r1 has Ephesus. Counts follow the filter, so Pauline drops
    // from 2 to 1 once q1 is out. Collapsing P also hides Q and its book, yet the count stays 2.
    // Without folders there is no unsorted row either.
    const Case cases[] = {
        {"no folders: the books flat in the screen's order", "{}", five, {}, {}, {"r1@0", "q1@0", "p1@0", "u1@0", "r2@0"}},
        {"folders, empty ones too, then the unsorted group", kPickerTree, five, {}, {},
         {"[Pauline]@0:2", "[Questions]@1:1", "q1@2", "p1@1", "[Empty]@0:0", "[Rest]@0:2", "r1@1", "r2@1", "[Unsorted]@0:1", "u1@1"}},
        {"every book in a folder: no unsorted group", kPickerTree, placed, {}, {},
         {"[Pauline]@0:2", "[Questions]@1:1", "q1@2", "p1@1", "[Empty]@0:0", "[Rest]@0:2", "r1@1", "r2@1"}},
        {"a filter leaves out folders without a match", kPickerTree, five, {{"저자", {"Paul"}}}, {},
         {"[Pauline]@0:1", "p1@1", "[Rest]@0:1", "r1@1"}},
        {"two values of one type: either", kPickerTree, five, {{"저자", {"Paul", "Luke"}}}, {},
         {"[Pauline]@0:2", "[Questions]@1:1", "q1@2", "p1@1", "[Rest]@0:1", "r1@1"}},
        {"values of two types: both", kPickerTree, five, {{"저자", {"Paul"}}, {"장소", {"Rome"}}}, {}, {"[Pauline]@0:1", "p1@1"}},
        {"an empty set is no filter", kPickerTree, placed, {{"저자", {}}}, {},
         {"[Pauline]@0:2", "[Questions]@1:1", "q1@2", "p1@1", "[Empty]@0:0", "[Rest]@0:2", "r1@1", "r2@1"}},
        {"a filter that matches nothing: no row", kPickerTree, five, {{"저자", {"Nobody"}}}, {}, {}},
        {"collapsed folder and unsorted group keep their rows only", kPickerTree, five, {}, {"P", kBtUnsortedId},
         {"[Pauline]@0:2", "[Empty]@0:0", "[Rest]@0:2", "r1@1", "r2@1", "[Unsorted]@0:1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        decode(c.json);
        EXPECT_EQ(rowShape(btTreeRows(store(), c.books, c.filter, c.collapsed, BtTreeStyle::picker, _unsortedName())), c.want);
    }
}

TEST_F(BtPickerTest, ABookChoiceReachesTheScreenUnlessItIsTheOpenBook) {
    decode(kPickerTree);
    BookTreeButton* b = button(five, five[0]);
    EXPECT_EQ(b->text(), "Rest one");
    struct Case {
        const char* name;
        QString tap;
        QStringList want;
    };
    const Case cases[] = {{"the open book: closes, no call", "r1", {}}, {"another book: handed on", "q1", {"q1"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chosen.clear();
        // The popup deletes itself when it closes. The QPointer then turns null, which is the sign
        // the test waits for.
        QPointer<BtPicker> picker = open(b);
        ASSERT_TRUE(picker);
        const auto& rows = picker->rows();
        const auto it = std::find_if(rows.cbegin(), rows.cend(), [&](const BtTreeRow& r) { return r.id == c.tap; });
        ASSERT_NE(it, rows.cend());
        tapRow(picker->list(), int(it - rows.cbegin()));
        QTRY_VERIFY_WITH_TIMEOUT(!picker, 10000);
        // The choice may be handed on after the popup has gone, so events run before `chosen` is
        // compared. That also gives an unwanted call for the open book time to show up.
        QCoreApplication::processEvents();
        EXPECT_EQ(chosen, c.want);
    }
}

TEST_F(BtPickerTest, AButtonWithoutASizeOpensNothing) {
    BookTreeButton* b = button(five, std::nullopt);
    // With no size there is no place to put a popup under, so the coroutine has to end without
    // making one. Events are run before the check, in case one were made late.
    b->resize(0, 0);
    auto t = b->_open();
    Q_UNUSED(t);
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.findChild<BtPicker*>());
    EXPECT_EQ(b->text(), "");
}

TEST_F(BtPickerTest, ThePopupSitsUnderTheButtonClearAndFadesIn) {
    decode(kPickerTree);
    BookTreeButton* b = button(five, five[2]);
    BtPicker* picker = open(b);
    ASSERT_TRUE(picker);
    auto* overlay = ModalOverlay::of(picker);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->panel()->geometry().topLeft(), QPoint(40, 42));
    EXPECT_EQ(overlay->panel()->width(), 470);
    // Clear backdrop: what lies under it still shows.
    const QImage shot = page.grab().toImage();
    // The popup ends at x 40 + 470 = 510, so this point is covered by the backdrop alone. Having
    // the plain window colour there means the backdrop adds no shade, unlike the editor's.
    EXPECT_EQ(shot.pixelColor(1100, 700), page.palette().color(QPalette::Window));
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(overlay->panel()->graphicsEffect());
    ASSERT_TRUE(fade);
    QTRY_VERIFY_WITH_TIMEOUT(fade->opacity() == 1.0, 10000);
    shoot(QStringLiteral("bt_picker_filter_unsorted_en.png"));
    overlay->finish();
}

// Separates what lasts from what does not: the collapsed set is kept in the store and survives the
// popup, while the filter belongs to one popup and starts empty in the next.
TEST_F(BtPickerTest, ChipsFilterAndClearAndTheCollapsedSetOutlivesThePopup) {
    decode(kPickerTree);
    BookTreeButton* b = button(five, std::nullopt);
    BtPicker* picker = open(b);
    ASSERT_TRUE(picker);
    QStringList labels;
    for (QToolButton* c : picker->chips()) labels.append(c->text());
    // Chips are sorted by type and then by value. The built-in type is shown translated, and the
    // other keeps its stored name in English too. Index 3 is therefore Rome, which p1 alone has.
    EXPECT_EQ(labels, QStringList({"Author: Luke", "Author: Paul", "장소: Ephesus", "장소: Rome"}));
    EXPECT_FALSE(picker->clearButton());
    EXPECT_EQ(picker->countLabel()->text(), "5 books");
    picker->chips()[3]->click();
    QTRY_VERIFY_WITH_TIMEOUT(rowShape(picker->rows()) == QStringList({"[Pauline]@0:1", "p1@1"}), 10000);
    ASSERT_TRUE(picker->clearButton());
    picker->clearButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(picker->filter().isEmpty(), 10000);
    // Four folders, the unsorted row and five books make ten rows.
    EXPECT_EQ(picker->rows().size(), 10);
    // "Nobody" has no chip, so the value is set directly to reach a filter without matches.
    picker->toggleValue("저자", "Nobody", true);
    EXPECT_TRUE(picker->emptyLabel()->isVisible());
    EXPECT_EQ(picker->emptyLabel()->text(), "No matching books");
    // Brings the rows back, so that row 0 is Pauline again and the tap collapses it.
    picker->clearFilter();
    tapRow(picker->list(), 0);
    EXPECT_TRUE(store().collapsed().contains("P"));
    // Leaves a filter switched on at closing; the reopened popup must not have it.
    picker->toggleValue("저자", "Paul", true);
    ModalOverlay::of(picker)->finish();
    QTRY_VERIFY_WITH_TIMEOUT(!page.findChild<BtPicker*>(), 10000);

    picker = open(b);
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->filter().isEmpty());
    EXPECT_EQ(rowShape(picker->rows()).first(), "[Pauline]@0:2");
    // Row 1 is Empty because the collapsed Pauline hides everything inside it.
    EXPECT_EQ(rowShape(picker->rows())[1], "[Empty]@0:0");
    // The picker follows the store while it is open.
    store().moveBook("u1", "E", five);
    EXPECT_EQ(rowShape(picker->rows())[1], "[Empty]@0:1");
    ModalOverlay::of(picker)->finish();
}

TEST_F(BtPickerTest, FlatNoFilterAndNoMatchShots) {
    const char* langs[] = {"en", "ko"};
    for (const char* lang : langs) {
        SCOPED_TRACE(lang);
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        decode("{}");
        BookTreeButton* b = button(five, five[1]);
        BtPicker* picker = open(b);
        ASSERT_TRUE(picker);
        // isVisibleTo asks about the bar itself relative to the picker, not about whether the
        // whole chain of parents is on screen.
        EXPECT_FALSE(picker->filterBar()->isVisibleTo(picker));
        EXPECT_EQ(rowShape(picker->rows()), QStringList({"r1@0", "q1@0", "p1@0", "u1@0", "r2@0"}));
        EXPECT_EQ(picker->countLabel()->text(), QString(lang) == "ko" ? "책 5" : "5 books");
        shoot(QStringLiteral("bt_picker_flat_%1.png").arg(lang));
        ModalOverlay::of(picker)->finish();
        QTRY_VERIFY_WITH_TIMEOUT(!page.findChild<BtPicker*>(), 10000);
        // The tree is replaced while no popup is open; the button itself is kept, so the next
        // popup has to read the store anew.
        decode(kPickerTree);
        picker = open(b);
        ASSERT_TRUE(picker);
        picker->toggleValue("저자", "Nobody", true);
        EXPECT_EQ(picker->emptyLabel()->text(), QString(lang) == "ko" ? "맞는 책이 없습니다" : "No matching books");
        shoot(QStringLiteral("bt_picker_no_match_%1.png").arg(lang));
        ModalOverlay::of(picker)->finish();
        QTRY_VERIFY_WITH_TIMEOUT(!page.findChild<BtPicker*>(), 10000);
        if (QString(lang) == "ko") {
            picker = open(b);
            ASSERT_TRUE(picker);
            EXPECT_EQ(picker->chips()[0]->text(), "저자: Luke");
            shoot(QStringLiteral("bt_picker_filter_unsorted_ko.png"));
            ModalOverlay::of(picker)->finish();
        }
        // Both rounds put their button at the same place on the page, so the old one is removed
        // first.
        delete b;
    }
}

TEST_F(BtPickerTest, OrganizeOpensTheEditorOverThePickerWhichFollowsItsChanges) {
    decode(kPickerTree);
    BtPicker* picker = open(button(five, std::nullopt));
    ASSERT_TRUE(picker);
    picker->organizeButton()->click();
    BtEditor* editor = waitFor<BtEditor>();
    ASSERT_TRUE(editor);
    // The editor gets the picker's whole book list in the same order, including the unsorted u1.
    EXPECT_EQ(editor->_books(), five);
    EXPECT_TRUE(picker->isVisible());
    store().moveBook("u1", "E", five);
    // Pauline, Questions, q1 and p1 come first, so Empty is row 4. Its count goes from 0 to 1
    // while the editor still lies over the picker.
    EXPECT_EQ(rowShape(picker->rows())[4], "[Empty]@0:1");
    ModalOverlay::of(editor)->finish();
    // Closing the editor must not take the picker along, which is why its visibility is checked
    // again afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(!page.findChild<BtEditor*>(), 10000);
    EXPECT_TRUE(picker->isVisible());
    ModalOverlay::of(picker)->finish();
}

TEST_F(BtPickerTest, NamesAndValuesShowAsPlainText) {
    decode(R"({"folders":[{"id":"A","name":"<b>bold</b>"}],"placement":{"p1":{"folder":"A"}},
               "tags":{"p1":[{"type":"<i>t</i>","value":"a&b"}]}})");
    BtPicker* picker = open(button(five, std::nullopt));
    ASSERT_TRUE(picker);
    auto* name = picker->list()->cellWidget(0)->findChild<QLabel*>(QStringLiteral("btPickerName"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    // On a button a single "&" marks a shortcut letter and is not drawn, so it is doubled to show
    // one. The type appears here although the tree has no "tagTypes" entry for it.
    EXPECT_EQ(picker->chips()[0]->text(), "<i>t</i>: a&&b");
    ModalOverlay::of(picker)->finish();
}

} // namespace
} // namespace zelvora::test
