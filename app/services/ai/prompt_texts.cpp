/*
 * Parses two JSON assets, each on its first use, and answers lookups from the parsed objects.
 */
#include "services/ai/prompt_texts.h"

#include "platform/asset_bundle.h"
#include "util/state_error.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zelvora {

namespace {

QJsonObject ptLoadObject(const QString& path) {
    const QJsonDocument doc = QJsonDocument::fromJson(AssetBundle::loadBytes(path));
    // Invalid JSON and a top-level array both end here, as neither gives an object.
    if (!doc.isObject()) throw StateError(QStringLiteral("unreadable asset %1").arg(path));
    return doc.object();
}

} // namespace

const QJsonObject& PromptTexts::_prompts() {
    // When loading throws, the static stays uninitialised and the next call tries again.
    static const QJsonObject o = ptLoadObject(QStringLiteral("assets/ai/prompts.json"));
    return o;
}

const QJsonObject& PromptTexts::_refine() {
    static const QJsonObject o = ptLoadObject(QStringLiteral("assets/ai/refine_prompts.json"));
    return o;
}

QString PromptTexts::text(const QString& key) {
    // An unknown key gives an empty string, not an error.
    return _prompts().value(key).toString();
}

QStringList PromptTexts::lines(const QString& key) {
    QStringList out;
    for (const QJsonValue& v : _prompts().value(key).toArray()) out << v.toString();
    return out;
}

QJsonObject PromptTexts::refineRow(const QString& code) {
    return _refine().value(code).toObject();
}

} // namespace zelvora
