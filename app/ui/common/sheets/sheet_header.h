#pragma once

#include <QWidget>

class QHBoxLayout;
class QIcon;
class QLabel;
class QPixmap;
class QToolButton;

namespace zelvora {

// The top row of a sheet: a leading icon or back arrow, the bold title that takes the room left,
// and a trailing close button. Either button asks to close; the sheet decides what closing means.
class SheetHeader : public QWidget {
    Q_OBJECT
  public:
    explicit SheetHeader(QWidget* parent = nullptr, int titlePixelSize = 16);

    QLabel* title() const { return _title; }
    // The row, for the margins and spacing of the sheet around it.
    QHBoxLayout* row() const { return _row; }
    // Each leading part replaces none before it: a sheet has one.
    QLabel* addIcon(const QPixmap& pixmap);
    QToolButton* addBackButton();
    // A "✕" glyph when `icon` is null.
    QToolButton* addCloseButton(const QIcon& icon);

  Q_SIGNALS:
    void closeRequested();

  private:
    QHBoxLayout* _row = nullptr;
    QLabel* _title = nullptr;
};

} // namespace zelvora
