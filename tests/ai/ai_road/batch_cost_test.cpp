#include "support/animations_settled.h"
#include "ai_road_fixture.h"

#include "services/ai/usage/batch_cost.h"
#include "support/temp_home.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/pdf/batch_cost_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace zelvora::test {
namespace {

class BatchCostTest : public AiRoadTest {
  protected:
    // Starts the confirmation over `screen` and returns its overlay's dialog once shown.
    BatchCostDialog* openOver(QWidget& screen, std::optional<bool>& result) {
        auto run = [](QWidget* s, std::optional<bool>* out) -> QCoro::Task<> {
            *out = co_await confirmBatchWithSnapshot(QStringLiteral("a\nb\n"), s, 20000, QStringLiteral("ja"), 100);
        };
        _task.emplace(run(&screen, &result));
        // A closed dialog is hidden at once and deleted later: take the one that is shown.
        BatchCostDialog* dialog = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (BatchCostDialog* d : screen.window()->findChildren<BatchCostDialog*>())
                    if (d->isVisible() && !ModalOverlay::of(d)->isFinished()) dialog = d;
                return dialog != nullptr;
            },
            5000);
        return dialog;
    }
    std::optional<QCoro::Task<>> _task;
};

TEST_F(BatchCostTest, EstimateAndRangeFollowTheFormula) {
    struct Case {
        qint64 cells, chars;
        double cost;
        const char* range;
    };
    const Case cases[] = {
        {100, 20000, 0.18448192, "$0.14~$0.23"},
        {500, 250000, 0.9555056, "$0.72~$1.19"},
        {1, 4, 0.0018006912 + 4 * 0.00000022064, "$0.00~$0.00"},
        {0, 0, 0, "$0.00~$0.00"},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(estimateBatchCost(c.cells, c.chars), c.cost, 1e-12) << c.cells;
        EXPECT_EQ(batchCostRange(estimateBatchCost(c.cells, c.chars)), QString::fromUtf8(c.range)) << c.cells;
    }
}

TEST_F(BatchCostTest, StartConfirmsAndKeepsTheSnapshotInBothLanguages) {
    for (const char* lang : {"en", "ko"}) {
        l10n().setLocaleByCode(QString::fromUtf8(lang));
        DeepSeekService::instance().clearBatchSnapshot();
        QWidget screen;
        screen.resize(480, 360);
        screen.show();
        std::optional<bool> result;
        BatchCostDialog* dialog = openOver(screen, result);
        ASSERT_NE(dialog, nullptr);
        const QString body = dialog->findChild<QLabel*>(QStringLiteral("batchCostBody"))->text();
        EXPECT_TRUE(body.contains(QLatin1String("20000"))) << body.toStdString();
        EXPECT_TRUE(body.contains(QLatin1String("100"))) << body.toStdString();
        EXPECT_TRUE(body.contains(QLatin1String("$0.14~$0.23"))) << body.toStdString();
        EXPECT_EQ(dialog->startButton()->text(), l10n().tr(QStringLiteral("transEstStart")));
        ASSERT_TRUE(waitAnimationsSettled(&screen));
        screen.grab().toImage().save(screenshotFolder() + QStringLiteral("/batch_cost_%1.png").arg(QString::fromUtf8(lang)));
        QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
        EXPECT_TRUE(*result);
        EXPECT_EQ(DeepSeekService::instance().batchSnapshot().targetLang, std::optional(QStringLiteral("ja")));
    }
}

TEST_F(BatchCostTest, CancelEscapeAndAHiddenScreenStartNothing) {
    QWidget screen;
    screen.resize(480, 360);
    screen.show();
    std::optional<bool> cancelled;
    QTest::mouseClick(openOver(screen, cancelled)->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled.has_value(); }, 15000));
    EXPECT_FALSE(*cancelled);

    std::optional<bool> escaped;
    BatchCostDialog* dialog = openOver(screen, escaped);
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(ModalOverlay::of(dialog), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return escaped.has_value(); }, 15000));
    EXPECT_FALSE(*escaped);
    EXPECT_FALSE(DeepSeekService::instance().batchSnapshot().texts.has_value());

    QWidget hidden;
    EXPECT_FALSE(awaitTask(confirmBatchWithSnapshot(QString(), &hidden, 1, QStringLiteral("ja"), 1)));
    EXPECT_EQ(hidden.findChild<BatchCostDialog*>(), nullptr);
}

} // namespace
} // namespace zelvora::test
