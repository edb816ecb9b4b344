/*
 * Opens small fixture maps, captures one branch as a picture, and checks both the sheet's layout
 * and the PNG that ends up in the image box. Two paths are covered: _mmSheetOf gives nodes, edges
 * and frame without writing anything, while _captureBranch goes on to file an item and answers
 * through a callback. A map state is set up with initState, optional facet toggles and then derive
 * before it is captured. Preferences, the image box, its folder and the layout cache are shared by
 * the tests, so the fixture clears them around each one.
 */
#include "mm_fixture.h"
#include "platform/preferences.h"
#include "services/records/mind_image_box.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/research/mind_map/mind_map_capture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

// Width and height from the PNG's IHDR, read by python3.
QSize mmIhdr(const QString& path) {
    // Only the first 24 bytes are needed: the chunk type at 12 to 15, then width and height as
    // big-endian 32-bit numbers. The script prints them as "444 224", and the newline after the
    // height is trimmed off. If python3 fails there is no pair to split, and the invalid QSize
    // returned equals none of the expected sizes.
    QProcess py;
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"), QStringLiteral("import struct,sys; d=open(sys.argv[1],'rb').read(24); "
                                                   "assert d[12:16]==b'IHDR'; print(*struct.unpack('>II', d[16:24]))"),
              path});
    EXPECT_TRUE(py.waitForFinished(60000));
    const QStringList wh = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char(' '));
    return wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].trimmed().toInt()) : QSize();
}

// True only for a normal exit with code 0; a program that can't be started or that times out
// counts as a failed check too.
bool mmPngcheck(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pngcheck"), {QStringLiteral("-q"), path});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class MmCapture : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        MindImageBox::instance()._reset();
        QDir(MindImageBox::folder()).removeRecursively();
        rsMindCache().clear();
    }
    void TearDown() override {
        // The mode must come back first: nothing can be removed from a parent folder left at 0555.
        // The path may then hold a plain file or a folder, so both kinds of removal are tried.
        chmod(QFile::encodeName(QFileInfo(MindImageBox::folder()).absolutePath()).constData(), 0755);
        QFile::remove(MindImageBox::folder());
        QDir(MindImageBox::folder()).removeRecursively();
    }
    // Captures and waits for the filing; the item filed, or none.
    std::optional<MindImageItem> capture(const _RsMindMapState& s, const QString& key, QWidget* host) {
        // Empty means that no answer has come yet, false that the filing failed. The wait runs the
        // event loop, so the callback can arrive while this method blocks.
        std::optional<bool> filed;
        _captureBranch(s, key, false, host, [&](bool ok) { filed = ok; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return filed.has_value(); }, 30000));
        if (!filed || !*filed) return std::nullopt;
        // Relies on the box listing its newest item first, which the first test checks.
        return MindImageBox::instance().items().first();
    }
};

TEST_F(MmCapture, ALonePersonAndALoneEventGiveSheetsOfTheirSizeFiledWithTheirTitles) {
    auto e = mmEvent(QStringLiteral("e1"), QStringLiteral("t"), {QStringLiteral("Ann")});
    _RsMindMapState s(mmParams({e}));
    s.initState();
    s._toggleFacet(QStringLiteral("t"), QStringLiteral("e"));
    s.derive();
    QWidget host;
    const auto person = capture(s, QStringLiteral("p:Nobody"), &host);
    ASSERT_TRUE(person);
    // The person's box of 150 x 40 with 36 added on each side is 222 x 112, and the picture has
    // two pixels per unit: 444 x 224. The event's box of 210 x 76 gives 564 x 296 in the same way.
    EXPECT_EQ(mmIhdr(person->path), QSize(444, 224));
    EXPECT_EQ(QSize(person->w, person->h), QSize(444, 224));
    EXPECT_TRUE(mmPngcheck(person->path));
    EXPECT_EQ(person->title, QStringLiteral("1844 · Nobody"));
    const auto event = capture(s, QStringLiteral("e:e1"), &host);
    ASSERT_TRUE(event);
    EXPECT_EQ(mmIhdr(event->path), QSize(564, 296));
    EXPECT_TRUE(mmPngcheck(event->path));
    EXPECT_EQ(event->title, QStringLiteral("1844 · Title of e1"));
    EXPECT_EQ(MindImageBox::instance().items().first().id, event->id) << "the newest picture comes first";
}

TEST_F(MmCapture, AMadeUpCategorySheetLaysOutItsGridAndNotesWhatItLeftOut) {
    struct Case {
        int events;
        int cols;
        int rows;
    };
    // The events facet stays closed, so the sheet has to make up a grid. Seven events still need a
    // third row for the last card; of 100 events 80 are drawn, and 80 cards in 6 columns take 14
    // rows.
    for (const Case c : {Case{9, 3, 3}, Case{7, 3, 3}, Case{100, 6, 14}}) {
        RsEventList evs;
        for (int i = 0; i < c.events; ++i) evs.append(mmEvent(QStringLiteral("e%1").arg(i), QStringLiteral("t")));
        _RsMindMapState s(mmParams(evs));
        s.initState();
        s.derive();
        const _MmSheet sheet = _mmSheetOf(s, QStringLiteral("c:t"));
        QSet<double> xs;
        QSet<double> ys;
        // Counting distinct centres gives the columns and rows. The category node is skipped, as
        // it stands outside the grid.
        for (const _MmSheetNode& n : sheet.nodes)
            if (n.isEvent) {
                xs.insert(n.c.x());
                ys.insert(n.c.y());
            }
        EXPECT_EQ(xs.size(), c.cols) << c.events;
        EXPECT_EQ(ys.size(), c.rows) << c.events;
        EXPECT_EQ(sheet.edges.size(), std::min(c.events, 80));
        // Height of the grid: cards of 76 with gaps of 16 make a step of 92, less the gap after
        // the last row. Three rows give 260, so the frame's top is -130 - 36 = -166.
        const double g = 92.0 * c.rows - 16;
        // Bounds: the category pill at the left, the grid of cards at its right.
        EXPECT_NEAR(sheet.frame.top(), -g / 2 + 38 - 38 - 36, 1e-9);
        if (c.events == 100) {
            EXPECT_EQ(sheet.note, QStringLiteral("+20 more events"));
            EXPECT_NEAR(sheet.frame.bottom(), g / 2 + 56, 1e-9) << "the note adds 20 at the bottom";
        } else {
            EXPECT_TRUE(sheet.note.isEmpty());
            EXPECT_NEAR(sheet.frame.bottom(), g / 2 + 36, 1e-9);
        }
        // The label counts the whole category, 100 and not the 80 drawn.
        EXPECT_EQ(sheet.rootLabel, QStringLiteral("t  ") + QString::number(c.events));
    }
}

TEST_F(MmCapture, AnOpenBranchIsDrawnAsLaidOutWithoutTheHubEdge) {
    auto a = mmEvent(QStringLiteral("a"), QStringLiteral("t"));
    auto b = mmEvent(QStringLiteral("b"), QStringLiteral("t"));
    _RsMindMapState s(mmParams({a, b, mmEvent(QStringLiteral("o"), QStringLiteral("u"))}));
    s.initState();
    s._toggleFacet(QStringLiteral("t"), QStringLiteral("e"));
    s.derive();
    const _MmSheet sheet = _mmSheetOf(s, QStringLiteral("c:t"));
    // The category and its two events; the event of track u belongs to another branch.
    ASSERT_EQ(sheet.nodes.size(), 3);
    EXPECT_EQ(sheet.edges.size(), 2);
    for (const _MmSheetNode& n : sheet.nodes) EXPECT_EQ(n.c, s._pos.value(n.key)) << n.key.toStdString();
}

TEST_F(MmCapture, APictureThatCannotBeFiledSaysSoAndLeavesTheBoxWhole) {
    _RsMindMapState s(mmParams({mmEvent(QStringLiteral("a"), QStringLiteral("t"))}));
    s.initState();
    s.derive();
    QWidget host;
    host.resize(600, 400);
    host.show();
    // A first capture that succeeds gives the box an item and an index to compare with after the
    // failure.
    ASSERT_TRUE(capture(s, QStringLiteral("c:t"), &host));
    const QString index = Preferences::instance().getString(MindImageBox::storeKey).value_or(QString());
    // The folder gone and its parent read-only; a user who writes anywhere (root) finds a file
    // where the folder should be instead. Either way nothing can be written.
    QDir(MindImageBox::folder()).removeRecursively();
    const QString parent = QFileInfo(MindImageBox::folder()).absolutePath();
    ASSERT_EQ(chmod(QFile::encodeName(parent).constData(), 0555), 0);
    // The blocker is closed at the end of this block, but the empty file stays on disk and keeps
    // the folder from being made again.
    if (QFileInfo(parent).isWritable()) {
        QFile blocker(MindImageBox::folder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(capture(s, QStringLiteral("c:t"), &host));
    EXPECT_EQ(MindImageBox::instance().items().size(), 1);
    EXPECT_EQ(Preferences::instance().getString(MindImageBox::storeKey).value_or(QString()), index);
    auto* bar = host.window()->findChild<TimedSnackBar*>();
    ASSERT_TRUE(bar);
    bool says = false;
    // The bar may hold several labels, so one with the failure text is enough.
    for (QLabel* l : bar->findChildren<QLabel*>()) says |= l->text() == L10nService::instance().tr(QStringLiteral("mmCaptureFailed"));
    EXPECT_TRUE(says);
}

} // namespace
} // namespace zelvora::test
