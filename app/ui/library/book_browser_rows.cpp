// The library browser's fixed entries: the open suggestions, the writings, the library book-list
// guide, the study button and the block of extra databases.
#include "ui/library/book_browser.h"

#include "models/app_database.h"
#include "platform/standard_folders.h"
#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/library/bilingual_text.h"
#include "services/library/doc_location_service.h"
#include "services/workspace/index_db.h"
#include "services/settings/l10n_service.h"
#include "services/glossary/lexicon/lexicon_db.h"
#include "services/analysis/paragraph_suggestion_store.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/research/study/study_jump_bus.h"
#include "services/analysis/sug_lang.h"
#include "services/sync/sync_service.h"
#include "ui/common/text/styled_label.h"
#include "ui/desk/desk_navigator.h"
#include "ui/shell/navigator.h"
#include "ui/common/lib_design.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"
#include "ui/library/doc_location_ui.h"
#include "ui/library/library_card.h"
#include "ui/icons/icon_painter.h"
#include "ui/theme/palette.h"
#include "ui/library/library_look.h"
#include "ui/library/library_row_model.h"
#include "ui/library/library_view_state.h"
#include "ui/pdf/mobile_pdf_page.h"
#include "ui/research/scripture/scripture_research_page.h"
#include "ui/common/plain_screen_page.h"
#include "ui/research/tavir_research_page.h"
#include "util/debug_log.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace zelvora {

namespace {

using Repo = LibraryTreeRepository;

// Builds the library browser's fixed rows and buttons and carries out what a tap on them starts.
// Entry rows are plain data made from the current folder and the cached suggestion counts; a tap
// comes back through _tapEntry, which opens the book-list guide or runs a callback from _ops. The
// guide is shown as a PDF page whose links lead back into goFolder and the openBook callback. The
// extra-database block reads the database singletons and rebuilds itself when they notify. Its
// buttons look at the selection state again when clicked, so they open nothing while items are
// being selected.
const QColor& kPdfRed = palette::kRed700;
const QColor& kDotGreen = palette::kGreen600;
const QColor& kDotRed = palette::kRed600;
const QColor& kDotOrange = palette::kOrange600;
const QColor& kButtonLine = palette::kLibraryButtonLine;
// Shortest time between two readings of the suggestion list while the sync revision stays the
// same; a changed revision does not wait for it.
constexpr int kSugRecountMs = 5000;
// Window width from which the research, scripture and inventory buttons share one line: at 699
// they are stacked, at 700 they stand side by side.
constexpr int kWideBlock = 700;
constexpr int kBlockGap = 8;

// Both names are handed to openLexicon as they are, whatever the interface language; only the
// button labels are chosen by language.
const QString kGlossaryRule = QStringLiteral("타비르 기본 용어집");
const QString kTranslitRule = QStringLiteral("타비르 음차 규칙");

// An outlined, full-width button of the extra-database block: a status dot, a glyph and the label
// cut with an ellipsis. Flat designs leave the border out.
class DbButton : public QAbstractButton {
  public:
    // The glyph is drawn into a pixmap once, here, and the dot colour is fixed too, so a changed
    // state is shown by making a new button. ExtraDbBlock does that on each rebuild.
    DbButton(const QString& name, const QString& glyphName, const QString& label, const QColor& dot, QWidget* parent)
        : QAbstractButton(parent), _glyph(IconPainter::pixmap(IconFamily::glyph, glyphName, palette::kLibraryInk, 18)), _dot(dot) {
        setObjectName(name);
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Publishes the dot's colour to code that sees the button only as a QObject. Painting
        // reads _dot, so setting this property later would not recolour the dot.
        setProperty("dotColour", dot);
    }
    QSize sizeHint() const override { return {160, 44}; }
    // The small minimum lets buttons that share a line shrink below their hint; paintEvent then
    // cuts the label to the room that is left.
    QSize minimumSizeHint() const override { return {60, 44}; }

  protected:
    // QAbstractButton draws nothing itself, so the disabled and pressed looks are made here too.
    // From the left: dot at 12 to 21, glyph at 29 to 47, label from 53 up to 12 before the right
    // edge. A button 200 wide leaves 200 - 53 - 12 = 135 pixels for the label.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) p.setOpacity(0.45);
        // A one-pixel pen is centred on its path. The half-pixel inset keeps the stroke on whole
        // pixels and inside the widget, where it would otherwise be blurred and cut at the edges.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The press shade fills the rounded shape itself, so a press is still visible in the
        // design that has no border.
        p.setBrush(isDown() ? palette::kPressShade : QColor(Qt::transparent));
        p.setPen(libDesign().value() == 2 ? QPen(Qt::NoPen) : QPen(kButtonLine, 1));
        p.drawRoundedRect(r, 10, 10);
        p.setPen(Qt::NoPen);
        p.setBrush(_dot);
        // At the fixed height of 44 the centre is 22: the dot runs from 17.5 to 26.5 and the glyph
        // from 13 to 31.
        const double cy = height() / 2.0;
        p.drawEllipse(QRectF(12, cy - 4.5, 9, 9));
        p.drawPixmap(QPointF(29, cy - 9), _glyph);
        QFont f = font();
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        p.setPen(palette::kLibraryInk);
        const QRectF text(53, 0, width() - 53 - 12, height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(f).elidedText(this->text(), Qt::ElideRight, int(text.width())));
    }

  private:
    QPixmap _glyph;
    QColor _dot;
};

// The extra-database block: built by `build` and built again whenever one of its sources
// notifies or the window crosses the wide width. Notifications that its own checks raise while it
// builds are already in what it shows.
class ExtraDbBlock : public QWidget {
  public:
    using Build = std::function<void(ExtraDbBlock* block, QVBoxLayout* column, bool wide)>;

    // `windowWidth` stands for the window's width until the block is placed in it.
    ExtraDbBlock(Build build, int windowWidth) : _build(std::move(build)), _firstWidth(windowWidth) {
        setObjectName(QStringLiteral("libExtraDb"));
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(0, 0, 0, 0);
        _column->setSpacing(kBlockGap);
        // All four sources lead to _later, so a burst of notifications ends in one rebuild. The
        // block is the context object, which ends the connections when it is destroyed.
        connect(&ResearchDbHub::instance(), &ResearchDbHub::changed, this, [this] { _later(); });
        connect(&IndexDb::instance(), &IndexDb::revisionChanged, this, [this] { _later(); });
        connect(&LexiconDb::instance(), &LexiconDb::changed, this, [this] { _later(); });
        connect(&ScriptureResearch::instance(), &ScriptureResearch::changed, this, [this] { _later(); });
        // Runs before the caller has placed the block anywhere. Without a parent, wideNow falls
        // back on _firstWidth, and rebuild leaves the block unshown even when it has content.
        rebuild();
    }

    // Empties the column, lets _build fill it again and then decides whether the block is visible.
    // Call it directly only when the current children may be replaced at once; otherwise go
    // through _later.
    void rebuild() {
        // takeAt hands the layout item to the caller, but deleting the item does not delete its
        // widget. The widget is hidden first so that it is not seen beside its successor until the
        // deferred deletion runs.
        while (QLayoutItem* item = _column->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            // Buttons on a shared line are children of the block, not of the line's layout, so
            // they have to be taken out one by one. This goes one level deep, which matches what
            // _extraDbRow builds; a deeper nesting would leave its widgets behind.
            if (QLayout* l = item->layout()) {
                while (QLayoutItem* inner = l->takeAt(0)) {
                    if (QWidget* w = inner->widget()) {
                        w->hide();
                        w->deleteLater();
                    }
                    delete inner;
                }
            }
            delete item;
        }
        // Without the flag, the file checks made by _build could notify, queue another rebuild and
        // so keep the block rebuilding. It covers notifications delivered during the call; one
        // that arrives afterwards queues a rebuild as usual.
        _building = true;
        _wide = wideNow();
        _build(this, _column, _wide);
        _building = false;
        // An empty block takes no room, not even the list's spacing. Not shown before it has a
        // parent: a parentless widget shown is a window of its own.
        if (_column->count() == 0)
            hide();
        else if (parentWidget())
            show();
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Only crossing the limit matters: going from 650 to 690 changes nothing, going from 690
        // to 710 rebuilds. The rebuild is queued, so the children are not replaced in the middle
        // of a resize.
        if (wideNow() != _wide) _later();
    }

  private:
    // Measures the whole window, not the block, so margins or panes beside the block do not affect
    // the arrangement.
    bool wideNow() const { return (parentWidget() ? window()->width() : _firstWidth) >= kWideBlock; }
    // Joins requests: the first one queues a rebuild and later ones are dropped until it runs.
    // With the block as context, Qt discards the queued call if the block is destroyed first.
    void _later() {
        if (_building || _queued) return;
        _queued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                _queued = false;
                rebuild();
            },
            Qt::QueuedConnection);
    }

    // Called again on each rebuild, so it must read current state instead of relying on values
    // from an earlier call. Leaving the column empty is its way of saying there is nothing to
    // show.
    Build _build;
    int _firstWidth = 0;
    QVBoxLayout* _column = nullptr;
    bool _building = false;
    bool _queued = false;
    bool _wide = false;
};

} // namespace

// ---- suggestions ---------------------------------------------------------------------------------

bool BookBrowser::_showSugCard() const {
    // With SugLang disabled the card stays away whatever the counts are. Otherwise a configured
    // sync shows it even at zero, and without sync it needs an open entry: 0 open and 5 done is
    // not enough.
    if (!SugLang::enabled()) return false;
    return syncService().configured() || _sugOpen > 0;
}

// Brings _sugOpen and _sugDone up to date, at most once per interval unless the sync revision
// moved. Two builds one second apart with the same revision read the store once. Both entry
// builders call it before they ask _showSugCard, which depends on the result.
void BookBrowser::_refreshSug() {
    const int revision = syncService().librarySyncSignal();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (revision == _sugRevision && _sugAt.msecsTo(now) < kSugRecountMs) return;
    // Stamped before the store is read, so a failing read also waits for the interval or a new
    // revision instead of being repeated on each build.
    _sugRevision = revision;
    _sugAt = now;
    QList<SuggestionParaRow> rows;
    try {
        rows = ParagraphSuggestionStore::suggestionParaList(database());
    } catch (const std::exception& e) {
        // The old counts stay.
        debugLog("LIB", QStringLiteral("suggestion count: ") + QString::fromUtf8(e.what()));
        return;
    }
    int open = 0, done = 0;
    // Counts paragraphs, not single suggestions. A row with 3 open and 2 done adds one to each
    // number, so the two can overlap.
    for (const SuggestionParaRow& r : rows) {
        if (r.nopen > 0) ++open;
        if (r.ndone > 0) ++done;
    }
    // Counted while the root is being built: the rows made next show the new numbers.
    _sugOpen = open;
    _sugDone = done;
}

// The book list is offered in each folder but the trash, the other entries only at the top. Counts
// are refreshed first because they decide both whether the suggestion row appears and what it
// says.
QList<LibraryRow> BookBrowser::_listEntries() {
    const QString here = curId();
    const bool root = here == Repo::rootId;
    if (root) _refreshSug();
    QList<LibraryRow> out;
    if (here != Repo::trashId) out << LibraryRow::entryRow(LibraryRow::Entry::bookList);
    if (root) {
        out << LibraryRow::entryRow(LibraryRow::Entry::writings) << LibraryRow::entryRow(LibraryRow::Entry::gems);
        if (_showSugCard()) out << LibraryRow::entryRow(LibraryRow::Entry::suggestions, _sugOpen, _sugDone);
    }
    return out;
}

// Tiles have fixed entries only at the top, and unlike the list they have none for gems.
QList<LibraryRow> BookBrowser::_tileEntries() {
    if (curId() != Repo::rootId) return {};
    _refreshSug();
    QList<LibraryRow> out{LibraryRow::entryRow(LibraryRow::Entry::bookList), LibraryRow::entryRow(LibraryRow::Entry::writings)};
    if (_showSugCard()) out << LibraryRow::entryRow(LibraryRow::Entry::suggestions, _sugOpen, _sugDone);
    return out;
}

void BookBrowser::_tapEntry(LibraryRow::Entry entry) {
    if (_state->selecting()) return;
    switch (entry) {
    case LibraryRow::Entry::bookList:
        (void)_libListView();
        return;
    case LibraryRow::Entry::writings:
        // The callback is copied out of _ops before it runs, so it stays alive even if its work
        // destroys this browser.
        if (const auto op = _ops.openWritings) op();
        return;
    case LibraryRow::Entry::suggestions:
        if (const auto op = _ops.openSuggestions) op();
        return;
    // Tapping this entry does nothing here; the case is named so that the switch covers the
    // enumeration.
    case LibraryRow::Entry::gems:
        return;
    }
}

// ---- the library book list -----------------------------------------------------------------------

QCoro::Task<> BookBrowser::_libListView() {
    // The dialog returns no path. What it wants shown is left in docGuideViewRequest, which
    // _takeGuideRequest reads afterwards. The browser may be destroyed while the dialog is open,
    // hence the guarded pointer before each later use.
    if (_state->selecting()) co_return;
    QPointer<BookBrowser> self(this);
    try {
        co_await DocLocationUi::viewWithUi(this);
    } catch (const std::exception& e) {
        if (self) SnackBarHost::showError(self, e);
        co_return;
    }
    if (self) self->_takeGuideRequest();
}

QCoro::Task<> BookBrowser::_libListUpdate() {
    if (_state->selecting()) co_return;
    auto& service = DocLocationService::instance();
    // A guide of the folder shown (the whole library at the top), as this browser names folders.
    service.scopeFolderId = curId();
    service.excludedRootIds = {Repo::defaultId, Repo::mediaId, Repo::researchId, Repo::mindmapsId};
    // Captures nothing and calls a static function, so the service can use it while the update
    // runs without depending on this browser's lifetime.
    service.folderTitleFn = [](const LibraryNode& node) -> std::optional<QString> { return BookBrowser::folderTitle(node); };
    try {
        co_await DocLocationUi::updateWithUi(this);
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("book list update"), e);
    }
    // The service is shared, so its settings are put back after success and failure alike. A scope
    // left behind would narrow a later update that starts through _libListUpdateAsIs.
    service.scopeFolderId = std::nullopt;
    service.excludedRootIds.clear();
    service.folderTitleFn = nullptr;
}

// Sets no scope, exclusions or titles of its own; the update runs with whatever the shared service
// holds at that moment.
QCoro::Task<> BookBrowser::_libListUpdateAsIs() {
    if (_state->selecting()) co_return;
    try {
        co_await DocLocationUi::updateWithUi(this);
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("book list update"), e);
    }
}

// Takes the pending guide path and pushes its page. The request is cleared only once the browser
// is known to be shown and a navigator is found, so an early return leaves it in place. Clearing
// before the push keeps the same request from opening twice.
void BookBrowser::_takeGuideRequest() {
    const std::optional<QString> path = docGuideViewRequest().value();
    if (!path || !StillShownGuard(this).shown()) return;
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) return;
    docGuideViewRequest().set(std::nullopt);
    // The page is the context of its own links; it exists only once it is made.
    auto holder = std::make_shared<QPointer<QWidget>>();
    // The link handler must name the page, yet it is passed to that page's constructor. The shared
    // holder is filled in after construction, and its QPointer becomes null if the page is
    // deleted.
    QPointer<BookBrowser> self(this);
    auto* page = new MobilePdfPage(*path, koOrE("서재 도서 리스트", "Library book list"), [self, holder](const QUrl& uri) {
        if (self) self->followBookListLink(*holder, uri);
    });
    page->setObjectName(QStringLiteral("libBookListPdf"));
    *holder = page;
    (void)nav->push(page);
}

// Understands two kinds of link: one naming a document in a folder, tried first, and one naming
// just a folder. Any other address is ignored.
void BookBrowser::followBookListLink(QWidget* pdfPage, const QUrl& uri) {
    const std::optional<GuideDocRef> doc = DocLocationService::guideDocFromUri(uri);
    const std::optional<QString> folderId = doc ? std::optional<QString>(doc->folderId)
                                                : DocLocationService::guideFolderIdFromUri(uri);
    if (!folderId) return;
    Repo& repo = Repo::instance();
    // The root id is accepted without a lookup. For a folder that no longer exists the message
    // appears over the PDF, which stays open so that another link can be chosen.
    if (*folderId != Repo::rootId && !repo.nodeById(*folderId)) {
        SnackBarHost::showMessage(pdfPage ? pdfPage : static_cast<QWidget*>(this),
                                  L10nService::instance().tr(QStringLiteral("locFolderGone")));
        return;
    }
    // The guide is closed only while it is the top page; popping without this test could close a
    // different page that lies over it.
    if (pdfPage)
        if (DeskNavigator* nav = DeskNavigator::of(pdfPage); nav && nav->top() == DeskNavigator::pageOf(pdfPage)) nav->pop();
    // Done before the book is looked up, so the user still lands in the right folder when the
    // placement is gone or the book cannot be read.
    goFolder(*folderId);
    if (!doc) return;
    // The guide names the placement, not the book, so the book id is read from the matching link.
    // Without a match nothing is opened.
    for (const LibraryBookLink& link : repo.linksOf(*folderId)) {
        if (link.id != doc->placementId) continue;
        std::optional<Book> book;
        try {
            book = ScriptureRepository::instance().getBook(link.bookId);
        } catch (const std::exception& e) {
            logStepFailure(QStringLiteral("book list link"), e);
        }
        if (book && _ops.openBook && StillShownGuard(this).shown()) {
            // A copy: opening the book may replace this browser.
            const auto open = _ops.openBook;
            open(*book);
        }
        return;
    }
}

// ---- study and extra databases -------------------------------------------------------------------

QWidget* BookBrowser::_studyButton() {
    auto* b = new QPushButton(QIcon(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("school"), palette::kBrand, 20)), studyTitle());
    b->setObjectName(QStringLiteral("libStudy"));
    b->setFixedHeight(46);
    b->setIconSize(QSize(20, 20));
    b->setCursor(Qt::PointingHandCursor);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 10px; color: %1; "
                                    "background: transparent; font-size: 15px; font-weight: bold; }"
                                    "QPushButton:disabled { color: %2; border-color: %2; }")
                         .arg(palette::hex(palette::kBrand), palette::hex(palette::kBlueGrey200)));
    // Reflects the selection at the time of building; the click handler tests it again because it
    // can change while the button exists.
    b->setEnabled(!_state->selecting());
    connect(b, &QPushButton::clicked, this, [this] {
        if (_state->selecting() || !_ops.openStudy) return;
        const auto op = _ops.openStudy;
        op(std::nullopt);
    });
    return b;
}

// Finds the documents folder, gives it to the two databases and returns the self-rebuilding block.
// The folder is remembered in _docsDir once found; an empty answer is not stored, so the next call
// looks again.
QWidget* BookBrowser::_extraDbRow() {
    if (!_docsDir) {
        // The home page's documents folder when it has one, else the platform's.
        Navigator* home = Navigator::current();
        std::optional<QString> docs = home ? home->documentsFolder() : std::nullopt;
        if (!docs || docs->isEmpty()) docs = StandardFolders::documents();
        if (!docs->isEmpty()) _docsDir = docs;
    }
    if (_docsDir) {
        ResearchDbHub::instance().init(*_docsDir);
        IndexDb::instance().init(*_docsDir);
    }
    // Click handlers and later rebuilds can run long after this call returns, so they reach the
    // browser through a guarded pointer.
    QPointer<BookBrowser> self(this);
    return new ExtraDbBlock([self](ExtraDbBlock* block, QVBoxLayout* column, bool wide) {
        if (!self) return;
        auto& l10n = L10nService::instance();
        ResearchDbHub& hub = ResearchDbHub::instance();
        IndexDb& index = IndexDb::instance();
        LexiconDb& lexicon = LexiconDb::instance();
        // Files removed or put back outside the application change the buttons here.
        hub.checkFiles();
        index.checkFile();
        ScriptureResearch::instance().refreshBookIds();
        // Availability differs by source: research needs an attached file and a link, while an
        // attached inventory gets its button even when it is not open. These flags are read after
        // the checks above so that they reflect them.
        const bool research = !hub.attached().isEmpty() && hub.linked();
        const bool scripture = ScriptureResearch::instance().hasAny();
        const bool inventory = index.attached().has_value();
        const std::optional<LexFile> glossary = lexicon.anyFor(QStringLiteral("glossary"));
        const std::optional<LexFile> translit = lexicon.anyFor(QStringLiteral("translit"));
        // Returning with the column untouched is what makes rebuild hide the block.
        if (!research && !inventory && !glossary && !translit && !scripture) return;

        const bool enabled = !self->_state->selecting();
        QList<DbButton*> dbs;
        if (research) {
            auto* b = new DbButton(QStringLiteral("libDb-research"), QStringLiteral("travel_explore"),
                                   l10n.tE(QStringLiteral("Deep Research")), kDotGreen, block);
            QObject::connect(b, &QAbstractButton::clicked, self.data(), [self] {
                if (self && !self->_state->selecting()) (void)TavirResearchPage::push(self.data());
            });
            dbs << b;
        }
        if (scripture) {
            auto* b = new DbButton(QStringLiteral("libDb-scripture"), QStringLiteral("auto_stories"),
                                   l10n.tE(QStringLiteral("Scripture Research")), kDotGreen, block);
            QObject::connect(b, &QAbstractButton::clicked, self.data(), [self] {
                if (!self || self->_state->selecting()) return;
                (void)openScriptureResearch(self.data());
            });
            dbs << b;
        }
        if (inventory) {
            // Red marks an inventory that is attached but disabled or not open. The button can
            // still be clicked in that state.
            const bool live = index.enabled() && index.isOpen();
            auto* b = new DbButton(QStringLiteral("libDb-inventory"), QStringLiteral("format_list_numbered_rtl"),
                                   l10n.tE(QStringLiteral("Inventory")), live ? kDotGreen : kDotRed, block);
            QObject::connect(b, &QAbstractButton::clicked, self.data(), [self] {
                if (!self || self->_state->selecting() || !self->_ops.openStudy) return;
                const auto op = self->_ops.openStudy;
                op(3);
            });
            dbs << b;
        }
        if (!dbs.isEmpty()) {
            // Equal stretch gives the buttons the same width: with three of them in 700 pixels,
            // two gaps of 8 leave 228 for each.
            if (wide) {
                auto* line = new QHBoxLayout;
                line->setContentsMargins(0, 0, 0, 0);
                line->setSpacing(kBlockGap);
                for (DbButton* b : dbs)
                    line->addWidget(b, 1);
                column->addLayout(line);
            } else {
                for (DbButton* b : dbs)
                    column->addWidget(b);
            }
        }
        if (glossary || translit) {
            auto* line = new QHBoxLayout;
            line->setContentsMargins(0, 0, 0, 0);
            // The gap is added by hand between the two lexicon buttons, so a single button fills
            // the line. These two share a line at any window width.
            line->setSpacing(0);
            const auto lexButton = [&](const QString& name, const QString& glyphName, const QString& label,
                                       const LexFile& file, const QString& rule) {
                // Orange tells that the lexicon file needs an update, green that it does not. The
                // click handler copies the rule because it outlives this build, while the
                // surrounding helper may use references.
                auto* b = new DbButton(name, glyphName, label, lexicon.needsUpdate(file) ? kDotOrange : kDotGreen, block);
                QObject::connect(b, &QAbstractButton::clicked, self.data(), [self, rule] {
                    if (!self || self->_state->selecting() || !self->_ops.openLexicon) return;
                    const auto op = self->_ops.openLexicon;
                    op(rule);
                });
                b->setEnabled(enabled);
                line->addWidget(b, 1);
            };
            if (glossary)
                lexButton(QStringLiteral("libLex-glossary"), QStringLiteral("menu_book"), koOrE("용어집", "Glossary"),
                          *glossary, kGlossaryRule);
            if (glossary && translit) line->addSpacing(kBlockGap);
            if (translit)
                lexButton(QStringLiteral("libLex-translit"), QStringLiteral("translate"), koOrE("음차집", "Transliteration"),
                          *translit, kTranslitRule);
            column->addLayout(line);
        }
        for (DbButton* b : dbs)
            b->setEnabled(enabled);
    }, window()->width());
}

} // namespace zelvora
