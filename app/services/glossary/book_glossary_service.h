#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <nlohmann/json.hpp>

namespace zelvora {

// A glossary built for one book, as the cache file keeps it.
struct BookGlossaryEntry {
    QString glossary;
    QString domain;
    int entryCount = 0;
    QString glossaryHash;
    QString bookHash;
    QString builtAt;
    QMap<QString, QString> refineSnap;
    QString refineHash;

    static BookGlossaryEntry fromJson(const nlohmann::ordered_json& object);
    nlohmann::ordered_json toJson() const;
    bool operator==(const BookGlossaryEntry&) const = default;
};

// The book glossaries of "book_glossary_cache.json" in the documents folder, read once per process.
// Nothing here writes the cache.
class BookGlossaryService {
  public:
    static BookGlossaryService& instance();

    // A larger cache file is not read: it came from outside and would only cost memory.
    static constexpr qint64 kMaxCacheBytes = 32 * 1024 * 1024;

    // Reads the file once; a malformed file leaves the cache empty.
    void load();
    // Length in UTF-16 units, ":" and the 32-bit FNV-1a of the units in lower-case hexadecimal.
    static QString hashOf(const QString& text);
    QString _file() const;

    const QHash<QString, BookGlossaryEntry>& entries() const { return _entries; }
    bool isLoaded() const { return _loaded; }
    // For tests: forget what was read.
    void _reset() {
        _entries.clear();
        _loaded = false;
    }

  private:
    BookGlossaryService() = default;
    QHash<QString, BookGlossaryEntry> _entries;
    bool _loaded = false;
};

} // namespace zelvora
