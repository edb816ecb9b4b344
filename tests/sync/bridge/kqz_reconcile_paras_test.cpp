/*
 * Checks how translations of single paragraphs from other devices meet the local ones. The fixture
 * prepares one book, row() enters what a device sent, and the pass then applies a text, turns it
 * into a suggestion or leaves it alone. The choice depends on the text the translation was made
 * from, on who wrote it and on whether the row was dealt with before, as kept in kqz_seen. Rows in
 * kqz_quiet mark writes that must not be recorded as this device's own changes. Later tests cover
 * failures, user edits during a pass and books adopted from old packages.
 */
#include "support/qstring_print.h"
#include "sync/bridge/kqz_reconcile_fixture.h"

#include "services/sync/xid/xid.h"

#include <QTimer>

namespace zelvora::test {
namespace {

// A synced book of three paragraphs on device "devB"; rows of "devA" and "devC" arrive.
class ReconcileParas : public KqzReconcileFixture {
  protected:
    // The paragraphs must exist before ensureBookIds runs, because it gives them their uids and
    // the loop after it dereferences each one without a check.
    void SetUp() override {
        KqzReconcileFixture::SetUp();
        bookId = book(QStringLiteral("Psalms"), QStringLiteral("library-inbox"));
        for (int i = 0; i < 3; ++i)
            paras.append(sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_ko, body_en, "
                                                     "order_index) VALUES (?, ?, ?, 'en', ?)"),
                                      {bookId, QString::number(i + 1), QStringLiteral("본문 %1").arg(i), i}));
        bookUid = KqzBridge::ensureBookIds(*db, bookId);
        for (qint64 p : paras)
            uids.append(*KqzBridge::uidOf(*db, QStringLiteral("para"), p));
    }
    ParagraphExtrasService& extras() { return ParagraphExtrasService::instance(); }
    // Written under the quiet marker, as if it had always been so.
    void localNote(int i, const QString& text) {
        // While this row exists, a saved note is not recorded in kqz_paras as a change of devB. It
        // must be deleted again right after, or later edits would go unrecorded too.
        sql().exec(QStringLiteral("INSERT INTO kqz_quiet (x) VALUES (1)"));
        extras().setUserNote(paras.at(i), text);
        sql().exec(QStringLiteral("DELETE FROM kqz_quiet"));
    }
    void row(int i, const QString& dev, const QString& text, const QString& base,
             const QString& at = QStringLiteral("2026-02-01T10:00:00.000Z"), const QString& author = QStringLiteral("ann"),
             std::optional<QString> book = std::nullopt) {
        // The id joins paragraph uid and device, so a device has one row per paragraph and a newer
        // text replaces the older one. The pass therefore sees a device's latest text and never
        // the steps between.
        sql().exec(QStringLiteral("INSERT OR REPLACE INTO kqz_paras (id, uid, book_uid, text, base, dev, author, "
                                  "author_name, edited_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {uids.at(i) + u'|' + dev, uids.at(i), nn(book.value_or(bookUid)), nn(text), nn(base), dev, author,
                    QStringLiteral("Ann ") + dev, at});
    }
    // The columns are NOT NULL: an empty text is bound as ''.
    static QString nn(const QString& v) { return v.isNull() ? QStringLiteral("") : v; }
    int openSuggestions(int i) {
        return sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions WHERE uid = ? AND status = 'open'"),
                            {uids.at(i)}).toInt();
    }
    int history(int i) {
        // The pass marks its history notes with the prefix "KQZ01 ", so history entries from other
        // causes are not counted here.
        return sql().scalar(QStringLiteral("SELECT COUNT(*) FROM paragraph_histories WHERE paragraph_id = ? AND note "
                                           "LIKE 'KQZ01 %'"),
                            {paras.at(i)}).toInt();
    }
    // Rows under this device's own name are what it would send out. After a pass there should be
    // none, unless the user has saved something.
    int ownRows() {
        return sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_paras WHERE dev = 'devB'")).toInt();
    }

    // The lists paras and uids run in parallel: the same index gives the local id and the uid of
    // one paragraph.
    qint64 bookId = 0;
    QString bookUid;
    QList<qint64> paras;
    QStringList uids;
};

TEST_F(ReconcileParas, TranslationsApplyOnlyOverTheTextTheyWereMadeFrom) {
    struct Case {
        const char* name;
        const char* local;
        const char* text;
        const char* base;
        bool noBook;
        const char* after;
        int suggestions;
        int histories;
    };
    // A text replaces the local one when its base equals what is shown, and an empty text counts
    // as a removal under the same rule. For example, "new" made from "old" replaces "old" but
    // becomes a suggestion over "mine". Equal texts need no action, and a row with neither base
    // nor book is not even suggested.
    const Case cases[] = {
        {"nothing here yet", "", "new", "", false, "new", 0, 1},
        {"made from the text shown", "old", "new", "old", false, "new", 0, 1},
        {"made from another text", "mine", "new", "old", false, "mine", 1, 0},
        {"a removal over the text shown", "old", "", "old", false, "", 0, 1},
        {"no base and no book", "mine", "new", " ", true, "mine", 0, 0},
        {"already equal", "same", "same", "x", false, "same", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        localNote(0, QString::fromUtf8(c.local));
        // The cases use the same paragraph and its history grows, so the count is taken before the
        // pass and compared as a difference.
        const int h = history(0);
        row(0, QStringLiteral("devA"), QString::fromUtf8(c.text), QString::fromUtf8(c.base),
            QStringLiteral("2026-02-01T10:00:00.000Z"), QStringLiteral("ann"),
            c.noBook ? std::optional<QString>(QString()) : std::nullopt);
        // The row has the same id and time in all cases. Without clearing kqz_seen, the pass would
        // skip it from the second case on.
        sql().exec(QStringLiteral("DELETE FROM kqz_seen"));
        sql().exec(QStringLiteral("DELETE FROM kqz_suggestions"));
        reconcile();
        EXPECT_EQ(extras().userNoteOf(paras.at(0)), QString::fromUtf8(c.after));
        EXPECT_EQ(openSuggestions(0), c.suggestions);
        EXPECT_EQ(history(0) - h, c.histories);
        // The row is marked as seen whatever the outcome, also when nothing was applied or
        // suggested.
        EXPECT_TRUE(sql().queryOne(QStringLiteral("SELECT 1 FROM kqz_seen WHERE id = ?"), {uids.at(0) + QStringLiteral("|devA")}));
        EXPECT_EQ(ownRows(), 0) << "what the pass writes is not this device's own change";
        EXPECT_EQ(sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_quiet")).toInt(), 0);
    }
    // The oldest entry comes from the first case. Its note names the sender by author_name and not
    // by the device id alone.
    const auto h = sql().queryOne(QStringLiteral("SELECT note, old_value, new_value FROM paragraph_histories WHERE "
                                                 "paragraph_id = ? ORDER BY id LIMIT 1"), {paras.at(0)});
    EXPECT_EQ(h->value("note").toString(), QStringLiteral("KQZ01 \u2190 Ann devA"));
    EXPECT_EQ(h->value("new_value").toString(), QStringLiteral("new"));
}

// Both rows were made from "old". The one from devA is applied first, which leaves "from A" in
// place, so the base of devC no longer fits and its text becomes a suggestion. Both count, hence
// 2. The insertion order is swapped between the rounds to show that it has no influence.
TEST_F(ReconcileParas, TheSecondDeviceFromTheSameOldTextBecomesASuggestionWhateverTheRowOrder) {
    // Equal times: every device deals with them by row id, so devA wins everywhere.
    for (const bool cFirst : {true, false}) {
        localNote(1, QStringLiteral("old"));
        sql().exec(QStringLiteral("DELETE FROM kqz_paras"));
        sql().exec(QStringLiteral("DELETE FROM kqz_seen"));
        sql().exec(QStringLiteral("DELETE FROM kqz_suggestions"));
        if (cFirst) row(1, QStringLiteral("devC"), QStringLiteral("from C"), QStringLiteral("old"));
        row(1, QStringLiteral("devA"), QStringLiteral("from A"), QStringLiteral("old"));
        if (!cFirst) row(1, QStringLiteral("devC"), QStringLiteral("from C"), QStringLiteral("old"));
        EXPECT_EQ(reconcile(), 2);
        EXPECT_EQ(extras().userNoteOf(paras.at(1)), QStringLiteral("from A")) << cFirst;
        EXPECT_EQ(openSuggestions(1), 1) << cFirst;
    }
}

// A row is skipped as long as its edited_at equals the one noted in kqz_seen. Any other time, even
// an older one, makes the pass look again, but a suggestion with the same text is not added twice.
// A new text does add one, which gives two open suggestions at the end.
TEST_F(ReconcileParas, SeenRowsAreSkippedUntilTheirTimeChangesAndRepeatsMakeOneSuggestion) {
    localNote(2, QStringLiteral("mine"));
    row(2, QStringLiteral("devA"), QStringLiteral("theirs"), QStringLiteral("other"));
    EXPECT_EQ(reconcile(), 1);
    EXPECT_EQ(reconcile(), 0);
    row(2, QStringLiteral("devA"), QStringLiteral("theirs"), QStringLiteral("other"), QStringLiteral("2026-01-01T00:00:00.000Z"));
    EXPECT_EQ(reconcile(), 0) << "dealt with again: an older time is still another version, same suggestion";
    EXPECT_EQ(openSuggestions(2), 1);
    row(2, QStringLiteral("devA"), QStringLiteral("changed"), QStringLiteral("other"), QStringLiteral("2026-03-01T00:00:00.000Z"));
    EXPECT_EQ(reconcile(), 1);
    EXPECT_EQ(openSuggestions(2), 2);
}

// A row under this device's own name is not taken over, even if its text differs from the local
// one. A row whose paragraph does not exist here is not marked as seen, so it can still be applied
// once the book has arrived.
TEST_F(ReconcileParas, RowsOfThisDeviceAndRowsOfMissingParagraphsAreLeftForLater) {
    row(0, QStringLiteral("devB"), QStringLiteral("forged"), QString());
    sql().exec(QStringLiteral("INSERT INTO kqz_paras (id, uid, book_uid, text, base, dev, author, author_name, "
                              "edited_at) VALUES ('pnone|devA', 'pnone', ?, 't', '', 'devA', 'ann', 'Ann', 'x')"),
               {bookUid});
    EXPECT_EQ(reconcile(), 0);
    EXPECT_EQ(extras().userNoteOf(paras.at(0)), QString());
    EXPECT_FALSE(sql().queryOne(QStringLiteral("SELECT 1 FROM kqz_seen WHERE id = 'pnone|devA'")));
}

TEST_F(ReconcileParas, APartnersTranslationIsAlwaysASuggestion) {
    Xid::install(*db);
    // The share points at the book itself: folder_uid holds a book uid here. The partner is stored
    // as "Bob" but reported as "bob", so names must be compared in normalised form.
    sql().exec(QStringLiteral("INSERT INTO xid_shares (id, partner, folder_uid, mine, owner_state, recv_state) VALUES "
                              "('s1', 'Bob', ?, 1, 'offered', 'accepted')"),
               {bookUid});
    sql().exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid, title_ko, title_en) VALUES (?, '~', 'Psalms ko', "
                              "'Psalms')"),
               {bookUid});
    EXPECT_EQ(Xid::sharedBookPartners(*db).value(bookUid), QSet<QString>{QStringLiteral("bob")});
    localNote(0, QStringLiteral("old"));
    // The base matches the local text, so a row from one of the user's own devices would be
    // applied. The author is written with spaces, signs and capitals and must still be recognised
    // as the partner.
    row(0, QStringLiteral("devP"), QStringLiteral("partner text"), QStringLiteral("old"),
        QStringLiteral("2026-02-01T10:00:00.000Z"), QStringLiteral(" @@BOB "));
    EXPECT_EQ(reconcile(), 1);
    EXPECT_EQ(extras().userNoteOf(paras.at(0)), QStringLiteral("old"));
    EXPECT_EQ(openSuggestions(0), 1);
}

// A book counts as shared if it, its folder or a folder further up is shared. So "bdeep" has cat
// through ftop, two levels up, and dan through its own uid.
TEST_F(ReconcileParas, SharedBookPartnersFollowFoldersUpTheirChain) {
    Xid::install(*db);
    EXPECT_TRUE(Xid::sharedBookPartners(*db).isEmpty());
    folderRow(QStringLiteral("ftop"), QString(), QStringLiteral("Top"));
    folderRow(QStringLiteral("fmid"), QStringLiteral("ftop"), QStringLiteral("Mid"));
    folderRow(QStringLiteral("floop"), QStringLiteral("floop"), QStringLiteral("Loop"));
    sql().exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid) VALUES ('bdeep', 'fmid'), ('bloop', 'floop'), "
                              "('bnone', 'fother')"));
    // The share with eve has mine = 0 and adds no partner. The one on "floop" sits on a folder
    // that is its own parent, so the walk upwards must stop after one visit instead of going round
    // forever.
    sql().exec(QStringLiteral("INSERT INTO xid_shares (id, partner, folder_uid, mine) VALUES ('s1', 'cat', 'ftop', 1), "
                              "('s2', 'dan', 'bdeep', 1), ('s3', 'eve', 'ftop', 0), ('s4', 'fay', 'floop', 1)"));
    const auto map = Xid::sharedBookPartners(*db);
    EXPECT_EQ(map.value(QStringLiteral("bdeep")), (QSet<QString>{QStringLiteral("cat"), QStringLiteral("dan")}));
    EXPECT_EQ(map.value(QStringLiteral("bloop")), QSet<QString>{QStringLiteral("fay")});
    EXPECT_FALSE(map.contains(QStringLiteral("bnone")));
}

// The broken id makes the second row throw after the first, which has the earlier time, is
// finished. The work on the first must stay, and the second must not be marked as seen, so that it
// is tried again later.
TEST_F(ReconcileParas, AFailureClearsTheMarkerAndKeepsWhatWasDone) {
    row(0, QStringLiteral("devA"), QStringLiteral("one"), QString(), QStringLiteral("2026-02-01T10:00:00.000Z"));
    row(1, QStringLiteral("devA"), QStringLiteral("two"), QString(), QStringLiteral("2026-02-01T11:00:00.000Z"));
    sql().exec(QStringLiteral("UPDATE kqz_ids SET local = 'not-a-number' WHERE kind = 'para' AND uid = ?"), {uids.at(1)});
    EXPECT_THROW(reconcile(), std::runtime_error);
    // A marker left behind by the failure would silence the recording of the user's own edits from
    // then on.
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_quiet")).toInt(), 0);
    EXPECT_EQ(extras().userNoteOf(paras.at(0)), QStringLiteral("one"));
    EXPECT_TRUE(sql().queryOne(QStringLiteral("SELECT 1 FROM kqz_seen WHERE id = ?"), {uids.at(0) + QStringLiteral("|devA")}));
    EXPECT_FALSE(sql().queryOne(QStringLiteral("SELECT 1 FROM kqz_seen WHERE id = ?"), {uids.at(1) + QStringLiteral("|devA")}));
}

TEST_F(ReconcileParas, ATranslationSavedDuringAPassIsThisDevicesOwn) {
    // With one row per chunk the pass yields between the two rows, which gives the timer below a
    // turn in the middle of the work.
    options.paraChunk = 1;
    row(0, QStringLiteral("devA"), QStringLiteral("one"), QString(), QStringLiteral("2026-02-01T10:00:00.000Z"));
    row(1, QStringLiteral("devA"), QStringLiteral("two"), QString(), QStringLiteral("2026-02-01T11:00:00.000Z"));
    // The start value differs from any count, so the check after the pass also fails if the timer
    // never ran.
    int quietWhileSaving = -1;
    // Runs in the turn the pass yields between its chunks.
    QTimer::singleShot(0, [&] {
        // The marker is read before saving. It must be gone while the pass yields, because
        // otherwise this note would be taken for one of the pass's own writes and never be sent to
        // the other devices.
        quietWhileSaving = sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_quiet")).toInt();
        extras().setUserNote(paras.at(2), QStringLiteral("typed by the user"));
    });
    EXPECT_EQ(reconcile(), 2);
    EXPECT_EQ(quietWhileSaving, 0);
    const auto own = sql().queryOne(QStringLiteral("SELECT text FROM kqz_paras WHERE dev = 'devB' AND uid = ?"), {uids.at(2)});
    ASSERT_TRUE(own);
    EXPECT_EQ(own->value("text").toString(), QStringLiteral("typed by the user"));
    EXPECT_EQ(ownRows(), 1);
}

TEST_F(ReconcileParas, ABookAdoptedFromAnOldPackageTakesTheNewestTextOfTheUsersDevices) {
    // The package brought "X"; devA moved on to Y and then W, so its one row says W over Y.
    const qint64 fresh = book(QStringLiteral("Late"), QStringLiteral("library-inbox"));
    QList<qint64> ids;
    for (int i = 0; i < 3; ++i)
        ids.append(sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_ko, order_index) VALUES "
                                               "(?, ?, 'b', ?)"),
                                {fresh, QString::number(i), i}));
    for (int i = 0; i < 3; ++i)
        sql().exec(QStringLiteral("INSERT INTO para_extras (k, v) VALUES (?, 'X')"), {QStringLiteral("userNote:%1").arg(ids.at(i))});
    // The notes were written straight into para_extras, so the service has to reload before it
    // knows them. The same holds for the edit further down.
    extras().ensureTableAndReload(*db);
    // The block lists the package's paragraph ids with their uids, and the map passed to
    // adoptImported leads from those ids to the local ones. Paragraph 10 is thus known as "plate0"
    // and stored under ids.at(0).
    nlohmann::ordered_json block = {{"book", "blate"},
                                    {"paras", {{"10", "plate0"}, {"11", "plate1"}, {"12", "plate2"}}}};
    KqzBridge::adoptImported(*db, block, {{10, ids.at(0)}, {11, ids.at(1)}, {12, ids.at(2)}}, fresh);
    const auto lateRow = [&](const QString& uid, const QString& dev, const QString& text, const QString& base,
                             const QString& author, const QString& at) {
        sql().exec(QStringLiteral("INSERT INTO kqz_paras (id, uid, book_uid, text, base, dev, author, author_name, "
                                  "edited_at) VALUES (?, ?, 'blate', ?, ?, ?, ?, 'N', ?)"),
                   {uid + u'|' + dev, uid, text, base, dev, author, at});
    };
    // The local text is "X" and the base is "Y", so the ordinary rule would make this a
    // suggestion. As the paragraph still holds what the package brought, the newest text of the
    // user's own devices is applied instead.
    lateRow(QStringLiteral("plate0"), QStringLiteral("devA"), QStringLiteral("W"), QStringLiteral("Y"), QStringLiteral("ann"), QStringLiteral("2026-03-01"));
    // An older row of another own device follows the ordinary rule.
    lateRow(QStringLiteral("plate0"), QStringLiteral("devC"), QStringLiteral("V"), QStringLiteral("U"), QStringLiteral("ann"), QStringLiteral("2026-02-01"));
    // Changed here after the import: no longer the package's text.
    sql().exec(QStringLiteral("UPDATE para_extras SET v = 'edited here' WHERE k = ?"), {QStringLiteral("userNote:%1").arg(ids.at(1))});
    extras().ensureTableAndReload(*db);
    // The same kind of row as for plate0, but the local text has been edited since the import. The
    // exception no longer holds, and "W" becomes a suggestion.
    lateRow(QStringLiteral("plate1"), QStringLiteral("devA"), QStringLiteral("W"), QStringLiteral("Y"), QStringLiteral("ann"), QStringLiteral("2026-03-01"));
    // A partner's row never stands in.
    Xid::install(*db);
    sql().exec(QStringLiteral("INSERT INTO xid_shares (id, partner, folder_uid, mine) VALUES ('s', 'bob', 'blate', 1)"));
    sql().exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid) VALUES ('blate', '~')"));
    lateRow(QStringLiteral("plate2"), QStringLiteral("devP"), QStringLiteral("W"), QStringLiteral("Y"), QStringLiteral("bob"), QStringLiteral("2026-03-01"));

    reconcile();
    EXPECT_EQ(extras().userNoteOf(ids.at(0)), QStringLiteral("W"));
    EXPECT_EQ(extras().userNoteOf(ids.at(1)), QStringLiteral("edited here"));
    EXPECT_EQ(extras().userNoteOf(ids.at(2)), QStringLiteral("X"));
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT COUNT(*) FROM paragraph_histories WHERE paragraph_id = ? AND "
                                          "new_value = 'W'"), {ids.at(0)}).toInt(), 1);
    // One open suggestion for each paragraph: "V" from the older row of devC, "W" against the
    // local edit, and the partner's "W".
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions WHERE status = 'open' AND uid IN "
                                          "('plate0', 'plate1', 'plate2')")).toInt(), 3);
    // The "pt:" entry allows the exception for one paragraph. If it stayed, a later row could
    // replace the text again without its base being compared.
    EXPECT_FALSE(lstate(QStringLiteral("pt:plate0"))) << "used up once the newest text is applied";
}

} // namespace
} // namespace zelvora::test
