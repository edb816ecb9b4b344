// The preferences journal, replayed over the file at start.
#include "support/fuzz_support.h"

#include "platform/preferences.h"
#include "platform/preferences_journal.h"

#include <QFile>
#include <nlohmann/json.hpp>

using namespace zelvora;

namespace {
const QByteArray kFile = R"({
 "fontSize": 14,
 "themeMode": "dark"
})";
} // namespace

// An input whose first byte is odd is a journal of changes to the file above (the fuzzer cannot
// mend the digest that names it); an even one is the whole journal as it is.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The store syncs every write; the parser does not need the disk to wait for it.
    fuzz::InputFolder folder(fuzz::InputFolder::Storage::memory);
    const QByteArray input = fuzz::bytesOf(data, size);
    const bool headed = !input.isEmpty() && (input[0] & 1);
    const QByteArray body = input.isEmpty() ? input : input.mid(1);
    const QString path = folder.write(QStringLiteral("preferences.json"), kFile);
    folder.write(QStringLiteral("preferences.json.journal"),
                 headed ? "ZPJ1 " + PreferencesJournal::digestOf(kFile) + "\n" + body : body);
    QStringList keys;
    {
        JsonFilePreferences prefs(path);
        keys = prefs.keys();
        for (const QString& key : keys) {
            (void)prefs.getString(key);
            (void)prefs.getBool(key);
            (void)prefs.getInt(key);
            (void)prefs.getDouble(key);
            (void)prefs.getStringList(key);
        }
        prefs.setString(QStringLiteral("fuzz"), QStringLiteral("ok"));
    }
    // What the start replayed was folded into a file the store reads back whole.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) __builtin_trap();
    const QByteArray text = f.readAll();
    if (!nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr, false).is_object())
        __builtin_trap();
    JsonFilePreferences again(path);
    if (again.getString(QStringLiteral("fuzz")) != QStringLiteral("ok")) __builtin_trap();
    keys.removeAll(QStringLiteral("fuzz"));
    for (const QString& key : keys)
        if (!again.contains(key)) __builtin_trap();
    if (QFile::exists(again.journalPath())) __builtin_trap();
    return 0;
}
