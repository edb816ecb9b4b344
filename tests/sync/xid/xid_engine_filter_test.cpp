/*
 * Tests which rows the engine exchanges with a partner, over one small library where alice holds
 * both received and owned shares. A context built by _ctx carries the partner's active shares and
 * the tree of folders, books and files; _sendShare and _changes use it for what goes out,
 * _acceptIncoming and _applyIncoming for what comes in. The tree is held between requests, so a
 * group of tests writes to the database and looks at the next context, also after rollbacks and
 * with a second thread. SetUp fills the library anew for each test, while cases inside a test may
 * build on earlier ones.
 */
#include "sync/xid/xid_engine_fixture.h"

#include "support/await_task.h"

#include <QDateTime>
#include <QTest>
#include <QThread>
#include <atomic>
#include <barrier>
#include <functional>
#include <stdexcept>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// Alice's device with a library that holds folders of her own, a folder tree bob shares with her
// and a folder she shares with bob.
class XidFilter : public XidEngineFixture {
  protected:
    void SetUp() override {
        XidEngineFixture::SetUp();
        // The tree is fS > fS1, holding bS and xS, then fMine with bMine, bAlone and xAlone, and
        // fO with bO. Authors are stored in more than one form ('bob', '@Bob'), so checks must
        // compare them normalised. fGoneHere is mapped to the node n-missing, which is not
        // inserted, and that makes it read as removed on this device.
        side.sql().execScript(QStringLiteral(
            "INSERT INTO kqz_folders (uid, parent_uid) VALUES ('fS', ''), ('fS1', 'fS'), ('fMine', ''), "
            "('fO', ''),"
            " ('fGoneHere', 'fS');"
            "INSERT INTO kqz_books (uid, folder_uid) VALUES ('bS', 'fS1'), ('bMine', 'fMine'), ('bO', 'fO'),"
            " ('bAlone', 'fMine');"
            "INSERT INTO kqz_files (uid, folder_uid, file) VALUES ('xAlone', 'fMine', 'docs/a.pdf'), ('xS', "
            "'fS1', 'b.pdf');"
            "INSERT INTO kqz_paras (id, uid, book_uid, author) VALUES ('pS', 'u1', 'bS', 'bob'),"
            " ('pOwn', 'u2', 'bO', 'alice'), ('pBob', 'u3', 'bO', '@Bob');"
            "INSERT INTO kqz_suggestions (sid, uid, book_uid, author) VALUES ('sOld', 'u4', 'bO', 'bob');"
            "INSERT INTO kqz_ids (kind, local, uid) VALUES ('folder', 'n-missing', 'fGoneHere');"));
        // The flag tells who owns the share: false for one received from the partner, true for one
        // alice gives. Without a third argument the partner is bob. The prefix ce: marks a key
        // that names a community event rather than a folder, book or file.
        for (const char* uid : {"fS", "bAlone", "xAlone", "ce:e1"})
            active(QString::fromLatin1(uid), false);
        active(QStringLiteral("fO"), true);
        // Neither this share, accepted but stopped, nor the pending one below may show up in a
        // context, and changes sent under their keys are refused.
        Xid::putShare(db(), QStringLiteral("fStopped"), false, QStringLiteral("bob"),
                      {QStringLiteral("stopped"), QStringLiteral("accepted"), 1, {}});
        Xid::putShare(db(), QStringLiteral("fPend"), false, QStringLiteral("bob"),
                      {QStringLiteral("offered"), QStringLiteral("pending"), 1, {}});
        active(QStringLiteral("fMine"), false, QStringLiteral("carol"));
    }
};

// Builds one change as the partner would send it: table, row id, operation, time, origin and the
// share it claims to belong to. A null row or x leaves the key out altogether, which gives the
// cases with nothing to apply or no share named. The time of 1000 is far older than a row written
// during the test, so a change meant to overwrite one needs a newer ts.
Json change(const char* table, const char* rid, Json row, const char* x, const char* op = "u") {
    Json c = {{"t", table}, {"r", rid}, {"o", op}, {"ts", 1000}, {"g", "dBOB000000001"}};
    if (!row.is_null()) c["row"] = std::move(row);
    if (x) c["x"] = x;
    return c;
}

TEST_F(XidFilter, ContextHoldsTheActiveSharesAndTheirHash) {
    // The name comes in with a space and capitals and has to be folded to bob for the shares to be
    // found.
    const XidCtx ctx = engine->_ctx(QStringLiteral(" BOB"));
    EXPECT_EQ(ctx.partner, QStringLiteral("bob"));
    EXPECT_EQ(ctx.shares, (QHash<QString, bool>{{QStringLiteral("fS"), false},
                                                {QStringLiteral("bAlone"), false},
                                                {QStringLiteral("xAlone"), false},
                                                {QStringLiteral("ce:e1"), false},
                                                {QStringLiteral("fO"), true}}));
    // Only 12 characters of the hash are kept. With no active share it is empty rather than the
    // hash of an empty list.
    EXPECT_EQ(ctx.shareHash.size(), 12);
    EXPECT_TRUE(engine->_ctx(QStringLiteral("nobody")).shareHash.isEmpty());
    // SHA-1 of the sorted uids joined by "|", whatever order the rows were written in.
    for (const char* uid : {"fA", "ce:e1", "bk1"})
        active(QString::fromLatin1(uid), true, QStringLiteral("dee"));
    // dee's shares are owned and eve's received, and they are written in different orders. Both
    // give the hash of bk1|ce:e1|fA, so neither row order nor direction counts, and two partners
    // who see one share from opposite ends can compare their hashes.
    for (const char* uid : {"bk1", "fA", "ce:e1"})
        active(QString::fromLatin1(uid), false, QStringLiteral("eve"));
    EXPECT_EQ(engine->_ctx(QStringLiteral("dee")).shareHash, QStringLiteral("14f12cbbd004"));
    EXPECT_EQ(engine->_ctx(QStringLiteral("eve")).shareHash, QStringLiteral("14f12cbbd004"));
}

TEST_F(XidFilter, ShareLookups) {
    const XidCtx ctx = engine->_ctx(QStringLiteral("bob"));
    struct Case {
        const char* what;
        std::function<std::optional<QString>()> lookup;
        std::optional<QString> share;
    };
    // An item is covered by its own uid or by a folder above it: bS lies in fS1, whose parent is
    // fS, while bAlone is found by itself though its folder fMine is not shared with bob.
    const Case cases[] = {
        {"a folder covers itself", [&] { return ctx.shareOfFolder(QStringLiteral("fS")); },
         QStringLiteral("fS")},
        {"and what lies below", [&] { return ctx.shareOfFolder(QStringLiteral("fS1")); },
         QStringLiteral("fS")},
        {"the user's own folder is not covered", [&] { return ctx.shareOfFolder(QStringLiteral("fMine")); },
         std::nullopt},
        {"an unknown folder is not covered", [&] { return ctx.shareOfFolder(QStringLiteral("fQ")); },
         std::nullopt},
        {"a book by its folder", [&] { return ctx.shareOfBook(QStringLiteral("bS")); }, QStringLiteral("fS")},
        {"a book alone by its own uid", [&] { return ctx.shareOfBook(QStringLiteral("bAlone")); },
         QStringLiteral("bAlone")},
        {"a book in an unshared folder", [&] { return ctx.shareOfBook(QStringLiteral("bMine")); },
         std::nullopt},
        {"a file alone by its own uid", [&] { return ctx.shareOfFile(QStringLiteral("xAlone")); },
         QStringLiteral("xAlone")},
        {"a file by its folder", [&] { return ctx.shareOfFile(QStringLiteral("xS")); }, QStringLiteral("fS")},
        {"an unknown file", [&] { return ctx.shareOfFile(QStringLiteral("xQ")); }, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.lookup(), c.share) << c.what;
    // 300 steps from the folder itself: the 300th folder down is covered, the 301st is not.
    XidCtx deep;
    deep.shares.insert(QStringLiteral("top"), false);
    QString parent = QStringLiteral("top");
    // Builds top, d1, d2 and so on, each the child of the one before, so dN lies N steps below the
    // shared folder.
    for (int i = 1; i <= 301; ++i) {
        deep.tree.folderParent.insert(QStringLiteral("d%1").arg(i), parent);
        parent = QStringLiteral("d%1").arg(i);
    }
    // The walk looks at 300 folders, the starting one included: d299 gets to top as the 300th,
    // d300 would need one more.
    EXPECT_EQ(deep.shareOfFolder(QStringLiteral("d299")), QStringLiteral("top"));
    EXPECT_EQ(deep.shareOfFolder(QStringLiteral("d300")), std::nullopt);
    EXPECT_EQ(deep.shareOfFolder(QStringLiteral("d301")), std::nullopt);
    // Closes a ring: top, d5, d4 down to d1 and top again. With no share to be met on the way, the
    // lookup still has to come back with an answer.
    deep.tree.folderParent.insert(QStringLiteral("top"), QStringLiteral("d5"));
    deep.shares.clear();
    EXPECT_EQ(deep.shareOfFolder(QStringLiteral("d301")), std::nullopt);
}

TEST_F(XidFilter, ATreeHeldBetweenRequestsShowsEveryWriteInTheNext) {
    struct Case {
        const char* what;
        std::function<void()> write;
        std::function<void(const XidCtx&)> check;
    };
    // The cases run in order on one database and lean on each other: the books are gone after the
    // fourth, and fBoth and bBoth, made in one case, are used by the next.
    const Case cases[] = {
        {"a folder made below a shared one",
         [&] { side.sql().exec(QStringLiteral("INSERT INTO kqz_folders (uid, parent_uid) VALUES ('fNew', 'fS1')")); },
         [](const XidCtx& c) { EXPECT_EQ(c.shareOfFolder(QStringLiteral("fNew")), QStringLiteral("fS")); }},
        {"a folder moved out of the share",
         [&] { side.sql().exec(QStringLiteral("UPDATE kqz_folders SET parent_uid = 'fMine' WHERE uid = 'fS1'")); },
         [](const XidCtx& c) { EXPECT_EQ(c.shareOfBook(QStringLiteral("bS")), std::nullopt); }},
        {"a book moved into the share",
         [&] { side.sql().exec(QStringLiteral("UPDATE kqz_books SET folder_uid = 'fS' WHERE uid = 'bMine'")); },
         [](const XidCtx& c) { EXPECT_EQ(c.shareOfBook(QStringLiteral("bMine")), QStringLiteral("fS")); }},
        {"every book row deleted",
         [&] { side.sql().exec(QStringLiteral("DELETE FROM kqz_books")); },
         [](const XidCtx& c) { EXPECT_TRUE(c.tree.bookFolder.isEmpty()); }},
        {"a file renamed",
         [&] { side.sql().exec(QStringLiteral("UPDATE kqz_files SET file = 'c.pdf' WHERE uid = 'xS'")); },
         [](const XidCtx& c) {
             // Files are also found by name, keyed without the directory: docs/a.pdf is held as
             // a.pdf. A rename has to add the new key and drop the old one.
             EXPECT_EQ(c.tree.fileByName.value(QStringLiteral("c.pdf")), QStringLiteral("xS"));
             EXPECT_FALSE(c.tree.fileByName.contains(QStringLiteral("b.pdf")));
         }},
        {"a folder written from another thread",
         [&] {
             // The write comes from a thread other than the one that asks for contexts, and must
             // still make the held tree stale. wait() makes sure it is done before the check.
             QThread* worker = QThread::create([&] {
                 side.sql().exec(QStringLiteral("INSERT INTO kqz_folders (uid, parent_uid) VALUES ('fFar', 'fS')"));
             });
             worker->start();
             worker->wait();
             delete worker;
         },
         [](const XidCtx& c) { EXPECT_TRUE(c.knowsFolder(QStringLiteral("fFar"))); }},
        {"a folder read inside a transaction that rolled back",
         [&] {
             try {
                 side.sql().transaction([&] {
                     side.sql().exec(
                         QStringLiteral("INSERT INTO kqz_folders (uid, parent_uid) VALUES ('fUndone', 'fS')"));
                     // Read before the rollback, so the held tree takes in a row that is not going
                     // to be committed. The throw then undoes the write, and the next request must
                     // not know fUndone.
                     EXPECT_TRUE(engine->_ctx(QStringLiteral("bob")).knowsFolder(QStringLiteral("fUndone")));
                     throw std::runtime_error("undo");
                 });
             } catch (const std::runtime_error&) {
             }
         },
         [](const XidCtx& c) { EXPECT_FALSE(c.knowsFolder(QStringLiteral("fUndone"))); }},
        {"a file deleted",
         [&] { side.sql().exec(QStringLiteral("DELETE FROM kqz_files WHERE uid = 'xAlone'")); },
         [](const XidCtx& c) {
             EXPECT_FALSE(c.knowsFile(QStringLiteral("xAlone")));
             EXPECT_FALSE(c.tree.fileByName.contains(QStringLiteral("a.pdf")));
             EXPECT_TRUE(c.knowsFile(QStringLiteral("xS")));
         }},
        {"a folder and a book in it written in one transaction",
         [&] {
             side.sql().transaction([&] {
                 side.sql().exec(QStringLiteral("INSERT INTO kqz_folders (uid, parent_uid) VALUES ('fBoth', 'fS')"));
                 side.sql().exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid) VALUES ('bBoth', 'fBoth')"));
             });
         },
         [](const XidCtx& c) { EXPECT_EQ(c.shareOfBook(QStringLiteral("bBoth")), QStringLiteral("fS")); }},
        {"a book's folder moved out of the share, the book left as it was",
         [&] { side.sql().exec(QStringLiteral("UPDATE kqz_folders SET parent_uid = 'fMine' WHERE uid = 'fBoth'")); },
         [](const XidCtx& c) {
             // bBoth's own row did not change. Its share is worked out through the folder, so it
             // follows fBoth into fMine, where bob has no share.
             EXPECT_EQ(c.shareOfBook(QStringLiteral("bBoth")), std::nullopt);
             EXPECT_TRUE(c.knowsBook(QStringLiteral("bBoth")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Kept alive for the comparison below, which asks whether both contexts point to the same
        // hash data, not whether the contents are equal. An equal copy from a second read would
        // not pass.
        const XidCtx before = engine->_ctx(QStringLiteral("bob"));
        // Nothing written: the second request is served the tree the first one read.
        EXPECT_TRUE(engine->_ctx(QStringLiteral("bob")).tree.bookFolder.isSharedWith(before.tree.bookFolder));
        c.write();
        c.check(engine->_ctx(QStringLiteral("bob")));
    }
    // What the requests were handed stays as it was read.
    const XidCtx held = engine->_ctx(QStringLiteral("bob"));
    side.sql().exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid) VALUES ('bLate', 'fS')"));
    EXPECT_FALSE(held.knowsBook(QStringLiteral("bLate")));
    EXPECT_TRUE(engine->_ctx(QStringLiteral("bob")).knowsBook(QStringLiteral("bLate")));
}

// A write to one of the tree's tables reads that part again and keeps the others as held.
TEST_F(XidFilter, AWriteToOneTableOfTheTreeReadsOnlyThatPartAgain) {
    const XidCtx first = engine->_ctx(QStringLiteral("bob"));
    side.sql().exec(QStringLiteral("UPDATE kqz_books SET folder_uid = 'fS' WHERE uid = 'bMine'"));
    const XidCtx booksMoved = engine->_ctx(QStringLiteral("bob"));
    EXPECT_EQ(booksMoved.shareOfBook(QStringLiteral("bMine")), QStringLiteral("fS"));
    EXPECT_EQ(first.shareOfBook(QStringLiteral("bMine")), std::nullopt) << "an earlier context changed";
    EXPECT_FALSE(booksMoved.tree.bookFolder.isSharedWith(first.tree.bookFolder));
    EXPECT_TRUE(booksMoved.tree.folderParent.isSharedWith(first.tree.folderParent));
    EXPECT_TRUE(booksMoved.tree.fileFolder.isSharedWith(first.tree.fileFolder));
    EXPECT_TRUE(booksMoved.tree.fileByName.isSharedWith(first.tree.fileByName));

    side.sql().exec(QStringLiteral("UPDATE kqz_folders SET parent_uid = 'fMine' WHERE uid = 'fS1'"));
    const XidCtx folderMoved = engine->_ctx(QStringLiteral("bob"));
    // The books part is unchanged, yet bS loses its share because fS1 now leads to fMine. bMine
    // keeps its own, being in fS directly since the write above.
    EXPECT_EQ(folderMoved.shareOfBook(QStringLiteral("bS")), std::nullopt);
    EXPECT_EQ(folderMoved.shareOfBook(QStringLiteral("bMine")), QStringLiteral("fS"));
    EXPECT_EQ(booksMoved.shareOfBook(QStringLiteral("bS")), QStringLiteral("fS")) << "an earlier context changed";
    EXPECT_FALSE(folderMoved.tree.folderParent.isSharedWith(booksMoved.tree.folderParent));
    EXPECT_TRUE(folderMoved.tree.bookFolder.isSharedWith(booksMoved.tree.bookFolder));

    side.sql().exec(QStringLiteral("UPDATE kqz_files SET file = 'docs/c.pdf' WHERE uid = 'xAlone'"));
    const XidCtx fileRenamed = engine->_ctx(QStringLiteral("bob"));
    EXPECT_EQ(fileRenamed.tree.fileByName.value(QStringLiteral("c.pdf")), QStringLiteral("xAlone"));
    EXPECT_FALSE(fileRenamed.tree.fileByName.contains(QStringLiteral("a.pdf")));
    EXPECT_EQ(fileRenamed.tree.fileByName.value(QStringLiteral("b.pdf")), QStringLiteral("xS"));
    EXPECT_TRUE(fileRenamed.tree.bookFolder.isSharedWith(folderMoved.tree.bookFolder));
    EXPECT_TRUE(fileRenamed.tree.folderParent.isSharedWith(folderMoved.tree.folderParent));
}

// A held tree brought up to date row by row after each write is the tree one whole read gives, over
// a library large enough that the written rows are read one by one.
TEST_F(XidFilter, AHeldTreeBroughtUpToDateRowByRowIsTheTreeOfOneWholeRead) {
    Database& sql = side.sql();
    sql.transaction([&] {
        // Odd books go to fS1 and even ones to fMine, so neighbours such as bFill1 and bFill2
        // differ in folder and a swap of their uids shows.
        for (int i = 0; i < 300; ++i)
            sql.exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid) VALUES (?, ?)"),
                     {QStringLiteral("bFill%1").arg(i), i % 2 ? QStringLiteral("fS1") : QStringLiteral("fMine")});
        for (int i = 0; i < 100; ++i)
            sql.exec(QStringLiteral("INSERT INTO kqz_folders (uid, parent_uid) VALUES (?, ?)"),
                     {QStringLiteral("fFill%1").arg(i), i % 2 ? QStringLiteral("fS") : QStringLiteral("fMine")});
    });
    const auto exec = [&](const char* text) { sql.exec(QString::fromLatin1(text)); };
    // Runs a write in a transaction that ends in a throw, so it is rolled back after the tree has
    // seen it. Called inside another transaction, it undoes only its own part.
    const auto undone = [&](const std::function<void()>& write) {
        try {
            sql.transaction([&] {
                write();
                // Read inside: the held tree takes the rows that are then rolled back.
                engine->_ctx(QStringLiteral("bob"));
                throw std::runtime_error("undo");
            });
        } catch (const std::runtime_error&) {
        }
    };
    struct Case {
        const char* what;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"a book moved out of the share", [&] { exec("UPDATE kqz_books SET folder_uid = 'fMine' WHERE uid = 'bS'"); }},
        {"the book moved back", [&] { exec("UPDATE kqz_books SET folder_uid = 'fS1' WHERE uid = 'bS'"); }},
        {"a book deleted", [&] { exec("DELETE FROM kqz_books WHERE uid = 'bAlone'"); }},
        {"a book written again by a replace",
         [&] { exec("INSERT OR REPLACE INTO kqz_books (uid, folder_uid) VALUES ('bMine', 'fS')"); }},
        {"the replaced book deleted", [&] { exec("DELETE FROM kqz_books WHERE uid = 'bMine'"); }},
        {"a book's uid changed", [&] { exec("UPDATE kqz_books SET uid = 'bRenamed' WHERE uid = 'bO'"); }},
        {"two books' uids swapped",
         [&] {
             // bFill1 and bFill2 trade uids through the spare name bSwap, leaving bFill1 in fMine
             // and bFill2 in fS1. Taking the rows in turn, each by dropping its old uid and adding
             // its new one, would lose a book: the second row would drop the bFill2 the first had
             // just added.
             sql.transaction([&] {
                 exec("UPDATE kqz_books SET uid = 'bSwap' WHERE uid = 'bFill1'");
                 exec("UPDATE kqz_books SET uid = 'bFill1' WHERE uid = 'bFill2'");
                 exec("UPDATE kqz_books SET uid = 'bFill2' WHERE uid = 'bSwap'");
             });
         }},
        {"a book made where a deleted one stood",
         [&] {
             // SQLite can give a new row the rowid of a deleted one, so one row number may stand
             // for bFill299 before and bAfter after. Both the removal and the new uid have to
             // reach the tree.
             exec("DELETE FROM kqz_books WHERE uid = 'bFill299'");
             exec("INSERT INTO kqz_books (uid, folder_uid) VALUES ('bAfter', 'fO')");
         }},
        {"a book with an empty uid", [&] { exec("INSERT INTO kqz_books (uid, folder_uid) VALUES ('', 'fO')"); }},
        {"that book moved", [&] { exec("UPDATE kqz_books SET folder_uid = 'fMine' WHERE uid = ''"); }},
        {"a folder moved under another", [&] { exec("UPDATE kqz_folders SET parent_uid = 'fMine' WHERE uid = 'fS1'"); }},
        {"a folder deleted", [&] { exec("DELETE FROM kqz_folders WHERE uid = 'fFill3'"); }},
        {"a book moved in a transaction that rolled back",
         [&] { undone([&] { exec("UPDATE kqz_books SET folder_uid = 'fO' WHERE uid = 'bS'"); }); }},
        {"a book deleted in a transaction that rolled back",
         [&] { undone([&] { exec("DELETE FROM kqz_books WHERE uid = 'bFill10'"); }); }},
        {"a folder moved in a savepoint that rolled back",
         [&] {
             // The outer write is committed and the inner one undone. The tree is read in between
             // with both in it, and has to end with bFill20 in fS and fFill5 still under its old
             // parent fS.
             sql.transaction([&] {
                 exec("UPDATE kqz_books SET folder_uid = 'fS' WHERE uid = 'bFill20'");
                 undone([&] { exec("UPDATE kqz_folders SET parent_uid = 'fO' WHERE uid = 'fFill5'"); });
             });
         }},
        {"more books written than the watch keeps",
         [&] {
             sql.transaction([&] {
                 // The <= makes one more insert than the limit of rows kept, all between two
                 // reads, so the list of changed rows no longer covers the write and the tree must
                 // be right without it.
                 for (int i = 0; i <= Database::kChangedRowsKept; ++i)
                     sql.exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid) VALUES (?, 'fO')"),
                              {QStringLiteral("bBulk%1").arg(i)});
             });
         }},
        {"a book moved after them", [&] { exec("UPDATE kqz_books SET folder_uid = 'fS' WHERE uid = 'bBulk7'"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes sure a tree is held before the write. Without it the first case would read the
        // whole tree afterwards, and the comparison would prove nothing about updating.
        engine->_ctx(QStringLiteral("bob"));
        c.write();
        const XidTree held = engine->_ctx(QStringLiteral("bob")).tree;
        const XidTree whole = XidTree::load(db());
        EXPECT_EQ(held.bookFolder, whole.bookFolder);
        EXPECT_EQ(held.folderParent, whole.folderParent);
    }
}

// A request made inside a transaction on one thread and one made beside it on another, each after
// a library write, both come to their end.
TEST_F(XidFilter, RequestsInsideATransactionAndBesideItBothEnd) {
    constexpr int kRounds = 200;
    std::atomic<int> ended{0};
    // Each round starts both at once: left to themselves, one would take the database's lock
    // round after round before the other woke.
    std::barrier round(2);
    // This thread already has the database when it asks for a context; the other asks for one with
    // no transaction open. If _ctx kept a lock of its own while waiting for the database, each
    // thread could end up holding what the other needs.
    QThread* inside = QThread::create([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Waits before the transaction opens. Inside it, this thread would hold the database
            // while the other might still need it to finish its last round, and the other would
            // then not arrive.
            round.arrive_and_wait();
            side.sql().transaction([&] {
                // The folder alternates, fMine in round 0 and fS1 in round 1, so each round
                // changes the row and the following request cannot just be served the held tree.
                side.sql().exec(QStringLiteral("UPDATE kqz_books SET folder_uid = ? WHERE uid = 'bS'"),
                                {i % 2 ? QStringLiteral("fS1") : QStringLiteral("fMine")});
                engine->_ctx(QStringLiteral("bob"));
            });
        }
        ++ended;
    });
    QThread* beside = QThread::create([&] {
        for (int i = 0; i < kRounds; ++i) {
            round.arrive_and_wait();
            side.sql().exec(QStringLiteral("UPDATE kqz_folders SET parent_uid = ? WHERE uid = 'fS1'"),
                            {i % 2 ? QStringLiteral("fS") : QStringLiteral("fMine")});
            engine->_ctx(QStringLiteral("bob"));
        }
        ++ended;
    });
    inside->start();
    beside->start();
    // The limit is only how long a failure takes to show; a pass never waits for it.
    if (!QTest::qWaitFor([&] { return ended.load() == 2; }, 120'000)) {
        // Each waits on the other for good: the threads, the engine and the database are left to
        // the end of the process rather than freed under them.
        (void)engine.release();
        new StoreSide(side);
        FAIL() << "the two requests wait on each other";
    }
    // Reached only after both have counted themselves done, as FAIL returns from the test. A
    // thread may still be on its way out after the count, and a QThread must not be deleted while
    // running.
    inside->wait();
    beside->wait();
    delete inside;
    delete beside;
}

TEST_F(XidFilter, WhatEachSideSends) {
    const XidCtx ctx = engine->_ctx(QStringLiteral("bob"));
    struct Case {
        const char* what;
        const char* table;
        Json row;
        std::optional<QString> share;
    };
    // The owner sends the shared folder and what lies in it, but not what the partner wrote,
    // except a suggestion of the partner's that has been decided. The receiver sends back only
    // paragraphs and suggestions of its own. The result is the uid of the covering share, or
    // nothing. Author names are compared without case, outer spaces and a leading @, so ' @BOB' is
    // bob; an author of 7 is no match and must not throw.
    const Case cases[] = {
        {"owner: the shared folder", "kqz_folders", {{"uid", "fO"}}, QStringLiteral("fO")},
        {"owner: its book", "kqz_books", {{"uid", "bO"}}, QStringLiteral("fO")},
        {"owner: own paragraph",
         "kqz_paras",
         {{"book_uid", "bO"}, {"author", "alice"}},
         QStringLiteral("fO")},
        {"owner: not the partner's paragraph back",
         "kqz_paras",
         {{"book_uid", "bO"}, {"author", " @BOB"}},
         std::nullopt},
        {"owner: not the partner's open suggestion",
         "kqz_suggestions",
         {{"book_uid", "bO"}, {"author", "bob"}, {"status", "open"}},
         std::nullopt},
        {"owner: missing status counts as open",
         "kqz_suggestions",
         {{"book_uid", "bO"}, {"author", "bob"}},
         std::nullopt},
        {"owner: the partner's decided suggestion",
         "kqz_suggestions",
         {{"book_uid", "bO"}, {"author", "bob"}, {"status", "accepted"}},
         QStringLiteral("fO")},
        {"owner: an unshared folder", "kqz_folders", {{"uid", "fMine"}}, std::nullopt},
        {"receiver: not the received folder", "kqz_folders", {{"uid", "fS"}}, std::nullopt},
        {"receiver: not the received book", "kqz_books", {{"uid", "bS"}}, std::nullopt},
        {"receiver: not a received event", "community_events", {{"id", "e1"}}, std::nullopt},
        {"receiver: own open suggestion on a received book",
         "kqz_suggestions",
         {{"book_uid", "bAlone"}, {"author", "Alice"}, {"status", "open"}},
         QStringLiteral("bAlone")},
        {"receiver: own paragraph",
         "kqz_paras",
         {{"book_uid", "bS"}, {"author", "alice"}},
         QStringLiteral("fS")},
        {"receiver: not the owner's paragraph",
         "kqz_paras",
         {{"book_uid", "bS"}, {"author", "bob"}},
         std::nullopt},
        {"another table", "books", {{"uid", "fO"}}, std::nullopt},
        {"a hostile author type", "kqz_paras", {{"book_uid", "bS"}, {"author", 7}}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine->_sendShare(ctx, QString::fromLatin1(c.table), c.row), c.share) << c.what;
    // The share is added after ctx was built, so the call below needs a new context. It is found
    // from the key alone, ce: joined to the row's id.
    active(QStringLiteral("ce:e9"), true);
    EXPECT_EQ(engine->_sendShare(engine->_ctx(QStringLiteral("bob")), QStringLiteral("community_events"),
                                 {{"id", "e9"}}),
              QStringLiteral("ce:e9"));
}

TEST_F(XidFilter, PagesCarryTheShareAndSkipTheRest) {
    // Of the new rows only pNew may go out: pNo is in a book bob has no share of, e1 was received
    // from bob and e2 is not shared. pOwn is deleted again, and its removal must not be sent
    // either.
    side.sql().execScript(
        QStringLiteral("INSERT INTO kqz_paras (id, uid, book_uid, author) VALUES ('pNew', 'u9', 'bO', "
                       "'alice'), ('pNo', 'u8', 'bMine', 'alice');"
                       "INSERT INTO community_events (id, title) VALUES ('e1', 'received'), ('e2', 'mine');"
                       "DELETE FROM kqz_paras WHERE id = 'pOwn';"));
    const XidCtx ctx = engine->_ctx(QStringLiteral("bob"));
    const XidChangePage page = engine->_changes(ctx, 0, 1000);
    QStringList sent;
    for (const Json& c : page.changes) {
        sent << QString::fromStdString(c["t"].get<std::string>() + "/" + c["r"].get<std::string>() + "@" +
                                       c["x"].get<std::string>());
        EXPECT_EQ(c["o"], "u");
    }
    sent.sort();
    EXPECT_EQ(sent, (QStringList{QStringLiteral("kqz_books/bO@fO"), QStringLiteral("kqz_folders/fO@fO"),
                                 QStringLiteral("kqz_paras/pNew@fO")}));
    // upto covers the skipped entries too. If it stopped at the last entry sent, the next request
    // would go through the same refused ones again.
    EXPECT_EQ(page.upto, side.store->maxSeq());
    EXPECT_FALSE(page.more);
    // The limit bounds the entries looked at: a page may be empty and say more follow.
    const XidChangePage first = engine->_changes(ctx, 0, 1);
    EXPECT_TRUE(first.more);
    EXPECT_EQ(first.upto,
              side.sql().scalar(QStringLiteral("SELECT MIN(seq) FROM sync_changes")).toLongLong());
}

TEST_F(XidFilter, PagesSendWhatEachRowAllowsOfEveryKind) {
    // Owned items of each kind, shared through a folder or by themselves, beside ones kept.
    side.sql().execScript(QStringLiteral(
        "INSERT INTO kqz_folders (uid, parent_uid) VALUES ('fO1', 'fO'), ('fKept', 'fMine');"
        "INSERT INTO kqz_books (uid, folder_uid) VALUES ('bO1', 'fO1'), ('bLone', 'fMine'), ('bKept', 'fKept');"
        "INSERT INTO kqz_files (uid, folder_uid, file) VALUES ('xO', 'fO1', 'c.pdf'), ('xLone', 'fMine', 'd.pdf'),"
        " ('xKept', 'fKept', 'e.pdf');"
        "INSERT INTO kqz_paras (id, uid, book_uid, author) VALUES ('pLone', 'u5', 'bLone', 'alice'),"
        " ('pKept', 'u6', 'bKept', 'alice');"
        "INSERT INTO community_events (id, title) VALUES ('e5', 'shared'), ('e6', 'kept');"));
    // These three lie in fMine or in no folder, so nothing but a share of their own lets them
    // through; pLone then goes out under bLone.
    for (const char* uid : {"bLone", "xLone", "ce:e5"})
        active(QString::fromLatin1(uid), true);
    const XidCtx ctx = engine->_ctx(QStringLiteral("bob"));
    // What the rules say of every current row, each looked at whole.
    SyncPageOptions all;
    // The limit is meant to take in the whole small journal at once. skipDeletes leaves out the
    // deletes, which have no row, and the loop below relies on that when it reads *c.row.
    all.limit = 1000;
    all.onlyTables = XidEngine::_xTables();
    all.skipDeletes = true;
    QStringList expected;
    for (const SyncChange& c : side.store->changesSince(0, all).changes)
        if (const std::optional<QString> x = engine->_sendShare(ctx, c.table, *c.row))
            expected << c.table + u'/' + c.rid + u'@' + *x;
    QStringList sent;
    for (const Json& c : engine->_changes(ctx, 0, 1000).changes)
        sent << QString::fromStdString(c["t"].get<std::string>() + "/" + c["r"].get<std::string>() + "@" +
                                       c["x"].get<std::string>());
    // Compared without sorting: the page has to match the order changesSince gives as well as the
    // choice of rows.
    EXPECT_EQ(sent, expected);
    for (const char* item : {"kqz_folders/fO1@fO", "kqz_books/bO1@fO", "kqz_books/bLone@bLone", "kqz_files/xO@fO",
                             "kqz_files/xLone@xLone", "kqz_paras/pLone@bLone", "community_events/e5@ce:e5"})
        EXPECT_TRUE(sent.contains(QString::fromLatin1(item))) << item;
    for (const char* kept : {"fKept", "bKept", "xKept", "pKept", "e6"})
        EXPECT_FALSE(sent.join(u' ').contains(u'/' + QString::fromLatin1(kept) + u'@')) << kept;
}

TEST_F(XidFilter, AParagraphIsCheckedWithoutItsTableHere) {
    // The check looks for a local row with the same id. With the table gone that has to count as
    // no such row, not as a failure.
    side.sql().exec(QStringLiteral("DROP TABLE kqz_paras"));
    const XidCtx ctx = engine->_ctx(QStringLiteral("bob"));
    const std::optional<SyncChange> got = engine->_acceptIncoming(
        ctx, change("kqz_paras", "pN", {{"id", "pN"}, {"book_uid", "bS"}, {"author", "bob"}}, "fS"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->rid, QStringLiteral("pN"));
}

// One change as received and the verdict expected of _acceptIncoming. A case may add a check on
// the change that comes back, which can differ from the one sent, as when its folder is replaced.
struct Incoming {
    const char* what;
    Json change;
    bool kept;
    // Checked on the kept change.
    std::function<void(const SyncChange&)> check = {};
};

TEST_F(XidFilter, ChangesFromTheOwnerOfAReceivedShare) {
    // The inner function keeps the pointer by value, as it is called after folderIs has returned;
    // the names passed are literals and stay valid.
    const auto folderIs = [](const char* folder) {
        return [folder](const SyncChange& c) { EXPECT_EQ((*c.row)["folder_uid"], folder); };
    };
    // bS2 is shared by itself and also lies in the shared fS1. The two checks after the loop use
    // it: sent with folder fS1 it stays there, sent with fGoneHere, which is below fS but removed
    // here, it becomes loose.
    active(QStringLiteral("bS2"), false);
    side.sql().exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid) VALUES ('bS2', 'fS1')"));
    const XidCtx ctx2 = engine->_ctx(QStringLiteral("bob"));
    // bob may write below his share, even under a folder still unknown here such as fQ, but not
    // over a row that is the user's own (fMine, bMine) nor into a folder of the user's. Under a
    // folder share, a new folder at the top level and a new book marked ~ are refused. A book or
    // file shared alone is kept, with its folder turned into ~ when that folder is not shared. The
    // share named must be an active one with bob, and the id in the row must equal the row id.
    const Incoming cases[] = {
        {"a new folder below the share",
         change("kqz_folders", "fN", {{"uid", "fN"}, {"parent_uid", "fS1"}}, "fS"), true},
        {"a new folder below one not known yet",
         change("kqz_folders", "fN", {{"uid", "fN"}, {"parent_uid", "fQ"}}, "fS"), true},
        {"the shared folder itself", change("kqz_folders", "fS", {{"uid", "fS"}, {"parent_uid", ""}}, "fS"),
         true},
        {"a new folder in the user's own",
         change("kqz_folders", "fN", {{"uid", "fN"}, {"parent_uid", "fMine"}}, "fS"), false},
        {"a new folder at the top", change("kqz_folders", "fN", {{"uid", "fN"}, {"parent_uid", ""}}, "fS"),
         false},
        {"the user's own folder",
         change("kqz_folders", "fMine", {{"uid", "fMine"}, {"parent_uid", "fS"}}, "fS"), false},
        {"uid other than the row id",
         change("kqz_folders", "fN", {{"uid", "fN2"}, {"parent_uid", "fS"}}, "fS"), false},
        {"a new book in the share", change("kqz_books", "bN", {{"uid", "bN"}, {"folder_uid", "fS1"}}, "fS"),
         true, folderIs("fS1")},
        {"a new book in the user's folder",
         change("kqz_books", "bN", {{"uid", "bN"}, {"folder_uid", "fMine"}}, "fS"), false},
        {"a new loose book under a folder share",
         change("kqz_books", "bN", {{"uid", "bN"}, {"folder_uid", "~"}}, "fS"), false},
        {"the user's own book moved in",
         change("kqz_books", "bMine", {{"uid", "bMine"}, {"folder_uid", "fS1"}}, "fS"), false},
        {"a book alone in an unshared folder lands loose",
         change("kqz_books", "bAlone", {{"uid", "bAlone"}, {"folder_uid", "fMine"}}, "bAlone"), true,
         folderIs("~")},
        {"a book alone that is loose stays so",
         change("kqz_books", "bAlone", {{"uid", "bAlone"}, {"folder_uid", "~"}}, "bAlone"), true,
         folderIs("~")},
        {"a file alone lands loose",
         change("kqz_files", "xAlone", {{"uid", "xAlone"}, {"folder_uid", "fMine"}}, "xAlone"), true,
         folderIs("~")},
        {"a file in the user's folder",
         change("kqz_files", "xN", {{"uid", "xN"}, {"folder_uid", "fMine"}}, "fS"), false},
        {"an event of the share", change("community_events", "e1", {{"id", "e1"}, {"title", "T"}}, "ce:e1"),
         true},
        {"another event under its key", change("community_events", "e2", {{"id", "e2"}}, "ce:e1"), false},
        {"an event whose id is not the row id", change("community_events", "e1", {{"id", "e2"}}, "ce:e1"),
         false},
        {"a document under an event's key", change("agenda_docs", "e1", {{"id", "e1"}}, "ce:e1"), false},
        {"a paragraph of a shared book", change("kqz_paras", "pN", {{"id", "pN"}, {"book_uid", "bS"}}, "fS"),
         true},
        {"a paragraph of the user's book",
         change("kqz_paras", "pN", {{"id", "pN"}, {"book_uid", "bMine"}}, "fS"), false},
        {"a paragraph moved to another book",
         change("kqz_paras", "pS", {{"id", "pS"}, {"book_uid", "bN"}}, "fS"), false},
        {"a paragraph whose id is not the row id",
         change("kqz_paras", "pN", {{"id", "pX"}, {"book_uid", "bS"}}, "fS"), false},
        {"a stopped share", change("kqz_folders", "fN", {{"uid", "fN"}, {"parent_uid", "fS"}}, "fStopped"),
         false},
        {"a pending share", change("kqz_folders", "fPend", {{"uid", "fPend"}, {"parent_uid", ""}}, "fPend"),
         false},
        {"another partner's share",
         change("kqz_books", "bN", {{"uid", "bN"}, {"folder_uid", "fMine"}}, "fMine"), false},
        {"no share named", change("kqz_folders", "fN", {{"uid", "fN"}, {"parent_uid", "fS"}}, nullptr),
         false},
        {"a delete", change("kqz_folders", "fS1", nullptr, "fS", "d"), false},
        {"an update without a row", change("kqz_folders", "fS1", nullptr, "fS"), false},
        {"another table", change("books", "1", {{"id", 1}}, "fS"), false},
        {"a table that is synced but not shared", change("xid_partners", "bob", {{"pid", "bob"}}, "fS"),
         false},
        {"not a change", Json::parse(R"({"t": 1, "x": "fS"})"), false},
        {"not an object", Json::array({1, 2}), false},
        {"a row that is no object", change("kqz_folders", "fN", Json::array({"fN"}), "fS"), false},
        {"a uid of the wrong type", change("kqz_folders", "fN", {{"uid", 5}, {"parent_uid", "fS"}}, "fS"),
         false},
    };
    for (const Incoming& c : cases) {
        const std::optional<SyncChange> got = engine->_acceptIncoming(ctx2, c.change);
        EXPECT_EQ(got.has_value(), c.kept) << c.what;
        if (got && c.check) c.check(*got);
    }
    // A book alone whose folder is shared too and alive here keeps its folder.
    EXPECT_EQ((*engine
                    ->_acceptIncoming(
                        ctx2, change("kqz_books", "bS2", {{"uid", "bS2"}, {"folder_uid", "fS1"}}, "bS2"))
                    ->row)["folder_uid"],
              "fS1");
    // ... but not when that folder was removed here.
    EXPECT_EQ((*engine
                    ->_acceptIncoming(ctx2, change("kqz_books", "bS2",
                                                   {{"uid", "bS2"}, {"folder_uid", "fGoneHere"}}, "bS2"))
                    ->row)["folder_uid"],
              "~");
}

TEST_F(XidFilter, ChangesFromTheReceiverOfAnOwnedShare) {
    const XidCtx ctx = engine->_ctx(QStringLiteral("bob"));
    // The receiver may add paragraphs and suggestions signed by itself on a book the share covers,
    // and change its own paragraphs. The stored author decides: pOwn belongs to alice, so a row
    // claiming bob is refused, while '@Bob' on pBob counts as bob. A suggestion can be added but
    // not sent a second time, even by its author. Folders and books are the owner's to write.
    const Incoming cases[] = {
        {"the partner's new paragraph",
         change("kqz_paras", "pN", {{"id", "pN"}, {"book_uid", "bO"}, {"author", "Bob"}}, "fO"), true},
        {"the partner's paragraph again",
         change("kqz_paras", "pBob", {{"id", "pBob"}, {"book_uid", "bO"}, {"author", "bob"}}, "fO"), true},
        {"over the owner's paragraph",
         change("kqz_paras", "pOwn", {{"id", "pOwn"}, {"book_uid", "bO"}, {"author", "bob"}}, "fO"), false},
        {"written by someone else",
         change("kqz_paras", "pN", {{"id", "pN"}, {"book_uid", "bO"}, {"author", "carol"}}, "fO"), false},
        {"without an author", change("kqz_paras", "pN", {{"id", "pN"}, {"book_uid", "bO"}}, "fO"), false},
        {"on a book outside the share",
         change("kqz_paras", "pN", {{"id", "pN"}, {"book_uid", "bMine"}, {"author", "bob"}}, "fO"), false},
        {"a paragraph whose id is not the row id",
         change("kqz_paras", "pN", {{"id", "pM"}, {"book_uid", "bO"}, {"author", "bob"}}, "fO"), false},
        {"a new suggestion sent as decided",
         change("kqz_suggestions", "sN",
                {{"sid", "sN"},
                 {"book_uid", "bO"},
                 {"author", "bob"},
                 {"status", "accepted"},
                 {"decided_by", "bob"},
                 {"note", "fine"}},
                "fO"),
         true,
         [](const SyncChange& c) {
             // The partner sent status accepted, decided by bob, with a note. Deciding is the
             // owner's part, so all three are reset and the suggestion is kept as open.
             EXPECT_EQ((*c.row)["status"], "open");
             EXPECT_EQ((*c.row)["decided_by"], "");
             EXPECT_EQ((*c.row)["note"], "");
             EXPECT_FALSE(c.row->contains("decided_at"));
             EXPECT_EQ(c.op, QStringLiteral("u"));
             EXPECT_EQ(c.ts, 1000);
         }},
        {"a second version of a suggestion",
         change("kqz_suggestions", "sOld",
                {{"sid", "sOld"}, {"book_uid", "bO"}, {"author", "bob"}, {"status", "open"}}, "fO"),
         false},
        {"a suggestion whose sid is not the row id",
         change("kqz_suggestions", "sN", {{"sid", "sM"}, {"book_uid", "bO"}, {"author", "bob"}}, "fO"),
         false},
        {"the owned folder from the partner",
         change("kqz_folders", "fO", {{"uid", "fO"}, {"parent_uid", ""}}, "fO"), false},
        {"the owned book from the partner",
         change("kqz_books", "bO", {{"uid", "bO"}, {"folder_uid", "fO"}}, "fO"), false},
        {"a new book from the partner",
         change("kqz_books", "bN", {{"uid", "bN"}, {"folder_uid", "fO"}}, "fO"), false},
    };
    for (const Incoming& c : cases) {
        const std::optional<SyncChange> got = engine->_acceptIncoming(ctx, c.change);
        EXPECT_EQ(got.has_value(), c.kept) << c.what;
        if (got && c.check) c.check(*got);
    }
}

TEST_F(XidFilter, APageOfTextsIsCheckedAgainstItsLocalRowsAsEachChangeAlone) {
    // pS comes twice, first moved to bN and refused, then edited in bS and accepted. pOwn and sOld
    // are refused as well, which leaves pN2, pBob, sN, sR and the second pS: five.
    Json page = Json::array({
        change("kqz_paras", "pS", {{"id", "pS"}, {"uid", "u1"}, {"book_uid", "bN"}, {"text", "moved"}}, "fS"),
        change("kqz_paras", "pN2", {{"id", "pN2"}, {"uid", "u8"}, {"book_uid", "bS"}, {"text", "new"}}, "fS"),
        change("kqz_paras", "pOwn",
               {{"id", "pOwn"}, {"uid", "u2"}, {"book_uid", "bO"}, {"author", "bob"}, {"text", "over"}}, "fO"),
        change("kqz_paras", "pBob",
               {{"id", "pBob"}, {"uid", "u3"}, {"book_uid", "bO"}, {"author", "bob"}, {"text", "again"}}, "fO"),
        change("kqz_suggestions", "sOld",
               {{"sid", "sOld"}, {"uid", "u4"}, {"book_uid", "bO"}, {"author", "bob"}, {"text", "second"}}, "fO"),
        change("kqz_suggestions", "sN",
               {{"sid", "sN"}, {"uid", "u9"}, {"book_uid", "bO"}, {"author", "bob"}, {"text", "first"}}, "fO"),
        change("kqz_suggestions", "sR", {{"sid", "sR"}, {"uid", "u10"}, {"book_uid", "bS"}, {"text", "theirs"}},
               "fS"),
        change("kqz_paras", "pS", {{"id", "pS"}, {"uid", "u1"}, {"book_uid", "bS"}, {"text", "edited"}}, "fS"),
    });
    // Newer than the local rows, which the journal stamped as they were written.
    for (Json& c : page) c["ts"] = QDateTime::currentMSecsSinceEpoch() + 1000;
    const XidCtx ctx = engine->_ctx(QStringLiteral("bob"));
    int alone = 0;
    // Counted before the page is applied. Afterwards sN exists here, and a second version of a
    // suggestion is refused, so the sum would differ.
    for (const Json& c : page) alone += engine->_acceptIncoming(ctx, c) ? 1 : 0;
    ASSERT_EQ(alone, 5);
    EXPECT_EQ(awaitTask(engine->_applyIncoming(ctx, page)), alone);
    struct Row {
        const char* sql;
        const char* value;
    };
    // The refused changes must leave their rows as they were: pOwn keeps alice and an empty text,
    // sOld an empty text. pS shows the later change of the two.
    const Row rows[] = {
        {"SELECT book_uid || ':' || text FROM kqz_paras WHERE id = 'pS'", "bS:edited"},
        {"SELECT text FROM kqz_paras WHERE id = 'pN2'", "new"},
        {"SELECT author || ':' || text FROM kqz_paras WHERE id = 'pOwn'", "alice:"},
        {"SELECT text FROM kqz_paras WHERE id = 'pBob'", "again"},
        {"SELECT text FROM kqz_suggestions WHERE sid = 'sOld'", ""},
        {"SELECT status FROM kqz_suggestions WHERE sid = 'sN'", "open"},
        {"SELECT text FROM kqz_suggestions WHERE sid = 'sR'", "theirs"},
    };
    for (const Row& r : rows) EXPECT_EQ(side.text(QString::fromLatin1(r.sql)), QString::fromLatin1(r.value)) << r.sql;
    // Outside a page the checks read row by row again.
    EXPECT_FALSE(engine->_acceptIncoming(ctx, page[0]));
    EXPECT_TRUE(engine->_acceptIncoming(ctx, page[1]));
}

TEST_F(XidFilter, FoldersAliveHere) {
    // fMapped leads through kqz_ids to n-here, which gets a library node; fGoneHere leads to
    // n-missing, which gets none. The node table is created here in case it does not exist yet.
    side.sql().execScript(QStringLiteral(
        "INSERT INTO kqz_folders (uid, parent_uid, deleted) VALUES ('fDel', '', 1), ('fMapped', '', 0);"
        "CREATE TABLE IF NOT EXISTS library_nodes (id TEXT PRIMARY KEY, parent_id TEXT, title_ko TEXT, "
        "title_en TEXT);"
        "INSERT INTO library_nodes (id, parent_id, title_ko, title_en) VALUES ('n-here', NULL, 'H', 'Here');"
        "INSERT INTO kqz_ids (kind, local, uid) VALUES ('folder', 'n-here', 'fMapped');"));
    struct Case {
        const char* uid;
        bool alive;
    };
    // A folder counts as gone when its row is marked deleted or its mapped node is missing. One
    // with no record at all, fUnknown, is taken as alive, as is fS, which has no mapping.
    const Case cases[] = {
        {"fUnknown", true}, {"fDel", false}, {"fS", true}, {"fGoneHere", false}, {"fMapped", true}};
    for (const Case& c : cases)
        EXPECT_EQ(engine->_folderAliveHere(QString::fromLatin1(c.uid)), c.alive) << c.uid;
}

TEST_F(XidFilter, ApplyKeepsOnlyWhatPasses) {
    const QString before = snapshot();
    // Each of the five fails for its own reason: a place in the user's folder, a book of the
    // user's, a paragraph by alice, a delete, and something that is no object.
    const Json bad = Json::array({
        change("kqz_folders", "fN", {{"uid", "fN"}, {"parent_uid", "fMine"}}, "fS"),
        change("kqz_books", "bMine", {{"uid", "bMine"}, {"folder_uid", "fS1"}}, "fS"),
        change("kqz_paras", "pOwn",
               {{"id", "pOwn"}, {"uid", "u2"}, {"book_uid", "bO"}, {"author", "bob"}, {"text", "x"}}, "fO"),
        change("kqz_folders", "fS1", nullptr, "fS", "d"),
        Json("junk"),
    });
    EXPECT_EQ(awaitTask(engine->_applyIncoming(engine->_ctx(QStringLiteral("bob")), bad)), 0);
    EXPECT_EQ(awaitTask(engine->_applyIncoming(engine->_ctx(QStringLiteral("bob")), Json::object())), 0);
    EXPECT_EQ(snapshot(), before);
    // applied collects one set of table names per page that changed something, and the two pages
    // above changed nothing.
    EXPECT_TRUE(applied.isEmpty());

    // Good changes at the end of the same page must get through although the ones before them are
    // refused. fN appears twice, first under fMine and then under fS1, and only the second counts.
    Json mixed = bad;
    mixed.push_back(change("kqz_folders", "fN", {{"uid", "fN"}, {"parent_uid", "fS1"}}, "fS"));
    mixed.push_back(
        change("kqz_paras", "pN",
               {{"id", "pN"}, {"uid", "u7"}, {"book_uid", "bO"}, {"author", "bob"}, {"text", "t"}}, "fO"));
    EXPECT_EQ(awaitTask(engine->_applyIncoming(engine->_ctx(QStringLiteral("bob")), mixed)), 2);
    EXPECT_EQ(side.text(QStringLiteral("SELECT parent_uid FROM kqz_folders WHERE uid = 'fN'")),
              QStringLiteral("fS1"));
    EXPECT_EQ(side.text(QStringLiteral("SELECT author FROM kqz_paras WHERE id = 'pOwn'")),
              QStringLiteral("alice"));
    EXPECT_EQ(side.text(QStringLiteral("SELECT text FROM kqz_paras WHERE id = 'pN'")), QStringLiteral("t"));
    EXPECT_EQ(side.count(QStringLiteral("SELECT COUNT(*) FROM kqz_folders WHERE uid = 'fS1'")), 1);
    // One page gives one notice, naming the two tables written; kqz_books is absent because its
    // only change was refused.
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied.first(), (QSet<QString>{QStringLiteral("kqz_folders"), QStringLiteral("kqz_paras")}));
    // Journaled with the partner's origin, so the user's own devices get it.
    EXPECT_EQ(side.entry(QStringLiteral("kqz_folders"), QStringLiteral("fN")).origin,
              QStringLiteral("dBOB000000001"));
}

} // namespace
} // namespace zelvora::test
