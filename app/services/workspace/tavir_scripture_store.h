#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// The personal scripture file library: JSON files in category folders of "TavirScripture" in
// the documents folder, each with an optional PDF beside it. Nothing is cached: every call reads
// the disk afresh. Failures reach the caller as StateError with a localised message.
class TavirScriptureStore {
  public:
    using Json = nlohmann::ordered_json;

    struct MetaEntry {
        QString name;
        std::optional<QString> savedAt;
        std::optional<QString> type;
        bool operator==(const MetaEntry&) const = default;
    };

    static TavirScriptureStore& instance();

    QString libraryFolder() const { return _root(); }
    // Titles of the ".json" files (any letter case) directly in "Cross References", sorted.
    QStringList listScriptures();
    // The file <library>/<category>/<title>.json; none when it does not exist or the names would
    // leave the library. A file that is not a JSON object raises StateError.
    std::optional<QJsonObject> loadScripture(const QString& category, const QString& title);
    // The same two, their file work on a worker.
    QCoro::Task<QStringList> listScripturesAsync();
    QCoro::Task<std::optional<QJsonObject>> loadScriptureAsync(QString category, QString title);

    QCoro::Task<QList<MetaEntry>> listScripturesMeta(QString category);
    QCoro::Task<QStringList> listCategories();
    QCoro::Task<> saveScripture(QString category, QString title, Json content);
    QCoro::Task<> moveScripture(QString fromCategory, QString toCategory, QString name);
    QCoro::Task<> renameScripture(QString category, QString oldName, QString newName);
    QCoro::Task<> deleteScripture(QString category, QString name);
    QCoro::Task<> addCategory(QString name);
    QCoro::Task<> renameCategory(QString oldName, QString newName);
    QCoro::Task<> deleteCategory(QString name);
    QCoro::Task<> importPdfScripture(QString category, QString title, QString sourcePath);
    // Where the scripture's PDF is: its companion in the category folder, else the outside path it
    // names (only ever opened), else none. The file need not exist.
    std::optional<QString> scripturePdfPath(const QString& category, const QJsonObject& content) const;

    static QString _sanitize(const QString& name);
    // Whole-file reads stop here.
    static constexpr qint64 kMaxJsonBytes = 64LL * 1024 * 1024;

  private:
    TavirScriptureStore() = default;
    QString _root() const;
};

TavirScriptureStore& tavirScriptureStore();

} // namespace zelvora
