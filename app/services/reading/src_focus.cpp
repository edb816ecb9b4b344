/*
 * Holds the current source focus and finds the passage its text names inside a paragraph. Matching
 * runs on folded text, and an index map leads from each folded unit back to its place in the
 * original, so the result keeps the original's quotes, spacing and case. The range search does the
 * matching and extends the match to a sentence end; the passage and copy functions build on it.
 */
#include "services/reading/src_focus.h"

#include "util/js_text.h"

namespace zelvora {

namespace {

bool isSentenceEnd(char16_t c) {
    return c == u'.' || c == u'!' || c == u'?' || c == u'\u3002';
}

bool isCloser(char16_t c) {
    return c == u'\'' || c == u'"' || c == u'\u2019' || c == u'\u201D' || c == u')' || c == u']';
}

char16_t plainQuote(char16_t c) {
    switch (c) {
    case u'\u2018':
    case u'\u2019':
        return u'\'';
    case u'\u201C':
    case u'\u201D':
        return u'"';
    default:
        return c;
    }
}

} // namespace

SrcFocusHolder& SrcFocusHolder::instance() {
    static SrcFocusHolder holder;
    return holder;
}

void SrcFocusHolder::set(std::optional<SrcFocus> focus) {
    if (focus == _value) return;
    // Stored before the signal, so a slot that reads value() gets the new focus.
    _value = std::move(focus);
    emit changed();
}

SrcFocusHolder& srcFocus() {
    return SrcFocusHolder::instance();
}

bool srcFocusIsXref(const std::optional<SrcFocus>& focus) {
    return focus && focus->anchorKey.startsWith(u"xref:");
}

SrcNormalized srcNormalizeMap(const QString& text) {
    SrcNormalized out;
    out.text.reserve(text.size());
    out.map.reserve(text.size());
    // Starting as if after a blank drops leading white space. With two blanks, "A", two blanks,
    // "b" and a blank, the text becomes "a b" and the map 2, 3, 5.
    bool lastWasSpace = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (isJsSpace(QChar(c))) {
            if (!lastWasSpace) {
                out.text.append(QLatin1Char(' '));
                out.map.append(i);
            }
            lastWasSpace = true;
            continue;
        }
        lastWasSpace = false;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // A letter outside the basic plane lowers as one code point; it stays two units long.
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(c, text.at(i + 1).unicode()));
            // Both branches append two units, in step with the two map entries below.
            if (QChar::requiresSurrogates(lower)) {
                out.text.append(QChar(QChar::highSurrogate(lower)));
                out.text.append(QChar(QChar::lowSurrogate(lower)));
            } else {
                out.text.append(text.at(i));
                out.text.append(text.at(i + 1));
            }
            out.map.append(i);
            out.map.append(i + 1);
            ++i;
            continue;
        }
        // Lowering unit by unit keeps text and map equally long; lowering a whole string can
        // change its length.
        out.text.append(QChar(plainQuote(c)).toLower());
        out.map.append(i);
    }
    if (out.text.endsWith(QLatin1Char(' '))) {
        out.text.chop(1);
        out.map.removeLast();
    }
    return out;
}

QString srcNormalize(const QString& text) {
    return srcNormalizeMap(text).text;
}

std::optional<SrcFoundRange> srcFoundSentenceRange(const QString& body, const QString& needle) {
    if (body.isEmpty() || isJsBlank(needle)) return std::nullopt;
    const SrcNormalized norm = srcNormalizeMap(body);
    const QString folded = srcNormalize(needle);
    if (folded.isEmpty()) return std::nullopt;
    const qsizetype at = norm.text.indexOf(folded);
    if (at < 0) return std::nullopt;

    const qsizetype start = norm.map.at(at);
    // One past the original place of the last folded character, so white space collapsed inside
    // the match is counted in full.
    const qsizetype matchEnd = norm.map.at(at + folded.size() - 1) + 1;
    // Stands when no sentence end follows the match.
    qsizetype end = matchEnd;
    // The scan begins at the match's start so that a needle ending in its own full stop ends there
    // and not one sentence later. In "One. Two (go.) End" the needle "two" gives start 5, match
    // end 8 and end 14, just after the bracket.
    for (qsizetype i = start; i < body.size(); ++i) {
        if (!isSentenceEnd(body.at(i).unicode())) continue;
        qsizetype j = i + 1;
        while (j < body.size() && isCloser(body.at(j).unicode()))
            ++j;
        // A mark with text right behind it, as in "1.5", does not end a sentence.
        if (j < body.size() && !isJsSpace(body.at(j))) continue;
        if (j >= matchEnd) {
            end = j;
            break;
        }
        // A sentence that ends inside the match is passed over, along with its closers.
        i = j - 1;
    }
    return SrcFoundRange{start, end, matchEnd};
}

std::optional<QString> srcFoundSentence(const QString& body, const QString& needle) {
    const std::optional<SrcFoundRange> found = srcFoundSentenceRange(body, needle);
    if (!found) return std::nullopt;
    return jsTrimmed(body.mid(found->start, found->end - found->start));
}

std::optional<QString> srcFoundSentence(const QString& paragraphText, const SrcFocus& focus) {
    // A missing text becomes an empty needle, which finds nothing, so the second text gets its
    // turn.
    if (auto found = srcFoundSentence(paragraphText, focus.findText.value_or(QString()))) return found;
    return srcFoundSentence(paragraphText, focus.findTextAlt.value_or(QString()));
}

std::optional<QString> srcFoundCopyText(const QString& body, const SrcFocus& focus) {
    const QString text = srcFoundSentence(body, focus).value_or(jsTrimmed(body));
    if (text.isEmpty()) return std::nullopt;
    return QStringLiteral("\u201C") + text + QStringLiteral("\u201D (") + focus.num + QLatin1Char(')');
}

} // namespace zelvora
