/*
 * Runs the import as a user sees it: the question about contacts already stored, the picker for
 * new ones and the closing message. runPackImport starts the coroutine, turns the event loop and
 * hands each dialog or picker to a script, then reports what was shown and what came back. The
 * table of cases checks that report together with the store and the leftover folders. Further
 * tests cover the line naming a pack's origin, the file dialogs and pictures of the dialog and
 * message in two languages.
 */
#include "contact_packs_fixture.h"

#include "support/fake_file_dialogs.h"
#include "ui/backup/mgt_pack_import.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/contacts/contact_import_picker.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace zelvora::test {
namespace {

using PackImport = PackFixture;

struct PackImportWindow {
    QWidget root;
    QWidget* page = nullptr;
    PackImportWindow() {
        root.resize(900, 760);
        auto* layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new QWidget(&root);
        layout->addWidget(page);
        SnackBarHost::install(&root);
        root.show();
    }
    // Gives an empty text both when there is no host and when no bar is showing; the cases expect
    // that after a dismissal.
    QString message() const {
        TimedSnackBar* bar = SnackBarHost::of(page) ? SnackBarHost::of(page)->current() : nullptr;
        return bar ? bar->message() : QString();
    }
};

// What the user does when the dialog or the picker shows; each answers whether it acted.
struct PackImportScript {
    // Leaving a function empty declares that its step must not come up; runPackImport records a
    // failure if it does.
    std::function<void(QWidget* dialog)> dialog;
    std::function<void(ContactImportPicker* picker)> picker;
};

struct PackImportRun {
    bool result = false;
    bool sawDialog = false;
    int offered = -1; // candidates in the picker, -1 when it did not open
    QString message;
};

// Waits in rounds until the import ends or something new is on screen, lets the script act on it
// and waits again. A script must click or dismiss, since otherwise the next round runs into the 30
// second limit.
PackImportRun runPackImport(PackImportWindow& w, const QString& pack, const PackImportScript& script) {
    PackImportRun run;
    std::optional<bool> done;
    auto body = [&]() -> QCoro::Task<> { done = co_await importMgtPackWithUi(w.page, pack); };
    auto task = body();
    // A closed dialog can still be found as a child until its deletion is carried out. The flags
    // keep it from being handed to the script twice.
    bool dialogHandled = false, pickerHandled = false;
    while (!done) {
        QWidget* dialog = nullptr;
        ContactImportPicker* picker = nullptr;
        const bool something = QTest::qWaitFor(
            [&] {
                dialog = dialogHandled ? nullptr : w.root.findChild<QWidget*>(QStringLiteral("mgp-same-dialog"));
                picker = pickerHandled ? nullptr : w.root.findChild<ContactImportPicker*>();
                return done.has_value() || dialog || picker;
            },
            30000);
        if (!something) {
            ADD_FAILURE() << "the import neither ended nor asked";
            // Leaves with done unset, so the run reports false besides the recorded failure.
            break;
        }
        // The question comes before the picker, so it is answered first should both be found in
        // one round.
        if (dialog) {
            dialogHandled = run.sawDialog = true;
            if (!script.dialog) ADD_FAILURE() << "an unexpected same-contacts dialog";
            else script.dialog(dialog);
        } else if (picker) {
            pickerHandled = true;
            run.offered = picker->model()->count();
            if (!script.picker) ADD_FAILURE() << "an unexpected picker";
            else script.picker(picker);
        }
    }
    // Widgets closed with deleteLater are removed here, while the window they belong to still
    // exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    run.result = done.value_or(false);
    run.message = w.message();
    return run;
}

// Returns void because ASSERT_TRUE leaves with a plain return. A missing button therefore ends
// this helper but not its caller.
void clickNamed(QWidget* in, const char* name) {
    auto* b = in->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_TRUE(b) << name;
    b->click();
}
void dismissOverlay(QWidget* inside) {
    ModalOverlay* overlay = ModalOverlay::of(inside);
    ASSERT_TRUE(overlay);
    QTest::keyClick(overlay, Qt::Key_Escape);
}

// Built from the same key as the real message, so the comparison is about which text was chosen
// and its numbers, not the wording.
QString doneText(int n, int u, int skip) {
    return L10nService::instance().t(QStringLiteral("mgp_contactsDone"), {{"n", n}, {"u", u}, {"skip", skip}});
}
QString keptText(int n, int u, int kept, int skip) {
    return L10nService::instance().t(QStringLiteral("mgp_contactsDoneKept"), {{"n", n}, {"u", u}, {"k", kept}, {"skip", skip}});
}

// The time is cut after its first 16 characters and the T becomes a space. "2026-03-05T14:0" has
// only 15, so it is dropped and the device stands alone. A line break in the device name
// disappears, which keeps the result on one line.
TEST(MgtPackFrom, DeviceAndTimeToTheMinute) {
    const struct {
        MgtPackInfo info;
        const char* line;
    } cases[] = {
        {{"windows", "2026-03-05T14:07:09.123"}, "windows · 2026-03-05 14:07"},
        {{"", "2026-03-05T14:07:09.123"}, "2026-03-05 14:07"},
        {{"linux", "2026-03-05T14:0"}, "linux"},
        {{"", ""}, ""},
        {{"a\nb", ""}, "ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(_from(c.info), QString::fromUtf8(c.line)) << c.line;
}

TEST_F(PackImport, DialogPickerAndMessageCases) {
    const QStringList names{QStringLiteral("Ari"), QStringLiteral("Bora"), QStringLiteral("Cho")};
    QList<MgtDataPackService::ExportItem> three;
    for (int i = 0; i < 3; ++i) {
        Contact c = person(names[i], QStringLiteral("010-4000-000%1").arg(i));
        c.id = QStringLiteral("ct-%1").arg(i);
        three << MgtDataPackService::ExportItem{c, {}};
    }
    const QString threePack = path(QStringLiteral("three.qrvcpkg"));
    MgtDataPackService::writePack(three, threePack);
    QList<MgtDataPackService::ExportItem> renamed = three;
    // Same ids and phones with other names, so the names in the store later tell an update from a
    // contact that was kept.
    for (auto& item : renamed) item.contact.displayName += QStringLiteral(" (new)");
    const QString renamedPack = path(QStringLiteral("renamed.qrvcpkg"));
    MgtDataPackService::writePack(renamed, renamedPack);
    QList<MgtDataPackService::ExportItem> five;
    for (int i = 0; i < 5; ++i) {
        Contact c = person(QStringLiteral("Five %1").arg(i), QStringLiteral("010-5000-000%1").arg(i));
        c.id = QStringLiteral("f-%1").arg(i);
        five << MgtDataPackService::ExportItem{c, {}};
    }
    const QString fivePack = path(QStringLiteral("five.qrvcpkg"));
    MgtDataPackService::writePack(five, fivePack);
    const QString emptyZip = fixturePack(QStringLiteral("empty"));
    const QString neither = fixturePack(QStringLiteral("neither"), QStringLiteral("neither.qrvcpkg"));
    const QString box = fixturePack(QStringLiteral("box"), QStringLiteral("events.qrvcpkg"));

    // Stores the contacts under the ids both packs use, which is what brings up the question.
    auto storeThree = [&] {
        QList<Contact> cs;
        for (const auto& item : three) cs << item.contact;
        store().insertContactsBulk(cs);
    };
    auto namesNow = [] {
        QStringList out;
        for (const Contact& c : store().contacts()) out << c.displayName;
        return out;
    };
    // Unticks all but the first two offered (in pack order), then, as if another device had
    // saved it meanwhile, stores a contact that duplicates the second.
    auto pickTwoOneDuplicate = [&](ContactImportPicker* picker) {
        ContactCandidateModel* candidates = picker->model();
        // Candidates are sorted by name: "Five 0" … "Five 4" keep pack order.
        for (int pos = 2; pos < 5; ++pos) candidates->toggle(pos);
        // Stored while the picker is already open. The number equals that of "Five 1", so of the
        // two still ticked only "Five 0" goes in. The message then says 1 new and 4 skipped: three
        // unticked and one duplicate.
        store().insertContact(person(QStringLiteral("Someone"), QStringLiteral("010 5000 0001")));
        clickNamed(picker, "cti-import");
    };

    const struct Case {
        const char* what;
        std::function<void()> prepare;
        QString pack;
        PackImportScript script;
        bool result;
        bool dialog;
        int offered;
        // A text ending in \x01 is only the beginning of the message, and something must follow
        // it. Any other text has to match in full.
        QString message;
        std::function<void()> verify;
    } cases[] = {
        {"all new: no dialog, all offered", [] {}, threePack,
         {{}, [](ContactImportPicker* p) { clickNamed(p, "cti-import"); }}, true, false, 3, doneText(3, 0, 0),
         [&] { EXPECT_EQ(store().contacts().size(), 3); }},
        {"all stored, kept", storeThree, renamedPack, {[](QWidget* d) { clickNamed(d, "mgp-same-keep"); }, {}}, true, true, -1,
         keptText(0, 0, 3, 0), [&] { EXPECT_EQ(namesNow(), names); }},
        {"all stored, updated", storeThree, renamedPack, {[](QWidget* d) { clickNamed(d, "mgp-same-update"); }, {}}, true, true,
         -1, doneText(0, 3, 0),
         [&] { EXPECT_EQ(namesNow(), (QStringList{"Ari (new)", "Bora (new)", "Cho (new)"})); }},
        {"no contacts", [] {}, neither, {}, true, false, -1, doneText(0, 0, 0), [&] { EXPECT_TRUE(store().contacts().isEmpty()); }},
        {"five offered, two picked, one of them a duplicate", [] {}, fivePack, {{}, pickTwoOneDuplicate}, true, false, 5,
         doneText(1, 0, 4), [&] { EXPECT_EQ(store().contacts().size(), 2); }},
        {"an empty archive", [] {}, emptyZip, {}, false, false, -1,
         L10nService::instance().t(QStringLiteral("mgp_readFail"), {{"e", QStringLiteral("no zip entries")}}),
         [&] { EXPECT_TRUE(store().contacts().isEmpty()); }},
        {"a box by its name", [] {}, box, {}, false, false, -1, L10nService::instance().tr(QStringLiteral("mgp_isBox")),
         [&] { EXPECT_TRUE(store().contacts().isEmpty()); }},
        {"the dialog dismissed: nothing written", storeThree, renamedPack, {[](QWidget* d) { dismissOverlay(d); }, {}}, false, true,
         -1, QString(), [&] { EXPECT_EQ(namesNow(), names); }},
        {"the picker closed: nothing written", [] {}, threePack, {{}, [](ContactImportPicker* p) { dismissOverlay(p); }}, false,
         false, 3, QString(), [&] { EXPECT_TRUE(store().contacts().isEmpty()); }},
        {"the merge fails", [] {}, threePack,
         {{},
          [](ContactImportPicker* p) {
              // Makes every insert into contacts fail with a reason of its own. A TEMP trigger
              // belongs to this connection and is not stored in the database file.
              database().sql().exec(QStringLiteral("CREATE TEMP TRIGGER mgp_refuse BEFORE INSERT ON main.contacts "
                                                   "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
              clickNamed(p, "cti-import");
          }},
         false, false, 3, L10nService::instance().t(QStringLiteral("mgp_importFail"), {{"e", QString()}}) + QStringLiteral("\x01"),
         [&] {
             // Dropped before anything else inserts contacts over this connection. The reload then
             // shows what is really in the database after the failed merge.
             database().sql().exec(QStringLiteral("DROP TRIGGER mgp_refuse"));
             store().reload();
             EXPECT_TRUE(store().contacts().isEmpty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearStore();
        c.prepare();
        // Taken after prepare(), so that only the import's own files count.
        const QStringList filesBefore = filesLeft();
        // A new window for each case, so a message from the one before cannot be taken for this
        // one's.
        PackImportWindow w;
        const PackImportRun run = runPackImport(w, c.pack, c.script);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.sawDialog, c.dialog);
        EXPECT_EQ(run.offered, c.offered);
        // A failed merge names the database's own reason after the localised text.
        if (c.message.isEmpty() || !c.message.endsWith(QStringLiteral("\x01"))) EXPECT_EQ(run.message, c.message);
        else EXPECT_TRUE(run.message.startsWith(c.message.chopped(1)) && run.message.size() > c.message.size()) << run.message.toStdString();
        // The folder goes on a worker once the import has ended.
        EXPECT_TRUE(QTest::qWaitFor([&] { return filesLeft() == filesBefore; }, 15000)) << "the pack's folder is gone";
        // The wait above only answers yes or no; on a failure this comparison prints both lists.
        EXPECT_EQ(filesLeft(), filesBefore);
        c.verify();
    }
}

TEST_F(PackImport, PickingAndSavingThroughTheFileDialogs) {
    FakeFileDialogs& dialogs = FakeFileDialogs::install();
    const QString pack = exportPack({person(QStringLiteral("Solo"), QStringLiteral("010-8000-0000"))},
                                    QStringLiteral("Tavir_Contacts_2026-03-05_1"));
    // The extension is added when it is missing and recognised in any letter case, so
    // "Mine.QRVCPKG" does not get a second one. A cancelled dialog gives no path.
    const struct {
        QString answer;
        std::optional<QString> saved;
    } saves[] = {
        {path(QStringLiteral("saved/mine")), path(QStringLiteral("saved/mine.qrvcpkg"))},
        {path(QStringLiteral("saved/Mine.QRVCPKG")), path(QStringLiteral("saved/Mine.QRVCPKG"))},
        {QString(), std::nullopt},
    };
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("saved"))));
    for (const auto& s : saves) {
        dialogs.saveAnswer = s.answer;
        const std::optional<QString> saved = awaitTask(saveOrShareMgtPack(pack), 30000);
        EXPECT_EQ(dialogs.saveSuggested, QStringLiteral("Tavir_Contacts_2026-03-05_1.qrvcpkg"));
        EXPECT_EQ(saved, s.saved);
        if (saved) {
            EXPECT_EQ(readAll(*saved), readAll(pack));
        }
    }
    // Two saves and one cancelled dialog leave two files. Hidden ones are listed as well, so a
    // partial copy would show.
    EXPECT_EQ(QDir(path(QStringLiteral("saved"))).entryList(QDir::Files | QDir::Hidden).size(), 2);

    dialogs.saveAnswer = path(QStringLiteral("no/such/folder/x"));
    // The target's folder does not exist, and the failure reaches the caller as an exception,
    // unlike a cancelled dialog.
    EXPECT_THROW(awaitTask(saveOrShareMgtPack(pack), 30000), StateError);

    // Picking the saved pack imports it; a cancelled pick does nothing.
    PackImportWindow w;
    // An empty list stands for a cancelled pick; it must end quietly, without a message.
    dialogs.openAnswer = {};
    awaitTask(pickAndImportMgtPack(w.page), 30000);
    EXPECT_EQ(dialogs.openExtensions, (QStringList{"qrvcpkg", "zip"}));
    EXPECT_TRUE(w.message().isEmpty());
    dialogs.openAnswer = {path(QStringLiteral("saved/mine.qrvcpkg"))};
    std::optional<bool> finished;
    auto body = [&]() -> QCoro::Task<> {
        co_await pickAndImportMgtPack(w.page);
        finished = true;
    };
    auto task = body();
    ContactImportPicker* picker = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (picker = w.root.findChild<ContactImportPicker*>()) != nullptr; }, 30000));
    clickNamed(picker, "cti-import");
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.has_value(); }, 30000));
    EXPECT_EQ(w.message(), doneText(1, 0, 0));
    // The pack was written from a contact that was never stored, so the import finds it new and
    // opens the picker without asking first.
    EXPECT_EQ(store().contacts().size(), 1);
    PluginRegistry::instance().clear();
}

TEST_F(PackImport, PicturesOfTheDialogAndTheMessage) {
    for (const char* lang : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        PackImportWindow w;
        // The outer optional tells whether the dialog has ended, the inner one holds the choice
        // made in it.
        std::optional<std::optional<bool>> answer;
        auto body = [&]() -> QCoro::Task<> { answer = co_await showMgtSameContactsDialog(w.page, 3); };
        auto task = body();
        QWidget* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = w.root.findChild<QWidget*>(QStringLiteral("mgp-same-dialog"))) != nullptr; },
                                    30000));
        // Being found is not enough for a picture; the dialog must also be visible before the
        // window is grabbed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 30000));
        auto* body_ = dialog->findChild<QLabel*>(QStringLiteral("mgp-same-body"));
        ASSERT_TRUE(body_);
        EXPECT_EQ(body_->text(), L10nService::instance().t(QStringLiteral("mgp_sameContacts"), {{"n", 3}}));
        // Saving a picture does not create missing folders.
        QDir().mkpath(screenshotFolder());
        EXPECT_TRUE(w.root.grab().save(screenshotFolder() + QStringLiteral("/mgp_same_contacts_%1.png").arg(lang)));
        clickNamed(dialog, "mgp-same-update");
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 30000));
        // The update button answers true, which the import takes as leave to overwrite.
        EXPECT_EQ(*answer, std::optional<bool>(true));
        // Clears the closed dialog out of the window before the second picture is taken.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Called directly, so the message can be pictured without running an import.
        _snack(w.page, doneText(2, 1, 4));
        EXPECT_EQ(w.message(), doneText(2, 1, 4));
        EXPECT_EQ(SnackBarHost::of(w.page)->current()->duration(), std::chrono::seconds(6));
        EXPECT_TRUE(w.root.grab().save(screenshotFolder() + QStringLiteral("/mgp_contacts_done_%1.png").arg(lang)));
    }
}

} // namespace
} // namespace zelvora::test
