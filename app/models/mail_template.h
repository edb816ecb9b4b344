#pragma once

#include <QString>
#include <QVariantMap>

namespace zelvora {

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
    bool operator==(const MailSignature&) const = default;
};

} // namespace zelvora
