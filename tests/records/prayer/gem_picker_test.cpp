/*
 * Tests the sheet that picks gems from the library and puts them on the reference tray, first
 * through its widgets, then through addChosenGemsToTray, and last through the whole coroutine that
 * shows it. Library and tray are single objects shared by the process, so the fixture prepares
 * both before each case. Gems must be added before a sheet is built, as the cases read its rows
 * straight after construction.
 */
#include "prayer_fixture.h"
#include "services/settings/l10n_service.h"
#include "services/writing/ref_tray_service.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/prayer/gem_picker.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class GemPickerTest : public ListStoreFixture {
  protected:
    // The base set-up runs first, before the library and the tray are touched. English is needed
    // for texts such as "1 selected".
    void SetUp() override {
        ListStoreFixture::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // The library of this process, which earlier cases of the program may have filled.
        gemLibrary().items().clear();
        RefTrayService::instance().load();
    }
    // Appends directly and then saves, so the library holds gems in the order of the calls and not
    // by date. That lets the tests tell the sheet's sorting from the stored order.
    static void addGem(const char* id, const char* text, const char* source, const char* at) {
        Json gem = Json::object();
        gem["id"] = id;
        gem["text"] = text;
        gem["source"] = source;
        gem["at"] = at;
        gemLibrary().items().push_back(gem);
        gemLibrary().save();
    }
    // Each row carries its gem's id under Qt::UserRole, so order can be checked without reading
    // the row's widgets.
    static QStringList rowIds(const GemPickerSheet& sheet) {
        QStringList ids;
        for (int i = 0; i < sheet.list()->count(); ++i) ids << sheet.list()->item(i)->data(Qt::UserRole).toString();
        return ids;
    }
    static QStringList trayTexts() {
        QStringList texts;
        for (const RefCard& card : RefTrayService::instance().cards()) texts << card.text;
        return texts;
    }
};

TEST_F(GemPickerTest, EmptyLibraryShowsTheEmptyTextAndNoAdd) {
    GemPickerSheet sheet;
    EXPECT_FALSE(sheet.emptyLabel()->isHidden());
    EXPECT_TRUE(sheet.list()->isHidden());
    EXPECT_FALSE(sheet.addButton()->isEnabled());
}

TEST_F(GemPickerTest, ListIsLatestFirstAndTheFilterKeepsHiddenTicks) {
    addGem("a", "Light is one", "HP_1", "2024-01-01T00:00:00");
    addGem("b", "Love Me", "HW_3", "2025-06-01T00:00:00");
    addGem("c", "Justice", "HW_2", "2023-03-01T00:00:00");
    GemPickerSheet sheet;
    // Sorted by "at", newest first: June 2025, January 2024, March 2023.
    EXPECT_EQ(rowIds(sheet), (QStringList{"b", "a", "c"}));

    sheet.setChosen(QStringLiteral("a"), true);
    EXPECT_TRUE(sheet.addButton()->isEnabled());
    EXPECT_EQ(sheet.countLabel()->text(), QStringLiteral("1 selected"));
    // Text and source are searched together, without case.
    sheet.searchField()->setText(QStringLiteral("  hw "));
    // The search text is trimmed and matches the sources HW_3 and HW_2. Gem "a" with HP_1 is
    // ticked but hidden now, and its tick must survive until the field is cleared.
    EXPECT_EQ(rowIds(sheet), (QStringList{"b", "c"}));
    sheet.searchField()->setText(QStringLiteral("nothing like it"));
    EXPECT_FALSE(sheet.emptyLabel()->isHidden());
    sheet.searchField()->clear();
    EXPECT_EQ(rowIds(sheet), (QStringList{"b", "a", "c"}));
    // Row 1 is "a" again. Its widget is looked up after the filter is cleared, since filtering
    // changes the rows.
    auto* row = sheet.list()->itemWidget(sheet.list()->item(1));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->findChild<QCheckBox*>()->isChecked());
    EXPECT_TRUE(sheet.selection().contains(QStringLiteral("a")));
}

TEST_F(GemPickerTest, TickingABoxChoosesTheGem) {
    addGem("a", "Light is one", "HP_1", "2024-01-01T00:00:00");
    GemPickerSheet sheet;
    auto* box = sheet.list()->itemWidget(sheet.list()->item(0))->findChild<QCheckBox*>();
    box->click();
    // The selection is waited for, as it need not change within the click itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.selection().contains(QStringLiteral("a")); }, 15000));
    EXPECT_TRUE(sheet.addButton()->isEnabled());
}

TEST_F(GemPickerTest, ChosenGemsAlreadyOnTheTrayAreNotAddedAgain) {
    addGem("a", "Light is one", "HP_1", "2024-01-01T00:00:00");
    addGem("b", "Love Me", "HW_3", "2025-06-01T00:00:00");
    addGem("c", "Justice", "HW_2", "2023-03-01T00:00:00");
    RefCard onTray;
    onTray.text = QStringLiteral("Love Me");
    onTray.source = QStringLiteral("HW_3");
    RefTrayService::instance().add(onTray);

    // The ids are passed in reverse on purpose. "Love Me" is on the tray already, so just "a" and
    // then "c" are appended, newest first.
    addChosenGemsToTray({QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")});
    // Library order, and "Love Me" only once.
    EXPECT_EQ(trayTexts(), (QStringList{"Love Me", "Light is one", "Justice"}));
    const RefCard& added = RefTrayService::instance().cards().at(1);
    EXPECT_EQ(added.source, QStringLiteral("HP_1"));
    EXPECT_EQ(added.fullSource, QStringLiteral("HP_1")) << "no full source falls back to the source";
}

TEST_F(GemPickerTest, TheSheetAddsOnAddAndNothingWhenDismissed) {
    addGem("a", "Light is one", "HP_1", "2024-01-01T00:00:00");
    QWidget host;
    host.resize(600, 700);
    host.show();
    const int before = int(RefTrayService::instance().cards().size());

    bool done = false;
    // The closure has a name because the coroutine reads its captures from the closure object,
    // which must live until the coroutine ends.
    auto dismissed = [&]() -> QCoro::Task<> {
        co_await pickGemsFromLibrary(&host);
        done = true;
    };
    auto first = dismissed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.findChild<BottomSheet*>() != nullptr; }, 15000));
    // An invalid QVariant is the result of a sheet closed without a choice, so the tray must keep
    // its size.
    host.findChild<BottomSheet*>()->finish(QVariant());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    EXPECT_EQ(int(RefTrayService::instance().cards().size()), before);
    // Carries out pending deleteLater calls, so that the search below finds the second sheet and
    // not a remnant of the first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    done = false;
    auto second = dismissed();
    GemPickerSheet* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = host.findChild<GemPickerSheet*>()) != nullptr; }, 15000));
    sheet->setChosen(QStringLiteral("a"), true);
    sheet->addButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    // Skips the cards that were on the tray before, so the check holds whatever its starting
    // content.
    EXPECT_EQ(trayTexts().mid(before), (QStringList{"Light is one"}));
}

} // namespace
} // namespace zelvora::test
