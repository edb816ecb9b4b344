#include "ui/reader/highlight_spans.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace zelvora {

namespace {

// White space as the stored texts' tooling saw it: Unicode spaces and the byte-order mark.
bool isBlank(QChar c) {
    return c.isSpace() || c.unicode() == 0xFEFF;
}

bool isSentenceEnd(QChar c) {
    const char16_t u = c.unicode();
    return u == u'.' || u == u'!' || u == u'?' || u == u'\u3002';
}

bool isCloser(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\'' || u == u'"' || u == u'\u2019' || u == u'\u201D' || u == u')' || u == u']';
}

QChar plainQuote(QChar c) {
    switch (c.unicode()) {
    case u'\u2018':
    case u'\u2019':
        return QLatin1Char('\'');
    case u'\u201C':
    case u'\u201D':
        return QLatin1Char('"');
    default:
        return c;
    }
}

// Cuts between the halves of a surrogate pair or inside a jamo cluster would draw broken glyphs,
// so ranges widen to whole characters.
class GraphemeSnap {
  public:
    explicit GraphemeSnap(const QString& text) : _text(text) {}

    qsizetype down(qsizetype p) { return snap(p, false); }
    qsizetype up(qsizetype p) { return snap(p, true); }

  private:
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

QColor HighlightSpans::highlightColour(const QString& key) {
    if (key == u"g") return QColor::fromRgba(0x6669F0AE);
    if (key == u"b") return QColor::fromRgba(0x6680D8FF);
    if (key == u"p") return QColor::fromRgba(0x66FF80AB);
    return QColor::fromRgba(0x66FFEB3B);
}

QColor HighlightSpans::focusColour(const QString& anchorKey) {
    return QColor::fromRgba(anchorKey.startsWith(u"xref:") ? 0xFFA5D6A7 : 0xFFB7D3EE);
}

NormalizedText HighlightSpans::normalize(const QString& text) {
    NormalizedText out;
    out.text.reserve(text.size());
    out.sourcePos.reserve(text.size());
    bool pendingBlank = false;
    qsizetype blankAt = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isBlank(c)) {
            if (!pendingBlank) blankAt = i;
            pendingBlank = true;
            continue;
        }
        if (pendingBlank && !out.text.isEmpty()) {
            out.text.append(QLatin1Char(' '));
            out.sourcePos.append(blankAt);
        }
        pendingBlank = false;
        // Per code unit, so every normalised position keeps one text position.
        out.text.append(plainQuote(c).toLower());
        out.sourcePos.append(i);
    }
    return out;
}

QList<ColourRange> HighlightSpans::highlightRanges(const QString& text, const QList<WqmHighlight>& highlights,
                                                   const QString& lang) {
    QList<ColourRange> found;
    GraphemeSnap snap(text);
    for (const WqmHighlight& h : highlights) {
        if (h.l != lang || h.q.isEmpty()) continue;
        const qsizetype at = text.indexOf(h.q);
        if (at < 0) continue;
        found.append({snap.down(at), snap.up(at + h.q.size()), highlightColour(h.c)});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const ColourRange& a, const ColourRange& b) { return a.start < b.start; });
    QList<ColourRange> kept;
    qsizetype lastEnd = 0;
    for (const ColourRange& r : found) {
        if (r.start < lastEnd) continue;
        kept.append(r);
        lastEnd = r.end;
    }
    return kept;
}

std::optional<ColourRange> HighlightSpans::focusRange(const QString& text, const QString& lang,
                                                      const SpanFocus& focus) {
    const bool gemOrBookmark = focus.anchorKey.startsWith(u"gem:") || focus.anchorKey.startsWith(u"bm:");
    if (lang != u"en" && !gemOrBookmark) return std::nullopt;
    QStringList candidates;
    for (const QString& c : {focus.text, focus.textEn})
        if (!c.trimmed().isEmpty()) candidates << c;
    if (candidates.isEmpty()) return std::nullopt;

    const NormalizedText norm = normalize(text);
    for (const QString& candidate : candidates) {
        const QString needle = normalize(candidate).text;
        if (needle.isEmpty()) continue;
        const qsizetype m = norm.text.indexOf(needle);
        if (m < 0) continue;
        const qsizetype start = norm.sourcePos.at(m);
        const qsizetype last = norm.sourcePos.at(m + needle.size() - 1);

        qsizetype end = last + 1;
        for (qsizetype i = start; i < text.size(); ++i) {
            if (!isSentenceEnd(text.at(i))) continue;
            qsizetype j = i + 1;
            while (j < text.size() && isCloser(text.at(j)))
                ++j;
            if (j < text.size() && !isBlank(text.at(j))) continue;
            if (j >= last + 1) {
                end = j;
                break;
            }
            i = j - 1;
        }
        if (gemOrBookmark) end = std::min({end, last + 401, text.size()});
        GraphemeSnap snap(text);
        return ColourRange{snap.down(start), snap.up(end), focusColour(focus.anchorKey)};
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
    if (focus && focus->paragraphId == paragraphId) focused = focusRange(text, lang, *focus);
    if (ranges.isEmpty() && !focused) return {TextSpan{0, n, std::nullopt}};

    QList<qsizetype> cuts{0, n};
    for (const ColourRange& r : ranges)
        cuts << r.start << r.end;
    if (focused) cuts << focused->start << focused->end;
    cuts.removeIf([n](qsizetype p) { return p < 0 || p > n; });
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    QList<TextSpan> spans;
    spans.reserve(cuts.size());
    for (qsizetype k = 0; k + 1 < cuts.size(); ++k) {
        const qsizetype a = cuts[k], b = cuts[k + 1];
        TextSpan span{a, b, std::nullopt};
        for (const ColourRange& r : ranges) {
            if (r.start <= a && r.end >= b) {
                span.background = r.colour;
                break;
            }
        }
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
    if (withRuby && !text.isEmpty()) out.ruby = TranslitRubyDict::findAll(text);
    return out;
}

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

QString RubySpanCache::key(qint64 paragraphId, double fontSize, const QString& family,
                           std::optional<QRgb> colour, double lineHeight) {
    return QStringList{QString::number(paragraphId), QString::number(fontSize), family,
                       colour ? QString::number(*colour) : QString(), QString::number(lineHeight)}
        .join(QLatin1Char('|'));
}

const QList<RubyMatch>& RubySpanCache::spans(const QString& key, const QString& text) {
    if (const auto it = _map.constFind(key); it != _map.constEnd()) return *it;
    if (_map.size() > kLimit) _map.clear();
    return *_map.insert(key, TranslitRubyDict::findAll(text));
}

} // namespace zelvora
