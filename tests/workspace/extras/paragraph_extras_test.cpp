#include "extras_fixture.h"
#include "platform/preferences.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/sync/store/sync_quiet_tables.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using namespace zelvora;
using test::addParagraph;
using test::rowValue;

namespace {
const QChar kNbh(0x2011);

ParagraphExtrasService& svc() {
    return ParagraphExtrasService::instance();
}

std::shared_ptr<AppDatabase> boundDb() {
    auto db = test::makeWorkspaceDb();
    svc().ensureTableAndReload(*db);
    return db;
}

} // namespace

TEST(ParagraphExtras, ReloadSortsRowsIntoKindCachesAndLeavesOtherOwnersAlone) {
    auto db = test::makeWorkspaceDb();
    db->sql().exec(QStringLiteral("CREATE TABLE para_extras (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL)"));
    const QList<std::pair<QString, QString>> rows{{"userNote:42", "내 번역"},
                                                  {"custom:42::note", "cell"},
                                                  {"cells:42", "[\"a\",1,true]"},
                                                  {"cells:43", "not json"},
                                                  {"bookcode:7", "ORIG"},
                                                  {"rp:42", "[{\"s\":\"x\"}]"},
                                                  {"fx:exclusions_v1", "[\"a\"]"},
                                                  {"nokind", "x"},
                                                  {":42", "x"},
                                                  {"unknown:42", "x"},
                                                  {"note2:1:2", "colon in id"}};
    for (const auto& [k, v] : rows)
        db->sql().exec(QStringLiteral("INSERT INTO para_extras (k, v) VALUES (?, ?)"), {k, v});
    QSignalSpy spy(&svc(), &ParagraphExtrasService::changed);

    svc().ensureTableAndReload(*db);

    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(svc().userNoteOf(42), QStringLiteral("내 번역"));
    EXPECT_EQ(svc().kindCache(QStringLiteral("custom")).value(QStringLiteral("42::note")),
              QStringLiteral("cell"));
    EXPECT_EQ(svc().kindCache(QStringLiteral("note2")).value(QStringLiteral("1:2")),
              QStringLiteral("colon in id"));
    EXPECT_EQ(svc().cellsCache().value(QStringLiteral("42")), (QStringList{"a", "1", "true"}));
    EXPECT_FALSE(svc().cellsCache().contains(QStringLiteral("43")));
    EXPECT_EQ(svc().bookOriginCode(7), QStringLiteral("ORIG"));
    EXPECT_TRUE(svc().kindCache(QStringLiteral("rp")).isEmpty());
    EXPECT_TRUE(svc().kindCache(QStringLiteral("unknown")).isEmpty());
    // Rows of other owners are neither loaded nor changed.
    EXPECT_EQ(rowValue(*db, QStringLiteral("rp:42")).toString(), QStringLiteral("[{\"s\":\"x\"}]"));
    EXPECT_EQ(rowValue(*db, QStringLiteral("fx:exclusions_v1")).toString(), QStringLiteral("[\"a\"]"));
    // The backfill marker is written at the first reload.
    EXPECT_EQ(rowValue(*db, QStringLiteral("humanEdit:__backfill_v1")).toString(), QStringLiteral("done"));
}

TEST(ParagraphExtras, ReloadOfAnotherDatabaseDropsThePreviousCaches) {
    auto first = boundDb();
    svc().setUserNote(5, QStringLiteral("첫째"));
    svc().toggleBookmark(5, QString());
    auto second = boundDb();
    EXPECT_EQ(svc().userNoteOf(5), QString());
    EXPECT_FALSE(svc().isBookmarked(5));
    EXPECT_FALSE(rowValue(*second, QStringLiteral("userNote:5")).isValid());
    EXPECT_EQ(rowValue(*first, QStringLiteral("userNote:5")).toString(), QStringLiteral("첫째"));
}

TEST(ParagraphExtras, ReloadErrorReachesTheCaller) {
    auto db = test::makeWorkspaceDb();
    db->close();
    EXPECT_THROW(svc().ensureTableAndReload(*db), SqlError);
}

TEST(ParagraphExtras, UserNoteAndNote2StoreNormalisedTextOrDeleteWhenBlank) {
    struct Case {
        const char* name;
        QString input;
        QString stored; // empty: no row
    };
    const QList<Case> cases{
        {"plain", QStringLiteral("번역"), QStringLiteral("번역")},
        {"blanks kept around text", QStringLiteral("  번역 \n"), QStringLiteral("  번역 \n")},
        {"non-breaking hyphen", QStringLiteral("a") + kNbh + QStringLiteral("b"), QStringLiteral("a-b")},
        {"only blanks", QStringLiteral(" \t\n "), QString()},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto db = boundDb();
        svc().setUserNote(9, QStringLiteral("old"));
        svc().setNote2(9, QStringLiteral("old"));
        QSignalSpy changed(&svc(), &ParagraphExtrasService::changed);
        const int before = userNoteChanged().counter();

        svc().setUserNote(9, c.input);
        svc().setNote2(9, c.input);

        EXPECT_EQ(svc().userNoteOf(9), c.stored);
        EXPECT_EQ(svc().note2Of(9), c.stored);
        for (const char* kind : {"userNote:9", "note2:9"}) {
            const QVariant row = rowValue(*db, QString::fromLatin1(kind));
            if (c.stored.isEmpty())
                EXPECT_FALSE(row.isValid()) << kind;
            else
                EXPECT_EQ(row.toString(), c.stored) << kind;
        }
        EXPECT_EQ(changed.count(), 2);
        EXPECT_EQ(userNoteChanged().counter(), before + 1); // note2 does not fire it
        EXPECT_EQ(svc().kindCache(ParagraphExtrasService::TextKind::UserNote).contains(QStringLiteral("9")),
                  !c.stored.isEmpty());
    }
}

TEST(ParagraphExtras, FailedWriteChangesNeitherCacheNorRowNorListeners) {
    struct Case {
        const char* name;
        QString key;
        std::function<void()> act;
        std::function<bool()> unchanged;
    };
    const QList<Case> cases{
        {"set user note", "userNote:3", [] { svc().setUserNote(3, QStringLiteral("new")); },
         [] { return svc().userNoteOf(3) == QStringLiteral("old"); }},
        {"clear user note", "userNote:3", [] { svc().setUserNote(3, QStringLiteral(" ")); },
         [] { return svc().userNoteOf(3) == QStringLiteral("old"); }},
        {"toggle bookmark off", "bookmark:3", [] { svc().toggleBookmark(3, QString()); },
         [] { return svc().bookmarkLabel(3) == QStringLiteral("old"); }},
        {"remove bookmark", "bookmark:3", [] { svc().removeBookmark(3); },
         [] { return svc().isBookmarked(3); }},
        {"add highlight", "highlight:3", [] { svc().addHighlight(3, WqmHighlight::make("other", "g")); },
         [] { return svc().highlightsOf(3).size() == 1; }},
        {"remove highlight", "highlight:3", [] { svc().removeHighlight(3, QStringLiteral("old")); },
         [] { return svc().highlightsOf(3).size() == 1; }},
        {"mark source", "marksrc:3", [] { svc().setMarkSource(3, QStringLiteral("phone")); },
         [] { return svc().kindCache(QStringLiteral("marksrc")).value(QStringLiteral("3")) == "old"; }},
        {"book origin", "bookcode:3", [] { svc().setBookOriginCode(3, QStringLiteral("NEW")); },
         [] { return svc().bookOriginCode(3) == QStringLiteral("old"); }},
        {"human edit", "humanEdit:3", [] { svc().markHumanEdited(3); },
         [] {
             return svc().kindCache(QStringLiteral("humanEdit")).value(QStringLiteral("3")) == "aiRefine";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto db = test::makeWorkspaceDb();
        db->sql().exec(
            QStringLiteral("CREATE TABLE para_extras (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL)"));
        for (const char* k : {"userNote:3", "bookmark:3", "marksrc:3", "bookcode:3"})
            db->sql().exec(QStringLiteral("INSERT INTO para_extras VALUES (?, 'old')"),
                           {QString::fromLatin1(k)});
        db->sql().exec(QStringLiteral("INSERT INTO para_extras VALUES ('humanEdit:3', 'aiRefine')"));
        db->sql().exec(
            QStringLiteral("INSERT INTO para_extras VALUES (?, ?)"),
            {QStringLiteral("highlight:3"), WqmHighlight::encodeList({WqmHighlight::make("old", "y")})});
        svc().ensureTableAndReload(*db);
        const QString before = rowValue(*db, c.key).toString();
        test::failWritesOf(*db, c.key);
        QSignalSpy changed(&svc(), &ParagraphExtrasService::changed);
        const int notes = userNoteChanged().counter();

        EXPECT_THROW(c.act(), SqlError);

        EXPECT_TRUE(c.unchanged());
        EXPECT_EQ(rowValue(*db, c.key).toString(), before);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(userNoteChanged().counter(), notes);
    }
}

TEST(ParagraphExtras, BookmarkWithEmptyLabelIsStoredAndToggledAway) {
    auto db = boundDb();
    EXPECT_TRUE(svc().toggleBookmark(4, QString()));
    EXPECT_TRUE(svc().isBookmarked(4));
    EXPECT_EQ(svc().bookmarkLabel(4), QString());
    const QVariant row = rowValue(*db, QStringLiteral("bookmark:4"));
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(row.toString(), QString());

    EXPECT_FALSE(svc().toggleBookmark(4, QStringLiteral("ignored")));
    EXPECT_FALSE(svc().isBookmarked(4));
    EXPECT_EQ(svc().bookmarkLabel(4), std::nullopt);
    EXPECT_FALSE(rowValue(*db, QStringLiteral("bookmark:4")).isValid());
}

TEST(ParagraphExtras, AllBookmarksSortByNumericIdAndSkipOddKeys) {
    auto db = test::makeWorkspaceDb();
    db->sql().exec(QStringLiteral("CREATE TABLE para_extras (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL)"));
    for (const char* k : {"bookmark:10", "bookmark:2", "bookmark:x", "bookmark:-1", "bookmark:0"})
        db->sql().exec(QStringLiteral("INSERT INTO para_extras VALUES (?, ?)"),
                       {QString::fromLatin1(k), QString::fromLatin1(k).mid(9)});
    svc().ensureTableAndReload(*db);
    const auto all = svc().allBookmarks();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0], (std::pair<qint64, QString>{0, "0"}));
    EXPECT_EQ(all[1], (std::pair<qint64, QString>{2, "2"}));
    EXPECT_EQ(all[2], (std::pair<qint64, QString>{10, "10"}));
}

TEST(ParagraphExtras, EveryChangeOfTheBookmarksReachesTheNextSortedList) {
    using List = QList<std::pair<qint64, QString>>;
    std::shared_ptr<AppDatabase> other;
    struct Case {
        const char* name;
        std::function<void(AppDatabase&)> act;
        List expected;
    };
    const QList<Case> cases{
        {"add", [](AppDatabase&) { svc().toggleBookmark(12, QStringLiteral("열둘")); },
         {{5, "다섯"}, {12, "열둘"}, {20, "twenty"}}},
        {"toggle off", [](AppDatabase&) { svc().toggleBookmark(20, QString()); }, {{5, "다섯"}}},
        {"remove", [](AppDatabase&) { svc().removeBookmark(5); }, {{20, "twenty"}}},
        // A mark from another device: the reconcile removes the old label and sets the new one.
        {"relabel as sync applies it",
         [](AppDatabase&) {
             svc().removeBookmark(5);
             svc().toggleBookmark(5, QStringLiteral("renamed"));
         },
         {{5, "renamed"}, {20, "twenty"}}},
        {"import of new and replaced rows",
         [](AppDatabase&) {
             svc().importRows({{QStringLiteral("bookmark:1"), QStringLiteral("one")},
                               {QStringLiteral("bookmark:20"), QStringLiteral("replaced")},
                               {QStringLiteral("userNote:1"), QStringLiteral("note")}});
         },
         {{1, "one"}, {5, "다섯"}, {20, "replaced"}}},
        {"reload after a write behind the service",
         [](AppDatabase& db) {
             db.sql().exec(QStringLiteral("INSERT INTO para_extras VALUES ('bookmark:7', '')"));
             db.sql().exec(QStringLiteral("DELETE FROM para_extras WHERE k = 'bookmark:20'"));
             svc().ensureTableAndReload(db);
         },
         {{5, "다섯"}, {7, ""}}},
        {"reload of another database",
         [&other](AppDatabase&) {
             Preferences::instance().setString(QStringLiteral("paragraphBookmarks"),
                                               QStringLiteral("{\"8\":\"여덟\"}"));
             other = test::makeWorkspaceDb();
             addParagraph(*other, 8);
             svc().ensureTableAndReload(*other);
         },
         {{8, "여덟"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto db = test::makeWorkspaceDb();
        db->sql().exec(QStringLiteral("CREATE TABLE para_extras (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL)"));
        db->sql().exec(QStringLiteral("INSERT INTO para_extras VALUES ('bookmark:20', 'twenty'), ('bookmark:5', '다섯')"));
        svc().ensureTableAndReload(*db);
        const List before = svc().allBookmarks();
        ASSERT_EQ(before, (List{{5, "다섯"}, {20, "twenty"}}));

        c.act(*db);

        EXPECT_EQ(svc().allBookmarks(), c.expected);
        EXPECT_EQ(before, (List{{5, "다섯"}, {20, "twenty"}})) << "a list already handed out stays as it was";
    }
}

TEST(ParagraphExtras, HighlightsAddReplaceByQuoteAndLanguage) {
    auto db = boundDb();
    svc().addHighlight(8, WqmHighlight::make(QStringLiteral("  빛과 진리 "), QStringLiteral("y")));
    svc().addHighlight(8, WqmHighlight::make(QStringLiteral("빛과 진리"), QStringLiteral("g")));
    svc().addHighlight(
        8, WqmHighlight::make(QStringLiteral("빛과 진리"), QStringLiteral("b"), QStringLiteral("en")));
    svc().addHighlight(8, WqmHighlight::make(QStringLiteral("   "), QStringLiteral("p")));

    const auto list = svc().highlightsOf(8);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0], WqmHighlight::make(QStringLiteral("빛과 진리"), QStringLiteral("g")));
    EXPECT_EQ(list[1],
              WqmHighlight::make(QStringLiteral("빛과 진리"), QStringLiteral("b"), QStringLiteral("en")));
    // Compact, members in order, Korean as it is.
    EXPECT_EQ(rowValue(*db, QStringLiteral("highlight:8")).toString(),
              QStringLiteral("[{\"q\":\"빛과 진리\",\"c\":\"g\",\"l\":\"ko\"},{\"q\":\"빛과 "
                             "진리\",\"c\":\"b\",\"l\":\"en\"}]"));
    EXPECT_EQ(svc().highlightedParagraphIds(), QList<qint64>{8});
}

TEST(ParagraphExtras, RemoveHighlightDropsEveryOverlapAndTheLastDeletesTheRow) {
    auto db = boundDb();
    svc().setHighlights(6, {WqmHighlight::make("grace", "y"), WqmHighlight::make("amazing grace", "g"),
                            WqmHighlight::make("race", "b", "en"), WqmHighlight::make("mercy", "p")});
    svc().removeHighlight(6, QStringLiteral(" grace "));
    EXPECT_EQ(svc().highlightsOf(6), QList<WqmHighlight>{WqmHighlight::make("mercy", "p")});

    svc().removeHighlight(6, QStringLiteral("  "));
    EXPECT_EQ(svc().highlightsOf(6).size(), 1);

    svc().removeHighlight(6, QStringLiteral("mercy"));
    EXPECT_TRUE(svc().highlightsOf(6).isEmpty());
    EXPECT_FALSE(rowValue(*db, QStringLiteral("highlight:6")).isValid());
    EXPECT_TRUE(svc().highlightedParagraphIds().isEmpty());
}

TEST(ParagraphExtras, StoredHighlightValuesDecodeLeniently) {
    struct Case {
        const char* name;
        QString stored;
        QList<WqmHighlight> expected;
    };
    const QList<Case> cases{
        {"not json", QStringLiteral("[{"), {}},
        {"object instead of array", QStringLiteral("{\"q\":\"x\"}"), {}},
        {"empty", QString(), {}},
        {"defaults and bad elements",
         QStringLiteral(
             "[{\"q\":\" a \"},{\"q\":\"  \"},3,{\"c\":\"g\"},{\"q\":5,\"c\":\"b\",\"l\":\"en\"}]"),
         {WqmHighlight::make(" a ", "y", "ko"), WqmHighlight::make("5", "b", "en")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WqmHighlight::decodeList(c.stored), c.expected);
    }
}

TEST(ParagraphExtras, MarkSourceAndBookOriginChangeOnlyOnRealChange) {
    auto db = boundDb();
    QSignalSpy changed(&svc(), &ParagraphExtrasService::changed);
    svc().setBookOriginCode(3, QStringLiteral("  GEN  "));
    svc().setBookOriginCode(3, QStringLiteral("GEN"));
    svc().setBookOriginCode(3, QStringLiteral("   "));
    EXPECT_EQ(svc().bookOriginCode(3), QStringLiteral("GEN"));
    EXPECT_EQ(rowValue(*db, QStringLiteral("bookcode:3")).toString(), QStringLiteral("GEN"));
    EXPECT_EQ(changed.count(), 1);

    svc().setMarkSource(3, QStringLiteral("phone"));
    svc().setMarkSource(3, QStringLiteral("phone"));
    EXPECT_EQ(changed.count(), 2);
    svc().setMarkSource(3, QString());
    EXPECT_FALSE(rowValue(*db, QStringLiteral("marksrc:3")).isValid());
    EXPECT_EQ(changed.count(), 3);
}

TEST(ParagraphExtras, HumanEditListStaysSortedWithoutRepeats) {
    auto db = test::makeWorkspaceDb();
    db->sql().exec(QStringLiteral("CREATE TABLE para_extras (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL)"));
    db->sql().exec(QStringLiteral("INSERT INTO para_extras VALUES ('humanEdit:2', 'zeta,,aiRefine')"));
    svc().ensureTableAndReload(*db);
    svc().markHumanEdited(2);
    EXPECT_EQ(rowValue(*db, QStringLiteral("humanEdit:2")).toString(),
              QStringLiteral("aiRefine,userNote,zeta"));
    svc().markHumanEdited(7);
    svc().markHumanEdited(7);
    EXPECT_EQ(rowValue(*db, QStringLiteral("humanEdit:7")).toString(), QStringLiteral("userNote"));
}

TEST(ParagraphExtras, UnboundServiceKeepsChangesInMemoryUntilTheFirstReload) {
    svc().setUserNote(5, QStringLiteral("before any workspace"));
    EXPECT_EQ(svc().userNoteOf(5), QStringLiteral("before any workspace"));
    auto db = boundDb();
    EXPECT_EQ(svc().userNoteOf(5), QString());
    EXPECT_FALSE(rowValue(*db, QStringLiteral("userNote:5")).isValid());
}

TEST(ParagraphExtras, BackfillMarksLatestHumanUserNoteEditsOnce) {
    auto db = test::makeWorkspaceDb();
    db->sql().exec(QStringLiteral("CREATE TABLE para_extras (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL)"));
    struct Para {
        qint64 id;
        QString note;      // user note in the table
        QStringList notes; // history notes, oldest first
        bool marked;
    };
    const QList<Para> paras{
        {1, "번역", {"ai"}, false},
        {2, "번역", {"ai", "human-edit"}, true},
        {3, "번역", {"human-edit", "ai"}, false}, // only the latest row counts
        {4, "번역", {"재윤문(수동)"}, true},
        {5, "번역", {"어체 변환"}, true},
        {6, "  ", {"human-edit"}, false}, // blank note
        {7, QString(), {"human-edit"}, false},
    };
    for (const auto& p : paras) {
        addParagraph(*db, p.id);
        if (!p.note.isNull())
            db->sql().exec(QStringLiteral("INSERT INTO para_extras VALUES (?, ?)"),
                           {QStringLiteral("userNote:%1").arg(p.id), p.note});
        for (const auto& n : p.notes)
            db->sql().exec(
                QStringLiteral("INSERT INTO paragraph_histories (paragraph_id, field_name, old_value, "
                               "new_value, note) VALUES (?, 'userNote', '', '', ?)"),
                {p.id, n});
    }
    // A later history row of another field does not hide the user-note row.
    db->sql().exec(
        QStringLiteral("INSERT INTO paragraph_histories (paragraph_id, field_name, old_value, new_value, "
                       "note) VALUES (2, 'bodyKo', '', '', 'ai')"));
    svc().ensureTableAndReload(*db);
    for (const auto& p : paras) {
        SCOPED_TRACE(p.id);
        EXPECT_EQ(rowValue(*db, QStringLiteral("humanEdit:%1").arg(p.id)).isValid(), p.marked);
    }
    EXPECT_EQ(svc().kindCache(QStringLiteral("humanEdit")).value(QStringLiteral("__backfill_v1")), "done");

    // Once marked, a new qualifying row is left for its writer.
    db->sql().exec(
        QStringLiteral("INSERT INTO paragraph_histories (paragraph_id, field_name, old_value, new_value, "
                       "note) VALUES (1, 'userNote', '', '', 'human-edit')"));
    svc().ensureTableAndReload(*db);
    EXPECT_FALSE(rowValue(*db, QStringLiteral("humanEdit:1")).isValid());
}

TEST(ParagraphExtras, BackfillWithoutHistoryTableStillWritesItsMarker) {
    auto adb = std::make_shared<AppDatabase>(Database::openInMemory());
    svc().ensureTableAndReload(*adb);
    EXPECT_EQ(rowValue(*adb, QStringLiteral("humanEdit:__backfill_v1")).toString(), QStringLiteral("done"));
}

// --- hyphen repair ---------------------------------------------------------------------------------

namespace {
struct RepairDb {
    std::shared_ptr<AppDatabase> db;
    QString h = QStringLiteral("a") + kNbh + QStringLiteral("b");

    explicit RepairDb(const QStringList& markers) : db(test::makeWorkspaceDb()) {
        auto& sql = db->sql();
        SyncQuietTables::ensureBridgeRepairTables(sql);
        SyncQuietTables::ensureApplyingTable(sql);
        sql.exec(QStringLiteral("CREATE TABLE app_once (k TEXT PRIMARY KEY)"));
        for (const auto& m : markers)
            sql.exec(QStringLiteral("INSERT INTO app_once VALUES (?)"), {m});
        addParagraph(*db, 1, h, h);
        sql.exec(QStringLiteral("INSERT INTO para_extras VALUES ('userNote:1', ?)"), {h});
        sql.exec(
            QStringLiteral("INSERT INTO paragraph_histories (paragraph_id, field_name, old_value, new_value) "
                           "VALUES (1, 'userNote', ?, ?)"),
            {h, h});
        sql.exec(QStringLiteral("INSERT INTO kqz_paras VALUES (?, ?)"), {h, h});
        sql.exec(QStringLiteral("INSERT INTO kqz_suggestions VALUES (?, ?)"), {h, h});
        // Records how many quiet rows existed while each table was repaired.
        sql.execScript(QStringLiteral(
            "CREATE TABLE probe (what TEXT, quiet INTEGER, applying INTEGER);"
            "CREATE TRIGGER p1 AFTER UPDATE ON para_extras BEGIN INSERT INTO probe VALUES ('extras', "
            "(SELECT COUNT(*) FROM kqz_quiet), (SELECT COUNT(*) FROM sync_applying)); END;"
            "CREATE TRIGGER p2 AFTER UPDATE ON kqz_paras BEGIN INSERT INTO probe VALUES ('kqz', "
            "(SELECT COUNT(*) FROM kqz_quiet), (SELECT COUNT(*) FROM sync_applying)); END;"));
    }
    QString text(const QString& sql) { return db->sql().scalar(sql).toString(); }
};
} // namespace

TEST(ParagraphExtras, HyphenRepairRunsExactlyTheStepsWithoutMarkers) {
    const QStringList all{"nbh01", "nbh02", "nbh03"};
    for (int mask = 0; mask < 8; ++mask) {
        QStringList present;
        for (int i = 0; i < 3; ++i)
            if (mask & (1 << i)) present << all[i];
        SCOPED_TRACE(present.join(',').toStdString());
        RepairDb r(present);
        svc().ensureTableAndReload(*r.db);

        const bool s1 = !(mask & 1), s2 = !(mask & 2), s3 = !(mask & 4);
        const QString fixed = QStringLiteral("a-b");
        EXPECT_EQ(r.text("SELECT v FROM para_extras WHERE k = 'userNote:1'") == fixed, s1);
        EXPECT_EQ(svc().userNoteOf(1) == fixed, s1);
        EXPECT_EQ(r.text("SELECT body_ko FROM paragraphs") == fixed, s1);
        EXPECT_EQ(r.text("SELECT body_en FROM paragraphs") == fixed, s1);
        EXPECT_EQ(r.text("SELECT old_value FROM paragraph_histories") == fixed, s2);
        EXPECT_EQ(r.text("SELECT new_value FROM paragraph_histories") == fixed, s2);
        EXPECT_EQ(r.text("SELECT text FROM kqz_suggestions") == fixed, s3);
        EXPECT_EQ(r.text("SELECT base FROM kqz_paras") == fixed, s3);
        EXPECT_EQ(r.db->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM app_once")).toInt(), 3);
        if (s1) {
            EXPECT_EQ(r.text("SELECT quiet FROM probe WHERE what = 'extras'"), QStringLiteral("1"));
        }
        if (s3) {
            EXPECT_EQ(r.text("SELECT applying FROM probe WHERE what = 'kqz'"), QStringLiteral("1"));
        }
        EXPECT_EQ(r.db->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_quiet")).toInt(), 0);
        EXPECT_EQ(r.db->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM sync_applying")).toInt(), 0);
    }
}

TEST(ParagraphExtras, FailedRepairStepLeavesNoMarkerAndClearsTheQuietFlag) {
    RepairDb r({});
    r.db->sql().execScript(QStringLiteral("CREATE TRIGGER boom BEFORE UPDATE ON paragraphs "
                                          "BEGIN SELECT RAISE(ABORT, 'no'); END;"));
    svc().ensureTableAndReload(*r.db);
    const auto markers = r.db->sql().query(QStringLiteral("SELECT k FROM app_once ORDER BY k"));
    ASSERT_EQ(markers.size(), 2);
    EXPECT_EQ(markers[0].value("k").toString(), QStringLiteral("nbh02"));
    EXPECT_EQ(r.db->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_quiet")).toInt(), 0);
    // The reload goes on: the row loads and the next reload retries the step.
    EXPECT_EQ(svc().userNoteOf(1), QStringLiteral("a-b"));
    r.db->sql().exec(QStringLiteral("DROP TRIGGER boom"));
    svc().ensureTableAndReload(*r.db);
    EXPECT_EQ(r.text("SELECT body_ko FROM paragraphs"), QStringLiteral("a-b"));
}

TEST(ParagraphExtras, SuggestionRepairIsMarkedDoneWithoutBridgeTables) {
    auto db = test::makeWorkspaceDb();
    svc().ensureTableAndReload(*db);
    EXPECT_TRUE(db->sql().scalar(QStringLiteral("SELECT 1 FROM app_once WHERE k = 'nbh03'")).isValid());
}

// --- migration from preferences ------------------------------------------------------------------

TEST(ParagraphExtras, MigrationMovesEntriesOfKnownParagraphsAndKeepsTheRest) {
    auto& prefs = Preferences::instance();
    prefs.setString(QStringLiteral("paragraphUserNote"), QStringLiteral("{\"5\":\"다섯\",\"9\":\"아홉\"}"));
    prefs.setString(QStringLiteral("paragraphCustomColumnOverrides"),
                    QStringLiteral("{\"5::note\":\"c5\",\"9::note\":\"c9\"}"));
    prefs.setString(QStringLiteral("paragraphBookmarks"), QStringLiteral("{\"5\":\"\"}"));
    prefs.setString(QStringLiteral("paragraphFinerOutputs"), QStringLiteral("{\"5\":7}"));
    prefs.setString(QStringLiteral("paragraphUserCells"), QStringLiteral("{\"5\":[\"x\",2],\"9\":\"bad\"}"));
    prefs.setString(QStringLiteral("paragraphTermMap"), QStringLiteral("not json"));

    auto first = test::makeWorkspaceDb();
    addParagraph(*first, 5);
    svc().ensureTableAndReload(*first);

    EXPECT_EQ(svc().userNoteOf(5), QStringLiteral("다섯"));
    EXPECT_EQ(svc().kindCache(QStringLiteral("custom")).value(QStringLiteral("5::note")),
              QStringLiteral("c5"));
    EXPECT_TRUE(svc().isBookmarked(5));
    EXPECT_EQ(rowValue(*first, QStringLiteral("bookmark:5")).toString(), QString());
    EXPECT_EQ(rowValue(*first, QStringLiteral("finer:5")).toString(), QStringLiteral("7"));
    EXPECT_EQ(rowValue(*first, QStringLiteral("cells:5")).toString(), QStringLiteral("[\"x\",\"2\"]"));
    EXPECT_EQ(svc().cellsCache().value(QStringLiteral("5")), (QStringList{"x", "2"}));
    EXPECT_FALSE(rowValue(*first, QStringLiteral("userNote:9")).isValid());

    EXPECT_EQ(prefs.getString(QStringLiteral("paragraphUserNote")), QStringLiteral("{\"9\":\"아홉\"}"));
    EXPECT_EQ(prefs.getString(QStringLiteral("paragraphCustomColumnOverrides")),
              QStringLiteral("{\"9::note\":\"c9\"}"));
    EXPECT_EQ(prefs.getString(QStringLiteral("paragraphBookmarks")), QStringLiteral("{}"));
    EXPECT_EQ(prefs.getString(QStringLiteral("paragraphUserCells")), QStringLiteral("{\"9\":[]}"));

    // The marker row keeps the table non-empty: no second migration into this database.
    prefs.setString(QStringLiteral("paragraphNote2"), QStringLiteral("{\"5\":\"late\"}"));
    svc().ensureTableAndReload(*first);
    EXPECT_EQ(svc().note2Of(5), QString());

    auto second = test::makeWorkspaceDb();
    addParagraph(*second, 9);
    svc().ensureTableAndReload(*second);
    EXPECT_EQ(svc().userNoteOf(9), QStringLiteral("아홉"));
    EXPECT_EQ(rowValue(*second, QStringLiteral("custom:9::note")).toString(), QStringLiteral("c9"));
    EXPECT_EQ(prefs.getString(QStringLiteral("paragraphUserNote")), QStringLiteral("{}"));
}

TEST(ParagraphExtras, FailedMigrationKeepsPreferencesAndWritesNothing) {
    auto& prefs = Preferences::instance();
    const QString notes = QStringLiteral("{\"5\":\"다섯\",\"6\":\"여섯\"}");
    prefs.setString(QStringLiteral("paragraphUserNote"), notes);
    prefs.setString(QStringLiteral("paragraphNote2"), QStringLiteral("{\"5\":\"둘\"}"));
    auto db = test::makeWorkspaceDb();
    addParagraph(*db, 5);
    addParagraph(*db, 6);
    db->sql().exec(QStringLiteral("CREATE TABLE para_extras (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL)"));
    test::failWritesOf(*db, QStringLiteral("note2:5"));

    svc().ensureTableAndReload(*db);

    EXPECT_EQ(prefs.getString(QStringLiteral("paragraphUserNote")), notes);
    EXPECT_FALSE(rowValue(*db, QStringLiteral("userNote:5")).isValid());
    EXPECT_EQ(svc().userNoteOf(5), QString());
    EXPECT_EQ(svc().userNoteOf(6), QString());
}

TEST(ExtrasCache, KeepsInsertionOrderAcrossReplaceRemoveAndCompaction) {
    ExtrasCache<QString> c;
    for (int i = 0; i < 300; ++i)
        c.set(QString::number(i), QStringLiteral("v"));
    for (int i = 0; i < 300; i += 2)
        c.remove(QString::number(i));
    c.set(QStringLiteral("1"), QStringLiteral("replaced"));
    c.set(QStringLiteral("0"), QStringLiteral("back"));
    QStringList keys;
    c.forEach([&](const QString& k, const QString&) { keys << k; });
    ASSERT_EQ(keys.size(), 151);
    EXPECT_EQ(keys.first(), QStringLiteral("1"));
    EXPECT_EQ(keys[1], QStringLiteral("3"));
    EXPECT_EQ(keys.last(), QStringLiteral("0"));
    EXPECT_EQ(c.value(QStringLiteral("1")), QStringLiteral("replaced"));
    EXPECT_EQ(c.value(QStringLiteral("299")), QStringLiteral("v"));
    EXPECT_FALSE(c.contains(QStringLiteral("298")));
}
