/*
 * Prepares a library, an empty search history and a research file, then drives a real scripture
 * research page over them. SetUp only lays down the data; a test must call open() before it uses
 * `page` or `ctl`, which are null until then. The small readers reduce the state of the page to
 * lists of ids or queries that tests can compare in order.
 */
#pragma once

#include "sr_fixture.h"

#include "services/reading/search_history.h"
#include "services/records/json_list_store.h"
#include "support/qtry.h"
#include "ui/research/scripture/scripture_research_page.h"
#include "ui/research/scripture/sr_search_ctl.h"

#include <QApplication>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace zelvora::test::sr {

// Milliseconds a wait may last at most; it ends as soon as its condition holds, so a high value
// costs time only when a test fails.
constexpr int kSearchWait = 20000;

class SrSearchPage : public ScriptureFixture {
  protected:
    void SetUp() override {
        ScriptureFixture::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        srRememberedPlace() = {};
        searchHistory().load();
        // Cleared in memory and then saved, so a later load doesn't bring old queries back.
        searchHistory().items().clear();
        searchHistory().save();
        big = addBook(QStringLiteral("big"), QStringLiteral("Big Book"), QStringLiteral("큰 책"));
        mapUid(QStringLiteral("book"), big, QStringLiteral("bkBig"));
        const qint64 gen = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
        mapUid(QStringLiteral("book"), gen, QStringLiteral("bkGen"));
        addChapter(big, QStringLiteral("c1"));
        // The uids b1 to b12 tie each paragraph to the research card with the same para_uid below.
        for (int i = 1; i <= 12; ++i)
            mapUid(QStringLiteral("para"),
                   addPara(big, QVariant(), QString::number(i), QStringLiteral("Paragraph %1 of the book").arg(i),
                           QStringLiteral("문단 %1").arg(i), i),
                   QStringLiteral("b%1").arg(i));
        // Twelve cards in two chapters; "pZ" belongs to a book the library lacks.
        QString sql = QStringLiteral("INSERT INTO sr_book VALUES ('bkBig','big','Big Book','큰 책');");
        for (int i = 1; i <= 12; ++i)
            sql += QStringLiteral("INSERT INTO sr_cell (para_uid,book_uid,ch,num,pos,keywords_en,meaning_en) VALUES "
                                  "('b%1','bkBig','%2','%1',%1,'[\"lamp\"]','Meaning %1 of lamp');")
                       .arg(i)
                       .arg(i <= 6 ? 1 : 2);
        sql += QStringLiteral("INSERT INTO sr_cell (para_uid,book_uid,ch,num,pos,keywords_en) VALUES "
                              "('pZ','bkNone','1','1',1,'[\"lamp\"]');");
        attach(researchFile(QStringLiteral("scripture_v4.sql"), sql + moreResearch()));
    }
    // More cards for the research file, in SQL.
    virtual QString moreResearch() const { return {}; }
    void TearDown() override {
        // The window goes before the base class takes down what the page still uses.
        window.reset();
        ScriptureFixture::TearDown();
    }
    void open() {
        page = openResearchPage(window, {1500, 900}, {}, kSearchWait);
        page->_selectBook(QStringLiteral("bkBig"));
        // The cards may arrive after the selection returns, so the wait covers both the loading
        // flag and the twelve cards.
        QTRY_VERIFY_WITH_TIMEOUT(!page->_loading && page->_cells.size() >= 12, kSearchWait);
        ctl = page->search();
    }
    QStringList shown() const {
        QStringList out;
        // Headings are items too but stand for no card, so they are skipped.
        for (const SrDisplayItem& it : page->_items)
            if (!it.heading) out << page->_cells[it.cell].paraUid;
        return out;
    }
    QStringList hits() const {
        QStringList out;
        for (const SrHit& h : page->_allHits) out << h.paraUid;
        return out;
    }
    QStringList researchQueries() const {
        QStringList out;
        for (const auto& e : searchHistory().items())
            if (e.value("mode", std::string()) == "research") out << QString::fromStdString(e.value("q", std::string()));
        return out;
    }
    void shot(const QString& name) {
        QApplication::processEvents();
        window->grab().save(test::screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    std::unique_ptr<QWidget> window;
    ScriptureResearchPage* page = nullptr;
    SrSearchCtl* ctl = nullptr;
    qint64 big = 0;
};

} // namespace zelvora::test::sr
