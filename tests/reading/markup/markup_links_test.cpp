/*
 * Checks how marked-up text turns into links and formatted runs, first on parsed spans and then in
 * a live FormattedTextView. The link tests swap both hooks of the ExternalLinkOpener singleton for
 * recorders, so a tap or click ends as a string in one of two lists. Tests that send mouse or
 * context menu events show the view first and wait for it to be exposed, while the styling and
 * height tests read the document and the computed heights without a window.
 */
#include "markup_support.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/reader/formatted_text_view.h"
#include "ui/selection/global_selection_menu.h"
#include "platform/preferences.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>

#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <memory>

namespace zelvora::test {
namespace {

// Records what the one link road was asked to do, instead of opening or asking anything.
class LinkRecorder : public ::testing::Test {
  protected:
    // Both hooks capture `this`, so they are valid only as long as the fixture object lives.
    void SetUp() override {
        ExternalLinkOpener::instance().setOpener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
        ExternalLinkOpener::instance().setAsker([this](QWidget*, const QString& link) { asked << link; });
    }
    void TearDown() override {
        // Empty functions take the lambdas out of the singleton, which outlives this fixture
        // object.
        ExternalLinkOpener::instance().setOpener({});
        ExternalLinkOpener::instance().setAsker({});
    }
    QStringList opened;
    QStringList asked;
};

// The result points into `spans`, so the list has to outlive it. The first link with exactly this
// label wins; null means that no run is a link with that text.
const FormattedSpan* linkLabelled(const QList<FormattedSpan>& spans, const QString& label) {
    for (const FormattedSpan& s : spans)
        if (s.isLink() && s.text == label) return &s;
    return nullptr;
}

struct LinkCase {
    const char* target;
    // `nothing` covers a target that yields no link as well as a link whose tap reaches neither
    // hook.
    enum { opens, asks, nothing } outcome;
};

TEST_F(LinkRecorder, OnlyWebAndMailLinksOpenEverythingElseIsAsked) {
    const LinkCase cases[] = {
        {"https://example.org/a?b=c", LinkCase::opens},
        {"http://example.org", LinkCase::opens},
        {"mailto:someone@example.org", LinkCase::opens},
        {"file:///etc/passwd", LinkCase::asks},
        {"javascript:alert(1)", LinkCase::nothing}, // the parenthesis ends the target: not a link
        {"javascript:void0", LinkCase::asks},
        {"myapp://run", LinkCase::asks},
        {"/usr/bin/xterm", LinkCase::asks},
        {"data:text/html,hi", LinkCase::asks},
        {"bm:42", LinkCase::nothing},
        {"http://[::1", LinkCase::nothing}, // does not parse as a URI
    };
    for (const LinkCase& c : cases) {
        // The recorders append, so without clearing them a case would also see the targets of the
        // cases before it.
        opened.clear();
        asked.clear();
        const QString target = QString::fromLatin1(c.target);
        const auto spans = FormattedText::parse(QStringLiteral("see [it](") + target + QStringLiteral(")"), {});
        const FormattedSpan* link = linkLabelled(spans, QStringLiteral("it"));
        // A missing link is no failure yet: the `opens` and `asks` branches demand one, `nothing`
        // does not.
        if (link) {
            ASSERT_TRUE(link->onTap) << c.target;
            link->onTap(nullptr);
        }
        switch (c.outcome) {
        case LinkCase::opens:
            ASSERT_NE(link, nullptr) << c.target;
            EXPECT_EQ(opened, QStringList{target}) << c.target;
            EXPECT_TRUE(asked.isEmpty()) << c.target;
            break;
        case LinkCase::asks:
            ASSERT_NE(link, nullptr) << c.target;
            EXPECT_TRUE(opened.isEmpty()) << c.target;
            EXPECT_EQ(asked, QStringList{target}) << c.target;
            break;
        // Passes with or without a link, as long as neither recorder was reached.
        case LinkCase::nothing:
            EXPECT_TRUE(opened.isEmpty()) << c.target;
            EXPECT_TRUE(asked.isEmpty()) << c.target;
            break;
        }
    }
}

// The position of the middle of the first character of `needle` in the view's viewport.
QPoint pointOf(FormattedTextView& view, const QString& needle) {
    QTextDocument* doc = view.document();
    // Positions count the shown text, not the markup: in "Go web or app here." the needle "web"
    // gives 3. The needle has to occur, as indexOf would otherwise give -1, and its first
    // occurrence is taken.
    const int at = int(doc->toPlainText().indexOf(needle));
    QTextCursor c(doc);
    c.setPosition(at);
    const QRect r = view.cursorRect(c);
    // The caret box stands at the left edge of the character, on the border to the one before it.
    // Three pixels to the right the point lies on the needle itself.
    return QPoint(r.x() + 3, r.center().y());
}

// The lists are not cleared between the clicks, so the later size checks also show that a click
// added nothing to the wrong list.
TEST_F(LinkRecorder, ClickingALinkInTheViewGoesThroughTheLinkRoad) {
    FormattedTextView view;
    view.resize(420, 120);
    view.setMarkup(QStringLiteral("Go [web](https://example.org/w) or [app](tavir-run:now) here."));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf(view, QStringLiteral("web")));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org/w")});
    EXPECT_TRUE(asked.isEmpty());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf(view, QStringLiteral("app")));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(asked, QStringList{QStringLiteral("tavir-run:now")});
    // Plain text is no link.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf(view, QStringLiteral("here")));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(asked.size(), 1);
}

TEST(FormattedTextView, ShowsTheRunsAndCentresOnTheMarker) {
    FormattedTextView view;
    view.setMarkup(QStringLiteral("{center}{red:R} **B**{fn:gone}"));
    EXPECT_TRUE(view.centered());
    // The centre marker and the footnote leave no characters behind, so R is at position 0, the
    // blank at 1 and B at 2.
    EXPECT_EQ(view.document()->toPlainText(), QStringLiteral("R B"));
    EXPECT_EQ(view.document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    // charFormat() describes the character before the cursor, so position 1 reads the red R and
    // position 3 the bold B.
    QTextCursor c(view.document());
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().foreground().color(), FormattedText::kRed);
    c.setPosition(3);
    EXPECT_EQ(c.charFormat().fontWeight(), 700);

    // The same view gets new markup without the marker, which has to undo the centring left by the
    // first text.
    view.setMarkup(QStringLiteral("{hi:x} y"));
    EXPECT_FALSE(view.centered());
    EXPECT_NE(view.document()->firstBlock().blockFormat().alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    // Taken afresh, so that the cursor belongs to the document the view holds now.
    c = QTextCursor(view.document());
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().background().color(), FormattedText::kHighlightBackground);
}

// A height once measured for a width is no answer for other text or another font at that width.
TEST(FormattedTextView, HeightForAWidthFollowsTheTextAndTheFont) {
    FormattedTextView view;
    view.setMarkup(QStringLiteral("one short line"));
    const int oneLine = view.heightForWidth(300);
    EXPECT_EQ(view.heightForWidth(300), oneLine);
    // Twenty repeats of 21 characters make 420, enough to need more than two lines at a width of
    // 300.
    view.setMarkup(QString(QStringLiteral("many words that wrap ")).repeated(20));
    const int wrapped = view.heightForWidth(300);
    EXPECT_GT(wrapped, 2 * oneLine);
    EXPECT_GT(view.heightForWidth(150), wrapped);
    // Asking for 150 in between and then for 300 again shows that one width does not get the
    // height of the other.
    EXPECT_EQ(view.heightForWidth(300), wrapped);
    QFont bigger = view.font();
    // QFontInfo gives the pixel size really in use; QFont::pixelSize() is -1 for a font whose size
    // was set in points.
    bigger.setPixelSize(3 * QFontInfo(bigger).pixelSize());
    view.setFont(bigger);
    EXPECT_GT(view.heightForWidth(300), wrapped);
    // One character in the tripled font must still be lower than the twenty repeats in the old
    // one, so a height kept from before setSpans would show here.
    view.setSpans({FormattedSpan{QStringLiteral("x"), {}}});
    EXPECT_LT(view.heightForWidth(300), wrapped);
}

TEST(FormattedTextView, SelectionGetsTheGlobalMenuAsReadOnlyText) {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    FormattedTextView view;
    view.resize(400, 100);
    view.setMarkup(QStringLiteral("**Light** upon {red:light}"));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTextCursor c(view.document());
    // Positions 6 to 11 of "Light upon light" cover "upon" and the blank after it. The clipboard
    // is expected to hold "upon" alone, so the trailing blank must not be copied.
    c.setPosition(6);
    c.setPosition(11, QTextCursor::KeepAnchor);
    view.setTextCursor(c);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), view.viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(view.viewport(), &event);
    auto* menu = view.findChild<GlobalSelectionMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // The selection is of the shown text, without the markup.
    QTest::mouseClick(menu->rowButton(QStringLiteral("copy")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("upon"));
    // Carries out waiting deleteLater calls now, while the view and its children still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace zelvora::test
