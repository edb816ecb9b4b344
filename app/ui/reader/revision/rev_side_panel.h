#pragma once

#include <QString>
#include <QWidget>
#include <optional>

namespace zelvora {

// The frame of a revision side panel: a drag handle on its left edge and the content, as wide as
// the user last dragged it (kept under `widthKey`) or `defaultWidth`. Docked it stands beside the
// page; otherwise it is a sheet at the right edge of the window.
class RevSidePanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMinWidth = 320;
    static constexpr int kHandleWidth = 8;

    RevSidePanel(QString widthKey, double defaultWidth, QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return _content; }
    QString widthKey() const { return _widthKey; }
    // The panel's width (without the handle) on a screen `screenWidth` wide.
    int widthFor(int screenWidth, bool docked) const;
    static int widthFor(std::optional<double> wanted, double defaultWidth, int screenWidth, bool docked);
    // What a sheet holding this panel takes of a window `screenWidth` wide, the handle included.
    Q_INVOKABLE int sheetWidth(int screenWidth) const { return widthFor(screenWidth, false) + kHandleWidth; }
    // Applies one drag step (leftward widens) and, at the end, stores the width shown.
    void dragBy(double dx);
    void dragEnd();
    std::optional<double> userWidth() const { return _userWidth; }

  protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

  private:
    int _screenWidth() const;
    void _applyWidth();

    QString _widthKey;
    double _defaultWidth;
    QWidget* _content;
    QWidget* _body = nullptr;
    std::optional<double> _userWidth;
};

} // namespace zelvora
