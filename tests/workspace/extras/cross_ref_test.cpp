/*
 * Tests how cross-reference snapshots are taken from library files or table rows, indexed by
 * sentence, and used to replace known sentences with tokens. Apart from the unbound test, which
 * reads files alone, the tests build a Workspace and bind the service to its database before
 * adding rows to crossref_snapshot. The index leads from a sentence to a paragraph's Korean text;
 * it is built by ensureStdIndex or on demand by masking, and dropped by bind. The services are
 * shared instances, so what one step binds or builds is still there for the next.
 */
#include "extras_fixture.h"
#include "services/workspace/cross_ref_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <QJsonObject>
#include <memory>

using namespace zelvora;

namespace {
CrossRefService& xref() {
    return CrossRefService::instance();
}

// Needs a current TempHome, since the pointer is used unchecked.
QString libraryFolder() {
    return QDir(test::TempHome::current()->documents())
        .filePath(QStringLiteral("TavirScripture/Cross References"));
}

// A failed ASSERT returns from this helper only: the failure is recorded, but the calling test
// goes on.
void writeLibraryFile(const QString& title, const QJsonObject& content) {
    QDir().mkpath(libraryFolder());
    QFile f(QDir(libraryFolder()).filePath(title + QStringLiteral(".json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(content).toJson());
}

// The paragraph id stays a raw JSON value so that callers can pass fractions, null or text. All
// the sentences land in one group.
QJsonObject snapshotOf(const QList<std::pair<QString, QJsonValue>>& sentences) {
    QJsonArray list;
    for (const auto& [s, pid] : sentences)
        list.append(QJsonObject{{"sentence", s}, {"standardPid", pid}});
    return QJsonObject{{"baseBookId", 3}, {"groups", QJsonArray{QJsonObject{{"sentences", list}}}}};
}

// A bound workspace whose paragraphs 1..n hold Korean texts.
struct Workspace {
    std::shared_ptr<AppDatabase> db = test::makeWorkspaceDb();
    // Paragraph i gets the text "한국어 i", which is what the lookups are compared with; 0 leaves the
    // table without paragraphs.
    explicit Workspace(int paragraphs) {
        for (int i = 1; i <= paragraphs; ++i)
            test::addParagraph(*db, i, {}, QStringLiteral("한국어 %1").arg(i));
        setSessionDatabase(db);
        ParagraphExtrasService::instance().ensureTableAndReload(*db);
    }
    // Writes the row directly, around the service, and leaves the remaining columns to their
    // defaults. The table must exist by then, and the tests here bind first.
    void addSnapshot(const QString& title, const QJsonObject& snapshot) {
        db->sql().exec(QStringLiteral("INSERT INTO crossref_snapshot (base_title, doc) VALUES (?, ?)"),
                       {title, QString::fromUtf8(QJsonDocument(snapshot).toJson())});
    }
};

// Long enough to be masked. The words after the number keep sentence 1 from being a prefix of
// sentence 10.
QString sentence(int i) {
    return QStringLiteral("This is standard sentence number %1 of the book.").arg(i);
}
} // namespace

TEST(CrossRef, BindMovesLibraryFilesOnlyWhileTheTableIsEmpty) {
    // Three shapes of file: alpha carries its own fields, beta lacks them and must get defaults,
    // and gamma's crossRef is text, so it is not moved. They are written before bind because bind
    // does the moving.
    writeLibraryFile("alpha", {{"crossRef", QJsonObject{{"baseBookId", 4},
                                                        {"threshold", 0.8},
                                                        {"scannedAt", "2024-05-01"},
                                                        {"custom", "kept"}}}});
    writeLibraryFile("beta", {{"crossRef", QJsonObject{{"groups", QJsonArray{}}}}});
    writeLibraryFile("gamma", {{"crossRef", "not an object"}});
    Workspace ws(0);
    xref().bind(*ws.db);

    EXPECT_EQ(xref().listSnapshots(), (QStringList{"alpha", "beta"}));
    const auto alpha =
        ws.db->sql().queryOne(QStringLiteral("SELECT * FROM crossref_snapshot WHERE base_title = 'alpha'"));
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->value("book_id").toInt(), 4);
    EXPECT_DOUBLE_EQ(alpha->value("threshold").toDouble(), 0.8);
    EXPECT_EQ(alpha->value("scanned_at").toString(), QStringLiteral("2024-05-01"));
    const auto beta =
        ws.db->sql().queryOne(QStringLiteral("SELECT * FROM crossref_snapshot WHERE base_title = 'beta'"));
    ASSERT_TRUE(beta);
    // The defaults for a file without these fields: book 0, threshold 0.72 and a scan time that is
    // filled in.
    EXPECT_EQ(beta->value("book_id").toInt(), 0);
    EXPECT_DOUBLE_EQ(beta->value("threshold").toDouble(), 0.72);
    EXPECT_FALSE(beta->value("scanned_at").toString().isEmpty());

    // A snapshot loaded from the table comes back wrapped with its kind and title. The key
    // "custom" has no column checked here, yet it survives in the stored document.
    const auto loaded = xref().loadSnapshot(QStringLiteral("alpha"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->value("kind").toString(), QStringLiteral("crossref"));
    EXPECT_EQ(loaded->value("title").toString(), QStringLiteral("alpha"));
    EXPECT_EQ(loaded->value("crossRef").toObject().value("custom").toString(), QStringLiteral("kept"));

    // Files arriving later are not moved once the table holds rows.
    writeLibraryFile("delta", {{"crossRef", QJsonObject{}}});
    xref().bind(*ws.db);
    EXPECT_EQ(xref().listSnapshots(), (QStringList{"alpha", "beta"}));
}

// Relies on the service having no database bound when the test starts. The file comes back as
// written: "other" is kept and no "kind" is added, unlike a snapshot read from the table.
TEST(CrossRef, UnboundServiceReadsTheFileLibrary) {
    writeLibraryFile("x", {{"crossRef", QJsonObject{{"a", 1}}}, {"other", true}});
    EXPECT_EQ(xref().listSnapshots(), QStringList{"x"});
    const auto x = xref().loadSnapshot(QStringLiteral("x"));
    ASSERT_TRUE(x);
    EXPECT_TRUE(x->value("other").toBool());
    EXPECT_FALSE(x->contains("kind"));
    EXPECT_EQ(xref().loadSnapshot(QStringLiteral("y")), std::nullopt);
}

TEST(CrossRef, BoundEmptyTableListsNothingAndFallsBackOnlyForMissingRows) {
    Workspace ws(0);
    xref().bind(*ws.db);
    // Written after bind, so it stays a file. Listing then looks at the table alone, while loading
    // by title still finds the file.
    writeLibraryFile("late", {{"crossRef", QJsonObject{}}});
    EXPECT_TRUE(xref().listSnapshots().isEmpty());
    ASSERT_TRUE(xref().loadSnapshot(QStringLiteral("late")));
}

TEST(CrossRef, IndexUsesUserTranslationThenKoreanTextAndNormalisesWhiteSpace) {
    Workspace ws(3);
    // The note takes precedence over "한국어 1", and the padding is there to show that it is trimmed.
    ParagraphExtrasService::instance().setUserNote(1, QStringLiteral("  사용자 번역  "));
    // With neither a note nor Korean text, paragraph 3 has nothing to offer, so its sentence must
    // stay out of the index.
    ws.db->sql().exec(QStringLiteral("UPDATE paragraphs SET body_ko = '' WHERE id = 3"));
    xref().bind(*ws.db);
    // One entry per rule: white space inside and around a sentence collapses to single spaces, 2.9
    // is cut to paragraph 2, and an unknown paragraph or a null id gives no entry. The blank
    // sentence must not make the build fail.
    ws.addSnapshot("s", snapshotOf({{QStringLiteral("  Grace  and\n\tpeace  "), 1},
                                    {QStringLiteral("Second one"), 2.9},
                                    {QStringLiteral("Nothing to say"), 3},
                                    {QStringLiteral("No paragraph"), 99},
                                    {QStringLiteral("No pid"), QJsonValue()},
                                    {QStringLiteral("   "), 1}}));
    xref().ensureStdIndex();
    ASSERT_TRUE(xref().isIndexBuilt());
    EXPECT_EQ(xref().standardFor(QStringLiteral("Grace and peace")), QStringLiteral("사용자 번역"));
    // The looked-up text is normalised as well, and the no-break space counts as white space.
    EXPECT_EQ(xref().standardFor(QStringLiteral("Grace\u00A0and  peace")), QStringLiteral("사용자 번역"));
    EXPECT_EQ(xref().standardFor(QStringLiteral("Second one")), QStringLiteral("한국어 2"));
    EXPECT_EQ(xref().standardFor(QStringLiteral("Nothing to say")), std::nullopt);
    EXPECT_EQ(xref().standardFor(QStringLiteral("No paragraph")), std::nullopt);
    EXPECT_EQ(xref().standardFor(QStringLiteral("No pid")), std::nullopt);

    // The index stays until the next bind.
    ParagraphExtrasService::instance().setUserNote(1, QStringLiteral("바뀜"));
    // The index is already built, so this call leaves it alone and the old translation is still
    // returned.
    xref().ensureStdIndex();
    EXPECT_EQ(xref().standardFor(QStringLiteral("Grace and peace")), QStringLiteral("사용자 번역"));
    // Even binding the same database again drops the index.
    xref().bind(*ws.db);
    EXPECT_FALSE(xref().isIndexBuilt());
}

TEST(CrossRef, MaskingTokensRepeatedAndCappedSentences) {
    Workspace ws(10);
    xref().bind(*ws.db);
    QList<std::pair<QString, QJsonValue>> entries;
    for (int i = 1; i <= 10; ++i)
        entries.append({sentence(i), i});
    // Known to the snapshot but too short to mask, as the last check of this test shows.
    entries.append({QStringLiteral("Too short."), 1});
    ws.addSnapshot("s", snapshotOf(entries));

    // Each occurrence gets its own token, numbered from the left, so one sentence found twice
    // gives S0 and S1 with the same Korean text.
    const QString twice = sentence(1) + " Something else entirely happens here today. " + sentence(1);
    const auto m1 = xref().maskStandards(twice);
    EXPECT_EQ(m1.text,
              QStringLiteral("\u27E6S0\u27E7 Something else entirely happens here today. \u27E6S1\u27E7"));
    ASSERT_EQ(m1.tokens.size(), 2);
    EXPECT_EQ(m1.tokens[0], (std::pair<QString, QString>{"\u27E6S0\u27E7", "한국어 1"}));
    EXPECT_EQ(m1.tokens[1], (std::pair<QString, QString>{"\u27E6S1\u27E7", "한국어 1"}));

    QStringList nine;
    for (int i = 1; i <= 9; ++i)
        nine << sentence(i);
    // Nine known sentences against a limit of eight tokens: S0 to S7 are used up, sentence 8 is
    // still replaced and sentence 9 stays as plain text.
    const auto m2 = xref().maskStandards(nine.join(' '));
    ASSERT_EQ(m2.tokens.size(), 8);
    EXPECT_EQ(m2.tokens.last().first, QStringLiteral("\u27E6S7\u27E7"));
    EXPECT_TRUE(m2.text.endsWith(sentence(9)));
    EXPECT_FALSE(m2.text.contains(sentence(8)));

    // Numbering starts again at S0 for each call, and the short sentence takes no number.
    const auto m3 = xref().maskStandards(QStringLiteral("Too short. ") + sentence(2));
    EXPECT_EQ(m3.text, QStringLiteral("Too short. \u27E6S0\u27E7"));
}

TEST(CrossRef, MalformedSnapshotFailsTheBuildAndMaskingChangesNothing) {
    struct Case {
        const char* name;
        QJsonObject snapshot;
    };
    // Both have usable groups but wrong types further in: an id given as text, even one that reads
    // as a number, and an object where the list of sentences belongs.
    const QList<Case> cases{
        {"pid is text", snapshotOf({{sentence(1), QStringLiteral("1")}})},
        {"sentences is an object",
         QJsonObject{{"groups", QJsonArray{QJsonObject{{"sentences", QJsonObject{{"a", 1}}}}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws(1);
        // Binding anew for each case drops the index that the case before it built at its end.
        xref().bind(*ws.db);
        ws.addSnapshot("bad", c.snapshot);
        // The same bad row is handled in two ways: ensureStdIndex passes the error on, while
        // maskStandards returns the text unchanged with no tokens.
        EXPECT_ANY_THROW(xref().ensureStdIndex());
        EXPECT_FALSE(xref().isIndexBuilt());
        const auto m = xref().maskStandards(sentence(1));
        EXPECT_EQ(m.text, sentence(1));
        EXPECT_TRUE(m.tokens.isEmpty());
        // A failed build is retried: once the row is fixed the index builds.
        ws.db->sql().exec(QStringLiteral("DELETE FROM crossref_snapshot"));
        // No bind is needed after the repair, because masking tries the build again by itself.
        ws.addSnapshot("good", snapshotOf({{sentence(1), 1}}));
        EXPECT_EQ(xref().maskStandards(sentence(1)).tokens.size(), 1);
    }
}

// Unlike a wrong type inside a group, groups that are not a list or a document that is not JSON
// only cost that snapshot; the sound one is still indexed.
TEST(CrossRef, SkipsSnapshotsWithoutUsableGroups) {
    Workspace ws(1);
    xref().bind(*ws.db);
    ws.addSnapshot("nogroups", QJsonObject{{"groups", "x"}});
    // Inserted by hand because addSnapshot can only write valid JSON.
    ws.db->sql().exec(
        QStringLiteral("INSERT INTO crossref_snapshot (base_title, doc) VALUES ('broken', '{nope')"));
    ws.addSnapshot("ok", snapshotOf({{sentence(1), 1}}));
    xref().ensureStdIndex();
    EXPECT_EQ(xref().standardFor(sentence(1)), QStringLiteral("한국어 1"));
}
