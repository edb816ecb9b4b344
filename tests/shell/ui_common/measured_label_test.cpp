#include "ui/common/text/measured_label.h"

#include <QPixmap>
#include <gtest/gtest.h>
#include <functional>

using namespace zelvora;

namespace {

void expectSameSizes(const QLabel& mine, const QLabel& plain, const char* name) {
    mine.ensurePolished();
    plain.ensurePolished();
    EXPECT_EQ(mine.sizeHint(), plain.sizeHint()) << name;
    EXPECT_EQ(mine.minimumSizeHint(), plain.minimumSizeHint()) << name;
    for (const int width : {40, 120, 333, 900})
        EXPECT_EQ(mine.heightForWidth(width), plain.heightForWidth(width)) << name << " at " << width;
}

} // namespace

// Each label keeps the key of its font between size questions and the table keeps answers by text:
// a font that a style sheet brings, pictures in place of the text and the text again after them must
// each be answered as a QLabel answers them, never with what was kept for the text before.
TEST(MeasuredLabelSizes, AStyleSheetFontAPictureAndTheTextAgainAreAnsweredAsByAQLabel) {
    const QString text = QStringLiteral("오늘 이곳에서 기도했습니다 and a note that wraps over more than one line of its card");
    const struct {
        const char* name;
        std::function<void(QLabel&)> change;
    } changes[] = {
        {"style sheet font", [](QLabel& l) { l.setStyleSheet(QStringLiteral("font-size: 31px;")); }},
        {"picture", [](QLabel& l) { l.setPixmap(QPixmap(37, 53)); }},
        {"another picture", [](QLabel& l) { l.setPixmap(QPixmap(90, 20)); }},
        {"text after the picture", [&](QLabel& l) { l.setText(text); }},
        {"style sheet gone", [](QLabel& l) { l.setStyleSheet(QString()); }},
    };
    MeasuredLabel mine;
    QLabel plain;
    for (QLabel* l : {static_cast<QLabel*>(&mine), &plain}) {
        l->setWordWrap(true);
        l->setText(text);
    }
    expectSameSizes(mine, plain, "first");
    for (const auto& c : changes) {
        c.change(mine);
        c.change(plain);
        expectSameSizes(mine, plain, c.name);
    }
    // A second label of the text and font the first one measured shares its answers.
    MeasuredLabel other;
    other.setWordWrap(true);
    other.setText(text);
    expectSameSizes(other, plain, "second label");
}
