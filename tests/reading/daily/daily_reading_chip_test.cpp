/*
 * Tests the daily reading chip, which lights up when its paragraph is among the scheduled keys
 * held by DailyReadingService. Tests either set those keys directly or store a calendar event and
 * let the service derive them. Since the service is one shared instance, the fixture clears the
 * keys around each test.
 */
#include "daily_fixture.h"
#include "ui/reader/daily_reading_chip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zelvora;
using zelvora::test::DailyFixture;

// A chip matches by its id key, such as "HP|12", or by a number key made of the book code and the
// trimmed number, such as "HP|#3". The chip for HP|40 therefore lights up through its number 3,
// while KA|12 with the same number does not.
TEST_F(DailyFixture, ChipFollowsTheScheduleByIdKeyOrNumberKey) {
    DailyReadingChip byId({}, false, QStringLiteral("HP|12"), QStringLiteral(" 3 "));
    DailyReadingChip sameNumber({}, false, QStringLiteral("HP|40"), QStringLiteral("3"));
    DailyReadingChip noNumber({}, false, QStringLiteral("HP|41"), QString());
    DailyReadingChip otherBook({}, false, QStringLiteral("KA|12"), QStringLiteral("3"));
    EXPECT_FALSE(byId.scheduled());

    service().setDrScheduled({QStringLiteral("HP|12"), QStringLiteral("HP|#3")});
    EXPECT_TRUE(byId.scheduled());
    EXPECT_TRUE(sameNumber.scheduled());
    EXPECT_FALSE(noNumber.scheduled()) << "without a number only the id key counts";
    EXPECT_FALSE(otherBook.scheduled());

    // The new set replaces the old one, and chips that already exist must go dark as well as light
    // up.
    service().setDrScheduled({QStringLiteral("HP|41")});
    EXPECT_FALSE(byId.scheduled());
    EXPECT_TRUE(noNumber.scheduled());
    EXPECT_EQ(byId.textColour(), DailyReadingChip::kLightText);
    EXPECT_EQ(noNumber.textColour(), QColor(Qt::white));
}

TEST_F(DailyFixture, FirstChipLoadsTheKeysFromTheCalendar) {
    // The event is stored before the chip is made, because making the first chip starts the load.
    // The keys arrive later, hence the wait.
    store(event(QStringLiteral("ev-1"), QDate(2026, 2, 1), QStringLiteral("[DR1]HP|12|3\na")));
    DailyReadingChip chip({}, true, QStringLiteral("HP|12"), QStringLiteral("3"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return chip.scheduled(); }, 15000)) << "the refresh runs once per process";
    EXPECT_EQ(chip.textColour(), QColor(Qt::white));
}

TEST_F(DailyFixture, ChipTapCallsItsActionAndLabelFollowsTheLanguage) {
    int taps = 0;
    DailyReadingChip chip([&] { ++taps; }, false, QStringLiteral("HP|12"), QStringLiteral("3"));
    chip.show();
    EXPECT_EQ(chip.label(), QStringLiteral("오늘의 말씀"));
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(&chip, Qt::RightButton);
    EXPECT_EQ(taps, 1);
    // Key events need the focus, and Space must act like a left click.
    chip.setFocus();
    QTest::keyClick(&chip, Qt::Key_Space);
    EXPECT_EQ(taps, 2);
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(chip.label(), QStringLiteral("Daily Reading"));
    EXPECT_GT(chip.sizeHint().width(), chip.sizeHint().height());
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
}

TEST_F(DailyFixture, ChipPictureOnLightAndDark) {
    // A stored reading, since the first chip rebuilds the keys from the calendar.
    store(event(QStringLiteral("ev-1"), QDate(2026, 2, 1), QStringLiteral("[DR1]HP|1|\na")));
    service().refreshDrScheduled();
    for (const bool dark : {false, true}) {
        QWidget row;
        row.setStyleSheet(dark ? QStringLiteral("background:#1E2427;") : QStringLiteral("background:#FBF8F1;"));
        row.setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QHBoxLayout(&row);
        layout->setContentsMargins(16, 12, 16, 12);
        // Both chips are children of the row, which deletes them at the end of each pass.
        auto* filled = new DailyReadingChip({}, dark, QStringLiteral("HP|1"), QString(), &row);
        auto* empty = new DailyReadingChip({}, dark, QStringLiteral("HP|2"), QString(), &row);
        layout->addWidget(filled);
        layout->addWidget(empty);
        layout->addStretch(1);
        row.resize(320, 48);
        row.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
        EXPECT_TRUE(filled->scheduled());
        EXPECT_FALSE(empty->scheduled());
        const QImage shot = row.grab().toImage();
        // Saving an image does not create missing folders, so the folder is made first.
        QDir().mkpath(zelvora::test::screenshotFolder());
        ASSERT_TRUE(shot.save(zelvora::test::screenshotFolder() +
                              (dark ? QStringLiteral("/daily-chip-dark.png") : QStringLiteral("/daily-chip-light.png"))));
        // The filled chip's middle row holds its green; the empty one's does not.
        const auto hasGreen = [&](QWidget* chip) {
            // The scan runs six pixels above the centre and wants the exact fill colour, so
            // blended pixels at the edges of letters do not count. One match is enough.
            const QImage img = chip->grab().toImage();
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, img.height() / 2 - 6) == DailyReadingChip::kFilled) return true;
            return false;
        };
        EXPECT_TRUE(hasGreen(filled));
        EXPECT_FALSE(hasGreen(empty));
    }
}
