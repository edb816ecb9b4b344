/*
 * Drives the tools on a research card and the card menu, and checks what reaches the clipboard,
 * the send box, the bookmarks, the reference tray and the batch dialog. The tests open the page,
 * select a book, and then click a widget or await a page method directly. Send box, tabs and tray
 * outlive a test, so the fixture brings them to a known state first. An awaited method has
 * finished when its result is checked, while the effect of a click arrives later and is polled
 * for.
 */
#include "sr_rev_page_fixture.h"

#include "services/research/cards/sr_card_engine.h"
#include "services/research/grid/sr_send_box.h"
#include "services/research/tree/my_research_store.h"
#include "services/shell/tab_manager.h"
#include "services/writing/ref_tray_service.h"
#include "support/fake_credential_store.h"
#include "support/fake_openers.h"
#include "support/local_ai_server.h"
#include "platform/credential_store.h"
#include "services/ai/deep_seek_service.h"
#include "services/settings/app_settings.h"
#include "ui/research/scripture/sr_card_tools.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QPushButton>
#include <QToolButton>

using namespace zelvora;
using namespace zelvora::test::sr;

namespace {

// The base class is set up first and torn down last, so the box and the tabs are cleared while the
// page's surroundings still stand.
class SrToolsCard : public RevPageFixture {
  protected:
    void SetUp() override {
        RevPageFixture::SetUp();
        SrSendBox::instance().resetForTests();
        SrSendBox::instance().clear();
        TabManager::instance().setTabsForTests({}, std::nullopt);
        // This is the Korean text of card r1, which the gem test collects. toggleGem() adds a card
        // that is missing, so it is called just while hasGem() still finds one; a plain call could
        // put the card in the tray instead of taking it out.
        RefCard left;
        left.text = QStringLiteral("빛이 비친다.");
        while (refTray().hasGem(left.text)) refTray().toggleGem(left);
    }
    void TearDown() override {
        SrSendBox::instance().clear();
        TabManager::instance().setTabsForTests({}, std::nullopt);
        RevPageFixture::TearDown();
    }
    // Looks the tool up afresh in the cell of the given card and column. It gives null both when
    // the cell is missing and when the cell has no such tool, so callers that expect a missing
    // tool have to check the cell itself.
    QToolButton* tool(const QString& uid, int col, const char* name) {
        QWidget* cell = cellOf(uid, col);
        return cell ? cell->findChild<QToolButton*>(QString::fromLatin1(name)) : nullptr;
    }
    // Waits for the copy to end, so the clipboard and the message can be checked right after the
    // call.
    void copy(const QString& text, const QString& label) {
        zelvora::test::awaitTask(page->_copyText(text, label), kRevWait);
    }
};

} // namespace

TEST_F(SrToolsCard, CopiesArePlainTrimmedTextWithTheirMessage) {
    open();
    select(QStringLiteral("bkRev"));
    struct Case {
        const char* lang;
        QString text, label;
        std::optional<QString> clip, message;
    };
    // Read before the loop changes the language. The message uses a label as it is handed over, so
    // the English label stays English inside the Korean sentence.
    const QString meaning = L10nService::instance().tE(QStringLiteral("Contextual Meaning"));
    const Case cases[] = {
        {"en", QStringLiteral("  Light <b>shines</b>.\n\n빛이 비친다.  "), QStringLiteral("Text"),
         QStringLiteral("Light <b>shines</b>.\n\n빛이 비친다."), QStringLiteral("Text copied")},
        // Blank text: no clipboard change and no message.
        {"en", QStringLiteral(" \n\t "), QStringLiteral("Text"), std::nullopt, std::nullopt},
        {"ko", QStringLiteral("하나님"), QStringLiteral("등장인물"), QStringLiteral("하나님"), QStringLiteral("등장인물 복사했습니다")},
        {"ko", QStringLiteral("뜻"), meaning, QStringLiteral("뜻"), QStringLiteral("Contextual Meaning 복사했습니다")},
    };
    for (const Case& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        // A known text on the clipboard makes a skipped copy visible: for blank input "before" has
        // to be still there.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        clearSnacks();
        copy(c.text, c.label);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(data);
        EXPECT_EQ(data->text(), c.clip.value_or(QStringLiteral("before"))) << c.text.toStdString();
        // Tags in a card are copied as literal characters. Without an HTML form on the clipboard,
        // a paste target cannot turn the <b> into bold text.
        EXPECT_FALSE(data->hasHtml()) << c.text.toStdString();
        EXPECT_FALSE(data->hasImage()) << c.text.toStdString();
        EXPECT_EQ(snacks(), c.message ? QStringList{*c.message} : QStringList{}) << c.text.toStdString();
    }
}

// Empty parts vanish together with their separator: Eve has no Korean name and no Korean
// description, so she becomes "Eve · mother" with no gap. Languages are parted by a blank line and
// people by a line break.
TEST_F(SrToolsCard, CopyTextsTakeThePartsThatArePresent) {
    SrCell card;
    card.en = QStringLiteral("In the beginning");
    card.ko = QStringLiteral("태초에");
    card.meaningEn = QStringLiteral("origin");
    card.meaningKo = QStringLiteral("기원");
    card.people = {{QStringLiteral("God"), QStringLiteral("하나님"), QStringLiteral("maker"), QStringLiteral("지으신 이")},
                   {QStringLiteral("Adam"), {}, {}, {}},
                   {QStringLiteral("Eve"), {}, QStringLiteral("mother"), {}}};
    EXPECT_EQ(srTextCopy(card), QStringLiteral("In the beginning\n\n태초에"));
    EXPECT_EQ(srMeaningCopy(card), QStringLiteral("origin\n\n기원"));
    EXPECT_EQ(srPeopleCopy(card), QStringLiteral("God · 하나님 · maker · 지으신 이\nAdam\nEve · mother"));
    // The flag adds the Korean name in brackets. Adam and Eve have none, so they get no empty
    // brackets.
    EXPECT_EQ(srSentPeople(card, true), (QStringList{QStringLiteral("God (하나님)"), QStringLiteral("Adam"), QStringLiteral("Eve")}));
    EXPECT_EQ(srSentPeople(card, false), (QStringList{QStringLiteral("God"), QStringLiteral("Adam"), QStringLiteral("Eve")}));
}

TEST_F(SrToolsCard, ASendGoesToTheBoxOnceAndOpensMyResearch) {
    open();
    select(QStringLiteral("bkRev"));
    MyResearchGo& go = MyResearchGo::instance();
    // The counter may have moved in an earlier test, so the checks compare with its value at the
    // start instead of a fixed number.
    const int tick = go.tick();
    // The result tells whether the card was added: true here, false for the repeat below. On a
    // repeat the counter must stay at tick + 1, which shows that the panel was not opened again.
    EXPECT_TRUE(zelvora::test::awaitTask(page->_sendCell(card(QStringLiteral("r1"))), kRevWait));
    EXPECT_EQ(go.tick(), tick + 1);
    EXPECT_EQ(go.panel(), QStringLiteral("sr"));
    ASSERT_EQ(TabManager::instance().tabs().size(), 1);
    EXPECT_EQ(TabManager::instance().tabs().first().title, QStringLiteral("Deep Research"));
    ASSERT_EQ(SrSendBox::instance().items().size(), 1);
    const SrSentItem& sent = SrSendBox::instance().items().first();
    EXPECT_EQ(sent.id, QStringLiteral("r1"));
    EXPECT_EQ(sent.book, QStringLiteral("Rev Book"));
    EXPECT_EQ(sent.num, QStringLiteral("1"));
    EXPECT_EQ(sent.meaningKo, QStringLiteral("빛이 생기다."));
    EXPECT_EQ(sent.people, (QStringList{QStringLiteral("God"), QStringLiteral("Adam")}));
    EXPECT_EQ(snacks(), QStringList{QStringLiteral("Sent to My Research › Scripture box — Rev Book § 1")});

    // The second time: the same box, nothing opened.
    clearSnacks();
    EXPECT_FALSE(zelvora::test::awaitTask(page->_sendCell(card(QStringLiteral("r1"))), kRevWait));
    EXPECT_EQ(go.tick(), tick + 1);
    EXPECT_EQ(SrSendBox::instance().items().size(), 1);
    EXPECT_EQ(snacks(), QStringList{QStringLiteral("Already sent")});

    // In Korean, the people keep their Korean names; a card whose book is gone is sent as it is.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    SrCell lost = card(QStringLiteral("r1"));
    // A new uid keeps this card from being taken for the one already sent. With the book reset
    // there is no title, so the stored book is empty and the message has two spaces before "§ 1".
    lost.paraUid = QStringLiteral("gone1");
    page->_book.reset();
    clearSnacks();
    EXPECT_TRUE(zelvora::test::awaitTask(page->_sendCell(lost), kRevWait));
    // The new item is read with first(), so the box puts the latest one at the front.
    EXPECT_EQ(SrSendBox::instance().items().first().people,
              (QStringList{QStringLiteral("God (하나님)"), QStringLiteral("Adam")}));
    EXPECT_EQ(SrSendBox::instance().items().first().book, QString());
    EXPECT_EQ(snacks(), QStringList{QStringLiteral("「나의 리서치」 Scripture 상자로 보냈습니다 —  § 1")});
}

TEST_F(SrToolsCard, ToolsStandWhereTheCardAllowsThem) {
    open();
    select(QStringLiteral("bkRev"));
    struct Case {
        const char* uid;
        int col;
        bool copy, send, bookmark;
        // Where the row stands: in the re-analysis bar, or above the column's content.
        bool inBar;
    };
    // Column 6 offers neither send nor bookmark, even for r1, which is joined to a paragraph. The
    // gem tool has no field of its own because it appears exactly where the bookmark does.
    const Case cases[] = {
        {"r1", 1, true, true, true, true},
        // Not joined to a library paragraph: copy and send only, and no bar to hold them.
        {"r99", 1, true, true, false, false},
        {"r1", 5, true, true, true, false},
        {"r99", 5, true, true, false, false},
        {"r1", 6, true, false, false, false},
        {"r99", 6, true, false, false, false},
    };
    for (const Case& c : cases) {
        const QString uid = QString::fromLatin1(c.uid);
        QWidget* cell = cellOf(uid, c.col);
        ASSERT_TRUE(cell) << c.uid << " " << c.col;
        EXPECT_EQ(tool(uid, c.col, "srToolCopy") != nullptr, c.copy) << c.uid << " " << c.col;
        EXPECT_EQ(tool(uid, c.col, "srToolSend") != nullptr, c.send) << c.uid << " " << c.col;
        EXPECT_EQ(tool(uid, c.col, "srToolBookmark") != nullptr, c.bookmark) << c.uid << " " << c.col;
        EXPECT_EQ(tool(uid, c.col, "srToolGem") != nullptr, c.bookmark) << c.uid << " " << c.col;
        QToolButton* copyTool = tool(uid, c.col, "srToolCopy");
        ASSERT_TRUE(copyTool) << c.uid << " " << c.col;
        QWidget* bar = cell->findChild<QWidget*>(QStringLiteral("srReanalyzeBar"));
        // A missing bar counts as not in the bar, which is the case for r99. The wrapper checked
        // next must exist exactly when the tools are outside the bar, so a row of tools has one of
        // the two places and not both.
        EXPECT_EQ(bar && bar->isAncestorOf(copyTool), c.inBar) << c.uid << " " << c.col;
        EXPECT_EQ(cell->findChild<QWidget*>(QStringLiteral("srWithTools")) != nullptr, !c.inBar)
            << c.uid << " " << c.col;
    }
    // In the bar the tools cover the room its controls keep free, at the bottom right.
    const auto atCorner = [this] {
        QWidget* bar = cellOf(QStringLiteral("r1"), 1)->findChild<QWidget*>(QStringLiteral("srReanalyzeBar"));
        QToolButton* copyTool = tool(QStringLiteral("r1"), 1, "srToolCopy");
        if (!bar || !copyTool || !bar->isVisible()) return false;
        // The button's parent is the row of tools, whose geometry is relative to the bar.
        // QRect::right() is x + width - 1, so in a bar 300 wide a row that touches the edge ends
        // at 299, hence the - 1 on both sides.
        const QRect r = copyTool->parentWidget()->geometry();
        return r.right() == bar->width() - 1 && r.bottom() == bar->height() - 1;
    };
    // Polled because the row gets its place once the bar is visible and laid out.
    EXPECT_TRUE(QTest::qWaitFor(atCorner, 15000));
    // The copy tool of the people column copies the people.
    tool(QStringLiteral("r1"), 6, "srToolCopy")->click();
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(),
                              QStringLiteral("God · 하나님 · maker · 지으신 이\nAdam"), kRevWait);
    shot(QStringLiteral("sr_tools_card"));
}

TEST_F(SrToolsCard, TheNumberOpensOnlyALocalCardOfALibraryBook) {
    zelvora::test::FakeShellOpener opener({ShellReach::para});
    QList<std::tuple<QString, qint64, QString>> opened;
    // The arguments are taken by value because this is a coroutine: its frame then holds its own
    // copies and not references to a caller's variables.
    opener.onPara = [&opened](QString code, qint64 id, QString num) -> QCoro::Task<> {
        opened.append({code, id, num});
        co_return;
    };
    open();
    select(QStringLiteral("bkRev"));
    // Both numbers are clicked, but just one opening may follow. The card r99 has no library
    // paragraph to go to.
    for (const QString& uid : {QStringLiteral("r1"), QStringLiteral("r99")}) {
        QWidget* num = cellOf(uid, 0)->findChild<QWidget*>(QStringLiteral("srNum"));
        ASSERT_TRUE(num);
        QTest::mouseClick(num, Qt::LeftButton);
    }
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, kRevWait);
    EXPECT_EQ(opened.first(), std::make_tuple(QStringLiteral("rev"), p1, QStringLiteral("1")));
    // Without a matching library book nothing opens.
    page->_bookCode.clear();
    // Awaited directly instead of clicked, so the opening would already be in the list if there
    // were one, and the count can be checked without a delay.
    zelvora::test::awaitTask(page->_openCell(card(QStringLiteral("r1"))), kRevWait);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(SrToolsCard, BookmarkAndGemFollowTheReaderAndTheTray) {
    open();
    select(QStringLiteral("bkRev"));
    ParagraphExtrasService& extras = ParagraphExtrasService::instance();
    // The click toggles, so the test depends on starting without a bookmark; otherwise it would
    // take one off.
    ASSERT_FALSE(extras.isBookmarked(p1));
    QToolButton* bm = tool(QStringLiteral("r1"), 1, "srToolBookmark");
    ASSERT_TRUE(bm);
    EXPECT_EQ(bm->toolTip(), QStringLiteral("Bookmark (shared with the reader)"));
    bm->click();
    QTRY_VERIFY_WITH_TIMEOUT(extras.isBookmarked(p1), kRevWait);
    // The tool is looked up again on each poll, since a redraw of the card may have replaced the
    // button that was clicked. The assignment inside the condition also leaves the current button
    // in bm for the tooltip check below.
    QTRY_VERIFY_WITH_TIMEOUT((bm = tool(QStringLiteral("r1"), 1, "srToolBookmark")) && bm->property("srOn").toBool(), kRevWait);
    EXPECT_EQ(bm->toolTip(), QStringLiteral("Remove bookmark (shared with the reader)"));
    // The reader takes it off: the tool follows.
    extras.toggleBookmark(p1, QStringLiteral("Rev Book · §1"));
    QTRY_VERIFY_WITH_TIMEOUT((bm = tool(QStringLiteral("r1"), 1, "srToolBookmark")) && !bm->property("srOn").toBool(), kRevWait);

    QToolButton* gem = tool(QStringLiteral("r1"), 1, "srToolGem");
    ASSERT_TRUE(gem);
    EXPECT_TRUE(gem->isEnabled());
    gem->click();
    QTRY_VERIFY_WITH_TIMEOUT(refTray().hasGem(QStringLiteral("빛이 비친다.")), kRevWait);
    QTRY_VERIFY_WITH_TIMEOUT((gem = tool(QStringLiteral("r1"), 1, "srToolGem")) && gem->property("srOn").toBool(), kRevWait);
    // A collected card goes to the end of the tray. It is found by its Korean text, and carries
    // the English text and the source along.
    const RefCard& kept = refTray().cards().last();
    EXPECT_EQ(kept.source, QStringLiteral("Rev Book §1"));
    EXPECT_EQ(kept.textEn, QStringLiteral("Light shines."));
    gem->click();
    QTRY_VERIFY_WITH_TIMEOUT(!refTray().hasGem(QStringLiteral("빛이 비친다.")), kRevWait);

    // No Korean text: nothing to collect.
    QToolButton* empty = tool(QStringLiteral("r3"), 1, "srToolGem");
    ASSERT_TRUE(empty);
    // The tool is still present on r3, but disabled, so the row keeps the same tools on a card
    // with nothing to collect.
    EXPECT_FALSE(empty->isEnabled());
}

TEST_F(SrToolsCard, TheCardMenuOffersWhatTheBookHolds) {
    open();
    select(QStringLiteral("bkRev"));
    // Reads the entries anew on each call, so the same helper shows the menu before and after the
    // current card changes.
    auto texts = [&] {
        QList<std::pair<QString, bool>> out;
        for (const SrCardMenuEntry& e : page->_cardMenuEntries()) out << std::pair{e.text, e.enabled};
        return out;
    };
    const QString engine = QStringLiteral("Engine: ") + srCardEngineName().value() + QStringLiteral(" — change");
    // No card is current yet, so the first entry is disabled and names no number. The entry with
    // an empty text is the separator between the scopes and the engine.
    const QList<std::pair<QString, bool>> before{{QStringLiteral("Analyze current cell"), false},
                                                 {QStringLiteral("Analyze this chapter"), true},
                                                 {QStringLiteral("Analyze whole book"), true},
                                                 {QStringLiteral("Mismatched cells only (recommended) · 1"), true},
                                                 {QString(), true},
                                                 {engine, true}};
    EXPECT_EQ(texts(), before);
    // A pointer down on a row makes it the current card; the search filter leaves the count alone.
    QTest::mousePress(row(QStringLiteral("r2")), Qt::LeftButton, {}, QPoint(5, 5));
    page->_q = QStringLiteral("Light");
    page->rebuild();
    EXPECT_EQ(texts().value(0), std::pair(QStringLiteral("Analyze current cell (§2)"), true));
    EXPECT_EQ(texts().value(3).first, QStringLiteral("Mismatched cells only (recommended) · 1"));

    // Gives the uids a menu value selects, with their label. A value that selects no cards, such
    // as "engine", becomes the word "none", which keeps it apart from a selection that is merely
    // empty.
    auto uidsOf = [&](const char* value) {
        QStringList out;
        const auto pick = page->_cardMenuPick(QString::fromLatin1(value));
        if (!pick) return std::pair{QStringList{QStringLiteral("none")}, QString()};
        for (const SrCell& c : pick->first) out << c.paraUid;
        return std::pair{out, pick->second};
    };
    const QStringList all{QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3"), QStringLiteral("r99")};
    EXPECT_EQ(uidsOf("cell"), std::pair(QStringList{QStringLiteral("r2")}, QStringLiteral("§2")));
    // With no chapter filter set, "ch" covers the same cards as "book" and differs just in its
    // label. Once c2 is chosen below, it narrows to r3 and r99.
    EXPECT_EQ(uidsOf("ch"), std::pair(all, QStringLiteral("all chapters")));
    EXPECT_EQ(uidsOf("book"), std::pair(all, QStringLiteral("whole book")));
    EXPECT_EQ(uidsOf("stale"), std::pair(QStringList{QStringLiteral("r2")}, QStringLiteral("mismatched cells")));
    EXPECT_EQ(uidsOf("engine").first, QStringList{QStringLiteral("none")});
    page->_setChFilter(QStringLiteral("c2"));
    EXPECT_EQ(uidsOf("ch"), std::pair(QStringList{QStringLiteral("r3"), QStringLiteral("r99")}, page->_chLabel(QStringLiteral("c2"))));
}

TEST_F(SrToolsCard, TheMenuRunsItsChoiceThroughTheBatch) {
    // The primary engine on the loopback stand-in.
    zelvora::test::LocalAiServer server;
    Preferences::instance().setBool(AiConsent::kPrefKey, true);
    // This needs the fake credential store to be installed, as the cast gives null for another
    // kind. The key is seeded before the settings load.
    dynamic_cast<zelvora::test::FakeCredentialStore*>(&CredentialStore::instance())
        ->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-test"));
    appSettings().load();
    // Set after load(), so an address read from the stored settings cannot replace the local one.
    appSettings().setDeepSeekApiUrl(server.url());
    const QString engineWas = srCardEngineId().value();
    srSetCardEngine(QStringLiteral("primary"));
    // The engine choice outlives the test, so it is put back on leaving, also when an ASSERT
    // returns early.
    auto restore = qScopeGuard([&] { srSetCardEngine(engineWas); });
    open();
    select(QStringLiteral("bkRev"));
    QApplication::processEvents();
    QToolButton* button = nullptr;
    // The page can hold more than one button of this name, and the one shown within the page is
    // wanted. isVisibleTo() asks about the page's own layout and does not need the window to be on
    // screen.
    for (auto* b : page->findChildren<QToolButton*>(QStringLiteral("srCardMenu")))
        if (b->isVisibleTo(page)) button = b;
    ASSERT_TRUE(button);
    auto* menu = button->findChild<QMenu*>(QStringLiteral("srCardMenuList"));
    ASSERT_TRUE(menu);
    // Emitting the menu's signals by hand runs its handlers without a popup on the screen.
    emit menu->aboutToShow();
    QAction* book = nullptr;
    QStringList values;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) {
            values << a->data().toString();
            if (a->data().toString() == QLatin1String("book")) book = a;
        }
    // The same words that _cardMenuPick() takes, in menu order. Separators carry no value and are
    // left out.
    EXPECT_EQ(values, (QStringList{QStringLiteral("cell"), QStringLiteral("ch"), QStringLiteral("book"), QStringLiteral("stale"),
                                   QStringLiteral("engine")}));
    ASSERT_TRUE(book);
    emit menu->triggered(book);
    // The batch asks first, over the whole book.
    QWidget* confirm = nullptr;
    // Searched from the window because the dialog need not be a child of the page.
    QTRY_VERIFY_WITH_TIMEOUT((confirm = window->findChild<QWidget*>(QStringLiteral("srBatchConfirm"))) != nullptr, kRevWait);
    auto* title = confirm->findChild<QLabel*>(QStringLiteral("srBatchConfirmTitle"));
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->text().endsWith(QStringLiteral("whole book"))) << title->text().toStdString();
    auto* counts = confirm->findChild<QLabel*>(QStringLiteral("srBatchLine1"));
    ASSERT_TRUE(counts);
    // The batch itself leaves out the card without a library paragraph.
    EXPECT_TRUE(counts->text().startsWith(QStringLiteral("Cells 3 "))) << counts->text().toStdString();
    // Cancelling ends the test before the batch runs, and the wait makes sure the dialog is gone
    // before the fixture is torn down.
    confirm->findChild<QPushButton*>(QStringLiteral("srBatchCancel"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<QWidget*>(QStringLiteral("srBatchConfirm")), kRevWait);
}
