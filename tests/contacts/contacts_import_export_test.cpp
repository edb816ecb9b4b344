/*
 * Runs the import, export, share and mail operations from start to finish and checks what the user
 * is told, what is stored and what is written. File dialogs, mail composer and share sheet are
 * replaced by recorders with prepared answers, so a test sets the answer, runs the operation
 * through runOp() and then reads message(), the store or the file. The last tests check the menus
 * that start these operations, and save pictures of them. Exported vCards are also read by
 * vobject, so the result does not rest on our own parser.
 */
#include "contacts/contact_window_fixture.h"

#include "repositories/email_account_repository.h"
#include "services/contacts/contacts_csv.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_plugins.h"
#include "support/qtry.h"
#include "ui/contacts/contact_import_picker.h"
#include "ui/contacts/contacts_import_export.h"
#include "ui/contacts/contacts_page.h"
#include "ui/mail/compose/mail_compose_dialog.h"
#include "ui/shell/share_files.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QPainter>

namespace zelvora::test {
namespace {

using IO = ContactsImportExport;

class ImportExportTest : public Ct3Fixture {
  protected:
    void SetUp() override {
        Ct3Fixture::SetUp();
        dialogs = &FakeFileDialogs::install();
        // Notes the account and options of each compose request and returns at once, so no dialog
        // opens. The lambda holds this fixture's pointer, which is why TearDown must take it out
        // again.
        MailComposeDialog::setPresenterForTests(
            [this](QWidget*, const EmailAccount& account, const MailComposeOptions& options) -> QCoro::Task<std::optional<bool>> {
            composed << ComposeCall{account, options};
            co_return std::nullopt;
        });
        EmailAccountRepository::ensureTable(database().sql());
        database().sql().exec(QStringLiteral("DELETE FROM email_accounts"));
        // The rows were deleted by SQL, behind the repository's back, so its loaded accounts are
        // dropped too.
        EmailAccountRepository::instance().unload();
        // CSV export falls back to this folder. Clearing it proves that a file found there came
        // from the running test.
        QDir(StandardFolders::documents() + QStringLiteral("/Contacts")).removeRecursively();
        openWindow();
    }
    void TearDown() override {
        MailComposeDialog::setPresenterForTests({});
        EmailAccountRepository::instance().unload();
        // Plugins sit in a shared registry, and a share sheet registered by one test would
        // otherwise still answer in the next.
        PluginRegistry::instance().clear();
        Ct3Fixture::TearDown();
    }
    // Runs one operation to its end; the picker, when it opens, answers with `pick`.
    void runOp(QCoro::Task<> task, std::function<void(ContactImportPicker*)> pick = {}) {
        bool done = false;
        // The flag and this task object stay in scope while the coroutine runs, since it writes
        // through the pointer when it ends.
        auto body = runToDone(std::move(task), &done);
        while (!done) {
            ContactImportPicker* picker = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] { return done || (picker = window->findChild<ContactImportPicker*>()); }, 30000));
            if (!picker) break;
            ASSERT_TRUE(pick) << "an unexpected picker";
            pick(picker);
            ASSERT_TRUE(QTest::qWaitFor([&] { return done || !window->findChild<ContactImportPicker*>(); }, 30000));
            // The task may finish while its picker still waits for deletion. Flushing here keeps
            // the next runOp() from finding the old one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    }
    // The task is taken by value, so it lives in this coroutine's own frame until it has been
    // awaited. A failure by exception never sets the flag.
    static QCoro::Task<> runToDone(QCoro::Task<> task, bool* done) {
        co_await std::move(task);
        *done = true;
    }
    // The address also serves as user name. The row is inserted directly, so unload() makes the
    // repository read the accounts again.
    static void addAccount(const QString& id, const QString& name, const QString& address) {
        database().sql().exec(QStringLiteral("INSERT INTO email_accounts (id, display_name, email_address, username, password, "
                                             "incoming_host, incoming_port, outgoing_host, outgoing_port) VALUES (?, ?, ?, ?, '', 'h', 993, 'h', 587)"),
                              {id, name, address, address});
        EmailAccountRepository::instance().unload();
    }
    QString csvFile(const char* name, const QByteArray& bytes) { return writeFile(QString::fromLatin1(name), bytes); }

    FakeFileDialogs* dialogs = nullptr;
    struct ComposeCall {
        EmailAccount account;
        MailComposeOptions options;
    };
    QList<ComposeCall> composed;
};

TEST_F(ImportExportTest, CsvImportAddsEveryRowEachTimeAndSaysHowMany) {
    // The last row has only empty cells and is dropped, so three lines give 2 contacts. The
    // apostrophe in front of +82 is removed on the way in.
    dialogs->openAnswer = {csvFile("people.csv", "Name,Email,Phone\nAra,ara@x.org,\nBora,,'+82 10-1234-5678\n,,\n")};
    runOp(IO::_importCsv(host));
    EXPECT_EQ(dialogs->openExtensions, (QStringList{"csv", "tsv", "txt"}));
    EXPECT_EQ(message(), QStringLiteral("2 contacts imported"));
    ASSERT_EQ(store().contacts().size(), 2);
    EXPECT_EQ(store().contacts()[1].phones.first().value, "+82 10-1234-5678");
    // The dialog's answer stays set, so this run imports the same file: 2 and 2 make 4.
    runOp(IO::_importCsv(host));
    EXPECT_EQ(store().contacts().size(), 4) << "no duplicate check: the same file twice doubles";

    // No answer means the dialog was cancelled, and nothing is imported.
    dialogs->openAnswer.clear();
    runOp(IO::_importCsv(host));
    EXPECT_EQ(store().contacts().size(), 4);
}

TEST_F(ImportExportTest, BadCsvFilesAreToldAndLeaveTheStoreAsItWas) {
    store().insertContact(mk({}, "Kept"));
    const QString before = storeText();
    const QString fail = l10n().tr(QStringLiteral("contactsCsvImportFail")) + QStringLiteral(": ");
    // Only a file that could not be read gets this prefix. A file without data rows has its own
    // message, and one with rows but no known header counts as a successful import of 0.
    const struct {
        const char* name;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"header only", "Name,Email\r\n", l10n().tr(QStringLiteral("contactsCsvEmpty"))},
        {"empty", "", l10n().tr(QStringLiteral("contactsCsvEmpty"))},
        {"not UTF-8", "Name\n\xC7\xD1\xB1\xDB\n", fail + l10n().tr(QStringLiteral("contactsCsvNotUtf8"))},
        {"no known header", "foo,bar\n1,2\n", QStringLiteral("0 contacts imported")},
        {"blank rows only", "Name\n\n\n,,\n", l10n().tr(QStringLiteral("contactsCsvEmpty"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->openAnswer = {csvFile("bad.csv", c.bytes)};
        runOp(IO::_importCsv(host));
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(storeText(), before);
    }
    // The rest of the message may differ by system, so only its prefix is compared.
    dialogs->openAnswer = {path(QStringLiteral("gone.csv"))};
    runOp(IO::_importCsv(host));
    EXPECT_TRUE(message().startsWith(fail)) << message().toStdString();
    EXPECT_EQ(storeText(), before);
}

TEST_F(ImportExportTest, RowsStoredBeforeAFailedInsertStay) {
    // A TEMP trigger belongs to this database connection and is not stored in the workspace file.
    // It makes SQLite refuse just the row named Bad, with a text that can be looked for in the
    // message.
    database().sql().exec(QStringLiteral("CREATE TEMP TRIGGER ct3_csv_refuse BEFORE INSERT ON contacts WHEN new.display_name = 'Bad' "
                                         "BEGIN SELECT RAISE(ABORT, 'refused row'); END"));
    dialogs->openAnswer = {csvFile("mid.csv", "Name\nAra\nBora\nBad\nDana\n")};
    runOp(IO::_importCsv(host));
    // Dropped before the checks, so that a failing check cannot leave it in place.
    database().sql().exec(QStringLiteral("DROP TRIGGER ct3_csv_refuse"));
    EXPECT_TRUE(message().startsWith(l10n().tr(QStringLiteral("contactsCsvImportFail")))) << message().toStdString();
    EXPECT_TRUE(message().contains(QStringLiteral("refused row")));
    QStringList names;
    for (const Contact& c : store().contacts()) names << c.displayName;
    // Rows go in one after the other, not as all or nothing: Ara and Bora are stored, Bad stops
    // the run, and Dana is not reached.
    EXPECT_EQ(names, (QStringList{"Ara", "Bora"}));
}

TEST_F(ImportExportTest, CsvExportGoesWhereTheDialogSaysElseToTheDocumentsFolder) {
    runOp(IO::_exportCsv(host));
    EXPECT_EQ(message(), l10n().tr(QStringLiteral("contactsVcfNothingToExport")));
    // The empty store is noticed before any dialog opens.
    EXPECT_EQ(dialogs->saveAsked, 0);

    store().insertContactsBulk({mk({}, "Ara", {"010-1234-5678"}, {"ara@x.org"}), mk({}, "Bora")});
    dialogs->saveAnswer = path(QStringLiteral("out.csv"));
    runOp(IO::_exportCsv(host));
    EXPECT_TRUE(dialogs->saveSuggested.startsWith(QStringLiteral("Tavir_contacts_")));
    EXPECT_TRUE(dialogs->saveSuggested.endsWith(QStringLiteral(".csv")));
    EXPECT_EQ(dialogs->saveTitle, l10n().tr(QStringLiteral("contactsExportCsv")));
    EXPECT_EQ(message(), l10n().tr(QStringLiteral("contactsVcfExportedTo")) + QStringLiteral(": ") + dialogs->saveAnswer);
    // The file must match _buildCsv exactly, and the line below adds that no byte order mark is
    // put in front.
    EXPECT_EQ(QString::fromUtf8(readAll(dialogs->saveAnswer)), ContactsCsv::_buildCsv(store().contacts()));
    EXPECT_FALSE(readAll(dialogs->saveAnswer).startsWith("\xEF\xBB\xBF"));

    // For CSV an empty answer does not cancel: the export goes to a fixed name in the documents
    // folder. The pack export treats the same answer as a cancel.
    dialogs->saveAnswer.clear();
    runOp(IO::_exportCsv(host));
    const QString fallback = StandardFolders::documents() + QStringLiteral("/Contacts/Tavir_contacts.csv");
    EXPECT_TRUE(QFileInfo::exists(fallback));

    // A path that cannot be written: the failure is told.
    dialogs->saveAnswer = writeFile(QStringLiteral("afile"), "x") + QStringLiteral("/inside.csv");
    runOp(IO::_exportCsv(host));
    EXPECT_TRUE(message().startsWith(l10n().tr(QStringLiteral("contactsCsvExportFail")) + QStringLiteral(": ")));
}

TEST_F(ImportExportTest, VcardExportNamesTheCountAndVobjectReadsIt) {
    // The suggestion is built from the date and the number of contacts, here 3. The export below
    // has two contacts and must therefore end in _2.
    EXPECT_EQ(IO::vcfSuggestion(QDate(2026, 3, 5), 3), "Tavir_contacts_2026-03-05_3.vcf");
    store().insertContactsBulk({mk({}, "Ara", {"010-1234-5678"}, {"ara@x.org"}), mk({}, "김하나", {}, {"hana@x.org"})});
    dialogs->saveAnswer = path(QStringLiteral("out.vcf"));
    runOp(IO::_exportVcf(host, store().contacts()));
    EXPECT_TRUE(dialogs->saveSuggested.endsWith(QStringLiteral("_2.vcf")));
    // The script gives each card as a list of properties with a name and a value. FN, the vCard's
    // formatted name, is enough to show that both cards and the Korean text arrived.
    const QJsonArray cards = QJsonDocument::fromJson(runVobject(QStringLiteral("read"), dialogs->saveAnswer)).array();
    ASSERT_EQ(cards.size(), 2);
    QStringList names;
    for (const QJsonValue& card : cards)
        for (const QJsonValue& prop : card.toArray())
            if (prop[QStringLiteral("name")].toString() == QLatin1String("FN")) names << prop[QStringLiteral("value")].toString();
    EXPECT_EQ(names, (QStringList{"Ara", "김하나"}));

    // The list passed in decides, not the store, which still holds two contacts here.
    runOp(IO::_exportVcf(host, {}));
    EXPECT_EQ(message(), l10n().tr(QStringLiteral("contactsVcfNothingToExport")));
}

TEST_F(ImportExportTest, ThePageExportsTheTickedOrElseEveryContact) {
    const QStringList ids = store().insertContactsBulk({mk({}, "Ara"), mk({}, "Bora"), mk({}, "Chan"), mk({}, "Dana"), mk({}, "Eun")});
    auto* page = new ContactsPage({}, host);
    host->setLayout(new QVBoxLayout);
    host->layout()->addWidget(page);
    // Lets the page handle its queued events before it is used.
    QTest::qWait(0);
    dialogs->saveAnswer = path(QStringLiteral("page.vcf"));
    page->_runIo(QStringLiteral("export_vcf"));
    // _runIo() is not awaited here, so the test polls. Waiting for the message as well as the
    // dialog makes sure the first export has ended before the second begins.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs->saveAsked == 1 && message().startsWith(l10n().tr(QStringLiteral("contactsVcfExportedTo"))); }, 20000));
    EXPECT_TRUE(dialogs->saveSuggested.endsWith(QStringLiteral("_5.vcf"))) << dialogs->saveSuggested.toStdString();
    // Ticked as Eun, Ara, Chan, which is deliberately not the order in the store.
    for (const QString& id : {ids[4], ids[0], ids[2]}) page->_toggleTicked(id);
    page->_runIo(QStringLiteral("export_vcf"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs->saveAsked == 2; }, 20000));
    EXPECT_TRUE(dialogs->saveSuggested.endsWith(QStringLiteral("_3.vcf")));
    // The dialog is counted before the file is written. The same path still holds the 5 cards of
    // the first export, so a count of 3 shows that it was replaced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(dialogs->saveAnswer).count("BEGIN:VCARD") == 3; }, 20000));
    // In the store's order, whatever the order of the ticks.
    const QByteArray written = readAll(dialogs->saveAnswer);
    EXPECT_LT(written.indexOf("FN:Ara"), written.indexOf("FN:Chan"));
    EXPECT_LT(written.indexOf("FN:Chan"), written.indexOf("FN:Eun"));
}

TEST_F(ImportExportTest, VcardImportOffersThePickerAndSkipsDuplicates) {
    store().insertContact(mk({}, "Lee", {"02-123-4567"}));
    const QString file = path(QStringLiteral("vobject.vcf"));
    // The script writes two cards, one of them Korean with the phone number already stored for
    // Lee.
    runVobject(QStringLiteral("write"), file);
    dialogs->openAnswer = {file};
    int offered = -1;
    runOp(IO::_importVcf(host), [&](ContactImportPicker* picker) {
        offered = picker->model()->count();
        EXPECT_EQ(picker->model()->duplicates(), 1) << "the Korean card has the stored number";
        picker->findChild<QPushButton*>(QStringLiteral("cti-import"))->click();
    });
    EXPECT_EQ(offered, 2);
    // Of the two cards offered, one is added and one skipped as a duplicate, so the store goes
    // from 1 contact to 2.
    EXPECT_EQ(message(), l10n().t(QStringLiteral("cti_done"), {{QStringLiteral("n"), 1}, {QStringLiteral("skip"), 1}}));
    EXPECT_EQ(store().contacts().size(), 2);

    // A well-formed calendar without any vCard. No `pick` is passed, so a picker opening here
    // would fail the test.
    dialogs->openAnswer = {writeFile(QStringLiteral("empty.vcf"), "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n")};
    runOp(IO::_importVcf(host));
    EXPECT_EQ(message(), l10n().tr(QStringLiteral("contactsVcfNoneFound")));
    EXPECT_EQ(store().contacts().size(), 2);
}

TEST_F(ImportExportTest, PackExportSavesWhereChosenAndBk3ReadsItBack) {
    store().insertContactsBulk({mk("a", "Ara", {"010-1234-5678"}), mk("b", "Bora"), mk("c", "Chan")});
    // The chosen name has no extension, and the export adds .qrvcpkg itself. The saved message
    // must show the completed path.
    dialogs->saveAnswer = path(QStringLiteral("mine"));
    // Picks the first and third contact, so the ids a and c, and a count of 2 in the suggested
    // name, prove that b was left out.
    QList<Contact> two{store().contacts()[0], store().contacts()[2]};
    runOp(IO::_exportPack(host, two));
    const QString saved = path(QStringLiteral("mine.qrvcpkg"));
    EXPECT_TRUE(dialogs->saveSuggested.startsWith(QStringLiteral("Tavir_Contacts_") + QDate::currentDate().toString(Qt::ISODate) + u'_' + u'2'));
    EXPECT_EQ(message(), l10n().t(QStringLiteral("mgp_saved"), {{QStringLiteral("n"), 2}, {QStringLiteral("path"), saved}}));
    MgtPackData data = readPack(saved);
    QStringList ids;
    for (const PackContact& pc : std::as_const(data.contacts)) ids << pc.contact.id;
    // The ids are copied out first, because the pack's data is not used after dispose().
    data.dispose();
    EXPECT_EQ(ids, (QStringList{"a", "c"}));

    // Cancelled: nothing saved, nothing said.
    dialogs->saveAnswer.clear();
    // A bar is put up beforehand because silence cannot be seen directly: if the export said
    // anything, message() would no longer return "before".
    TimedSnackBar::showIn(host, QStringLiteral("before"));
    runOp(IO::_exportPack(host, two));
    EXPECT_EQ(message(), QStringLiteral("before"));
}

TEST_F(ImportExportTest, ShareWritesOneVcardAndHandsItToTheShareSheet) {
    auto* sheet = new RecordingShareSheet();
    PluginRegistry::instance().registerPlugin(sheet);
    // One contact gives its name to the file, with the slash and the colon each turned into an
    // underscore and the space kept. Several contacts use the number passed in, so the name does
    // not depend on a single person.
    EXPECT_EQ(IO::shareFileName({mk({}, "A/B: C")}, 5), "A_B_ C.vcf");
    EXPECT_EQ(IO::shareFileName({mk({}, "x"), mk({}, "y")}, 1700000000000), "contacts-1700000000000.vcf");

    store().insertContactsBulk({mk({}, "Kim/Lee: Ara", {}, {"ara@x.org"}), mk({}, "Bora")});
    // Index 1 is Kim/Lee: Ara although it was inserted first, because the store holds Bora ahead
    // of it.
    runOp(IO::_shareSelected(host, {store().contacts()[1]}));
    ASSERT_EQ(sheet->requests.size(), 1);
    // Refers into the recorded list, which the next share extends, so it is not used beyond that
    // point.
    const ShareRequest& r = sheet->requests.first();
    ASSERT_EQ(r.paths.size(), 1);
    EXPECT_EQ(QFileInfo(r.paths.first()).fileName(), "Kim_Lee_ Ara.vcf");
    // Only the file name is altered. The subject and the FN line in the card keep the name as it
    // was typed.
    EXPECT_EQ(r.subject, "Kim/Lee: Ara");
    EXPECT_EQ(r.text, l10n().tr(QStringLiteral("contactsShareBody")));
    EXPECT_TRUE(readAll(r.paths.first()).contains("FN:Kim/Lee: Ara"));

    runOp(IO::_shareSelected(host, store().contacts()));
    ASSERT_EQ(sheet->requests.size(), 2);
    EXPECT_EQ(sheet->requests[1].subject, "2 contacts");
    EXPECT_TRUE(QFileInfo(sheet->requests[1].paths.first()).fileName().startsWith(QStringLiteral("contacts-")));

    // Makes the share sheet refuse, to check that the failure reaches the user.
    sheet->fail = true;
    runOp(IO::_shareSelected(host, store().contacts()));
    EXPECT_TRUE(message().startsWith(l10n().tr(QStringLiteral("contactsShareFail")) + QStringLiteral(": ")));
}

TEST_F(ImportExportTest, MailGoesToTheFirstAddressOfEachTargetFromTheChosenAccount) {
    store().insertContactsBulk({mk({}, "Ara", {}, {" ara@x.org ", "second@x.org"}), mk({}, "Bora"), mk({}, "Chan", {}, {"chan@x.org"})});
    const QList<Contact> all = store().contacts();
    // SetUp removed all accounts, so this stops with the account message even though two of the
    // targets could receive mail.
    runOp(IO::_mailToSelected(host, all));
    EXPECT_EQ(message(), l10n().tr(QStringLiteral("contactsNoEmailAccount")));

    addAccount(QStringLiteral("a1"), QStringLiteral("Work"), QStringLiteral("me@work.example"));
    runOp(IO::_mailToSelected(host, {all[1]}));
    EXPECT_EQ(message(), l10n().tr(QStringLiteral("contactsNoEmailForTargets")));
    runOp(IO::_mailToSelected(host, all));
    ASSERT_EQ(composed.size(), 1);
    EXPECT_EQ(composed.last().options.initialTo.value_or(QString()), "ara@x.org, chan@x.org");
    // With a single account there is nothing to choose, and the question must not appear.
    EXPECT_EQ(window->findChild<QDialog*>(QStringLiteral("pickMailAccount")), nullptr);

    addAccount(QStringLiteral("a2"), QStringLiteral("Home"), QStringLiteral("me@home.example"));
    bool done = false;
    // runOp() only answers import pickers and would wait in vain on the account question, so the
    // task is started and followed by hand.
    auto running = runToDone(IO::_mailToSelected(host, all), &done);
    QDialog* ask = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (ask = window->findChild<QDialog*>(QStringLiteral("pickMailAccount"))) != nullptr; }, 20000));
    // Each button is named after its account's id, which lets the test choose the second account
    // without relying on order or text.
    ask->findChild<QPushButton*>(QStringLiteral("account-a2"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    ASSERT_EQ(composed.size(), 2);
    EXPECT_EQ(composed.last().account.id, "a2");
}

TEST_F(ImportExportTest, ThePhoneImportHasNoStoreOnThisDesktop) {
    // Goes through run(), which picks the operation by its key. The key is still handled although
    // the menu does not list it.
    runOp(IO::run(host, QStringLiteral("import_phone"), {}));
    EXPECT_TRUE(message().startsWith(l10n().tr(QStringLiteral("cti_readFail")) + QStringLiteral(": "))) << message().toStdString();
    EXPECT_TRUE(store().contacts().isEmpty());
}

TEST_F(ImportExportTest, TheMenuListsItsEntriesAndNamesTheTicked) {
    // An empty string stands for a separator. Separators count as actions too, which is why
    // export_vcf is at index 1 and dedupe at index 10 below.
    const QStringList values{"import_vcf", "export_vcf", "", "import_csv", "export_csv", "", "export_pack", "import_pack", "", "country_groups", "dedupe"};
    // Ticking contacts changes the wording of the vCard export entry but neither the entries nor
    // their order.
    for (int ticked : {0, 3}) {
        // The menu is built without a parent, so the unique_ptr is its only owner.
        std::unique_ptr<QMenu> menu(IO::buildMenu(nullptr, ticked, [](const QString&) {}));
        QStringList got;
        for (QAction* a : menu->actions()) got << (a->isSeparator() ? QString() : a->data().toString());
        EXPECT_EQ(got, values);
        EXPECT_FALSE(got.contains(QStringLiteral("import_phone")));
        const QString vcf = menu->actions()[1]->text();
        EXPECT_EQ(vcf, ticked ? l10n().t(QStringLiteral("ctg_exportVcfSel"), {{QStringLiteral("n"), 3}}) : l10n().tr(QStringLiteral("contactsExportVcf")));
        EXPECT_EQ(menu->actions()[10]->objectName(), "cdup-menu");
    }
}

TEST_F(ImportExportTest, ThePagesMenuAndToolbarWithTickedContacts) {
    for (const char* lang : {"en", "ko"}) {
        setLanguage(lang);
        // The old window goes first, with its page and menus, so nothing from the previous
        // language can be found by the searches below. The language is set before the new page is
        // built.
        window.reset();
        QWidget* h = openWindow(1100, 720);
        // Without this the second round would hold four contacts and the count of 2 in the menu
        // text would be wrong.
        clearStore();
        store().insertContactsBulk({mk({}, "Ara", {}, {"ara@x.org"}), mk({}, "Bora")});
        auto* page = new ContactsPage({}, h);
        h->setLayout(new QVBoxLayout);
        h->layout()->addWidget(page);
        QTest::qWait(0);
        page->_selectAllVisible();
        ASSERT_NE(page->findChild<QToolButton*>(QStringLiteral("ct-mail")), nullptr);
        ASSERT_NE(page->findChild<QToolButton*>(QStringLiteral("ct-share")), nullptr);
        ASSERT_NE(page->findChild<QToolButton*>(QStringLiteral("cdup-btn")), nullptr);
        auto* io = page->findChild<QToolButton*>(QStringLiteral("ct-io-menu"));
        ASSERT_NE(io, nullptr);
        EXPECT_EQ(io->iconSize(), QSize(26, 26)) << "larger while contacts are ticked";
        QMenu* menu = io->menu();
        // popup() returns at once, while exec() would block the test until the menu closed.
        menu->popup(io->mapToGlobal(QPoint(0, io->height())));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        EXPECT_EQ(menu->actions()[1]->text(), l10n().t(QStringLiteral("ctg_exportVcfSel"), {{QStringLiteral("n"), 2}}));
        QPixmap shot(window->size());
        window->render(&shot);
        {
            // A menu is a window of its own and is missing from the rendered picture, so it is
            // grabbed and drawn at its place. The inner block ends the painter before the pixmap
            // is saved.
            QPainter p(&shot);
            p.drawPixmap(window->mapFromGlobal(menu->pos()), menu->grab());
        }
        shot.save(QDir(shotDir()).filePath(QStringLiteral("io_menu_ticked_%1.png").arg(QString::fromLatin1(lang))));
        menu->hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The row's context menu sends the ticked on as well.
        page->_showContactContextMenu(store().contacts().first(), page->mapToGlobal(QPoint(300, 200)));
        QMenu* rowMenu = page->findChild<QMenu*>(QStringLiteral("ct-context-menu"));
        ASSERT_NE(rowMenu, nullptr);
        QStringList values;
        for (QAction* a : rowMenu->actions()) values << a->data().toString();
        EXPECT_EQ(values, (QStringList{"mail", "share", "move_group", "delete"}));
        rowMenu->close();
        // Removes the closed menu if its deletion is pending, before the next round takes the
        // window down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The language belongs to a shared service and would otherwise stay Korean after the loop.
    setLanguage("en");
}

} // namespace
} // namespace zelvora::test
