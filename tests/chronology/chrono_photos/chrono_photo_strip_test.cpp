#include "chronology/chrono_timeline/chrono_screen_fixture.h"
#include "support/temp_home.h"
#include "ui/chronology/chrono_event_detail.h"
#include "ui/chronology/chrono_photos.h"
#include "ui/chronology/photo_viewer.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class ChronoPhotoStrip : public ChronoScreenFixture {
  protected:
    // One event with `count` photos of different colours.
    void photoEvent(int count) {
        QString images;
        for (int i = 0; i < count; ++i) {
            const QString path = _pics.filePath(QStringLiteral("p%1.png").arg(i));
            QImage img(640, 400, QImage::Format_RGB32);
            img.fill(QColor::fromHsv((i * 40) % 360, 120, 200));
            ASSERT_TRUE(img.save(path, "PNG"));
            images += (i ? QStringLiteral(",\"") : QStringLiteral("\"")) + path + QLatin1Char('"');
        }
        builtIn((QStringLiteral(R"({"events":[{"id":"ph","track":"세계 타비르 역사","year":"1921","title":"첫 모임의 사진",)"
                                R"("titleEn":"Photos of the first meeting","images":[)") + images + QStringLiteral("]}]}")).toUtf8());
    }
    QList<QWidget*> tiles() const {
        QList<QWidget*> out;
        QCoreApplication::processEvents();
        for (QWidget* w : screen->findChildren<QWidget*>(QStringLiteral("chronoPhoto")))
            if (w->isVisible()) out << w;
        return out;
    }
    void settleTiles() {
        for (int i = 0; i < 12; ++i) {
            const QString ref = _pics.filePath(QStringLiteral("p%1.png").arg(i));
            (void)QTest::qWaitFor([&] { return ChronoImageLoader::instance().image(ref, nullptr) != ChronoImageLoader::State::loading; }, 10000);
        }
        QCoreApplication::processEvents();
    }
    QTemporaryDir _pics;
};

TEST_F(ChronoPhotoStrip, ShowsAtMostEightAtTheLayoutsHeight) {
    photoEvent(12);
    struct Case {
        int width;
        int height;
    };
    for (const Case c : {Case{1200, 360}, Case{400, 280}}) {
        make(c.width, std::nullopt, 900);
        screen->_open(ev(QStringLiteral("ph")));
        const QList<QWidget*> shown = tiles();
        ASSERT_EQ(shown.size(), 8) << c.width;
        for (QWidget* t : shown) EXPECT_EQ(t->height(), c.height) << c.width;
    }
}

class ChronoPhotoShots : public ChronoPhotoStrip, public ::testing::WithParamInterface<const char*> {};

TEST_P(ChronoPhotoShots, StripAndViewer) {
    photoEvent(3);
    make(1100, std::nullopt, 1300);
    L10nService::instance().setLocaleByCode(QString::fromLatin1(GetParam()));
    screen->_open(ev(QStringLiteral("ph")));
    settleTiles();
    const QString lang = QLatin1String(GetParam());
    ASSERT_TRUE(screen->grab().save(screenshotFolder() + QStringLiteral("/chronology_photo_strip_%1.png").arg(lang)));
    PhotoViewer* viewer = ChronoPhotos::_viewPhotos(tiles().value(0), QStringList{_pics.filePath(QStringLiteral("p0.png")),
                                                                                  _pics.filePath(QStringLiteral("p1.png")),
                                                                                  _pics.filePath(QStringLiteral("p2.png"))}, 1);
    QSignalSpy ready(viewer, &PhotoViewer::pictureReady);
    ASSERT_TRUE(ready.wait(15000));
    viewer->resize(1000, 700);
    QCoreApplication::processEvents();
    ASSERT_TRUE(viewer->grab().save(screenshotFolder() + QStringLiteral("/chronology_photo_viewer_%1.png").arg(lang)));
    viewer->close();
}

INSTANTIATE_TEST_SUITE_P(Languages, ChronoPhotoShots, ::testing::Values("ko", "en"));

} // namespace
} // namespace zelvora::test
