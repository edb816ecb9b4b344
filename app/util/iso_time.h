#pragma once

#include <QDateTime>
#include <QString>

namespace zelvora {

// ISO-8601 text in the one form the stored data uses: "2024-03-05T14:07:09.123456"
// for local times (no offset) and the same with "Z" for UTC. `fractionDigits` is 0, 3 or 6.
QString isoTime(const QDateTime& t, int fractionDigits = 6);
QString isoLocalNow(int fractionDigits = 6);
QString isoUtcNow(int fractionDigits = 6);

// Parses the forms above and offsets ("+09:00"); an invalid QDateTime when it cannot.
QDateTime parseIsoTime(const QString& text);

qint64 nowMs();
qint64 nowSeconds();
qint64 nowMicros();

// Day key "yyyy-MM-dd".
QString dayKey(const QDate& d);

} // namespace zelvora
