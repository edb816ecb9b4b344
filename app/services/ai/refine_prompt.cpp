/*
 * Builds the system and user texts for refining a passage and sends them through
 * `DeepSeekService::_chat`. `refineInLanguage`, `polishKoreanBoxes` and `refineTarget` each wrap a
 * raw method: `FormatGuard::protect` changes the text first, the raw method builds the prompt and
 * awaits the answer, and `FormatGuard::restore` gets the state saved before. Korean requests of
 * `refineInLanguage` go on to `polishKoreanBoxes`, whose prompt is built from settings boxes and
 * protected term lists. The other two raw methods share the glossary, domain and style helpers,
 * which return an empty string when they have nothing to add.
 */
#include "services/ai/refine_prompt.h"

#include "services/ai/deep_seek_service.h"
#include "services/ai/prompt_texts.h"
#include "services/ai/token_mask.h"
#include "services/ai/translation_prompt.h"
#include "services/import/format_guard.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "util/js_text.h"
#include "util/locale_table.h"

#include <QJsonObject>
#include <algorithm>
#include <chrono>

namespace zelvora {

namespace {

const QString kRpKo = QStringLiteral("ko");

// The glossary gate of a request: cut to the passage when the whole-glossary setting is off.
QString rpGate(const QString& glossary, const QString& passage) {
    // Trimmed first, so a glossary of blanks counts as empty and its callers add no heading for
    // it.
    const QString trimmed = jsTrimmed(glossary);
    return appSettings().fullGlossaryCache() ? trimmed : TranslationPrompt::_filterGlossaryForSource(trimmed, passage);
}

// Looks for whole syllables only, U+AC00 to U+D7A3. Single Korean letters such as ㄱ lie outside
// that range and do not count.
bool rpHasHangulSyllable(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
}

// The glossary sections of the refine prompts, joined; empty when there is none.
QString rpGlossaryPart(const std::optional<QString>& glossaryLang, const QString& passage) {
    AppSettings& s = appSettings();
    QStringList sections;
    const auto add = [&](const QString& headerKey, const QString& body) {
        if (!body.isEmpty()) sections << PromptTexts::text(headerKey) + u'\n' + body;
    };
    if (glossaryLang && s.refineGlossaryEnabledFor(*glossaryLang))
        add(QStringLiteral("refineGlossaryHeader"), rpGate(s.refineGlossaryFor(*glossaryLang), passage));
    // An empty optional equals no language, so it adds nothing. The three Korean lists do not
    // depend on the switch tested above.
    if (glossaryLang == kRpKo) {
        add(QStringLiteral("koLoanwordHeader"), rpGate(s.koLoanwordGlossary(), passage));
        add(QStringLiteral("koBeautifulHeader"), rpGate(s.koBeautifulGlossary(), passage));
        add(QStringLiteral("koGrammarHeader"), rpGate(s.koGrammarGlossary(), passage));
    }
    return sections.isEmpty() ? QString() : QStringLiteral("\n\n") + sections.join(QStringLiteral("\n\n"));
}

QString rpDomainPart(const QString& lang, const QString& passage, const QString& headerKey) {
    AppSettings& s = appSettings();
    // Returns an empty string when switched off or without content, so callers can append the
    // result unchecked. Otherwise it brings its own blank line and heading.
    if (!s.domainGlossaryEnabledFor(lang)) return QString();
    const QString body = rpGate(s.domainGlossaryForFeature(QStringLiteral("refine"), QString(), lang), passage);
    return body.isEmpty() ? QString() : QStringLiteral("\n\n") + PromptTexts::text(headerKey) + u'\n' + body;
}

QString rpStylePart(const QString& lang, const QString& passage) {
    const QString body = rpGate(appSettings().styleContentForFeature(QStringLiteral("refine"), lang), passage);
    return body.isEmpty() ? QString()
                          : QStringLiteral("\n\n") + PromptTexts::text(QStringLiteral("refineStyleHeader")) + u'\n' + body;
}

// Microseconds since 1970, rising at every call so two fresh headers never share a number.
qint64 rpFreshStamp() {
    static qint64 last = 0;
    const qint64 now = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    // The clock may stand still or be set back. With `last` at 1000 and a clock at 998 the result
    // is 1001. `last` is a plain static, so calls must not overlap.
    last = std::max(now, last + 1);
    return last;
}

} // namespace

RefinePrompt::RefineTexts RefinePrompt::_refinePromptFor(const QString& code) {
    const QJsonObject row = PromptTexts::refineRow(code);
    // A language with a row of its own uses the asset's texts; any other gets the English texts
    // below, built around its English name. Both branches must fill the fields in the same order.
    if (!row.isEmpty()) {
        return {row.value(QStringLiteral("role")).toString(), row.value(QStringLiteral("task")).toString(),
                row.value(QStringLiteral("name")).toString(), row.value(QStringLiteral("leadIn")).toString()};
    }
    const QString n = localeEnglishName(code);
    return {QStringLiteral("You are an expert editor for sacred / scriptural texts in %1.").arg(n),
            QStringLiteral("Refine the %1 passage the user sends — improve word order, register, and consistency while "
                           "preserving meaning.")
                .arg(n),
            n, QStringLiteral("Refine the %1 passage below:").arg(n)};
}

// Reduces Korean text to its consonants, so that words differing only in their vowels compare
// equal. Everything but whole syllables is dropped, spaces included, so a match may run across a
// word boundary.
QString RefinePrompt::_consSkeleton(const QString& text) {
    static const QString kInitials = QStringLiteral("ㄱㄲㄴㄷㄸㄹㅁㅂㅃㅅㅆㅇㅈㅉㅊㅋㅌㅍㅎ");
    static const QString kFinals = QStringLiteral("ㄱㄲㄳㄴㄵㄶㄷㄹㄺㄻㄼㄽㄾㄿㅀㅁㅂㅄㅅㅆㅇㅈㅊㅋㅌㅍㅎ");
    QString out;
    for (const char32_t cp : text.toUcs4()) {
        if (cp < 0xAC00 || cp > 0xD7A3) continue;
        const int index = int(cp - 0xAC00);
        // Syllables are ordered by initial, vowel and final, with 21 * 28 = 588 to each initial
        // and 28 to each vowel. 한 has index 10588: 10588 / 588 = 18 gives ㅎ, and 10588 % 28 = 4
        // gives the fourth final, ㄴ. Remainder 0 means no final, hence the minus 1.
        out += kInitials.at(index / 588);
        if (index % 28 != 0) out += kFinals.at(index % 28 - 1);
    }
    return out;
}

// Cuts a glossary to the lines that matter for a Korean passage. It keeps what the translation
// filter finds and adds lines whose right side resembles the passage by consonants, so a term with
// a wrong vowel still brings in its entry. Lines keep their order.
QString RefinePrompt::_filterGlossaryForKoRefine(const QString& glossary, const QString& korean) {
    if (isJsBlank(glossary)) return QString();
    const QStringList sure = TranslationPrompt::_filterGlossaryForSource(glossary, korean).split(u'\n');
    const QString skeleton = _consSkeleton(korean);
    QStringList kept;
    for (const QString& line : glossary.split(u'\n')) {
        // Compares whole lines, so it relies on the filter handing lines back unchanged.
        if (sure.contains(line) && !isJsBlank(line)) {
            kept << line;
            continue;
        }
        const QString t = jsTrimmed(line);
        qsizetype sep = t.indexOf(u'=');
        // An arrow separates the two sides only when the line has no equals sign. A line without a
        // separator, or with nothing before it, can be kept only by the check above.
        if (sep < 0) sep = t.indexOf(QChar(0x2192));
        if (sep <= 0) continue;
        for (const QString& piece : t.mid(sep + 1).split(u',')) {
            const QString sk = _consSkeleton(jsTrimmed(piece));
            // Short skeletons would match nearly any passage. 나라 gives just ㄴㄹ and is passed over,
            // while 한국 gives ㅎㄴㄱㄱ and is compared. One matching piece is enough to keep the line.
            if (sk.size() >= 3 && skeleton.contains(sk)) {
                kept << line;
                break;
            }
        }
    }
    return kept.join(u'\n');
}

QCoro::Task<QString> RefinePrompt::refineInLanguage(QString text, QString lang, std::optional<QString> langName) {
    const FormatGuardState guard = FormatGuard::protect(text);
    const QString answer = co_await _refineInLanguageRaw(guard.text, lang, langName);
    // Works on the answer while the guard's changes are still in it, so it has to come before
    // `restore`.
    TokenMask::_guardTokens(answer);
    co_return FormatGuard::restore(answer, guard);
}

QCoro::Task<QString> RefinePrompt::_refineInLanguageRaw(QString text, QString lang, std::optional<QString> langName) {
    const QString code = jsTrimmed(lang);
    const QString l = code.isEmpty() ? L10nService::instance().uiLanguage() : code;
    // Also taken when no language was given and the interface is Korean. The text then passes
    // through the format guard a second time inside `polishKoreanBoxes`.
    if (l == kRpKo) co_return co_await polishKoreanBoxes(text, false);

    const QString keep = langName && !isJsBlank(*langName) ? jsTrimmed(*langName)
                                                           : PromptTexts::text(QStringLiteral("refineKeepAuto"));
    // The glossary language can differ from `l`. With no language given, an English interface and
    // a passage in Hangul, the glossaries are the Korean ones, while domain and style follow
    // English. Without Hangul no glossary is added.
    std::optional<QString> glossaryLang;
    if (!code.isEmpty()) glossaryLang = code;
    else if (rpHasHangulSyllable(text)) glossaryLang = kRpKo;

    const QString system = PromptTexts::text(QStringLiteral("refineSystemLead")) + keep +
                           PromptTexts::text(QStringLiteral("refineSystemTail")) + rpGlossaryPart(glossaryLang, text) +
                           rpDomainPart(l, text, QStringLiteral("refineDomainHeader")) + rpStylePart(l, text) +
                           QStringLiteral("\n\n") + PromptTexts::text(QStringLiteral("refineOutputOnly"));
    const QString user = PromptTexts::text(QStringLiteral("refineUserLead")) + QStringLiteral(":\n\n") + text;
    co_return co_await DeepSeekService::instance()._chat(system, user, 0.2);
}

// `fresh` asks for a new attempt at the same passage: it puts a unique stamp into the prompt and
// raises the temperature from 0.2 to 0.4.
QCoro::Task<QString> RefinePrompt::polishKoreanBoxes(QString text, bool fresh) {
    const FormatGuardState guard = FormatGuard::protect(text);
    const QString answer = co_await _polishKoreanBoxesRaw(guard.text, fresh);
    TokenMask::_guardTokens(answer);
    co_return FormatGuard::restore(answer, guard);
}

QCoro::Task<QString> RefinePrompt::_polishKoreanBoxesRaw(QString text, bool fresh) {
    AppSettings& s = appSettings();
    const bool cut = !s.fullGlossaryCache();
    QString system;
    // The stamp stands at the very start, so two fresh requests differ from their first line on
    // even when all else is equal.
    if (fresh) {
        system += PromptTexts::text(QStringLiteral("freshOpen")) + QString::number(rpFreshStamp()) +
                  PromptTexts::text(QStringLiteral("freshClose")) + QStringLiteral("\n\n");
    }
    system += PromptTexts::lines(QStringLiteral("polishCore")).join(u'\n');
    // The boxes enter the prompt in this order. Box 1 is missing here because its switch governs
    // the protected list further down.
    for (const int box : {3, 4, 6, 7, 8}) {
        if (!s.polishBoxEnabled(box)) continue;
        const QString body = jsTrimmed(s.koBoxText(box));
        if (!body.isEmpty()) system += QStringLiteral("\n\n") + body;
    }
    // Matches against `text`, not the masked `working`, in which protected terms are already
    // replaced. It uses the consonant filter instead of `rpGate`, as the passage is itself Korean.
    const auto listCut = [&](const QString& g) {
        const QString trimmed = jsTrimmed(g);
        return cut ? _filterGlossaryForKoRefine(trimmed, text) : trimmed;
    };
    const QString p = s.polishBoxEnabled(1) ? listCut(s.tavirGlossaryFor(kRpKo)) : QString();
    // The heading is sent even without a list; a fixed text then takes the list's place.
    system += QStringLiteral("\n\n") + PromptTexts::lines(QStringLiteral("protectionHeader")).join(u'\n') + u'\n' +
              (p.isEmpty() ? PromptTexts::text(QStringLiteral("protectionNone")) : p);
    const QString translateDomain = s.domainGlossaryForFeature(QStringLiteral("translate"), QString(), kRpKo);
    const QString refineDomain = s.domainGlossaryForFeature(QStringLiteral("refine"), QString(), kRpKo);
    const QString q = listCut(translateDomain);
    // Joins the protected list above without a heading of its own, so it must come directly after
    // it.
    if (!q.isEmpty()) system += u'\n' + q;
    const QString r = listCut(refineDomain);
    if (!r.isEmpty())
        system += QStringLiteral("\n\n") + PromptTexts::text(QStringLiteral("polishRefineDomainHeader")) + u'\n' + r;
    if (!p.isEmpty() || !q.isEmpty() || !r.isEmpty()) {
        system += QStringLiteral("\n\n") + PromptTexts::text(QStringLiteral("spellingFixHeader")) + u'\n' +
                  PromptTexts::text(QStringLiteral("spellingFixText"));
    }
    const QString style = jsTrimmed(s.domainStyleForFeature(QStringLiteral("refine"), kRpKo));
    if (!style.isEmpty())
        system += QStringLiteral("\n\n") + PromptTexts::text(QStringLiteral("polishStyleHeader")) + u'\n' + style;

    QString working = text;
    MaskList tokens;
    try {
        QStringList renderings;
        // Reads the uncut lists, so a term can be masked even when the cut left its line out of
        // the prompt. Translation entries come first.
        for (const QString& raw : (translateDomain + u'\n' + refineDomain).split(u'\n')) {
            const QString line = jsTrimmed(raw);
            const qsizetype eq = line.indexOf(u'=');
            if (eq <= 0) continue;
            // Only the first rendering counts: "x = 하나님, 신" yields 하나님. Renderings of a single
            // character are skipped below, as they would turn up inside unrelated words.
            const QString rendering = jsTrimmed(line.mid(eq + 1).section(u',', 0, 0));
            if (rendering.size() >= 2 && !renderings.contains(rendering)) renderings << rendering;
        }
        // Longer renderings go first, or 하나 would be replaced inside 하나님 and the longer term never
        // found. Equal lengths keep their list order.
        std::stable_sort(renderings.begin(), renderings.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& rendering : std::as_const(renderings)) {
            if (tokens.size() >= kMaxProtectedTokens) break;
            // Looks at the text as masked so far, so a term that occurred only inside a longer one
            // uses up no token.
            if (!working.contains(rendering)) continue;
            // Numbers follow the count of tokens already made, so they have no gaps. Every
            // occurrence of a rendering shares one token.
            const QString tok = TokenMask::token(u'T', kFirstProtectedToken + int(tokens.size()));
            working.replace(rendering, tok);
            tokens.append({tok, rendering});
        }
    } catch (...) {
        // Masking is optional: if it fails, the passage goes out unmasked. The prompt is still
        // consistent, as the token instructions are added only afterwards.
        working = text;
        tokens.clear();
    }
    if (!tokens.isEmpty()) system += QStringLiteral("\n\n") + PromptTexts::text(QStringLiteral("polishTokenBlock"));
    system += TranslationPrompt::_honorificBlock(kRpKo);
    system += QStringLiteral("\n\n") + PromptTexts::text(QStringLiteral("polishOutputOnly"));

    const QString user = PromptTexts::text(QStringLiteral("polishUserLead")) + QStringLiteral(":\n\n") + working;
    QString answer = co_await DeepSeekService::instance()._chat(system, user, fresh ? 0.4 : 0.2);
    // Needs the same letter and list as the masking above. It runs before the caller's
    // `_guardTokens` and `restore`, which therefore see the real terms in place of these tokens.
    if (!tokens.isEmpty()) answer = TokenMask::_unmaskIdx(answer, tokens, u'T');
    co_return answer;
}

QCoro::Task<QString> RefinePrompt::refineTarget(QString text) {
    const FormatGuardState guard = FormatGuard::protect(text);
    const QString answer = co_await _refineTargetRaw(guard.text);
    co_return FormatGuard::restore(answer, guard);
}

QCoro::Task<QString> RefinePrompt::_refineTargetRaw(QString text) {
    // Always the interface language, and Korean takes this path too instead of the polish prompt.
    // The glossary, domain and style parts all follow this one language.
    const QString l = L10nService::instance().uiLanguage();
    const RefineTexts texts = _refinePromptFor(l);
    const QString system = DeepSeekService::_systemPrompt(texts.name, texts.role, texts.task) +
                           rpGlossaryPart(l, text) + rpDomainPart(l, text, QStringLiteral("refineTargetDomainHeader")) +
                           rpStylePart(l, text);
    const QString user = texts.leadIn + QStringLiteral("\n\n") + text;
    co_return co_await DeepSeekService::instance()._chat(system, user, 0.2);
}

} // namespace zelvora
