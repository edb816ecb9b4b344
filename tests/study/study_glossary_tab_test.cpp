/*
 * Checks the glossary tabs of the study page: how box text becomes entries, which box a language
 * uses, and how searching and exporting treat the entries. Most tests store a box in the settings,
 * open a tab, let the page settle and then read what its visible widgets show. The interface
 * language and the remembered view are shared by the whole process, so they are set again before
 * each test and inside loops that open several pages. The last tests cover the transliteration
 * stores, which must end up loaded even from bad input, and save pictures of the tabs.
 */
#include "study_page_fixture.h"

#include "services/study/study_inventory_service.h"
#include "ui/study/tavir_study_glossary_tab.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTableView>
#include <gtest/gtest.h>
#include "support/qtry.h"

using namespace zelvora;
using namespace zelvora::test;

namespace {

using Entries = QList<StudyGlossaryEntry>;

class StudyGlossaryTabTest : public StudyPageFixture {
  protected:
    void SetUp() override {
        StudyPageFixture::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // The view is remembered outside the page, so a tab left by an earlier test would
        // otherwise decide what open() shows.
        studyRememberedView() = {};
    }
    QStringList glossaryTabButtons() const {
        // The anchors admit a name only if it is "studyTab" followed by nothing but digits. The
        // hidden tabs still exist as children, which is why visibility is tested as well.
        static const QRegularExpression name(QStringLiteral("^studyTab\\d+$"));
        QStringList out;
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (b->isVisible() && name.match(b->objectName()).hasMatch()) out << b->objectName();
        return out;
    }
    // Gives the rows left after filtering. A list that is not visible also gives an empty result,
    // so the search test checks the count label beside it.
    Entries shownRows() const {
        auto* view = visible<QTableView>(QStringLiteral("studyGlossaryList"));
        if (!view) return {};
        return static_cast<const StudyGlossaryModel*>(view->model())->entries();
    }
    QString countText() const {
        auto* count = visible<QLabel>(QStringLiteral("studyGlossaryCount"));
        // The marker cannot equal a text such as "0 / 0", so an absent label is not mistaken for
        // an empty box.
        return count ? count->text() : QStringLiteral("<no count>");
    }
};

TEST_F(StudyGlossaryTabTest, BoxLinesBecomeEntriesInLineOrder) {
    // A line is cut at its first "=", but not when that stands at the very start: "a = b = c"
    // gives "a" and "b = c", while "=x = y" stays whole with an empty rendering. Trimming also
    // removes the carriage return of Windows line ends.
    const struct {
        const char* name;
        QString text;
        Entries entries;
    } cases[] = {
        {"term and rendering trimmed", QStringLiteral("  Okeb =  오켑 \n"), {{QStringLiteral("Okeb"), QStringLiteral("오켑")}}},
        {"cut at the first =", QStringLiteral("a = b = c"), {{QStringLiteral("a"), QStringLiteral("b = c")}}},
        {"a leading = is a whole line", QStringLiteral("=x = y"), {{QStringLiteral("=x = y"), QString()}}},
        {"heading without =", QStringLiteral("# Names\nSolvard=솔바드"),
         {{QStringLiteral("# Names"), QString()}, {QStringLiteral("Solvard"), QStringLiteral("솔바드")}}},
        {"blank lines and lines of blanks skipped", QStringLiteral("\n   \n\t\na=b\r\n\n"), {{QStringLiteral("a"), QStringLiteral("b")}}},
        {"empty term after trimming stays", QStringLiteral(" x=\n"), {{QStringLiteral("x"), QString()}}},
        {"empty box", QString(), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(StudyGlossaryTab::_parse(c.text), c.entries) << c.name;
}

TEST_F(StudyGlossaryTabTest, BoxNamesFollowTheUiLanguageWithoutFallback) {
    // Korean has two fixed names, and a base other than the glossary's gets the transliteration
    // one. English uses the base as it is, and other languages add "@" and their code. The names
    // are the keys under which the boxes are stored, so a changed spelling would no longer find an
    // existing box.
    const struct {
        const char* lang;
        QString base;
        QString name;
    } cases[] = {
        {"ko", StudyGlossaryTab::kGlossaryBase, QStringLiteral("타비르 기본 용어집")},
        {"ko", StudyGlossaryTab::kTranslitBase, QStringLiteral("타비르 음차 규칙")},
        {"ko", QStringLiteral("anything else"), QStringLiteral("타비르 음차 규칙")},
        {"en", StudyGlossaryTab::kGlossaryBase, QStringLiteral("Tavir_Glossary")},
        {"en", StudyGlossaryTab::kTranslitBase, QStringLiteral("Tavir Transliterlation")},
        {"de", StudyGlossaryTab::kGlossaryBase, QStringLiteral("Tavir_Glossary@de")},
        {"zh-TW", StudyGlossaryTab::kTranslitBase, QStringLiteral("Tavir Transliterlation@zh-TW")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StudyGlossaryTab::_domainBoxName(c.base, QString::fromLatin1(c.lang)), c.name) << c.lang;
}

TEST_F(StudyGlossaryTabTest, TheSearchMatchesTermOrRenderingInAnyCaseAndExportTakesEveryEntry) {
    // The box is stored before the page opens, so the tab finds it on its first load. The first
    // line has no "=" and still counts as an entry, hence 4.
    appSettings().setDomainGlossary(QStringLiteral("Tavir_Glossary"),
                                    QStringLiteral("Heading\nOkeb=The Elder\nSolvard = the WAY\nMeronel=Lamp\n"));
    open(0);
    settle();
    EXPECT_EQ(page->state()._tab, 0);
    EXPECT_EQ(countText(), QStringLiteral("4 / 4"));
    auto* search = visible<QLineEdit>(QStringLiteral("studyGlossarySearch"));
    ASSERT_TRUE(search);
    // The query is trimmed and compared without case. "IN" finds just "Heading", and "l" finds
    // Elder, Solvard and both words of the Meronel line, but not the heading.
    const struct {
        QString query;
        Entries shown;
    } cases[] = {
        {QStringLiteral("  WAY "), {{QStringLiteral("Solvard"), QStringLiteral("the WAY")}}},
        {QStringLiteral("okeb"), {{QStringLiteral("Okeb"), QStringLiteral("The Elder")}}},
        {QStringLiteral("IN"), {{QStringLiteral("Heading"), QString()}}},
        {QStringLiteral("l"), {{QStringLiteral("Okeb"), QStringLiteral("The Elder")}, {QStringLiteral("Solvard"), QStringLiteral("the WAY")},
                               {QStringLiteral("Meronel"), QStringLiteral("Lamp")}}},
        {QStringLiteral("nothing"), {}},
    };
    for (const auto& c : cases) {
        search->setText(c.query);
        EXPECT_EQ(shownRows(), c.shown) << c.query.toStdString();
        EXPECT_EQ(countText(), QStringLiteral("%1 / 4").arg(c.shown.size()));
        // The page keeps the query as typed, with its blanks. Trimming is left to the matching.
        EXPECT_EQ(page->state()._query, c.query) << "the search is the page's";
    }

    // The filter now leaves one row, yet the export must write all four.
    search->setText(QStringLiteral("way"));
    dialogs->saveAnswer = file(QStringLiteral("box.txt"));
    auto* exportBtn = visible<QPushButton>(QStringLiteral("studyGlossaryExport"));
    ASSERT_TRUE(exportBtn);
    exportBtn->click();
    // The suggested file name is the name of the box with ".txt" added.
    EXPECT_EQ(dialogs->saveSuggested, QStringLiteral("Tavir_Glossary.txt"));
    QFile written(dialogs->saveAnswer);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Term and rendering are parted by a tab, which stays even after the heading with its empty
    // rendering. No line break follows the last entry.
    EXPECT_EQ(QString::fromUtf8(written.readAll()),
              QStringLiteral("Heading\t\nOkeb\tThe Elder\nSolvard\tthe WAY\nMeronel\tLamp"));
}

TEST_F(StudyGlossaryTabTest, ACancelledOrUnwritableExportWritesNothingAndSaysSo) {
    appSettings().setDomainGlossary(QStringLiteral("Tavir Transliterlation"), QStringLiteral("a=b"));
    open(2);
    settle();
    auto* exportBtn = visible<QPushButton>(QStringLiteral("studyGlossaryExport"));
    ASSERT_TRUE(exportBtn);
    // An empty path from the dialog means that the user cancelled, which gives no message.
    dialogs->saveAnswer.clear();
    exportBtn->click();
    EXPECT_EQ(dialogs->saveAsked, 1);
    EXPECT_TRUE(snack().isEmpty());

    // The parent folder does not exist, so the file cannot be opened for writing. The message
    // names the path that was tried.
    dialogs->saveAnswer = file(QStringLiteral("no/such/folder/out.txt"));
    exportBtn->click();
    EXPECT_FALSE(QFile::exists(dialogs->saveAnswer));
    EXPECT_EQ(snack(), L10nService::instance().t(QStringLiteral("tsGlossaryExportFailed"),
                                                 {{QStringLiteral("path"), dialogs->saveAnswer}}));
}

TEST_F(StudyGlossaryTabTest, EachUiLanguageShowsOnlyItsOwnBoxAndOffersTheGlossaryTabs) {
    // The boxes have 1, 2 and 3 lines, so the count alone tells which one is shown.
    appSettings().setDomainGlossary(QStringLiteral("Tavir_Glossary"), QStringLiteral("en=1"));
    appSettings().setDomainGlossary(QStringLiteral("타비르 기본 용어집"), QStringLiteral("ko=1\nko=2"));
    appSettings().setDomainGlossary(QStringLiteral("Tavir Transliterlation@ja"), QStringLiteral("ja=1\nja=2\nja=3"));
    // Japanese has no glossary box and shows 0 / 0 instead of borrowing the English line. In the
    // same way, the English transliteration tab does not pick up the three Japanese lines.
    const struct {
        const char* lang;
        int tab;
        QString count;
    } cases[] = {{"en", 0, QStringLiteral("1 / 1")}, {"ko", 0, QStringLiteral("2 / 2")}, {"ja", 0, QStringLiteral("0 / 0")},
                 {"ja", 2, QStringLiteral("3 / 3")}, {"en", 2, QStringLiteral("0 / 0")}};
    for (const auto& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        // The round before may have left its tab in the remembered view.
        studyRememberedView() = {};
        open(c.tab);
        settle();
        EXPECT_EQ(page->state()._tab, c.tab) << c.lang;
        EXPECT_EQ(countText(), c.count) << c.lang << " tab " << c.tab;
        if (QString::fromLatin1(c.lang) != QLatin1String("ko")) {
            EXPECT_EQ(glossaryTabButtons(), (QStringList{QStringLiteral("studyTab0"), QStringLiteral("studyTab2")}))
                << c.lang << ": outside Korean only the glossary tabs";
        }
        // The page is destroyed and its pending work is run before the language changes for the
        // next round.
        page.reset();
        settle();
    }
}

TEST_F(StudyGlossaryTabTest, OutsideKoreanARememberedLibraryTabFallsBackToTheGlossary) {
    // open() is given no tab here, so the remembered one applies. Tab 10 is not offered in
    // English, and the page must land on tab 0.
    studyRememberedView().lastTab = 10;
    open();
    QTRY_COMPARE_WITH_TIMEOUT(page->state()._tab, 0, 15000);
}

TEST_F(StudyGlossaryTabTest, ThousandsOfLinesListAndFilterWhole) {
    QString box;
    // arg() replaces every place with the lowest marker number, so one call fills in both the term
    // and the rendering.
    for (int i = 0; i < 5000; ++i) box += QStringLiteral("term%1 = rendering %1\n").arg(i);
    appSettings().setDomainGlossary(QStringLiteral("Tavir_Glossary"), box);
    open(0);
    settle();
    EXPECT_EQ(countText(), QStringLiteral("5000 / 5000"));
    // The numbers end at 4999, so this text occurs in one line. The capitals show that case is
    // ignored in a large box too.
    visible<QLineEdit>(QStringLiteral("studyGlossarySearch"))->setText(QStringLiteral("RENDERING 4999"));
    EXPECT_EQ(shownRows(), (Entries{{QStringLiteral("term4999"), QStringLiteral("rendering 4999")}}));
}

TEST_F(StudyGlossaryTabTest, MalformedTranslitSourcesOnlyLeaveTheStoresLoaded) {
    const struct {
        QString text;
        bool edits;
    } editCases[] = {
        {QStringLiteral("{\"edits\":{\"a\":\"b\"},\"added\":[[\"x\",\"y\"]],\"removed\":[\"z\"]}"), true},
        {QStringLiteral("{}"), true},
        {QStringLiteral("not json"), false},
        {QStringLiteral("[]"), false},
        {QStringLiteral("{\"edits\":{\"a\":1}}"), false},
        {QStringLiteral("{\"added\":[[\"x\"]]}"), false},
        {QStringLiteral("{\"removed\":\"z\"}"), false},
    };
    for (const auto& c : editCases) {
        EXPECT_EQ(StudyTranslitEdits::_decode(c.text), c.edits) << c.text.toStdString();
        Preferences::instance().setString(StudyTranslitEdits::kPref, c.text);
        // The store keeps what it has loaded, so it is reset to make it read the new text. Bad
        // text leaves it loaded but is not overwritten, so the user's data stays in the
        // preference.
        studyTranslitEdits().reset();
        awaitTask(studyTranslitEdits().ensureLoaded());
        EXPECT_TRUE(studyTranslitEdits().loaded());
        EXPECT_EQ(Preferences::instance().getString(StudyTranslitEdits::kPref).value_or(QString()), c.text)
            << "the preference is left as it is";
    }
    const struct {
        QString text;
        qsizetype rows;
    } ruleCases[] = {
        {QStringLiteral("{\"guide\":{},\"maps\":[{\"e\":\"a\",\"k\":null},{}]}"), 2},
        {QStringLiteral("{\"maps\":[{\"e\":3}]}"), -1},
        {QStringLiteral("{\"maps\":{}}"), -1},
        {QStringLiteral("{\"guide\":[]}"), -1},
        {QStringLiteral("oops"), -1},
    };
    for (const auto& c : ruleCases) {
        const auto rows = StudyTranslitRules::_decode(c.text);
        // -1 stands for text that was refused, which keeps it apart from a valid list with no
        // rows.
        EXPECT_EQ(rows ? rows->size() : -1, c.rows) << c.text.toStdString();
    }
    auto rows = StudyTranslitRules::_decode(ruleCases[0].text);
    ASSERT_TRUE(rows);
    // A row has five fields. Null and absent keys both become empty text, so the row keeps its
    // full width.
    EXPECT_EQ(rows->at(0), (QStringList{QStringLiteral("a"), QString(), QString(), QString(), QString()}));
    studyTranslitRules().reset();
    awaitTask(studyTranslitRules().ensureLoaded());
    EXPECT_TRUE(studyTranslitRules().loaded()) << "without the asset the store is still loaded";
}

TEST_F(StudyGlossaryTabTest, TheGlossaryTabsForALook) {
    appSettings().setDomainGlossary(QStringLiteral("Tavir_Glossary"),
                                    QStringLiteral("Names\nOkeb = The Elder\nSolvard = The Way\nMeronel = The Lamp"));
    appSettings().setDomainGlossary(QStringLiteral("타비르 기본 용어집"),
                                    QStringLiteral("이름\nOkeb = 오켑\nSolvard = 솔바드\nMeronel = 메로넬"));
    appSettings().setDomainGlossary(QStringLiteral("Tavir Transliterlation"), QStringLiteral("kh = ㅋ\nsh = 시"));
    appSettings().setDomainGlossary(QStringLiteral("타비르 음차 규칙"), QStringLiteral("kh = ㅋ\nsh = 시\nth = ㅌ"));
    for (const char* lang : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        for (int tab : {0, 2}) {
            studyRememberedView() = {};
            open(tab, QSize(900, 420));
            settle();
            // The letter "o" hides the heading and keeps the three names, so the picture shows a
            // filtered list of 3 out of 4. The transliteration tab is pictured unfiltered.
            if (tab == 0) visible<QLineEdit>(QStringLiteral("studyGlossarySearch"))->setText(QStringLiteral("o"));
            settle();
            EXPECT_TRUE(page->grab().save(screenshotFolder() + QStringLiteral("/study_glossary_tab%1_%2.png").arg(tab).arg(QString::fromLatin1(lang))));
            page.reset();
            settle();
        }
    }
}

} // namespace
