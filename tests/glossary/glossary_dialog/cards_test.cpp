/*
 * Works the glossary cards through an open dialog and compares editor texts, stored settings and
 * messages with what each menu entry should leave behind. A test fills an editor, brings up a card
 * with showCard, triggers an entry with choose, then answers the question by its button's object
 * name. The fixture holds the dialog between these steps, so pointers to cards and editors must
 * not be used after dialog.reset. Editors and settings are checked apart, because a restored or
 * loaded text reaches the editor without being stored.
 */
#include "glossary_dialog_fixture.h"

#include "ui/glossary/glossary_card.h"
#include "ui/settings/settings_switch.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace zelvora::test {
namespace {

using Cards = GlossaryDialogTest;

// Searches the whole widget tree below the dialog and returns the first card that matches both
// language and slot, or nullptr when there is none. The slot alone would not do, since "tavir" and
// "refine" occur under several languages.
GlossaryCard* card(GlossaryDialog* d, const QString& code, const QString& slot) {
    for (auto* c : d->findChildren<GlossaryCard*>())
        if (c->params().lang == code && c->params().slotKey == slot) return c;
    return nullptr;
}

// Selects the tab before searching, so a test acts on the card of the tab in front. Where that tab
// is already selected, the tests call card directly.
GlossaryCard* showCard(GlossaryDialog* d, const QString& code, const QString& slot) {
    d->selectTab(int(d->tabCodes().indexOf(code)));
    return card(d, code, slot);
}

// Returns void because ASSERT_NE needs it. A missing card ends only this helper: the test is
// marked as failed but runs on to its next statement.
void choose(GlossaryCard* c, const char* value) {
    ASSERT_NE(c, nullptr);
    c->menuAction(QString::fromLatin1(value))->trigger();
}

TEST_F(Cards, RestoreTakesTheWorkspaceDefaultElseTheBuiltInText) {
    // Thai is in the list because its two slots carry the workspace defaults stored below; the
    // other languages have none and show the fallback.
    useLanguages(QStringLiteral("en"), {QStringLiteral("en"), QStringLiteral("ko"), QStringLiteral("ja"), QStringLiteral("zh_TW"),
                                        QStringLiteral("zh_HK"), QStringLiteral("th")});
    const QString ws = openWorkspace();
    // An empty text is stored on purpose: it is a default in its own right, and the th refine row
    // expects Restore to empty the editor.
    appSettings().saveCustomDefaultForWorkspace(ws, QStringLiteral("refine"), QStringLiteral("th"), QString());
    appSettings().saveCustomDefaultForWorkspace(ws, QStringLiteral("tavir"), QStringLiteral("th"), QStringLiteral("th default"));
    GlossaryDialog* d = open();
    // One restore to try. The expected text is a QString, not a literal, because the built-in
    // glossaries are fetched at run time.
    struct Case {
        const char* code;
        const char* slot;
        QString expected;
    };
    const Case cases[] = {
        {"en", "tavir", QString()},
        {"ja", "refine", AppSettings::defaultRefineGlossaryFor(QStringLiteral("ja"))},
        {"zh_TW", "refine", AppSettings::defaultRefineGlossaryFor(QStringLiteral("zh_TW"))},
        {"zh_HK", "refine", AppSettings::defaultRefineGlossaryFor(QStringLiteral("zh_HK"))},
        {"en", "refine", QString()},
        {"th", "tavir", QStringLiteral("th default")},
        {"th", "refine", QString()},
        {"ko", "tavir", AppSettings::defaultTavirGlossaryKo()},
    };
    for (const Case& c : cases) {
        const QString code = QString::fromLatin1(c.code);
        const QString slot = QString::fromLatin1(c.slot);
        QPlainTextEdit* editor = slot == QLatin1String("tavir") ? d->tavirEditor(code) : d->refineEditor(code);
        // A marker text makes the rows with an empty expected text meaningful: an editor left
        // untouched would still read "before" and fail.
        editor->setPlainText(QStringLiteral("before"));
        choose(showCard(d, code, slot), "restore");
        auto* text = waitShown<QLabel>(QStringLiteral("glossaryConfirmText"));
        ASSERT_NE(text, nullptr) << c.code << c.slot;
        ASSERT_TRUE(press(QStringLiteral("glossaryConfirmYes")));
        // The wait ends as soon as the marker is gone, and the exact text is compared on the next
        // line. The right-hand side excuses a row that expects the marker itself, where no change
        // could be seen.
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->toPlainText() != QLatin1String("before"); }, 1000) || c.expected == QLatin1String("before"));
        EXPECT_EQ(editor->toPlainText(), c.expected) << c.code << " " << c.slot;
    }
    // Without this the two Chinese rows would prove little: if both variants had the same text, a
    // mix-up between zh_TW and zh_HK would pass unnoticed.
    EXPECT_NE(AppSettings::defaultRefineGlossaryFor(QStringLiteral("zh_TW")), AppSettings::defaultRefineGlossaryFor(QStringLiteral("zh_HK")));
    EXPECT_EQ(appSettings().tavirGlossaryFor(QStringLiteral("en")), QString()) << "Restore stores nothing";
}

TEST_F(Cards, CancellingRestoreKeepsTheText) {
    GlossaryDialog* d = open();
    // This text was never saved and exists only in the editor, so a restore that ran in spite of
    // the No could not be hidden by reading it back from the settings.
    d->tavirEditor(QStringLiteral("ja"))->setPlainText(QStringLiteral("mine"));
    choose(showCard(d, QStringLiteral("ja"), QStringLiteral("tavir")), "restore");
    ASSERT_TRUE(press(QStringLiteral("glossaryConfirmNo")));
    EXPECT_EQ(d->tavirEditor(QStringLiteral("ja"))->toPlainText(), QStringLiteral("mine"));
}

// Texts of the card are looked up with trFor or tFor and the language of its tab, while tr gives
// the interface language. Mixed language pairs are used so that the two cannot be confused.
TEST_F(Cards, TheMenuSpeaksTheCardsLanguage) {
    useLanguages(QStringLiteral("en"), {QStringLiteral("en"), QStringLiteral("ko")});
    GlossaryDialog* d = open();
    GlossaryCard* en = showCard(d, QStringLiteral("en"), QStringLiteral("tavir"));
    GlossaryCard* ko = showCard(d, QStringLiteral("ko"), QStringLiteral("beautiful"));
    auto& l10n = L10nService::instance();
    EXPECT_EQ(en->menuAction(QStringLiteral("save"))->text(), l10n.trFor(QStringLiteral("en"), QStringLiteral("glossaryDefaultSave")));
    EXPECT_EQ(ko->menuAction(QStringLiteral("save"))->text(), l10n.trFor(QStringLiteral("ko"), QStringLiteral("glossaryDefaultSave")));
    // The two checks above would also hold if both lookups fell back to one shared text; this one
    // demands a real difference.
    EXPECT_NE(en->menuAction(QStringLiteral("save"))->text(), ko->menuAction(QStringLiteral("save"))->text());
    // The reset question of the Korean faith-term card speaks Korean, its title the UI language.
    choose(showCard(d, QStringLiteral("ko"), QStringLiteral("tavir")), "restore");
    auto* text = waitShown<QLabel>(QStringLiteral("glossaryConfirmText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), l10n.tFor(QStringLiteral("ko"), QStringLiteral("aiSettingsResetTavirConfirm"),
                                       {{QStringLiteral("lang"), QStringLiteral("한국어")}}));
    ASSERT_TRUE(press(QStringLiteral("glossaryConfirmNo")));

    // A Japanese tab under an English interface: the menu and the question in Japanese, the
    // question's title in English.
    L10nService::instance().setEnabled(QStringLiteral("ja"), true);
    // The dialog is built anew after Japanese was enabled. This ends the life of the old one, so d
    // is assigned again and en and ko are not touched any more.
    dialog.reset();
    d = open();
    GlossaryCard* ja = showCard(d, QStringLiteral("ja"), QStringLiteral("refine"));
    EXPECT_EQ(ja->menuButton()->text(), dialogU8("既定値"));
    EXPECT_EQ(ja->menuAction(QStringLiteral("restore"))->text(), dialogU8("既定値に戻す"));
    choose(ja, "restore");
    auto* question = waitShown<QLabel>(QStringLiteral("glossaryConfirmText"));
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->text().contains(dialogU8("推敲用語集"))) << question->text().toStdString();
    // The title is not looked up by an object name. Any label under the question's parent counts,
    // as long as one of them carries the English title.
    bool englishTitle = false;
    for (auto* l : question->parentWidget()->findChildren<QLabel*>())
        englishTitle = englishTitle || l->text() == tr("aiSettingsResetTitle");
    EXPECT_TRUE(englishTitle);
    ASSERT_TRUE(press(QStringLiteral("glossaryConfirmNo")));
}

TEST_F(Cards, WithoutAWorkspaceNothingIsKeptAsDefault) {
    // States the precondition outright, so that a workspace left active by another test shows up
    // here and not as a puzzling failure further down.
    ASSERT_FALSE(DatabaseWorkspaceService::instance().activeWorkspaceId().has_value());
    GlossaryDialog* d = open();
    choose(showCard(d, QStringLiteral("ja"), QStringLiteral("tavir")), "save");
    // No question is expected, so there is nothing to wait for; settle lets pending events run
    // first, so that an overlay opened late would still be caught.
    settle();
    EXPECT_FALSE(anyOverlayOpen());
    EXPECT_EQ(snack(), tr("glossaryNoActiveDb"));
    choose(card(d, QStringLiteral("ja"), QStringLiteral("tavir")), "clear");
    settle();
    EXPECT_FALSE(anyOverlayOpen()) << "clear without a workspace asks nothing";
}

TEST_F(Cards, WorkspaceDefaultsArePerSlotLanguageAndWorkspace) {
    const QString first = openWorkspace(QStringLiteral("first"));
    GlossaryDialog* d = open();
    // The texts of the two slots differ, one filled and one empty, and the save is asked from the
    // refine card. Finding "ja tavir" stored therefore shows that the other slot was written too.
    d->tavirEditor(QStringLiteral("ja"))->setPlainText(QStringLiteral("ja tavir"));
    d->refineEditor(QStringLiteral("ja"))->setPlainText(QString());
    choose(showCard(d, QStringLiteral("ja"), QStringLiteral("refine")), "save");
    ASSERT_TRUE(press(QStringLiteral("glossaryConfirmYes")));
    EXPECT_EQ(snack(), tr("glossarySaveDefaultOk"));
    auto& s = appSettings();
    EXPECT_EQ(s.customDefaultForWorkspace(first, QStringLiteral("tavir"), QStringLiteral("ja")), QStringLiteral("ja tavir"))
        << "both slots are kept whichever card asked";
    // An empty text alone does not prove that a default was stored. The
    // hasCustomDefaultForWorkspace check after the clear tells a stored empty default from none.
    EXPECT_EQ(s.customDefaultForWorkspace(first, QStringLiteral("refine"), QStringLiteral("ja")), QString());
    EXPECT_FALSE(s.hasCustomDefaultForWorkspace(first, QStringLiteral("tavir"), QStringLiteral("en")));

    // Clearing the faith-term default leaves the refine one.
    choose(card(d, QStringLiteral("ja"), QStringLiteral("tavir")), "clear");
    ASSERT_TRUE(press(QStringLiteral("glossaryConfirmYes")));
    EXPECT_EQ(snack(), tr("glossaryClearDefaultOk"));
    EXPECT_FALSE(s.hasCustomDefaultForWorkspace(first, QStringLiteral("tavir"), QStringLiteral("ja")));
    EXPECT_TRUE(s.hasCustomDefaultForWorkspace(first, QStringLiteral("refine"), QStringLiteral("ja")));
    // The same entry again: the default is gone by now, so no Yes is pressed and only the message
    // is read.
    choose(card(d, QStringLiteral("ja"), QStringLiteral("tavir")), "clear");
    settle();
    EXPECT_EQ(snack(), tr("glossaryClearDefaultNone"));

    // The saved empty refine default beats the built-in Japanese text.
    d->refineEditor(QStringLiteral("ja"))->setPlainText(QStringLiteral("x"));
    choose(card(d, QStringLiteral("ja"), QStringLiteral("refine")), "restore");
    ASSERT_TRUE(press(QStringLiteral("glossaryConfirmYes")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->refineEditor(QStringLiteral("ja"))->toPlainText().isEmpty(); }, 15000));

    // Another workspace has defaults of its own.
    openWorkspace(QStringLiteral("second"));
    // The editor is empty after the last restore. Had the first workspace's empty default been
    // used again, it would stay empty and the wait below would run out.
    choose(card(d, QStringLiteral("ja"), QStringLiteral("refine")), "restore");
    ASSERT_TRUE(press(QStringLiteral("glossaryConfirmYes")));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return d->refineEditor(QStringLiteral("ja"))->toPlainText() == AppSettings::defaultRefineGlossaryFor(QStringLiteral("ja"));
    }, 1000));
}

TEST_F(Cards, PresetsArePerLanguageAndSlot) {
    GlossaryDialog* d = open();
    // Goes through the name prompt as a user would. The lambda returns nothing, so its ASSERT
    // lines end the lambda and not the test; the checks on the stored presets catch a save that
    // never happened.
    auto savePreset = [&](const QString& code, const QString& slot, const QString& name) {
        choose(showCard(d, code, slot), "preset_save");
        auto* field = waitShown<QLineEdit>(QStringLiteral("glossaryNameField"));
        ASSERT_NE(field, nullptr);
        field->setText(name);
        ASSERT_TRUE(press(QStringLiteral("glossaryNameSave")));
    };
    d->tavirEditor(QStringLiteral("en"))->setPlainText(QStringLiteral("first"));
    // The blanks around the name are dropped before it is stored, as the message with plain
    // "Short" shows. The later save under "Short" relies on this to hit the same preset.
    savePreset(QStringLiteral("en"), QStringLiteral("tavir"), QStringLiteral("  Short  "));
    EXPECT_EQ(snack(), L10nService::instance().t(QStringLiteral("glossaryPresetSaved"), {{QStringLiteral("name"), QStringLiteral("Short")}}));
    d->tavirEditor(QStringLiteral("en"))->setPlainText(QStringLiteral("second"));
    savePreset(QStringLiteral("en"), QStringLiteral("tavir"), QStringLiteral("Long"));
    d->tavirEditor(QStringLiteral("en"))->setPlainText(QStringLiteral("third"));
    savePreset(QStringLiteral("en"), QStringLiteral("tavir"), QStringLiteral("Short"));
    // Three blanks trim down to an empty name. The prompt still closes on Save, but the list must
    // not grow.
    savePreset(QStringLiteral("en"), QStringLiteral("tavir"), QStringLiteral("   "));
    // The storage key is language and slot joined by a colon. After the saves it holds Short =
    // "third" and Long = "second": the third save took over the first entry and kept its position
    // instead of being appended.
    const auto presets = appSettings().boxPresets(QStringLiteral("en:tavir"));
    ASSERT_EQ(presets.size(), 2) << "a blank name stores nothing";
    EXPECT_EQ(presets[0], (QPair<QString, QString>{QStringLiteral("Short"), QStringLiteral("third")})) << "replaced in its place";
    EXPECT_EQ(presets[1].first, QStringLiteral("Long"));

    // Not offered under another language or slot.
    for (const auto& [code, slot] : {std::pair{"ja", "tavir"}, std::pair{"en", "refine"}}) {
        choose(showCard(d, QString::fromLatin1(code), QString::fromLatin1(slot)), "preset_load");
        settle();
        EXPECT_FALSE(anyOverlayOpen()) << code << slot;
        EXPECT_EQ(snack(), tr("glossaryPresetNone"));
    }

    // Loading fills the editor only; deleting closes the list without loading.
    choose(showCard(d, QStringLiteral("en"), QStringLiteral("tavir")), "preset_load");
    // The rows share one object name, so the presetName property picks the right one. The editor
    // holds "third" at this point, which makes the change to "second" visible.
    ASSERT_TRUE(press(QStringLiteral("glossaryPresetRow"), "presetName", QStringLiteral("Long")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->tavirEditor(QStringLiteral("en"))->toPlainText() == QLatin1String("second"); }, 15000));
    EXPECT_EQ(appSettings().tavirGlossaryFor(QStringLiteral("en")), QString());
    choose(card(d, QStringLiteral("en"), QStringLiteral("tavir")), "preset_load");
    ASSERT_TRUE(press(QStringLiteral("glossaryPresetDelete"), "presetName", QStringLiteral("Short")));
    // Short holds "third", so a delete that also loaded its preset would show up as that text.
    EXPECT_EQ(d->tavirEditor(QStringLiteral("en"))->toPlainText(), QStringLiteral("second"));
    EXPECT_EQ(appSettings().boxPresets(QStringLiteral("en:tavir")).size(), 1);
}

TEST_F(Cards, UnreadablePresetStorageMeansNoPresets) {
    // Written straight into the preferences, past the code that stores presets. The first value
    // cannot be parsed at all; the second is valid JSON, but a list.
    Preferences::instance().setString(QStringLiteral("boxPreset_en:tavir"), QStringLiteral("{not json"));
    Preferences::instance().setString(QStringLiteral("boxPreset_en:refine"), QStringLiteral("[\"a list\"]"));
    GlossaryDialog* d = open();
    for (const char* slot : {"tavir", "refine"}) {
        choose(showCard(d, QStringLiteral("en"), QString::fromLatin1(slot)), "preset_load");
        settle();
        EXPECT_FALSE(anyOverlayOpen()) << slot;
        EXPECT_EQ(snack(), tr("glossaryPresetNone")) << slot;
    }
}

// The chips and the seven box switches act on each other: a chip sets the switches, and a switch
// changes which chip is checked. Both sides are read after each step.
TEST_F(Cards, KoreanPresetBarFollowsTheSwitches) {
    useLanguages(QStringLiteral("ko"), {QStringLiteral("en"), QStringLiteral("ko")});
    GlossaryDialog* d = open();
    QWidget* page = d->pageOf(QStringLiteral("ko"));
    ASSERT_NE(page, nullptr);
    auto chipOn = [&](const char* name) {
        return page->findChild<QPushButton*>(QStringLiteral("glossaryKoPreset-") + QString::fromLatin1(name))->isChecked();
    };
    // Gives the first checked chip in the order basic, pure, custom, and "none" when no chip is
    // checked, which is a state the steps below expect.
    auto selected = [&]() -> QString {
        for (const char* n : {"basic", "pure", "custom"})
            if (chipOn(n)) return QString::fromLatin1(n);
        return QStringLiteral("none");
    };
    // Writes the stored switches as seven digits, box 1 first. "1000000" means that only box 1 is
    // on.
    auto switches = [] {
        QString s;
        for (int box = 1; box <= 7; ++box)
            s += appSettings().polishBoxEnabled(box) ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    };
    // The cast in the last return is needed: a lambda without a stated return type must return the
    // same type everywhere, and a bare nullptr has a type of its own.
    auto boxCard = [&](int box) {
        for (auto* c : page->findChildren<GlossaryCard*>())
            if (c->params().box == box) return c;
        return static_cast<GlossaryCard*>(nullptr);
    };
    EXPECT_EQ(switches(), QStringLiteral("1000000"));
    EXPECT_EQ(selected(), QStringLiteral("custom"));
    EXPECT_EQ(boxCard(1)->boxState()->text(), QStringLiteral("ON"));
    EXPECT_EQ(boxCard(3)->boxState()->text(), QStringLiteral("OFF"));
    struct Step {
        const char* action; // a chip, or "boxN" for a card's switch
        const char* switches;
        const char* chip;
    };
    // The rows build on each other, so their order must stay. "basic" turns on boxes 1, 3, 4, 5
    // and 6; clicking box 5 then gives 1011010 and checks "custom". "pure" turns all seven on;
    // clicking box 7 leaves 1111110 with no chip, and a click on "custom" from there changes
    // neither the switches nor the chip.
    const Step steps[] = {
        {"basic", "1011110", "basic"}, {"box5", "1011010", "custom"}, {"pure", "1111111", "pure"},
        {"box7", "1111110", "none"},   {"custom", "1111110", "none"},
    };
    for (const Step& s : steps) {
        const QString action = QString::fromLatin1(s.action);
        if (action.startsWith(QLatin1String("box"))) {
            // mid(3) cuts off "box", so "box5" clicks the switch of box 5. The effects are read
            // right after the click, with no wait, so they must be applied at once.
            boxCard(action.mid(3).toInt())->boxSwitch()->click();
        } else {
            page->findChild<QPushButton*>(QStringLiteral("glossaryKoPreset-") + action)->click();
        }
        EXPECT_EQ(switches(), QString::fromLatin1(s.switches)) << s.action;
        EXPECT_EQ(selected(), QString::fromLatin1(s.chip)) << s.action;
    }
    EXPECT_EQ(boxCard(7)->boxState()->text(), QStringLiteral("OFF"));
}

TEST_F(Cards, KoreanBoxRestoreIsImmediateAndBoxOneAsks) {
    useLanguages(QStringLiteral("en"), {QStringLiteral("en"), QStringLiteral("ko")});
    GlossaryDialog* d = open();
    // Tab 1 is Korean, the second language given to useLanguages.
    d->selectTab(1);
    d->boxEditor(6)->setPlainText(QStringLiteral("mine"));
    choose(card(d, QStringLiteral("ko"), QStringLiteral("grammar")), "restore");
    // No settle comes before these checks: for the box cards, the text must already be back when
    // the menu entry returns.
    EXPECT_FALSE(anyOverlayOpen());
    EXPECT_EQ(d->boxEditor(6)->toPlainText(), AppSettings::defaultKoBoxText(6));
    d->boxEditor(7)->setPlainText(QStringLiteral("mine"));
    choose(card(d, QStringLiteral("ko"), QStringLiteral("box7")), "restore");
    EXPECT_EQ(d->boxEditor(7)->toPlainText(), AppSettings::defaultKoBoxText(7));
    choose(card(d, QStringLiteral("ko"), QStringLiteral("tavir")), "restore");
    EXPECT_NE(waitShown(QStringLiteral("glossaryConfirm")), nullptr);
    ASSERT_TRUE(press(QStringLiteral("glossaryConfirmNo")));
    // Clearing on a box card looks for its own slot, which "save" never stores.
    const QString ws = openWorkspace();
    (void)ws;
    // Defaults are kept per workspace, hence the one opened just before. With it active, the
    // message has to be about a missing default and not about a missing workspace.
    choose(card(d, QStringLiteral("ko"), QStringLiteral("beautiful")), "clear");
    settle();
    EXPECT_EQ(snack(), tr("glossaryClearDefaultNone"));
    // Keeps a picture of the Korean page. The check covers only that the image could be written,
    // not what it shows.
    EXPECT_TRUE(d->grab().toImage().save(dialogShotPath(QStringLiteral("glossary_dialog_ko"))));
}

// Each round opens a question, closes the dialog under it and answers afterwards. Neither the
// editor, the workspace default nor the presets may change through the late answer.
TEST_F(Cards, AClosedDialogStopsAfterEveryQuestion) {
    const QString ws = openWorkspace();
    struct Case {
        const char* value;
        const char* slot;
        const char* question;
    };
    const Case cases[] = {
        {"restore", "tavir", "glossaryConfirm"},
        {"save", "tavir", "glossaryConfirm"},
        {"preset_save", "tavir", "glossaryNamePrompt"},
    };
    for (const Case& c : cases) {
        GlossaryDialog* d = open();
        d->tavirEditor(QStringLiteral("ja"))->setPlainText(QStringLiteral("kept"));
        choose(showCard(d, QStringLiteral("ja"), QString::fromLatin1(c.slot)), c.value);
        ASSERT_NE(waitShown(QString::fromLatin1(c.question)), nullptr) << c.value;
        // Only the preset prompt has this field. It needs a real name, because a blank one stores
        // nothing anyway and the round would then pass without proving anything.
        if (auto* field = shown<QLineEdit>(QStringLiteral("glossaryNameField"))) field->setText(QStringLiteral("late"));
        d->findChild<QAbstractButton*>(QStringLiteral("glossaryCloseButton"))->click();
        // The question is answered after the dialog went.
        pressIfShown("glossaryConfirmYes");
        // A round opens one of the two kinds of question, and it may have gone with the dialog, so
        // both buttons are tried and neither has to be there.
        pressIfShown("glossaryNameSave");
        settle();
        // The fixture still holds the closed dialog here, so its editors can be read; dialog.reset
        // below must stay after these checks.
        EXPECT_EQ(d->tavirEditor(QStringLiteral("ja"))->toPlainText(), QStringLiteral("kept")) << c.value;
        EXPECT_FALSE(appSettings().hasCustomDefaultForWorkspace(ws, QStringLiteral("tavir"), QStringLiteral("ja"))) << c.value;
        EXPECT_TRUE(appSettings().boxPresets(QStringLiteral("ja:tavir")).isEmpty()) << c.value;
        dialog.reset();
        // Finishes overlays that outlived their dialog. One left over could be taken for the next
        // round's question by waitShown.
        for (auto* o : qApp->allWidgets())
            if (auto* m = qobject_cast<ModalOverlay*>(o)) m->finish();
        settle();
    }
}

} // namespace
} // namespace zelvora::test
