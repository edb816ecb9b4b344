#include "services/research/cards/sr_particle_swap.h"

#include <QHash>
#include <QRegularExpressionMatchIterator>
#include <QStringView>
#include <algorithm>
#include <optional>
#include <string_view>

namespace zelvora {

namespace {

constexpr char32_t kFirstSyllable = 0xAC00;
constexpr char32_t kLastSyllable = 0xD7A3;
// No code point: the text ended.
constexpr char32_t kNone = 0;

bool isSyllable(char32_t c) { return c >= kFirstSyllable && c <= kLastSyllable; }

char32_t lastCodePoint(const QString& word) {
    const qsizetype n = word.size();
    if (n == 0) return kNone;
    const QChar last = word.at(n - 1);
    if (last.isLowSurrogate() && n >= 2 && word.at(n - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(word.at(n - 2), last);
    return last.unicode();
}

// The code point at `i` and the index after it; kNone past the end.
char32_t codePointAt(const QString& text, qsizetype i, qsizetype* after) {
    if (i >= text.size()) {
        *after = i;
        return kNone;
    }
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *after = i + 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *after = i + 1;
    return c.unicode();
}

enum class Role { topic, subj, obj, andRole, dir };

Role roleOf(QStringView p) {
    if (p == u"은" || p == u"는") return Role::topic;
    if (p == u"이" || p == u"가") return Role::subj;
    if (p == u"을" || p == u"를") return Role::obj;
    if (p == u"과" || p == u"와") return Role::andRole;
    return Role::dir;
}

QString form(const QString& word, Role role) {
    const bool b = _batchim(word);
    switch (role) {
    case Role::topic: return b ? QStringLiteral("은") : QStringLiteral("는");
    case Role::subj: return b ? QStringLiteral("이") : QStringLiteral("가");
    case Role::obj: return b ? QStringLiteral("을") : QStringLiteral("를");
    case Role::andRole: return b ? QStringLiteral("과") : QStringLiteral("와");
    case Role::dir: break;
    }
    return b && !_rieul(word) ? QStringLiteral("으로") : QStringLiteral("로");
}

bool oneOf(char32_t c, std::u32string_view set) { return c != kNone && set.find(c) != std::u32string_view::npos; }

// The syllables after which a particle slot still is one.
std::u32string_view continuationsOf(QStringView p) {
    if (p == u"과" || p == u"와") return U"의도는";
    if (p == u"으로" || p == u"로") return U"서써부는도의";
    if (p == u"이") return U"나며고다라여시요었니므란든";
    return U"";
}

// Without a particle: whether the syllable after the word still leaves it a word of its own.
bool replaceBare(char32_t next, char32_t after, bool oldBatchim) {
    if (!isSyllable(next)) return true;
    const bool afterOpen = !isSyllable(after);
    switch (next) {
    case U'에': return afterOpen || oneOf(after, U"게서는도의");
    case U'께': return afterOpen || oneOf(after, U"서는도");
    case U'까': return after == U'지';
    case U'부': return after == U'터';
    case U'처': return after == U'럼';
    case U'보': return after == U'다';
    case U'들': return true;
    case U'인': return afterOpen && !oldBatchim;
    default: return afterOpen;
    }
}

// The Korean of the pattern, kept as one text so the lookbehind and the test oracle agree.
const QString kBefore = QStringLiteral("(?<![가-힣A-Za-z\\-])");
const QString kAfter =
    QStringLiteral("(?:(으로|로|은|는|이|가|을|를|과|와)|(?=\\z|[^가-힣\\-]|[의에께도만까부처보며고라여야요서들인]))");

// Compiled patterns of one thread: a broadcast runs one old rendering over many texts, a card's
// re-fix a few over each of its proposals. Emptied when full; the set of renderings is small.
const QRegularExpression& compiledFor(const QString& old) {
    thread_local QHash<QString, QRegularExpression> compiled;
    if (const auto it = compiled.constFind(old); it != compiled.cend()) return *it;
    if (compiled.size() >= 64) compiled.clear();
    return *compiled.insert(old, srSwapPattern(old));
}

bool noSurrogate(QStringView s) {
    return std::none_of(s.begin(), s.end(), [](QChar c) { return c.isSurrogate(); });
}

// What the lookbehind refuses before the word: a syllable, a Latin letter or a hyphen.
bool joinsBefore(char16_t c) {
    return isSyllable(c) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'-';
}

// The particles in the order the pattern's alternation tries them.
constexpr std::u16string_view kParticles[] = {u"으로", u"로", u"은", u"는", u"이", u"가", u"을", u"를", u"과", u"와"};
// The syllables the lookahead lets follow the bare word.
constexpr std::u16string_view kBareNext = u"의에께도만까부처보며고라여야요서들인";

// Where `old` (not empty) next stands at or after `from`, or -1. The first unit is looked for with
// the vectorised search for one character and the rest compared there: the general search of a
// short word walks the text one unit at a time.
qsizetype findFrom(QStringView text, QStringView old, qsizetype from) {
    const QChar first = old.front();
    const QStringView rest = old.sliced(1);
    const qsizetype last = text.size() - old.size();
    for (qsizetype at = text.indexOf(first, from); at >= 0 && at <= last; at = text.indexOf(first, at + 1))
        if (text.sliced(at + 1, rest.size()) == rest) return at;
    return -1;
}

// The next match at or after `from`, as globalMatch of srSwapPattern(old) finds it, for a text
// and an old rendering without surrogates: there a code unit is a code point, so the pattern's
// classes are tests of one unit and its literal is a plain search.
std::optional<SrSwapMatch> nextPlainMatch(QStringView text, QStringView old, qsizetype from) {
    for (qsizetype at = findFrom(text, old, from); at >= 0; at = findFrom(text, old, at + 1)) {
        if (at > 0 && joinsBefore(text.at(at - 1).unicode())) continue;
        const qsizetype end = at + old.size();
        const QStringView rest = text.sliced(end);
        for (const std::u16string_view p : kParticles)
            if (rest.startsWith(QStringView(p.data(), qsizetype(p.size()))))
                return SrSwapMatch{at, end + qsizetype(p.size()), rest.first(qsizetype(p.size()))};
        if (rest.isEmpty()) return SrSwapMatch{at, end, {}};
        const char16_t next = rest.front().unicode();
        if ((!isSyllable(next) && next != u'-') || kBareNext.find(next) != std::u16string_view::npos)
            return SrSwapMatch{at, end, {}};
    }
    return std::nullopt;
}

} // namespace

bool _batchim(const QString& word) {
    const char32_t c = lastCodePoint(word);
    return isSyllable(c) && (c - kFirstSyllable) % 28 != 0;
}

bool _rieul(const QString& word) {
    const char32_t c = lastCodePoint(word);
    return isSyllable(c) && (c - kFirstSyllable) % 28 == 8;
}

QRegularExpression srSwapPattern(const QString& old) {
    QRegularExpression re(kBefore + QRegularExpression::escape(old) + kAfter);
    re.optimize();
    return re;
}

QList<SrSwapMatch> srSwapMatches(const QString& text, const QString& old) {
    QList<SrSwapMatch> out;
    if (old.isEmpty()) return out;
    // Text of the common scripts is matched without the engine; any surrogate takes the pattern
    // itself, whose classes and lookarounds then see code points.
    if (noSurrogate(old) && noSurrogate(text)) {
        for (std::optional<SrSwapMatch> m = nextPlainMatch(text, old, 0); m; m = nextPlainMatch(text, old, m->end))
            out.push_back(*m);
        return out;
    }
    QRegularExpressionMatchIterator it = compiledFor(old).globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out.push_back({m.capturedStart(0), m.capturedEnd(0), m.capturedView(1)});
    }
    return out;
}

QStringList srLongerGuards(const QString& old, const QSet<QString>& protectedValues) {
    QStringList longer;
    for (const QString& v : protectedValues)
        if (v.size() > old.size() && v.startsWith(old)) longer.push_back(v);
    return longer;
}

QString _swap(const QString& text, const QString& old, const QString& replacement, const QSet<QString>& protectedValues) {
    if (old.size() < 2 || findFrom(text, old, 0) < 0) return text;
    return _swapGuarded(text, old, replacement, srLongerGuards(old, protectedValues));
}

QString _swapGuarded(const QString& text, const QString& old, const QString& replacement, const QStringList& longer) {
    if (old.size() < 2 || findFrom(text, old, 0) < 0) return text;
    const bool oldBatchim = _batchim(old);

    QString out;
    qsizetype copied = 0;
    for (const SrSwapMatch& m : srSwapMatches(text, old)) {
        const qsizetype start = m.start;
        const qsizetype end = m.end;
        const QStringView rest = QStringView(text).mid(start);
        bool guarded = false;
        for (const QString& v : longer)
            if (rest.startsWith(v)) {
                guarded = true;
                break;
            }
        if (guarded) continue;

        qsizetype afterNext = 0;
        qsizetype unused = 0;
        const char32_t next = codePointAt(text, end, &afterNext);
        const char32_t after = codePointAt(text, afterNext, &unused);
        const QStringView p = m.particle;
        QString written;
        if (p.isEmpty()) {
            if (!replaceBare(next, after, oldBatchim)) continue;
            written = replacement;
        } else {
            const Role role = roleOf(p);
            if (p == u"이" && !oldBatchim && oneOf(next, U"자며다고라었니므시요여나")) {
                written = replacement + QStringLiteral("이");
            } else if (p == form(old, role)) {
                if (!isSyllable(next))
                    written = replacement + form(replacement, role);
                else if (oneOf(next, continuationsOf(p)))
                    // A copula or connective 이 after a final consonant is right after any word.
                    written = replacement + (p == u"이" ? QStringLiteral("이") : form(replacement, role));
                else
                    continue;
            } else {
                continue;
            }
        }
        if (out.isEmpty()) out.reserve(text.size() + 64);
        out.append(QStringView(text).mid(copied, start - copied));
        out.append(written);
        copied = end;
    }
    if (copied == 0) return text;
    out.append(QStringView(text).mid(copied));
    return out;
}

} // namespace zelvora
