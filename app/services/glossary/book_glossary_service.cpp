/*
 * Loads a JSON cache from the documents folder into a table of glossary entries by key, and
 * converts single entries to and from JSON. The shared instance reads the file at most once, on
 * the first load(). A file that is missing, too large or malformed leaves the table as it was.
 * hashOf makes short fingerprints of text for comparison.
 */
#include "services/glossary/book_glossary_service.h"

#include "services/shell/shell_opener.h"
#include "util/json_text.h"

#include <QDir>
#include <QFile>
#include <cmath>

namespace zelvora {

namespace {
using Json = nlohmann::ordered_json;

// Fractions are cut toward zero, so 12.9 gives 12 and −3.7 gives −3; a missing member or a text
// gives 0. Doubles are range-checked first because converting one that does not fit an int is
// undefined.
int bgTruncatedInt(const Json* v) {
    if (!v || !v->is_number()) return 0;
    if (v->is_number_integer()) return int(v->get<qint64>());
    const double d = v->get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 2147483647.0) return 0;
    return int(std::trunc(d));
}
} // namespace

BookGlossaryEntry BookGlossaryEntry::fromJson(const Json& o) {
    BookGlossaryEntry e;
    e.glossary = JsonText::field(o, "glossary");
    e.domain = JsonText::field(o, "domain");
    e.entryCount = bgTruncatedInt(JsonText::member(o, "entryCount"));
    e.glossaryHash = JsonText::field(o, "glossaryHash");
    e.bookHash = JsonText::field(o, "bookHash");
    e.builtAt = JsonText::field(o, "builtAt");
    // A refineSnap that is absent or not an object leaves the map empty without rejecting the
    // entry.
    if (const Json* snap = JsonText::member(o, "refineSnap"); snap && snap->is_object())
        for (const auto& [k, v] : snap->items())
            e.refineSnap.insert(QString::fromStdString(k), JsonText::of(v));
    e.refineHash = JsonText::field(o, "refineHash");
    return e;
}

Json BookGlossaryEntry::toJson() const {
    Json snap = Json::object();
    for (auto it = refineSnap.cbegin(); it != refineSnap.cend(); ++it)
        snap[it.key().toStdString()] = it.value().toStdString();
    return Json{{"glossary", glossary.toStdString()},
                {"domain", domain.toStdString()},
                {"entryCount", entryCount},
                {"glossaryHash", glossaryHash.toStdString()},
                {"bookHash", bookHash.toStdString()},
                {"builtAt", builtAt.toStdString()},
                {"refineSnap", snap},
                {"refineHash", refineHash.toStdString()}};
}

BookGlossaryService& BookGlossaryService::instance() {
    static BookGlossaryService service;
    return service;
}

// FNV-1a taken over whole UTF-16 units, not bytes, with the length in front so that texts of
// different length never match. Empty text gives 0:811c9dc5. Any change here would stop new hashes
// from matching stored ones.
QString BookGlossaryService::hashOf(const QString& text) {
    quint32 h = 0x811c9dc5u;
    for (QChar c : text) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return QString::number(text.size()) + QLatin1Char(':') + QString::number(h, 16);
}

QString BookGlossaryService::_file() const {
    return QDir(ShellOpener::documentsFolderOrPlatform()).filePath(QStringLiteral("book_glossary_cache.json"));
}

void BookGlossaryService::load() {
    if (_loaded) return;
    // Set before reading, so a failed load is not tried again.
    _loaded = true;
    try {
        QFile f(_file());
        if (!f.exists() || !f.open(QIODevice::ReadOnly)) return;
        if (f.size() > kMaxCacheBytes) return;
        // Reads one byte past the limit at most, so a file that grew after the size test is still
        // noticed without being read whole.
        const QByteArray bytes = f.read(kMaxCacheBytes + 1);
        if (bytes.size() > kMaxCacheBytes) return;
        const Json root = JsonText::parse(QString::fromUtf8(bytes));
        if (!root.is_object()) return;
        // Entries gather in a separate table that replaces _entries only once the whole file has
        // been read, so an early return or an exception leaves no partial result.
        QHash<QString, BookGlossaryEntry> read;
        for (const auto& [key, value] : root.items()) {
            if (!value.is_object()) return; // one bad member spoils the file
            read.insert(QString::fromStdString(key), BookGlossaryEntry::fromJson(value));
        }
        _entries = std::move(read);
    } catch (...) {
    }
}

} // namespace zelvora
