#include "ui/common/kept_scroll_bar.h"

#include <QImage>
#include <QPalette>
#include <functional>
#include <gtest/gtest.h>

using namespace zelvora;

// The kept bar shows what the style draws for a plain bar in the same state, through a run of
// changes to one bar, and draws nothing anew while nothing changes.
TEST(KeptScrollBar, ShowsWhatTheStyleDrawsInEveryStateAndOnlyRedrawsOnAChange) {
    KeptScrollBar kept(Qt::Vertical);
    QScrollBar plain(Qt::Vertical);
    const std::vector<std::pair<const char*, std::function<void(QScrollBar&)>>> steps{
        {"start", [](QScrollBar& b) { b.resize(16, 300); b.setRange(0, 100); b.setPageStep(20); b.setValue(0); }},
        {"moved", [](QScrollBar& b) { b.setValue(60); }},
        {"longer range", [](QScrollBar& b) { b.setRange(0, 1000); }},
        {"larger page", [](QScrollBar& b) { b.setPageStep(500); }},
        {"shorter", [](QScrollBar& b) { b.resize(16, 180); }},
        {"disabled", [](QScrollBar& b) { b.setEnabled(false); }},
        {"other palette", [](QScrollBar& b) {
             QPalette pal = b.palette();
             pal.setColor(QPalette::Button, Qt::darkRed);
             pal.setColor(QPalette::Window, Qt::darkBlue);
             b.setPalette(pal);
         }},
        {"at the end", [](QScrollBar& b) { b.setEnabled(true); b.setValue(1000); }},
    };
    for (const auto& [name, change] : steps) {
        change(kept);
        change(plain);
        EXPECT_EQ(kept.grab().toImage(), plain.grab().toImage()) << name;
    }
    const int drawn = kept.drawings();
    kept.grab();
    kept.grab();
    EXPECT_EQ(kept.drawings(), drawn);
}
