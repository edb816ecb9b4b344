/*
 * Brings the corrections of a bundled JSON file into the stored domain glossaries, and keeps a
 * transliteration text in memory. applyIfNeeded loads the file and passes it to applyFile, which
 * compares versions, runs each glossary through fixedLines, stores the results and records the
 * version last. webTermLandWarm and webTermLandText share one static string, which stays empty
 * until a warm call has loaded it.
 */
#include "services/glossary/glossary_fixes.h"

#include "platform/asset_bundle.h"
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "util/debug_log.h"
#include "services/glossary/glossary_lines.h"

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
    // Splitting an empty text would give one empty line, and a new glossary would then begin with
    // a blank line.
    QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    QSet<QString> seen;
    for (QString& line : lines) {
        const auto entry = GlossaryLines::entry(line);
        if (!entry) continue;
        const auto fix = std::find_if(fixes.begin(), fixes.end(), [&](const auto& f) { return f.first == entry->term; });
        if (fix == fixes.end()) continue;
        // Marked as seen even when the rendering is already right, or the loop below would add the
        // term a second time. A term that stands on several lines is corrected on each.
        seen.insert(entry->term);
        if (entry->rendering != fix->second) {
            line = GlossaryLines::withRendering(line, fix->second);
            ++count;
        }
    }
    for (const auto& [term, value] : fixes) {
        if (seen.contains(term)) continue;
        lines.append(GlossaryLines::tightEntry(term, value));
        ++count;
    }
    return lines;
}

} // namespace

int GlossaryFixes::applyFile(const QByteArray& file) {
    // With exceptions off, a syntax error gives a discarded value, so it ends in the same message
    // as a root that is no object.
    const Json root = Json::parse(file.toStdString(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) throw std::runtime_error("the fix file is not a JSON object");
    if (!root.contains("version") || !root["version"].is_number()) throw std::runtime_error("\"version\" is not a number");
    // A fractional version is cut to its whole part: 2.9 counts as 2.
    const qint64 version = root["version"].is_number_integer() ? root["version"].get<qint64>()
                                                                : static_cast<qint64>(root["version"].get<double>());
    Preferences& prefs = Preferences::instance();
    // An absent preference counts as 0, so a file needs version 1 or higher to be applied.
    if (prefs.getInt(QString::fromLatin1(versionKey)).value_or(0) >= version) return 0;

    auto& settings = appSettings();
    // Without "set" there is nothing to fix, but the version is still recorded below.
    const Json set = root.contains("set") ? root["set"] : Json::object();
    if (!set.is_object()) throw std::runtime_error("\"set\" is not an object");
    int count = 0;
    for (const auto& [key, fixesValue] : set.items()) {
        if (!fixesValue.is_object()) throw std::runtime_error("a glossary's fixes are not an object");
        const QString name = QString::fromStdString(key);
        QList<std::pair<QString, QString>> fixes;
        for (const auto& [term, value] : fixesValue.items()) fixes.append({QString::fromStdString(term), textOf(value)});
        // A glossary that does not exist yet is stored even when no line was counted.
        const bool exists = settings.hasDomainGlossary(name);
        const QStringList lines = fixedLines(settings.domainGlossaryContent(name), fixes, count);
        // Once anything changed, every later glossary of the file is stored too.
        if (count == 0 && exists) continue;
        settings.setDomainGlossary(name, lines.join(QLatin1Char('\n')));
    }
    // Recorded last: a throw above leaves the old version in place, so the whole file is due again
    // on the next run.
    prefs.setInt(QString::fromLatin1(versionKey), version);
    debugLog(QStringLiteral("GLFIX01 v%1 applied %2 lines").arg(version).arg(count));
    return count;
}

namespace {
QString& translitGlossaryText() {
    static QString text;
    return text;
}
} // namespace

void webTermLandWarm() {
    QString& kept = translitGlossaryText();
    // An empty string means not loaded yet; after a load that gave text, further calls return
    // here.
    if (!kept.isEmpty()) return;
    try {
        kept = AssetBundle::loadText(QStringLiteral("assets/seed/tavir_translit_glossary.txt"));
    } catch (...) {
        kept.clear(); // tried again on the next call
    }
}

const QString& webTermLandText() {
    return translitGlossaryText();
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
