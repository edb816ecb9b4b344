#include "mail/scripted_mail_server.h"

#include "services/mail/email_service.h"
#include "services/mail/mail_header_decode.h"
#include "services/mail/mail_mime.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/shared_object.h"
#include "util/state_error.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

MailOutgoing noteWithAFile() {
    MailOutgoing out;
    out.from = {QStringLiteral("김 안나"), QStringLiteral("ann@zelvora.test")};
    out.to = {{QString(), QStringLiteral("bob@zelvora.test")}};
    out.subject = QStringLiteral("태초에 말씀이");
    out.body = QStringLiteral("line one\nline two");
    out.attachments = {{QStringLiteral("말씀.bin"), QStringLiteral("application/octet-stream"), QByteArray("\x00\x01\xFF\r\n", 5)}};
    out.inReplyTo = QStringLiteral("<a@zelvora.test>");
    out.references = {QStringLiteral("<r@zelvora.test>")};
    return out;
}

// A POP3 server on 127.0.0.1 holding two small messages.
struct TwoMessagePop3 {
    ScriptedImapServer server;
    TwoMessagePop3() {
        server.greeting = "+OK ready\r\n";
        server.answer = [](const QByteArray& line, bool&) -> QByteArray {
            if (line.startsWith("STLS")) return "-ERR no\r\n";
            if (line.startsWith("STAT")) return "+OK 2 200\r\n";
            if (line.startsWith("LIST")) return "+OK\r\n1 100\r\n2 100\r\n.\r\n";
            if (line.startsWith("RETR")) return "+OK\r\nSubject: p" + line.mid(5) + "\r\n\r\nbody\r\n.\r\n";
            return "+OK\r\n";
        };
    }
    EmailAccount account() const {
        EmailAccount a = scriptedAccount(QStringLiteral("mail-engine-pop"), server);
        a.incomingType = QStringLiteral("pop3");
        return a;
    }
};

QStringList subjectsOf(const QList<MailHeaderItem>& rows) {
    QStringList out;
    for (const MailHeaderItem& r : rows) out.append(r.s);
    return out;
}

class MailMimeEngine : public testing::Test {
  protected:
    // The refusal is said in the UI language, as the program sets it at start.
    void SetUp() override { L10nService::instance().setLocaleByCode(QStringLiteral("en")); }
    void TearDown() override {
        mailSetMimeEngineLibraryForTests(QString());
        EmailService::instance().dropAllPooled();
    }
};

TEST_F(MailMimeEngine, TheApplicationLeavesMimeToItsEngineLibraryWhichWritesAndReadsMail) {
    const QString folder = applicationLibraryFolder();
    const QStringList app = neededLibraries(folder + QStringLiteral("/libapp.so"));
    ASSERT_TRUE(app.contains(QStringLiteral("libQt6Widgets.so.6"))) << app.join(' ').toStdString();
    EXPECT_FALSE(app.join(' ').contains(QStringLiteral("etpan"))) << app.join(' ').toStdString();
    EXPECT_TRUE(neededLibraries(folder + QStringLiteral("/libapp_mail_mime.so")).join(' ').contains(QStringLiteral("etpan")));

    const MailOutgoing out = noteWithAFile();
    const QByteArray raw = mailBuildMessage(out);
    const MailParsedMessage parsed = MailParsedMessage::parseMessage(raw);
    ASSERT_EQ(parsed.from.size(), 1);
    EXPECT_EQ(mailDecodeEncodedWords(parsed.from.first().name), QStringLiteral("김 안나"));
    EXPECT_EQ(parsed.from.first().address, QStringLiteral("ann@zelvora.test"));
    ASSERT_EQ(parsed.to.size(), 1);
    EXPECT_EQ(parsed.to.first().address, QStringLiteral("bob@zelvora.test"));
    EXPECT_EQ(mailDecodeEncodedWords(parsed.subject.value_or(QString())), out.subject);
    EXPECT_EQ(parsed.references, (QStringList{QStringLiteral("<r@zelvora.test>"), QStringLiteral("<a@zelvora.test>")}));
    EXPECT_TRUE(parsed.date.has_value());
    EXPECT_TRUE(parsed.hasAttachment);
    EXPECT_EQ(parsed.size, raw.size());

    const MailMimeTree tree = MailMimeTree::parse(raw);
    ASSERT_TRUE(tree.parsed);
    EXPECT_EQ(tree.messageId, parsed.messageId);
    EXPECT_EQ(tree.topMediaType, QStringLiteral("multipart/mixed"));
    ASSERT_EQ(tree.parts.size(), 2);
    EXPECT_EQ(mailPartText(tree.parts.at(0)), QStringLiteral("line one\r\nline two"));
    const MailMimePart& file = tree.parts.at(1);
    EXPECT_EQ(file.disposition, QStringLiteral("attachment"));
    EXPECT_EQ(mailDecodeEncodedWords(file.fileName.value_or(QString())), QStringLiteral("말씀.bin"));
    EXPECT_EQ(file.dispositionSize, 5);
    EXPECT_EQ(file.decoded, out.attachments.first().bytes);
}

// An engine that is missing, is no library, or is a library without the engine's entries gives
// one clear refusal on every read and write, also where a fetch would pass over a message that
// fails; once it is back the same mail reads.
TEST_F(MailMimeEngine, AnEngineThatCannotBeLoadedIsAClearErrorAndTheNextReadStillWorks) {
    const QString refusal = L10nService::instance().tr(QStringLiteral("mailNoEngine"));
    ASSERT_NE(refusal, QStringLiteral("mailNoEngine"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notALibrary = dir.filePath(QStringLiteral("libapp_mail_mime.so"));
    {
        QFile f(notALibrary);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a library\n");
    }
    const QString folder = applicationLibraryFolder();
    const QByteArray raw = mailBuildMessage(noteWithAFile());
    const std::pair<const char*, std::function<void()>> uses[] = {
        {"headers", [&] { MailParsedMessage::parseHeaders(raw); }},
        {"message", [&] { MailParsedMessage::parseMessage(raw); }},
        {"tree", [&] { MailMimeTree::parse(raw); }},
        {"build", [] { mailBuildMessage(noteWithAFile()); }},
    };
    TwoMessagePop3 pop;
    ASSERT_TRUE(pop.server.listen());
    const QString engines[] = {dir.filePath(QStringLiteral("gone/libapp_mail_mime.so")), notALibrary, folder + QStringLiteral("/libapp.so"),
                               folder + QStringLiteral("/libapp_pdf_text.so")};
    for (const QString& engine : engines) {
        mailSetMimeEngineLibraryForTests(engine);
        for (const auto& [name, use] : uses) {
            try {
                use();
                ADD_FAILURE() << name << " with " << engine.toStdString();
            } catch (const StateError& e) {
                EXPECT_EQ(e.message(), refusal) << name << " with " << engine.toStdString();
            }
        }
        try {
            const QList<MailHeaderItem> rows = awaitTask(EmailService::instance().fetchInbox(pop.account()), 30000);
            ADD_FAILURE() << "the inbox listed " << subjectsOf(rows).join(',').toStdString() << " with " << engine.toStdString();
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), refusal) << engine.toStdString();
        }
    }
    mailSetMimeEngineLibraryForTests(QString());
    EXPECT_EQ(MailMimeTree::parse(raw).parts.size(), 2);
    EXPECT_EQ(subjectsOf(awaitTask(EmailService::instance().fetchInbox(pop.account()), 30000)),
              (QStringList{QStringLiteral("p2"), QStringLiteral("p1")}));
}

} // namespace
} // namespace zelvora::test
