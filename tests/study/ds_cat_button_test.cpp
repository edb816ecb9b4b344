/*
 * Checks the category picker on its own, outside the study page: the button's caption, the
 * drawer's width and the key handed to the pick callback. A test builds a window around the button
 * with host(), opens the drawer by clicking it and presses a line, and the callback appends the
 * key to `picks`. `selected` has to be set before host(), because it is passed in when the button
 * is built.
 */
#include "study_page_fixture.h"

#include "ui/common/sheets/side_drawer.h"
#include "ui/study/study_cat_button.h"

#include "support/qstring_print.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zelvora::test {
namespace {

class DsCatButtonTest : public StudyPageFixture {
  protected:
    // Each entry is key, label and count. The counts add up to 7 while the tests pass 9 as the
    // whole, so "All 9" proves that the total is taken from the argument and not summed.
    QList<StudyCategory> cats{{QStringLiteral("라틴어"), QStringLiteral("Latin"), 5},
                              {QStringLiteral("그리스어"), QStringLiteral("Greek"), 2}};

    // The picker on a plain window of `width`, recording what it was handed.
    QWidget* host(int width) {
        _host = std::make_unique<QWidget>();
        _host->resize(width, 500);
        SnackBarHost::install(_host.get());
        auto* column = new QVBoxLayout(_host.get());
        column->addWidget(StudyCatButton::_catListButton(
            _host.get(), QStringLiteral("All"), selected, [this](const QString& key) { picks << key; }, cats, 9));
        column->addStretch(1);
        _host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(_host.get()));
        return _host.get();
    }
    // Searches all widgets of the application for the drawer. Finished ones are skipped, because
    // the drawer of an earlier pick may still exist when the next one opens. Returns null after
    // the timeout.
    SideDrawer* openDrawer() {
        _host->findChild<QPushButton*>(QStringLiteral("studyCatButton"))->click();
        SideDrawer* drawer = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (QWidget* w : QApplication::allWidgets())
                    if (auto* d = qobject_cast<SideDrawer*>(w); d && d->isVisible() && !d->isFinished()) drawer = d;
                return drawer != nullptr;
            },
            15000));
        return drawer;
    }
    // An empty key finds the line for the whole; null means that no line carries the key.
    QPushButton* line(SideDrawer* d, const QString& key) {
        for (auto* b : d->content()->findChildren<QPushButton*>(QStringLiteral("studyCatLine")))
            if (b->property("catKey").toString() == key) return b;
        return nullptr;
    }
    void TearDown() override {
        _host.reset();
        settle();
        StudyPageFixture::TearDown();
    }

    QString selected;
    QStringList picks;
    std::unique_ptr<QWidget> _host;
};

TEST_F(DsCatButtonTest, CaptionNamesTheChoiceOrTheWhole) {
    struct Case {
        QString selected;
        QString caption;
    };
    // A key that is no longer among the categories is shown as it stands, with a count of 0.
    for (const Case& c : {Case{QString(), QStringLiteral("All 9")}, Case{QStringLiteral("그리스어"), QStringLiteral("Greek 2")},
                          Case{QStringLiteral("gone"), QStringLiteral("gone 0")}})
        EXPECT_EQ(StudyCatButton::caption(QStringLiteral("All"), c.selected, cats, 9), c.caption) << c.selected.toStdString();
}

TEST_F(DsCatButtonTest, PanelWidthIsFourFifthsOfTheWindowUpTo340) {
    // 300 * 4 / 5 is 240. 425 is the width where four fifths reach exactly 340, and from there on
    // the cap holds: 1200 would give 960.
    EXPECT_EQ(StudyCatButton::panelWidth(300), 240);
    EXPECT_EQ(StudyCatButton::panelWidth(425), 340);
    EXPECT_EQ(StudyCatButton::panelWidth(1200), 340);
}

TEST_F(DsCatButtonTest, PickingALineRunsThePickWithItsKeyAndTheAllLineWithNothing) {
    selected = QStringLiteral("라틴어");
    host(800);
    SideDrawer* d = openDrawer();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->panelGeometry().width(), 340);
    ASSERT_TRUE(line(d, QStringLiteral("라틴어")));
    EXPECT_TRUE(line(d, QStringLiteral("라틴어"))->property("marked").toBool());
    EXPECT_FALSE(line(d, QString())->property("marked").toBool());
    EXPECT_EQ(line(d, QStringLiteral("그리스어"))->text().trimmed(), QStringLiteral("Greek  2"));
    line(d, QStringLiteral("그리스어"))->click();
    // The pick is waited for because it need not have run by the time click() returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return picks.size() == 1; }, 15000));
    EXPECT_EQ(picks, QStringList{QStringLiteral("그리스어")});

    d = openDrawer();
    ASSERT_TRUE(d);
    // The callback just records, so `selected` is still the Latin key here and the line for the
    // whole is a real change.
    line(d, QString())->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return picks.size() == 2; }, 15000));
    EXPECT_EQ(picks.last(), QString());
}

TEST_F(DsCatButtonTest, DismissingThePanelPicksNothing) {
    host(800);
    SideDrawer* d = openDrawer();
    ASSERT_TRUE(d);
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->isFinished() || !d->isVisible(); }, 15000));
    // Leaves time for a late pick, which would otherwise slip past the check below.
    settle();
    EXPECT_TRUE(picks.isEmpty());
}

} // namespace
} // namespace zelvora::test
