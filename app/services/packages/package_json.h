#pragma once

#include "util/json_reader.h"

#include <QString>

namespace zelvora {

// How book packages, proofreading packages and boxes read their JSON: through the one reader,
// with a cap on every text by what the member holds (a title, code or name a few KB, a
// paragraph's text or a note some hundreds of KB, display settings up to a MB).
class PackageJson {
  public:
    static constexpr std::size_t kNameBytes = 4 * 1024;
    static constexpr std::size_t kTextBytes = 512 * 1024;
    static constexpr std::size_t kSettingsBytes = 1024 * 1024;

    static const JsonReader::Limits& limits();
    static JsonReader::Result read(const QByteArray& bytes) { return JsonReader::read(bytes, limits()); }
    // What is wrong, as a localised clause for the damaged-file messages; the parser's own
    // words go to the log. Call on the UI thread.
    static QString reason(JsonReader::Fault fault, const std::string& detail);
};

} // namespace zelvora
