/*
 * Checks three host plug-ins against results the tests can see for themselves: the version SQLite
 * gives through SQL, an adapter tree written to disk, and the URLs passed to an opener callback.
 * The Bluetooth rows each build their tree below a temporary root and hand that root to the
 * plug-in. The share tests count the opener's calls to tell whether a request went to a folder, to
 * the clipboard or nowhere. The clipboard test needs a QGuiApplication to exist before it runs.
 */
#include "plugins/desktop_share_sheet_plugin.h"
#include "plugins/sqlite_library_plugin.h"
#include "plugins/sysfs_bluetooth_plugin.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>
#include <sqlite3.h>

namespace {

using namespace zelvora;
using zelvora::host::SysfsBluetoothPlugin;

TEST(SqliteLibraryPlugin, ReportsTheVersionTheDatabasesRunOn) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT sqlite_version()", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // Copied into a QString before the finalize, since SQLite frees the column's text together
    // with its statement.
    const QString fromSql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);

    host::SqliteLibraryPlugin plugin;
    EXPECT_EQ(plugin.libraryVersion(), fromSql);
    EXPECT_TRUE(plugin.libraryVersion().startsWith(QLatin1String("3.")));
}

// One adapter folder: its name and, per radio switch, the rfkill state text (empty: no state file).
struct Adapter {
    QString name;
    // Entry i becomes the folder rfkill<i>. An empty list makes an adapter without any switch,
    // while an empty string in the list makes a switch folder that lacks its state file.
    QStringList rfkillStates;
};

// One row: the tree to build and the state expected from it. The name also ends the test's name,
// so it must be unique and made of letters and digits.
struct BluetoothCase {
    const char* name;
    // False works only with an empty `adapters`: mkpath makes missing parents too, so a single
    // adapter would bring the class folder into being.
    bool classFolderExists;
    QList<Adapter> adapters;
    BleAdapterState expected;
};
// GoogleTest finds this by its argument's type and prints the row's name where it would otherwise
// dump the bytes.
void PrintTo(const BluetoothCase& c, std::ostream* os) {
    *os << c.name;
}

class SysfsBluetoothTest : public ::testing::TestWithParam<BluetoothCase> {};

TEST_P(SysfsBluetoothTest, ReadsAdapterState) {
    const BluetoothCase& c = GetParam();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.filePath(QStringLiteral("class/bluetooth"));
    if (c.classFolderExists) {
        ASSERT_TRUE(QDir().mkpath(root));
    }
    for (const Adapter& a : c.adapters) {
        const QDir adapter(QDir(root).filePath(a.name));
        ASSERT_TRUE(QDir().mkpath(adapter.path()));
        for (int i = 0; i < a.rfkillStates.size(); ++i) {
            const QString sw = adapter.filePath(QStringLiteral("rfkill%1").arg(i));
            ASSERT_TRUE(QDir().mkpath(sw));
            if (a.rfkillStates[i].isEmpty()) continue;
            // The file closes at the end of each pass, which flushes it before the plug-in reads
            // the tree.
            QFile f(sw + QStringLiteral("/state"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Sysfs ends such values with a newline, so the plug-in has to read "1\n" as 1.
            f.write(a.rfkillStates[i].toUtf8() + '\n');
        }
    }
    SysfsBluetoothPlugin plugin(root);
    // Compared by name so that a failure shows the states in words.
    EXPECT_EQ(bleAdapterStateName(plugin.centralState()), bleAdapterStateName(c.expected));
    EXPECT_EQ(plugin.peripheralState(), plugin.centralState());
}

// An entry such as "monitor" does not count as an adapter. An adapter whose switch tells nothing
// is Unknown rather than off, and one adapter at 1 is enough for PoweredOn even when hci0, listed
// before it, is at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SysfsBluetoothTest,
    ::testing::Values(
        BluetoothCase{"NoBluetoothStack", false, {}, BleAdapterState::Unsupported},
        BluetoothCase{"NoAdapter", true, {}, BleAdapterState::Unsupported},
        BluetoothCase{
            "OtherEntriesOnly", true, {{QStringLiteral("monitor"), {}}}, BleAdapterState::Unsupported},
        BluetoothCase{
            "AdapterWithoutRadioSwitch", true, {{QStringLiteral("hci0"), {}}}, BleAdapterState::Unknown},
        BluetoothCase{
            "SwitchWithoutState", true, {{QStringLiteral("hci0"), {QString()}}}, BleAdapterState::Unknown},
        BluetoothCase{
            "Unblocked", true, {{QStringLiteral("hci0"), {QStringLiteral("1")}}}, BleAdapterState::PoweredOn},
        BluetoothCase{"SoftBlocked",
                      true,
                      {{QStringLiteral("hci0"), {QStringLiteral("0")}}},
                      BleAdapterState::PoweredOff},
        BluetoothCase{"HardBlocked",
                      true,
                      {{QStringLiteral("hci0"), {QStringLiteral("2")}}},
                      BleAdapterState::PoweredOff},
        BluetoothCase{"OneOfTwoAdaptersUp",
                      true,
                      {{QStringLiteral("hci0"), {QStringLiteral("0")}},
                       {QStringLiteral("hci1"), {QStringLiteral("1")}}},
                      BleAdapterState::PoweredOn}),
    [](const ::testing::TestParamInfo<BluetoothCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

using zelvora::host::DesktopShareSheetPlugin;

// The folder that holds the first file opens; the file itself never does.
TEST(DesktopShareSheetPlugin, OpensTheHoldingFolderNeverTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = QDir(dir.path()).filePath(QStringLiteral("a.qrvpkg"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    // Declared before the plug-in because the opener holds it by reference.
    QList<QUrl> opened;
    DesktopShareSheetPlugin plugin([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    ShareRequest request;
    // The empty path comes first, so the folder must come from the first path that names
    // something, not from the first entry.
    request.paths = {QString(), file};
    const ShareResult result = plugin.share(request).result();
    EXPECT_EQ(result.status, ShareStatus::Success);
    ASSERT_EQ(opened.size(), 1);
    // Both sides are made canonical, as the temporary path may run through a symbolic link or end
    // in a slash on one side only.
    EXPECT_EQ(QFileInfo(opened.first().toLocalFile()).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());
}

TEST(DesktopShareSheetPlugin, NothingToOpenOrAFailedOpenIsUnavailable) {
    int calls = 0;
    DesktopShareSheetPlugin refusing([&](const QUrl&) {
        ++calls;
        return false;
    });
    ShareRequest blank;
    // Blanks alone count as nothing to share: the opener is not asked, and the count stays at 0.
    blank.text = QStringLiteral("  ");
    EXPECT_EQ(refusing.share(blank).result().status, ShareStatus::Unavailable);
    EXPECT_EQ(calls, 0);

    ShareRequest request;
    // Here there is a path to show, so the opener is called once and its false becomes
    // Unavailable.
    request.paths = {QDir::tempPath()};
    EXPECT_EQ(refusing.share(request).result().status, ShareStatus::Unavailable);
    EXPECT_EQ(calls, 1);
}

// Without files there is no folder to show: the text lands on the clipboard instead.
TEST(DesktopShareSheetPlugin, ATextWithoutFilesGoesToTheClipboard) {
    int calls = 0;
    DesktopShareSheetPlugin plugin([&](const QUrl&) {
        ++calls;
        return true;
    });
    // A known text goes in first, so the check below cannot pass on something left over in the
    // clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    ShareRequest textOnly;
    textOnly.text = QStringLiteral("In the beginning");
    EXPECT_EQ(plugin.share(textOnly).result().status, ShareStatus::Success);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("In the beginning"));
    EXPECT_EQ(calls, 0);
}

} // namespace
