/*
 * Checks the thread fields of a reply in two places: in the MailDraft the dialog builds, and in
 * the raw message made from it once python3 has parsed the bytes. A second compose, opened with
 * default options, must then carry no thread at all. Nothing is sent; the test calls _outgoing and
 * _buildMessage directly and closes the frame, which ends the wait with false.
 */
#include "mail/compose/compose_fixture.h"

#include "services/mail/email_service.h"
#include "services/mail/mail_mime.h"
#include "support/qstring_print.h"
#include "ui/mail/compose/mail_compose_window.h"

#include <QProcess>

namespace zelvora::test {
namespace {

class ComposeReplyThread : public ComposeFixture {};

// A reply says so in its window's title and goes out naming the message it answers and that
// message's thread, as python's email package reads the message built from it.
TEST_F(ComposeReplyThread, AReplyNamesItsParentAndThread) {
    MailComposeOptions o;
    o.mode = ComposeMode::reply;
    MailHeaderItem source;
    source.mid = QStringLiteral("<parent@x.test>");
    source.fa = QStringLiteral("bob@x.test");
    source.s = QStringLiteral("Plans");
    o.source = source;
    MailBody body;
    body.plain = QStringLiteral("see you");
    body.references = {QStringLiteral("<root@x.test>")};
    o.sourceBody = body;
    // With true as the last argument the compose gets a frame of its own, which frames() lists and
    // whose title is read below.
    MailComposeDialog* c = open(o, 1, true);
    ASSERT_TRUE(c);
    ASSERT_EQ(MailComposeWindows::frames().size(), 1);
    EXPECT_EQ(MailComposeWindows::frames().first()->title(), tr("mailReplyTitle") + QStringLiteral(" \u2014 Me 1 <me1@example.org>"));
    const MailDraft mail = c->_outgoing({QStringLiteral("bob@x.test")}, {});
    EXPECT_EQ(mail.inReplyTo, std::optional<QString>(QStringLiteral("<parent@x.test>")));
    // The parent's own references come first and its id last: [root] plus parent gives root,
    // parent.
    EXPECT_EQ(mail.references, (QStringList{QStringLiteral("<root@x.test>"), QStringLiteral("<parent@x.test>")}));
    const QByteArray raw = EmailService::_buildMessage(account(), mail, EmailService::_checkedRecipients(mail), nullptr);
    QProcess python;
    // split() and join() turn the whitespace of a folded References header into single spaces, so
    // the result does not depend on where its lines were broken.
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import sys, email\n"
                                                                               "m = email.message_from_bytes(sys.stdin.buffer.read())\n"
                                                                               "print(m['In-Reply-To'] + '|' + ' '.join(m['References'].split()))\n")});
    ASSERT_TRUE(python.waitForStarted(30000));
    python.write(raw);
    // The script reads to the end of its input, so without this close it would not exit and the
    // wait below would time out.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("<parent@x.test>|<root@x.test> <parent@x.test>"));
    MailComposeWindows::frames().first()->close();
    ASSERT_TRUE(closedWith(false));

    // A new mail names no thread, and its window only the account.
    c = open(MailComposeOptions{}, 1, true);
    ASSERT_TRUE(c);
    EXPECT_EQ(MailComposeWindows::frames().first()->title(), QStringLiteral("Me 1 <me1@example.org>"));
    const MailDraft fresh = c->_outgoing({QStringLiteral("bob@x.test")}, {});
    EXPECT_FALSE(fresh.inReplyTo.has_value());
    EXPECT_TRUE(fresh.references.isEmpty());
    MailComposeWindows::frames().first()->close();
    ASSERT_TRUE(closedWith(false));
}

} // namespace
} // namespace zelvora::test
