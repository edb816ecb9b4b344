#pragma once

#include <QString>

namespace zelvora::revrules {

// Preference keys of the revision rules store; its reading, writing and spelling sides share them.
inline const QString kPickPref = QStringLiteral("rev_rules_pick");
inline const QString kForceBundledPref = QStringLiteral("rev_rules_force_bundled");
inline const QString kUserOptsPref = QStringLiteral("rev_user_opts_v1");
inline const QString kTargetLangPref = QStringLiteral("rev_target_lang");
inline const QString kSpellingSelPref = QStringLiteral("rev_spelling_sel_v1");
inline const QString kSpellingFreePref = QStringLiteral("rev_spelling_free");

} // namespace zelvora::revrules
