#include "services/packages/book_original_export.h"

#include "platform/standard_folders.h"
#include "services/settings/l10n_service.h"
#include "util/safe_copy.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zelvora {

namespace {

constexpr int kMaxNameLength = 120;

const QString& exportFolder() {
    // Looked up once: the temporary folder does not move while the process runs.
    static const QString folder = QDir(StandardFolders::temporary()).filePath(QStringLiteral("orig_export"));
    return folder;
}

// The extension with its dot and case kept, or an empty text.
QString extensionOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot) : QString();
}

} // namespace

std::optional<QString> bookOriginalPath(const Book& book) {
    if (!book.pdfPath || book.pdfPath->isEmpty()) return std::nullopt;
    if (!QFileInfo(*book.pdfPath).isFile()) return std::nullopt;
    return *book.pdfPath;
}

QString bookOriginalName(const Book& book) {
    const QString path = book.pdfPath.value_or(QString());
    QString title = book.titleKo.trimmed();
    if (title.isEmpty()) title = book.titleEn.trimmed();
    if (title.isEmpty() && !path.isEmpty()) {
        const QString name = QFileInfo(path).fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        title = dot > 0 ? name.left(dot) : name;
    }
    static const QString bad = QStringLiteral("\\/:*?\"<>|\n\r\t");
    for (QChar& c : title)
        if (bad.contains(c)) c = QLatin1Char('_');
    if (title.size() > kMaxNameLength) title.truncate(kMaxNameLength);
    const QString ext = extensionOf(path);
    return title + (ext.isEmpty() ? QStringLiteral(".pdf") : ext);
}

void copyOriginalTo(const QString& source, const QString& target) {
    // Never removes the target first: when it is the source itself that would delete the file.
    if (!copyFileSafely(source, target).isEmpty())
        throw StateError(L10nService::instance().t(QStringLiteral("origCopyFailed"),
                                                   {{QStringLiteral("name"), QFileInfo(target).fileName()}}));
}

std::optional<QString> bookOriginalCopy(const Book& book) {
    const std::optional<QString> source = bookOriginalPath(book);
    if (!source) return std::nullopt;
    QDir().mkpath(exportFolder());
    const QString target = QDir(exportFolder()).filePath(bookOriginalName(book));
    const QFileInfo have(target);
    const QFileInfo from(*source);
    if (have.isFile()) {
        // A copy of the same file made earlier: reuse it.
        if (have.size() == from.size() && have.lastModified() >= from.lastModified()) return target;
    }
    copyOriginalTo(*source, target);
    return target;
}

} // namespace zelvora
