#include "tl_view_fixture.h"

#include "services/research/board/rs_card_link_store.h"
#include "support/qtry.h"
#include "ui/research/board/cards/rs_card_links.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/views/rs_board_view.h"
#include "ui/research/board/views/rs_master_view.h"
#include "ui/research/board/views/rs_spectrum_view.h"
#include "ui/research/board/views/rs_year_probe.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <nlohmann/json.hpp>

namespace zelvora::test {
namespace {

const char* kClPageBoard = R"({"stories":[{"id":"s1","title":"Walk","year":"1850"}],
 "events":[{"id":"e1","title":"Alpha","year":"1850","track":"세계 정치"},
 {"id":"e2","title":"Beta","year":"1863","track":"오케브 생애"},
 {"id":"e3","title":"Gamma","year":"1850","track":"오케브 생애"}]})";
const char* kClPageLinks = R"([{"id":"l1","a":"e1","b":"e3","memo":"The same year","ts":1},{"id":"l2","a":"e3","b":"e2","memo":"","ts":2}])";

// A page over a list store in a file, so the stored links can be read back with sqlite3 and jq.
// What a widget's paints saw of a value, read as each paint comes.
class ClPaintWatch : public QObject {
  public:
    ClPaintWatch(QWidget* widget, std::function<double()> read) : _read(std::move(read)) { widget->installEventFilter(this); }
    QList<double> seen;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) seen << _read();
        return false;
    }

  private:
    std::function<double()> _read;
};

class ClPage : public TlViewFixture {
  protected:
    void SetUp() override {
        TlViewFixture::SetUp();
        // Later years below, so the spectrum has room to scroll.
        nlohmann::ordered_json board = nlohmann::ordered_json::parse(kClPageBoard);
        for (int y = 1870; y < 1900; ++y)
            board["events"].push_back({{"id", "later" + std::to_string(y)}, {"title", "Later"}, {"year", std::to_string(y)}, {"track", "세계 정치"}});
        putList(QString::fromLatin1(ResearchStore::kBoardKey), QString::fromStdString(board.dump()));
        putList(QString::fromLatin1(kRsCardLinksKey), QString::fromUtf8(kClPageLinks));
    }
    // The shown tile of `key` with its link controls (the board's live in its zoom's scene).
    static QWidget* clShownCard(RsCardLinks* links, const QString& key) {
        pageShellDrain();
        for (RsYearProbe* p : links->_clProbes->members())
            if (p->label() == key && p->isVisible()) return p->child();
        return nullptr;
    }
    QString clJq(const QString& filter) const { return storedByCli(kRsCardLinksKey, filter); }
    QWidget* clDialog() const {
        QWidget* box = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (box = visibleIn(QStringLiteral("rsClMemoDialog"))) != nullptr; }, 15000));
        return box;
    }
};

TEST_F(ClPage, AFirstLinkOnTheBoardKeepsTheStoredLinksAndTheSpectrumDrawsThemAll) {
    TavirResearchPage* page = openPage();
    ASSERT_TRUE(page);
    RsCardLinks* links = RsCardLinks::of(page->state());
    ASSERT_EQ(page->masterView()->bodyKind(), QString("board"));
    // The board has no link area: nothing was read yet.
    EXPECT_FALSE(links->_clLoaded);

    QWidget* from = nullptr;
    QWidget* to = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((from = clShownCard(links, "e2")) && (to = clShownCard(links, "e1")), 15000);
    QTest::mouseClick(from->findChild<QAbstractButton*>(QStringLiteral("rsClLinkButton")), Qt::LeftButton);
    auto* pick = to->findChild<QWidget*>(QStringLiteral("rsClPick"));
    ASSERT_TRUE(pick && pick->isVisible());
    QTest::mouseClick(pick, Qt::LeftButton);

    QWidget* box = clDialog();
    ASSERT_NE(box, nullptr);
    box->findChild<QPlainTextEdit*>(QStringLiteral("rsClMemoField"))->setPlainText(QStringLiteral("The walk after the decree"));
    shot(QStringLiteral("cl_memo_dialog.png"));
    QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("rsClMemoSave")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(links->_clLinks->size(), 3, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(clJq(QStringLiteral("[.[] | .a + \">\" + .b + \"=\" + .memo]")),
                              QString(R"(["e1>e3=The same year","e3>e2=","e2>e1=The walk after the decree"])"), 15000);
    EXPECT_EQ(clJq(QStringLiteral("[.[] | keys_unsorted] | unique")), QString(R"([["id","a","b","memo","ts"]])"));
    EXPECT_EQ(clJq(QStringLiteral("[.[] | (.ts | type), (.id | type)] | unique")), QString(R"(["number","string"])"));

    QTest::mouseClick(visibleIn<QToolButton>(QStringLiteral("rsMvMode-spectrum")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(page->masterView()->bodyKind(), QString("spectrum"), 15000);
    auto* spectrum = visibleIn<RsSpectrumView>(QStringLiteral("rsSpectrum"));
    ASSERT_NE(spectrum, nullptr);
    EXPECT_EQ(links->_clArea(), spectrum->linkArea());
    QTRY_VERIFY_WITH_TIMEOUT(links->_clRects->contains("e1") && links->_clRects->contains("e2") && links->_clRects->contains("e3"), 15000);
    auto* labels = spectrum->linkArea()->findChild<QWidget*>(QStringLiteral("rsClLabels"));
    ASSERT_NE(labels, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(labels->property("rsClLabelTexts").toStringList(),
                              (QStringList{"The same year", QStringLiteral("＋ Note"), "The walk after the\ndecree"}), 15000);
    // The lines lie over the tiles and under the anchor marker.
    const QObjectList& order = spectrum->linkArea()->children();
    EXPECT_LT(order.indexOf(spectrum->list()), order.indexOf(labels));
    EXPECT_LT(order.indexOf(labels), order.indexOf(spectrum->marker()));
    shot(QStringLiteral("cl_spectrum_links.png"));

    // A scroll moves the cards in the area, and the ends follow in the same frame: every paint
    // of the lines after the scroll draws them where the cards now stand, none a step behind.
    QWidget* lines = spectrum->linkArea()->findChild<QWidget*>(QStringLiteral("rsClLines"));
    ASSERT_NE(lines, nullptr);
    ClPaintWatch watch(lines, [&] { return links->_clRects->value("e2").top(); });
    const QRectF before = links->_clRects->value("e2");
    spectrum->list()->setOffset(spectrum->list()->offset() + 40);
    QTRY_VERIFY_WITH_TIMEOUT(links->_clRects->value("e2").top() < before.top() && !watch.seen.isEmpty(), 15000);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const double now = links->_clRects->value("e2").top();
    for (const double top : std::as_const(watch.seen)) EXPECT_EQ(top, now);
}

} // namespace
} // namespace zelvora::test
