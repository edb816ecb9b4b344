#pragma once

#include "platform/file_dialog_plugin.h"
#include "platform/media_libraries_plugin.h"

#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <optional>

namespace zelvora::host {

// A desktop has no camera to offer: the camera sources pick nothing, and the album is the file
// dialog over the photo and video files.
class DesktopMediaLibrariesPlugin final : public MediaLibrariesPlugin {
  public:
    // Tests hand in their own dialogs; the default is Qt's.
    explicit DesktopMediaLibrariesPlugin(std::unique_ptr<FileDialogPlugin> dialogs = {});
    QFuture<QStringList> pick(MediaSource source, const QStringList& photoExtensions,
                              const QStringList& videoExtensions) override;

    // `path` when it is no photo wider than the limit (or does not decode); else the scaled
    // JPEG in `folder`, or `path` when that cannot be written.
    static QString fitPhoto(const QString& path, const QStringList& photoExtensions, const QString& folder);
    // The private folder of scaled photos, made at the first need; empty when it cannot be.
    QString scaledFolder();

  private:
    std::unique_ptr<FileDialogPlugin> _dialogs;
    std::mutex _folderLock;
    std::optional<QTemporaryDir> _folder;
};

} // namespace zelvora::host
