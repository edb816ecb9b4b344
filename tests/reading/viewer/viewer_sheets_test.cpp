/*
 * Drives the viewer settings sheet and the language picker as real widgets, with clicks and keys,
 * and compares the outcome in the services, the store and the drawn pixels. Input goes from a
 * control to the service behind it and on to the preferences, and a change made in the service has
 * to come back to the controls. The services are shared by the whole process, so the fixture gives
 * each of its tests an empty store. Tests of the language code list and the page themes need no
 * widget and run without the fixture.
 */
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/reading/viewer_prefs.h"
#include "support/temp_home.h"
#include "ui/reader/language_picker_sheet.h"
#include "ui/common/sheets/sheet_presenter.h"
#include "ui/reader/viewer_settings_sheet.h"
#include "ui/theme/app_theme.h"
#include "util/locale_table.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QWidget>
#include <memory>
#include <optional>

namespace zelvora::test {
namespace {

class Sheets : public ::testing::Test {
  protected:
    // Must run before a test touches a service or builds a sheet, so that values are read from and
    // written to this empty store.
    void SetUp() override { Preferences::setInstance(std::make_unique<MemoryPreferences>()); }
    void TearDown() override {
        // A presenter set by a test may refer to that test's local variables, so it must not stay
        // installed.
        SheetPresenter::setPresenter(nullptr);
        Preferences::setInstance(nullptr);
    }
    // Keeps a picture of the widget for viewing by eye. A picture that cannot be written fails the
    // test but does not stop it.
    static void save(QWidget& w, const QString& name) {
        QDir().mkpath(screenshotFolder());
        const QString path = QDir(screenshotFolder()).filePath(name);
        EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
    }
    // Joins the keys of all checked chips, so one comparison also proves that no second chip is
    // checked: two would give "batang,dotum", none an empty string.
    static QString checkedKey(const QList<QAbstractButton*>& chips, const char* property) {
        QStringList on;
        for (QAbstractButton* b : chips)
            if (b->isChecked()) on << b->property(property).toString();
        return on.join(QLatin1Char(','));
    }
};

// The colour at a point of a widget as drawn.
QColor pixel(QWidget& w, QPoint at) {
    // The grabbed image is in device pixels while the point is in widget coordinates. At a ratio
    // of 2 the point (10, 20) is read at (20, 40).
    return w.grab().toImage().pixelColor(at * w.devicePixelRatioF());
}

TEST_F(Sheets, SwatchTapSetsAndMarksTheBackground) {
    ViewerSettingsSheet sheet;
    sheet.resize(420, 520);
    sheet.show();
    SwatchGrid* grid = sheet.swatches();
    const QPoint dark = grid->centreOf(QStringLiteral("dark"));
    // A null point would turn the click and all offsets below into positions near the grid's
    // corner.
    ASSERT_FALSE(dark.isNull());
    QTest::mouseClick(grid, Qt::LeftButton, {}, dark);
    EXPECT_EQ(ViewerPrefs::i().bg(), QStringLiteral("dark"));
    EXPECT_EQ(Preferences::instance().getString(ViewerPrefs::bgKey), QStringLiteral("dark"));

    // The marked swatch has the thick accent ring and a white check; the others a thin pale ring.
    const QPoint ringDark = dark + QPoint(0, -19);
    // The point lies 19 pixels above the centre, on the ring. The colour must match exactly.
    EXPECT_EQ(pixel(*grid, ringDark), QColor(0x1D, 0x60, 0x73));
    const QPoint white = grid->centreOf(QStringLiteral("white"));
    EXPECT_NE(pixel(*grid, white + QPoint(0, -19)), QColor(0x1D, 0x60, 0x73));
    // The first offset hits the stroke of the check mark; the second lies beside it but still
    // inside the swatch. The dark fill has a lightness of 34, well under the limit of 60.
    EXPECT_GT(pixel(*grid, dark + QPoint(-2, 5)).lightness(), 200) << "the white check mark";
    EXPECT_LT(pixel(*grid, dark + QPoint(8, 8)).lightness(), 60) << "the dark fill";
    save(sheet, QStringLiteral("viewer-settings-dark.png"));

    // A click between swatches picks nothing.
    QTest::mouseClick(grid, Qt::LeftButton, {}, dark + QPoint(26, 0));
    EXPECT_EQ(ViewerPrefs::i().bg(), QStringLiteral("dark"));
}

TEST_F(Sheets, UnknownStoredKeysMarkNothing) {
    Preferences::instance().setString(ViewerPrefs::bgKey, QStringLiteral("neon"));
    Preferences::instance().setString(ViewerPrefs::flowKey, QStringLiteral("sideways"));
    // The odd values are stored first, since a later load would not read them any more.
    ViewerPrefs::i().load();
    ViewerSettingsSheet sheet;
    sheet.resize(420, 520);
    sheet.show();
    // An unknown key still gets a colour to paint with, but the sheet must not present that
    // fallback as the user's choice.
    EXPECT_EQ(sheet.markedBackground(), QString());
    for (const ViewerBackground& b : ViewerPrefs::backgrounds())
        EXPECT_NE(pixel(*sheet.swatches(), sheet.swatches()->centreOf(b.key) + QPoint(0, -19)),
                  QColor(0x1D, 0x60, 0x73))
            << b.key.toStdString();
    EXPECT_EQ(checkedKey(sheet.flowChips(), "flowKey"), QString());
    // No font was stored, so its default is marked. This shows that the empty result for the flow
    // comes from the unknown key and not from chips that are never marked.
    EXPECT_EQ(checkedKey(sheet.fontChips(), "fontKey"), QStringLiteral("batang"));
}

TEST_F(Sheets, ChipsAndSwitchApplyAtOnceAndFollowOutsideChanges) {
    ViewerSettingsSheet sheet;
    sheet.resize(420, 520);
    sheet.show();
    QTest::mouseClick(sheet.fontChips().at(3), Qt::LeftButton);
    EXPECT_EQ(ViewerPrefs::i().font(), QStringLiteral("garamond"));
    EXPECT_EQ(checkedKey(sheet.fontChips(), "fontKey"), QStringLiteral("garamond"));
    // Clicking the selected chip keeps it selected.
    QTest::mouseClick(sheet.fontChips().at(3), Qt::LeftButton);
    // A plain checkable button would switch itself off on the second click and leave no font
    // marked.
    EXPECT_EQ(checkedKey(sheet.fontChips(), "fontKey"), QStringLiteral("garamond"));

    QTest::mouseClick(sheet.flowChips().at(1), Qt::LeftButton);
    EXPECT_EQ(ViewerPrefs::i().flow(), QStringLiteral("page"));
    EXPECT_EQ(checkedKey(sheet.flowChips(), "flowKey"), QStringLiteral("page"));

    // The switch is on by default, so a single click has to turn it off.
    ASSERT_TRUE(sheet.animSwitch()->isChecked());
    sheet.animSwitch()->click();
    EXPECT_FALSE(ViewerPrefs::i().anim());
    EXPECT_EQ(Preferences::instance().getBool(ViewerPrefs::animKey), false);

    // Changes the values past the open sheet, whose controls must follow without being touched.
    ViewerPrefs::i().set({.font2 = QStringLiteral("dotum"), .anim2 = true});
    EXPECT_EQ(checkedKey(sheet.fontChips(), "fontKey"), QStringLiteral("dotum"));
    EXPECT_TRUE(sheet.animSwitch()->isChecked());
    // The chip labels are drawn in their own families.
    EXPECT_EQ(sheet.fontChips().at(3)->font().family(), installedFontFamilyFor(QStringLiteral("EBGaramond")));
}

TEST_F(Sheets, FontSizeHeadingRoundsAndTheSliderMovesInWholeSteps) {
    // A half size separates the two displays: the heading rounds to 15, while the slider works in
    // hundredths and stands at 1450.
    appSettings().setReaderFontSize(14.5);
    ViewerSettingsSheet sheet;
    sheet.show();
    // Only the end of the heading is compared, which leaves the wording before the number open.
    EXPECT_TRUE(sheet.fontSizeHeading().endsWith(QStringLiteral(" — 15")))
        << sheet.fontSizeHeading().toStdString();
    EXPECT_EQ(sheet.fontSizeSlider()->value(), 1450) << "stands at 14.5 until moved";

    sheet.fontSizeSlider()->setFocus();
    // One key press adds a whole size, 14.5 to 15.5, and the result is rounded to 16. The slider
    // then moves to the rounded value.
    QTest::keyClick(sheet.fontSizeSlider(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(appSettings().readerFontSize(), 16.0) << "15.5 lands on a whole size";
    EXPECT_EQ(sheet.fontSizeSlider()->value(), 1600);
    QTest::keyClick(sheet.fontSizeSlider(), Qt::Key_End);
    EXPECT_DOUBLE_EQ(appSettings().readerFontSize(), 32.0);
    EXPECT_TRUE(sheet.fontSizeHeading().endsWith(QStringLiteral(" — 32")));

    // A size outside the range stands at the end of the slider.
    appSettings().setReaderFontSize(40);
    EXPECT_EQ(sheet.fontSizeSlider()->value(), 3200);
    // A size set from outside is shown as it is, at 1020. Rounding applies when the user moves the
    // slider.
    appSettings().setReaderFontSize(10.2);
    EXPECT_EQ(sheet.fontSizeSlider()->value(), 1020);
    save(sheet, QStringLiteral("viewer-settings.png"));
}

TEST_F(Sheets, ViewerSettingsOpenThroughThePresenter) {
    QWidget screen;
    QWidget* shown = nullptr;
    // Starts with a value, so finding it empty later proves that the presenter was called without
    // a fraction.
    std::optional<double> fraction = 1.0;
    // Takes the place of the real presentation and only records what it is given. Nothing is
    // shown, so the sheet is left to the test, which deletes it at the end.
    SheetPresenter::setPresenter([&](QWidget* context, QWidget* sheet, std::optional<double> f) {
        EXPECT_EQ(context, &screen);
        shown = sheet;
        fraction = f;
    });
    showWqmViewerSettings(&screen);
    ASSERT_NE(qobject_cast<ViewerSettingsSheet*>(shown), nullptr);
    EXPECT_FALSE(fraction) << "the sheet takes the height it needs";
    delete shown;
}

TEST_F(Sheets, DefaultPresenterClosesTheSheetWindowOnRequest) {
    QWidget screen;
    screen.resize(600, 900);
    screen.show();
    // No presenter is set in this test, so the sheet opens in the default way, in a window that is
    // found among the children of the screen.
    showLanguagePicker(&screen);
    LanguagePickerSheet* picker = screen.findChild<LanguagePickerSheet*>();
    ASSERT_NE(picker, nullptr);
    // A QPointer turns null when the window is deleted, so the last check can look at it after
    // closing.
    QPointer<QWidget> frame = picker->window();
    EXPECT_TRUE(frame->isVisible());
    // The picker takes 82 percent of the screen's height, here 738 of 900.
    EXPECT_EQ(frame->height(), int(900 * 0.82));
    QTest::mouseClick(picker->closeButton(), Qt::LeftButton);
    // Deferred deletions wait for an event loop, which this test does not run, so they are
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull() || !frame->isVisible());
}

// --- language picker ---

TEST(LanguageCodes, OnlyOfferedAvailableCodesSortedByNativeName) {
    // Ten entries leave seven codes: "mn" and "pt_BR" are not offered, and the second "en" is
    // dropped.
    const QStringList available = {"en", "ko", "mn", "pt_BR", "ja", "de", "fr", "zh_TW", "ru", "en"};
    const QStringList codes = LanguagePickerSheet::codesFor(available, QString());
    EXPECT_FALSE(codes.contains("mn"));
    EXPECT_FALSE(codes.contains("pt_BR"));
    EXPECT_FALSE(codes.contains("sw")) << "offered but without a table";
    EXPECT_EQ(codes.size(), 7) << "each code once";
    for (qsizetype i = 1; i < codes.size(); ++i)
        EXPECT_LT(localeNativeName(codes[i - 1]), localeNativeName(codes[i])) << codes[i].toStdString();
    // Pins the number of offered languages, so adding or removing one has to be matched here.
    EXPECT_EQ(LanguagePickerSheet::offeredCodes().size(), 27);
    EXPECT_TRUE(LanguagePickerSheet::codesFor({}, QString()).isEmpty()) << "nothing loaded yet";
}

TEST(LanguageCodes, QueryMatchesNativeNameEnglishNameOrCode) {
    // Uses the offered codes as the available ones, so the result does not depend on which tables
    // are loaded.
    const QStringList available = LanguagePickerSheet::offeredCodes();
    // The query is longer than the code "ko", so the hit has to come from a name.
    EXPECT_EQ(LanguagePickerSheet::codesFor(available, "kor"), QStringList{"ko"});
    EXPECT_EQ(LanguagePickerSheet::codesFor(available, "  KOR "), QStringList{"ko"});
    // A query of blanks is trimmed to nothing and filters nothing.
    EXPECT_EQ(LanguagePickerSheet::codesFor(available, "   "), LanguagePickerSheet::codesFor(available, {}));
    const QStringList ko = LanguagePickerSheet::codesFor(available, "ko");
    for (const QString& c : LanguagePickerSheet::codesFor(available, {})) {
        // Works out the rule again for each code and compares both ways, so a missing hit fails as
        // well as a wrong one.
        const bool hit = localeNativeName(c).toLower().contains("ko") ||
                         localeEnglishName(c).toLower().contains("ko") || c.contains("ko");
        EXPECT_EQ(ko.contains(c), hit) << c.toStdString();
    }
    EXPECT_TRUE(ko.contains("ko"));
    EXPECT_EQ(LanguagePickerSheet::codesFor(available, "日本"), QStringList{"ja"});
    EXPECT_TRUE(LanguagePickerSheet::codesFor(available, "klingon").isEmpty());
}

TEST_F(Sheets, PickerListsSearchesAndMarksTheCurrentLanguage) {
    L10nService& l = L10nService::instance();
    LanguagePickerSheet picker;
    picker.resize(420, 640);
    picker.show();
    const QStringList all = LanguagePickerSheet::codesFor(l.availableLocaleCodes(), {});
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(picker.shownCodes(), all);
    EXPECT_EQ(picker.list()->count(), all.size());
    save(picker, QStringLiteral("language-picker-colour.png"));

    // The current language's row is bold with a check mark; no other row has one.
    int marks = 0;
    for (int i = 0; i < picker.list()->count(); ++i) {
        QWidget* row = picker.list()->itemWidget(picker.list()->item(i));
        // Each row carries its language code as item data, which ties the row widget to a language
        // without reading its label.
        const QString code = picker.list()->item(i)->data(Qt::UserRole).toString();
        const bool current = code == l.uiLanguage();
        EXPECT_EQ(row->findChild<QLabel*>("languageName")->font().bold(), current) << code.toStdString();
        if (row->findChild<QLabel*>("currentMark")) ++marks;
    }
    // The interface language may be absent from the list, and then no row may be marked.
    EXPECT_EQ(marks, all.contains(l.uiLanguage()) ? 1 : 0);

    QTest::keyClicks(picker.searchField(), QStringLiteral("kor"));
    EXPECT_EQ(picker.shownCodes(), QStringList{"ko"});
    EXPECT_EQ(picker.list()->count(), 1);
    // Clearing the field must bring back the full list, not a filtered remainder.
    picker.searchField()->clear();
    EXPECT_EQ(picker.list()->count(), all.size());
}

TEST_F(Sheets, ChoosingALanguageSwitchesAndClosesChoosingTheCurrentOnlyCloses) {
    L10nService& l = L10nService::instance();
    // Loads the tables before the spies exist, so a notice caused by loading is not counted as a
    // change of language.
    l.ensureLoaded();
    const QString before = l.uiLanguage();
    LanguagePickerSheet picker;
    QSignalSpy closes(&picker, &LanguagePickerSheet::closeRequested);
    QSignalSpy notices(&l, &L10nService::changed);
    picker.choose(before);
    EXPECT_EQ(closes.count(), 1);
    EXPECT_EQ(l.uiLanguage(), before);
    // Gives a notice that might be queued the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.count(), 0);

    // Picks a language that is certain to differ from the current one, since choosing the current
    // one would switch nothing.
    const QString other = before == QLatin1String("en") ? QStringLiteral("ko") : QStringLiteral("en");
    ASSERT_TRUE(picker.shownCodes().contains(other));
    // Through a tap on the row.
    for (int i = 0; i < picker.list()->count(); ++i) {
        QListWidgetItem* item = picker.list()->item(i);
        if (item->data(Qt::UserRole).toString() == other) emit picker.list()->itemClicked(item);
    }
    EXPECT_EQ(l.uiLanguage(), other);
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("app_locale")), other);
    // Counts both choices: the first only closed the picker, the second switched the language and
    // closed it.
    EXPECT_EQ(closes.count(), 2);
}

TEST_F(Sheets, PickerKeepsItsColoursUnderTheEinkFilter) {
    // The page themes: e-ink pages are black on white; the picker keeps the colour theme and is
    // greyed only by the filter around it.
    const AppTheme eink = mobileTheme(QStringLiteral("eink"));
    EXPECT_EQ(eink.page, QColor(Qt::white));
    EXPECT_EQ(eink.bodyText, QColor(0x11, 0x11, 0x11));
    EXPECT_EQ(QColor(eink.scheme.error), QColor(0xB0, 0x00, 0x20));
    // Every other mode, "dark" and the empty one included, gives the same light page.
    for (const char* mode : {"system", "light", "dark", "sepia", ""}) {
        EXPECT_EQ(mobileTheme(QString::fromLatin1(mode)).page, QColor(0xF4, 0xF9, 0xFA)) << mode;
    }

    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // Created on the heap because the frame, as its parent, deletes it.
    auto* picker = new LanguagePickerSheet(&frame);
    layout->addWidget(picker);
    frame.resize(420, 640);
    frame.show();
    // The filter is laid on the widget itself, so the same pointer comes back and the layout stays
    // as it is.
    EXPECT_EQ(einkFilter(picker, QStringLiteral("eink")), picker);
    ASSERT_NE(qobject_cast<GreyscaleEffect*>(picker->graphicsEffect()), nullptr);
    // Applying the filter a second time must do no harm: the picture taken below still has to be
    // grey.
    einkFilter(picker, QStringLiteral("eink"));
    const QImage shot = frame.grab().toImage();
    shot.save(QDir(screenshotFolder()).filePath(QStringLiteral("language-picker-eink.png")));
    // Samples each seventh pixel in both directions, which covers the whole picture at a fraction
    // of the cost. A pixel is grey when its three channels are equal, and the first coloured one
    // ends the test.
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7) {
            const QColor c = shot.pixelColor(x, y);
            ASSERT_TRUE(c.red() == c.green() && c.green() == c.blue()) << x << "," << y;
        }
    // Any earlier filter must be taken off again when the mode is no longer e-ink.
    einkFilter(picker, QStringLiteral("light"));
    EXPECT_EQ(picker->graphicsEffect(), nullptr);
}

TEST(PageThemes, ColourThemeComesFromItsSeed) {
    const AppTheme t = colorTheme();
    EXPECT_EQ(t.kind, ThemeKind::Light);
    EXPECT_EQ(t.page, QColor(0xF4, 0xF9, 0xFA));
    // The palette's window colour equals the page colour, so widgets that paint the plain window
    // background blend in with the page.
    EXPECT_EQ(t.palette.color(QPalette::Window), QColor(0xF4, 0xF9, 0xFA));
    EXPECT_EQ(QColor(t.scheme.primary), QColor(0x04, 0x67, 0x7E));
    // The grey filter is idempotent: a page filtered here and again by the root looks the same.
    for (QRgb c : {qRgb(0x1D, 0x60, 0x73), qRgb(255, 0, 0), qRgb(0, 0, 255), qRgba(12, 200, 99, 128)})
        EXPECT_EQ(greyscaleOf(greyscaleOf(c)), greyscaleOf(c));
}

} // namespace
} // namespace zelvora::test
