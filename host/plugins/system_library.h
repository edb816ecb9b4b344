#pragma once

#include <QLibrary>

namespace zelvora::host {

// The host links none of the media and network-discovery libraries its plug-ins use: each brings
// a tree of its own (libav and libmpv about two hundred libraries, some 60 MB resident), which
// every start would load and relocate before its window. A plug-in opens its library at its first
// use and looks its functions up here; `library` is never unloaded.
template <typename Fn>
bool resolveInto(QLibrary& library, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(library.resolve(name));
    return slot != nullptr;
}

// A plug-in lists its functions as X(library, function) rows; inside its table these declare one
// slot per row and fill them all from the QLibrary objects the rows name, clearing `loaded` when
// any is missing.
#define ZELVORA_API_SLOT(library, name) decltype(&::name) name = nullptr;
#define ZELVORA_API_RESOLVE(library, name) loaded = ::zelvora::host::resolveInto(library, #name, name) && loaded;

} // namespace zelvora::host
