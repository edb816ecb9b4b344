/*
 * Checks the polish box switches, the preset name read back from them, the box texts and the named
 * presets saved per box. Most tests drive the fixture's settings and look at what reached storage
 * through prefs() and stored(). A new start is played by building another AppSettings on the same
 * Preferences and calling load(). The preset test installs its own RecordingPreferences for each
 * case instead, so that its count of writes starts clean.
 */
#include "glossary_fixture.h"
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;
using namespace zelvora::test;

// Box 1 alone matches no preset, since even "basic" needs 1, 3, 4, 5 and 6. That is why a fresh
// installation reports "custom" rather than a preset name.
TEST_F(GlossaryTest, AFreshInstallationHasOnlyBoxOneOn) {
    settings->load();
    EXPECT_TRUE(settings->polishBoxEnabled(1));
    for (int box = 2; box <= 9; ++box)
        EXPECT_FALSE(settings->polishBoxEnabled(box)) << box;
    EXPECT_EQ(settings->koPolishPreset(), QStringLiteral("custom"));
}

TEST_F(GlossaryTest, PresetsSetTheSevenSwitchesTogether) {
    struct Case {
        const char* preset;
        QList<int> on;
    };
    const Case cases[] = {
        {"basic", {1, 3, 4, 5, 6}},
        {"precise", {1, 2, 3, 4, 5, 6}},
        {"pure", {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto& c : cases) {
        // Each case gets a new store, so switches saved by the preset before it cannot affect the
        // result. The reference and the AppSettings are made after the swap because they must
        // belong to the new instance.
        Preferences::setInstance(std::make_unique<RecordingPreferences>());
        auto& p = static_cast<RecordingPreferences&>(Preferences::instance());
        AppSettings s;
        // Box 8 is switched on before the spy exists and before the writes are cleared, so its own
        // signal and write are not counted below.
        s.setPolishBox(8, true);
        QSignalSpy changes(&s, &AppSettings::changed);
        p.writes.clear();
        s.applyKoPolishPreset(QString::fromLatin1(c.preset));
        EXPECT_EQ(s.koPolishPreset(), QString::fromLatin1(c.preset));
        // Listeners hear of the whole preset once, not once for each box.
        EXPECT_EQ(changes.count(), 1) << c.preset;
        // The count is seven for each preset, although "basic" turns on only five boxes: the
        // values that are off are written too.
        EXPECT_EQ(p.writes.size(), 7) << c.preset;
        for (int box = 1; box <= 7; ++box) {
            EXPECT_EQ(s.polishBoxEnabled(box), c.on.contains(box)) << c.preset << box;
            // The stored value is checked beside the one in memory, under the key polishBox_1 to
            // polishBox_7.
            EXPECT_EQ(p.getBool(QStringLiteral("polishBox_%1").arg(box)), c.on.contains(box))
                << c.preset << box;
        }
        EXPECT_TRUE(s.polishBoxEnabled(8)) << "box 8 is outside the presets";
    }
}

TEST_F(GlossaryTest, AnyOtherMixOfSwitchesIsCustom) {
    settings->applyKoPolishPreset(QStringLiteral("basic"));
    // Basic plus box 7 gives 1, 3, 4, 5, 6, 7. This is not "pure", which has box 2 as well, so one
    // extra switch is enough to lose the preset name.
    settings->setPolishBox(7, true);
    EXPECT_EQ(settings->koPolishPreset(), QStringLiteral("custom"));
    settings->applyKoPolishPreset(QStringLiteral("pure"));
    settings->setPolishBox(1, false);
    EXPECT_EQ(settings->koPolishPreset(), QStringLiteral("custom"));

    prefs().writes.clear();
    // Preset names are case-sensitive, and an unknown name changes nothing. Box 1 was switched off
    // above, so taking "Basic" for "basic" would show up as box 1 coming on again.
    settings->applyKoPolishPreset(QStringLiteral("Basic"));
    EXPECT_TRUE(prefs().writes.isEmpty());
    EXPECT_FALSE(settings->polishBoxEnabled(1));
}

TEST_F(GlossaryTest, BoxTextsFallBackToTheirBuiltInTexts) {
    struct Case {
        int box;
        const char* firstLine;
    };
    const Case cases[] = {
        {3, "[일본어 투 → 우리말로 다듬기] (대표 예시이며 같은 유형도 동일 적용. 보호목록·표준어로 굳은 말 "
            "제외)"},
        {4, "[외래어 → 우리말 권장] (정착도 높은 외래어·보호목록 단어는 그대로 둠. 외래어를 *교체*)"},
        {5, "[아름다운 우리말 활용 — 표준 순우리말]"},
        {6, "[한국어 어법·맞춤법·표기 교정]"},
        {8, "[경전 특수 윤문 — 타비르 경전체] (※일반 도서 OFF, 경전 도서만 ON)"},
        {2, "[영어 → 순우리말 번역어]"},
        {7, "[자유 순우리말 — 고쳐쓰기]"},
    };
    for (const auto& c : cases) {
        // Setting an empty text means going back to the built-in one, not showing an empty box.
        settings->setKoBoxText(c.box, QString());
        EXPECT_TRUE(settings->koBoxText(c.box).startsWith(QString::fromUtf8(c.firstLine))) << c.box;
        EXPECT_EQ(settings->koBoxText(c.box), AppSettings::defaultKoBoxText(c.box)) << c.box;
    }
    // Boxes 1 and 9 have no built-in text to fall back to, so they read as empty.
    EXPECT_EQ(settings->koBoxText(1), QString());
    EXPECT_EQ(settings->koBoxText(9), QString());
    // A text of the user's own is kept with its outer blanks, both in memory and in storage.
    settings->setKoBoxText(3, QStringLiteral(" mine "));
    EXPECT_EQ(settings->koBoxText(3), QStringLiteral(" mine "));
    EXPECT_EQ(stored(QStringLiteral("koBoxText_3")), QStringLiteral(" mine "));
}

TEST_F(GlossaryTest, SavedBoxTextsAndSwitchesComeBackAtTheNextStart) {
    for (int box = 1; box <= 8; ++box)
        settings->setKoBoxText(box, QStringLiteral("text %1").arg(box));
    settings->applyKoPolishPreset(QStringLiteral("precise"));
    // This object shares only the Preferences with settings, so what it shows after load() must
    // have been saved.
    AppSettings next;
    next.load();
    for (int box = 1; box <= 8; ++box)
        EXPECT_EQ(next.koBoxText(box), QStringLiteral("text %1").arg(box)) << box;
    EXPECT_EQ(next.koPolishPreset(), QStringLiteral("precise"));

    // An empty stored text is not taken: the box shows its built-in text.
    prefs().setString(QStringLiteral("koBoxText_8"), QString());
    AppSettings third;
    third.load();
    EXPECT_EQ(third.koBoxText(8), AppSettings::defaultKoBoxText(8));
}

TEST_F(GlossaryTest, OlderStyleTextsTakeTheirBuiltInsWhenBlank) {
    // Two blanks count as no text here, so the built-in is used. The beautiful glossary, for which
    // nothing is set in this test, gets its built-in as well.
    prefs().setString(QStringLiteral("koLoanwordGlossary"), QStringLiteral("  "));
    prefs().setString(QStringLiteral("koGrammarGlossary"), QStringLiteral("own rules"));
    settings->load();
    EXPECT_TRUE(settings->koLoanwordGlossary().startsWith(QStringLiteral("외래어를 가능한 우리말로")));
    EXPECT_TRUE(settings->koBeautifulGlossary().contains(QStringLiteral("\"친구\" 대신 \"벗\"")));
    EXPECT_EQ(settings->koGrammarGlossary(), QStringLiteral("own rules"));
}

TEST_F(GlossaryTest, BoxPresetsKeepEveryNameAndRecoverFromBadValues) {
    const QString id = QStringLiteral("ko:box3");
    EXPECT_TRUE(settings->boxPresets(id).isEmpty());
    settings->saveBoxPreset(id, QStringLiteral("b"), QStringLiteral("two"));
    settings->saveBoxPreset(id, QStringLiteral("a"), QStringLiteral("one"));
    // Saving under a name already in use replaces its text: "b" goes from "two" to "TWO" and the
    // list still has two entries.
    settings->saveBoxPreset(id, QStringLiteral("b"), QStringLiteral("TWO"));
    const AppSettings::NamedTexts expected = {{QStringLiteral("b"), QStringLiteral("TWO")},
                                              {QStringLiteral("a"), QStringLiteral("one")}};
    EXPECT_EQ(settings->boxPresets(id), expected);
    EXPECT_TRUE(settings->boxPresets(QStringLiteral("ko:refine")).isEmpty());

    // The presets of one id are stored together as a single JSON object, so deleting "b" rewrites
    // it with "a" alone.
    settings->deleteBoxPreset(id, QStringLiteral("b"));
    EXPECT_EQ(stored(QStringLiteral("boxPreset_ko:box3")), QStringLiteral(R"({"a":"one"})"));

    // An array is valid JSON but not an object of names. It reads as no presets, and the next save
    // replaces it instead of failing.
    prefs().setString(QStringLiteral("boxPreset_ko:tavir"), QStringLiteral("[1,2]"));
    EXPECT_TRUE(settings->boxPresets(QStringLiteral("ko:tavir")).isEmpty());
    settings->saveBoxPreset(QStringLiteral("ko:tavir"), QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_EQ(stored(QStringLiteral("boxPreset_ko:tavir")), QStringLiteral(R"({"x":"y"})"));
}
