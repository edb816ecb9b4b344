/*
 * Turns one database row into a mail template, folder or signature record. A row held as a map is
 * first wrapped in MailMapValues, which finds values by column name, so fromRow and fromValues
 * share one reading path. A record's columns() list and its fromValues are tied by position alone:
 * the numbers in fromValues index that list, so a column added or moved in one must be added or
 * moved in the other.
 */
#include "models/mail_template.h"

#include <algorithm>
#include <limits>

namespace zelvora {

namespace {

// The fallback replaces only an absent text. A stored "" is kept, so a template whose lang is ""
// does not become "ko".
QString mailRowText(std::optional<QString> text, const QString& fallback = {}) {
    return text ? std::move(*text) : fallback;
}

// Only an integral 1 sets a flag: a stray text or 2 in a flag column is no consent to hide a row.
bool mailRowFlag(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return false;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool: return v.toLongLong() == 1;
    // Compared as a double, so 1.0 sets the flag and 1.4 does not.
    case QMetaType::Double: return v.toDouble() == 1.0;
    default: return false;
    }
}

// NULL, a missing column and text that is no number all give 0, the same order as a record's
// default.
int mailRowOrder(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return 0;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok) return 0;
    // The clamp runs in 64 bits before the narrowing: 3000000000 becomes 2147483647, where a bare
    // cast would wrap it to a negative order.
    return int(std::clamp<qint64>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Keeps references to the row and the column list, so it must not outlive them. The fromRow
// methods use it as a temporary within one call, and their column lists are static.
class MailMapValues : public MailRowValues {
  public:
    MailMapValues(const QVariantMap& row, const QList<QLatin1String>& columns) : _row(row), _columns(columns) {}
    // A name the map lacks gives an invalid QVariant, which the readers treat like NULL. The
    // position itself must lie within the column list.
    QVariant at(int column) const override { return _row.value(_columns.at(column)); }

  private:
    const QVariantMap& _row;
    const QList<QLatin1String>& _columns;
};

} // namespace

std::optional<QString> MailRowValues::text(int column) const {
    const QVariant v = at(column);
    // Tested before any conversion, since toString() would turn NULL into an empty text and the
    // "ko" fallback could no longer tell the two apart.
    if (!v.isValid() || v.isNull()) return std::nullopt;
    if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

MailTemplate MailTemplate::fromRow(const QVariantMap& row) {
    return fromValues(MailMapValues(row, columns()));
}

MailTemplateFolder MailTemplateFolder::fromRow(const QVariantMap& row) {
    return fromValues(MailMapValues(row, columns()));
}

MailSignature MailSignature::fromRow(const QVariantMap& row) {
    return fromValues(MailMapValues(row, columns()));
}

const QList<QLatin1String>& MailTemplate::columns() {
    static const QList<QLatin1String> list = {QLatin1String("id"),      QLatin1String("folder_id"), QLatin1String("lang"),
                                              QLatin1String("name"),    QLatin1String("subject"),   QLatin1String("body"),
                                              QLatin1String("builtin"), QLatin1String("modified"),  QLatin1String("hidden"),
                                              QLatin1String("sort_order")};
    return list;
}

MailTemplate MailTemplate::fromValues(const MailRowValues& row) {
    MailTemplate t;
    t.id = mailRowText(row.text(0));
    t.folderId = mailRowText(row.text(1));
    t.lang = mailRowText(row.text(2), QStringLiteral("ko"));
    t.name = mailRowText(row.text(3));
    t.subject = mailRowText(row.text(4));
    t.body = mailRowText(row.text(5));
    // Flags and orders are read with at(), not text(), because mailRowFlag decides by the stored
    // type.
    t.builtin = mailRowFlag(row.at(6));
    t.modified = mailRowFlag(row.at(7));
    t.hidden = mailRowFlag(row.at(8));
    t.sortOrder = mailRowOrder(row.at(9));
    return t;
}

const QList<QLatin1String>& MailTemplateFolder::columns() {
    static const QList<QLatin1String> list = {QLatin1String("id"),          QLatin1String("name_ko"), QLatin1String("name_en"),
                                              QLatin1String("custom_name"), QLatin1String("icon"),    QLatin1String("builtin"),
                                              QLatin1String("hidden"),      QLatin1String("sort_order")};
    return list;
}

MailTemplateFolder MailTemplateFolder::fromValues(const MailRowValues& row) {
    MailTemplateFolder f;
    f.id = mailRowText(row.text(0));
    f.nameKo = mailRowText(row.text(1));
    f.nameEn = mailRowText(row.text(2));
    f.customName = mailRowText(row.text(3));
    f.icon = mailRowText(row.text(4));
    f.builtin = mailRowFlag(row.at(5));
    f.hidden = mailRowFlag(row.at(6));
    f.sortOrder = mailRowOrder(row.at(7));
    return f;
}

QString MailTemplateFolder::displayName(const QString& lang) const {
    // The trimmed form is also what is returned. With a customName of blanks, lang "ko", an empty
    // nameKo and nameEn "Work", the result is "Work"; with all three names empty it is "".
    const QString custom = customName.trimmed();
    if (!custom.isEmpty()) return custom;
    if (lang == QLatin1String("ko")) return nameKo.isEmpty() ? nameEn : nameKo;
    return nameEn.isEmpty() ? nameKo : nameEn;
}

const QList<QLatin1String>& MailSignature::columns() {
    static const QList<QLatin1String> list = {QLatin1String("id"),      QLatin1String("name"),     QLatin1String("lang"),
                                              QLatin1String("body"),    QLatin1String("builtin"), QLatin1String("modified"),
                                              QLatin1String("sort_order")};
    return list;
}

MailSignature MailSignature::fromValues(const MailRowValues& row) {
    MailSignature s;
    s.id = mailRowText(row.text(0));
    s.name = mailRowText(row.text(1));
    // No fallback here, unlike a template: a signature without a language keeps "".
    s.lang = mailRowText(row.text(2));
    s.body = mailRowText(row.text(3));
    s.builtin = mailRowFlag(row.at(4));
    s.modified = mailRowFlag(row.at(5));
    s.sortOrder = mailRowOrder(row.at(6));
    return s;
}

} // namespace zelvora
