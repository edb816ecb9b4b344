/*
 * Checks that revealInFolder asks a file manager over D-Bus to show a file and opens the
 * containing folder when that can't be done. RevealPrivateBus starts a daemon for one test, and
 * RevealStandInManager can be registered on it to record the request. The Reveal fixture swaps in
 * a folder opener that only notes the URL, so no window appears. A test sets the bus address
 * first, then calls reveal() and looks at which of the two routes was taken.
 */
#include "platform/reveal_in_folder.h"
#include "support/qstring_print.h"
#include "support/qtry.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace zelvora;

namespace {

// A stand-in file manager: records what it was asked to show.
class RevealStandInManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
  public:
    QStringList shown;
    QString startupId;
  public Q_SLOTS:
    // The argument types form the D-Bus signature, a list of strings and a string, so changing
    // them would keep the call from reaching this slot.
    void ShowItems(const QStringList& uris, const QString& startup) {
        shown = uris;
        startupId = startup;
    }
};

// A private session bus of its own, ended with the test.
class RevealPrivateBus {
  public:
    // Leaves address empty when the daemon is absent or does not start, and the tests skip on
    // that. With --nofork the daemon stays a child of this process, so the destructor can end it.
    RevealPrivateBus() {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) return;
        _daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address")});
        if (!_daemon.waitForStarted(20000)) return;
        while (address.isEmpty() && _daemon.waitForReadyRead(20000))
            address = QString::fromUtf8(_daemon.readLine()).trimmed();
    }
    ~RevealPrivateBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("reveal-stand-in"));
        _daemon.kill();
        _daemon.waitForFinished(10000);
    }
    QString address;

  private:
    QProcess _daemon;
};

class Reveal : public ::testing::Test {
  protected:
    void SetUp() override {
        // The opener captures the fixture, so TearDown must remove it before the fixture is gone.
        setRevealFolderOpenerForTests([this](const QUrl& folder) {
            opened = folder;
            return true;
        });
        // The space and the # need escaping in a URL; a bare # would cut the name off as a
        // fragment.
        file = dir.filePath(QStringLiteral("a b#1.pdf"));
    }
    void TearDown() override {
        setRevealBusForTests(QString());
        setRevealFolderOpenerForTests({});
    }
    std::optional<bool> reveal() {
        std::optional<bool> result;
        revealInFolder(file, [&](bool via) { result = via; });
        // Runs the event loop while waiting, which the manager's slot needs as it lives in this
        // same thread. If no answer comes, the result stays empty and equals neither true nor
        // false.
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
        return result;
    }
    QTemporaryDir dir;
    QString file;
    std::optional<QUrl> opened;
};

} // namespace

TEST_F(Reveal, AFileManagerOnTheBusIsAskedToShowTheFile) {
    RevealPrivateBus bus;
    if (bus.address.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection standIn = QDBusConnection::connectToBus(bus.address, QStringLiteral("reveal-stand-in"));
    ASSERT_TRUE(standIn.isConnected());
    RevealStandInManager manager;
    // The object is registered before the service name, so it can answer as soon as the name is
    // visible.
    ASSERT_TRUE(standIn.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(standIn.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    setRevealBusForTests(bus.address);
    EXPECT_EQ(reveal(), std::optional<bool>(true));
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(manager.shown.value(0).endsWith(QStringLiteral("/a%20b%231.pdf"))) << manager.shown.value(0).toStdString();
    EXPECT_FALSE(opened.has_value());
}

TEST_F(Reveal, WithoutAFileManagerTheFolderOpens) {
    RevealPrivateBus bus;
    if (bus.address.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    setRevealBusForTests(bus.address);
    EXPECT_EQ(reveal(), std::optional<bool>(false));
    ASSERT_TRUE(opened.has_value());
    // The URL is that of the folder, without the file name.
    EXPECT_EQ(*opened, QUrl::fromLocalFile(dir.path()));
}

TEST_F(Reveal, WithoutABusTheFolderOpens) {
    // Nothing listens at this path, so the connection itself fails, unlike the test before, where
    // the bus is reachable.
    setRevealBusForTests(QStringLiteral("unix:path=/nonexistent/zelvora-bus"));
    EXPECT_EQ(reveal(), std::optional<bool>(false));
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, QUrl::fromLocalFile(dir.path()));
}

#include "reveal_in_folder_test.moc"
