#pragma once

#include <QHash>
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
    std::optional<QString> value(const QString& key) const;
    QString cacheFile() const { return _file; }

  private:
    VarAnalysisStore() = default;
    void _migrateFromPreferences();
    // Replaces the cache file atomically; throws on failure.
    void _writeNow();

    QHash<QString, QString> _map;
    QString _file;
    bool _loaded = false;
};

VarAnalysisStore& varAnalysisStore();

} // namespace zelvora
