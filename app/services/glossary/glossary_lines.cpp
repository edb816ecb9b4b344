/*
 * Parses and rewrites single glossary lines without keeping any state, with termOf built on entry
 * and terms and merge keys cut by the same JavaScript-style trimming.
 */
#include "services/glossary/glossary_lines.h"

#include "util/js_text.h"

namespace zelvora {

QString GlossaryLines::trimmed(const QString& s) {
    // JavaScript's trim takes "\r" and the byte-order mark with the other white space.
    return jsTrimmed(s);
}

QString GlossaryLines::rightTrimmed(const QString& s) {
    qsizetype e = s.size();
    while (e > 0 && isJsSpace(s.at(e - 1)))
        --e;
    return s.left(e);
}

std::optional<GlossaryEntryLine> GlossaryLines::entry(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0) return std::nullopt;
    // Later equals signs stay in the rendering: "a=b=c" gives term "a", rendering "b=c" and
    // equalsAt 1.
    GlossaryEntryLine e{trimmed(line.left(eq)), trimmed(line.mid(eq + 1)), eq};
    if (e.term.isEmpty()) return std::nullopt;
    return e;
}

QString GlossaryLines::termOf(const QString& line) {
    const auto e = entry(line);
    return e ? e->term : QString();
}

QString GlossaryLines::mergeKeyOf(const QString& line) {
    const QString t = trimmed(line);
    qsizetype at = t.indexOf(QLatin1Char('='));
    // The arrow counts only in a line without an equals sign, so "a → b = c" has the key "a → b".
    if (at < 0) at = t.indexOf(QChar(0x2192));
    if (at <= 0) return {};
    return trimmed(t.left(at));
}

QString GlossaryLines::withRendering(const QString& line, const QString& rendering) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) return line;
    // The rendering goes in as given: "a = b" with "c" becomes "a =c".
    return line.left(eq) + QLatin1Char('=') + rendering;
}

} // namespace zelvora
