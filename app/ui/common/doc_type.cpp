/*
 * Turns a path or bare file name into the icon, tint and icon name of a document row. The
 * extension is cut out first and looked up in a table, and the icon found there also decides the
 * colour, so the two can't disagree for the same name. No state is kept apart from that table,
 * which is filled on first use.
 */
#include "ui/common/doc_type.h"

#include <QSet>

namespace zelvora {

namespace {

// Expects the form docTypeExt returns: lower case, no full stop. The empty case is tested before
// the lookup, so a name without an extension gets MenuBook while an unknown extension gets
// InsertDriveFile.
DocTypeIcon iconOfExt(const QString& ext) {
    static const QHash<QString, DocTypeIcon> table = [] {
        QHash<QString, DocTypeIcon> t;
        const auto add = [&t](std::initializer_list<const char*> exts, DocTypeIcon icon) {
            for (const char* e : exts)
                t.insert(QString::fromLatin1(e), icon);
        };
        add({"md", "markdown", "mdx"}, DocTypeIcon::Description);
        add({"pdf"}, DocTypeIcon::PictureAsPdf);
        add({"html", "htm", "xhtml"}, DocTypeIcon::Html);
        add({"png", "jpg", "jpeg", "gif", "webp", "bmp", "heic"}, DocTypeIcon::Image);
        add({"mp4", "mov", "m4v", "avi", "mkv"}, DocTypeIcon::Movie);
        add({"xls", "xlsx", "csv", "numbers"}, DocTypeIcon::TableChart);
        add({"ppt", "pptx", "key"}, DocTypeIcon::Slideshow);
        add({"doc", "docx", "hwp", "hwpx", "pages", "rtf", "txt"}, DocTypeIcon::Article);
        return t;
    }();
    if (ext.isEmpty()) return DocTypeIcon::MenuBook;
    return table.value(ext, DocTypeIcon::InsertDriveFile);
}

} // namespace

// The folder part is dropped before the full stop is searched, so "/a.b/readme" yields nothing
// rather than "b/readme". "C:\Docs\Report.PDF" gives "pdf", "x.tar.gz" gives "gz", and a name
// ending in a full stop gives an empty string.
QString docTypeExt(const QString& pathOrName) {
    QString name = pathOrName.trimmed().toLower();
    const qsizetype sep = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (sep >= 0) name = name.mid(sep + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return {};
    return name.mid(dot + 1);
}

DocTypeIcon docTypeIcon(const QString& pathOrName) {
    return iconOfExt(docTypeExt(pathOrName));
}

QColor docTypeColor(const QString& pathOrName) {
    // Three kinds have a tint of their own; the other icons share the default.
    switch (docTypeIcon(pathOrName)) {
    case DocTypeIcon::Description:
        return QColor(0x16, 0xA3, 0x4A);
    case DocTypeIcon::PictureAsPdf:
        return QColor(0xEA, 0x58, 0x0C);
    case DocTypeIcon::Html:
        return QColor(0x25, 0x63, 0xEB);
    default:
        return QColor(0x47, 0x55, 0x69);
    }
}

QString docTypeIconName(DocTypeIcon icon) {
    switch (icon) {
    case DocTypeIcon::Description:
        return QStringLiteral("description_outlined");
    case DocTypeIcon::PictureAsPdf:
        return QStringLiteral("picture_as_pdf_outlined");
    case DocTypeIcon::Html:
        return QStringLiteral("html_outlined");
    case DocTypeIcon::Image:
        return QStringLiteral("image_outlined");
    case DocTypeIcon::Movie:
        return QStringLiteral("movie_outlined");
    case DocTypeIcon::TableChart:
        return QStringLiteral("table_chart_outlined");
    case DocTypeIcon::Slideshow:
        return QStringLiteral("slideshow_outlined");
    case DocTypeIcon::Article:
        return QStringLiteral("article_outlined");
    case DocTypeIcon::MenuBook:
        return QStringLiteral("menu_book_outlined");
    case DocTypeIcon::InsertDriveFile:
        return QStringLiteral("insert_drive_file_outlined");
    }
    // Reached only by a value that is none of the enumerators, since each of those returns above.
    return QStringLiteral("insert_drive_file_outlined");
}

} // namespace zelvora
