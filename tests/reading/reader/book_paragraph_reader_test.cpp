/*
 * Checks the background read of a book's paragraphs and the token that tells which database a read
 * came from. The fixture supplies a session database and helpers that add books, chapters and
 * paragraphs; some tests swap or remove that database to see how tokens and reads react. A read
 * returns its rows, its database token and an optional error together, so a caller can tell
 * whether the rows still belong to the open database. Two tests overwrite stored times with raw
 * SQL to see what is mended and what is reported.
 */
#include "reader_fixture.h"

#include "repositories/scripture_repository.h"
#include "services/reading/book_paragraph_reader.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using BookParagraphs = ReaderFixture;

TEST_F(BookParagraphs, TheTokenNamesOneDatabaseForItsLife) {
    BookParagraphReader& reader = BookParagraphReader::instance();
    const quint64 first = reader.databaseToken();
    // 0 is kept for the state without a database, as the check further down shows.
    EXPECT_NE(first, 0u);
    EXPECT_EQ(reader.databaseToken(), first);

    std::shared_ptr<AppDatabase> other = openFreshSessionDatabase();
    const quint64 second = reader.databaseToken();
    EXPECT_NE(second, first);
    // The fixture's db has kept the first database alive, so this is the same object again and not
    // a reopened one.
    setSessionDatabase(db);
    EXPECT_EQ(reader.databaseToken(), first) << "back to the first database, its token again";

    setSessionDatabase(nullptr);
    EXPECT_EQ(reader.databaseToken(), 0u);

    // A database gone for good does not lend its token to the next one.
    other.reset();
    // A new database may be allocated at the address of the one just freed, so a token that rested
    // on the address could repeat. The number has to differ from both earlier ones.
    std::shared_ptr<AppDatabase> third = openFreshSessionDatabase();
    const quint64 next = reader.databaseToken();
    EXPECT_NE(next, 0u);
    EXPECT_NE(next, first);
    EXPECT_NE(next, second);
}

TEST_F(BookParagraphs, AReadGivesTheBookInChapterOrderWithItsDatabase) {
    const Book book = addBook(QStringLiteral("hp"));
    const qint64 c2 = addChapter(book.id, 2);
    const qint64 c1 = addChapter(book.id, 1);
    ASSERT_LT(c2, c1);
    // Chapter number, paragraph number and order of insertion would all put this row first. Only
    // the chapter id puts it second, because chapter 2 was added first and so has the smaller id.
    const qint64 late = addParagraph(book.id, 0, QStringLiteral("second chapter"), QStringLiteral("둘"), c1);
    const qint64 early = addParagraph(book.id, 1, QStringLiteral("first chapter"), QStringLiteral("하나"), c2);
    addParagraph(addBook(QStringLiteral("other")).id, 0, QStringLiteral("elsewhere"), QStringLiteral("딴데"));

    const BookParagraphReader::Read read = awaitTask(BookParagraphReader::instance().read(book.id));
    EXPECT_FALSE(read.error);
    EXPECT_EQ(read.database, BookParagraphReader::instance().databaseToken());
    ASSERT_EQ(read.rows.size(), 2);
    EXPECT_EQ(read.rows[0].id, early) << "chapters by id";
    EXPECT_EQ(read.rows[1].id, late);
}

// Times kept as date text, as in the sample workspace of a first start: the book opens, and only its own
// rows are rewritten as seconds.
TEST_F(BookParagraphs, DateTextTimesAreReadAsSecondsForTheBookOpened) {
    const Book book = addBook(QStringLiteral("okeb"));
    const Book other = addBook(QStringLiteral("other"));
    const qint64 id = addParagraph(book.id, 0, QStringLiteral("The light shines."), QStringLiteral("빛이 비친다."));
    const qint64 elsewhere = addParagraph(other.id, 0, QStringLiteral("Elsewhere."), QStringLiteral("딴데."));
    // Without a WHERE clause the rows of both books get the text, which lets the checks below tell
    // the opened book from the other.
    db->sql().exec(QStringLiteral("UPDATE paragraphs SET updated_at = '2024-03-20 08:00:00'"));

    const BookParagraphReader::Read read = awaitTask(BookParagraphReader::instance().read(book.id));
    ASSERT_FALSE(read.error) << read.error->toStdString();
    ASSERT_EQ(read.rows.size(), 1);
    EXPECT_EQ(read.rows[0].id, id);
    // 1710921600 is 2024-03-20 08:00:00 taken as UTC.
    EXPECT_EQ(read.rows[0].updatedAt, 1710921600);
    // Read with plain SQL, because a read through the repository would convert the row, as the
    // next check shows.
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT updated_at FROM paragraphs WHERE id = ?"), {elsewhere}),
              QVariant(QStringLiteral("2024-03-20 08:00:00")));
    EXPECT_EQ(ScriptureRepository::instance().getParagraphsByBook(other.id).value(0).updatedAt, 1710921600)
        << "the inline read mends its book the same way";
}

// A row no repair can read: the reader says in a sentence what failed, the log names the cause, the row
// stays as it was.
TEST_F(BookParagraphs, AnUnreadableRowGivesASentenceAndLogsTheCause) {
    // The texts are loaded first because the message is compared with tr() and with the bare key
    // below.
    L10nService::instance().ensureLoaded();
    const Book book = addBook(QStringLiteral("okeb"));
    addParagraph(book.id, 0, QStringLiteral("The light shines."), QStringLiteral("빛이 비친다."));
    db->sql().exec(QStringLiteral("UPDATE paragraphs SET updated_at = 'not a time'"));

    // The log goes to standard output, so the capture spans the whole wait and includes what the
    // read writes before it finishes.
    testing::internal::CaptureStdout();
    const BookParagraphReader::Read read = awaitTask(BookParagraphReader::instance().read(book.id));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(read.rows.isEmpty());
    EXPECT_EQ(read.error, L10nService::instance().tr(QStringLiteral("rdrBookNotRead")));
    EXPECT_NE(read.error, QStringLiteral("rdrBookNotRead")) << "the key has a text";
    EXPECT_NE(log.find("paragraphs.updated_at is not a number of seconds: not a time"), std::string::npos) << log;
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT updated_at FROM paragraphs")), QVariant(QStringLiteral("not a time")));
}

TEST_F(BookParagraphs, WithoutAWorkspaceTheReadSaysSo) {
    setSessionDatabase(nullptr);
    // Any id would do: without a database the read ends with token 0, no rows and an error text.
    const BookParagraphReader::Read read = awaitTask(BookParagraphReader::instance().read(1));
    EXPECT_EQ(read.database, 0u);
    EXPECT_TRUE(read.rows.isEmpty());
    EXPECT_EQ(read.error, L10nService::instance().tr(QStringLiteral("svcNoOpenDb")));
}

TEST_F(BookParagraphs, TheEnglishTextOfOneParagraph) {
    const Book book = addBook(QStringLiteral("hp"));
    const qint64 id = addParagraph(book.id, 0, QStringLiteral("The light shines."), QStringLiteral("빛이 비친다."));
    ScriptureRepository& repo = ScriptureRepository::instance();
    EXPECT_EQ(repo.paragraphEnglish(id), QStringLiteral("The light shines."));
    // An unknown id gives an empty string, the same answer as without a workspace, so a caller
    // cannot tell the two apart by the result.
    EXPECT_EQ(repo.paragraphEnglish(id + 1000), QString());
    setSessionDatabase(nullptr);
    EXPECT_EQ(repo.paragraphEnglish(id), QString()) << "no workspace, no text, no error";
}

} // namespace
} // namespace zelvora::test
