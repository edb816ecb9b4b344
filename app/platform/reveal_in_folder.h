#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace zelvora {

// Shows a file selected in the desktop's file manager (the FileManager1 interface on the session
// bus); when no file manager answers, its folder opens with the default application instead.
// `done(true)` when a file manager took the file, `done(false)` after the fallback; on the
// calling thread's event loop.
void revealInFolder(const QString& filePath, std::function<void(bool viaFileManager)> done = {});

// Tests point the call at a private bus and watch the fallback; empty values restore the defaults.
void setRevealBusForTests(const QString& busAddress);
void setRevealFolderOpenerForTests(std::function<bool(const QUrl& folder)> opener);

} // namespace zelvora
