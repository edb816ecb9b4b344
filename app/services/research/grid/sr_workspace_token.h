#pragma once

#include <memory>

namespace zelvora {

class AppDatabase;

// Names the workspace open now, for screens whose content belongs to one workspace and must
// notice when it is left.
class SrWorkspaceToken {
  public:
    static SrWorkspaceToken now();
    // Whether the workspace named is still the open one; false for a token never taken.
    bool current() const;

  private:
    std::weak_ptr<AppDatabase> _db;
    bool _taken = false;
};

} // namespace zelvora
