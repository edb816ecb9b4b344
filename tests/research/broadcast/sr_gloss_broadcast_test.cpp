/*
 * Runs the glossary broadcast end to end against a test workspace: a scan yields a plan, applying
 * the plan changes proposals and card overlays and yields an undo record, and that record takes
 * the changes back. The plan and the undo record are the only things handed from step to step, so
 * each test calls scan, apply and undo in that order. Several tests change the database, the
 * research files or the current workspace between two steps, or in the middle of a scan, and check
 * what is still written. The held scans depend on the test thread staying in control while a
 * worker waits.
 */
#include "broadcast_fixture.h"

#include "services/research/cards/sr_gloss_broadcast.h"
#include "util/json_text.h"
#include "util/state_error.h"

#include <QSemaphore>
#include <QTest>
#include <algorithm>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

TEST(GlossBroadcastPairs, WhichOldRenderingsMakePairsAndInWhatOrder) {
    struct Case {
        const char* name;
        QStringList olds;
        const char* replacement;
        QStringList expected;
    };
    // Renderings are compared after trimming. In the third case 성 is too short, the blank and null
    // strings hold nothing, " 예배소 " equals the replacement and " 성전" repeats 성전, so one pair is
    // left. In the first, 성전 터 must come before 성전, which is its beginning.
    const Case cases[] = {
        {"longer first", {u8("성전"), u8("성전 터")}, "예배소", {u8("성전 터"), u8("성전")}},
        {"equal lengths keep their order", {u8("전당"), u8("성전"), u8("성소")}, "예배소", {u8("전당"), u8("성전"), u8("성소")}},
        {"one character, blanks, equal, duplicates",
         {u8("성"), u8("   "), u8(" 예배소 "), u8("성전"), u8(" 성전"), QString()},
         " 예배소 ",
         {u8("성전")}},
        {"metacharacters stay text", {u8("(주)"), u8("a+b")}, "주", {u8("(주)"), u8("a+b")}},
    };
    for (const Case& c : cases) {
        QStringList got;
        for (const auto& [old, replacement] : glbPairs(c.olds, u8(c.replacement))) {
            got << old;
            EXPECT_EQ(replacement, u8(c.replacement).trimmed()) << c.name;
        }
        // Comparing the whole list also catches a result with no pairs, for which the loop above
        // checks nothing.
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

class GlossBroadcastTest : public BroadcastLibraryTest {
  protected:
    // Only the old renderings vary between tests. The default leaves out the longer 성전 터, which
    // the results must nevertheless keep as it is.
    GlbPlan scan(QStringList olds = {u8("성전")}) {
        return awaitTask(glbScan(QStringLiteral("Temple"), olds, u8("예배소"), u8("타비르 기본 용어집 | Temple = 예배소")), 60000);
    }
    GlbUndo apply(const GlbPlan& plan) { return awaitTask(glbApply(plan), 60000); }
    // Archived copies have status 'kept', and some outlast an undo, so they are left out to let
    // the rows before an apply equal those after its undo. Ordering by sid makes the two lists
    // comparable.
    QList<QVariantMap> liveRows() {
        return db->sql().query(QStringLiteral("SELECT * FROM kqz_suggestions WHERE status != 'kept' ORDER BY sid"));
    }
    QString textOf(const QString& sid) { return row(sid).value(QStringLiteral("text")).toString(); }
    // Finds the proposal by the paragraph's sync uid and only while it is open. A test that
    // changes the status has to fetch the sid first; with no open proposal the result is empty.
    QString createdFor(qint64 pid) {
        const QString uid = KqzBridge::uidOf(*db, QStringLiteral("para"), pid).value_or(QString());
        return db->sql().scalar(QStringLiteral("SELECT sid FROM kqz_suggestions WHERE uid = ? AND status = 'open'"), {uid}).toString();
    }
};

TEST_F(GlossBroadcastTest, ScanPlansProposalsFinalTextsAndCardsApplyWritesThemUndoTakesThemBack) {
    attachCards();
    const GlbPlan plan = scan();
    ASSERT_FALSE(plan.empty());
    QStringList edits;
    for (const GlbEdit& e : plan.edits) edits << e.sid;
    EXPECT_EQ(edits, (QStringList{QStringLiteral("sEdit"), QStringLiteral("sFresh")}));
    const GlbEdit& e = plan.edits.first();
    // The text was "성전은 크고 성전 터에 선다.". 성전은 becomes 예배소는, with 은 turned into 는 because 예배소 ends
    // without a final consonant, while 성전 터 is a different rendering and stays.
    EXPECT_EQ(e.cur, u8("예배소는 크고 성전 터에 선다."));
    EXPECT_EQ(e.items[0]["new"], "예배소는");
    EXPECT_EQ(e.added.size(), 1u);
    EXPECT_EQ(e.refreshed, 0);
    // This count comes back in the note after the apply, as "음차 갱신 1건".
    EXPECT_EQ(plan.edits.at(1).refreshed, 1);
    // The user translation first, then the Korean texts: none of a paragraph with an open proposal,
    // none of one whose own translation lacks the old rendering.
    QList<qint64> makes;
    for (const GlbMake& m : plan.makes) makes << m.pid;
    EXPECT_EQ(makes, (QList<qint64>{pC, pB, pF}));
    QStringList cards;
    for (const GlbCard& c : plan.cards) cards << c.paraUid;
    EXPECT_EQ(cards, (QStringList{QStringLiteral("pA"), QStringLiteral("pB")}));
    const GlbCard& a = plan.cards.first();
    // The swap reaches list entries, plain text and, below, fields of objects nested in lists; 모세
    // shows that the other entries stay.
    EXPECT_EQ(a.fields["keywords_ko"], Json::array({"예배소", "모세"}));
    EXPECT_EQ(a.fields["meaning_ko"], "예배소는 크고 성전 터에 선다.");
    EXPECT_EQ(a.fields["keywords_detail"][0]["note_ko"], "예배소로 가는 길");
    EXPECT_EQ(a.fields["gloss_broadcast"], "Temple");
    // No earlier state is recorded for pA, and the undo at the end accordingly leaves it without
    // an overlay.
    EXPECT_FALSE(a.prev.has_value());
    EXPECT_EQ(plan.cards.at(1).fields["people"][0]["role_ko"], "예배소의 문지기");
    // The order of the places is not part of the check, so a sorted copy is compared. Cards are
    // counted under their own label, here 2 for pA and pB, apart from the texts of the same book.
    QList<QPair<QString, int>> places = plan.byPlace;
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places, (QList<QPair<QString, int>>{{u8("창세기"), 3}, {u8("창세기 (연구 카드)"), 2}, {u8("출애굽기"), 1}}));

    const QList<QVariantMap> before = liveRows();
    const GlbUndo undo = apply(plan);
    EXPECT_EQ(undo.edited.size(), 2);
    // The three planned makes split here: pC gets its accepted proposal sAcc reopened, while pB
    // and pF get new ones. An undo must restore the first and remove the others.
    EXPECT_EQ(undo.reopened, QStringList{QStringLiteral("sAcc")});
    EXPECT_EQ(undo.created.size(), 2);
    EXPECT_EQ(undo.cards, (QStringList{QStringLiteral("pA"), QStringLiteral("pB")}));
    EXPECT_EQ(textOf(QStringLiteral("sEdit")), u8("예배소는 크고 성전 터에 선다."));
    EXPECT_TRUE(row(QStringLiteral("sFresh")).value(QStringLiteral("note")).toString().startsWith(u8("새로 · 음차 갱신 1건\n")));
    EXPECT_EQ(row(QStringLiteral("sAcc")).value(QStringLiteral("status")).toString(), QStringLiteral("open"));
    EXPECT_EQ(textOf(QStringLiteral("sAcc")), u8("예배소로 간다."));
    const QVariantMap made = row(createdFor(pF));
    EXPECT_EQ(made.value(QStringLiteral("text")).toString(), u8("예배소와 뜰"));
    EXPECT_EQ(made.value(QStringLiteral("book_uid")).toString(), QStringLiteral("b-exo"));
    EXPECT_TRUE(made.value(QStringLiteral("note")).toString().startsWith(u8("용어집 일괄 반영(Temple) [")));
    // pC is asked for as well, so a size of 2 shows that no overlay was written beyond the planned
    // cards.
    const auto overlay = SrOverlay::forUids(*db, {QStringLiteral("pA"), QStringLiteral("pB"), QStringLiteral("pC")});
    EXPECT_EQ(overlay.size(), 2);
    EXPECT_EQ(overlay.value(QStringLiteral("pA")).model, QStringLiteral("local/glossary-broadcast"));

    // The backup keys per kind, in order, as python3 reads them.
    const auto lines = backupLines();
    ASSERT_EQ(lines.size(), 4);
    // An edit line also carries the text and note as they were before the apply, which is why the
    // first line below still reads 성전은. The other lines end at the sid.
    const QStringList editKeys{"at", "by", "kind", "batch", "sid", "text", "note"};
    const QStringList createKeys{"at", "by", "kind", "batch", "sid"};
    for (const auto& [keys, line] : lines) {
        EXPECT_EQ(line["by"], "broadcast");
        EXPECT_EQ(keys, line["kind"] == "edit" ? editKeys : createKeys);
        EXPECT_TRUE(QString::fromStdString(line["batch"].get<std::string>()).startsWith(QStringLiteral("glb")));
    }
    EXPECT_EQ(lines[0].second["text"], "성전은 크고 성전 터에 선다.");

    awaitTask(glbUndo(undo), 60000);
    // Whole rows are compared, so the undo has to bring back status, note and every other column,
    // and the created proposals must be gone.
    EXPECT_EQ(liveRows(), before);
    EXPECT_TRUE(SrOverlay::forUids(*db, {QStringLiteral("pA"), QStringLiteral("pB")}).isEmpty());
    // The reopened one's copy is gone; the edited ones' copies stay as their record.
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions WHERE status = 'kept'")).toInt(), 2);
}

TEST_F(GlossBroadcastTest, NoPairOrNoOldSpellingGivesAnEmptyPlan) {
    // Neither rendering forms a pair: one is a single character, the other equals the replacement
    // once trimmed. 없는말 below does form a pair but occurs in no text, so both ways to an empty
    // plan are covered.
    EXPECT_TRUE(scan({u8("성"), u8(" 예배소 ")}).empty());
    EXPECT_TRUE(scan({u8("없는말")}).empty());
}

TEST_F(GlossBroadcastTest, AProposalTheUserDecidedMeanwhileStaysAsDecided) {
    const GlbUndo undo = apply(scan());
    db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET status = 'accepted' WHERE sid = 'sEdit'"));
    // The sid is read before the update, since createdFor no longer finds the proposal once it is
    // accepted.
    const QString made = createdFor(pB);
    db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET status = 'accepted' WHERE sid = ?"), {made});
    awaitTask(glbUndo(undo), 60000);
    // The undo decides proposal by proposal: the two accepted ones keep what the apply gave them,
    // while the untouched sFresh goes back to its old text.
    EXPECT_EQ(textOf(QStringLiteral("sEdit")), u8("예배소는 크고 성전 터에 선다."));
    EXPECT_EQ(row(made).value(QStringLiteral("status")).toString(), QStringLiteral("accepted"));
    EXPECT_EQ(textOf(QStringLiteral("sFresh")), u8("성전으로 간다."));
}

// "_" in a synced sid must not find another proposal's archived copy.
TEST_F(GlossBroadcastTest, UndoRestoresAReopenedProposalFromItsOwnCopyOnly) {
    // In an SQL LIKE pattern "_" matches any one character, so a search for copies beginning with
    // s_1 would also find the sx1 row inserted next.
    db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET sid = 's_1' WHERE sid = 'sAcc'"));
    db->sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, "
                                  "created_at, status, decided_by, decided_name, decided_at, note) VALUES "
                                  "('sx1v99999999999999', 'pZ', '', '남의 글', '', 'a', 'A', '2026', 'kept', 'x', 'X', "
                                  "'2026', ?)"),
                   {u8("남 · 이전 판(x)\n⟦R⟧[]")});
    const QVariantMap before = row(QStringLiteral("s_1"));
    const GlbUndo undo = apply(scan());
    // Without a reopened proposal the undo would have no archived copy to look for, and the checks
    // below would prove nothing.
    ASSERT_EQ(undo.reopened, QStringList{QStringLiteral("s_1")});
    awaitTask(glbUndo(undo), 60000);
    EXPECT_EQ(row(QStringLiteral("s_1")), before);
    // The other proposal's copy must also survive, as the undo deletes the copy it restores from.
    EXPECT_FALSE(row(QStringLiteral("sx1v99999999999999")).isEmpty());
}

// A plan and an undo record write only to the workspace they came from.
TEST_F(GlossBroadcastTest, AResearchFileThatVanishesMidScanEndsOnlyTheCardPart) {
    attachCards();
    // A full scan of the same data serves as the reference; its cards must not be empty, or the
    // empty card list later would show nothing.
    const GlbPlan whole = scan();
    ASSERT_FALSE(whole.cards.isEmpty());
    const QString path = ResearchDbHub::instance().onFiles().value(0).path;
    ASSERT_TRUE(QFile::exists(path));
    const QList<QVariantMap> before = rows();
    // The scan is on its worker step when the file is emptied and removed under its open handle:
    // with every worker held, that step cannot be over before.
    std::optional<HeldPool> held(std::in_place);
    auto scanning = glbScan(QStringLiteral("Temple"), {u8("성전")}, u8("예배소"), u8("타비르 기본 용어집 | Temple = 예배소"));
    // Emptying comes first because on Unix a removed file stays readable through a handle that is
    // already open.
    ASSERT_TRUE(QFile::resize(path, 0));
    ASSERT_TRUE(QFile::remove(path));
    // The workers have to be let go before the wait, or the scan could never finish.
    held.reset();
    const GlbPlan plan = awaitTask(std::move(scanning), 60000);
    EXPECT_TRUE(plan.cards.isEmpty());
    QStringList edits, wholeEdits;
    for (const GlbEdit& e : plan.edits) edits << e.sid;
    for (const GlbEdit& e : whole.edits) wholeEdits << e.sid;
    EXPECT_EQ(edits, wholeEdits);
    QList<qint64> makes, wholeMakes;
    for (const GlbMake& m : plan.makes) makes << m.pid;
    for (const GlbMake& m : whole.makes) wholeMakes << m.pid;
    EXPECT_EQ(makes, wholeMakes);
    // A scan only plans: the table is unchanged even when its card part fails.
    EXPECT_EQ(rows(), before);
}

// The card step reads on a worker; what changes on the UI thread meanwhile decides its result.
struct CardStepGate {
    // The worker releases entered on reaching the card step and then blocks on go until the test
    // releases it. Permits add up, so go may be released ahead of time, and an entered permit
    // nobody took is still there for the next scan.
    QSemaphore entered;
    QSemaphore go;
};

class GlossBroadcastCardStepTest : public GlossBroadcastTest {
  protected:
    void SetUp() override {
        GlossBroadcastTest::SetUp();
        attachCards();
        // The hook holds its own shared pointer to the gate, so a worker still inside it does not
        // depend on the test object.
        glbSetCardStepHookForTests([gate = gate] {
            gate->entered.release();
            gate->go.acquire();
        });
    }
    void TearDown() override {
        // The hook is removed first so that no later scan stops in it. The spare permits then free
        // a worker still waiting, for instance after a failed assertion, before the base class
        // tears down.
        glbSetCardStepHookForTests(nullptr);
        gate->go.release(8);
        GlossBroadcastTest::TearDown();
    }
    // Starts a scan and returns once its worker is about to read the cards.
    QCoro::Task<GlbPlan> scanHeldAtTheCards() {
        auto scanning = glbScan(QStringLiteral("Temple"), {u8("성전")}, u8("예배소"), u8("g"));
        // qWaitFor keeps the event loop running while it polls, so the scan's steps on this thread
        // can go on; blocking on the semaphore here would stall them.
        EXPECT_TRUE(QTest::qWaitFor([&] { return gate->entered.tryAcquire(); }, 15000));
        return scanning;
    }
    std::shared_ptr<CardStepGate> gate = std::make_shared<CardStepGate>();
};

TEST_F(GlossBroadcastCardStepTest, ResearchFilesSwitchedDuringTheCardReadEndOnlyTheCardPart) {
    // Released in advance, so the reference scan passes the gate without stopping.
    gate->go.release();
    const GlbPlan whole = awaitTask(glbScan(QStringLiteral("Temple"), {u8("성전")}, u8("예배소"), u8("g")), 60000);
    ASSERT_EQ(whole.cards.size(), 2);
    // Takes the permit left by the reference scan. Otherwise the next helper call would return at
    // once, before its own worker had reached the cards.
    ASSERT_TRUE(gate->entered.tryAcquire());

    auto scanning = scanHeldAtTheCards();
    const QString uuid = ResearchDbHub::instance().onFiles().value(0).uuid();
    ResearchDbHub::instance().setOn(uuid, false);
    gate->go.release();
    const GlbPlan plan = awaitTask(std::move(scanning), 60000);
    EXPECT_TRUE(plan.cards.isEmpty());
    EXPECT_EQ(plan.edits.size(), whole.edits.size());
    EXPECT_EQ(plan.makes.size(), whole.makes.size());
    QStringList places;
    for (const auto& [label, n] : plan.byPlace) places << label;
    // The summary by place must drop the cards too, not just the card list.
    EXPECT_FALSE(places.join(u'|').contains(u8("연구 카드"))) << places.join(u'|').toStdString();
}

TEST_F(GlossBroadcastCardStepTest, AWorkspaceSwitchedDuringTheCardReadEndsTheScan) {
    auto scanning = scanHeldAtTheCards();
    const std::shared_ptr<AppDatabase> other = openFreshSessionDatabase();
    // The worker goes on only after the switch, so the scan is certain to meet the new workspace
    // when its card step ends.
    gate->go.release();
    try {
        awaitTask(std::move(scanning), 60000);
        ADD_FAILURE() << "the scan gave a plan";
    } catch (const StateError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), l10n().tr(QStringLiteral("glbWorkspaceChanged")));
    }
}

TEST_F(GlossBroadcastTest, AfterAWorkspaceSwitchApplyAndUndoWriteNothingAndSaySo) {
    const GlbPlan plan = scan();
    const GlbUndo undo = apply(plan);
    // Taken after the apply, so the last check shows that the refused undo left the applied state
    // in the first workspace.
    const QList<QVariantMap> applied = rows();
    const std::shared_ptr<AppDatabase> first = db;
    const std::shared_ptr<AppDatabase> other = openFreshSessionDatabase();
    KqzBridge::install(*other);
    const QString expected = l10n().tr(QStringLiteral("glbWorkspaceChanged"));
    // Step 0 applies the old plan and step 1 undoes the old record; both must fail with the same
    // message.
    for (int step = 0; step < 2; ++step) {
        try {
            if (step == 0)
                apply(plan);
            else
                awaitTask(glbUndo(undo), 60000);
            ADD_FAILURE() << "step " << step << " wrote";
        } catch (const StateError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), expected);
        }
    }
    EXPECT_EQ(other->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions")).toInt(), 0);
    EXPECT_EQ(rows(), applied);
}

// An error mid-apply writes nothing at all, and the lines already in the backup file still
// describe the proposals as they are.
TEST_F(GlossBroadcastTest, AFailedApplyRollsEverythingBack) {
    attachCards();
    const GlbPlan plan = scan();
    ASSERT_EQ(plan.cards.size(), 2);
    // Only pB is refused. pA stands before it in the plan, so the check that pA has no overlay
    // covers a write that may already have been made when the error came.
    db->sql().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON sr_overlay WHEN new.para_uid = 'pB' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const QList<QVariantMap> before = rows();
    EXPECT_ANY_THROW(apply(plan));
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(SrOverlay::forUids(*db, {QStringLiteral("pA")}).isEmpty());
    const auto lines = backupLines();
    ASSERT_EQ(lines.size(), 2);
    // The backup lines outlast the rollback. They hold the text and note from before the apply,
    // which are again the current values of the rows.
    for (const auto& [keys, line] : lines) {
        EXPECT_EQ(line["kind"], "edit");
        const QVariantMap now = row(QString::fromStdString(line["sid"].get<std::string>()));
        EXPECT_EQ(QString::fromStdString(line["text"].get<std::string>()), now.value(QStringLiteral("text")).toString());
        EXPECT_EQ(QString::fromStdString(line["note"].get<std::string>()), now.value(QStringLiteral("note")).toString());
    }
}

// A partner decides their own book: its paragraphs get no proposal, and the apply goes on.
TEST_F(GlossBroadcastTest, APartnersBookIsLeftOutOfTheNewProposals) {
    // A local copy lets the lambda capture the id alone, so the lookup, which is set on the store,
    // does not refer to the test object.
    const qint64 exoId = exo;
    ParagraphSuggestionStore::setForeignOwnerLookup([exoId](AppDatabase&, qint64 bookId) {
        return bookId == exoId ? std::optional<QString>(QStringLiteral("partner")) : std::nullopt;
    });
    const GlbPlan plan = scan();
    QList<qint64> makes;
    for (const GlbMake& m : plan.makes) makes << m.pid;
    EXPECT_EQ(makes, (QList<qint64>{pC, pB}));
    const GlbUndo undo = apply(plan);
    // pF belongs to the partner's book and drops out. pC reopens an existing proposal, so pB is
    // the only one created.
    EXPECT_EQ(undo.created.size(), 1);
    EXPECT_TRUE(createdFor(pF).isEmpty());
}

// Odd rows: a paragraph of a book without a sync id gets a proposal without a book uid; a proposal whose
// note is no item list is rewritten with an empty list; a card whose overlay row holds odd
// fields keeps them.
TEST_F(GlossBroadcastTest, OddRowsGiveThePlannedResult) {
    const qint64 unsynced = db->sql().insert(
        QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('lev', 'Leviticus', '', 0)"));
    const qint64 loose = db->sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, chapter_id, number, body_en, "
                                                         "body_ko, order_index) VALUES (?, NULL, '9', '', ?, 9)"),
                                          {unsynced, u8("성전 앞")});
    // The part after ⟦R⟧ is valid JSON but an object, not a list. The apply replaces it with []
    // and still adds the refresh count to the first line.
    db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET note = ? WHERE sid = 'sFresh'"), {u8("새로\n⟦R⟧{\"not\":\"a list\"}")});
    const GlbUndo undo = apply(scan());
    const QVariantMap made = row(createdFor(loose));
    EXPECT_EQ(made.value(QStringLiteral("text")).toString(), u8("예배소 앞"));
    EXPECT_EQ(made.value(QStringLiteral("book_uid")).toString(), QString());
    EXPECT_EQ(row(QStringLiteral("sFresh")).value(QStringLiteral("note")).toString(), u8("새로 · 음차 갱신 1건\n⟦R⟧[]"));
    // sLost holds the old rendering too, yet it is not among the two edited proposals and keeps
    // its text.
    EXPECT_EQ(textOf(QStringLiteral("sLost")), u8("성전은"));
    EXPECT_EQ(undo.edited.size(), 2);
}

} // namespace
} // namespace zelvora::test
