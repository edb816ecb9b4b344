#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace zelvora {

class Database;

// Owner of mail_template_meta, the key and value rows of the mail templates and signature
// choices ("sig_new:" / "sig_reply:" + account id). Reads the session database at every call.
class MailTemplateRepository {
  public:
    static MailTemplateRepository& instance();

    static void ensureTable(Database& db);
    // Every row ordered by key; creates the table on the first load.
    QList<QPair<QString, QString>> load();
    std::optional<QString> value(const QString& key);
    void setValue(const QString& key, const QString& value);
    void remove(const QString& key);
    // Moves the row of `from` to `to` unless a row of `to` exists; false when nothing moved.
    static bool renameKeyUnlessTaken(Database& db, const QString& from, const QString& to);

  private:
    MailTemplateRepository() = default;
};

} // namespace zelvora
