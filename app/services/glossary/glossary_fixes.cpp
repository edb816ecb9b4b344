#include "services/glossary/glossary_fixes.h"

#include "platform/asset_bundle.h"
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "util/debug_log.h"
#include "util/js_text.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

QString textOf(const Json& v) {
    return QString::fromStdString(v.is_string() ? v.get<std::string>() : v.dump());
}

// One glossary's lines with its fixes applied; counts every changed or added line.
QStringList fixedLines(const QString& text, const QList<std::pair<QString, QString>>& fixes, int& count) {
    QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    QSet<QString> seen;
    for (QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString term = jsTrimmed(line.left(eq));
        const auto fix = std::find_if(fixes.begin(), fixes.end(), [&](const auto& f) { return f.first == term; });
        if (fix == fixes.end()) continue;
        seen.insert(term);
        if (jsTrimmed(line.mid(eq + 1)) != fix->second) {
            line = line.left(eq) + QLatin1Char('=') + fix->second;
            ++count;
        }
    }
    for (const auto& [term, value] : fixes) {
        if (seen.contains(term)) continue;
        lines.append(term + QLatin1Char('=') + value);
        ++count;
    }
    return lines;
}

} // namespace

int GlossaryFixes::applyFile(const QByteArray& file) {
    const Json root = Json::parse(file.toStdString(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) throw std::runtime_error("the fix file is not a JSON object");
    if (!root.contains("version") || !root["version"].is_number()) throw std::runtime_error("\"version\" is not a number");
    const qint64 version = root["version"].is_number_integer() ? root["version"].get<qint64>()
                                                                : static_cast<qint64>(root["version"].get<double>());
    Preferences& prefs = Preferences::instance();
    if (prefs.getInt(QString::fromLatin1(versionKey)).value_or(0) >= version) return 0;

    auto& settings = appSettings();
    const Json set = root.contains("set") ? root["set"] : Json::object();
    if (!set.is_object()) throw std::runtime_error("\"set\" is not an object");
    int count = 0;
    for (const auto& [key, fixesValue] : set.items()) {
        if (!fixesValue.is_object()) throw std::runtime_error("a glossary's fixes are not an object");
        const QString name = QString::fromStdString(key);
        QList<std::pair<QString, QString>> fixes;
        for (const auto& [term, value] : fixesValue.items()) fixes.append({QString::fromStdString(term), textOf(value)});
        const bool exists = settings.hasDomainGlossary(name);
        const QStringList lines = fixedLines(settings.domainGlossaryContent(name), fixes, count);
        // Once anything changed, every later glossary of the file is stored too.
        if (count == 0 && exists) continue;
        settings.setDomainGlossary(name, lines.join(QLatin1Char('\n')));
    }
    prefs.setInt(QString::fromLatin1(versionKey), version);
    debugLog(QStringLiteral("GLFIX01 v%1 applied %2 lines").arg(version).arg(count));
    return count;
}

int GlossaryFixes::applyIfNeeded() {
    try {
        return applyFile(AssetBundle::loadBytes(QStringLiteral("assets/seed/glossary_fixes.json")));
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("GLFIX01 skip: ") + QString::fromUtf8(e.what()));
        return 0;
    }
}

} // namespace zelvora
