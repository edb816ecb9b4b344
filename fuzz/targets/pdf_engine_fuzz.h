#pragma once

// What the PDF targets set up once in their process, so that each input pays for reading its own
// bytes and not for the engine around it.
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>

namespace zelvora::fuzz {

// One page and no cross-reference table: the engine rebuilds it, as it does for many inputs.
inline constexpr char kSmallPdf[] =
    "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj\n"
    "trailer << /Root 1 0 R >>\n%%EOF\n";

// Poppler formats every fault of a damaged file into a message, and its Qt layer formats it again,
// before the program's handler drops it: for a fuzzed file that is most of the work. Once its
// global state stands (a document is open), the engine is told to be quiet, so it returns before
// formatting; what it parses stays the same. Poppler's core has no public header here, so its two
// entries are looked up by name in the loaded library; where they are missing nothing changes.
inline void quietPdfEngine() {
    using SetCallback = void (*)(void (*)(int, long long, const char*));
    using SetQuiet = void (*)(void*, bool);
    static const bool done = [] {
        // The engine came in with a module loaded privately: its core is found among the loaded objects.
        std::string core;
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* out) {
                const char* name = std::strrchr(info->dlpi_name, '/');
                if (name && std::strncmp(name, "/libpoppler.so", 14) == 0) {
                    *static_cast<std::string*>(out) = info->dlpi_name;
                    return 1;
                }
                return 0;
            },
            &core);
        void* lib = core.empty() ? nullptr : dlopen(core.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!lib) return false;
        const auto setCallback = reinterpret_cast<SetCallback>(dlsym(lib, "_Z16setErrorCallbackPFv13ErrorCategoryxPKcE"));
        const auto setQuiet = reinterpret_cast<SetQuiet>(dlsym(lib, "_ZN12GlobalParams11setErrQuietEb"));
        void** params = static_cast<void**>(dlsym(lib, "globalParams"));
        if (!setCallback || !setQuiet || !params || !*params) return false;
        setCallback(nullptr);
        setQuiet(*params, true);
        return true;
    }();
    (void)done;
}

} // namespace zelvora::fuzz
