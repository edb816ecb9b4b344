#include "support/temp_home.h"
#include "ui/reader/ruby_text_view.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <QDir>

namespace zelvora::test {
namespace {

bool isRubyInk(QRgb p) {
    return qGreen(p) < 170 && qGreen(p) > qRed(p) + 30 && qGreen(p) > qBlue(p) + 30;
}
bool isYellowWash(QRgb p) {
    return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < qRed(p) - 40;
}

int rowsWith(const QImage& img, bool (*pred)(QRgb), int* firstRow = nullptr) {
    int rows = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (pred(img.pixel(x, y))) {
                if (rows == 0 && firstRow) *firstRow = y;
                ++rows;
                break;
            }
        }
    }
    return rows;
}

TEST(RubyTextViewTest, DrawsHighlightAndRubyUnderTheName) {
    const QString text = QStringLiteral("그때 코랄라는 하바나스와 말했다");
    StyledParagraph content;
    content.text = text;
    const qsizetype k = text.indexOf(u"코랄라");
    content.spans = {
        {0, k, std::nullopt}, {k, k + 3, QColor::fromRgba(0x66FFEB3B)}, {k + 3, text.size(), std::nullopt}};
    content.ruby = {{k, k + 3, QStringLiteral("Koral")}};

    RubyTextView view;
    QFont f = view.font();
    f.setPointSizeF(16);
    view.setFont(f);
    view.setTextColour(Qt::black);
    view.setAutoFillBackground(true);
    QPalette pal = view.palette();
    pal.setColor(QPalette::Window, Qt::white);
    view.setPalette(pal);

    StyledParagraph plainContent = content;
    plainContent.ruby.clear();
    view.setContent(plainContent);
    const int plainHeight = view.heightForWidth(600);
    view.setContent(content);
    const int rubyHeight = view.heightForWidth(600);
    EXPECT_GT(rubyHeight, plainHeight) << "lines leave room for the ruby";

    view.resize(600, rubyHeight);
    const QImage img = view.grab().toImage();
    img.save(QDir(screenshotFolder()).filePath(QStringLiteral("reader_spans_ruby.png")));

    int washTop = -1, inkTop = -1;
    EXPECT_GT(rowsWith(img, isYellowWash, &washTop), 0) << "highlight background drawn";
    ASSERT_GT(rowsWith(img, isRubyInk, &inkTop), 0) << "ruby drawn in green";
    EXPECT_GT(inkTop, washTop) << "ruby sits under its name";

    view.setContent(StyledParagraph{});
    EXPECT_EQ(view.heightForWidth(600), 0);
}

TEST(RubyTextViewTest, OnlyASelectableViewSelectsAndReportsTheGesture) {
    RubyTextView view;
    view.setContent(StyledParagraph{QStringLiteral("Light upon light, the word went out."), {}, {}});
    view.resize(400, view.heightForWidth(400));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy finished(&view, &RubyTextView::selectionFinished);
    const int y = view.height() / 2;
    const auto drag = [&] {
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(1, y));
        QTest::mouseMove(&view, QPoint(view.width() / 3, y));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(view.width() / 3, y));
    };
    drag();
    EXPECT_FALSE(view.hasSelection());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(view.focusPolicy(), Qt::NoFocus);

    view.setSelectable(true);
    drag();
    ASSERT_TRUE(view.hasSelection());
    EXPECT_TRUE(view.content().text.startsWith(view.selectedText()));
    EXPECT_EQ(finished.count(), 1);

    view.setContent(StyledParagraph{QStringLiteral("Another text"), {}, {}});
    EXPECT_FALSE(view.hasSelection()) << "a new text starts unselected";
    view.select(0, 7);
    EXPECT_EQ(view.selectedText(), QStringLiteral("Another"));
    view.setSelectable(false);
    EXPECT_FALSE(view.hasSelection());
}

} // namespace
} // namespace zelvora::test
