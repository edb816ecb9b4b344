#pragma once

#include <QHash>
#include <QPointer>
#include <mutex>
#include <QString>
#include <optional>

namespace zelvora {

// The variant-analysis cache: key -> record text for every workspace, in "var_analysis.json" of
// the application-support folder.
class VarAnalysisStore {
  public:
    static VarAnalysisStore& instance();

    // Once per process; never fails.
    void load();
    // Reads the cache file of the folder and moves old entries out of the preferences; never fails.
    void loadFrom(const QString& folder);

    bool isLoaded() const { return _loaded; }
    // Safe from any thread: package exports read it on workers.
    std::optional<QString> value(const QString& key) const;
    // Changes in memory; the file is written 1500 ms after the last change (on the UI thread).
    void setValue(const QString& key, const QString& value);
    void remove(const QString& key);
    // Writes a pending change now; throws on failure.
    void flush();
    QString cacheFile() const { return _file; }

  private:
    VarAnalysisStore() = default;
    void _migrateFromPreferences();
    // Replaces the cache file atomically; throws on failure.
    void _writeNow();
    void _scheduleSave();

    mutable std::recursive_mutex _mutex;
    QHash<QString, QString> _map;
    bool _dirty = false;
    QString _file;
    bool _loaded = false;
};

VarAnalysisStore& varAnalysisStore();

// The variant-analysis value under a key; the book package uses "varAnalysis_h" and a history id.
std::optional<QString> vaGet(const QString& key);
// Always true; the save follows later.
bool vaSet(const QString& key, const QString& value);

} // namespace zelvora
