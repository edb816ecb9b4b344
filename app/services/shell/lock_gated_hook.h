#pragma once

#include "services/settings/app_lock_state.h"

#include <QCoro/QCoroTask>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace zelvora {

template <typename Signature> class LockGatedHook;

// A hook that holds a callback like std::function and does nothing while the application is
// locked: a call then returns at once (a task that is already complete, or an empty result), so
// no caller can open a page over the lock screen. Installing, clearing and testing it work as
// with std::function.
template <typename R, typename... Args> class LockGatedHook<R(Args...)> {
  public:
    using Function = std::function<R(Args...)>;

    LockGatedHook() = default;
    LockGatedHook(std::nullptr_t) {}
    template <typename F>
        requires(!std::is_same_v<std::decay_t<F>, LockGatedHook> && std::is_constructible_v<Function, F &&>)
    LockGatedHook(F&& f) : _f(std::forward<F>(f)) {}

    explicit operator bool() const { return bool(_f); }
    friend bool operator==(const LockGatedHook& hook, std::nullptr_t) { return !hook._f; }
    const Function& function() const { return _f; }

    R operator()(Args... args) const {
        if (appLocked()) return lockedResult();
        return _f(std::forward<Args>(args)...);
    }

  private:
    static R lockedResult() {
        if constexpr (std::is_same_v<R, QCoro::Task<>>) {
            return []() -> QCoro::Task<> { co_return; }();
        } else if constexpr (!std::is_void_v<R>) {
            return R{};
        }
    }

    Function _f;
};

} // namespace zelvora
