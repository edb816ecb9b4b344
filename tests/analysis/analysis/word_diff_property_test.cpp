/*
 * Checks the word comparison against the external `diff --minimal` program on random texts. Both
 * sides split the texts with diffTokens, so they count the same units. Only the number of
 * unchanged tokens is compared, because two equally long common subsequences can consist of
 * different tokens. Where no diff program is found, the test is skipped.
 */
#include "util/text_diff.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The tokens the comparison kept unchanged: the length of the common subsequence it found.
qsizetype sameTokens(const QString& a, const QString& b) {
    qsizetype n = 0;
    for (const DiffSeg& seg : wordDiff(a, b))
        if (seg.op == DiffOp::same) n += diffTokens(seg.text).size();
    return n;
}

// `diff --minimal` over one token per line prints one line per unchanged token.
qsizetype diffMinimalSame(const QString& diff, const QTemporaryDir& dir, const QString& a, const QString& b) {
    const QString left = dir.filePath(QStringLiteral("a"));
    const QString right = dir.filePath(QStringLiteral("b"));
    for (const auto& [path, text] : {std::pair{left, a}, std::pair{right, b}}) {
        // The file object closes at the end of each loop pass, so both texts are flushed to disk
        // before diff starts.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The final newline matters: diff treats a last line without one as different from the
        // same line with one.
        f.write(diffTokens(text).join(u'\n').toUtf8() + '\n');
    }
    QProcess p;
    // Removed and added lines print nothing and an unchanged line prints S, so counting S gives
    // the length without parsing any tokens.
    p.start(diff, {QStringLiteral("--minimal"), QStringLiteral("--unchanged-line-format=S\n"), QStringLiteral("--old-line-format="),
                   QStringLiteral("--new-line-format="), left, right});
    EXPECT_TRUE(p.waitForFinished(10000));
    return QString::fromUtf8(p.readAllStandardOutput()).count(u'S');
}

QString randomText(QRandomGenerator& rng) {
    // Six words over up to 40 positions force repeats, so many alignments compete.
    static const QStringList words{QStringLiteral("빛"), QStringLiteral("이"), QStringLiteral("비친다"), QStringLiteral("a"),
                                   QStringLiteral("b"), QStringLiteral("=")};
    QStringList out;
    const int n = 1 + int(rng.bounded(40));
    for (int i = 0; i < n; ++i)
        out << words[int(rng.bounded(qsizetype(words.size())))];
    return out.join(rng.bounded(2) ? QStringLiteral(" ") : QStringLiteral("  "));
}

TEST(WordDiffProperty, ReachesTheCommonSubsequenceOfDiffMinimal) {
    const QString diff = QStandardPaths::findExecutable(QStringLiteral("diff"));
    if (diff.isEmpty()) GTEST_SKIP() << "diff is not installed";
    QTemporaryDir dir;
    // The fixed seed yields the same 200 pairs on every run, so a failure can be repeated.
    QRandomGenerator rng(20261217);
    for (int round = 0; round < 200; ++round) {
        const QString a = randomText(rng);
        const QString b = randomText(rng);
        ASSERT_EQ(sameTokens(a, b), diffMinimalSame(diff, dir, a, b)) << a.toStdString() << " | " << b.toStdString();
    }
}

} // namespace
} // namespace zelvora::test
