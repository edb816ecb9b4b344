#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace zelvora {

class RsDockStack;

// The one dock of the research page for the whole process: the page, its full-screen copy and
// the panels they open read and write the same values.
class RsDockState : public QObject {
    Q_OBJECT
  public:
    static RsDockState& instance();

    static constexpr double kDefaultWidth = 520;
    static constexpr double kMinWidth = 340;
    static constexpr double kMaxShare = 0.75;

    // A full research page is up (set by the page on every build of its full layout).
    bool _rsDockOn = false;
    // Key of the stack the dock shows now.
    std::optional<qint64> _rsDockNav;
    double _rsDockW = kDefaultWidth;
    bool _rsDockWLoaded = false;

    // What the dock shows; null while there is no dock.
    RsDockStack* rsDockPanel() const { return _panel.data(); }
    // Replaces the dock's content; the one it held is deleted.
    void setDockPanel(RsDockStack* panel);
    // The page went away: no page, no dock.
    void pageGone();

    // The dock's width on a window this wide: the stored width held to 340 … three quarters of it.
    double shownWidth(int windowWidth) const;

  Q_SIGNALS:
    void dockPanelChanged();

  private:
    RsDockState() = default;
    QPointer<RsDockStack> _panel;
};

RsDockState& rsDock();

// What the dock shows: an empty first page and, above it, at most the one panel.
class RsDockStack : public QWidget {
    Q_OBJECT
  public:
    explicit RsDockStack(qint64 key, QWidget* parent = nullptr);

    qint64 key() const { return _key; }
    bool hasPanel() const { return _page != nullptr; }
    QWidget* panelContent() const;
    // Shows `content` over the empty page on `surface`; the task completes when it closes.
    QCoro::Task<QVariant> push(QWidget* content, const QColor& surface);
    // Closes the panel with `result`; nothing when there is none.
    void pop(const QVariant& result = {});

  private:
    qint64 _key;
    QWidget* _empty = nullptr;
    QPointer<QWidget> _page;
};

// Opens the content made by `builder` as the research page's side panel: docked at the page's
// right edge while a full research page is up and places the dock, else sliding in from the
// window's right edge. Completes with the result the panel closed with (rsClosePanel), invalid
// when it closed without one, was replaced by another panel or its host went away.
QCoro::Task<QVariant> rsShowSidePanel(QWidget* from, std::function<QWidget*()> builder);
// The modal form alone: a panel at the right edge, min(92 % of the window, 560) wide.
QCoro::Task<QVariant> _rsShowSidePanelModal(QWidget* from, std::function<QWidget*()> builder);
// Closes the side panel (docked or modal) that holds `inside`; false when none does.
bool rsClosePanel(const QWidget* inside, const QVariant& result = {});

// Reads the stored dock width once per process.
void _rsDockWLoad();

// The frame of a side panel: a tinted title band with an optional close button, the body, and a
// bar of actions at the bottom when there are any.
class RsSidePanel : public QWidget {
    Q_OBJECT
  public:
    struct Fields {
        QList<QWidget*> title;
        QWidget* body = nullptr;
        QList<QWidget*> actions;
        std::optional<QMargins> bodyPadding;
        bool showClose = true;
    };
    static constexpr QRgb kAccent = 0xFF4A148C;

    explicit RsSidePanel(Fields fields, QWidget* parent = nullptr);

    QWidget* header() const { return _header; }
    QWidget* body() const { return _body; }
    QWidget* actionBar() const { return _actionBar; }

  private:
    QWidget* _header = nullptr;
    QWidget* _body = nullptr;
    QWidget* _actionBar = nullptr;
};

} // namespace zelvora
