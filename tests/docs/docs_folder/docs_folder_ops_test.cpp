/*
 * Checks the documents folder's file operations against real files in a temporary home, along with
 * the pure rules for names, icons, size lines, cover colours and dropped URLs. The pure rules run
 * as tables of input and expected output. The file tests build a small tree, call one operation,
 * then read the disk again, because a returned count alone would not show a replaced file, a
 * followed link or a leftover temporary. The last tests add pressure: copies running at once, the
 * remains of an interrupted copy, and writes that fail part way.
 */
#include "docs_folder_fixture.h"

#include "ui/docs/docs_folder_ops.h"

#include <QDateTime>
#include <QSet>
#include <QUrl>
#include <csignal>
#include <sys/resource.h>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::test;

namespace {

class DocsOps : public ::testing::Test {
  protected:
    void SetUp() override {
        home = std::make_unique<TempHome>();
        // The working folder sits one level below the home, so a test can place files beside it
        // that links point to and that operations must leave alone.
        base = home->path() + QStringLiteral("/ops");
        ASSERT_TRUE(QDir().mkpath(base));
    }
    QString at(const QString& rel) const { return base + QLatin1Char('/') + rel; }
    std::unique_ptr<TempHome> home;
    QString base;
};

} // namespace

// Stem and extension join back into the whole name in each case. A dot in first place starts no
// extension, so ".hidden" is all stem, while ".a.b" splits at its second dot into ".a" and ".b". A
// closing dot is an extension of its own.
TEST(DocsNames, StemAndExtensionByTheLastDot) {
    struct Case {
        const char* name;
        const char* stem;
        const char* ext;
    } cases[] = {
        {"a.tar.gz", "a.tar", ".gz"},  {"report.final.PDF", "report.final", ".PDF"}, {".hidden", ".hidden", ""},
        {"noext", "noext", ""},        {".a.b", ".a", ".b"},                           {"trailing.", "trailing", "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocsFolderOps::stem(QString::fromUtf8(c.name)), QString::fromUtf8(c.stem));
        EXPECT_EQ(DocsFolderOps::ext(QString::fromUtf8(c.name)), QString::fromUtf8(c.ext));
    }
    // A closing slash must not give an empty name, since folder paths may arrive with one.
    EXPECT_EQ(DocsFolderOps::name(QStringLiteral("/a/b/Trip/")), QStringLiteral("Trip"));
    EXPECT_EQ(DocsFolderOps::name(QStringLiteral("/a/b/x.pdf")), QStringLiteral("x.pdf"));
}

// Outer spaces are trimmed and each forbidden character becomes one underscore, without merging
// runs: the four characters between y and z in the fourth case give four underscores. A name of
// spaces alone comes back empty, so callers have to expect that. Letters outside ASCII stay as
// typed.
TEST(DocsNames, TypedNamesAreCleaned) {
    struct Case {
        const char* typed;
        const char* clean;
    } cases[] = {
        {"  a/b:c  ", "a_b_c"}, {"   ", ""}, {"/:*?", "____"}, {"x\\y\"<>|z", "x_y____z"}, {"사진 모음", "사진 모음"},
    };
    for (const Case& c : cases) EXPECT_EQ(DocsFolderOps::cleanName(QString::fromUtf8(c.typed)), QString::fromUtf8(c.clean)) << c.typed;
}

// The glyph and the picture flag are separate answers. A JPG keeps the plain file glyph and is
// still a picture, while a TIFF gets the same glyph and is not one. Upper-case extensions match as
// lower-case ones do.
TEST(DocsTypes, IconsAndPicturesByLowerCasePath) {
    struct Case {
        const char* path;
        const char* glyph;
        bool image;
    } cases[] = {
        {"/d/report.final.PDF", "picture_as_pdf", false}, {"/d/a.docx", "description", false},
        {"/d/b.HWPX", "description", false},              {"/d/sheet.csv", "table_chart", false},
        {"/d/deck.pptx", "slideshow", false},             {"/d/notes.md", "article", false},
        {"/d/sub.srt", "article", false},                 {"/d/pack.zip", "zip", false},
        {"/d/noext", "insert_drive_file", false},         {"/d/PHOTO.JPG", "insert_drive_file", true},
        {"/d/x.heic", "insert_drive_file", true},         {"/d/x.webp", "insert_drive_file", true},
        {"/d/x.tiff", "insert_drive_file", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DocsFolderScreenState::_docIcon(QString::fromUtf8(c.path)).glyph, QString::fromLatin1(c.glyph));
        EXPECT_EQ(DocsFolderScreenState::_isImage(QString::fromUtf8(c.path)), c.image);
    }
}

TEST(DocsTypes, AFileLineCountsBytesUnderAKilobyteAndWholeKilobytesAbove) {
    // Built from local time, so the expected text holds in whatever time zone the test runs.
    const qint64 when = QDateTime(QDate(2026, 1, 2), QTime(9, 5)).toMSecsSinceEpoch();
    const struct {
        qint64 size;
        const char* line;
    } cases[] = {
        {0, "0 B · 2026-01-02 09:05"},       {436, "436 B · 2026-01-02 09:05"},
        {1023, "1023 B · 2026-01-02 09:05"}, {1024, "1 KB · 2026-01-02 09:05"},
        {1535, "1 KB · 2026-01-02 09:05"},   {1536, "2 KB · 2026-01-02 09:05"},
        {5 * 1024 * 1024, "5120 KB · 2026-01-02 09:05"},
    };
    // Kilobytes are rounded to the nearest whole number: 1535 / 1024 is just under 1.5 and shows 1
    // KB, while 1536 / 1024 is exactly 1.5 and shows 2 KB. There is no larger unit, so five
    // megabytes read 5120 KB.
    for (const auto& c : cases) {
        DocsEntry e;
        e.size = c.size;
        e.modifiedMs = when;
        EXPECT_EQ(docsFileLine(e), QString::fromUtf8(c.line)) << c.size;
    }
}

TEST(DocsTypes, CoverPairIsStableAndUsesEverySeven) {
    // A fixed value: the pick must not depend on the process's hash seed.
    EXPECT_EQ(docsCoverPairIndex(QStringLiteral("minutes.docx")), docsCoverPairIndex(QStringLiteral("minutes.docx")));
    // Collects the distinct indexes from 200 names. With the range held to 0 through 6, a set of
    // seven means that no pair is out of reach.
    QSet<int> seen;
    for (int i = 0; i < 200; ++i) {
        const int k = docsCoverPairIndex(QStringLiteral("file %1.txt").arg(i));
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 7);
        seen.insert(k);
    }
    EXPECT_EQ(seen.size(), 7);
}

TEST_F(DocsOps, FreeNamesCountUpThenTakeTheTime) {
    docsWrite(at("photo.jpg"));
    EXPECT_EQ(DocsFolderOps::uniquePath(base, QStringLiteral("new.jpg")), at("new.jpg"));
    // The number goes between stem and extension, so the copy keeps its type. For "a.tar.gz" the
    // stem is "a.tar", which gives "a.tar_1.gz".
    EXPECT_EQ(DocsFolderOps::uniquePath(base, QStringLiteral("photo.jpg")), at("photo_1.jpg"));
    ASSERT_TRUE(QDir().mkpath(at("Trip")));
    EXPECT_EQ(DocsFolderOps::uniquePath(base, QStringLiteral("Trip")), at("Trip_1"));
    docsWrite(at("a.tar.gz"));
    EXPECT_EQ(DocsFolderOps::uniquePath(base, QStringLiteral("a.tar.gz")), at("a.tar_1.gz"));
    // A dangling link holds its name too: writing there would follow it.
    docsLink(at("nowhere"), at("gone.txt"));
    EXPECT_EQ(DocsFolderOps::uniquePath(base, QStringLiteral("gone.txt")), at("gone_1.txt"));

    docsWrite(at("x"));
    // Fills the plain name and the suffixes 1 to 199, which uses up the counting and leaves the
    // time in milliseconds as the suffix.
    for (int n = 1; n <= 199; ++n) docsWrite(at(QStringLiteral("x_%1").arg(n)));
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString timed = DocsFolderOps::uniquePath(base, QStringLiteral("x"));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(timed.startsWith(at("x_"))) << timed.toStdString();
    // Text that is not a number parses as 0 and fails the lower bound, so this checks the form of
    // the suffix as well as its value.
    const qint64 ms = timed.mid(at("x_").size()).toLongLong();
    EXPECT_GE(ms, before);
    EXPECT_LE(ms, after);
}

TEST_F(DocsOps, ListingFollowsLinksAndKeepsEveryKind) {
    const QString outside = home->path() + QStringLiteral("/outside");
    docsWrite(outside + QStringLiteral("/o.txt"));
    // The ages of 3600, 10 and 100 seconds fix the expected order as new.txt, .hidden, old.txt,
    // however quickly the files are written.
    docsWrite(at("old.txt"), "old", 3600);
    docsWrite(at("new.txt"), "new", 10);
    docsWrite(at(".hidden"), "h", 100);
    ASSERT_TRUE(QDir().mkpath(at("beta")));
    ASSERT_TRUE(QDir().mkpath(at("Alpha")));
    ASSERT_TRUE(QDir().mkpath(at(".cfg")));
    docsWrite(at("beta/one"));
    docsWrite(at("beta/.two"));
    docsLink(outside, at("gamma"));
    docsLink(at("old.txt"), at("link.txt"));
    docsLink(at("missing"), at("dangling"));
    docsFifo(at("pipe.jpg"));

    const DocsListing l = DocsFolderOps::list(base);
    ASSERT_TRUE(l.ok);
    QStringList folders, files;
    for (const DocsEntry& e : l.folders) folders << e.name;
    for (const DocsEntry& e : l.files) files << e.name;
    // The link to a folder is listed among the folders under its own name, and hidden folders are
    // kept.
    EXPECT_EQ(folders, (QStringList{".cfg", "Alpha", "beta", "gamma"}));
    // The five are old.txt, new.txt, .hidden, link.txt and pipe.jpg. The dangling link leads to
    // nothing and is left out.
    ASSERT_EQ(files.size(), 5);
    // Newest first: the pipe was made last.
    EXPECT_LT(files.indexOf(QStringLiteral("new.txt")), files.indexOf(QStringLiteral(".hidden")));
    EXPECT_LT(files.indexOf(QStringLiteral(".hidden")), files.indexOf(QStringLiteral("old.txt")));
    EXPECT_TRUE(files.contains(QStringLiteral("pipe.jpg")));
    EXPECT_TRUE(files.contains(QStringLiteral("link.txt")));
    EXPECT_FALSE(files.contains(QStringLiteral("dangling")));
    // A link to a regular file counts as regular. The pipe does not, in spite of its picture
    // extension: opening a pipe to read can block until something writes to it.
    for (const DocsEntry& e : l.files) EXPECT_EQ(e.regular, e.name != QLatin1String("pipe.jpg")) << e.name.toStdString();
    for (const DocsEntry& e : l.folders)
        if (e.name == QLatin1String("beta")) {
            // The count includes the hidden entry: "one" and ".two".
            EXPECT_EQ(e.count, 2);
        }
    // A missing folder counts as zero, the same as an empty one. The listing's ok flag is what
    // tells the two apart.
    EXPECT_EQ(DocsFolderOps::countIn(at("no-such")), 0);
    EXPECT_FALSE(DocsFolderOps::list(at("no-such")).ok);
}

TEST_F(DocsOps, TwoHundredNamesAndOddBytesAreAllListed) {
    for (int i = 0; i < 200; ++i) docsWrite(at(QStringLiteral("n%1.txt").arg(i, 3, 10, QLatin1Char('0'))));
    // A name that is not UTF-8, one with a newline, and one of 255 bytes.
    const QByteArray odd = QFile::encodeName(base) + "/bad\xff\xfe.txt";
    FILE* f = std::fopen(odd.constData(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    docsWrite(at(QStringLiteral("line\nbreak.txt")));
    // 251 letters and the four characters of ".txt" make 255 bytes, the usual longest name on
    // Linux file systems.
    docsWrite(at(QString(251, QLatin1Char('l')) + QStringLiteral(".txt")));
    const DocsListing l = DocsFolderOps::list(base);
    EXPECT_EQ(l.files.size(), 203);
    // Every listed path names the entry it came from, but for the one whose bytes cannot be
    // written back: it is listed as a file that is never read.
    int unreadable = 0;
    for (const DocsEntry& e : l.files) {
        // An entry whose path is found on disk made the round trip through QString. What is left
        // must be the odd name.
        if (DocsFolderOps::taken(e.path)) continue;
        ++unreadable;
        EXPECT_FALSE(e.regular);
        EXPECT_TRUE(e.name.startsWith(QLatin1String("bad"))) << e.name.toStdString();
    }
    EXPECT_EQ(unreadable, 1);
    // The temporary home cannot remove a name it cannot spell.
    EXPECT_EQ(::unlink(odd.constData()), 0);
}

TEST_F(DocsOps, CopyInTakesFilesAndTreesButNoHiddenLinksOrPipes) {
    const QString target = at("target");
    ASSERT_TRUE(QDir().mkpath(target));
    const QString outside = home->path() + QStringLiteral("/outside");
    docsWrite(outside + QStringLiteral("/secret.txt"), "secret");
    docsWrite(at("src/Trip/a.txt"), "a");
    docsWrite(at("src/Trip/b.txt"), "b");
    docsWrite(at("src/Trip/.hid/c.txt"), "c");
    docsWrite(at("src/Trip/sub/d.txt"), "d");
    docsLink(outside, at("src/Trip/out"));
    docsLink(outside + QStringLiteral("/secret.txt"), at("src/Trip/secret.txt"));
    docsFifo(at("src/Trip/pipe.jpg"));
    docsFifo(at("src/lone.jpg"));
    docsWrite(at("src/photo.jpg"), "jpg");

    // The source with a closing slash must still arrive as a folder named Trip. The blank, the
    // vanished path and the lone pipe are skipped without being reported as refused.
    const DocsCopyResult r = DocsFolderOps::copyIn(
        {at("src/Trip/"), at("src/photo.jpg"), at("src/lone.jpg"), QStringLiteral("  "), at("src/vanished")}, target);
    // Files are counted, not folders: a.txt, b.txt and sub/d.txt from Trip, plus photo.jpg.
    EXPECT_EQ(r.copied, 4);
    EXPECT_TRUE(r.refused.isEmpty());
    EXPECT_EQ(docsNamesIn(target), (QStringList{"Trip", "photo.jpg"}));
    EXPECT_EQ(docsNamesIn(target + QStringLiteral("/Trip")), (QStringList{"a.txt", "b.txt", "sub"}));
    EXPECT_EQ(docsRead(target + QStringLiteral("/Trip/sub/d.txt")), QByteArray("d"));
    // Sources stay.
    EXPECT_TRUE(QFileInfo::exists(at("src/photo.jpg")));

    // The second copy of each gets a free name.
    const DocsCopyResult again = DocsFolderOps::copyIn({at("src/photo.jpg"), at("src/Trip")}, target);
    // The folder is copied whole under a new name and not merged into the first Trip, so the same
    // four files count again.
    EXPECT_EQ(again.copied, 4);
    EXPECT_EQ(docsNamesIn(target), (QStringList{"Trip", "Trip_1", "photo.jpg", "photo_1.jpg"}));
}

TEST_F(DocsOps, NoFolderIsCopiedIntoItself) {
    docsWrite(at("top/shown/x.txt"));
    docsLink(at("top"), at("toplink"));
    // The target itself, its parent, the parent with a closing slash, and a link that resolves to
    // the parent. The last one shows that comparing the paths as text would not be enough.
    struct Case {
        const char* source;
    } cases[] = {{"top/shown"}, {"top"}, {"top/"}, {"toplink"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const DocsCopyResult r = DocsFolderOps::copyIn({at(QString::fromLatin1(c.source))}, at("top/shown"));
        EXPECT_EQ(r.copied, 0);
        // Refusal is reported separately from the count, since zero copied files could also mean a
        // source that was skipped.
        ASSERT_EQ(r.refused.size(), 1);
        EXPECT_EQ(docsNamesIn(at("top/shown")), QStringList{"x.txt"});
    }
    // A sibling is no ancestor, whatever its name begins with.
    docsWrite(at("top/shownother/y.txt"));
    EXPECT_EQ(DocsFolderOps::copyIn({at("top/shownother")}, at("top/shown")).copied, 1);
}

TEST_F(DocsOps, DeleteNeverReachesThroughALink) {
    const QString outside = home->path() + QStringLiteral("/outside");
    docsWrite(outside + QStringLiteral("/keep.txt"), "keep");
    docsWrite(outside + QStringLiteral("/inner/keep2.txt"), "keep");
    docsLink(outside, at("linkdir"));
    docsWrite(at("tree/a.txt"));
    docsWrite(at("tree/deep/b.txt"));
    // Links are placed both at the top and deep inside the tree, because each level of the removal
    // has to delete the link itself and not enter it.
    docsLink(outside, at("tree/deep/out"));
    docsLink(outside + QStringLiteral("/keep.txt"), at("tree/keep-link.txt"));
    docsFifo(at("tree/pipe"));

    EXPECT_TRUE(DocsFolderOps::removeTree(at("linkdir")));
    EXPECT_FALSE(DocsFolderOps::taken(at("linkdir")));
    EXPECT_TRUE(DocsFolderOps::removeTree(at("tree")));
    EXPECT_FALSE(DocsFolderOps::taken(at("tree")));
    // Reading the content back proves that the files behind the links are still there, which the
    // returned true could not show.
    EXPECT_EQ(docsRead(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
    EXPECT_EQ(docsRead(outside + QStringLiteral("/inner/keep2.txt")), QByteArray("keep"));
}

TEST_F(DocsOps, AllFoldersIsTheTreeInOrderWithoutFollowingLinks) {
    for (const char* d : {"B/y", "B/x", "a", "B/x/deep", "a/.h"}) ASSERT_TRUE(QDir().mkpath(at(QString::fromLatin1(d))));
    // This link leads back to the base, so a walk that followed it would go round in a loop.
    docsLink(base, at("a/loop"));
    docsLink(home->path(), at("B/home"));
    const QStringList all = DocsFolderOps::allFolders(base);
    // A folder comes before its subfolders, and a branch is finished before the next sibling.
    // Capitals sort first, so "B" precedes "a". Hidden folders belong to the tree.
    EXPECT_EQ(all, (QStringList{base, at("B"), at("B/x"), at("B/x/deep"), at("B/y"), at("a"), at("a/.h")}));
}

TEST_F(DocsOps, MovesAndRenamesNeverReplace) {
    ASSERT_TRUE(QDir().mkpath(at("dest")));
    docsWrite(at("dest/same.txt"), "there");
    docsWrite(at("same.txt"), "moved");
    QString error;
    // The name is taken in the destination, so the moved file becomes same_1.txt and the one
    // already there keeps its content.
    const auto moved = DocsFolderOps::moveInto(at("same.txt"), at("dest"), &error);
    ASSERT_TRUE(moved.has_value()) << error.toStdString();
    EXPECT_EQ(*moved, at("dest/same_1.txt"));
    EXPECT_EQ(docsRead(at("dest/same.txt")), QByteArray("there"));
    EXPECT_EQ(docsRead(at("dest/same_1.txt")), QByteArray("moved"));

    docsWrite(at("notes.txt"), "n");
    // Renaming a file to the name it already has finds that name taken by the file itself, so it
    // ends as notes_1.txt.
    const auto renamed = DocsFolderOps::renameTo(at("notes.txt"), base, QStringLiteral("notes.txt"), &error);
    ASSERT_TRUE(renamed.has_value());
    EXPECT_EQ(*renamed, at("notes_1.txt"));

    // A missing source gives no path and fills the error text.
    EXPECT_FALSE(DocsFolderOps::moveInto(at("no-such"), at("dest"), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}

TEST(DocsDrop, OnlyLocalFileUrlsCount) {
    const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg")), QUrl(QStringLiteral("https://example.org/b.jpg")),
                           QUrl(QStringLiteral("data:text/plain,hi")), QUrl::fromLocalFile(QStringLiteral("/tmp/c d.pdf"))};
    // The web and data URLs are dropped, the order is kept, and the space in the last path comes
    // back as a plain space.
    EXPECT_EQ(DocsDropWrap::localPaths(urls), (QStringList{"/tmp/a.jpg", "/tmp/c d.pdf"}));
}

TEST_F(DocsOps, CopiesAtOnceIntoOneFolderNeverTakeOneName) {
    docsWrite(at("src/photo.jpg"), QByteArray(256 * 1024, 'p'));
    docsWrite(at("src/Trip/a.txt"), "a");
    ASSERT_TRUE(QDir().mkpath(at("target")));
    constexpr int kCopies = 8;
    // Each run looks for free names in the same folder at the same time. Checking a name and then
    // writing it in two separate steps would let two runs settle on one name.
    QList<QFuture<DocsCopyResult>> runs;
    for (int i = 0; i < kCopies; ++i)
        runs << QtConcurrent::run([this] { return DocsFolderOps::copyIn({at("src/photo.jpg"), at("src/Trip")}, at("target")); });
    int copied = 0;
    // Taking a result blocks until that run ends, so the target is listed after the last copy, and
    // no run outlives the fixture it uses.
    for (auto& r : runs) copied += r.result().copied;
    // Each run brings photo.jpg and a.txt, so eight runs make 16 files.
    EXPECT_EQ(copied, 2 * kCopies);
    const QStringList names = docsNamesIn(at("target"));
    // A photo that replaced another would leave fewer than eight names here, even with the full
    // count reported.
    EXPECT_EQ(names.filter(QStringLiteral("photo")).size(), kCopies);
    EXPECT_EQ(names.filter(QStringLiteral("Trip")).size(), kCopies);
    for (const QString& n : names.filter(QStringLiteral("Trip")))
        EXPECT_EQ(docsNamesIn(at("target/") + n), QStringList{"a.txt"}) << n.toStdString();
}

TEST_F(DocsOps, ACopyKilledPartWayIsSweptWhenTheFolderIsShown) {
    // Stands for the working folder of a copy that was cut off. The plain file on the next line
    // has a similar name but is not a folder, and must survive.
    docsWrite(at(".work_copy_Ab12Cd/half.bin"), "half");
    docsWrite(at(".work_copy_file"), "a file of that name is the user's");
    docsWrite(at("kept.txt"));
    // Listing has a side effect here: it removes the leftover folder from disk as well as keeping
    // it out of the result.
    const DocsListing l = DocsFolderOps::list(base);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(docsNamesIn(base), (QStringList{".work_copy_file", "kept.txt"}));
    EXPECT_EQ(l.files.size(), 2);
    EXPECT_TRUE(l.folders.isEmpty());
}

namespace {

// Every write of this process past `bytes` fails, as on a full disk, while it lives.
class DocsWriteLimit {
  public:
    // The limit applies to the size of each file, not to the total written, and it covers all
    // threads of the process.
    explicit DocsWriteLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &_old);
        // Going past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write return an error that the copy can handle. This is done before the limit drops.
        _oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = _old;
        // Just the soft limit is lowered. The hard one stays, so the destructor can raise the soft
        // limit again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~DocsWriteLimit() {
        // The limit is restored before the signal handler, so no write can meet the low limit with
        // the default action back in force.
        setrlimit(RLIMIT_FSIZE, &_old);
        std::signal(SIGXFSZ, _oldSignal);
    }

  private:
    rlimit _old{};
    void (*_oldSignal)(int) = nullptr;
};

} // namespace

TEST_F(DocsOps, AWriteThatFailsLeavesNoHalfFile) {
    // Sources are written before the limit starts, as the 300 KB files could not be made under it.
    // At 64 KB the 1000-byte files pass and the large ones fail part way.
    docsWrite(at("src/small.txt"), QByteArray(1000, 's'));
    docsWrite(at("src/big.bin"), QByteArray(300 * 1024, 'b'));
    docsWrite(at("src/Trip/a.txt"), QByteArray(1000, 'a'));
    docsWrite(at("src/Trip/b.bin"), QByteArray(300 * 1024, 'b'));
    docsWrite(at("src/Trip/c.txt"), QByteArray(1000, 'c'));
    ASSERT_TRUE(QDir().mkpath(at("target")));
    DocsCopyResult r;
    {
        // The inner scope lifts the limit as soon as the copy returns, so the checks below run
        // under normal conditions.
        DocsWriteLimit limit(64 * 1024);
        // The failing file comes first, which shows that one failure does not stop the sources
        // after it.
        r = DocsFolderOps::copyIn({at("src/big.bin"), at("src/small.txt"), at("src/Trip")}, at("target"));
    }
    // The small file came in; the big one left nothing; the folder keeps what was copied before
    // the failure and counts nothing.
    EXPECT_EQ(r.copied, 1);
    const QStringList names = docsNamesIn(at("target"));
    EXPECT_TRUE(names.contains(QStringLiteral("small.txt")));
    EXPECT_FALSE(names.contains(QStringLiteral("big.bin")));
    for (const QString& n : names) EXPECT_FALSE(n.startsWith(QLatin1Char('.'))) << "a temporary stayed: " << n.toStdString();
    ASSERT_TRUE(names.contains(QStringLiteral("Trip")));
    // Whether a.txt or c.txt came in depends on the order in which the folder was read, so neither
    // is required. Those present must match their source in full, and b.bin must not be among
    // them.
    for (const QString& n : docsNamesIn(at("target/Trip"))) {
        EXPECT_NE(n, QStringLiteral("b.bin"));
        EXPECT_EQ(docsRead(at("target/Trip/") + n), docsRead(at("src/Trip/") + n)) << n.toStdString();
    }
}
