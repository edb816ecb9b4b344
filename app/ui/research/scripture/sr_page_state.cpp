/*
 * Builds the selection menu for text of the grid and finds the page state above a widget.
 */
#include "ui/research/scripture/sr_page_state.h"

#include "ui/selection/global_selection_menu.h"

#include <QWidget>

namespace zelvora {

GlobalSelectionMenu* SrPageState::_menu(const QString& text, const WqmMenuAnchors& at, qint64 pid) {
    // Blank text gives no menu, so callers must allow for null.
    if (text.trimmed().isEmpty()) return nullptr;
    GlobalSelectionMenuOptions options;
    options.selText = text;
    options.anchors = at;
    if (pid >= 1) options.hlPid = pid;
    return buildGlobalSelectionMenu(qobject_cast<QWidget*>(stateObject()), std::nullopt, std::move(options));
}

SrPageState* srPageStateOf(QWidget* w) {
    // SrPageState is no QObject, so qobject_cast can't find it; the walk includes w itself.
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* state = dynamic_cast<SrPageState*>(p)) return state;
    return nullptr;
}

} // namespace zelvora
