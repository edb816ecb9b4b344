/*
 * Works through the settings sheet as a user would: the app lock switch, theme chips, preference
 * switches, network mode, navigation rows and version chip. A test opens the sheet, clicks, waits
 * for whatever runs asynchronously, and then compares the sheet with the home state and the stored
 * preferences. The helpers sheet() and openDialog() search again on each call, so their result
 * changes as overlays close. Two tests at the end call static text functions and need no window.
 */
#include "settings_sheet_fixture.h"
#include "repositories/email_account_repository.h"
#include "ui/mail/email_accounts_list_dialog.h"

#include "services/shell/signal_wait.h"
#include "support/animations_settled.h"
#include "ui/backup/backup_restore_screen.h"
#include "ui/records/my_records_sheet.h"
#include "ui/research/research_db_panel.h"
#include "util/crypto/password_hash.h"
#include "ui/glossary/domain_glossary_dialog.h"
#include "ui/glossary/glossary_dialog.h"
#include "ui/lock/app_lock_screen.h"
#include "ui/settings/about_license_screen.h"
#include "ui/settings/ai_settings_dialog.h"
#include "ui/settings/device_sync_page.h"
#include "ui/reader/language_picker_sheet.h"
#include "ui/reader/viewer_settings_sheet.h"

#include <QCoreApplication>
#include <QTimer>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class SettingsSheet : public SettingsSheetFixture {
  protected:
    // Answers the set dialog once it is open.
    void answerSetDialog(const QString& first, const QString& second) {
        // The dialog opens some time after the click on the switch, so its absence is not an error
        // until the wait runs out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return openDialog<AppPasswordSetDialog>() != nullptr; }, 15000));
        AppPasswordSetDialog* d = openDialog<AppPasswordSetDialog>();
        d->firstField()->setText(first);
        d->secondField()->setText(second);
        click(d->setButton());
    }
    // Like answerSetDialog, but for the dialog that asks for the existing password.
    void answerAskDialog(const QString& text) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return openDialog<AppPasswordAskDialog>() != nullptr; }, 15000));
        AppPasswordAskDialog* d = openDialog<AppPasswordAskDialog>();
        d->field()->setText(text);
        click(d->okButton());
    }
    // The switch is disabled while a change is in progress, so being enabled again marks the end
    // of it, whether the change went through or not. Call this before checking the result.
    void waitLockSwitchIdle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() && sheet()->lockSwitch()->isEnabled(); }, 20000));
    }
};

// Takes one dialog through both of its errors before it succeeds, so it also shows that a rejected
// entry can be corrected in place.
TEST_F(SettingsSheet, TurningTheLockOnAsksForANewPasswordFirst) {
    openSheet();
    EXPECT_FALSE(sheet()->lockSwitch()->isChecked());
    click(sheet()->lockSwitch());
    EXPECT_FALSE(sheet()->lockSwitch()->isChecked()) << "the switch waits for the dialog";
    answerSetDialog(QStringLiteral("abc"), QStringLiteral("abc"));
    // Three characters are too few even though both fields agree, so the dialog has to be still
    // open and can be used again.
    AppPasswordSetDialog* d = openDialog<AppPasswordSetDialog>();
    ASSERT_NE(d, nullptr) << "three characters keep the dialog open";
    EXPECT_EQ(d->errorText(), QStringLiteral("4자 이상으로 정하세요"));
    // Both entries now have four characters and pass the length rule, so the error can only be
    // about the difference.
    d->firstField()->setText(QStringLiteral("abcd"));
    d->secondField()->setText(QStringLiteral("abce"));
    click(d->setButton());
    EXPECT_EQ(d->errorText(), QStringLiteral("두 번 입력한 것이 다릅니다"));
    d->secondField()->setText(QStringLiteral("abcd"));
    click(d->setButton());
    waitLockSwitchIdle();
    EXPECT_EQ(openDialog<AppPasswordSetDialog>(), nullptr);
    EXPECT_TRUE(sheet()->lockSwitch()->isChecked());
    EXPECT_TRUE(home->state().requireUnlock);
    EXPECT_EQ(prefs().getBool(QStringLiteral("wqm_require_unlock")), true);
    // Reads the stored hash back and checks its form. A missing key becomes an empty string here
    // instead of a failed access.
    EXPECT_EQ(PasswordHash::formOf(prefs().getString(QStringLiteral("vq_pw_hash")).value_or(QString())),
              PasswordHash::Form::pbkdf2);
    EXPECT_FALSE(home->state().locked) << "turning the lock on does not lock at once";
}

TEST_F(SettingsSheet, CancellingTheNewPasswordWritesNothing) {
    openSheet();
    click(sheet()->lockSwitch());
    ASSERT_TRUE(QTest::qWaitFor([&] { return openDialog<AppPasswordSetDialog>() != nullptr; }, 15000));
    click(openDialog<AppPasswordSetDialog>()->cancelButton());
    waitLockSwitchIdle();
    EXPECT_FALSE(sheet()->lockSwitch()->isChecked());
    // Asks whether the keys exist, not what they hold: cancelling must not even store a false.
    EXPECT_FALSE(prefs().contains(QStringLiteral("wqm_require_unlock")));
    EXPECT_FALSE(prefs().contains(QStringLiteral("vq_pw_hash")));
    EXPECT_FALSE(prefs().contains(QStringLiteral("vq_pw_salt")));
}

TEST_F(SettingsSheet, TurningTheLockOffNeedsTheRightPasswordAndForgetsIt) {
    // The password and the flag are stored before the window is shown, so the home page starts out
    // locked.
    awaitTask(AppLockService::instance().setPassword(QStringLiteral("open 4")), 20000);
    AppLockService::instance().setRequireUnlock(true);
    showFramed();
    // Past the lock screen first.
    ASSERT_TRUE(home->state().locked);
    ASSERT_NE(home->lockScreen(), nullptr);
    home->lockScreen()->passwordField()->setText(QStringLiteral("open 4"));
    click(home->lockScreen()->unlockButton());
    // The password check runs asynchronously, so the lock opens some time after the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home->state().locked; }, 20000));
    drainEvents();
    openSheet();
    EXPECT_TRUE(sheet()->lockSwitch()->isChecked());

    click(sheet()->lockSwitch());
    // A wrong answer that is the beginning of the right one, "open" against "open 4", so a
    // comparison of only the first characters would be noticed.
    answerAskDialog(QStringLiteral("open"));
    waitLockSwitchIdle();
    EXPECT_TRUE(sheet()->lockSwitch()->isChecked());
    EXPECT_EQ(snackText(), QStringLiteral("비밀번호가 맞지 않습니다"));
    // A failed attempt keeps the hash; otherwise the second attempt would have nothing to compare
    // with.
    EXPECT_TRUE(prefs().contains(QStringLiteral("vq_pw_hash")));

    click(sheet()->lockSwitch());
    answerAskDialog(QStringLiteral("open 4"));
    waitLockSwitchIdle();
    EXPECT_FALSE(sheet()->lockSwitch()->isChecked());
    EXPECT_FALSE(home->state().requireUnlock);
    // The flag remains in the store as false, while the hash and the salt are removed entirely.
    EXPECT_EQ(prefs().getBool(QStringLiteral("wqm_require_unlock")), false);
    EXPECT_FALSE(prefs().contains(QStringLiteral("vq_pw_hash")));
    EXPECT_FALSE(prefs().contains(QStringLiteral("vq_pw_salt")));
}

TEST_F(SettingsSheet, ThemeChipsSetLightOrEink) {
    // Starts from a mode that has no chip of its own, set before the sheet opens so that the chips
    // are built from it.
    appSettings().setThemeMode(QStringLiteral("sepia"));
    openSheet();
    EXPECT_TRUE(sheet()->colorChip()->isChecked()) << "any mode but e-ink shows the colour chip";
    EXPECT_FALSE(sheet()->einkChip()->isChecked());
    // The chip is already checked, but the click still has to act: it turns "sepia" into "light".
    click(sheet()->colorChip());
    EXPECT_EQ(appSettings().themeMode(), QStringLiteral("light"));
    EXPECT_EQ(prefs().getString(QStringLiteral("themeMode")), QStringLiteral("light"));
    click(sheet()->einkChip());
    EXPECT_EQ(appSettings().themeMode(), QStringLiteral("eink"));
    EXPECT_TRUE(sheet()->einkChip()->isChecked());
    EXPECT_FALSE(sheet()->colorChip()->isChecked());
}

TEST_F(SettingsSheet, SuggestionAndMinutesSwitchesStoreTheirPreferences) {
    openSheet();
    EXPECT_FALSE(sheet()->suggestionSwitch()->isChecked());
    click(sheet()->suggestionSwitch());
    EXPECT_TRUE(SugLang::enabled());
    EXPECT_EQ(prefs().getBool(QStringLiteral("sug_third_party")), true);
    EXPECT_TRUE(sheet()->suggestionSwitch()->isChecked());

    // Minutes are on by default, and the menu entry exists at first; without these two checks its
    // absence later would prove nothing.
    ASSERT_TRUE(sheet()->minutesSwitch()->isChecked());
    ASSERT_NE(menu()->row(QStringLiteral("minutes")), nullptr);
    // Has to exist before the click, since a spy records only signals sent after its creation.
    QSignalSpy sideRebuilt(&vqDeskSide(), &VqDeskSide::changed);
    click(sheet()->minutesSwitch());
    EXPECT_EQ(prefs().getBool(QStringLiteral("opt_minutes")), false);
    EXPECT_FALSE(home->state().minutes);
    EXPECT_FALSE(sheet()->minutesSwitch()->isChecked());
    // Asks for at least one signal, as one click may cause more than one rebuild.
    EXPECT_GE(sideRebuilt.count(), 1);
    // The menu is fetched again because the rebuild may have replaced the object used above.
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(menu()->row(QStringLiteral("minutes")), nullptr) << "the key menu is built again without the entry";
}

// Covers the time before the answer, the answer itself, two choices and a second opening. The
// lambdas refer to the locals below, which live until the test ends.
TEST_F(SettingsSheet, NetworkModeShowsLocalUntilReadAndStoresTheChoice) {
    QStringList stored;
    bool answered = false;
    int reads = 0;
    // The test lets the read answer only after it has looked at the sheet, so a slow machine
    // cannot answer first.
    QTimer release;
    // Fires once per start, and nothing starts it until the test does, so the read stays suspended
    // until then.
    release.setSingleShot(true);
    SettingsNetMode::connectBackend(
        {[&]() -> QCoro::Task<QString> {
             ++reads;
             SignalWait released;
             released.endOn(&release, &QTimer::timeout);
             co_await released;
             // Set just before the mode is handed back, so a true value means the read got past
             // the timer, not that the sheet has already shown the result.
             answered = true;
             co_return QStringLiteral("cell_text");
         },
         [&](QString mode) -> QCoro::Task<> {
             stored << mode;
             co_return;
         }});
    openSheet();
    EXPECT_TRUE(sheet()->netRadio(QStringLiteral("local"))->isChecked()) << "local until the mode is read";
    release.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 15000));
    // Gives the sheet time to take over the mode after the flag was set.
    drainEvents();
    EXPECT_TRUE(sheet()->netRadio(QStringLiteral("cell_text"))->isChecked());
    EXPECT_EQ(home->state().netMode, QStringLiteral("cell_text"));

    click(sheet()->netRadio(QStringLiteral("cell_all")));
    click(sheet()->netRadio(QStringLiteral("local")));
    // Both choices arrive at the backend, in the order of the clicks, including the return to
    // "local".
    EXPECT_EQ(stored, (QStringList{"cell_all", "local"}));
    EXPECT_EQ(home->state().netMode, QStringLiteral("local"));

    // Opened again, the sheet shows the last choice without asking.
    answered = false;
    // Closes the sheet without a result, so that openSheet below builds a new one.
    ModalOverlay::finishFrom(sheet(), {});
    drainEvents();
    openSheet();
    EXPECT_TRUE(sheet()->netRadio(QStringLiteral("local"))->isChecked());
    // Fires the timer a second time to let any new read finish. If the flag is still false after
    // that, no read was waiting, which is more certain than checking at once. The spy is made
    // before the start so that the timeout cannot be missed.
    QSignalSpy fired(&release, &QTimer::timeout);
    release.start(0);
    ASSERT_TRUE(fired.wait(15000));
    drainEvents();
    EXPECT_FALSE(answered);
    EXPECT_EQ(reads, 1) << "the mode was read once";
}

// SetUp connects a backend without functions, so there is nowhere to read or store a mode. The
// radios are disabled, but "local" is still shown as the mode in force.
TEST_F(SettingsSheet, WithoutTheSyncPolicyNoModeCanBeChosen) {
    openSheet();
    for (const QString& mode : SettingsNetMode::modes()) EXPECT_FALSE(sheet()->netRadio(mode)->isEnabled()) << mode.toStdString();
    EXPECT_TRUE(sheet()->netRadio(QStringLiteral("local"))->isChecked());
}

// Runs through the rows in one window. After each one the opened screen or overlay has to be
// removed before openSheet is called again, because the sheet is reached from the home page: pages
// go by popToFirst, overlays by finish.
TEST_F(SettingsSheet, NavigationRowsCloseTheSheetAndOpenTheirScreens) {
    openSheet();
    click(sheet()->row(QStringLiteral("glossary")));
    EXPECT_EQ(sheet(), nullptr);
    // top() is tested before use, so a moment without a page only makes the wait go on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() && nav->top()->findChild<GlossaryDialog*>(); }, 15000));
    nav->popToFirst();
    drainEvents();
    // The mail accounts row opens the accounts list, read from the workspace; Escape closes it.
    openSheet();
    click(sheet()->row(QStringLiteral("mailAccounts")));
    EXPECT_EQ(sheet(), nullptr);
    EmailAccountsListDialog* accounts = nullptr;
    // Stores the found dialog while waiting, so the lines below use the same one, and waits for it
    // to be visible, not merely created.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (accounts = root->findChild<EmailAccountsListDialog*>()) && accounts->isVisible(); }, 15000));
    EXPECT_TRUE(EmailAccountRepository::instance().loaded());
    EXPECT_NE(accounts->findChild<QWidget*>(QStringLiteral("emailAccountsEmpty")), nullptr);
    QTest::keyClick(accounts, Qt::Key_Escape);
    // Waits until the dialog is no longer a child of the window, not just hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->findChild<EmailAccountsListDialog*>() == nullptr; }, 15000));
    EXPECT_EQ(topPlain(), nullptr);
    nav->popToFirst();
    drainEvents();
    openSheet();
    click(sheet()->row(QStringLiteral("myRecords")));
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->findChild<MyRecordsSheet*>() != nullptr; }, 15000))
        << "the My Records row opens its sheet, not a plain page";
    // The records sheet is an overlay above the page, so popToFirst would not remove it.
    for (auto* o : root->findChildren<ModalOverlay*>()) o->finish();
    drainEvents();
    openSheet();
    click(sheet()->row(QStringLiteral("researchDbs")));
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openDialog<ResearchDbPanel>() != nullptr; }, 30000))
        << "the research databases row opens their manager";
    // The panel sits inside an overlay, and it is the overlay that has to be finished.
    ModalOverlay::of(openDialog<ResearchDbPanel>())->finish();
    drainEvents();
    openSheet();
    click(sheet()->row(QStringLiteral("domain")));
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() && nav->top()->findChild<DomainGlossaryDialog*>(); }, 15000))
        << "the domain row opens the domain glossary dialog";
    nav->popToFirst();
    drainEvents();
    openSheet();
    click(sheet()->row(QStringLiteral("sync")));
    EXPECT_EQ(sheet(), nullptr);
    // No wait here or for the backup row: the page is already on top when click returns, as click
    // handles the pending events.
    ASSERT_NE(qobject_cast<DeviceSyncPage*>(nav->top()), nullptr) << "the device-sync screen itself";
    nav->popToFirst();
    drainEvents();
    openSheet();
    click(sheet()->row(QStringLiteral("backup")));
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_NE(qobject_cast<BackupRestoreScreen*>(nav->top()), nullptr) << "the backup and restore screen itself";
    nav->popToFirst();
    drainEvents();
    openSheet();
    click(sheet()->row(QStringLiteral("ai")));
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_NE(root->findChild<AiSettingsDialog*>(), nullptr) << "the AI row opens the AI settings dialog";
    for (auto* o : root->findChildren<ModalOverlay*>()) o->finish();
    drainEvents();
    openSheet();
    click(sheet()->row(QStringLiteral("about")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<AboutLicenseScreen*>(nav->top()) != nullptr; }, 15000));
    nav->popToFirst();
    openSheet();
    click(sheet()->row(QStringLiteral("viewer")));
    EXPECT_NE(root->findChild<ViewerSettingsSheet*>(), nullptr);
    for (auto* o : root->findChildren<ModalOverlay*>()) o->finish();
    drainEvents();
    openSheet();
    click(sheet()->row(QStringLiteral("language")));
    EXPECT_NE(root->findChild<LanguagePickerSheet*>(), nullptr);
}

TEST_F(SettingsSheet, RowsInTheirOrderWithTheirTexts) {
    openSheet();
    // The list fixes both the set of rows and their order from top to bottom, so a new or moved
    // row has to be entered here.
    EXPECT_EQ(sheet()->rowIds(), (QStringList{"sync", "backup", "myRecords", "researchDbs", "language", "about",
                                              "mailAccounts", "viewer", "ai", "glossary", "domain"}));
    // Reads the label the user sees, not a property of the row.
    const auto title = [&](const char* id) {
        return sheet()->row(QString::fromLatin1(id))->findChild<QLabel*>(QStringLiteral("settingsRowTitle"))->text();
    };
    EXPECT_EQ(title("backup"), QStringLiteral("백업 · 복원"));
    EXPECT_EQ(title("about"), QStringLiteral("정보 · 라이선스"));
    EXPECT_EQ(title("sync"), tr("lsy_title"));
    EXPECT_EQ(sheet()->closeButton()->toolTip(), QStringLiteral("닫기"));
    click(sheet()->closeButton());
    EXPECT_EQ(sheet(), nullptr);
}

// The rows agree with a non-negative remainder by 1000: 1000574 gives 574, 1001 gives 1 without
// leading zeros, and -1 gives 999. Where the remainder is 0, as for 1000 and 2000, the number is
// shown in full, and text that is not a number is returned as it is.
TEST(SettingsVersionChip, BuildNumbersKeepTheirLastThreeDigits) {
    const std::pair<const char*, const char*> builds[] = {
        {"574", "574"}, {"1000", "1000"}, {"1001", "1"}, {"1000574", "574"}, {"2000", "2000"},
        {"abc", "abc"}, {"-1", "999"},    {"", ""},
    };
    for (const auto& [build, shown] : builds)
        EXPECT_EQ(UnifiedSettingsSheet::buildText(QString::fromLatin1(build)), QString::fromLatin1(shown)) << build;
}

TEST(SettingsVersionChip, ShowsVersionAndBuildOrTheFixedText) {
    // There is no fixture here, so the test loads the texts itself before it chooses a language.
    L10nService::instance().ensureLoaded();
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // The text is split at the plus sign, and the part behind it is shortened as in the test
    // above: 1000574 becomes 574.
    EXPECT_EQ(UnifiedSettingsSheet::versionChipText(QStringLiteral("1.0.0+1000574")), QStringLiteral("Version 1.0.0 (574)"));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(UnifiedSettingsSheet::versionChipText(QStringLiteral("1.0.3+95")), QStringLiteral("버전 1.0.3 (95)"));
    // Falls back to the fixed text when either half is absent: nothing at all, no plus sign, no
    // version in front of it, or no build behind it.
    for (const char* missing : {"", "1.0.3", "+95", "1.0.3+"})
        EXPECT_EQ(UnifiedSettingsSheet::versionChipText(QString::fromLatin1(missing)), QStringLiteral("QRV_1844_Ver_1.0 · 574"))
            << missing;
}

TEST_F(SettingsSheet, PictureOfTheSheet) {
    // Set before the sheet opens, so that the chip has this version to show instead of that of the
    // test program.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.3+95"));
    openSheet();
    drainEvents();
    // Without this the picture could catch the sheet halfway through its opening movement.
    ASSERT_TRUE(waitAnimationsSettled(root.get()));
    QDir().mkpath(screenshotFolder());
    EXPECT_TRUE(root->grab().save(screenshotFolder() + QStringLiteral("/settings-sheet.png")));
    EXPECT_EQ(sheet()->versionText(), QStringLiteral("버전 1.0.3 (95)"));
}

} // namespace
} // namespace zelvora::test
