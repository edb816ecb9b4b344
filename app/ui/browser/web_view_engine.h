#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <functional>

// The web view behind the browser screen. The web engine is large: it lives in a library of its
// own beside the application's, loaded when the first browser screen opens instead of at every
// start. Only http and https reach it, downloads are cancelled, permissions denied, and a window a
// page opens loads in the same view.

namespace zelvora {

// An http or https address with a host: all that the browser loads or hands to the desktop.
inline bool isWebUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// What the screen hears from its view, on the UI thread.
struct WebViewEvents {
    std::function<void()> loadStarted;
    std::function<void(int)> loadProgress;
    std::function<void(const QUrl&)> urlChanged;
    std::function<void(bool)> loadFinished;
    // "navigation" (another scheme), "download", or "permission:" and the feature's number.
    std::function<void(const QString& what, const QUrl& url)> refused;
    std::function<void(const QString& line)> log;
};

class WebViewEngine {
  public:
    virtual ~WebViewEngine() = default;
    // The view, a child of the parent it was made for; deleted with the engine.
    virtual QWidget* widget() = 0;
    virtual void load(const QUrl& url) = 0;
    virtual void back() = 0;
    virtual void forward() = 0;
    virtual void reload() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    // `done` gets the script's value, or is never called when the page goes first.
    virtual void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) = 0;
};

constexpr int kWebViewEngineAbi = 1;
extern "C" {
using ZelvoraWebViewAbiFn = int (*)();
// A view under `parent` on the browser's profile, whose storage is under `storageRoot`.
using ZelvoraWebViewMakeFn = WebViewEngine* (*)(QWidget* parent, const QString& storageRoot, const WebViewEvents& events);
}

} // namespace zelvora
