/*
 * Checks three small parts of the editing UI that do not depend on each other. The diff inbox
 * collects texts for two documents and announces each accepted one through its counters and a
 * signal. The translate icon is checked first as computed sizes, then as painted pixels, then
 * through the chooser that picks it by name. The composing highlight is checked both as a pure
 * split of text into styled spans and as attached to a real line edit that receives input method
 * events.
 */
#include "services/writing/diff_inbox_service.h"
#include "support/qstring_print.h"
#include "ui/common/text/composing_highlight_controller.h"
#include "ui/common/hangul_translate_icon.h"

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zelvora {
namespace {

TEST(DiffInbox, TakesTrimmedTextsAndRaisesBothCounters) {
    DiffInboxService& inbox = diffInbox();
    // The inbox is reached through a global accessor and may already hold texts, so the checks
    // compare against the values found here rather than against zero.
    const int revision = inbox.revision();
    const int opens = inbox.openRequests();
    const int before = int(inbox.doc1().size());
    QSignalSpy revised(&inbox, &DiffInboxService::revisionChanged);
    // Text that is empty after trimming is dropped before it touches a counter or sends the
    // signal.
    inbox.addToDoc1(QStringLiteral(" \n\t "));
    EXPECT_EQ(inbox.revision(), revision);
    EXPECT_EQ(revised.count(), 0);
    inbox.addToDoc1(QStringLiteral("  first text \n"));
    inbox.addToDoc2(QStringLiteral("second"));
    EXPECT_EQ(inbox.doc1().size(), before + 1);
    EXPECT_EQ(inbox.doc1().last(), QStringLiteral("first text"));
    EXPECT_EQ(inbox.doc2().last(), QStringLiteral("second"));
    EXPECT_EQ(inbox.revision(), revision + 2);
    EXPECT_EQ(inbox.openRequests(), opens + 2);
    EXPECT_EQ(revised.count(), 2);
}

TEST(HangulTranslateIcon, SizesFollowTheTheme) {
    // With no size of its own, the icon takes the 18 passed last, and the other measures scale
    // with it: 0.6 × 18 = 10.8 wide, 0.66 × 18 = 11.88 high and 0.52 × 18 = 9.36 for the A.
    const auto l = HangulTranslateIcon::layoutFor(std::nullopt, std::nullopt, 18.0);
    EXPECT_DOUBLE_EQ(l.size, 18);
    EXPECT_DOUBLE_EQ(l.letterArea.width(), 10.8);
    EXPECT_DOUBLE_EQ(l.letterArea.height(), 11.88);
    EXPECT_DOUBLE_EQ(l.aFontSize, 9.36);
    EXPECT_EQ(l.color, QColor(0, 0, 0, 222));
    // Without that last size the icon falls back to 24, and a given colour replaces the default
    // translucent black.
    const auto plain = HangulTranslateIcon::layoutFor(std::nullopt, QColor(Qt::red));
    EXPECT_DOUBLE_EQ(plain.size, 24);
    EXPECT_EQ(plain.color, QColor(Qt::red));
}

TEST(HangulTranslateIcon, DrawsInItsSquare) {
    QImage image(48, 48, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it must be cleared before alpha above zero can count
    // as ink.
    image.fill(Qt::transparent);
    {
        // The painter's scope ends before the pixels are read, so that painting on the image is
        // finished.
        QPainter p(&image);
        HangulTranslateIcon::icon(48.0, QColor(Qt::black)).paint(&p, QRect(0, 0, 48, 48));
    }
    // The right and bottom bounds are exclusive, so 48 stays inside the image. At size 48 the
    // letter area is 28.8 by 31.68, which the first check rounds up to 29 by 32.
    auto inked = [&image](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (qAlpha(image.pixel(x, y)) > 0) return true;
        return false;
    };
    EXPECT_TRUE(inked(0, 0, 29, 32));   // the hieut
    EXPECT_TRUE(inked(30, 30, 48, 48)); // the A
}

TEST(HangulTranslateIcon, ChooserSwapsOnlyTheTranslateIcon) {
    const QImage translate = htiIcon(QStringLiteral("translate"), Qt::black, 24).pixmap(24, 24).toImage();
    const QImage expected = HangulTranslateIcon::icon(24.0, QColor(Qt::black)).pixmap(24, 24).toImage();
    EXPECT_EQ(translate, expected);
    const QImage other = htiIcon(QStringLiteral("close"), Qt::black, 24).pixmap(24, 24).toImage();
    EXPECT_NE(other, expected);
}

TEST(ComposingHighlight, SplitsOnlyAValidNonEmptyRange) {
    QTextCharFormat style;
    style.setFontPointSize(13);
    // The end of the range is exclusive: 2 to 4 covers 하세. The text after it is empty but still
    // gets its span, so a split has three children.
    const ComposingSpan split = ComposingHighlightController::buildTextSpan(QStringLiteral("안녕하세"), std::pair{2, 4}, style, true);
    ASSERT_EQ(split.children.size(), 3);
    EXPECT_EQ(split.children[0].text, QStringLiteral("안녕"));
    EXPECT_EQ(split.children[1].text, QStringLiteral("하세"));
    EXPECT_EQ(split.children[2].text, QString());
    EXPECT_EQ(split.children[1].style.background().color(), QColor(0xFF, 0xC1, 0x07, 115));
    EXPECT_TRUE(split.children[1].style.fontUnderline());
    EXPECT_EQ(split.children[1].style.intProperty(ComposingHighlightController::kUnderlineThickness), 2);
    // The highlight is added to the base style and does not replace it, so the font size carries
    // over.
    EXPECT_EQ(split.children[1].style.fontPointSize(), 13);
    // No range, an empty range and one that runs past the four characters all leave the text
    // whole.
    for (const auto& range : {std::optional<std::pair<int, int>>{}, std::optional{std::pair{2, 2}}, std::optional{std::pair{3, 9}}}) {
        const ComposingSpan whole = ComposingHighlightController::buildTextSpan(QStringLiteral("안녕하세"), range, style, true);
        EXPECT_TRUE(whole.children.isEmpty());
        EXPECT_EQ(whole.text, QStringLiteral("안녕하세"));
    }
    // The range 0 to 1 is valid here; the false last argument alone prevents the split.
    EXPECT_TRUE(ComposingHighlightController::buildTextSpan(QStringLiteral("안녕"), std::pair{0, 1}, style, false).children.isEmpty());
}

TEST(ComposingHighlight, RestylesTheFieldsPreedit) {
    QLineEdit field;
    ComposingHighlightController controller;
    controller.attach(&field);
    struct Recorder : QObject {
        QList<QInputMethodEvent::Attribute> seen;
        bool eventFilter(QObject*, QEvent* e) override {
            // Each input method event overwrites the list, so it ends up with the attributes of
            // the latest one seen.
            if (e->type() == QEvent::InputMethod) seen = static_cast<QInputMethodEvent*>(e)->attributes();
            return false;
        }
    } recorder;
    // Qt calls the filter installed last first, so this line must stay after attach.
    field.installEventFilter(&recorder); // runs before the controller's, so it sees both
    QInputMethodEvent composing(QStringLiteral("하"), {});
    QApplication::sendEvent(&field, &composing);
    bool styled = false;
    // The preedit is one character long, so a format of length 1 covers all of it.
    for (const auto& a : recorder.seen)
        if (a.type == QInputMethodEvent::TextFormat && a.length == 1 &&
            a.value.value<QTextFormat>().background().color() == ComposingHighlightController::kComposingBackground)
            styled = true;
    EXPECT_TRUE(styled);
    // The commit also passes through the controller and must reach the field unchanged, with
    // nothing left of the composing text.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("한"));
    QApplication::sendEvent(&field, &commit);
    EXPECT_EQ(field.text(), QStringLiteral("한"));
}

} // namespace
} // namespace zelvora
