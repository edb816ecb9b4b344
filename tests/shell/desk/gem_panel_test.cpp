/*
 * Puts cards in the tray and follows them to the desk's gem panel and back: the panel shows a card
 * widget for each, and their buttons lead to the tray, the clipboard, an open editor or a new
 * writing. RefTrayService is the shared state, and the panel follows it when events run, so they
 * are drained between a change and a look at the widgets. Inserting and importing go through
 * replaceable functions in vqGemPanelActions(), which lets the tests record the calls.
 */
#include "support/fake_openers.h"
#include "desk_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace zelvora::test {
namespace {

class GemPanel : public DeskFixture {
  protected:
    // Shows the desk before opening the panel, and drains events so that the shell has made the
    // panel by the time it is asked for. The pointer is good for this opening only; after closing
    // and reopening, ask the shell again.
    VqGemPanel* openPanel() {
        showDesk();
        vqDeskGemOpen().setValue(true);
        drainEvents();
        return shell->gemPanel();
    }
};

TEST_F(GemPanel, AnEmptyTrayShowsTheHeaderWithZeroAndTheEmptyText) {
    VqGemPanel* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("보석글 (0)"));
    EXPECT_TRUE(panel->emptyLabel()->isVisible());
    EXPECT_EQ(panel->emptyLabel()->text(),
              QStringLiteral("모은 보석글이 없습니다.\n경전 문단·스마트 서치 결과의 💎 를 누르면 여기에 쌓입니다."));
    EXPECT_TRUE(panel->cards().isEmpty());
    EXPECT_EQ(panel->importButton()->toolTip(), QStringLiteral("보석글 매니저에서 가져오기"));
    EXPECT_EQ(panel->closeButton()->toolTip(), QStringLiteral("닫기"));
}

TEST_F(GemPanel, EnglishUiShowsTheEnglishTexts) {
    // The language is set before the panel opens, so its texts are English from the start.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    VqGemPanel* panel = openPanel();
    RefTrayService::instance().add(card(QStringLiteral("하나")));
    RefTrayService::instance().add(card(QStringLiteral("둘")));
    drainEvents();
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("Gems (2)"));
    EXPECT_EQ(panel->importButton()->toolTip(), QStringLiteral("Import from the gem library"));
    ASSERT_EQ(panel->cards().size(), 2);
    EXPECT_EQ(panel->cards()[0]->insertButton()->text(), QStringLiteral("Insert"));
    EXPECT_EQ(panel->cards()[0]->copyButton()->toolTip(), QStringLiteral("Copy"));
    EXPECT_EQ(panel->cards()[0]->removeButton()->toolTip(), QStringLiteral("Remove"));
    // Position 0 is removed twice because the second card moves up once the first is gone.
    RefTrayService::instance().removeAt(0);
    RefTrayService::instance().removeAt(0);
    drainEvents();
    EXPECT_EQ(panel->emptyLabel()->text(), QStringLiteral("No gems yet."));
}

TEST_F(GemPanel, CardsShowOnlyTheirNonEmptyTextsInTrayOrder) {
    VqGemPanel* panel = openPanel();
    RefTrayService& tray = RefTrayService::instance();
    tray.add(card(QStringLiteral("첫 보석"), QStringLiteral("First gem"), QStringLiteral("확신의 서 3")));
    tray.add(card(QStringLiteral("두 번째")));
    drainEvents();
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("보석글 (2)"));
    EXPECT_FALSE(panel->emptyLabel()->isVisible());
    const QList<VqGemCard*> cards = panel->cards();
    ASSERT_EQ(cards.size(), 2);
    ASSERT_NE(cards[0]->textView(), nullptr);
    EXPECT_EQ(cards[0]->textView()->text(), QStringLiteral("첫 보석"));
    ASSERT_NE(cards[0]->englishView(), nullptr);
    EXPECT_EQ(cards[0]->englishView()->text(), QStringLiteral("First gem"));
    ASSERT_NE(cards[0]->sourceLabel(), nullptr);
    EXPECT_EQ(cards[0]->sourceLabel()->text(), QStringLiteral("— 확신의 서 3"));
    // An empty text gets no widget at all instead of an empty one, so these are null for a card
    // that has only its main text.
    EXPECT_EQ(cards[1]->englishView(), nullptr);
    EXPECT_EQ(cards[1]->sourceLabel(), nullptr);
    EXPECT_NE(cards[1]->removeButton(), nullptr);
    EXPECT_NE(cards[1]->copyButton(), nullptr);
    EXPECT_EQ(cards[1]->insertButton()->text(), QStringLiteral("가져오기"));
}

TEST_F(GemPanel, CopyJoinsTheLinesThatAreThere) {
    struct Case {
        RefCard card;
        QString copied;
    };
    // English and source add their line only when present, but the main text's line is kept even
    // when empty. That is why the last case begins with a line break: "" + "\n" + "Only English".
    const std::vector<Case> cases = {
        {card(QStringLiteral("본문")), QStringLiteral("본문")},
        {card(QStringLiteral("본문"), QStringLiteral("Text")), QStringLiteral("본문\nText")},
        {card(QStringLiteral("본문"), {}, QStringLiteral("출처")), QStringLiteral("본문\n— 출처")},
        {card(QStringLiteral("본문"), QStringLiteral("Text"), QStringLiteral("출처")),
         QStringLiteral("본문\nText\n— 출처")},
        {card({}, QStringLiteral("Only English")), QStringLiteral("\nOnly English")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vqGemCopyText(c.card), c.copied) << c.copied.toStdString();

    VqGemPanel* panel = openPanel();
    RefTrayService::instance().add(card(QStringLiteral("복사할 글"), QStringLiteral("To copy"), QStringLiteral("출처")));
    drainEvents();
    ASSERT_EQ(panel->cards().size(), 1);
    QTest::mouseClick(panel->cards()[0]->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("복사할 글\nTo copy\n— 출처"));
}

TEST_F(GemPanel, RemoveTakesTheCardAtItsPositionAndTheLastOneBringsBackTheEmptyText) {
    VqGemPanel* panel = openPanel();
    RefTrayService& tray = RefTrayService::instance();
    for (const char* t : {"가", "나", "다"})
        tray.add(card(QString::fromUtf8(t)));
    drainEvents();
    ASSERT_EQ(panel->cards().size(), 3);
    QTest::mouseClick(panel->cards()[1]->removeButton(), Qt::LeftButton);
    // The tray changes within the click, so it can be read at once; the panel's cards need the
    // events drained first.
    ASSERT_EQ(tray.cards().size(), 2);
    EXPECT_EQ(tray.cards()[0].text, QStringLiteral("가"));
    EXPECT_EQ(tray.cards()[1].text, QStringLiteral("다"));
    drainEvents();
    ASSERT_EQ(panel->cards().size(), 2);
    EXPECT_EQ(panel->cards()[1]->textView()->text(), QStringLiteral("다"));
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("보석글 (2)"));

    // The cards are fetched from the panel again after each removal, since positions shift: 다 was
    // at 2 and is now at 1.
    QTest::mouseClick(panel->cards()[1]->removeButton(), Qt::LeftButton);
    drainEvents();
    QTest::mouseClick(panel->cards()[0]->removeButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(tray.cards().isEmpty());
    EXPECT_TRUE(panel->cards().isEmpty());
    EXPECT_TRUE(panel->emptyLabel()->isVisible());
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("보석글 (0)"));
}

TEST_F(GemPanel, InsertGoesToTheOpenEditorElseToANewWritingElseNowhere) {
    VqGemPanel* panel = openPanel();
    RefTrayService::instance().add(card(QStringLiteral("넣을 글"), {}, QStringLiteral("출처")));
    drainEvents();
    ASSERT_EQ(panel->cards().size(), 1);
    // The button is fetched once and clicked three times, which works because inserting leaves the
    // tray, and with it this card, as it was.
    QPushButton* insert = panel->cards()[0]->insertButton();

    QStringList inserted;
    QStringList created;
    // A new writing is to open over what the desk shows now, hence the check that the context is
    // the navigator's top page.
    vqGemPanelActions().createWritingAndInsert = [&](QWidget* context, DeskNavigator* navigator, const RefCard& c) {
        EXPECT_EQ(navigator, nav);
        EXPECT_EQ(context, nav->top());
        created << c.text;
    };
    // The inserter stands for an open editor for as long as it lives. std::in_place builds it
    // inside the optional, so reset() destroys it and the next click finds no editor.
    std::optional<FakeRefCardInserter> editor(std::in_place, [&](const RefCard& c) { inserted << c.text; });
    QTest::mouseClick(insert, Qt::LeftButton);
    EXPECT_EQ(inserted, QStringList{QStringLiteral("넣을 글")});
    EXPECT_TRUE(created.isEmpty()) << "an open editor takes it and nothing is created";

    editor.reset();
    QTest::mouseClick(insert, Qt::LeftButton);
    EXPECT_EQ(created, QStringList{QStringLiteral("넣을 글")});

    // Without a desk navigator there is nowhere to open a new writing.
    vqDeskNavKey().attach(nullptr);
    QTest::mouseClick(insert, Qt::LeftButton);
    // Both counts stay at 1 from the two earlier clicks: the third went nowhere.
    EXPECT_EQ(created.size(), 1);
    EXPECT_EQ(inserted.size(), 1);
}

TEST_F(GemPanel, ImportRunsTheGemLibraryPickerWithThePanelWhenThereIsOne) {
    VqGemPanel* panel = openPanel();
    EXPECT_FALSE(panel->importButton()->isEnabled()) << "no gem library to pick from yet";
    // The panel is closed before the picker is set and opened again after it, so the reopened
    // panel starts with a picker and its button is enabled.
    vqDeskGemOpen().setValue(false);
    drainEvents();

    QWidget* pickedWith = nullptr;
    vqGemPanelActions().pickGemsFromLibrary = [&](QWidget* context) {
        pickedWith = context;
        // The picker only adds to the tray. The panel learns of the card from the tray, not from
        // the picker's return.
        RefTrayService::instance().add(card(QStringLiteral("가져온 보석")));
    };
    vqDeskGemOpen().setValue(true);
    drainEvents();
    panel = shell->gemPanel();
    ASSERT_TRUE(panel->importButton()->isEnabled());
    QTest::mouseClick(panel->importButton(), Qt::LeftButton);
    EXPECT_EQ(pickedWith, panel);
    drainEvents();
    ASSERT_EQ(panel->cards().size(), 1) << "shown when the tray notifies";
    EXPECT_EQ(panel->cards()[0]->textView()->text(), QStringLiteral("가져온 보석"));
}

TEST_F(GemPanel, LongTextsAreCutToTheirLineLimitsWithAnEllipsis) {
    VqGemPanel* panel = openPanel();
    QString longText;
    // Sixty words come to 409 characters after trimming, meant to overrun both limits: six lines
    // for the main text and four for the English.
    for (int i = 0; i < 60; ++i)
        longText += QStringLiteral("word%1 ").arg(i);
    // The tray drops an English text equal to the text.
    RefTrayService::instance().add(card(longText.trimmed(), QStringLiteral("In English: ") + longText.trimmed()));
    RefTrayService::instance().add(card(QStringLiteral("short")));
    drainEvents();
    ASSERT_EQ(panel->cards().size(), 2);
    ASSERT_NE(panel->cards()[0]->englishView(), nullptr);
    const QStringList ko = panel->cards()[0]->textView()->shownLines();
    const QStringList en = panel->cards()[0]->englishView()->shownLines();
    EXPECT_EQ(ko.size(), 6);
    EXPECT_TRUE(ko.last().endsWith(QChar(0x2026))) << ko.last().toStdString();
    EXPECT_EQ(en.size(), 4);
    EXPECT_TRUE(en.last().endsWith(QChar(0x2026)));
    const QStringList one = panel->cards()[1]->textView()->shownLines();
    EXPECT_EQ(one, QStringList{QStringLiteral("short")}) << "a text that fits is not cut";
    // Six lines must really fit in the widget's height, with six pixels of leeway: at a font
    // height of 16, at least 6 * 16 - 6 = 90.
    EXPECT_GE(panel->cards()[0]->textView()->height(), 6 * QFontMetrics(panel->cards()[0]->textView()->font()).height() - 6);
}

} // namespace
} // namespace zelvora::test
