/*
 * Exercises the finance store against a real database: decoding rows, saving and deleting, order,
 * skipped occurrences, settings, and reloads after a workspace switch or a failure. Tests change
 * data through the store or by SQL behind its back, then compare its lists with the table. Rows
 * written by SQL show up only after a reload, whereas the store's own saves and deletes refresh
 * the lists themselves. Tests that replace the session database and go on using the store put the
 * fixture's database back at the end.
 */
#include "finance/biz_store_fixture.h"

#include "services/workspace/workspace_participants.h"

#include <QRegularExpression>
#include <QSignalSpy>

namespace zelvora::test {
namespace {

using BizStore = BizStoreFixture;

// Builds a change set with a single field filled in. The member pointer picks the field, and the
// others stay empty optionals, which copyWith takes as "keep the old value".
FinanceEntry::Changes bizChange(std::optional<QString> FinanceEntry::Changes::*field, const QString& value) {
    FinanceEntry::Changes c;
    c.*field = value;
    return c;
}

TEST_F(BizStore, RowsFromPeersAndOlderBuildsDecodeAsTheirDefaults) {
    // The inputs are QVariants so that one column can be given text, a whole number, a real or
    // nothing from row to row.
    struct Case {
        const char* id;
        QVariant kind, source, amount, receipts;
        QString wantKind, wantSource;
        qint64 wantAmount;
        QStringList wantReceipts;
    };
    const QString e = QStringLiteral("expense"), m = QStringLiteral("manual");
    // Text counts only if it is a whole number, so "12.5" gives 0, whereas a stored real is cut
    // toward zero: 12.7 gives 12 and -12.7 gives -12. The real 9223372036854775808.0 is 2^63, one
    // past the largest qint64, and gives 0 because such a conversion is undefined in C++. Receipts
    // that are not a readable array give an empty list; items that are not strings become text.
    const Case cases[] = {
        {"empty-kind", QString(), QString(), 5, QStringLiteral("[]"), e, m, 5, {}},
        {"income", QStringLiteral("income"), QStringLiteral("recur"), 5, QString(), QStringLiteral("income"),
         QStringLiteral("recur"), 5, {}},
        {"unknown-kind", QStringLiteral("gift"), QStringLiteral("odd"), 1, QStringLiteral("[]"),
         QStringLiteral("gift"), QStringLiteral("odd"), 1, {}},
        {"text-amount", e, m, QStringLiteral("12"), QStringLiteral("[]"), e, m, 12, {}},
        {"word-amount", e, m, QStringLiteral("twelve"), QStringLiteral("[]"), e, m, 0, {}},
        {"decimal-text", e, m, QStringLiteral("12.5"), QStringLiteral("[]"), e, m, 0, {}},
        {"real-amount", e, m, 12.7, QStringLiteral("[]"), e, m, 12, {}},
        {"negative-real", e, m, -12.7, QStringLiteral("[]"), e, m, -12, {}},
        {"huge-real", e, m, 1e300, QStringLiteral("[]"), e, m, 0, {}},
        {"just-past-range", e, m, 9223372036854775808.0, QStringLiteral("[]"), e, m, 0, {}},
        {"huge-text", e, m, QStringLiteral("99999999999999999999"), QStringLiteral("[]"), e, m, 0, {}},
        {"max", e, m, QVariant::fromValue<qint64>(std::numeric_limits<qint64>::max()), QStringLiteral("[]"), e, m,
         std::numeric_limits<qint64>::max(), {}},
        {"object-receipts", e, m, 1, QStringLiteral("{\"a\":1}"), e, m, 1, {}},
        {"broken-receipts", e, m, 1, QStringLiteral("[\"a\""), e, m, 1, {}},
        {"mixed-receipts", e, m, 1, QStringLiteral("[\"a.png\",7,null,true]"), e, m, 1,
         {QStringLiteral("a.png"), QStringLiteral("7"), QStringLiteral("null"), QStringLiteral("true")}},
    };
    // A table of an older build: no later columns and no NOT NULL on kind and source.
    sql().exec(QStringLiteral("DROP TABLE finance_entries"));
    // The amount column has no type, so SQLite keeps each value as it was bound. An INTEGER column
    // would turn the text "12" into a number before the store could read it.
    sql().exec(QStringLiteral("CREATE TABLE finance_entries (id TEXT PRIMARY KEY, date TEXT, kind TEXT, category TEXT, "
                              "amount, memo TEXT, account_id TEXT, campaign_id TEXT, channel_id TEXT, source TEXT, "
                              "created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
    // Has to run before the inserts, which name receipts_json, a column the table above does not
    // have.
    BizRepository::ensureTables(sql());
    for (const Case& c : cases)
        sql().exec(QStringLiteral("INSERT INTO finance_entries (id, date, kind, amount, source, receipts_json) "
                                  "VALUES (?, '2025-01-01', ?, ?, ?, ?)"),
                   {QString::fromLatin1(c.id), c.kind, c.amount, c.source, c.receipts});
    // Explicit NULLs, unlike columns left out, do not take a column's default, so the fallback to
    // expense, manual and 0 must come from the decoding.
    sql().exec(QStringLiteral("INSERT INTO finance_entries (id, date, kind, amount, source, memo) "
                              "VALUES ('nulls', NULL, NULL, NULL, NULL, NULL)"));
    store().reload();
    ASSERT_TRUE(store().loaded());
    for (const Case& c : cases) {
        const FinanceEntry* got = find(QString::fromLatin1(c.id));
        ASSERT_NE(got, nullptr) << c.id;
        EXPECT_EQ(got->kind, c.wantKind) << c.id;
        EXPECT_EQ(got->source, c.wantSource) << c.id;
        EXPECT_EQ(got->amount, c.wantAmount) << c.id;
        EXPECT_EQ(got->receipts, c.wantReceipts) << c.id;
    }
    const FinanceEntry* nulls = find(QStringLiteral("nulls"));
    ASSERT_NE(nulls, nullptr);
    EXPECT_EQ(nulls->kind, e);
    EXPECT_EQ(nulls->source, m);
    EXPECT_EQ(nulls->amount, 0);
    EXPECT_EQ(nulls->date, QString());
    EXPECT_EQ(nulls->year(), 0) << "a date that does not parse has no faith year";
    EXPECT_EQ(nulls->month(), 0);
}

TEST_F(BizStore, TheDerivedGettersReadTheSourceRuleAndFaithDate) {
    // The faith year does not start in January and its months run up to 19: 2025-03-20 is in month
    // 1 of year 182, while 2026-03-01 is in month 19.
    FinanceEntry e = entry(QStringLiteral("x"), QStringLiteral("2025-03-20"));
    EXPECT_EQ(e.year(), 182);
    EXPECT_EQ(e.month(), 1);
    e.date = QStringLiteral("2026-03-01");
    EXPECT_EQ(e.month(), 19);
    EXPECT_FALSE(e.isRecurring());
    EXPECT_TRUE(e.copyWith({}, bizChange(&FinanceEntry::Changes::repeat, QStringLiteral("fortnightly"))).isRecurring()) << "an unknown rule still counts";
    EXPECT_TRUE(e.copyWith({}, bizChange(&FinanceEntry::Changes::seriesId, QStringLiteral("o"))).isRecurring());
    // A plan always counts as a forecast, but a forecast need not be a plan. A posted occurrence,
    // with source "recur", is neither.
    const struct {
        const char* source;
        bool plan, forecast;
    } sources[] = {{"manual", false, false}, {"recur", false, false}, {"forecast", false, true}, {"recur_plan", true, true}};
    for (const auto& s : sources) {
        const FinanceEntry c = e.copyWith({}, bizChange(&FinanceEntry::Changes::source, QString::fromLatin1(s.source)));
        EXPECT_EQ(c.isRecurPlan(), s.plan) << s.source;
        EXPECT_EQ(c.isForecast(), s.forecast) << s.source;
    }
    const FinanceEntry copied = e.copyWith({QStringLiteral("r.png")}, bizChange(&FinanceEntry::Changes::date, QStringLiteral("2025-04-01")));
    EXPECT_EQ(copied.receipts, QStringList{QStringLiteral("r.png")});
    EXPECT_EQ(copied.date, QStringLiteral("2025-04-01"));
    EXPECT_EQ(copied.amount, e.amount);
    EXPECT_EQ(copied.memo, e.memo);
}

TEST_F(BizStore, SavingWithoutAnIdMakesAFinIdAndAReplaceSortsFirstOnItsDate) {
    // An empty id asks the store to make one, and saveEntry returns it. The caller needs that id
    // to find the row again.
    const QString a = store().saveEntry(entry({}, QStringLiteral("2025-01-10"), 1));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^fin-\\d{13}-[0-9a-f]{10}$")).match(a).hasMatch()) << a.toStdString();
    const QString b = store().saveEntry(entry({}, QStringLiteral("2025-01-10"), 2));
    store().saveEntry(entry({}, QStringLiteral("2025-01-11"), 3));
    ASSERT_EQ(store().entries().size(), 3);
    EXPECT_EQ(store().entries().at(0).date, QStringLiteral("2025-01-11")) << "newest date first";
    EXPECT_EQ(store().entries().at(1).id, b) << "the later save first among its date";

    // Works on a copy of the held entry, so the store's list changes only through saveEntry.
    FinanceEntry edited = *find(a);
    edited.amount = 7;
    edited.receipts = {QStringLiteral("rcpt_1_a.pdf")};
    EXPECT_EQ(store().saveEntry(edited), a);
    ASSERT_EQ(store().entries().size(), 3) << "the same id replaces the row";
    // Before the edit b stood ahead of a on this date. Replacing a counts as a new creation, so
    // the two change places even though the date is the same.
    EXPECT_EQ(store().entries().at(1).id, a) << "a replaced row is created anew";
    EXPECT_EQ(store().entries().at(1).amount, 7);
    EXPECT_EQ(store().entries().at(1).receipts, edited.receipts);

    store().deleteEntry(b);
    EXPECT_EQ(find(b), nullptr);
    // Four saves left three rows, as one was a replacement, and the delete took one more. Counting
    // in the table shows that the delete reached the database and not just the list.
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT COUNT(*) FROM finance_entries")).toInt(), 2);
}

// The gists a reader of every entry walks are those of the entries held, after every new list:
// a save, a replace, a delete and a switch of workspace.
TEST_F(BizStore, TheEntriesGistsAreThoseOfTheEntriesAfterEveryChange) {
    // Gists and entries run in parallel, so index i must mean the same entry in both. A failed
    // ASSERT leaves only this lambda; the test itself goes on with its next step.
    const auto expectGists = [this](const char* step) {
        SCOPED_TRACE(step);
        const auto& gists = store().entryGists();
        ASSERT_EQ(qsizetype(gists.size()), store().entries().size());
        for (qsizetype i = 0; i < store().entries().size(); ++i) {
            const FinanceEntry& e = store().entries().at(i);
            const BizRepository::EntryGist& g = gists[size_t(i)];
            SCOPED_TRACE(e.id.toStdString() + " " + e.date.toStdString());
            EXPECT_EQ(g.amount, e.amount);
            // The gist holds a position in gistCategories instead of the text. The position is
            // checked first, because reading past the end of that list would abort the run.
            ASSERT_LT(g.category, store().gistCategories().size());
            EXPECT_EQ(store().gistCategories().at(g.category), e.category);
            EXPECT_EQ(g.income, e.kind == QStringLiteral("income"));
            EXPECT_EQ(g.forecast, e.isForecast());
            // A gist has a valid day only for a real date of exactly ten characters.
            // "2026-03-07T08:30:00" is too long and "2026-3-05" too short. "not a date" and
            // "2026-02-30" have the right length but do not parse, and they give an invalid day as
            // well.
            const QDate day = QDate::fromString(e.date, QStringLiteral("yyyy-MM-dd"));
            EXPECT_EQ(g.day, e.date.size() == 10 ? day : QDate());
        }
    };
    struct Row {
        const char* id;
        const char* date;
        const char* kind;
        const char* category;
        const char* source;
    };
    // Kind "donation" must not count as income, and both sources "forecast" and "recur_plan" must
    // count as forecast. The dates mix valid, impossible and badly formed ones.
    const Row rows[] = {
        {"a", "2026-03-01", "expense", "fund", "manual"},       {"b", "2026-03-02", "income", "fund", "manual"},
        {"c", "2026-03-03", "expense", "기금", "forecast"},       {"d", "2026-03-04", "expense", "", "recur_plan"},
        {"e", "2026-03-07T08:30:00", "expense", "fund", "manual"}, {"f", "2026-02-30", "donation", "기금", "manual"},
        {"g", "2026-3-05", "expense", "other", "manual"},        {"h", "not a date", "expense", "fund", "manual"},
    };
    qint64 amount = 1;
    for (const Row& r : rows) {
        FinanceEntry e = entry(QString::fromUtf8(r.id), QString::fromUtf8(r.date), amount++);
        e.kind = QString::fromUtf8(r.kind);
        e.category = QString::fromUtf8(r.category);
        e.source = QString::fromUtf8(r.source);
        store().saveEntry(e);
    }
    expectGists("saved");
    // Eight entries share four distinct categories: "fund", "기금", "other" and the empty text,
    // which takes a place like the rest.
    ASSERT_EQ(store().gistCategories().size(), 4);
    ASSERT_TRUE(store().entryGists()[size_t(store().entries().indexOf(*find(QStringLiteral("a"))))].day.isValid());

    FinanceEntry edited = *find(QStringLiteral("a"));
    // Amount, kind, category and date change together, and the later date also moves the entry, so
    // gists kept from the old list would disagree in value and in position.
    edited.amount = 77;
    edited.kind = QStringLiteral("income");
    edited.category = QStringLiteral("new");
    edited.date = QStringLiteral("2026-04-01");
    store().saveEntry(edited);
    expectGists("replaced");
    store().deleteEntry(QStringLiteral("c"));
    expectGists("deleted");

    auto other = openFreshSessionDatabase();
    BizRepository::ensureTables(other->sql());
    store().reloadIfStale();
    expectGists("switched");
    // With no entries the loop in the lambda compares nothing, so this line states outright that
    // the old workspace's gists are gone.
    EXPECT_TRUE(store().entryGists().empty());
}

TEST_F(BizStore, NewIdsAreUniqueAndCarryTheirPrefix) {
    // A set drops duplicates, so a single repeated id would leave fewer than 200.
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) seen.insert(BizRepository::newId(QStringLiteral("facc")));
    EXPECT_EQ(seen.size(), 200);
    for (const QString& id : seen)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^facc-\\d{13}-[0-9a-f]{10}$")).match(id).hasMatch()) << id.toStdString();
}

TEST_F(BizStore, MovingOrDeletingAPostedOccurrenceRecordsItsDateOnce) {
    store().saveEntry(entry(QStringLiteral("o"), QStringLiteral("2025-01-01"), 10, QStringLiteral("weekly")));
    ASSERT_EQ(postedDates(QStringLiteral("o")).size(), 4);
    const QString id8 = BizRepository::occurrenceId(QStringLiteral("o"), QStringLiteral("2025-01-08"));
    // Changes the amount and keeps the date. The day is still covered by this row, so there is
    // nothing to skip.
    FinanceEntry same = *find(id8);
    same.amount = 11;
    store().saveEntry(same);
    EXPECT_EQ(store().setting(QStringLiteral("recur_skip_o")), QString()) << "the same date records nothing";

    // The row keeps its id but moves from 2025-01-08 to 2025-01-09. Without a record of the old
    // day, the next posting would find it empty and fill it again.
    store().saveEntry(same.copyWith({}, bizChange(&FinanceEntry::Changes::date, QStringLiteral("2025-01-09"))));
    EXPECT_EQ(store()._recurSkips(QStringLiteral("o")), QStringList{QStringLiteral("2025-01-08")});
    EXPECT_EQ(postedDates(QStringLiteral("o")),
              (QStringList{QStringLiteral("2025-01-09"), QStringLiteral("2025-01-15"), QStringLiteral("2025-01-22"),
                           QStringLiteral("2025-01-29")}))
        << "the old date stays away";

    store().deleteEntry(BizRepository::occurrenceId(QStringLiteral("o"), QStringLiteral("2025-01-15")));
    // This row has stood at 2025-01-09 since the move, so that is the day recorded now, after
    // 2025-01-15. The list follows the order of events, not the calendar.
    store().deleteEntry(id8);
    EXPECT_EQ(store().setting(QStringLiteral("recur_skip_o")), QStringLiteral("[\"2025-01-08\",\"2025-01-15\",\"2025-01-09\"]"))
        << "in the order recorded; the moved row is deleted at its new date";
    EXPECT_EQ(postedDates(QStringLiteral("o")), (QStringList{QStringLiteral("2025-01-22"), QStringLiteral("2025-01-29")}));
    // The value the store holds and the one in the table must agree, or the skipped days would
    // come back after a restart.
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT value FROM biz_settings WHERE key = 'recur_skip_o'")).toString(),
              store().setting(QStringLiteral("recur_skip_o")));
}

TEST_F(BizStore, TheStoreFollowsAWorkspaceSwitchOnceLoaded) {
    store().saveEntry(entry(QStringLiteral("first"), QStringLiteral("2025-01-01")));
    auto other = openFreshSessionDatabase();
    BizRepository::ensureTables(other->sql());
    // Written straight into the second database, so the store can know of this row and the
    // currency only by reading that workspace.
    other->sql().exec(QStringLiteral("INSERT INTO finance_entries (id, date) VALUES ('second', '2025-01-02')"));
    other->sql().exec(QStringLiteral("INSERT INTO biz_settings (key, value) VALUES ('currency', 'KRW')"));

    const WorkspaceParticipant* participant = nullptr;
    // The store's participant is found by its registered name, so changing that name breaks this
    // lookup.
    for (const WorkspaceParticipant& p : WorkspaceParticipants::instance().participants())
        if (p.name == QLatin1String("finance store")) participant = &p;
    ASSERT_NE(participant, nullptr);
    EXPECT_EQ(participant->when, WorkspaceParticipant::When::AfterSwitch);

    QSignalSpy changed(&store(), &BizRepository::changed);
    // Calls the participant's bind directly, as a switch would. One call must replace both entries
    // and settings and send a single notification.
    participant->bind(*other);
    ASSERT_EQ(changed.count(), 1);
    ASSERT_EQ(store().entries().size(), 1);
    EXPECT_EQ(store().entries().at(0).id, QStringLiteral("second"));
    EXPECT_EQ(store().currency(), QStringLiteral("KRW"));

    participant->bind(*other);
    EXPECT_EQ(changed.count(), 1) << "a notification that keeps the workspace reloads nothing";
    // Returns the session to the fixture's database before the handle to the second one goes out
    // of scope.
    setSessionDatabase(db);
}

TEST_F(BizStore, ASaveDuringAReloadReachesTheListsOfThatReload) {
    QSignalSpy changed(&store(), &BizRepository::changed);
    int nested = 0;
    // The hook runs in the middle of a reload, when a save would otherwise be missed by lists
    // already read or start a reload inside the first.
    store().setDuringReloadForTests([&] {
        ++nested;
        store().saveEntry(entry(QStringLiteral("during"), QStringLiteral("2025-01-05")));
    });
    store().reload();
    // The hook ran once although the reload made a second round. Running in each round, it would
    // save again and ask for yet another.
    EXPECT_EQ(nested, 1);
    EXPECT_NE(find(QStringLiteral("during")), nullptr) << "the running reload went round again";
    EXPECT_EQ(changed.count(), 1) << "no second, overlapping reload";
}

TEST_F(BizStore, AFailedReloadKeepsTheListsAndStillNotifies) {
    store().saveEntry(entry(QStringLiteral("kept"), QStringLiteral("2025-01-05")));
    // Without a session database the reload has nothing to read and fails. The lists from before
    // must survive that, and listeners still get their signal.
    setSessionDatabase(nullptr);
    QSignalSpy changed(&store(), &BizRepository::changed);
    store().reload();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_NE(find(QStringLiteral("kept")), nullptr);
    EXPECT_TRUE(store().loaded());
    setSessionDatabase(db);
}

TEST_F(BizStore, SettingsAreWrittenAndNotifiedWithoutAReload) {
    EXPECT_EQ(store().setting(QStringLiteral("absent")), QString());
    // A row written behind the store's back shows only after a reload, so a reload would be seen.
    sql().exec(QStringLiteral("INSERT INTO finance_entries (id, date) VALUES ('behind', '2025-01-01')"));
    QSignalSpy changed(&store(), &BizRepository::changed);
    // A setting is written to the table and to the held values in one call, and listeners hear of
    // it once.
    store().setSetting(QStringLiteral("currency"), QStringLiteral("eur"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store().currency(), QStringLiteral("eur")) << "kept as stored";
    // The row is in the table but not in the list, which shows that setSetting notified without
    // reading the entries again.
    EXPECT_EQ(find(QStringLiteral("behind")), nullptr);
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT value FROM biz_settings WHERE key = 'currency'")).toString(),
              QStringLiteral("eur"));
}

TEST_F(BizStore, CampaignsAndChannelsAreReadAndFoundById) {
    sql().exec(QStringLiteral("INSERT INTO mkt_campaigns (id, name, start_date) VALUES ('c1', 'Spring', '2025-01-01'), "
                              "('c2', 'Autumn', '2025-06-01')"));
    sql().exec(QStringLiteral("INSERT INTO mkt_channels (id, kind, platform, handle) VALUES ('h1', 'sns', 'X', '@tavir'), "
                              "('h2', 'sns', '', '@only'), ('h3', 'mail', 'List', '')"));
    store().reload();
    ASSERT_EQ(store().campaigns().size(), 2);
    EXPECT_EQ(store().campaigns().at(0).id, QStringLiteral("c2")) << "latest start first";
    EXPECT_EQ(store().campaignById(QStringLiteral("c1"))->name, QStringLiteral("Spring"));
    EXPECT_FALSE(store().campaignById(QStringLiteral("none")).has_value());
    // A label joins platform and handle with a middle dot. If one of them is empty, the other
    // stands alone without the dot.
    const struct {
        const char* id;
        const char* label;
    } labels[] = {{"h1", "X · @tavir"}, {"h2", "@only"}, {"h3", "List"}};
    for (const auto& l : labels) {
        const auto channel = store().channelById(QString::fromLatin1(l.id));
        // Stops here when the id is unknown, since reading through an empty optional is undefined.
        ASSERT_TRUE(channel.has_value()) << l.id;
        // The middle dot takes two bytes in UTF-8, so reading the literal as Latin-1 would give
        // two wrong characters.
        EXPECT_EQ(channel->label(), QString::fromUtf8(l.label));
    }
    EXPECT_FALSE(store().channelById(QStringLiteral("none")).has_value());
}

} // namespace
} // namespace zelvora::test
