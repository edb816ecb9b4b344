#include "agenda/agenda_lists/minutes_kit_fixture.h"

#include "platform/font_asset.h"
#include "platform/plugin_registry.h"
#include "support/fake_file_dialogs.h"
#include "support/temp_home.h"
#include "ui/agenda/minutes_kit/minutes_bar.h"
#include "ui/common/feedback/timed_snack_bar.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

namespace zelvora::test {
namespace {

// The print chip over a bar whose texts and translation the test holds.
class Print : public MinutesKitFixture {
  protected:
    void SetUp() override {
        MinutesKitFixture::SetUp();
        dialogs = &FakeFileDialogs::install();
        MinutesBarInputs in;
        in.docId = u8("p1");
        in.titleOf = [] { return u8("회의록_성력-182-03"); };
        in.insertText = [](const QString&) {};
        in.insertStyled = [](const QString&, const QString&, const QString&, const QStringList&) {};
        in.isEnglish = [] { return false; };
        in.texts = [this] { return std::make_pair(ko, en); };
        in.translateToEn = [this]() -> QCoro::Task<> {
            ++translations;
            en = translated;
            co_return;
        };
        bar = new MinutesBar(std::move(in), window.get());
        bar->show();
    }
    void TearDown() override {
        setFontFileSourceForTests(nullptr);
        PluginRegistry::instance().clear();
        MinutesKitFixture::TearDown();
    }
    // Picks `mode` on the sheet and waits for the tool to end.
    void print(const char* mode) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QSignalSpy ended(bar, &MinutesBar::toolEnded);
        click(u8("minutesChip_9"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<QWidget*>(u8("minutesPrint_") + QLatin1String(mode)) != nullptr; }, 5000));
        click(u8("minutesPrint_") + QLatin1String(mode));
        ASSERT_TRUE(ended.count() > 0 || ended.wait(60000)) << mode;
    }
    QString snack() const {
        const QList<TimedSnackBar*> bars = window->findChildren<TimedSnackBar*>();
        return bars.isEmpty() ? QString() : bars.last()->message();
    }
    QStringList exports() const {
        return QDir(home.documents() + u8("/Exports")).entryList(QDir::Files);
    }

    TempHome home;
    FakeFileDialogs* dialogs = nullptr;
    MinutesBar* bar = nullptr;
    QString ko = u8("개회"), en, translated;
    int translations = 0;
};

TEST_F(Print, TheTranslationRunsOnlyWhenAnEnglishPrintLacksItsText) {
    struct Case {
        const char* mode;
        const char* en;
        int translations;
    };
    const Case cases[] = {{"ko", "", 0}, {"en", "", 1}, {"both", "", 1}, {"en", "Opening", 0}, {"both", "  ", 1}};
    for (const Case& c : cases) {
        en = QString::fromUtf8(c.en);
        translated = u8("Opening (translated)");
        translations = 0;
        dialogs->saveAnswer = home.path() + u8("/chosen.pdf");
        QFile::remove(dialogs->saveAnswer);
        print(c.mode);
        EXPECT_EQ(translations, c.translations) << c.mode << " '" << c.en << "'";
        EXPECT_EQ(dialogs->saveSuggested, u8("회의록_성력-182-03_") + QString::fromLatin1(c.mode).toUpper() + u8(".pdf"));
        EXPECT_TRUE(QFile::exists(dialogs->saveAnswer)) << c.mode << ": copied where chosen";
        EXPECT_EQ(bar->lastPdf(), home.documents() + u8("/Exports/") + dialogs->saveSuggested);
    }
}

TEST_F(Print, AnEmptyTranslationPrintsNothingAndSaysSo) {
    for (const char* lang : {"en", "ko"}) {
        l10n().setLocaleByCode(QString::fromLatin1(lang));
        en.clear();
        translated = u8("   ");
        print("both");
        EXPECT_EQ(snack(), QLatin1String(lang) == QLatin1String("ko") ? u8("영문 번역이 없어 인쇄하지 않았습니다") : u8("No English translation — not printed"));
        EXPECT_TRUE(exports().isEmpty());
        EXPECT_EQ(dialogs->saveAsked, 0);
    }
}

TEST_F(Print, AFontThatCannotBeHadIsReportedAndNoSaveDialogOpens) {
    setFontFileSourceForTests([](const QString&) { return std::optional<QByteArray>(); });
    print("ko");
    EXPECT_TRUE(snack().startsWith(u8("PDF: "))) << snack().toStdString();
    EXPECT_EQ(dialogs->saveAsked, 0);
    EXPECT_TRUE(exports().isEmpty());
}

TEST_F(Print, ACancelledSaveLeavesThePdfInExports) {
    dialogs->saveAnswer.clear();
    print("ko");
    EXPECT_EQ(dialogs->saveAsked, 1);
    EXPECT_EQ(exports(), QStringList{u8("회의록_성력-182-03_KO.pdf")});
}

} // namespace
} // namespace zelvora::test
