/*
 * Checks the narrow-screen ways to choose a book: the grouping of books under folders, the sheet
 * with its adjustable text size, the button that opens the sheet, and the dropdown. Both lists
 * show the same order, with folder headers that cannot be chosen between the books. The sheet is a
 * coroutine over a shared page, so the fixture opens it, records picks and closing in its members,
 * and the tests wait for those. The text size passes through Preferences, which several tests
 * replace or fill before the sheet opens.
 */
#include "research/book_tree/book_tree_fixture.h"

#include "support/await_task.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/research/tree/bt_labels.h"
#include "ui/research/tree/bt_phone_book_button.h"
#include "ui/research/tree/bt_phone_book_sheet.h"
#include "ui/research/tree/bt_phone_dropdown.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include "support/qtry.h"

namespace zelvora::test {
namespace {

// A tree of five listed books: P holds Q and p1, Q holds q1, E and its child E2 hold none of them.
const char* const kTree = R"({"folders":[
    {"id":"P","name":"Pauline","order":0},{"id":"Q","name":"Questions","parent":"P","order":0},
    {"id":"E","name":"Empty","order":1},{"id":"E2","name":"Empty too","parent":"E","order":0},
    {"id":"R","name":"Rest","order":2}],
  "placement":{"p1":{"folder":"P","order":0},"q1":{"folder":"Q","order":0},"r2":{"folder":"R","order":1},
    "r1":{"folder":"R","order":0},"x":{"folder":"E2","order":0}},
  "tags":{"p1":[{"type":"저자","value":"Paul"},{"type":"장소","value":"Rome"}]}})";

// Turns entries into short strings so that a whole list compares at once: a book becomes uid@depth
// and a header [name]@depth, for example "q1@2" and "[Questions]@1".
QStringList btShape(const QList<BtEntry>& entries) {
    QStringList out;
    for (const BtEntry& e : entries)
        out.append(e.book ? QStringLiteral("%1@%2").arg(e.book->bookUid).arg(e.depth)
                          : QStringLiteral("[%1]@%2").arg(e.header).arg(e.depth));
    return out;
}

// Keeps the page and the record of picks alive for the sheet's coroutine, which writes to them
// through a plain pointer.
class BtPhone : public BookTreeTest {
  protected:
    void SetUp() override {
        BookTreeTest::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        page.resize(390, 780);
        page.show();
    }
    void TearDown() override {
        // Delivering one event can post another, so several rounds are run while the page still
        // exists. Deferred deletions are asked for by type, because the plain call does not force
        // them outside an event loop.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Opens the sheet over the narrow page; the sheet once it is shown.
    BtPhoneBookSheet* openSheet(const QList<SrBook>& list, std::optional<QString> selected) {
        // Both are reset on each call, so a test that opens the sheet twice does not see the first
        // closing as the second.
        chosen.clear();
        closed = false;
        // The fixture is passed as a parameter and not captured, since the lambda object is gone
        // before the sheet closes.
        auto run = [](QWidget* p, QList<SrBook> l, std::optional<QString> s, BtPhone* t) -> QCoro::Task<> {
            std::function<void(const QString&)> pick = [t](const QString& uid) { t->chosen.append(uid); };
            co_await btPhoneBookSheet(p, l, pick, s);
            // Reached only after the sheet has finished, which makes `closed` the signal for tests
            // that the coroutine is done.
            t->closed = true;
        };
        auto task = run(&page, list, selected, this);
        Q_UNUSED(task);
        BtPhoneBookSheet* sheet = nullptr;
        const bool shown = QTest::qWaitFor([&] { return (sheet = page.findChild<BtPhoneBookSheet*>()) && sheet->isVisible(); }, 10000);
        // A function that returns a value cannot use ASSERT, so a failure is recorded here and the
        // callers check the pointer themselves.
        EXPECT_TRUE(shown);
        return sheet;
    }
    void shoot(const QString& name) {
        // Lets pending layout and paint work finish before the picture is taken.
        QCoreApplication::processEvents();
        ASSERT_TRUE(page.grab().save(screenshotFolder() + QLatin1Char('/') + name));
    }
    // The order differs from the tree's on purpose, so flat and grouped results can be told apart.
    // u1 has no place in the tree; x has one there but is not in this list.
    QList<SrBook> five = {book("r1", "", "Rest one"), book("q1", "질문", "Questions one"), book("p1", "바울 서신", "Pauline letter"),
                          book("u1", "", "Unplaced"), book("r2", "", "Rest two")};
    QWidget page;
    QStringList chosen;
    bool closed = false;
};

// With the full tree, Pauline first shows its subfolder Questions with q1 at depth 2, then its own
// p1 at depth 1. Empty and its child are left out, because x is not among the books given. u1
// comes last under the unsorted header.
TEST_F(BtPhone, GroupingFollowsTheTreeAndHidesWhatHoldsNone) {
    struct Case {
        const char* name;
        const char* json;
        QList<SrBook> books;
        QStringList want;
    };
    const Case cases[] = {
        {"no folders: flat, in the host's order", "{}", five, {"r1@0", "q1@0", "p1@0", "u1@0", "r2@0"}},
        {"folders holding none of the books: flat", R"({"folders":[{"id":"A","name":"A"}],"placement":{"zz":{"folder":"A"}}})",
         five, {"r1@0", "q1@0", "p1@0", "u1@0", "r2@0"}},
        {"subfolders before own books, empty folders hidden, unsorted last", kTree, five,
         {"[Pauline]@0", "[Questions]@1", "q1@2", "p1@1", "[Rest]@0", "r1@1", "r2@1", "[Unsorted]@0", "u1@1"}},
        {"every book placed: no unsorted header", kTree, books({"p1", "r2"}), {"[Pauline]@0", "p1@1", "[Rest]@0", "r2@1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads its own tree, replacing that of the case before.
        decode(c.json);
        EXPECT_EQ(btShape(btGroupEntries(store(), c.books, _unsortedName())), c.want);
    }
}

// A stored value outside the range is not clamped but replaced: 24.5 and 10 both give 15, not 24
// and 11. An integer is accepted as a number, while the text "20" is not parsed.
TEST_F(BtPhone, TheSizeIsReadAsANumberWithinItsRangeOrElse15) {
    struct Case {
        const char* name;
        std::function<void(Preferences&)> store;
        double want;
    };
    const Case cases[] = {
        {"absent", [](Preferences&) {}, 15},
        {"stored", [](Preferences& p) { p.setDouble(kBtSheetFsKey, 20.5); }, 20.5},
        {"a whole number", [](Preferences& p) { p.setInt(kBtSheetFsKey, 12); }, 12},
        {"text", [](Preferences& p) { p.setString(kBtSheetFsKey, "20"); }, 15},
        {"too large", [](Preferences& p) { p.setDouble(kBtSheetFsKey, 24.5); }, 15},
        {"too small", [](Preferences& p) { p.setDouble(kBtSheetFsKey, 10); }, 15},
        {"not a number", [](Preferences& p) { p.setDouble(kBtSheetFsKey, std::nan("")); }, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store for each case keeps the value of one from reaching the next.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        c.store(Preferences::instance());
        EXPECT_EQ(btReadSheetFs(), c.want);
    }
    // The default must also come back when the store is the failing one.
    Preferences::setInstance(std::make_unique<FailingPreferences>());
    EXPECT_EQ(btReadSheetFs(), 15);
}

TEST_F(BtPhone, TheSizeStaysBetween11And24AndIsStoredAtEachChange) {
    BtPhoneBookSheet* sheet = openSheet(five, std::nullopt);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->fontSize(), 15);
    // The sheet takes 85 percent of the page's height, so 663 for a page 780 high.
    EXPECT_EQ(sheet->height(), int(page.height() * 0.85));
    struct Step {
        const char* name;
        std::function<void()> act;
        double want;
    };
    // The steps build on one another: 15 goes to 11, stays there, then to 12, 24, 24 and back to
    // 11. Unlike a bad stored value, a size set in the sheet is clamped, so setFs(3) gives 11.
    // Reordering the steps changes the expected sizes.
    const Step steps[] = {
        {"slider to the floor", [&] { sheet->slider()->setValue(11); }, 11},
        {"smaller at 11", [&] { QTest::mouseClick(sheet->smallerButton(), Qt::LeftButton); }, 11},
        {"larger", [&] { QTest::mouseClick(sheet->largerButton(), Qt::LeftButton); }, 12},
        {"slider beyond its end", [&] { sheet->slider()->setValue(40); }, 24},
        {"larger at 24", [&] { QTest::mouseClick(sheet->largerButton(), Qt::LeftButton); }, 24},
        {"set below", [&] { sheet->setFs(3); }, 11},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(sheet->fontSize(), s.want);
        EXPECT_EQ(sheet->slider()->value(), qRound(s.want));
        // Read after every step, so the size has to be stored at the change itself and not only
        // when the sheet closes.
        EXPECT_EQ(Preferences::instance().getDouble(kBtSheetFsKey), s.want);
    }
    // Closes the sheet with an empty result. No book was tapped, so nothing may have been picked.
    ModalOverlay::finishFrom(sheet, {});
    QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(BtPhone, ASizeSetInTheSheetIsUsedAfterARestart) {
    const QString file = QDir(TempHome::current()->path()).filePath(QStringLiteral("restart/shared_preferences.json"));
    // The folder is made beforehand, so the write does not depend on the store creating it.
    QDir().mkpath(QFileInfo(file).absolutePath());
    Preferences::setInstance(std::make_unique<JsonFilePreferences>(file));
    BtPhoneBookSheet* sheet = openSheet(five, std::nullopt);
    ASSERT_TRUE(sheet);
    sheet->setFs(19);
    ModalOverlay::finishFrom(sheet, {});
    QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
    // The closed sheet must be gone before the next openSheet(), whose findChild could otherwise
    // find the old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The store read afresh from its file, as at the next start.
    Preferences::setInstance(std::make_unique<JsonFilePreferences>(file));
    sheet = openSheet(five, std::nullopt);
    ASSERT_TRUE(sheet);
    // 19 can only have come from the file, as the new store started without it and the default is
    // 15.
    EXPECT_EQ(sheet->fontSize(), 19);
    ModalOverlay::finishFrom(sheet, {});
    QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
}

TEST_F(BtPhone, TheButtonShowsTheSelectedBookAndATapOnAnotherBookSelectsIt) {
    decode(kTree);
    // The prefix shows that the button takes its text from this callback and not from the book
    // directly.
    const auto titleOf = [](const SrBook& b) { return QStringLiteral("T:") + b.titleEn; };
    QStringList picked;
    const auto onSelect = [&picked](const QString& uid) { picked.append(uid); };
    // The button is a child of the page but owned here. Deleting a child removes it from its
    // parent, so the page does not delete it again.
    std::unique_ptr<BtPhoneBookButton> unknown(btPhoneBookButton(five, &page, onSelect, QStringLiteral("nobody"), titleOf));
    EXPECT_EQ(unknown->text(), "Choose a book");
    std::unique_ptr<BtPhoneBookButton> button(btPhoneBookButton(five, &page, onSelect, QStringLiteral("q1"), titleOf));
    EXPECT_EQ(button->text(), "T:Questions one");
    button->setGeometry(0, 0, 390, 40);
    button->show();

    // q1 is already selected, so tapping it closes the sheet without a call to onSelect. r2 is
    // another book and must be reported, which leaves exactly one pick after both rounds.
    for (const QString& tap : {QStringLiteral("q1"), QStringLiteral("r2")}) {
        SCOPED_TRACE(tap.toStdString());
        QTest::mouseClick(button.get(), Qt::LeftButton);
        BtPhoneBookSheet* sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((sheet = page.findChild<BtPhoneBookSheet*>()) && sheet->isVisible(), 10000);
        int row = -1;
        // Headers also take up rows, so the row has to be looked up: r2 is the fifth book of the
        // list but stands at row 6.
        for (int i = 0; i < sheet->entries().size(); ++i)
            if (sheet->entries()[i].book && sheet->entries()[i].book->bookUid == tap) row = i;
        ASSERT_GE(row, 0);
        // A row has a cell widget only while it is in view, so it is scrolled to the middle before
        // the cell is fetched.
        sheet->list()->scrollToRow(row, 0.5);
        QWidget* cell = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((cell = sheet->list()->cellWidget(row)) && cell->isVisible(), 10000);
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, cell->height() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isVisible(), 10000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Waits, because the pick may arrive after the sheet has been hidden.
    QTRY_COMPARE_WITH_TIMEOUT(picked, QStringList{"r2"}, 10000);
}

// No tree is loaded, so the 500 books form a flat list without headers and the number of entries
// equals the number of books.
TEST_F(BtPhone, TheSheetBuildsOnlyTheEntriesInView) {
    QList<SrBook> many;
    for (int i = 0; i < 500; ++i)
        many.append(book(QStringLiteral("b%1").arg(i), QStringLiteral("책 %1").arg(i), QStringLiteral("Book %1").arg(i)));
    BtPhoneBookSheet* sheet = openSheet(many, QStringLiteral("b3"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->entries().size(), 500);
    QTRY_VERIFY_WITH_TIMEOUT(sheet->list()->liveCellCount() > 0, 10000);
    // The bound is loose, as the exact number of cells depends on row and sheet height; building a
    // cell for each book would give 500.
    EXPECT_LT(sheet->list()->liveCellCount(), 60);
    EXPECT_EQ(sheet->findChild<QLabel*>("btSheetCount")->text(), "500");
    shoot(QStringLiteral("bt_sheet_flat.png"));
    ModalOverlay::finishFrom(sheet, {});
    QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
}

TEST_F(BtPhone, GroupedSheetAtBothEndsOfItsSize) {
    decode(kTree);
    for (const double fs : {11.0, 24.0}) {
        // Stored before opening, because the sheet takes its starting size from the preferences.
        Preferences::instance().setDouble(kBtSheetFsKey, fs);
        BtPhoneBookSheet* sheet = openSheet(five, QStringLiteral("p1"));
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->fontSize(), fs);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->list()->liveCellCount() > 0, 10000);
        // The selected book's cell is marked; headers do not answer taps.
        const int header = 0;
        QWidget* headerCell = sheet->list()->cellWidget(header);
        ASSERT_NE(headerCell, nullptr);
        EXPECT_EQ(headerCell->objectName(), "btSheetHeader");
        // The selected book's title draws in teal, also inside the list's viewport.
        QLabel* selectedTitle = nullptr;
        // Rows out of view have no cell and are skipped, so the title is found only if the
        // selected row is showing.
        for (int row = 0; row < sheet->entries().size(); ++row)
            if (sheet->isSelected(sheet->entries()[row]) && sheet->list()->cellWidget(row))
                selectedTitle = sheet->list()->cellWidget(row)->findChild<QLabel*>("btTitleFirst");
        ASSERT_NE(selectedTitle, nullptr);
        EXPECT_EQ(selectedTitle->palette().color(selectedTitle->foregroundRole()), QColor(0x00, 0x69, 0x5C));
        QTest::mouseClick(headerCell, Qt::LeftButton);
        EXPECT_TRUE(sheet->isVisible());
        shoot(QStringLiteral("bt_sheet_grouped_%1.png").arg(int(fs)));
        ModalOverlay::finishFrom(sheet, {});
        QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(BtPhone, TheDropdownGroupsTheBooksAndIgnoresHeaders) {
    decode(kTree);
    QStringList picked;
    auto* dropdown = btPhoneDropdown(five, [&picked](const QString& uid) { picked.append(uid); }, QStringLiteral("p1"),
                                     [](const SrBook& b) { return b.titleEn; }, &page);
    dropdown->setGeometry(10, 10, 370, 40);
    dropdown->show();
    QStringList values;
    QList<bool> enabled;
    // The enabled state is kept in the items of a standard model, so this check relies on the
    // dropdown using one.
    auto* model = qobject_cast<QStandardItemModel*>(dropdown->model());
    for (int i = 0; i < dropdown->count(); ++i) {
        values.append(dropdown->valueAt(i));
        enabled.append(model->item(i)->isEnabled());
    }
    // A QString built from one QChar keeps the NUL as a character, where a C string would end at
    // it.
    const QString nul(QChar(u'\0'));
    // Header values start with a NUL, which keeps them apart from plain book uids: a book called
    // "unsorted" would not match the header's value.
    EXPECT_EQ(values, (QStringList{nul + "h:P", nul + "h:Q", "q1", "p1", nul + "h:R", "r1", "r2", nul + "unsorted", "u1"}));
    EXPECT_EQ(enabled, (QList<bool>{false, false, true, true, false, true, true, false, true}));
    EXPECT_EQ(dropdown->selText(), "Pauline letter");

    // Rows 0 and 7 are the headers of Pauline and the unsorted books. Choosing them neither
    // reports a pick nor changes the shown text; row 6 is r2 and does both.
    dropdown->choose(0);
    dropdown->choose(7);
    EXPECT_TRUE(picked.isEmpty());
    EXPECT_EQ(dropdown->selText(), "Pauline letter");
    dropdown->choose(6);
    EXPECT_EQ(picked, QStringList{"r2"});
    EXPECT_EQ(dropdown->selText(), "Rest two");

    dropdown->setCurrentIndex(3);
    dropdown->showPopup();
    QAbstractItemView* view = dropdown->view();
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 10000);
    // The popup is a window of its own: painted into the page's picture for the look.
    QImage shot = page.grab().toImage();
    {
        // The enclosing block ends the painter before the image is saved.
        QPainter p(&shot);
        // Takes the popup's corner from screen to page coordinates, so that it is drawn where it
        // really opened.
        const QPoint at = page.mapFromGlobal(view->window()->mapToGlobal(QPoint(0, 0)));
        p.drawPixmap(at, view->window()->grab());
    }
    ASSERT_TRUE(shot.save(screenshotFolder() + QStringLiteral("/bt_dropdown_open.png")));
    dropdown->hidePopup();

    // The label is created without a parent, so the test has to own it.
    std::unique_ptr<BtFolderLabel> label(_folderLabel(QStringLiteral("Pauline"), 2, false));
    EXPECT_EQ(label->name(), "Pauline");
    EXPECT_GE(label->sizeHint().width(), 24);
}

} // namespace
} // namespace zelvora::test
