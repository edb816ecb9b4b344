// Packages, boxes, contact packs and minutes boxes imported from messages on a real Dovecot.
#include "mail/message_actions/attachment_imports_fixture.h"

#include "mail/mail_servers.h"

#include "services/agenda/minutes_clone_service.h"
#include "support/qtry.h"

#include <QLabel>

namespace zelvora::test {
namespace {

// A message whose one attachment carries `bytes`; `nameParams` is the disposition's name part.
QByteArray ms3tMessage(int n, const QByteArray& nameParams, const QByteArray& bytes) {
    // The content is sent as base64 in lines of at most 76 characters, the limit MIME sets. A
    // short text part comes first, so that the file is an attachment of an ordinary mixed message.
    QByteArray b64 = bytes.toBase64();
    QByteArray wrapped;
    for (qsizetype i = 0; i < b64.size(); i += 76) wrapped += b64.mid(i, 76) + "\r\n";
    return "From: Sender <s@example.org>\r\nTo: Ann <ann@example.org>\r\nSubject: attachment " + QByteArray::number(n) +
           "\r\nDate: Mon, 2 Feb 2026 10:00:00 +0000\r\nMessage-ID: <att" + QByteArray::number(n) +
           "@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n"
           "--b0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nsee attached\r\n"
           "--b0\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; " + nameParams + "\r\n\r\n" + wrapped + "--b0--\r\n";
}

// The name goes into the header as raw UTF-8 between quotes. Names that need the encoded form are
// passed to the add helper as ready parameters instead.
QByteArray ms3tName(const QString& name) { return "filename=\"" + name.toUtf8() + "\""; }

// One attachment of the suite's inbox: its message's UID and the name the reader shows.
struct Ms3tMail {
    // The UID under which the message is fetched. It is counted by the suite's set-up and not read
    // back from the server.
    qint64 uid = 0;
    QString name;
    QString file; // the fixture as written here
};

// The server, its messages and the exported packages are made once for the suite, as they are slow
// to build. Each test then opens a new workspace and points TMPDIR at a folder of its own, so
// imports start without the data of earlier tests and the folders they leave can be listed.
class MailImports : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        appSettings().load();
        L10nService::instance().ensureLoaded();
        base = new QString(QDir(TempHome::current()->path()).filePath(QStringLiteral("ms3t-src")));
        QDir().mkpath(*base + QStringLiteral("/ws"));
        auto& ws = DatabaseWorkspaceService::instance();
        // The books are created in a source workspace and exported from there. The tests open
        // another one, so a book found in it can only have come through an import.
        ws.initialize();
        ws.openWorkspace(ws.createWorkspace(QStringLiteral("src"), *base + QStringLiteral("/ws"), false).id());

        mails = new QHash<QString, Ms3tMail>;
        server = new MailServer();
        // A server that does not start is noted and the set-up ends early. The set-up of each test
        // then fails with this text, instead of running against messages that were never added.
        if (!server->start()) {
            failure = new QString(server->error());
            return;
        }
        auto add = [](const QString& key, const QString& name, const QString& file, QByteArray params = {}) {
            // A new mailbox numbers its messages from 1 in the order they arrive, so the count of
            // known mails plus one is the next UID: book gets 1, pathName 2, longName 3. This
            // holds as long as messages are added through this helper alone and each key is new.
            const qint64 uid = mails->size() + 1;
            server->addMessage(ms3tMessage(int(uid), params.isEmpty() ? ms3tName(name) : params, readAll(file)));
            mails->insert(key, {uid, name, file});
        };
        auto& scripture = ScriptureRepository::instance();
        QList<qint64> books;
        for (int i = 1; i <= 3; ++i) {
            const qint64 book = scripture.addBook(QStringLiteral("mailbook%1").arg(i), QStringLiteral("solvard"),
                                                  QStringLiteral("Mail Book %1").arg(i), QStringLiteral("메일 책 %1").arg(i));
            scripture.addParagraph(QStringLiteral("First words"), QStringLiteral("첫 말씀"), book, std::nullopt,
                                   QStringLiteral("1"), 1);
            books << book;
        }
        add(QStringLiteral("book"), QStringLiteral("MAIL_BOOK.QRVPKG"),
            awaitTask(bookPackageService().exportBook(books[0]), 30000));
        // The same exported file is sent again under two hostile names. The tests can then tell a
        // problem with the name from one with the content.
        const QString bookFile = mails->value(QStringLiteral("book")).file;
        add(QStringLiteral("pathName"), QStringLiteral("../../evil/..|MAIL.QRVPKG"), bookFile);
        // Each of the 300 characters takes three bytes in UTF-8, so the stem alone has 900 bytes,
        // far beyond the 255 that common file systems allow for one name.
        add(QStringLiteral("longName"), QString(300, u'책') + QStringLiteral(".qrvpkg"), bookFile);
        add(QStringLiteral("three"), QStringLiteral("three_pkg.zip"),
            awaitTask(bookPackageService().exportBooksBundle(books, {}), 30000));

        const CommunityEvent feast = CommunityEvent::make(QDateTime(QDate(2026, 3, 20), QTime(0, 0)), QStringLiteral("Feast"));
        const CommunityEvent fast = CommunityEvent::make(QDateTime(QDate(2026, 3, 21), QTime(0, 0)), QStringLiteral("Fast"));
        const QString box = awaitTask(WqmBoxService::instance().exportBox(QStringLiteral("events"), {.events = {feast, fast}}), 30000);
        add(QStringLiteral("box"), QFileInfo(box).fileName(), box);
        // This box is well formed but holds nothing, and it is sent under the name of a book
        // bundle. The import is expected to refuse it like a file that is no package.
        const QString emptyBox = awaitTask(WqmBoxService::instance().exportBox(QStringLiteral("nothing"), {}), 30000);
        add(QStringLiteral("emptyBox"), QStringLiteral("nothing_pkg.zip"), emptyBox);

        Contact ari;
        ari.id = QStringLiteral("ct-ari");
        ari.displayName = QStringLiteral("Ari");
        ari.phones << ContactField{QStringLiteral("cell"), QStringLiteral("010-1111-2222")};
        const QString pack = *base + QStringLiteral("/friends.qrvcpkg.zip");
        MgtDataPackService::writePack({{ari, {}}}, pack);
        add(QStringLiteral("pack"), QStringLiteral("friends.qrvcpkg.zip"), pack);

        const QString tmin = *base + QStringLiteral("/minutes.tmin");
        writeFileBytes(tmin, R"({"kind":"tmin","minutes":[{"title":"3월 회의"}]})");
        // A Korean name in RFC 2231 form: 회의록_3월.tmin
        add(QStringLiteral("tmin"), QString::fromUtf8("회의록_3월.tmin"), tmin,
            "filename*=UTF-8''%ED%9A%8C%EC%9D%98%EB%A1%9D_3%EC%9B%94.tmin");

        // An error page saved under a package name, as happens when a download went wrong at the
        // sender's side.
        const QString html = *base + QStringLiteral("/page.html");
        writeFileBytes(html, "<!DOCTYPE html><html><body><h1>404 Not Found</h1></body></html>\n");
        add(QStringLiteral("html"), QStringLiteral("report.qrvpkg"), html);

        // Far more than a package may unpack, from about a megabyte. The fastest level packs zeros
        // a third as tightly in a third of the time, which every test of this program pays.
        const QString bomb = *base + QStringLiteral("/bomb_pkg.zip");
        // 300 chunks of 1 << 20 bytes unpack to 300 MiB of zeros. They are written in pieces, so
        // the script never holds the whole content in memory.
        runPython(QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    with z.open("inner.qrvpkg", "w", force_zip64=True) as f:
        chunk = b"\0" * (1 << 20)
        for _ in range(300):
            f.write(chunk)
)"), {bomb});
        add(QStringLiteral("bomb"), QStringLiteral("bomb_pkg.zip"), bomb);

        // The box of events with its head taken out.
        const QString headless = *base + QStringLiteral("/headless_pkg.zip");
        // Copies each entry but wqm_box.json, so the archive itself stays readable and just the
        // part that describes the box is gone.
        runPython(QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as src, zipfile.ZipFile(sys.argv[2], "w") as out:
    for info in src.infolist():
        if not info.filename.endswith("wqm_box.json"):
            out.writestr(info, src.read(info))
)"), {box, headless});
        add(QStringLiteral("headless"), QStringLiteral("headless_pkg.zip"), headless);

        // A contact pack whose entries lead outside any folder.
        const QString hostile = *base + QStringLiteral("/hostile.qrvcpkg");
        // The entries try three ways out: climbing at once, climbing after entering a folder, and
        // an absolute path. The contact adds a photo path that climbs. The three file names share
        // the pattern ms3t_*escaped*, by which the test searches for them.
        writeZip(hostile, {{QStringLiteral("../ms3t_escaped.txt"), "out"},
                           {QStringLiteral("files/../../ms3t_escaped2.txt"), "out"},
                           {QStringLiteral("/tmp/ms3t_abs_escaped.txt"), "out"},
                           {QStringLiteral("contacts.json"),
                            R"([{"id":"ct-out","displayName":"Out","photo":"../../../etc/hostname"}])"}});
        add(QStringLiteral("hostile"), QStringLiteral("hostile.qrvcpkg"), hostile);
    }
    static void TearDownTestSuite() {
        // Connections kept in the pool lead to this server, so they are dropped before it is
        // deleted.
        emailService().dropAllPooled();
        delete server;
        server = nullptr;
        Preferences::setInstance(nullptr);
    }

    void SetUp() override {
        // The pointer is null unless the suite's set-up failed, and its text is read only in the
        // failing case.
        ASSERT_FALSE(failure) << failure->toStdString();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // The client has to accept the certificate of the local test server before the first TLS
        // connection is made.
        MailConnection::setExtraTrustForTests(server->trust());
        // A connection pooled by an earlier test would be used again without a new login, and the
        // test with the wrong password depends on a real one.
        emailService().dropAllPooled();
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        folder = QDir(TempHome::current()->path()).filePath(QStringLiteral("ms3t-") + id);
        tmp = folder + QStringLiteral("/tmp");
        ASSERT_TRUE(QDir().mkpath(tmp));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/ws")));
        // Qt takes its temporary folder from TMPDIR on Unix. With the variable pointing into the
        // test's own folder, the import folders land where importFoldersLeft() looks, apart from
        // those of other programs.
        _oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.toUtf8());
        auto& ws = DatabaseWorkspaceService::instance();
        ws.openWorkspace(ws.createWorkspace(QStringLiteral("to"), folder + QStringLiteral("/ws"), false).id());
        // The tables are created after the workspace is opened, since they belong in its new
        // database. The reload then makes the contact repository read from that database instead
        // of keeping what an earlier test left in memory.
        ContactRepository::ensureTables(database().sql());
        ContactRepository::instance().reload();
        tavirCalendarRepository().ensureTables();
        host = std::make_unique<Ms3tImportsHost>();
        // The importer works on the host it is given by reference, so TearDown destroys the
        // importer first.
        imports = std::make_unique<MailAttachmentImports>(*host);
        host->state._account = account(QStringLiteral("imap"));
    }
    void TearDown() override {
        imports.reset();
        host.reset();
        // Widgets waiting for deleteLater are destroyed now, so they do not live on into the next
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        emailService().dropAllPooled();
        // qgetenv() gives an empty value for a variable that was not set, so an empty value is
        // restored by removing the variable.
        if (_oldTmp.isEmpty()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", _oldTmp);
    }

    static EmailAccount account(const QString& type) {
        EmailAccount a;
        a.id = QStringLiteral("acc-") + type;
        a.emailAddress = QStringLiteral("ann@example.org");
        a.username = QString::fromLatin1(MailServer::kUser);
        a.password = QString::fromUtf8(MailServer::kPassword);
        a.incomingType = type;
        a.incomingHost = QStringLiteral("127.0.0.1");
        a.incomingSsl = true;
        // The type "pop3" selects the POP3 port, and other types get the IMAP port. Both are the
        // encrypted ports, matching incomingSsl above.
        a.incomingPort = type == u"pop3" ? server->pop3sPort() : server->imapsPort();
        return a;
    }
    // Opens the message of `key` in the reader and gives its attachment.
    MailAttachmentInfo open(const QString& key) {
        // An unknown key gives a default entry with UID 0 and no name, so a key must be one the
        // suite's set-up added.
        const Ms3tMail m = mails->value(key);
        auto h = std::make_shared<MailHeaderItem>();
        h->uid = m.uid;
        h->box = QStringLiteral("INBOX");
        host->state._current = h;
        // The size is that of the file itself and not of its longer base64 form in the message.
        return {m.name, QStringLiteral("application/octet-stream"), QFileInfo(m.file).size()};
    }
    // Suits attachments that import without a question. A contact pack waits for a click in its
    // picker, so those tests start the import themselves and answer while it runs.
    void unpack(const QString& key) { awaitTask(imports->_unpackPackAttachment(open(key)), 120000); }
    static qint64 count(const QString& sql) { return database().sql().scalar(sql).toLongLong(); }
    // The import folders left in the temporary folder.
    QStringList importFoldersLeft() const {
        return QDir(tmp).entryList({MailAttachmentImports::kPackFolderPrefix + u'*', MailAttachmentImports::kTminFolderPrefix + u'*'},
                                   QDir::Dirs | QDir::Hidden);
    }
    static QString tr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

    // These are pointers because their contents can be built only when the suite starts, after the
    // temporary home and the application exist.
    static inline MailServer* server = nullptr;
    static inline QString* failure = nullptr;
    static inline QString* base = nullptr;
    static inline QHash<QString, Ms3tMail>* mails = nullptr;
    QString folder;
    QString tmp;
    std::unique_ptr<Ms3tImportsHost> host;
    std::unique_ptr<MailAttachmentImports> imports;

  private:
    QByteArray _oldTmp;
};

TEST(MailImportKinds, PackageAndMinutesTestsOnTheName) {
    const struct {
        const char* name;
        bool pack;
        bool tmin;
    } cases[] = {
        {"Book.QRVPKG", true, false},        {"old.xrpkg", true, false},
        {"library_pkg.zip", true, false},    {"photos.zip", false, false},
        {"team_qrvcpkg.zip", true, false},   {"team_conimpkg.zip", true, false},
        {"contacts.qrvcpkg.zip", true, false}, {"contacts.conimpkg", true, false},
        {"contacts.qrvcpkg.toolongext", false, false},
        {"회의록_1.tmin", false, true},         {"x_pkg.zip.TMIN", false, true},
        {"notes.txt", false, false},         {"", false, false},
    };
    for (const auto& c : cases) {
        const MailAttachmentInfo a{QString::fromUtf8(c.name), {}, 10};
        // A name that both checks accept counts as minutes. The table thus tests the kind an
        // attachment ends up with: "x_pkg.zip.TMIN" is minutes, although it contains the ending of
        // a bundle.
        EXPECT_EQ(MailAttachmentImports::_isPackAttachment(a) && !MailAttachmentImports::_isTminAttachment(a), c.pack)
            << c.name;
        EXPECT_EQ(MailAttachmentImports::_isTminAttachment(a), c.tmin) << c.name;
    }
}

TEST(MailImportKinds, TempNamesStayOneComponentAndKeepTheirEnding) {
    const QString longStem(300, u'가');
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("a/b\\c:d*e?f\"g<h>i|j.qrvpkg"), QStringLiteral("a_b_c_d_e_f_g_h_i_j.qrvpkg")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral(".._.._etc_passwd")},
        {QStringLiteral("//??.zip"), QStringLiteral("_.zip")},
        {QStringLiteral("."), QStringLiteral("_")},
        {QStringLiteral(".."), QStringLiteral("_")},
        {QString(), QStringLiteral("_")},
        {QStringLiteral("tab\there\nnl.tmin"), QStringLiteral("tab_here_nl.tmin")},
    };
    for (const auto& c : cases) EXPECT_EQ(MailAttachmentImports::_tempFileName(c.in), c.out) << c.in.toStdString();
    // The limit counts bytes, not characters: this stem takes 900 bytes in UTF-8. The cut has to
    // come out of the stem, because the ending is what tells the kind of package.
    const QString cut = MailAttachmentImports::_tempFileName(longStem + QStringLiteral(".qrvpkg"));
    EXPECT_LE(cut.toUtf8().size(), MailAttachmentImports::kMaxNameBytes);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".qrvpkg")));
    EXPECT_TRUE(cut.startsWith(u'가'));
}

TEST_F(MailImports, BookPackageIsImportedAndItsFolderGoes) {
    // Counted before the import and compared as a difference, so books that a new workspace may
    // already hold do not matter.
    const qint64 before = count(QStringLiteral("SELECT COUNT(*) FROM books"));
    unpack(QStringLiteral("book"));
    EXPECT_EQ(host->message(), tr("mailPackImported") + QStringLiteral(" (1)"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM books")), before + 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM books WHERE title_en = 'Mail Book 1'")), 1);
    ASSERT_EQ(host->targets.size(), 1);
    EXPECT_TRUE(host->targets[0].startsWith(tmp + u'/' + MailAttachmentImports::kPackFolderPrefix)) << host->targets[0].toStdString();
    EXPECT_EQ(QFileInfo(host->targets[0]).fileName(), QStringLiteral("MAIL_BOOK.QRVPKG"));
    // The mask covers the rights of group and others. None of them may be set on the import
    // folder, which holds somebody's mail in a temporary place, while the owner must still be able
    // to write there.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(host->folderModes[0] & others, QFile::Permissions()) << "owner-only";
    EXPECT_TRUE(host->folderModes[0] & QFile::WriteOwner);
    ASSERT_EQ(host->fetched.size(), 1);
    EXPECT_EQ(host->fetched[0], readAll(mails->value(QStringLiteral("book")).file)) << "the fetched package is the fixture";
    EXPECT_EQ(importFoldersLeft(), QStringList());
}

TEST_F(MailImports, HostileNamesStayInsideTheImportFolder) {
    for (const char* key : {"pathName", "longName"}) {
        // The host collects over all imports, so its lists are emptied before each name to check
        // exactly one fetch per pass.
        host->targets.clear();
        host->fetched.clear();
        unpack(QString::fromLatin1(key));
        // The second pass imports the same book into the same workspace again, and it too must
        // report one book.
        EXPECT_EQ(host->message(), tr("mailPackImported") + QStringLiteral(" (1)")) << key;
        ASSERT_EQ(host->targets.size(), 1);
        const QFileInfo target(host->targets[0]);
        // The folder directly above the file must carry the import prefix, and that folder must
        // lie directly in the test's temporary folder. Together the two checks leave no room for
        // an extra level or a climb.
        EXPECT_TRUE(QFileInfo(target.path()).fileName().startsWith(MailAttachmentImports::kPackFolderPrefix)) << key;
        EXPECT_EQ(QFileInfo(target.path()).path(), tmp) << key;
        EXPECT_LE(target.fileName().toUtf8().size(), MailAttachmentImports::kMaxNameBytes) << key;
        EXPECT_TRUE(target.fileName().toLower().endsWith(QStringLiteral(".qrvpkg"))) << key;
        ASSERT_EQ(host->fetched.size(), 1);
        EXPECT_EQ(host->fetched[0], readAll(mails->value(QStringLiteral("book")).file)) << key;
    }
    EXPECT_EQ(importFoldersLeft(), QStringList());
    // From an import folder inside tmp, "../../evil" leads two levels up, to the folder of this
    // test. That is where a name used unchanged would have left its trace.
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("evil"))));
}

TEST_F(MailImports, BundleOfThreeCountsThree) {
    unpack(QStringLiteral("three"));
    EXPECT_EQ(host->message(), tr("mailPackImported") + QStringLiteral(" (3)"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM books WHERE title_en LIKE 'Mail Book %'")), 3);
    EXPECT_EQ(importFoldersLeft(), QStringList());
}

TEST_F(MailImports, BoxNamedLikeAPackIsImportedAsABox) {
    // The exported box has an ending that contact packs use as well. The two assertions make sure
    // of that first, since the test would show nothing with another name; the content must decide
    // how it is imported.
    const MailAttachmentInfo a = open(QStringLiteral("box"));
    ASSERT_TRUE(a.name.endsWith(QStringLiteral(".qrvcpkg"))) << a.name.toStdString();
    ASSERT_TRUE(MailAttachmentImports::_isPackAttachment(a));
    unpack(QStringLiteral("box"));
    EXPECT_EQ(host->message(), tr("mailPackImported") + QStringLiteral(" (2)"));
    QStringList titles;
    for (const CommunityEvent& e : tavirCalendarRepository().allEvents()) titles << e.title;
    // The order in which the repository returns the events does not matter here, so the titles are
    // sorted before the comparison.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Fast"), QStringLiteral("Feast")}));
    EXPECT_EQ(importFoldersLeft(), QStringList());
}

TEST_F(MailImports, ContactPackGoesThroughThePacksOwnSteps) {
    bool done = false;
    // A coroutine lambda reads its captures from the lambda object. It is therefore kept in a
    // named variable that lives until the coroutine has ended, and is not called as a temporary.
    auto run = [&]() -> QCoro::Task<> {
        co_await imports->_unpackPackAttachment(open(QStringLiteral("pack")));
        done = true;
    };
    auto task = run();
    ContactImportPicker* picker = nullptr;
    // The wait ends when the picker appears or when the import finishes without one. In the second
    // case the picker is still null, and the next assertion prints the message that explains why.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done || (picker = host->root.findChild<ContactImportPicker*>()); }, 60000));
    ASSERT_TRUE(picker) << "the pack's picker did not open; message: " << host->message().toStdString();
    EXPECT_EQ(picker->model()->count(), 1);
    auto* importButton = picker->findChild<QPushButton*>(QStringLiteral("cti-import"));
    ASSERT_TRUE(importButton);
    importButton->click();
    // The click only lets the import go on. Contacts, message and folders are checked once the
    // coroutine has reached its end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    QStringList names;
    for (const Contact& c : ContactRepository::instance().contacts()) names << c.displayName;
    EXPECT_EQ(names, QStringList{QStringLiteral("Ari")});
    // The expected text is built from the same key the import uses: one contact new, none updated
    // and none skipped.
    EXPECT_EQ(host->message(), L10nService::instance().t(QStringLiteral("mgp_contactsDone"), {{"n", 1}, {"u", 0}, {"skip", 0}}));
    EXPECT_EQ(importFoldersLeft(), QStringList());
}

// Attachments that are not what their names say: each ends in its message, changes nothing and
// leaves no folder behind.
TEST_F(MailImports, BadAttachmentsChangeNothing) {
    const struct {
        const char* key;
        QString message;
    } cases[] = {
        {"html", tr("wqmNotAPackage")},
        {"bomb", tr("wqmNotAPackage")},
        {"headless", tr("wqmNotAPackage")},
        {"emptyBox", tr("wqmNotAPackage")},
    };
    for (const auto& c : cases) {
        // The cases run one after another in one workspace, so the counts are taken anew before
        // each of them.
        const qint64 books = count(QStringLiteral("SELECT COUNT(*) FROM books"));
        const qint64 events = tavirCalendarRepository().allEvents().size();
        unpack(QString::fromLatin1(c.key));
        EXPECT_EQ(host->message(), c.message) << c.key;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM books")), books) << c.key;
        EXPECT_EQ(tavirCalendarRepository().allEvents().size(), events) << c.key;
        EXPECT_EQ(importFoldersLeft(), QStringList()) << c.key;
    }
}

TEST_F(MailImports, HostilePackWritesNothingOutside) {
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await imports->_unpackPackAttachment(open(QStringLiteral("hostile")));
        done = true;
    };
    auto task = run();
    ContactImportPicker* picker = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return done || (picker = host->root.findChild<ContactImportPicker*>()); }, 60000));
    // Both outcomes are accepted: the pack may be refused outright, or its picker may open and the
    // import go through. What counts is what is found on disk afterwards.
    if (picker) {
        auto* importButton = picker->findChild<QPushButton*>(QStringLiteral("cti-import"));
        ASSERT_TRUE(importButton);
        importButton->click();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    QStringList escaped;
    // The climbing entries would land somewhere in the temporary home, as the import folder lies
    // inside it, and the absolute one in /tmp. Both trees are searched with their subfolders.
    for (const QString& root : {TempHome::current()->path(), QStringLiteral("/tmp")}) {
        QDirIterator it(root, {QStringLiteral("ms3t_*escaped*")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) escaped << it.next();
    }
    EXPECT_EQ(escaped, QStringList());
    // A contact may be imported, but not with a photo path, since the only one in the pack points
    // outside it.
    for (const Contact& c : ContactRepository::instance().contacts()) EXPECT_TRUE(c.photoPath.isEmpty()) << c.photoPath.toStdString();
    EXPECT_EQ(importFoldersLeft(), QStringList());
}

TEST_F(MailImports, Pop3AndNumberlessMessagesFetchNothing) {
    host->state._account = account(QStringLiteral("pop3"));
    unpack(QStringLiteral("book"));
    EXPECT_EQ(host->message(), tr("mailPopLimit"));
    awaitTask(imports->_importTminAttachment(open(QStringLiteral("tmin"))), 30000);
    EXPECT_EQ(host->message(), tr("mailTminImapOnly"));

    // With an IMAP account again, the message now lacks its UID and sequence number. The package
    // import answers as it does for POP3, while the minutes import has a message of its own for
    // this.
    host->state._account = account(QStringLiteral("imap"));
    MailAttachmentInfo a = open(QStringLiteral("book"));
    host->state._current = std::make_shared<MailHeaderItem>();
    awaitTask(imports->_unpackPackAttachment(a), 30000);
    EXPECT_EQ(host->message(), tr("mailPopLimit"));
    awaitTask(imports->_importTminAttachment(a), 30000);
    EXPECT_EQ(host->message(), tr("mailMoveNoMessageId"));

    host->state._current.reset();
    // The last message is remembered, because without an open message the import has to end
    // without showing another.
    const QString last = host->message();
    awaitTask(imports->_unpackPackAttachment(a), 30000);
    EXPECT_EQ(host->message(), last) << "nothing without an open message";
    EXPECT_EQ(host->targets, QStringList()) << "nothing fetched";
    EXPECT_EQ(importFoldersLeft(), QStringList());
}

TEST_F(MailImports, MissingAttachmentIsASaveError) {
    // A message whose number the server does not have.
    MailAttachmentInfo a = open(QStringLiteral("book"));
    auto h = std::make_shared<MailHeaderItem>();
    // The suite added twelve messages, so the server has none with this UID. The login succeeds
    // and just the attachment is missing, which leads to the save error and not to the pack error
    // of the next test.
    h->uid = 9999;
    host->state._current = h;
    awaitTask(imports->_unpackPackAttachment(a), 60000);
    EXPECT_EQ(host->message(), tr("mailAttachmentSaveError"));
    EXPECT_EQ(importFoldersLeft(), QStringList());
}

TEST_F(MailImports, ServerFailureIsAPackError) {
    EmailAccount wrong = account(QStringLiteral("imap"));
    wrong.password = QStringLiteral("not the password");
    host->state._account = wrong;
    awaitTask(imports->_unpackPackAttachment(open(QStringLiteral("book"))), 60000);
    // Filling the placeholder with an empty text leaves the fixed beginning of the message. The
    // text of the failure comes from the connection and varies, so it is enough that something
    // follows this beginning.
    const QString prefix = L10nService::instance().t(QStringLiteral("xchPackError"), {{QStringLiteral("error"), QString()}});
    EXPECT_TRUE(host->message().startsWith(prefix)) << host->message().toStdString();
    EXPECT_GT(host->message().size(), prefix.size()) << "with the failure's text";
    EXPECT_EQ(importFoldersLeft(), QStringList());
}

TEST_F(MailImports, MinutesBoxAlwaysFailsHonestly) {
    const QString notSupported = QString::fromUtf8("TMIN 첨부 import 는 host Zelvora 에서 미지원입니다.");
    for (const bool cancel : {false, true}) {
        // The first pass chooses the inbox and the second gives no folder, as if the picker had
        // been cancelled.
        host->folderAnswer = cancel ? std::nullopt : std::optional<QString>(QStringLiteral("__INBOX__"));
        host->pickerAsks.clear();
        const qint64 books = count(QStringLiteral("SELECT COUNT(*) FROM books"));
        awaitTask(imports->_importTminAttachment(open(QStringLiteral("tmin"))), 60000);
        ASSERT_EQ(host->pickerAsks.size(), 1);
        EXPECT_EQ(host->pickerAsks[0], (QStringList{QStringLiteral("agenda"), QStringLiteral("minutes"),
                                                    QStringLiteral("mailTminPickFolderHint"), QStringLiteral("mailTminImportButton")}));
        // After a cancel no further message is shown, so the note about the download stays the
        // last one. With a folder chosen, the import ends in the failure that says it is not
        // supported.
        if (cancel) EXPECT_EQ(host->message(), tr("mailTminDownloading"));
        else EXPECT_EQ(host->message(), tr("mailTminImportFail") + QStringLiteral(": ") + notSupported);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM books")), books);
        EXPECT_EQ(importFoldersLeft(), QStringList()) << "the minutes folder goes too";
    }
    // One fetch for each pass: the file is downloaded even when the picker is then cancelled,
    // which is why the removal of its folder is checked both times.
    ASSERT_EQ(host->targets.size(), 2);
    EXPECT_EQ(QFileInfo(host->targets[0]).fileName(), QString::fromUtf8("회의록_3월.tmin"));
    EXPECT_TRUE(host->targets[0].startsWith(tmp + u'/' + MailAttachmentImports::kTminFolderPrefix));
    EXPECT_EQ(host->fetched[0], readAll(mails->value(QStringLiteral("tmin")).file));
}

TEST_F(MailImports, AbandonedImportStillRemovesItsFolder) {
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await imports->_unpackPackAttachment(open(QStringLiteral("book")));
        done = true;
    };
    const qint64 books = count(QStringLiteral("SELECT COUNT(*) FROM books"));
    auto task = run();
    // The import runs up to the fetch as soon as it is started, so the target is already known
    // here without any waiting.
    ASSERT_EQ(host->targets.size(), 1) << "the fetch is under way";
    // The screen closes while the attachment is on its way.
    delete host->page;
    // The pointer is cleared right after the deletion, so the host and its tear-down do not use a
    // page that is gone.
    host->page = nullptr;
    // The coroutine must still reach its end without the page, because it is the import itself
    // that removes its folder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM books")), books);
    EXPECT_EQ(importFoldersLeft(), QStringList());
}

} // namespace
} // namespace zelvora::test
