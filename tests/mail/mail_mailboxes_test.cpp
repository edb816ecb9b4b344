#include "mail/mail_servers.h"

#include "services/mail/email_service.h"
#include "services/mail/mail_mailbox_tree.h"
#include "support/await_task.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

MailboxRaw rawBox(const QString& path, const QString& delimiter = QStringLiteral("/"), QSet<QString> flags = {}) {
    MailboxRaw r;
    r.path = path;
    r.delimiter = delimiter;
    r.name = path.contains(delimiter) ? path.mid(path.lastIndexOf(delimiter) + delimiter.size()) : path;
    r.flags = std::move(flags);
    return r;
}

QStringList rolesOf(const QList<MailboxInfo>& infos) {
    QStringList out;
    for (const MailboxInfo& i : infos) out.append(i.path + u'=' + mailboxRoleText(i.role));
    return out;
}

TEST(MailMailboxRoles, AttributesBeforeNamesAndNamesInTheirOrder) {
    const QList<MailboxInfo> infos = assignMailboxRoles({
        rawBox(QStringLiteral("INBOX"), QStringLiteral("/"), {QStringLiteral("sent")}),
        rawBox(QStringLiteral("Deleted Items")),
        rawBox(QStringLiteral("Sent")),
        rawBox(QStringLiteral("Outgoing"), QStringLiteral("/"), {QStringLiteral("sent")}),
        rawBox(QStringLiteral("Trash")),
        rawBox(QStringLiteral("Drafts"), QStringLiteral("/"), {QStringLiteral("noselect")}),
        rawBox(QStringLiteral("보낸편지함/old")),
        rawBox(QStringLiteral("Spam")),
        rawBox(QStringLiteral("Archive")),
    });
    EXPECT_EQ(rolesOf(infos), (QStringList{
                                  QStringLiteral("INBOX=MailboxRole.inbox"), QStringLiteral("Deleted Items=MailboxRole.other"),
                                  QStringLiteral("Sent=MailboxRole.other"), QStringLiteral("Outgoing=MailboxRole.sent"),
                                  QStringLiteral("Trash=MailboxRole.trash"), QStringLiteral("Drafts=MailboxRole.other"),
                                  QStringLiteral("보낸편지함/old=MailboxRole.other"), QStringLiteral("Spam=MailboxRole.junk"),
                                  QStringLiteral("Archive=MailboxRole.archive")}));
    EXPECT_FALSE(infos[5].selectable);
    MailAccountBoxes boxes{infos, 0};
    EXPECT_EQ(boxes.pathOf(MailboxRole::sent), std::optional<QString>(QStringLiteral("Outgoing")));
    EXPECT_EQ(mailRoleSuffix(boxes, MailboxRole::sent), std::optional<QString>(QStringLiteral("Outgoing")))
        << "a role-less Sent beside the attributed box";
    EXPECT_EQ(mailRoleSuffix(boxes, MailboxRole::junk), std::nullopt);
    EXPECT_EQ(mailRoleSuffix(boxes, MailboxRole::inbox), std::nullopt);
    EXPECT_EQ(boxes.selectable().size(), 8);
    EXPECT_FALSE(boxes.byRole(MailboxRole::drafts).has_value());
}

TEST(MailMailboxRoles, TheInboxPrefixNamespace) {
    const QList<MailboxRaw> raws = {rawBox(QStringLiteral("INBOX"), QStringLiteral(".")), rawBox(QStringLiteral("INBOX.Sent"), QStringLiteral(".")),
                                    rawBox(QStringLiteral("INBOX.Drafts"), QStringLiteral(".")), rawBox(QStringLiteral("INBOX.Work.2024"), QStringLiteral("."))};
    EXPECT_EQ(mailPersonalPrefix(raws), std::optional<QString>(QStringLiteral("INBOX.")));
    const QList<MailboxInfo> infos = assignMailboxRoles(raws);
    EXPECT_EQ(infos[1].role, MailboxRole::sent);
    EXPECT_EQ(infos[2].role, MailboxRole::drafts);
    EXPECT_EQ(mailNewFolderPath(infos, QStringLiteral(" Work ")), QStringLiteral("INBOX.Work"));
    EXPECT_EQ(mailNewFolderPath(infos, QStringLiteral("inbox.Work")), QStringLiteral("inbox.Work"));
    EXPECT_EQ(mailSentCreatePath(raws), QStringLiteral("INBOX.Sent"));
    const QList<MailboxNode> tree = mailboxOtherTree(infos);
    ASSERT_EQ(tree.size(), 1);
    EXPECT_EQ(tree[0].path, QStringLiteral("INBOX.Work"));
    EXPECT_FALSE(tree[0].info.has_value());
    ASSERT_EQ(tree[0].children.size(), 1);
    EXPECT_EQ(tree[0].children[0].path, QStringLiteral("INBOX.Work.2024"));

    QList<MailboxRaw> outside = raws;
    outside.append(rawBox(QStringLiteral("Elsewhere"), QStringLiteral(".")));
    EXPECT_EQ(mailPersonalPrefix(outside), std::nullopt) << "one box outside the prefix";
    EXPECT_EQ(mailPersonalPrefix({rawBox(QStringLiteral("INBOX"))}), std::nullopt);
    EXPECT_EQ(mailSentCreatePath({rawBox(QStringLiteral("INBOX"))}), QStringLiteral("Sent"));
    EXPECT_EQ(_nameKeys(rawBox(QStringLiteral("INBOX.Sent"), QStringLiteral(".")), QStringLiteral("INBOX.")),
              (QStringList{QStringLiteral("inbox.sent"), QStringLiteral("sent")}));
}

TEST(MailMailboxRoles, DuplicateNamesAndOddDelimitersTakeOneRoleEach) {
    const QList<MailboxInfo> infos = assignMailboxRoles({rawBox(QStringLiteral("INBOX")), rawBox(QStringLiteral("Trash")), rawBox(QStringLiteral("Trash")),
                                                         rawBox(QStringLiteral("a::Sent"), QStringLiteral("::")), rawBox(QStringLiteral("::"), QStringLiteral("::"))});
    EXPECT_EQ(rolesOf(infos), (QStringList{QStringLiteral("INBOX=MailboxRole.inbox"), QStringLiteral("Trash=MailboxRole.trash"),
                                           QStringLiteral("Trash=MailboxRole.other"), QStringLiteral("a::Sent=MailboxRole.sent"),
                                           QStringLiteral("::=MailboxRole.other")}));
    const QList<MailboxNode> tree = mailboxOtherTree(infos);
    ASSERT_EQ(tree.size(), 1) << "the duplicate is one node; a path of delimiters none";
    EXPECT_EQ(tree[0].path, QStringLiteral("Trash"));
}

TEST(MailMailboxRoles, TheTreeOfRolelessBoxes) {
    const auto info = [](const char* path, const char* delimiter = "/") {
        return MailboxInfo{QString::fromUtf8(path), QString::fromUtf8(path), QString::fromLatin1(delimiter), true, MailboxRole::other};
    };
    const QList<MailboxNode> without = mailboxOtherTree({info("projects/2025"), info("Projects/2024"), info("Alpha"), info("///")});
    ASSERT_EQ(without.size(), 3) << "a path of delimiters is left out";
    EXPECT_EQ(without[0].label, QStringLiteral("Alpha"));
    EXPECT_EQ(without[1].label, QStringLiteral("Projects"));
    EXPECT_FALSE(without[1].info.has_value());
    ASSERT_EQ(without[1].children.size(), 1);
    const QList<MailboxNode> with = mailboxOtherTree({info("Projects/2025"), info("Projects/2024"), info("Projects")});
    ASSERT_EQ(with.size(), 1);
    ASSERT_TRUE(with[0].info.has_value());
    EXPECT_EQ(with[0].info->path, QStringLiteral("Projects"));
    ASSERT_EQ(with[0].children.size(), 2);
    EXPECT_EQ(with[0].children[0].label, QStringLiteral("2024"));
    EXPECT_EQ(mailboxShortName(info("a.b.c", ".")), QStringLiteral("c"));
    EXPECT_EQ(mailboxShortName(info("a/b", "")), QStringLiteral("b"));
    EXPECT_EQ(mailboxShortName(info("plain", ".")), QStringLiteral("plain"));
    EXPECT_TRUE(mailServerAutoSavesSent(QStringLiteral("IMAP.GMAIL.COM"), QStringLiteral("smtp.x")));
    EXPECT_FALSE(mailServerAutoSavesSent(QStringLiteral("imap.example.org"), QStringLiteral("smtp.example.org")));
}

EmailAccount boxesAccount(MailServer& server, const QString& id) {
    EmailAccount a;
    a.id = id;
    a.username = QString::fromLatin1(MailServer::kUser);
    a.password = QString::fromUtf8(MailServer::kPassword);
    a.incomingHost = QStringLiteral("127.0.0.1");
    a.incomingPort = server.imapsPort();
    return a;
}

TEST(MailMailboxListing, SpecialUseAttributesUnseenCountAndPop3WithoutNetwork) {
    MailServer::Options options;
    options.namespaceLines = QStringLiteral("mailbox \"Outgoing\" {\n  special_use = \\Sent\n}\nmailbox \"Bin\" {\n  special_use = \\Trash\n}");
    MailServer server(options);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    for (const char* box : {"Outgoing", "Sent", "Bin", "Deleted Items", "Trash", "Projects/2024", "Entwürfe"})
        ASSERT_TRUE(server.createMailbox(QString::fromUtf8(box))) << box;
    server.addMessage("Subject: a\r\n\r\nx\r\n");
    server.addMessage("Subject: b\r\n\r\ny\r\n");
    MailConnection::setExtraTrustForTests(server.trust());
    const EmailAccount a = boxesAccount(server, QStringLiteral("mail-boxes"));
    const MailAccountBoxes boxes = awaitTask(emailService().listMailboxInfos(a), 60000);
    EXPECT_EQ(boxes.inboxUnseen, 2);
    EXPECT_EQ(boxes.pathOf(MailboxRole::sent), std::optional<QString>(QStringLiteral("Outgoing")));
    EXPECT_EQ(boxes.pathOf(MailboxRole::trash), std::optional<QString>(QStringLiteral("Bin")));
    EXPECT_EQ(boxes.pathOf(MailboxRole::drafts), std::optional<QString>(QStringLiteral("Entwürfe"))) << "decoded from modified UTF-7";
    EXPECT_EQ(boxes.pathOf(MailboxRole::inbox), std::optional<QString>(QStringLiteral("INBOX")));
    const auto pooled = emailService().pooledForTests(a.id);
    ASSERT_NE(pooled, nullptr);
    ASSERT_TRUE(pooled->mailboxes.has_value()) << "the listing is kept for later selects";
    const QList<MailboxNode> tree = mailboxOtherTree(boxes.boxes);
    QStringList roots;
    for (const MailboxNode& n : tree) roots.append(n.path);
    EXPECT_TRUE(roots.contains(QStringLiteral("Projects")));
    emailService().dropAllPooled();

    EmailAccount pop = a;
    pop.incomingType = QStringLiteral("POP3");
    pop.incomingHost = QStringLiteral("203.0.113.1"); // never reached
    const MailAccountBoxes one = awaitTask(emailService().listMailboxInfos(pop), 1000);
    ASSERT_EQ(one.boxes.size(), 1);
    EXPECT_EQ(one.boxes[0], (MailboxInfo{QStringLiteral("INBOX"), QStringLiteral("INBOX"), QStringLiteral("/"), true, MailboxRole::inbox}));
    EXPECT_EQ(one.inboxUnseen, 0);
    MailConnection::setExtraTrustForTests({});
}

TEST(MailMailboxListing, TheInboxDotNamespaceOnDovecot) {
    MailServer::Options options;
    options.inboxPrefixNamespace = true;
    MailServer server(options);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    for (const char* box : {"INBOX.Sent", "INBOX.Drafts", "INBOX.Work"}) ASSERT_TRUE(server.createMailbox(QString::fromLatin1(box))) << box;
    MailConnection::setExtraTrustForTests(server.trust());
    const MailAccountBoxes boxes = awaitTask(emailService().listMailboxInfos(boxesAccount(server, QStringLiteral("mail-dots"))), 60000);
    EXPECT_EQ(boxes.pathOf(MailboxRole::sent), std::optional<QString>(QStringLiteral("INBOX.Sent")));
    EXPECT_EQ(boxes.pathOf(MailboxRole::drafts), std::optional<QString>(QStringLiteral("INBOX.Drafts")));
    EXPECT_EQ(mailNewFolderPath(boxes.boxes, QStringLiteral("New")), QStringLiteral("INBOX.New"));
    emailService().dropAllPooled();
    MailConnection::setExtraTrustForTests({});
}

} // namespace
} // namespace zelvora::test
