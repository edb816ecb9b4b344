/*
 * Keeps one writing file open as a page of the desk: the page builds a panel over its path and
 * swaps in a fresh one when the file takes another path, and closing pops the page from its
 * navigator. The host turns the two open requests into calls of the static open, which reuses the
 * top page when it already shows that file.
 */
#include "ui/writing/writing_editor_page.h"

#include "services/writing/ref_tray_service.h"
#include "ui/desk/desk_navigator.h"
#include "ui/writing/writing_editor_panel.h"

#include <QFileInfo>
#include <QVBoxLayout>

namespace zelvora {

WritingEditorPage::WritingEditorPage(const QString& path, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("writingEditorPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _show(path);
}

void WritingEditorPage::_show(const QString& path) {
    _path = path;
    if (_panel) {
        // The old panel is still inside its own rename or write: it goes on a later turn.
        _panel->hide();
        layout()->removeWidget(_panel);
        _panel->deleteLater();
    }
    // The panel's callbacks may run after the page is gone, so they test this guarded pointer
    // before touching it.
    QPointer<WritingEditorPage> self(this);
    _panel = new WritingEditorPanel(
        path,
        [self] {
            if (!self) return;
            if (DeskNavigator* nav = DeskNavigator::of(self)) nav->pop();
        },
        [self](const QString&, const QString& renamed) {
            if (self) self->_show(renamed);
        },
        this);
    layout()->addWidget(_panel);
}

WritingEditorPage* WritingEditorPage::open(DeskNavigator* nav, const QString& path) {
    if (!nav || path.isEmpty()) return nullptr;
    const QString key = QFileInfo(path).absoluteFilePath();
    // Only the top page is compared. Absolute paths on both sides let two spellings of one file
    // match.
    if (auto* top = qobject_cast<WritingEditorPage*>(nav->top()); top && QFileInfo(top->path()).absoluteFilePath() == key)
        return top;
    auto* page = new WritingEditorPage(key);
    (void)nav->push(page);
    return page;
}

WritingEditorHost::WritingEditorHost(QObject* parent) : QObject(parent) {
    auto openRequested = [](const std::optional<DocumentRequest>& request) {
        if (request) WritingEditorPage::open(vqDeskNavKey().currentNavigator(), request->path);
    };
    connect(&refTrayOpenRequest(), &ChangeNotifier::changed, this, [openRequested] { openRequested(refTrayOpenRequest().value()); });
    connect(&openEditorFileRequest(), &ChangeNotifier::changed, this, [openRequested] { openRequested(openEditorFileRequest().value()); });
}

} // namespace zelvora
