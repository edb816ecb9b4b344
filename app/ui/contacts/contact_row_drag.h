#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <functional>

class QListView;
class QMimeData;
class QPixmap;
class QTimer;

namespace zelvora {

class ContactListModel;

// Dragging contact rows towards the groups: a press held for 200 ms without moving starts the drag
// of the ticked ids when the row is ticked, else of the row's own id. Only where `enabled` says so
// (the wide layout).
class ContactRowDrag : public QObject {
    Q_OBJECT
  public:
    static constexpr int kHoldMs = 200;
    static inline const QString kMimeType = QStringLiteral("application/x-zelvora-contact-ids");
    using Starter = std::function<void(QMimeData* data, const QPixmap& chip)>;

    ContactRowDrag(QListView* list, ContactListModel* model, std::function<bool()> enabled,
                   std::function<QStringList()> ticked);

    static QStringList dragIds(const QStringList& ticked, const QString& rowId);
    // The chip's text: the one contact's name, or how many there are.
    static QString chipText(const QStringList& ids, const QString& name);
    static QPixmap chipPixmap(const QString& text);
    // Tests take the drag instead of QDrag's own loop, which waits for a real pointer.
    static void setStarterForTests(Starter starter);
    // A press is being held towards a drag.
    bool holding() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _start();

    QPointer<QListView> _list;
    ContactListModel* _model;
    std::function<bool()> _enabled;
    std::function<QStringList()> _ticked;
    QTimer* _hold = nullptr;
    QPoint _pressAt;
    int _row = -1;
};

} // namespace zelvora
