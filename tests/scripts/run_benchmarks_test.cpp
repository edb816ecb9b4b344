#include "support/qstring_print.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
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

    // A run that finds the programs' sources in the test's own folder.
    BenchRun runWithSources() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BENCH_SOURCES"), _sources);
        return run(env);
    }

    // The table's row of one benchmark of one program, empty when there is none.
    static QString tableRow(const BenchRun& r, const QString& program, const QString& name) {
        for (const QString& line : r.out.split(QLatin1Char('\n')))
            if (line.startsWith(program) && line.contains(QLatin1Char(' ') + name + QLatin1Char(' '))) return line;
        return QString();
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

namespace {

// One benchmark a stand-in program reports: its name, whether it painted, and the rest of its JSON
// object (label, counters).
struct StandInBenchmark {
    const char* name;
    bool painted;
    const char* json;
};

// A program that runs, as the library would, the benchmarks its --benchmark_filter names (an
// extended regex; a leading "-" runs the others), writes their results and the ones that painted,
// and notes each it ran with "free" or "alone" by the filter's sign. Its free part waits for
// `neighbour` to start, and starts it in turn; its other parts fail unless `neighbour` has ended.
QString standInBody(const std::vector<StandInBenchmark>& benchmarks, const QString& neighbour) {
    QString list;
    for (const StandInBenchmark& b : benchmarks)
        list += QStringLiteral("%1|%2|%3\n").arg(QString::fromLatin1(b.name)).arg(b.painted ? 1 : 0).arg(QString::fromLatin1(b.json));
    return QStringLiteral(R"(filter=''; out=''
for a in "$@"; do
    case "$a" in --benchmark_filter=*) filter="${a#--benchmark_filter=}" ;; --benchmark_out=*) out="${a#--benchmark_out=}" ;; esac
done
echo "$filter" >>"$m/filters"
re="$filter"; part=free
case "$re" in -*) re="${re#-}"; part=alone ;; '') part=whole ;; esac
if [ "$part" = free ]; then
    touch "$m/started_free"
    while [ ! -e "$m/started_%1" ]; do sleep 0.05; done
elif [ -e "$m/started_%1" ] && [ ! -e "$m/%1" ]; then
    exit 5
fi
: >"$ZELVORA_BENCH_PAINTED"
sep=''
printf '{"benchmarks": [' >"$out"
while IFS='|' read -r name painted json; do
    [ -n "$name" ] || continue
    if [ -n "$re" ]; then
        if printf '%s\n' "$name" | grep -Eq -- "$re"; then hit=1; else hit=''; fi
        if [ "$part" = alone ]; then if [ -n "$hit" ]; then hit=''; else hit=1; fi; fi
        [ -n "$hit" ] || continue
    fi
    echo "$part $name" >>"$m/ran"
    printf '%s{"name": "%s", "run_name": "%s", "run_type": "iteration", "real_time": 2, "time_unit": "ms"%s}' \
        "$sep" "$name" "$name" "$json" >>"$out"
    sep=','
    [ "$painted" = 1 ] && echo "$name" >>"$ZELVORA_BENCH_PAINTED"
done <<'LIST'
%2LIST
echo ']}' >>"$out")")
        .arg(neighbour, list);
}

QStringList linesOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

} // namespace

// A program that must run alone runs alone, the next time, only its benchmarks that painted or
// hold a figure to a time limit, with the floors they are measured against and the figures
// measured against those; its others run beside other programs. A changed source runs it whole.
TEST_F(RunBenchmarks, AProgramRunsAloneOnlyTheBenchmarksThatMustAndTheirFloors) {
    const std::vector<StandInBenchmark> benchmarks{
        {"BM_Frame/real_time", true, R"(, "label": "floor=BM_Bare target=2x")"},
        {"BM_Bare/real_time", false, ""},
        {"BM_Wait", false, R"(, "label": "target=16ms")"},
        {"BM_Stall", false, R"(, "label": "the floor: the same road; ui_stall_ms <= 50")"},
        {"BM_Added/iterations:5", false, R"(, "label": "target=floor+50ms floor=BM_Plain")"},
        {"BM_Plain/iterations:5", false, ""},
        {"BM_Budget", false, R"(, "budget_ms": 20)"},
        {"BM_Drops/iterations:1", false, R"(, "frame_drop_count": 3)"},
        {"BM_GlFrame2000", false, R"(, "label": "renderer: llvmpipe floor=BM_GlBare target=2x")"},
        {"BM_GlBare", false, ""},
        {"BM_Ratio/rare/50000", false, R"(, "label": "floor=BM_Raw/rare/50000,BM_Cli/rare/50000 target=1.1x", "worst_ui_gap_ms": 80)"},
        {"BM_Raw/rare/50000", false, ""},
        {"BM_Cli/rare/50000", false, ""},
        {"BM_Other", false, ""},
        // The sum of its own timeouts holds its limit beside neighbours, unless it paints.
        {"BM_Silent/iterations:1", false, R"(, "label": "one run bound=timers target=40000ms", "path_limits_ms": 36000)"},
        {"BM_SilentShown", true, R"(, "label": "bound=timers target=100ms")"},
    };
    const QStringList mustAlone{QStringLiteral("BM_Added/iterations:5"), QStringLiteral("BM_Bare/real_time"),
                                QStringLiteral("BM_Budget"),             QStringLiteral("BM_Drops/iterations:1"),
                                QStringLiteral("BM_Frame/real_time"),    QStringLiteral("BM_GlBare"),
                                QStringLiteral("BM_GlFrame2000"),
                                QStringLiteral("BM_Plain/iterations:5"), QStringLiteral("BM_SilentShown"),
                                QStringLiteral("BM_Stall"),              QStringLiteral("BM_Wait")};
    const QStringList free{QStringLiteral("BM_Cli/rare/50000"), QStringLiteral("BM_Other"),
                           QStringLiteral("BM_Ratio/rare/50000"), QStringLiteral("BM_Raw/rare/50000"),
                           QStringLiteral("BM_Silent/iterations:1")};
    const QByteArray source = "widget.show();\nbench::setTimeTarget(state, 16);\n";
    scripted(QStringLiteral("bench_p"), standInBody(benchmarks, QStringLiteral("bench_q")), source);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BENCH_JOBS"), QStringLiteral("2"));
    env.insert(QStringLiteral("BENCH_TIMEOUT"), QStringLiteral("20"));
    env.insert(QStringLiteral("BENCH_SOURCES"), _sources);
    const auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    const auto ranAs = [this](const QString& part) {
        QStringList names;
        for (const QString& line : linesOf(_marks + QStringLiteral("/ran")))
            if (line.startsWith(part + QLatin1Char(' '))) names << line.mid(part.size() + 1);
        names.sort();
        return names;
    };
    const auto clearMarks = [this] {
        QDir(_marks).removeRecursively();
        QDir().mkpath(_marks);
    };

    // Never timed: the whole program alone.
    BenchRun r = run(env);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_EQ(linesOf(_marks + QStringLiteral("/filters")), QStringList{QString()});
    QStringList all = mustAlone + free;
    EXPECT_EQ(ranAs(QStringLiteral("whole")), sorted(all));
    QStringList recordedFree;
    for (const QString& line : linesOf(_dir + QStringLiteral("/.run-split"))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        ASSERT_EQ(fields.size(), 4) << line.toStdString();
        EXPECT_EQ(fields[0], QStringLiteral("bench_p"));
        if (fields[2] == QStringLiteral("free")) recordedFree << fields[3];
    }
    EXPECT_EQ(sorted(recordedFree), free);

    // Its free part runs beside another program (each waits for the other to start), the rest
    // after that program has ended; every figure finds its floor in its own part.
    clearMarks();
    scripted(QStringLiteral("bench_q"),
             QStringLiteral("touch \"$m/started_bench_q\"\nwhile [ ! -e \"$m/started_free\" ]; do sleep 0.05; done"),
             "bench::setFloor(state, \"BM_Raw\");\n");
    r = run(env);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_EQ(linesOf(_marks + QStringLiteral("/filters")).size(), 2);
    EXPECT_EQ(ranAs(QStringLiteral("free")), free);
    EXPECT_EQ(ranAs(QStringLiteral("alone")), mustAlone);
    EXPECT_TRUE(ran(QStringLiteral("bench_q")));
    EXPECT_FALSE(r.out.contains(QStringLiteral("NO FLOOR"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("2 programs side by side (2 at a time), then 1 one at a time and alone")))
        << r.out.toStdString();

    // A changed source: whole and alone again, whatever the record says.
    clearMarks();
    QFile::remove(_dir + QStringLiteral("/bench_q"));
    QFile src(_sources + QStringLiteral("/bench_p.cpp"));
    ASSERT_TRUE(src.open(QIODevice::Append));
    src.write("// and one more figure\n");
    src.close();
    r = run(env);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_EQ(linesOf(_marks + QStringLiteral("/filters")), QStringList{QString()});
    EXPECT_EQ(ranAs(QStringLiteral("whole")), sorted(all));
}

// A limit in ms written only into a label or a counter keeps a program that does not paint alone.
TEST_F(RunBenchmarks, LimitsWrittenInLabelsOrCountersKeepAProgramAlone) {
    for (const auto& [self, other] : {std::pair{"bench_q1", "bench_q2"}, std::pair{"bench_q2", "bench_q1"}})
        scripted(QString::fromLatin1(self),
                 QStringLiteral("touch \"$m/started_%1\"\nwhile [ ! -e \"$m/started_%2\" ]; do sleep 0.05; done")
                     .arg(QString::fromLatin1(self), QString::fromLatin1(other)),
                 "bench::setTarget(state, \"BM_Raw\", 1.2);\nstate.counters[\"worst_ui_gap_ms\"] = gap;\n");
    const std::vector<std::pair<const char*, QByteArray>> limited{
        {"bench_l1", "bench::setFloor(state, \"BM_Road/0\", \"ui_stall_ms <= 50\");\n"},
        {"bench_l2", "state.counters[\"budget_ms\"] = 20;\n"},
        {"bench_l3", "bench::setFloor(state, \"BM_Reload\", \"target=floor+50ms\");\n"},
        {"bench_l4", "state.counters[\"path_limits_ms\"] = kPathSumMs;\n"},
    };
    // Each fails unless both side-by-side programs have ended.
    for (const auto& [name, source] : limited)
        scripted(QString::fromLatin1(name), QStringLiteral("for n in q1 q2; do [ -e \"$m/bench_$n\" ] || exit 5; done"),
                 source);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BENCH_JOBS"), QStringLiteral("2"));
    env.insert(QStringLiteral("BENCH_TIMEOUT"), QStringLiteral("20"));
    env.insert(QStringLiteral("BENCH_SOURCES"), _sources);
    const BenchRun r = run(env);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    for (const char* name : {"bench_q1", "bench_q2", "bench_l1", "bench_l2", "bench_l3", "bench_l4"})
        EXPECT_TRUE(ran(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(r.out.contains(QStringLiteral("2 programs side by side (2 at a time), then 4 one at a time and alone")))
        << r.out.toStdString();
}

// A part that wrote gigabytes in its last run runs alone when it wrote them fast or its time is not
// known; as many spread over minutes, or a fast part of less, runs side by side.
TEST_F(RunBenchmarks, APartThatWroteGigabytesFastRunsAloneAndOneThatSpreadThemSideBySide) {
    for (const auto& [self, other] : {std::pair{"bench_spread", "bench_small"}, std::pair{"bench_small", "bench_spread"}})
        scripted(QString::fromLatin1(self),
                 QStringLiteral("touch \"$m/started_%1\"\nwhile [ ! -e \"$m/started_%2\" ]; do sleep 0.05; done")
                     .arg(QString::fromLatin1(self), QString::fromLatin1(other)),
                 "bench::setFloor(state, \"BM_Raw\");\n");
    // Each fails unless both side-by-side programs have ended.
    for (const char* name : {"bench_flood", "bench_untimed"})
        scripted(QString::fromLatin1(name), QStringLiteral("for n in spread small; do [ -e \"$m/bench_$n\" ] || exit 5; done"),
                 "bench::setFloor(state, \"BM_Raw\");\n");
    QFile times(_dir + QStringLiteral("/.run-times"));
    ASSERT_TRUE(times.open(QIODevice::WriteOnly));
    times.write("90 bench_spread\n2 bench_small\n10 bench_flood\n");
    times.close();
    QFile writes(_dir + QStringLiteral("/.run-writes"));
    ASSERT_TRUE(writes.open(QIODevice::WriteOnly));
    // 3 GiB: over 90 s 36 MB a second, over 10 s 322; 1 GiB over 2 s.
    writes.write("3221225472 bench_spread\n1073741824 bench_small\n3221225472 bench_flood\n3221225472 bench_untimed\n");
    writes.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BENCH_JOBS"), QStringLiteral("2"));
    env.insert(QStringLiteral("BENCH_TIMEOUT"), QStringLiteral("20"));
    env.insert(QStringLiteral("BENCH_SOURCES"), _sources);
    const BenchRun r = run(env);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    for (const char* name : {"bench_spread", "bench_small", "bench_flood", "bench_untimed"})
        EXPECT_TRUE(ran(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(r.out.contains(QStringLiteral("2 programs side by side (2 at a time), then 2 one at a time and alone")))
        << r.out.toStdString();
}

// Side by side by default: a quarter of the cores, rounded; on two cores every program alone.
TEST_F(RunBenchmarks, TheDefaultJobsAreAQuarterOfTheCoresRounded) {
    for (const char* name : {"bench_q1", "bench_q2"})
        scripted(QString::fromLatin1(name), QString(), "bench::setFloor(state, \"BM_Raw\");\n");
    const QString bin = _root.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    for (const auto& [cores, said] : std::vector<std::pair<int, const char*>>{
             {13, "2 programs side by side (3 at a time), then 0 one at a time and alone"},
             {11, "2 programs side by side (3 at a time), then 0 one at a time and alone"},
             {6, "2 programs side by side (2 at a time), then 0 one at a time and alone"},
             {2, "0 programs side by side (1 at a time), then 2 one at a time and alone"},
         }) {
        QFile nproc(bin + QStringLiteral("/nproc"));
        ASSERT_TRUE(nproc.open(QIODevice::WriteOnly | QIODevice::Truncate));
        nproc.write(QByteArray("#!/bin/sh\necho ") + QByteArray::number(cores) + "\n");
        nproc.close();
        nproc.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("BENCH_TIMEOUT"), QStringLiteral("20"));
        env.insert(QStringLiteral("BENCH_SOURCES"), _sources);
        const BenchRun r = run(env);
        EXPECT_EQ(r.exitCode, 0) << cores << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromLatin1(said))) << cores << r.out.toStdString();
    }
}

// A limit written as the floor's time plus some ms holds the figure to that sum in the table.
TEST_F(RunBenchmarks, ALimitAboveTheFloorMarksOnlyTheFiguresPastIt) {
    const QString body = QStringLiteral(R"(for a in "$@"; do case "$a" in --benchmark_out=*) out="${a#--benchmark_out=}" ;; esac; done
: >"$ZELVORA_BENCH_PAINTED"
cat >"$out" <<'JSON'
{"benchmarks": [
{"name": "BM_Floor", "run_name": "BM_Floor", "run_type": "iteration", "real_time": 10, "time_unit": "ms"},
{"name": "BM_Within", "run_name": "BM_Within", "run_type": "iteration", "real_time": 55, "time_unit": "ms", "label": "floor=BM_Floor target=floor+50ms"},
{"name": "BM_Past", "run_name": "BM_Past", "run_type": "iteration", "real_time": 70, "time_unit": "ms", "label": "floor=BM_Floor target=floor+50ms"}
]}
JSON)");
    scripted(QStringLiteral("bench_plus"), body, "bench::setFloor(state, \"BM_Floor\", \"target=floor+50ms\");\n");
    const BenchRun r = runWithSources();
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    const auto row = [&r](const QString& name) { return tableRow(r, QStringLiteral("bench_plus"), name); };
    EXPECT_TRUE(row(QStringLiteral("BM_Within")).contains(QStringLiteral("<=floor+50 ms"))) << r.out.toStdString();
    EXPECT_FALSE(row(QStringLiteral("BM_Within")).contains(QStringLiteral("OVER"))) << r.out.toStdString();
    EXPECT_TRUE(row(QStringLiteral("BM_Past")).contains(QStringLiteral("OVER"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("3 figures, 1 over target"))) << r.out.toStdString();
}

// A measure per byte of input is held to the limit its label writes, by its counter's value.
TEST_F(RunBenchmarks, APerInputCounterPastTheLimitOfItsLabelIsOver) {
    const QString body = QStringLiteral(R"(for a in "$@"; do case "$a" in --benchmark_out=*) out="${a#--benchmark_out=}" ;; esac; done
: >"$ZELVORA_BENCH_PAINTED"
cat >"$out" <<'JSON'
{"benchmarks": [
{"name": "BM_Floor", "run_name": "BM_Floor", "run_type": "iteration", "real_time": 10, "time_unit": "ms"},
{"name": "BM_Within", "run_name": "BM_Within", "run_type": "iteration", "real_time": 12, "time_unit": "ms", "rss_per_input": 3.9, "label": "floor=BM_Floor ui_stall_ms <= 50, rss_per_input <= 4"},
{"name": "BM_AtIt", "run_name": "BM_AtIt", "run_type": "iteration", "real_time": 12, "time_unit": "ms", "rss_per_input": 4, "label": "floor=BM_Floor rss_per_input <= 4"},
{"name": "BM_Past", "run_name": "BM_Past", "run_type": "iteration", "real_time": 12, "time_unit": "ms", "rss_per_input": 4.03, "label": "floor=BM_Floor ui_stall_ms <= 50, rss_per_input <= 4"},
{"name": "BM_PastAHalf", "run_name": "BM_PastAHalf", "run_type": "iteration", "real_time": 12, "time_unit": "ms", "heap_per_input": 2.6, "label": "heap_per_input<=2.5"},
{"name": "BM_NoLimit", "run_name": "BM_NoLimit", "run_type": "iteration", "real_time": 12, "time_unit": "ms", "rss_per_input": 9, "label": "floor=BM_Floor ui_stall_ms <= 50"}
]}
JSON)");
    scripted(QStringLiteral("bench_memory"), body, "bench::setFloor(state, \"BM_Floor\", \"rss_per_input <= 4\");\n");
    const BenchRun r = runWithSources();
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    const struct {
        const char* name;
        const char* target;
        bool over;
    } cases[] = {
        {"BM_Within", "rss_per_input<=4", false},  {"BM_AtIt", "rss_per_input<=4", false},
        {"BM_Past", "rss_per_input<=4", true},     {"BM_PastAHalf", "heap_per_input<=2.5", true},
        {"BM_NoLimit", nullptr, false},
    };
    for (const auto& c : cases) {
        const QString line = tableRow(r, QStringLiteral("bench_memory"), QString::fromLatin1(c.name));
        ASSERT_FALSE(line.isEmpty()) << c.name << "\n" << r.out.toStdString();
        if (c.target) EXPECT_TRUE(line.contains(QString::fromLatin1(c.target))) << line.toStdString();
        else EXPECT_FALSE(line.contains(QStringLiteral("per_input"))) << line.toStdString();
        EXPECT_EQ(line.contains(QStringLiteral("OVER")), c.over) << line.toStdString();
    }
}

// A gesture's worst frame is what its targets hold, against its floor's worst frame when the floor
// has one and the floor's time when it has not; a benchmark without a worst frame keeps its time.
TEST_F(RunBenchmarks, AGesturesTargetsHoldItsWorstFrame) {
    const QString body = QStringLiteral(R"(for a in "$@"; do case "$a" in --benchmark_out=*) out="${a#--benchmark_out=}" ;; esac; done
: >"$ZELVORA_BENCH_PAINTED"
cat >"$out" <<'JSON'
{"benchmarks": [
{"name": "BM_Bare", "run_name": "BM_Bare", "run_type": "iteration", "real_time": 2, "time_unit": "ms", "worst_ms": 6},
{"name": "BM_Plain", "run_name": "BM_Plain", "run_type": "iteration", "real_time": 5, "time_unit": "ms"},
{"name": "BM_MeanWithinWorstPast", "run_name": "BM_MeanWithinWorstPast", "run_type": "iteration", "real_time": 9, "time_unit": "ms", "worst_ms": 21, "label": "target=16ms"},
{"name": "BM_WorstWithin", "run_name": "BM_WorstWithin", "run_type": "iteration", "real_time": 9, "time_unit": "ms", "worst_ms": 15, "label": "target=16ms"},
{"name": "BM_AgainstTheFloorsWorst", "run_name": "BM_AgainstTheFloorsWorst", "run_type": "iteration", "real_time": 5, "time_unit": "ms", "worst_ms": 11, "label": "floor=BM_Bare target=2x"},
{"name": "BM_PastTheFloorsWorst", "run_name": "BM_PastTheFloorsWorst", "run_type": "iteration", "real_time": 3, "time_unit": "ms", "worst_ms": 13, "label": "floor=BM_Bare target=2x"},
{"name": "BM_AgainstAFloorsTime", "run_name": "BM_AgainstAFloorsTime", "run_type": "iteration", "real_time": 6, "time_unit": "ms", "worst_ms": 11, "label": "floor=BM_Plain target=2x"},
{"name": "BM_NoWorst", "run_name": "BM_NoWorst", "run_type": "iteration", "real_time": 15, "time_unit": "ms", "label": "target=16ms"}
]}
JSON)");
    scripted(QStringLiteral("bench_gesture"), body, "bench::setTarget(state, \"BM_Bare\", 2, 16);\n");
    const BenchRun r = runWithSources();
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    const auto row = [&r](const QString& name) { return tableRow(r, QStringLiteral("bench_gesture"), name); };
    const struct {
        const char* name;
        bool over;
        const char* ratio;
    } cases[] = {
        {"BM_MeanWithinWorstPast", true, nullptr},
        {"BM_WorstWithin", false, nullptr},
        {"BM_AgainstTheFloorsWorst", false, "1.83x"},
        {"BM_PastTheFloorsWorst", true, "2.17x"},
        {"BM_AgainstAFloorsTime", true, "2.20x"},
        {"BM_NoWorst", false, nullptr},
    };
    for (const auto& c : cases) {
        const QString line = row(QString::fromLatin1(c.name));
        ASSERT_FALSE(line.isEmpty()) << c.name << "\n" << r.out.toStdString();
        EXPECT_EQ(line.contains(QStringLiteral("OVER")), c.over) << line.toStdString();
        if (c.ratio) EXPECT_TRUE(line.contains(QString::fromLatin1(c.ratio))) << line.toStdString();
    }
    EXPECT_TRUE(r.out.contains(QStringLiteral("8 figures, 3 over target"))) << r.out.toStdString();
}

// A figure that timed one of its floors in its own repetitions is held to the median of its paired
// ratios, not to the ratio of its median to that floor's own row, which a slow stretch of the
// machine may have met and the figure not (or the other way); a faster floor of its label still
// counts, and a label that names a paired floor without its counters keeps the plain ratio.
TEST_F(RunBenchmarks, AFigurePairedWithItsFloorIsHeldToThePairedRatio) {
    const QString body = QStringLiteral(R"(for a in "$@"; do case "$a" in --benchmark_out=*) out="${a#--benchmark_out=}" ;; esac; done
: >"$ZELVORA_BENCH_PAINTED"
cat >"$out" <<'JSON'
{"benchmarks": [
{"name": "BM_Raw", "run_name": "BM_Raw", "run_type": "iteration", "real_time": 8, "time_unit": "ms"},
{"name": "BM_SlowRaw", "run_name": "BM_SlowRaw", "run_type": "iteration", "real_time": 20, "time_unit": "ms"},
{"name": "BM_Cli", "run_name": "BM_Cli", "run_type": "iteration", "real_time": 30, "time_unit": "ms"},
{"name": "BM_QuickCli", "run_name": "BM_QuickCli", "run_type": "iteration", "real_time": 5, "time_unit": "ms"},
{"name": "BM_PairedWithin", "run_name": "BM_PairedWithin", "run_type": "iteration", "real_time": 11, "time_unit": "ms", "paired_floor_ms": 10.4, "paired_ratio": 1.05, "label": "paired=BM_Raw floor=BM_Raw,BM_Cli target=1.1x"},
{"name": "BM_PairedPast", "run_name": "BM_PairedPast", "run_type": "iteration", "real_time": 11, "time_unit": "ms", "paired_floor_ms": 9.2, "paired_ratio": 1.2, "label": "paired=BM_SlowRaw floor=BM_SlowRaw,BM_Cli target=1.1x"},
{"name": "BM_PairedBesideAFasterFloor", "run_name": "BM_PairedBesideAFasterFloor", "run_type": "iteration", "real_time": 11, "time_unit": "ms", "paired_floor_ms": 10.8, "paired_ratio": 1.02, "label": "paired=BM_Raw floor=BM_Raw,BM_QuickCli target=1.1x"},
{"name": "BM_PairedWithoutCounters", "run_name": "BM_PairedWithoutCounters", "run_type": "iteration", "real_time": 11, "time_unit": "ms", "label": "paired=BM_Raw floor=BM_Raw,BM_Cli target=1.1x"}
]}
JSON)");
    scripted(QStringLiteral("bench_paired"), body, "bench::setTarget(state, \"BM_Raw,BM_Cli\", 1.1);\n");
    const BenchRun r = runWithSources();
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    const struct {
        const char* name;
        const char* ratio;
        const char* floorMs;
        bool over;
    } cases[] = {
        {"BM_PairedWithin", "1.05x", "10.4", false},
        {"BM_PairedPast", "1.20x", "9.2", true},
        {"BM_PairedBesideAFasterFloor", "2.20x", "5", true},
        {"BM_PairedWithoutCounters", "1.38x", "8", true},
    };
    for (const auto& c : cases) {
        const QString line = tableRow(r, QStringLiteral("bench_paired"), QString::fromLatin1(c.name));
        ASSERT_FALSE(line.isEmpty()) << c.name << "\n" << r.out.toStdString();
        const QStringList cells = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // program, benchmark, ms, floor ms, ratio, target[, OVER]
        ASSERT_GE(cells.size(), 6) << line.toStdString();
        EXPECT_EQ(cells[3], QString::fromLatin1(c.floorMs)) << line.toStdString();
        EXPECT_EQ(cells[4], QString::fromLatin1(c.ratio)) << line.toStdString();
        EXPECT_EQ(line.contains(QStringLiteral("OVER")), c.over) << line.toStdString();
    }
}

// A gesture's benchmark that held three whole gestures in a repetition runs alone once the next
// time, after the program's other alone benchmarks; one with fewer gestures keeps its three runs,
// and the table still holds each figure to its floor.
TEST_F(RunBenchmarks, AGestureOfThreeWholeGesturesRunsAloneOnce) {
    const QString body = QStringLiteral(R"(filter=''; out=''; reps=''
for a in "$@"; do
    case "$a" in
        --benchmark_filter=*) filter="${a#--benchmark_filter=}" ;;
        --benchmark_out=*) out="${a#--benchmark_out=}" ;;
        --benchmark_repetitions=*) reps="${a#--benchmark_repetitions=}" ;;
    esac
done
echo "$reps $filter" >>"$m/calls"
re="$filter"; negate=''
case "$re" in -*) re="${re#-}"; negate=1 ;; esac
: >"$ZELVORA_BENCH_PAINTED"
sep=''
printf '{"benchmarks": [' >"$out"
while IFS='|' read -r name painted json; do
    [ -n "$name" ] || continue
    if [ -n "$re" ]; then
        if printf '%s\n' "$name" | grep -Eq -- "$re"; then hit=1; else hit=''; fi
        if [ -n "$negate" ]; then if [ -n "$hit" ]; then hit=''; else hit=1; fi; fi
        [ -n "$hit" ] || continue
    fi
    printf '%s{"name": "%s", "run_name": "%s", "run_type": "iteration", "real_time": 2, "time_unit": "ms"%s}' \
        "$sep" "$name" "$name" "$json" >>"$out"
    sep=','
    [ "$painted" = 1 ] && echo "$name" >>"$ZELVORA_BENCH_PAINTED"
done <<'LIST'
BM_Swipe/iterations:180/real_time|1|, "worst_ms": 9, "gestures": 3, "label": "floor=BM_BareSwipe target=2x"
BM_BareSwipe/iterations:180/real_time|1|, "worst_ms": 6, "gestures": 3
BM_Short/real_time|1|, "worst_ms": 4, "gestures": 1, "label": "target=16ms"
BM_Quiet|0|
LIST
echo ']}' >>"$out")");
    scripted(QStringLiteral("bench_swipe"), body, "widget.show();\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BENCH_JOBS"), QStringLiteral("2"));
    env.insert(QStringLiteral("BENCH_TIMEOUT"), QStringLiteral("20"));
    env.insert(QStringLiteral("BENCH_SOURCES"), _sources);

    BenchRun r = run(env);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_EQ(linesOf(_marks + QStringLiteral("/calls")), QStringList{QStringLiteral("3 ")});
    QMap<QString, QString> recorded;
    for (const QString& line : linesOf(_dir + QStringLiteral("/.run-split"))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        ASSERT_EQ(fields.size(), 4) << line.toStdString();
        recorded.insert(fields[3], fields[2]);
    }
    const QMap<QString, QString> classes{{QStringLiteral("BM_BareSwipe/iterations:180/real_time"), QStringLiteral("gesture")},
                                         {QStringLiteral("BM_Quiet"), QStringLiteral("free")},
                                         {QStringLiteral("BM_Short/real_time"), QStringLiteral("alone")},
                                         {QStringLiteral("BM_Swipe/iterations:180/real_time"), QStringLiteral("gesture")}};
    EXPECT_EQ(recorded, classes);

    QFile::remove(_marks + QStringLiteral("/calls"));
    r = run(env);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    const QString gestures = QStringLiteral("BM_BareSwipe/iterations:180/real_time|BM_Swipe/iterations:180/real_time");
    const QStringList calls = linesOf(_marks + QStringLiteral("/calls"));
    ASSERT_EQ(calls.size(), 3) << calls.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(calls[0], QStringLiteral("3 ^(BM_Quiet)$"));
    EXPECT_EQ(calls[1], QStringLiteral("3 -^(BM_Quiet|%1)$").arg(gestures));
    EXPECT_EQ(calls[2], QStringLiteral("1 ^(%1)$").arg(gestures));
    const QString row = tableRow(r, QStringLiteral("bench_swipe"), QStringLiteral("BM_Swipe"));
    EXPECT_TRUE(row.contains(QStringLiteral("1.50x"))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("NO FLOOR"))) << r.out.toStdString();

    // A program of gestures alone runs once, whole.
    QFile::remove(_dir + QStringLiteral("/bench_swipe"));
    QString only = body;
    only.replace(QRegularExpression(QStringLiteral("\nBM_Short[^\n]*\nBM_Quiet[^\n]*")), QString());
    scripted(QStringLiteral("bench_gestures"), only, "widget.show();\n");
    QFile::remove(_marks + QStringLiteral("/calls"));
    ASSERT_EQ(run(env).exitCode, 0);
    QFile::remove(_marks + QStringLiteral("/calls"));
    r = run(env);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_EQ(linesOf(_marks + QStringLiteral("/calls")), QStringList{QStringLiteral("1 ")}) << r.out.toStdString();
}
