/*
 * Checks the side panel's link light and the line list from _rdbLedSpan against the state of the
 * shared research hub. A test first brings the hub into a state (files attached, lost or switched
 * off), then builds the light in a window of its own and reads its flag, tooltip, label and
 * colour. The light takes its texts when it is built or rebuilt, so the tests call rebuild after a
 * change of language or a lost file. The window has to be gone before the base fixture tears down.
 */
#include "research/research_db_panel/panel_fixture.h"

#include "support/await_task.h"
#include "support/qtry.h"
#include "ui/research/board/page/db_link_led.h"
#include "ui/research/research_db_panel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <functional>

using namespace zelvora;
using namespace zelvora::test;
using namespace zelvora::test::rdbpanel;

namespace {

class SidePanelLedTest : public PanelFixture {
  public:
    // Destroys the window, then runs three rounds of deferred deletes and events, because handling
    // one event may post another delete. Without a running event loop processEvents leaves
    // DeferredDelete events waiting, so they are sent explicitly.
    void TearDown() override {
        window.reset();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        PanelFixture::TearDown();
    }
    // A failed import is recorded as a test failure and yields a default RdbFile. ASSERT_TRUE
    // could not stand here, since it returns without a value.
    RdbFile attach(const QString& uuid, const QString& kind) {
        const QString source = researchFile(outside(uuid + ".qrvr"), uuid, kind);
        std::optional<RdbFile> f = awaitTask(hub().importFile(source), 60000);
        EXPECT_TRUE(f) << uuid.toStdString();
        return f.value_or(RdbFile{});
    }
    // A research file that was attached and then vanished from the disk.
    QString attachThenLose(const QString& uuid) {
        const RdbFile f = attach(uuid, "world");
        EXPECT_TRUE(QFile::remove(f.path));
        hub().rescan();
        return f.path;
    }
    // The returned light belongs to the window through its layout, so the pointer dies with
    // window.reset() or the next led() call. The alignment keeps the light at its own size instead
    // of stretching it over 1000 by 800, which the pixel check relies on.
    DbLinkLed* led(std::function<void()> onChanged = {}) {
        window = std::make_unique<QWidget>();
        window->resize(1000, 800);
        auto* layout = new QVBoxLayout(window.get());
        auto* l = new DbLinkLed(std::move(onChanged));
        layout->addWidget(l, 0, Qt::AlignLeft | Qt::AlignTop);
        window->show();
        return l;
    }
    static QString plain(const QString& html) { return QTextDocumentFragment::fromHtml(html).toPlainText(); }

    std::unique_ptr<QWidget> window;
};

TEST_F(SidePanelLedTest, TheLightsFourTooltipsInBothLanguages) {
    struct Case {
        const char* name;
        std::function<QString(SidePanelLedTest&)> arrange; // the path the tooltip names
        bool linked;
        QString ko;
        QString en;
    };
    // The third case attaches a docs file and the light still stays red, so that kind does not
    // count as a research DB.
    const Case cases[] = {
        {"linked", [](SidePanelLedTest& t) { return t.attach("qrv-korea", "korea").path; }, true,
         QString::fromUtf8("연동됨 — %1"), "Linked — %1"},
        {"files missing", [](SidePanelLedTest& t) { return t.attachThenLose("qrv-lost"); }, false,
         QString::fromUtf8("연동 안 됨 — 파일을 찾을 수 없음(옮겼거나 지움):\n%1\n눌러서 새 위치의 파일을 다시 여세요."),
         "Not linked — file not found (moved or deleted):\n%1\nTap to open it from the new location."},
        {"switch on, no research file", [](SidePanelLedTest& t) { t.attach("qrv-docs", "docs"); return QString(); }, false,
         QString::fromUtf8("연동 안 됨 — 열린 리서치 DB 없음. 눌러서 DB 를 여세요."),
         "Not linked — no research DB open. Tap to open one."},
        {"switch off", [](SidePanelLedTest& t) {
             t.attach("qrv-korea", "korea");
             // A research file is attached first, so the red light comes from the switch alone and
             // the tooltip speaks of the switch.
             hub().setEnabled(false);
             return QString();
         }, false, QString::fromUtf8("연동 안 됨 — 「리서치 사용」이 꺼져 있음"), "Not linked — \"Use Research\" is off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts on an empty hub of its own folder.
        const QString folder = outside(QString::fromLatin1(c.name).replace(' ', '_'));
        QDir().mkpath(folder);
        hub().init(folder);
        hub().setEnabled(true);
        const QString path = c.arrange(*this);
        DbLinkLed* l = led();
        EXPECT_EQ(l->linked(), c.linked);
        EXPECT_EQ(hub().linked(), c.linked);
        L10nService::instance().setLocaleByCode("ko");
        l->rebuild();
        // arg runs just for texts with a %1, because QString::arg warns when there is no place
        // marker to fill.
        EXPECT_EQ(l->toolTip(), c.ko.contains("%1") ? c.ko.arg(path) : c.ko);
        EXPECT_EQ(l->label(), c.linked ? QString::fromUtf8("연동됨") : QString::fromUtf8("연동 안 됨"));
        L10nService::instance().setLocaleByCode("en");
        l->rebuild();
        EXPECT_EQ(l->toolTip(), c.en.contains("%1") ? c.en.arg(path) : c.en);
        EXPECT_EQ(l->label(), c.linked ? QString("Linked") : QString("Not linked"));
        // The chip is painted in the light's colour.
        const QImage img = l->grab().toImage();
        // The grabbed image is in device pixels: 15 logical pixels from the left become column 30
        // at a ratio of 2, while height() is already in device pixels.
        const QColor centre = img.pixelColor(15 * img.devicePixelRatio(), img.height() / 2);
        // QColor::rgb returns an opaque value, so the comparison leaves alpha out.
        EXPECT_EQ(centre.rgb(), QColor::fromRgba(c.linked ? DbLinkLed::kGreen : DbLinkLed::kRed).rgb());
        if (QString(c.name) == "linked" || QString(c.name) == "files missing") {
            QCoreApplication::processEvents();
            img.save(screenshotFolder() + "/side_panel_led_" + QString(c.name).replace(' ', '_') + ".png");
        }
        window.reset();
    }
}

// No rescan is called after the removal: the rebuild itself has to bring the loss into the light
// and into hub().missing().
TEST_F(SidePanelLedTest, AFileThatVanishesTurnsTheLightRedAtTheNextBuild) {
    const RdbFile f = attach("qrv-korea", "korea");
    DbLinkLed* l = led();
    ASSERT_TRUE(l->linked());
    ASSERT_TRUE(QFile::remove(f.path));
    l->rebuild();
    EXPECT_FALSE(l->linked());
    EXPECT_EQ(hub().missing(), QStringList{f.path});
}

// Follows one press through the whole round: the manager opens inside the light's window, the
// switch changes the hub, Done is pressed, and the callback given to led() has run once. The light
// is red afterwards without a rebuild from the test.
TEST_F(SidePanelLedTest, APressOpensTheManagerAndAReportedChangeRunsTheAction) {
    attach("qrv-korea", "korea");
    int changes = 0;
    DbLinkLed* l = led([&] { ++changes; });
    ASSERT_TRUE(l->linked());
    QTest::mouseClick(l, Qt::LeftButton);
    ResearchDbPanel* panel = nullptr;
    // The condition is evaluated again on each try, so panel is looked up afresh until it exists
    // and shows.
    QTRY_VERIFY_WITH_TIMEOUT((panel = window->findChild<ResearchDbPanel*>()) && panel->isVisible(), 30000);
    // Switching research off in the manager is a change.
    auto* master = panel->findChild<QAbstractButton*>("rdbMasterSwitch");
    ASSERT_TRUE(master);
    master->click();
    QTRY_VERIFY_WITH_TIMEOUT(!hub().enabled(), 15000);
    QPushButton* done = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((done = panel->findChild<QPushButton*>("rdbDone")) && done->isVisible(), 15000);
    QTest::mouseClick(done, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(changes, 1, 30000);
    EXPECT_FALSE(l->linked());
}

TEST_F(SidePanelLedTest, TheMasterViewLinesListEachFileWithItsStateAndTheMissingOnes) {
    L10nService::instance().setLocaleByCode("en");
    const QString empty = outside("empty");
    QDir().mkpath(empty);
    hub().init(empty);
    EXPECT_EQ(plain(_rdbLedSpan()).trimmed(), QString::fromUtf8("Connected DBs\nNone"));

    hub().init(docs);
    const RdbFile on = attach("qrv-korea", "korea");
    const RdbFile off = attach("qrv-world", "world");
    hub().setOn(off.uuid(), false);
    // The switched-off file beside one that is on leaves the light green.
    EXPECT_TRUE(led()->linked());
    window.reset();
    attachThenLose("qrv-lost");
    const QString html = _rdbLedSpan();
    // Blank parts are dropped, so four lines mean the heading and one line for each of the three
    // files.
    const QStringList lines = plain(html).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << plain(html).toStdString();
    EXPECT_EQ(lines[0], "Connected DBs");
    EXPECT_TRUE(lines[1].endsWith(rdbLabel(on))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(rdbLabel(off) + " (off)")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith("lost.qrvr (missing)")) << lines[3].toStdString();
    EXPECT_TRUE(html.contains("#34d058", Qt::CaseInsensitive));
    EXPECT_TRUE(html.contains("#8a9199", Qt::CaseInsensitive));
    EXPECT_TRUE(html.contains("#e5534b", Qt::CaseInsensitive));

    L10nService::instance().setLocaleByCode("ko");
    const QStringList ko = plain(_rdbLedSpan()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(ko.size(), 4);
    EXPECT_EQ(ko[0], QString::fromUtf8("연결된 DB"));
    EXPECT_TRUE(ko[2].endsWith(QString::fromUtf8(" (꺼짐)")));
    EXPECT_TRUE(ko[3].endsWith(QString::fromUtf8("lost.qrvr (못 찾음)")));

    // Shown as the master view will show it: on a dark tooltip.
    QLabel tip;
    tip.setTextFormat(Qt::RichText);
    tip.setText(_rdbLedSpan());
    tip.setStyleSheet("background:#24292E; padding:8px;");
    tip.adjustSize();
    tip.show();
    QCoreApplication::processEvents();
    tip.grab().toImage().save(screenshotFolder() + "/side_panel_led_lines_ko.png");
}

// A file that is attached but switched off counts as not open: the tooltip is the same as with no
// research file at all.
TEST_F(SidePanelLedTest, TheOnlyResearchFileSwitchedOffTurnsTheLightRed) {
    const RdbFile f = attach("qrv-korea", "korea");
    hub().setOn(f.uuid(), false);
    DbLinkLed* l = led();
    L10nService::instance().setLocaleByCode("en");
    l->rebuild();
    EXPECT_FALSE(l->linked());
    EXPECT_EQ(l->toolTip(), "Not linked — no research DB open. Tap to open one.");
}

} // namespace
