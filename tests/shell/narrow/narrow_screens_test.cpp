/*
 * Opens each screen in the desk frame at a narrow and a wide window size and checks that its
 * controls can be reached, do not cover each other, and leave room for the main text areas and
 * lists. A function for each screen opens it, waits until it has loaded, and hands back the widget
 * to check with the least sizes wanted. One parameterized test runs every such function at both
 * sizes, and a separate test follows the chat's session list as it folds and unfolds. The fixture
 * replaces preferences, database and desk globals before each test and clears them in an order
 * that lets running work end first.
 */
#include "glossary/lexicon_editor/lexicon_cli.h"

#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "services/chat/ai_chat_service.h"
#include "services/ai/deep_seek_service.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/sync/sync_service.h"
#include "shell/ui_common/await_helpers.h"
#include "support/await_task.h"
#include "support/desk_frame.h"
#include "support/layout_fit.h"
#include "support/session_workspace.h"
#include "support/temp_home.h"
#include "ui/chat/ai_chat_page.h"
#include "ui/chat/chat_input_area.h"
#include "ui/chat/chat_message_view.h"
#include "ui/common/gestures/resize_handle.h"
#include "ui/common/plain_screen_page.h"
#include "ui/desk/desk_navigator.h"
#include "ui/desk/vq_desk_shell.h"
#include "ui/common/text/composing_text_edit.h"
#include "ui/glossary/domain_glossary_dialog.h"
#include "ui/glossary/domain_glossary_list.h"
#include "ui/glossary/glossary_card.h"
#include "ui/glossary/glossary_dialog.h"
#include "ui/glossary/lexicon_editor_page.h"
#include "ui/home/life_face.h"
#include "ui/settings/ai_settings_dialog.h"
#include "ui/settings/device_sync_page.h"
#include "ui/settings/show_sync_page.h"
#include "ui/writing/writing_editor_page.h"
#include "ui/writing/writing_editor_panel.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// A screen as the user reaches it in the desk frame: what it was opened as (the page or the
// overlay over it) and the text areas and lists that must keep room to work in.
struct MainArea {
    QWidget* widget;
    // The smallest width and height that will do; a widget of just this size passes.
    QSize least;
};
// A null `root` means that the screen did not open, and the test stops on it. An empty list means
// that only the controls are checked.
struct Opened {
    QWidget* root = nullptr;
    QList<MainArea> mainAreas;
};
// What a text area, a list or a transcript needs to be worked in; an input line grows as it is typed in.
const QSize kTextArea(120, 60);
const QSize kInputLine(120, 30);
// A writing needs the width of a short line of prose.
const QSize kWritingBody(200, 60);

// Declared early because the openers take the fixture as their argument and the case table names
// the openers.
class DeskAtSize;
using Opener = std::function<Opened(DeskAtSize&)>;

struct ScreenCase {
    const char* name;
    Opener open;
};

// Found by GoogleTest through the argument's type; without it a failing case would be printed as
// raw bytes instead of its name.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

// The desk frame with its key menu, on a window with a snack-bar host, over a fresh workspace.
class DeskAtSize : public ::testing::Test {
  protected:
    // Order matters: the in-memory preferences go in before the settings are loaded, so nothing is
    // read from a real profile, and the database is opened before the library tree is set up.
    // Consent for AI is given beforehand.
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        appSettings().load();
        appSettings().setUserId(QStringLiteral("ann.lee"));
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        db = openFreshSessionDatabase();
        LibraryTreeRepository::instance().ensureInitialized();
        AiChatService::instance().resetForTests();
        resetDeskGlobals();
    }
    // The window goes first, and its pending events run, while the services its widgets use are
    // still there. The database is let go last, after waiting up to ten seconds for sync to
    // finish.
    void TearDown() override {
        window.reset();
        drainEvents();
        vqDeskNavKey().attach(nullptr);
        resetDeskGlobals();
        AiChatService::instance().resetForTests();
        (void)QTest::qWaitFor([] { return !syncService().kqzBusy(); }, 10000);
        setSessionDatabase(nullptr);
    }

  public:
    // Has to run before any opener, as they use `nav` and `home`. The navigator is attached to its
    // global key here and detached again in `TearDown`.
    void showDesk(QSize size) {
        home = new QLabel(QStringLiteral("home"));
        nav = new DeskNavigator(home);
        shell = new VqDeskShell(nav);
        vqDeskNavKey().attach(nav);
        // A builder is stored rather than a widget, so a new key menu is made each time the frame
        // asks for one.
        vqDeskSide().setValue(VqDeskSideBuilder([] { return new QLabel(QStringLiteral("key menu")); }));
        window = showWindowed(shell, size, true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        drainEvents();
    }
    // The page the navigator shows once it is `T`.
    template <class T> T* awaitTop() {
        // Looks inside the top page first and then at the page itself, as some screens are wrapped
        // and others are the page. Gives null if neither matches within five seconds.
        T* found = nullptr;
        (void)QTest::qWaitFor([&] { return (found = nav->top() ? nav->top()->findChild<T*>() : nullptr) || (found = qobject_cast<T*>(nav->top())); }, 5000);
        return found;
    }
    // The widget of that type anywhere in the window, once it is shown.
    template <class T> T* awaitShown() {
        // Being there is not enough, since a widget can exist before it is shown. If the time runs
        // out, the result is whatever the last lookup found, which can be null or still hidden.
        T* found = nullptr;
        (void)QTest::qWaitFor([&] {
            found = window->findChild<T*>();
            return found && found->isVisible();
        }, 5000);
        return found;
    }
    QString writeFile(const QString& name, const QByteArray& bytes) const {
        // A new directory for each call, so files of the same name do not meet.
        const QString dir = QDir(TempHome::current()->path()).filePath(QStringLiteral("n-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        QDir().mkpath(dir);
        const QString path = QDir(dir).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    std::shared_ptr<AppDatabase> db;
    std::unique_ptr<QWidget> window;
    QLabel* home = nullptr;
    DeskNavigator* nav = nullptr;
    VqDeskShell* shell = nullptr;
};

Opened openChat(DeskAtSize& t) {
    // Opened from the life face: the chat sits in the life strip and navigation bar.
    auto* chat = new AiChatPage([nav = QPointer<DeskNavigator>(t.nav)] {
        // The page can outlive the navigator while the window is torn down, so the callback holds
        // a guarded pointer and does nothing once that is null.
        if (nav) nav->pop();
    });
    (void)t.nav->push(new LifeNavWrapper(chat, std::nullopt, LifeNavActions{}));
    drainEvents();
    // The root is the chat itself and not the wrapper around it, so the strip and the bar are not
    // part of the check.
    return {chat, {{chat->messageView(), kTextArea}, {chat->input()->edit(), kInputLine}}};
}

Opened openAiSettings(DeskAtSize& t) {
    (void)showAiSettingsAdaptive(t.home);
    auto* dialog = t.awaitShown<AiSettingsDialog>();
    // The dialog's parent is taken so that the check covers the overlay and not only the dialog's
    // own content.
    return {dialog ? dialog->parentWidget() : nullptr, {}};
}

Opened openGlossary(DeskAtSize& t) {
    (void)GlossaryDialog::push(t.home);
    auto* dialog = t.awaitTop<GlossaryDialog>();
    if (!dialog) return {};
    (void)QTest::qWaitFor([&] { return dialog->isReady(); }, 5000);
    drainEvents();
    // The two glossaries of the language shown.
    QList<MainArea> editors;
    // Only editors that are visible and sit directly in a card count; other plain text fields in
    // the dialog are passed over.
    for (auto* edit : dialog->findChildren<QPlainTextEdit*>())
        if (edit->isVisible() && qobject_cast<GlossaryCard*>(edit->parentWidget())) editors.append({edit, kTextArea});
    // Fails here if a card is missing, which would otherwise only make the list of areas shorter
    // and the later checks easier to pass.
    EXPECT_EQ(editors.size(), 2);
    return {t.nav->top(), editors};
}

Opened openDomainGlossary(DeskAtSize& t) {
    // Clears what the settings already hold, so the list shows just the glossary added below.
    for (const QString& name : appSettings().domainGlossaryNames())
        appSettings().removeDomainGlossary(name);
    const QString name = QStringLiteral("Tavir terms");
    // Into the language of the page, so its folder shows.
    appSettings().setDomainGlossary(name, QStringLiteral("톱바린 = Tobberin\n오름 = Orm"));
    appSettings().setDomainGlossaryLangs(name, QStringLiteral("ko"), QStringLiteral("en"));
    (void)DomainGlossaryDialog::push(t.home);
    auto* dialog = t.awaitTop<DomainGlossaryDialog>();
    if (!dialog) return {};
    // The user picks the glossary to edit.
    drainEvents();
    // `rowPart` gives the place of the name within the row, so the click does not land on another
    // part of it.
    QTest::mouseClick(dialog->listView()->viewport(), Qt::LeftButton, {}, dialog->rowPart(name, QStringLiteral("name")).center());
    // The editor appears only after a glossary has been picked; its size cannot be judged before
    // that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->editor()->isVisible(); }, 15000));
    return {t.nav->top(), {{dialog->listView(), kTextArea}, {dialog->editor(), kTextArea}}};
}

Opened openLexicon(DeskAtSize& t) {
    QString entries;
    // Twelve entries, E0 to E11, so that the list has content when it is measured.
    for (int i = 0; i < 12; ++i)
        entries += QStringLiteral("INSERT INTO lx_entry VALUES ('E%1', 'G', 'Term%1', '값%1', 0, '2024-01-10T10:00:00', NULL, NULL, NULL, NULL);").arg(i);
    const QString path = lexedtest::freshLex(QStringLiteral("Narrow"), QStringLiteral("INSERT INTO db_info VALUES ('name_en', 'Tavir glossary');") + entries);
    auto* page = new LexiconEditorPage(path, std::nullopt, {});
    PlainScreenPage::applyPageTheme(page);
    (void)t.nav->push(page);
    drainEvents();
    return {page, {{page->findChild<QListView*>(), kTextArea}}};
}

Opened openDeviceSync(DeskAtSize& t) {
    // Waits for sync to be set up before the page that shows it is opened.
    awaitTask(syncService().init());
    (void)showSyncPage(t.home);
    return {t.awaitTop<DeviceSyncPage>(), {}};
}

Opened openWritingEditor(DeskAtSize& t) {
    // The file is JSON in the Delta form used for rich text, here one insert holding two lines.
    const QString path = t.writeFile(QStringLiteral("Essay.qdelta"), R"([{"insert":"First line\nSecond line\n"}])");
    WritingEditorPage* page = WritingEditorPage::open(t.nav, path);
    (void)QTest::qWaitFor([&] { return page->panel() && !page->panel()->isLoading(); }, 5000);
    // Read only after loading has ended, so the editor is measured with the text in it.
    return {page, {{page->panel()->editor(), kWritingBody}}};
}

// Each case pairs one screen with one window size.
class NarrowScreen : public DeskAtSize, public ::testing::WithParamInterface<std::tuple<ScreenCase, QSize>> {};

// The window is shown at the wanted size before the screen opens, so the screen is laid out for
// that size from the start and not resized into it.
TEST_P(NarrowScreen, EveryControlCanBeReachedAndNoneCoversAnother) {
    const auto& [c, size] = GetParam();
    showDesk(size);
    const Opened screen = c.open(*this);
    // Openers give a null root when a dialog did not appear in time; the checks below need a real
    // widget.
    ASSERT_NE(screen.root, nullptr);
    drainEvents();
    QDir().mkpath(screenshotFolder());
    // Saved before the checks, so a failing case leaves its picture too. The chat at the narrow
    // size is saved as "chat_400x300.png".
    window->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("%1_%2x%3.png").arg(QString::fromLatin1(c.name)).arg(size.width()).arg(size.height())));

    const QStringList faults = layoutFaults(screen.root);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    // A screen can have no layout fault and still squeeze its text area to a few pixels, so the
    // sizes are checked on their own.
    for (const MainArea& area : screen.mainAreas) {
        const QString fault = usableSizeFault(area.widget, area.least);
        EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
    }
}

const QSize kNarrow(400, 300);
const QSize kWide(1280, 800);

using NarrowChat = DeskAtSize;

// Starts narrow, with the sessions folded away, opens them by the toggle, picks a chat, and then
// widens the window while the sessions are open.
TEST_F(NarrowChat, TheSessionsFoldBehindAToggleAndTakeTheChatsPlaceWhileItIsOn) {
    showDesk(kNarrow);
    auto* chat = qobject_cast<AiChatPage*>(openChat(*this).root);
    // The sessions are listed some time after the page opens; without a row there would be nothing
    // to pick below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat->listedIds().isEmpty(); }, 15000));
    drainEvents();
    ASSERT_TRUE(chat->sessionsFolded());
    EXPECT_FALSE(chat->sessionColumn()->isVisible());
    EXPECT_FALSE(chat->resizeHandle()->isVisible());
    ASSERT_TRUE(chat->sessionsToggle()->isVisible());

    QTest::mouseClick(chat->sessionsToggle(), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(chat->sessionColumn()->isVisible());
    // There is no room for both at this width, so the column takes the place of the messages
    // instead of squeezing them.
    EXPECT_FALSE(chat->messageView()->isVisible());
    EXPECT_TRUE(usableSizeFault(chat->sessionList(), kTextArea).isEmpty()) << usableSizeFault(chat->sessionList(), kTextArea).toStdString();
    const QStringList faults = layoutFaults(chat);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();

    // Picking a chat shows it.
    QListView* list = chat->sessionList();
    // Row 0 exists, since the list was seen to be filled at the start of the test.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat->messageView()->isVisible(); }, 15000));
    EXPECT_FALSE(chat->sessionColumn()->isVisible());
    // Picking a chat must also release the toggle, or its state would no longer match what is
    // shown.
    EXPECT_FALSE(chat->sessionsToggle()->isChecked());

    // Wide again, both stand side by side and the toggle goes.
    QTest::mouseClick(chat->sessionsToggle(), Qt::LeftButton);
    // The toggle is on at this point, so the messages are hidden; widening has to bring them back
    // as well as keep the column.
    window->resize(kWide);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat->sessionsFolded(); }, 15000));
    drainEvents();
    EXPECT_TRUE(chat->sessionColumn()->isVisible());
    EXPECT_TRUE(chat->messageView()->isVisible());
    EXPECT_TRUE(chat->resizeHandle()->isVisible());
    EXPECT_FALSE(chat->sessionsToggle()->isVisible());
    // Side by side, the column takes the width kept in the settings, cut to whole pixels.
    EXPECT_EQ(chat->sessionColumn()->width(), int(appSettings().aiChatSessionsWidth()));
}

// Seven screens at two sizes make fourteen tests. A new screen needs an opener and a row here.
const ScreenCase kScreens[] = {
    {"chat", openChat}, {"ai_settings", openAiSettings}, {"lexicon", openLexicon}, {"device_sync", openDeviceSync},
    {"writing_editor", openWritingEditor}, {"glossary", openGlossary},
    {"domain_glossary", openDomainGlossary},
};

// At ordinary size the same checks hold, so a mend that only moves the fault up to the wide look shows.
INSTANTIATE_TEST_SUITE_P(Screens, NarrowScreen, ::testing::Combine(::testing::ValuesIn(kScreens), ::testing::Values(kNarrow, kWide)),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ, so the size is part of the name, as in "chat_400x300".
                             const QSize size = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + "_" + std::to_string(size.width()) + "x" +
                                    std::to_string(size.height());
                         });

} // namespace
