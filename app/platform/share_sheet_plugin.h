#pragma once

#include "platform/native_plugin.h"

#include <QFuture>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace zelvora {

// What the system share sheet is asked to pass on.
struct ShareRequest {
    // Absolute local paths, in the order the caller gave them; the app has checked that the
    // non-empty ones exist.
    QStringList paths;
    // The MIME type of each path, by position; empty (or shorter than `paths`) where none is known.
    QStringList mimeTypes;
    QString subject;
    QString text;
    // Logical pixels of the screen: where a popover share sheet points. Always a usable rectangle.
    QRectF origin;
};

enum class ShareStatus {
    Success,     // the user picked a target and the files went to it
    Dismissed,   // the sheet was closed without a target
    Unavailable, // the platform could not say what happened
};

struct ShareResult {
    ShareStatus status = ShareStatus::Unavailable;
    // The target the platform names, when it names one (an application id, a folder, ...).
    QString raw;
};

// The platform's share sheet. The host implements it; where the platform has no share sheet the
// host's counterpart opens the folder that holds the files in the desktop's file manager and
// answers Success when that worked, Unavailable otherwise.
class ShareSheetPlugin : public NativePlugin {
  public:
    PluginId id() const override { return PluginId::ShareSheet; }
    QString registrarName() const override { return QStringLiteral("ShareSheetPlugin"); }

    // Opens the sheet and returns at once; the future finishes when the sheet closes. May throw
    // std::runtime_error, or finish the future with one, when the sheet cannot be opened.
    virtual QFuture<ShareResult> share(const ShareRequest& request) = 0;
};

} // namespace zelvora
