#pragma once

#include "models/library_tables.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;

namespace zelvora {

class ResearchStory;
class TavirResearchPageState;

// The library's books, narrowed by a search; the lower-cased titles are kept while it lives so a
// keystroke only compares.
class RsBookPickModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { titleKoRole = Qt::UserRole + 1 };
    explicit RsBookPickModel(QList<Book> books, QObject* parent = nullptr);

    void setQuery(const QString& query);
    const Book& bookAt(int row) const { return _books.at(_shown.at(row)); }
    int sourceRow(int row) const { return _shown.at(row); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    QList<Book> _books;
    QStringList _lowEn;
    QStringList _lowKo;
    QList<int> _shown;
};

// The transliterated names with their ticks. The ticked names are an ordered list: the picker
// gives them back in the order they stood and were ticked.
class RsNamePickModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { englishRole = Qt::UserRole + 1, nameRole };
    explicit RsNamePickModel(const QStringList& ticked, QObject* parent = nullptr);

    // The shared name list read again, as after a typed name joined it.
    void reloadNames();
    void setQuery(const QString& query);
    void toggle(int row);
    void tick(const QString& name);
    const QStringList& ticked() const { return _ticked; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    QStringList _names;
    QStringList _lowName;
    QStringList _lowEn;
    QList<int> _shown;
    QString _query;
    QStringList _ticked;
    QSet<QString> _tickedSet;
};

// The book picker's content. `story` shows "rsLibraryEmpty" in place of an empty library.
// Closes its overlay with the chosen book's place in `books`, or with nothing.
class RsBookPicker : public QWidget {
    Q_OBJECT
  public:
    RsBookPicker(QList<Book> books, bool story, QWidget* parent = nullptr);
    QLineEdit* search() const { return _search; }
    QListView* list() const { return _list; }
    RsBookPickModel* model() const { return _model; }

  private:
    QLineEdit* _search = nullptr;
    QListView* _list = nullptr;
    RsBookPickModel* _model = nullptr;
};

// The transliteration picker's content; closes its overlay with the ticked names for Insert,
// false for Cancel.
class RsTranslitPicker : public QWidget {
    Q_OBJECT
  public:
    RsTranslitPicker(const QStringList& current, const QString& label, QWidget* parent = nullptr);
    QLineEdit* search() const { return _search; }
    QListView* list() const { return _list; }
    RsNamePickModel* model() const { return _model; }

  private:
    void _addTyped();
    void _refresh();

    QLineEdit* _search = nullptr;
    QLineEdit* _missing = nullptr;
    QListView* _list = nullptr;
    QLabel* _empty = nullptr;
    QLabel* _count = nullptr;
    RsNamePickModel* _model = nullptr;
};

// Opens the book picker over `context`: the chosen book, or none when closed. Changes nothing.
QCoro::Task<std::optional<Book>> _pickBookForEvent(QWidget* context, QList<Book> books);
// Appends the chosen book to the story's links when it is not linked yet, then starts the
// board's save and rebuilds the page.
QCoro::Task<> _pickBookDialog(TavirResearchPageState* state, QList<Book> books, std::shared_ptr<ResearchStory> story);
// Lets the user tick names for the list `target` gives when the dialog closes (null: it is gone);
// Insert replaces the list by the ticked names, starts the board's save and rebuilds the page.
QCoro::Task<> _pickTranslitInto(TavirResearchPageState* state, std::function<QStringList*()> target, QString label);
QCoro::Task<> _pickTranslitDialog(TavirResearchPageState* state, std::shared_ptr<ResearchStory> story, bool people);

} // namespace zelvora
