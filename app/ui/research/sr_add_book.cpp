/*
 * Brings a library book into the research through two modal dialogs, run one after the other by
 * showSrAddBook(). The first shows folders and books as a searchable list and answers with the
 * index of the tapped book. The second takes chapters, a folder and instructions, and answers with
 * a result code while the details travel in an SrAddChoice shared with the flow. In the list,
 * _rows is the one source for the model's count and the tiles; in the options, the set of selected
 * chapter codes is the source from which _refresh() derives check boxes, summary and buttons.
 */
#include "ui/research/sr_add_book.h"

#include "models/app_database.h"
#include "repositories/library_tree_repository.h"
#include "services/research/grid/scripture_research.h"
#include "services/research/tree/book_tree_store.h"
#include "services/settings/l10n_service.h"
#include "ui/common/counted_rows.h"
#include "ui/common/paragraph_cell_factory.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/common/plain_label.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/tree/bt_labels.h"
#include "ui/research/tree/bt_tree_rows.h"
#include "ui/sidebar/folder_cascade_menu.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Pixels a row moves to the right per level of depth; at depth 2 the left margin is 8 + 36 = 44.
constexpr int kIndent = 18;
const QColor kGrey(0x78, 0x90, 0x9C);

// Folder and book names are shown through this. With a QLabel's default format a title containing
// tags could be taken for rich text.
QLabel* plain(const QString& text, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}


} // namespace

// Builds the visible rows from the owner's _rows. The raw pointer holds because the owner keeps
// this factory as a member and deletes the view before it.
class SrAddBookList::Cells : public ParagraphCellFactory {
  public:
    explicit Cells(SrAddBookList* owner) : _owner(owner) {}
    QWidget* createCell(const QModelIndex& index, QWidget* parent) override {
        // A reference, not a copy: the tiles work out their row number from the element's address.
        const SrLibRow& r = _owner->_rows[index.row()];
        return r.isFolder ? _owner->folderTile(r, parent) : _owner->bookTile(r, parent);
    }
    int estimateHeight(const QModelIndex& index, int) const override { return _owner->_rows[index.row()].isFolder ? 32 : 46; }

  private:
    SrAddBookList* _owner;
};

SrAddBookList::SrAddBookList(std::shared_ptr<const SrLibList> list, QWidget* parent)
    : QWidget(parent), _list(std::move(list)) {
    setObjectName(QStringLiteral("srAddBookList"));
    setFixedSize(560, 620);
    // Counts the live _rows on each call, so rebuild() has no count to pass on and only resets the
    // model.
    _model = std::make_unique<CountedRowModel>([this] { return int(_rows.size()); });
    _cells = std::make_unique<Cells>(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    column->addWidget(plainHeading(btText(QStringLiteral("서재에서 책 가져오기"), QStringLiteral("Add a library book")), this));
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("srAddBookSearch"));
    _search->setPlaceholderText(btText(QStringLiteral("책 찾기"), QStringLiteral("Find a book")));
    _search->addAction(QIcon(IconPainter::pixmap(IconFamily::line, QStringLiteral("search"), kGrey, 18)), QLineEdit::LeadingPosition);
    column->addWidget(_search);
    _view = new ParagraphListView(this);
    _view->setObjectName(QStringLiteral("srAddBookRows"));
    _view->setFrameShape(QFrame::NoFrame);
    // The view gets plain pointers; this dialog keeps owning both the factory and the model.
    _view->setCellFactory(_cells.get());
    _view->setModel(_model.get());
    column->addWidget(_view, 1);
    _empty = plain(btText(QStringLiteral("맞는 책이 없습니다"), QStringLiteral("No matching books")), this);
    _empty->setObjectName(QStringLiteral("srAddBookEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    column->addWidget(_empty, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(btText(QStringLiteral("취소"), QStringLiteral("Cancel")), this);
    cancel->setObjectName(QStringLiteral("srAddBookCancel"));
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    // An invalid QVariant means no book. A number would not do, since 0 is the index of the first
    // book.
    connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
    connect(_search, &QLineEdit::textChanged, this, &SrAddBookList::rebuild);
    rebuild();
}

// The unique_ptr members are destroyed before ~QWidget() deletes the children, so a view left to
// its parent would outlive its model and factory. Deleting it here also takes it off the parent's
// list of children, so it is not deleted twice.
SrAddBookList::~SrAddBookList() {
    // The view holds the model and the factory: it goes first.
    delete _view;
}

// Recomputes the rows from the search text and the open folders. The rows are replaced before the
// reset because the model counts them through its callback. References into the old rows are
// invalid afterwards.
void SrAddBookList::rebuild() {
    _rows = _list->rows(_search->text(), _expanded);
    _model->reset();
    // Exactly one of the two is visible. Both have stretch 1, so the message takes over the space
    // of the list.
    _view->setVisible(!_rows.isEmpty());
    _empty->setVisible(_rows.isEmpty());
}

void SrAddBookList::tapRow(int row) {
    // The number was fixed when the tile was made, and the rows may have shrunk since.
    if (row < 0 || row >= _rows.size()) return;
    const SrLibRow& r = _rows[row];
    if (r.isFolder) {
        // Folders neither open nor close while a search is typed, so the set of open folders is
        // the same once the field is cleared. Blanks alone do not count as a search.
        if (!_search->text().trimmed().isEmpty()) return;
        // remove() tells whether the folder was open: an open one is closed by it, a closed one
        // falls through to insert().
        if (!_expanded.remove(r.folder.id)) _expanded.insert(r.folder.id);
        // Queued because this runs inside the tap handler of a tile, and resetting the model at
        // once could delete that tile while its handler is still running.
        QMetaObject::invokeMethod(this, &SrAddBookList::rebuild, Qt::QueuedConnection);
        return;
    }
    // A book already added does not end the dialog, whatever its tile lets through.
    if (_list->added(_list->books()[r.book])) return;
    // Answers with the position in the list's books, not with the book id; showSrAddBook() looks
    // it up in the same shared list.
    ModalOverlay::finishFrom(this, r.book);
}

QWidget* SrAddBookList::folderTile(const SrLibRow& r, QWidget* parent) const {
    // Works only for an element of _rows itself: for the third row the difference of the addresses
    // is 2. A copy of the row would give a meaningless number.
    const int at = int(&r - _rows.constData());
    // The tile is built in a const method, but a tap changes the dialog, hence the cast. The weak
    // pointer turns a tap that arrives after the dialog is gone into nothing.
    QPointer<SrAddBookList> self = const_cast<SrAddBookList*>(this);
    auto* cell = new TapCell(true, [self, at] { if (self) self->tapRow(at); }, parent);
    cell->setObjectName(QStringLiteral("srAddFolder"));
    cell->setProperty("folderId", r.folder.id);
    cell->setProperty("open", r.open);
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(8 + kIndent * r.depth, 6, 10, 6);
    line->setSpacing(6);
    // The unsorted group gets its own title, icon and colour in place of those of the folder
    // record.
    const bool unsorted = r.folder.id == kSrUnsortedId;
    auto* mark = new QLabel(cell);
    mark->setPixmap(IconPainter::pixmap(IconFamily::compact, r.open ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"), kGrey, 16));
    auto* icon = new QLabel(cell);
    // The folder's number is read as ARGB, so its top byte is the opacity of the icon.
    const QColor colour = unsorted ? cell->palette().color(QPalette::Highlight) : QColor::fromRgba(QRgb(r.folder.color));
    icon->setPixmap(IconPainter::pixmap(IconFamily::line, unsorted ? QStringLiteral("inbox") : QStringLiteral("folder"), colour, 18));
    const QString title = unsorted ? btText(QStringLiteral("분류 안 됨"), QStringLiteral("Unsorted")) : folderCascadeTitle(r.folder);
    auto* name = plain(btShownName(title), cell);
    name->setObjectName(QStringLiteral("srAddFolderName"));
    QFont f = name->font();
    f.setBold(true);
    name->setFont(f);
    auto* count = plain(QString::number(r.count), cell);
    count->setObjectName(QStringLiteral("srAddFolderCount"));
    count->setStyleSheet(QStringLiteral("QLabel{background:#ECEFF1;color:#546E7A;border-radius:8px;padding:0 6px;}"));
    line->addWidget(mark);
    line->addWidget(icon);
    line->addWidget(name, 1);
    line->addWidget(count);
    // Lets clicks on the labels reach the cell underneath. It has to come last, since
    // findChildren() sees only the widgets that exist by now.
    for (QWidget* w : cell->findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return cell;
}

QWidget* SrAddBookList::bookTile(const SrLibRow& r, QWidget* parent) const {
    const SrLibBook& b = _list->books()[r.book];
    const bool added = _list->added(b);
    const int at = int(&r - _rows.constData());
    QPointer<SrAddBookList> self = const_cast<SrAddBookList*>(this);
    // A book that is already in is marked here by false, where folders pass true, and tapRow()
    // checks the same condition again.
    auto* cell = new TapCell(!added, [self, at] { if (self) self->tapRow(at); }, parent);
    cell->setObjectName(QStringLiteral("srAddBook"));
    cell->setProperty("bookId", b.id);
    cell->setProperty("added", added);
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(8 + kIndent * r.depth, 5, 10, 5);
    line->setSpacing(6);
    auto* icon = new QLabel(cell);
    icon->setPixmap(IconPainter::pixmap(IconFamily::compact, QStringLiteral("book"), kGrey, 16));
    line->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* title = plain(btShownName(b.title()), cell);
    title->setObjectName(QStringLiteral("srAddBookTitle"));
    if (added) {
        QPalette p = title->palette();
        p.setColor(QPalette::WindowText, kGrey);
        title->setPalette(p);
    }
    QStringList second;
    // The English title appears on the second line only when it differs from the title above it.
    if (!b.titleEn.isEmpty() && b.titleEn != b.title()) second << b.titleEn;
    second << btText(QStringLiteral("영어 셀"), QStringLiteral("English cells")) + QLatin1Char(' ') + QString::number(b.n);
    // Copies with the same title can be told apart only by code and id, for example "ABC #7".
    // Other books are spared this.
    if (_list->severalCopies(b))
        second << b.code + QStringLiteral(" #") + QString::number(b.id) + QStringLiteral(" · ") +
                      btText(QStringLiteral("같은 이름 책 여러 권"), QStringLiteral("same title — several copies"));
    auto* more = plain(btShownName(second.join(QStringLiteral(" · "))), cell);
    more->setObjectName(QStringLiteral("srAddBookLine"));
    QPalette mp = more->palette();
    mp.setColor(QPalette::WindowText, kGrey);
    more->setPalette(mp);
    column->addWidget(title);
    column->addWidget(more);
    line->addLayout(column, 1);
    if (added) {
        auto* badge = plain(btText(QStringLiteral("있음"), QStringLiteral("Added")), cell);
        badge->setObjectName(QStringLiteral("srAddBookAdded"));
        badge->setStyleSheet(QStringLiteral("QLabel{background:#E0F2F1;color:#00796B;border-radius:8px;padding:0 6px;}"));
        line->addWidget(badge);
    }
    for (QWidget* w : cell->findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return cell;
}

// ---- the second dialog ----

QString srAddSummary(qint64 cells, const SrAddEngine& engine) {
    // Engine and price are tested separately, so a missing engine and a missing price are each
    // reported. A full line reads like "Cells 42 · Engine: name · model · Estimate: US$1.24".
    const bool ko = L10nService::instance().uiLanguage() == QLatin1String("ko");
    QStringList parts;
    parts << btText(QStringLiteral("셀"), QStringLiteral("Cells")) + QLatin1Char(' ') + QString::number(cells);
    if (!engine.engine) {
        parts << btText(QStringLiteral("⚠ 엔진 없음(설정 › EI)"), QStringLiteral("⚠ no engine"));
    } else {
        // The profile's name in the UI language comes first; without a profile, or with an empty
        // name there, the engine's own name is used.
        QString name = engine.engine->profile ? engine.engine->profile->name(ko) : QString();
        if (name.isEmpty()) name = engine.engine->name;
        parts << btText(QStringLiteral("엔진"), QStringLiteral("Engine")) + QStringLiteral(": ") + name + QStringLiteral(" · ") +
                     engine.engine->target.model;
    }
    // A missing price is said in words, so that it is not mistaken for an estimate of 0.00. A
    // known one is rounded to two decimals: 1.239 shows as 1.24.
    if (!engine.price)
        parts << btText(QStringLiteral("예상 금액: 단가 없음"), QStringLiteral("Estimate: no price"));
    else
        parts << btText(QStringLiteral("예상 금액"), QStringLiteral("Estimate")) + QStringLiteral(": US$") +
                     QString::number(srAddEstimate(cells, *engine.price), 'f', 2);
    return parts.join(QStringLiteral(" · "));
}

SrAddBookOptions::SrAddBookOptions(SrLibBook book, QList<SrLibChapter> chapters, SrAddEngine engine,
                                   std::shared_ptr<SrAddChoice> out, QWidget* parent)
    : QWidget(parent), _book(std::move(book)), _chapters(std::move(chapters)), _engine(std::move(engine)), _out(std::move(out)) {
    setObjectName(QStringLiteral("srAddBookOptions"));
    setFixedWidth(560);
    // All chapters start selected, which matches the check boxes created as checked below.
    for (const SrLibChapter& c : _chapters) _selected.insert(c.code);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(8);
    column->addWidget(plainHeading(btShownName(btText(QStringLiteral("가져오기"), QStringLiteral("Add")) + QStringLiteral(" · ") + _book.title()), this));

    auto* head = new QHBoxLayout;
    head->addWidget(plain(btText(QStringLiteral("넣을 장"), QStringLiteral("Chapters")), this), 1);
    auto* all = new QPushButton(btText(QStringLiteral("모두"), QStringLiteral("All")), this);
    all->setObjectName(QStringLiteral("srAddAll"));
    auto* none = new QPushButton(btText(QStringLiteral("모두 끄기"), QStringLiteral("None")), this);
    none->setObjectName(QStringLiteral("srAddNone"));
    head->addWidget(all);
    head->addWidget(none);
    column->addLayout(head);
    connect(all, &QPushButton::clicked, this, [this] { selectAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { selectAll(false); });

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(260);
    // Made without a parent; setWidget() further down hands it to the scroll area, which then owns
    // it.
    auto* box = new QWidget;
    auto* checks = new QVBoxLayout(box);
    checks->setContentsMargins(0, 0, 0, 0);
    for (const SrLibChapter& c : _chapters) {
        // A check box draws its label as plain text.
        auto* check = new QCheckBox(btShownName(c.t + QStringLiteral(" · ") + QString::number(c.n)), box);
        check->setObjectName(QStringLiteral("srAddChapter"));
        check->setProperty("code", c.code);
        // Set before the signal is connected. The other way round, toggled would run setChapter()
        // and _refresh() while the summary and the buttons do not exist yet.
        check->setChecked(true);
        // The code is copied into the lambda, because c is only a reference of this loop.
        connect(check, &QCheckBox::toggled, this, [this, code = c.code](bool on) { setChapter(code, on); });
        checks->addWidget(check);
        _checks.append(check);
    }
    checks->addStretch(1);
    scroll->setWidget(box);
    column->addWidget(scroll);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    auto* folderLine = new QHBoxLayout;
    folderLine->addWidget(plain(btText(QStringLiteral("넣을 폴더"), QStringLiteral("Folder")) + QStringLiteral(": "), this));
    _folders = new QComboBox(this);
    _folders->setObjectName(QStringLiteral("srAddFolderBox"));
    // The first item added to an empty combo box becomes the current one, so the book goes to
    // Unsorted unless the user chooses otherwise. The item data, not the label, is what folder()
    // returns.
    _folders->addItem(btText(QStringLiteral("분류 안 됨"), QStringLiteral("Unsorted")), QString());
    for (const BtFolder& f : BookTreeStore::instance().folders()) _folders->addItem(btShownName(f.name), f.id);
    folderLine->addWidget(_folders, 1);
    column->addLayout(folderLine);

    column->addWidget(plain(btText(QStringLiteral("이 책 덧붙임 지시(프롬프트) — 저장되고 다시 분석 때도 씀"),
                                   QStringLiteral("Book instructions (prompt) — saved, reused on re-analysis")),
                            this));
    _instructions = new QPlainTextEdit(this);
    _instructions->setObjectName(QStringLiteral("srAddInstructions"));
    _instructions->setPlaceholderText(btText(QStringLiteral("예) 단노르 서술 — 평서체 · 기도서 — 인물 칸은 비우고 주제 위주"),
                                             QStringLiteral("e.g. narrative — plain style; prayers — leave people empty")));
    // The field grows with the font between two and six lines: a line spacing of 16 gives a
    // minimum of 44 and a maximum of 108 pixels.
    const int lineHeight = _instructions->fontMetrics().lineSpacing();
    _instructions->setMinimumHeight(2 * lineHeight + 12);
    _instructions->setMaximumHeight(6 * lineHeight + 12);
    column->addWidget(_instructions);

    _summary = plain(QString(), this);
    _summary->setObjectName(QStringLiteral("srAddSummary"));
    _summary->setWordWrap(true);
    column->addWidget(_summary);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(btText(QStringLiteral("취소"), QStringLiteral("Cancel")), this);
    cancel->setObjectName(QStringLiteral("srAddCancel"));
    _addOnly = new QPushButton(btText(QStringLiteral("가져오기만"), QStringLiteral("Add only")), this);
    _addOnly->setObjectName(QStringLiteral("srAddOnly"));
    _addAnalyse = new QPushButton(btText(QStringLiteral("가져오기 + 분석"), QStringLiteral("Add + analyze")), this);
    _addAnalyse->setObjectName(QStringLiteral("srAddAnalyse"));
    buttons->addWidget(cancel);
    buttons->addWidget(_addOnly);
    buttons->addWidget(_addAnalyse);
    column->addLayout(buttons);
    // The result codes are 0 for cancel, 1 for adding only and 2 for adding with analysis;
    // showSrAddBook() tests for the last two.
    connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, 0); });
    connect(_addOnly, &QPushButton::clicked, this, [this] { _finish(1); });
    connect(_addAnalyse, &QPushButton::clicked, this, [this] { _finish(2); });
    // Comes last because it writes to the check boxes, the summary and both buttons.
    _refresh();
}

// Fills the shared choice before the dialog finishes, since the waiting flow reads it as soon as
// it resumes. The flow holds the choice too, so it survives the dialog. Cancel does not come
// through here and leaves the choice as it was created.
void SrAddBookOptions::_finish(int result) {
    if (_out) *_out = SrAddChoice{_book.id, _selected, folder(), instructions(), result == 2};
    ModalOverlay::finishFrom(this, result);
}

QString SrAddBookOptions::folder() const { return _folders->currentData().toString(); }
// Handed on as typed, without trimming.
QString SrAddBookOptions::instructions() const { return _instructions->toPlainText(); }
QString SrAddBookOptions::summary() const { return _summary->text(); }

// Reached from a check box or called directly; in the second case _refresh() brings the box into
// line with the set.
void SrAddBookOptions::setChapter(const QString& code, bool on) {
    if (on)
        _selected.insert(code);
    else
        _selected.remove(code);
    _refresh();
}

// Changes the whole set first and refreshes once, instead of going through setChapter() for each
// chapter.
void SrAddBookOptions::selectAll(bool on) {
    _selected.clear();
    if (on)
        for (const SrLibChapter& c : _chapters) _selected.insert(c.code);
    _refresh();
}

void SrAddBookOptions::_refresh() {
    qint64 cells = 0;
    // Only selected chapters count: with 12, 30 and 8 cells and the second one off, the summary is
    // made for 20.
    for (const SrLibChapter& c : _chapters)
        if (_selected.contains(c.code)) cells += c.n;
    for (QAbstractButton* check : _checks) {
        // Without the blocker each box that changes would emit toggled and re-enter setChapter()
        // and this method in the middle of the loop. It lasts for one pass, so later clicks by the
        // user are heard again.
        const QSignalBlocker quiet(check);
        check->setChecked(_selected.contains(check->property("code").toString()));
    }
    _summary->setText(srAddSummary(cells, _engine));
    // Both ways need at least one chapter; analysis also needs an engine. A missing price blocks
    // neither.
    _addOnly->setEnabled(!_selected.isEmpty());
    _addAnalyse->setEnabled(!_selected.isEmpty() && _engine.engine.has_value());
}

// ---- the flow ----

QCoro::Task<> showSrAddBook(QWidget* context) {
    // The widget can be deleted during any of the waits below, so it is held weakly and tested
    // again before it is used.
    QPointer<QWidget> from = context;
    QList<SrLibBook> books = co_await srLibBooksOffThread();
    if (!from) co_return;
    QSet<QString> researchUids;
    for (const SrBook& b : ScriptureResearch::instance().books()) researchUids.insert(b.bookUid);
    LibraryTreeRepository& tree = LibraryTreeRepository::instance();
    // The tree has to be initialized before SrLibTree::of() reads it on the next line.
    tree.ensureInitialized();
    // One read-only list serves both the dialog and this flow, which keeps the returned index
    // meaningful after the dialog has closed. The books were moved into it, so from here on they
    // are reached only through the list.
    auto list = std::make_shared<const SrLibList>(std::move(books), SrLibTree::of(tree), std::move(researchUids));
    const QVariant picked = co_await ModalOverlay::open(from, new SrAddBookList(list));
    if (!from || !picked.isValid()) co_return;
    // Copied out of the list; value() gives a default book instead of failing if the index is out
    // of range.
    const SrLibBook book = list->books().value(picked.toInt());
    QList<SrLibChapter> chapters = srLibChapters(database(), book.id);
    auto choice = std::make_shared<SrAddChoice>();
    auto* options = new SrAddBookOptions(book, std::move(chapters), srAddEngine(), choice);
    const QVariant result = co_await ModalOverlay::open(from, options);
    // An overlay that ends without a value counts as 0, the same as Cancel.
    const int chosen = result.isValid() ? result.toInt() : 0;
    // Goes on only for the codes 1 and 2 and a choice with chapters. Which of the two it was needs
    // no passing on, since _finish() has already stored it in the choice.
    if (!from || (chosen != 1 && chosen != 2) || choice->chapters.isEmpty()) co_return;
    // Awaited, so whoever awaits this flow resumes only after the adding has ended.
    co_await srAddLibraryBook(*choice);
}

} // namespace zelvora
