/*
 * Finds the widget of a window that snack bars belong on and shows messages and caught errors
 * there. A host is a child object of its surface, and lookups climb the parent chain from the
 * calling widget until they meet one. Creating a host also registers that lookup with
 * SnackBarSurface, so bars opened without a host object land on the same surface.
 */
#include "ui/common/feedback/snack_bar_host.h"

#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_surface.h"
#include "util/debug_log.h"
#include "util/state_error.h"

#include <QWidget>

namespace zelvora {

SnackBarHost::SnackBarHost(QWidget* surface) : QObject(surface), _surface(surface) {
    setObjectName(QStringLiteral("snackBarHost"));
    // The lookup is shared by the whole process; each host sets the same static function, so the
    // number and order of hosts don't matter.
    SnackBarSurface::setLookup(&SnackBarHost::surfaceFor);
}

SnackBarHost* SnackBarHost::install(QWidget* surface) {
    if (!surface) return nullptr;
    if (auto* existing = surface->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new SnackBarHost(surface);
}

SnackBarHost* SnackBarHost::of(const QWidget* from) {
    // Looks at direct children on each level, so with nested surfaces the innermost host wins.
    for (const QWidget* w = from; w; w = w->parentWidget())
        if (auto* host = w->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly)) return host;
    return nullptr;
}

QWidget* SnackBarHost::surfaceFor(const QWidget* from) {
    if (!from) return nullptr;
    if (SnackBarHost* host = of(from)) return host->surface();
    return from->window();
}

TimedSnackBar* SnackBarHost::show(const QString& message, const TimedSnackBarOptions& options) {
    if (!_surface) return nullptr;
    // showIn dismisses the earlier bar on that surface. The pointer clears itself when the bar is
    // deleted.
    _current = TimedSnackBar::showIn(_surface, message, options);
    return _current;
}

TimedSnackBar* SnackBarHost::showMessage(const QWidget* from, const QString& message,
                                         const TimedSnackBarOptions& options) {
    // A bar shown without a host goes to the window and is not tracked by any current().
    if (SnackBarHost* host = of(from)) return host->show(message, options);
    QWidget* surface = surfaceFor(from);
    return surface ? TimedSnackBar::showIn(surface, message, options) : nullptr;
}

QString SnackBarHost::messageFor(const std::exception& error) {
    if (const auto* state = dynamic_cast<const StateError*>(&error)) return state->message();
    const QString reason = QString::fromUtf8(error.what());
    const QString text = L10nService::instance().t(QStringLiteral("uiUnexpectedError"), {{"error", reason}});
    // The reason reaches the user even while the text is missing from a language's table.
    return text.contains(reason) ? text : text + QStringLiteral(": ") + reason;
}

TimedSnackBar* SnackBarHost::showError(const QWidget* from, const std::exception& error) {
    const QString message = messageFor(error);
    debugLog("UI", QStringLiteral("error shown: %1").arg(message));
    return showMessage(from, message);
}

} // namespace zelvora
