/*
 * Drives a GlossaryDialog through its buttons, editors, tabs and gestures and checks what reaches
 * appSettings(). Two ways of writing are told apart: chips, the cache switch, the batch buttons
 * and the honorific rule store at once, while glossary and box texts are queued by a Save and
 * written later by a timer or when the application quits. The tabs mirror the languages enabled in
 * L10nService, and a language's page is built when its tab is first shown. Flows that ask a
 * question are started first, answered through the overlay's button, and only then checked.
 */
#include "glossary_dialog_fixture.h"

#include "ui/glossary/glossary_lang_picker.h"
#include "ui/settings/settings_switch.h"

#include <QMetaMethod>
#include <QNativeGestureEvent>
#include <QPushButton>
#include <QListWidget>
#include <QTabBar>

namespace zelvora::test {
namespace {

using Frame = GlossaryDialogTest;

// Gives nullptr both when the language's page was not built yet and when the page has no chip for
// that stage, so callers that click the result must have the tab shown already.
QPushButton* chip(GlossaryDialog* d, const QString& code, const QString& stage) {
    QWidget* page = d->pageOf(code);
    return page ? page->findChild<QPushButton*>(QStringLiteral("glossaryChip-") + stage) : nullptr;
}

TEST_F(Frame, CloseKeepsWhatIsStoredAtOnceAndDropsTheTexts) {
    appSettings().setTavirGlossaryFor(QStringLiteral("en"), QStringLiteral("Solvar = Solvar"));
    const QString box8 = appSettings().koBoxText(8);
    struct Closer {
        const char* name;
        const char* button;
    };
    // The number of rows matters. Settings carry over from one round to the next, so the chip and
    // the cache switch go from on to off, on and off again; a fourth row would leave both on and
    // break the two checks after the loop.
    const Closer closers[] = {{"cross", "glossaryCloseButton"}, {"footer", "glossaryFooterClose"}, {"proof", "glossaryAdvancedProof"}};
    for (const Closer& c : closers) {
        GlossaryDialog* d = open();
        // These two edits must be lost on close, so the checks below look for the text stored
        // before the loop and for the built-in text of box 3.
        d->tavirEditor(QStringLiteral("en"))->setPlainText(QStringLiteral("unsaved"));
        d->boxEditor(3)->setPlainText(QStringLiteral("unsaved box"));
        // Stored at once: the chip, the cache switch, the batch choice and a strip keystroke.
        chip(d, QStringLiteral("en"), QStringLiteral("refine"))->click();
        d->findChild<SettingsSwitch*>(QStringLiteral("glossaryFullCache"))->click();
        d->findChild<QPushButton*>(QStringLiteral("glossaryBatch3"))->click();
        d->honorRuleEditor(QStringLiteral("en"))->setPlainText(QStringLiteral("Be kind."));
        auto* closer = d->findChild<QAbstractButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(closer, nullptr) << c.name;
        closer->click();
        EXPECT_EQ(closedCount, 1) << c.name;
        EXPECT_FALSE(GlossaryDialog::hasPendingSaves()) << c.name << ": a close without Save leaves nothing to write";
        EXPECT_EQ(appSettings().tavirGlossaryFor(QStringLiteral("en")), QStringLiteral("Solvar = Solvar")) << c.name;
        EXPECT_EQ(appSettings().koBoxText(3), AppSettings::defaultKoBoxText(3)) << c.name;
        EXPECT_EQ(appSettings().koBoxText(8), box8) << c.name;
        EXPECT_EQ(appSettings().aiBatchCellCount(), 3) << c.name;
        EXPECT_EQ(appSettings().aiHonorificRuleFor(QStringLiteral("en")), QStringLiteral("Be kind.")) << c.name;
        // The close callback only hides the dialog, so it is destroyed here, before the next round
        // builds another one with the same object names.
        dialog.reset();
    }
    // Three toggles of each: the chip and the switch flipped three times.
    EXPECT_FALSE(appSettings().glossaryTypeEnabledFor(QStringLiteral("refine"), QStringLiteral("en")));
    EXPECT_FALSE(appSettings().fullGlossaryCache());
}

TEST_F(Frame, SaveWritesEveryTextShortlyAfterClosing) {
    GlossaryDialog* d = open();
    // The editors can be filled although only the English tab was shown: neither the Japanese
    // texts nor the Korean boxes need their page to exist.
    d->tavirEditor(QStringLiteral("ja"))->setPlainText(QStringLiteral("ソルバル = Solvar"));
    d->refineEditor(QStringLiteral("en"))->setPlainText(QStringLiteral("Keep it plain."));
    d->boxEditor(5)->setPlainText(QString());
    d->boxEditor(4)->setPlainText(QStringLiteral("my loanwords"));
    // Taken from the editor and never changed, this is what the store has to hold for box 8 once
    // the Save has written everything.
    const QString box8 = d->boxEditor(8)->toPlainText();
    ASSERT_EQ(d->pageOf(QStringLiteral("ko")), nullptr) << "the Korean tab was never shown";
    d->findChild<QPushButton*>(QStringLiteral("glossarySave"))->click();
    EXPECT_EQ(closedCount, 1) << "the dialog closes first";
    EXPECT_TRUE(GlossaryDialog::hasPendingSaves());
    // The click closes the dialog and queues the texts in one go. No events are processed between
    // the click and this check, so a value found here would mean that Save writes directly.
    EXPECT_EQ(appSettings().tavirGlossaryFor(QStringLiteral("ja")), QString()) << "nothing is written yet";
    // Only the Japanese text is waited for, while the checks below read the other texts right
    // away. They therefore also require that one pass writes all of them.
    ASSERT_TRUE(QTest::qWaitFor([] { return appSettings().tavirGlossaryFor(QStringLiteral("ja")) == dialogU8("ソルバル = Solvar"); }, 15000));
    EXPECT_EQ(appSettings().refineGlossaryFor(QStringLiteral("en")), QStringLiteral("Keep it plain."));
    EXPECT_EQ(appSettings().koBoxText(8), box8) << "box 8 survives a Save";
    EXPECT_EQ(appSettings().koBoxText(4), QStringLiteral("my loanwords"));
    // Reads the raw key, because koBoxText(5) answers an empty stored text with the built-in one
    // and so cannot show what was stored.
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("koBoxText_5")), QString()) << "an emptied box is stored empty";
    EXPECT_EQ(appSettings().koBoxText(5), AppSettings::defaultKoBoxText(5)) << "and shows its built-in text again";
    EXPECT_EQ(snack(), tr("glossarySaved"));
}

TEST_F(Frame, SaveAndQuitAtOnceLosesNothing) {
    GlossaryDialog* d = open();
    d->tavirEditor(QStringLiteral("en"))->setPlainText(QStringLiteral("Okev = Okev"));
    d->boxEditor(6)->setPlainText(QStringLiteral("my grammar"));
    // Called directly, without the Save button, so the texts are queued while the dialog stays
    // open.
    d->_saveAll();
    EXPECT_NE(appSettings().tavirGlossaryFor(QStringLiteral("en")), QStringLiteral("Okev = Okev"));
    // The signal takes a private argument and cannot be emitted from outside QCoreApplication, so
    // it is invoked through its meta method. With a direct connection its same-thread handlers
    // finish before the call returns, which lets the next lines read the store without an event
    // loop.
    QMetaMethod::fromSignal(&QCoreApplication::aboutToQuit).invoke(qApp, Qt::DirectConnection);
    EXPECT_EQ(appSettings().tavirGlossaryFor(QStringLiteral("en")), QStringLiteral("Okev = Okev"));
    EXPECT_EQ(appSettings().koBoxText(6), QStringLiteral("my grammar"));
    // The timer that fires later writes nothing a second time over newer values.
    EXPECT_FALSE(GlossaryDialog::hasPendingSaves());
    appSettings().setKoBoxText(6, QStringLiteral("newer"));
    EXPECT_EQ(appSettings().koBoxText(6), QStringLiteral("newer"));
}

TEST_F(Frame, TabsStartAtTheUiLanguageAndLockItAndEnglish) {
    struct Case {
        const char* ui;
        QStringList enabled;
        // Index of the UI language in the enabled list: with "ja" as UI language and en, ko, ja,
        // zh enabled it is 2.
        int selected;
        // The codes whose page offers a remove button. Korean is in none of the rows, even where
        // the UI language is English or Japanese.
        QStringList removable;
    };
    const Case cases[] = {
        {"en", {"en", "ko", "ja", "zh"}, 0, {"ja", "zh"}},
        {"ja", {"en", "ko", "ja", "zh"}, 2, {"zh"}},
        {"ko", {"en", "ko", "zh_TW"}, 1, {"zh_TW"}},
    };
    for (const Case& c : cases) {
        useLanguages(QString::fromLatin1(c.ui), c.enabled);
        GlossaryDialog* d = open();
        EXPECT_EQ(d->tabCodes(), c.enabled) << c.ui;
        EXPECT_EQ(d->currentTab(), c.selected) << c.ui;
        QStringList removable;
        for (int i = 0; i < d->tabCodes().size(); ++i) {
            // Showing the tab builds its page; without this pageOf(code) would give nullptr for a
            // tab not visited yet and the lookup below would crash. The Korean check after the
            // loop relies on this too.
            d->selectTab(i);
            const QString code = d->tabCodes()[i];
            if (d->pageOf(code)->findChild<QPushButton*>(QStringLiteral("glossaryRemoveLang"))) removable << code;
        }
        EXPECT_EQ(removable, c.removable) << c.ui;
        EXPECT_EQ(d->pageOf(QStringLiteral("ko"))->findChild<QWidget*>(QStringLiteral("glossaryToggleRow")), nullptr)
            << "the Korean tab has no stage chips";
        dialog.reset();
    }
}

TEST_F(Frame, RemovingSelectsTheTabToTheLeftAndAddingSelectsTheLast) {
    useLanguages(QStringLiteral("en"), {QStringLiteral("en"), QStringLiteral("ko"), QStringLiteral("ja"), QStringLiteral("zh")});
    GlossaryDialog* d = open();
    (void)d->_handleRemoveLang(QStringLiteral("ja"));
    // The remove flow is waiting for its answer at this point. press() clicks the button and then
    // processes events so that the flow can finish before the tabs are read.
    ASSERT_TRUE(press(QStringLiteral("glossaryConfirmYes")));
    EXPECT_EQ(d->tabCodes(), (QStringList{QStringLiteral("en"), QStringLiteral("ko"), QStringLiteral("zh")}));
    // The dialog opened on tab 0, so the selection moves even though the removed tab was not the
    // current one: "ja" had index 2, which gives 1, the Korean tab.
    EXPECT_EQ(d->currentTab(), 1) << "the tab left of the removed third one";
    // Removing a language also drops its editors, so a pointer fetched before the removal must not
    // be used afterwards.
    EXPECT_EQ(d->tavirEditor(QStringLiteral("ja")), nullptr);

    // Cancelling the question keeps the language.
    (void)d->_handleRemoveLang(QStringLiteral("zh"));
    ASSERT_TRUE(press(QStringLiteral("glossaryConfirmNo")));
    EXPECT_TRUE(d->tabCodes().contains(QStringLiteral("zh")));

    // "ja" stands before "zh" in the available order: the last tab is selected, not the new one.
    (void)d->_handleAddLang();
    auto* picker = waitShown(QStringLiteral("glossaryLangList"));
    ASSERT_NE(picker, nullptr);
    auto* list = qobject_cast<QListWidget*>(picker);
    QListWidgetItem* ja = nullptr;
    // Rows are found by the language code in their user data, which does not depend on the
    // displayed name or on the position in the list.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toString() == QLatin1String("ja")) ja = list->item(i);
    ASSERT_NE(ja, nullptr);
    // The signal is emitted by hand, which saves scrolling to the row and working out its
    // coordinates for a mouse click.
    Q_EMIT list->itemClicked(ja);
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->tabCodes().contains(QStringLiteral("ja")); }, 15000));
    EXPECT_EQ(d->tabCodes(), (QStringList{QStringLiteral("en"), QStringLiteral("ko"), QStringLiteral("ja"), QStringLiteral("zh")}));
    // "ja" came back at index 2, yet the selection is 3, the place of "zh".
    EXPECT_EQ(d->currentTab(), 3);
}

TEST_F(Frame, ALanguageAddedAgainShowsItsStoredTexts) {
    appSettings().setTavirGlossaryFor(QStringLiteral("ja"), QStringLiteral("stored"));
    GlossaryDialog* d = open();
    d->tavirEditor(QStringLiteral("ja"))->setPlainText(QStringLiteral("edited, not saved"));
    (void)d->_handleRemoveLang(QStringLiteral("ja"));
    ASSERT_TRUE(press(QStringLiteral("glossaryConfirmYes")));
    EXPECT_EQ(appSettings().tavirGlossaryFor(QStringLiteral("ja")), QStringLiteral("stored")) << "removing deletes nothing stored";
    // Enables the language in the service without going through the picker, so the editors dropped
    // by the removal have to be created again by the next call. They must then load the stored
    // text, not the abandoned edit.
    L10nService::instance().setEnabled(QStringLiteral("ja"), true);
    d->_ensureCtls(QStringLiteral("ja"));
    EXPECT_EQ(d->tavirEditor(QStringLiteral("ja"))->toPlainText(), QStringLiteral("stored"));
    // A Save after the removal writes no text for a language that was not shown then.
    L10nService::instance().setEnabled(QStringLiteral("ja"), false);
    d->_saveAll();
    GlossaryDialog::flushPendingSaves();
    EXPECT_EQ(appSettings().tavirGlossaryFor(QStringLiteral("ja")), QStringLiteral("stored"));
}

TEST_F(Frame, NoLanguageLeftToAddSaysSo) {
    // With every available language enabled the picker would be empty, so the add flow has to end
    // with a message and open no overlay.
    useLanguages(QStringLiteral("en"), L10nService::instance().availableLocaleCodes());
    GlossaryDialog* d = open();
    (void)d->_handleAddLang();
    settle();
    EXPECT_FALSE(anyOverlayOpen());
    EXPECT_EQ(snack(), tr("glossaryAddLangNone"));
}

TEST_F(Frame, TheLanguagePickerFiltersByCodeAndNames) {
    struct Case {
        const char* query;
        const char* code;
        bool kept;
    };
    // The rows cover an empty query, which keeps everything, a code in other letter case, an
    // English name, a native name, and a name that belongs to another language.
    const Case cases[] = {{"", "th", true}, {"zh_tw", "zh_TW", true}, {"japan", "ja", true},
                          {"日本", "ja", true}, {"japan", "th", false}, {"mongol", "mn", true}};
    for (const Case& c : cases)
        EXPECT_EQ(GlossaryLangPicker::matches(QString::fromLatin1(c.code), dialogU8(c.query)), c.kept) << c.query << " " << c.code;
}

TEST_F(Frame, TheBatchChoiceAndTheChipsFollowTheStore) {
    GlossaryDialog* d = open();
    // No events are processed between a change in the store and the check of the button, here and
    // for the chip below, so the open dialog has to follow the store synchronously.
    appSettings().setAiBatchCellCount(3);
    EXPECT_TRUE(d->findChild<QPushButton*>(QStringLiteral("glossaryBatch3"))->isChecked());
    d->findChild<QPushButton*>(QStringLiteral("glossaryBatch1"))->click();
    EXPECT_EQ(appSettings().aiBatchCellCount(), 1);
    appSettings().setGlossaryTypeEnabledFor(QStringLiteral("termmap"), QStringLiteral("en"), false);
    EXPECT_FALSE(chip(d, QStringLiteral("en"), QStringLiteral("termmap"))->isChecked());
    EXPECT_TRUE(chip(d, QStringLiteral("en"), QStringLiteral("analysis"))->isChecked()) << "on when nothing is stored";
}

TEST_F(Frame, APinchScalesTheGlossaryFontWithinItsBounds) {
    GlossaryDialog* d = open();
    const auto& spec = AppSettings::sizeSpec(SizeSetting::GlossaryFontSize);
    appSettings().setGlossaryFontSize(14);
    auto pinch = [&](Qt::NativeGestureType type, double value) {
        // sendEvent() delivers the event before it returns and takes no ownership, so it can live
        // on the stack. It goes to the dialog itself, not to an editor.
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 1, QPointF(50, 50), QPointF(50, 50),
                              QPointF(50, 50), value, QPointF());
        QApplication::sendEvent(d, &e);
    };
    pinch(Qt::BeginNativeGesture, 0);
    pinch(Qt::ZoomNativeGesture, 0.5);
    // A zoom value is a relative change: 14 × (1 + 0.5) = 21, clamped in case the allowed range
    // does not reach that far.
    EXPECT_DOUBLE_EQ(appSettings().glossaryFontSize(), std::clamp(21.0, spec.min, spec.max));
    EXPECT_DOUBLE_EQ(d->tavirEditor(QStringLiteral("en"))->font().pointSizeF(), appSettings().glossaryFontSize());
    for (int i = 0; i < 20; ++i)
        pinch(Qt::ZoomNativeGesture, 1.0);
    EXPECT_DOUBLE_EQ(appSettings().glossaryFontSize(), spec.max);
    // Ends the growing gesture and begins a new one, so the shrinking run starts from the maximum
    // size. Twenty steps of -0.5 each halve the size and press it against the lower bound.
    pinch(Qt::EndNativeGesture, 0);
    pinch(Qt::BeginNativeGesture, 0);
    for (int i = 0; i < 20; ++i)
        pinch(Qt::ZoomNativeGesture, -0.5);
    EXPECT_DOUBLE_EQ(appSettings().glossaryFontSize(), spec.min);
}

TEST_F(Frame, PictureOfTheEnglishTab) {
    GlossaryDialog* d = open();
    d->selectTab(0);
    settle();
    // Fails only if the image cannot be written; the picture is not compared with anything.
    EXPECT_TRUE(d->grab().toImage().save(dialogShotPath(QStringLiteral("glossary_dialog_en"))));
}

} // namespace
} // namespace zelvora::test
