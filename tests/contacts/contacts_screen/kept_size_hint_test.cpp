/*
 * Compares size hints kept in a shared table with those of ordinary Qt widgets. Each test makes a
 * keeping widget and a plain one side by side, treats them alike and expects equal hints. Hints
 * are asked for before and after a change, so that an outdated entry would show as a difference.
 * The table is static and is emptied before each test.
 */
#include "ui/common/kept_size_hint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

// A kept hint is the one the plain widget works out, for widgets made alike and after any of the
// things it is worked out from changed: a stale one lays the pane out wrong.
class KeptSizeHintTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KeptSizeHints::table().clear();
        window = std::make_unique<QWidget>();
        row = new QHBoxLayout(window.get());
        window->show();
    }
    // Both widgets get the same parent, text and layout, since style sheets and fonts reach a
    // widget through its parent. They are returned as W pointers; sizeHint is virtual, so the
    // keeping version is still the one called.
    template <class W> std::pair<W*, W*> pair(const QString& text) {
        auto* kept = new KeptSizeHint<W>(window.get());
        auto* plain = new W(window.get());
        for (W* w : {static_cast<W*>(kept), plain}) {
            w->setText(text);
            row->addWidget(w);
        }
        return {kept, plain};
    }
    template <class W> static void expectSame(W* kept, W* plain, const char* what) {
        EXPECT_EQ(kept->sizeHint(), plain->sizeHint()) << what;
        EXPECT_EQ(kept->minimumSizeHint(), plain->minimumSizeHint()) << what;
    }
    std::unique_ptr<QWidget> window;
    QHBoxLayout* row = nullptr;
};

TEST_F(KeptSizeHintTest, ButtonsAndLabelsKeepTheHintTheirConfigurationGives) {
    const QString texts[] = {QStringLiteral("📞"), QStringLiteral("✎ Edit"), QStringLiteral("✕"), QStringLiteral("a much longer label")};
    for (const QString& text : texts) {
        const auto [kb, pb] = pair<QPushButton>(text);
        expectSame<QPushButton>(kb, pb, "push");
        const auto [kt, pt] = pair<QToolButton>(text);
        expectSame<QToolButton>(kt, pt, "tool");
        const auto [kl, pl] = pair<QLabel>(text);
        expectSame<QLabel>(kl, pl, "label");
        // A second one made alike answers from the table, and the same.
        const auto [again, plainAgain] = pair<QPushButton>(text);
        expectSame<QPushButton>(again, plainAgain, "push again");
    }
    // Equal hints alone would also pass if nothing were ever kept; this shows that the table was
    // used.
    EXPECT_FALSE(KeptSizeHints::table().isEmpty());

    // Wrapped: the hints are kept, the height for a width is worked out as before.
    for (int round = 0; round < 2; ++round) {
        const auto [kw, pw] = pair<QLabel>(QStringLiteral("Business card\nPick or drop an image 🪪"));
        for (QLabel* l : {static_cast<QLabel*>(kw), pw}) l->setWordWrap(true);
        expectSame<QLabel>(kw, pw, "wrapped");
        for (int width : {40, 90, 300}) EXPECT_EQ(kw->heightForWidth(width), pw->heightForWidth(width)) << width;
    }
}

TEST_F(KeptSizeHintTest, AChangeOfTextFontSheetOrShapeGivesTheNewHint) {
    auto [kept, plain] = pair<QPushButton>(QStringLiteral("📞 Call"));
    expectSame<QPushButton>(kept, plain, "first");
    // Remembered for the check after the loop, which makes sure the changes really altered the
    // hint; two widgets that both stayed as they were would also compare equal.
    const QSize before = kept->sizeHint();
    const struct {
        const char* what;
        std::function<void(QPushButton*)> change;
    } changes[] = {
        {"text", [](QPushButton* b) { b->setText(QStringLiteral("📞 Call them back now")); }},
        {"font", [](QPushButton* b) {
             QFont f = b->font();
             f.setPixelSize(30);
             b->setFont(f);
         }},
        {"own sheet", [](QPushButton* b) { b->setStyleSheet(QStringLiteral("QPushButton{padding:9px 30px;}")); }},
        {"flat", [](QPushButton* b) { b->setFlat(true); }},
    };
    // Changes add up: the flat button still has the new text, font and sheet.
    for (const auto& c : changes) {
        c.change(kept);
        c.change(plain);
        expectSame<QPushButton>(kept, plain, c.what);
    }
    EXPECT_NE(kept->sizeHint(), before);

    // A sheet on the window around it reaches it too.
    auto [kl, pl] = pair<QLabel>(QStringLiteral("🌐 South Korea"));
    expectSame<QLabel>(kl, pl, "label");
    // The labels themselves are not touched here and their hints were already asked for, so the
    // new sheet must be noticed through the parent.
    window->setStyleSheet(QStringLiteral("QLabel{padding:12px 40px;font-size:20px;}"));
    expectSame<QLabel>(kl, pl, "window sheet");
    auto [kt, pt] = pair<QToolButton>(QStringLiteral("⧉"));
    expectSame<QToolButton>(kt, pt, "tool under the sheet");
    for (QToolButton* t : {static_cast<QToolButton*>(kt), pt}) t->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    expectSame<QToolButton>(kt, pt, "tool style");
}

TEST_F(KeptSizeHintTest, TheTableIsBounded) {
    auto* label = new KeptSizeHint<QLabel>(window.get());
    row->addWidget(label);
    // Each text is new and so needs its own entry, ten more than the limit. Afterwards the table
    // may hold at most kMaxKept entries, but must not be empty.
    for (int i = 0; i < KeptSizeHints::kMaxKept + 10; ++i) {
        label->setText(QStringLiteral("chat id %1").arg(i));
        (void)label->sizeHint();
    }
    EXPECT_LE(KeptSizeHints::table().size(), KeptSizeHints::kMaxKept);
    EXPECT_GT(KeptSizeHints::table().size(), 0);
}

} // namespace
} // namespace zelvora::test
