#include "util/whole_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>

using namespace zelvora;

namespace {

int flushFailsWithEio(int) {
    errno = EIO;
    return -1;
}
int flushFailsWithEnospc(int) {
    errno = ENOSPC;
    return -1;
}
int flushUnsupported(int) {
    errno = EINVAL;
    return -1;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class WholeFile : public testing::Test {
  protected:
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
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.json"});
    }
}

} // namespace
