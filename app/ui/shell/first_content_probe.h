#pragma once

#include <functional>

class QWidget;

namespace zelvora {

// The end of the start-up: the first paint of the home's `content` at which `ready` holds, once per
// process. It closes the start-up steps' log line, and with ZELVORA_FIRST_CONTENT set (the start-up
// benchmark) prints "first content <milliseconds since the epoch>" to standard output; set to
// "exit" it also ends the process right after that frame (a profile of the start-up alone).
void reportFirstContent(QWidget* content, std::function<bool()> ready);

// Runs `job` on the event loop once that first content is out (at once, queued, when it already
// is): for start-up work the first screen does not show.
void afterFirstContent(std::function<void()> job);

// Whether that first content is out and the work waiting for it has run.
bool firstContentIsOut();

// Forgets that the first content is out and drops the work waiting for it, so that a test shares
// its process with earlier cases' home pages as if it had one of its own.
void forgetFirstContentForTests();

// Set to true on the application object once the first content is out: the host, which does not
// link the application, waits for the first content by this name.
inline constexpr char kFirstContentOutProperty[] = "zelvoraFirstContentOut";

} // namespace zelvora
