#pragma once

#include "platform/native_plugin.h"

#include <QFuture>
#include <QStringList>

namespace zelvora {

// Where the user takes photos and videos from.
enum class MediaSource { photoCamera, videoCamera, album };

// The device's cameras and photo album.
class MediaLibrariesPlugin : public NativePlugin {
  public:
    PluginId id() const override { return PluginId::MediaLibraries; }
    QString registrarName() const override { return QStringLiteral("MediaLibrariesPlugin"); }

    // What the user picked from `source`, as local paths ready to copy; empty when nothing was
    // picked (also where the source does not exist). Extensions are without dots; photos wider
    // than kMaxPhotoWidth come back scaled to it as JPEG in a folder private to the plug-in.
    // The picker shows on the calling (UI) thread; the future finishes once the photos are ready.
    virtual QFuture<QStringList> pick(MediaSource source, const QStringList& photoExtensions,
                                      const QStringList& videoExtensions) = 0;

    static constexpr int kMaxPhotoWidth = 2400;
    static constexpr int kPhotoQuality = 85;
};

} // namespace zelvora
