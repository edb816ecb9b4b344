#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>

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

    // A program of `body` (shell) with a source beside it that holds `source`.
    void scripted(const QString& name, const QString& body, const QByteArray& source) {
        const QString path = _dir + QLatin1Char('/') + name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nm='%1'\n%2\ntouch \"$m/%3\"\n").arg(_marks, body, name).toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(_sources);
        QFile src(_sources + QLatin1Char('/') + name + QStringLiteral(".cpp"));
        ASSERT_TRUE(src.open(QIODevice::WriteOnly));
        src.write(source);
    }

    BenchRun run(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) const {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), {test::sourceDir() + QStringLiteral("/scripts/run-benchmarks.sh"), _dir});
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
    }

    QTemporaryDir _root{test::TempHome::current()->path() + QStringLiteral("/run-XXXXXX")};
    QString _dir;
    QString _marks;
    QString _sources = _root.filePath(QStringLiteral("sources"));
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

// Programs held only to floors of their own run side by side; one that paints runs with none beside it.
TEST_F(RunBenchmarks, ProgramsHeldToTheirOwnFloorsRunSideBySideAndOnesThatPaintAlone) {
    // Each of the two waits for the other to have started: run one after the other, the first
    // would wait until its time limit ended it.
    for (const auto& [self, other] : {std::pair{"bench_q1", "bench_q2"}, std::pair{"bench_q2", "bench_q1"}})
        scripted(QString::fromLatin1(self),
                 QStringLiteral("touch \"$m/started_%1\"\nwhile [ ! -e \"$m/started_%2\" ]; do sleep 0.05; done")
                     .arg(QString::fromLatin1(self), QString::fromLatin1(other)),
                 "bench::setFloor(state, \"BM_Raw\");\n");
    // It fails unless both quiet programs have ended.
    scripted(QStringLiteral("bench_p"),
             QStringLiteral("for n in q1 q2; do [ -e \"$m/bench_$n\" ] || exit 5; done"),
             "widget.show();\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BENCH_JOBS"), QStringLiteral("2"));
    env.insert(QStringLiteral("BENCH_TIMEOUT"), QStringLiteral("20"));
    env.insert(QStringLiteral("BENCH_SOURCES"), _sources);
    const BenchRun r = run(env);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    for (const char* name : {"bench_q1", "bench_q2", "bench_p"})
        EXPECT_TRUE(ran(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(r.out.contains(QStringLiteral("2 programs side by side (2 at a time), then 1 one at a time and alone")))
        << r.out.toStdString();
}

// A program that paints and says every figure has a floor painting as much runs side by side; one
// that says so but also holds a figure to a limit in ms still runs alone.
TEST_F(RunBenchmarks, ProgramsThatPaintBesideTheirOwnFloorsRunSideBySideWhenTheySaySo) {
    const QByteArray painting = "// make bench: side by side\nwidget.show();\nbench::setTarget(state, \"BM_Bare\", 1.5);\n";
    for (const auto& [self, other] : {std::pair{"bench_q1", "bench_q2"}, std::pair{"bench_q2", "bench_q1"}})
        scripted(QString::fromLatin1(self),
                 QStringLiteral("touch \"$m/started_%1\"\nwhile [ ! -e \"$m/started_%2\" ]; do sleep 0.05; done")
                     .arg(QString::fromLatin1(self), QString::fromLatin1(other)),
                 painting);
    // It fails unless both side-by-side programs have ended.
    scripted(QStringLiteral("bench_p"),
             QStringLiteral("for n in q1 q2; do [ -e \"$m/bench_$n\" ] || exit 5; done"),
             "// make bench: side by side\nwidget.show();\nbench::setTimeTarget(state, 16);\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BENCH_JOBS"), QStringLiteral("2"));
    env.insert(QStringLiteral("BENCH_TIMEOUT"), QStringLiteral("20"));
    env.insert(QStringLiteral("BENCH_SOURCES"), _sources);
    const BenchRun r = run(env);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    for (const char* name : {"bench_q1", "bench_q2", "bench_p"})
        EXPECT_TRUE(ran(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(r.out.contains(QStringLiteral("2 programs side by side (2 at a time), then 1 one at a time and alone")))
        << r.out.toStdString();
}

// The side-by-side programs start longest first by the times of the last run, one not timed yet
// before all; the run leaves its own times for the next, keeping those of programs it did not run.
TEST_F(RunBenchmarks, SideBySideProgramsStartLongestFirstByTheLastRunsTimes) {
    for (const char* name : {"bench_q1", "bench_q2", "bench_q3", "bench_q4"})
        scripted(QString::fromLatin1(name), QString(), "bench::setFloor(state, \"BM_Raw\");\n");
    QFile record(_dir + QStringLiteral("/.run-times"));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write("3 bench_q1\n40 bench_q3\n12 bench_q4\n9 bench_gone\n");
    record.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BENCH_JOBS"), QStringLiteral("2"));
    env.insert(QStringLiteral("BENCH_TIMEOUT"), QStringLiteral("20"));
    env.insert(QStringLiteral("BENCH_SOURCES"), _sources);
    const BenchRun r = run(env);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    QStringList started;
    for (const QString& line : r.out.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("== "))) started << line.mid(3);
    EXPECT_EQ(started, (QStringList{QStringLiteral("bench_q2"), QStringLiteral("bench_q3"), QStringLiteral("bench_q4"),
                                    QStringLiteral("bench_q1")}))
        << r.out.toStdString();

    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    QMap<QString, int> took;
    for (const QByteArray& line : record.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        const QList<QByteArray> fields = line.split(' ');
        ASSERT_EQ(fields.size(), 2) << line.toStdString();
        bool number = false;
        took.insert(QString::fromUtf8(fields[1]), fields[0].toInt(&number));
        EXPECT_TRUE(number) << line.toStdString();
    }
    EXPECT_EQ(took.keys(), (QStringList{QStringLiteral("bench_gone"), QStringLiteral("bench_q1"), QStringLiteral("bench_q2"),
                                        QStringLiteral("bench_q3"), QStringLiteral("bench_q4")}));
    EXPECT_EQ(took.value(QStringLiteral("bench_gone")), 9);
    // The programs here end at once: this run's time replaced the 40 s of the last.
    EXPECT_LT(took.value(QStringLiteral("bench_q3")), 40);
}
