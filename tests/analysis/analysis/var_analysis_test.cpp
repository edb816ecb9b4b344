/*
 * Checks the records that explain a translation change and the store that keeps them as one JSON
 * file. A record carries a signature of its history row and is ignored for any row that does not
 * match. The store answers from memory at once and reaches the disk later, through a delayed
 * timer, write() or flush(). loadFrom() points it at another folder and replaces what is in
 * memory. One store serves all tests, so those that look at its file first load a folder of their
 * own.
 */
#include "analysis_fixture.h"

#include "platform/standard_folders.h"
#include "services/analysis/var_analysis_store.h"
#include "support/await_task.h"
#include "support/held_pool.h"
#include "support/qstring_print.h"
#include "util/json_text.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using VarAnalysis = AnalysisFixture;
using Json = nlohmann::ordered_json;

// The id is fixed because it plays no part in the signature, which is made of the change time and
// the two text lengths.
ParagraphHistory historyRow(qint64 changedAt, const QString& oldValue, const QString& newValue) {
    ParagraphHistory h;
    h.id = 7;
    h.changedAt = changedAt;
    h.oldValue = oldValue;
    h.newValue = newValue;
    return h;
}

VarItem varItem(const QString& before, const QString& after, const QString& box = QStringLiteral("③")) {
    return {{QStringLiteral("before"), before}, {QStringLiteral("after"), after}, {QStringLiteral("box"), box},
            {QStringLiteral("reason"), QStringLiteral("r")}};
}

TEST_F(VarAnalysis, ARecordGivesOnlyItemsThatFitItsRow) {
    const ParagraphHistory h = historyRow(1700000000000, QStringLiteral("빛이 비친다"), QStringLiteral("광명이 비친다"));
    // Change time, then the lengths of the old and the new text: "빛이 비친다" has 6 characters with
    // its space, "광명이 비친다" has 7.
    EXPECT_EQ(varAnalysisSigOf(h), QStringLiteral("1700000000000:6:7"));
    // The first item fits, with 빛 in the old text and 광명 in the new. The second names a word the
    // old text lacks, and the third one the new text lacks. The fourth has no texts but stays for
    // its ✔ box, while the blank fifth, with the usual ③, is dropped.
    const QString record = encodeVarAnalysis(h, {varItem(QStringLiteral("빛"), QStringLiteral("광명")),
                                                 varItem(QStringLiteral("어둠"), QString()),
                                                 varItem(QString(), QStringLiteral("없는 말")),
                                                 varItem(QString(), QString(), QStringLiteral("✔")),
                                                 varItem(QStringLiteral(" "), QStringLiteral(" "))});
    EXPECT_TRUE(record.startsWith(QStringLiteral("{\"sig\":\"1700000000000:6:7\",\"items\":[{\"before\":\"빛\"")));
    const QList<VarItem> kept = varAnalysisItemsFor(h, record);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].value(QStringLiteral("after")), QStringLiteral("광명"));
    EXPECT_EQ(kept[1].value(QStringLiteral("box")), QStringLiteral("✔"));

    // Another row under the same id (changed since, or another workspace's) gets nothing.
    EXPECT_TRUE(varAnalysisItemsFor(historyRow(1700000000001, h.oldValue, h.newValue), record).isEmpty());
    // The added full stop makes the new text 8 characters long, so the signature ends in 8 and no
    // longer matches.
    EXPECT_TRUE(varAnalysisItemsFor(historyRow(h.changedAt, h.oldValue, h.newValue + u'.'), record).isEmpty());
    // Covers no text, broken JSON, a root that is not an object, items that are not an array, and
    // entries that are not objects. Each gives an empty list and no exception.
    for (const QString& bad : {QString(), QStringLiteral("{broken"), QStringLiteral("[1]"),
                               QStringLiteral("{\"sig\":\"1700000000000:6:7\",\"items\":{}}"),
                               QStringLiteral("{\"sig\":\"1700000000000:6:7\",\"items\":[1,\"x\"]}")})
        EXPECT_TRUE(varAnalysisItemsFor(h, bad).isEmpty()) << bad.toStdString();
    EXPECT_TRUE(varAnalysisItemsFor(h, std::nullopt).isEmpty());
}

TEST_F(VarAnalysis, WorkspacesKeepTheirOwnRecordsAndReadOlderBareOnes) {
    EXPECT_EQ(varAnalysisKeyIn(QStringLiteral("w1"), 5), QStringLiteral("varAnalysis_w1_h5"));
    // Without a workspace name the key is the bare form that older records use.
    EXPECT_EQ(varAnalysisKeyIn(QString(), 5), QStringLiteral("varAnalysis_h5"));
    vaSet(QStringLiteral("varAnalysis_h5"), QStringLiteral("older"));
    // The bare record answers for w1 just as long as w1 has none of its own; the next writes show
    // the own record taking over.
    EXPECT_EQ(varAnalysisRecordIn(QStringLiteral("w1"), 5), QStringLiteral("older"));
    vaSet(varAnalysisKeyIn(QStringLiteral("w1"), 5), QStringLiteral("mine"));
    vaSet(varAnalysisKeyIn(QStringLiteral("w2"), 5), QStringLiteral("theirs"));
    EXPECT_EQ(varAnalysisRecordIn(QStringLiteral("w1"), 5), QStringLiteral("mine"));
    EXPECT_EQ(varAnalysisRecordIn(QStringLiteral("w2"), 5), QStringLiteral("theirs"));
    EXPECT_EQ(vaGet(QStringLiteral("varAnalysis_never")), std::nullopt);
}

// Each change restarts the save timer, so a burst of changes ends in one write after the last of
// them.
TEST_F(VarAnalysis, ChangesAreWrittenOnceAfterTheLastOneAndJqReadsTheFile) {
    const QString dir = QDir(StandardFolders::applicationSupport()).filePath(QStringLiteral("va_write"));
    QDir(dir).removeRecursively();
    VarAnalysisStore& store = varAnalysisStore();
    store.loadFrom(dir);
    const QString file = store.cacheFile();
    QElapsedTimer clock;
    clock.start();
    int leftBefore = 0;
    qint64 lastChange = 0;
    for (int i = 0; i < 3; ++i) {
        // Taken before set(), so the time measured at the end is never shorter than the real wait.
        lastChange = clock.elapsed();
        store.set(QStringLiteral("varAnalysis_h%1").arg(i), QStringLiteral("{\"sig\":\"1:2:3\",\"items\":[]}"));
        // The timer is looked up by its object name beneath the application object, so renaming it
        // breaks this test.
        QTimer* save = QCoreApplication::instance()->findChild<QTimer*>(QStringLiteral("varAnalysisSaveTimer"));
        ASSERT_TRUE(save && save->isActive()) << i;
        EXPECT_FALSE(QFile::exists(file)) << i;
        // The wait before this change had brought the remaining time at least 500 ms below the
        // full delay. More time left than that can only mean a restart.
        if (i > 0) { EXPECT_GT(save->remainingTime(), leftBefore) << i << ": the change starts the wait anew"; }
        if (i < 2) {
            // Part of the delay passes before the next change.
            ASSERT_TRUE(QTest::qWaitFor([&] { return save->remainingTime() < VarAnalysisStore::kDelayMs - 500; }, 15000));
            leftBefore = save->remainingTime();
            EXPECT_FALSE(QFile::exists(file)) << i;
        }
    }
    // Also waits for writing() to end, since the file can be there before the write is reported as
    // finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(file) && !store.writing(); }, 15000));
    // The file came about 1.5 s after the last change, not after the first.
    // A coarse timer may fire up to 5 per cent early.
    EXPECT_GE(clock.elapsed() - lastChange, VarAnalysisStore::kDelayMs * 9 / 10);

    const QString jq = QStandardPaths::findExecutable(QStringLiteral("jq"));
    if (jq.isEmpty()) GTEST_SKIP() << "jq is not installed";
    QProcess p;
    // Each record is JSON text stored inside a JSON string, so jq has to unpack it with fromjson
    // before it can read sig.
    p.start(jq, {QStringLiteral("-r"), QStringLiteral(".varAnalysis_h2 | fromjson | .sig"), file});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("1:2:3"));
}

// Sends awkward texts through the store twice, first from memory and then from the file.
TEST_F(VarAnalysis, EveryTextReadsBackAsItWasWritten) {
    const QString dir = QDir(StandardFolders::applicationSupport()).filePath(QStringLiteral("va_texts"));
    QDir(dir).removeRecursively();
    VarAnalysisStore& store = varAnalysisStore();
    store.loadFrom(dir);
    // Holds an empty text, nested JSON, an emoji outside the basic plane, control characters and a
    // run of quotes that all need escaping. The NUL is appended as a QChar because fromUtf8()
    // would end a C string there.
    const QStringList texts{QString(),
                            QStringLiteral("{\"sig\":\"1:2:3\",\"items\":[{\"before\":\"a\\\\b\"}]}"),
                            QString::fromUtf8("한글 \xF0\x9F\x99\x8F and \"quotes\" \\ end\\"),
                            QString::fromUtf8("tab\tnew\nline\rnul") + QChar(0) + QChar(0x1F) + QChar(0x7F),
                            QString(300, QLatin1Char('"'))};
    // The keys hold a quote and a backslash too, so the escaping of keys is tested along with that
    // of values.
    for (int i = 0; i < texts.size(); ++i) store.set(QStringLiteral("k\"%1\\").arg(i), texts[i]);
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(store.value(QStringLiteral("k\"%1\\").arg(i)), texts[i]) << "in memory " << i;
    store.flush();
    // Loading again drops the memory, so the checks below read what flush() wrote.
    store.loadFrom(dir);
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(store.value(QStringLiteral("k\"%1\\").arg(i)), texts[i]) << i;
}

TEST_F(VarAnalysis, AnotherFolderHoldsOnlyItsOwnRecords) {
    const QString base = StandardFolders::applicationSupport();
    const QString first = QDir(base).filePath(QStringLiteral("va_first"));
    const QString second = QDir(base).filePath(QStringLiteral("va_second"));
    QDir(first).removeRecursively();
    QDir(second).removeRecursively();
    VarAnalysisStore& store = varAnalysisStore();
    store.loadFrom(first);
    store.set(QStringLiteral("varAnalysis_h1"), QStringLiteral("first"));
    store.flush();
    // Left without a flush on purpose: a change still waiting must not turn up in the next folder.
    store.set(QStringLiteral("varAnalysis_unsaved"), QStringLiteral("pending"));

    store.loadFrom(second);
    EXPECT_EQ(store.value(QStringLiteral("varAnalysis_h1")), std::nullopt);
    EXPECT_EQ(store.value(QStringLiteral("varAnalysis_unsaved")), std::nullopt);
    store.set(QStringLiteral("varAnalysis_h2"), QStringLiteral("second"));
    store.flush();
    QFile f(store.cacheFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Json doc = JsonText::parse(QString::fromUtf8(f.readAll()));
    // Compares the whole document, so a stray record from the first folder would fail it as well.
    EXPECT_EQ(doc, Json({{"varAnalysis_h2", "second"}}));

    store.loadFrom(first);
    EXPECT_EQ(store.value(QStringLiteral("varAnalysis_h1")), QStringLiteral("first"));
    EXPECT_EQ(store.value(QStringLiteral("varAnalysis_h2")), std::nullopt);
}

// Changes made while a write is running must show in memory at once and must not be lost with the
// copy being written.
TEST_F(VarAnalysis, ChangesMadeWhileAWriteRunsAreSeenAtOnceAndWrittenByTheNextOne) {
    const QString dir = QDir(StandardFolders::applicationSupport()).filePath(QStringLiteral("va_during"));
    QDir(dir).removeRecursively();
    VarAnalysisStore& store = varAnalysisStore();
    store.loadFrom(dir);
    for (int i = 0; i < 2000; ++i)
        store.set(QStringLiteral("varAnalysis_h%1").arg(i), QStringLiteral("old %1").arg(i));
    store.flush();

    // Gives the write below a change to save; after the flush there is none.
    store.set(QStringLiteral("varAnalysis_h1"), QStringLiteral("first pass"));
    // The write waits for a worker until the changes below are made: a write that ended at once
    // would leave them to no write at all.
    HeldPool held;
    // The coroutine runs until it needs a worker and stops there, since the pool is held. The
    // store counts as writing throughout the changes below.
    QCoro::Task<> writing = store.write();
    ASSERT_TRUE(store.writing());
    store.set(QStringLiteral("varAnalysis_h1"), QStringLiteral("during"));
    store.set(QStringLiteral("varAnalysis_new"), QStringLiteral("added"));
    store.remove(QStringLiteral("varAnalysis_h2"));
    // Removing a key that does not exist is no error.
    store.remove(QStringLiteral("varAnalysis_never"));
    EXPECT_EQ(store.value(QStringLiteral("varAnalysis_h1")), QStringLiteral("during"));
    EXPECT_EQ(store.value(QStringLiteral("varAnalysis_new")), QStringLiteral("added"));
    EXPECT_EQ(store.value(QStringLiteral("varAnalysis_h2")), std::nullopt);
    // Records that were not touched must stay readable during the write.
    EXPECT_EQ(store.value(QStringLiteral("varAnalysis_h3")), QStringLiteral("old 3"));
    // Must come before the await, because the write cannot end while the pool is held.
    held.release();
    awaitTask(std::move(writing), 20000);
    // A write asked for while one ran.
    QCoro::Task<> again = store.write();
    awaitTask(std::move(again), 20000);

    QFile f(store.cacheFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Json doc = JsonText::parse(QString::fromUtf8(f.readAll()));
    ASSERT_TRUE(doc.is_object());
    // 2000 records, less the removed varAnalysis_h2, plus varAnalysis_new, make 2000 again.
    EXPECT_EQ(doc.size(), 2000u);
    EXPECT_EQ(JsonText::field(doc, "varAnalysis_h1"), QStringLiteral("during"));
    EXPECT_EQ(JsonText::field(doc, "varAnalysis_new"), QStringLiteral("added"));
    EXPECT_FALSE(doc.contains("varAnalysis_h2"));
    EXPECT_EQ(JsonText::field(doc, "varAnalysis_h1999"), QStringLiteral("old 1999"));
}

// Loading a file that cannot be used copies its bytes to a second name before the next write
// replaces it, so the user's data is not lost.
TEST_F(VarAnalysis, AnUnreadableFileIsCopiedAsideBeforeAWriteReplacesIt) {
    const QString dir = QDir(StandardFolders::applicationSupport()).filePath(QStringLiteral("va_bad"));
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    // Three ways to be unreadable: JSON that breaks off, valid JSON that is not an object, and
    // bytes that are not UTF-8.
    for (const QByteArray& bad : {QByteArray("{\"a\": [1, 2"), QByteArray("[1,2]"), QByteArray("\xff\xfe{")}) {
        QFile f(QDir(dir).filePath(QStringLiteral("var_analysis.json")));
        // WriteOnly alone also truncates, which clears the good file that the round before wrote.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bad);
        // Closed by hand so that the bytes are on disk before loadFrom() reads them.
        f.close();
        varAnalysisStore().loadFrom(dir);
        QFile aside(QDir(dir).filePath(QStringLiteral("var_analysis.json.unreadable")));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        // The copy must match byte for byte, and in later rounds it must have replaced the copy of
        // the round before.
        EXPECT_EQ(aside.readAll(), bad);
        varAnalysisStore().set(QStringLiteral("varAnalysis_h1"), QStringLiteral("x"));
        varAnalysisStore().flush();
        QFile now(varAnalysisStore().cacheFile());
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        EXPECT_TRUE(JsonText::parse(QString::fromUtf8(now.readAll())).is_object());
    }
}

// A write that was killed leaves a half-written neighbour under a random suffix. Loading removes
// it and reads the real file.
TEST_F(VarAnalysis, TheCopyAKilledWriteLeftGoesAndTheFileIsRead) {
    const QString dir = QDir(StandardFolders::applicationSupport()).filePath(QStringLiteral("va_killed"));
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QString file = QDir(dir).filePath(QStringLiteral("var_analysis.json"));
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(file, "{\"varAnalysis_h1\":\"whole\"}");
    // Breaks off inside its value and holds another text, so reading it by mistake would show in
    // the check for "whole".
    write(file + QStringLiteral(".Qa7xZ2"), "{\"varAnalysis_h1\":\"new");
    // This suffix has six characters, like the random one above, so length alone cannot decide
    // which neighbour goes. The user's own copy has to stay.
    write(file + QStringLiteral(".backup"), "the user's own");
    varAnalysisStore().loadFrom(dir);
    EXPECT_EQ(varAnalysisStore().value(QStringLiteral("varAnalysis_h1")), QStringLiteral("whole"));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".Qa7xZ2")));
    EXPECT_TRUE(QFile::exists(file + QStringLiteral(".backup")));
}

} // namespace
} // namespace zelvora::test
