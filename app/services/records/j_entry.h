#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// One entry of the pilgrimage journal: a note, or a photo, video or recording with its caption.
class JEntry {
  public:
    QString id;
    QString placeId;
    QString kind; // "photo", "video", "audio" or "note"
    QString text;
    std::optional<QString> file; // media file name in the journal folder; none for notes
    qint64 time = 0;             // creation, ms since 1970
    QString when;                // the user's own date text
    QString period;

    // Throws StateError when "f" is neither text nor null or "s" is not a number.
    static JEntry from(const nlohmann::ordered_json& j);
    nlohmann::ordered_json toJson() const;

    // The user's date, else the local date of `time` as year-MM-dd.
    QString whenShown() const;
    // year × 10000 + month × 100 + day from the start of whenShown(); 0 without a year.
    qint64 sortKey() const;
};

// A name that stays inside its folder: not empty, not "." or "..", without "/" or "\".
bool isPlainFileName(const QString& name);

} // namespace zelvora
