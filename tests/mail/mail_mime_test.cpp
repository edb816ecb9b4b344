/*
 * Builds mails with the send and the draft builder, then reads the raw bytes back with Python's
 * mail parser, through pythonReadsMail, and with the engine's own _buildBodyFromMime. What comes
 * out is compared with what went in: attachment bytes, names and types, body text, Message-ID and
 * thread headers. The Python side answers in JSON, which partOf and bytesOf take apart.
 * Attachments are real files in a temporary folder, written and closed before a builder is called.
 * mailNewMessageId and mailReplyReferences are also called directly.
 */
#include "mail/mail_python_read.h"

#include "services/mail/email_service.h"
#include "services/mail/mail_mime.h"
#include "support/patterned_bytes.h"
#include "support/qstring_print.h"

#include <QFile>
#include <QHostInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The Message-ID test expects ids under zelvora.test, so the domain of this address and the
// pattern there have to change together.
EmailAccount sender() {
    EmailAccount a;
    a.displayName = QStringLiteral("Ann Lee");
    a.emailAddress = QStringLiteral("ann@zelvora.test");
    return a;
}

MailDraft draftTo(const QString& body = QStringLiteral("see the file")) {
    MailDraft d;
    d.to = {QStringLiteral("bob@zelvora.test")};
    d.subject = QStringLiteral("a note");
    d.body = body;
    return d;
}

// Qt's JSON getters give an empty value for a missing key or an index past the end, so a missing
// part becomes an empty object and fails the comparisons instead of crashing.
QJsonObject partOf(const QJsonObject& read, int index) { return read.value(QStringLiteral("parts")).toArray().at(index).toObject(); }

QByteArray bytesOf(const QJsonObject& part) { return QByteArray::fromBase64(part.value(QStringLiteral("bytes")).toString().toLatin1()); }

// A message file attached by the user goes as a message where its bytes can stand as one, else
// as a file, and both the send and the draft build it; the reader gets it back as it was.
TEST(MailMime, MessageFilesGoAsMessagesOrAsFiles) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* type; // as python reads the attachment
        QByteArray back;  // the attachment's bytes as python gives them
    };
    const QByteArray three = "Subject: three lines\nFrom: cat@zelvora.test\n\nhello\n";
    const QByteArray eight = "Subject: caf\xC3\xA9\r\n\r\nbody\r\n";
    // The length is given because a QByteArray made from the bare pointer would end at the zero in
    // the middle.
    const QByteArray nul("Subject: nul\r\n\r\na\0b\r\n", 22);
    const QByteArray noHeader = "just some words\r\n";
    const QByteArray longLine = "Subject: long\r\n\r\n" + QByteArray(1200, 'x') + "\r\n";
    // three.eml is ASCII with a header and short lines, so it can stand as a message, and its bare
    // line feeds come back as CRLF. The other four go as files and come back byte for byte:
    // eight.eml has bytes above 127, nul.eml a zero byte, words.eml no header line, and long.eml a
    // line of 1200 characters, past the 998 that mail allows.
    const Case cases[] = {
        {"three.eml", three, "message/rfc822", "Subject: three lines\r\nFrom: cat@zelvora.test\r\n\r\nhello\r\n"},
        {"eight.eml", eight, "application/octet-stream", eight},
        {"nul.eml", nul, "application/octet-stream", nul},
        {"words.eml", noHeader, "application/octet-stream", noHeader},
        {"long.eml", longLine, "application/octet-stream", longLine},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        {
            // The inner block closes the file, so its bytes are written out before a builder reads
            // the path.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        MailDraft d = draftTo();
        d.attachments = {path};
        for (const QByteArray& raw : {EmailService::_buildMessage(sender(), d, EmailService::_checkedRecipients(d), nullptr),
                                      EmailService::_buildDraftMime(sender(), d)}) {
            const QJsonObject read = pythonReadsMail(raw);
            ASSERT_EQ(read.value(QStringLiteral("parts")).toArray().size(), 2) << raw.constData();
            const QJsonObject file = partOf(read, 1);
            EXPECT_EQ(file.value(QStringLiteral("type")).toString(), QString::fromLatin1(c.type));
            EXPECT_EQ(file.value(QStringLiteral("filename")).toString(), QString::fromLatin1(c.name));
            EXPECT_EQ(bytesOf(file), c.back);
            const MailBody body = EmailService::_buildBodyFromMime(raw);
            EXPECT_EQ(body.plain.value_or(QString()).trimmed(), QStringLiteral("see the file"));
            ASSERT_EQ(body.attachments.size(), 1);
            EXPECT_EQ(body.attachments[0].name, QString::fromLatin1(c.name));
            EXPECT_EQ(body.attachments[0].mediaType, QString::fromLatin1(c.type));
        }
    }
}

// White space at a line's end is written once; every body comes back from another reader exactly.
// Files of the lengths where base64 groups and lines end, an empty one, a large one and a message
// file, in one mail: each comes back whole and in its place, in lines a reader takes.
TEST(MailMime, SeveralFilesComeBackEachInItsPlace) {
    // Base64 turns 3 bytes into 4 characters, and a full line of 76 characters holds 57 bytes. So
    // 1, 2 and 3 give the two paddings and a whole group; 56, 57 and 58 lie just below, on and
    // just past a line's end; 171 is exactly three lines; and 300001 is 100000 groups and one byte
    // over.
    const QList<qsizetype> sizes = {0, 1, 2, 3, 56, 57, 58, 171, 300001};
    QTemporaryDir dir;
    MailDraft d = draftTo();
    QList<QByteArray> contents;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        contents.append(patternedBytes(sizes.at(i), quint64(i + 1)));
        const QString path = dir.filePath(QStringLiteral("f%1.bin").arg(i));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents.last());
        d.attachments.append(path);
    }
    // Last: the reader stops at an attached message.
    const QString note = dir.filePath(QStringLiteral("note.eml"));
    {
        QFile f(note);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Subject: inner\r\n\r\nthe inner body\r\n");
    }
    d.attachments.append(note);
    for (const QByteArray& raw : {EmailService::_buildMessage(sender(), d, EmailService::_checkedRecipients(d), nullptr),
                                  EmailService::_buildDraftMime(sender(), d)}) {
        EXPECT_FALSE(raw.contains("zvbody"));
        // Splitting at the line feed leaves the carriage return on, so 79 means at most 78
        // characters of text. Base64 lines of 76 fit.
        for (const QByteArray& line : raw.split('\n')) EXPECT_LE(line.size(), 79) << line.left(100).constData();
        const QJsonObject read = pythonReadsMail(raw);
        EXPECT_EQ(read.value(QStringLiteral("defects")).toInt(), 0);
        // Nine files, the body text before them and the note after them make 11 parts: file i is
        // part i + 1, and the note is part 10.
        ASSERT_EQ(read.value(QStringLiteral("parts")).toArray().size(), sizes.size() + 2);
        EXPECT_EQ(partOf(read, 0).value(QStringLiteral("text")).toString().trimmed(), QStringLiteral("see the file"));
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            SCOPED_TRACE(sizes.at(i));
            const QJsonObject file = partOf(read, int(i + 1));
            EXPECT_EQ(file.value(QStringLiteral("filename")).toString(), QStringLiteral("f%1.bin").arg(i));
            // The equality stands inside EXPECT_TRUE, so a mismatch prints a size and not up to
            // 300001 bytes.
            EXPECT_TRUE(bytesOf(file) == contents.at(i)) << bytesOf(file).size();
        }
        const QJsonObject inner = partOf(read, int(sizes.size() + 1));
        EXPECT_EQ(inner.value(QStringLiteral("type")).toString(), QStringLiteral("message/rfc822"));
        EXPECT_EQ(inner.value(QStringLiteral("subject")).toString(), QStringLiteral("inner"));
    }
}

TEST(MailMime, QuotedPrintableTextComesBackExactly) {
    // Text that quoted-printable can damage: blanks at a line's end, which have to be encoded; an
    // equals sign, which would otherwise read as an escape or a soft break; a lone dot; nothing
    // but blank lines. Lengths sit at the limit of 76: 74 letters and two blanks make 76, but with
    // the last blank written as three characters they make 78, so the line has to be broken.
    const QString cases[] = {
        QStringLiteral("Hello\n\n-- \nAnn"),
        QStringLiteral("end  \nnext\t\nlast \t "),
        QStringLiteral("a = b, =3D and =\nsoft"),
        QString(75, QLatin1Char('x')) + QStringLiteral(" ") + QString(80, QLatin1Char('y')) + QStringLiteral("   \nz"),
        QString(74, QLatin1Char('w')) + QStringLiteral("  "),
        QString::fromUtf8("\xED\x95\x9C\xEA\xB8\x80 \xEB\xB3\xB8\xEB\xAC\xB8 ").repeated(9) + QStringLiteral("\n.\nFrom here"),
        QStringLiteral("\n\n  \n"),
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        const MailDraft d = draftTo(text);
        const QByteArray raw = EmailService::_buildMessage(sender(), d, EmailService::_checkedRecipients(d), nullptr);
        const QByteArray encodedBody = raw.mid(raw.indexOf("\r\n\r\n") + 4);
        for (const QByteArray& line : encodedBody.split('\n')) {
            // The carriage return comes off first; left on, it would hide a blank at the line's
            // end.
            const QByteArray bare = line.endsWith('\r') ? line.chopped(1) : line;
            EXPECT_LE(bare.size(), 76) << bare.constData();
            EXPECT_FALSE(bare.endsWith(' ') || bare.endsWith('\t')) << bare.constData();
        }
        const QJsonObject read = pythonReadsMail(raw);
        // Line ends are brought to a single line feed for the Python text. The engine's reader
        // below gets no such help: it has to return the draft's text as it stood.
        EXPECT_EQ(partOf(read, 0).value(QStringLiteral("text")).toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")), text);
        EXPECT_EQ(EmailService::_buildBodyFromMime(raw).plain.value_or(QString()), text);
    }
}

// Message-IDs name the sender's domain and random bytes, nothing of this machine or this start.
TEST(MailMime, MessageIdsAreRandomUnderTheSendersDomain) {
    // Thirty-two hex digits are 128 bits. The anchors leave no room for a host name, a time or a
    // counter beside them.
    static const QRegularExpression shape(QStringLiteral("^<[0-9a-f]{32}@zelvora\\.test>$"));
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        const MailDraft d = draftTo();
        const QByteArray raw = EmailService::_buildMessage(sender(), d, EmailService::_checkedRecipients(d), nullptr);
        const QString id = pythonReadsMail(raw).value(QStringLiteral("messageId")).toString();
        EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        EXPECT_FALSE(seen.contains(id));
        seen.append(id);
        const QString host = QSysInfo::machineHostName();
        // An empty host name is contained in every string, so it would fail the check without
        // telling anything.
        if (!host.isEmpty()) {
            EXPECT_FALSE(QString::fromLatin1(raw).contains(host, Qt::CaseInsensitive)) << host.toStdString();
        }
    }
    // The section after the first @ keeps the closing bracket. The domain has to come out in lower
    // case, and an address without an @ falls back to localhost.
    EXPECT_EQ(mailNewMessageId(QStringLiteral("x@Mail.Example.ORG")).section(u'@', 1), QStringLiteral("mail.example.org>"));
    EXPECT_TRUE(mailNewMessageId(QStringLiteral("broken")).endsWith(QStringLiteral("@localhost>")));
}

// A reply names the message it answers and the thread before it, as other clients read them.
TEST(MailMime, RepliesCarryTheirThread) {
    MailDraft d = draftTo();
    d.inReplyTo = QStringLiteral("<parent@x.test>");
    d.references = mailReplyReferences(QStringLiteral("<parent@x.test>"), {QStringLiteral("<root@x.test>"), QStringLiteral("<mid@x.test>")});
    for (const QByteArray& raw : {EmailService::_buildMessage(sender(), d, EmailService::_checkedRecipients(d), nullptr),
                                  EmailService::_buildDraftMime(sender(), d)}) {
        const QJsonObject read = pythonReadsMail(raw);
        EXPECT_EQ(read.value(QStringLiteral("inReplyTo")).toString(), QStringLiteral("<parent@x.test>"));
        EXPECT_EQ(read.value(QStringLiteral("references")).toString().simplified(), QStringLiteral("<root@x.test> <mid@x.test> <parent@x.test>"));
        const MailBody back = EmailService::_buildBodyFromMime(raw);
        EXPECT_EQ(back.references, (QStringList{QStringLiteral("<root@x.test>"), QStringLiteral("<mid@x.test>"), QStringLiteral("<parent@x.test>")}));
    }
    // A message without references: its In-Reply-To stands for the thread.
    const MailBody answered = EmailService::_buildBodyFromMime(
        QByteArray("From: a@x.test\r\nMessage-ID: <b@x.test>\r\nIn-Reply-To: <a@x.test>\r\n\r\nhi\r\n"));
    EXPECT_EQ(answered.references, QStringList{QStringLiteral("<a@x.test>")});
    // Each once, the answered message last, a long thread cut in its middle.
    EXPECT_EQ(mailReplyReferences(QStringLiteral("<p@x>"), {QStringLiteral("<p@x> <r@x>"), QStringLiteral("<r@x>")}),
              (QStringList{QStringLiteral("<r@x>"), QStringLiteral("<p@x>")}));
    // Thirty ids and the parent make 31, and 20 come back, so 11 are dropped. The first id, the
    // last one before the parent and the parent itself stay.
    QStringList thread;
    for (int i = 0; i < 30; ++i) thread.append(QStringLiteral("<t%1@x>").arg(i));
    const QStringList cut = mailReplyReferences(QStringLiteral("<p@x>"), thread);
    ASSERT_EQ(cut.size(), 20);
    EXPECT_EQ(cut.first(), QStringLiteral("<t0@x>"));
    EXPECT_EQ(cut.at(18), QStringLiteral("<t29@x>"));
    EXPECT_EQ(cut.last(), QStringLiteral("<p@x>"));
    // No draft of a new mail names a thread.
    const MailDraft fresh = draftTo();
    const QJsonObject plain = pythonReadsMail(EmailService::_buildMessage(sender(), fresh, EmailService::_checkedRecipients(fresh), nullptr));
    EXPECT_EQ(plain.value(QStringLiteral("inReplyTo")).toString(), QString());
    EXPECT_EQ(plain.value(QStringLiteral("references")).toString(), QString());
}

} // namespace
} // namespace zelvora::test
