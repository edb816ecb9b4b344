#pragma once

#include "services/glossary/lexicon/lexicon_editor_data.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class QDialog;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;

namespace zelvora {

class DomainGlossaryEditor;

// The rows the list shows; one item per row of the current view, drawn by the view itself.
class LexRowListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(const QList<LexEntryRow>* rows, QList<int> view, bool showGlossary, const LexEditorLoad* load);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const LexEntryRow* rowAt(int i) const;
    std::optional<LexRule> ruleAt(int i) const;
    bool showGlossary() const { return _showGlossary; }
    // The wide form's selected entry, drawn with its bar and tint.
    void setSelectedId(std::optional<QString> id);
    bool isSelected(int i) const;
    // The pills a row's term carries: "new", "idiom", "guide", in this order.
    static QStringList badges(const std::optional<LexRule>& rule, const QString& source, bool forceNew);
    // The sound line, when the rule's actual sound differs from the value.
    static QString soundLine(const std::optional<LexRule>& rule, const LexEntryRow& row);

  private:
    std::optional<QString> _selected;
    const QList<LexEntryRow>* _rows = nullptr;
    const LexEditorLoad* _load = nullptr;
    QList<int> _view;
    bool _showGlossary = true;
};

// Browses and edits one lexicon database file.
class LexiconEditorPage : public QWidget {
    Q_OBJECT
  public:
    LexiconEditorPage(QString dbPath, std::optional<QString> initialGlossary, std::function<void()> onClose,
                      QWidget* parent = nullptr);

    void load(std::optional<QString> select = std::nullopt);
    void recompute();

    // Filters, as the bar sets them.
    void setGlossaryFilter(std::optional<QString> glossary);
    void setQuery(const QString& q);
    void setShowDeleted(bool on);
    void setSortRecent(bool on);
    void enterNewMode();
    void openRow(const QString& id);
    void openNew(const QString& id);
    void startNewTerm();

    // New mode.
    void setNewCategory(std::optional<QString> category);
    void setNewMinConf(double minConf);
    void setNewQuery(const QString& q);
    void setNewSelected(const QString& id, bool on);
    void selectAllShown();
    void clearSelection();
    void setNewEdit(const QString& id, const QString& value);
    QList<LexNewRow> newTargets() const;
    void confirmNew();
    void rejectNew();
    // The confirmation the page asks, not yet shown: the title, the text and a filled yes button.
    static QDialog* question(QWidget* from, const QString& title, const QString& text, const QString& ok);
    // The confirmation dialog; a test answers it.
    std::function<bool(QWidget*, const QString& title, const QString& text, const QString& ok)> ask;

    const QString& dbPath() const { return _dbPath; }
    const LexEditorLoad& loaded() const { return _load; }
    const QList<int>& view() const { return _view; }
    const QMap<QString, int>& glossaryCounts() const { return _counts; }
    std::optional<QString> loadError() const { return _load.error; }
    bool newMode() const { return _newMode; }
    QList<int> newViewRows() const;
    const QMap<QString, QString>& newEdits() const { return _newEdits; }
    const QSet<QString>& newSelected() const { return _newSelected; }
    std::optional<QString> selectedId() const { return _selectedId; }
    QString lastMessage() const { return _lastMessage; }
    bool isWide() const;
    bool exporting() const { return _exporting; }
    // The domain glossary shown in place of the lexicon view, picked in the bar.
    const std::optional<QString>& editingGlossary() const { return _editingGlossary; }
    void editGlossary(std::optional<QString> name);
    // The lexicon language is Korean and the file is a glossary file.
    bool sweepCondition() const;
    // The glossary an import row without one goes into: the filter, else the first glossary.
    QString defaultGlossary() const;
    // What every write of the page runs after it: the database read again on a worker, then shown
    // with `id` selected.
    void _afterChange(std::optional<QString> id);

  Q_SIGNALS:
    // Every short message the page shows.
    void toasted(const QString& text);
    // A CSV import ended, whatever its outcome (a message, if any, was toasted before).
    void importEnded();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void _rebuild();
    void _rebuildBar();
    void _rebuildFilters();
    void _rebuildDetail();
    void _toast(const QString& text);
    static QCoro::Task<> _reloadAfter(QPointer<LexiconEditorPage> self, std::optional<QString> id, QString message);
    // What a reload reads: the database, its rows filtered and what the chips and the bar count.
    // Made on a worker for a reload, so a million rows never hold the screen.
    struct Read {
        LexEditorLoad load;
        LexFilter filter;
        LexFiltered filtered;
        QStringList glossaries;
        int live = 0;
    };
    static Read _read(const QString& dbPath, const LexFilter& filter);
    void _apply(Read read, std::optional<QString> select);
    QWidget* _detail(const std::optional<LexEntryRow>& row, bool inRoute);
    void _openNarrow(const std::optional<LexEntryRow>& row);
    void _tapped(int index);
    void _openNewNarrow(const QString& id);
    QWidget* _newDetail(const LexNewRow& row, QWidget* parent);
    // A pushed page with a back arrow and a 16-pixel title.
    QWidget* _routePage(const QString& name, const QString& title);
    void _dispatch(const QString& key);
    void _buildWideBar(bool ok);
    void _buildNarrowBar(bool ok);
    void _addPickers(QHBoxLayout* layout, QWidget* parent);
    void _sweep();
    QCoro::Task<> _importCsv();
    QCoro::Task<> _backupExt();
    QCoro::Task<> _restoreExt();
    QCoro::Task<> _exportToGlossary();

    QString _dbPath;
    std::function<void()> _onClose;
    LexEditorLoad _load;
    // Of _load, counted once per load.
    QStringList _glossaries;
    int _liveCount = 0;
    QList<int> _view;
    QMap<QString, int> _counts;
    LexFilter _filter;
    bool _creatingNew = false;
    std::optional<QString> _selectedId;
    // New mode.
    bool _newMode = false;
    bool _busy = false;
    QSet<QString> _newSelected;
    QMap<QString, QString> _newEdits;
    QMap<QString, QString> _newMethods;
    LexNewFilter _newFilter;
    std::optional<QString> _newOpenId;
    QString _lastMessage;
    bool _wide = true;
    bool _exporting = false;
    std::optional<QString> _editingGlossary;
    DomainGlossaryEditor* _glossaryEditor = nullptr;

    QWidget* _bar = nullptr;
    QHBoxLayout* _barLayout = nullptr;
    QWidget* _strip = nullptr;
    QHBoxLayout* _stripLayout = nullptr;
    QStackedWidget* _body = nullptr;
    QLabel* _errorLabel = nullptr;
    QLabel* _info = nullptr;
    QWidget* _filters = nullptr;
    QVBoxLayout* _filtersLayout = nullptr;
    QLineEdit* _search = nullptr;
    QListView* _list = nullptr;
    QListWidget* _newList = nullptr;
    LexRowListModel* _model = nullptr;
    QWidget* _detailHost = nullptr;
    QWidget* _footer = nullptr;
    QVBoxLayout* _footerLayout = nullptr;
};

} // namespace zelvora
