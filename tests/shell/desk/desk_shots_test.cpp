/*
 * Draws the desk frame in a light and a dark theme, saves pictures of it and checks a few drawn
 * parts. Three cards go into the shared tray once; each pass then applies a theme, builds the
 * frame, opens three tabs and the gem panel, and waits until cards and animations have settled
 * before grabbing. The pass ends by restoring the cards and clearing window, tabs and selection,
 * because the next one expects the same counts.
 */
#include "desk_fixture.h"
#include "support/animations_settled.h"
#include "support/app_look_kept.h"

#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QStyleFactory>
#include <QDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class DeskShots : public DeskFixture {};

// A stand-in for the key menu: the frame only places what the builder gives.
QWidget* sampleMenu() {
    // Parentless until the frame takes it; vqDeskSideShow gets this function as its builder and
    // calls it when the panel needs content.
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("sampleMenu"));
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(14, 34, 14, 14);
    for (const char* row : {"Scripture", "Agenda", "Calendar", "Writings", "Settings"})
        layout->addWidget(new QLabel(QString::fromLatin1(row)));
    layout->addStretch(1);
    return w;
}

// Pictures of the frame with tabs, side panel and gem panel for a look, in a light and a dark
// theme; they also check that the parts are drawn where the frame put them.
TEST_F(DeskShots, FrameWithTabsAndGemPanel) {
    const AppLookKept look;
    QDir().mkpath(screenshotFolder());
    // The factory gives null for a style it does not know, and then the current style stays. A
    // style that is set passes into the application's ownership.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
    RefTrayService& tray = RefTrayService::instance();
    tray.add(card(QStringLiteral("하나님의 말씀은 빛이요, 그 빛은 모든 어둠을 물리친다. 마음을 열고 들으라."),
                  QStringLiteral("The Word of God is light, and that light dispels all darkness. Open your heart and listen."),
                  QStringLiteral("확신의 서 12")));
    tray.add(card(QStringLiteral("짧은 보석글")));
    tray.add(card(QStringLiteral("정의는 모든 것 가운데 가장 사랑받는 것이다."), {}, QStringLiteral("숨겨진 말씀 2")));
    // Web pages become centred labels, so the pictures need no network.
    vqDeskPages().inAppBrowser = [](const QString&, const QString& title) {
        auto* page = new QLabel(title);
        page->setAlignment(Qt::AlignCenter);
        return page;
    };

    for (const ThemeKind kind : {ThemeKind::Light, ThemeKind::Dark}) {
        const AppTheme theme = buildTheme(kind);
        // Palette, font and style sheet are set before showDesk, so the frame is built under the
        // theme it is pictured in.
        QApplication::setPalette(theme.palette);
        QApplication::setFont(theme.font);
        qApp->setStyleSheet(theme.styleSheet);
        const QString name = kind == ThemeKind::Light ? QStringLiteral("light") : QStringLiteral("dark");

        showDesk(QSize(1280, 720));
        vqDeskSideShow(true, &sampleMenu, home);
        vqTabOpen(menuTab(QStringLiteral("Agenda")));
        VqTab cal = menuTab(QStringLiteral("Calendar"));
        cal.color = QColor(0xC6, 0x28, 0x28);
        vqTabOpen(cal);
        // This title is longer than the 27 characters a web tab keeps, so the picture includes a
        // shortened chip, while the page shows the full text.
        DeskTabOpener::openWebTab(QStringLiteral("https://example.org/"),
                                      QStringLiteral("Example news page with a very long title"));
        vqDeskGemOpen().setValue(true);
        drainEvents();
        // The panel may not exist on the first polls, so the pointer is tested before its cards
        // are counted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell->gemPanel() && shell->gemPanel()->cards().size() == 3; }, 15000));
        ASSERT_TRUE(waitAnimationsSettled(window.get()));

        ASSERT_NE(shell->gemPanel(), nullptr);
        ASSERT_EQ(shell->gemPanel()->cards().size(), 3);
        ASSERT_EQ(shell->tabBar()->tabChips().size(), 3);
        const QImage shot = window->grab().toImage();
        EXPECT_TRUE(shot.save(screenshotFolder() + QStringLiteral("/desk-frame-%1.png").arg(name)));
        const QImage bar = shell->tabBar()->grab().toImage();
        // The tab bar is saved at twice its size so that small details can be seen.
        EXPECT_TRUE(bar.scaled(bar.size() * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .save(screenshotFolder() + QStringLiteral("/desk-tabbar-%1.png").arg(name)));
        // The first card's white box is drawn inside the gem panel.
        VqGemCard* first = shell->gemPanel()->cards()[0];
        // Aims 4 pixels in from the card's right edge and 4 below its middle: a card of 300 by 80
        // is sampled at (296, 44), then mapped to the window.
        const QPoint inCard = first->mapTo(window.get(), QPoint(first->width() - 4, 4 + first->height() / 2));
        // The grabbed image is in device pixels, so the point is multiplied by the ratio; at a
        // ratio of 2, (296, 44) is read at (592, 88). White is expected in both themes.
        EXPECT_EQ(shot.pixelColor(inCard * shot.devicePixelRatio()), QColor(Qt::white)) << name.toStdString();

        // Hidden side panel and the empty gem panel.
        shell->setSideHidden(true);
        // Removing the first card shifts the rest down, so index 0 is right until the tray is
        // empty.
        while (!tray.cards().isEmpty())
            tray.removeAt(0);
        drainEvents();
        EXPECT_TRUE(window->grab().toImage().save(screenshotFolder() + QStringLiteral("/desk-hidden-%1.png").arg(name)));
        shell->setSideHidden(false);
        // The same three cards go back in, since the next pass waits for exactly three.
        tray.add(card(QStringLiteral("하나님의 말씀은 빛이요, 그 빛은 모든 어둠을 물리친다. 마음을 열고 들으라."),
                      QStringLiteral("The Word of God is light, and that light dispels all darkness. Open your heart and listen."),
                      QStringLiteral("확신의 서 12")));
        tray.add(card(QStringLiteral("짧은 보석글")));
        tray.add(card(QStringLiteral("정의는 모든 것 가운데 가장 사랑받는 것이다."), {}, QStringLiteral("숨겨진 말씀 2")));
        window.reset();
        drainEvents();
        // Tabs are global and outlive the window; left in place, they would still be there when
        // the next pass opens its own three.
        vqTabs().setValue({});
        vqTabSel().setValue(std::nullopt);
    }
}

} // namespace
} // namespace zelvora::test
