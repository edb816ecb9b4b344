#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// One ready-made topic: its name, its group and the words a search for it looks for.
struct TopicEntry {
    using Json = nlohmann::ordered_json;

    QString name;
    QString group;
    QStringList words;
    bool user = false;
    std::optional<QString> enName;
    std::optional<QString> enGroup;

    Json toJson() const;
    // A user topic; none when "n", "g" or "w" holds a value of another type.
    static std::optional<TopicEntry> fromJson(const Json& json);
};

// The topic map: the faith topics offered by the scripture search and the topic picker,
// merged from the built-in asset, the index database, the research files that are switched on,
// the topic map files of the documents folder and the user's own topics. Every source is read
// under its own guard; a broken one adds what it merged before the fault and nothing more.
class TopicMapService {
  public:
    static TopicMapService& instance();

    // The merged map in the UI language; kept while the language and the sources' stamp stay.
    QList<TopicEntry> load();
    // All sources but the user's topics, in Korean form; read afresh on every call.
    QList<TopicEntry> builtinKo();
    // English names and groups; entries with nothing in Latin letters are dropped.
    static QList<TopicEntry> toEnglish(const QList<TopicEntry>& list);
    // The user's topics of "topic_map_user_v1", read once per process.
    QList<TopicEntry> userTopics();
    // Forgets what was read, so that tests sharing one process each read their own preferences.
    void resetForTests() {
        _cached.reset();
        _user.reset();
    }

  private:
    TopicMapService() = default;
    QString _srcStamp() const;

    std::optional<QList<TopicEntry>> _cached;
    QString _cachedLang;
    QString _cachedStamp;
    std::optional<QList<TopicEntry>> _user;
};

TopicMapService& topicMapService();

} // namespace zelvora
