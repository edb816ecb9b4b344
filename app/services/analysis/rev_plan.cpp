/*
 * Turns the loaded revision rules into a RevPlan: a system prompt with its placeholders filled,
 * the rule pack, and the glossary rows with their folded terms. revMakePlan loads the rules,
 * checks them, awaits the lexicon and hands both to revPlanOf, which does the filling. A plan then
 * serves single texts: revGlossaryHits picks the glossary lines for a source and _hasBanned looks
 * for banned words, while _parseJson cuts the JSON object out of an answer. Pack values of the
 * wrong kind raise RevPlanError with the key's name.
 */
#include "services/analysis/rev_plan.h"

#include "services/settings/l10n_service.h"
#include "util/json_text.h"
#include "util/locale_table.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

enum class PlanKind { text, list, object };

// A present member must be of the kind the plan reads; absent and null fall back.
const Json* planChecked(const Json& obj, const char* key, PlanKind kind) {
    const Json* v = JsonText::member(obj, key);
    if (!v) return nullptr;
    // Text accepts any scalar, so a number or a boolean passes too; only arrays and objects are
    // refused.
    const bool fits = kind == PlanKind::list ? v->is_array() : kind == PlanKind::object ? v->is_object() : !v->is_structured();
    if (!fits)
        throw RevPlanError(L10nService::instance().t(QStringLiteral("rev_planBadValue"),
                                                     {{QStringLiteral("key"), QString::fromLatin1(key)}}));
    return v;
}

QString planText(const Json& obj, const char* key) {
    const Json* v = planChecked(obj, key, PlanKind::text);
    return v ? JsonText::of(*v) : QString();
}

QStringList planTexts(const Json* list) {
    QStringList out;
    if (list)
        for (const Json& e : *list)
            out << JsonText::of(e);
    return out;
}

// Checks the pack in one go, so that a bad value stops the plan before any prompt text is built.
// Entries of fixed_terms that are not objects pass, because the code that reads them skips them.
void planCheckPack(const Json& top, const Json& entry) {
    planChecked(top, "author", PlanKind::object);
    planChecked(top, "types", PlanKind::list);
    planChecked(top, "output_contract", PlanKind::object);
    planChecked(top, "glossary_match", PlanKind::object);
    planChecked(top, "call", PlanKind::object);
    for (const char* key : {"source_lang", "system_template", "quote_register", "spelling_authority"})
        planChecked(entry, key, PlanKind::text);
    for (const char* key : {"fixed_terms", "articles", "banned_words"})
        planChecked(entry, key, PlanKind::list);
    planChecked(entry, "banned_exceptions", PlanKind::object);
    if (const Json* fixed = JsonText::member(entry, "fixed_terms"))
        for (const Json& e : *fixed)
            if (e.is_object()) planChecked(e, "banned", PlanKind::list);
}

bool planBool(const Json& obj, const char* key, bool fallback) {
    const Json* v = JsonText::member(obj, key);
    // Only a real JSON boolean counts; a text such as "true" gives the fallback.
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// Meant for folded text, where only a-z and digits make a word. Other letters count as a boundary,
// so a Latin term with a Korean particle right behind it is still found.
bool planWordChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

struct PlanLangName {
    const char* code;
    const char* ko;
    const char* en;
};
constexpr PlanLangName kPlanLangNames[] = {
    {"en", "영어", "English"},           {"ko", "한국어", "Korean"},          {"ja", "일본어", "Japanese"},
    {"zh", "중국어", "Chinese"},         {"fa", "페르시아어", "Persian"},     {"ar", "아랍어", "Arabic"},
    {"ru", "러시아어", "Russian"},       {"fr", "프랑스어", "French"},        {"de", "독일어", "German"},
    {"es", "스페인어", "Spanish"},       {"pt", "포르투갈어", "Portuguese"},  {"it", "이탈리아어", "Italian"},
    {"vi", "베트남어", "Vietnamese"},    {"th", "태국어", "Thai"},            {"id", "인도네시아어", "Indonesian"},
    {"tr", "튀르키예어", "Turkish"},     {"hi", "힌디어", "Hindi"},           {"mn", "몽골어", "Mongolian"},
    {"tl", "타갈로그어", "Tagalog"},     {"sw", "스와힐리어", "Swahili"},     {"he", "히브리어", "Hebrew"},
};

// Maps one UTF-16 unit to exactly one other, so revFold can work in place and the length never
// changes. Input must be lower case already, as no capitals are listed.
char16_t planFoldChar(char16_t c) {
    switch (c) {
    case u'á': case u'à': case u'â': case u'ä': case u'ā': return u'a';
    case u'í': case u'ì': case u'î': case u'ï': case u'ī': return u'i';
    case u'ú': case u'ù': case u'û': case u'ü': case u'ū': return u'u';
    case u'é': case u'è': case u'ê': case u'ë': case u'ē': return u'e';
    case u'ó': case u'ò': case u'ô': case u'ö': case u'ō': return u'o';
    case u'ḥ': return u'h';
    case u'ḍ': case u'ḏ': return u'd';
    case u'ṭ': case u'ṯ': return u't';
    case u'ẓ': case u'ẕ': return u'z';
    case u'ṣ': return u's';
    case u'ḵ': return u'k';
    case u'ġ': return u'g';
    case u'ñ': return u'n';
    case u'ç': return u'c';
    case u'’': case u'‘': case u'ʼ': case u'ʻ': case u'`': return u'\'';
    default: return c;
    }
}

// Gives one entry per row in the same order, since revGlossaryHits pairs the two lists by index.
std::shared_ptr<const QStringList> planFoldTerms(const QList<LexRow>& rows) {
    auto out = std::make_shared<QStringList>();
    out->reserve(rows.size());
    for (const LexRow& r : rows)
        out->append(revFold(r.term));
    return out;
}

} // namespace

QString RevPlan::authorName() const {
    // Without rules or without an author member this is null, and the built-in name below is used.
    const Json author = rules ? JsonText::member(rules->data(), "author") ? rules->data()["author"] : Json() : Json();
    const QString name = author.is_object() ? JsonText::field(author, "name") : QString();
    return name.isEmpty() ? QStringLiteral("QRV Intelligence") : name;
}

QString RevPlan::authorId() const {
    const Json author = rules ? JsonText::member(rules->data(), "author") ? rules->data()["author"] : Json() : Json();
    const QString id = author.is_object() ? JsonText::field(author, "id") : QString();
    return id.isEmpty() ? QStringLiteral("qrv-intelligence") : id;
}

RevPlan::Json RevPlan::call() const {
    return rules ? rules->call() : Json::object();
}

RevPlan RevPlan::withSystem(const QString& text) const {
    RevPlan copy = *this;
    copy.system = text;
    return copy;
}

// Fills placeholders in a single pass: "{lang}: {x}" with only lang known as "ko" gives "ko: {x}".
// Inserted values are not scanned again, so a value that has placeholders of its own must be
// filled before it is passed in.
QString _fill(const QString& templ, const QHash<QString, QString>& vars) {
    QString out;
    out.reserve(templ.size());
    qsizetype i = 0;
    while (i < templ.size()) {
        const qsizetype open = templ.indexOf(u'{', i);
        if (open < 0) break;
        out += QStringView(templ).mid(i, open - i);
        qsizetype end = open + 1;
        while (end < templ.size() && ((templ[end] >= u'a' && templ[end] <= u'z') || templ[end] == u'_'))
            ++end;
        if (end > open + 1 && end < templ.size() && templ[end] == u'}') {
            const auto it = vars.constFind(templ.mid(open + 1, end - open - 1));
            if (it != vars.constEnd()) {
                out += *it;
                i = end + 1;
                continue;
            }
        }
        // No known placeholder starts here, so the brace is kept as text and the scan goes on
        // right behind it. This lets a template hold JSON samples.
        out += u'{';
        i = open + 1;
    }
    out += QStringView(templ).mid(i);
    return out;
}

QString _fixedTerms(const Json& entry, const QString& promptLang) {
    QStringList pieces;
    const Json* list = planChecked(entry, "fixed_terms", PlanKind::list);
    if (!list) return QString();
    for (const Json& e : *list) {
        if (!e.is_object()) continue;
        // A source "a|b" with target "c" and banned x and y reads "a / b=c(not: x, y)" in an
        // English prompt.
        QString piece = JsonText::field(e, "source").replace(u'|', QStringLiteral(" / ")) + u'=' +
                        JsonText::field(e, "target");
        const QStringList banned = planTexts(planChecked(e, "banned", PlanKind::list));
        if (!banned.isEmpty())
            piece += u'(' + (promptLang == u"ko" ? QStringLiteral("금지") : QStringLiteral("not")) +
                     QStringLiteral(": ") + banned.join(QStringLiteral(", ")) + u')';
        pieces << piece;
    }
    return pieces.join(QStringLiteral(" · "));
}

QString revLangName(const QString& code, const QString& promptLang) {
    const bool ko = promptLang == u"ko";
    for (const PlanLangName& n : kPlanLangNames)
        if (code == QLatin1String(n.code)) return QString::fromUtf8(ko ? n.ko : n.en);
    return localeNativeName(code);
}

// Lower-cases and strips the listed accents, so that spelling variants compare equal. Source and
// terms must both pass through here before _wordHit compares them.
QString revFold(const QString& text) {
    QString out = text.toLower();
    char16_t* data = reinterpret_cast<char16_t*>(out.data());
    // The backtick, 0x60, is the lowest character in the fold table, so lower ones skip the call.
    for (qsizetype i = 0, n = out.size(); i < n; ++i)
        if (data[i] >= 0x60) data[i] = planFoldChar(data[i]);
    return out;
}

// Finds a term as a whole word in text folded the same way. For "cat", "cats" counts when plural
// is on, while "concat" fails at its start and "category" at its end. A failed spot does not end
// the search, as a later one may fit.
bool _wordHit(const QString& text, const QString& term, bool plural, bool possessive) {
    if (term.isEmpty()) return false;
    const bool termEndsS = term.endsWith(u's');
    for (qsizetype at = text.indexOf(term); at >= 0; at = text.indexOf(term, at + 1)) {
        const bool beforeOk = at == 0 || !planWordChar(text[at - 1]);
        if (!beforeOk) continue;
        qsizetype end = at + term.size();
        if (possessive && QStringView(text).mid(end).startsWith(u"'s"))
            end += 2;
        else if (plural && end < text.size() && text[end] == u's' && !termEndsS)
            end += 1;
        if (end >= text.size() || !planWordChar(text[end])) return true;
    }
    return false;
}

QString revGlossaryHits(const RevPlan& plan, const QString& source) {
    const Json match = plan.rules ? plan.rules->glossaryMatch() : Json::object();
    const Json* maxLines = JsonText::member(match, "max_lines");
    // A missing or unreadable limit means 120 lines. With a limit of 0 the result is an empty
    // text, not the "none" marker.
    const qint64 limit = maxLines ? JsonText::saturatedInt(*maxLines).value_or(120) : 120;
    const bool plural = planBool(match, "plural_s", true);
    const bool possessive = planBool(match, "possessive_s", true);
    const QString folded = revFold(source);
    // The folded terms made with the plan are reused for each source text; a plan without them has
    // its rows folded here on every call.
    const std::shared_ptr<const QStringList> terms = plan.foldedTerms ? plan.foldedTerms : planFoldTerms(plan.lexRows);
    struct Hit {
        QString line;
        qsizetype length;
    };
    QList<Hit> hits;
    for (qsizetype i = 0; i < plan.lexRows.size() && i < terms->size(); ++i) {
        const QString& term = (*terms)[i];
        // One-letter terms would match far too often to be of use in the prompt.
        if (term.size() < 2) continue;
        if (!_wordHit(folded, term, plural, possessive)) continue;
        const LexRow& row = plan.lexRows[i];
        hits.append({row.glossary + QStringLiteral(" | ") + row.term + QStringLiteral(" = ") + row.value, term.size()});
    }
    if (hits.isEmpty()) return plan.promptLang == u"ko" ? QStringLiteral("(없음)") : QStringLiteral("(none)");
    // Longer terms come first, so the line limit cuts the shorter ones. The stable sort keeps the
    // lexicon's order among terms of equal length.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.length > b.length; });
    QStringList lines;
    QSet<QString> seen;
    for (const Hit& h : hits) {
        if (lines.size() >= limit) break;
        // Identical lines are listed once, and a repeat does not use up the limit.
        if (seen.contains(h.line)) continue;
        seen.insert(h.line);
        lines << h.line;
    }
    return lines.join(u'\n');
}

// Gathers the banned words of the pack and of its fixed terms, then looks for each as a plain,
// case-sensitive substring, not as a whole word.
bool _hasBanned(const RevPlan& plan, const QString& text) {
    QStringList words = planTexts(planChecked(plan.pack, "banned_words", PlanKind::list));
    if (const Json* fixed = planChecked(plan.pack, "fixed_terms", PlanKind::list))
        for (const Json& e : *fixed)
            if (e.is_object())
                for (const QString& w : planTexts(planChecked(e, "banned", PlanKind::list)))
                    if (!words.contains(w)) words << w;
    words.removeDuplicates();
    const Json* exceptions = planChecked(plan.pack, "banned_exceptions", PlanKind::object);
    for (const QString& word : words) {
        if (word.isEmpty() || !text.contains(word)) continue;
        // Allowed phrases are cut from a copy and the word is looked for again. With "art" banned
        // and "party" allowed, "party" passes but "party art" does not. The copy is fresh for each
        // word, so one word's exceptions do not hide another.
        QString rest = text;
        if (exceptions) {
            const Json* phrases = JsonText::member(*exceptions, word.toStdString().c_str());
            if (phrases && phrases->is_array())
                for (const QString& phrase : planTexts(phrases))
                    if (!phrase.isEmpty()) rest.remove(phrase);
        }
        if (rest.contains(word)) return true;
    }
    return false;
}

std::optional<Json> _parseJson(const QString& answer) {
    // Cutting from the first opening brace to the last closing one drops any prose or code fence
    // around the object. Without such a pair there is no result.
    const qsizetype first = answer.indexOf(u'{');
    const qsizetype last = answer.lastIndexOf(u'}');
    if (first < 0 || last < 0 || first >= last) return std::nullopt;
    const Json doc = JsonText::parse(answer.mid(first, last - first + 1));
    if (!doc.is_object()) return std::nullopt;
    return doc;
}

RevPlan revPlanOf(const RevRules& rules, QList<LexRow> lexRows) {
    RevPlan plan;
    plan.rules = rules;
    plan.pack = rules.pack(QStringLiteral("ko"));
    // When the Korean lookup lands on the "_default" pack, the prompt is written in English,
    // though the target language stays Korean.
    plan.promptLang = rules.packKey(QStringLiteral("ko")) == u"_default" ? QStringLiteral("en") : QStringLiteral("ko");
    planCheckPack(rules.data(), plan.pack);
    const QString& pl = plan.promptLang;
    const bool ko = pl == u"ko";
    const QString source = planText(plan.pack, "source_lang");
    RevisionRulesStore& store = revisionRules();
    const QString spelling = store.spellingAll(rules, store.includeFree());

    QHash<QString, QString> base{{QStringLiteral("lang"), QStringLiteral("ko")},
                                 {QStringLiteral("source_lang_name"), revLangName(source.isEmpty() ? QStringLiteral("en") : source, pl)},
                                 {QStringLiteral("target_lang_name"), revLangName(QStringLiteral("ko"), pl)}};
    // The quote_register and spelling_authority texts are templates too. They are filled from
    // `base` first, because _fill would leave their placeholders as they are once inserted into
    // the system prompt.
    QHash<QString, QString> full = base;
    full.insert(QStringLiteral("quote_register"), _fill(planText(plan.pack, "quote_register"), base));
    full.insert(QStringLiteral("fixed_terms"), _fixedTerms(plan.pack, pl));
    full.insert(QStringLiteral("spelling_authority"), _fill(planText(plan.pack, "spelling_authority"), base));
    QStringList types;
    for (const Json& t : rules.types()) {
        const QString id = JsonText::field(t, "id");
        types << id + u' ' + rules.typeName(id, pl);
    }
    full.insert(QStringLiteral("type_list"), types.join(QStringLiteral(" · ")));
    full.insert(QStringLiteral("output"), rules.outputJson());
    full.insert(QStringLiteral("spelling_all"),
                spelling.isEmpty() ? (ko ? QStringLiteral("(없음)") : QStringLiteral("(none)")) : spelling);
    // When articles are off, the empty value still replaces the placeholder; without an entry its
    // braces would stay in the prompt.
    full.insert(QStringLiteral("articles"), store.optBool(QStringLiteral("articles_on"))
                                                ? planTexts(planChecked(plan.pack, "articles", PlanKind::list)).join(u'\n')
                                                : QString());
    plan.system = _fill(planText(plan.pack, "system_template"), full);
    // Added after the fill, so it works with any template and needs no placeholder there.
    if (store.optStr(QStringLiteral("rationale_detail")) == u"brief")
        plan.system += ko ? QStringLiteral("\n\n근거(rationale)의 reason 은 한 문장으로 짧게 쓴다.")
                          : QStringLiteral("\n\nKeep each rationale reason to one short sentence.");
    plan.lexRows = std::move(lexRows);
    // Must follow the move above, as it reads the rows from their new place in the plan.
    plan.foldedTerms = planFoldTerms(plan.lexRows);
    return plan;
}

QCoro::Task<std::optional<RevPlan>> revMakePlan() {
    RevisionRulesStore& store = revisionRules();
    // A copy held across the wait below, so the plan is built from the same rules that the lexicon
    // was read for.
    const std::optional<RevRules> rules = store.ensure();
    if (!rules) co_return std::nullopt;
    // Wrong kinds fail before the lexicon is read.
    planCheckPack(rules->data(), rules->pack(QStringLiteral("ko")));
    QCoro::Task<QList<LexRow>> read = store.lexiconRows(*rules, QStringLiteral("ko"));
    QList<LexRow> rows = co_await read;
    co_return revPlanOf(*rules, std::move(rows));
}

} // namespace zelvora
