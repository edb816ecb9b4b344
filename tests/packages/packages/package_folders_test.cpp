/*
 * Checks where imported books land in the library tree: in folders named by the paths inside a
 * bundle, in a given folder, or in the inbox. Each test imports an archive and then reads the
 * tree's folders and book links.
 */
#include "packages/packages/package_fixture.h"

#include "util/state_error.h"
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using PackageFolders = PackageFixture;

// Gives 0 when no book has the title, and no folder link matches that.
qint64 bookOf(const QString& titleKo) {
    return database().sql().scalar(QStringLiteral("SELECT id FROM books WHERE title_ko = ?"), {titleKo}).toLongLong();
}

bool placedIn(const QString& folderId, qint64 bookId) {
    for (const LibraryBookLink& l : LibraryTreeRepository::instance().linksOf(folderId))
        if (l.bookId == bookId) return true;
    return false;
}

TEST_F(PackageFolders, WithoutATargetFoldersGrowUnderTheRootAndLooseEntriesGoToTheInbox) {
    auto& tree = LibraryTreeRepository::instance();
    // A folder whose English title matches is taken even though its Korean title differs.
    tree.createFolder(LibraryTreeRepository::rootId, QStringLiteral("Alpha"), QStringLiteral("다른 이름"));
    QString existing;
    // The helper of the fixture can't be used here, because it gives both titles the same text.
    // The id is needed later to show that this very folder was taken.
    for (const LibraryNode& n : tree.childrenOf(LibraryTreeRepository::rootId))
        if (n.titleEn == QStringLiteral("Alpha")) existing = n.id;
    ASSERT_FALSE(existing.isEmpty());
    const QString p1 = package(QStringLiteral("p1.qrvpkg"), sampleManifest(QStringLiteral("f1"), QStringLiteral("하나")));
    const QString p2 = package(QStringLiteral("p2.qrvpkg"), sampleManifest(QStringLiteral("f2"), QStringLiteral("둘")));
    const QString p3 = package(QStringLiteral("p3.qrvpkg"), sampleManifest(QStringLiteral("f3"), QStringLiteral("셋")));
    const QString bundle = file(QStringLiteral("b.zip"));
    // The first entry separates its folders with a backslash, the second with a slash. Both have
    // to lead to the same folder Beta; reading the backslash as part of a name would create an
    // extra folder.
    writeZip(bundle, {{QStringLiteral("알파|Alpha\\베타|Beta/one.qrvpkg"), readAll(p1)},
                      {QStringLiteral("알파|Alpha/베타|Beta/two.qrvpkg"), readAll(p2)},
                      {QStringLiteral("three.qrvpkg"), readAll(p3)}});
    const qsizetype before = tree.nodes().size();

    EXPECT_EQ(importAll(bundle), 3);
    // Alpha exists already and matches by its English title, so of the four folder names in the
    // two paths only one new node results.
    EXPECT_EQ(tree.nodes().size(), before + 1) << "only Beta is new; both entries share it";
    const QList<LibraryNode> inside = tree.childrenOf(existing);
    ASSERT_EQ(inside.size(), 1);
    EXPECT_EQ(inside[0].titleKo, QStringLiteral("베타"));
    EXPECT_EQ(inside[0].titleEn, QStringLiteral("Beta"));
    EXPECT_TRUE(placedIn(inside[0].id, bookOf(QStringLiteral("하나"))));
    EXPECT_TRUE(placedIn(inside[0].id, bookOf(QStringLiteral("둘"))));
    EXPECT_TRUE(placedIn(LibraryTreeRepository::inboxId, bookOf(QStringLiteral("셋"))));
}

// A package that isn't a bundle returns 1 and goes straight into the given folder. An archive
// without any package has to fail instead of returning 0.
TEST_F(PackageFolders, ASinglePackageCountsOneAndAnArchiveOfTextIsNoPackage) {
    const QString target = folder(LibraryTreeRepository::rootId, QStringLiteral("대상"));
    const QString single = package(QStringLiteral("one.qrvpkg"), sampleManifest(QStringLiteral("s1"), QStringLiteral("홑")));
    EXPECT_EQ(importAll(single, target), 1);
    EXPECT_TRUE(placedIn(target, bookOf(QStringLiteral("홑"))));

    const QString text = file(QStringLiteral("text.zip"));
    writeZip(text, {{QStringLiteral("a.txt"), "a"}, {QStringLiteral("dir/b.md"), "b"}});
    const qint64 before = books();
    try {
        importAll(text, target);
        ADD_FAILURE() << "an archive of text files was imported";
    } catch (const StateError& e) {
        // The text is compared exactly because it is a fixed key, not a translated message.
        EXPECT_STREQ(e.what(), "not-a-package");
    }
    EXPECT_EQ(books(), before);
}

} // namespace
} // namespace zelvora::test
