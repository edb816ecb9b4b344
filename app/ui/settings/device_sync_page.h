#pragma once

#include "services/sync/lan/sync_node.h"
#include "services/sync/lan/sync_peer.h"
#include "services/sync/store/sync_store.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

class XidSection;

// What the device-sync screen shows of the sync service and the stored profile ID, read at
// every rebuild.
struct DeviceSyncView {
    bool configured = false;
    bool groupForgotten = false;
    QString role;
    bool paused = false;
    bool useBluetooth = false;
    bool requireApproval = true;
    QString status;
    bool roundRunning = false;
    QList<SyncPending> pending;
    QList<SyncMember> members;
    QSet<QString> peers;
    QMap<QString, qint64> lastSync;
    QHash<QString, QString> lastVia;
    QList<SyncLogEntry> log;
    QString deviceId;
    int port = 0;
    bool glossaryOn = false;
    QString storedId;

    static DeviceSyncView fromService();
};

// The device-sync screen: set up (create a group or join one), this device's switches and name,
// join requests, members, connecting by address, the exchange log and leaving. It keeps no sync
// state of its own: it rebuilds from the service at each of its notifications and asks the
// service for every action.
class DeviceSyncPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kLogRows = 20;
    static constexpr int kNameDebounceMs = 900;
    static constexpr int kMaxWidth = 720;

    explicit DeviceSyncPage(QWidget* parent = nullptr);
    ~DeviceSyncPage() override;

    // The relative time of a moment (ms since 1970) as seen at `nowMs`.
    static QString ago(qint64 ms, qint64 nowMs);
    // The text for an exchange's status word.
    static QString statusText(const QString& word);

    // Builds the sections again from the view.
    void rebuild();
    // Where the view comes from; tests and benchmarks show states the service cannot reach.
    using Source = std::function<DeviceSyncView()>;
    void setSourceForTests(Source source);
    void setClockForTests(std::function<qint64()> clock) { _clock = std::move(clock); }

    // For the screen's tests.
    QWidget* body() const { return _body; }
    int rebuilds() const { return _rebuilds; }
    QToolButton* syncNowAction() const { return _syncNow; }
    XidSection* xidSection() const { return _xid; }
    QString errorText() const { return _error; }
    bool busy() const { return _busy; }
    bool createMode() const { return _createMode; }
    QStringList addresses() const { return _addrs; }
    bool nameSavePending() const;

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    QWidget* _section(const QString& title, const QList<QWidget*>& children, const QString& objectName = {});
    QWidget* _switchRow(const QString& id, const QString& icon, const QString& title, const QString& subtitle, bool on,
                        std::function<void(bool)> toggled);
    QWidget* _profileSection(const DeviceSyncView& v);
    // `groupForgotten`: says why a device that had joined is offered the set-up again.
    QWidget* _setupCard(bool groupForgotten);
    QList<QWidget*> _runningCards(const DeviceSyncView& v, const QString& lang);
    // The section built for `key` at the last rebuild, kept for this one; none when it must be built.
    QWidget* _reuse(const QString& key);
    QWidget* _keep(const QString& key, QWidget* section);
    QWidget* _memberTile(const DeviceSyncView& v, const SyncMember& m);
    QWidget* _logRow(const SyncLogEntry& e);
    QWidget* _pendingCard(const SyncPending& p);
    void _updateBar(const DeviceSyncView& v);
    void _loadAddrs();
    void _saveNameNow();
    void _closeDown();
    QCoro::Task<> _init();
    QCoro::Task<> _start();
    QCoro::Task<> _syncNowRun();
    QCoro::Task<> _connect();
    QCoro::Task<> _leave();
    QCoro::Task<> _revoke(SyncMember member);
    QCoro::Task<> _reallow(SyncMember member);
    QCoro::Task<> _approve(QString deviceId);
    bool _open() const;

    Source _source;
    std::function<qint64()> _clock;
    QScrollArea* _scroll = nullptr;
    QWidget* _body = nullptr;
    QVBoxLayout* _column = nullptr;
    QHash<QString, QPointer<QWidget>> _cache;
    QHash<QString, QPointer<QWidget>> _next;
    int _rebuilds = 0;
    QLabel* _title = nullptr;
    QToolButton* _syncNow = nullptr;
    // The five fields live as long as the screen; rebuilds move them into the new sections.
    QLineEdit* _idField = nullptr;
    QLineEdit* _pw = nullptr;
    QLineEdit* _pw2 = nullptr;
    QLineEdit* _nameField = nullptr;
    QLineEdit* _addrField = nullptr;
    // Made with the first partners section; it lives as long as the screen.
    XidSection* _xid = nullptr;
    QTimer* _nameTimer = nullptr;
    bool _pwShown = false;
    bool _busy = false;
    bool _createMode = true;
    // Set once the user picks create or join: from then on the page keeps the pick.
    bool _modeChosen = false;
    bool _closed = false;
    QString _error;
    QStringList _addrs;
    int _addrsPort = -1;
};

} // namespace zelvora
