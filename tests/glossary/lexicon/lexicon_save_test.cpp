/*
 * Tests how the path of an external copy is formed and how saving one runs from the dialog to the
 * hub. lexSavePath settles the ending, lexSuggestedName gives the name to offer, and
 * lexSaveExternal is run with a faked file dialog, whose saveAnswer must be set before the call.
 */
#include "lexicon_fixture.h"

#include "support/fake_file_dialogs.h"
#include "ui/glossary/lexicon_save.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::lextest;

TEST(LexiconSave, ChosenPathsEndInOneQrvl) {
    struct Case {
        const char* chosen;
        const char* saved;
    };
    // Repeated endings shrink to one whatever their case, while a single ".QRVL" keeps its
    // capitals. Another ending such as ".txt" counts as part of the name.
    for (const Case c : {Case{"/x/a", "/x/a.qrvl"}, Case{"/x/a.qrvl", "/x/a.qrvl"}, Case{"/x/a.QRVL", "/x/a.QRVL"},
                         Case{"/x/a.qrvl.qrvl", "/x/a.qrvl"}, Case{"/x/a.qrvl.QRVL.qrvl", "/x/a.qrvl"},
                         Case{"/x/a.txt", "/x/a.txt.qrvl"}})
        EXPECT_EQ(lexSavePath(QString::fromUtf8(c.chosen)), QString::fromUtf8(c.saved)) << c.chosen;
}

TEST(LexiconSave, SuggestedNames) {
    LexFile f;
    f.role = QStringLiteral("translit");
    f.lang = QStringLiteral("ko");
    // Without an earlier copy the name is built from role and language, "ko" becoming "KR"; with
    // one, its file name is offered again without the ending.
    EXPECT_EQ(lexSuggestedName(f, QString()), QStringLiteral("QRV_Tavir_Translit_KR"));
    EXPECT_EQ(lexSuggestedName(f, QStringLiteral("/usb/Mine.QRVL")), QStringLiteral("Mine"));
}

TEST(LexiconSave, SavesWhereTheUserPicks) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    LexAssets none(QByteArray("{}"));
    const QString b = home() + QStringLiteral("/save");
    makeLex(hubDir(b) + QStringLiteral("/G.qrvl"), ident(QStringLiteral("sv"), QStringLiteral("5"), QStringLiteral("glossary"), QStringLiteral("en")));
    initHub(b);
    const LexFile f = LexiconDb::instance().files().value(0);
    test::FakeFileDialogs& dialogs = test::FakeFileDialogs::install();
    QWidget screen;
    screen.show();

    dialogs.saveAnswer.clear();  // cancelled: nothing saved
    test::awaitTask(lexSaveExternal(&screen, f));
    EXPECT_EQ(dialogs.saveAsked, 1);
    EXPECT_EQ(dialogs.saveSuggested, QStringLiteral("QRV_Tavir_Glossary_EN"));
    EXPECT_EQ(dialogs.saveTitle, QStringLiteral("Save external DB"));
    EXPECT_FALSE(LexiconDb::instance().ext().contains(QStringLiteral("sv")));

    QDir().mkpath(b + QStringLiteral("/usb"));
    dialogs.saveAnswer = b + QStringLiteral("/usb/Copy.qrvl.qrvl");
    test::awaitTask(lexSaveExternal(&screen, f), 20000);
    // The hub keeps the path with native separators, so the expected one is converted before
    // comparing.
    const QString saved = QDir::toNativeSeparators(b + QStringLiteral("/usb/Copy.qrvl"));
    EXPECT_EQ(LexiconDb::instance().ext().value(QStringLiteral("sv")), saved);
    EXPECT_EQ(LexiconDb::_read(saved).value_or(LexFile{}).version, QStringLiteral("5"));

    // The next save starts where the copy is.
    dialogs.saveAnswer = b + QStringLiteral("/Databases/Research_DB/x");
    test::awaitTask(lexSaveExternal(&screen, f), 20000);
    EXPECT_EQ(dialogs.saveSuggested, QDir(b + QStringLiteral("/usb")).filePath(QStringLiteral("Copy")));
    // The second answer was not taken over: ext still names the first copy.
    EXPECT_EQ(LexiconDb::instance().ext().value(QStringLiteral("sv")), saved);
    PluginRegistry::instance().clear();
}
