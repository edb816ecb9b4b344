#include "ui/research/scripture/sr_label.h"
#include "ui/research/scripture/sr_text.h"
#include "ui/theme/app_theme.h"

#include <QImage>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <cstdlib>
#include <functional>

using namespace zelvora;

namespace {

struct LabelCase {
    const char* name;
    QString text;
    Qt::TextFormat format;
    bool wrap;
};

void configure(QLabel& l, const LabelCase& c, const QFont& font) {
    l.setTextFormat(c.format);
    l.setWordWrap(c.wrap);
    l.setFont(font);
    l.setText(c.text);
}

void expectSameSizes(const QLabel& mine, const QLabel& plain, const char* name) {
    EXPECT_EQ(mine.sizeHint(), plain.sizeHint()) << name;
    EXPECT_EQ(mine.minimumSizeHint(), plain.minimumSizeHint()) << name;
    for (const int width : {40, 120, 333, 900}) EXPECT_EQ(mine.heightForWidth(width), plain.heightForWidth(width)) << name << " at " << width;
}

} // namespace

// The sizes come from a table shared by every label: each must still be QLabel's own for its
// text, and a label whose text or font changes must not keep the answers of the old one.
TEST(SrLabelSizes, EveryLabelAnswersAsAQLabelOfTheSameTextAndFontWouldAlsoAfterAChange) {
    const QString longText = QStringLiteral("And the word went out over the hills and the valleys and came back again 📘 🔗");
    const LabelCase cases[] = {
        {"plain wrapped", longText, Qt::PlainText, true},
        {"plain one line", QStringLiteral("God (maker)"), Qt::PlainText, false},
        {"rich wrapped", QStringLiteral("<b style='color:#2E7D32'>God</b><br>하나님<br>") + longText, Qt::RichText, true},
        {"dash", QStringLiteral("—"), Qt::PlainText, true},
    };
    const QFont small = srEnFont(11.5), large = srKoFont(16);
    for (const LabelCase& c : cases) {
        // Two labels of one text share an entry; the second must not differ from a QLabel either.
        for (int copy = 0; copy < 2; ++copy) {
            SrLabel mine;
            QLabel plain;
            configure(mine, c, small);
            configure(plain, c, small);
            expectSameSizes(mine, plain, c.name);
        }
        SrLabel mine;
        QLabel plain;
        configure(mine, c, small);
        configure(plain, c, small);
        expectSameSizes(mine, plain, c.name);
        // The same label, asked again after each change.
        const std::function<void(QLabel&)> changes[] = {
            [&](QLabel& l) { l.setText(c.text + QStringLiteral(" and more words to wrap once again")); },
            [&](QLabel& l) { l.setFont(large); },
            [](QLabel& l) { l.setMargin(7); },
            [](QLabel& l) { l.setContentsMargins(3, 9, 11, 2); },
            [](QLabel& l) { l.setWordWrap(!l.wordWrap()); },
            [](QLabel& l) { l.setText(QString()); },
        };
        for (const auto& change : changes) {
            change(mine);
            change(plain);
            expectSameSizes(mine, plain, c.name);
        }
    }
}

// The ink is the label's colour in every theme, whose style sheet and palette lie over the screen
// (the dark theme's text would otherwise be light), and after the theme changes.
TEST(SrLabelSizes, TheInkHoldsInEveryThemeAndAfterAChangeOfTheme) {
    const QColor ink(0x00, 0x69, 0x5C);
    for (const ThemeKind first : {ThemeKind::Light, ThemeKind::Dark}) {
        QWidget page;
        page.setProperty("page", true);
        applyTheme(&page, buildTheme(first));
        auto* col = new QVBoxLayout(&page);
        auto* label = new SrLabel(QStringLiteral("██████"), &page);
        label->setInk(ink);
        col->addWidget(label);
        page.resize(200, 60);
        page.show();
        for (const ThemeKind now : {first, first == ThemeKind::Light ? ThemeKind::Dark : ThemeKind::Light}) {
            applyTheme(&page, buildTheme(now));
            QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            label->render(&image);
            int inked = 0, other = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor p = image.pixelColor(x, y);
                    if (p == ink) ++inked;
                    // Grey, as the themes' texts are; the ink's own edges over white are not.
                    else if (std::abs(p.red() - p.green()) < 8 && std::abs(p.green() - p.blue()) < 8 && p.value() < 235)
                        ++other;
                }
            EXPECT_GT(inked, 20) << int(first) << " then " << int(now);
            // No text in the theme's own dark or light grey.
            EXPECT_EQ(other, 0) << int(first) << " then " << int(now);
        }
    }
}
