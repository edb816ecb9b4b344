#include "services/sync/sync_crypto.h"

#include "util/js_text.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace zelvora {

namespace {

// Mixed into the tag so it says nothing reusable about the ID; the same on every device.
constexpr char kGroupTagLabel[] = "zelvora-grp-tag1";
static_assert(sizeof(kGroupTagLabel) - 1 == 16);

} // namespace

QString SyncCrypto::normalizeId(const QString& id) {
    QString out = jsTrimmed(id);
    qsizetype at = 0;
    while (at < out.size() && out.at(at) == u'@') ++at;
    return jsTrimmed(out.mid(at)).toLower();
}

bool SyncCrypto::validId(const QString& id) {
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9._@-]{2,31}$"));
    return pattern.match(normalizeId(id)).hasMatch();
}

QString SyncCrypto::groupTag(const QString& id) {
    const QByteArray input = QByteArray(kGroupTagLabel) + normalizeId(id).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex().left(16));
}

} // namespace zelvora
