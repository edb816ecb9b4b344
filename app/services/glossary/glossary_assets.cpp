/*
 * Reads the built-in glossary texts and tables by file name and keeps each result in a static
 * cache inside its function. Both public functions get their text through readAsset, which logs a
 * missing asset. Failures are cached as empty results too, so a later call with the same name does
 * not read the asset again.
 */
#include "services/glossary/glossary_assets.h"

#include "platform/asset_bundle.h"
#include "services/settings/app_settings_internal.h"
#include "util/debug_log.h"

#include <QHash>

namespace zelvora::glossary_assets {

using namespace settings_detail;

namespace {

QString assetPath(const QString& fileName) {
    return QStringLiteral("assets/glossary/") + fileName;
}

std::optional<QString> readAsset(const QString& fileName) {
    const auto bytes = AssetBundle::tryLoadBytes(assetPath(fileName));
    if (!bytes) {
        debugLog("GLS", QStringLiteral("asset missing: ") + fileName);
        return std::nullopt;
    }
    return QString::fromUtf8(*bytes);
}

} // namespace

QString text(const QString& fileName) {
    static QHash<QString, QString> cache;
    if (const auto it = cache.constFind(fileName); it != cache.constEnd()) return *it;
    QString t = readAsset(fileName).value_or(QString());
    // Takes off all line breaks at the end, not just one: "a\r\n\n" becomes "a". Blanks before
    // them stay.
    while (t.endsWith(QLatin1Char('\n')) || t.endsWith(QLatin1Char('\r')))
        t.chop(1);
    cache.insert(fileName, t);
    return t;
}

const QList<QPair<QString, QString>>& table(const QString& fileName) {
    static QHash<QString, QList<QPair<QString, QString>>> cache;
    if (const auto it = cache.constFind(fileName); it != cache.constEnd()) return *it;
    QList<QPair<QString, QString>> rows;
    if (const auto raw = readAsset(fileName)) {
        const auto j = parseJson(*raw);
        if (j && j->is_object()) {
            for (auto it = j->begin(); it != j->end(); ++it) {
                QString body;
                // An array is a text written line by line: ["a","b"] becomes "a" and "b" with a
                // line break between. Other values become one text through textForm.
                if (it.value().is_array()) {
                    QStringList lines;
                    for (const auto& line : it.value())
                        lines.append(textForm(line));
                    body = lines.join(QLatin1Char('\n'));
                } else {
                    body = textForm(it.value());
                }
                rows.append({fromJson(it.key()), body});
            }
        } else {
            debugLog("GLS", QStringLiteral("asset does not decode: ") + fileName);
        }
    }
    return *cache.insert(fileName, rows);
}

} // namespace zelvora::glossary_assets
