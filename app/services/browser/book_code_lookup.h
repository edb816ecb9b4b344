#pragma once

#include <QString>
#include <optional>

namespace zelvora {

// The book a book link's code names in the session database: its code in the books table, else
// the origin code the paragraph extras keep for it. None without a session, a row or on a
// failing query.
std::optional<qint64> bookIdForLinkCode(const QString& code);

} // namespace zelvora
