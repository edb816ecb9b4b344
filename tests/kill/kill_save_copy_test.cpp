#include "support/kill_harness.h"
#include "support/patterned_bytes.h"
#include "platform/standard_folders.h"
#include "support/await_task.h"
#include "support/fake_file_dialogs.h"
#include "ui/shell/wqm_share.h"
#include "util/safe_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

constexpr qint64 kSaveCopyBlock = 64 << 10;
constexpr int kSaveCopyBlocks = 12;
// A copy of the source takes some twenty steps that end inside blocks, so the kill points
// between steps land inside the copy.
constexpr qint64 kSaveCopyStep = 40 << 10;

QString saveCopySource() { return QDir(StandardFolders::documents()).filePath(QStringLiteral("Books/big.qrvpkg")); }
QString saveCopyFolder() { return QDir(StandardFolders::documents()).filePath(QStringLiteral("Saved")); }
QString saveCopyOld() { return QDir(saveCopyFolder()).filePath(QStringLiteral("book.qrvpkg")); }
QString saveCopyFresh() { return QDir(saveCopyFolder()).filePath(QStringLiteral("fresh.qrvpkg")); }

// Every block differs, so a block copied twice or skipped shows.
QByteArray saveCopyBlock(int index) { return patternedBytes(kSaveCopyBlock, quint64(index)); }

const QByteArray& saveCopyOldBytes() {
    static const QByteArray bytes = QByteArray("the old whole file ").repeated(50000);
    return bytes;
}

bool saveCopyIsSource(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() != kSaveCopyBlock * kSaveCopyBlocks) return false;
    for (int i = 0; i < kSaveCopyBlocks; ++i)
        if (f.read(kSaveCopyBlock) != saveCopyBlock(i)) return false;
    return true;
}

QByteArray saveCopyBytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void saveCopyTo(const QString& target) {
    FakeFileDialogs::install().saveAnswer = target;
    awaitTask(wqmSaveOrShareFile(nullptr, saveCopySource(), QStringLiteral("saved")), 120000);
}

// Saving a copy over an older file and to a new name: after a kill and a new start, each target
// is the old whole file (or absent) or the whole copy, no temporary is left, the source intact.
TEST(KilledWrite, SaveACopy) {
    Scenario s;
    s.name = QStringLiteral("save-copy");
    s.hookedKills = 8;
    s.randomKills = 6;
    s.prepare = [] {
        startApp();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(saveCopySource()).absolutePath()));
        ASSERT_TRUE(QDir().mkpath(saveCopyFolder()));
        QFile source(saveCopySource());
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        for (int i = 0; i < kSaveCopyBlocks; ++i) ASSERT_EQ(source.write(saveCopyBlock(i)), kSaveCopyBlock);
        source.close();
        QFile old(saveCopyOld());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.write(saveCopyOldBytes()), saveCopyOldBytes().size());
    };
    s.write = [] {
        startApp();
        setCopyChunkBytesForTests(kSaveCopyStep);
        saveCopyTo(saveCopyOld());
        reportStep(QStringLiteral("replaced"));
        saveCopyTo(saveCopyFresh());
        reportStep(QStringLiteral("fresh"));
    };
    s.verify = [](const Outcome& o) {
        startApp();
        // What the application's start does first.
        removeAbandonedCopies();
        EXPECT_TRUE(saveCopyIsSource(saveCopySource())) << "the source changed";

        const bool replaced = o.completed || o.reported(QStringLiteral("replaced"));
        if (replaced) {
            EXPECT_TRUE(saveCopyIsSource(saveCopyOld()));
        } else {
            EXPECT_TRUE(saveCopyBytesOf(saveCopyOld()) == saveCopyOldBytes() || saveCopyIsSource(saveCopyOld()))
                << "the old target is neither the old file nor the copy";
        }
        const bool fresh = o.completed || o.reported(QStringLiteral("fresh"));
        if (fresh || QFile::exists(saveCopyFresh())) {
            EXPECT_TRUE(saveCopyIsSource(saveCopyFresh()));
        }

        QStringList expected{QStringLiteral("book.qrvpkg")};
        if (QFile::exists(saveCopyFresh())) expected << QStringLiteral("fresh.qrvpkg");
        EXPECT_EQ(QDir(saveCopyFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), expected)
            << "a temporary was left beside the targets";
        EXPECT_FALSE(QFile::exists(pendingCopiesJournalPath()));
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
