/*
 * Drags across the text views of the research grid with simulated mouse input and checks the
 * selected text, the menu that opens and where its analysis action leads. The fixture builds one
 * book with three bilingual paragraphs, joins them to research cells and records analysis talks
 * instead of opening them. Each test opens the page, waits until the wanted texts are visible, and
 * then drags between character positions. The selection can span two views, so the checks compare
 * each view's own part with the page's joined text.
 */
#include "sr_fixture.h"

#include "support/qtry.h"
#include "support/window_drag.h"
#include "ui/reader/revision/rev_sel.h"
#include "ui/reader/ruby_text_view.h"
#include "ui/research/scripture/scripture_research_page.h"
#include "ui/selection/global_selection_menu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QSignalSpy>
#include <tuple>

using namespace zelvora;
using namespace zelvora::test::sr;
using zelvora::test::windowDrag;

namespace {

constexpr int kSelWait = 20000;

// Three cards of one chapter in the Korean interface, each joined to a library paragraph with
// its English and Korean text.
class SrSelection : public ScriptureFixture {
  protected:
    // The base fixture comes first because the book and its paragraphs go into its database. The
    // remembered place is emptied and then pointed at this book after the research file is
    // attached, so the page starts from a known place.
    void SetUp() override {
        ScriptureFixture::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        srRememberedPlace() = {};
        // Captures the fixture, so TearDown has to clear this shared hook before the fixture goes
        // away.
        revTalkOpener() = [this](QWidget*, qint64 pid, std::optional<QString> first) { talks.append({pid, first}); };
        const qint64 book = addBook(QStringLiteral("sel"), QStringLiteral("Selection Book"), QStringLiteral("선택 책"));
        mapUid(QStringLiteral("book"), book, QStringLiteral("bkSel"));
        db->sql().insert(QStringLiteral("INSERT INTO chapters (book_id, code, order_index, title_en, title_ko) VALUES "
                                        "(?, 'ch_1', 1, 'Chapter 1', '제1장')"),
                         {book});
        // Paragraph numbers run from 1 to 3 and match the num column of cells s0 to s2, while pids
        // is indexed from 0: card 0 has number 1.
        for (int i = 0; i < 3; ++i)
            pids << addPara(book, QVariant(), QString::number(i + 1), english(i), korean(i), i);
        attach(researchFile(QStringLiteral("scripture_v4.sql"),
                            QStringLiteral("INSERT INTO sr_book VALUES ('bkSel', 'sel', 'Selection Book', '선택 책');\n"
                                           "INSERT INTO sr_cell (para_uid, book_uid, ch, num, pos) VALUES "
                                           "('s0', 'bkSel', 'ch_1', '1', 0), ('s1', 'bkSel', 'ch_1', '2', 1), "
                                           "('s2', 'bkSel', 'ch_1', '3', 2);")));
        srRememberedPlace().bookUid = QStringLiteral("bkSel");
    }
    void TearDown() override {
        // The window goes first, then the deletions it left pending are carried out, all while the
        // database of the base fixture still exists.
        window.reset();
        revTalkOpener() = {};
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        ScriptureFixture::TearDown();
    }
    static QString english(int i) { return QStringLiteral("In the beginning card %1 spoke").arg(i + 1); }
    static QString korean(int i) { return QStringLiteral("태초에 카드 %1 이 말하니라").arg(i + 1); }

    void open() { page = openResearchPage(window, {1400, 1600}, {}, kSelWait); }
    // The shown text of `text`; rows replaced by a redraw may linger hidden until deleted.
    RubyTextView* shown(const QString& text) const {
        for (auto* v : page->findChildren<RubyTextView*>())
            if (v->isVisible() && v->content().text == text) return v;
        return nullptr;
    }
    // Where character `pos` of the view starts, half a line down.
    static QPoint charAt(RubyTextView* v, qsizetype pos) {
        return v->selEdge(pos, false) + QPoint(0, QFontMetrics(v->font()).height() / 2 + 2);
    }

    std::unique_ptr<QWidget> window;
    ScriptureResearchPage* page = nullptr;
    QList<qint64> pids;
    QList<std::pair<qint64, std::optional<QString>>> talks;
};

} // namespace

// A drag from one text of the grid into another selects across both; the menu takes the whole
// text, and its analysis talk goes to the paragraph the selection starts in.
TEST_F(SrSelection, ADragAcrossACardsTextsOpensTheMenuOnTheWholeSelection) {
    // The card and language belong to the text where the selection starts in reading order, not to
    // where the mouse was pressed. In the backward case the press is in the Korean text, yet the
    // expected start is the English text of card 0.
    struct Case {
        const char* name;
        QString from;
        qsizetype fromPos;
        QString to;
        qsizetype toPos;
        int card;
        bool english;
    };
    const QList<Case> cases{
        {"English into Korean of one card", english(0), 7, korean(0), 6, 0, true},
        {"Korean of one card into the next card's English", korean(0), 4, english(1), 9, 0, false},
        {"back from the Korean into the English", korean(0), 6, english(0), 7, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework has already set up the first case. Later cases rebuild everything by
        // hand, and the two lists are cleared here because the fixture object, and with it their
        // content, lives on through the loop.
        if (&c != &cases.first()) {
            TearDown();
            pids.clear();
            talks.clear();
            SetUp();
        }
        open();
        RubyTextView* from = nullptr;
        RubyTextView* to = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((from = shown(c.from)) && (to = shown(c.to)), kSelWait);
        // A finished selection reported by either view alone would mean that its single-text
        // handling ran besides the page's own, so both must stay silent.
        QSignalSpy ownFrom(from, &RubyTextView::selectionFinished), ownTo(to, &RubyTextView::selectionFinished);
        windowDrag(from, charAt(from, c.fromPos), to, charAt(to, c.toPos));

        const bool forward = QString::compare(c.name, "back from the Korean into the English") != 0;
        // In the first case mid(7) of "In the beginning card 1 spoke" gives "beginning card 1
        // spoke", and left(6) of the Korean gives "태초에 카드". The page joins the two with a line
        // break. A backward drag swaps which view supplies the first part.
        const QString first = forward ? c.from.mid(c.fromPos) : c.to.mid(c.toPos);
        const QString last = forward ? c.to.left(c.toPos) : c.from.left(c.fromPos);
        EXPECT_EQ(from->selectedText(), forward ? first : last);
        EXPECT_EQ(to->selectedText(), forward ? last : first);
        const QString whole = first + u'\n' + last;
        EXPECT_EQ(page->_selText, whole);
        EXPECT_EQ(ownFrom.count() + ownTo.count(), 0) << "a single text's menu opened";
        if (QString::compare(c.name, "English into Korean of one card") == 0)
            window->grab().save(test::screenshotFolder() + QStringLiteral("/sr_selection_across.png"));

        auto* menu = page->findChild<GlobalSelectionMenu*>();
        ASSERT_NE(menu, nullptr) << "no menu after the selection";
        EXPECT_FALSE(menu->rowButton(QStringLiteral("hl-y"))) << "a selection over two texts has no highlight target";
        QAbstractButton* check = menu->rowButton(QStringLiteral("analysis"));
        ASSERT_NE(check, nullptr);
        // The menu's rows may sit in a scroll area, and a simulated click needs the button to be
        // within the visible part.
        if (auto* scroll = menu->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(check);
        QTest::mouseClick(check, Qt::LeftButton);
        ASSERT_EQ(talks.size(), 1);
        EXPECT_EQ(talks[0].first, pids[c.card]);
        // The message is built from the trimmed selection, while the page's own text keeps its
        // outer spaces.
        EXPECT_EQ(talks[0].second, analysisFirstMessage(whole.trimmed(), c.english));
        // The action leaves the selection in place.
        EXPECT_EQ(page->_selText, whole);
    }
}

// A selection inside one text keeps that text's menu, with the paragraph as its highlight
// target, and a new press ends a selection over two texts.
TEST_F(SrSelection, ASelectionInOneTextKeepsItsOwnMenu) {
    open();
    RubyTextView* en = nullptr;
    RubyTextView* ko = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((en = shown(english(0))) && (ko = shown(korean(0))), kSelWait);
    // Makes a selection over two texts first, so that there is something for the next press to
    // end.
    windowDrag(en, charAt(en, 7), ko, charAt(ko, 6));
    ASSERT_FALSE(ko->selectedText().isEmpty());
    for (auto* menu : page->findChildren<GlobalSelectionMenu*>()) menu->close();
    // Carries out pending deletions now, so that the lookup further down cannot find a menu that
    // was already on its way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    RubyTextView* other = shown(english(1));
    ASSERT_TRUE(other);
    // Positions 0 to 6 cover "In the" without the space after it. The press has to clear both
    // views of the earlier selection, although neither of them receives it.
    windowDrag(other, charAt(other, 0), other, charAt(other, 6));
    EXPECT_EQ(en->selectedText(), QString());
    EXPECT_EQ(ko->selectedText(), QString());
    EXPECT_EQ(other->selectedText(), QStringLiteral("In the"));
    EXPECT_EQ(page->_selText, QStringLiteral("In the"));
    auto* menu = page->findChild<GlobalSelectionMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->rowButton(QStringLiteral("hl-y")));
}
