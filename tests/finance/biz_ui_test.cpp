/*
 * Checks the finance page's building blocks as live widgets: the amount formatter, key figure
 * cards and their layouts, the confirmation, the page header and the year stepper. Layout rules
 * are compared through static place() functions where possible, then confirmed on shown widgets
 * with simulated keys and clicks. Amounts and labels depend on the current language, which the
 * fixture sets to English. The last test draws the same parts in two languages and saves the
 * pictures to the screenshot folder.
 */
#include "finance/biz_store_fixture.h"

#include "services/calendar/tavir_era.h"
#include "services/finance/biz_format.h"
#include "support/temp_home.h"
#include "ui/biz/biz_ui.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora::test {
namespace {

using BizUi = BizStoreFixture;

// Shows the widget and lets pending events run before grabbing, so the picture has the final
// layout. A picture that cannot be written fails the test.
void saveBizShot(QWidget& w, const QString& name) {
    w.show();
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().toImage().save(QDir(screenshotFolder()).filePath(name + QStringLiteral(".png")))) << name.toStdString();
}

// A page's grey behind the white cards, without a style sheet that would reach the cards' labels.
void bizShotBackground(QWidget& page) {
    QPalette pal = page.palette();
    pal.setColor(QPalette::Window, QColor(0xF4, 0xF5, 0xF7));
    page.setPalette(pal);
    page.setAutoFillBackground(true);
}

TEST_F(BizUi, TheInputFormatterGroupsDigitsAndKeepsTheCaretAfterTheSameDigit) {
    // The caret is placed by counting the digits before it. In "1,2345" with the caret at 3 there
    // are two, "1" and "2", so in "12,345" it lands at 2. Signs, points, letters and leading zeros
    // are dropped, and a caret beyond the end is brought back to the end. The twenty-digit number
    // is too large for a qint64 and comes back without grouping.
    const struct {
        const char* text;
        int caret;
        const char* want;
        int wantCaret;
    } cases[] = {
        {"12a3", 4, "123", 3},
        {"1234567", 7, "1,234,567", 9},
        {"1234", 1, "1,234", 1}, // the comma of 1,234 deleted from after it
        {"1,2345", 3, "12,345", 2},
        {"007", 3, "7", 1},
        {"", 0, "", 0},
        {"abc", 2, "", 0},
        {"-12.5", 5, "125", 3},
        {"99999999999999999999", 20, "99999999999999999999", 20},
        {"1234", 99, "1,234", 5},
    };
    for (const auto& c : cases) {
        const auto r = ThousandsInputFormatter::format(QString::fromLatin1(c.text), c.caret);
        EXPECT_EQ(r.text, QString::fromLatin1(c.want)) << c.text;
        EXPECT_EQ(r.caret, c.wantCaret) << c.text;
    }
}

// The same rules through a real line edit, where the text arrives by key, by paste or from an
// input method.
TEST_F(BizUi, TheInputFormatterFollowsKeysPasteAndAComposition) {
    QLineEdit edit;
    new ThousandsInputFormatter(&edit);
    edit.show();
    QTest::keyClicks(&edit, QStringLiteral("12a3"));
    EXPECT_EQ(edit.text(), QStringLiteral("123"));
    QTest::keyClicks(&edit, QStringLiteral("4567"));
    EXPECT_EQ(edit.text(), QStringLiteral("1,234,567"));
    EXPECT_EQ(edit.cursorPosition(), 9);

    edit.setText(QStringLiteral("1,234"));
    // Backspace at 2 deletes the comma and leaves "1234" with the caret at 1. Grouping puts the
    // comma back, so the text looks unchanged but the caret now stands before the comma, and a
    // further Backspace would reach the digit.
    edit.setCursorPosition(2);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("1,234"));
    EXPECT_EQ(edit.cursorPosition(), 1);

    edit.clear();
    // A paste brings the seven digits in a single change, unlike the typed text above.
    QApplication::clipboard()->setText(QStringLiteral("1234567"));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("1,234,567"));
    EXPECT_EQ(edit.cursorPosition(), 9);

    edit.setText(QStringLiteral("1,234"));
    edit.setCursorPosition(5);
    // The event commits "6" while "5" is still being composed. Rewriting the text at that point
    // would disturb the composition, so "1,2346" stays ungrouped.
    QInputMethodEvent composing(QStringLiteral("5"), {});
    composing.setCommitString(QStringLiteral("6"));
    QApplication::sendEvent(&edit, &composing);
    EXPECT_EQ(edit.text(), QStringLiteral("1,2346")) << "a composition going on is left as it is";
    // This event carries no composition text, so it ends the composition. The text becomes
    // "1,23465" and is grouped to "123,465" with the caret at the end.
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("5"));
    QApplication::sendEvent(&edit, &committed);
    EXPECT_EQ(edit.text(), QStringLiteral("123,465"));
    EXPECT_EQ(edit.cursorPosition(), 7);
}

TEST_F(BizUi, CardRowsAndGridsTakeTheirWidths) {
    // A row has gaps of 12: five cards in 1000 get (1000 - 48) / 5, rounded down to 190, and two
    // columns in 700 get (700 - 12) / 2 = 344. A grid has two columns, with gaps of 10 at 400 and
    // 12 at 600. An odd last card spans the full 400, but keeps half the width at 600. Width 520
    // puts a row's cards one below the other.
    const struct {
        bool grid;
        int count, width;
        QList<QRect> want;
    } cases[] = {
        {false, 5, 1000, {{0, 0, 190, 80}, {202, 0, 190, 80}, {404, 0, 190, 80}, {606, 0, 190, 80}, {808, 0, 190, 80}}},
        {false, 5, 700, {{0, 0, 344, 80}, {356, 0, 344, 80}, {0, 92, 344, 80}, {356, 92, 344, 80}, {0, 184, 344, 80}}},
        {false, 2, 520, {{0, 0, 520, 80}, {0, 92, 520, 80}}},
        {true, 5, 400, {{0, 0, 195, 80}, {205, 0, 195, 80}, {0, 90, 195, 80}, {205, 90, 195, 80}, {0, 180, 400, 80}}},
        {true, 4, 400, {{0, 0, 195, 80}, {205, 0, 195, 80}, {0, 90, 195, 80}, {205, 90, 195, 80}}},
        {true, 3, 600, {{0, 0, 294, 80}, {306, 0, 294, 80}, {0, 92, 294, 80}}},
        {true, 1, 300, {{0, 0, 300, 80}}},
    };
    for (const auto& c : cases) {
        const QList<QRect> got = c.grid ? RfKpiGrid::place(c.count, c.width, 80) : BizKpiRow::place(c.count, c.width, 80);
        EXPECT_EQ(got, c.want) << (c.grid ? "grid " : "row ") << c.count << " in " << c.width;
    }

    QList<QWidget*> cards;
    for (int i = 0; i < 5; ++i) cards.append(new BizKpi(QStringLiteral("k%1").arg(i), bizMoney(1000 * i, QStringLiteral("USD"))));
    RfKpiGrid grid(cards);
    // The grid's height depends on its width, so it is asked for the same width it is given.
    grid.resize(400, grid.heightForWidth(400));
    grid.show();
    EXPECT_EQ(cards.last()->width(), 400);
    EXPECT_EQ(cards.first()->width(), 195);
    // Five cards make three rows with two gaps of 10 between them.
    EXPECT_EQ(grid.height(), 3 * cards.first()->height() + 20);
}

TEST_F(BizUi, AKeyFigureScalesItsValueToFitAndRunsItsTap) {
    int taps = 0;
    BizKpi card(QStringLiteral("Income"), bizMoney(123456789012, QStringLiteral("USD")), QStringLiteral("T.E. 182"),
                QColor(0x2A, 0x78, 0xD6), [&taps] { ++taps; });
    // The card takes its preferred height, and the narrowing below keeps it, so the smaller text
    // cannot come from a lack of height.
    card.resize(400, card.sizeHint().height());
    card.show();
    EXPECT_EQ(card.valuePixelSize(), 22) << "room enough";
    card.resize(120, card.height());
    EXPECT_LT(card.valuePixelSize(), 22) << "scaled down, not wrapped";
    QTest::mouseClick(&card, Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    // Built without a tap action, so the click below must simply do nothing.
    BizKpi plain(QStringLiteral("Balance"), QStringLiteral("USD 1"));
    plain.show();
    QTest::mouseClick(&plain, Qt::LeftButton);
    EXPECT_LT(plain.sizeHint().height(), card.sizeHint().height()) << "no sub-line, no room for one";
}

TEST_F(BizUi, TheConfirmationIsTrueOnlyForOk) {
    QWidget screen;
    screen.resize(480, 360);
    screen.show();
    const struct {
        const char* how;
        bool want;
    } cases[] = {{"ok", true}, {"cancel", false}, {"escape", false}};
    for (const auto& c : cases) {
        // Empty until the confirmation has been answered, which tells an answer of false from no
        // answer yet.
        std::optional<bool> result;
        // Takes pointers as parameters and captures nothing: a coroutine copies its parameters
        // into its frame, but captures stay in the lambda object.
        auto run = [](QWidget* s, std::optional<bool>* out) -> QCoro::Task<> {
            *out = co_await bizConfirm(s, QStringLiteral("Delete this entry?"));
        };
        // Held until the end of the round, while the coroutine waits for the answer and then
        // writes it to result.
        QCoro::Task<> task = run(&screen, &result);
        QWidget* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // A box from an earlier round may still be among the children, so those hidden or
                // already finished are passed over.
                for (QWidget* w : screen.window()->findChildren<QWidget*>(QStringLiteral("biz-confirm")))
                    if (w->isVisible() && !ModalOverlay::of(w)->isFinished()) box = w;
                return box != nullptr;
            },
            15000));
        // Escape goes to the overlay around the box, whereas ok and cancel are buttons found by
        // object name.
        if (QLatin1String(c.how) == QLatin1String("escape"))
            QTest::keyClick(ModalOverlay::of(box), Qt::Key_Escape);
        else
            QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("biz-confirm-") + QString::fromLatin1(c.how)),
                              Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000)) << c.how;
        EXPECT_EQ(*result, c.want) << c.how;
    }
}

TEST_F(BizUi, ThePageHeaderStacksItsActionsWhenNarrow) {
    // The limit lies between 559 and 560. Without actions there is nothing to stack, so even 400
    // stays on one line.
    const struct {
        int width;
        int actions;
        bool stacked;
    } cases[] = {{600, 3, false}, {560, 3, false}, {559, 3, true}, {400, 0, false}};
    for (const auto& c : cases) {
        QList<QWidget*> actions;
        for (int i = 0; i < c.actions; ++i) actions.append(new QPushButton(QStringLiteral("Action %1").arg(i)));
        int closed = 0;
        BizPageHeader header(QStringLiteral("account_balance_wallet"), QColor(0x15, 0x80, 0x3D), QStringLiteral("Finance"),
                             QStringLiteral("T.E. 182"), actions, [&closed] { ++closed; });
        header.resize(c.width, 120);
        header.show();
        QApplication::processEvents();
        EXPECT_EQ(header.isStacked(), c.stacked) << c.width;
        EXPECT_EQ(header.actionScroller()->isVisible(), c.stacked) << c.width;
        // The action buttons sit inside the scroller when stacked and outside it otherwise, so
        // their parent depends on the header's width.
        for (QWidget* a : actions) EXPECT_EQ(header.actionScroller()->isAncestorOf(a), c.stacked) << c.width;
        if (!c.stacked)
            for (int i = 0; i < actions.size(); ++i) {
                // The last action is compared with the close button, which has to stand at the far
                // right.
                QWidget* next = i + 1 < actions.size() ? actions[i + 1] : header.closeButton();
                EXPECT_LT(actions[i]->geometry().right(), next->geometry().left()) << "in order, before the close button";
            }
        EXPECT_EQ(header.closeButton()->toolTip(), QStringLiteral("Close"));
        QTest::mouseClick(header.closeButton(), Qt::LeftButton);
        EXPECT_EQ(closed, 1);
    }
    BizPageHeader bare(QStringLiteral("account_balance_wallet"), QColor(0x15, 0x80, 0x3D), QStringLiteral("Finance"),
                       QString(), {});
    // The button is not created at all in this case, so callers must expect nullptr.
    EXPECT_EQ(bare.closeButton(), nullptr) << "no close action, no close button";
}

TEST_F(BizUi, TheYearStepperStepsWithoutBounds) {
    QList<int> asked;
    BizYearStepper stepper(1, [&asked](int y) { asked.append(y); }, QStringLiteral("T.E. "));
    stepper.show();
    QTest::mouseClick(stepper.findChild<QToolButton*>(QStringLiteral("fin-year-prev")), Qt::LeftButton);
    QTest::mouseClick(stepper.findChild<QToolButton*>(QStringLiteral("fin-year-next")), Qt::LeftButton);
    // Starting from 1, the clicks ask for 0 and then 2, not 0 and then 1. The stepper reports the
    // wanted year but keeps its own, so the owner has to supply the new one. Year 0 is passed on
    // as well, since there is no lower limit.
    EXPECT_EQ(asked, (QList<int>{0, 2}));
    EXPECT_EQ(stepper.yearLabel()->text(), QStringLiteral("T.E. <b>1</b>"));
    BizYearStepper escaped(5, {}, QStringLiteral("<i>"));
    // The label shows rich text, so the prefix is escaped and cannot act as markup; just the year
    // is bold.
    EXPECT_EQ(escaped.yearLabel()->text(), QStringLiteral("&lt;i&gt;<b>5</b>"));
}

TEST_F(BizUi, PicturesOfTheCardsSectionsHeaderAndStepper) {
    for (const char* lang : {"en", "ko"}) {
        // Set before the widgets are built, because their texts are looked up during construction.
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        const QString suffix = QStringLiteral("_") + QString::fromLatin1(lang);
        // Makes new cards on each call, as a card can sit in one layout at a time. The last card
        // shows the largest qint64, the longest positive amount the type allows.
        const auto kpis = [] {
            return QList<QWidget*>{
                new BizKpi(finCatLabel(QStringLiteral("fundraising")), bizMoney(1250000, QStringLiteral("USD")),
                           bizDelta(1250000, 1000000), QColor(0x2A, 0x78, 0xD6), [] {}),
                new BizKpi(finCatLabel(QStringLiteral("huququllah")), bizMoney(-480000, QStringLiteral("USD")),
                           bizDelta(480000, 600000), QColor(0xD6, 0x3A, 0x3A)),
                new BizKpi(finAcctLabel(QStringLiteral("bank")), bizMoney(770000, QStringLiteral("USD"))),
                new BizKpi(finCatLabel(QStringLiteral("contribution_saving")), bizPct(62, 100), bizCompact(2500000),
                           QColor(0x8B, 0x5C, 0xF6)),
                new BizKpi(finAcctLabel(QString()), bizMoney(9223372036854775807LL, QStringLiteral("KRW")), bizDate(QDate(2025, 3, 20))),
            };
        };
        {
            // The block ends the page and the widgets in it before the next picture is built.
            QWidget page;
            bizShotBackground(page);
            auto* column = new QVBoxLayout(&page);
            auto* stepper = new BizYearStepper(182, {}, QStringLiteral("T.E. "));
            column->addWidget(new BizSection(finCatLabel(QStringLiteral("fundraising")), teYearLabel(182), stepper,
                                             new BizKpiRow(kpis())));
            column->addWidget(new BizSection(finAcctLabel(QStringLiteral("card")), QString(), nullptr,
                                             new QLabel(bizMoney(-1500, QStringLiteral("USD")))));
            column->addStretch(1);
            page.resize(1000, page.sizeHint().height() + 40);
            saveBizShot(page, QStringLiteral("fin_cards") + suffix);
        }
        // One picture for a wide, a middle and a phone width, each with the height the grid asks
        // for at that width.
        for (int width : {1000, 700, 400}) {
            QWidget page;
            bizShotBackground(page);
            auto* column = new QVBoxLayout(&page);
            column->setContentsMargins(0, 0, 0, 0);
            auto* grid = new RfKpiGrid(kpis());
            column->addWidget(grid);
            page.resize(width, grid->heightForWidth(width));
            saveBizShot(page, QStringLiteral("fin_kpi_grid_%1").arg(width) + suffix);
        }
        // With three actions, 560 is the narrowest header on one line and 500 is stacked.
        for (int width : {560, 500}) {
            QList<QWidget*> actions;
            for (const char* key : {"finAddCategory", "finAddFundAccount", "commonOk"})
                actions.append(new QPushButton(l10n().tr(QString::fromLatin1(key))));
            BizPageHeader header(QStringLiteral("account_balance_wallet"), QColor(0x15, 0x80, 0x3D),
                                 finCatLabel(QStringLiteral("contribution_saving")), teYearLabel(182), actions, [] {});
            header.resize(width, header.sizeHint().height());
            saveBizShot(header, QStringLiteral("fin_header_%1").arg(width) + suffix);
        }
        BizYearStepper stepper(182, {}, QStringLiteral("T.E. "));
        saveBizShot(stepper, QStringLiteral("fin_year_stepper") + suffix);
    }
}

} // namespace
} // namespace zelvora::test
