#pragma once

#include <QString>

namespace zelvora {

// The formats a document is recognised as, from its file name alone; lives for one import.
enum class FileFormat {
    txtMd, json, csv, pdf, html, rtf, docx, doc, epub, hwp, pptx, spreadsheet, pages, keynote, numbers,
    image, video, unknown
};

// The lower-cased extension of the path's last name with its dot (".docx"); empty when the name
// has no dot or its only dot is its first character (".profile").
QString documentExtension(const QString& path);
FileFormat detectFormat(const QString& path);
bool isImagePath(const QString& path);
// Audio counts as video here.
bool isVideoPath(const QString& path);

} // namespace zelvora
