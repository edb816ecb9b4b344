/*
 * Exercises the group side of the contacts page in a real window: the pane with its folders, the
 * chips and drawer of the narrow layout, and the dialogs that add, remove and fill groups. A test
 * seeds the fixture's store, calls showPage, then sends mouse, key and drag events to widgets
 * found by object name. Results are read from both the store and the screen, so a change that
 * reaches one but not the other fails. Dialog answers and drops may finish on a later turn of the
 * event loop, so the checks after them poll.
 */
#include "contacts/contact_window_fixture.h"

#include "support/qtry.h"
#include "ui/common/sheets/side_drawer.h"
#include "ui/contacts/contact_groups_pane.h"
#include "ui/contacts/contact_row_drag.h"
#include "ui/contacts/contacts_page.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "util/run_logged.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

namespace zelvora::test {
namespace {

// Holds the page that the helpers share. pane(), shownNames() and paneRows() read through it, so a
// test must call showPage before any of them, while groupId() and addTo() need the store alone and
// can run earlier.
class GroupsPaneTest : public Ct3Fixture {
  protected:
    ContactsPage* showPage(int width = 1100) {
        QWidget* h = openWindow(width, 720);
        page = new ContactsPage({}, h);
        h->setLayout(new QVBoxLayout);
        h->layout()->setContentsMargins(0, 0, 0, 0);
        // Adding the page to the layout leaves it owned by the window, so no test deletes it.
        h->layout()->addWidget(page);
        // One turn of the event loop plus the posted events lets the layout settle. paneRows
        // compares positions on screen, which mean nothing before that.
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents();
        return page;
    }
    // Searches the whole object tree under the window and gives null when no child has that name
    // and type. A dialog that is a top-level window is looked up by waitConfirm instead.
    template <class T> T* find(const QString& name) const { return window->findChild<T*>(name); }
    ContactGroupsPane* pane() const { return page->groupsPane(); }
    QStringList shownNames() const {
        QStringList names;
        // Reads the model behind the view and not the painted rows, so a contact scrolled out of
        // sight still counts.
        auto* model = page->findChild<QListView*>(QStringLiteral("ct-list"))->model();
        for (int r = 0; r < model->rowCount(); ++r) names << model->index(r, 0).data().toString();
        return names;
    }
    // The pane's rows from top to bottom: tile names and folder headers as "[label]".
    QStringList paneRows() const {
        QList<QWidget*> rows;
        // isHidden is true only for a widget hidden itself, not for one inside a hidden parent, so
        // a tile counts as gone when it was hidden or deleted directly. The dash at the end of the
        // prefix keeps the label "ctg-foldername" out of the matches.
        for (QWidget* w : pane()->findChildren<QWidget*>())
            if (!w->isHidden() && (qobject_cast<ContactGroupTile*>(w) || w->objectName().startsWith(QStringLiteral("ctg-folder-"))))
                rows << w;
        // findChildren answers in object tree order, which need not be the order on screen.
        // Sorting by the global top edge gives the order the user sees, across tiles and headers
        // with different parents.
        std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
        QStringList out;
        for (QWidget* w : rows) {
            // The name comes from the label's tooltip, so these comparisons say nothing about the
            // text the label paints.
            if (auto* tile = qobject_cast<ContactGroupTile*>(w)) out << tile->findChild<QLabel*>(QStringLiteral("ctg-tile-name"))->toolTip();
            else out << QStringLiteral("[") + w->objectName().mid(11) + QStringLiteral("]");
        }
        return out;
    }
    // Takes the first group with that name in whatever folder, so a test that uses it needs unique
    // names. An unknown name gives an empty id.
    QString groupId(const QString& name) const {
        for (const ContactGroup& g : store().groups())
            if (g.name == name) return g.id;
        return {};
    }
    // The group must already exist, because its id is looked up by name at the moment of the call.
    void addTo(const QString& group, const QStringList& contactIds) { store().addMembersBulk({{groupId(group), contactIds}}); }
    template <class T> T* waitFor(const char* name) {
        T* found = nullptr;
        // A timeout is recorded with EXPECT because the ASSERT macros work only in functions that
        // return void. The test goes on after it, so callers check the pointer themselves before
        // using it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (found = find<T>(QString::fromLatin1(name))) && found->isVisible(); }, 20000)) << name;
        return found;
    }
    // Polls the application's top-level windows by name, since a confirmation is a window of its
    // own. Null comes back after 20 seconds without a match, next to a recorded failure.
    KeyboardActionsDialog* waitConfirm(const char* name) {
        KeyboardActionsDialog* found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == QLatin1String(name) && w->isVisible()) found = qobject_cast<KeyboardActionsDialog*>(w);
                return found != nullptr;
            },
            20000));
        return found;
    }
    static bool confirmGone(const char* name) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible()) return false;
        return true;
    }
    // Plays a drag by hand with no real QDrag behind it. The contact ids travel as UTF-8 text, one
    // id per line, under the row drag's own mime type. With finish set to false the sequence stops
    // after the move, which leaves the target in its hovered state for the caller to inspect.
    static void drop(QWidget* target, const QStringList& ids, bool finish = true) {
        // The mime data can live on the stack because sendEvent returns only after the event has
        // been handled.
        QMimeData data;
        data.setData(ContactRowDrag::kMimeType, ids.join(u'\n').toUtf8());
        const QPoint at = target->rect().center();
        // Enter goes first, as Qt passes on a move, drop or leave only once a widget has accepted
        // the enter.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        if (!finish) return;
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
    }
    static void rightClick(QWidget* w) {
        // The event carries the centre twice, in the widget's coordinates and in screen
        // coordinates, as a real right click would.
        QContextMenuEvent e(QContextMenuEvent::Mouse, w->rect().center(), w->mapToGlobal(w->rect().center()));
        QApplication::sendEvent(w, &e);
    }

    // Null until showPage runs. The window owns the object.
    ContactsPage* page = nullptr;
};

// The folders are created in an order that differs from the expected one, so the pane has to sort
// them. By code unit "F" (70) comes before "Z" (90) and "Z" before "a" (97), which puts Zoo above
// alpha where a sort without regard to case would not. Choir stays above Alumni, so groups outside
// a folder keep the order in which they were made.
TEST_F(GroupsPaneTest, TopLevelGroupsThenTheCountryFolderThenFoldersByCodeUnitOrder) {
    const QStringList ids = store().insertContactsBulk({mk({}, "Ara"), mk({}, "Bora"), mk({}, "Chan")});
    store().createGroup(QStringLiteral("Choir"));
    store().createGroup(QStringLiteral("Alumni"));
    store().ensureGroups({QStringLiteral("Uncle"), QStringLiteral("Aunt")}, QStringLiteral("Family"));
    store().ensureGroups({QStringLiteral("Ant")}, QStringLiteral("alpha"));
    store().ensureGroups({QStringLiteral("Lion")}, QStringLiteral("Zoo"));
    store().ensureGroups({QStringLiteral("Japan"), QStringLiteral("South Korea")}, QStringLiteral("country"));
    // Member counts decide the order inside a folder: South Korea with 3 goes above Japan with 0,
    // and Aunt with 1 above Uncle with 0, though both were created second.
    addTo(QStringLiteral("South Korea"), ids);
    addTo(QStringLiteral("Aunt"), {ids[0]});
    showPage();
    const QString countries = l10n().tr(QStringLiteral("ctg_countryFolder"));
    EXPECT_EQ(paneRows(), (QStringList{"All contacts", "Choir", "Alumni", "[country]", "South Korea", "Japan", "[Family]", "Aunt",
                                       "Uncle", "[Zoo]", "Lion", "[alpha]", "Ant"}));
    // The country folder is stored under the fixed key "country" and shown under a translated
    // title. Other folders, such as Family, are shown by their stored name.
    EXPECT_TRUE(pane()->folderHeader(QStringLiteral("country"))->findChild<QLabel*>(QStringLiteral("ctg-foldername"))->text() == countries);
    EXPECT_EQ(_folderLabel(QStringLiteral("Family")), "Family");
    shot(page, QStringLiteral("groups_pane_expanded_en"));

    // A click on a header toggles its folder. The header row stays in the pane while the tiles
    // below it go, and the page records the folder's stored name as collapsed.
    qobject_cast<QToolButton*>(pane()->folderHeader(QStringLiteral("Family")))->click();
    qobject_cast<QToolButton*>(pane()->folderHeader(QStringLiteral("country")))->click();
    EXPECT_EQ(paneRows(), (QStringList{"All contacts", "Choir", "Alumni", "[country]", "[Family]", "[Zoo]", "Lion", "[alpha]", "Ant"}));
    EXPECT_EQ(page->collapsedFolders(), (QSet<QString>{"Family", "country"}));
    shot(page, QStringLiteral("groups_pane_collapsed_en"));
    qobject_cast<QToolButton*>(pane()->folderHeader(QStringLiteral("Family")))->click();
    EXPECT_TRUE(paneRows().contains(QStringLiteral("Uncle")));

    // A tap narrows the list to the members; the all-contacts tile widens it again.
    QTest::mouseClick(pane()->tileFor(groupId(QStringLiteral("Aunt"))), Qt::LeftButton);
    EXPECT_EQ(page->selectedGroup(), groupId(QStringLiteral("Aunt")));
    EXPECT_EQ(shownNames(), QStringList{"Ara"});
    // No group id stands for the all-contacts tile, both in tileFor and in selectedGroup.
    QTest::mouseClick(pane()->tileFor(std::nullopt), Qt::LeftButton);
    EXPECT_FALSE(page->selectedGroup().has_value());
    EXPECT_EQ(shownNames().size(), 3);
}

TEST_F(GroupsPaneTest, RowsDroppedOnAGroupJoinItAndKeepTheirGroups) {
    const QStringList ids = store().insertContactsBulk({mk({}, "Ara"), mk({}, "Bora"), mk({}, "Chan"), mk({}, "Dana")});
    const ContactGroup choir = store().createGroup(QStringLiteral("Choir"));
    const ContactGroup youth = store().createGroup(QStringLiteral("Youth"));
    // Ara starts out in Youth, so a drop that replaced her groups instead of adding Choir would
    // fail the later comparison.
    store().setGroupsOfContact(ids[0], {youth.id});
    showPage();
    ContactGroupTile* tile = pane()->tileFor(choir.id);
    // Stopped before the drop, this shows the highlight alone. The leave event sent below must
    // clear it again.
    drop(tile, {ids[0], ids[1], ids[2]}, false);
    EXPECT_TRUE(tile->hovered());
    shot(page, QStringLiteral("groups_tile_under_drag_en"));
    QDragLeaveEvent leave;
    QApplication::sendEvent(tile, &leave);
    EXPECT_FALSE(tile->hovered());

    drop(pane()->tileFor(choir.id), {ids[0], ids[1], ids[2]});
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().contactsForGroup(choir.id).size() == 3; }, 20000));
    EXPECT_EQ(store().groupsOf(ids[0]), (QSet<QString>{choir.id, youth.id}));
    // Dana was not among the dragged ids and must stay without a group.
    EXPECT_TRUE(store().groupsOf(ids[3]).isEmpty());
    EXPECT_EQ(message(), QStringLiteral("3 contacts added to Choir"));
    // The all-contacts tile takes no drop.
    EXPECT_FALSE(pane()->tileFor(std::nullopt)->acceptDrops());
}

// The cases share one store and run in order, so each expected list is the running total. "  Youth
// " is saved trimmed, "Elders" is cancelled and never stored, and a name of blanks adds nothing
// even though it is saved.
TEST_F(GroupsPaneTest, AddingAGroupTakesTheTypedNameOnSaveOnly) {
    store().createGroup(QStringLiteral("Choir"));
    showPage();
    const struct {
        const char* typed;
        bool save;
        QStringList groups;
    } cases[] = {
        {"  Youth  ", true, {"Choir", "Youth"}},
        {"Elders", false, {"Choir", "Youth"}},
        {"   ", true, {"Choir", "Youth"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        find<QToolButton>(QStringLiteral("ctg-add"))->click();
        auto* field = waitFor<QLineEdit>("ctg-prompt-field");
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(field->isVisible()) << "Enter does not answer the prompt";
        // Turns null when the field is destroyed, which marks the end of the prompt. The second
        // and third case expect no change, so comparing the names alone would pass before the
        // answer had been handled.
        QPointer<QLineEdit> open(field);
        find<QPushButton>(QString::fromLatin1(c.save ? "ctg-prompt-save" : "ctg-prompt-cancel"))->click();
        const auto names = [] {
            QStringList out;
            // A group that landed in a folder would read as "Youth/Family" and fail, so this also
            // proves that new groups are made outside folders.
            for (const ContactGroup& g : store().groups()) out << g.name + (g.folder.isEmpty() ? QString() : QStringLiteral("/") + g.folder);
            return out;
        };
        // The answer reaches the prompt's caller on a later turn than the prompt's end.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !open && names() == c.groups; }, 20000));
        // Compares once more after the wait, because this form prints both lists on a failure.
        EXPECT_EQ(names(), c.groups);
    }
}

TEST_F(GroupsPaneTest, RemovingTheSelectedGroupOrItsFolderShowsAllContactsAgain) {
    const QStringList ids = store().insertContactsBulk({mk({}, "Ara"), mk({}, "Bora")});
    const ContactGroup choir = store().createGroup(QStringLiteral("Choir"));
    store().ensureGroups({QStringLiteral("Uncle")}, QStringLiteral("Family"));
    addTo(QStringLiteral("Choir"), {ids[0]});
    addTo(QStringLiteral("Uncle"), {ids[1]});
    showPage();
    // The group is selected before it is removed, so the removal also has to clear the selection
    // and widen the list.
    QTest::mouseClick(pane()->tileFor(choir.id), Qt::LeftButton);
    ASSERT_EQ(shownNames(), QStringList{"Ara"});

    rightClick(pane()->tileFor(choir.id));
    KeyboardActionsDialog* ask = waitConfirm("ctg-remove-group");
    ASSERT_NE(ask, nullptr);
    // The confirm button holds the focus from the start, in line with Return confirming further
    // down and Escape cancelling.
    EXPECT_EQ(ask->focusWidget(), ask->confirmButton());
    shot(ask, QStringLiteral("groups_remove_group_en"));
    QApplication::setActiveWindow(ask);
    QTest::keyClick(ask, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmGone("ctg-remove-group"); }, 20000));
    EXPECT_EQ(store().groups().size(), 2) << "Escape keeps the group";

    rightClick(pane()->tileFor(choir.id));
    ask = waitConfirm("ctg-remove-group");
    ASSERT_NE(ask, nullptr);
    QApplication::setActiveWindow(ask);
    QTest::keyClick(ask, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().groups().size() == 1; }, 20000));
    // Removing a group leaves its contacts alone. The membership table drops from two rows to one,
    // which is Bora's in Uncle.
    EXPECT_EQ(store().contacts().size(), 2);
    EXPECT_FALSE(page->selectedGroup().has_value());
    EXPECT_EQ(shownNames().size(), 2);
    EXPECT_EQ(rows(QStringLiteral("contact_group_members")), 1);

    // The all-contacts tile is never removable.
    rightClick(pane()->tileFor(std::nullopt));
    // Absence cannot be polled for, so one turn of the event loop gives a dialog the chance to
    // appear before the check.
    QTest::qWait(0);
    EXPECT_TRUE(confirmGone("ctg-remove-group"));

    QTest::mouseClick(pane()->tileFor(groupId(QStringLiteral("Uncle"))), Qt::LeftButton);
    ASSERT_EQ(shownNames(), QStringList{"Bora"});
    // Removing a folder removes the groups in it. Uncle is the selected group at this point, so
    // the selection has to be cleared through its folder as well.
    rightClick(pane()->folderHeader(QStringLiteral("Family")));
    ask = waitConfirm("ctg-remove-folder");
    ASSERT_NE(ask, nullptr);
    ask->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().groups().isEmpty(); }, 20000));
    EXPECT_FALSE(page->selectedGroup().has_value());
    EXPECT_EQ(shownNames().size(), 2);
    EXPECT_EQ(rows(QStringLiteral("contact_group_members")), 0);
}

TEST_F(GroupsPaneTest, MoveToGroupAddsTheTickedContactsToTheChosenGroup) {
    const QStringList ids = store().insertContactsBulk({mk({}, "Ara"), mk({}, "Bora"), mk({}, "Chan")});
    showPage();
    // No group yet: the user is told to make one.
    const QList<Contact> two{store().contacts()[0], store().contacts()[1]};
    // Without groups the message is already there when the call returns, so nothing is awaited
    // before the check.
    runLogged(QStringLiteral("t"), _moveSelectedToGroup(page, two));
    EXPECT_EQ(message(), l10n().tr(QStringLiteral("contactsNoGroupCreateFirst")));

    const ContactGroup youth = store().createGroup(QStringLiteral("Youth"));
    const ContactGroup choir = store().createGroup(QStringLiteral("Choir"));
    // Ara joins Youth beforehand, so the move has to add Choir and leave Youth in place.
    store().setGroupsOfContact(ids[0], {youth.id});
    runLogged(QStringLiteral("t"), _moveSelectedToGroup(page, two));
    auto* list = waitFor<QListWidget>("ctg-move-list");
    ASSERT_NE(list, nullptr);
    // The dialog lists the groups in the order they were made, Youth at row 0 and Choir at row 1.
    // The click below relies on that.
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Youth");
    shot(find<QWidget>(QStringLiteral("ctg-move-dialog")), QStringLiteral("groups_move_to_group_en"));
    // An item view takes its mouse events on the viewport, and visualItemRect is given in the
    // viewport's coordinates. One click on the row is the whole choice, with no confirm step.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(1)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().contactsForGroup(choir.id).size() == 2; }, 20000));
    EXPECT_EQ(store().groupsOf(ids[0]), (QSet<QString>{choir.id, youth.id}));
    EXPECT_EQ(message(), QStringLiteral("2 contacts added to Choir"));

    // The cancel row stops without a change.
    runLogged(QStringLiteral("t"), _moveSelectedToGroup(page, {store().contacts()[2]}));
    ASSERT_NE(waitFor<QPushButton>("ctg-move-cancel"), nullptr);
    find<QPushButton>(QStringLiteral("ctg-move-cancel"))->click();
    QTest::qWait(0);
    EXPECT_EQ(store().contactsForGroup(choir.id).size(), 2);
}

TEST_F(GroupsPaneTest, CountryGroupsFromStoredCountriesAndPhones) {
    // Each contact covers one source. Ara's stored country wins over her +81 number, Bora's first
    // number tells nothing and the second gives Japan, Chan's 010 number gives South Korea, and
    // Dana's 12345 gives no country.
    Contact stored = mk("a", "Ara", {"+81 3-1234-5678"});
    stored.country = QStringLiteral(" Korea ");
    const Contact secondPhone = mk("b", "Bora", {"02-123-4567", "+81 90 1111 2222"});
    const Contact mobile = mk("c", "Chan", {"010-5555-6666"});
    const Contact none = mk("d", "Dana", {"12345"});
    store().insertContactsBulk({stored, secondPhone, mobile, none});
    const CountryGrouping g = contactCountryGrouping(store().contacts());
    // The stored value is trimmed to "Korea" but not merged with "South Korea". The order here
    // follows the contacts: Ara, Bora, Chan.
    EXPECT_EQ(g.countries, (QStringList{"Korea", "Japan", "South Korea"}));
    EXPECT_EQ(g.members.value(QStringLiteral("Japan")), QStringList{"b"});
    // Holds just the countries worked out from a phone number. Ara is missing because hers was
    // stored.
    EXPECT_EQ(g.inferred, (QMap<QString, QString>{{"b", "Japan"}, {"c", "South Korea"}}));
    // One stored country and two inferred ones make 3, and Dana is the 1 left over.
    EXPECT_EQ(g.withCountry, 3);
    EXPECT_EQ(g.without, 1);

    showPage();
    page->findChild<QToolButton*>(QStringLiteral("ctg-auto"))->click();
    auto* fill = waitFor<QCheckBox>("ctg-fill");
    ASSERT_NE(fill, nullptr);
    EXPECT_TRUE(fill->isChecked());
    EXPECT_EQ(find<QLabel>(QStringLiteral("ctg-summary"))->text(),
              l10n().t(QStringLiteral("ctg_summary"), {{QStringLiteral("g"), 3}, {QStringLiteral("n"), 3}, {QStringLiteral("u"), 1}}));
    shot(find<QWidget>(QStringLiteral("ctg-dialog")), QStringLiteral("groups_country_dialog_en"));
    // With the fill unticked the groups are still made, but the contacts keep their empty country
    // fields.
    fill->setChecked(false);
    find<QPushButton>(QStringLiteral("ctg-apply"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().groups().size() == 3; }, 20000));
    for (const ContactGroup& group : store().groups()) {
        EXPECT_EQ(group.folder, "country");
        // The id is derived from folder and name, so the same country leads to the same group on
        // every run.
        EXPECT_EQ(group.id, ContactRepository::stableGroupId(QStringLiteral("country"), group.name));
    }
    EXPECT_EQ(store().contactsForGroup(groupId(QStringLiteral("Korea"))).first().id, "a");
    for (const Contact& c : store().contacts()) {
        if (c.id != QLatin1String("a")) {
            EXPECT_TRUE(c.country.isEmpty()) << "the unticked fill stores nothing";
        }
    }
    EXPECT_EQ(message(), l10n().t(QStringLiteral("ctg_done"), {{QStringLiteral("g"), 3}, {QStringLiteral("n"), 3}}));
    EXPECT_FALSE(page->collapsedFolders().contains(QStringLiteral("country")));

    // A second run adds nothing, and with the fill ticked stores the inferred countries.
    const qint64 members = rows(QStringLiteral("contact_group_members"));
    page->findChild<QToolButton*>(QStringLiteral("ctg-auto"))->click();
    ASSERT_NE(waitFor<QPushButton>("ctg-apply"), nullptr);
    find<QPushButton>(QStringLiteral("ctg-apply"))->click();
    // Waits for Bora's stored country, because the groups and members exist already and would look
    // finished from the start. The empty check keeps the index from being used on an empty list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store().contacts().isEmpty() && store().contacts()[1].country == QLatin1String("Japan"); }, 20000));
    EXPECT_EQ(store().groups().size(), 3);
    EXPECT_EQ(rows(QStringLiteral("contact_group_members")), members);
}

// A number without a recognisable country and a contact without a number leave nothing to group.
// The user gets a message in place of the dialog.
TEST_F(GroupsPaneTest, CountryGroupsWithoutAnyCountrySaySoAndChangeNothing) {
    store().insertContactsBulk({mk({}, "Ara", {"12345"}), mk({}, "Bora")});
    showPage();
    page->findChild<QToolButton*>(QStringLiteral("ctg-auto"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !message().isEmpty(); }, 20000));
    EXPECT_EQ(message(), l10n().tr(QStringLiteral("ctg_none")));
    EXPECT_TRUE(store().groups().isEmpty());
    EXPECT_EQ(find<QWidget>(QStringLiteral("ctg-dialog")), nullptr);
}

// The row is written by SQL with an id of its own, past the repository, so the match has to be
// made by name and folder. Both +81 contacts must end up in it, with the group count still at 1.
TEST_F(GroupsPaneTest, AGroupAlreadyInTheCountryFolderIsReusedNotDoubled) {
    // A group that came from elsewhere (a pack, another device) under a folder named "country".
    database().sql().exec(QStringLiteral("INSERT INTO contact_groups (id, name, sort_order, folder) VALUES ('cg-from-pack', 'Japan', 0, 'country')"));
    store().insertContactsBulk({mk("a", "Ara", {"+81 90 1111 2222"}), mk("b", "Bora", {"+81 3 1234 5678"})});
    showPage();
    page->findChild<QToolButton*>(QStringLiteral("ctg-auto"))->click();
    ASSERT_NE(waitFor<QPushButton>("ctg-apply"), nullptr);
    find<QPushButton>(QStringLiteral("ctg-apply"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().contactsForGroup(QStringLiteral("cg-from-pack")).size() == 2; }, 20000));
    EXPECT_EQ(store().groups().size(), 1);
    EXPECT_EQ(paneRows(), (QStringList{"All contacts", "[country]", "Japan"}));
}

TEST_F(GroupsPaneTest, NarrowLayoutHasChipsAndADrawerThatOpensFromTheButtonAndTheEdge) {
    const QStringList ids = store().insertContactsBulk({mk({}, "Ara"), mk({}, "Bora")});
    store().createGroup(QStringLiteral("Choir"));
    store().ensureGroups({QStringLiteral("Uncle")}, QStringLiteral("Family"));
    addTo(QStringLiteral("Uncle"), {ids[1]});
    // At a width of 600 the page switches to its narrow layout, where chips replace the pane. The
    // default width of 1100 shows the pane.
    showPage(600);
    ASSERT_TRUE(page->narrow());
    EXPECT_FALSE(pane()->isVisible());
    auto* chips = find<ContactGroupChips>(QStringLiteral("ctg-chips"));
    ASSERT_TRUE(chips && chips->isVisible());
    EXPECT_EQ(chips->height(), ContactGroupChips::kHeight);
    // Chips are named after the group id, with "all" for the one that clears the selection. The
    // text is the group's name, two spaces and the member count.
    auto* uncle = find<QToolButton>(QStringLiteral("ctg-chip-") + groupId(QStringLiteral("Uncle")));
    ASSERT_NE(uncle, nullptr) << "a group inside a folder is a plain chip";
    EXPECT_EQ(uncle->text(), QStringLiteral("Uncle  1"));
    EXPECT_EQ(find<QToolButton>(QStringLiteral("ctg-chip-all"))->text(), QStringLiteral("All contacts  2"));
    uncle->click();
    EXPECT_EQ(page->selectedGroup(), groupId(QStringLiteral("Uncle")));
    EXPECT_EQ(shownNames(), QStringList{"Bora"});
    // Looked up afresh, so the test does not depend on the same chip widget surviving the
    // selection.
    find<QToolButton>(QStringLiteral("ctg-chip-") + groupId(QStringLiteral("Uncle")))->click();
    EXPECT_EQ(page->selectedGroup(), groupId(QStringLiteral("Uncle"))) << "the chosen chip stays chosen";
    shot(page, QStringLiteral("groups_chips_en"));

    find<QToolButton>(QStringLiteral("ct-groups-open"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->groupsDrawer() && page->groupsDrawer()->isVisible(); }, 20000));
    EXPECT_EQ(page->groupsDrawer()->objectName(), "ct-groups-drawer");
    EXPECT_EQ(ModalOverlay::of(page->groupsDrawer())->panelGeometry().width(), ContactsPage::kDrawerWidth);
    QTest::qWait(0);
    shot(page->window(), QStringLiteral("groups_drawer_en"));
    // A tap on a tile picks the group and closes the drawer.
    QTest::mouseClick(page->groupsDrawer()->tileFor(std::nullopt), Qt::LeftButton);
    // groupsDrawer() gives null once the drawer has closed, which is what the polls here wait for.
    // The selection has moved from Uncle back to all contacts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->groupsDrawer(); }, 20000));
    EXPECT_FALSE(page->selectedGroup().has_value());

    // A drag from the left edge opens it too; Escape closes it.
    QWidget* list = page->findChild<QListView*>(QStringLiteral("ct-list"))->viewport();
    // Starts 6 pixels inside the page's left edge. The point is translated for the list's
    // viewport, because the list lies under the finger and receives the events there.
    const QPoint edge = list->mapFrom(page, QPoint(6, 300));
    QTest::mousePress(list, Qt::LeftButton, Qt::NoModifier, edge);
    // Built by hand to state that the left button is held. A move has no button of its own, hence
    // NoButton first and LeftButton in the held set. The pointer travels 80 pixels, from 6 to 86.
    QMouseEvent move(QEvent::MouseMove, edge + QPoint(80, 0), list->mapToGlobal(edge + QPoint(80, 0)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(list, &move);
    QTest::mouseRelease(list, Qt::LeftButton, Qt::NoModifier, edge + QPoint(80, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->groupsDrawer() && page->groupsDrawer()->isVisible(); }, 20000));
    // Escape goes to the overlay around the drawer, not to the drawer itself.
    QTest::keyClick(ModalOverlay::of(page->groupsDrawer()), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->groupsDrawer(); }, 20000));
}

TEST_F(GroupsPaneTest, KoreanPane) {
    // Set before the page is built, so its texts are Korean from the start.
    setLanguage("ko");
    const QStringList ids = store().insertContactsBulk({mk({}, "김민수"), mk({}, "박지연")});
    store().createGroup(QStringLiteral("성가대"));
    store().ensureGroups({QStringLiteral("대한민국")}, QStringLiteral("country"));
    store().ensureGroups({QStringLiteral("삼촌")}, QStringLiteral("가족"));
    addTo(QStringLiteral("대한민국"), ids);
    showPage();
    EXPECT_TRUE(pane()->folderHeader(QStringLiteral("country"))->findChild<QLabel*>(QStringLiteral("ctg-foldername"))->text() == QStringLiteral("국가"));
    EXPECT_TRUE(shot(page, QStringLiteral("groups_pane_ko")));
    // Puts English back, the language in which other tests here compare texts such as "All
    // contacts".
    setLanguage("en");
}

} // namespace
} // namespace zelvora::test
