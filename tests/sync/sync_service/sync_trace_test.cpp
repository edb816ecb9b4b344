/*
 * Pins down the text that SyncTrace writes for sync rounds and when it writes it. A round runs
 * from begin() through peer() or add() to end(); notable or slow rounds get a line of their own,
 * while quiet ones are counted and later folded into a summary. The fixture replaces the clock,
 * the file path and the paragraph labels, so times, totals and averages can be compared exactly.
 * The last test covers the edition tag that ends the default file name.
 */
#include "services/sync/sync_trace.h"
#include "services/sync/win_tier.h"
#include "support/qstring_print.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Has the same device id and name as the result made by ok(), so both describe one peer.
SyncPeer tablet() {
    SyncPeer p;
    p.deviceId = QStringLiteral("dTABLET00000");
    p.name = QStringLiteral("Tablet");
    return p;
}

// A trace writing into a folder of its own, with a clock the test moves.
class Trace : public ::testing::Test {
  protected:
    void SetUp() override {
        // The hooks are read through the fixture, so moving at changes both the time stamps and
        // the measured totals.
        trace.now = [this] { return at; };
        trace.filePath = [this] { return dir.filePath(QStringLiteral("trace.log")); };
        // Only pu3 and pu4 have a label; other uids are cut to eight characters, so "pu5" appears
        // unchanged.
        trace.paraLabel = [](const QString& uid) {
            return uid == u"pu3" ? QStringLiteral("Book A · 3") : uid == u"pu4" ? QStringLiteral("Book A · 4") : uid.left(8);
        };
    }
    QStringList lines() {
        QFile f(dir.filePath(QStringLiteral("trace.log")));
        // No file yet means that nothing was written, so the tests see an empty list and not an
        // error.
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList out;
        for (const QString& l : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts))
            out.append(l.mid(11)); // without the date
        return out;
    }
    void advance(qint64 ms) { at = at.addMSecs(ms); }

    static SyncPeerResult ok(int pulled = 0, int pushed = 0) {
        SyncPeerResult r;
        r.status = QStringLiteral("ok");
        r.pulled = pulled;
        r.pushed = pushed;
        r.peerName = QStringLiteral("Tablet");
        r.deviceId = QStringLiteral("dTABLET00000");
        return r;
    }
    static SyncChange para(const QString& uid) {
        SyncChange c;
        c.table = QStringLiteral("kqz_paras");
        c.rid = uid + QStringLiteral("|x");
        c.op = QStringLiteral("u");
        c.row = nlohmann::ordered_json{{"uid", uid.toStdString()}};
        return c;
    }
    // One EDIT round of one exchange of `ms` with a total of `total`.
    void round(const SyncPeerResult& r, qint64 ms, qint64 total) {
        // The total is the clock's difference between begin and end, whereas ms is passed in as
        // the length of the exchange. That is why the clock is moved only after peer().
        trace.begin(QStringLiteral("EDIT"));
        trace.peer(tablet(), r, ms);
        advance(total);
        trace.end();
    }

    QTemporaryDir dir;
    QDateTime at = QDateTime(QDate(2026, 3, 1), QTime(9, 0, 0));
    SyncTrace trace;
};

TEST_F(Trace, TheFirstGoodExchangeSinceStartIsWrittenAsAReconnect) {
    round(ok(), 120, 140);
    ASSERT_EQ(lines().size(), 1);
    // The round was begun as EDIT, but the first good exchange turns its line into ACC. Without
    // this reconnect the same round would be quiet and leave no line, so most tests here get it
    // out of the way first.
    EXPECT_EQ(lines().at(0), QStringLiteral("ACC 09:00:00 | reconnected (first since start) · nothing pending · Tablet 120ms ok ↓0·↑0 | total 140ms"));
}

TEST_F(Trace, QuietRoundsAreFoldedIntoOneSummaryAMinuteLater) {
    round(ok(), 120, 140); // the reconnect line
    // The 20 rounds take 140 to 159 ms, 2990 ms in all. The first begins at 09:00:02.140 and the
    // last ends at 09:00:43.130.
    for (int i = 0; i < 20; ++i) {
        advance(2000);
        round(ok(), 120, 140 + i);
    }
    trace.begin(QStringLiteral("ALL"));
    trace.add(QStringLiteral("scan 3ms(0)"));
    advance(100);
    trace.end();
    // Only about 41 seconds have passed since the first quiet round, so the summary is not due and
    // the reconnect line still stands alone.
    EXPECT_EQ(lines().size(), 1) << "quiet rounds are counted, not written";
    // Takes the clock to 09:01:03.230, more than a minute after the first quiet round. The next
    // round is counted before the summary is written, hence 21 EDIT rounds.
    advance(20000);
    round(ok(), 120, 200);
    const QStringList all = lines();
    ASSERT_EQ(all.size(), 2);
    // The average is (2990 + 100 + 200) / 22 = 149.5, shown as 150 ms; the maximum is the last
    // round's 200 ms.
    EXPECT_EQ(all.at(1), QStringLiteral("SUMMARY 09:00:02~09:01:03 | EDIT ×21 · ALL ×1 · no changes · avg 150ms (max 200ms)"));
}

TEST_F(Trace, ARoundThatMovedRowsIsWrittenWithItsBytesAndLabelsAfterAForcedSummary) {
    round(ok(), 120, 140);
    advance(2000);
    // Nothing but the notable round below can bring this one out, as far less than a minute
    // passes.
    round(ok(), 100, 110); // quiet, pending
    SyncPeerResult moved = ok(2, 0);
    // 1229 / 1024 is just over 1.2, shown as 1.2KB; 300 stays below 1024 and is shown in plain
    // bytes.
    moved.bytesIn = 1229;
    moved.bytesOut = 300;
    moved.pulledSample = {para(QStringLiteral("pu3")), para(QStringLiteral("pu4"))};
    advance(2000);
    round(moved, 120, 140);
    const QStringList all = lines();
    ASSERT_EQ(all.size(), 3);
    // The pending quiet round goes out before the notable line, which keeps the file in order of
    // time.
    EXPECT_TRUE(all.at(1).startsWith(QStringLiteral("SUMMARY 09:00:02~09:00:04 | EDIT ×1"))) << all.at(1).toStdString();
    EXPECT_EQ(all.at(2), QStringLiteral("EDIT 09:00:04 | Tablet 120ms ok ↓2·↑0 (in 1.2KB · out 300B) in[paragraph edits 2: Book A · 3, Book A · 4] | total 140ms"));
}

// The decision is made on the finished text of a line, so changing the wording of a line can
// change whether it is written. Other digits, such as those in 120ms, do not count.
TEST_F(Trace, WhatMakesARoundNotable) {
    struct Case {
        QString body;
        bool notable;
    };
    const Case cases[] = {
        {QStringLiteral("Tablet 120ms ok ↓0·↑0"), false},
        {QStringLiteral("scan 3ms(0)"), false},
        {QStringLiteral("scan 3ms(00)"), true},
        {QStringLiteral("scan 3ms(1)"), true},
        {QStringLiteral("Tablet 120ms ok ↓3·↑0"), true},
        {QStringLiteral("Tablet 120ms ok ↓0·↑12"), true},
        {QStringLiteral("Tablet 9ms error refused"), true},
        {QStringLiteral("Tablet 9ms badpass"), true},
        {QStringLiteral("Tablet 9ms revoked"), true},
        {QStringLiteral("동기화 오류"), true},
        {QStringLiteral("no peers → bluetooth skipped"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SyncTrace::notable(c.body), c.notable) << c.body.toStdString();
}

TEST_F(Trace, ASlowQuietRoundIsWrittenAnyway) {
    round(ok(), 120, 140);
    trace.begin(QStringLiteral("EDIT"));
    trace.add(QStringLiteral("scan 3ms(0)"));
    // No rows move and no error occurs, so the length of 2001 ms alone gets this round written.
    advance(2001);
    trace.end();
    ASSERT_EQ(lines().size(), 2);
    // The stamp is the time of the start: the round begins at 09:00:00.140 and ends at
    // 09:00:02.141, yet the line says 09:00:00.
    EXPECT_EQ(lines().at(1), QStringLiteral("EDIT 09:00:00 | scan 3ms(0) | total 2001ms"));
}

TEST_F(Trace, ReconnectGapsAndWhatIsNotTraced) {
    round(ok(), 10, 10);
    struct Case {
        qint64 gapMs;
        QString prefix;
    };
    const Case cases[] = {
        {59990, QString()},
        {59LL * 60000 + 1000, QStringLiteral("reconnected after 59m · nothing pending · ")},
        {125LL * 60000, QStringLiteral("reconnected after 2h 5m · nothing pending · ")},
    };
    for (const Case& c : cases) {
        advance(c.gapMs);
        const qsizetype before = lines().size();
        // Called without begin(), so an exchange outside a round is written at once, with no
        // total.
        trace.peer(tablet(), ok(), 10);
        const QStringList all = lines();
        if (c.prefix.isEmpty()) {
            EXPECT_EQ(all.size(), before) << "a quiet exchange within a minute is not written";
        } else {
            // More than one line may be added, since a summary of pending quiet exchanges can come
            // before the reconnect line; that is why the last line is the one examined.
            ASSERT_GT(all.size(), before);
            EXPECT_TRUE(all.last().startsWith(QStringLiteral("ACC ")) && all.last().contains(QStringLiteral("| ") + c.prefix + QStringLiteral("Tablet")))
                << all.last().toStdString();
        }
    }
    SyncPeerResult busy;
    busy.status = QStringLiteral("error");
    busy.note = QStringLiteral("busy");
    const qsizetype before = lines().size();
    trace.peer(tablet(), busy, 0);
    busy.note = QStringLiteral("backoff");
    trace.peer(tablet(), busy, 0);
    // Forces out whatever is pending. Had the busy or backoff results been counted as quiet
    // rounds, a summary would appear here.
    trace.flushQuiet(true);
    EXPECT_EQ(lines().size(), before) << "no busy or backoff line, and nothing quiet was pending";
}

TEST_F(Trace, ByteCounts) {
    // One decimal is shown below ten units and none from there on: 10239 gives 10.0KB and 10240
    // gives 10KB. The unit is chosen before rounding, so 1048575 becomes 1024KB and not 1.0MB.
    const QPair<qint64, QString> cases[] = {
        {0, QStringLiteral("0B")},          {1023, QStringLiteral("1023B")},       {1024, QStringLiteral("1.0KB")},
        {10239, QStringLiteral("10.0KB")},  {10240, QStringLiteral("10KB")},      {1048575, QStringLiteral("1024KB")},
        {1048576, QStringLiteral("1.0MB")}, {5767168, QStringLiteral("5.5MB")},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(SyncTrace::fmtBytes(n), text) << n;
}

TEST_F(Trace, RowDescriptionsGroupByTableAndShowOnlyNamedColumns) {
    QList<SyncChange> changes;
    // Five rows against a list of three labels, so the rest must be shown as "+2 more".
    for (const char* uid : {"pu3", "pu4", "pu5", "pu6", "pu7"})
        changes.append(para(QString::fromLatin1(uid)));
    // The middle title is blank. All three rows count in "books 3", but the blank one is neither
    // shown nor included in "+1 more".
    for (const char* title : {"First book", "  ", "Third"}) {
        SyncChange c;
        c.table = QStringLiteral("kqz_books");
        c.op = QStringLiteral("u");
        c.row = nlohmann::ordered_json{{"title_ko", title}, {"pkg", ""}};
        changes.append(c);
    }
    // A table without a wording of its own is shown by its raw name and counts only. The column
    // values must never reach the log, which is checked again below by looking for the password
    // itself.
    SyncChange secret;
    secret.table = QStringLiteral("email_accounts");
    secret.op = QStringLiteral("d");
    secret.row = nlohmann::ordered_json{{"password", "hunter2"}};
    changes.append(secret);
    const QString text = trace.describeRows(changes);
    EXPECT_EQ(text, QStringLiteral("paragraph edits 5: Book A · 3, Book A · 4, pu5 +2 more · books 3: First book +1 more · "
                                   "email_accounts 1 (deleted 1)"));
    EXPECT_FALSE(text.contains(QStringLiteral("hunter2")));

    SyncChange blank;
    blank.table = QStringLiteral("kqz_books");
    blank.row = nlohmann::ordered_json{{"title_ko", " "}};
    EXPECT_EQ(trace.describeRows({blank, blank, blank}), QStringLiteral("books 3")) << "no titles: no list at all";
}

TEST_F(Trace, TheFileMovesAsidePastTwoMebibytes) {
    {
        QFile f(dir.filePath(QStringLiteral("trace.log")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(SyncTrace::kRotateBytes + 1, 'x'));
    }
    // One byte past the limit moves the old file aside before the new line is written, so the new
    // file starts with this line alone.
    trace.event(QStringLiteral("STALL"), QStringLiteral("UI blocked 4.0s"));
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("trace.log.old"))).size(), SyncTrace::kRotateBytes + 1);
    EXPECT_EQ(lines(), QStringList{QStringLiteral("STALL 09:00:00 | UI blocked 4.0s")});
    trace.event(QStringLiteral("STALL"), QStringLiteral("again"));
    EXPECT_EQ(lines().size(), 2) << "a small file is appended to";
}

TEST(EditionTag, PrefixAndTopEdition) {
    EXPECT_EQ(winTierTagOf(QStringLiteral("Orvendale_Harbor")), QStringLiteral("Harbor"));
    EXPECT_EQ(winTierFileSuffixOf(QStringLiteral("Orvendale_Harbor")), QStringLiteral("_Harbor"));
    EXPECT_EQ(winTierTagOf(QStringLiteral("Orvendale_Summit")), QString());
    EXPECT_EQ(winTierFileSuffixOf(QStringLiteral("Orvendale_Summit")), QString());
    // With nothing after the underscore the tag is empty, as it is for Summit above; an empty tag
    // also means an empty file suffix and no stray underscore.
    EXPECT_EQ(winTierTagOf(QStringLiteral("Orvendale_")), QString());
    // A tag may itself contain an underscore, and the default log name below ends with it whole.
    EXPECT_EQ(winTierTag(), QStringLiteral("Morwen_Desktop"));
    EXPECT_TRUE(SyncTrace::defaultPath().endsWith(QStringLiteral("/QRV_sync_trace_Morwen_Desktop.log")));
}

} // namespace
} // namespace zelvora::test
