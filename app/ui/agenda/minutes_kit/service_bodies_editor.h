#pragma once

#include "services/agenda/minutes_store.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;
class QLabel;

namespace zelvora {


// The institutions and their members, edited on a copy of the store's list that only "Save"
// writes back. Member positions are what attendance flags point at: removing a member in the
// middle leaves a blank slot, so the members after it keep their places.
class ServiceBodiesEditor : public QWidget {
    Q_OBJECT
  public:
    using Json = MinutesStore::Json;

    explicit ServiceBodiesEditor(QWidget* parent = nullptr);

    // The texts of one institution's fields: the name, then the members, the last one the empty
    // field for a new member.
    struct Fields {
        QString name;
        QStringList members;
    };

    const QList<Json>& working() const { return _working; }
    void addBody();
    void deleteBody(int index);
    void removeMember(int index, int position);
    void setName(int index, const QString& text);
    void setMember(int index, int position, const QString& text);
    // Writes the working list to the store and closes the sheet.
    void save();

    QSize sizeHint() const override;

  private:
    Fields& _fieldsOf(int index);
    QString _idOf(int index) const;
    void _rebuild();

    QList<Json> _working;
    QMap<QString, Fields> _fields;
    QVBoxLayout* _cards = nullptr;
    QLabel* _empty = nullptr;
};

// Awaits the store's load and shows the editor as a bottom sheet; done when the sheet closes.
// Does nothing when `context` is gone by then.
QCoro::Task<> showServiceBodiesEditor(QWidget* context);

} // namespace zelvora
