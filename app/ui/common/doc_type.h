#pragma once

#include <QColor>
#include <QString>

namespace zelvora {

// The outlined Material icons document rows are drawn with.
enum class DocTypeIcon {
    Description,  // md, markdown, mdx
    PictureAsPdf, // pdf
    Html,         // html, htm, xhtml
    Image,        // pictures
    Movie,        // videos
    TableChart,   // sheets
    Slideshow,    // slides
    Article,      // word-processor and plain text
    MenuBook,     // no extension: a library book
    InsertDriveFile,
};

// Lower-case extension of the last path part after its last full stop; empty without one.
QString docTypeExt(const QString& pathOrName);
DocTypeIcon docTypeIcon(const QString& pathOrName);
QColor docTypeColor(const QString& pathOrName);
// The Material icon's name ("picture_as_pdf_outlined").
QString docTypeIconName(DocTypeIcon icon);

} // namespace zelvora
