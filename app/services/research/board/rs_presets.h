#pragma once

#include "services/research/board/rs_master_filter.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// A named set of master-view conditions: "id", "builtin", "name", "mode", "off", "kinds",
// "grades", "gsort", "q". Only the conditions take part in warming.
using RsPreset = nlohmann::ordered_json;

// Read only: nothing in the program writes this preference.
inline constexpr const char* kRsPresetsKey = "rs_presets_v1";

// The presets of this process, shared by every research page; empty until rsLoadPresets.
QList<RsPreset>& rsPresets();
// Set by the first rsLoadPresets and never cleared.
bool& rsPresetsLoaded();

// "b_tavir", "b_world", "b_velmar", "b_grade1".
QList<RsPreset> rsBuiltinPresets();
// A stored JSON array of objects replaces the built-ins whole; anything else (nothing stored,
// text that is not JSON, an element that is not an object) gives the built-ins.
QList<RsPreset> rsDecodePresets(const std::optional<QString>& stored);
// Fills rsPresets once per process from the preferences.
QCoro::Task<> rsLoadPresets();

// What the master filter is asked for a preset. None ends the warming there: a grade that is not
// a number, or "off", "kinds" or "grades" that is not a list.
std::optional<RsMvCondition> rsPresetCondition(const RsPreset& preset);

// Test hook: back to the state before the first load.
void rsPresetsResetForTests();

} // namespace zelvora
