/*
 * Judges an attachment by its file name alone: one function filters names by extension, and the
 * other builds on it, excluding plain text from what opens in a document viewer.
 */
#include "ui/library/viewable_attachment.h"

#include <QStringList>

namespace zelvora {

namespace {

// Entries are lower case and without the dot, since the caller lowers the extension before
// comparing.
const QStringList& viewerAttachmentExtensions() {
    static const QStringList list = {
        QStringLiteral("pdf"),  QStringLiteral("epub"), QStringLiteral("docx"), QStringLiteral("doc"),
        QStringLiteral("pptx"), QStringLiteral("xlsx"), QStringLiteral("csv"),  QStringLiteral("txt"),
        QStringLiteral("md"),   QStringLiteral("html"), QStringLiteral("htm"),  QStringLiteral("rtf"),
        QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("mp4"),  QStringLiteral("mov"),
        QStringLiteral("m4v"),  QStringLiteral("mp3"),  QStringLiteral("m4a"),  QStringLiteral("wav"),
    };
    return list;
}

} // namespace

// Only the part after the last dot counts: " Notes.PDF " gives "Notes.PDF", while "a.tar.gz" and a
// name without a dot give "".
QString viewableAttachmentName(const std::optional<QString>& pdfPath) {
    if (!pdfPath) return {};
    const QString name = pdfPath->trimmed();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return {};
    return viewerAttachmentExtensions().contains(name.mid(dot + 1).toLower()) ? name : QString();
}

bool opensAsDocument(const std::optional<QString>& pdfPath) {
    const QString name = viewableAttachmentName(pdfPath);
    return !name.isEmpty() && !name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
}

} // namespace zelvora
