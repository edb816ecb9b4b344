/*
 * Checks how cards are read from imported research databases and joined to the paragraphs of the
 * user's library. A test usually fills the library, attaches one or more SQL-built research files,
 * and then reads books, cards or stamps through sr(). The order of attaching matters, because the
 * first database that holds a book supplies it. Later tests add user books, which stand behind
 * research books, and a switch to a second workspace, after which ids of the first must be gone.
 */
#include "sr_fixture.h"

#include "services/research/grid/sr_overlay.h"
#include "services/research/grid/sr_user_store.h"
#include "services/workspace/workspace_participants.h"

#include <QSignalSpy>

using namespace zelvora;
using namespace zelvora::test::sr;

namespace {

// Keeps the order of the cards, so comparing the result checks sorting as well as content.
QStringList uidsOf(const QList<SrCell>& cells) {
    QStringList out;
    for (const SrCell& c : cells) out << c.paraUid;
    return out;
}

// Returns a reference into `cells`, so the list must outlive its use. A missing uid records a
// failure and yields one static empty card, which lets the remaining checks run without a dangling
// reference.
const SrCell& cellOf(const QList<SrCell>& cells, const QString& uid) {
    static const SrCell none;
    for (const SrCell& c : cells)
        if (c.paraUid == uid) return c;
    ADD_FAILURE() << "no card " << uid.toStdString();
    return none;
}

class ScriptureCells : public ScriptureFixture {
  protected:
    // The library's Genesis: numbers 1 to 5, number 4 twice; pA mapped to paragraph 1, pC to a
    // paragraph of another book.
    void libraryGenesis() {
        gen = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"));
        const qint64 other = addBook(QStringLiteral("oth"), QStringLiteral("Other"));
        p1 = addPara(gen, QVariant(), QStringLiteral("1"), QStringLiteral("In the beginning"), QStringLiteral("태초에"), 1);
        // The spaces around the Korean text are deliberate: stored text is expected back
        // untouched, whereas a user note is trimmed.
        p2 = addPara(gen, QVariant(), QStringLiteral("2"), QStringLiteral("Second"), QStringLiteral(" 둘 "), 2);
        p3 = addPara(gen, QVariant(), QStringLiteral("3"), QStringLiteral("Third"), QVariant(), 3);
        p4a = addPara(gen, QVariant(), QStringLiteral("4"), QStringLiteral("Four a"), QVariant(), 4);
        // Number 4 occurs twice, with 4 and 5 as the last argument, so a lookup by number has two
        // candidates and the expected one is p4b.
        p4b = addPara(gen, QVariant(), QStringLiteral("4"), QStringLiteral("Four b"), QVariant(), 5);
        p5 = addPara(gen, QVariant(), QStringLiteral("5"), QStringLiteral("Five"), QVariant(), 6);
        const qint64 elsewhere = addPara(other, QVariant(), QStringLiteral("9"), QStringLiteral("Elsewhere"), QVariant(), 1);
        mapUid(QStringLiteral("para"), p1, QStringLiteral("pA"));
        mapUid(QStringLiteral("para"), elsewhere, QStringLiteral("pC"));
        // Keys join a kind and a paragraph id. The note "  mine  " replaces the stored Korean text
        // of p1 as "mine"; the blank note of p2 must not replace anything.
        ParagraphExtrasService::instance().importRows({{QStringLiteral("userNote:%1").arg(p1), QStringLiteral("  mine  ")},
                                                       {QStringLiteral("userNote:%1").arg(p2), QStringLiteral("   ")},
                                                       {QStringLiteral("termMap:%1").arg(p1), QStringLiteral(" light=빛 ")}});
    }
    // The fields are uid, code, English title, Korean title and the uuid of the database that
    // lists the book.
    SrBook genesis() const {
        return {QStringLiteral("bkGen"), QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"),
                QStringLiteral("sv4")};
    }

    // These stay 0 until libraryGenesis() runs. As 0 is also the pid of a card without a
    // paragraph, a test comparing pids has to call it first.
    qint64 gen = 0, p1 = 0, p2 = 0, p3 = 0, p4a = 0, p4b = 0, p5 = 0;
};

TEST_F(ScriptureCells, EveryColumnFormReadsAndEachCardFindsItsParagraph) {
    libraryGenesis();
    attach(researchFile(QStringLiteral("scripture_v4.sql")));
    attach(researchFile(QStringLiteral("research_custom.sql")));
    // Returns the cards together with the id of the matching library book, which is empty when
    // there is none.
    const auto [cells, local] = sr().cells(genesis());
    EXPECT_EQ(local, gen);
    // By chapter, then position with NULL first.
    EXPECT_EQ(uidsOf(cells), (QStringList{"pB", "pC", "pA", "pD", "pE", "pF"}));

    const SrCell& a = cellOf(cells, QStringLiteral("pA"));
    EXPECT_EQ(a.keywordsEn, (QStringList{"light", "day"}));
    EXPECT_EQ(a.people, (QList<SrPerson>{{"God", "하나님", "maker", ""}}));
    EXPECT_EQ(a.events, (QList<SrEvent>{{"e1", "Creation", "창조", "-4000"}}));
    EXPECT_EQ(a.terms, (QList<SrTerm>{{"light", "빛", "n", "주"}, {"day", "낮", "", ""}}));
    EXPECT_EQ(a.themesKo, QStringList{"기원"});
    ASSERT_EQ(a.crossrefs.size(), 2);
    EXPECT_EQ(a.crossrefs[0].status(), QStringLiteral("ok"));
    EXPECT_TRUE(a.crossrefs[0].isAuto);
    // The entry itself is kept and only its target reads as empty, which is why the list still has
    // two elements.
    EXPECT_TRUE(a.crossrefs[1].target.empty()) << "a target that is no object";
    EXPECT_FALSE(a.crossrefs[1].isAuto) << "only the JSON value true";
    EXPECT_EQ(a.version, QStringLiteral("4"));

    // What one card should have taken from the library; pid 0 means that no paragraph was found.
    struct Join {
        const char* uid;
        qint64 pid;
        QString en, ko, termMap;
    };
    // pC shows both steps: its uid leads to a paragraph of "Other", which is rejected, and its
    // number 3 then finds p3 in Genesis.
    const std::vector<Join> joins = {
        {"pA", p1, "In the beginning", "mine", "light=빛"}, // by uid; the user note trimmed
        {"pB", p2, "Second", " 둘 ", ""},                  // by trimmed number; a blank note keeps the stored text
        {"pC", p3, "Third", "", ""},                       // mapped into another book: by number
        {"pD", 0, "", "", ""},                             // neither
        {"pE", p4b, "Four b", "", ""},                     // a number twice: the row read last
        {"pF", p5, "Five", "", ""},
    };
    for (const Join& j : joins) {
        const SrCell& c = cellOf(cells, QString::fromLatin1(j.uid));
        EXPECT_EQ(c.pid, j.pid) << j.uid;
        EXPECT_EQ(c.en, j.en) << j.uid;
        EXPECT_EQ(c.ko, j.ko) << j.uid;
        EXPECT_EQ(c.termMap, j.termMap) << j.uid;
    }
    // The map follows the join and not the stored uid mapping: pC is mapped to a paragraph
    // elsewhere, yet it is listed under p3.
    EXPECT_EQ(srParaUidByPid().value(p3), QStringLiteral("pC"));

    const SrCell& b = cellOf(cells, QStringLiteral("pB"));
    EXPECT_EQ(b.pos, 0);
    // A list of strings keeps each element in text form, so the number 1 becomes "1" and an object
    // its compact JSON. Lists of objects, such as people below, drop elements of another type
    // instead.
    EXPECT_EQ(b.keywordsEn, (QStringList{"1", "two", "null", "{\"a\":1}"})) << "mixed array";
    EXPECT_TRUE(b.keywordsKo.isEmpty()) << "invalid JSON";
    EXPECT_EQ(b.people, (QList<SrPerson>{{"Adam", "", "", ""}})) << "only the objects";
    EXPECT_TRUE(b.events.isEmpty()) << "an object is no list";
    EXPECT_TRUE(b.terms.isEmpty() && b.themesEn.isEmpty() && b.crossrefs.isEmpty());
}

TEST_F(ScriptureCells, BooksAndCardsComeFromTheFirstDatabaseThatHasThem) {
    struct Case {
        const char* label;
        QStringList scripts;
        QString genTitle, genDb, genVersion, genFirstKeyword;
    };
    // Both files hold bkGen, so only the order of attaching decides which title, version and cards
    // are seen.
    const std::vector<Case> cases = {
        {"newer first", {"scripture_v4.sql", "scripture_v3.sql"}, "Genesis", "sv4", "4", "light"},
        {"older first", {"scripture_v3.sql", "scripture_v4.sql"}, "Genesis (old)", "sv3", "3", "old"},
    };
    for (const Case& c : cases) {
        // Each case needs a hub without the files of the one before, so the fixture is set up and
        // torn down by hand. gtest also does both around the whole body, so SetUp and TearDown
        // must bear being repeated.
        SetUp();
        for (const QString& s : c.scripts) attach(researchFile(s));
        const QList<SrBook> books = sr().books();
        QStringList uids;
        for (const SrBook& b : books) uids << b.bookUid;
        EXPECT_EQ(uids.count(QStringLiteral("bkGen")), 1) << c.label;
        EXPECT_FALSE(uids.contains(QString())) << c.label << ": NULL and empty uids are skipped";
        const SrBook gen = *std::find_if(books.cbegin(), books.cend(), [](const SrBook& b) { return b.bookUid == "bkGen"; });
        EXPECT_EQ(gen.titleEn, c.genTitle) << c.label;
        EXPECT_EQ(gen.dbUuid, c.genDb) << c.label;
        const QList<SrCell> cells = sr().cells(gen).first;
        ASSERT_FALSE(cells.isEmpty()) << c.label;
        // The last card is checked here and pA below, so a list mixed from both databases would be
        // noticed.
        EXPECT_EQ(cells.last().version, c.genVersion) << c.label;
        EXPECT_EQ(cellOf(cells, QStringLiteral("pA")).keywordsEn.value(0), c.genFirstKeyword) << c.label;
        // scripture_v4.sql does not list bkExo, so its card has to come from sv3 whichever file
        // was attached first.
        EXPECT_EQ(sr().cells({QStringLiteral("bkExo"), {}, {}, {}, QStringLiteral("sv3")}).first.size(), 1) << c.label;
        TearDown();
    }
}

// Each oddity must end in an empty or default value, and one odd database must not keep the others
// from being read.
TEST_F(ScriptureCells, OddDatabasesGiveTheirFallbacks) {
    attach(researchFile(QStringLiteral("scripture_plain.sql")));
    attach(researchFile(QStringLiteral("scripture_bad_version.sql")));
    attach(researchFile(QStringLiteral("research_custom.sql")));
    const QList<SrCell> lev = sr().cells({QStringLiteral("bkLev"), {}, {}, {}, QStringLiteral("splain")}).first;
    ASSERT_EQ(lev.size(), 1) << "missing JSON columns read as empty";
    EXPECT_EQ(lev[0].version, QStringLiteral("0")) << "no version";
    EXPECT_EQ(lev[0].keywordsEn, QStringList{"offering"});
    EXPECT_TRUE(lev[0].keywordsKo.isEmpty()) << "a JSON column holding a number";
    // Chapter, number and meaning are joined to check three fields at once; values stored as
    // numbers arrive as "1", "1" and "7".
    EXPECT_EQ(lev[0].ch + "/" + lev[0].num + "/" + lev[0].meaningKo, QStringLiteral("1/1/7")) << "numbers by their text form";
    EXPECT_TRUE(lev[0].terms.isEmpty() && lev[0].crossrefs.isEmpty());
    const auto [num, local] = sr().cells({QStringLiteral("bkNum"), {}, {}, {}, QStringLiteral("sbad")});
    EXPECT_TRUE(num.isEmpty()) << "no sr_cell table";
    EXPECT_FALSE(local.has_value());
    // Entries follow the order of attaching and are joined by '|'. The custom research file is
    // attached too but has no entry.
    EXPECT_EQ(sr().stamp(), QStringLiteral("splain:0|sbad:0")) << "a version that is no number counts as 0";
    EXPECT_FALSE(sr().cellByUid(QStringLiteral("nowhere")).has_value());
    // Found by the card's uid alone, with no book given.
    EXPECT_EQ(sr().cellByUid(QStringLiteral("pL1"))->meaningEn, QStringLiteral("Offerings"));
}

TEST_F(ScriptureCells, HugeAndDeepJsonColumnsReadAsEmpty) {
    // Nesting beyond the reader's depth, and a text near the hub's length limit.
    const QString deep = QStringLiteral("'") + QString(100000, QLatin1Char('[')) + QStringLiteral("'");
    // Like the nested value, this carries its own SQL quotes because it is pasted into the UPDATE
    // as a literal. The JSON is an array with one string of 4,194,304 characters.
    const QString big = QStringLiteral("'[\"") + QString(4 * 1024 * 1024, QLatin1Char('x')) + QStringLiteral("\"]'");
    attach(researchFile(QStringLiteral("scripture_v4.sql"),
                        QStringLiteral("UPDATE sr_cell SET keywords_en = %1, keywords_ko = %2 WHERE para_uid = 'pD';")
                            .arg(deep, big)));
    const QList<SrCell> cells = sr().cells(genesis()).first;
    const SrCell& d = cellOf(cells, QStringLiteral("pD"));
    EXPECT_TRUE(d.keywordsEn.isEmpty());
    // Only the deeply nested column reads as empty. The large one is read in full, as a single
    // keyword of unshortened length.
    ASSERT_EQ(d.keywordsKo.size(), 1);
    EXPECT_EQ(d.keywordsKo[0].size(), 4 * 1024 * 1024);
}

TEST_F(ScriptureCells, UserBooksFollowResearchBooksAndAreShadowedByThem) {
    libraryGenesis();
    const qint64 lev = addBook(QStringLiteral("lev2"), QStringLiteral("My Leviticus"));
    const qint64 l1 = addPara(lev, QVariant(), QStringLiteral("1"), QStringLiteral("Lev one"), QVariant(), 1);
    // Gives the library's Genesis the uid of the research book. Without this shared uid the user
    // book would be listed as a separate one and nothing would be shadowed.
    mapUid(QStringLiteral("book"), gen, QStringLiteral("bkGen"));
    mapUid(QStringLiteral("para"), l1, QStringLiteral("pLev1"));
    attach(researchFile(QStringLiteral("scripture_v4.sql")));
    SrUserStore::addBook(*db, gen);
    const QString levUid = SrUserStore::addBook(*db, lev);
    // Called after both books are stored, since the checks below read the loaded list.
    sr().loadUserBooks();
    // Both user books are loaded, Genesis included; the shadowing shows only in the merged list
    // from books().
    ASSERT_EQ(sr().userBooks().size(), 2);

    QStringList listed;
    // Joining the uid with the database uuid shows the source of each book; user books carry
    // "user" there.
    for (const SrBook& b : sr().books()) listed << b.bookUid + QLatin1Char('@') + b.dbUuid;
    EXPECT_EQ(listed, (QStringList{"bkGen@sv4", "bkNone@sv4", levUid + "@user"})) << "the research book shadows the user one";

    const std::optional<SrCell> shadowed = sr().cellByUid(QStringLiteral("pA"));
    ASSERT_TRUE(shadowed);
    EXPECT_EQ(shadowed->version, QStringLiteral("4")) << "searched in the research databases";
    // A card of a user book is made from the library paragraph, so it has that paragraph's text
    // and id but no research version.
    const std::optional<SrCell> own = sr().cellByUid(QStringLiteral("pLev1"));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->version, QString());
    EXPECT_EQ(own->en, QStringLiteral("Lev one"));
    EXPECT_EQ(own->pid, l1);

    struct Title {
        SrBook book;
        bool ko;
        QString expected;
    };
    // Underscores, tabs and repeated spaces should shrink to one space each and the ends be
    // trimmed, giving "The Book of X". The Korean title is empty, so asking for Korean falls back
    // to the English one.
    const qint64 plain = addBook(QStringLiteral("plain"), QStringLiteral("  The__Book  of\tX "), QString());
    mapUid(QStringLiteral("book"), plain, QStringLiteral("bkPlain"));
    // bkPlain has a library book, so the title carried by the research book is ignored. bkGone has
    // none and uses its own titles: Korean when asked for and present, otherwise English with the
    // underscore turned into a space.
    const std::vector<Title> titles = {
        {{QStringLiteral("bkPlain"), {}, QStringLiteral("ignored"), {}, {}}, true, "The Book of X"},
        {{QStringLiteral("bkPlain"), {}, QStringLiteral("ignored"), {}, {}}, false, "The Book of X"},
        {{QStringLiteral("bkGone"), {}, QStringLiteral("Own_title"), QStringLiteral("자기 제목"), {}}, true, "자기 제목"},
        {{QStringLiteral("bkGone"), {}, QStringLiteral("Own_title"), QString(), {}}, true, "Own title"},
    };
    for (const Title& t : titles) EXPECT_EQ(sr().displayTitle(t.book, t.ko), t.expected) << t.expected.toStdString();
}

TEST_F(ScriptureCells, MarksAndIdsFollowAWorkspaceSwitch) {
    libraryGenesis();
    const qint64 lev = addBook(QStringLiteral("lev2"), QStringLiteral("My Leviticus"));
    addPara(lev, QVariant(), QStringLiteral("1"), QStringLiteral("Lev one"), QVariant(), 1);
    SrUserStore::addBook(*db, lev);
    sr().loadUserBooks();
    attach(researchFile(QStringLiteral("scripture_v4.sql")));
    attach(researchFile(QStringLiteral("research_custom.sql")));
    sr().refreshBookIds();
    // gen is here through the attached research files and lev through the user's own books, so
    // both sources are filled before the switch.
    ASSERT_EQ(sr().localBookIds(), (QSet<qint64>{gen, lev})) << "user books are marked too";
    (void)sr().cells(genesis());
    // Filled by the cells() call above, whose result is not needed. Checking it here gives meaning
    // to the later check that it is empty.
    ASSERT_FALSE(srParaUidByPid().isEmpty());
    ASSERT_EQ(sr().userBooks().size(), 1);

    // The second workspace holds Genesis under another id.
    QSignalSpy changed(&sr(), &ScriptureResearch::changed);
    auto second = bindWorkspace();
    // The fillers take the first ids, so Genesis cannot land on its old id, where a stale set
    // would pass unnoticed.
    for (int i = 0; i < 3; ++i)
        second->sql().insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, '', 0)"),
                             {QStringLiteral("x%1").arg(i), QStringLiteral("Filler %1").arg(i)});
    const qint64 there = second->sql().insert(
        QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('gen', 'Genesis', '', 0)"));
    ASSERT_NE(there, gen);
    // Settling alone must bring the marks up to date: refreshBookIds() is not called again, and
    // exactly one signal is expected for the whole switch.
    WorkspaceParticipants::instance().settleAll(*second);
    EXPECT_EQ(sr().localBookIds(), QSet<qint64>{there});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(srParaUidByPid().isEmpty()) << "ids of the old workspace";
    EXPECT_TRUE(sr().userBooks().isEmpty()) << "the new workspace has no user books";
    // Moved over only now, so `db` still names the first workspace while the switch is settled and
    // checked.
    db = second;
}

} // namespace
