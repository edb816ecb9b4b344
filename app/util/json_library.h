#pragma once

// The JSON library as the precompiled headers carry it, less the bodies of its two string-literal
// operators. Those are inline functions that call the parser, so every unit that loaded the library
// instantiated the whole parser, whether it parsed anything or not: half of what a unit holding
// nothing but the precompiled header cost. Here they are declared deleted, and their bodies go to
// function templates that nothing instantiates. Our code writes no "..."_json: text is read with
// JsonReader, or with the library's parse where a test must.
//
// The library spells them `operator "" _json(...)`, the suffix a name of its own that a macro can
// catch; a version that spells them without the space keeps them as they were.

#define _json(text, size) \
    _json(text, size) = delete; \
    template <class = void> nlohmann::json zelvora_json_literal_unused(text, size)
#define _json_pointer(text, size) \
    _json_pointer(text, size) = delete; \
    template <class = void> nlohmann::json::json_pointer zelvora_json_pointer_literal_unused(text, size)
#include <nlohmann/json.hpp>
#undef _json
#undef _json_pointer
