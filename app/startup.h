#pragma once

class QWidget;

namespace zelvora {

class AppView;

// The start-up sequence: runs the fixed steps and puts the root application object into `view`.
// The application does not read its command-line arguments.
void startApplication(AppView* view);

} // namespace zelvora
