#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

namespace zelvora {

class AppView;
class WindowManagerPlugin;
struct LicenceEntry;

// The start-up sequence: runs the fixed steps and puts the root application object into `view`.
// The application does not read its command-line arguments.
void startApplication(AppView* view);

// "Morwen_Desktop" in the application-support folder, created when missing.
QString appSupportDirScoped();

// Takes the exclusive lock on "instance.lock" in the folder and keeps it for the life of the
// process. False only when another process holds it; any other trouble gives true.
bool acquireSingleInstanceLock(const QString& folder);
// The lock of appSupportDirScoped(); true at once when the host took that lock before it loaded
// the application.
bool acquireSingleInstanceLock();

// The self-test runs when SBX_SELFTEST is exactly "1".
bool selfTestRequested(const QByteArray& value);

// The window options, applied when the window is ready; the show step is started, not awaited.
void setUpWindow(WindowManagerPlugin& windows);
// Shows and focuses the window and moves a negative left or top edge to 0.
void showWindowStep(WindowManagerPlugin& windows);

LicenceEntry fontLicenceEntry();

} // namespace zelvora
