/*
 * Checks the chip that copies a found passage: it looks up the focused paragraph's English body,
 * puts the quoted passage and its number on the clipboard, and confirms with a snack bar in the
 * interface language. The fixture supplies an in-memory database as the session's own, a known
 * clipboard text and a parent widget in which the snack bar can be found. Some tests press the
 * chip, others call the copy function directly.
 */
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "support/temp_home.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/reader/src_copy_found_chip.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <QWidget>
#include <optional>

using namespace zelvora;

namespace {

class CopyFoundChip : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        // The language service is shared by the whole process, so it is set back to English for
        // each test; two of them switch to Korean.
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        db = std::make_shared<AppDatabase>(Database::openInMemory());
        db->sql().exec(QStringLiteral("INSERT INTO books (id, code, title_en, title_ko) VALUES (1, 'B', 'B', 'B')"));
        addParagraph(7, QStringLiteral("Prelude. He said, \u201CThe earth is but one country.\u201D Then more."));
        addParagraph(8, QString());
        setSessionDatabase(db);
        // A marker: if it is still there afterwards, nothing was copied.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        context.resize(400, 300);
        context.show();
    }

    void addParagraph(qint64 id, const QString& en) {
        db->sql().exec(QStringLiteral("INSERT INTO paragraphs (id, book_id, number, body_en, body_ko) "
                                      "VALUES (?, 1, ?, ?, '')"),
                       {id, QString::number(id), en});
    }

    // The number "3:4" differs on purpose from the stored one, which is the paragraph's id as
    // text. The copied "(3:4)" therefore shows that the number comes from the focus.
    static SrcFocus focus(qint64 paraId, std::optional<QString> find) {
        SrcFocus f;
        f.bookId = 1;
        f.paraId = paraId;
        f.num = QStringLiteral("3:4");
        f.anchorKey = QStringLiteral("gem:9");
        f.findText = std::move(find);
        return f;
    }

    // setParent hides a widget, so show() has to follow it. From then on context owns the chip and
    // deletes it. The result is null if the chip is not a button.
    QAbstractButton* chipIn(const SrcFocus& f) {
        QWidget* chip = srcCopyFoundChip(&context, f, QColor(0x2F, 0x6B, 0xD8));
        chip->setParent(&context);
        chip->show();
        return qobject_cast<QAbstractButton*>(chip);
    }

    TimedSnackBar* snack() const { return context.findChild<TimedSnackBar*>(); }

    std::shared_ptr<AppDatabase> db;
    QWidget context;
};

} // namespace

TEST_F(CopyFoundChip, LabelFollowsTheInterfaceLanguage) {
    QAbstractButton* en = chipIn(focus(7, QStringLiteral("earth")));
    ASSERT_NE(en, nullptr);
    EXPECT_EQ(en->text(), QStringLiteral("Copy found passage"));
    EXPECT_FALSE(en->icon().isNull());

    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    QAbstractButton* ko = chipIn(focus(7, QStringLiteral("earth")));
    EXPECT_EQ(ko->text(), QStringLiteral("찾은 부분 복사"));
    // Moved apart so that the two chips do not cover each other in the screenshot.
    en->move(10, 10);
    ko->move(10, 40);
    context.grab().toImage().save(test::screenshotFolder() + QStringLiteral("/src_copy_found_chip.png"));
}

TEST_F(CopyFoundChip, PressCopiesThePassageWithItsNumberAndConfirms) {
    // The passage starts at the found words, so the body's opening quote is left out, but it runs
    // on through the closing quote after the full stop. The copy adds its own pair of quotes,
    // which is why two closing ones stand together.
    QTest::mouseClick(chipIn(focus(7, QStringLiteral("the earth is"))), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("\u201CThe earth is but one country.\u201D\u201D (3:4)"));
    ASSERT_NE(snack(), nullptr);
    EXPECT_EQ(snack()->message(), QStringLiteral("Copied the found passage \u2014 paste it into the detail card"));
}

// When the words are not found, the whole body is quoted instead. The body stays English under a
// Korean interface; the language changes just the message.
TEST_F(CopyFoundChip, ANotFoundTextCopiesTheWholeBodyInKorean) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    srcCopyFound(&context, focus(7, QStringLiteral("nowhere")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("\u201CPrelude. He said, \u201CThe earth is but one country.\u201D Then more.\u201D (3:4)"));
    ASSERT_NE(snack(), nullptr);
    EXPECT_EQ(snack()->message(), QStringLiteral("찾은 부분을 복사했습니다 — 상세 카드에 붙여 넣으세요"));
}

TEST_F(CopyFoundChip, NothingIsCopiedWithoutEnglishText) {
    // Paragraph 8 exists with an empty body and 99 has no row at all; both must leave the
    // clipboard alone and show no message.
    for (qint64 para : {8, 99}) {
        srcCopyFound(&context, focus(para, QStringLiteral("earth")));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before")) << para;
        EXPECT_EQ(snack(), nullptr) << para;
    }
}

TEST_F(CopyFoundChip, AGoneScreenStillGetsTheCopyButNoMessage) {
    auto* gone = new QWidget(&context);
    QAbstractButton* chip = qobject_cast<QAbstractButton*>(srcCopyFoundChip(gone, focus(7, QStringLiteral("earth")),
                                                                            QColor(Qt::red)));
    // The chip is moved out of the doomed widget first, since deleting a parent deletes its
    // children. It still remembers that widget as the place for its message, so the click has to
    // notice that it is gone.
    chip->setParent(&context);
    delete gone;
    chip->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("\u201Cearth is but one country.\u201D\u201D (3:4)"));
    EXPECT_EQ(snack(), nullptr);
}
