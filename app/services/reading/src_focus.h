#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace zelvora {

// What the reader shows for a paragraph opened from elsewhere (a gem, a bookmark, a
// cross-reference, a chronology or research event), and which passages it marks.
struct SrcFocus {
    qint64 bookId = 0; // 0 in a pending focus whose book is not yet known
    qint64 paraId = 0; // 0 when not yet known
    QString num;
    QString focusLabel;
    QString anchorKey; // "gem:…", "bm:…", "xref:…" or an event id
    std::optional<QString> findText;
    std::optional<QString> findTextAlt;

    bool operator==(const SrcFocus&) const = default;
};

// The application-wide holder of the current source focus; none at start.
class SrcFocusHolder : public QObject {
    Q_OBJECT
  public:
    static SrcFocusHolder& instance();

    const std::optional<SrcFocus>& value() const { return _value; }
    // Notifies when the value differs.
    void set(std::optional<SrcFocus> focus);

  Q_SIGNALS:
    void changed();

  private:
    SrcFocusHolder() = default;
    std::optional<SrcFocus> _value;
};

SrcFocusHolder& srcFocus();

bool srcFocusIsXref(const std::optional<SrcFocus>& focus);

// Text folded for passage matching, with the offset in the given text of every folded character.
struct SrcNormalized {
    QString text;
    QList<qsizetype> map;
};

// Typographic quotes to plain ones, each run of white space (JavaScript's \s) to one blank with
// none at either end, lower case.
SrcNormalized srcNormalizeMap(const QString& text);
QString srcNormalize(const QString& text);

// The passage of `body` that `needle` matches after folding, from its own first character to the
// end of the sentence in which it ends (closing quotes and brackets included), trimmed; none when
// the needle is blank or not found.
std::optional<QString> srcFoundSentence(const QString& body, const QString& needle);

// Where that passage lies in `body`, before trimming: [start, end), and the end of the matched
// needle itself (never past `end`).
struct SrcFoundRange {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype matchEnd = 0;
};
std::optional<SrcFoundRange> srcFoundSentenceRange(const QString& body, const QString& needle);

// The passage for the focus's text to find, else for its second text; none when neither is found.
std::optional<QString> srcFoundSentence(const QString& paragraphText, const SrcFocus& focus);

// What the found-passage copy puts on the clipboard: the found passage, or the whole body when
// neither text is found, quoted and followed by the paragraph number; none for a blank body.
std::optional<QString> srcFoundCopyText(const QString& body, const SrcFocus& focus);

} // namespace zelvora
