#include "services/shell/desk_tabs.h"

namespace zelvora {

bool vqTabIsWeb(const VqTab& tab) {
    return tab.icon == kVqGlobeIcon;
}

void VqTabList::setValue(QList<VqTab> tabs) {
    _tabs = std::move(tabs);
    Q_EMIT changed();
}

const VqTab* VqTabList::find(const QString& title) const {
    for (const VqTab& t : _tabs)
        if (t.title == title) return &t;
    return nullptr;
}

void VqTabSelection::setValue(std::optional<QString> title) {
    if (title == _title) return;
    _title = std::move(title);
    Q_EMIT changed();
}

void VqFlag::setValue(bool value) {
    if (value == _value) return;
    _value = value;
    Q_EMIT changed();
}

VqTabList& vqTabs() {
    static VqTabList tabs;
    return tabs;
}

VqTabSelection& vqTabSel() {
    static VqTabSelection sel;
    return sel;
}

VqFlag& vqDeskGemOpen() {
    static VqFlag open;
    return open;
}

void vqTabOpen(const VqTab& tab) {
    QList<VqTab> next = vqTabs().value();
    bool replaced = false;
    for (VqTab& t : next) {
        if (t.title != tab.title) continue;
        t = tab;
        replaced = true;
        break;
    }
    if (!replaced) next.append(tab);
    if (next.size() > kVqTabLimit) next.removeFirst();
    vqTabs().setValue(std::move(next));
    vqTabSel().setValue(tab.title);
}

QString vqTabTitle(const QString& title) {
    if (title.size() <= 28) return title;
    return title.left(27) + QChar(0x2026);
}

std::optional<QString> vqTabReturnSel(const QString& tabTitle) {
    const std::optional<QString>& current = vqTabSel().value();
    if (current && *current == tabTitle) return std::nullopt;
    return current;
}

} // namespace zelvora
