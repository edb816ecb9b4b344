#include "analysis_fixture.h"

#include "services/analysis/rev_talk_store.h"
#include "support/temp_home.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/reader/mobile_reader.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/reader/paragraph_cell.h"
#include "ui/reader/suggestions/analysis_review_card.h"
#include "ui/reader/suggestions/analysis_source_view.h"
#include "ui/selection/global_selection_menu.h"
#include "ui/reader/revision/mobile_rev_talk_panel.h"
#include "ui/reader/reader_analysis.h"
#include "ui/reader/revision/rev_talk_panel.h"
#include "ui/reader/ruby_text_view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

const QString kItems = QStringLiteral(
    "빛을 더 또렷하게 [EI · opus]\n\u27E6R\u27E7"
    "[{\"type\":1,\"old\":\"비친다\",\"new\":\"빛난다\",\"reason\":\"shines는 스스로 내는 빛\",\"en\":\"shines\"},"
    "{\"type\":6,\"old\":\"빛이\",\"new\":\"빛이\",\"reason\":\"띄어쓰기 확인\",\"deviates\":true}]");

class ReaderAnalysisTest : public AnalysisFixture {
  protected:
    void SetUp() override {
        AnalysisFixture::SetUp();
        ViewerPrefs::i().set({.bg2 = QStringLiteral("default"), .flow2 = QStringLiteral("scroll")});
        addRow(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("빛이 빛난다."),
               QStringLiteral("2024-05-01T10:20:30Z"), kItems, QStringLiteral("빛이 비친다."));
    }
    void TearDown() override {
        reader.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AnalysisFixture::TearDown();
    }
    MobileReader& open(QSize size, const QString& viewMode = QStringLiteral("both")) {
        MobileReaderInputs in;
        in.book = book;
        in.viewMode = viewMode;
        reader = std::make_unique<MobileReader>(std::move(in));
        reader->resize(size);
        reader->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(reader.get()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return reader->isLoaded(); }));
        QCoreApplication::processEvents();
        return *reader;
    }
    ParagraphCell* cell(int row) const { return qobject_cast<ParagraphCell*>(reader->listView()->cellWidget(row)); }
    template <class T> T* inCell(int row, const QString& name = {}) const {
        ParagraphCell* c = cell(row);
        return c ? c->findChild<T*>(name) : nullptr;
    }
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<MobileReader> reader;
};

TEST_F(ReaderAnalysisTest, TheChipTurnsTheCellToTheReviewWhoseAcceptWritesTheTranslation) {
    ParagraphExtrasService::instance().addHighlight(p1, WqmHighlight::make(QStringLiteral("light"), QStringLiteral("y"),
                                                                           QStringLiteral("en")));
    open(QSize(480, 900));
    ASSERT_TRUE(cell(0) && cell(1));
    ASSERT_TRUE(cell(0)->analysisChip());
    EXPECT_EQ(cell(0)->analysisChip()->objectName(), QStringLiteral("rev-flip-%1").arg(p1));
    EXPECT_EQ(cell(1)->analysisChip(), nullptr);
    EXPECT_EQ(reader->analysis()->revColor(p1), QColor(0x6A, 0x1B, 0x9A));

    QTest::mouseClick(cell(0)->analysisChip(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(cell(0)->analysisView());
    auto* card = inCell<AnalysisReviewCard>(0);
    ASSERT_TRUE(card);
    // The proposal against the final text: the new word in bold, the dropped one not shown.
    EXPECT_TRUE(card->diffLabel()->text().contains(QStringLiteral("<b style='color:#1565C0'>빛난다.</b>")));
    EXPECT_FALSE(card->diffLabel()->text().contains(QStringLiteral("비친다")));
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("revSummary"))->text(), QStringLiteral("빛을 더 또렷하게"));
    EXPECT_EQ(card->findChild<QPushButton*>(QStringLiteral("revItems"))->text(), QStringLiteral("근거 2개 \u203A"));
    // The source side shows the English text with its highlight.
    auto* source = inCell<AnalysisSourceView>(0);
    ASSERT_TRUE(source);
    auto* english = qobject_cast<RubyTextView*>(source->content());
    ASSERT_TRUE(english);
    EXPECT_EQ(english->content().text, QStringLiteral("The light shines."));
    EXPECT_FALSE(english->content().formats.isEmpty());

    QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("revAccept")), Qt::LeftButton);
    settle();
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(p1), QStringLiteral("빛이 빛난다."));
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("accepted"));
    EXPECT_EQ(col(QStringLiteral("s1"), "base"), QStringLiteral("빛이 비친다."));
    // Decided: green, no decision buttons any more.
    EXPECT_EQ(reader->analysis()->revColor(p1), QColor(0x2E, 0x7D, 0x32));
    ASSERT_TRUE(inCell<AnalysisReviewCard>(0));
    EXPECT_EQ(inCell<QPushButton>(0, QStringLiteral("revAccept")), nullptr);
}

TEST_F(ReaderAnalysisTest, EditAndAcceptSavesTheChangedTextThenDecides) {
    open(QSize(480, 900));
    reader->analysis()->toggleFlip(p1);
    settle();
    QTest::mouseClick(inCell<QPushButton>(0, QStringLiteral("revEditAccept")), Qt::LeftButton);
    settle();
    auto* field = inCell<QPlainTextEdit>(0, QStringLiteral("revEditField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("빛이 빛난다."));
    field->setPlainText(QStringLiteral("빛이 환히 빛난다."));
    QTest::mouseClick(inCell<QPushButton>(0, QStringLiteral("revEditSave")), Qt::LeftButton);
    settle();
    EXPECT_EQ(rows(QStringLiteral("status = 'kept'")), 1);
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("accepted"));
    EXPECT_EQ(col(QStringLiteral("s1"), "text"), QStringLiteral("빛이 환히 빛난다."));
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(p1), QStringLiteral("빛이 환히 빛난다."));
    EXPECT_TRUE(col(QStringLiteral("s1"), "note").contains(QStringLiteral("모바일에서 고쳐서 수락")));
}

TEST_F(ReaderAnalysisTest, TheEditButtonFollowsTheViewAndProposesATranslation) {
    open(QSize(480, 900), QStringLiteral("en"));
    ASSERT_TRUE(cell(0));
    EXPECT_EQ(cell(0)->editButton(), nullptr);
    reader.reset();
    open(QSize(480, 900));
    ASSERT_TRUE(cell(1) && cell(1)->editButton());
    EXPECT_EQ(cell(1)->editButton()->objectName(), QStringLiteral("kqz-edit-%1").arg(p2));
    QTest::mouseClick(cell(1)->editButton(), Qt::LeftButton);
    QPlainTextEdit* field = nullptr;
    ASSERT_TRUE(waitFor([&] { return (field = reader->window()->findChild<QPlainTextEdit*>(QStringLiteral("kqz-edit-field"))); }));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("사랑이 원인이다."));
    field->setPlainText(QStringLiteral("사랑이 까닭이다."));
    QTest::mouseClick(reader->window()->findChild<QPushButton*>(QStringLiteral("kqz-edit-save")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return rows(QStringLiteral("text = '사랑이 까닭이다.'")) == 1; }));
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT base FROM kqz_suggestions WHERE text = '사랑이 까닭이다.'")).toString(),
              QStringLiteral("사랑이 원인이다."));
}

TEST_F(ReaderAnalysisTest, OnAWideWindowTheTalkStandsBesideTheReviewAndPutsItsCorrectionIntoTheProposal) {
    server.queue(LocalAiServer::chat(QStringLiteral("'shines'는 스스로 빛을 내는 모습이라 '빛난다'가 맞습니다.\n\n"
                                                    "```text\n빛이 환히 빛난다.\n```")));
    open(QSize(1200, 900));
    reader->analysis()->toggleFlip(p1);
    settle();
    QTest::mouseClick(inCell<QPushButton>(0, QStringLiteral("revTalk")), Qt::LeftButton);
    settle();
    EXPECT_EQ(reader->analysis()->talkParaId(), p1);
    auto* talk = inCell<MobileRevTalkPanel>(0);
    ASSERT_TRUE(talk);
    talk->input()->setPlainText(QStringLiteral("왜 '빛난다'인가요?"));
    QTest::mouseClick(talk->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !talk->session()->busy() && talk->session()->messages().size() == 2; }));
    settle();
    // A rebuild keeps the same talk.
    reader->analysis()->setTypeFilter(std::nullopt);
    settle();
    EXPECT_EQ(inCell<MobileRevTalkPanel>(0), talk);
    EXPECT_EQ(talk->bubbles().size(), 2);
    reader->grab().save(screenshotFolder() + QStringLiteral("/reader_analysis_talk.png"));

    auto* put = talk->findChild<QPushButton*>(QStringLiteral("talkApply"));
    ASSERT_TRUE(put);
    QTest::mouseClick(put, Qt::LeftButton);
    settle();
    EXPECT_EQ(col(QStringLiteral("s1"), "text"), QStringLiteral("빛이 환히 빛난다."));
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("open"));
    EXPECT_TRUE(col(QStringLiteral("s1"), "note").contains(QStringLiteral("분석 토론 반영")));
    const QList<RevTalkRow> stored = RevTalkStore::mobileHistory(*db, QStringLiteral("s1"), p1);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].content, QStringLiteral("왜 '빛난다'인가요?"));

    // The log tab lists the stored talk.
    reader->analysis()->closeTalk();
    reader->analysis()->setSrc3Mode(QStringLiteral("log"));
    settle();
    auto* source = inCell<AnalysisSourceView>(0);
    ASSERT_TRUE(source);
    auto* head = source->findChild<QLabel*>(QStringLiteral("talkLogHead"));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->text(), QStringLiteral("대화 2 \u00B7 $0.000"));
    reader->grab().save(screenshotFolder() + QStringLiteral("/reader_analysis_log.png"));
}

TEST_F(ReaderAnalysisTest, OnANarrowWindowTheTalkSlidesInWithTheItemsAndLaterClosesTheReview) {
    open(QSize(480, 900));
    ReaderAnalysis* analysis = reader->analysis();
    analysis->toggleFlip(p1);
    settle();
    reader->grab().save(screenshotFolder() + QStringLiteral("/reader_analysis_narrow.png"));
    QTest::mouseClick(inCell<QPushButton>(0, QStringLiteral("revTalk")), Qt::LeftButton);
    MobileRevTalkPanel* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = reader->window()->findChild<MobileRevTalkPanel*>()); }));
    EXPECT_FALSE(analysis->talkParaId());
    EXPECT_EQ(sheet->args().sid, QStringLiteral("s1"));
    EXPECT_EQ(sheet->args().items, QStringLiteral("- 비친다 \u2192 빛난다 \u2014 shines는 스스로 내는 빛\n- 빛이 \u2192 빛이 \u2014 띄어쓰기 확인"));
    EXPECT_EQ(sheet->args().finalText, QStringLiteral("빛이 비친다."));
    QTest::mouseClick(sheet->findChild<QAbstractButton*>(QStringLiteral("talkClose")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !reader->window()->findChild<MobileRevTalkPanel*>();
    }));

    // A quick swipe to the left over the card slides the items in.
    auto* card = inCell<AnalysisReviewCard>(0);
    // Pressed and released in one go: a wait between could make it slower than a swipe on a busy machine.
    QTest::mousePress(card, Qt::LeftButton, {}, QPoint(300, 10));
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(150, 14));
    QWidget* items = nullptr;
    ASSERT_TRUE(waitFor([&] { return (items = reader->window()->findChild<QWidget*>(QStringLiteral("analysisItemsPanel"))); }));
    EXPECT_EQ(items->findChildren<QLabel*>(QStringLiteral("itemLine")).size(), 2);
    ModalOverlay::finishFrom(items, QVariant());
    settle();

    QTest::mouseClick(inCell<QPushButton>(0, QStringLiteral("revLater")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(analysis->isFlipped(p1));
    EXPECT_EQ(cell(0)->analysisView(), nullptr);
    EXPECT_EQ(rows(QStringLiteral("status = 'open'")), 1);
}

TEST_F(ReaderAnalysisTest, ATypeChipFiltersTheItemsOfEveryParagraph) {
    addRow(p2, QStringLiteral("s2"), QStringLiteral("open"), QStringLiteral("사랑이 까닭이다."),
           QStringLiteral("2024-05-01T10:20:30Z"),
           QStringLiteral("\n\u27E6R\u27E7[{\"type\":3,\"old\":\"원인\",\"new\":\"까닭\"}]"));
    open(QSize(1200, 900));
    ReaderAnalysis* analysis = reader->analysis();
    analysis->toggleFlip(p1);
    analysis->toggleFlip(p2);
    analysis->setSrc3Mode(QStringLiteral("full"));
    settle();
    const auto lines = [&](int row) { return inCell<QWidget>(row, QStringLiteral("analysisItems"))->findChildren<QLabel*>(QStringLiteral("itemLine")).size(); };
    EXPECT_EQ(lines(0), 2);
    EXPECT_EQ(lines(1), 1);
    // One type alone gets no chips.
    EXPECT_EQ(inCell<QPushButton>(1, QStringLiteral("typeChipAll")), nullptr);
    QTest::mouseClick(inCell<QPushButton>(0, QStringLiteral("typeChip6")), Qt::LeftButton);
    settle();
    EXPECT_EQ(analysis->typeFilter(), 6);
    EXPECT_EQ(lines(0), 1);
    EXPECT_EQ(lines(1), 0);
    QTest::mouseClick(inCell<QPushButton>(0, QStringLiteral("typeChipAll")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(analysis->typeFilter());
    EXPECT_EQ(lines(1), 1);
}

TEST_F(ReaderAnalysisTest, TheSelectionMenusAnalysisCheckOpensTheParagraphsTalkAndSendsTheQuestion) {
    server.queue(LocalAiServer::chat(QStringLiteral("검토했습니다.")));
    QWidget page;
    page.resize(1000, 800);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    GlobalSelectionMenuOptions options;
    options.selText = QStringLiteral(" 빛이 빛난다 ");
    options.talkPid = p1;
    options.anchors = WqmMenuAnchors{QPoint(100, 100), std::nullopt};
    GlobalSelectionMenu* menu = buildGlobalSelectionMenu(&page, std::nullopt, options);
    QAbstractButton* row = menu->rowButton(QStringLiteral("analysis"));
    ASSERT_TRUE(row && row->isEnabled());
    QTest::mouseClick(row, Qt::LeftButton);
    RevTalkPanel* panel = nullptr;
    ASSERT_TRUE(waitFor([&] { return (panel = page.findChild<RevTalkPanel*>()); }));
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1 && !panel->session()->busy(); }));
    EXPECT_TRUE(panel->whole());
    const QString first = LocalAiServer::messageContent(server.requests()[0], 1);
    EXPECT_TRUE(first.startsWith(QStringLiteral("[셀 자료]\n[셀] 숨은 진주 \u00B7 셀 1\n[영어 원문]\nThe light shines.")))
        << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("[상세 분석 제안 문장 — 상태: 대기]\n빛이 빛난다.\n")));
    EXPECT_TRUE(first.contains(QStringLiteral("- [오역] 비친다 \u2192 빛난다 \u2014 shines는 스스로 내는 빛")));
    EXPECT_TRUE(first.endsWith(QStringLiteral("[사용자]\n이 부분을 검증해 줘: \"빛이 빛난다\"")));
    const QList<RevTalkRow> stored = RevTalkStore::room(*db, RevTalkStore::cellSid(p1), -1, p1);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].sid, QStringLiteral("cell:%1").arg(p1));
    EXPECT_EQ(stored[1].content, QStringLiteral("검토했습니다."));
    settle();
    EXPECT_EQ(panel->bubbles().size(), 2);
    page.grab().save(screenshotFolder() + QStringLiteral("/desk_analysis_talk.png"));
}

} // namespace
} // namespace zelvora::test
