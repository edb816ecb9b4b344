/*
 * Recognises a document's format from the text of its path; no file is opened. documentExtension()
 * reduces the path to a lower-cased extension, detectFormat() compares it with fixed lists, and
 * the image and video tests, also usable alone, come last.
 */
#include "services/library/file_format.h"

#include <QStringList>

namespace zelvora {

QString documentExtension(const QString& path) {
    QString name = path;
    // Backslashes become slashes first, so that a dot in a Windows folder name is not taken for
    // the extension: "a.b\c" has none.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without a slash lastIndexOf() gives -1, and -1 + 1 keeps the whole name.
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return {};
    // Only the last part counts: "a.tar.GZ" gives ".gz". A name ending in a dot gives ".", which
    // is in no list.
    return name.mid(dot).toLower();
}

bool isImagePath(const QString& path) {
    static const QStringList exts{QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                  QStringLiteral("gif"), QStringLiteral("bmp"),  QStringLiteral("webp"),
                                  QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("heic"),
                                  QStringLiteral("heif"), QStringLiteral("avif"), QStringLiteral("svg"),
                                  QStringLiteral("ico")};
    // The lists here hold no dot, so it is cut off. An empty extension stays empty and matches
    // nothing.
    return exts.contains(documentExtension(path).mid(1));
}

bool isVideoPath(const QString& path) {
    static const QStringList exts{QStringLiteral("mp4"), QStringLiteral("mov"),  QStringLiteral("m4v"),
                                  QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("avi"),
                                  QStringLiteral("wmv"), QStringLiteral("flv"),  QStringLiteral("mpg"),
                                  QStringLiteral("mpeg"), QStringLiteral("3gp"), QStringLiteral("mp3"),
                                  QStringLiteral("m4a"), QStringLiteral("wav"),  QStringLiteral("aac"),
                                  QStringLiteral("flac"), QStringLiteral("ogg")};
    return exts.contains(documentExtension(path).mid(1));
}

// No extension stands in two lists, so the order of the tests does not change the answer.
// GuideBuilder::kindOfExtension() keeps its own lists, so a new extension added here is not known
// there.
FileFormat detectFormat(const QString& path) {
    const QString e = documentExtension(path);
    if (e.isEmpty()) return FileFormat::unknown;
    auto in = [&e](std::initializer_list<const char*> list) {
        for (const char* x : list)
            if (e == QLatin1String(x)) return true;
        return false;
    };
    if (in({".json"})) return FileFormat::json;
    if (in({".csv"})) return FileFormat::csv;
    if (in({".txt", ".md", ".srt", ".vtt"})) return FileFormat::txtMd;
    if (in({".pdf"})) return FileFormat::pdf;
    if (in({".html", ".htm", ".xhtml"})) return FileFormat::html;
    if (in({".rtf"})) return FileFormat::rtf;
    if (in({".docx"})) return FileFormat::docx;
    if (in({".doc"})) return FileFormat::doc;
    if (in({".epub"})) return FileFormat::epub;
    if (in({".hwp", ".hwpx"})) return FileFormat::hwp;
    if (in({".pptx"})) return FileFormat::pptx;
    if (in({".xls", ".xlsx", ".xlsm", ".xlsb", ".ods", ".tsv"})) return FileFormat::spreadsheet;
    if (in({".pages"})) return FileFormat::pages;
    if (in({".key", ".keynote"})) return FileFormat::keynote;
    if (in({".numbers"})) return FileFormat::numbers;
    if (isImagePath(path)) return FileFormat::image;
    if (isVideoPath(path)) return FileFormat::video;
    return FileFormat::unknown;
}

} // namespace zelvora
