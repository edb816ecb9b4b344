/*
 * Tests the import of contacts from CSV and vCard files, from the piecewise readers up to the
 * screen's own flow with its progress panel. An import writes rows to the database in batches of
 * `kBatch`, reports progress and looks for a cancel through a `ContactImportControl`, and returns
 * a `ContactStoreOutcome`. The database is then ahead of the in-memory store until `adoptRows()`
 * hands the outcome over on the UI thread, so tests compare `storedRows()` with
 * `store().contacts()`. Tests that go through the screen set `dialogs->openAnswer` first, which
 * stands for the file the user picks.
 */
#include "contacts/contact_window_fixture.h"

#include "services/contacts/contact_file_import.h"
#include "services/contacts/contacts_csv.h"
#include "support/fake_file_dialogs.h"
#include "support/held_pool.h"
#include "db/database.h"
#include "ui/contacts/contact_import_picker.h"
#include "ui/contacts/contact_import_progress.h"
#include "ui/contacts/contacts_import_export.h"

#include <QFutureWatcher>
#include <QPushButton>
#include <QTimer>

namespace zelvora::test {
namespace {

using Import = ContactFileImport;
using IO = ContactsImportExport;

class FileImportTest : public Ct3Fixture {
  protected:
    void SetUp() override {
        Ct3Fixture::SetUp();
        dialogs = &FakeFileDialogs::install();
        openWindow();
    }
    void TearDown() override {
        PluginRegistry::instance().clear();
        Ct3Fixture::TearDown();
    }
    // The arguments live in the coroutine's frame, but `done` is only a pointer: the bool must
    // outlive the task, so tests declare it before the task.
    static QCoro::Task<> runToDone(QCoro::Task<> task, bool* done) {
        co_await std::move(task);
        *done = true;
    }
    // Counts in the database itself, so it also sees rows that the store has not taken in yet.
    static qint64 storedRows() { return database().sql().scalar(QStringLiteral("SELECT COUNT(*) FROM contacts")).toLongLong(); }
    QString csvOf(const char* name, int rows) {
        QByteArray bytes = "Name,Email,Phone,Note\n";
        for (int i = 0; i < rows; ++i) bytes += "Person " + QByteArray::number(i) + ",p" + QByteArray::number(i) + "@example.org,,met\n";
        return writeFile(QString::fromLatin1(name), bytes);
    }
    // Not owned here; it points at the object that `install()` returns by reference.
    FakeFileDialogs* dialogs = nullptr;
};

// Each kind of input has its limit; the file is refused whole with the limit's own message
// before anything is written, and what was stored stays.
TEST_F(FileImportTest, InputOverALimitIsRefusedWithItsMessageAndChangesNothing) {
    store().insertContact(mk({}, "Kept", {"010-1111-2222"}));
    const QString before = storeText();
    const QString csvFail = l10n().tr(QStringLiteral("contactsCsvImportFail")) + QStringLiteral(": ");
    const QString vcfFail = l10n().tr(QStringLiteral("contactsVcfImportFail")) + QStringLiteral(": ");
    // One character over the limit, the smallest value that has to be refused.
    const QByteArray bigValue(Import::kMaxFieldChars + 1, 'n');
    QByteArray manyRows = "Name\n";
    // Each row is two bytes, "a\n". With the header's 5 bytes and one row over the limit that
    // makes 2 * kMaxCsvRows + 7, which fits without growing the buffer.
    manyRows.reserve(2 * Import::kMaxCsvRows + 16);
    // `<=` writes one row more than the limit; the cards below do the same.
    for (qsizetype i = 0; i <= Import::kMaxCsvRows; ++i) manyRows += "a\n";
    QByteArray manyCards;
    for (qsizetype i = 0; i <= Import::kMaxCards; ++i) manyCards += "BEGIN:VCARD\nFN:a\nEND:VCARD\n";
    // A NOTE as our writer folds it, and one on a single line.
    QByteArray foldedNote = "BEGIN:VCARD\r\nFN:Long\r\nNOTE:";
    // No line here is long by itself. The reader removes each line break with the space after it,
    // so only the joined value passes the limit, which shows that the limit counts across folds.
    for (qsizetype at = 0; at < bigValue.size(); at += 74) foldedNote += bigValue.mid(at, 74) + "\r\n ";
    foldedNote += "\r\nEND:VCARD\r\n";
    // `csv` chooses the entry point, and `message` is the whole text expected, made of the
    // format's general prefix and the limit's own words.
    const struct {
        const char* name;
        bool csv;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"rows.csv", true, manyRows, csvFail + l10n().t(QStringLiteral("contactsCsvTooManyRows"), {{QStringLiteral("n"), int(Import::kMaxCsvRows)}})},
        {"cell.csv", true, "Name,Note\nAra,\"" + bigValue + "\"\n",
         csvFail + l10n().t(QStringLiteral("contactsCsvFieldTooLarge"), {{QStringLiteral("mb"), 4}})},
        {"cards.vcf", false, manyCards, vcfFail + l10n().t(QStringLiteral("vcfTooManyCards"), {{QStringLiteral("n"), int(Import::kMaxCards)}})},
        {"folded.vcf", false, foldedNote, vcfFail + l10n().t(QStringLiteral("vcfFieldTooLarge"), {{QStringLiteral("mb"), 4}})},
        {"line.vcf", false, "BEGIN:VCARD\nFN:Long\nNOTE:" + bigValue + bigValue + bigValue + bigValue + "\nEND:VCARD\n",
         vcfFail + l10n().t(QStringLiteral("vcfFieldTooLarge"), {{QStringLiteral("mb"), 4}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->openAnswer = {writeFile(QString::fromLatin1(c.name), c.bytes)};
        bool done = false;
        auto body = runToDone(c.csv ? IO::_importCsv(host) : IO::_importVcf(host), &done);
        // The picker ends this wait too, so a file that is wrongly accepted fails at the next
        // check instead of running into the timeout.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done || window->findChild<ContactImportPicker*>(); }, 120000));
        EXPECT_FALSE(window->findChild<ContactImportPicker*>()) << "a refused file offers nothing to pick";
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 120000));
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(storeText(), before);
        // Only "Kept" is in the database: no batch was written before the limit was noticed.
        EXPECT_EQ(storedRows(), 1);
    }
    // The same refusal once more in Korean, to see that the limit's message and its size are
    // translated too.
    setLanguage("ko");
    dialogs->openAnswer = {writeFile(QStringLiteral("ko.vcf"), foldedNote)};
    bool done = false;
    auto body = runToDone(IO::_importVcf(host), &done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 120000));
    EXPECT_TRUE(message().contains(QStringLiteral("4MB보다 긴 값"))) << message().toStdString();
    setLanguage("en");
}

// A stop is seen between batches: the batches before it stay whole, nothing after it is written,
// and the rows read back are the store's.
TEST_F(FileImportTest, CancelKeepsTheBatchesDoneAndNothingAfter) {
    store().insertContact(mk({}, "Kept"));
    const QString file = csvOf("cancel.csv", 10 * Import::kBatch);
    ContactImportControl control;
    QList<qint64> seen;
    // Called between batches. The cancel is asked for once two batches are reported done, so the
    // third of the ten is never written.
    control.progress = [&](qint64 done, qint64 total) {
        seen << done;
        if (total > 0 && done >= 2 * Import::kBatch) control.cancel();
    };
    // Read before the import starts, because `adoptRows()` is given the generation the store had
    // at that time.
    const quint64 generation = store().generation();
    ContactStoreOutcome outcome = Import::importCsv(database().sql(), file, control);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    EXPECT_EQ(outcome.stored, 2 * Import::kBatch);
    EXPECT_EQ(storedRows(), 1 + 2 * Import::kBatch);
    // The stored rows alone come back, and the screen's store takes them in as a reload reads them.
    ASSERT_TRUE(outcome.added);
    EXPECT_EQ(outcome.added->size(), 2 * Import::kBatch);
    // A direct `importCsv()` call leaves these two for the caller to fill in; outcomes from
    // `startCsv()` are adopted below without this step.
    outcome.database = database().connection();
    outcome.generation = generation;
    Import::adoptRows(outcome);
    EXPECT_EQ(store().contacts().size(), storedRows());
    expectAsReloaded("after the cancelled import");
    // The first rows of the file, whole.
    EXPECT_EQ(database().sql().scalar(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE note = 'met' AND emails_json LIKE '%@example.org%'"))
                  .toInt(),
              2 * Import::kBatch);
    // Rows count from 0, so the last one of the second batch is number 2 * kBatch - 1. The next
    // number would open the third batch and must not be there.
    EXPECT_EQ(database().sql().scalar(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE display_name = ?"),
                                      {QStringLiteral("Person %1").arg(2 * Import::kBatch - 1)}).toInt(), 1);
    EXPECT_EQ(database().sql().scalar(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE display_name = ?"),
                                      {QStringLiteral("Person %1").arg(2 * Import::kBatch)}).toInt(), 0);

    // The picked contacts of a vCard stop the same way.
    QList<Contact> picked;
    // Names and phone numbers all differ, for example "Card 7" with 010-5555-0007, so no card is
    // skipped as a duplicate and the count depends on the cancel alone.
    for (int i = 0; i < 4 * Import::kBatch; ++i) picked << mk({}, QStringLiteral("Card %1").arg(i), {QStringLiteral("010-5555-%1").arg(i, 4, 10, QLatin1Char('0'))});
    ContactImportControl second;
    second.progress = [&](qint64 done, qint64) {
        if (done >= Import::kBatch) second.cancel();
    };
    outcome = Import::storeSkippingDuplicates(database().sql(), picked, {}, second);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.stored, Import::kBatch);
    // "Kept", the two batches from the CSV and one batch of cards.
    EXPECT_EQ(storedRows(), 1 + 3 * Import::kBatch);
}

// The screen's import places the new rows among the held ones on the worker, so the screen only
// takes them: the store then holds what a reload reads, names met twice included.
TEST_F(FileImportTest, AnImportFromTheScreenHoldsWhatAReloadReads) {
    // Two of these names also occur in the file, but without an address. All rows of the file are
    // still stored, so a shared name alone does not make a row a duplicate, and equal names have
    // to be placed in the order a reload gives.
    store().insertContactsBulk({mk({}, "Person 3"), mk({}, "Person 1"), mk({}, "Zed")});
    ageStoredRows();
    // Two full batches and a last one of 5, so a partly filled batch is covered as well.
    const int rows = 2 * Import::kBatch + 5;
    QFuture<ContactStoreOutcome> work = Import::startCsv(csvOf("held.csv", rows), std::make_shared<ContactImportControl>());
    work.waitForFinished();
    // Moves the result out of the future, so it can be taken only once.
    ContactStoreOutcome outcome = work.takeResult();
    EXPECT_EQ(outcome.stored, rows);
    // An import started for the screen returns the complete placed list in `rows`, whereas the
    // direct call above returned just its new contacts in `added`.
    ASSERT_TRUE(outcome.rows) << "placed on the worker";
    EXPECT_FALSE(outcome.added);
    Import::adoptRows(outcome);
    EXPECT_EQ(store().contacts().size(), 3 + rows);
    expectAsReloaded("after the screen's import");
}

// Progress arrives through the future, in steps that only grow, and ends at the whole count.
TEST_F(FileImportTest, ProgressIsReportedUpToTheWhole) {
    const int rows = 6 * Import::kBatch + 17;
    const QString file = csvOf("progress.csv", rows);
    auto control = std::make_shared<ContactImportControl>();
    QList<int> values;
    int maximum = 0;
    QFutureWatcher<ContactStoreOutcome> watcher;
    // Connected before the watcher gets its future, so no early report is missed. Qt may leave out
    // steps that follow each other quickly, so the test checks the order and the last value, not
    // each batch.
    QObject::connect(&watcher, &QFutureWatcherBase::progressValueChanged, [&](int v) { values << v; });
    QObject::connect(&watcher, &QFutureWatcherBase::progressRangeChanged, [&](int, int max) { maximum = std::max(maximum, max); });
    QFuture<ContactStoreOutcome> work;
    {
        // Holds the worker back until the watcher is attached; the import runs once this scope
        // ends.
        HeldPool held;
        work = Import::startCsv(file, control);
        watcher.setFuture(work);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.isFinished(); }, 120000));
    // Delivers reports that are still queued before the values are judged.
    QCoreApplication::processEvents();
    EXPECT_EQ(maximum, rows);
    ASSERT_FALSE(values.isEmpty());
    EXPECT_TRUE(std::is_sorted(values.cbegin(), values.cend()));
    EXPECT_EQ(values.last(), rows);
    ContactStoreOutcome outcome = work.takeResult();
    EXPECT_EQ(outcome.stored, rows);
    EXPECT_EQ(store().contacts().size(), 0) << "the worker's rows wait for the UI thread";
    Import::adoptRows(outcome);
    EXPECT_EQ(store().contacts().size(), rows);
}

// The screen's road: the panel comes while the work runs, and its Cancel stops the import after
// the batch the worker is in, which stays whole, and says so.
TEST_F(FileImportTest, ThePanelsCancelStopsTheImportFromTheScreen) {
    store().insertContact(mk({}, "Kept"));
    dialogs->openAnswer = {csvOf("screen.csv", 3 * Import::kBatch)};
    bool done = false;
    // Declared after `done`, which it writes to, and outside the block, so that it lives on when
    // the lock is released.
    std::optional<QCoro::Task<>> body;
    {
        // The worker waits for the connection inside its first batch until the click.
        std::unique_lock held(database().sql().mutex());
        body.emplace(runToDone(IO::_importCsv(host), &done));
        // The panel is not shown at once but after this timer, which must be running right after
        // the start.
        auto* wait = host->findChild<QTimer*>(QStringLiteral("ct-import-progress-wait"));
        ASSERT_TRUE(wait);
        EXPECT_TRUE(wait->isActive());
        QPushButton* cancel = nullptr;
        // The assignment inside the condition keeps the button that was found. It can exist before
        // it is shown, so its visibility is waited for separately.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (cancel = window->findChild<QPushButton*>(QStringLiteral("ct-import-cancel"))); }, 30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return cancel->isVisible(); }, 30000));
        EXPECT_FALSE(done);
        QTest::mouseClick(cancel, Qt::LeftButton);
        // The click is taken at once, even though the worker is still blocked and the import
        // cannot stop yet.
        EXPECT_FALSE(cancel->isEnabled());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 120000));
    // The cancel was set before the first batch could be written, yet that batch is completed: one
    // of the three is stored, next to "Kept".
    EXPECT_EQ(message(), l10n().t(QStringLiteral("contactsImportStopped"), {{QStringLiteral("n"), Import::kBatch}}));
    EXPECT_EQ(storedRows(), 1 + Import::kBatch);
    EXPECT_EQ(store().contacts().size(), 1 + Import::kBatch);
    // The panel may outlast the end of the flow for a moment, so its removal is waited for and not
    // checked at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->findChild<ContactImportProgress*>(); }, 30000));
}

// Pieces of any size read as the whole text does: a quote, a CR LF or a fold split anywhere.
TEST_F(FileImportTest, PiecesOfAnySizeReadAsTheWholeText) {
    // Holds doubled quotes, a line break and a comma inside quotes, a value that is a single
    // quote, a blank line and a quote never closed. That gives 5 rows: the header, Ara, Bora,
    // "C,d" and End. The blank line yields none, and the open quote ends with the text.
    const QString csv = QStringLiteral("Name,Note\r\n\"Ara \"\"A\"\"\",\"two\r\nlines\"\r\nBora,x\r\n\r\n\"C,d\",\"\"\"\"\r\nEnd,\"open");
    // Three cards begin but the last has no END, so 2 are read. The first has a quoted-printable
    // value broken by a soft line break and a fold between two characters; the second folds its
    // name with a bare LF and a tab.
    const QString vcf = QStringLiteral(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ara\r\nNOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:=EC=95=88=\r\n =EB=85=95\r\n"
        "TEL;TYPE=CELL:010\r\n -1234-5678\r\nEND:VCARD\r\nBEGIN:VCARD\nFN:Bo\n\tra\nEND:VCARD\nBEGIN:VCARD\nFN:Open\n");
    const QList<QStringList> wholeRows = ContactsCsv::_parseCsv(csv);
    const QList<Contact> wholeCards = VcfService::instance().parseString(vcf);
    ASSERT_EQ(wholeRows.size(), 5);
    ASSERT_EQ(wholeCards.size(), 2);
    EXPECT_EQ(wholeCards[0].note, QStringLiteral("안녕"));
    EXPECT_EQ(wholeCards[1].displayName, QStringLiteral("Bora"));
    // Size 1 cuts between every two characters, so each possible split is met; the larger sizes
    // mix whole and cut sequences within a piece.
    for (int size = 1; size <= 7; ++size) {
        SCOPED_TRACE(size);
        QList<QStringList> rows;
        ContactsCsv::RowReader rowReader([&rows](QStringList&& r) { rows << r; });
        for (qsizetype at = 0; at < csv.size(); at += size) rowReader.feed(QStringView(csv).mid(at, size));
        // Needed for the last row, which has no line break after it and so is not complete until
        // the end is announced.
        rowReader.finish();
        EXPECT_EQ(rows, wholeRows);
        QList<Contact> cards;
        VcfService::Reader cardReader({}, [&cards](Contact&& c) { cards << c; });
        // `mid()` shortens the last piece when fewer than `size` characters are left, so the text
        // need not divide evenly.
        for (qsizetype at = 0; at < vcf.size(); at += size) cardReader.feed(QStringView(vcf).mid(at, size));
        cardReader.finish();
        EXPECT_EQ(cards, wholeCards);
    }
}

} // namespace
} // namespace zelvora::test
