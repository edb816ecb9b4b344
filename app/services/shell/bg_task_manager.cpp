/*
 * Keeps running jobs as shared entries. showBgTaskOverlay registers one and returns a handle whose
 * remove() takes out that same entry, matched by pointer, so two jobs with equal texts stay apart.
 */
#include "services/shell/bg_task_manager.h"

namespace zelvora {

BgTaskManager& BgTaskManager::instance() {
    static BgTaskManager manager;
    return manager;
}

void BgTaskManager::add(std::shared_ptr<const BgTask> task) {
    _tasks.append(std::move(task));
    _bump();
}

void BgTaskManager::remove(const std::shared_ptr<const BgTask>& task) {
    _tasks.removeOne(task);
    _bump();
}

void BgTaskManager::_bump() {
    // Raised before the signal, so a slot that reads rev() sees the new number.
    ++_rev;
    Q_EMIT revChanged(_rev);
}

BgTaskHandle showBgTaskOverlay(const QString& label, const QString& cancelText,
                               std::function<void()> onCancel) {
    auto task = std::make_shared<const BgTask>(BgTask{label, cancelText, std::move(onCancel)});
    BgTaskManager::instance().add(task);
    return BgTaskHandle(task);
}

} // namespace zelvora
