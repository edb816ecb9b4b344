#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace zelvora {

// Which talk a session runs and what the engine is told about the paragraph.
struct RevTalkRoom {
    // The reader's talk: whole-paragraph rows under the suggestion's sid, asks for consent first,
    // keeps the chosen engine as the revision check's default. The desktop talk: rows under the
    // room's sid and index, its own engine preference.
    enum class Kind { reader, desk };
    Kind kind = Kind::reader;
    QString sid;
    int idx = -1;
    qint64 pid = 0;
    QString cell;
    QString book;
    int itemType = 0;
    QString itemOld;
    QString itemNew;
    // The desktop talk's copy of the discussed item; its "new" follows each applied agreement.
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    QString systemText;
    // Goes before the content of the oldest message sent: the material, the glossary lines that
    // match `glossarySource` under the plan (when it is not empty), then the tail.
    QString material;
    QString glossarySource;
    QString materialTail;
};

struct RevTalkMessage {
    QString role;
    QString content;
    QString at;
    double usd = 0;
    qint64 id = 0; // rev_talk row id, 0 until stored
    bool applied = false;
};

} // namespace zelvora
