#pragma once

namespace zelvora {

// The template store below this layer writes and searches texts with the placeholder forms of
// the mail service; they are installed when the application library loads.
bool mtplStoreFormsInstalled();

} // namespace zelvora
