#pragma once

#include "ui/theme/palette.h"

#include <QColor>
#include <QWidget>

class QAbstractButton;

namespace zelvora {

// The two mode toggles of device sync, edit sync and all sync, side by side. A toggle is on while
// sync is set up, not paused and its mode is on. A tap runs that mode now (turning it on first),
// or opens the device-sync screen when sync is not ready; a long press turns the mode off.
class SyncModeButtons : public QWidget {
    Q_OBJECT
  public:
    explicit SyncModeButtons(QWidget* parent = nullptr);

    // For "edit" or "all".
    QAbstractButton* toggle(const QString& mode) const;
    bool isOn(const QString& mode) const;
    QColor dotColor(const QString& mode) const;
    bool spinning(const QString& mode) const;

    static inline const QColor kOnDot = palette::kGreen600;
    static inline const QColor kOffDot = palette::kRed600;
    static inline const QColor kOnLabel = palette::kGreen900;
    static inline const QColor kOffLabel = palette::kGrey600;

  private:
    void _rebuild();
    void _tap(const QString& mode);
    void _off(const QString& mode);

    QAbstractButton* _edit = nullptr;
    QAbstractButton* _all = nullptr;
};

} // namespace zelvora
