#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace zelvora {

// One desk tab. The id is its identity: two tabs never share one, and the selection names a tab
// by it. The title is only what its chip shows, so it can follow a change of the UI language. The
// icon is a Material icon name; "public" (the globe) marks a web tab.
struct VqTab {
    QString id;
    QString title;
    // Reads the title anew in the UI language; left empty where the title does not depend on it
    // (a web page's).
    std::function<QString()> retitle;
    QString icon;
    QColor color;
    std::function<void()> open;
    // The id selected before the tab was opened, restored when its page closes.
    std::optional<QString> returnSel;
};

inline const QString kVqGlobeIcon = QStringLiteral("public");
inline const QString kVqRouteIcon = QStringLiteral("route");
inline constexpr int kVqTabLimit = 12;

bool vqTabIsWeb(const VqTab& tab);

// The open desk tabs in tab-bar order; in memory only.
class VqTabList : public QObject {
    Q_OBJECT
  public:
    const QList<VqTab>& value() const { return _tabs; }
    // Publishes a new list; always notifies, since tabs carry callbacks that cannot be compared.
    void setValue(QList<VqTab> tabs);
    const VqTab* find(const QString& id) const;
    // Reads every title anew; notifies only when one changed.
    void retitle();

  Q_SIGNALS:
    void changed();

  private:
    QList<VqTab> _tabs;
};

// The id of the selected tab; none selects the home chip.
class VqTabSelection : public QObject {
    Q_OBJECT
  public:
    const std::optional<QString>& value() const { return _id; }
    // Notifies only when the value differs.
    void setValue(std::optional<QString> id);

  Q_SIGNALS:
    void changed();

  private:
    std::optional<QString> _id;
};

class VqFlag : public QObject {
    Q_OBJECT
  public:
    bool value() const { return _value; }
    void setValue(bool value);
    void toggle() { setValue(!_value); }

  Q_SIGNALS:
    void changed();

  private:
    bool _value = false;
};

// The open tabs; their titles follow every change of the UI language.
VqTabList& vqTabs();
VqTabSelection& vqTabSel();
// Whether the desk frame shows the gem panel.
VqFlag& vqDeskGemOpen();

// Opens or refreshes the tab with the same id in its place (else appends it), keeps at most
// kVqTabLimit tabs by dropping the first, then selects it. A tab that can retitle itself gets
// its title in the UI language of now.
void vqTabOpen(const VqTab& tab);
// Web and journey tab titles: at most 28 UTF-16 units whole, else the first 27 and "…".
QString vqTabTitle(const QString& title);
// The ids of web and journey tabs. A web tab is known by its (cut) title, as the page it shows
// has no other name; a journey tab by its journey.
QString vqWebTabId(const QString& tabTitle);
QString vqJourneyTabId(const QString& journeyId);
// The selection a new web or journey tab returns to: the current one, none when it is the tab.
std::optional<QString> vqTabReturnSel(const QString& tabId);

} // namespace zelvora
