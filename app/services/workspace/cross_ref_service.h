#pragma once

#include "models/app_database.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <memory>
#include <optional>
#include <utility>

namespace zelvora {

// A text with its standard sentences replaced by tokens, and the (token, Korean text) pairs.
struct StandardMask {
    QString text;
    QList<std::pair<QString, QString>> tokens;
};

// Cross-reference snapshots (table crossref_snapshot) and the standards index built from them:
// normalised English sentence -> the standard Korean text of its paragraph.
class CrossRefService : public QObject {
    Q_OBJECT
  public:
    static CrossRefService& instance();

    // Never fails.
    void bind(AppDatabase& db);
    // From the table when bound, else (or when the table fails) from the file library.
    QStringList listSnapshots();
    std::optional<QJsonObject> loadSnapshot(const QString& title);
    // Builds the index unless built or building; a failed build raises and leaves it unbuilt.
    void ensureStdIndex();
    // Never fails: on any error the text comes back unchanged with no tokens.
    StandardMask maskStandards(const QString& text);

    bool isIndexBuilt() const { return _index.has_value(); }
    std::optional<QString> standardFor(const QString& sentence) const;
    // Trimmed, every run of white space one blank.
    static QString normalizeSentence(const QString& sentence);
    static QString maskToken(int index);

  private:
    CrossRefService() = default;
    void _migrateFromFiles();
    void _upsert(const QString& title, const QJsonObject& snapshot);
    QString _standardKorean(qint64 paragraphId);

    std::shared_ptr<Database> _db;
    std::optional<QHash<QString, QString>> _index;
    bool _building = false;
};

CrossRefService& crossRefService();

} // namespace zelvora
