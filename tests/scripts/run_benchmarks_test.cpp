#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

struct BenchRun {
    int exitCode = -1;
    QString out;
};

class RunBenchmarks : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(_root.isValid());
        _dir = _root.filePath(QStringLiteral("bench"));
        _marks = _root.filePath(QStringLiteral("marks"));
        QDir().mkpath(_dir);
        QDir().mkpath(_marks);
    }

    // A program that leaves a mark in the folder, so the test sees it ran.
    void program(const QString& name, int exitCode) {
        const QString path = _dir + QLatin1Char('/') + name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\ntouch '%1/%2'\nexit %3\n").arg(_marks, name).arg(exitCode).toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    bool ran(const QString& name) const { return QFile::exists(_marks + QLatin1Char('/') + name); }

    BenchRun run() const {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), {test::sourceDir() + QStringLiteral("/scripts/run-benchmarks.sh"), _dir});
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
    }

    QTemporaryDir _root{test::TempHome::current()->path() + QStringLiteral("/run-XXXXXX")};
    QString _dir;
    QString _marks;
};

} // namespace

TEST_F(RunBenchmarks, BuildFoldersAndPlainFilesAreNoBenchmarks) {
    program(QStringLiteral("bench_a"), 0);
    program(QStringLiteral("bench_b"), 0);
    // What CMake leaves beside the programs: a moc folder (executable bit set) and a plain file.
    ASSERT_TRUE(QDir().mkpath(_dir + QStringLiteral("/bench_a_autogen")));
    QFile plain(_dir + QStringLiteral("/bench_notes.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    const BenchRun r = run();
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(ran(QStringLiteral("bench_a")));
    EXPECT_TRUE(ran(QStringLiteral("bench_b")));
}

TEST_F(RunBenchmarks, AFailingBenchmarkDoesNotStopTheOthersAndIsNamed) {
    program(QStringLiteral("bench_a"), 0);
    program(QStringLiteral("bench_b"), 3);
    program(QStringLiteral("bench_c"), 0);
    program(QStringLiteral("bench_d"), 1);

    const BenchRun r = run();
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    for (const char* name : {"bench_a", "bench_b", "bench_c", "bench_d"})
        EXPECT_TRUE(ran(QString::fromLatin1(name))) << name;
    // The summary at the end names exactly the ones that failed.
    const QString last = r.out.trimmed().split(QLatin1Char('\n')).last();
    EXPECT_TRUE(last.contains(QStringLiteral("bench_b"))) << r.out.toStdString();
    EXPECT_TRUE(last.contains(QStringLiteral("bench_d"))) << r.out.toStdString();
    EXPECT_FALSE(last.contains(QStringLiteral("bench_a"))) << r.out.toStdString();
    EXPECT_FALSE(last.contains(QStringLiteral("bench_c"))) << r.out.toStdString();
}

TEST_F(RunBenchmarks, AFolderWithoutBenchmarksFails) {
    ASSERT_TRUE(QDir().mkpath(_dir + QStringLiteral("/bench_a_autogen")));
    const BenchRun r = run();
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
}
