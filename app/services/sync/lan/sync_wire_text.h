#pragma once

#include <QtGlobal>
#include <string>
#include <string_view>

namespace zelvora {

// Compact JSON written straight into a buffer, byte for byte what nlohmann's compact dump (UTF-8
// kept, "\u00xx" for other control characters) writes for the same values. Pages of changes are
// written this way instead of building a document only to dump it.
class SyncWireText {
  public:
    // `utf8` must be valid UTF-8, as every text read through QString is.
    static void appendString(std::string& out, std::string_view utf8);
    static void appendInt(std::string& out, qint64 value);
    static void appendReal(std::string& out, double value);
};

} // namespace zelvora
