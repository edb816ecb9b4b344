#pragma once

#include "models/library_tables.h"
#include "services/study/study_inventory_service.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QDialog;
class QScrollArea;
class QVBoxLayout;

namespace zelvora {

class TavirStudyPage;

// Tab 3: the central figures' inventory with its chips, search, rows, detail boxes and edits.
class StudyFiguresTab {
  public:
    using Books = std::optional<QList<Book>>;

    // Reference abbreviations and entry codes to lower-case fragments of a work's English title.
    static const QList<QPair<QString, QString>>& refTable();
    static const QList<QPair<QString, QString>>& workTable();

    static std::optional<Book> _bookByKeyword(const QString& fragment, const Books& books);
    static std::optional<Book> _matchRefBook(const QString& token, const Books& books);
    static std::optional<Book> _matchWorkBook(const QString& code, const Books& books);
    // The detail box's lines: (label, tokens) for the fields that are not empty.
    static QList<QPair<QString, QStringList>> _detailLines(const StudyInventoryEntry& e);

    static QWidget* _figuresTab(TavirStudyPage* page);
    // Opens the edit dialog over `page`; completes when it closes, true when something was stored.
    static QCoro::Task<bool> _openEditDialog(QPointer<TavirStudyPage> page, StudyInventoryEntry entry);
    // The dialog of the running edit, for the tests.
    static QPointer<QDialog> openDialog();
};

// A row of the list: a press outside its links and buttons folds or unfolds its detail box.
class StudyFigureRow final : public QFrame {
    Q_OBJECT
  public:
    explicit StudyFigureRow(std::function<void()> onTap, QWidget* parent = nullptr)
        : QFrame(parent), _onTap(std::move(onTap)) {}

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::function<void()> _onTap;
};

} // namespace zelvora
