#pragma once

#include "platform/share_sheet_plugin.h"
#include "platform/window_manager_plugin.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <stdexcept>

#include <QStringList>
#include <optional>

namespace zelvora::test {

// A window manager without a window: records each call by name ("ensureInitialized",
// "setPreventClose:false", "waitUntilReadyToShow", "show", "focus", "getBounds", "setPosition:0,200",
// "setFullScreen:true")
// and keeps the state a real one would.
class FakeWindowManagerPlugin : public WindowManagerPlugin {
  public:
    void ensureInitialized() override;
    void setPreventClose(bool prevent) override;
    bool isPreventClose() const override { return _preventClose; }
    void waitUntilReadyToShow(const WindowOptions& options) override;
    void show() override;
    void focus() override;
    // Throws std::runtime_error when failGetBounds is set.
    QRect getBounds() const override;
    // Throws std::runtime_error when failSetPosition is set.
    void setPosition(const QPoint& topLeft) override;
    // Records "setFullScreen:true" or ":false"; throws when failFullScreen is set, or hands back a
    // future that failed when failFullScreenLater is.
    QFuture<void> setFullScreen(bool on) override;
    bool isFullScreen() const override { return fullScreen; }

    QStringList calls() const { return _calls; }
    // The options of the last waitUntilReadyToShow.
    std::optional<WindowOptions> lastOptions() const { return _options; }

    QRect bounds{10, 10, 1280, 860};
    bool failGetBounds = false;
    bool failSetPosition = false;
    bool failFullScreen = false;
    bool failFullScreenLater = false;
    bool fullScreen = false;
    bool visible = false;
    bool focused = false;

  private:
    mutable QStringList _calls;
    std::optional<WindowOptions> _options;
    bool _preventClose = false;
};

// A share sheet that records every request: into `log` when given (the plug-in registry owns the
// sheet then), else into `requests`. Answers success with `raw`, or throws when `fail` is set.
class RecordingShareSheet : public ShareSheetPlugin {
  public:
    explicit RecordingShareSheet(QList<ShareRequest>* log = nullptr, QString raw = {})
        : _log(log), _raw(std::move(raw)) {}
    QFuture<ShareResult> share(const ShareRequest& request) override {
        (_log ? *_log : requests).append(request);
        if (fail) throw std::runtime_error("sheet broke");
        return QtFuture::makeReadyFuture(ShareResult{status, _raw});
    }

    QList<ShareRequest> requests;
    bool fail = false;
    // What the sheet answers; Unavailable is a desktop whose file manager did not answer.
    ShareStatus status = ShareStatus::Success;

  private:
    QList<ShareRequest>* _log;
    QString _raw;
};

} // namespace zelvora::test
