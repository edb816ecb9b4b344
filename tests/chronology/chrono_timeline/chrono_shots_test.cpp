/*
 * Renders the chronology screen in its different layouts and saves each as a PNG in the screenshot
 * folder, once for each locale code. SetUp prepares one real picture and a document with extra
 * events before a screen exists, and the test then walks the screen through its states. The order
 * matters, as each shot captures what the steps before it left on screen. Nothing compares the
 * pictures with a reference: the checks cover loading, animation and saving.
 */
#include "support/animations_settled.h"
#include "chrono_screen_fixture.h"

#include "platform/asset_bundle.h"
#include "support/qtry.h"
#include "support/temp_home.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Pictures of the screen for a look: two panes, one pane with its sheet, the pinned header, a tag
// list, the empty state and the single-event view, in Korean and in English.
class ChronoShots : public ChronoScreenFixture, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        ChronoScreenFixture::SetUp();
        L10nService::instance().setLocaleByCode(QString::fromLatin1(GetParam()));
        const QString img = AssetBundle::rootFolder() + QStringLiteral("/assets/chronology/img");
        QDir().mkpath(img);
        QImage pic(640, 420, QImage::Format_RGB32);
        pic.fill(QColor(0xC9B48A));
        QPainter p(&pic);
        p.setBrush(QColor(0x6D4C41));
        p.drawEllipse(QRect(200, 90, 240, 240));
        p.end();
        pic.save(img + QStringLiteral("/garden.png"));
        QString doc = QString::fromUtf8(kFixtureDoc);
        // The first argument has to match text in kFixtureDoc exactly, because replace() leaves
        // the document as it is when nothing matches. The new text reopens the same event with
        // pictures and notes, then adds e5 and e6 and ends in a comma so that the list goes on.
        doc.replace(QStringLiteral(R"("people":["오케브"]},)"),
                    QStringLiteral(R"("people":["오케브"],"images":["assets/chronology/img/garden.png"],
                        "note":"솔바르가 한겨울에 바그다드로 떠나다.","noteEn":"Solvard sets out for Baghdad in the depth of winter."},
                       {"id":"e5","track":"솔바르의 저작","year":"1858","title":"숨은 진주","titleEn":"The Hidden Pearls","images":["x.png"]},
                       {"id":"e6","track":"메로넬 생애","year":"1912","title":"메로넬의 서방 여행","titleEn":"Meronel's journey west",
                        "images":["/nowhere/lost.jpg"],"note":"긴 여행.","noteEn":"A long journey."},)"));
        builtIn(doc.toUtf8());
    }
    void shot(QWidget* w, const char* name) {
        // Lets pending layout and paint events run, so that the grab shows the current state.
        QCoreApplication::processEvents();
        const QString path = screenshotFolder() + QStringLiteral("/chronology_%1_%2.png").arg(QLatin1String(name), QLatin1String(GetParam()));
        ASSERT_TRUE(w->grab().save(path)) << path.toStdString();
    }
    // Polls both pictures until neither is loading. A failed load ends the wait as well, which the
    // path under /nowhere relies on.
    void settleImages() {
        EXPECT_TRUE(QTest::qWaitFor([&] {
            QImage none;
            return ChronoImageLoader::instance().image(QStringLiteral("assets/chronology/img/garden.png"), &none) !=
                       ChronoImageLoader::State::loading &&
                   ChronoImageLoader::instance().image(QStringLiteral("/nowhere/lost.jpg"), &none) !=
                       ChronoImageLoader::State::loading;
        }, 10000)) << "the pictures did not finish loading";
        screen->timeline()->viewport()->repaint();
    }
};

TEST_P(ChronoShots, TheScreenInItsForms) {
    make(1000);
    settleImages();
    shot(screen.get(), "two_panes");
    screen->timeline()->setOffset(150);
    shot(screen.get(), "pinned_header");
    screen->_openTag(QStringLiteral("오케브"), false);
    shot(screen.get(), "tag_list");

    make(400);
    settleImages();
    screen->_open(ev(QStringLiteral("e1")));
    QTRY_VERIFY_WITH_TIMEOUT(visible<QWidget>(QStringLiteral("chronoDetailSheet")) != nullptr, 5000);
    // The sheet is found as soon as it is visible, which can be during its slide, so the shot
    // waits for the movement to end.
    ASSERT_TRUE(waitAnimationsSettled(screen.get())) << "the sheet's slide-in ends";
    shot(screen.get(), "side_sheet");

    make(520, QStringLiteral("e1"));
    shot(screen.get(), "single_event");

    // The empty document has to be in place before make() builds the screen that shows it.
    builtIn(R"({"events":[]})");
    make(700);
    shot(screen.get(), "empty");
}

INSTANTIATE_TEST_SUITE_P(Languages, ChronoShots, ::testing::Values("ko", "en"));

} // namespace
} // namespace zelvora::test
