/*
 * Drives the book picker and the name picker of the research page with real clicks and keys, from
 * the opening call to the board that ends up in storage. A picker's task ends only when its box
 * closes, so a test starts it with start or startVoid, finds the box with open or fresh, acts on
 * it and then waits for the result to be filled in. Stories are put into the shared research
 * store, and the names come from a glossary in the application settings, so each test begins by
 * clearing and rebuilding that glossary.
 */
#include "board_columns_fixture.h"

#include "services/glossary/nm_style_service.h"
#include "services/research/board/research_books.h"
#include "services/research/board/translit_names.h"
#include "services/settings/app_settings.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/page/research_pickers.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace zelvora::test {
namespace {

Book pickersBook(qint64 id, const QString& en, const QString& ko) {
    Book b;
    b.id = id;
    b.titleEn = en;
    b.titleKo = ko;
    return b;
}

// A page stand-in with its state, a list store of its own, and a transliteration glossary.
class PickersTest : public BoardColumnsTest {
  protected:
    void SetUp() override {
        BoardColumnsTest::SetUp();
        // Names left in any other glossary would join the four expected below and change rows and
        // counts.
        clearGlossaries();
        NmStyleService::instance()._reset();
        TranslitNames::_reset();
        // Each line reads "English = Korean". The last one has nothing on the left and gives a
        // Korean name without an English form, so the list holds four names.
        appSettings().setDomainGlossary(u8("음차 시험"), u8("Tehran = 테헤란\nBaghdad = 바그다드\nAkka = 아카\n = 솔바르\n"));
        // The name list is built from the glossaries by this call, so it follows each change of
        // them in these tests.
        TranslitNames::reload();
        page = std::make_unique<QWidget>();
        page->resize(900, 720);
        // A child widget counts as visible only while its parent is shown, and open and fresh wait
        // for exactly that.
        page->show();
        state = new TavirResearchPageState(page.get());
        // The titles cover the choices a label has to make: a Korean title, one of blanks only,
        // and none. The ids run from 1 in list order, so without a search row 0 is book 1.
        books = {pickersBook(1, u8("Gleanings"), u8("선집")), pickersBook(2, u8("The Hidden Words"), u8("  ")),
                 pickersBook(3, u8("Prayers and Meditations"), u8("기도와 명상")), pickersBook(4, u8("GLEAMS OF LIGHT"), QString())};
    }
    void TearDown() override {
        page.reset();
        clearGlossaries();
        NmStyleService::instance()._reset();
        // Reloaded after the clearing, so that the test's names do not stay on offer in later
        // tests.
        TranslitNames::reload();
        BoardColumnsTest::TearDown();
    }
    // Removes all domain glossaries, not just the one made in SetUp.
    static void clearGlossaries() {
        AppSettings& s = appSettings();
        for (const QString& name : s.domainGlossaryNames()) s.removeDomainGlossary(name);
    }
    // Starts the task and returns at once. The outer optional stays empty until the task ends,
    // which is what tests wait for. For a book picker the value inside is an optional too, and is
    // empty when no book was chosen.
    template <typename T> static std::shared_ptr<std::optional<T>> start(QCoro::Task<T> task) {
        auto out = std::make_shared<std::optional<T>>();
        // The lambda captures nothing and takes the task and the result as parameters. Those live
        // in the coroutine's own frame, so it can go on after this function has returned and `run`
        // is gone.
        auto run = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> into) -> QCoro::Task<> { *into = co_await std::move(t); };
        (void)run(std::move(task), out);
        return out;
    }
    static std::shared_ptr<bool> startVoid(QCoro::Task<> task) {
        auto done = std::make_shared<bool>(false);
        auto run = [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            // Reached only when the task ends normally; after an exception the flag stays false
            // and the waiting test reports a time-out.
            co_await std::move(t);
            *flag = true;
        };
        (void)run(std::move(task), done);
        return done;
    }
    // Polls, because the box appears on a later turn of the event loop. The result can be null
    // after a time-out, so callers check it before use. For a second box of the same name in one
    // test, use fresh.
    template <typename W> W* open(const char* name) {
        W* box = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (box = page->findChild<W*>(name)) && box->isVisible(); }, 15000)) << name;
        return box;
    }
    // A visible picker other than `old`: the last one closed may not be deleted yet.
    template <typename W> W* fresh(const char* name, W* old) {
        // `old` is only compared and never read through, so it may point to a box that has since
        // been deleted.
        W* found = nullptr;
        const auto look = [&] {
            for (auto* w : page->findChildren<W*>(name))
                if (w->isVisible() && w != old) found = w;
            return found != nullptr;
        };
        EXPECT_TRUE(QTest::qWaitFor(look, 15000)) << name;
        return found;
    }
    // Reads the model and not the screen, so rows that are scrolled away or not laid out yet are
    // included.
    static QStringList shown(QListView* list, int role = Qt::DisplayRole) {
        QStringList out;
        for (int r = 0; r < list->model()->rowCount(); ++r) out << list->model()->index(r, 0).data(role).toString();
        return out;
    }
    static void clickRow(QListView* list, int row) {
        const QModelIndex at = list->model()->index(row, 0);
        // A row outside the visible part has no place that a click could hit, so it is scrolled
        // into view before its rectangle is asked for.
        list->scrollTo(at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
    }
    // Gives -1 when no row has this text.
    static int rowOf(QListView* list, const QString& text, int role = Qt::DisplayRole) {
        return int(shown(list, role).indexOf(text));
    }
    // A null box is reported as a missing button. The assertion leaves only this helper, so the
    // calling test continues.
    static void click(QWidget* box, const char* name) {
        auto* b = box ? box->findChild<QPushButton*>(name) : nullptr;
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static void type(QLineEdit* field, const QString& text) {
        // Korean letters have no key code of their own, so each character travels as the text of
        // an unknown key.
        for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    // Lists lay their rows out on a later turn of the event loop; the picture waits for them.
    void shot(const QString& name) {
        for (auto* list : page->findChildren<QListView*>()) {
            // An empty or hidden list has no row to wait for and would use up the whole time-out.
            if (list->isVisible() && list->model()->rowCount() > 0) {
                EXPECT_TRUE(QTest::qWaitFor([list] { return list->indexAt(QPoint(4, 4)).isValid(); }, 15000));
            }
        }
        ASSERT_TRUE(page->grab().save(screenshotFolder() + u'/' + name + QStringLiteral(".png")));
    }
    // Puts the story into the shared store, so that saving the board writes it. In a test with a
    // single story it is then "stories"[0].
    static std::shared_ptr<ResearchStory> story(QStringList people = {}) {
        auto s = std::make_shared<ResearchStory>(QStringLiteral("st1"));
        s->title = QStringLiteral("A story");
        s->people = std::move(people);
        researchStore().stories->append(s);
        return s;
    }
    // An empty string stands for a board that has not been saved.
    static QString storedBoard() { return storedList(ResearchStore::kBoardKey).value_or(QString()); }

    std::unique_ptr<QWidget> page;
    TavirResearchPageState* state = nullptr;
    QList<Book> books;
};

TEST_F(PickersTest, BookLabelsPreferTheKoreanTitleAndNameMissingBooksByTheirId) {
    // Neither title is usable: no English one, and a Korean one made of blanks, the wide U+3000
    // among them. The label is then empty and not "#5", because the book itself does exist.
    books << pickersBook(5, QString(), u8(" \u3000"));
    struct Case {
        qint64 id;
        const char* ko;
        const char* en;
    };
    // A book that exists keeps its label in both interface languages. Only the text for a missing
    // book is translated, and it shows the id as given, even a negative one.
    const Case cases[] = {
        {1, "선집", "선집"},
        {2, "The Hidden Words", "The Hidden Words"},
        {4, "GLEAMS OF LIGHT", "GLEAMS OF LIGHT"},
        {5, "", ""},
        {99, "책 #99", "Book #99"},
        {-3, "책 #-3", "Book #-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ui("ko");
        EXPECT_EQ(_bookLabel(books, c.id), u8(c.ko));
        ui("en");
        EXPECT_EQ(_bookLabel(books, c.id), u8(c.en));
    }
    ui("ko");
    // The result points into the list that was passed in, so it holds only as long as that list
    // lives and is not changed.
    EXPECT_EQ(_bookOf(books, 3), &books[2]);
    EXPECT_EQ(_bookOf(books, 99), nullptr);
    // Before the page has read its books every link is a missing book.
    EXPECT_EQ(_bookLabel({}, 1), u8("책 #1"));
    EXPECT_EQ(_bookOf({}, 1), nullptr);
    // The Korean title is given as stored, blanks around it included.
    EXPECT_EQ(_bookLabel({pickersBook(7, u8("E"), u8(" 한 "))}, 7), u8(" 한 "));
}

TEST_F(PickersTest, TheBookSearchIgnoresCaseAndBlanksAndMatchesEitherTitle) {
    // The word sits behind 10,000 other characters, so a search that looked at only the start of a
    // title would miss it.
    const QString longTitle = QString(10000, u'a') + u8("needle");
    const QString rtl = u8("כתבי הקודש עברית");
    books << pickersBook(6, longTitle, QString()) << pickersBook(7, rtl, u8("히브리어")) << pickersBook(8, u8("Line\nbreak\u2028title"), QString());
    auto chosen = start(_pickBookForEvent(page.get(), books));
    auto* picker = open<RsBookPicker>("rsBookPicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return picker->search()->hasFocus(); }, 15000)) << "the search takes the focus";
    struct Case {
        QString query;
        QList<qint64> ids;
    };
    // The query is trimmed and then looked for anywhere in either title, whatever the case: "GLEA"
    // finds both "Gleanings" and "GLEAMS OF LIGHT". A query of nothing but blanks, a line break
    // included, shows all the books in their given order.
    const QList<Case> cases = {
        {u8(""), {1, 2, 3, 4, 6, 7, 8}},
        {u8("   "), {1, 2, 3, 4, 6, 7, 8}},
        {u8("GLEA"), {1, 4}},
        {u8("gleams"), {4}},
        {u8("  words "), {2}},
        {u8("명상"), {3}},
        {u8("NEEDLE"), {6}},
        {u8("עברית"), {7}},
        {u8("\n"), {1, 2, 3, 4, 6, 7, 8}},
        {u8("zzz"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        picker->search()->setText(c.query);
        QList<qint64> ids;
        for (int r = 0; r < picker->model()->rowCount(); ++r) ids << picker->model()->bookAt(r).id;
        EXPECT_EQ(ids, c.ids);
    }
    // Brings all seven rows back, so the row numbers below follow the list again: row 6 is book 8.
    picker->search()->clear();
    // Rows are one line of plain text; the Korean line only where it is not blank.
    EXPECT_EQ(shown(picker->list()).at(6), u8("Line break title"));
    // A Korean title of two blanks and a missing one look the same here: both give an empty second
    // line.
    EXPECT_EQ(shown(picker->list(), RsBookPickModel::titleKoRole).mid(0, 4), QStringList({u8("선집"), QString(), u8("기도와 명상"), QString()}));
    shot(QStringLiteral("rs_book_picker_ko"));
    click(picker, "rsBookPickerClose");
    // Filled in means that the picker has ended; whether a book was chosen is the next question.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen->has_value(); }, 15000));
    EXPECT_FALSE(chosen->value());
}

TEST_F(PickersTest, ChoosingARowGivesThatBookAndCloseOrEscGiveNone) {
    ui("en");
    auto chosen = start(_pickBookForEvent(page.get(), books));
    auto* picker = open<RsBookPicker>("rsBookPicker");
    ASSERT_NE(picker, nullptr);
    type(picker->search(), u8("pray"));
    // Only book 3 matches, so row 0 of the narrowed list is no longer book 1. The id checked below
    // shows that the row is looked up among the matches.
    ASSERT_EQ(picker->model()->rowCount(), 1);
    shot(QStringLiteral("rs_book_picker_en"));
    clickRow(picker->list(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen->has_value(); }, 15000));
    ASSERT_TRUE(chosen->value());
    EXPECT_EQ(chosen->value()->id, 3);

    auto esc = start(_pickBookForEvent(page.get(), books));
    RsBookPicker* escPicker = fresh<RsBookPicker>("rsBookPicker", picker);
    ASSERT_NE(escPicker, nullptr);
    // The box takes the focus a little after it appears, and Esc is sent to the field that holds
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(escPicker->search()->hasFocus(), 15000);
    QTest::keyClick(escPicker->search(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return esc->has_value(); }, 15000));
    EXPECT_FALSE(esc->value());

    // An empty library in the event version is an empty list.
    auto empty = start(_pickBookForEvent(page.get(), {}));
    {
        RsBookPicker* p = fresh<RsBookPicker>("rsBookPicker", escPicker);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->list()->isVisible());
        EXPECT_EQ(p->model()->rowCount(), 0);
        // This version has no label for an empty library; the story version, tested below, does.
        EXPECT_EQ(p->findChild<QLabel*>("rsBookPickerEmpty"), nullptr);
        click(p, "rsBookPickerClose");
    }
    // The picker's task has to end before TearDown destroys the page it was opened on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return empty->has_value(); }, 15000));
}

TEST_F(PickersTest, TheStoryPickerLinksANewBookOnceSavesAndRebuilds) {
    auto s = story();
    s->bookIds = {3};
    QSignalSpy rebuilt(state, &TavirResearchPageState::rebuilt);
    // Already linked: nothing changes, nothing is saved.
    auto same = startVoid(_pickBookDialog(state, books, s));
    auto* picker = open<RsBookPicker>("rsBookPicker");
    ASSERT_NE(picker, nullptr);
    // Row 2 is book 3, the one the story already links.
    clickRow(picker->list(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *same; }, 15000));
    EXPECT_EQ(s->bookIds, QList<qint64>({3}));
    EXPECT_EQ(rebuilt.count(), 0);
    // Choosing a linked book closes the picker as usual, but without a rebuild and without a save.
    EXPECT_EQ(storedBoard(), QString());

    auto added = startVoid(_pickBookDialog(state, books, s));
    picker = fresh<RsBookPicker>("rsBookPicker", picker);
    ASSERT_NE(picker, nullptr);
    clickRow(picker->list(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *added; }, 15000));
    // A new link goes to the end, so {3} becomes {3, 1}; the ids are not sorted.
    EXPECT_EQ(s->bookIds, QList<qint64>({3, 1}));
    EXPECT_EQ(rebuilt.count(), 1);
    // The save may reach the storage after the picker's task has ended, so the board is polled
    // for.
    QTRY_VERIFY_WITH_TIMEOUT(!storedBoard().isEmpty(), 15000);
    const auto doc = nlohmann::ordered_json::parse(storedBoard().toStdString());
    EXPECT_EQ(doc["stories"][0]["bookIds"], nlohmann::ordered_json::parse("[3,1]"));
}

TEST_F(PickersTest, TheStoryPickerSaysWhenTheLibraryIsEmpty) {
    ui("en");
    auto s = story();
    auto done = startVoid(_pickBookDialog(state, {}, s));
    auto* picker = open<RsBookPicker>("rsBookPicker");
    ASSERT_NE(picker, nullptr);
    auto* empty = picker->findChild<QLabel*>("rsBookPickerEmpty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), l10n().tr(QStringLiteral("rsLibraryEmpty")));
    // The message takes the place of the list, so the two are not visible together.
    EXPECT_FALSE(picker->list()->isVisible());
    click(picker, "rsBookPickerClose");
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 15000));
    EXPECT_TRUE(s->bookIds.isEmpty());
}

TEST_F(PickersTest, NamesAreFoundByKoreanOrEnglishAndTickedInOrder) {
    // One name occurs twice and one is not in the glossary, which leaves two different names
    // ticked at the start.
    auto s = story({u8("아카"), u8("없는이름"), u8("아카")});
    QSignalSpy rebuilt(state, &TavirResearchPageState::rebuilt);
    // With true the picker edits the story's people; with false, as in the next test, its places.
    auto done = startVoid(_pickTranslitDialog(state, s, true));
    auto* picker = open<RsTranslitPicker>("rsTranslitPicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->findChild<QLabel*>("rsTranslitPickerTitle")->text(),
              l10n().t(QStringLiteral("rsPickTranslitTitle"), {{QStringLiteral("a0"), l10n().tr(QStringLiteral("rsPeople"))}}));
    EXPECT_EQ(picker->search()->placeholderText(), l10n().t(QStringLiteral("rsTranslitSearch"), {{QStringLiteral("a0"), 4}}));
    // Rows are in the order of the Korean names, not of the glossary lines.
    EXPECT_EQ(shown(picker->list()), QStringList({u8("바그다드"), u8("솔바르"), u8("아카"), u8("테헤란")}));
    EXPECT_EQ(shown(picker->list(), RsNamePickModel::englishRole), QStringList({u8("Baghdad"), QString(), u8("Akka"), u8("Tehran")}));
    EXPECT_EQ(picker->findChild<QLabel*>("rsTranslitPickerCount")->text(),
              l10n().t(QStringLiteral("rsSelectedN"), {{QStringLiteral("a0"), 2}}))
        << "a repeated name is ticked once; a name the list lacks stays ticked";
    shot(QStringLiteral("rs_translit_picker_ko"));
    // Latin letters find a Korean name through its English form, in any case.
    picker->search()->setText(u8(" TEH"));
    EXPECT_EQ(shown(picker->list()), QStringList({u8("테헤란")}));
    clickRow(picker->list(), 0);
    // A new search changes which rows are shown, but the ticks made under the earlier search
    // remain.
    picker->search()->setText(u8("바그"));
    clickRow(picker->list(), 0);
    picker->search()->setText(u8("아카"));
    clickRow(picker->list(), 0); // unticked
    clickRow(picker->list(), 0); // ticked again: to the end
    // Traced: 아카 and 없는이름 are ticked from the start, 테헤란 and 바그다드 join after them, then 아카 leaves
    // and comes back last.
    EXPECT_EQ(picker->model()->ticked(), QStringList({u8("없는이름"), u8("테헤란"), u8("바그다드"), u8("아카")}));
    click(picker, "rsTranslitPickerInsert");
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 15000));
    // Inserting replaces the story's list with the ticked names in tick order, so the repeated 아카
    // is now there once.
    EXPECT_EQ(s->people, QStringList({u8("없는이름"), u8("테헤란"), u8("바그다드"), u8("아카")}));
    EXPECT_EQ(rebuilt.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!storedBoard().isEmpty(), 15000);
    const auto doc = nlohmann::ordered_json::parse(storedBoard().toStdString());
    EXPECT_EQ(doc["stories"][0]["people"], nlohmann::ordered_json::parse(u8("[\"없는이름\",\"테헤란\",\"바그다드\",\"아카\"]").toStdString()));
}

TEST_F(PickersTest, ATypedNameJoinsTheListAndCancelOrEscChangeNothing) {
    ui("en");
    auto s = story();
    s->places = {u8("아카")};
    QSignalSpy rebuilt(state, &TavirResearchPageState::rebuilt);
    auto cancelled = startVoid(_pickTranslitDialog(state, s, false));
    auto* picker = open<RsTranslitPicker>("rsTranslitPicker");
    ASSERT_NE(picker, nullptr);
    auto* missing = picker->findChild<QLineEdit*>("rsTranslitPickerMissing");
    ASSERT_NE(missing, nullptr);
    type(missing, u8("  새이름 "));
    // Return in this field adds the name and leaves the picker open. The blanks around the name
    // are dropped, and the name is ticked at once.
    QTest::keyClick(missing, Qt::Key_Return);
    EXPECT_EQ(missing->text(), QString()) << "the field is cleared";
    type(missing, u8("   "));
    // A name of nothing but blanks clears the field and adds nothing, as the next two checks show.
    QTest::keyClick(missing, Qt::Key_Return);
    EXPECT_EQ(missing->text(), QString());
    EXPECT_EQ(picker->model()->ticked(), QStringList({u8("아카"), u8("새이름")}));
    // The typed name is sorted in among the others and not appended, and the count in the search
    // hint goes from 4 to 5.
    EXPECT_EQ(shown(picker->list()), QStringList({u8("바그다드"), u8("새이름"), u8("솔바르"), u8("아카"), u8("테헤란")}));
    EXPECT_EQ(picker->search()->placeholderText(), l10n().t(QStringLiteral("rsTranslitSearch"), {{QStringLiteral("a0"), 5}}));
    shot(QStringLiteral("rs_translit_picker_en"));
    click(picker, "rsTranslitPickerCancel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return *cancelled; }, 15000));
    EXPECT_EQ(s->places, QStringList({u8("아카")}));
    EXPECT_EQ(s->people, QStringList());
    EXPECT_EQ(rebuilt.count(), 0);
    EXPECT_EQ(storedBoard(), QString()) << "a cancelled picker saves nothing";
    EXPECT_TRUE(TranslitNames::ko().contains(u8("새이름"))) << "the typed name is offered from now on";
    // It was typed in Korean alone, so there is no English form to search it by.
    EXPECT_FALSE(TranslitNames::enOf().contains(u8("새이름")));

    // A name of the list without a row keeps its tick; typed, it gets a row, and unticked it goes.
    s->places = {u8("먼곳")};
    auto escaped = startVoid(_pickTranslitDialog(state, s, false));
    picker = fresh<RsTranslitPicker>("rsTranslitPicker", picker);
    ASSERT_NE(picker, nullptr);
    missing = picker->findChild<QLineEdit*>("rsTranslitPickerMissing");
    type(missing, u8("먼곳"));
    QTest::keyClick(missing, Qt::Key_Return);
    // Looked up by text, since a typed name lands at its sorted place and not at the end.
    const int row = rowOf(picker->list(), u8("먼곳"));
    ASSERT_GE(row, 0);
    // The name was ticked before it was typed, and typing it does not tick it a second time.
    EXPECT_EQ(picker->model()->ticked(), QStringList({u8("먼곳")}));
    clickRow(picker->list(), row);
    EXPECT_EQ(picker->model()->ticked(), QStringList());
    QTest::keyClick(picker->search(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *escaped; }, 15000));
    EXPECT_EQ(s->places, QStringList({u8("먼곳")})) << "Esc keeps the list";
}

TEST_F(PickersTest, AnEmptyNameListSaysSoAndStillTakesTypedNames) {
    clearGlossaries();
    TranslitNames::reload();
    // The function passed below holds its own share of this list, so the pointer it hands out
    // stays valid while the dialog is open.
    auto list = std::make_shared<QStringList>(QStringList{u8("가나")});
    auto done = startVoid(_pickTranslitInto(state, [list] { return list.get(); }, u8("인물")));
    auto* picker = open<RsTranslitPicker>("rsTranslitPicker");
    ASSERT_NE(picker, nullptr);
    auto* empty = picker->findChild<QLabel*>("rsTranslitPickerEmpty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), l10n().tr(QStringLiteral("rsTranslitEmpty")));
    EXPECT_FALSE(picker->list()->isVisible());
    auto* missing = picker->findChild<QLineEdit*>("rsTranslitPickerMissing");
    type(missing, u8("다라"));
    QTest::keyClick(missing, Qt::Key_Return);
    // The first typed name brings the list into view in place of the message.
    EXPECT_TRUE(picker->list()->isVisible());
    // 가나 is ticked but is not a known name, so it has no row. It is still kept when the names are
    // inserted below.
    EXPECT_EQ(shown(picker->list()), QStringList({u8("다라")}));
    click(picker, "rsTranslitPickerInsert");
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 15000));
    EXPECT_EQ(*list, QStringList({u8("가나"), u8("다라")}));
}

TEST_F(PickersTest, NamesWithLineBreaksOrMarkupShowAsOnePlainLine) {
    // Three hard names: markup on both sides, a U+2028 line separator on both sides, and Korean
    // mixed with right-to-left letters.
    appSettings().setDomainGlossary(u8("음차 시험"), u8("<b>Bold</b> = <i>굵게</i>\nTwo\u2028lines = 두\u2028줄\nRight = \u05d0\u05d1 가나\n"));
    TranslitNames::reload();
    auto list = std::make_shared<QStringList>();
    auto done = startVoid(_pickTranslitInto(state, [list] { return list.get(); }, u8("<b>인물</b>")));
    auto* picker = open<RsTranslitPicker>("rsTranslitPicker");
    ASSERT_NE(picker, nullptr);
    auto* title = picker->findChild<QLabel*>("rsTranslitPickerTitle");
    // With plain text the label shows the tags as characters instead of turning the word bold.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_TRUE(title->text().contains(u8("<b>인물</b>")));
    // The separator is shown as a blank, so the name fits on one line. This changes the displayed
    // text alone; the check at the end finds the separator still in the inserted name.
    EXPECT_EQ(shown(picker->list()), QStringList({u8("<i>굵게</i>"), u8("\u05d0\u05d1 가나"), u8("두 줄")}));
    EXPECT_EQ(shown(picker->list(), RsNamePickModel::englishRole), QStringList({u8("<b>Bold</b>"), u8("Right"), u8("Two lines")}));
    clickRow(picker->list(), 2);
    shot(QStringLiteral("rs_translit_picker_plain"));
    click(picker, "rsTranslitPickerInsert");
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 15000));
    EXPECT_EQ(*list, QStringList({u8("두\u2028줄")})) << "the name is kept as it is stored";
}

TEST_F(PickersTest, ATargetGoneWhileTheDialogWasOpenIsLeftAlone) {
    auto list = std::make_shared<QStringList>(QStringList{u8("아카")});
    // Captured by reference, which works because the test waits for the dialog to end before it
    // returns.
    bool gone = false;
    // The picker is given a function and not a pointer, so it can ask again for the list when the
    // names are inserted and gets null if the target has gone by then.
    auto done = startVoid(_pickTranslitInto(state, [list, &gone] { return gone ? nullptr : list.get(); }, u8("인물")));
    auto* picker = open<RsTranslitPicker>("rsTranslitPicker");
    ASSERT_NE(picker, nullptr);
    // Set once the box is open, so the list was still there when the picker read its ticks.
    gone = true;
    click(picker, "rsTranslitPickerInsert");
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 15000));
    // With no target left, Insert closes the dialog and saves nothing.
    EXPECT_EQ(storedBoard(), QString());
}

} // namespace
} // namespace zelvora::test
