#include "sr_fixture.h"

#include "services/settings/app_settings.h"
#include "support/qtry.h"
#include "ui/reader/revision/revision_record_cell.h"
#include "ui/research/scripture/scripture_research_page.h"
#include "ui/research/scripture/sr_columns.h"
#include "ui/research/scripture/sr_gloss_editor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zelvora;
using namespace zelvora::test::sr;

namespace {

const QString kGlPageTerms = QStringLiteral("타비르 기본 용어집");

// The screen on one linked card whose keyword details meet the glossary in each state.
class SrGlossPage : public ScriptureFixture {
  protected:
    void SetUp() override {
        ScriptureFixture::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        srRememberedPlace() = {};
        for (const QString& n : appSettings().domainGlossaryNamesInOrder()) appSettings().removeDomainGlossary(n);
        appSettings().setDomainGlossary(kGlPageTerms, QString::fromUtf8("Light = 빛"));
        appSettings().setDomainGlossaryLangs(kGlPageTerms, QStringLiteral("en"), QStringLiteral("ko"));
        const qint64 book = addBook(QStringLiteral("gl"), QStringLiteral("Glossed"), QString::fromUtf8("용어 책"));
        mapUid(QStringLiteral("book"), book, QStringLiteral("bkGl"));
        const qint64 para = addPara(book, QVariant(), QStringLiteral("1"), QStringLiteral("Light on day and night"),
                                    QString::fromUtf8("낮과 밤의 광명"), 0);
        mapUid(QStringLiteral("para"), para, QStringLiteral("g1"));
        attach(researchFile(QStringLiteral("scripture_v4.sql"),
                            QString::fromUtf8("INSERT INTO sr_book VALUES ('bkGl', 'gl', 'Glossed', '용어 책');\n"
                                              "INSERT INTO sr_cell (para_uid, book_uid, ch, num, pos, keywords_en, keywords_detail_json) "
                                              "VALUES ('g1', 'bkGl', '1', '1', 0, '[\"light\"]', "
                                              "'[{\"en\":\"Light\",\"ko\":\"광명\"},{\"en\":\"Day\",\"ko\":\"낮\"},"
                                              "{\"en\":\"Night\",\"ko\":\"밤\"}]');\n")));
        srRememberedPlace().bookUid = QStringLiteral("bkGl");
    }
    void TearDown() override {
        window.reset();
        for (const QString& n : appSettings().domainGlossaryNamesInOrder()) appSettings().removeDomainGlossary(n);
        ScriptureFixture::TearDown();
    }
    void openScreen() {
        page = openResearchPage(window, {1500, 900}, {}, 20000);
    }
    QAbstractButton* chipWith(const QString& text) {
        for (auto* b : page->findChildren<QAbstractButton*>(QStringLiteral("srGlChip")))
            if (b->text() == text && b->isVisible()) return b;
        return nullptr;
    }
    std::unique_ptr<QWidget> window;
    ScriptureResearchPage* page = nullptr;
};

} // namespace

TEST_F(SrGlossPage, ChipsOfColumnTwoOpenTheEditorsAndTheScreenLendsItsHooksWhileOpen) {
    EXPECT_FALSE(srRatHooks().ratTap);
    openScreen();
    ASSERT_TRUE(srRatHooks().ratTap && srRatHooks().ratGloss && srRatHooks().ratGlossTap && srRatHooks().glMissing);
    EXPECT_TRUE(srRatHooks().glMissing(QStringLiteral("Day")));
    // The text and keyword columns alone, so the editors have their room.
    for (int c = 3; c < kSrCols; ++c) page->_cols.vis[c] = false;
    page->rebuild();
    QTRY_VERIFY_WITH_TIMEOUT(chipWith(QString::fromUtf8("\u21C4 용어집: 빛")) != nullptr, 20000);
    QToolButton* offer = page->findChild<QToolButton*>(QStringLiteral("srGlOffer"));
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->text(), QString::fromUtf8("\u2295 용어집에 없는 것 2개 모두 추가"));

    // The mismatch chip opens the correction in the row, prefilled with both renderings, its
    // rendering field focused.
    bool koFocused = false;
    const QMetaObject::Connection focusWatch = QObject::connect(qApp, &QApplication::focusChanged, page, [&koFocused](QWidget*, QWidget* now) {
        if (now && now->objectName() == QStringLiteral("srGlKo")) koFocused = true;
    });
    chipWith(QString::fromUtf8("\u21C4 용어집: 빛"))->click();
    EXPECT_EQ(page->_glKey, QStringLiteral("r|g1|Light"));
    // The row may be made again as it is measured: the field is looked up as it is now.
    const auto koField = [&]() -> QLineEdit* {
        for (QLineEdit* e : page->findChildren<QLineEdit*>(QStringLiteral("srGlKo")))
            if (e->isVisible()) return e;
        return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(koField() != nullptr, 20000);
    EXPECT_EQ(koField()->text(), QString::fromUtf8("빛, 광명"));
    // Given when the editor opens. A row made again as it is measured may still drop it when the
    // old row goes before the new one is built.
    const bool focused = QTest::qWaitFor([&] { return koFocused; }, 20000);
    QObject::disconnect(focusWatch);
    EXPECT_TRUE(focused);
    QApplication::processEvents();
    window->grab().save(test::screenshotFolder() + QStringLiteral("/sr_gloss_single.png"));

    // The batch offer replaces it with one row per missing term.
    page->findChild<QToolButton*>(QStringLiteral("srGlOffer"))->click();
    EXPECT_EQ(page->_glKey, QStringLiteral("r|g1|*"));
    QWidget* batch = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((batch = page->findChild<QWidget*>(QStringLiteral("srGlBatchEditor"))) && batch->isVisible(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!page->findChild<QWidget*>(QStringLiteral("srGlEditor")), 20000);
    ASSERT_EQ(page->glossEditors()->_glBatch.size(), 2);
    QApplication::processEvents();
    window->grab().save(test::screenshotFolder() + QStringLiteral("/sr_gloss_batch.png"));
    QSignalSpy saved(page->glossEditors(), &SrGlossEditors::saved);
    // Rows are made again as they are measured: the editor of the row as it is now.
    batch = page->findChild<QWidget*>(QStringLiteral("srGlBatchEditor"));
    ASSERT_NE(batch, nullptr);
    batch->findChild<QPushButton*>(QStringLiteral("srGlUpdate"))->click();
    ASSERT_TRUE(saved.count() > 0 || saved.wait(60000));
    EXPECT_EQ(appSettings().domainGlossaryContent(kGlPageTerms), QString::fromUtf8("Light = 빛\nDay = 낮\nNight = 밤"));
    EXPECT_FALSE(page->_glKey.has_value());
    // Both terms are in the glossary now: their chips and the offer are gone once the row is redrawn.
    QTRY_VERIFY_WITH_TIMEOUT(!chipWith(QString::fromUtf8("\uFF0B 용어집에 없음")), 20000);

    window.reset();
    EXPECT_FALSE(srRatHooks().ratTap || srRatHooks().ratGloss || srRatHooks().ratGlossTap || srRatHooks().glMissing);
}
