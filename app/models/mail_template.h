#pragma once

#include <QString>
#include <QVariantMap>
#include <QLatin1String>
#include <QList>
#include <optional>

namespace zelvora {

// A row's values by position in a record's column list (an invalid value for a column the row
// lacks), so rows read as maps and rows read straight from a statement follow the same rules.
class MailRowValues {
  public:
    virtual ~MailRowValues() = default;
    virtual QVariant at(int column) const = 0;
    // The column as text, none for NULL or a missing column; readers of many rows skip the boxing.
    virtual std::optional<QString> text(int column) const;
};

// One row of mail_templates. Subject and body hold placeholders in their canonical form.
struct MailTemplate {
    QString id;
    QString folderId;
    QString lang = QStringLiteral("ko");
    QString name;
    QString subject;
    QString body;
    bool builtin = false;
    bool modified = false;
    bool hidden = false;
    int sortOrder = 0;

    // Missing or NULL texts read as "", a missing lang as "ko"; a flag holds only for the value 1.
    static MailTemplate fromRow(const QVariantMap& row);
    static MailTemplate fromValues(const MailRowValues& row);
    // The columns fromValues reads, in its positions.
    static const QList<QLatin1String>& columns();
    bool operator==(const MailTemplate&) const = default;
};

// One row of mail_template_folders.
struct MailTemplateFolder {
    QString id;
    QString nameKo;
    QString nameEn;
    QString customName;
    QString icon;
    bool builtin = false;
    bool hidden = false;
    int sortOrder = 0;

    static MailTemplateFolder fromRow(const QVariantMap& row);
    static MailTemplateFolder fromValues(const MailRowValues& row);
    // The columns fromValues reads, in its positions.
    static const QList<QLatin1String>& columns();
    // The user's name when it is not blank, else the shipped name of that language ("ko" or any
    // other), falling back to the other language's name.
    QString displayName(const QString& lang) const;
    bool operator==(const MailTemplateFolder&) const = default;
};

// One row of mail_signatures.
struct MailSignature {
    QString id;
    QString name;
    QString lang;
    QString body;
    bool builtin = false;
    bool modified = false;
    int sortOrder = 0;

    static MailSignature fromRow(const QVariantMap& row);
    static MailSignature fromValues(const MailRowValues& row);
    // The columns fromValues reads, in its positions.
    static const QList<QLatin1String>& columns();
    bool operator==(const MailSignature&) const = default;
};

} // namespace zelvora
