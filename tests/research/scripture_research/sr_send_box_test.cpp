/*
 * Tests the box of sent research items: the form of one record, then adding, removing, loading and
 * merging. The box keeps its records in two places, the preferences and the synchronised list
 * table, and most tests change one or both behind its back and check what the next load or save
 * makes of them. The box is shared by the whole process, so the fixture resets it around each test
 * and gives it a preferences store whose reads can fail. Ids are compared in order because the box
 * lists its newest record first.
 */
#include "sr_fixture.h"

#include "platform/preferences.h"
#include "services/research/grid/sr_send_box.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <QSignalSpy>

using namespace zelvora;
using namespace zelvora::test::sr;

namespace {

using Json = nlohmann::ordered_json;

// A preferences store that can be made to fail its reads.
class FlakyPreferences : public MemoryPreferences {
  public:
    // Can be switched during a test; the stored values stay, so clearing it brings the same data
    // back.
    bool failing = false;
    std::optional<QVariant> raw(const QString& key) const override {
        if (failing) throw std::runtime_error("store not answering");
        return MemoryPreferences::raw(key);
    }
};

// The id also serves as the paragraph number, and the English text has outer spaces on purpose.
// The time is given as text, so a test can fix the order of its items.
SrSentItem item(const QString& id, const QString& at, const QStringList& people = {}) {
    return SrSentItem::make(id, QStringLiteral("Genesis"), QStringLiteral("1"), id, QStringLiteral(" en "),
                            QStringLiteral("ko"), QString(), QString(), people, parseIsoTime(at));
}

class SendBox : public ScriptureFixture {
  protected:
    void SetUp() override {
        ScriptureFixture::SetUp();
        auto p = std::make_unique<FlakyPreferences>();
        // Ownership moves to the global preferences on the next line; this plain pointer stays
        // usable until TearDown replaces that instance.
        prefs = p.get();
        Preferences::setInstance(std::move(p));
        box().resetForTests();
    }
    void TearDown() override {
        // The box forgets its state before its preferences store is taken away, so nothing read
        // here reaches the next test.
        box().resetForTests();
        Preferences::setInstance(nullptr);
        ScriptureFixture::TearDown();
    }
    static SrSendBox& box() { return srSendBox(); }
    QStringList ids() const {
        QStringList out;
        for (const SrSentItem& i : box().items()) out << i.id;
        return out;
    }
    QStringList storedIds(const std::optional<QString>& text) const {
        QStringList out;
        for (const Json& e : JsonText::parse(text.value_or(QString()))) out << JsonText::field(e, "id");
        return out;
    }
    std::optional<QString> inPrefs() const { return prefs->getString(SrSendBox::key); }
    std::optional<QString> inList() const { return listDbSyncService().get(SrSendBox::key); }
    // Builds a stored text that is already newest first: the days count down from the 9th, so
    // {"s1", "s2"} is dated 2025-01-09 and 2025-01-08. It works for up to nine ids, since a tenth
    // would get day 00.
    static QString stored(const QStringList& ids) {
        Json a = Json::array();
        int n = 0;
        for (const QString& id : ids)
            a.push_back(item(id, QStringLiteral("2025-01-0%1T10:00:00.000").arg(9 - n++)).toJson());
        return JsonText::dump(a);
    }

    FlakyPreferences* prefs = nullptr;
};

TEST(SrSentItem, TitleFullTextAndJsonForms) {
    struct Case {
        const char* label;
        SrSentItem item;
        QString title, fullText;
    };
    // The texts are trimmed and blank ones left out. People follow after an empty line, joined by
    // a middle dot, and a meaning gets its own heading. With no texts before it, the heading
    // starts the result without empty lines.
    const std::vector<Case> cases = {
        {"texts only", SrSentItem::make("p", "Gen", "1", "3", " In it \n", " 안에 ", " ", "", {}), "Gen · § 3",
         "In it\n안에"},
        {"people, no meaning", SrSentItem::make("p", "", "1", "4", "E", "", "", "", {"A (x)", "B"}), " · § 4",
         "E\n\nA (x) · B"},
        {"blank texts start with the meaning", SrSentItem::make("p", "B", "", "", " ", "", " m ", "뜻", {}), "B · § ",
         "Contextual Meaning\nm\n뜻"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.item.title(), c.title) << c.label;
        EXPECT_EQ(c.item.fullText(), c.fullText) << c.label;
    }

    const SrSentItem round = item(QStringLiteral("pA"), QStringLiteral("2025-03-04T05:06:07.089"), {"x"});
    const Json j = round.toJson();
    QStringList keys;
    // The JSON type keeps the order of insertion, so this compares the order of the written
    // members as well as their names.
    for (auto it = j.begin(); it != j.end(); ++it) keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, (QStringList{"id", "book", "ch", "num", "en", "ko", "meaningEn", "meaningKo", "people", "at"}));
    EXPECT_EQ(JsonText::field(j, "at"), QStringLiteral("2025-03-04T05:06:07.089"));
    EXPECT_EQ(SrSentItem::fromJson(j), round);

    const QDateTime before = QDateTime::currentDateTime();
    // Single values are read leniently: the number 7 becomes the text "7", and a null among the
    // people becomes "null". The structure is strict: people that are not a list, or a record that
    // is not an object, throw.
    const SrSentItem odd = SrSentItem::fromJson(Json::parse(R"({"id":7,"people":["a",2,null],"at":"soon","ko":null})"));
    EXPECT_EQ(odd.id, QStringLiteral("7"));
    EXPECT_EQ(odd.people, (QStringList{"a", "2", "null"}));
    EXPECT_GE(odd.at, before) << "an unreadable time is the time of loading";
    EXPECT_THROW(SrSentItem::fromJson(Json::parse(R"({"people":"a"})")), std::invalid_argument);
    EXPECT_THROW(SrSentItem::fromJson(Json::array()), std::invalid_argument);
}

TEST_F(SendBox, AddKeepsNewestFirstAndRefusesAnIdTwice) {
    QSignalSpy changed(&box(), &SrSendBox::changed);
    EXPECT_TRUE(box().add(item("a", "2025-01-01T00:00:00.000")));
    EXPECT_TRUE(box().add(item("b", "2025-01-02T00:00:00.000")));
    EXPECT_EQ(ids(), (QStringList{"b", "a"}));
    EXPECT_EQ(storedIds(inPrefs()), (QStringList{"b", "a"}));
    EXPECT_EQ(inList(), inPrefs());
    const auto before = inPrefs();
    // The count so far is the baseline: a refused add must leave it as it is, and the removal of
    // an absent id must raise it by one.
    const int told = changed.count();
    EXPECT_FALSE(box().add(item("a", "2025-01-03T00:00:00.000")));
    EXPECT_EQ(changed.count(), told) << "a refused add tells nobody";
    EXPECT_EQ(inPrefs(), before);

    box().remove(QStringLiteral("absent"));
    EXPECT_EQ(changed.count(), told + 1) << "removing an absent id still saves";
    box().remove(QStringLiteral("b"));
    EXPECT_EQ(storedIds(inList()), QStringList{"a"});
    box().clear();
    // Clearing stores an empty list instead of deleting the key, so the preferences still have an
    // answer at the next load.
    EXPECT_EQ(inPrefs(), QStringLiteral("[]"));

    // jq reads the stored box as the other readers do.
    box().add(item("c", "2025-05-06T07:08:09.010", {"P"}));
    const QString file = scratch(QStringLiteral("box.json"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(inList()->toUtf8());
    f.close();
    QProcess jq;
    // Prints two raw lines, the member names in stored order and then the time, so an independent
    // parser confirms both. The program jq has to be installed, or the wait below fails.
    jq.start(QStringLiteral("jq"), {QStringLiteral("-r"), QStringLiteral(".[0] | (keys_unsorted | join(\",\")), .at"), file});
    ASSERT_TRUE(jq.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(jq.readAllStandardOutput()),
              QStringLiteral("id,book,ch,num,en,ko,meaningEn,meaningKo,people,at\n2025-05-06T07:08:09.010\n"));
}

TEST_F(SendBox, LoadPrefersThePreferencesCopyAndSkipsOddRecords) {
    // The expected ids are in box order, and told says whether the first load emits the changed
    // signal.
    struct Case {
        const char* label;
        std::optional<QString> prefsText, listText;
        QStringList expected;
        bool told;
    };
    // Of the five elements the number, the string and the record whose people are not a list are
    // dropped. x1 and x3 remain, so one unreadable element does not cost the others.
    const QString odd = QStringLiteral(R"([{"id":"x1"},5,{"id":"x2","people":"no list"},"t",{"id":"x3","people":["a",1]}])");
    const std::vector<Case> cases = {
        {"preferences win", stored({"p1"}), stored({"l1", "l2"}), {"p1"}, true},
        {"list store when preferences lack the key", std::nullopt, stored({"l1", "l2"}), {"l1", "l2"}, true},
        {"an empty text", QString(), stored({"l1"}), {}, false},
        {"an empty array", QStringLiteral("[]"), std::nullopt, {}, true},
        {"a repeated id once", stored({"d", "d"}), std::nullopt, {"d"}, true},
        {"odd elements are skipped, the others load", odd, std::nullopt, {"x1", "x3"}, true},
    };
    for (const Case& c : cases) {
        // Makes the box unread again; without it the load would do nothing, as the second load in
        // each round shows.
        box().resetForTests();
        prefs->remove(SrSendBox::key);
        if (c.prefsText) prefs->setString(SrSendBox::key, *c.prefsText);
        listDbSyncService().put(SrSendBox::key, c.listText.value_or(QString()));
        QSignalSpy changed(&box(), &SrSendBox::changed);
        box().load();
        EXPECT_EQ(ids(), c.expected) << c.label;
        EXPECT_EQ(changed.count(), c.told ? 1 : 0) << c.label;
        box().load();
        EXPECT_EQ(changed.count(), c.told ? 1 : 0) << c.label << ": read once";
    }
    // Relies on the list with odd elements being the last case, because the box still holds its x1
    // and x3 here.
    ASSERT_EQ(box().items().size(), 2);
    EXPECT_EQ(box().items()[1].people, (QStringList{"a", "1"})) << "mixed people";
}

TEST_F(SendBox, AStoredTextThatDoesNotDecodeIsKeptAside) {
    // One text is broken JSON; the other is valid JSON but an object where a list is needed. Both
    // count as undecodable.
    for (const QString& bad : {QStringLiteral("{not json"), QStringLiteral(R"({"id":"obj"})")}) {
        box().resetForTests();
        prefs->setString(SrSendBox::key, bad);
        box().load();
        EXPECT_TRUE(box().items().isEmpty());
        // This add saves over the main key, so the unreadable text must be found under the
        // separate key afterwards.
        box().add(item("n", "2025-01-01T00:00:00.000"));
        EXPECT_EQ(prefs->getString(SrSendBox::badKey), bad);
        EXPECT_EQ(storedIds(inPrefs()), QStringList{"n"});
    }
}

TEST_F(SendBox, AFailedReadNeverShortensTheBox) {
    // The preferences store does not answer at the load.
    prefs->setString(SrSendBox::key, stored({"s1", "s2"}));
    // From here the box cannot know what is stored. The added n1 stays in memory, since saving it
    // alone would replace s1 and s2.
    prefs->failing = true;
    box().load();
    EXPECT_TRUE(box().items().isEmpty());
    box().add(item("n1", "2025-02-01T00:00:00.000"));
    // Has to come before the check, which reads through the same store.
    prefs->failing = false;
    EXPECT_EQ(storedIds(inPrefs()), (QStringList{"s1", "s2"})) << "nothing written while unread";
    // This add can read the store again, so it merges first and then saves: n2 and n1 from
    // February stand before the stored s1 and s2 from January.
    box().add(item("n2", "2025-02-02T00:00:00.000"));
    EXPECT_EQ(storedIds(inPrefs()), (QStringList{"n2", "n1", "s1", "s2"}));
    EXPECT_EQ(inList(), inPrefs());

    // The list store does not answer: its table lost the value column.
    box().resetForTests();
    // Without the preferences key the box depends on the list table, which the next statements
    // make unreadable.
    prefs->remove(SrSendBox::key);
    const QString there = stored({"l1"});
    db->sql().exec("DROP TABLE app_lists");
    db->sql().exec("CREATE TABLE app_lists (k TEXT PRIMARY KEY)");
    box().load();
    box().add(item("n3", "2025-02-03T00:00:00.000"));
    // The preferences themselves answer here, yet nothing may be written to them while the other
    // store is unread.
    EXPECT_FALSE(inPrefs().has_value());
    db->sql().exec("DROP TABLE app_lists");
    db->sql().exec("CREATE TABLE app_lists (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL, d TEXT NOT NULL DEFAULT '')");
    // Written with plain SQL, so that l1 appears in the table without the box or the list service
    // taking part.
    db->sql().exec("INSERT INTO app_lists (k, v) VALUES (?, ?)", {SrSendBox::key, there});
    box().add(item("n4", "2025-02-04T00:00:00.000"));
    EXPECT_EQ(storedIds(inList()), (QStringList{"n4", "n3", "l1"}));
}

TEST_F(SendBox, AnotherDevicesRecordsStay) {
    prefs->setString(SrSendBox::key, stored({"a", "gone"}));
    box().load();
    // The removal has to be remembered beyond this save, because the same record comes back below
    // in the other copy.
    box().remove(QStringLiteral("gone"));
    // Another device's copy arrives in the list store: a newer record, and the one removed here.
    Json theirs = Json::array();
    theirs.push_back(item("b", "2030-01-01T00:00:00.000").toJson());
    // Carries the same id and time that stored() gave the local record, so just the remembered
    // removal can keep it out.
    theirs.push_back(item("gone", "2025-01-08T10:00:00.000").toJson());
    theirs.push_back(item("old", "2000-01-01T00:00:00.000").toJson());
    listDbSyncService().put(SrSendBox::key, JsonText::dump(theirs));
    box().add(item("c", "2026-01-01T00:00:00.000"));
    // The merged box is ordered by time and not by origin: 2030, 2026, 2025, then 2000. Both
    // stores must end up with this same list.
    EXPECT_EQ(ids(), (QStringList{"b", "c", "a", "old"}));
    EXPECT_EQ(storedIds(inList()), ids());
    EXPECT_EQ(storedIds(inPrefs()), ids());
}

// However a stored record looks (as this program writes it, with other escapes, other members or
// their order, other types, another form of time), a save stores, as text, what the items'
// records write: byte for byte what writing every item anew stores.
TEST_F(SendBox, ASaveStoresWhatTheItemsRecordsWriteByteForByte) {
    // The day is padded to two digits, and the records below count down from 20, so the list is
    // newest first as the box keeps it.
    const auto record = [](const char* id, int day) {
        return item(QString::fromUtf8(id), QStringLiteral("2025-01-%1T10:00:00.000").arg(day, 2, 10, QChar(u'0')), {"P (x)"})
            .toJson();
    };
    Json records = Json::array();
    records.push_back(record("as written", 20));
    Json escaped = record("texts to escape", 19);
    escaped["en"] = "line\nbreak \"quoted\" \\ \u00e9 \ud55c \u0001 \u2028";
    records.push_back(escaped);
    // The book before the id, the rest in place.
    const Json inOrder = record("reordered", 18);
    Json reordered = Json::object();
    // Setting the book first fixes its place, because members keep the order in which they were
    // inserted; the loop then adds the others.
    reordered["book"] = inOrder["book"];
    for (auto it = inOrder.begin(); it != inOrder.end(); ++it)
        if (it.key() != "book") reordered[it.key()] = it.value();
    records.push_back(reordered);
    Json extra = record("another member", 17);
    extra["note"] = "not written again";
    records.push_back(extra);
    Json number = record("a number", 16);
    // A number where the box writes text, so the saved form has to become "3" in quotation marks.
    number["num"] = 3;
    records.push_back(number);
    Json people = record("a person that is a number", 15);
    people["people"] = Json::array({"a", 2});
    records.push_back(people);
    Json utc = record("a time in UTC", 14);
    utc["at"] = "2025-01-14T10:00:00Z";
    records.push_back(utc);
    Json seconds = record("a time without milliseconds", 13);
    seconds["at"] = "2025-01-13T10:00:00";
    records.push_back(seconds);
    Json nullText = record("a null text", 12);
    nullText["ko"] = nullptr;
    records.push_back(nullText);
    // Escapes this program never writes.
    QString text = JsonText::dump(records);
    // Takes off the closing bracket so that a record typed by hand can be added as raw text;
    // building it through the JSON type would lose its unusual escapes.
    text.chop(1);
    text += QStringLiteral(R"(,{"id":"other escapes","book":"B","ch":"1","num":"2","en":"caf\u00e9 \/ \ud55c","ko":"",)"
                           R"("meaningEn":"","meaningKo":"","people":[],"at":"2025-01-11T10:00:00.000"}])");
    prefs->setString(SrSendBox::key, text);
    listDbSyncService().put(SrSendBox::key, text);

    // Compares both stores with a fresh dump of the items' own records. The column type is checked
    // too, since a blob could hold the same bytes without being text.
    const auto expectWrittenAnew = [&](const char* step) {
        Json anew = Json::array();
        for (const SrSentItem& i : box().items()) anew.push_back(i.toJson());
        const QString expected = JsonText::dump(anew);
        EXPECT_EQ(inPrefs(), expected) << step;
        EXPECT_EQ(inList(), expected) << step;
        EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT typeof(v) FROM app_lists WHERE k = ?"), {SrSendBox::key}).toString(),
                  QStringLiteral("text"))
            << step;
    };
    box().load();
    ASSERT_EQ(box().items().size(), 10);
    box().add(item("new", "2025-02-01T00:00:00.000"));
    expectWrittenAnew("an add");
    // Another device's box arrives with a record of its own written otherwise.
    Json theirs = Json::parse(inList()->toStdString());
    Json late = record("theirs", 10);
    // A fraction of one digit, which differs from the three digits the box writes.
    late["at"] = "2025-01-10T10:00:00.5";
    theirs.push_back(late);
    listDbSyncService().put(SrSendBox::key, JsonText::dump(theirs));
    box().remove(QStringLiteral("as written"));
    // The ten loaded records and the added one make eleven; the other device's record adds one and
    // the removal takes one away.
    ASSERT_EQ(box().items().size(), 11) << "theirs came, the removed one went";
    expectWrittenAnew("a remove beside another device's record");
    // A remembered removal must not block a deliberate new add of the same id. The item is dated a
    // day after "new", so it comes first.
    box().add(item("as written", "2025-02-02T00:00:00.000"));
    expectWrittenAnew("an id added again after its removal");
    EXPECT_EQ(box().items().first().book, QStringLiteral("Genesis"));
}

} // namespace
