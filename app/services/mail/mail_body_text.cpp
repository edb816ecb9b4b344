#include "services/mail/mail_body_text.h"

#include <QUrl>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvora {

namespace mailtext {

bool isPatternSpace(char16_t c) {
    if (c >= 0x09 && c <= 0x0D) return true;
    switch (c) {
    case 0x20: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool isTrimSpace(char16_t c) { return c == 0x85 || isPatternSpace(c); }

namespace {

// Where `s` starts and ends once its trim spaces are cut off at both ends.
std::pair<qsizetype, qsizetype> trimBounds(const QString& s) {
    qsizetype a = 0, b = s.size();
    while (a < b && isTrimSpace(s[a].unicode())) ++a;
    while (b > a && isTrimSpace(s[b - 1].unicode())) --b;
    return {a, b};
}

} // namespace

QString trimmed(const QString& s) {
    const auto [a, b] = trimBounds(s);
    return (a == 0 && b == s.size()) ? s : s.mid(a, b - a);
}

QString trimmed(QString&& s) {
    if (!s.isDetached()) return trimmed(std::as_const(s));
    const auto [a, b] = trimBounds(s);
    // In place: the front is dropped without moving what stays.
    s.truncate(b);
    s.remove(0, a);
    return std::move(s);
}

QString trimmedOn(const QString& whole) {
    const auto [a, b] = trimBounds(whole);
    if (a == 0 && b == whole.size()) return whole;
    return QString::fromRawData(whole.constData() + a, b - a);
}

QString trimmedRight(const QString& s) {
    qsizetype b = s.size();
    while (b > 0 && isTrimSpace(s[b - 1].unicode())) --b;
    return b == s.size() ? s : s.left(b);
}

} // namespace mailtext

namespace {

using mailtext::isPatternSpace;

bool mbtIsWord(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool mbtIsAlpha(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool mbtIsDigit(char16_t c) { return c >= '0' && c <= '9'; }
bool mbtIsAlnum(char16_t c) { return mbtIsAlpha(c) || mbtIsDigit(c); }
bool mbtIsHex(char16_t c) { return mbtIsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char16_t mbtLower(char16_t c) { return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c; }
bool mbtIsQuote(char16_t c) { return c == '"' || c == '\''; }

// The code units of a text with the small probes every scan needs.
struct Units {
    const char16_t* p;
    qsizetype n;
    // constData: utf16() would copy a text that stands on another's bytes to end it in a NUL.
    explicit Units(const QString& s) : p(reinterpret_cast<const char16_t*>(s.constData())), n(s.size()) {}
    char16_t at(qsizetype i) const { return i < n ? p[i] : char16_t(0); }
    // ASCII letters compared without case; `word` is lower case.
    bool hasCi(qsizetype i, std::string_view word) const {
        if (i + qsizetype(word.size()) > n) return false;
        for (size_t k = 0; k < word.size(); ++k)
            if (mbtLower(p[i + qsizetype(k)]) != char16_t(word[k])) return false;
        return true;
    }
    bool has(qsizetype i, std::string_view word) const {
        if (i + qsizetype(word.size()) > n) return false;
        for (size_t k = 0; k < word.size(); ++k)
            if (p[i + qsizetype(k)] != char16_t(word[k])) return false;
        return true;
    }
    qsizetype wordEnd(qsizetype i) const {
        while (i < n && mbtIsWord(p[i])) ++i;
        return i;
    }
    qsizetype spacesEnd(qsizetype i) const {
        while (i < n && isPatternSpace(p[i])) ++i;
        return i;
    }
    // The word starting at i, lower-cased, when it is one of `names` (a name followed by \b).
    int nameAt(qsizetype i, std::initializer_list<std::string_view> names) const {
        const qsizetype e = wordEnd(i);
        int k = 0;
        for (std::string_view name : names) {
            if (qsizetype(name.size()) == e - i && hasCi(i, name)) return k;
            ++k;
        }
        return -1;
    }
};

// Where `marker` ("<" and what follows it) next starts at or after `from`, or -1. The '<' is looked
// for first: a search for the whole marker walks a long text unit by unit.
qsizetype findTag(const QString& s, std::u16string_view marker, qsizetype from) {
    const QStringView rest = QStringView(marker.data(), qsizetype(marker.size())).mid(1);
    for (qsizetype i = s.indexOf(u'<', from); i >= 0; i = s.indexOf(u'<', i + 1))
        if (QStringView(s).mid(i + 1).startsWith(rest)) return i;
    return -1;
}

// The next position at or after x of a unit that `stop` accepts, for queries that only move
// forward: each unit is looked at once however many starts share the same run.
template <typename Stop>
struct ForwardFinder {
    const Units& u;
    Stop stop;
    qsizetype from = -1;
    qsizetype found = -1;
    qsizetype next(qsizetype x) {
        // [from, found) holds no stop; found < 0 means none up to the end.
        if (from >= 0 && x >= from && (found < 0 || x <= found)) return found;
        qsizetype i = x;
        while (i < u.n && !stop(u.p[i])) ++i;
        from = x;
        found = i < u.n ? i : -1;
        return found;
    }
};
template <typename Stop>
ForwardFinder<Stop> forwardFinder(const Units& u, Stop stop) {
    return ForwardFinder<Stop>{u, stop};
}

// Sorted positions for queries in any order.
struct Positions {
    std::vector<qsizetype> at;
    qsizetype next(qsizetype x) const {
        const auto it = std::lower_bound(at.begin(), at.end(), x);
        return it == at.end() ? -1 : *it;
    }
};

// The text rebuilt from its kept stretches and the replacements of what a pass matched.
struct Splice {
    explicit Splice(const QString& text) : s(text) {}
    const QString& s;
    QString out;
    qsizetype last = 0;
    bool any = false;
    void cut(qsizetype from, qsizetype to, QStringView with = {}) {
        out += QStringView(s).mid(last, from - last);
        out += with;
        last = to;
        any = true;
    }
    QString done() {
        if (!any) return s;
        out += QStringView(s).mid(last);
        return out;
    }
};

void appendCodePoint(QString& out, uint v) {
    if (v >= 0xD800 && v <= 0xDFFF) v = 0xFFFD; // a lone surrogate is no character
    const char32_t c = v;
    out += QString::fromUcs4(&c, 1);
}

QString decodeNumeric(const QString& s) {
    const Units u(s);
    Splice out(s);
    for (qsizetype i = s.indexOf(QLatin1String("&#")); i >= 0; i = s.indexOf(QLatin1String("&#"), i)) {
        qsizetype j = i + 2;
        int base = 10;
        if (j < u.n && (u.p[j] == 'x' || u.p[j] == 'X')) {
            base = 16;
            ++j;
        }
        const qsizetype digits = j;
        quint64 v = 0;
        bool over = false;
        while (j < u.n && (base == 16 ? mbtIsHex(u.p[j]) : mbtIsDigit(u.p[j]))) {
            const char16_t c = u.p[j];
            const uint d = mbtIsDigit(c) ? uint(c - '0') : uint(mbtLower(c) - 'a' + 10);
            if (!over) {
                v = v * uint(base) + d;
                if (v > 0x10FFFF) over = true;
            }
            ++j;
        }
        if (j == digits || u.at(j) != ';') {
            i += 1;
            continue;
        }
        QString with;
        if (!over && v >= 1) appendCodePoint(with, uint(v));
        out.cut(i, j + 1, with);
        i = j + 1;
    }
    return out.done();
}

struct NamedEntity {
    std::string_view name;
    char16_t value; // 0: nothing
};
constexpr std::array<NamedEntity, 31> kMailEntities{{
    {"nbsp", u' '},       {"amp", u'&'},        {"lt", u'<'},         {"gt", u'>'},         {"quot", u'"'},
    {"apos", u'\''},      {"zwnj", 0},          {"zwj", 0},           {"shy", 0},           {"lrm", 0},
    {"rlm", 0},           {"hellip", u'\u2026'}, {"ndash", u'\u2013'}, {"mdash", u'\u2014'}, {"lsquo", u'\u2018'},
    {"rsquo", u'\u2019'}, {"ldquo", u'\u201C'}, {"rdquo", u'\u201D'}, {"copy", u'\u00A9'},  {"reg", u'\u00AE'},
    {"trade", u'\u2122'}, {"bull", u'\u2022'},  {"middot", u'\u00B7'}, {"laquo", u'\u00AB'}, {"raquo", u'\u00BB'},
    {"euro", u'\u20AC'},  {"rarr", u'\u2192'},  {"larr", u'\u2190'},  {"ensp", u' '},       {"emsp", u' '},
    {"thinsp", u' '},
}};

QString decodeNamed(const QString& s) {
    const Units u(s);
    Splice out(s);
    for (qsizetype i = s.indexOf(u'&'); i >= 0; i = s.indexOf(u'&', i + 1)) {
        if (!mbtIsAlpha(u.at(i + 1))) continue;
        qsizetype j = i + 2;
        while (j < u.n && mbtIsAlnum(u.p[j])) ++j;
        const qsizetype rest = j - (i + 2);
        if (rest < 1 || rest > 8 || u.at(j) != ';') continue;
        const NamedEntity* hit = nullptr;
        for (const NamedEntity& e : kMailEntities)
            if (qsizetype(e.name.size()) == j - i - 1 && u.hasCi(i + 1, e.name)) hit = &e;
        if (!hit) {
            i = j;
            continue;
        }
        const QChar value(hit->value);
        out.cut(i, j + 1, hit->value ? QStringView(&value, 1) : QStringView());
        i = j;
    }
    return out.done();
}

bool isRemovedInvisible(char16_t c) {
    return (c >= 0x200B && c <= 0x200F) || c == 0x2060 || c == 0xFEFF || c == 0x00AD || c == 0x034F || c == 0x2028 ||
           c == 0x2029;
}

// Stops of a URL run: white space and the closing brackets.
bool isUrlStop(char16_t c) { return isPatternSpace(c) || c == ')' || c == ']' || c == '>'; }

// Where "http://" or "https://" starting at i ends, or -1.
qsizetype schemeEnd(const Units& u, qsizetype i) {
    if (!u.has(i, "http")) return -1;
    qsizetype j = i + 4;
    if (u.at(j) == 's') ++j;
    return u.has(j, "://") ? j + 3 : -1;
}

QString dropBracketedUrls(const QString& s) {
    const Units u(s);
    auto stops = forwardFinder(u, isUrlStop);
    qsizetype spacesFrom = -1, spacesTo = -1;
    Splice out(s);
    for (qsizetype b = 0; b < u.n; ++b) {
        const char16_t c = u.p[b];
        if (c != '(' && c != '[' && c != '<') continue;
        const qsizetype run = schemeEnd(u, u.spacesEnd(b + 1));
        if (run < 0) continue;
        qsizetype stop = stops.next(run);
        if (stop < 0) stop = u.n;
        if (stop - run < 60) continue;
        if (stop != spacesFrom) {
            spacesFrom = stop;
            spacesTo = u.spacesEnd(stop);
        }
        const char16_t close = u.at(spacesTo);
        if (spacesTo >= u.n || (close != ')' && close != ']' && close != '>')) continue;
        qsizetype start = b;
        while (start > out.last && (u.p[start - 1] == ' ' || u.p[start - 1] == '\t')) --start;
        out.cut(start, spacesTo + 1);
        b = spacesTo;
    }
    return out.done();
}

QString shortenLongUrls(const QString& s) {
    const Units u(s);
    auto stops = forwardFinder(u, isUrlStop);
    Splice out(s);
    for (qsizetype i = s.indexOf(QLatin1String("http")); i >= 0; i = s.indexOf(QLatin1String("http"), i + 1)) {
        const qsizetype run = schemeEnd(u, i);
        if (run < 0) continue;
        qsizetype stop = stops.next(run);
        if (stop < 0) stop = u.n;
        if (stop - run < 80) continue;
        out.cut(i, stop, _mailShortUrl(s.mid(i, stop - i)));
        i = stop - 1;
    }
    return out.done();
}

// Blanks of each line run together and dropped at its end, more than two line ends in a row made
// two. The text itself while nothing changes: a large body is not held twice for nothing.
QString tidyBlanks(const QString& s) {
    const Units u(s);
    QString out;
    bool copying = false;
    qsizetype kept = 0; // until it copies, what it gives is the text's first `kept` units
    const auto differ = [&] {
        if (copying) return;
        copying = true;
        out.reserve(u.n);
        out.append(s.constData(), kept);
    };
    const auto put = [&](char16_t c) {
        if (!copying && u.p[kept] == c) {
            ++kept;
            return;
        }
        differ();
        out.append(QChar(c));
    };
    int lineEnds = 0; // line ends at the end of what it gives
    qsizetype lineStart = 0;
    for (;;) {
        const qsizetype e = s.indexOf(u'\n', lineStart);
        const qsizetype end = e < 0 ? u.n : e;
        // The white space a line ends in goes, whatever its runs become.
        qsizetype last = end;
        while (last > lineStart && mailtext::isTrimSpace(u.p[last - 1])) --last;
        if (last < end) differ();
        bool inRun = false;
        for (qsizetype i = lineStart; i < last; ++i) {
            const char16_t c = u.p[i];
            const bool blank = c == ' ' || c == '\t';
            if (blank && inRun) {
                differ();
                continue;
            }
            put(blank ? u' ' : c);
            inRun = blank;
        }
        if (last > lineStart) lineEnds = 0;
        if (e < 0) break;
        if (lineEnds < 2) {
            put(u'\n');
            ++lineEnds;
        } else {
            differ();
        }
        lineStart = e + 1;
    }
    return copying ? out : s;
}

// Script, style, head and title elements up to the nearest end tag of the same name; an element
// left open stays (the markup pass removes its tag later).
QString dropHiddenElements(const QString& s) {
    const std::initializer_list<std::string_view> kNames{"script", "style", "head", "title"};
    const Units u(s);
    std::array<std::vector<std::pair<qsizetype, qsizetype>>, 4> ends;
    for (qsizetype j = findTag(s, u"</", 0); j >= 0; j = findTag(s, u"</", j + 2)) {
        int k = 0;
        for (std::string_view name : kNames) {
            if (u.hasCi(j + 2, name)) {
                const qsizetype w = u.spacesEnd(j + 2 + qsizetype(name.size()));
                if (u.at(w) == '>' && w < u.n) ends[size_t(k)].push_back({j, w + 1});
            }
            ++k;
        }
    }
    auto gts = forwardFinder(u, [](char16_t c) { return c == '>'; });
    Splice out(s);
    for (qsizetype i = s.indexOf(u'<'); i >= 0; i = s.indexOf(u'<', i + 1)) {
        const int k = u.nameAt(i + 1, kNames);
        if (k < 0) continue;
        const qsizetype g = gts.next(i + 1);
        if (g < 0) break;
        const auto& list = ends[size_t(k)];
        const auto it = std::lower_bound(list.begin(), list.end(), std::pair<qsizetype, qsizetype>{g + 1, 0});
        if (it == list.end()) continue;
        out.cut(i, it->second);
        i = it->second - 1;
    }
    return out.done();
}

QString dropComments(const QString& s) {
    Splice out(s);
    for (qsizetype i = findTag(s, u"<!--", 0); i >= 0; i = findTag(s, u"<!--", i)) {
        const qsizetype k = s.indexOf(QLatin1String("-->"), i + 4);
        if (k < 0) break;
        out.cut(i, k + 3);
        i = k + 3;
    }
    return out.done();
}

// Replaces every tag that `match` accepts at a '<': it returns the end of the match (past the
// tag) or -1, and the replacement through `with`. A negative end below -1 stops the pass.
template <typename Match>
QString replaceTags(const QString& s, Match match) {
    Splice out(s);
    QString with;
    for (qsizetype i = s.indexOf(u'<'); i >= 0; i = s.indexOf(u'<', i + 1)) {
        const qsizetype end = match(i, with);
        if (end == -2) break;
        if (end < 0) continue;
        out.cut(i, end, with);
        i = end - 1;
    }
    return out.done();
}

QString removeAllTags(const QString& s) {
    Splice out(s);
    for (qsizetype i = s.indexOf(u'<'); i >= 0; i = s.indexOf(u'<', i)) {
        const qsizetype g = s.indexOf(u'>', i + 1);
        if (g < 0) break;
        out.cut(i, g + 1);
        i = g + 1;
    }
    return out.done();
}

QString linkText(const QString& href, const QString& inner) {
    const QString url = mailDecodeEntities(mailtext::trimmed(href));
    const QString label = mailtext::trimmed(mailDecodeEntities(removeAllTags(inner)));
    if (!url.startsWith(QLatin1String("http"))) return label;
    if (!label.isEmpty() && label != url) return url.size() <= 60 ? label + QStringLiteral(" (") + url + u')' : label;
    return url.size() <= 80 ? url : _mailShortUrl(url);
}

// Links with a quoted href. Of the hrefs inside the start tag the last one that leads to a
// closing quote, a '>' and an "</a>" wins, as the greedy pattern's backtracking picks it; each
// href is judged once for all the starts that share its tag's first '>'.
QString replaceLinks(const QString& s) {
    const Units u(s);
    const auto linkStart = [&u](qsizetype i) {
        return (u.at(i + 1) == 'a' || u.at(i + 1) == 'A') && i + 1 < u.n && !mbtIsWord(u.at(i + 2));
    };
    qsizetype first = s.indexOf(u'<');
    while (first >= 0 && !linkStart(first)) first = s.indexOf(u'<', first + 1);
    if (first < 0) return s;
    // Every position asked for lies past the first link's start: a picture's data before it is
    // not walked.
    Positions gts, quotes, closeA, hrefs;
    for (qsizetype i = first; i < u.n; ++i) {
        const char16_t c = u.p[i];
        if (c == '>') gts.at.push_back(i);
        else if (mbtIsQuote(c)) quotes.at.push_back(i);
        else if (c == '<' && u.hasCi(i, "</a>")) closeA.at.push_back(i);
        else if ((c == 'h' || c == 'H') && u.hasCi(i, "href")) hrefs.at.push_back(i);
    }
    struct Hit {
        qsizetype valueFrom, valueTo, innerFrom, innerTo, end;
    };
    auto judge = [&](qsizetype c, Hit& hit) {
        qsizetype j = u.spacesEnd(c + 4);
        if (u.at(j) != '=' || j >= u.n) return false;
        j = u.spacesEnd(j + 1);
        if (j >= u.n || !mbtIsQuote(u.p[j]) || j + 1 >= u.n || mbtIsQuote(u.p[j + 1])) return false;
        const qsizetype e = quotes.next(j + 1);
        if (e < 0) return false;
        const qsizetype g = gts.next(e + 1);
        if (g < 0) return false;
        const qsizetype k = closeA.next(g + 1);
        if (k < 0) return false;
        hit = {j + 1, e, g + 1, k, k + 4};
        return true;
    };
    qsizetype segment = -1;  // the first '>' of the starts judged so far
    qsizetype nextHref = -1; // index into hrefs of the next one to judge, going backwards
    qsizetype best = -1;     // the last href of the segment that matched
    Hit bestHit{};
    Splice out(s);
    for (qsizetype i = first; i >= 0; i = s.indexOf(u'<', i + 1)) {
        if (!linkStart(i)) continue;
        const qsizetype g0 = gts.next(i + 2);
        if (g0 < 0) break;
        if (g0 != segment) {
            segment = g0;
            best = -1;
            nextHref = qsizetype(std::lower_bound(hrefs.at.begin(), hrefs.at.end(), g0) - hrefs.at.begin()) - 1;
        }
        while (best < 0 && nextHref >= 0 && hrefs.at[size_t(nextHref)] >= i + 2) {
            Hit hit;
            if (judge(hrefs.at[size_t(nextHref)], hit)) {
                best = hrefs.at[size_t(nextHref)];
                bestHit = hit;
            }
            --nextHref;
        }
        if (best < i + 2) continue;
        out.cut(i, bestHit.end,
                linkText(s.mid(bestHit.valueFrom, bestHit.valueTo - bestHit.valueFrom),
                         s.mid(bestHit.innerFrom, bestHit.innerTo - bestHit.innerFrom)));
        i = bestHit.end - 1;
    }
    return out.done();
}

// What the dirty-part test looks for: a character reference, a very long URL or an invisible
// character.
bool isDirtyPlain(const QString& t) {
    const Units u(t);
    auto stops = forwardFinder(u, isPatternSpace);
    for (qsizetype i = 0; i < u.n; ++i) {
        const char16_t c = u.p[i];
        if ((c >= 0x200B && c <= 0x200F) || c == 0x2060 || c == 0xFEFF) return true;
        if (c == '&') {
            qsizetype j = i + 1;
            while (j < u.n && mbtIsAlpha(u.p[j])) ++j;
            if (j - i - 1 >= 2 && j - i - 1 <= 8 && u.at(j) == ';' && j < u.n) return true;
            if (u.at(i + 1) == '#') {
                j = i + 2;
                if (u.at(j) == 'x') {
                    qsizetype h = j + 1;
                    while (h < u.n && mbtIsHex(u.p[h])) ++h;
                    if (h > j + 1 && h < u.n && u.p[h] == ';') return true;
                }
                qsizetype h = j;
                while (h < u.n && mbtIsHex(u.p[h])) ++h;
                if (h > j && h < u.n && u.p[h] == ';') return true;
            }
        } else if (c == 'h') {
            const qsizetype run = schemeEnd(u, i);
            if (run < 0) continue;
            qsizetype stop = stops.next(run);
            if (stop < 0) stop = u.n;
            if (stop - run >= 80) return true;
        }
    }
    return false;
}

} // namespace

QString mailDecodeEntities(const QString& text) {
    QString s = decodeNamed(decodeNumeric(text));
    bool any = false;
    // Read without a write access, which would copy a text it shares.
    for (QChar c : std::as_const(s))
        if (isRemovedInvisible(c.unicode()) || c.unicode() == 0xA0) any = true;
    if (!any) return s;
    QString out;
    out.reserve(s.size());
    for (QChar c : std::as_const(s)) {
        if (isRemovedInvisible(c.unicode())) continue;
        out += c.unicode() == 0xA0 ? QChar(u' ') : c;
    }
    return out;
}

QString _mailShortUrl(const QString& url) {
    const QUrl parsed(url, QUrl::TolerantMode);
    if (parsed.isValid() && !parsed.host().isEmpty())
        return parsed.scheme().toLower() + QStringLiteral("://") + parsed.host() + QStringLiteral("/\u2026");
    if (url.size() <= 60) return url;
    return url.left(40) + QStringLiteral("\u2026");
}

QString mailCleanText(const QString& text) {
    QString s = mailDecodeEntities(text);
    s = dropBracketedUrls(s);
    s = shortenLongUrls(s);
    // Each step's input goes once the next has its output, so the last trim may work in place.
    QString tidy = tidyBlanks(s);
    s = QString();
    return mailtext::trimmed(std::move(tidy));
}

QString mailHtmlToText(const QString& html) {
    if (std::all_of(html.cbegin(), html.cend(), [](QChar c) { return mailtext::isTrimSpace(c.unicode()); })) return QString();
    QString s = dropComments(dropHiddenElements(html));
    // The steps below each replace their tags over the whole text, one after the other.
    s = replaceTags(s, [u = Units(s)](qsizetype i, QString& with) -> qsizetype {
        if (!u.hasCi(i + 1, "br")) return -1;
        qsizetype j = u.spacesEnd(i + 3);
        if (u.at(j) == '/' && j < u.n) ++j;
        if (j >= u.n || u.p[j] != '>') return -1;
        with = QStringLiteral("\n");
        return j + 1;
    });
    const auto tagWithGt = [](const QString& text, std::initializer_list<std::string_view> names, bool slash,
                              const QString& replacement) {
        const Units u(text);
        auto gts = forwardFinder(u, [](char16_t c) { return c == '>'; });
        return replaceTags(text, [&](qsizetype i, QString& with) -> qsizetype {
            qsizetype j = i + 1;
            if (slash && u.at(j) == '/' && j < u.n) ++j;
            if (u.nameAt(j, names) < 0) return -1;
            const qsizetype g = gts.next(j);
            if (g < 0) return -2;
            with = replacement;
            return g + 1;
        });
    };
    s = tagWithGt(s, {"hr"}, false, QStringLiteral("\n"));
    s = tagWithGt(s, {"li"}, false, QStringLiteral("\n\u2022 "));
    s = tagWithGt(s,
                  {"p", "div", "tr", "li", "ul", "ol", "h1", "h2", "h3", "h4", "h5", "h6", "table", "tbody", "thead",
                   "blockquote", "section", "article", "header", "footer", "center"},
                  true, QStringLiteral("\n"));
    s = replaceTags(s, [u = Units(s)](qsizetype i, QString& with) -> qsizetype {
        if (u.at(i + 1) != '/' || !(u.hasCi(i + 2, "td") || u.hasCi(i + 2, "th"))) return -1;
        const qsizetype j = u.spacesEnd(i + 4);
        if (j >= u.n || u.p[j] != '>') return -1;
        with = QStringLiteral(" ");
        return j + 1;
    });
    s = replaceLinks(s);
    s = removeAllTags(s);
    return mailCleanText(s);
}

QString mailHtmlForView(const QString& html) {
    const QString s = dropComments(dropHiddenElements(html));
    const Units u(s);
    return replaceTags(s, [&](qsizetype i, QString& with) -> qsizetype {
        const bool slash = u.at(i + 1) == '/' && i + 1 < u.n;
        const qsizetype j = i + 1 + (slash ? 1 : 0);
        const qsizetype e = u.wordEnd(j);
        if (u.nameAt(j, {"table", "tbody", "thead", "tfoot", "tr", "td", "th"}) < 0) return -1;
        with = slash ? QStringLiteral("</div") : QStringLiteral("<div");
        return e;
    });
}

MailTextPiece mailTextPiece(const QString& text, qsizetype maxChars, int maxLines, qsizetype maxRun, qsizetype maxLine) {
    MailTextPiece piece;
    const qsizetype n = text.size();
    qsizetype i = 0, run = 0, lastLineEnd = -1;
    qsizetype lineStart = 0; // in what is given
    int lines = 1;
    piece.text.reserve(std::min(n, maxChars) + std::min(n, maxChars) / std::max<qsizetype>(maxRun, 1) + 1);
    // Control characters are dropped: they show as nothing, and shaping a run of them is slow. The
    // text they fill is looked at only so far.
    const qsizetype reach = std::min(n, maxChars * 4);
    for (; i < reach && piece.text.size() < maxChars; ++i) {
        char16_t c = text[i].unicode();
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
            piece.cut = true;
            continue;
        }
        if (c == '\n') {
            lastLineEnd = piece.text.size();
            if (++lines > maxLines) break;
            run = 0;
            lineStart = piece.text.size() + 1;
        } else if (mailtext::isPatternSpace(c)) {
            run = 0;
            if (maxLine > 0 && piece.text.size() - lineStart >= maxLine) {
                // A long line ends at a space past its length: a line is laid out whole, at
                // whatever width the reader has at first.
                c = u'\n';
                piece.cut = true;
                lastLineEnd = piece.text.size();
                lineStart = piece.text.size() + 1;
                if (++lines > maxLines) break;
            }
        } else if (++run > maxRun && !QChar::isLowSurrogate(c)) {
            piece.text.append(u'\n');
            piece.cut = true;
            run = 1;
            lineStart = piece.text.size();
            if (++lines > maxLines) break;
        }
        piece.text.append(QChar(c));
    }
    if (i < n) {
        piece.cut = true;
        // A cut within the last lines' reach ends at a line's end rather than inside a word.
        if (lastLineEnd > 0 && piece.text.size() - lastLineEnd < 4096) piece.text.truncate(lastLineEnd);
        if (!piece.text.isEmpty() && piece.text.back().isHighSurrogate()) piece.text.chop(1);
    }
    return piece;
}

int mailHtmlBlockDepth(const QString& html, int stopAt) {
    static const std::array<std::string_view, 22> blocks = {"div", "table", "tbody", "thead", "tfoot", "tr", "td", "th",
                                                            "blockquote", "ul", "ol", "dl", "dd", "center", "section", "article",
                                                            "header", "footer", "main", "nav", "aside", "form"};
    const Units u(html);
    int depth = 0, deepest = 0;
    for (qsizetype i = 0; i < u.n; ++i) {
        if (u.p[i] != '<') continue;
        const bool closing = u.at(i + 1) == '/';
        const qsizetype name = i + (closing ? 2 : 1);
        qsizetype end = name;
        while (end < u.n && mbtIsAlnum(u.p[end])) ++end;
        if (end == name) continue;
        bool block = false;
        for (std::string_view b : blocks)
            if (qsizetype(b.size()) == end - name && u.hasCi(name, b)) block = true;
        if (!block) continue;
        const qsizetype close = u.at(end) == '>' ? end : html.indexOf(u'>', end);
        const bool selfClosing = close > 0 && html[close - 1] == u'/';
        if (closing) {
            depth = std::max(0, depth - 1);
        } else if (!selfClosing) {
            deepest = std::max(deepest, ++depth);
            if (deepest >= stopAt) return deepest;
        }
        if (close < 0) break;
        i = close;
    }
    return deepest;
}

QString mailReadable(const MailBody& body) { return body.readable ? *body.readable : mailBodyAsText(body.plain, body.html); }

namespace {

// `out` with bytes of its own when it still stands on those of `whole`.
QString ownedApart(QString out, const QString& whole) {
    const QChar* p = out.constData();
    if (!out.isEmpty() && !out.isSharedWith(whole) && p >= whole.constData() && p <= whole.constData() + whole.size())
        return QString(p, out.size());
    return out;
}

} // namespace

QString mailBodyAsText(const std::optional<QString>& text, const std::optional<QString>& html) {
    const QString wholeText = text.value_or(QString()), wholeHtml = html.value_or(QString());
    const QString t = mailtext::trimmedOn(wholeText);
    const QString h = mailtext::trimmedOn(wholeHtml);
    if ((!t.isEmpty() && !isDirtyPlain(t)) || h.isEmpty()) return ownedApart(mailCleanText(t), wholeText);
    return ownedApart(mailHtmlToText(h), wholeHtml);
}

} // namespace zelvora
