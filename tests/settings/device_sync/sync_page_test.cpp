/*
 * Tests the sync page on its own, from the texts it shows to what it stores. Tests of appearance
 * inject a made-up view through setSourceForTests and read the rows' properties, so they need no
 * second device. Tests of behaviour use the real service: they either create a group through the
 * form, or store a key and run init() to start with one. A source that captures its view by
 * reference lets a test edit the view and call rebuild(), while one that captures by value is
 * replaced for a new state.
 */
#include "settings/device_sync/device_sync_fixture.h"

#include "ui/settings/sync_prompts.h"

#include <QDateTime>
#include <QPushButton>
#include <QToolButton>

namespace zelvora::test {
namespace {

using SyncScreen = DeviceSyncFixture;

// Durations are in milliseconds, to match the epoch times they are subtracted from.
constexpr qint64 kMin = 60'000;
constexpr qint64 kHour = 60 * kMin;

// A running group as the service would show it: this device, one more online and one offline
// member, a revoked and a departed one, a join request, and a log of every kind of row.
DeviceSyncView runningView() {
    DeviceSyncView v;
    v.configured = true;
    v.role = QStringLiteral("owner");
    v.status = QStringLiteral("ok");
    v.deviceId = QStringLiteral("dme0000000000");
    v.storedId = QStringLiteral("ann.lee");
    v.port = 50123;
    v.members = {
        {QStringLiteral("dme0000000000"), QStringLiteral("Desk"), QStringLiteral("Linux"), QStringLiteral("ok")},
        {QStringLiteral("dgone00000000"), QStringLiteral("Old phone"), QStringLiteral("Android"), QStringLiteral("left")},
        {QStringLiteral("drev000000000"), QString(), QStringLiteral("Mac"), QStringLiteral("revoked")},
        {QStringLiteral("don0000000000"), QStringLiteral("Laptop"), QStringLiteral("Windows"), QStringLiteral("ok")},
        {QStringLiteral("doff000000000"), QStringLiteral("Tablet"), QStringLiteral("iOS"), QStringLiteral("ok")},
    };
    v.peers = {QStringLiteral("don0000000000")};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Ages are shown in whole units, rounded down, so the short time between building this view
    // and drawing it does not change "5 min ago" or "3 h ago".
    v.lastSync = {{QStringLiteral("don0000000000"), now - 5 * kMin}, {QStringLiteral("doff000000000"), now - 3 * kHour}};
    v.lastVia = {{QStringLiteral("don0000000000"), QStringLiteral("wifi")}, {QStringLiteral("doff000000000"), QStringLiteral("cloud")}};
    v.pending = {{QStringLiteral("dnew000000000"), QStringLiteral("Study PC"), QStringLiteral("Windows")}};
    const QDateTime at = QDateTime::currentDateTime();
    // The three numbers in a row are the received, sent and file counts, and the last text is a
    // note that explains an error. The first row therefore reads "received 12 · sent 3 · files 1".
    v.log = {
        {at, QStringLiteral("Laptop"), QStringLiteral("wifi"), QStringLiteral("ok"), 12, 3, 1, QString()},
        {at.addSecs(-60), QStringLiteral("Tablet"), QStringLiteral("wifi"), QStringLiteral("error"), 0, 0, 0, QStringLiteral("backoff")},
        {at.addSecs(-120), QStringLiteral("Tablet"), QStringLiteral("cloud"), QStringLiteral("error"), 0, 0, 0, QStringLiteral("cloud_slow")},
        {at.addSecs(-180), QStringLiteral("Tablet"), QStringLiteral("cloud"), QStringLiteral("ok"), 2, 0, 0, QString()},
    };
    return v;
}

// Returns the IDs of the member rows in the order the body lists them. The status property tells a
// real row from another widget with the same name prefix, and mid(11) cuts off the 11 characters
// of "lsy-member-".
QStringList memberRows(QWidget* body) {
    QStringList ids;
    for (QWidget* w : body->findChildren<QWidget*>())
        if (w->objectName().startsWith(QStringLiteral("lsy-member-")) && w->property("status").isValid())
            ids << w->objectName().mid(11);
    return ids;
}

// Units are cut and not rounded: 23 h 59 min still reads "23 h ago", and exactly 24 h becomes "1
// days ago". A time up to 30 seconds in the future reads as just now and not as a negative age.
TEST_F(SyncScreen, RelativeTimesStepFromMinutesToHoursToDays) {
    const qint64 now = QDateTime(QDate(2026, 3, 1), QTime(12, 0)).toMSecsSinceEpoch();
    const struct {
        qint64 ago;
        QString text;
    } cases[] = {
        {-1, QStringLiteral("—")}, // the time 0 itself
        {30'000, tr("lsy_justNow")},
        {-30'000, tr("lsy_justNow")}, // a clock ahead of ours
        {59 * kMin, QStringLiteral("59 min ago")},
        {60 * kMin, QStringLiteral("1 h ago")},
        {23 * kHour + 59 * kMin, QStringLiteral("23 h ago")},
        {24 * kHour, QStringLiteral("1 days ago")},
    };
    for (const auto& c : cases) {
        // The value -1 is a marker and not an age: it selects the timestamp 0, which means there
        // was no sync and shows a dash. Other rows are subtracted from now, so -30'000 gives a
        // time half a minute ahead.
        const qint64 at = c.ago == -1 ? 0 : now - c.ago;
        EXPECT_EQ(DeviceSyncPage::ago(at, now), c.text) << c.ago;
    }
}

TEST_F(SyncScreen, StatusWordsHaveTheirTexts) {
    // Two different words, "timeout" and "error", share one text, so the mapping cannot be
    // reversed.
    const std::pair<const char*, const char*> words[] = {
        {"ok", "lsy_stOk"},         {"pending", "lsy_stPending"},     {"badpass", "lsy_stBadpass"},
        {"revoked", "lsy_stRevoked"}, {"notready", "lsy_stNotready"}, {"notmember", "lsy_stNotmember"},
        {"join", "lsy_stJoin"},     {"timeout", "lsy_stError"},       {"error", "lsy_stError"},
        {"limited", "lsy_stLimited"},
    };
    for (const auto& [word, key] : words)
        EXPECT_EQ(DeviceSyncPage::statusText(QString::fromLatin1(word)), tr(key)) << word;
    EXPECT_TRUE(DeviceSyncPage::statusText(QString()).isEmpty());
}

// The length is counted with blanks and checked on the first field before the two are compared. "
// 23456 " has 7 characters and is too short; " 234567 " has 8 and gets as far as the comparison,
// where "234567" fails because nothing is trimmed.
TEST_F(SyncScreen, PasswordsAreCheckedAsTypedBeforeAnythingIsStored) {
    openPage();
    ASSERT_NE(find(QStringLiteral("lsy-setup")), nullptr) << "the stored ID is valid, so the set-up card shows";
    shot(page, "sync_page_setup_create");
    const struct {
        QString pw, again;
        const char* error; // nullptr: accepted
    } cases[] = {
        {QStringLiteral("1234567"), QStringLiteral("1234567"), "lsy_pwShort"},
        {QStringLiteral(" 23456 "), QStringLiteral(" 23456 "), "lsy_pwShort"}, // 7 with its blanks
        {QStringLiteral(" 234567 "), QStringLiteral("234567"), "lsy_pwMismatch"},
        {QStringLiteral(" 234567 "), QStringLiteral(" 234567"), "lsy_pwMismatch"},
    };
    for (const auto& c : cases) {
        type(field("lsy-pw"), c.pw);
        type(field("lsy-pw2"), c.again);
        click(find(QStringLiteral("lsy-start")));
        EXPECT_EQ(page->errorText(), tr(c.error)) << c.pw.toStdString();
        ASSERT_NE(find<QLabel>(QStringLiteral("lsy-error")), nullptr);
        // A rejected password must leave no trace in the credential store, or the next start would
        // take this device for a configured one.
        EXPECT_FALSE(CredentialStore::instance().read(keyName()).hasValue()) << "nothing stored for " << c.pw.toStdString();
    }
    // Eight with the blanks: accepted, and the blanks belong to the key.
    type(field("lsy-pw"), QStringLiteral(" 234567 "));
    type(field("lsy-pw2"), QStringLiteral(" 234567 "));
    click(find(QStringLiteral("lsy-start")));
    ASSERT_TRUE(QTest::qWaitFor([] { return syncService().configured(); }, 10000));
    EXPECT_TRUE(page->errorText().isEmpty());
    const QByteArray key = QByteArray::fromBase64(CredentialStore::instance().read(keyName()).value.toLatin1());
    // Deriving the key again from the untrimmed password proves that the blanks went into it. A
    // trimmed password would give a different key and shut out a device that typed the same text.
    EXPECT_EQ(key, SyncCrypto::deriveKeyNow(QStringLiteral(" 234567 "), QStringLiteral("ann.lee")));
    // The service is configured before the page has finished its own work, and the fields are
    // cleared only on success, so the page has to become idle before they are checked.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->busy(); }, 15000));
    EXPECT_TRUE(field("lsy-pw")->text().isEmpty()) << "cleared on success";
    EXPECT_TRUE(field("lsy-pw2")->text().isEmpty());
    EXPECT_EQ(find(QStringLiteral("lsy-setup")), nullptr);
    EXPECT_NE(find(QStringLiteral("lsy-id-fixed")), nullptr);
}

TEST_F(SyncScreen, JoinModeHasOneFieldAndNoMismatchCheck) {
    openPage();
    click(find(QStringLiteral("lsy-mode-join")));
    EXPECT_FALSE(page->createMode());
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("lsy-pw2")), nullptr) << "no second field in join mode";
    EXPECT_NE(find<QLineEdit>(QStringLiteral("lsy-pw")), nullptr);
    shot(page, "sync_page_setup_join");
    // What the hidden second field still holds from create mode does not matter.
    field("lsy-pw2")->setText(QStringLiteral("something else"));
    // Five characters, and different from the hidden second field. The error must be the one about
    // length, since in join mode the second field is not compared.
    type(field("lsy-pw"), QStringLiteral("short"));
    click(find(QStringLiteral("lsy-start")));
    EXPECT_EQ(page->errorText(), tr("lsy_pwShort"));
    click(find(QStringLiteral("lsy-mode-create")));
    EXPECT_TRUE(page->errorText().isEmpty()) << "choosing a mode clears the error";
}

// The stored ID changes only when the typed text is valid, so the set-up card keeps working with
// the last good ID while an error is shown for the text in the field.
TEST_F(SyncScreen, AnInvalidIdTypedAfterAValidOneLeavesTheStoredOneAndItsCard) {
    appSettings().setUserId(QString());
    openPage();
    EXPECT_EQ(find(QStringLiteral("lsy-setup")), nullptr) << "no card without a valid stored ID";
    // The leading @ is dropped and the letters are lowered before the ID is stored, so this text
    // ends up as "ann.lee".
    type(field("lsy-id"), QStringLiteral("@Ann.Lee"));
    EXPECT_EQ(appSettings().userId(), QStringLiteral("ann.lee"));
    EXPECT_NE(find(QStringLiteral("lsy-setup")), nullptr);
    EXPECT_EQ(find(QStringLiteral("lsy-id-error")), nullptr);
    // The set-up card appears while the ID is still being typed, which rebuilds the page around
    // the field. Losing the focus there would cut the user off in the middle of a word.
    EXPECT_TRUE(field("lsy-id")->hasFocus()) << "rebuilding keeps the field being typed in";

    // In turn: too short, too long with 33 characters, a blank inside, markup, a leading hyphen,
    // and letters outside the Latin alphabet.
    const QString bad[] = {
        QStringLiteral("ab"),
        QString(33, u'a'),
        QStringLiteral("ann lee"),
        QStringLiteral("<b>ann</b>"),
        QStringLiteral("-ann"),
        QStringLiteral("안녕하세요"),
    };
    for (const QString& id : bad) {
        // Pasted as a single edit, because typing "ann lee" key by key would pass through "ann",
        // and a valid prefix could replace the stored ID on the way.
        paste(field("lsy-id"), id);
        EXPECT_EQ(field("lsy-id")->text(), id);
        EXPECT_NE(find(QStringLiteral("lsy-id-error")), nullptr) << id.toStdString();
        EXPECT_EQ(appSettings().userId(), QStringLiteral("ann.lee")) << id.toStdString();
        EXPECT_NE(find(QStringLiteral("lsy-setup")), nullptr) << id.toStdString();
    }
    type(field("lsy-id"), QString());
    EXPECT_EQ(find(QStringLiteral("lsy-id-error")), nullptr) << "an empty field is no error";
}

TEST_F(SyncScreen, ADeviceThatForgotItsGroupWithoutAKeyringIsToldWhyInItsLanguage) {
    openPage();
    // The first pass is the control: without the flag the line must be absent, so the second pass
    // shows that the flag alone brings it up along with the remembered role.
    for (const bool forgotten : {false, true}) {
        DeviceSyncView v;
        v.storedId = QStringLiteral("ann.lee");
        v.role = forgotten ? QStringLiteral("member") : QString();
        v.groupForgotten = forgotten;
        page->setSourceForTests([v] { return v; });
        QWidget* line = find(QStringLiteral("lsy-forgotten"));
        EXPECT_EQ(line != nullptr, forgotten);
        if (line) {
            EXPECT_EQ(line->property("text").toString(), tr("lsy_groupForgotten"));
        }
        EXPECT_NE(find(QStringLiteral("lsy-setup")), nullptr) << "create and join stay offered";
    }
    // If a missing text were answered with its own key, the comparison in the loop would still
    // pass; this line rules that out.
    EXPECT_NE(tr("lsy_groupForgotten"), QStringLiteral("lsy_groupForgotten"));
}

TEST_F(SyncScreen, ADeviceThatForgotItsGroupIsOfferedJoiningFirstUntilTheUserPicks) {
    openPage();
    const auto view = [](bool forgotten) {
        DeviceSyncView v;
        v.storedId = QStringLiteral("ann.lee");
        v.role = forgotten ? QStringLiteral("member") : QString();
        v.groupForgotten = forgotten;
        return v;
    };
    const auto checked = [this](const char* name) {
        auto* b = qobject_cast<QPushButton*>(find(QString::fromLatin1(name)));
        return b && b->isChecked();
    };
    // The view is moved into the lambda by an init capture, so the source the page keeps owns its
    // data after this statement ends.
    page->setSourceForTests([v = view(false)] { return v; });
    EXPECT_TRUE(page->createMode()) << "a new device starts a group";
    EXPECT_TRUE(checked("lsy-mode-create"));
    page->setSourceForTests([v = view(true)] { return v; });
    EXPECT_FALSE(page->createMode()) << "the group it had is still there: join it again";
    EXPECT_TRUE(checked("lsy-mode-join"));
    EXPECT_EQ(qobject_cast<QPushButton*>(find(QStringLiteral("lsy-start")))->text(), tr("lsy_join"));
    // The user's pick holds over the next rebuilds.
    qobject_cast<QPushButton*>(find(QStringLiteral("lsy-mode-create")))->click();
    page->setSourceForTests([v = view(true)] { return v; });
    EXPECT_TRUE(page->createMode());
    EXPECT_TRUE(checked("lsy-mode-create"));
}

// Both stored values are tried, because a setting that is on must not bring up a switch either.
TEST_F(SyncScreen, NoBluetoothSwitchShowsWhereNoBluetoothTransportExists) {
    openPage();
    for (const bool on : {true, false}) {
        DeviceSyncView v = runningView();
        v.useBluetooth = on;
        page->setSourceForTests([v] { return v; });
        ASSERT_NE(find(QStringLiteral("lsy-this-device")), nullptr);
        EXPECT_EQ(find(QStringLiteral("lsy-ble")), nullptr) << "stored setting " << on;
    }
}

TEST_F(SyncScreen, TheRunningStateListsMembersRequestsAndTheFirstTwentyLogRows) {
    openPage();
    DeviceSyncView v = runningView();
    const QDateTime at = QDateTime::currentDateTime();
    // The view starts with 4 rows, so this adds Peer 0 to Peer 45 and makes 50. The page shows 20
    // of them: the 4 original rows and then Peer 0 to Peer 15, which is why the last row below is
    // Peer 15. The times run backwards to keep the list newest first.
    for (int i = 0; v.log.size() < 50; ++i)
        v.log.append({at.addSecs(-600 - i), QStringLiteral("Peer %1").arg(i), QStringLiteral("wifi"), QStringLiteral("ok"), i, 0, 0, {}});
    page->setSourceForTests([v] { return v; });
    shot(page, "sync_page_running");

    QList<QWidget*> rows;
    for (QWidget* w : page->body()->findChildren<QWidget*>(QStringLiteral("lsy-log-row")))
        rows << w;
    ASSERT_EQ(rows.size(), DeviceSyncPage::kLogRows);
    EXPECT_EQ(rows.first()->property("titleText").toString(), QStringLiteral("Laptop · received 12 · sent 3 · files 1"));
    EXPECT_EQ(rows.at(1)->property("titleText").toString(), QStringLiteral("Tablet · ") + tr("lsy_stError") + QStringLiteral(" (backoff)"));
    // This row has the status "error" too, but its note "cloud_slow" turns it into a message that
    // work continues. The row before it shows its note in brackets after the general error text.
    EXPECT_EQ(rows.at(2)->property("titleText").toString(), QStringLiteral("Tablet · Cloud · still syncing (continues next round)"));
    EXPECT_EQ(rows.last()->property("titleText").toString(), QStringLiteral("Peer 15 · received 15 · sent 0 · files 0"))
        << "the twentieth, newest first";
    EXPECT_TRUE(rows.at(0)->property("ok").toBool());
    EXPECT_FALSE(rows.at(1)->property("ok").toBool());
    EXPECT_EQ(rows.at(2)->property("icon").toString(), QStringLiteral("cloud"));
    EXPECT_EQ(rows.at(1)->property("icon").toString(), QStringLiteral("wifi"));

    // This device and the others with "ok" first, in the service's order, then the revoked one;
    // the departed one is not listed.
    EXPECT_EQ(memberRows(page->body()),
              (QStringList{QStringLiteral("dme0000000000"), QStringLiteral("don0000000000"), QStringLiteral("doff000000000"),
                           QStringLiteral("drev000000000")}));
    auto subOf = [this](const char* id) {
        return find(QStringLiteral("lsy-member-") + QString::fromLatin1(id))->property("subtitleText").toString();
    };
    EXPECT_EQ(subOf("dme0000000000"), QStringLiteral("Linux"));
    // The line is put together from several parts of the view: online because the ID is among the
    // peers, the age from lastSync and the route from lastVia. The tablet has the last two but is
    // no peer, so it reads as offline.
    EXPECT_EQ(subOf("don0000000000"), QStringLiteral("Windows · online · last sync 5 min ago · Wi-Fi"));
    EXPECT_EQ(subOf("doff000000000"), QStringLiteral("iOS · offline · last sync 3 h ago · Cloud"));
    EXPECT_EQ(subOf("drev000000000"), QStringLiteral("Removed · drev000000000"));
    QWidget* me = find(QStringLiteral("lsy-member-dme0000000000"));
    EXPECT_EQ(me->property("titleText").toString(), QStringLiteral("Desk  (this device)"));
    EXPECT_EQ(me->property("platformIcon").toString(), QStringLiteral("desktop")) << "Linux shows the desktop as Windows does";
    // This device counts as online although the list of peers does not contain it.
    EXPECT_TRUE(me->property("online").toBool());
    EXPECT_EQ(find(QStringLiteral("lsy-member-drev000000000"))->property("titleText").toString(), QStringLiteral("drev000000000"))
        << "a member without a name shows its id";
    EXPECT_EQ(find(QStringLiteral("lsy-member-doff000000000"))->property("platformIcon").toString(), QStringLiteral("phone"));
    EXPECT_FALSE(find(QStringLiteral("lsy-member-doff000000000"))->property("online").toBool());
    QWidget* revoked = find(QStringLiteral("lsy-member-drev000000000"));
    EXPECT_TRUE(revoked->property("struck").toBool());
    EXPECT_FALSE(find(QStringLiteral("lsy-member-don0000000000"))->property("struck").toBool());
    EXPECT_NE(find(QStringLiteral("lsy-reallow-drev000000000")), nullptr);
    EXPECT_NE(find(QStringLiteral("lsy-revoke-don0000000000")), nullptr);
    EXPECT_EQ(find(QStringLiteral("lsy-revoke-dme0000000000")), nullptr) << "nothing to revoke on this device";

    EXPECT_NE(find(QStringLiteral("lsy-approve-dnew000000000")), nullptr);
    EXPECT_EQ(find(QStringLiteral("lsy-waiting")), nullptr);
    EXPECT_EQ(find(QStringLiteral("lsy-no-members")), nullptr);
    EXPECT_TRUE(page->syncNowAction()->isVisible());
    EXPECT_TRUE(page->syncNowAction()->isEnabled());
}

// The lambda refers to the local view, so each later change takes effect with a plain rebuild()
// and no new source.
TEST_F(SyncScreen, WaitingPausedAndEmptyGroupStates) {
    openPage();
    DeviceSyncView v = runningView();
    // An empty role in a configured group means that this device has not been approved yet.
    v.role.clear();
    // One row remains in the list, yet the hint for an empty group must still show, because a
    // revoked member does not count as a partner.
    v.members = {v.members.at(2)}; // only a revoked member
    v.pending.clear();
    v.log.clear();
    page->setSourceForTests([&v] { return v; });
    EXPECT_NE(find(QStringLiteral("lsy-waiting")), nullptr);
    EXPECT_FALSE(page->syncNowAction()->isVisible()) << "no sync-now action while waiting";
    EXPECT_NE(find(QStringLiteral("lsy-no-members")), nullptr);
    EXPECT_NE(find(QStringLiteral("lsy-log-empty")), nullptr);
    EXPECT_EQ(find(QStringLiteral("lsy-pending")), nullptr);
    shot(page, "sync_page_waiting");

    // Starts again from the full view, since the previous step had emptied the role, the requests
    // and the log.
    v = runningView();
    v.paused = true;
    page->rebuild();
    EXPECT_TRUE(page->syncNowAction()->isVisible());
    // Waiting hides the action, whereas a pause or a running round leaves it in place and only
    // disables it.
    EXPECT_FALSE(page->syncNowAction()->isEnabled()) << "disabled while paused";
    auto* on = find<QAbstractButton>(QStringLiteral("lsy-on"));
    ASSERT_NE(on, nullptr);
    EXPECT_FALSE(on->isChecked());
    EXPECT_EQ(find<QLabel>(QStringLiteral("lsy-on-sub"))->text(), tr("lsy_offHint"));
    shot(page, "sync_page_paused");

    v.paused = false;
    v.roundRunning = true;
    page->rebuild();
    EXPECT_FALSE(page->syncNowAction()->isEnabled()) << "disabled while a round runs";
}

TEST_F(SyncScreen, MyAddressShowsOnlyWhileANodeHasAPort) {
    openPage();
    DeviceSyncView v = runningView();
    page->setSourceForTests([&v] { return v; });
    // The addresses come from the machine that runs the test, so without a network there is
    // nothing to show and the test is skipped.
    if (page->addresses().isEmpty()) GTEST_SKIP() << "this machine has no non-loopback address";
    EXPECT_NE(find(QStringLiteral("lsy-my-address")), nullptr);
    v.port = 0;
    page->rebuild();
    EXPECT_EQ(find(QStringLiteral("lsy-my-address")), nullptr);
}

// Names, platforms and log notes come from other devices, so they may hold anything. The page must
// show them as literal characters on one line, without letting them forge extra lines, reverse the
// text or stretch a row.
TEST_F(SyncScreen, PeerNamesStayPlainOneLineText) {
    openPage();
    DeviceSyncView v = runningView();
    // In turn: markup, a line feed, a Unicode line separator, a right-to-left override, Arabic
    // letters with an isolate, and 300 wide letters that cannot fit a row.
    const QString hostile[] = {
        QStringLiteral("<b>Boss</b><img src=x>"),
        QStringLiteral("Phone\nAllow this too"),
        QStringLiteral("Phone\u2028second"),
        QStringLiteral("\u202Eenohp\u202C"),
        QStringLiteral("\u0645\u062D\u0645\u062F\u2067x\u2069"),
        QString(300, u'W'),
    };
    v.members.clear();
    v.pending.clear();
    int i = 0;
    for (const QString& name : hostile) {
        // Pads the counter with zeros to 11 digits, so the first ID is dh00000000000 and has 13
        // characters like the other IDs in these tests.
        const QString id = QStringLiteral("dh%1").arg(i++, 11, 10, QLatin1Char('0'));
        v.members.append({id, name, QStringLiteral("<i>OS</i>\n"), QStringLiteral("ok")});
        v.pending.append({id, name, QStringLiteral("Windows")});
    }
    v.pending.append({QStringLiteral("dnoname000000"), QString(), QString()});
    v.log = {{QDateTime::currentDateTime(), hostile[1], QStringLiteral("wifi"), QStringLiteral("error"), 0, 0, 0,
              QStringLiteral("<a href=x>note</a>\n2nd")}};
    page->setSourceForTests([&v] { return v; });
    drainEvents();
    shot(page, "sync_page_hostile_names");
    // Rejects by Unicode category: a line feed is a control character, the direction marks are
    // format characters, and U+2028 is a line separator. Angle brackets pass, as showing them
    // literally is what is wanted.
    const auto clean = [](const QString& text) {
        for (const QChar c : text)
            if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c.category() == QChar::Separator_Line)
                return false;
        return true;
    };
    // Names in the request cards are plain-text labels of one line.
    int seen = 0;
    for (QLabel* label : page->body()->findChildren<QLabel*>(QStringLiteral("lsy-pending-name"))) {
        ++seen;
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        const QString full = label->property("fullText").toString();
        EXPECT_TRUE(clean(full)) << full.toStdString();
        // Allows one line of text plus 4 pixels, so a name that wrapped onto a second line would
        // exceed it.
        EXPECT_LE(label->height(), label->fontMetrics().lineSpacing() + 4) << full.toStdString();
    }
    // Six requests from the list of names and one that has no name.
    EXPECT_EQ(seen, 7);
    // Member and log rows paint their texts, never as rich text, at one height whatever the name.
    int rows = 0;
    std::optional<int> memberHeight;
    for (QWidget* row : page->body()->findChildren<QWidget*>()) {
        const bool member = row->property("status").isValid();
        if (!member && row->objectName() != u"lsy-log-row") continue;
        ++rows;
        EXPECT_TRUE(clean(row->property("titleText").toString())) << row->property("titleText").toString().toStdString();
        EXPECT_TRUE(clean(row->property("subtitleText").toString()));
        if (member) {
            // The first member row sets the height that the others must match, the one with 300
            // letters included.
            if (!memberHeight) memberHeight = row->height();
            EXPECT_EQ(row->height(), *memberHeight) << row->property("titleText").toString().toStdString();
        }
    }
    // Counting the rows makes sure the loop checked something: six members and the single log row.
    EXPECT_EQ(rows, 6 + 1);
    EXPECT_EQ(find(QStringLiteral("lsy-member-dh00000000000"))->property("titleText").toString(),
              QStringLiteral("<b>Boss</b><img src=x>")) << "markup is shown as the characters it is";
    // The line feed at the end of the platform became a blank, which together with the separator
    // gives two blanks. There is no lastSync entry for this ID, so a dash takes the place of the
    // age.
    EXPECT_EQ(find(QStringLiteral("lsy-member-dh00000000001"))->property("subtitleText").toString(),
              QStringLiteral("<i>OS</i>  · offline · last sync —"));
    QWidget* nameless = find(QStringLiteral("lsy-approve-dnoname000000"));
    ASSERT_NE(nameless, nullptr);
    EXPECT_EQ(nameless->findChild<QLabel*>(QStringLiteral("lsy-pending-name"))->property("fullText").toString(),
              QStringLiteral("dnoname000000"));
    // Shows the two treatments side by side: the direction mark is removed without a gap, while
    // the line feed turns into a blank so that the words stay apart.
    EXPECT_EQ(peerLine(QStringLiteral("a\u202Eb\nc")), QStringLiteral("ab c"));
}

// The two dialogs treat a missing name differently: revoking puts the empty name in as it is,
// while allowing again falls back to the member's ID.
TEST_F(SyncScreen, RevokeAndReallowDialogsNameTheMember) {
    openPage();
    DeviceSyncView v = runningView();
    v.members.append({QStringLiteral("dnameless0000"), QString(), QStringLiteral("Windows"), QStringLiteral("ok")});
    page->setSourceForTests([&v] { return v; });

    click(find(QStringLiteral("lsy-revoke-dnameless0000")));
    QWidget* revoke = dialog(QStringLiteral("lsy-revoke-dialog"));
    ASSERT_NE(revoke, nullptr);
    EXPECT_EQ(revoke->findChild<QLabel*>(QStringLiteral("syncPromptBody"))->text(),
              L10nService::instance().t(QStringLiteral("lsy_revokeConfirm"), {{QStringLiteral("name"), QString()}}))
        << "the stored name, empty as it is";
    shot(window.get(), "sync_page_revoke_dialog");
    click(revoke->findChild<QWidget*>(QStringLiteral("syncConfirmCancel")));
    EXPECT_EQ(openDialogs(), 0);

    click(find(QStringLiteral("lsy-reallow-drev000000000")));
    QWidget* reallow = dialog(QStringLiteral("lsy-reallow-dialog"));
    ASSERT_NE(reallow, nullptr);
    EXPECT_EQ(reallow->findChild<QLabel*>(QStringLiteral("syncPromptBody"))->text(),
              L10nService::instance().t(QStringLiteral("lsy_reallowConfirm"), {{QStringLiteral("name"), QStringLiteral("drev000000000")}}));
    click(reallow->findChild<QWidget*>(QStringLiteral("syncConfirmCancel")));
}

TEST_F(SyncScreen, TheDeviceNameIsSavedAfterAPauseOrAtOnceOnClose) {
    // With a key stored, init() brings the service up as a configured device, so the page opens in
    // its running state without going through the set-up form.
    storeKey();
    awaitTask(syncService().init());
    openPage();
    ASSERT_TRUE(QTest::qWaitFor([this] { return find(QStringLiteral("lsy-this-device")) != nullptr; }, 15000));
    const QString before = syncService().deviceName();
    type(field("lsy-name"), QStringLiteral("Study desk"));
    EXPECT_TRUE(page->nameSavePending());
    // Typing only marks the name as waiting to be saved; the service gets it after a pause, which
    // the wait below covers.
    EXPECT_EQ(syncService().deviceName(), before) << "not at each key";
    ASSERT_TRUE(QTest::qWaitFor([] { return syncService().deviceName() == u"Study desk"; }, 15000));

    type(field("lsy-name"), QStringLiteral("Desk by the window"));
    EXPECT_TRUE(page->nameSavePending());
    // No events are processed between the pop and the check, so the waiting name has to be saved
    // as part of closing and not by the timer.
    nav->pop();
    EXPECT_EQ(syncService().deviceName(), QStringLiteral("Desk by the window")) << "closing saves what waited";
}

// A rejected address stays in the field so that it can be corrected, and the message explains the
// expected form.
TEST_F(SyncScreen, AHostileAddressSaysHowToTypeOneAndKeepsTheText) {
    storeKey();
    awaitTask(syncService().init());
    openPage();
    ASSERT_TRUE(QTest::qWaitFor([this] { return find(QStringLiteral("lsy-connect")) != nullptr; }, 15000));
    // In turn: no port, a port that is no number, too many colons, a blank inside the host, extra
    // text after the port, and an overlong run of digits.
    const QString bad[] = {
        QStringLiteral("192.168.0.10"),
        QStringLiteral("host:port"),
        QStringLiteral("::1:80"),
        QStringLiteral("a b:80"),
        QStringLiteral("127.0.0.1:80; rm -rf ~"),
        QString(250, u'9'),
    };
    for (const QString& text : bad) {
        type(field("lsy-manual"), text);
        click(find(QStringLiteral("lsy-connect")));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !snackText().isEmpty(); }, 15000)) << text.toStdString();
        EXPECT_EQ(snackText(), tr("lsy_badAddress")) << text.toStdString();
        EXPECT_EQ(field("lsy-manual")->text(), text);
        // The message is the same for each address, so an old one still on screen would satisfy
        // the next wait before the new address had been judged.
        if (SnackBarHost* host = SnackBarHost::of(window.get()); host && host->current()) host->current()->close();
        drainEvents();
    }
}

TEST_F(SyncScreen, TypedPasswordsGoWhenTheScreenCloses) {
    openPage();
    type(field("lsy-pw"), QStringLiteral("secret words"));
    type(field("lsy-pw2"), QStringLiteral("secret words"));
    // The fields are fetched before the pop and read straight after it, without draining events.
    // Once events run, the closed page may be deleted and these pointers with it.
    QLineEdit* pw = field("lsy-pw");
    QLineEdit* pw2 = field("lsy-pw2");
    nav->pop();
    EXPECT_TRUE(pw->text().isEmpty());
    EXPECT_TRUE(pw2->text().isEmpty());
}

TEST_F(SyncScreen, TheGlossarySwitchShowsAndStoresTheChoice) {
    storeKey();
    awaitTask(syncService().init());
    // Sets a known starting value in the service, so that the first click is certain to switch the
    // setting on.
    syncService().setGlossarySyncOn(false);
    openPage();
    auto* sw = find<QAbstractButton>(QStringLiteral("lsy-glossary"));
    ASSERT_NE(sw, nullptr);
    EXPECT_FALSE(sw->isChecked());
    click(sw);
    EXPECT_TRUE(syncService().glossarySyncOn());
    // The switch is looked up again after the click, because the change can rebuild its section
    // and leave the earlier pointer behind.
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("lsy-glossary"))->isChecked());
    click(find(QStringLiteral("lsy-glossary")));
    EXPECT_FALSE(syncService().glossarySyncOn());
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// The page compares what each section shows and replaces just the sections that differ. This keeps
// a frequent notification, such as a new log row, from disturbing the parts the user is working
// with.
TEST_F(SyncScreen, ANotificationRebuildsOnlyTheSectionsItChanged) {
    openPage();
    DeviceSyncView v = runningView();
    page->setSourceForTests([&v] { return v; });
    // Guarded pointers serve two purposes here: comparing addresses tells whether a section was
    // kept, and a null later tells that a replaced one was deleted.
    QPointer<QWidget> members = find(QStringLiteral("lsy-members"));
    QPointer<QWidget> log = find(QStringLiteral("lsy-log"));
    QPointer<QWidget> device = find(QStringLiteral("lsy-this-device"));
    ASSERT_TRUE(members && log && device);

    v.log.prepend({QDateTime::currentDateTime(), QStringLiteral("Laptop"), QStringLiteral("wifi"), QStringLiteral("ok"), 7, 0, 0, {}});
    page->rebuild();
    EXPECT_EQ(find(QStringLiteral("lsy-members")), members.data()) << "the members did not change";
    EXPECT_EQ(find(QStringLiteral("lsy-this-device")), device.data());
    ASSERT_NE(find(QStringLiteral("lsy-log")), log.data());
    EXPECT_EQ(page->body()->findChild<QWidget*>(QStringLiteral("lsy-log-row"))->property("titleText").toString(),
              QStringLiteral("Laptop · received 7 · sent 0 · files 0"));

    // Index 3 is the online laptop. Its status belongs to the member section and v.status to the
    // section for this device, so these two are the ones that must change.
    v.members[3].status = QStringLiteral("revoked");
    v.status = QStringLiteral("badpass");
    page->rebuild();
    EXPECT_NE(find(QStringLiteral("lsy-members")), members.data());
    EXPECT_TRUE(find(QStringLiteral("lsy-member-don0000000000"))->property("struck").toBool());
    EXPECT_NE(find(QStringLiteral("lsy-reallow-don0000000000")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("lsy-on-sub"))->text(), tr("lsy_stBadpass"));
    // The field itself outlives its section. It is moved over to the new one, so it must not be
    // deleted along with the old section.
    EXPECT_EQ(field("lsy-name")->parentWidget()->objectName(), QStringLiteral("lsy-this-device"))
        << "the name field moved into the new section";
    // A replaced section is deleted only when events are processed, so the check for null has to
    // come after this.
    drainEvents();
    EXPECT_TRUE(members.isNull()) << "the replaced section is gone";

    // There is no rebuild() here: the page has to follow the change of language by itself.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("lsy-intro"))->text(), L10nService::instance().tr(QStringLiteral("lsy_intro")));
    shot(page, "sync_page_running_ko");
    // The localisation service is shared by the whole process, so the language is put back.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(SyncScreen, AFailedCreateShowsItsReasonKeepsThePasswordsAndStoresNoKey) {
    openPage();
    type(field("lsy-pw"), QStringLiteral("seven blue hills"));
    type(field("lsy-pw2"), QStringLiteral("seven blue hills"));
    // The workspace goes away while the screen waits for the service.
    setSessionDatabase(nullptr);
    click(find(QStringLiteral("lsy-start")));
    // Both conditions are needed: the page is also idle before the work begins, and just the error
    // text shows that the attempt has ended.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->busy() && !page->errorText().isEmpty(); }, 10000));
    EXPECT_EQ(page->errorText(), QStringLiteral("Exception: no workspace"));
    // The error text goes on screen, so it must not repeat the password that was typed.
    EXPECT_FALSE(page->errorText().contains(QStringLiteral("seven blue hills")));
    EXPECT_NE(find<QLabel>(QStringLiteral("lsy-error")), nullptr);
    EXPECT_EQ(field("lsy-pw")->text(), QStringLiteral("seven blue hills")) << "kept for a retry";
    EXPECT_EQ(field("lsy-pw2")->text(), QStringLiteral("seven blue hills"));
    // A key left behind would make the next init() treat this device as part of a group that does
    // not exist.
    EXPECT_FALSE(CredentialStore::instance().read(keyName()).hasValue()) << "no group key for a group that was not made";
    EXPECT_TRUE(find(QStringLiteral("lsy-start"))->isEnabled());
}

TEST_F(SyncScreen, ClosingTheScreenDuringACreateLeavesTheServiceToFinish) {
    openPage();
    type(field("lsy-pw"), QStringLiteral("seven blue hills"));
    type(field("lsy-pw2"), QStringLiteral("seven blue hills"));
    click(find(QStringLiteral("lsy-start")));
    // The page is busy as soon as the click returns, which guarantees that the pop below falls
    // into the middle of the create.
    ASSERT_TRUE(page->busy());
    nav->pop();
    drainEvents();
    EXPECT_TRUE(page.isNull()) << "the screen went while the group was being made";
    // The create must not depend on the page that started it: the page is already deleted here,
    // and the service still has to reach the configured state with this device as owner.
    ASSERT_TRUE(QTest::qWaitFor([] { return syncService().configured(); }, 10000)) << "the create the user asked for completes";
    EXPECT_EQ(syncService().role(), QStringLiteral("owner"));
}

} // namespace
} // namespace zelvora::test
