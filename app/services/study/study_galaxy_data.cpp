/*
 * Gathers the figures behind a word galaxy from one scripture file, and provides the random draws
 * for placing things. _scriptureGalaxyData walks the paragraphs once, sending the English text to
 * galaxyCountWords and each usable line of the term map to GalaxyData::addPair. Both only add to
 * what is already there, so results build up across paragraphs.
 */
#include "services/study/study_galaxy_data.h"

#include <QJsonArray>
#include <QSet>

namespace zelvora {

int GalaxyTermPairs::total() const {
    int sum = 0;
    for (const auto& t : translations) sum += t.second;
    return sum;
}

// sourceIndex stores positions in termPairs, so that list may only grow at its end; removing or
// sorting entries would make the positions wrong. Adding (a, x), (a, y), (a, x) leaves one entry
// for a, with x at 2 and y at 1.
void GalaxyData::addPair(const QString& source, const QString& translation) {
    const auto at = sourceIndex.constFind(source);
    if (at == sourceIndex.cend()) {
        sourceIndex.insert(source, termPairs.size());
        termPairs.append(GalaxyTermPairs{source, {{translation, 1}}});
        return;
    }
    GalaxyTermPairs& p = termPairs[*at];
    for (auto& t : p.translations)
        if (t.first == translation) {
            ++t.second;
            return;
        }
    p.translations.append({translation, 1});
}

// Expects lower case: "The" is not found.
bool galaxyStopWord(const QString& lowerWord) {
    static const QSet<QString> stop = [] {
        QSet<QString> s;
        for (const char* w :
             {"the", "of",    "and",    "to",    "in",     "a",     "is",    "that",  "it",   "as",    "be",
              "for", "with",  "by",     "on",    "his",    "he",    "which", "this",  "have", "has",   "are",
              "was", "were",  "not",    "their", "its",    "from",  "or",    "an",    "will", "all",   "they",
              "them", "we",   "our",    "you",   "your",   "but",   "at",    "who",   "been", "had",   "so",
              "no",  "can",   "may",    "should", "would", "shall", "must",  "upon",  "these", "those", "such",
              "than", "into", "when",   "what",  "there",  "one",   "more",  "most",  "any",  "every", "us",
              "him", "her",   "she",    "i",     "my",     "me",    "do",    "does",  "did",  "if",    "how",
              "whose"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return stop.contains(lowerWord);
}

namespace {

// Holds for characters after the first letter only; a word never starts with an apostrophe or
// hyphen.
bool galaxyWordTail(char32_t c) {
    return QChar::isLetter(c) || c == U'\'' || c == U'\u2019' || c == U'-';
}

// The code point at `i` and its length in UTF-16 units.
char32_t galaxyCodePointAt(QStringView text, qsizetype i, int& units) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    units = 1;
    return c.unicode();
}

bool galaxyHasHangul(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3) return true;
    return false;
}

// Numbers become text too, so 12 reads as "12"; other types give an empty text.
QString galaxyText(const QJsonValue& v) {
    if (v.isString()) return v.toString().trimmed();
    if (v.isDouble()) return QString::number(v.toDouble());
    return {};
}

} // namespace

void galaxyCountWords(QStringView text, QHash<QString, int>& counts) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        int units = 1;
        const char32_t c = galaxyCodePointAt(text, i, units);
        if (!QChar::isLetter(c)) {
            i += units;
            continue;
        }
        const qsizetype start = i;
        int letters = 1;
        i += units;
        while (i < n) {
            const char32_t t = galaxyCodePointAt(text, i, units);
            if (!galaxyWordTail(t)) break;
            ++letters;
            i += units;
        }
        if (letters < 3) continue;
        const QString word = text.mid(start, i - start).toString().toLower();
        if (galaxyStopWord(word)) continue;
        ++counts[word];
    }
}

GalaxyData _scriptureGalaxyData(const QJsonObject& content) {
    GalaxyData data;
    const QJsonArray paras = content.value(QLatin1String("paragraphs")).toArray();
    const QString arrow = QStringLiteral("\u2192");
    for (const QJsonValue& pv : paras) {
        if (!pv.isObject()) continue;
        const QJsonObject p = pv.toObject();
        // Done before the term check, so paragraphs without a term map still add their words.
        galaxyCountWords(galaxyText(p.value(QLatin1String("en"))), data.wordCounts);
        const QString term = galaxyText(p.value(QLatin1String("term")));
        if (term.isEmpty()) continue;
        for (QStringView line : QStringView(term).split(QLatin1Char('\n'))) {
            const qsizetype at = line.indexOf(arrow);
            // Skips lines without an arrow (-1) and lines that begin with one (0).
            if (at <= 0) continue;
            QString left = line.left(at).trimmed().toString();
            QString right = line.mid(at + 1).trimmed().toString();
            if (left.isEmpty() || right.isEmpty()) continue;
            // Puts the non-Korean side first whichever way the line was written: "은혜 → grace" is
            // stored with "grace" as the source.
            if (galaxyHasHangul(left) && !galaxyHasHangul(right)) std::swap(left, right);
            data.addPair(left, right);
        }
    }
    return data;
}

// The unsigned arithmetic wraps at 32 bits, which the mixing relies on. Dividing by 2^32 keeps
// even the largest value, 4294967295, below 1.
double GalaxyRandom::next() {
    // mulberry32: small, and good enough for scattering stars and words.
    std::uint32_t z = (_state += 0x6D2B79F5u);
    z = (z ^ (z >> 15)) * (z | 1u);
    z ^= z + (z ^ (z >> 7)) * (z | 61u);
    z ^= z >> 14;
    return double(z) / 4294967296.0;
}

} // namespace zelvora
