#pragma once

#include <QString>
#include <optional>

namespace zelvora {

// The trimmed attachment name when its extension is one the document viewers show, else "".
QString viewableAttachmentName(const std::optional<QString>& pdfPath);

} // namespace zelvora
