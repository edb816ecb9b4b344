#pragma once

#include <QByteArray>
#include <QString>

namespace zelvora {

// The kinds of container a document's first bytes tell apart.
enum class DocumentSignature {
    zip,         // a ZIP archive: Word, PowerPoint, Excel, OpenDocument, HWPX, EPUB, iWork
    compound,    // an OLE compound file: Word 97-2003, Excel 97-2003, HWP 5
    legacyWord,  // the compound file, or Word for Windows 1 and 2
    legacyHwp,   // the compound file, or HWP 3
    legacyExcel, // the compound file, or an older BIFF workbook
    rtf,
};

// Whether the bytes (the start of a file is enough) begin as that kind of file does.
bool hasDocumentSignature(const QByteArray& head, DocumentSignature kind);

// Throws a StateError that names the kind by the file's extension ("DOCX") when the file's first
// bytes are not those of its kind, so that a file never goes to a reader its name lies about. A
// file that cannot be opened, or is larger than any document may be, is left to the reader, which
// says why.
void requireDocumentSignature(const QString& path, DocumentSignature kind);

} // namespace zelvora
