/*
 * Opens the cross-ID screens one after another on seeded partners and shares, and saves each as a
 * PNG in the screenshot folder. The pictures are not compared with anything: a test fails when a
 * screen does not open, a file cannot be saved or a closed dialog returns an unexpected answer.
 * Each test runs once per language. Dialogs are coroutines, so a test waits for the dialog, takes
 * the picture, closes it and then awaits the task before opening the next.
 */
#include "sync/xid_screens/xid_screens_fixture.h"

#include "ui/sync/xid_offer_picker.h"
#include "ui/sync/xid_request_prompt.h"
#include "ui/sync/xid_section.h"
#include "ui/sync/xid_share_dialogs.h"
#include "ui/sync/xid_shares_list.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace zelvora::test {
namespace {

// Pictures of every cross-ID screen for a look, in each UI language.
class XidShots : public XidScreens, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        XidScreens::SetUp();
        // Set before the screen and its dialogs are built, so that they are made in the language
        // of this run.
        L10nService::instance().setLocaleByCode(lang());
        const QString pub = Xid::newKeyPair().pub;
        // One partner in each of four states. The tests lean on two of them: jae.won is the one
        // the request prompt asks about, and bo.kim is the only "ok" partner for the share
        // dialogs.
        partner(QStringLiteral("min.seo"), QStringLiteral("requested"), {}, Xid::newKeyPair().pub);
        partner(QStringLiteral("jae.won"), QStringLiteral("incoming"), QStringLiteral("재원"), {}, pub);
        partner(QStringLiteral("bo.kim"), QStringLiteral("ok"), QStringLiteral("Bo Kim"), pub, pub);
        partner(QStringLiteral("cy.park"), QStringLiteral("declined"), {}, pub);
        share(QStringLiteral("bo.kim"), QStringLiteral("fPsalms"), false, QStringLiteral("offered"), QStringLiteral("accepted"),
              QStringLiteral("시편 Psalms"));
        // The picker test presses the button "xid-place-bHymns", so this uid must stay as it is
        // spelled here.
        share(QStringLiteral("bo.kim"), QStringLiteral("bHymns"), false, QStringLiteral("offered"), QStringLiteral("pending"),
              QStringLiteral("Hymns of the Morning"));
        share(QStringLiteral("bo.kim"), QStringLiteral("ce:e7"), false, QStringLiteral("offered"), QStringLiteral("pending"),
              QStringLiteral("New Year feast"));
        share(QStringLiteral("bo.kim"), QStringLiteral("ad:d2"), false, QStringLiteral("offered"), QStringLiteral("pending"),
              QStringLiteral("Council minutes"));
        share(QStringLiteral("bo.kim"), QStringLiteral("fNotes"), true, QStringLiteral("offered"), QStringLiteral("pending"),
              QStringLiteral("My notes"));
        share(QStringLiteral("bo.kim"), QStringLiteral("fEssays"), true, QStringLiteral("offered"), QStringLiteral("accepted"),
              QStringLiteral("Essays"));
        folder(QStringLiteral("기도"));
        // The inner call runs first and makes the parent, whose id the outer call takes; the tree
        // thus has a nested folder to show.
        folder(QStringLiteral("묵상"), folder(QStringLiteral("공부")));
        screen = show(new QWidget, QSize(560, 760));
        screen->setAutoFillBackground(true);
    }
    QString lang() const { return QString::fromLatin1(GetParam()); }
    // Pending events are handled first so that the grab shows a settled layout. The language is
    // part of the file name, as in xid_partners_ko.png, which keeps the second run from
    // overwriting the first.
    void picture(QWidget* w, const char* name) {
        drainEvents();
        const QString path = screenshotFolder() + QStringLiteral("/xid_") + QString::fromLatin1(name) + u'_' + lang() +
                             QStringLiteral(".png");
        ASSERT_TRUE(w->grab().save(path)) << path.toStdString();
    }

    QWidget* screen = nullptr;
};

TEST_P(XidShots, PartnersSectionAndSharesList) {
    auto* section = new XidSection(screen);
    section->setGeometry(16, 16, 520, 600);
    section->show();
    // Enters an id and waits until the section is no longer busy, so the picture shows the outcome
    // and not the passing state.
    section->idField()->setText(QStringLiteral("x"));
    QTest::keyClick(section->idField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([section] { return !section->busy(); }, 10000));
    picture(window.get(), "partners");
    click(in<QToolButton>(section, QStringLiteral("xid-folders-bo.kim")));
    ASSERT_NE(dialog(QStringLiteral("xid-shares-dialog")), nullptr);
    picture(window.get(), "shares");
}

TEST_P(XidShots, TheSyncPageWithItsPartners) {
    // Drops the window made in SetUp() before the page opens. openPage() has to fill `window`
    // again, since picture() uses it below.
    window.reset();
    openPage();
    QWidget* partners = find(QStringLiteral("lsy-partners"));
    ASSERT_NE(partners, nullptr);
    auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("lsy-scroll"));
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(partners, 0, 0);
    // ensureWidgetVisible() may leave the section at the lower edge, so the bar is set to the
    // section's own y within the page body, putting it at the top. The bar limits the value to its
    // range: with a y of 900 and a maximum of 700 it stops at 700.
    scroll->verticalScrollBar()->setValue(partners->mapTo(page->body(), QPoint(0, 0)).y());
    picture(window.get(), "sync_page");
}

TEST_P(XidShots, RequestPromptOfferAndPlacePickers) {
    auto prompt = showXidRequestPrompt(screen, QStringLiteral("jae.won"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog(QStringLiteral("xid-request-prompt")) != nullptr; }, 10000));
    picture(window.get(), "request_prompt");
    click(in(dialog(QStringLiteral("xid-request-prompt")), QStringLiteral("xid-prompt-later")));
    awaitTask(std::move(prompt));

    auto picker = showXidOfferPicker(screen, QStringLiteral("bo.kim"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog(QStringLiteral("xid-offer-picker")) != nullptr; }, 10000));
    picture(window.get(), "offer_picker");
    click(in<QToolButton>(dialog(QStringLiteral("xid-offer-picker")), QStringLiteral("xid-place-bHymns")));
    ASSERT_NE(dialog(QStringLiteral("xid-place-picker")), nullptr);
    picture(window.get(), "place_picker");
    // Escape goes to the place picker only. The offer picker beneath stays open and is closed by
    // its own button once the events of the first closing have run.
    QTest::keyClick(dialog(QStringLiteral("xid-place-picker")), Qt::Key_Escape);
    drainEvents();
    click(in(dialog(QStringLiteral("xid-offer-picker")), QStringLiteral("xid-pick-later")));
    awaitTask(std::move(picker));
}

TEST_P(XidShots, ShareDialogModeSheetAndNoPartnersNotice) {
    // SetUp() makes no books or folder for these ids. The dialog is cancelled, so nothing is
    // offered under them.
    auto sharing = showXidMultiShare(screen, {1, 2, 3}, {{QStringLiteral("a"), QStringLiteral("A")}});
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog(QStringLiteral("xid-share-dialog")) != nullptr; }, 10000));
    picture(window.get(), "share_dialog");
    click(in(dialog(QStringLiteral("xid-share-dialog")), QStringLiteral("xid-share-cancel")));
    EXPECT_EQ(awaitTask(std::move(sharing)), 0);

    auto mode = askShareMode(screen);
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog(QStringLiteral("share-mode-sheet")) != nullptr; }, 10000));
    picture(window.get(), "share_mode");
    QTest::keyClick(dialog(QStringLiteral("share-mode-sheet")), Qt::Key_Escape);
    EXPECT_EQ(awaitTask(std::move(mode)), std::nullopt);

    // Removing bo.kim leaves only partners that are not ready, which brings up the notice. This
    // has to come last, as the share dialog and the mode sheet above need him.
    awaitTask(syncService().xidRemove(QStringLiteral("bo.kim")), 20000);
    auto notice = showXidFolderShare(screen, QStringLiteral("f"), QStringLiteral("F"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog(QStringLiteral("xid-no-partners")) != nullptr; }, 10000));
    picture(window.get(), "no_partners");
    click(in(dialog(QStringLiteral("xid-no-partners")), QStringLiteral("xid-no-partners-close")));
    EXPECT_EQ(awaitTask(std::move(notice)), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, XidShots, ::testing::Values("ko", "en"));

} // namespace
} // namespace zelvora::test
