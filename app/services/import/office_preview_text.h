#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

namespace zelvora {

// What a preview waits for: the text, or the localised reason there is none.
struct PreviewText {
    QString text;
    QString error;
    bool failed = false;

    static PreviewText ok(QString text) { return {std::move(text), {}, false}; }
    static PreviewText failure(QString error) { return {{}, std::move(error), true}; }
};

enum class OfficePreviewKind { docx, pptx, xlsx };

// Plain text files larger than this are not read for a preview.
inline constexpr qint64 kPreviewTextFileCap = 64LL * 1024 * 1024;

// The text of a Word package (plain), or the Markdown of a PowerPoint or Excel package, from the
// package's bytes. Reads the document caps of the ZIP layer and refuses entity declarations.
// Throws StateError with a localised message.
QString officePreviewText(OfficePreviewKind kind, const QByteArray& package);
// The same from a file, read whole under the caps. Throws StateError.
QString officePreviewFileText(OfficePreviewKind kind, const QString& path);
// A text file as strict UTF-8, refused unread over kPreviewTextFileCap. Throws StateError.
QString previewPlainFileText(const QString& path);

// The pending texts, made on the pool.
QFuture<PreviewText> _docxText(const QString& path);
QFuture<PreviewText> _pptxText(const QString& path);
QFuture<PreviewText> _xlsxText(const QString& path);
QFuture<PreviewText> previewTextFile(const QString& path);

} // namespace zelvora
