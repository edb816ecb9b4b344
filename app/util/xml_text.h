#pragma once

#include <QString>

namespace zelvora {

// Drops the characters XML 1.0 cannot hold (controls other than tab and line ends, lone
// surrogates, U+FFFE and U+FFFF); paired surrogates stay.
QString stripInvalidXmlChars(const QString& text);

} // namespace zelvora
