#pragma once

namespace zelvora {

// Fills the Korean user term dictionaries once per synced store with the built-in correction lists.
// Returns at once; the work runs later on the event loop and swallows its errors.
void seedKrUserDictsOnce();

} // namespace zelvora
