#pragma once

#include "ui/glossary/domain_glossary_list.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

class ComposingTextEdit;
class DomainGlossaryList;
class LexiconDbCard;

// The named domain glossaries of the UI language's target: a list of them beside an editor of the
// current one, with the snapshot, file and migration actions above. Everything it edits lives in
// the settings store; the editor's text is stored only when another glossary is selected, before a
// new one is made or renamed, and on Close.
class DomainGlossaryDialog : public QWidget {
    Q_OBJECT
  public:
    using CloseCallback = std::function<void()>;

    DomainGlossaryDialog(std::optional<QString> initialName, CloseCallback onClose, QWidget* parent = nullptr);
    ~DomainGlossaryDialog() override;

    // Pushes a settings page with the dialog on the navigator of `from`; completes when it is closed.
    static QCoro::Task<QVariant> push(QWidget* from);

    static constexpr double kMinListWidth = 140;
    static constexpr double kMaxListWidth = 560;
    // Narrower than this the list stands above the editor, each with room to work in.
    static constexpr int kStackBelow = 600;
    static constexpr int kStackedListHeight = 160;
    static constexpr int kStackedEditorHeight = 160;

    // --- kinds, order and names ---
    struct Entry {
        bool header = false;
        QString lang;  // header: the folder's code
        int count = 0; // header: glossaries in the folder
        QString name;  // row: the glossary
        bool operator==(const Entry&) const = default;
    };
    QList<Entry> _folderEntries();
    bool _uiLang(const QString& name) const;
    static int _glossaryCatRank(const QString& name);
    static bool _glossaryCmp(const QString& a, const QString& b, const QHash<QString, qsizetype>& storedOrder);
    static bool _isCustomGlossary(const QString& name);
    static QString _glossDisplay(const QString& name);
    static QString _langFolderName(const QString& code);
    // The free name for `base`: itself, else " 2", " 3" ... added.
    static QString _freeName(const QString& base);
    // The non-overlapping, case-blind occurrences of `needle`.
    static int _countMatches(const QString& haystack, const QString& needle);
    // "name.txt" reduced to one plain file-name component.
    static QString _exportFileName(const QString& name);

    // --- state ---
    std::optional<QString> current() const { return _current; }
    bool isDirty() const { return _dirty; }
    double listWidth() const { return _listWidth; }
    void _setListWidth(double w);
    bool isFolderOpen(const QString& lang) const { return _openFolders.contains(lang); }
    void _toggleFolder(const QString& lang);
    ComposingTextEdit* editor() const { return _content; }
    QLineEdit* findField() const { return _findCtrl; }
    bool isFindOpen() const { return _findOpen; }
    int _matchCount() const;
    QString activeListText() const;
    // What the list shows for `name`, and where a part of its line stands in the list's viewport.
    std::optional<DomainListRow> shownRow(const QString& name) const;
    QRect rowPart(const QString& name, const QString& part) const;
    DomainGlossaryList* listView() const { return _list; }
    LexiconDbCard* lexCard() const { return _lexCard; }

    // --- operations ---
    void _selectProfile(const QString& name);
    void _saveCurrent();
    void _openFind();
    void _closeFind();
    void _find(bool forward);
    void _pinch(std::optional<double> scale);
    void _onRowMenu(const QString& name, const QString& value);
    // A choice of the row's source or target drop-down.
    void _choosePairLanguage(const QString& name, bool source, const QString& code);
    QCoro::Task<> _addProfile();
    QCoro::Task<> _addFromTemplate();
    QCoro::Task<> _addFromCsv();
    QCoro::Task<> _addFromAi();
    QCoro::Task<> _addEmptyProfile();
    QCoro::Task<> _renameProfile(QString name);
    QCoro::Task<> _moveLanguage(QString name);
    QCoro::Task<> _deleteProfile(QString name);
    void _exportProfile(const QString& name);

    QCoro::Task<> _save();
    void _syncSaveDb();
    void _syncImportDb();
    void _syncExportFile();
    void _syncImportFile();
    void _migratePolishBoxes();
    void _lexRefresh();

    // Redraws everything but the editor, whose text, cursor and undo stay as they are.
    void _refresh();

    // Picked files larger than this are refused.
    static constexpr qint64 kMaxPickedBytes = 64 * 1024 * 1024;

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _build();
    void _placePanes();
    void _layOutButtons(bool wrap);
    QWidget* _buttonRow();
    QWidget* _listPane();
    QWidget* _editorPane();
    void _listPressed(int row, const QString& part, const QRect& rect);
    void _makeCurrent(const QString& name, const QString& text);
    void _newGlossary(const QString& name, const QString& text);
    void _loadEditor(const QString& text);
    void _showMessage(const QString& text);
    void _applyFont();

    CloseCallback _onClose;
    std::optional<QString> _current;
    double _listWidth = 220;
    QSet<QString> _openFolders;
    bool _foldersSeeded = false;
    ComposingTextEdit* _content = nullptr;
    bool _dirty = false;
    bool _loadingText = false;
    std::optional<double> _pinchBase;
    double _pinchScale = 1.0;
    QLineEdit* _findCtrl = nullptr;
    bool _findOpen = false;
    mutable QString _lowerText;
    mutable bool _lowerValid = false;

    QLabel* _activeLabel = nullptr;
    QWidget* _listPaneWidget = nullptr;
    QBoxLayout* _panes = nullptr;
    QWidget* _paneHandle = nullptr;
    QWidget* _buttonBar = nullptr;
    bool _stacked = false;
    DomainGlossaryList* _list = nullptr;
    QLabel* _emptyLabel = nullptr;
    QWidget* _findBar = nullptr;
    QLabel* _findCount = nullptr;
    QLabel* _editorTitle = nullptr;
    QLabel* _selectPrompt = nullptr;
    QWidget* _editorBox = nullptr;
    LexiconDbCard* _lexCard = nullptr;
};

} // namespace zelvora
