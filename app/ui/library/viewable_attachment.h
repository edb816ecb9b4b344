#pragma once

#include <QString>
#include <optional>

namespace zelvora {

// The trimmed attachment name when its extension is one the document viewers show, else "".
QString viewableAttachmentName(const std::optional<QString>& pdfPath);
// Whether the book opens in a document viewer rather than the reader. A plain text file's text is the
// book's paragraphs, so such a book reads like any other and its file stays the kept source.
bool opensAsDocument(const std::optional<QString>& pdfPath);

} // namespace zelvora
