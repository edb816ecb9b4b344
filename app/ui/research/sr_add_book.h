#pragma once

#include "services/research/tree/sr_added_book.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zelvora {

class ParagraphListView;
class CountedRowModel;

// The first dialog: the library's folders and books; a tap on a book that can be taken closes it
// with that book's row index.
class SrAddBookList : public QWidget {
    Q_OBJECT
  public:
    explicit SrAddBookList(std::shared_ptr<const SrLibList> list, QWidget* parent = nullptr);
    ~SrAddBookList() override;

    QLineEdit* searchField() const { return _search; }
    ParagraphListView* list() const { return _view; }
    const QList<SrLibRow>& rows() const { return _rows; }
    const QSet<QString>& expanded() const { return _expanded; }
    void rebuild();
    void tapRow(int row);

    QWidget* folderTile(const SrLibRow& row, QWidget* parent) const;
    QWidget* bookTile(const SrLibRow& row, QWidget* parent) const;

  private:
    class Cells;
    std::shared_ptr<const SrLibList> _list;
    QList<SrLibRow> _rows;
    QSet<QString> _expanded;
    QLineEdit* _search = nullptr;
    ParagraphListView* _view = nullptr;
    QLabel* _empty = nullptr;
    std::unique_ptr<CountedRowModel> _model;
    std::unique_ptr<Cells> _cells;
};

// The second dialog: chapters, folder, instructions and the summary; closes with 0, 1 or 2.
class SrAddBookOptions : public QWidget {
    Q_OBJECT
  public:
    // `out` receives the choice when an add button closes the dialog.
    SrAddBookOptions(SrLibBook book, QList<SrLibChapter> chapters, SrAddEngine engine,
                     std::shared_ptr<SrAddChoice> out = nullptr, QWidget* parent = nullptr);

    const QSet<QString>& selected() const { return _selected; }
    QString folder() const;
    QString instructions() const;
    QString summary() const;
    QPushButton* addOnly() const { return _addOnly; }
    QPushButton* addAnalyse() const { return _addAnalyse; }
    QComboBox* folderBox() const { return _folders; }
    void setChapter(const QString& code, bool on);
    void selectAll(bool on);

  private:
    void _refresh();
    void _finish(int result);

    SrLibBook _book;
    QList<SrLibChapter> _chapters;
    SrAddEngine _engine;
    std::shared_ptr<SrAddChoice> _out;
    QSet<QString> _selected;
    QList<QAbstractButton*> _checks;
    QComboBox* _folders = nullptr;
    QPlainTextEdit* _instructions = nullptr;
    QLabel* _summary = nullptr;
    QPushButton* _addOnly = nullptr;
    QPushButton* _addAnalyse = nullptr;
};

// The summary line's text for that many cells.
QString srAddSummary(qint64 cells, const SrAddEngine& engine);

// Finds a library book, lets the user choose its chapters, folder and instructions, and adds it;
// "Add + analyze" leaves the analyse flag in srAddedBook for the research screen. Errors reach
// the caller; nothing shows or is written once `context` is gone.
QCoro::Task<> showSrAddBook(QWidget* context);

} // namespace zelvora
