/*
 * Lets the user pick a library book or tick transliterated names in a modal overlay, and writes
 * the choice into the story being edited. Both pickers are a widget over a list model whose
 * `_shown` maps visible rows to places in the full list; typing rebuilds that map, and a click is
 * translated back through it. The widget ends with ModalOverlay::finishFrom, and the coroutine
 * that opened it resumes with that value. The page may be gone by then, so the editing coroutines
 * change the data and start the save first, and rebuild the page if it is still mounted.
 */
#include "ui/research/board/page/research_pickers.h"

#include "services/research/board/research_cards.h"
#include "services/research/board/research_store.h"
#include "services/research/board/translit_names.h"
#include "services/settings/l10n_service.h"
#include "ui/common/plain_label.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/board/page/research_page_state.h"
#include "util/js_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {
namespace {

constexpr QRgb kRsPickAccent = 0xFF4A148C;
// Has to hold both text lines: the 4 px margins above and below leave 38 px for the 14 px and 12
// px fonts.
constexpr int kPickRowHeight = 46;

// The models compare against lower-cased texts, so the query is lowered as well. Trimming makes a
// query of blanks count as empty, which shows every row.
QString pickQuery(const QString& text) { return jsTrimmed(text).toLower(); }

// A row is one line of plain text: line breaks of a stored name or title show as spaces.
QString oneLine(QString text) {
    // Works on the by-value copy, one character for one, so the stored text keeps its line breaks
    // and the length does not change.
    for (QChar& c : text)
        if (isJsLineTerminator(c)) c = u' ';
    return text;
}

// Two lines painted in one pass, so a keystroke over thousands of rows builds no widget; an
// optional tick box in front.
class PickRowDelegate : public QStyledItemDelegate {
  public:
    // `secondRole` is the model role that supplies the lower line, which lets one delegate serve
    // both models. The parent owns the delegate.
    PickRowDelegate(int secondRole, bool checks, QObject* parent)
        : QStyledItemDelegate(parent), _secondRole(secondRole), _checks(checks) {}

    // The height must stay the same for every index, because the list is told that its item sizes
    // are uniform.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kPickRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // One painter draws many rows, so the pen and font set below are undone by the restore at
        // the end.
        painter->save();
        // The option may carry no widget; the application's style then draws the tick box.
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        if (option.state & QStyle::State_MouseOver) painter->fillRect(option.rect, option.palette.alternateBase());
        QRect text = option.rect.adjusted(12, 4, -12, -4);
        if (_checks) {
            QStyleOptionButton box;
            // The box is 18 px high, so starting 9 px above the centre puts it in the middle: in a
            // row from y 0 to 45 the centre is 22 and the box covers 13 to 30.
            box.rect = QRect(text.left(), option.rect.center().y() - 9, 18, 18);
            // The tick is just a picture of the model's CheckStateRole. Nothing toggles here; the
            // picker does that when the row is clicked.
            box.state = QStyle::State_Enabled |
                        (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, view);
            // Moves the left edge and leaves the right one, so the width shrinks by 30 px and the
            // eliding below allows for the box: 18 px of box and 12 px of gap.
            text.setLeft(text.left() + 30);
        }
        const QString first = index.data(Qt::DisplayRole).toString();
        const QString second = index.data(_secondRole).toString();
        QFont main = option.font;
        main.setPixelSize(14);
        if (_checks) main.setWeight(QFont::DemiBold);
        QFont small = option.font;
        small.setPixelSize(12);
        const QFontMetrics mainMetrics(main);
        const QFontMetrics smallMetrics(small);
        // An empty second line takes no height, so a lone first line is centred by itself. With
        // line heights of 17 and 15 in the 38 px, two lines start 3 px down and a single one 10 px
        // down.
        const int total = mainMetrics.height() + (second.isEmpty() ? 0 : smallMetrics.height());
        int y = text.top() + (text.height() - total) / 2;
        painter->setPen(option.palette.color(QPalette::Text));
        painter->setFont(main);
        painter->drawText(QRect(text.left(), y, text.width(), mainMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          mainMetrics.elidedText(first, Qt::ElideRight, text.width()));
        if (!second.isEmpty()) {
            // The second line starts right under the first, so `y` may move only after the first
            // has been drawn.
            y += mainMetrics.height();
            painter->setPen(option.palette.color(QPalette::PlaceholderText));
            painter->setFont(small);
            painter->drawText(QRect(text.left(), y, text.width(), smallMetrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              smallMetrics.elidedText(second, Qt::ElideRight, text.width()));
        }
        painter->restore();
    }

  private:
    int _secondRole;
    bool _checks;
};

QListView* pickList(QAbstractItemModel* model, int secondRole, bool checks, const QString& objectName, QWidget* parent) {
    auto* list = new QListView(parent);
    list->setObjectName(objectName);
    // Every row has the same height, so the view lays out only what it shows.
    list->setUniformItemSizes(true);
    list->setFrameShape(QFrame::NoFrame);
    // Mouse moves must arrive without a pressed button for the hover fill to follow the pointer.
    list->setMouseTracking(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A view does not take ownership of its delegate or its model. The list is made the delegate's
    // parent here; the model belongs to whoever created it, in this code the picker.
    list->setItemDelegate(new PickRowDelegate(secondRole, checks, list));
    list->setModel(model);
    return list;
}

// The zero timer below has the field as its context object, so the call is dropped if the field is
// deleted before the event loop gets to it.
QLineEdit* pickSearch(const QString& hint, const QString& objectName, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setClearButtonEnabled(true);
    field->addAction(IconPainter::icon(IconFamily::line, QStringLiteral("search"), QColor(0xFF7F8C8D), 18), QLineEdit::LeadingPosition);
    // The overlay focuses its panel when it shows; the field takes the focus after that.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    return field;
}

QLabel* pickHeading(const QString& text, const QString& objectName, QWidget* parent) {
    QLabel* heading = plainHeading(text, parent);
    heading->setObjectName(objectName);
    heading->setWordWrap(true);
    return heading;
}

QLabel* pickCentred(const QString& text, const QString& objectName, QWidget* parent) {
    QLabel* label = plainWrappedLabel(text, objectName, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Callers change the story before calling this, and the outcome of the save is not reported to
// them.
void startSave() {
    // Started, not awaited: the page goes on while the board is written.
    (void)researchStore().save();
}

// The parameters are taken by value because the coroutine outlives the call. The picker gets its
// own copy of `books` in the same order, so the index it answers with fits the list kept here.
QCoro::Task<std::optional<Book>> pickBook(QWidget* context, QList<Book> books, bool story) {
    auto* picker = new RsBookPicker(books, story);
    auto opened = ModalOverlay::open(context, picker);
    const QVariant result = co_await std::move(opened);
    // Must come before toInt(): an invalid variant converts to 0, and closing the dialog would
    // then pick the first book.
    if (!result.isValid()) co_return std::nullopt;
    const int at = result.toInt();
    if (at < 0 || at >= books.size()) co_return std::nullopt;
    co_return books.at(at);
}

} // namespace

// `_lowEn` and `_lowKo` run parallel to `_books`: place i means the same book in all three.
// `_shown` starts as 0, 1, 2 and so on, so the whole library is visible before a query is set.
RsBookPickModel::RsBookPickModel(QList<Book> books, QObject* parent) : QAbstractListModel(parent), _books(std::move(books)) {
    _lowEn.reserve(_books.size());
    _lowKo.reserve(_books.size());
    _shown.reserve(_books.size());
    for (int i = 0; i < _books.size(); ++i) {
        _lowEn << _books.at(i).titleEn.toLower();
        _lowKo << _books.at(i).titleKo.toLower();
        _shown << i;
    }
}

// Scans the full list each time, not the previous result, so deleting a character brings rows
// back. If the query matches books 0 and 2 of three, `_shown` is [0, 2], and visible row 1 is
// source row 2.
void RsBookPickModel::setQuery(const QString& query) {
    const QString q = pickQuery(query);
    // The rows are replaced wholesale, so a reset tells the view to drop its old indexes. `_shown`
    // may change only between the two reset calls.
    beginResetModel();
    _shown.clear();
    for (int i = 0; i < _books.size(); ++i)
        if (q.isEmpty() || _lowEn.at(i).contains(q) || _lowKo.at(i).contains(q)) _shown << i;
    endResetModel();
}

// A flat list has no children, so a valid parent has zero rows.
int RsBookPickModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_shown.size()); }

QVariant RsBookPickModel::data(const QModelIndex& index, int role) const {
    // bookAt() does no range check of its own, so a stale row has to be stopped here.
    if (!index.isValid() || index.row() >= _shown.size()) return {};
    const Book& book = bookAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return oneLine(book.titleEn);
    case Qt::ToolTipRole:
        // Keeps the title whole, with its line breaks, since the painted row may be elided.
        return book.titleEn;
    case titleKoRole:
        // A title of blanks is given as empty, so the delegate centres the first line alone and
        // leaves no gap under it.
        return jsTrimmed(book.titleKo).isEmpty() ? QString() : oneLine(book.titleKo);
    default:
        return {};
    }
}

// Going through tick() drops repeats: A, B, A becomes A, B. Names that are not in the shared list
// stay ticked too; they have no row but are still part of ticked().
RsNamePickModel::RsNamePickModel(const QStringList& ticked, QObject* parent) : QAbstractListModel(parent) {
    for (const QString& name : ticked) tick(name);
    reloadNames();
}

void RsNamePickModel::reloadNames() {
    const QStringList& names = TranslitNames::ko();
    const QHash<QString, QString>& en = TranslitNames::enOf();
    // The model keeps its own list, so the places in `_shown` stay right until the next reload
    // even when the shared list grows.
    _names = names;
    _lowName.clear();
    _lowEn.clear();
    _lowName.reserve(names.size());
    _lowEn.reserve(names.size());
    for (const QString& name : names) {
        _lowName << name.toLower();
        // A name without an English form gets an empty string here, which keeps the lists parallel
        // and matches no non-empty query.
        _lowEn << en.value(name).toLower();
    }
    // The old `_shown` holds places in the previous list, so it has to be rebuilt; the stored
    // query keeps the user's search in force.
    setQuery(_query);
}

void RsNamePickModel::setQuery(const QString& query) {
    // Kept as typed so that reloadNames() can apply it again. That call passes `_query` itself,
    // and assigning a QString to itself is harmless.
    _query = query;
    const QString q = pickQuery(query);
    beginResetModel();
    _shown.clear();
    for (int i = 0; i < _names.size(); ++i)
        if (q.isEmpty() || _lowName.at(i).contains(q) || _lowEn.at(i).contains(q)) _shown << i;
    endResetModel();
}

// The set answers lookups quickly and the list keeps the order, so both must change together. No
// signal is emitted here; the caller has to refresh the view.
void RsNamePickModel::tick(const QString& name) {
    if (_tickedSet.contains(name)) return;
    _tickedSet.insert(name);
    _ticked << name;
}

// `row` is a visible row. An unticked name loses its place and goes to the end when ticked again:
// with A, B, C ticked, toggling A twice gives B, C, A.
void RsNamePickModel::toggle(int row) {
    if (row < 0 || row >= _shown.size()) return;
    const QString& name = _names.at(_shown.at(row));
    // remove() is true when the name was in the set, so one call both tests for the tick and
    // clears it.
    if (_tickedSet.remove(name))
        _ticked.removeOne(name);
    else
        tick(name);
    const QModelIndex at = index(row);
    // No row moves, so announcing the one changed cell is enough and the scroll position stays.
    Q_EMIT dataChanged(at, at, {Qt::CheckStateRole});
}

int RsNamePickModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_shown.size()); }

QVariant RsNamePickModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _shown.size()) return {};
    const QString& name = _names.at(_shown.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        return oneLine(name);
    case nameRole:
        // The exact name, line breaks included, where the display text has them replaced by
        // spaces.
        return name;
    case englishRole:
        // Looked up by the exact name, as the one-line form could miss the key.
        return oneLine(TranslitNames::enOf().value(name));
    case Qt::CheckStateRole:
        return _tickedSet.contains(name) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

RsBookPicker::RsBookPicker(QList<Book> books, bool story, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rsBookPicker"));
    L10nService& l = l10n();
    // Read before `books` is moved into the model below, after which its content can't be relied
    // on.
    const bool none = books.isEmpty();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    column->addWidget(pickHeading(l.tr(QStringLiteral("rsPickFromLibrary")), QStringLiteral("rsBookPickerTitle"), this));
    auto* content = new QWidget(this);
    // A fixed size keeps the dialog from jumping as the search changes the number of rows.
    content->setFixedSize(460, 420);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(8);
    _search = pickSearch(l.tr(QStringLiteral("rsTitleSearch")), QStringLiteral("rsBookPickerSearch"), content);
    inner->addWidget(_search);
    _model = new RsBookPickModel(std::move(books), this);
    _list = pickList(_model, RsBookPickModel::titleKoRole, false, QStringLiteral("rsBookPickerList"), content);
    // The list is built in this case too, because the click connection below and list() need it;
    // it is hidden and left out of the layout. Without `story`, an empty library shows as an empty
    // list.
    if (story && none) {
        _list->hide();
        inner->addWidget(pickCentred(l.tr(QStringLiteral("rsLibraryEmpty")), QStringLiteral("rsBookPickerEmpty"), content), 1);
    } else {
        inner->addWidget(_list, 1);
    }
    column->addWidget(content);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton(l.tr(QStringLiteral("commonClose")), this);
    close->setObjectName(QStringLiteral("rsBookPickerClose"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    row->addWidget(close);
    column->addLayout(row);
    connect(_search, &QLineEdit::textChanged, _model, &RsBookPickModel::setQuery);
    connect(close, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
    // The place in the list handed in, so that two books of one id stay apart.
    connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The visible row is translated first, since a search may have left out rows before it.
        if (index.isValid()) ModalOverlay::finishFrom(this, _model->sourceRow(index.row()));
    });
}


RsTranslitPicker::RsTranslitPicker(const QStringList& current, const QString& label, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rsTranslitPicker"));
    L10nService& l = l10n();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    column->addWidget(pickHeading(l.t(QStringLiteral("rsPickTranslitTitle"), {{QStringLiteral("a0"), label}}),
                                  QStringLiteral("rsTranslitPickerTitle"), this));
    auto* content = new QWidget(this);
    content->setFixedSize(480, 470);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(8);
    _model = new RsNamePickModel(current, this);
    // The hint is left empty because _refresh() fills it in with the current number of names.
    _search = pickSearch(QString(), QStringLiteral("rsTranslitPickerSearch"), content);
    inner->addWidget(_search);
    _list = pickList(_model, RsNamePickModel::englishRole, true, QStringLiteral("rsTranslitPickerList"), content);
    inner->addWidget(_list, 1);
    _empty = pickCentred(l.tr(QStringLiteral("rsTranslitEmpty")), QStringLiteral("rsTranslitPickerEmpty"), content);
    // The list and this label share the same place in the layout; _refresh() shows one and hides
    // the other.
    inner->addWidget(_empty, 1);
    _missing = new QLineEdit(content);
    _missing->setObjectName(QStringLiteral("rsTranslitPickerMissing"));
    _missing->setPlaceholderText(l.tr(QStringLiteral("rsTypeIfMissing")));
    inner->addWidget(_missing);
    column->addWidget(content);
    auto* row = new QHBoxLayout;
    _count = new QLabel(this);
    _count->setObjectName(QStringLiteral("rsTranslitPickerCount"));
    _count->setTextFormat(Qt::PlainText);
    row->addWidget(_count);
    row->addStretch(1);
    auto* cancel = new QPushButton(l.tr(QStringLiteral("commonCancel")), this);
    cancel->setObjectName(QStringLiteral("rsTranslitPickerCancel"));
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    auto* insert = new QPushButton(l.tr(QStringLiteral("rsInsert")), this);
    insert->setObjectName(QStringLiteral("rsTranslitPickerInsert"));
    insert->setCursor(Qt::PointingHandCursor);
    // The mask removes the alpha byte, so 0xFF4A148C becomes "4a148c". The padding to six digits
    // keeps leading zeros, without which a colour such as 0x0A148C would come out one digit short.
    insert->setStyleSheet(QStringLiteral("QPushButton { background: #%1; color: white; padding: 6px 14px; border-radius: 6px; "
                                         "border: none; }")
                              .arg(QString::number(kRsPickAccent & 0xFFFFFF, 16).rightJustified(6, u'0')));
    row->addWidget(cancel);
    row->addWidget(insert);
    column->addLayout(row);
    connect(_search, &QLineEdit::textChanged, _model, &RsNamePickModel::setQuery);
    connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        _model->toggle(index.row());
        _refresh();
    });
    connect(_missing, &QLineEdit::returnPressed, this, &RsTranslitPicker::_addTyped);
    connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, false); });
    // The type of the answer tells Insert from Cancel, so a QStringList must be sent even when
    // nothing is ticked. An empty one clears the target list.
    connect(insert, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant(_model->ticked())); });
    // Has to stay last, as it uses the model and the widgets created above.
    _refresh();
}

// Ticks the typed name and never unticks it, so typing one that is already ticked changes nothing.
void RsTranslitPicker::_addTyped() {
    const QString name = jsTrimmed(_missing->text());
    _missing->clear();
    if (name.isEmpty()) return;
    _model->tick(name);
    if (!TranslitNames::ko().contains(name)) {
        // The name joins the shared list at once, so a later Cancel drops the tick but not the
        // name.
        TranslitNames::add(name);
        // The current search still applies after the reload, so the new name may be ticked and
        // counted without being visible.
        _model->reloadNames();
    }
    _refresh();
}

void RsTranslitPicker::_refresh() {
    const bool none = TranslitNames::ko().isEmpty();
    // A typed name joins the list, and the count in the hint follows it.
    _search->setPlaceholderText(l10n().t(QStringLiteral("rsTranslitSearch"), {{QStringLiteral("a0"), TranslitNames::ko().size()}}));
    _list->setVisible(!none);
    _empty->setVisible(none);
    _count->setText(l10n().t(QStringLiteral("rsSelectedN"), {{QStringLiteral("a0"), _model->ticked().size()}}));
    // tick() emits no signal, so a name ticked by typing shows its tick through this repaint.
    _list->viewport()->update();
}

QCoro::Task<std::optional<Book>> _pickBookForEvent(QWidget* context, QList<Book> books) {
    auto picking = pickBook(context, std::move(books), false);
    co_return co_await std::move(picking);
}

// The shared pointer keeps the story alive while the dialog is open, even if the page goes away.
QCoro::Task<> _pickBookDialog(TavirResearchPageState* state, QList<Book> books, std::shared_ptr<ResearchStory> story) {
    if (!state || !state->mounted() || !story) co_return;
    // Turns null when the page state is destroyed, which the raw pointer would not show after the
    // wait.
    QPointer<TavirResearchPageState> self(state);
    auto picking = pickBook(state->page(), std::move(books), true);
    const std::optional<Book> book = co_await std::move(picking);
    // Tested after the wait, so a link added while the dialog was open is seen and not doubled.
    if (!book || story->bookIds.contains(book->id)) co_return;
    story->bookIds.append(book->id);
    startSave();
    if (self && self->mounted()) self->rebuild();
}

QCoro::Task<> _pickTranslitInto(TavirResearchPageState* state, std::function<QStringList*()> target, QString label) {
    if (!state || !state->mounted() || !target) co_return;
    QPointer<TavirResearchPageState> self(state);
    // Comes before the picker is built, because its constructor reads the shared names.
    TranslitNames::ensure();
    // Used just for the starting ticks, which the picker's model copies. The pointer is not kept
    // across the wait.
    QStringList* before = target();
    if (!before) co_return;
    auto* picker = new RsTranslitPicker(*before, label);
    auto opened = ModalOverlay::open(state->page(), picker);
    const QVariant result = co_await std::move(opened);
    // Insert closes with the ticked names; Cancel, Esc or the barrier with something else.
    if (result.typeId() != QMetaType::QStringList) co_return;
    const QStringList ticked = result.toStringList();
    // Asked for again because the list may have moved or gone while the dialog was open; null
    // means there is nowhere to write, and nothing is saved.
    QStringList* list = target();
    if (!list) co_return;
    *list = ticked;
    startSave();
    if (self && self->mounted()) self->rebuild();
}

QCoro::Task<> _pickTranslitDialog(TavirResearchPageState* state, std::shared_ptr<ResearchStory> story, bool people) {
    if (!story) co_return;
    const QString label = l10n().tr(people ? QStringLiteral("rsPeople") : QStringLiteral("rsPlaces"));
    // The lambda holds the story, so the list it points to stays valid for both calls of `target`.
    // A null or unmounted `state` is handled by _pickTranslitInto().
    auto picking = _pickTranslitInto(state, [story, people] { return people ? &story->people : &story->places; }, label);
    co_await std::move(picking);
}

} // namespace zelvora
