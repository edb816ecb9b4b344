/*
 * Checks which address and title reach the browser page when a link is opened, with and without a
 * desk tab opener. The fixture swaps the page factory in vqDeskPages() for one that records its
 * arguments and returns a plain label, so each pushed page can be compared by value. Where a desk
 * opener is present its hook records the call instead, and the navigator's depth tells how many
 * pages were really pushed.
 */
#include "platform/preferences.h"
#include "support/fake_openers.h"
#include "support/qstring_print.h"
#include "ui/browser/inapp_browser_open.h"
#include "ui/desk/desk_navigator.h"
#include "ui/desk/vq_desk_pages.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;

namespace {

struct IbOpened {
    QString address;
    QString title;
};

class InAppBrowserOpen : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        saved = vqDeskPages().inAppBrowser;
        vqDeskPages().inAppBrowser = [this](const QString& address, const QString& title) -> QWidget* {
            pages.append({address, title});
            return new QLabel(address);
        };
    }
    // The factory set above captures this fixture, so the saved one has to come back before the
    // fixture is destroyed.
    void TearDown() override { vqDeskPages().inAppBrowser = saved; }

    QList<IbOpened> pages;
    std::function<QWidget*(const QString&, const QString&)> saved;
};

} // namespace

TEST_F(InAppBrowserOpen, TitlesAndSchemesFollowTheOpenersRules) {
    struct Case {
        bool webTab;
        const char* address;
        std::optional<QString> title;
        const char* opened;
        const char* shownTitle;
    };
    const Case cases[] = {
        {false, "tavir.org/a", std::nullopt, "https://tavir.org/a", "tavir.org"},
        {false, "http://x.kr", QStringLiteral("Mine"), "http://x.kr", "Mine"},
        {false, "httpfoo", std::nullopt, "httpfoo", ""},
        // Only the lower-case prefix counts.
        {false, "HTTP://x.org", std::nullopt, "https://HTTP://x.org", "http"},
        {false, "ftp://files.example", QStringLiteral("F"), "https://ftp://files.example", "F"},
        // Does not parse (its port is no number): the address is the title.
        {false, "javascript:alert(1)", std::nullopt, "https://javascript:alert(1)", "https://javascript:alert(1)"},
        {true, "tavir.org", std::nullopt, "https://tavir.org", "tavir.org"},
        {true, "https://a.org/p", QString(), "https://a.org/p", ""},
    };
    DeskNavigator nav(new QLabel(QStringLiteral("home")));
    for (const Case& c : cases) {
        pages.clear();
        std::optional<test::FakeDeskTabOpener> desk;
        QList<IbOpened> tabs;
        if (c.webTab) {
            desk.emplace();
            desk->onWebTab = [&](const QString& a, const QString& t) { tabs.append({a, t}); };
        }
        openInAppBrowser(nav.widget(0), QString::fromLatin1(c.address), c.title);
        const QList<IbOpened>& got = c.webTab ? tabs : pages;
        ASSERT_EQ(got.size(), 1) << c.address;
        EXPECT_EQ(got[0].address, QString::fromLatin1(c.opened)) << c.address;
        EXPECT_EQ(got[0].title, QString::fromLatin1(c.shownTitle)) << c.address;
        if (c.webTab) { EXPECT_TRUE(pages.isEmpty()) << "a desk tab pushes no page of its own"; }
    }
    // Eight rows less the two web tab rows leave six pushed pages; the home page is not counted in
    // the depth.
    EXPECT_EQ(nav.depth(), 6);
}

TEST_F(InAppBrowserOpen, WebTabKeepsTheAddressWithTheHookAndFallsBackWithout) {
    DeskNavigator nav(new QLabel(QStringLiteral("home")));
    {
        test::FakeDeskTabOpener desk;
        QList<IbOpened> tabs;
        desk.onWebTab = [&](const QString& a, const QString& t) { tabs.append({a, t}); };
        openWebTab(nav.widget(0), QStringLiteral("maps.tavir.org/p"));
        openInAppBrowser(nav.widget(0), QStringLiteral("maps.tavir.org/p"));
        ASSERT_EQ(tabs.size(), 2);
        // openWebTab hands the hook the address as typed, while openInAppBrowser completes the
        // scheme first.
        EXPECT_EQ(tabs[0].address, QStringLiteral("maps.tavir.org/p"));
        EXPECT_EQ(tabs[1].address, QStringLiteral("https://maps.tavir.org/p"));
    }
    // The opener went out of scope with the block, so this call falls back to a pushed page and
    // now completes the address.
    openWebTab(nav.widget(0), QStringLiteral("maps.tavir.org/p"), QStringLiteral("Map"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].address, QStringLiteral("https://maps.tavir.org/p"));
    EXPECT_EQ(pages[0].title, QStringLiteral("Map"));
    EXPECT_EQ(nav.depth(), 1);
}
