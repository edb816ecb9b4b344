#include "chronology/chrono_timeline/chrono_screen_fixture.h"

#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/chronology/chrono_event_detail.h"
#include "ui/chronology/chrono_event_map.h"
#include "ui/chronology/chrono_scroll.h"

#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// Events whose detail is taller than the view, so that the map block lies below the fold.
class ChronoPlacePick : public ChronoScreenFixture {
  protected:
    void SetUp() override {
        ChronoScreenFixture::SetUp();
        QString note;
        for (int i = 0; i < 80; ++i)
            note += QStringLiteral("긴 설명의 한 줄입니다. ");
        const std::string doc = QStringLiteral(R"({"events":[
            {"id":"g1","track":"세계 타비르 역사","year":"1900","title":"세 곳의 일","note":"%1","places":["다","라","마"],
             "links":["https://m.example/?q=1,2","https://m.example/?q=3,4","https://m.example/?q=5,6"]},
            {"id":"g2","track":"세계 타비르 역사","year":"1901","title":"한 링크","note":"%1","links":["https://m.example/?q=7,8"]}
        ]})").arg(note).toStdString();
        builtIn(doc.c_str());
    }
    ChronoEventDetail* shownDetail() const {
        QCoreApplication::processEvents();
        for (ChronoEventDetail* d : screen->findChildren<ChronoEventDetail*>())
            if (d->isVisible()) return d;
        return nullptr;
    }
    QStringList rows() const {
        QStringList out;
        ChronoEventDetail* d = shownDetail();
        if (!d) return out;
        for (QPushButton* r : d->findChildren<QPushButton*>(QStringLiteral("chronoMapRow")))
            if (r->isVisible()) out << QString::number(r->property("index").toInt() + 1) + (r->property("selected").toBool() ? QStringLiteral("*") : QString());
        return out;
    }
    QPushButton* placeChip(const QString& name) const {
        ChronoEventDetail* d = shownDetail();
        for (QPushButton* chip : d->findChildren<QPushButton*>(QStringLiteral("chronoPlaceChip")))
            if (chip->isVisible() && chip->text().contains(name)) return chip;
        return nullptr;
    }
};

// A place chip high in the detail selects its place on the map below and brings the map into
// view, 15 % from the top, over 400 ms.
TEST_F(ChronoPlacePick, APlaceChipSelectsThePlaceAndScrollsToTheMap) {
    for (const int width : {1000, 400}) {
        make(width, std::nullopt, 520);
        SCOPED_TRACE(width);
        screen->_open(ev(QStringLiteral("g1")));
        ChronoEventDetail* before = shownDetail();
        ASSERT_NE(before, nullptr);
        ASSERT_EQ(before->verticalScrollBar()->value(), 0);
        ASSERT_GT(before->verticalScrollBar()->maximum(), 0) << "the detail must be taller than the view";
        QSignalSpy ticks(&screen->detailTick(), &ChronoMapTick::changed);
        QPushButton* chip = placeChip(QStringLiteral("마"));
        ASSERT_NE(chip, nullptr);
        chip->click();
        EXPECT_EQ(ticks.size(), 1);
        EXPECT_EQ(screen->detailTick().value(), 1);
        EXPECT_EQ(rows(), (QStringList{"1", "2", "3*"}));
        EXPECT_EQ(screen->tag(), std::nullopt) << "a place on the map opens no list";
        QVariantAnimation* anim = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            ChronoEventDetail* d = shownDetail();
            anim = d ? d->findChild<QVariantAnimation*>(QStringLiteral("chronoScrollAnimation")) : nullptr;
            return anim != nullptr;
        }, 10000));
        EXPECT_EQ(anim->duration(), 400);
        EXPECT_EQ(anim->easingCurve().type(), QEasingCurve::OutCubic);
        ChronoEventDetail* d = shownDetail();
        QWidget* block = d->findChild<QWidget*>(QStringLiteral("chronoMultiMap"));
        ASSERT_NE(block, nullptr);
        QScrollBar* bar = d->verticalScrollBar();
        const int want = chronoAlignedOffset(block->mapTo(d->widget(), QPoint()).y(), block->height(), d->viewport()->height(), 0.15,
                                             bar->maximum());
        ASSERT_GT(want, 0);
        QTRY_COMPARE_WITH_TIMEOUT(bar->value(), want, 10000);
        // The block stands 15 % of the free height below the top of the view, or as near as the
        // end of the detail lets it.
        const int shownTop = block->mapTo(d->viewport(), QPoint()).y();
        if (want < bar->maximum()) EXPECT_NEAR(shownTop, 0.15 * (d->viewport()->height() - block->height()), 1.0);
        else EXPECT_GE(shownTop, 0.15 * (d->viewport()->height() - block->height()) - 1);
        EXPECT_LE(shownTop + block->height(), d->viewport()->height());
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Picking a place in the side list rebuilds the detail (in the panel, or the sheet by the tick)
// where the user had scrolled it.
TEST_F(ChronoPlacePick, PickingInTheListKeepsTheDetailWhereItWas) {
    for (const int width : {1000, 400}) {
        make(width, std::nullopt, 520);
        SCOPED_TRACE(width);
        screen->_open(ev(QStringLiteral("g1")));
        ChronoEventDetail* d = shownDetail();
        ASSERT_NE(d, nullptr);
        const int offset = d->verticalScrollBar()->maximum() - 5;
        ASSERT_GT(offset, 0);
        d->verticalScrollBar()->setValue(offset);
        QPushButton* second = nullptr;
        for (QPushButton* r : d->findChildren<QPushButton*>(QStringLiteral("chronoMapRow")))
            if (r->property("index").toInt() == 1) second = r;
        ASSERT_NE(second, nullptr);
        second->click();
        EXPECT_EQ(screen->detailTick().value(), 1);
        ChronoEventDetail* now = shownDetail();
        ASSERT_NE(now, nullptr);
        EXPECT_NE(now, d) << "the detail was rebuilt";
        EXPECT_EQ(rows(), (QStringList{"1", "2*", "3"}));
        QTRY_COMPARE_WITH_TIMEOUT(now->verticalScrollBar()->value(), offset, 10000);
        // Another event starts at its top.
        screen->_step(ev(QStringLiteral("g1")), +1);
        now = shownDetail();
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->event(), ev(QStringLiteral("g2")));
        EXPECT_EQ(now->verticalScrollBar()->value(), 0);
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The places of a map no longer shown are not on screen: the chip opens the place's list.
TEST_F(ChronoPlacePick, APlaceOfAMapThatIsGoneOpensItsList) {
    make(1000, std::nullopt, 520);
    screen->_open(ev(QStringLiteral("g1")));
    ASSERT_EQ(screen->mapState().mapPlaces, (QStringList{"다", "라", "마"}));
    screen->_open(ev(QStringLiteral("g2")));
    QCoreApplication::processEvents();
    ASSERT_EQ(screen->mapState().mapPlaces, (QStringList{"다", "라", "마"})) << "a single map leaves the last list";
    screen->_goPlaceMap(QStringLiteral("마"));
    EXPECT_EQ(screen->tag(), QStringLiteral("마"));
    EXPECT_EQ(screen->detailTick().value(), 0);
}

} // namespace
} // namespace zelvora::test
