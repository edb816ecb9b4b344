#pragma once

#include "platform/share_sheet_plugin.h"

#include <QUrl>
#include <functional>

namespace zelvora::host {

// Linux desktops have no share sheet: the folder that holds the files opens in the file manager,
// from where the user passes them on. A file itself is never opened, so sharing runs no program
// of the file's choosing. A text without files goes to the clipboard.
class DesktopShareSheetPlugin final : public ShareSheetPlugin {
  public:
    using Opener = std::function<bool(const QUrl&)>;
    // Tests hand in their own opener; the default asks the desktop.
    explicit DesktopShareSheetPlugin(Opener opener = {});
    QFuture<ShareResult> share(const ShareRequest& request) override;

  private:
    Opener _open;
};

} // namespace zelvora::host
