#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QToolButton;
class QWidget;

namespace zelvora {

struct WqmBoxCounts;

// A file for the share sheet: its path and, when known, its MIME type.
struct ShareableFile {
    QString path;
    QString mimeType;
    bool operator==(const ShareableFile&) const = default;
};

// The functions every screen shares, saves and imports through. Each reports its own failures to
// the user (a message bar on the context's window) and as "WQM-SHARE"/"WQM-IMPORT" debug lines;
// the caller sees normal completion unless a comment says otherwise. A context that is gone after
// an await ends the function quietly.

// Media files first, then the rest, each group in the given order as one sheet; an empty list does
// nothing. A failed group ends the sharing; an unavailable one does not.
QCoro::Task<> wqmShareFiles(QWidget* context, QList<ShareableFile> files, QString subject = {});
// The trimmed text; a blank one does nothing.
QCoro::Task<> wqmShareText(QWidget* context, QString text, QString subject = {});
// Asks where to save a copy of `path` and copies it there on a worker. `doneMsg` replaces the
// chosen path in the closing message.
QCoro::Task<> wqmSaveOrShareFile(QWidget* context, QString path, QString doneMsg = {});
// The book's attached document when it is viewable and on disk, else a freshly written package.
QCoro::Task<> wqmShareBook(QWidget* context, qint64 bookId, std::optional<QString> attachedName);

ShareableFile wqmBoxFile(const QString& path);
// `path` with the MIME type of its extension; "application/zip" for everything else.
ShareableFile wqmBoxFileForShare(const QString& path);
bool wqmIsMedia(const ShareableFile& file);
// Where the sheet points for `context`: its box on its screen, else the centre of that screen
// (390 by 844 when it has none).
QRectF wqmOriginOf(QWidget* context);
// The anchor the functions above use: the context's, or the window centre's without one.
QRectF wqmShareAnchor(QWidget* context);

// The summary line of a box import: entries in first-counted order, then the rejected files.
QString wqmImportSummaryText(const QList<std::pair<QString, int>>& summary, int rejected);

// Lets the user pick box files and imports them one after another, then shows what came in and
// runs `reload` once when anything did. A failure of the file dialog itself reaches the caller.
QCoro::Task<> wqmImportBox(QWidget* context, std::function<void()> reload);
QToolButton* wqmImportBoxButton(QWidget* context, std::function<void()> reload);

// A sheet offering the files as they are or one box; runs the chosen callback and waits for it.
// Failures of the callbacks reach the caller.
QCoro::Task<> wqmShareChoice(QWidget* context, std::function<QCoro::Task<>()> box,
                             std::function<QCoro::Task<>()> raw);

} // namespace zelvora
