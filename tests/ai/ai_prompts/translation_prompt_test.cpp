/*
 * Sends translations through the whole request path to a local test server, then compares both the
 * messages it received and the answer the caller gets. Settings, glossaries and finished
 * paragraphs are stored first, because they decide which blocks join the system text and which
 * passages are replaced by tokens. On the way back the tokens turn into renderings, and an answer
 * that still holds one is refused. The checks on system() and user() look at the latest request,
 * so they have to follow the call they belong to. Some tests call the quotation, name and glossary
 * filters directly, without a request.
 */
#include "prompts_fixture.h"
#include "services/ai/prompt_texts.h"
#include "services/ai/translation_prompt.h"

namespace zelvora::test {
namespace {

using TP = TranslationPrompt;

// The stored lines are the pieces around the language name, and join() puts the name into each
// gap. Three pieces would therefore hold it twice.
QString base(const QString& lang) {
    return PromptTexts::lines(QStringLiteral("translateBase")).join(lang);
}

// Hands the task on without awaiting it. The fixture's outcome() runs it and gives "ok:" with the
// answer or "error:" with the message, so both endings compare as plain strings.
QCoro::Task<QString> translate(const QString& text, const QString& target) {
    return TP::translateEnglishToTarget(text, target);
}

class Translation : public PromptsTest {};

TEST_F(Translation, WithEveryBlockEmptyTheSystemTextIsTheBaseText) {
    EXPECT_EQ(outcome(translate(QStringLiteral("Light upon light."), QStringLiteral("de"))), QStringLiteral("ok:answer"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(system(), base(QStringLiteral("German"))) << "a code outside the table takes the locale table's name";
    // The source follows two newlines in the user message even when no block is present. The later
    // checks of user() expect the same beginning.
    EXPECT_EQ(user(), QStringLiteral("\n\nLight upon light."));
    EXPECT_DOUBLE_EQ(temperature(), 0.2);
    EXPECT_TRUE(system().startsWith(QStringLiteral("You are a professional translator. The source text below may be in ANY "
                                                   "language — auto-detect")));

    // The second half turns on the honorific block alone, and it follows the base text directly.
    // Its terms are joined with a middle dot and the blanks around the rule are trimmed.
    appSettings().setAiHonorificOnFor(QStringLiteral("ja"), true);
    appSettings().setAiHonorificTermsFor(QStringLiteral("ja"), {QStringLiteral("Báb"), QStringLiteral("Tavir")});
    appSettings().setAiHonorificRuleFor(QStringLiteral("ja"), QStringLiteral("  Use the highest register.  "));
    (void)outcome(translate(QStringLiteral("Light upon light."), QStringLiteral("ja")));
    EXPECT_EQ(system(), base(QStringLiteral("Japanese")) +
                            QStringLiteral("\n\n[HONORIFIC / 높임 — Báb · Tavir]\nUse the highest register."));
}

TEST_F(Translation, TheLanguageNamesOfTheTable) {
    const std::pair<const char*, const char*> names[] = {
        {"ko", "Korean"}, {"ja", "Japanese"}, {"zh", "Chinese (Simplified)"}, {"zh_TW", "Traditional Chinese (Taiwan)"},
        {"zh_HK", "Traditional Chinese (Hong Kong)"}, {"th", "Thai"}, {"mn", "Mongolian"}, {"fa", "Persian"},
        {"ar", "Arabic"}, {"en", "English"}, {"de", "German"}, {"fr", "French"},
    };
    // The name is what the engine reads in the base text, so the three Chinese codes must give
    // three different names; with a shared one it could not tell script and region apart.
    for (const auto& [code, name] : names) EXPECT_EQ(TP::_translationPromptFor(QString::fromLatin1(code)), QString::fromLatin1(name)) << code;
}

TEST_F(Translation, GlossariesBoxFiveAndHonorificsInTheirOrder) {
    AppSettings& s = appSettings();
    // Covenant does not occur in the passage below. It must still show in the full glossary block
    // and be missing from the priority block.
    s.setTavirGlossaryFor(QStringLiteral("ko"), QStringLiteral("Tavir = 타비르\nCovenant = 언약"));
    s.setPolishBox(1, true);
    s.setPolishBox(5, true);
    // The blanks around the box text must not reach the prompt; the expected system text holds it
    // trimmed.
    s.setKoBoxText(5, QStringLiteral("  [상자 5] 경어를 쓴다.  "));
    domain(QStringLiteral("용어"), QStringLiteral("river = 강"), {QStringLiteral("translate")});
    s.setAiHonorificOnFor(QStringLiteral("ko"), true);
    s.setAiHonorificTermsFor(QStringLiteral("ko"), {QStringLiteral("타비르")});
    s.setAiHonorificRuleFor(QStringLiteral("ko"), QStringLiteral("높인다."));
    (void)outcome(translate(QStringLiteral("The Tavir by the river."), QStringLiteral("ko")));
    const QString sys = system();
    // Compares the whole text, which fixes the order as well: base, faith terms, domain terms, box
    // 5, priority terms, honorifics. The priority block repeats just the pairs found in the
    // passage, Tavir and river.
    EXPECT_EQ(sys, base(QStringLiteral("Korean")) + QStringLiteral("\n\n") + PromptTexts::text(QStringLiteral("glossaryHeader")) +
                       QStringLiteral("\nTavir = 타비르\nCovenant = 언약\n\n") +
                       PromptTexts::text(QStringLiteral("domainHeader")) + QStringLiteral("\nriver = 강\n\n[상자 5] 경어를 쓴다.\n\n") +
                       PromptTexts::text(QStringLiteral("priorityHeader")) +
                       QStringLiteral("\nTavir = 타비르\nriver = 강\n\n[HONORIFIC / 높임 — 타비르]\n높인다."));

    s.setPolishBox(1, false);
    // With box 1 already off, this takes away the second source of terms. Nothing is left to list,
    // so the priority header has to go as well.
    s.setGlossaryTypeEnabledFor(QStringLiteral("domain"), QStringLiteral("ko"), false);
    (void)outcome(translate(QStringLiteral("The Tavir by the river."), QStringLiteral("ko")));
    // The searched text runs across the line break on purpose of precision: 타비르 alone still stands
    // in the honorific block, which stays on.
    EXPECT_FALSE(system().contains(QStringLiteral("타비르\nCovenant"))) << "box 1 off drops the Korean faith-term glossary";
    EXPECT_FALSE(system().contains(PromptTexts::text(QStringLiteral("domainHeader"))));
    EXPECT_FALSE(system().contains(PromptTexts::text(QStringLiteral("priorityHeader"))));
}

TEST_F(Translation, AFinishedIdenticalParagraphIsReusedWithoutARequest) {
    // The blanks around this stored translation matter little here, because the glossary added
    // below keeps it from being reused.
    translated(QStringLiteral("In the Garden of the Lakes the light rose."), QStringLiteral("  호수의 정원에서 빛이 떠올랐다.  "));
    translated(QStringLiteral("A plain line."), QStringLiteral("평범한 줄."));
    EXPECT_EQ(outcome(translate(QStringLiteral("A plain line."), QStringLiteral("ko"))), QStringLiteral("ok:평범한 줄."));
    // No request at all is the proof of reuse; the returned text alone could also have come from
    // the server.
    EXPECT_TRUE(server.requests().isEmpty());

    EXPECT_EQ(outcome(translate(QStringLiteral("A plain line."), QStringLiteral("ja"))), QStringLiteral("ok:answer"))
        << "only Korean targets reuse";
    EXPECT_EQ(server.requests().size(), 1);

    domain(QStringLiteral("이름"), QStringLiteral("Garden of the Lakes = 호수의 정원"), {QStringLiteral("translate")});
    // The particle 에서 follows the token without a blank, so the rendering has to slot in right
    // before it.
    server.queue(LocalAiServer::chat(QStringLiteral("⟦T500⟧에서 빛이 떠올랐다.")));
    EXPECT_EQ(outcome(translate(QStringLiteral("In the Garden of the Lakes the light rose."), QStringLiteral("ko"))),
              QStringLiteral("ok:호수의 정원에서 빛이 떠올랐다."))
        << "a glossary name in the passage asks the engine";
    // The expected answer equals the stored translation once trimmed, so only the request count
    // shows that the engine was really asked.
    EXPECT_EQ(server.requests().size(), 2);
    // Glossary names are numbered from 500 and transliterated names from 0. Both are T tokens, and
    // the gap keeps their lists from claiming each other's numbers.
    EXPECT_EQ(user(), QStringLiteral("\n\nIn the ⟦T500⟧ the light rose."));
}

TEST_F(Translation, NameCandidatesAreMultiWordCapitalisedTerms) {
    // The lines that must fail each break a different condition: Lakes is one word, garden of
    // Stars starts in lower case, one line has no term, Hidden Words has no rendering, and Abha
    // Kingdom occurs only inside XAbha Kingdom.
    const QString glossary = QStringLiteral(
        "Lakes = 호수\n"
        "Garden of the Lakes = 호수의 정원, 호수 정원\n"
        "Station 9 = 아홉째 역\n"
        "garden of Stars = 별의 정원\n"
        "Tree Of Life = 생명의 나무\n"
        "= Empty Term\n"
        "Hidden Words =   \n"
        "Hall of Ḥasan = 하산의 전당\n"
        "Abha Kingdom = 아바 왕국");
    const QList<TP::NameCandidate> found = TP::_nameCandidates(
        glossary, QStringLiteral("Garden of the Lakes는, Station 9 and Hall of H\u0323asan, garden of Stars, Tree Of Life, "
                                 "XAbha Kingdom"));
    QStringList terms;
    for (const auto& c : found) terms << c.term + u'=' + c.rendering;
    // The result runs from the longest term to the shortest, with lengths 19, 13, 12 and 9. A
    // rendering ends at its first comma, and the composed Ḥasan is found although the passage
    // writes it with a separate dot.
    EXPECT_EQ(terms, (QStringList{QStringLiteral("Garden of the Lakes=호수의 정원"), QStringLiteral("Hall of Ḥasan=하산의 전당"),
                                  QStringLiteral("Tree Of Life=생명의 나무"), QStringLiteral("Station 9=아홉째 역")}));
}

TEST_F(Translation, GlossaryNamesBecomeTokensAndComeBack) {
    domain(QStringLiteral("이름"), QStringLiteral("Garden of the Lakes = 호수의 정원\nStation 9 = 아홉째 역"),
           {QStringLiteral("translate")});
    // The answer swaps the order of the two tokens and damages their brackets. Restoring works by
    // number, so neither matters.
    server.queue(LocalAiServer::chat(QStringLiteral("「T501」과 ⟦T 500〉에서")));
    EXPECT_EQ(outcome(translate(QStringLiteral("From Station 9 to the Garden of the Lakes"), QStringLiteral("ko"))),
              QStringLiteral("ok:아홉째 역과 호수의 정원에서"));
    // Numbers follow the length of the term, not its place in the text: Station 9 comes first in
    // the passage but gets 501.
    EXPECT_EQ(user(), QStringLiteral("\n\nFrom ⟦T501⟧ to the ⟦T500⟧"));
    // The explanation of tokens is added because something was masked. The one for quotations
    // stays out, as no quotation was.
    EXPECT_TRUE(system().contains(PromptTexts::text(QStringLiteral("placeholderBlock"))));
    EXPECT_FALSE(system().contains(PromptTexts::text(QStringLiteral("quoteBlock"))));
}

TEST_F(Translation, OnlyTheFirstEightFinishedQuotationsBecomeTokens) {
    QString source = QStringLiteral("He said");
    // Nine quotations have a finished translation, one more than the limit. Number 8 therefore has
    // to go out in plain words although it could have been masked.
    for (int i = 0; i < 9; ++i) {
        const QString quote = QStringLiteral("the words of the number %1 here").arg(i);
        translated(quote, QStringLiteral("번호 %1 의 말씀").arg(i));
        // Even numbers get straight marks and odd ones curly marks, so both kinds are masked
        // within one passage.
        source += (i % 2 ? QStringLiteral(" \u201C%1\u201D") : QStringLiteral(" \"%1\"")).arg(quote);
    }
    // Five characters are too few for a quotation, so this one could not become a token even below
    // the limit.
    source += QStringLiteral(" and \u201Cshort\u201D.");
    // Echoes the user message, so each token comes back just as it was sent and the result shows
    // what restoring does.
    server.fallback = [](const LocalAiServer::Request& r) {
        return LocalAiServer::chat(LocalAiServer::messageContent(r, 1).trimmed());
    };
    const QString result = outcome(translate(source, QStringLiteral("ko")));
    const QString sent = user();
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(sent.contains(TokenMask::token(u'Q', i))) << i;
    EXPECT_FALSE(sent.contains(TokenMask::token(u'Q', 8)));
    EXPECT_TRUE(sent.contains(QStringLiteral("the words of the number 8 here")));
    EXPECT_TRUE(system().contains(PromptTexts::text(QStringLiteral("quoteBlock"))));
    // Number 0 stood in straight marks and number 7 in curly ones. The marks lie outside the token
    // and have to come back as they were.
    EXPECT_TRUE(result.contains(QStringLiteral("\"번호 0 의 말씀\"")) && result.contains(QStringLiteral("\u201C번호 7 의 말씀\u201D")))
        << result;
    int rows = 0;
    // Reads the table directly, since the answer does not show what was stored. The ninth and the
    // short quotation must leave no row.
    db->sql().forEach(QStringLiteral("SELECT count(*) FROM quote_master"), {},
                                    [&](const SqlCursor& c) { rows = int(c.int64(0)); });
    EXPECT_EQ(rows, 8) << "each masked quotation is remembered";
}

TEST_F(Translation, QuotationsAreFoundByUtf16Length) {
    // Thirteen letters and one emoji are 14 characters to a reader but 15 UTF-16 units, as the
    // emoji takes two. The plain string of 14 units falls below the minimum and the other just
    // reaches it.
    const QString fourteen = QStringLiteral("abcdefghijklmn");
    const QString fifteenWithPair = QStringLiteral("abcdefghijklm\U0001F600");
    EXPECT_EQ(TP::_quotations(QStringLiteral("\"") + fourteen + QStringLiteral("\"")), QStringList());
    EXPECT_EQ(TP::_quotations(QStringLiteral("\u201C") + fifteenWithPair + QStringLiteral("\u201D")),
              QStringList{fifteenWithPair});
    // 601 units lie beyond the upper limit, so a long passage in quotation marks is not taken as
    // one quotation.
    EXPECT_EQ(TP::_quotations(QStringLiteral("\u201C") + QString(601, u'x') + QStringLiteral("\u201D")), QStringList());
    // A second opening mark starts the quotation anew. Otherwise the match would begin at "open"
    // and hold a mark inside it.
    EXPECT_EQ(TP::_quotations(QStringLiteral("\u201Copen \u201Cthe quotation that counts\u201D")),
              QStringList{QStringLiteral("the quotation that counts")});
    // The text between the marks is long enough, so it is the missing opening mark that rules it
    // out.
    EXPECT_EQ(TP::_quotations(QStringLiteral("\u201Dnot opened here at all, no\u201D")), QStringList());
}

TEST_F(Translation, StandardSentencesBecomeTokensWithTheirStandardText) {
    // The English text stored here has nothing to do with the sentence below. Its Korean can reach
    // the answer only through the paragraph id in the snapshot.
    const qint64 pid = translated(QStringLiteral("unrelated base text"), QStringLiteral("빛이 모두를 비춘다."));
    // The id is not known before the paragraph is stored, so it is filled into the JSON
    // afterwards.
    const QString doc = QStringLiteral(R"({"groups":[{"sentences":[{"sentence":"The light shines upon all.","standardPid":%1}]}]})").arg(pid);
    db->sql().exec(QStringLiteral("INSERT INTO crossref_snapshot (base_title, book_id, threshold, scanned_at, doc) "
                                  "VALUES ('base', 0, 0.72, '', ?)"),
                   {doc});
    // The service is one shared instance and has to be pointed at this test's database. That
    // happens once the snapshot row is in place.
    CrossRefService::instance().bind(*db);
    server.queue(LocalAiServer::chat(QStringLiteral("그가 말했다. 「S0」 그리고 고요.")));
    EXPECT_EQ(outcome(translate(QStringLiteral("He spoke. The light shines upon all. Then silence."), QStringLiteral("ko"))),
              QStringLiteral("ok:그가 말했다. 빛이 모두를 비춘다. 그리고 고요."));
    // Only the matching sentence is replaced. The neighbouring ones go out as written, with their
    // spacing unchanged.
    EXPECT_EQ(user(), QStringLiteral("\n\nHe spoke. ⟦S0⟧ Then silence."));
    EXPECT_TRUE(system().contains(PromptTexts::text(QStringLiteral("standardBlock"))));

    (void)outcome(translate(QStringLiteral("He spoke. The light shines upon all. Then silence."), QStringLiteral("ja")));
    EXPECT_EQ(user(), QStringLiteral("\n\nHe spoke. The light shines upon all. Then silence.")) << "only for Korean";
}

TEST_F(Translation, AShortTitleAskedAgainKeepsTheShorterAnswer) {
    // This answer is far longer than the two-word title, which triggers a second request. Of the
    // two answers the shorter one is returned.
    server.queue(LocalAiServer::chat(QStringLiteral("A long answer that explains the title at length")));
    server.queue(LocalAiServer::chat(QStringLiteral("짧은 제목")));
    EXPECT_EQ(outcome(translate(QStringLiteral("The Lamp"), QStringLiteral("ja"))), QStringLiteral("ok:짧은 제목"));
    EXPECT_EQ(server.requests().size(), 2);

    server.queue(LocalAiServer::chat(QStringLiteral("A long answer that explains the title at length")));
    // The second request now fails. The error must not replace an answer that is already there.
    server.queue(LocalAiServer::status(400, QByteArrayLiteral("{\"error\":{\"message\":\"bad\"}}")));
    EXPECT_EQ(outcome(translate(QStringLiteral("The Lamp"), QStringLiteral("ja"))),
              QStringLiteral("ok:A long answer that explains the title at length"))
        << "a failing second request keeps the first answer";

    // The two calls above made more than one request each, so the count is taken relative to this
    // point.
    const int before = int(server.requests().size());
    // The answer is just as long as before and the source differs by its full stop alone, so that
    // mark must be what prevents the second request.
    server.queue(LocalAiServer::chat(QStringLiteral("A long answer that explains the title at length")));
    (void)outcome(translate(QStringLiteral("The Lamp."), QStringLiteral("ja")));
    EXPECT_EQ(server.requests().size(), before + 1) << "a sentence is not asked again";
}

TEST_F(Translation, TransliteratedNamesAreMaskedAndTheOtherLinesStayInTheDomainBlock) {
    // One glossary feeds two places: the accented Ḥasan becomes a token, while the plain Tabriz
    // stays a normal line for the engine to read.
    domain(TP::kTranslitGlossary, QStringLiteral("\u1E24asan = 하산\nTabriz = 타브리즈"), {QStringLiteral("translate")});
    server.queue(LocalAiServer::chat(QStringLiteral("⟦T0⟧는 타브리즈로 갔다.")));
    // The particle stays as the engine wrote it. Unmasking puts the rendering in place and does
    // not adjust the grammar around it.
    EXPECT_EQ(outcome(translate(QStringLiteral("H\u0323asan went to Tabriz."), QStringLiteral("ko"))),
              QStringLiteral("ok:하산는 타브리즈로 갔다."));
    // The source writes Ḥ as H with a separate dot while the glossary has the composed letter, so
    // the name is found only after normalising.
    EXPECT_EQ(user(), QStringLiteral("\n\n⟦T0⟧ went to Tabriz."));
    EXPECT_TRUE(system().contains(PromptTexts::text(QStringLiteral("domainHeader")) + QStringLiteral("\nTabriz = 타브리즈")))
        << system();
    // The engine sees the token and not the Korean name; the rendering comes from the mask list
    // after the answer has arrived.
    EXPECT_FALSE(system().contains(QStringLiteral("하산")));

    appSettings().setDomainActive(TP::kTranslitGlossary, false);
    (void)outcome(translate(QStringLiteral("H\u0323asan went to Tabriz."), QStringLiteral("ko")));
    // Nothing is masked, so nothing is normalised either: the decomposed H and its dot go out as
    // two code points.
    EXPECT_EQ(user(), QStringLiteral("\n\nH\u0323asan went to Tabriz.")) << "an inactive glossary masks nothing";
}

TEST_F(Translation, AnAnswerThatKeepsATokenIsRefused) {
    domain(QStringLiteral("이름"), QStringLiteral("Garden of the Lakes = 호수의 정원"), {QStringLiteral("translate")});
    // Three ways to leave a token behind: a number that was not handed out beside one that was, an
    // opening without a number, and a Q token although no quotation was masked.
    const QString leaks[] = {QStringLiteral("⟦T500⟧ ⟦T9⟧ 입니다"), QStringLiteral("⟦T 정원"), QStringLiteral("⟦Q1⟧")};
    for (const QString& leak : leaks) {
        server.queue(LocalAiServer::chat(leak));
        const QString got = outcome(translate(QStringLiteral("The Garden of the Lakes"), QStringLiteral("ko")));
        EXPECT_TRUE(got.startsWith(QStringLiteral("error:"))) << leak << got;
    }
    // The counterpart: the same known token without a stray one beside it is restored and
    // accepted, so the refusals above come from what was left over.
    server.queue(LocalAiServer::chat(QStringLiteral("⟦T500⟧ 입니다")));
    EXPECT_EQ(outcome(translate(QStringLiteral("The Garden of the Lakes"), QStringLiteral("ko"))), QStringLiteral("ok:호수의 정원 입니다"));
}

TEST_F(Translation, TheSourceFormattingIsKeptOutOfTheRequest) {
    // Answers in capitals, which separates the two parts: text that went to the engine returns in
    // upper case, while markers that stayed behind keep their lower case.
    server.fallback = [](const LocalAiServer::Request& r) {
        return LocalAiServer::chat(LocalAiServer::messageContent(r, 1).trimmed().toUpper());
    };
    EXPECT_EQ(outcome(translate(QStringLiteral("{center}\u3000\u3000first part.\n\n{h1:second part.}"), QStringLiteral("ja"))),
              QStringLiteral("ok:{center}\u3000\u3000FIRST PART.\n\n{h1:SECOND PART.}"));
    // The alignment mark, the heading wrapper and the two wide blanks are gone, but the empty line
    // between the paragraphs is still sent.
    EXPECT_EQ(user(), QStringLiteral("\n\nfirst part.\n\nsecond part."));
}

TEST_F(Translation, ErrorsOfTheRequestReachTheCaller) {
    server.queue(LocalAiServer::status(401, QByteArrayLiteral("{\"error\":{\"message\":\"bad key\"}}")));
    const QString got = outcome(translate(QStringLiteral("Light."), QStringLiteral("ja")));
    EXPECT_TRUE(got.startsWith(QStringLiteral("error:"))) << got;
    // Switches the consent off. No answer is queued, so a request that went through would bring
    // the server's default answer instead of this message.
    Preferences::instance().setBool(AiConsent::kPrefKey, false);
    EXPECT_EQ(outcome(translate(QStringLiteral("Light."), QStringLiteral("ja"))),
              QStringLiteral("error:") + AiConsent::blockedMessage());
}

TEST_F(Translation, BlankLongAndSelfTokenAnswers) {
    // An answer of blanks alone counts as unreadable. It must end in an error and not in an empty
    // translation.
    server.queue(LocalAiServer::chat(QStringLiteral("  \n ")));
    EXPECT_EQ(outcome(translate(QStringLiteral("Light."), QStringLiteral("ja"))),
              QStringLiteral("error:Could not read DeepSeek response body."));

    // A source that writes a token of its own: the echo is refused like any kept token.
    server.fallback = [](const LocalAiServer::Request& r) { return LocalAiServer::chat(LocalAiServer::messageContent(r, 1)); };
    const QString got = outcome(translate(QStringLiteral("Keep ⟦T1⟧ as written."), QStringLiteral("ja")));
    EXPECT_TRUE(got.startsWith(QStringLiteral("error:")) && got.contains(QStringLiteral("⟦T1⟧"))) << got;

    domain(QStringLiteral("이름"), QStringLiteral("Garden of the Lakes = 호수의 정원"), {QStringLiteral("translate")});
    // The sentence has 31 characters, so the loop stops after 6452 copies at 200012 characters,
    // each copy holding the name once.
    QString longSource;
    while (longSource.size() < 200000) longSource += QStringLiteral("The Garden of the Lakes shone. ");
    const QString restored = outcome(translate(longSource, QStringLiteral("ko")));
    ASSERT_TRUE(restored.startsWith(QStringLiteral("ok:"))) << restored.left(200);
    // The echo set above still answers here, so each name goes out as a token and returns as one.
    // A lost or doubled replacement would change the count.
    EXPECT_EQ(restored.count(QStringLiteral("호수의 정원")), longSource.count(QStringLiteral("Garden of the Lakes")));
    EXPECT_FALSE(restored.contains(QStringLiteral("⟦")));
}

// --- the glossary filter ----------------------------------------------------------------------

TEST(GlossaryFilter, KeepsTheLinesThatConcernThePassage) {
    // Holds the plural Manifestations and gardens, a possessive, a wide blank after Báb, a Korean
    // word with a particle and an emoji joined to a letter. Each of them decides at least one line
    // below.
    const QString source = QStringLiteral("The Manifestations spoke of the Báb\u3000and the Ḥasan's gardens, 타비르의 빛, "
                                          "\U0001F600x 🙂 in Faith.");
    const struct {
        QString line;
        // A line is dropped only when it reads as a term with a rendering and neither side occurs.
        // Headings, notes, numbered lines and examples stay regardless. A term may lack the plural
        // s of the passage, so garden meets gardens, but spok does not meet spoke.
        bool kept;
    } cases[] = {
        {QStringLiteral("Manifestation = 현현"), true},       // singular term, plural in the passage
        {QStringLiteral("Manifestations = 현현들"), true},
        {QStringLiteral("gardens = 정원"), true},
        {QStringLiteral("garden = 정원"), true},
        {QStringLiteral("Faiths = 신앙들"), false},         // a plural term does not match the singular
        {QStringLiteral("Ba\u0301b = 바브"), true},           // combining accent against the composed letter
        {QStringLiteral("Ḥasan's = 하산의"), true},
        {QStringLiteral("Ḥasan\u2019s = 하산의"), true},
        {QStringLiteral("unrelated = 무관, 타비르"), true}, // a rendering piece occurs
        {QStringLiteral("nothing → 없음"), false},
        {QStringLiteral("spoke → 말했다"), true},
        {QStringLiteral("→ only arrow"), true},               // separator first
        {QStringLiteral("= separator first"), true},
        {QStringLiteral("a note without separator"), true},
        {QStringLiteral("[Heading]"), true},
        {QStringLiteral("12) numbered = 열둘"), true},
        {QStringLiteral("3. numbered = 셋"), true},
        {QStringLiteral("⑳ circled = 스물"), true},
        {QStringLiteral("예: example = 예"), true},
        {QStringLiteral("Mr. Smith = 스미스"), true},       // holds ". "
        {QStringLiteral("x = 엑스"), false},                  // one character never occurs
        {QStringLiteral("\U0001F600x = 웃음"), true},
        {QStringLiteral("Spoke = 말씀"), true},
        {QStringLiteral("spok = 말"), false},
    };
    for (const auto& c : cases) {
        const QString got = TP::_filterGlossaryForSource(c.line, source);
        // A case is a single line, so an empty result means that it was dropped.
        EXPECT_EQ(!got.isEmpty(), c.kept) << c.line;
        if (c.kept) {
            EXPECT_EQ(got, c.line) << "lines stay unchanged";
        }
    }
    EXPECT_EQ(TP::_filterGlossaryForSource(QStringLiteral("  \n\t"), source), QString());
    QStringList big;
    for (int i = 0; i < 10000; ++i) big << QStringLiteral("w%1 = 낱%1").arg(i);
    // w10000 is not in the glossary, but its beginnings w1, w10, w100 and w1000 are. They must not
    // match inside the longer word, nor may w999 match inside w9999.
    EXPECT_EQ(TP::_filterGlossaryForSource(big.join(u'\n'), QStringLiteral("w5 and w9999, not w10000")),
              QStringLiteral("w5 = 낱5\nw9999 = 낱9999"));
    EXPECT_EQ(TP::_filterGlossaryForSource(QStringLiteral(" gardens = 정원 \n\n  \nnothing = 없음\ngardens = 정원2"), source),
              QStringLiteral(" gardens = 정원 \ngardens = 정원2"))
        << "blank lines go, repeated keys both stay, lines untrimmed";
}

TEST_F(Translation, PriorityTermsAreCutToSixtyAndFollowThePassageWhateverTheSetting) {
    QStringList lines;
    QString source;
    for (int i = 0; i < 70; ++i) {
        // Seventy terms that all occur in the passage, ten more than the priority block takes.
        lines << QStringLiteral("word%1 = 낱말%1").arg(i);
        source += QStringLiteral("word%1 ").arg(i);
    }
    lines << QStringLiteral("absent = 없음");
    appSettings().setTavirGlossaryFor(QStringLiteral("ja"), lines.join(u'\n'));
    (void)outcome(translate(source, QStringLiteral("ja")));
    const QString header = PromptTexts::text(QStringLiteral("priorityHeader"));
    const QString sys = system();
    ASSERT_TRUE(sys.contains(header));
    // Skips the header and its line break and treats the rest as terms. That works because no
    // honorific block is set here, which would follow the priority terms and be counted with them.
    const QStringList priority = sys.mid(sys.indexOf(header) + header.size() + 1).split(u'\n');
    EXPECT_EQ(priority.size(), 60);
    EXPECT_EQ(priority.first(), QStringLiteral("word0 = 낱말0"));
    // The cut keeps the first sixty in glossary order, so word60 to word69 are missing from the
    // priority block although the passage holds them.
    EXPECT_EQ(priority.last(), QStringLiteral("word59 = 낱말59"));
    // The word absent is not in the passage, so this line can only come from the full glossary
    // block and not from the priority terms.
    EXPECT_TRUE(sys.contains(QStringLiteral("absent = 없음"))) << "the whole glossary goes while the full-glossary setting is on";

    appSettings().setFullGlossaryCache(false);
    (void)outcome(translate(source, QStringLiteral("ja")));
    EXPECT_FALSE(system().contains(QStringLiteral("absent = 없음"))) << "cut to the passage while it is off";
}

} // namespace
} // namespace zelvora::test
