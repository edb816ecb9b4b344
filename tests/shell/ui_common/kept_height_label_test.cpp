#include "ui/common/kept_height_label.h"

#include <QFont>
#include <functional>
#include <gtest/gtest.h>

using namespace zelvora;

// Through a run of changes to one label, the kept label answers every width as a plain wrapped
// label does: a height kept from before a change of text, font or frame is never given again, and
// more widths than it keeps, asked in turn, still come out right.
TEST(KeptHeightLabel, AnswersEveryWidthAsAPlainLabelThroughEveryChange) {
    KeptHeightLabel kept;
    QLabel plain;
    const QString longText = QStringLiteral("And the word went out over the hills, and those who heard it kept it in their hearts "
                                            "through the long winter of the years that followed.");
    const std::vector<std::pair<const char*, std::function<void(QLabel&)>>> steps{
        {"start", [&](QLabel& l) { l.setWordWrap(true); l.setText(longText); }},
        {"shorter text", [](QLabel& l) { l.setText(QStringLiteral("A short line.")); }},
        {"longer text again", [&](QLabel& l) { l.setText(longText + QLatin1Char(' ') + longText); }},
        {"larger font", [](QLabel& l) {
             QFont f = l.font();
             f.setPixelSize(23);
             l.setFont(f);
         }},
        {"bold", [](QLabel& l) {
             QFont f = l.font();
             f.setBold(true);
             l.setFont(f);
         }},
        {"margin", [](QLabel& l) { l.setMargin(9); }},
        {"indent", [](QLabel& l) { l.setIndent(30); }},
        {"frame", [](QLabel& l) { l.setContentsMargins(4, 12, 20, 7); }},
        {"Korean", [](QLabel& l) { l.setText(QStringLiteral("그리고 그 말씀이 언덕 너머로 퍼져 나갔고, 그것을 들은 이들은 뒤따른 긴 겨울 동안 마음에 간직하였다.")); }},
        {"unwrapped", [](QLabel& l) { l.setWordWrap(false); }},
    };
    const int widths[] = {90, 240, 90, 37, 400, 160, 61, 240, 90};
    for (const auto& [name, change] : steps) {
        change(kept);
        change(plain);
        for (int round = 0; round < 2; ++round)
            for (int w : widths) EXPECT_EQ(kept.heightForWidth(w), plain.heightForWidth(w)) << name << " at " << w;
    }
}
