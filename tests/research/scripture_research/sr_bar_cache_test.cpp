#include "ui/research/scripture/sr_bar_cache.h"

#include "ui/common/strip_scroll_bar.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace zelvora;

// A bar drawn from its kept picture looks, in every state it passes through, as a bar beside it
// that paints itself; a repaint with nothing changed draws no picture anew.
// A bar that paints in strips keeps its picture drawn strip by strip, and looks the same.
TEST(SrBarCache, AKeptBarLooksAsABarThatPaintsItselfInEveryState) {
    struct Kind {
        Qt::Orientation orientation;
        bool strips;
    };
    for (const Kind kind : {Kind{Qt::Vertical, false}, Kind{Qt::Horizontal, false}, Kind{Qt::Vertical, true}}) {
        const Qt::Orientation o = kind.orientation;
        SCOPED_TRACE(o == Qt::Vertical ? "vertical" : "horizontal");
        SCOPED_TRACE(kind.strips ? "in strips" : "whole");
        QWidget host;
        host.resize(320, 320);
        auto* plain = new QScrollBar(o, &host);
        QScrollBar* kept = kind.strips ? new StripScrollBar(&host) : new QScrollBar(o, &host);
        // Taller than a band, so the picture is drawn in several.
        const QSize size = o == Qt::Vertical ? QSize(14, 290) : QSize(290, 14);
        // Away from the corner where the pointer rests, so neither looks hovered.
        plain->setGeometry(QRect(QPoint(20, 20), size));
        kept->setGeometry(QRect(o == Qt::Vertical ? QPoint(50, 20) : QPoint(20, 50), size));
        SrBarCache* cache = SrBarCache::attach(kept);
        host.show();
        const auto look = [&](QScrollBar* bar) { return host.grab(bar->geometry()).toImage(); };
        struct Step {
            const char* name;
            std::function<void(QScrollBar*)> act;
        };
        const Step steps[] = {
            {"a long range", [](QScrollBar* b) { b->setRange(0, 1000); b->setPageStep(100); }},
            {"moved", [](QScrollBar* b) { b->setValue(480); }},
            {"at the end", [](QScrollBar* b) { b->setValue(1000); }},
            {"a short range", [](QScrollBar* b) { b->setRange(0, 40); }},
            {"a larger page", [](QScrollBar* b) { b->setPageStep(400); }},
            {"nothing to scroll", [](QScrollBar* b) { b->setRange(0, 0); }},
            {"disabled", [](QScrollBar* b) { b->setRange(0, 500); b->setEnabled(false); }},
            {"shorter", [](QScrollBar* b) { b->setEnabled(true); b->resize(b->size() - (b->orientation() == Qt::Vertical ? QSize(0, 150) : QSize(150, 0))); }},
            {"styled", [](QScrollBar* b) { b->setStyleSheet(QStringLiteral("QScrollBar { background: #C0E0D0; }")); }},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.act(plain);
            step.act(kept);
            QCoreApplication::processEvents();
            EXPECT_EQ(look(kept), look(plain));
            const int renders = cache->renders();
            EXPECT_EQ(look(kept), look(plain)) << "again, from the kept picture";
            EXPECT_EQ(cache->renders(), renders) << "drawn anew with nothing changed";
        }
    }
}

// The grid's bar while a column's edge is dragged: the range grows a few pixels a step, which
// moves its slider by a pixel only now and then. The kept bar looks as a plain one at every step
// and is drawn anew only for the steps that show a change.
TEST(SrBarCache, ARangeThatMovesNoPartOfTheBarKeepsItsPicture) {
    for (const int value : {0, 150, -1}) {
        SCOPED_TRACE(value < 0 ? "at the end" : QByteArray::number(value).constData());
        QWidget host;
        host.resize(340, 120);
        auto* plain = new QScrollBar(Qt::Horizontal, &host);
        auto* kept = new QScrollBar(Qt::Horizontal, &host);
        for (QScrollBar* bar : {plain, kept}) bar->setStyleSheet(QStringLiteral("QScrollBar:horizontal { height: 10px; }"));
        plain->setGeometry(20, 20, 290, 10);
        kept->setGeometry(20, 50, 290, 10);
        SrBarCache* cache = SrBarCache::attach(kept);
        host.show();
        const auto look = [&](QScrollBar* bar) { return host.grab(bar->geometry()).toImage(); };
        int renders = 0;
        constexpr int kSteps = 40;
        for (int step = 0; step < kSteps; ++step) {
            for (QScrollBar* bar : {plain, kept}) {
                bar->setPageStep(400);
                bar->setRange(0, 800 + 3 * step);
                bar->setValue(value < 0 ? bar->maximum() : value);
            }
            QCoreApplication::processEvents();
            ASSERT_EQ(look(kept), look(plain)) << "step " << step;
            if (step == 0) renders = cache->renders();
        }
        EXPECT_LT(cache->renders() - renders, kSteps / 2) << "drawn anew for steps that move nothing";
        EXPECT_GT(cache->renders() - renders, 0) << "never drawn anew although the slider moved";
    }
}
