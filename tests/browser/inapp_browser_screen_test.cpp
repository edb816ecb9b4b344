// The browser screen's parts that need no page: its target, its pieces, the addresses it lets
// through, and what it shows where no web view can be made (the offscreen platform gives none;
// the page itself is tested under Xvfb in tests/browser/web).
#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"
#include "ui/browser/inapp_browser_screen.h"
#include "ui/common/feedback/screen_error_panel.h"
#include "ui/desk/desk_navigator.h"
#include "services/shell/desk_tabs.h"
#include "ui/desk/vq_desk_openers.h"
#include "ui/desk/vq_desk_pages.h"

#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;

namespace {

// QDesktopServices calls its handler by slot name, so this has to be a QObject with a public slot
// named open that takes a QUrl. It only notes the addresses, and nothing reaches the desktop's own
// browser.
class IbsUrlCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

// Each test starts with empty in-memory preferences, the English interface and the error panel
// installed. The panel builder and the preferences are process-wide, so both are dropped again
// afterwards.
class InAppBrowserScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        installScreenErrorPanel();
    }
    void TearDown() override {
        setScreenErrorBuilder({});
        Preferences::setInstance(nullptr);
    }
};

} // namespace

TEST_F(InAppBrowserScreenTest, TargetFollowsTheChoiceElseTheInterface) {
    struct Case {
        const char* ui;
        std::optional<QString> stored;
        const char* target;
    };
    // A stored language wins, even English under a Korean interface. Without a usable choice the
    // interface language is the target, except that an English interface gives ko.
    const Case cases[] = {
        {"en", std::nullopt, "ko"},
        {"ja", std::nullopt, "ja"},
        {"ko", std::nullopt, "ko"},
        {"en", QStringLiteral("ja"), "ja"},
        {"ko", QStringLiteral("en"), "en"},
        // A value that names no language of the table is no choice.
        {"en", QStringLiteral("xx-nowhere"), "ko"},
    };
    for (const Case& c : cases) {
        // The preferences live through the whole loop, so a choice stored by an earlier row must
        // go before a row that expects none.
        Preferences::instance().remove(InAppBrowserScreen::kTargetPref);
        if (c.stored) Preferences::instance().setString(InAppBrowserScreen::kTargetPref, *c.stored);
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.ui));
        InAppBrowserScreen screen(QStringLiteral("https://a.org/"), QStringLiteral("A"));
        EXPECT_EQ(screen._trTarget(), QString::fromLatin1(c.target)) << c.ui << " " << c.stored.value_or(QStringLiteral("-")).toStdString();
    }
}

TEST_F(InAppBrowserScreenTest, ChoosingATargetStoresIt) {
    InAppBrowserScreen screen(QStringLiteral("https://a.org/"), QStringLiteral("A"));
    (void)screen._chooseTarget(QStringLiteral("ja"));
    EXPECT_EQ(screen._trTarget(), QStringLiteral("ja"));
    EXPECT_EQ(Preferences::instance().getString(InAppBrowserScreen::kTargetPref), QStringLiteral("ja"));
    // A second screen shares nothing with the first but the preferences, so it shows the choice
    // was stored and not merely kept in the first screen.
    InAppBrowserScreen next(QStringLiteral("https://b.org/"), QStringLiteral("B"));
    EXPECT_EQ(next._trTarget(), QStringLiteral("ja"));
}

TEST_F(InAppBrowserScreenTest, PiecesKeepWholeNodesWithinTheCaps) {
    const QString longText = QString(QStringLiteral("word ")).repeated(900); // 4,500 characters
    struct Case {
        QStringList texts;
        int maxPiece, maxPieces;
        QList<int> nodes;      // indexes of the nodes sent
        QList<int> pieceCount; // pieces of each
    };
    // A blank node is skipped but still counts in the numbering, hence nodes 0 and 2 in the first
    // row. In the third row "a" takes one piece and the long text needs three; 1 + 3 passes the
    // cap of 3, so sending stops there and "b" is not sent either, although it would fit. The run
    // of 4,000 letters is cut into three, since two pieces hold at most 3,600.
    const Case cases[] = {
        {{QStringLiteral("  Hello \n"), QStringLiteral("   "), QStringLiteral("World")}, 1800, 200, {0, 2}, {1, 1}},
        {{longText}, 1800, 200, {0}, {3}},
        // A node whose pieces would pass the cap is left whole for another day.
        {{QStringLiteral("a"), longText, QStringLiteral("b")}, 1800, 3, {0}, {1}},
        {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 1800, 2, {0, 1}, {1, 1}},
        // One word longer than a piece is cut where it must be.
        {{QString(4000, QLatin1Char('x'))}, 1800, 200, {0}, {3}},
    };
    for (const Case& c : cases) {
        const QList<WebTextNode> got = webTextPieces(c.texts, c.maxPiece, c.maxPieces);
        ASSERT_EQ(got.size(), c.nodes.size()) << c.texts.join(QLatin1Char('|')).left(40).toStdString();
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].index, c.nodes[i]);
            EXPECT_EQ(got[i].pieces.size(), c.pieceCount[i]);
            for (const QString& piece : got[i].pieces) {
                EXPECT_LE(piece.size(), c.maxPiece);
                EXPECT_FALSE(piece.trimmed().isEmpty());
            }
        }
    }
    // White space around a text is split off into lead and trail, so the piece holds only the
    // words and the node's own spacing is still known.
    const QList<WebTextNode> spaced = webTextPieces({QStringLiteral("\n  Hello \t")}, 1800, 200);
    ASSERT_EQ(spaced.size(), 1);
    EXPECT_EQ(spaced[0].lead, QStringLiteral("\n  "));
    EXPECT_EQ(spaced[0].trail, QStringLiteral(" \t"));
    EXPECT_EQ(spaced[0].pieces, QStringList{QStringLiteral("Hello")});
    // Nothing of a long text is lost between its pieces.
    const QList<WebTextNode> cut = webTextPieces({longText}, 1800, 200);
    // Joining with one space gives back the text because cuts fall at a space that belongs to
    // neither piece. A piece holds at most 360 of these words, as 360 * 5 - 1 = 1,799 characters,
    // so 900 words need three pieces.
    EXPECT_EQ(cut[0].pieces.join(QLatin1Char(' ')), longText.trimmed());
}

// Adding a list in two parts must give the same nodes and pieces as adding it at once, wherever
// the list is cut, including before its first and after its last text.
TEST_F(InAppBrowserScreenTest, TextsReadInPartsAreCutAsAllAtOnce) {
    const QString longText = QString(QStringLiteral("word ")).repeated(900); // 3 pieces of 1,800
    const QStringList texts = {QStringLiteral("a"), QStringLiteral("  "), longText, QStringLiteral(" b "), QStringLiteral("c"),
                               longText, QStringLiteral("d")};
    // The seven texts make 1 + 0 + 3 + 1 + 1 + 3 + 1 = 10 pieces. A cap of 200 takes them all, 6
    // stops at the second long text, 5 stops at "c", 4 stops at " b ", and 1 takes only the first
    // "a".
    for (const int cap : {200, 6, 5, 4, 1}) {
        const QList<WebTextNode> whole = webTextPieces(texts, 1800, cap);
        for (qsizetype cut = 0; cut <= texts.size(); ++cut) {
            QList<WebTextNode> parts;
            // The count is carried from the first call into the second, so the cap holds for both
            // parts together.
            int count = 0;
            // The second part is added only if the first call returns true; once the cap has
            // stopped the first part, shorter texts of the second must not slip in behind the
            // refused one. Passing cut as the starting index keeps the node numbers those of the
            // full list.
            if (addWebTextPieces(parts, count, texts.mid(0, cut), 0, 1800, cap))
                (void)addWebTextPieces(parts, count, texts.mid(cut), int(cut), 1800, cap);
            const auto why = QStringLiteral("cap %1, cut after %2").arg(cap).arg(cut).toStdString();
            ASSERT_EQ(parts.size(), whole.size()) << why;
            int pieces = 0;
            for (int i = 0; i < parts.size(); ++i) {
                EXPECT_EQ(parts[i].index, whole[i].index) << why;
                EXPECT_EQ(parts[i].pieces, whole[i].pieces) << why;
                EXPECT_EQ(parts[i].lead, whole[i].lead) << why;
                EXPECT_EQ(parts[i].trail, whole[i].trail) << why;
                pieces += int(parts[i].pieces.size());
            }
            EXPECT_EQ(count, pieces) << why;
        }
    }
}

TEST_F(InAppBrowserScreenTest, PageTextsAreReadOnlyFromAnArrayOfStrings) {
    // An empty array is a valid answer and gives an empty list, while an object, a bare string, a
    // cut-off array, empty input or markup gives no value at all. In the mixed array "e" stays at
    // index 4, because the number, the null and the object before it each keep a place.
    const struct {
        const char* json;
        std::optional<QStringList> texts;
    } cases[] = {
        {R"(["a"," b ",""])", QStringList{QStringLiteral("a"), QStringLiteral(" b "), QString()}},
        // Indexes stay the page's: what is no string is an empty text in its place.
        {R"(["a",1,null,{"x":"y"},"e"])", QStringList{QStringLiteral("a"), QString(), QString(), QString(), QStringLiteral("e")}},
        {R"([])", QStringList{}},
        {R"({"0":"a"})", std::nullopt},
        {R"("a")", std::nullopt},
        {R"(["a")", std::nullopt},
        {"", std::nullopt},
        {"<html>", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(webTextsFromJson(QByteArray(c.json)), c.texts) << c.json;
}

TEST_F(InAppBrowserScreenTest, OnlyWebAddressesCount) {
    const struct {
        const char* url;
        bool web;
    } cases[] = {
        {"https://a.org/x", true},   {"http://127.0.0.1:8080/", true}, {"HTTPS://A.ORG/", true},
        {"file:///etc/passwd", false}, {"javascript:alert(1)", false},  {"https://javascript:alert(1)", false},
        {"data:text/html,hi", false},  {"ftp://a.org/", false},          {"http:///nohost", false},
        {"about:blank", false},
    };
    for (const auto& c : cases) EXPECT_EQ(InAppBrowserScreen::isWebAddress(QUrl(QString::fromLatin1(c.url))), c.web) << c.url;
}

TEST_F(InAppBrowserScreenTest, FitScriptCarriesItsForce) {
    // The flag travels as the argument of a function that is called on the spot, 1 for true and 0
    // for false, so the ending of the script is enough to tell the two apart.
    EXPECT_TRUE(InAppBrowserScreen::fitScript(true).endsWith(QStringLiteral("})(1)")));
    EXPECT_TRUE(InAppBrowserScreen::fitScript(false).endsWith(QStringLiteral("})(0)")));
    EXPECT_FALSE(InAppBrowserScreen::fitScript(true).contains(QStringLiteral("FORCE")));
}

TEST_F(InAppBrowserScreenTest, OpenInBrowserHandsOnlyWebAddressesOut) {
    IbsUrlCatcher catcher;
    // The schemes that must be refused get the catcher too. An address let through by mistake is
    // then counted here, instead of being passed to the system and missed by the test.
    for (const char* scheme : {"http", "https", "file", "javascript", "ftp"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    const struct {
        const char* address;
        bool opened;
    } cases[] = {
        {"https://tavir.org/a", true},
        {"http://tavir.org/b", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://files.example/", false},
    };
    for (const auto& c : cases) {
        catcher.opened.clear();
        InAppBrowserScreen screen(QString::fromLatin1(c.address), QStringLiteral("T"));
        screen._runMore(QStringLiteral("out"));
        EXPECT_EQ(catcher.opened.size(), c.opened ? 1 : 0) << c.address;
        if (c.opened && !catcher.opened.isEmpty()) {
            EXPECT_EQ(catcher.opened[0], QUrl(QString::fromLatin1(c.address)));
        }
    }
    // The catcher is a local object, so every scheme registered above is released before it is
    // destroyed.
    for (const char* scheme : {"http", "https", "file", "javascript", "ftp"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

TEST_F(InAppBrowserScreenTest, WithoutAViewTheErrorPanelShowsAndEscLeaves) {
    ASSERT_TRUE(InAppBrowserScreen::webViewUnavailable()) << "this program runs on the offscreen platform";
    const QString shots = test::screenshotFolder();
    QDir().mkpath(shots);
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ko")}) {
        L10nService::instance().setLocaleByCode(lang);
        DeskNavigator nav(new QLabel(QStringLiteral("home")));
        nav.resize(480, 640);
        nav.show();
        auto* screen = new InAppBrowserScreen(QStringLiteral("https://tavir.org/"), QStringLiteral("Tavir"));
        (void)nav.push(screen);
        // Without a web view the screen has neither a view nor a controller in its state, so the
        // calls made on it further down run with both null.
        EXPECT_EQ(screen->viewWidget(), nullptr);
        EXPECT_EQ(screen->state()._c, nullptr);
        auto* panel = screen->findChild<ScreenErrorPanel*>();
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->errorText().contains(QStringLiteral("offscreen"))) << panel->errorText().toStdString();
        // The toolbar is not built in this state; leaving by mouse depends on the close button
        // looked up below.
        EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("inAppBrowserToolbar")), nullptr);
        EXPECT_TRUE(screen->grab().save(shots + QStringLiteral("/inapp_browser_error_%1.png").arg(lang)));
        // The screen's buttons do nothing harmful without a page.
        screen->_fitNow();
        screen->_toggleReader();
        screen->_fitOriginal();
        screen->_runMore(QStringLiteral("reload"));
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // The key event goes straight to the screen, so the test does not depend on which widget
        // has the focus. Leaving may finish only after further events, hence the wait of up to
        // five seconds for depth 0.
        QCoreApplication::sendEvent(screen, &esc);
        ASSERT_TRUE(QTest::qWaitFor([&] { return nav.depth() == 0; }, 5000));
        // And by its close button, as a desk tab's page.
        vqDeskNavKey().attach(&nav);
        // The call is given no navigator; it finds the one attached just above, which is why the
        // page turns up as nav.top().
        vqDeskOpenWebTab(QStringLiteral("https://tavir.org/"), QStringLiteral("Tavir"));
        ASSERT_EQ(nav.depth(), 1);
        ASSERT_NE(qobject_cast<InAppBrowserScreen*>(nav.top()), nullptr);
        auto* close = nav.top()->findChild<QToolButton*>(QStringLiteral("inAppBrowserClose"));
        ASSERT_NE(close, nullptr);
        close->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return nav.depth() == 0; }, 5000));
        // nav ends with this round of the loop, so it is detached first; otherwise the shared key
        // would still refer to a destroyed navigator.
        vqDeskNavKey().attach(nullptr);
        // The tab list and the selection outlive nav. Emptying them keeps the English round's tab
        // out of the Korean round and out of later tests.
        vqTabs().setValue({});
        vqTabSel().setValue(std::nullopt);
    }
}

TEST_F(InAppBrowserScreenTest, DeskTabsShowTheBrowser) {
    // This fixture does not replace the page factory, so the registered one runs here. The widget
    // it returns has no parent, and the unique_ptr deletes it.
    std::unique_ptr<QWidget> page(vqDeskPages().inAppBrowser(QStringLiteral("https://tavir.org/x"), QStringLiteral("Tavir")));
    auto* screen = qobject_cast<InAppBrowserScreen*>(page.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->address(), QStringLiteral("https://tavir.org/x"));
    EXPECT_EQ(screen->title(), QStringLiteral("Tavir"));
    EXPECT_EQ(screen->statusText(), QStringLiteral("tavir.org"));
}

#include "inapp_browser_screen_test.moc"
