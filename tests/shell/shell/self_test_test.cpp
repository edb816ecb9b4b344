/*
 * Runs the self-test probes in this process and checks the text lines they write, one to a probe
 * with an end line after them. Two cases take the line format and the single-probe runner alone;
 * the other three run the whole list through runAll and read lines back by probe name. What the
 * probes meet is set up first: a FakeBluetooth in the process-wide PluginRegistry, or none, and
 * options that point the network probes at loopback. The registry outlives a case, so those three
 * clear it before they run.
 */
#include "platform/bluetooth_plugin.h"
#include "platform/plugin_registry.h"
#include "platform/standard_folders.h"
#include "services/shell/self_test.h"
#include "support/temp_home.h"
#include "support/refused_port.h"

#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <QHash>
#include <functional>
#include <optional>
#include <vector>

using namespace zelvora;

namespace {

// Answers Unknown for the first `unknownReads` reads, then its state.
class FakeBluetooth : public BluetoothPlugin {
  public:
    FakeBluetooth(BleAdapterState central, BleAdapterState peripheral, int unknownReads)
        : _central(central), _peripheral(peripheral), _unknownReads(unknownReads) {}
    BleAdapterState centralState() override { return read(_central); }
    BleAdapterState peripheralState() override { return read(_peripheral); }

  private:
    BleAdapterState read(BleAdapterState s) {
        // Both states draw on the one count, so a central read uses up an Unknown that a
        // peripheral read would have got. With 3 in the full run, bluetooth_state still answers
        // unknown, bluetooth_state_wait reads until the count is spent and gets poweredOff, and
        // ble_peripheral then sees unsupported at its first read.
        if (_unknownReads > 0) {
            --_unknownReads;
            return BleAdapterState::Unknown;
        }
        return s;
    }
    BleAdapterState _central, _peripheral;
    int _unknownReads;
};

// A loopback port nothing listens on, so the network probes fail at once without leaving the machine.
QUrl closedLoopbackUrl() {
    static const test::RefusedPort refused;
    return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(refused.port()));
}

SelfTestOptions loopbackOptions() {
    SelfTestOptions o = SelfTestOptions::defaults();
    o.faithSiteUrl = o.osmTileUrl = o.aiApiUrl = closedLoopbackUrl();
    // UDP needs no listener for a send to succeed, so the broadcast probe is expected OK in the
    // full run, while the three https probes, which need a connection, are expected FAIL.
    o.broadcastAddress = QHostAddress::LocalHost;
    return o;
}

// A default Line has three empty strings. byName.value returns one for a probe that wrote nothing,
// and its empty status matches neither OK nor FAIL, so a missing probe fails the comparison.
struct Line {
    QString name, status, detail;
};

// Splits at the first three bars only: a detail may hold bars itself.
std::optional<Line> parse(const QString& line) {
    // The bar belongs to the prefix: the end line SBXT_DONE has none and gives nullopt.
    if (!line.startsWith(QLatin1String("SBXT|"))) return std::nullopt;
    const qsizetype a = line.indexOf(QLatin1Char('|'), 5);
    // Without the test on a, a line with no second bar would be searched again from 0 and the bar
    // of the prefix found at 4. For SBXT|x|FAIL|p|q, a is 6 and b is 11, so the parts are x, FAIL
    // and p|q.
    const qsizetype b = a < 0 ? -1 : line.indexOf(QLatin1Char('|'), a + 1);
    if (b < 0) return std::nullopt;
    return Line{line.mid(5, a - 5), line.mid(a + 1, b - a - 1), line.mid(b + 1)};
}

QStringList runAll(const SelfTestOptions& options) {
    QStringList lines;
    // waitFor turns the event loop until the whole run has ended, so the callback's reference to
    // the local list stays valid while lines come in.
    QCoro::waitFor(runSelfTestProbes(options, [&](const QString& l) { lines << l; }));
    return lines;
}

} // namespace

TEST(SelfTest, LineFormatAndFirstLineOfAnError) {
    EXPECT_EQ(selfTestLine(QStringLiteral("x"), true, QStringLiteral("a · b")),
              QStringLiteral("SBXT|x|OK|a · b"));
    EXPECT_EQ(selfTestLine(QStringLiteral("x"), false, QStringLiteral("p|q")),
              QStringLiteral("SBXT|x|FAIL|p|q"));
    const auto parsed = parse(QStringLiteral("SBXT|x|FAIL|p|q"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->detail, QStringLiteral("p|q"));
    EXPECT_EQ(firstLineOf(QStringLiteral("one\ntwo\nthree")), QStringLiteral("one"));
    EXPECT_EQ(firstLineOf(QStringLiteral("single")), QStringLiteral("single"));
}

TEST(SelfTest, RunnerTurnsErrorsAndTimeOutsIntoFailLinesAndGoesOn) {
    QStringList lines;
    auto write = [&](const QString& l) { lines << l; };
    bool hungProbeEnded = false;
    // Named, not temporaries of the co_awaits below: g++ 12 destroys those twice.
    const std::function<QCoro::Task<QString>()> throws = []() -> QCoro::Task<QString> {
        throw std::runtime_error("first line\nsecond line");
        // Never reached, but the co_return makes the lambda a coroutine. Without it the exception
        // would leave the call itself instead of being kept in the task and thrown at its
        // co_await.
        co_return QString();
    };
    const std::function<QCoro::Task<QString>()> hangs = [&hungProbeEnded]() -> QCoro::Task<QString> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1500));
        hungProbeEnded = true;
        co_return QStringLiteral("late");
    };
    const std::function<QCoro::Task<QString>()> waits = []() -> QCoro::Task<QString> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return QStringLiteral("done · later");
    };
    // The three are awaited in turn, so their lines come in this order. The closure is a
    // temporary, but waitFor ends within the same expression, so its captures outlast the
    // coroutine.
    QCoro::waitFor([&]() -> QCoro::Task<> {
        co_await runSelfTestProbe(QStringLiteral("throws"), throws, std::chrono::milliseconds(1000), write);
        co_await runSelfTestProbe(QStringLiteral("hangs"), hangs, std::chrono::milliseconds(100), write);
        co_await runSelfTestProbe(QStringLiteral("waits"), waits, std::chrono::milliseconds(1000), write);
    }());
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("SBXT|throws|FAIL|first line"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("SBXT|hangs|FAIL|timed out"))) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("SBXT|waits|OK|done · later"));
    // The probe given up on still runs to its end, and its late answer writes nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hungProbeEnded; }, 10000));
    // The flag is set just before the co_return, so whatever the runner does with the late answer
    // may need one more turn of the loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(lines.size(), 3);
}

TEST(SelfTest, FullRunOnThisMachine) {
    PluginRegistry::instance().clear();
    PluginRegistry::instance().registerPlugin(
        new FakeBluetooth(BleAdapterState::PoweredOff, BleAdapterState::Unsupported, 3));
    // Two research files below the test container, one of them a folder, and one other file.
    const QString container =
        QDir(test::TempHome::current()->documents()).filePath(QStringLiteral("Morwen_Desktop_TEST"));
    // This also makes the folder deep, which b.txt needs. The container probe must then report 2:
    // the folder er.qrvr and the empty file a.qrvr count, and b.txt does not.
    ASSERT_TRUE(QDir().mkpath(container + QStringLiteral("/deep/er.qrvr")));
    for (const char* f : {"/a.qrvr", "/deep/b.txt"}) {
        QFile file(container + QLatin1String(f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    const QStringList lines = runAll(loopbackOptions());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("SBXT|env|OK|HOME=") + qEnvironmentVariable("HOME"));
    EXPECT_EQ(lines.last(), QStringLiteral("SBXT_DONE"));

    QStringList names;
    QHash<QString, Line> byName;
    for (const QString& l : lines.mid(0, lines.size() - 1)) {
        const auto parsed = parse(l);
        ASSERT_TRUE(parsed) << l.toStdString();
        EXPECT_TRUE(parsed->status == QLatin1String("OK") || parsed->status == QLatin1String("FAIL"))
            << l.toStdString();
        EXPECT_FALSE(parsed->detail.contains(QLatin1Char('\n'))) << l.toStdString();
        // The list keeps a name written twice, where the hash would keep just the last line, so
        // the comparison of names shows duplicates as well.
        names << parsed->name;
        byName.insert(parsed->name, *parsed);
    }
    // The order is checked too, and bluetooth_state must stay ahead of bluetooth_state_wait for
    // the count of Unknown reads to work out. With the end line these 26 names make the 27 lines
    // that the startup test counts, so a new probe changes both.
    const QStringList expectedOrder = {"env",
                                       "research_import_copy",
                                       "research_reopen",
                                       "docs_dir_rw",
                                       "support_dir_rw",
                                       "temp_dir_rw",
                                       "downloads_dir_rw",
                                       "asset_seed_db",
                                       "asset_chronology",
                                       "asset_journeys",
                                       "sqlite_in_container",
                                       "research_db_real_path",
                                       "research_db_container",
                                       "user_documents_real",
                                       "net_https_faith_site",
                                       "net_osm_tile",
                                       "net_ai_api",
                                       "net_server_bind",
                                       "net_udp_broadcast",
                                       "libmpv_player",
                                       "bluetooth_state",
                                       "downloads_real_rw",
                                       "bluetooth_state_wait",
                                       "ble_peripheral",
                                       "homebrew_tool_exec",
                                       "external_tool_exec"};
    EXPECT_EQ(names, expectedOrder);

    struct Expect {
        const char* name;
        const char* status;
        QString detail; // empty: only the status is checked
    };
    const QString docs = StandardFolders::documents();
    // FAIL is the wanted result for some probes, such as those sent to the refused port. Five have
    // no entry and may end either way, as long as their line is well formed and in its place:
    // downloads_dir_rw, asset_seed_db, asset_chronology, user_documents_real and
    // downloads_real_rw.
    const std::vector<Expect> expects = {
        {"research_import_copy", "FAIL", QStringLiteral("import failed")},
        {"research_reopen", "FAIL", QStringLiteral("not attached after reopen")},
        {"docs_dir_rw", "OK", docs + QStringLiteral(" · ok")},
        {"support_dir_rw", "OK", StandardFolders::applicationSupport()},
        {"temp_dir_rw", "OK", StandardFolders::temporary()},
        {"asset_journeys", "OK", QStringLiteral("5 stops · photo 4KB")},
        {"sqlite_in_container", "OK", QStringLiteral("rows=1")},
        {"research_db_real_path", "FAIL", {}},
        {"research_db_container", "OK", QStringLiteral("qrvr files in container: 2")},
        {"net_https_faith_site", "FAIL", {}},
        {"net_osm_tile", "FAIL", {}},
        {"net_ai_api", "FAIL", {}},
        {"net_udp_broadcast", "OK", QStringLiteral("sent 4 bytes")},
        {"libmpv_player", "OK", QStringLiteral("libmpv player created")},
        {"bluetooth_state", "OK", QStringLiteral("state=unknown")},
        {"bluetooth_state_wait", "OK", QStringLiteral("state=poweredOff")},
        {"ble_peripheral", "OK", QStringLiteral("state=unsupported")},
        {"homebrew_tool_exec", "FAIL", {}},
        {"external_tool_exec", "OK", QStringLiteral("exit 0")},
    };
    for (const Expect& e : expects) {
        const Line l = byName.value(QString::fromLatin1(e.name));
        EXPECT_EQ(l.status, QLatin1String(e.status)) << e.name << ": " << l.detail.toStdString();
        if (!e.detail.isEmpty()) {
            EXPECT_EQ(l.detail, e.detail) << e.name;
        }
    }
    EXPECT_TRUE(
        byName.value(QStringLiteral("net_server_bind")).detail.startsWith(QStringLiteral("bound port ")));
    EXPECT_NE(byName.value(QStringLiteral("net_server_bind")).detail, QStringLiteral("bound port 0"));
    // Probe files never stay behind.
    EXPECT_FALSE(QFile::exists(QDir(docs).filePath(QStringLiteral("sbxt_probe.txt"))));
    EXPECT_FALSE(
        QFile::exists(QDir(StandardFolders::applicationSupport()).filePath(QStringLiteral("sbxt.sqlite"))));

    // Again: the count is 1 since the database file went with the first run.
    const QStringList again = runAll(loopbackOptions());
    EXPECT_TRUE(again.contains(QStringLiteral("SBXT|sqlite_in_container|OK|rows=1")));
}

TEST(SelfTest, AFreshHomeWithoutDocumentsOrDownloadsPassesTheFolderProbes) {
    PluginRegistry::instance().clear();
    PluginRegistry::instance().registerPlugin(
        new FakeBluetooth(BleAdapterState::PoweredOff, BleAdapterState::Unsupported, 0));
    const test::TempHome fresh;
    ASSERT_TRUE(QDir(fresh.documents()).removeRecursively());
    const QString docs = StandardFolders::documents();
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Both must be missing at this point, or the OK further down would not show that the probes
    // make the folders.
    ASSERT_FALSE(QFileInfo::exists(docs));
    ASSERT_FALSE(QFileInfo::exists(downloads));

    QHash<QString, Line> byName;
    for (const QString& l : runAll(loopbackOptions()))
        if (const auto parsed = parse(l)) byName.insert(parsed->name, *parsed);
    for (const char* name : {"docs_dir_rw", "downloads_dir_rw"}) {
        const Line l = byName.value(QString::fromLatin1(name));
        EXPECT_EQ(l.status, QStringLiteral("OK")) << name << ": " << l.detail.toStdString();
    }
    EXPECT_EQ(byName.value(QStringLiteral("docs_dir_rw")).detail, docs + QStringLiteral(" · ok"));
    EXPECT_TRUE(QFileInfo(docs).isDir());
    EXPECT_TRUE(QFileInfo(downloads).isDir());
    EXPECT_FALSE(QFile::exists(QDir(downloads).filePath(QStringLiteral("sbxt_probe.txt"))));
}

TEST(SelfTest, BluetoothProbesFailWithoutAPlugin) {
    PluginRegistry::instance().clear();
    const QStringList lines = runAll(loopbackOptions());
    for (const char* name : {"bluetooth_state", "bluetooth_state_wait", "ble_peripheral"}) {
        // The closing bar keeps bluetooth_state from matching the line of bluetooth_state_wait.
        const QString prefix = QStringLiteral("SBXT|%1|").arg(QLatin1String(name));
        const auto it =
            std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); });
        ASSERT_NE(it, lines.end()) << name;
        EXPECT_EQ(*it, prefix + QStringLiteral("FAIL|no Bluetooth LE plug-in registered"));
    }
    EXPECT_EQ(lines.last(), QStringLiteral("SBXT_DONE"));
}
