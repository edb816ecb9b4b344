#pragma once

#include "services/sync/xid/xid.h"
#include "ui/sync/xid_view.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zelvora {

// "@" and the pid, then " · " and the name when the partner gave one other than its ID.
QString _xidLabel(const XidPartner& partner);
// The partner's state, with the confirmation code while a request waits on either side.
QString _xidStatusText(const XidPartner& partner);

// Where the user deals with partners of cross-ID sharing on the device-sync screen: a request by
// profile ID, one tile per partner with its state, code and reachability, accept and decline of
// an incoming request, removal, and the shares list of a partner. It keeps no partner data of
// its own: it rebuilds from the sync service at each of its notifications and asks it for every
// action.
class XidSection : public QWidget {
    Q_OBJECT
  public:
    explicit XidSection(QWidget* parent = nullptr);

    // The tiles again, from the view of the moment.
    void rebuild();

    // Status words listed as tiles: a declined request stays listed only when it was this user's.
    static bool listed(const XidPartner& partner);

    QLineEdit* idField() const { return _idController; }
    bool busy() const { return _busy; }
    // The localisation key of the error under the ID field.
    std::optional<QString> error() const { return _error; }
    int rebuilds() const { return _rebuilds; }

  private:
    void _body();
    static QString _subtitle(const XidView& v, const XidPartner& partner);
    QWidget* _tile(const XidView& v, const XidPartner& partner);
    QCoro::Task<> _request();
    QCoro::Task<> _remove(QString pid);
    QCoro::Task<> _openShares(QString pid);

    QLineEdit* _idController = nullptr;
    bool _busy = false;
    std::optional<QString> _error;
    QLabel* _help = nullptr;
    QLabel* _errorLabel = nullptr;
    QPushButton* _requestButton = nullptr;
    QWidget* _tiles = nullptr;
    QVBoxLayout* _tileColumn = nullptr;
    // The tile shown for each pid and the texts and marks it was built from.
    struct KeptTile {
        QString inputs;
        QPointer<QWidget> tile;
    };
    QHash<QString, KeptTile> _kept;
    int _rebuilds = 0;
};

} // namespace zelvora
