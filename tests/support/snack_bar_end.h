#pragma once

#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"

#include <QTest>
#include <QTimer>

namespace zelvora::test {

// Ends the host's toast through its own close timer, at once rather than after the seconds it
// shows, and waits until it is gone: for a test of what the toast said, not of how long it stays.
inline bool endCurrentSnackBar(SnackBarHost* host) {
    if (!host) return false;
    if (TimedSnackBar* bar = host->current())
        if (auto* closing = bar->findChild<QTimer*>(QStringLiteral("snackCloseTimer"))) closing->start(0);
    return QTest::qWaitFor([&] { return host->current() == nullptr; }, 10000);
}

} // namespace zelvora::test
