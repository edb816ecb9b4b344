#pragma once

#include "models/mail_template.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zelvora {

class AppDatabase;
class Database;

// The one store of mail templates, template folders, signatures and their meta keys, in four
// tables of the session database. Rows are held in memory for the database they were read from;
// once the workspace switches, the getters serve nothing until the next ensureLoaded or
// ensureSignatures reads (and seeds) the new database. Notifies `changed()` after every change.
class MailTemplateRepository : public QObject {
    Q_OBJECT
  public:
    static MailTemplateRepository& instance();
    static constexpr const char* kAssetPath = "assets/mail_templates/templates.json";

    // How placeholder tokens are written: canonical (English keys) and the display form of a
    // language. The mail service installs them; until then texts are taken as written.
    struct TextForms {
        std::function<QString(const QString&)> canonical;
        std::function<QString(const QString&, const QString&)> display;
    };
    static void setTextForms(TextForms forms);

    static void ensureTables(Database& db);
    // The meta table alone, for the mail engine's own keys.
    static void ensureTable(Database& db);

    void ensureLoaded();
    bool isReady() const;
    void ensureSignatures();
    bool signaturesReady() const;
    // Forgets every row and meta value (the workspace is gone); the next use loads again.
    void unload();

    // --- templates ---
    const QList<MailTemplate>& templates() const;
    std::optional<MailTemplate> templateById(const QString& id) const;
    QList<MailTemplate> templatesIn(const std::optional<QString>& folderId, const std::optional<QString>& lang,
                                    const QString& query = {}) const;
    int countIn(const QString& folderId, const std::optional<QString>& lang = std::nullopt) const;
    MailTemplate saveTemplate(const MailTemplate& t);
    MailTemplate duplicate(const MailTemplate& t, const QString& nameSuffix);
    void deleteTemplate(const QString& id);
    void resetBuiltin(const QString& id);
    bool canReset(const MailTemplate& t) const;
    void restoreAllBuiltins();
    bool hasHiddenBuiltins() const;

    // --- folders ---
    QList<MailTemplateFolder> folders() const;
    std::optional<MailTemplateFolder> folderById(const QString& id) const;
    MailTemplateFolder addFolder(const QString& name);
    void renameFolder(const QString& id, const QString& name);
    void deleteFolder(const QString& id);

    // --- signatures ---
    const QList<MailSignature>& signatures() const;
    std::optional<MailSignature> signatureById(const QString& id) const;
    MailSignature saveSignature(const MailSignature& s);
    void deleteSignature(const QString& id);
    void resetSignature(const QString& id);
    std::optional<QString> defaultSignatureId(const QString& accountId, bool reply) const;
    void setDefaultSignature(const QString& accountId, bool reply, const std::optional<QString>& signatureId);
    bool signatureDelimiter() const;
    void setSignatureDelimiter(bool on);

    // The four signatures the program ships, in seed order.
    static const QList<MailSignature>& builtinSignatures();

    // --- meta rows read straight from the table (the mail engine's account colours) ---
    QList<QPair<QString, QString>> load();
    std::optional<QString> value(const QString& key);
    void setValue(const QString& key, const QString& value);
    void remove(const QString& key);
    // Moves the row of `from` to `to` unless a row of `to` exists; false when nothing moved.
    static bool renameKeyUnlessTaken(Database& db, const QString& from, const QString& to);

  Q_SIGNALS:
    void changed();

  private:
    friend struct MailTemplateRepositoryProbe;

    struct Asset {
        qint64 version = 1;
        QList<MailTemplateFolder> folders;
        QList<MailTemplate> templates;
    };

    MailTemplateRepository() = default;

    void _loadTemplates();
    void _loadSignatures();
    // With the tables made and the meta rows read from `app`.
    void _loadSignaturesFrom(const std::shared_ptr<AppDatabase>& app);
    void _loadMeta(Database& db);
    // The asset's bytes, or none after the "MTPL01" line.
    static std::optional<QByteArray> _readAsset();
    // Throws StateError on a document that is no asset.
    static Asset _parseAsset(const QByteArray& bytes);
    void _seed(Database& db, qint64 version);
    void _readTemplates(Database& db);
    void _readSignatures(Database& db);
    void _refresh();
    void _setMeta(Database& db, const QString& key, const QString& value);
    QSet<QString> _visibleFolderIds() const;
    static QString _newId(const QString& prefix);
    static QString _canonical(const QString& text);
    static QString _display(const QString& text, const QString& lang);
    bool _holds(const std::weak_ptr<AppDatabase>& loadedFor) const;

    QList<MailTemplateFolder> _allFolders;
    QList<MailTemplate> _templates;
    QList<MailSignature> _signatures;
    QHash<QString, QString> _meta;
    QList<MailTemplateFolder> _assetFolders;
    QList<MailTemplate> _assetTemplates;
    bool _assetRead = false;
    std::weak_ptr<AppDatabase> _templatesDb;
    std::weak_ptr<AppDatabase> _signaturesDb;
    std::weak_ptr<AppDatabase> _metaDb;
};

} // namespace zelvora
