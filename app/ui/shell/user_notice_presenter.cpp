#include "ui/shell/user_notice_presenter.h"

#include "services/shell/user_notices.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"

#include <QTimer>

namespace zelvora {

UserNoticePresenter* UserNoticePresenter::attach(QWidget* surface) {
    if (!surface) return nullptr;
    if (auto* existing = surface->findChild<UserNoticePresenter*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new UserNoticePresenter(surface);
}

UserNoticePresenter::UserNoticePresenter(QWidget* surface) : QObject(surface), _surface(surface) {
    connect(&UserNotices::instance(), &UserNotices::posted, this, &UserNoticePresenter::_take,
            Qt::QueuedConnection);
    // What start-up posted before the window existed shows once the window is on screen.
    QTimer::singleShot(0, this, &UserNoticePresenter::_take);
}

void UserNoticePresenter::_take() {
    _queue.append(UserNotices::instance().takePending());
    if (!_current) _showNext();
}

void UserNoticePresenter::_showNext() {
    if (!_surface || _queue.isEmpty()) return;
    TimedSnackBarOptions options;
    // These say where a kept file is: the longest a bar stays.
    options.duration = TimedSnackBar::kMaxDuration;
    _current = SnackBarHost::showMessage(_surface, _queue.takeFirst(), options);
    if (!_current) return;
    connect(_current, &TimedSnackBar::closed, this, [this] {
        _current = nullptr;
        _showNext();
    });
}

} // namespace zelvora
