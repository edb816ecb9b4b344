/*
 * Gives ledger tests a shown finance page of a chosen size, along with helpers that act on it and
 * read it back. A test calls open() first, since the accessors go through the page pointer, which
 * is null until then. Lookups let pending events and deletions run before they search, so they see
 * the form as it stands after a rebuild. Saving runs the form's coroutine to its end before
 * returning.
 */
#pragma once

#include "finance/ledger/ledger_store_fixture.h"

#include "db/database.h"
#include "models/app_database.h"
#include "support/qtry.h"
#include "ui/biz/biz_fields.h"
#include "ui/biz/biz_tables.h"
#include "ui/biz/biz_ui.h"
#include "ui/biz/finance_entry_form.h"
#include "ui/biz/finance_ledger.h"
#include "ui/biz/finance_ledger_filters.h"
#include "ui/biz/finance_page.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace zelvora::test {

// The finance page on its ledger tab, the ledger given an exact width.
class LedgerTest : public Fb3Test {
  protected:
    // The page goes first, so its widgets are destroyed before the base fixture takes down its own
    // part.
    void TearDown() override {
        page.reset();
        Fb3Test::TearDown();
    }
    // The 40 extra pixels are only a first guess at the page's margins; setLedgerWidth() corrects
    // it. A second call replaces the page, so widget pointers taken from the earlier one dangle.
    FinancePage& open(int ledgerWidth, int height = 900) {
        page = std::make_unique<FinancePage>(std::function<void()>{});
        page->resize(ledgerWidth + 40, height);
        page->show();
        page->tabs()->setCurrentIndex(1);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        setLedgerWidth(ledgerWidth);
        return *page;
    }
    void setLedgerWidth(int w) {
        // Each pass measures how much wider the page is than the ledger and adds that to the
        // wanted width: a page of 1240 with a ledger of 1200 needs 640 for 600. It repeats because
        // a layout switch can change the difference.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            const int extra = page->width() - ledger()->width();
            page->resize(w + extra, page->height());
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(ledger()->width(), w);
        // 860 itself counts as wide. A wide ledger is ready only once its split exists.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ledger()->phone() == (w < 860) && (w < 860 || ledger()->split()); }, 5000));
        QCoreApplication::processEvents();
    }
    FinanceLedger* ledger() const { return page->ledgerView(); }
    FinanceEntryForm* form() const { return page->form(); }
    FinanceLedgerModel* rows() const { return ledger()->model(); }
    QStringList shownMemos() const {
        QStringList out;
        for (const FinanceEntry& e : rows()->entries()) out.append(e.memo);
        return out;
    }
    template <class T = QWidget> T* in(QWidget* root, const QString& name) const {
        // Widgets added to a shown layout show on the next turn.
        settle();
        // Visibility is judged relative to the root, so a match counts even while the root itself
        // is hidden. Null means no visible match. Settling can delete widgets, so older pointers
        // may not outlive this call.
        for (T* w : root->findChildren<T*>(name))
            if (w->isVisibleTo(root)) return w;
        return nullptr;
    }
    template <class T = QWidget> T* find(const QString& name) const { return in<T>(page.get(), name); }
    QString formMessage() const {
        auto* l = in<QLabel>(form(), QStringLiteral("fin-form-message"));
        return l ? l->text() : QString();
    }
    QColor formMessageColour() const {
        auto* l = in<QLabel>(form(), QStringLiteral("fin-form-message"));
        return l ? l->palette().color(QPalette::WindowText) : QColor();
    }
    void save() {
        const int before = page->rebuildCount();
        awaitTask(form()->_saveForm());
        EXPECT_GE(page->rebuildCount(), before);
    }
    // Chooses an item of a dropdown as the user does.
    static void choose(BizDropdown* d, const QVariant& item) {
        ASSERT_NE(d, nullptr);
        QComboBox* c = d->combo();
        for (int i = 0; i < c->count(); ++i) {
            c->setCurrentIndex(i);
            if (d->shown() == item) {
                // Setting the index from code does not emit activated(), which Qt reserves for the
                // user's choice, so it is sent by hand. The handler may rebuild the form, so the
                // dropdown is not touched afterwards.
                emit c->activated(i);
                QCoreApplication::processEvents();
                return;
            }
        }
        ADD_FAILURE() << "no such item " << item.toString().toStdString();
    }
    static void settle() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            // processEvents() alone can leave deleteLater() widgets waiting, so those deletions
            // are sent explicitly. Several turns are made because handling one event can post
            // another.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QString today() const { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }
    int thisYear() const { return teYearOf(QDate::currentDate()); }

    std::unique_ptr<FinancePage> page;
};

} // namespace zelvora::test
