/*
 * Checks the about page: its privacy text for each network mode, the sections that do not follow
 * the language, the icon fallback and the list of licences. Some tests reach the page through the
 * settings sheet, so that the mode travels from the backend through the sheet into the last
 * paragraph; others construct the page or call its static text function directly. Locale, asset
 * folder and backend are shared by the whole process, so a test has to set them before the page
 * that depends on them is built.
 */
#include "settings_sheet_fixture.h"

#include "platform/asset_bundle.h"
#include "ui/common/licence_registry.h"
#include "ui/settings/about_license_screen.h"
#include "ui/settings/open_source_licences_page.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

class AboutPage : public SettingsSheetFixture {
  protected:
    // An empty netMode leaves the backend that SetUp connected, which has no functions. The result
    // is null when the page does not appear in time, so callers assert on it before use.
    AboutLicenseScreen* openAbout(const std::optional<QString>& netMode) {
        if (netMode) {
            // The closure outlives this call and is run later, when netMode may refer to a
            // temporary that is gone, so it holds its own copy.
            const QString mode = *netMode;
            SettingsNetMode::connectBackend({[mode]() -> QCoro::Task<QString> { co_return mode; },
                                             [](QString) -> QCoro::Task<> { co_return; }});
        }
        // Comes after connectBackend, because opening the sheet is what starts reading the mode.
        openSheet();
        click(sheet()->row(QStringLiteral("about")));
        // The page is not on top as soon as the click returns, so the navigator is asked again
        // until it is, for up to 15 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return qobject_cast<AboutLicenseScreen*>(nav->top()) != nullptr; }, 15000));
        return qobject_cast<AboutLicenseScreen*>(nav->top());
    }
};

// The full Korean wording for the local mode. It is compared as a whole, so a change of one
// character on the page has to be made here too.
const QString kLocalKo = QStringLiteral(
    "앱의 자료(일지·메모·사진·연락처·메일)는 이 기기 안에만 저장됩니다. 개발자는 아무 정보도 모으지 않습니다. EI 기능은 "
    "사용자가 직접 넣은 EI 서비스 키로, 사용자가 보낸 글만 그 서비스로 보냅니다. 기기 동기화는 같은 Wi-Fi나 블루투스로 "
    "내 기기끼리만 주고받습니다.");

TEST_F(AboutPage, PrivacyPromisesLocalDataOnlyWhileSyncStaysNearby) {
    AboutLicenseScreen* about = openAbout(QStringLiteral("local"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->titleText(), QStringLiteral("정보 · 라이선스"));
    // Stops the test on a wrong count, so last() below is not called on an empty list.
    ASSERT_EQ(about->headings().size(), 6);
    EXPECT_EQ(about->headings().last(), QStringLiteral("개인정보"));
    EXPECT_EQ(about->paragraphs().last(), kLocalKo);
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("aboutPrivacy"))->text(), kLocalKo);
}

// The static text function is tried in both languages first, then one relay mode is followed
// through the real page.
TEST_F(AboutPage, PrivacyNamesTheCloudRelayWhenARelayModeIsChosen) {
    for (const char* lang : {"ko", "en"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        const QString local = AboutLicenseScreen::privacyText(QStringLiteral("local"));
        // Proves that the local text does contain the phrase; without this, the search for its
        // absence further down could pass for a phrase that is never used.
        EXPECT_TRUE(local.contains(lang == QLatin1String("ko") ? QStringLiteral("이 기기 안에만") : QStringLiteral("stays on this device")));
        const std::pair<const char*, const char*> modes[] = {
            {"wifi", "aboutPrivacyRelayWifi"}, {"cell_text", "aboutPrivacyRelayCellText"}, {"cell_all", "aboutPrivacyRelayCellAll"}};
        for (const auto& [mode, detail] : modes) {
            const QString text = AboutLicenseScreen::privacyText(QString::fromLatin1(mode));
            EXPECT_NE(text, local) << lang << mode;
            EXPECT_TRUE(text.contains(tr(detail))) << lang << mode;
            // Looks for the phrases of both languages whatever the current one is, so a promise
            // left over in the other language is found as well.
            EXPECT_FALSE(text.contains(QStringLiteral("이 기기 안에만")) || text.contains(QStringLiteral("stays on this device")) ||
                         text.contains(QStringLiteral("only between your own devices")) ||
                         text.contains(QStringLiteral("내 기기끼리만")))
                << lang << mode;
        }
    }
    // The loop ends in English; the page and the expected text below are then both produced in
    // Korean.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    AboutLicenseScreen* about = openAbout(QStringLiteral("cell_all"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->paragraphs().last(), AboutLicenseScreen::privacyText(QStringLiteral("cell_all")));
}

// The backend keeps answering "wifi" and discards what is written to it. Only a page that takes
// the mode from the sheet can show the local text; one that read the backend again would show the
// relay text.
TEST_F(AboutPage, TheAboutRowUsesTheModeTheSheetAlreadyRead) {
    SettingsNetMode::connectBackend({[]() -> QCoro::Task<QString> { co_return QStringLiteral("wifi"); },
                                     [](QString) -> QCoro::Task<> { co_return; }});
    openSheet();
    // The click on "local" has to come after the first read has finished, so that the late answer
    // cannot replace the choice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->state().netMode.has_value(); }, 15000));
    click(sheet()->netRadio(QStringLiteral("local")));
    click(sheet()->row(QStringLiteral("about")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<AboutLicenseScreen*>(nav->top()) != nullptr; }, 15000));
    EXPECT_EQ(qobject_cast<AboutLicenseScreen*>(nav->top())->paragraphs().last(), kLocalKo);
}

TEST_F(AboutPage, DedicationMapsAndFontsReadTheSameInEveryLanguage) {
    // Builds a new page on each call, so its texts follow the language set at that moment. The
    // tuple holds copies of the strings, which stay valid after the page is destroyed.
    const auto texts = [] {
        AboutLicenseScreen about;
        return std::make_tuple(about.findChild<QLabel*>(QStringLiteral("aboutDedication"))->text(),
                               about.paragraphs()[3], about.paragraphs()[4], about.headings()[0]);
    };
    const auto ko = texts();
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    const auto en = texts();
    EXPECT_EQ(std::get<0>(ko), std::get<0>(en));
    EXPECT_TRUE(std::get<0>(en).endsWith(QStringLiteral("— Vesk")));
    EXPECT_EQ(std::get<1>(ko), std::get<1>(en));
    EXPECT_EQ(std::get<1>(en), QStringLiteral("© OpenStreetMap contributors (https://www.openstreetmap.org/copyright) · ODbL"));
    EXPECT_EQ(std::get<2>(ko), std::get<2>(en));
    // The first heading does differ between the languages, which shows that the switch took effect
    // and the equal texts above are not just two Korean pages.
    EXPECT_EQ(std::get<3>(ko), QStringLiteral("비공식 앱 안내"));
    EXPECT_EQ(std::get<3>(en), QStringLiteral("Unofficial app"));
}

// The first page, built with the normal assets, shows that the icon can load at all; the second is
// built while the asset folder is an empty directory.
TEST_F(AboutPage, AMissingIconLeavesAnEmptySquare) {
    {
        AboutLicenseScreen about;
        EXPECT_TRUE(about.iconLoaded());
    }
    const QString assets = AssetBundle::rootFolder();
    QTemporaryDir empty;
    AssetBundle::setRootFolderForTests(empty.path());
    AboutLicenseScreen about;
    // The folder is put back before the checks. The icon still counts as missing, because the page
    // looks for it while it is being constructed.
    AssetBundle::setRootFolderForTests(assets);
    EXPECT_FALSE(about.iconLoaded());
    // The box keeps its 56 by 56 size without a picture, so the rest of the page does not move.
    EXPECT_EQ(about.iconBox()->size(), QSize(56, 56));
    EXPECT_EQ(about.headings().size(), 6);
}

TEST_F(AboutPage, TheLicenceButtonListsTheBundledLibrariesAndTheRegistry) {
    // Registered before the licences page is opened, so the page can include it when it fills its
    // list.
    LicenceRegistry::instance().addCollector([] { return LicenceEntry{QStringLiteral("Test fonts"), QStringLiteral("OFL text")}; });
    AboutLicenseScreen* about = openAbout(std::nullopt);
    ASSERT_NE(about, nullptr);
    click(about->licencesButton());
    auto* page = qobject_cast<OpenSourceLicencesPage*>(nav->top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("licencesAppName"))->text(), QStringLiteral("Zelvora"));
    QStringList names;
    // Names are collected in row order, so an index in this list is also the row to select in the
    // widget.
    for (int i = 0; i < page->packageList()->count(); ++i) names << page->packageList()->item(i)->text();
    for (const char* expected : {"QCoro", "SQLite", "OpenSSL 3", "libzip", "Test fonts"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(expected))) << expected;
    page->packageList()->setCurrentRow(int(names.indexOf(QStringLiteral("OpenSSL 3"))));
    EXPECT_TRUE(page->licenceText()->toPlainText().contains(QStringLiteral("Apache License")));
    page->packageList()->setCurrentRow(int(names.indexOf(QStringLiteral("Test fonts"))));
    // An exact match: no text of the library selected before may remain.
    EXPECT_EQ(page->licenceText()->toPlainText(), QStringLiteral("OFL text"));
    click(page->backButton());
    // Compares pointers: going back has to uncover the same page object, not a new one.
    EXPECT_EQ(nav->top(), about);
}

// Saves a picture for people to look at. Nothing compares it; the test fails only if the page does
// not open or the file cannot be written.
TEST_F(AboutPage, PictureOfThePage) {
    AboutLicenseScreen* about = openAbout(QStringLiteral("wifi"));
    ASSERT_NE(about, nullptr);
    drainEvents();
    // Saving a pixmap does not create missing folders, so the folder is made first.
    QDir().mkpath(screenshotFolder());
    EXPECT_TRUE(root->grab().save(screenshotFolder() + QStringLiteral("/about-page.png")));
}

} // namespace
} // namespace zelvora::test
