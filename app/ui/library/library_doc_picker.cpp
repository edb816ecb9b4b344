/*
 * Shows the library tree with tick boxes and hands back the books ticked. showLibraryDocPicker
 * loads the books, opens the widget in a modal overlay and waits; the widget ends the overlay with
 * a list of ids, which the function turns back into books. Selection, opened folders and search
 * text are the only state: each change to them goes through _rebuild, which makes all rows anew.
 * Ticks therefore survive closing a folder or searching for something else, even while their rows
 * are not shown.
 */
#include "ui/library/library_doc_picker.h"

#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/settings/l10n_service.h"
#include "ui/common/doc_type.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"
#include "ui/icons/icon_painter.h"
#include "ui/sidebar/folder_cascade_menu.h"
#include "ui/theme/palette.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zelvora {

namespace {

using Repo = LibraryTreeRepository;

// Every row adds 8 to its indent: a book in a top folder starts at 8 + 44 = 52, a sub-folder of it
// at 8 + 20 = 28.
constexpr int kFolderIndentStep = 20;
constexpr int kBookIndentStep = 44;
constexpr int kSearchIndent = 4;

// A one-line label that cuts its text with an ellipsis to the room it gets.
class ElidedLabel : public QLabel {
  public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {
        // The Ignored policy together with the zero minimum width below lets the layout squeeze
        // the label to any width; otherwise a long title would widen the row. The tooltip keeps
        // the whole text within reach.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(text);
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

  protected:
    // The text is cut at paint time, so it follows every resize while text() stays complete.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.setFont(font());
        p.drawText(contentsRect(), int(alignment()) | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

// A row that runs `onTap` when pressed anywhere outside its own buttons.
class TapRow : public QWidget {
  public:
    TapRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        // With this attribute Qt repaints the row when the pointer enters or leaves, which
        // paintEvent needs because it reads underMouse() only then.
        setAttribute(Qt::WA_Hover);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) {
            // A copy: the tap rebuilds the list and this row goes with it.
            const auto tap = _onTap;
            tap();
        }
    }
    void paintEvent(QPaintEvent*) override {
        if (!underMouse()) return;
        QPainter p(this);
        QColor hl = palette().color(QPalette::Highlight);
        hl.setAlphaF(0.08f);
        p.fillRect(rect(), hl);
    }

  private:
    std::function<void()> _onTap;
};

QLabel* iconLabel(const QIcon& icon, int px, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(icon.pixmap(px, px));
    l->setFixedSize(px, px);
    return l;
}

QLabel* smallGrey(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(11);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, palette::kGrey600);
    l->setPalette(pal);
    return l;
}

} // namespace

// The table passed in decides what can be picked: a placement whose book is not in it gets no row
// and is not counted.
LibraryDocPicker::LibraryDocPicker(QHash<qint64, Book> books, const QString& title, QWidget* parent)
    : QWidget(parent), _books(std::move(books)) {
    setObjectName(QStringLiteral("libraryDocPicker"));
    const auto& l10n = L10nService::instance();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(10);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(iconLabel(IconPainter::icon(IconFamily::compact, QStringLiteral("folder_stack"),
                                                palette().color(QPalette::WindowText), 22),
                              22, this));
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("pickTitle"));
    QFont tf = titleLabel->font();
    tf.setPixelSize(18);
    tf.setWeight(QFont::DemiBold);
    titleLabel->setFont(tf);
    head->addWidget(titleLabel, 1);
    _count = smallGrey(QString(), this);
    _count->setObjectName(QStringLiteral("pickCount"));
    head->addWidget(_count);
    layout->addLayout(head);

    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("pickContent"));
    box->setMinimumSize(280, 200);
    auto* content = new QVBoxLayout(box);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(8);
    _search = new QLineEdit(box);
    _search->setObjectName(QStringLiteral("pickSearch"));
    _search->setPlaceholderText(l10n.tr(QStringLiteral("mattSearch")));
    _search->addAction(
        IconPainter::icon(IconFamily::compact, QStringLiteral("search"), palette::kGrey600, 18),
        QLineEdit::LeadingPosition);
    _search->setClearButtonEnabled(true);
    _search->setStyleSheet(QStringLiteral("QLineEdit#pickSearch { border: 1px solid palette(mid); border-radius: 6px;"
                                          " padding: 6px 8px; }"));
    // Typing and the clear button both arrive here, so the list follows each change of the text.
    connect(_search, &QLineEdit::textChanged, this, [this] { _rebuild(); });
    content->addWidget(_search);
    _scroll = new QScrollArea(box);
    _scroll->setObjectName(QStringLiteral("pickList"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content->addWidget(_scroll, 1);
    _empty = new QLabel(l10n.tr(QStringLiteral("mattNone")), box);
    _empty->setObjectName(QStringLiteral("pickNone"));
    _empty->setAlignment(Qt::AlignCenter);
    QPalette ep = _empty->palette();
    ep.setColor(QPalette::WindowText, palette::kGrey600);
    _empty->setPalette(ep);
    // The list and this label have the same stretch and take the same place; _rebuild shows one of
    // them at a time.
    content->addWidget(_empty, 1);
    layout->addWidget(box, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel = new QPushButton(l10n.tr(QStringLiteral("commonCancel")), this);
    _cancel->setObjectName(QStringLiteral("pickCancel"));
    _cancel->setFlat(true);
    // Finishes without a value, which showLibraryDocPicker reads as a cancel.
    connect(_cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, {}); });
    actions->addWidget(_cancel);
    _attach = new QPushButton(this);
    _attach->setObjectName(QStringLiteral("pickAttach"));
    _attach->setIcon(IconPainter::icon(IconFamily::compact, QStringLiteral("attach"), Qt::white, 18));
    _attach->setDefault(true);
    _attach->setStyleSheet(QStringLiteral(
        "QPushButton#pickAttach { background: palette(highlight); color: palette(highlighted-text);"
        " border: none; border-radius: 6px; padding: 7px 14px; }"
        "QPushButton#pickAttach:disabled { background: rgba(128,128,128,0.25); color: rgba(0,0,0,0.38); }"));
    connect(_attach, &QPushButton::clicked, this, [this] { _finishWithSelection(); });
    actions->addWidget(_attach);
    layout->addLayout(actions);

    setFocusPolicy(Qt::StrongFocus);
    // Focus given to the picker goes to the search field, so typing can start right away.
    setFocusProxy(_search);
    // Must stay last: it uses the count label, the search field, the list, the empty label and the
    // attach button.
    _rebuild();
}

QSize LibraryDocPicker::sizeHint() const {
    // What surrounds the content: 40 for the side margins, and 18 + 14 for top and bottom, 10 * 2
    // for the two gaps and 30 + 36 for the title and button rows, 118 in height.
    const QSize chrome = layout() ? QSize(40, 18 + 14 + 10 * 2 + 30 + 36) : QSize();
    return QSize(kContentWidth, kContentHeight) + chrome;
}

QWidget* LibraryDocPicker::rowsWidget() const {
    return _scroll->widget();
}

// The books come in the order they were ticked; an id without a book in the table is left out.
QList<Book> LibraryDocPicker::selectedBooks() const {
    QList<Book> out;
    for (const qint64 id : _selection)
        if (_books.contains(id)) out.append(_books.value(id));
    return out;
}

void LibraryDocPicker::_finishWithSelection() {
    if (_selection.isEmpty()) return;
    QVariantList ids;
    // The ids keep the order of ticking, and the caller's list follows it.
    for (const qint64 id : std::as_const(_selection))
        ids.append(id);
    ModalOverlay::finishFrom(this, ids);
}

void LibraryDocPicker::toggleBook(qint64 bookId) {
    // removeOne returns false when the id was not there, and only then is it added. A book
    // unticked and ticked again thus moves to the end.
    if (!_selection.removeOne(bookId)) _selection.append(bookId);
    _rebuild();
}

// Unticks the whole sub-tree when all of it is ticked, and otherwise adds what is missing. With 2
// of 5 books ticked the first press adds 3 and the next removes all 5. The selection holds book
// ids, so a book that also lies in another folder changes there as well.
void LibraryDocPicker::pressFolderTick(const QString& folderId) {
    const QList<qint64> under = docsUnder(folderId);
    // all_of is true for an empty list, so a folder without books has to leave before it.
    if (under.isEmpty()) return;
    const bool all = std::all_of(under.cbegin(), under.cend(), [this](qint64 id) { return _selection.contains(id); });
    for (const qint64 id : under) {
        if (all) _selection.removeOne(id);
        else if (!_selection.contains(id)) _selection.append(id);
    }
    _rebuild();
}

void LibraryDocPicker::toggleExpanded(const QString& folderId) {
    // remove returns false when the folder was closed, and it is then opened.
    if (!_expanded.remove(folderId)) _expanded.insert(folderId);
    _rebuild();
}

// The tree, the search and docsUnder all descend through this, so leaving the trash out here hides
// it from each of them.
QList<LibraryNode> LibraryDocPicker::_kids(const QString& folderId) const {
    QList<LibraryNode> out;
    for (const LibraryNode& n : Repo::instance().childrenOf(folderId))
        if (n.id != Repo::trashId) out.append(n);
    return out;
}

QString LibraryDocPicker::_title(const LibraryNode& node) const {
    return L10nService::instance().bookTitle(node.titleKo, node.titleEn);
}

// The title belongs to the placement: one book can show a different title in each folder. An alias
// of nothing but spaces counts as none.
QString LibraryDocPicker::_bookTitle(const LibraryBookLink& link) const {
    const QString alias = link.aliasTitle.value_or(QString()).trimmed();
    if (!alias.isEmpty()) return alias;
    const Book book = _books.value(link.bookId);
    return L10nService::instance().bookTitle(book.titleKo, book.titleEn);
}

// Each book comes once, however many folders below hold it, with a folder's own books before those
// of its sub-folders. The tick state, the folder's number and pressFolderTick all rest on this
// list, so they agree on what lies in a folder.
QList<qint64> LibraryDocPicker::docsUnder(const QString& folderId) const {
    QList<qint64> out;
    QSet<qint64> seen;
    // A stored loop must not walk forever.
    QSet<QString> visited;
    const std::function<void(const QString&)> walk = [&](const QString& id) {
        if (id == Repo::trashId || visited.contains(id)) return;
        visited.insert(id);
        for (const LibraryBookLink& l : Repo::instance().linksOf(id))
            if (_books.contains(l.bookId) && !seen.contains(l.bookId)) {
                seen.insert(l.bookId);
                out.append(l.bookId);
            }
        for (const LibraryNode& kid : _kids(id))
            walk(kid.id);
    };
    walk(folderId);
    return out;
}

void LibraryDocPicker::_rebuild() {
    const auto& l10n = L10nService::instance();
    const int n = int(_selection.size());
    _count->setText(l10n.t(QStringLiteral("acc_multiCount"), {{QStringLiteral("n"), n}}));
    _attach->setText(l10n.t(QStringLiteral("mattAttachN"), {{QStringLiteral("n"), n}}));
    _attach->setEnabled(n > 0);

    // Read before the old rows are taken out, and set again once the new ones are in, so that a
    // tick does not send the list back to its top.
    const int scrollTo = _scroll->widget() ? _scroll->verticalScrollBar()->value() : 0;
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("pickRows"));
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Text of nothing but spaces counts as no search and shows the tree.
    const QString query = _search->text().trimmed().toLower();
    int count = 0;
    if (!query.isEmpty()) {
        count = _searchRows(column, query);
    } else {
        for (const LibraryNode& top : _kids(Repo::rootId)) {
            // A fresh path for each top folder; it holds just the folders between the top and the
            // one being drawn.
            QSet<QString> onPath;
            _folder(column, top, 0, onPath);
            ++count;
        }
    }
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    column->addStretch(1);
    // The row that was pressed may be the one running this: the old rows go on a later turn.
    if (QWidget* old = _scroll->takeWidget()) {
        // takeWidget gives up ownership, so the old rows have to be deleted here; until the event
        // loop does so they are hidden.
        old->hide();
        old->deleteLater();
    }
    _scroll->setWidget(rows);
    _scroll->verticalScrollBar()->setValue(scrollTo);
    _scroll->setVisible(count > 0);
    _empty->setVisible(count == 0);
}

// Draws a folder's row and, when it is open, what it holds. onPath stops a folder from being drawn
// inside itself, as in a loop where A holds B and B holds A; the id is taken off again at the end,
// so it blocks only the branch below.
void LibraryDocPicker::_folder(QVBoxLayout* into, const LibraryNode& node, int indent, QSet<QString>& onPath) {
    if (onPath.contains(node.id)) return;
    onPath.insert(node.id);
    const QList<qint64> under = docsUnder(node.id);
    const qsizetype ticked =
        std::count_if(under.cbegin(), under.cend(), [this](qint64 id) { return _selection.contains(id); });
    const bool open = _expanded.contains(node.id);
    // The handlers outlive node, which belongs to a list the caller is walking, so they capture
    // this copy of the id.
    const QString id = node.id;

    auto* row = new TapRow([this, id] { toggleExpanded(id); }, into->parentWidget());
    row->setObjectName(QStringLiteral("pickFolder-") + node.id);
    row->setProperty("expanded", open);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8 + indent, 6, 10, 6);
    line->setSpacing(8);
    line->addWidget(
        iconLabel(IconPainter::icon(IconFamily::compact,
                                    open ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"),
                                    palette().color(QPalette::WindowText), 16),
                  16, row));
    auto* tick = new QCheckBox(row);
    tick->setObjectName(QStringLiteral("pickFolderTick-") + node.id);
    tick->setTristate(true);
    // The state comes from the selection alone. With 4 books below, 0 ticked is unchecked, 1 to 3
    // is partial and 4 is checked.
    tick->setCheckState(under.isEmpty() || ticked == 0 ? Qt::Unchecked
                        : ticked == under.size()      ? Qt::Checked
                                                      : Qt::PartiallyChecked);
    tick->setEnabled(!under.isEmpty());
    // clicked is sent for the user's presses only, not for setCheckState above. The box's own step
    // to its next state does not matter, since the rebuild draws it afresh from the selection.
    connect(tick, &QCheckBox::clicked, this, [this, id] { pressFolderTick(id); });
    line->addWidget(tick);
    // The stored colour is read as 32-bit ARGB, and fromRgba keeps its alpha.
    line->addWidget(iconLabel(IconPainter::icon(IconFamily::compact, QStringLiteral("folder"),
                                                QColor::fromRgba(QRgb(quint32(node.color))), 20),
                              20, row));
    auto* title = new ElidedLabel(_title(node), row);
    title->setObjectName(QStringLiteral("pickFolderTitle"));
    QFont f = title->font();
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    line->addWidget(title, 1);
    // Counts different books in the folder and all below it, not placements.
    auto* countLabel = smallGrey(QString::number(under.size()), row);
    countLabel->setObjectName(QStringLiteral("pickFolderCount"));
    line->addWidget(countLabel);
    into->addWidget(row);

    // A closed folder makes no widgets for its contents. In an open one the sub-folders come
    // before the books.
    if (open) {
        for (const LibraryNode& kid : _kids(node.id))
            _folder(into, kid, indent + kFolderIndentStep, onPath);
        for (const LibraryBookLink& link : Repo::instance().linksOf(node.id))
            if (_books.contains(link.bookId)) _docRow(into, link, indent + kBookIndentStep, std::nullopt);
    }
    onPath.remove(node.id);
}

// One row stands for one placement, so its name uses the link's id: the same book may have several
// rows, and they tick together because the selection goes by book id. The path is given for search
// results and left out in the tree, where the position already shows it.
void LibraryDocPicker::_docRow(QVBoxLayout* into, const LibraryBookLink& link, int indent,
                               const std::optional<QString>& path) {
    const qint64 bookId = link.bookId;
    const Book book = _books.value(bookId);
    auto* row = new TapRow([this, bookId] { toggleBook(bookId); }, into->parentWidget());
    row->setObjectName(QStringLiteral("pickBook-") + link.id);
    row->setProperty("bookId", bookId);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8 + indent, 4, 10, 4);
    line->setSpacing(8);
    auto* tick = new QCheckBox(row);
    tick->setObjectName(QStringLiteral("pickBookTick"));
    tick->setChecked(_selection.contains(bookId));
    connect(tick, &QCheckBox::clicked, this, [this, bookId] { toggleBook(bookId); });
    line->addWidget(tick);
    const QString file = book.pdfPath.value_or(QString());
    // The file decides both the icon and its colour; a book without one is looked up with an empty
    // path.
    const QString icon = docTypeIcon(file) == DocTypeIcon::MenuBook ? QStringLiteral("book") : QStringLiteral("page");
    line->addWidget(iconLabel(IconPainter::icon(IconFamily::compact, icon, docTypeColor(file), 18), 18, row));
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    auto* title = new ElidedLabel(_bookTitle(link), row);
    title->setObjectName(QStringLiteral("pickBookTitle"));
    text->addWidget(title);
    if (path) {
        auto* pathLabel = new ElidedLabel(*path, row);
        pathLabel->setObjectName(QStringLiteral("pickBookPath"));
        QFont f = pathLabel->font();
        f.setPixelSize(11);
        pathLabel->setFont(f);
        QPalette pal = pathLabel->palette();
        pal.setColor(QPalette::WindowText, palette::kGrey600);
        pathLabel->setPalette(pal);
        pathLabel->setMinimumHeight(QFontMetrics(f).height());
        text->addWidget(pathLabel);
    }
    line->addLayout(text, 1);
    into->addWidget(row);
}

// Searches the placements' titles through the whole tree, closed folders included, and returns the
// number of rows made, which decides between the list and the empty label. The query must already
// be in lower case, because only the titles are lowered here.
int LibraryDocPicker::_searchRows(QVBoxLayout* into, const QString& query) {
    QSet<qint64> yielded;
    QSet<QString> visited;
    int count = 0;
    const std::function<void(const QString&, const QString&)> walk = [&](const QString& id, const QString& path) {
        if (visited.contains(id)) return;
        visited.insert(id);
        for (const LibraryBookLink& link : Repo::instance().linksOf(id)) {
            if (!_books.contains(link.bookId) || yielded.contains(link.bookId)) continue;
            if (!_bookTitle(link).toLower().contains(query)) continue;
            // Marked only after a match, so a book gets one row, at its first matching placement.
            // If it is called "Notes" in one folder and "Romans" in the next, the query "rom"
            // passes over the first and shows the second.
            yielded.insert(link.bookId);
            _docRow(into, link, kSearchIndent, path);
            ++count;
        }
        for (const LibraryNode& kid : _kids(id)) {
            const QString title = _title(kid);
            // The path names the folders from the top down to the one searched, such as "Study ›
            // Letters"; the root adds nothing to it.
            walk(kid.id, path.isEmpty() ? title : path + QStringLiteral(" › ") + title);
        }
    };
    walk(Repo::rootId, QString());
    return count;
}

// Gives nullopt when the user cancels, when loading fails or when the context is no longer shown,
// and otherwise the books in the order they were ticked. The title is a reference, so it is used
// only before the co_await.
QCoro::Task<std::optional<QList<Book>>> showLibraryDocPicker(QWidget* context, const QString& title) {
    StillShownGuard shown(context);
    QList<Book> all;
    try {
        all = ScriptureRepository::instance().getAllBooks();
    } catch (const std::exception& e) {
        // The message needs a context that is still shown; without one the failure ends the call
        // silently.
        if (shown) SnackBarHost::showError(context, e);
        co_return std::nullopt;
    }
    if (!shown) co_return std::nullopt;
    QHash<qint64, Book> table;
    for (const Book& b : std::as_const(all))
        table.insert(b.id, b);
    // The picker gets its own copy of the table, because this one is needed again after the wait,
    // when the picker may be gone.
    auto* picker = new LibraryDocPicker(table, title);
    const QVariant result = co_await ModalOverlay::open(context, picker);
    if (!result.isValid()) co_return std::nullopt;
    QList<Book> out;
    // The overlay carries plain ids, and each is looked up again in the table loaded before the
    // wait.
    for (const QVariant& id : result.toList())
        if (table.contains(id.toLongLong())) out.append(table.value(id.toLongLong()));
    co_return out;
}

} // namespace zelvora
