#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace zelvora {

// The research hub's two probes of the self-test. Each yields its detail or throws with the
// failure's text.

// Starts the hub on `documents` and imports "<home>/tmp/sbxt_korea.qrvr" (`home` as the
// environment gives it, "null" when unset).
QCoro::Task<QString> rdbProbeImportCopy(QString documents, QString home);
// Starts the hub on `documents` again and reads the document map of the korea database.
QCoro::Task<QString> rdbProbeReopen(QString documents);

} // namespace zelvora
