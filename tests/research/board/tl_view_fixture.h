/*
 * Sets up a timeline on a real database file for the view tests and offers the tools to feed, find
 * and check it. Text from boardOf goes through openTimeline into the list store, then the page is
 * opened and the view is built over the store's events and stories. After that a test looks at the
 * returned view, or has storedByCli read the file from outside the process. The view lives in
 * tlWindow, so its pointer holds only until the next openTimeline or TearDown.
 */
#pragma once

#include "page_shell_fixture.h"

#include "db/database.h"
#include "services/research/board/research_cells.h"
#include "services/research/board/research_periods.h"
#include "ui/research/board/views/rs_hscroll_view.h"
#include "ui/research/board/views/rs_timeline_view.h"
#include "ui/research/board/views/rs_tl_order.h"

#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>

namespace zelvora::test {

// A research page over a list store in a file (so sqlite3 reads what the timeline wrote) and the
// timeline in a window of its own, as section 2 shows it.
class TlViewFixture : public PageShellFixture {
  protected:
    void SetUp() override {
        PageShellFixture::SetUp();
        listPath = docs + QStringLiteral("/lists.sqlite");
        _fileDb = std::make_unique<AppDatabase>(Database::openFile(listPath));
        listDbSyncService().ensureTableAndReload(*_fileDb);
        // The grade sort lives outside the fixture and would carry over from one test to the next,
        // so it is cleared before and after.
        rsGradeSort() = false;
    }
    void TearDown() override {
        // The view was built on the page, so its window goes before the base fixture takes its own
        // things down.
        tlWindow.reset();
        PageShellFixture::TearDown();
        rsGradeSort() = false;
    }

    // The texts are bare pointers that must stay valid until boardOf has copied them.
    struct Ev {
        const char* track;
        const char* year;
        int grade = 0;
        const char* mon = "";
    };
    static QString boardOf(const std::vector<Ev>& events) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        int n = 0;
        for (const Ev& e : events) {
            // The id counts from 0 and the title from 1, as n moves on between them: tl0 is titled
            // "사건 1".
            ResearchEvent card(QStringLiteral("tl%1").arg(n++), QString(), QString::fromUtf8(e.track));
            card.year = QString::fromUtf8(e.year);
            card.mon = QString::fromUtf8(e.mon);
            card.title = QStringLiteral("사건 %1").arg(n);
            rsSetGrade(card, e.grade);
            list.push_back(card.toJson());
        }
        nlohmann::ordered_json doc = {{"stories", nlohmann::ordered_json::array()}, {"events", list}};
        return QString::fromStdString(doc.dump());
    }

    // A page over that board, then the timeline beside it.
    RsTimelineView* openTimeline(const QString& board, QSize size = QSize(1400, 900), const std::function<void()>& beforeView = {}) {
        tlWindow.reset();
        // An empty board text keeps what the store already holds, which lets a test open the
        // timeline again on the same data.
        if (!board.isEmpty()) putList(QString::fromLatin1(ResearchStore::kBoardKey), board);
        page = openPage();
        // Runs when the page exists but the view does not, so state set here is in place for the
        // first build.
        if (beforeView) beforeView();
        tlWindow = std::make_unique<QWidget>();
        tlWindow->resize(size);
        auto* layout = new QVBoxLayout(tlWindow.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new RsTimelineView(page, researchStore().events, researchStore().stories);
        layout->addWidget(view);
        tlWindow->show();
        pageShellDrain();
        return view;
    }

    // The scrolling copy of a pinned piece (not the pinned strip's).
    template <typename T> static T* unpinned(QWidget* root, const QString& name) {
        for (T* w : root->findChildren<T*>(name))
            if (!w->parentWidget() || w->parentWidget()->objectName() != QLatin1String("rsPinStrip")) return w;
        return nullptr;
    }

    // The stored value of `key` as sqlite3 and jq (through `filter`) read it from the file, compact.
    QString storedByCli(const char* key, const QString& filter = QStringLiteral(".")) const {
        QProcess sql;
        sql.start(QStringLiteral("sqlite3"), {listPath, QStringLiteral("SELECT v FROM app_lists WHERE k = '%1'").arg(QLatin1String(key))});
        EXPECT_TRUE(sql.waitForFinished(30000));
        QProcess jq;
        jq.start(QStringLiteral("jq"), {QStringLiteral("-c"), filter});
        EXPECT_TRUE(jq.waitForStarted(30000));
        jq.write(sql.readAllStandardOutput());
        // Without the end of input jq would keep waiting and not finish.
        jq.closeWriteChannel();
        EXPECT_TRUE(jq.waitForFinished(30000));
        return QString::fromUtf8(jq.readAllStandardOutput()).trimmed();
    }

    void tlShot(const QString& name) const {
        pageShellDrain();
        QDir().mkpath(screenshotFolder());
        tlWindow->grab().save(screenshotFolder() + QLatin1Char('/') + name);
    }

    QString listPath;
    TavirResearchPage* page = nullptr;
    std::unique_ptr<QWidget> tlWindow;

  private:
    std::unique_ptr<AppDatabase> _fileDb;
};

} // namespace zelvora::test
