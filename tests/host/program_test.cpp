#include "single_instance_lock.h"
#include "support/temp_home.h"
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>
#include <csignal>

namespace {

// The built program, copied into a folder of its own so that what lies next to it is the test's.
void copyTheBuiltProgram(const QString& program) {
    const QString built = zelvora::test::buildDir() + QStringLiteral("/Zelvora");
    ASSERT_TRUE(QFile::exists(built)) << "build the Zelvora target first";
    ASSERT_TRUE(QFile::copy(built, program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// The environment a start gets here: offscreen, with `home` for its HOME and no data folder of the
// machine's own.
QProcessEnvironment programEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    return env;
}

// The built program started with `env` and run until it says its first content is out; what it
// wrote to its standard output until then goes to `output` when given.
void startToFirstContent(QProcess& p, const QString& program, QProcessEnvironment env,
                         QByteArray* output = nullptr) {
    env.insert(QStringLiteral("ZELVORA_FIRST_CONTENT"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(program, {});
    ASSERT_TRUE(p.waitForStarted(30000));
    QByteArray out;
    while (!out.contains("first content ") && p.state() == QProcess::Running) {
        p.waitForReadyRead(1000);
        out += p.readAllStandardOutput();
    }
    if (output) *output = out;
    ASSERT_TRUE(out.contains("first content ")) << out.constData();
}

struct ProgramCase {
    const char* name;
    bool makeDataFolder;
    bool writeBrokenAppFile;
};
void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramWithoutEngineTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramWithoutEngineTest, ExitsWithOne) {
    const ProgramCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("Zelvora"));
    ASSERT_NO_FATAL_FAILURE(copyTheBuiltProgram(program));
    if (c.makeDataFolder) {
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("data")));
    }
    if (c.writeBrokenAppFile) {
        QFile f(folder.filePath(QStringLiteral("data/libapp.so")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x7f"
                "ELF but nothing more");
    }

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), folder.path());
    p.setProcessEnvironment(env);
    p.start(program, {QStringLiteral("a"), QStringLiteral("말씀")});
    ASSERT_TRUE(p.waitForFinished(30000)) << "the program kept running without its application";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("[HOST] start: failed="));
}

// A second copy ends before it shows a window or loads its application: with the first copy's
// lock held, even a program without its application ends at once, with 0 and nothing said.
TEST(Program, ASecondCopyEndsBeforeItLoadsItsApplication) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("Zelvora"));
    ASSERT_NO_FATAL_FAILURE(copyTheBuiltProgram(program));
    const QString home = folder.filePath(QStringLiteral("home"));
    // Where the running copy keeps its lock: the application's support folder under this home.
    ASSERT_TRUE(zelvora::takeSingleInstanceLock(home + QStringLiteral("/.local/share/com.Vantrel/Zelvora/Morwen_Desktop")));

    QProcess p;
    QProcessEnvironment env = programEnvironment(home);
    p.setProcessEnvironment(env);
    p.start(program, {});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    EXPECT_FALSE(p.readAllStandardError().contains("[HOST]"));
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}

// The media and network-discovery libraries the plug-ins use (libav, libmpv, Avahi: some two hundred
// libraries with what they bring) are opened at their first use, not loaded with the program; so
// are the application's engines that the first screen never uses (the ellipsoid's distances, the
// SVG renderer, the credential store, GL surfaces), whose libraries the application library's
// load would otherwise map and bind before the first screen.
TEST(Program, StartsToItsFirstContentWithoutTheMediaAndDiscoveryLibraries) {
    const QString program = zelvora::test::buildDir() + QStringLiteral("/Zelvora");
    ASSERT_TRUE(QFile::exists(program)) << "build the Zelvora target first";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess p;
    QProcessEnvironment env = programEnvironment(home.path());
    ASSERT_NO_FATAL_FAILURE(startToFirstContent(p, program, env));
    QFile maps(QStringLiteral("/proc/%1/maps").arg(p.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    p.kill();
    p.waitForFinished(30000);
    ASSERT_TRUE(mapped.contains("libQt6Widgets")) << "the maps were not the program's";
    for (const char* library : {"libavcodec.so", "libavdevice.so", "libmpv.so", "libavahi-client.so", "libGeographicLib.so",
                                "libQt6Svg.so", "libqt6keychain.so", "libQt6OpenGLWidgets.so"})
        EXPECT_FALSE(mapped.contains(library)) << library << " was loaded at start";
}

// fontconfig's configuration is read once to the first content: by the font worker, as it reads
// the font database that the UI thread's fonts then use. A reading begun elsewhere, not through
// when the font database asked for it, would have it read a second time beside it (fontconfig
// tells each file it loads when asked to).
TEST(Program, ReadsTheFontConfigurationOnceToItsFirstContent) {
    const QString program = zelvora::test::buildDir() + QStringLiteral("/Zelvora");
    ASSERT_TRUE(QFile::exists(program)) << "build the Zelvora target first";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess p;
    QProcessEnvironment env = programEnvironment(home.path());
    env.insert(QStringLiteral("FC_DEBUG"), QStringLiteral("1024"));
    QByteArray output;
    ASSERT_NO_FATAL_FAILURE(startToFirstContent(p, program, env, &output));
    p.kill();
    p.waitForFinished(30000);
    const QList<QByteArray> lines = output.split('\n');
    // The first file loaded is the configuration's root; each reading starts with it.
    QByteArray root;
    int readings = 0;
    for (const QByteArray& line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith("Loading config file from ") || trimmed.endsWith(" done")) continue;
        if (root.isEmpty()) root = trimmed;
        if (trimmed == root) ++readings;
    }
    ASSERT_FALSE(root.isEmpty()) << "fontconfig told no file it loaded";
    EXPECT_EQ(readings, 1) << root.constData();
}

// Asked for them, the program writes its launch marks once its first content is out, one line of
// "step milliseconds-since-the-epoch" pairs that the launch benchmark lays beside the bare
// window's: every step there, each chain of steps in the order it runs, and all on the clock the
// benchmark stamps the launch with.
TEST(Program, WritesItsLaunchMarksInTheOrderOfItsStepsWhenAsked) {
    const QString program = zelvora::test::buildDir() + QStringLiteral("/Zelvora");
    ASSERT_TRUE(QFile::exists(program)) << "build the Zelvora target first";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess p;
    QProcessEnvironment env = programEnvironment(home.path());
    env.insert(QStringLiteral("ZELVORA_LAUNCH_MARKS"), QStringLiteral("1"));
    const double launched = double(QDateTime::currentMSecsSinceEpoch());
    ASSERT_NO_FATAL_FAILURE(startToFirstContent(p, program, env));
    QByteArray err;
    while (!err.contains("launch marks: ") && p.state() == QProcess::Running) {
        p.waitForReadyRead(1000);
        err += p.readAllStandardError();
    }
    // The whole line: it ends with its newline.
    while (err.contains("launch marks: ") && !err.mid(err.indexOf("launch marks: ")).contains('\n') &&
           p.state() == QProcess::Running) {
        p.waitForReadyRead(1000);
        err += p.readAllStandardError();
    }
    const double seen = double(QDateTime::currentMSecsSinceEpoch());
    p.kill();
    p.waitForFinished(30000);
    const qsizetype from = err.indexOf("launch marks: ");
    ASSERT_GE(from, 0) << err.constData();
    const QByteArray line = err.mid(from + 14, err.indexOf('\n', from) - from - 14);
    QHash<QByteArray, double> at;
    for (const QByteArray& pair : line.split(',')) {
        const QByteArray mark = pair.trimmed();
        const qsizetype space = mark.lastIndexOf(' ');
        ASSERT_GT(space, 0) << mark.constData();
        bool ok = false;
        const double ms = mark.mid(space + 1).toDouble(&ok);
        ASSERT_TRUE(ok) << mark.constData();
        // A mark of this launch: the clock is the wall clock, the benchmark's.
        EXPECT_GE(ms, launched - 1) << mark.constData();
        EXPECT_LE(ms, seen + 1) << mark.constData();
        EXPECT_FALSE(at.contains(mark.left(space))) << "marked twice: " << mark.constData();
        at.insert(mark.left(space), ms);
    }
    const QList<QList<QByteArray>> chains = {
        // The UI thread's steps.
        {"main", "application", "lock", "interface family", "font steps", "frame theme", "accessibility", "shown",
         "wait steps", "library", "view", "first content out"},
        {"application", "exposed", "first content out"},
        // The loader's worker, started after the accessibility bridge. The application's reads
        // begun there are through before the UI thread goes on to the start-up, which reads the
        // same services unguarded.
        {"accessibility", "library load", "library loaded", "read ahead", "library"},
        // The session bus's worker.
        {"application", "session bus"},
        // The font worker, started after the application's lock.
        {"lock", "font list"},
    };
    for (const QList<QByteArray>& chain : chains) {
        for (qsizetype i = 0; i < chain.size(); ++i) {
            ASSERT_TRUE(at.contains(chain[i])) << "no mark " << chain[i].constData() << " in " << line.constData();
            if (i > 0) {
                EXPECT_LE(at[chain[i - 1]], at[chain[i]]) << chain[i - 1].constData() << " after " << chain[i].constData();
            }
        }
    }
}

// A desktop's log-out, a terminal's Ctrl+C or hang-up end the program as closing its window does:
// what waits for the quit runs (the preferences folded into their file, the private temporary
// folder removed) and it ends with 0, not killed by the signal.
class ProgramSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(ProgramSignalTest, EndsAsClosingTheWindowDoes) {
    const QString program = zelvora::test::buildDir() + QStringLiteral("/Zelvora");
    ASSERT_TRUE(QFile::exists(program)) << "build the Zelvora target first";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString home = folder.filePath(QStringLiteral("home"));
    const QString temp = folder.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QDir().mkpath(temp));
    QProcess p;
    QProcessEnvironment env = programEnvironment(home);
    env.insert(QStringLiteral("TMPDIR"), temp);
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    ASSERT_NO_FATAL_FAILURE(startToFirstContent(p, program, env));
    // The private temporary folder is made at first use; make sure this start has one to remove.
    QStringList made;
    while (made.isEmpty() && p.state() == QProcess::Running) {
        made = QDir(temp).entryList({QStringLiteral("Zelvora-*")}, QDir::Dirs);
        if (made.isEmpty()) p.waitForReadyRead(100);
    }
    ::kill(static_cast<pid_t>(p.processId()), GetParam());
    ASSERT_TRUE(p.waitForFinished(60000)) << "the program kept running after the signal";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << p.readAllStandardError().constData();
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_FALSE(made.isEmpty()) << "the start made no private temporary folder";
    EXPECT_TRUE(QDir(temp).entryList({QStringLiteral("Zelvora-*")}, QDir::Dirs).isEmpty());
    // Folded at the quit, the preferences' journal holds nothing more (unhandled, it keeps the start's changes).
    QDirIterator journal(home, {QStringLiteral("shared_preferences.json.journal")}, QDir::Files,
                         QDirIterator::Subdirectories);
    while (journal.hasNext()) EXPECT_EQ(QFileInfo(journal.next()).size(), 0) << journal.filePath().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM  ? "Term"
                                                : info.param == SIGINT ? "Interrupt"
                                                                       : "HangUp");
                         });

INSTANTIATE_TEST_SUITE_P(Cases, ProgramWithoutEngineTest,
                         ::testing::Values(ProgramCase{"NoDataFolder", false, false},
                                           ProgramCase{"NoAppFile", true, false},
                                           ProgramCase{"BrokenAppFile", true, true}),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
