#pragma once

class QOpenGLContext;

namespace zelvora {

// The OpenGL context that every GL surface of the program shares with; the web engine draws
// through it. Made when the first surface that needs it comes, not at start: making it loads the
// GL driver (on a software renderer, LLVM: about 50 MB and a tenth of a second), which the first
// screens never use. Returns the context; the same one on every call.
QOpenGLContext* ensureSharedGlContext();

// Makes that context before the first OpenGL or Qt Quick widget is polished, for the screens that
// make one without asking for it first.
void makeSharedGlContextForTheFirstGlWidget();

// Deletes that context and clears the attribute, as before the first was made, for the tests that
// share one process.
void releaseSharedGlContextForTests();

} // namespace zelvora
