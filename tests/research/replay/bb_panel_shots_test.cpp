/*
 * Saves pictures of the replay's two panels in both languages; the one thing asserted is that each
 * image could be written. Each language opens a fresh view with default layouts. The pictures then
 * follow one another on that view, so a pick or a fold is undone before the next kind of picture.
 */
#include "bb_panels_fixture.h"

#include "ui/research/orbit/orbit_clock.h"

#include <QDir>

namespace zelvora::test {
namespace {

using BbPanelShots = BbPanelView;

// The bar and the legend over the replay in both languages: pouring, all listed with a pick,
// folded, and scaled up and down.
TEST_F(BbPanelShots, Shots) {
    const QString dir = screenshotFolder();
    QDir().mkpath(dir);
    for (const char* lang : {"ko", "en"}) {
        ui(lang);
        _bbPanelsForget();
        _bbBarLoaded = _bbLegLoaded = true;
        RsEventList evs = spread(60, 40);
        for (int i = 0; i < 14; ++i)
            evs.append(rpEv(QStringLiteral("x%1").arg(i), QStringLiteral("Track %1").arg(i), 1700 + i * 20));
        open(std::move(evs), QSize(960, 640));
        auto shot = [&](const char* name) {
            view->build();
            QCoreApplication::processEvents();
            // Chips that just entered stand in their places.
            _bbClockAdvanceForTests(1000000);
            const QString path = QStringLiteral("%1/replay_panels_%2_%3.png").arg(dir, QString::fromLatin1(lang),
                                                                                 QString::fromLatin1(name));
            EXPECT_TRUE(view->grab().save(path)) << path.toStdString();
        };
        at(0.8);
        shot("pouring");
        _OrbitAnimUi{*s}._bbLegPick(kRpWrit);
        s->anim.bbCtrl->stop();
        at(0.96);
        shot("pick");
        _bbBarMini = _bbLegMini = true;
        shot("folded");
        _bbBarMini = _bbLegMini = false;
        _OrbitAnimUi{*s}._bbLegPick(std::nullopt);
        s->anim.bbCtrl->stop();
        for (const double k : {1.6, 0.75}) {
            _bbBarScale = _bbLegScale = k;
            // The legend's stored width is in scaled pixels, so it takes the factor too: 672 at
            // 1.6, 315 at 0.75.
            _bbLegWidth = 420 * k;
            // A height of 0 counts as unmeasured, so the height from the former scale is dropped.
            s->anim.bbBarH = 0;
            at(0.3);
            shot(k > 1 ? "scale160" : "scale075");
        }
        // s points into this view's state and dangles until open() sets it again.
        view.reset();
    }
}

} // namespace
} // namespace zelvora::test
