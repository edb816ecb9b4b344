/*
 * Checks that the revision overlay, after a broadcast, its undo or a re-fix, holds the same rows
 * as a complete reload would give, although it reads just the paragraphs written. Each case
 * prepares the library, loads the whole overlay, performs its write and compares the two states. A
 * row inserted directly into the table between the load and the write tells the two kinds of
 * refresh apart. The cases cover edited, new, reopened and removed proposals.
 */
#include "broadcast_fixture.h"

#include "services/analysis/revision_overlay.h"
#include "services/research/cards/sr_cell_refix.h"
#include "services/research/cards/sr_gloss_broadcast.h"

#include <QSet>
#include <algorithm>
#include <functional>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;
using ByPara = QHash<qint64, QList<RevRow>>;

// Declared ahead because the case type's functions take the fixture by reference, and the fixture
// is in turn parameterized by the case type.
class OverlayRefreshTest;

// After a broadcast or a re-fix the overlay reads only the paragraphs written; what it then holds
// must be what a whole reload gives.
struct RefreshCase {
    const char* name;
    // Runs before the overlay is read whole; may leave an undo record for `act`.
    std::function<void(OverlayRefreshTest&)> before;
    // Runs on a loaded overlay and makes the write whose refresh is examined; it may hold checks
    // of its own.
    std::function<void(OverlayRefreshTest&)> act;
};

// GoogleTest finds this by argument lookup and prints the name in place of the bytes of the
// struct.
void PrintTo(const RefreshCase& c, std::ostream* os) {
    *os << c.name;
}

class OverlayRefreshTest : public BroadcastLibraryTest, public testing::WithParamInterface<RefreshCase> {
  protected:
    void SetUp() override {
        BroadcastLibraryTest::SetUp();
        // pQ's proposal does not hold "성전", so no case writes to it and its rows must survive the
        // partial refresh. pZ has no proposal until the test inserts one.
        pQ = para(exo, 2, u8("집이다."), QStringLiteral("pQ"));
        pZ = para(exo, 3, u8("빛이다."), QStringLiteral("pZ"));
        propose(QStringLiteral("sQuiet"), pQ, u8("집이로다."), u8("집이다."), u8("조용"), Json::array());
    }

  public:
    void applyAll() {
        const GlbPlan plan = awaitTask(glbScan(QStringLiteral("Temple"), {u8("성전")}, u8("예배소"), u8("g")), 60000);
        // An empty plan would make the comparison pass without having tested a write.
        ASSERT_FALSE(plan.edits.isEmpty());
        ASSERT_FALSE(plan.makes.isEmpty());
        undo = awaitTask(glbApply(plan), 60000);
    }
    // Needs an earlier applyAll(), which is what fills `undo`.
    void undoAll() { awaitTask(glbUndo(undo), 60000); }
    void refix(qint64 pid, const QString& uid) {
        SrCell card;
        card.paraUid = uid;
        card.keywordsEn = {QStringLiteral("Temple")};
        card.keywordsKo = {u8("성전")};
        const CellRefixResult r = awaitTask(cellRefixTerms(pid, card), 60000);
        // Rewritten open proposals are counted, while a reopened or new one sets `made`; either
        // shows that the re-fix wrote something.
        EXPECT_TRUE(r.count > 0 || r.made);
    }

    qint64 pQ = 0, pZ = 0;
    GlbUndo undo;
};

// The paragraphs whose rows differ between the two maps.
QList<qint64> differing(const ByPara& a, const ByPara& b) {
    // Keys are gathered from both maps, so a paragraph that just one side knows is not overlooked.
    QSet<qint64> pids;
    for (auto it = a.cbegin(); it != a.cend(); ++it) pids.insert(it.key());
    for (auto it = b.cbegin(); it != b.cend(); ++it) pids.insert(it.key());
    QList<qint64> out;
    // Presence is compared separately because value() gives an empty list for a missing key, which
    // would make it equal to a key with no rows.
    for (const qint64 pid : pids)
        if (a.contains(pid) != b.contains(pid) || a.value(pid) != b.value(pid)) out << pid;
    // A QSet has no fixed order; sorting keeps the failure message stable.
    std::sort(out.begin(), out.end());
    return out;
}

TEST_P(OverlayRefreshTest, TheRefreshedParagraphsAreThoseOfAWholeReload) {
    const RefreshCase& c = GetParam();
    if (c.before) c.before(*this);
    // Comes after the preparation, so that the overlay already knows those rows and `act` alone is
    // left for the partial refresh.
    awaitTask(revisionOverlay().reload(), 60000);
    // Written behind the overlay's back: a partial refresh does not see it, a whole reload does.
    db->sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, "
                                  "created_at, status, decided_by, decided_name, decided_at, note) VALUES ('sStranger', "
                                  "'pZ', '', '빛', '빛', 'a', 'A', '2026', 'open', '', '', '', ?)"),
                   {u8("남\n⟦R⟧[]")});
    c.act(*this);
    const ByPara refreshed = revisionOverlay().byPara();
    EXPECT_FALSE(refreshed.contains(pZ)) << "the whole overlay was read again";

    awaitTask(revisionOverlay().reload(), 60000);
    ByPara whole = revisionOverlay().byPara();
    // Shows that the inserted row is one the overlay would load, so its absence above does mean a
    // partial refresh.
    EXPECT_TRUE(whole.contains(pZ));
    // The inserted row is the one difference expected, so it is taken out before the comparison.
    whole.remove(pZ);
    EXPECT_EQ(differing(refreshed, whole), QList<qint64>()) << c.name;
}

// The cases are named by index because GoogleTest allows just letters, digits and underscores in a
// parameter name, and the descriptions have spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Writes, OverlayRefreshTest,
    testing::Values(
        RefreshCase{"apply: edits with their kept copies, a reopened and a new proposal", nullptr,
                    [](OverlayRefreshTest& t) {
                        t.applyAll();
                        // pF had no proposal, so this one is new; pC gets its accepted proposal
                        // back under the same sid.
                        EXPECT_EQ(revisionOverlay().openOf(t.pF).value_or(RevRow()).text, u8("예배소와 뜰"));
                        EXPECT_EQ(revisionOverlay().openOf(t.pC).value_or(RevRow()).sid, QStringLiteral("sAcc"));
                    }},
        RefreshCase{"undo: the new proposal, its paragraph's last, goes; the reopened one is accepted again",
                    [](OverlayRefreshTest& t) { t.applyAll(); },
                    [](OverlayRefreshTest& t) {
                        // Makes sure there is something to remove, as the check after the undo
                        // would otherwise pass by itself.
                        ASSERT_TRUE(revisionOverlay().byPara().contains(t.pF));
                        t.undoAll();
                        EXPECT_FALSE(revisionOverlay().byPara().contains(t.pF));
                        // sAcc is accepted again, so pC has no open proposal.
                        EXPECT_FALSE(revisionOverlay().openOf(t.pC));
                    }},
        RefreshCase{"re-fix: open proposals rewritten beside their kept copies", nullptr,
                    [](OverlayRefreshTest& t) {
                        t.refix(t.pA, QStringLiteral("pA"));
                        const QList<RevRow> rows = revisionOverlay().byPara().value(t.pA);
                        // pA has two open proposals, sEdit and sFresh, and each leaves one
                        // archived copy.
                        EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const RevRow& r) { return r.status == u"kept"; }), 2);
                    }},
        RefreshCase{"re-fix: the accepted proposal reopens", nullptr,
                    [](OverlayRefreshTest& t) {
                        t.refix(t.pC, QStringLiteral("pC"));
                        // The new text comes from the user's translation "성전으로 간다.", not from the
                        // accepted text, and the particle changes from 으로 to 로.
                        EXPECT_EQ(revisionOverlay().openOf(t.pC).value_or(RevRow()).text, u8("예배소로 간다."));
                    }}),
    [](const testing::TestParamInfo<RefreshCase>& info) { return "Case" + std::to_string(info.index); });

} // namespace
} // namespace zelvora::test
