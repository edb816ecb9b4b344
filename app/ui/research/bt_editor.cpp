/*
 * Shows a drawer in which the user sorts research books into folders and tags them, and writes
 * each change to the shared BookTreeStore. The editor keeps only view state (selection, collapsed
 * folders, drag) and rebuilds its rows, toolbar and tag panel when the store signals a change. Row
 * cells pass their mouse events to the editor, which tells a click from a drag and applies drops
 * through btDrop. Handlers that would destroy the widget being clicked are queued, and coroutines
 * recheck the editor after each dialog. showBookTreeEditor opens the drawer and, once it closes,
 * may go on to the library.
 */
#include "ui/research/bt_editor.h"
#include "ui/research/sr_add_book.h"

#include "models/app_database.h"
#include "services/research/grid/sr_user_store.h"
#include "services/research/tree/sr_user_export.h"
#include "services/settings/l10n_service.h"
#include "ui/common/plain_label.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/flow_layout.h"
#include "ui/common/paragraph_cell_factory.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/common/sheets/side_drawer.h"
#include "ui/common/text/elided_label.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/tree/bt_ask.h"
#include "ui/research/tree/bt_labels.h"
#include "util/debug_log.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QComboBox>
#include <QEasingCurve>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <chrono>

namespace zelvora {

namespace {
constexpr int kEdSlideMs = 180;
constexpr double kEdBackdropOpacity = 0.20;
// Widest the card that follows the pointer may get, in pixels; _moveTo also derives the cap for
// its label from this.
constexpr int kEdCardMaxWidth = 260;
constexpr double kEdDragOpacity = 0.40;
const QColor kEdAccent(0x00, 0x79, 0x6B);
const QColor kEdGrey(0x6B, 0x7C, 0x85);


// The visible text of these buttons is a single glyph, so the tooltip is also set as the
// accessible name; without it a screen reader would have just the symbol to read.
QToolButton* edToolButton(const QString& object, const QString& text, const QString& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(object);
    b->setText(text);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    return b;
}

QPushButton* edTextButton(const QString& object, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(object);
    b->setFlat(true);
    return b;
}

// Books the user added carry the literal "user" as their database id. The test decides the badge
// on a row, whether the export button appears, and whether a new title is also written to the
// user's own book record.
bool edIsUserBook(const SrBook& b) {
    return b.dbUuid == u"user";
}

// The editor's drawer: a dimmed backdrop named for the tree and a slide in from the right.
class EditorDrawer : public SideDrawer {
  public:
    // The drawer takes 72% of the host's width, capped at 1080 pixels: a host 1000 wide gives 720,
    // one 2000 wide gives 1080 rather than 1440.
    EditorDrawer(QWidget* host, QWidget* content)
        : SideDrawer(host, content, Side::right, [](int w) { return std::min(1080, int(w * 0.72)); }) {
        setObjectName(QStringLiteral("btEditorDrawer"));
        setAccessibleName(QStringLiteral("book-tree"));
        auto* slide = new QVariantAnimation(this);
        slide->setObjectName(QStringLiteral("btEditorSlide"));
        slide->setDuration(kEdSlideMs);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        slide->setStartValue(1.0);
        slide->setEndValue(0.0);
        // Each tick stores the remaining share of the way and asks for a new layout, which reads
        // it back through panelGeometry. The animation itself moves no widget.
        connect(slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _offset = v.toDouble();
            relayout();
        });
        // The base placed the panel at its end; it starts off the edge.
        relayout();
        // The animation deletes itself at the end, so no pointer to it is kept. The offset is then
        // 0 and later layouts use the base geometry unchanged.
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // Shifts the base geometry right by the part of its width still to travel. For a panel 800
    // wide, offset 1.0 moves it 800 pixels, 0.5 moves it 400 and 0 leaves it in place.
    QRect panelGeometry() const override {
        const QRect r = SideDrawer::panelGeometry();
        return r.translated(int(r.width() * _offset), 0);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // An opacity of 0.20 becomes an alpha of 51 out of 255.
        p.fillRect(rect(), QColor(0, 0, 0, int(255 * kEdBackdropOpacity)));
    }

  private:
    double _offset = 1.0;
};

// A question with two answers.
QWidget* edConfirmContent(const QString& title, const QString& question, const QString& yes) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("btConfirm"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);
    auto* heading = plainLabel(title, box);
    QFont f = heading->font();
    f.setPixelSize(16);
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    auto* text = plainLabel(question, box);
    text->setObjectName(QStringLiteral("btConfirmText"));
    text->setWordWrap(true);
    text->setMaximumWidth(420);
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(btText(QStringLiteral("취소"), QStringLiteral("Cancel")), box);
    cancel->setObjectName(QStringLiteral("btConfirmCancel"));
    auto* ok = new QPushButton(yes, box);
    ok->setObjectName(QStringLiteral("btConfirmOk"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, false); });
    QObject::connect(ok, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, true); });
    return box;
}

// Builds the title dialog, which ends with 0 for cancel, 1 for save and 2 for reset; _editTitle
// branches on these numbers, so both places must change together. The reset button exists only
// when canReset is set. The typed texts are not part of the answer, so the caller has to read the
// two fields by their object names.
QWidget* edTitleContent(const std::pair<QString, QString>& titles, bool canReset) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("btTitleDialog"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    auto* icon = plainLabel(QStringLiteral("✎"), box);
    auto* heading = plainLabel(btText(QStringLiteral("책 제목 고치기"), QStringLiteral("Edit book title")), box);
    QFont f = heading->font();
    f.setPixelSize(16);
    f.setBold(true);
    heading->setFont(f);
    head->addWidget(icon);
    head->addWidget(heading, 1);
    column->addLayout(head);
    auto* ko = new QLineEdit(titles.first, box);
    // _editTitle finds this field and the English one by object name and uses the result without a
    // null check, so the names must stay the same in both places.
    ko->setObjectName(QStringLiteral("btTitleKo"));
    ko->setPlaceholderText(btText(QStringLiteral("한글 제목"), QStringLiteral("Korean title")));
    ko->setMinimumWidth(360);
    auto* en = new QLineEdit(titles.second, box);
    en->setObjectName(QStringLiteral("btTitleEn"));
    en->setPlaceholderText(btText(QStringLiteral("영문 제목"), QStringLiteral("English title")));
    column->addWidget(plainLabel(ko->placeholderText(), box));
    column->addWidget(ko);
    column->addWidget(plainLabel(en->placeholderText(), box));
    column->addWidget(en);
    auto* note = plainLabel(btText(QStringLiteral("경전 연구 화면의 책 이름만 바뀝니다(연구 DB 는 그대로) · 다른 기기에는 동기화로 전달"),
                              QStringLiteral("Changes the name shown in Scripture Research only (DB unchanged) · synced to your devices")),
                       box);
    note->setWordWrap(true);
    note->setMaximumWidth(420);
    QPalette grey = note->palette();
    grey.setColor(QPalette::WindowText, kEdGrey);
    note->setPalette(grey);
    column->addWidget(note);
    auto* buttons = new QHBoxLayout;
    if (canReset) {
        auto* reset = new QPushButton(btText(QStringLiteral("원래 제목으로"), QStringLiteral("Reset")), box);
        reset->setObjectName(QStringLiteral("btTitleReset"));
        QObject::connect(reset, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, 2); });
        buttons->addWidget(reset);
    }
    buttons->addStretch(1);
    auto* cancel = new QPushButton(btText(QStringLiteral("취소"), QStringLiteral("Cancel")), box);
    cancel->setObjectName(QStringLiteral("btTitleCancel"));
    auto* save = new QPushButton(btText(QStringLiteral("저장"), QStringLiteral("Save")), box);
    save->setObjectName(QStringLiteral("btTitleSave"));
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, 0); });
    QObject::connect(save, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, 1); });
    // Focus is requested on the next pass of the event loop, because the box is not yet inside its
    // overlay here. With the field as context object, the call is dropped if the field is
    // destroyed first.
    QTimer::singleShot(0, ko, [ko] { ko->setFocus(Qt::OtherFocusReason); });
    return box;
}
} // namespace

// ---- drops ----

bool btDropAccepted(const BookTreeStore& store, const _BtDrag& drag, const BtTreeRow& target) {
    if (target.unsorted) return true;
    if (target.isFolder) return !drag.isFolder || !store.isAncestor(drag.id, target.id);
    return !drag.isFolder && target.id != drag.id;
}

// Applies a drop and returns the folder the item ended up in. An empty string means outside the
// folders or at the top level, while nullopt means nothing moved, because the target was not
// accepted or the store refused the folder move. Callers must keep the two apart.
std::optional<QString> btDrop(BookTreeStore& store, const _BtDrag& drag, const BtTreeRow& target,
                              const QList<SrBook>& books) {
    if (!btDropAccepted(store, drag, target)) return std::nullopt;
    if (target.unsorted) {
        if (drag.isFolder) {
            // An empty parent id puts the folder at the top level; for a book, the empty id in the
            // other branch takes it out of its folder.
            if (!store.moveFolder(drag.id, QString())) return std::nullopt;
        } else {
            store.moveBook(drag.id, QString(), books);
        }
        return QString();
    }
    if (target.isFolder) {
        if (drag.isFolder) {
            if (!store.moveFolder(drag.id, target.id)) return std::nullopt;
        } else {
            store.moveBook(drag.id, target.id, books);
        }
        return target.id;
    }
    // Dropping on a book moves the dragged one into that book's folder and passes the target's id
    // as the place to insert before. If B is dropped on C in a folder holding A and C, the order
    // becomes A, B, C.
    store.moveBook(drag.id, target.folder, books, target.id);
    return target.folder;
}

// ---- rows ----


// One row: it paints its selection and drop marks and hands its mouse to the editor.
class BtEditorCell : public QWidget {
  public:
    // The cell holds a row number, not the row itself, so it is valid just for the rows it was
    // created from. The editor makes new cells when the rows change.
    BtEditorCell(BtEditor* editor, int row, QWidget* parent) : QWidget(parent), _editor(editor), _row(row) {}
    int row() const { return _row; }

  protected:
    void paintEvent(QPaintEvent*) override {
        // The row number is checked against the current rows because a cell can still be asked to
        // paint when the list has become shorter or the editor is gone.
        if (!_editor || _row >= _editor->_rows.size()) return;
        const BtTreeRow& r = _editor->_rows[_row];
        QPainter p(this);
        // The unsorted row counts as a folder but can't be selected, so it is ruled out before the
        // ids are compared.
        const bool selected = r.isFolder ? (!r.unsorted && _editor->_selFolder == r.id) : _editor->_selBook == r.id;
        QColor tint = kEdAccent;
        tint.setAlphaF(0.10f);
        if (selected) p.fillRect(rect(), tint);
        // The hover row is set during a drag and just for a target that accepts it, so the marks
        // below double as the sign that a drop will work.
        if (_editor->_hover != _row) return;
        if (r.isFolder) {
            tint.setAlphaF(0.16f);
            p.fillRect(rect(), tint);
            p.setPen(QPen(kEdAccent, 1.5));
            p.drawRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        } else {
            // A bar along the top edge shows that the dragged book will go before this one, while
            // a folder gets a tint and a frame because the item goes inside it.
            p.fillRect(QRect(0, 0, width(), 2), kEdAccent);
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && _editor)
            _editor->_press(_row, e->globalPosition().toPoint(), e->position().toPoint());
    }
    // Qt keeps sending moves to the widget that was pressed, even when the pointer is over another
    // row. Positions are therefore passed on in global coordinates, and the editor works out which
    // row lies under them.
    void mouseMoveEvent(QMouseEvent* e) override {
        if (_editor) _editor->_moveTo(e->globalPosition().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && _editor) _editor->_release(e->globalPosition().toPoint());
    }

  private:
    QPointer<BtEditor> _editor;
    int _row;
};

// Builds the widgets for the three kinds of row from the editor's current rows. Labels and icons
// let the mouse through, so a press on them reaches the cell and can start a click or a drag; the
// folder's buttons keep their own clicks.
class BtEditor::Cells : public ParagraphCellFactory {
  public:
    explicit Cells(BtEditor* editor) : _editor(editor) {}
    QWidget* createCell(const QModelIndex& index, QWidget* parent) override {
        const BtTreeRow& r = _editor->_rows[index.row()];
        auto* cell = new BtEditorCell(_editor, index.row(), parent);
        auto* line = new QHBoxLayout(cell);
        line->setSpacing(6);
        QPointer<BtEditor> editor = _editor;
        if (r.unsorted) {
            cell->setObjectName(QStringLiteral("btEditorUnsorted"));
            line->setContentsMargins(4, 8, 8, 8);
            auto* icon = new QLabel(cell);
            icon->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("inbox"), kEdAccent, 18));
            auto* column = new QVBoxLayout;
            column->setSpacing(2);
            auto* name = plainLabel(r.name + QStringLiteral("  ") + QString::number(r.count), cell);
            name->setObjectName(QStringLiteral("btEditorUnsortedName"));
            auto* hint = plainLabel(btText(QStringLiteral("여기로 끌면 폴더에서 빠짐 · 폴더는 맨 위 단계로"),
                                      QStringLiteral("Drop here to take out of folders · folders go to the top level")),
                               cell);
            QPalette grey = hint->palette();
            grey.setColor(QPalette::WindowText, kEdGrey);
            hint->setPalette(grey);
            column->addWidget(name);
            column->addWidget(hint);
            line->addWidget(icon, 0, Qt::AlignTop);
            line->addLayout(column, 1);
        } else if (r.isFolder) {
            cell->setObjectName(QStringLiteral("btEditorFolder"));
            // Each level indents by 18 pixels: a folder at depth 2 starts at 40. A book at the
            // same depth starts at 62, since its base margin is 26 instead of 4.
            line->setContentsMargins(4 + 18 * r.depth, 5, 8, 5);
            const bool open = !_editor->_collapsed.contains(r.id);
            auto* expander = new QToolButton(cell);
            expander->setObjectName(QStringLiteral("btEditorExpander"));
            expander->setAutoRaise(true);
            expander->setIcon(IconPainter::icon(IconFamily::compact, open ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"), kEdGrey, 16));
            expander->setProperty("open", open);
            const QString id = r.id;
            // toggleFolder rebuilds the rows, and with them the button now emitting this signal.
            // The queued call lets the click finish first, and the guarded pointer covers an
            // editor that is gone by then.
            QObject::connect(expander, &QToolButton::clicked, _editor, [editor, id] {
                if (editor) QMetaObject::invokeMethod(editor, [editor, id] { if (editor) editor->toggleFolder(id); }, Qt::QueuedConnection);
            });
            auto* icon = new QLabel(cell);
            icon->setPixmap(IconPainter::pixmap(open ? IconFamily::line : IconFamily::compact,
                                                open ? QStringLiteral("folder_open") : QStringLiteral("folder"), kEdAccent, 18));
            auto* name = new ElidedLabel(btShownName(r.name), 1, cell);
            name->setObjectName(QStringLiteral("btEditorFolderName"));
            name->setTextFormat(Qt::PlainText);
            auto* count = plainLabel(QString::number(r.count), cell);
            count->setObjectName(QStringLiteral("btEditorFolderCount"));
            line->addWidget(expander);
            line->addWidget(icon);
            line->addWidget(name, 1);
            line->addWidget(count);
            // The rename button sits on the selected folder's row alone, so a change of selection
            // has to rebuild the rows, as selectFolder and selectBook do.
            if (_editor->_selFolder == r.id) {
                auto* rename = edToolButton(QStringLiteral("btEditorRowRename"), QStringLiteral("✎"),
                                          btText(QStringLiteral("이름 바꾸기"), QStringLiteral("Rename")), cell);
                QObject::connect(rename, &QToolButton::clicked, _editor, [editor, id] {
                    if (editor) editor->_rename(id);
                });
                line->addWidget(rename);
            }
            // Only these three children are let through, one by one. Doing it for every child, as
            // the other row kinds do, would also disable the expander and the rename button.
            name->setAttribute(Qt::WA_TransparentForMouseEvents);
            icon->setAttribute(Qt::WA_TransparentForMouseEvents);
            count->setAttribute(Qt::WA_TransparentForMouseEvents);
        } else {
            cell->setObjectName(QStringLiteral("btEditorBook"));
            line->setContentsMargins(26 + 18 * r.depth, 5, 8, 5);
            const bool selected = _editor->_selBook == r.id;
            auto* grip = plainLabel(QStringLiteral("⠿"), cell);
            grip->setObjectName(QStringLiteral("btEditorGrip"));
            auto* icon = new QLabel(cell);
            icon->setPixmap(IconPainter::pixmap(IconFamily::compact, QStringLiteral("book"), selected ? kEdAccent : kEdGrey, 16));
            line->addWidget(grip, 0, Qt::AlignTop);
            line->addWidget(icon, 0, Qt::AlignTop);
            auto* column = new QVBoxLayout;
            column->setSpacing(3);
            auto* top = new QHBoxLayout;
            top->addWidget(btTitleLines(*r.book, selected, 13, false, cell), 1);
            if (edIsUserBook(*r.book)) {
                auto* badge = plainLabel(btText(QStringLiteral("내가 추가"), QStringLiteral("Added by me")), cell);
                badge->setObjectName(QStringLiteral("btEditorUserBadge"));
                badge->setStyleSheet(QStringLiteral("QLabel{background:#FFF3E0;color:#E65100;border-radius:6px;padding:0 5px;}"));
                top->addWidget(badge, 0, Qt::AlignTop);
            }
            column->addLayout(top);
            if (QWidget* chips = btTagWrap(r.id, cell)) column->addWidget(chips);
            line->addLayout(column, 1);
            // findChildren goes through nested widgets as well, so title lines and tag chips also
            // let the mouse through. This has to run after the last child is added.
            for (QWidget* w : cell->findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        if (r.unsorted)
            for (QWidget* w : cell->findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
        return cell;
    }
    // Rough heights by kind of row, in pixels. A book with tags gets 20 more than one without,
    // because createCell adds a line of chips under its title; keep these in step with the layouts
    // there.
    int estimateHeight(const QModelIndex& index, int) const override {
        const BtTreeRow& r = _editor->_rows[index.row()];
        if (r.unsorted) return 48;
        if (r.isFolder) return 34;
        return BookTreeStore::instance().tagsOf(r.id).isEmpty() ? 38 : 58;
    }

  private:
    BtEditor* _editor;
};

// ---- the panel ----

BtEditor::BtEditor(QList<SrBook> books, BtTitleOf titleOf, BtEditorHooks hooks, QWidget* parent)
    : QWidget(parent), _list(std::move(books)), _titleOf(std::move(titleOf)), _hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("btEditor"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    _model = std::make_unique<BtTreeRowModel>(_rows);
    _cells = std::make_unique<Cells>(this);
    // The value field is created once and moved from one tag panel to the next, so half-typed text
    // survives a rebuild. It stays hidden until a book is selected.
    _value = new QLineEdit(this);
    _value->setObjectName(QStringLiteral("btTagValue"));
    _value->setPlaceholderText(btText(QStringLiteral("값"), QStringLiteral("Value")));
    _value->hide();
    // Enter tags whatever book and type are selected at that moment, not those from when the field
    // was made. With either missing the key does nothing.
    connect(_value, &QLineEdit::returnPressed, this, [this] {
        if (_selBook && _selType) _addTag(*_selBook, *_selType);
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 12, 10, 10);
    auto* icon = new QLabel(this);
    icon->setPixmap(IconPainter::pixmap(IconFamily::compact, QStringLiteral("folder_stack"), kEdAccent, 22));
    auto* titles = new QVBoxLayout;
    auto* title = plainLabel(btText(QStringLiteral("책 정리"), QStringLiteral("Organize books")), this);
    QFont tf = title->font();
    tf.setPixelSize(17);
    tf.setBold(true);
    title->setFont(tf);
    auto* hint = new ElidedLabel(btText(QStringLiteral("책·폴더를 끌어 폴더 위에 놓으면 옮겨지고, 책 위에 놓으면 그 앞으로 갑니다 · 다른 기기에는 동기화로 전달(책 자료는 바뀌지 않음)"),
                                        QStringLiteral("Drag books or folders onto a folder to move them, onto a book to place before it · synced to other devices (book data is not changed)")),
                                 2, this);
    hint->setObjectName(QStringLiteral("btEditorHint"));
    QPalette grey = hint->palette();
    grey.setColor(QPalette::WindowText, kEdGrey);
    hint->setPalette(grey);
    titles->addWidget(title);
    titles->addWidget(hint);
    auto* closeButton = edToolButton(QStringLiteral("btEditorClose"), QStringLiteral("✕"), btText(QStringLiteral("닫기"), QStringLiteral("Close")), this);
    connect(closeButton, &QToolButton::clicked, this, &BtEditor::close);
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(titles, 1);
    top->addWidget(closeButton, 0, Qt::AlignTop);
    column->addLayout(top);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    auto* left = new QVBoxLayout;
    _toolbarBox = new QWidget(this);
    // Constructing the layout with the box as parent installs it there, so it needs no variable
    // and is reached through layout() afterwards.
    new QVBoxLayout(_toolbarBox);
    _toolbarBox->layout()->setContentsMargins(0, 0, 0, 0);
    left->addWidget(_toolbarBox);
    _view = new ParagraphListView(this);
    _view->setObjectName(QStringLiteral("btEditorTree"));
    _view->setFrameShape(QFrame::NoFrame);
    _view->setCellFactory(_cells.get());
    _view->setModel(_model.get());
    left->addWidget(_view, 1);
    body->addLayout(left, 1);
    auto* split = new QFrame(this);
    split->setFrameShape(QFrame::VLine);
    split->setFixedWidth(1);
    body->addWidget(split);
    _tagScroll = new QScrollArea(this);
    _tagScroll->setObjectName(QStringLiteral("btTagScroll"));
    _tagScroll->setFrameShape(QFrame::NoFrame);
    _tagScroll->setWidgetResizable(true);
    _tagScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->addWidget(_tagScroll);
    column->addLayout(body, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 8, 12, 10);
    bottom->addStretch(1);
    auto* done = new QPushButton(btText(QStringLiteral("완료"), QStringLiteral("Done")), this);
    done->setObjectName(QStringLiteral("btEditorDone"));
    connect(done, &QPushButton::clicked, this, &BtEditor::close);
    bottom->addWidget(done);
    column->addLayout(bottom);

    // Most edits in this class just change the store and leave the redraw to this connection, so
    // changes made elsewhere show up in the same way.
    connect(&BookTreeStore::instance(), &BookTreeStore::changed, this, &BtEditor::_onStore);
    rebuild();
}

// The view is deleted by hand because members are destroyed before QWidget deletes its children.
// Left to the base class, the view would outlive the model and cell factory it points to. _endDrag
// comes first, since the drag card belongs to the window and would otherwise stay on screen.
BtEditor::~BtEditor() {
    _endDrag();
    delete _view;
    _view = nullptr;
}

void BtEditor::_onStore() {
    if (_closed) return;
    // A selected folder may be the one that was just removed, and its id must be dropped before
    // the toolbar and rows are built from it. A selected book needs no such step, as
    // _buildTagPanel copes with an id it cannot find.
    if (_selFolder && !BookTreeStore::instance().folder(*_selFolder)) _selFolder.reset();
    rebuild();
}

// Recomputes the rows from the store, the book list and the collapsed set, then refreshes
// everything that depends on them. It replaces row cells, the toolbar and the tag panel, so code
// running inside a signal or event of one of those should queue the call when it can.
void BtEditor::rebuild() {
    if (_closed) return;
    _rows = btTreeRows(BookTreeStore::instance(), _list, {}, _collapsed, BtTreeStyle::editor, _unsortedName());
    // Both numbers index the previous rows. Kept across the change, they could mark or select a
    // different item that now has the same position.
    _hover = -1;
    _pressRow = -1;
    _model->reset();
    _buildToolbar();
    _buildTagPanel();
    if (const QWidget* w = window()) {
        // The tag panel's width follows the window's.
        _tagScroll->setFixedWidth(std::min(360, int(w->width() * 0.38)));
    }
}

// Folder and book selection exclude each other: each setter clears the other, and the toolbar and
// _moveBy rely on at most one being set.
void BtEditor::selectFolder(const QString& id) {
    _selFolder = id;
    _selBook.reset();
    rebuild();
}

void BtEditor::selectBook(const QString& uid) {
    _selBook = uid;
    _selFolder.reset();
    rebuild();
}

void BtEditor::toggleFolder(const QString& id) {
    // remove returns false when the id was not in the set, so one line serves both directions: a
    // collapsed folder opens and an open one is added.
    if (!_collapsed.remove(id)) _collapsed.insert(id);
    rebuild();
}

// Ends the editor once; further calls return at the flag. The flag is set and the store
// disconnected before the flush, so no store signal can rebuild an editor that is closing.
void BtEditor::close() {
    if (_closed) return;
    _closed = true;
    _endDrag();
    disconnect(&BookTreeStore::instance(), &BookTreeStore::changed, this, &BtEditor::_onStore);
    if (_value) {
        _value->setParent(nullptr);
        delete _value;
    }
    // The flush is not awaited here. showBookTreeEditor awaits another one after the drawer has
    // its result and before it opens the library.
    BookTreeStore::instance().flush();
    // The result given to the drawer tells showBookTreeEditor whether to open the library next. If
    // no overlay surrounds the editor, finishFrom reports false and the widget just hides.
    if (!ModalOverlay::finishFrom(this, _addRequested)) hide();
}

// Makes a new toolbar for the current selection and swaps it in. Which buttons exist or are
// enabled is decided here alone, so a selection change without a rebuild would leave them stale.
void BtEditor::_buildToolbar() {
    const BookTreeStore& store = BookTreeStore::instance();
    auto* bar = new QWidget(_toolbarBox);
    bar->setObjectName(QStringLiteral("btEditorToolbar"));
    auto* flow = new FlowLayout(bar, 4, 4);
    flow->setContentsMargins(10, 6, 10, 6);
    auto* newFolder = edTextButton(QStringLiteral("btNewFolder"), btText(QStringLiteral("새 폴더"), QStringLiteral("New folder")), bar);
    connect(newFolder, &QPushButton::clicked, this, [this] { _newFolder(QString()); });
    flow->addWidget(newFolder);
    auto* add = edTextButton(QStringLiteral("btAddFromLibrary"), btText(QStringLiteral("서재에서 책 가져오기"), QStringLiteral("Add from library")), bar);
    // _addFromLibrary closes the whole editor, this button included, so it is queued until the
    // click has been handled.
    connect(add, &QPushButton::clicked, this, [this] { QMetaObject::invokeMethod(this, &BtEditor::_addFromLibrary, Qt::QueuedConnection); });
    flow->addWidget(add);
    if (std::any_of(_list.cbegin(), _list.cend(), edIsUserBook)) {
        auto* exp = edTextButton(QStringLiteral("btExport"), btText(QStringLiteral("내가 추가한 책 내보내기"), QStringLiteral("Export my added books")), bar);
        connect(exp, &QPushButton::clicked, this, [this] { _export(); });
        flow->addWidget(exp);
    }
    auto* sub = edTextButton(QStringLiteral("btSubfolder"), btText(QStringLiteral("하위 폴더"), QStringLiteral("Subfolder")), bar);
    sub->setEnabled(_selFolder.has_value());
    connect(sub, &QPushButton::clicked, this, [this] {
        if (_selFolder) _newFolder(*_selFolder);
    });
    flow->addWidget(sub);
    auto* edit = edToolButton(QStringLiteral("btEdit"), QStringLiteral("✎"),
                            _selBook ? btText(QStringLiteral("책 제목 고치기"), QStringLiteral("Edit book title"))
                                     : btText(QStringLiteral("이름 바꾸기"), QStringLiteral("Rename")),
                            bar);
    edit->setEnabled(_selFolder || _selBook);
    connect(edit, &QToolButton::clicked, this, [this] {
        // The same button renames a folder or edits a book title. The selection is read again at
        // the click, and the tooltip was chosen above by the same test.
        if (_selBook)
            _editTitle(*_selBook);
        else if (_selFolder)
            _rename(*_selFolder);
    });
    flow->addWidget(edit);
    auto* del = edToolButton(QStringLiteral("btDelete"), QStringLiteral("🗑"), btText(QStringLiteral("폴더 지우기"), QStringLiteral("Delete folder")), bar);
    del->setEnabled(_selFolder.has_value());
    connect(del, &QToolButton::clicked, this, [this] {
        if (_selFolder) _delete(*_selFolder);
    });
    flow->addWidget(del);
    // Folders can be moved up or down at any level, books just inside a folder. A book that is in
    // no folder leaves both arrows disabled.
    const bool movable = _selFolder || (_selBook && !store.folderOf(*_selBook).isEmpty());
    auto* up = edToolButton(QStringLiteral("btUp"), QStringLiteral("↑"), btText(QStringLiteral("위로"), QStringLiteral("Move up")), bar);
    auto* down = edToolButton(QStringLiteral("btDown"), QStringLiteral("↓"), btText(QStringLiteral("아래로"), QStringLiteral("Move down")), bar);
    up->setEnabled(movable);
    down->setEnabled(movable);
    connect(up, &QToolButton::clicked, this, [this] { _moveBy(-1); });
    connect(down, &QToolButton::clicked, this, [this] { _moveBy(1); });
    flow->addWidget(up);
    flow->addWidget(down);
    if (_toolbar) {
        _toolbarBox->layout()->removeWidget(_toolbar);
        // The old bar may hold the button whose click led here, for example an arrow that changed
        // the store. It is hidden at once so two bars never show together, but deleted later,
        // after that click has returned.
        _toolbar->hide();
        _toolbar->deleteLater();
    }
    _toolbarBox->layout()->addWidget(bar);
    _toolbar = bar;
}

// Moves the selected item among its neighbours, with -1 for up and 1 for down. The folder test is
// repeated here for books, and no rebuild is called because the store's change signal brings one.
void BtEditor::_moveBy(int step) {
    BookTreeStore& store = BookTreeStore::instance();
    if (_selFolder)
        store.moveFolderBy(*_selFolder, step);
    else if (_selBook && !store.folderOf(*_selBook).isEmpty())
        store.moveBookBy(*_selBook, step, _list);
}

void BtEditor::_snack(const QString& text) {
    TimedSnackBarOptions options;
    options.duration = std::chrono::seconds(2);
    if (SnackBarHost::of(this) || window()) SnackBarHost::showMessage(this, text, options);
}

// The parent id is taken by value: the coroutine outlives the call, while the selection it came
// from can change during the dialog. An empty id makes a top-level folder.
QCoro::Task<> BtEditor::_newFolder(QString parentId) {
    QPointer<BtEditor> self = this;
    const QString title = parentId.isEmpty() ? btText(QStringLiteral("새 폴더"), QStringLiteral("New folder"))
                                             : btText(QStringLiteral("새 하위 폴더"), QStringLiteral("New subfolder"));
    const std::optional<QString> name = co_await _btAsk(this, title, btText(QStringLiteral("폴더 이름"), QStringLiteral("Folder name")));
    // The editor may have been destroyed or closed while the dialog was open, so it is checked
    // before any member is touched. No name means the user gave no answer.
    if (!self || !name || self->_closed) co_return;
    // A collapsed parent is opened first, otherwise the new folder would be selected but not
    // visible in the tree.
    self->_collapsed.remove(parentId);
    const QString id = BookTreeStore::instance().addFolder(*name, parentId);
    self->selectFolder(id);
}

QCoro::Task<> BtEditor::_rename(QString folderId) {
    const BtFolder* f = BookTreeStore::instance().folder(folderId);
    if (!f) co_return;
    QPointer<BtEditor> self = this;
    const std::optional<QString> name =
        co_await _btAsk(this, btText(QStringLiteral("폴더 이름 바꾸기"), QStringLiteral("Rename folder")), QString(), f->name);
    if (!self || !name) co_return;
    // The folder is looked up again because it can disappear while the dialog waits. The pointer
    // from before the wait must not be used after it.
    if (!BookTreeStore::instance().folder(folderId)) co_return;
    BookTreeStore::instance().renameFolder(folderId, *name);
}

// Asks first, then deletes the folder. The question is built before the wait from a copy of the
// name, since the folder pointer may not outlast it.
QCoro::Task<> BtEditor::_delete(QString folderId) {
    const BtFolder* f = BookTreeStore::instance().folder(folderId);
    if (!f) co_return;
    const QString name = f->name;
    const QString question =
        L10nService::instance().uiLanguage() == u"ko"
            ? QStringLiteral("\"") + name + QStringLiteral("\" 폴더를 지울까요?\n안의 책과 하위 폴더는 한 단계 위로 옮겨집니다(책은 지워지지 않음).")
            : L10nService::instance().tF(QStringLiteral("Delete the folder \"{0}\"?\nIts books and subfolders move up one level (no book is deleted)."), {name});
    QPointer<BtEditor> self = this;
    const QVariant answer = co_await ModalOverlay::open(
        this, edConfirmContent(btText(QStringLiteral("폴더 지우기"), QStringLiteral("Delete folder")), question,
                             btText(QStringLiteral("지우기"), QStringLiteral("Delete"))));
    if (!self || answer != QVariant(true)) co_return;
    if (!BookTreeStore::instance().folder(folderId)) co_return;
    // The selection is cleared before the delete, so a rebuild set off by the store no longer sees
    // the id of the removed folder.
    self->_selFolder.reset();
    BookTreeStore::instance().deleteFolder(folderId);
    self->rebuild();
}

QCoro::Task<> BtEditor::_editTitle(QString uid) {
    const auto it = std::find_if(_list.cbegin(), _list.cend(), [&](const SrBook& b) { return b.bookUid == uid; });
    if (it == _list.cend()) co_return;
    // A copy, because the iterator points into the editor's list and the editor may be gone when
    // the dialog returns.
    const SrBook book = *it;
    BookTreeStore& store = BookTreeStore::instance();
    // The reset button is offered only if the store already holds a changed title for this book.
    QWidget* content = edTitleContent(store.titlePair(book), store.hasTitle(uid));
    auto* ko = content->findChild<QLineEdit*>(QStringLiteral("btTitleKo"));
    auto* en = content->findChild<QLineEdit*>(QStringLiteral("btTitleEn"));
    // The fields go with the dialog; their texts are kept as they change.
    auto typed = std::make_shared<std::pair<QString, QString>>(ko->text(), en->text());
    QObject::connect(ko, &QLineEdit::textChanged, ko, [typed](const QString& t) { typed->first = t; });
    QObject::connect(en, &QLineEdit::textChanged, en, [typed](const QString& t) { typed->second = t; });
    QPointer<BtEditor> self = this;
    const QVariant answer = co_await ModalOverlay::open(this, content);
    // An invalid answer means the dialog was closed without any of its buttons. Cancel gives 0
    // instead, which matches neither branch below and ends in the same rebuild.
    if (!answer.isValid()) {
        if (self) self->rebuild();
        co_return;
    }
    try {
        if (answer.toInt() == 1) {
            const auto [koText, enText] = *typed;
            store.setTitle(uid, koText, enText);
            // For a book the user added, the title is also written to the book's own record,
            // trimmed. This goes through the hook when the editor still exists and has one, and
            // otherwise straight to the local database.
            if (edIsUserBook(book)) {
                if (self && self->_hooks.renameUserBook)
                    co_await self->_hooks.renameUserBook(book, koText.trimmed(), enText.trimmed());
                else
                    SrUserStore::rename(database(), uid, koText.trimmed(), enText.trimmed());
            }
        } else if (answer.toInt() == 2) {
            // Two empty titles remove the override, and the book's own title shows again.
            store.setTitle(uid, QString(), QString());
        }
    } catch (const std::exception& e) {
        if (self) self->_snack(SnackBarHost::messageFor(e));
    }
    if (self) self->rebuild();
}

// Exports the user's books through the hook if there is one, else through the default exporter,
// then reports the outcome in a short message.
QCoro::Task<> BtEditor::_export() {
    QPointer<BtEditor> self = this;
    try {
        // Two awaits in one conditional expression are miscompiled by GCC 12.
        QStringList paths;
        if (_hooks.exportBooks)
            paths = co_await _hooks.exportBooks();
        else
            paths = co_await srUserExport();
        if (!self) co_return;
        // The message gives the number of paths and just the first of them: three files a, b and c
        // give "Exported: 3 · a". The path part stays blank when the list is empty.
        QString text = btText(QStringLiteral("내보냄"), QStringLiteral("Exported")) + QStringLiteral(": ") +
                       QString::number(paths.size()) + QStringLiteral(" · ") + (paths.isEmpty() ? QString() : paths.first());
        self->_snack(text);
    } catch (const std::exception& e) {
        if (self) self->_snack(SnackBarHost::messageFor(e));
    }
}

// The library is not opened from here. The flag travels out as the drawer's result, so the add
// dialog starts after the drawer has closed and the store was flushed.
void BtEditor::_addFromLibrary() {
    _addRequested = true;
    close();
}

// ---- the tag panel ----

void BtEditor::_buildTagPanel() {
    const BookTreeStore& store = BookTreeStore::instance();
    const QStringList types = store.allTypes();
    // Keeps the chosen type as long as it still exists and otherwise falls back to the first one.
    // With no types at all it is empty, which disables the add button and leaves out the
    // suggestions.
    if (!_selType || !types.contains(*_selType)) _selType = types.isEmpty() ? std::nullopt : std::optional<QString>(types.first());
    if (_value) {
        // The field is taken out of the old panel before that panel is deleted, or it would be
        // destroyed along with it. It moves into the new panel further down when a book is
        // selected.
        _value->setParent(this);
        _value->hide();
    }
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("btTagPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(8);
    const auto it = _selBook ? std::find_if(_list.cbegin(), _list.cend(), [&](const SrBook& b) { return b.bookUid == *_selBook; })
                             : _list.cend();
    if (it == _list.cend()) {
        auto* hint = plainLabel(btText(QStringLiteral("왼쪽에서 책을 고르면 태그를 붙일 수 있습니다."), QStringLiteral("Select a book on the left to edit its tags.")), panel);
        hint->setObjectName(QStringLiteral("btTagHint"));
        hint->setWordWrap(true);
        column->addWidget(hint);
    } else {
        const SrBook book = *it;
        auto* title = plainLabel(_titleOf ? _titleOf(book) : book.titleEn, panel);
        title->setObjectName(QStringLiteral("btTagBookTitle"));
        title->setWordWrap(true);
        QFont f = title->font();
        f.setBold(true);
        btPaintLabel(title, f, kEdAccent);
        column->addWidget(title);
        const QList<BtTag>& tags = store.tagsOf(book.bookUid);
        if (tags.isEmpty()) {
            auto* none = plainLabel(btText(QStringLiteral("태그 없음"), QStringLiteral("No tags")), panel);
            none->setObjectName(QStringLiteral("btTagNone"));
            column->addWidget(none);
        } else {
            auto* wrap = new QWidget(panel);
            auto* flow = new FlowLayout(wrap, 4, 4);
            flow->setContentsMargins(0, 0, 0, 0);
            for (const BtTag& t : tags) {
                auto* chip = new QToolButton(wrap);
                chip->setObjectName(QStringLiteral("btTagChip"));
                QString text = btTagText(t) + QStringLiteral("  ✕");
                // Qt reads a single ampersand in button text as a shortcut mark and hides it, so
                // each is doubled: "Q&A" is set as "Q&&A" and appears as "Q&A".
                chip->setText(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
                chip->setToolTip(btText(QStringLiteral("지우기"), QStringLiteral("Delete")));
                const QColor c = btTypeColor(t.type);
                chip->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:%2;border-radius:9px;padding:1px 7px;}")
                                        .arg(c.name(), QColor(c.red(), c.green(), c.blue(), 36).name(QColor::HexArgb)));
                const QString uid = book.bookUid;
                // Removing the tag rebuilds this panel and so replaces the clicked chip. The call
                // is queued on the store, with copies of the id and tag, so it depends on neither
                // the chip nor the editor.
                connect(chip, &QToolButton::clicked, this, [uid, t] {
                    QMetaObject::invokeMethod(&BookTreeStore::instance(), [uid, t] { BookTreeStore::instance().removeTag(uid, t); }, Qt::QueuedConnection);
                });
                flow->addWidget(chip);
            }
            column->addWidget(wrap);
        }
        auto* entry = new QHBoxLayout;
        auto* typeBox = new QComboBox(panel);
        typeBox->setObjectName(QStringLiteral("btTagType"));
        for (const QString& t : types) typeBox->addItem(btTypeLabel(t), t);
        // The last entry is an action, not a type. It carries a marker value as its data, which
        // _pickType recognises and answers with the naming dialog.
        typeBox->addItem(btText(QStringLiteral("새 종류…"), QStringLiteral("New type…")), kBtNewTypeEntry);
        typeBox->setCurrentIndex(_selType ? int(types.indexOf(*_selType)) : -1);
        // activated fires when the user picks an entry, not when the index is set from code as
        // above, so building the panel cannot start _pickType by itself.
        connect(typeBox, &QComboBox::activated, this, [this, typeBox](int index) {
            const QString choice = typeBox->itemData(index).toString();
            QMetaObject::invokeMethod(this, [this, choice] { _pickType(choice); }, Qt::QueuedConnection);
        });
        entry->addWidget(typeBox);
        _value->setParent(panel);
        _value->show();
        entry->addWidget(_value, 1);
        auto* add = edToolButton(QStringLiteral("btTagAdd"), QStringLiteral("+"), btText(QStringLiteral("태그 붙이기"), QStringLiteral("Add tag")), panel);
        add->setEnabled(_selType.has_value());
        const QString uid = book.bookUid;
        connect(add, &QToolButton::clicked, this, [this, uid] {
            if (_selType) _addTag(uid, *_selType);
        });
        entry->addWidget(add);
        column->addLayout(entry);
        if (_selType) {
            // Gathers suggestions: values of the chosen type used on any book, without those this
            // book already has and without repeats. If this book has A and others have A, B and B,
            // just B is offered.
            QSet<QString> have;
            for (const BtTag& t : tags)
                if (t.type == *_selType) have.insert(t.value);
            QSet<QString> seen;
            QStringList values;
            for (const auto& [other, list] : store.tags())
                for (const BtTag& t : list)
                    if (t.type == *_selType && !have.contains(t.value) && !seen.contains(t.value)) {
                        seen.insert(t.value);
                        values.append(t.value);
                    }
            std::sort(values.begin(), values.end());
            if (!values.isEmpty()) {
                auto* wrap = new QWidget(panel);
                wrap->setObjectName(QStringLiteral("btTagSuggestions"));
                auto* flow = new FlowLayout(wrap, 4, 4);
                flow->setContentsMargins(0, 0, 0, 0);
                const QString type = *_selType;
                for (const QString& v : values) {
                    auto* s = new QToolButton(wrap);
                    s->setObjectName(QStringLiteral("btTagSuggestion"));
                    QString text = QStringLiteral("+ ") + v;
                    s->setText(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
                    // The raw value is kept beside the label, because the label has a plus sign in
                    // front and doubled ampersands. The click handler also uses the raw value.
                    s->setProperty("tagValue", v);
                    connect(s, &QToolButton::clicked, this, [this, uid, type, v] {
                        // Queued for the same reason as the chips: adding the tag rebuilds the
                        // panel that holds this button. Id, type and value are copied, so the call
                        // is unaffected by a later change of selection.
                        QMetaObject::invokeMethod(this, [this, uid, type, v] { _addTag(uid, type, v); }, Qt::QueuedConnection);
                    });
                    flow->addWidget(s);
                }
                column->addWidget(wrap);
            }
        }
    }
    auto* divider = new QFrame(panel);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);
    auto* head = new QHBoxLayout;
    auto* heading = plainLabel(btText(QStringLiteral("태그 종류"), QStringLiteral("Tag types")), panel);
    QFont hf = heading->font();
    hf.setBold(true);
    heading->setFont(hf);
    auto* newType = edToolButton(QStringLiteral("btTagNewType"), QStringLiteral("+"), btText(QStringLiteral("새 태그 종류"), QStringLiteral("New tag type")), panel);
    connect(newType, &QToolButton::clicked, this, [this] { _pickType(kBtNewTypeEntry); });
    head->addWidget(heading, 1);
    head->addWidget(newType);
    column->addLayout(head);
    for (const QString& t : types) {
        auto* row = new QWidget(panel);
        row->setObjectName(QStringLiteral("btTagTypeRow"));
        row->setProperty("tagType", t);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel(row);
        icon->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("label"), btTypeColor(t), 16));
        auto* name = plainLabel(btTypeLabel(t), row);
        name->setObjectName(QStringLiteral("btTagTypeName"));
        btPaintLabel(name, name->font(), btTypeColor(t));
        auto* rename = edToolButton(QStringLiteral("btTagTypeRename"), QStringLiteral("✎"), btText(QStringLiteral("이름 바꾸기"), QStringLiteral("Rename")), row);
        connect(rename, &QToolButton::clicked, this, [this, t] { _renameType(t); });
        // A type still attached to a book cannot be deleted here; the button is disabled and its
        // tooltip says why.
        const bool used = store.typeInUse(t);
        auto* del = edToolButton(QStringLiteral("btTagTypeDelete"), QStringLiteral("✕"),
                               used ? btText(QStringLiteral("쓰는 중이라 지울 수 없음"), QStringLiteral("In use — cannot delete"))
                                    : btText(QStringLiteral("지우기"), QStringLiteral("Delete")),
                               row);
        del->setEnabled(!used);
        connect(del, &QToolButton::clicked, this, [t] {
            QMetaObject::invokeMethod(&BookTreeStore::instance(), [t] { BookTreeStore::instance().deleteType(t); }, Qt::QueuedConnection);
        });
        line->addWidget(icon);
        line->addWidget(name, 1);
        line->addWidget(rename);
        line->addWidget(del);
        column->addWidget(row);
    }
    column->addStretch(1);
    // setWidget deletes a widget the scroll area still owns on the spot. Taking the old panel out
    // first allows a delayed delete, so a handler still running in one of its buttons can finish.
    if (QWidget* old = _tagScroll->takeWidget()) old->deleteLater();
    _tagScroll->setWidget(panel);
    _tags = panel;
}

// Selects an existing type at once, or asks for a new name when given the marker entry. It is
// reached from both the type box and the plus button beside the type list.
QCoro::Task<> BtEditor::_pickType(QString choice) {
    if (choice != kBtNewTypeEntry) {
        _selType = choice;
        rebuild();
        co_return;
    }
    QPointer<BtEditor> self = this;
    const std::optional<QString> name =
        co_await _btAsk(this, btText(QStringLiteral("새 태그 종류"), QStringLiteral("New tag type")), btText(QStringLiteral("예: 저자"), QStringLiteral("e.g. Author")));
    if (!self) co_return;
    if (!name) {
        // Without a name the box would keep showing the "New type…" entry, so the rebuild puts it
        // back to the type that is really selected.
        self->rebuild();
        co_return;
    }
    BookTreeStore& store = BookTreeStore::instance();
    // The new type is selected before it is added: the rebuild that follows the store's change
    // then finds it in the list and keeps it. If the name already exists nothing is added, so the
    // rebuild is called directly.
    self->_selType = *name;
    if (!store.allTypes().contains(*name))
        store.addType(*name);
    else
        self->rebuild();
}

// Without a value the text comes from the field, which is then cleared; a suggestion passes its
// value and leaves half-typed text alone. Blank input is ignored after trimming.
void BtEditor::_addTag(const QString& uid, const QString& type, std::optional<QString> value) {
    const bool fromField = !value;
    const QString text = (fromField ? (_value ? _value->text() : QString()) : *value).trimmed();
    if (text.isEmpty()) return;
    if (fromField && _value) _value->clear();
    BookTreeStore::instance().addTag(uid, type, text);
}

QCoro::Task<> BtEditor::_renameType(QString type) {
    const QString label = btTypeLabel(type);
    QPointer<BtEditor> self = this;
    const std::optional<QString> answer =
        co_await _btAsk(this, btText(QStringLiteral("태그 종류 이름 바꾸기"), QStringLiteral("Rename tag type")), QString(), label);
    // The answer is compared with the label shown in the dialog, not with the stored type, so
    // confirming it unchanged does nothing.
    if (!self || !answer || *answer == label) co_return;
    // The store refuses a name that is already taken, and the user is told so while the type keeps
    // its old name.
    if (!BookTreeStore::instance().renameType(type, *answer)) {
        self->_snack(btText(QStringLiteral("같은 이름의 종류가 이미 있습니다"), QStringLiteral("A tag type with that name already exists")));
        co_return;
    }
    if (self->_selType == type) {
        self->_selType = *answer;
        self->rebuild();
    }
}

// ---- drags ----

int BtEditor::_rowAtGlobal(QPoint global) const {
    QWidget* viewport = _view->viewport();
    const QPoint local = viewport->mapFromGlobal(global);
    if (!viewport->rect().contains(local)) return -1;
    return _view->rowAt(local.y());
}

// Records the press without acting on it; _moveTo may turn it into a drag and _release otherwise
// treats it as a click. The position inside the row is kept so the drag card can hang from the
// same point.
void BtEditor::_press(int row, QPoint global, QPoint inRow) {
    _pressRow = row;
    _pressGlobal = global;
    _grab = inRow;
}

// Starts a drag once the pointer has gone far enough, then moves the card and updates the drop
// mark. Without a valid pressed row it does nothing.
void BtEditor::_moveTo(QPoint global) {
    if (_pressRow < 0 || _pressRow >= _rows.size()) return;
    if (!_drag) {
        // Distance is the sum of both axes. With a threshold of 10, moving 6 across and 3 down is
        // 9 and still a click, while 6 and 4 starts the drag.
        if ((global - _pressGlobal).manhattanLength() < QApplication::startDragDistance()) return;
        const BtTreeRow& r = _rows[_pressRow];
        if (r.unsorted) {
            // The unsorted row can't be dragged. Clearing the pressed row also makes the rest of
            // this movement and the release do nothing.
            _pressRow = -1;
            return;
        }
        _drag = _BtDrag{r.isFolder, r.id};
        if (QWidget* cell = _view->cellWidget(_pressRow)) {
            auto* fade = new QGraphicsOpacityEffect(cell);
            fade->setOpacity(kEdDragOpacity);
            cell->setGraphicsEffect(fade);
            _faded = cell;
        }
        QWidget* top = window();
        // The card belongs to the window rather than the list, so it can follow the pointer beyond
        // the list's edges. It lets the mouse through and is removed by _endDrag.
        auto* card = new QFrame(top);
        card->setObjectName(QStringLiteral("btDragCard"));
        card->setAttribute(Qt::WA_TransparentForMouseEvents);
        card->setStyleSheet(QStringLiteral("#btDragCard{background:white;border:1px solid #B0BEC5;border-radius:8px;}"));
        auto* line = new QHBoxLayout(card);
        line->setContentsMargins(8, 5, 10, 5);
        auto* icon = new QLabel(card);
        icon->setPixmap(IconPainter::pixmap(IconFamily::compact, r.isFolder ? QStringLiteral("folder") : QStringLiteral("book"), kEdAccent, 16));
        QString text = r.isFolder ? r.name : (_titleOf ? _titleOf(*r.book) : r.book->titleEn);
        auto* label = new ElidedLabel(btShownName(text), 1, card);
        label->setTextFormat(Qt::PlainText);
        // The label asks for its text width plus 2, at most 212: a text 100 wide gets 102, and a
        // longer one is cut with an ellipsis instead of widening the card.
        label->setMinimumWidth(std::min(kEdCardMaxWidth - 48, label->fontMetrics().horizontalAdvance(text) + 2));
        line->addWidget(icon);
        line->addWidget(label, 1);
        card->setMaximumWidth(kEdCardMaxWidth);
        card->resize(std::min(kEdCardMaxWidth, card->sizeHint().width()), card->sizeHint().height());
        card->show();
        card->raise();
        _card = card;
    }
    // Subtracting the grab point keeps the card under the pointer where the row was held. With a
    // grab at 30,10 and the pointer at 400,300 in the window, the card goes to 370,290.
    if (_card) _card->move(_card->parentWidget()->mapFromGlobal(global) - _grab);
    const int row = _rowAtGlobal(global);
    // A row that would refuse the item counts as no row, so it gets no mark.
    const int hover = row >= 0 && btDropAccepted(BookTreeStore::instance(), *_drag, _rows[row]) ? row : -1;
    // Repaints just the row that lost the mark and the one that gained it, and only when the
    // target changes, since moves arrive far more often than that.
    if (hover != _hover) {
        const int was = _hover;
        _hover = hover;
        if (QWidget* c = was >= 0 ? _view->cellWidget(was) : nullptr) c->update();
        if (QWidget* c = hover >= 0 ? _view->cellWidget(hover) : nullptr) c->update();
    }
}

// Ends a press. Without a drag it selects the pressed row; with one it works out the target,
// clears the drag visuals and queues the drop.
void BtEditor::_release(QPoint global) {
    const int pressed = _pressRow;
    _pressRow = -1;
    if (!_drag) {
        // A click: select the row.
        if (pressed < 0 || pressed >= _rows.size()) return;
        // Copied, because the queued call runs after this method has returned and the rows may
        // have been replaced by then. Selecting is queued since it rebuilds the cell now handling
        // the release.
        const BtTreeRow r = _rows[pressed];
        if (r.unsorted) return;
        QMetaObject::invokeMethod(this, [this, r] { r.isFolder ? selectFolder(r.id) : selectBook(r.id); }, Qt::QueuedConnection);
        return;
    }
    // Taken before _endDrag, which clears the stored drag.
    const _BtDrag drag = *_drag;
    const int row = _rowAtGlobal(global);
    _endDrag();
    if (row < 0 || row >= _rows.size()) return;
    const BtTreeRow target = _rows[row];
    // Dropped after the release returns: the drop rebuilds the rows, this one's among them.
    QMetaObject::invokeMethod(this, [this, drag, target] {
        const std::optional<QString> open = btDrop(BookTreeStore::instance(), drag, target, _list);
        if (!open) return;
        // Opens the folder that received the item if it was collapsed, so the result is visible.
        // remove is true just in that case, which avoids a needless second rebuild; an empty id
        // means there is no folder to open.
        if (!open->isEmpty() && _collapsed.remove(*open)) rebuild();
    }, Qt::QueuedConnection);
}

// Clears the drag state, the card and the fading. It can be called with no drag in progress, as
// close and the destructor do. The card is hidden at once, as its deletion waits for the event
// loop.
void BtEditor::_endDrag() {
    _drag.reset();
    _hover = -1;
    if (_card) {
        _card->hide();
        _card->deleteLater();
    }
    _card = nullptr;
    // Setting a null effect deletes the opacity effect and shows the row at full strength again.
    if (_faded) _faded->setGraphicsEffect(nullptr);
    _faded = nullptr;
}

// Runs the whole visit: opens the drawer, waits for its result, flushes the store and, if the user
// asked for it, goes on to add a book from the library. It returns without doing anything when
// there is no surface to show the drawer on.
QCoro::Task<> showBookTreeEditor(QWidget* context, QList<SrBook> books, BtTitleOf titleOf, BtEditorHooks hooks) {
    QPointer<QWidget> from = context;
    QWidget* host = SnackBarHost::surfaceFor(context);
    if (!host) co_return;
    // Must be read before the hooks are moved into the editor below, since a moved-from hook can
    // no longer be relied on. Without a hook the standard add dialog is used.
    auto addFromLibrary = hooks.addFromLibrary ? hooks.addFromLibrary : showSrAddBook;
    auto* editor = new BtEditor(std::move(books), std::move(titleOf), std::move(hooks));
    auto* drawer = new EditorDrawer(host, editor);
    const QVariant result = co_await drawer->result();
    // Awaited even when nothing follows, so the caller resumes after the pending tree changes have
    // been flushed.
    co_await BookTreeStore::instance().flush();
    // The widget that opened the editor may be gone by now; the guarded pointer then turns null
    // and the library is not opened. The same check comes before showing an error.
    if (!result.toBool() || !from) co_return;
    try {
        co_await addFromLibrary(from);
    } catch (const std::exception& e) {
        if (from) SnackBarHost::showError(from, e);
    }
}

} // namespace zelvora
