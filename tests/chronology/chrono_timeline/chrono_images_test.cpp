/*
 * Feeds the image loader good and hostile references, from disk and from a small web server on
 * loopback, and checks whether they end as ready or failed. Loading is asynchronous, so the tests
 * go through a helper that polls until the loader has left its loading state. The loader is a
 * single shared instance: it is cleared before a test, and its web timeout is put back afterwards.
 * Failing cases matter as much as good ones, because a pipe, an endless device or a silent server
 * must end in failure and not in a hang.
 */
#include "services/research/hub/research_db_hub.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/chronology/chrono_image_loader.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

// Encodes a plain one-colour picture in memory, so the tests need no image files of their own.
QByteArray chronoImageBytes(const char* format, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(0x2B5C8F));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    return out;
}

// Asks for the reference again and again until it is no longer loading, then once more to fetch
// the picture. After a timeout the failure is recorded and the state returned may still be
// loading, which the caller's comparison reports as well.
ChronoImageLoader::State settle(const QString& ref, QImage* img = nullptr, int ms = 15000) {
    ChronoImageLoader& loader = ChronoImageLoader::instance();
    EXPECT_TRUE(QTest::qWaitFor([&] { return loader.image(ref, nullptr) != ChronoImageLoader::State::loading; }, ms))
        << ref.toStdString();
    return loader.image(ref, img);
}

class ChronoImages : public ::testing::Test {
  protected:
    // Results kept from an earlier test would otherwise answer for this one.
    void SetUp() override { ChronoImageLoader::instance().clear(); }
    // The web test shortens the timeout on the shared loader, so it is restored even when a test
    // ends early.
    void TearDown() override { ChronoImageLoader::instance().setWebTimeoutForTests(ChronoImageLoader::kWebTimeoutMs); }
    // The file is closed when f goes out of scope, so the bytes are written out before the path is
    // used.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = _dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir _dir;
};

TEST_F(ChronoImages, LocalReferencesReadOnlyBoundedRegularFiles) {
    const QByteArray png = chronoImageBytes("PNG", 2000, 1000);
    const QString good = file(QStringLiteral("good.png"), png);
    // The first third still begins like a PNG, so the failure has to come from decoding and not
    // from the file type.
    const QString truncated = file(QStringLiteral("cut.png"), png.left(png.size() / 3));
    const QString notImage = file(QStringLiteral("page.png"), "<html>no</html>");
    const QString fifo = _dir.filePath(QStringLiteral("pipe.png"));
    // Opening a pipe for reading normally blocks until a writer comes, and none does here.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString linkToDevice = _dir.filePath(QStringLiteral("zero.png"));
    // The link has a picture's name but leads to a device that yields bytes without end, so a
    // check of the name or of the link itself is not enough.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), linkToDevice));
    // A small file that declares an enormous picture.
    QByteArray bomb = chronoImageBytes("PNG", 1, 1);
    // In a PNG, bytes 16 to 19 hold the width and 20 to 23 the height, highest byte first. 00 01
    // 00 00 is 65536, so the header declares 65536 by 65536 pixels, 16 GiB at four bytes each.
    bomb[16] = char(0x00), bomb[17] = char(0x01), bomb[18] = char(0x00), bomb[19] = char(0x00);
    bomb[20] = char(0x00), bomb[21] = char(0x01), bomb[22] = char(0x00), bomb[23] = char(0x00);
    const QString bombPath = file(QStringLiteral("bomb.png"), bomb);

    struct Case {
        QString ref;
        ChronoImageLoader::State state;
    };
    const Case cases[] = {
        {good, ChronoImageLoader::State::ready},
        {truncated, ChronoImageLoader::State::failed},
        {notImage, ChronoImageLoader::State::failed},
        {fifo, ChronoImageLoader::State::failed},
        {linkToDevice, ChronoImageLoader::State::failed},
        {QStringLiteral("/dev/zero"), ChronoImageLoader::State::failed},
        {bombPath, ChronoImageLoader::State::failed},
        {_dir.filePath(QStringLiteral("missing.png")), ChronoImageLoader::State::failed},
        {QStringLiteral("C:\\Users\\other\\Pictures\\a.jpg"), ChronoImageLoader::State::failed},
        {QStringLiteral("rdb:no-such-db/7"), ChronoImageLoader::State::failed},
        {QStringLiteral("assets/nowhere/none.jpg"), ChronoImageLoader::State::failed},
        {QString(), ChronoImageLoader::State::failed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settle(c.ref), c.state) << c.ref.toStdString();
    QImage img;
    ASSERT_EQ(settle(good, &img), ChronoImageLoader::State::ready);
    // The source is 2000 pixels wide, so reaching the limit exactly shows that it was scaled down.
    EXPECT_EQ(img.width(), ChronoImageLoader::kMaxWidth) << "decoded no wider than thumbnails need";
    EXPECT_EQ(ChronoImageLoader::instance().backdrop(good).width(), ChronoImageLoader::kBackdropWidth);
}

// A web server on loopback with one canned answer per path; "/stall" never answers.
class CannedWeb : public QTcpServer {
  public:
    CannedWeb() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied.
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray request = s->readAll();
                    // The request line reads like "GET /photo.jpg HTTP/1.1", so the second word is
                    // the path.
                    const QByteArray path = request.split(' ').value(1);
                    // The socket stays open without an answer, which leaves the loader's own
                    // timeout to end the request.
                    if (path == "/stall") return;
                    s->write(answers.value(path, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
                    s->flush();
                    // "/huge" is left open after its partial body, so the client gets no
                    // disconnect to tell it that the rest is not coming.
                    if (path != "/huge") s->disconnectFromHost();
                });
            }
        });
        // Port 0 lets the system pick a free port; url() reads the chosen one, so it is of use
        // only once the server listens.
        listen(QHostAddress::LocalHost, 0);
    }
    QString url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QLatin1String(path)); }
    static QByteArray ok(const QByteArray& type, const QByteArray& body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }
    // Whole raw responses by path, status line and headers included; a path without an entry gets
    // a 404.
    QHash<QByteArray, QByteArray> answers;
};

TEST_F(ChronoImages, WebImagesOfOneBoundedGet) {
    CannedWeb web;
    ASSERT_TRUE(web.isListening());
    web.answers.insert("/photo.jpg", CannedWeb::ok("image/jpeg", chronoImageBytes("JPG", 320, 200)));
    web.answers.insert("/page", CannedWeb::ok("text/html", "<html><body>not a picture</body></html>"));
    // Declares 50 MiB but sends 64 KiB, so the loader must give up on the declared size or on its
    // timeout.
    web.answers.insert("/huge", "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 52428800\r\n\r\n" +
                                    QByteArray(64 * 1024, 'x'));
    // A relative redirect on the same server must be followed to the picture.
    web.answers.insert("/hop", "HTTP/1.1 302 Found\r\nLocation: /photo.jpg\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // A redirect away from HTTP must fail, even though the first address was acceptable.
    web.answers.insert("/ftp", "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x.jpg\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // Redirects to itself, so following without a limit would not end.
    web.answers.insert("/loop", "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // Must stay well below the 20 seconds that settle() waits, or the stalled request would still
    // be loading when its state is read.
    ChronoImageLoader::instance().setWebTimeoutForTests(1500);
    struct Case {
        QString ref;
        ChronoImageLoader::State state;
    };
    const Case cases[] = {
        {web.url("/photo.jpg"), ChronoImageLoader::State::ready}, {web.url("/missing.jpg"), ChronoImageLoader::State::failed},
        {web.url("/page"), ChronoImageLoader::State::failed},     {web.url("/huge"), ChronoImageLoader::State::failed},
        {web.url("/hop"), ChronoImageLoader::State::ready},       {web.url("/ftp"), ChronoImageLoader::State::failed},
        {web.url("/loop"), ChronoImageLoader::State::failed},     {web.url("/stall"), ChronoImageLoader::State::failed},
        {QStringLiteral("httpx://127.0.0.1/a.jpg"), ChronoImageLoader::State::failed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settle(c.ref, nullptr, 20000), c.state) << c.ref.toStdString();
}

} // namespace
} // namespace zelvora::test
