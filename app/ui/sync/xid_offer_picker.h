#pragma once

#include "services/sync/xid/xid.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

namespace zelvora {

// What a received offer is, by its share uid.
enum class XidOfferKind { event, document, book, other };

// The content of the offer picker: the partner's pending offers with a box each and, for
// folders, books and files, the library folder the received thing goes to. The choices live
// only while it is open.
class XidOfferPicker : public QWidget {
    Q_OBJECT
  public:
    XidOfferPicker(QString pid, QList<XidShare> offers, QWidget* parent = nullptr);

    static XidOfferKind kindOf(const QString& uid);
    // The place label of one offer: the chosen folder's title while that folder exists, else the
    // default place of its kind.
    static QString destLabel(const std::optional<QString>& place, bool isBook);

    const QList<XidShare>& offers() const { return _offers; }
    bool chosen(const QString& uid) const { return _chosen.value(uid, false); }
    std::optional<QString> place(const QString& uid) const { return _place.value(uid); }

  private:
    QWidget* _row(const XidShare& offer);
    QCoro::Task<> _choosePlace(QString uid);

    QString _pid;
    QList<XidShare> _offers;
    QHash<QString, bool> _chosen;
    QHash<QString, std::optional<QString>> _place;
    QHash<QString, QLabel*> _subtitles;
};

// Lists the pending offers of `pid` and answers them all at once: ticked ones accepted at their
// places, the others declined; "xid_later" answers none. Shows nothing without pending offers or
// when `context` is gone. Completes when the picker is closed and the answers are sent.
QCoro::Task<> showXidOfferPicker(QWidget* context, QString pid);

// Asks for the library folder a received offer goes to: "" for the default place, a folder id,
// none when dismissed.
QCoro::Task<std::optional<QString>> _pickPlace(QWidget* context, bool isBook);

} // namespace zelvora
