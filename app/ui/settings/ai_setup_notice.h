#pragma once

#include <exception>

class QWidget;

namespace zelvora {

class TimedSnackBar;

// The one notice that an AI action cannot run for want of a provider: the message in the UI's
// language and a button that opens the AI settings over the page of `from`.
TimedSnackBar* showAiSetupNotice(QWidget* from);
// The notice when `error` is AiNotSetUp; false for any other error, which the caller shows itself.
bool showAiSetupNoticeFor(QWidget* from, const std::exception& error);

} // namespace zelvora
