/*
 * Drives the section that lists a user's cross-ID partners, and the dialog of folders shared with
 * one of them, as a user would: typing, clicking and reading labels. Two label tests call the text
 * functions on hand-built partners. The widget tests get their data either from rows written to
 * the database and reloaded, or from a picture put in place of XidView::source(), which allows
 * states the engine would not easily give. Actions finish later, so a test first waits for the
 * stored row to change, then drains events before it looks at the rebuilt widgets.
 */
#include "sync/xid_screens/xid_screens_fixture.h"

#include "ui/settings/device_sync_page.h"
#include "ui/sync/xid_section.h"
#include "ui/sync/xid_shares_list.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace zelvora::test {
namespace {

// Keeps the section under test and finds its parts by object name. open() has to come before the
// helpers: request() dereferences the section, while tile() on a null section just finds nothing,
// which would look like a partner that is not listed.
class XidSectionTest : public XidScreens {
  protected:
    XidSection* open() {
        section = show(new XidSection);
        return section;
    }
    // Null when the partner has no visible tile, so tests use it both to reach a tile and to check
    // that one is absent.
    QWidget* tile(const QString& pid) const { return in<QWidget>(section, QStringLiteral("xid-partner-") + pid); }
    // The lookups pass null along, so a missing tile gives an empty string rather than a crash.
    QString subtitle(const QString& pid) const {
        return fullText(in<QLabel>(tile(pid), QStringLiteral("xid-subtitle")));
    }
    // Types an id, presses the request button and waits up to ten seconds for the section to stop
    // being busy, so the answer is in when the caller goes on. The ASSERT leaves this helper
    // alone; on a timeout the calling test still runs its own checks.
    void request(const QString& typed) {
        QLineEdit* field = section->idField();
        field->setText(typed);
        click(in(section, QStringLiteral("xid-request")));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !section->busy(); }, 10000));
    }

    // Null until open(); the reach test relies on this to open the section once and rebuild it for
    // later rows.
    XidSection* section = nullptr;
};

// The name is cleaned before it is compared and added. "bo.kim" repeats the id and two spaces
// clean to nothing, so both give plain "@bo.kim", while "Bo Kim" is appended after the dot. The
// last case ends in U+202E, which reverses the direction of text; it is dropped and the line break
// becomes a space.
TEST(XidLabels, NameFollowsTheIdOnlyWhenItSaysSomethingElse) {
    struct Case {
        const char* name;
        const char* label;
    } cases[] = {
        {"", "@bo.kim"},
        {"bo.kim", "@bo.kim"},
        {"Bo Kim", "@bo.kim · Bo Kim"},
        {"  ", "@bo.kim"},
        // A name from the partner cannot add a line or turn the text around it.
        {"Bo\nKim\xE2\x80\xAE", "@bo.kim · Bo Kim"},
    };
    for (const Case& c : cases) {
        XidPartner p;
        p.pid = QStringLiteral("bo.kim");
        p.name = QString::fromUtf8(c.name);
        EXPECT_EQ(_xidLabel(p), QString::fromUtf8(c.label)) << c.name;
    }
}

// A code appears only while a request is open, and it belongs to the key that the requesting side
// made: the user's own for "requested", the partner's for "incoming". Both sides therefore see the
// same code and can compare it. An unknown status such as "odd" reads as removed.
TEST(XidLabels, StatusTextShowsTheCodeOfTheKeyBothUsersHold) {
    // A plain TEST has no fixture to load the texts, so they are loaded here and the language is
    // set before any expected string is built.
    L10nService::instance().ensureLoaded();
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    const L10nService& l10n = L10nService::instance();
    const QString mine = Xid::newKeyPair().pub, theirs = Xid::newKeyPair().pub;
    const auto code = [&](const QString& key) {
        return QStringLiteral(" · ") + l10n.t(QStringLiteral("xid_code"), {{QStringLiteral("code"), Xid::codeOf(key)}});
    };
    struct Case {
        const char* status;
        QString expected;
    } cases[] = {
        {"requested", l10n.tr(QStringLiteral("xid_stRequested")) + code(mine)},
        {"incoming", l10n.tr(QStringLiteral("xid_stIncoming")) + code(theirs)},
        {"ok", l10n.tr(QStringLiteral("xid_stOk"))},
        {"declined", l10n.tr(QStringLiteral("xid_stDeclined"))},
        {"removed", l10n.tr(QStringLiteral("xid_stRemoved"))},
        {"odd", l10n.tr(QStringLiteral("xid_stRemoved"))},
    };
    for (const Case& c : cases) {
        XidPartner p;
        p.pid = QStringLiteral("bo.kim");
        p.status = QString::fromLatin1(c.status);
        // Both keys are set in each case, so a text that picks the wrong key, or shows a code for
        // a settled partner, fails the comparison.
        p.myPub = mine;
        p.theirPub = theirs;
        EXPECT_EQ(_xidStatusText(p), c.expected) << c.status;
    }
    // The expected texts use codeOf() too and would match even if it returned nothing, so the code
    // itself is checked once.
    EXPECT_NE(Xid::codeOf(mine), QString()) << "a real key has a code";
}

TEST_F(XidSectionTest, ListsRequestsBothWaysPartnersAndOnlyTheDeclinesOfOwnRequests) {
    const QString pub = Xid::newKeyPair().pub;
    // The own public key tells the two kinds of decline apart. "they.declined" has one because the
    // user sent that request, so its outcome stays listed; "i.declined" has none because the
    // request came from the partner, so it is left out.
    struct Case {
        const char* pid;
        const char* status;
        QString myPub;
        bool listed;
    } cases[] = {
        {"req.one", "requested", pub, true},
        {"inc.one", "incoming", QString(), true},
        {"ok.one", "ok", pub, true},
        {"they.declined", "declined", pub, true},
        {"i.declined", "declined", QString(), false},
        {"gone.one", "removed", pub, false},
    };
    for (const Case& c : cases)
        partner(QString::fromLatin1(c.pid), QString::fromLatin1(c.status), {}, c.myPub, pub);
    open();
    for (const Case& c : cases)
        EXPECT_EQ(tile(QString::fromLatin1(c.pid)) != nullptr, c.listed) << c.pid;
    EXPECT_EQ(subtitle(QStringLiteral("they.declined")), tr("xid_stDeclined"));
    EXPECT_NE(in<QToolButton>(tile(QStringLiteral("they.declined")), QStringLiteral("xid-remove-they.declined")), nullptr)
        << "a declined request can still be removed";
}

// A sent request can just be withdrawn, an incoming one is answered by accept or decline and has
// no remove button, and an accepted partner has folders and remove.
TEST_F(XidSectionTest, EachStatusGetsItsButtons) {
    const QString pub = Xid::newKeyPair().pub;
    partner(QStringLiteral("req.one"), QStringLiteral("requested"), {}, pub);
    partner(QStringLiteral("inc.one"), QStringLiteral("incoming"), {}, {}, pub);
    partner(QStringLiteral("ok.one"), QStringLiteral("ok"), {}, pub, pub);
    open();
    struct Case {
        const char* pid;
        bool acceptDecline, folders, remove;
    } cases[] = {
        {"req.one", false, false, true},
        {"inc.one", true, false, false},
        {"ok.one", false, true, true},
    };
    for (const Case& c : cases) {
        const QString pid = QString::fromLatin1(c.pid);
        QWidget* t = tile(pid);
        ASSERT_NE(t, nullptr) << c.pid;
        // Accept and decline come as a pair, so one flag covers both.
        EXPECT_EQ(in(t, QStringLiteral("xid-accept-") + pid) != nullptr, c.acceptDecline) << c.pid;
        EXPECT_EQ(in(t, QStringLiteral("xid-decline-") + pid) != nullptr, c.acceptDecline) << c.pid;
        EXPECT_EQ(in(t, QStringLiteral("xid-folders-") + pid) != nullptr, c.folders) << c.pid;
        EXPECT_EQ(in(t, QStringLiteral("xid-remove-") + pid) != nullptr, c.remove) << c.pid;
    }
}

// The subtitle joins status, reach, the number of active folders and, when there are any, the new
// offers. A folder is active when it is offered and accepted, in either direction: in the second
// case f1 and f2 count, the stopped f3 and the declined f4 do not, giving 2. The badge counts
// offers that wait for this user: in the last case f1 and f2 do, f3 waits for the partner and f4
// was stopped, so it is 2.
TEST_F(XidSectionTest, PartnerSubtitleAndBadgeFollowReachAndShares) {
    XidPartner ok;
    ok.pid = QStringLiteral("bo.kim");
    ok.status = QStringLiteral("ok");
    const auto row = [](const char* uid, bool mine, const char* os, const char* rs) {
        XidShare s;
        s.partner = QStringLiteral("bo.kim");
        s.folderUid = QString::fromLatin1(uid);
        s.mine = mine;
        s.ownerState = QString::fromLatin1(os);
        s.recvState = QString::fromLatin1(rs);
        return s;
    };
    const QString dot = QStringLiteral(" · ");
    struct Case {
        const char* what;
        // Either way of being seen makes the partner reachable. Bluetooth alone still reads as
        // online, with the Bluetooth note added.
        bool online, bt;
        QList<XidShare> shares;
        QString subtitle;
        int badge;
        bool reachable;
    } cases[] = {
        {"offline, nothing shared", false, false, {},
         tr("xid_stOk") + dot + tr("lsy_offline") + dot + t("xid_folderCount", "n", 0), 0, false},
        {"online, shares active both ways", true, false,
         {row("f1", true, "offered", "accepted"), row("f2", false, "offered", "accepted"), row("f3", true, "stopped", "accepted"),
          row("f4", false, "offered", "declined")},
         tr("xid_stOk") + dot + tr("lsy_online") + dot + t("xid_folderCount", "n", 2), 0, true},
        {"seen over Bluetooth", false, true, {},
         tr("xid_stOk") + dot + tr("lsy_online") + dot + tr("lsy_viaBt") + dot + t("xid_folderCount", "n", 0), 0, true},
        {"two waiting offers", false, false,
         {row("f1", false, "offered", "pending"), row("f2", false, "offered", "pending"), row("f3", true, "offered", "pending"),
          row("f4", false, "stopped", "pending")},
         tr("xid_stOk") + dot + tr("lsy_offline") + dot + t("xid_folderCount", "n", 0) + dot + t("xid_newFolders", "n", 2), 2,
         false},
    };
    for (const Case& c : cases) {
        // The lambda refers to a row of this test's own table, so it must not be called once the
        // body has ended; TearDown empties the source before it takes down the rest.
        XidView::source() = [&c, ok] {
            XidView v;
            v.partners = {ok};
            v.shares = c.shares;
            if (c.online) v.online.insert(ok.pid);
            if (c.bt) v.viaBt.insert(ok.pid);
            return v;
        };
        // The source is in place before the section is first built. Swapping it sends no
        // notification, so later rows have to call rebuild() themselves.
        if (!section) open();
        section->rebuild();
        drainEvents();
        EXPECT_EQ(subtitle(ok.pid), c.subtitle) << c.what;
        auto* folders = in<QToolButton>(tile(ok.pid), QStringLiteral("xid-folders-bo.kim"));
        ASSERT_NE(folders, nullptr) << c.what;
        // A property that was never set reads as 0 here, and as false for "reachable" below, so
        // those expectations also hold for a widget that leaves it unset.
        EXPECT_EQ(folders->property("badge").toInt(), c.badge) << c.what;
        auto* lead = in<QLabel>(tile(ok.pid), QStringLiteral("xid-lead"));
        ASSERT_NE(lead, nullptr);
        EXPECT_EQ(lead->property("reachable").toBool(), c.reachable) << c.what;
    }
}

// What is typed is trimmed, loses its "@" and is lower-cased before it is judged: " @Ann.Lee "
// becomes the device's own user and is refused, and "@Bo.Kim" is stored as "bo.kim". A refused id
// stays in the field to be corrected; an accepted one is cleared.
TEST_F(XidSectionTest, RequestAnswersShowUnderTheFieldAndASentRequestBecomesATile) {
    open();
    struct Case {
        const char* typed;
        std::optional<const char*> error;
        bool cleared;
    } cases[] = {
        {" @Ann.Lee ", "xid_selfId", false},
        {"x", "xid_badId", false},
        {"@Bo.Kim", std::nullopt, true},
    };
    for (const Case& c : cases) {
        request(QString::fromLatin1(c.typed));
        // error() gives the text key, not the translated text. The cases share one section, so the
        // last one also shows that a successful request clears the error left by "x".
        EXPECT_EQ(section->error(), c.error ? std::optional<QString>(QString::fromLatin1(*c.error)) : std::nullopt) << c.typed;
        auto* error = in<QLabel>(section, QStringLiteral("xid-error"));
        EXPECT_EQ(error != nullptr, c.error.has_value()) << c.typed;
        if (c.error && error) {
            EXPECT_EQ(error->text(), tr(*c.error));
        }
        EXPECT_EQ(section->idField()->text().isEmpty(), c.cleared) << c.typed;
    }
    const std::optional<XidPartner> bo = stored(QStringLiteral("bo.kim"));
    ASSERT_TRUE(bo);
    EXPECT_EQ(bo->status, QStringLiteral("requested"));
    ASSERT_NE(tile(QStringLiteral("bo.kim")), nullptr);
    // The code is worked out from the stored key, which ties the tile to the key pair that was
    // really saved.
    EXPECT_TRUE(subtitle(QStringLiteral("bo.kim")).endsWith(Xid::codeOf(bo->myPub)))
        << subtitle(QStringLiteral("bo.kim")).toStdString();

    // Asking again a user whose request waits, was declined or was removed makes a new key pair,
    // so the tile shows the new code.
    for (const char* status : {"requested", "declined", "removed"}) {
        // A known key is planted in the row first, so that a request which kept the old pair would
        // be noticed.
        const QString before = Xid::newKeyPair().pub;
        partner(QStringLiteral("bo.kim"), QString::fromLatin1(status), {}, before);
        request(QStringLiteral("bo.kim"));
        const std::optional<XidPartner> again = stored(QStringLiteral("bo.kim"));
        ASSERT_TRUE(again) << status;
        EXPECT_EQ(again->status, QStringLiteral("requested")) << status;
        EXPECT_NE(again->myPub, before) << status;
        EXPECT_TRUE(subtitle(QStringLiteral("bo.kim")).endsWith(Xid::codeOf(again->myPub))) << status;
    }
}

TEST_F(XidSectionTest, ReturnInTheFieldRequestsAndATypedIdSurvivesNotifications) {
    open();
    QLineEdit* field = section->idField();
    field->setText(QStringLiteral("cy.park"));
    // The signal makes the section rebuild while an id is half typed, as can happen at any moment
    // when a partner or a share changes.
    emit syncService().changed();
    drainEvents();
    EXPECT_EQ(field->text(), QStringLiteral("cy.park")) << "a rebuild keeps what was typed";
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    // Return goes past the request() helper, so the wait is for the result itself: the new tile.
    ASSERT_TRUE(QTest::qWaitFor([this] { return tile(QStringLiteral("cy.park")) != nullptr; }, 10000));
    EXPECT_EQ(field->text(), QString());
}

TEST_F(XidSectionTest, WithoutTheEngineARequestAsksForSyncFirst) {
    open();
    // Without the stored key a new init() leaves no engine. The section was opened while there was
    // one, so it must look for the engine when the request is made, not when it is built.
    CredentialStore::instance().remove(keyName());
    awaitTask(syncService().init());
    ASSERT_TRUE(QTest::qWaitFor([] { return !syncService().xidEngine(); }, 10000));
    request(QStringLiteral("bo.kim"));
    EXPECT_EQ(section->error(), QStringLiteral("xid_needSync"));
    EXPECT_EQ(section->idField()->text(), QStringLiteral("bo.kim"));
}

// Two requests are used so that each answer is seen to touch its own row. The stored status is
// polled because the click returns before the work is done.
TEST_F(XidSectionTest, AcceptAndDeclineActOnTheIncomingRequestAtOnce) {
    partner(QStringLiteral("inc.a"), QStringLiteral("incoming"), {}, {}, Xid::newKeyPair().pub);
    partner(QStringLiteral("inc.b"), QStringLiteral("incoming"), {}, {}, Xid::newKeyPair().pub);
    open();
    click(in(tile(QStringLiteral("inc.a")), QStringLiteral("xid-accept-inc.a")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return stored(QStringLiteral("inc.a"))->status == u"ok"; }, 10000));
    // partner() writes a shared key for status "ok" alone, so this row had none and the key can
    // only come from accepting.
    EXPECT_FALSE(stored(QStringLiteral("inc.a"))->key.isEmpty());
    click(in(tile(QStringLiteral("inc.b")), QStringLiteral("xid-decline-inc.b")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return stored(QStringLiteral("inc.b"))->status == u"declined"; }, 10000));
    drainEvents();
    EXPECT_EQ(tile(QStringLiteral("inc.b")), nullptr) << "a request the user declined leaves the list";
    ASSERT_NE(tile(QStringLiteral("inc.a")), nullptr);
    // Compares just the start, since reach and folder count follow the status of an accepted
    // partner.
    EXPECT_EQ(subtitle(QStringLiteral("inc.a")).left(tr("xid_stOk").size()), tr("xid_stOk"));
}

// One share goes each way because removal changes a different half of each: the offer state of the
// user's own folder and the answer state of the received one. The other half belongs to the
// partner.
TEST_F(XidSectionTest, RemovingAsksFirstThenStopsOffersAndDeclinesWhatWasReceived) {
    const QString pub = Xid::newKeyPair().pub;
    partner(QStringLiteral("bo.kim"), QStringLiteral("ok"), QStringLiteral("Bo"), pub, pub);
    share(QStringLiteral("bo.kim"), QStringLiteral("fMine"), true, QStringLiteral("offered"), QStringLiteral("accepted"));
    share(QStringLiteral("bo.kim"), QStringLiteral("fTheirs"), false, QStringLiteral("offered"), QStringLiteral("accepted"));
    open();
    click(in(tile(QStringLiteral("bo.kim")), QStringLiteral("xid-remove-bo.kim")));
    QWidget* confirm = dialog(QStringLiteral("xid-remove-confirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(fullText(in<QLabel>(confirm, QStringLiteral("syncPromptBody"))).contains(QStringLiteral("@bo.kim")));
    click(in(confirm, QStringLiteral("syncConfirmCancel")));
    EXPECT_EQ(stored(QStringLiteral("bo.kim"))->status, QStringLiteral("ok")) << "cancel keeps the partner";

    // Cancelling closed the first prompt, so the button has to bring up a new one.
    click(in(tile(QStringLiteral("bo.kim")), QStringLiteral("xid-remove-bo.kim")));
    click(in(dialog(QStringLiteral("xid-remove-confirm")), QStringLiteral("syncConfirmOk")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return stored(QStringLiteral("bo.kim"))->status == u"removed"; }, 10000));
    // The shares are read without a further wait, so they must already be settled when the
    // partner's status reads "removed".
    EXPECT_EQ(storedShare(QStringLiteral("bo.kim"), QStringLiteral("fMine"))->ownerState, QStringLiteral("stopped"));
    EXPECT_EQ(storedShare(QStringLiteral("bo.kim"), QStringLiteral("fTheirs"))->recvState, QStringLiteral("declined"));
    drainEvents();
    EXPECT_EQ(tile(QStringLiteral("bo.kim")), nullptr);
}

TEST_F(XidSectionTest, HostilePartnerTextsArePlainAndOnOneLine) {
    XidPartner p;
    p.pid = QStringLiteral("bo.kim");
    p.status = QStringLiteral("ok");
    // Combines markup, U+202E, the line separator U+2028 and 200 wide letters, far more than fits
    // the 640 pixel window, so the title has to be cut.
    p.name = QStringLiteral("<b>Bo</b>\u202E\u2028") + QString(200, u'W');
    XidView::source() = [p] {
        XidView v;
        v.partners = {p};
        return v;
    };
    open();
    auto* title = in<QLabel>(tile(p.pid), QStringLiteral("xid-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    // Looks at the full text, not the cut one, because a character left beyond the cut would still
    // reach whatever shows the whole name.
    EXPECT_FALSE(fullText(title).contains(QChar(0x202E)));
    EXPECT_FALSE(title->text().contains(QChar(0x2028)));
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << "cut at its width: " << title->text().toStdString();
    EXPECT_FALSE(title->text().contains(u'\n'));
    EXPECT_TRUE(title->text().contains(QStringLiteral("<b>Bo</b>"))) << "markup is shown, not applied";
}

// A share stopped by its owner is not listed in either direction. For the others the subtitle
// depends on the answer and on whose folder it is: "pending" waits for this user on a received
// share and for the partner on an own one. A received share in state "gone" is offered again like
// a pending one.
TEST_F(XidSectionTest, SharesListFollowsTheServiceAndAnswersThroughIt) {
    const QString pub = Xid::newKeyPair().pub;
    partner(QStringLiteral("bo.kim"), QStringLiteral("ok"), {}, pub, pub);
    struct Row {
        const char* uid;
        bool mine;
        const char* os;
        const char* rs;
        const char* title;
        const char* subtitle; // none: not listed
    } rows[] = {
        {"fIn1", false, "offered", "accepted", "Psalms", "xid_syncing"},
        {"fIn2", false, "offered", "declined", "", "xid_notReceiving"},
        {"fIn3", false, "offered", "pending", "Hymns", "xid_waitYou"},
        {"fIn4", false, "offered", "gone", "Lost", "xid_waitYou"},
        {"fIn5", false, "stopped", "accepted", "Stopped", nullptr},
        {"fOut1", true, "offered", "accepted", "Mine", "xid_syncing"},
        {"fOut2", true, "offered", "declined", "Refused", "xid_theyDeclined"},
        {"fOut3", true, "offered", "pending", "Asked", "xid_waitThem"},
        {"fOut4", true, "stopped", "pending", "Old", nullptr},
    };
    for (const Row& r : rows)
        share(QStringLiteral("bo.kim"), QString::fromLatin1(r.uid), r.mine, QString::fromLatin1(r.os),
              QString::fromLatin1(r.rs), QString::fromLatin1(r.title));
    open();
    click(in(tile(QStringLiteral("bo.kim")), QStringLiteral("xid-folders-bo.kim")));
    QWidget* list = dialog(QStringLiteral("xid-shares-dialog"));
    ASSERT_NE(list, nullptr);
    for (const Row& r : rows) {
        const QString name = QString::fromLatin1(r.mine ? "xid-out-" : "xid-in-") + QString::fromLatin1(r.uid);
        QWidget* row = in<QWidget>(list, name);
        EXPECT_EQ(row != nullptr, r.subtitle != nullptr) << r.uid;
        if (!row || !r.subtitle) continue;
        EXPECT_EQ(fullText(in<QLabel>(row, QStringLiteral("xid-share-sub"))), tr(r.subtitle)) << r.uid;
        // A share without a title shows its folder uid, so fIn2 is listed as "fIn2".
        const QString title = *r.title ? QString::fromLatin1(r.title) : QString::fromLatin1(r.uid);
        EXPECT_EQ(fullText(in<QLabel>(row, QStringLiteral("xid-share-title"))), title) << r.uid;
        // Received shares have a switch, on only for "accepted"; own shares have a stop button
        // instead.
        if (!r.mine) {
            EXPECT_EQ(in(row, QStringLiteral("xid-switch"))->isChecked(), QByteArray(r.rs) == "accepted") << r.uid;
        }
    }
    EXPECT_EQ(in<QLabel>(list, QStringLiteral("xid-none")), nullptr);

    // A lost share switched on is accepted again; an accepted one switched off declined.
    click(in(in<QWidget>(list, QStringLiteral("xid-in-fIn4")), QStringLiteral("xid-switch")));
    // Both switches are clicked before any wait. The wait is for this second answer, and the first
    // is then read directly, so it must be stored by that time.
    click(in(in<QWidget>(list, QStringLiteral("xid-in-fIn1")), QStringLiteral("xid-switch")));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return storedShare(QStringLiteral("bo.kim"), QStringLiteral("fIn1"))->recvState == u"declined"; }, 10000));
    EXPECT_EQ(storedShare(QStringLiteral("bo.kim"), QStringLiteral("fIn4"))->recvState, QStringLiteral("accepted"));
    drainEvents();
    // The dialog is still the one opened above; its rows have to be renewed in place when the
    // service changes.
    EXPECT_EQ(fullText(in<QLabel>(in<QWidget>(list, QStringLiteral("xid-in-fIn4")), QStringLiteral("xid-share-sub"))),
              tr("xid_syncing"))
        << "the list follows the service";

    click(in(in<QWidget>(list, QStringLiteral("xid-out-fOut3")), QStringLiteral("xid-stop")));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return storedShare(QStringLiteral("bo.kim"), QStringLiteral("fOut3"))->ownerState == u"stopped"; }, 10000));
    drainEvents();
    // The stopped share leaves the open list, by the same rule that kept fOut4 out from the start.
    EXPECT_EQ(in<QWidget>(list, QStringLiteral("xid-out-fOut3")), nullptr);

    click(in(list, QStringLiteral("xid-shares-close")));
    EXPECT_EQ(dialog(QStringLiteral("xid-shares-dialog")), nullptr);
}

TEST_F(XidSectionTest, SharesListOfAPartnerWithNothingSaysSoOnBothSides) {
    const QString pub = Xid::newKeyPair().pub;
    partner(QStringLiteral("bo.kim"), QStringLiteral("ok"), {}, pub, pub);
    // A share with another partner makes sure that the list is empty because it filters by
    // partner, not because there are no shares at all.
    share(QStringLiteral("cy.park"), QStringLiteral("fOther"), false, QStringLiteral("offered"), QStringLiteral("pending"));
    open();
    // The task lasts as long as the dialog, so it is held while the test looks inside. It is
    // awaited after Escape has closed the dialog; awaiting it earlier would wait for a dialog
    // nobody closes.
    auto task = showXidShares(section, QStringLiteral("bo.kim"));
    drainEvents();
    QWidget* list = dialog(QStringLiteral("xid-shares-dialog"));
    ASSERT_NE(list, nullptr);
    EXPECT_NE(in<QLabel>(list, QStringLiteral("xid-none")), nullptr);
    EXPECT_NE(in<QLabel>(list, QStringLiteral("xid-sent-hint")), nullptr);
    EXPECT_EQ(in<QWidget>(list, QStringLiteral("xid-in-fOther")), nullptr) << "another partner's share";
    QTest::keyClick(list, Qt::Key_Escape);
    awaitTask(std::move(task));
}

TEST_F(XidSectionTest, HostileShareTitlesArePlainAndOnOneLine) {
    XidPartner p;
    p.pid = QStringLiteral("bo.kim");
    p.status = QStringLiteral("ok");
    XidShare s;
    s.partner = p.pid;
    s.folderUid = QStringLiteral("fX");
    // Like the partner name test, but with a real line break and a title from a received share.
    // The own-folder flag is left at its default, and the row is looked up among the received
    // ones.
    s.title = QStringLiteral("<img src=x>\u202E\n") + QString(300, u'M');
    s.ownerState = QStringLiteral("offered");
    s.recvState = QStringLiteral("pending");
    XidView::source() = [p, s] {
        XidView v;
        v.partners = {p};
        v.shares = {s};
        return v;
    };
    open();
    auto task = showXidShares(section, p.pid);
    drainEvents();
    QWidget* list = dialog(QStringLiteral("xid-shares-dialog"));
    auto* title = in<QLabel>(in<QWidget>(list, QStringLiteral("xid-in-fX")), QStringLiteral("xid-share-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_TRUE(title->text().startsWith(QStringLiteral("<img src=x>"))) << "markup is shown, not applied";
    EXPECT_FALSE(title->text().contains(QChar(0x202E)));
    EXPECT_FALSE(title->text().contains(u'\n'));
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026)));
    QTest::keyClick(list, Qt::Key_Escape);
    awaitTask(std::move(task));
}

// The device-sync screen of a set-up device holds the section under its partners heading, and
// keeps it, with what was typed, across its own rebuilds.
TEST_F(XidSectionTest, TheSyncPageHoldsTheSectionAcrossRebuilds) {
    openPage();
    // Rebuilds once before taking the pointer, so the section is already checked on a page that
    // has been rebuilt.
    page->rebuild();
    drainEvents();
    auto* partners = page->body()->findChild<QWidget*>(QStringLiteral("lsy-partners"));
    ASSERT_NE(partners, nullptr);
    XidSection* inPage = page->xidSection();
    ASSERT_NE(inPage, nullptr);
    EXPECT_TRUE(partners->isAncestorOf(inPage));
    inPage->idField()->setText(QStringLiteral("dee"));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    page->rebuild();
    drainEvents();
    // The same object must come back: the page moves its section into the new layout instead of
    // making another, and that is how the typed text lives on.
    EXPECT_EQ(page->xidSection(), inPage);
    EXPECT_EQ(inPage->idField()->text(), QStringLiteral("dee"));
    auto* help = inPage->findChild<QLabel*>(QStringLiteral("xid-help"));
    ASSERT_NE(help, nullptr);
    // Because the section is kept, its labels are not made anew by the page and must be set again
    // in the new language.
    EXPECT_EQ(help->text(), tr("xid_help")) << "the section speaks the new language";
    // The heading's container is looked up again, since the rebuild may have replaced the one
    // found earlier.
    EXPECT_TRUE(page->body()->findChild<QWidget*>(QStringLiteral("lsy-partners"))->isAncestorOf(inPage));
}

} // namespace
} // namespace zelvora::test
