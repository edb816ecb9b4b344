/*
 * Plays two proofreaders who exchange packages, Alice in workspace A and Bob in B, and checks what
 * an import adds, overrides, ignores or refuses. Some tests send a real export back and forth;
 * others write a manifest by hand to reach times, shapes and ids that an export would not produce.
 * The book is matched by its sync id and the paragraphs by theirs, since row ids differ between
 * databases. Results are checked twice, in the counts the import returns and in the rows
 * themselves, and a dump before and after shows what else has changed.
 */
#include "packages/opkg/opkg_fixture.h"

#include "services/backup/device_backup_zip.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include <QThread>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <vector>

namespace zelvora::test {
namespace {


// Adds builders for hand-written updates packages. Their sender is "carol", who is neither of the
// two users that import, so her changes count as someone else's.
class OpkgMerge : public OpkgFixture {
  protected:
    QString trOf(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

    // An updates package for the open workspace's book, by another proofreader.
    Json updates(const QString& bookUid, const Json& suggestions, const Json& hist = Json::array()) {
        // The code and titles do not match the test's book, because sync.book alone says which
        // book is meant. A test that needs a malformed manifest changes a copy of this one.
        return Json{{"format", 1},
                    {"opkg", {{"v", 1}, {"kind", "updates"}, {"author", "carol"}, {"authorName", "Carol"}}},
                    {"book", {{"code", "x"}, {"titleKo", "책"}, {"titleEn", "Book"}}},
                    {"sync", {{"book", JsonText::str(bookUid)}, {"paras", Json::object()}, {"suggestions", suggestions}}},
                    {"opkgHist", hist}};
    }
    // Carries no text, so it fits a suggestion that the importer already has under the same sid.
    // The uid "p" belongs to no real paragraph.
    static Json decision(const QString& sid, const QString& status, const QString& at) {
        return Json{{"sid", JsonText::str(sid)}, {"uid", "p"}, {"status", JsonText::str(status)},
                    {"decided_by", "carol"}, {"decided_name", "Carol"}, {"decided_at", JsonText::str(at)}};
    }
};

// Three legs: Alice exports, Bob imports and edits, Alice imports his answer. A last import of the
// same answer checks that nothing is merged twice.
TEST_F(OpkgMerge, ARoundTripCarriesTheBookAndComesBackMerged) {
    // Alice's library: a translation, two highlights, two suggestions (one with analysis items)
    // and an edit history.
    use(0, QStringLiteral("alice"));
    QList<qint64> p;
    const qint64 book = addBook(QStringLiteral("교정 책"), &p);
    const QString bookUid = uidOf(QStringLiteral("book"), book);
    auto& extras = ParagraphExtrasService::instance();
    extras.setUserNote(p[0], QStringLiteral("앨리스 번역"));
    extras.setHighlights(p[1], {WqmHighlight::make(QStringLiteral("본문"), QStringLiteral("y")),
                                WqmHighlight::make(QStringLiteral("en"), QStringLiteral("g"), QStringLiteral("en"))});
    addSuggestion(QStringLiteral("s-open"), uidOf(QStringLiteral("para"), p[2]), bookUid, QStringLiteral("open"), {});
    // The later creation time puts this suggestion second, which the checks on suggestions[1]
    // below rely on.
    addSuggestion(QStringLiteral("s-items"), uidOf(QStringLiteral("para"), p[1]), bookUid, QStringLiteral("open"), {},
                  QStringLiteral("why") + kSep + QStringLiteral(R"([{"k":"v"}])"), QStringLiteral("2026-01-02T00:00:00.000Z"));
    addHistory(p[0], QStringLiteral("userNote"), QStringLiteral(""), QStringLiteral("앨리스 번역"), QVariant(), 1767225600);

    const QString out = exportRoundTrip(book);
    EXPECT_TRUE(out.startsWith(QDir(wsFolder()).filePath(QStringLiteral("exports/교정 책_"))));
    EXPECT_TRUE(out.endsWith(QStringLiteral(".qrvpkg")));
    // A single file in the folder shows that the temporary book package was not left beside the
    // export.
    EXPECT_EQ(QDir(QFileInfo(out).absolutePath()).entryList(QDir::Files).size(), 1);
    const Json m = manifestOf(out);
    EXPECT_EQ(m["opkg"]["kind"], "book");
    EXPECT_EQ(m["opkg"]["author"], "alice");
    EXPECT_EQ(m["opkg"]["authorName"], "alice N");
    EXPECT_EQ(m["sync"]["book"], JsonText::str(bookUid));
    EXPECT_EQ(m["sync"]["suggestions"].size(), 2u);
    // The stored note splits on export into the human part and the rationale list, and Bob's
    // import joins the two again.
    EXPECT_EQ(m["sync"]["suggestions"][1]["note"], "why");
    EXPECT_EQ(m["sync"]["suggestions"][1]["rationale"][0]["k"], "v");
    ASSERT_EQ(m["opkgHist"].size(), 1u);
    EXPECT_EQ(m["opkgHist"][0]["at"], "2026-01-01T00:00:00.000Z");
    EXPECT_TRUE(m["opkgHist"][0]["note"].is_null());
    EXPECT_EQ(zipFileEntryNames(out), QStringList({QStringLiteral("attachment/readme.txt"), QStringLiteral("book_package.json")}))
        << "the book package's entries, the manifest last";
    // One row, since of the three paragraphs only the second has highlights. It records what both
    // sides hold now, for the next merge to compare against.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM opkg_hl_base WHERE book_uid = ?"), {bookUid}), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM opkg_log WHERE dir = 'out' AND kind = 'book' AND n_sug = 2 AND n_hist = 1")), 1);

    // Bob has no such book: it comes in whole, with its suggestions; the highlights become the base.
    use(1, QStringLiteral("bob"));
    // Bob's workspace has a database of its own, so nothing from Alice's side is there except what
    // the file brings.
    const OpkgResult first = importOpkg(out);
    EXPECT_TRUE(first.newBook);
    EXPECT_EQ(first.kind, QStringLiteral("book"));
    EXPECT_EQ(first.from, QStringLiteral("alice N"));
    EXPECT_EQ(first.title, QStringLiteral("교정 책"));
    EXPECT_EQ(first.hist, 0) << "the book package brings the histories";
    const qint64 bobBook = first.bookId;
    ASSERT_GT(bobBook, 0);
    EXPECT_EQ(uidOf(QStringLiteral("book"), bobBook), bookUid);
    EXPECT_EQ(statusOf(QStringLiteral("s-open")), QStringLiteral("open"));
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT note FROM kqz_suggestions WHERE sid = 's-items'")).toString(),
              QStringLiteral("why") + kSep + QStringLiteral(R"([{"k":"v"}])"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM opkg_hl_base WHERE book_uid = ?"), {bookUid}), 1);

    // Bob decides, translates a paragraph his own way, adds a highlight and answers.
    const QList<QVariantMap> bobParas = sql().query(
        QStringLiteral("SELECT id FROM paragraphs WHERE book_id = ? ORDER BY order_index"), {bobBook});
    // Row ids in Bob's database need not equal Alice's, so his paragraphs are looked up by
    // position: index 2 is Alice's p[2].
    ASSERT_EQ(bobParas.size(), 3);
    const qint64 b2 = bobParas[2].value(QStringLiteral("id")).toLongLong();
    const qint64 b1 = bobParas[1].value(QStringLiteral("id")).toLongLong();
    // The decision gets the current time, since a malformed or future one is not accepted over an
    // existing decision.
    sql().exec(QStringLiteral("UPDATE kqz_suggestions SET status = 'accepted', decided_by = 'bob', decided_at = ? WHERE sid = 's-open'"),
               {isoUtcNow(3)});
    extras.setUserNote(b2, QStringLiteral("밥의 번역"));
    extras.addHighlight(b1, WqmHighlight::make(QStringLiteral("새 인용"), QStringLiteral("b")));
    // 1767312000 is one day after Alice's entry, so the two histories differ in time as well as in
    // paragraph and text.
    addHistory(b2, QStringLiteral("userNote"), QStringLiteral(""), QStringLiteral("밥의 번역"), QStringLiteral("human-edit"), 1767312000);
    const QString answer = exportRoundTrip(bobBook);

    use(0, QStringLiteral("alice"));
    const QStringList before = dump();
    const OpkgResult back = importOpkg(answer);
    EXPECT_FALSE(back.newBook);
    EXPECT_EQ(back.bookId, book);
    // The other suggestion is still open on both sides and does not count.
    EXPECT_EQ(back.decided, 1);
    EXPECT_EQ(statusOf(QStringLiteral("s-open")), QStringLiteral("accepted"));
    EXPECT_EQ(back.newSug, 1) << "Bob's translation of the third paragraph";
    // Bob's translation does not overwrite anything of Alice's. It arrives as an open suggestion
    // in his name, with the Korean text of her third paragraph as its base.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions WHERE uid = ? AND author = 'bob' AND "
                                   "text = '밥의 번역' AND base = '본문 3' AND status = 'open'"),
                    {uidOf(QStringLiteral("para"), p[2])}),
              1);
    EXPECT_EQ(back.hist, 1) << "Bob's edit; Alice's own history is already here";
    // The entry lands on Alice's row id for that paragraph and keeps the note it had.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM paragraph_histories WHERE paragraph_id = ? AND note = 'human-edit'"), {p[2]}), 1);
    QStringList quotes;
    for (const WqmHighlight& h : extras.highlightsOf(p[1])) quotes << h.q + QLatin1Char('/') + h.c;
    EXPECT_EQ(quotes, QStringList({QStringLiteral("본문/y"), QStringLiteral("en/g"), QStringLiteral("새 인용/b")}));
    // The merge leaves a trace in the paragraph's history: "+", the colour in brackets and the
    // quote, with the sender's name in brackets as the note.
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT new_value || '|' || note FROM paragraph_histories WHERE paragraph_id = ? AND field_name = 'highlight'"), {p[1]}).toString(),
              QStringLiteral("+[b] 새 인용|[bob N]"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM opkg_log WHERE dir = 'in' AND who = 'bob N' AND n_dec = 1")), 1);

    // The same package again changes nothing but the log.
    const QStringList afterFirst = dump();
    const OpkgResult again = importOpkg(answer);
    EXPECT_EQ(std::tuple(again.newSug, again.decided, again.hist), std::tuple(0, 0, 0));
    QStringList afterSecond = dump();
    EXPECT_EQ(afterSecond.size(), afterFirst.size() + 1) << "one more log row";
    // Makes sure that the first import did change something; otherwise the repeat would prove
    // little.
    EXPECT_NE(before, afterFirst);
}

// The sender in the package and the user who imports are both "alice", so differences are her own
// earlier state and not somebody's proposal.
TEST_F(OpkgMerge, OnesOwnPackageBringsNoTextSuggestionsAndNoBracketedNames) {
    use(0, QStringLiteral("alice"));
    QList<qint64> p;
    const qint64 book = addBook(QStringLiteral("내 책"), &p);
    addHistory(p[0], QStringLiteral("bodyKo"), QStringLiteral("a"), QStringLiteral("b"), QVariant(), 1767225600);
    const QString out = exportRoundTrip(book);
    // The local text changes after the export, and one history row is gone: the package differs.
    ParagraphExtrasService::instance().setUserNote(p[0], QStringLiteral("다른 번역"));
    // With the local history gone, the entry in the package is new again and can be brought back.
    sql().exec(QStringLiteral("DELETE FROM paragraph_histories"));
    const OpkgResult r = importOpkg(out);
    EXPECT_EQ(r.newSug, 0);
    EXPECT_EQ(r.hist, 1);
    // Restored with its NULL note. From another sender, an entry without a note gets the name in
    // brackets, as "[Carol]" does further down.
    EXPECT_TRUE(sql().scalar(QStringLiteral("SELECT note FROM paragraph_histories WHERE paragraph_id = ?"), {p[0]}).isNull());
}

// One package carries a decision for each case, so the cases are checked in a single import and
// the total count can be compared as well.
TEST_F(OpkgMerge, DecisionsOverrideOnlyWithATrustedLaterTime) {
    use(0, QStringLiteral("alice"));
    QList<qint64> p;
    const qint64 book = addBook(QStringLiteral("결정"), &p);
    const QString bookUid = uidOf(QStringLiteral("book"), book);
    const QString localAt = QStringLiteral("2026-03-01T10:00:00.000Z");
    // Computed from the clock, so the date stays in the future whenever the test runs.
    const QString future = isoTime(QDateTime::currentDateTimeUtc().addDays(30), 3);
    struct Case {
        const char* name;
        QString localStatus;
        QString incoming;
        QString at;
        // Whether the incoming status is expected to replace the local one.
        bool applied;
    };
    // "9999-zz" and "z" both sort after "2026-03-01..." as text, so they would win if times were
    // compared as strings. The open row has no decision to defend, which is why a time from 2020
    // is enough there.
    const std::vector<Case> cases = {
        {"later valid time", QStringLiteral("accepted"), QStringLiteral("rejected"), QStringLiteral("2026-03-02T10:00:00.000Z"), true},
        {"equal time keeps ours", QStringLiteral("accepted"), QStringLiteral("rejected"), localAt, false},
        {"earlier time", QStringLiteral("accepted"), QStringLiteral("rejected"), QStringLiteral("2026-02-01T10:00:00.000Z"), false},
        {"future time", QStringLiteral("accepted"), QStringLiteral("rejected"), future, false},
        {"malformed time", QStringLiteral("accepted"), QStringLiteral("rejected"), QStringLiteral("9999-zz"), false},
        {"text that sorts later", QStringLiteral("accepted"), QStringLiteral("rejected"), QStringLiteral("z"), false},
        {"an open row takes a decision", QStringLiteral("open"), QStringLiteral("accepted"), QStringLiteral("2020-01-01T00:00:00Z"), true},
        {"incoming open never reopens", QStringLiteral("accepted"), QStringLiteral("open"), QStringLiteral("2026-03-02T10:00:00.000Z"), false},
    };
    Json list = Json::array();
    // The sids d0 to d7 tie each row to its case, both here and in the check after the import.
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString sid = QStringLiteral("d%1").arg(i);
        // An open row gets no decision time, because nobody has decided it yet.
        addSuggestion(sid, uidOf(QStringLiteral("para"), p[0]), bookUid, cases[i].localStatus,
                      cases[i].localStatus == QLatin1String("open") ? QString() : localAt);
        list.push_back(decision(sid, cases[i].incoming, cases[i].at));
    }
    // A new row whose decision time lies ahead is kept with the time of import instead.
    Json fresh = decision(QStringLiteral("new-future"), QStringLiteral("accepted"), future);
    // This sid is not in the database, so the row has to bring its own text; the others just
    // update rows that exist.
    fresh["text"] = "t";
    list.push_back(fresh);
    const OpkgResult r = importOpkg(manifestPackage(QStringLiteral("decisions.qrvpkg"), updates(bookUid, list)));
    int applied = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString now = statusOf(QStringLiteral("d%1").arg(i));
        // Comparing with the incoming status works because it differs from the local one in each
        // case, so equality means that the decision was taken over.
        EXPECT_EQ(now == cases[i].incoming, cases[i].applied) << cases[i].name;
        applied += cases[i].applied;
    }
    // Two cases apply, the later time and the open row. The new row counts as a new suggestion,
    // not as a decision.
    EXPECT_EQ(r.decided, applied);
    EXPECT_EQ(r.newSug, 1);
    const QDateTime stored = parseIsoTime(
        sql().scalar(QStringLiteral("SELECT decided_at FROM kqz_suggestions WHERE sid = 'new-future'")).toString());
    ASSERT_TRUE(stored.isValid());
    // The stored time may not lie ahead, or it would block real decisions for the next thirty
    // days.
    EXPECT_LE(stored, QDateTime::currentDateTimeUtc());
    // The later, legitimate decision still wins over it afterwards.
    QThread::msleep(20);
    importOpkg(manifestPackage(QStringLiteral("decisions2.qrvpkg"),
                               updates(bookUid, Json::array({decision(QStringLiteral("new-future"), QStringLiteral("rejected"),
                                                                      isoUtcNow(3))}))));
    EXPECT_EQ(statusOf(QStringLiteral("new-future")), QStringLiteral("rejected"));
}

// The incoming suggestion has analysis items and targets a paragraph whose open suggestion has
// items too, so it updates that row instead of adding another.
TEST_F(OpkgMerge, AnalysisSuggestionsRenewTheParagraphsLiveOne) {
    use(0, QStringLiteral("alice"));
    QList<qint64> p;
    const qint64 book = addBook(QStringLiteral("분석"), &p);
    const QString bookUid = uidOf(QStringLiteral("book"), book);
    const QString para = uidOf(QStringLiteral("para"), p[0]);
    addSuggestion(QStringLiteral("live"), para, bookUid, QStringLiteral("open"), {}, QStringLiteral("old") + kSep + QStringLiteral(R"([{"a":1}])"));
    // It has a different sid from the local row; the two share the paragraph, the open status and
    // the presence of items.
    Json e{{"sid", "rev2"}, {"uid", JsonText::str(para)}, {"text", "revised"}, {"base", "b"}, {"author", "carol"},
           {"author_name", "Carol"}, {"status", "open"}, {"note", "newer"}, {"rationale", Json::array({Json{{"a", 2}}})}};
    const QString pkg = manifestPackage(QStringLiteral("rev.qrvpkg"), updates(bookUid, Json::array({e})));
    // A renewal counts as a new suggestion although the number of rows stays the same.
    EXPECT_EQ(importOpkg(pkg).newSug, 1);
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT text FROM kqz_suggestions WHERE sid = 'live'")).toString(), QStringLiteral("revised"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions WHERE sid = 'rev2'")), 0) << "no second suggestion";
    // The sid rev2 was not stored as a row, yet the second import of the same file still
    // recognises it.
    EXPECT_EQ(importOpkg(pkg).newSug, 0) << "taken in before";
}

// Each quote is compared in three states, the last exchange, mine and theirs, and the language is
// part of what identifies it. Colours are single letters.
TEST_F(OpkgMerge, HighlightsMergeThreeWayAgainstTheLastExchange) {
    use(0, QStringLiteral("alice"));
    QList<qint64> p;
    const qint64 book = addBook(QStringLiteral("형광"), &p);
    const QString bookUid = uidOf(QStringLiteral("book"), book);
    auto& extras = ParagraphExtrasService::instance();
    // Korean is the default language; the quote marked "en" also appears as "ko" in the package,
    // to show that the two stay separate.
    const auto hl = [](const char* q, const char* c, const char* l = "ko") {
        return WqmHighlight::make(QString::fromUtf8(q), QString::fromLatin1(c), QString::fromLatin1(l));
    };
    // The base: what both sides had at the last exchange.
    extras.setHighlights(p[0], {hl("둘 다 바꿈", "y"), hl("그쪽이 지움", "y"), hl("그쪽이 바꿈", "y"), hl("같은 말", "y", "en")});
    (void)exportRoundTrip(book);
    // Mine since then.
    extras.setHighlights(p[0], {hl("둘 다 바꿈", "g"), hl("그쪽이 지움", "p"), hl("그쪽이 바꿈", "y"), hl("같은 말", "y", "en"),
                                hl("새로 둘 다", "y")});
    // Theirs since then.
    const Json theirs = Json::array({Json{{"q", "둘 다 바꿈"}, {"c", "b"}, {"l", "ko"}},
                                     Json{{"q", "그쪽이 바꿈"}, {"c", "p"}, {"l", "ko"}},
                                     Json{{"q", "같은 말"}, {"c", "y"}, {"l", "en"}},
                                     Json{{"q", "같은 말"}, {"c", "g"}, {"l", "ko"}},
                                     Json{{"q", "새로 둘 다"}, {"c", "b"}, {"l", "ko"}}});
    // The package uses a row id that is 1000 off from the local one, so the highlights can reach
    // the paragraph only through the sync id in sync.paras.
    const std::string pid = std::to_string(p[0] + 1000);
    // A package of kind "book" merges when its book is already here. The highlights are a string
    // with JSON in it, as in the fixture's writer, hence qs().
    Json m{{"opkg", {{"kind", "book"}, {"author", "alice"}, {"authorName", "Alice"}}},
           {"sync", {{"book", JsonText::str(bookUid)}, {"paras", {{pid, JsonText::str(uidOf(QStringLiteral("para"), p[0]))}}}}},
           {"extras", {{"highlights", {{pid, JsonText::str(qs(theirs))}}}}}};
    const OpkgResult r = importOpkg(manifestPackage(QStringLiteral("hl.qrvpkg"), m, QStringLiteral("book_package.json")));
    EXPECT_FALSE(r.newBook);
    QStringList now;
    // Written as language, quote and colour, such as "ko:둘 다 바꿈/g", so one comparison covers all
    // three and the order too.
    for (const WqmHighlight& h : extras.highlightsOf(p[0])) now << h.l + QLatin1Char(':') + h.q + QLatin1Char('/') + h.c;
    // The first quote was y at the exchange, g here and b in the package, and stays g. The second
    // was y, y and p and becomes p. The quote that is new on both sides, y here and b there, is
    // expected as b. The one new from the package comes last.
    EXPECT_EQ(now, QStringList({QStringLiteral("ko:둘 다 바꿈/g"), QStringLiteral("ko:그쪽이 바꿈/p"),
                                QStringLiteral("en:같은 말/y"), QStringLiteral("ko:새로 둘 다/b"), QStringLiteral("ko:같은 말/g")}))
        << "mine wins where both changed; their change and removal win where I did not; the other language counts apart";
    // One history row describes the whole merge, a line per change: "~" for a new colour, "+" for
    // an added highlight and U+2212, not a hyphen, for a removed one. The quote that kept my
    // colour is not listed.
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT new_value FROM paragraph_histories WHERE field_name = 'highlight'")).toString(),
              QStringLiteral("~[p] 그쪽이 바꿈\n+[g] 같은 말\n+[b] 새로 둘 다\n\u2212[y] 그쪽이 지움"));
    // If the old base stayed, the next import would take the changes merged here for new ones on
    // my side.
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT v FROM opkg_hl_base WHERE book_uid = ?"), {bookUid}).toString(),
              WqmHighlight::encodeList(extras.highlightsOf(p[0])))
        << "the merged state is the next base";
}

// The first half tries packages that must be refused as a whole, the second half one that is
// accepted but holds entries that cannot be used as they stand.
TEST_F(OpkgMerge, HostilePackagesChangeNothing) {
    use(0, QStringLiteral("alice"));
    QList<qint64> p;
    const qint64 book = addBook(QStringLiteral("적대"), &p);
    QList<qint64> q;
    // A second book in a folder of its own, whose paragraph ids serve further down as targets from
    // outside the package's book.
    const qint64 other = addBook(QStringLiteral("남의 책"), &q, QStringLiteral("Other"));
    const QString bookUid = uidOf(QStringLiteral("book"), book);
    // A usable suggestion is put into the refused packages, so a merge that wrote rows before
    // checking the whole shape would show up in the dump.
    const Json good = Json::array({Json{{"sid", "would-be"}, {"uid", "p"}, {"text", "t"}}});
    // The package tables have to exist before the first dump reads them.
    bookOpkgService()._ensure(database());
    const QStringList before = dump();
    struct Case {
        const char* name;
        QString path;
        const char* error;
    };
    Json badHist = updates(bookUid, good);
    // The second element is a number, and one such element is enough to refuse the package.
    badHist["opkgHist"] = Json::array({Json{{"para", "x"}}, 7});
    Json badSug = updates(bookUid, good);
    badSug["sync"]["suggestions"] = Json::object();
    Json badExtras = updates(bookUid, good);
    badExtras["extras"] = Json::array();
    writeZip(file(QStringLiteral("broken.qrvpkg")), {{QStringLiteral("book_opkg.json"), QByteArray("{\"sync\": [")}});
    // Three kinds of refusal: the manifest cannot be read, a part of it has the wrong type, or the
    // book it names is not in this workspace. An empty book id falls under the last.
    const std::vector<Case> cases = {
        {"bad json", file(QStringLiteral("broken.qrvpkg")), "opkgNotOpkg"},
        {"history element not an object", manifestPackage(QStringLiteral("h.qrvpkg"), badHist), "opkgBadShape"},
        {"suggestions not a list", manifestPackage(QStringLiteral("s.qrvpkg"), badSug), "opkgBadShape"},
        {"extras not an object", manifestPackage(QStringLiteral("e.qrvpkg"), badExtras), "opkgBadShape"},
        {"a book not here", manifestPackage(QStringLiteral("n.qrvpkg"), updates(QStringLiteral("bnothere"), good)), "opkgBookNotHere"},
        {"no book uid", manifestPackage(QStringLiteral("u.qrvpkg"), updates(QString(), good)), "opkgBookNotHere"},
    };
    for (const Case& c : cases) {
        try {
            importOpkg(c.path);
            // Without this, a case whose import succeeds would pass as long as the dump stayed the
            // same.
            ADD_FAILURE() << c.name << ": taken";
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), trOf(c.error)) << c.name;
        }
        // The dump includes the log, so a refused package may not leave an entry there either.
        EXPECT_EQ(dump(), before) << c.name;
    }

    // Paragraph uids of another book and a manifest under a climbing name: read as the file's
    // word for this book only, and nothing is written outside.
    const Json hist = Json::array({Json{{"para", JsonText::str(uidOf(QStringLiteral("para"), q[0]))}, {"field", "bodyKo"},
                                        {"old", "a"}, {"new", "b"}},
                                   Json{{"para", JsonText::str(uidOf(QStringLiteral("para"), p[0]))}, {"field", "bodyKo"},
                                        {"old", "a"}, {"new", "b"}, {"at", "not a time"}}});
    // The manifest is found by the last part of its path, and reading it does not create the
    // folders in front of it.
    const QString climbing = manifestPackage(QStringLiteral("climb.qrvpkg"), updates(bookUid, Json::array(), hist),
                                             QStringLiteral("../../evil/book_opkg.json"));
    const OpkgResult r = importOpkg(climbing);
    // The paragraph exists in this workspace but belongs to another book, so the entry is counted
    // as unmatched instead of being written there.
    EXPECT_EQ(r.unmatched, 1) << "the other book's paragraph";
    EXPECT_EQ(r.hist, 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM paragraph_histories WHERE paragraph_id = ?"), {q[0]}), 0);
    const qint64 at = sql().scalar(QStringLiteral("SELECT changed_at FROM paragraph_histories WHERE paragraph_id = ?"), {p[0]}).toLongLong();
    // Both values are in seconds; the margin of 60 allows for a slow run.
    EXPECT_LE(std::abs(at - QDateTime::currentSecsSinceEpoch()), 60) << "an unparsable time is the time of import";
    // The entry came without a note and from someone else, so the sender's name stands in for it.
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT note FROM paragraph_histories WHERE paragraph_id = ?"), {p[0]}).toString(), QStringLiteral("[Carol]"));
    // Looks for the folder next to the fixture's base folder; the next line looks next to the
    // workspace.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("../evil"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(wsFolder()).filePath(QStringLiteral("../evil"))));
    (void)other;
}

// An updates package carries the changes without the book, so it is of use only where the book
// already exists.
TEST_F(OpkgMerge, AnUpdatesPackageMergesIntoTheBookThatIsHere) {
    use(0, QStringLiteral("alice"));
    QList<qint64> p;
    const qint64 book = addBook(QStringLiteral("갱신"), &p);
    const QString bookUid = uidOf(QStringLiteral("book"), book);
    // The suggestion and the history entry are both on the second paragraph, which makes it the
    // only one touched.
    addSuggestion(QStringLiteral("u1"), uidOf(QStringLiteral("para"), p[1]), bookUid, QStringLiteral("open"), {});
    addHistory(p[1], QStringLiteral("bodyKo"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("n"), 1767225600);
    const QString out = exportUpdates(book);
    const Json m = manifestOf(out);
    EXPECT_EQ(m["opkg"]["kind"], "updates");
    EXPECT_EQ(m["paraInfo"].size(), 1u) << "only the touched paragraph";
    // The text of the touched paragraph travels along, keyed by its sync id.
    EXPECT_EQ(m["paraInfo"][uidOf(QStringLiteral("para"), p[1]).toStdString()]["ko"], "본문 2");
    // Unlike the round trip, this export does not start from a book package, so the readme entry
    // is absent.
    EXPECT_EQ(zipFileEntryNames(out), QStringList({QStringLiteral("book_opkg.json")}));

    use(1, QStringLiteral("bob"));
    try {
        importOpkg(out);
        ADD_FAILURE() << "an updates package of a book not here was taken";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), trOf("opkgBookNotHere"));
    }
    // The import was refused, so the tables are created here in case it did not get that far; the
    // count needs them.
    bookOpkgService()._ensure(database());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM opkg_log")), 0);

    use(0, QStringLiteral("alice"));
    // Removing the suggestion and the history makes both new to Alice again, while the book and
    // its sync ids stay for the package to match.
    sql().exec(QStringLiteral("DELETE FROM kqz_suggestions"));
    sql().exec(QStringLiteral("DELETE FROM paragraph_histories"));
    const OpkgResult r = importOpkg(out);
    // One suggestion and one history entry come back, although the package is Alice's own.
    EXPECT_EQ(std::tuple(r.newSug, r.hist, r.kind), std::tuple(1, 1, QStringLiteral("updates")));
}

} // namespace
} // namespace zelvora::test
