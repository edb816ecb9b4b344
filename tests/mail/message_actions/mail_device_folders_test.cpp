/*
 * Exercises filing POP3 messages into folders that live on the device, by drag and drop and
 * through the move dialog. The fixture fetches two messages from a mail server, creates folders in
 * MailFolderRepository and drives the moves object from the base fixture. Each test then compares
 * three results: the folder the repository holds for a message key, the snack bar texts, and the
 * number of changes the host was told of. Dialog tests start the move as a task, answer the
 * dialog, and only then await the task.
 */
#include "mail/message_actions/move_copy_fixture.h"

#include <QLabel>
#include <QPushButton>

namespace zelvora::test {
namespace {

// A POP3 account's inbox as the engine fetched it from Dovecot, with device folders of its own and
// one of another account.
class DeviceFolders : public MoveFixture {
  protected:
    // The base fixture must be set up first, since host is used here. Both accounts point at the
    // same server, so what tells their messages apart in the repository is the account id.
    void SetUp() override {
        MoveFixture::SetUp();
        server = startServer();
        ASSERT_TRUE(server);
        server->addMessage(message(1));
        server->addMessage(message(2, false));
        pop = account(QStringLiteral("pop-a"), QStringLiteral("pop3"), server.get());
        popB = account(QStringLiteral("pop-b"), QStringLiteral("pop3"), server.get());
        host->s._account = pop;
        host->s._messages = rowsOf(pop);
        ASSERT_EQ(host->s._messages.size(), 2);
        // Sorts the two rows by whether they carry a Message-ID, so their order does not matter.
        // Had both or neither carried one, one pointer would stay null and the next assertion
        // would stop the test.
        for (const MailHeaderRef& h : host->s._messages) (h->mid ? withId : withoutId) = h;
        ASSERT_TRUE(withId && withoutId && withoutId->seq);
        auto& repo = MailFolderRepository::instance();
        a = repo.createFolder(pop.id, QStringLiteral("Letters")).id;
        b = repo.createFolder(pop.id, QStringLiteral("Bills")).id;
        foreign = repo.createFolder(popB.id, QStringLiteral("Other's")).id;
    }
    // An empty optional means the message is filed nowhere, which is how the tests recognise a
    // message in the inbox.
    static std::optional<QString> folderOf(const QString& accountId, const QString& key) {
        return MailFolderRepository::instance().folderIdForMessage(accountId, key);
    }
    std::unique_ptr<MailServer> server;
    EmailAccount pop, popB;
    MailHeaderRef withId, withoutId;
    QString a, b, foreign;
};

TEST_F(DeviceFolders, DropsFileOneMessageInOneFolderOfItsOwnAccount) {
    const QString key = withId->mid->trimmed();
    // Without a Message-ID the message is filed under its sequence number: number 2 gives the key
    // seq:2.
    const QString seqKey = QStringLiteral("seq:") + QString::number(*withoutId->seq);
    struct Step {
        const char* name;
        std::function<void()> drop;
        QString accountId;
        QString key;
        std::optional<QString> folder;
        QStringList snacks;
        int changes;
    };
    // Works on a copy, so the row shared by the fixture keeps its own acc.
    auto withAcc = [](const MailHeaderRef& h, const QString& acc) {
        auto c = std::make_shared<MailHeaderItem>(*h);
        c->acc = acc;
        return MailHeaderRef(c);
    };
    // The steps build on each other and must stay in this order: the message filed in b by the
    // second step has to be there still after the two refused drops. A folder that is gone counts
    // as one change although nothing moves, while another account's folder counts as none.
    const QList<Step> steps = {
        {"into a folder", [&] { moves->_dropToUserFolder(withId, a); }, pop.id, key, a, {QStringLiteral("Moved to Letters")}, 1},
        {"into another folder, which replaces the first", [&] { moves->_dropToUserFolder(withId, b); }, pop.id, key, b,
         {QStringLiteral("Moved to Bills")}, 1},
        {"into another account's folder", [&] { moves->_dropToUserFolder(withId, foreign); }, pop.id, key, b,
         {QStringLiteral("Messages cannot be moved to another account")}, 0},
        {"into a folder that is gone", [&] { moves->_dropToUserFolder(withId, QStringLiteral("mfldr-gone")); }, pop.id, key, b,
         {QStringLiteral("That folder no longer exists")}, 1},
        {"onto its own inbox row", [&] { awaitTask(moves->_dropToInbox(withId), 10000); }, pop.id, key, std::nullopt, {}, 1},
        {"without a Message-ID, by its sequence number", [&] { moves->_dropToUserFolder(withoutId, a); }, pop.id, seqKey, a,
         {QStringLiteral("Moved to Letters")}, 1},
        // The unified inbox: the row of another POP3 account's inbox sends it home.
        {"onto another account's inbox row", [&] { awaitTask(moves->_dropToInbox(withAcc(withoutId, pop.id)), 10000); },
         pop.id, seqKey, std::nullopt, {}, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        host->snacks.clear();
        host->changes = 0;
        // Opens the other account for this step, so the home account can come only from the row's
        // acc. The step is found by its name, so renaming it in the table means renaming it here.
        if (QString(s.name) == u"onto another account's inbox row") host->s._account = popB;
        s.drop();
        EXPECT_EQ(folderOf(s.accountId, s.key), s.folder);
        EXPECT_EQ(host->snacks, s.snacks);
        EXPECT_EQ(host->changes, s.changes);
        // No step may leave an entry under the second account, not even the one that runs while it
        // is open.
        EXPECT_FALSE(folderOf(popB.id, s.key));
    }
    EXPECT_FALSE(MailFolderRepository::instance().messageFolders().values().contains(QStringLiteral("mfldr-gone")));

    // Nothing to file by: nothing happens.
    auto bare = std::make_shared<MailHeaderItem>();
    // The last step left the other account open, so the owner of folder a is restored; otherwise
    // the drop could be refused for the wrong reason. Both messages are back in the inbox by now,
    // so any entry found would come from the bare row.
    host->snacks.clear();
    host->s._account = pop;
    moves->_dropToUserFolder(bare, a);
    EXPECT_TRUE(host->snacks.isEmpty());
    EXPECT_TRUE(MailFolderRepository::instance().messageFolders().isEmpty());
}

// Lists the options in dialog order as label=value. The inbox has no folder id and shows as
// "Inbox=".
QStringList ms3mDeviceOptions(const MailOptionDialog* d) {
    QStringList out;
    for (QPushButton* b : d->optionButtons()) out << b->accessibleName() + u'=' + b->property("optionValue").toString();
    return out;
}

// The rows for the first account run on from each other: the message starts in b, moves to a,
// stays there when the dialog is dismissed, and then returns to the inbox.
TEST_F(DeviceFolders, TheMoveDialogOffersTheInboxFirstThenTheAccountsFolders) {
    struct Case {
        const char* name;
        EmailAccount account;
        QString pick; // an option's value; "-" dismisses
        std::optional<QString> folder;
    };
    MailFolderRepository::instance().assignMessage(pop.id, b, withId->mid->trimmed());
    EmailAccount lonely = account(QStringLiteral("pop-c"), QStringLiteral("pop3"), server.get());
    const QList<Case> cases = {
        {"into a folder", pop, a, a},
        {"dismissed", pop, QStringLiteral("-"), a},
        {"back to the inbox", pop, QString(), std::nullopt},
        {"an account without folders", lonely, QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->s._account = c.account;
        host->changes = 0;
        // The task is kept and not awaited yet, because it ends only once the dialog is answered;
        // awaiting it here would run into the timeout.
        auto ask = moves->_moveMessageToFolder(withId);
        auto* d = ms3mDialog<MailOptionDialog>(host.get(), QStringLiteral("mailLocalMoveDialog"));
        ASSERT_TRUE(d);
        // The notice about missing folders appears beside the Inbox option, not in its place, so
        // an account without folders can still confirm.
        auto* empty = d->findChild<QLabel*>(QStringLiteral("mailOptionEmpty"));
        if (c.account.id == pop.id) {
            EXPECT_EQ(ms3mDeviceOptions(d), (QStringList{QStringLiteral("Inbox="), QStringLiteral("Letters=") + a,
                                                         QStringLiteral("Bills=") + b}));
            EXPECT_FALSE(empty);
        } else {
            EXPECT_EQ(ms3mDeviceOptions(d), QStringList{QStringLiteral("Inbox=")});
            ASSERT_TRUE(empty);
            EXPECT_EQ(empty->text(), QStringLiteral("No folders to move to"));
        }
        if (c.pick == u"-") QTest::keyClick(d, Qt::Key_Escape);
        else
            for (QPushButton* o : d->optionButtons())
                if (o->property("optionValue").toString() == c.pick) o->click();
        awaitTask(std::move(ask), 10000);
        EXPECT_EQ(folderOf(c.account.id, withId->mid->trimmed()), c.folder);
        // Picking the inbox counts as a change even for the account where the message was not
        // filed at all; dismissing counts as none.
        EXPECT_EQ(host->changes, c.pick == u"-" ? 0 : 1);
        // Destroys dialogs queued for deletion, so the next round's search by object name cannot
        // find the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A row with neither Message-ID nor sequence number has no key to file by. The task then ends
    // by itself with a message, so there is no dialog to answer.
    auto bare = std::make_shared<MailHeaderItem>();
    host->snacks.clear();
    awaitTask(moves->_moveMessageToLocalFolder(bare), 10000);
    EXPECT_EQ(host->snacks, QStringList{L10nService::instance().tr(QStringLiteral("mailMoveNoMessageId"))});
}

// The options are those from the moment the dialog opened, so the button of the deleted folder can
// still be clicked. The folder must therefore be looked up again after the choice, or the message
// would be filed under an id that no longer exists.
TEST_F(DeviceFolders, AFolderDeletedWhileTheDialogIsOpenTakesNothing) {
    auto ask = moves->_moveMessageToLocalFolder(withId);
    auto* d = ms3mDialog<MailOptionDialog>(host.get(), QStringLiteral("mailLocalMoveDialog"));
    ASSERT_TRUE(d);
    MailFolderRepository::instance().deleteFolder(a);
    for (QPushButton* o : d->optionButtons())
        if (o->property("optionValue").toString() == a) o->click();
    awaitTask(std::move(ask), 10000);
    EXPECT_EQ(host->snacks, QStringList{QStringLiteral("That folder no longer exists")});
    EXPECT_TRUE(MailFolderRepository::instance().messageFolders().isEmpty());
}

} // namespace
} // namespace zelvora::test
