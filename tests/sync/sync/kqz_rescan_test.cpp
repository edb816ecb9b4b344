/*
 * Drives SyncService::kqzRescan() over a folder that is already designated and checks that later
 * changes in the library reach the kqz_ tables. SetUp designates shelf once; a test then changes
 * the library tables by SQL, awaits a rescan and compares its change count, the rows, the stored
 * files or the signals sent. Requests made during a run are merged into a single further run, and
 * a failing run is rolled back whole. The package exporter is the test's own, which allows it to
 * fail, to be absent or to appear slow.
 */
#include "sync/sync/sync_fixture.h"

#include "services/sync/sync_trace.h"

#include <QSignalSpy>
#include <atomic>
#include <stdexcept>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

// A workspace whose folder "shelf" (with a book and a file) is designated for sync, and an
// exporter that writes a small package file per call.
class KqzRescan : public SyncFixture {
  protected:
    void SetUp() override {
        SyncFixture::SetUp();
        storeKey();
        start();
        ASSERT_TRUE(service().configured());
        ASSERT_TRUE(exports.isValid());
        service().setPackageExporter([this](qint64 bookId) { return exportBook(bookId); });

        addFolder(QStringLiteral("shelf"), QStringLiteral("root"), QStringLiteral("서가"), QStringLiteral("Shelf"));
        book1 = addBook(QStringLiteral("B1"));
        link(QStringLiteral("shelf"), book1);
        addFile(QStringLiteral("file-1"), QStringLiteral("shelf"), QStringLiteral("notes.txt"));
        pkgDir = *service().kqzPkgDir();
        filesDir = *service().kqzFilesDir();
        // shelf, its book and its file are recorded here, before any rescan, so that growShelf()
        // is what supplies new items for a scan to find.
        KqzBridge::designateFolder(*db, QStringLiteral("shelf"), [this](qint64 id) { return exportBook(id); },
                                   filesDir, QStringLiteral("Desk"), pkgDir);
        shelfUid = *KqzBridge::uidOf(*db, QStringLiteral("folder"), QStringLiteral("shelf"));
    }
    void TearDown() override {
        // The exporter lambda holds this, so the service must let go of it before the fixture is
        // destroyed.
        service().setPackageExporter({});
        SyncFixture::TearDown();
    }

    QString exportBook(qint64 bookId) {
        // Counted before the failure check, so an export that throws still shows in exportCalls;
        // the failure test relies on this to see that the scan reached the book.
        ++exportCalls;
        if (failExport) throw std::runtime_error("export failed");
        const QString path = QDir(exports.path()).filePath(QStringLiteral("book_%1.qrvpkg").arg(bookId));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the export");
        f.write("package of " + QByteArray::number(bookId));
        return path;
    }
    void addFolder(const QString& id, const QString& parent, const QString& ko, const QString& en, int order = 0) {
        sql().exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en, order_index) VALUES "
                                  "(?, ?, ?, ?, ?)"),
                   {id, parent, ko, en, order});
    }
    qint64 addBook(const QString& code) {
        const qint64 id = sql().insert(
            QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, 0)"),
            {code, code + QStringLiteral(" en"), code + QStringLiteral(" ko")});
        // Gives the book paragraphs numbered 1 to 3, which the first test finds again as three
        // 'para' entries in kqz_ids.
        for (int i = 0; i < 3; ++i)
            sql().exec(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index) VALUES "
                                      "(?, ?, 'en', 'ko', ?)"),
                       {id, QString::number(i + 1), i});
        return id;
    }
    void link(const QString& folder, qint64 book) {
        LibraryTreeRepository::instance().insertBookLink(sql(), folder, book, 0);
    }
    void addFile(const QString& id, const QString& folder, const QString& name) {
        // The source on disk ends in .src whatever the display name is, so a stored copy ending in
        // .PNG shows that the extension came from the name column.
        const QString path = QDir(exports.path()).filePath(id + QStringLiteral(".src"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("file body of " + id.toUtf8());
        f.close();
        sql().exec(QStringLiteral("INSERT INTO library_files (id, node_id, path, name, bytes) VALUES (?, ?, ?, ?, ?)"),
                   {id, folder, path, name, QFileInfo(path).size()});
    }
    std::optional<QString> uid(const QString& kind, const QVariant& local) {
        return KqzBridge::uidOf(*db, kind, local.toString());
    }
    // Everything the rescan may write, in a stable order.
    QStringList dump() {
        QStringList out;
        for (const char* table : {"kqz_folders", "kqz_books", "kqz_files", "kqz_ids", "kqz_lstate"})
            for (const QVariantMap& row : sql().query(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(table))) {
                // QVariantMap iterates its keys in sorted order and the query sorts by its first
                // two columns, so unchanged tables give equal lists that tests can compare
                // directly.
                QStringList cells;
                for (auto it = row.begin(); it != row.end(); ++it)
                    cells << it.key() + u'=' + it.value().toString();
                out << QString::fromLatin1(table) + u':' + cells.join(u',');
            }
        return out;
    }
    // A subfolder of the shelf with a second book and a second file: what the next scan must add.
    void growShelf() {
        addFolder(QStringLiteral("sub"), QStringLiteral("shelf"), QStringLiteral("하위"), QStringLiteral("Sub"), 2);
        book2 = addBook(QStringLiteral("B2"));
        link(QStringLiteral("sub"), book2);
        addFile(QStringLiteral("file-2"), QStringLiteral("sub"), QStringLiteral("map.PNG"));
    }

    QTemporaryDir exports;
    QString pkgDir, filesDir, shelfUid;
    qint64 book1 = 0, book2 = 0;
    std::atomic<int> exportCalls{0};
    std::atomic<bool> failExport{false};
};

TEST_F(KqzRescan, NewItemsInADesignatedFolderGetRowsWithStableUids) {
    growShelf();
    QSignalSpy counter(&service(), &SyncService::librarySyncSignalChanged);
    const int changed = awaitTask(service().kqzRescan());
    EXPECT_GE(changed, 3) << "a folder, a book and a file";
    EXPECT_EQ(counter.count(), 1);

    const auto subUid = uid(QStringLiteral("folder"), QStringLiteral("sub"));
    ASSERT_TRUE(subUid);
    EXPECT_TRUE(subUid->startsWith(u'f'));
    const auto folder = sql().queryOne(QStringLiteral("SELECT * FROM kqz_folders WHERE uid = ?"), {*subUid});
    ASSERT_TRUE(folder);
    // sub lies directly under shelf, the designated root, so its parent and root uids are the
    // same.
    EXPECT_EQ(folder->value("parent_uid").toString(), shelfUid);
    EXPECT_EQ(folder->value("root_uid").toString(), shelfUid);
    EXPECT_EQ(folder->value("title_en").toString(), QStringLiteral("Sub"));
    EXPECT_EQ(folder->value("ord").toInt(), 2);
    EXPECT_EQ(folder->value("master_name").toString(), QStringLiteral("Desk"));
    EXPECT_EQ(folder->value("deleted").toInt(), 0);

    const auto bookUid = uid(QStringLiteral("book"), book2);
    ASSERT_TRUE(bookUid);
    const auto book = sql().queryOne(QStringLiteral("SELECT * FROM kqz_books WHERE uid = ?"), {*bookUid});
    ASSERT_TRUE(book);
    EXPECT_EQ(book->value("folder_uid").toString(), *subUid);
    EXPECT_EQ(book->value("title_ko").toString(), QStringLiteral("B2 ko"));
    EXPECT_EQ(book->value("pkg").toString(), QDir(pkgDir).filePath(*bookUid + QStringLiteral(".qrvpkg")));
    EXPECT_TRUE(QFileInfo::exists(book->value("pkg").toString()));
    EXPECT_FALSE(QFileInfo::exists(QDir(exports.path()).filePath(QStringLiteral("book_%1.qrvpkg").arg(book2))))
        << "the exported file is removed once copied";
    // kqz_ids keeps local ids as text while paragraphs.id is a number, hence the CAST in the join.
    // The expected 3 is one entry for each paragraph that addBook() wrote.
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_ids i JOIN paragraphs p ON i.kind = 'para' AND "
                                          "i.local = CAST(p.id AS TEXT) WHERE p.book_id = ?"),
                           {book2})
                  .toInt(),
              3);

    const auto fileUid = uid(QStringLiteral("file"), QStringLiteral("file-2"));
    ASSERT_TRUE(fileUid);
    const auto file = sql().queryOne(QStringLiteral("SELECT * FROM kqz_files WHERE uid = ?"), {*fileUid});
    ASSERT_TRUE(file);
    EXPECT_EQ(file->value("folder_uid").toString(), *subUid);
    EXPECT_EQ(file->value("file").toString(), QDir(filesDir).filePath(*fileUid + QStringLiteral(".PNG")));
    EXPECT_TRUE(QFileInfo::exists(file->value("file").toString()));

    // Nothing changed here since: the next rescan writes nothing and every uid stays.
    const QStringList before = dump();
    const int exportsBefore = exportCalls;
    EXPECT_EQ(awaitTask(service().kqzRescan()), 0);
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(exportCalls, exportsBefore);
    // Still 1: a run that changes nothing sends no signal.
    EXPECT_EQ(counter.count(), 1);
}

TEST_F(KqzRescan, RenamesMovesAndTheTrashReachTheRows) {
    growShelf();
    ASSERT_GT(awaitTask(service().kqzRescan()), 0);
    const QString subUid = *uid(QStringLiteral("folder"), QStringLiteral("sub"));
    const QString bookUid = *uid(QStringLiteral("book"), book2);

    sql().exec(QStringLiteral("UPDATE library_nodes SET title_en = 'Renamed' WHERE id = 'sub'"));
    sql().exec(QStringLiteral("UPDATE books SET title_en = 'Second' WHERE id = ?"), {book2});
    // Exactly two changes are counted, the folder's and the book's; the file in sub is untouched
    // and adds nothing.
    EXPECT_EQ(awaitTask(service().kqzRescan()), 2);
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT title_en FROM kqz_folders WHERE uid = ?"), {subUid}).toString(),
              QStringLiteral("Renamed"));
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT title_en FROM kqz_books WHERE uid = ?"), {bookUid}).toString(),
              QStringLiteral("Second"));
    EXPECT_EQ(*uid(QStringLiteral("folder"), QStringLiteral("sub")), subUid) << "a rename keeps the uid";

    // Into the trash: the folder and what travels in it are marked removed; back out, revived.
    sql().exec(QStringLiteral("UPDATE library_nodes SET parent_id = 'library-trash' WHERE id = 'sub'"));
    EXPECT_GT(awaitTask(service().kqzRescan()), 0);
    // The folder moved to the trash is marked 2, while the book that merely went along inside it
    // is marked 1. Both become 0 again once sub is back under shelf.
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT deleted FROM kqz_folders WHERE uid = ?"), {subUid}).toInt(), 2);
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT deleted FROM kqz_books WHERE uid = ?"), {bookUid}).toInt(), 1);
    sql().exec(QStringLiteral("UPDATE library_nodes SET parent_id = 'shelf' WHERE id = 'sub'"));
    EXPECT_GT(awaitTask(service().kqzRescan()), 0);
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT deleted FROM kqz_folders WHERE uid = ?"), {subUid}).toInt(), 0);
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT deleted FROM kqz_books WHERE uid = ?"), {bookUid}).toInt(), 0);
    // Removal only marks the rows and keeps the uid mapping, so a revived book is the same item as
    // before.
    EXPECT_EQ(*uid(QStringLiteral("book"), book2), bookUid);
}

TEST_F(KqzRescan, RequestsDuringARunAreServedByOneMoreRun) {
    growShelf();
    QSignalSpy done(&service(), &SyncService::kqzJobDone);
    // The task is under way as soon as it is created, before anything awaits it; the requests
    // below depend on that overlap.
    auto first = service().kqzRescan();
    ASSERT_TRUE(service().kqzBusy());
    // Asked three times while the first runs: each answers at once with nothing done.
    EXPECT_EQ(awaitTask(service().kqzRescan()), 0);
    EXPECT_EQ(awaitTask(service().kqzRescan()), 0);
    EXPECT_EQ(awaitTask(service().kqzRescan()), 0);
    EXPECT_EQ(done.count(), 0);
    EXPECT_GT(awaitTask(std::move(first)), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 2 && !service().kqzBusy(); }, 15000));
    // Waits a little longer for a surplus run to show up, since the count of 2 was already reached
    // above.
    QTest::qWait(200);
    EXPECT_EQ(done.count(), 2) << "exactly one further run";
    // Argument 1 of kqzJobDone carries the number of changes the run made.
    EXPECT_GT(done.at(0).at(1).toInt(), 0);
    EXPECT_EQ(done.at(1).at(1).toInt(), 0) << "the second run found nothing new";
}

TEST_F(KqzRescan, AFailedRunLeavesTheTablesAsTheyWere) {
    growShelf();
    const QStringList before = dump();
    failExport = true;
    QSignalSpy counter(&service(), &SyncService::librarySyncSignalChanged);
    // The exporter's exception does not reach the caller; a failed run reports 0, the same as a
    // run with nothing to do.
    EXPECT_EQ(awaitTask(service().kqzRescan()), 0);
    EXPECT_GE(exportCalls, 1) << "the scan got as far as the new book";
    EXPECT_EQ(dump(), before) << "the new subfolder row written before the failure is rolled back too";
    EXPECT_EQ(counter.count(), 0);
    // Were the busy flag left set, the retry below would be turned away with 0.
    EXPECT_FALSE(service().kqzBusy());

    failExport = false;
    EXPECT_GT(awaitTask(service().kqzRescan()), 0) << "the next run goes through";
    EXPECT_TRUE(uid(QStringLiteral("folder"), QStringLiteral("sub")));
}

TEST_F(KqzRescan, ASlowScanLeavesATraceLine) {
    std::atomic<qint64> now{1'800'000'000'000};
    // Time is simulated: the service reads now, and just the exporter moves it on, so an export
    // adds 4000 ms without any real waiting.
    service().setClockForTests([&now] { return now.load(); });
    service().setPackageExporter([this, &now](qint64 bookId) {
        now += 4000; // the export takes four seconds on the service's clock
        return exportBook(bookId);
    });
    // An older trace could hold a matching line, so the previous log is removed first.
    QFile::remove(SyncTrace::defaultPath());
    growShelf();
    const int changed = awaitTask(service().kqzRescan());
    ASSERT_GT(changed, 0);
    QFile trace(SyncTrace::defaultPath());
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(trace.readAll());
    // The pattern is built from the returned count: with 3 changes it matches a line such as "SCAN
    // 10:15:30 | 3 in 4000ms" and captures the 4000.
    const QRegularExpression line(QStringLiteral("SCAN \\d\\d:\\d\\d:\\d\\d \\| %1 in (\\d+)ms").arg(changed));
    const auto match = line.match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    EXPECT_GE(match.captured(1).toLongLong(), 4000);
    // The installed clock refers to the local now, which ends with this test, hence the return to
    // the real one.
    service().setClockForTests([] { return QDateTime::currentMSecsSinceEpoch(); });
}

TEST_F(KqzRescan, NothingRunsWhenNotSetUp) {
    growShelf();
    appSettings().setUserId(QStringLiteral("someone.else"));
    // start() runs again so that the changed user id takes effect, which the next line confirms.
    start();
    ASSERT_FALSE(service().configured());
    const QStringList before = dump();
    EXPECT_EQ(awaitTask(service().kqzRescan()), 0);
    EXPECT_EQ(dump(), before);
}

TEST_F(KqzRescan, WithoutAnExporterNewBooksWaitForALaterScan) {
    growShelf();
    service().setPackageExporter({});
    EXPECT_GT(awaitTask(service().kqzRescan()), 0);
    EXPECT_TRUE(uid(QStringLiteral("folder"), QStringLiteral("sub")));
    const auto bookUid = uid(QStringLiteral("book"), book2);
    // Either form of absence is accepted, no uid yet or a uid without a kqz_books row. The && also
    // keeps an empty optional from being dereferenced.
    EXPECT_FALSE(bookUid && sql().queryOne(QStringLiteral("SELECT 1 FROM kqz_books WHERE uid = ?"), {*bookUid}));

    service().setPackageExporter([this](qint64 id) { return exportBook(id); });
    // Exactly 1, the postponed book, because the folder and the file need no exporter and went in
    // with the first scan.
    EXPECT_EQ(awaitTask(service().kqzRescan()), 1);
    EXPECT_TRUE(sql().queryOne(QStringLiteral("SELECT 1 FROM kqz_books WHERE uid = ?"),
                               {*uid(QStringLiteral("book"), book2)}));
}

TEST(KqzStoreNames, TheCopyKeepsOnlyASafeExtension) {
    // The extension is the part after the last dot, kept up to 12 characters: abcdefghijkl has 12
    // and stays, abcdefghijklm has 13 and is dropped. Nothing is kept either when the only dot
    // leads the name, when the ending is empty, or when it holds a space or Korean letters.
    const std::pair<const char*, const char*> cases[] = {
        {"notes.txt", "fX.txt"},        {"archive.tar.gz", "fX.gz"}, {".hidden", "fX"},
        {"odd.", "fX"},                 {"long.abcdefghijklm", "fX"}, {"space. txt", "fX"},
        {"kor.한글", "fX"},             {"plain", "fX"},              {"twelve.abcdefghijkl", "fX.abcdefghijkl"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(KqzBridge::fileStoreName(QStringLiteral("fX"), QString::fromUtf8(name)), QString::fromUtf8(expected))
            << name;
}

} // namespace
} // namespace zelvora::test
