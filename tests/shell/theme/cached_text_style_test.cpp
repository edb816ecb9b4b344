// Labels and buttons draw their text from kept lines: the pixels must be the ones drawText makes.

#include "ui/theme/app_theme.h"
#include "ui/theme/cached_text_style.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

QImage drawn(const QStyle& style, const QFont& font, const QRect& rect, int flags, const QString& text, bool enabled = true) {
    QImage image(240, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.translate(3, 2);
    style.drawItemText(&painter, rect, flags, QApplication::palette(), enabled, text, QPalette::WindowText);
    return image;
}

struct Case {
    const char* text;
    int flags;
};

TEST(CachedTextStyle, KeptLinesDrawTheSamePixelsAsDrawText) {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const CachedTextStyle cached;
    QFont large = buildTheme(ThemeKind::Light).font;
    large.setPixelSize(21);
    const QFont fonts[] = {buildTheme(ThemeKind::Light).font, large};
    const Case cases[] = {
        {"Edit", Qt::AlignLeft | Qt::AlignTop},
        // A button shows mnemonics and a label expands tabs by default.
        {"✎ Edit", Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextShowMnemonic},
        {"👤", Qt::AlignCenter},
        {"💼 Seoul Circle", Qt::AlignRight | Qt::AlignBottom},
        {"한국어 말씀 3:16", Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs},
        {"mixed עברית e\u0301 12", Qt::AlignRight | Qt::AlignVCenter},
        {"Contact 1234 · Centre", Qt::AlignHCenter | Qt::AlignTop},
    };
    const QRect rect(5, 3, 221, 41);
    for (const QFont& font : fonts) {
        for (const Case& c : cases) {
            const QString text = QString::fromUtf8(c.text);
            const int keptBefore = CachedTextStyle::keptLinesForTests();
            const QImage expected = drawn(*fusion, font, rect, c.flags, text);
            const QImage got = drawn(cached, font, rect, c.flags, text);
            EXPECT_EQ(got, expected) << c.text << " at " << font.pixelSize() << " px";
            // Drawn again from the kept line, still the same.
            EXPECT_EQ(drawn(cached, font, rect, c.flags, text), expected) << c.text;
            EXPECT_GT(CachedTextStyle::keptLinesForTests(), keptBefore) << c.text << " was not kept";
        }
    }
}

TEST(CachedTextStyle, TextThatNeedsFormattingIsDrawnByTheBaseStyle) {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const CachedTextStyle cached;
    const QFont font = buildTheme(ThemeKind::Light).font;
    const struct {
        const char* text;
        int flags;
        QRect rect;
    } cases[] = {
        {"&Save", Qt::AlignLeft | Qt::TextShowMnemonic, QRect(0, 0, 200, 40)},
        {"two\nlines", Qt::AlignLeft, QRect(0, 0, 200, 50)},
        {"a\ttab", Qt::AlignLeft | Qt::TextExpandTabs, QRect(0, 0, 200, 40)},
        {"a line far too long for the narrow rectangle it is given", Qt::AlignLeft, QRect(0, 0, 60, 40)},
        {"words that wrap in the box", Qt::AlignLeft | Qt::TextWordWrap, QRect(0, 0, 90, 50)},
        {" padded ", Qt::AlignRight, QRect(0, 0, 200, 40)},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const int keptBefore = CachedTextStyle::keptLinesForTests();
        EXPECT_EQ(drawn(cached, font, c.rect, c.flags, text), drawn(*fusion, font, c.rect, c.flags, text)) << c.text;
        if (c.rect.width() > 100) {
            EXPECT_EQ(CachedTextStyle::keptLinesForTests(), keptBefore) << c.text << " was kept";
        }
    }
}

// Wrapped text is drawn from a kept layout: the same lines, at the same places, as drawText puts
// them, for each alignment and width, and drawn again from the layout still the same.
TEST(CachedTextStyle, KeptWrappedTextDrawsTheSamePixelsAsDrawText) {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const CachedTextStyle cached;
    QFont large = buildTheme(ThemeKind::Light).font;
    large.setPixelSize(17);
    const QFont fonts[] = {buildTheme(ThemeKind::Light).font, large};
    const char* const texts[] = {
        "In the beginning was the word, and the word went out over the hills",
        "그때 코랄라는 하바나스와 말했다 그리고 말씀이 온 땅에 퍼졌다",
        "a first line\nand a second one that wraps in the box",
        "short",
    };
    const int aligns[] = {Qt::AlignLeft | Qt::AlignTop, Qt::AlignHCenter | Qt::AlignVCenter,
                          Qt::AlignRight | Qt::AlignBottom, Qt::AlignLeft | Qt::AlignVCenter};
    const QRect rects[] = {QRect(5, 3, 221, 54), QRect(2, 0, 130, 58), QRect(0, 1, 97, 57)};
    for (const QFont& font : fonts) {
        for (const char* t : texts) {
            for (const int align : aligns) {
                for (const QRect& rect : rects) {
                    const QString text = QString::fromUtf8(t);
                    const int flags = align | Qt::TextWordWrap;
                    const QImage expected = drawn(*fusion, font, rect, flags, text);
                    EXPECT_EQ(drawn(cached, font, rect, flags, text), expected)
                        << t << " align " << align << " width " << rect.width() << " at " << font.pixelSize() << " px";
                    EXPECT_EQ(drawn(cached, font, rect, flags, text), expected) << t << " drawn again";
                }
            }
        }
    }
    EXPECT_GT(CachedTextStyle::keptLayoutsForTests(), 0) << "wrapped text was not kept";
    // A text that fits its box is kept; one cut short by the box is not drawn from the layout.
    const QFont font = fonts[0];
    const QString fits = QStringLiteral("a few words that wrap once or twice here");
    drawn(cached, font, QRect(0, 0, 120, 58), Qt::AlignLeft | Qt::TextWordWrap, fits);
    const int kept = CachedTextStyle::keptLayoutsForTests();
    EXPECT_EQ(drawn(cached, font, QRect(0, 0, 120, 58), Qt::AlignLeft | Qt::TextWordWrap, fits),
              drawn(*fusion, font, QRect(0, 0, 120, 58), Qt::AlignLeft | Qt::TextWordWrap, fits));
    EXPECT_EQ(CachedTextStyle::keptLayoutsForTests(), kept) << "the second draw comes from the kept layout";
    const QRect low(0, 0, 120, 12);
    EXPECT_EQ(drawn(cached, font, low, Qt::AlignLeft | Qt::TextWordWrap, fits),
              drawn(*fusion, font, low, Qt::AlignLeft | Qt::TextWordWrap, fits)) << "clipped as drawText clips";
}

} // namespace
} // namespace zelvora::test
