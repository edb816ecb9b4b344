/*
 * Shows side panels beside a page when a dock is around, and in a right-hand drawer otherwise.
 * Opening and closing a docked panel only edits the controller's list; its signal makes the host
 * compare that list with the frames it shows and reuse, build or drop them. The free functions
 * find their host by walking up the parents from the widget they are given.
 */
#include "ui/reader/revision/rev_dock_host.h"

#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/sheets/side_drawer.h"
#include "ui/reader/revision/rev_dock_ctl.h"

#include <QHBoxLayout>

namespace zelvora {

namespace {

// Marks a docked panel's frame with its slot; the host is its parent.
const char* const kSlotProperty = "revDockSlot";

// Starts at the context itself, so a frame finds itself. The slot property alone is not enough:
// the parent must also be a host.
QWidget* dockedFrameOf(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (w->property(kSlotProperty).isValid() && qobject_cast<RevDockHost*>(w->parentWidget()))
            return const_cast<QWidget*>(w);
    }
    return nullptr;
}

} // namespace

RevDockHost::RevDockHost(RevDockCtl* controller, QWidget* page, QWidget* parent)
    : QWidget(parent), _controller(controller), _page(page) {
    setObjectName(QStringLiteral("revDockHost"));
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(0);
    // Panels wider together than the window squeeze the page; they never grow the window.
    _row->setSizeConstraint(QLayout::SetNoConstraint);
    page->setParent(this);
    _row->addWidget(page, 1);
    if (controller) connect(controller, &RevDockCtl::changed, this, &RevDockHost::_rebuild);
    // Picks up items that were opened in the controller before this host existed.
    _rebuild();
}

QList<QWidget*> RevDockHost::panels() const {
    QList<QWidget*> out;
    for (int i = 0; i < _row->count(); ++i)
        if (QWidget* w = _row->itemAt(i)->widget(); w && w != _page) out << w;
    return out;
}

// Works in three steps: settle a frame for each item, drop the frames no longer wanted, then lay
// out the rest in the controller's order. _shown keeps its old content until the end because the
// first two steps compare against it.
void RevDockHost::_rebuild() {
    const QList<RevDockCtl::Item> items = _controller ? _controller->items() : QList<RevDockCtl::Item>();
    QHash<QString, std::pair<QString, QPointer<QWidget>>> next;
    QList<QWidget*> order;
    for (const RevDockCtl::Item& item : items) {
        QPointer<QWidget> frame;
        // The same key keeps the panel and its state; another key starts afresh.
        if (const auto it = _shown.constFind(item.slot); it != _shown.constEnd() && it->first == item.key && it->second)
            frame = it->second;
        if (!frame && item.build) {
            frame = item.build();
            if (frame) {
                frame->setProperty(kSlotProperty, item.slot);
                frame->setParent(this);
            }
        }
        // A slot whose factory gave nothing is not recorded, so the next rebuild tries it again.
        if (!frame) continue;
        next.insert(item.slot, {item.key, frame});
        order << frame;
    }
    for (auto it = _shown.cbegin(); it != _shown.cend(); ++it) {
        QWidget* old = it->second;
        if (old && !order.contains(old)) {
            _row->removeWidget(old);
            old->hide();
            // Deletion is deferred because the rebuild can start from inside this very panel, when
            // its own close request reaches the controller.
            old->deleteLater();
        }
    }
    // Taking all frames out and adding them again restores the order; the page is never removed
    // and stays first.
    for (QWidget* w : order)
        _row->removeWidget(w);
    for (QWidget* w : order) {
        _row->addWidget(w, 0);
        w->show();
    }
    _shown = next;
}

// Completes at once when the panel is docked, but only after the sheet is done when it is not, so
// a caller cannot take completion to mean the panel was closed.
QCoro::Task<> revOpenPanel(QWidget* context, std::function<QWidget*()> build, RevDockCtl* dock, QString key,
                           QString slot) {
    if (!context || !build) co_return;
    if (!dock) dock = revDockOf(context);
    if (dock) {
        dock->open(slot, key, std::move(build));
        co_return;
    }
    QWidget* panel = build();
    // Guarded, since the width rule holds on to the panel and may be asked after it is gone.
    if (!panel) co_return;
    // A side panel frame tells its sheet width; other content takes the drawer's.
    const QPointer<QWidget> content(panel);
    SideDrawer::WidthRule width = [content](int screen) {
        int w = SideDrawer::kWidth;
        // The method is looked up by name, so it must be a slot or invokable with exactly this
        // signature; without it the drawer's default width stands.
        if (content && content->metaObject()->indexOfMethod("sheetWidth(int)") >= 0)
            QMetaObject::invokeMethod(content, "sheetWidth", Qt::DirectConnection, Q_RETURN_ARG(int, w), Q_ARG(int, screen));
        return w;
    };
    QCoro::Task<QVariant> sheet = SideDrawer::open(context->window(), panel, SideDrawer::Side::right, true, width);
    co_await sheet;
}

// A docked panel is closed by its slot through the controller, which keeps the list and the screen
// in step; anything else ends the overlay around it with an empty result.
void revPanelClose(QWidget* context) {
    if (QWidget* frame = dockedFrameOf(context)) {
        auto* host = qobject_cast<RevDockHost*>(frame->parentWidget());
        if (host && host->controller()) host->controller()->close(frame->property(kSlotProperty).toString());
        return;
    }
    ModalOverlay::finishFrom(context, QVariant());
}

bool revIsDocked(const QWidget* context) {
    return dockedFrameOf(context) != nullptr;
}

// The nearest host decides, even if its controller is null; revOpenPanel then falls back to the
// drawer.
RevDockCtl* revDockOf(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget())
        if (const auto* host = qobject_cast<const RevDockHost*>(w)) return host->controller();
    return nullptr;
}

} // namespace zelvora
