#pragma once

#include <QFont>
#include <QString>
#include <functional>

namespace zelvora::host {

struct EngineProject;

// The host program: application object, window, engine, plug-ins and the event loop. Returns the
// exit code: 0 after the loop, 1 when the window, the application or its view cannot be made.
int runHost(int argc, char** argv);

// Runs `job` once, on the event loop, when the application says its first content is out (at once
// when it already has): for what the first screen does not need.
void whenFirstContentIsOut(std::function<void()> job);

// The application's theme font, where its first screen's text starts: `interfaceFamily` (the
// platform's interface family) first, then the families the themes fall back through.
QFont firstTextFont(const QString& interfaceFamily);
// Works out the fallback lists of that font for Latin and Korean text, which every thread
// shares: the UI thread does it while the application loads, so that the application's first
// screen finds them made.
void warmUpFirstTextFont(const QString& interfaceFamily);

// The window and the event loop for an already created application object.
int runHostWindow(const EngineProject& project);

} // namespace zelvora::host
