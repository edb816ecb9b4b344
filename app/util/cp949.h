#pragma once

#include <QByteArray>
#include <QString>

namespace zelvora {

// Korean CP949 (Windows code page 949) bytes as text. A byte below 0x80 is itself; a byte of 0x80
// or more takes the next byte with it as one pair, and a pair the code page lacks, like a lead byte
// at the very end, gives U+FFFD. Never fails; safe from any thread.
QString decodeCp949(const QByteArray& bytes);

} // namespace zelvora
