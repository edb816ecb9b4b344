/*
 * Holds the open tabs, the selected id and the gem panel's flag as shared objects that signal
 * their changes. vqTabOpen works on a copy of the list, publishes it and then selects the tab,
 * while a language change runs retitle() on the list in place.
 */
#include "services/shell/desk_tabs.h"

#include "services/settings/l10n_service.h"

namespace zelvora {

bool vqTabIsWeb(const VqTab& tab) {
    return tab.icon == kVqGlobeIcon;
}

void VqTabList::setValue(QList<VqTab> tabs) {
    _tabs = std::move(tabs);
    Q_EMIT changed();
}

// The pointer goes into the list's own storage, so use it before the list next changes.
const VqTab* VqTabList::find(const QString& id) const {
    for (const VqTab& t : _tabs)
        if (t.id == id) return &t;
    return nullptr;
}

void VqTabList::retitle() {
    bool renamed = false;
    for (VqTab& t : _tabs) {
        if (!t.retitle) continue;
        QString title = t.retitle();
        if (title == t.title) continue;
        t.title = std::move(title);
        renamed = true;
    }
    if (renamed) Q_EMIT changed();
}

void VqTabSelection::setValue(std::optional<QString> id) {
    if (id == _id) return;
    _id = std::move(id);
    Q_EMIT changed();
}

void VqFlag::setValue(bool value) {
    if (value == _value) return;
    _value = value;
    Q_EMIT changed();
}

VqTabList& vqTabs() {
    static VqTabList* tabs = [] {
        // Allocated once and never deleted, so the callbacks its tabs carry are not destroyed with
        // the statics at exit.
        auto* list = new VqTabList;
        QObject::connect(&L10nService::instance(), &L10nService::changed, list, &VqTabList::retitle);
        return list;
    }();
    return *tabs;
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
    VqTab opened = tab;
    if (opened.retitle) opened.title = opened.retitle();
    QList<VqTab> next = vqTabs().value();
    bool replaced = false;
    for (VqTab& t : next) {
        if (t.id != opened.id) continue;
        t = opened;
        replaced = true;
        break;
    }
    if (!replaced) next.append(opened);
    // Opening a new tab with 12 already there makes 13, and the leftmost goes. A replacement
    // leaves the size as it was.
    if (next.size() > kVqTabLimit) next.removeFirst();
    // The list is published before the selection, so a slot on the selection's signal already
    // finds the tab by its id.
    vqTabs().setValue(std::move(next));
    vqTabSel().setValue(opened.id);
}

QString vqTabTitle(const QString& title) {
    // A title of 28 units stays whole; one of 29 keeps 27 and gains the ellipsis, 28 again.
    if (title.size() <= 28) return title;
    return title.left(27) + QChar(0x2026);
}

QString vqWebTabId(const QString& tabTitle) {
    return QStringLiteral("web:") + tabTitle;
}

QString vqJourneyTabId(const QString& journeyId) {
    return QStringLiteral("journey:") + journeyId;
}

std::optional<QString> vqTabReturnSel(const QString& tabId) {
    const std::optional<QString>& current = vqTabSel().value();
    // Without this, refreshing the selected tab would make it return to itself on closing.
    if (current && *current == tabId) return std::nullopt;
    return current;
}

} // namespace zelvora
