/*
 * Corrects Korean renderings of Latin-script terms in an answer so that they agree with a
 * glossary, and picks the glossary lines that matter for a text. ChatGlossary::parse sorts the
 * glossary lines, with chatTermKey giving both sides of a lookup the same spelling. fixChatTerms
 * first corrects words that stand next to their source term, learns the wrong forms from them, and
 * then replaces those forms and the glossary's own corrections throughout the answer, adjusting
 * particles with _josa.
 */
#include "services/chat/chat_term_fix.h"

#include "util/js_text.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <mutex>

namespace zelvora {

namespace {

bool isHangul(QChar c) {
    return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3;
}

bool isLatin(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= 0x00C0 && u <= 0x024F) ||
           (u >= 0x1E00 && u <= 0x1EFF);
}

bool hasHangul(const QString& s) {
    return std::any_of(s.begin(), s.end(), isHangul);
}

bool hasLatin(const QString& s) {
    return std::any_of(s.begin(), s.end(), isLatin);
}

int hangulCount(const QString& s) {
    return int(std::count_if(s.begin(), s.end(), isHangul));
}

// Runs on text already in lower case, so the capital forms are not listed. Each character maps to
// exactly one, so the length stays the same.
QChar foldChar(QChar c) {
    switch (c.unicode()) {
    case u'á': case u'à': case u'â': case u'ä': case u'ā': return u'a';
    case u'é': case u'è': case u'ê': case u'ë': case u'ē': return u'e';
    case u'í': case u'ì': case u'î': case u'ï': case u'ī': return u'i';
    case u'ó': case u'ò': case u'ô': case u'ö': case u'ō': return u'o';
    case u'ú': case u'ù': case u'û': case u'ü': case u'ū': return u'u';
    case u'ḥ': case u'ẖ': return u'h';
    case u'ḳ': return u'k';
    case u'ṭ': return u't';
    case u'ẓ': return u'z';
    case u'ṣ': return u's';
    case u'ḍ': return u'd';
    case u'ñ': return u'n';
    case u'ç': return u'c';
    case u'ǧ': case u'ġ': return u'g';
    case u'‘': case u'’': case u'ʼ': case u'ʻ': case u'´': case u'ʹ': case u'ʿ': case u'ʾ': case u'`': return u'\'';
    case u'‐': case u'‑': case u'–': case u'—': return u'-';
    default: return c;
    }
}

// The same eight particles that _josa pairs up.
bool isJosaChar(QChar c) {
    static const QString set = QStringLiteral("은는이가을를과와");
    return set.contains(c);
}

// Characters that may stand right before a farther word of a term.
bool isWordLead(QChar c) {
    static const QString set = QStringLiteral("\"*_《「『〈<“‘[(|:>•");
    return isJsSpace(c) || set.contains(c);
}

bool isTermWordChar(QChar c) {
    const char16_t u = c.unicode();
    return isHangul(c) || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
           u == u'-' || u == u'·';
}

// Meant for text in key form: capitals and the folded accents are gone by then, so a-z, digits and
// the apostrophe make up words, and a hyphen or a Hangul syllable is a boundary.
bool isKeyBoundary(QChar c) {
    const char16_t u = c.unicode();
    return !((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'\'');
}

QString removeSpaces(QString s) {
    s.remove(QLatin1Char(' '));
    return s;
}

bool sharesSyllable(const QString& a, const QString& b) {
    for (const QChar c : a)
        if (c.unicode() >= 0xAC00 && b.contains(c)) return true;
    return false;
}

// Offsets count in the unedited answer, with `end` just past the last character.
struct Edit {
    qsizetype start;
    qsizetype end;
    QString text;
};

// The end of the source term inside a parenthesised text: the first list mark, spaced dash or
// number after a space.
qsizetype sourceTermEnd(const QString& inner) {
    // "Sahih Muslim 52" is cut to "Sahih Muslim". A hyphen without spaces around it, as in
    // "al-Adab", does not cut.
    static const QRegularExpression cut(QStringLiteral("[%1]*[,;:]|[%1][-–—][%1]|[%1](?=[0-9])").arg(jsSpaceClassMembers()));
    const QRegularExpressionMatch m = cut.match(inner);
    return m.hasMatch() ? m.capturedStart() : inner.size();
}

struct Word {
    qsizetype start;
    qsizetype end;
};

// Words ending at `p` and going backwards, at most four.
QList<Word> wordsBefore(const QString& text, qsizetype p) {
    // The nearest word comes first, so words[0] ends at `p`. The list is empty when no word
    // character stands right before `p`.
    QList<Word> words;
    if (p <= 0 || !isTermWordChar(text.at(p - 1))) return words;
    qsizetype end = p;
    while (words.size() < 4) {
        qsizetype start = end;
        while (start > 0 && isTermWordChar(text.at(start - 1)))
            --start;
        // A farther word counts only when it starts the text or follows a space or an opening
        // mark; the nearest word is taken without this test.
        if (!words.isEmpty() && start > 0 && !isWordLead(text.at(start - 1))) break;
        words.append({start, end});
        qsizetype back = start;
        // Only plain spaces are stepped over, so punctuation or a line break ends the run of
        // words.
        while (back > 0 && text.at(back - 1) == u' ')
            --back;
        if (back == start || back == 0 || !isTermWordChar(text.at(back - 1))) break;
        end = back;
    }
    return words;
}

const QString& openingMarks() {
    static const QString marks = QStringLiteral("《「『〈<\"“");
    return marks;
}

bool isClosingMark(QChar c) {
    static const QString marks = QStringLiteral("》」』〉>\"”");
    return marks.contains(c);
}

// Stage 1: the Korean words before "(Source term)".
QString fixBeforeParentheses(const QString& answer, const ChatGlossary& g, QMap<QString, QString>& learned) {
    static const QRegularExpression parens(QStringLiteral("\\(([^()\\n]{2,120})\\)"));
    // Finds an Arabic article written with an apostrophe, as in "Abu 'l-Fath".
    static const QRegularExpression article(QStringLiteral("['’]l-"));
    QList<Edit> edits;
    auto it = parens.globalMatch(answer);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString inner = m.captured(1);
        const QString source = jsTrimmed(inner.left(sourceTermEnd(inner)));
        if (!hasLatin(source)) continue;
        const auto found = g.byKey.constFind(chatTermKey(source));
        if (found == g.byKey.constEnd()) continue;
        const QString& r = found.value();
        const qsizetype open = m.capturedStart();
        qsizetype p = open;
        // Spaces and emphasis marks between the words and the parenthesis stay outside the span,
        // so they survive the replacement.
        while (p > 0 && (answer.at(p - 1) == u' ' || answer.at(p - 1) == u'*' || answer.at(p - 1) == u'_'))
            --p;
        qsizetype spanStart = -1;
        qsizetype spanEnd = p;
        // A term in quotes or brackets is replaced as a whole, without comparing words. The
        // nearest opening mark of any kind counts, and a distance above 40 units is not taken for
        // a term.
        if (p > 0 && isClosingMark(answer.at(p - 1))) {
            const qsizetype close = p - 1;
            qsizetype opening = -1;
            for (qsizetype i = close - 1; i >= 0; --i)
                if (openingMarks().contains(answer.at(i))) {
                    opening = i;
                    break;
                }
            if (opening < 0 || close - opening > 40) continue;
            spanStart = opening + 1;
            spanEnd = close;
        } else {
            const QList<Word> words = wordsBefore(answer, p);
            if (words.isEmpty()) continue;
            auto wordText = [&](int i) { return answer.mid(words[i].start, words[i].end - words[i].start); };
            const QString rNoSpace = removeSpaces(r);
            int count = 0;
            QString joined;
            // Looks for words that differ from the rendering in spacing alone. With the rendering
            // "가나 다라" and the text "가 나 다라", the joined text grows from "다라" to "나다라" to "가나다라",
            // so three words are replaced.
            for (int c = 1; c <= words.size(); ++c) {
                joined.prepend(wordText(c - 1));
                if (joined == rNoSpace) {
                    count = c;
                    break;
                }
            }
            const QStringList rWords = r.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Otherwise the span grows backwards from the nearest word, each farther word being
            // compared with the rendering's word at the same place from the end. With the
            // rendering "가나 다라" and the text "가마 다바", "가마" shares "가" with "가나", so both words are
            // replaced.
            if (count == 0) {
                count = 1;
                const bool hasArticle = article.match(source).hasMatch();
                for (int i = 1; i < words.size(); ++i) {
                    const qsizetype ri = rWords.size() - 1 - i;
                    if (ri < (hasArticle ? -1 : 0)) break;
                    const bool shares = ri >= 0 && sharesSyllable(wordText(i), rWords[ri]);
                    // With the article in the source, the second word is taken without a shared
                    // syllable, even when the rendering has one word and `ri` is -1.
                    if (shares || (hasArticle && i == 1)) {
                        count = i + 1;
                        continue;
                    }
                    break;
                }
                // The last word is already right and nothing before it matched. Putting in the
                // whole rendering would turn "마바 다라" into "마바 가나 다라".
                if (count == 1 && rWords.size() >= 2 && wordText(0) == rWords.last()) continue;
            }
            spanStart = words[count - 1].start;
        }
        const QString term = jsTrimmed(answer.mid(spanStart, spanEnd - spanStart));
        if (!hasHangul(term) || term == r) continue;
        edits.append({spanStart, spanEnd, r});
        const qsizetype after = m.capturedEnd();
        // The particle after the parenthesis has to agree with the new rendering. It must not be
        // followed by Hangul, or it could be the first syllable of a word.
        if (after < answer.size() && isJosaChar(answer.at(after)) &&
            (after + 1 == answer.size() || !isHangul(answer.at(after + 1)))) {
            const QString particle(answer.at(after));
            const QString agreeing = _josa(r, particle);
            if (agreeing != particle) edits.append({after, after + 1, agreeing});
        }
        // A single syllable is not learned, because fixChatTerms looks for learned forms in the
        // whole answer.
        if (hangulCount(term) >= 2) learned.insert(term, r);
    }
    // Edits run from the end of the answer to its start, so the offsets of those still to come
    // stay valid.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start > b.start; });
    QString out = answer;
    qsizetype floor = out.size();
    for (const Edit& e : edits) {
        if (e.end > floor) continue; // overlaps an edit already made
        out.replace(e.start, e.end - e.start, e.text);
        floor = e.start;
    }
    return out;
}

// Stage 2: "Term=rendering" pairs written inline.
QString fixInlinePairs(const QString& text, const ChatGlossary& g, QMap<QString, QString>& learned) {
    // Neither side may cross a comma, a line break or another "=", so several pairs on one line
    // are matched one by one.
    static const QRegularExpression pair(QStringLiteral("([A-Za-zÀ-ɏḀ-ỿ'‘’ʻ][^=,\\n]{1,70})=([^=,\\n]{1,40})"));
    QString out;
    qsizetype copied = 0;
    auto it = pair.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const auto found = g.byKey.constFind(chatTermKey(m.captured(1)));
        if (found == g.byKey.constEnd()) continue;
        const QString right = m.captured(2);
        qsizetype a = 0;
        while (a < right.size() && !isHangul(right.at(a)))
            ++a;
        if (a == right.size()) continue;
        qsizetype b = right.size();
        // Needs no lower bound, since a Hangul character was found at `a`. Marks around the
        // rendering stay: in "Term=**가나**" only "가나" is replaced.
        while (!isHangul(right.at(b - 1)))
            --b;
        const QString stretch = right.mid(a, b - a);
        if (stretch == found.value()) continue;
        const qsizetype at = m.capturedStart(2) + a;
        out += QStringView(text).mid(copied, at - copied);
        out += found.value();
        copied = at + stretch.size();
        learned.insert(stretch, found.value());
    }
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace

// Brings spellings of one term to a common form: "The  Ṣaḥīḥ" becomes "sahih". Glossary terms and
// answer text must both pass through here, or lookups miss.
QString chatTermKey(const QString& term) {
    QString lower = term.toLower();
    for (QChar& c : lower)
        c = foldChar(c);
    QString out;
    out.reserve(lower.size());
    bool pendingSpace = false;
    for (const QChar c : lower) {
        if (isJsSpace(c)) {
            // A run of spaces is written as one, and only once another character follows, so none
            // remains at either end.
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace) out += QLatin1Char(' ');
        pendingSpace = false;
        out += c;
    }
    if (out.startsWith(QLatin1String("the "))) out.remove(0, 4);
    return out;
}

ChatGlossary ChatGlossary::parse(const QString& text) {
    static const QRegularExpression renderingCut(QStringLiteral("[%1]*[,;/][%1]*").arg(jsSpaceClassMembers()));
    ChatGlossary g;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = jsTrimmed(raw);
        if (line.isEmpty()) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without "=", or with nothing before it, is kept as free text.
        if (eq <= 0) {
            g.otherLines.append(line);
            continue;
        }
        const QString left = jsTrimmed(line.left(eq));
        const QString right = jsTrimmed(line.mid(eq + 1));
        // A line with no Latin letters on its left is kept whole in otherLines. When it pairs two
        // different Korean forms, as "가나=가다" does, it also becomes a direct correction.
        if (!hasLatin(left)) {
            if (hasHangul(left) && hasHangul(right) && left != right && left.size() >= 2 && left.size() <= 30 &&
                !left.startsWith(u'·') && !left.startsWith(u'['))
                g.koFix.insert(left, right);
            g.otherLines.append(line);
            continue;
        }
        if (!hasHangul(right) || left.startsWith(u'(')) continue;
        // Only the first of several renderings is used: "가나, 다라" gives "가나".
        const QString rendering = jsTrimmed(right.split(renderingCut).value(0));
        const QString key = chatTermKey(left);
        if (key.size() < 2 || rendering.isEmpty()) continue;
        // For a repeated key the first line decides the rendering, while `entries` keeps each line
        // for relevantChatGlossary.
        if (!g.byKey.contains(key)) g.byKey.insert(key, rendering);
        g.entries.append({key, rendering, line});
    }
    return g;
}

// Keeps the last parsed glossary only. The shared pointer lets a caller go on using its glossary
// after another text has replaced it here. The lock is held while parsing, so threads asking at
// the same time wait instead of parsing twice.
std::shared_ptr<const ChatGlossary> chatGlossaryOf(const QString& text) {
    static std::mutex lock;
    static std::shared_ptr<const ChatGlossary> cached;
    static std::pair<qsizetype, size_t> cachedHash{-1, 0};
    const std::pair<qsizetype, size_t> hash{text.size(), qHash(text)};
    std::lock_guard guard(lock);
    if (!cached || hash != cachedHash) {
        cached = std::make_shared<const ChatGlossary>(ChatGlossary::parse(text));
        cachedHash = hash;
    }
    return cached;
}

// Gives all of otherLines first, then at most 400 lines whose key or rendering occurs in the text.
QString relevantChatGlossary(const ChatGlossary& glossary, const QString& text) {
    const QString k = chatTermKey(text);
    // The runs of key characters in K: a key found at a boundary begins with one of them whole.
    QSet<QStringView> runs;
    // The views point into `k`, which must not change while `runs` is in use.
    for (qsizetype i = 0; i < k.size();) {
        if (isKeyBoundary(k.at(i))) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < k.size() && !isKeyBoundary(k.at(j)))
            ++j;
        runs.insert(QStringView(k).mid(i, j - i));
        i = j;
    }
    auto keyHit = [&k, &runs](const QString& key) {
        // Shorter keys can be hit only through their rendering.
        if (key.size() < 4) return false;
        qsizetype lead = 0;
        while (lead < key.size() && !isKeyBoundary(key.at(lead)))
            ++lead;
        // One set lookup spares most searches through a long text: "abu dawud" is not searched for
        // when the run "abu" does not occur.
        if (lead > 0 && !runs.contains(QStringView(key).left(lead))) return false;
        // Goes on after a hit inside a longer word: in "laminar amina" the key "amina" fails at 1,
        // after "l", and holds at 8.
        for (qsizetype at = k.indexOf(key); at >= 0; at = k.indexOf(key, at + 1)) {
            const QChar before = at > 0 ? k.at(at - 1) : QChar(u' ');
            const qsizetype end = at + key.size();
            const QChar after = end < k.size() ? k.at(end) : QChar(u' ');
            if (isKeyBoundary(before) && isKeyBoundary(after)) return true;
        }
        return false;
    };
    QList<const ChatGlossary::Entry*> hits;
    for (const ChatGlossary::Entry& e : glossary.entries)
        if (keyHit(e.key) || (e.rendering.size() >= 3 && text.contains(e.rendering))) hits.append(&e);
    // Longest keys first, so the limit drops the shortest ones; equal lengths keep the glossary's
    // order.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const ChatGlossary::Entry* a, const ChatGlossary::Entry* b) { return a->key.size() > b->key.size(); });
    QStringList out = glossary.otherLines;
    QSet<QString> added(out.begin(), out.end());
    int hitLines = 0;
    for (const ChatGlossary::Entry* e : hits) {
        if (hitLines >= 400) break;
        // A line already given does not count towards the limit.
        if (added.contains(e->line)) continue;
        added.insert(e->line);
        out.append(e->line);
        ++hitLines;
    }
    return out.join(QLatin1Char('\n'));
}

QString _josa(const QString& word, const std::optional<QString>& particle) {
    if (!particle || particle->isEmpty()) return QString();
    if (word.isEmpty()) return *particle;
    const QChar last = word.at(word.size() - 1);
    // How a word in another script is pronounced is not known here, so its particle stays as it
    // is.
    if (!isHangul(last)) return *particle;
    // Unicode lays out Hangul syllables in groups of 28, the first of each group having no final
    // consonant: "가" gives 0, "강" gives 21.
    const bool finalConsonant = (last.unicode() - 0xAC00) % 28 != 0;
    static const QList<std::pair<QString, QString>> pairs{
        {QStringLiteral("은"), QStringLiteral("는")},
        {QStringLiteral("이"), QStringLiteral("가")},
        {QStringLiteral("을"), QStringLiteral("를")},
        {QStringLiteral("과"), QStringLiteral("와")},
    };
    for (const auto& [withFinal, withoutFinal] : pairs)
        if (*particle == withFinal || *particle == withoutFinal) return finalConsonant ? withFinal : withoutFinal;
    return *particle;
}

ChatTermFixResult fixChatTerms(const QString& answer, const ChatGlossary& glossary) {
    QMap<QString, QString> learned;
    QString text = fixBeforeParentheses(answer, glossary, learned);
    text = fixInlinePairs(text, glossary, learned);

    QHash<QString, QString> all = glossary.koFix;
    // A form learned from this answer overrides a glossary correction for the same wrong term.
    for (auto it = learned.cbegin(); it != learned.cend(); ++it)
        all.insert(it.key(), it.value());
    // A long wrong term must go before a shorter one inside it, which would otherwise break it up:
    // "가나다" before "가나".
    QStringList wrong = all.keys();
    // Longest first; ties in a fixed order so the fixes list does not depend on hashing.
    std::sort(wrong.begin(), wrong.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });

    ChatTermFixResult result;
    for (const QString& w : wrong) {
        const QString r = all.value(w);
        // A rendering that contains the wrong form would be extended again where it is already
        // right: with "가나" → "다라 가나", "다라 가나" would become "다라 다라 가나".
        if (w == r || r.contains(w)) continue;
        const QString entry = w + QStringLiteral(" → ") + r;
        if (!text.contains(w)) {
            // The earlier steps have already replaced this form, so it is still reported. A
            // glossary correction that does not occur is not.
            if (learned.contains(w)) result.fixes.append(entry);
            continue;
        }
        // These syllables may follow the term directly. A short term is more easily the start of
        // another word, so fewer are allowed after it.
        const QString starts = hangulCount(w) >= 3 ? QStringLiteral("은는이가을를과와의에도만로께까부처보조마")
                                                   : QStringLiteral("은는을를과와의에도만로");
        // Closing marks are kept as group 1. A lone particle is group 2 and is made to agree: with
        // "가나" → "가각", "가나는" becomes "가각은". Any other ending is only looked at and stays in the
        // text. "가나다라" does not match, as "다" is no allowed follower.
        const QRegularExpression re(QStringLiteral("(?<![가-힣])%1([’”'》」*\"]*)(?:([은는이가을를과와])(?![가-힣])|(?=[^가-힣]|$|[%2]))")
                                        .arg(QRegularExpression::escape(w), starts));
        QString out;
        qsizetype copied = 0;
        bool any = false;
        auto it = re.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            any = true;
            out += QStringView(text).mid(copied, m.capturedStart() - copied);
            out += r + m.captured(1);
            if (m.capturedLength(2) > 0) out += _josa(r, m.captured(2));
            copied = m.capturedEnd();
        }
        if (any) {
            out += QStringView(text).mid(copied);
            text = out;
            // The next, shorter terms are searched for in the corrected text.
            result.fixes.append(entry);
        } else if (learned.contains(w)) {
            // The form still occurs, but only where the pattern does not allow a replacement; it
            // is reported because it was learned from a correction made earlier.
            result.fixes.append(entry);
        }
    }
    result.text = text;
    return result;
}

} // namespace zelvora
