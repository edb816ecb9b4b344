#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace zelvora {

class TimedSnackBar;

// Shows the service notices (`UserNotices`) on one surface as snack bars, one after another, each
// for the longest a snack bar stays, so a notice posted while another shows is not lost.
class UserNoticePresenter : public QObject {
    Q_OBJECT
  public:
    // At most one per surface; it lives as long as the surface. Shows what waits already.
    static UserNoticePresenter* attach(QWidget* surface);

    // The notices taken but not shown yet.
    int queued() const { return int(_queue.size()); }
    TimedSnackBar* current() const { return _current; }

  private:
    explicit UserNoticePresenter(QWidget* surface);
    void _take();
    void _showNext();

    QPointer<QWidget> _surface;
    QPointer<TimedSnackBar> _current;
    QStringList _queue;
};

} // namespace zelvora
