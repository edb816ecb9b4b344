/*
 * Drives the expandable strips of the glossary dialog through their widgets and checks what
 * reaches the application settings. The fixture opens a dialog, a strip is found by its language
 * tab and kind, and a text put into an editor is expected in the settings at once, with no save
 * step between. Shown and stored values are compared separately, since an empty stored value
 * stands for the built-in text that the editor displays.
 */
#include "glossary_dialog_fixture.h"

#include "ui/glossary/glossary_strip.h"
#include "ui/settings/settings_switch.h"

#include <QPushButton>

namespace zelvora::test {
namespace {

using Strips = GlossaryDialogTest;

// The tab is selected first, so callers pass a code that the dialog has a tab for; indexOf gives
// -1 for others. Null comes back when the page holds no strip of that kind.
GlossaryStrip* strip(GlossaryDialog* d, const QString& code, GlossaryStrip::Kind kind) {
    d->selectTab(int(d->tabCodes().indexOf(code)));
    for (auto* s : d->pageOf(code)->findChildren<GlossaryStrip*>())
        if (s->kind() == kind) return s;
    return nullptr;
}

TEST_F(Strips, EditorsStartFromTheStoreOrTheBuiltInTexts) {
    useLanguages(QStringLiteral("en"), {QStringLiteral("en"), QStringLiteral("ko"), QStringLiteral("mn")});
    GlossaryDialog* d = open();
    // The editors of all languages are read below without visiting their tabs, so _ensureCtls runs
    // for each code beforehand.
    for (const QString& code : d->tabCodes())
        d->_ensureCtls(code);
    EXPECT_EQ(d->honorTermsEditor(QStringLiteral("ko"))->toPlainText(), dialogU8("솔바르\n오케브\n메로넬\n단노르\n온누리회당"));
    EXPECT_TRUE(d->honorRuleEditor(QStringLiteral("ko"))->toPlainText().startsWith(dialogU8("X는·X은 → X께서는")));
    EXPECT_EQ(d->honorTermsEditor(QStringLiteral("en"))->toPlainText(), QString());
    EXPECT_EQ(d->honorTermsEditor(QStringLiteral("mn"))->toPlainText(), AppSettings::aiHonorificDefaultFor(QStringLiteral("mn")).join(QLatin1Char('\n')));
    // The prompt is shown without outer white space, so the built-in text is trimmed before
    // comparing.
    for (const QString& code : d->tabCodes())
        EXPECT_EQ(d->replaceEditor(code)->toPlainText(), HonorificSettings::builtinReplacePrompt().trimmed()) << code.toStdString();
}

TEST_F(Strips, EveryKeystrokeIsStoredAndTheBuiltInPromptStaysEmpty) {
    GlossaryDialog* d = open();
    GlossaryStrip* replace = strip(d, QStringLiteral("ja"), GlossaryStrip::Kind::replace);
    ASSERT_NE(replace, nullptr);
    replace->setExpanded(true);
    QPlainTextEdit* prompt = d->replaceEditor(QStringLiteral("ja"));
    prompt->setFocus();
    // The cursor has to stand at the end, or the typed letters would land inside the built-in text
    // and the expected sum would not match.
    prompt->moveCursor(QTextCursor::End);
    QTest::keyClicks(prompt, QStringLiteral(" extra"));
    EXPECT_EQ(appSettings().aiReplacePromptFor(QStringLiteral("ja")), HonorificSettings::builtinReplacePrompt().trimmed() + QStringLiteral(" extra"));
    // Typed back to the built-in text with blanks around: stored as none.
    prompt->setPlainText(QStringLiteral("  \n") + HonorificSettings::builtinReplacePrompt() + QStringLiteral("   "));
    EXPECT_EQ(appSettings().aiReplacePromptFor(QStringLiteral("ja")), QString());

    GlossaryStrip* honor = strip(d, QStringLiteral("ja"), GlossaryStrip::Kind::honorific);
    honor->setExpanded(true);
    // One name per line, trimmed, with blank lines dropped: " A ", "" and "B" are stored as A and
    // B.
    d->honorTermsEditor(QStringLiteral("ja"))->setPlainText(QStringLiteral(" A \n\nB"));
    EXPECT_EQ(appSettings().aiHonorificTermsFor(QStringLiteral("ja")), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    d->honorTermsEditor(QStringLiteral("ja"))->setPlainText(QString());
    EXPECT_EQ(appSettings().aiHonorificTermsFor(QStringLiteral("ja")), QStringList());
    EXPECT_EQ(appSettings().aiHonorificEffectiveFor(QStringLiteral("ja")), AppSettings::aiHonorificDefaultFor(QStringLiteral("ja")))
        << "an empty list shows the built-in names next time";
    // Closing without Save keeps all of it.
    d->honorRuleEditor(QStringLiteral("ja"))->setPlainText(QStringLiteral("rule"));
    d->findChild<QAbstractButton*>(QStringLiteral("glossaryCloseButton"))->click();
    EXPECT_EQ(appSettings().aiHonorificRuleFor(QStringLiteral("ja")), QStringLiteral("rule"));
}

// A reset empties the stored names, rule and prompt but leaves the switch alone. The switch is
// turned on first, so a reset that also cleared it would fail the second check.
TEST_F(Strips, ResetsStoreNoneAndKeepTheSwitch) {
    useLanguages(QStringLiteral("en"), {QStringLiteral("en"), QStringLiteral("ko")});
    GlossaryDialog* d = open();
    GlossaryStrip* honor = strip(d, QStringLiteral("ko"), GlossaryStrip::Kind::honorific);
    honor->honorSwitch()->click();
    EXPECT_TRUE(appSettings().aiHonorificOnFor(QStringLiteral("ko")));
    honor->setExpanded(true);
    d->honorTermsEditor(QStringLiteral("ko"))->setPlainText(QStringLiteral("Only me"));
    d->honorRuleEditor(QStringLiteral("ko"))->setPlainText(QStringLiteral("My rule"));
    honor->resetButton()->click();
    EXPECT_TRUE(appSettings().aiHonorificOnFor(QStringLiteral("ko")));
    EXPECT_EQ(appSettings().aiHonorificTermsFor(QStringLiteral("ko")), QStringList());
    // The box is filled with the built-in names again while the stored list stays empty; the
    // refill must not be taken for typed text.
    EXPECT_EQ(d->honorTermsEditor(QStringLiteral("ko"))->toPlainText(), AppSettings::aiHonorificDefaultFor(QStringLiteral("ko")).join(QLatin1Char('\n')));
    EXPECT_EQ(d->honorRuleEditor(QStringLiteral("ko"))->toPlainText(), AppSettings::aiHonorificRuleDefaultFor(QStringLiteral("ko")));

    GlossaryStrip* replace = strip(d, QStringLiteral("ko"), GlossaryStrip::Kind::replace);
    d->replaceEditor(QStringLiteral("ko"))->setPlainText(QStringLiteral("my prompt"));
    EXPECT_EQ(appSettings().aiReplacePromptFor(QStringLiteral("ko")), QStringLiteral("my prompt"));
    replace->resetButton()->click();
    EXPECT_EQ(appSettings().aiReplacePromptFor(QStringLiteral("ko")), QString());
    EXPECT_EQ(d->replaceEditor(QStringLiteral("ko"))->toPlainText(), HonorificSettings::builtinReplacePrompt().trimmed());
    EXPECT_FALSE(d->replaceEditor(QStringLiteral("ko"))->toPlainText().endsWith(QLatin1Char('\n')));
    replace->setExpanded(true);
    // Pending layout work of the opened strip has to finish before the picture is grabbed.
    settle();
    EXPECT_TRUE(d->grab().toImage().save(dialogShotPath(QStringLiteral("glossary_dialog_strips"))));
}

TEST_F(Strips, TaiwanAndHongKongShareOneSetOfSettings) {
    useLanguages(QStringLiteral("en"), {QStringLiteral("en"), QStringLiteral("zh_TW"), QStringLiteral("zh_HK")});
    {
        GlossaryDialog* d = open();
        strip(d, QStringLiteral("zh_TW"), GlossaryStrip::Kind::honorific)->honorSwitch()->click();
        d->honorRuleEditor(QStringLiteral("zh_TW"))->setPlainText(QStringLiteral("shared rule"));
        d->replaceEditor(QStringLiteral("zh_TW"))->setPlainText(QStringLiteral("shared prompt"));
        // The first dialog is destroyed here, so the second one can only get the values from the
        // settings and not from live widgets.
        dialog.reset();
    }
    GlossaryDialog* d = open();
    d->_ensureCtls(QStringLiteral("zh_HK"));
    // Everything was entered under zh_TW and is read under zh_HK.
    EXPECT_TRUE(strip(d, QStringLiteral("zh_HK"), GlossaryStrip::Kind::honorific)->honorSwitch()->isChecked());
    EXPECT_EQ(d->honorRuleEditor(QStringLiteral("zh_HK"))->toPlainText(), QStringLiteral("shared rule"));
    EXPECT_EQ(d->replaceEditor(QStringLiteral("zh_HK"))->toPlainText(), QStringLiteral("shared prompt"));
}

} // namespace
} // namespace zelvora::test
