#pragma once

#include "ui/common/feedback/awaited_result.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <memory>

namespace zelvora {

class OverlayPanel;

// A panel over a dimmed scrim that covers its host (by default the window's snack-bar surface,
// so the whole page). Awaitable like a page: the result is what finish() was given, or an
// invalid QVariant when it was dismissed (Esc, a press on the scrim) or its host went away.
// Dismissing asks the content's PagePopGuard first. BottomSheet and SideDrawer place the panel
// at an edge; this class centres it.
class ModalOverlay : public QWidget {
    Q_OBJECT
  public:
    enum class Placement { centre, bottom, left, right };

    // Takes ownership of `content`. Shown at once when the host is visible.
    ModalOverlay(QWidget* host, QWidget* content, Placement placement = Placement::centre);
    ~ModalOverlay() override;

    // Opens `content` over the surface of `from` and completes when it closes.
    static QCoro::Task<QVariant> open(QWidget* from, QWidget* content, bool dismissible = true);
    // The overlay that holds `inside`, and a way for content to close itself with a result.
    static ModalOverlay* of(const QWidget* inside);
    static bool finishFrom(const QWidget* inside, const QVariant& result);

    QCoro::Task<QVariant> result() const { return AwaitedResult::wait(_result); }
    bool isFinished() const { return _result->isDone(); }

    // Dismissible overlays close on Esc and on a press outside the panel.
    void setDismissible(bool dismissible) { _dismissible = dismissible; }
    bool dismissible() const { return _dismissible; }

    // Places the panel again; content whose size changed while open calls it.
    void relayout();

    // Closes with `result`; later calls do nothing.
    void finish(const QVariant& result = {});
    // Esc or a press outside: true when it closed.
    QCoro::Task<bool> dismiss();

    QWidget* host() const { return _host; }
    QWidget* content() const { return _content; }
    QWidget* panel() const;
    Placement placement() const { return _placement; }
    // Where the panel lies in this overlay's coordinates.
    virtual QRect panelGeometry() const;

  Q_SIGNALS:
    void finished(const QVariant& result);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The panel's natural size for an available width, within the host's bounds.
    QSize panelSizeFor(int availableWidth, int maxHeight) const;

  private:
    void _raiseAboveHost();

    QPointer<QWidget> _host;
    QPointer<QWidget> _content;
    QPointer<QWidget> _previousFocus;
    OverlayPanel* _panel = nullptr;
    Placement _placement;
    bool _dismissible = true;
    bool _dismissing = false;
    std::shared_ptr<AwaitedResult> _result;
};

} // namespace zelvora
