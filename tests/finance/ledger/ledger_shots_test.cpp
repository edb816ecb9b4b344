/*
 * Renders the finance screens to image files, once in English and once in Korean, and checks along
 * the way that each state was reached before it is pictured. The first test fills the store and
 * walks one page from the desktop layout through the form, a drag and the filters to the phone
 * layout. The second opens the receipt viewer by itself over different kinds of files. Both switch
 * the shared language service and set it back to English at the end, since later tests would
 * otherwise run in Korean.
 */
#include "finance/ledger/ledger_fixture.h"

#include "ui/biz/receipt_viewer.h"
#include "ui/pdf/pdf_page_view.h"
#include "ui/pdf/pdf_scrollbar.h"

#include <QDragEnterEvent>
#include <QMimeData>

namespace zelvora::test {
namespace {

// Pictures of the ledger, the form, the filters and the receipt viewer for a look, in Korean and
// English. Each also checks that what it pictures is there.
class LedgerShots : public LedgerTest {
  protected:
    // The tests find these entries again by their values: 3000 for the one with receipts,
    // "Posters" for the one with a campaign and "Hall rent" for the repeating one.
    void fill() {
        const int Y = thisYear();
        store().addCustomCategory(QStringLiteral("expense"), QStringLiteral("marketing"));
        Database& db = database().sql();
        db.exec(QStringLiteral("INSERT OR REPLACE INTO mkt_campaigns (id, name) VALUES ('cmp-1', 'Spring drive')"));
        FinanceEntry a = finEntry(dayIn(Y, 1), "income", 3000, "fundraising", QString::fromUtf8("축일 헌금 Feast gift"));
        a.fundAccount = QStringLiteral("bank");
        a.receipts = {stored(writePicture(QStringLiteral("gift.png"), QSize(600, 400))), stored(writePdf(QStringLiteral("gift.pdf"), 2))};
        store().saveEntry(a);
        FinanceEntry m = finEntry(dayIn(Y, 2), "expense", 420, "marketing", QStringLiteral("Posters"));
        m.source = QStringLiteral("mkt");
        m.campaignId = QStringLiteral("cmp-1");
        store().saveEntry(m);
        store().saveEntry(finEntry(dayIn(Y, 2, 5), "expense", 1200, "huququllah", QStringLiteral("Dues")));
        // Starting 15 days ago, a weekly rule falls due 8 days ago and yesterday, and next in 6
        // days. That gives both posted occurrences and a planned row still to come.
        FinanceEntry o = finEntry(QDate::currentDate().addDays(-15).toString(QStringLiteral("yyyy-MM-dd")), "expense", 80,
                                  "feast_contribution", QStringLiteral("Hall rent"));
        o.repeat = QStringLiteral("weekly");
        store().saveEntry(o);
        store().reload();
    }
    void shot(QWidget* w, const QString& name) {
        settle();
        // The language is part of the file name, so the second round does not overwrite the
        // pictures of the first.
        const QString path = fb3Shot(QStringLiteral("fb3-") + name + QLatin1Char('-') + L10nService::instance().uiLanguage());
        EXPECT_TRUE(w->grab().toImage().save(path)) << path.toStdString();
    }
};

TEST_F(LedgerShots, LedgerFormFiltersAndViewerInBothLanguages) {
    fill();
    for (const char* lang : {"en", "ko"}) {
        // Set before the page is built, so its texts are created in this language.
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        open(1280, 1000);
        bool plans = false;
        for (const FinanceEntry& e : rows()->entries()) plans = plans || e.isRecurPlan();
        // Planned rows come from the ledger's model, so this proves that the picture contains one.
        EXPECT_TRUE(plans);
        shot(page.get(), QStringLiteral("ledger-desktop"));
        shot(in<QWidget>(ledger()->sections(), QStringLiteral("fin-ledger-section")), QStringLiteral("ledger-rows-desktop"));

        // The form with a rule and a campaign.
        for (const FinanceEntry& e : store().entries())
            if (e.memo == QLatin1String("Posters")) form()->_loadForm(e);
        // "Posters" was stored without a rule, so its dropdown's name ends in a bare dash.
        choose(in<BizDropdown>(form(), QStringLiteral("frep-%1-").arg(form()->state().revision)), QStringLiteral("monthly"));
        settle();
        EXPECT_NE(in<QWidget>(form(), QStringLiteral("fcmp-%1").arg(form()->state().revision)), nullptr);
        shot(ledger()->split()->leftBox(), QStringLiteral("form-rule-campaign"));

        // Receipts with thumbnails, and under a drag.
        for (const FinanceEntry& e : store().entries())
            if (e.amount == 3000) form()->_loadForm(e);
        // Decoding finishes on its own time; a picture taken earlier could show empty thumbnails.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (auto* t : form()->findChildren<ReceiptThumb*>())
                if (!t->isDecoded()) return false;
            return true;
        }, 10000)) << "the receipts' thumbnails did not finish decoding";
        shot(form()->receiptsSection(), QStringLiteral("receipts"));
        // The drag event only points to this data and does not own it, so it has to outlive the
        // events sent below.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(writeFile(QStringLiteral("x.pdf"), "x"))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Sent straight to the section, so no real drag by the window system is needed to reach
        // the hover state.
        QCoreApplication::sendEvent(form()->receiptsSection(), &enter);
        EXPECT_TRUE(form()->dragHover());
        shot(form()->receiptsSection(), QStringLiteral("receipts-drag"));
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(form()->receiptsSection(), &leave);
        form()->_newForm();

        // Filters on the desktop.
        page->filters().kind = QStringLiteral("expense");
        // The month is taken from the same helper that dated "Posters" and "Dues", so the filter
        // is sure to match them.
        page->filters().month = teMonthOf(QDate::fromString(dayIn(thisYear(), 2), QStringLiteral("yyyy-MM-dd")));
        // The filters were written directly, so the page has to be told before it shows them.
        page->_changed();
        shot(find(QStringLiteral("fin-filter-bar")), QStringLiteral("filter-bar"));

        // The phone: chips, the sheet of filters, the form sheet.
        setLedgerWidth(600);
        page->resize(page->width(), 1000);
        shot(page.get(), QStringLiteral("ledger-phone"));
        shot(in<QWidget>(ledger()->sections(), QStringLiteral("fin-ledger-section")), QStringLiteral("ledger-rows-phone"));
        auto* filters = page->ledgerFilters();
        filters->filterButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("fin-filter-sheet")) != nullptr, 5000);
        shot(page->window(), QStringLiteral("filter-sheet"));
        // Closes the sheet from outside with an empty result; the wait below lets the closing
        // finish before the page is used again.
        ModalOverlay::finishFrom(find(QStringLiteral("fin-filter-sheet")), QVariant());
        QTRY_VERIFY_WITH_TIMEOUT(!filters->sheetOpen(), 5000);
        // Otherwise the expense and month filters set for the earlier picture would still apply
        // behind the form sheet.
        page->_clearFilters();
        for (const FinanceEntry& e : store().entries())
            if (e.memo == QLatin1String("Hall rent") && e.seriesId.isEmpty()) ledger()->_rowTap(e);
        QTRY_VERIFY_WITH_TIMEOUT(form()->sheetOpen(), 5000);
        shot(page->window(), QStringLiteral("form-sheet"));
        form()->_closeSheet();
        QTRY_VERIFY_WITH_TIMEOUT(!form()->sheetOpen(), 5000);
        // The page is dropped before the language changes, so the next round builds a new one
        // instead of retranslating this one.
        page.reset();
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

// No entries are needed here: the viewer works from file paths alone.
TEST_F(LedgerShots, TheViewerOverEachKindOfReceipt) {
    const QString picture = stored(writePicture(QStringLiteral("shop receipt.png"), QSize(1200, 1600)));
    const QString pdf = stored(writePdf(QStringLiteral("invoice.pdf"), 12));
    const QString other = stored(writeFile(QStringLiteral("notes.docx"), "doc"));
    // Only a path is made and no file is written, which gives the case of a lost receipt.
    const QString missing = QDir(receiptsFolder()).filePath(QStringLiteral("rcpt_1_lost.jpg"));
    for (const char* lang : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        const struct {
            QString path;
            const char* name;
            QSize size;
        } cases[] = {{picture, "viewer-picture", {900, 700}}, {pdf, "viewer-pdf", {900, 700}}, {other, "viewer-other", {900, 700}},
                     {missing, "viewer-missing", {900, 700}}, {picture, "viewer-compact", {420, 700}}};
        for (const auto& c : cases) {
            // The viewer gets two receipts and starts at index 1, so the case's own file is the
            // one shown. The last argument turns on the compact form below 600: true for the width
            // of 420, false for 900.
            ReceiptViewer v({picture, c.path}, QStringLiteral("2026-04-01 · Rent · USD 1,200"), 1, c.size.width() < 600);
            v.resize(c.size);
            v.show();
            // The body's type depends on the receipt, and a cast that does not fit gives null, so
            // each wait applies only to its own kind of view.
            if (auto* image = qobject_cast<ReceiptImageView*>(v.body())) {
                QTRY_VERIFY_WITH_TIMEOUT(image->isDecoded(), 10000);
            }
            if (auto* shell = qobject_cast<PdfWithScrollbar*>(v.body())) {
                QTRY_VERIFY_WITH_TIMEOUT(shell->view()->isReady(), 10000);
                shell->controller()->goToPage(7);
                // Both conditions are needed: the jump can be registered while the pages now in
                // view are still being rendered.
                QTRY_VERIFY_WITH_TIMEOUT(shell->view()->visiblePagesRendered() && shell->controller()->currentPage() == 7, 10000);
            }
            settle();
            const QString path = fb3Shot(QStringLiteral("fb3-") + QString::fromLatin1(c.name) + QLatin1Char('-') + QString::fromLatin1(lang));
            EXPECT_TRUE(v.grab().toImage().save(path));
        }
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

} // namespace
} // namespace zelvora::test
