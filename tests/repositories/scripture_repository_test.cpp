/*
 * Exercises the scripture repository against a real SQLite file in a temporary workspace, and the
 * title clean-up function on its own. The repository is one shared object that works on whichever
 * database is bound as the session's, so the fixture binds a new one before a test and unbinds it
 * afterwards. Tests write through the repository, or through raw SQL where exact bytes matter, and
 * check by reading back, counting rows or looking at files on disk. Whether a book's PDF may be
 * deleted depends on where the database file lies, which is why the workspace folder is part of
 * the fixture.
 */
#include "repositories/scripture_repository.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <memory>
#include <optional>

using namespace zelvora;

namespace {

struct Repository : ::testing::Test {
    QTemporaryDir tmp;
    // Must stay below tmp: members are initialised in the order they are declared, and this one
    // reads tmp's path.
    QString workspace = tmp.path() + "/ws";
    // Declared after tmp, so on destruction this reference is released before the temporary folder
    // is removed.
    std::shared_ptr<AppDatabase> db;
    ScriptureRepository& repo = scriptureRepository();

    void SetUp() override {
        // The database lies in a db folder one level below the workspace. The deletion tests count
        // on a pdfs folder next to it being part of the same workspace.
        db = AppDatabase::openForPath(workspace + "/db/tavir_scripture.sqlite");
        setSessionDatabase(db);
    }
    void TearDown() override { setSessionDatabase(nullptr); }

    // A table name can't be a bound parameter, so it is joined into the statement; callers pass
    // literals.
    qint64 count(const QString& table) {
        return db->sql().scalar(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
    }
    // Returns the path so that a file can be made and named in one expression. It uses EXPECT
    // because ASSERT returns without a value and would not compile in a function that returns one.
    QString touch(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4");
        return path;
    }
};

// Counts statements of the session connection, to show that a path runs none.
struct StatementCount {
    int n = 0;
    Database& db;
    // Has the signature SQLite asks of a trace callback. The second argument is the context
    // pointer given at registration, here the counter itself.
    static int on(unsigned, void* self, void*, void*) {
        ++static_cast<StatementCount*>(self)->n;
        return 0;
    }
    // SQLite keeps the address of this object, so it must stay in place while tracing is on. A
    // connection holds one trace callback at a time, so a second counter on the same connection
    // would replace this one.
    explicit StatementCount(Database& d) : db(d) {
        sqlite3_trace_v2(d.rawHandle(), SQLITE_TRACE_STMT, &on, this);
    }
    // An empty mask switches tracing off. Without it the connection would go on calling back into
    // an object that is gone.
    ~StatementCount() { sqlite3_trace_v2(db.rawHandle(), 0, nullptr, nullptr); }
};

} // namespace

TEST(StripProcessedSuffix, RemovesTheWordAfterASeparator) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    // The separator goes together with the word: "Book_Processed (2)" loses "_Processed" and keeps
    // " (2)". The word counts only with a separator before it and no ASCII letter, digit or
    // underscore after it.
    const Case cases[] = {
        {u"Book_Processed", u"Book"},
        {u"Book processed", u"Book"},
        {u"Book PROCESSED", u"Book"},
        {u"Book-pRoCeSsEd", u"Book"},
        {u"Book_Processed (2)", u"Book (2)"},       // what follows the match stays
        {u"A_processed B_processed", u"A B"},       // every match
        {u"Book\u3000Processed", u"Book"},          // ideographic space is white space
        {u"Book\u00A0processed", u"Book"},          // so is no-break space
        {u"Book_Processedé", u"Booké"},             // é is no ASCII word letter: a boundary
        {u"BookProcessed", u"BookProcessed"},       // follows a letter
        {u"Book_Processed_x", u"Book_Processed_x"}, // followed by "_"
        {u"Book_Processed2", u"Book_Processed2"},   // followed by a digit
        {u"Book_processedly", u"Book_processedly"}, // followed by a letter
        {u"Book_proceſſed", u"Book_proceſſed"},     // long s is not an s here
        {u"Processed", u"Processed"},               // no separator before it
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stripProcessedSuffix(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

TEST_F(Repository, AddBookStripsTitlesAndUpdateBookWritesThemAsGiven) {
    // Both titles carry the suffix, with different separators and case, and adding removes it from
    // each.
    const qint64 id = repo.addBook("b1", "user-tree", "Genesis_Processed", "창세기 processed",
                                   QStringLiteral("Moses"), 1999);
    auto book = repo.getBook(id);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->titleEn, QStringLiteral("Genesis"));
    EXPECT_EQ(book->titleKo, QStringLiteral("창세기"));
    EXPECT_EQ(book->collection, QStringLiteral("user-tree"));
    EXPECT_EQ(book->author, QStringLiteral("Moses"));
    EXPECT_EQ(book->year, 1999);
    EXPECT_EQ(book->orderIndex, 0);
    EXPECT_FALSE(book->pdfPath);
    EXPECT_FALSE(book->description);

    repo.setBookPdfPath(id, QStringLiteral("/some.pdf"));
    // The two nullopt arguments clear the author and the year rather than leave them as they were.
    // The result is the number of rows changed, and the suffix in the new title stays because
    // updating doesn't strip it.
    EXPECT_EQ(repo.updateBook(id, std::nullopt, "solvard", "Exodus_Processed", "출애굽기", std::nullopt), 1);
    book = repo.getBook(id);
    EXPECT_EQ(book->titleEn, QStringLiteral("Exodus_Processed"));
    EXPECT_FALSE(book->author);
    EXPECT_FALSE(book->year);
    EXPECT_EQ(book->collection, QStringLiteral("solvard"));
    EXPECT_EQ(book->code, QStringLiteral("b1"));
    EXPECT_EQ(book->pdfPath, QStringLiteral("/some.pdf")) << "update leaves the PDF path";

    // Only one book exists, so id + 1 names none. The update reports zero rows and must not create
    // the book.
    EXPECT_EQ(repo.updateBook(id + 1, std::nullopt, "x", "y", "z", std::nullopt), 0);
    EXPECT_FALSE(repo.getBook(id + 1));
}

TEST_F(Repository, InvalidOrDuplicateBookWritesNothing) {
    EXPECT_THROW(repo.addBook("", "solvard", "A", "가"), InvalidDataError);
    // 65 characters is too long for a code; like the empty code above, it is refused as invalid
    // data.
    EXPECT_THROW(repo.addBook(QString(65, 'x'), "solvard", "A", "가"), InvalidDataError);
    repo.addBook("dup", "solvard", "A", "가");
    // The code is well formed, so this failure comes from the database and has another type. The
    // count below shows that just the first "dup" was stored.
    EXPECT_THROW(repo.addBook("dup", "solvard", "B", "나"), SqlError);
    EXPECT_EQ(count("books"), 1);
}

TEST_F(Repository, ChaptersAndParagraphsAreAddedWithTheirDefaults) {
    const qint64 b = repo.addBook("b", "solvard", "B", "나");
    const qint64 c = repo.addChapter(b, "c1", 4, "One", "하나");
    // Added second but with order index 1 against 4, so it must come first in the list. It also
    // passes a level, while the first chapter gets the default of 0.
    const qint64 c2 = repo.addChapter(b, "c2", 1, "Two", "둘", 2);
    const QList<Chapter> chapters = repo.getChapters(b);
    ASSERT_EQ(chapters.size(), 2);
    EXPECT_EQ(chapters[0].id, c2);
    EXPECT_EQ(chapters[0].level, 2);
    EXPECT_EQ(chapters[1].level, 0);
    EXPECT_FALSE(chapters[1].parentId);

    const qint64 p = repo.addParagraph("Light", "빛", b, c, QStringLiteral("1"), 0);
    // Both paragraphs have order index 0 and this one is added later, yet it is expected first: a
    // paragraph without a chapter goes ahead of one in a chapter.
    const qint64 loose = repo.addParagraph("Intro", "서문", b, std::nullopt, std::nullopt, 0);
    const QList<Paragraph> ps = repo.getParagraphsByBook(b);
    ASSERT_EQ(ps.size(), 2);
    EXPECT_EQ(ps[0].id, loose);
    EXPECT_EQ(ps[1].bodyKo, QStringLiteral("빛"));
    EXPECT_FALSE(ps[1].bodyOriginal);
    EXPECT_FALSE(ps[1].note);
    EXPECT_EQ(repo.getParagraphsByIds({p}).value(0).number, QStringLiteral("1"));
    EXPECT_TRUE(repo.getParagraphsByIds({}).isEmpty());
    // Book 9999 doesn't exist, so the insert has to fail instead of leaving a paragraph without a
    // book.
    EXPECT_THROW(repo.addParagraph("x", "y", 9999, std::nullopt, std::nullopt, 0), SqlError)
        << "no such book";
}

TEST_F(Repository, ParagraphGistsCarryOneLanguageAcrossSeveralStatements) {
    const qint64 b = repo.addBook("b", "solvard", "B", "나");
    // More paragraphs than one statement asks for, so that the ids go out in parts.
    QList<qint64> ids;
    QList<NewParagraph> rows;
    // Row i has number i + 1 and text "en i" or "한 i", so a gist's number and body both tell which
    // row it came from.
    for (int i = 0; i < AppDatabase::idChunkSize + 5; ++i)
        rows << NewParagraph{QString::number(i + 1), QStringLiteral("en %1").arg(i), QStringLiteral("한 %1").arg(i)};
    const qint64 chapter = repo.addChapter(b, "c1", 0, "C", "장");
    repo.addChapterParagraphs(b, chapter, rows);
    // The ids are read back in ascending order, which is taken as the order of insertion: ids[i]
    // belongs to row i.
    db->sql().forEach(QStringLiteral("SELECT id FROM paragraphs ORDER BY id"), {},
                      [&](const SqlCursor& c) { ids << c.int64(0); });
    const qint64 bare = repo.addParagraph("", "", b, std::nullopt, std::nullopt, 0);
    ids << bare << 999999; // a paragraph without a number, and one that does not exist

    for (const bool english : {true, false}) {
        const QList<ScriptureRepository::Gist> gists = repo.paragraphGists(ids, english);
        // Asked for are the idChunkSize + 5 rows, the bare one and the missing one. The missing
        // one yields nothing, which leaves idChunkSize + 6.
        ASSERT_EQ(gists.size(), AppDatabase::idChunkSize + 6) << english;
        // Keyed by id, so the test doesn't depend on the order of the result. A paragraph returned
        // twice would make the map smaller than the list.
        QMap<qint64, ScriptureRepository::Gist> byId;
        for (const auto& g : gists) byId.insert(g.id, g);
        ASSERT_EQ(byId.size(), gists.size()) << "each paragraph once";
        // The last numbered row lies beyond the first idChunkSize ids, so it is found only if a
        // later part is read too. Its index is idChunkSize + 4, hence number idChunkSize + 5.
        const qint64 last = ids[AppDatabase::idChunkSize + 4];
        EXPECT_EQ(byId[last].bookId, b);
        EXPECT_EQ(byId[last].number, QString::number(AppDatabase::idChunkSize + 5));
        EXPECT_EQ(byId[last].body, english ? QStringLiteral("en %1").arg(AppDatabase::idChunkSize + 4)
                                           : QStringLiteral("한 %1").arg(AppDatabase::idChunkSize + 4));
        EXPECT_EQ(byId[ids[0]].body, english ? QStringLiteral("en 0") : QStringLiteral("한 0"));
        // A NULL number shows as an empty string in a gist.
        EXPECT_TRUE(byId[bare].number.isEmpty());
        EXPECT_FALSE(byId.contains(999999));
    }
    EXPECT_TRUE(repo.paragraphGists({}, true).isEmpty());
}

// The stored read keeps the cells' bytes; what it shows must be what the whole-row reader gives,
// including the bytes Qt's decoder reads otherwise than SQLite does.
TEST_F(Repository, StoredParagraphGistsShowWhatTheRowReaderGives) {
    const qint64 b = repo.addBook("b", "solvard", "B", "나");
    struct Case {
        const char* name;
        QByteArray number; // NULL when empty
        QByteArray body;
    };
    const QList<Case> cases = {
        {"korean", "12", "말씀 한 구절"},
        {"byte-order mark", "3", "\xEF\xBB\xBF" "text after a mark"},
        {"mark alone", "4", "\xEF\xBB\xBF"},
        {"invalid utf-8", "5", "bad \xFF\xFE bytes \xC3"},
        {"overlong and surrogate", "6", "\xC0\xAF and \xED\xA0\x80"},
        {"empty body, no number", "", ""},
        {"spaced number", " 07 ", "plain"},
        {"marked number", "\xEF\xBB\xBF" "8", "x"},
    };
    QList<qint64> ids;
    for (const bool english : {true, false}) {
        // The rows are made anew for each language, and the ids of the first pass no longer stand
        // for the cases.
        ids.clear();
        db->sql().exec(QStringLiteral("DELETE FROM paragraphs"));
        // The cells are bound through SQLite's own interface, since passing them through a QString
        // would alter the invalid bytes under test.
        sqlite3* h = db->sql().rawHandle();
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(h, "INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index) VALUES (?, ?, ?, ?, 0)",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        for (const Case& c : cases) {
            sqlite3_bind_int64(st, 1, b);
            if (c.number.isEmpty()) sqlite3_bind_null(st, 2);
            else sqlite3_bind_text(st, 2, c.number.constData(), int(c.number.size()), SQLITE_TRANSIENT);
            // The other language's column holds other text: the read must take the one asked for.
            sqlite3_bind_text(st, english ? 3 : 4, c.body.constData(), int(c.body.size()), SQLITE_TRANSIENT);
            // Parameter 3 is body_en and 4 is body_ko, so this text goes to 4 when English is
            // asked for and to 3 otherwise. A read of the wrong column would show "other".
            sqlite3_bind_text(st, english ? 4 : 3, "other", -1, SQLITE_STATIC);
            ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(st);
            // Collected in the order of cases, which lets the loop below get from an id back to
            // its case by position.
            ids << sqlite3_last_insert_rowid(h);
        }
        sqlite3_finalize(st);

        // Asked twice, and one that does not exist.
        const ScriptureRepository::StoredGists stored = repo.storedParagraphGists(QList<qint64>(ids) << ids[0] << 999999, english);
        QMap<qint64, Paragraph> whole;
        for (const Paragraph& p : repo.getParagraphsByIds(ids)) whole.insert(p.id, p);
        ASSERT_EQ(whole.size(), cases.size());
        // Ten ids are asked for, but the repeated one and the missing one add no row, so eight
        // remain, one per case.
        ASSERT_EQ(stored.rows.size(), size_t(cases.size())) << english;
        QSet<qint64> seen;
        for (const auto& g : stored.rows) {
            // Checked before the lookup, because operator[] on the map would insert an empty
            // paragraph for an unknown id.
            ASSERT_TRUE(whole.contains(g.id));
            seen.insert(g.id);
            const Paragraph& p = whole[g.id];
            const char* name = cases[ids.indexOf(g.id)].name;
            EXPECT_EQ(g.bookId, b) << name;
            // The row reader gives nullopt for a NULL number where the stored read shows empty
            // text; value_or makes the two comparable.
            EXPECT_EQ(stored.text(g.number), p.number.value_or(QString())) << name;
            EXPECT_EQ(stored.text(g.body), english ? p.bodyEn : p.bodyKo) << name << " english=" << english;
        }
        // With the row count checked above, as many distinct ids as cases means that no paragraph
        // came twice.
        EXPECT_EQ(seen.size(), cases.size());
    }
    // The mark is kept, as the row reader keeps it.
    const ScriptureRepository::StoredGists one = repo.storedParagraphGists({ids[1]}, false);
    // The ids are those of the second pass, in which the cases' text went into body_ko; hence the
    // read in Korean.
    ASSERT_EQ(one.rows.size(), size_t(1));
    // The expected mark is written out, because comparing the two readers would also succeed if
    // both dropped it.
    EXPECT_EQ(one.text(one.rows[0].body), QString(QChar(0xFEFF)) + QStringLiteral("text after a mark"));
    EXPECT_TRUE(repo.storedParagraphGists({}, true).rows.empty());
}

// A read's buffer is sized from the last read: reads of rows longer, shorter, more and fewer than
// the last each give what the decoding reader gives, and a read kept from before still shows its
// own rows after the table changed and was read again.
TEST_F(Repository, StoredParagraphGistsOfReadsOfEverySizeAfterAnother) {
    const qint64 b = repo.addBook("b", "solvard", "B", "나");
    QList<qint64> ids;
    for (int i = 0; i < 40; ++i) ids << repo.addParagraph(QStringLiteral("en"), QString(), b, std::nullopt, QString::number(i), i);
    // Lengths vary within one read, as the body is repeated one to three times, and the index at
    // the end makes the texts differ: with "x", row 4 gets "xx4".
    const auto setBodies = [&](const QString& body) {
        for (qsizetype i = 0; i < ids.size(); ++i) repo.setParagraphKo(ids[i], body.repeated(int(i % 3) + 1) + QString::number(i));
    };
    // Checks a stored read against texts decoded earlier. The wanted map is passed in rather than
    // read here, so that an old read can be held against the table as it was then.
    const auto expectAsDecoded = [&](const ScriptureRepository::StoredGists& stored, const QList<qint64>& asked, const QHash<qint64, QString>& want) {
        ASSERT_EQ(stored.rows.size(), size_t(asked.size()));
        for (const auto& g : stored.rows) {
            ASSERT_TRUE(want.contains(g.id));
            EXPECT_EQ(stored.text(g.body), want.value(g.id)) << g.id;
        }
    };
    // The reference comes from the reader that decodes at once. It has to be taken after the
    // bodies are set and before they change again.
    const auto decoded = [&](const QList<qint64>& asked) {
        QHash<qint64, QString> want;
        for (const ScriptureRepository::Gist& g : repo.paragraphGists(asked, false)) want.insert(g.id, g.body);
        return want;
    };
    struct Step {
        const char* what;
        QString body;
        qsizetype rows;
    };
    // The order matters, since what is tested is the change from one size to the next: short to
    // long, long to short, many rows to few and back.
    const Step steps[] = {
        {"short rows", QStringLiteral("가"), 40},
        {"rows a hundred times longer", QStringLiteral("말씀").repeated(100), 40},
        {"short rows again", QStringLiteral("x"), 40},
        {"few rows after many", QStringLiteral("빛").repeated(50), 3},
        {"many long rows after few", QStringLiteral("빛").repeated(500), 40},
    };
    // Holds the read made in the first step, with its ids and texts, through all later steps.
    std::optional<ScriptureRepository::StoredGists> kept;
    QHash<qint64, QString> keptWant;
    QList<qint64> keptAsked;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        setBodies(step.body);
        const QList<qint64> asked = ids.mid(0, step.rows);
        const QHash<qint64, QString> want = decoded(asked);
        expectAsDecoded(repo.storedParagraphGists(asked, false), asked, want);
        // Runs from the second step on, when the table holds other bodies and has been read again.
        // If the kept rows pointed into storage shared with later reads, they would show the new
        // text here.
        if (kept) expectAsDecoded(*kept, keptAsked, keptWant);
        if (!kept) {
            kept = repo.storedParagraphGists(asked, false);
            keptWant = want;
            keptAsked = asked;
        }
    }
}

TEST_F(Repository, FindParagraphByNumberComparesTrimmedAndWithoutLeadingZeros) {
    const qint64 b = repo.addBook("b", "solvard", "B", "나");
    const qint64 other = repo.addBook("o", "solvard", "O", "오");
    const qint64 seven = repo.addParagraph("", "", b, std::nullopt, QStringLiteral("7"), 0);
    // Stored with spaces and a leading zero. Both sides are brought to the same form, so " 012 "
    // and a wanted "0012" meet at "12".
    const qint64 padded = repo.addParagraph("", "", b, std::nullopt, QStringLiteral(" 012 "), 0);
    // This blank number and the missing one below are there to be passed over: a blank search must
    // not match them.
    repo.addParagraph("", "", b, std::nullopt, QStringLiteral("  "), 0);
    repo.addParagraph("", "", b, std::nullopt, std::nullopt, 0);
    const qint64 zero = repo.addParagraph("", "", b, std::nullopt, QStringLiteral("0"), 0);
    // Has the same number and order index as the first "7". The cases expect the earlier
    // paragraph.
    repo.addParagraph("", "", b, std::nullopt, QStringLiteral("7"), 0); // a later duplicate
    repo.addParagraph("", "", other, std::nullopt, QStringLiteral("99"), 0);

    struct Case {
        const char* wanted;
        std::optional<qint64> found;
    };
    const Case cases[] = {
        {"007", seven},      {"7", seven},          {" 7 ", seven}, {"12", padded},
        {"0012", padded},    {"012", padded},       {"0", zero},    {"000", zero},
        {"8", std::nullopt}, {"99", std::nullopt},  // another book's paragraph
        {"", std::nullopt},  {"   ", std::nullopt}, // blank names no paragraph, not even "0"
    };
    for (const Case& c : cases) {
        const auto p = repo.findParagraphByNumber(b, QString::fromUtf8(c.wanted));
        // Comparing optional ids covers both kinds of failure at once: a paragraph found where
        // none should be, and the wrong one found.
        EXPECT_EQ(p ? std::optional<qint64>(p->id) : std::nullopt, c.found) << "wanted '" << c.wanted << "'";
    }
}

TEST_F(Repository, CompletedForIdenticalSourceLooksAtTheTwentyNewest) {
    const qint64 b = repo.addBook("b", "solvard", "B", "나");
    QList<qint64> ids;
    // Odd rows have spaces around the text, so they count as identical only if the stored text is
    // trimmed too. With 21 rows, the first one falls just outside the twenty that are looked at.
    for (int i = 0; i < 21; ++i)
        ids << repo.addParagraph(i % 2 ? "  Same text " : "Same text", "", b, std::nullopt, std::nullopt, i);
    // The newest paragraph of all, and it has a translation, but its source text differs, so its
    // note must not be returned.
    const qint64 unrelated = repo.addParagraph("Other", "", b, std::nullopt, std::nullopt, 0);

    QMap<qint64, QString> notes{{ids.first(), QStringLiteral("옛 번역")},
                                {unrelated, QStringLiteral("무관")}};
    // Refers to notes rather than copying it, so the entries added below are seen. An id without
    // an entry gives an empty string, which counts as no translation.
    auto lookup = [&](qint64 id) { return notes.value(id); };
    EXPECT_EQ(repo.completedForIdenticalSource("Same text", lookup), std::nullopt)
        << "only the oldest of 21 has a translation";

    // Going from the newest back, the search meets row 12 first and skips its blank note, then
    // takes row 9 and never gets to this one.
    notes[ids[5]] = QStringLiteral("  중간 번역 ");
    notes[ids[12]] = QStringLiteral("   ");
    notes[ids[9]] = QStringLiteral("더 새 번역");
    EXPECT_EQ(repo.completedForIdenticalSource("  Same text\n", lookup), QStringLiteral("더 새 번역"))
        << "newest first, blank translations skipped";

    // Counting starts here, so the statements of the searches above are not included.
    StatementCount statements(db->sql());
    // A blank source is answered before the database is asked, as the count of zero shows.
    EXPECT_EQ(repo.completedForIdenticalSource(" \t ", lookup), std::nullopt);
    EXPECT_EQ(statements.n, 0);

    // An exception from the caller's lookup must not get out; the search then reports that nothing
    // was found.
    auto failing = [](qint64) -> QString { throw std::runtime_error("cache gone"); };
    EXPECT_EQ(repo.completedForIdenticalSource("Same text", failing), std::nullopt);
}

TEST_F(Repository, DeleteBookRemovesItsRowsAndItsFileInsideTheWorkspace) {
    const qint64 b = repo.addBook("b", "solvard", "B", "나");
    const qint64 c = repo.addChapter(b, "c", 0, "C", "장");
    const qint64 p = repo.addParagraph("x", "y", b, c, std::nullopt, 0);
    // The history entry and the key word hang on the paragraph, not directly on the book, so
    // deleting the book has to reach two levels down.
    db->recordHistory(p, "bodyKo", "", "y", std::nullopt);
    db->insertRecord(KeyWordsCompanion::insert(p, "w"));
    const QString pdf = touch(workspace + "/pdfs/b.pdf");
    repo.setBookPdfPath(b, pdf);

    repo.deleteBook(b);
    EXPECT_FALSE(repo.getBook(b));
    EXPECT_FALSE(QFile::exists(pdf));
    // This was the only book, so after the deletion these tables must be empty altogether.
    for (const char* t : {"chapters", "paragraphs", "paragraph_histories", "key_words"})
        EXPECT_EQ(count(t), 0) << t;
}

TEST_F(Repository, DeleteBookNeverRemovesAFileOutsideTheWorkspace) {
    const QString outside = touch(tmp.path() + "/elsewhere/keep.pdf");
    // "ws2" begins with the workspace's own name, so a plain prefix comparison would wrongly allow
    // this deletion.
    const QString sibling = touch(tmp.path() + "/ws2/keep.pdf");
    const QString linked = workspace + "/pdfs/link.pdf";
    // Creating a link doesn't create its folder. The path with ".." also goes through pdfs.
    QDir().mkpath(workspace + "/pdfs");
    ASSERT_TRUE(QFile::link(outside, linked));
    const QString viaDots = workspace + "/pdfs/../../elsewhere/keep.pdf";

    for (const QString& path : {outside, sibling, linked, viaDots}) {
        // The same code can be used in each round because the book before it has been deleted; a
        // row left behind would make this insert fail.
        const qint64 b = repo.addBook("b", "solvard", "B", "나");
        repo.setBookPdfPath(b, path);
        repo.deleteBook(b);
        // The book's row goes even when its file has to stay.
        EXPECT_FALSE(repo.getBook(b)) << path.toStdString();
    }
    // The link and the path with ".." both lead to this file, so this one check covers three of
    // the four paths.
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFile::exists(sibling));
}

TEST_F(Repository, DeleteBookWithMissingFileOrUnknownIdCompletes) {
    const qint64 b = repo.addBook("b", "solvard", "B", "나");
    // The path lies inside the workspace, so deletion is allowed and comes upon a file that isn't
    // there. That must not keep the book from being removed.
    repo.setBookPdfPath(b, workspace + "/pdfs/already-gone.pdf");
    EXPECT_NO_THROW(repo.deleteBook(b));
    EXPECT_FALSE(repo.getBook(b));
    EXPECT_NO_THROW(repo.deleteBook(4242));
}

TEST_F(Repository, InMemorySessionDatabaseDeletesNoFile) {
    const QString pdf = touch(workspace + "/pdfs/b.pdf");
    // Replaces the fixture's file database. The PDF lies in that database's workspace, so it
    // survives only because the bound database has no folder of its own.
    setSessionDatabase(AppDatabase::inMemory());
    const qint64 b = repo.addBook("b", "solvard", "B", "나");
    repo.setBookPdfPath(b, pdf);
    repo.deleteBook(b);
    EXPECT_TRUE(QFile::exists(pdf)) << "a database outside any workspace has no folder to delete from";
}

TEST_F(Repository, WatchBooksSeesAddedBooks) {
    auto watcher = repo.watchBooks();
    EXPECT_TRUE(watcher->books().isEmpty());
    // Attached after the first look at the list, so the spy counts only what the insert sets off.
    QSignalSpy spy(watcher.get(), &BooksWatcher::booksChanged);
    repo.addBook("b", "solvard", "B", "나");
    // No event loop runs between the insert and this check, so the signal must arrive while
    // addBook is still running, and exactly once.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(watcher->books().value(0).code, QStringLiteral("b"));
}

TEST_F(Repository, FollowsTheSessionDatabaseAndFailsWithoutOne) {
    repo.addBook("first", "solvard", "A", "가");
    // Kept in a variable so that the test can ask this database directly and see that the second
    // book really went there.
    auto second = AppDatabase::inMemory();
    setSessionDatabase(second);
    EXPECT_TRUE(repo.getAllBooks().isEmpty()) << "each call reads the session database afresh";
    repo.addBook("second", "solvard", "B", "나");
    EXPECT_EQ(second->getAllBooks().size(), 1);

    setSessionDatabase(nullptr);
    // Reading books without a session is an error, whereas the search for a finished translation
    // just finds nothing.
    EXPECT_THROW(repo.getAllBooks(), StateError);
    EXPECT_EQ(repo.completedForIdenticalSource("x", [](qint64) { return QStringLiteral("y"); }),
              std::nullopt);

    setSessionDatabase(db);
    // The database stays bound but is closed, a different state from having none, and it is
    // reported by a different exception. The translation search again turns the failure into an
    // empty result.
    db->close();
    EXPECT_THROW(repo.getBook(1), DatabaseClosedError);
    EXPECT_EQ(repo.completedForIdenticalSource("x", [](qint64) { return QStringLiteral("y"); }),
              std::nullopt);
}
