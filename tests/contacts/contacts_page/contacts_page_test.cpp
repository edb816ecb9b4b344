/*
 * Drives a contacts page in a shown window with synthetic mouse, key and context menu events, then
 * reads the outcome back from the list model, the named child widgets, the store and the
 * preferences. A test typically fills the store, calls show() and acts through the fixture's
 * helpers, which look widgets up by object name. The page lives inside the window, so its pointer
 * holds until the next show() or window reset. Some effects come on a later turn of the event loop
 * and are polled with a time limit; those checked directly must be there at once. A derived
 * fixture reuses all this to save pictures of the page.
 */
#include "contacts/contacts_fixture.h"

#include "services/contacts/contact_open_request.h"
#include "support/qtry.h"
#include "ui/common/gestures/page_pop_guard.h"
#include "ui/contacts/contact_detail_view.h"
#include "ui/contacts/contact_list_model.h"
#include "ui/contacts/contact_row_drag.h"
#include "ui/contacts/contacts_page.h"
#include "ui/mail/keyboard_actions_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace zelvora::test {
namespace {

// Holds one window with one page at a time. The store is filled through add() and read through
// store(), so a test can compare what the page shows with what is stored.
class ContactsPageTest : public ContactsFixture {
  protected:
    // Dialogs and menus are windows of their own, so they are searched for among the top-level
    // widgets instead of below the page. The page goes before the open request is cleared, so it
    // does not see that change, and the base fixture is torn down last.
    void TearDown() override {
        // deleteLater() leaves the deletion to the event loop. A menu that is a child of the page
        // may be destroyed earlier with the window, and Qt then drops its pending event, so it is
        // not deleted twice.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<KeyboardActionsDialog*>(w) || qobject_cast<QMenu*>(w)) w->deleteLater();
        window.reset();
        contactOpenRequest().set(std::nullopt);
        ContactsFixture::TearDown();
    }
    // Builds a fresh window and page and returns the page. A second call in one test destroys the
    // former window, so widget pointers taken from it must not be used again. The store and the
    // count in backs carry over.
    ContactsPage* show(int width = 1000) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new ContactsPage([this] { ++backs; }, window.get());
        layout->addWidget(page);
        window->resize(width, 700);
        window->show();
        // Key handling and focus depend on the active window, so the window is activated and
        // waited for before a test sends any input.
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // One pass of the event loop lets work that the page posted while opening run before the
        // test looks at it.
        QTest::qWait(0);
        return page;
    }
    // Gives nullptr when no child of that type and name exists, which some tests use to check that
    // a widget is absent. Tests look a widget up again after a change, since the page may have
    // replaced it.
    template <class T> T* find(const QString& name) const { return page->findChild<T*>(name); }
    QListView* list() const { return find<QListView>(QStringLiteral("ct-list")); }
    QLineEdit* search() const { return find<QLineEdit>(QStringLiteral("ct-search")); }
    // Reads the model in row order, not the painted view, so rows scrolled out of sight are
    // included.
    QStringList shownNames() const {
        QStringList names;
        auto* model = list()->model();
        for (int r = 0; r < model->rowCount(); ++r) names << model->index(r, 0).data().toString();
        return names;
    }
    // Gives -1 for a name that is not listed, and the first row when a name occurs twice.
    int rowOf(const QString& name) const { return int(shownNames().indexOf(name)); }
    // Clicks a row by its shown name. The point lies 12 px from the row's left edge for the tick
    // box and 80 px for the part that opens the contact, so a change to the row's layout has to
    // keep both points in their zones. A failed ASSERT leaves this helper but not the calling
    // test.
    void clickRow(const QString& name, bool box = false, Qt::MouseButton button = Qt::LeftButton) {
        const int row = rowOf(name);
        ASSERT_GE(row, 0) << name.toStdString();
        const QRect r = list()->visualRect(list()->model()->index(row, 0));
        const QPoint at = box ? QPoint(r.left() + 12, r.center().y()) : QPoint(r.left() + 80, r.center().y());
        if (button == Qt::RightButton) {
            // QTest's mouse click does not produce the context menu event that the platform
            // normally sends, so the event is built here, with both the viewport and the global
            // position.
            QContextMenuEvent e(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
            QApplication::sendEvent(list()->viewport(), &e);
        } else {
            QTest::mouseClick(list()->viewport(), button, Qt::NoModifier, at);
        }
    }
    // The outer loop runs over the ticked ids, so the names come in tick order and not in store
    // order. An id whose contact is no longer stored adds no name.
    QStringList tickedNames() const {
        QStringList out;
        for (const QString& id : page->tickedIds())
            for (const Contact& c : store().contacts())
                if (c.id == id) out << c.effectiveName();
        return out;
    }
    // The shown dialog, made the active window as a window manager does.
    static KeyboardActionsDialog* dialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<KeyboardActionsDialog*>(w); d && d->isVisible()) {
                // Activated just when it is not active yet, so repeated calls while polling do not
                // disturb the focus.
                if (QApplication::activeWindow() != d) QApplication::setActiveWindow(d);
                return d;
            }
        return nullptr;
    }
    // Joins the text of all labels, one per line, so a test can look for a phrase without knowing
    // which label carries it.
    static QString dialogText(KeyboardActionsDialog* d) {
        QString all;
        for (QLabel* l : d->findChildren<QLabel*>()) all += l->text() + QLatin1Char('\n');
        return all;
    }
    // Returns the contact as the store hands it back. Tests take the id from this result, not from
    // the contact passed in.
    Contact add(const QString& name, const QString& email = {}, const QString& note = {}) {
        Contact c = person(name, {}, email);
        c.note = note;
        return store().insertContact(c);
    }

    // Owns the page through Qt's parent and child relation, so resetting it destroys the page as
    // well.
    std::unique_ptr<QWidget> window;
    // Not owned, and dangling once window is reset or replaced.
    ContactsPage* page = nullptr;
    // Counts the calls of the callback given to the page, that is, how often the page asked to be
    // left.
    int backs = 0;
};

// The limit itself belongs to the wide layout: 759 is narrow and 760 is wide. The list resizer and
// the select hint show in the wide layout and hide in the narrow one.
TEST_F(ContactsPageTest, NarrowBelow760AndWideFrom760) {
    add(QStringLiteral("Ara"));
    const struct {
        int width;
        bool narrow;
    } cases[] = {{759, true}, {760, false}, {400, true}, {1400, false}};
    for (const auto& c : cases) {
        show(c.width);
        EXPECT_EQ(page->narrow(), c.narrow) << c.width;
        EXPECT_EQ(find<QWidget>(QStringLiteral("ct-list-resizer"))->isVisible(), !c.narrow) << c.width;
        EXPECT_EQ(find<QWidget>(QStringLiteral("ct-select-hint"))->isVisible(), !c.narrow) << c.width;
    }
}

TEST_F(ContactsPageTest, StoredWidthsAreClampedAndADragKeepsTheListBetween220And900) {
    // The widths are stored before show() because the page reads them on opening. The groups width
    // of 500 is taken as it is, while the list width of 100 is raised to 220.
    Preferences::instance().setDouble(ContactsPage::kGroupsWidthKey, 500);
    Preferences::instance().setDouble(ContactsPage::kListWidthKey, 100);
    show(1000);
    EXPECT_EQ(page->groupsPaneWidth(), 500);
    EXPECT_EQ(find<QWidget>(QStringLiteral("ct-list-pane"))->width(), 220);

    // With the groups pane at 500, a window of 1000 has no room for a list of 900. The window is
    // widened so that the drag meets the list's own upper limit and not the window's edge.
    window->resize(2400, 700);
    QTest::qWait(0);
    auto* resizer = find<QWidget>(QStringLiteral("ct-list-resizer"));
    // A point inside the narrow handle; the moves are offsets from it, so the drag distance is
    // exactly the offset.
    const QPoint mid(3, 10);
    QTest::mousePress(resizer, Qt::LeftButton, Qt::NoModifier, mid);
    QTest::mouseMove(resizer, mid + QPoint(2000, 0));
    QTest::mouseRelease(resizer, Qt::LeftButton, Qt::NoModifier, mid + QPoint(2000, 0));
    EXPECT_EQ(page->listPaneWidth(), 900);
    EXPECT_EQ(find<QWidget>(QStringLiteral("ct-list-pane"))->width(), 900);
    // The clamped 900 is stored, not the 2000 px that the pointer travelled.
    EXPECT_EQ(Preferences::instance().getDouble(ContactsPage::kListWidthKey), 900.0) << "kept for the next start";

    QTest::mousePress(resizer, Qt::LeftButton, Qt::NoModifier, mid);
    // Far more than the 900 px there are to give, so the width must stop at 220 instead of
    // reaching zero or below.
    QTest::mouseMove(resizer, mid - QPoint(3000, 0));
    QTest::mouseRelease(resizer, Qt::LeftButton, Qt::NoModifier, mid - QPoint(3000, 0));
    EXPECT_EQ(page->listPaneWidth(), 220);

    // The old page is destroyed first, so the width can only come from the preferences.
    window.reset();
    show(1000);
    EXPECT_EQ(page->listPaneWidth(), 220) << "read back on opening";
}

// In the narrow layout the list and the detail take turns, and each way back is tried: the pop
// guard, which a back of the whole page asks, and the button in the back bar.
TEST_F(ContactsPageTest, NarrowDetailHasABackBarAndABackReturnsToTheList) {
    add(QStringLiteral("Bora"));
    show(600);
    clickRow(QStringLiteral("Bora"));
    ASSERT_TRUE(page->openContact().has_value());
    EXPECT_TRUE(page->detailShownNarrow());
    EXPECT_TRUE(find<QWidget>(QStringLiteral("ct-back-bar"))->isVisible());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("ct-list-pane"))->isVisible());
    ASSERT_NE(page->detailView(), nullptr);
    EXPECT_TRUE(page->detailView()->isVisible());

    // Starts as true so that the false expected below can come only from the guard's answer.
    bool mayClose = true;
    // The lambda is a coroutine, so it takes its arguments as parameters, which live in the
    // coroutine's frame. Captures would live in the temporary closure, which is gone after this
    // statement. The flag is passed by reference and must outlive the coroutine.
    [](QWidget* p, bool& out) -> QCoro::Task<> { out = co_await PagePopGuard::mayClose(p); }(page, mayClose);
    QTRY_VERIFY_WITH_TIMEOUT(!page->detailShown(), 10000);
    EXPECT_FALSE(mayClose) << "a back leaves the detail, not the page";
    EXPECT_TRUE(find<QWidget>(QStringLiteral("ct-list-pane"))->isVisible());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("ct-back-bar"))->isVisible());
    EXPECT_EQ(backs, 0);

    clickRow(QStringLiteral("Bora"));
    QTest::mouseClick(find<QToolButton>(QStringLiteral("ct-back-to-list")), Qt::LeftButton);
    EXPECT_FALSE(page->detailShownNarrow());
    // Starts as false, the reverse of the first try: with the list showing, the guard must now
    // answer that the page may close.
    bool again = false;
    [](QWidget* p, bool& out) -> QCoro::Task<> { out = co_await PagePopGuard::mayClose(p); }(page, again);
    QTRY_VERIFY_WITH_TIMEOUT(again, 10000);
}

TEST_F(ContactsPageTest, OpenRequestBeforeAndWhileShownOpensTicksAloneAndIsCleared) {
    const Contact a = add(QStringLiteral("Ara"));
    const Contact b = add(QStringLiteral("Bora"));
    // Set before any page exists, so the page has to look for a waiting request when it opens, not
    // just listen for changes.
    contactOpenRequest().set(a.id);
    show(600);
    QTRY_VERIFY_WITH_TIMEOUT(page->openContact().has_value(), 10000);
    EXPECT_EQ(page->openContact()->id, a.id);
    EXPECT_TRUE(page->detailShownNarrow());
    QTRY_VERIFY_WITH_TIMEOUT(!contactOpenRequest().value().has_value(), 10000);

    // Both contacts are ticked first, so that the single tick expected after the request shows
    // that the others were dropped.
    page->_selectAllVisible();
    contactOpenRequest().set(b.id);
    // Checked without waiting: a page already shown opens the contact during set(). Clearing the
    // request may come later and is polled below.
    EXPECT_EQ(page->openContact()->id, b.id);
    EXPECT_EQ(page->tickedIds(), QStringList{b.id});
    QTRY_VERIFY_WITH_TIMEOUT(!contactOpenRequest().value().has_value(), 10000);

    contactOpenRequest().set(QStringLiteral("ct-missing"));
    EXPECT_EQ(page->openContact()->id, b.id) << "an unknown id opens nothing";
    // A request that opens nothing must be cleared too, or it would still be waiting for the next
    // page that opens.
    QTRY_VERIFY_WITH_TIMEOUT(!contactOpenRequest().value().has_value(), 10000);
}

// One click on the add button must both store the contact and open it. The new contact belongs to
// no group, and the detail view's key is the id of the stored record.
TEST_F(ContactsPageTest, AddContactOpensItInTheEditor) {
    show(1000);
    QTest::mouseClick(find<QToolButton>(QStringLiteral("ct-add")), Qt::LeftButton);
    ASSERT_EQ(store().contacts().size(), 1);
    ASSERT_TRUE(page->openContact().has_value());
    EXPECT_EQ(page->openContact()->displayName, QStringLiteral("New contact"));
    EXPECT_TRUE(store().groupsOf(page->openContact()->id).isEmpty());
    ASSERT_NE(page->detailView(), nullptr);
    EXPECT_EQ(page->detailView()->key(), store().contacts().first().id);
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("New contact")});
}

// Asks the static matcher directly, so no page is shown. The phone number is compared with its
// hyphen: "1234" is found in "010-1234", but "01012" is not, because the hyphen stands between
// "010" and "12".
TEST_F(ContactsPageTest, QueryMatchesNameValuesAndNoteByPlainSubstring) {
    Contact c = person(QStringLiteral("Kim Minji"), QStringLiteral("010-1234"), QStringLiteral("mj@Example.org"));
    c.organization = QStringLiteral("Seoul Circle");
    c.englishName = QStringLiteral("Minnie");
    c.kakaoId = QStringLiteral("kk_77");
    c.note = QStringLiteral("met at the Ridván feast");
    const struct {
        const char* query;
        bool match;
    } cases[] = {
        {"kim", true}, {"EXAMPLE", true}, {"1234", true}, {"01012", false}, // phones as stored
        {"circle", true}, {"minnie", true}, {"KK_7", true}, {"ridván", true},
        {"RIDVÁN", true}, {"ridvan", false}, // case folds beyond ASCII; no accent folding
        {"park", false},
    };
    for (const auto& t : cases)
        EXPECT_EQ(ContactsPage::matchesQuery(c, QString::fromUtf8(t.query)), t.match) << t.query;
}

// The list filters through texts folded once per change of the store; it must show exactly what
// comparing each field finds, beyond ASCII too.
TEST_F(ContactsPageTest, TheFilteredListShowsWhatComparingEachFieldFinds) {
    // Names whose case folding goes beyond ASCII: a sharp s, a final sigma, the Kelvin sign,
    // letters stored as surrogate pairs, a dotted capital I, a titlecase digraph and fullwidth
    // letters, beside Hangul, which has no case.
    const QStringList names{QStringLiteral("Strauß"), QStringLiteral("ΣΟΦΟΚΛΗΣ"), QStringLiteral("Kelvin \u212A"),
                            QString::fromUtf8("\xF0\x90\x90\x80 Deseret"), QStringLiteral("İstanbul"), QStringLiteral("ǅemal"),
                            QStringLiteral("ＡＢＣ Wide"), QStringLiteral("김민지"), QStringLiteral("Ara")};
    for (const QString& n : names) add(n);
    // Its e-mail address and phone number lie next to each other in its search text.
    store().insertContact(person(QStringLiteral("Split"), QStringLiteral("cd12"), QStringLiteral("ab@x.org")));
    show(1000);
    // mustShow guards against both ways of searching failing alike, since two empty results would
    // agree as well. An empty list there asks for agreement alone. The query that joins "org" and
    // "cd" is written as two literals because "c" and "d" are hex digits and would otherwise be
    // read as part of the \x1f escape.
    const struct {
        const char* query;
        QStringList mustShow; // beside agreeing with the field comparison
    } cases[] = {
        {"STRAUSS", {}},
        {"strauß", {QStringLiteral("Strauß")}},
        {"σοφοκλησ", {QStringLiteral("ΣΟΦΟΚΛΗΣ")}},
        {"σοφοκλης", {QStringLiteral("ΣΟΦΟΚΛΗΣ")}},
        {"kelvin k", {QStringLiteral("Kelvin \u212A")}},
        {"\xF0\x90\x90\xA8", {QString::fromUtf8("\xF0\x90\x90\x80 Deseret")}},
        {"istanbul", {}},
        {"İSTANBUL", {QStringLiteral("İstanbul")}},
        {"ǆemal", {QStringLiteral("ǅemal")}},
        {"ａｂｃ", {QStringLiteral("ＡＢＣ Wide")}},
        {"민지", {QStringLiteral("김민지")}},
        {"AR", {QStringLiteral("Ara")}},
        {"org\x1f" "cd", {}}, // across two fields: never a match
        {"ab@x.org", {QStringLiteral("Split")}},
    };
    for (const auto& t : cases) {
        search()->setText(QString::fromUtf8(t.query));
        const QString q = search()->text().trimmed();
        // Gathered in store order, so the comparison pins the order of the rows as well as their
        // names.
        QStringList expected;
        for (const Contact& c : store().contacts())
            if (ContactsPage::matchesQuery(c, q)) expected << c.effectiveName();
        EXPECT_EQ(shownNames(), expected) << t.query;
        for (const QString& name : t.mustShow) EXPECT_TRUE(shownNames().contains(name)) << t.query;
    }
}

// Each step changes the store or the query after a search has already run, so search texts kept
// from before the change would show up as a wrong row.
TEST_F(ContactsPageTest, ASearchAfterTheStoreChangedFindsWhatItHoldsNow) {
    const Contact ara = add(QStringLiteral("Ara"));
    add(QStringLiteral("Bora"));
    show(1000);
    search()->setText(QStringLiteral("zed"));
    EXPECT_TRUE(shownNames().isEmpty());
    add(QStringLiteral("Zed"));
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Zed")}) << "a contact added while the search stands";
    search()->setText(QStringLiteral("ara"));
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Ara")});
    Contact renamed = ara;
    renamed.displayName = QStringLiteral("Chan");
    // After the rename, "ar" must find nothing: "Chan", "Bora" and "Zed" do not contain it, so a
    // hit could come only from the old "Ara".
    store().updateContact(renamed);
    search()->setText(QStringLiteral("ar"));
    EXPECT_TRUE(shownNames().isEmpty()) << "the old name is no longer found";
    search()->setText(QStringLiteral("cha"));
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Chan")});

    // Within a group the contacts are found by id, not by their place in the store.
    const ContactGroup choir = store().createGroup(QStringLiteral("Choir"));
    const Contact dana = add(QStringLiteral("Dana Chang"));
    store().setGroupsOfContact(dana.id, {choir.id});
    QTest::mouseClick(page->groupsPane()->tileFor(choir.id), Qt::LeftButton);
    ASSERT_EQ(page->selectedGroup(), std::optional<QString>(choir.id));
    // "cha" fits both "Chan" and "Dana Chang", but only the second is in the group, so a text
    // taken from the wrong contact would change the result.
    search()->setText(QStringLiteral("cha"));
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Dana Chang")});
}

// A store change (a save, a sync) leaves the toolbar as it is: rebuilt, it closed the menu the
// user had open from it. A tick still changes it.
TEST_F(ContactsPageTest, AStoreChangeKeepsTheToolbarAndItsOpenMenu) {
    add(QStringLiteral("Ara"));
    show(1000);
    // QPointer turns null when its object is destroyed, so a rebuilt toolbar is noticed without
    // touching a dangling pointer.
    QPointer<QToolButton> io = find<QToolButton>(QStringLiteral("ct-io-menu"));
    ASSERT_TRUE(io);
    QPointer<QMenu> menu = io->menu();
    ASSERT_TRUE(menu);
    // popup() returns at once, where exec() would block the test until the menu closes.
    menu->popup(io->mapToGlobal(io->rect().bottomLeft()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    add(QStringLiteral("Bora"));
    // Runs the pending deleteLater() calls now. Without this, a button due for deletion would
    // still exist and the checks below would pass wrongly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(io) << "the button went with the store change";
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    // The same object is required, not just a button of the same name.
    EXPECT_EQ(find<QToolButton>(QStringLiteral("ct-io-menu")), io.data());
    menu->hide();

    clickRow(QStringLiteral("Bora"), true);
    auto* badge = find<QLabel>(QStringLiteral("ct-sel-count"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QStringLiteral("1 selected"));
}

// Committed queries are joined by "or", and the text still in the field filters along with them
// without becoming a chip until Return is pressed. "Park" is found by "kim" through its e-mail
// address.
TEST_F(ContactsPageTest, ChipsAreAlternativesAndTheLiveTextFiltersWithoutCommitting) {
    add(QStringLiteral("Lee Sora"));
    add(QStringLiteral("Park"), QStringLiteral("kim@example.org"));
    add(QStringLiteral("Choi"));
    show(1000);
    QTest::keyClicks(search(), QStringLiteral("kim"));
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Park")}) << "typing filters at once";
    EXPECT_TRUE(page->queries().isEmpty());
    QTest::keyClick(search(), Qt::Key_Return);
    EXPECT_EQ(page->queries(), QStringList{QStringLiteral("kim")});
    EXPECT_TRUE(search()->text().isEmpty());
    QTest::keyClicks(search(), QStringLiteral("lee"));
    QTest::keyClick(search(), Qt::Key_Return);
    // "lee" finds one contact and "kim" the other. Both rows show, so a second chip widens the
    // list instead of narrowing it.
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Lee Sora"), QStringLiteral("Park")}));
    // Object names count chips from 0 and labels from 1, so "ct-chip-1" reads "#2".
    EXPECT_TRUE(find<QToolButton>(QStringLiteral("ct-chip-1"))->text().startsWith(QStringLiteral("#2: \"lee\"")));

    // A click on a chip removes it and the rest move up, so "lee" becomes chip 0 and the next
    // click on that name removes it.
    QTest::mouseClick(find<QToolButton>(QStringLiteral("ct-chip-0")), Qt::LeftButton);
    EXPECT_EQ(page->queries(), QStringList{QStringLiteral("lee")});
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Lee Sora")});

    QTest::mouseClick(find<QToolButton>(QStringLiteral("ct-chip-0")), Qt::LeftButton);
    QTest::keyClicks(search(), QStringLiteral("nobody"));
    // No chips are left at this point, so the live text alone empties the list. The select-all box
    // is hidden then, as there is nothing to tick.
    EXPECT_TRUE(find<QLabel>(QStringLiteral("ct-empty"))->isVisible());
    EXPECT_FALSE(find<QCheckBox>(QStringLiteral("ct-select-all"))->isVisible());
}

// The cases share one page and run in order: "d" fills the fourth and last place, which is why "e"
// is refused. A refused text stays in the field exactly as typed, while an accepted one clears it.
TEST_F(ContactsPageTest, AQueryIsCommittedOnlyWhenNewNotBlankAndUnderFour) {
    show(1000);
    for (const char* q : {"a", "b", "c"}) page->_addSearchQuery(QString::fromLatin1(q));
    const struct {
        const char* typed;
        QStringList after;
        const char* left; // what stays in the field
    } cases[] = {
        {"   ", {"a", "b", "c"}, "   "},
        {" b ", {"a", "b", "c"}, " b "},
        {"d", {"a", "b", "c", "d"}, ""},
        {"e", {"a", "b", "c", "d"}, "e"}, // a fifth stays as the live query
    };
    for (const auto& c : cases) {
        search()->setText(QString::fromLatin1(c.typed));
        QTest::keyClick(search(), Qt::Key_Return);
        EXPECT_EQ(page->queries(), c.after) << c.typed;
        EXPECT_EQ(search()->text(), QString::fromLatin1(c.left)) << c.typed;
    }
}

TEST_F(ContactsPageTest, ChipLabelFollowsTheUiLanguage) {
    // The label counts from 1 while the index passed in counts from 0: index 0 gives "#1" and
    // index 2 gives the Korean label for 3.
    EXPECT_EQ(ContactsPage::chipLabel(0, QStringLiteral("kim")), QStringLiteral("#1: \"kim\""));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(ContactsPage::chipLabel(2, QStringLiteral("kim")), QStringLiteral("3차: \"kim\""));
    // The service is one shared instance that outlives this test, so the language is set back.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

TEST_F(ContactsPageTest, TicksSelectAllAndCtrlAStandDownInTheSearchField) {
    add(QStringLiteral("Ara"));
    add(QStringLiteral("Bora"));
    add(QStringLiteral("Cho"));
    show(1000);
    search()->setFocus();
    // "r" leaves "Ara" and "Bora" listed and hides "Cho", which lets the next steps tell the
    // visible rows from all the stored ones.
    QTest::keyClicks(search(), QStringLiteral("r"));
    QTest::keyClick(search(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(page->tickedIds().isEmpty()) << "Ctrl+A belongs to the field";
    EXPECT_EQ(search()->selectedText(), QStringLiteral("r"));

    clickRow(QStringLiteral("Bora"));
    EXPECT_EQ(page->openContact()->effectiveName(), QStringLiteral("Bora"));
    EXPECT_TRUE(page->tickedIds().isEmpty()) << "a row click opens, it does not tick";
    // With the focus out of the search field, the same keys tick the rows. "Cho" is filtered out
    // and stays unticked.
    QTest::keyClick(page, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(tickedNames(), (QStringList{QStringLiteral("Ara"), QStringLiteral("Bora")})) << "the visible ones only";
    EXPECT_EQ(find<QLabel>(QStringLiteral("ct-sel-count"))->text(), QStringLiteral("2 selected"));

    // Clearing the search brings "Cho" back. Two of three rows are ticked now, so the select-all
    // box must read as unchecked.
    search()->clear();
    page->setFocus();
    auto* all = find<QCheckBox>(QStringLiteral("ct-select-all"));
    EXPECT_FALSE(all->isChecked());
    // Aimed at the box's left end, because a checkbox does not react to a click on the empty space
    // beyond its label.
    QTest::mouseClick(all, Qt::LeftButton, Qt::NoModifier, QPoint(8, all->height() / 2));
    EXPECT_EQ(tickedNames(), (QStringList{QStringLiteral("Ara"), QStringLiteral("Bora"), QStringLiteral("Cho")}));
    EXPECT_TRUE(all->isChecked());
    QTest::mouseClick(all, Qt::LeftButton, Qt::NoModifier, QPoint(8, all->height() / 2));
    EXPECT_TRUE(page->tickedIds().isEmpty());

    // Ticked against the order of the list, so that tick order and row order differ.
    clickRow(QStringLiteral("Cho"), true);
    clickRow(QStringLiteral("Ara"), true);
    EXPECT_EQ(tickedNames(), (QStringList{QStringLiteral("Cho"), QStringLiteral("Ara")})) << "in tick order";
    // Escape goes one step at a time: the first press clears the ticks, and the next one, with
    // none left, calls the back callback.
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_TRUE(page->tickedIds().isEmpty());
    EXPECT_EQ(page->openContact()->effectiveName(), QStringLiteral("Bora")) << "Escape keeps the open contact";
    EXPECT_EQ(backs, 0);
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(backs, 1) << "with nothing ticked Escape leaves";
}

TEST_F(ContactsPageTest, DeleteAsksForTheResolvedContactsEnterDeletesEscapeKeeps) {
    add(QStringLiteral("Ara"));
    add(QStringLiteral("Bora"));
    add(QStringLiteral("Cho"));
    show(1000);
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Delete);
    EXPECT_EQ(dialog(), nullptr) << "nothing ticked, nothing open: nothing to ask";

    clickRow(QStringLiteral("Bora"));
    ASSERT_TRUE(page->openContact().has_value());
    // Delete typed into a text field would edit the text, so the test makes sure that no field
    // holds the focus and names the focused widget if one does.
    ASSERT_FALSE(ContactsPage::_focusInTextField()) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    // Nothing is ticked, so the command falls back on the open contact.
    QTest::keyClick(page, Qt::Key_Delete);
    QTRY_VERIFY_WITH_TIMEOUT(dialog() != nullptr, 10000);
    EXPECT_TRUE(dialogText(dialog()).contains(QStringLiteral("\"Bora\""))) << dialogText(dialog()).toStdString();
    QTest::keyClick(dialog()->confirmButton(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(dialog() == nullptr, 10000);
    EXPECT_EQ(store().contacts().size(), 3);

    // Two others are ticked while "Bora" is open. The ticks take precedence: the dialog speaks of
    // 2 contacts, and "Bora" is the one that remains.
    clickRow(QStringLiteral("Ara"), true);
    clickRow(QStringLiteral("Cho"), true);
    QTest::mouseClick(find<QToolButton>(QStringLiteral("ct-delete")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dialog() != nullptr, 10000);
    EXPECT_TRUE(dialogText(dialog()).contains(QStringLiteral("Delete 2 contacts")));
    QTest::keyClick(dialog()->confirmButton(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(dialog() == nullptr, 10000);
    ASSERT_EQ(store().contacts().size(), 1);
    EXPECT_EQ(store().contacts().first().displayName, QStringLiteral("Bora"));
    EXPECT_TRUE(page->tickedIds().isEmpty());
    // "Bora" is still stored, yet the delete closes the detail and the select hint returns.
    EXPECT_FALSE(page->openContact().has_value());
    EXPECT_TRUE(find<QWidget>(QStringLiteral("ct-select-hint"))->isVisible());
}

TEST_F(ContactsPageTest, ContextMenuOnAnUntickedRowReplacesTheTicks) {
    add(QStringLiteral("Ara"));
    add(QStringLiteral("Bora"));
    add(QStringLiteral("Cho"));
    show(1000);
    clickRow(QStringLiteral("Ara"), true);
    clickRow(QStringLiteral("Bora"), true);
    // A right click on a ticked row keeps the whole selection, so the menu can act on both. On an
    // unticked row the selection becomes that row alone, which is then opened as well.
    clickRow(QStringLiteral("Ara"), false, Qt::RightButton);
    EXPECT_EQ(tickedNames(), (QStringList{QStringLiteral("Ara"), QStringLiteral("Bora")})) << "a ticked row keeps all";
    clickRow(QStringLiteral("Cho"), false, Qt::RightButton);
    EXPECT_EQ(tickedNames(), QStringList{QStringLiteral("Cho")});
    EXPECT_EQ(page->openContact()->effectiveName(), QStringLiteral("Cho"));
    QMenu* menu = nullptr;
    // The assignment sits inside the polled expression, so the search is repeated until the menu
    // exists and is visible.
    QTRY_VERIFY_WITH_TIMEOUT((menu = page->findChild<QMenu*>(QStringLiteral("ct-context-menu"))) && menu->isVisible(), 10000);
    ASSERT_FALSE(menu->actions().isEmpty());
    // The last entry of the menu must be the delete command; a new entry added after it would
    // break this step.
    menu->actions().last()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(dialog() != nullptr, 10000);
    EXPECT_TRUE(dialogText(dialog()).contains(QStringLiteral("\"Cho\"")));
}

TEST_F(ContactsPageTest, BulkTargetsDropIdsNoLongerStored) {
    const Contact a = add(QStringLiteral("Ara"));
    const Contact b = add(QStringLiteral("Bora"));
    show(1000);
    clickRow(QStringLiteral("Bora"), true);
    clickRow(QStringLiteral("Ara"), true);
    store().deleteContact(b.id);
    EXPECT_EQ(page->tickedIds().size(), 2) << "a ticked id stays until a bulk command resolves it";
    // Ids are looked up in the store when they are needed. Of the two ticked ids just one still
    // has a contact.
    const QList<Contact> targets = page->_resolveSelected();
    ASSERT_EQ(targets.size(), 1);
    EXPECT_EQ(targets.first().id, a.id);
    store().deleteContact(a.id);
    EXPECT_TRUE(page->_resolveSelected().isEmpty());
    // With nothing left to resolve, the command must end without asking, even though ticks were
    // set.
    page->_deleteSelected();
    EXPECT_EQ(dialog(), nullptr);
}

// Ticks change the toolbar differently by layout. When narrow, the title and the add button give
// way to a bare "2" and a delete button without the word. When wide, both stay, and the badge and
// the button are spelled out.
TEST_F(ContactsPageTest, ToolbarFollowsTheLayoutAndTheTicks) {
    add(QStringLiteral("Ara"));
    add(QStringLiteral("Bora"));
    const struct {
        int width;
        bool tick;
        bool title;
        const char* badge; // nullptr: none
        bool add;
        bool deleteText;
    } cases[] = {
        {600, false, true, nullptr, true, false},
        {600, true, false, "2", false, false},
        {1000, false, true, nullptr, true, false},
        {1000, true, true, "2 selected", true, true},
    };
    for (const auto& c : cases) {
        // Each case gets a new page, so the ticks of the case before are gone.
        show(c.width);
        if (c.tick) page->_selectAllVisible();
        EXPECT_EQ(find<QLabel>(QStringLiteral("ct-title")) != nullptr, c.title) << c.width << c.tick;
        auto* badge = find<QLabel>(QStringLiteral("ct-sel-count"));
        // Asserted rather than expected, since the text is read only when both the case and the
        // page have a badge.
        ASSERT_EQ(badge != nullptr, c.badge != nullptr) << c.width << c.tick;
        if (badge) { EXPECT_EQ(badge->text(), QString::fromLatin1(c.badge)); }
        EXPECT_EQ(find<QToolButton>(QStringLiteral("ct-add")) != nullptr, c.add) << c.width << c.tick;
        auto* remove = find<QToolButton>(QStringLiteral("ct-delete"));
        ASSERT_EQ(remove != nullptr, c.tick) << c.width;
        if (remove) { EXPECT_EQ(remove->text() == QStringLiteral("Delete"), c.deleteText) << c.width; }
    }
}

// Typing in the detail view is stored without any save button. The open contact, the list row and
// the store must all carry the new name afterwards.
TEST_F(ContactsPageTest, SavedRecordBecomesTheOpenOneAndTheRowFollows) {
    add(QStringLiteral("Ara"));
    show(1000);
    clickRow(QStringLiteral("Ara"));
    ASSERT_NE(page->detailView(), nullptr);
    page->detailView()->setEditing(true);
    auto* name = page->detailView()->findChild<QLineEdit*>(QStringLiteral("name"));
    ASSERT_NE(name, nullptr);
    name->setFocus();
    // Selects the old name so that the typed text replaces it instead of being added to it.
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Arang"));
    // Saving may lag behind the keys, so the full name is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(page->openContact()->displayName == QStringLiteral("Arang"), 10000);
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Arang")});
    EXPECT_EQ(store().contacts().first().displayName, QStringLiteral("Arang"));
}

TEST_F(ContactsPageTest, OddContactsListAndSearchWithoutHarm) {
    // 1 << 20 is 1,048,576 characters. The needle stands after them, so the search has to cover
    // the whole note to find it.
    const QString huge(1 << 20, QLatin1Char('x'));
    const struct {
        QString name;
        QString note;
        // Beside the long note, the queries take a right-to-left word, a letter with a separate
        // combining accent, and one person out of a joined family emoji. Each must find its own
        // contact and no other.
        QString query;
    } cases[] = {
        {QStringLiteral("Big note"), huge + QStringLiteral("needle"), QStringLiteral("NEEDLE")},
        {QStringLiteral("שלום עולם"), {}, QStringLiteral("עולם")},
        {QStringLiteral("e\u0301clair"), {}, QStringLiteral("e\u0301")},
        {QStringLiteral("👨‍👩‍👧 Family"), {}, QStringLiteral("👩")},
    };
    for (const auto& c : cases) add(c.name, {}, c.note);
    // A copy of the list from before the searches, to compare with afterwards.
    const QList<Contact> stored = store().contacts();
    show(1000);
    EXPECT_EQ(list()->model()->rowCount(), 4);
    for (const auto& c : cases) {
        search()->setText(c.query);
        EXPECT_EQ(shownNames(), QStringList{c.name}) << c.name.toStdString();
    }
    EXPECT_EQ(store().contacts().size(), stored.size());
    EXPECT_EQ(store().contacts().first().note.size(), stored.first().note.size()) << "searching writes nothing";
}

TEST_F(ContactsPageTest, ModifierClicksActAsPlainClicks) {
    add(QStringLiteral("Ara"));
    add(QStringLiteral("Bora"));
    show(1000);
    clickRow(QStringLiteral("Ara"));
    const QRect r = list()->visualRect(list()->model()->index(rowOf(QStringLiteral("Bora")), 0));
    // "Ara" is open beforehand, so the Shift click must really open "Bora". The Ctrl click then
    // lands on the row that is already open and must neither close nor tick it.
    for (Qt::KeyboardModifier held : {Qt::ShiftModifier, Qt::ControlModifier}) {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, held, QPoint(r.left() + 80, r.center().y()));
        EXPECT_EQ(page->openContact()->effectiveName(), QStringLiteral("Bora"));
        EXPECT_TRUE(page->tickedIds().isEmpty()) << "no range or added pick";
    }
}

// Adds picture taking to the page fixture. The checks are few; the result is a set of PNG files
// for a person to look at.
class ContactsPageShots : public ContactsPageTest {
  protected:
    // Newly made children show, and the list lays out, on a later turn of the event loop: the
    // layouts asked for so far are done before the picture, as before the screen's next paint.
    void settle() {
        // Layout requests go first, so that the events sent next already meet the new geometry.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents();
        QTRY_VERIFY_WITH_TIMEOUT(find<QToolButton>(QStringLiteral("ct-back"))->isVisible(), 10000);
        // A hidden or empty list has no row at this point, and waiting for one would run into the
        // time limit.
        if (list()->isVisible() && list()->model()->rowCount() > 0) {
            QTRY_VERIFY_WITH_TIMEOUT(list()->indexAt(QPoint(40, 10)).isValid(), 10000);
        }
    }
    void shot(const QString& name) {
        settle();
        // Grabs the whole window, and a picture that cannot be written fails the test.
        EXPECT_TRUE(window->grab().save(QDir(shotDir()).filePath(name + QStringLiteral(".png"))));
    }
    static QString shotDir() {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots/contacts");
        // Creates missing parent folders too, and does no harm when the folder is already there.
        QDir().mkpath(dir);
        return dir;
    }
};

TEST_F(ContactsPageShots, NarrowListAndNarrowDetailInBothLanguages) {
    for (const char* lang : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        // The loop runs over its own copy, because each deletion changes the store's list. On the
        // first round there is nothing to delete; on the second it removes the contacts of the
        // first language.
        const QList<Contact> before = store().contacts();
        for (const Contact& c : before) store().deleteContact(c.id);
        add(QStringLiteral("Kim Minji"), QStringLiteral("minji@example.org"));
        add(QStringLiteral("Lee Sora"), QStringLiteral("sora@example.org"));
        add(QStringLiteral("Park Jisoo"));
        add(QStringLiteral("Kimberly Stone"), QStringLiteral("kim.stone@example.org"));
        show(420);
        // The two chips together list "Kim Minji", "Lee Sora" and "Kimberly Stone" and hide "Park
        // Jisoo".
        page->_addSearchQuery(QStringLiteral("kim"));
        page->_addSearchQuery(QStringLiteral("lee"));
        clickRow(QStringLiteral("Kim Minji"), true);
        clickRow(QStringLiteral("Lee Sora"), true);
        // The language becomes part of the file name, so the second round does not overwrite the
        // pictures of the first.
        const QString suffix = QLatin1Char('-') + QString::fromLatin1(lang);
        shot(QStringLiteral("page-narrow-list") + suffix);
        clickRow(QStringLiteral("Kimberly Stone"));
        ASSERT_TRUE(page->detailShownNarrow());
        shot(QStringLiteral("page-narrow-detail") + suffix);
        // The same window grows from 420 to 1100, so the wide picture also covers a page that
        // changes its layout with chips, ticks and an open contact in place.
        window->resize(1100, 700);
        QTest::qWait(0);
        EXPECT_FALSE(page->narrow());
        shot(QStringLiteral("page-wide") + suffix);
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// A press held for 200 ms drags the ticked ids when the row is ticked, else the row's own id;
// moving first, letting go early or the narrow layout starts nothing.
TEST_F(ContactsPageTest, ALongPressDragsTheTickedOrTheRowInTheWideLayoutOnly) {
    const Contact ara = add(QStringLiteral("Ara"));
    const Contact bora = add(QStringLiteral("Bora"));
    const Contact cho = add(QStringLiteral("Cho"));
    // What one drag looked like at the moment it started.
    struct Drag {
        QStringList ids;
        bool faintWhileDragging = false;
    };
    QList<Drag> drags;
    ContactRowDrag::setStarterForTests([&](QMimeData* data, const QPixmap& chip) {
        EXPECT_FALSE(chip.isNull());
        Drag d;
        // The ids travel as one UTF-8 text with a newline between them, in the order in which they
        // are dragged.
        d.ids = QString::fromUtf8(data->data(ContactRowDrag::kMimeType)).split(QLatin1Char('\n'));
        // The model marks dragged rows only while the drag runs, so the mark has to be read in
        // here. With several rows, the last dragged one in row order decides the flag.
        for (int r = 0; r < list()->model()->rowCount(); ++r)
            if (d.ids.contains(list()->model()->index(r, 0).data(ContactListModel::IdRole).toString()))
                d.faintWhileDragging = list()->model()->index(r, 0).data(ContactListModel::DraggingRole).toBool();
        drags << d;
        delete data;
    });
    show(1000);
    auto* dragger = list()->findChild<ContactRowDrag*>();
    ASSERT_TRUE(dragger);
    // A hold that is kept: the drag is waited for. One that moves first or starts in the narrow
    // layout is not even held, which is seen at once.
    const auto holdOn = [&](const QString& name, bool moveFirst) {
        const QRect r = list()->visualRect(list()->model()->index(rowOf(name), 0));
        const QPoint at(r.left() + 80, r.center().y());
        // The count before the press tells a new drag from the earlier ones.
        const qsizetype before = drags.size();
        QTest::mousePress(list()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        if (moveFirst) {
            // A move of 40 px down before the hold time is up must end the hold at once.
            QTest::mouseMove(list()->viewport(), at + QPoint(0, 40));
            EXPECT_FALSE(dragger->holding());
        } else if (!page->narrow()) {
            // Waits for the drag itself and not for a fixed time, so a slow machine does not fail
            // the test. The release comes after the drag has started.
            EXPECT_TRUE(QTest::qWaitFor([&] { return drags.size() > before; }, 15000));
        } else {
            EXPECT_FALSE(dragger->holding());
        }
        QTest::mouseRelease(list()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    holdOn(QStringLiteral("Bora"), false);
    ASSERT_EQ(drags.size(), 1);
    EXPECT_EQ(drags[0].ids, QStringList{bora.id}) << "an unticked row drags itself";
    EXPECT_TRUE(drags[0].faintWhileDragging);
    // Once the starter has returned, the row must no longer be marked.
    EXPECT_FALSE(list()->model()->index(rowOf(QStringLiteral("Bora")), 0).data(ContactListModel::DraggingRole).toBool());

    // "Cho" is ticked before "Ara", against the row order, so the order of the dragged ids shows
    // which of the two is used.
    page->_toggleTicked(cho.id);
    page->_toggleTicked(ara.id);
    holdOn(QStringLiteral("Ara"), false);
    ASSERT_EQ(drags.size(), 2);
    EXPECT_EQ(drags[1].ids, (QStringList{cho.id, ara.id})) << "a ticked row drags every ticked id, in tick order";
    // The chip shows the number of ids when there are several and the contact's name when there is
    // one.
    EXPECT_EQ(ContactRowDrag::chipText(drags[1].ids, QStringLiteral("Ara")), QStringLiteral("2"));
    EXPECT_EQ(ContactRowDrag::chipText({bora.id}, QStringLiteral("Bora")), QStringLiteral("Bora"));

    holdOn(QStringLiteral("Bora"), true);
    EXPECT_EQ(drags.size(), 2) << "moving first is no hold";
    // 700 lies below the limit of 760, so the page turns narrow while it is shown.
    window->resize(700, 700);
    QTRY_VERIFY_WITH_TIMEOUT(page->narrow(), 15000);
    page->_clearSelection();
    // If a contact is still open, its detail covers the list in the narrow layout. With no ticks
    // left, Escape goes back to the list, so the next press can reach a row.
    if (page->detailShownNarrow()) QTest::keyClick(page, Qt::Key_Escape);
    ASSERT_FALSE(page->detailShownNarrow());
    holdOn(QStringLiteral("Bora"), false);
    EXPECT_EQ(drags.size(), 2) << "the narrow layout starts no drag";
    // The starter is held statically and refers to this test's local variables, so it is replaced
    // by an empty one before they go out of scope.
    ContactRowDrag::setStarterForTests({});
}

} // namespace
} // namespace zelvora::test
