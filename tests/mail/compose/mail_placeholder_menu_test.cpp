/*
 * Drives the placeholder menu as a user would, by typing, clicking and pressing keys, and checks
 * which pick comes back. The geometry test calls the placement function directly; the others go
 * through the fixture, which opens a menu on a fresh button and runs its coroutine in the
 * background. The pick travels from that coroutine into a shared slot, and the test then waits on
 * the slot. A menu therefore has to be closed and its pick collected before the next one is
 * opened, because opening replaces both slot and runner.
 */
#include "mail_template_store_fixture.h"

#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/mail/compose/mail_placeholder_menu.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

namespace zelvora::test {
namespace {

using MtplPickOut = std::shared_ptr<std::optional<std::optional<PhPick>>>;

// The outer optional stays empty until the menu has finished; the inner one is empty when the menu
// was dismissed without a pick. The slot is taken by shared pointer, so the coroutine keeps its
// own slot alive even after the fixture has moved on to a new one.
QCoro::Task<> mtplMenuRun(QCoro::Task<std::optional<PhPick>> menu, MtplPickOut out) {
    *out = co_await menu;
}

// QCoro tasks start at once, so this one already holds its list when the menu receives it.
QCoro::Task<QList<PhSuggestion>> mtplReady(QList<PhSuggestion> list) {
    co_return list;
}

// Stands for a lookup that breaks: the exception is stored in the task and comes out where the
// menu awaits it, not at the call.
QCoro::Task<QList<PhSuggestion>> mtplFailing() {
    throw std::runtime_error("contacts gone");
    // Never reached, but it makes the function a coroutine. Without it the throw would leave the
    // call itself and the menu would never open.
    co_return {};
}

QList<PhSuggestion> mtplMade(int n) {
    QList<PhSuggestion> out;
    // Entry 0 is the primary one and comes from a contact, the rest are recent values. Entry 2
    // alone has a detail, so a search for "acme" can match nothing else.
    for (int i = 0; i < n; ++i)
        out.append({QStringLiteral("Value %1").arg(i), QStringLiteral("Value %1").arg(i), i == 2 ? QStringLiteral("Acme") : QString(),
                    i == 0 ? PhSource::contact : PhSource::recent, i == 0});
    return out;
}

class MailPlaceholderMenu : public MailTemplateWidgetFixture {
  protected:
    // The slot must exist before the runner starts, since the coroutine copies the pointer on
    // entry. A new slot for each menu keeps an earlier pick from being read as the answer of the
    // next one. The root widget owns the chips, so replacing the pointer leaks nothing.
    PlaceholderMenu* open(const char* key, QCoro::Task<QList<PhSuggestion>> pending, const char* lang = "en") {
        chip = new QPushButton(QStringLiteral("{x}"), root.get());
        root->layout()->addWidget(chip);
        chip->show();
        out = std::make_shared<std::optional<std::optional<PhPick>>>();
        runner.emplace(mtplMenuRun(showPlaceholderMenu(chip, QString::fromLatin1(lang), std::move(pending), QString::fromLatin1(key)), out));
        return openDialog<PlaceholderMenu>("mtpl-ph-menu");
    }
    // Waits up to five seconds for the menu to finish. A timeout also returns nullopt, just like a
    // dismissal, so the expectation inside is what tells the two apart.
    std::optional<PhPick> picked() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return out->has_value(); }, 5000));
        return out->value_or(std::nullopt);
    }
    QPushButton* chip = nullptr;
    MtplPickOut out;
    std::optional<QCoro::Task<>> runner;
};

// The numbers follow from a gap of 4 to the chip and a margin of 8 to the overlay's edge. In the
// first case the top is 20 + 24 + 4 = 48 and the height 300 - 48 - 8 = 244. In the second, 260 - 4
// - 8 = 248 is left above and just 4 below. In the fourth, 88 above beats 44 below, but the
// minimum of 160 wins, so the top becomes 100 - 4 - 160 = -64. In the last, the left edge moves
// back to 800 - 8 - 380 = 412.
TEST(MailPlaceholderMenuPlace, BelowWhenThereIsRoomElseAbove) {
    struct Case {
        QRect anchor;
        QSize overlay;
        QRect expected;
    };
    // The chip's bottom edge is its top plus its height.
    const Case cases[] = {
        {QRect(20, 20, 60, 24), QSize(800, 300), QRect(20, 48, 380, 244)},   // near the top: below
        {QRect(20, 260, 60, 24), QSize(800, 300), QRect(20, 8, 380, 248)},   // near the bottom: above
        {QRect(20, 20, 60, 24), QSize(800, 2000), QRect(20, 48, 380, 460)},  // never above 460
        {QRect(20, 100, 60, 24), QSize(300, 180), QRect(8, -64, 284, 160)},  // never below 160
        {QRect(700, 20, 60, 24), QSize(800, 900), QRect(412, 48, 380, 460)}, // kept inside the width
    };
    for (const Case& c : cases) {
        const QRect got = mtplMenuGeometry(c.anchor, c.overlay);
        EXPECT_EQ(got.width(), c.expected.width());
        EXPECT_EQ(got.height(), c.expected.height()) << c.anchor.top() << " in " << c.overlay.height();
        EXPECT_EQ(got.left(), c.expected.left());
        EXPECT_EQ(got.top(), c.expected.top());
        EXPECT_GE(got.height(), 160);
        EXPECT_LE(got.height(), 460);
    }
}

TEST_F(MailPlaceholderMenu, SevenSuggestionsBringTheSearchAndEnterTakesTheFirst) {
    PlaceholderMenu* menu = open("recipient_name", mtplReady(mtplMade(6)));
    ASSERT_NE(menu, nullptr);
    // The list reaches the menu through the event loop, so the row count is waited for before
    // anything that depends on it is checked.
    QTRY_COMPARE_WITH_TIMEOUT(menu->shown().size(), 6, 5000);
    // Six rows are the largest list shown without a search field; the seventh brings it.
    EXPECT_FALSE(menu->findChild<QLineEdit*>(QStringLiteral("mtpl-ph-search"))->isVisible());
    EXPECT_EQ(menu->findChild<QLabel*>(QStringLiteral("mtpl-ph-header"))->text(),
              QStringLiteral("{recipient_name}  ·  ") + l10n().tr(QStringLiteral("mtpl_ph_recipient_name")));
    menu->reject();
    EXPECT_EQ(picked(), std::nullopt);

    menu = open("recipient_name", mtplReady(mtplMade(7)));
    QTRY_COMPARE_WITH_TIMEOUT(menu->shown().size(), 7, 5000);
    auto* search = menu->findChild<QLineEdit*>(QStringLiteral("mtpl-ph-search"));
    ASSERT_TRUE(search->isVisible());
    // Lower case on purpose: the detail is "Acme", so the match has to ignore case. It leaves
    // "Value 2" as the first row, which Enter then takes.
    search->setText(QStringLiteral("acme"));
    EXPECT_EQ(menu->shown().size(), 1) << "the detail is searched too";
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(picked(), (PhPick{PhPickKind::value, QStringLiteral("Value 2")}));
}

TEST_F(MailPlaceholderMenu, EnterWithoutAMatchTakesTheTypedValue) {
    // Eight rows, enough for the search field to be there to type into.
    PlaceholderMenu* menu = open("product", mtplReady(mtplMade(8)));
    QTRY_COMPARE_WITH_TIMEOUT(menu->shown().size(), 8, 5000);
    auto* search = menu->findChild<QLineEdit*>(QStringLiteral("mtpl-ph-search"));
    // Blanks alone count as no search, so every row stays.
    search->setText(QStringLiteral("   "));
    EXPECT_EQ(menu->shown().size(), 8);
    // The surrounding blanks must be gone from the picked value, while those between the words
    // stay.
    search->setText(QStringLiteral("  nothing like it  "));
    EXPECT_EQ(menu->findChild<QLabel*>(QStringLiteral("mtpl-ph-status"))->text(), l10n().tr(QStringLiteral("mtpl_noSuggestions")));
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(picked(), (PhPick{PhPickKind::value, QStringLiteral("nothing like it")}));
}

// A date button shows a relative label such as "tomorrow", but its tooltip and its pick hold the
// written-out date. The label follows the app's locale, the date the language handed to the menu,
// here Korean.
TEST_F(MailPlaceholderMenu, DateKeysOfferQuickDatesAndThePicker) {
    PlaceholderMenu* menu = open("due_date", mtplReady({}), "ko");
    ASSERT_NE(menu, nullptr);
    auto* tomorrow = menu->findChild<QPushButton*>(QStringLiteral("mtpl-ph-date-1"));
    ASSERT_NE(tomorrow, nullptr);
    EXPECT_EQ(tomorrow->text(), l10n().tr(QStringLiteral("mtpl_tomorrow")));
    EXPECT_EQ(menu->findChild<QPushButton*>(QStringLiteral("mtpl-ph-date-14"))->text(),
              l10n().t(QStringLiteral("mtpl_plusDays"), {{QStringLiteral("n"), 14}}));
    // Index 1 is the entry one day ahead, the same offset that ends the button's object name.
    const QString expected = mtplQuickDates(QStringLiteral("ko"))[1].value;
    EXPECT_EQ(tomorrow->toolTip(), expected);
    tomorrow->click();
    EXPECT_EQ(picked(), (PhPick{PhPickKind::value, expected}));

    menu = open("meeting_time", mtplReady({}));
    // Choosing a date by hand returns just the kind with an empty value; no date is picked inside
    // this menu.
    menu->findChild<QPushButton*>(QStringLiteral("mtpl-ph-pick-date"))->click();
    EXPECT_EQ(picked(), (PhPick{PhPickKind::pickDate, {}}));
    menu = open("product", mtplReady({}));
    EXPECT_EQ(menu->findChild<QPushButton*>(QStringLiteral("mtpl-ph-date-0")), nullptr);
    // The result does not matter here, but waiting for it lets the menu's coroutine end before the
    // fixture is torn down.
    menu->reject();
    (void)picked();
}

// An error while loading looks to the user like an empty list: the same status text appears and
// the find and type buttons go on working. Both return a kind without a value.
TEST_F(MailPlaceholderMenu, AFailedListStillLeavesTheButtons) {
    PlaceholderMenu* menu = open("company", mtplFailing());
    ASSERT_NE(menu, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(menu->findChild<QLabel*>(QStringLiteral("mtpl-ph-status"))->text(),
                              l10n().tr(QStringLiteral("mtpl_noSuggestions")), 5000);
    menu->findChild<QPushButton*>(QStringLiteral("mtpl-ph-find"))->click();
    EXPECT_EQ(picked(), (PhPick{PhPickKind::find, {}}));
    menu = open("company", mtplReady(mtplMade(2)));
    menu->findChild<QPushButton*>(QStringLiteral("mtpl-ph-type"))->click();
    EXPECT_EQ(picked(), (PhPick{PhPickKind::type, {}}));
}

TEST_F(MailPlaceholderMenu, ATapOnARowPicksItsValueAndEscapeDismisses) {
    PlaceholderMenu* menu = open("company", mtplReady(mtplMade(3)));
    QTRY_COMPARE_WITH_TIMEOUT(menu->shown().size(), 3, 5000);
    auto* list = menu->findChild<QListView*>(QStringLiteral("mtpl-ph-list"));
    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the list
    // itself. Row 1 is used so that a menu that simply took the first row would fail.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_EQ(picked(), (PhPick{PhPickKind::value, QStringLiteral("Value 1")}));
    menu = open("company", mtplReady(mtplMade(3)));
    // Escape is sent without waiting for the rows, so dismissing must not depend on the list
    // having arrived.
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_EQ(picked(), std::nullopt);
}

// Saves one picture per language for people to look at. Nothing compares the pixels; the test
// fails if the rows do not arrive or the file cannot be written.
TEST_F(MailPlaceholderMenu, PicturesOfTheMenuWithSuggestionsAndDates) {
    for (const char* lang : {"ko", "en"}) {
        // The locale is shared by the whole process and is set before the menu is built, so that
        // its labels are created in this language.
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        // Mixes the three sources, rows with and without a detail, and one primary row, so the
        // picture shows each look.
        QList<PhSuggestion> list = {{QStringLiteral("김하늘"), QStringLiteral("김하늘"), QStringLiteral("Acme"), PhSource::contact, true},
                                    {QStringLiteral("Sky Kim"), QStringLiteral("Sky Kim"), QStringLiteral("Acme · sky@acme.example"), PhSource::contact, false},
                                    {QStringLiteral("Bench Sender"), QStringLiteral("Bench Sender"), QString(), PhSource::issuer, false},
                                    {QStringLiteral("2025-03-07"), QStringLiteral("2025-03-07"), QString(), PhSource::recent, false}};
        PlaceholderMenu* menu = open("due_date", mtplReady(list), lang);
        ASSERT_NE(menu, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(menu->shown().size(), 4, 5000);
        // Lets pending layout and paint events run before the widget is grabbed.
        QCoreApplication::processEvents();
        ASSERT_TRUE(menu->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("mtpl_ph_menu_%1.png").arg(QLatin1String(lang)))));
        menu->reject();
        (void)picked();
    }
}

} // namespace
} // namespace zelvora::test
