/*
 * Takes the library feed from a served catalogue through check and apply to the rows left in the
 * database. A test puts packages and a catalogue on the local HTTPS server, gets the offered items
 * from runCheck and hands them to runApply. It then compares the returned counts with the server's
 * hit counter, the library tree and the tables. Update tests must first take revision 1, because
 * that records the sync uids through which later packages find the local paragraphs, whatever ids
 * those packages use.
 */
#include "packages/library_feed/feed_fixture.h"

#include "repositories/library_tree_repository.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "util/private_temp.h"
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using FeedApply = FeedFixture;

// Four paragraphs, package ids 100 to 103, mapped to the uids p1 to p4. Their chapterId must stay
// 10, the chapter id that syncedManifest writes.
QByteArray bookManifest(const QString& code, const QString& uid) {
    return syncedManifest(code, uid,
                          QStringLiteral(R"([{"id":100,"chapterId":10,"number":"1","bodyEn":"One","bodyKo":"하나","orderIndex":0},
                                             {"id":101,"chapterId":10,"number":"2","bodyEn":"Two","bodyKo":"둘","orderIndex":1},
                                             {"id":102,"chapterId":10,"number":"3","bodyEn":"Three","bodyKo":"셋","orderIndex":2},
                                             {"id":103,"chapterId":10,"number":"4","bodyEn":"Four","bodyKo":"넷","orderIndex":3}])"),
                          QStringLiteral(R"({"100":"p1","101":"p2","102":"p3","103":"p4"})"));
}

// A NULL result reads as 0, so a caller that needs a real id has to check that it is above 0.
qint64 scalarInt(const QString& sql, const QVariantList& params = {}) {
    return database().sql().scalar(sql, params).toLongLong();
}

// Gives the local paragraph id behind a sync uid, or 0 when the uid is not mapped. The mapping
// holds local ids as text, hence the conversion.
qint64 paraOf(const QString& uid) {
    return KqzBridge::localOf(database(), QStringLiteral("para"), uid).value_or(QStringLiteral("0")).toLongLong();
}

QString bodyKo(qint64 paraId) {
    return database().sql().scalar(QStringLiteral("SELECT body_ko FROM paragraphs WHERE id = ?"), {paraId}).toString();
}

// Download files still lying in the private temp folder; the list must be empty once an apply has
// ended, for failed items too.
QStringList tempLeftovers() {
    return QDir(privateTempFolder()).entryList({QStringLiteral("libfeed_*")}, QDir::Files);
}

TEST_F(FeedApply, OnlyAVerifiedBodyFromTheSiteBecomesABook) {
    const QByteArray good = servePackage(QStringLiteral("good.qrvpkg"), bookManifest(QStringLiteral("good"), QStringLiteral("bGOOD")));
    const QByteArray other = servePackage(QStringLiteral("other.qrvpkg"), bookManifest(QStringLiteral("other"), QStringLiteral("bOTHER")));
    // An oversize body, once with its length announced and once without.
    server.routes.insert("/pkgs/big.qrvpkg", {200, QByteArray(300 * 1024, 'x'), {}, true});
    // Without a Content-Length the excess can be noticed only while the body is arriving.
    server.routes.insert("/pkgs/stream.qrvpkg", {200, QByteArray(300 * 1024, 'x'), {}, false});
    // A redirect off the site (same server, other host name) and one that stays on it.
    server.routes.insert("/pkgs/away.qrvpkg", {302, {}, QStringLiteral("https://localhost:%1/pkgs/good.qrvpkg").arg(port).toUtf8(), true});
    // The relative address keeps host and port, so this redirect stays on the site.
    server.routes.insert("/pkgs/hop.qrvpkg", {302, {}, "/pkgs/other.qrvpkg", true});

    // Each failing item is wrong in one way only, so its failure has one cause. badhash names a
    // good file with another digest. big and stream carry the true digest of their 307200 bytes
    // but announce 1000. away has the right digest and size behind a redirect to another host
    // name, and missing has no route, so the server answers 404.
    QJsonArray items{
        entry("good", "good.qrvpkg", sha(good), {{"size", good.size()}, {"folder", "feed/Sub/Deep"}, {"uid", "bGOOD"}}),
        entry("badhash", "good.qrvpkg", QString(64, u'0'), {{"size", good.size()}}),
        entry("big", "big.qrvpkg", sha(QByteArray(300 * 1024, 'x')), {{"size", 1000}}),
        entry("stream", "stream.qrvpkg", sha(QByteArray(300 * 1024, 'x')), {{"size", 1000}}),
        entry("away", "away.qrvpkg", sha(good), {{"size", good.size()}}),
        entry("missing", "missing.qrvpkg", sha(good)),
        entry("hop", "hop.qrvpkg", sha(other), {{"size", other.size()}, {"folder", "feed"}, {"uid", "bOTHER"}}),
    };
    // Titles are given for feed/Sub only. Deep has none, so its folder must take both titles from
    // the path segment.
    serveCatalogue(catalogue(items, QJsonArray{QJsonObject{{"path", "feed/Sub"}, {"titleKo", QStringLiteral("하위")}, {"titleEn", "Sub"}}}));
    const LibFeedCheck check = runCheck();
    ASSERT_FALSE(check.error);
    ASSERT_EQ(check.items.size(), 7);
    // One item whose address leaves the site before any download.
    LibFeedItem offsite = check.items[0];
    offsite.id = QStringLiteral("offsite");
    // Kept for the last step, where only the base address is changed.
    LibFeedCheck withBadBase = check;
    QList<LibFeedItem> chosen = check.items;

    const LibFeedApplyResult r = runApply(check, chosen);
    // good and hop.
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.updated, 0);
    // badhash, big, stream, away and missing. One failed item does not stop those after it: hop is
    // last in the list and is still added.
    EXPECT_EQ(r.failed, 5);
    // The redirect from away leads back to this same server under the name localhost, so following
    // it would show up here as a third hit.
    EXPECT_EQ(server.hits.value("/pkgs/good.qrvpkg"), 2) << "good and badhash; never through the off-site redirect";
    EXPECT_EQ(server.hits.value("/pkgs/other.qrvpkg"), 1) << "the on-site redirect is followed";
    EXPECT_EQ(r.folderLabel, QStringLiteral("새로운 서책")) << "the last new book's path has no \"/\"";

    // Only items that were taken are remembered, which is why the next check can offer the failed
    // ones again.
    const QHash<QString, qint64> seen = LibraryFeed::_seen();
    // Compared as sets, because a QHash has no fixed order.
    EXPECT_EQ(QSet<QString>(seen.keyBegin(), seen.keyEnd()), (QSet<QString>{"good", "hop"}));
    EXPECT_TRUE(tempLeftovers().isEmpty());

    // good went to New Books / 하위 / Deep; the first segment stands for New Books itself.
    auto& tree = LibraryTreeRepository::instance();
    // Held in a local because nb below is an iterator into this list.
    const QList<LibraryNode> inbox = tree.childrenOf(LibraryTreeRepository::inboxId);
    const auto nb = std::find_if(inbox.cbegin(), inbox.cend(), [](const LibraryNode& n) { return n.titleEn == "New Books"; });
    // Must stop the test here: nb is dereferenced next.
    ASSERT_NE(nb, inbox.cend());
    EXPECT_EQ(nb->titleKo, QStringLiteral("새로운 서책"));
    const QList<LibraryNode> level1 = tree.childrenOf(nb->id);
    ASSERT_EQ(level1.size(), 1);
    EXPECT_EQ(level1[0].titleKo, QStringLiteral("하위"));
    EXPECT_EQ(level1[0].titleEn, QStringLiteral("Sub"));
    const QList<LibraryNode> level2 = tree.childrenOf(level1[0].id);
    ASSERT_EQ(level2.size(), 1);
    EXPECT_EQ(level2[0].titleKo, QStringLiteral("Deep"));
    EXPECT_EQ(level2[0].titleEn, QStringLiteral("Deep"));
    const qint64 goodId = scalarInt(QStringLiteral("SELECT id FROM books WHERE code = 'good'"));
    ASSERT_GT(goodId, 0);
    ASSERT_EQ(tree.linksOf(level2[0].id).size(), 1);
    EXPECT_EQ(tree.linksOf(level2[0].id)[0].bookId, goodId);
    EXPECT_EQ(tree.linksOf(nb->id).size(), 1) << "hop's one-segment path is New Books itself";

    // The next check offers the failed items again and the taken ones no more.
    const LibFeedCheck again = runCheck();
    QStringList ids;
    for (const LibFeedItem& i : again.items) ids << i.id;
    // The failed items come back in catalogue order.
    EXPECT_EQ(ids, (QStringList{"badhash", "big", "stream", "away", "missing"}));

    // An address that leaves the site is refused without a request.
    withBadBase.baseUrl = QStringLiteral("https://127.0.0.1:%1").arg(port);
    // Written straight after a base without a closing slash, this gives text that starts with the
    // site's own address but is no address on the site. Comparing only the beginning would let it
    // through.
    offsite.file = QStringLiteral(".evil.example/x");
    // Counts the different paths requested so far; a request for a new path would add one.
    const int before = server.hits.size();
    const LibFeedApplyResult refused = runApply(withBadBase, {offsite});
    EXPECT_EQ(refused.failed, 1);
    EXPECT_EQ(server.hits.size(), before);
}

TEST_F(FeedApply, ASecondApplyWhileOneRunsGetsZeros) {
    const QByteArray good = servePackage(QStringLiteral("good.qrvpkg"), bookManifest(QStringLiteral("good"), QStringLiteral("bGOOD")));
    serveCatalogue(catalogue({entry("good", "good.qrvpkg", sha(good), {{"size", good.size()}})}));
    const LibFeedCheck check = runCheck();
    ASSERT_EQ(check.items.size(), 1);
    // Started but not awaited, so it is still running when the second apply comes. The busy state
    // must already be set when apply returns.
    auto first = LibraryFeed::instance().apply(check, check.items, true);
    EXPECT_TRUE(LibraryFeed::instance().isBusy());
    // The second call is neither queued nor reported as failed: it ends with all counts at zero,
    // and the first goes on undisturbed.
    const LibFeedApplyResult second = awaitTask(LibraryFeed::instance().apply(check, check.items, true));
    EXPECT_EQ(second.added + second.updated + second.failed, 0);
    const LibFeedApplyResult done = awaitTask(std::move(first), 30000);
    EXPECT_EQ(done.added, 1);
    EXPECT_FALSE(LibraryFeed::instance().isBusy());
}

// Gives update tests a book that came from the feed, and a way to offer further revisions of it
// under the same item id and uid.
class FeedUpdate : public FeedFixture {
  protected:
    // Takes the book from the feed at revision 1 and returns its id.
    qint64 takeFirstRevision() {
        const QByteArray v1 = servePackage(QStringLiteral("b1.qrvpkg"), bookManifest(QStringLiteral("fb"), QStringLiteral("bFB")));
        // The entry names no rev; the feed then remembers the item at revision 1, as the failing
        // update test checks.
        serveCatalogue(catalogue({entry("fb", "b1.qrvpkg", sha(v1), {{"size", v1.size()}, {"uid", "bFB"}})}));
        const LibFeedCheck c = runCheck();
        // EXPECT is used because gtest's ASSERT macros cannot be used in a function that returns a
        // value. Callers check the returned id themselves.
        EXPECT_EQ(runApply(c, c.items).added, 1);
        return scalarInt(QStringLiteral("SELECT id FROM books WHERE code = 'fb'"));
    }

    // Serves the package under its own file name, replaces the catalogue with one that holds only
    // this entry, and applies what the check offers. The tests pass rising revisions, 2 and then
    // 3. The check must report exactly one update, so a wrong uid or revision shows up here and
    // not only in the result.
    LibFeedApplyResult offer(const QString& file, const QByteArray& manifest, int rev) {
        const QByteArray bytes = servePackage(file, manifest);
        serveCatalogue(catalogue({entry("fb", file, sha(bytes), {{"size", bytes.size()}, {"uid", "bFB"}, {"rev", rev}})}));
        const LibFeedCheck c = runCheck();
        EXPECT_EQ(c.updCount(), 1);
        return runApply(c, c.items);
    }
};

TEST_F(FeedUpdate, HandEditsAndUserDataSurviveAnUpdate) {
    const qint64 book = takeFirstRevision();
    ASSERT_GT(book, 0);
    const qint64 p1 = paraOf("p1"), p2 = paraOf("p2"), p3 = paraOf("p3"), p4 = paraOf("p4");
    // An unmapped uid gives 0, and the statements below would then touch no paragraph at all.
    ASSERT_TRUE(p1 && p2 && p3 && p4);
    auto& extras = ParagraphExtrasService::instance();
    // p1: a hand edit by history; p2: marked edited; p3 (dropped by the package) is bookmarked;
    // p4 (dropped too) holds nothing of the user's.
    database().sql().exec(QStringLiteral("UPDATE paragraphs SET body_ko = '내가 고친 하나' WHERE id = ?"), {p1});
    // The update above is plain SQL, so the history entry that marks the change as the user's own
    // has to be added by hand.
    database().recordHistory(p1, QStringLiteral("bodyKo"), QStringLiteral("하나"), QStringLiteral("내가 고친 하나"), QStringLiteral("human-edit"));
    extras.setUserNote(p2, QStringLiteral("나의 둘"));
    // The body of p2 stays as delivered; only its note is the user's, together with this mark.
    extras.markHumanEdited(p2);
    extras.toggleBookmark(p3, QString());

    // The ids 200, 201 and 205 are new on purpose: p1 and p2 can be found only through the uid
    // map. p9 is new, and p3 and p4 are left out. syncedManifest writes chapter id 10 while these
    // paragraphs point to 20, so the chapter id is replaced below to make them agree.
    const QByteArray v2 = syncedManifest(
        QStringLiteral("fb"), QStringLiteral("bFB"),
        QStringLiteral(R"([{"id":200,"chapterId":20,"number":"1","bodyEn":"One v2","bodyKo":"하나 새판","orderIndex":0},
                           {"id":201,"chapterId":20,"number":"2","bodyEn":"Two v2","bodyKo":"둘 새판","orderIndex":1},
                           {"id":205,"chapterId":20,"number":"","bodyEn":"New","bodyKo":"새 문단","orderIndex":2}])"),
        QStringLiteral(R"({"200":"p1","201":"p2","205":"p9"})"), QStringLiteral(R"({"201":"피드의 둘"})"));
    // The chapter is named by code, so the local one is kept.
    const QByteArray v2WithChapter = QString::fromUtf8(v2).replace(QStringLiteral("\"id\":10,"), QStringLiteral("\"id\":20,")).toUtf8();
    const LibFeedApplyResult r = offer(QStringLiteral("b2.qrvpkg"), v2WithChapter, 2);
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(r.failed, 0);

    // Hand-edited paragraphs keep their text and get the feed's as one open suggestion each.
    EXPECT_EQ(bodyKo(p1), QStringLiteral("내가 고친 하나"));
    EXPECT_EQ(extras.userNoteOf(p2), QStringLiteral("나의 둘"));
    // The mark covers the whole paragraph: the feed's new body is held back although the user
    // changed only the note.
    EXPECT_EQ(bodyKo(p2), QStringLiteral("둘"));
    // The suggestions carry the feed's host as their author.
    const QString site = LibraryFeed::siteHost();
    EXPECT_EQ(scalarInt(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions WHERE uid = 'p1' AND status = 'open' AND text = ? "
                                       "AND base = ? AND author = ?"),
                        {QStringLiteral("하나 새판"), QStringLiteral("내가 고친 하나"), site}),
              1);
    // For p2 the suggestion offers the feed's note against the user's note, not the new body text.
    EXPECT_EQ(scalarInt(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions WHERE uid = 'p2' AND text = ? AND base = ?"),
                        {QStringLiteral("피드의 둘"), QStringLiteral("나의 둘")}),
              1);
    // The bookmarked paragraph stays; the bare one goes with its uid mapping.
    EXPECT_EQ(bodyKo(p3), QStringLiteral("셋"));
    EXPECT_TRUE(extras.isBookmarked(p3));
    EXPECT_EQ(scalarInt(QStringLiteral("SELECT COUNT(*) FROM paragraphs WHERE id = ?"), {p4}), 0);
    // A mapping left behind would tie the uid p4 to a paragraph that no longer exists.
    EXPECT_EQ(scalarInt(QStringLiteral("SELECT COUNT(*) FROM kqz_ids WHERE kind = 'para' AND local = ?"), {QString::number(p4)}), 0);
    // The new paragraph came in with a null number and its uid.
    const qint64 p9 = paraOf("p9");
    ASSERT_GT(p9, 0);
    EXPECT_EQ(bodyKo(p9), QStringLiteral("새 문단"));
    EXPECT_TRUE(database().sql().scalar(QStringLiteral("SELECT number FROM paragraphs WHERE id = ?"), {p9}).isNull());
    // A finished update leaves no rows in this table; the failing update below checks the same.
    EXPECT_EQ(scalarInt(QStringLiteral("SELECT COUNT(*) FROM kqz_quiet")), 0);

    // A later revision proposing the same texts adds no second suggestion.
    const LibFeedApplyResult r3 = offer(QStringLiteral("b3.qrvpkg"), v2WithChapter, 3);
    // The revision still counts as an update although it brings no new text.
    EXPECT_EQ(r3.updated, 1);
    // One each for p1 and p2, the same as after revision 2.
    EXPECT_EQ(scalarInt(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions WHERE uid IN ('p1', 'p2')")), 2);
}

TEST_F(FeedUpdate, AnUntouchedParagraphTakesTheFeedTextWithHistory) {
    const qint64 book = takeFirstRevision();
    const qint64 p1 = paraOf("p1");
    // Names p1 alone, with the same English text, a new Korean body and a note the book did not
    // have. p2 to p4 are missing from it.
    const QByteArray v2 = syncedManifest(
        QStringLiteral("fb"), QStringLiteral("bFB"),
        QStringLiteral(R"([{"id":100,"chapterId":10,"number":"1","bodyEn":"One","bodyKo":"하나 새판","orderIndex":0}])"),
        QStringLiteral(R"({"100":"p1"})"), QStringLiteral(R"({"100":"피드 번역"})"));
    // The package's only chapter now has another code: the old one is left empty and goes.
    const QByteArray v2Moved = QString::fromUtf8(v2).replace(QStringLiteral("\"code\":\"c1\""), QStringLiteral("\"code\":\"c2\"")).toUtf8();
    EXPECT_EQ(offer(QStringLiteral("b2.qrvpkg"), v2Moved, 2).updated, 1);
    const QList<QVariantMap> chapters =
        database().sql().query(QStringLiteral("SELECT id, code FROM chapters WHERE book_id = ?"), {book});
    // Stops the test before chapters[0] is read. Two rows here would mean that the emptied chapter
    // c1 had stayed.
    ASSERT_EQ(chapters.size(), 1);
    EXPECT_EQ(chapters[0].value("code").toString(), QStringLiteral("c2"));
    // The paragraph keeps its row and id and is moved to the new chapter, so what refers to it
    // stays valid.
    EXPECT_EQ(scalarInt(QStringLiteral("SELECT chapter_id FROM paragraphs WHERE id = ?"), {p1}), chapters[0].value("id").toLongLong());
    EXPECT_EQ(bodyKo(p1), QStringLiteral("하나 새판"));
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(p1), QStringLiteral("피드 번역"));
    // History is written per changed field, under the feed's own note and not as "human-edit".
    EXPECT_EQ(scalarInt(QStringLiteral("SELECT COUNT(*) FROM paragraph_histories WHERE paragraph_id = ? AND note = 'LIBFEED01'"), {p1}), 2)
        << "bodyKo and userNote; bodyEn did not change";
    // Of four paragraphs one is left: p2 to p4 carry nothing of the user's and are no longer in
    // the package.
    EXPECT_EQ(scalarInt(QStringLiteral("SELECT COUNT(*) FROM paragraphs WHERE book_id = ?"), {book}), 1);
    // Suggestions are for hand-edited paragraphs; here the feed's text went straight in.
    EXPECT_EQ(scalarInt(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions")), 0);
}

TEST_F(FeedUpdate, AFailingUpdateLeavesTheBookAsItWas) {
    const qint64 book = takeFirstRevision();
    const qint64 p1 = paraOf("p1");
    // The database refuses the package's last paragraph half way through the update.
    database().sql().exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON paragraphs WHEN NEW.body_en = 'boom' "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The trigger stops only the paragraph with the English text "boom". ABORT undoes just the
    // failing statement and leaves earlier ones of the same transaction standing, so the change to
    // p1 goes away only if the feed rolls the whole update back.
    const QByteArray v2 = syncedManifest(
        QStringLiteral("fb"), QStringLiteral("bFB"),
        QStringLiteral(R"([{"id":100,"chapterId":10,"number":"1","bodyEn":"One","bodyKo":"바뀐 하나","orderIndex":0},
                           {"id":109,"chapterId":10,"number":"9","bodyEn":"boom","bodyKo":"","orderIndex":1}])"),
        QStringLiteral(R"({"100":"p1","109":"p99"})"), QStringLiteral(R"({"100":"바뀐 번역"})"));
    const LibFeedApplyResult r = offer(QStringLiteral("b2.qrvpkg"), v2, 2);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.updated, 0);
    EXPECT_EQ(bodyKo(p1), QStringLiteral("하나"));
    EXPECT_TRUE(ParagraphExtrasService::instance().userNoteOf(p1).isEmpty());
    // The package names neither p2, p3 nor p4, so a partly kept update could also show as missing
    // paragraphs.
    EXPECT_EQ(scalarInt(QStringLiteral("SELECT COUNT(*) FROM paragraphs WHERE book_id = ?"), {book}), 4);
    EXPECT_EQ(scalarInt(QStringLiteral("SELECT COUNT(*) FROM kqz_quiet")), 0);
    // Revision 2 is not recorded, since doing so would hide the update from the next check.
    EXPECT_EQ(LibraryFeed::_seen().value("fb"), 1) << "the failed revision is offered again";
}

TEST_F(FeedUpdate, ARestoredBookLeavesTheTrashWithoutATextChange) {
    const qint64 book = takeFirstRevision();
    auto& tree = LibraryTreeRepository::instance();
    database().sql().exec(QStringLiteral("UPDATE library_book_links SET node_id = ? WHERE book_id = ?"),
                          {LibraryTreeRepository::trashId, book});
    // The link was moved by plain SQL, so the repository has to read it again.
    tree.reload();
    // The same bytes as in revision 1, so nothing in the package itself calls for an update.
    const QByteArray v1 = readAll(file(QStringLiteral("b1.qrvpkg")));
    serveCatalogue(catalogue({entry("fb", "b1.qrvpkg", sha(v1), {{"size", v1.size()}, {"uid", "bFB"}, {"folder", "feed"}})}));
    const LibFeedCheck c = runCheck();
    ASSERT_EQ(c.items.size(), 1);
    // The book is still in the database but linked only in the trash, so it is offered as deleted
    // and not as new or updated.
    EXPECT_EQ(c.items[0].kind, LibFeedKind::deleted);
    const qint64 p1 = paraOf("p1");
    // Makes the local text differ from the package, which has "하나" here. If restoring imported the
    // text again, the last check would see it.
    database().sql().exec(QStringLiteral("UPDATE paragraphs SET body_ko = '그대로' WHERE id = ?"), {p1});
    const LibFeedApplyResult r = runApply(c, c.items);
    // Restoring counts as added, yet it names no folder.
    EXPECT_EQ(r.added, 1);
    EXPECT_TRUE(r.folderLabel.isEmpty());
    EXPECT_EQ(scalarInt(QStringLiteral("SELECT COUNT(*) FROM library_book_links WHERE book_id = ? AND node_id = ?"),
                        {book, LibraryTreeRepository::trashId}),
              0);
    EXPECT_FALSE(LibraryFeed::_onlyInTrash(book));
    EXPECT_EQ(bodyKo(p1), QStringLiteral("그대로"));
}

} // namespace
} // namespace zelvora::test
