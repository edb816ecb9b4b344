/*
 * Drives the book words tab of a real study page against a small asset tree written for each test,
 * and reads the results back from the widgets' object names, dynamic properties and the page
 * state. The base fixture opens the page; BwTabTest adds the assets and the helpers that pick a
 * book and read its rows. BwTabAiTest puts a local HTTP server behind the AI service, so that a
 * test decides when a request is answered. The word lists, edits, origins and AI service are
 * shared by the whole process, so set-up resets the stores and the AI tear-down waits for running
 * chats. In a test the tab is opened first and a book chosen next, because the row helpers read
 * the visible list.
 */
#include "study_page_fixture.h"

#include "platform/asset_bundle.h"
#include "platform/credential_store.h"
#include "services/ai/deep_seek_service.h"
#include "services/study/study_book_words.h"
#include "services/study/study_pack.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "ui/study/study_cat_button.h"
#include "ui/study/tavir_study_book_words_tab.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::test;

namespace {
// The counts add up to 6,542 (1200 + 300 + 40 + 2 + 5000). Notes has no group code and Hidden has
// one the tab doesn't know, which are two different cases for the picker.
const char* kBwIndex = R"({"books":[
  {"p":"assets/study/bw/tablets.json","t":"Tablets","n":1200,"c":"sv"},
  {"p":"assets/study/bw/prayers.json","t":"Prayers","n":300,"c":"sv"},
  {"p":"assets/study/bw/letters.json","t":"Letters","n":40,"c":"OK"},
  {"p":"assets/study/bw/notes.json","t":"Notes","n":2},
  {"p":"assets/study/bw/hidden.json","t":"Hidden","n":5000,"c":"XX"}]})";
// The first letters differ in case so that sorting and searching can show whether case matters.
// "lamp" has neither example nor reference, which exercises the empty cells.
const char* kBwTablets = R"({"w":[["Justice","Be just in thy judgement.","12"],["mercy","Mercy is the light.","3"],
  ["lamp"],["Zeal","With zeal.","7"]]})";
// Each entry starts with an index into cats: justice and zeal are Arabic, mercy is Persian. The
// keys are lower case although the books write "Justice" and "Zeal", and lamp is left out on
// purpose to stand for a word without an origin.
const char* kBwEty = R"({"cats":["Arabic","Persian"],"w":{"justice":[0,"from ʿadl",1200,"Lane"],"mercy":[1,"raḥma",80,"Steingass"],
  "zeal":[0,"ghayra",12,"Lane"]}})";
} // namespace

class BwTabTest : public StudyPageFixture {
  protected:
    void SetUp() override {
        StudyPageFixture::SetUp();
        assets = file("assets-root");
        // The application's own assets beside the study fixtures.
        AssetBundle::setRootFolderForTests({});
        // The root must be back at its default before this line reads it, or the links below would
        // point into the folder of an earlier test.
        const QDir real(AssetBundle::rootFolder() + "/assets");
        QDir().mkpath(assets + "/assets");
        // The study folder is the one entry not linked. If it were, the writes below would go
        // through the link into the application's own assets.
        for (const QString& name : real.entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot))
            if (name != "study") QFile::link(real.filePath(name), assets + "/assets/" + name);
        writeFile(assets + "/assets/study/bookwords_index.json", kBwIndex);
        writeFile(assets + "/assets/study/bw/tablets.json", kBwTablets);
        writeFile(assets + "/assets/study/bw/letters.json", R"({"w":[["covenant","Hold fast.","1"],["firmness"]]})");
        writeFile(assets + "/assets/study/word_ety.json", kBwEty);
        // The stores are reset only after the root points at the finished fixtures, so whatever
        // they load next comes from this tree and not from the previous test.
        AssetBundle::setRootFolderForTests(assets);
        studyBookWords().reset();
        studyBookWordEdits().reset();
        _WordEty::resetForTests();
        studyRememberedView().lastTab = 1;
    }
    void TearDown() override {
        StudyPageFixture::TearDown();
        AssetBundle::setRootFolderForTests({});
        studyBookWords().reset();
        studyBookWordEdits().reset();
        _WordEty::resetForTests();
    }
    // The page on tab 1 with its index read.
    void openTab(QSize size = QSize(1280, 760)) {
        // A failed ASSERT in a void helper leaves only the helper. The calling test goes on unless
        // it checks for itself.
        open(1, size);
        ASSERT_TRUE(QTest::qWaitFor([this] { return visible<QWidget>("studyBwPicker") != nullptr; }, 15000));
        settle();
    }
    // Clicks the picker entry whose path property matches and waits until that book is the chosen
    // one, has finished loading and shows its list. With no visible entry for the path nothing is
    // clicked, and the wait alone decides the outcome.
    void choose(const QString& path) {
        for (QWidget* w : page->findChildren<QWidget*>("studyBwBook"))
            if (w->isVisible() && w->property("path").toString() == path) {
                QTest::mouseClick(w, Qt::LeftButton);
                break;
            }
        ASSERT_TRUE(QTest::qWaitFor([this, path] {
            return page->state()._bwBook == path && !page->state()._bwLoading && visible<QWidget>("studyBwList");
        }, 15000));
        settle();
    }
    // Gives the words from top to bottom. findChildren follows the order of the child objects,
    // which need not be the order on screen, so the rows are sorted by their y position. Hidden
    // rows are left out, and without a visible list the result is empty.
    QStringList rowWords() const {
        auto* list = visible<QAbstractScrollArea>("studyBwList");
        QList<QWidget*> rows;
        if (list)
            for (QWidget* r : list->viewport()->findChildren<QWidget*>("studyBwRow", Qt::FindDirectChildrenOnly))
                if (r->isVisible()) rows << r;
        std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        QStringList out;
        for (QWidget* r : rows) out << r->property("word").toString();
        return out;
    }
    // Needs a visible list. The word is compared exactly, including case, and one without a
    // visible row gives nullptr, so callers that use the result directly must know that the row is
    // on screen.
    QWidget* row(const QString& word) const {
        auto* list = visible<QAbstractScrollArea>("studyBwList");
        for (QWidget* r : list->viewport()->findChildren<QWidget*>("studyBwRow", Qt::FindDirectChildrenOnly))
            if (r->isVisible() && r->property("word").toString() == word) return r;
        return nullptr;
    }
    QString cellOf(const QString& word, const char* cell) const {
        QWidget* r = row(word);
        auto* label = r ? r->findChild<QLabel*>(QString::fromLatin1(cell)) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }
    QString tablets = "assets/study/bw/tablets.json";
    QString assets;
};

// Totals and picker entries follow different rules. Hidden has the unknown code XX: its 5,000
// words count in the heading, but it gets neither a group label nor an entry. Notes has no code
// and lands under ETC.
TEST_F(BwTabTest, ThePickerListsKnownGroupsInOrderAndCountsEveryBook) {
    openTab();
    EXPECT_EQ(visible<QLabel>("studyBwStat")->text(), "책 5권 · 낱말 6,542개") << "the unknown group counts in the totals";
    // Two books of 1200 and 300 words give the 1,500 of this group.
    EXPECT_EQ(visible<QLabel>("studyBwGroup_sv")->text(), "솔바르  (2 · 1,500)");
    EXPECT_EQ(visible<QLabel>("studyBwGroup_OK")->text(), "오케브  (1 · 40)");
    EXPECT_EQ(visible<QLabel>("studyBwGroup_ETC")->text(), "기타·연구서  (1 · 2)");
    EXPECT_FALSE(visible<QLabel>("studyBwGroup_XX"));
    QStringList paths;
    for (QWidget* w : page->findChildren<QWidget*>("studyBwBook"))
        if (w->isVisible()) paths << w->property("path").toString();
    EXPECT_EQ(paths, (QStringList{"assets/study/bw/tablets.json", "assets/study/bw/prayers.json",
                                  "assets/study/bw/letters.json", "assets/study/bw/notes.json"}));
    EXPECT_TRUE(visible<QWidget>("studyBwLoading") == nullptr);
    EXPECT_EQ(visible<QLabel>("studyBwCount")->text(), "0 / 0");
}

TEST_F(BwTabTest, ABookShowsItsWordsCellsAndCategoryBarAndAWordTapAsksForASearch) {
    openTab();
    choose(tablets);
    page->grab().save(screenshotFolder() + "/study_bookwords_tab.png");
    ASSERT_EQ(rowWords(), (QStringList{"Justice", "mercy", "lamp", "Zeal"}));
    EXPECT_EQ(visible<QLabel>("studyBwCount")->text(), "4 / 4");
    // The row says "Justice" while the origins file has "justice", so the lookup ignores case;
    // index 0 then names Arabic.
    EXPECT_EQ(cellOf("Justice", "studyBwCat"), "Arabic");
    EXPECT_EQ(cellOf("Justice", "studyBwEty"), "from ʿadl");
    EXPECT_EQ(cellOf("Justice", "studyBwCnt"), "1200회");
    EXPECT_EQ(cellOf("Justice", "studyBwSrc"), "Lane");
    EXPECT_EQ(cellOf("Justice", "studyBwPara"), "§12");
    EXPECT_EQ(cellOf("lamp", "studyBwPara"), "") << "no reference, no §";
    EXPECT_EQ(cellOf("lamp", "studyBwCat"), "");
    EXPECT_EQ(cellOf("lamp", "studyBwCnt"), "") << "no origin entry leaves the frequency empty";

    auto* bar = visible<QWidget>("studyBwCatBar");
    ASSERT_TRUE(bar);
    // All four words are counted here, including lamp, which has no category; the categorised ones
    // alone would give 3.
    EXPECT_EQ(bar->findChild<QLabel*>("studyCatCaption")->text(), "전체 4");

    QSignalSpy asked(&studySearchRequest(), &StudySearchRequest::changed);
    auto* word = row("Zeal")->findChild<QLabel*>("studyBwWord");
    // Emitting the label's own signal takes the place of a mouse click, so the test doesn't depend
    // on where the link text is drawn.
    Q_EMIT word->linkActivated("w");
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(studySearchRequest().value(), "Zeal");

    EXPECT_TRUE(page->grab().save(screenshotFolder() + "/study_bookwords_tab.png"));

    // A book without categorised words hides the bar; the filter stays and empties its list.
    page->_state()._bwCat = "Arabic";
    // Neither covenant nor firmness has an origin entry. The Arabic filter set above therefore
    // matches nothing, which gives "0 / 2" with the bar hidden.
    choose("assets/study/bw/letters.json");
    EXPECT_FALSE(visible<QWidget>("studyBwCatBar"));
    EXPECT_TRUE(rowWords().isEmpty());
    EXPECT_EQ(visible<QLabel>("studyBwCount")->text(), "0 / 2");
    choose(tablets);
    // The filter survived the change of book: Justice and Zeal are Arabic, mercy is Persian and
    // lamp has no category.
    EXPECT_EQ(rowWords(), (QStringList{"Justice", "Zeal"}));
    EXPECT_EQ(visible<QWidget>("studyBwCatBar")->findChild<QLabel*>("studyCatCaption")->text(), "Arabic 2");
}

TEST_F(BwTabTest, SearchAndSortRefreshTheListInPlace) {
    openTab();
    choose(tablets);
    auto* search = visible<QLineEdit>("studyBwSearch");
    search->setFocus();
    // Typed in capitals to show that the match ignores case. Real key events are sent so that the
    // focus check below means something: a refresh that rebuilt the field would lose the focus.
    QTest::keyClicks(search, "JU");
    EXPECT_EQ(rowWords(), (QStringList{"Justice"}));
    EXPECT_EQ(page->state()._query, "JU");
    EXPECT_TRUE(search->hasFocus()) << "typing keeps the field";
    search->clear();
    auto* sort = visible<QToolButton>("studyBwSort");
    // The button steps through three states: file order, A→Z, Z→A, and then file order again.
    // Sorting ignores case; a plain character comparison would put "Zeal" before "lamp".
    sort->click();
    EXPECT_EQ(rowWords(), (QStringList{"Justice", "lamp", "mercy", "Zeal"}));
    EXPECT_EQ(sort->toolTip(), "A→Z");
    sort->click();
    EXPECT_EQ(rowWords(), (QStringList{"Zeal", "mercy", "lamp", "Justice"}));
    sort->click();
    EXPECT_EQ(sort->toolTip(), "—");
}

TEST_F(BwTabTest, AMissingOriginsFileHidesTheBarUntilThePackBringsIt) {
    QFile::remove(assets + "/assets/study/word_ety.json");
    openTab();
    choose(tablets);
    EXPECT_FALSE(visible<QWidget>("studyBwCatBar"));
    EXPECT_EQ(cellOf("Justice", "studyBwEty"), "");
    writeFile(assets + "/assets/study/word_ety.json", kBwEty);
    // Writing the file isn't enough, because a failed load of the origins is not repeated until
    // the pack announces a change. The signal makes the open page fetch them and show the bar
    // without choosing the book again.
    Q_EMIT StudyPack::instance().changed();
    ASSERT_TRUE(QTest::qWaitFor([this] { return visible<QWidget>("studyBwCatBar") != nullptr; }, 15000));
    settle();
    EXPECT_EQ(cellOf("Justice", "studyBwEty"), "from ʿadl");
}

TEST_F(BwTabTest, AMalformedWordFileGivesAnEmptyListAndIsTriedAgain) {
    // The second entry has a number where the word belongs. One such entry rejects the whole file,
    // so "ok" isn't listed either.
    writeFile(assets + "/assets/study/bw/tablets.json", R"({"w":[["ok"],[3]]})");
    openTab();
    choose(tablets);
    EXPECT_TRUE(rowWords().isEmpty());
    writeFile(assets + "/assets/study/bw/tablets.json", kBwTablets);
    // Going to another book first makes the next choice a real change. With tablets still
    // selected, the conditions that choose() waits for could already hold before anything was read
    // again.
    choose("assets/study/bw/letters.json");
    choose(tablets);
    EXPECT_EQ(rowWords().size(), 4);
}

// Checks that the list makes row widgets for the viewport only. isVisible() stays true for a
// widget that is merely clipped by its parent, so a list that built all 5,000 rows would break the
// limit of 40.
TEST_F(BwTabTest, OnlyTheRowsOnScreenAreMade) {
    QByteArray big = R"({"w":[)";
    for (int i = 0; i < 5000; ++i) big += (i ? "," : "") + QByteArray(R"(["w)") + QByteArray::number(i) + R"(","e","1"])";
    writeFile(assets + "/assets/study/bw/tablets.json", big + "]}");
    openTab();
    choose(tablets);
    const int first = rowWords().size();
    EXPECT_GT(first, 2);
    EXPECT_LT(first, 40);
    auto* list = visible<QAbstractScrollArea>("studyBwList");
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    settle();
    // The words run from w0 to w4999, so seeing the last one proves that scrolling to the end
    // reaches the final entry.
    EXPECT_EQ(rowWords().last(), "w4999");
    EXPECT_LT(rowWords().size(), 40);
}

TEST_F(BwTabTest, TheEditDialogStoresBothFieldsForTheBookItOpenedFor) {
    // Only a context is stored. The table takes its leading label "공정" as the term, while the
    // dialog must show an empty term field; otherwise saving would turn a derived term into a
    // stored one.
    awaitTask(studyBookWordEdits().set(tablets, "Justice", "공정: 옛 번역"));
    openTab();
    choose(tablets);
    EXPECT_EQ(cellOf("Justice", "studyBwTerm").contains("공정"), true) << "the term derived from the context";
    row("Justice")->findChild<QToolButton*>("studyBwEdit")->click();
    auto* term = inOverlay<QLineEdit>("studyBwTermField");
    auto* ctx = inOverlay<QLineEdit>("studyBwContextField");
    ASSERT_TRUE(term && ctx);
    EXPECT_EQ(term->text(), "") << "the stored term, not the derived one";
    EXPECT_EQ(ctx->text(), "공정: 옛 번역");
    term->setText(" 정의 ");
    ctx->setText("정의: 공정하게 다룸");
    EXPECT_TRUE(waitOverlay()->grab().save(screenshotFolder() + "/study_bookwords_edit_dialog.png"));
    // Another book chosen meanwhile does not take the edit.
    page->_state()._bwBook = "assets/study/bw/letters.json";
    clickInOverlay("studyBwEditSave");
    ASSERT_TRUE(QTest::qWaitFor([&] { return studyBookWordEdits().ofTerm(tablets, "Justice") == "정의"; }, 15000));
    EXPECT_EQ(studyBookWordEdits().of(tablets, "Justice"), "정의: 공정하게 다룸");
    EXPECT_EQ(studyBookWordEdits().of("assets/study/bw/letters.json", "Justice"), "");
    page->_state()._bwBook = tablets;

    // Cancel stores nothing; saving both empty clears both.
    row("Justice")->findChild<QToolButton*>("studyBwEdit")->click();
    inOverlay<QLineEdit>("studyBwContextField")->setText("버림");
    clickInOverlay("studyBwEditCancel");
    EXPECT_EQ(studyBookWordEdits().of(tablets, "Justice"), "정의: 공정하게 다룸");
    row("Justice")->findChild<QToolButton*>("studyBwEdit")->click();
    inOverlay<QLineEdit>("studyBwTermField")->clear();
    inOverlay<QLineEdit>("studyBwContextField")->clear();
    clickInOverlay("studyBwEditSave");
    ASSERT_TRUE(QTest::qWaitFor([&] { return studyBookWordEdits().of(tablets, "Justice").isEmpty(); }, 15000));
    EXPECT_EQ(studyBookWordEdits().ofTerm(tablets, "Justice"), "");
    // Clearing the last word of a book removes the word but keeps the book's empty object in the
    // stored text.
    EXPECT_EQ(Preferences::instance().getString(StudyBookWordEdits::kPref), R"({"assets/study/bw/tablets.json":{}})");
}

TEST_F(BwTabTest, ExportWritesEveryWordOfTheBookUnderItsSafeName) {
    awaitTask(studyBookWordEdits().set(tablets, "mercy", "자비"));
    openTab();
    visible<QToolButton>("studyExportButton")->click();
    settle();
    EXPECT_TRUE(dialogs->saveSuggested.isEmpty()) << "no book, no export";
    choose(tablets);
    // The search leaves one row in the list, yet the export below still has four lines: it takes
    // the whole book, not the filtered view.
    visible<QLineEdit>("studyBwSearch")->setText("zeal");
    const QString out = file("out.txt");
    dialogs->saveAnswer = out;
    visible<QToolButton>("studyExportButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(out); }, 15000));
    EXPECT_EQ(dialogs->saveSuggested, "bookwords_Tablets.txt");
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The columns are word, term, example, reference and context translation. Empty fields keep
    // their tabs, so lamp is followed by four of them, and no line break follows the last word.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), "Justice\t\tBe just in thy judgement.\t12\t\n"
                                              "mercy\t\tMercy is the light.\t3\t자비\n"
                                              "lamp\t\t\t\t\n"
                                              "Zeal\t\tWith zeal.\t7\t");
}

// Adds consent, a key and a server address so that the AI buttons work without asking first. The
// server is a member and so outlives TearDown, which still waits for requests to finish.
class BwTabAiTest : public BwTabTest {
  protected:
    void SetUp() override {
        BwTabTest::SetUp();
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance())->seed("deepSeekApiKey", "sk-test");
        appSettings().setDeepSeekApiUrl(ai.url());
        appSettings().setDeepSeekModel("m");
        DeepSeekService::instance().setRetryTimingForTests(
            {std::chrono::milliseconds(20000), std::chrono::milliseconds(10), std::chrono::milliseconds(20)});
    }
    void TearDown() override {
        // Has to come before the stores are reset: an answer arriving later would be written into
        // the edits of the next test.
        EXPECT_TRUE(chatsEnded());
        DeepSeekService::instance().setRetryTimingForTests({});
        BwTabTest::TearDown();
    }
    static bool chatsEnded() {
        return QTest::qWaitFor([] { return DeepSeekService::instance().chatsRunning() == 0; }, 60000);
    }
    static QString asked(const LocalAiServer::Request& r) { return LocalAiServer::messageContent(r, 1); }
    // Answers each request with its word in brackets.
    void echo() {
        // Takes the text before the first colon and then its last line, so any lines before the
        // word drop out: "…\nJustice: Be just…" gives "[Justice]". A prompt without a colon, as
        // for lamp, is kept whole up to the last-line step. This relies on no colon standing
        // before the word.
        ai.fallback = [](const LocalAiServer::Request& r) {
            const QString text = asked(r);
            const QString word = text.section(QLatin1Char(':'), 0, 0).section(QLatin1Char('\n'), -1).trimmed();
            return LocalAiServer::chat("[" + word + "]");
        };
    }
    // A confirmed fill-all run whose first request is held at the server.
    void startHeldRun() {
        echo();
        // Holding is switched on before the click; otherwise the first request could be answered
        // before the test sees it waiting.
        ai.setHolding(true);
        visible<QToolButton>("studyBwAiAll")->click();
        clickInOverlay("studyDialogConfirm");
        ASSERT_TRUE(QTest::qWaitFor([&] { return ai.held() == 1; }, 15000));
    }
    LocalAiServer ai;
};

// The cases build on each other, since each expected pair is the state left after the earlier
// ones. Only the first changes the term. An answer with nothing before "||", or without "||", is
// stored whole as the context and leaves the term alone.
TEST_F(BwTabAiTest, FillingOneWordSplitsTermAndContextOrStoresTheWholeAnswer) {
    openTab();
    choose(tablets);
    struct Case {
        LocalAiServer::Reply reply;
        QString term, context;
        int attempts = 1;
    };
    awaitTask(studyBookWordEdits().setTerm(tablets, "Justice", "원래"));
    const Case cases[] = {
        {LocalAiServer::chat(" 정의 || 공정하게 다룸 "), "정의", "공정하게 다룸"},
        {LocalAiServer::chat("|| 통째로"), "정의", "|| 통째로"},
        {LocalAiServer::chat("구분 없음"), "정의", "구분 없음"},
        // A server error is tried again; it fails every attempt.
        {LocalAiServer::status(500, R"({"error":{"message":"down"}})"), "정의", "구분 없음", DeepSeekService::kMaxAttempts},
        // The engine takes a blank answer for a failure: nothing changes.
        {LocalAiServer::chat("   "), "정의", "구분 없음"},
    };
    int sent = 0;
    for (const Case& c : cases) {
        // One reply is queued per attempt, so that each retry of the failing case meets the same
        // server error.
        for (int i = 0; i < c.attempts; ++i) ai.queue(c.reply);
        row("Justice")->findChild<QToolButton*>("studyBwAi")->click();
        ++sent;
        // Waiting for the request comes first, because chatsEnded() is also true before the click
        // has sent anything.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ai.requests().size() >= sent; }, 15000));
        // A case that changes nothing is over only when its request (and its retries) ended.
        ASSERT_TRUE(chatsEnded());
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return studyBookWordEdits().ofTerm(tablets, "Justice") == c.term && studyBookWordEdits().of(tablets, "Justice") == c.context;
        }, 15000)) << studyBookWordEdits().of(tablets, "Justice").toStdString();
        // Takes in the retries. Three cases make three requests, the failing one adds
        // kMaxAttempts, and the next case must wait for one more than that total.
        sent = int(ai.requests().size());
    }
    EXPECT_TRUE(asked(ai.requests().first()).contains("Justice: Be just in thy judgement.\n(Reply format: TERM_KO || CONTEXT_KO)"));
}

// A word needs filling when it has no context translation. Mercy has one and is skipped, while
// Zeal has only a term and still counts, so Justice, lamp and Zeal make 3.
TEST_F(BwTabAiTest, FillAllAsksForWordsWithoutContextOneAtATimeAndStopsBeforeTheNext) {
    awaitTask(studyBookWordEdits().set(tablets, "mercy", "자비"));
    awaitTask(studyBookWordEdits().setTerm(tablets, "Zeal", "열심"));
    openTab();
    choose(tablets);
    echo();
    ai.setHolding(true);
    visible<QToolButton>("studyBwAiAll")->click();
    auto* body = inOverlay<QLabel>("studyDialogBody");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->text(), "EI ALL — 3") << "mercy has a context translation; Zeal only a term";
    clickInOverlay("studyDialogConfirm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ai.held() == 1; }, 15000));
    EXPECT_EQ(visible<QToolButton>("studyBwAiAll")->text(), "⏳ 0 / 3");
    EXPECT_FALSE(visible<QToolButton>("studyBwAiAll")->isEnabled());
    ai.release();
    // One held and two received together mean that the first was answered before the second went
    // out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ai.held() == 1 && ai.requests().size() == 2; }, 15000));
    EXPECT_EQ(studyBookWordEdits().of(tablets, "Justice"), "[Justice]");
    // Stop while the second is in flight: its answer is stored, no third goes out.
    visible<QToolButton>("studyBwStop")->click();
    EXPECT_FALSE(page->state()._bwAiRunning);
    ai.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return studyBookWordEdits().of(tablets, "lamp") == "[lamp]"; }, 15000));
    // Gives a third request the chance to go out, so that the count below would catch it.
    settle();
    EXPECT_EQ(ai.requests().size(), 2);
    EXPECT_EQ(studyBookWordEdits().of(tablets, "Zeal"), "");
    EXPECT_EQ(studyBookWordEdits().ofTerm(tablets, "Zeal"), "열심");
    EXPECT_TRUE(asked(ai.requests()[1]).contains("lamp")) << "the word alone without an example";
    EXPECT_FALSE(asked(ai.requests()[1]).contains("Reply format"));
}

TEST_F(BwTabAiTest, ARunStoppedAndStartedAgainNeverHasTwoRequestsInFlight) {
    openTab();
    choose(tablets);
    startHeldRun();
    visible<QToolButton>("studyBwStop")->click();
    settle();
    // While the stopped run's request is in flight no new run starts.
    EXPECT_FALSE(visible<QToolButton>("studyBwAiAll")->isEnabled());
    (void)StudyBookWordsTab::_bwAiAll(QPointer<TavirStudyPage>(page.get()), page->state()._bwWords);
    settle();
    EXPECT_FALSE(anyOverlay());
    EXPECT_EQ(ai.held(), 1);
    ai.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible<QToolButton>("studyBwAiAll")->isEnabled(); }, 15000));
    EXPECT_EQ(studyBookWordEdits().of(tablets, "Justice"), "[Justice]");
    EXPECT_EQ(ai.requests().size(), 1);

    visible<QToolButton>("studyBwAiAll")->click();
    // Justice was stored by the stopped run, which leaves mercy, lamp and Zeal.
    EXPECT_EQ(inOverlay<QLabel>("studyDialogBody")->text(), "EI ALL — 3");
    clickInOverlay("studyDialogConfirm");
    // The server has already counted the stopped run's request, so the new run brings requests 2
    // to 4. Exactly one held each time shows that they go out one after another.
    for (int n = 2; n <= 4; ++n) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return ai.requests().size() == n && ai.held() == 1; }, 15000)) << n;
        ai.release();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->state()._bwAiBusy; }, 15000));
    EXPECT_EQ(page->state()._bwAiDone, 3);
    for (const QString w : {"Justice", "mercy", "lamp", "Zeal"}) EXPECT_EQ(studyBookWordEdits().of(tablets, w), "[" + w + "]");
}

TEST_F(BwTabAiTest, AnAnswerAfterThePageClosedIsStoredForItsOwnWordAndNothingMoreIsAsked) {
    openTab();
    choose(tablets);
    startHeldRun();
    // Destroys the page while its request is held. The run was given the page as a QPointer, which
    // turns null here, so the answer has to be stored without the page and the run has to end
    // there.
    page.reset();
    settle();
    ai.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return studyBookWordEdits().of(tablets, "Justice") == "[Justice]"; }, 15000));
    settle();
    EXPECT_EQ(ai.requests().size(), 1);
    EXPECT_EQ(studyBookWordEdits().of(tablets, "mercy"), "");
}
