/*
 * Tests the backup screen as a user sees it: files are placed in the backups folder, buttons are
 * found by object name and clicked, and cards, labels, dialogs and the snack bar are read from the
 * window. Quitting and the file pickers are replaced by functions that record a code or return a
 * field, so a test neither ends the process nor opens a system dialog. Cards, dialogs and service
 * work arrive over several turns of the event loop, so a test waits for a state before checking
 * it. Where the busy state itself is the subject, a held pool keeps the service from finishing too
 * early.
 */
#include "backup_fixture.h"

#include "support/held_pool.h"
#include "support/qtry.h"
#include "ui/backup/backup_restore_screen.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/desk/desk_navigator.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

// Adds a window with the screen in it to the backup fixture. The lookups count only visible
// widgets, since one with the same name may be hidden or on its way out while the screen builds
// itself anew.
class BackupScreen : public BackupFixture {
  public:
    void SetUp() override {
        BackupFixture::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        BackupRestoreScreen::setQuitForTests([this](int code) { _quitCodes << code; });
        // Both pickers read their field when they are called, so a test sets _pickedFolder or
        // _pickedFile before the click.
        BackupRestoreScreen::setPickersForTests([this](const QString&) { return _pickedFolder; },
                                                [this] { return _pickedFile; });
    }
    void TearDown() override {
        // The window goes first, while the replaced functions are still in place. They are static
        // and point to this fixture, so they are cleared before it ends, and the base class
        // finishes last.
        _window.reset();
        BackupRestoreScreen::setQuitForTests({});
        BackupRestoreScreen::setPickersForTests({}, {});
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        BackupFixture::TearDown();
    }

    BackupRestoreScreen* open() {
        // Replaces the window of an earlier call, which deletes the old screen with it. The
        // pointer returned here is valid until the next open() or TearDown.
        _window = std::make_unique<QWidget>();
        _window->resize(520, 900);
        // Installed before the screen is made, so that its messages have a place to appear from
        // the start.
        SnackBarHost::install(_window.get());
        auto* screen = new BackupRestoreScreen(_window.get());
        screen->setGeometry(_window->rect());
        _window->show();
        return screen;
    }
    template <typename T = QWidget> T* shown(const QString& name) const {
        for (T* w : _window->findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // Returns the visible cards sorted by their position in the window. The layout is activated
    // first, because the positions of cards just added are not up to date until then.
    QList<QWidget*> cards() const {
        QList<QWidget*> out;
        for (QWidget* w : _window->findChildren<QWidget*>(QStringLiteral("br-card")))
            if (w->isVisible()) out << w;
        // In the order they show, top to bottom, whichever was made first.
        if (!out.isEmpty()) out.first()->parentWidget()->layout()->activate();
        std::stable_sort(out.begin(), out.end(), [this](QWidget* a, QWidget* b) {
            // The positions are mapped to the window, so that the comparison doesn't depend on
            // which parent a card has.
            return a->mapTo(_window.get(), QPoint()).y() < b->mapTo(_window.get(), QPoint()).y();
        });
        return out;
    }
    QString labelText(const char* name) const {
        const QLabel* l = shown<QLabel>(QString::fromLatin1(name));
        // The marker differs from any text the tests expect, so a missing label fails the
        // comparison and says why.
        return l ? l->text() : QStringLiteral("<not shown>");
    }
    // -1 while the button is not shown (the screen is between two builds).
    int enabled(const char* name) const {
        const QWidget* w = shown(QString::fromLatin1(name));
        // Gives 1 for enabled and 0 for disabled. A missing button therefore fails a check for 0
        // instead of passing as disabled.
        return w ? int(w->isEnabled()) : -1;
    }
    QString snack() const {
        const auto bars = _window->findChildren<TimedSnackBar*>();
        // Several bars can exist at once, and the last child is taken as the newest.
        return bars.isEmpty() ? QString() : bars.last()->message();
    }
    // Waits for the button, since it may belong to a dialog that the previous click is still
    // opening. QPushButton::click() does nothing on a disabled button, so a click during busy work
    // passes without effect.
    void click(const QString& name) {
        QPushButton* b = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (b = shown<QPushButton>(name)) != nullptr; }, 15000)) << name.toStdString();
        b->click();
    }
    // The interface language becomes part of the file name, which keeps the pictures of one state
    // in two languages apart.
    void shot(const QString& name) const {
        QDir().mkpath(screenshotFolder());
        _window->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("backup_restore_%1_%2.png")
                                                                   .arg(name, L10nService::instance().uiLanguage())));
    }

    std::unique_ptr<QWidget> _window;
    // Collects the codes in the order of the calls, so that a test can see both that a quit was
    // asked for and how often.
    QList<int> _quitCodes;
    QString _pickedFolder;
    QString _pickedFile;
};

// The unit is chosen from the byte count before rounding, in steps of a thousand: 999,999 bytes is
// still below a million and reads 1000 KB, and 999,999,999 reads 1000.0 MB. Gigabytes get two
// decimals, megabytes one. Times lose their seconds, and the year is padded to four digits, so 987
// reads 0987.
TEST(BackupScreenForms, SizesAndTimes) {
    const struct {
        qint64 bytes;
        const char* text;
    } sizes[] = {{0, "0 KB"},        {999'999, "1000 KB"},          {1'000'000, "1.0 MB"},
                 {999'999'999, "1000.0 MB"}, {2'500'000'000, "2.50 GB"}};
    for (const auto& s : sizes) EXPECT_EQ(BackupRestoreScreen::sizeText(s.bytes), QString::fromLatin1(s.text)) << s.bytes;
    EXPECT_EQ(BackupRestoreScreen::when(QDateTime(QDate(2025, 3, 7), QTime(9, 15, 59))), QStringLiteral("2025-03-07 09:15"));
    EXPECT_EQ(BackupRestoreScreen::when(QDateTime(QDate(987, 11, 30), QTime(23, 0))), QStringLiteral("0987-11-30 23:00"));
}

// A date that can't be parsed, such as "yesterday", counts as missing and becomes a dash, as does
// a missing device. A missing platform leaves empty brackets, and a missing file count reads 0.
TEST_F(BackupScreen, ConfirmationShowsDashesForWhatTheManifestLacks) {
    const struct {
        QVariantMap manifest;
        const char* firstLines;
    } cases[] = {
        {{{QStringLiteral("created"), QStringLiteral("2025-03-07T09:15:00.000000")},
          {QStringLiteral("device"), QStringLiteral("Desk")},
          {QStringLiteral("platform"), QStringLiteral("linux")},
          {QStringLiteral("files"), 12}},
         "Created: 2025-03-07 09:15\nFrom: Desk (linux)\n12 files\n"},
        {{{QStringLiteral("created"), QStringLiteral("yesterday")}}, "Created: -\nFrom: - ()\n0 files\n"},
        {{}, "Created: -\nFrom: - ()\n0 files\n"},
    };
    // Only the beginning is compared, so the wording after the file count can change without
    // breaking this test.
    for (const auto& c : cases)
        EXPECT_TRUE(BackupRestoreScreen::confirmationText(c.manifest).startsWith(QString::fromUtf8(c.firstLines)))
            << BackupRestoreScreen::confirmationText(c.manifest).toStdString();
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_TRUE(BackupRestoreScreen::confirmationText({}).startsWith(QStringLiteral("만든 때: -\n만든 기기: - ()\n파일 0개\n")));
}

// The button depends on the folder being there, not just on the preference: a stored path that no
// longer exists shows the standard folder and no button.
TEST_F(BackupScreen, DefaultFolderButtonOnlyWhileTheCustomFolderExists) {
    QTemporaryDir custom;
    struct Case {
        const char* name;
        std::optional<QString> pref;
        bool button;
        QString folder;
    };
    const Case cases[] = {
        {"no custom folder", std::nullopt, false, backups()},
        {"custom folder", custom.path(), true, custom.path()},
        {"vanished folder", custom.path() + QStringLiteral("/gone"), false, backups()},
    };
    for (const Case& c : cases) {
        if (c.pref)
            prefs().setString(QStringLiteral("backup_dir_custom"), *c.pref);
        else
            prefs().remove(QStringLiteral("backup_dir_custom"));
        // Each case gets a new screen, so the stored folder is read again.
        open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown<QLabel>(QStringLiteral("br-folder")) != nullptr; }, 15000));
        // The label may be visible before it has its final text, so the comparison is repeated
        // until it matches or time runs out.
        QTRY_COMPARE_WITH_TIMEOUT(labelText("br-folder"), QStringLiteral("Folder: ") + c.folder, 15000);
        EXPECT_EQ(shown(QStringLiteral("br-default-folder")) != nullptr, c.button) << c.name;
        // No automatic backup has run, so both copies show a dash in place of a time.
        EXPECT_EQ(labelText("br-slots"), QStringLiteral("Copy 1 - · Copy 2 -")) << c.name;
        EXPECT_NE(shown(QStringLiteral("br-empty")), nullptr) << c.name;
    }
}

TEST_F(BackupScreen, BacksUpListsNewestFirstAndDeletesAfterAsking) {
    write(QStringLiteral("Documents/a.txt"), "a");
    BackupRestoreScreen* screen = open();
    click(QStringLiteral("br-backup-now"));
    // Busy: the button says so and the card buttons and loading wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service().busy(); }, 15000) || !cards().isEmpty());
    // The backup of one small file can end at any moment, so the busy checks run only while the
    // service still reports work.
    if (service().busy()) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return enabled("br-backup-now") == 0 || !service().busy(); }, 15000));
        // Asked again, because the wait above also ends when the work does.
        if (service().busy()) {
            EXPECT_EQ(enabled("br-load"), 0);
            EXPECT_EQ(enabled("br-books"), 0);
            // The automatic backup switch and the choice of folder stay usable during a backup.
            EXPECT_EQ(enabled("br-auto"), 1);
            EXPECT_EQ(enabled("br-choose-folder"), 1);
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards().size() == 1 && !service().busy(); }, 30000));
    QTRY_COMPARE_WITH_TIMEOUT(snack(), QStringLiteral("Backup created — use Export to keep it on Drive, iCloud or a computer"), 15000);
    EXPECT_EQ(shown(QStringLiteral("br-empty")), nullptr);
    // A single byte is no archive, but the list still shows a card for it: a card needs the file,
    // not valid content.
    const QString older = writeAt(QDir(backups()).filePath(QStringLiteral("QRV_Auto_1.qrvbak")), "x");
    {
        QFile f(older);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Three days back puts this card below the backup just made, which is why the checks use
        // the last card.
        f.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime);
    }
    (void)screen->_reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards().size() == 2; }, 15000));
    EXPECT_EQ(cards().last()->property("backupPath").toString(), older);

    // Delete asks first; Cancel keeps the file.
    QPushButton* del = cards().last()->findChild<QPushButton*>(QStringLiteral("br-delete-button"));
    del->click();
    click(QStringLiteral("br-delete-no"));
    // Waits for the first dialog to go, so that the next click can only find the buttons of the
    // second one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("br-delete")) == nullptr; }, 15000));
    EXPECT_TRUE(QFileInfo::exists(older));
    // The card is looked up again instead of reusing the old button, which would dangle if the
    // list had been rebuilt.
    cards().last()->findChild<QPushButton*>(QStringLiteral("br-delete-button"))->click();
    click(QStringLiteral("br-delete-yes"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards().size() == 1; }, 15000));
    EXPECT_FALSE(QFileInfo::exists(older));
}

// A rebuild keeps the card of a backup whose file is as it was, makes cards for new and changed
// ones, drops those of files that went, and shows them newest first, also while cards of the
// first build are still coming in.
TEST_F(BackupScreen, ARebuildKeepsUnchangedCardsAndFollowsTheFolder) {
    const QDateTime base = QDateTime::currentDateTime().addDays(-40);
    // Writes the backup numbered n and dates it the given number of days after base. Since base
    // lies 40 days back, even the newest one used here, day 35, is in the past.
    const auto put = [&](int n, const QByteArray& bytes, int days) {
        const QString path = writeAt(QDir(backups()).filePath(QStringLiteral("QRV_%1.qrvbak").arg(n)), bytes);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(base.addDays(days), QFileDevice::FileModificationTime);
        return path;
    };
    QStringList paths;
    for (int i = 0; i < 30; ++i) paths.prepend(put(i, "x", i)); // newest first
    BackupRestoreScreen* screen = open();
    // Rebuilt before the later cards came: they still come, once each.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cards().isEmpty(); }, 15000));
    // Called as soon as the first card is visible, when others may still be due. Comparing the
    // whole list below would show a card that is missing, doubled or out of order.
    screen->rebuild();
    const auto shownPaths = [&] {
        QStringList out;
        for (QWidget* c : cards()) out << c->property("backupPath").toString();
        return out;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPaths() == paths; }, 15000)) << shownPaths().join(u',').toStdString();
    // Remembers which widget stood for which file, so that the test can tell a kept card from one
    // made anew with the same content.
    QHash<QString, QWidget*> before;
    for (QWidget* c : cards()) before.insert(c->property("backupPath").toString(), c);

    // The list runs from number 29 down to 0, so index 5 is number 24, the one rewritten next, and
    // index 10 is number 19.
    const QString changed = paths[5];
    put(24, QByteArray(3'000'000, 'y'), 24);   // same name and time, another size
    QFile::remove(paths[10]);
    const QString fresh = put(99, "z", 35);
    QStringList want = paths;
    // Removed before the new path is put in front, since prepending would shift index 10 to
    // another file. The new file is dated day 35, later than day 29, so it belongs first.
    want.removeAt(10);
    want.prepend(fresh);
    (void)screen->_reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPaths() == want; }, 15000)) << shownPaths().join(u',').toStdString();
    for (QWidget* c : cards()) {
        const QString path = c->property("backupPath").toString();
        // The new and the changed file must have a widget that was not there before; the others
        // must still have the very same one.
        if (path == fresh || path == changed) {
            EXPECT_FALSE(before.values().contains(c)) << path.toStdString();
        } else {
            EXPECT_EQ(before.value(path), c) << "kept: " << path.toStdString();
        }
        QStringList texts;
        for (QLabel* l : c->findChildren<QLabel*>()) texts << l->text();
        // The rewritten file has 3,000,000 bytes and reads 3.0 MB. The others have a single byte,
        // which this screen shows as 0 KB.
        EXPECT_TRUE(texts.join(u'|').contains(path == changed ? QStringLiteral("3.0 MB") : QStringLiteral("0 KB")))
            << path.toStdString() << " " << texts.join(u'|').toStdString();
    }
    // Busy: the kept cards' buttons wait as well as the new ones.
    EXPECT_EQ(cards().first()->findChild<QPushButton*>(QStringLiteral("br-restore"))->isEnabled(), !service().busy());
}

// A backup more changes only the cards: the part above them stays. A change of what that part
// shows still reaches it, and work that starts or ends reaches every card, the kept ones too.
TEST_F(BackupScreen, ABackupMoreTouchesOnlyTheCardsAndAChangeOfStateReachesEveryPart) {
    for (int i = 0; i < 20; ++i) writeAt(QDir(backups()).filePath(QStringLiteral("QRV_%1.qrvbak").arg(i)), "x");
    BackupRestoreScreen* screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards().size() == 20; }, 15000));
    // The guarded pointer becomes null if the button is deleted, so it can prove that the part
    // above the cards was not built again.
    const QPointer<QWidget> header = shown(QStringLiteral("br-backup-now"));
    ASSERT_TRUE(header);
    writeAt(QDir(backups()).filePath(QStringLiteral("QRV_new.qrvbak")), "y");
    (void)screen->_reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards().size() == 21; }, 15000));
    // Widgets given to deleteLater() are deleted only when this event is handled. Sending it now
    // makes sure that a replaced button would really be gone before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(header && header->isVisible());

    // Returns how many card buttons are not in the wanted state, so 0 means that they all are, on
    // the kept cards as well as on the new one.
    const auto buttonsEnabled = [&](bool on) {
        int wrong = 0;
        for (QWidget* c : cards())
            for (const QPushButton* b : c->findChildren<QPushButton*>()) wrong += b->isEnabled() != on;
        return wrong;
    };
    {
        // The staging cannot start on a held pool: the service stays busy while the screen is looked at.
        HeldPool held;
        auto staging = service().stage(QDir(backups()).filePath(QStringLiteral("QRV_3.qrvbak")));
        ASSERT_TRUE(service().busy());
        EXPECT_EQ(enabled("br-backup-now"), 0);
        EXPECT_EQ(enabled("br-load"), 0);
        EXPECT_EQ(buttonsEnabled(false), 0);
        // The pool has to be released before the wait, or the staging could not run and the wait
        // would use up its 30 seconds.
        held.release();
        EXPECT_NE(awaitTask(std::move(staging), 30000), QStringLiteral("ok"));   // not a backup
    }
    ASSERT_FALSE(service().busy());
    EXPECT_EQ(enabled("br-backup-now"), 1);
    EXPECT_EQ(buttonsEnabled(true), 0);

    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // The language change needs a full rebuild: the button above the cards must get its Korean
    // text, and the number of cards must stay at 21.
    screen->rebuild();
    const auto* backupNow = shown<QPushButton>(QStringLiteral("br-backup-now"));
    ASSERT_NE(backupNow, nullptr);
    EXPECT_EQ(backupNow->text(), QStringLiteral("지금 백업 만들기"));
    EXPECT_EQ(cards().size(), 21);
}

// A card's lines keep the height their text needs at the width they get: narrowed, the name wraps;
// with another font, the lines are measured again.
TEST_F(BackupScreen, ACardsLinesWrapAsTheWindowNarrowsAndFollowAFontChange) {
    // The name is long and has spaces, so a narrow card has places to break it.
    writeAt(QDir(backups()).filePath(QStringLiteral("QRV Backup 20250307 0915 from the old phone.qrvbak")), "x");
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cards().isEmpty(); }, 15000));
    // Measures the same text and font in an ordinary label, which serves as the reference for the
    // height a card's line reports.
    const auto plainHeight = [](const QLabel* l, int width) {
        QLabel plain(l->text());
        plain.setWordWrap(true);
        plain.setFont(l->font());
        return plain.heightForWidth(width);
    };
    const auto lines = [&] { return cards().first()->findChildren<QLabel*>(); };
    // A card has two text lines, and the first is the name.
    ASSERT_EQ(lines().size(), 2);
    QLabel* name = lines().first();
    const int wide = name->height();
    // Going back to 520 matters as much as narrowing: a height kept from the narrow width would
    // show up in the third round.
    for (const int width : {520, 170, 520}) {
        _window->resize(width, 900);
        // No layout ties the screen to the window, so it has to be given the new size by hand.
        _window->findChild<BackupRestoreScreen*>()->setGeometry(_window->rect());
        QCoreApplication::processEvents();
        cards().first()->layout()->activate();
        for (QLabel* l : lines()) EXPECT_EQ(l->heightForWidth(l->width()), plainHeight(l, l->width())) << width << " " << l->text().toStdString();
        if (width == 170) EXPECT_GT(name->height(), wide) << "the name wraps when narrow";
        else EXPECT_EQ(name->height(), wide);
    }
    const int before = name->heightForWidth(name->width());
    QFont bigger = name->font();
    // Doubling works because the label's font is sized in pixels; for a font sized in points
    // pixelSize() would be -1.
    bigger.setPixelSize(bigger.pixelSize() * 2);
    name->setFont(bigger);
    EXPECT_EQ(name->heightForWidth(name->width()), plainHeight(name, name->width()));
    // The width is unchanged, so only a new measurement with the larger font can give a greater
    // height.
    EXPECT_GT(name->heightForWidth(name->width()), before);
}

// Walks the whole restore twice: once refused and then accepted but put off, once accepted with
// the restart. Staging only prepares the restore, which then waits, and hasPending() tells whether
// something is waiting.
TEST_F(BackupScreen, RestoreAsksStagesShowsTheWaitingCardAndRestartsByAQuit) {
    write(QStringLiteral("Documents/a.txt"), "a");
    // Made directly through the service before the screen opens, so the card is there from the
    // first listing.
    const std::optional<QString> made = create(std::nullopt, QStringLiteral("Desk"));
    ASSERT_TRUE(made);
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards().size() == 1; }, 15000));
    cards().first()->findChild<QPushButton*>(QStringLiteral("br-restore"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("br-confirm")) != nullptr; }, 15000));
    click(QStringLiteral("br-confirm-no"));   // nothing staged
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("br-confirm")) == nullptr; }, 15000));
    EXPECT_FALSE(service().hasPending());

    cards().first()->findChild<QPushButton*>(QStringLiteral("br-restore"))->click();
    click(QStringLiteral("br-confirm-yes"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("br-ready")) != nullptr; }, 30000));
    EXPECT_TRUE(service().hasPending());
    // The ready dialog stays on a press beside it.
    QTest::keyClick(ModalOverlay::of(shown(QStringLiteral("br-ready"))), Qt::Key_Escape);
    EXPECT_NE(shown(QStringLiteral("br-ready")), nullptr);
    click(QStringLiteral("br-ready-no"));   // Later
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("br-ready")) == nullptr; }, 15000));
    // Putting the restart off keeps the prepared restore, and the page shows that with its own
    // card. Nothing has asked to quit so far.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("br-waiting")) != nullptr; }, 15000));
    EXPECT_TRUE(_quitCodes.isEmpty());

    // A restore can be started again while one is already waiting, and it leads through the same
    // two dialogs.
    cards().first()->findChild<QPushButton*>(QStringLiteral("br-restore"))->click();
    click(QStringLiteral("br-confirm-yes"));
    click(QStringLiteral("br-ready-yes"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !_quitCodes.isEmpty(); }, 15000));
    // Exactly one quit with code 0: the earlier answer "later" must not have added one.
    EXPECT_EQ(_quitCodes, QList<int>{0});

    // The replaced quit only recorded its code, so the page is still there and the waiting restore
    // can be dropped.
    click(QStringLiteral("br-waiting-cancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("br-waiting")) == nullptr; }, 15000));
    EXPECT_FALSE(service().hasPending());
}

TEST_F(BackupScreen, ALoadedFileThatIsNoBackupIsRefusedAndNothingIsStaged) {
    // The file lies outside the backups folder, so it can only be reached through the picker and
    // gets no card.
    _pickedFile = writeAt(docPath(QStringLiteral("elsewhere/no.qrvbak")), "no zip");
    open();
    click(QStringLiteral("br-load"));
    QTRY_COMPARE_WITH_TIMEOUT(snack(), QStringLiteral("Not a Orvendale backup (.qrvbak)"), 15000);
    EXPECT_EQ(shown(QStringLiteral("br-confirm")), nullptr);
    // The refusal must come before anything is written, so not even the folder for a waiting
    // restore may exist.
    EXPECT_FALSE(QFileInfo::exists(docPath(QStringLiteral("_restore_pending"))));

    QTemporaryDir custom;
    _pickedFolder = custom.path();
    click(QStringLiteral("br-choose-folder"));
    QTRY_COMPARE_WITH_TIMEOUT(labelText("br-folder"), QStringLiteral("Folder: ") + custom.path(), 15000);
    EXPECT_EQ(prefs().getString(QStringLiteral("backup_dir_custom")), custom.path());
    click(QStringLiteral("br-default-folder"));
    QTRY_COMPARE_WITH_TIMEOUT(labelText("br-folder"), QStringLiteral("Folder: ") + backups(), 15000);
    // Going back to the standard folder removes the key instead of storing that folder's path.
    EXPECT_FALSE(prefs().contains(QStringLiteral("backup_dir_custom")));
}

TEST_F(BackupScreen, TheBackButtonAndEscBothLeaveThePage) {
    // The window is built by hand instead of with open(), because leaving a page needs a navigator
    // with a home page to return to.
    _window = std::make_unique<QWidget>();
    _window->resize(520, 900);
    auto* column = new QVBoxLayout(_window.get());
    auto* nav = new DeskNavigator(new QWidget, _window.get());
    column->addWidget(nav);
    _window->show();
    // The second round opens the page again on the same navigator, so it also shows that the first
    // way out left it in working order.
    for (const bool byEsc : {false, true}) {
        (void)showBackupRestore(nav->home());
        ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<BackupRestoreScreen*>(nav->top()) != nullptr; }, 15000));
        auto* screen = qobject_cast<BackupRestoreScreen*>(nav->top());
        if (byEsc)
            QTest::keyClick(screen, Qt::Key_Escape);
        else
            screen->findChild<QToolButton*>(QStringLiteral("br-back"))->click();
        // Success is measured by the navigator showing its home page again, not by the old screen,
        // which may be deleted by then.
        EXPECT_TRUE(QTest::qWaitFor([&] { return nav->top() == nav->home(); }, 15000)) << byEsc;
    }
}

// Runs the same test body once per language and keeps the helpers of the screen fixture.
class BackupScreenShots : public BackupScreen, public ::testing::WithParamInterface<const char*> {};


// Takes a picture of each state in the order a user would meet them: empty, busy, list,
// confirmation, ready and waiting. Each step needs the state that the one before it left behind.
TEST_P(BackupScreenShots, EveryStateInItsLanguage) {
    L10nService::instance().setLocaleByCode(QString::fromLatin1(GetParam()));
    write(QStringLiteral("Documents/a.txt"), "a");
    BackupRestoreScreen* screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("br-empty")) != nullptr; }, 15000));
    shot(QStringLiteral("empty"));
    // A backup of one small file could otherwise end inside create(), before the page shows it busy.
    HeldPool held;
    auto making = service().create(QStringLiteral("Desk"));
    ASSERT_TRUE(service().busy());
    // The backup was started on the service and not by the button, so this also shows that the
    // screen follows work it didn't start itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("br-progress")) != nullptr; }, 15000));
    EXPECT_EQ(enabled("br-backup-now"), 0);
    EXPECT_EQ(enabled("br-load"), 0);
    shot(QStringLiteral("busy"));
    held.release();
    // Waits for the backup and checks that it returned a path. The reload after it brings the new
    // file into the list.
    ASSERT_TRUE(awaitTask(std::move(making), 30000));
    (void)screen->_reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards().size() == 1; }, 15000));
    shot(QStringLiteral("list"));
    cards().first()->findChild<QPushButton*>(QStringLiteral("br-restore"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("br-confirm")) != nullptr; }, 15000));
    shot(QStringLiteral("confirm"));
    click(QStringLiteral("br-confirm-yes"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("br-ready")) != nullptr; }, 30000));
    EXPECT_NE(shown(QStringLiteral("br-waiting")), nullptr);   // the page behind the dialog is whole
    shot(QStringLiteral("ready"));
    click(QStringLiteral("br-ready-no"));
    // Both conditions are needed, since the waiting card is already visible behind the dialog and
    // alone would not show that the dialog has closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("br-waiting")) != nullptr && shown(QStringLiteral("br-ready")) == nullptr; }, 15000));
    shot(QStringLiteral("waiting"));
}

INSTANTIATE_TEST_SUITE_P(Languages, BackupScreenShots, ::testing::Values("en", "ko"));

} // namespace
} // namespace zelvora::test
