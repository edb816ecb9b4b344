#pragma once

namespace zelvora {

// The process-wide edition flag of the domain glossaries: off until the start-up sequence switches
// it on just before the root object runs; nothing switches it off again.
class LifeEdition {
  public:
    static bool isOn();
    static void setOn(bool on);
};

} // namespace zelvora
