/*
 * Tests the settings button of the reader's talk panel: it opens the AI settings over the window,
 * and the panel lists its engines again once they are closed. The button is disabled while an
 * answer is awaited, which a local server makes visible by holding its reply back.
 */
#include "analysis/analysis/analysis_fixture.h"
#include "support/temp_home.h"

#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/reader/revision/mobile_rev_talk_panel.h"
#include "ui/settings/ai_settings_dialog.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using ReaderTalkSettings = AnalysisFixture;

TEST_F(ReaderTalkSettings, TheSettingsButtonOpensTheAiSettingsAndListsTheEnginesAgain) {
    // No key yet: the talk has no engine.
    appSettings().setDeepSeekApiKey(QString());
    QWidget window;
    window.resize(1200, 800);
    SnackBarHost::install(&window);
    window.show();
    MobileRevTalkArgs args;
    args.sid = QStringLiteral("s1");
    args.cell = QStringLiteral("2");
    args.paragraphId = p2;
    auto* talk = new MobileRevTalkPanel(args, &window);
    talk->resize(520, 800);
    talk->show();
    ASSERT_TRUE(talk->settingsButton());
    EXPECT_EQ(talk->settingsButton()->toolTip(), QStringLiteral("EI 설정"));
    EXPECT_TRUE(talk->session()->engines().isEmpty());
    talk->input()->setPlainText(QStringLiteral("질문"));
    // Sending without an engine leaves an error in the session. It must be gone after an engine
    // has been listed.
    talk->sendInput();
    EXPECT_FALSE(talk->session()->error().isEmpty());

    QTest::mouseClick(talk->settingsButton(), Qt::LeftButton);
    AiSettingsDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = window.findChild<AiSettingsDialog*>()) != nullptr; }));
    QTest::qWait(0);
    EXPECT_TRUE(window.grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("reader_talk_settings.png"))));
    // A key arrives while the settings are open; closing them lists the engine.
    appSettings().setDeepSeekApiKey(QStringLiteral("sk-test"));
    // Storing the key is not what the test waits on; the overlay is closed first, and the new list
    // then arrives through the event loop.
    ModalOverlay::of(dialog)->finish();
    ASSERT_TRUE(waitFor([&] { return !talk->session()->engines().isEmpty(); }));
    EXPECT_TRUE(talk->session()->error().isEmpty());
    EXPECT_TRUE(talk->session()->chosen().has_value());
}

TEST_F(ReaderTalkSettings, TheSettingsButtonWaitsWhileAnAnswerIsAwaited) {
    // The held reply keeps the session busy until release(). Otherwise the answer could arrive
    // before the disabled button is checked.
    server.setHolding(true);
    server.queue(LocalAiServer::chat(QStringLiteral("네")));
    MobileRevTalkArgs args;
    args.sid = QStringLiteral("s1");
    args.paragraphId = p2;
    MobileRevTalkPanel talk(args);
    talk.show();
    EXPECT_TRUE(talk.settingsButton()->isEnabled());
    talk.input()->setPlainText(QStringLiteral("질문"));
    talk.sendInput();
    ASSERT_TRUE(talk.session()->busy());
    EXPECT_FALSE(talk.settingsButton()->isEnabled());
    // The request must have reached the server before the release, or there would be no held reply
    // to let go.
    ASSERT_TRUE(waitFor([&] { return server.held() == 1; }));
    server.release();
    ASSERT_TRUE(waitFor([&] { return !talk.session()->busy(); }));
    EXPECT_TRUE(talk.settingsButton()->isEnabled());
}

} // namespace
} // namespace zelvora::test
