/*
 * Tests the compose dialog without a mail server. The first part feeds tables to the static
 * helpers that prefix subjects, split address lists and find an invalid recipient. The rest opens
 * dialogs and checks how they fill their fields from a source mail, refuse to send, switch layout
 * and sender, handle attachments and close. A dialog can be modal, floating or inline; where it is
 * opened through the fixture, a test ends it with _finish or a click and then waits with
 * closedWith, so that the next open starts afresh.
 */
#include "mail/compose/compose_fixture.h"

#include "services/mail/mail_body_text.h"
#include "support/device_zone.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/mail/compose/mail_compose_window.h"

#include <QAction>
#include <QMenu>
#include <QScrollArea>
#include <QTimeZone>
#include <QToolButton>

namespace zelvora::test {
namespace {

struct PrefixCase {
    const char* prefix;
    QString subject;
    QString expected;
};

class ComposePrefix : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(ComposePrefix, AddsThePrefixOnce) {
    EXPECT_EQ(MailComposeDialog::_withPrefix(QString::fromLatin1(GetParam().prefix), GetParam().subject), GetParam().expected);
}

// The prefix is matched without regard to case but with its space: "RE: hello" stays as it is,
// while "Re:hello" does not count as prefixed and becomes "Re: Re:hello". An empty subject yields
// the bare prefix.
INSTANTIATE_TEST_SUITE_P(Cases, ComposePrefix,
                         ::testing::Values(PrefixCase{"Re: ", QStringLiteral("RE: hello"), QStringLiteral("RE: hello")},
                                           PrefixCase{"Re: ", QStringLiteral("re: hello"), QStringLiteral("re: hello")},
                                           PrefixCase{"Re: ", QStringLiteral("Re:hello"), QStringLiteral("Re: Re:hello")},
                                           PrefixCase{"Re: ", QStringLiteral("hello"), QStringLiteral("Re: hello")},
                                           PrefixCase{"Fwd: ", QString(), QStringLiteral("Fwd: ")},
                                           PrefixCase{"Fwd: ", QStringLiteral("FWD: x"), QStringLiteral("FWD: x")}));

struct AddressCase {
    QString text;
    QStringList entries;
};

class ComposeAddresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ComposeAddresses, SplitsTrimsAndDropsEmptyEntries) {
    EXPECT_EQ(MailComposeDialog::_parseAddresses(GetParam().text), GetParam().entries);
}

// Commas and semicolons split even inside quotes, so "Kim, Lee" breaks in two; its first half, a
// lone quote and Kim, is then rejected as a recipient in the table further down. Blank entries
// vanish, but duplicates are kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComposeAddresses,
    ::testing::Values(AddressCase{QStringLiteral("a@x.org; b@y.org ; ;  , ,"), {QStringLiteral("a@x.org"), QStringLiteral("b@y.org")}},
                      AddressCase{QStringLiteral("   "), {}},
                      AddressCase{QStringLiteral("a@x.org,a@x.org"), {QStringLiteral("a@x.org"), QStringLiteral("a@x.org")}},
                      AddressCase{QStringLiteral("\"Kim, Lee\" <k@x.org>; b@y.org"),
                                  {QStringLiteral("\"Kim"), QStringLiteral("Lee\" <k@x.org>"), QStringLiteral("b@y.org")}},
                      AddressCase{QStringLiteral("Ann <ann@x.org>,\tbob@y.org"), {QStringLiteral("Ann <ann@x.org>"), QStringLiteral("bob@y.org")}}));

struct RecipientCase {
    QString entry;
    bool valid;
};

class ComposeRecipients : public ::testing::TestWithParam<RecipientCase> {};

TEST_P(ComposeRecipients, OnlyBareAddressesOrNamesWithAnAddressPass) {
    // A valid address goes first, so the check has to walk the list and return the failing entry
    // itself. An empty optional means that all entries passed.
    const auto bad = MailComposeDialog::_invalidRecipient({QStringLiteral("ok@example.org"), GetParam().entry});
    if (GetParam().valid) EXPECT_FALSE(bad) << GetParam().entry.toStdString();
    else EXPECT_EQ(bad, GetParam().entry);
}

// An entry passes as one bare address or as a name with one complete address in angle brackets.
// Line breaks and zero characters fail wherever they stand, since a line break would end the
// header line the entry is written into. The zero is appended as a QChar, which keeps it visible
// in the table.
INSTANTIATE_TEST_SUITE_P(Cases, ComposeRecipients,
                         ::testing::Values(RecipientCase{QStringLiteral("kim@example.org"), true},
                                           RecipientCase{QStringLiteral("김철수 <kim@example.org>"), true},
                                           RecipientCase{QStringLiteral("\"Kim Lee\" <kim@example.org>"), true},
                                           RecipientCase{QStringLiteral("\"Kim"), false},
                                           RecipientCase{QStringLiteral("kim@example.org\r\nBcc: x@y.org"), false},
                                           RecipientCase{QStringLiteral("kim@exa\nmple.org"), false},
                                           RecipientCase{QStringLiteral("kim@example.org") + QChar(0), false},
                                           RecipientCase{QStringLiteral("Kim <>"), false},
                                           RecipientCase{QStringLiteral("Kim"), false},
                                           RecipientCase{QStringLiteral("<kim@example.org"), false},
                                           RecipientCase{QStringLiteral("kim@@example.org"), false},
                                           RecipientCase{QStringLiteral("Kim <a@b.org> <c@d.org>"), false},
                                           RecipientCase{QStringLiteral("kim example@org.x"), false}));

class Compose : public ComposeFixture {};

// Builds the source mail shared by the tests below, with a fixed UTC time so that the quoted date
// can be worked out. Seconds and milliseconds are set but must not show in the quote, which stops
// at minutes.
MailHeaderItem composeSource(const QString& subject) {
    MailHeaderItem h;
    h.fa = QStringLiteral("kim@example.org");
    h.fn = QStringLiteral("Kim");
    h.s = subject;
    h.d = QDateTime(QDate(2025, 3, 7), QTime(9, 5, 1, 42), Qt::UTC);
    return h;
}

TEST_F(Compose, AReplyQuotesTheSourceUnderItsHeader) {
    // Holds the device's zone at Seoul, nine hours ahead of UTC: the source's 09:05 becomes the
    // 18:05 expected in the header.
    const DeviceZone seoul("Asia/Seoul");
    MailComposeOptions o;
    o.mode = ComposeMode::reply;
    o.source = composeSource(QStringLiteral("Plans"));
    o.sourceBody = MailBody{std::nullopt, QStringLiteral("line one\nline two"), std::nullopt, {}};
    // Given but empty, which is not the same as left unset. To falls back to the sender in this
    // case, while an empty initialSubject is kept, as a later test shows.
    o.initialTo = QString();
    MailComposeDialog* c = open(o);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->state()._to->text(), QStringLiteral("kim@example.org")) << "an empty initial To keeps the sender";
    EXPECT_EQ(c->state()._subject->text(), QStringLiteral("Re: Plans"));
    const QString header = QStringLiteral("On March 7, 2025 18:05, kim@example.org wrote:");
    // The three line breaks leave room to write above the header; below it, each source line gets
    // its own "> ".
    EXPECT_EQ(c->state()._body->toPlainText(), QStringLiteral("\n\n\n") + header + QStringLiteral("\n> line one\n> line two"));
    // The anchor is the header line alone, without the line breaks around it or the quoted text.
    EXPECT_EQ(c->state()._quoteAnchor, header);
    EXPECT_FALSE(c->state()._showCc);
}

TEST_F(Compose, TheQuotedDateIsInTheUsersLanguageAndTimeZone) {
    // Language and zone vary apart from each other. The source is dated March 1, 20:30 UTC: in
    // Seoul, at plus nine hours, that is already March 2, 05:30, and in New York, at minus five,
    // still March 1, 15:30, so a wrong zone changes the day as well as the hour.
    const struct {
        const char* language;
        const char* zone;
        const char* reply;
        const char* forwardDate;
    } cases[] = {
        {"en", "Asia/Seoul", "On March 2, 2025 05:30, kim@example.org wrote:", "Date: March 2, 2025 05:30"},
        {"en", "America/New_York", "On March 1, 2025 15:30, kim@example.org wrote:", "Date: March 1, 2025 15:30"},
        {"ko", "Asia/Seoul", "2025\uB144 3\uC6D4 2\uC77C 05:30, kim@example.org \uB2D8\uC774 \uC791\uC131:",
         "\uB0A0\uC9DC: 2025\uB144 3\uC6D4 2\uC77C 05:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.zone);
        // Set before the dialog opens, because the quote is written then; the object lives to the
        // end of the round and so covers both modes.
        const DeviceZone zone(c.zone);
        setLanguage(c.language);
        MailComposeOptions o;
        o.source = composeSource(QStringLiteral("Plans"));
        o.source->d = QDateTime(QDate(2025, 3, 1), QTime(20, 30), QTimeZone::utc());
        o.sourceBody = MailBody{std::nullopt, QStringLiteral("text"), std::nullopt, {}};
        for (const ComposeMode mode : {ComposeMode::reply, ComposeMode::forward}) {
            o.mode = mode;
            MailComposeDialog* c2 = open(o);
            ASSERT_TRUE(c2);
            const QString body = c2->state()._body->toPlainText();
            const QString expected = QString::fromUtf8(mode == ComposeMode::reply ? c.reply : c.forwardDate);
            // The line breaks on both sides make this match a whole line, so extra text before or
            // after the date fails.
            EXPECT_TRUE(body.contains(u'\n' + expected + u'\n')) << body.toStdString();
            c2->_finish(false);
            ASSERT_TRUE(closedWith(false));
        }
    }
}

TEST_F(Compose, AnHtmlOnlySourceIsQuotedAsReadableText) {
    MailComposeOptions o;
    o.mode = ComposeMode::reply;
    o.source = composeSource(QStringLiteral("Plans"));
    o.sourceBody = MailBody{std::nullopt, std::nullopt, QStringLiteral("<p>Hello <b>there</b></p><p>Second &amp; last</p>"), {}};
    MailComposeDialog* c = open(o);
    ASSERT_TRUE(c);
    const QString body = c->state()._body->toPlainText();
    // The 7 is the length of "wrote:" plus its line break, so quoted begins at the first "> ".
    const QString quoted = body.mid(body.indexOf(QStringLiteral("wrote:\n")) + 7);
    // This line ties the quote to mailBodyAsText, whatever that returns; the checks below then pin
    // down the text itself: no tags left and &amp; turned into a plain ampersand.
    EXPECT_EQ(quoted, QStringLiteral("> ") + mailBodyAsText(std::nullopt, o.sourceBody->html).replace(QStringLiteral("\n"), QStringLiteral("\n> ")));
    EXPECT_TRUE(quoted.contains(QStringLiteral("Hello there"))) << quoted.toStdString();
    EXPECT_FALSE(quoted.contains(QLatin1Char('<')));
    EXPECT_TRUE(quoted.contains(QStringLiteral("Second & last")));
    c->_finish(false);
    ASSERT_TRUE(closedWith(false));
    // No body at all: the header over one empty quoted line.
    o.sourceBody.reset();
    c = open(o);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->state()._body->toPlainText().endsWith(QStringLiteral("wrote:\n> ")));
}

TEST_F(Compose, AForwardCarriesTheSourceAndGivenTextsWin) {
    MailComposeOptions o;
    o.mode = ComposeMode::forward;
    o.source = composeSource(QString());
    // With neither date nor subject the forward block keeps both labels and leaves nothing after
    // them, instead of dropping the lines.
    o.source->d.reset();
    o.sourceBody = MailBody{std::nullopt, QStringLiteral("original"), std::nullopt, {}};
    MailComposeDialog* c = open(o);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->state()._to->text(), QString());
    EXPECT_EQ(c->state()._subject->text(), QStringLiteral("Fwd: "));
    EXPECT_EQ(c->state()._body->toPlainText(), QStringLiteral("\n\n\n---------- Forwarded message ----------\nFrom: kim@example.org\n"
                                                              "Date: \nSubject: \n\noriginal"));
    c->_finish(false);
    ASSERT_TRUE(closedWith(false));

    o.mode = ComposeMode::reply;
    o.source = composeSource(QStringLiteral("Plans"));
    // Options that are given beat what the reply would derive: To is not the sender, the empty
    // subject does not become "Re: Plans", and "mine" replaces the whole body, quote included.
    o.initialTo = QStringLiteral("other@example.org");
    o.initialSubject = QString();
    o.initialBody = QStringLiteral("mine");
    c = open(o);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->state()._to->text(), QStringLiteral("other@example.org"));
    EXPECT_EQ(c->state()._subject->text(), QString()) << "an empty subject given is kept empty";
    EXPECT_EQ(c->state()._body->toPlainText(), QStringLiteral("mine"));
}

TEST_F(Compose, WithoutARecipientNothingIsSentAndTheFormStays) {
    // The second text holds only separators and blanks, which _parseAddresses drops, so it counts
    // as no recipient just as the empty one does.
    for (const QString& to : {QString(), QStringLiteral("  ;  , ")}) {
        MailComposeOptions o;
        o.initialTo = to;
        o.initialBody = QStringLiteral("keep me");
        MailComposeDialog* c = open(o);
        ASSERT_TRUE(c);
        QTest::mouseClick(c->findChild<QPushButton*>(QStringLiteral("mailSend")), Qt::LeftButton);
        // _error is an optional, so this also fails if no error was set at all.
        EXPECT_EQ(c->state()._error, tr("mailErrorNoRecipient"));
        auto* error = c->findChild<QLabel*>(QStringLiteral("mailComposeError"));
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), tr("mailErrorNoRecipient"));
        // Still without a value: the refused send has neither finished nor cancelled the dialog.
        EXPECT_FALSE(result->has_value());
        EXPECT_EQ(c->state()._body->toPlainText(), QStringLiteral("keep me"));
        c->_finish(false);
        ASSERT_TRUE(closedWith(false));
    }
}

TEST_F(Compose, AnInjectedRecipientKeepsTheComposeOpenAndNamesTheEntry) {
    MailComposeOptions o;
    o.initialTo = QStringLiteral("ok@example.org");
    MailComposeDialog* c = open(o);
    ASSERT_TRUE(c);
    c->findChild<QPushButton*>(QStringLiteral("mailComposeCcToggle"))->click();
    // To is valid and only Cc is not, so the check has to cover Cc too. The message repeats the
    // entry as typed, which tells the user which one to correct.
    c->state()._cc->setText(QStringLiteral("Kim <>"));
    QTest::mouseClick(c->findChild<QPushButton*>(QStringLiteral("mailSend")), Qt::LeftButton);
    EXPECT_EQ(c->state()._error, L10nService::instance().t(QStringLiteral("mailErrorInvalidRecipient"), {{QStringLiteral("entry"), QStringLiteral("Kim <>")}}));
    EXPECT_FALSE(c->state()._sending);
    EXPECT_FALSE(result->has_value());
}

TEST_F(Compose, SendToSelfAddsTheOwnAddressOnce) {
    MailComposeDialog* c = open();
    ASSERT_TRUE(c);
    auto* self = c->findChild<QPushButton*>(QStringLiteral("mailSendToSelf"));
    self->click();
    EXPECT_EQ(c->state()._to->text(), QStringLiteral("me1@example.org"));
    self->click();
    EXPECT_EQ(c->state()._to->text(), QStringLiteral("me1@example.org"));
    // The padded text is trimmed before the own address is joined on with a comma and a space; the
    // second click finds it there and adds nothing.
    c->state()._to->setText(QStringLiteral(" kim@example.org  "));
    self->click();
    self->click();
    EXPECT_EQ(c->state()._to->text(), QStringLiteral("kim@example.org, me1@example.org"));
    // The own address is recognised in another case, and then the field is left untouched, down to
    // its semicolon.
    c->state()._to->setText(QStringLiteral("kim@example.org; ME1@Example.ORG"));
    self->click();
    EXPECT_EQ(c->state()._to->text(), QStringLiteral("kim@example.org; ME1@Example.ORG"));
    EXPECT_FALSE(result->has_value()) << "nothing is sent";
}

TEST_F(Compose, CancelAndEscapeCloseUnsent) {
    MailComposeDialog* c = open();
    ASSERT_TRUE(c);
    QTest::mouseClick(c->findChild<QPushButton*>(QStringLiteral("mailComposeCancel")), Qt::LeftButton);
    ASSERT_TRUE(closedWith(false));
    c = open();
    ASSERT_TRUE(c);
    c->state()._subject->setFocus();
    // Sent to a focused text field, so Escape must close the dialog from within a child and not
    // only when the dialog itself has the focus.
    QTest::keyClick(c->state()._subject, Qt::Key_Escape);
    ASSERT_TRUE(closedWith(false));
    // A window that goes away completes the wait without a result.
    c = open();
    ASSERT_TRUE(c);
    window.reset();
    // An empty answer, as opposed to the false that Cancel gives, so a caller can tell a vanished
    // window from a user's choice.
    EXPECT_TRUE(closedWith(std::nullopt));
}

TEST_F(Compose, LayoutFollowsTheWindowWidth) {
    openWindow(700, 800);
    MailComposeDialog* c = open();
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->state()._phoneLayout);
    // The phone layout has buttons of its own, with other object names than the desktop ones;
    // finding these shows that the right set was built.
    EXPECT_TRUE(c->findChild<QPushButton*>(QStringLiteral("mcp-send")));
    EXPECT_TRUE(c->findChild<QToolButton*>(QStringLiteral("mcp-more")));
    ModalOverlay* overlay = ModalOverlay::of(c);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->panel()->geometry(), overlay->rect()) << "the phone page covers the window";

    window->resize(1200, 800);
    // The layout may change only after the resize has been handled, so the flag and the new button
    // are polled for rather than read at once.
    QTRY_VERIFY_WITH_TIMEOUT(!c->state()._phoneLayout, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(c->findChild<QPushButton*>(QStringLiteral("mailSend")) != nullptr, 5000);
    const QRect panel = overlay->panel()->geometry();
    EXPECT_LT(panel.width(), 1200);
    EXPECT_GE(panel.width(), MailComposeDialog::kModalWidth);
    EXPECT_EQ(c->findChild<QWidget*>(QStringLiteral("mailComposeContent"))->height(), MailComposeDialog::kModalHeight);
    // What was typed survives the change of frame.
    c->state()._body->setPlainText(QStringLiteral("typed"));
    // 899 must still give the phone layout while 1200 gave the desktop one, so the switch has to
    // lie above 899.
    window->resize(899, 800);
    QTRY_VERIFY_WITH_TIMEOUT(c->state()._phoneLayout, 5000);
    EXPECT_EQ(c->state()._body->toPlainText(), QStringLiteral("typed"));
}

TEST_F(Compose, ThePhoneCancelIsAWordOrWithLargeTextAnIcon) {
    for (const double scale : {1.0, 1.3}) {
        openWindow(700, 800);
        QFont f = QApplication::font();
        f.setPointSizeF(f.pointSizeF() * scale);
        // Set on the window before the dialog opens, so the dialog inherits the scaled font while
        // it chooses between word and icon.
        window->setFont(f);
        MailComposeDialog* c = open();
        ASSERT_TRUE(c);
        drainEvents();
        auto* cancel = c->findChild<QAbstractButton*>(QStringLiteral("mcp-cancel"));
        ASSERT_TRUE(cancel);
        // Only 1.0 and 1.3 are tried; the 1.2 here merely tells the two rounds apart and does not
        // pin the scale at which the dialog switches.
        if (scale > 1.2) {
            EXPECT_TRUE(qobject_cast<QToolButton*>(cancel));
            EXPECT_EQ(cancel->toolTip(), tr("commonCancel"));
        } else {
            EXPECT_EQ(cancel->text(), tr("commonCancel"));
            EXPECT_EQ(cancel->width(), 92);
        }
        cancel->click();
        ASSERT_TRUE(closedWith(false));
    }
}

TEST_F(Compose, PhoneTypingHidesTheAttachmentBarButKeepsACount) {
    openWindow(700, 800);
    MailComposeOptions o;
    o.initialAttachments = {QStringLiteral("/tmp/a.pdf")};
    MailComposeDialog* c = open(o);
    ASSERT_TRUE(c);
    auto* bar = c->findChild<QWidget*>(QStringLiteral("mailComposeAttachBar"));
    auto* count = c->findChild<QLabel*>(QStringLiteral("mailComposeAttachCount"));
    EXPECT_TRUE(bar->isVisible());
    // Focus alone stands for typing here: it hides the bar, shows the count and marks the body as
    // touched. The count's text ends in 1 for the one attachment, and moving the focus away brings
    // the bar back.
    c->state()._body->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isVisible(), 5000);
    EXPECT_TRUE(count->isVisible());
    EXPECT_TRUE(count->text().endsWith(QLatin1Char('1')));
    EXPECT_TRUE(c->state()._bodyTouched);
    c->state()._subject->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), 5000);
    EXPECT_FALSE(count->isVisible());
}

TEST_F(Compose, TheSenderIsTextWithOneAccountAndAMenuWithTwo) {
    MailComposeDialog* c = open();
    ASSERT_TRUE(c);
    auto* text = c->findChild<QLabel*>(QStringLiteral("mfrom-text"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("Me 1 <me1@example.org>"));
    EXPECT_FALSE(c->findChild<QToolButton*>(QStringLiteral("mfrom-picker")));
    c->_finish(false);
    ASSERT_TRUE(closedWith(false));

    // Seeded before the next open, as the number of accounts decides between plain text and a
    // menu. The 2 passed to open makes the second account the sender.
    seedAccounts(2);
    c = open({}, 2);
    ASSERT_TRUE(c);
    auto* picker = c->findChild<QToolButton*>(QStringLiteral("mfrom-picker"));
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->text(), QStringLiteral("Me 2 <me2@example.org>"));
    QAction* first = picker->menu()->findChild<QAction*>(QStringLiteral("mfrom-acc1"));
    QAction* second = picker->menu()->findChild<QAction*>(QStringLiteral("mfrom-acc2"));
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->isChecked());
    EXPECT_TRUE(second->isChecked());
    // Typed before the switch, so that a sender change that reset the body would be noticed.
    c->state()._body->setPlainText(QStringLiteral("stays"));
    first->trigger();
    EXPECT_EQ(c->state()._account.id, QStringLiteral("acc1"));
    // The switch may build a new picker while the old one, under the same name, still waits to be
    // deleted. The visible one is therefore looked up afresh, and the earlier picker pointer is
    // not used again until it has been replaced.
    const auto shownPicker = [&]() -> QToolButton* {
        for (QToolButton* b : c->findChildren<QToolButton*>(QStringLiteral("mfrom-picker")))
            if (b->isVisible()) return b;
        return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(shownPicker() && shownPicker()->text() == QStringLiteral("Me 1 <me1@example.org>"), 5000);
    picker = shownPicker();
    EXPECT_TRUE(picker->menu()->findChild<QAction*>(QStringLiteral("mfrom-acc1"))->isChecked());
    EXPECT_EQ(c->state()._body->toPlainText(), QStringLiteral("stays"));
    // Emptied so that the field then holds only what the button adds, which must be the address of
    // the account just chosen.
    c->state()._to->setText(QString());
    c->findChild<QPushButton*>(QStringLiteral("mailSendToSelf"))->click();
    EXPECT_EQ(c->state()._to->text(), QStringLiteral("me1@example.org")) << "the new account sends";
}

TEST_F(Compose, FilesArePickedAppendedAndRemoved) {
    MailComposeDialog* c = open();
    ASSERT_TRUE(c);
    // One path has slashes and one has backslashes; the chips must show just the file name for
    // both, on whatever system the test runs.
    dialogs->openAnswer = {QStringLiteral("/data/one.pdf"), QStringLiteral("C:\\docs\\two.txt")};
    c->findChild<QPushButton*>(QStringLiteral("mattExternal"))->click();
    EXPECT_TRUE(dialogs->openMultiple);
    EXPECT_TRUE(dialogs->openExtensions.isEmpty());
    c->findChild<QPushButton*>(QStringLiteral("mattExternal"))->click();
    EXPECT_EQ(c->state()._attachments.size(), 4) << "no duplicate check for files";
    // Lets the chips of the earlier list be deleted first; otherwise the search below could find
    // old ones besides the new.
    drainEvents();
    QStringList names;
    for (QLabel* l : c->findChildren<QLabel*>(QStringLiteral("mattChipName"))) names << l->text();
    EXPECT_EQ(names, (QStringList{"one.pdf", "two.txt", "one.pdf", "two.txt"}));
    dialogs->openAnswer = {};
    c->findChild<QPushButton*>(QStringLiteral("mattExternal"))->click();
    EXPECT_EQ(c->state()._attachments.size(), 4) << "a cancelled pick adds nothing";
    // Removal goes by position: from one, two, one, two the first goes and two, one, two stay.
    // Removing by value would also take the second one.pdf.
    c->findChildren<QToolButton*>(QStringLiteral("mattRemove")).first()->click();
    EXPECT_EQ(c->state()._attachments,
              (QStringList{QStringLiteral("C:\\docs\\two.txt"), QStringLiteral("/data/one.pdf"), QStringLiteral("C:\\docs\\two.txt")}));
    drainEvents();
    EXPECT_EQ(c->findChildren<QLabel*>(QStringLiteral("mattChipName")).size(), 3);
}

TEST_F(Compose, APickerThatFailsSaysSoAndKeepsTheAttachments) {
    struct ThrowingDialogs final : FileDialogPlugin {
        QStringList pickOpenFiles(const QStringList&, bool, const QString&) override { throw std::runtime_error("no portal"); }
        QString pickSaveFile(const QString&, const QString&, const QString&) override { return {}; }
    };
    // The fixture's picker is taken out first, so that the throwing one is what the dialog finds.
    PluginRegistry::instance().clear();
    PluginRegistry::instance().registerPlugin(new ThrowingDialogs);
    MailComposeOptions o;
    o.initialAttachments = {QStringLiteral("/data/kept.pdf")};
    MailComposeDialog* c = open(o);
    ASSERT_TRUE(c);
    c->findChild<QPushButton*>(QStringLiteral("mattExternal"))->click();
    // The exception's own text becomes the error shown, and it must not escape from the click.
    EXPECT_EQ(c->state()._error, QStringLiteral("no portal"));
    EXPECT_EQ(c->state()._attachments, QStringList{QStringLiteral("/data/kept.pdf")});
}

TEST_F(Compose, TheInlineHandleRefersToTheComposeWhileItLives) {
    auto* handle = new MailComposeHandle(window ? window.get() : nullptr);
    // Owned ahead of the dialog, so the handle outlives it; the last check asks the handle after
    // the dialog is gone.
    std::unique_ptr<MailComposeHandle> owned(handle);
    // Starts as true, so the false expected later can only have come from the callback.
    bool closedSent = true;
    int closes = 0;
    MailComposeOptions o;
    o.inlinePane = true;
    o.handle = handle;
    o.onClose = [&](bool sent) {
        closedSent = sent;
        ++closes;
    };
    // Built directly and not through show(), so no task waits for an answer; an inline pane
    // reports its closing through onClose, which must run exactly once.
    auto compose = std::make_unique<MailComposeDialog>(account(), o);
    EXPECT_EQ(handle->attachedState(), compose.get());
    EXPECT_TRUE(compose->findChild<QWidget*>(QStringLiteral("mailComposeBottomBar")));
    compose->_finish(false);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(closedSent);
    // The handle has to drop its pointer when the dialog is destroyed, or its users would be left
    // with a dangling one.
    compose.reset();
    EXPECT_EQ(handle->attachedState(), nullptr);
}

TEST_F(Compose, WithoutFullScreenTheComposeOpensInAFloatingWindow) {
    MailComposeOptions o;
    o.initialSubject = QStringLiteral("floating");
    MailComposeDialog* c = open(o, 1, true);
    ASSERT_TRUE(c);
    // No overlay means the compose is not modal; it sits in a frame as its child instead.
    EXPECT_FALSE(ModalOverlay::of(c));
    ASSERT_EQ(MailComposeWindows::frames().size(), 1);
    ComposeFrame* frame = MailComposeWindows::frames().first();
    EXPECT_EQ(frame->title(), QStringLiteral("Me 1 <me1@example.org>"));
    EXPECT_EQ(frame->child(), c);
    EXPECT_TRUE(c->options().floating);
    EXPECT_TRUE(c->findChild<QWidget*>(QStringLiteral("mailComposeBottomBar")));
    EXPECT_EQ(c->state()._subject->text(), QStringLiteral("floating"));
    QTest::mouseClick(c->findChild<QPushButton*>(QStringLiteral("mailComposeCancel")), Qt::LeftButton);
    ASSERT_TRUE(closedWith(false));
    // The wait can end before the frame has left the list, so pending events are run before the
    // list is checked.
    drainEvents();
    EXPECT_TRUE(MailComposeWindows::frames().isEmpty());
    // The window's own close button closes unsent too.
    c = open(o, 1, true);
    ASSERT_TRUE(c);
    MailComposeWindows::frames().first()->close();
    ASSERT_TRUE(closedWith(false));
}

TEST_F(Compose, FloatingButtonsWrapRightAlignedAndLeaveTheHint) {
    MailComposeOptions o;
    o.floating = true;
    o.onClose = [](bool) {};
    openWindow();
    // Made a child of the window, which deletes it, and given its size by hand, as no frame is
    // there to lay it out.
    auto* compose = new MailComposeDialog(account(), o, window.get());
    compose->setGeometry(0, 0, 300, 500);
    compose->show();
    drainEvents();
    auto* actions = compose->findChild<QWidget*>(QStringLiteral("mailComposeActions"));
    auto* cancel = compose->findChild<QPushButton*>(QStringLiteral("mailComposeCancel"));
    auto* send = compose->findChild<QPushButton*>(QStringLiteral("mailSend"));
    auto* hint = compose->findChild<QLabel*>(QStringLiteral("mailComposeHint"));
    ASSERT_TRUE(actions && cancel && send && hint);
    // At 300 pixels the buttons do not fit in one row, so send drops below cancel; at 900 they
    // share a row again.
    QTRY_VERIFY_WITH_TIMEOUT(send->geometry().top() > cancel->geometry().top(), 5000);
    // QRect::right() is left plus width minus one, so a button flush with the edge of a 200 pixel
    // row would report 199.
    EXPECT_EQ(send->geometry().right(), actions->width() - 1) << "the wrapped line ends at the right";
    // The hint keeps at least 60 pixels even when narrow, so the buttons have to wrap instead of
    // squeezing it out.
    EXPECT_GE(hint->width(), 60);
    compose->resize(900, 500);
    QTRY_VERIFY_WITH_TIMEOUT(send->geometry().top() == cancel->geometry().top(), 5000);
    EXPECT_EQ(send->geometry().right(), actions->width() - 1);
    shot(compose, QStringLiteral("floating-narrow-en"));
}

} // namespace
} // namespace zelvora::test
