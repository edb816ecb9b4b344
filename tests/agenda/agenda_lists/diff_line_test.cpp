/*
 * Holds DiffLine to the behaviour of a QLabel that is given the same html, margins and interaction
 * flags. The first test compares heights and size hints without showing anything, with a
 * QTextDocument as a second measure; the other shows both widgets side by side and compares their
 * pixels, selected text and copied text. Both tests cover the before and after sides of one sample
 * diff. A change to the settings in labelLine moves the standard itself, so DiffLine would have to
 * change with it.
 */
#include "services/agenda/word_diff.h"
#include "support/qstring_print.h"
#include "ui/agenda/diff_line.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTextDocument>
#include <QTextFrame>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The diff line as a plain label shows it: what the line must look and measure like.
QLabel* labelLine(const QString& label, const QList<DiffToken>& tokens, bool beforeSide, QWidget* parent) {
    auto* line = new QLabel(parent);
    line->setTextFormat(Qt::RichText);
    line->setWordWrap(true);
    // These margins are the source of the 12 (6 + 6) taken off the width and the 8 (4 + 4) added
    // to the height in the measuring test.
    line->setContentsMargins(6, 4, 6, 4);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->setText(DiffLine::html(label, tokens, beforeSide, 12.5));
    return line;
}

// The words repeat in a cycle of 23 (word0, word7, word14, word21, word5 and so on), and every
// ninth one from k = 0 becomes "changed" on the after side, which mixes kept and replaced words
// over many lines.
WordDiff sampleDiff() {
    QStringList a, b;
    for (int k = 0; k < 160; ++k) {
        const QString w = QStringLiteral("word%1").arg(k * 7 % 23);
        a << w;
        b << (k % 9 == 0 ? QStringLiteral("changed") : w);
    }
    // Goes into the before text only, adding a removed word made of characters that are special in
    // html.
    a.insert(40, QStringLiteral("<tag>&amp;"));
    return WordDiff::compute(a.join(u' '), b.join(u' '));
}

// Both lines in one window, each at the top of its own column, as the review shows them.
struct Pair {
    // Owns both widgets below as their parent, so the two plain pointers must not be deleted.
    QWidget window;
    DiffLine* line;
    QLabel* label;
    Pair(const QList<DiffToken>& tokens, bool beforeSide, int width) {
        auto* columns = new QHBoxLayout(&window);
        for (int k = 0; k < 2; ++k) {
            auto* column = new QVBoxLayout;
            if (k == 0) column->addWidget(line = new DiffLine(u"Before"_qs, tokens, beforeSide, 12.5, &window));
            else column->addWidget(label = labelLine(u"Before"_qs, tokens, beforeSide, &window));
            // The stretch takes up the spare height of the window, so each widget keeps the height
            // its own text asks for.
            column->addStretch(1);
            columns->addLayout(column);
        }
        window.resize(2 * width, 900);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Events of our own: two presses in a row from QTest would make a double click.
    void select(QWidget* w, QPoint from, QPoint to) {
        // button is the one that changed and held is what is down afterwards: a move names no
        // button but holds the left one, and a release names the left one and holds none.
        const auto send = [w](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &e);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
};

TEST(DiffLine, MeasuresAsTheLabelAndItsDocumentAtEveryWidth) {
    const WordDiff d = sampleDiff();
    for (const bool beforeSide : {true, false}) {
        QWidget parent;
        DiffLine line(u"Before"_qs, beforeSide ? d.before : d.after, beforeSide, 12.5, &parent);
        QLabel* label = labelLine(u"Before"_qs, beforeSide ? d.before : d.after, beforeSide, &parent);
        QTextDocument doc;
        doc.setDefaultFont(line.font());
        QTextOption option = doc.defaultTextOption();
        option.setWrapMode(QTextOption::WordWrap);
        doc.setDefaultTextOption(option);
        doc.setHtml(DiffLine::html(u"Before"_qs, beforeSide ? d.before : d.after, beforeSide, 12.5));
        // The root frame has a margin of its own, which would be counted in the document's height.
        // It is cleared after setHtml, because that call replaces the content.
        QTextFrameFormat frame = doc.rootFrame()->frameFormat();
        frame.setMargin(0);
        doc.rootFrame()->setFrameFormat(frame);
        // 600 comes back after 212, so a height kept from another width would be caught; 12 and 0
        // leave no room for text at all.
        for (const int width : {600, 212, 600, 40, 1400, 12, 0}) {
            // A width of 212 leaves 200 for the text. The lower bound matters because
            // QTextDocument takes a negative width to mean no limit.
            doc.setTextWidth(qMax(width - 12, 0));
            EXPECT_EQ(line.heightForWidth(width), qCeil(doc.size().height()) + 8) << width;
            EXPECT_EQ(line.heightForWidth(width), label->heightForWidth(width)) << width;
        }
        EXPECT_EQ(line.sizeHint(), label->sizeHint());
        EXPECT_EQ(line.minimumSizeHint(), label->minimumSizeHint());
        EXPECT_GT(line.heightForWidth(300), line.heightForWidth(1200)) << "the text wraps";
    }
}

TEST(DiffLine, PaintsAndSelectsAsTheLabel) {
    const WordDiff d = sampleDiff();
    for (const bool beforeSide : {true, false}) {
        Pair pair(beforeSide ? d.before : d.after, beforeSide, 420);
        ASSERT_EQ(pair.line->size(), pair.label->size());
        // The drag below ends in the third line, so the text must be taller than three.
        ASSERT_GT(pair.line->height(), 3 * pair.line->fontMetrics().height()) << "several lines";
        const QImage plain = pair.line->grab().toImage();
        EXPECT_EQ(plain, pair.label->grab().toImage()) << "side " << beforeSide;

        // From the second word of the first line to the middle of the third.
        const int lineHeight = pair.line->fontMetrics().height();
        // With a line height of 20 the drag runs from y = 14 to y = 54.
        const QPoint from(70, 4 + lineHeight / 2), to(pair.line->width() / 2, 4 + 2 * lineHeight + lineHeight / 2);
        pair.select(pair.label, from, to);
        pair.select(pair.line, from, to);
        ASSERT_TRUE(pair.label->hasSelectedText());
        ASSERT_TRUE(pair.line->hasSelectedText());
        EXPECT_EQ(pair.line->selectedText(), pair.label->selectedText());
        const QImage selected = pair.line->grab().toImage();
        EXPECT_NE(selected, plain) << "the selection shows";
        EXPECT_EQ(selected, pair.label->grab().toImage()) << "side " << beforeSide;

        // Emptied so that the text found afterwards can only have come from the key press.
        QApplication::clipboard()->clear();
        QTest::keyClick(pair.line, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), pair.label->selectedText());
        EXPECT_FALSE(QApplication::clipboard()->text().isEmpty());
    }
}

} // namespace
} // namespace zelvora::test
