#pragma once

#include "ui/docs/docs_folder_ops.h"

#include <QCoro/QCoroTask>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QPainter;
class QRectF;
class QListView;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

class DocsEntryModel;
class DocsFolderScreenState;

// A small file browser over one folder of the user's documents folder.
class DocsFolderScreen : public QWidget {
    Q_OBJECT
  public:
    struct Config {
        bool photoAlbum = false;
        std::optional<QString> folderName = std::nullopt;
        std::optional<QString> heading = std::nullopt;
        QStringList seedFolders = {};
    };

    explicit DocsFolderScreen(Config config, QWidget* parent = nullptr);

    const Config& config() const { return _config; }
    DocsFolderScreenState* state() const { return _state; }

  private:
    Config _config;
    DocsFolderScreenState* _state = nullptr;
};

// The screen's state and everything it shows. The file operations hand their disk work to
// DocsFolderOps on the worker pool and come back here, which checks the screen is still there.
class DocsFolderScreenState : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kCoverCacheKiB = 96 * 1024;

    DocsFolderScreenState(const DocsFolderScreen::Config& config, QWidget* parent);
    ~DocsFolderScreenState() override;

    // Shared by every screen of the run, documents and photos alike; never stored.
    static bool& _gridMode();

    const std::optional<QString>& root() const { return _root; }
    const std::optional<QString>& current() const { return _current; }
    const QList<DocsEntry>& folders() const { return _folders; }
    const QList<DocsEntry>& files() const { return _files; }
    bool selMode() const { return _selMode; }
    const QStringList& sel() const { return _sel; }
    bool dragOver() const { return _dragOver; }
    QListView* view() const { return _view; }
    DocsEntryModel* model() const { return _model; }
    // The entry of a row of the view: folders first, then files.
    const DocsEntry* entryAt(int row) const;
    int rowOf(const QString& path) const;
    // Covers decoded so far, by path; a null image for one that cannot be decoded.
    std::optional<QImage> coverOf(const DocsEntry& entry) const;
    // Cover decodes still running.
    int coversPending() const { return _coverJobs; }
    // Listings started and not yet come back.
    int refreshesPending() const { return _refreshJobs; }
    int busyOps() const { return _busyOps; }

    QCoro::Task<> _init();
    QCoro::Task<> _refresh();
    void _onArrived();
    void goBack();
    QString _rootTitle() const;
    bool _atRoot() const;
    static DocsTypeIcon _docIcon(const QString& path);
    static bool _isImage(const QString& path);
    // The cover of a file painted into `box`: the picture, the PDF's first page or the coloured
    // card of its type. Pictures and first pages come from the worker pool and show when ready.
    void _cover(QPainter& painter, const QRectF& box, const DocsEntry& entry, qreal radius = 8) const;
    void _folderTile(QPainter& painter, const QRectF& box, const DocsEntry& entry) const;
    void _fileTile(QPainter& painter, const QRectF& box, const DocsEntry& entry) const;
    // Rebuilds the header and shows the body the state calls for.
    void build();
    // Paints the selection marker of a path into `box`.
    void _selBadge(QPainter& painter, const QRectF& box, const QString& path) const;
    void _enterSel(const QString& path);
    void _toggleSel(const QString& path);
    void _exitSel();
    void selectAllOrNone();
    bool allSelected() const;
    static int _countIn(const QString& folder);
    QCoro::Task<> _open(DocsEntry entry);
    void enterFolder(const QString& path);

    // ---- file operations ----
    static QString _name(const QString& path) { return DocsFolderOps::name(path); }
    static QString _stem(const QString& name) { return DocsFolderOps::stem(name); }
    static QString _ext(const QString& name) { return DocsFolderOps::ext(name); }
    static QString _uniquePath(const QString& folder, const QString& name) { return DocsFolderOps::uniquePath(folder, name); }
    QCoro::Task<int> _copyIn(QStringList paths);
    static QCoro::Task<int> _copyDir(QString source, QString target);
    QCoro::Task<> _newFiles();
    QCoro::Task<> _pickPhotos();
    QCoro::Task<> _pickCamera();
    QCoro::Task<> _newFolder();
    QCoro::Task<> _renameSelected();
    QCoro::Task<> _moveSelected();
    QCoro::Task<QStringList> _allFolders();
    QCoro::Task<> _deleteSelected();
    QCoro::Task<> _shareSelected();
    QCoro::Task<> _exportSelected(QWidget* anchor);
    QCoro::Task<> bringIn(QStringList paths);
    // The move sheet's rows: the folders offered and their depth below the root.
    QList<std::pair<QString, int>> moveTargets(const QStringList& all) const;

    // The drag-and-drop target around the page.
    QWidget* _dropWrap(QWidget* page);

  Q_SIGNALS:
    // After each listing is stored.
    void refreshed();
    // After each file operation has ended, messages shown.
    void operationDone();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _list();
    void _grid();
    // A tile's name under its panel, and the selection marker on the panel.
    void _tileName(QPainter& painter, const QRectF& box, const QRectF& panel, const DocsEntry& entry) const;
    QWidget* _header(int n);
    QWidget* _normalHeader(int n);
    QWidget* _selHeader();
    void _layoutView();
    void _tap(int row);
    void _longPress(int row);
    void _requestCover(const DocsEntry& entry) const;
    void _message(const QString& text);
    // The page the navigator holds: the screen around this state.
    QWidget* screenPage() const;
    void _closePage();
    QStringList _selectedFiles() const;
    QString _coverKey(const DocsEntry& entry) const;

    DocsFolderScreen::Config _config;
    std::optional<QString> _root;
    std::optional<QString> _current;
    QList<DocsEntry> _folders;
    QList<DocsEntry> _files;
    bool _selMode = false;
    QStringList _sel;
    bool _dragOver = false;

    quint64 _listGeneration = 0;
    int _refreshJobs = 0;
    int _busyOps = 0;
    mutable int _coverJobs = 0;
    // Decoded covers by path and signature, up to kCoverCacheKiB; the least recently painted go
    // first and are decoded again when they come back into view.
    mutable QCache<QString, QImage> _covers{kCoverCacheKiB};
    // Decodes running now.
    mutable QSet<QString> _coverAsked;

    QVBoxLayout* _headerSlot = nullptr;
    QWidget* _headerWidget = nullptr;
    QStackedWidget* _body = nullptr;
    QListView* _view = nullptr;
    DocsEntryModel* _model = nullptr;
    QWidget* _page = nullptr;
    QTimer* _pressTimer = nullptr;
    int _pressRow = -1;
    bool _longFired = false;
    int _lastColumns = 0;
};

} // namespace zelvora
