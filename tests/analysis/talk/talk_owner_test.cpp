/*
 * Checks that a book received through a partner's share takes no decisions on its suggestions,
 * while an own book does. The fixture gives the test book a sync uid and installs Xid's owner
 * lookup in ParagraphSuggestionStore; the tests then write share and folder rows that make the
 * book foreign or leave it own. From there each decision path, whether store, reader or cell, must
 * meet the same refusal, which shows as a StateError or, for the talk, as a warning note. Database
 * columns are read back afterwards to show that a refused call wrote nothing.
 */
#include "analysis/analysis/analysis_fixture.h"

#include "services/analysis/analysis_review.h"
#include "services/analysis/paragraph_suggestion_store.h"
#include "services/analysis/rev_talk_apply.h"
#include "services/analysis/rev_talk_store.h"
#include "services/analysis/rev_versions.h"
#include "services/analysis/revision_overlay.h"
#include "services/packages/book_opkg_service.h"
#include "services/sync/xid/xid.h"
#include "support/await_task.h"
#include "util/json_text.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using json = nlohmann::ordered_json;

// The owner lookup is static state of ParagraphSuggestionStore, not part of the database, so it
// outlives a test unless TearDown clears it.
class TalkOwner : public AnalysisFixture {
  protected:
    void SetUp() override {
        AnalysisFixture::SetUp();
        L10nService::instance().ensureLoaded();
        Xid::install(*db);
        // Shares and folders refer to a book by this uid and not by its row id, so it has to exist
        // before placeBook() or share(bookUid, ...) can be used.
        bookUid = KqzBridge::ensureUid(*db, QStringLiteral("book"), QString::number(book.id));
        ParagraphSuggestionStore::setForeignOwnerLookup(&Xid::foreignOwnerOfBook);
    }
    void TearDown() override {
        ParagraphSuggestionStore::setForeignOwnerLookup({});
        AnalysisFixture::TearDown();
    }
    // A share with mine = 0 comes from the partner, one with mine = 1 is the user's own. The uid
    // may name a folder or the book itself, since both are matched against folder_uid. The row id
    // is made of partner and uid, so each pair should be used once in a test.
    void share(const QString& uid, const QString& partner, int mine, const QString& owner, const QString& recv,
               const QString& at) {
        db->sql().exec(QStringLiteral("INSERT INTO xid_shares (id, partner, folder_uid, mine, owner_state, recv_state, "
                                      "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                       {partner + u'|' + uid, partner, uid, mine, owner, recv, at});
    }
    // Replacing lets a test place the book again. A null folder leaves the book outside all
    // folders, where a share of bookUid itself can still cover it.
    void placeBook(const QString& folder) {
        db->sql().exec(QStringLiteral("INSERT OR REPLACE INTO kqz_books (uid, folder_uid) VALUES (?, ?)"), {bookUid, folder});
    }
    void folder(const QString& uid, const QString& parent) {
        db->sql().exec(QStringLiteral("INSERT INTO kqz_folders (uid, parent_uid) VALUES (?, ?)"), {uid, parent});
    }
    // Reads the row afresh from p2's history, so the result reflects what earlier calls wrote. An
    // unknown id records a failure and returns an empty suggestion, and the test runs on with
    // that.
    ParagraphSuggestion suggestion(const QString& sid) {
        for (const ParagraphSuggestion& s : ParagraphSuggestionStore::suggestionHistoryFor(*db, p2))
            if (s.id == sid) return s;
        ADD_FAILURE() << "no suggestion " << sid.toStdString();
        return {};
    }
    QString bookUid;
};

TEST_F(TalkOwner, AReceivedBookIsOwnedByTheOldestActiveShareThatCoversIt) {
    EXPECT_EQ(Xid::foreignOwnerOfBook(*db, book.id), std::nullopt);
    folder(QStringLiteral("f-top"), QString());
    folder(QStringLiteral("f-mid"), QStringLiteral("f-top"));
    placeBook(QStringLiteral("f-mid"));
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::optional<QString> owner;
    };
    // The rows pile up from case to case, so the order counts. When dee's share arrives, ann's
    // older offer, the own share and the stopped one are all present and must still be passed
    // over. The last case adds eve's share at time 6, nearer to the book than dee's at time 5, and
    // the older one has to win.
    const QList<Case> cases{
        {"an offer not yet accepted", [&] { share(QStringLiteral("f-top"), QStringLiteral("ann"), 0, "offered", "pending", "1"); }, {}},
        {"an own share", [&] { share(QStringLiteral("f-mid"), QStringLiteral("bo"), 1, "offered", "accepted", "2"); }, {}},
        {"a stopped share", [&] { share(QStringLiteral("f-mid"), QStringLiteral("cy"), 0, "stopped", "accepted", "3"); }, {}},
        {"an ancestor's active share", [&] { share(QStringLiteral("f-top"), QStringLiteral("dee"), 0, "offered", "accepted", "5"); },
         QStringLiteral("dee")},
        {"a newer share of the book itself", [&] { share(bookUid, QStringLiteral("eve"), 0, "offered", "accepted", "6"); },
         QStringLiteral("dee")},
    };
    for (const Case& c : cases) {
        c.setUp();
        EXPECT_EQ(Xid::foreignOwnerOfBook(*db, book.id), c.owner) << c.name;
    }
    // The lookup for all books at once must agree with the one for a single book, on the same
    // rows.
    EXPECT_EQ(Xid::foreignBookOwners(*db).value(bookUid), QStringLiteral("dee"));
    // A book without a sync uid has no owner, whatever its folder.
    const Book other = addBook(QStringLiteral("XX"));
    EXPECT_EQ(Xid::foreignOwnerOfBook(*db, other.id), std::nullopt);
}

TEST_F(TalkOwner, AFolderCycleEndsTheWalk) {
    // Each folder is the other's parent, so there is no root to stop at. The share is active but
    // covers neither folder, so no match can end the walk early: it has to notice the repeat by
    // itself.
    folder(QStringLiteral("a"), QStringLiteral("b"));
    folder(QStringLiteral("b"), QStringLiteral("a"));
    placeBook(QStringLiteral("a"));
    share(QStringLiteral("elsewhere"), QStringLiteral("ann"), 0, QStringLiteral("offered"), QStringLiteral("accepted"),
          QStringLiteral("1"));
    EXPECT_EQ(Xid::foreignOwnerOfBook(*db, book.id), std::nullopt);
}

TEST_F(TalkOwner, EveryDecisionOnAPartnersBookIsRefusedWithTheOwnersName) {
    placeBook(QString());
    share(bookUid, QStringLiteral("Dee"), 0, QStringLiteral("offered"), QStringLiteral("accepted"), QStringLiteral("1"));
    // A note can carry analysis items after its readable part: a newline, the marker and then a
    // JSON array. Here it holds one item that replaces one word by another.
    const QString items = QStringLiteral("\n\u27E6R\u27E7") + JsonText::dump(json::array({json{{"type", 1}, {"old", "원인"}, {"new", "까닭"}}}));
    addRow(p2, QStringLiteral("o1"), QStringLiteral("open"), QStringLiteral("사랑이 까닭이다."), QStringLiteral("2024-01-01T00:00:00Z"),
           QStringLiteral("요약") + items);
    addRow(p2, QStringLiteral("a1"), QStringLiteral("accepted"), QStringLiteral("사랑이 까닭이다."),
           QStringLiteral("2024-01-02T00:00:00Z"), QStringLiteral("요약") + items, QStringLiteral("사랑이 원인이다."));
    // Both copies are taken once and used for all the calls below. They stay current only because
    // none of those calls may change a row.
    const ParagraphSuggestion open = suggestion(QStringLiteral("o1"));
    const ParagraphSuggestion accepted = suggestion(QStringLiteral("a1"));
    RevRow rev;
    rev.sid = QStringLiteral("o1");
    rev.text = open.textAfter;

    // The cell entries return tasks, so they go through awaitTask: the refusal has to surface
    // there as an exception for the loop below to catch it.
    const QList<std::pair<const char*, std::function<void()>>> decisions{
        {"accept", [&] { ParagraphSuggestionStore::accept(*db, p2, open, QStringLiteral("x"), QString(), QStringLiteral("t"), QString()); }},
        {"reject", [&] { ParagraphSuggestionStore::decide(*db, open, QStringLiteral("rejected"), QString()); }},
        {"keep", [&] { ParagraphSuggestionStore::decide(*db, open, QStringLiteral("kept"), QString()); }},
        {"revert", [&] { ParagraphSuggestionStore::revert(*db, p2, accepted, QString()); }},
        {"reader decide", [&] { AnalysisReview::decide(*db, open, QStringLiteral("rejected"), std::nullopt, QString()); }},
        {"reader save of a decided one", [&] { AnalysisReview::save(*db, accepted, QStringLiteral("새 글"), QString(), QString()); }},
        {"cell accept", [&] { awaitTask(revAccept(p2, rev, QString())); }},
        {"cell reject", [&] { awaitTask(revDecide(rev, p2)); }},
        {"cell undo", [&] { awaitTask(revUndoCell(p2)); }},
        {"reopen", [&] { awaitTask(revReopenLatest(p2, json::array(), QString(), QStringLiteral("새 글"), QStringLiteral("l"))); }},
    };
    // Only StateError counts as a refusal. Another exception type leaves the loop and fails the
    // test, and a call that returns normally is reported by its name.
    for (const auto& [name, decide] : decisions) {
        try {
            decide();
            ADD_FAILURE() << name << " was not refused";
        } catch (const StateError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("@Dee"))) << name << ": " << e.what();
        }
    }
    // Throwing is not enough: a call that wrote first and refused afterwards would show here as a
    // changed status, text or user note.
    EXPECT_EQ(col(QStringLiteral("o1"), "status"), QStringLiteral("open"));
    EXPECT_EQ(col(QStringLiteral("a1"), "status"), QStringLiteral("accepted"));
    EXPECT_EQ(col(QStringLiteral("a1"), "text"), QStringLiteral("사랑이 까닭이다."));
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(p2), QString());

    // A new open proposal and the edit of an open one stay allowed.
    EXPECT_TRUE(AnalysisReview::save(*db, open, QStringLiteral("사랑은 까닭이다."), QString(), QString()));
    EXPECT_TRUE(AnalysisReview::propose(*db, p2, QStringLiteral("내 안"), QString()));

    // The talk does not reopen the partner's accepted proposal either.
    RevTalkRoom room;
    room.kind = RevTalkRoom::Kind::desk;
    room.sid = QStringLiteral("a1");
    room.idx = 0;
    room.pid = p2;
    room.item = json{{"type", 1}, {"old", "원인"}, {"new", "원인"}};
    // Unlike the calls above, the talk reports the refusal in its result: nothing applied, and a
    // note for the room that starts with the warning sign and names the owner.
    const RevApplyResult r = awaitTask(RevTalkApply::_apply(room, 0, json{{"new", "근원"}}));
    EXPECT_FALSE(r.applied);
    EXPECT_TRUE(r.note.content.startsWith(QStringLiteral("\u26A0 "))) << r.note.content.toStdString();
    EXPECT_TRUE(r.note.content.contains(QStringLiteral("@Dee")));
    EXPECT_EQ(col(QStringLiteral("a1"), "status"), QStringLiteral("accepted"));
}

TEST_F(TalkOwner, AFailingOwnerLookupRefusesInsteadOfCountingAsOwn) {
    addRow(p2, QStringLiteral("o1"), QStringLiteral("open"), QStringLiteral("사랑이 까닭이다."), QStringLiteral("2024-01-01T00:00:00Z"));
    // Takes the place of the lookup from SetUp. Its runtime_error must come out of decide() as a
    // StateError, with the row still open, because an unknown owner may be a partner.
    ParagraphSuggestionStore::setForeignOwnerLookup(
        [](AppDatabase&, qint64) -> std::optional<QString> { throw std::runtime_error("shares unreadable"); });
    EXPECT_THROW(ParagraphSuggestionStore::decide(*db, suggestion(QStringLiteral("o1")), QStringLiteral("rejected"), QString()),
                 StateError);
    EXPECT_EQ(col(QStringLiteral("o1"), "status"), QStringLiteral("open"));
    // Display still treats it as own: only the writes refuse.
    EXPECT_EQ(ParagraphSuggestionStore::foreignOwnerOfParagraph(*db, p2), std::nullopt);
}

// No share is stored, so the installed lookup finds no owner and both decisions go through.
TEST_F(TalkOwner, AnOwnBookDecidesAndTheDecisionKeepsTheAnalysisItems) {
    const QString items = QStringLiteral("\n\u27E6R\u27E7") + JsonText::dump(json::array({json{{"type", 1}, {"old", "원인"}, {"new", "까닭"}}}));
    addRow(p2, QStringLiteral("o1"), QStringLiteral("open"), QStringLiteral("사랑이 까닭이다."), QStringLiteral("2024-01-01T00:00:00Z"),
           QStringLiteral("요약") + items);
    addRow(p2, QStringLiteral("o2"), QStringLiteral("open"), QStringLiteral("사랑이 이유다."), QStringLiteral("2024-01-01T00:00:01Z"),
           QStringLiteral("그냥 메모"));
    // The comment given with the decision replaces only the readable part of the note. For o1 "요약"
    // becomes "좋음" and the marker with its items stays behind it; the note of o2 has no marker, so
    // it is replaced whole.
    ParagraphSuggestionStore::accept(*db, p2, suggestion(QStringLiteral("o1")), QStringLiteral("사랑이 까닭이다."),
                                     QStringLiteral("사랑이 원인이다."), QStringLiteral("t"), QStringLiteral("좋음"));
    EXPECT_EQ(col(QStringLiteral("o1"), "status"), QStringLiteral("accepted"));
    EXPECT_EQ(col(QStringLiteral("o1"), "note"), QStringLiteral("좋음") + items);
    ParagraphSuggestionStore::decide(*db, suggestion(QStringLiteral("o2")), QStringLiteral("rejected"), QStringLiteral("아님"));
    EXPECT_EQ(col(QStringLiteral("o2"), "note"), QStringLiteral("아님"));
    // Still an analysis suggestion, so the overlay keeps the decided row.
    awaitTask(revisionOverlay().reload());
    const auto rowsOfP2 = revisionOverlay().byPara().value(p2);
    // Two rows were decided, but only o1 carries items, so o2 must be missing here. The fatal
    // assertion also guards the index access that follows.
    ASSERT_EQ(rowsOfP2.size(), 1);
    EXPECT_EQ(rowsOfP2[0].sid, QStringLiteral("o1"));
    EXPECT_EQ(rowsOfP2[0].items.size(), 1);
}

} // namespace
} // namespace zelvora::test
