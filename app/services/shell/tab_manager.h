#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// Whether a tab's view may keep its state in memory (active, warm) or should release it (frozen).
enum class TabLifecycle { active, warm, frozen };

QString tabLifecycleName(TabLifecycle lifecycle);

// One research tab; a change makes a new record in the same place of the list.
struct TabItem {
    QString id;
    QString kind;
    QString title;
    QVariantMap params;
    bool pinned = false;
    TabLifecycle lifecycle = TabLifecycle::active;
    QDateTime lastActiveAt;

    TabItem copyWith(TabLifecycle newLifecycle,
                     std::optional<QDateTime> newLastActiveAt = std::nullopt) const;
    nlohmann::ordered_json toJson() const;
    // For diagnostics: TabItem(research#1, kind=research, "Title", TabLifecycle.active)
    QString toString() const;
};

// The open research tabs, the active one and each tab's lifecycle. Nothing is persisted.
class TabManager : public QObject {
    Q_OBJECT
  public:
    static inline const QString kResearchKind = QStringLiteral("research");
    // Tabs kept warm besides the active one: none, every other tab is frozen.
    static constexpr int kWarmTabs = 0;

    static TabManager& instance();

    // The open research tab if there is one (its title unchanged), else a new one.
    TabItem openTab(const QString& title);
    void activate(const QString& id);
    void close(const QString& id);

    std::optional<TabItem> activeTab() const;
    int indexOfId(const QString& id) const;
    const QList<TabItem>& tabs() const { return _tabs; }
    std::optional<QString> activeId() const { return _activeId; }

    // openTab keeps at most one research tab open; tests lay out longer lists with this.
    void setTabsForTests(QList<TabItem> tabs, std::optional<QString> activeId) {
        _tabs = std::move(tabs);
        _activeId = std::move(activeId);
    }

  Q_SIGNALS:
    void changed();

  private:
    void _touch(const QString& id);
    void _enforceMemory();

    QList<TabItem> _tabs;
    std::optional<QString> _activeId;
    int _seq = 0;
};

inline TabManager& tabManager() {
    return TabManager::instance();
}

} // namespace zelvora
