#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace zelvora {

// The sheet in which the user ticks gems of the gem library to put into the reference tray.
// Closes with the chosen ids (add), false (cancel) or nothing (dismissed).
class GemPickerSheet : public QWidget {
    Q_OBJECT
  public:
    explicit GemPickerSheet(QWidget* parent = nullptr);

    const QSet<QString>& selection() const { return _selection; }
    QLineEdit* searchField() const { return _search; }
    QListWidget* list() const { return _list; }
    QLabel* emptyLabel() const { return _empty; }
    QLabel* countLabel() const { return _count; }
    QPushButton* addButton() const { return _add; }
    QPushButton* cancelButton() const { return _cancel; }
    // Ticks or unticks the gem with this id, as its check box does.
    void setChosen(const QString& gemId, bool chosen);

  private:
    void _rebuild();

    QSet<QString> _selection;
    QString _filter;
    QLabel* _count = nullptr;
    QLineEdit* _search = nullptr;
    QListWidget* _list = nullptr;
    QLabel* _empty = nullptr;
    QPushButton* _add = nullptr;
    QPushButton* _cancel = nullptr;
};

// Adds the gems with these ids, in library order, to the tray unless a tray card already has
// the same text and source.
void addChosenGemsToTray(const QSet<QString>& gemIds);

// Loads the collections, lets the user choose gems and puts them into the tray; completes when
// the sheet has closed.
QCoro::Task<> pickGemsFromLibrary(QWidget* context);

} // namespace zelvora
