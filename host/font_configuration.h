#pragma once

#include <QFuture>

namespace zelvora::host {

// Starts reading fontconfig's configuration (some fifty files of rules, and its font cache) on a
// worker. The font database that the application object's platform makes reads it at its first
// question otherwise, after the application object is made: started before that, the reading
// runs while the application object is made. The font worker waits for the returned work before
// it asks the font database anything, so the configuration is read once. Finished at once where
// the platform's fonts do not come from fontconfig.
QFuture<void> startReadingFontConfiguration();

} // namespace zelvora::host
