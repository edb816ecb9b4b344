#include "home_fixture.h"

#include "services/research/board/research_store.h"
#include "services/shell/share_in_service.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// A new user's first start on a fresh home: no seed has run and no outside file exists. The walk
// goes from the home screen to each screen that reads shipped content, the way a user goes, and
// checks that the screen shows the sample content rather than its empty state.
class SampleContentWalk : public HomeFixture {
  protected:
    void SetUp() override {
        HomeFixture::SetUp();
        for (const char* seeded : {"wqm_seed_installed_v3", "wqm_settings_seed_v3", "pubseed_en_v1"})
            Preferences::instance().remove(QString::fromLatin1(seeded));
        ASSERT_TRUE(QDir().mkpath(TempHome::current()->documents()));
        showHome(QSize(1300, 860));
        ASSERT_TRUE(QTest::qWaitFor([] { return shareInService().workspaceReady(); }, 120000));
        drainEvents();
    }

    // Every text that a visible widget under `root` shows.
    static QStringList shownTexts(QWidget* root) {
        QStringList out;
        if (!root) return out;
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(root)) continue;
            if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
            else if (auto* b = qobject_cast<QAbstractButton*>(w)) out << b->text();
            else if (auto* e = qobject_cast<QLineEdit*>(w)) out << e->text();
            else if (auto* t = qobject_cast<QTextEdit*>(w)) out << t->toPlainText();
            else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) out << p->toPlainText();
            else if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model())
                for (int r = 0; r < v->model()->rowCount(v->rootIndex()); ++r)
                    out << v->model()->index(r, 0, v->rootIndex()).data().toString();
        }
        return out;
    }
    static bool shows(QWidget* root, const QString& part) {
        for (const QString& t : shownTexts(root))
            if (t.contains(part)) return true;
        return false;
    }

    template <class T = QWidget> T* visible(QWidget* root, const QString& name) const {
        if (!root) return nullptr;
        for (T* w : root->findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    template <class T = QWidget> T* onTop(const QString& name) const {
        drainEvents();
        return visible<T>(nav->top(), name);
    }

    void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton);
        drainEvents();
    }

    // Waits for a page above the one that was on top.
    QWidget* waitNewTop(QWidget* before) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return nav->top() && nav->top() != before; }, 30000));
        drainEvents();
        return nav->top();
    }

    void back() {
        QWidget* top = nav->top();
        QTest::keyClick(top->focusWidget() ? top->focusWidget() : top, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return nav->top() != top; }, 15000));
        drainEvents();
    }

    BookBrowser* library() {
        if (!home->scriptureFace() && home->lifeFace()) goScripture();
        EXPECT_NE(face(), nullptr);
        return face() ? face()->browser() : nullptr;
    }

    // The library's button of that name, once the first start has attached the samples.
    QWidget* libraryButton(const char* name) {
        BookBrowser* browser = library();
        QWidget* button = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return browser && (button = visible(browser, QString::fromLatin1(name))); }, 30000))
            << name;
        return button;
    }
};

TEST_F(SampleContentWalk, ScriptureResearchListsTheSampleCards) {
    QWidget* button = libraryButton("libDb-scripture");
    ASSERT_NE(button, nullptr);
    QWidget* before = nav->top();
    click(button);
    QWidget* scripture = waitNewTop(before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(scripture, QStringLiteral("샘플 연구 카드")); }, 30000))
        << shownTexts(scripture).join(QLatin1Char('\n')).toStdString();
}

TEST_F(SampleContentWalk, DeepResearchShowsTheSampleEvents) {
    QWidget* button = libraryButton("libDb-research");
    ASSERT_NE(button, nullptr);
    QWidget* before = nav->top();
    click(button);
    QWidget* board = waitNewTop(before);
    ASSERT_TRUE(QTest::qWaitFor([] { return researchStore().loaded; }, 30000));
    EXPECT_TRUE(researchStore().fromDb);
    // Research-database cards start with their columns off; the counts say what the board holds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(board, QStringLiteral("사건 0/24")) && shows(board, QStringLiteral("글 4/4")); }, 30000))
        << shownTexts(board).join(QLatin1Char('\n')).toStdString();
}

TEST_F(SampleContentWalk, TheChronologyTellsTheSampleStory) {
    QWidget* before = nav->top();
    auto opening = static_cast<Navigator*>(home)->openChronology();
    QWidget* chronology = waitNewTop(before);
    QAbstractButton* banner = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (banner = visible<QAbstractButton>(chronology, QStringLiteral("chronoStoryBanner"))); },
                                30000));
    click(banner);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(root.get(), QStringLiteral("샘플 이야기")); }, 30000));
}

TEST_F(SampleContentWalk, TheStudyPageShowsDatasetsAndBookWords) {
    BookBrowser* browser = library();
    ASSERT_NE(browser, nullptr);
    QWidget* before = nav->top();
    click(visible(browser, QStringLiteral("libStudy")));
    QWidget* study = waitNewTop(before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(study, QStringLiteral("studyTab4")) != nullptr; }, 30000));
    click(visible(study, QStringLiteral("studyTab4")));
    QListView* rows = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (rows = visible<QListView>(study, QStringLiteral("dsRows"))) != nullptr; }, 30000))
        << "the first dataset shows its table, not the pending message";
    if (rows) EXPECT_EQ(rows->model()->rowCount(), 5) << "the sample term list";

    click(visible(study, QStringLiteral("studyTab1")));
    QWidget* book = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (book = visible(study, QStringLiteral("studyBwBook"))) != nullptr; }, 30000))
        << "the book-words tab lists the seeded books";
    EXPECT_TRUE(shows(study, QStringLiteral("오케브의 책")));
    click(book);
    EXPECT_TRUE(QTest::qWaitFor([&] { return visible(study, QStringLiteral("studyBwRow")) != nullptr; }, 30000))
        << "a book's words are listed";
}

} // namespace
} // namespace zelvora::test
