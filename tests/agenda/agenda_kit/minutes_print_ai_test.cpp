/*
 * Prints minutes in English from the real editor when just a Korean text exists, so that a
 * translation has to be fetched first. The fixture points the AI service at a local server and the
 * test scripts that server's answer: a usable text, a blank one or a lasting error. The click path
 * runs from the bar's print chip through the print sheet to the toolEnded signal, after which the
 * exported file or the message on screen is checked.
 */
#include "agenda/agenda_editor_fixture.h"

#include "services/agenda/agenda_ai_service.h"
#include "services/agenda/minutes_store.h"
#include "services/ai/deep_seek_service.h"
#include "services/settings/app_settings.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "support/temp_home.h"
#include "ui/agenda/minutes_kit/minutes_bar.h"

#include <QDir>
#include <QProcess>
#include <QToolButton>

namespace zelvora::test {
namespace {

// A minutes document with a Korean text only, printed in English from its editor: the translation
// goes to the stand-in AI server on loopback.
class PrintTranslating : public AgendaEditorFixture {
  protected:
    void SetUp() override {
        AgendaEditorFixture::SetUp();
        MinutesStore::instance().resetForTests();
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        // Needs the fake store to be installed already, so it comes after the base SetUp(); with
        // another store the cast would yield null.
        dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance())->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-minutes"));
        appSettings().load();
        appSettings().setDeepSeekApiUrl(server.url());
        appSettings().setDeepSeekModel(QStringLiteral("minutes-model"));
        using std::chrono::milliseconds;
        DeepSeekService::instance().setRetryTimingForTests({milliseconds(10000), milliseconds(20), milliseconds(40)});
    }
    void TearDown() override {
        // The service is a singleton that outlives the test, so the changed retry timing is taken
        // back here.
        DeepSeekService::instance().setRetryTimingForTests({});
        AgendaEditorFixture::TearDown();
    }
    // Opens the print sheet from the bar, picks English and returns once the tool reports its end.
    void print(MinutesBar* bar) {
        // Set up before the first click so that no signal is missed. The count is looked at before
        // waiting because wait() reacts to a new emission and would time out on one that has
        // already arrived.
        QSignalSpy ended(bar, &MinutesBar::toolEnded);
        QTest::mouseClick(bar->findChild<QToolButton*>(u8("minutesChip_9")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<QAbstractButton*>(u8("minutesPrint_en")) != nullptr; }, 5000));
        QTest::mouseClick(window->findChild<QAbstractButton*>(u8("minutesPrint_en")), Qt::LeftButton);
        ASSERT_TRUE(ended.count() > 0 || ended.wait(60000));
    }
    // Gives the message of the last visible snack bar, or an empty string. Hidden ones are passed
    // over since they can still be children of the window.
    QString snack() const {
        TimedSnackBar* last = nullptr;
        for (TimedSnackBar* b : window->findChildren<TimedSnackBar*>())
            if (b->isVisible()) last = b;
        return last ? last->message() : QString();
    }

    TempHome home;
    // Built before SetUp() runs, which needs its address.
    LocalAiServer server;
};

TEST_F(PrintTranslating, AnAnswerIsPrintedAndAnEmptyOrFailedOneIsNot) {
    struct Case {
        const char* name;
        std::function<void(LocalAiServer&)> script;
        bool printed;
    };
    // An answer of blanks alone counts as no translation. The error case sets a fallback instead
    // of queueing one answer, so that repeated attempts meet the same status 500.
    const Case cases[] = {
        {"answer", [](LocalAiServer& s) { s.queue(LocalAiServer::chat(u8("Opening prayer"))); }, true},
        {"empty answer", [](LocalAiServer& s) { s.queue(LocalAiServer::chat(u8("  "))); }, false},
        {"http 500", [](LocalAiServer& s) { s.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::status(500, "{}"); }; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home.documents() + u8("/Exports")).removeRecursively();
        // The server is shared by the cases, so a fallback left from one would answer for the
        // next.
        server.fallback = nullptr;
        c.script(server);
        dialogs->saveAnswer.clear();
        // Requests add up over the cases, hence the comparison with the count from before. It asks
        // for more, not for exactly one more, because a failed request may be repeated.
        const qsizetype asked = server.requests().size();
        open(stored(u8("minutes"), u8("회의록_") + QString::fromLatin1(c.name), agendaDelta(u8("개회 기도"))));
        ASSERT_NE(screen->minutesBar(), nullptr);
        print(screen->minutesBar());
        // Named by the title as the English interface shows it.
        const QString pdf = home.documents() + u8("/Exports/Minutes_") + QString::fromLatin1(c.name) + u8("_EN.pdf");
        EXPECT_EQ(QFile::exists(pdf), c.printed);
        EXPECT_GT(server.requests().size(), asked) << "translated first";
        if (c.printed) {
            QProcess p;
            p.start(u8("pdftotext"), {pdf, u8("-")});
            ASSERT_TRUE(p.waitForFinished(30000));
            EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(u8("Opening prayer")));
            EXPECT_EQ(dialogs->saveSuggested, QFileInfo(pdf).fileName());
        } else {
            EXPECT_EQ(snack(), u8("No English translation — not printed"));
        }
        close();
        // Carries out pending deleteLater() calls, so that the next case does not find a print
        // button or a message from this one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace zelvora::test
