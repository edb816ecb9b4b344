#pragma once

#include <QString>

namespace zelvora {

// Whether an AI provider's key may be sent to `url`: a valid https URL with a host, or plain http to
// this computer only (localhost, 127.0.0.1, ::1). The text is judged exactly as given, untrimmed.
bool isAllowedProviderEndpoint(const QString& url);

// Throws StateError with a localised message when `url` is not empty and not allowed.
void requireAllowedProviderEndpoint(const QString& url);

} // namespace zelvora
