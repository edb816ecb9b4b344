/*
 * Drives the revision talk's widgets offscreen or in small windows, from stored messages to what
 * is drawn and clicked. RevTalkMarkdown is checked alone first, for links, measured heights and
 * quote bars; RevTalkPanel is then opened from rooms written to the database, in a dock, in a
 * sheet or directly. Questions go to the fixture's local server, whose answers must be queued
 * before a message is sent. Bubbles, scrolling and answers arrive through the event loop, so most
 * checks on them wait for a condition first. The last tests feed in odd rows and an oversized
 * file.
 */
#include "analysis/analysis/analysis_fixture.h"
#include "support/temp_home.h"

#include "services/analysis/rev_talk_store.h"
#include "services/analysis/revision_overlay.h"
#include "support/await_task.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/reader/revision/rev_dock_ctl.h"
#include "ui/reader/revision/rev_dock_host.h"
#include "ui/reader/revision/rev_side_panel.h"
#include "ui/reader/revision/rev_talk_markdown.h"
#include "ui/reader/revision/rev_talk_panel.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QScrollBar>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <climits>
#include <cmath>
#include <memory>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// ExternalLinkOpener is a singleton, and the callbacks a test sets capture that test's local
// variables by reference. TearDown removes them so that no later click calls into variables that
// are gone.
class TalkPanel : public AnalysisFixture {
  protected:
    void TearDown() override {
        ExternalLinkOpener::instance().setOpener({});
        ExternalLinkOpener::instance().setAsker({});
        AnalysisFixture::TearDown();
    }
    static QString png(const QString& name) {
        return QDir(screenshotFolder()).filePath(name);
    }
    // Fills the whole-cell room of a paragraph with one question and one answer. The answer is
    // stamped a second after the question, which keeps the pair in order when sorted by time, and
    // only the answer carries a model name and a cost: 0.0123, which the panel shows as US$0.01.
    void storeAnswer(qint64 pid, const QString& content) {
        RevTalkRoom room;
        room.kind = RevTalkRoom::Kind::desk;
        room.sid = RevTalkStore::cellSid(pid);
        room.pid = pid;
        RevTalkMessage q{QStringLiteral("user"), QStringLiteral("조사를 고쳐 주세요"), QStringLiteral("2024-01-01T10:00:00.000000"), 0, 0, false};
        RevTalkStore::_dbAdd(room, q, QString());
        RevTalkMessage a{QStringLiteral("assistant"), content, QStringLiteral("2024-01-01T10:00:01.000000"), 0.0123, 0, false};
        RevTalkStore::_dbAdd(room, a, QStringLiteral("deepseek/test-model"));
    }
};

TEST_F(TalkPanel, AnswersLoadNoResourceAndOpenLinksOnlyThroughTheLinkOpener) {
    QStringList opened;
    QStringList asked;
    // Returning true reports the link as opened, so the test records it without starting a
    // browser.
    ExternalLinkOpener::instance().setOpener([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    ExternalLinkOpener::instance().setAsker([&](QWidget*, const QString& link) { asked << link; });
    RevTalkMarkdown view(QStringLiteral("# 제목\n\n**굵게** 그리고 [웹](https://example.org/a) [js](javascript:alert(1)) "
                                        "[파일](file:///etc/passwd)\n\n![그림](file:///etc/hosts)\n\n"
                                        "<img src=\"http://127.0.0.1:9/x.png\"><script>x()</script>\n\n"
                                        "| a | b |\n|---|---|\n| 1 | 2 |\n\n> 인용\n\n`code`"));
    view.resize(380, 400);
    view.show();
    QTest::qWait(0);
    // The image was asked for and refused; the raw tag was never an image.
    ASSERT_FALSE(view.refused().isEmpty());
    // The loop alone would pass on an empty list, hence the assertion before it. More than one
    // request for the same image is fine, but the address in the raw tag must not turn up.
    for (const QUrl& url : view.refused())
        EXPECT_EQ(url.toString(), QStringLiteral("file:///etc/hosts"));
    // Raw HTML stays visible text.
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("<script>"))) << view.toPlainText().toStdString();
    // A QTextTable is a kind of QTextFrame, so the Markdown table is found among the root frame's
    // children. A table left as plain text would leave the pointer null.
    QTextTable* table = nullptr;
    for (QTextFrame* f : view.document()->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f)) table = t;
    ASSERT_TRUE(table);
    EXPECT_DOUBLE_EQ(table->format().border(), 1);

    // Emitting the signal stands in for clicks and needs no link positions. Only the https link
    // may reach the opener; the javascript and file links go to the asker, which makes two. With
    // openLinks off, the view does not follow a link by itself either.
    for (const char* link : {"https://example.org/a", "javascript:alert(1)", "file:///etc/passwd"})
        emit view.anchorClicked(QUrl(QString::fromLatin1(link)));
    EXPECT_EQ(opened, (QStringList{"https://example.org/a"}));
    EXPECT_EQ(asked.size(), 2);
    EXPECT_FALSE(view.openLinks());
}

TEST_F(TalkPanel, MeasuredHeightsFollowTheWidthTheTextAndTheFont) {
    RevTalkMarkdown view(QStringLiteral("한 문장이 여러 줄로 넘어가도록 길게 씁니다. ").repeated(12));
    const int wide = view.heightForWidth(400);
    const int narrow = view.heightForWidth(150);
    EXPECT_GT(narrow, wide);
    // The measurement at 150 lies between the two at 400, so an answer that depended on the last
    // width used would differ here.
    EXPECT_EQ(view.heightForWidth(400), wide) << "asked again";
    const QSize hint = view.sizeHint();
    EXPECT_LE(hint.width(), 400);

    // The text is changed on the document, behind the view's back. A height remembered for width
    // 400 must be dropped all the same, or the short text would keep the height of the long one.
    view.document()->setPlainText(QStringLiteral("짧다"));
    const int shortText = view.heightForWidth(400);
    EXPECT_LT(shortText, wide) << "a changed text is measured again";
    EXPECT_LT(view.sizeHint().width(), hint.width());

    view.document()->setPlainText(QStringLiteral("한 문장이 여러 줄로 넘어가도록 길게 씁니다. ").repeated(12));
    const int plainWide = view.heightForWidth(400);
    EXPECT_GT(plainWide, shortText);
    // The font is set on the view and on the document, as the document lays out its text with its
    // own default font. Doubling the size makes the same text need more lines at width 400.
    QFont bigger = view.font();
    bigger.setPointSizeF(bigger.pointSizeF() * 2);
    view.setFont(bigger);
    view.document()->setDefaultFont(bigger);
    EXPECT_GT(view.heightForWidth(400), plainWide) << "a larger font is measured again";
}

// A view never shown lays its document out again at a window's default width when it first hears of
// a layout; a bubble measured through that kept the wrong height and was cut.
TEST_F(TalkPanel, AnAnswerNeverShownIsMeasuredAtTheWidthAskedFor) {
    const QString text = QStringLiteral("**답**: ") + QStringLiteral("한 문장이 여러 줄로 넘어가도록 길게 씁니다. ").repeated(8) +
                         QStringLiteral("\n\n> 인용 한 줄\n");
    // Gives the expected height independently of the view: a clone of the document has no viewport
    // that could change its width. The height is rounded up and 2 is added, so a layout 100.2 high
    // counts as 103.
    const auto laidOutAt = [](const RevTalkMarkdown& view, int width) {
        std::unique_ptr<QTextDocument> copy(view.document()->clone());
        copy->setTextWidth(width);
        return int(std::ceil(copy->size().height())) + 2;
    };
    for (const int width : {120, 360, 400}) {
        // A new view for each width, because the first measurement is the one under test; an
        // earlier one could already have settled the document.
        RevTalkMarkdown fresh(text, 12.5);
        EXPECT_EQ(fresh.heightForWidth(width), laidOutAt(fresh, width)) << width;
    }
    RevTalkMarkdown hinted(text, 12.5);
    // The two halves of the hint must belong together: the height has to be the one the text needs
    // at the hinted width, not at some other width.
    const QSize hint = hinted.sizeHint();
    EXPECT_EQ(hint.height(), laidOutAt(hinted, hint.width()));
}

// Sizes asked for before the first size leave the document at the width last measured; once sized,
// the answer must be laid out at its own width, as one never measured is.
TEST_F(TalkPanel, AnAnswerMeasuredBeforeItsSizeIsDrawnAtTheWidthItGets) {
    const QString text = QStringLiteral("**답**: ") + QStringLiteral("한 문장이 여러 줄로 넘어가도록 길게 씁니다. ").repeated(8) +
                         QStringLiteral("\n\n> 인용 한 줄\n");
    // Two views with the same text share a parent, and only one is measured before it gets a size.
    // The other serves as the reference for how the text should look.
    QWidget box;
    box.resize(800, 600);
    auto* measured = new RevTalkMarkdown(text, 12.5, &box);
    auto* fresh = new RevTalkMarkdown(text, 12.5, &box);
    (void)measured->heightForWidth(120);
    (void)measured->heightForWidth(360);
    EXPECT_LE(measured->sizeHint().width(), 400);
    (void)measured->minimumSizeHint();

    // Both are given a height of 500, but the checks below expect the height measured for width
    // 300, so the view has to bring its own height into line once it is sized.
    measured->setGeometry(0, 0, 300, 500);
    fresh->setGeometry(400, 0, 300, 500);
    box.show();
    QTest::qWait(0);
    EXPECT_EQ(measured->height(), fresh->height());
    EXPECT_EQ(measured->height(), measured->heightForWidth(300));
    EXPECT_EQ(measured->document()->textWidth(), measured->viewport()->width());
    EXPECT_EQ(measured->document()->size(), fresh->document()->size());

    // Measured at another width once sized, it still draws at its own.
    EXPECT_GT(measured->heightForWidth(140), measured->height());
    EXPECT_EQ(measured->document()->textWidth(), measured->viewport()->width());
    EXPECT_EQ(measured->document()->size(), fresh->document()->size());
}

TEST_F(TalkPanel, BlockQuotesGetABarPerLevelBesideTheirLinesOnly) {
    RevTalkMarkdown view(QStringLiteral("앞 글\n\n> 인용 하나\n> 둘째 줄\n>\n> > 안쪽 인용\n\n뒤 글"));
    view.resize(380, 300);
    view.show();
    QTest::qWait(0);
    const QList<QRect> bars = view.quoteBars();
    // The outer quote's blocks get one bar each, the inner one two: one per level.
    ASSERT_GE(bars.size(), 3) << bars.size();
    // The start values lie beyond any real position, so the first bar replaces both. With two
    // quote levels the leftmost and rightmost bars then differ; bars all drawn at one indent would
    // make them equal.
    int outerLeft = INT_MAX;
    int innerLeft = INT_MIN;
    for (const QRect& bar : bars) {
        EXPECT_GT(bar.height(), 0);
        outerLeft = std::min(outerLeft, bar.left());
        innerLeft = std::max(innerLeft, bar.left());
    }
    EXPECT_GT(innerLeft, outerLeft);
    // Bars stand left of the quoted text and beside no plain paragraph.
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        const QRectF box = view.document()->documentLayout()->blockBoundingRect(block);
        const int level = block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel);
        const QTextLine first = block.layout()->lineAt(0);
        int beside = 0;
        for (const QRect& bar : bars)
            if (bar.top() < box.bottom() && bar.bottom() > box.top()) {
                ++beside;
                if (first.isValid()) {
                    // The line's x is relative to its block, so the block's left edge is added to
                    // get the place where the text starts. A bar reaching past it would run into
                    // the letters.
                    EXPECT_LE(bar.right(), int(box.left() + first.x())) << block.text().toStdString();
                }
            }
        EXPECT_EQ(beside, level) << block.text().toStdString();
    }
    // Painted: the bar's pixels are the bar's grey.
    const QImage shot = view.viewport()->grab().toImage();
    EXPECT_TRUE(shot.save(png(QStringLiteral("rev_talk_quote.png"))));
    const QPoint mid = bars.first().center();
    // The grabbed image is in device pixels while the bars are in widget coordinates. At a ratio
    // of 2, the point (5, 20) is read at (10, 40).
    EXPECT_EQ(shot.pixelColor(mid * shot.devicePixelRatio()), QColor(0xBD, 0xBD, 0xBD));
}

TEST_F(TalkPanel, AStoredAgreementShowsItsFixAndTheButtonAppliesIt) {
    addRow(p2, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("사랑이 까닭이다."), QStringLiteral("2024-01-01T00:00:00Z"));
    // The row was written straight to the database, so the overlay has to be reloaded before the
    // panel can relate the stored agreement to suggestion s1.
    awaitTask(revisionOverlay().reload());
    const QString answer = QStringLiteral("맞습니다. **조사**가 어색합니다.\n```json\n{\"update\": {\"text\": \"사랑은 까닭이다.\", "
                                          "\"reason\": \"<b>조사</b> 정리\"}}\n```");
    storeAnswer(p2, answer);
    // The host keeps a pointer to the dock, so the dock is declared first and thereby destroyed
    // last.
    RevDockCtl dock;
    auto* page = new QLabel(QStringLiteral("page"));
    RevDockHost host(&dock, page);
    host.resize(1200, 800);
    host.show();
    RevTalkOptions options;
    // The result is not awaited: the docked panel and its stored bubbles are expected as soon as
    // the call returns.
    auto opening = showRevTalk(page, p2, options);
    ASSERT_EQ(host.panels().size(), 1);
    auto* talk = host.panels().first()->findChild<RevTalkPanel*>();
    ASSERT_TRUE(talk);
    EXPECT_EQ(talk->bubbles().size(), 2);
    auto* change = talk->findChild<QLabel*>(QStringLiteral("talkFixChange"));
    ASSERT_TRUE(change);
    // The label shows the change as rich text, with the new wording next to the struck-out old
    // one.
    EXPECT_TRUE(change->text().contains(QStringLiteral("사랑은"))) << change->text().toStdString();
    EXPECT_TRUE(change->text().contains(QStringLiteral("<s "))) << change->text().toStdString();
    // The reason is shown as text, not markup.
    bool reasonShown = false;
    for (QLabel* label : talk->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("<b>조사</b> 정리")) reasonShown = label->textFormat() == Qt::PlainText;
    EXPECT_TRUE(reasonShown);
    // The shown answer leaves the block out; the copy button copies all of it.
    auto* text = talk->findChild<RevTalkMarkdown*>(QStringLiteral("talkBubbleText"));
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->toPlainText().contains(QStringLiteral("update")));
    QTest::mouseClick(talk->findChild<QToolButton*>(QStringLiteral("talkCopy")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), answer);
    EXPECT_EQ(talk->costLabel()->text(), QStringLiteral("US$0.01"));

    auto* apply = talk->findChild<QPushButton*>(QStringLiteral("talkApplyFix"));
    ASSERT_TRUE(apply);
    EXPECT_TRUE(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    // The room held two messages, so a third means that applying has finished and left its own
    // message. Only then is the stored text compared.
    ASSERT_TRUE(waitFor([&] { return talk->session()->messages().size() == 3; }));
    EXPECT_EQ(col(QStringLiteral("s1"), "text"), QStringLiteral("사랑은 까닭이다."));
    // The button is looked up again on every pass rather than through the earlier pointer, so the
    // wait also holds if the bubble was built anew. It ends once the button is disabled and
    // labelled as applied.
    ASSERT_TRUE(waitFor([&] {
        auto* b = talk->findChild<QPushButton*>(QStringLiteral("talkApplyFix"));
        return b && !b->isEnabled() && b->text() == QStringLiteral("반영됨");
    }));
    QTest::qWait(0);
    EXPECT_TRUE(host.grab().save(png(QStringLiteral("rev_talk_docked.png"))));
}

TEST_F(TalkPanel, TheWholeCellTalkTellsTheGlossaryLinesAndTheCellButtonOpensIt) {
    // The answer is queued before the panel is opened, so that it is ready when the question is
    // sent.
    server.queue(LocalAiServer::chat(QStringLiteral("| 원문 | 번역 |\n|---|---|\n| cause | 까닭 |\n\n유지합니다.")));
    RevDockCtl dock;
    auto* page = new QWidget();
    RevDockHost host(&dock, page);
    host.resize(1400, 800);
    host.show();
    QToolButton* cell = revCellTalkButton(page, p2, 16);
    EXPECT_EQ(cell->text(), QStringLiteral("\U0001F4AC 분석 검증"));
    QTest::mouseClick(cell, Qt::LeftButton);
    ASSERT_EQ(dock.items().size(), 1);
    // The key names the paragraph and the room. The -1 stands where a single item's index would be
    // and marks the talk about the whole cell; for paragraph 7 the key is "talk:7:cell:-1".
    EXPECT_EQ(dock.items().first().key, QStringLiteral("talk:%1:cell:-1").arg(p2));
    auto* talk = host.panels().first()->findChild<RevTalkPanel*>();
    ASSERT_TRUE(talk);
    talk->input()->setPlainText(QStringLiteral("왜?"));
    talk->sendInput();
    ASSERT_TRUE(waitFor([&] { return !talk->session()->busy(); }));
    ASSERT_EQ(server.requests().size(), 1);
    // Entry 0 is the system text and entry 1 the first user turn. The context goes in front of the
    // question within that turn, so the question comes last. No glossary line matches this cell,
    // and that is stated in words instead of dropping the section.
    const QJsonArray messages = server.requests()[0].json().value(QStringLiteral("messages")).toArray();
    const QString first = messages[1].toObject().value(QStringLiteral("content")).toString();
    EXPECT_TRUE(first.endsWith(QStringLiteral("[이 셀 원문에 걸리는 용어집 줄]\n(없음)\n\n[사용자]\n왜?"))) << first.toStdString();
    EXPECT_EQ(RevTalkPanel::typeName(99), QStringLiteral("근거"));

    // Without a dock the same button opens a sheet.
    QWidget window;
    window.resize(1200, 800);
    auto* other = new QWidget(&window);
    other->resize(1200, 800);
    window.show();
    QToolButton* sheetButton = revCellTalkButton(other, p2, 16);
    QTest::mouseClick(sheetButton, Qt::LeftButton);
    // The search starts at the window, not at the page that holds the button, so it finds the
    // sheet wherever in the window it was placed.
    auto* sheetTalk = window.findChild<RevTalkPanel*>();
    ASSERT_TRUE(sheetTalk);
    EXPECT_FALSE(revIsDocked(sheetTalk));
    QTest::qWait(0);
    EXPECT_TRUE(window.grab().save(png(QStringLiteral("rev_talk_sheet.png"))));
}

// A room of `count` stored messages, user and answer turns in turn, saying "말 <n>".
void storeRoom(AppDatabase& db, qint64 pid, int count) {
    // The inserts below need the table, so it is ensured before the transaction starts.
    RevTalkStore::ensure(db);
    db.sql().transaction([&] {
        for (int i = 0; i < count; ++i) {
            RevTalkRow r;
            r.sid = RevTalkStore::cellSid(pid);
            r.pid = pid;
            r.role = i % 2 ? QStringLiteral("assistant") : QStringLiteral("user");
            r.content = QStringLiteral("말 %1").arg(i);
            // The counter is padded to four digits, so message 7 gets "0007" and sorts before
            // "0010" as text. Without the padding, message 10 would come before message 9. The
            // result only has to sort and is no real clock time.
            r.at = QStringLiteral("2024-01-01T10:%1:00.000000").arg(i, 4, 10, QChar(u'0'));
            RevTalkStore::insert(db, r);
        }
    });
}

// Both kinds of bubble use the same object name for their text, but in different widget types, so
// the type decides which accessor fits. Markdown text is trimmed to compare equal to the stored
// content. A bubble with neither widget gives an empty string.
QString bubbleText(QWidget* bubble) {
    if (auto* label = bubble->findChild<QLabel*>(QStringLiteral("talkBubbleText"))) return label->text();
    if (auto* text = bubble->findChild<RevTalkMarkdown*>(QStringLiteral("talkBubbleText"))) return text->toPlainText().trimmed();
    return QString();
}

QStringList bubbleTexts(const RevTalkView& talk) {
    QStringList out;
    for (QWidget* bubble : talk.bubbles()) out << bubbleText(bubble);
    return out;
}

// The expected texts for storeRoom(count), in the same order and wording; the two have to be
// changed together.
QStringList roomTexts(int count) {
    QStringList out;
    for (int i = 0; i < count; ++i) out << QStringLiteral("말 %1").arg(i);
    return out;
}

TEST_F(TalkPanel, ALongRoomShowsItsNewestAtOnceAndTheOlderAboveWithoutMovingTheView) {
    storeRoom(*db, p2, 500);
    RevTalkPanel talk(p2, RevTalkOptions{});
    talk.resize(520, 700);
    talk.show();
    // Before the event loop runs: the newest bubbles, ending with the last message.
    const QStringList first = bubbleTexts(talk);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_LT(first.size(), 500);
    // The first batch may have any size, but it must be the tail of the room: with 20 bubbles,
    // they are messages 480 to 499.
    EXPECT_EQ(first, roomTexts(500).mid(500 - first.size()));

    auto* scroll = talk.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    // Waits until the view rests at the end and at least one batch of older bubbles has been
    // added. The assertion after it makes sure that some are still to come, since the rest of the
    // test needs building to be under way.
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum() && talk.bubbles().size() > first.size(); }));
    ASSERT_LT(talk.bubbles().size(), 500);
    // The reader scrolls up a little while older bubbles are still coming in; what they look at stays put.
    bar->setValue(bar->maximum() - 200);
    QWidget* watched = talk.bubbles()[talk.bubbles().size() - 3];
    // Delivers pending layout requests first, so that the position read is that of the finished
    // layout and not one from before the last insertion.
    const auto place = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return watched->mapTo(scroll->viewport(), QPoint(0, 0)).y();
    };
    const int watchedY = place();

    ASSERT_TRUE(waitFor([&] { return talk.bubbles().size() == 500; }));
    QTest::qWait(0);
    EXPECT_EQ(bubbleTexts(talk), roomTexts(500));
    // Bubbles added above raise the bar's maximum, and its value must rise by the same amount.
    // From 800 of 1000, 4000 more pixels lead to 4800 of 5000: still 200 from the end, with the
    // watched bubble in place.
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(place(), watchedY);
    EXPECT_EQ(bar->maximum() - bar->value(), 200);
}

TEST_F(TalkPanel, AMessageSentWhileOlderBubblesAreBuiltIsShownOnceAfterAllOthers) {
    storeRoom(*db, p2, 120);
    server.queue(LocalAiServer::chat(QStringLiteral("네")));
    RevTalkPanel talk(p2, RevTalkOptions{});
    talk.resize(520, 700);
    talk.show();
    // If all bubbles were built already, the message would not be sent during building and the
    // test would prove nothing.
    ASSERT_LT(talk.bubbles().size(), 120);
    talk.input()->setPlainText(QStringLiteral("왜?"));
    talk.sendInput();
    // The stored 120 plus the question and its answer make 122. Comparing the whole list
    // afterwards catches a message shown twice as well as one placed between older ones.
    ASSERT_TRUE(waitFor([&] { return !talk.session()->busy() && talk.bubbles().size() >= 122; }));
    QTest::qWait(0);
    QStringList expected = roomTexts(120);
    expected << QStringLiteral("왜?") << QStringLiteral("네");
    EXPECT_EQ(bubbleTexts(talk), expected);
    QScrollBar* bar = talk.findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->value() == bar->maximum(); }));
}

TEST_F(TalkPanel, ANewMessageGlidesTheViewToTheEndUnlessTheReaderScrolls) {
    storeRoom(*db, p2, 40);
    server.queue(LocalAiServer::chat(QStringLiteral("첫 답")));
    server.queue(LocalAiServer::chat(QStringLiteral("둘째 답")));
    RevTalkPanel talk(p2, RevTalkOptions{});
    talk.resize(520, 600);
    talk.show();
    QScrollBar* bar = talk.findChild<QScrollArea*>()->verticalScrollBar();
    auto* glide = talk.findChild<QVariantAnimation*>(QStringLiteral("talkGlide"));
    ASSERT_TRUE(glide);
    EXPECT_EQ(glide->duration(), 200);
    EXPECT_EQ(glide->easingCurve().type(), QEasingCurve::OutCubic);
    // Opening shows the end at once.
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 400 && bar->value() == bar->maximum(); }));
    EXPECT_EQ(glide->state(), QAbstractAnimation::Stopped);

    // Scrolled up, a new message starts a glide from there, not a jump.
    bar->setValue(bar->maximum() - 300);
    QList<int> distances;
    // The animated value is the distance still left to the end, not a scroll position, so it
    // starts above 0 and finishes at 0 even if the content grows meanwhile.
    QObject::connect(glide, &QVariantAnimation::valueChanged, &talk, [&](const QVariant& v) { distances << v.toInt(); });
    talk.input()->setPlainText(QStringLiteral("왜?"));
    talk.sendInput();
    ASSERT_TRUE(waitFor([&] { return !talk.session()->busy() && talk.bubbles().size() >= 42; }));
    ASSERT_TRUE(waitFor([&] { return glide->state() == QAbstractAnimation::Stopped && bar->value() == bar->maximum(); }));
    ASSERT_FALSE(distances.isEmpty());
    EXPECT_GT(distances.first(), 0);
    EXPECT_EQ(distances.last(), 0);
    // Read backwards, the distances must ascend, which means that they never grow in the order
    // they came: 300, 120, 0 passes, while 300, 120, 150 would mean that the view moved back up.
    EXPECT_TRUE(std::is_sorted(distances.rbegin(), distances.rend())) << "the glide went back up: " << ::testing::PrintToString(distances);

    // The reader scrolling to the top during the glide after the answer stops it; the view then
    // keeps its distance from the bottom while older bubbles come in above.
    bar->setValue(bar->maximum() - 300);
    // The animation reports many values, so this flag lets the reader's scroll happen once. A
    // value of -1 in kept means that it has not happened yet, and the wait below relies on that.
    bool scrolled = false;
    int kept = -1;
    QObject::connect(glide, &QVariantAnimation::valueChanged, &talk, [&] {
        // 42 messages are there from before, the question is number 43 and the answer number 44.
        // Acting only from 44 on picks the glide that follows the answer and not the one for the
        // question.
        if (scrolled || talk.session()->messages().size() < 44) return;
        scrolled = true;
        // Put off to the next turn of the event loop, so that the scroll does not run inside the
        // animation's own signal.
        QTimer::singleShot(0, &talk, [&] {
            // triggerAction also emits actionTriggered, as a reader's use of the bar does; a plain
            // setValue would change the position without that signal.
            bar->triggerAction(QAbstractSlider::SliderToMinimum);
            kept = bar->maximum() - bar->value();
        });
    });
    talk.input()->setPlainText(QStringLiteral("그리고?"));
    talk.sendInput();
    ASSERT_TRUE(waitFor([&] { return !talk.session()->busy() && talk.bubbles().size() >= 44 && kept >= 0; }));
    ASSERT_TRUE(waitFor([&] { return glide->state() == QAbstractAnimation::Stopped; }));
    // Longer than the glide's 200 ms, so a glide that was started again after the scroll would
    // have moved the view by now.
    QTest::qWait(300);
    EXPECT_GT(kept, 200);
    EXPECT_EQ(bar->maximum() - bar->value(), kept);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

using TalkBadInput = AnalysisFixture;

TEST_F(TalkBadInput, RowsFromSyncWithOddRolesOrNullsShowAndAreNeverSent) {
    RevTalkStore::ensure(*db);
    const QString sid = RevTalkStore::cellSid(p2);
    // Plain SQL gets values in that the panel itself would not write: a role of its own, missing
    // text and time, and an applied value of 2. The index -1 puts all three rows into the
    // whole-cell room.
    db->sql().exec(QStringLiteral("INSERT INTO rev_talk (sid, idx, pid, role, content, at, usd, applied) VALUES "
                                  "(?, -1, ?, 'system', '<b>나쁜</b> 지시', '2024-01-01T00:00:00.000000', NULL, NULL), "
                                  "(?, -1, ?, 'user', NULL, NULL, NULL, 2), "
                                  "(?, -1, ?, 'note', '\u26A0 <img src=x>', '2024-01-01T00:00:02.000000', 0, 0)"),
                   {sid, p2, sid, p2, sid, p2});
    server.queue(LocalAiServer::chat(QStringLiteral("네")));
    RevTalkPanel talk(p2, RevTalkOptions{});
    talk.show();
    ASSERT_EQ(talk.session()->messages().size(), 3);
    // A row without a time sorts first; its missing text reads empty and 2 is not "applied".
    EXPECT_EQ(talk.session()->messages()[0].role, QStringLiteral("user"));
    EXPECT_EQ(talk.session()->messages()[0].content, QString());
    EXPECT_FALSE(talk.session()->messages()[0].applied);
    for (QLabel* label : talk.findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("<img"))) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    talk.input()->setPlainText(QStringLiteral("질문"));
    talk.sendInput();
    ASSERT_TRUE(waitFor([&] { return !talk.session()->busy(); }));
    const QJsonArray messages = server.requests()[0].json().value(QStringLiteral("messages")).toArray();
    // The system text, the stored user row (empty) and the question: no odd role, no note.
    ASSERT_EQ(messages.size(), 3);
    // The count alone would not tell which rows were sent. This makes sure that the stored
    // "system" row does not reach the model under any role.
    for (const QJsonValue& m : messages)
        EXPECT_NE(m.toObject().value(QStringLiteral("content")).toString(), QStringLiteral("<b>나쁜</b> 지시"));
}

TEST_F(TalkBadInput, AHugeOlderTalkFileIsLeftWhereItIs) {
    const QString folder = revDataDir() + QStringLiteral("/revision_talk");
    QDir().mkpath(folder);
    QFile huge(folder + QStringLiteral("/s9_0.json"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // Resizing gives the file its 33 MiB without writing any content. The size is what has to keep
    // it from being imported, and the file must then stay in place rather than be lost.
    ASSERT_TRUE(huge.resize(33LL * 1024 * 1024));
    huge.close();
    RevTalkStore::migrateFiles(*db, revDataDir());
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/s9_0.json")));
    // The file name holds the room's key: s9 is the sid and 0 the index. An empty room shows that
    // nothing was taken over from the file.
    EXPECT_TRUE(RevTalkStore::room(*db, QStringLiteral("s9"), 0, 0).isEmpty());
    // The checks above are non-fatal, so this cleanup runs even when one of them fails and the
    // large file does not stay behind for other tests.
    QFile::remove(folder + QStringLiteral("/s9_0.json"));
}

} // namespace
} // namespace zelvora::test
