/*
 * Pins down what the book tree does in memory: how it reads documents of many shapes, repairs
 * parents, edits folders, places, tags and titles, and when it writes. A test decodes a JSON text
 * into the process-wide BookTreeStore, calls its methods, and compares either the getters or the
 * text of _encode(). Equal text before and after a call is how these tests show that a refused or
 * empty edit changed nothing. The fixture resets the store and installs empty in-memory
 * preferences before each test, but the loops over cases decode one document over another, so a
 * decode must replace everything the last one left.
 */
#include "research/book_tree/book_tree_fixture.h"

#include "support/await_task.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <limits>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

TEST_F(BookTreeTest, NoStoredDocumentGivesTheBuiltInTypesAndEveryBookUnsorted) {
    awaitTask(store().load());
    EXPECT_EQ(store().allTypes(), (QStringList{"저자", "시대", "주제", "종류", "언어"}));
    const QList<SrBook> all = books({"a", "b"});
    EXPECT_EQ(uidsOf(store().booksIn(QString(), all)), (QStringList{"a", "b"}));
    // The built-in types are on offer even so, but they do not count as data.
    EXPECT_FALSE(store().hasDataFor(all));
}

// What each malformed document leaves: the rest of the document is used, nothing throws.
TEST_F(BookTreeTest, MalformedPartsAreSkippedOneByOne) {
    struct Case {
        const char* name;
        const char* json;
        std::function<void(BookTreeStore&)> check;
    };
    // The checks below capture this list by reference, so it must outlive the loop that runs them.
    const QStringList builtIn = BookTreeStore::builtInTypes();
    const Case cases[] = {
        {"array document", "[]", [&](BookTreeStore& s) {
             EXPECT_TRUE(s.folders().isEmpty());
             // A missing or unusable "tagTypes" brings back the built-in list rather than leaving
             // no types at all.
             EXPECT_EQ(s.tagTypes(), builtIn);
         }},
        {"text document", "\"tree\"", [&](BookTreeStore& s) { EXPECT_TRUE(s.folders().isEmpty()); }},
        {"fields of the wrong type",
         R"({"folders":{"id":"a"},"placement":[1],"tags":"x","tagTypes":{"a":1},"titles":[]})",
         [&](BookTreeStore& s) {
             // A field of the wrong type is treated like an absent one, and it does not spoil the
             // fields next to it.
             EXPECT_TRUE(s.folders().isEmpty());
             EXPECT_TRUE(s.places().empty());
             EXPECT_TRUE(s.tags().empty());
             EXPECT_EQ(s.tagTypes(), builtIn);
             EXPECT_TRUE(s.titles().empty());
         }},
        {"elements of the wrong type",
         R"({"folders":[1,"x",null,{"id":"a","name":{"k":1},"parent":7}],
             "placement":{"b1":"x","b2":{"folder":3,"order":"4"}},
             "tags":{"b1":{"type":"t"},"b2":[1,{"type":"저자","value":5}]},
             "tagTypes":[3,true,null],"titles":{"b1":"x","b2":{"ko":1,"en":["e"]}}})",
         [&](BookTreeStore& s) {
             // Of the four elements only the object counts as a folder. Its name and parent are no
             // strings, so they are taken as their JSON text: {"k":1} and 7.
             ASSERT_EQ(s.folders().size(), 1);
             EXPECT_EQ(s.folders()[0].name, "{\"k\":1}");
             EXPECT_EQ(s.folders()[0].parent, "7");
             EXPECT_EQ(s.parentOf("a"), QString()) << "a parent that names no folder";
             EXPECT_FALSE(s.places().contains("b1"));
             ASSERT_TRUE(s.places().find("b2"));
             EXPECT_EQ(s.places().find("b2")->folder, "3");
             // An order given as the text "4" is read as the number.
             EXPECT_EQ(s.places().find("b2")->order, 4);
             EXPECT_FALSE(s.tags().contains("b1"));
             // The bare 1 is skipped and the value 5 becomes text. For b1 an object stands where a
             // list belongs, so that book gets no entry.
             EXPECT_EQ(s.tagsOf("b2"), (QList<BtTag>{{"저자", "5"}}));
             EXPECT_EQ(s.tagTypes(), (QStringList{"3", "true", "null"}));
             EXPECT_FALSE(s.titles().contains("b1"));
             EXPECT_EQ(*s.titles().find("b2"), std::make_pair(QString("1"), QString("[\"e\"]")));
         }},
        {"empty and repeated folder ids",
         R"({"folders":[{"id":"","name":"none"},{"name":"absent"},{"id":"a","name":"first"},{"id":"a","name":"second"}]})",
         [&](BookTreeStore& s) {
             // An empty or absent id drops the folder, and the first folder with an id wins over a
             // later one: four elements leave one.
             ASSERT_EQ(s.folders().size(), 1);
             EXPECT_EQ(s.folders()[0].name, "first");
         }},
        {"ids are not trimmed", R"({"folders":[{"id":" a ","name":" n "}]})",
         [&](BookTreeStore& s) {
             ASSERT_EQ(s.folders().size(), 1);
             // Ids are keys that parents and places refer to, so trimming one would turn it into a
             // different key.
             EXPECT_EQ(s.folders()[0].id, " a ");
             EXPECT_EQ(s.folders()[0].name, " n ");
         }},
        {"orders of every kind",
         R"({"folders":[{"id":"int","order":7},{"id":"real","order":2.9},{"id":"neg","order":-2.9},
             {"id":"text","order":"12"},{"id":"word","order":"x"},{"id":"textreal","order":"1.5"},
             {"id":"huge","order":1e300},{"id":"hugeint","order":123456789012345678901234567890},
             {"id":"missing"},{"id":"bool","order":true}]})",
         [&](BookTreeStore& s) {
             // Reals are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. Text counts only when
             // it is a whole integer: "12" is 12, but "1.5" and "x" are 0. Numbers above the
             // 64-bit range stop at its maximum, and a missing or boolean order is 0.
             const QHash<QString, qint64> want{{"int", 7},   {"real", 2},    {"neg", -2},
                                               {"text", 12}, {"word", 0},    {"textreal", 0},
                                               {"huge", std::numeric_limits<qint64>::max()},
                                               {"hugeint", std::numeric_limits<qint64>::max()},
                                               {"missing", 0}, {"bool", 0}};
             // The size is checked first because a lookup of an unknown id gives 0, which would
             // hide a dropped or renamed folder whose order is 0.
             ASSERT_EQ(s.folders().size(), want.size());
             for (const BtFolder& f : s.folders())
                 EXPECT_EQ(f.order, want.value(f.id)) << f.id.toStdString();
         }},
        {"blank tags and types, duplicate tags",
         R"({"tags":{"b":[{"type":" ","value":"v"},{"type":"t","value":""},{"type":" 저자 ","value":" k "},
             {"type":"저자","value":"k"}],"c":[{"type":"","value":""}]},"tagTypes":[" ","a"," a","b","a"]})",
         [&](BookTreeStore& s) {
             // The two tags with a blank side are dropped. Trimming makes the third equal to the
             // fourth, and both stay.
             EXPECT_EQ(s.tagsOf("b"), (QList<BtTag>{{"저자", "k"}, {"저자", "k"}})) << "repeats stay as read";
             // A book whose tags were all dropped has no entry, not an empty list.
             EXPECT_FALSE(s.tags().contains("c"));
             // Types, unlike tags, lose their repeats: " " goes, " a" trims to the "a" already
             // there, and the order of first appearance is kept.
             EXPECT_EQ(s.tagTypes(), (QStringList{"a", "b"}));
             // A type used by a tag but missing from the list is still offered, after the listed
             // ones.
             EXPECT_EQ(s.allTypes(), (QStringList{"a", "b", "저자"}));
         }},
        {"titles trimmed, both empty kept", R"({"titles":{"b":{"ko":"  ","en":" E "},"c":{}}})",
         [&](BookTreeStore& s) {
             EXPECT_EQ(*s.titles().find("b"), std::make_pair(QString(), QString("E")));
             // An entry without any text still counts as an override when it comes from a
             // document; setTitle with two blank texts removes one instead.
             EXPECT_TRUE(s.hasTitle("c"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Decoded over the previous case's tree, so anything not replaced would show up in the
        // next check.
        decode(c.json);
        c.check(store());
        // Whatever was read is written back as a document every reader accepts.
        EXPECT_TRUE(written().is_object());
    }
    EXPECT_FALSE(Preferences::instance().contains(BookTreeStore::badCopyKey)) << "valid JSON is never kept aside";
}

TEST_F(BookTreeTest, TextThatIsNoJsonIsKeptAsideAndAnEmptyTreeShown) {
    // The first two texts end too early. The third has all its brackets closed and fails only
    // because of its depth.
    for (const QString& bad : {QStringLiteral("{"), QStringLiteral("{\"folders\":[{\"id\":\"a\"}"),
                               QString(10000, u'[') + QString(10000, u']')}) {
        // A good tree is loaded first, so the empty one afterwards shows that the bad text cleared
        // it.
        decode(R"({"folders":[{"id":"a"}]})");
        store()._decode(bad);
        EXPECT_TRUE(store().folders().isEmpty());
        EXPECT_EQ(store().tagTypes(), BookTreeStore::builtInTypes());
        EXPECT_EQ(Preferences::instance().getString(BookTreeStore::badCopyKey), bad);
    }
    // Nesting 10,000 deep inside a valid-looking document: refused by depth, not by the stack.
    const QString deep = QStringLiteral("{\"x\":") + QString(10000, u'[') + QString(10000, u']') + QLatin1Char('}');
    store()._decode(deep);
    // "x" is an unknown key, so it would be found here if part of the text had been taken over.
    EXPECT_TRUE(store().extra().empty());
    EXPECT_EQ(Preferences::instance().getString(BookTreeStore::badCopyKey), deep);
}

TEST_F(BookTreeTest, UnknownKeysComeFirstAndUnchangedInTheWrittenDocument) {
    // The known "titles" sits between two unknown keys. On writing, "v" and "note" keep their
    // order in front and "titles" moves to its fixed place at the end.
    decode(R"({"v":2,"titles":{},"note":{"k":[1,"a",null]},"folders":[]})");
    store().addType(QStringLiteral("새"));
    const Json doc = written();
    std::vector<std::string> keys;
    for (auto it = doc.begin(); it != doc.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"v", "note", "folders", "placement", "tags", "tagTypes", "titles"}));
    EXPECT_EQ(doc["note"], Json::parse(R"({"k":[1,"a",null]})"));
    EXPECT_EQ(doc["v"], 2);
    EXPECT_EQ(store()._encode().indexOf(u'\n'), -1) << "compact";
    // The JSON library's own compact form of the same document, for texts that need escapes too.
    decode(R"({"k\"":"\u0001\t","folders":[{"id":"a\\","name":"탭\n😀","parent":"","order":-3}],
               "placement":{"b\"":{"folder":"a\\","order":9007199254740993}},"tags":{"b":[{"type":"t","value":"\u007f"}]},
               "titles":{"b":{"ko":"가","en":"</e>"}}})");
    // Parsing the text and dumping it again gives the same text only if escapes and numbers are
    // written the library's way. The order 9007199254740993 is 2^53 + 1, which a double cannot
    // hold, so it must stay an integer all the way through.
    EXPECT_EQ(store()._encode(), JsonText::dump(written()));
}

// Written documents are read straight from their text; every document, written or not, must be
// read as its JSON tree reads it, down to the order of repeated keys and what is trimmed.
TEST_F(BookTreeTest, ReadingStraightFromTheTextAgreesWithReadingTheTree) {
    // Each text tries a point where a direct reader could part from the tree: members in another
    // order, repeated keys at several depths, escapes, numbers at the edge of the range, unknown
    // members, and roots that are no object. In a raw string \xff stays four characters, which is
    // no JSON escape, so that text is not JSON; neither is the one with a second value after the
    // object.
    const char* const docs[] = {
        R"({"folders":[{"id":"a","name":" 폴더 ","parent":"","order":2},{"id":"b","name":"n","parent":"a","order":-1}],
            "placement":{"x":{"folder":"b","order":3},"y":{"folder":"","order":0}},
            "tags":{"x":[{"type":" 저자 ","value":" k "},{"type":" ","value":"v"}],"y":[{"type":"t","value":"v"}]},
            "tagTypes":[" a ","a","","b"],"titles":{"x":{"ko":" 가 ","en":"E "},"y":{}}})",
        R"({"titles":{},"tagTypes":[],"tags":{},"placement":{},"folders":[]})",
        R"({})",
        R"({"folders":[{"order":1,"parent":"z","name":"reversed","id":"r"},{"id":"","name":"none"},{"name":"absent"},
                       {"id":"r","name":"second"}]})",
        R"({"folders":[{"id":"a\"\\\u00e9\ud83d\ude00","name":"\n"}],"placement":{"\u0000":{"folder":"a","order":1}}})",
        R"({"folders":[{"id":"big","order":18446744073709551615},{"id":"low","order":-9223372036854775808},
                       {"id":"real","order":2.9},{"id":"text","order":" 12 "}]})",
        R"({"tags":{"u":[],"v":[{"type":"t","value":"1"}],"u":[{"type":"t","value":"2"}]}})",
        R"({"tags":{"u":[{"type":"t","value":"1"}],"v":[{"type":"t","value":"2"}],"u":[{"type":"","value":"3"}]}})",
        R"({"tags":{"u":[{"type":"t","value":""}],"v":[{"type":"t","value":"1"}]}})",
        R"({"placement":{"u":{"folder":"a"},"v":{"folder":"b"},"u":{"folder":"c","order":5}}})",
        R"({"titles":{"u":{"ko":"1","ko":"2"},"v":{"en":"e"},"u":{"en":"3"}}})",
        R"({"folders":[{"id":"a","name":"1","name":"2"}],"folders":[{"id":"b"}]})",
        R"({"tags":{"u":[{"type":"t","value":"1","type":"s"}]},"tagTypes":[" x ",7,null]})",
        R"({"v":2,"folders":[{"id":"a","extra":{"k":[1]}}],"note":[true]})",
        R"({"folders":[{"id":"a","name":null,"parent":false}],"placement":{"u":"x","v":{"folder":3}}})",
        R"({"folders":[{"id":"a"}]} [])",
        R"({"folders":[{"id":"a"}],"tags":{"u":[{"type":"t","value":"\xff"}]}})",
        R"([{"folders":[]}])",
        R"("text")",
        R"(null)",
    };
    for (const char* doc : docs) {
        SCOPED_TRACE(doc);
        const QString text = QString::fromUtf8(doc);
        // The tree reading goes first and gives the expected result.
        store()._decodeThroughTree(text);
        const QString viaTree = store()._encode();
        const std::optional<QString> badCopy = Preferences::instance().getString(BookTreeStore::badCopyKey);
        // Removed so that the second reading has to set the copy aside by itself; a left-over copy
        // would make the comparison below pass on its own.
        Preferences::instance().remove(BookTreeStore::badCopyKey);
        // Empties the store, so that nothing from the first reading can stand in for something the
        // second one misses.
        store()._decode(std::nullopt);
        store()._decode(text);
        EXPECT_EQ(store()._encode(), viaTree);
        EXPECT_EQ(Preferences::instance().getString(BookTreeStore::badCopyKey), badCopy);
        Preferences::instance().remove(BookTreeStore::badCopyKey);
    }
}

TEST_F(BookTreeTest, EffectiveParentsRepairCyclesAndBadParentsButKeepTheStoredOnes) {
    struct Case {
        const char* name;
        const char* json;
        QHash<QString, QString> parents;
    };
    // Folders are checked in document order. With A and B naming each other, A's chain never ends,
    // so A goes to the top level; B's chain then runs B, A, top and is kept. A folder listed
    // before the cycle it hangs from, such as x, is checked while the cycle is still closed, so it
    // is lifted too.
    const Case cases[] = {
        {"two-folder cycle, A first", R"({"folders":[{"id":"A","parent":"B"},{"id":"B","parent":"A"}]})",
         {{"A", ""}, {"B", "A"}}},
        {"three-folder cycle", R"({"folders":[{"id":"B","parent":"C"},{"id":"A","parent":"B"},{"id":"C","parent":"A"}]})",
         {{"B", ""}, {"A", "B"}, {"C", "A"}}},
        {"below a cycle, listed before it",
         R"({"folders":[{"id":"x","parent":"A"},{"id":"A","parent":"B"},{"id":"B","parent":"A"}]})",
         {{"x", ""}, {"A", ""}, {"B", "A"}}},
        {"self parent and missing parent", R"({"folders":[{"id":"s","parent":"s"},{"id":"m","parent":"nobody"}]})",
         {{"s", ""}, {"m", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        decode(c.json);
        for (auto it = c.parents.cbegin(); it != c.parents.cend(); ++it)
            EXPECT_EQ(store().parentOf(it.key()), it.value()) << it.key().toStdString();
        // The stored parents are written back as read.
        const Json in = Json::parse(c.json);
        // The repair shows in parentOf() alone; writing it out would change the user's document
        // just by loading it.
        const Json out = written();
        ASSERT_EQ(out["folders"].size(), in["folders"].size());
        // Both sides are compared by position, so the folders must also keep their order. Each
        // folder in the cases has a "parent", which the read through a const object needs.
        for (std::size_t i = 0; i < in["folders"].size(); ++i)
            EXPECT_EQ(out["folders"][i]["parent"], in["folders"][i]["parent"]);
    }
}

TEST_F(BookTreeTest, SiblingsGoByOrderThenName) {
    // Cedar comes before Birch in the document and both have order 1, so only the comparison by
    // name can put Birch first.
    decode(R"({"folders":[{"id":"c","name":"Cedar","order":1},{"id":"b","name":"Birch","order":1},
               {"id":"z","name":"Zed","order":0}]})");
    EXPECT_EQ(idsOf(store().childFolders(QString())), (QStringList{"z", "b", "c"}));
}

// Following each chain from its start would cost about 150,000 times 150,000 steps, over 22
// billion, and a recursive walk would go 150,000 calls deep. The repair has to reach the same
// result without either.
TEST_F(BookTreeTest, AHostileDocumentOfTenMegabytesLoadsWithoutHangingOrDeepRecursion) {
    // 150,000 folders in one chain hanging below a cycle, listed first, with a placement each.
    const int n = 150000;
    QString text = QStringLiteral("{\"folders\":[");
    QString placement = QStringLiteral("\"placement\":{");
    for (int i = 0; i < n; ++i) {
        // Folder i names folder i + 1 as its parent, so the last one of the chain, f149999, hangs
        // from f150000, where the cycle begins.
        text += QStringLiteral("{\"id\":\"f%1\",\"name\":\"n\",\"parent\":\"f%2\",\"order\":%1},").arg(i).arg(i + 1);
        placement += QStringLiteral("\"b%1\":{\"folder\":\"f%1\",\"order\":0},").arg(i);
    }
    text += QStringLiteral("{\"id\":\"f%1\",\"parent\":\"f%2\"},{\"id\":\"f%2\",\"parent\":\"f%1\"}],").arg(n).arg(n + 1);
    // Drops the comma after the last entry, which JSON does not allow.
    placement.chop(1);
    text += placement + QStringLiteral("}}");
    ASSERT_GT(text.size(), 10'000'000);
    store()._decode(text);
    ASSERT_EQ(store().folders().size(), n + 2);
    // Every folder of the chain hangs below the cycle and comes before it: each is lifted.
    for (const int i : {0, 1, 5, n - 1})
        EXPECT_EQ(store().parentOf(QStringLiteral("f%1").arg(i)), QString()) << i;
    // Of the two folders in the cycle the first in document order is lifted and the second keeps
    // its parent, as in the small cases.
    EXPECT_EQ(store().parentOf(QStringLiteral("f%1").arg(n)), QString());
    EXPECT_EQ(store().parentOf(QStringLiteral("f%1").arg(n + 1)), QStringLiteral("f%1").arg(n));
    // Places name folders by id, so lifting a folder leaves its books where they are.
    EXPECT_EQ(store().folderOf("b5"), "f5");
    EXPECT_TRUE(store().isAncestor(QStringLiteral("f%1").arg(n), QStringLiteral("f%1").arg(n + 1)));
    // Written back whole.
    store().renameFolder(QStringLiteral("f0"), QStringLiteral("first"));
    const Json back = written();
    EXPECT_EQ(back["folders"].size(), std::size_t(n + 2));
    EXPECT_EQ(back["placement"].size(), std::size_t(n));
}

// The repair as it reads: every folder in document order follows its chain for at most n + 1
// steps over the map as repaired so far, and moves to the top level when the chain has not ended.
TEST_F(BookTreeTest, CycleRepairAgreesWithTheStepByStepRuleOnRandomTrees) {
    // A fixed seed gives the same trees on every run, so a failure can be repeated.
    QRandomGenerator random(20261219);
    for (int round = 0; round < 400; ++round) {
        const int n = 1 + int(random.bounded(9));
        Json folders = Json::array();
        QList<std::pair<QString, QString>> stored;
        for (int i = 0; i < n; ++i) {
            // With n = 3 the result lies between -1 and 3: top level, f0 to f2, or the absent f3.
            // It may also equal i, which makes a folder its own parent.
            const int p = int(random.bounded(n + 2)) - 1; // -1: top level, n: no such folder
            const QString id = QStringLiteral("f%1").arg(i);
            const QString parent = p < 0 ? QString() : QStringLiteral("f%1").arg(p);
            stored.append({id, parent});
            folders.push_back({{"id", id.toStdString()}, {"parent", parent.toStdString()}});
        }
        // Shuffled document order.
        for (int i = n - 1; i > 0; --i) {
            const int j = int(random.bounded(i + 1));
            // Both lists are swapped alike, because the expected result is worked out in the same
            // order as the document is read.
            std::swap(stored[i], stored[j]);
            std::swap(folders[std::size_t(i)], folders[std::size_t(j)]);
        }
        QHash<QString, QString> want;
        // All ids are entered before any parent is looked at, since a parent may come later in the
        // document.
        for (const auto& [id, parent] : stored)
            want[id] = QString();
        // A parent that is empty, absent or the folder itself leaves the folder at the top level,
        // so the walk below only meets ids that are in the map.
        for (const auto& [id, parent] : stored)
            if (!parent.isEmpty() && parent != id && want.contains(parent)) want[id] = parent;
        for (const auto& [id, parent] : stored) {
            QString at = want[id];
            // For two folders naming each other n is 2, so A's walk takes three steps, B to A to B
            // to A, and has not ended: A is lifted. B's walk then goes to A and ends at the top.
            for (int step = 0; step <= n && !at.isEmpty(); ++step)
                at = want[at];
            if (!at.isEmpty()) want[id] = QString();
        }
        Json doc = Json::object();
        doc["folders"] = folders;
        store()._decode(JsonText::dump(doc));
        // Stops at the first mismatch and prints the document, which is enough to replay that one
        // tree.
        for (auto it = want.cbegin(); it != want.cend(); ++it)
            ASSERT_EQ(store().parentOf(it.key()), it.value()) << JsonText::dump(doc).toStdString() << " " << it.key().toStdString();
    }
}

TEST_F(BookTreeTest, DeletingAFolderMovesItsContentUpOneLevel) {
    decode(R"({"folders":[{"id":"P","name":"P","parent":"","order":0},{"id":"F","name":"F","parent":"P","order":0},
               {"id":"G","name":"G","parent":"F","order":0},{"id":"T","name":"T","parent":"","order":1}],
              "placement":{"y":{"folder":"F","order":1},"z":{"folder":"P","order":0},"x":{"folder":"F","order":0},
               "t":{"folder":"T","order":0}}})");
    const QList<SrBook> all = books({"x", "y", "z", "t"});
    store().deleteFolder("F");
    EXPECT_EQ(store().parentOf("G"), "P");
    EXPECT_EQ(store().folder("G")->parent, "P");
    // G lands behind the place F had in P: F's order was 0, so G gets 1.
    EXPECT_EQ(store().folder("G")->order, 1);
    // The books are numbered from 100000 in the order of the placement entries, where y comes
    // before x although x had the lower order in F.
    EXPECT_EQ(store().places().find("y")->order, 100000) << "placement order, not book order";
    EXPECT_EQ(store().places().find("x")->order, 100001);
    // The high numbers put the moved books after those already in P: z keeps 0 and stays first.
    EXPECT_EQ(uidsOf(store().booksIn("P", all)), (QStringList{"z", "y", "x"}));
    EXPECT_EQ(store().folder("F"), nullptr);

    store().deleteFolder("T");
    ASSERT_NE(store().places().find("t"), nullptr) << "the entry stays";
    // T was at the top level, so its book becomes unsorted, but its entry remains with an empty
    // folder.
    EXPECT_EQ(store().places().find("t")->folder, QString());
    EXPECT_EQ(store().folderOf("t"), QString());
    const QString before = store()._encode();
    store().deleteFolder("nobody");
    EXPECT_EQ(store()._encode(), before);
}

TEST_F(BookTreeTest, FolderMovesThatWouldMakeACycleAreRefused) {
    decode(R"({"folders":[{"id":"A","order":0},{"id":"B","parent":"A","order":0},{"id":"C","parent":"B","order":0},
               {"id":"D","order":1}]})");
    const QString before = store()._encode();
    // C lies below A by way of B, so this move would close a ring.
    EXPECT_FALSE(store().moveFolder("A", "C"));
    EXPECT_FALSE(store().moveFolder("A", "A"));
    EXPECT_FALSE(store().moveFolder("nobody", ""));
    EXPECT_EQ(store()._encode(), before);
    // A refused move must not count as a change, or it would cause a write.
    EXPECT_FALSE(store().dirty());

    EXPECT_TRUE(store().moveFolder("D", "B"));
    EXPECT_EQ(idsOf(store().childFolders("B")), (QStringList{"C", "D"}));
    EXPECT_EQ(store().folder("D")->order, 1);
    EXPECT_TRUE(store().isAncestor("A", "D"));
    EXPECT_FALSE(store().isAncestor("D", "A"));

    store().moveFolderBy("D", -1);
    EXPECT_EQ(idsOf(store().childFolders("B")), (QStringList{"D", "C"}));
    const QString moved = store()._encode();
    // D is already first, so the step up neither wraps around nor renumbers anything.
    store().moveFolderBy("D", -1);
    EXPECT_EQ(store()._encode(), moved) << "past the first sibling";
}

TEST_F(BookTreeTest, PlacingAndReorderingBooks) {
    decode(R"({"folders":[{"id":"F"}],"placement":{"a":{"folder":"F","order":0},"b":{"folder":"F","order":1},
               "gone":{"folder":"missing","order":0}}})");
    const QList<SrBook> all = books({"a", "b", "c", "gone"});
    EXPECT_EQ(store().folderOf("gone"), QString()) << "a place in a missing folder counts as unsorted";

    // The last argument names the book to insert before. One that is not in the folder means the
    // end.
    store().moveBook("c", "F", all, QStringLiteral("notInFolder"));
    EXPECT_EQ(uidsOf(store().booksIn("F", all)), (QStringList{"a", "b", "c"}));
    store().moveBook("c", "F", all, QStringLiteral("a"));
    EXPECT_EQ(uidsOf(store().booksIn("F", all)), (QStringList{"c", "a", "b"}));

    const QString placed = store()._encode();
    store().moveBookBy("c", -1, all);
    EXPECT_EQ(store()._encode(), placed) << "the first book moved up";
    // Its stored folder does not exist, so there is no order among siblings to change.
    store().moveBookBy("gone", 1, all);
    EXPECT_EQ(store()._encode(), placed) << "an unsorted book";
    store().moveBookBy("c", 1, all);
    EXPECT_EQ(uidsOf(store().booksIn("F", all)), (QStringList{"a", "c", "b"}));

    store().moveBook("a", QString(), all);
    // Moving a book to no folder removes its entry, whereas deleting its top-level folder keeps
    // the entry with an empty folder.
    EXPECT_FALSE(store().places().contains("a"));
    EXPECT_EQ(store().places().find("gone")->folder, "missing") << "never rewritten";

    store().addFolder("later", QString());
    BtFolder missing{QStringLiteral("missing"), {}, {}, 0};
    // A folder with that id arriving (as by sync) puts the stored place back into force.
    Json doc = written();
    // The place of "gone" was kept through all the edits, so adding the folder is enough to bring
    // it back into force.
    doc["folders"].push_back(missing.toJson());
    store()._decode(JsonText::dump(doc));
    EXPECT_EQ(store().folderOf("gone"), "missing");
}

TEST_F(BookTreeTest, FolderIdsAndNames) {
    const QString a = store().addFolder(QStringLiteral(" Exact "), QString());
    const QString b = store().addFolder(QStringLiteral("Two"), QString());
    EXPECT_NE(a, b);
    // An id is an "f" followed by at least eleven digits or lower-case letters.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^f[0-9a-z]{11,}$")).match(a).hasMatch()) << a.toStdString();
    // addFolder keeps the name exactly as given, while renameFolder trims it and ignores a blank
    // one.
    EXPECT_EQ(store().folder(a)->name, " Exact ");
    EXPECT_EQ(store().folder(b)->order, 1);
    store().renameFolder(a, QStringLiteral("  "));
    EXPECT_EQ(store().folder(a)->name, " Exact ");
    store().renameFolder(a, QStringLiteral(" New "));
    EXPECT_EQ(store().folder(a)->name, "New");
}

TEST_F(BookTreeTest, TagsAndTypes) {
    decode(R"({"tags":{"b":[{"type":"저자","value":"K"},{"type":"시대","value":"E"},{"type":"저자","value":"L"}]},
               "tagTypes":["저자","시대","주제"]})");
    // Clears anything still unsaved, so that dirty() below speaks for the three addTag calls
    // alone.
    awaitTask(store().flush());
    const QString before = store()._encode();
    // A blank value, a blank type, and a tag that equals an existing one once its type is trimmed:
    // each is ignored.
    for (const auto& [type, value] : {std::pair{"저자", " "}, std::pair{"", "v"}, std::pair{" 저자 ", "K"}})
        store().addTag("b", QString::fromUtf8(type), QString::fromUtf8(value));
    EXPECT_EQ(store()._encode(), before);
    EXPECT_FALSE(store().dirty()) << "no change, no write";

    store().addTag("c", QStringLiteral("새"), QStringLiteral("v"));
    // Tagging with an unknown type also adds that type to the end of the list.
    EXPECT_EQ(store().tagTypes().last(), "새");

    // A rename onto an existing type is refused, since it would merge the two.
    EXPECT_FALSE(store().renameType("저자", "시대"));
    EXPECT_FALSE(store().renameType("저자", " "));
    EXPECT_TRUE(store().renameType("저자", " 작가 "));
    // The new name is trimmed and takes the old one's place in the list, and both of the book's
    // tags of that type follow.
    EXPECT_EQ(store().tagTypes(), (QStringList{"작가", "시대", "주제", "새"}));
    EXPECT_EQ(store().tagsOf("b"), (QList<BtTag>{{"작가", "K"}, {"시대", "E"}, {"작가", "L"}}));

    // A type still used by a tag can't be deleted; an unused one can.
    EXPECT_FALSE(store().deleteType("작가"));
    EXPECT_TRUE(store().deleteType("주제"));
    EXPECT_FALSE(store().addType("시대"));
    EXPECT_TRUE(store().addType(" 장소 "));

    store().removeTag("c", {"새", "v"});
    EXPECT_FALSE(store().tags().contains("c"));
    // This works only because removing the last tag of that type, just above, left it unused.
    EXPECT_TRUE(store().deleteType("새"));

    // Within one type a single matching value is enough, so K passes for K or Z. Each type that
    // lists values must match, and a type with an empty list sets no condition.
    BtFilter filter{{"작가", {"K", "Z"}}, {"시대", {"E"}}, {"주제", {}}};
    EXPECT_TRUE(store().matches("b", filter));
    filter["시대"] = {"other"};
    EXPECT_FALSE(store().matches("b", filter));
    // An empty filter lets every book through, tagged or not.
    EXPECT_TRUE(store().matches("untagged", {}));
}

TEST_F(BookTreeTest, TitleOverridesAndTheLatinRule) {
    struct Case {
        const char* name;
        SrBook book;
        std::pair<QString, QString> override;
        std::pair<QString, QString> shown;
    };
    // An empty side of an override falls back to the book's own title. If both shown titles are
    // then the same text without Hangul, the Korean one is left empty so the text is not shown
    // twice; with Hangul in it, both stay. The last case shows that this comparison comes after
    // the override.
    const Case cases[] = {
        {"no override", book("a", "한글", "Eng"), {}, {"한글", "Eng"}},
        {"same Latin text", book("a", "Tavir", "Tavir"), {}, {"", "Tavir"}},
        {"same text with Hangul", book("a", "타 Tavir", "타 Tavir"), {}, {"타 Tavir", "타 Tavir"}},
        {"override of one side", book("a", "한글", "Eng"), {"", " New "}, {"한글", "New"}},
        {"override making them equal", book("a", "한글", "Eng"), {"Same", "Same"}, {"", "Same"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the override of the case before, as the cases share one book id.
        decode("{}");
        if (!c.override.first.isEmpty() || !c.override.second.isEmpty())
            store().setTitle("a", c.override.first, c.override.second);
        EXPECT_EQ(store().titlePair(c.book), c.shown);
    }
    // The last case left an override in place. Two texts that are blank once trimmed remove it.
    store().setTitle("a", " ", "  ");
    EXPECT_FALSE(store().hasTitle("a"));
}

TEST_F(BookTreeTest, PlacementsAndTitlesAloneAreNoData) {
    decode(R"({"placement":{"a":{"folder":"x","order":0}},"titles":{"a":{"ko":"k","en":"e"}},
               "tags":{"other":[{"type":"t","value":"v"}]}})");
    // The only tag belongs to another book, and the list that is asked about doesn't hold that
    // book.
    EXPECT_FALSE(store().hasDataFor(books({"a"})));
    EXPECT_TRUE(store().hasDataFor(books({"a", "other"})));
    store().addFolder("F", QString());
    // One folder is enough to count as data, whatever books are asked about.
    EXPECT_TRUE(store().hasDataFor(books({"a"})));
}

TEST_F(BookTreeTest, CountingFollowsTheSubtreeAndTheFilter) {
    decode(R"({"folders":[{"id":"A"},{"id":"B","parent":"A"},{"id":"C","parent":"B"}],
               "placement":{"a":{"folder":"A"},"b":{"folder":"B"},"c":{"folder":"C"}},
               "tags":{"c":[{"type":"t","value":"v"}]}})");
    const QList<SrBook> all = books({"a", "b", "c", "u"});
    // A counts its own book and those of B and C below it. The root also counts u, which has no
    // place, and so gives 4.
    EXPECT_EQ(store().countIn("A", all), 3);
    EXPECT_EQ(store().countIn("B", all), 2);
    EXPECT_EQ(store().countIn(QString(), all), 4);
    EXPECT_EQ(store().countIn("A", all, {{"t", {"v"}}}), 1);
    // The last argument is the depth the count starts from. Three folders allow a depth of 4, so 5
    // stops at once with 0, which bounds the recursion.
    EXPECT_EQ(store().countIn("A", all, {}, 5), 0) << "deeper than folders + 1";
}

TEST_F(BookTreeTest, ABurstOfChangesGivesOneWriteAfterTheLast) {
    awaitTask(store().load());
    QSignalSpy writes(&store(), &BookTreeStore::written);
    QSignalSpy changes(&store(), &BookTreeStore::changed);
    store().addFolder("a", QString());
    store().addFolder("b", QString());
    store().addType("c");
    EXPECT_EQ(changes.count(), 3) << "every change is shown from memory at once";
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_TRUE(store().writePending());
    // Until the debounce runs out the changes live in memory alone.
    EXPECT_FALSE(Preferences::instance().contains(BookTreeStore::storeKey));
    // Spins the event loop so the timer can fire; the one write then holds all three changes.
    ASSERT_TRUE(writes.wait(10000));
    EXPECT_EQ(writes.count(), 1);
    EXPECT_FALSE(store().writePending());
    EXPECT_FALSE(store().dirty());
    EXPECT_EQ(Preferences::instance().getString(BookTreeStore::storeKey), store()._encode());
}

TEST_F(BookTreeTest, FlushWritesAtOnceAndCancelsTheTimer) {
    awaitTask(store().load());
    QSignalSpy writes(&store(), &BookTreeStore::written);
    store().addFolder("a", QString());
    awaitTask(store().flush());
    EXPECT_EQ(writes.count(), 1);
    // With the timer still running, the same change would be written a second time later.
    EXPECT_FALSE(store().writePending());
    EXPECT_EQ(Preferences::instance().getString(BookTreeStore::storeKey), store()._encode());
    awaitTask(store().flush());
    EXPECT_EQ(writes.count(), 1) << "nothing left to write";
}

TEST_F(BookTreeTest, AFailingPreferencesStoreLosesNothingInMemory) {
    Preferences::setInstance(std::make_unique<FailingPreferences>());
    awaitTask(store().load());
    EXPECT_EQ(store().allTypes(), BookTreeStore::builtInTypes());
    // Broken text makes the store try to keep a copy aside, and that write throws too; the
    // exception must not reach the caller.
    store()._decode(QStringLiteral("{"));
    const QString id = store().addFolder("kept", QString());
    awaitTask(store().flush());
    // The flush ends the unsaved state although the preferences refuse the write, so the next
    // test's SetUp has nothing left to flush into them. The folder itself stays in memory.
    EXPECT_FALSE(store().dirty());
    ASSERT_NE(store().folder(id), nullptr);
    EXPECT_EQ(store().folder(id)->name, "kept");
}

} // namespace
} // namespace zelvora::test
