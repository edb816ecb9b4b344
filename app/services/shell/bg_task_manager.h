#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace zelvora {

// One running background job as the list shows it.
struct BgTask {
    QString label;
    QString cancelText;
    std::function<void()> onCancel;
};

// The running background jobs, in the order they were registered. `rev` rises on every add and
// every remove so that whoever draws the list knows to refresh.
class BgTaskManager : public QObject {
    Q_OBJECT
  public:
    static BgTaskManager& instance();

    QList<std::shared_ptr<const BgTask>> tasks() const { return _tasks; }
    int rev() const { return _rev; }

    void add(std::shared_ptr<const BgTask> task);
    // Raises `rev` even when the entry is already gone.
    void remove(const std::shared_ptr<const BgTask>& task);

  Q_SIGNALS:
    void revChanged(int rev);

  private:
    void _bump();

    QList<std::shared_ptr<const BgTask>> _tasks;
    int _rev = 0;
};

// Holds its one entry of the background-task list.
class BgTaskHandle {
  public:
    explicit BgTaskHandle(std::shared_ptr<const BgTask> task) : _task(std::move(task)) {}
    void remove() const { BgTaskManager::instance().remove(_task); }
    const BgTask& task() const { return *_task; }

  private:
    std::shared_ptr<const BgTask> _task;
};

// Registers a running background job at the end of the list.
BgTaskHandle showBgTaskOverlay(const QString& label, const QString& cancelText,
                               std::function<void()> onCancel);

} // namespace zelvora
