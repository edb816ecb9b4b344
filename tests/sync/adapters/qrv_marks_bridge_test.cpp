#include "services/sync/bridge/qrv_marks_bridge.h"

#include "adapter_fixture.h"
#include "services/workspace/paragraph_extras_service.h"

namespace zelvora::test {
namespace {

// Two devices whose marks tables are installed before the journal, so sync_marks is journaled.
class MarksSync : public ::testing::Test {
  protected:
    TempHome home;
    StoreSide a = side(QStringLiteral("dev-a"));
    StoreSide b = side(QStringLiteral("dev-b"));

    static StoreSide side(const QString& device) {
        StoreSide s = makeStoreSide(device, false);
        awaitTask(QrvMarksBridge::install(s.db));
        s.store->install(device);
        return s;
    }
    // The process has one extras service; a device's turn binds it to that device's database.
    static ParagraphExtrasService& on(StoreSide& s) {
        ParagraphExtrasService::instance().ensureTableAndReload(*s.db);
        return ParagraphExtrasService::instance();
    }
    static int reconcile(StoreSide& s) {
        on(s);
        return awaitTask(QrvMarksBridge::reconcile(s.db));
    }
    static QString markValue(StoreSide& s, const QString& id) {
        return s.text(QStringLiteral("SELECT v FROM sync_marks WHERE id = ?"), {id});
    }
    static qint64 marks(StoreSide& s) { return s.count(QStringLiteral("SELECT count(*) FROM sync_marks")); }
};

TEST_F(MarksSync, LocalMarkWritesReachSyncMarksOnlyWhenTheyChangeSomething) {
    const qint64 book = addBook(a, QStringLiteral("GEN"), QStringLiteral("창세기"), QStringLiteral("Genesis"));
    const qint64 p = addParagraph(a, book, QStringLiteral(" 3 "), QStringLiteral("  태초에  "));
    const qint64 unnumbered = addParagraph(a, book, QVariant());
    auto& extras = on(a);

    extras.toggleBookmark(p, QStringLiteral("first"));
    const auto row = a.sql().queryOne(QStringLiteral("SELECT * FROM sync_marks"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value(QStringLiteral("id")).toString(), QStringLiteral("bm|GEN|3"));
    EXPECT_EQ(row->value(QStringLiteral("book_ko")).toString(), QStringLiteral("창세기"));
    EXPECT_EQ(row->value(QStringLiteral("num")).toString(), QStringLiteral("3"));
    EXPECT_EQ(row->value(QStringLiteral("snippet")).toString(), QStringLiteral("태초에"));
    EXPECT_EQ(row->value(QStringLiteral("v")).toString(), QStringLiteral("first"));

    // The same label again: neither the row nor the journal moves.
    const qint64 before = journalSize(a);
    const qint64 seq = a.entry(QStringLiteral("sync_marks"), QStringLiteral("bm|GEN|3")).seq;
    a.sql().exec(QStringLiteral("UPDATE para_extras SET v = v WHERE k = ?"), {QStringLiteral("bookmark:%1").arg(p)});
    EXPECT_EQ(journalSize(a), before);
    EXPECT_EQ(a.entry(QStringLiteral("sync_marks"), QStringLiteral("bm|GEN|3")).seq, seq);

    extras.removeBookmark(p);
    extras.toggleBookmark(p, QString());
    EXPECT_EQ(markValue(a, QStringLiteral("bm|GEN|3")), QString());
    EXPECT_EQ(marks(a), 1);

    extras.setHighlights(p, {WqmHighlight::make(QStringLiteral("태초"), QStringLiteral("g"))});
    EXPECT_EQ(markValue(a, QStringLiteral("hl|GEN|3")), QStringLiteral(R"([{"q":"태초","c":"g","l":"ko"}])"));
    extras.setHighlights(p, {});
    EXPECT_EQ(marks(a), 1) << "removing the last highlight removes its row";

    extras.toggleBookmark(unnumbered, QStringLiteral("x"));
    EXPECT_EQ(marks(a), 1) << "a paragraph without a number has no row";
}

TEST_F(MarksSync, AnOriginCodeGivesTheIdAndALaterOneMovesTheRow) {
    const qint64 book = addBook(a, QStringLiteral("LOCAL7"));
    const qint64 p = addParagraph(a, book, QStringLiteral("1"));
    auto& extras = on(a);
    extras.toggleBookmark(p, QStringLiteral("before"));
    EXPECT_EQ(markValue(a, QStringLiteral("bm|LOCAL7|1")), QStringLiteral("before"));

    extras.setBookOriginCode(book, QStringLiteral("GEN"));
    extras.removeBookmark(p);
    extras.toggleBookmark(p, QStringLiteral("after"));
    EXPECT_EQ(a.count(QStringLiteral("SELECT count(*) FROM sync_marks WHERE id = 'bm|LOCAL7|1'")), 0);
    EXPECT_EQ(markValue(a, QStringLiteral("bm|GEN|1")), QStringLiteral("after"));
    EXPECT_EQ(a.text(QStringLiteral("SELECT book FROM sync_marks")), QStringLiteral("GEN"));
}

TEST_F(MarksSync, MarksTravelThroughTheJournalAndNothingComesBack) {
    // B imported the book from A's package: its own code differs, its origin code is A's code.
    const qint64 pa = addParagraph(a, addBook(a, QStringLiteral("GEN")), QStringLiteral("5"));
    const qint64 bookB = addBook(b, QStringLiteral("GEN-2"));
    const qint64 pb = addParagraph(b, bookB, QStringLiteral("5"));
    on(b).setBookOriginCode(bookB, QStringLiteral("GEN"));

    on(a).toggleBookmark(pa, QStringLiteral("label"));
    on(a).setHighlights(pa, {WqmHighlight::make(QStringLiteral("word"), QStringLiteral("b"), QStringLiteral("en"))});
    EXPECT_EQ(passChanges(a, b).applied, 2);
    EXPECT_EQ(reconcile(b), 2);
    EXPECT_EQ(on(b).bookmarkLabel(pb), QStringLiteral("label"));
    ASSERT_EQ(on(b).highlightsOf(pb).size(), 1);
    EXPECT_EQ(on(b).highlightsOf(pb).first().l, QStringLiteral("en"));
    EXPECT_EQ(b.count(QStringLiteral("SELECT count(*) FROM sync_marks_quiet")), 0);
    EXPECT_EQ(passChanges(b, a).applied, 0) << "the applied marks were written quietly";
    EXPECT_EQ(reconcile(b), 0);

    const qint64 aSeq = a.store->maxSeq();
    on(a).removeBookmark(pa);
    on(a).toggleBookmark(pa, QStringLiteral("renamed"));
    passChanges(a, b, aSeq);
    EXPECT_EQ(reconcile(b), 1) << "a new label replaces the bookmark in one change";
    EXPECT_EQ(on(b).bookmarkLabel(pb), QStringLiteral("renamed"));

    const qint64 aSeq2 = a.store->maxSeq();
    on(a).removeBookmark(pa);
    on(a).setHighlights(pa, {});
    EXPECT_EQ(passChanges(a, b, aSeq2).applied, 2);
    EXPECT_EQ(reconcile(b), 2);
    EXPECT_FALSE(on(b).isBookmarked(pb));
    EXPECT_TRUE(on(b).highlightsOf(pb).isEmpty());
    EXPECT_EQ(passChanges(b, a).applied, 0);
}

TEST_F(MarksSync, RowsFindTheirParagraphByCodeThenTitlesAndTheFirstInReadingOrder) {
    const qint64 byKo = addBook(b, QStringLiteral("K1"), QStringLiteral("시편"), QStringLiteral("x"));
    const qint64 byEn = addBook(b, QStringLiteral("E1"), QStringLiteral(""), QStringLiteral("Psalms"));
    const qint64 later = addParagraph(b, byKo, QStringLiteral("2"), QStringLiteral("둘째"), 9);
    const qint64 first = addParagraph(b, byKo, QStringLiteral("2"), QStringLiteral("첫째"), 1);
    const qint64 en = addParagraph(b, byEn, QStringLiteral("7"));
    const struct {
        const char* id;
        const char* book;
        const char* ko;
        const char* en;
        const char* num;
    } rows[] = {
        {"bm|PS|2", "PS", " 시편 ", "", "2"},
        {"bm|PS2|7", "PS2", "없음", "Psalms", "7"},
        {"bm|NONE|1", "NONE", "없음", "None", "1"},
        {"bm|PS|99", "PS", "시편", "", "99"},
    };
    for (const auto& r : rows)
        b.sql().exec(QStringLiteral("INSERT INTO sync_marks (id, kind, book, book_ko, book_en, num, v) VALUES (?, 'bm', ?, "
                                    "?, ?, ?, 'v')"),
                     {QString::fromUtf8(r.id), QString::fromUtf8(r.book), QString::fromUtf8(r.ko), QString::fromUtf8(r.en),
                      QString::fromUtf8(r.num)});
    EXPECT_EQ(reconcile(b), 2);
    auto& extras = on(b);
    EXPECT_TRUE(extras.isBookmarked(first));
    EXPECT_FALSE(extras.isBookmarked(later));
    EXPECT_TRUE(extras.isBookmarked(en));
    EXPECT_EQ(marks(b), 4) << "rows that match nothing wait for their book";
}

TEST_F(MarksSync, ReconcileRemovesUncoveredMarksAndReadsBadHighlightsAsNone) {
    const qint64 book = addBook(b, QStringLiteral("GEN"));
    const qint64 kept = addParagraph(b, book, QStringLiteral("1"));
    const qint64 dropped = addParagraph(b, book, QStringLiteral("2"));
    const qint64 unnumbered = addParagraph(b, book, QVariant());
    auto& extras = on(b);
    extras.toggleBookmark(unnumbered, QStringLiteral("stays local"));
    extras.setHighlights(kept, {WqmHighlight::make(QStringLiteral("a"), QStringLiteral("y"))});
    extras.toggleBookmark(dropped, QStringLiteral("gone elsewhere"));
    // The other device deleted the bookmark and sent a highlight value that is not a list.
    b.sql().exec(QStringLiteral("INSERT INTO sync_applying (x) VALUES (1)"));
    b.sql().exec(QStringLiteral("DELETE FROM sync_marks WHERE id = 'bm|GEN|2'"));
    b.sql().exec(QStringLiteral("UPDATE sync_marks SET v = '{\"q\":1' WHERE id = 'hl|GEN|1'"));
    b.sql().exec(QStringLiteral("DELETE FROM sync_applying"));

    EXPECT_EQ(reconcile(b), 2);
    EXPECT_FALSE(on(b).isBookmarked(dropped));
    EXPECT_TRUE(on(b).highlightsOf(kept).isEmpty());
    EXPECT_EQ(on(b).bookmarkLabel(unnumbered), QStringLiteral("stays local"));
}

TEST_F(MarksSync, SeedMirrorsOldMarksOnceAndInstallClearsAStaleQuietMarker) {
    const qint64 book = addBook(a, QStringLiteral("GEN"));
    const qint64 p1 = addParagraph(a, book, QStringLiteral("1"));
    const qint64 p2 = addParagraph(a, book, QStringLiteral("2"));
    // Marks from before the triggers: written while a stopped process's marker was left behind.
    a.sql().exec(QStringLiteral("INSERT INTO sync_marks_quiet (x) VALUES (1)"));
    a.sql().exec(QStringLiteral("INSERT INTO para_extras (k, v) VALUES (?, 'old'), (?, ''), (?, '[]')"),
                 {QStringLiteral("bookmark:%1").arg(p1), QStringLiteral("highlight:%1").arg(p2),
                  QStringLiteral("bookmark:%1").arg(p2)});
    EXPECT_EQ(marks(a), 0);
    EXPECT_EQ(awaitTask(QrvMarksBridge::seed(a.db)), 2);
    EXPECT_EQ(awaitTask(QrvMarksBridge::seed(a.db)), 0);
    EXPECT_EQ(markValue(a, QStringLiteral("bm|GEN|1")), QStringLiteral("old"));

    awaitTask(QrvMarksBridge::install(a.db));
    on(a).setHighlights(p1, {WqmHighlight::make(QStringLiteral("q"), QStringLiteral("y"))});
    EXPECT_EQ(marks(a), 3) << "the triggers speak again after install";
}

} // namespace
} // namespace zelvora::test
