/*
 * Runs the backup service against real files: which folder it uses, which files it lists and which
 * archives inspect() accepts. The fixture supplies the service, its preferences and the default
 * folder, and the tests compare the service's answers with what they put on disk. Inspection is
 * awaited through awaitTask(), which gives an optional manifest, empty for a refused archive. The
 * last test leaves the service aside and checks the size limit passed to ZipReader.
 */
#include "backup_fixture.h"

#include <QSignalSpy>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

using Folder = BackupFixture;

// setFileTime() needs an open file, and ReadWrite opens it without truncating, so the sizes
// checked later survive. A failed ASSERT leaves this helper only; the calling test runs on, marked
// as failed.
void setModified(const QString& path, const QDateTime& t) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

TEST_F(Folder, CustomFolderIsUsedOnlyWhileItExists) {
    QTemporaryDir custom;
    QSignalSpy spy(&service(), &DeviceBackupService::changed);
    service().setCustomDir(custom.path());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(service().customDir(), custom.path());
    EXPECT_EQ(service().backupsDir(), custom.path());

    // Nothing creates this path, so the preference holds a folder that does not exist: customDir()
    // is empty and backupsDir() falls back to the default.
    const QString gone = custom.path() + QStringLiteral("/gone");
    service().setCustomDir(gone);
    EXPECT_FALSE(service().customDir());
    EXPECT_EQ(service().backupsDir(), backups());
    EXPECT_TRUE(QFileInfo(backups()).isDir());
    EXPECT_EQ(prefs().getString(QStringLiteral("backup_dir_custom")), gone);   // kept as stored

    service().setCustomDir(QString());
    EXPECT_FALSE(prefs().contains(QStringLiteral("backup_dir_custom")));
    // Sets a real folder again so that clearing with nullopt has a stored key to remove, just as
    // the null string had.
    service().setCustomDir(custom.path());
    service().setCustomDir(std::nullopt);
    EXPECT_FALSE(prefs().contains(QStringLiteral("backup_dir_custom")));
    EXPECT_FALSE(service().publicDir());
}

TEST_F(Folder, ListTakesOnlyQrvbakFilesDirectlyInTheFolderNewestFirst) {
    const QDir dir(service().backupsDir());
    const QString older = writeAt(dir.filePath(QStringLiteral("a.qrvbak")), "aa");
    const QString newer = writeAt(dir.filePath(QStringLiteral("b.qrvbak")), "bbbb");
    // Fixed times keep the order independent of how fast the files were written. Newest first puts
    // b before a, the reverse of name order.
    setModified(older, QDateTime(QDate(2025, 1, 1), QTime(10, 0)));
    setModified(newer, QDateTime(QDate(2025, 6, 1), QTime(10, 0)));
    // Four entries the list must leave out: a suffix in capitals, a file one folder down, another
    // suffix, and a directory with the right suffix.
    writeAt(dir.filePath(QStringLiteral("x.QRVBAK")), "x");
    writeAt(dir.filePath(QStringLiteral("sub/c.qrvbak")), "c");
    writeAt(dir.filePath(QStringLiteral("d.txt")), "d");
    QDir().mkpath(dir.filePath(QStringLiteral("e.qrvbak")));

    const QList<DeviceBackupInfo> found = service().list();
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].path, newer);
    EXPECT_EQ(found[0].size, 4);
    EXPECT_EQ(found[1].path, older);
    EXPECT_EQ(found[1].modified, QDateTime(QDate(2025, 1, 1), QTime(10, 0)));
}

// With zip false, manifest holds the raw bytes of the archive file itself and manifestName is not
// used.
struct InspectCase {
    const char* label;
    const char* manifestName;   // nullptr: the archive has no manifest
    QByteArray manifest;
    bool zip;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// InspectCase.
void PrintTo(const InspectCase& c, std::ostream* os) { *os << c.label; }

class Inspect : public BackupFixture, public ::testing::WithParamInterface<InspectCase> {};

TEST_P(Inspect, AcceptsOnlyABackupManifest) {
    const InspectCase& c = GetParam();
    QTemporaryDir tmp;
    const QString archive = tmp.filePath(QStringLiteral("x.qrvbak"));
    if (c.zip) {
        // An unrelated entry goes in first, so the case without a manifest is still a ZIP with
        // content.
        const QString other = writeAt(tmp.filePath(QStringLiteral("other.txt")), "other");
        ZipWriter zip(archive);
        zip.addFile(QStringLiteral("data/other.txt"), other, 1);
        if (c.manifestName)
            zip.addFile(QString::fromLatin1(c.manifestName), writeAt(tmp.filePath(QStringLiteral("m.json")), c.manifest), 1);
        zip.close();
    } else {
        writeAt(archive, c.manifest);
    }
    const std::optional<QVariantMap> got = awaitTask(service().inspect(archive), 10000);
    ASSERT_EQ(got.has_value(), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(got->value(QStringLiteral("kind")).toString(), QStringLiteral("qrv-mobile-backup"));
        // The expected count is fixed, so a further accepted row must also carry "files":3.
        EXPECT_EQ(got->value(QStringLiteral("files")).toInt(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Inspect,
    ::testing::Values(
        InspectCase{"backup", "manifest.json", R"({"kind":"qrv-mobile-backup","v":1,"files":3})", true, true},
        InspectCase{"other kind", "manifest.json", R"({"kind":"something-else","files":3})", true, false},
        InspectCase{"no manifest", nullptr, {}, true, false},
        InspectCase{"manifest in a folder", "x/manifest.json", R"({"kind":"qrv-mobile-backup"})", true, false},
        InspectCase{"not json", "manifest.json", "kind=qrv-mobile-backup", true, false},
        InspectCase{"json array", "manifest.json", R"(["qrv-mobile-backup"])", true, false},
        InspectCase{"bad utf-8", "manifest.json", QByteArray("{\"kind\":\"qrv-mobile-backup\",\"x\":\"\xff\xfe\"}"),
                    true, false},
        InspectCase{"not a zip", nullptr, "PK but not really a zip archive", false, false}));

TEST_F(Folder, InspectReadsWhatCreateWrote) {
    write(QStringLiteral("Documents/a.txt"), "a");
    const std::optional<QString> path = create();
    ASSERT_TRUE(path);
    const std::optional<QVariantMap> manifest = awaitTask(service().inspect(*path), 10000);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->value(QStringLiteral("files")).toInt(), 1);
    EXPECT_EQ(manifest->value(QStringLiteral("books")).toBool(), false);
    EXPECT_FALSE(awaitTask(service().inspect(docPath(QStringLiteral("missing.qrvbak"))), 10000));
}

TEST_F(Folder, ReaderCapsWhatAnEntryGives) {
    QTemporaryDir tmp;
    const QString archive = tmp.filePath(QStringLiteral("big.zip"));
    {
        ZipWriter zip(archive);
        zip.addFile(QStringLiteral("big.bin"), writeAt(tmp.filePath(QStringLiteral("big.bin")), QByteArray(100'000, 'b')), 9);
        zip.close();
    }
    const ZipReader reader(archive);
    ASSERT_EQ(reader.count(), 1);
    // The limit is inclusive: 100,000 returns the whole entry, while one byte less throws instead
    // of returning a shortened result.
    EXPECT_EQ(reader.read(0, 100'000).size(), 100'000);
    EXPECT_THROW(reader.read(0, 99'999), ZipError);
}

} // namespace
} // namespace zelvora::test
