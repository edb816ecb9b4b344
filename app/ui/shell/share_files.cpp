/*
 * Hands files to the platform's share sheet together with an origin rectangle on the screen.
 * shareFilesSafe checks the paths, looks up the plugin, builds the request and awaits the result.
 * shareOrigin chooses the rectangle: the caller's own if it is usable, else the visible part of
 * the context widget, else a small square at the screen's centre.
 */
#include "ui/shell/share_files.h"

#include "platform/plugin_registry.h"
#include "platform/standard_folders.h"
#include "services/settings/l10n_service.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cmath>

namespace zelvora {

FileToShareMissingError::FileToShareMissingError(const QString& path)
    : StateError(
          L10nService::instance().t(QStringLiteral("shareFileMissing"), {{QStringLiteral("path"), path}})),
      _path(path) {}

// The parameters are taken by value because the coroutine needs them after its caller has moved
// on. Errors thrown inside reach whoever awaits the task.
QCoro::Task<ShareResult> shareFilesSafe(QStringList paths, ShareOptions options) {
    for (const QString& path : paths) {
        // Empty paths are the platform's to judge.
        if (path.isEmpty()) continue;
        // One missing file stops the whole share, before the sheet is asked for anything.
        if (!QFileInfo::exists(path)) throw FileToShareMissingError(path);
    }
    auto* sheet = PluginRegistry::instance().get<ShareSheetPlugin>(PluginId::ShareSheet);
    if (!sheet) throw StateError(L10nService::instance().tr(QStringLiteral("shareSheetUnavailable")));

    ShareRequest request;
    request.paths = paths;
    request.mimeTypes = options.mimeTypes;
    request.subject = options.subject;
    request.text = options.text;
    request.origin = shareOrigin(options.context, options.origin);
    QFuture<ShareResult> future = sheet->share(request);
    co_return co_await future;
}

QSizeF shareScreenSize() {
    const QSizeF fallback(400, 800);
    QScreen* screen = nullptr;
    // The first view's screen; the primary one before any window is up.
    const auto windows = QGuiApplication::topLevelWindows();
    if (!windows.isEmpty() && windows.first()) screen = windows.first()->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return fallback;
    const QSizeF size = screen->size();
    if (size.width() <= 0 || size.height() <= 0) return fallback;
    return size;
}

bool shareOriginUsable(const std::optional<QRectF>& rect, const QSizeF& screen) {
    if (!rect) return false;
    const double l = rect->left(), t = rect->top(), w = rect->width(), h = rect->height();
    if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(w) || !std::isfinite(h)) return false;
    if (w <= 0 || h <= 0 || l < 0 || t < 0) return false;
    // Half a unit of slack absorbs rounding: on a screen 400 wide, a right edge of 400.5 passes
    // and 401 does not.
    return rect->right() <= screen.width() + 0.5 && rect->bottom() <= screen.height() + 0.5;
}

QRectF shareOrigin(QWidget* context, const std::optional<QRectF>& origin) {
    return shareOrigin(context, origin, shareScreenSize());
}

QRectF shareOrigin(QWidget* context, const std::optional<QRectF>& origin, const QSizeF& screen) {
    if (shareOriginUsable(origin, screen)) return *origin;
    try {
        if (context && context->isVisible() && context->window()->windowHandle()) {
            const QRectF box(context->mapToGlobal(QPoint(0, 0)), QSizeF(context->size()));
            // Keeps only the part on the screen: a widget 300 wide at x 200 on a screen 400 wide
            // gives x 200, width 200. One wholly outside gives an empty rectangle, which the next
            // check refuses.
            const QRectF onScreen = box.intersected(QRectF(QPointF(0, 0), screen));
            if (shareOriginUsable(onScreen, screen)) return onScreen;
        }
    } catch (...) {
        // falls through to the centre
    }
    // For a 400 by 800 screen this is the 2 by 2 square at (199, 399).
    const double left = screen.width() / 2 - 1;
    const double top = screen.height() / 2 - 1;
    return QRectF(left, top, 2, 2);
}

QRectF wqmDefaultShareOrigin() {
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        if (!window || !window->isVisible()) continue;
        const QRect g = window->geometry();
        if (g.width() <= 0 || g.height() <= 0) continue;
        // Converted to QRectF first to keep halves: a window 401 wide at x 0 has its centre at
        // 200.5, where QRect would give 200.
        const QPointF c = QRectF(g).center();
        return QRectF(c.x() - 1, c.y() - 1, 2, 2);
    }
    return QRectF(100, 100, 2, 2);
}

QString shareTempDir() {
    const QString preferred = StandardFolders::temporary();
    // mkpath also succeeds when the folder already exists; the system's folder is used if the
    // preferred path is empty or cannot be made.
    if (!preferred.isEmpty() && QDir().mkpath(preferred)) return preferred;
    const QString system = QDir::tempPath();
    QDir().mkpath(system);
    return system;
}

} // namespace zelvora
