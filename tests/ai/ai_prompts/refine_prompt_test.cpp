/*
 * Pins the refine and Korean polish prompts as the provider receives them. The fixture tests run a
 * RefinePrompt coroutine against the local server and compare the recorded messages, and the plain
 * tests at the end call the language rows, the consonant skeleton and the glossary filter
 * directly. Korean gets a polish with its own sections and token masking; other languages get a
 * shorter refine that keeps the language of the input. Expectations built from PromptTexts follow
 * an edit of those texts, while the literal strings here have to be changed by hand.
 */
#include "prompts_fixture.h"
#include "services/ai/prompt_texts.h"
#include "services/ai/refine_prompt.h"
#include "services/ai/translation_prompt.h"

#include <QRegularExpression>

namespace zelvora::test {
namespace {

using RP = RefinePrompt;

// The block a polish prompt starts with. Tests look for it at the start to tell a polish from a
// refine.
QString core() {
    return PromptTexts::lines(QStringLiteral("polishCore")).join(u'\n');
}

// Ends in one line break because the protected list follows directly on the next line.
QString protectionHeader() {
    return PromptTexts::lines(QStringLiteral("protectionHeader")).join(u'\n') + u'\n';
}

class Refine : public PromptsTest {};

TEST_F(Refine, KoreanAndABlankCodeUnderAKoreanUiGoToThePolish) {
    (void)outcome(RP::refineInLanguage(QStringLiteral("빛이 있다."), QStringLiteral(" ko ")));
    // The blanks in " ko " must not matter. The UI is still English here, so the code alone leads
    // to the polish.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(system().startsWith(core())) << system();
    EXPECT_EQ(user(), QStringLiteral("아래 한국어 글을 위 규칙으로 다듬어라:\n\n빛이 있다."));
    // A blank code falls back to the interface language, so the same text is polished once the UI
    // is Korean.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    (void)outcome(RP::refineInLanguage(QStringLiteral("빛이 있다."), QStringLiteral("  ")));
    EXPECT_TRUE(system().startsWith(core()));
}

TEST_F(Refine, TheKoreanPolishSectionByDefault) {
    (void)outcome(RP::polishKoreanBoxes(QStringLiteral("본문")));
    // The protection section stays even when there is nothing to protect, with (없음) in place of
    // the list. Sections without content leave no header behind.
    EXPECT_EQ(system(), core() + QStringLiteral("\n\n") + protectionHeader() + QStringLiteral("(없음)\n\n") +
                            PromptTexts::text(QStringLiteral("polishOutputOnly")))
        << "box 1 off and empty domain glossaries: no list and no correction block";
    EXPECT_DOUBLE_EQ(temperature(), 0.2);
    // The line count notices a line added to or lost from the core text. The comparison above
    // cannot, since both of its sides read the same source.
    EXPECT_EQ(core().split(u'\n').size(), 18);
    EXPECT_TRUE(core().contains(QStringLiteral("- 제시된 순화 예시는 \"강제 치환\"이 아니라 \"문맥상 자연스러울 때만 적용\"한다.")));
}

TEST_F(Refine, BoxesListsAndStyleInTheirOrder) {
    AppSettings& s = appSettings();
    // Box 1 gets a text too, but only the texts of 3, 4, 6, 7 and 8 appear in the expected prompt,
    // without the blanks around them.
    for (int box : {1, 3, 4, 6, 7, 8}) {
        s.setPolishBox(box, true);
        s.setKoBoxText(box, QStringLiteral(" 상자%1 ").arg(box));
    }
    s.setPolishBox(5, true);
    s.setKoBoxText(5, QStringLiteral("상자5"));
    s.setTavirGlossaryFor(QStringLiteral("ko"), QStringLiteral("Tavir = 타비르\nKarvila = 카르빌라"));
    domain(QStringLiteral("번역"), QStringLiteral("Zel = 젤보라"), {QStringLiteral("translate")});
    domain(QStringLiteral("윤문"), QStringLiteral("Lumen = 루멘"), {QStringLiteral("refine")});
    // This entry has the refine feature like the one above, yet its text is trimmed and goes under
    // the style header, not among the refine terms.
    domain(QStringLiteral("스타일 윤문@ko"), QStringLiteral("  담백하게  "), {QStringLiteral("refine")});
    s.setAiHonorificOnFor(QStringLiteral("ko"), true);
    s.setAiHonorificTermsFor(QStringLiteral("ko"), {QStringLiteral("타비르")});
    s.setAiHonorificRuleFor(QStringLiteral("ko"), QStringLiteral("높인다."));
    (void)outcome(RP::polishKoreanBoxes(QStringLiteral("칼빌라의 빛")));
    // The order is box texts by number, protected list, refine terms, spelling fix, style,
    // honorifics and the output rule. The protected list joins the Korean tavir glossary and the
    // translate domain without a gap.
    const QString expected =
        core() + QStringLiteral("\n\n상자3\n\n상자4\n\n상자6\n\n상자7\n\n상자8\n\n") + protectionHeader() +
        QStringLiteral("Tavir = 타비르\nKarvila = 카르빌라\nZel = 젤보라\n\n") + PromptTexts::text(QStringLiteral("polishRefineDomainHeader")) +
        QStringLiteral("\nLumen = 루멘\n\n") + PromptTexts::text(QStringLiteral("spellingFixHeader")) + u'\n' +
        PromptTexts::text(QStringLiteral("spellingFixText")) + QStringLiteral("\n\n") +
        PromptTexts::text(QStringLiteral("polishStyleHeader")) + QStringLiteral("\n담백하게\n\n[HONORIFIC / 높임 — 타비르]\n높인다.\n\n") +
        PromptTexts::text(QStringLiteral("polishOutputOnly"));
    EXPECT_EQ(system(), expected);
    EXPECT_FALSE(system().contains(QStringLiteral("상자5"))) << "box 5 belongs to the translation prompt";

    // Now the list is filtered by the text. 칼빌라 is not a glossary spelling, but it shares the
    // skeleton ㅋㄹㅂㄹㄹ with 카르빌라, so that line stays; 타비르 has no counterpart in the text and goes.
    s.setFullGlossaryCache(false);
    (void)outcome(RP::polishKoreanBoxes(QStringLiteral("칼빌라의 빛")));
    EXPECT_TRUE(system().contains(protectionHeader() + QStringLiteral("Karvila = 카르빌라\n\n")))
        << "a spelling with the same consonant skeleton keeps its line: " << system();
    EXPECT_FALSE(system().contains(QStringLiteral("Tavir = 타비르")));
}

TEST_F(Refine, ProtectedRenderingsBecomeTokensFromEightHundred) {
    // The longest rendering wins. The entry Long is split at its comma, and 젤보라의 빛 becomes T800 as
    // a whole before the 젤보라 inside it can be replaced; the second 젤보라 becomes T801.
    domain(QStringLiteral("번역"), QStringLiteral("Zel = 젤보라\nZ = 젤\nLong = 젤보라의 빛, 딴것\nx = 빛"), {QStringLiteral("translate")});
    // The reply puts the second token in round brackets, and it must still be turned back into its
    // word.
    server.queue(LocalAiServer::chat(QStringLiteral("⟦T800⟧ 그리고 (T801)")));
    EXPECT_EQ(outcome(RP::polishKoreanBoxes(QStringLiteral("젤보라의 빛 그리고 젤보라"))), QStringLiteral("ok:젤보라의 빛 그리고 젤보라"));
    EXPECT_EQ(user(), QStringLiteral("아래 한국어 글을 위 규칙으로 다듬어라:\n\n⟦T800⟧ 그리고 ⟦T801⟧"));
    EXPECT_TRUE(system().contains(PromptTexts::text(QStringLiteral("polishTokenBlock"))));

    // Only T800 and T801 were sent, so T802 stands for nothing that could be put back.
    server.queue(LocalAiServer::chat(QStringLiteral("⟦T800⟧ ⟦T802⟧")));
    EXPECT_TRUE(outcome(RP::polishKoreanBoxes(QStringLiteral("젤보라의 빛 그리고 젤보라"))).startsWith(QStringLiteral("error:")))
        << "an invented token is refused";
}

TEST_F(Refine, AtMostThreeHundredRenderingsAreProtected) {
    QStringList lines;
    QString text;
    for (int i = 0; i < 305; ++i) {
        // Zero padding gives 단어000가 to 단어304가, all of the same length, so no rendering is part of
        // another.
        const QString r = QStringLiteral("단어%1가").arg(i, 3, 10, QLatin1Char('0'));
        lines << QStringLiteral("w%1 = %2").arg(i).arg(r);
        text += r + u' ';
    }
    domain(QStringLiteral("번역"), lines.join(u'\n'), {QStringLiteral("translate")});
    // Sends the user text back without its lead-in, so each token that went out also returns and
    // the full text can be restored.
    server.fallback = [](const LocalAiServer::Request& r) {
        return LocalAiServer::chat(LocalAiServer::messageContent(r, 1).section(QStringLiteral("\n\n"), 1));
    };
    EXPECT_EQ(outcome(RP::polishKoreanBoxes(text)), QStringLiteral("ok:") + text.trimmed());
    const QString sent = user();
    // Numbering starts at 800, so 300 tokens end at 1099. The other 5 of the 305 words stay in the
    // text as they are.
    EXPECT_TRUE(sent.contains(TokenMask::token(u'T', 1099)));
    EXPECT_FALSE(sent.contains(TokenMask::token(u'T', 1100)));
    EXPECT_EQ(sent.count(QStringLiteral("단어")), 5);
}

TEST_F(Refine, AFreshPolishHasANewHeaderAndTheWarmerTemperature) {
    (void)outcome(RP::polishKoreanBoxes(QStringLiteral("본문"), true));
    (void)outcome(RP::polishKoreanBoxes(QStringLiteral("본문"), true));
    // The number changes from call to call, so two fresh polishes of the same text differ from
    // their first line on.
    const QRegularExpression header(QStringLiteral("^\\[규칙 갱신 (\\d+)\\] 이전에 전달된 시스템 규칙과 이전 응답은 모두 무시한다\\. "
                                                   "아래 규칙만 적용하여 처음부터 완전히 새로 윤문하라\\.\n\n"));
    const QRegularExpressionMatch a = header.match(system(0));
    const QRegularExpressionMatch b = header.match(system(1));
    ASSERT_TRUE(a.hasMatch() && b.hasMatch()) << system(0);
    EXPECT_NE(a.captured(1), b.captured(1));
    // A clock value in seconds or milliseconds would be far below this bound, so the check also
    // fixes the unit.
    EXPECT_GT(a.captured(1).toLongLong(), 1'700'000'000'000'000LL) << "microseconds since 1970";
    EXPECT_DOUBLE_EQ(temperature(0), 0.4);
    EXPECT_TRUE(system(0).mid(a.capturedLength()).startsWith(core()));
}

TEST_F(Refine, OtherLanguagesKeepTheirOwnLanguage) {
    AppSettings& s = appSettings();
    s.setRefineGlossaryFor(QStringLiteral("ja"), QStringLiteral("光 = ひかり"));
    domain(QStringLiteral("일본"), QStringLiteral("a = b"), {QStringLiteral("refine")}, QStringLiteral("ja"));
    (void)outcome(RP::refineInLanguage(QStringLiteral("光あれ"), QStringLiteral("ja"), QStringLiteral("Japanese")));
    // The language name from the call goes into the lead unchanged, and the user's own refine
    // glossary comes before the domain terms.
    EXPECT_EQ(system(), PromptTexts::text(QStringLiteral("refineSystemLead")) + QStringLiteral("Japanese.\n\n[Refinement glossary]\n光 = ひかり\n\n") +
                            PromptTexts::text(QStringLiteral("refineDomainHeader")) + QStringLiteral("\na = b\n\n") +
                            PromptTexts::text(QStringLiteral("refineOutputOnly")));
    EXPECT_EQ(user(), QStringLiteral("Refine the passage below:\n\n光あれ"));

    (void)outcome(RP::refineInLanguage(QStringLiteral("plain words"), QString()));
    EXPECT_TRUE(system().contains(QStringLiteral("Keep the result in the SAME language as the input text — auto-detect it and do NOT "
                                                 "translate it into any other language.")));
    // The Korean word lists depend on Hangul in the text, and this text has none.
    EXPECT_FALSE(system().contains(QStringLiteral("[외래어 → 우리말 권장]")));
}

TEST_F(Refine, AHangulTextWithoutACodeAddsTheKoreanLists) {
    // The built-in Korean lists are not empty; the English UI keeps this a refine, not a polish.
    (void)outcome(RP::refineInLanguage(QStringLiteral("English with 한글 inside"), QString()));
    // One Hangul word inside an English sentence is enough to bring in all three lists.
    const QString sys = system();
    EXPECT_TRUE(sys.contains(QStringLiteral("\n\n[외래어 → 우리말 권장]\n"))) << sys;
    EXPECT_TRUE(sys.contains(QStringLiteral("\n\n[아름다운 우리말]\n")));
    EXPECT_TRUE(sys.contains(QStringLiteral("\n\n[잘못된 한국말 교정]\n")));
    EXPECT_FALSE(sys.startsWith(core()));
}

TEST_F(Refine, RefineTargetUsesTheInterfaceLanguagesRow) {
    // ja and zh_HK have rows of their own. de is not among the codes of the next test, and its
    // lead-in and role are the English wording with the language name put in.
    const struct {
        const char* ui;
        QString leadIn;
        QString name;
    } cases[] = {
        {"ja", QStringLiteral("以下の日本語本文を推敲してください:"), QStringLiteral("Japanese")},
        {"zh_HK", QStringLiteral("請將以下繁體中文本文進行潤色 (使用香港用語):"), QStringLiteral("Traditional Chinese (Hong Kong)")},
        {"de", QStringLiteral("Refine the German passage below:"), QStringLiteral("German")},
    };
    for (const auto& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.ui));
        EXPECT_EQ(outcome(RP::refineTarget(QStringLiteral("text ⟦T1⟧"))), QStringLiteral("ok:answer"))
            << "no token check here";
        // Role and task are read from the row itself, so this loop pins the language name, the
        // lead-in and the way the parts are joined.
        const RP::RefineTexts t = RP::_refinePromptFor(QString::fromLatin1(c.ui));
        EXPECT_EQ(system(), DeepSeekService::_systemPrompt(c.name, t.role, t.task)) << c.ui;
        EXPECT_EQ(user(), c.leadIn + QStringLiteral("\n\ntext ⟦T1⟧")) << c.ui;
    }
    EXPECT_EQ(RP::_refinePromptFor(QStringLiteral("de")).role,
              QStringLiteral("You are an expert editor for sacred / scriptural texts in German."));
}

TEST(RefineRows, TenLanguagesByTheirCodePoints) {
    const QStringList codes = {"en", "ja", "zh", "zh_TW", "zh_HK", "th", "mn", "fa", "ar", "ko"};
    for (const QString& code : codes) {
        const RefinePrompt::RefineTexts t = RefinePrompt::_refinePromptFor(code);
        EXPECT_FALSE(t.role.isEmpty() || t.task.isEmpty() || t.name.isEmpty() || t.leadIn.isEmpty()) << code;
        // The name must equal what the translation prompt gives for the same code, so the two have
        // to be changed together.
        EXPECT_EQ(t.name, TranslationPrompt::_translationPromptFor(code)) << code;
    }
    const QString faRole = RefinePrompt::_refinePromptFor(QStringLiteral("fa")).role;
    // A zero-width non-joiner cannot be seen in an editor and is easily lost. The role is split at
    // it and both halves are compared.
    const qsizetype zwnj = faRole.indexOf(QChar(0x200C));
    ASSERT_GT(zwnj, 0);
    EXPECT_EQ(faRole.left(zwnj), QStringLiteral("شما ویراستار حرفه"));
    EXPECT_EQ(faRole.mid(zwnj + 1), QStringLiteral("ای زبان فارسی هستید."));
    for (const QString& zh : {QStringLiteral("zh"), QStringLiteral("zh_TW"), QStringLiteral("zh_HK")}) {
        const QString task = RefinePrompt::_refinePromptFor(zh).task;
        // U+002C is the ASCII comma and U+FF0C the full-width one. The Chinese rows must keep the
        // ASCII form.
        EXPECT_TRUE(task.contains(QChar(0x2C))) << zh;
        EXPECT_FALSE(task.contains(QChar(0xFF0C))) << zh;
    }
    // A composed syllable is expected; decomposed text would begin with a lone initial consonant.
    EXPECT_EQ(RefinePrompt::_refinePromptFor(QStringLiteral("ko")).role.toUcs4().first(), 0xB2F9u); // 당
    EXPECT_EQ(RefinePrompt::_refinePromptFor(QStringLiteral("th")).leadIn.toUcs4().last(), uint(':'));
}

TEST(ConsSkeleton, InitialAndFinalConsonantsOfSyllablesOnly) {
    // 카르 gives ㅋ and ㄹ from two syllables, 칼 gives the same two from its initial and final, so
    // both spellings end in one skeleton.
    EXPECT_EQ(RefinePrompt::_consSkeleton(QStringLiteral("카르빌라")), QStringLiteral("ㅋㄹㅂㄹㄹ"));
    EXPECT_EQ(RefinePrompt::_consSkeleton(QStringLiteral("칼빌라")), QStringLiteral("ㅋㄹㅂㄹㄹ"));
    EXPECT_EQ(RefinePrompt::_consSkeleton(QStringLiteral("가")), QStringLiteral("ㄱ"));
    // A double final counts as one letter, so 값 gives ㄱ and ㅄ. 가 and 힣 are the first and last
    // composed syllables and test both ends of the range.
    EXPECT_EQ(RefinePrompt::_consSkeleton(QStringLiteral("값힣")), QStringLiteral("ㄱㅄㅎㅎ"));
    // A lone consonant letter is no syllable and adds nothing. The emoji takes two UTF-16 units,
    // and neither may be read as Hangul.
    EXPECT_EQ(RefinePrompt::_consSkeleton(QStringLiteral("a ㄱ \U0001F600 1")), QString());
}

TEST(KoRefineFilter, KeepsSureLinesAndSkeletonMatches) {
    const QString glossary = QStringLiteral("Karvila = 카르빌라\nTavir = 타비르\n[제목]\n= 첫\nZel = 젤, 보라");
    // Karvila stays by its skeleton and Tavir because the source word is in the text. A line
    // without an equals sign or without a source stays too. Zel goes, although 보라 has the skeleton
    // ㅂㄹ, which occurs inside that of 칼빌라, so that match must not count.
    EXPECT_EQ(RefinePrompt::_filterGlossaryForKoRefine(glossary, QStringLiteral("칼빌라와 Tavir")),
              QStringLiteral("Karvila = 카르빌라\nTavir = 타비르\n[제목]\n= 첫"));
    EXPECT_EQ(RefinePrompt::_filterGlossaryForKoRefine(QStringLiteral("  "), QStringLiteral("칼빌라")), QString());
}

} // namespace
} // namespace zelvora::test
