#include "services/settings/l10n_service.h"
#include "support/fake_file_dialogs.h"
#include "support/qtry.h"
#include "support/snack_bar_end.h"
#include "ui/chronology/chrono_image_loader.h"
#include "ui/chronology/chrono_photos.h"
#include "ui/chronology/photo_viewer.h"
#include "ui/common/feedback/snack_bar_host.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

QByteArray photoTestBytes(const char* format, int w, int h, QColor colour = QColor(0x2B5C8F)) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    return out;
}

// python3's web server over a folder of the test's files.
class PhotoWebServer {
  public:
    explicit PhotoWebServer(const QString& root) {
        _proc.setWorkingDirectory(root);
        _proc.setProcessChannelMode(QProcess::MergedChannels);
        _proc.start(QStringLiteral("python3"), {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                                                 QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("0")});
        static const QRegularExpression kPort(QStringLiteral("port (\\d+)"));
        (void)QTest::qWaitFor([&] {
            _out += _proc.readAll();
            const auto m = kPort.match(QString::fromUtf8(_out));
            if (m.hasMatch()) _port = m.captured(1).toInt();
            return _port != 0 || _proc.state() == QProcess::NotRunning;
        }, 20000);
    }
    ~PhotoWebServer() {
        _proc.kill();
        _proc.waitForFinished(5000);
    }
    QString url(const QString& name) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(_port).arg(name); }
    int port() const { return _port; }

  private:
    QProcess _proc;
    QByteArray _out;
    int _port = 0;
};

class ChronoPhotosTest : public ::testing::Test {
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
    std::optional<QByteArray> bytesOf(const QString& ref) {
        bool done = false;
        std::optional<QByteArray> got;
        ChronoPhotos::_photoBytes(ref, &_window, [&](std::optional<QByteArray> b) {
            got = std::move(b);
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000)) << ref.toStdString();
        return got;
    }
    QString toast() {
        SnackBarHost* host = SnackBarHost::of(&_window);
        TimedSnackBar* bar = host ? host->current() : nullptr;
        return bar ? bar->message() : QString();
    }
    QString waitToast() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !toast().isEmpty(); }, 30000));
        return toast();
    }
    QTemporaryDir _dir;
    QWidget _window;
};

TEST(ChronoPhotoNames, NameFromReferenceAndWebpRename) {
    const QByteArray webp("RIFF\x10\0\0\0WEBPVP8 ", 16);
    const QByteArray jpeg = "\xFF\xD8\xFF\xE0 0123456789";
    const QByteArray shortWebp = QByteArray("RIFF\x04\0\0\0WEBP", 12);
    struct Case {
        const char* ref;
        QByteArray bytes;
        const char* name;
    };
    const Case cases[] = {
        {"https://example.org/a/b/cat.jpg?w=300&h=2", jpeg, "cat.jpg"},
        {"https://example.org/a/b/cat.jpg?w=300", webp, "cat.webp"},
        {"/home/u/Documents/chronology_photos/1700_Hall.JPEG", webp, "1700_Hall.webp"},
        {"C:\\Users\\me\\Pictures\\shot.Png", webp, "shot.webp"},
        {"assets/chronology/anim.gif", webp, "anim.gif.webp"},
        {"https://example.org/gallery/", jpeg, "photo.jpg"},
        {"https://example.org/gallery/?id=3", jpeg, "photo.jpg"},
        {"rdb:7f3c-44aa/media-19", jpeg, "media-19"},
        {"assets/x/kept.jpg", shortWebp, "kept.jpg"},
        {"assets/x/kept.png", QByteArray("RIFF\x04\0\0\0WEBP!", 13), "kept.webp"},
        {"", jpeg, "photo.jpg"},
    };
    for (const Case& c : cases) {
        const QString name = ChronoPhotos::saveName(ChronoPhotos::_photoName(QString::fromUtf8(c.ref)), c.bytes);
        EXPECT_EQ(name.toStdString(), std::string(c.name)) << c.ref;
    }
}

TEST_F(ChronoPhotosTest, OnlyPicturesAreRead) {
    const QByteArray jpeg = photoTestBytes("JPEG", 300, 200);
    const QString good = file(QStringLiteral("good.jpg"), jpeg);
    const QString html = file(QStringLiteral("page.jpg"), "<html><body>not a picture</body></html>");
    const QString text = file(QStringLiteral("notes.png"), QByteArray(4000, 'x'));
    const QString fifo = _dir.filePath(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QDir(_dir.path()).mkdir(QStringLiteral("web"));
    file(QStringLiteral("web/w.jpg"), jpeg);
    file(QStringLiteral("web/page.html"), "<html>hello</html>");
    PhotoWebServer web(_dir.filePath(QStringLiteral("web")));
    ASSERT_NE(web.port(), 0);

    struct Case {
        QString ref;
        bool read;
    };
    const Case cases[] = {
        {good, true},
        {html, false},
        {text, false},
        {fifo, false},
        {_dir.filePath(QStringLiteral("gone.jpg")), false},
        {QStringLiteral("/etc/passwd"), false},
        {QStringLiteral("/dev/zero"), false},
        {QStringLiteral("assets/../../../../etc/passwd"), false},
        {QStringLiteral("rdb:no-such-db/3"), false},
        {web.url(QStringLiteral("w.jpg")), true},
        {web.url(QStringLiteral("missing.jpg")), false},
        {web.url(QStringLiteral("page.html")), false},
        {QStringLiteral("http://127.0.0.1:1/none.jpg"), false},
    };
    for (const Case& c : cases) {
        const std::optional<QByteArray> got = bytesOf(c.ref);
        EXPECT_EQ(got.has_value(), c.read) << c.ref.toStdString();
        if (c.read && got) {
            EXPECT_EQ(*got, jpeg) << c.ref.toStdString();
        }
    }
}

TEST_F(ChronoPhotosTest, SaveWritesTheWholePictureUnderItsName) {
    FakeFileDialogs& dialogs = FakeFileDialogs::install();
    QByteArray webp;
    {
        QBuffer buffer(&webp);
        buffer.open(QIODevice::WriteOnly);
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(Qt::red);
        ASSERT_TRUE(img.save(&buffer, "WEBP")) << "the WebP image plug-in is missing";
    }
    const QString src = file(QStringLiteral("1700_door.jpg"), webp);
    const QString target = _dir.filePath(QStringLiteral("saved.webp"));
    file(QStringLiteral("saved.webp"), "older content that must be replaced whole");
    dialogs.saveAnswer = target;
    ChronoPhotos::_savePhoto(&_window, src);
    EXPECT_EQ(waitToast(), QStringLiteral("Saved"));
    EXPECT_EQ(dialogs.saveSuggested, QStringLiteral("1700_door.webp"));
    EXPECT_EQ(dialogs.saveTitle, QStringLiteral("Save image"));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), webp);
}

TEST_F(ChronoPhotosTest, SaveFailuresSaySo) {
    FakeFileDialogs& dialogs = FakeFileDialogs::install();
    const QString src = file(QStringLiteral("p.png"), photoTestBytes("PNG", 40, 30));
    struct Case {
        QString ref;
        QString answer;
        QString message;
        int asked;
    };
    const Case cases[] = {
        {_dir.filePath(QStringLiteral("gone.jpg")), _dir.filePath(QStringLiteral("x.jpg")), QStringLiteral("Could not read the photo"), 0},
        {src, _dir.filePath(QStringLiteral("no/such/folder/x.png")), QStringLiteral("Could not save the photo"), 1},
        {src, QString(), QString(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref.toStdString());
        dialogs.saveAsked = 0;
        dialogs.saveAnswer = c.answer;
        ASSERT_TRUE(endCurrentSnackBar(SnackBarHost::of(&_window)));
        ChronoPhotos::_savePhoto(&_window, c.ref);
        if (c.message.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(dialogs.saveAsked, c.asked, 30000);
            QTest::qWait(50);
            EXPECT_EQ(toast(), QString());
        } else {
            EXPECT_EQ(waitToast(), c.message);
            EXPECT_EQ(dialogs.saveAsked, c.asked);
        }
    }
    EXPECT_FALSE(QFile::exists(_dir.filePath(QStringLiteral("x.jpg"))));
}

TEST_F(ChronoPhotosTest, CopyPutsTheDecodedPictureOnTheClipboard) {
    const QString src = file(QStringLiteral("c.png"), photoTestBytes("PNG", 120, 80, QColor(0x10, 0x80, 0x20)));
    const QString html = file(QStringLiteral("c2.png"), "<html>");
    ChronoPhotos::_copyPhoto(&_window, src);
    EXPECT_EQ(waitToast(), QStringLiteral("Image copied"));
    const QImage got = QGuiApplication::clipboard()->image();
    EXPECT_EQ(got.size(), QSize(120, 80));
    EXPECT_EQ(QColor(got.pixel(5, 5)), QColor(0x10, 0x80, 0x20));
    ASSERT_TRUE(SnackBarHost::of(&_window)->current());
    ASSERT_TRUE(endCurrentSnackBar(SnackBarHost::of(&_window)));
    ChronoPhotos::_copyPhoto(&_window, html);
    EXPECT_EQ(waitToast(), QStringLiteral("Could not copy the image"));
}

TEST_F(ChronoPhotosTest, MenuOffersViewCopySave) {
    const QStringList refs{file(QStringLiteral("m.png"), photoTestBytes("PNG", 40, 30))};
    QMenu* menu = ChronoPhotos::_photoMenu(&_window, refs, 0, QPoint(100, 100));
    QStringList values;
    for (QAction* a : menu->actions()) values << a->data().toString();
    EXPECT_EQ(values, (QStringList{QStringLiteral("view"), QStringLiteral("copy"), QStringLiteral("save")}));
    menu->actions().at(0)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(_window.findChild<PhotoViewer*>(), 10000);
    _window.findChild<PhotoViewer*>()->close();
    menu->close();
}

// The viewer over drawn pictures: every reference draws a picture at once.
PhotoViewer* photoTestViewer(int count, QWidget* parent) {
    QStringList refs;
    for (int i = 0; i < count; ++i) refs << QStringLiteral("ref%1").arg(i);
    auto* v = new PhotoViewer(refs, 0, [](const QString&, QObject*, std::function<void(QImage)> done) {
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::blue);
        done(img);
    }, {}, parent);
    v->show();
    return v;
}

void photoKey(QWidget* w, int key, bool repeat = false) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(w, &e);
}

TEST_F(ChronoPhotosTest, ViewerStepsOncePerPressAndStaysInRange) {
    PhotoViewer* v = photoTestViewer(3, &_window);
    struct Step {
        int key;
        bool repeat;
        int index;
    };
    const Step steps[] = {
        {Qt::Key_Left, false, 0}, {Qt::Key_Right, false, 1}, {Qt::Key_Right, true, 1}, {Qt::Key_Down, false, 2},
        {Qt::Key_Right, false, 2}, {Qt::Key_Up, false, 1}, {Qt::Key_Left, false, 0}, {Qt::Key_A, false, 0},
    };
    for (const Step& s : steps) {
        photoKey(v, s.key, s.repeat);
        EXPECT_EQ(v->index(), s.index) << "key " << s.key << " repeat " << s.repeat;
    }
    auto* counter = v->findChild<QLabel*>(QStringLiteral("photoViewerCounter"));
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->text(), QStringLiteral("1 / 3"));
    EXPECT_FALSE(v->findChild<QToolButton*>(QStringLiteral("photoViewerPrev"))->isEnabled());
    EXPECT_TRUE(v->findChild<QToolButton*>(QStringLiteral("photoViewerNext"))->isEnabled());
    v->close();
}

TEST_F(ChronoPhotosTest, ViewerStepResetsZoomAndOneViewerHasNoArrows) {
    PhotoViewer* v = photoTestViewer(2, &_window);
    v->setZoom(3.0);
    EXPECT_DOUBLE_EQ(v->zoom(), 3.0);
    photoKey(v, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(v->zoom(), 1.0);
    v->setZoom(20.0);
    EXPECT_DOUBLE_EQ(v->zoom(), 8.0);
    photoKey(v, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(v->zoom(), 1.0);
    v->close();

    PhotoViewer* one = photoTestViewer(1, &_window);
    EXPECT_FALSE(one->findChild<QToolButton*>(QStringLiteral("photoViewerPrev")));
    EXPECT_FALSE(one->findChild<QLabel*>(QStringLiteral("photoViewerCounter")));
    photoKey(one, Qt::Key_Right);
    EXPECT_EQ(one->index(), 0);
    photoKey(one, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!_window.findChild<PhotoViewer*>(), 10000);
}

} // namespace
} // namespace zelvora::test
