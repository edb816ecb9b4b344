/*
 * Checks how a card's picture reference becomes a file path, in which order the viewer meets the
 * pictures, what caption a picture gets and where a quarter turn ends up. The tests put real files
 * into workspace folders, or cards straight into the shared research store, and then call the
 * service functions. The store and the table of resolved paths outlive a single test, so both are
 * emptied before and after each one. Turns are awaited to their end and give a new file beside the
 * source or, for a database picture, new content under the reference it already had.
 */
#include "board_fixture.h"
#include "board_workspaces.h"

#include "platform/preferences.h"
#include "research/research_hub/research_fixture.h"
#include "services/library/media_file_kinds.h"
#include "services/research/board/card_pictures.h"
#include "services/research/board/research_store.h"
#include "services/research/tavir_i18n.h"
#include "services/workspace/database_workspace_service.h"
#include "support/await_task.h"
#include "support/temp_home.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QUuid>
#include <QtEndian>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;
namespace rsprdb = zelvora::test::rdb;

// A picture whose four corners differ, so each turn is seen in its pixels.
QImage cornersPicture(int w, int h) {
    // Clockwise from the top left the corners are red, green, blue and black. In a 1 × 1 picture
    // the four writes hit the same pixel, and black, the last, stays.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(w - 1, 0, qRgb(0, 255, 0));
    img.setPixel(w - 1, h - 1, qRgb(0, 0, 255));
    img.setPixel(0, h - 1, qRgb(0, 0, 0));
    return img;
}

// Encodes in memory, so a test can cut or patch the bytes before they reach the disk.
QByteArray pngOf(const QImage& img) {
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

// Asks a program other than Qt, since Qt reading back what Qt wrote would prove little. The
// machine needs pngcheck: if it cannot start, runs over 30 seconds, crashes or exits with another
// code than 0, the answer is false.
bool pngcheckAccepts(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pngcheck"), {QStringLiteral("-q"), path});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class CardPictures : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        // The folders made here are the ones the tests write to under /ws; write() creates no
        // folders. /abs lies beside the workspace and stands for files that only a full path can
        // reach.
        _base = BoardWorkspaces::make(1, {"media/research_journeys", "research"}).base;
        ASSERT_TRUE(QDir().mkpath(_base + QStringLiteral("/abs")));
        // A path found by an earlier test would otherwise still be handed out here, although its
        // folder belonged to that test.
        _rsForgetResolved();
        researchStore()._reset();
    }
    void TearDown() override {
        _rsForgetResolved();
        researchStore()._reset();
        BoardWorkspaces::leave(_base);
        BoardTest::TearDown();
    }
    // Plain joining, so rel has to start with a slash.
    QString at(const char* rel) const { return _base + QString::fromUtf8(rel); }
    // An existing file is truncated. A failed ASSERT leaves only this helper, not the test that
    // called it.
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static std::shared_ptr<ResearchEvent> event(const char* json) { return ResearchEvent::fromJson(js(json)); }
    static std::shared_ptr<ResearchStory> story(const char* json) { return ResearchStory::fromJson(js(json)); }

    QString _base;
};

TEST_F(CardPictures, ReferencesResolveInOrderAndOnlyToRegularFiles) {
    const QByteArray png = pngOf(cornersPicture(4, 3));
    write(at("/abs/a.png"), png);
    write(at("/ws/media/research_journeys/j.png"), png);
    write(at("/ws/research/j.png"), png);
    write(at("/ws/research/r.png"), png);
    // Opening a pipe that has no writer blocks the reader, so the resolver must pass over anything
    // that is not a regular file, even when the name matches.
    ASSERT_EQ(::mkfifo(at("/abs/fifo.png").toLocal8Bit().constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(at("/ws/research/fifo2.png").toLocal8Bit().constData(), 0600), 0);
    // This path is not built from _base, so the test removes the file itself at the end.
    const QString received = MediaSync::docsDir() + QStringLiteral("/research/recv.png");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(received).absolutePath()));
    write(received, png);
    // A reference that resolves to nothing comes back unchanged, and a blank one comes back empty.
    // j.png lies in both workspace folders and the answer is the one in media/research_journeys,
    // which pins the search order. Folder parts are dropped on the way: C:\photos\r.png is looked
    // up as r.png.
    struct Case {
        QString ref;
        QString want;
    } cases[] = {
        {QStringLiteral("   "), QString()},
        {QStringLiteral(" ") + at("/abs/a.png") + QStringLiteral(" "), at("/abs/a.png")},
        {QStringLiteral("research/sub/j.png"), at("/ws/media/research_journeys/j.png")},
        {QStringLiteral("C:\\photos\\r.png"), at("/ws/research/r.png")},
        {QStringLiteral("r.png"), at("/ws/research/r.png")},
        {QStringLiteral("research/recv.png"), received},
        {at("/abs/fifo.png"), at("/abs/fifo.png")},
        {QStringLiteral("fifo2.png"), QStringLiteral("fifo2.png")},
        {QStringLiteral("/dev/zero"), QStringLiteral("/dev/zero")},
        {QStringLiteral("research/"), QStringLiteral("research/")},
        {QStringLiteral("gone.png"), QStringLiteral("gone.png")},
    };
    // Run before the checks below on purpose: the loop leaves a.png as found and gone.png as
    // missed, and those two states are what they test.
    for (const Case& c : cases) EXPECT_EQ(rsResolveImagePath(c.ref), c.want) << c.ref.toStdString();
    // Kept for the run once found; a miss is looked up again.
    QFile::remove(at("/abs/a.png"));
    EXPECT_EQ(rsResolveImagePath(at("/abs/a.png")), at("/abs/a.png"));
    write(at("/ws/research/gone.png"), png);
    EXPECT_EQ(rsResolveImagePath(QStringLiteral("gone.png")), at("/ws/research/gone.png"));
    QFile::remove(received);
}

TEST_F(CardPictures, DatesOrderByYearMonthAndDayWithUndatedLast) {
    // A month or day of -1 is missing and sorts before any given one, so 1844 alone comes before 1
    // January 1844. A missing year goes the other way and sorts even after 9999.
    struct Case {
        RsYmd a, b;
        int sign;
    } cases[] = {
        {{1844, 5, 23}, {1844, 5, 23}, 0},  {{1844, 5, 22}, {1844, 5, 23}, -1}, {{1844, -1, -1}, {1844, 1, 1}, -1},
        {{1845, 1, 1}, {1844, 12, 31}, 1}, {{kRsNoYear, -1, -1}, {9999, 12, 31}, 1}, {{1844, 6, -1}, {1844, 5, 30}, 1},
    };
    for (const Case& c : cases) {
        const int got = rsCmp(c.a, c.b);
        // Only the sign of rsCmp counts, so the result is reduced to -1, 0 or 1: 7 gives 1 - 0 = 1
        // and -3 gives 0 - 1 = -1.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a.y << "." << c.a.m << "." << c.a.d;
    }
}

TEST_F(CardPictures, TheViewerOrderTakesEventsByDateThenStoriesEachPictureOnce) {
    ResearchStore& s = researchStore();
    *s.events = {event(R"({"id":"e1","year":"1900","images":["late.png"," ","shared.png"]})"),
                 event(R"({"id":"e2","year":"","images":["undated.png"]})"),
                 event(R"({"id":"e3","year":"1844","mon":"5","images":["early.png","shared.png","early.png"]})")};
    *s.stories = {story(R"({"id":"s1","images":["story.png","late.png"]})")};
    // By date the cards run e3 (1844), e1 (1900), e2 (no year), then the story. e3 gives early and
    // shared, its second early is dropped; e1 adds only late, since its blank entry and shared
    // fall away; the story adds only story.png.
    EXPECT_EQ(rsAllImages(), (QStringList{u8("early.png"), u8("shared.png"), u8("late.png"), u8("undated.png"), u8("story.png")}));
}

TEST_F(CardPictures, CaptionsTellTheCardThatShowsThePicture) {
    ResearchStore& s = researchStore();
    // The length limit is 160 characters, not bytes: this syllable takes three bytes in UTF-8, so
    // a byte count would cut the text at about a third. 160 characters stay whole, 161 become 160
    // and an ellipsis.
    const QString body160 = QString(160, QChar(0xAC00));
    const QString body161 = body160 + QLatin1Char('x');
    *s.events = {event(R"({"id":"e1","track":"솔바르 생애","year":"1863","mon":"4","day":"21","title":"리드완",
                           "note":"열이틀","people":["솔바르"," "],"places":["바그다드"],
                           "sources":["책 12쪽","사진: 보관소"],"images":["shared.png","e.png"]})"),
                 event(R"({"id":"e2","title":"무제","images":["bare.png"]})")};
    *s.stories = {story(R"({"id":"s1","title":"이야기","period":"영웅 시대","people":["오케브"],"images":["shared.png","s.png"]})"),
                  story((R"({"id":"s2","title":"길다","body":")" + body161.toStdString() + R"(","images":["long.png"]})").c_str()),
                  story((R"({"id":"s3","title":"딱","body":")" + body160.toStdString() + R"(","images":["exact.png"]})").c_str())};
    // Both e1 and s1 hold this picture, and the event's caption wins over the story's. The blank
    // person leaves no empty separator, and of the two sources only the photo credit is shown.
    EXPECT_EQ(rsCaptionFor(u8("shared.png")),
              u8("리드완\n1863.4.21 · 솔바르 생애 · 솔바르 · 바그다드\n열이틀\n사진: 보관소"));
    // A card without a date still names its column.
    EXPECT_EQ(rsCaptionFor(u8("bare.png")), u8("무제\n") + tavirTrackLabel(s.events->at(1)->track));
    EXPECT_EQ(rsCaptionFor(u8("s.png")), u8("이야기\n영웅 시대 · 오케브"));
    EXPECT_EQ(rsCaptionFor(u8("long.png")), u8("길다\n") + body160 + u8("…"));
    EXPECT_EQ(rsCaptionFor(u8("exact.png")), u8("딱\n") + body160);
    // A picture on no card gives no value at all, not an empty caption.
    EXPECT_FALSE(rsCaptionFor(u8("nobody.png")));
    // Outside Korean the story's period stays out, and Hangul names without an English form too.
    ui("en");
    const QString en = rsCaptionFor(u8("s.png")).value();
    EXPECT_FALSE(en.contains(u8("영웅 시대"))) << en.toStdString();
}

TEST_F(CardPictures, QuarterTurnsWriteAPngBesideTheFileAndLeaveTheOldOne) {
    const QImage src = cornersPicture(5, 3);
    write(at("/ws/research/p.png"), pngOf(src));
    const QByteArray before = rsprdb::fileBytes(at("/ws/research/p.png"));
    // Four quarter turns amount to none, so the same reference comes back instead of a new file's
    // path.
    EXPECT_EQ(awaitTask(rsRotateImage(u8("p.png"), 4)), u8("p.png"));
    // Turns count modulo 4, so -1 and 7 both mean three clockwise turns and bring the green top
    // right corner to the top left. One turn brings up the black bottom left corner, two the blue
    // bottom right.
    struct Case {
        int turns;
        QRgb topLeft; // which corner of the source lands at the top left, clockwise turns
    } cases[] = {{1, qRgb(0, 0, 0)}, {2, qRgb(0, 0, 255)}, {-1, qRgb(0, 255, 0)}, {7, qRgb(0, 255, 0)}};
    for (const Case& c : cases) {
        const std::optional<QString> out = awaitTask(rsRotateImage(u8("p.png"), c.turns), 30000);
        ASSERT_TRUE(out) << c.turns;
        EXPECT_TRUE(QFileInfo(*out).fileName().startsWith(u8("rot_"))) << out->toStdString();
        // The whole source name is kept and .png is added to it, hence the doubled ending.
        EXPECT_TRUE(out->endsWith(u8("_p.png.png"))) << out->toStdString();
        EXPECT_EQ(QFileInfo(*out).absolutePath(), at("/ws/research"));
        EXPECT_TRUE(pngcheckAccepts(*out)) << out->toStdString();
        const QImage turned(*out);
        // The lowest bit is set for negative odd numbers too, so -1 swaps width and height just as
        // 1 does.
        const bool odd = (c.turns & 1) != 0;
        EXPECT_EQ(turned.size(), odd ? QSize(3, 5) : QSize(5, 3)) << c.turns;
        EXPECT_EQ(turned.pixel(0, 0), c.topLeft) << c.turns;
        // QImage equality also compares the pixel format, and a PNG read from disk need not have
        // the format of the picture made in memory.
        EXPECT_EQ(turned, rsTurned(src, c.turns).convertToFormat(turned.format()));
        QFile::remove(*out);
    }
    EXPECT_EQ(rsprdb::fileBytes(at("/ws/research/p.png")), before);
}

TEST_F(CardPictures, ATurnThatCannotBeMadeGivesNoneAndWritesNothing) {
    // Signature and header chunk take 33 bytes, so the 40 kept bytes state a size but hold no
    // further complete chunk.
    write(at("/ws/research/trunc.png"), pngOf(cornersPicture(50, 50)).left(40));
    write(at("/ws/research/text.png"), "not a picture");
    ASSERT_EQ(::mkfifo(at("/ws/research/fifo.png").toLocal8Bit().constData(), 0600), 0);
    // Claims 100,000 × 100,000 pixels: Qt's allocation limit refuses it before decoding.
    QByteArray bomb = pngOf(cornersPicture(1, 1));
    // A PNG stores its width at byte 16 and its height at byte 20, both big-endian; 100000 is
    // written as 00 01 86 A0.
    const quint32 side = qToBigEndian<quint32>(100000);
    bomb.replace(16, 4, reinterpret_cast<const char*>(&side), 4);
    bomb.replace(20, 4, reinterpret_cast<const char*>(&side), 4);
    write(at("/ws/research/bomb.png"), bomb);
    for (const char* ref : {"trunc.png", "text.png", "fifo.png", "bomb.png", "missing.png", "/dev/zero"}) {
        // The time limit matters as much as the result: the pipe never delivers and /dev/zero
        // never ends, so a turn that simply read them would not return.
        EXPECT_FALSE(awaitTask(rsRotateImage(u8(ref), 1), 30000)) << ref;
    }
    EXPECT_TRUE(QDir(at("/ws/research")).entryList({QStringLiteral("rot_*")}, QDir::Files).isEmpty());
}

TEST_F(CardPictures, AResearchDatabasePictureTurnsUnderTheSameReference) {
    const QString docs = rsprdb::freshDocs(QStringLiteral("rsp-turn"));
    const QString file = rsprdb::researchFileFrom(rsprdb::hubFolderOf(docs) + QStringLiteral("/korea.qrvr"),
                                              {QStringLiteral("schema.sql"), QStringLiteral("edition_1.sql")});
    {
        // The block closes the database before the hub opens the same file.
        auto db = rsprdb::look(file);
        const QByteArray png = pngOf(cornersPicture(6, 2));
        db->exec(QStringLiteral("INSERT INTO rs_media VALUES ('pic', 'image/png', ?, ?, '', '')"), {png.size(), png});
        db->close();
    }
    rsprdb::startHubWith(docs, {file});
    // The part after the slash is the id of the row inserted above.
    const QString ref = QStringLiteral("rdb:qrv-research-korea/pic");
    const QString first = rsResolveImagePath(ref);
    ASSERT_EQ(QImage(first).size(), QSize(6, 2));
    int told = 0;
    // The lambda holds told by reference while the cache, its context object, lives on. The
    // connection must therefore be cut before the test returns, which is why no ASSERT follows
    // from here on.
    const QMetaObject::Connection watch =
        QObject::connect(&RsPictureCache::instance(), &RsPictureCache::changed, &RsPictureCache::instance(), [&] { ++told; });
    // The reference stays the same although the picture changed, so the path has to be resolved
    // again to see the turned one.
    EXPECT_EQ(awaitTask(rsRotateImage(ref, 1), 30000), ref);
    const QString again = rsResolveImagePath(ref);
    EXPECT_EQ(QImage(again).size(), QSize(2, 6));
    EXPECT_TRUE(pngcheckAccepts(again));
    // A lower bound, since the cache may report a change more than once.
    EXPECT_GE(told, 1);
    EXPECT_FALSE(awaitTask(rsRotateImage(QStringLiteral("rdb:qrv-research-korea/none"), 1), 30000));
    QObject::disconnect(watch);
}

} // namespace
} // namespace zelvora::test
