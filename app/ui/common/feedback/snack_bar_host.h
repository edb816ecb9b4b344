#pragma once

#include "ui/common/feedback/timed_snack_bar.h"

#include <QObject>
#include <QPointer>
#include <exception>

namespace zelvora {

// The one place of a window where snack bars (and the sheets and overlays opened from it) show.
// The root object installs it on its own widget; without one, a window's top-level widget serves.
// A screen shows a caught error with one call:
//
//     catch (const std::exception& e) { SnackBarHost::showError(this, e); }
class SnackBarHost : public QObject {
    Q_OBJECT
  public:
    // At most one per surface; a second call returns the first.
    static SnackBarHost* install(QWidget* surface);
    // The nearest host around `from`, or none.
    static SnackBarHost* of(const QWidget* from);
    // The host's surface around `from`, else its window; none without `from`.
    static QWidget* surfaceFor(const QWidget* from);

    static TimedSnackBar* showMessage(const QWidget* from, const QString& message,
                                      const TimedSnackBarOptions& options = {});
    // A StateError shows its own (already localised) message; any other error a general
    // localised message naming it. Logged either way; with no window to show it in, only logged.
    static TimedSnackBar* showError(const QWidget* from, const std::exception& error);
    static QString messageFor(const std::exception& error);

    QWidget* surface() const { return _surface; }
    TimedSnackBar* show(const QString& message, const TimedSnackBarOptions& options = {});
    // The bar shown now, if any.
    TimedSnackBar* current() const { return _current; }

  private:
    explicit SnackBarHost(QWidget* surface);
    QPointer<QWidget> _surface;
    QPointer<TimedSnackBar> _current;
};

} // namespace zelvora
