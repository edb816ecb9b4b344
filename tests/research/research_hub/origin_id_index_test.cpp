/*
 * Drives an index of held ids through inserts, removals, packing and clearing, and asks it which
 * held ids are in neither a given set nor a present set. The first test runs a table of cases,
 * putting the same question before and after packing. The second refills one index over two
 * rounds, so removed ids return among new ones. Answers are sorted before they are compared, so
 * the order of the index's output is not relied on.
 */
#include "services/research/hub/origin_id_index.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace zelvora;

namespace {

QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

QStringList idsUpTo(int n, const QString& stem = QStringLiteral("e")) {
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << stem + QString::number(i);
    return out;
}

} // namespace

// Which held ids a save finds neither given nor present, over the removals and growth that leave
// removed slots behind.
TEST(OriginIdIndex, TheMissingIdsAreThoseInNeitherSet) {
    struct Case {
        const char* label;
        QStringList held;
        QStringList removed;
        std::optional<QStringList> given;
        QStringList present;
        QStringList missing;
    };
    const QStringList many = idsUpTo(3000);
    // Holds 2998 ids: the two taken out lie early and at the very end of the range.
    QStringList manyButTwo = many;
    manyButTwo.removeAll(QStringLiteral("e17"));
    manyButTwo.removeAll(QStringLiteral("e2999"));
    // Removing the 1500 even ids leaves the 1500 odd ones, which must then be exactly the missing
    // ids when an empty set is given.
    QStringList everyOther;
    for (int i = 0; i < 3000; i += 2)
        everyOther << QStringLiteral("e%1").arg(i);
    QStringList odd;
    for (int i = 1; i < 3000; i += 2)
        odd << QStringLiteral("e%1").arg(i);
    const std::vector<Case> cases = {
        {"nothing held", {}, {}, QStringList{QStringLiteral("a")}, {}, {}},
        {"every id given", many, {}, many, {}, {}},
        {"two left out", many, {}, manyButTwo, {}, {QStringLiteral("e17"), QStringLiteral("e2999")}},
        {"the present ones make up the given", many, {}, manyButTwo, {QStringLiteral("e17"), QStringLiteral("e2999")}, {}},
        {"no set given: only the present stay", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {},
         std::nullopt, {QStringLiteral("b")}, {QStringLiteral("a"), QStringLiteral("c")}},
        {"ids given that are not held count for nothing", {QStringLiteral("a"), QStringLiteral("b")}, {},
         QStringList{QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("y")}, {}, {QStringLiteral("b")}},
        {"removed ids are never missing", many, everyOther, QStringList{}, {}, odd},
        {"an empty id and ids that differ in case", {QString(), QStringLiteral("Ab"), QStringLiteral("ab")}, {},
         QStringList{QStringLiteral("ab")}, {}, {QString(), QStringLiteral("Ab")}},
        {"a long id and its prefix", {QString(300, u'가'), QString(299, u'가')}, {}, QStringList{QString(299, u'가')}, {},
         {QString(300, u'가')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OriginIdIndex index;
        for (const QString& id : c.held)
            index.insert(id);
        for (const QString& id : c.removed)
            index.remove(id);
        // The subtraction holds because no case lists a held id twice and each removed id is held,
        // as in 3000 - 1500 = 1500.
        EXPECT_EQ(index.size(), c.held.size() - c.removed.size());
        // An absent set reaches the index as a null pointer, an empty one as a pointer to a set
        // without ids.
        const PackedStrings given = c.given ? PackedStrings(*c.given) : PackedStrings();
        const PackedStrings present(c.present);
        EXPECT_EQ(sorted(index.missingFrom(c.given ? &given : nullptr, present)), sorted(c.missing));
        index.pack();
        EXPECT_EQ(sorted(index.missingFrom(c.given ? &given : nullptr, present)), sorted(c.missing)) << "after packing";
    }
}

// Ids removed and put back, twice over, while the table grows past them: each is held once.
TEST(OriginIdIndex, RemovedIdsComeBackOnceAndOthersStay) {
    OriginIdIndex index;
    const QStringList ids = idsUpTo(500, QStringLiteral("s"));
    for (const QString& id : ids)
        index.insert(id);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 500; i += 3)
            index.remove(ids[i]);
        // The round number is part of the stem, so the rounds add n00 to n0399 and n10 to n1399
        // with no id in common.
        for (const QString& id : idsUpTo(400, QStringLiteral("n") + QString::number(round)))
            index.insert(id);
        for (int i = 0; i < 500; i += 3)
            index.insert(ids[i]);
        // Index 1 is no multiple of 3, so this id was not removed and inserting it again must not
        // raise the size.
        index.insert(ids[1]);
    }
    // 500 first ids and 2 * 400 new ones; the 167 ids removed in each round are all back.
    EXPECT_EQ(index.size(), 1300);
    for (const QString& id : ids)
        EXPECT_TRUE(index.contains(id)) << id.toStdString();
    EXPECT_FALSE(index.contains(QStringLiteral("s500")));
    // Removing an id that is not held must leave the size alone.
    index.remove(QStringLiteral("s500"));
    EXPECT_EQ(index.size(), 1300);
    const PackedStrings all(ids);
    EXPECT_EQ(index.missingFrom(&all, {}).size(), 800) << "the new ids alone";
    index.clear();
    EXPECT_EQ(index.size(), 0);
    EXPECT_FALSE(index.contains(ids[0]));
}
