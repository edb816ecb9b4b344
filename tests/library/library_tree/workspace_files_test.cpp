/*
 * Checks where the library tree puts its copies of added files: in the storage folder of the
 * workspace open at that moment. One source file is added in two workspaces in turn, then the
 * first is made active again and its tree folder deleted, which must remove that copy and leave
 * the other.
 */
#include "workspace/workspace/workspace_fixture.h"

#include "repositories/library_tree_repository.h"
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The stored copies follow the open workspace: its "libraryFiles" folder, the one the workspace
// service hands out.
class WorkspaceFiles : public WorkspaceFixture {
  protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        // This hook is static and stays set when the fixture goes, so TearDown sets it back to
        // null.
        LibraryTreeRepository::setTextSource([](const QString& key) { return L10nService::instance().tr(key); });
    }
    void TearDown() override { LibraryTreeRepository::setTextSource(nullptr); }
    static LibraryTreeRepository& repo() { return LibraryTreeRepository::instance(); }
};

TEST_F(WorkspaceFiles, CopiesGoToTheActiveWorkspaceAndLeaveWithTheirFolder) {
    service().initialize();
    const DatabaseWorkspace alpha =
        service().createWorkspace(QStringLiteral("alpha"), makeDir(QStringLiteral("alpha")), false);
    const DatabaseWorkspace beta =
        service().createWorkspace(QStringLiteral("beta"), makeDir(QStringLiteral("beta")), false);
    const QString src = QDir(base()).filePath(QStringLiteral("src/page.png"));
    writeFile(src, "png");

    service().openWorkspace(alpha.id());
    repo().createFolder(LibraryTreeRepository::rootId, QStringLiteral("pics"), QStringLiteral("pics"));
    QString pics;
    // The new folder's id is looked up by its Korean title among the root's children; the
    // assertion after the loop stops the test if the folder was not made.
    for (const LibraryNode& n : repo().childrenOf(LibraryTreeRepository::rootId))
        if (n.titleKo == QLatin1String("pics")) pics = n.id;
    ASSERT_FALSE(pics.isEmpty());
    const auto inAlpha = repo().addFileToNode(pics, src);
    ASSERT_TRUE(inAlpha);
    EXPECT_EQ(QFileInfo(inAlpha->path).absolutePath(),
              QFileInfo(service().ensureActiveStorageDirectory(QStringLiteral("libraryFiles"))).absoluteFilePath());

    service().openWorkspace(beta.id());
    const auto inBeta = repo().addFileToNode(LibraryTreeRepository::inboxId, src);
    ASSERT_TRUE(inBeta);
    EXPECT_TRUE(inBeta->path.startsWith(beta.rootPath()));
    EXPECT_EQ(QFileInfo(inBeta->path).fileName(), QStringLiteral("page.png")) << "each workspace has its own store";

    // The folder exists in alpha's library alone, so alpha has to be active again before the
    // delete can find it.
    service().activateWorkspace(alpha.id());
    repo().deleteFolder(pics);
    EXPECT_FALSE(QFileInfo::exists(inAlpha->path));
    EXPECT_TRUE(QFileInfo::exists(inBeta->path));
}

} // namespace
} // namespace zelvora::test
