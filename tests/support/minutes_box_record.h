#pragma once

#include "services/backup/minutes_box_reader.h"

#include <QByteArray>
#include <algorithm>
#include <optional>

namespace zelvora::test {

// Puts what a minutes box reader hands over back together as the box's tree: members in the order
// they first came, each with its last value, as a parser of the whole text builds it.
class MinutesBoxRecord final : public MinutesBoxReader::Handler {
  public:
    using Json = nlohmann::ordered_json;
    Json box = Json::object();

    bool documentsBegin() override {
        slot("minutes") = Json::array();
        return true;
    }
    bool document(Json&& item) override {
        slot("minutes").push_back(std::move(item));
        return true;
    }
    // Where the reader hands documents over as text, each is read here as a restore reads it; one
    // that does not read stops the reading.
    bool documentText(const char* data, std::size_t, std::size_t size) override {
        Json item;
        if (!MinutesBoxReader::readDocument(data, size, item)) return false;
        return document(std::move(item));
    }
    bool member(std::string key, Json&& value) override {
        slot(key) = std::move(value);
        return true;
    }

  private:
    Json& slot(const std::string& key) {
        auto& members = box.get_ref<Json::object_t&>();
        const auto it = std::find_if(members.begin(), members.end(), [&key](const auto& m) { return m.first == key; });
        if (it != members.end()) return it->second;
        members.emplace_back(key, nullptr);
        return members.back().second;
    }
};

// The tree the reader gives for `text` fed `piece` bytes at a time (all at once when 0), or none
// where it refuses the text.
inline std::optional<nlohmann::ordered_json> minutesBoxInPieces(const QByteArray& text, std::size_t piece,
                                                                MinutesBoxReader::Documents documents = MinutesBoxReader::Documents::read) {
    MinutesBoxRecord record;
    MinutesBoxReader reader(record, documents);
    const std::size_t size = std::size_t(text.size());
    const std::size_t step = piece ? piece : std::max<std::size_t>(size, 1);
    for (std::size_t at = 0; at < size; at += step)
        if (!reader.feed(text.constData() + at, std::min(step, size - at))) return std::nullopt;
    if (!reader.finish()) return std::nullopt;
    return std::move(record.box);
}

} // namespace zelvora::test
