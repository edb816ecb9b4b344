/*
 * Builds a seeded corpus of mixed Korean and English texts, runs linkCiteAll over it and compares
 * each item's citing documents with the answer of a python3 child process. The norms and probes
 * handed to Python come from linkMakeDocs and _probesOf, so the comparison covers the matching
 * step alone, not the normalising. A second test drives the same call through its stop flag, first
 * set and then cleared.
 */
#include "services/records/life_link_analysis.h"
#include "support/qstring_print.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The citation check, its items checked side by side in chunks, against python3 finding the same
// citing documents over the same normalised texts and probes.
TEST(LifeLinkCite, PythonFindsTheSameCitingDocuments) {
    // The fixed seed makes the draws repeatable, so a failing item can be reproduced.
    QRandomGenerator rng(39109);
    const auto words = [&](int n) {
        static const char* kWords[] = {"빛", "은혜", "강물", "grace", "river", "Lord", "heart", "정원", "사랑", "morning"};
        QString out;
        for (int i = 0; i < n; ++i) out += QString::fromUtf8(kWords[rng.bounded(10)]) + (rng.bounded(4) ? QStringLiteral(" ") : QStringLiteral(", "));
        return out;
    };
    QStringList itemTexts;
    for (int i = 0; i < 230; ++i) itemTexts << words(3 + int(rng.bounded(12)));
    QList<LinkRawDoc> raw;
    for (int i = 0; i < 120; ++i) {
        // The quote loop draws its bound afresh on each pass: k = 0 passes on a draw of 1 or 2, k
        // = 1 only on 2, and k = 2 never, giving zero to two quotes per document.
        QString text = words(40);
        // Some documents quote items, with other spacing and marks.
        for (int k = 0; k < int(rng.bounded(3)); ++k) text += QStringLiteral(" “") + itemTexts[rng.bounded(230)].toUpper().replace(QLatin1Char(' '), QStringLiteral("  ")) + QStringLiteral("” ");
        raw << LinkRawDoc{QStringLiteral("memo"), QString::number(i), {text}, false, std::nullopt};
    }
    // Added last, so dropping it leaves every other document at its own index.
    raw << LinkRawDoc{QStringLiteral("memo"), QStringLiteral("empty"), {QStringLiteral(" -- ")}, false, std::nullopt};
    const QList<LinkDocPtr> docs = linkMakeDocs(raw);
    ASSERT_EQ(docs.size(), 120) << "a document with an empty normal form is not made";
    QList<FoundItem> found;
    for (int i = 0; i < 230; ++i) found << FoundItem{QStringLiteral("gem"), QString::number(i), {}, itemTexts[i], {}, _probesOf(itemTexts[i], {})};
    ASSERT_TRUE(linkCiteAll(found, docs, {}));

    QJsonArray norms, probes;
    for (const LinkDocPtr& d : docs) norms.append(d->norm);
    for (const FoundItem& f : found) probes.append(QJsonArray::fromStringList(f.probes));
    QProcess py;
    // For each probe list the script prints, in ascending order, the indexes of norms containing
    // at least one probe; an empty probe list yields an empty result.
    py.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import json,sys\n"
                                                                             "d=json.load(sys.stdin)\n"
                                                                             "print(json.dumps([[i for i,n in enumerate(d['norms']) if any(p in n for p in ps)] for ps in d['probes']]))\n")});
    ASSERT_TRUE(py.waitForStarted(20000));
    py.write(QJsonDocument(QJsonObject{{QStringLiteral("norms"), norms}, {QStringLiteral("probes"), probes}}).toJson(QJsonDocument::Compact));
    // json.load reads until end of input, so without this close Python would keep waiting and the
    // wait below would time out.
    py.closeWriteChannel();
    ASSERT_TRUE(py.waitForFinished(30000));
    const QJsonArray want = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
    // Output that fails to parse gives an empty array, so a script error stops here with Python's
    // stderr shown.
    ASSERT_EQ(want.size(), found.size()) << py.readAllStandardError().toStdString();
    int citing = 0;
    for (qsizetype i = 0; i < found.size(); ++i) {
        QList<int> got;
        // The position in docs is the number Python prints. Comparing whole lists also requires
        // ascending order and no repeats.
        for (const LinkDocPtr& d : found[i].citingDocs) got << int(docs.indexOf(d));
        QList<int> expected;
        for (const QJsonValue& v : want[i].toArray()) expected << v.toInt();
        EXPECT_EQ(got, expected) << found[i].text.toStdString();
        citing += int(got.size());
    }
    // Two empty lists compare equal, so without this floor a corpus with no matches would pass.
    EXPECT_GT(citing, 100) << "the corpus must hold citations to compare";
}

// A stop set before the check leaves the items unchecked and says so.
TEST(LifeLinkCite, AStopLeavesTheCheckUndone) {
    const QList<LinkDocPtr> docs = linkMakeDocs({LinkRawDoc{QStringLiteral("memo"), QStringLiteral("a"), {QStringLiteral("은혜가 강물처럼 흐르리라")}, false, std::nullopt}});
    QList<FoundItem> found;
    for (int i = 0; i < 60; ++i) found << FoundItem{QStringLiteral("gem"), QString::number(i), {}, {}, {}, _probesOf(QStringLiteral("은혜가 강물처럼 흐르리라"), {})};
    const LinkBuildStop stop = std::make_shared<std::atomic<bool>>(true);
    EXPECT_FALSE(linkCiteAll(found, docs, stop));
    for (const FoundItem& f : found) EXPECT_FALSE(f.cited());
    stop->store(false);
    // The same list is reused, so a stopped run must leave the items fit for a later full check.
    EXPECT_TRUE(linkCiteAll(found, docs, stop));
    for (const FoundItem& f : found) EXPECT_TRUE(f.cited());
}

} // namespace
} // namespace zelvora::test
