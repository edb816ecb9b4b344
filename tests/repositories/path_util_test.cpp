/*
 * Builds a real folder tree with links in a temporary directory and asks isInsideFolder about
 * paths into it. Real files are needed because the answer depends on where a path leads on disk,
 * not on how it is spelled.
 */
#include "util/path_util.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <QFileInfo>

using namespace zelvora;

namespace {
// Creates an empty file along with its parent folders. A failed ASSERT leaves this helper only;
// the calling test goes on.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
} // namespace

TEST(IsInsideFolder, DecidesOnCanonicalPaths) {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    const QString ws = root + "/work";
    touch(ws + "/pdfs/a.pdf");
    touch(ws + "/deep/er/b.pdf");
    // This path starts with the same characters as the workspace path, so comparing prefixes
    // without a separator would take it for inside.
    touch(root + "/work2/c.pdf");
    touch(root + "/outside/d.pdf");
    // QFile::link takes the target first and the link's own path second. The link's folder must
    // exist by then, which the touch calls above see to.
    ASSERT_TRUE(QFile::link(root + "/outside/d.pdf", ws + "/pdfs/link-out.pdf"));
    ASSERT_TRUE(QFile::link(root + "/outside", ws + "/dirlink"));
    ASSERT_TRUE(QFile::link(ws + "/pdfs/a.pdf", root + "/outside/link-in.pdf"));

    struct Case {
        QString path;
        bool inside;
        const char* why;
    };
    const Case cases[] = {
        {ws + "/pdfs/a.pdf", true, "a file in a sub-folder"},
        {ws + "/deep/er/b.pdf", true, "deeper down"},
        {ws + "/deep/../pdfs/a.pdf", true, "'..' that stays inside"},
        {ws + "/pdfs/../../outside/d.pdf", false, "'..' that leads out"},
        {root + "/work2/c.pdf", false, "a sibling whose name starts with the folder's"},
        {ws + "/pdfs/link-out.pdf", false, "a link to a file outside"},
        {ws + "/dirlink/d.pdf", false, "through a linked folder outside"},
        {root + "/outside/link-in.pdf", true, "a link from outside to a file inside"},
        {ws, false, "the folder itself"},
        {ws + "/pdfs/missing.pdf", false, "a path that does not exist"},
        {QString(), false, "no path"},
        {"pdfs/a.pdf", false, "relative to the working folder, not to the workspace"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isInsideFolder(c.path, ws), c.inside) << c.why;

    // The folder argument is resolved as well: a missing one contains nothing, while "/work/" and
    // "/work/deep/.." both mean "/work".
    EXPECT_FALSE(isInsideFolder(ws + "/pdfs/a.pdf", root + "/nope")) << "a folder that does not exist";
    EXPECT_TRUE(isInsideFolder(ws + "/pdfs/a.pdf", ws + "/")) << "a trailing separator on the folder";
    EXPECT_TRUE(isInsideFolder(ws + "/pdfs/a.pdf", ws + "/deep/..")) << "'..' in the folder";
}
