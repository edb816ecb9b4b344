/*
 * Shows one library folder at a time as rows or tiles, and lets the user open, select, import and
 * drag files into it. The folder path and the choice of layout are process-wide statics, so a new
 * browser starts where the last one stood. The view is built from scratch by _rebuild, which loads
 * the row model from the tree repository and the cached book list, then lays out header, trash bar
 * and body. Change signals call it directly or through _redrawSoon, which merges several requests
 * into one. Taps arrive as row numbers and go by row kind to handlers that toggle the selection
 * while selecting and open the item otherwise. A desktop drag may open folders on its way, and the
 * path it started from is put back when it ends.
 */
#include "ui/library/book_browser.h"

#include "db/database.h"
#include "models/app_database.h"
#include "models/books_watcher.h"
#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/library/bilingual_text.h"
#include "services/library/book_icon_service.h"
#include "services/library/doc_location_service.h"
#include "services/records/json_list_store.h"
#include "services/records/reflection_tag_service.h"
#include "services/research/grid/scripture_research.h"
#include "services/settings/l10n_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/sync_service.h"
#include "services/workspace/database_workspace_service.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/lib_design.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/plain_screen_page.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"
#include "ui/common/text/styled_label.h"
#include "ui/home/edge_swipe_back.h"
#include "ui/icons/icon_painter.h"
#include "ui/library/book_icon_sheet.h"
#include "ui/library/gem_bookmark_row.h"
#include "ui/library/library_actions.h"
#include "ui/library/library_card.h"
#include "ui/library/library_counts.h"
#include "ui/library/library_doc_picker.h"
#include "ui/library/library_file_open.h"
#include "ui/library/library_list_view.h"
#include "ui/library/library_look.h"
#include "ui/library/library_pictures.h"
#include "ui/library/library_row_delegate.h"
#include "ui/library/library_tile_delegate.h"
#include "ui/library/library_row_model.h"
#include "ui/library/library_view_state.h"
#include "ui/library/library_move_sheet.h"
#include "ui/sidebar/folder_cascade_menu.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QWheelEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace zelvora {

namespace {

using Repo = LibraryTreeRepository;

const QColor& kTrashBand = palette::kTrashBand;
constexpr int kRowSpacing = 6;
// Keep this even: _tileView halves it in whole pixels to put 5 on each side of a tile, and an odd
// value would lose a pixel per gap.
constexpr int kTileSpacing = 10;
constexpr int kSidePadding = 12;


QLabel* pixLabel(const QPixmap& pm, QWidget* parent) { return pixmapLabel(pm, parent); }

QLabel* textLabel(const QString& text, QWidget* parent, int px, bool bold, const QColor& color, int maxLines = 1) {
    QLabel* l = styledLabel(text, px, bold, color, parent);
    if (maxLines > 1) {
        l->setWordWrap(true);
        l->setMaximumHeight(QFontMetrics(l->font()).lineSpacing() * maxLines + 2);
    }
    // With an ignored width the text's length does not widen the layout; the label takes what the
    // row gives it. A caller that wants the natural width sets the policy back to Preferred
    // afterwards, as the plain header does for its title and count.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

// With no workspace open the library is empty because a database could not be opened: the header
// says so, with the file, instead of counting nothing. An open workspace shows its own library.
// Worded here, so it follows the language in use.
std::optional<QString> openFailureText() {
    const auto& workspaces = DatabaseWorkspaceService::instance();
    const auto failure = workspaces.lastOpenFailure();
    // An old failure stays silent once some workspace is active, so the message shows only when
    // there is nothing else to show.
    if (!failure || workspaces.activeWorkspace()) return std::nullopt;
    const auto ws = workspaces.workspaceById(failure->workspaceId);
    // The workspace that failed may no longer be known by its id. Its title cannot be given then,
    // so the stored message is used as it is.
    if (!ws) return failure->message;
    return L10nService::instance().t(QStringLiteral("svcNoticeDatabaseNotOpened"),
                                     {{QStringLiteral("title"), ws->title()},
                                      {QStringLiteral("path"), failure->databasePath}});
}

// The glyph is rendered in the given colour at the moment the button is made. Another colour or
// another glyph, such as the one for the layout switch, therefore needs a new button, which
// _rebuild provides.
QToolButton* iconButton(const QString& name, const QString& glyph, const QString& tip, QWidget* parent,
                        const QColor& color = palette::kLibraryInk, int px = 22) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setIcon(QIcon(IconPainter::pixmap(IconFamily::glyph, glyph, color, px)));
    b->setIconSize(QSize(px, px));
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Null data, data without URLs, and URLs that are not local files all give an empty list, which
// the drag handlers take as nothing to import. A drag of one file and one web link gives one path.
QStringList localPaths(const QMimeData* mime) {
    QStringList out;
    if (!mime || !mime->hasUrls()) return out;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) out << url.toLocalFile();
    return out;
}

// The tint over the body while desktop files hover; pointer events pass through it.
class DropOverlay : public QWidget {
  public:
    // Starts hidden; _placeDropOverlay alone decides when it shows and where.
    explicit DropOverlay(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("libDropOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = palette::kBrand;
        tint.setAlphaF(0.06);
        // The inset keeps the border inside the widget: a pen of width 2 paints one pixel to
        // either side of the rectangle's edge.
        const QRectF box = QRectF(rect()).adjusted(6, 6, -6, -6);
        p.setPen(QPen(palette::kBrand, 2));
        p.setBrush(tint);
        p.drawRoundedRect(box, 12, 12);
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(15);
        p.setFont(f);
        p.setPen(palette::kBrand);
        p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, text());
    }

  public:
    // Asked for at each paint rather than stored.
    static QString text() { return koOrE("여기에 놓으면 이 폴더로 가져옵니다", "Drop here to import into this folder"); }
};

} // namespace

// ---- process-wide place and layout ------------------------------------------------------------

QList<LibraryNode>& BookBrowser::stack() {
    // The folders from just below the root down to the one shown; the root itself is not in it, so
    // an empty list means the top level. It belongs to the process, not to one browser, and
    // changing it redraws nothing: follow a change with _rebuild.
    static QList<LibraryNode> path;
    return path;
}

// Ties the two constants together at compile time, so the browser's tile shape and the one its
// delegate paints cannot drift apart.
static_assert(BookBrowser::kTileAspect == LibraryTileDelegate::kAspect);

// Starts as the list layout. Writing through the reference redraws nothing; setTiles does both.
bool& BookBrowser::tiles() {
    static bool on = false;
    return on;
}

// The limits are inclusive: 599 gives 3 columns, 600 and 899 give 4, 900 gives 5 and 1100 gives 6.
// _rebuild keeps the result so that resizeEvent can tell when it changes.
int BookBrowser::tileColumns(int width) {
    if (width >= 1100) return 6;
    if (width >= 900) return 5;
    if (width >= 600) return 4;
    return 3;
}

// ---- start and end -------------------------------------------------------------------------------

BookBrowser::BookBrowser(BookBrowserOps ops, QWidget* parent) : QWidget(parent), _ops(std::move(ops)) {
    setObjectName(QStringLiteral("bookBrowser"));
    // Without focus the browser would get no key events, and Escape could not end a selection.
    setFocusPolicy(Qt::StrongFocus);
    // The model and the state come first because the delegates and the actions are built on them.
    // All have this browser as parent and go with it.
    _model = new LibraryRowModel(this);
    _state = new LibraryViewState(this);
    _delegate = new LibraryRowDelegate(_state, this);
    _tileDelegate = new LibraryTileDelegate(_state, this);
    _actions = new LibraryActions(this, _model, _state);
    connect(_actions, &LibraryActions::syncMarksChanged, this, [this] { _redrawSoon(); });
    connect(_state, &LibraryViewState::selectionChanged, this, [this] { _rebuild(); });
    connect(_state, &LibraryViewState::hoverChanged, this, [this](const QString& before, const QString& now) {
        // Touches just the row that lost the hover and the row that gained it. A rebuild here
        // would replace the rows under a drag that is still going on. An empty id means there was
        // no hovered folder on that side.
        for (const QString& id : {before, now})
            if (!id.isEmpty()) _model->touch(LibraryRow::Kind::folder, id);
    });
    // A book's or file's own sync mark is drawn in its row alone; the selection header shows
    // whether everything selected syncs, so while selecting it is built again.
    connect(_state, &LibraryViewState::looseChanged, this, [this](const QList<qint64>& books, const QStringList& files) {
        // Without a list there are no rows to touch, so the whole view is redrawn as well.
        if (_state->selecting() || !_list) {
            _redrawSoon();
            return;
        }
        for (const qint64 id : books)
            _model->touch(LibraryRow::Kind::book, QString::number(id));
        for (const QString& id : files)
            _model->touch(LibraryRow::Kind::file, id);
    });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // This holder and its layout stay for the browser's life. _rebuild empties and refills
    // _column, so the swipe wrapper around it is not made again each time.
    auto* holder = new QWidget;
    _column = new QVBoxLayout(holder);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    EdgeSwipeBackOptions swipe;
    // _rebuild already turns the swipe off at the top level and while selecting; the callback
    // checks again for itself, since the state may have changed since that rebuild. The QPointer
    // covers a callback that outlives the browser.
    swipe.onBack = [self = QPointer<BookBrowser>(this)] {
        if (self && !stack().isEmpty() && !self->_state->selecting()) self->goUp();
    };
    swipe.minStartX = 40;
    swipe.edgeFraction = 0.6;
    swipe.minDistance = 80;
    _swipe = new EdgeSwipeBack(holder, swipe, this);
    outer->addWidget(_swipe, 1);
    libMono(holder);

    // The gems, the reflection topics and the bookmarks feed the top level's gems row.
    _gb = new GemBookmarkState(this, [this] { return _state->selecting(); }, _ops.openBookAtPara);
    // Each store loads in its own try block, so one that fails leaves the other, and the rest of
    // the constructor, to go on.
    for (JsonListStore* store : {&gemLibrary(), &bookmarkLibrary()}) {
        try {
            store->load();
        } catch (const std::exception& e) {
            logStepFailure(QStringLiteral("library lists"), e);
        }
    }
    try {
        reflectTags().load();
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("reflection topics"), e);
    }
    // Loaded before the connection below, so that a change signalled by the load does not start a
    // rebuild in a half-built browser.
    loadLibDesign();
    connect(&libDesign(), &LibDesignNotifier::changed, this, [this] { _rebuild(); });
    _loadSyncFolders();
    // Designating many items bumps the counter once each: one redraw for them all.
    connect(&syncService(), &SyncService::librarySyncSignalChanged, this, [this] {
        _loadSyncFolders();
        _redrawSoon();
    });
    connect(&BookIconService::instance(), &BookIconService::changed, this, &BookBrowser::onIcons);
    // The researched marks are handed to the delegate in _itemList, so a change there needs the
    // rows built again.
    connect(&ScriptureResearch::instance(), &ScriptureResearch::changed, this, [this] { _redrawSoon(); });
    BookIconService::instance().load();

    // Drops are accepted only where the owner gave a handler; the drag events test the handler
    // again before they act.
    setAcceptDrops(static_cast<bool>(_ops.dropFiles));
    _hoverTimer = new QTimer(this);
    _hoverTimer->setObjectName(QStringLiteral("libSpringTimer")); // tests read the pending open
    _hoverTimer->setSingleShot(true);
    // Two single-shot timers steer a drag: this one opens the hovered folder, and the other ends
    // the drag some time after it has left the browser.
    connect(_hoverTimer, &QTimer::timeout, this, &BookBrowser::_springOpen);
    _leaveTimer = new QTimer(this);
    _leaveTimer->setObjectName(QStringLiteral("libLeaveTimer"));
    _leaveTimer->setSingleShot(true);
    connect(_leaveTimer, &QTimer::timeout, this, &BookBrowser::_dragEnd);
    _dropOverlay = new DropOverlay(this);
    // The order matters on a workspace switch: the book list is taken from the new workspace
    // first, then the sync marks are loaded, and only then is the view built, so its rows do not
    // show the previous workspace's books.
    connect(&DatabaseWorkspaceService::instance(), &DatabaseWorkspaceService::changed, this, [this] {
        _watchBooks();
        _loadSyncFolders();
        _rebuild();
    });
    connect(&LibraryTreeRepository::instance(), &LibraryTreeRepository::changed, this, [this] { _rebuild(); });
    connect(&L10nService::instance(), &L10nService::changed, this, [this] { _rebuild(); });
    _watchBooks();
    _lastNarrow = narrow();
    _rebuild();
    // Back from a paragraph a gem or bookmark opened: its card comes into view again.
    if (GemBookmarkState::unfolded()) (void)_gb->startUnfolded();
    else (void)_gb->loadCounts();
}

// Defined in this file, where BooksWatcher is a complete type for the member that owns it.
BookBrowser::~BookBrowser() = default;

// Lets go of the old watcher and its books before asking for new ones, so a failure leaves an
// empty list rather than stale books. It does not redraw by itself: both callers rebuild
// afterwards.
void BookBrowser::_watchBooks() {
    _watcher.reset();
    _books.clear();
    try {
        _watcher = ScriptureRepository::instance().watchBooks();
        // The current list is read by hand, and the signal below brings the later changes.
        _books = _watcher->books();
        connect(_watcher.get(), &BooksWatcher::booksChanged, this, [this](const QList<Book>& books) {
            _books = books;
            _rebuild();
        });
    } catch (const std::exception& e) {
        // No workspace open, or it went away during a switch: an empty book list for now.
        logStepFailure(QStringLiteral("library browser books"), e);
    }
}

void BookBrowser::onIcons() { _rebuild(); }

// ---- navigation ----------------------------------------------------------------------------------

QString BookBrowser::curId() const { return stack().isEmpty() ? Repo::rootId : stack().last().id; }

// Adds the node below whatever folder is shown, so it must be a child of that folder; goFolder is
// for going anywhere else. The node is copied into the path before the rebuild reloads the model.
void BookBrowser::openFolder(const LibraryNode& node) {
    stack().append(node);
    _rebuild();
}

void BookBrowser::goUp() {
    if (stack().isEmpty()) return;
    stack().removeLast();
    _rebuild();
}

// Walks from the folder up through its parents and puts each in front, so the path ends up in
// top-down order: for c inside b inside a it grows as [c], [b, c], [a, b, c]. An unknown id, or
// the root's own, gives an empty path and so the top level.
void BookBrowser::goFolder(const QString& folderId) {
    const Repo& repo = Repo::instance();
    QList<LibraryNode> path;
    QString id = folderId;
    // The step limit ends the walk even if the parent links form a circle.
    for (int step = 0; step < kGoFolderMaxSteps && id != Repo::rootId; ++step) {
        const std::optional<LibraryNode> node = repo.nodeById(id);
        if (!node) break;
        path.prepend(*node);
        if (!node->parentId) break;
        id = *node->parentId;
    }
    stack() = path;
    _rebuild();
}

void BookBrowser::setTiles(bool on) {
    tiles() = on;
    _rebuild();
}

// Cuts the path at the first folder that no longer exists, dropping everything below it too: if b
// is gone, [a, b, c] becomes [a]. If the first one is gone the path is empty and the top level
// shows. It tests existence by id and does not check that each folder is still inside the one
// before it.
void BookBrowser::_pruneStack() {
    QList<LibraryNode>& s = stack();
    const Repo& repo = Repo::instance();
    for (int i = 0; i < s.size(); ++i)
        if (!repo.nodeById(s[i].id)) {
            s = s.mid(0, i);
            return;
        }
}

// ---- view ----------------------------------------------------------------------------------------

LibraryListView* BookBrowser::listView() const { return static_cast<LibraryListView*>(_list.data()); }
bool BookBrowser::selecting() const { return _state->selecting(); }
const QSet<QString>& BookBrowser::selectedFolders() const { return _state->folders(); }
const QSet<QString>& BookBrowser::selectedFiles() const { return _state->files(); }
int BookBrowser::selCount() const { return _state->count(); }
const QSet<QString>& BookBrowser::syncFolderIds() const { return _state->syncFolders(); }
const QHash<QString, QStringList>& BookBrowser::folderPeople() const { return _state->folderPeople(); }
const QSet<qint64>& BookBrowser::looseBooks() const { return _state->looseBooks(); }
const QSet<QString>& BookBrowser::looseFiles() const { return _state->looseFiles(); }
std::optional<QString> BookBrowser::hoverFolderId() const { return _state->hover(); }

const QList<LibraryNode>& BookBrowser::viewFolders() const { return _model->folders(); }
const QList<Book>& BookBrowser::viewBooks() const { return _model->books(); }
const QList<LibraryFileItem>& BookBrowser::viewFiles() const { return _model->files(); }
int BookBrowser::headerCount() const { return _model->listedCount(); }

int BookBrowser::trashCount() const { return _model->trashCount(); }

// The trash has its own count; other folders are counted with what lies below them. Both numbers
// come from the model as _rebuild last loaded it.
int BookBrowser::countOf(const QString& folderId) const {
    return folderId == Repo::trashId ? _model->trashCount() : _model->subtreeCount(folderId);
}

// Throws the header, bar and body away and makes new ones, so widget pointers taken earlier are
// stale after this call and the body starts with a new scroll area. Where only a row's look has
// changed, touching that row in the model is enough.
void BookBrowser::_rebuild() {
    // Old rows may be the sender of what led here: they go on a later turn.
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // takeAt hands over the layout item, and deleting it leaves its widget alone; that is why
        // the widget gets its own deleteLater above.
        delete item;
    }
    // These point into widgets that have just been sent for deletion. They are cleared now and set
    // again by whichever header and body get built.
    _selectionHeader = nullptr;
    // The old rows wait for their deletion; until then they no longer lay out what the model loads.
    if (_list) _model->disconnect(_list);
    _list = nullptr;
    _moveAnchor = nullptr;
    _pickButton = nullptr;
    _lastNarrow = narrow();
    _lastColumns = tileColumns(width());

    const Repo& repo = Repo::instance();
    // Until the tree is loaded there is only a busy bar. The repository's changed signal is
    // connected to this method, so a signal after loading brings the real view.
    if (!repo.isLoaded()) {
        auto* wait = new QWidget;
        auto* l = new QVBoxLayout(wait);
        auto* bar = new QProgressBar(wait);
        bar->setObjectName(QStringLiteral("libLoading"));
        // A range from 0 to 0 makes the bar show activity without a percentage.
        bar->setRange(0, 0);
        bar->setFixedWidth(120);
        l->addStretch(1);
        l->addWidget(bar, 0, Qt::AlignHCenter);
        l->addStretch(1);
        _column->addWidget(wait, 1);
        _body = wait;
        _swipe->setSwipeEnabled(false);
        return;
    }
    // Must come before the load: curId has to name a folder that still exists. The header also
    // reads its title from the path.
    _pruneStack();
    if (tiles()) _model->load(repo, curId(), _books, _tileEntries(), LibraryRowModel::Order::tiles);
    else _model->load(repo, curId(), _books, _listEntries());
    // Built after the model is loaded, because the header's count, the trash bar's count and the
    // enabled state of their buttons are read from it once, while the widgets are made.
    _column->addWidget(_header());
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(
        QStringLiteral("color: %1; background: %1;").arg(palette::hex(palette::kLibraryBorder)));
    _column->addWidget(divider);
    if (curId() == Repo::trashId) _column->addWidget(_trashBar());
    // Only folders, books and files count here. A model holding nothing but entries, such as the
    // gems row, still leads to the empty state.
    const bool any = !_model->folders().isEmpty() || !_model->books().isEmpty() || !_model->files().isEmpty();
    QWidget* body = !any ? _emptyState() : tiles() ? _tileView() : _listRows();
    _column->addWidget(body, 1);
    _body = body;
    // Shown now, not on the layout's later turn: callers look at the new rows at once.
    for (int i = 0; i < _column->count(); ++i)
        if (QWidget* w = _column->itemAt(i)->widget()) w->show();
    // At the top level there is nothing to go back to, and while selecting a swipe would leave the
    // folder with the selection still in force.
    _swipe->setSwipeEnabled(!stack().isEmpty() && !_state->selecting());
    _placeDropOverlay();
}

void BookBrowser::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A list needs new widgets only when the narrow state or the column count changes. Tiles need
    // them at any new width, because _tileView works the tile width out from it.
    if (narrow() == _lastNarrow && tileColumns(width()) == _lastColumns && !tiles()) return;
    // One rebuild after the resize settles, not one per step.
    _redrawSoon();
}

void BookBrowser::keyPressEvent(QKeyEvent* event) {
    // Escape is taken only while selecting; otherwise it goes on to the base class, so a parent
    // may use it.
    if (event->key() == Qt::Key_Escape && _state->selecting()) {
        exitSelection();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- header --------------------------------------------------------------------------------------

QWidget* BookBrowser::_header() { return _state->selecting() ? _selHeader() : _plainHeader(); }

QWidget* BookBrowser::_plainHeader() {
    auto& l10n = L10nService::instance();
    // The header sits on the page, not in a white box: it takes the theme's text colour.
    const QColor ink = palette().color(QPalette::WindowText);
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("libHeader"));
    auto* lines = new QVBoxLayout(bar);
    lines->setContentsMargins(4, 6, 8, 6);
    lines->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    lines->addLayout(row);
    // With a failure the count is left out in both the wide and the narrow header, since a zero
    // would look like an empty library.
    const std::optional<QString> failure = openFailureText();
    if (failure) {
        auto* notOpened = styledLabel(*failure, 13, true, palette::kFieldError, bar);
        notOpened->setObjectName(QStringLiteral("libOpenFailure"));
        // A path is shown as written, never read as markup.
        notOpened->setTextFormat(Qt::PlainText);
        notOpened->setWordWrap(true);
        notOpened->setContentsMargins(8, 0, 0, 0);
        lines->addWidget(notOpened);
    }
    const bool isNarrow = narrow();
    const QString here = curId();
    if (!stack().isEmpty()) {
        auto* back = iconButton(QStringLiteral("libBack"), QStringLiteral("arrow_back"), QString(), bar, ink);
        connect(back, &QToolButton::clicked, this, [this] { goUp(); });
        row->addWidget(back);
    } else {
        row->addSpacing(8);
    }
    // The current id differs from the root only when the path has an entry, so last() has
    // something to return here.
    const QString title = here == Repo::rootId ? l10n.tr(QStringLiteral("wqmLibrary")) : LibraryLook::folderTitle(stack().last());
    auto* titleLabel = textLabel(title, bar, 17, true, ink);
    titleLabel->setObjectName(QStringLiteral("libTitle"));
    // The title may take a third of the browser, but not less than 80 pixels: 900 wide allows 300,
    // and 200 wide allows 80 rather than 66. The tooltipless label then holds the shortened text,
    // not the full title.
    titleLabel->setText(QFontMetrics(titleLabel->font()).elidedText(title, Qt::ElideRight, std::max(80, width() / 3)));
    // Undoes the ignored width from textLabel, so the title keeps its natural width beside the
    // stretch that follows.
    titleLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(titleLabel);
    row->addStretch(1);
    const QString countText =
        l10n.tr(QStringLiteral("wqmNBooks")).replace(QStringLiteral("{n}"), QString::number(_model->listedCount()));
    if (!isNarrow && !failure) {
        auto* count = textLabel(countText, bar, 12, false, palette::kLibraryMuted);
        count->setObjectName(QStringLiteral("libCount"));
        count->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        row->addWidget(count);
        row->addSpacing(6);
    }
    auto* writings = iconButton(QStringLiteral("libWritings"), QStringLiteral("history_edu"),
                                l10n.tr(QStringLiteral("myWritingsTitle")), bar, ink);
    // The handler is copied into a local first, so it stays alive through the call even if it
    // replaces this browser.
    connect(writings, &QToolButton::clicked, this, [this] {
        if (auto op = _ops.openWritings) op();
    });
    row->addWidget(writings);
    auto* folder = iconButton(QStringLiteral("libNewFolder"), QStringLiteral("create_new_folder"),
                              l10n.tr(QStringLiteral("wqmNewFolder")), bar, ink);
    // The task is dropped on purpose: newFolder has already started and runs on without it,
    // handling its own errors.
    connect(folder, &QToolButton::clicked, this, [this] { (void)newFolder(); });
    row->addWidget(folder);
    _pickButton = iconButton(QStringLiteral("bookBrowserPick"), QStringLiteral("library_books"),
                             l10n.tr(QStringLiteral("libPickBooks")), bar, ink);
    connect(_pickButton, &QToolButton::clicked, this, [this] { (void)_actions->pickBooks(); });
    row->addWidget(_pickButton);
    const QString layoutGlyph = tiles() ? QStringLiteral("view_list") : QStringLiteral("grid_view");
    QPointer<BookBrowser> self(this);
    // The import goes to the folder this header was built for. Navigation builds a new header, so
    // the id matches what the user sees.
    const QString folderNow = here;
    auto importFiles = [self, folderNow] {
        if (self && self->_ops.importFiles) {
            // A copy again: the import may destroy this browser, and with it the stored handler,
            // while the call is still running.
            const auto op = self->_ops.importFiles;
            op(folderNow);
        }
    };
    auto importBook = [self, folderNow] {
        if (self && self->_ops.importBook) {
            const auto op = self->_ops.importBook;
            op(folderNow);
        }
    };
    // A narrow header folds the count, the layout switch and both imports into one menu; a wide
    // one gives each its own place. Both use the same import lambdas, so the two layouts cannot
    // behave differently.
    if (isNarrow) {
        auto* more = iconButton(QStringLiteral("libMore"), QStringLiteral("more_vert"), l10n.tr(QStringLiteral("commonMore")), bar, ink);
        // The menu opens on the press itself, as the button has no action of its own.
        more->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(more);
        menu->setObjectName(QStringLiteral("libMoreMenu"));
        if (!failure) {
            QAction* count = menu->addAction(countText);
            count->setEnabled(false);
        }
        QAction* tile = menu->addAction(QIcon(IconPainter::pixmap(IconFamily::glyph, layoutGlyph, ink, 20)),
                                        l10n.tr(QStringLiteral("wqmTileList")));
        tile->setData(QStringLiteral("tile"));
        connect(tile, &QAction::triggered, this, [self] {
            if (self) self->setTiles(!tiles());
        });
        QAction* file =
            menu->addAction(QIcon(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("upload_file"),
                                                      palette::kLibraryInk, 20)),
                            l10n.tr(QStringLiteral("wqmImportFile")));
        file->setData(QStringLiteral("file"));
        connect(file, &QAction::triggered, this, importFiles);
        QAction* book =
            menu->addAction(QIcon(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("menu_book"),
                                                      palette::kLibraryInk, 20)),
                            l10n.tr(QStringLiteral("wqmImportBook")));
        book->setData(QStringLiteral("book"));
        connect(book, &QAction::triggered, this, importBook);
        more->setMenu(menu);
        row->addWidget(more);
    } else {
        auto* layoutButton = iconButton(QStringLiteral("libLayout"), layoutGlyph, l10n.tr(QStringLiteral("wqmTileList")), bar, ink);
        connect(layoutButton, &QToolButton::clicked, this, [self] {
            if (self) self->setTiles(!tiles());
        });
        row->addWidget(layoutButton);
        auto* file = iconButton(QStringLiteral("libImportFile"), QStringLiteral("upload_file"),
                                l10n.tr(QStringLiteral("wqmImportFile")), bar, ink);
        connect(file, &QToolButton::clicked, this, importFiles);
        row->addWidget(file);
        auto* book = iconButton(QStringLiteral("libImportBook"), QStringLiteral("menu_book"),
                                l10n.tr(QStringLiteral("wqmImportBook")), bar, ink);
        connect(book, &QToolButton::clicked, this, importBook);
        row->addWidget(book);
    }
    auto* getNew = iconButton(QStringLiteral("libGetNewBooks"), QStringLiteral("cloud_download"),
                              koOrE("새 책 받기", "Get new books") + QStringLiteral(" (") + kProductDomain +
                                  QLatin1Char(')'),
                              bar, ink);
    connect(getNew, &QToolButton::clicked, this, [this] { (void)_getNewBooks(); });
    row->addWidget(getNew);
    row->addWidget(libDesignButton(bar));
    auto openSearch = [self] {
        if (self && self->_ops.openSmartSearch) {
            const auto op = self->_ops.openSmartSearch;
            op();
        }
    };
    const QString smart = l10n.tE(QStringLiteral("Smart Search"));
    // Just one of the two search buttons exists at a time, so they share an object name and a
    // handler.
    if (isNarrow) {
        auto* search = iconButton(QStringLiteral("libSearch"), QStringLiteral("search"), smart, bar, ink);
        search->setIcon(IconPainter::icon(IconFamily::compact, QStringLiteral("search"), ink, 22));
        connect(search, &QToolButton::clicked, this, openSearch);
        row->addWidget(search);
    } else {
        auto* search = new QPushButton(
            IconPainter::icon(IconFamily::compact, QStringLiteral("search"), palette::kBrand, 18), smart,
            bar);
        search->setObjectName(QStringLiteral("libSearch"));
        search->setCursor(Qt::PointingHandCursor);
        search->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 16px; "
                                             "padding: 5px 12px; color: %1; background: transparent; }")
                                  .arg(palette::hex(palette::kBrand)));
        connect(search, &QPushButton::clicked, this, openSearch);
        row->addWidget(search);
    }
    return bar;
}

// Reads the selection once while it is built. The constructor connects selectionChanged to
// _rebuild, so each change makes a new header, and the count and enabled buttons need no updating
// in place.
QWidget* BookBrowser::_selHeader() {
    auto& l10n = L10nService::instance();
    const QColor ink = palette().color(QPalette::WindowText);
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("bookBrowserSelection"));
    _selectionHeader = bar;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 6, 8, 6);
    row->setSpacing(2);
    QPointer<BookBrowser> self(this);
    auto* close = iconButton(QStringLiteral("libSelClose"), QStringLiteral("arrow_back"), l10n.tr(QStringLiteral("commonClose")), bar, ink);
    connect(close, &QToolButton::clicked, this, [this] { exitSelection(); });
    row->addWidget(close);
    const int n = selCount();
    auto* count = textLabel(l10n.t(QStringLiteral("wqmSelectedItems"), {{QStringLiteral("n"), n}}), bar, 15, true, ink);
    count->setObjectName(QStringLiteral("libSelCount"));
    // The label's width is ignored by the layout, so without a minimum a crowded row could squeeze
    // the count to nothing.
    count->setMinimumWidth(24);
    row->addWidget(count, 1);
    const bool all = _actions->allSelected();
    auto* selectAllButton = iconButton(QStringLiteral("libSelAll"), all ? QStringLiteral("check") : QStringLiteral("view_list"),
                                       l10n.tr(QStringLiteral("commonSelectAll")), bar, ink);
    selectAllButton->setProperty("allSelected", all);
    connect(selectAllButton, &QToolButton::clicked, this, [this] { _actions->selectAll(); });
    row->addWidget(selectAllButton);
    _pickButton = iconButton(QStringLiteral("bookBrowserPick"), QStringLiteral("library_books"),
                             l10n.tr(QStringLiteral("libPickBooks")), bar, ink);
    connect(_pickButton, &QToolButton::clicked, this, [this] { (void)_actions->pickBooks(); });
    row->addWidget(_pickButton);
    // Makes one button of the row. The run functions passed in capture nothing and get the browser
    // as an argument, so the check of self here serves them all.
    const auto action = [&](const QString& name, const QString& glyph, const QString& tip, bool enabled, auto run) {
        auto* b = iconButton(name, glyph, tip, bar, ink);
        b->setEnabled(enabled);
        connect(b, &QToolButton::clicked, this, [self, run] {
            if (self) run(self.data());
        });
        row->addWidget(b);
        return b;
    };
    const bool onlyOneBook = _state->books().size() == 1 && _state->folders().isEmpty() && _state->files().isEmpty();
    // Narrow and wide differ only in this block. Restore and delete below are added in both, so
    // they stay one tap away even when the rest is in the menu.
    if (narrow()) {
        auto* more = iconButton(QStringLiteral("libSelMore"), QStringLiteral("more_vert"), QString(), bar, ink);
        connect(more, &QToolButton::clicked, this, [this, more] { _actions->openSelectionMenu(more); });
        row->addWidget(more);
    } else {
        // Needs exactly one item of any kind, as a single name is given to it.
        action(QStringLiteral("libSelRename"), QStringLiteral("edit"), l10n.tr(QStringLiteral("wqmRename")), n == 1,
               [](BookBrowser* b) { (void)b->actions()->renameSelected(); });
        const bool allSyncing = _actions->allSelectedSyncing();
        action(QStringLiteral("libSelSync"), allSyncing ? QStringLiteral("sync_disabled") : QStringLiteral("sync"),
               l10n.tr(allSyncing ? QStringLiteral("itemUnsync") : QStringLiteral("itemSync")), n > 0,
               [](BookBrowser* b) { (void)b->actions()->syncAnySelected(); });
        action(QStringLiteral("libSelXid"), QStringLiteral("person_add"), l10n.tr(QStringLiteral("itemXid")), n > 0,
               [](BookBrowser* b) { (void)b->actions()->xidAnySelected(); });
        // The anchor calls this builder to make its button. An empty onPressed means the move is
        // not available, and the button is then muted and disabled. The click is connected with
        // the button as context, so the connection ends when the button goes.
        _moveAnchor = new FolderCascadeAnchor(
            _actions->moveSpec(), n > 0,
            [](QWidget* context, std::function<void()> onPressed) -> QWidget* {
                auto* b = new QToolButton(context);
                b->setObjectName(QStringLiteral("bookBrowserMove"));
                b->setAutoRaise(true);
                b->setIcon(QIcon(
                    IconPainter::pixmap(IconFamily::glyph, QStringLiteral("snippet_folder_rounded"),
                                        onPressed ? palette::kLibraryInk : palette::kLibraryMuted, 22)));
                b->setToolTip(L10nService::instance().tr(QStringLiteral("bookMoveToFolder")));
                b->setEnabled(bool(onPressed));
                if (onPressed) QObject::connect(b, &QToolButton::clicked, b, onPressed);
                return b;
            },
            bar);
        row->addWidget(_moveAnchor);
        action(QStringLiteral("libSelShare"), QStringLiteral("upload_file"), l10n.tr(QStringLiteral("wqmShareBook")), n > 0,
               [](BookBrowser* b) { (void)b->actions()->shareSelected(); });
        // Files alone cannot be exported this way, so the button needs at least one book or
        // folder. The two exports after it are narrower still: one needs a book in the selection,
        // the other a single book and nothing else.
        if (!_state->books().isEmpty() || !_state->folders().isEmpty())
            action(QStringLiteral("libSelExportPkg"), QStringLiteral("download"), l10n.tr(QStringLiteral("pkgExportFolder")), true,
                   [](BookBrowser* b) { (void)b->actions()->exportPkgSelected(); });
        if (!_state->books().isEmpty())
            action(QStringLiteral("libSelExportOriginal"), QStringLiteral("picture_as_pdf"),
                   koOrE("원본 파일로 내보내기(원래 확장자)", "Export original file (original extension)"), true,
                   [](BookBrowser* b) { (void)b->actions()->exportOriginalSelected(); });
        if (onlyOneBook)
            action(QStringLiteral("libSelExportOpkg"), QStringLiteral("article"), l10n.tr(QStringLiteral("opkgExport")), true,
                   [](BookBrowser* b) { (void)b->actions()->exportOpkgSelected(); });
    }
    if (curId() == Repo::trashId)
        action(QStringLiteral("libSelRestore"), QStringLiteral("restore"), l10n.tr(QStringLiteral("trashRestoreBack")), n > 0,
               [](BookBrowser* b) {
                   // The ids are copied into lists because selectedFolders and selectedFiles
                   // return references into the view state, which may change while the restore
                   // runs.
                   const QList<qint64> books = b->actions()->selectedBookIds();
                   const QList<QString> folders(b->selectedFolders().begin(), b->selectedFolders().end());
                   const QList<QString> files(b->selectedFiles().begin(), b->selectedFiles().end());
                   (void)b->actions()->restoreFromTrash(books, folders, files);
               });
    auto* del = iconButton(QStringLiteral("libSelDelete"), QStringLiteral("delete"),
                           l10n.tr(QStringLiteral("commonDelete")), bar, palette::kRed800);
    del->setEnabled(n > 0);
    connect(del, &QToolButton::clicked, this, [self] {
        if (self) (void)self->actions()->deleteSelected();
    });
    row->addWidget(del);
    return bar;
}

// ---- trash bar -----------------------------------------------------------------------------------

QWidget* BookBrowser::_trashBar() {
    auto& l10n = L10nService::instance();
    auto* band = new QWidget;
    band->setObjectName(QStringLiteral("libTrashBar"));
    // Without this the widget would not paint the Window colour set just below.
    band->setAutoFillBackground(true);
    QPalette pal = band->palette();
    pal.setColor(QPalette::Window, kTrashBand);
    band->setPalette(pal);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(12, 6, 8, 6);
    row->addWidget(pixLabel(
        IconPainter::pixmap(IconFamily::glyph, QStringLiteral("delete"), palette::kRed800, 20), band));
    const int n = trashCount();
    auto* text =
        textLabel(l10n.tr(QStringLiteral("folderTrash")) + QStringLiteral(" · ") + QString::number(n), band,
                  14, true, palette::kRed800);
    text->setObjectName(QStringLiteral("libTrashCount"));
    row->addWidget(text, 1);
    auto* restore = new QToolButton(band);
    restore->setObjectName(QStringLiteral("libTrashRestoreAll"));
    restore->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    restore->setAutoRaise(true);
    restore->setIcon(
        QIcon(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("restore"), palette::kLibraryInk, 18)));
    restore->setText(l10n.tr(QStringLiteral("trashRestoreAll")));
    // Restoring and emptying are both off at zero. Emptying or filling the trash changes the tree,
    // and the rebuild that follows makes this bar anew with the right count.
    restore->setEnabled(n > 0);
    connect(restore, &QToolButton::clicked, this, [this] { (void)_actions->restoreFromTrash(); });
    row->addWidget(restore);
    auto* empty = new QToolButton(band);
    empty->setObjectName(QStringLiteral("libTrashEmpty"));
    empty->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    empty->setAutoRaise(true);
    empty->setIcon(QIcon(
        IconPainter::pixmap(IconFamily::glyph, QStringLiteral("delete_forever"), palette::kRed800, 18)));
    empty->setText(l10n.tr(QStringLiteral("sidebarEmptyTrash")));
    empty->setStyleSheet(QStringLiteral("color: %1;").arg(palette::hex(palette::kRed800)));
    empty->setEnabled(n > 0);
    connect(empty, &QToolButton::clicked, this, [this] { (void)_actions->emptyTrash(); });
    row->addWidget(empty);
    return band;
}

// ---- list layout ---------------------------------------------------------------------------------

namespace {

// Pulling the list down past its top (the wheel or the touchpad turned upward there, about three
// notches in one go) asks for a refresh.
class PullToRefresh : public QObject {
  public:
    // Wheel angles come in eighths of a degree and a usual mouse notch is 120, so this is three
    // notches. A touchpad sends smaller steps, which add up to the same total.
    static constexpr int kPullDelta = 360;
    // The longest pause between two wheel events of one pull. It is not a limit on the whole pull,
    // which may take longer as long as the events keep coming.
    static constexpr qint64 kBurstMs = 600;

    // Owned by the scroll area, so the raw pointer to it stays valid for as long as this filter
    // exists. The filter sits on the viewport because that is where the wheel events arrive.
    PullToRefresh(QScrollArea* area, std::function<void()> onPull) : QObject(area), _area(area), _onPull(std::move(onPull)) {
        area->viewport()->installEventFilter(this);
        _clock.start();
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
        // Turning downwards, or not yet being at the top, starts the sum over. Scrolling up
        // through a long list therefore does not count towards a refresh until the top is reached.
        if (dy <= 0 || _area->verticalScrollBar()->value() > 0) {
            _sum = 0;
            return false;
        }
        // The clock restarts with each upward event at the top, so this measures the gap since the
        // last one. Three notches of 120 with short gaps reach 360 and fire; a long pause after
        // the second leaves the third with a sum of 120.
        if (_clock.restart() > kBurstMs) _sum = 0;
        _sum += dy;
        if (_sum >= kPullDelta) {
            // Cleared before the callback, so the next refresh needs a full new pull.
            _sum = 0;
            if (_onPull) _onPull();
        }
        // The event is not consumed, so the list scrolls as usual even on the notch that fires.
        return false;
    }

  private:
    QScrollArea* _area;
    std::function<void()> _onPull;
    QElapsedTimer _clock;
    int _sum = 0;
};

QScrollArea* scroller(QWidget* content, const QString& name, std::function<void()> onPull = {}) {
    auto* area = new QScrollArea;
    // Tests the callback before it is moved from. The filter needs no keeping here, as the area
    // owns it.
    if (onPull) new PullToRefresh(area, std::move(onPull));
    area->setObjectName(name);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area takes ownership of the content and, being resizable, keeps it as wide as the
    // viewport; that is why no horizontal bar is needed.
    area->setWidget(content);
    return area;
}

} // namespace

QWidget* BookBrowser::_emptyState() {
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->addSpacing(120);
    auto* text = textLabel(L10nService::instance().tr(QStringLiteral("wqmEmpty")), content, 14, false,
                           palette::kLibraryMuted);
    text->setObjectName(QStringLiteral("libEmpty"));
    text->setAlignment(Qt::AlignHCenter);
    col->addWidget(text);
    col->addStretch(1);
    // The pull works on an empty folder too, so new books can be fetched from there.
    return scroller(content, QStringLiteral("libBody"), [this] { (void)_getNewBooks(); });
}

QWidget* BookBrowser::_listRows() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("libRows"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(kSidePadding, 8, kSidePadding, 12);
    col->setSpacing(kRowSpacing);
    const bool root = curId() == Repo::rootId;
    if (root && koreanUi()) col->addWidget(_studyButton());
    // Stands above the list and outside the model, so it takes no row number and the row lookups
    // do not need to allow for it.
    if (root) col->addWidget(_extraDbRow());
    if (_model->rowCount() > 0) col->addWidget(_itemList());
    col->addStretch(1);
    return scroller(content, QStringLiteral("libBody"), [this] { (void)_getNewBooks(); });
}

QWidget* BookBrowser::_itemList() {
    // The delegate outlives the view and serves each new one, so its flags are refreshed before
    // the view is made.
    _delegate->setSyncShown(syncService().configured());
    _delegate->setResearched(ScriptureResearch::instance().localBookIds());
    auto* view = new LibraryListView(_model, _delegate);
    _connectView(view);
    // rowOf is negative when the gems entry is not among the rows. The row widget is new at each
    // rebuild, but it works on the shared _gb.
    if (const int gems = _model->rowOf(LibraryRow::Kind::entry, LibraryRow::entryRow(LibraryRow::Entry::gems).key()); gems >= 0)
        view->setRowWidget(gems, new GemBookmarkRow(_gb));
    return view;
}

// Wires up both the row view and the tile view, so a tap means the same in either. _list has to be
// set here, since the drag handling and the per-row updates look for the view through it.
void BookBrowser::_connectView(LibraryListView* view) {
    _list = view;
    // Returns a copy of the row, not a reference. A handler may rebuild the view and reload the
    // model while it still holds the row's node or book. The range check covers a row number that
    // no longer fits the model.
    const auto rowAt = [this](int row) -> std::optional<LibraryRow> {
        if (row < 0 || row >= _model->rowCount()) return std::nullopt;
        return _model->row(row);
    };
    connect(view, &LibraryListView::tapped, this, [this, rowAt](int row) {
        const std::optional<LibraryRow> r = rowAt(row);
        if (!r) return;
        if (r->kind == LibraryRow::Kind::book) _tapBook(r->book);
        else if (r->kind == LibraryRow::Kind::file) _tapFile(r->file);
        else if (r->kind == LibraryRow::Kind::folder) _tapFolder(r->node);
        else _tapEntry(r->entry);
    });
    connect(view, &LibraryListView::longPressed, this, [this, view, rowAt](int row) {
        const std::optional<LibraryRow> r = rowAt(row);
        if (!r) return;
        if (r->kind == LibraryRow::Kind::book) _longBook(r->book);
        else if (r->kind == LibraryRow::Kind::file) _longFile(r->file);
        else if (r->kind == LibraryRow::Kind::folder) _longFolder(r->node);
        // The book list's tile has no update button: a long press updates.
        else if (view->tiles() && r->entry == LibraryRow::Entry::bookList && !_state->selecting()) (void)_libListUpdateAsIs();
    });
    // Entries and files have no icon to choose, so a tap on theirs does nothing here.
    connect(view, &LibraryListView::iconTapped, this, [this, rowAt](int row) {
        const std::optional<LibraryRow> r = rowAt(row);
        if (r && r->kind == LibraryRow::Kind::book) _openBookIcon(r->book);
        else if (r && r->kind == LibraryRow::Kind::folder) _openFolderIcon(r->node);
    });
    connect(view, &LibraryListView::buttonTapped, this, [this, rowAt](int row, LibraryListView::Button button) {
        const std::optional<LibraryRow> r = rowAt(row);
        if (!r) return;
        // Sync and people read the row's node, so they belong to folder rows; update and view
        // concern the book list and need nothing from the row.
        switch (button) {
        case LibraryListView::Button::sync:
            (void)_actions->syncFolder(r->node.id);
            break;
        case LibraryListView::Button::people:
            (void)_actions->showXidPeople(r->node);
            break;
        case LibraryListView::Button::update:
            (void)_libListUpdate();
            break;
        case LibraryListView::Button::view:
            (void)_libListView();
            break;
        }
    });
    // While the book list's entry is shown it takes guides published for viewing (a result message's action).
    if (_model->rowOf(LibraryRow::Kind::entry, LibraryRow::entryRow(LibraryRow::Entry::bookList).key()) >= 0)
        connect(&docGuideViewRequest(), &DocGuideViewRequest::changed, view, [this] { _takeGuideRequest(); });
    // Only books have a menu. The point arrives in the viewport's coordinates and is mapped to
    // this browser's, which is the widget the menu is opened from.
    connect(view, &LibraryListView::menuRequested, this, [this, view, rowAt](int row, QPoint at) {
        const std::optional<LibraryRow> r = rowAt(row);
        if (r && r->kind == LibraryRow::Kind::book) _actions->openBookMenu(r->book.id, view->viewport()->mapTo(this, at));
    });
}

// While selecting, a tap on the icon changes neither the icon nor the selection.
void BookBrowser::_openBookIcon(const Book& book) {
    if (_state->selecting()) return;
    auto task = pickBookIcon(this, book);
    Q_UNUSED(task);
}

void BookBrowser::_openFolderIcon(const LibraryNode& node) {
    // Never for the trash.
    if (_state->selecting() || node.id == LibraryTreeRepository::trashId) return;
    auto task = pickFolderIcon(this, node);
    Q_UNUSED(task);
}

// ---- tile layout ---------------------------------------------------------------------------------

QWidget* BookBrowser::_tileView() {
    const int cols = tileColumns(width());
    // At width 800 there are 4 columns: 800 - 24 - 14 leaves 762, less three gaps of 10 is 732, so
    // each tile is 183 wide and the view 4 * 193 + 1 = 773. The lower bound of 60 per column keeps
    // the tile width positive while the browser is still very small.
    const int usable = std::max(cols * 60, width() - 2 * kSidePadding - 14);
    const int tileW = (usable - (cols - 1) * kTileSpacing) / cols;
    // Set before the view is made, because the layout below asks the delegate for the tile size.
    _tileDelegate->setTileWidth(tileW);
    _tileDelegate->setSyncShown(syncService().configured());
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("libTiles"));
    auto* col = new QVBoxLayout(content);
    // The view keeps half the space between tiles on each side of every tile.
    constexpr int half = kTileSpacing / 2;
    // The margins give up the half gap that the view adds itself: 12 - 5 here plus 5 in the view
    // puts the outer tiles 12 from the side, in line with the list layout.
    col->setContentsMargins(kSidePadding - half, 10 - half, kSidePadding - half, 12 - half);
    col->setSpacing(0);
    auto* view = new LibraryListView(_model, _tileDelegate);
    view->layOutAsTiles(half);
    // As wide as its columns: the rows wrap after the last.
    view->setFixedWidth(cols * (tileW + kTileSpacing) + 1);
    _connectView(view);
    // Laid out now, not on the view's later turn: the body is as tall as its tiles when it first shows.
    view->doItemsLayout();
    col->addWidget(view, 0, Qt::AlignLeft | Qt::AlignTop);
    col->addStretch(1);
    QScrollArea* area = scroller(content, QStringLiteral("libBody"), [this] { (void)_getNewBooks(); });
    // In the list layout the gems are a row of the model; here they get an area of their own above
    // the tiles.
    return curId() == Repo::rootId ? _belowGems(area) : area;
}

// At the top level the gems and bookmarks stand above the tiles.
QWidget* BookBrowser::_belowGems(QWidget* area) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(kSidePadding, 8, kSidePadding, 0);
    col->setSpacing(0);
    // The area gets 45% of the window's height but at least 52: a window 800 high gives 360. It
    // stands outside the scroll area, so it stays in place while the tiles scroll under it.
    col->addWidget(gemBookmarkArea(_gb, std::max(52, int(window()->height() * 0.45))));
    auto* holder = new QWidget;
    auto* all = new QVBoxLayout(holder);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);
    all->addWidget(box);
    all->addWidget(area, 1);
    holder->setObjectName(QStringLiteral("libTileRoot"));
    return holder;
}

// ---- taps and selection --------------------------------------------------------------------------

void BookBrowser::_tapFolder(const LibraryNode& node) {
    if (_state->selecting()) {
        // The trash cannot be part of a selection, so while selecting a tap on it does nothing
        // rather than opening it.
        if (node.id == Repo::trashId) return;
        _state->toggleFolder(node.id);
        return;
    }
    openFolder(node);
}

void BookBrowser::_longFolder(const LibraryNode& node) {
    // A long press on the trash leads to emptying it instead of starting a selection, and does
    // nothing while one is under way.
    if (node.id == Repo::trashId) {
        if (!_state->selecting()) (void)_actions->emptyTrash();
        return;
    }
    if (!_state->selecting()) {
        _state->startWithFolder(node.id);
        return;
    }
    _tapFolder(node);
}

void BookBrowser::_tapBook(const Book& book) {
    if (_state->selecting()) {
        _state->toggleBook(book.id);
        return;
    }
    // Without a handler a tap on a book does nothing outside a selection.
    if (!_ops.openBook) return;
    // Copies: opening a book may replace this browser.
    const auto open = _ops.openBook;
    const Book copy = book;
    open(copy);
}

// The first long press starts a selection with this book. Once selecting, a long press counts as a
// tap and so toggles the book. Folders and files follow the same pattern.
void BookBrowser::_longBook(const Book& book) {
    if (!_state->selecting()) {
        _state->startWithBook(book.id);
        return;
    }
    _tapBook(book);
}

void BookBrowser::_tapFile(const LibraryFileItem& file) {
    if (_state->selecting()) {
        _state->toggleFile(file.id);
        return;
    }
    _openFile(file);
}

void BookBrowser::_longFile(const LibraryFileItem& file) {
    if (!_state->selecting()) {
        _state->startWithFile(file.id);
        return;
    }
    _tapFile(file);
}

void BookBrowser::_openFile(const LibraryFileItem& file) {
    openLibraryFile(this, file);
}

void BookBrowser::selectBooks(const QList<qint64>& ids) {
    _state->setBooks(QSet<qint64>(ids.begin(), ids.end()));
}

// Replaces all three kinds at once, where selectBooks hands over books alone. Repeated ids
// collapse in the sets.
void BookBrowser::setSelection(const QList<qint64>& books, const QStringList& folders, const QStringList& files) {
    _state->set(QSet<qint64>(books.begin(), books.end()), QSet<QString>(folders.begin(), folders.end()),
                QSet<QString>(files.begin(), files.end()));
}

// No rebuild is asked for here: the state's selectionChanged signal brings the plain header back.
void BookBrowser::exitSelection() { _state->clear(); }

// ---- what the selection header and the menus run ----------------------------------------------

QString BookBrowser::folderTitle(const LibraryNode& node) { return LibraryLook::folderTitle(node); }

void BookBrowser::_loadSyncFolders() { _actions->loadSyncMarks(); }

// Many calls in one turn of the event loop give one rebuild. Running later also means the rows are
// not torn down inside the handler that asked for it. The queued call has this browser as context,
// so it is dropped if the browser goes first.
void BookBrowser::_redrawSoon() {
    if (_rebuildQueued) return;
    _rebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the rebuild, so a change that arrives during it can queue another.
            _rebuildQueued = false;
            _rebuild();
        },
        Qt::QueuedConnection);
}

// ---- new folder and new books --------------------------------------------------------------------

QCoro::Task<> BookBrowser::newFolder() {
    StillShownGuard shown(this);
    QPointer<BookBrowser> self(this);
    auto& l10n = L10nService::instance();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("libNewFolderDialog"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(18, 16, 18, 14);
    auto* title = new QLabel(l10n.tr(QStringLiteral("wqmNewFolder")), content);
    QFont f = title->font();
    f.setPixelSize(17);
    f.setBold(true);
    title->setFont(f);
    col->addWidget(title);
    auto* field = new QLineEdit(content);
    field->setObjectName(QStringLiteral("libNewFolderName"));
    field->setMinimumWidth(280);
    col->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l10n.tr(QStringLiteral("commonCancel")), content);
    auto* ok = new QPushButton(l10n.tr(QStringLiteral("commonConfirm")), content);
    ok->setObjectName(QStringLiteral("libNewFolderOk"));
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    col->addLayout(buttons);
    // Cancel answers with an invalid QVariant and confirm with a valid one, even for empty text,
    // so the wait below can tell the two apart.
    connect(cancel, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, QVariant()); });
    const auto accept = [content, field] { ModalOverlay::finishFrom(content, field->text()); };
    connect(ok, &QPushButton::clicked, content, accept);
    connect(field, &QLineEdit::returnPressed, content, accept);
    // Focus is set on the next turn of the event loop, after the overlay has been opened around
    // the field.
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
    // Taken before the wait: the new folder goes where the dialog was opened, even if the shared
    // path changes meanwhile.
    const QString parent = curId();
    const QVariant result = co_await ModalOverlay::open(this, content);
    // The browser may have been destroyed during the wait, so self is tested before anything of it
    // is used.
    if (!self || !result.isValid()) co_return;
    const QString name = result.toString().trimmed();
    // A name of spaces alone is treated like a cancel.
    if (name.isEmpty()) co_return;
    try {
        // Nothing is rebuilt here; the repository's changed signal takes care of showing the
        // folder.
        Repo::instance().createFolder(parent, name, name);
    } catch (const std::exception& e) {
        if (self) SnackBarHost::showError(self, e);
    }
}

QCoro::Task<> BookBrowser::_getNewBooks() {
    QPointer<BookBrowser> self(this);
    // One at a time: a second pull while the first runs does nothing.
    if (!_ops.refresh || _refreshing) co_return;
    _refreshing = true;
    // Copied into the coroutine, so the handler and whatever it captured live until the refresh is
    // over, even if the browser does not.
    const auto op = _ops.refresh;
    try {
        co_await op();
    } catch (const std::exception& e) {
        // A failure is logged and the method goes on, so the flag below is cleared and the next
        // pull can try again.
        logStepFailure(QStringLiteral("get new books"), e);
    }
    // With the browser gone, neither the flag nor the view may be touched.
    if (!self) co_return;
    _refreshing = false;
    _rebuild();
}

// ---- files dragged in from the desktop -----------------------------------------------------------

void BookBrowser::_placeDropOverlay() {
    // The constructor connects the icon service before it makes the overlay, so a rebuild may come
    // through here while there is none yet.
    if (!_dropOverlay) return;
    if (!_dropActive || !_body) {
        _dropOverlay->hide();
        return;
    }
    // The body lies several widgets deep while the overlay is a direct child of the browser, so
    // the position is mapped. A body that was just built may not have its final size; each drag
    // move calls this again and corrects it.
    _dropOverlay->setGeometry(QRect(_body->mapTo(this, QPoint(0, 0)), _body->size()));
    _dropOverlay->show();
    _dropOverlay->raise();
}

void BookBrowser::_setHover(const std::optional<QString>& folderId) {
    if (_state->hover() != folderId) _state->setHover(folderId);
}

// The folder row or tile under the pointer (the trash never) waits to spring open.
void BookBrowser::_dragHover(QPoint globalPos) {
    std::optional<QString> hovered;
    if (LibraryListView* list = listView()) {
        const int row = list->folderRowAt(globalPos);
        if (row >= 0 && _model->row(row).node.id != Repo::trashId) hovered = _model->row(row).node.id;
    }
    // While the pointer stays on one folder the timer must keep running. Restarting it at each
    // move would stop the folder from opening as long as the pointer moved at all.
    if (hovered == _state->hover()) return;
    _hoverTimer->stop();
    _setHover(hovered);
    if (hovered) _hoverTimer->start(kSpringOpenMs);
}

void BookBrowser::_springOpen() {
    if (!_state->hover()) return;
    // A copy, because the hover is cleared before the id is last used.
    const QString id = *_state->hover();
    // The folder is looked up again among the rows now shown, so if a rebuild took it away since
    // the timer started, nothing opens.
    for (const LibraryNode& node : std::as_const(_model->folders())) {
        if (node.id != id) continue;
        _state->setHover(std::nullopt);
        // From here on a drop goes into this folder, wherever the pointer is.
        _dropFolderId = id;
        stack().append(node);
        _rebuild();
        // The rebuild has reloaded the list this loop walks, so the loop must not go on.
        return;
    }
}

// Ends a drag both after a drop and when the leave timer runs out. A drag that began in [a] and
// opened b and c on its way returns the view to [a].
void BookBrowser::_dragEnd() {
    _hoverTimer->stop();
    _leaveTimer->stop();
    // Takes the saved path and clears it in one step, so a second call finds nothing to restore.
    const std::optional<QList<LibraryNode>> home = std::exchange(_dragHome, std::nullopt);
    _dropFolderId.reset();
    // Cleared before any rebuild, since the rebuild places the overlay itself and would show it
    // again.
    _dropActive = false;
    _setHover(std::nullopt);
    // If no folder was opened on the way, the path is unchanged and the view is left as it is.
    if (home && *home != stack()) {
        stack() = *home;
        _rebuild();
    }
    _placeDropOverlay();
}

void BookBrowser::dragEnterEvent(QDragEnterEvent* event) {
    // Returning without accepting tells Qt that this drag is not wanted, so its moves and drop do
    // not come here.
    if (!_ops.dropFiles || localPaths(event->mimeData()).isEmpty()) return;
    event->acceptProposedAction();
    _leaveTimer->stop();
    _dropActive = true;
    // Saved only once per drag. If the pointer leaves and returns within the delay, the path may
    // already hold folders the drag opened, and saving it again would lose the real start.
    if (!_dragHome) _dragHome = stack();
    if (!_dropFolderId) _dropFolderId = curId();
    _placeDropOverlay();
    // The hover test wants global coordinates, as the list it asks is a different widget with its
    // own origin.
    _dragHover(mapToGlobal(event->position().toPoint()));
}

void BookBrowser::dragMoveEvent(QDragMoveEvent* event) {
    if (!_ops.dropFiles || localPaths(event->mimeData()).isEmpty()) return;
    event->acceptProposedAction();
    _placeDropOverlay();
    _dragHover(mapToGlobal(event->position().toPoint()));
}

// A drag that comes back within the leave delay keeps the folders it opened.
void BookBrowser::dragLeaveEvent(QDragLeaveEvent*) {
    // Only starts the countdown; dragEnterEvent stops it if the drag returns, and otherwise
    // _dragEnd runs.
    if (_dropActive) _leaveTimer->start(kDragLeaveMs);
}

void BookBrowser::dropEvent(QDropEvent* event) {
    _leaveTimer->stop();
    const QStringList paths = localPaths(event->mimeData());
    // The folder the drag opened last, not the row under the pointer: a quick drop goes where the user is.
    const QString folder = _dropFolderId.value_or(curId());
    // Comes after the target folder is read, because it clears _dropFolderId and takes the view
    // back to the starting folder. It comes before the check below, so the overlay and the path
    // are put right even when there is nothing to import.
    _dragEnd();
    if (!_ops.dropFiles || paths.isEmpty()) return;
    event->acceptProposedAction();
    // A copy: the import may rebuild this browser away.
    const DropFilesOp drop = _ops.dropFiles;
    drop(paths, folder);
}

} // namespace zelvora
