/*
 * Exercises the picture box against real files in its folder and an in-memory preferences store
 * that holds its JSON index. The box is one shared instance, so the fixture clears its state,
 * clock override, folder and index before each test. A test either adds pictures through the box
 * or plants files and index text by hand, then compares list, index and disk. A restart is
 * imitated by _reset() followed by load(), so that the list has to come from the stored index and
 * the files again.
 */
#include "platform/preferences.h"
#include "services/records/mind_image_box.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"
#include "util/json_text.h"
#include "util/state_error.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// Encodes in memory through a QBuffer that writes straight into the returned array. The colours
// passed in carry no alpha byte, which does no harm because Format_RGB32 ignores alpha.
QByteArray png(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Creates missing parent folders first, so files can be planted in a folder that SetUp has
// deleted. ASSERT_TRUE returns from this helper only: after a failed open the calling test is
// marked failed but carries on.
void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// True only if the program ends normally with exit code 0 within 30 seconds. The write channel is
// closed after the input because a program reading to end of file would otherwise wait until the
// timeout.
bool runs(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class MindBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        box()._reset();
        MindImageBox::_clock = nullptr;
        QDir(MindImageBox::folder()).removeRecursively();
        // One test leaves a plain file at the folder's path. removeRecursively() deals with
        // directories only, so that file needs its own removal.
        QFile::remove(MindImageBox::folder());
    }
    // The clock override is static and outlives the fixture object, so a frozen clock must not be
    // left behind for later tests.
    void TearDown() override { MindImageBox::_clock = nullptr; }
    MindImageBox& box() { return MindImageBox::instance(); }
    QString stored() { return Preferences::instance().getString(MindImageBox::storeKey).value_or(QStringLiteral("<none>")); }
    QString own(const QString& id) { return QDir(MindImageBox::folder()).filePath("mind_" + id + ".png"); }
};

TEST_F(MindBoxTest, PicturesAreWrittenWholeNewestFirstAndTheIndexIsPlainJson) {
    const QByteArray big = png(4000, 3000, 0x336699), tiny = png(1, 1, 0xFF0000);
    QSignalSpy changes(&box(), &MindImageBox::changed);
    const MindImageItem first = box().addPng(big, "Year 1844 · Dawn", 4000, 3000);
    const MindImageItem second = box().addPng(tiny, "dot", 1, 1);
    ASSERT_EQ(box().items().size(), 2);
    EXPECT_EQ(box().items()[0].id, second.id);
    EXPECT_EQ(second.path, own(second.id));
    EXPECT_EQ(QFileInfo(first.path).fileName(), "mind_" + first.id + ".png");
    // A lower bound, so an add may signal more than once without failing the test.
    EXPECT_GE(changes.size(), 2);
    const Json index = JsonText::parse(stored());
    ASSERT_TRUE(index.is_array());
    EXPECT_EQ(index[0]["id"], second.id.toStdString());
    EXPECT_EQ(index[1]["w"], 4000);
    // ordered_json keeps keys in the order they were written, so this pins the order of the fields
    // as well as their names.
    EXPECT_EQ(std::vector<std::string>({"id", "title", "path", "w", "h", "at"}), [&] {
        std::vector<std::string> keys;
        for (auto it = index[0].begin(); it != index[0].end(); ++it)
            keys.push_back(it.key());
        return keys;
    }());
    if (!QStandardPaths::findExecutable("jq").isEmpty()) {
        // With -e, jq exits with a non-zero code when the result is false or null, so the exit
        // code alone carries the answer.
        EXPECT_TRUE(runs("jq", {"-e", ".[1].title == \"Year 1844 · Dawn\" and (.[0].at | test(\"^[0-9]{4}-\"))"}, stored().toUtf8()));
    }
    if (!QStandardPaths::findExecutable("cmp").isEmpty()) {
        QTemporaryDir t;
        put(t.filePath("big"), big);
        // cmp succeeds only on identical files, which shows that the bytes were stored as given
        // and not encoded again.
        EXPECT_TRUE(runs("cmp", {t.filePath("big"), first.path}));
    }
    // The next start finds both.
    box()._reset();
    box().load();
    ASSERT_EQ(box().items().size(), 2);
    EXPECT_EQ(box().items()[1].title, "Year 1844 · Dawn");
}

// The id is the clock's microsecond value in base 36. With the clock frozen at 1700000000000000
// that value is taken on disk, so the first picture gets ...001, and the second finds both taken
// and gets ...002.
TEST_F(MindBoxTest, APictureInAMicrosecondAlreadyTakenStepsToTheNextOne) {
    MindImageBox::_clock = [] { return qint64(1700000000000000); };
    const QString taken = QString::number(qint64(1700000000000000), 36);
    // This file is not in the index, so only a look at the disk can reveal the collision.
    put(own(taken), "someone else's");
    const MindImageItem a = box().addPng(png(2, 2, 1), "a", 2, 2);
    const MindImageItem b = box().addPng(png(3, 3, 2), "b", 3, 3);
    EXPECT_EQ(a.id, QString::number(qint64(1700000000000001), 36));
    EXPECT_EQ(b.id, QString::number(qint64(1700000000000002), 36));
    QFile f(own(taken));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "someone else's");
    EXPECT_EQ(QImage(a.path).width(), 2);
    EXPECT_EQ(QImage(b.path).width(), 3);
}

TEST_F(MindBoxTest, AFailedWriteReachesTheCallerAndAddsNothing) {
    box().addPng(png(1, 1, 3), "kept", 1, 1);
    const QString before = stored();
    QDir(MindImageBox::folder()).removeRecursively();
    // A plain file in the folder's place blocks the write even when the tests run as root, which
    // removed permissions would not.
    put(MindImageBox::folder(), "a file where the folder goes");
    box()._reset();
    Preferences::instance().setString(MindImageBox::storeKey, before);
    EXPECT_THROW(box().addPng(png(1, 1, 4), "lost", 1, 1), StateError);
    EXPECT_TRUE(box().items().isEmpty()) << "the kept picture's file is gone with the folder";
    // The stale entry is missing from the list in memory, yet the stored index still has it,
    // because a failed add must not write the index.
    EXPECT_EQ(stored(), before);
}

// Index entries a restored profile could hold: only the box's own files are listed or deleted.
TEST_F(MindBoxTest, EntriesThatAreNotTheBoxsOwnFilesAreLeftOutAndNeverTouched) {
    QTemporaryDir outside;
    const QString folder = MindImageBox::folder();
    put(own("ok"), png(1, 1, 5));
    put(outside.filePath("mind_far.png"), "outside");
    put(QDir(folder).filePath("other.png"), "wrong name");
    put(QDir(folder).filePath("sub/mind_deep.png"), "deeper");
    QDir().mkpath(own("dir"));
    // The link has a proper name inside the proper folder, so a check of the path text alone would
    // accept it.
    QFile::link(outside.filePath("mind_far.png"), own("link"));
    // Opening a FIFO for reading blocks until a writer appears, so a box that tried to read this
    // entry would hang the test.
    mkfifo(QFile::encodeName(own("fifo")).constData(), 0600);
    const auto entry = [](const QString& id, const QString& path) {
        return Json{{"id", id.toStdString()}, {"title", "t"}, {"path", path.toStdString()}, {"w", 1}, {"h", 1}, {"at", "2024-03-05T14:07:09"}};
    };
    // Only the first entry survives. "ok2" names a good file but repeats the path of "ok", while
    // "gone", "up" and the empty id point to files that were never created.
    Json index = Json::array({entry("ok", own("ok")), entry("far", outside.filePath("mind_far.png")),
                              entry("other", QDir(folder).filePath("other.png")), entry("ok2", own("ok")),
                              entry("deep", QDir(folder).filePath("sub/mind_deep.png")), entry("dir", own("dir")),
                              entry("link", own("link")), entry("fifo", own("fifo")), entry("gone", own("gone")),
                              entry("up", folder + "/../MindMapImages/mind_up.png"), entry("", own(""))});
    Preferences::instance().setString(MindImageBox::storeKey, JsonText::dump(index));
    box().load();
    ASSERT_EQ(box().items().size(), 1);
    EXPECT_EQ(box().items()[0].id, "ok");
    box().clear();
    EXPECT_EQ(stored(), "[]");
    EXPECT_FALSE(QFileInfo::exists(own("ok")));
    for (const QString& p : {outside.filePath("mind_far.png"), QDir(folder).filePath("other.png"),
                             QDir(folder).filePath("sub/mind_deep.png"), own("dir"), own("fifo")})
        EXPECT_TRUE(QFileInfo::exists(p)) << p.toStdString();
    // exists() follows a link to its target, so the link itself is checked with isSymLink().
    EXPECT_TRUE(QFileInfo(own("link")).isSymLink());
}

TEST_F(MindBoxTest, LenientEntriesAndIndexesThatAreNotLists) {
    put(own("a"), png(1, 1, 6));
    struct Case {
        const char* name;
        QString index;
        int items;
    };
    // Dumping the path as a JSON string adds the quotes and escapes it needs to be spliced into
    // the raw index texts below.
    const QString path = QString::fromStdString(Json(own("a").toStdString()).dump());
    const Case cases[] = {
        {"no w, h or at", R"([{"id":"a","path":)" + path + "}]", 1},
        {"wrong types", R"([{"id":"a","title":7,"path":)" + path + R"(,"w":"9","h":2.9,"at":5}])", 1},
        {"not JSON", "[{", 0},
        {"not a list", R"({"id":"a"})", 0},
        {"an element that is no object", R"([{"id":"a","path":)" + path + "},1]", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box()._reset();
        Preferences::instance().setString(MindImageBox::storeKey, c.index);
        // The second of slack leaves room for a fallback time cut to whole seconds.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        box().load();
        ASSERT_EQ(box().items().size(), c.items);
        if (c.items) {
            const MindImageItem& item = box().items()[0];
            EXPECT_EQ(item.w, 0);
            // The first letter picks out "wrong types", the only case name starting with w. There
            // "h":2.9 is read as 2, while the text "9" for w gives 0.
            EXPECT_EQ(item.h, c.name[0] == 'w' ? 2 : 0);
            EXPECT_GE(item.at, before);
        }
        EXPECT_EQ(stored(), c.index) << "loading writes nothing";
    }
}

TEST_F(MindBoxTest, RemovingDeletesTheOneFileAndAnUnknownIdWritesNothing) {
    const MindImageItem a = box().addPng(png(1, 1, 7), "a", 1, 1);
    const MindImageItem b = box().addPng(png(1, 1, 8), "b", 1, 1);
    const QString before = stored();
    // With the index erased from the store, any write shows up at once, and the box still holds
    // both pictures in memory.
    Preferences::instance().remove(MindImageBox::storeKey);
    box().remove("nope");
    EXPECT_EQ(stored(), "<none>");
    box().remove(a.id);
    ASSERT_EQ(box().items().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(a.path));
    EXPECT_TRUE(QFileInfo::exists(b.path));
    EXPECT_NE(stored(), before);
    // A file deleted outside the application is gone from the list at the next start.
    QFile::remove(b.path);
    box()._reset();
    box().load();
    EXPECT_TRUE(box().items().isEmpty());
}

} // namespace
} // namespace zelvora::test
