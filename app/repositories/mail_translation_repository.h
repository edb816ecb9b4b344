#pragma once

#include "models/mail_local_records.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace zelvora {

class Database;

// Owner of mail_translations: one stored translation per message of an account, in memory under
// account id "|" message id, reloaded whole after each write; notifies `changed()`. Not synced.
class MailTranslationRepository : public QObject {
    Q_OBJECT
  public:
    static MailTranslationRepository& instance();

    void ensureTable();
    void reload();
    std::optional<MailTranslation> translationFor(const QString& accountId, const QString& messageId);
    // A new id each time: an earlier translation of the message is replaced through the unique key.
    // The direction is "<source>_<target>"; empty gives "en_ko".
    void upsertTranslation(const QString& accountId, const QString& direction, const QString& messageId,
                           const QString& translation);
    void deleteTranslation(const QString& accountId, const QString& messageId);

    // "mtr-" + ms since 1970 + "-" + 12 hex digits.
    static QString newId();
    static QString _key(const QString& accountId, const QString& messageId);

    const QHash<QString, MailTranslation>& translations() const { return _translations; }
    bool loaded() const { return _binding.loaded; }
    // Forgets the rows and the database they came from; the next use reloads from the session one.
    void unload();

  Q_SIGNALS:
    void changed();

  private:
    MailTranslationRepository() = default;
    void _ensureLoaded();

    QHash<QString, MailTranslation> _translations;
    MailStoreBinding _binding;
};

} // namespace zelvora
