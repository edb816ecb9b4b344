#pragma once

namespace zelvora {

inline constexpr char kProductTitle[] = "Zelvora";

} // namespace zelvora
