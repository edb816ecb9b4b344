#pragma once

#include "services/export/note_export_layout.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace zelvora {

// Pieces the notes, PDF and comparison exports share.

// The XML declaration every DOCX part starts with.
QString docxXmlDeclaration();
// "_rels/.rels" of a DOCX package.
QString docxRootRelationships();
// `w:pgSz` and `w:pgMar` of a section for the layout.
QString docxPageSection(const NoteExportLayout& layout);
// The parts, in order and deflated, as the bytes of one ZIP file; throws StateError.
QByteArray zipDocxParts(const QList<std::pair<QString, QString>>& parts);

// The text cut after every sentence end ("." "。" "!" "?" "！" "？" and the line feed), each end
// staying at the end of its piece.
QStringList splitAfterSentenceEnds(const QString& text);
// `at` moved off the middle of a surrogate pair: back before it, or past it when it starts the text.
qsizetype cutAtCodePoint(const QString& text, qsizetype at);

// The blue of note headings and comparison labels in a PDF.
inline QColor notesHeadingBlue() { return QColor(21, 101, 192); }
// The grey of the page numbers.
inline QColor notesFooterGrey() { return QColor(120, 120, 120); }

} // namespace zelvora
