#pragma once

#include "services/glossary/translit_ruby_dict.h"
#include "services/reading/wqm_highlight.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <optional>

namespace zelvora {

// The source focus as the spans need it: which paragraph, where it came from ("xref:…",
// "gem:…", "bm:…" or anything else) and the texts it points at.
struct SpanFocus {
    qint64 paragraphId = 0;
    QString anchorKey;
    QString text;
    QString textEn;
};

// [start, end) in UTF-16 units with a background colour.
struct ColourRange {
    qsizetype start = 0;
    qsizetype end = 0;
    QColor colour;
    bool operator==(const ColourRange&) const = default;
};

// One run of the text; no background when plain.
struct TextSpan {
    qsizetype start = 0;
    qsizetype end = 0;
    std::optional<QColor> background;
    bool operator==(const TextSpan&) const = default;
};

// A paragraph text ready to draw: background runs, and ruby terms attached to their base names.
struct StyledParagraph {
    QString text;
    QList<TextSpan> spans;
    QList<RubyMatch> ruby;
};

class HighlightSpans {
  public:
    // "y", "g", "b", "p"; any other key draws as "y".
    static QColor highlightColour(const QString& key);
    static QColor focusColour(const QString& anchorKey);

    // The highlights of `lang` at their first occurrence, sorted, overlaps dropped (the earlier
    // start wins).
    static QList<ColourRange> highlightRanges(const QString& text, const QList<WqmHighlight>& highlights,
                                              const QString& lang);
    // The focused sentence in `text`, when the focus marks anything in this language.
    static std::optional<ColourRange> focusRange(const QString& text, const QString& lang,
                                                 const SpanFocus& focus);

    // The runs of a paragraph text. An empty text gives none; nothing to mark gives one plain run.
    static QList<TextSpan> build(qint64 paragraphId, const QString& text, const QString& lang,
                                 const QList<WqmHighlight>& highlights,
                                 const std::optional<SpanFocus>& focus);

    // Runs plus the ruby names of the dictionary.
    static StyledParagraph styled(qint64 paragraphId, const QString& text, const QString& lang,
                                  const QList<WqmHighlight>& highlights,
                                  const std::optional<SpanFocus>& focus, bool withRuby);

    // Backgrounds for QTextLayout; plain runs give no range.
    static QList<QTextLayout::FormatRange> formatRanges(const QList<TextSpan>& spans);
};

// Ruby finds by paragraph and style. Emptied wholesale when it holds more than 600 entries and
// a new one comes, because trimming entry by entry costs more than finding again.
class RubySpanCache {
  public:
    static constexpr int kLimit = 600;

    static QString key(qint64 paragraphId, double fontSize, const QString& family, std::optional<QRgb> colour,
                       double lineHeight);

    const QList<RubyMatch>& spans(const QString& key, const QString& text);
    int size() const { return int(_map.size()); }
    void clear() { _map.clear(); }

  private:
    QHash<QString, QList<RubyMatch>> _map;
};

} // namespace zelvora
