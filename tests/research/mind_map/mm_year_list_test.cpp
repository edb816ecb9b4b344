// The year picker's painted list: what each chip shows, what a tap, a key or an assistive press
// on it does, its tips and the names it reads by.
#include "mm_fixture.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/common/drop_picker.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/mind_map/mind_map_year_pick.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class MmYearListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        TavirResearchPageState::rsMvMindYear().reset();
        TavirResearchPageState::rsMvMindEra().reset();
        rsMindSubject() = {};
        window.resize(1000, 800);
        auto* layout = new QVBoxLayout(&window);
        anchor = new QPushButton(QStringLiteral("1860"));
        layout->addWidget(anchor, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch(1);
        window.show();
        // Thirty years of one era, one event each; 1866 has two.
        for (int y = 1860; y < 1890; ++y)
            years.append(mmEvent(QStringLiteral("y%1").arg(y), QStringLiteral("t"), {}, {}, QString::number(y)));
        years.append(mmEvent(QStringLiteral("y1866b"), QStringLiteral("t"), {}, {}, QStringLiteral("1866")));
    }
    void TearDown() override {
        if (picker) picker->dismiss();
        rsMindSubject() = {};
        TavirResearchPageState::rsMvMindYear().reset();
    }

    // Opens the picker and waits for its list, faded in; what it closes with lands in `result`.
    MmYearList* open(bool multi) {
        rsMindSubject().multi = multi;
        result.reset();
        closed = false;
        picker = _YearPickUi::_pickMindYearX(&window, anchor, years);
        if (!picker) return nullptr;
        QObject::connect(picker.data(), &DropPicker::closed, &window, [this](std::optional<QVariant> v) {
            closed = true;
            result = v;
        });
        if (!QTest::qWaitFor([&] { return picker && !picker->graphicsEffect() && list(); }, 15000)) return nullptr;
        return list();
    }
    MmYearList* list() const {
        if (!picker) return nullptr;
        for (MmYearList* l : picker->findChildren<MmYearList*>())
            if (l->isVisible()) return l;
        return nullptr;
    }
    QLineEdit* field() const { return picker->findChild<QLineEdit*>(QStringLiteral("mmYearField")); }
    static QList<int> shownYears(const MmYearList* l) {
        QList<int> out;
        for (const MmYearItem& item : l->items())
            if (item.kind == MmYearItem::year) out.append(item.yearValue);
        return out;
    }
    static QRect rectOf(const MmYearList* l, const QString& key) {
        const int i = l->indexOfKey(key);
        return i < 0 ? QRect() : l->items()[i].rect;
    }
    static QImage shot(MmYearList* l, const QRect& r) { return l->grab(r).toImage().convertToFormat(QImage::Format_RGB32); }

    QWidget window;
    QPushButton* anchor = nullptr;
    RsEventList years;
    QPointer<DropPicker> picker;
    std::optional<QVariant> result;
    bool closed = false;
};

// A typed prefix leaves just its years, and a tap on a chip closes with the year it shows.
TEST_F(MmYearListTest, TypedDigitsLeaveTheirYearsAndATapClosesWithTheChipsYear) {
    struct Case {
        const char* typed;
        int from, to; // the years shown
        int tap;
    };
    for (const Case& c : {Case{"", 1860, 1889, 1889}, Case{"187", 1870, 1879, 1875}, Case{"1866", 1866, 1866, 1866},
                          Case{"18", 1860, 1889, 1861}}) {
        SCOPED_TRACE(c.typed);
        MmYearList* l = open(false);
        ASSERT_TRUE(l);
        QTest::keyClicks(field(), QString::fromLatin1(c.typed));
        QList<int> want;
        for (int y = c.from; y <= c.to; ++y) want.append(y);
        EXPECT_EQ(shownYears(l), want);
        // The list is as tall as its items: the last chip can be scrolled to.
        EXPECT_GE(l->height(), rectOf(l, QStringLiteral("y%1").arg(c.to)).bottom());
        const QRect r = rectOf(l, QStringLiteral("y%1").arg(c.tap));
        ASSERT_FALSE(r.isEmpty());
        picker->findChild<QScrollArea*>(QStringLiteral("mmList"))->ensureVisible(r.center().x(), r.center().y());
        QTest::mouseClick(l, Qt::LeftButton, {}, r.center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 15000));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->toInt(), c.tap);
    }
}

// A chip shows its own year and count wherever the filter puts it.
TEST_F(MmYearListTest, AChipShowsItsOwnYearWhereverItStands) {
    MmYearList* l = open(false);
    ASSERT_TRUE(l);
    const QRect before = rectOf(l, QStringLiteral("y1876"));
    const QImage whole = shot(l, before);
    const QImage neighbour = shot(l, rectOf(l, QStringLiteral("y1877")));
    ASSERT_NE(whole, neighbour) << "two years paint alike";
    const QRect sixth = rectOf(l, QStringLiteral("y1866"));
    const QImage twoEvents = shot(l, sixth);
    ASSERT_NE(whole, twoEvents);
    QTest::keyClicks(field(), QStringLiteral("187"));
    // 1876 now stands sixth, where 1866 stood, and shows itself.
    const QRect after = rectOf(l, QStringLiteral("y1876"));
    ASSERT_EQ(after, sixth);
    EXPECT_EQ(shot(l, after), whole);
    QTest::keyClick(field(), Qt::Key_Backspace);
    QTest::keyClick(field(), Qt::Key_Backspace);
    QTest::keyClick(field(), Qt::Key_Backspace);
    EXPECT_EQ(rectOf(l, QStringLiteral("y1876")), before);
    EXPECT_EQ(shot(l, before), whole);
}

// Arrows move among the items by rows and columns; Space presses the one with the focus.
TEST_F(MmYearListTest, ArrowsMoveByRowAndColumnAndSpacePicks) {
    MmYearList* l = open(false);
    ASSERT_TRUE(l);
    l->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return l->hasFocus(); }, 15000));
    QTest::keyClick(l, Qt::Key_Home);
    ASSERT_GE(l->focusIndex(), 0);
    EXPECT_EQ(l->items()[l->focusIndex()].kind, MmYearItem::fold);
    const auto focused = [&] { return l->items()[l->focusIndex()].yearValue; };
    QTest::keyClick(l, Qt::Key_Down);
    EXPECT_EQ(focused(), 1860);
    QTest::keyClick(l, Qt::Key_Right);
    QTest::keyClick(l, Qt::Key_Right);
    EXPECT_EQ(focused(), 1862);
    QTest::keyClick(l, Qt::Key_Down);
    EXPECT_EQ(focused(), 1860 + 2 + MmYearList::kColumns);
    QTest::keyClick(l, Qt::Key_Up);
    EXPECT_EQ(focused(), 1862);
    QTest::keyClick(l, Qt::Key_End);
    EXPECT_EQ(focused(), 1889);
    QTest::keyClick(l, Qt::Key_Left);
    QTest::keyClick(l, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 15000));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->toInt(), 1888);
}

// The fold mark folds its era by key as by tap, and says which it will do.
TEST_F(MmYearListTest, TheFoldMarkTipsAndFolds) {
    MmYearList* l = open(false);
    ASSERT_TRUE(l);
    const int fold = l->indexOfKey(QStringLiteral("f") + l->items()[0].era);
    ASSERT_EQ(fold, 0);
    const QRect r = l->items()[fold].rect;
    QHelpEvent tip(QEvent::ToolTip, r.center(), l->mapToGlobal(r.center()));
    QApplication::sendEvent(l, &tip);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Collapse"));
    QTest::mouseClick(l, Qt::LeftButton, {}, r.center());
    EXPECT_TRUE(shownYears(l).isEmpty());
    QApplication::sendEvent(l, &tip);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Expand"));
    // A year chip has no tip of its own.
    l->setFocus();
    QTest::keyClick(l, Qt::Key_Home);
    QTest::keyClick(l, Qt::Key_Space);
    EXPECT_EQ(shownYears(l).size(), 30);
    const QRect chip = rectOf(l, QStringLiteral("y1861"));
    QHelpEvent none(QEvent::ToolTip, chip.center(), l->mapToGlobal(chip.center()));
    QApplication::sendEvent(l, &none);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 15000));
    EXPECT_FALSE(closed);
}

// Assistive tools read each painted item by its name and role and press it; in the multi mode the
// press picks the year, which the era's check and the summary show.
TEST_F(MmYearListTest, AssistivePressPicksAYearThatReadsChecked) {
    MmYearList* l = open(true);
    ASSERT_TRUE(l);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(l);
    ASSERT_TRUE(a);
    ASSERT_EQ(a->childCount(), int(l->items().size()));
    QAccessibleInterface* chip = nullptr;
    QAccessibleInterface* check = nullptr;
    for (int i = 0; i < a->childCount(); ++i) {
        QAccessibleInterface* c = a->child(i);
        ASSERT_TRUE(c && c->isValid());
        EXPECT_EQ(a->indexOfChild(c), i);
        if (c->text(QAccessible::Name) == QStringLiteral("1866  2")) chip = c;
        if (c->role() == QAccessible::CheckBox) check = c;
    }
    ASSERT_TRUE(chip) << "no item reads as 1866 with its two events";
    ASSERT_TRUE(check);
    EXPECT_EQ(chip->role(), QAccessible::Button);
    EXPECT_EQ(check->text(QAccessible::Description), QStringLiteral("Select / clear every year of this era"));
    EXPECT_FALSE(chip->state().checked);
    EXPECT_EQ(a->childAt(chip->rect().center().x(), chip->rect().center().y()), chip);
    ASSERT_TRUE(chip->actionInterface());
    chip->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(closed);
    EXPECT_TRUE(chip->state().checked);
    EXPECT_TRUE(check->state().checkStateMixed);
    auto* summary = picker->findChild<QLabel*>(QStringLiteral("mmSummary"));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->text(), QStringLiteral("1 years · 2 items selected"));
    // The era's check takes every year; the map button then closes with all thirty.
    check->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(check->state().checked);
    auto* go = picker->findChild<QPushButton*>(QStringLiteral("mmGo"));
    ASSERT_TRUE(go && go->isEnabled());
    go->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 15000));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->toList().size(), 30);
}

// Holding a chip of the single mode turns to picking several years, that one picked, and closes nothing.
TEST_F(MmYearListTest, HoldingAChipPicksItAmongSeveral) {
    MmYearList* l = open(false);
    ASSERT_TRUE(l);
    const QRect r = rectOf(l, QStringLiteral("y1863"));
    QTest::mousePress(l, Qt::LeftButton, {}, r.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rsMindSubject().multi; }, 15000));
    // The content is made anew for the multi mode; the release lands on the new list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list() && list() != l; }, 15000));
    MmYearList* again = list();
    ASSERT_TRUE(again);
    QTest::mouseRelease(again, Qt::LeftButton, {}, r.center());
    EXPECT_FALSE(closed);
    const int i = again->indexOfYear(1863);
    ASSERT_GE(i, 0);
    EXPECT_TRUE(again->items()[i].checked);
    EXPECT_EQ(again->items()[i].role(), QAccessible::Button);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(again)->child(i)->state().checked);
}

} // namespace
} // namespace zelvora::test
