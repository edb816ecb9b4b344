#pragma once

#include "models/agenda_doc.h"

namespace zelvora {

// Makes writing documents for the editor's entry points, so no screen needs the database.
class NewWritingService {
  public:
    // A writing titled `title` at the top of the writings tree, with a free "mw:" id, saved.
    // Raises without a session database or when the write fails.
    static AgendaDoc create(const QString& title);
};

} // namespace zelvora
