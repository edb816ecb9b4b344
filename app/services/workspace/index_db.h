#pragma once

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace zelvora {

class Database;

// The attached index database (".qrvi"): an inventory of entries, reference links, a topic map and
// meta data, made outside this system. Settings live in "<documents>/index_db/hub.json"; the user's
// edits of entries are kept in the file and travel to other devices as the item map "syncmap:ix:<uuid>".
// The file the user picks is never written: importing copies it into the folder and the copy is
// attached. Every file is opened defensively (no triggers, views, untrusted schema or extensions).
class IndexDb : public QObject {
    Q_OBJECT
  public:
    static IndexDb& instance();

    void init(const QString& documentsFolder);
    void rescan();
    bool checkFile();
    bool importFile(const QString& path);
    // Stores the edit of an entry (an empty map clears it) and publishes it to the other devices.
    void saveEdit(const QString& code, const QVariantMap& fields);
    QMap<QString, QMap<QString, QString>> loadEdits();
    std::optional<QMap<QString, QString>> refLinks();
    std::optional<QString> metaValue(const QString& key);
    std::optional<QString> inventoryJson();
    // The applier the synced item maps run: takes over other devices' newer edits.
    QCoro::Task<int> ixsyApply();

    std::optional<QString> dir() const { return _dir; }
    std::optional<QString> attached() const { return _attached; }
    bool enabled() const { return _enabled; }
    std::optional<QString> path() const { return _path; }
    bool isOpen() const { return _db != nullptr; }
    // The attached file waits for its term migration on a worker; it is opened when that returns.
    bool termFixPending() const { return _termFixRunning.has_value(); }
    QMap<QString, QString> dbInfo() const { return _dbInfo; }
    int revision() const { return _revision; }
    qint64 version() const;
    // The key of this index's item map.
    QString syncKey() const;

  Q_SIGNALS:
    // Goes up with every change of what the index shows.
    void revisionChanged(int revision);

  private:
    IndexDb() = default;
    QString _uuid() const;
    void _bump();
    void _save();
    void _close();
    std::optional<QString> _copyIntoFolder(const QString& source);
    QMap<QString, qint64> _readApplied();
    void _writeApplied(const QMap<QString, qint64>& applied);
    void _writeEdit(const QString& code, const QString& fieldsJson, const QString& author);
    void _deleteEdit(const QString& code);
    void _startTermFix(const QString& path);

    std::optional<QString> _dir;
    std::optional<QString> _attached;
    bool _enabled = true;
    std::optional<QString> _path;
    std::shared_ptr<Database> _db;
    QMap<QString, QString> _dbInfo;
    int _revision = 0;
    // The attached file's one-time term migration, run on a worker before it is opened.
    std::optional<QString> _termFixRunning;
    QStringList _termFixTried;
};

IndexDb& indexDb();

} // namespace zelvora
