#include "study_fixture.h"
#include "study_views_support.h"

#include "services/writing/ref_tray_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/reader/formatted_text_view.h"
#include "ui/study/study_four_col_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "support/qtry.h"

using namespace zelvora;
using namespace zelvora::test;

namespace {

QString fourColTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

class FourColTest : public StudyFixture {
  protected:
    void SetUp() override {
        StudyFixture::SetUp();
        RefTrayService::instance().load();
        RefTrayService::instance().clear();
        host = std::make_unique<QWidget>();
        host->resize(1200, 800);
        SnackBarHost::install(host.get());
    }
    void TearDown() override {
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    StudyFourColView* open(const QJsonObject& data, int width = 1200) {
        auto* view = studyFourColView(data, QStringLiteral("file name"), QString(), host.get());
        view->resize(width, 760);
        host->resize(width, 800);
        host->show();
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        return view;
    }
    static QStringList numbersShown(StudyFourColView* view) {
        QStringList out;
        const QJsonArray paras = view->data().value("paragraphs").toArray();
        for (int row : view->shownRows()) out << fourcol::textOf(paras.at(row).toObject().value("num"));
        return out;
    }
    std::unique_ptr<QWidget> host;
};

QJsonObject filterFile() {
    return fourColFile({
        {"12", "Light of dawn", "새벽 빛", "light=빛"},
        {"12a", "The way", "", ""},
        {" 12", "Water", "물", ""},
        {"13", "Nothing here", "LIGHT in the note", ""},
        {"14", "Plain", "", "term LiGhT"},
    });
}

TEST_F(FourColTest, RowFilterByNumberAndSearch) {
    struct Case {
        const char* num;
        const char* query;
        QStringList shown;
        const char* highlight;
    };
    const Case cases[] = {
        {"", "", {"12", "12a", " 12", "13", "14"}, ""},
        {"12", "", {"12"}, ""},
        // The number wins: the search neither narrows nor highlights.
        {" 12 ", "water", {"12"}, ""},
        {"", "LIGHT", {"12", "13", "14"}, "LIGHT"},
        {"", "  light  ", {"12", "13", "14"}, "light"},
        {"", "nomatch", {}, "nomatch"},
    };
    const QJsonArray paras = filterFile().value("paragraphs").toArray();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.num) + "|" + c.query);
        QStringList shown;
        for (int row : fourcol::visibleRows(paras, c.num, c.query))
            shown << fourcol::textOf(paras.at(row).toObject().value("num"));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(fourcol::highlightText(c.num, c.query), QString::fromUtf8(c.highlight));
    }
}

TEST_F(FourColTest, SearchingHighlightsEachOccurrenceInItsOwnCase) {
    struct Case {
        const char* text;
        const char* query;
        QStringList runs;
        QList<bool> marked;
    };
    const Case cases[] = {
        {"Light and light", "LIGHT", {"Light", " and ", "light"}, {true, false, true}},
        {"aaa", "aa", {"aa", "a"}, {true, false}},
        {"xaay", "a", {"x", "a", "a", "y"}, {false, true, true, false}},
        {"**bold** light", "light", {"**bold** ", "light"}, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto runs = fourcol::highlightRuns(QString::fromUtf8(c.text), QString::fromUtf8(c.query), {});
        QStringList texts;
        QList<bool> marked;
        for (const auto& r : runs) {
            texts << r.text;
            marked << (r.style.background == StudyFourColView::kMatchBackground && r.style.weight == 700);
        }
        EXPECT_EQ(texts, c.runs);
        EXPECT_EQ(marked, c.marked);
    }
}

TEST_F(FourColTest, AHighlightedCellShowsItsMarkupAsTypedAndAnUnmatchedOneFormatted) {
    StudyFourColView view;
    std::unique_ptr<QWidget> hit(view._hl(QStringLiteral("**bold** light"), QStringLiteral("light"), {}, true, nullptr));
    std::unique_ptr<QWidget> miss(view._hl(QStringLiteral("**bold** light"), QStringLiteral("dark"), {}, true, nullptr));
    auto* hitView = qobject_cast<FormattedTextView*>(hit.get());
    auto* missView = qobject_cast<FormattedTextView*>(miss.get());
    ASSERT_TRUE(hitView && missView);
    EXPECT_EQ(hitView->toPlainText(), QStringLiteral("**bold** light"));
    EXPECT_EQ(missView->toPlainText(), QStringLiteral("bold light"));
}

TEST_F(FourColTest, FileColumnSearchReadsTheFixedTextsNotTheCells) {
    auto* view = open(fileColumnFile());
    view->searchField()->setText(QStringLiteral("cellword"));
    EXPECT_TRUE(view->shownRows().isEmpty());
    view->searchField()->setText(QStringLiteral("alpha"));
    ASSERT_EQ(numbersShown(view), QStringList{"1"});
    // The cell of the visible row is highlighted although the cells took no part in the filter.
    view->searchField()->setText(QStringLiteral("ALPHA"));
    QTRY_VERIFY_WITH_TIMEOUT(view->list()->cellWidget(0) != nullptr, 15000);
    bool highlighted = false;
    for (auto* t : view->list()->cellWidget(0)->findChildren<FormattedTextView*>())
        if (t->property("columnId").toString() == "a" && t->property("highlighted").toBool()) highlighted = true;
    EXPECT_TRUE(highlighted);
    saveShot(host.get(), "study_fourcol_file_columns.png");
}

TEST_F(FourColTest, FilteredViewWithHighlightsShowsOnlyMatchingRows) {
    auto* view = open(filterFile());
    view->searchField()->setText(QStringLiteral("light"));
    EXPECT_EQ(numbersShown(view), (QStringList{"12", "13", "14"}));
    QTRY_VERIFY_WITH_TIMEOUT(view->list()->cellWidget(0) != nullptr, 15000);
    const auto texts = view->list()->cellWidget(0)->findChildren<FormattedTextView*>();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.first()->property("highlighted").toBool());
    saveShot(host.get(), "study_fourcol_filtered.png");
    // Nothing left shows the pending text.
    view->searchField()->setText(QStringLiteral("zzz"));
    auto* empty = view->findChild<QLabel*>("fourColEmpty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), fourColTr("tsPendingData"));
}

TEST_F(FourColTest, WidthsFitTheOfferedWidth) {
    struct Case {
        double offered;
        bool fileMode;
        bool term;
        double num, en, note;
    };
    const double f = (428.0 - 90) / 740;
    const Case cases[] = {
        {500, false, true, 60 * f, 340 * f, 340 * f},
        {2000, false, true, 60, 340, 340},
        // Never below a quarter, even when the row is then wider than the view.
        {100, false, true, 15, 85, 85},
        {600, false, false, 60 * (528.0 / 740), 340 * (528.0 / 740), 340 * (528.0 / 740)},
        // In file-column mode only the number column is fixed.
        {100, true, true, 28, 340 * 28.0 / 60, 340 * 28.0 / 60},
        {20, true, true, 15, 85, 85},
        {500, true, true, 60, 340, 340},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        StudyFourColState state;
        state.showTermCol = c.term;
        const auto w = fourcol::fitWidths(state, c.fileMode, c.offered);
        EXPECT_NEAR(w.num, c.num, 0.01);
        EXPECT_NEAR(w.en, c.en, 0.01);
        EXPECT_NEAR(w.note, c.note, 0.01);
    }
    EXPECT_NEAR(fourcol::fitWidths(StudyFourColState(), false, 500).num, 27.4, 0.05);
    EXPECT_NEAR(fourcol::fitWidths(StudyFourColState(), false, 500).en, 155.3, 0.05);
}

TEST_F(FourColTest, DraggingAHandleChangesTheStoredWidthWithinItsLimits) {
    auto* view = open(filterFile());
    const auto handles = [&] { return view->findChildren<QWidget*>("studyColHandle"); };
    ASSERT_EQ(handles().size(), 3);
    const auto drag = [&](int index, int dx) {
        QWidget* h = handles().at(index);
        const QPointF local(4, 4);
        const QPointF global = h->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(h, &press);
        for (int step = 1; step <= 10; ++step) {
            const QPointF g = global + QPointF(dx * step / 10.0, 0);
            QMouseEvent move(QEvent::MouseMove, local, g, Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(h, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, {}, {});
        QApplication::sendEvent(h, &release);
    };
    drag(0, 300);
    EXPECT_EQ(view->state().numColW, 200);
    drag(1, -2000);
    EXPECT_EQ(view->state().enColW, 140);
    drag(2, 100);
    EXPECT_EQ(view->state().noteColW, 440);
    // The width shown is the fitted one; the stored one stays.
    view->resize(500, 700);
    EXPECT_LT(view->fittedWidths().num, 200);
    EXPECT_EQ(view->state().numColW, 200);
}

TEST_F(FourColTest, HiddenColumnsAndWidthsCarryOverToTheNextFile) {
    const QString first = file("first.json");
    const QString second = file("second.json");
    writeFile(first, QJsonDocument(fileColumnFile()).toJson());
    QJsonObject other = fileColumnFile();
    other["title"] = "Second";
    writeFile(second, QJsonDocument(other).toJson());
    host->show();
    auto* v1 = qobject_cast<StudyFourColView*>(studyFourColView(first, host.get()));
    ASSERT_TRUE(v1 && v1->hasFile());
    v1->resize(1000, 700);
    v1->show();
    QWidget* menu = v1->_showScriptureColumnsMenu(v1->findChild<QToolButton*>("scriptureColumnsButton"));
    ASSERT_TRUE(menu);
    const auto boxes = menu->findChildren<QCheckBox*>("columnsMenuItem");
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes[1]->text(), QStringLiteral("Beta"));
    saveShot(host.get(), "study_fourcol_columns_menu.png");
    boxes[1]->setChecked(false);
    EXPECT_TRUE(v1->state().hiddenCols.contains("b"));
    // A partial tick counts as ticked.
    boxes[2]->setCheckState(Qt::PartiallyChecked);
    EXPECT_FALSE(v1->state().hiddenCols.contains("c"));
    v1->state().enColW = 500;
    delete v1;
    auto* v2 = qobject_cast<StudyFourColView*>(studyFourColView(second, host.get()));
    ASSERT_TRUE(v2 && v2->hasFile());
    EXPECT_TRUE(v2->state().hiddenCols.contains("b"));
    EXPECT_EQ(v2->state().enColW, 500);
    v2->resize(1000, 700);
    v2->show();
    QStringList labels;
    for (auto* l : v2->findChildren<QLabel*>("colFile"))
        if (l->isVisibleTo(v2)) labels << l->text();
    EXPECT_EQ(labels, (QStringList{"Alpha", "Gamma"}));
    // A fresh page starts from the defaults again.
    QWidget otherPage;
    auto* v3 = qobject_cast<StudyFourColView*>(studyFourColView(second, &otherPage));
    EXPECT_TRUE(v3->state().hiddenCols.isEmpty());
}

TEST_F(FourColTest, FixedModeColumnsMenuHidesFixedColumns) {
    QJsonObject data = filterFile();
    data["columns"] = QJsonArray(); // an empty list is fixed mode
    auto* view = open(data);
    QWidget* menu = view->_showScriptureColumnsMenu(view->findChild<QToolButton*>("scriptureColumnsButton"));
    ASSERT_TRUE(menu);
    const auto boxes = menu->findChildren<QCheckBox*>("columnsMenuItem");
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes[0]->text(), fourColTr("exportColEnglish"));
    boxes[0]->setChecked(false);
    EXPECT_FALSE(view->state().showEnCol);
    EXPECT_EQ(view->findChild<QLabel*>("colEnglish"), nullptr);
    // A tap outside the card closes the menu.
    QPointer<QWidget> guard(menu);
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(menu->width() - 5, menu->height() - 5));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    // Without a file there is no menu.
    StudyFourColView empty;
    EXPECT_EQ(empty._showScriptureColumnsMenu(view->findChild<QToolButton*>("scriptureColumnsButton")), nullptr);
}

TEST_F(FourColTest, PickerEntriesAndPickFirst) {
    const QJsonArray paras =
        fourColFile({{"13", "thirteen", "", ""}, {"3", "three", "", ""}, {"30", "thirty", "", ""}, {"", "x3", "", ""}})
            .value("paragraphs")
            .toArray();
    struct Case {
        const char* typed;
        QStringList nums;
        std::optional<QString> picked;
    };
    const Case cases[] = {
        {"3", {"13", "3", "30"}, QStringLiteral("3")},
        {"", {"13", "3", "30"}, QStringLiteral("13")},
        {"THIR", {"13", "30"}, QStringLiteral("13")},
        {"zzz", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto entries = fourcol::pickerEntries(paras, c.typed);
        QStringList nums;
        for (const auto& e : entries) nums << e.num;
        EXPECT_EQ(nums, c.nums);
        EXPECT_EQ(fourcol::pickFirst(entries, c.typed), c.picked);
    }
    const QString sixty(60, QLatin1Char('a'));
    EXPECT_EQ(fourcol::pickerTitle(sixty), sixty);
    EXPECT_EQ(fourcol::pickerTitle(sixty + "b"), sixty + QStringLiteral("…"));
    EXPECT_EQ(fourcol::pickerTitle(QStringLiteral("  a \n\t b  ")), QStringLiteral("a b"));
}

TEST_F(FourColTest, EnterInThePickerSetsTheNumberAndEmptiesTheSearch) {
    auto* view = open(fourColFile({{"13", "thirteen", "", ""}, {"3", "three", "", ""}, {"30", "thirty", "", ""}}));
    view->searchField()->setText(QStringLiteral("th"));
    (void)view->_showScripturePicker();
    QLineEdit* field = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((field = host->findChild<QLineEdit*>("pickerField")) && field->isVisible(), 15000);
    QTest::keyClicks(field, QStringLiteral("3"));
    EXPECT_EQ(host->findChild<QListWidget*>("pickerList")->count(), 3);
    saveShot(host.get(), "study_fourcol_picker.png");
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(view->state().numFilter, QStringLiteral("3"), 15000);
    EXPECT_TRUE(view->state().query.isEmpty());
    EXPECT_TRUE(view->searchField()->text().isEmpty());
    EXPECT_EQ(numbersShown(view), QStringList{"3"});
    EXPECT_EQ(view->findChild<QToolButton*>("scriptureParaButton")->text(), QStringLiteral("§3"));
    auto* clear = view->findChild<QToolButton*>("scriptureClearNumber");
    ASSERT_TRUE(clear->isVisible());
    clear->click();
    EXPECT_EQ(view->shownRows().size(), 3);
}

TEST_F(FourColTest, QuoteTextAndTrayCard) {
    struct Case {
        const char* en;
        const char* done;
        const char* term;
        const char* quote;
    };
    const Case cases[] = {
        {" Light ", " 빛 ", "", "Light\n\n빛"},
        {"Light", "", "light=빛", "Light\n\n[Term map]\nlight=빛"},
        {"", "", "t", "[Term map]\nt"},
        {"", "빛", "", "빛"},
        {"  ", "", " ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StudyFourColView::_scriptureQuoteText(QString::fromUtf8(c.en), QString::fromUtf8(c.done),
                                                        QString::fromUtf8(c.term)),
                  QString::fromUtf8(c.quote))
            << c.en;

    auto* view = open(fourColFile({{"5", "Light", "", "light=빛"}, {"6", "", "", "only term"}}, "My Title"));
    QTRY_VERIFY_WITH_TIMEOUT(view->list()->cellWidget(1) != nullptr, 15000);
    // A paragraph with only a term map has no quote button.
    EXPECT_EQ(view->list()->cellWidget(1)->findChild<QToolButton*>("rowQuote"), nullptr);
    auto* quote = view->list()->cellWidget(0)->findChild<QToolButton*>("rowQuote");
    ASSERT_TRUE(quote);
    quote->click();
    const auto& cards = RefTrayService::instance().cards();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0].text, QStringLiteral("Light\n\n[Term map]\nlight=빛"));
    EXPECT_EQ(cards[0].source, QStringLiteral("My Title §5"));
    ASSERT_TRUE(SnackBarHost::of(view)->current());
    EXPECT_EQ(SnackBarHost::of(view)->current()->message(),
              L10nService::instance().t("qrAddedToTray", {{"n", 1}}));
    EXPECT_EQ(SnackBarHost::of(view)->current()->duration(), std::chrono::seconds(1));
    // An empty quote adds nothing.
    view->_quoteScriptureParagraph("7", " ", "", "");
    EXPECT_EQ(RefTrayService::instance().cards().size(), 1);
}

TEST_F(FourColTest, OddValuesAreShownInTheirTextForm) {
    const auto doc = QJsonDocument::fromJson(R"({"title": 7, "paragraphs": [
        {"num": 12, "en": 3.5, "done": true, "term": null},
        {"num": "x", "en": {"a": 1}, "cells": "not a map"},
        "not an object", 5, null
    ], "columns": "not a list"})");
    auto* view = open(doc.object());
    EXPECT_EQ(view->shownRows().size(), 5);
    EXPECT_EQ(fourcol::textOf(QJsonValue(12)), QStringLiteral("12"));
    EXPECT_EQ(fourcol::textOf(QJsonValue(3.5)), QStringLiteral("3.5"));
    EXPECT_EQ(fourcol::textOf(QJsonValue()), QString());
    view->searchField()->setText(QStringLiteral("3.5"));
    EXPECT_EQ(numbersShown(view), QStringList{"12"});
    view->searchField()->setText(QString());
    view->list()->scrollToRow(4, 1);
    QTRY_VERIFY_WITH_TIMEOUT(view->list()->cellWidget(4) != nullptr, 15000);
    EXPECT_EQ(view->findChild<QLabel*>("scriptureTitle")->toolTip(), QStringLiteral("7"));
}

TEST_F(FourColTest, UnreadableFilesShowALocalisedMessageAndStayUntouched) {
    const QString notObject = file("list.json");
    writeFile(notObject, "[1, 2, 3]");
    const QString broken = file("broken.json");
    writeFile(broken, "{\"paragraphs\": [");
    const QString fifo = file("pipe.json");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    struct Case {
        QString path;
        QString key;
    };
    const Case cases[] = {
        {notObject, "svcScriptureFileNotObject"},
        {broken, "svcScriptureFileNotObject"},
        {file("missing.json"), "svcScriptureFileUnreadable"},
        {fifo, "svcScriptureFileUnreadable"},
        {QFileInfo(file("x")).absolutePath(), "svcScriptureFileUnreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QByteArray before = QFileInfo(c.path).isFile() ? readAll(c.path) : QByteArray();
        auto* view = qobject_cast<StudyFourColView*>(studyFourColView(c.path, host.get()));
        ASSERT_TRUE(view);
        EXPECT_FALSE(view->hasFile());
        const QString name = QFileInfo(c.path).completeBaseName();
        EXPECT_EQ(view->findChild<QLabel*>("fourColEmpty")->text(),
                  L10nService::instance().t(c.key, {{"name", name}}));
        if (!before.isEmpty()) {
            EXPECT_EQ(readAll(c.path), before);
        }
        // No file: the reader and the picker do nothing.
        EXPECT_EQ(view->_openScriptureReader(), nullptr);
        delete view;
    }
}

TEST_F(FourColTest, ReaderGetsEveryParagraphAndTheLabels) {
    auto* view = open(filterFile());
    view->state().numFilter = QStringLiteral("13");
    view->_scriptureFourColView();
    ASSERT_EQ(view->shownRows().size(), 1);
    QWidget* page = view->_openScriptureReader(false);
    auto* reader = qobject_cast<ScriptureReaderView*>(page);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->list()->rowCount(), 5);
    EXPECT_EQ(reader->findChild<QToolButton*>("studyMode_both")->text(), QStringLiteral("EN·KO"));
    delete page;
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    page = view->_openScriptureReader(true);
    ASSERT_TRUE(qobject_cast<ScriptureEbookView*>(page));
    EXPECT_EQ(page->findChild<QToolButton*>("studyMode_right")->text(), QStringLiteral("한"));
    delete page;
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));

    // The file's first two columns give the texts and the labels; hidden columns play no part.
    auto* files = open(fileColumnFile());
    files->state().hiddenCols.insert("a");
    page = files->_openScriptureReader(false);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->findChild<QToolButton*>("studyMode_both")->text(), QStringLiteral("Alpha·Beta"));
    delete page;

    // No paragraphs: nothing opens and the message says so.
    auto* empty = open(QJsonObject{{"title", "t"}});
    EXPECT_EQ(empty->_openScriptureReader(false), nullptr);
    ASSERT_TRUE(SnackBarHost::of(empty)->current());
    EXPECT_EQ(SnackBarHost::of(empty)->current()->message(), fourColTr("sbGalaxyEmpty"));
}

TEST_F(FourColTest, TheTopBarCollapsesAndKeepsTheFilters) {
    auto* view = open(filterFile());
    view->searchField()->setText(QStringLiteral("light"));
    auto* collapse = view->findChild<QToolButton*>("scriptureCollapse");
    ASSERT_TRUE(collapse);
    EXPECT_EQ(collapse->toolTip(), fourColTr("commonCollapse"));
    collapse->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view->_scriptureTopBar()->isVisible());
    EXPECT_EQ(view->shownRows().size(), 3);
    auto* expand = view->findChild<QToolButton*>("scriptureCollapse");
    EXPECT_EQ(expand->toolTip(), fourColTr("commonExpand"));
}

TEST_F(FourColTest, ThePdfButtonShowsOnlyForAPdfFileWithItsPdf) {
    QJsonObject data = filterFile();
    data["type"] = "pdf";
    auto* without = open(data);
    EXPECT_EQ(without->findChild<QToolButton*>("scripturePdfButton"), nullptr);
    auto* with = studyFourColView(data, "f", file("f.pdf"), host.get());
    bool asked = false;
    with->onShowPdf = [&] { asked = true; };
    auto* pdf = with->findChild<QToolButton*>("scripturePdfButton");
    ASSERT_TRUE(pdf);
    pdf->click();
    EXPECT_TRUE(asked);
}

} // namespace
