// The one reader of JSON text, with the packages' caps and with its defaults.
#include "support/fuzz_support.h"

#include "services/packages/package_json.h"
#include "util/json_reader.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const JsonReader::Result strict = PackageJson::read(bytes);
    const JsonReader::Result plain = JsonReader::read(bytes, JsonReader::Limits{});
    // What the reader accepts it must be able to write out again (the walk stays shallow).
    if (strict.ok()) (void)strict.value.dump();
    if (plain.ok()) {
        const std::string again = plain.value.dump();
        const JsonReader::Result reread = JsonReader::read(QByteArray::fromStdString(again), JsonReader::Limits{});
        if (!reread.ok() || reread.value != plain.value) __builtin_trap();
    }
    return 0;
}
