#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace zelvora {

// Writes the bytes under the name (its last part only) in this process's private temporary
// folder, replacing a file of that name, flushed; returns the path. Throws StateError (localised).
QString writeChatTempFile(const QByteArray& bytes, const QString& name);

// Keeps a copy in the private folder, asks the save dialog (titled `title`) for a path and writes
// the bytes there whole, replacing what was there: the dialog has already asked about replacing.
// None when the user cancels. Throws StateError (localised) when a write fails, so a failure is
// never taken for a saved file.
QCoro::Task<std::optional<QString>> saveChatBytes(QByteArray bytes, QString suggestedName, QString title);

} // namespace zelvora
