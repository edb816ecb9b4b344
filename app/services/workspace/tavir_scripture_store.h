#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

// The personal scripture file library: JSON files in category folders of "TavirScripture" in
// the documents folder.
class TavirScriptureStore {
  public:
    static TavirScriptureStore& instance();

    QString libraryFolder() const;
    // Titles of the ".json" files (any letter case) directly in "Cross References", sorted.
    QStringList listScriptures();
    // The file <library>/<category>/<title>.json; none when it does not exist or the names would
    // leave the library. A file that is not a JSON object raises StateError.
    std::optional<QJsonObject> loadScripture(const QString& category, const QString& title);

  private:
    TavirScriptureStore() = default;
};

TavirScriptureStore& tavirScriptureStore();

} // namespace zelvora
