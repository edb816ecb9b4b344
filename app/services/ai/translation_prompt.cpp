/*
 * Turns an English passage into a chat request and the answer into the finished translation.
 * translateEnglishToTarget protects the format, _prepare builds the system and user text, and
 * tokens in the answer are replaced by their fixed renderings. Masking rewrites a working copy
 * step by step, while glossary filtering reads the untouched source. Only Korean targets get
 * tokens or a stored translation in place of a request. Restoring must come before the token
 * check, which refuses an answer with leftovers.
 */
#include "services/ai/translation_prompt.h"

#include "repositories/scripture_repository.h"
#include "services/ai/deep_seek_service.h"
#include "services/ai/prompt_texts.h"
#include "services/import/format_guard.h"
#include "services/research/cards/quote_xref_service.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/cross_ref_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "util/js_text.h"
#include "util/locale_table.h"

#include <QSet>
#include <algorithm>
#include <vector>

namespace zelvora {

namespace {

const QString kTpTranslate = QStringLiteral("translate");

bool tpIsAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}
bool tpIsAsciiAlnum(QChar c) {
    return tpIsAsciiLetter(c) || (c.unicode() >= u'0' && c.unicode() <= u'9');
}

QStringList tpSplitJsSpace(const QString& text) {
    QStringList words;
    QString cur;
    for (const QChar c : text) {
        if (isJsSpace(c)) {
            if (!cur.isEmpty()) words << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty()) words << cur;
    return words;
}

// Lines the glossary filter keeps without looking for their term. "12) note" stays because a dot
// or parenthesis follows the digits, while "12 tribes = ..." goes on to the term test. A full stop
// plus space anywhere also keeps a line, as in "St. Peter = ...".
bool tpKeepAlways(const QString& t) {
    static const QStringList kLeads = {QStringLiteral("["), QStringLiteral("·"), QStringLiteral("-"), QStringLiteral("—"),
                                       QStringLiteral("═"), QStringLiteral("#"), QStringLiteral("※"), QStringLiteral("•"),
                                       QStringLiteral("("), QStringLiteral("예")};
    for (const QString& lead : kLeads)
        if (t.startsWith(lead)) return true;
    if (!t.isEmpty() && t.at(0).unicode() >= 0x2460 && t.at(0).unicode() <= 0x2473) return true;
    qsizetype i = 0;
    while (i < t.size() && t.at(i).unicode() >= u'0' && t.at(i).unicode() <= u'9') ++i;
    if (i > 0 && i < t.size() && (t.at(i) == u'.' || t.at(i) == u')')) return true;
    return t.contains(QStringLiteral(". "));
}

// The source, reduced once per filter run so that each glossary term costs lookups instead of a
// new pass. tpAppears picks the form that suits the term.
struct TpPreparedSource {
    QString norm;
    QString lower;
    QSet<QString> words;
    // The UTF-16 units of `norm` and `lower`: a term with a unit outside cannot occur, which spares
    // most substring searches of a large glossary.
    std::vector<bool> normUnits = std::vector<bool>(0x10000);
    std::vector<bool> lowerUnits = std::vector<bool>(0x10000);
};

bool tpAllUnitsIn(const QString& term, const std::vector<bool>& units) {
    return std::all_of(term.begin(), term.end(), [&](QChar c) { return units[c.unicode()]; });
}

// Runs of four or more characters ending in "s" are also stored without it: "Apostles" gives
// "apostles" and "apostle". A singular glossary term thus meets a plural source, but a plural term
// does not meet a singular one.
TpPreparedSource tpPrepareSource(const QString& source) {
    TpPreparedSource p;
    p.norm = TokenMask::_normApos(source);
    p.lower = p.norm.toLower();
    for (const QChar c : std::as_const(p.norm)) p.normUnits[c.unicode()] = true;
    for (const QChar c : std::as_const(p.lower)) p.lowerUnits[c.unicode()] = true;
    qsizetype i = 0;
    while (i < p.lower.size()) {
        if (!tpIsAsciiAlnum(p.lower.at(i))) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < p.lower.size() && tpIsAsciiAlnum(p.lower.at(i))) ++i;
        const QString run = p.lower.mid(start, i - start);
        p.words.insert(run);
        if (run.size() >= 4 && run.endsWith(u's')) p.words.insert(run.chopped(1));
    }
    return p;
}

QStringView tpTrimmedView(QStringView v) {
    while (!v.isEmpty() && isJsSpace(v.front())) v = v.mid(1);
    while (!v.isEmpty() && isJsSpace(v.back())) v.chop(1);
    return v;
}

// Three tests, by the make of the term. Without an ASCII letter, as in "언약" or "1611", it is a
// case-sensitive substring search. A term of ASCII letters and digits must equal a whole word, so
// "ark" is not found in "dark". Anything else, such as "Son of Man", is a substring search
// ignoring case.
bool tpAppears(const TpPreparedSource& src, QStringView rawTerm) {
    const QStringView trimmed = tpTrimmedView(rawTerm);
    if (trimmed.size() < 2) return false; // the normaliser never lengthens a text
    const QString term = TokenMask::_normApos(trimmed.toString());
    if (term.size() < 2) return false;
    bool anyLetter = false;
    bool allAlnum = true;
    for (const QChar c : term) {
        anyLetter = anyLetter || tpIsAsciiLetter(c);
        allAlnum = allAlnum && tpIsAsciiAlnum(c);
    }
    if (!anyLetter) return tpAllUnitsIn(term, src.normUnits) && src.norm.contains(term);
    const QString lower = term.toLower();
    if (allAlnum) return src.words.contains(lower);
    return tpAllUnitsIn(lower, src.lowerUnits) && src.lower.contains(lower);
}

// The separator of an entry line: the first "=", else the first "→"; -1 when none.
qsizetype tpSeparatorOf(const QString& t) {
    // With both present "=" wins even when it comes later: "a → b = c" has the term "a → b".
    const qsizetype eq = t.indexOf(u'=');
    return eq >= 0 ? eq : t.indexOf(QChar(0x2192));
}

QString tpUserNoteOf(qint64 paragraphId) {
    return ParagraphExtrasService::instance().userNoteOf(paragraphId);
}

QString tpJoinNonEmpty(const QString& a, const QString& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return a + u'\n' + b;
}

} // namespace

QString TranslationPrompt::_translationPromptFor(const QString& code) {
    static const QHash<QString, QString> kNames = {
        {QStringLiteral("ko"), QStringLiteral("Korean")},
        {QStringLiteral("ja"), QStringLiteral("Japanese")},
        {QStringLiteral("zh"), QStringLiteral("Chinese (Simplified)")},
        {QStringLiteral("zh_TW"), QStringLiteral("Traditional Chinese (Taiwan)")},
        {QStringLiteral("zh_HK"), QStringLiteral("Traditional Chinese (Hong Kong)")},
        {QStringLiteral("th"), QStringLiteral("Thai")},
        {QStringLiteral("mn"), QStringLiteral("Mongolian")},
        {QStringLiteral("fa"), QStringLiteral("Persian")},
        {QStringLiteral("ar"), QStringLiteral("Arabic")},
        {QStringLiteral("en"), QStringLiteral("English")},
    };
    const auto hit = kNames.constFind(code);
    return hit != kNames.constEnd() ? *hit : localeEnglishName(code);
}

// Keeps a line when its term or one of its comma-separated renderings appears in the source. With
// "covenant = 언약, agreement" a source holding only "agreement" keeps it. Kept lines stay untrimmed
// and in order.
QString TranslationPrompt::_filterGlossaryForSource(const QString& glossary, const QString& source) {
    if (isJsBlank(glossary)) return QString();
    const TpPreparedSource src = tpPrepareSource(source);
    QStringList kept;
    for (const QString& line : glossary.split(u'\n')) {
        const QString t = jsTrimmed(line);
        if (t.isEmpty()) continue;
        if (tpKeepAlways(t)) {
            kept << line;
            continue;
        }
        const qsizetype sep = tpSeparatorOf(t);
        if (sep <= 0) {
            kept << line;
            continue;
        }
        const QStringView view(t);
        bool hit = tpAppears(src, view.left(sep));
        // For "ark = 방주" the separator is at 4 and `from` starts at 5; without a comma the piece
        // runs to the end and `from` moves past it, which ends the loop. A line ending in its
        // separator gives one empty piece, which never matches.
        for (qsizetype from = sep + 1; !hit && from <= view.size();) {
            qsizetype comma = view.indexOf(u',', from);
            if (comma < 0) comma = view.size();
            hit = tpAppears(src, view.mid(from, comma - from));
            from = comma + 1;
        }
        if (hit) kept << line;
    }
    return kept.join(u'\n');
}

// Either empty or a text with its own leading blank line, so _prepare appends it without a
// separator.
QString TranslationPrompt::_honorificBlock(const QString& code) {
    AppSettings& s = appSettings();
    if (!s.aiHonorificOnFor(code)) return QString();
    const QStringList terms = s.aiHonorificEffectiveFor(code);
    const QString rule = jsTrimmed(s.aiHonorificRuleFor(code));
    if (terms.isEmpty() || rule.isEmpty()) return QString();
    return QStringLiteral("\n\n") + PromptTexts::text(QStringLiteral("honorificOpen")) + terms.join(QStringLiteral(" · ")) +
           QStringLiteral("]\n") + rule;
}

// "Ark of the Covenant = 언약궤, 법궤" passes: "Ark" and "Covenant" are capitalised, "of" and "the" are
// not looked at, and the first rendering, "언약궤", is taken. Lines split by "→" are ignored here,
// unlike in the filter.
QList<TranslationPrompt::NameCandidate> TranslationPrompt::_nameCandidates(const QString& domainGlossary,
                                                                           const QString& source) {
    static const QSet<QString> kStop = {QStringLiteral("of"),  QStringLiteral("the"), QStringLiteral("and"),
                                        QStringLiteral("a"),   QStringLiteral("an"),  QStringLiteral("in"),
                                        QStringLiteral("to"),  QStringLiteral("from")};
    QList<NameCandidate> out;
    const QString normSource = TokenMask::_normApos(source);
    for (const QString& raw : domainGlossary.split(u'\n')) {
        const QString line = jsTrimmed(raw);
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        const QString term = jsTrimmed(line.left(eq));
        // A trimmed one-word term holds no white space: the common line is turned away here.
        if (std::none_of(term.begin(), term.end(), isJsSpace)) continue;
        const QString rendering = jsTrimmed(line.mid(eq + 1).section(u',', 0, 0));
        if (rendering.isEmpty()) continue;
        const QStringList words = tpSplitJsSpace(term);
        if (words.size() < 2) continue;
        bool capitalised = true;
        for (const QString& w : words) {
            if (kStop.contains(w.toLower())) continue;
            const QChar first = w.at(0);
            if (first.toUpper() != first) {
                capitalised = false;
                break;
            }
        }
        if (!capitalised) continue;
        if (TokenMask::containsWholeWord(normSource, TokenMask::_normApos(term))) out.append({term, rendering});
    }
    // Longest first, or masking "Son of Man" would break up a longer name that contains it before
    // that name had its turn. Equal lengths stay in glossary order.
    std::stable_sort(out.begin(), out.end(),
                     [](const NameCandidate& a, const NameCandidate& b) { return a.term.size() > b.term.size(); });
    return out;
}

QStringList TranslationPrompt::_quotations(const QString& source) {
    QStringList out;
    const auto isQuote = [](QChar c) { return c == QChar(0x201C) || c == QChar(0x201D) || c == u'"'; };
    qsizetype i = 0;
    while (i < source.size()) {
        const QChar open = source.at(i);
        if (open != QChar(0x201C) && open != u'"') {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < source.size() && !isQuote(source.at(j))) ++j;
        const qsizetype len = j - i - 1;
        // A run ended by another curly opening mark or by the end of the text is not a quotation.
        // The length is that of the inner text, both limits included.
        if (j < source.size() && source.at(j) != QChar(0x201C) && len >= 15 && len <= 600) {
            out << source.mid(i + 1, len);
            i = j + 1;
        } else {
            // The character that ended the run may open the next quotation.
            i = j;
        }
    }
    return out;
}

// The order is fixed: look for reuse, mask, then compose the prompt. Quotations are masked before
// standard sentences and names, so the later steps see only a token where a whole quotation stood.
// When `reused` is set, the prompts and lists stay empty.
TranslationPrompt::Prepared TranslationPrompt::_prepare(const QString& source, const std::optional<QString>& targetLang) {
    Prepared out;
    AppSettings& s = appSettings();
    const QString target = targetLang.value_or(L10nService::instance().uiLanguage());
    const bool ko = target == QLatin1String("ko");

    QList<NameCandidate> candidates;
    if (ko) {
        try {
            candidates = _nameCandidates(s.domainGlossaryForFeature(kTpTranslate, QStringLiteral("en"), target), source);
        } catch (...) {
            // Whatever was found before the failure would be lost anyway; go on without names.
        }
    }
    // Reuse needs a source in which no glossary name was found; a passage with one goes through a
    // request, so that the name gets its present rendering.
    if (ko && candidates.isEmpty()) {
        const std::optional<QString> done = scriptureRepository().completedForIdenticalSource(source, tpUserNoteOf);
        if (done && !isJsBlank(*done)) {
            out.reused = jsTrimmed(*done);
            return out;
        }
    }
    const QString lang = _translationPromptFor(target);

    QString working = source;
    MaskList& quotes = out.quotes;
    MaskList& standards = out.standards;
    MaskList& glossaryNames = out.glossaryNames;
    MaskList& translit = out.translit;
    if (ko) {
        try {
            for (const QString& quoted : _quotations(source)) {
                if (quotes.size() >= 8) break;
                const std::optional<QString> done = scriptureRepository().completedForIdenticalSource(quoted, tpUserNoteOf);
                if (!done || isJsBlank(*done)) continue;
                // Searched in the working text, as earlier replacements have shifted it. A
                // quotation that occurs twice gets two tokens, since the second search finds the
                // remaining copy.
                const qsizetype at = working.indexOf(quoted);
                if (at < 0) continue;
                const QString tok = TokenMask::token(u'Q', int(quotes.size()));
                working.replace(at, quoted.size(), tok);
                quotes.append({tok, jsTrimmed(*done)});
                QuoteXrefService::instance().recordLive(quoted, *done);
            }
        } catch (...) {
            // What was masked stays masked.
        }
        const StandardMask masked = CrossRefService::instance().maskStandards(working);
        working = masked.text;
        standards = masked.tokens;
    }
    if (!candidates.isEmpty()) {
        // Term and text must both go through _normApos to match. The normalised copy becomes the
        // working text only when a name was replaced; otherwise the passage keeps its own
        // characters.
        QString norm = TokenMask::_normApos(working);
        // Transliteration tokens are also of kind T, so the numbers of the two lists must stay
        // apart for each token to have one meaning.
        int n = 500;
        for (const NameCandidate& c : std::as_const(candidates)) {
            const QString tok = TokenMask::token(u'T', n);
            // A term swallowed by a longer name or listed twice is no longer found; it takes no
            // number and no list entry, so the numbers run on without gaps: T500, T501.
            if (TokenMask::replaceWholeWord(norm, TokenMask::_normApos(c.term), tok) == 0) continue;
            glossaryNames.append({tok, c.rendering});
            ++n;
        }
        if (!glossaryNames.isEmpty()) working = norm;
    }
    bool translitSplit = false;
    QString translitRest;
    if (ko && s.domainAppliesTo() && s.isDomainActive(kTranslitGlossary)) {
        try {
            const TranslitSplit split = TokenMask::_splitTranslit(s.domainGlossaryContent(kTranslitGlossary));
            if (!split.names.isEmpty()) {
                MaskedText masked = TokenMask::_maskTranslit(working, split.names);
                working = masked.text;
                translit = masked.list;
            }
            translitRest = split.rest;
            // Set last, so a failure on the way leaves it false and the domain glossary is then
            // taken whole below.
            translitSplit = true;
        } catch (...) {
            translit.clear();
            translitRest.clear();
        }
    }

    const bool filtering = !s.fullGlossaryCache();
    // Tested against the source, not the working text, where masked terms would look absent. With
    // the full-glossary setting on, both glossaries go in uncut and only the priority list is
    // filtered.
    const auto gate = [&](const QString& g) { return filtering ? _filterGlossaryForSource(g, source) : g; };
    QString a;
    if (s.tavirGlossaryEnabledFor(target) && !(ko && !s.polishBoxEnabled(1)))
        a = jsTrimmed(s.tavirGlossaryForPair(QStringLiteral("en"), target));
    QString b;
    if (s.domainGlossaryEnabledFor(target)) {
        if (translitSplit) {
            b = tpJoinNonEmpty(jsTrimmed(s.domainGlossaryForFeatureExcluding(QStringLiteral("en"), target)),
                             jsTrimmed(translitRest));
        } else {
            b = jsTrimmed(s.domainGlossaryForFeature(kTpTranslate, QStringLiteral("en"), target));
        }
    }
    const QString aShown = gate(a);
    const QString bShown = gate(b);

    // The filter works line by line, so with filtering on the cut glossaries are already it.
    const QString cutBoth = filtering ? tpJoinNonEmpty(aShown, bShown) : _filterGlossaryForSource(tpJoinNonEmpty(a, b), source);
    QStringList priority;
    // Takes the first 60 entry lines; headings and notes without a separator do not count. Empty
    // glossaries give one empty line here, which fails the same test.
    for (const QString& line : cutBoth.split(u'\n')) {
        if (priority.size() >= 60) break;
        if (line.contains(u'=') || line.contains(QChar(0x2192))) priority << line;
    }

    const QStringList base = PromptTexts::lines(QStringLiteral("translateBase"));
    // The base lines are the pieces around the language name: three pieces put it in twice.
    QString system = base.join(lang);
    const auto block = [&system](const QString& header, const QString& body) {
        system += QStringLiteral("\n\n") + header + u'\n' + body;
    };
    if (!aShown.isEmpty()) block(PromptTexts::text(QStringLiteral("glossaryHeader")), aShown);
    if (!bShown.isEmpty()) block(PromptTexts::text(QStringLiteral("domainHeader")), bShown);
    if (ko && s.polishBoxEnabled(5)) {
        const QString box5 = jsTrimmed(s.koBoxText(5));
        if (!box5.isEmpty()) system += QStringLiteral("\n\n") + box5;
    }
    if (!translit.isEmpty() || !glossaryNames.isEmpty())
        system += QStringLiteral("\n\n") + PromptTexts::text(QStringLiteral("placeholderBlock"));
    if (!quotes.isEmpty()) system += QStringLiteral("\n\n") + PromptTexts::text(QStringLiteral("quoteBlock"));
    if (!standards.isEmpty()) system += QStringLiteral("\n\n") + PromptTexts::text(QStringLiteral("standardBlock"));
    if (!priority.isEmpty()) block(PromptTexts::text(QStringLiteral("priorityHeader")), priority.join(u'\n'));
    system += _honorificBlock(target);

    out.system = system;
    out.user = QStringLiteral("\n\n") + working;
    return out;
}

// A reused translation returns before any request and needs no restoring. Otherwise each list is
// restored on its own; token-like text left over is not noticed here but in
// translateEnglishToTarget.
QCoro::Task<QString> TranslationPrompt::_translateEnglishToTargetRaw(QString source, std::optional<QString> targetLang) {
    const Prepared p = _prepare(source, targetLang);
    if (p.reused) co_return *p.reused;
    QString answer = co_await DeepSeekService::instance()._chat(p.system, p.user, 0.2);
    if (!p.translit.isEmpty()) answer = TokenMask::_unmaskIdx(answer, p.translit, u'T');
    if (!p.quotes.isEmpty()) answer = TokenMask::_unmaskQuotes(answer, p.quotes);
    if (!p.standards.isEmpty()) answer = TokenMask::_unmaskStd(answer, p.standards);
    if (!p.glossaryNames.isEmpty()) answer = TokenMask::_unmaskIdx(answer, p.glossaryNames, u'T');
    co_return answer;
}

// Works on the protected text throughout and needs the same guard again for restore(). Errors of
// the first request and of the token check reach the caller; those of the second request do not.
QCoro::Task<QString> TranslationPrompt::translateEnglishToTarget(QString text, std::optional<QString> targetLang) {
    const FormatGuardState guard = FormatGuard::protect(text);
    const QString source = guard.text;
    QString answer = co_await _translateEnglishToTargetRaw(source, targetLang);

    static const QString kSentenceEnds = QStringLiteral(".!?\u3002\uFF01\uFF1F");
    const QString trimmedSource = jsTrimmed(source);
    // A mark anywhere counts, so "St. Paul" passes for a sentence and is never asked again.
    const bool sentence = std::any_of(trimmedSource.begin(), trimmedSource.end(),
                                      [](QChar c) { return kSentenceEnds.contains(c); });
    // A short fragment with an overlong answer is asked once more. "Holy Spirit" has 11 units, so
    // an answer of 33 is accepted and one of 34 brings a second request, whose answer wins only if
    // it is shorter and not blank.
    if (trimmedSource.size() < 80 && !sentence && jsTrimmed(answer).size() > 3 * trimmedSource.size()) {
        try {
            const QString second = co_await _translateEnglishToTargetRaw(source, targetLang);
            if (!jsTrimmed(second).isEmpty() && jsTrimmed(second).size() < jsTrimmed(answer).size()) answer = second;
        } catch (...) {
            // The first answer stays.
        }
    }
    // Checks the answer that was chosen, before the format comes back, so text added by restore()
    // is not tested.
    TokenMask::_guardTokens(answer);
    co_return FormatGuard::restore(answer, guard);
}

} // namespace zelvora
