/*
 * Checks how a stop's JSON becomes a map search address, reference lines and library lines, and
 * what opening those lines does. Most tests build a JourneyStop from a literal and compare the
 * returned text, so they need no screen. The last one seeds a database with one mapped paragraph
 * and follows a library reference through fake openers that record requests. The map site setting,
 * the session database and the locale are shared state, so what one test sets there affects every
 * later call in it.
 */
#include "records/journeys/journey_data_fixture.h"

#include "repositories/scripture_repository.h"
#include "services/settings/app_settings.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "support/fake_openers.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/records/journeys/journey_stop_refs.h"
#include "util/json_text.h"

#include <QLabel>
#include <QTest>

namespace zelvora::test {
namespace {

// Gives each test a known map site and puts the earlier setting back afterwards, so expected
// addresses can be written out in full.
class JourneyStopRefsTest : public JourneyAssets {
  protected:
    void SetUp() override {
        JourneyAssets::SetUp();
        // The old value is read after the base set-up and restored before the base tear-down, so
        // both happen while the base fixture is in place.
        _siteWas = appSettings().mapSiteBase();
        appSettings().setMapSiteBase(QStringLiteral("https://maps.example.org"));
    }
    void TearDown() override {
        appSettings().setMapSiteBase(_siteWas);
        // The session may still point at the fixture's database after a test that mapped a
        // paragraph, so it is detached before the base class tears down.
        setSessionDatabase(nullptr);
        JourneyAssets::TearDown();
    }
    // The map is taken by value, so a table case is copied rather than emptied and can be used
    // again after its loop.
    static JourneyStop stopOf(JrnJson map) { return JourneyStop(std::move(map)); }
    // A book with one paragraph numbered "7" whose uid "para-found" is mapped on this device.
    qint64 mapOneParagraph() {
        // The session database is set first because the repository calls below take no database
        // argument. The bridge is installed before ensureUid records a uid.
        setSessionDatabase(_db);
        KqzBridge::install(*_db);
        const qint64 book = ScriptureRepository::instance().addBook(QStringLiteral("hw"), QString(), QStringLiteral("Hidden Words"),
                                                                    QStringLiteral("숨은 말씀"));
        const qint64 para = ScriptureRepository::instance().addParagraph(QStringLiteral("O Son"), QStringLiteral("오 아들아"), book,
                                                                         std::nullopt, QStringLiteral("7"), 0);
        // Ties the local row id to the uid that references carry. The id is returned so that a
        // test can check that exactly this row was opened.
        KqzBridge::ensureUid(*_db, QStringLiteral("para"), QString::number(para), QStringLiteral("para-found"));
        return para;
    }
    // The bar shown last replaces any earlier one.
    static TimedSnackBar* lastBar(QWidget& host) {
        // The search starts at the host's window, so a bar placed beside the host rather than
        // inside it is found as well.
        const QList<TimedSnackBar*> bars = host.window()->findChildren<TimedSnackBar*>();
        return bars.isEmpty() ? nullptr : bars.last();
    }
    QString _siteWas;
};

// The query is the name without its parenthesised parts, followed by the place or city. "House of
// Okeb (Bayt-i-Okeb) (old)" in Shiraz becomes "House of Okeb, Shiraz", with the comma and spaces
// encoded. When both are equal the text appears once: "Akka" in Akka searches for plain "Akka".
// Two numeric coordinates select the "/@lat,lng" form; a missing or textual one selects
// "?api=1&query=".
TEST_F(JourneyStopRefsTest, TheMapSearchCarriesOnlyEncodedTextAndTheStopsCoordinates) {
    struct Case {
        const char* name;
        JrnJson stop;
        // An empty title means that the stop's display name is expected, and a null url means that
        // the address is not compared in full.
        const char* title;
        const char* url;
    } cases[] = {
        {"parenthesised parts go",
         {{"name_en", "House of Okeb (Bayt-i-Okeb) (old)"}, {"place", "Shiraz"}, {"lat", 29.61}, {"lng", 52.5}},
         "House of Okeb",
         "https://maps.example.org/maps/search/House%20of%20Okeb%2C%20Shiraz/@29.61,52.5,16z"},
        {"whole numbers get one decimal place",
         {{"name_en", "Akka"}, {"city", "Akka"}, {"lat", 35}, {"lng", 32.5}},
         "Akka",
         "https://maps.example.org/maps/search/Akka/@35.0,32.5,16z"},
        {"no coordinates takes the query form",
         {{"name_en", "Garden & Gate?"}, {"city", "Baghdad"}},
         "Garden & Gate?",
         "https://maps.example.org/maps/search/?api=1&query=Garden%20%26%20Gate%3F%2C%20Baghdad"},
        {"a coordinate that is no number takes the query form",
         {{"name_en", "Edirne"}, {"lat", "41.6"}, {"lng", 26.5}},
         "Edirne",
         "https://maps.example.org/maps/search/?api=1&query=Edirne"},
        {"an empty English name falls back to the display name",
         {{"name_en", " (x) "}, {"name_ko", "정류"}, {"lat", 1e-7}, {"lng", -0.5}},
         "",
         nullptr},
        {"markup and a path in the name stay text",
         {{"name_en", "a/b#c?d=<x>"}, {"lat", -33.25}, {"lng", 151.125}},
         "a/b#c?d=<x>",
         "https://maps.example.org/maps/search/a%2Fb%23c%3Fd%3D%3Cx%3E/@-33.25,151.125,16z"},
    };
    for (const Case& c : cases) {
        const JourneyStop s = stopOf(c.stop);
        const QString title = jrnGoogleTitle(s);
        const QString url = jrnGoogleUrl(s);
        // This tests the first character, so it separates an empty string from a filled one; title
        // is never null in the table.
        if (*c.title) {
            EXPECT_EQ(title, QString::fromUtf8(c.title)) << c.name;
        } else {
            EXPECT_EQ(title, s.name()) << c.name;
        }
        // The case without a url is the tiny latitude, whose address is checked by its ending
        // after the loop.
        if (c.url) {
            EXPECT_EQ(url, QString::fromUtf8(c.url)) << c.name;
        }
        EXPECT_FALSE(url.contains(QLatin1Char(' '))) << c.name;
    }
    // A tiny coordinate is written without an exponent.
    EXPECT_TRUE(jrnGoogleUrl(stopOf(cases[4].stop)).endsWith(QStringLiteral("/@0.0000001,-0.5,16z")));
}

// A plain http host is raised to https and loses its trailing slash. A value with another scheme,
// or an https address that carries a query, is replaced by the default host.
TEST_F(JourneyStopRefsTest, TheMapSiteSettingOpensOnlyAsAnHttpsHost) {
    // Without coordinates the address takes the query form, so the expected text is the base plus
    // a fixed tail.
    const JourneyStop s = stopOf({{"name_en", "Haifa"}});
    struct Case {
        const char* setting;
        const char* base;
    } cases[] = {
        {"http://maps.example.org/", "https://maps.example.org"},
        {"javascript:alert(1)", "https://www.google.com"},
        {"file:///etc", "https://www.google.com"},
        {"https://maps.example.org/?q=x", "https://www.google.com"},
    };
    for (const Case& c : cases) {
        // The address is built from the setting at the time of the call, so changing it here
        // affects the next jrnGoogleUrl without a new stop.
        appSettings().setMapSiteBase(QString::fromLatin1(c.setting));
        EXPECT_EQ(jrnGoogleUrl(s), QString::fromLatin1(c.base) + QStringLiteral("/maps/search/?api=1&query=Haifa")) << c.setting;
    }
}

// A line is the title, then a dash and the author, year and locator joined by commas. Empty parts
// leave no separator: "Letter" with an empty year stays "· Letter". Only http and https addresses
// become links, but a line whose address is refused still shows its text.
TEST_F(JourneyStopRefsTest, ReferenceLinesJoinTheirPartsAndOnlyWebAddressesLink) {
    const JourneyStop s = stopOf({{"name_en", "Stop"},
                                  {"refs",
                                   {{{"title", "Chronicle"}, {"author", "Nabil"}, {"year", 1932}, {"locator", "p. 12"}, {"supports", "날짜"},
                                     {"url", "https://tavir.org/c"}},
                                    {{"title", "Letter"}, {"year", ""}, {"url", "javascript:alert(1)"}},
                                    {{"title", "Diary"}, {"author", "Ahmad"}, {"url", "file:///etc/passwd"}},
                                    "not an object",
                                    {{"title", "Plain"}, {"url", "http://old.example/x"}}}}});
    const QList<JrnRefLine> en = jrnRefLines(s);
    // Five entries go in and the one that is a bare string is skipped, so the line at index 3
    // belongs to the fifth entry.
    ASSERT_EQ(en.size(), 4);
    EXPECT_EQ(en[0].text, QStringLiteral("· Chronicle — Nabil, 1932, p. 12"));
    EXPECT_EQ(en[0].url, QStringLiteral("https://tavir.org/c"));
    EXPECT_TRUE(en[0].supports.isEmpty()) << "supports show in the Korean UI only";
    EXPECT_EQ(en[1].text, QStringLiteral("· Letter"));
    EXPECT_TRUE(en[1].url.isEmpty());
    EXPECT_EQ(en[2].text, QStringLiteral("· Diary — Ahmad"));
    EXPECT_TRUE(en[2].url.isEmpty());
    EXPECT_EQ(en[3].url, QStringLiteral("http://old.example/x"));
    EXPECT_EQ(jrnRefsHeading(s), QStringLiteral("References 4"));
    // The lines are built again after the switch, because supports is filled according to the
    // language in use when they are made.
    l10n().setLocaleByCode(QStringLiteral("ko"));
    const QList<JrnRefLine> ko = jrnRefLines(s);
    EXPECT_EQ(ko[0].supports, QStringLiteral("  [날짜]"));
    EXPECT_EQ(jrnRefsHeading(s), QStringLiteral("근거 자료 4"));
}

// A library line needs lib to be an object whose para_uid is not empty. Six references go in and
// two qualify: the text uid and the number 4711. An empty uid, or a lib that is text, a list or
// null, yields no line.
TEST_F(JourneyStopRefsTest, LibraryLinesNeedALibObjectWithAParagraphUid) {
    const JourneyStop s = stopOf({{"refs",
                                   {{{"title", "Hidden Words"}, {"lib", {{"para_uid", "para-found"}, {"book", "HW"}, {"page", 12}}}},
                                    {{"title", "By title"}, {"lib", {{"para_uid", 4711}}}},
                                    {{"title", "Empty uid"}, {"lib", {{"para_uid", ""}}}},
                                    {{"title", "Lib text"}, {"lib", "para-found"}},
                                    {{"title", "Lib list"}, {"lib", {"para-found"}}},
                                    {{"title", "Lib null"}, {"lib", nullptr}}}}});
    const QList<JrnLibLine> lines = jrnLibLines(s);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].text, QStringLiteral("📖 Library: HW · p.12"));
    // Without a book in lib the reference's own title is shown, and without a page the "p." part
    // is left out.
    EXPECT_EQ(lines[1].text, QStringLiteral("📖 Library: By title"));
    // A numeric uid is read as text, so both kinds can be looked up in the same way.
    EXPECT_EQ(JsonText::field(lines[1].lib, "para_uid"), QStringLiteral("4711"));
}

// A row's height counts the lines without making them: the count must be the lines the box shows.
TEST_F(JourneyStopRefsTest, TheLineCountIsTheReferenceAndLibraryLinesTogether) {
    struct Case {
        const char* name;
        JrnJson stop;
        // In the last case four entries are objects and give four reference lines. Two of them,
        // with the uids "para-found" and 4711, add a library line each, which makes 6.
        int lines;
    } cases[] = {
        {"no references", {{"name_en", "Stop"}}, 0},
        {"sources stand in for references", {{"source_urls", {"https://tavir.org/a", "https://tavir.org/b"}}}, 2},
        {"references win over sources",
         {{"refs", {{{"title", "Chronicle"}}}}, {"source_urls", {"https://tavir.org/a", "https://tavir.org/b"}}}, 1},
        {"library references count twice, entries that are no object not at all",
         {{"refs",
           {{{"title", "Hidden Words"}, {"lib", {{"para_uid", "para-found"}}}},
            {{"title", "Empty uid"}, {"lib", {{"para_uid", ""}}}},
            {{"title", "Lib text"}, {"lib", "para-found"}},
            "not an object",
            {{"title", "By number"}, {"lib", {{"para_uid", 4711}}}}}}},
         6},
    };
    for (const Case& c : cases) {
        const JourneyStop s = stopOf(c.stop);
        EXPECT_EQ(jrnRefLineCount(s), c.lines) << c.name;
        // The count and the two builders must agree for every case, or a row's height would no
        // longer fit the lines drawn in it.
        EXPECT_EQ(jrnRefLineCount(s), jrnRefLines(s).size() + jrnLibLines(s).size()) << c.name;
    }
}

// The ftp address doesn't qualify as a link, so its line has to behave like one without an
// address.
TEST_F(JourneyStopRefsTest, TheBoxOpensLinkedLinesAndLeavesPlainOnesAlone) {
    QWidget host;
    host.resize(400, 300);
    const JourneyStop s = stopOf({{"refs", {{{"title", "Linked"}, {"url", "https://tavir.org/a"}}, {{"title", "Plain"}, {"url", "ftp://x/y"}}}}});
    QWidget* box = jrnRefsBox(&host, s, &host);
    box->resize(380, 200);
    host.show();
    FakeDeskTabOpener desk;
    QStringList opened;
    desk.onWebTab = [&opened](const QString& address, const QString&) { opened << address; };
    const QList<QLabel*> lines = box->findChildren<QLabel*>(QStringLiteral("jrnRefLine"));
    ASSERT_EQ(lines.size(), 2);
    // The plain line is clicked first. If it opened anything, the exact comparison after the
    // second click would find an extra address.
    QTest::mouseClick(lines[1], Qt::LeftButton);
    QTest::mouseClick(lines[0], Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(opened, QStringList{QStringLiteral("https://tavir.org/a")}, 10000);
    // Plain text format keeps markup in a title from being rendered.
    EXPECT_EQ(lines[1]->textFormat(), Qt::PlainText);
}

// A mapped uid opens the local paragraph and returns true. Otherwise the call returns false, shows
// a message and opens the given address if it is a web address.
TEST_F(JourneyStopRefsTest, ALibraryReferenceOpensItsParagraphOrSaysItIsNotHereAndOpensTheWeb) {
    const qint64 para = mapOneParagraph();
    QWidget host;
    host.resize(400, 300);
    host.show();
    FakeShellOpener shell({ShellReach::para});
    QList<std::tuple<QString, qint64, QString>> paras;
    // The lambda is a coroutine, so it takes its arguments by value; they then live in the
    // coroutine's own frame.
    shell.onPara = [&paras](QString code, qint64 id, QString number) -> QCoro::Task<> {
        paras << std::make_tuple(code, id, number);
        co_return;
    };
    FakeDeskTabOpener desk;
    QStringList opened;
    desk.onWebTab = [&opened](const QString& address, const QString&) { opened << address; };

    EXPECT_TRUE(awaitTask(jrnOpenLibrary(&host, {{"para_uid", "para-found"}}, QStringLiteral("https://tavir.org/w")), 10000));
    ASSERT_EQ(paras.size(), 1);
    // The paragraph is requested by book code, local row id and its number as text, all of which
    // come from the mapped row and not from the reference.
    EXPECT_EQ(paras[0], std::make_tuple(QStringLiteral("hw"), para, QStringLiteral("7")));
    // The web address was supplied too, but it must stay unused when the paragraph is found.
    EXPECT_TRUE(opened.isEmpty());

    struct Case {
        const char* name;
        JrnJson lib;
        const char* url;
        QStringList opens;
    } cases[] = {
        {"an unmapped uid opens the web source", {{"para_uid", "para-missing"}}, "https://tavir.org/w", {QStringLiteral("https://tavir.org/w")}},
        {"an empty address only says so", {{"para_uid", "para-missing"}}, "", {}},
        {"an address that is no web address stays closed", {{"para_uid", "para-missing"}}, "javascript:alert(1)", {}},
        {"a uid of the wrong type is not found", {{"para_uid", JrnJson::array()}}, "", {}},
    };
    for (const Case& c : cases) {
        // The list is emptied for each case so that it holds only what that case opened.
        opened.clear();
        EXPECT_FALSE(awaitTask(jrnOpenLibrary(&host, c.lib, QString::fromLatin1(c.url)), 10000)) << c.name;
        auto* bar = lastBar(host);
        ASSERT_NE(bar, nullptr) << c.name;
        // The same message is expected in each case, including those in which no address opens
        // afterwards.
        EXPECT_EQ(bar->message(), QStringLiteral("Not in this library — opening the web source")) << c.name;
        QTRY_COMPARE_WITH_TIMEOUT(opened, c.opens, 10000);
    }
    // Still 1 from the first call, so none of the failed lookups asked the shell for a paragraph.
    EXPECT_EQ(paras.size(), 1);
    // Without a workspace nothing is found.
    setSessionDatabase(nullptr);
    // This uid was found earlier in the test. It now fails only because the session has no
    // database.
    EXPECT_FALSE(awaitTask(jrnOpenLibrary(&host, {{"para_uid", "para-found"}}, QString()), 10000));
    l10n().setLocaleByCode(QStringLiteral("ko"));
    // Repeated in Korean so that the newest bar carries the translated message.
    EXPECT_FALSE(awaitTask(jrnOpenLibrary(&host, {{"para_uid", "para-found"}}, QString()), 10000));
    ASSERT_NE(lastBar(host), nullptr);
    EXPECT_EQ(lastBar(host)->message(), QStringLiteral("이 기기 서재에 그 책이 없어 웹으로 엽니다"));
}

} // namespace
} // namespace zelvora::test
