#pragma once

#include "services/writing/my_writings_service.h"
#include "services/writing/ref_tray_service.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QDateTime>
#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;

namespace zelvora {

// Chooses the writing that receives the tray: a file of the writings folder's root, or a new
// plain-text or rich-text document made at once.
class RefTrayDestinationPicker : public QDialog {
    Q_OBJECT
  public:
    // `create` makes a document from a title and an extension and gives its path; it may throw.
    using Create = std::function<QString(const QString& title, const QString& extension)>;

    RefTrayDestinationPicker(QList<MyWritingsEntry> files, Create create, QWidget* parent = nullptr);

    // "Research" in the interface's language, then the month, day, hour and minute.
    static QString newDocumentName(const QDateTime& now);

    const std::optional<DocumentRequest>& result() const { return _result; }
    QListWidget* list() const { return _list; }
    // Row 0 makes a plain-text document, row 1 a rich-text one, row 2 divides; files follow.
    void activateRow(int row);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QList<MyWritingsEntry> _files;
    Create _create;
    QListWidget* _list;
    QLabel* _count;
    std::optional<DocumentRequest> _result;
};

// Lists the writings folder's root `root`, lets the user choose, and publishes the choice on
// `refTrayOpenRequest`. True when a document was chosen or made.
QCoro::Task<bool> showRefTrayDestinationPicker(QWidget* context, QString root);
// The same over the user's writings folder.
QCoro::Task<bool> showRefTrayDestinationPicker(QWidget* context);

} // namespace zelvora
