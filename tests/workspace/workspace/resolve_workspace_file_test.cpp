#include "workspace_fixture.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace zelvora::test {
namespace {

class Resolve : public WorkspaceFixture {
  protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        ws = service().createWorkspace(QStringLiteral("R"), makeDir(QStringLiteral("ws")), true);
        outside = makeDir(QStringLiteral("elsewhere"));
    }
    QString inWs(const QString& rel) const { return joinWorkspacePath(ws.rootPath(), rel); }
    QString put(const QString& path) {
        writeFile(path, "x");
        return path;
    }
    DatabaseWorkspace ws;
    QString outside;
};

TEST_F(Resolve, FindsStoredPathsInsideTheWorkspace) {
    const QString inside = put(inWs(QStringLiteral("libraryFiles/own.pdf")));
    const QString inSources = put(inWs(QStringLiteral("sources/book.txt")));
    const QString inPdfsAndSources = put(inWs(QStringLiteral("pdfs/both.pdf")));
    put(inWs(QStringLiteral("sources/both.pdf")));
    const QString inTts = put(inWs(QStringLiteral("tts_cache/voice.mp3")));
    const QString inImages = put(inWs(QStringLiteral("bookImages/12/cover.png")));

    struct Case {
        QString stored;
        QString expected;
    };
    const std::vector<Case> cases = {
        {QString(), QString()},
        {inside, inside},
        {QStringLiteral("/other/machine/sources/book.txt"), inSources},
        {QStringLiteral("C:\\Users\\me\\Documents\\both.pdf"), inPdfsAndSources},
        {QStringLiteral("voice.mp3"), inTts},
        {QStringLiteral("/old/bookImages/99/cover.png"), inImages},
        {QStringLiteral("/nowhere/missing.pdf"), QStringLiteral("/nowhere/missing.pdf")},
        {QStringLiteral("/nowhere/"), QStringLiteral("/nowhere/")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(service().resolveWorkspaceFile(c.stored), c.expected) << c.stored.toStdString();
}

TEST_F(Resolve, NeverHandsOutFilesOutsideTheWorkspace) {
    const QString secret = put(joinWorkspacePath(outside, QStringLiteral("secret.txt")));
    const QString sameName = put(joinWorkspacePath(outside, QStringLiteral("book.pdf")));
    const QString local = put(inWs(QStringLiteral("pdfs/book.pdf")));
    // A link inside the workspace that points out of it.
    ASSERT_TRUE(QFile::link(secret, inWs(QStringLiteral("sources/linked.txt"))));
    ASSERT_TRUE(QFile::link(outside, inWs(QStringLiteral("bookImages"))));
    put(joinWorkspacePath(outside, QStringLiteral("7/pic.png")));

    const QString climbing = ws.rootPath() + QStringLiteral("/pdfs/../../elsewhere/secret.txt");
    ASSERT_TRUE(QFileInfo(climbing).isFile());
    struct Case {
        QString stored;
        QString expected;
    };
    const std::vector<Case> cases = {
        {secret, QString()},
        {climbing, QString()},
        {inWs(QStringLiteral("sources/linked.txt")), QString()},
        {QStringLiteral("linked.txt"), QStringLiteral("linked.txt")},
        {QStringLiteral("pic.png"), QStringLiteral("pic.png")},
        {sameName, local},
    };
    for (const Case& c : cases)
        EXPECT_EQ(service().resolveWorkspaceFile(c.stored), c.expected) << c.stored.toStdString();
}

TEST(ResolveWithoutWorkspace, GivesBackOnlyPathsThatNameNoFile) {
    const QTemporaryDir dir;
    const QString existing = QDir(dir.path()).filePath(QStringLiteral("f.pdf"));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    auto& svc = DatabaseWorkspaceService::instance();
    ASSERT_FALSE(svc.activeWorkspaceId().has_value());
    EXPECT_EQ(svc.resolveWorkspaceFile(QStringLiteral("/no/such/f.pdf")), QStringLiteral("/no/such/f.pdf"));
    EXPECT_EQ(svc.resolveWorkspaceFile(existing), QString());
}

TEST_F(Resolve, StorageFolderStaysInsideTheWorkspace) {
    EXPECT_EQ(service().ensureActiveStorageDirectory(QStringLiteral("bookImages/3")),
              inWs(QStringLiteral("bookImages/3")));
    for (const QString& name : {QStringLiteral("../out"), QStringLiteral("/tmp/abs"), QStringLiteral("  ")})
        EXPECT_EQ(stateErrorOf([&] { service().ensureActiveStorageDirectory(name); }),
                  L10nService::instance().t(QStringLiteral("svcStorageFolderInvalid"),
                                            {{QStringLiteral("name"), name}}))
            << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(base()).filePath(QStringLiteral("out"))));
}

} // namespace
} // namespace zelvora::test
