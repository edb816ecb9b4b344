#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace zelvora {

// The shares exchanged with one partner: the partner's offers, each switched on (received) or
// off, and this user's own offers, each with a stop. It follows every notification of the sync
// service; shares stopped by their owner are listed on neither side.
class XidSharesList : public QWidget {
    Q_OBJECT
  public:
    explicit XidSharesList(QString pid, QWidget* parent = nullptr);
    void rebuild();

  private:
    QWidget* _row(const QString& uid, const QString& title, const QString& subtitle, bool received, bool on);

    QString _pid;
    QVBoxLayout* _rows = nullptr;
};

// Opens the shares list of partner `pid` over `context`; completes when it is closed.
QCoro::Task<> showXidShares(QWidget* context, QString pid);

} // namespace zelvora
