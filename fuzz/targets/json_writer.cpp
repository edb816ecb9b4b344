// The compact writer against the JSON library's own dump: the input's bytes, whole and cut at
// each "|", as texts, as keys and through appendString, valid UTF-8 or not; and the bytes read
// as UTF-16 units, lone surrogates and all, written from a Qt text as its UTF-8 copy is.
#include "support/fuzz_support.h"

#include "util/json_writer.h"

#include <QString>
#include <string>

using namespace zelvora;

namespace {

using Json = nlohmann::ordered_json;

std::string libraryDump(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string whole(reinterpret_cast<const char*>(data), size);
    Json list = Json::array({whole});
    Json members = Json::object();
    std::size_t from = 0;
    for (;;) {
        const std::size_t cut = whole.find('|', from);
        const std::string piece = whole.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
        list.push_back(piece);
        members[piece] = piece;
        if (cut == std::string::npos) break;
        from = cut + 1;
    }
    const Json doc = Json::array({list, members});
    if (JsonWriter::compact(doc) != libraryDump(doc)) __builtin_trap();
    std::string appended = "x";
    JsonWriter::appendString(appended, whole);
    if (appended != "x" + libraryDump(Json(whole))) __builtin_trap();
    const QString units = QString::fromUtf16(reinterpret_cast<const char16_t*>(whole.data()), qsizetype(size / 2));
    std::string direct = "x";
    JsonWriter::appendString(direct, QStringView(units));
    std::string viaUtf8 = "x";
    JsonWriter::appendString(viaUtf8, units.toStdString());
    if (direct != viaUtf8) __builtin_trap();
    return 0;
}
