/*
 * Drives the story editor of the research page through its widgets, checking the dialog that adds
 * a video and the row that proposes a year from the body. Each test goes through openStory(),
 * which opens the page, puts one story in the store and returns the shared pointer, so the tests
 * can compare what the widgets show with what the story holds. The dialog test also watches the
 * store's write stamp and the saved board text, to tell a real save from a click that changes
 * nothing.
 */
#include "page_shell_fixture.h"

#include "support/qtry.h"
#include "ui/research/board/views/rs_story_editor.h"
#include "ui/research/board/views/rs_story_split.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace zelvora::test {
namespace {

class StoryEditor : public PageShellFixture {
  protected:
    // Opens the page with one story in the split view.
    std::shared_ptr<ResearchStory> openStory(const QString& year, const QString& body, QStringList videos = {}) {
        // The view is set before openPage(), and the story is in the store before _openDetail() is
        // called on it. The caller gets the same object the store holds, so an edit made through
        // the widgets shows up in it.
        rsPage().view = 1;
        page = openPage();
        auto s = std::make_shared<ResearchStory>(QStringLiteral("ed1"));
        s->title = QStringLiteral("제목");
        s->year = year;
        s->body = body;
        s->videos = std::move(videos);
        researchStore().stories->append(s);
        page->_openDetail(s);
        pageShellDrain();
        EXPECT_NE(visibleIn("rsStorySplit"), nullptr);
        return s;
    }
    // box is assigned inside the polled condition. If no dialog appears in 15 seconds the failure
    // is recorded and null is returned, which is why the caller asserts on it.
    QWidget* videoDialog() {
        QWidget* box = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (box = visibleIn("rsStVideoDialog")) != nullptr; }, 15000));
        return box;
    }
    TavirResearchPage* page = nullptr;
};

TEST_F(StoryEditor, TheAddVideoDialogAddsATrimmedNewTextOnlyWhenAdded) {
    struct Case {
        const char* typed;
        const char* press;  // "add", "cancel" or "enter" (then cancel)
        QStringList want;
    };
    const QStringList had{QStringLiteral("https://v.example/a")};
    // The text is trimmed before it is compared with the list, so the third row turns into the
    // entry already there and adds nothing. Only the first row ends with two videos.
    const Case cases[] = {
        {"  /home/me/talk.mp4  ", "add", {"https://v.example/a", "/home/me/talk.mp4"}},
        {"https://v.example/a", "add", had},
        {" https://v.example/a ", "add", had},
        {"   ", "add", had},
        {"https://v.example/b", "cancel", had},
        {"https://v.example/c", "enter", had},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + std::string(" / ") + c.press);
        auto story = openStory(QStringLiteral("1900"), {}, had);
        // Taken once the story is open, so that only writes caused by the dialog can move the
        // stamp.
        const quint64 before = researchStore().lastRawStamp();
        auto* add = visibleIn<QPushButton>("rsStAddVideo");
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->text(), QStringLiteral("+ ") + l10n().tr(QStringLiteral("rsAddUrlPath")));
        add->click();
        QWidget* box = videoDialog();
        ASSERT_NE(box, nullptr);
        auto* field = box->findChild<QLineEdit*>("rsStVideoField");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->placeholderText(), l10n().tr(QStringLiteral("rsVideoHint")));
        QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), 15000);
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        const std::string press = c.press;
        if (press == "enter") {
            QTest::keyClick(field, Qt::Key_Return);
            pageShellDrain();
            EXPECT_NE(visibleIn("rsStVideoDialog"), nullptr) << "Enter does not close the dialog";
        }
        // The enter case presses the cancel button here, so its text is dropped although Return
        // was hit.
        QTest::mouseClick(box->findChild<QPushButton*>(press == "add" ? "rsStVideoAdd" : "rsStVideoCancel"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(visibleIn("rsStVideoDialog") == nullptr, 15000);
        pageShellDrain();
        EXPECT_EQ(story->videos, c.want);
        const bool added = c.want.size() > had.size();
        if (added) {
            QTRY_VERIFY_WITH_TIMEOUT(listDbSyncService().get(ResearchStore::kBoardKey)->contains("talk.mp4"), 15000);
            EXPECT_EQ(window->findChildren<QWidget*>("rsStVideoRow").size(), 2) << "the strip shows the new row";
        } else {
            EXPECT_EQ(researchStore().lastRawStamp(), before) << "nothing written";
        }
        // The page goes before the stories are cleared, so the next case opens a fresh page on an
        // empty store.
        window.reset();
        pageShellDrain();
        researchStore().stories->clear();
    }
}

TEST_F(StoryEditor, TheYearGuessRowProposesTheBodysYearWhileTheYearIsBlankAndAppliesIt) {
    auto story = openStory({}, QStringLiteral("그 일은 1952년 11월 12일에 있었다"));
    auto* row = visibleIn("rsYearGuessRow");
    ASSERT_NE(row, nullptr);
    auto* apply = row->findChild<QToolButton*>("rsYearGuessApply");
    ASSERT_NE(apply, nullptr);
    ASSERT_TRUE(apply->isVisible());
    EXPECT_TRUE(row->findChild<QLabel*>("rsYearGuessText")->text().contains(u"1952"));
    apply->click();
    pageShellDrain();
    const TavirResearchPageState* st = page->state();
    EXPECT_EQ(st->_stYearCtl->text(), u"1952");
    EXPECT_EQ(st->_stMonCtl->text(), u"11");
    EXPECT_EQ(st->_stDayCtl->text(), u"12");
    EXPECT_EQ(visibleIn<QLineEdit>("rsStYear")->text(), u"1952");
    EXPECT_EQ(visibleIn("rsYearGuessRow"), nullptr) << "a filled year hides the row";
    EXPECT_TRUE(story->year.isEmpty()) << "applying fills the fields; the story changes when it is saved";

    // Clearing the year brings it back; typing a new year in the body follows.
    auto* year = visibleIn<QLineEdit>("rsStYear");
    year->selectAll();
    QTest::keyClick(year, Qt::Key_Delete);
    ASSERT_NE(visibleIn("rsYearGuessRow"), nullptr);
    auto* body = visibleIn<QPlainTextEdit>("rsStBody");
    body->setPlainText(QStringLiteral("1844년의 일"));
    pageShellDrain();
    // Looked up again, since the earlier pointer may belong to a row that has been replaced.
    row = visibleIn("rsYearGuessRow");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->findChild<QLabel*>("rsYearGuessText")->text().contains(u"1844"));
}

TEST_F(StoryEditor, AStoryWithAYearShowsNoGuessRow) {
    // The body holds a full date that would be proposed for a blank year; the filled 1900 keeps
    // the row away.
    openStory(QStringLiteral("1900"), QStringLiteral("1952년 11월 12일"));
    EXPECT_EQ(visibleIn("rsYearGuessRow"), nullptr);
}

} // namespace
} // namespace zelvora::test
