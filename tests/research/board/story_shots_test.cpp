/*
 * Fills the store with sample stories, opens the page on them, checks a few facts about the
 * widgets and passes file names to shot() for pictures of the result. The locale, the board's
 * filter settings and the stories are shared state outside the page, so the tests set them before
 * openPage() builds it. The last test also sends drag events by hand and reads single pixels to
 * see the drop border come and go.
 */
#include "page_shell_fixture.h"
#include "story_test_stories.h"

#include "services/research/board/translit_names.h"
#include "ui/research/board/cards/rs_tag_dialogs.h"
#include "ui/research/board/views/rs_story_board.h"
#include "ui/research/board/views/rs_story_split.h"

#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>

namespace zelvora::test {
namespace {

// The story board and split view as a user sees them, saved for a look in both languages.
class StoryShots : public PageShellFixture {
  protected:
    void TearDown() override {
        // The filter text and the language outlive the page; left alone, the query zzzz or the
        // Korean locale would carry over into the next test.
        rsSb() = RsSbVars{};
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        PageShellFixture::TearDown();
    }
    // Paints a lighter ellipse on a plain ground and writes the picture into docs, so a story can
    // point at a file that exists. The painter is ended first, so the drawing is finished when img
    // is saved.
    QString shotPicture(const QString& name, QColor colour) const {
        QImage img(480, 320, QImage::Format_RGB32);
        img.fill(colour);
        QPainter p(&img);
        p.setBrush(colour.lighter(150));
        p.drawEllipse(QPoint(240, 160), 110, 110);
        p.end();
        const QString file = docs + QLatin1Char('/') + name;
        img.save(file);
        return file;
    }
    static std::shared_ptr<ResearchStory> shotStory(const QString& id, const QString& title, const QString& year, const QString& body) {
        return storyInStore(id, title, year, body);
    }
    // Adds eight stories: a with a full date, a period and a picture, b with a video, c without a
    // year, and five meeting notes from 1900 to 1928 in steps of seven.
    void fillBoard() {
        auto a = shotStory("a", QStringLiteral("바브의 선언"), QStringLiteral("1844"), QStringLiteral("시라즈에서 있었던 일. 그날 밤 두 사람은 오래 이야기를 나누었다."));
        a->mon = QStringLiteral("5");
        a->day = QStringLiteral("23");
        a->images = {shotPicture("a.png", QColor(0x4A, 0x14, 0x8C))};
        a->period = QStringLiteral("영웅 1기 · 오케브 (1844–1853)");
        auto b = shotStory("b", QStringLiteral("A journey across the desert"), QStringLiteral("1863"),
                           QStringLiteral("The travellers left Baghdad in the spring and reached the coast after many weeks on the road."));
        b->videos = {QStringLiteral("https://example.org/v")};
        auto c = shotStory("c", QStringLiteral("연도가 없는 이야기"), QString(), QStringLiteral("언제인지 모르는 기록."));
        // Nothing here writes this file, so the board has to cope with a picture that cannot be
        // loaded.
        c->images = {docs + QStringLiteral("/missing.png")};
        for (int i = 0; i < 5; ++i)
            shotStory(QStringLiteral("m%1").arg(i), QStringLiteral("모임 기록 %1").arg(i + 1), QString::number(1900 + i * 7),
                      QStringLiteral("모임에서 나눈 이야기와 결정들이 여기에 적혀 있다. ").repeated(4));
    }
};

TEST_F(StoryShots, TheBoardInEnglishAndKorean) {
    fillBoard();
    for (const char* lang : {"en", "ko"}) {
        SCOPED_TRACE(lang);
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        rsPage().view = 1;
        openPage();
        auto* board = visibleIn<RsStoryBoard>("rsStoryBoard");
        ASSERT_NE(board, nullptr);
        // Three lettered stories and the five from the loop make 8. The undated hint checked next
        // belongs to c, the one without a year.
        EXPECT_EQ(board->cardsBuilt(), 8);
        EXPECT_NE(visibleIn("rsSbUndatedHint"), nullptr);
        // Every card lies inside the board's width.
        for (auto* card : window->findChildren<RsSbCard*>()) EXPECT_LE(card->width(), board->width());
        shot(QStringLiteral("story_board_%1.png").arg(QString::fromLatin1(lang)));
    }
}

TEST_F(StoryShots, TheEmptyAndTheFilteredOutBoard) {
    for (const char* lang : {"en", "ko"}) {
        SCOPED_TRACE(lang);
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        researchStore().stories->clear();
        rsPage().view = 1;
        openPage();
        ASSERT_NE(visibleIn("rsSbEmptyText"), nullptr);
        shot(QStringLiteral("story_board_empty_%1.png").arg(QString::fromLatin1(lang)));
    }
    fillBoard();
    // No sample story contains zzzz, so the board is empty through the filter while the store
    // still holds eight stories. The same text widget is expected as for an empty store.
    rsSb().query = QStringLiteral("zzzz");
    openPage();
    ASSERT_NE(visibleIn("rsSbEmptyText"), nullptr);
    shot(QStringLiteral("story_board_filtered_out.png"));
}

TEST_F(StoryShots, TheSplitViewWithSuggestionsCovenantChipsAndTheDropBorder) {
    fillBoard();
    auto s = shotStory("s", QStringLiteral("아카에서의 만남"), QStringLiteral("1868"),
                       QStringLiteral("그해 여름 바울과 요한이 아카에 도착했다. 마리아와 요셉도 함께 있었다. https://example.org/notes"));
    // 바울 and 요한 are listed and in the body, 도마 is listed only, and 마리아, 요셉 and 아카 are in the body
    // only, which makes them the ones to suggest. 요한 gets no covenant tag below.
    s->people = {QStringLiteral("바울"), QStringLiteral("요한"), QStringLiteral("도마")};
    s->places = {QStringLiteral("하이파")};
    s->images = {shotPicture("s.png", QColor(0x00, 0x69, 0x5C))};
    researchStore().personTags.insert(QStringLiteral("바울"), QString::fromLatin1(kRsCovFaithful));
    researchStore().personTags.insert(QStringLiteral("도마"), QString::fromLatin1(kRsCovBreaker));
    researchStore().placeMaps.insert(QStringLiteral("하이파"), QStringLiteral("https://maps.example.org/haifa"));
    for (const char* lang : {"ko", "en"}) {
        SCOPED_TRACE(lang);
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        rsPage().view = 1;
        TavirResearchPage* page = openPage(std::nullopt, {}, QSize(1200, 860));
        // Suggestions are drawn from these names, so they are added before _openDetail() shows the
        // editor.
        for (const QString& n : {QStringLiteral("바울"), QStringLiteral("요한"), QStringLiteral("도마"), QStringLiteral("마리아"),
                                 QStringLiteral("요셉"), QStringLiteral("아카"), QStringLiteral("하이파")})
            TranslitNames::add(n);
        page->_openDetail(s);
        pageShellDrain();
        ASSERT_NE(visibleIn("rsStorySplit"), nullptr);
        QStringList suggested;
        for (auto* b : window->findChildren<QToolButton*>("rsStSuggestion")) suggested << b->property("name").toString();
        EXPECT_TRUE(suggested.contains(QStringLiteral("마리아")));
        EXPECT_TRUE(suggested.contains(QStringLiteral("아카")));
        EXPECT_FALSE(suggested.contains(QStringLiteral("바울"))) << "a listed name is not suggested";
        QStringList chips;
        for (auto* b : window->findChildren<QToolButton*>("rsStPersonChip")) chips << b->text();
        const QString faithful = QString::fromLatin1(lang) == QLatin1String("ko") ? QStringLiteral("(충)") : QStringLiteral("(F)");
        const QString breaker = QString::fromLatin1(lang) == QLatin1String("ko") ? QStringLiteral("(파)") : QStringLiteral("(B)");
        // 바울 alone is tagged faithful and 도마 alone breaker, so each mark is on exactly one chip,
        // in the letters of the current language.
        EXPECT_EQ(chips.filter(faithful).size(), 1) << chips.join(u'|').toStdString();
        EXPECT_EQ(chips.filter(breaker).size(), 1) << chips.join(u'|').toStdString();
        shot(QStringLiteral("story_split_%1.png").arg(QString::fromLatin1(lang)));
        // Further down the editor: the people with their covenant letters and the place with its map.
        auto* chip = window->findChild<QToolButton*>("rsStPersonChip");
        ASSERT_NE(chip, nullptr);
        QScrollArea* scroll = nullptr;
        // Climbs from the chip to the nearest scroll area around it. Without one the loop ends at
        // the top of the window with scroll still null.
        for (QWidget* w = chip->parentWidget(); w && !scroll; w = w->parentWidget()) scroll = qobject_cast<QScrollArea*>(w);
        ASSERT_NE(scroll, nullptr);
        // Goes to the first place chip, or stays with the person chip if there is none.
        scroll->ensureWidgetVisible(window->findChildren<QToolButton*>("rsStPlaceChip").value(0, chip), 20, 80);
        shot(QStringLiteral("story_split_chips_%1.png").arg(QString::fromLatin1(lang)));
    }
    // A file dragged over the view draws the border; leaving takes it away.
    auto* split = visibleIn<RsStorySplit>("rsStorySplit");
    ASSERT_NE(split, nullptr);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(docs + QStringLiteral("/s.png"))});
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Sent straight to the view without a real drag. sendEvent() returns after the event has been
    // handled, so its acceptance can be read at once.
    QCoreApplication::sendEvent(split, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // Over the editor on the left and the viewer on the right, the border shows on top of both.
    const QColor accent(0x4A, 0x14, 0x8C);
    // The grab takes the whole window with its children, so a border painted beneath the editor or
    // the viewer would not show up in it. origin turns positions in the split view into positions
    // in this image.
    const QImage shown = window->grab().toImage();
    const QPoint origin = split->mapTo(window.get(), QPoint(0, 0));
    // One pixel in from the left edge, the matching one on the right, and the top edge a quarter
    // of the way along: for a width of 1000, x is 1, 998 and 250.
    for (const QPoint at : {QPoint(1, split->height() / 2), QPoint(split->width() - 2, split->height() / 2), QPoint(split->width() / 4, 1)})
        EXPECT_EQ(shown.pixelColor(origin + at), accent) << at.x() << "," << at.y();
    shot(QStringLiteral("story_split_drop_border.png"));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(split, &leave);
    // Needs a new grab, since shown still holds the picture with the border.
    EXPECT_NE(window->grab().toImage().pixelColor(origin + QPoint(1, split->height() / 2)), accent);
}

} // namespace
} // namespace zelvora::test
