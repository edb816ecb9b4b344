#pragma once

#include "services/writing/ref_tray_service.h"

namespace zelvora {

// How the gem panel puts a card into the writing editor without knowing it: the editor is the
// current inserter while it is open, none otherwise.
class RefCardInserter {
  public:
    virtual ~RefCardInserter();

    static RefCardInserter* current();
    static void setCurrent(RefCardInserter* inserter);
    // Clears the current one only when it is `inserter`.
    static void clearCurrent(RefCardInserter* inserter);

    // At the editor's cursor.
    virtual void insertRefCard(const RefCard& card) = 0;
};

} // namespace zelvora
