/*
 * Checks how dropped files become chat text: a piece starts with the bracketed file name, and only
 * readable text files add their content below it. The tests put files into a temporary folder that
 * is new for each test, hand the path to piece() and mostly compare the whole result, so heading,
 * blank line and cut marker are fixed exactly. Later tests cover sources that could hang or flood
 * a reader, and the joining of several pieces.
 */
#include "services/chat/chat_attachments.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

class ChatAttachmentsTest : public ::testing::Test {
  protected:
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        // EXPECT and not ASSERT, because a fatal assertion only compiles in a function that
        // returns void. The file closes when f goes out of scope, so the bytes are flushed before
        // the caller uses the path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(ChatAttachmentsTest, TextFormatsGoInWholeOrCut) {
    // The upper-case extension must still count as text.
    const QString small = write(QStringLiteral("notes.TXT"), "첫 줄\nsecond");
    EXPECT_EQ(ChatAttachments::piece(small), QStringLiteral("[📎 notes.TXT]\n\n첫 줄\nsecond"));
    const QString exact = write(QStringLiteral("exact.md"), QByteArray(8000, 'a'));
    EXPECT_EQ(ChatAttachments::piece(exact), QStringLiteral("[📎 exact.md]\n\n") + QString(8000, u'a'));
    // One past the limit: 8000 characters go in whole above, 8001 lose the last one and gain the
    // marker.
    const QString over = write(QStringLiteral("over.log"), QByteArray(8001, 'b'));
    EXPECT_EQ(ChatAttachments::piece(over), QStringLiteral("[📎 over.log]\n\n") + QString(8000, u'b') + QStringLiteral("\n…[truncated]"));
    // Three-byte characters: the limit counts UTF-16 units, not bytes.
    QByteArray korean;
    for (int i = 0; i < 9000; ++i)
        korean += "한";
    // 9000 characters make 27000 bytes but 9000 UTF-16 units, so 8000 of them (24000 bytes) must
    // stay.
    const QString big = write(QStringLiteral("big.csv"), korean);
    EXPECT_EQ(ChatAttachments::piece(big), QStringLiteral("[📎 big.csv]\n\n") + QString(8000, u'한') + QStringLiteral("\n…[truncated]"));
}

TEST_F(ChatAttachmentsTest, OtherFilesAndBadTextGiveOnlyTheName) {
    struct Case {
        QString name;
        QByteArray bytes;
    };
    // Two names have other extensions and README has none. The two text names fail on their bytes:
    // 0xFF never occurs in UTF-8, and cut.json ends after two bytes of a three-byte character.
    const QList<Case> cases{{QStringLiteral("photo.png"), "\x89PNG"},
                            {QStringLiteral("README"), "text without extension"},
                            {QStringLiteral("bad.txt"), "ok \xff\xfe bytes"},
                            {QStringLiteral("cut.json"), "{\"a\":\"\xED\x95"},
                            {QStringLiteral("report.pdf"), "%PDF-1.4"}};
    for (const Case& c : cases) {
        const QString path = write(c.name, c.bytes);
        EXPECT_EQ(ChatAttachments::piece(path), QStringLiteral("[📎 ") + c.name + QLatin1Char(']')) << c.name.toStdString();
    }
    // A missing file and a folder named like text.
    EXPECT_EQ(ChatAttachments::piece(dir.filePath(QStringLiteral("gone.txt"))), QStringLiteral("[📎 gone.txt]"));
    QDir(dir.path()).mkdir(QStringLiteral("folder.md"));
    EXPECT_EQ(ChatAttachments::piece(dir.filePath(QStringLiteral("folder.md"))), QStringLiteral("[📎 folder.md]"));
}

TEST_F(ChatAttachmentsTest, NoPathLeavesTheMachine) {
    const QString path = write(QStringLiteral("secret.bin"), "x");
    const QString piece = ChatAttachments::piece(path);
    EXPECT_FALSE(piece.contains(dir.path()));
    EXPECT_FALSE(piece.contains(QStringLiteral(" @ ")));
    // A backslash is part of a Linux file name, not a separator.
    const QString odd = write(QStringLiteral("a\\b.png"), "x");
    EXPECT_EQ(ChatAttachments::piece(odd), QStringLiteral("[📎 a\\b.png]"));
}

TEST_F(ChatAttachmentsTest, FifoAndDevicesNeverBlock) {
    // A blocking open of a FIFO for reading waits for a writer. None comes here, so such an open
    // would hang the test.
    const QString fifo = dir.filePath(QStringLiteral("pipe.txt"));
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_EQ(ChatAttachments::piece(fifo), QStringLiteral("[📎 pipe.txt]"));
    const QString link = dir.filePath(QStringLiteral("zero.log"));
    // The link has a text name, but its target is a device that yields zero bytes without end.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));
    EXPECT_EQ(ChatAttachments::piece(link), QStringLiteral("[📎 zero.log]"));
}

TEST_F(ChatAttachmentsTest, HugeLogIsReadOnlyAsFarAsTheLimit) {
    const QString path = dir.filePath(QStringLiteral("x.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(qint64(5) * 1024 * 1024 * 1024)); // sparse: no disk is used
    f.close();
    const QString piece = ChatAttachments::piece(path);
    EXPECT_TRUE(piece.endsWith(QStringLiteral("\n…[truncated]")));
    // In UTF-16 units the heading is 12 (the paper clip takes two) and the marker 13, so the piece
    // has 12 + 8000 + 13 = 8025.
    EXPECT_EQ(piece.size(), QStringLiteral("[📎 x.txt]\n\n").size() + 8000 + QStringLiteral("\n…[truncated]").size());
}

TEST_F(ChatAttachmentsTest, PiecesJoinInDropOrder) {
    const QString a = write(QStringLiteral("a.txt"), "A");
    const QString b = write(QStringLiteral("b.png"), "B");
    const QString c = write(QStringLiteral("c.md"), "C");
    EXPECT_EQ(ChatAttachments::pieces({a, b, c}), QStringLiteral("[📎 a.txt]\n\nA\n\n[📎 b.png]\n\n[📎 c.md]\n\nC"));
    EXPECT_EQ(ChatAttachments::appended(QString(), QStringLiteral("x")), QStringLiteral("x"));
    // The blank line goes between the two parts only; spaces already typed at the end stay.
    EXPECT_EQ(ChatAttachments::appended(QStringLiteral("q  "), QStringLiteral("x")), QStringLiteral("q  \n\nx"));
}

} // namespace
} // namespace zelvora::test
