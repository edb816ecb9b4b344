/*
 * Works out which stretches of a paragraph get a background, from stored highlights and from the
 * sentence in focus. Both are found by searching the text, widened to whole characters and then
 * cut into consecutive runs that cover the text without gaps, with highlights painted over the
 * focus. The runs can be paired with ruby finds for the same text or turned into format ranges for
 * a text layout. A small cache keeps ruby finds by paragraph and style.
 */
#include "ui/reader/highlight_spans.h"

#include "services/reading/src_focus.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace zelvora {

namespace {

// Cuts between the halves of a surrogate pair or inside a jamo cluster would draw broken glyphs,
// so ranges widen to whole characters.
class GraphemeSnap {
  public:
    // Keeps a reference, so the text must outlive this object.
    explicit GraphemeSnap(const QString& text) : _text(text) {}

    qsizetype down(qsizetype p) { return snap(p, false); }
    qsizetype up(qsizetype p) { return snap(p, true); }

  private:
    // Both ends of the text and positions outside it are returned unchanged. The finder is built
    // only when a position inside the text comes up, and is then reused. For a surrogate pair in
    // units 3 and 4, position 4 snaps down to 3 or up to 5.
    qsizetype snap(qsizetype p, bool forward) {
        if (p <= 0 || p >= _text.size()) return p;
        if (!_finder) _finder.emplace(QTextBoundaryFinder::Grapheme, _text);
        _finder->setPosition(p);
        if (_finder->isAtBoundary()) return p;
        const qsizetype q = forward ? _finder->toNextBoundary() : _finder->toPreviousBoundary();
        return q < 0 ? p : q;
    }

    const QString& _text;
    std::optional<QTextBoundaryFinder> _finder;
};

} // namespace

// The leading 66 is the alpha, 40 percent. fromRgba is needed to keep it, since the plain QColor
// constructor for such a number drops the alpha.
QColor HighlightSpans::highlightColour(const QString& key) {
    if (key == u"g") return QColor::fromRgba(0x6669F0AE);
    if (key == u"b") return QColor::fromRgba(0x6680D8FF);
    if (key == u"p") return QColor::fromRgba(0x66FF80AB);
    return QColor::fromRgba(0x66FFEB3B);
}

QColor HighlightSpans::focusColour(const QString& anchorKey) {
    return QColor::fromRgba(anchorKey.startsWith(u"xref:") ? 0xFFA5D6A7 : 0xFFB7D3EE);
}

QList<ColourRange> HighlightSpans::highlightRanges(const QString& text, const QList<WqmHighlight>& highlights,
                                                   const QString& lang) {
    QList<ColourRange> found;
    GraphemeSnap snap(text);
    for (const WqmHighlight& h : highlights) {
        if (h.l != lang || h.q.isEmpty()) continue;
        // Only the first occurrence is marked. A quote that no longer occurs in the text is
        // skipped.
        const qsizetype at = text.indexOf(h.q);
        if (at < 0) continue;
        found.append({snap.down(at), snap.up(at + h.q.size()), highlightColour(h.c)});
    }
    // The stable sort keeps highlights with the same start in list order, so the one listed first
    // wins below.
    std::stable_sort(found.begin(), found.end(),
                     [](const ColourRange& a, const ColourRange& b) { return a.start < b.start; });
    QList<ColourRange> kept;
    qsizetype lastEnd = 0;
    for (const ColourRange& r : found) {
        // Compares with the end of the last range kept, after widening. Of [2,6), [4,9) and [6,8)
        // the second is dropped and the third stays, because touching ranges do not overlap.
        if (r.start < lastEnd) continue;
        kept.append(r);
        lastEnd = r.end;
    }
    return kept;
}

// Texts in a language other than "en" are marked only for "gem:" and "bm:" anchors. The first of
// the two candidate texts that is found decides the range.
std::optional<ColourRange> HighlightSpans::focusRange(const QString& text, const QString& lang,
                                                      const SpanFocus& focus) {
    const bool gemOrBookmark = focus.anchorKey.startsWith(u"gem:") || focus.anchorKey.startsWith(u"bm:");
    if (lang != u"en" && !gemOrBookmark) return std::nullopt;
    // The focus's found sentence, searched as the service searches it.
    for (const QString& candidate : {focus.text, focus.textEn}) {
        const std::optional<SrcFoundRange> found = srcFoundSentenceRange(text, candidate);
        if (!found) continue;
        qsizetype end = found->end;
        // Limits a long sentence to 400 units behind the matched part: a sentence end of 900 with
        // a match end of 300 gives 700. Snapping up may then add the rest of one character.
        if (gemOrBookmark) end = std::min({end, found->matchEnd + 400, text.size()});
        GraphemeSnap snap(text);
        return ColourRange{snap.down(found->start), snap.up(end), focusColour(focus.anchorKey)};
    }
    return std::nullopt;
}

QList<TextSpan> HighlightSpans::build(qint64 paragraphId, const QString& text, const QString& lang,
                                      const QList<WqmHighlight>& highlights,
                                      const std::optional<SpanFocus>& focus) {
    const qsizetype n = text.size();
    if (n == 0) return {};
    const QList<ColourRange> ranges = highlightRanges(text, highlights, lang);
    std::optional<ColourRange> focused;
    // A focus on another paragraph is ignored, even if its sentence also occurs here.
    if (focus && focus->paragraphId == paragraphId) focused = focusRange(text, lang, *focus);
    if (ranges.isEmpty() && !focused) return {TextSpan{0, n, std::nullopt}};

    // Every range edge becomes a cut, so each piece between two cuts lies wholly inside or wholly
    // outside any range. With 20 units, a highlight [5,8) and a focus [3,12), the cuts are 0, 3,
    // 5, 8, 12 and 20, and the focus colours 3 to 5 and 8 to 12.
    QList<qsizetype> cuts{0, n};
    for (const ColourRange& r : ranges)
        cuts << r.start << r.end;
    if (focused) cuts << focused->start << focused->end;
    cuts.removeIf([n](qsizetype p) { return p < 0 || p > n; });
    std::sort(cuts.begin(), cuts.end());
    // Shared edges would otherwise produce empty runs. Erasing needs the sort before it, as unique
    // only sees neighbours.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    QList<TextSpan> spans;
    spans.reserve(cuts.size());
    for (qsizetype k = 0; k + 1 < cuts.size(); ++k) {
        const qsizetype a = cuts[k], b = cuts[k + 1];
        TextSpan span{a, b, std::nullopt};
        // The kept highlights do not overlap, so the first that covers the piece is the only one.
        for (const ColourRange& r : ranges) {
            if (r.start <= a && r.end >= b) {
                span.background = r.colour;
                break;
            }
        }
        // The focus colours only what no highlight has taken.
        if (!span.background && focused && focused->start <= a && focused->end >= b)
            span.background = focused->colour;
        spans.append(span);
    }
    return spans;
}

StyledParagraph HighlightSpans::styled(qint64 paragraphId, const QString& text, const QString& lang,
                                       const QList<WqmHighlight>& highlights,
                                       const std::optional<SpanFocus>& focus, bool withRuby) {
    StyledParagraph out;
    out.text = text;
    out.spans = build(paragraphId, text, lang, highlights, focus);
    // Ruby positions refer to the same unsplit text as the runs, and may cross their borders.
    if (withRuby && !text.isEmpty()) out.ruby = TranslitRubyDict::findAll(text);
    return out;
}

// QTextLayout wants a start and a length, so the run [5,8) becomes start 5, length 3.
QList<QTextLayout::FormatRange> HighlightSpans::formatRanges(const QList<TextSpan>& spans) {
    QList<QTextLayout::FormatRange> out;
    for (const TextSpan& s : spans) {
        if (!s.background) continue;
        QTextLayout::FormatRange range;
        range.start = int(s.start);
        range.length = int(s.end - s.start);
        range.format.setBackground(*s.background);
        out.append(range);
    }
    return out;
}

// A missing colour leaves its field empty, which keeps it distinct from the colour value 0.
QString RubySpanCache::key(qint64 paragraphId, double fontSize, const QString& family,
                           std::optional<QRgb> colour, double lineHeight) {
    return QStringList{QString::number(paragraphId), QString::number(fontSize), family,
                       colour ? QString::number(*colour) : QString(), QString::number(lineHeight)}
        .join(QLatin1Char('|'));
}

// The reference points into the map, so it must be used before the next call that may insert or
// clear.
const QList<RubyMatch>& RubySpanCache::spans(const QString& key, const QString& text) {
    if (const auto it = _map.constFind(key); it != _map.constEnd()) return *it;
    // Runs before the insert so that the new entry survives. The map can reach 601 entries, and
    // the next miss then empties it.
    if (_map.size() > kLimit) _map.clear();
    return *_map.insert(key, TranslitRubyDict::findAll(text));
}

} // namespace zelvora
