#include "ui/mail/mail_page.h"
#include "ui/contacts/contacts_page.h"
#include "ui/calendar/tavir_calendar_mobile_screen.h"
#include "key_menu_fixture.h"
#include "support/app_look_kept.h"
#include "ui/agenda/agenda_list_screen.h"

#include "ui/root/tavir_scripture_app.h"
#include "ui/theme/app_theme.h"
#include "ui/icons/icon_painter.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QScopeGuard>
#include <QToolButton>
#include <QWindow>
#include <QDateTime>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zelvora::test {
namespace {

class LifeFaceTest : public KeyMenuFixture {
  protected:
    void TearDown() override {
        lifeClock() = [] { return QDateTime::currentDateTime(); };
        KeyMenuFixture::TearDown();
    }
    static void pinClock(const QDate& date) {
        lifeClock() = [date] { return QDateTime(date, QTime(8, 30)); };
    }
};

// The icons drawn ahead for the face's first frame are the ones its build asks for: a list gone
// stale would leave its drawings unused and the face drawing its own on the UI thread.
TEST_F(LifeFaceTest, ItsBuildTakesEveryIconDrawnAheadForItsFirstFrame) {
    // In a process of its own, whose pixmap cache no other face has filled.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LifeFace::drawFirstFrameIconsAhead();
            { LifeFace face(LifeNavActions{}); }
            std::_Exit(IconPainter::dropDrawnAhead());
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LifeFaceTest, LandingShowsTodaysFaithDateForTheClock) {
    struct Case {
        const char* lang;
        QDate date;
        const char* faith;
        const char* gregorian; // Korean only; English comes from fullDate
    };
    const std::vector<Case> cases = {
        {"ko", QDate(2026, 3, 20), "T.E. 183 · 타바 (Tavá) 1일", "2026년 3월 20일 (금)"},
        {"ko", QDate(2026, 2, 26), "T.E. 182 · 아이야미하 (Ayyám-i-Há) 2일", "2026년 2월 26일 (목)"},
        {"ko", QDate(2026, 3, 1), "T.E. 182 · 알라 (Alá’) 1일", "2026년 3월 1일 (일)"},
        {"en", QDate(2026, 3, 20), "T.E. 183 · Tavá 1", nullptr},
        {"en", QDate(2026, 4, 8), "T.E. 183 · Jalál 1", nullptr},
        {"en", QDate(2026, 2, 26), "T.E. 182 · Ayyám-i-Há · day 2", nullptr},
    };
    for (const Case& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        pinClock(c.date);
        showHome();
        ASSERT_NE(home->lifeFace(), nullptr);
        TavirLanding* landing = home->lifeFace()->landing();
        EXPECT_EQ(landing->faithLabel()->text(), QString::fromUtf8(c.faith)) << c.lang << " " << c.date.toString().toStdString();
        if (c.gregorian) {
            EXPECT_EQ(landing->gregorianLabel()->text(), QString::fromUtf8(c.gregorian));
        } else {
            EXPECT_EQ(landing->gregorianLabel()->text(), L10nService::instance().fullDate(c.date, true));
        }
        EXPECT_EQ(landing->calendarLink()->text(), tr("wqmOpenCalendar"));
        root.reset();
        drainEvents();
    }
}

// The fonts the start-up sets up ahead for the face, over the theme's font, are the fonts its lines
// stand in: a line whose type changes without them is set up again in the face's first build.
TEST_F(LifeFaceTest, TheFontsSetUpAheadAreTheFontsOfTheFacesLines) {
    // The program's root gives the application the theme's font before it makes the home.
    const QFont before = QApplication::font();
    QApplication::setFont(colorTheme().font);
    const auto restore = qScopeGuard([&before] { QApplication::setFont(before); });
    showHome();
    LifeFace* face = home->lifeFace();
    ASSERT_NE(face, nullptr);
    const QList<QFont> ahead = LifeFace::firstFrameFonts(colorTheme().font);
    const auto setUpAhead = [&ahead](const QFont& f) {
        return std::any_of(ahead.cbegin(), ahead.cend(), [&f](const QFont& a) {
            return a.families() == f.families() && a.pixelSize() == f.pixelSize() && a.weight() == f.weight() &&
                   a.style() == f.style();
        });
    };
    for (const QWidget* w : face->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(face)) continue;
        const QFont f = w->font();
        EXPECT_TRUE(setUpAhead(f)) << w->metaObject()->className() << " " << w->objectName().toStdString() << ": "
                                   << f.families().join(QLatin1Char(',')).toStdString() << " " << f.pixelSize()
                                   << " px, weight " << f.weight();
    }
}

TEST_F(LifeFaceTest, DatesAreReadAgainAtARebuild) {
    pinClock(QDate(2026, 3, 19));
    showHome();
    TavirLanding* landing = home->lifeFace()->landing();
    EXPECT_EQ(landing->faithLabel()->text(), QStringLiteral("T.E. 182 · 알라 (Alá’) 19일"));
    pinClock(QDate(2026, 3, 20)); // past midnight: no timer, the next rebuild shows it
    EXPECT_TRUE(landing->faithLabel()->text().contains(QStringLiteral("182")));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    drainEvents();
    ASSERT_NE(home->lifeFace(), nullptr);
    EXPECT_EQ(home->lifeFace()->landing()->faithLabel()->text(), QStringLiteral("T.E. 183 · Tavá 1"));
}

TEST_F(LifeFaceTest, ABadClockLeavesTheFaithLineEmpty) {
    lifeClock() = [] { return QDateTime(); };
    showHome();
    ASSERT_NE(home->lifeFace(), nullptr);
    EXPECT_TRUE(home->lifeFace()->landing()->faithLabel()->text().isEmpty());
}

TEST_F(LifeFaceTest, LanguageBadgeIsTheBaseCodeInCapitals) {
    struct Case {
        const char* code;
        const char* badge;
    };
    for (const Case& c : {Case{"zh_TW", "ZH"}, Case{"ko", "KO"}, Case{"pt-BR", "PT"}, Case{"en", "EN"}})
        EXPECT_EQ(LifeTopStrip::languageBadge(QString::fromLatin1(c.code)), QString::fromLatin1(c.badge)) << c.code;
}

TEST_F(LifeFaceTest, FaceBarHasNoCurrentItemAndEachItemOpensItsPage) {
    struct Case {
        const char* item;
        const char* screenKey;
        const char* current;
    };
    const std::vector<Case> cases = {
        {"calendar", nullptr, "calendar"}, // the faith calendar
        {"mail", nullptr, "mail"}, // the mail screen
        {"friends", nullptr, "friends"}, // the contacts screen
        {"agenda", nullptr, "agenda"}, // the agenda list
    };
    showFramed();
    LifeNavBar* bar = home->lifeFace()->navBar();
    EXPECT_FALSE(bar->current());
    for (const Case& c : cases) {
        QToolButton* item = bar->item(QString::fromLatin1(c.item));
        ASSERT_NE(item, nullptr) << c.item;
        QTest::mouseClick(item, Qt::LeftButton);
        drainEvents();
        EXPECT_EQ(nav->depth(), 1) << c.item;
        if (c.screenKey) {
            ASSERT_NE(topPlain(), nullptr) << c.item;
            EXPECT_EQ(topPlain()->titleKey(), QString::fromLatin1(c.screenKey)) << c.item;
        } else if (QLatin1String(c.item) == QLatin1String("friends")) {
            EXPECT_NE(nav->top()->findChild<ContactsPage*>(), nullptr) << c.item;
        } else if (QLatin1String(c.item) == QLatin1String("mail")) {
            EXPECT_NE(nav->top()->findChild<MailPage*>(), nullptr) << c.item;
        } else if (QLatin1String(c.item) == QLatin1String("agenda")) {
            ASSERT_NE(nav->top()->findChild<AgendaListScreen*>(), nullptr) << c.item;
            EXPECT_EQ(nav->top()->findChild<AgendaListScreen*>()->kind(), QStringLiteral("agenda"));
        } else {
            EXPECT_NE(nav->top()->findChild<TavirCalendarMobileScreen*>(), nullptr) << c.item;
        }
        ASSERT_NE(topWrapper(), nullptr) << c.item;
        EXPECT_EQ(topWrapper()->navBar()->current(), QString::fromLatin1(c.current)) << c.item;
        EXPECT_TRUE(vqTabs().value().isEmpty()) << "the navigation bar opens no tabs";
    }
}

TEST_F(LifeFaceTest, WrapperBarHopsBetweenPagesAndTheCurrentItemTakesNoTap) {
    showFramed();
    tapRow(QStringLiteral("mail"));
    LifeNavWrapper* wrapper = topWrapper();
    ASSERT_NE(wrapper, nullptr);
    QToolButton* mail = wrapper->navBar()->item(QStringLiteral("mail"));
    QTest::mouseClick(mail, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(topWrapper(), wrapper) << "the current item does nothing";
    EXPECT_TRUE(mail->property("current").toBool());

    QTest::mouseClick(wrapper->navBar()->item(QStringLiteral("friends")), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(nav->depth(), 1) << "never more than one page from the bar";
    EXPECT_NE(nav->top()->findChild<ContactsPage*>(), nullptr);

    // A memo list has no current item in the bar; its agenda item opens the agenda list.
    tapRow(QStringLiteral("memo"));
    ASSERT_NE(topWrapper(), nullptr);
    for (const QString& id : LifeNavBar::itemIds())
        EXPECT_FALSE(topWrapper()->navBar()->item(id)->property("current").toBool()) << id.toStdString();
    QTest::mouseClick(topWrapper()->navBar()->item(QStringLiteral("agenda")), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(nav->depth(), 1);
    ASSERT_NE(nav->top()->findChild<AgendaListScreen*>(), nullptr);
    EXPECT_EQ(nav->top()->findChild<AgendaListScreen*>()->kind(), QStringLiteral("agenda"));
    EXPECT_EQ(topWrapper()->navBar()->current(), QStringLiteral("agenda"));
}

TEST_F(LifeFaceTest, TopStripGoesToTheScripturesAndShowsTheLanguage) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    showFramed();
    tapRow(QStringLiteral("map"));
    ASSERT_NE(topWrapper(), nullptr);
    LifeTopStrip* strip = topWrapper()->topStrip();
    EXPECT_EQ(strip->languageChip()->text(), QStringLiteral("EN"));
    EXPECT_EQ(strip->scriptureButton()->objectName(), QStringLiteral("life-go-scripture"));
    EXPECT_EQ(strip->scriptureButton()->text(), tr("wqmScripture"));
    QTest::mouseClick(strip->scriptureButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(nav->depth(), 0);
    EXPECT_TRUE(home->state().scriptureFace);
}

// Built into a window already on screen, as at the start, the landing's first frame is the one it
// keeps: the card at the width its lines ask for and no scroll bars, not a frame laid out before
// its texts were in or before the area knew its size, put right a turn later.
TEST_F(LifeFaceTest, TheLandingsFirstFrameIsItsSettledLayout) {
    pinClock(QDate(2026, 3, 20));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(1280, 702);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Frame {
        QRect card;
        QSize viewport;
        bool vertical = false;
        bool horizontal = false;
    };
    auto* landing = new TavirLanding({}, &window);
    auto* card = landing->findChild<QWidget*>(QStringLiteral("landingCard"));
    auto* scroll = landing->findChild<QScrollArea*>();
    ASSERT_NE(card, nullptr);
    ASSERT_NE(scroll, nullptr);
    const auto frameNow = [&] {
        return Frame{card->geometry(), scroll->viewport()->size(), scroll->verticalScrollBar()->isVisible(),
                     scroll->horizontalScrollBar()->isVisible()};
    };
    std::optional<Frame> first;
    struct FirstPaint : QObject {
        std::function<void()> seen;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && seen) std::exchange(seen, nullptr)();
            return false;
        }
    } watch;
    watch.seen = [&] { first = frameNow(); };
    card->installEventFilter(&watch);
    layout->addWidget(landing);
    landing->show();
    // On the program's window the frame can come before the loop's posted layout requests.
    window.repaint();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.has_value(); }, 15000));
    drainEvents();

    const Frame settled = frameNow();
    EXPECT_EQ(settled.card.width(), card->sizeHint().width()) << "the card stands at the width its lines ask for";
    EXPECT_GT(settled.card.width(), card->minimumWidth());
    EXPECT_EQ(first->card, settled.card);
    EXPECT_EQ(first->viewport, settled.viewport);
    EXPECT_FALSE(first->vertical);
    EXPECT_FALSE(first->horizontal);
    EXPECT_EQ(first->vertical, settled.vertical);
    EXPECT_EQ(first->horizontal, settled.horizontal);
}

// The landing's lines keep the sizes of their texts once measured: after the clock moves on to a
// longer date, each line stands at the height its new text wraps to at its width, as a plain label
// of the same text and font asks, on a wide window and on a narrow one.
TEST_F(LifeFaceTest, TheLandingsLinesTakeTheHeightOfTheirNewTextAfterARefresh) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    for (const int width : {1280, 360}) {
        pinClock(QDate(2026, 3, 20));
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* landing = new TavirLanding({}, &window);
        layout->addWidget(landing);
        window.resize(width, 702);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        drainEvents();
        const int shortHeight = landing->faithLabel()->height();
        // Ayyám-i-Há's line is the longest of the year.
        pinClock(QDate(2026, 2, 26));
        landing->refresh();
        drainEvents();
        for (QLabel* line : {landing->faithLabel(), landing->gregorianLabel()}) {
            QLabel plain;
            plain.setFont(line->font());
            plain.setWordWrap(line->wordWrap());
            plain.setAlignment(line->alignment());
            plain.setText(line->text());
            EXPECT_EQ(line->height(), plain.heightForWidth(line->width()))
                << line->objectName().toStdString() << " at a window of " << width;
        }
        // The card is at most 520 px wide: the long line takes two lines on either window.
        EXPECT_GT(landing->faithLabel()->height(), shortHeight) << "at a window of " << width;
    }
}

TEST_F(LifeFaceTest, LandingLinkOpensTheCalendar) {
    showFramed();
    QTest::mouseClick(home->lifeFace()->landing()->calendarLink(), Qt::LeftButton);
    drainEvents();
    ASSERT_NE(nav->top(), nullptr);
    EXPECT_NE(nav->top()->findChild<TavirCalendarMobileScreen*>(), nullptr);
    EXPECT_TRUE(ShellOpener::offers(ShellReach::chronology));
}

TEST_F(LifeFaceTest, SwipeFromTheLeftEdgeClosesTheWrappedPage) {
    showFramed(QSize(900, 700));
    shell->setSideHidden(true); // the wrapped page starts near the window's left edge
    drainEvents();
    // The map still opens as a plain page in the life wrapper (Qiblih has its own full page).
    tapRow(QStringLiteral("map"));
    ASSERT_EQ(nav->depth(), 1);
    QWindow* window = root->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint start = topWrapper()->mapTo(root.get(), QPoint(5, topWrapper()->height() / 2));
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    QTest::mouseMove(window, start + QPoint(95, 0), 50);
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(195, 0), 50);
    drainEvents();
    EXPECT_EQ(nav->depth(), 0);
}

// Pictures of the life face and of a page in the life wrapper in the application's frame, in two
// themes (the theme is set before the root object is made).
// The root object puts its theme on the whole application; the cases after these get the look back.
class LifeShots : public LifeFaceTest, public ::testing::WithParamInterface<const char*> {
    const AppLookKept _look;
};

TEST_P(LifeShots, LifeFaceInTheme) {
    const QString mode = QString::fromLatin1(GetParam());
    TavirScriptureApp::setSystemDarkForTests(false);
    appSettings().setThemeMode(mode);
    QDir().mkpath(screenshotFolder());
    pinClock(QDate(2026, 3, 20));
    auto app = std::make_unique<TavirScriptureApp>();
    app->resize(1100, 720);
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    drainEvents();
    home = app->findChild<MobileHomePage*>();
    ASSERT_NE(home, nullptr);
    ASSERT_NE(home->lifeFace(), nullptr);
    auto* keyMenu = app->findChild<KeyMenu*>();
    ASSERT_NE(keyMenu, nullptr) << "the frame's side panel holds the key menu";
    const QImage face = app->grab().toImage();
    EXPECT_TRUE(face.save(screenshotFolder() + QStringLiteral("/lifeface-%1.png").arg(mode)));
    // The landing card and the language chip have their shadows painted under them, in every theme,
    // with no graphics effect rendering them off screen for the first frame.
    struct Lifted {
        QWidget* widget;
        QColor ground;
        int below; // rows under the widget where its shadow shows
        int past;  // a row under the widget past its shadow
    };
    const Lifted lifted[] = {
        {home->lifeFace()->findChild<QWidget*>(QStringLiteral("landingCard")), QColor(0xDC, 0xE9, 0xEC), 6, 45},
        {home->lifeFace()->findChild<QWidget*>(QStringLiteral("life-language")), QColor(0xE8, 0xF1, 0xF3), 1, 7},
    };
    const qreal dpr = face.devicePixelRatio();
    for (const Lifted& l : lifted) {
        ASSERT_NE(l.widget, nullptr);
        EXPECT_EQ(l.widget->graphicsEffect(), nullptr) << l.widget->objectName().toStdString();
        const QPoint bottom = l.widget->mapTo(app.get(), QPoint(l.widget->width() / 2, l.widget->height() - 1));
        const QColor shaded = face.pixelColor((bottom + QPoint(0, l.below)) * dpr);
        const QColor clear = face.pixelColor((bottom + QPoint(0, l.past)) * dpr);
        EXPECT_EQ(clear, l.ground) << l.widget->objectName().toStdString() << " " << mode.toStdString();
        EXPECT_LT(shaded.lightness(), l.ground.lightness())
            << l.widget->objectName().toStdString() << " has no shadow in " << mode.toStdString();
    }
    QTest::mouseClick(keyMenu->row(QStringLiteral("agenda")), Qt::LeftButton);
    drainEvents();
    ASSERT_NE(app->findChild<LifeNavWrapper*>(), nullptr);
    EXPECT_TRUE(app->grab().toImage().save(screenshotFolder() + QStringLiteral("/lifewrap-agenda-%1.png").arg(mode)));
    vqTabSel().setValue(std::nullopt);
    if (DeskNavigator* n = vqDeskNavKey().currentNavigator()) n->popToFirst();
    app->resize(420, 760);
    drainEvents();
    EXPECT_TRUE(app->grab().toImage().save(screenshotFolder() + QStringLiteral("/lifeface-narrow-%1.png").arg(mode)));
    app.reset();
    drainEvents();
}

INSTANTIATE_TEST_SUITE_P(Themes, LifeShots, ::testing::Values("light", "dark"));

} // namespace
} // namespace zelvora::test
