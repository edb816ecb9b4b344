#include "services/shell/tab_manager.h"

#include "util/iso_time.h"

#include <algorithm>

namespace zelvora {

QString tabLifecycleName(TabLifecycle lifecycle) {
    switch (lifecycle) {
    case TabLifecycle::active:
        return QStringLiteral("active");
    case TabLifecycle::warm:
        return QStringLiteral("warm");
    case TabLifecycle::frozen:
        return QStringLiteral("frozen");
    }
    return QStringLiteral("frozen");
}

TabItem TabItem::copyWith(TabLifecycle newLifecycle, std::optional<QDateTime> newLastActiveAt) const {
    TabItem copy = *this;
    copy.lifecycle = newLifecycle;
    if (newLastActiveAt) copy.lastActiveAt = *newLastActiveAt;
    return copy;
}

nlohmann::ordered_json TabItem::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["id"] = id.toStdString();
    j["kind"] = kind.toStdString();
    j["title"] = title.toStdString();
    j["params"] = nlohmann::ordered_json::object();
    j["pinned"] = false;
    j["lifecycle"] = tabLifecycleName(lifecycle).toStdString();
    j["lastActiveAt"] = isoTime(lastActiveAt.toLocalTime(), 6).toStdString();
    return j;
}

QString TabItem::toString() const {
    return QStringLiteral("TabItem(") + id + QStringLiteral(", kind=") + kind + QStringLiteral(", \"") +
           title + QStringLiteral("\", TabLifecycle.") + tabLifecycleName(lifecycle) + QLatin1Char(')');
}

TabManager& TabManager::instance() {
    static TabManager manager;
    return manager;
}

TabItem TabManager::openTab(const QString& title) {
    const QVariantMap params;
    auto found = std::find_if(_tabs.cbegin(), _tabs.cend(), [&](const TabItem& t) {
        return t.kind == kResearchKind && t.params == params;
    });
    if (found != _tabs.cend()) {
        const QString id = found->id;
        activate(id);
        return _tabs.at(indexOfId(id));
    }

    ++_seq;
    TabItem tab;
    tab.id = kResearchKind + QLatin1Char('#') + QString::number(_seq);
    tab.kind = kResearchKind;
    tab.title = title;
    tab.params = params;
    tab.pinned = false;
    tab.lifecycle = TabLifecycle::active;
    tab.lastActiveAt = QDateTime::currentDateTime();
    _tabs.append(tab);
    _activeId = tab.id;
    _touch(tab.id);
    _enforceMemory();
    Q_EMIT changed();
    return _tabs.at(indexOfId(tab.id));
}

void TabManager::activate(const QString& id) {
    if (indexOfId(id) < 0) return;
    _activeId = id;
    _touch(id);
    _enforceMemory();
    Q_EMIT changed();
}

void TabManager::close(const QString& id) {
    const int index = indexOfId(id);
    if (index < 0) return;
    _tabs.removeAt(index);
    if (_activeId == id) {
        if (_tabs.isEmpty()) {
            _activeId.reset();
        } else {
            const int next = std::min(index, int(_tabs.size()) - 1);
            _activeId = _tabs.at(next).id;
            _touch(*_activeId);
        }
    }
    Q_EMIT changed();
}

std::optional<TabItem> TabManager::activeTab() const {
    if (!_activeId) return std::nullopt;
    const int index = indexOfId(*_activeId);
    if (index < 0) return std::nullopt;
    return _tabs.at(index);
}

int TabManager::indexOfId(const QString& id) const {
    for (int i = 0; i < _tabs.size(); ++i)
        if (_tabs.at(i).id == id) return i;
    return -1;
}

void TabManager::_touch(const QString& id) {
    const int index = indexOfId(id);
    if (index < 0) return;
    _tabs[index] = _tabs.at(index).copyWith(TabLifecycle::active, QDateTime::currentDateTime());
}

void TabManager::_enforceMemory() {
    if (_tabs.size() <= 1) return;
    QList<TabItem> others;
    for (const TabItem& t : _tabs)
        if (t.id != _activeId) others.append(t);
    std::stable_sort(others.begin(), others.end(),
                     [](const TabItem& a, const TabItem& b) { return a.lastActiveAt > b.lastActiveAt; });
    QStringList warm;
    for (int i = 0; i < std::min<int>(kWarmTabs, int(others.size())); ++i)
        warm.append(others.at(i).id);

    for (TabItem& t : _tabs) {
        const TabLifecycle next = t.id == _activeId     ? TabLifecycle::active
                                  : warm.contains(t.id) ? TabLifecycle::warm
                                                        : TabLifecycle::frozen;
        if (next != t.lifecycle) t = t.copyWith(next);
    }
}

} // namespace zelvora
