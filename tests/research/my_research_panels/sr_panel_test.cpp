/*
 * Checks the panel that lists the send box, working on the real box, tray, preferences and
 * clipboard. Items mostly go into the box first, then the panel is built, and clicks are aimed at
 * rectangles worked out by the row delegate. Results are read from row heights, the model, the
 * tray and the saved preference. New items come first in the list, so row numbers run against the
 * order in which a test adds them.
 */
#include "research/my_research_panels/panels_fixture.h"

#include "ui/study/hover_preview.h"
#include "ui/study/mr_sr_panel.h"

#include <QClipboard>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QSignalSpy>

namespace zelvora::test {
namespace {

class SrPanel : public PanelsTest {
  protected:
    MrSrPanel* make(bool* closed = nullptr) {
        return place(new MrSrPanel([closed] {
            if (closed) *closed = true;
        }));
    }
    // Works from the row's current rectangle in viewport coordinates. The result goes stale once a
    // row opens, closes or is removed, so press() asks for it again at each click.
    QRect part(MrSrPanel* p, int row, MrSrDelegate::Part part) {
        return MrSrDelegate::partRect(p->list()->visualRect(p->model()->index(row)), part);
    }
    // A click outside the viewport would miss the row, so that is checked first. The ASSERT leaves
    // this helper alone, and the calling test goes on. The drain lets the panel react before the
    // caller reads heights or counts.
    void press(MrSrPanel* p, int row, MrSrDelegate::Part which) {
        const QRect r = part(p, row, which);
        ASSERT_TRUE(p->list()->viewport()->rect().contains(r.center())) << "row " << row << " not in view";
        QTest::mouseClick(p->list()->viewport(), Qt::LeftButton, {}, r.center());
        drain();
    }
    int rowHeight(MrSrPanel* p, int row) { return p->list()->visualRect(p->model()->index(row)).height(); }
};

TEST_F(SrPanel, AnEmptyBoxShowsTheHintAndNoClearButton) {
    bool closed = false;
    MrSrPanel* panel = make(&closed);
    EXPECT_EQ(shown<QLabel>("mrSrTitle")->text(), "Scripture · 0");
    EXPECT_TRUE(shown<QLabel>("mrSrHint"));
    EXPECT_FALSE(shown<QPushButton>("mrSrClear"));
    EXPECT_FALSE(shown<QListView>("mrSrList"));
    shot(panel, "my_research_sr_empty.png");
    QTest::mouseClick(shown<QToolButton>("mrSrClose"), Qt::LeftButton);
    EXPECT_TRUE(closed);
}

// Row heights stand in for reading the painted text: opening a row must add exactly the lines that
// were cut or hidden.
TEST_F(SrPanel, CardsCollapseToThreeLinesAndShowMeaningAndPeopleOnlyOpen) {
    const QString longKo = QStringLiteral("가나다라마바사 아자차카타파하 ").repeated(40);
    SrSendBox& box = SrSendBox::instance();
    box.load();
    ASSERT_TRUE(box.add(sent("a", "<b>bold</b> & plain", "", "meaning", {"Abram", "Sarai"})));
    // The English text is blank, so this row's text is the Korean one alone and its height
    // measures the wrapping of that single text.
    ASSERT_TRUE(box.add(sent("ko#only", "  ", longKo)));
    MrSrPanel* panel = make();
    EXPECT_EQ(shown<QLabel>("mrSrTitle")->text(), "Scripture · 2");
    ASSERT_EQ(panel->model()->rowCount(), 2);
    EXPECT_EQ(panel->model()->item(0)->id, "ko#only") << "newest first";

    struct Case {
        const char* name;
        int row;
        bool expanded;
        QStringList lines;
    };
    const QFont font = panel->list()->font();
    // The width left for text inside a card. It has to agree with the delegate's margins, or the
    // line counts worked out here differ from the drawn ones.
    const int inner = panel->list()->viewport()->width() - 36;
    // A limit of 0 means no limit, while 3 cuts the text and ends the third line with an ellipsis.
    // If the full text took 12 lines, opening the row would add 12 - 3 = 9 line spacings.
    const QStringList koAll = mrWrapLines(longKo.trimmed(), font, inner, 0);
    ASSERT_GT(koAll.size(), 3);
    const QStringList koCut = mrWrapLines(longKo.trimmed(), font, inner, 3);
    ASSERT_EQ(koCut.size(), 3);
    EXPECT_TRUE(koCut.back().endsWith(QChar(0x2026))) << koCut.back().toStdString();
    const int collapsed = rowHeight(panel, 0);
    const int other = rowHeight(panel, 1);
    panel->toggle("ko#only");
    panel->toggle("a");
    drain();
    const int open = rowHeight(panel, 0);
    EXPECT_EQ(open - collapsed, (koAll.size() - 3) * QFontMetrics(font).lineSpacing()) << "the whole Korean text";
    // Meaning and people come in only when open: two headings, two lines and two gaps.
    EXPECT_EQ(rowHeight(panel, 1) - other, 4 * QFontMetrics(font).lineSpacing() + 2 * 4);
    shot(panel, "my_research_sr_expanded.png");
    // Pressing the header again closes it.
    press(panel, 0, MrSrDelegate::Part::header);
    EXPECT_FALSE(panel->expandedIds().contains("ko#only"));
    EXPECT_EQ(rowHeight(panel, 0), collapsed);
    shot(panel, "my_research_sr_collapsed.png");
}

TEST_F(SrPanel, CopyGemAndDeleteWorkOnTheRealBoxAndTray) {
    SrSendBox& box = SrSendBox::instance();
    box.load();
    ASSERT_TRUE(box.add(sent("p1", "In the beginning", "태초에", "Creation", {"God"})));
    ASSERT_TRUE(box.add(sent("p2", "Second", "")));
    MrSrPanel* panel = make();
    // A copy of the item in row 1. That is p1, added first, and not the item whose text reads
    // "Second".
    const SrSentItem second = box.items()[1];

    press(panel, 1, MrSrDelegate::Part::copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), second.fullText());
    EXPECT_EQ(snackText(panel), "Copied");

    // Each press adds the item again.
    press(panel, 1, MrSrDelegate::Part::gem);
    press(panel, 1, MrSrDelegate::Part::gem);
    // The id follows #sr: in the full source, while the card's own source stops before it. Two
    // equal lines show that a repeated press isn't held back here, unlike adding a card twice in
    // the reference panel.
    const QString full = "Scripture Research · Genesis · § p1 #sr:p1";
    EXPECT_EQ(trayFullSources(), QStringList({full, full}));
    const RefCard& card = RefTrayService::instance().cards()[0];
    EXPECT_EQ(card.source, "Scripture Research · Genesis · § p1");
    EXPECT_EQ(card.text, second.fullText());
    EXPECT_TRUE(card.imagePaths.isEmpty());
    EXPECT_EQ(snackText(panel), "Added to the 💎 tray");

    // Deleting takes the row at once; the last one leaves the hint.
    panel->toggle("p2");
    // Removing row 0 moves p1 up into its place, so the second removal presses row 0 again.
    press(panel, 0, MrSrDelegate::Part::remove);
    EXPECT_EQ(panel->model()->rowCount(), 1);
    EXPECT_EQ(panel->model()->item(0)->id, "p1");
    EXPECT_TRUE(panel->expandedIds().contains("p2")) << "a removed item's id may stay";
    EXPECT_FALSE(Preferences::instance().getString(SrSendBox::key)->contains("\"p2\""));
    press(panel, 0, MrSrDelegate::Part::remove);
    EXPECT_TRUE(box.items().isEmpty());
    EXPECT_TRUE(shown<QLabel>("mrSrHint"));
    EXPECT_EQ(shown<QLabel>("mrSrTitle")->text(), "Scripture · 0");
    EXPECT_EQ(trayFullSources().size(), 2) << "the tray keeps what was put in";
}

TEST_F(SrPanel, ClearAllAsksWithTheNumberAndCancelKeepsEverything) {
    for (const char* lang : {"en", "ko"}) {
        SCOPED_TRACE(lang);
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        SrSendBox& box = SrSendBox::instance();
        box.load();
        for (const char* id : {"x1", "x2", "x3"}) box.add(sent(id, id, ""));
        MrSrPanel* panel = make();
        QTest::mouseClick(shown<QPushButton>("mrSrClear"), Qt::LeftButton);
        EXPECT_EQ(shown<QLabel>("mrConfirmText")->text(),
                  QString::fromLatin1(lang) == "ko" ? QStringLiteral("Scripture 상자의 3개를 모두 지울까요?") : QStringLiteral("Delete all 3 items in the Scripture box?"));
        shot(panel, QStringLiteral("my_research_sr_clear_%1.png").arg(QString::fromLatin1(lang)));
        answerConfirm(false);
        drain();
        EXPECT_EQ(box.items().size(), 3);
        QTest::mouseClick(shown<QPushButton>("mrSrClear"), Qt::LeftButton);
        answerConfirm(true);
        drain();
        EXPECT_TRUE(box.items().isEmpty());
        // Clearing is stored as an empty list and not as a missing key, and the sync service has
        // to hold the same value.
        EXPECT_EQ(Preferences::instance().getString(SrSendBox::key), "[]");
        EXPECT_EQ(ListDbSyncService::instance().get(SrSendBox::key), "[]");
        EXPECT_TRUE(shown<QLabel>("mrSrHint"));
        // Takes this round's window down before the locale changes and the next panel is looked up
        // by the same object names.
        window.reset();
        drain();
    }
}

// Here big is row 0, a#b#c row 1 and blank row 2. The blank card has no text line, so it serves as
// the zero mark and the others are measured by how much taller they are.
TEST_F(SrPanel, BadCellsShowAsTypedWithoutStallingOrLosingTheBox) {
    // Makes 5 × 200,000 = 1,000,000 characters, used for both languages. Collapsed, each text is
    // cut to three lines, so the card is six line spacings and one gap of 4 taller than the blank
    // one.
    const QString mega = QStringLiteral("word ").repeated(200'000);
    SrSendBox& box = SrSendBox::instance();
    box.load();
    ASSERT_TRUE(box.add(sent("blank", " ", "\t", "", {})));
    // The space after \x7f ends the hex escape; without it the c of ctl would be read as another
    // digit.
    ASSERT_TRUE(box.add(sent("a#b#c", "<img src=x> \x01\x7f ctl", "")));
    ASSERT_TRUE(box.add(sent("big", mega, mega)));
    MrSrPanel* panel = make();
    ASSERT_EQ(panel->model()->rowCount(), 3);
    // A 1 MB card collapsed is as tall as a short one; the blank card has no text lines.
    EXPECT_EQ(rowHeight(panel, 0) - rowHeight(panel, 2), 2 * 3 * QFontMetrics(panel->list()->font()).lineSpacing() + 4);
    EXPECT_EQ(rowHeight(panel, 1) - rowHeight(panel, 2), QFontMetrics(panel->list()->font()).lineSpacing());
    press(panel, 1, MrSrDelegate::Part::gem);
    EXPECT_EQ(trayFullSources(), QStringList{"Scripture Research · Genesis · § a#b#c #sr:a#b#c"});
    press(panel, 2, MrSrDelegate::Part::gem);
    EXPECT_EQ(trayFullSources().size(), 1) << "a blank text makes no tray card";
    press(panel, 0, MrSrDelegate::Part::header);
    EXPECT_GT(rowHeight(panel, 0), 10000);
    EXPECT_EQ(box.items().size(), 3);
    shot(panel, "my_research_sr_bad.png");
}

TEST_F(SrPanel, RestingOnACardPreviewsItsTitleAndFullText) {
    SrSendBox& box = SrSendBox::instance();
    box.load();
    box.add(sent("h1", "<i>first</i>", "첫째", "sense", {"Noah"}));
    box.add(sent("h2", "second", ""));
    MrSrPanel* panel = make();
    HoverPreview* hover = panel->hover();
    // Has to exist before the enter event, because a spy records just the signals sent after it
    // was made.
    QSignalSpy shownSpy(hover, &HoverPreview::shown);
    const QPoint at = panel->list()->visualRect(panel->model()->index(1)).center();
    QTest::mouseMove(panel->list()->viewport(), at);
    // The move puts the mouse over h1 in row 1. The enter event is then handed to hover directly,
    // so the test doesn't rely on the platform to deliver one.
    QEnterEvent enter(at, at, panel->list()->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(hover, &enter);
    ASSERT_TRUE(shownSpy.wait(10000));
    ASSERT_TRUE(hover->entry());
    EXPECT_EQ(hover->entry()->width(), 560);
    EXPECT_LT(hover->entry()->x(), panel->mapTo(panel->window(), QPoint()).x()) << "to the left of a panel at the right edge";
    auto* title = hover->entry()->findChild<QLabel*>("mrSrPreviewTitle");
    auto* text = hover->entry()->findChild<QLabel*>("mrSrPreviewText");
    ASSERT_TRUE(title && text);
    EXPECT_EQ(title->text(), "Genesis · § h1");
    EXPECT_EQ(text->text(), box.items()[1].fullText());
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_TRUE(text->text().contains("Contextual Meaning")) << "the preview always shows the meaning";
    shot(panel, "my_research_sr_preview.png");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(hover, &leave);
    // Checked without a wait, so the leave event has to take the preview down before sendEvent
    // returns.
    EXPECT_FALSE(hover->entry());
}

} // namespace
} // namespace zelvora::test
