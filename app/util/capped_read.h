#pragma once

#include <QByteArray>

class QIODevice;

namespace zelvora {

// Reads what the device holds up to `cap` + 1 bytes, so a caller sees that it is over the cap.
// Memory grows with what is read: QIODevice::read(n) reserves all n bytes before reading, which for
// a small file under a large cap costs the whole cap each time.
QByteArray readCapped(QIODevice& device, qint64 cap);

} // namespace zelvora
