/*
 * Gives browser tests a fixed set of pages on a local python server and a fixture that shows a
 * screen on them with settings kept in memory. The first call to WebPages::instance() writes the
 * pages, starts the server and reads its port from its output; later tests share that folder and
 * port. For each test, SetUp points the settings at a local AI server, open() shows a page and
 * waits for it, and js(), text() and clickOn() then work on the open screen. TearDown destroys the
 * screen before it takes the replaced services away. The free functions find the view, page and
 * profiles by class name, and read properties and enum values by string.
 */
#pragma once

// The browser screen over real pages: a python3 http.server on 127.0.0.1 serves a folder the
// fixture writes, the AI answers come from the local AI server. The program runs under Xvfb with
// the web engine's software rendering (run_under_xvfb.sh); a view that cannot be made fails.
// Like the shipped program, this one does not link the web engine: the screen loads it as its
// module once the application exists (web_main.cpp makes that application as the host does), and
// the tests reach the view through Qt's meta-object alone.
#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "services/ai/deep_seek_service.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"
#include "ui/browser/inapp_browser_screen.h"
#include "ui/browser/web_view_engine.h"
#include "ui/common/feedback/screen_error_panel.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QMetaEnum>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// The folder of pages and the server that serves it, one for the whole program.
class WebPages {
  public:
    // The first call can block for up to 30 seconds while the server starts, and it runs the event
    // loop, so the application object must exist by then.
    static WebPages& instance() {
        static WebPages pages;
        return pages;
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(_port).arg(path); }
    bool running() const { return _port > 0; }
    QString folder() const { return _dir.path(); }
    // Replaces a file of the same name. The server reads the folder on each request, so a test may
    // add a page while it runs; the page then stays for the tests after it. A file that cannot be
    // opened is passed over without a report.
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(_dir.filePath(name));
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
    ~WebPages() {
        if (_server.state() != QProcess::NotRunning) {
            // The process has to end before the members go: they are destroyed after this body,
            // and _dir removes the folder the server is reading.
            _server.kill();
            _server.waitForFinished(5000);
        }
    }

  private:
    WebPages() {
        writePages();
        // http.server's file handler, with two addresses of bad pages: one that sends the browser
        // back to itself for ever, one that begins and never ends.
        write(QStringLiteral("serve.py"),
              "import functools, http.server, sys, threading\n"
              "class Pages(http.server.SimpleHTTPRequestHandler):\n"
              "    def do_GET(self):\n"
              "        if self.path.startswith('/loop'):\n"
              "            self.send_response(302); self.send_header('Location', '/loop'); self.end_headers(); return\n"
              "        if self.path.startswith('/never'):\n"
              "            self.send_response(200); self.send_header('Content-Type', 'text/html'); self.end_headers()\n"
              "            self.wfile.write(b'<!doctype html><html><head><title>Never</title></head><body><p>begins</p>')\n"
              "            self.wfile.flush(); threading.Event().wait(); return\n"
              "        super().do_GET()\n"
              "    def log_message(self, *args): pass\n"
              "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Pages, directory=sys.argv[1]))\n"
              "server.daemon_threads = True\n"
              "print('Serving HTTP on 127.0.0.1 port %d' % server.server_address[1], flush=True)\n"
              "server.serve_forever()\n");
        // Python's errors arrive in the same stream as the port line. The handler's empty
        // log_message keeps requests out of it.
        _server.setProcessChannelMode(QProcess::MergedChannels);
        // The script binds port 0, so the system picks a free port and parallel runs do not
        // collide. With -u, python does not hold its output back in a buffer.
        _server.start(QStringLiteral("python3"), {QStringLiteral("-u"), _dir.filePath(QStringLiteral("serve.py")), _dir.path()});
        QByteArray said;
        const QRegularExpression portRe(QStringLiteral("port (\\d+)"));
        (void)QTest::qWaitFor(
            [&] {
                // readAll() gives only what is new, so the pieces are joined until the pattern
                // fits: "... port 43125" sets _port to 43125.
                said += _server.readAll();
                const auto m = portRe.match(QString::fromLatin1(said));
                if (m.hasMatch()) _port = m.captured(1).toInt();
                // A process that is no longer running ends the wait early, for example when
                // python3 is not installed. _port then stays 0 and running() is false.
                return _port > 0 || _server.state() == QProcess::NotRunning;
            },
            30000);
    }
    void writePages();

    QTemporaryDir _dir;
    QProcess _server;
    // 0 until the server has told its port; running() rests on this alone and does not look at the
    // process again.
    int _port = 0;
};

inline void WebPages::writePages() {
    QByteArray rows;
    for (int r = 0; r < 6; ++r) {
        rows += "<tr>";
        // 14 cells of at least 150px make the table 2100px or wider, well past the 900px window
        // that open() uses by default.
        for (int c = 0; c < 14; ++c) rows += "<td style=\"min-width:150px\">row " + QByteArray::number(r) + " col " + QByteArray::number(c) + "</td>";
        rows += "</tr>";
    }
    // Two kinds of overflow on one page: a table widened by its cells and a plain block with a
    // fixed width of 2400px.
    write(QStringLiteral("wide.html"),
          "<!doctype html><html><head><title>Wide</title></head><body><h1>A wide table</h1>"
          "<table border=1 id=tab>" + rows + "</table><div id=box style=\"width:2400px;background:#dde8f0\">a box wider than the screen</div>"
          "<p>After the table.</p></body></html>");
    write(QStringLiteral("article.html"),
          "<!doctype html><html><head><title>The Garden Letter</title><style>body{font-family:sans-serif;background:#223;color:#eee}"
          "nav{background:#111;padding:8px}</style></head><body>"
          "<nav id=nav>Home · Menu · Sign in</nav><aside id=ad>Buy a new lamp today</aside>"
          "<article><h1>The Garden Letter</h1><p>The first paragraph of the letter tells of the morning garden.</p>"
          "<h2>The second part</h2><p>The second paragraph goes on with the evening.</p>"
          "<ul><li>One thing</li><li>Two <b>things</b></li></ul><img id=pic src=\"/pic.png\" alt=\"a picture\">"
          "<p>The last paragraph.</p></article><footer id=foot>Footer links</footer></body></html>");
    QImage pic(120, 60, QImage::Format_RGB32);
    pic.fill(QColor(0x33, 0x99, 0x66));
    pic.save(_dir.filePath(QStringLiteral("pic.png")));
    // Ordinary text stands beside text in a style, a script, a code element, a textarea and a
    // hidden paragraph, so a test can tell which of them a run has changed.
    write(QStringLiteral("texts.html"),
          "<!doctype html><html><head><title>Texts</title><style>.x{color:red}</style><script>var kept='script text';</script></head>"
          "<body><h1 id=h>Morning prayer</h1><p id=p1>The light of the day.</p><p id=p2>Second <b>bold</b> text.</p>"
          "<code id=c>code stays</code><textarea id=t>form stays</textarea><p id=hid style=\"display:none\">hidden stays</p>"
          "</body></html>");
    // Each link has its own id for clickOn(). Together they cover a local file, a download, a new
    // window, data, mail and app schemes, a script that changes the address, and a plain link
    // within the site.
    write(QStringLiteral("links.html"),
          "<!doctype html><html><head><title>Links</title></head><body style=\"font-size:24px\">"
          "<p><a id=f href=\"file:///etc/hostname\">a file</a></p><p><a id=d href=\"/blob.bin\">a download</a></p>"
          "<p><a id=n href=\"/article.html\" target=\"_blank\">a new window</a></p>"
          "<p><a id=data href=\"data:text/html,<b>data</b>\">a data page</a></p>"
          "<p><a id=m href=\"mailto:someone@example.org\">a mail</a></p><p><a id=app href=\"tavirapp://open/1\">an app</a></p>"
          "<p><a id=js href=\"javascript:void(location.href='file:///etc/hostname')\">a script link</a></p>"
          "<p><a id=home href=\"/texts.html\">texts</a></p></body></html>");
    // http.server goes by the .bin ending and sends this as application/octet-stream, which a
    // browser downloads and does not show.
    write(QStringLiteral("blob.bin"), QByteArray(4096, '\x01'));
    write(QStringLiteral("perm.html"),
          "<!doctype html><html><head><title>Permissions</title></head><body><p>asks</p><script>"
          "window.__r={};"
          "navigator.geolocation.getCurrentPosition(function(){__r.geo='granted'},function(e){__r.geo='denied:'+e.code});"
          "navigator.mediaDevices.getUserMedia({video:true,audio:true}).then(function(){__r.cam='granted'},function(e){__r.cam=e.name});"
          "Notification.requestPermission().then(function(p){__r.note=p});"
          "navigator.mediaDevices.getDisplayMedia({video:true}).then(function(){__r.screen='granted'},function(e){__r.screen=e.name});"
          "</script></body></html>");
    QByteArray paragraphs;
    for (int i = 0; i < 250; ++i) paragraphs += "<p>Paragraph " + QByteArray::number(i) + "</p>";
    write(QStringLiteral("long.html"), "<!doctype html><html><head><title>Long</title></head><body>" + paragraphs + "</body></html>");
    // One unbroken word of 400000 letters, followed by a short paragraph that can be checked apart
    // from it.
    write(QStringLiteral("huge.html"), "<!doctype html><html><head><title>Huge</title></head><body><p id=big>" +
                                           QByteArray(400000, 'w') + "</p><p id=small>A small one.</p></body></html>");
    QByteArray many;
    // 5000 elements, each wider than the default window, put load on any work done per element.
    for (int i = 0; i < 5000; ++i) many += "<div class=w style=\"width:1500px\">wide " + QByteArray::number(i) + "</div>";
    write(QStringLiteral("many.html"), "<!doctype html><html><head><title>Many</title></head><body>" + many + "</body></html>");
}

// The screen's web view, as the web engine's module made it.
inline QWidget* webView(const InAppBrowserScreen& screen) {
    // inherits() compares class names, so no web engine header or library is needed. The result is
    // null both without a view and with a view of another class.
    QWidget* view = screen.viewWidget();
    return view && view->inherits("QWebEngineView") ? view : nullptr;
}
// The page under the view, whose signals are named as in Qt's documentation.
inline QObject* webPage(const InAppBrowserScreen& screen) {
    QWidget* view = webView(screen);
    if (!view) return nullptr;
    // Looks at direct children only, so a page is found only while the view is its parent.
    for (QObject* child : view->children())
        if (child->inherits("QWebEnginePage")) return child;
    return nullptr;
}
inline QUrl webUrl(const InAppBrowserScreen& screen) {
    // The view is used unchecked here and in webTitle(), so call them only when webView() gives
    // one.
    return webView(screen)->property("url").toUrl();
}
inline QString webTitle(const InAppBrowserScreen& screen) {
    return webView(screen)->property("title").toString();
}
// The value of one of the page's enumerations (QWebEnginePage::Feature, …) by its name.
inline int webPageEnum(const InAppBrowserScreen& screen, const char* enumeration, const char* key) {
    // Needs a page. A misspelt enumeration or key gives -1, not an error.
    const QMetaObject* meta = webPage(screen)->metaObject();
    return meta->enumerator(meta->indexOfEnumerator(enumeration)).keyToValue(key);
}
// The web engine's profiles, which live under the application object.
inline QList<QObject*> webProfiles() {
    QList<QObject*> out;
    for (QObject* child : qApp->children())
        if (child->inherits("QWebEngineProfile")) out << child;
    return out;
}

// GoogleTest makes a new object for each test, so the AI server and the screen are new each time,
// while WebPages and the service singletons carry over.
class WebTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed ASSERT here skips the test body, but TearDown still runs, so it has to cope
        // with a screen that was never made.
        ASSERT_FALSE(InAppBrowserScreen::webViewUnavailable().has_value())
            << "no web view on the " << QGuiApplication::platformName().toStdString()
            << " platform: run this program through run_under_xvfb.sh";
        ASSERT_TRUE(WebPages::instance().running()) << "python3 -m http.server did not start";
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        // Only the fake store is given a key; any other store is left untouched.
        if (auto* creds = dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance()))
            creds->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-web"));
        // load() comes first, so the address and model set below are the last values given.
        appSettings().load();
        appSettings().setDeepSeekApiUrl(ai.url());
        appSettings().setDeepSeekModel(QStringLiteral("web-model"));
        using std::chrono::milliseconds;
        DeepSeekService::instance().setRetryTimingForTests({milliseconds(20000), milliseconds(20), milliseconds(40)});
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        installScreenErrorPanel();
        // The answer names the language it was asked for: "KO<text>", "JA<text>".
        ai.fallback = [](const LocalAiServer::Request& r) {
            const QString system = LocalAiServer::messageContent(r, 0);
            const QString user = LocalAiServer::messageContent(r, 1);
            // Japanese is tested first and would win if both names appeared. A Korean request for
            // "Morning prayer" gets "KO<Morning prayer>"; a request naming neither language gets
            // XX.
            const QString tag = system.contains(QStringLiteral("Japanese")) ? QStringLiteral("JA")
                                : system.contains(QStringLiteral("Korean")) ? QStringLiteral("KO")
                                                                             : QStringLiteral("XX");
            return LocalAiServer::chat(tag + QLatin1Char('<') + user + QLatin1Char('>'));
        };
    }
    void TearDown() override {
        // The screen goes first, while the preferences and services it was made with are still in
        // place.
        screen.reset();
        DeepSeekService::instance().setRetryTimingForTests({});
        setScreenErrorBuilder({});
        Preferences::setInstance(nullptr);
    }

    // Opens a page of the folder and waits for its load and its first fit.
    InAppBrowserScreen& open(const QString& path, QSize size = QSize(900, 700)) {
        // Opening again replaces the earlier screen, so a reference from an earlier open() is no
        // longer valid.
        screen = std::make_unique<InAppBrowserScreen>(WebPages::instance().url(path), QStringLiteral("Test page"));
        EXPECT_NE(webPage(*screen), nullptr);
        // Both spies are attached before the waits below run the event loop. A signal may arrive
        // during the wait for the window, so count() is looked at before wait(), which only
        // notices new ones. The signal is given as text because the page's class is not linked.
        QSignalSpy loaded(webPage(*screen), SIGNAL(loadFinished(bool)));
        QSignalSpy fitted(screen.get(), &InAppBrowserScreen::fitAnswered);
        screen->resize(size);
        screen->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        // EXPECT and not ASSERT, since this function returns a value: a timeout marks the test as
        // failed but the screen is still returned.
        EXPECT_TRUE(loaded.count() > 0 || loaded.wait(30000)) << path.toStdString();
        EXPECT_TRUE(fitted.count() > 0 || fitted.wait(30000)) << path.toStdString();
        return *screen;
    }

    // Runs a script in the page and gives its value.
    QVariant js(const QString& script) { return js(*screen, script); }
    static QVariant js(InAppBrowserScreen& in, const QString& script) {
        // The callback shares ownership of the pair, so an answer that comes after the wait has
        // given up still writes to live memory. The bool tells "answered with no value" from "not
        // answered yet"; a timeout returns an invalid QVariant.
        auto out = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
        in.engine()->runJavaScript(script, [out](const QVariant& v) { *out = {true, v}; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return out->first; }, 30000)) << script.toStdString();
        return out->second;
    }
    QString text(const char* id) {
        // textContent joins the text of child elements and includes hidden text: p2 of texts.html
        // gives "Second bold text."
        return js(QStringLiteral("document.getElementById('%1').textContent").arg(QLatin1String(id))).toString();
    }
    // A real mouse click on the element, as the user gives it.
    void clickOn(const char* id) {
        // The middle of the element in CSS pixels from the viewport's corner: left 8, width 100,
        // top 20, height 30 gives (58, 35). These are used as widget pixels, which fits only at a
        // zoom of 1 with the element scrolled into view.
        const QVariantList at = js(QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                                                  "return [r.left+r.width/2,r.top+r.height/2];})()")
                                       .arg(QLatin1String(id)))
                                    .toList();
        ASSERT_EQ(at.size(), 2) << id;
        // The engine takes its input in an inner widget, which the view names as its focus proxy;
        // a click sent to the view itself would not reach the page.
        QWidget* target = webView(*screen)->focusProxy();
        ASSERT_NE(target, nullptr);
        const QPoint p(int(at[0].toDouble()), int(at[1].toDouble()));
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, p);
    }
    bool waitForRun() {
        // True at once when no run is under way, so call it after the run has started. False means
        // that 60 seconds passed, which the caller has to check.
        return QTest::qWaitFor([&] { return !screen->state().translating; }, 60000);
    }
    static void saveShot(QWidget& widget, const QString& name) {
        const QString dir = screenshotFolder();
        // save() makes no folders, so the path is made first; the image format follows from the
        // ending of the name.
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().save(dir + QLatin1Char('/') + name)) << name.toStdString();
    }

    LocalAiServer ai;
    // Declared after the AI server and so destroyed before it, even if TearDown has not already
    // done so.
    std::unique_ptr<InAppBrowserScreen> screen;
};

} // namespace zelvora::test
