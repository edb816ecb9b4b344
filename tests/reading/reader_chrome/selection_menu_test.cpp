/*
 * Checks the menu for selected text, from its entries and their actions to the toolbar that shows
 * them, and the opener that external links pass through. wqmSelectionItems turns options and a
 * selection into a list of items; the tests press items by their label key and look at what was
 * recorded. The Links fixture replaces the steps that would leave the program, opening an address
 * and asking the user, with lists. The opener, the preferences, the language and the clipboard are
 * shared by the whole process, so SetUp prepares most of them and TearDown removes the callbacks.
 */
#include "platform/plugin_registry.h"
#include "support/fake_plugins.h"
#include "platform/preferences.h"
#include "platform/share_sheet_plugin.h"
#include "services/settings/l10n_service.h"
#include "support/temp_home.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/selection/wqm_selection_menu.h"
#include "util/safe_link.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPromise>
#include <stdexcept>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "support/qtry.h"

using namespace zelvora;

namespace {

// Labels are looked up, not written out, so comparisons hold in whichever language an earlier test
// left in the shared service.
QString tr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// Records what would have gone to the browser and what would have been asked.
class Links : public ::testing::Test {
  protected:
    void SetUp() override {
        // Preferences held in memory start empty, so lookups use their default hosts and nothing
        // carries over from test to test.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        ExternalLinkOpener::instance().setOpener([this](const QUrl& url) {
            opened << url.toString(QUrl::FullyEncoded);
            // True stands for a link that was opened; a test that needs a failure installs an
            // opener returning false.
            return true;
        });
        ExternalLinkOpener::instance().setAsker([this](QWidget*, const QString& link) { asked << link; });
        // A known text, by which a test can tell that nothing wrote to the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    // The opener outlives the fixture and its callbacks hold this, so they must be removed before
    // the fixture is destroyed.
    void TearDown() override {
        ExternalLinkOpener::instance().setOpener({});
        ExternalLinkOpener::instance().setAsker({});
    }

    // Works on a copy of the options, so a test can change its own and build a second list. The
    // selection and the hide callback are overwritten here, whatever the caller set.
    QList<WqmButtonItem> items(const QString& text, WqmSelectionOptions o = {}) {
        o.selectedText = text;
        o.hide = [this] { ++hidden; };
        return wqmSelectionItems(o);
    }
    // Returns the first item with the translated label, or null. Items without a label of their
    // own, such as the platform's, are never found. The pointer leads into list and is good only
    // as long as the list lives.
    static const WqmButtonItem* find(const QList<WqmButtonItem>& list, const char* key) {
        for (const WqmButtonItem& item : list)
            if (item.label && *item.label == tr(key)) return &item;
        return nullptr;
    }
    void press(const QList<WqmButtonItem>& list, const char* key) {
        const WqmButtonItem* item = find(list, key);
        // A missing item ends this helper before the null pointer is used, and names the key.
        ASSERT_NE(item, nullptr) << key;
        item->onPressed();
    }

    QStringList opened;
    QStringList asked;
    int hidden = 0;
};

TEST(SafeLink, onlyWebAndMailLinksPass) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"http://example.org/a?b=c", true},
        {"https://example.org", true},
        {"HTTPS://Example.org/x", true},
        {"  https://example.org/padded  ", true},
        {"mailto:someone@example.org", true},
        {"javascript:alert(1)", false},
        {"JavaScript:alert(1)", false},
        {"file:///usr/bin/xterm", false},
        {"file:///home/user/run.desktop", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"ftp://example.org/file", false},
        {"smb://server/share", false},
        {"qrv://doc/abc", false},
        {"www.example.org", false},
        {"/etc/passwd", false},
        {"http:///nohost", false},
        {"https://", false},
        {"mailto:", false},
        {"", false},
    };
    for (const auto& [link, safe] : cases) {
        EXPECT_EQ(safeLinkTarget(QString::fromUtf8(link)).has_value(), safe) << link;
    }
}

TEST_F(Links, unsafeLinksAreAskedAboutAndNeverOpened) {
    auto& opener = ExternalLinkOpener::instance();
    for (const char* link :
         {"javascript:alert(1)", "file:///usr/bin/xterm", "vnd.ms-excel:x", "relative/path"}) {
        // The outcome tells the caller that a question was put, not how it was answered.
        EXPECT_EQ(opener.open(nullptr, QString::fromLatin1(link)), ExternalLinkOutcome::asked) << link;
    }
    // The question gets each link as it was written, in order.
    EXPECT_EQ(asked, QStringList({"javascript:alert(1)", "file:///usr/bin/xterm", "vnd.ms-excel:x",
                                  "relative/path"}));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(opener.open(nullptr, QStringLiteral("https://example.org/x")), ExternalLinkOutcome::opened);
    EXPECT_EQ(opener.open(nullptr, QUrl(QStringLiteral("mailto:a@example.org"))),
              ExternalLinkOutcome::opened);
    EXPECT_EQ(opened, QStringList({"https://example.org/x", "mailto:a@example.org"}));
    // The link is fine but the opener reports failure, which is an outcome of its own.
    opener.setOpener([](const QUrl&) { return false; });
    EXPECT_EQ(opener.open(nullptr, QStringLiteral("http://example.org")), ExternalLinkOutcome::failed);
}

TEST_F(Links, defaultQuestionOffersToCopyTheLinkAndOpensNothing) {
    // Without an asker the opener falls back to its own message box.
    ExternalLinkOpener::instance().setAsker({});
    QWidget context;
    context.show();
    // Returns while the box is still open, so the test can look at it and press its button.
    ExternalLinkOpener::instance().open(&context, QStringLiteral("file:///bin/sh"));
    QMessageBox* box = context.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QStringLiteral("file:///bin/sh")));
    // The copy button is found by its role, which does not depend on the language.
    QAbstractButton* copy = nullptr;
    for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::AcceptRole) copy = b;
    ASSERT_NE(copy, nullptr);
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "file:///bin/sh");
    // The recording opener from SetUp is still in place, so an opened link would be listed.
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(Links, itemsComeInOrderAndDropOtherPlatformItems) {
    QStringList ran;
    WqmSelectionOptions o;
    // Stand for the items a platform offers for a text field. Each records its type number when
    // run.
    for (auto type : {WqmButtonType::cut, WqmButtonType::copy, WqmButtonType::paste, WqmButtonType::selectAll,
                      WqmButtonType::share}) {
        o.defaults.append(
            WqmButtonItem{std::nullopt, [&ran, type] { ran << QString::number(int(type)); }, type});
    }
    o.extra.append(WqmButtonItem{tr("wqmBookmark"), [&] { ran << "bookmark"; }, WqmButtonType::custom});
    o.inAppSearch = [&](const QString& t) { ran << "search:" + t; };
    const auto list = items(QStringLiteral("  grace  "), o);
    QStringList labels;
    for (const auto& item : list)
        labels << wqmToolbarLabel(item);
    // Copy and select all stay; cut, paste and the platform's share are dropped. Then come the
    // extra items, the search inside the app, six lookups and the menu's own share entry, eleven
    // in all.
    EXPECT_EQ(labels, QStringList({tr("wqmSelCopy"), tr("wqmSelSelectAll"), tr("wqmBookmark"),
                                   tr("wqmIntelligentSearch"), tr("ctxSearchGoogle"), tr("ctxSearchNaver"),
                                   tr("ctxSearchTavirLib"), tr("ctxSearchTavirOrg"), tr("ctxSearchOcean"),
                                   tr("ctxGoogleTranslate"), tr("wqmShare")}));
    EXPECT_EQ(list[0].type, WqmButtonType::copy);
    press(list, "wqmIntelligentSearch");
    // The action gets the selection without its spaces. Nothing else has run, so building the list
    // triggers no action.
    EXPECT_EQ(ran, QStringList{"search:grace"});
    EXPECT_EQ(hidden, 1);

    // Now all five platform items stay, in their order and ahead of the rest.
    o.keepAllDefaults = true;
    o.inAppSearch = {};
    const auto all = items(QStringLiteral("grace"), o);
    // Five defaults, one extra, and seven for the six lookups and share. Without a search callback
    // that entry is left out.
    EXPECT_EQ(all.size(), 5 + 1 + 7);
    EXPECT_EQ(all[0].type, WqmButtonType::cut);
    EXPECT_EQ(find(all, "wqmIntelligentSearch"), nullptr);
}

TEST_F(Links, lookupsOpenTheirAddressesWithTheTextFormEncoded) {
    // The translation address carries the interface language, so it has to be fixed here.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // A space, an ampersand and a plus, each with a meaning of its own in a query. Left as they
    // are, & would cut the text short and + would be read as a space.
    const auto list = items(QStringLiteral("  love & unity+1  "));
    const char* keys[] = {"ctxSearchGoogle",   "ctxSearchNaver", "ctxSearchTavirLib",
                          "ctxSearchTavirOrg", "ctxSearchOcean", "ctxGoogleTranslate"};
    for (const char* key : keys)
        press(list, key);
    // Default hosts, the same ones the items use while the preferences are empty.
    const WqmLookupHosts h;
    // Spaces turn into + and the other two into %26 and %2B. Three of the addresses carry no text
    // at all.
    EXPECT_EQ(opened, QStringList({
                          "https://" + h.google + "/search?q=love+%26+unity%2B1",
                          "https://" + h.naver + "/search.naver?query=love+%26+unity%2B1",
                          "https://" + h.tavirLib + "/search",
                          "https://" + h.tavirOrg + "/library/",
                          "https://" + h.ocean + "/catalog/",
                          "https://" + h.translate + "/?sl=auto&tl=en&op=translate&text=love+%26+unity%2B1",
                      }));
    // Each of the six lookups also closes the menu.
    EXPECT_EQ(hidden, 6);
    // The pages without a query got the text on the clipboard first.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "love & unity+1");
}

TEST_F(Links, translationTargetsTheInterfaceLanguageUpToItsRegion) {
    // The part from the underscore on is dropped, so zh_TW asks for zh.
    for (const auto& [code, target] :
         std::vector<std::pair<QString, QString>>{{"ko", "ko"}, {"en", "en"}, {"zh_TW", "zh"}}) {
        EXPECT_EQ(wqmLookupUrl(WqmLookup::translate, "a b", WqmLookupHosts{}, code).query(QUrl::FullyEncoded),
                  "sl=auto&tl=" + target + "&op=translate&text=a+b")
            << code.toStdString();
    }
}

TEST_F(Links, copyFirstLookupsPutTheTextOnTheClipboardBeforeOpening) {
    QString clipboardWhenOpened;
    ExternalLinkOpener::instance().setOpener([&](const QUrl&) {
        // Read at the moment of opening, because a look at the clipboard afterwards could not tell
        // which step came first.
        clipboardWhenOpened = QGuiApplication::clipboard()->text();
        return true;
    });
    const auto list = items(QStringLiteral("Word of God"));
    press(list, "ctxSearchOcean");
    EXPECT_EQ(clipboardWhenOpened, "Word of God");
    press(list, "ctxSearchGoogle");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Word of God");
}

TEST_F(Links, emptyOrBlankSelectionOnlyHides) {
    int searched = 0;
    WqmSelectionOptions o;
    o.inAppSearch = [&](const QString&) { ++searched; };
    // Text made only of spaces, tabs and line breaks is trimmed to nothing and treated like an
    // empty selection.
    for (const QString& text : {QString(), QStringLiteral("   \n\t ")}) {
        hidden = 0;
        // The entries are still listed for an empty selection; it is their actions that do nothing
        // but hide the menu.
        const auto list = items(text, o);
        for (const char* key :
             {"wqmIntelligentSearch", "ctxSearchGoogle", "ctxSearchNaver", "ctxSearchTavirLib",
              "ctxSearchTavirOrg", "ctxSearchOcean", "ctxGoogleTranslate", "wqmShare"})
            press(list, key);
        // One hide for each of the eight entries pressed, counted afresh for each text.
        EXPECT_EQ(hidden, 8);
    }
    EXPECT_EQ(searched, 0);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST_F(Links, hostsComeFromPreferencesAndBadHostsAreIgnored) {
    auto& prefs = Preferences::instance();
    prefs.setString(QStringLiteral("wqm_lookup_host_google"), QStringLiteral("search.example.org"));
    // A slash or question mark in a host would change the path and query of the address built from
    // it. Such a value is not repaired; the default host is used.
    prefs.setString(QStringLiteral("wqm_lookup_host_naver"), QStringLiteral("evil.example/../x?"));
    // Text before an @ would be read as a user name, with the host only after it.
    prefs.setString(QStringLiteral("wqm_lookup_host_ocean"), QStringLiteral("a@b.example"));
    const WqmLookupHosts hosts = WqmLookupHosts::fromPreferences();
    EXPECT_EQ(hosts.google, "search.example.org");
    EXPECT_EQ(hosts.naver, WqmLookupHosts{}.naver);
    EXPECT_EQ(hosts.ocean, WqmLookupHosts{}.ocean);
    // The items are built with plain options, so the changed host must come from the preferences.
    const auto list = items(QStringLiteral("x"));
    press(list, "ctxSearchGoogle");
    EXPECT_EQ(opened, QStringList{"https://search.example.org/search?q=x"});
}

TEST_F(Links, translationSeamTakesTheTextInsteadOfTheWebPage) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    QStringList got;
    WqmSelectionOptions o;
    // With this callback set, the translate entry passes on the text and the target language and
    // opens no page.
    o.translate = [&](const QString& text, const QString& target) { got << text << target; };
    // The temporary list lives until the end of this statement, long enough for the item found in
    // it.
    press(items(QStringLiteral(" light "), o), "ctxGoogleTranslate");
    EXPECT_EQ(got, QStringList({"light", "ko"}));
    EXPECT_TRUE(opened.isEmpty());
}

// ------------------------------------------------------------ share


TEST_F(Links, shareHandsTheTrimmedTextToTheShareSheet) {
    auto* sheet = new test::RecordingShareSheet;
    PluginRegistry::instance().registerPlugin(sheet);
    QWidget context;
    context.resize(300, 200);
    context.show();
    WqmSelectionOptions o;
    o.shareContext = &context;
    press(items(QStringLiteral("  the light of unity "), o), "wqmShare");
    // The request may arrive only after the event loop has run, so the test waits for it.
    QTRY_COMPARE_WITH_TIMEOUT(sheet->requests.size(), 1, 1000);
    EXPECT_EQ(sheet->requests[0].text, "the light of unity");
    EXPECT_TRUE(sheet->requests[0].paths.isEmpty());
    EXPECT_EQ(hidden, 1);
    // A share that succeeds shows no message.
    EXPECT_TRUE(context.findChildren<TimedSnackBar*>().isEmpty());

    // Without a context: no snack bar anywhere, even when the sheet fails.
    sheet->fail = true;
    press(items(QStringLiteral("again")), "wqmShare");
    QTRY_COMPARE_WITH_TIMEOUT(sheet->requests.size(), 2, 1000);
    // Gives a late failure reply time to arrive before checking that nothing was shown.
    QTest::qWait(5);
    EXPECT_TRUE(context.findChildren<TimedSnackBar*>().isEmpty());

    // With one, the failure is shown there.
    press(items(QStringLiteral("again"), o), "wqmShare");
    QTRY_COMPARE_WITH_TIMEOUT(context.findChildren<TimedSnackBar*>().size(), 1, 1000);
    // The message includes the error text that came from the sheet.
    EXPECT_TRUE(context.findChild<TimedSnackBar*>()->message().contains(QStringLiteral("sheet broke")));
}

// ------------------------------------------------------------ toolbar

TEST(ToolbarFace, iconAndColourByTypeThenLabel) {
    // An item and the icon and colour its button should have.
    struct Case {
        WqmButtonItem item;
        const char* icon;
        // Written without alpha, which QColor ignores when it is built from a QRgb; the colour is
        // opaque.
        QRgb color;
    };
    // An item with the custom type, so that only its translated label can decide the face.
    const auto labelled = [](const char* key) { return WqmButtonItem{tr(key), {}, WqmButtonType::custom}; };
    // Known types decide first, then known labels. Whatever matches neither, such as the lookUp
    // type or the label B, gets the grey chevron.
    const std::vector<Case> cases = {
        {{std::nullopt, {}, WqmButtonType::cut}, "content_cut", 0x455A64},
        {{std::nullopt, {}, WqmButtonType::copy}, "content_copy", 0x455A64},
        {{std::nullopt, {}, WqmButtonType::paste}, "content_paste", 0x455A64},
        {{std::nullopt, {}, WqmButtonType::selectAll}, "select_all", 0x455A64},
        {{std::nullopt, {}, WqmButtonType::share}, "ios_share", 0x1D6073},
        {{std::nullopt, {}, WqmButtonType::lookUp}, "chevron_right", 0x78909C},
        // The type wins over a label that names another row.
        {{tr("wqmHlPink"), {}, WqmButtonType::copy}, "content_copy", 0x455A64},
        {labelled("wqmHlYellow"), "circle", 0xFFD54F},
        {labelled("wqmHlGreen"), "circle", 0x81C784},
        {labelled("wqmHlBlue"), "circle", 0x64B5F6},
        {labelled("wqmHlPink"), "circle", 0xF48FB1},
        {labelled("wqmHlErase"), "format_color_reset_outlined", 0x8D6E63},
        {labelled("wqmBookmark"), "bookmark_add_outlined", 0xE07A1F},
        {labelled("wqmIntelligentSearch"), "manage_search", 0x6A1B9A},
        {labelled("ctxSearchGoogle"), "travel_explore", 0x1A73E8},
        {labelled("ctxSearchNaver"), "search", 0x03C75A},
        {labelled("ctxSearchTavirLib"), "menu_book", 0x1D6073},
        {labelled("ctxSearchTavirOrg"), "public", 0x1D6073},
        {labelled("ctxSearchOcean"), "water", 0x0277BD},
        {labelled("ctxGoogleTranslate"), "translate", 0x1A73E8},
        {labelled("wqmShare"), "ios_share", 0x1D6073},
        {{QStringLiteral("B"), {}, WqmButtonType::custom}, "chevron_right", 0x78909C},
    };
    for (const Case& c : cases) {
        const WqmToolbarFace face = wqmToolbarFace(c.item);
        EXPECT_EQ(face.icon, QString::fromLatin1(c.icon)) << c.icon;
        EXPECT_EQ(face.color, QColor(c.color)) << c.icon;
    }
}

TEST_F(Links, toolbarButtonsRunTheirItemsAndAScreenshotIsSaved) {
    QWidget context;
    context.resize(900, 400);
    context.show();
    QStringList ran;
    WqmSelectionOptions o;
    o.defaults = {WqmButtonItem{std::nullopt, [&] { ran << "copy"; }, WqmButtonType::copy}};
    for (const char* key :
         {"wqmBookmark", "wqmHlYellow", "wqmHlGreen", "wqmHlBlue", "wqmHlPink", "wqmHlErase"}) {
        // Copied into the action, which runs long after this pass of the loop.
        const QString k = QString::fromLatin1(key);
        o.extra.append(WqmButtonItem{tr(key), [&ran, k] { ran << k; }, WqmButtonType::custom});
    }
    o.inAppSearch = [](const QString&) {};
    const auto list = items(QStringLiteral("grace"), o);
    WqmSelectionToolbar* bar =
        wqmToolbar(&context, {context.mapToGlobal(QPoint(450, 200)), std::nullopt}, list);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar));
    // There is one button for each item, at the same index, even for items that do not fit and are
    // not shown.
    ASSERT_EQ(bar->buttons().size(), list.size());
    bar->buttons()[0]->click();
    // Index 0 is copy, 1 the bookmark and 2 the yellow highlight.
    bar->buttons()[2]->click();
    EXPECT_EQ(ran, QStringList({"copy", "wqmHlYellow"}));
    // Counted from the end: the six lookups and share are the last seven items, and this lookup is
    // the first of them. click() also works on a button that is not visible.
    bar->buttons()[list.size() - 7]->click(); // the Google lookup
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].contains(QStringLiteral("/search?q=grace")));

    const QString folder = test::screenshotFolder();
    QDir().mkpath(folder);
    ASSERT_TRUE(bar->grab().save(folder + QStringLiteral("/reader_chrome_selection_menu.png")));
    bar->close();
}


// A toolbar never reaches past its window: what does not fit is listed, in order, in the menu of
// its last button, and every entry runs its action from wherever it is.
TEST_F(Links, toolbarFitsItsWindowAndEveryEntryIsReachable) {
    // A window width and a number of entries, with whether they are too many for one row.
    struct Case {
        const char* name;
        int hostWidth;
        int entries;
        bool overflows;
    };
    const Case cases[] = {
        {"a desktop window", 1400, 16, true},
        {"a narrow window", 600, 16, true},
        {"few entries fit whole", 600, 3, false},
        {"room for the overflow button only", 110, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        host.resize(c.hostWidth, 300);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QStringList ran;
        QStringList labels;
        QList<WqmButtonItem> entries;
        for (int i = 0; i < c.entries; ++i) {
            // One label with an ampersand: a menu must show it as written.
            const QString label = i == c.entries - 1 ? QStringLiteral("Prayer & Meditation")
                                                     : QStringLiteral("Entry %1").arg(i + 1);
            labels << label;
            entries.append(WqmButtonItem{label, [&ran, label] { ran << label; }, WqmButtonType::custom});
        }
        // The anchor is 20 pixels from the right edge, so a bar simply centred on it would stick
        // out of the window.
        WqmSelectionToolbar* bar =
            wqmToolbar(&host, {host.mapToGlobal(QPoint(c.hostWidth - 20, 200)), std::nullopt}, entries);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bar));
        // The host's area on the screen, which the places of the bar and its buttons are compared
        // with.
        const QRect window(host.mapToGlobal(QPoint(0, 0)), host.size());
        EXPECT_TRUE(window.contains(bar->geometry())) << "bar " << bar->geometry().x() << "+"
                                                      << bar->geometry().width() << " in " << window.x() << "+"
                                                      << window.width();
        const QList<QAbstractButton*> buttons = bar->buttons();
        ASSERT_EQ(buttons.size(), c.entries);
        // Entries up to this index have a visible button and the rest appear in the menu; it may
        // be 0.
        const int shown = bar->shownCount();
        EXPECT_EQ(bar->overflowButton()->isVisible(), c.overflows);
        EXPECT_EQ(shown < c.entries, c.overflows);
        for (int i = 0; i < c.entries; ++i) {
            EXPECT_EQ(buttons[i]->isVisible(), i < shown) << i;
            if (i >= shown) continue;
            EXPECT_TRUE(window.contains(QRect(buttons[i]->mapToGlobal(QPoint(0, 0)), buttons[i]->size()))) << i;
            // Clicked from left to right, so ran begins with the labels shown, in their order.
            QTest::mouseClick(buttons[i], Qt::LeftButton);
        }
        if (c.overflows) {
            QAbstractButton* more = bar->overflowButton();
            EXPECT_TRUE(window.contains(QRect(more->mapToGlobal(QPoint(0, 0)), more->size())));
            EXPECT_EQ(more->toolTip(), tr("commonMore"));
            QTest::mouseClick(more, Qt::LeftButton);
            QMenu* menu = nullptr;
            // The menu may appear some time after the click, so the search is repeated until it is
            // found and visible.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                return (menu = bar->findChild<QMenu*>(QStringLiteral("wqmSelectionOverflow"))) &&
                       menu->isVisible();
            },
                2000));
            QStringList listed;
            for (QAction* action : menu->actions()) {
                // In menu text a single & marks a shortcut letter and && stands for a plain &.
                // iconText undoes this, so the label comes back as written only if the menu
                // doubled its ampersand.
                listed << action->iconText();
                // Runs the hidden entries after the shown ones, which makes ran equal to the full
                // list in the end.
                action->trigger();
            }
            // Exactly the entries without a visible button. With none shown, mid(0) is the whole
            // list.
            EXPECT_EQ(listed, labels.mid(shown));
            menu->close();
        }
        EXPECT_EQ(ran, labels) << "every entry ran once, in order";
        bar->close();
        // Objects waiting for deleteLater are destroyed now, while host and ran, which the actions
        // refer to, still exist. Otherwise they would remain until an event loop got to them,
        // perhaps during the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
