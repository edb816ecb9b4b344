// The preferences file, as the store reads it at start.
#include "support/fuzz_support.h"

#include "platform/preferences.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The store syncs every write; the parser does not need the disk to wait for it.
    fuzz::InputFolder folder(fuzz::InputFolder::Storage::memory);
    const QString path = folder.write(QStringLiteral("preferences.json"), fuzz::bytesOf(data, size));
    JsonFilePreferences prefs(path);
    // Every getter on every key the file kept, in every type.
    for (const QString& key : prefs.keys()) {
        (void)prefs.getString(key);
        (void)prefs.getBool(key);
        (void)prefs.getInt(key);
        (void)prefs.getDouble(key);
        (void)prefs.getStringList(key);
    }
    // A write after reading a damaged file must leave a file the store reads back.
    prefs.setString(QStringLiteral("fuzz"), QStringLiteral("ok"));
    JsonFilePreferences again(path);
    if (again.getString(QStringLiteral("fuzz")) != QStringLiteral("ok")) __builtin_trap();
    return 0;
}
