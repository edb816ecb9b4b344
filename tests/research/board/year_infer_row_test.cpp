/*
 * Puts a year field, a title, a note and the guess row in one small window and checks that the row
 * follows the fields. The steps change a field and read the row's label, ink and button straight
 * after, without waiting, so the row must have reacted by the time the setter returns.
 */
#include "board_fixture.h"
#include "support/temp_home.h"
#include "ui/research/board/cards/rs_year_guess_row.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace zelvora::test {
namespace {

class YearGuessRowTest : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        editor = std::make_unique<QWidget>();
        auto* col = new QVBoxLayout(editor.get());
        year = new QLineEdit(editor.get());
        title = new QLineEdit(editor.get());
        note = new QPlainTextEdit(editor.get());
        col->addWidget(year);
        col->addWidget(title);
        col->addWidget(note);
        row = rsYearGuessRow(year, {title, note}, [this](const RsYearGuess& g) { applied.push_back(g); }, editor.get());
        col->addWidget(row);
        editor->resize(460, 260);
        // isVisible() is false for children of a window that is not shown, so the visibility
        // checks depend on this.
        editor->show();
    }
    QString text() const { return row->findChild<QLabel*>(QStringLiteral("rsYearGuessText"))->text(); }
    QColor ink() const { return row->findChild<QLabel*>(QStringLiteral("rsYearGuessText"))->palette().color(QPalette::WindowText); }
    QToolButton* chip() const { return row->findChild<QToolButton*>(QStringLiteral("rsYearGuessApply")); }
    void save(const char* name) {
        EXPECT_TRUE(editor->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("year_guess_%1.png").arg(QLatin1String(name)))));
    }

    // Parent of all the widgets below, so the raw pointers are valid just as long as it lives.
    std::unique_ptr<QWidget> editor;
    QLineEdit* year = nullptr;
    QLineEdit* title = nullptr;
    QPlainTextEdit* note = nullptr;
    RsYearGuessRow* row = nullptr;
    std::vector<RsYearGuess> applied;
};

TEST_F(YearGuessRowTest, KoreanRowFollowsTheFields) {
    EXPECT_TRUE(row->isVisible());
    EXPECT_TRUE(text().startsWith(u8("연도 미상 — 글에 연도")));
    EXPECT_FALSE(chip()->isVisible());
    save("ko_none");

    title->setText(u8("선언"));
    // 1844 is named twice but counts as one year, so the row is green. The day comes from the
    // first mention.
    note->setPlainText(u8("1844년 5월 23일 그리고 1844년 여름"));
    EXPECT_EQ(text(), u8("글에서 찾은 연도: 1844년 5월 23일 — 저장하면 넣고 그 시기로 옮깁니다"));
    EXPECT_EQ(ink().rgba(), 0xFF2E7D32u);
    ASSERT_TRUE(chip()->isVisible());
    EXPECT_EQ(chip()->text(), u8("넣기"));
    save("ko_green");
    QTest::mouseClick(chip(), Qt::LeftButton);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].year, u8("1844"));
    EXPECT_EQ(applied[0].day, u8("23"));

    note->setPlainText(u8("1844년에 시작해 1863년에 떠났다"));
    EXPECT_EQ(text(), u8("글에 연도가 2개 — 첫 연도 1844년 제안"));
    EXPECT_EQ(ink().rgba(), 0xFFE65100u);
    save("ko_orange");

    year->setText(u8(" 1850 "));
    EXPECT_FALSE(row->isVisible());
    EXPECT_EQ(row->height() * row->isVisible(), 0);
    // Blanks alone count as no year and bring the row back, while the padded 1850 hid it.
    year->setText(u8("  "));
    EXPECT_TRUE(row->isVisible());

    note->setPlainText(u8("별세 후"));
    EXPECT_EQ(text(), u8("연도 미상 · 문맥 힌트: 수호자 서거 이후(1957-11 이후)"));
    EXPECT_FALSE(chip()->isVisible());
    save("ko_hint");
}

TEST_F(YearGuessRowTest, EnglishRowShowsTheLocalDate) {
    ui("en");
    // The row was built in SetUp, before the language changed, so its text has to be made again.
    row->rebuild();
    EXPECT_EQ(text(), u8("No year — add a year (e.g. 1952) to the text and it will move to the right era"));
    note->setPlainText(u8("1921년 11월 28일"));
    EXPECT_EQ(text(), u8("Year found in text: ") + l10n().fullDate(QDate(1921, 11, 28)) + u8(" — it will be set when you save"));
    EXPECT_EQ(chip()->text(), u8("Apply"));
    save("en_green");
    // 1863 is offered although 1844 is the earlier year: the order in the text decides, not the
    // value.
    note->setPlainText(u8("1863년 4월, 1844년"));
    EXPECT_EQ(text(), u8("2 years in text — suggested: ") + l10n().yearMonth(1863, 4));
    save("en_orange");
    note->setPlainText(u8("가람회의 구성"));
    EXPECT_EQ(text(), u8("No year · context hint: After 1963"));
    save("en_hint");
}

} // namespace
} // namespace zelvora::test
