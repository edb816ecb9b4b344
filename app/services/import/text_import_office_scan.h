#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>
#include <utility>
#include <vector>

namespace zelvora {

// What a WordprocessingML element means for the text, by its local name.
enum class WordprocessingTag { other, text, paragraph, tab, lineBreak };
WordprocessingTag wordprocessingTag(QStringView localName);

// Every piece of text goes to all paragraphs open at that moment, so a paragraph's text is exactly
// what was written between its opening and its closing: one buffer holds the text once and each
// paragraph is a range of it, in the order the paragraphs open.
struct WordprocessingText {
    QString text;
    std::vector<std::pair<qsizetype, qsizetype>> paragraphs; // [begin, end) in `text`
};

// Builds the paragraphs from the elements and text of a part as a reader meets them. Throws a
// StateError once the text, counted once per paragraph it goes to, passes the document cap.
class WordprocessingCollector {
  public:
    explicit WordprocessingCollector(qsizetype markupSize);
    void start(WordprocessingTag tag);
    void end(WordprocessingTag tag);
    // Whether text met now is the content of a text element.
    bool inText() const { return !_inText.empty() && _inText.back(); }
    void text(QStringView s);
    // Valid UTF-8.
    void textUtf8(const char* bytes, qsizetype size);
    // Paragraphs still open end with the text.
    WordprocessingText finish();

  private:
    void _counted(qsizetype added);
    WordprocessingText _result;
    std::vector<size_t> _open;   // indexes into the paragraphs of those still open
    std::vector<char> _inText;   // per open element: is it a text element
    qint64 _total = 0;
};

// The paragraphs of a part in UTF-8 without a byte-order mark, read by a linear scanner over its
// bytes. None when the part holds anything the scanner leaves to the XML reader (a document type,
// comments, CDATA, processing instructions, names beyond ASCII, carriage returns, characters XML
// refuses) or is not well-formed: the reader then decides, so the text is always the reader's.
std::optional<WordprocessingText> scanWordprocessingBytes(QByteArrayView bytes);

// A WordprocessingML part straight from the archive: the same text as
// `TextImportService::_extractWordprocessingXmlText` of the part decoded.
QString wordprocessingPartText(const QByteArray& bytes);

} // namespace zelvora
