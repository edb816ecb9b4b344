/*
 * Finds names in a text of the UI language and returns the source term behind each, working from
 * the user's transliteration glossaries. ensure selects the language and, when its dictionary is
 * missing or the glossary signature has changed, has rebuild turn the glossary lines into a map
 * from separator-free name to term. _matchAt then collects characters from a position and looks up
 * each longer buffer in that map. Everything runs on one process-wide State whose cached pointers
 * select sets, so ensure must run before _matchAt or ready can answer for the right language.
 * Dictionaries of other languages stay cached until reset.
 */
#include "services/glossary/translit_ruby_dict.h"

#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <unordered_map>
#include <vector>

namespace zelvora {

namespace {

struct Range {
    char16_t lo, hi;
};

// maxLen is the longest key in UTF-16 units and bounds the walk in _matchAt. signature is the
// value of signatureOf for the glossaries this map was built from, which ensure compares before it
// rebuilds.
struct Dict {
    QHash<QString, QString> map; // name key -> term
    qsizetype maxLen = 0;
    qint64 signature = 0;
};

struct LangRanges {
    const char* lang;
    std::vector<Range> ranges;
};

const std::vector<LangRanges>& rangeTable() {
    static const std::vector<LangRanges> table = {
        {"ko", {{0xAC00, 0xD7A3}, {0x3131, 0x318E}}},
        {"ja", {{0x3041, 0x309F}, {0x30A0, 0x30FF}, {0x4E00, 0x9FFF}, {0xFF66, 0xFF9D}}},
        {"zh", {{0x4E00, 0x9FFF}, {0x3400, 0x4DBF}}},
        {"th", {{0x0E00, 0x0E7F}}},
        {"ru", {{0x0400, 0x04FF}}},
        {"uk", {{0x0400, 0x04FF}}},
        {"mn", {{0x0400, 0x04FF}}},
        {"hi", {{0x0900, 0x097F}}},
        {"bn", {{0x0980, 0x09FF}}},
        {"ta", {{0x0B80, 0x0BFF}}},
        {"si", {{0x0D80, 0x0DFF}}},
        {"km", {{0x1780, 0x17FF}}},
        {"bo", {{0x0F00, 0x0FFF}}},
        {"dz", {{0x0F00, 0x0FFF}}},
        {"ti", {{0x1200, 0x137F}}},
        {"dv", {{0x0780, 0x07BF}}},
        {"sat", {{0x1C50, 0x1C7F}}},
    };
    return table;
}

// Tries the full code first and then its base, so "zh_TW" falls back to the "zh" row. The returned
// pointer leads into a static table and stays valid for the life of the process, which is why
// State may keep it. Null means the language gets no ruby.
const std::vector<Range>* rangesOf(const QString& lang) {
    const auto find = [](const QString& code) -> const std::vector<Range>* {
        for (const LangRanges& r : rangeTable())
            if (code == QLatin1String(r.lang)) return &r.ranges;
        return nullptr;
    };
    if (const auto* r = find(lang)) return r;
    return find(TranslitRubyDict::base(lang));
}

// The faith's own central names never get ruby.
const QStringList& excludedRenderings() {
    static const QStringList list = {
        QStringLiteral("솔바르"), QStringLiteral("솔바"),    QStringLiteral("오케브"),
        QStringLiteral("타비르"), QStringLiteral("오케비"),  QStringLiteral("한빛의회"),
        QStringLiteral("메로넬"), QStringLiteral("메로 넬"),
    };
    return list;
}

// Endings that may follow a Korean name without a space. okEnd accepts if one of them fits and
// goes on to the next when one fails, so the order of the list does not change the result.
const QStringList& particles() {
    static const QStringList list = [] {
        QStringList l;
        for (const char* p :
             {"이라고", "이라는", "이라며", "이었다", "입니다", "이라", "라고", "라는", "에서",
              "에게",   "께서",   "으로",   "이며",   "이고",   "이나", "한테", "까지", "부터",
              "보다",   "처럼",   "이란",   "들의",   "들이",   "들을", "들은", "님의", "은",
              "는",     "이",     "가",     "을",     "를",     "의",   "에",   "와",   "과",
              "께",     "로",     "도",     "만",     "나",     "들",   "님",   "란",   "인"})
            l << QString::fromUtf8(p);
        return l;
    }();
    return list;
}

bool isHangulSyllable(QChar c) {
    return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3;
}

bool inRanges(const std::vector<Range>* ranges, QChar c) {
    if (!ranges) return false;
    const char16_t u = c.unicode();
    for (const Range& r : *ranges)
        if (u >= r.lo && u <= r.hi) return true;
    return false;
}

// Removed from renderings to make keys.
bool isKeySeparator(QChar c) {
    if (c.isSpace()) return true;
    switch (c.unicode()) {
    case u'-':
    case 0x00B7:
    case 0x318D:
    case 0x2027:
    case u'\'':
    case 0x2019:
    case 0x2018:
    case 0x02BB:
    case 0x02BC:
        return true;
    default:
        return false;
    }
}

// May stand inside a name in a running text.
bool isTextSeparator(QChar c) {
    // Plain space is the only white space accepted here. A tab or line break therefore ends a name
    // in a text, although isKeySeparator strips both from glossary renderings.
    switch (c.unicode()) {
    case u' ':
    case u'-':
    case 0x00B7:
    case 0x318D:
    case 0x2027:
    case u'\'':
    case 0x2019:
    case 0x2018:
        return true;
    default:
        return false;
    }
}

struct State {
    std::unordered_map<QString, Dict> dicts; // node-based: pointers stay valid across inserts
    QString current;
    std::optional<qint64> lastCheck;
    // Cached for the current language.
    const Dict* dict = nullptr;
    const std::vector<Range>* ranges = nullptr;
    bool korean = false;
    bool noSpace = false;

    std::function<QList<TranslitGlossary>()> glossarySource;
    std::function<QString()> languageSource;
    std::function<qint64()> clock;

    // Must run again whenever the language changes or its first dictionary is stored, because dict
    // is a cached pointer that stays null until an entry exists. Only the exact code "ko" turns on
    // the Korean rules, while noSpace and the ranges also accept a base code.
    void select(const QString& lang) {
        current = lang;
        ranges = rangesOf(lang);
        korean = lang == QLatin1String("ko");
        noSpace = TranslitRubyDict::noSpace(lang);
        const auto it = dicts.find(lang);
        dict = it == dicts.end() ? nullptr : &it->second;
    }
    bool nameChar(QChar c) const { return inRanges(ranges, c); }
    // Decides word boundaries. For Korean it is narrower than nameChar: a lone letter such as "ㅋ"
    // lies in the Korean ranges but is no syllable, so a name may start right after it.
    bool syl(QChar c) const { return korean ? isHangulSyllable(c) : nameChar(c); }
    bool hasDict() const { return dict && !dict->map.isEmpty(); }

    // Tells whether a name may end before position q. The end of the text or a character outside
    // the script is enough; in other languages a following script character is accepted only if
    // they are written without spaces, and in Korean only if it begins a particle.
    bool okEnd(const QString& text, qsizetype q) const {
        if (q >= text.size() || !syl(text.at(q))) return true;
        if (!korean) return noSpace;
        const QStringView rest = QStringView(text).mid(q);
        for (const QString& p : particles()) {
            if (!rest.startsWith(p)) continue;
            if (p.size() >= 2) return true;
            // A one-syllable particle counts only if the word ends with it: name + "은" + space
            // passes, but name + "은혜" fails, since "은" may then be the start of another word.
            // Longer particles are accepted whatever follows.
            const qsizetype after = q + 1;
            if (after >= text.size() || !isHangulSyllable(text.at(after))) return true;
        }
        return false;
    }
};

State& st() {
    static State s;
    return s;
}

qint64 dictNowMs() {
    const auto& clock = st().clock;
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

QString uiLanguage() {
    const auto& source = st().languageSource;
    return source ? source() : L10nService::instance().uiLanguage();
}

// The user's domain glossaries, unless a test handed in its own.
QList<TranslitGlossary> settingsGlossaries() {
    QList<TranslitGlossary> all;
    const AppSettings& settings = appSettings();
    for (const QString& name : settings.domainGlossaryNames())
        all.append(TranslitGlossary{name, settings.domainGlossaryTgt(name), settings.domainGlossaryContent(name)});
    return all;
}

QString stripKeySeparators(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!isKeySeparator(c)) out += c;
    return out;
}

} // namespace

QString TranslitRubyDict::base(const QString& lang) {
    const qsizetype cut = lang.indexOf(QLatin1Char('_'));
    return cut < 0 ? lang : lang.left(cut);
}

bool TranslitRubyDict::noSpace(const QString& lang) {
    static const QStringList langs = {"ja", "zh", "th", "km", "bo", "dz"};
    return langs.contains(base(lang));
}

bool TranslitRubyDict::hasRanges(const QString& lang) {
    return rangesOf(lang) != nullptr;
}

// Joins the two vowels that Korean speech contracts, so that a text with the short spelling still
// finds the name: "그에" becomes "게". Other characters are copied unchanged, and a syllable with a
// final consonant is left alone.
QString TranslitRubyDict::contract(const QString& text) {
    constexpr char16_t kSBase = 0xAC00;
    constexpr char16_t kE = 0xC5D0; // 에
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isHangulSyllable(c) && i + 1 < text.size() && text.at(i + 1).unicode() == kE) {
            const int index = c.unicode() - kSBase;
            // A syllable's code is base + (initial × 21 + vowel) × 28 + final. For "그" the index
            // is 504, giving initial 0, vowel 18 and final 0; putting vowel 5 in its place gives
            // index 140, which is "게".
            const int initial = index / (21 * 28), vowel = (index / 28) % 21, final = index % 28;
            if (vowel == 18 && final == 0) {
                out += QChar(char16_t(kSBase + (initial * 21 + 5) * 28));
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QList<TranslitGlossary> TranslitRubyDict::transliterationGlossaries(QList<TranslitGlossary> all,
                                                                    const QString& lang) {
    // The order has to be the same at each call: signatureOf depends on it, and in rebuild the
    // first of equally long terms wins.
    std::stable_sort(all.begin(), all.end(),
                     [](const TranslitGlossary& a, const TranslitGlossary& b) { return a.name < b.name; });
    QList<TranslitGlossary> out;
    for (const TranslitGlossary& g : std::as_const(all)) {
        const bool named =
            g.name.contains(QStringLiteral("음차")) || g.name.toLower().contains(QLatin1String("translit"));
        if (!named) continue;
        const QString target = g.target.trimmed();
        // A glossary without a target language counts as Korean. Otherwise the code must match in
        // full, so a "zh" glossary does not serve "zh_TW".
        if (target == lang || (target.isEmpty() && lang == QLatin1String("ko"))) out.append(g);
    }
    return out;
}

// Only the lengths and their order enter the sum, so no text has to be read through: contents of
// 10 and 5 characters give 10 × 31 + 5 = 315, in the other order 165.
qint64 TranslitRubyDict::signatureOf(const QList<TranslitGlossary>& glossaries) {
    quint64 sig = 0; // unsigned: the wrap-around is defined
    for (const TranslitGlossary& g : glossaries)
        sig = sig * 31u + quint64(g.content.size());
    return qint64(sig);
}

bool TranslitRubyDict::rebuild(const QString& glossaryText, const QString& lang, qint64 signature) {
    const std::vector<Range>* ranges = rangesOf(lang);
    if (!ranges) return false;
    const bool korean = lang == QLatin1String("ko");
    // Shorter keys would match ordinary words too often. Two characters suffice in languages
    // written without spaces; Korean and the rest need three.
    const qsizetype minKey = (!korean && noSpace(lang)) ? 2 : 3;
    Dict fresh;
    fresh.signature = signature;
    const auto enter = [&](const QString& key, const QString& term) {
        if (key.size() < minKey) return;
        const auto it = fresh.map.find(key);
        if (it == fresh.map.end())
            fresh.map.insert(key, term);
        else if (it->size() > term.size()) // the shortest term wins; the first of equals stays
            *it = term;
        else
            return;
        fresh.maxLen = std::max(fresh.maxLen, key.size());
    };
    for (QStringView line : QStringView(glossaryText).split(u'\n')) {
        // The first "=" divides the line, so "a=b=c" has the term "a" and the rendering "b=c". A
        // line without "=" or with nothing before it is skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 1) continue;
        const QString term = line.left(eq).trimmed().toString();
        const QString rendering = line.mid(eq + 1).trimmed().toString();
        if (term.isEmpty() || rendering.isEmpty()) continue;
        if (!std::any_of(rendering.cbegin(), rendering.cend(), [&](QChar c) { return inRanges(ranges, c); }))
            continue;
        // Compared before separators are stripped, which is why the list holds a name both with
        // and without its space.
        if (excludedRenderings().contains(rendering)) continue;
        const QString key = stripKeySeparators(rendering);
        enter(key, term);
        // The contracted form is a second key for the same term and must pass the length limit by
        // itself: "그에나" is entered, but its contraction "게나" has two syllables and is dropped.
        if (korean) enter(contract(key), term);
    }
    if (fresh.map.isEmpty()) return false;
    State& s = st();
    s.dicts[lang] = std::move(fresh);
    // ensure selected the language before this entry existed, so on a first build dict is still
    // null and has to be looked up again.
    if (s.current == lang) s.select(lang);
    return true;
}

void TranslitRubyDict::ensure() {
    State& s = st();
    const qint64 now = dictNowMs();
    const QString lang = uiLanguage();
    // The shortcut also requires the same language and a non-empty dictionary. While there is
    // none, each call reads the glossaries again, so a newly added glossary shows up without
    // waiting.
    if (s.lastCheck && now - *s.lastCheck < 2000 && s.current == lang && s.hasDict()) return;
    s.lastCheck = now;
    s.select(lang);
    if (!s.ranges) return;
    const QList<TranslitGlossary> glossaries =
        transliterationGlossaries(s.glossarySource ? s.glossarySource() : settingsGlossaries(), lang);
    const qint64 sig = signatureOf(glossaries);
    if (s.hasDict() && s.dict->signature == sig) return;
    QString text;
    for (const TranslitGlossary& g : glossaries) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += g.content;
    }
    // If nothing usable comes out, the earlier dictionary keeps its old signature, so the next
    // full check tries again.
    rebuild(text, lang, sig);
}

std::optional<std::pair<qsizetype, QString>> TranslitRubyDict::_matchAt(const QString& text, qsizetype p) {
    const State& s = st();
    if (!s.hasDict() || p < 0 || p >= text.size() || !s.nameChar(text.at(p))) return std::nullopt;
    // A name begins a word, except in languages written without spaces.
    if (p > 0 && s.syl(text.at(p - 1)) && !s.noSpace) return std::nullopt;
    const Dict& d = *s.dict;
    QString buffer;
    std::optional<std::pair<qsizetype, QString>> result;
    qsizetype i = p;
    while (i < text.size()) {
        // Separators do not count towards the length. The buffer may grow one past maxLen before
        // the walk stops, which costs one lookup that cannot succeed.
        if (buffer.size() > d.maxLen) break;
        const QChar c = text.at(i++);
        // Tested before nameChar because 0x318D is also in the Korean ranges and would otherwise
        // enter the buffer, where no key contains it. A separator in first place ends the walk, as
        // a name cannot start with one.
        if (isTextSeparator(c)) {
            if (buffer.isEmpty()) break;
            continue;
        }
        if (!s.nameChar(c)) break;
        buffer += c;
        const auto it = d.map.constFind(buffer);
        // The walk continues after a hit and a longer hit replaces it, so the longest name wins.
        // If the longer one may not end where it does, the shorter result stands. The end is taken
        // right after a name character, so trailing separators are left out.
        if (it != d.map.cend() && s.okEnd(text, i)) result = std::make_pair(i, *it);
    }
    return result;
}

std::optional<std::pair<qsizetype, QString>> TranslitRubyDict::matchAt(const QString& text, qsizetype pos) {
    ensure();
    return _matchAt(text, pos);
}

QList<RubyMatch> TranslitRubyDict::findAll(const QString& text) {
    ensure();
    QList<RubyMatch> out;
    if (!st().hasDict()) return out;
    qsizetype i = 0;
    while (i < text.size()) {
        // ensure ran once above, so the dictionary cannot change in the middle of the text. A
        // match covers at least one character, so the jump to its end moves forward and rules out
        // overlaps.
        if (const auto m = _matchAt(text, i)) {
            out.append({i, m->first, m->second});
            i = m->first;
        } else {
            ++i;
        }
    }
    return out;
}

bool TranslitRubyDict::ready() {
    return st().hasDict();
}

bool translitRubyReady() {
    TranslitRubyDict::ensure();
    return TranslitRubyDict::ready();
}

// Clearing lastCheck makes the next ensure ask the new source instead of relying on the 2000 ms
// shortcut. The language setter needs no such step, since ensure reads the language at each call.
void TranslitRubyDict::setGlossarySource(std::function<QList<TranslitGlossary>()> source) {
    st().glossarySource = std::move(source);
    st().lastCheck.reset();
}

void TranslitRubyDict::setLanguageSource(std::function<QString()> source) {
    st().languageSource = std::move(source);
}

void TranslitRubyDict::setClock(std::function<qint64()> msClock) {
    st().clock = std::move(msClock);
}

// Clears the cached pointers together with the dictionaries they point into. The sources and the
// clock that were handed in stay in force.
void TranslitRubyDict::reset() {
    State& s = st();
    s.dicts.clear();
    s.current.clear();
    s.lastCheck.reset();
    s.dict = nullptr;
    s.ranges = nullptr;
    s.korean = s.noSpace = false;
}

} // namespace zelvora
