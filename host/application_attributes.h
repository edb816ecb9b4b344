#pragma once

namespace zelvora::host {

// What must be set before the application object exists: the in-app browser's web engine is a
// module loaded on first use, long after that object was made, and can no longer set it itself.
// The shared OpenGL context it needs is made later, before the first GL surface.
// The host and the programs that test the browser call this first.
void setAttributesBeforeApplication();

} // namespace zelvora::host
