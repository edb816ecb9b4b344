#pragma once

#include "platform/share_sheet_plugin.h"
#include "util/state_error.h"

#include <QCoro/QCoroTask>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace zelvora {

// A file given to shareFilesSafe that is not on disk; nothing was shared.
class FileToShareMissingError : public StateError {
  public:
    explicit FileToShareMissingError(const QString& path);
    const QString& path() const { return _path; }

  private:
    QString _path;
};

struct ShareOptions {
    // The calling screen: its on-screen box is where the sheet points when no origin is given.
    QWidget* context = nullptr;
    std::optional<QRectF> origin;
    QString subject;
    QString text;
    // By position of the paths; see ShareRequest.
    QStringList mimeTypes;
};

// Checks every non-empty path, then opens the share sheet of the registered ShareSheetPlugin with
// all of them. Throws FileToShareMissingError for the first missing file, StateError when no share
// sheet is registered; failures of the sheet itself reach the caller as they are.
QCoro::Task<ShareResult> shareFilesSafe(QStringList paths, ShareOptions options = {});

// The rectangle the sheet points at: a usable given rectangle, else the context's box cut to the
// screen when that is usable, else the 2 by 2 square at the screen's centre. Never throws.
QRectF shareOrigin(QWidget* context, const std::optional<QRectF>& origin);
QRectF shareOrigin(QWidget* context, const std::optional<QRectF>& origin, const QSizeF& screen);

// Inside the screen with half a pixel of slack on the right and bottom, with a positive size.
bool shareOriginUsable(const std::optional<QRectF>& rect, const QSizeF& screen);

// Logical size of the application's screen; 400 by 800 when it cannot be read.
QSizeF shareScreenSize();

// Where a share started from no measurable element points: the 2 by 2 square at the centre of
// the first visible window.
QRectF wqmDefaultShareOrigin();

// The folder callers write what they share into, created when missing; never throws.
QString shareTempDir();

} // namespace zelvora
