/*
 * Turns stored or built-in presets into the conditions the master filter takes. rsLoadPresets
 * fills the process-wide list through rsDecodePresets, which falls back on the built-ins, and
 * rsPresetCondition later reads one preset at a time. Presets stay plain JSON until then, so a
 * member of the wrong type shows up only in that last step.
 */
#include "services/research/board/rs_presets.h"

#include "platform/preferences.h"
#include "services/research/board/research_columns.h"
#include "services/research/board/research_tracks.h"
#include "util/json_text.h"

#include <algorithm>
#include <climits>

namespace zelvora {

namespace {

using J = nlohmann::ordered_json;

J presetJsonList(const QStringList& names) {
    J out = J::array();
    for (const QString& n : names) out.push_back(JsonText::str(n));
    return out;
}

// Writes the same members that rsPresetCondition reads from a stored preset, so both kinds take
// one path. An empty `grades` puts no grade into the condition.
J builtinPreset(const char* id, const QString& name, const QStringList& off, J grades, bool gsort) {
    J p = J::object();
    p["id"] = id;
    p["builtin"] = true;
    p["name"] = JsonText::str(name);
    p["mode"] = "board";
    p["off"] = presetJsonList(off);
    p["kinds"] = J::array({"event", "story", "insight"});
    p["grades"] = std::move(grades);
    p["gsort"] = gsort;
    p["q"] = "";
    return p;
}

// The texts of a list member; none when it is there but no list.
std::optional<QSet<QString>> presetTexts(const J& preset, const char* key, const QSet<QString>& missing) {
    const J* v = JsonText::member(preset, key);
    if (!v) return missing;
    if (!v->is_array()) return std::nullopt;
    QSet<QString> out;
    out.reserve(qsizetype(v->size()));
    for (const J& e : *v) out.insert(JsonText::of(e));
    return out;
}

} // namespace

QList<RsPreset>& rsPresets() {
    static QList<RsPreset> presets;
    return presets;
}

bool& rsPresetsLoaded() {
    static bool loaded = false;
    return loaded;
}

QList<RsPreset> rsBuiltinPresets() {
    // The column universe: the built-in tracks (the last twelve general history), then the velmar group.
    const QStringList& tracks = kRsTracks();
    // Needs at least twelve tracks, or the iterators would start before the list. With 20 tracks,
    // `faith` gets the first 8 and `general` the last 12.
    const QStringList general(tracks.cend() - 12, tracks.cend());
    const QStringList faith(tracks.cbegin(), tracks.cend() - 12);
    const QStringList& velmar = kRsVelmarCols();
    // Each preset lists what it switches off, not what it keeps: "b_velmar" names the tracks and
    // so leaves the velmar columns.
    return {builtinPreset("b_tavir", QStringLiteral("타비르 전체"), general + velmar, J::array(), false),
            builtinPreset("b_world", QStringLiteral("세계사"), faith + velmar, J::array(), false),
            builtinPreset("b_velmar", QStringLiteral("벨마르"), tracks, J::array(), false),
            builtinPreset("b_grade1", QStringLiteral("1 (세계)"), {}, J::array({1}), true)};
}

QList<RsPreset> rsDecodePresets(const std::optional<QString>& stored) {
    if (!stored) return rsBuiltinPresets();
    const J doc = JsonText::parse(*stored);
    if (!doc.is_array()) return rsBuiltinPresets();
    // A stored empty array is a valid list: it gives no presets, not the built-ins.
    QList<RsPreset> out;
    out.reserve(qsizetype(doc.size()));
    for (const J& e : doc) {
        if (!e.is_object()) return rsBuiltinPresets();
        out.append(e);
    }
    return out;
}

QCoro::Task<> rsLoadPresets() {
    // A second call, also one made while the first reads, finds the list as it is.
    if (rsPresetsLoaded()) co_return;
    rsPresetsLoaded() = true;
    rsPresets() = rsDecodePresets(Preferences::instance().getString(QString::fromLatin1(kRsPresetsKey)));
}

std::optional<RsMvCondition> rsPresetCondition(const RsPreset& preset) {
    static const QSet<QString> kAllThree = {QStringLiteral("event"), QStringLiteral("story"), QStringLiteral("insight")};
    RsMvCondition cond;
    cond.query = rsMvNormQuery(JsonText::field(preset, "q"));
    // A missing member takes its default, nothing off and all three kinds, while an empty "kinds"
    // list stays empty.
    std::optional<QSet<QString>> off = presetTexts(preset, "off", {});
    std::optional<QSet<QString>> kinds = presetTexts(preset, "kinds", kAllThree);
    if (!off || !kinds) return std::nullopt;
    cond.offTracks = std::move(*off);
    cond.kinds = std::move(*kinds);
    if (const J* grades = JsonText::member(preset, "grades")) {
        if (!grades->is_array()) return std::nullopt;
        for (const J& g : *grades) {
            const std::optional<qint64> n = JsonText::saturatedInt(g);
            if (!n) return std::nullopt;
            // Clamped before the cast so that a large number cannot wrap: 3000000000 becomes
            // 2147483647.
            cond.grades.insert(int(std::clamp<qint64>(*n, INT_MIN, INT_MAX)));
        }
    }
    // Only a JSON true sorts by grade; 1 or "true" counts as false and does not refuse the preset.
    const J* gsort = JsonText::member(preset, "gsort");
    cond.sortByGrade = gsort && gsort->is_boolean() && gsort->get<bool>();
    return cond;
}

void rsPresetsResetForTests() {
    // List and flag go together: with the flag left set, the next rsLoadPresets would return with
    // the list empty.
    rsPresets().clear();
    rsPresetsLoaded() = false;
}

} // namespace zelvora
