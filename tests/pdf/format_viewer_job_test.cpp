/*
 * Runs whole translation jobs from the viewer page, with a local server in place of the AI. The
 * fixture writes a PDF and its map to a temporary folder, pushes the page onto a navigator in a
 * real window, and the tests then click its buttons and read the page's fields, the pane's cells
 * and the map. The job belongs to a service shared by the whole process, not to the page, so a
 * test that leaves one running must end it before the window and the server go. Jobs and dialogs
 * advance through the event loop, which is why the checks stand behind qWaitFor.
 */
#include "ai/ai_road/ai_road_fixture.h"
#include "pdf_outline_tree.h"
#include "services/pdf/pdf_format_translate_job.h"
#include "services/pdf/pdf_layout_map_service.h"
#include "support/desk_frame.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/desk/desk_navigator.h"
#include "ui/pdf/batch_cost_dialog.h"
#include "ui/pdf/pdf_format_block_pane.h"
#include "ui/pdf/pdf_format_tune_dialog.h"
#include "ui/pdf/pdf_format_viewer_page.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace zelvora;
using namespace zelvora::pdftest;
using namespace zelvora::test;

namespace {

// Milliseconds. This is a limit for work that hangs: qWaitFor returns as soon as its condition
// holds.
constexpr int kFjWait = 20000;

// The viewer over a map of known blocks, with the AI on the stand-in server: every request is
// answered with "번역 " and the text it carried.
class FormatViewerJob : public AiRoadTest {
  protected:
    void SetUp() override {
        AiRoadTest::SetUp();
        // Only the last 20 characters are echoed, so a longer text comes back cut. The tests check
        // that a translation is there, not its full wording.
        server.fallback = [](const LocalAiServer::Request& r) {
            return LocalAiServer::chat(QStringLiteral("번역 ") + LocalAiServer::messageContent(r, 1).right(20));
        };
    }
    void TearDown() override {
        // Cancel comes before the release. A cancelled job still finishes the block in flight, so
        // while its request is held it cannot end, and released first it could go on to further
        // blocks.
        if (PdfFormatTranslateJobService::instance().running()) {
            PdfFormatTranslateJobService::instance().cancel();
            server.setHolding(false);
            server.release();
            EXPECT_TRUE(QTest::qWaitFor([] { return !PdfFormatTranslateJobService::instance().running(); }, kFjWait))
                << "the cancelled job did not end";
        }
        // The page goes while the server and the temporary folder still exist. Deletions posted
        // with deleteLater are run by hand, since no event loop turns between here and the next
        // test.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AiRoadTest::TearDown();
    }

    PdfFormatViewerPage* open(int pages, const PdfLayoutJson& map) {
        OutlinePdf pdf;
        pdf.pages = pages;
        path = dir.filePath(QStringLiteral("job.pdf"));
        EXPECT_TRUE(pdf.write(path));
        // The map is in place before the page opens, so the page loads these known blocks instead
        // of building a map from the PDF.
        QFile f(PdfLayoutMapService::mapPathFor(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(map.dump()));
        f.close();
        auto* homePage = new QWidget;
        nav = new DeskNavigator(homePage);
        window = showWindowed(nav, QSize(1300, 760), true);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        page = new PdfFormatViewerPage(path, QStringLiteral("Guide"));
        (void)nav->push(page);
        // Waits for both the map and the image of the first page, so that a test starts from a
        // page at rest.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->_loading && page->_imagePage == 0; }, kFjWait));
        return page;
    }
    // Makes one page per inner list, each entry being a font size and a text. Blocks are 30 high
    // and start 45 apart, at y 30, 75, 120 and so on, so neighbours keep a gap of 15 and never
    // overlap.
    static PdfLayoutJson blocksMap(const QList<QList<std::pair<double, std::string>>>& pages) {
        PdfLayoutJson m = {{"v", 7}, {"src", "job.pdf"}, {"pages", PdfLayoutJson::array()}};
        for (const auto& texts : pages) {
            PdfLayoutJson blocks = PdfLayoutJson::array();
            double y = 30;
            for (const auto& [fs, t] : texts) {
                blocks.push_back({{"x", 30.0}, {"y", y}, {"w", 300.0}, {"h", 30.0}, {"fs", fs}, {"ind", 0.0}, {"t", t}});
                y += 45;
            }
            m["pages"].push_back({{"w", 400.0}, {"h", 500.0}, {"blocks", blocks}});
        }
        return m;
    }
    // A name that no widget has counts as hidden, and so does a widget whose parent is hidden.
    bool shown(const char* name) const {
        auto* w = page->findChild<QWidget*>(QString::fromLatin1(name));
        return w && w->isVisible();
    }
    // Reads the map the page itself holds, with page and block counted from 0. The tests take an
    // empty result as not yet translated.
    QString tr(int p, int b) const { return PdfLayoutMapService::text((*page->_map)["pages"][p]["blocks"][b], "tr"); }

    QTemporaryDir dir;
    QString path;
    TempHome home;
    std::unique_ptr<QWidget> window;
    DeskNavigator* nav = nullptr;
    PdfFormatViewerPage* page = nullptr;
};

} // namespace

TEST_F(FormatViewerJob, TranslatePageShowsProgressAndAStopLetsTheBlockInFlightFinish) {
    open(1, blocksMap({{{12, "The first block of text."}, {12, "The second block of text."}, {12, "The third block of text."}}}));
    page->_glossary = false;
    // Starts on the source view, so that the check after the click proves that translating
    // switches it off.
    page->_showOriginal = true;
    EXPECT_TRUE(shown("pfvBtnTranslate"));
    EXPECT_FALSE(shown("pfvJobStop"));

    // The first request stays unanswered, which keeps the job on block 0 while the buttons and the
    // second page are looked at.
    server.setHolding(true);
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("pfvBtnTranslate")), Qt::LeftButton);
    EXPECT_FALSE(page->_showOriginal) << "translating shows the translations";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, kFjWait));
    EXPECT_TRUE(PdfFormatTranslateJobService::instance().runningFor(path));
    EXPECT_TRUE(shown("pfvJobStop"));
    EXPECT_TRUE(shown("pfvJobProgress"));
    for (const char* hidden : {"pfvBtnTranslate", "pfvTune", "pfvBtnTranslateAll"}) EXPECT_FALSE(shown(hidden)) << hidden;

    // A page opened now for the same file joins the job: its map, target and glossary flag.
    {
        PdfFormatViewerPage second(path, QStringLiteral("Again"));
        second.resize(1000, 600);
        second.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !second._loading; }, kFjWait));
        // Compares addresses: both pages hold the same map object, not equal copies, so what the
        // job writes reaches both.
        EXPECT_EQ(second._map.get(), page->_map.get());
        EXPECT_EQ(second._tgt, page->_tgt);
        EXPECT_FALSE(second._glossary);
        EXPECT_TRUE(second.findChild<QToolButton*>(QStringLiteral("pfvJobStop"))->isVisible());
    }

    // Stop while the first block's request waits: that block is still written, then the job ends.
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("pfvJobStop")), Qt::LeftButton);
    // The stop is clicked before the release. The other way round, the job could have begun the
    // second block, and the check that it is empty would fail at random.
    server.setHolding(false);
    server.release();
    ASSERT_TRUE(QTest::qWaitFor([] { return !PdfFormatTranslateJobService::instance().running(); }, kFjWait));
    EXPECT_FALSE(tr(0, 0).isEmpty());
    EXPECT_TRUE(tr(0, 1).isEmpty());
    EXPECT_TRUE(tr(0, 2).isEmpty());
    EXPECT_EQ(page->blockPane()->cells()[0].color.rgba(), PdfFormatBlockPane::kTranslated);
    EXPECT_EQ(page->blockPane()->cells()[0].text, tr(0, 0));
    EXPECT_EQ(page->blockPane()->cells()[1].color.rgba(), PdfFormatBlockPane::kSource);
    EXPECT_TRUE(shown("pfvBtnTranslate"));
    EXPECT_FALSE(shown("pfvJobStop"));
    EXPECT_FALSE(shown("pfvJobProgress"));

    // The page runs again over what is left, with its progress on the bar while it goes.
    bool sawProgress = false;
    // The page is rebuilt many times during a run. Only a rebuild with the bar visible and its
    // text at page 1 of 1 is taken, and nothing more is done once a picture is saved.
    QObject::connect(page, &PdfFormatViewerPage::rebuilt, page, [&] {
        if (sawProgress || !shown("pfvJobProgress")) return;
        const QString text = page->findChild<QLabel*>(QStringLiteral("pfvJobProgress"))->text();
        if (!text.startsWith(QStringLiteral("1/1p"))) return;
        // A new label text only posts a layout request. It is handled here, or the picture would
        // show the bar laid out for the old text.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        sawProgress = window->grab().save(screenshotFolder() + QStringLiteral("/pdf_format_translating.png"));
        EXPECT_FALSE(text.contains(QLatin1Char('\n'))) << "the bar shows the first line";
    });
    bool done = false;
    QCoro::connect(page->_translatePage(), page, [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kFjWait));
    EXPECT_TRUE(sawProgress);
    for (int b = 0; b < 3; ++b) EXPECT_FALSE(tr(0, b).isEmpty()) << b;
    // Saves are written on the map's worker, in order: once they settle the file holds the block.
    awaitTask(pdfLayoutMapService().settled(), kFjWait);
    // Reads the file again rather than the page's map, which shows that the last block's
    // translation reached the disk under the target's code.
    EXPECT_EQ((*PdfLayoutMapService::loadMap(path))["pages"][0]["blocks"][2]["trLang"], page->_tgt->code.toStdString());
}

TEST_F(FormatViewerJob, TranslateAllAsksTheTuneDialogAndTheEstimateFirst) {
    open(2, blocksMap({{{12, "A first page block."}, {5, "tiny"}}, {{12, "A second page block."}}}));
    page->_glossary = false;
    // The declined round goes first, so that the confirmed one still finds a map without
    // translations.
    for (bool confirm : {false, true}) {
        const int asked = int(server.requests().size());
        bool done = false;
        QCoro::connect(page->_translateAll(), page, [&] { done = true; });
        PdfFormatTuneDialog* tune = nullptr;
        // Finding the dialog is not enough: one closed in the round before may still await its
        // deletion, so the wait is for a visible one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (tune = window->findChild<PdfFormatTuneDialog*>()) && tune->isVisible(); }, kFjWait));
        EXPECT_EQ(tune->mainButton()->text(), l10n().tr(QStringLiteral("pfvTuneStart")));
        tune->mainButton()->click();
        BatchCostDialog* cost = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (cost = window->findChild<BatchCostDialog*>()) && cost->isVisible(); }, kFjWait));
        // Two translatable blocks: the tiny one is not counted.
        EXPECT_TRUE(cost->findChild<QLabel*>(QStringLiteral("batchCostBody"))->text().contains(QStringLiteral("2")));
        (confirm ? cost->startButton() : cost->cancelButton())->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kFjWait));
        EXPECT_FALSE(PdfFormatTranslateJobService::instance().running());
        if (!confirm) EXPECT_EQ(server.requests().size(), asked) << "declining the estimate sends nothing";
        else EXPECT_GT(server.requests().size(), asked);
    }
    EXPECT_FALSE(tr(0, 0).isEmpty());
    EXPECT_TRUE(tr(0, 1).isEmpty()) << "tiny print is skipped";
    EXPECT_FALSE(tr(1, 0).isEmpty());
}
