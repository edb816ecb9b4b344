#pragma once

#include <QPointer>
#include <QWidget>

class QToolButton;

namespace zelvora {

class VqGemPanel;
class VqOverlayHost;
class VqTabBar;

// The divider right of the desk side panel: 5 wide, the column-resize cursor, a stronger tint
// while hovered; reports each drag step and the end of the drag.
class VqSideDivider : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 5;
    explicit VqSideDivider(QWidget* parent = nullptr);
    bool isHovered() const { return _hovered; }
    bool isDragging() const { return _dragging; }

  Q_SIGNALS:
    void dragged(double dx);
    void dragEnded();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void _end();

    bool _hovered = false;
    bool _dragging = false;
    double _lastX = 0;
};

// The desk frame around every route, laid out left to right whatever the writing direction: the
// side panel (only while vqDeskSide() holds or reserves a builder: the panel and its divider, or a 22-wide
// strip while hidden), the tab bar over the page, and the gem panel while vqDeskGemOpen() is set.
// The side width and hidden flag come from the preferences "vq_side_w" and "vq_side_hidden" and
// are saved after every hide, show and finished drag. While the application is locked the frame
// shows only its page, which is then the home page with its lock screen: no side panel, tab bar
// or gem panel, no page above the home and no sheet over the frame.
class VqDeskShell : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kSideDefault = 250;
    static constexpr double kSideMin = 180;
    static constexpr double kSideMax = 420;
    static constexpr int kStripWidth = 22;
    static constexpr int kGemWidth = 340;
    // Below this width left to the page the side panel folds to its strip by itself; the strip
    // then opens it over the page until it is hidden again or the frame is wide enough.
    static constexpr int kMainMinWidth = 480;

    explicit VqDeskShell(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return _child; }
    // The frame around `inside`, if any.
    static VqDeskShell* of(const QWidget* inside);
    static double clampSideWidth(double width);

    double sideWidth() const { return _sideWidth; }
    bool sideHidden() const { return _sideHidden; }
    // Collapses the side panel to its strip (or opens it again) and saves.
    void setSideHidden(bool hidden);

    // The parts as shown now; none while absent.
    QWidget* sideContent() const;
    VqOverlayHost* sidePanel() const { return _side; }
    QWidget* sideStrip() const { return _strip; }
    QToolButton* hideButton() const { return _hideButton; }
    VqSideDivider* divider() const { return _divider; }
    VqTabBar* tabBar() const { return _tabBar; }
    VqGemPanel* gemPanel() const;
    QWidget* mainColumn() const { return _main; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _load();
    void _save();
    void _onSideBuilderChanged();
    void _onGemChanged();
    void _onLockChanged(bool locked);
    void _clearAboveLock();
    bool _sideShown() const;
    bool _narrow() const;
    bool _gemShown() const;
    void _applyVisibility();
    void _layout();

    QPointer<QWidget> _child;
    double _sideWidth = kSideDefault;
    bool _sideHidden = false;
    bool _sidePeek = false;
    QWidget* _main = nullptr;
    VqTabBar* _tabBar = nullptr;
    VqOverlayHost* _side = nullptr;
    QToolButton* _hideButton = nullptr;
    VqSideDivider* _divider = nullptr;
    QWidget* _strip = nullptr;
    VqOverlayHost* _gem = nullptr;
    QWidget* _gemEdge = nullptr;
};

} // namespace zelvora
