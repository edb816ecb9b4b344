#pragma once

#include <QString>

namespace zelvora {

// The edition this build carries; several editions on one machine keep their files apart by it.
inline constexpr char kEditionName[] = "Morwen_Desktop";

// The edition's tag: the edition name without its "Orvendale_" prefix; empty for the top edition
// ("Summit") and for an empty name.
QString winTierTagOf(const QString& edition);
QString winTierTag();
// "_" and the tag, or empty without a tag.
QString winTierFileSuffixOf(const QString& edition);
QString winTierFileSuffix();

} // namespace zelvora
