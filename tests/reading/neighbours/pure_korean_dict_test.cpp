/*
 * Checks how PureKoreanDict reads its JSON lists from the asset folder and turns two of them into
 * texts, each a heading followed by one pair per line. Most tests first point the asset root at a
 * temporary folder with their own files, then call load() and compare the results. The dictionary
 * is a singleton that loads once and keeps the texts it has built, so each test relies on an
 * instance that has not been used earlier in the process.
 */
#include "platform/asset_bundle.h"
#include "services/glossary/pure_korean_dict.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <QMap>
#include <memory>

using namespace zelvora;

namespace {
// Compared character by character with the start of the box 2 text, so a changed wording, space or
// line break in the heading has to be repeated here.
const QString kBox2Header = QStringLiteral(
    "[영어 → 순우리말 번역어]\n영어를 옮길 때 문맥상 자연스러우면 아래 순우리말을 우선 고려한다. "
    "억지로 쓰지 않으며, 어색하면 일반 번역어를 쓴다.\n");
const QString kBox7Header = QStringLiteral(
    "[자유 순우리말 — 고쳐쓰기]\n아래 잘못된/오염된 용법을 고침대로 다듬는다. 문맥상 자연스러울 때만 "
    "적용하고 고유명사·전문용어·보호 목록은 건드리지 않는다.\n");

// A private asset folder holding the given polish files.
class PolishAssets {
  public:
    // Has to exist before load() is called, because the files are looked up under the root set at
    // the end.
    explicit PolishAssets(const QMap<QString, QByteArray>& files) {
        QDir(_dir.path()).mkpath(QStringLiteral("assets/polish"));
        for (auto it = files.begin(); it != files.end(); ++it) {
            QFile f(_dir.filePath(QStringLiteral("assets/polish/") + it.key()));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(it.value());
        }
        // Set only after all files are written, so the new root is complete from the start.
        AssetBundle::setRootFolderForTests(_dir.path());
    }
    // The body runs before _dir is destroyed, so the root moves away while the folder still
    // exists.
    ~PolishAssets() { AssetBundle::setRootFolderForTests(QString()); }

  private:
    QTemporaryDir _dir;
};
} // namespace

TEST(PureKoreanDict, BoxTextsListThePairsAfterTheirHeadings) {
    PolishAssets assets({
        {QStringLiteral("box2_translate_dict.json"),
         R"([{"e":"world","p":"누리"},{"e":"wisdom","p":"슬기"}])"},
        {QStringLiteral("box7_free_dict.json"), R"([{"bad":"몇일","fix":"며칠"}])"},
        {QStringLiteral("pure_korean_dict.json"), R"([{"e":"friend","s":"친구","p":"벗","pos":null}])"},
    });
    auto& dict = PureKoreanDict::instance();
    dict.load();
    EXPECT_TRUE(dict.isLoaded());
    // Pairs are separated by line breaks, with none after the last pair.
    EXPECT_EQ(dict.box2Text(), kBox2Header + QStringLiteral("world → 누리\nwisdom → 슬기"));
    EXPECT_EQ(dict.box7Text(), kBox7Header + QStringLiteral("몇일 → 며칠"));
    ASSERT_EQ(dict.entries().size(), 1);
    EXPECT_EQ(dict.entries()[0].p, QStringLiteral("벗"));
    EXPECT_TRUE(dict.entries()[0].pos.isNull());
}

TEST(PureKoreanDict, ABrokenListIsSkippedAndAWrongShapeEndsItsFile) {
    PolishAssets assets({
        {QStringLiteral("pure_korean_dict.json"), "{not json"},
        // The third object has a number where text belongs: the two before it stay.
        {QStringLiteral("box2_translate_dict.json"),
         R"([{"e":"dawn","p":"새벽"},{"e":"joy"},{"e":3,"p":"빛"},{"e":"path","p":"길"}])"},
        // box7_free_dict.json is missing.
    });
    auto& dict = PureKoreanDict::instance();
    dict.load();
    EXPECT_TRUE(dict.isLoaded());
    // Broken JSON costs only its own list; the other file is still read.
    EXPECT_TRUE(dict.entries().isEmpty());
    // "joy" has no translation and stays with an empty right side. The number in the third object
    // ends the reading, so "path" is lost too, although it is well formed.
    EXPECT_EQ(dict.box2Text(), kBox2Header + QStringLiteral("dawn → 새벽\njoy → "));
    EXPECT_EQ(dict.box7Text(), kBox7Header);
}

TEST(PureKoreanDict, ListsThatAreNotListsOfObjectsGiveNothing) {
    PolishAssets assets({
        {QStringLiteral("box2_translate_dict.json"), R"({"e":"world","p":"누리"})"},
        {QStringLiteral("box7_free_dict.json"), R"(["몇일", {"bad":"금새","fix":"금세"}])"},
        {QStringLiteral("pure_korean_dict.json"), "[]"},
    });
    auto& dict = PureKoreanDict::instance();
    dict.load();
    // A single object is not taken as a list of one.
    EXPECT_EQ(dict.box2Text(), kBox2Header);
    // The string at the front ends the reading, so the valid pair behind it does not appear
    // either.
    EXPECT_EQ(dict.box7Text(), kBox7Header);
}

TEST(PureKoreanDict, ATextAskedForBeforeLoadStaysTheBareHeading) {
    PolishAssets assets({
        {QStringLiteral("box2_translate_dict.json"), R"([{"e":"world","p":"누리"}])"},
        {QStringLiteral("box7_free_dict.json"), R"([{"bad":"몇일","fix":"며칠"}])"},
    });
    auto& dict = PureKoreanDict::instance();
    // This first request fixes the box 2 text, and the later load() does not rebuild it. The box 7
    // text is first asked for after loading and therefore has its pair.
    EXPECT_EQ(dict.box2Text(), kBox2Header);
    dict.load();
    EXPECT_EQ(dict.box2Text(), kBox2Header);
    EXPECT_EQ(dict.box7Text(), kBox7Header + QStringLiteral("몇일 → 며칠"));
}

TEST(PureKoreanDict, LoadsOnlyOnce) {
    auto assets = std::make_unique<PolishAssets>(QMap<QString, QByteArray>{
        {QStringLiteral("box7_free_dict.json"), R"([{"bad":"금새","fix":"금세"}])"}});
    auto& dict = PureKoreanDict::instance();
    dict.load();
    assets = std::make_unique<PolishAssets>(
        QMap<QString, QByteArray>{{QStringLiteral("box7_free_dict.json"),
                                   R"([{"bad":"몇일","fix":"며칠"},{"bad":"되요","fix":"돼요"}])"}});
    dict.load();
    // The single pair is the one read by the first load().
    EXPECT_EQ(dict.box7Pairs().size(), 1);
}

// The shipped lists decode completely with the reader's rules.
TEST(PureKoreanDict, ShippedAssetsLoadWhole) {
    // No temporary folder is set up here, so the real assets are read.
    auto& dict = PureKoreanDict::instance();
    dict.load();
    // Counts the elements with Qt's own parser, independently of the dictionary. An unreadable
    // file counts as 0.
    auto count = [](const char* path) {
        const QJsonDocument doc = QJsonDocument::fromJson(AssetBundle::loadBytes(QString::fromLatin1(path)));
        return doc.array().size();
    };
    EXPECT_GT(dict.entries().size(), 0);
    // Equal numbers show that no object was dropped, since a member of the wrong type would end
    // the list early and leave fewer entries.
    EXPECT_EQ(dict.entries().size(), count("assets/polish/pure_korean_dict.json"));
    EXPECT_EQ(dict.box2Pairs().size(), count("assets/polish/box2_translate_dict.json"));
    EXPECT_EQ(dict.box7Pairs().size(), count("assets/polish/box7_free_dict.json"));
    // A missing member is read as an empty text without any error, so the sizes alone would not
    // reveal it.
    for (const auto& [from, to] : dict.box2Pairs()) {
        EXPECT_FALSE(from.isEmpty());
        EXPECT_FALSE(to.isEmpty());
    }
    // A pair with equal sides would correct nothing.
    for (const auto& [bad, fix] : dict.box7Pairs())
        EXPECT_NE(bad, fix);
}
