#pragma once

#include "models/agenda_doc.h"
#include "repositories/agenda_doc_repository.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

class TimedSnackBar;

struct AgendaBuiltRow {
    QWidget* widget = nullptr;
    AgendaDoc doc;
    QString state;
    // Whether the row swipes; a row that does not cannot be refilled for one that does.
    bool swipes = true;
};

// The documents of one kind (agenda, memo, minutes or writing): newest save first, minutes open
// before completed and by meeting time, writings in their folders. Makes, opens, renames, moves
// and deletes documents, with a selection mode, an undo bar after every deletion and the trash.
class AgendaListScreen : public QWidget {
    Q_OBJECT
  public:
    // Rows are built as the list scrolls, so a kind of thousands opens at once: a step builds what
    // it takes of the view's lead, a row being at least kRowAtLeast high, and no more than a page.
    static constexpr int kRowPage = 8;
    static constexpr int kRowAtLeast = 56;
    static constexpr int kFirstRows = 12;
    static constexpr int kCompactBelow = 500;
    static constexpr int kUndoSeconds = 6;

    explicit AgendaListScreen(QString kind, QWidget* parent = nullptr);
    ~AgendaListScreen() override;

    const QString& kind() const { return _kind; }
    // The lists hold no bodies: a row's document is read when the row is built, and a document
    // again when it is opened, renamed or sent.
    const QList<AgendaDocHead>& docs() const { return _docs; }
    const QList<AgendaDocHead>& all() const { return _all; }
    const QList<AgendaDocHead>& dirs() const { return _dirs; }
    const QString& dir() const { return _dir; }
    bool loading() const { return _loading; }
    bool selecting() const { return _selecting; }
    const QStringList& selected() const { return _selected; }
    // The document rows built so far, in list order.
    int builtRows() const { return _built; }
    TimedSnackBar* undoBar() const;

    // Reloads the lists from the tables; emits loaded() when done.
    void _load();
    void _sortMinutes(QList<AgendaDocHead>& list) const;
    void _minutesChanged();
    bool _mw() const { return _kind == QLatin1String("writing"); }
    QStringList _subDirs() const;
    static QString _relOf(const AgendaDocHead& doc);
    int _countIn(const QString& path) const;
    void _goDir(const QString& path);
    // The meeting line of a minutes row, and whether its Completed badge shows.
    QString _minutesLine(const AgendaDocHead& doc) const;
    bool _minutesDone(const AgendaDocHead& doc) const;

    QCoro::Task<> _openDoc(AgendaDoc doc);
    QCoro::Task<> _newDoc();
    QCoro::Task<> _renameDoc(AgendaDocHead doc);
    QCoro::Task<> _delete(AgendaDocHead doc);
    QCoro::Task<> _swipeDelete(AgendaDocHead doc);
    QCoro::Task<> _deleteSelected();
    void _undoSnack(QStringList ids);
    QCoro::Task<> _newFolder();
    QCoro::Task<> _moveToFolder(AgendaDocHead doc);
    QCoro::Task<> _openTrash();
    // The minutes list's backup tools; `anchor` is where a share sheet points.
    QCoro::Task<> _minutesBackupSheet(QPointer<QWidget> anchor);
    // The selected documents out as a box through the share sheet, or offered to a cross-ID
    // partner; `anchor` is where a share sheet points.
    QCoro::Task<> _exportBox(QPointer<QWidget> anchor);
    // The selected documents of the shown ones, in list order.
    QList<AgendaDocHead> _selectedDocs() const;
    // What an offer of `docs` is called: the one title, or the first and how many more.
    static QString _offerTitle(const QList<AgendaDocHead>& docs);
    // "Minutes_Analysis_" and the local date and minute, for the analysis export.
    static QString _analysisName(const QDateTime& at);

    // The row's tap and long press, the select-all toggle and back.
    void tapDoc(const QString& id);
    void longPressDoc(const QString& id);
    void toggleSelectAll();
    void back();

  Q_SIGNALS:
    void loaded();
    // A write of this screen failed; the message was shown.
    void failed(const QString& message);

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _buildFrame();
    void _retranslate();
    void _showBody();
    void _buildMoreRows(int count);
    // Reads the documents of the shown rows up to `until` that were not read since the last load.
    void _readShown(int until);
    // The document of a shown row: as read for it, or its head alone when it could not be read.
    AgendaDoc _shownDoc(const AgendaDocHead& head) const;
    QWidget* _folderRow(const QString& path);
    // A row shows `doc`, the head's document as read; its actions hold the head alone.
    QWidget* _docRow(const AgendaDocHead& head, const AgendaDoc& doc);
    // Sets what a document row shows to `doc` and its actions to the head, as a new row would.
    void _fillDocRow(QWidget* row, const AgendaDocHead& head, const AgendaDoc& doc);
    void _fillDocCard(QWidget* card, const AgendaDocHead& head, const AgendaDoc& doc);
    // The document row at `index` of the rows: the one built before when nothing it shows changed,
    // else that one or one of `spare` (rows no longer shown) refilled, else a new one.
    void _placeDocRow(const AgendaDocHead& head, int index, QHash<QString, AgendaBuiltRow>& before, QList<AgendaBuiltRow>& spare);
    // What a row shows besides its document: the language, the selection and the minutes details.
    QString _rowState(const AgendaDocHead& doc) const;
    void _dropRow(QWidget* row);
    void _leave();
    void _fail(const std::exception& e);
    const AgendaDocHead* _find(const QString& id) const;

    QString _kind;
    QList<AgendaDocHead> _docs;
    QString _dir;
    QList<AgendaDocHead> _dirs;
    QList<AgendaDocHead> _all;
    // The stored bytes of `_all`'s texts, which the next load compares its rows with.
    AgendaHeadBytes _allBytes;
    // The documents of the rows built since the last load, bodies and all.
    QHash<QString, AgendaDoc> _shownDocs;
    bool _loading = true;
    bool _selecting = false;
    QStringList _selected;

    int _built = 0;
    // The document rows built, by id; a reload keeps those whose document and state are unchanged.
    QHash<QString, AgendaBuiltRow> _rowsById;
    QList<QWidget*> _folderRows;
    // The header's buttons are restyled only when the window crosses the compact width.
    std::optional<bool> _styledCompact;
    QPointer<TimedSnackBar> _undoBar;
    QMetaObject::Connection _minutesSubscription;
    QMetaObject::Connection _localeSubscription;

    QWidget* _header = nullptr;
    QToolButton* _backButton = nullptr;
    QLabel* _title = nullptr;
    QToolButton* _libraryButton = nullptr;
    QToolButton* _newFolderButton = nullptr;
    QToolButton* _selectAllButton = nullptr;
    QToolButton* _deleteSelectedButton = nullptr;
    QToolButton* _backupButton = nullptr;
    QToolButton* _shareButton = nullptr;
    QToolButton* _trashButton = nullptr;
    QToolButton* _importButton = nullptr;
    QStackedWidget* _body = nullptr;
    QLabel* _empty = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _rows = nullptr;
    QVBoxLayout* _rowColumn = nullptr;
    QToolButton* _addButton = nullptr;
};

} // namespace zelvora
