#pragma once

#include <QString>

namespace zelvora {

// Whether an AI provider's key may be sent to `url`: a valid https URL with a host, or plain http to
// this computer only (localhost, 127.0.0.1, ::1). The text is judged exactly as given, untrimmed.
bool isAllowedProviderEndpoint(const QString& url);

// Throws StateError with a localised message when `url` is not empty and not allowed.
void requireAllowedProviderEndpoint(const QString& url);

// A key goes into a request header: one holding a control character (a pasted line break, a tab)
// is refused before it is stored.
bool isAcceptableProviderKey(const QString& key);

} // namespace zelvora
