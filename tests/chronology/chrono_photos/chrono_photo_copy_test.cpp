#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "support/snack_bar_end.h"
#include "ui/chronology/chrono_image_loader.h"
#include "ui/chronology/chrono_photos.h"
#include "ui/common/feedback/snack_bar_host.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

// Copying decodes the whole picture once; whatever is not a picture, or not a regular file of
// bounded size, copies nothing and says so.
class ChronoPhotoCopy : public ::testing::Test {
  protected:
    void SetUp() override {
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        ChronoImageLoader::instance().clear();
        _window.resize(900, 700);
        SnackBarHost::install(&_window);
        _window.show();
    }
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = _dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The toast of one copy, once it shows; the toast is closed again.
    QString copied(const QString& ref) {
        ChronoPhotos::_copyPhoto(&_window, ref);
        SnackBarHost* host = SnackBarHost::of(&_window);
        EXPECT_TRUE(QTest::qWaitFor([&] { return host->current() != nullptr; }, 30000)) << ref.toStdString();
        TimedSnackBar* bar = host->current();
        if (!bar) return {};
        const QString message = bar->message();
        EXPECT_TRUE(endCurrentSnackBar(host));
        return message;
    }
    QTemporaryDir _dir;
    QWidget _window;
};

// A PNG whose header claims 30000 x 30000 pixels over a few bytes of data.
QByteArray pngBomb() {
    QProcess py;
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys,zlib,struct\n"
                             "def c(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d)&0xffffffff)\n"
                             "ihdr=struct.pack('>IIBBBBB',30000,30000,8,2,0,0,0)\n"
                             "sys.stdout.buffer.write(b'\\x89PNG\\r\\n\\x1a\\n'+c(b'IHDR',ihdr)+c(b'IDAT',zlib.compress(b'\\0'*4096))+c(b'IEND',b''))\n")});
    EXPECT_TRUE(py.waitForFinished(30000));
    return py.readAllStandardOutput();
}

TEST_F(ChronoPhotoCopy, OnlyAWholePictureIsCopied) {
    QImage picture(160, 90, QImage::Format_RGB32);
    picture.fill(QColor(0x20, 0x60, 0xA0));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QString good = file(QStringLiteral("good.png"), jpeg);
    const QString fifo = _dir.filePath(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QByteArray bomb = pngBomb();
    ASSERT_GT(bomb.size(), 30);
    QByteArray cut = jpeg;
    cut.truncate(cut.size() / 3);
    struct Case {
        QString ref;
        bool copies;
    };
    const Case cases[] = {
        {good, true},
        {file(QStringLiteral("page.jpg"), "<html><body>not a picture</body></html>"), false},
        {file(QStringLiteral("bomb.png"), bomb), false},
        {file(QStringLiteral("cut.png"), cut), false},
        {fifo, false},
        {_dir.filePath(QStringLiteral("gone.jpg")), false},
        {QStringLiteral("/dev/zero"), false},
        {QStringLiteral("relative/photo.png"), false},
        {QStringLiteral("assets/../../../../etc/passwd"), false},
        {QStringLiteral("rdb:no-such-db/3"), false},
    };
    QClipboard* board = QGuiApplication::clipboard();
    for (const Case& c : cases) {
        board->clear();
        const QString message = copied(c.ref);
        EXPECT_EQ(message, c.copies ? QStringLiteral("Image copied") : QStringLiteral("Could not copy the image")) << c.ref.toStdString();
        const QImage got = board->image();
        EXPECT_EQ(got.isNull(), !c.copies) << c.ref.toStdString();
        if (c.copies) {
            EXPECT_EQ(got.size(), QSize(160, 90));
            EXPECT_EQ(QColor(got.pixel(3, 3)), QColor(0x20, 0x60, 0xA0));
        }
    }
}

} // namespace
} // namespace zelvora::test
