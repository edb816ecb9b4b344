#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

namespace zelvora {

// Calling code to English country name, looked up by exact text.
const QHash<QString, QString>& kCallingCodes();
// The three-digit area codes of Canada within the code 1.
const QSet<QString>& kCanadaAreaCodes();

// The country of a phone number: by its calling code when it is international ("+" or "00"),
// South Korea for Korean mobile and internet-phone numbers, else none. Never fails.
std::optional<QString> countryFromPhone(const QString& number);

} // namespace zelvora
