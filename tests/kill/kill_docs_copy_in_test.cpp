#include "support/kill_harness.h"
#include "support/patterned_bytes.h"
#include "platform/standard_folders.h"
#include "ui/docs/docs_folder_ops.h"
#include "util/safe_copy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

constexpr int kDocsKillFiles = 24;
constexpr qint64 kDocsKillBytes = 64 << 10;

QString docsKillSource() { return QDir(StandardFolders::documents()).filePath(QStringLiteral("Incoming/Trip")); }
QString docsKillRoot() { return QDir(StandardFolders::documents()).filePath(QStringLiteral("Documents")); }
QString docsKillName(int i) { return QStringLiteral("day%1.bin").arg(i, 2, 10, QLatin1Char('0')); }

// Each file differs from every other, so a file copied under a wrong name or cut short shows.
QByteArray docsKillBytes(int index) { return patternedBytes(kDocsKillBytes, quint64(index)); }

// Copying a folder of pictures into the documents folder, as a drop does: after a kill and a new
// start every file there is whole, the sources are intact and no temporary is left.
TEST(KilledWrite, DocumentsFolderCopyIn) {
    Scenario s;
    s.name = QStringLiteral("docs-copy-in");
    s.hookedKills = 8;
    s.randomKills = 6;
    s.prepare = [] {
        startApp();
        ASSERT_TRUE(QDir().mkpath(docsKillSource()));
        ASSERT_TRUE(QDir().mkpath(docsKillRoot()));
        for (int i = 0; i < kDocsKillFiles; ++i) {
            QFile f(docsKillSource() + QLatin1Char('/') + docsKillName(i));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(docsKillBytes(i)), kDocsKillBytes);
        }
    };
    s.write = [] {
        startApp();
        const DocsCopyResult r = DocsFolderOps::copyIn({docsKillSource()}, docsKillRoot());
        ASSERT_EQ(r.copied, kDocsKillFiles);
        reportStep(QStringLiteral("copied"));
    };
    s.verify = [](const Outcome& o) {
        startApp();
        // What the application's start does first, and what showing the folder does.
        removeAbandonedCopies();
        ASSERT_TRUE(DocsFolderOps::list(docsKillRoot()).ok);
        for (int i = 0; i < kDocsKillFiles; ++i) {
            QFile f(docsKillSource() + QLatin1Char('/') + docsKillName(i));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll() == docsKillBytes(i)) << "source " << i << " changed";
        }
        const QStringList made = QDir(docsKillRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (o.completed || o.reported(QStringLiteral("copied"))) {
            ASSERT_EQ(made, QStringList{QStringLiteral("Trip")});
        }
        // The copy is whole under its name, or not there at all.
        ASSERT_LE(made.size(), 1) << made.join(QLatin1Char(',')).toStdString();
        if (made.isEmpty()) return;
        ASSERT_EQ(made, QStringList{QStringLiteral("Trip")});
        const QString copy = docsKillRoot() + QStringLiteral("/Trip");
        const QStringList files = QDir(copy).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : files) {
            const int index = name.mid(3, 2).toInt();
            ASSERT_EQ(name, docsKillName(index)) << "a stray file " << name.toStdString();
            QFile f(copy + QLatin1Char('/') + name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll() == docsKillBytes(index)) << name.toStdString() << " is not whole";
        }
        EXPECT_EQ(files.size(), kDocsKillFiles);
        EXPECT_FALSE(QFile::exists(pendingCopiesJournalPath()));
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
