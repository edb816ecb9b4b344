#pragma once

#include "services/agenda/minutes_store.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace zelvora {

// Who attended one meeting: the institutions taking part and their members present. Every tap
// goes into the document's "att" at once; there is nothing to save.
class AttendanceSheet : public QWidget {
    Q_OBJECT
  public:
    using Json = MinutesStore::Json;

    explicit AttendanceSheet(QString docId, QWidget* parent = nullptr);

    // A meeting with an institution of the list starts with only that one taking part: written
    // once, when the entry has no "att" yet. True when it wrote.
    static bool prepare(const QString& docId);

    // The ids of the institutions whose record is not "on" false, in list order.
    QStringList takingPart() const;
    // Member flags by position of the institution's members.
    QList<bool> flagsOf(const QString& institutionId) const;

    void setOn(const QString& institutionId, bool on);
    void toggleMember(const QString& institutionId, int position);
    // What OK of the selection dialog stores: every institution of the list on exactly when ticked.
    void choose(const QSet<QString>& ticked);
    QCoro::Task<> chooseInstitutions();
    QCoro::Task<> editInstitutions();

    QSize sizeHint() const override;

  private:
    void _store(const QString& institutionId, const Json& record);
    void _rebuild();

    QString _docId;
    QVBoxLayout* _cards = nullptr;
};

// Awaits the store's load, prepares the attendance and shows the sheet; done when it closes.
// Does nothing when `context` is gone by then.
QCoro::Task<> showAttendanceSheet(QWidget* context, QString docId);

} // namespace zelvora
