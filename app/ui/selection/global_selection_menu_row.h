#pragma once

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

namespace zelvora {

// One row of the global selection menu; the format rows are built apart from the menu.
struct GlobalMenuRow {
    QString id;    // also the object name of its button
    QString label;
    QString icon;  // a Material icon name
    std::optional<QColor> color;
    bool enabled = false;
    bool dividerAfter = false;
    std::function<void()> action;
};

} // namespace zelvora
