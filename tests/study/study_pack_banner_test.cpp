/*
 * Drives a real StudyPackBanner against the fixture's local feed server and reads back what its
 * labels and buttons show. Each test first sets up the pack folder and the served manifest, then
 * calls page(), which waits for the banner's first check; later steps click the buttons and wait
 * for the banner's state to change. The filled button starts a download and the flat one repeats
 * the check. Several states are also saved as screenshots.
 */
#include "packages/library_feed/feed_fixture.h"
#include "study_fixture.h"

#include "platform/asset_bundle.h"
#include "services/study/study_pack.h"
#include "ui/study/study_pack_banner.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include "support/qtry.h"

using namespace zelvora;
using namespace zelvora::test;

namespace {

class BannerTest : public FeedFixture {
  protected:
    // The pack folder is emptied so that files from an earlier test cannot make the pack look
    // installed, and the locale is fixed because the tests compare English wording.
    void SetUp() override {
        FeedFixture::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        QDir(StudyPack::_dir()).removeRecursively();
        // Together the two files are 3145728 + 19 bytes, which the button shows as "about 3.0 MB",
        // counting 1024 * 1024 bytes to the megabyte.
        ety = serveFile("ety.json", QByteArray(3 * 1024 * 1024, 'e'), "study/word_ety.json");
        links = serveFile("links.json", R"({"t":"https://x/t"})", "study/ref_links.json");
    }
    // Returns the manifest entry that fits the served bytes. Serving and listing are separate, so
    // a test can alter the entry before it passes it to serveManifest().
    QJsonObject serveFile(const QString& name, const QByteArray& bytes, const QString& path) {
        server.routes.insert("/library/study/" + name.toUtf8(), {200, bytes, {}, true});
        return {{"path", path}, {"file", name}, {"sha256", sha(bytes)}, {"size", bytes.size()}};
    }
    void serveManifest(const QJsonArray& files, int rev) {
        server.routes.insert("/library/study/manifest.json",
                             {200, QJsonDocument(QJsonObject{{"format", "zeq-study-pack"}, {"rev", rev}, {"files", files}}).toJson(), {}, true});
    }
    // A banner on a page of its own, once its first check has ended.
    std::unique_ptr<QWidget> page(StudyPackBanner*& banner) {
        auto host = std::make_unique<QWidget>();
        host->resize(640, 90);
        auto* layout = new QVBoxLayout(host.get());
        // The host owns the banner, so the pointer handed back is good only as long as the caller
        // keeps the returned widget.
        banner = new StudyPackBanner(host.get());
        layout->addWidget(banner);
        layout->addStretch();
        host->show();
        // The spy is in place before the event loop runs again, so the end of a check that
        // finishes in the loop is not missed.
        QSignalSpy spy(banner, &StudyPackBanner::rebuilt);
        EXPECT_TRUE(spy.wait(30000));
        return host;
    }
    // Visibility is asked relative to the banner, so a button's own state can be read even while
    // the whole strip is hidden. No matching button gives an empty text.
    static QString buttonText(StudyPackBanner* b, bool flat) {
        for (QPushButton* p : b->findChildren<QPushButton*>())
            if (p->isFlat() == flat && p->isVisibleTo(b)) return p->text();
        return {};
    }
    // Labels are told apart by their place among the banner's children: the second is the
    // headline, the third this line. A label added before them in the banner would shift both
    // helpers.
    static QString line(StudyPackBanner* b) {
        const QList<QLabel*> labels = b->findChildren<QLabel*>();
        return labels.size() > 2 && labels.at(2)->isVisibleTo(b) ? labels.at(2)->text() : QString();
    }
    static QString headline(StudyPackBanner* b) { return b->findChildren<QLabel*>().at(1)->text(); }
    static void shot(QWidget* w, const QString& name) {
        QDir().mkpath(screenshotFolder());
        w->grab().save(QDir(screenshotFolder()).filePath("study_pack_banner_" + name + ".png"));
    }
    QJsonObject ety, links;
};

TEST_F(BannerTest, AFirstDownloadShowsItsProgressAndEndsHidden) {
    serveManifest({ety, links}, 1);
    StudyPackBanner* banner = nullptr;
    auto host = page(banner);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(headline(banner).contains("one-time download"));
    EXPECT_EQ(buttonText(banner, false), "Download (about 3.0 MB)");
    EXPECT_TRUE(buttonText(banner, true).isEmpty());
    shot(host.get(), "first_download");

    QList<double> progress;
    bool shotWhileRunning = false;
    // Rebuilds also happen outside a download, so those are skipped and the list holds only
    // fractions seen while it ran. No filled button may show meanwhile, which rules out a second
    // start from the strip.
    QObject::connect(banner, &StudyPackBanner::rebuilt, banner, [&] {
        if (!banner->downloading()) return;
        progress << banner->progress();
        EXPECT_TRUE(buttonText(banner, false).isEmpty());
        if (!shotWhileRunning) shot(host.get(), "downloading");
        shotWhileRunning = true;
    });
    QSignalSpy spy(banner, &StudyPackBanner::rebuilt);
    for (QPushButton* p : banner->findChildren<QPushButton*>())
        if (!p->isFlat()) p->click();
    // Not downloading is also true before the click, so the wait asks for a message as well.
    QTRY_VERIFY_WITH_TIMEOUT(!banner->downloading() && !banner->message().isEmpty(), 60000);
    EXPECT_EQ(banner->message(), "Study data downloaded");
    shot(host.get(), "finished");
    // With two samples at least, the first and last are separate readings: the start at 0 and the
    // finish at 1.
    ASSERT_GE(progress.size(), 2);
    EXPECT_EQ(progress.first(), 0.0);
    EXPECT_NEAR(progress.last(), 1.0, 1e-9);
    // The check after the download finds nothing more to do and hides the strip.
    QTRY_VERIFY_WITH_TIMEOUT(!banner->isVisible(), 60000);
    shot(host.get(), "hidden");
}

TEST_F(BannerTest, ANewerRevisionIsOfferedAsAnUpdate) {
    // The contents do not match the served digests, yet missing() is false below: presence of the
    // files is what counts, and revision 2 against 1 makes it an update.
    writeFile(QDir(StudyPack::_dir()).filePath("study/word_ety.json"), "{}");
    writeFile(QDir(StudyPack::_dir()).filePath("study/ref_links.json"), "{}");
    writeFile(QDir(StudyPack::_dir()).filePath("installed.json"), R"({"rev":1})");
    serveManifest({ety, links}, 2);
    StudyPackBanner* banner = nullptr;
    auto host = page(banner);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(headline(banner), "A new version of the study data is available");
    EXPECT_FALSE(banner->missing());
    shot(host.get(), "update");
}

TEST_F(BannerTest, OfflineWithoutTheFilesOffersCheckAgainAndAFailedFileSaysSo) {
    const RefusedPort refused;
    ASSERT_NE(refused.port(), 0);
    pointSiteAt(refused.port());
    StudyPackBanner* banner = nullptr;
    auto host = page(banner);
    EXPECT_EQ(line(banner), "Connect to the internet to download the study data");
    EXPECT_EQ(buttonText(banner, true), "Check again");
    EXPECT_TRUE(buttonText(banner, false).isEmpty());
    shot(host.get(), "offline");

    pointSiteAt(port);
    // The served bytes stay right and only the listed digest is wrong, so the transfer works and
    // the verification fails.
    QJsonObject broken = links;
    broken.insert("sha256", sha("other"));
    serveManifest({ety, broken}, 1);
    QSignalSpy spy(banner, &StudyPackBanner::rebuilt);
    for (QPushButton* p : banner->findChildren<QPushButton*>())
        if (p->isFlat()) p->click();
    // The download button needs an offer, so the second click has to wait until the repeated check
    // has brought one.
    QTRY_VERIFY_WITH_TIMEOUT(banner->offer().has_value(), 60000);
    for (QPushButton* p : banner->findChildren<QPushButton*>())
        if (!p->isFlat()) p->click();
    QTRY_VERIFY_WITH_TIMEOUT(!banner->downloading() && !banner->message().isEmpty(), 60000);
    EXPECT_EQ(banner->message(), "Could not download");
    // After a failure the same download can be started again from the strip.
    EXPECT_EQ(buttonText(banner, false), "Download (about 3.0 MB)");
    shot(host.get(), "failed");
}

TEST_F(BannerTest, WithTheFilesPresentAndNothingNewerTheStripIsHidden) {
    writeFile(QDir(StudyPack::_dir()).filePath("study/word_ety.json"), "{}");
    writeFile(QDir(StudyPack::_dir()).filePath("study/ref_links.json"), "{}");
    writeFile(QDir(StudyPack::_dir()).filePath("installed.json"), R"({"rev":4})");
    serveManifest({ety, links}, 4);
    StudyPackBanner* banner = nullptr;
    auto host = page(banner);
    EXPECT_FALSE(banner->isVisible());
    // With the files in place an unreachable server is no reason to show the strip, unlike the
    // offline test above, where they are absent.
    const RefusedPort refused;
    ASSERT_NE(refused.port(), 0);
    pointSiteAt(refused.port());
    StudyPackBanner* offline = nullptr;
    auto second = page(offline);
    EXPECT_FALSE(offline->isVisible());
}

} // namespace
