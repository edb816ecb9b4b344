/*
 * Writes small PDFs with known text, turns them into JSON layout maps and checks the blocks,
 * numbers and files that result. The build tests call _build directly and read the returned tree;
 * the LayoutMapLoadOrBuild tests go through loadOrBuild, which prefers a stored map beside the
 * PDF. The save tests queue writes on the service from pdfLayoutMapService(), wait on settled(),
 * and only then read the file back. Tests that alter the service, by a write gate or a signal
 * connection, must undo that before their locals go away.
 */
#include "layout_fixture.h"
#include "pdf/pdf_fixture.h"
#include "services/pdf/pdf_layout_map_service.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "util/state_error.h"

#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::layouttest;
using zelvora::test::awaitTask;

namespace {

// Messages are checked in English.
class BuildEnglishUi : public ::testing::Environment {
  public:
    void SetUp() override { L10nService::instance().setLocaleByCode(QStringLiteral("en")); }
};
// GoogleTest takes ownership of the environment and deletes it, so nothing here may. Its SetUp
// runs before the first test, which the message comparisons below depend on.
const auto* const buildEnglishUi = ::testing::AddGlobalTestEnvironment(new BuildEnglishUi);

// A file that cannot be opened comes back as empty bytes, the same as an empty file. Callers that
// need the file to exist must check for that, as the build-once test does.
QByteArray buildFileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces what the file held, since WriteOnly on its own truncates. A short write counts as
// failure, and the folder must already exist.
bool buildWriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList buildMonoLines(const char* stem, int count) {
    QStringList out;
    for (int i = 0; i < count; ++i) out << QStringLiteral("%1 line %2 words").arg(QString::fromLatin1(stem)).arg(i);
    return out;
}

// Each page's fixture and the blocks its map must hold.
struct BuildCase {
    const char* name;
    LayoutPage page;
    QStringList blocks;
};

QList<BuildCase> buildCases() {
    QList<BuildCase> out;
    {
        // Two columns of two paragraphs, in a fixed-width font so the gutter is in one place.
        LayoutPage p;
        for (const auto& t : fixtureParagraph(50, 80, 10, 13, buildMonoLines("aa", 4))) p.texts << t;
        for (const auto& t : fixtureParagraph(50, 150, 10, 13, buildMonoLines("bb", 4))) p.texts << t;
        for (const auto& t : fixtureParagraph(320, 80, 10, 13, buildMonoLines("cc", 4))) p.texts << t;
        for (const auto& t : fixtureParagraph(320, 150, 10, 13, buildMonoLines("dd", 4))) p.texts << t;
        QStringList blocks;
        // Blocks are expected by their top first and then from left to right: aa and cc both start
        // at 80, bb and dd at 150. Reading one column to its end before the other would give aa,
        // bb, cc, dd and fail.
        for (const char* stem : {"aa", "cc", "bb", "dd"}) blocks << buildMonoLines(stem, 4).join(QLatin1Char(' '));
        out.append({"two columns", p, blocks});
    }
    {
        LayoutPage p;
        p.texts << fixtureParagraph(72, 100, 11, 14, {"First paragraph opens here", "and goes on over", "three lines."}, 18);
        p.texts << fixtureParagraph(72, 160, 11, 14, {"Second paragraph", "ends soon."}, 18);
        out.append({"indented paragraphs", p,
                    {"First paragraph opens here and goes on over three lines.", "Second paragraph ends soon."}});
    }
    {
        LayoutPage p;
        p.texts << fixtureParagraph(72, 100, 11, 14, {"We co-", "operate with the end-", "User group."});
        // A hyphen at a line end goes away when the next line starts in lower case, so "co-" and
        // "operate" become "cooperate". Before a capital it stays and the lines join with a space,
        // giving "end- User".
        out.append({"hyphen breaks", p, {"We cooperate with the end- User group."}});
    }
    {
        LayoutPage p;
        // The bytes are the UTF-8 form of three ligature characters. The map must hold them as
        // plain letters, so that searching for "fine" or "effort" can match.
        p.texts << FixtureText{72, 100, 12, QString::fromUtf8("\xEF\xAC\x81ne \xEF\xAC\x82ow e\xEF\xAC\x80ort")};
        out.append({"ligatures", p, {"fine flow effort"}});
    }
    {
        LayoutPage p;
        p.texts << FixtureText{72, 100, 12, QStringLiteral("Body text of normal size")};
        p.texts << FixtureText{72, 400, 4, QStringLiteral("tiny note")};
        out.append({"small print", p, {"Body text of normal size", "tiny note"}});
    }
    {
        LayoutPage p;
        // A page with a picture and no text still gets its entry in "pages", with an empty block
        // list.
        p.picture = true;
        out.append({"no text layer", p, {}});
    }
    return out;
}

} // namespace

TEST(LayoutMapBuild, FixturesGroupAsLaidOutAndHoldEveryOracleWord) {
    // This skips the whole test, the grouping checks included, and not just the comparison with
    // the oracle words.
    if (!haveTool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    QTemporaryDir dir;
    for (const BuildCase& c : buildCases()) {
        SCOPED_TRACE(c.name);
        const QString pdf = dir.filePath(QString::fromLatin1(c.name).replace(' ', '_') + ".pdf");
        LayoutPage page = c.page;
        if (QString::fromLatin1(c.name) == QStringLiteral("two columns"))
            for (auto& t : page.texts) t.size = 10; // same size everywhere
        ASSERT_TRUE(writeFixturePdf(pdf, {page}));
        const PdfLayoutJson map = PdfLayoutMapService::_build(pdf, {});
        ASSERT_EQ(map["pages"].size(), 1u);
        const PdfLayoutJson& p = map["pages"][0];
        EXPECT_DOUBLE_EQ(p["w"].get<double>(), 595);
        EXPECT_DOUBLE_EQ(p["h"].get<double>(), 842);
        EXPECT_EQ(blockTexts(p), c.blocks);
        const QList<OracleWord> words = oracleWords(pdf);
        // Without this check an oracle that returned nothing would let the word loop pass without
        // comparing a single word. The picture page is exempt because it has no words to find.
        if (!c.blocks.isEmpty()) {
            EXPECT_FALSE(words.isEmpty());
        }
        for (const OracleWord& w : words) {
            // Hyphens are dropped on both sides because the map may have joined a broken word. The
            // oracle's "co-" becomes "co", which is found in "cooperate"; with its hyphen it would
            // match nothing.
            const QString word = PdfLayoutMapService::_clean(w.text).remove(QLatin1Char('-'));
            bool found = false;
            for (const auto& b : p["blocks"]) {
                const QString t = QString::fromStdString(b["t"].get<std::string>()).remove(QLatin1Char('-'));
                // One and the same block must both enclose the word's box and contain its text.
                // The margin of 1.5 on each side allows for small differences between the two ways
                // of measuring.
                if (blockRect(b).adjusted(-1.5, -1.5, 1.5, 1.5).contains(w.box) && t.contains(word)) found = true;
            }
            EXPECT_TRUE(found) << w.text.toStdString() << " at " << w.box.x() << "," << w.box.y();
        }
    }
}

TEST(LayoutMapBuild, BlockNumbersIndentAndFontSize) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("n.pdf");
    LayoutPage page;
    page.texts << fixtureParagraph(72, 100, 11, 14, {"Indented first line", "then the rest of it", "to the end."}, 18);
    // The offset of 90 starts the first line at 72 + 90 = 162, while the lines under it start at
    // 72.
    page.texts << fixtureParagraph(72, 200, 11, 14, {"Far first line", "then the rest of it", "to the end."}, 90);
    // A first line a little left of the rest joins them; the block starts with it.
    page.texts << fixtureParagraph(80, 300, 11, 14, {"Outdented first line", "and the rest", "to the end."}, -8);
    page.texts << FixtureText{72, 500, 40, QStringLiteral("Huge")};
    ASSERT_TRUE(writeFixturePdf(pdf, {page}));
    const PdfLayoutJson map = PdfLayoutMapService::_build(pdf, {});
    EXPECT_EQ(map["v"], 7);
    EXPECT_EQ(map["src"].get<std::string>(), pdf.toStdString());
    const auto& blocks = map["pages"][0]["blocks"];
    // The four paragraphs and lines give five blocks, because the far first line splits its
    // paragraph in two. The indexes below rely on this count.
    ASSERT_EQ(blocks.size(), 5u) << map.dump();
    EXPECT_NEAR(blocks[0]["ind"].get<double>(), 18, 1.0);
    // The far first line has no overlap with what follows: a block of its own, and the rest a second.
    EXPECT_EQ(blocks[1]["t"], "Far first line");
    EXPECT_EQ(blocks[2]["t"], "then the rest of it to the end.");
    EXPECT_EQ(blocks[3]["t"], "Outdented first line and the rest to the end.");
    // The first line starts at 80 - 8 = 72. The block takes that as its x, and the indent is
    // written as 0 and not as -8.
    EXPECT_EQ(blocks[3]["ind"].get<double>(), 0);
    EXPECT_DOUBLE_EQ(blocks[3]["x"].get<double>(), 72);
    // The font size is capped: text of size 40 is written as 28. The loop below checks the lower
    // end, where no block goes under 4.
    EXPECT_DOUBLE_EQ(blocks[4]["fs"].get<double>(), 28);
    for (const auto& b : blocks) {
        for (const char* key : {"x", "y", "w", "h", "fs", "ind"}) {
            // The number must be stored as a float even when it is whole, so an indent of none has
            // to be 0.0; an integer 0 fails here. Values are also held to two decimals.
            ASSERT_TRUE(b[key].is_number_float()) << key;
            const double v = b[key].get<double>();
            EXPECT_DOUBLE_EQ(v, std::round(v * 100) / 100) << key;
        }
        EXPECT_GE(b["fs"].get<double>(), 4);
    }
}

TEST(LayoutMapBuild, IndentAboveSixtyIsWrittenAsSixty) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("i.pdf");
    LayoutPage page;
    // Lines that overlap enough to join: the first starts 70 to the right of the longer rest.
    page.texts << FixtureText{142, 100, 11, QStringLiteral("first line of a long paragraph here")};
    page.texts << FixtureText{72, 114, 11, QStringLiteral("and the second line runs far wider than it does")};
    page.texts << FixtureText{72, 128, 11, QStringLiteral("and the third line runs far wider than it does")};
    ASSERT_TRUE(writeFixturePdf(pdf, {page}));
    const auto blocks = PdfLayoutMapService::_build(pdf, {})["pages"][0]["blocks"];
    ASSERT_EQ(blocks.size(), 1u) << blocks.dump();
    // The measured indent is 142 - 72 = 70, which is over the limit and so is written as 60.
    EXPECT_DOUBLE_EQ(blocks[0]["ind"].get<double>(), 60);
}

TEST(LayoutMapBuild, UnreadablePdfsFailWithTheirReason) {
    QTemporaryDir dir;
    const QString garbage = dir.filePath("garbage.pdf");
    ASSERT_TRUE(buildWriteBytes(garbage, "%PDF-1.4 this is not a pdf"));
    const QString locked = dir.filePath("locked.pdf");
    pdftest::FixturePdf secret;
    secret.pages << pdftest::FixturePage{612, 792, pdftest::fixtureTextLine(72, 700, "Secret words")};
    secret.encrypt = true;
    secret.userPassword = "pw";
    ASSERT_TRUE(buildWriteBytes(locked, secret.bytes()));
    const auto& l10n = L10nService::instance();
    struct Case {
        QString pdf;
        QString message;
    } cases[] = {
        {dir.filePath("missing.pdf"), l10n.t("pdfViewerMissing", {{"name", "missing.pdf"}})},
        {garbage, l10n.t("pdfViewerDamaged", {{"name", "garbage.pdf"}})},
        {locked, l10n.t("pdfViewerLocked", {{"name", "locked.pdf"}})},
    };
    for (const Case& c : cases) {
        try {
            PdfLayoutMapService::_build(c.pdf, {});
            // Reached only if _build returned normally. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "no error for " << c.pdf.toStdString();
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), c.message);
            // The comparison above takes both texts from the same lookup, so it would also hold if
            // the name were never filled in. This check shows that the file name reaches the user.
            EXPECT_TRUE(e.message().contains(QFileInfo(c.pdf).fileName())) << e.message().toStdString();
        }
    }
}

// Every test gets a new fixture object and so its own temporary folder, holding a PDF of three
// pages: two with a line of text and one with only a picture. No map exists until a test loads or
// writes one.
class LayoutMapLoadOrBuild : public ::testing::Test {
  protected:
    void SetUp() override {
        pdf = dir.filePath("guide.pdf");
        // The map sits beside the PDF under a longer name, here guide.pdf.layout.json.
        mapPath = PdfLayoutMapService::mapPathFor(pdf);
        LayoutPage one;
        one.texts << FixtureText{72, 100, 12, QStringLiteral("Page one text")};
        LayoutPage two;
        two.texts << FixtureText{72, 100, 12, QStringLiteral("Page two text")};
        LayoutPage three;
        three.picture = true;
        ASSERT_TRUE(writeFixturePdf(pdf, {one, two, three}));
    }
    // Runs loadOrBuild to its end and returns the result, or lets its error through to the caller.
    // The callback keeps the raw progress pointer, so the list must live as long as reports can
    // arrive; with null the reports are dropped.
    PdfLayoutMapLoad load(QList<std::pair<int, int>>* progress = nullptr) {
        QObject context;
        return awaitTask(pdfLayoutMapService().loadOrBuild(pdf, &context,
                                                           [progress](int d, int n) {
                                                               if (progress) progress->append({d, n});
                                                           }),
                         30000);
    }
    QTemporaryDir dir;
    QString pdf;
    QString mapPath;
};

TEST_F(LayoutMapLoadOrBuild, BuildsOnceWritesCompactAndReportsEveryPage) {
    QList<std::pair<int, int>> progress;
    const PdfLayoutMapLoad first = load(&progress);
    ASSERT_TRUE(first.map);
    EXPECT_TRUE(first.built);
    EXPECT_TRUE(first.setAsidePath.isEmpty());
    EXPECT_TRUE(first.notice().isEmpty());
    // Progress crosses threads queued: the last report may come a turn after the result.
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress.size() == 3; }, 10000));
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    const QByteArray bytes = buildFileBytes(mapPath);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains('\n'));
    // The file must hold the same tree that the caller was given, so a later load sees what this
    // one returned.
    EXPECT_EQ(PdfLayoutJson::parse(bytes.toStdString()), *first.map);
    EXPECT_TRUE((*first.map)["pages"][2]["blocks"].empty());

    // A stored map wins over the PDF, whatever it holds; keys unknown to us stay.
    auto edited = *first.map;
    edited["pages"][0]["blocks"][0]["t"] = "edited by hand";
    edited["mine"] = {{"keep", true}};
    ASSERT_TRUE(PdfLayoutMapService::writeFile(mapPath, PdfLayoutMapService::serialise(edited)));
    const PdfLayoutMapLoad second = load();
    EXPECT_FALSE(second.built);
    EXPECT_EQ(*second.map, edited);
    // Loading must not rewrite a map that is good: the bytes are still those of the hand edit.
    EXPECT_EQ(buildFileBytes(mapPath), PdfLayoutMapService::serialise(edited));
}

TEST_F(LayoutMapLoadOrBuild, AMapThatDoesNotLoadIsSetAsideBeforeTheRebuild) {
    // Three ways for a map not to load: another version number, "pages" as an object where an
    // array is needed, and JSON cut off in the middle.
    const QByteArray cases[] = {
        R"({"v":6,"pages":[{"blocks":[{"t":"x","tr":"paid for"}]}]})",
        R"({"v":7,"pages":{"0":{"blocks":[]}}})",
        R"({"v":7,"pages":[{"blocks":[{"tr":"torn)",
    };
    // An earlier set-aside copy must not block the move. The newest bad map replaces it, and each
    // round of the loop replaces the one before.
    ASSERT_TRUE(buildWriteBytes(mapPath + ".bad", "an older set-aside map"));
    for (const QByteArray& bad : cases) {
        SCOPED_TRACE(bad.toStdString());
        ASSERT_TRUE(buildWriteBytes(mapPath, bad));
        const PdfLayoutMapLoad r = load();
        ASSERT_TRUE(r.map);
        EXPECT_TRUE(r.built);
        EXPECT_EQ(r.setAsidePath, mapPath + ".bad");
        EXPECT_TRUE(r.notice().contains(QStringLiteral("guide.pdf.layout.json.bad"))) << r.notice().toStdString();
        // The bytes are kept exactly, even when they do not parse, so text such as "paid for" can
        // still be recovered by hand.
        EXPECT_EQ(buildFileBytes(mapPath + ".bad"), bad);
        ASSERT_NE(PdfLayoutMapService::loadMap(pdf), nullptr);
        EXPECT_EQ(PdfLayoutMapService::loadMap(pdf)->at("pages").size(), 3u);
    }
}

TEST_F(LayoutMapLoadOrBuild, AnUnopenablePdfLeavesTheOldMapInPlace) {
    ASSERT_TRUE(buildWriteBytes(pdf, "not a pdf at all"));
    ASSERT_TRUE(buildWriteBytes(mapPath, "{broken"));
    // The PDF fails to open, so no new map can be made. The broken map must then stay under its
    // own name, neither moved to .bad nor overwritten.
    EXPECT_THROW(load(), StateError);
    EXPECT_EQ(buildFileBytes(mapPath), "{broken");
    EXPECT_FALSE(QFileInfo::exists(mapPath + ".bad"));
}

TEST(LayoutMapSave, SavesWriteInOrderAndTheLastOneStays) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("s.pdf");
    auto& service = pdfLayoutMapService();
    QSignalSpy saved(&service, &PdfLayoutMapService::saved);
    PdfLayoutJson map = {{"v", 7}, {"pages", PdfLayoutJson::array()}};
    for (int i = 0; i < 40; ++i) {
        map["n"] = i;
        service.save(pdf, map);
    }
    // save returns before its write is done, so right after the loop there is still work
    // outstanding. Reading the file at this point could show an older map or none.
    EXPECT_GT(service.pendingSaves(), 0);
    awaitTask(service.settled(), 20000);
    EXPECT_EQ(service.pendingSaves(), 0);
    ASSERT_GE(saved.size(), 1);
    // Forty saves may give fewer than forty signals, because a newer map can replace one still
    // waiting. The last one, with n at 39, must reach the file in any case.
    EXPECT_LE(saved.size(), 40);
    // The signal carries the PDF path, whether the write succeeded, and an error text.
    for (const auto& s : saved) EXPECT_TRUE(s.at(1).toBool()) << s.at(2).toString().toStdString();
    EXPECT_EQ(PdfLayoutMapService::loadMap(pdf)->at("n"), 39);
    // The PDF itself is never written here, so the one file allowed is the map. Hidden files are
    // listed too, so that a leftover temporary copy with a leading dot would be counted.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 1) << "no temporary copy left";
}

TEST(LayoutMapSave, AFailedWriteIsReportedAndLeavesNothing) {
    QTemporaryDir dir;
    // The folder "gone" does not exist and save must not create it, which makes the write fail.
    // The failure arrives through the signal, not as an exception from save.
    const QString pdf = dir.filePath("gone/s.pdf");
    auto& service = pdfLayoutMapService();
    QSignalSpy saved(&service, &PdfLayoutMapService::saved);
    service.save(pdf, PdfLayoutJson{{"v", 7}, {"pages", PdfLayoutJson::array()}});
    awaitTask(service.settled(), 20000);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_FALSE(saved[0].at(1).toBool());
    EXPECT_FALSE(saved[0].at(2).toString().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(PdfLayoutMapService::mapPathFor(pdf)));
}

TEST_F(LayoutMapLoadOrBuild, CopiesOfAKilledSaveAreSweptAndTheMapKept) {
    const PdfLayoutMapLoad first = load();
    const QByteArray whole = buildFileBytes(mapPath);
    // These stand for partial copies left when a process dies during a write. The next load
    // removes them, while the .bad file, which shares the same prefix, must survive.
    for (const char* tail : {".a8ZqW1", ".backup"}) ASSERT_TRUE(buildWriteBytes(mapPath + tail, "{\"v\":7,\"pa"));
    ASSERT_TRUE(buildWriteBytes(mapPath + ".bad", "kept aside"));
    const PdfLayoutMapLoad again = load();
    EXPECT_FALSE(again.built);
    EXPECT_EQ(buildFileBytes(mapPath), whole);
    EXPECT_FALSE(QFileInfo::exists(mapPath + ".a8ZqW1"));
    EXPECT_FALSE(QFileInfo::exists(mapPath + ".backup"));
    EXPECT_TRUE(QFileInfo::exists(mapPath + ".bad"));
}

TEST(LayoutMapSave, APageSaveWritesWhatAWholeSaveWould) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("p.pdf");
    auto& service = pdfLayoutMapService();
    // Keys stand both before and after "pages", and one page has no blocks, so a page save that
    // rewrites only part of the text has to keep everything around that part intact.
    PdfLayoutJson map = PdfLayoutJson::parse(
        R"({"v":7,"src":"p.pdf","pages":[{"w":1.0,"blocks":[{"t":"a"}]},{"blocks":[]},{"blocks":[{"t":"c"}]}],"after":{"k":[1,"x"]}})");
    struct Step {
        int page;
        const char* tr;
        bool stale; // the tree changes elsewhere too: the page form must not be given it
    } steps[] = {{0, "A", false}, {2, "C", false}, {0, "AA", false}, {1, "-", true}, {2, "CC", false}};
    service.save(pdf, map);
    for (const Step& st : steps) {
        auto& blocks = map["pages"][st.page]["blocks"];
        // Page 1 starts without blocks, so its step first needs one to hold the "tr" value.
        if (blocks.empty()) blocks.push_back({{"t", "new"}});
        blocks[0]["tr"] = st.tr;
        if (st.stale) {
            map["pages"][0]["blocks"][0]["t"] = "changed";
            service.save(pdf, map);
        } else {
            // The page number tells the service that only this page differs from the map it saved
            // last. The caller has to keep that promise, which is why the stale step above saves
            // the whole map.
            service.save(pdf, map, st.page);
        }
        awaitTask(service.settled(), 20000);
        // Compared after every step and byte for byte, so a page save that goes wrong shows at
        // once and is not hidden by a later whole save.
        EXPECT_EQ(buildFileBytes(PdfLayoutMapService::mapPathFor(pdf)), PdfLayoutMapService::serialise(map)) << st.tr;
    }
    // Another tree of the same file, or another page count, is written whole.
    PdfLayoutJson other = map;
    other["pages"][1]["blocks"][0]["tr"] = "other tree";
    // The edit is on page 1 but the call names page 0. Writing only page 0 would lose "other
    // tree", so the service must notice that this is a different tree and write all of it.
    service.save(pdf, other, 0);
    awaitTask(service.settled(), 20000);
    EXPECT_EQ(buildFileBytes(PdfLayoutMapService::mapPathFor(pdf)), PdfLayoutMapService::serialise(other));
    other["pages"].push_back({{"blocks", PdfLayoutJson::array()}});
    other["pages"][1]["blocks"][0]["tr"] = "more pages";
    // This tree was the one saved last, so now the page count, grown from 3 to 4, is what must
    // force a whole write. The call again names page 0 while page 1 was edited.
    service.save(pdf, other, 0);
    awaitTask(service.settled(), 20000);
    EXPECT_EQ(buildFileBytes(PdfLayoutMapService::mapPathFor(pdf)), PdfLayoutMapService::serialise(other));
}

TEST(LayoutMapBuild, ARotatedPageKeepsItsWordsInsideThePageAsShown) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("rotated.pdf");
    pdftest::FixturePdf fixture;
    fixture.pages << pdftest::FixturePage{612, 792, pdftest::fixtureTextLine(72, 700, "Turned page words")};
    // The engine repairs the cross-reference table that the inserted key moves.
    QByteArray bytes = fixture.bytes();
    bytes.replace("/Type /Page /Parent", "/Type /Page /Rotate 90 /Parent");
    ASSERT_TRUE(buildWriteBytes(pdf, bytes));
    const PdfLayoutJson map = PdfLayoutMapService::_build(pdf, {});
    ASSERT_EQ(map["pages"].size(), 1u);
    const auto& page = map["pages"][0];
    // A quarter turn swaps the sides: the 612 by 792 page is written as 792 by 612. If the
    // replacement above had matched nothing, this would fail.
    EXPECT_DOUBLE_EQ(page["w"].get<double>(), 792);
    EXPECT_DOUBLE_EQ(page["h"].get<double>(), 612);
    // The words run down the page as shown; the grouping, made for lines across, keeps every
    // word in a block inside the page, in reading order.
    ASSERT_FALSE(page["blocks"].empty());
    // The words may be spread over several blocks, so the blocks are joined before comparing; only
    // the order of the words is fixed.
    EXPECT_EQ(blockTexts(page).join(QLatin1Char(' ')), QStringLiteral("Turned page words")) << page.dump();
    for (const auto& b : page["blocks"]) {
        EXPECT_TRUE(QRectF(0, 0, 792, 612).contains(blockRect(b))) << page.dump();
        EXPECT_LE(b["fs"].get<double>(), 28);
    }
}

TEST(LayoutMapSave, ANewerSaveReplacesOneNotYetBegunAndFilesKeepTheirOrder) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.pdf");
    const QString b = dir.filePath("b.pdf");
    auto& service = pdfLayoutMapService();
    QSemaphore entered, go;
    // The gate makes the order certain: each write reports that it has begun and then waits for a
    // permit, so the saves below are queued while the first write is still held.
    service.setWriteGateForTests([&] {
        entered.release();
        go.acquire();
    });
    QStringList order;
    const auto conn = QObject::connect(&service, &PdfLayoutMapService::saved, [&](const QString& pdf, bool ok, const QString&) {
        // A failed write would show up as "a!" or "b!" and break the comparison of the order
        // below.
        order << QFileInfo(pdf).completeBaseName() + (ok ? "" : "!");
    });
    const auto mapOf = [](int n) { return PdfLayoutJson{{"v", 7}, {"pages", PdfLayoutJson::array()}, {"n", n}}; };
    service.save(a, mapOf(1));
    ASSERT_TRUE(entered.tryAcquire(1, 20000)); // the first write of a has begun and is held
    service.save(a, mapOf(2));
    service.save(b, mapOf(10));
    service.save(a, mapOf(3)); // replaces 2, which has not begun
    // The three are the held write of 1, the waiting 3 for a, and 10 for b. Map 2 no longer
    // counts, since 3 took its place.
    EXPECT_EQ(service.pendingSaves(), 3);
    // One permit for each expected write. If map 2 were written as well, a fourth write would stay
    // held at the gate and the wait below could not finish.
    go.release(3);
    awaitTask(service.settled(), 20000);
    // The gate refers to the local semaphores and the connection to the local list, so both must
    // be removed before this test returns; later saves on the service would otherwise use dead
    // objects.
    service.setWriteGateForTests({});
    QObject::disconnect(conn);
    // The second write of a comes before b although map 3 was saved after b: it keeps the place in
    // the queue that map 2 had.
    EXPECT_EQ(order, (QStringList{"a", "a", "b"}));
    EXPECT_EQ(PdfLayoutMapService::loadMap(a)->at("n"), 3);
    EXPECT_EQ(PdfLayoutMapService::loadMap(b)->at("n"), 10);
}
