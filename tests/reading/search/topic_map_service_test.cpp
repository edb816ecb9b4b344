/*
 * Checks how topic lists are put together from the built-in list, the JSON files in the topic_maps
 * folder and the user's own topics in the preferences. Files extend the built-in list, user
 * entries then override or hide single topics, and a separate step turns Korean entries into
 * English ones. The service keeps what it has read, so a test must write its files or preferences
 * before the first call, and the fixture resets the service on both sides of a test.
 */
#include "search_fixture.h"

#include "support/fake_openers.h"
#include "services/research/study/topic_map_service.h"

#include <QFile>
#include <QDir>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

class TopicMap : public SearchFixture {
  protected:
    void SetUp() override {
        SearchFixture::SetUp();
        docs = QDir(TempHome::current()->path()).filePath(QStringLiteral("docs"));
        ASSERT_TRUE(QDir().mkpath(docs + QStringLiteral("/topic_maps")));
        shell.emplace();
        shell->onDocumentsFolder = [this]() -> std::optional<QString> { return docs; };
        // The user's topics are read once per process: this test's preferences are read afresh.
        topicMapService().resetForTests();
    }
    // The service outlives the fixture, so this second reset keeps the topics read here from
    // reaching the next test in the process.
    void TearDown() override {
        shell.reset();
        topicMapService().resetForTests();
    }
    std::optional<FakeShellOpener> shell;
    // The file is closed when f goes out of scope, so its content is written out before the
    // service is asked.
    void writeMap(const QString& name, const QByteArray& text) {
        QFile f(docs + QStringLiteral("/topic_maps/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Goes by name alone, whatever the group, and gives the first match or null. The result points
    // into the list, which has to outlive it.
    static const TopicEntry* find(const QList<TopicEntry>& list, const QString& name) {
        for (const TopicEntry& e : list)
            if (e.name == name) return &e;
        return nullptr;
    }
    QString docs;
};

TEST_F(TopicMap, FilesMergeIntoTheBuiltInListAndABrokenOneKeepsWhatCameBefore) {
    // 인내 is built in already, so its words are merged: the known word is not added twice and 기다림
    // lands at the end. The group " 시험 " is trimmed, which lets the next file join it.
    writeMap(QStringLiteral("a.json"),
             R"({"groups":[{"group":"개인 생활","topics":[{"name":"인내","words":["인내","기다림"]}]},)"
             R"({"group":" 시험 ","en":"Trial","topics":[{"name":"빛","words":["빛"]}]}]})");
    // The upper-case suffix is accepted. "bad" has a string where a list of words belongs, so
    // reading stops there: 강, before it, is kept, while the well-formed "lost" after it is dropped
    // too. 강 takes its English group, Trial, from the first file.
    writeMap(QStringLiteral("b.JSON"),
             R"({"groups":[{"group":"시험","topics":[{"name":"강","words":["강"]},{"name":"bad","words":"x"},)"
             R"({"name":"lost","words":["y"]}]}]})");
    writeMap(QStringLiteral("c.txt"), R"({"groups":[{"group":"무시","topics":[{"name":"z","words":["z"]}]}]})");
    const QList<TopicEntry> list = topicMapService().builtinKo();

    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list.first().group, QStringLiteral("신앙의 핵심"));
    const TopicEntry* patience = find(list, QStringLiteral("인내"));
    ASSERT_NE(patience, nullptr);
    EXPECT_EQ(patience->words.last(), QStringLiteral("기다림"));
    EXPECT_EQ(patience->words.count(QStringLiteral("인내")), 1);
    ASSERT_NE(find(list, QStringLiteral("강")), nullptr);
    EXPECT_EQ(find(list, QStringLiteral("강"))->enGroup, QStringLiteral("Trial"));
    EXPECT_EQ(find(list, QStringLiteral("bad")), nullptr);
    EXPECT_EQ(find(list, QStringLiteral("lost")), nullptr);
    EXPECT_EQ(find(list, QStringLiteral("z")), nullptr);
}

// 인내 has an English name, 빛 takes its English word trimmed to light, and Unity can use the name it
// has. 강 offers none of these and is left out although its group is known, so four entries give
// three. For the groups, 개인 생활 becomes Personal Life even without an English form given, 사용자
// becomes empty and Mine stays.
TEST_F(TopicMap, EnglishFormsTakeTheBestNameAndGroup) {
    const QList<TopicEntry> ko = {
        {QStringLiteral("인내"), QStringLiteral("개인 생활"), {QStringLiteral("인내")}, false, QStringLiteral("Patience"),
         std::nullopt},
        {QStringLiteral("빛"), QStringLiteral("사용자"), {QStringLiteral("빛"), QStringLiteral(" light ")}, true,
         std::nullopt, std::nullopt},
        {QStringLiteral("강"), QStringLiteral("시험"), {QStringLiteral("강")}, false, std::nullopt,
         QStringLiteral("Trial")},
        {QStringLiteral("Unity"), QStringLiteral("Mine"), {QStringLiteral("하나")}, false, std::nullopt, std::nullopt},
    };
    const QList<TopicEntry> en = TopicMapService::toEnglish(ko);
    ASSERT_EQ(en.size(), 3);
    EXPECT_EQ(en[0].name, QStringLiteral("Patience"));
    EXPECT_EQ(en[0].group, QStringLiteral("Personal Life"));
    EXPECT_EQ(en[1].name, QStringLiteral("light"));
    EXPECT_EQ(en[1].group, QString());
    EXPECT_TRUE(en[1].user);
    EXPECT_EQ(en[2].name, QStringLiteral("Unity"));
    EXPECT_EQ(en[2].group, QStringLiteral("Mine"));
    EXPECT_FALSE(en[2].enName.has_value());
}

// User words replace the built-in ones instead of joining them, so 인내 ends with 참을성 alone but
// keeps its English name. An empty word list hides 봉사, and 새벽, a topic of the user's own, goes to
// the end.
TEST_F(TopicMap, UserTopicsReplaceWordsAndAnEmptyOneHidesTheTopic) {
    Preferences::instance().setString(
        QStringLiteral("topic_map_user_v1"),
        QStringLiteral(R"([{"g":"개인 생활","n":"인내","w":["참을성"]},{"g":"공동체","n":"봉사","w":[]},)"
                       R"({"g":"내 주제","n":"새벽","w":["새벽"]}])"));
    const QList<TopicEntry> list = topicMapService().load();
    const TopicEntry* patience = find(list, QStringLiteral("인내"));
    ASSERT_NE(patience, nullptr);
    EXPECT_EQ(patience->words, QStringList{QStringLiteral("참을성")});
    EXPECT_TRUE(patience->user);
    EXPECT_EQ(patience->enName, QStringLiteral("Patience"));
    EXPECT_EQ(find(list, QStringLiteral("봉사")), nullptr);
    ASSERT_NE(find(list, QStringLiteral("새벽")), nullptr);
    EXPECT_EQ(list.last().name, QStringLiteral("새벽"));
}

// The user's list is taken whole or not at all: the number in the second entry's "n" costs the
// valid 새벽 as well, unlike in a topic file, where entries before a broken one survive.
TEST_F(TopicMap, AMalformedUserListGivesNoUserTopics) {
    Preferences::instance().setString(QStringLiteral("topic_map_user_v1"),
                                      QStringLiteral(R"([{"g":"내 주제","n":"새벽","w":["새벽"]},{"n":3}])"));
    EXPECT_TRUE(topicMapService().userTopics().isEmpty());
    EXPECT_EQ(find(topicMapService().load(), QStringLiteral("새벽")), nullptr);
}

} // namespace
} // namespace zelvora::test
