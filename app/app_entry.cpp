/*
 * Gives the host the plug-in registry and builds the application's view, leaving the start-up to
 * the event loop. The read-ahead entry begins the language and icon work early.
 */
#include "app_entry.h"

#include "app_view.h"
#include "platform/plugin_registry.h"
#include "services/settings/l10n_service.h"
#include "services/shell/startup_trace.h"
#include "ui/home/life_face.h"
#include "startup.h"

#include <QTimer>

zelvora::PluginRegistrar* zelvora_plugin_registrar() { return &zelvora::PluginRegistry::instance(); }

void zelvora_read_ahead() {
    zelvora::L10nService::instance().readUiLanguageInBackground();
    zelvora::LifeFace::drawFirstFrameIconsAhead();
}

QWidget* zelvora_create_view(int argc, const char* const* argv) {
    zelvora::startupTrace::mark("view");
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromUtf8(argv[i]);
    auto* view = new zelvora::AppView();
    view->setProperty("entrypointArguments", args);
    // Queued, so the host registers its plug-ins before the start-up runs.
    QTimer::singleShot(0, view, [view] { zelvora::startApplication(view); });
    // The view is also the timer's context, so destroying it first cancels the queued start-up.
    return view;
}
