#include "chrono_screen_fixture.h"

#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/chronology/chrono_event_detail.h"

#include <QAbstractButton>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

// Neighbouring events that differ in every part a detail may have or lack: English title and
// note, photos, people and places, linked, web and plain sources, link chips and research marks.
class ChronoDetailStep : public ChronoScreenFixture {
  protected:
    void SetUp() override {
        ChronoScreenFixture::SetUp();
        builtIn(R"({"events":[
            {"id":"a1","track":"오케브 생애","year":"1843","mon":"10","day":"20","title":"첫째 일","titleEn":"First deed",
             "note":"타브리즈 근교에서 태어나다. 긴 설명이 두 줄로 넘어가도록 조금 더 씁니다.","noteEn":"Born near Tabriz.",
             "people":["오케브","솔바르"],"places":["시라즈"],"images":["assets/pics/a.png","assets/pics/b.png"],
             "sources":["오케브의 일대기 1장","See (https://www.example.org/a) here","그냥 출처"],
             "srcRefs":[{"label":"오케브의 일대기 1장","code":"OKB","num":"1"}],
             "links":["https://www.example.org/page","https://www.google.com/maps/search/x"],"_rs":"plus"},
            {"id":"a2","track":"솔바르 생애","year":"1853","title":"둘째 일"},
            {"id":"a3","track":"세계 타비르 역사","year":"1900","title":"셋째 일","note":"짧은 노트",
             "places":["시라즈","테헤란"],"images":["assets/pics/c.png"],"links":["not a link at all"],"_rs":"new"},
            {"id":"a4","track":"신앙의 영웅","year":"1950","title":"넷째 일","titleEn":"Fourth deed","noteEn":"Only English.",
             "people":["메로넬"],"sources":["없는 책 3장","따라가기 · 오켑의 생애 2번"],
             "srcRefs":[{"label":"없는 책 3장","code":"NOPE","num":"3"}]},
            {"id":"a5","track":"단노르 생애","year":"c. 1850","title":"다섯째 일","note":"연도 모를 일"}
        ]})");
    }

    ChronoEventDetail* shownDetail() const { return visible<ChronoEventDetail>(QStringLiteral("chronoDetail")); }

    // What a detail shows, part by part in reading order: each visible widget of its body with its
    // place, size, text, colour and underline.
    static QStringList parts(ChronoEventDetail* detail) {
        QWidget* body = detail->widget();
        struct Part {
            QPoint at;
            QString line;
        };
        QList<Part> out;
        for (QWidget* w : body->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(body)) continue;
            const QPoint at = w->mapTo(body, QPoint());
            QString line = QStringLiteral("%1 %2 %3x%4").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                               .arg(w->width()).arg(w->height());
            if (auto* l = qobject_cast<QLabel*>(w))
                line += QStringLiteral(" \"%1\" %2 %3 %4").arg(l->text(), l->palette().color(QPalette::WindowText).name())
                            .arg(l->font().underline()).arg(l->styleSheet());
            if (auto* b = qobject_cast<QAbstractButton*>(w)) line += QStringLiteral(" \"%1\" %2").arg(b->text()).arg(b->isEnabled());
            // What a tap acts on.
            for (const char* key : {"tag", "place", "link", "address"})
                if (const QVariant v = w->property(key); v.isValid()) line += QStringLiteral(" %1=%2").arg(QLatin1String(key), v.toString());
            out.append({at, line});
        }
        std::stable_sort(out.begin(), out.end(), [](const Part& a, const Part& b) {
            return a.at.y() != b.at.y() ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
        });
        QStringList lines;
        for (const Part& p : out)
            lines << QStringLiteral("@%1,%2 ").arg(p.at.x()).arg(p.at.y()) + p.line;
        return lines;
    }

    // A detail made now for the event, at the size of the one on the screen.
    std::unique_ptr<ChronoEventDetail> freshDetail(const EvPtr& ev, QSize size) const {
        auto fresh = std::make_unique<ChronoEventDetail>(screen.get(), ev);
        fresh->resize(size);
        fresh->show();
        QCoreApplication::processEvents();
        return fresh;
    }
};

TEST_F(ChronoDetailStep, EveryStepShowsTheEventAsAFreshDetailWould) {
    make(1000);
    ChronoEventDetail* first = shownDetail();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->event()->id(), QStringLiteral("a1"));
    struct Step {
        int key;
        QString id;
    };
    // Down to the end and back up: each part comes and goes at least once in each direction.
    const Step steps[] = {{Qt::Key_Down, "a2"}, {Qt::Key_Down, "a3"}, {Qt::Key_Down, "a4"}, {Qt::Key_Down, "a5"},
                          {Qt::Key_Up, "a4"},   {Qt::Key_Up, "a3"},   {Qt::Key_Up, "a2"},   {Qt::Key_Up, "a1"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.id.toStdString());
        QKeyEvent key(QEvent::KeyPress, s.key, Qt::NoModifier);
        ASSERT_TRUE(screen->_onKey(&key));
        ChronoEventDetail* stepped = shownDetail();
        ASSERT_NE(stepped, nullptr);
        ASSERT_EQ(stepped->event()->id(), s.id);
        EXPECT_EQ(stepped->verticalScrollBar()->value(), 0) << "another event starts at its top";
        // The step slides in as a new detail did; the comparison waits until it stands still.
        QTRY_VERIFY_WITH_TIMEOUT(!stepped->graphicsEffect() && stepped->y() == 0, 5000);
        const auto fresh = freshDetail(stepped->event(), stepped->size());
        EXPECT_EQ(parts(stepped), parts(fresh.get()));
        const QImage shown = stepped->widget()->grab().toImage();
        const QImage made = fresh->widget()->grab().toImage();
        EXPECT_EQ(shown.size(), made.size());
        EXPECT_TRUE(shown == made) << "the stepped detail draws other pixels than a fresh one";
    }
}

// The frame and the bottom bar follow the step: counters, the ends' buttons and the buttons act on
// the event now shown.
TEST_F(ChronoDetailStep, TheFrameAndBarFollowTheSteppedEvent) {
    make(1000);
    const auto label = [&](const char* name) { return visible<QLabel>(QString::fromLatin1(name)); };
    const auto button = [&](const char* name) { return visible<QAbstractButton>(QString::fromLatin1(name)); };
    for (int i = 0; i < 4; ++i) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        ASSERT_TRUE(screen->_onKey(&down));
    }
    ASSERT_EQ(screen->selected()->id(), QStringLiteral("a5"));
    EXPECT_EQ(label("chronoFrameCounter")->text(), QStringLiteral("5 / 5"));
    EXPECT_EQ(label("chronoNavCounter")->text(), QStringLiteral("5 / 5"));
    EXPECT_FALSE(button("chronoNavNext")->isEnabled());
    EXPECT_FALSE(button("chronoFrameNext")->isEnabled());
    EXPECT_TRUE(button("chronoNavPrev")->isEnabled());
    ASSERT_NE(button("chronoEdit"), nullptr);
    // The previous buttons step back from the event shown now, not from the one the panel was made for.
    button("chronoNavPrev")->click();
    EXPECT_EQ(screen->selected()->id(), QStringLiteral("a4"));
    button("chronoFramePrev")->click();
    EXPECT_EQ(screen->selected()->id(), QStringLiteral("a3"));
    EXPECT_EQ(label("chronoFrameCounter")->text(), QStringLiteral("3 / 5"));
    EXPECT_EQ(shownDetail()->event()->id(), QStringLiteral("a3"));
    button("chronoEdit")->click();
    ASSERT_TRUE(screen->formOpen());
    ASSERT_NE(screen->form(), nullptr);
    EXPECT_EQ(screen->form()->key(), QStringLiteral("mine_a3")) << "the edit button edits the event shown";
}

} // namespace
} // namespace zelvora::test
