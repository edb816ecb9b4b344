#include "models/mail_template.h"

#include <algorithm>
#include <limits>

namespace zelvora {

namespace {

QString mailRowText(const QVariantMap& row, const char* column, const QString& fallback = {}) {
    const QVariant v = row.value(QLatin1String(column));
    if (!v.isValid() || v.isNull()) return fallback;
    if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

// Only an integral 1 sets a flag: a stray text or 2 in a flag column is no consent to hide a row.
bool mailRowFlag(const QVariantMap& row, const char* column) {
    const QVariant v = row.value(QLatin1String(column));
    if (!v.isValid() || v.isNull()) return false;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool: return v.toLongLong() == 1;
    case QMetaType::Double: return v.toDouble() == 1.0;
    default: return false;
    }
}

int mailRowOrder(const QVariantMap& row) {
    const QVariant v = row.value(QStringLiteral("sort_order"));
    if (!v.isValid() || v.isNull()) return 0;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok) return 0;
    return int(std::clamp<qint64>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

MailTemplate MailTemplate::fromRow(const QVariantMap& row) {
    MailTemplate t;
    t.id = mailRowText(row, "id");
    t.folderId = mailRowText(row, "folder_id");
    t.lang = mailRowText(row, "lang", QStringLiteral("ko"));
    t.name = mailRowText(row, "name");
    t.subject = mailRowText(row, "subject");
    t.body = mailRowText(row, "body");
    t.builtin = mailRowFlag(row, "builtin");
    t.modified = mailRowFlag(row, "modified");
    t.hidden = mailRowFlag(row, "hidden");
    t.sortOrder = mailRowOrder(row);
    return t;
}

MailTemplateFolder MailTemplateFolder::fromRow(const QVariantMap& row) {
    MailTemplateFolder f;
    f.id = mailRowText(row, "id");
    f.nameKo = mailRowText(row, "name_ko");
    f.nameEn = mailRowText(row, "name_en");
    f.customName = mailRowText(row, "custom_name");
    f.icon = mailRowText(row, "icon");
    f.builtin = mailRowFlag(row, "builtin");
    f.hidden = mailRowFlag(row, "hidden");
    f.sortOrder = mailRowOrder(row);
    return f;
}

QString MailTemplateFolder::displayName(const QString& lang) const {
    const QString custom = customName.trimmed();
    if (!custom.isEmpty()) return custom;
    if (lang == QLatin1String("ko")) return nameKo.isEmpty() ? nameEn : nameKo;
    return nameEn.isEmpty() ? nameKo : nameEn;
}

MailSignature MailSignature::fromRow(const QVariantMap& row) {
    MailSignature s;
    s.id = mailRowText(row, "id");
    s.name = mailRowText(row, "name");
    s.lang = mailRowText(row, "lang");
    s.body = mailRowText(row, "body");
    s.builtin = mailRowFlag(row, "builtin");
    s.modified = mailRowFlag(row, "modified");
    s.sortOrder = mailRowOrder(row);
    return s;
}

} // namespace zelvora
