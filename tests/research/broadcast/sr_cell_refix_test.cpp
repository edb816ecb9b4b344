/*
 * Tests the re-fix of a single research card, which compares the card's Korean terms with the
 * glossaries and replaces outdated renderings in the paragraph's proposals. Two tests look at its
 * parts: which terms make a replacement pair, and how a pair is written as an item. The others run
 * it on a paragraph and follow the order of choice: open proposals are rewritten, otherwise an
 * accepted one reopens, otherwise a new one is made. They also check what surrounds a write,
 * namely the archived copies, the backup lines, the rollback and the refusal of a partner's book.
 */
#include "broadcast_fixture.h"

#include "services/research/cards/sr_cell_refix.h"
#include "services/research/cards/sr_gloss.h"
#include "util/json_text.h"
#include "util/state_error.h"

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// A card whose one keyword pair, Temple and 성전, disagrees with the fixture's glossary, so it
// yields the pair 성전 to 예배소.
SrCell templeCard(const QString& ko = {}) {
    SrCell c;
    c.paraUid = QStringLiteral("pA");
    c.keywordsEn = {QStringLiteral("Temple")};
    c.keywordsKo = {u8("성전")};
    c.ko = ko;
    return c;
}

class CellRefixTest : public BroadcastTest {
  protected:
    void SetUp() override {
        BroadcastTest::SetUp();
        pid = para(gen, 1, u8("성전은 크다."), QStringLiteral("pA"));
    }
    // Blocks until the re-fix is done; a failure inside it comes out here as an exception, which
    // the refusal and rollback tests rely on.
    CellRefixResult refix(const SrCell& card) { return awaitTask(cellRefixTerms(pid, card), 60000); }
    qint64 pid = 0;
};

TEST(CellRefixPairs, WhichTermsOfACardMakePairs) {
    struct Case {
        const char* name;
        const char* glossaryText;
        const char* properText;
        QStringList expected; // from>to>kind
    };
    // This test has no fixture, so it installs in-memory preferences itself, before the settings
    // are loaded from them.
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    L10nService::instance().ensureLoaded();
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    appSettings().load();
    // Two ordinary renderings leave no single target and give no pair, while a proper name takes
    // the first of its two. In the last case "성전 터" comes before "성전", since replacing the shorter
    // one first would break up the longer.
    const Case cases[] = {
        {"one rendering", "Temple = 예배소", "", {u8("성전>예배소>glossary")}},
        {"two ordinary renderings", "Temple = 예배소, 전당", "", {}},
        {"two proper renderings", "", "Temple = 예배소, 전당", {u8("성전>예배소>proper")}},
        {"agreeing", "Temple = 성전", "", {}},
        {"longest first, equal lengths in order",
         "Temple = 예배소\nTemple court = 뜰\nAltar = 제대\nMoses = 모쉐",
         "",
         {u8("성전 터>뜰>glossary"), u8("성전>예배소>glossary"), u8("제단>제대>glossary"), u8("모세>모쉐>glossary")}},
    };
    for (const Case& c : cases) {
        // Settings carry over between cases, so the glossaries of the previous one are removed
        // first.
        for (const QString& n : appSettings().domainGlossaryNamesInOrder()) appSettings().removeDomainGlossary(n);
        for (const auto& [name, text] : {std::pair{QStringLiteral("타비르 기본 용어집"), c.glossaryText},
                                         std::pair{QStringLiteral("타비르 음차 규칙"), c.properText}}) {
            // An empty text means that the case has no such glossary, not that it has an empty
            // one.
            if (!*text) continue;
            appSettings().setDomainGlossary(name, u8(text));
            appSettings().setDomainGlossaryLangs(name, QStringLiteral("en"), QStringLiteral("ko"));
        }
        SrCell card;
        card.terms = {{QStringLiteral("Temple"), u8("성전"), {}, {}}};
        // The third keyword has no Korean counterpart and makes no pair. " 성전 " is the term above
        // with spaces around it and must not give a second one.
        card.keywordsEn = {QStringLiteral("Temple"), QStringLiteral("Altar"), QStringLiteral("x")};
        card.keywordsKo = {u8(" 성전 "), u8("제단")};
        card.people = {{QStringLiteral("Moses"), u8("모세"), {}, {}}};
        // The lines test the parsing of the map: the first gives the pair for "성전 터", the second
        // ends in a single syllable and gives none, and the third has no arrow.
        card.termMap = u8("성전 터 → Temple court\nTemple→성\nno arrow");
        // A number and a null in place of the rendering must be passed over without an error.
        const Json items = Json::array({Json{{"en", "Temple"}, {"new", 5}}, Json{{"en", "Temple"}, {"new", nullptr}}});
        QStringList got;
        for (const RefixPair& p : _collectPairs(card, items)) got << p.from + u'>' + p.to + u'>' + p.kind;
        EXPECT_EQ(got, c.expected) << c.name;
    }
    Preferences::setInstance(nullptr);
}

// The text a re-fix writes for an item is the compact text of that item, whatever its texts hold.
TEST(CellRefixItems, TheWrittenTextIsTheItemsCompactText) {
    // One half of a surrogate pair, which is not valid text by itself; the list below also has the
    // other half at the end of a string.
    const QString lone = QString(QChar(0xD835));
    const QString texts[] = {u8("성전"), u8(""), u8("say \"yes\""), u8("a\\b"), u8("줄\n바꿈\t탭"), u8("\x01\x1f\x7f"),
                             u8("😀 말"), lone + u8("홀"), u8("끝") + QString(QChar(0xDC00)), u8("\u2028\u00e9")};
    for (const QString& t : texts)
        for (const QString& kind : {QStringLiteral("proper"), QStringLiteral("glossary")}) {
            // The sample goes into each text field, at its start or its end, so that an escape is
            // tested next to other letters too.
            const RefixPair p{u8("Temple ") + t, u8("성") + t, t + u8("예배소"), u8("용어집 | ") + t, kind};
            // The hand-built text must match the general JSON writer exactly, escapes and key
            // order included.
            EXPECT_EQ(_itemText(p), JsonText::dump(_item(p))) << t << " " << kind;
        }
}

TEST_F(CellRefixTest, TwoOpenProposalsAreBothRewrittenAfterTheirBackupLines) {
    propose(QStringLiteral("sOne"), pid, u8("성전은 크다."), u8("성전은 크다."), u8("분석"), Json::array({item("집", "성전")}));
    // The text has "성전" but the base has "집", so there is no old wording in the base that an item
    // could point to.
    propose(QStringLiteral("sTwo"), pid, u8("성전으로 가자."), u8("집으로 가자."), u8("둘째"), Json::array());
    // Read before the re-fix, since the backup has to hold the note as it was.
    const QString noteOne = row(QStringLiteral("sOne")).value(QStringLiteral("note")).toString();
    const CellRefixResult r = refix(templeCard());
    EXPECT_EQ(r.count, 2);
    EXPECT_FALSE(r.made);
    const QPair<QString, QString> pair{u8("성전"), u8("예배소")};
    // The same pair is reported once for each proposal it changed.
    EXPECT_EQ(r.pairs, (QList<QPair<QString, QString>>{pair, pair}));

    const QVariantMap one = row(QStringLiteral("sOne"));
    EXPECT_EQ(one.value(QStringLiteral("text")).toString(), u8("예배소는 크다."));
    const QString note = one.value(QStringLiteral("note")).toString();
    EXPECT_TRUE(note.startsWith(u8("분석\n⟦R⟧"))) << note;
    // The marker ⟦R⟧ is three UTF-16 units long, so the JSON starts three places after it.
    const Json items = JsonText::parse(note.mid(note.indexOf(u8("⟦R⟧")) + 3));
    ASSERT_EQ(items.size(), 2u);
    // The existing item is brought up to date as well: its new wording was "성전". The second item
    // records the replacement itself.
    EXPECT_EQ(items[0]["new"], "예배소");
    EXPECT_EQ(JsonText::dump(items[1]),
              u8(R"({"type":3,"old":"성전","new":"예배소","en":"Temple","reason":"용어집 값이 '예배소' 로 갱신되어 '성전' 를 바꿨다(셀 재분석).","glossary":"타비르 기본 용어집 | Temple = 예배소","deviates":false,"rule":"","article":"","refix":true})"));
    // The base of the second does not hold the old rendering: no item, a count in the head.
    const QVariantMap two = row(QStringLiteral("sTwo"));
    EXPECT_EQ(two.value(QStringLiteral("text")).toString(), u8("예배소로 가자."));
    EXPECT_EQ(two.value(QStringLiteral("note")).toString(), u8("둘째 · 음차 갱신 1건\n⟦R⟧[]"));
    // One archived copy for each rewritten proposal.
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions WHERE status = 'kept'")).toInt(), 2);

    const auto lines = backupLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].first, (QStringList{"at", "kind", "sid", "text", "note"}));
    EXPECT_EQ(lines[0].second["kind"], "edit");
    EXPECT_EQ(lines[0].second["sid"], "sOne");
    // The backup keeps the text from before the change, which is what a restore would need.
    EXPECT_EQ(lines[0].second["text"], "성전은 크다.");
    EXPECT_EQ(QString::fromStdString(lines[0].second["note"].get<std::string>()), noteOne);
    EXPECT_EQ(lines[1].second["sid"], "sTwo");
}

TEST_F(CellRefixTest, WithoutAnOpenProposalTheAcceptedOneReopensElseOneIsMade) {
    // The spaces around the translation test that the new proposal's base and text are trimmed.
    // The card's own Korean, passed below, must have no influence.
    ParagraphExtrasService::instance().setUserNote(pid, u8(" 성전이며 집이다. "));
    CellRefixResult made = refix(templeCard(u8("무시됨")));
    EXPECT_TRUE(made.made);
    // The count covers rewritten open proposals; a new one is reported by `made` alone.
    EXPECT_EQ(made.count, 0);
    const QList<QVariantMap> created = rows();
    ASSERT_EQ(created.size(), 1);
    const QVariantMap c = created.first();
    EXPECT_TRUE(c.value(QStringLiteral("sid")).toString().startsWith(u's'));
    EXPECT_TRUE(c.value(QStringLiteral("sid")).toString().endsWith(QString::number(pid)));
    EXPECT_EQ(c.value(QStringLiteral("text")).toString(), u8("예배소이며 집이다."));
    EXPECT_EQ(c.value(QStringLiteral("base")).toString(), u8("성전이며 집이다."));
    EXPECT_EQ(c.value(QStringLiteral("book_uid")).toString(), QStringLiteral("b-gen"));
    EXPECT_EQ(c.value(QStringLiteral("status")).toString(), QStringLiteral("open"));
    EXPECT_TRUE(c.value(QStringLiteral("note")).toString().startsWith(u8("용어집·음차 갱신 반영(셀 재분석) [")));
    auto lines = backupLines();
    ASSERT_EQ(lines.size(), 1);
    // A new proposal had no earlier text or note, so its backup line is just the sid.
    EXPECT_EQ(lines[0].first, (QStringList{"at", "kind", "sid"}));
    EXPECT_EQ(lines[0].second["kind"], "create");

    // Accepted: that one reopens with the new text instead of a second proposal.
    db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET status = 'accepted', decided_at = '2026-01-01T00:00:00Z'"));
    ParagraphExtrasService::instance().setUserNote(pid, u8("성전과 뜰"));
    made = refix(templeCard());
    EXPECT_TRUE(made.made);
    const QVariantMap reopened = row(c.value(QStringLiteral("sid")).toString());
    EXPECT_EQ(reopened.value(QStringLiteral("status")).toString(), QStringLiteral("open"));
    // The text comes from the new translation, with 과 turned into 와 after the vowel.
    EXPECT_EQ(reopened.value(QStringLiteral("text")).toString(), u8("예배소와 뜰"));
    // Reopening overwrites the accepted proposal, so that version is archived first; making the
    // new one had archived nothing.
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions WHERE status = 'kept'")).toInt(), 1);
}

// A paragraph the id table does not know yet gets its uid with the re-fix, and the new proposal
// is filed under it.
TEST_F(CellRefixTest, AParagraphWithoutAUidGetsOneForItsNewProposal) {
    // Inserted directly because para() would register a uid.
    const qint64 bare = db->sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, chapter_id, number, body_en, "
                                                        "body_ko, order_index) VALUES (?, NULL, '2', '', ?, 2)"),
                                         {gen, u8("성전은 크다.")});
    ASSERT_FALSE(KqzBridge::uidOf(*db, QStringLiteral("para"), bare));
    ParagraphExtrasService::instance().setUserNote(bare, u8("성전은 크다."));
    // The card names pA, yet the proposal is filed under the uid of the paragraph passed in, as
    // checked below.
    EXPECT_TRUE(awaitTask(cellRefixTerms(bare, templeCard()), 60000).made);
    const std::optional<QString> uid = KqzBridge::uidOf(*db, QStringLiteral("para"), bare);
    ASSERT_TRUE(uid);
    const QList<QVariantMap> made = rows();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.first().value(QStringLiteral("uid")).toString(), *uid);
    EXPECT_EQ(made.first().value(QStringLiteral("text")).toString(), u8("예배소는 크다."));
}

TEST_F(CellRefixTest, NothingToChangeWritesNothing) {
    // The body still has "성전", but the user's translation takes its place and does not, so there
    // is nothing to replace.
    ParagraphExtrasService::instance().setUserNote(pid, u8("집은 크다."));
    const CellRefixResult r = refix(templeCard());
    EXPECT_EQ(r.count, 0);
    EXPECT_FALSE(r.made);
    EXPECT_TRUE(r.pairs.isEmpty());
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(QFile::exists(backupPath()));
}

// The refusal of a partner's book reaches the caller, and no proposal is made in its place.
TEST_F(CellRefixTest, APartnersBookRefusesAndNothingIsWritten) {
    propose(QStringLiteral("sAcc"), pid, u8("집은 크다."), u8("집은 크다."), u8("수락"), Json::array({item("집", "집")}),
            QStringLiteral("accepted"));
    ParagraphExtrasService::instance().setUserNote(pid, u8("성전은 크다."));
    // Claims every paragraph for a partner; TearDown removes the lookup again.
    ParagraphSuggestionStore::setForeignOwnerLookup(
        [](AppDatabase&, qint64) { return std::optional<QString>(QStringLiteral("partner")); });
    const auto before = rows();
    // The translation has "성전" and an accepted proposal exists, so without the refusal this call
    // would write.
    EXPECT_THROW(refix(templeCard()), StateError);
    EXPECT_EQ(rows(), before);
}

// A write that fails rolls back every earlier one, and the backup, written once before the
// commit, gains no line for changes that were never made.
TEST_F(CellRefixTest, AFailedWriteLeavesEveryProposalAsItWas) {
    propose(QStringLiteral("sOne"), pid, u8("성전은 크다."), u8("성전은 크다."), u8("하나"), Json::array());
    propose(QStringLiteral("sTwo"), pid, u8("성전을 본다."), u8("성전을 본다."), u8("둘"), Json::array());
    // Refuses the update of sTwo alone, so a write to sOne can succeed first and has to be rolled
    // back.
    db->sql().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF text ON kqz_suggestions WHEN old.sid = 'sTwo' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const auto before = rows();
    EXPECT_ANY_THROW(refix(templeCard()));
    EXPECT_EQ(rows(), before);
    // SetUp removed the file, so its absence means that not even a line for sOne was written.
    EXPECT_FALSE(QFile::exists(backupPath()));
}

TEST_F(CellRefixTest, AnUnwritableBackupFolderNeverStopsTheChange) {
    // A folder under the backup's own name makes it impossible to open that path as a file.
    QDir().mkpath(backupPath());
    propose(QStringLiteral("sOne"), pid, u8("성전은 크다."), u8("성전은 크다."), u8("하나"), Json::array());
    // The backup is a help and not a condition: the change goes through without it.
    EXPECT_EQ(refix(templeCard()).count, 1);
    EXPECT_EQ(row(QStringLiteral("sOne")).value(QStringLiteral("text")).toString(), u8("예배소는 크다."));
    // SetUp's QFile::remove does not delete a folder, so this one would stand in the way of later
    // tests.
    QDir(backupPath()).removeRecursively();
}

} // namespace
} // namespace zelvora::test
