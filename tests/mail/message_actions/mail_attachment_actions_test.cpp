/*
 * Drives the saving of mail attachments from the choice of place to the bytes on disk, against a
 * local mail server. The fixture mails one message with the given parts, opens it on a test screen
 * and starts a save as a coroutine. The test then answers the location dialog and, for a save
 * inside the app, the folder picker, and waits for the coroutine last, since a save cannot end
 * while a dialog is still open. Results are read from the messages the screen recorded, the files
 * under the attachment folder and the records in the attachment file repository.
 */
#include "mail/message_actions/move_copy_fixture.h"

#include "support/fake_file_dialogs.h"
#include "support/temp_home.h"
#include "ui/mail/mail_attachment_actions.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>

namespace zelvora::test {
namespace {

// The screen as saving sees it; the import half only records what it was handed.
class SaveHostPage : public MoveHostPage, public MailAttachmentActionsHost {
  public:
    QStringList unpacked;
    const MailPageState& pageState() const override { return s; }
    std::optional<QString> mailboxFor(const MailHeaderItem& h) const override { return MoveHostPage::mailboxFor(h); }
    MailPageSource& source() override { return MoveHostPage::source(); }
    // The name is lowered before the comparison, so BOOKS.QRVPKG counts as a package just as
    // books.qrvpkg does.
    bool isPackAttachment(const MailAttachmentInfo& a) const override {
        return a.name.toLower().endsWith(QStringLiteral(".qrvpkg"));
    }
    QCoro::Task<> unpackPackAttachment(MailAttachmentInfo a) override {
        unpacked << a.name;
        co_return;
    }
    QWidget* hostWidget() override { return this; }
    // A save is tied to the session number it began under. Raising sessionNo while a save runs
    // plays the part of a screen that has started again.
    int session() const override { return sessionNo; }
};

// Builds one MIME part of a message whose boundary is "b". The disposition text goes in as it is,
// so a caller can send a plain filename or the encoded filename* form.
QByteArray ms3mPart(const QByteArray& disposition, const QByteArray& bytes) {
    QByteArray out = "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                     "Content-Disposition: attachment; " + disposition + "\r\n\r\n";
    const QByteArray b64 = bytes.toBase64();
    // MIME allows at most 76 characters on a base64 line. For 70000 bytes the text is 93336
    // characters long, which gives 1228 full lines and a last one of 8.
    for (qsizetype i = 0; i < b64.size(); i += 76) out += b64.mid(i, 76) + "\r\n";
    return out;
}

// Bytes that differ in every file and show any change in transfer.
QByteArray ms3mBytes(int seed, int size) {
    // The array may start uninitialized because the loop writes each byte. With seed 1 the bytes
    // begin 7, 138, 13; as 131 is odd, the pattern repeats only after 256 bytes, so a lost or
    // shifted stretch shows up in a comparison.
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) b[i] = char((i * 131 + seed * 7) & 0xFF);
    return b;
}

// The disposition holds just the name parameter as it goes over the wire, quoting and
// percent-encoding included, and the bytes are the content before base64.
struct SentAttachment {
    QByteArray disposition;
    QByteArray bytes;
};

class AttachmentSave : public MoveFixture {
  protected:
    void SetUp() override {
        MoveFixture::SetUp();
        dialogs = &FakeFileDialogs::install();
        page = std::make_unique<SaveHostPage>();
        page->show();
        actions = new MailAttachmentActions(*page);
        // The tree's texts come from the localization service, so the source is set before the
        // tree is initialized. It is cleared again in TearDown because it belongs to the class and
        // would outlast this test.
        LibraryTreeRepository::setTextSource([](const QString& key) { return L10nService::instance().tr(key); });
        LibraryTreeRepository::instance().ensureInitialized();
        auto& tree = LibraryTreeRepository::instance();
        // The second title is the Korean one, and the expected folder name is made from it: its
        // colon and slash turn into underscores, giving "편지_ 2026_봄".
        tree.createFolder(LibraryTreeRepository::rootId, QStringLiteral("Letters"), QStringLiteral("편지: 2026/봄"));
        // A title of spaces leaves nothing to name a folder with. The tests expect the node's id
        // in its place.
        tree.createFolder(LibraryTreeRepository::rootId, QStringLiteral("Blank"), QStringLiteral("   "));
        // The ids are looked up by English title once the folders exist, and the tests use them as
        // picker answers.
        for (const LibraryNode& n : tree.nodes()) {
            if (n.titleEn == u"Letters") letters = n.id;
            if (n.titleEn == u"Blank") blank = n.id;
        }
        server = startServer();
        ASSERT_TRUE(server);
        imap = account(QStringLiteral("imap-a"), QStringLiteral("imap"), server.get());
        // Files left by an earlier test would change the numbers given to repeated names, so each
        // test begins without an attachment folder.
        QDir(MailAttachmentActions::_attachmentsRoot()).removeRecursively();
    }
    void TearDown() override {
        page.reset();
        PluginRegistry::instance().clear();
        LibraryTreeRepository::setTextSource(nullptr);
        MoveFixture::TearDown();
    }
    // One message carrying the attachments, opened on the screen; their infos as the engine reads them.
    QList<MailAttachmentInfo> open(const QList<SentAttachment>& parts) {
        QByteArray m = "From: s@example.org\r\nTo: ann@example.org\r\nSubject: with files\r\nMessage-ID: <att@example.org>\r\n"
                       "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                       "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nsee the files\r\n";
        for (const SentAttachment& p : parts) m += ms3mPart(p.disposition, p.bytes);
        // The closing boundary is added after the last part, which also keeps the message valid
        // when the list of parts is empty.
        server->addMessage(m + "--b--\r\n");
        const QList<MailHeaderRef> rows = rowsOf(imap);
        if (rows.isEmpty()) return {};
        page->s._account = imap;
        // The message just added is taken from the end of the listing. Account and current message
        // must both be set on the page, since a save reads them from there to fetch the attachment
        // again. An empty listing has already returned no infos, which the callers catch by
        // checking the count.
        page->s._current = rows.last();
        const MailBody body = awaitTask(emailService().fetchMessage(imap, std::nullopt, rows.last()->seq, rows.last()->uid), 60000);
        return body.attachments;
    }
    // Answers the location dialog with "inapp" or "external", or dismisses it ("-").
    void answerLocation(const QString& value) {
        auto* d = ms3mDialog<MailOptionDialog>(page.get(), QStringLiteral("mailDownloadLocation"));
        ASSERT_TRUE(d);
        if (value == u"-") return d->findChild<QPushButton*>(QStringLiteral("mailOptionCancel"))->click();
        for (QPushButton* b : d->optionButtons())
            if (b->property("optionValue").toString() == value) return b->click();
        // Reached when no button carries the wanted value. The dialog is still open then, so the
        // save that waits for it does not go on.
        ADD_FAILURE() << "no option " << value.toStdString();
    }
    // Picks a library folder (or "__INBOX__") in the picker and confirms, or cancels ("-").
    void answerFolder(const QString& value, QStringList* offered = nullptr) {
        auto* d = ms3mDialog<MailFolderPickerDialog>(page.get(), QStringLiteral("mailFolderPicker"));
        ASSERT_TRUE(d);
        // The offered values are collected before the choice is made, while the dialog still
        // exists.
        if (offered)
            for (int i = 0; i < d->field()->count(); ++i) *offered << d->field()->itemData(i).toString();
        if (value == u"-") return d->findChild<QPushButton*>(QStringLiteral("mailPickCancel"))->click();
        const int row = d->field()->findData(value);
        // A value that is not in the list closes the dialog before the assertion leaves the
        // method. Otherwise the save would go on waiting for an answer that never comes.
        if (row < 0) d->reject();
        ASSERT_GE(row, 0) << value.toStdString();
        d->field()->setCurrentIndex(row);
        d->confirmButton()->click();
    }
    // A file that is missing or cannot be opened reads as empty, so comparing it with content that
    // is not empty fails without a separate check for existence.
    static QByteArray readAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Every file under the folder, relative to it.
    static QStringList filesUnder(const QString& folder) {
        QStringList out;
        const QDir root(folder);
        // The lambda calls itself for subfolders, which needs a named std::function that it can
        // capture by reference.
        std::function<void(const QString&)> walk = [&](const QString& dir) {
            for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
                // Links are listed but not entered, so the walk stays under the given folder and
                // cannot run in a circle. Hidden and system entries are asked for as well, so that
                // leftovers such as dot files or broken links are counted.
                if (f.isDir() && !f.isSymLink()) walk(f.filePath());
                else out << root.relativeFilePath(f.filePath());
            }
        };
        walk(folder);
        out.sort();
        return out;
    }

    FakeFileDialogs* dialogs = nullptr;
    std::unique_ptr<SaveHostPage> page;
    MailAttachmentActions* actions = nullptr;
    std::unique_ptr<MailServer> server;
    EmailAccount imap;
    QString letters, blank;
};

TEST_F(AttachmentSave, SavedInTheAppUnderTheLibraryFolderByteForByte) {
    const QByteArray koName = QStringLiteral("안건_봄 회의.txt").toUtf8().toPercentEncoding();
    // The order matters: entry i here is saved and checked with entry i of the cases below.
    const QList<SentAttachment> sent = {
        {"filename=\"report.pdf\"", ms3mBytes(1, 70000)},
        {"filename*=UTF-8''" + koName, ms3mBytes(2, 1000)},
        {"filename=\"../../escape.txt\"", ms3mBytes(3, 500)},
        {"filename*=UTF-8''a%01b%1Fc%0D%0A.txt", ms3mBytes(4, 400)},
        {"filename=\"" + QByteArray(300, 'n') + ".dat\"", ms3mBytes(5, 300)},
        {"filename=\"..\"", ms3mBytes(6, 200)},
    };
    const QList<MailAttachmentInfo> infos = open(sent);
    ASSERT_EQ(infos.size(), sent.size());
    EXPECT_EQ(infos[1].name, QStringLiteral("안건_봄 회의.txt"));
    const QString root = MailAttachmentActions::_attachmentsRoot();
    // Each slash in a name becomes an underscore while its dots stay, so "../../escape.txt" is
    // stored as ".._.._escape.txt". The carriage return and line feed of the fourth name share one
    // underscore. The fifth name has 304 characters and is cut to 200, that is 196 letters and the
    // ending ".dat". A name of two dots becomes a single underscore.
    const struct {
        const char* name;
        QString folder; // the picker's answer
        QString segment;
        QString file;
        bool offersInbox;
    } cases[] = {
        {"into a folder whose title has a slash and a colon", letters, QStringLiteral("편지_ 2026_봄"), QStringLiteral("report.pdf"), false},
        {"a Korean RFC 2231 agenda name, into the inbox", QStringLiteral("__INBOX__"), QStringLiteral("_root"), QStringLiteral("안건_봄 회의.txt"), true},
        {"a name that climbs, into a folder with a blank title", blank, blank, QStringLiteral(".._.._escape.txt"), false},
        {"control characters", letters, QStringLiteral("편지_ 2026_봄"), QStringLiteral("a_b_c_.txt"), false},
        {"300 characters", letters, QStringLiteral("편지_ 2026_봄"), QString(196, u'n') + QStringLiteral(".dat"), false},
        {"a name of two dots", letters, QStringLiteral("편지_ 2026_봄"), QStringLiteral("_"), false},
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        page->snacks.clear();
        page->snackSeconds.clear();
        // The save runs up to its first dialog and is suspended there. The answers have to come in
        // the order in which the dialogs open, location first and folder second, before the task
        // is awaited.
        auto save = actions->_downloadAttachment(infos[i]);
        answerLocation(QStringLiteral("inapp"));
        QStringList offered;
        answerFolder(c.folder, &offered);
        awaitTask(std::move(save), 60000);
        // The inbox is expected in the picker for the agenda name alone. For the other five names
        // its presence would be a failure.
        EXPECT_EQ(offered.contains(QStringLiteral("__INBOX__")), c.offersInbox || c.folder == u"__INBOX__");
        const QString path = QDir(root).filePath(c.segment + u'/' + c.file);
        EXPECT_EQ(readAll(path), sent[i].bytes) << path.toStdString();
        EXPECT_EQ(page->snacks, QStringList{QStringLiteral("Saved: ") + path});
        EXPECT_EQ(page->snackSeconds, QList<int>{3});
        // Without a matching record this stays empty, and the comparison of paths below fails.
        MailAttachmentFile record;
        for (const MailAttachmentFile& f : MailAttachmentFileRepository::instance().files())
            if (f.filePath == path) record = f;
        EXPECT_EQ(record.filePath, path);
        // The record keeps the name as the message gave it, while the path carries the cleaned
        // one.
        EXPECT_EQ(record.filename, infos[i].name);
        EXPECT_EQ(record.folderNodeId, c.folder);
        EXPECT_EQ(record.sizeBytes, infos[i].size);
    }
    // Nothing outside the attachment folder, and only what was saved inside it.
    EXPECT_EQ(filesUnder(root).size(), std::size(cases));
    EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath(QStringLiteral("../escape.txt"))));
}

TEST_F(AttachmentSave, SavingTheSameNameAgainNumbersItAndNeverOverwrites) {
    const QByteArray first = ms3mBytes(1, 4000);
    const QList<MailAttachmentInfo> infos = open({{"filename=\"notes.txt\"", first}});
    ASSERT_EQ(infos.size(), 1);
    const QString folder = MailAttachmentActions::_inAppFolder(letters);
    QDir().mkpath(folder);
    // This file is written directly and has no record in the repository. The save must therefore
    // notice it on disk to move on to "notes (2).txt".
    QFile other(QDir(folder).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("the user's own file");
    other.close();
    // The same attachment is saved twice. The first pass finds notes.txt taken and the second
    // finds (2) taken too, which leads to (3).
    for (const QString& expected : {QStringLiteral("notes (2).txt"), QStringLiteral("notes (3).txt")}) {
        SCOPED_TRACE(expected.toStdString());
        page->snacks.clear();
        auto save = actions->_downloadAttachment(infos[0]);
        answerLocation(QStringLiteral("inapp"));
        answerFolder(letters);
        awaitTask(std::move(save), 60000);
        const QString path = QDir(folder).filePath(expected);
        EXPECT_EQ(readAll(path), first);
        EXPECT_EQ(page->snacks, QStringList{QStringLiteral("Saved: ") + path});
        QStringList paths;
        for (const MailAttachmentFile& f : MailAttachmentFileRepository::instance().files()) paths << f.filePath;
        EXPECT_TRUE(paths.contains(path));
    }
    EXPECT_EQ(readAll(QDir(folder).filePath(QStringLiteral("notes.txt"))), QByteArray("the user's own file"));
}

TEST_F(AttachmentSave, ASaveUnderWayHoldsItsNameAgainstTheNext) {
    // Two saves of one name, the second chosen before the first download ended.
    const QString first = MailAttachmentActions::_inAppTarget(letters, QStringLiteral("scan.pdf"));
    // Nothing is downloaded here. Asking for a target already claims it on disk, so the second
    // call for the same name has to get the next number.
    const QString second = MailAttachmentActions::_inAppTarget(letters, QStringLiteral("scan.pdf"));
    const QString folder = MailAttachmentActions::_inAppFolder(letters);
    EXPECT_EQ(first, QDir(folder).filePath(QStringLiteral("scan.pdf")));
    EXPECT_EQ(second, QDir(folder).filePath(QStringLiteral("scan (2).pdf")));
    // The claimed file has no content yet; that arrives with the download.
    EXPECT_EQ(QFileInfo(first).size(), 0);
}

TEST_F(AttachmentSave, SavedOutsideWhereTheSaveDialogSaysUnchanged) {
    const QByteArray pkg = ms3mBytes(9, 30000);
    const QList<MailAttachmentInfo> infos = open({{"filename=\"BOOKS.QRVPKG\"", pkg}, {"filename=\"a/b.txt\"", "x"}});
    ASSERT_EQ(infos.size(), 2);
    QTemporaryDir out;
    // The fake dialog returns this path as the user's choice. It differs from the attachment's
    // name, to show that the answer decides where the file goes.
    dialogs->saveAnswer = QDir(out.path()).filePath(QStringLiteral("chosen.qrvpkg"));
    auto save = actions->_downloadAttachment(infos[0]);
    answerLocation(QStringLiteral("external"));
    awaitTask(std::move(save), 60000);
    EXPECT_EQ(dialogs->saveTitle, QStringLiteral("Save attachment"));
    EXPECT_EQ(dialogs->saveSuggested, QStringLiteral("BOOKS.QRVPKG"));
    // A package saved outside is the file as it came, not an import.
    EXPECT_EQ(readAll(dialogs->saveAnswer), pkg);
    EXPECT_TRUE(page->unpacked.isEmpty());
    EXPECT_EQ(page->snacks, QStringList{QStringLiteral("Saved: ") + dialogs->saveAnswer});
    // Files saved outside the app are not entered in the repository.
    EXPECT_TRUE(MailAttachmentFileRepository::instance().files().isEmpty());

    // The dialog is offered a plain name, and cancelling it writes nothing.
    dialogs->saveAnswer.clear();
    page->snacks.clear();
    auto cancelled = actions->_downloadAttachment(infos[1]);
    answerLocation(QStringLiteral("external"));
    awaitTask(std::move(cancelled), 60000);
    // The slash is replaced before the name reaches the dialog, so "a/b.txt" cannot be taken for a
    // file b.txt in a folder a.
    EXPECT_EQ(dialogs->saveSuggested, QStringLiteral("a_b.txt"));
    EXPECT_TRUE(page->snacks.isEmpty());
    EXPECT_EQ(QDir(out.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("chosen.qrvpkg")});
}

TEST_F(AttachmentSave, APackageSavedInTheAppIsImportedInstead) {
    const QList<MailAttachmentInfo> infos = open({{"filename=\"BOOKS.QRVPKG\"", ms3mBytes(9, 3000)}});
    ASSERT_EQ(infos.size(), 1);
    auto save = actions->_downloadAttachment(infos[0]);
    // Only the location is answered. A package goes to the import straight after that, and the
    // check below confirms that no folder picker was opened.
    answerLocation(QStringLiteral("inapp"));
    awaitTask(std::move(save), 60000);
    EXPECT_EQ(page->unpacked, QStringList{QStringLiteral("BOOKS.QRVPKG")});
    EXPECT_FALSE(page->findChild<MailFolderPickerDialog*>(QStringLiteral("mailFolderPicker")));
    EXPECT_TRUE(filesUnder(MailAttachmentActions::_attachmentsRoot()).isEmpty());
}

TEST_F(AttachmentSave, RefusalsAndFailuresSayWhyAndWriteNothing) {
    const QList<MailAttachmentInfo> infos = open({{"filename=\"report.pdf\"", ms3mBytes(1, 5000)}});
    ASSERT_EQ(infos.size(), 1);
    const MailHeaderRef opened = page->s._current;
    const QString root = MailAttachmentActions::_attachmentsRoot();
    const EmailAccount pop = account(QStringLiteral("pop-a"), QStringLiteral("pop3"), server.get());
    // The headers are copied before they are changed, because the page and the later cases share
    // the opened one.
    auto noIds = std::make_shared<MailHeaderItem>(*opened);
    noIds->uid.reset();
    noIds->seq.reset();
    auto gone = std::make_shared<MailHeaderItem>(*opened);
    // The mailbox holds a single message, so the server has nothing under this number and the
    // fetch finds no attachment.
    gone->uid = 999;
    gone->seq = 999;
    QTemporaryDir outside;
    // Each case first changes the surroundings, then answers whatever dialogs the save opens. The
    // answer is empty where the save is expected to stop before its first dialog.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> answer;
        QString snackStart; // empty: no message
        // False where the message ends in the text of a file error. Then only the beginning is
        // compared, and some text must follow it.
        bool exact;
    };
    const QList<Case> cases = {
        {"a POP3 account", [&] { page->s._account = pop; }, [] {}, QStringLiteral("Attachments are fetched again from the server, which needs an IMAP account."), true},
        {"a message without UID and sequence number", [&] { page->s._current = noIds; }, [] {},
         QStringLiteral("Attachments are fetched again from the server, which needs an IMAP account."), true},
        {"no open message", [&] { page->s._current = nullptr; }, [] {}, {}, true},
        {"the location dismissed", [] {}, [&] { answerLocation(QStringLiteral("-")); }, {}, true},
        {"the folder picker cancelled", [] {}, [&] { answerLocation(QStringLiteral("inapp")); answerFolder(QStringLiteral("-")); }, {}, true},
        {"the message gone from the server", [&] { page->s._current = gone; },
         [&] { answerLocation(QStringLiteral("inapp")); answerFolder(letters); },
         QStringLiteral("The attachment could not be saved"), true},
        {"the attachment folder is a file",
         [&] {
             // A plain file in the place of the attachment folder makes it impossible to create
             // the library folder below it.
             QFile f(root);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         [&] { answerLocation(QStringLiteral("inapp")); answerFolder(letters); },
         QStringLiteral("The attachment could not be saved: "), false},
        {"the folder is a link to elsewhere",
         [&] {
             // The library folder's place is taken by a link. A save that followed it would leave
             // its file in the outside folder, which is checked to be empty after each case.
             QDir().mkpath(root);
             ASSERT_TRUE(QFile::link(outside.path(), MailAttachmentActions::_inAppFolder(letters)));
         },
         [&] { answerLocation(QStringLiteral("inapp")); answerFolder(letters); },
         QStringLiteral("The attachment could not be saved: "), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->s._account = imap;
        page->s._current = opened;
        page->snacks.clear();
        // Both calls are needed, as the root may have been left as a plain file by one case and as
        // a folder by another. The first removes a file and the second a folder with its content.
        QFile::remove(root);
        QDir(root).removeRecursively();
        // An assertion that fails inside these lambdas leaves the lambda only, and the case goes
        // on.
        c.arrange();
        auto save = actions->_downloadAttachment(infos[0]);
        c.answer();
        awaitTask(std::move(save), 60000);
        if (c.snackStart.isEmpty()) {
            EXPECT_TRUE(page->snacks.isEmpty());
        } else {
            ASSERT_EQ(page->snacks.size(), 1);
            if (c.exact) EXPECT_EQ(page->snacks[0], c.snackStart);
            else EXPECT_TRUE(page->snacks[0].startsWith(c.snackStart) && page->snacks[0].size() > c.snackStart.size())
                << page->snacks[0].toStdString();
        }
        EXPECT_TRUE(MailAttachmentFileRepository::instance().files().isEmpty());
        EXPECT_TRUE(QDir(outside.path()).isEmpty());
        // Not even the empty file that held the name while the download ran.
        EXPECT_FALSE(QFileInfo(QDir(MailAttachmentActions::_inAppFolder(letters)).filePath(QStringLiteral("report.pdf"))).isFile());
        EXPECT_FALSE(page->findChild<QDialog*>());
        // Deletions put off with deleteLater are carried out now, so the next case does not find a
        // dialog of this one by its name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // This removes the link itself and not the folder it points to, after which the walk must find
    // no file.
    QFile::remove(MailAttachmentActions::_inAppFolder(letters));
    EXPECT_TRUE(filesUnder(root).isEmpty());
}

TEST_F(AttachmentSave, AnAnswerAfterTheScreenStartedAgainShowsNothing) {
    const QList<MailAttachmentInfo> infos = open({{"filename=\"late.txt\"", ms3mBytes(1, 100)}});
    ASSERT_EQ(infos.size(), 1);
    auto save = actions->_downloadAttachment(infos[0]);
    answerLocation(QStringLiteral("inapp"));
    answerFolder(letters);
    // The session changes after both answers but before the save is awaited, so its result arrives
    // for a session that is over. It may then neither show a message nor leave a record.
    ++page->sessionNo;
    awaitTask(std::move(save), 60000);
    EXPECT_TRUE(page->snacks.isEmpty());
    EXPECT_TRUE(MailAttachmentFileRepository::instance().files().isEmpty());
}

TEST_F(AttachmentSave, Screenshots) {
    const QString folder = screenshotFolder();
    QDir().mkpath(folder);
    page->s._account = imap;
    // A UID is enough to get as far as the location dialog. No message with it has to exist,
    // because the dialog is dismissed before anything is fetched.
    auto h = std::make_shared<MailHeaderItem>();
    h->uid = 1;
    page->s._current = h;
    for (const QString& lang : {QStringLiteral("ko"), QStringLiteral("en")}) {
        L10nService::instance().setLocaleByCode(lang);
        auto save = actions->_downloadAttachment(MailAttachmentInfo{QStringLiteral("report.pdf"), QStringLiteral("application/pdf"), 1000});
        auto* d = ms3mDialog<MailOptionDialog>(page.get(), QStringLiteral("mailDownloadLocation"));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->optionButtons().size(), 2);
        EXPECT_TRUE(d->grab().save(folder + QStringLiteral("/mail_save_choice_%1.png").arg(lang)));
        // Dismissing the dialog lets the save end, so the next language starts with no dialog
        // open.
        d->reject();
        awaitTask(std::move(save), 10000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace zelvora::test
