/*
 * Exercises copyFileSafely and removeAbandonedCopies on real files in a temporary folder. A copy
 * goes through a temporary beside its target while a journal lists that target; success and
 * failure alike must leave neither behind. The cleanup tests write such a journal and leftovers by
 * hand, as a killed process would leave them, then check which names are removed. The journal has
 * one path outside the test folder, so the fixture clears it around each test.
 */
#include "util/safe_copy.h"

#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zelvora;

namespace {

class SafeCopy : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A journal left by an earlier test would still list targets and be taken up by this one,
        // as its path does not depend on `dir`.
        QFile::remove(pendingCopiesJournalPath());
    }
    void TearDown() override { QFile::remove(pendingCopiesJournalPath()); }

    QString put(const QString& name, const QByteArray& bytes) const {
        const QString path = dir.filePath(name);
        QFile f(path);
        // ASSERT_TRUE needs a function returning void, so this one can just record the failure.
        // The destructor of `f` flushes and closes the file, so the bytes are there once the
        // caller has the path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
        return path;
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        // The marker tells a file that cannot be opened from an empty one, which reads as an empty
        // array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList entries() const {
        // Hidden and System widen the listing to dot files and broken links, so a forgotten
        // temporary cannot slip past the checks that compare the whole folder. Sorting by name
        // fixes the order they rely on.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    static void writeJournal(const QByteArray& text) {
        QDir().mkpath(QFileInfo(pendingCopiesJournalPath()).absolutePath());
        QFile f(pendingCopiesJournalPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    static QByteArray journalListing(const QString& target) {
        // The path goes in without JSON escaping, so it must hold no quote, backslash or control
        // character.
        return "{\"pending\":[\"" + target.toUtf8() + "\"]}";
    }

    QTemporaryDir dir;
};

TEST_F(SafeCopy, ReplacesTheTargetKeepingItsPermissionsAndLeavesNothingBehind) {
    const QString source = put(QStringLiteral("source.bin"), QByteArray(5 << 20, 's'));
    const QString target = put(QStringLiteral("target.bin"), "old");
    // 0640 is neither the 0644 a new file usually gets nor the 0600 of a private temporary, so the
    // mode can match below only if it was carried over from the old target.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    EXPECT_EQ(copyFileSafely(source, target), QString());
    EXPECT_EQ(read(target), QByteArray(5 << 20, 's'));
    EXPECT_EQ(QFileInfo(target).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser |
                  QFileDevice::ReadGroup);
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("source.bin"), QStringLiteral("target.bin")}));
    EXPECT_FALSE(QFile::exists(pendingCopiesJournalPath())) << "the finished copy is still listed";
}

// A file copied in many steps, the last one short, arrives whole and in order.
TEST_F(SafeCopy, AFileCopiedInManyStepsArrivesWholeInOrder) {
    QByteArray bytes(100'003, Qt::Uninitialized);
    // The first term repeats after 256 bytes; mixing in i >> 8 makes neighbouring blocks differ,
    // so a step written twice, dropped or swapped changes the content.
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 131) ^ (i >> 8));
    const QString source = put(QStringLiteral("steps.bin"), bytes);
    const QString target = dir.filePath(QStringLiteral("steps copy.bin"));
    // 100003 bytes in steps of 4099 make 24 full steps (98376 bytes) and a last one of 1627.
    setCopyChunkBytesForTests(4099);
    const QString error = copyFileSafely(source, target);
    // The chunk size is global state, so it is put back before the checks and does not reach later
    // tests.
    setCopyChunkBytesForTests(0);
    EXPECT_EQ(error, QString());
    EXPECT_TRUE(read(target) == bytes);
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("steps copy.bin"), QStringLiteral("steps.bin")}));
}

TEST_F(SafeCopy, ALinkedTargetKeepsItsLinkAndTheFileItNamesIsReplaced) {
    const QString source = put(QStringLiteral("source.bin"), "new");
    const QString real = put(QStringLiteral("real.bin"), "old");
    const QString link = dir.filePath(QStringLiteral("link.bin"));
    ASSERT_TRUE(QFile::link(real, link));
    EXPECT_EQ(copyFileSafely(source, link), QString());
    // Renaming a temporary over the link's own path would turn the link into a plain file; the
    // target has to be resolved first.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(read(real), QByteArray("new"));
}

TEST_F(SafeCopy, ANameTooLongForItsTemporaryStillCopies) {
    // 84 three-byte letters: 252 bytes, the longest name the file system takes.
    const QString name = QString(84, QChar(0xD55C));
    const QString source = put(QStringLiteral("s.bin"), "long");
    EXPECT_EQ(copyFileSafely(source, dir.filePath(name)), QString());
    EXPECT_EQ(read(dir.filePath(name)), QByteArray("long"));
    EXPECT_EQ(entries().size(), 2);
    // Six random characters follow the prefix, so it may take at most 249 bytes, less than the 252
    // of the name itself. The prefix therefore cannot hold the whole name and has to shorten it.
    EXPECT_LE(copyTemporaryPrefix(name).toUtf8().size() + 6, 255);
}

// What a kill in the middle of a copy leaves: the journal still lists the target, and its
// temporary stands beside it.
TEST_F(SafeCopy, TheNextStartRemovesOnlyTheTemporariesOfListedTargets) {
    const QString target = put(QStringLiteral("report.pdf"), "the user's file");
    const QString prefix = copyTemporaryPrefix(QStringLiteral("report.pdf"));
    // A leftover is the target's prefix followed by exactly six letters or digits.
    const QString left = put(prefix + QStringLiteral("aB3xY9"), "half a copy");
    const QString second = put(prefix + QStringLiteral("000000"), "another half");
    // Near misses of the pattern, and the names Qt's own atomic saves would use.
    const QStringList kept{
        QStringLiteral("report.pdf.aB3xY9"), prefix + QStringLiteral("aB3xY"), prefix + QStringLiteral("aB3xY9.x"),
        prefix + QStringLiteral("aB3-Y9"), prefix.mid(1) + QStringLiteral("aB3xY9"), QStringLiteral("other.pdf"),
        copyTemporaryPrefix(QStringLiteral("other.pdf")) + QStringLiteral("aB3xY9")};
    // These differ from a leftover by one trait: another prefix, five characters, a further
    // suffix, a hyphen among the six, a missing first character, or a target the journal does not
    // list. Loosening the match in any of these ways would delete a user's file.
    for (const QString& k : kept) put(k, "keep me");
    // A folder and a link of the pattern: the link's file, elsewhere, must stay.
    ASSERT_TRUE(QDir(dir.path()).mkdir(prefix + QStringLiteral("Folder")));
    QTemporaryDir elsewhere;
    const QString outside = QDir(elsewhere.path()).filePath(QStringLiteral("precious.txt"));
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    // "Link12" and "Folder" have six characters and so fit the pattern; what spares them is that
    // they are no regular files.
    ASSERT_TRUE(QFile::link(outside, dir.filePath(prefix + QStringLiteral("Link12"))));
    writeJournal(journalListing(target));

    const QStringList removed = removeAbandonedCopies();
    // Compared as sets, because the order of removal is not promised.
    EXPECT_EQ(QSet<QString>(removed.begin(), removed.end()), (QSet<QString>{left, second}));
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_EQ(read(target), QByteArray("the user's file"));
    for (const QString& k : kept) EXPECT_EQ(read(dir.filePath(k)), QByteArray("keep me")) << k.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath(prefix + QStringLiteral("Folder"))).isDir());
    EXPECT_TRUE(QFileInfo(dir.filePath(prefix + QStringLiteral("Link12"))).isSymLink());
    EXPECT_EQ(read(outside), QByteArray("precious"));
    EXPECT_FALSE(QFile::exists(pendingCopiesJournalPath()));
    EXPECT_EQ(removeAbandonedCopies(), QStringList()) << "a second start finds nothing";
}

TEST_F(SafeCopy, TheJournalsOwnKilledWriteIsRemovedWithIt) {
    writeJournal(journalListing(dir.filePath(QStringLiteral("x.bin"))));
    // A dot and six characters after the journal's own name is the form an interrupted atomic save
    // of it leaves; ".backup.json" is longer and must stay.
    const QString journalTemp = pendingCopiesJournalPath() + QStringLiteral(".Qz81kP");
    const QString neighbour = pendingCopiesJournalPath() + QStringLiteral(".backup.json");
    for (const QString& p : {journalTemp, neighbour}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(removeAbandonedCopies(), QStringList{journalTemp});
    EXPECT_TRUE(QFile::exists(neighbour));
    QFile::remove(neighbour);
}

// A journal that does not parse, or names no plain absolute target, removes nothing.
TEST_F(SafeCopy, AJournalThatIsGarbageRemovesNothing) {
    const QString target = put(QStringLiteral("t.txt"), "t");
    // A genuine leftover of t.txt, so a journal read too leniently would delete it and fail the
    // listing below.
    const QString temp = put(copyTemporaryPrefix(QStringLiteral("t.txt")) + QStringLiteral("abcdef"), "temp");
    const QStringList journals{
        QStringLiteral("not json at all"),
        QStringLiteral("{\"pending\": \"%1\"}").arg(target),
        QStringLiteral("[\"%1\"]").arg(target),
        QStringLiteral("{\"pending\": [1, null, {}, \"\", \"t.txt\", \"./t.txt\"]}"),
        QStringLiteral("{\"pending\": [\"%1/\", \"%1/.\", \"%1/..\"]}").arg(dir.path()),
        // A temporary itself, or the folder, named as the target.
        QStringLiteral("{\"pending\": [\"%1\", \"%2\"]}").arg(temp, dir.path()),
        QString::fromUtf8(QByteArray("{\"pending\": [\"") + target.toUtf8() + QByteArray("\\u0000\"]}")),
        QString::fromUtf8(QByteArray("{\"pending\": [\"") + target.toUtf8()),
    };
    for (const QString& j : journals) {
        SCOPED_TRACE(j.toStdString());
        // Written anew each round, since the cleanup deletes the journal even when it can make
        // nothing of it.
        writeJournal(j.toUtf8());
        EXPECT_EQ(removeAbandonedCopies(), QStringList());
        EXPECT_EQ(entries(), (QStringList{QFileInfo(temp).fileName(), QStringLiteral("t.txt")}));
        EXPECT_FALSE(QFile::exists(pendingCopiesJournalPath()));
    }
}

TEST_F(SafeCopy, AFailedCopyLeavesTheTargetAndNoTemporary) {
    const QString target = put(QStringLiteral("t.txt"), "kept");
    // The three failures come from different places: a source that cannot be opened, a folder in
    // which no temporary can be made, and a target that is itself a folder.
    EXPECT_NE(copyFileSafely(dir.filePath(QStringLiteral("missing")), target), QString());
    const QString source = put(QStringLiteral("s.txt"), "s");
    EXPECT_NE(copyFileSafely(source, dir.filePath(QStringLiteral("no/such/folder/t.txt"))), QString());
    EXPECT_NE(copyFileSafely(source, dir.path()), QString()) << "a folder as the target";
    EXPECT_EQ(read(target), QByteArray("kept"));
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("s.txt"), QStringLiteral("t.txt")}));
    EXPECT_FALSE(QFile::exists(pendingCopiesJournalPath()));
}

} // namespace
