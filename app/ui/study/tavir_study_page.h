#pragma once

#include "models/library_tables.h"
#include "services/study/study_book_words.h"
#include "services/workspace/tavir_scripture_store.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class QMenu;
class QMimeData;
class QVBoxLayout;

namespace zelvora {

class PdfTabViewer;

// What outlives one study page: read when a page is made, written when it goes.
struct StudyRememberedView {
    int lastTab = 0;
    std::optional<QString> lastFigureFilter;
    QString lastFigureQuery;
    std::optional<QString> lastFoldedCode;
    double lastFiguresOffset = 0;
};
StudyRememberedView& studyRememberedView();

// The fields of the study page's tabs; none is stored anywhere.
struct TavirStudyPageState {
    int _tab = 0;
    std::optional<QString> figureFilter;
    QString figureQuery;
    std::optional<QString> foldedCode;
    // The page's one search text, shared by the tabs that search.
    QString _query;
    // The figures tab: the library's books once read, and the list's offset while it is shown.
    std::optional<QList<Book>> _libraryBooks;
    std::optional<double> _cfOffset;

    // The scripture library.
    std::optional<QStringList> _scripCats;
    QMap<QString, QList<TavirScriptureStore::MetaEntry>> _scripMeta;
    double _scripSideW = 280;
    bool _scripSideCollapsed = false;
    std::optional<QString> _openCat;
    std::optional<QString> _openName;
    std::optional<QJsonObject> _scripData;
    std::optional<QString> _scripPdfPath;
    bool _scripTextMode = false;
    QMap<QString, QStringList> _bridgeImgs;
    std::optional<QString> _listPanelCat;
    bool _listPanelCollapsed = false;
    QSet<QString> _scripSel;

    // The dataset tabs: the search field's own text once seeded from `_query`, the category of
    // "guardianEnglish", the one fill-all run of the page, the user-row fields' texts by dataset,
    // the datasets whose user rows were asked for, and each list's scroll offset.
    std::optional<QString> _dsQueryText;
    QString _dsCat;
    bool _dsAiRunning = false;
    int _dsAiDone = 0;
    int _dsAiTotal = 0;
    QMap<QString, QStringList> _dsAddTexts;
    QSet<QString> _dsUserRowsAsked;
    QMap<QString, int> _dsScrollY;
    // Which fill-all run is the current one.
    quint64 _dsAiRun = 0;
    // The book words tab.
    std::optional<QString> _bwBook;
    QList<StudyBookWord> _bwWords;
    int _bwSort = 0;
    QString _bwCat;
    bool _bwLoading = false;
    bool _bwAiRunning = false;
    int _bwAiDone = 0;
    int _bwAiTotal = 0;
    // A fill-all loop is alive: a stopped run's request may still be in flight.
    bool _bwAiBusy = false;
};

// The study page: a header with the tabs that have a body, the study pack banner where it
// belongs, and the current tab's body. Back, close and Esc run `onClose`; the page never closes
// itself.
class TavirStudyPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kScriptureTab = 10;
    static constexpr double kMinSideW = 120;
    static constexpr double kMaxSideW = 640;
    static constexpr const char* kRowMime = "application/x-zelvora-study-scripture-row";

    explicit TavirStudyPage(std::function<void()> onClose, std::optional<int> initialTab = std::nullopt,
                            QWidget* parent = nullptr);
    ~TavirStudyPage() override;

    // Pushes a page over `from`'s navigator; completes when it is left.
    static QCoro::Task<QVariant> push(QWidget* from, std::optional<int> initialTab = std::nullopt);

    const TavirStudyPageState& state() const { return _s; }
    std::optional<int> initialTab() const { return _initialTab; }

    // Tabs whose body is built; any other tab opens the scripture library.
    static bool hasBody(int tab);
    static int withBody(int tab);
    // Whether the header offers the tab's button.
    bool tabOffered(int tab) const;
    // Where the study pack banner stands.
    static bool bannerShown(int tab, const std::optional<QMap<QString, QString>>& refLinks);
    static QList<QPair<int, QString>> headerTabs();

    void setTab(int tab);
    void rebuild();
    void _setQuery(const QString& query) { _s._query = query; }
    TavirStudyPageState& _state() { return _s; }

    // The library tab's parts (the names of the Part).
    static QString _fmtScriptureDate(const QString& text);
    static QString _normScripKey(const QString& text);
    static QString _canonScrip(const QString& name);
    static bool _isValidPdf(const QString& path);
    static QString _bridgeKey(const QString& title);

    QCoro::Task<> _reloadScriptureList();
    QCoro::Task<> _openScripture(QString category, QString name);
    void _loadBridgeImages(const QString& title, quint64 generation);
    QCoro::Task<> _onScriptureMenuAction(QString action, QString category, QString name);
    QCoro::Task<> _onCategoryMenuAction(QString action, QString category);
    QMenu* _showScriptureItemMenu(const QString& category, const QString& name, std::optional<QPoint> position);
    QCoro::Task<> _moveSelectedScriptures(QString category);
    QCoro::Task<> _deleteSelectedScriptures(QString category);
    QCoro::Task<> _deleteScripture(QString category, QString name);
    QCoro::Task<> _renameScripture(QString category, QString name);
    QCoro::Task<> _renameCategory(QString category);
    QCoro::Task<> _deleteCategory(QString category);
    QCoro::Task<> _addScriptureCategory();
    QCoro::Task<> _importPdfAsScripture();
    QCoro::Task<> _importPdfAsPdfScripture(QString path, QString proposedTitle);

    // The drag of a row: the payload of our own type, with a token of this drag. `_rowDragEnded`
    // forgets the token, so a payload kept by another program never drops later.
    QMimeData* _rowDragData(const QString& category, const QString& name);
    void _rowDragEnded();
    // Whether a header of `category` takes this drop; the payload's category and name when it does.
    std::optional<QPair<QString, QString>> _acceptedDrop(const QMimeData* data, const QObject* source,
                                                         const QString& category) const;
    QCoro::Task<> _dropOnCategory(QString fromCategory, QString toCategory, QString name);

    void _openListPanel(const QString& category);
    void _closeListPanel();
    void _setSideWidth(double width);
    void _toggleSidebar();
    void _toggleSelection(const QString& name);
    void _selectAll(const QString& category);
    void _setTextMode(bool on);

    // How the library reads a scripture; tests slow it down.
    using ScriptureLoader = std::function<QCoro::Task<std::optional<QJsonObject>>(QString, QString)>;
    void setScriptureLoader(ScriptureLoader loader) { _loader = std::move(loader); }

    QWidget* body() const { return _body; }
    QWidget* header() const { return _header; }
    PdfTabViewer* pdfViewer() const;

  Q_SIGNALS:
    void rebuilt();
    // After every list reload and every open, with the fields they set.
    void scriptureListLoaded();
    void scriptureOpened();

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void _start();
    void _onStudyJump();
    void _languageFallback();
    QWidget* _buildHeader();
    QWidget* _tabBtn(int tab, const QString& label);
    QWidget* _buildBody();
    QWidget* _tavirScriptureTab();
    QWidget* _glossaryTab(int tab);
    QWidget* _figuresTab();
    QWidget* _datasetTab(int position);
    QWidget* _bookWordsTab2();
    QWidget* _scriptureSidebar();
    QWidget* _scriptureItem(const QString& category, const TavirScriptureStore::MetaEntry& entry);
    QWidget* _categoryHeader(const QString& category);
    QWidget* _categoryListPanel(const QString& category);
    QWidget* _contentArea();
    void _markListNotLoaded();
    void _clearOpen();

    std::function<void()> _onClose;
    std::optional<int> _initialTab;
    TavirStudyPageState _s;
    QVBoxLayout* _column = nullptr;
    QPointer<QWidget> _header;
    QPointer<QWidget> _divider;
    QPointer<QWidget> _banner;
    QPointer<QWidget> _body;
    QPointer<QWidget> _sidebarBox;
    QPointer<PdfTabViewer> _pdf;
    QString _pdfKey;
    QPointer<QWidget> _textView;
    QString _textViewKey;
    bool _started = false;
    bool _reloading = false;
    quint64 _listGen = 0;
    quint64 _openGen = 0;
    // The open whose fields are shown.
    quint64 _shownGen = 0;
    QString _dragToken;
    ScriptureLoader _loader;
};

} // namespace zelvora
