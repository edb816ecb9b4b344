#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace zelvora {

// The docked side panels of a screen that hosts a dock: at most one per slot ("talk", "hist",
// "notes"), the talk always last. The hosting screen lays them out beside its page on `changed()`.
class RevDockCtl : public QObject {
    Q_OBJECT
  public:
    struct Item {
        QString slot;
        // Names the content: a panel opened again under the same key keeps its state.
        QString key;
        std::function<QWidget*()> build;
    };

    using QObject::QObject;

    const QList<Item>& items() const { return _items; }
    // Replaces the slot's item, keeps the talk last and notifies (always).
    void open(const QString& slot, const QString& key, std::function<QWidget*()> build);
    // Notifies only when something was removed.
    void close(const QString& slot);

  Q_SIGNALS:
    void changed();

  private:
    QList<Item> _items;
};

} // namespace zelvora
