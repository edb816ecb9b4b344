/*
 * Checks the functions that keep a user's term dictionaries: a parser for pasted text, a key-value
 * layer over two stores, a registry of dictionaries per language and the entries of each
 * dictionary. The fixture gives each test new in-memory preferences and a new in-memory database,
 * while the synced store is a singleton that takes part once bindStore() has run. Many checks
 * write raw text under a literal key and read it through the typed functions, or the other way
 * round, so the key names and the JSON layout are fixed along with the behaviour. The parser cases
 * need neither store and run from a table.
 */
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/glossary/user_term_dict.h"

#include "support/qstring_print.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <memory>

using namespace zelvora;

namespace {
class UserTermDictTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The preferences are one shared instance, so each test installs a new one; keys such as
        // k1 would otherwise leak from one test into the next.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        _db = std::make_unique<AppDatabase>(Database::openInMemory());
    }
    // Kept out of SetUp() because one test needs the store unbound at its start and binds it
    // halfway through.
    void bindStore() { ListDbSyncService::instance().ensureTableAndReload(*_db); }
    Preferences& prefs() { return Preferences::instance(); }
    ListDbSyncService& store() { return ListDbSyncService::instance(); }

    std::unique_ptr<AppDatabase> _db;
};

struct BulkCase {
    const char* name;
    QString text;
    QList<RewriteEntry> entries;
};
// GoogleTest finds this overload through the argument's namespace and prints the case name on a
// failure instead of the raw bytes.
void PrintTo(const BulkCase& c, std::ostream* os) {
    *os << c.name;
}

// Category and note stay empty, since a pasted line carries just the two sides.
RewriteEntry pair(const char* from, const char* to) {
    return {QString::fromUtf8(from), QString::fromUtf8(to), {}, {}};
}

class ParseTermBulk : public ::testing::TestWithParam<BulkCase> {};

TEST_P(ParseTermBulk, SplitsEachLineAtItsFirstSeparator) {
    EXPECT_EQ(parseTermBulk(GetParam().text), GetParam().entries);
}

// The cut falls at whichever of the arrow, >, tab or comma comes first, and later ones stay in the
// target: in a>b,c the > is at index 1 and the comma at index 3, so the pair is a and b,c. With
// nothing before the separator the line yields no entry; with nothing after it the source becomes
// its own target.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseTermBulk,
    ::testing::Values(BulkCase{"Arrow", QStringLiteral("a→b"), {pair("a", "b")}},
                      BulkCase{"GreaterWithSpaces", QStringLiteral("  a > b  "), {pair("a", "b")}},
                      BulkCase{"Tab", QStringLiteral("a\tb"), {pair("a", "b")}},
                      BulkCase{"Comma", QStringLiteral("a,b"), {pair("a", "b")}},
                      BulkCase{"EarliestSeparatorWins", QStringLiteral("a>b,c"), {pair("a", "b,c")}},
                      BulkCase{"CommaBeforeArrow", QStringLiteral("a,b>c"), {pair("a", "b>c")}},
                      BulkCase{"NoSeparatorGivesItselfBack", QStringLiteral("x"), {pair("x", "x")}},
                      BulkCase{"EmptyTargetGivesItselfBack", QStringLiteral("x>"), {pair("x", "x")}},
                      BulkCase{"LeadingSeparatorIsSkipped", QStringLiteral(">b\n,c"), {}},
                      BulkCase{"BlankLinesAndDuplicatesKeepOrder",
                               QStringLiteral("매일마다>날마다\n\n   \n책자>책\n책자>책\n"),
                               {pair("매일마다", "날마다"), pair("책자", "책"), pair("책자", "책")}},
                      BulkCase{"ByteOrderMarkAndCarriageReturnAreTrimmed",
                               QStringLiteral("\uFEFF해변가>바닷가\r\n"),
                               {pair("해변가", "바닷가")}}),
    [](const ::testing::TestParamInfo<BulkCase>& info) { return std::string(info.param.name); });
} // namespace

TEST_F(UserTermDictTest, StoredTextWinsAndAPreferenceValueMovesIntoTheSyncedStore) {
    bindStore();
    prefs().setString(QStringLiteral("k1"), QStringLiteral("old"));
    // The read itself does the move: the synced store has nothing under k1 yet, so the preference
    // value is returned, written to the store and taken out of the preferences.
    EXPECT_EQ(_dictGet(prefs(), QStringLiteral("k1")), QStringLiteral("old"));
    EXPECT_FALSE(prefs().contains(QStringLiteral("k1")));
    EXPECT_EQ(store().get(QStringLiteral("k1")), QStringLiteral("old"));

    // A non-empty synced value wins over the preferences.
    prefs().setString(QStringLiteral("k1"), QStringLiteral("stale"));
    EXPECT_EQ(_dictGet(prefs(), QStringLiteral("k1")), QStringLiteral("old"));

    // An empty synced text gives way to a preference value.
    store().put(QStringLiteral("k2"), QString());
    prefs().setString(QStringLiteral("k2"), QStringLiteral("moved"));
    EXPECT_EQ(_dictGet(prefs(), QStringLiteral("k2")), QStringLiteral("moved"));
    EXPECT_EQ(store().get(QStringLiteral("k2")), QStringLiteral("moved"));

    // Without any value, the synced store's answer stands.
    EXPECT_EQ(_dictGet(prefs(), QStringLiteral("missing")), std::nullopt);
    store().put(QStringLiteral("empty"), QString());
    // An empty text and an absent key stay distinct: the first comes back as an empty string, the
    // second as nullopt.
    EXPECT_EQ(_dictGet(prefs(), QStringLiteral("empty")), QString());

    // A write has to leave no copy of k1 in the preferences, where "stale" was put above. A
    // leftover would move back in as soon as the synced text became empty.
    _dictPut(prefs(), QStringLiteral("k1"), QStringLiteral("new"));
    EXPECT_EQ(store().get(QStringLiteral("k1")), QStringLiteral("new"));
    EXPECT_FALSE(prefs().contains(QStringLiteral("k1")));
}

TEST_F(UserTermDictTest, WithoutABoundStoreValuesStayInThePreferences) {
    // The store is shared by the whole process, so the precondition is asserted: with a database
    // still bound, the reads below would turn into moves.
    ASSERT_FALSE(store().isReady());
    prefs().setString(QStringLiteral("k"), QStringLiteral("kept"));
    EXPECT_EQ(_dictGet(prefs(), QStringLiteral("k")), QStringLiteral("kept"));
    // With no store to take the value, the read must leave it where it is, or the text would be
    // lost.
    EXPECT_EQ(prefs().getString(QStringLiteral("k")), QStringLiteral("kept"));

    _dictPut(prefs(), QStringLiteral("w"), QStringLiteral("written"));
    EXPECT_EQ(prefs().getString(QStringLiteral("w")), QStringLiteral("written"));

    // Once a workspace is bound the kept value moves over.
    bindStore();
    EXPECT_EQ(_dictGet(prefs(), QStringLiteral("w")), QStringLiteral("written"));
    EXPECT_EQ(store().get(QStringLiteral("w")), QStringLiteral("written"));
    EXPECT_FALSE(prefs().contains(QStringLiteral("w")));
}

TEST_F(UserTermDictTest, RegistryListsBuiltinsFirstAndSkipsUnusableMembers) {
    bindStore();
    // The language code ends the key, which gives each language a registry of its own.
    const QString key = _userTermRegKey(QStringLiteral("ko"));
    EXPECT_EQ(key, QStringLiteral("userterm_dicts_v1_ko"));

    const QStringList builtinIds{QStringLiteral("default"), QStringLiteral("josa"), QStringLiteral("auto")};
    auto ids = [](const QList<UserTermDict>& dicts) {
        QStringList out;
        for (const auto& d : dicts)
            out << d.id;
        return out;
    };
    // None of these texts holds a usable member: nothing at all, broken JSON, an object instead of
    // an array, an empty array, and members whose id is empty or absent. The built-ins are listed
    // all the same.
    for (const QString& stored : {QString(), QStringLiteral("not json"), QStringLiteral("{}"),
                                  QStringLiteral("[]"), QStringLiteral(R"([{"id":""},{"name":"x"}])")}) {
        store().put(key, stored);
        EXPECT_EQ(ids(listUserTermDicts(QStringLiteral("ko"))), builtinIds) << stored.toStdString();
    }

    // Two of the four members survive. The bare string is no object and josa repeats a built-in
    // id, so both are dropped; the number 7 becomes the id text "7". Behind the three built-ins,
    // d1 lands at index 3 and 7 at index 4.
    store().put(key,
                QStringLiteral(
                    R"([{"id":"d1","name":"  "},"text",{"id":"josa","name":"x"},{"id":7,"name":"숫자"}])"));
    // The UI language and the dictionary language differ on purpose: the built-in label comes out
    // in English, while the fallback for the blank name of d1 is Korean.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    const auto dicts = listUserTermDicts(QStringLiteral("ko"));
    const QStringList expectedIds = builtinIds + QStringList{QStringLiteral("d1"), QStringLiteral("7")};
    ASSERT_EQ(ids(dicts), expectedIds);
    EXPECT_EQ(dicts[0].name, QStringLiteral("User term dictionary"));
    EXPECT_EQ(dicts[3].name, QStringLiteral("용어 사전"));
    EXPECT_EQ(dicts[4].name, QStringLiteral("숫자"));
}

TEST_F(UserTermDictTest, BuiltinLabelsFollowTheUiLanguage) {
    struct Case {
        const char* lang;
        QStringList labels;
    };
    const Case cases[] = {
        {"ko",
         {QStringLiteral("사용자 용어 사전"), QStringLiteral("조사 변경 사전"), QStringLiteral("자동 등록")}},
        {"en",
         {QStringLiteral("User term dictionary"), QStringLiteral("Particle change dictionary"),
          QStringLiteral("Auto-registered")}},
    };
    for (const Case& c : cases) {
        // Only the UI language changes between the rows; the dictionary language passed below
        // stays ko.
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        QStringList labels;
        for (const auto& d : listUserTermDicts(QStringLiteral("ko")))
            labels << d.name;
        EXPECT_EQ(labels, c.labels) << c.lang;
    }
    // For an id that is not built in, one function reports that there is no label and the other
    // falls back to the id itself.
    EXPECT_EQ(builtinTermDictLabelOrNull(QStringLiteral("d123")), std::nullopt);
    EXPECT_EQ(builtinTermDictLabel(QStringLiteral("d123")), QStringLiteral("d123"));
}

TEST_F(UserTermDictTest, CreateAppendsToTheRegistryWithAMillisecondId) {
    bindStore();
    // Taken before the first creation, so the number behind the d, in milliseconds since the
    // epoch, cannot be smaller.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const UserTermDict a = createUserTermDict(QStringLiteral("ko"), QStringLiteral("  바른말  "));
    const UserTermDict blank = createUserTermDict(QStringLiteral("ko"), QStringLiteral(" "));
    EXPECT_EQ(a.name, QStringLiteral("바른말"));
    EXPECT_EQ(blank.name, QStringLiteral("새 용어 사전"));
    ASSERT_TRUE(a.id.startsWith(QLatin1Char('d')));
    EXPECT_GE(a.id.mid(1).toLongLong(), before);

    const auto dicts = listUserTermDicts(QStringLiteral("ko"));
    // Three built-ins plus the two just created, which follow in the order of their creation.
    ASSERT_EQ(dicts.size(), 5);
    EXPECT_EQ(dicts[3], a);
    EXPECT_EQ(dicts[4], blank);
    // Built-ins never reach the stored registry; other languages are apart.
    EXPECT_FALSE(store().get(QStringLiteral("userterm_dicts_v1_ko"))->contains(QStringLiteral("default")));
    EXPECT_EQ(listUserTermDicts(QStringLiteral("en")).size(), 3);
}

TEST_F(UserTermDictTest, EntriesRoundTripInTheStoredForm) {
    bindStore();
    saveUserTermEntries(
        {{QStringLiteral("a"), QStringLiteral("b"), QString(), QString()},
         {QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("분류"), QStringLiteral(" note ")}},
        QStringLiteral("d5"), QStringLiteral("ko"));
    // Empty category and note are left out of the JSON, and a note keeps its outer spaces. The key
    // joins the language and the dictionary id with two underscores.
    EXPECT_EQ(
        store().get(QStringLiteral("userterm_entries_v1_ko__d5")),
        QStringLiteral(R"([{"from":"a","to":"b"},{"from":"c","to":"d","category":"분류","note":" note "}])"));
    saveUserTermEntries({{QStringLiteral("x"), QStringLiteral("y"), {}, {}}}, QStringLiteral("default"),
                        QStringLiteral("ko"));
    // The default dictionary is the exception: its key ends at the language and carries no id.
    EXPECT_TRUE(store().get(QStringLiteral("userterm_entries_v1_ko")).has_value());

    const auto entries = loadUserTermEntries(QStringLiteral("d5"), QStringLiteral("ko"));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1].note, QStringLiteral(" note "));

    // One of four members is usable. A blank source, the bare 5 and the member without a source
    // are dropped; " p " is trimmed to p, and the number 3 is read as the text "3".
    store().put(QStringLiteral("userterm_entries_v1_ko__d6"),
                QStringLiteral(R"([{"from":"  "},{"from":" p ","to":3},5,{"to":"q"}])"));
    const auto loose = loadUserTermEntries(QStringLiteral("d6"), QStringLiteral("ko"));
    ASSERT_EQ(loose.size(), 1);
    EXPECT_EQ(loose[0], (RewriteEntry{QStringLiteral("p"), QStringLiteral("3"), {}, {}}));

    // A single object at the top level is not taken as a list of one; it gives no entries.
    store().put(QStringLiteral("userterm_entries_v1_ko__d7"), QStringLiteral("{\"from\":\"a\"}"));
    EXPECT_TRUE(loadUserTermEntries(QStringLiteral("d7"), QStringLiteral("ko")).isEmpty());
}
