#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QHBoxLayout;

namespace zelvora {

class RevDockCtl;

// A page with the side panels of its dock to its right, in the controller's order; the page takes
// the width the panels leave. Panels whose key stays are kept (with their state) across changes.
class RevDockHost : public QWidget {
    Q_OBJECT
  public:
    RevDockHost(RevDockCtl* controller, QWidget* page, QWidget* parent = nullptr);

    RevDockCtl* controller() const { return _controller; }
    QWidget* page() const { return _page; }
    // The docked panels, left to right.
    QList<QWidget*> panels() const;

  private:
    void _rebuild();

    QPointer<RevDockCtl> _controller;
    QWidget* _page = nullptr;
    QHBoxLayout* _row = nullptr;
    // Per slot: the shown panel's key and its frame.
    QHash<QString, std::pair<QString, QPointer<QWidget>>> _shown;
};

// Opens a side panel: docked through `dock` (else the dock around `context`), completing at once;
// without a dock as a sheet from the right that completes when it closes.
QCoro::Task<> revOpenPanel(QWidget* context, std::function<QWidget*()> build, RevDockCtl* dock, QString key,
                           QString slot);
// Closes the docked panel or the sheet that holds `context`; nothing when neither does.
void revPanelClose(QWidget* context);
bool revIsDocked(const QWidget* context);
RevDockCtl* revDockOf(const QWidget* context);

} // namespace zelvora
