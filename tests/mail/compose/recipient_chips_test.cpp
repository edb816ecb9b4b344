/*
 * Tests the recipient field of a compose: parsing its text into entries, the chips drawn for them,
 * the suggestions offered while typing, and the address book panel. The text of the line edit is
 * the one source of entries; chips are derived from it, and deleting a chip or picking a
 * suggestion writes it again. Names come from the contacts store, so several tests change the
 * store and expect labels, lists and groups to follow. The helper functions and the parser are
 * checked with tables first, and the widgets then in a real window with mouse and keys. Korean
 * texts and the phone layout are covered too.
 */
#include "mail/compose/compose_window_fixture.h"

#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/mail/compose/mail_address_book_panel.h"
#include "ui/mail/compose/mail_recipient_chips.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>

namespace zelvora::test {

// Forwards to two members that the tests need to call directly. It stands outside the unnamed
// namespace because a type in there could not be named from another file, for example in a friend
// declaration.
struct RecipientChipsProbe {
    static QString addrOf(const QString& entry) { return RecipientChips::_addrOf(entry); }
    static void edit(RecipientChips& chips, const QString& entry) { chips._edit(entry); }
};

namespace {

// Adds three known contacts and two chip helpers to the compose fixture. Tests that need contacts
// call seedPeople themselves, while the others work with the store as the fixture leaves it.
class RecipientsTest : public Mc2Fixture {
  protected:
    // Three people in store order (the store orders by display name).
    void seedPeople() {
        // Alice has one address and an organisation, Bora has three addresses, and Chul has none.
        // Typing "bo" therefore offers three options, and Chul is listed in the address book but
        // cannot be picked.
        store().insertContact(mk(QStringLiteral("Alice Kim"), {QStringLiteral("alice@example.org")}, QStringLiteral("Seoul Centre")));
        store().insertContact(mk(QStringLiteral("Bora Lee"), {QStringLiteral("bora@home.net"), QStringLiteral("bora@work.org"),
                                                              QStringLiteral("bora.lee@study.kr")}));
        store().insertContact(mk(QStringLiteral("Chul No Mail")));
    }
    // Collects the chip texts in display order, with the "+n" chip of the phone layout included.
    static QStringList texts(const RecipientChips& chips) {
        QStringList out;
        for (const auto& f : chips.faces()) out << f.text;
        return out;
    }
    // A chip is a face with its own rectangles inside one widget, not a child widget. The click
    // goes to the whole chips widget at a point taken from such a rectangle.
    static void press(QWidget* w, QPointF at) { QTest::mouseClick(w, Qt::LeftButton, {}, at.toPoint()); }
};

// Entries are trimmed and empty ones are dropped, while duplicates stay. Quotes do not protect a
// comma: "Doe, John" in quotes is cut into two entries.
TEST_F(RecipientsTest, ParseSplitsAtCommasAndSemicolonsKeepingOrderAndDuplicates) {
    struct Case {
        const char* text;
        QStringList entries;
    } cases[] = {
        {"", {}},
        {" ,; ,,  ;", {}},
        {" a@b.cd ;;  e@f.gh , ", {"a@b.cd", "e@f.gh"}},
        {"x@y.z, x@y.z", {"x@y.z", "x@y.z"}},
        {"\"Doe, John\" <john@doe.com>", {"\"Doe", "John\" <john@doe.com>"}},
        {"Kim <k@x.org>; <only@angle.kr>", {"Kim <k@x.org>", "<only@angle.kr>"}},
        {"\xF0\x9F\x98\x80 Joy <joy@x.org>", {"\xF0\x9F\x98\x80 Joy <joy@x.org>"}},
    };
    for (const Case& c : cases) EXPECT_EQ(RecipientChips::parse(QString::fromUtf8(c.text)), c.entries) << c.text;

    // Joined with a bare semicolon and no blanks, to show that the separator alone is enough and
    // that a long list is not cut short.
    QStringList many;
    for (int i = 0; i < 1000; ++i) many << QStringLiteral("p%1@example.org").arg(i);
    const QStringList parsed = RecipientChips::parse(many.join(QStringLiteral(";")));
    ASSERT_EQ(parsed.size(), 1000);
    EXPECT_EQ(parsed.last(), QStringLiteral("p999@example.org"));
}

TEST_F(RecipientsTest, ValidAcceptsABareAddressOrNameAndAddressOnly) {
    struct Case {
        QString entry;
        bool valid;
        QString address;
    } cases[] = {
        {QStringLiteral("a@b.c"), true, QStringLiteral("a@b.c")},
        {QStringLiteral("a@bc"), false, QStringLiteral("a@bc")},
        {QStringLiteral("a b@c.de"), false, QStringLiteral("a b@c.de")},
        {QStringLiteral("a@b@c.de"), false, QStringLiteral("a@b@c.de")},
        {QStringLiteral("Kim <k@x.org>"), true, QStringLiteral("k@x.org")},
        {QStringLiteral("\"Kim, Bo\" < k@x.org >"), true, QStringLiteral("k@x.org")},
        {QStringLiteral("<only@angle.kr>"), true, QStringLiteral("only@angle.kr")},
        {QStringLiteral("Name <>"), false, QStringLiteral("Name <>")},
        {QStringLiteral("<>"), false, QStringLiteral("<>")},
        {QStringLiteral("Name <not an address>"), false, QStringLiteral("not an address")},
        {QStringLiteral("Kim <k@x.org> trailing"), false, QStringLiteral("k@x.org")},
        {QStringLiteral("Kim <k@x.org><z@y.org>"), false, QStringLiteral("k@x.org")},
        {QStringLiteral("a@b.c\r\nBcc: spy@evil.org"), false, QString()},
        {QStringLiteral("Kim\n <k@x.org>"), false, QString()},
        {QString::fromUtf8("a@b.c") + QChar(0), false, QString()},
        // JavaScript's \s holds the no-break and ideographic spaces; PCRE's does not by default.
        {QString::fromUtf8("a\u00A0b@c.de"), false, QString()},
        {QString::fromUtf8("a@b\u3000c.de"), false, QString()},
        {QString::fromUtf8("\xF0\x9F\x98\x80 <joy@x.org>"), true, QStringLiteral("joy@x.org")},
        {QString::fromUtf8("한국@예시.한국"), true, QString::fromUtf8("한국@예시.한국")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecipientChips::valid(c.entry), c.valid) << c.entry.toStdString();
        // A null address in the table means that the address is not checked for that entry, only
        // its validity.
        if (!c.address.isNull()) {
            EXPECT_EQ(RecipientChipsProbe::addrOf(c.entry), c.address) << c.entry.toStdString();
        }
    }
}

TEST_F(RecipientsTest, LabelPrefersTheOwningContactThenTheDisplayNameThenTheAddress) {
    seedPeople();
    struct Case {
        const char* entry;
        const char* label;
    } cases[] = {
        {"Someone Else <BORA@Work.org>", "Bora Lee"},
        {"bora.lee@study.kr", "Bora Lee"},
        {"\"Park, Jin\" <jin@x.org>", "Park, Jin"},
        {"\"Park Jin\" <jin@x.org>", "Park Jin"},
        {"  Jin   <jin@x.org>", "Jin"},
        {"<lone@x.org>", "lone@x.org"},
        {"stranger@x.org", "stranger@x.org"},
    };
    for (const auto& c : cases) EXPECT_EQ(RecipientChips::labelOf(QString::fromUtf8(c.entry)), QString::fromUtf8(c.label)) << c.entry;

    // A contact added later names the address at the next look.
    store().insertContact(mk(QStringLiteral("Aaron First"), {QStringLiteral(" Stranger@X.org ")}));
    // The same entry was labelled with its own address above, so the label is looked up anew each
    // time. The stored address has blanks around it and a capital S and X, and still matches.
    EXPECT_EQ(RecipientChips::labelOf(QStringLiteral("stranger@x.org")), QStringLiteral("Aaron First"));
}

TEST_F(RecipientsTest, ChipsFollowTheFieldAndMarkInvalidEntries) {
    seedPeople();
    QWidget* h = openWindow();
    auto* edit = new QLineEdit(h);
    auto* chips = new RecipientChips(edit, false, h);
    h->setLayout(new QVBoxLayout);
    h->layout()->addWidget(edit);
    h->layout()->addWidget(chips);
    // The expanding spacer takes the spare height of the window, so the field and the chips are
    // not stretched.
    h->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    settle();
    EXPECT_TRUE(chips->faces().isEmpty());
    EXPECT_TRUE(chips->isHidden());

    // Separators alone make no entry, so the widget stays hidden as it does for an empty field.
    edit->setText(QStringLiteral(" ;, "));
    EXPECT_TRUE(chips->faces().isEmpty());
    EXPECT_TRUE(chips->isHidden());

    edit->setText(QStringLiteral("Anyone <alice@example.org>; broken@, \"Doe, John\" <john@doe.com>"));
    settle();
    // One semicolon and two commas give four entries. The comma inside the quotes splits Doe and
    // John: the first half has no address and is invalid, and the second still holds one and is
    // valid.
    ASSERT_EQ(chips->faces().size(), 4);
    EXPECT_FALSE(chips->isHidden());
    EXPECT_EQ(texts(*chips), (QStringList{QStringLiteral("Alice Kim"), QStringLiteral("broken@"), QStringLiteral("\"Doe"), QStringLiteral("John")}));
    EXPECT_EQ(chips->faces()[0].tooltip, QStringLiteral("alice@example.org"));
    const QList<bool> validity{chips->faces()[0].valid, chips->faces()[1].valid, chips->faces()[2].valid, chips->faces()[3].valid};
    EXPECT_EQ(validity, (QList<bool>{true, false, false, true}));
    EXPECT_GT(chips->height(), 0);
    shot(h, QStringLiteral("chips-invalid-en"));

    // The delete mark removes exactly that entry and normalises the separators.
    QSignalSpy removed(chips, &RecipientChips::entryRemoved);
    // Face 1 is "broken@". The three entries left are joined again with a comma and a blank, which
    // also puts the two halves of the quoted name back as they were.
    press(chips, chips->faces()[1].deleteBox.center());
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(edit->text(), QStringLiteral("Anyone <alice@example.org>, \"Doe, John\" <john@doe.com>"));
}

TEST_F(RecipientsTest, RemovingTheSecondOfTwoLeavesTheFirstWithoutSeparator) {
    QLineEdit edit;
    RecipientChips chips(&edit);
    edit.setText(QStringLiteral("  a@b.cd ;;  e@f.gh , "));
    // The widget is not in a layout or a window here, so it is given a size by hand before the
    // delete box is clicked.
    chips.resize(600, 100);
    ASSERT_EQ(chips.faces().size(), 2);
    press(&chips, chips.faces()[1].deleteBox.center());
    EXPECT_EQ(edit.text(), QStringLiteral("a@b.cd"));
}

TEST_F(RecipientsTest, PressingAChipSelectsItsFirstOccurrence) {
    QWidget* h = openWindow();
    auto* edit = new QLineEdit(h);
    auto* chips = new RecipientChips(edit, false, h);
    h->setLayout(new QVBoxLayout);
    h->layout()->addWidget(edit);
    h->layout()->addWidget(chips);
    edit->setText(QStringLiteral("x@y.zz, a@b.cd, x@y.zz"));
    settle();
    ASSERT_EQ(chips->faces().size(), 3);
    // The offset lands near the left end of the chip, on its body and not on its delete mark.
    press(chips, chips->faces()[2].rect.topLeft() + QPointF(20, 15));
    // The third chip repeats the first entry. The selection is found by searching for the entry's
    // text, so it lands on the first occurrence at 0.
    EXPECT_EQ(edit->selectionStart(), 0);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("x@y.zz"));
    press(chips, chips->faces()[1].rect.topLeft() + QPointF(20, 15));
    EXPECT_EQ(edit->selectionStart(), 8);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("a@b.cd"));
    // An entry no longer in the text selects nothing.
    edit->deselect();
    // Called directly, because no chip can be pressed for an entry that is not in the text.
    RecipientChipsProbe::edit(*chips, QStringLiteral("gone@x.org"));
    EXPECT_FALSE(edit->hasSelectedText());
}

// Up to three entries are shown in full. From four on, two chips stay and the third says how many
// are folded, which is the number of entries minus 2: 4 gives "+2" and 10 gives "+8".
TEST_F(RecipientsTest, PhoneLayoutFoldsMoreThanThreeEntriesIntoAMoreChip) {
    struct Case {
        int entries;
        QStringList shown;
    } cases[] = {
        {3, {"p0@x.org", "p1@x.org", "p2@x.org"}},
        {4, {"p0@x.org", "p1@x.org", "+2"}},
        {10, {"p0@x.org", "p1@x.org", "+8"}},
    };
    for (const Case& c : cases) {
        QLineEdit edit;
        // The second argument turns on the phone layout. The folding does not depend on the width,
        // as the widget is never given a size here.
        RecipientChips chips(&edit, true);
        QStringList list;
        for (int i = 0; i < c.entries; ++i) list << QStringLiteral("p%1@x.org").arg(i);
        edit.setText(list.join(QStringLiteral(", ")));
        EXPECT_EQ(texts(chips), c.shown) << c.entries;
    }
}

TEST_F(RecipientsTest, TheMoreChipOpensASheetOfEveryEntryThatFollowsRemovals) {
    seedPeople();
    QWidget* h = openWindow(420, 700);
    auto* edit = new QLineEdit(h);
    auto* chips = new RecipientChips(edit, true, h);
    h->setLayout(new QVBoxLayout);
    h->layout()->addWidget(edit);
    h->layout()->addWidget(chips);
    h->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    edit->setText(QStringLiteral("alice@example.org, Friend <f@x.org>, bad@@x, g@x.org, h@x.org"));
    settle();
    ASSERT_EQ(chips->faces().size(), 3);
    // Five entries minus the two shown ones leave three.
    EXPECT_EQ(chips->faces()[2].text, QStringLiteral("+3"));
    shot(window.get(), QStringLiteral("chips-phone-more-en"));

    press(chips, chips->faces()[2].rect.center());
    RecipientChips* all = nullptr;
    // The sheet may open after the click has returned, so the search is repeated until its chips
    // exist and are visible.
    QTRY_VERIFY_WITH_TIMEOUT((all = window->findChild<RecipientChips*>(QStringLiteral("rcp-sheet-chips"))) && all->isVisible(), 10000);
    // In the sheet the known contact is shown with name and address, while the folded row shows
    // only the name.
    EXPECT_EQ(texts(*all), (QStringList{QStringLiteral("Alice Kim <alice@example.org>"), QStringLiteral("Friend <f@x.org>"),
                                        QStringLiteral("bad@@x"), QStringLiteral("g@x.org"), QStringLiteral("h@x.org")}));
    auto* sheet = window->findChild<QScrollArea*>(QStringLiteral("rcp-sheet"));
    ASSERT_TRUE(sheet);
    // The extra pixel allows for rounding in the sheet's own calculation.
    EXPECT_LE(sheet->height(), int(window->height() * 0.7) + 1);
    shot(window.get(), QStringLiteral("chips-sheet-en"));

    press(all, all->faces()[3].deleteBox.center());
    EXPECT_EQ(edit->text(), QStringLiteral("alice@example.org, Friend <f@x.org>, bad@@x, h@x.org"));
    EXPECT_EQ(all->faces().size(), 4);
    EXPECT_EQ(chips->faces()[2].text, QStringLiteral("+2"));

    // A chip pressed in the sheet closes it and selects the entry in the field.
    press(all, all->faces()[1].rect.topLeft() + QPointF(20, 15));
    QTRY_VERIFY_WITH_TIMEOUT(!sheet || !sheet->isVisible(), 10000);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("Friend <f@x.org>"));
}

// Uses enough entries to overflow the sheet, whose height must then stop at the limit and leave
// the rest to the scroll bar.
TEST_F(RecipientsTest, ASheetOfManyEntriesStopsAt70PercentAndScrolls) {
    QWidget* h = openWindow(420, 700);
    auto* edit = new QLineEdit(h);
    auto* chips = new RecipientChips(edit, true, h);
    h->setLayout(new QVBoxLayout);
    h->layout()->addWidget(edit);
    h->layout()->addWidget(chips);
    QStringList list;
    for (int i = 0; i < 200; ++i) list << QStringLiteral("person%1@example.org").arg(i);
    edit->setText(list.join(QStringLiteral(", ")));
    settle();
    ASSERT_EQ(chips->faces().size(), 3);
    EXPECT_EQ(chips->faces()[2].text, QStringLiteral("+198"));
    press(chips, chips->faces()[2].rect.center());
    QScrollArea* sheet = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((sheet = window->findChild<QScrollArea*>(QStringLiteral("rcp-sheet"))) && sheet->isVisible(), 10000);
    settle();
    EXPECT_EQ(sheet->height(), int(700 * 0.7));
    // A maximum above 0 means that the content is taller than the sheet.
    EXPECT_GT(sheet->verticalScrollBar()->maximum(), 0);
}

TEST_F(RecipientsTest, TheThousandEntryFieldKeepsEveryEntry) {
    QLineEdit edit;
    RecipientChips chips(&edit);
    chips.resize(800, 100);
    QStringList list;
    // Each index that leaves 7 after division by 100 gets a text without an address: 7, 107 and so
    // on up to 907, which makes the 10 invalid entries counted below.
    for (int i = 0; i < 1000; ++i) list << (i % 100 == 7 ? QStringLiteral("broken %1").arg(i) : QStringLiteral("p%1@example.org").arg(i));
    edit.setText(list.join(QStringLiteral(", ")));
    ASSERT_EQ(chips.faces().size(), 1000);
    int invalid = 0;
    for (const auto& f : chips.faces()) invalid += f.valid ? 0 : 1;
    EXPECT_EQ(invalid, 10);
    // The chips have to wrap into many rows at this width, so the height must exceed 30 * 50 =
    // 1500.
    EXPECT_GT(chips.heightForWidth(800), 30 * 50);
    // Building the chips only reads the field. The text must come out exactly as it was set.
    EXPECT_EQ(edit.text(), list.join(QStringLiteral(", ")));
}

TEST_F(RecipientsTest, CurrentTokenIsTheTextAfterTheLastComma) {
    struct Case {
        const char* text;
        const char* token;
    } cases[] = {{"", ""}, {"  ki ", "ki"}, {"a@b.cd, ki", "ki"}, {"a@b.cd; ki", "a@b.cd; ki"}, {"a@b.cd, ", ""}, {"x, y ,z", "z"}};
    for (const auto& c : cases) EXPECT_EQ(ContactsAutocomplete::_currentToken(QString::fromUtf8(c.text)), QString::fromUtf8(c.token)) << c.text;
}

TEST_F(RecipientsTest, OptionsComeInStoreOrderAtMostEight) {
    seedPeople();
    using O = ContactEmailOption;
    const QString bora = QStringLiteral("Bora Lee");
    // The query is trimmed and its case ignored. A match by name offers each e-mail of the contact
    // in stored order.
    EXPECT_EQ(ContactsAutocomplete::_options(QStringLiteral("  BORA ")),
              (QList<O>{{bora, QStringLiteral("bora@home.net")}, {bora, QStringLiteral("bora@work.org")}, {bora, QStringLiteral("bora.lee@study.kr")}}));
    // By e-mail only the matching e-mail; by organisation every e-mail.
    EXPECT_EQ(ContactsAutocomplete::_options(QStringLiteral("work")), (QList<O>{{bora, QStringLiteral("bora@work.org")}}));
    EXPECT_EQ(ContactsAutocomplete::_options(QStringLiteral("seoul")), (QList<O>{{QStringLiteral("Alice Kim"), QStringLiteral("alice@example.org")}}));
    // Chul matches by name but has no e-mail, so there is nothing to offer. A blank query offers
    // nothing either.
    EXPECT_TRUE(ContactsAutocomplete::_options(QStringLiteral("chul")).isEmpty());
    EXPECT_TRUE(ContactsAutocomplete::_options(QStringLiteral("   ")).isEmpty());

    QList<Contact> many;
    // The number is padded to two digits, so that the order by name equals the order by number.
    // Without it "Team 10" would sort before "Team 2" and the first eight would differ.
    for (int i = 0; i < 12; ++i) many << mk(QStringLiteral("Team %1").arg(i, 2, 10, QLatin1Char('0')), {QStringLiteral("t%1@team.org").arg(i)});
    store().insertContactsBulk(many);
    const QList<O> eight = ContactsAutocomplete::_options(QStringLiteral("team"));
    ASSERT_EQ(eight.size(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(eight[i].email, QStringLiteral("t%1@team.org").arg(i));
}

// The text up to the last comma is kept, semicolons included. The choice follows after a comma and
// one blank, and a closing separator makes the field ready for the next entry.
TEST_F(RecipientsTest, ChoosingAnOptionReplacesOnlyTheLastToken) {
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"bo", "bora@work.org, "},
        {"a@b.cd, bo", "a@b.cd, bora@work.org, "},
        {"a@b.cd;x@y.zz,bo", "a@b.cd;x@y.zz, bora@work.org, "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContactsAutocomplete::_replaceLastToken(QString::fromUtf8(c.text), QStringLiteral("bora@work.org")), QString::fromUtf8(c.result));
}

TEST_F(RecipientsTest, TypingOffersContactsAndTheKeysPickOne) {
    seedPeople();
    QWidget* h = openWindow();
    auto* field = new ContactsAutocomplete(QStringLiteral("To"), QStringLiteral("a@example.org, b@example.org"), h);
    // The chips watch the line edit inside the field, so text that comes from a picked suggestion
    // reaches them as typed text does.
    auto* chips = new RecipientChips(field->lineEdit(), false, h);
    h->setLayout(new QVBoxLayout);
    h->layout()->addWidget(field);
    h->layout()->addWidget(chips);
    h->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    settle();
    QSignalSpy changed(field, &ContactsAutocomplete::textChanged);

    field->setText(QStringLiteral("alice@example.org, "));
    EXPECT_TRUE(field->shownOptions().isEmpty()); // a change from elsewhere opens nothing
    field->lineEdit()->setFocus();
    // Moves the cursor to the end without selecting, so the typed letters are added to the text
    // and do not replace it.
    field->lineEdit()->end(false);
    QTest::keyClicks(field->lineEdit(), QStringLiteral("bo"));
    // Only the token "bo" is searched, not the address before it. It matches Bora, who has three
    // addresses.
    ASSERT_EQ(field->shownOptions().size(), 3);
    QWidget* list = field->optionList();
    ASSERT_TRUE(list);
    EXPECT_LE(list->width(), ContactsAutocomplete::kListWidth);
    EXPECT_LE(list->height(), ContactsAutocomplete::kListHeight);
    // Both positions are mapped to the window before they are compared. The list has to start
    // below the field, with at most one pixel of overlap.
    EXPECT_GE(list->mapTo(window.get(), QPoint()).y(), field->lineEdit()->mapTo(window.get(), QPoint()).y() + field->lineEdit()->height() - 1);
    shot(window.get(), QStringLiteral("autocomplete-en"));

    QTest::keyClick(field->lineEdit(), Qt::Key_Down);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("alice@example.org, bora@work.org, "));
    // The cursor ends up behind the closing separator, where the next name is typed.
    EXPECT_EQ(field->lineEdit()->cursorPosition(), field->text().size());
    EXPECT_TRUE(field->shownOptions().isEmpty());
    EXPECT_EQ(chips->faces().size(), 2);
    // The last signal must carry the finished text and not an earlier state.
    EXPECT_EQ(changed.last().first().toString(), field->text());

    // Esc closes the list and leaves the typed text.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("ali"));
    ASSERT_EQ(field->shownOptions().size(), 1);
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    EXPECT_TRUE(field->shownOptions().isEmpty());
    EXPECT_EQ(field->text(), QStringLiteral("alice@example.org, bora@work.org, ali"));

    // A click on a row picks it.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("c"));
    ASSERT_EQ(field->shownOptions().size(), 1);
    // The point lies inside the first and only row of the list.
    QTest::mouseClick(field->optionList(), Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(field->text(), QStringLiteral("alice@example.org, bora@work.org, alice@example.org, "));
}

TEST_F(RecipientsTest, ContactsWithOddEmailsGiveNoCrashAndNoEmptyOptions) {
    store().insertContact(mk(QStringLiteral("Dup One"), {QStringLiteral("dup@x.org"), QStringLiteral("DUP@x.org")}));
    store().insertContact(mk(QStringLiteral("Dup Two"), {QStringLiteral("dup@x.org")}));
    store().insertContact(mk(QStringLiteral("Malformed"), {QStringLiteral("not an address"), QString()}));
    // Both contacts own this address. The label takes the first in store order, and case does not
    // matter.
    EXPECT_EQ(RecipientChips::labelOf(QStringLiteral("Dup@X.org")), QStringLiteral("Dup One"));
    const auto options = ContactsAutocomplete::_options(QStringLiteral("dup"));
    // Addresses that differ only in case are not merged: two from "Dup One" and one from "Dup
    // Two".
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options[2].name, QStringLiteral("Dup Two"));
    const auto odd = ContactsAutocomplete::_options(QStringLiteral("malformed"));
    ASSERT_EQ(odd.size(), 2); // as stored, the empty one too: the chip of what it gives is invalid
    // Choosing an option appends a comma and a blank. chopped(2) takes these two characters off
    // again, so that only the entry itself is judged.
    EXPECT_FALSE(RecipientChips::valid(ContactsAutocomplete::_replaceLastToken({}, odd[0].email).chopped(2)));
}

// ---------------------------------------------------------------- the address book

class AddressBookTest : public RecipientsTest {
  protected:
    // Puts Bora and Chul into Family and leaves Work empty. Tests can thus tell the group filter
    // from the full list by whether Alice is there.
    void seedGroups() {
        seedPeople();
        const ContactGroup family = store().createGroup(QStringLiteral("Family"));
        store().createGroup(QStringLiteral("Work"));
        familyId = family.id;
        const QList<Contact> all = store().contacts(); // each write reloads the store's list
        for (const Contact& c : all)
            if (c.displayName != QLatin1String("Alice Kim")) store().setGroupsOfContact(c.id, {familyId});
    }
    // A panel wired as the compose wires it: the callbacks set the state back.
    AddressBookPanel* openPanel(const QString& target = QStringLiteral("to")) {
        QWidget* h = openWindow(420, 640);
        auto* panel = new AddressBookPanel(target, h);
        h->setLayout(new QVBoxLayout);
        h->layout()->setContentsMargins(0, 0, 0, 0);
        h->layout()->addWidget(panel);
        panel->onGroup = [this, panel](const std::optional<QString>& id) {
            // "<all>" stands for nullopt in the log, so choosing all contacts is recorded and
            // cannot be mistaken for a group id.
            groups << id.value_or(QStringLiteral("<all>"));
            panel->setGroupId(id);
        };
        panel->onQuery = [this, panel](const QString& q) {
            queries << q;
            panel->setQuery(q);
        };
        panel->onPick = [this](const QString& address) { picks << address; };
        panel->onClose = [this] { ++closes; };
        settle();
        return panel;
    }
    // Names of the contacts the panel shows now, in its order, after the group and the query are
    // applied.
    static QStringList names(const AddressBookPanel& p) {
        QStringList out;
        for (const Contact& c : p.shownContacts()) out << c.effectiveName();
        return out;
    }
    // Empty until seedGroups has run; tests that use it have to seed first.
    QString familyId;
    // What the panel reported through its callbacks, in order and with repeats.
    QStringList groups, queries, picks;
    int closes = 0;
};

// Group and query both have to match. "SEOUL" is found through the organisation and "study.kr"
// through an e-mail. A query of blanks counts as none. " lee" matches inside "Bora Lee", but " kim
// " does not match "Alice Kim", where no blank follows.
TEST_F(AddressBookTest, FilterByGroupAndQuery) {
    seedGroups();
    struct Case {
        bool family;
        QString query;
        QStringList names;
    } cases[] = {
        {false, {}, {"Alice Kim", "Bora Lee", "Chul No Mail"}},
        {true, {}, {"Bora Lee", "Chul No Mail"}},
        {false, QStringLiteral("SEOUL"), {"Alice Kim"}},
        {false, QStringLiteral("study.kr"), {"Bora Lee"}},
        {true, QStringLiteral("alice"), {}},
        {false, QStringLiteral("   "), {"Alice Kim", "Bora Lee", "Chul No Mail"}},
        // Only lower-cased, not trimmed, for the test itself.
        {false, QStringLiteral(" lee"), {"Bora Lee"}},
        {false, QStringLiteral(" kim "), {}},
    };
    for (const Case& c : cases) {
        QStringList got;
        for (const Contact& x : AddressBookPanel::filtered(c.family ? std::optional<QString>(familyId) : std::nullopt, c.query))
            got << x.effectiveName();
        EXPECT_EQ(got, c.names) << c.query.toStdString() << " family=" << c.family;
    }
}

TEST_F(AddressBookTest, PanelReportsGroupQueryPickAndClose) {
    seedGroups();
    AddressBookPanel* panel = openPanel();
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("abp-title"))->text(), QStringLiteral("Address book · To"));
    auto* all = panel->findChild<QToolButton*>(QStringLiteral("abp-group-all"));
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->isChecked());
    EXPECT_EQ(all->height(), AddressBookPanel::gzmHeight(panel));
    EXPECT_EQ(names(*panel).size(), 3);
    shot(window.get(), QStringLiteral("address-book-en"));

    QTest::mouseClick(panel->findChild<QToolButton*>(QStringLiteral("abp-group-") + familyId), Qt::LeftButton);
    // The click only reports the group. The list is filtered because the callback hands the id
    // back to the panel.
    EXPECT_EQ(groups, QStringList{familyId});
    EXPECT_EQ(names(*panel), (QStringList{QStringLiteral("Bora Lee"), QStringLiteral("Chul No Mail")}));
    // The button is looked up again at each try, because the group row may be built anew after the
    // change.
    QTRY_VERIFY_WITH_TIMEOUT(panel->findChild<QToolButton*>(QStringLiteral("abp-group-") + familyId)->isChecked(), 5000);

    // A contact without e-mail is listed but cannot be added; one with e-mails adds its first.
    auto* list = panel->findChild<QListView*>(QStringLiteral("abp-list"));
    settle();
    // Row 1 is Chul, who has no e-mail, and row 0 is Bora, whose first address is the one added.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_TRUE(picks.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    EXPECT_EQ(picks, QStringList{QStringLiteral("bora@home.net")});

    auto* search = panel->findChild<QLineEdit*>(QStringLiteral("abp-search"));
    QTest::keyClicks(search, QStringLiteral("zz"));
    // The query is reported after each key, not once at the end.
    EXPECT_EQ(queries, (QStringList{QStringLiteral("z"), QStringLiteral("zz")}));
    auto* body = panel->findChild<QStackedWidget*>();
    // With no match the stacked widget shows the label in place of the list.
    EXPECT_EQ(body->currentWidget(), panel->findChild<QLabel*>(QStringLiteral("abp-empty")));
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("abp-empty"))->text(), QStringLiteral("No contacts"));

    QTest::mouseClick(panel->findChild<QToolButton*>(QStringLiteral("abp-close")), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    // Escape reports a close just as the button does, so the counter reaches 2. The panel stays
    // usable in between because this test's callback only counts.
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_EQ(closes, 2);
}

TEST_F(AddressBookTest, AKeptQueryFiltersANewPanelWithItsBoxEmpty) {
    seedGroups();
    AddressBookPanel* panel = openPanel(QStringLiteral("cc"));
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("abp-title"))->text(), QStringLiteral("Address book · Cc"));
    panel->setQuery(QStringLiteral("bora"));
    panel->setGroupId(familyId);
    // A query set from outside filters the list without being written into the search box. Bora is
    // the one contact who is both in Family and matched by "bora".
    EXPECT_TRUE(panel->findChild<QLineEdit*>(QStringLiteral("abp-search"))->text().isEmpty());
    EXPECT_EQ(names(*panel), QStringList{QStringLiteral("Bora Lee")});
    EXPECT_FALSE(panel->findChild<QToolButton*>(QStringLiteral("abp-group-all"))->isChecked());
}

TEST_F(AddressBookTest, ThePanelFollowsTheStore) {
    seedGroups();
    AddressBookPanel* panel = openPanel();
    store().insertContact(mk(QStringLiteral("Aaron New"), {QStringLiteral("aaron@x.org")}));
    // There is no wait, so the panel has to follow the store within the write itself. Aaron sorts
    // before Alice and thus comes first.
    EXPECT_EQ(names(*panel).first(), QStringLiteral("Aaron New"));
    const ContactGroup g = store().createGroup(QStringLiteral("Later"));
    // A new group gets its button at once as well, although it has no members yet.
    EXPECT_TRUE(panel->findChild<QToolButton*>(QStringLiteral("abp-group-") + g.id));
}

TEST_F(AddressBookTest, ARenamedContactLeavesTheFilteredListAtOnce) {
    seedGroups();
    AddressBookPanel* panel = openPanel();
    panel->setQuery(QStringLiteral("kim"));
    ASSERT_EQ(names(*panel), QStringList{QStringLiteral("Alice Kim")});
    // The store sorts by display name, so the first contact is Alice. The change is made on a copy
    // and takes effect only through updateContact.
    Contact alice = store().contacts().first();
    alice.displayName = QStringLiteral("Alice Park");
    store().updateContact(alice);
    // Neither the new name nor Alice's address or organisation contains "kim", so the kept query
    // no longer finds her.
    EXPECT_TRUE(names(*panel).isEmpty());
}

TEST_F(RecipientsTest, ChipLabelsFollowAStoreReload) {
    seedPeople();
    QLineEdit edit;
    RecipientChips chips(&edit);
    edit.setText(QStringLiteral("alice@example.org"));
    ASSERT_EQ(texts(chips), QStringList{QStringLiteral("Alice Kim")});
    Contact alice = store().contacts().first();
    alice.displayName = QStringLiteral("Alice Park");
    store().updateContact(alice);
    // The field's text has not changed, so the new label can only come from the chips reacting to
    // the store.
    EXPECT_EQ(texts(chips), QStringList{QStringLiteral("Alice Park")});
}

TEST_F(AddressBookTest, PicturesInKorean) {
    seedGroups();
    // The language is set before the panel is built, so its texts are made in Korean from the
    // start.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    AddressBookPanel* panel = openPanel();
    EXPECT_EQ(panel->findChild<QToolButton*>(QStringLiteral("abp-group-all"))->text(), QString::fromUtf8("전체"));
    shot(window.get(), QStringLiteral("address-book-ko"));
    // Destroys the first window and the panel in it before the second one is opened. The panel
    // pointer must not be used after this.
    window.reset();

    QWidget* h = openWindow(420, 500);
    auto* field = new ContactsAutocomplete(QString::fromUtf8("받는 사람"), QStringLiteral("a@example.org"), h);
    auto* chips = new RecipientChips(field->lineEdit(), true, h);
    h->setLayout(new QVBoxLayout);
    h->layout()->addWidget(field);
    h->layout()->addWidget(chips);
    h->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // The closing separator adds no entry, so there are four: two chips are shown and "+2" stands
    // for the rest. The second has no address and is marked invalid.
    field->setText(QString::fromUtf8("김 <kim@x.org>, 잘못된 주소, c@x.org, d@x.org, "));
    EXPECT_EQ(chips->faces().last().text, QStringLiteral("+2"));
    EXPECT_FALSE(chips->faces()[1].valid);
    shot(window.get(), QStringLiteral("chips-invalid-more-ko"));
    field->lineEdit()->setFocus();
    field->lineEdit()->end(false);
    QTest::keyClicks(field->lineEdit(), QStringLiteral("bo"));
    ASSERT_TRUE(field->optionList());
    // The two typed letters already count as a fifth entry, which raises the folded number from 2
    // to 3.
    EXPECT_EQ(chips->faces().last().text, QStringLiteral("+3"));
    shot(window.get(), QStringLiteral("chips-autocomplete-ko"));
}

} // namespace
} // namespace zelvora::test
