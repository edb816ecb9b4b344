// The browser's web view over Qt WebEngine, built as a library of its own beside the application
// (see web_view_engine.h). It links Qt alone, never the application.
#include "ui/browser/web_view_engine.h"

#include <QApplication>
#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace zelvora {

namespace {

// The page under the view: nothing but http and https is loaded, a window it opens loads here,
// and every permission it asks for is denied.
class BrowserWebPage : public QWebEnginePage {
  public:
    BrowserWebPage(QWebEngineProfile* profile, QObject* parent, WebViewEvents events)
        : QWebEnginePage(profile, parent), events(std::move(events)) {
        // A permission request stays open until setFeaturePermission answers it, so the denial is
        // given here in the handler. The refused event then carries "permission:" and the
        // feature's number, with the origin that asked.
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                    log(QStringLiteral("permission denied: feature=%1 origin=%2").arg(int(feature)).arg(origin.toString()));
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                    refuse(QStringLiteral("permission:%1").arg(int(feature)), origin);
                });
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
                [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    }

    void refuse(const QString& what, const QUrl& url) {
        if (events.refused) events.refused(what, url);
    }
    void log(const QString& line) {
        if (events.log) events.log(line);
    }

    WebViewEvents events;

  protected:
    // Asked for frames inside the page as well as for the page itself, and both are held to the
    // same rule; main= in the log line tells them apart. Returning false drops the navigation and
    // leaves the current document in place.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (isWebUrl(url)) return true;
        log(QStringLiteral("navigation refused: scheme=%1 main=%2").arg(url.scheme()).arg(isMainFrame));
        refuse(QStringLiteral("navigation"), url);
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

// Stands for a window the page opens: its first address is loaded in the opener instead, so
// that the view's history keeps the page it came from.
class PopupCatcher : public QWebEnginePage {
  public:
    // The opener is also the parent, so a catcher whose window never asks for an address goes when
    // the opener does.
    PopupCatcher(QWebEngineProfile* profile, BrowserWebPage* opener) : QWebEnginePage(profile, opener), _opener(opener) {}

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        // A subframe's request is not the window's address: it is dropped and the catcher goes on
        // waiting.
        if (!isMainFrame) return false;
        if (_opener) {
            if (isWebUrl(url)) _opener->load(url);
            else _opener->refuse(QStringLiteral("navigation"), url);
        }
        // The engine is still inside a call on this page, so the page may go only once control is
        // back in the event loop. Returning false keeps the address from loading here as well as
        // in the opener.
        deleteLater();
        return false;
    }

  private:
    QPointer<BrowserWebPage> _opener;
};

QWebEnginePage* BrowserWebPage::createWindow(WebWindowType) {
    return new PopupCatcher(profile(), this);
}

// One profile for every browser screen, its storage under the application's data folder.
// Downloads are cancelled as they are asked for.
QWebEngineProfile* browserProfile(const QString& storageRoot) {
    // The first call decides the storage folder: while the profile lives, a later call gets it
    // back and its storageRoot is not looked at. The guarded pointer turns null when the
    // application object deletes the profile.
    static QPointer<QWebEngineProfile> profile;
    if (profile) return profile;
    // A profile with a name keeps its data on disk. It belongs to the application object because a
    // profile must outlive the pages made with it.
    profile = new QWebEngineProfile(QStringLiteral("zelvora_browser"), qApp);
    profile->setPersistentStoragePath(storageRoot + QStringLiteral("/storage"));
    profile->setCachePath(storageRoot + QStringLiteral("/cache"));
    profile->setSpellCheckEnabled(false);
    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    // One handler serves the pages of every screen, so the page is found through the request. The
    // cast yields null for a request without a page or from another page class, and the download
    // is then cancelled without a report.
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, [](QWebEngineDownloadRequest* download) {
        download->cancel();
        if (auto* page = dynamic_cast<BrowserWebPage*>(download->page())) {
            page->log(QStringLiteral("download cancelled: url=%1").arg(download->url().toString()));
            page->refuse(QStringLiteral("download"), download->url());
        }
    });
    return profile;
}

class QtWebViewEngine : public WebViewEngine {
  public:
    QtWebViewEngine(QWidget* parent, const QString& storageRoot, const WebViewEvents& events)
        : _view(new QWebEngineView(parent)) {
        // The page is a child of the view and goes with it. The lambdas below have the page as
        // their context and reach the callbacks through it, so they hold nothing of this engine
        // object.
        _page = new BrowserWebPage(browserProfile(storageRoot), _view, events);
        _view->setPage(_page);
        QObject::connect(_page, &QWebEnginePage::loadStarted, _page, [page = _page] {
            if (page->events.loadStarted) page->events.loadStarted();
        });
        QObject::connect(_page, &QWebEnginePage::loadProgress, _page, [page = _page](int progress) {
            if (page->events.loadProgress) page->events.loadProgress(progress);
        });
        QObject::connect(_page, &QWebEnginePage::urlChanged, _page, [page = _page](const QUrl& url) {
            if (page->events.urlChanged) page->events.urlChanged(url);
        });
        QObject::connect(_page, &QWebEnginePage::loadFinished, _page, [page = _page](bool ok) {
            if (page->events.loadFinished) page->events.loadFinished(ok);
        });
    }
    // The view's parent widget may have deleted it already; the guarded pointer is null then, and
    // deleting null does nothing.
    ~QtWebViewEngine() override { delete _view.data(); }

    QWidget* widget() override { return _view; }
    void load(const QUrl& url) override {
        if (isWebUrl(url)) _page->load(url);
    }
    void back() override { _page->triggerAction(QWebEnginePage::Back); }
    void forward() override { _page->triggerAction(QWebEnginePage::Forward); }
    void reload() override { _page->triggerAction(QWebEnginePage::Reload); }
    bool canGoBack() const override { return _page->history()->canGoBack(); }
    bool canGoForward() const override { return _page->history()->canGoForward(); }
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) override {
        _page->runJavaScript(script, [done = std::move(done)](const QVariant& value) {
            if (done) done(value);
        });
    }

  private:
    QPointer<QWebEngineView> _view;
    BrowserWebPage* _page = nullptr;
};

} // namespace

} // namespace zelvora

// C linkage keeps the name unmangled, so that the loader can look it up as a string. The number is
// to be compared before the other function is called, which passes C++ types across the library
// boundary.
extern "C" Q_DECL_EXPORT int zelvora_web_view_abi() {
    return zelvora::kWebViewEngineAbi;
}

// The caller owns the engine returned. The events are copied into its page.
extern "C" Q_DECL_EXPORT zelvora::WebViewEngine* zelvora_web_view_make(QWidget* parent, const QString& storageRoot,
                                                                     const zelvora::WebViewEvents& events) {
    return new zelvora::QtWebViewEngine(parent, storageRoot, events);
}
