#pragma once

#include "services/writing/ref_tray_service.h"

namespace zelvora {

// Told of every card the reference tray appends; the prayer collections keep a gem of each.
class RefCardListener {
  public:
    virtual ~RefCardListener() = default;
    virtual void cardAdded(const RefCard& card) = 0;
};

} // namespace zelvora
