/*
 * Drives the contact detail view through its widgets and checks three things against each other:
 * what the editor shows, what reaches the store, and what the owner is told through the two
 * callbacks. The fixture puts a contact in the store, opens a view on it and records the
 * callbacks, while a database trigger counts row updates, so a test can tell one delayed save from
 * several. Edits wait for a delay before they are written, so tests either wait for the counter or
 * force the write by pressing "done" or destroying the view. Opening another contact destroys the
 * previous view first, which can itself write a waiting edit.
 */
#include "contacts/contacts_fixture.h"

#include "models/world_countries.h"
#include "models/industries.h"
#include "support/form_wheel.h"
#include "support/qtry.h"
#include "ui/common/form_wheel_guard.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/contacts/contact_detail_view.h"
#include "ui/contacts/contact_value_rows.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "ui/pdf/external_link_opener.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace zelvora::test {
namespace {

// The detail view in a window of its own, with what it reported to its owner.
class ContactDetail : public ContactsFixture {
  protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        // The counter is a temporary table fed by a trigger on UPDATE. Inserting a contact does
        // not fire it, so writes() is still 0 after open(), and an update that matches no row adds
        // nothing.
        database().sql().exec(QStringLiteral("CREATE TEMP TABLE ctd_writes(n INTEGER)"));
        database().sql().exec(QStringLiteral(
            "CREATE TEMP TRIGGER ctd_count AFTER UPDATE ON contacts BEGIN INSERT INTO ctd_writes VALUES (1); END"));
        // Links end up in two lists instead of leaving the test: opened holds those passed on for
        // opening, asked those the user would be questioned about.
        ExternalLinkOpener::instance().setOpener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
        ExternalLinkOpener::instance().setAsker([this](QWidget*, const QString& link) { asked << link; });
    }
    void TearDown() override {
        // The view goes first because its destructor can still write and report, which needs the
        // store and the lists. It must also go before the window: as the window's child it would
        // be deleted with it, and the unique_ptr would then delete it a second time.
        view.reset();
        window.reset();
        // The recorders capture this fixture, so they must be gone from the shared opener before
        // the fixture is.
        ExternalLinkOpener::instance().setOpener({});
        ExternalLinkOpener::instance().setAsker({});
        ContactsFixture::TearDown();
    }

    ContactDetailView* open(const Contact& input) {
        // Here current already means the new contact when the old view is destroyed on the next
        // line; a late report from that view still carries the old contact's id in saved.
        current = store().insertContact(input);
        view.reset();
        // Assigning the new window destroys the old one, which is fine only after the view was
        // reset.
        window = std::make_unique<QWidget>();
        window->resize(720, 900);
        auto* layout = new QVBoxLayout(window.get());
        // The view may report from inside its own destructor, when `view` holds null already.
        auto* made = new ContactDetailView(
            current, [this](const Contact& c) {
                saved << c;
                // Notes whether the view still counted itself as saving at the moment of the
                // report. A report from the destructor finds view null and is recorded as false.
                savingWhenReported << (view ? view->autoSaving() : false);
            },
            [this] { ++deleted; }, window.get());
        view.reset(made);
        layout->addWidget(view.get());
        window->show();
        // The pointer is borrowed: it is valid until the next open(), a reset of view, or
        // TearDown.
        return view.get();
    }
    // A running total for the whole test, not per view: after two contacts with one save apiece it
    // stands at 2.
    static qint64 writes() { return database().sql().scalar(QStringLiteral("SELECT COUNT(*) FROM ctd_writes")).toLongLong(); }
    Contact stored() const {
        for (const Contact& c : store().contacts())
            if (c.id == current.id) return c;
        // A contact that is no longer in the store comes back as a default record, so a check for
        // an empty field alone does not prove that the row exists.
        return {};
    }
    // Searches all descendants by object name and gives null when nothing of that type carries it.
    template <class W = QWidget> W* find(const QString& name) const { return view->findChild<W*>(name); }
    // Row keys read kind, index, number of rows: "url-1-2" is the second of two links. Adding or
    // removing a row therefore changes the keys of the remaining ones, and an old key finds
    // nothing.
    QLineEdit* rowEdit(const QString& key) const {
        QWidget* row = find(key);
        return row ? row->findChild<QLineEdit*>(QStringLiteral("value")) : nullptr;
    }
    void type(QLineEdit* edit, const QString& text) {
        // The assertion ends only this helper; the test marks the failure and carries on with its
        // next line.
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, text);
    }
    // A click where the user clicks: scrolled into view first.
    static void press(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        // Rows made just now are placed by the layouts' pending requests (nested ones included).
        for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Goes up from the button to the nearest scroll area and stops there. Without one the
        // button is clicked where it lies.
        for (QWidget* w = button->parentWidget(); w; w = w->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                scroll->ensureWidgetVisible(button);
                break;
            }
        }
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Waits for an exact total. If the counter jumps past it, for example from 0 to 2, the wait
    // runs out and the test fails, so this also catches surplus writes.
    void waitSaved(qint64 count) { QTRY_COMPARE_WITH_TIMEOUT(writes(), count, 10000); }
    QString snack() const {
        // The last bar found is taken as the current message; with no bar the text is empty.
        const auto bars = window->findChildren<TimedSnackBar*>();
        return bars.isEmpty() ? QString() : bars.last()->message();
    }
    KeyboardActionsDialog* deleteDialog() const { return view->findChild<KeyboardActionsDialog*>(); }

    // The contact as the store returned it from the insert; its id is what stored() looks for.
    Contact current;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<ContactDetailView> view;
    QList<Contact> saved;
    // Runs parallel to saved: entry i belongs to the report at index i.
    QList<bool> savingWhenReported;
    int deleted = 0;
    QStringList opened, asked;
};

// A contact with one field set, the rest as a default record has them.
template <class T>
Contact ctdWith(T Contact::*member, T value) {
    Contact c;
    // T is deduced from both arguments and must come out the same, which is why callers pass a
    // fully typed list and not a bare braced one.
    c.*member = std::move(value);
    return c;
}
ContactAddress ctdAddress(const QString& type, const QString& street, const QString& city, const QString& region = {},
                          const QString& postal = {}, const QString& country = {}) {
    ContactAddress a;
    a.type = type;
    a.street = street;
    a.city = city;
    a.region = region;
    a.postalCode = postal;
    a.country = country;
    return a;
}
Contact ctdAddressOnly() {
    // With no name, mail or phone this contact opens straight in the editor, so tests that use it
    // can type without calling setEditing first.
    return ctdWith(&Contact::addresses, QList<ContactAddress>{ctdAddress(QStringLiteral("home"), QStringLiteral("1 Tavir-ro"), {})});
}
Contact ctdBlankNames() {
    Contact c;
    // Names made of spaces must count as no name at all, so this record has to start in the editor
    // as well.
    c.displayName = QStringLiteral("  ");
    c.firstName = QStringLiteral(" ");
    c.lastName = QStringLiteral(" ");
    return c;
}

TEST_F(ContactDetail, StartsInEditModeOnlyWithoutNameMailOrPhone) {
    struct Case {
        const char* what;
        Contact contact;
        bool editing;
    } cases[] = {
        {"address only", ctdAddressOnly(), true},
        {"nothing", Contact{}, true},
        {"blank names", ctdBlankNames(), true},
        {"phone only", person({}, QStringLiteral("010-1234-5678")), false},
        {"e-mail only", person({}, {}, QStringLiteral("a@example.org")), false},
        {"English name", ctdWith(&Contact::englishName, QStringLiteral("Ari")), false},
        {"last name", ctdWith(&Contact::lastName, QStringLiteral("Kim")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rule is checked twice, as the static function and as the state of a view really
        // opened on the contact, so the two cannot drift apart.
        EXPECT_EQ(ContactDetailView::startsInEditMode(c.contact), c.editing);
        EXPECT_EQ(open(c.contact)->editing(), c.editing);
    }
}

TEST_F(ContactDetail, EditsWithinTheDelayAreWrittenOnceAndShowTheIndicator) {
    open(ctdAddressOnly());
    auto* indicator = find<QLabel>(QStringLiteral("saveIndicator"));
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(indicator->text().isEmpty());
    // Three fields change in quick succession. They share one delay, so the counter must go from 0
    // to 1 and not to 3.
    type(find<QLineEdit>(QStringLiteral("name")), QStringLiteral("Ari"));
    type(find<QLineEdit>(QStringLiteral("englishName")), QStringLiteral("Ari Kim"));
    find<QPlainTextEdit>(QStringLiteral("note"))->setPlainText(QStringLiteral("met at the  retreat "));
    EXPECT_TRUE(view->savePending());
    // Still 0 here proves that the edits are waiting and were not written one by one as they came.
    EXPECT_EQ(writes(), 0);
    waitSaved(1);
    // The counter rises inside the database, before the view has to have finished its own
    // bookkeeping, so the saved state gets a wait of its own.
    QTRY_VERIFY_WITH_TIMEOUT(view->autoSaved(), 10000);
    EXPECT_EQ(writes(), 1);
    ASSERT_EQ(saved.size(), 1);
    // The owner is told while the save is still in progress, not after the view has switched to
    // saved.
    EXPECT_TRUE(savingWhenReported.first());
    EXPECT_TRUE(indicator->text().contains(l10n().tr(QStringLiteral("contactsAutoSaved"))));
    EXPECT_EQ(stored().displayName, QStringLiteral("Ari"));
    EXPECT_EQ(stored().englishName, QStringLiteral("Ari Kim"));
    // The note keeps its double space and its trailing space; it is not trimmed, unlike the kakao
    // field in a later test.
    EXPECT_EQ(stored().note, QStringLiteral("met at the  retreat "));
    EXPECT_EQ(saved.first().id, current.id);
    EXPECT_EQ(saved.first().displayName, QStringLiteral("Ari"));
}

TEST_F(ContactDetail, BlankLinkDroppedFromStoreButKeptInEditorBlankMailAndPhoneKept) {
    open(ctdAddressOnly());
    // Adds one mail, one phone and two link rows. Only the second link gets text, so the store
    // should hold one link while the editor goes on showing two.
    for (const char* add : {"addEmail", "addPhone", "addUrl", "addUrl"}) press(find<QPushButton>(QString::fromLatin1(add)));
    type(rowEdit(QStringLiteral("url-1-2")), QStringLiteral("example.org"));
    waitSaved(1);
    const Contact c = stored();
    // Blank mails and phones are stored with the type a new row starts with, "home" and "cell",
    // and an empty value.
    EXPECT_EQ(c.emails, (QList<ContactField>{{QStringLiteral("home"), {}}}));
    EXPECT_EQ(c.phones, (QList<ContactField>{{QStringLiteral("cell"), {}}}));
    EXPECT_EQ(c.urls, (QList<ContactField>{{QStringLiteral("work"), QStringLiteral("example.org")}}));
    // The key still ends in 2: saving did not rebuild the editor from the shorter stored list,
    // which would have taken the blank row away while the user may still want to fill it.
    EXPECT_NE(rowEdit(QStringLiteral("url-0-2")), nullptr);
}

TEST_F(ContactDetail, CountryOutsideTheListComesFirstAndStaysSelected) {
    Contact c = ctdAddressOnly();
    c.country = QStringLiteral("Atlantis");
    open(c);
    auto* box = find<QComboBox>(QStringLiteral("country"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->itemText(0), QStringLiteral("—"));
    EXPECT_EQ(box->itemText(1), QStringLiteral("Atlantis"));
    EXPECT_EQ(box->currentIndex(), 1);
    // The two extra entries are the dash for no country and the stored outsider. The label counts
    // just the known countries.
    EXPECT_EQ(box->count(), kAllCountries().size() + 2);
    EXPECT_TRUE(find<QLabel>(QStringLiteral("countryLabel"))->text().endsWith(QStringLiteral("(%1)").arg(kAllCountries().size())));

    const int korea = box->findData(QStringLiteral("South Korea"));
    // An index above 1 means the entry comes from the known list, after the dash and the outsider.
    ASSERT_GT(korea, 1);
    // Emitting activated stands for a choice by the user but does not move the box itself, so the
    // final check on currentText shows that the view selects the entry on its own.
    emit box->activated(korea);
    waitSaved(1);
    EXPECT_EQ(stored().country, QStringLiteral("South Korea"));
    // The stored outsider leaves the list once another country is chosen.
    EXPECT_EQ(box->findData(QStringLiteral("Atlantis")), -1);
    EXPECT_EQ(box->currentText(), QStringLiteral("South Korea"));
}

TEST_F(ContactDetail, CommunityAddedOnceSelectedAndSaved) {
    addCustomIndustry(QStringLiteral("Seoul Circle"));
    Contact other = person(QStringLiteral("Other"));
    // The spaces around the name must be gone in the list, which offers organizations of other
    // contacts next to the custom ones.
    other.organization = QStringLiteral(" Busan Hall ");
    store().insertContact(other);
    open(ctdAddressOnly());
    auto* box = find<QComboBox>(QStringLiteral("community"));
    ASSERT_NE(box, nullptr);
    QStringList shown;
    for (int i = 0; i < box->count(); ++i) shown << box->itemData(i).toString();
    // The order is fixed: the empty choice, custom entries, names found in contacts, and last the
    // entry that asks for a new one. The loop below relies on that last place.
    EXPECT_EQ(shown, (QStringList{QString(), QStringLiteral("Seoul Circle"), QStringLiteral("Busan Hall"), ContactDetailView::kAddIndustry}));

    struct Answer {
        const char* what;
        QString text;
        bool accept;
        QString org;
    } answers[] = {
        {"cancelled", QStringLiteral("Ignored"), false, QString()},
        {"blank", QStringLiteral("   "), true, QString()},
        {"already custom", QStringLiteral(" Seoul Circle "), true, QStringLiteral("Seoul Circle")},
        {"new", QStringLiteral("Jeju House"), true, QStringLiteral("Jeju House")},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.what);
        emit box->activated(box->count() - 1);
        QDialog* dialog = view->findChild<QDialog*>(QStringLiteral("askIndustry"));
        ASSERT_NE(dialog, nullptr);
        auto* field = dialog->findChild<QLineEdit*>();
        field->setText(a.text);
        if (a.accept) QTest::keyClick(field, Qt::Key_Return);
        else dialog->reject();
        // The old dialog has to be gone before the next round, otherwise the search by name could
        // return it again.
        QTRY_VERIFY_WITH_TIMEOUT(view->findChild<QDialog*>(QStringLiteral("askIndustry")) == nullptr, 10000);
        // Cancelling or confirming blanks leaves the earlier choice, here still empty. " Seoul
        // Circle " is trimmed, found among the custom entries and selected without being added
        // twice.
        EXPECT_EQ(box->currentData().toString(), a.org);
    }
    EXPECT_EQ(loadCustomIndustries(), (QStringList{QStringLiteral("Seoul Circle"), QStringLiteral("Jeju House")}));
    // The choices of Seoul Circle and then Jeju House fall within one delay, so a single write
    // carries the last of them.
    waitSaved(1);
    EXPECT_EQ(stored().organization, QStringLiteral("Jeju House"));
}

TEST_F(ContactDetail, LeavingWithinTheDelayStillStores) {
    open(ctdAddressOnly());
    type(find<QLineEdit>(QStringLiteral("kakao")), QStringLiteral(" ari.k "));
    view.reset();
    // No waiting here: the destructor must write before it returns, as nothing would be left to do
    // it afterwards.
    EXPECT_EQ(writes(), 1);
    // The kakao id is trimmed on its way to the store, from " ari.k " to "ari.k".
    EXPECT_EQ(stored().kakaoId, QStringLiteral("ari.k"));
    EXPECT_EQ(saved.size(), 1);
}

TEST_F(ContactDetail, DeleteAsksEscapeKeepsEnterDeletes) {
    open(person(QStringLiteral("Bora"), QStringLiteral("010")));
    ASSERT_FALSE(view->editing());
    press(find<QPushButton>(QStringLiteral("readDelete")));
    KeyboardActionsDialog* dialog = deleteDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->findChildren<QLabel*>().size() >= 2);
    bool named = false;
    // The question has to name the contact in quotes, so the user sees which one would be deleted.
    for (QLabel* l : dialog->findChildren<QLabel*>()) named = named || l->text().contains(QStringLiteral("\"Bora\""));
    EXPECT_TRUE(named);
    QTest::keyClick(dialog->confirmButton(), Qt::Key_Escape);
    // After Escape the dialog may be deleted or just hidden, and both count as closed.
    QTRY_VERIFY_WITH_TIMEOUT(deleteDialog() == nullptr || !deleteDialog()->isVisible(), 10000);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(store().contacts().size(), 1);
    EXPECT_FALSE(view->editing());

    // A modifier held makes Enter no answer.
    press(find<QPushButton>(QStringLiteral("readDelete")));
    QTRY_VERIFY_WITH_TIMEOUT(deleteDialog() && deleteDialog()->isVisible(), 10000);
    // Fetched again, because the pointer from the first question may no longer be valid.
    dialog = deleteDialog();
    QTest::keyClick(dialog->confirmButton(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(deleted, 0);
    // Enter on the number pad arrives with the keypad modifier. That one must not count as a held
    // key, or this Enter would be refused like Ctrl+Return above.
    QTest::keyClick(dialog->confirmButton(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(store().contacts().isEmpty());
}

TEST_F(ContactDetail, DeleteCancelsThePendingSaveAndALateSaveIsNotReported) {
    open(ctdAddressOnly());
    type(find<QLineEdit>(QStringLiteral("name")), QStringLiteral("Gone"));
    press(find<QPushButton>(QStringLiteral("delete")));
    ASSERT_NE(deleteDialog(), nullptr);
    QTest::keyClick(deleteDialog()->confirmButton(), Qt::Key_Return);
    EXPECT_EQ(deleted, 1);
    // Confirming drops the waiting edit. Destroying the view next must then leave the counter at 0
    // and report no save for a contact that is gone.
    EXPECT_FALSE(view->savePending());
    view.reset();
    EXPECT_EQ(writes(), 0);
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_TRUE(store().contacts().isEmpty());

    // Deleted elsewhere while an edit waits: the flush finds nothing and tells the owner nothing.
    open(ctdAddressOnly());
    type(find<QLineEdit>(QStringLiteral("name")), QStringLiteral("Late"));
    // Bypasses the view, which still believes it has an edit to write when it is destroyed.
    store().deleteContact(current.id);
    view.reset();
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_TRUE(store().contacts().isEmpty());
}

TEST_F(ContactDetail, FailedSaveShowsTheReasonKeepsTheEditAndSavesOnTheNextChange) {
    open(ctdAddressOnly());
    // Makes each update of a contact fail with a known text. The statement is aborted before the
    // row changes, so the counting trigger adds nothing and the first successful save later brings
    // the total to 1.
    database().sql().exec(QStringLiteral(
        "CREATE TEMP TRIGGER ctd_refuse BEFORE UPDATE ON contacts BEGIN SELECT RAISE(ABORT, 'disk refused'); END"));
    type(find<QLineEdit>(QStringLiteral("name")), QStringLiteral("Kept"));
    QTRY_VERIFY_WITH_TIMEOUT(snack().contains(QStringLiteral("disk refused")), 10000);
    // Translating with an empty reason gives the fixed part of the message, which must come before
    // the database's own text.
    EXPECT_TRUE(snack().startsWith(l10n().t(QStringLiteral("contactsSaveFailed"), {{QStringLiteral("reason"), QString()}})));
    EXPECT_FALSE(view->autoSaving());
    EXPECT_FALSE(view->autoSaved());
    EXPECT_TRUE(find<QLabel>(QStringLiteral("saveIndicator"))->text().isEmpty());
    EXPECT_TRUE(saved.isEmpty());
    // Store and editor differ on purpose after the failure: the row still has no name, the field
    // keeps "Kept" so nothing typed is lost.
    EXPECT_EQ(stored().displayName, QString());
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("name"))->text(), QStringLiteral("Kept"));

    // "Done" with the store still refusing stays in the editor.
    press(find<QPushButton>(QStringLiteral("done")));
    // Leaving the editor now would hide an edit that was not stored.
    EXPECT_TRUE(view->editing());

    database().sql().exec(QStringLiteral("DROP TRIGGER ctd_refuse"));
    // One more character triggers the next attempt, which writes the whole field: "Kept" and "!"
    // become "Kept!".
    type(find<QLineEdit>(QStringLiteral("name")), QStringLiteral("!"));
    waitSaved(1);
    EXPECT_EQ(stored().displayName, QStringLiteral("Kept!"));
    QTRY_VERIFY_WITH_TIMEOUT(view->autoSaved(), 10000);
}

TEST_F(ContactDetail, DoneSavesAtOnceWithTheMessageAndReturnsToTheReadView) {
    open(ctdAddressOnly());
    type(find<QLineEdit>(QStringLiteral("name")), QStringLiteral("Cho"));
    press(find<QPushButton>(QStringLiteral("done")));
    // Checked without a wait, since "done" writes right away instead of letting the delay run out.
    EXPECT_EQ(writes(), 1);
    EXPECT_FALSE(view->savePending());
    EXPECT_FALSE(view->editing());
    // This save is announced by the message at the bottom, so the autosave state stays off and the
    // user is not told twice.
    EXPECT_FALSE(view->autoSaved());
    EXPECT_EQ(snack(), l10n().tr(QStringLiteral("common.saved")));
    EXPECT_EQ(stored().displayName, QStringLiteral("Cho"));
}

TEST_F(ContactDetail, RowsKeepTheirEditorsAcrossRebuildsAndRestartWhenTheCountChanges) {
    Contact c = person(QStringLiteral("Dae"));
    c.emails = {{QStringLiteral("home"), QStringLiteral("a@x.org")}, {QStringLiteral("work"), QStringLiteral("b@x.org")}};
    c.phones = {{QStringLiteral("pager"), QStringLiteral("02-555")}};
    c.urls = {{QStringLiteral("work"), QStringLiteral("a.org")}};
    open(c);
    view->setEditing(true);

    // An unknown phone type shows the first choice and is stored as it was until one is picked.
    auto* phoneType = find(QStringLiteral("phone-0-1"))->findChild<QComboBox*>(QStringLiteral("type"));
    // The box cannot show "pager", so its selection differs from the stored type. Editing the
    // number must not write the box's "cell" back over it.
    EXPECT_EQ(phoneType->currentData().toString(), QStringLiteral("cell"));
    EXPECT_EQ(phoneType->itemText(1), QStringLiteral("iPhone"));
    type(rowEdit(QStringLiteral("phone-0-1")), QStringLiteral("1"));
    waitSaved(1);
    EXPECT_EQ(stored().phones, (QList<ContactField>{{QStringLiteral("pager"), QStringLiteral("02-5551")}}));

    // A rebuild from elsewhere keeps the row and its caret.
    QLineEdit* link = rowEdit(QStringLiteral("url-0-1"));
    link->setFocus();
    link->setCursorPosition(1);
    // Choosing a country makes the view rebuild its editor. The link row must be the same object
    // afterwards, or the user would lose focus and caret in the middle of typing.
    emit find<QComboBox>(QStringLiteral("country"))->activated(3);
    EXPECT_EQ(rowEdit(QStringLiteral("url-0-1")), link);
    EXPECT_EQ(link->cursorPosition(), 1);

    // Adding a link while another has the focus makes every link row again from what was typed.
    type(link, QStringLiteral("b"));
    press(find<QPushButton>(QStringLiteral("addUrl")));
    // From here on rows are looked up anew, as the link pointer belongs to a row that was
    // replaced.
    ASSERT_NE(rowEdit(QStringLiteral("url-0-2")), nullptr);
    EXPECT_EQ(rowEdit(QStringLiteral("url-0-2"))->text(), QStringLiteral("ab.org"));
    EXPECT_EQ(rowEdit(QStringLiteral("url-1-2"))->text(), QString());

    // Removing the first e-mail leaves one row showing the second, and editing it edits that one.
    press(find(QStringLiteral("email-0-2"))->findChild<QToolButton*>(QStringLiteral("remove")));
    // The surviving mail moves from index 1 of 2 to index 0 of 1, and the wait covers a rebuild
    // that comes after the click.
    QTRY_VERIFY_WITH_TIMEOUT(rowEdit(QStringLiteral("email-0-1")) != nullptr, 10000);
    EXPECT_EQ(rowEdit(QStringLiteral("email-0-1"))->text(), QStringLiteral("b@x.org"));
    type(rowEdit(QStringLiteral("email-0-1")), QStringLiteral("x"));
    // Waits for the content and not for a count, because removal and typing may be saved together
    // or apart.
    QTRY_COMPARE_WITH_TIMEOUT(stored().emails, (QList<ContactField>{{QStringLiteral("work"), QStringLiteral("b@x.orgx")}}), 10000);
}

TEST_F(ContactDetail, RemovingTheFirstAddressShowsTheSecondInAllFiveFields) {
    Contact c = person(QStringLiteral("Eun"));
    c.addresses = {ctdAddress(QStringLiteral("home"), QStringLiteral("s1"), QStringLiteral("c1")),
                   ctdAddress(QStringLiteral("po box"), QStringLiteral("s2"), QStringLiteral("c2"), QStringLiteral("r2"),
                              QStringLiteral("p2"), QStringLiteral("k2"))};
    open(c);
    view->setEditing(true);
    press(find(QStringLiteral("adr-0-2"))->findChild<QPushButton*>(QStringLiteral("remove")));
    QWidget* row = find(QStringLiteral("adr-0-1"));
    ASSERT_NE(row, nullptr);
    // "po box" is not among the choices, so the box shows "home", while the stored type must still
    // be "po box" after the save below.
    EXPECT_EQ(row->findChild<QComboBox*>(QStringLiteral("type"))->currentData().toString(), QStringLiteral("home"));
    const QPair<const char*, const char*> parts[] = {{"street", "s2"}, {"city", "c2"}, {"region", "r2"}, {"postal", "p2"}, {"country", "k2"}};
    for (const auto& [part, text] : parts) {
        auto* field = row->findChild<QWidget*>(QString::fromLatin1(part));
        ASSERT_NE(field, nullptr) << part;
        // The name belongs to a surrounding widget; the text field sits inside it. All five are
        // checked because a field left over from the removed address would show "s1" or "c1".
        EXPECT_EQ(field->findChild<QLineEdit*>()->text(), QString::fromLatin1(text)) << part;
    }
    type(row->findChild<QWidget*>(QStringLiteral("city"))->findChild<QLineEdit*>(), QStringLiteral("!"));
    type(row->findChild<QWidget*>(QStringLiteral("postal"))->findChild<QLineEdit*>(), QStringLiteral("?"));
    // Removing the address and typing in two of its fields happen within one delay and make one
    // write.
    waitSaved(1);
    ASSERT_EQ(stored().addresses.size(), 1);
    EXPECT_EQ(stored().addresses.first().city, QStringLiteral("c2!"));
    EXPECT_EQ(stored().addresses.first().postalCode, QStringLiteral("p2?"));
    EXPECT_EQ(stored().addresses.first().type, QStringLiteral("po box"));
}

TEST_F(ContactDetail, LinkOpenButtonOpensWebLinksAndOnlyAsksAboutOthers) {
    struct Case {
        const char* text;
        QString target;
    } targets[] = {
        {"  example.org ", QStringLiteral("https://example.org")},
        {"http://a.org/x", QStringLiteral("http://a.org/x")},
        {"   ", QString()},
        {"", QString()},
        {"file:///etc/passwd", QStringLiteral("file:///etc/passwd")},
        {"tel:+82 10", QString()},
        {"ftp://x y", QString()},
    };
    for (const Case& c : targets) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FieldRowStateful::openTarget(QString::fromUtf8(c.text)), c.target);
    }

    Contact contact = person(QStringLiteral("Fa"));
    contact.urls = {{QStringLiteral("work"), QStringLiteral("tavir.example")},
                    {QStringLiteral("home"), QStringLiteral("file:///usr/share/applications/evil.desktop")},
                    {QStringLiteral("other"), QStringLiteral("   ")}};
    open(contact);
    view->setEditing(true);
    for (const char* key : {"url-0-3", "url-1-3", "url-2-3"})
        press(find(QString::fromLatin1(key))->findChild<QToolButton*>(QStringLiteral("open")));
    // The three presses part ways: the web link is opened, the file link only leads to a question,
    // and the blank one does nothing.
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://tavir.example")});
    EXPECT_EQ(asked, QStringList{QStringLiteral("file:///usr/share/applications/evil.desktop")});
    // Opening a link is not an edit and must not cause a save.
    EXPECT_EQ(writes(), 0);
}

TEST_F(ContactDetail, HostileContentOpensAndSavesWithoutLoss) {
    Contact longNote;
    // Shifting 1 by 20 gives 1,048,576 characters in a single note.
    longNote.note = QString(1 << 20, QChar(u'가'));
    Contact manyValues;
    for (int i = 0; i < 500; ++i) manyValues.phones << ContactField{QStringLiteral("other"), QStringLiteral("CALL-ME-%1").arg(i)};
    Contact mixed;
    mixed.displayName = QStringLiteral("\u202Eעברית e\u0301 👩‍👩‍👧");
    mixed.urls = {{QStringLiteral("x"), QStringLiteral("javascript:alert(1)")}};
    struct Case {
        const char* what;
        Contact contact;
        // Expected number of value rows in the editor. Mails, phones and links have one apiece, a
        // note has none, so the three cases expect 0, 500 and 1.
        qsizetype rows;
    } cases[] = {{"1 MB note", longNote, 0}, {"500 phones", manyValues, 500}, {"bidi, combining, emoji, odd link", mixed, 1}};
    // The counter runs on across the cases, so each waits for one write more than the case before.
    qint64 before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.contact);
        view->setEditing(true);
        EXPECT_EQ(view->findChildren<FieldRowStateful*>().size(), c.rows);
        type(find<QLineEdit>(QStringLiteral("kakao")), QStringLiteral("k"));
        waitSaved(before + 1);
        before = writes();
        Contact expected = current;
        expected.kakaoId = QStringLiteral("k");
        // Saving sets a new time stamp, which is taken over from the stored row. All the other
        // fields are then compared with what was inserted, so a loss anywhere fails the test.
        expected.updatedAt = stored().updatedAt;
        EXPECT_EQ(stored(), expected);
    }
}

TEST_F(ContactDetail, TheTypeWordsFollowTheLanguageAndNoFieldLiesOverTheReadView) {
    Contact c = person(QStringLiteral("김아리"), QStringLiteral("010-1234-5678"), QStringLiteral("ari@example.org"));
    c.emails << ContactField{QStringLiteral("other"), QStringLiteral("b@example.org")};
    c.urls = {{QStringLiteral("social"), QStringLiteral("tavir.example/ari")}, {QStringLiteral("myspace"), QStringLiteral("m.example")}};
    c.addresses = {ctdAddress(QStringLiteral("home"), QStringLiteral("1 Tavir-ro"), QStringLiteral("Seoul"))};
    c.note = QStringLiteral("Met at the spring retreat.");
    // Types are expected in the order of the read view: two mails, the phone, two links, the
    // address. "myspace" has no translation and appears as stored in both languages.
    const struct {
        const char* lang;
        QStringList readTypes;
        QStringList emailChoices;
    } cases[] = {
        {"ko", {"집", "기타", "휴대전화", "소셜", "myspace", "집"}, {"집", "직장", "기타"}},
        {"en", {"home", "other", "cell", "social", "myspace", "home"}, {"home", "work", "other"}},
    };
    for (const auto& lang : cases) {
        SCOPED_TRACE(lang.lang);
        l10n().setLocaleByCode(QString::fromLatin1(lang.lang));
        open(c);
        ASSERT_FALSE(view->editing());
        QStringList readTypes;
        for (QLabel* l : view->findChildren<QLabel*>(QStringLiteral("type")))
            if (l->isVisible()) readTypes << l->text();
        EXPECT_EQ(readTypes, lang.readTypes);
        // The editor's fields are not made visible before the editor places them.
        const auto fields = [this] {
            // Looks the fields up on every call, so a rebuild on entering edit mode cannot leave
            // old pointers behind.
            return QList<QWidget*>{find<QLineEdit>(QStringLiteral("name")), find<QLineEdit>(QStringLiteral("englishName")),
                                   find<QLineEdit>(QStringLiteral("kakao")), find<QPlainTextEdit>(QStringLiteral("note"))};
        };
        for (QWidget* w : fields()) {
            ASSERT_NE(w, nullptr);
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString() << " lies over the read view";
        }
        view->setEditing(true);
        for (QWidget* w : fields()) EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
        auto* emailType = find(QStringLiteral("email-1-2"))->findChild<QComboBox*>(QStringLiteral("type"));
        ASSERT_NE(emailType, nullptr);
        QStringList choices;
        for (int i = 0; i < emailType->count(); ++i) choices << emailType->itemText(i);
        EXPECT_EQ(choices, lang.emailChoices);
        // The box shows the translated word and keeps the English one as its data, so the language
        // on screen does not leak into stored contacts.
        EXPECT_EQ(emailType->currentData().toString(), QStringLiteral("other")) << "the stored word stays English";
    }
}

// Address books write fax numbers; the editor offers the type, so a fax opened and edited stays one.
TEST_F(ContactDetail, AFaxNumberIsOfferedAsAFaxAndStaysOneThroughAnEdit) {
    l10n().setLocaleByCode(QStringLiteral("ko"));
    Contact c = person(QStringLiteral("Dae"), QStringLiteral("010-1234-5678"), QStringLiteral("a@x.org"));
    c.phones << ContactField{QStringLiteral("fax"), QStringLiteral("02-555-0100")};
    open(c);
    view->setEditing(true);
    QCoreApplication::processEvents();
    auto* faxType = find(QStringLiteral("phone-1-2"))->findChild<QComboBox*>(QStringLiteral("type"));
    ASSERT_NE(faxType, nullptr);
    EXPECT_EQ(faxType->currentData().toString(), QStringLiteral("fax"));
    // The Korean word is shown for the stored "fax", which proves it is a choice of its own and
    // not the fallback to the first entry.
    EXPECT_EQ(faxType->currentText(), QStringLiteral("팩스"));
    type(rowEdit(QStringLiteral("phone-1-2")), QStringLiteral("9"));
    ASSERT_TRUE(view->savePending());
    waitSaved(1);
    ASSERT_EQ(stored().phones.size(), 2);
    EXPECT_EQ(stored().phones.at(1).type, QStringLiteral("fax"));
    // The new digit goes to the end: "02-555-0100" and "9" give "02-555-01009".
    EXPECT_EQ(stored().phones.at(1).value, QStringLiteral("02-555-01009"));
}

TEST_F(ContactDetail, AWheelOverAFieldTypeOrTheCountryScrollsTheEditorAndChangesNothing) {
    installFormWheelGuard();
    Contact c = person(QStringLiteral("Dae"), QStringLiteral("010-1234-5678"), QStringLiteral("a@x.org"));
    c.country = QStringLiteral("South Korea");
    open(c);
    // A low window makes the editor taller than its viewport. Without that the wheel would have
    // nothing to scroll, which the assertion on the maximum below rules out.
    window->resize(720, 420);
    view->setEditing(true);
    // Lets the resized editor lay itself out before positions and the scroll range are used.
    QCoreApplication::processEvents();
    auto* country = find<QComboBox>(QStringLiteral("country"));
    auto* phoneType = find(QStringLiteral("phone-0-1"))->findChild<QComboBox*>(QStringLiteral("type"));
    ASSERT_NE(country, nullptr);
    ASSERT_NE(phoneType, nullptr);
    QAbstractScrollArea* scroll = scrollingFormOf(country);
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    const int countryBefore = country->currentIndex();
    turnWheelOver(country, 1);
    // Kept so the second turn, over the phone type, must scroll further than the first and cannot
    // pass on the earlier movement alone.
    const int scrolled = scroll->verticalScrollBar()->value();
    EXPECT_GT(scrolled, 0) << "the editor scrolled";
    turnWheelOver(phoneType, 1);
    EXPECT_GT(scroll->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(country->currentIndex(), countryBefore);
    EXPECT_EQ(phoneType->currentData().toString(), QStringLiteral("cell"));
    EXPECT_FALSE(view->savePending()) << "nothing changed, no save pending";
}

} // namespace
} // namespace zelvora::test
