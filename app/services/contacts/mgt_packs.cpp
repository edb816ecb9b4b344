#include "services/contacts/mgt_packs.h"

#include "services/backup/device_backup_zip.h"
#include "services/packages/wqm_box_service.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <nlohmann/json.hpp>

namespace zelvora {

QString mgtPackKindText(MgtPackKind kind) {
    return kind == MgtPackKind::accounts ? QStringLiteral("MgtPackKind.accounts") : QStringLiteral("MgtPackKind.contacts");
}

std::optional<MgtPackKind> MgtPacks::kindByName(const QString& nameOrPath) {
    static const QRegularExpression packEnding(QStringLiteral("\\.(qrvcpkg|conimpkg)(\\.[a-z0-9]{1,8})?$"));
    QString base = nameOrPath;
    const qsizetype cut = std::max(base.lastIndexOf(u'/'), base.lastIndexOf(u'\\'));
    if (cut >= 0) base = base.mid(cut + 1);
    base = base.toLower();
    if (packEnding.match(base).hasMatch() || base.endsWith(QLatin1String("_qrvcpkg.zip")) ||
        base.endsWith(QLatin1String("_conimpkg.zip")))
        return MgtPackKind::contacts;
    return std::nullopt;
}

std::optional<MgtPackKind> MgtPacks::kindOf(const QString& path) {
    // Box files share the ".qrvcpkg" ending: a name alone says nothing until the box check has spoken.
    if (kindByName(path)) {
        if (WqmBoxService::looksLikeBox(path)) return std::nullopt;
        return MgtPackKind::contacts;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (!suffix.isEmpty() && suffix != QLatin1String("zip")) return std::nullopt;
    try {
        ZipReader zip(path);
        const std::optional<qint64> head = zip.indexOf(QStringLiteral("mgtpack.json"));
        if (!head) return std::nullopt;
        // A pack head is decisive here; only a box head beside it at the root makes it a box. The
        // whole-archive box check costs a time conversion per entry, thirty times this lookup.
        if (zip.indexOf(QStringLiteral("wqm_box.json"))) return std::nullopt;
        const QByteArray bytes = zip.read(*head, kMaxHeadBytes);
        const auto json = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
        if (!json.is_object()) return std::nullopt;
        const auto kind = json.find("kind");
        if (kind == json.end() || !kind->is_string()) return std::nullopt;
        const std::string& k = kind->get_ref<const std::string&>();
        if (k == "qrvcpkg" || k == "conimpkg") return MgtPackKind::contacts;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

QString MgtPacks::safeName(const QString& text) {
    static const QString reserved = QStringLiteral("\\/:*?\"<>|");
    QString mapped = text.trimmed();
    for (QChar& c : mapped)
        if (c.unicode() < 32 || reserved.contains(c)) c = u'_';
    QString out;
    bool inSpace = false;
    for (const QChar c : mapped) {
        if (c.isSpace()) {
            if (!inSpace) out += u'_';
            inSpace = true;
        } else {
            inSpace = false;
            out += c;
        }
    }
    if (out.isEmpty()) return QStringLiteral("Tavir");
    if (out.size() > 60) out.truncate(60);
    return out;
}

} // namespace zelvora
