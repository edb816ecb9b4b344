/*
 * Checks whole-file writes and the clean-up of copies left by killed writes, judging both by what
 * remains in real temporary folders. The flush step is replaced through setDiskFlushForTests by
 * functions shaped like fsync, which either fail with a chosen errno or record what the disk holds
 * at that moment. The replacement outlives the call that sets it, so the tests and the fixture put
 * the default back with nullptr. The recording flush receives only a descriptor, so it shares the
 * watched path, its log and its failure switch with the test through globals.
 */
#include "util/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvora;

namespace {

// Like fsync, the replacements return -1 and leave the reason in errno; the expected error text is
// strerror of that same value.
int flushFailsWithEio(int) {
    errno = EIO;
    return -1;
}
int flushFailsWithEnospc(int) {
    errno = ENOSPC;
    return -1;
}
// EINVAL is how fsync answers for a descriptor that cannot be synchronised, so this failure alone
// is expected to let the write stand.
int flushUnsupported(int) {
    errno = EINVAL;
    return -1;
}

// The marker keeps a file that cannot be opened apart from an empty one when contents are
// compared.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// What the flushes saw: for each folder flushed, what the written file held at that moment.
QString gWatched;
// One entry per folder flush, so the length of the list counts the flushes as well.
QList<QByteArray> gFolderFlushes;
bool gFolderFlushFails = false;
int recordFolderFlush(int fd) {
    struct stat st {};
    // The descriptor's type tells a folder from the written file. Flushes of the file go straight
    // to the real fsync, so only the folder's are logged or made to fail.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        // Reads by path and not through fd: before the rename this gives the old bytes, after it
        // the new ones.
        gFolderFlushes << readAll(gWatched);
        if (gFolderFlushFails) {
            errno = EIO;
            return -1;
        }
    }
    return ::fsync(fd);
}

class WholeFile : public testing::Test {
  protected:
    // Runs even when an ASSERT leaves the test body early, so a replaced flush cannot reach the
    // next test.
    void TearDown() override { setDiskFlushForTests(nullptr); }
    QTemporaryDir dir;
};

TEST_F(WholeFile, AWriteTheDiskDidNotKeepLeavesTheOldFileAndSaysWhy) {
    struct Case {
        const char* name;
        DiskFlush flush;
        std::optional<int> error; // none: the write stands
    };
    const Case cases[] = {
        {"a failed flush", flushFailsWithEio, EIO},
        {"a full disk", flushFailsWithEnospc, ENOSPC},
        {"a file system that cannot flush", flushUnsupported, std::nullopt},
        {"fsync", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("notes.json"));
        // Written with the default flush, so each case starts from a known "old" whatever the case
        // before it left.
        ASSERT_TRUE(writeWholeFile(path, "old", "test.whole").isEmpty());
        setDiskFlushForTests(c.flush);
        const QString error = writeWholeFile(path, "new", "test.whole");
        setDiskFlushForTests(nullptr);
        if (c.error) {
            EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(*c.error)));
            EXPECT_EQ(readAll(path), "old");
        } else {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(readAll(path), "new");
        }
        // Hidden entries are listed too, so a temporary copy left beside the target fails the
        // check even if its name starts with a dot.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.json"});
    }
}

// A rename is on the disk only once its folder is: a write reported done flushes the folder after
// the rename, and one whose folder did not flush says why.
TEST_F(WholeFile, AWriteReportedDoneHasItsFolderFlushedAfterTheRename) {
    gWatched = dir.filePath(QStringLiteral("notes.json"));
    ASSERT_TRUE(writeWholeFile(gWatched, "old", "test.whole").isEmpty());
    setDiskFlushForTests(recordFolderFlush);
    // The rounds write different bytes, so the failing one cannot pass on what the first left
    // behind.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the folder's flush fails" : "the folder's flush succeeds");
        gFolderFlushes.clear();
        gFolderFlushFails = fails;
        const QByteArray bytes = fails ? "third" : "second";
        const QString error = writeWholeFile(gWatched, bytes, "test.whole");
        // Exactly one entry, equal to the new bytes: "old" here would mean the folder was flushed
        // before the rename.
        EXPECT_EQ(gFolderFlushes, QList<QByteArray>{bytes});
        EXPECT_EQ(error, fails ? QString::fromLocal8Bit(std::strerror(EIO)) : QString());
        // Holds in both rounds: a failed folder flush is reported although the new content is
        // already in place, while a failed file flush keeps the old content.
        EXPECT_EQ(readAll(gWatched), bytes);
    }
    gFolderFlushFails = false;
}

TEST_F(WholeFile, OnlyTheCopiesAKilledWriteOfThatFileLeftAreRemoved) {
    // The file's name holds a name filter's characters, and a name differing only in case stands
    // beside it.
    const QString target = QStringLiteral("notes [draft]*.json");
    struct Case {
        QString name;
        bool goesExceptLowercase;
        bool goesAll;
    };
    // A copy's name is the target, a dot and six letters or digits: five, seven or a hyphen do not
    // count. "backup" is six lowercase letters, so it goes only under All. Read as a wildcard, the
    // target would also match "notes d*.json", since [draft] accepts the single letter d.
    const QList<Case> cases{
        {target + QStringLiteral(".Ab12Cd"), true, true},
        {target + QStringLiteral(".backup"), false, true},
        {target + QStringLiteral(".Ab12C"), false, false},
        {target + QStringLiteral(".Ab12Cd7"), false, false},
        {target + QStringLiteral(".Ab-2Cd"), false, false},
        {QStringLiteral("notes d*.json.Ab12Cd"), false, false},
        {QStringLiteral("NOTES [DRAFT]*.JSON.Ab12Cd"), false, false},
        {QStringLiteral("other.json.Ab12Cd"), false, false},
        {target, false, false},
    };
    for (const KilledCopies which : {KilledCopies::ExceptLowercase, KilledCopies::All}) {
        QTemporaryDir folder;
        for (const Case& c : cases) {
            QFile f(QDir(folder.path()).filePath(c.name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << c.name.toStdString();
        }
        // "Folder" and "Linked" are six letters with a capital, so their names qualify in both
        // modes; only being a folder or a link spares them.
        ASSERT_TRUE(QDir(folder.path()).mkdir(target + QStringLiteral(".Folder")));
        ASSERT_TRUE(QFile::link(QDir(folder.path()).filePath(target), QDir(folder.path()).filePath(target + QStringLiteral(".Linked"))));
        removeKilledWriteCopies(QDir(folder.path()).filePath(target), which);
        for (const Case& c : cases) {
            const bool goes = which == KilledCopies::All ? c.goesAll : c.goesExceptLowercase;
            EXPECT_EQ(QFileInfo::exists(QDir(folder.path()).filePath(c.name)), !goes) << c.name.toStdString();
        }
        EXPECT_TRUE(QFileInfo(QDir(folder.path()).filePath(target + QStringLiteral(".Folder"))).isDir());
        EXPECT_TRUE(QFileInfo(QDir(folder.path()).filePath(target + QStringLiteral(".Linked"))).isSymLink());
    }
}

} // namespace
