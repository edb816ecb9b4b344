/*
 * Builds a small library and a matching research database, then drives the page's widget in a real
 * window against them. SetUp fills both sides before any page exists, so a test calls open() first
 * and only then select(), card(), row(), cellOf(), the snack helpers or shot(), all of which work
 * through the page or window that open() stores. Suggestions take a separate path: suggest()
 * writes table rows, and reloadOverlay() makes the shared revision overlay read again. TearDown
 * undoes this in reverse, dropping the window before the data under it.
 */
#pragma once

#include "sr_fixture.h"

#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "services/analysis/revision_overlay.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "support/qtry.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/research/scripture/scripture_research_page.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <memory>

namespace zelvora::test::sr {

// Upper limit in milliseconds, so 20 seconds, for each wait on a signal, task or row; a wait ends
// as soon as its condition holds.
inline constexpr int kRevWait = 20000;

// The research book "bkRev": cards 1 to 3 joined to library paragraphs, card 99 not; and a
// second library book "bkTwo" of two cards. The page opens on the Scripture Research screen.
class RevPageFixture : public ScriptureFixture {
  protected:
    void SetUp() override {
        ScriptureFixture::SetUp();
        // The suggestion history reads the library's book links.
        LibraryTreeRepository::instance().ensureInitialized();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // Clears the remembered place, so a page does not start from where an earlier test in the
        // same process left off.
        srRememberedPlace() = {};
        const QString sql = QStringLiteral(
            "INSERT INTO sr_book VALUES ('bkRev', 'rev', 'Rev Book', '개정 책');\n"
            "INSERT INTO sr_book VALUES ('bkTwo', 'two', 'Second Book', '둘째 책');\n"
            "INSERT INTO sr_cell (para_uid, book_uid, ch, num, pos, meaning_en, meaning_ko, people_json, keywords_en) VALUES "
            "('r1', 'bkRev', 'c1', '1', 0, 'Light is made.', '빛이 생기다.', "
            "'[{\"en\":\"God\",\"ko\":\"하나님\",\"role_en\":\"maker\",\"role_ko\":\"지으신 이\"},{\"en\":\"Adam\"}]', "
            "'[\"Light\"]'),"
            // Its keyword is not in its text: the one mismatched card.
            "('r2', 'bkRev', 'c1', '2', 1, NULL, NULL, NULL, '[\"light\"]'),"
            "('r3', 'bkRev', 'c2', '3', 2, NULL, NULL, NULL, NULL),"
            "('r99', 'bkRev', 'c2', '99', 3, NULL, NULL, NULL, '[\"x\"]'),"
            "('t1', 'bkTwo', 'c1', '1', 0, NULL, NULL, NULL, NULL),"
            "('t2', 'bkTwo', 'c1', '2', 1, NULL, NULL, NULL, NULL);\n");
        attach(researchFile(QStringLiteral("scripture_v4.sql"), sql));
        revBook = addBook(QStringLiteral("rev"), QStringLiteral("Rev Book"), QStringLiteral("개정 책"));
        // Ties the library's numeric book id to the uid that the research rows carry in book_uid.
        mapUid(QStringLiteral("book"), revBook, QStringLiteral("bkRev"));
        const qint64 c1 = addChapter(revBook, QStringLiteral("c1"));
        const qint64 c2 = addChapter(revBook, QStringLiteral("c2"));
        // No paragraph is mapped to a card uid here; what the two sides share is book, chapter and
        // number. For example, p1 is number 1 in c1 of the mapped book, as r1 is. Changing a
        // number here or in the SQL breaks that pairing.
        p1 = addPara(revBook, c1, QStringLiteral("1"), QStringLiteral("Light shines."), QStringLiteral("빛이 비친다."), 0);
        p2 = addPara(revBook, c1, QStringLiteral("2"), QStringLiteral("Love is the cause."), QStringLiteral("사랑이 원인이다."), 1);
        p3 = addPara(revBook, c2, QStringLiteral("3"), QStringLiteral("Be fair."), QString(), 2);
        twoBook = addBook(QStringLiteral("two"), QStringLiteral("Second Book"), QStringLiteral("둘째 책"));
        mapUid(QStringLiteral("book"), twoBook, QStringLiteral("bkTwo"));
        // These paragraphs have no chapter, though cards t1 and t2 name c1, so here only book and
        // number agree.
        addPara(twoBook, QVariant(), QStringLiteral("1"), QStringLiteral("One."), QStringLiteral("하나."), 0);
        addPara(twoBook, QVariant(), QStringLiteral("2"), QStringLiteral("Two."), QStringLiteral("둘."), 1);
    }
    void TearDown() override {
        // Destroys the page while the database and overlay it was opened on still exist.
        window.reset();
        db->sql().exec(QStringLiteral("DELETE FROM kqz_suggestions"));
        // The overlay is shared between tests, so it is reloaded after the delete to drop the rows
        // it had read; this must come before the base class tears down.
        awaitTask(revisionOverlay().reload(), kRevWait);
        ScriptureFixture::TearDown();
    }

    // A suggestion row of the paragraph, straight into the table.
    void suggest(qint64 pid, const QString& sid, const QString& status, const QString& text, const QString& note,
                 const QString& createdAt = QStringLiteral("2025-01-01T10:00:00")) {
        // The row is keyed by the paragraph's uid, not by its numeric id. The bound values follow
        // the column order, which differs from the parameter order: createdAt comes before status
        // and note.
        const QString uid = KqzBridge::ensureUid(*db, QStringLiteral("para"), QString::number(pid));
        db->sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, "
                                      "created_at, status, note) VALUES (?, ?, '', ?, '옛 글', 'qrv-intelligence', "
                                      "'QRV Intelligence', ?, ?, ?)"),
                       {sid, uid, text, createdAt, status, note});
    }
    // The note of a row whose analysis items are `itemsJson`.
    static QString itemsNote(const QString& itemsJson) { return QStringLiteral("요약\n\u27E6R\u27E7") + itemsJson; }
    void reloadOverlay() { awaitTask(revisionOverlay().reload(), kRevWait); }

    ScriptureResearchPage* open(int w = 1500, int h = 900) {
        window = std::make_unique<QWidget>();
        SnackBarHost::install(window.get());
        auto* col = new QVBoxLayout(window.get());
        col->setContentsMargins(0, 0, 0, 0);
        page = new ScriptureResearchPage({});
        // The spy is attached before the window is shown, because initialisation may end while the
        // exposure wait runs events. wait() only sees later emissions, hence the count check
        // first.
        QSignalSpy ended(page, &ScriptureResearchPage::initEnded);
        col->addWidget(page);
        window->resize(w, h);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(ended.count() > 0 || ended.wait(kRevWait));
        return page;
    }
    // Selects a research book and waits for its cards.
    void select(const QString& uid) {
        QSignalSpy loaded(page, &ScriptureResearchPage::cellsLoaded);
        page->_selectBook(uid);
        // A failed assertion leaves only this helper, so the calling test carries on.
        ASSERT_TRUE(loaded.count() > 0 || loaded.wait(kRevWait)) << uid.toStdString();
    }
    const SrCell& card(const QString& uid) const {
        const SrCell* c = page->cellOfUid(uid);
        EXPECT_TRUE(c) << uid.toStdString();
        // Gives a missing card a valid empty object to refer to, so the test records a failure
        // instead of dereferencing null.
        static const SrCell none;
        return c ? *c : none;
    }
    // The live row of a card, scrolled into view when it has none (rows below the window are not made).
    QWidget* row(const QString& uid) {
        QWidget* found = nullptr;
        // The lambda returns void because the QTRY macro leaves with a bare return on timeout;
        // found then stays null, and so does the result. The item index is looked up again on each
        // poll, so a list that shifts meanwhile is still followed.
        [&] {
            ParagraphListView* list = page->list();
            const int item = page->itemOfUid(uid);
            if (item >= 0 && !list->cellWidget(item)) list->scrollToRow(item, 0.0);
            QTRY_VERIFY_WITH_TIMEOUT((found = list->cellWidget(page->itemOfUid(uid))) != nullptr, kRevWait);
        }();
        return found;
    }
    // Finds the cell by object name, so col 2 looks for "srCell2"; null when the row or that child
    // is absent.
    QWidget* cellOf(const QString& uid, int col) {
        QWidget* r = row(uid);
        return r ? r->findChild<QWidget*>(QStringLiteral("srCell%1").arg(col)) : nullptr;
    }
    QStringList snacks() const {
        QStringList out;
        for (auto* bar : window->findChildren<TimedSnackBar*>()) out << bar->message();
        return out;
    }
    // Deletes at once rather than through the event loop, so a following snacks() does not report
    // the old messages.
    void clearSnacks() { qDeleteAll(window->findChildren<TimedSnackBar*>()); }
    void shot(const QString& name) {
        QApplication::processEvents();
        const QString dir = screenshotFolder();
        QDir().mkpath(dir);
        window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

    // Owns the page through its layout, so the page pointer is valid only until the window is
    // reset or open() runs again.
    std::unique_ptr<QWidget> window;
    ScriptureResearchPage* page = nullptr;
    qint64 revBook = 0, twoBook = 0, p1 = 0, p2 = 0, p3 = 0;
};

} // namespace zelvora::test::sr
