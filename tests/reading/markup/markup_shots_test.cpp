/*
 * Renders the formatted text view and the selection menu in the light and the dark theme, saves
 * the pictures to the screenshot folder and counts pixels near known colours. The counts are
 * checked as lower bounds, since glyph edges blend into the background and the totals vary with
 * the fonts. Both tests install in-memory preferences and the English locale before they build a
 * widget. The menu test also changes palette and style sheet of the whole application and puts
 * them back at the end.
 */
#include "markup_support.h"
#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "support/temp_home.h"
#include "ui/reader/formatted_text_view.h"
#include "ui/selection/global_selection_menu.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace zelvora::test {
namespace {

// A link and bold text are nested inside a colour region here, and Hangul stands beside Latin
// text. The last line holds markup such as an unclosed ** and a link target with a blank, so the
// pictures also show how that is drawn.
const QString kSample = QStringLiteral(
    "{center}{h1:빛의 말씀 Words of Light}\n"
    "{h2:Formatted text}\n"
    "Plain, **bold**, *italic*, __underlined__, ~~struck~~ and {hi:highlighted} text.\n"
    "{red:red} {blue:blue} {green:green} {orange:orange} {purple:purple}\n"
    "{color:#00897B}A teal region with a [link](https://example.org) and **bold**{/color}, "
    "then a [plain link](https://example.org).\n"
    "{size:10|small} {size:24|large} {nm:Koral} footnote gone:{fn:hidden}|\n"
    "Broken: **open, {size:1234|x}, [a](b c), {Red:x}");

// Counts device pixels of the image, so the same drawing gives higher numbers on a scaled display.
int countPixels(const QImage& img, const std::function<bool(QRgb)>& pred) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (pred(img.pixel(x, y))) ++n;
    return n;
}

// Each channel has to differ by less than `tol`: with the default of 40, a wanted value of 200
// accepts 161 to 239. Alpha is not compared.
bool near(QRgb p, QColor c, int tol = 40) {
    return std::abs(qRed(p) - c.red()) < tol && std::abs(qGreen(p) - c.green()) < tol &&
           std::abs(qBlue(p) - c.blue()) < tol;
}

TEST(MarkupShots, SampleInLightAndDarkTheme) {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // QImage::save does not create directories, so the folder has to exist before the first
    // picture is written.
    QDir().mkpath(screenshotFolder());
    for (ThemeKind kind : {ThemeKind::Light, ThemeKind::Dark}) {
        const AppTheme theme = buildTheme(kind);
        QWidget page;
        applyTheme(&page, theme);
        // Layout and view belong to `page`, which lives on the stack, so they go with it at the
        // end of each round.
        auto* layout = new QVBoxLayout(&page);
        auto* view = new FormattedTextView(&page);
        FormattedTextStyle base;
        base.fontSize = 15;
        view->setMarkup(kSample, base);
        layout->addWidget(view);
        page.resize(560, 360);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        const QImage shot = page.grab().toImage();
        const QString name = kind == ThemeKind::Light ? QStringLiteral("markup_light.png")
                                                      : QStringLiteral("markup_dark.png");
        ASSERT_TRUE(shot.save(QDir(screenshotFolder()).filePath(name)));

        // The named red, the highlight and the default link blue all reach the screen.
        EXPECT_GT(countPixels(shot, [](QRgb p) { return near(p, FormattedText::kRed); }), 20);
        // The highlight is a filled area with little blending, so it can be held to a narrow
        // tolerance and a high count.
        EXPECT_GT(countPixels(shot, [](QRgb p) { return near(p, FormattedText::kHighlightBackground, 12); }), 200);
        EXPECT_GT(countPixels(shot, [](QRgb p) { return near(p, FormattedText::kLinkColor, 30); }), 20);
        // Plain text takes the theme's own text colour.
        const QColor body = theme.palette.color(QPalette::Text);
        EXPECT_GT(countPixels(shot, [&](QRgb p) { return near(p, body, 30); }), 200) << name.toStdString();
    }
}

TEST(MarkupShots, MenuInLightAndDarkTheme) {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // This opener is shared state and does nothing here; the end of the test empties it again.
    revTalkOpener() = [](QWidget*, qint64, std::optional<QString>) {};
    // Both are read before the loop, as its first round already overwrites them.
    const QPalette appPalette = QApplication::palette();
    const QString appStyleSheet = qApp->styleSheet();
    for (ThemeKind kind : {ThemeKind::Light, ThemeKind::Dark}) {
        // Popups are windows of their own: like the application, the theme is set application-wide.
        const AppTheme theme = buildTheme(kind);
        QApplication::setPalette(theme.palette);
        qApp->setStyleSheet(theme.styleSheet);
        QWidget context;
        applyTheme(&context, theme);
        context.resize(400, 300);
        context.show();
        GlobalSelectionMenuOptions o;
        o.selText = QStringLiteral("the light of the words");
        o.hlPid = 12;
        o.anchors = WqmMenuAnchors{QPoint(200, 900), std::nullopt};
        GlobalSelectionMenu* menu = buildGlobalSelectionMenu(&context, std::nullopt, o);
        // The menu is a window of its own, so waiting for `context` would not tell that the menu
        // has been drawn.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QImage shot = menu->grab().toImage();
        ASSERT_TRUE(shot.save(QDir(screenshotFolder())
                                  .filePath(kind == ThemeKind::Light ? QStringLiteral("selection_menu_light.png")
                                                                     : QStringLiteral("selection_menu_dark.png"))));
        // Disabled rows are drawn in the fixed grey, the dividers in their light grey.
        EXPECT_GT(countPixels(shot, [](QRgb p) { return near(p, GlobalSelectionMenu::kDisabledLabel, 16); }), 30);
        EXPECT_GT(countPixels(shot, [](QRgb p) { return near(p, GlobalSelectionMenu::kDivider, 6); }), 150);
        // Closed while `context`, which it was built for, still exists.
        menu->close();
    }
    // Dark is the last theme set in the loop, and later tests in the same process would otherwise
    // inherit it.
    QApplication::setPalette(appPalette);
    qApp->setStyleSheet(appStyleSheet);
    revTalkOpener() = {};
}

} // namespace
} // namespace zelvora::test
