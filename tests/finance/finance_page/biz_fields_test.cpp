#include "finance/biz_store_fixture.h"

#include "support/temp_home.h"
#include "ui/biz/biz_fields.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace zelvora::test {
namespace {

class FinFields : public BizStoreFixture {};

TEST_F(FinFields, NumericFieldsFilterAndGroupTheirDigits) {
    const struct {
        bool numeric, thousands;
        const char* typed;
        const char* want;
    } cases[] = {
        {true, true, "1234567", "1,234,567"},
        {true, true, "abc", ""},
        {true, false, "12a3.4", "1234"},
        {false, true, "12a3", "12a3"},
    };
    for (const auto& c : cases) {
        QString submitted;
        BizField field(QStringLiteral("Amount"), c.numeric, c.thousands, [&submitted](const QString& t) { submitted = t; });
        field.show();
        QTest::keyClicks(field.edit(), QString::fromLatin1(c.typed));
        EXPECT_EQ(field.text(), QString::fromLatin1(c.want)) << c.typed;
        EXPECT_EQ(field.edit()->cursorPosition(), int(field.text().size())) << c.typed;
        EXPECT_EQ(bool(field.edit()->alignment() & Qt::AlignRight), c.numeric) << c.typed;
        QTest::keyClick(field.edit(), Qt::Key_Return);
        EXPECT_EQ(submitted, field.text()) << c.typed;
    }
    // Digits put in by code are grouped after the turn, the cursor at the end.
    BizField amount(QStringLiteral("Amount"), true, true);
    amount.setText(QStringLiteral("2500000"));
    QTRY_COMPARE_WITH_TIMEOUT(amount.text(), QStringLiteral("2,500,000"), 5000);
    EXPECT_EQ(amount.edit()->cursorPosition(), 9);
}

TEST_F(FinFields, DateFieldsShowTheDashAndPickWithinTheRange) {
    const struct {
        const char* value;
        const char* shown;
        QDate start;
    } cases[] = {{"", "—", QDate::currentDate()}, {"2025-03-21", "2025-03-21", QDate(2025, 3, 21)},
                 {"garbage", "garbage", QDate::currentDate()}};
    for (const auto& c : cases) {
        QStringList picked;
        BizDateField field(QString::fromLatin1(c.value), QStringLiteral("Date"), [&picked](const QString& d) { picked.append(d); });
        field.show();
        EXPECT_EQ(field.button()->text(), QString::fromUtf8(c.shown));
        auto* dialog = qobject_cast<QDialog*>(field.openPicker());
        ASSERT_NE(dialog, nullptr);
        auto* calendar = dialog->findChild<QCalendarWidget*>();
        EXPECT_EQ(calendar->selectedDate(), c.start) << c.value;
        EXPECT_EQ(calendar->minimumDate(), QDate(2000, 1, 1));
        EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
        dialog->reject();
        EXPECT_TRUE(picked.isEmpty());
        dialog = qobject_cast<QDialog*>(field.openPicker());
        dialog->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2031, 7, 4));
        dialog->accept();
        EXPECT_EQ(picked, QStringList{QStringLiteral("2031-07-04")}) << c.value;
    }
}

TEST_F(FinFields, DropdownsShowOnlyValuesAmongTheirItems) {
    const QVariantList items{QStringLiteral("a"), QStringLiteral("b")};
    auto label = [](const QVariant& v) { return v.toString().toUpper(); };
    const struct {
        std::optional<QVariant> value;
        bool allowNone;
        int index;
        const char* text;
    } cases[] = {
        {QStringLiteral("b"), false, 1, "B"},
        {QStringLiteral("z"), false, -1, ""},
        {QStringLiteral("z"), true, 0, "—"},
        {std::nullopt, true, 0, "—"},
        {QStringLiteral("a"), true, 1, "A"},
    };
    for (const auto& c : cases) {
        std::vector<std::optional<QVariant>> changes;
        BizDropdown dd(c.value, QStringLiteral("Kind"), items, label,
                       [&changes](const std::optional<QVariant>& v) { changes.push_back(v); }, c.allowNone);
        EXPECT_EQ(dd.combo()->currentIndex(), c.index);
        EXPECT_EQ(dd.combo()->currentText(), QString::fromUtf8(c.text));
        EXPECT_EQ(dd.combo()->count(), 2 + (c.allowNone ? 1 : 0));
        const int last = dd.combo()->count() - 1;
        dd.combo()->setCurrentIndex(last);
        emit dd.combo()->activated(last);
        if (c.allowNone) emit dd.combo()->activated(0);
        ASSERT_EQ(changes.size(), c.allowNone ? 2u : 1u);
        EXPECT_EQ(changes.front(), std::optional<QVariant>(QStringLiteral("b")));
        if (c.allowNone) {
            EXPECT_EQ(changes.back(), std::nullopt);
        }
    }
}

QWidget* finOpenPrompt(QWidget& screen, const char* name) {
    QWidget* box = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* w : screen.window()->findChildren<QWidget*>(QString::fromLatin1(name)))
                if (w->isVisible() && !ModalOverlay::of(w)->isFinished()) box = w;
            return box != nullptr;
        },
        15000));
    return box;
}

TEST_F(FinFields, TheCategoryPromptAddsToTheChosenKind) {
    QWidget screen;
    screen.resize(480, 420);
    screen.show();
    const struct {
        std::optional<QString> kind;
        const char* pick; // a segment to tap, or nullptr
        const char* typed;
        const char* how; // "ok", "enter", "cancel"
        std::optional<std::pair<QString, QString>> want;
    } cases[] = {
        {std::nullopt, nullptr, " Books ", "ok", std::pair{QStringLiteral("expense"), QStringLiteral("Books")}},
        {std::nullopt, "income", "Gifts", "enter", std::pair{QStringLiteral("income"), QStringLiteral("Gifts")}},
        {QStringLiteral("income"), nullptr, "Gifts", "ok", std::pair{QStringLiteral("income"), QStringLiteral("Gifts")}},
        {std::nullopt, nullptr, "   ", "ok", std::nullopt},
        {std::nullopt, nullptr, "Lost", "cancel", std::nullopt},
    };
    bool shot = false;
    for (const auto& c : cases) {
        std::optional<std::optional<std::pair<QString, QString>>> result;
        auto run = [](QWidget* s, std::optional<QString> k, auto* out) -> QCoro::Task<> {
            *out = co_await finPromptCategory(s, k);
        };
        QCoro::Task<> task = run(&screen, c.kind, &result);
        QWidget* box = finOpenPrompt(screen, "fin-prompt-category");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->findChild<QPushButton*>(QStringLiteral("fin-prompt-kind-income")) == nullptr, c.kind.has_value());
        EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("fin-prompt-kind-fixed")) != nullptr, c.kind.has_value());
        if (c.pick) QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("fin-prompt-kind-") + QLatin1String(c.pick)), Qt::LeftButton);
        auto* edit = box->findChild<QLineEdit*>(QStringLiteral("biz-prompt-name"));
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        if (!shot) {
            EXPECT_TRUE(screen.grab().toImage().save(QDir(screenshotFolder()).filePath(QStringLiteral("fb2_prompt_category_en.png"))));
            shot = true;
        }
        if (QLatin1String(c.how) == QLatin1String("enter")) QTest::keyClick(edit, Qt::Key_Return);
        else QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("biz-prompt-") + QLatin1String(c.how)), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000)) << c.typed;
        EXPECT_EQ(*result, c.want) << c.typed;
    }
    EXPECT_TRUE(store().customCategories(QStringLiteral("expense")).contains(QStringLiteral("Books")));
    EXPECT_EQ(store().customCategories(QStringLiteral("income")).count(QStringLiteral("Gifts")), 1);
    EXPECT_FALSE(store().customCategories(QStringLiteral("expense")).contains(QStringLiteral("Lost")));
}

TEST_F(FinFields, TheFundAccountPromptReturnsTheAccountOfThatName) {
    QWidget screen;
    screen.resize(520, 420);
    screen.show();
    const struct {
        const char* type; // chip to tap, or nullptr for the starting "card"
        const char* typed;
        const char* how;
        bool gives;
    } cases[] = {{nullptr, "Visa", "ok", true}, {"bank", "Visa", "enter", true}, {"cash", "  ", "ok", false},
                 {"loan", "House", "cancel", false}};
    std::optional<QString> firstId;
    for (const auto& c : cases) {
        std::optional<std::optional<QString>> result;
        auto run = [](QWidget* s, auto* out) -> QCoro::Task<> { *out = co_await finPromptFundAccount(s); };
        QCoro::Task<> task = run(&screen, &result);
        QWidget* box = finOpenPrompt(screen, "fin-prompt-fund");
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->findChild<QPushButton*>(QStringLiteral("fin-prompt-type-card"))->isChecked());
        if (c.type) QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("fin-prompt-type-") + QLatin1String(c.type)), Qt::LeftButton);
        auto* edit = box->findChild<QLineEdit*>(QStringLiteral("biz-prompt-name"));
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        if (!firstId) {
            EXPECT_TRUE(screen.grab().toImage().save(QDir(screenshotFolder()).filePath(QStringLiteral("fb2_prompt_fund_en.png"))));
        }
        if (QLatin1String(c.how) == QLatin1String("enter")) QTest::keyClick(edit, Qt::Key_Return);
        else QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("biz-prompt-") + QLatin1String(c.how)), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000)) << c.typed;
        EXPECT_EQ(result->has_value(), c.gives) << c.typed;
        if (!firstId && result->has_value()) {
            firstId = **result;
        } else if (result->has_value()) {
            EXPECT_EQ(**result, *firstId) << "the same name gives the same account";
        }
    }
    ASSERT_EQ(store().customFundAccounts().size(), 1);
    EXPECT_EQ(store().customFundAccounts().first().type, QStringLiteral("card"));
    EXPECT_EQ(store().customFundAccounts().first().name, QStringLiteral("Visa"));
}

TEST_F(FinFields, PromptsSpeakTheUiLanguage) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    QWidget screen;
    screen.resize(520, 420);
    screen.show();
    const struct {
        const char* name;
        const char* title;
        const char* shot;
    } prompts[] = {{"fin-prompt-category", "finAddCategory", "fb2_prompt_category_ko"},
                   {"fin-prompt-fund", "finAddFundAccount", "fb2_prompt_fund_ko"}};
    for (const auto& c : prompts) {
        bool done = false;
        auto run = [](QWidget* s, bool category, bool* out) -> QCoro::Task<> {
            if (category) (void)co_await finPromptCategory(s);
            else (void)co_await finPromptFundAccount(s);
            *out = true;
        };
        QCoro::Task<> task = run(&screen, QLatin1String(c.name) == QLatin1String("fin-prompt-category"), &done);
        QWidget* box = finOpenPrompt(screen, c.name);
        ASSERT_NE(box, nullptr);
        const QString title = l10n().tr(QString::fromLatin1(c.title));
        EXPECT_NE(title, QString::fromLatin1(c.title));
        bool shown = false;
        for (QLabel* l : box->findChildren<QLabel*>()) shown = shown || l->text() == title;
        EXPECT_TRUE(shown) << c.name;
        EXPECT_EQ(box->findChild<QPushButton*>(QStringLiteral("biz-prompt-cancel"))->text(), l10n().tr(QStringLiteral("commonCancel")));
        EXPECT_TRUE(screen.grab().toImage().save(QDir(screenshotFolder()).filePath(QString::fromLatin1(c.shot) + QStringLiteral(".png"))));
        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("biz-prompt-cancel")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    EXPECT_TRUE(store().customFundAccounts().isEmpty());
}

} // namespace
} // namespace zelvora::test
