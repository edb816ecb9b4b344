/*
 * Drives the links screen in widget tests: which built-in rows a language shows, how the stored
 * JSON text becomes user links, and how the edit dialog, row menus and layout behave. The fixture
 * gives each test in-memory preferences, the English locale and a fresh session database before a
 * screen is built. Tests then put links into the ListDbSyncService singleton, or type them through
 * runDialog(), and read them back as row titles, as userLinks() and as the raw stored text. Tests
 * that need stored links or another locale set them before they construct the screen.
 */
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/await_task.h"
#include "support/fake_openers.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"
#include "ui/browser/links_screen.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QCoreApplication>
#include <QFrame>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;

namespace zelvora {
// Googletest finds this by argument-dependent lookup, so it has to stand in the namespace of
// TavirUserLink. Without it a failed comparison would not print the link as its title and url.
void PrintTo(const TavirUserLink& l, std::ostream* os) { *os << l.title.toStdString() << " <" << l.url.toStdString() << '>'; }
} // namespace zelvora

namespace {

class LinksScreenTest : public ::testing::Test {
  protected:
    // The locale is set back to English because some tests switch it to Korean and the L10nService
    // instance outlives a test. The database has to be open before the list service is handed *db.
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        db = test::openFreshSessionDatabase();
        ListDbSyncService::instance().ensureTableAndReload(*db);
    }
    // Runs before the fixture's members are destroyed, so the session lets go of the database
    // before the fixture's own pointer does.
    void TearDown() override { setSessionDatabase(nullptr); }

    // The placeholder keeps a missing key apart from a stored "[]", which is what the delete test
    // must find at its end.
    static QString stored() { return ListDbSyncService::instance().get(TavirLinksScreen::kStoreKey).value_or(QStringLiteral("<absent>")); }

    // Collects the titles of rows that are not hidden. isVisible() would not do, since it is false
    // for each child of a screen that was never shown, as in the built-in rows test. Each matching
    // row must hold a label named linkRowTitle, because the result of the lookup is used
    // unchecked.
    static QStringList rowTitles(QWidget& screen, const char* name) {
        // Rows added to a shown screen show on the next turn; the rows they replace go then.
        QCoreApplication::processEvents();
        // Outside a running event loop processEvents() leaves deleteLater() requests waiting, so
        // they are sent here by type; otherwise findChildren() would still meet the replaced rows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList titles;
        for (QPushButton* row : screen.findChildren<QPushButton*>(QString::fromLatin1(name)))
            if (!row->isHidden()) titles << row->findChild<QLabel*>(QStringLiteral("linkRowTitle"))->text();
        return titles;
    }

    // Runs the box of `edit` with the given fields; `save` false cancels.
    static void runDialog(TavirLinksScreen& screen, QCoro::Task<> edit, const QString& name, const QString& url,
                          bool save = true, const QString& shotName = {}) {
        // The coroutine behind `edit` has already started when it is passed in, but its box may
        // need some turns of the event loop to appear. The wait below runs the loop and looks
        // again until the box is really visible.
        QFrame* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            box = screen.findChild<QFrame*>(QStringLiteral("tavirLinkEditDialog"));
            return box && box->isVisible();
        }, 5000));
        // A framed card over a dimmed page.
        ModalOverlay* overlay = ModalOverlay::of(box);
        ASSERT_TRUE(overlay);
        // geometry() is in the parent's coordinates, so being equal to rect() means the overlay
        // starts at 0,0 and covers the whole screen, 420 by 640 in the add test.
        EXPECT_EQ(overlay->geometry(), screen.rect());
        EXPECT_TRUE(overlay->isVisible());
        box->findChild<QLineEdit*>(QStringLiteral("tavirLinkName"))->setText(name);
        box->findChild<QLineEdit*>(QStringLiteral("tavirLinkUrl"))->setText(url);
        // Taken after the fields are filled and before the click, so the picture shows the box
        // with its texts.
        if (!shotName.isEmpty()) {
            const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots");
            QDir().mkpath(dir);
            screen.grab().save(dir + QLatin1Char('/') + shotName);
        }
        // The click has to come before the wait, since the edit goes on only once the box is
        // answered. Waiting for the task then makes sure the edit has ended before the caller
        // reads userLinks().
        box->findChild<QPushButton*>(save ? QStringLiteral("tavirLinkSave") : QStringLiteral("tavirLinkCancel"))->click();
        test::awaitTask(std::move(edit));
    }

    // Keeps the database alive for the whole test; SetUp() gives the list service a reference to
    // this same object.
    std::shared_ptr<AppDatabase> db;
};

} // namespace

TEST_F(LinksScreenTest, BuiltInRowsLeaveOutTheKoreanCommunityOutsideKorean) {
    const QByteArray asset = R"({"koreaDomain":"k.example","links":[
        {"titleKo":"가","titleEn":"A","url":"https://a.example","icon":"public"},
        {"titleKo":"나","titleEn":"B","url":"http://www.k.example/x","icon":"flag"}, 7]})";
    EXPECT_EQ(tavirLinksFromAsset(asset, true).size(), 2);
    ASSERT_EQ(tavirLinksFromAsset(asset, false).size(), 1);
    EXPECT_EQ(tavirLinksFromAsset(asset, false)[0].titleEn, QStringLiteral("A"));
    EXPECT_TRUE(tavirLinksFromAsset("not json", true).isEmpty());

    EXPECT_EQ(builtInTavirLinks(false).size(), 5);
    EXPECT_EQ(builtInTavirLinks(true).size(), 6);
    TavirLinksScreen en;
    EXPECT_EQ(rowTitles(en, "tavirBuiltinRow").size(), 5);
    // The second screen is built after the switch, so it takes the Korean titles and the sixth
    // row, the community at index 3.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    TavirLinksScreen ko;
    const QStringList titles = rowTitles(ko, "tavirBuiltinRow");
    ASSERT_EQ(titles.size(), 6);
    EXPECT_EQ(titles[0], QStringLiteral("타비르 월드 뉴스"));
    EXPECT_EQ(titles[3], QStringLiteral("한국 타비르 공동체"));
}

TEST_F(LinksScreenTest, StoredLinksAreReadDefensively) {
    // Either text makes its entry fall out: an address of 8 + 1,048,576 characters, or a title of
    // 4001 beside a good address. The entry after them is still read, so one oversized entry does
    // not cost the whole list.
    const QString huge(1 << 20, QLatin1Char('a'));
    const QString long4001(4001, QLatin1Char('t'));
    struct Case {
        QString storedText;
        QList<TavirUserLink> expected;
    };
    // Text that is no JSON, or JSON that is no array, gives no links. Inside an array each entry
    // is judged alone: non-objects and entries with a blank or missing url are skipped, the number
    // 12 becomes "12", true becomes "true", and " a.org " keeps its spaces because reading does
    // not trim.
    const std::vector<Case> cases = {
        {QStringLiteral("not json"), {}},
        {QStringLiteral("{\"title\":\"x\",\"url\":\"y\"}"), {}},
        {QStringLiteral("[]"), {}},
        {QStringLiteral("[1, \"s\", null, {\"title\":\"A\",\"url\":\" a.org \"}, {\"url\":\"  \"}, {\"title\":\"N\"}]"),
         {{"A", " a.org "}}},
        {QStringLiteral("[{\"url\":12}, {\"title\":true,\"url\":\"b.org\"}]"), {{"", "12"}, {"true", "b.org"}}},
        {QStringLiteral("[{\"title\":\"big\",\"url\":\"https://") + huge + QStringLiteral("\"}, {\"title\":\"") + long4001 +
             QStringLiteral("\",\"url\":\"c.org\"}, {\"title\":\"ok\",\"url\":\"d.org\"}]"),
         {{"ok", "d.org"}}},
    };
    for (const Case& c : cases) {
        ListDbSyncService::instance().put(TavirLinksScreen::kStoreKey, c.storedText);
        TavirLinksScreen screen;
        // left(60) keeps the case of a million characters out of the failure message.
        EXPECT_EQ(screen.userLinks(), c.expected) << c.storedText.left(60).toStdString();
        EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("tavirMyLinksHeading")) != nullptr, !c.expected.isEmpty());
        // Reading changes nothing stored.
        EXPECT_EQ(stored(), c.storedText);
    }
}

TEST_F(LinksScreenTest, AddEditAndDeleteAreStoredAndFoundAgain) {
    test::FakeDeskTabOpener desk;
    QStringList opened;
    desk.onWebTab = [&](const QString& a, const QString& t) { opened << a + QStringLiteral(" | ") + t; };
    {
        // This block destroys the first screen before `again` is built, so the links found there
        // come from the store and not from a living screen.
        TavirLinksScreen screen;
        screen.resize(420, 640);
        screen.show();
        struct Case {
            QString name, url;
            bool save;
        };
        const Case adds[] = {
            {"Mine", "example.org/a", true},
            {"", "https://news.example.net/x", true},
            {"Blank", "   ", true},
            {"Cancelled", "c.org", false},
            {"Script", "javascript:alert(1)", true},
            {"Ftp", " ftp://files.example ", true},
        };
        for (const Case& c : adds) runDialog(screen, screen._edit(), c.name, c.url, c.save);
        const QList<TavirUserLink> expected{{"Mine", "https://example.org/a"},
                                            {"news.example.net", "https://news.example.net/x"},
                                            {"Script", "https://javascript:alert(1)"},
                                            {"Ftp", "ftp://files.example"}};
        EXPECT_EQ(screen.userLinks(), expected);
        EXPECT_EQ(rowTitles(screen, "tavirUserRow"), (QStringList{"Mine", "news.example.net", "Script", "Ftp"}));
        // With an index the dialog changes that link in place, so the order and the count of four
        // stay as they were.
        runDialog(screen, screen._edit(0), QStringLiteral("Renamed"), QStringLiteral("example.org/b"));
        EXPECT_EQ(screen.userLinks()[0], (TavirUserLink{"Renamed", "https://example.org/b"}));

        // The rows open in the browser, the built-in ones by the title they show.
        EXPECT_EQ(rowTitles(screen, "tavirUserRow").size(), 4);
        // A hidden row is passed over, because a click on it would add an entry to `opened` that
        // the exact list below does not expect.
        for (QPushButton* row : screen.findChildren<QPushButton*>(QStringLiteral("tavirUserRow")))
            if (!row->isHidden()) row->click();
        screen.findChildren<QPushButton*>(QStringLiteral("tavirBuiltinRow")).first()->click();
        EXPECT_EQ(opened, (QStringList{"https://example.org/b | Renamed", "https://news.example.net/x | news.example.net",
                                       "https://javascript:alert(1) | Script", "https://ftp://files.example | Ftp",
                                       "https://news.tavir.org | Tavir World News Service"}));
    }
    TavirLinksScreen again;
    ASSERT_EQ(again.userLinks().size(), 4);
    EXPECT_EQ(again.userLinks()[3], (TavirUserLink{"Ftp", "ftp://files.example"}));
    // Deleting through the row menus, the last one leaves "[]" and no heading.
    for (int left = 4; left > 0; --left) {
        // The loop does not stop at the first match, so it ends with the last button whose row is
        // not hidden. Rows already taken away may still be found as children, which is why the
        // parent is checked.
        QToolButton* menu = nullptr;
        for (QToolButton* b : again.findChildren<QToolButton*>(QStringLiteral("tavirUserRowMenu")))
            if (!b->parentWidget()->isHidden()) menu = b;
        ASSERT_NE(menu, nullptr);
        menu->menu()->findChild<QAction*>(QStringLiteral("del"))->trigger();
        // The removal may finish after trigger() returns, so the count is awaited: 3, 2, 1, then
        // 0.
        ASSERT_TRUE(QTest::qWaitFor([&] { return again.userLinks().size() == left - 1; }, 5000));
    }
    EXPECT_EQ(stored(), QStringLiteral("[]"));
    // The heading may still wait for its deferred deletion, and findChild() would find it until
    // that event is sent.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(again.findChild<QLabel*>(QStringLiteral("tavirMyLinksHeading")), nullptr);
}

TEST_F(LinksScreenTest, ARowIsTallEnoughForItsTwoLinesInAnyFont) {
    ListDbSyncService::instance().put(TavirLinksScreen::kStoreKey, QStringLiteral("[{\"title\":\"My study\",\"url\":\"https://study.example.org\"}]"));
    for (const double points : {9.0, 16.0, 24.0}) {
        TavirLinksScreen screen;
        QFont font = screen.font();
        font.setPointSizeF(points);
        screen.setFont(font);
        screen.resize(420, 900);
        screen.show();
        // Carries out the pending layout requests at once, so the geometries measured below belong
        // to the new font.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QList<QPushButton*> rows = screen.findChildren<QPushButton*>(QStringLiteral("tavirBuiltinRow")) +
                                         screen.findChildren<QPushButton*>(QStringLiteral("tavirUserRow"));
        ASSERT_FALSE(rows.isEmpty());
        for (QPushButton* row : rows) {
            if (row->isHidden()) continue;
            const QLabel* title = row->findChild<QLabel*>(QStringLiteral("linkRowTitle"));
            const QLabel* below = row->findChild<QLabel*>(QStringLiteral("linkRowBelow"));
            // Together these four checks say that the two lines do not overlap, that each has at
            // least the height its font asks for, and that the lower one ends inside the row. A
            // fixed row height would break them first at 24 points.
            EXPECT_FALSE(title->geometry().intersects(below->geometry())) << points << "pt " << title->text().toStdString();
            EXPECT_GE(title->height(), title->sizeHint().height()) << points << "pt";
            EXPECT_GE(below->height(), below->sizeHint().height()) << points << "pt";
            EXPECT_LE(below->geometry().bottom(), row->rect().bottom()) << points << "pt";
        }
        if (points == 24.0) {
            const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots");
            QDir().mkpath(dir);
            EXPECT_TRUE(screen.grab().save(dir + QStringLiteral("/links_screen_large_font.png")));
        }
    }
}

TEST_F(LinksScreenTest, ScreensInBothLanguages) {
    ListDbSyncService::instance().put(TavirLinksScreen::kStoreKey,
                                      QStringLiteral("[{\"title\":\"My study\",\"url\":\"https://study.example.org/a/very/long/path/that/is/cut\"}]"));
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots");
    QDir().mkpath(dir);
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ko")}) {
        L10nService::instance().setLocaleByCode(lang);
        TavirLinksScreen screen;
        screen.resize(420, 720);
        screen.show();
        EXPECT_TRUE(screen.grab().save(dir + QStringLiteral("/links_screen_%1.png").arg(lang)));
        // The box is cancelled, so the stored link is unchanged when the Korean pass opens it
        // again.
        runDialog(screen, screen._edit(0), QStringLiteral("My study"), QStringLiteral("study.example.org"), false,
                  QStringLiteral("links_edit_dialog_%1.png").arg(lang));
    }
}
