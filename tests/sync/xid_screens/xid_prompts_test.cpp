/*
 * Opens the request prompt, the offer picker and the place picker on a plain screen, works them
 * like a user, and compares the result with what is stored. Each show function returns a task that
 * runs as long as its dialog is open, so a test starts it, lets events run, clicks, and then
 * awaits it before looking at the store. Partners and shares are stored beforehand by the fixture
 * helpers, and all offers come from one partner. Text rules that need no dialog are checked by
 * direct calls.
 */
#include "sync/xid_screens/xid_screens_fixture.h"

#include "services/sync/bridge/kqz_bridge.h"
#include "ui/sync/xid_offer_picker.h"
#include "ui/sync/xid_request_prompt.h"
#include "ui/sync/xid_section.h"

#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>

namespace zelvora::test {
namespace {

class XidPromptTest : public XidScreens {
  protected:
    // Each test gets a new visible screen, since the prompts are not shown above a hidden one.
    void SetUp() override {
        XidScreens::SetUp();
        screen = show(new QWidget);
        KqzBridge::install(*db);
    }
    // Stores an offer that waits for an answer and returns its uid, so that a test can store and
    // name it in one expression.
    QString pendingOffer(const QString& uid, const QString& title = {}) {
        share(QStringLiteral("bo.kim"), uid, false, QStringLiteral("offered"), QStringLiteral("pending"), title);
        return uid;
    }
    // Looks up the dialog anew on each call, so it works only while the offer picker is open.
    QWidget* offerRow(const QString& uid) const { return in<QWidget>(dialog(QStringLiteral("xid-offer-picker")), QStringLiteral("xid-pick-") + uid); }
    QString recvState(const QString& uid) { return storedShare(QStringLiteral("bo.kim"), uid)->recvState; }

    QWidget* screen = nullptr;
};

TEST(XidPromptText, NamesTheRequesterAndTheCodeOfItsKey) {
    // This test runs without the fixture, so it has to load the texts and set the language itself.
    L10nService::instance().ensureLoaded();
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    const L10nService& l10n = L10nService::instance();
    const QString pub = Xid::newKeyPair().pub;
    // The expected ending is built from the same translated parts, so a new wording does not break
    // the test; only the way the parts are joined is fixed here.
    const QString tail = QStringLiteral("\n\n") + l10n.t(QStringLiteral("xid_code"), {{QStringLiteral("code"), Xid::codeOf(pub)}}) +
                         QStringLiteral(" — ") + l10n.tr(QStringLiteral("xid_codeHint"));
    const auto body = [&](const char* who) {
        return l10n.t(QStringLiteral("xid_reqBody"), {{QStringLiteral("id"), QString::fromUtf8(who)}}) + tail;
    };
    // The name is added in brackets after the id, but not when it is empty or the same as the id.
    // In the last case the direction override disappears and the line break turns into one space,
    // giving Bo Kim. A name therefore cannot start a new line or reverse the text in the prompt.
    struct Case {
        const char* name;
        QString expected;
    } cases[] = {
        {"", body("@bo.kim")},
        {"bo.kim", body("@bo.kim")},
        {"Bo Kim", body("@bo.kim (Bo Kim)")},
        {"Bo\xE2\x80\xAE\nKim", body("@bo.kim (Bo Kim)")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xidRequestBody(QStringLiteral("bo.kim"), QString::fromUtf8(c.name), pub), c.expected) << c.name;
}

TEST_F(XidPromptTest, BothUsersSeeTheSameCode) {
    // One public key plays both parts: own key on the requester's side, their key on the
    // receiver's side. The code depends on that key alone, so both screens must show the same four
    // digits.
    const XidKeyPair requester = Xid::newKeyPair();
    XidPartner asking;
    asking.pid = QStringLiteral("ann.lee");
    asking.status = QStringLiteral("requested");
    asking.myPub = requester.pub;
    const QString code = Xid::codeOf(requester.pub);
    ASSERT_EQ(code.size(), 4);
    EXPECT_TRUE(_xidStatusText(asking).endsWith(code)) << "the requester's tile";

    partner(QStringLiteral("bo.kim"), QStringLiteral("incoming"), {}, {}, requester.pub);
    // The task is kept in a variable while the dialog is open and awaited after the click, so
    // nothing of it is still running when the test ends.
    auto prompt = showXidRequestPrompt(screen, QStringLiteral("bo.kim"));
    drainEvents();
    QWidget* d = dialog(QStringLiteral("xid-request-prompt"));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(in<QLabel>(d, QStringLiteral("xid-prompt-body"))->text().contains(
        t("xid_code", "code", code)));
    click(in(d, QStringLiteral("xid-prompt-later")));
    awaitTask(std::move(prompt));
}

TEST_F(XidPromptTest, EachButtonOfTheRequestPromptDoesItsPart) {
    struct Case {
        const char* button;
        const char* status;
    } cases[] = {
        {"xid-prompt-later", "incoming"},
        {"xid-prompt-decline", "declined"},
        {"xid-prompt-accept", "ok"},
    };
    for (const Case& c : cases) {
        // The pid is made from the expected status, which gives each case its own partner and lets
        // the check after the loop find the accepted one as p.ok.
        const QString pid = QStringLiteral("p.") + QString::fromLatin1(c.status);
        partner(pid, QStringLiteral("incoming"), QStringLiteral("Name"), {}, Xid::newKeyPair().pub);
        auto prompt = showXidRequestPrompt(screen, pid);
        drainEvents();
        QWidget* d = dialog(QStringLiteral("xid-request-prompt"));
        ASSERT_NE(d, nullptr) << c.button;
        // Pressing beside the prompt does not close it.
        QTest::keyClick(d, Qt::Key_Escape);
        drainEvents();
        // Comparing the pointer makes sure that it is the same dialog, not one closed and opened
        // again.
        ASSERT_EQ(dialog(QStringLiteral("xid-request-prompt")), d) << c.button;
        click(in(d, QString::fromLatin1(c.button)));
        awaitTask(std::move(prompt));
        // Later leaves the partner incoming, so the request can be shown again; the other two
        // buttons settle it.
        EXPECT_EQ(stored(pid)->status, QString::fromLatin1(c.status)) << c.button;
    }
    EXPECT_FALSE(stored(QStringLiteral("p.ok"))->key.isEmpty()) << "accepting derives the pair key";
}

TEST_F(XidPromptTest, ARequestNoLongerIncomingOrAGoneScreenShowsNothing) {
    const QString pub = Xid::newKeyPair().pub;
    partner(QStringLiteral("ok.one"), QStringLiteral("ok"), {}, pub, pub);
    // No button is clicked, so these tasks must end by themselves. The first partner is already
    // settled and the second does not exist.
    awaitTask(showXidRequestPrompt(screen, QStringLiteral("ok.one")));
    awaitTask(showXidRequestPrompt(screen, QStringLiteral("nobody")));
    EXPECT_EQ(openDialogs(), 0);

    partner(QStringLiteral("inc.one"), QStringLiteral("incoming"), {}, {}, pub);
    screen->hide();
    awaitTask(showXidRequestPrompt(screen, QStringLiteral("inc.one")));
    EXPECT_EQ(openDialogs(), 0);
    // A request that could not be shown is not treated as answered.
    EXPECT_EQ(stored(QStringLiteral("inc.one"))->status, QStringLiteral("incoming"));
}

TEST_F(XidPromptTest, ARequestStoredSinceTheLastRefreshIsFoundAgain) {
    XidPartnerWrite w;
    w.status = QStringLiteral("incoming");
    w.theirPub = Xid::newKeyPair().pub;
    // Writing straight to the database goes past the service, whose list of partners stays as it
    // was.
    Xid::putPartner(*db, QStringLiteral("late.one"), w);
    ASSERT_EQ(syncService().xidPartners().size(), 0) << "the picture does not know it yet";
    auto prompt = showXidRequestPrompt(screen, QStringLiteral("late.one"));
    // Waits for the dialog instead of draining events once, since the partner has to be read again
    // before the prompt can open.
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog(QStringLiteral("xid-request-prompt")) != nullptr; }, 10000));
    click(in(dialog(QStringLiteral("xid-request-prompt")), QStringLiteral("xid-prompt-later")));
    awaitTask(std::move(prompt));
}

TEST_F(XidPromptTest, OfferRowsNameTheirKindAndDefaultPlace) {
    struct Case {
        const char* uid;
        // The words book and other are markers for the two place texts put together below; any
        // other value is itself the key of a translated text.
        const char* subtitle;
        bool placeButton;
    } cases[] = {
        {"ce:12", "xid_recEvent", false},
        {"ad:7", "xid_recDoc", false},
        {"bBOOK1", "book", true},
        {"fFOLDER1", "other", true},
        {"lFILE1", "other", true},
    };
    for (const Case& c : cases)
        pendingOffer(QString::fromLatin1(c.uid), QStringLiteral("T ") + QString::fromLatin1(c.uid));
    // An offer of the same partner that is already accepted, to show that the picker goes by state
    // and not just by partner.
    share(QStringLiteral("bo.kim"), QStringLiteral("fAnswered"), false, QStringLiteral("offered"), QStringLiteral("accepted"));
    auto picker = showXidOfferPicker(screen, QStringLiteral("bo.kim"));
    drainEvents();
    QWidget* d = dialog(QStringLiteral("xid-offer-picker"));
    ASSERT_NE(d, nullptr);
    for (const Case& c : cases) {
        const QString uid = QString::fromLatin1(c.uid);
        QWidget* row = offerRow(uid);
        ASSERT_NE(row, nullptr) << c.uid;
        QString expected;
        if (QByteArray(c.subtitle) == "book")
            expected = tr("xid_placeTo") + u' ' + tr("xid_placeInbox");
        else if (QByteArray(c.subtitle) == "other")
            expected = tr("xid_placeTo") + u' ' + tr("xid_placeDefault");
        else
            expected = tr(c.subtitle);
        EXPECT_EQ(fullText(in<QLabel>(row, QStringLiteral("xid-pick-sub"))), expected) << c.uid;
        // Calendar and document records have no folder, so their rows show a kind label. Books,
        // folders and files get a place button instead; a row has one or the other.
        EXPECT_EQ(in<QToolButton>(row, QStringLiteral("xid-place-") + uid) != nullptr, c.placeButton) << c.uid;
        EXPECT_EQ(in<QLabel>(row, QStringLiteral("xid-pick-kind")) != nullptr, !c.placeButton) << c.uid;
        // Every offer starts ticked, so accepting without touching anything takes all of them.
        EXPECT_TRUE(in<QCheckBox>(row, QStringLiteral("xid-pick-box"))->isChecked()) << c.uid;
    }
    EXPECT_EQ(offerRow(QStringLiteral("fAnswered")), nullptr) << "only offers still waiting";
    click(in(d, QStringLiteral("xid-pick-later")));
    awaitTask(std::move(picker));
    for (const Case& c : cases)
        EXPECT_EQ(recvState(QString::fromLatin1(c.uid)), QStringLiteral("pending")) << "later answers nothing";
}

// Ten offers: the ticked ones accepted, the others declined, in the order of the list.
TEST_F(XidPromptTest, TenOffersAreAnsweredAsTicked) {
    QStringList uids;
    for (int i = 0; i < 10; ++i)
        uids << pendingOffer(QStringLiteral("f%1").arg(i));
    auto picker = showXidOfferPicker(screen, QStringLiteral("bo.kim"));
    drainEvents();
    ASSERT_NE(dialog(QStringLiteral("xid-offer-picker")), nullptr);
    // The boxes start ticked, so these clicks clear rows 0, 3, 6 and 9. Accepting then declines
    // those four and takes the other six.
    for (int i = 0; i < 10; i += 3)
        click(in<QCheckBox>(offerRow(uids.at(i)), QStringLiteral("xid-pick-box")));
    click(in(dialog(QStringLiteral("xid-offer-picker")), QStringLiteral("xid-pick-accept")));
    awaitTask(std::move(picker), 20000);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(recvState(uids.at(i)), i % 3 == 0 ? QStringLiteral("declined") : QStringLiteral("accepted")) << i;
}

TEST_F(XidPromptTest, AcceptingWithAllClearedDeclinesEveryOffer) {
    const QStringList uids{pendingOffer(QStringLiteral("bB1")), pendingOffer(QStringLiteral("ce:3"))};
    auto picker = showXidOfferPicker(screen, QStringLiteral("bo.kim"));
    drainEvents();
    // With no box ticked, accepting still gives an answer: every offer is declined. This differs
    // from later, which leaves them pending.
    for (const QString& uid : uids)
        click(in<QCheckBox>(offerRow(uid), QStringLiteral("xid-pick-box")));
    click(in(dialog(QStringLiteral("xid-offer-picker")), QStringLiteral("xid-pick-accept")));
    awaitTask(std::move(picker), 20000);
    for (const QString& uid : uids)
        EXPECT_EQ(recvState(uid), QStringLiteral("declined")) << uid.toStdString();
}

TEST_F(XidPromptTest, ChosenPlacesAreStoredAndTheDefaultClearsAnOldOne) {
    const QString psalms = folder(QStringLiteral("시편"));
    const QString book = pendingOffer(QStringLiteral("bB1"));
    const QString other = pendingOffer(QStringLiteral("fF1"));
    // Gives the folder offer a stored place before the picker opens. Otherwise choosing the
    // default could not be told apart from never having had a place.
    syncService().xidSetPlace(other, psalms);
    ASSERT_EQ(storedPlace(other), psalms);
    auto picker = showXidOfferPicker(screen, QStringLiteral("bo.kim"));
    drainEvents();

    // The book goes to the folder; the folder first to the folder, then back to its default.
    click(in<QToolButton>(offerRow(book), QStringLiteral("xid-place-") + book));
    QWidget* places = dialog(QStringLiteral("xid-place-picker"));
    ASSERT_NE(places, nullptr);
    // The row shows the choice at once, while the stored place is checked after accepting.
    click(in(places, QStringLiteral("xid-place-to-") + psalms));
    EXPECT_EQ(fullText(in<QLabel>(offerRow(book), QStringLiteral("xid-pick-sub"))), tr("xid_placeTo") + QStringLiteral(" 시편"));
    click(in<QToolButton>(offerRow(other), QStringLiteral("xid-place-") + other));
    click(in(dialog(QStringLiteral("xid-place-picker")), QStringLiteral("xid-place-to-") + psalms));
    // Opened a second time for the same offer, so the default has to undo a choice made in this
    // dialog as well as the place stored earlier.
    click(in<QToolButton>(offerRow(other), QStringLiteral("xid-place-") + other));
    click(in(dialog(QStringLiteral("xid-place-picker")), QStringLiteral("xid-place-default")));
    EXPECT_EQ(fullText(in<QLabel>(offerRow(other), QStringLiteral("xid-pick-sub"))),
              tr("xid_placeTo") + u' ' + tr("xid_placeDefault"));
    // Dismissing the place picker keeps the place.
    click(in<QToolButton>(offerRow(book), QStringLiteral("xid-place-") + book));
    // Escape closes just the place picker. The offer picker stays open underneath, and the book
    // keeps the folder chosen before.
    QTest::keyClick(dialog(QStringLiteral("xid-place-picker")), Qt::Key_Escape);
    drainEvents();
    EXPECT_EQ(dialog(QStringLiteral("xid-place-picker")), nullptr);

    click(in(dialog(QStringLiteral("xid-offer-picker")), QStringLiteral("xid-pick-accept")));
    awaitTask(std::move(picker), 20000);
    EXPECT_EQ(storedPlace(book), psalms);
    // The default is stored as no place at all, not as a folder of its own.
    EXPECT_EQ(storedPlace(other), std::nullopt) << "the default place clears the stored one";
    EXPECT_EQ(recvState(book), QStringLiteral("accepted"));
    EXPECT_EQ(recvState(other), QStringLiteral("accepted"));
}

TEST_F(XidPromptTest, ThePlacePickerOffersTheDefaultThenFoldersButNotTheTrashItself) {
    const QString top = folder(QStringLiteral("위"));
    const QString inner = folder(QStringLiteral("안"), top);
    // A folder inside the trash, needed to show that just the trash node itself is left out of the
    // list.
    const QString binned = folder(QStringLiteral("버림"), LibraryTreeRepository::trashId);
    // The two rounds differ in the name of the default and in how the picker is left: the first
    // picks a folder, the second dismisses the dialog.
    for (const bool isBook : {true, false}) {
        auto picking = _pickPlace(screen, isBook);
        drainEvents();
        QWidget* d = dialog(QStringLiteral("xid-place-picker"));
        ASSERT_NE(d, nullptr);
        auto* byDefault = in<QPushButton>(d, QStringLiteral("xid-place-default"));
        ASSERT_NE(byDefault, nullptr);
        EXPECT_EQ(byDefault->accessibleName(), tr(isBook ? "xid_placeInbox" : "xid_placeDefault"));
        EXPECT_EQ(in(d, QStringLiteral("xid-place-to-") + LibraryTreeRepository::trashId), nullptr);
        EXPECT_NE(in(d, QStringLiteral("xid-place-to-") + binned), nullptr) << "a folder in the trash can be picked";
        auto* outer = in<QPushButton>(d, QStringLiteral("xid-place-to-") + top);
        auto* nested = in<QPushButton>(d, QStringLiteral("xid-place-to-") + inner);
        ASSERT_TRUE(outer && nested);
        // Depth is shown by a wider left margin, so a child folder must have more of it than its
        // parent.
        EXPECT_GT(nested->layout()->contentsMargins().left(), outer->layout()->contentsMargins().left()) << "indented by depth";
        EXPECT_GT(outer->y(), byDefault->y());
        if (isBook) {
            click(nested);
            // The task's result is the id of the picked folder, here the nested one.
            EXPECT_EQ(awaitTask(std::move(picking)), inner);
        } else {
            QTest::keyClick(d, Qt::Key_Escape);
            // No result means dismissed, and the offer picker then leaves the place as it was.
            EXPECT_EQ(awaitTask(std::move(picking)), std::nullopt);
        }
    }
}

TEST_F(XidPromptTest, PlaceLabelsNameTheFolderWhileItExists) {
    LibraryTreeRepository& repo = LibraryTreeRepository::instance();
    const QString korean = folder(QStringLiteral("잠깐"));
    repo.createFolder(LibraryTreeRepository::rootId, QStringLiteral("English only"), QString());
    QString english;
    // The id of the new folder is found by its title among the children of the root.
    for (const LibraryNode& n : repo.childrenOf(LibraryTreeRepository::rootId))
        if (n.titleEn == u"English only") english = n.id;
    // Without this check a folder that was not found would go into the cases as an empty id.
    ASSERT_FALSE(english.isEmpty());
    const QString gone = folder(QStringLiteral("사라짐"));
    repo.deleteFolder(gone);
    // A place that points to a deleted folder gets the same label as no place. What that is
    // depends on the kind: the inbox for a book, the default for anything else.
    struct Case {
        const char* what;
        std::optional<QString> place;
        bool isBook;
        QString label;
    } cases[] = {
        {"Korean title", korean, true, QStringLiteral("잠깐")},
        {"English title when the Korean one is empty", english, false, QStringLiteral("English only")},
        {"deleted folder, book", gone, true, tr("xid_placeInbox")},
        {"deleted folder, other", gone, false, tr("xid_placeDefault")},
        {"no place, book", std::nullopt, true, tr("xid_placeInbox")},
        {"no place, other", std::nullopt, false, tr("xid_placeDefault")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XidOfferPicker::destLabel(c.place, c.isBook), c.label) << c.what;
}

TEST_F(XidPromptTest, WithoutPendingOffersThePickerShowsNothing) {
    // The partner has an offer, but it is already declined, so the picker has no row to show and
    // its task must end without a click.
    share(QStringLiteral("bo.kim"), QStringLiteral("fDone"), false, QStringLiteral("offered"), QStringLiteral("declined"));
    awaitTask(showXidOfferPicker(screen, QStringLiteral("bo.kim")));
    EXPECT_EQ(openDialogs(), 0);
}

} // namespace
} // namespace zelvora::test
