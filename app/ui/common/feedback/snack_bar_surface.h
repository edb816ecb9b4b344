#pragma once

class QWidget;

namespace zelvora {

// Where a snack bar shows around a widget. The snack-bar host puts its own lookup here when it
// makes a host, so the bar needs nothing of the host; until then a bar shows on the window.
class SnackBarSurface {
  public:
    using Lookup = QWidget* (*)(const QWidget* from);
    static void setLookup(Lookup lookup);
    static QWidget* around(QWidget* from);
};

} // namespace zelvora
