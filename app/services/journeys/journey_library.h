#pragma once

#include <QString>
#include <optional>

namespace zelvora {

// A library paragraph that a journey reference names, as this device holds it.
struct JourneyLibraryPara {
    QString bookCode;
    qint64 paraId = 0;
    QString number;
    bool operator==(const JourneyLibraryPara&) const = default;
};

// The paragraph mapped to `paraUid` in the active workspace; none when the uid is not mapped here,
// no workspace is open or the lookup fails.
std::optional<JourneyLibraryPara> journeyLibraryPara(const QString& paraUid);

} // namespace zelvora
