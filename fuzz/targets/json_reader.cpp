// The one reader of JSON text, with the packages' caps and with its defaults.
#include "support/fuzz_support.h"

#include "services/packages/package_json.h"
#include "util/json_reader.h"
#include "support/same_json.h"

#include <cmath>

using namespace zelvora;

namespace {

const JsonReader::Limits kDefaults;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const JsonReader::Result strict = PackageJson::read(bytes);
    const JsonReader::Result plain = JsonReader::read(bytes, JsonReader::Limits{});
    // What the reader accepts it must be able to write out again (the walk stays shallow).
    // The quick pass and the library's parser give one answer: value, kinds and fault.
    for (const JsonReader::Limits* limits : {&PackageJson::limits(), &kDefaults}) {
        const JsonReader::Result quick = JsonReader::read(bytes, *limits);
        const JsonReader::Result library = JsonReader::readWithLibrary(bytes, *limits);
        if (quick.fault != library.fault || quick.detail != library.detail || !test::sameJsonTree(quick.value, library.value))
            __builtin_trap();
    }
    if (strict.ok()) (void)strict.value.dump();
    if (plain.ok()) {
        const std::string again = plain.value.dump();
        const JsonReader::Result reread = JsonReader::read(QByteArray::fromStdString(again), JsonReader::Limits{});
        if (!reread.ok() || reread.value != plain.value) __builtin_trap();
    }
    return 0;
}
