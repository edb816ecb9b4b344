/*
 * Drives the in-app browser screen with a live web engine against locally served pages and a local
 * AI server whose answers a test can hold back. A test mostly opens a page through the WebTest
 * fixture, sets a signal spy before it acts, waits, and then compares the screen's state() with
 * what js() and text() read from the document. Translation tests freeze a run by holding answers,
 * look at it half done, and then release them. Limits changed through the static ForTests setters
 * are shared by all screens, so they have to be set back before the next test.
 */
#include "web_fixture.h"

#include "services/glossary/glossary_fixes.h"
#include "ui/browser/inapp_browser_open.h"
#include "ui/desk/desk_navigator.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "support/qtry.h"
#include "util/locale_table.h"

#include <QAction>
#include <QLabel>
#include <QDesktopServices>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>
#include <QStandardPaths>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// Adds nothing to WebTest; it only gives these tests a suite name of their own.
class BrowserWeb : public WebTest {};

// Receives the addresses that would otherwise leave the application through QDesktopServices. It
// needs Q_OBJECT and a real slot because the URL handler is called by its name, and that in turn
// needs the moc include at the end of the file.
class WebUrlCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public Q_SLOTS:
    // The name has to stay the same as the "open" string passed to setUrlHandler(), and the slot
    // must take one QUrl.
    void open(const QUrl& url) { opened << url; }
};

// Sets the flag only when the whole choice has ended, including a new translation that it starts.
// The code is taken by value so that it lives in the coroutine across the co_await; `done` is only
// a pointer, so the caller's flag must outlive the run.
QCoro::Task<> webChooseThenMark(InAppBrowserScreen* screen, QString code, bool* done) {
    co_await screen->_chooseTarget(code);
    *done = true;
}

} // namespace

TEST_F(BrowserWeb, APageLoadsWithItsProgressHostAndHistory) {
    InAppBrowserScreen& s = open(QStringLiteral("article.html"));
    EXPECT_EQ(s.state().progress, 100);
    auto* bar = s.findChild<QProgressBar*>(QStringLiteral("inAppBrowserProgress"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible()) << "the load bar goes at 100";
    // The status shows the host alone, without scheme or path.
    EXPECT_EQ(s.statusText(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(s.state().canGoBack);
    auto* back = s.findChild<QToolButton*>(QStringLiteral("inAppBrowserBack"));
    auto* forward = s.findChild<QToolButton*>(QStringLiteral("inAppBrowserForward"));
    EXPECT_FALSE(back->isEnabled());

    // A page the user went to by a click, not one a script sent it to, is a step of the history.
    js(QStringLiteral("var a=document.createElement('a');a.id='next';a.href='/texts.html';a.textContent='next';"
                      "a.style.cssText='display:block;font-size:40px';document.body.prepend(a);"));
    // The spy is set before the click, so a quick load cannot finish unseen. The SIGNAL() string
    // is looked up at run time through the page's meta-object.
    QSignalSpy loaded(webPage(s), SIGNAL(loadFinished(bool)));
    clickOn("next");
    ASSERT_TRUE(loaded.wait(30000));
    // Polled, because the state may follow the history a little after loadFinished.
    QTRY_VERIFY_WITH_TIMEOUT(s.state().canGoBack, 60000);
    EXPECT_TRUE(back->isEnabled());
    EXPECT_TRUE(s.state().currentAddress.endsWith(QStringLiteral("/texts.html")));

    // Each way back, then each way forward.
    const struct {
        QKeySequence keys;
        const char* lands;
    } moves[] = {
        {QKeySequence(Qt::ALT | Qt::Key_Left), "/article.html"},   {QKeySequence(Qt::ALT | Qt::Key_Right), "/texts.html"},
        {QKeySequence(Qt::META | Qt::Key_BracketLeft), "/article.html"}, {QKeySequence(Qt::META | Qt::Key_BracketRight), "/texts.html"},
        {QKeySequence(Qt::Key_Back), "/article.html"},             {QKeySequence(Qt::Key_Forward), "/texts.html"},
    };
    // Shortcuts match only in the active window, so without this the key sequences might do
    // nothing.
    s.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
    // From the toolbar's side and from inside the page, where the keys first meet the web view.
    for (const bool inPage : {false, true}) {
        // Each back is followed by a forward, so a pass ends on /texts.html, where the next pass
        // has to begin. That is also why canGoForward must be false after both.
        for (const auto& move : moves) {
            QSignalSpy moved(webPage(s), SIGNAL(urlChanged(QUrl)));
            // The web view passes its focus to an inner widget, which is the one that really
            // receives keys typed in the page. Sending them there shows that the page does not
            // swallow the shortcuts.
            QWidget* target = inPage ? webView(s)->focusProxy() : static_cast<QWidget*>(&s);
            ASSERT_NE(target, nullptr);
            target->setFocus();
            QTest::keySequence(target, move.keys);
            // wait() counts only signals that come after it is called. The count is looked at
            // first, since the move may already have happened while the keys were sent.
            EXPECT_TRUE(moved.count() > 0 || moved.wait(60000)) << move.keys.toString().toStdString() << " in page " << inPage;
            QTRY_VERIFY_WITH_TIMEOUT(s.state().currentAddress.endsWith(QLatin1String(move.lands)), 60000);
        }
    }
    EXPECT_TRUE(s.state().canGoBack);
    EXPECT_FALSE(s.state().canGoForward);
    EXPECT_FALSE(forward->isEnabled());
}

TEST_F(BrowserWeb, OnlyTheWebReachesTheView) {
    // While the handlers are set, an address of these four schemes that gets out lands here
    // instead of starting a program. The list must be empty at the end.
    WebUrlCatcher outside;
    for (const char* scheme : {"mailto", "tavirapp", "file", "data"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &outside, "open");
    InAppBrowserScreen& s = open(QStringLiteral("links.html"));
    const QUrl start = webUrl(s);
    // Schemes that the engine hands on to the desktop: the browser refuses them.
    const struct {
        // Each case gives a label for messages, the act itself, and the scheme the refused address
        // must carry.
        const char* name;
        std::function<void()> act;
        const char* scheme;
    } handedOn[] = {
        {"a mail link clicked", [&] { clickOn("m"); }, "mailto"},
        {"an app link clicked", [&] { clickOn("app"); }, "tavirapp"},
    };
    for (const auto& c : handedOn) {
        QSignalSpy refused(&s, &InAppBrowserScreen::refused);
        c.act();
        ASSERT_TRUE(refused.count() > 0 || refused.wait(60000)) << c.name;
        // The signal's first argument is the kind of refusal and the second the address. The view
        // must also still show the page it started from.
        EXPECT_EQ(refused[0][0].toString(), QStringLiteral("navigation")) << c.name;
        EXPECT_EQ(refused[0][1].toUrl().scheme(), QLatin1String(c.scheme)) << c.name;
        EXPECT_EQ(webUrl(s), start) << c.name;
    }
    // Schemes the engine keeps from a web page itself; a web link clicked after them is the
    // next page the view shows.
    clickOn("f");
    // Nothing is waited for between these steps, as none of them is expected to load. The link
    // clicked last serves as the marker: once texts.html is there, the earlier steps have had
    // their turn.
    clickOn("data");
    clickOn("js");
    js(QStringLiteral("location.href='file:///etc/passwd'"));
    js(QStringLiteral("location.href='tavirapp://x/2'"));
    clickOn("home");
    QTRY_VERIFY_WITH_TIMEOUT(webUrl(s).path().endsWith(QStringLiteral("texts.html")), 30000);
    // Two steps of history, the first the page it began with.
    ASSERT_EQ(js(QStringLiteral("history.length")).toInt(), 2);
    EXPECT_TRUE(s.state().canGoBack);
    EXPECT_EQ(webUrl(s).scheme(), QStringLiteral("http"));
    EXPECT_TRUE(outside.opened.isEmpty()) << outside.opened.value(0).toString().toStdString();
    // The handlers point at a local object, so they have to be taken away before it goes out of
    // scope.
    for (const char* scheme : {"mailto", "tavirapp", "file", "data"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

TEST_F(BrowserWeb, AddressesOfOtherSchemesLoadNothing) {
    // The third is the form the links screen stores when a user types "javascript:alert(1)", so it
    // is an address that can really arrive here.
    for (const char* address : {"file:///etc/passwd", "javascript:document.title='x'", "https://javascript:alert(1)"}) {
        // Each address gets a screen of its own, so each history starts empty and a length of 1
        // below means the address itself left no entry.
        InAppBrowserScreen s{QString::fromLatin1(address), QStringLiteral("T")};
        ASSERT_NE(webPage(s), nullptr);
        s.show();
        // A web page loaded after it is the first thing the view ever shows.
        QSignalSpy loaded(webPage(s), SIGNAL(loadFinished(bool)));
        // Goes straight to the engine, past the screen's own handling of the address it was built
        // with.
        s.engine()->load(QUrl(WebPages::instance().url(QStringLiteral("texts.html"))));
        ASSERT_TRUE(loaded.wait(30000)) << address;
        EXPECT_EQ(js(s, QStringLiteral("history.length")).toInt(), 1) << address;
        EXPECT_EQ(webUrl(s).scheme(), QStringLiteral("http")) << address;
    }
}

TEST_F(BrowserWeb, DownloadsAreCancelled) {
    InAppBrowserScreen& s = open(QStringLiteral("links.html"));
    // A QSignalSpy can be neither copied nor moved, so the vector holds pointers. Each profile is
    // watched, so the test need not know which of them the screen uses.
    std::vector<std::unique_ptr<QSignalSpy>> asked;
    for (QObject* profile : webProfiles())
        asked.push_back(std::make_unique<QSignalSpy>(profile, SIGNAL(downloadRequested(QWebEngineDownloadRequest*))));
    ASSERT_FALSE(asked.empty());
    QSignalSpy refused(&s, &InAppBrowserScreen::refused);
    clickOn("d");
    ASSERT_TRUE(refused.count() > 0 || refused.wait(60000));
    EXPECT_EQ(refused[0][0].toString(), QStringLiteral("download"));
    QList<QObject*> downloads;
    // Gathers the requests of all profiles in one list, in which exactly one download must appear.
    // The request is handled as a plain QObject, since its own header is not included.
    for (const auto& spy : asked)
        for (const QList<QVariant>& call : *spy) downloads << qvariant_cast<QObject*>(call[0]);
    ASSERT_EQ(downloads.size(), 1);
    ASSERT_NE(downloads[0], nullptr);
    // The state is read through the meta-object and compared by its enumerator's name, which needs
    // neither the class nor the number behind the name.
    const QMetaProperty state = downloads[0]->metaObject()->property(downloads[0]->metaObject()->indexOfProperty("state"));
    EXPECT_STREQ(state.enumerator().valueToKey(state.read(downloads[0]).toInt()), "DownloadCancelled");
    EXPECT_TRUE(webUrl(s).path().endsWith(QStringLiteral("links.html")));
    EXPECT_FALSE(QFile::exists(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + QStringLiteral("/blob.bin")));
}

TEST_F(BrowserWeb, EveryPermissionIsDenied) {
    InAppBrowserScreen& s = open(QStringLiteral("perm.html"));
    // Again from the start, now that the refusals are watched.
    QSignalSpy refused(&s, &InAppBrowserScreen::refused);
    QSignalSpy loaded(webPage(s), SIGNAL(loadFinished(bool)));
    // The first load ran before the spies existed. The reload makes the page ask again with both
    // of them listening.
    s._runMore(QStringLiteral("reload"));
    ASSERT_TRUE(loaded.wait(30000));
    QJsonObject r;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            r = QJsonDocument::fromJson(js(QStringLiteral("JSON.stringify(window.__r)")).toString().toUtf8()).object();
            // The page fills in its results one by one as the requests are answered, so the object
            // is read again until all four entries are there.
            return r.size() == 4;
        },
        30000))
        << QJsonDocument(r).toJson().toStdString();
    EXPECT_EQ(r.value(QStringLiteral("geo")).toString(), QStringLiteral("denied:1"));
    EXPECT_EQ(r.value(QStringLiteral("cam")).toString(), QStringLiteral("NotAllowedError"));
    EXPECT_EQ(r.value(QStringLiteral("note")).toString(), QStringLiteral("denied"));
    // For this entry it is enough that it was not granted; the exact answer is left open.
    EXPECT_NE(r.value(QStringLiteral("screen")).toString(), QStringLiteral("granted"));
    QStringList asked;
    for (const QList<QVariant>& call : refused) asked << call[0].toString();
    // Refusals arrive as "permission:" followed by the feature's enum value, which is looked up by
    // name. Only these two features are required to have been reported by the signal.
    for (const char* feature : {"Geolocation", "MediaAudioVideoCapture"})
        EXPECT_TRUE(asked.contains(QStringLiteral("permission:%1").arg(webPageEnum(s, "Feature", feature))))
            << feature << " " << asked.join(' ').toStdString();
}

TEST_F(BrowserWeb, ANewWindowOpensInTheSameView) {
    InAppBrowserScreen& s = open(QStringLiteral("links.html"));
    QSignalSpy loaded(webPage(s), SIGNAL(loadFinished(bool)));
    clickOn("n");
    ASSERT_TRUE(loaded.wait(30000));
    EXPECT_TRUE(webUrl(s).path().endsWith(QStringLiteral("article.html")));
    // A step back exists only if the page went into this view's own history, which tells it apart
    // from a page opened in a view of its own.
    EXPECT_TRUE(s.state().canGoBack);
}

TEST_F(BrowserWeb, FitOriginalLayoutAndFitAgain) {
    // Gives the sideways overflow in CSS pixels. 0 means the page fits, and the checks below allow
    // up to 4 so that small rounding does not fail them.
    const QString scroll =
        QStringLiteral("document.documentElement.scrollWidth - document.documentElement.clientWidth");
    for (const char* lang : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        InAppBrowserScreen& s = open(QStringLiteral("wide.html"), QSize(700, 600));
        // The page was wider than the view: it was fitted by itself.
        EXPECT_TRUE(s.state().fitted);
        // Comparing with a QByteArray compares the letters; two char pointers would compare
        // addresses.
        EXPECT_TRUE(s.statusText().endsWith(lang == QByteArray("ko") ? QStringLiteral(" · 화면 맞춤")
                                                                     : QStringLiteral(" · fitted")))
            << s.statusText().toStdString();
        QTRY_VERIFY_WITH_TIMEOUT(js(scroll).toInt() <= 4, 60000);
        EXPECT_EQ(js(QStringLiteral("getComputedStyle(document.getElementById('tab')).display")).toString(),
                  QStringLiteral("block"));

        QSignalSpy loaded(webPage(s), SIGNAL(loadFinished(bool)));
        // Going back to the page's own layout is a reload, so the spy is needed before it.
        // Afterwards the mark window.__qrvFit is gone, because the new document never ran the fit
        // script.
        s._runMore(QStringLiteral("orig"));
        ASSERT_TRUE(loaded.wait(30000));
        EXPECT_TRUE(s.state().originalChosen);
        EXPECT_FALSE(s.state().fitted);
        EXPECT_GT(js(scroll).toInt(), 100) << "the page's own layout is back";
        EXPECT_FALSE(js(QStringLiteral("!!window.__qrvFit")).toBool());
        saveShot(s, QStringLiteral("inapp_browser_wide_before_fit_%1.png").arg(QLatin1String(lang)));

        QSignalSpy answered(&s, &InAppBrowserScreen::fitAnswered);
        s._runMore(QStringLiteral("fit"));
        ASSERT_TRUE(answered.wait(60000));
        // "fixed" is the answer when the script had to change the page. Asked a second time
        // without a reload in between, it answers "fit", and the same spy holds that as its second
        // entry.
        EXPECT_EQ(answered[0][0].toString(), QStringLiteral("fixed"));
        EXPECT_FALSE(s.state().originalChosen);
        EXPECT_TRUE(s.state().fitted);
        QTRY_VERIFY_WITH_TIMEOUT(js(scroll).toInt() <= 4, 60000);
        saveShot(s, QStringLiteral("inapp_browser_wide_after_fit_%1.png").arg(QLatin1String(lang)));
        // Asked again, the script knows the page is fitted.
        s._fitNow();
        ASSERT_TRUE(answered.wait(60000));
        EXPECT_EQ(answered[1][0].toString(), QStringLiteral("fit"));
    }
    // A page that fits as it is stays untouched.
    InAppBrowserScreen& narrow = open(QStringLiteral("texts.html"));
    // The other side of the automatic fit: with no overflow the script leaves no mark in the page,
    // so window.__qrvFit stays undefined.
    EXPECT_FALSE(narrow.state().fitted);
    EXPECT_FALSE(js(QStringLiteral("!!window.__qrvFit")).toBool());
}

TEST_F(BrowserWeb, ReaderModeShowsTheArticleAndLeavesByReload) {
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ko")}) {
        L10nService::instance().setLocaleByCode(lang);
        InAppBrowserScreen& s = open(QStringLiteral("article.html"), QSize(600, 700));
        s._toggleReader();
        EXPECT_TRUE(s.state().readerMode);
        // readerMode is already true when _toggleReader() returns, but the reader's element
        // reaches the document later, so it is polled before the text is read.
        QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("!!document.getElementById('__zvReader')")).toBool(), 60000);
        const QString body = js(QStringLiteral("document.body.innerText")).toString();
        EXPECT_TRUE(body.contains(QStringLiteral("The first paragraph of the letter"))) << body.toStdString();
        EXPECT_TRUE(body.contains(QStringLiteral("Two things"))) << body.toStdString();
        EXPECT_FALSE(body.contains(QStringLiteral("Buy a new lamp"))) << "the aside is not the article";
        EXPECT_FALSE(body.contains(QStringLiteral("Sign in")));
        EXPECT_EQ(js(QStringLiteral("document.querySelectorAll('#__zvReader img').length")).toInt(), 1);
        EXPECT_EQ(js(QStringLiteral("document.querySelectorAll('#__zvReader li').length")).toInt(), 2);
        // The selector matches linked sheets and each style element that another one follows. A
        // count of 0 means the page's own sheets are gone and at most one style is left.
        EXPECT_EQ(js(QStringLiteral("document.querySelectorAll('style:not(:last-of-type),link').length")).toInt(), 0);
        EXPECT_TRUE(s.statusText().endsWith(lang == QLatin1String("ko") ? QStringLiteral(" · 읽기 모드") : QStringLiteral(" · reader")));
        saveShot(s, QStringLiteral("inapp_browser_reader_%1.png").arg(lang));

        QSignalSpy loaded(webPage(s), SIGNAL(loadFinished(bool)));
        // Leaving the reader loads the page afresh, which is what brings back the aside that the
        // reader had removed.
        s._toggleReader();
        ASSERT_TRUE(loaded.wait(30000));
        EXPECT_FALSE(s.state().readerMode);
        EXPECT_FALSE(js(QStringLiteral("!!document.getElementById('__zvReader')")).toBool());
        EXPECT_EQ(text("ad"), QStringLiteral("Buy a new lamp today"));
    }
}

TEST_F(BrowserWeb, TranslationWritesTextNodesAndShowsTheOriginalAgain) {
    InAppBrowserScreen& s = open(QStringLiteral("texts.html"));
    // The interface is in English here, so the target is a setting of its own and does not follow
    // the locale.
    EXPECT_EQ(s._trTarget(), QStringLiteral("ko"));
    // The task of _translatePage() is dropped and the run goes on by itself; this signal is how
    // the test learns that it ended.
    QSignalSpy ended(&s, &InAppBrowserScreen::translationEnded);
    (void)s._translatePage();
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_FALSE(s.state().translating);
    EXPECT_TRUE(s.state().translated);
    // Pieces are text nodes and not elements. The paragraph p2 alone gives three of them,
    // "Second", "bold" and "text.", each answered as KO<...>, while the spaces between them stay
    // in the page.
    EXPECT_EQ(s.state().piecesTotal, 5);
    EXPECT_EQ(s.state().piecesDone, 5);
    EXPECT_EQ(s.state().piecesApplied, 5);
    EXPECT_EQ(s.translateButtonText(), QStringLiteral("Show original"));
    EXPECT_EQ(text("h"), QStringLiteral("KO<Morning prayer>"));
    EXPECT_EQ(text("p2"), QStringLiteral("KO<Second> KO<bold> KO<text.>"));
    // Code, form fields, hidden text and scripts are not the page's reading text.
    EXPECT_EQ(text("c"), QStringLiteral("code stays"));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('t').value")).toString(), QStringLiteral("form stays"));
    EXPECT_EQ(text("hid"), QStringLiteral("hidden stays"));
    EXPECT_EQ(js(QStringLiteral("kept")).toString(), QStringLiteral("script text"));
    ASSERT_EQ(ai.requests().size(), 5);
    webTermLandWarm();
    // Each string contains the empty string, so without this check the glossary test in the loop
    // would pass even if no glossary were there. The text is warmed first so that it can be read.
    ASSERT_FALSE(webTermLandText().isEmpty());
    for (const auto& r : ai.requests()) {
        const QString system = LocalAiServer::messageContent(r, 0);
        EXPECT_TRUE(system.contains(QStringLiteral("Korean")));
        EXPECT_TRUE(system.contains(webTermLandText().trimmed())) << "the glossary goes with every piece";
    }

    (void)s._translatePage();
    // The same call works as a switch: on a translated page it puts the original back, and it
    // announces the end with the same signal. The text nodes of p2 join up again as "Second bold
    // text.".
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_FALSE(s.state().translated);
    EXPECT_EQ(text("h"), QStringLiteral("Morning prayer"));
    EXPECT_EQ(text("p2"), QStringLiteral("Second bold text."));
    EXPECT_EQ(s.translateButtonText(), QStringLiteral("EI translate"));
}

TEST_F(BrowserWeb, AnswersEnterThePageAsText) {
    // Each answer holds characters with a meaning in HTML or in a script string; U+2028, for one,
    // is a line separator in JavaScript. All of them must appear letter for letter. An answer of
    // blanks is not written, so the heading keeps its text and the page does not count as
    // translated.
    const struct {
        const char* answer;
        const char* shown; // null: the original stays
    } cases[] = {
        {"</script><img src=x onerror=\"window.__pwned=1\">", "</script><img src=x onerror=\"window.__pwned=1\">"},
        {"<b>bold</b> & \"quoted\" \\ '", "<b>bold</b> & \"quoted\" \\ '"},
        {"   ", nullptr},
        {"line\u2028sep", "line\u2028sep"},
    };
    for (const auto& c : cases) {
        // The lambda refers to `c`, so it is set anew in each turn of the loop, before the page is
        // opened.
        ai.fallback = [&](const LocalAiServer::Request&) { return LocalAiServer::chat(QString::fromUtf8(c.answer)); };
        InAppBrowserScreen& s = open(QStringLiteral("texts.html"));
        QSignalSpy ended(&s, &InAppBrowserScreen::translationEnded);
        (void)s._translatePage();
        ASSERT_TRUE(ended.wait(60000)) << c.answer;
        EXPECT_EQ(text("h"), c.shown ? QString::fromUtf8(c.shown) : QStringLiteral("Morning prayer")) << c.answer;
        // The markup has become text: the document gained no img element, and so no handler ran to
        // set __pwned.
        EXPECT_EQ(js(QStringLiteral("document.images.length")).toInt(), 0) << c.answer;
        EXPECT_FALSE(js(QStringLiteral("!!window.__pwned")).toBool()) << c.answer;
        EXPECT_EQ(s.state().translated, c.shown != nullptr) << c.answer;
    }
}

TEST_F(BrowserWeb, AFailingAnswerShowsWhyAndEndsTheRun) {
    ai.fallback = [](const LocalAiServer::Request&) {
        return LocalAiServer::status(401, R"({"error":{"message":"bad key"}})");
    };
    InAppBrowserScreen& s = open(QStringLiteral("texts.html"));
    QSignalSpy ended(&s, &InAppBrowserScreen::translationEnded);
    (void)s._translatePage();
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_FALSE(s.state().translating);
    EXPECT_FALSE(s.state().translated);
    // Two pieces are under way at once and each may be tried up to kMaxAttempts times, which gives
    // this upper bound. A further piece asked with as many attempts would go over it.
    EXPECT_LE(ai.requests().size(), 2 * DeepSeekService::kMaxAttempts) << "no piece is asked after the first failure";
    auto* bar = s.window()->findChild<TimedSnackBar*>();
    ASSERT_NE(bar, nullptr);
    // Only the beginning is compared, since the reason of the failure follows it.
    EXPECT_TRUE(bar->message().startsWith(QStringLiteral("Could not read this page: "))) << bar->message().toStdString();
    EXPECT_EQ(text("h"), QStringLiteral("Morning prayer"));
}

TEST_F(BrowserWeb, TwoPiecesAtATime) {
    const struct {
        const char* lang;
        const char* running;
        const char* done;
    } cases[] = {
        {"en", "Translating 0/5 · Stop", "Show original"},
        {"ko", "번역 중 0/5 · 멈춤", "원문 보기"},
    };
    for (const auto& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        ai.setHolding(true);
        InAppBrowserScreen& s = open(QStringLiteral("texts.html"));
        // The server keeps its requests from one language to the next, so only the difference
        // tells what this run asked.
        const int before = int(ai.requests().size());
        (void)s._translatePage();
        // With five pieces on the page and nothing answered, the run stops at two open requests.
        // That is the steady state in which the button and its count can be read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ai.held() == 2; }, 30000));
        EXPECT_TRUE(s.state().translating);
        EXPECT_EQ(s.translateButtonText(), QString::fromUtf8(c.running));
        // The button shows the run and its count while the answers are awaited.
        auto* button = s.findChild<QToolButton*>(QStringLiteral("inAppBrowserTranslate"));
        ASSERT_NE(button, nullptr);
        // The widget is redrawn after the state has changed, so its text is awaited although
        // translateButtonText() already gave the new one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->text() == QString::fromUtf8(c.running); }, 30000)) << button->text().toStdString();
        saveShot(s, QStringLiteral("inapp_browser_translating_%1.png").arg(QLatin1String(c.lang)));
        // The page answers a script only after the two requests went out; still two.
        js(QStringLiteral("1"));
        EXPECT_EQ(int(ai.requests().size()) - before, 2);
        // Holding goes off before the release, so the three remaining pieces are answered as they
        // come. In the other order the next requests could be held again and the run would not
        // end.
        ai.setHolding(false);
        ai.release();
        ASSERT_TRUE(waitForRun());
        EXPECT_EQ(s.state().piecesApplied, 5);
        EXPECT_EQ(s.translateButtonText(), QString::fromUtf8(c.done));
        EXPECT_EQ(button->text(), QString::fromUtf8(c.done));
        saveShot(s, QStringLiteral("inapp_browser_translated_%1.png").arg(QLatin1String(c.lang)));
    }
}

// Closing the screen while answers are awaited ends the run's workers while the screen is still
// whole; nothing of the run is drawn or announced on the way out.
TEST_F(BrowserWeb, ClosingTheScreenMidRunEndsItsWorkersQuietly) {
    ai.setHolding(true);
    InAppBrowserScreen& s = open(QStringLiteral("texts.html"));
    // Captured by reference, so it is declared outside the screen and can still be read after the
    // screen is gone.
    int ended = 0;
    QObject::connect(&s, &InAppBrowserScreen::translationEnded, [&ended] { ++ended; });
    (void)s._translatePage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ai.held() == 2; }, 30000));
    // Destroys the screen with both requests unanswered. The reference `s` must not be used from
    // here on.
    screen.reset();
    EXPECT_EQ(ended, 0);
    ai.setHolding(false);
    ai.release();
}

TEST_F(BrowserWeb, TheLastAnswersGoInWithoutWaitingOutTheGap) {
    // A gap far longer than any wait below: the run can end only when the last answers cut it short.
    InAppBrowserScreen::setWriteGapForTests(600000);
    // The gap is a static setting, so it is put back by a destructor: that also happens when a
    // failing ASSERT leaves the test early.
    struct GapBack {
        ~GapBack() { InAppBrowserScreen::setWriteGapForTests(std::nullopt); }
    } gapBack;
    ai.setHolding(true);
    InAppBrowserScreen& s = open(QStringLiteral("texts.html"));
    QSignalSpy ended(&s, &InAppBrowserScreen::translationEnded);
    (void)s._translatePage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ai.held() == 2; }, 30000));
    // Two answers within the gap, which counts from the start of the run: they wait in it.
    ai.release();
    // Holding is still on, so releasing two answers lets the next two requests go out and be held.
    // Two pieces are then done, two are open, and one has not been asked yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.state().piecesDone == 2 && ai.held() == 2; }, 30000));
    // A round trip to the page: a write sent to it earlier would have been carried out before this
    // script answers.
    js(QStringLiteral("1"));
    // piecesDone counts the answers received and piecesApplied those written into the page, so 2
    // against 0 shows the answers waiting in the gap.
    EXPECT_EQ(s.state().piecesApplied, 0);
    EXPECT_EQ(text("h"), QStringLiteral("Morning prayer"));
    ai.setHolding(false);
    ai.release();
    // The wait is 60000 against a gap of 600000, so the run can only end in time if the last
    // answer wakes the writer.
    ASSERT_TRUE(ended.wait(60000)) << "the writer waited out its gap after the last answer";
    EXPECT_EQ(s.state().piecesDone, 5);
    EXPECT_EQ(s.state().piecesApplied, 5);
    EXPECT_EQ(text("h"), QStringLiteral("KO<Morning prayer>"));
    EXPECT_EQ(text("p2"), QStringLiteral("KO<Second> KO<bold> KO<text.>"));
}

TEST_F(BrowserWeb, StoppingKeepsWhatWasWrittenAndDropsLateAnswers) {
    const struct {
        // How many pieces are answered and written before the stop. With 0 nothing was changed and
        // the button offers a translation again; with 1 the page is partly translated and the
        // button offers the original.
        int answeredFirst;
        const char* label;
        bool translated;
    } cases[] = {
        {0, "EI translate", false},
        {1, "Show original", true},
    };
    for (const auto& c : cases) {
        int answered = 0;
        // For 0, holding is on from the start. For 1, the first request is answered and turns
        // holding on while it is served; the second request and the one that follows the first
        // answer are then held, which gives the two open requests waited for below.
        ai.setHolding(c.answeredFirst == 0);
        ai.fallback = [&](const LocalAiServer::Request& r) {
            if (++answered >= c.answeredFirst) ai.setHolding(true);
            return LocalAiServer::chat(QStringLiteral("KO<") + LocalAiServer::messageContent(r, 1) + QLatin1Char('>'));
        };
        InAppBrowserScreen& s = open(QStringLiteral("texts.html"));
        (void)s._translatePage();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ai.held() == 2 && s.state().piecesApplied == c.answeredFirst; }, 30000))
            << c.label;
        const int runBefore = s.state().runCounter;
        (void)s._translatePage(); // stop
        // The state is checked without any wait, because the stop has taken effect when the call
        // returns.
        EXPECT_FALSE(s.state().translating);
        EXPECT_TRUE(s.state().stopRequested);
        EXPECT_EQ(s.state().runCounter, runBefore + 1);
        EXPECT_EQ(s.state().translated, c.translated);
        EXPECT_EQ(s.translateButtonText(), QString::fromLatin1(c.label));
        const QString before = js(QStringLiteral("document.body.innerText")).toString();
        // The held answers come late: nothing more is written.
        ai.setHolding(false);
        // The late answers get a text of their own, so one that reached the page would be
        // recognised. The change also drops the lambda that refers to this turn's locals.
        ai.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::chat(QStringLiteral("LATE")); };
        ai.release();
        // Counted before the event loop runs again, so a request sent in reply to a late answer
        // would show as a difference.
        const int requests = int(ai.requests().size());
        QTRY_VERIFY_WITH_TIMEOUT(ai.held() == 0, 60000);
        js(QStringLiteral("1"));
        EXPECT_EQ(js(QStringLiteral("document.body.innerText")).toString(), before);
        EXPECT_FALSE(before.contains(QStringLiteral("LATE")));
        EXPECT_EQ(int(ai.requests().size()), requests) << "a stopped run asks nothing more";
        EXPECT_EQ(s.state().piecesApplied, c.answeredFirst);
    }
}

TEST_F(BrowserWeb, ANewTargetTranslatesAgainFromTheOriginal) {
    InAppBrowserScreen& s = open(QStringLiteral("texts.html"));
    QSignalSpy ended(&s, &InAppBrowserScreen::translationEnded);
    (void)s._translatePage();
    ASSERT_TRUE(ended.wait(60000));
    ASSERT_EQ(text("h"), QStringLiteral("KO<Morning prayer>"));
    bool done = false;
    (void)webChooseThenMark(&s, QStringLiteral("ja"), &done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    // The heading reads JA<Morning prayer> and not JA<KO<Morning prayer>>: the page's own text was
    // sent again and not the Korean one.
    EXPECT_EQ(text("h"), QStringLiteral("JA<Morning prayer>"));
    EXPECT_TRUE(s.state().translated);
    EXPECT_EQ(Preferences::instance().getString(InAppBrowserScreen::kTargetPref), QStringLiteral("ja"));

    // While a run goes on, a choice is only stored.
    (void)s._translatePage(); // back to the original
    // The original has to be back first, because only then does the next _translatePage() start a
    // run instead of ending one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.state().translated; }, 60000));
    ai.setHolding(true);
    (void)s._translatePage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ai.held() == 2; }, 30000));
    (void)s._chooseTarget(QStringLiteral("en"));
    EXPECT_TRUE(s.state().translating);
    EXPECT_EQ(s._trTarget(), QStringLiteral("en"));
    // Five requests for Korean, five for Japanese and the two now held. Showing the original asked
    // for nothing, and the choice made during the run added none.
    EXPECT_EQ(ai.requests().size(), 2 + 5 + 5);
    ai.setHolding(false);
    ai.release();
    ASSERT_TRUE(waitForRun());
    EXPECT_EQ(text("h"), QStringLiteral("JA<Morning prayer>")) << "the running run keeps its target";
}

TEST_F(BrowserWeb, TheChooserListsEveryLanguage) {
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ko")}) {
        L10nService::instance().setLocaleByCode(lang);
        InAppBrowserScreen& s = open(QStringLiteral("texts.html"), QSize(900, 500));
        auto* target = s.findChild<QToolButton*>(QStringLiteral("inAppBrowserTarget"));
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->text(), localeFlag(QStringLiteral("ko")) + QStringLiteral(" KO"));
        QMenu* menu = target->menu();
        ASSERT_NE(menu, nullptr);
        // popup() returns at once, unlike exec(), so the test can go on to look at the open menu.
        menu->popup(target->mapToGlobal(QPoint(0, target->height())));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), kLocaleByCode().size());
        int i = 0;
        // The menu follows the order of the locale table, so action and table row are compared by
        // position. Each action carries the language code as its data, and only the present target
        // is checked.
        for (const LocaleInfo& info : kLocaleByCode()) {
            EXPECT_EQ(actions[i]->data().toString(), info.code);
            EXPECT_EQ(actions[i]->text(), localeFlag(info.code) + QStringLiteral("  ") + info.nativeName);
            EXPECT_EQ(actions[i]->isChecked(), info.code == QLatin1String("ko"));
            ++i;
        }
        saveShot(*menu, QStringLiteral("inapp_browser_chooser_%1.png").arg(lang));
        // Position 2 relies on the order of the locale table, which the loop above has just
        // compared with the menu.
        actions[2]->trigger(); // "ja"
        menu->close();
        EXPECT_EQ(s._trTarget(), QStringLiteral("ja"));
        EXPECT_EQ(target->text(), localeFlag(QStringLiteral("ja")) + QStringLiteral(" JA"));
        // The choice is a stored preference. Without this the second language would open with JA
        // and fail the check for the KO default.
        Preferences::instance().remove(InAppBrowserScreen::kTargetPref);
    }
}

TEST_F(BrowserWeb, TheFitScriptOnFiveThousandWideElements) {
    InAppBrowserScreen& s = open(QStringLiteral("many.html"), QSize(800, 600));
    EXPECT_TRUE(s.state().fitted);
    QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("document.documentElement.scrollWidth - document.documentElement.clientWidth")).toInt() <= 4,
                             60000);
    // Index 4999 is the last of the five thousand, so the script got through all of them and did
    // not stop part of the way.
    EXPECT_EQ(js(QStringLiteral("getComputedStyle(document.querySelectorAll('.w')[4999]).maxWidth")).toString(), QStringLiteral("100%"));
}

// The page's own widths, however it insists on them: a rule of its own layer, a rule more
// specific than any of ours, its inline !important, and a plain inline width.
TEST_F(BrowserWeb, TheFitWinsOverThePagesOwnImportantWidths) {
    // For !important rules the cascade turns the order of layers round: one inside @layer beats
    // one outside, so #lay would win over an ordinary added rule. Its min-width needs handling
    // too, since a min-width wins over any max-width. The other three stand for high specificity,
    // inline !important and plain inline style.
    WebPages::instance().write(
        QStringLiteral("insist.html"),
        "<!doctype html><html><head><title>Insist</title><style>"
        "@layer site{#lay{width:1500px!important;min-width:1500px!important}}"
        "html body div#spec.w{width:1500px!important;max-width:none!important}</style></head><body>"
        "<div id=lay>a layer of its own</div><div id=spec class=w>a specific rule</div>"
        "<div id=inl style=\"width:1500px!important\">inline and important</div>"
        "<div id=plain style=\"width:1500px\">inline</div></body></html>");
    InAppBrowserScreen& s = open(QStringLiteral("insist.html"), QSize(800, 600));
    EXPECT_TRUE(s.state().fitted);
    QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("document.documentElement.scrollWidth - document.documentElement.clientWidth")).toInt() <= 4,
                             60000);
    // The overflow of the page alone could hide a single element that is clipped, so each of the
    // four is measured against the view's width and asked for its computed max-width.
    for (const char* id : {"lay", "spec", "inl", "plain"}) {
        const QString width =
            QStringLiteral("document.getElementById('%1').getBoundingClientRect().width <= document.documentElement.clientWidth").arg(QLatin1String(id));
        EXPECT_TRUE(js(width).toBool()) << id;
        EXPECT_EQ(js(QStringLiteral("getComputedStyle(document.getElementById('%1')).maxWidth").arg(QLatin1String(id))).toString(),
                  QStringLiteral("100%"))
            << id;
    }
}

// A page whose policy refuses style sheets put in by a script is fitted all the same.
TEST_F(BrowserWeb, APageThatRefusesOurSheetIsFittedInline) {
    WebPages::instance().write(QStringLiteral("strict.css"), ".w{width:1500px}");
    QByteArray wide;
    for (int i = 0; i < 20; ++i) wide += "<div class=w>wide " + QByteArray::number(i) + "</div>";
    // The policy "style-src 'self'" lets the linked sheet from the same server apply but refuses a
    // style element put in by a script. Properties set through an element's style object are not
    // covered by it, which leaves that way open.
    WebPages::instance().write(QStringLiteral("strict.html"),
                               "<!doctype html><html><head><title>Strict</title>"
                               "<meta http-equiv=\"Content-Security-Policy\" content=\"style-src 'self'\">"
                               "<link rel=stylesheet href=\"strict.css\"></head><body>" + wide + "</body></html>");
    InAppBrowserScreen& s = open(QStringLiteral("strict.html"), QSize(800, 600));
    EXPECT_TRUE(s.state().fitted);
    QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("document.documentElement.scrollWidth - document.documentElement.clientWidth")).toInt() <= 4,
                             60000);
    // The last of the twenty: the inline way has to reach each element, where a sheet would need
    // only one rule.
    EXPECT_EQ(js(QStringLiteral("getComputedStyle(document.querySelectorAll('.w')[19]).maxWidth")).toString(), QStringLiteral("100%"));
}

TEST_F(BrowserWeb, PagesThatLoopOrNeverEndLeaveTheScreenUsable) {
    {
        // The screen is built by hand here so that the spy stands before show().
        screen = std::make_unique<InAppBrowserScreen>(WebPages::instance().url(QStringLiteral("loop")), QStringLiteral("Loop"));
        ASSERT_NE(webView(*screen), nullptr);
        QSignalSpy loaded(webPage(*screen), SIGNAL(loadFinished(bool)));
        screen->show();
        // The failed load may already be reported when this line is reached, so the count is
        // looked at before the wait.
        ASSERT_TRUE(loaded.count() > 0 || loaded.wait(60000));
        EXPECT_FALSE(loaded[0][0].toBool()) << "a redirect loop is a failed load";
        // A failed load also ends at 100 and takes the bar away; the screen does not stay in its
        // loading state.
        EXPECT_EQ(screen->state().progress, 100);
        EXPECT_FALSE(screen->findChild<QProgressBar*>(QStringLiteral("inAppBrowserProgress"))->isVisible());
    }
    {
        screen = std::make_unique<InAppBrowserScreen>(WebPages::instance().url(QStringLiteral("never")), QStringLiteral("Never"));
        ASSERT_NE(webView(*screen), nullptr);
        QSignalSpy loaded(webPage(*screen), SIGNAL(loadFinished(bool)));
        screen->show();
        // loadFinished never comes for this page, so the test waits for the first text to appear
        // in the document instead. The body may not exist yet, which the script allows for.
        QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("document.body ? document.body.innerText : ''")).toString().contains(QStringLiteral("begins")),
                                 30000);
        EXPECT_EQ(loaded.count(), 0);
        EXPECT_LT(screen->state().progress, 100);
        EXPECT_TRUE(screen->findChild<QProgressBar*>(QStringLiteral("inAppBrowserProgress"))->isVisible());
        // Its texts can be read while it loads.
        QSignalSpy ended(screen.get(), &InAppBrowserScreen::translationEnded);
        (void)screen->_translatePage();
        ASSERT_TRUE(ended.wait(60000));
        EXPECT_EQ(js(QStringLiteral("document.querySelector('p').textContent")).toString(), QStringLiteral("KO<begins>"));
    }
}

TEST_F(BrowserWeb, ALateAnswerEndsTheRunWithAMessage) {
    // A limit of 300 runs out long before the wait of 60000 below, while holding makes sure that
    // no answer comes in time.
    InAppBrowserScreen::setAiLimitForTests(300);
    ai.setHolding(true);
    InAppBrowserScreen& s = open(QStringLiteral("texts.html"));
    QSignalSpy ended(&s, &InAppBrowserScreen::translationEnded);
    (void)s._translatePage();
    ASSERT_TRUE(ended.wait(60000));
    InAppBrowserScreen::setAiLimitForTests(std::nullopt);
    EXPECT_FALSE(s.state().translating);
    EXPECT_FALSE(s.state().translated);
    // Exactly the two that were open when the limit ran out: neither was tried again and the other
    // three pieces were never asked.
    EXPECT_EQ(ai.requests().size(), 2) << "no piece is asked after the first late one";
    auto* bar = s.window()->findChild<TimedSnackBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->message(), QStringLiteral("Could not read this page: the AI answer came too late"));
    ai.setHolding(false);
    // The answers are let go only now, after the run has ended, to see that they change nothing in
    // the page.
    ai.release();
    QTRY_VERIFY_WITH_TIMEOUT(ai.held() == 0, 60000);
    js(QStringLiteral("1"));
    EXPECT_EQ(text("h"), QStringLiteral("Morning prayer")) << "a late answer is not written";
}

TEST_F(BrowserWeb, ANewPageEndsARunningTranslation) {
    ai.setHolding(true);
    InAppBrowserScreen& s = open(QStringLiteral("texts.html"));
    (void)s._translatePage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ai.held() == 2; }, 30000));
    // Kept to show that the reload moves the counter by exactly one, the same step as a stop by
    // the button.
    const int run = s.state().runCounter;
    QSignalSpy loaded(webPage(s), SIGNAL(loadFinished(bool)));
    s._runMore(QStringLiteral("reload"));
    ASSERT_TRUE(loaded.wait(30000));
    EXPECT_FALSE(s.state().translating);
    EXPECT_FALSE(s.state().translated);
    // The new page ends the run without a second call of _translatePage(), and the button offers a
    // translation again.
    EXPECT_EQ(s.state().runCounter, run + 1);
    ai.setHolding(false);
    ai.release();
    QTRY_VERIFY_WITH_TIMEOUT(ai.held() == 0, 60000);
    js(QStringLiteral("1"));
    EXPECT_EQ(text("h"), QStringLiteral("Morning prayer")) << "the old page's answers do not reach the new one";
    EXPECT_EQ(s.translateButtonText(), QStringLiteral("EI translate"));
}

TEST_F(BrowserWeb, ARunKeepsToItsCaps) {
    // The cap made small through the screen's own setting: 40 pieces and 72,000 characters.
    constexpr int kCap = 40;
    InAppBrowserScreen::setMaxPiecesForTests(kCap);
    // Puts the cap back on each way out of the test, also after a failed ASSERT, since the setting
    // is shared by all screens.
    struct CapBack {
        ~CapBack() { InAppBrowserScreen::setMaxPiecesForTests(std::nullopt); }
    } capBack;
    ASSERT_EQ(InAppBrowserScreen::maxPieces(), kCap);
    const QString paragraph = QStringLiteral("document.querySelectorAll('p')[%1].textContent");
    const struct {
        const char* page;
        // Indexes count from 0, so with a cap of 40 the paragraphs 0 to 39 are sent and the one at
        // index 40 is the first left alone. In huge.html the small paragraph at index 1 must still
        // be translated after the long one.
        int lastAt; // the paragraph after the cap's edge, and what it then says
        const char* last;
    } cases[] = {
        // 250 paragraphs: the first 40 go, the rest stay as they are.
        {"long.html", kCap, "Paragraph 40"},
        // A text of 400,000 characters, which the engine holds as nodes of 65,536: those past the
        // run's size are left out, none is sent longer than a piece, and what follows still goes.
        {"huge.html", 1, "KO<A small one.>"},
    };
    for (const auto& c : cases) {
        InAppBrowserScreen& s = open(QString::fromLatin1(c.page));
        const int before = int(ai.requests().size());
        QSignalSpy ended(&s, &InAppBrowserScreen::translationEnded);
        (void)s._translatePage();
        ASSERT_TRUE(ended.wait(120000)) << c.page;
        EXPECT_LE(s.state().piecesTotal, kCap) << c.page;
        // 40 - 40 / 5 is 32, so 33 to 40 pieces pass. The lower bound shows that the run really
        // filled its cap and did not give up early on the long text.
        EXPECT_GT(s.state().piecesTotal, kCap - kCap / 5) << c.page;
        EXPECT_EQ(int(ai.requests().size()) - before, s.state().piecesTotal) << c.page;
        // mid(before) leaves out the requests of the page before. Message 1 of a request is the
        // piece itself; message 0 holds the instructions.
        for (const auto& r : ai.requests().mid(before))
            EXPECT_LE(LocalAiServer::messageContent(r, 1).size(), InAppBrowserScreen::kMaxPiece);
        EXPECT_TRUE(js(paragraph.arg(0)).toString().startsWith(QStringLiteral("KO<"))) << c.page;
        EXPECT_EQ(js(paragraph.arg(c.lastAt)).toString(), QString::fromLatin1(c.last)) << c.page;
    }
}

TEST_F(BrowserWeb, EachNodeOfALongPageGetsItsOwnAnswer) {
    // More nodes than the page gives in its first read: those of the later read keep their places.
    InAppBrowserScreen& s = open(QStringLiteral("long.html"));
    QSignalSpy ended(&s, &InAppBrowserScreen::translationEnded);
    (void)s._translatePage();
    ASSERT_TRUE(ended.wait(120000));
    // The standing cap, as no test value is set here. The loop below expects a translation up to
    // this index and the untouched text from there on.
    const int sent = InAppBrowserScreen::kMaxPieces;
    EXPECT_EQ(s.state().piecesTotal, sent);
    EXPECT_EQ(s.state().piecesApplied, sent);
    const QStringList shown = js(QStringLiteral("Array.from(document.querySelectorAll('p'),function(p){return p.textContent;})")).toStringList();
    ASSERT_EQ(shown.size(), 250);
    for (int i = 0; i < shown.size(); ++i) {
        const QString original = QStringLiteral("Paragraph %1").arg(i);
        EXPECT_EQ(shown[i], i < sent ? QStringLiteral("KO<") + original + QLatin1Char('>') : original);
    }
    QStringList asked;
    for (const auto& r : ai.requests()) asked << LocalAiServer::messageContent(r, 1);
    // Two requests run side by side, so their order is not certain. Sorting both lists removes the
    // order but keeps duplicates, so a piece asked twice or left out still fails. Both must be
    // sorted as text, where "Paragraph 10" comes before "Paragraph 2".
    asked.sort();
    QStringList expected;
    for (int i = 0; i < sent; ++i) expected << QStringLiteral("Paragraph %1").arg(i);
    expected.sort();
    EXPECT_EQ(asked, expected) << "every piece is asked once";

    (void)s._translatePage();
    ASSERT_TRUE(ended.wait(60000));
    // The last translated paragraph comes from the later read, so this shows that its original was
    // kept under the right place too.
    EXPECT_EQ(js(QStringLiteral("document.querySelectorAll('p')[%1].textContent").arg(sent - 1)).toString(),
              QStringLiteral("Paragraph %1").arg(sent - 1));
}

TEST_F(BrowserWeb, TheOpenerPushesAWorkingBrowserThatItsCloseButtonLeaves) {
    DeskNavigator nav(new QLabel(QStringLiteral("home")));
    nav.resize(900, 700);
    nav.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&nav));
    // The opener gets only a widget that lies inside the navigator, here the home label, and has
    // to find its way to the navigator from there.
    openInAppBrowser(nav.widget(0), WebPages::instance().url(QStringLiteral("article.html")));
    // The depth leaves out the home widget: 1 means one page pushed on it, and 0 at the end means
    // only home is left.
    ASSERT_EQ(nav.depth(), 1);
    auto* page = qobject_cast<InAppBrowserScreen*>(nav.top());
    ASSERT_NE(page, nullptr);
    // No title was passed, so the host stands in for it, and it does so before the page has
    // loaded.
    EXPECT_EQ(page->title(), QStringLiteral("127.0.0.1"));
    ASSERT_NE(webView(*page), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(page->state().progress == 100 && webTitle(*page) == QStringLiteral("The Garden Letter"), 30000);
    page->findChild<QToolButton*>(QStringLiteral("inAppBrowserClose"))->click();
    // Polled, because the page may leave the stack only after the click has returned. `page` must
    // not be used after this.
    QTRY_VERIFY_WITH_TIMEOUT(nav.depth() == 0, 60000);
}

#include "inapp_browser_web_test.moc"
