/*
 * Checks how a served catalogue becomes a list of offered books. The first tests call the static
 * rules directly: version order, languages and accepted addresses. The fixture tests put a
 * catalogue on the fixture's server, call runCheck and read either the error or the items. What a
 * check finds depends on three pieces of state: the books in the database, the seen list kept in
 * the preferences, and the catalogue being served. They have to be in place before runCheck.
 */
#include "packages/library_feed/feed_fixture.h"

#include "repositories/library_tree_repository.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

using FeedCheck = FeedFixture;

// 64 characters is the length the digest check accepts; 63 and 65 are refused further down. No
// package is downloaded in these tests, so the digest need not match a file.
const QString kSha(64, u'a');

TEST(LibraryFeedRules, VersionsCompareByThreePieces) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // Pieces compare as numbers, so 1.10 beats 1.9.5. A missing piece counts as 0, a fourth piece
    // is ignored, and "x" reads as 0. The number after a plus sign still decides between 1.2+5 and
    // 1.2+4.
    const Case cases[] = {{"1.10", "1.9.5", 1}, {"1.2", "1.2.0", 0}, {"1.2.3.4", "1.2.3", 0},
                          {"1.2+5", "1.2+4", 1}, {"x.1", "0.1", 0},   {"1.0", "1.0.1", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(LibraryFeed::_cmpVer(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.sign) << c.a << " vs " << c.b;
}

TEST(LibraryFeedRules, LanguagesFallBackOnTheKoreanTitle) {
    // Without a "langs" list the title decides: Hangul in titleKo gives Korean and English, a
    // Latin title English alone.
    EXPECT_EQ(LibraryFeed::_langsOf(QJsonObject{{"titleKo", QStringLiteral("빛의 책")}}), (QStringList{"ko", "en"}));
    EXPECT_EQ(LibraryFeed::_langsOf(QJsonObject{{"titleKo", "Light"}}), QStringList{"en"});
    // A "langs" list wins over the title, and its number 3 is kept as the text "3" instead of
    // being dropped.
    EXPECT_EQ(LibraryFeed::_langsOf(QJsonObject{{"langs", QJsonArray{"ja", 3}}, {"titleKo", QStringLiteral("빛")}}),
              (QStringList{"ja", "3"}));
}

TEST(LibraryFeedRules, OnlyHttpsOnTheSiteCounts) {
    // Starts from empty preferences, so the first cases are judged against the built-in site.
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    struct Case {
        const char* url;
        bool ours;
    };
    // Scheme, host and port must all fit, and an address with a user name is refused. The host is
    // compared as a whole: zelvora.app.evil.example begins with the right name and still fails.
    const Case cases[] = {
        {"https://zelvora.app/pkgs/a.qrvpkg", true},
        {"https://www.zelvora.app/a", true},
        {"http://zelvora.app/a", false},
        {"https://zelvora.app.evil.example/a", false},
        {"https://zelvora.appx.evil.example/a", false}, // a base without "/" continued by the file
        {"https://zelvora.app:8443/a", false},
        {"https://user@zelvora.app/a", false},
        {"not a url", false},
    };
    for (const Case& c : cases) EXPECT_EQ(LibraryFeed::_ourUrl(QString::fromUtf8(c.url)), c.ours) << c.url;
    // With a port in the preference, the port is part of the match, so the same host without 8443
    // is refused. The catalogue address is built from the same preference.
    Preferences::instance().setString(LibraryFeed::kSitePref, QStringLiteral("feed.example:8443"));
    EXPECT_TRUE(LibraryFeed::_ourUrl(QStringLiteral("https://feed.example:8443/a")));
    EXPECT_FALSE(LibraryFeed::_ourUrl(QStringLiteral("https://feed.example/a")));
    EXPECT_EQ(LibraryFeed::catalogueUrl(), QStringLiteral("https://feed.example:8443/library/catalog.json"));
}

TEST_F(FeedCheck, CatalogueFaultsComeBackAsErrors) {
    // An empty error text means that the check is expected to succeed.
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        const char* error;
    };
    auto doc = [](QJsonObject o) { return QJsonDocument(o).toJson(); };
    QJsonObject plainHttp = catalogue({});
    plainHttp["baseUrl"] = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    QJsonObject otherHost = catalogue({});
    // localhost may lead to the same machine, but the hosts are compared by name, so this base is
    // refused.
    otherHost["baseUrl"] = QStringLiteral("https://localhost:%1/").arg(port);
    QJsonObject v2 = catalogue({});
    v2["version"] = 2;
    QJsonObject noVersion = catalogue({});
    noVersion.remove("version");
    QJsonObject badFormat = catalogue({});
    badFormat["format"] = "other";
    QJsonObject itemsNotList = catalogue({});
    itemsNotList["items"] = "x";
    // Numbers no 64-bit integer holds are no version, never one that wraps round to a small one.
    QJsonObject hugeVersion = catalogue({});
    hugeVersion["version"] = 1e30;
    QByteArray twentyDigits = doc(catalogue({}));
    // The digits are put into the text because a JSON number set through Qt would be rounded to a
    // double first. The search relies on the space that the indented output of toJson puts after
    // the colon.
    twentyDigits.replace("\"version\": 1", "\"version\": 99999999999999999999");
    // Had the replacement found nothing, the case would serve an ordinary version 1 catalogue.
    ASSERT_TRUE(twentyDigits.contains("99999999999999999999"));
    // "net" covers a failed reply and a body that is not a JSON object in valid UTF-8. "format"
    // means a readable object with unusable content, and "version" a whole number other than the
    // known one. A missing version is accepted.
    const Case cases[] = {
        {"not found", "{}", 404, "net"},
        {"not json", "<html>", 200, "net"},
        {"not utf-8", QByteArray("{\"format\":\"\xff\"}"), 200, "net"},
        {"array", "[]", 200, "net"},
        {"format", doc(badFormat), 200, "format"},
        {"http base", doc(plainHttp), 200, "format"},
        {"other host base", doc(otherHost), 200, "format"},
        {"items not a list", doc(itemsNotList), 200, "format"},
        {"version 2", doc(v2), 200, "version"},
        {"version 1e30", doc(hugeVersion), 200, "format"},
        {"version of 20 digits", twentyDigits, 200, "format"},
        {"no version", doc(noVersion), 200, ""},
    };
    for (const Case& c : cases) {
        server.routes.insert("/library/catalog.json", {c.status, c.body, {}, true});
        const LibFeedCheck check = runCheck();
        if (*c.error) {
            ASSERT_TRUE(check.error) << c.name;
            EXPECT_EQ(*check.error, QString::fromUtf8(c.error)) << c.name;
            // A failed check hands out neither items nor a base address, so a caller cannot go on
            // with half a catalogue.
            EXPECT_TRUE(check.items.isEmpty() && check.baseUrl.isEmpty()) << c.name;
        } else {
            EXPECT_FALSE(check.error) << c.name;
            EXPECT_EQ(check.baseUrl, base) << c.name;
        }
    }
}

TEST_F(FeedCheck, AnUntrustedCertificateIsAnErrorNotIgnored) {
    serveCatalogue(catalogue({}));
    // With an empty list no authority vouches for the server's certificate. The connection fails
    // although the catalogue itself is good.
    LibraryFeed::instance().setCaCertificates(QList<QSslCertificate>{});
    const LibFeedCheck check = runCheck();
    ASSERT_TRUE(check.error);
    EXPECT_EQ(*check.error, QStringLiteral("net"));
}

TEST_F(FeedCheck, EntriesAreClassifiedAgainstTheLibraryAndTheSeenList) {
    // "have" was taken from the feed at revision 1 and lives in the library; "gone" was taken
    // and removed; "trashed" lies only in the trash.
    const QString have = package(QStringLiteral("have.qrvpkg"),
                                 syncedManifest(QStringLiteral("have"), QStringLiteral("bHAVE"), QStringLiteral("[]"), QStringLiteral("{}")));
    const qint64 haveId = awaitTask(BookPackageService::instance().importPackage(have), 20000);
    const QString trashed = package(QStringLiteral("tr.qrvpkg"),
                                    syncedManifest(QStringLiteral("trashed"), QStringLiteral("bTRASH"), QStringLiteral("[]"), QStringLiteral("{}")));
    const qint64 trashedId = awaitTask(BookPackageService::instance().importPackage(trashed, LibraryTreeRepository::trashId), 20000);
    // The trash must be the only placement left, since that is what makes this book count as
    // deleted.
    database().sql().exec(QStringLiteral("DELETE FROM library_book_links WHERE book_id = ? AND node_id <> ?"),
                          {trashedId, LibraryTreeRepository::trashId});
    // A book of the user's own that happens to share a code with a catalogue entry.
    const QString own = package(QStringLiteral("own.qrvpkg"), sampleManifest(QStringLiteral("owncode"), QStringLiteral("내 책")));
    awaitTask(BookPackageService::instance().importPackage(own), 20000);
    LibraryFeed::_saveSeen({{"have", 1}, {"gone", 1}, {"trashed", 3}});

    // Several entries must drop out: digests of 63 and 65 characters, a file name that climbs out
    // of its folder, a new book in English only, a revision already held, and a value that is no
    // object. One bad entry does not spoil the rest.
    QJsonArray items{
        entry("fresh", "fresh.qrvpkg", kSha, {{"size", 2048}, {"folder", "root/sub"}}),
        entry("short", "s.qrvpkg", QString(63, u'a')),
        entry("long", "l.qrvpkg", QString(65, u'a')),
        entry("dots", "../x.qrvpkg", kSha),
        entry("english", "e.qrvpkg", kSha, {{"titleKo", "English only"}}),
        entry("have", "have.qrvpkg", kSha, {{"uid", "bHAVE"}, {"rev", 2}, {"finalLang", "en"}}),
        entry("same", "have.qrvpkg", kSha, {{"uid", "bHAVE"}, {"rev", 1}}),
        entry("gone", "gone.qrvpkg", kSha, {{"uid", "bGONE"}}),
        entry("trashed", "tr.qrvpkg", kSha, {{"uid", "bTRASH"}, {"rev", 3}}),
        entry("newer", "n.qrvpkg", kSha, {{"minApp", "99.0"}}),
        entry("owncode", "o.qrvpkg", kSha, {{"code", "owncode"}, {"rev", 5}}),
        entry("stalecode", "have.qrvpkg", kSha, {{"uid", "bNOBODY"}, {"code", "have"}, {"rev", 4}}),
        QJsonValue("not an object"),
    };
    // Maps an entry id to the revision taken. "stalecode" is listed, so its code may lead to a
    // book; "owncode" is not, so the user's own book with that code is left alone and the entry is
    // not offered.
    LibraryFeed::_saveSeen({{"have", 1}, {"gone", 1}, {"trashed", 3}, {"stalecode", 1}});
    serveCatalogue(catalogue(items, QJsonArray{QJsonObject{{"path", "root/sub"}, {"titleKo", QStringLiteral("하위")}, {"titleEn", "Sub"}},
                                              QJsonObject{{"path", ""}, {"titleKo", "x"}}}));
    const LibFeedCheck check = runCheck();
    ASSERT_FALSE(check.error);

    QStringList ids;
    for (const LibFeedItem& i : check.items) ids << i.id;
    // The items keep the order of the catalogue.
    EXPECT_EQ(ids, (QStringList{"fresh", "have", "gone", "trashed", "newer", "stalecode"}));
    EXPECT_EQ(itemOf(check, "fresh")->kind, LibFeedKind::newBook);
    EXPECT_EQ(itemOf(check, "fresh")->size, 2048);
    EXPECT_EQ(itemOf(check, "fresh")->finalLang, QStringLiteral("ko"));
    // An update is offered whatever its language.
    EXPECT_EQ(itemOf(check, "have")->kind, LibFeedKind::update);
    EXPECT_EQ(itemOf(check, "have")->localBookId, haveId);
    EXPECT_EQ(itemOf(check, "gone")->kind, LibFeedKind::deleted);
    // A deleted item may or may not have a local book: "gone" has no row left, "trashed" still has
    // one in the trash.
    EXPECT_FALSE(itemOf(check, "gone")->localBookId);
    EXPECT_EQ(itemOf(check, "trashed")->kind, LibFeedKind::deleted);
    EXPECT_EQ(itemOf(check, "trashed")->localBookId, trashedId);
    EXPECT_EQ(itemOf(check, "newer")->kind, LibFeedKind::needsApp);
    // The uid names no book any more, so the code finds the book the feed gave.
    EXPECT_EQ(itemOf(check, "stalecode")->kind, LibFeedKind::update);
    EXPECT_EQ(itemOf(check, "stalecode")->localBookId, haveId);
    // Only "fresh" is new; "have" and "stalecode" are the two updates. Deleted books and those
    // that need a newer app are in neither count.
    EXPECT_EQ(check.newCount(), 1);
    EXPECT_EQ(check.updCount(), 2);
    EXPECT_EQ(check.folders.value("root/sub").value("en"), QStringLiteral("Sub"));
    // The folder with the empty path was dropped.
    EXPECT_FALSE(check.folders.contains(QString()));
}

TEST_F(FeedCheck, ABookWithoutPlacementsCountsAsPresent) {
    const QString have = package(QStringLiteral("have.qrvpkg"),
                                 syncedManifest(QStringLiteral("have"), QStringLiteral("bHAVE"), QStringLiteral("[]"), QStringLiteral("{}")));
    const qint64 id = awaitTask(BookPackageService::instance().importPackage(have), 20000);
    // The book keeps its row but loses its links. Having no link is not the same as lying in the
    // trash, so the revision alone decides: 1 offers nothing, 2 an update.
    database().sql().exec(QStringLiteral("DELETE FROM library_book_links WHERE book_id = ?"), {id});
    serveCatalogue(catalogue({entry("have", "have.qrvpkg", kSha, {{"uid", "bHAVE"}, {"rev", 1}})}));
    EXPECT_TRUE(runCheck().items.isEmpty()) << "same revision, not deleted";
    serveCatalogue(catalogue({entry("have", "have.qrvpkg", kSha, {{"uid", "bHAVE"}, {"rev", 2}})}));
    const LibFeedCheck check = runCheck();
    ASSERT_EQ(check.items.size(), 1);
    EXPECT_EQ(check.items[0].kind, LibFeedKind::update);
}

TEST_F(FeedCheck, AnUnreadableSeenListCountsAsEmpty) {
    // The revision is text here instead of a number, which makes the list unreadable. The next
    // value is an array where an object is needed.
    Preferences::instance().setString(LibraryFeed::kSeenPref, QStringLiteral("{\"gone\":\"1\"}"));
    EXPECT_TRUE(LibraryFeed::_seen().isEmpty());
    Preferences::instance().setString(LibraryFeed::kSeenPref, QStringLiteral("[1]"));
    EXPECT_TRUE(LibraryFeed::_seen().isEmpty());
    // With nothing on the seen list there is no sign that "gone" was ever taken, so it is offered
    // as new and not as deleted.
    serveCatalogue(catalogue({entry("gone", "g.qrvpkg", kSha)}));
    const LibFeedCheck check = runCheck();
    ASSERT_EQ(check.items.size(), 1);
    EXPECT_EQ(check.items[0].kind, LibFeedKind::newBook);
}

} // namespace
} // namespace zelvora::test
