/*
 * Derives the tag and file suffix that keep the files of different editions apart, such as the
 * sync trace log.
 */
#include "services/sync/win_tier.h"

namespace zelvora {

QString winTierTagOf(const QString& edition) {
    QString tag = edition;
    const QString prefix = QStringLiteral("Orvendale_");
    if (tag.startsWith(prefix)) tag = tag.mid(prefix.size());
    // Tested after the prefix is cut, so "Summit" gives no tag with or without it, and neither
    // does the bare prefix.
    if (tag.isEmpty() || tag == u"Summit") return {};
    return tag;
}

QString winTierTag() {
    return winTierTagOf(QString::fromLatin1(kEditionName));
}

QString winTierFileSuffixOf(const QString& edition) {
    const QString tag = winTierTagOf(edition);
    return tag.isEmpty() ? QString() : QStringLiteral("_") + tag;
}

QString winTierFileSuffix() {
    return winTierFileSuffixOf(QString::fromLatin1(kEditionName));
}

} // namespace zelvora
