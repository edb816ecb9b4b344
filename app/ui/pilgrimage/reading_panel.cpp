/*
 * Turns gems, books and bookmarked paragraphs into rows, lets the user search and pick one, and
 * puts the picked text into a place's reading. The builders fill each row's insert and search
 * texts; a loader hands the rows to PickList, which closes its pane with the chosen insert.
 * ReadingPanel awaits such a text from a picker, writes it at its field's caret, and closes with
 * the field's text on save. Gem and bookmark inserts and _decorateReading share one layout, a
 * marked passage and then a line opening with an em dash, so they have to change together.
 */
#include "ui/pilgrimage/reading_panel.h"

#include "services/records/pilgrimage_store.h"
#include "services/writing/ref_tray_service.h"
#include "ui/browser/link_text.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/icons/icon_painter.h"
#include "ui/pilgrimage/pick_list_delegate.h"
#include "ui/pilgrimage/pick_list_model.h"
#include "ui/pilgrimage/pick_list_view.h"
#include "ui/pilgrimage/pilgrimage_text.h"
#include "ui/theme/palette.h"
#include "util/js_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QResizeEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStringBuilder>
#include <QStringMatcher>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace zelvora {

namespace {

const QColor kRpSlate(0x26, 0x3A, 0x44);
const QColor kRpGrey(0x6B, 0x85, 0x90);

// The white space of readings: JavaScript's, and the next-line character too.
bool rpSpace(QChar c) {
    return isJsSpace(c) || c.unicode() == 0x85;
}

QString rpTrimLeft(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && rpSpace(s[i])) ++i;
    return s.mid(i);
}

QString rpTrim(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && rpSpace(s[b])) ++b;
    while (e > b && rpSpace(s[e - 1])) --e;
    return s.mid(b, e - b);
}

// The extra characters are ones JavaScript's encodeURIComponent leaves as they are, so "a b/c(1)"
// becomes "a%20b%2Fc(1)", as it would there.
QString rpUriComponent(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")));
}

QString rpCol(const QStringList& row, int i) {
    return i < row.size() ? rpTrim(row[i]) : QString();
}

QString rpBookTitle(const QString& tko, const QString& ten) {
    return _journalKo() && !tko.isEmpty() ? tko : ten;
}

} // namespace

QString _decorateReading(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype first = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!rpTrimLeft(lines[i]).startsWith(QChar(0x2014))) continue;
        // A dash line that stands first in its passage has no line above it to mark, which is what
        // i > first rules out.
        if (lines[i].contains(QLatin1String("qrvbook://")) && i > first) {
            const QString head = rpTrimLeft(lines[first]);
            if (!head.startsWith(QStringLiteral("\U0001F516")) && !head.startsWith(QStringLiteral("\U0001F48E")))
                lines[first] = QStringLiteral("\U0001F516 ") + lines[first];
        }
        first = i + 1;
    }
    return lines.join(QLatin1Char('\n'));
}

namespace {

// The search text holds the query, both lower-cased; an empty query holds everywhere.
bool rpMatches(const QString& search, const QString& lowerQuery) {
    return lowerQuery.isEmpty() || search.toLower().contains(lowerQuery);
}

} // namespace

QList<PickRow> pickMatches(const QList<PickRow>& rows, const QString& query) {
    if (query.isEmpty()) return rows;
    const QString q = query.toLower();
    QList<PickRow> out;
    for (const PickRow& r : rows)
        if (rpMatches(r.search, q)) out << r;
    return out;
}

QList<PickRow> gemPickRows(const QList<RefCard>& cards, const QString& query) {
    const QString q = query.toLower();
    QList<PickRow> out;
    for (auto it = cards.crbegin(); it != cards.crend(); ++it) {
        const QString text = rpTrim(_journalKo() || it->textEn.isEmpty() ? it->text : it->textEn);
        if (text.isEmpty()) continue;
        const QString source = rpTrim(it->fullSource);
        if (!rpMatches(source + QLatin1Char(' ') + text, q)) continue;
        PickRow r;
        r.title = source.isEmpty() ? _t("보석글", "Gem") : source;
        r.subtitle = text;
        // With a source the insert is two lines, the marked text and a dash line naming the
        // source; without one it is the marked text alone. The gem mark also keeps
        // _decorateReading from adding a bookmark mark if the source carries a book link.
        r.insert = QStringLiteral("\U0001F48E ") + text + (source.isEmpty() ? QString() : QStringLiteral("\n\u2014 ") + source);
        r.search = source + QLatin1Char(' ') + text;
        out << r;
    }
    return out;
}

QList<PickRow> bookPickRows(const QList<QStringList>& books, const QString& query) {
    const QString q = query.toLower();
    QList<PickRow> out;
    for (const QStringList& b : books) {
        const QString code = rpCol(b, 0), ten = rpCol(b, 1), tko = rpCol(b, 2), author = rpCol(b, 3);
        const QString title = rpBookTitle(tko, ten);
        if (title.isEmpty()) continue;
        // The search takes in ten even when the row shows tko, so a book listed under its Korean
        // title is still found by the other one.
        const QString search = title + QLatin1Char(' ') + ten + QLatin1Char(' ') + author;
        if (!rpMatches(search, q)) continue;
        PickRow r;
        r.title = title;
        r.subtitle = author;
        r.insert = QStringLiteral("\U0001F4D6 ") + title + QStringLiteral("  qrvbook://") + rpUriComponent(code);
        r.search = search;
        out << r;
    }
    return out;
}

QList<PickRow> bookmarkPickRows(const QList<QStringList>& bookmarks, const QString& query) {
    const QString q = query.toLower();
    const bool ko = _journalKo();
    QList<PickRow> out;
    out.reserve(bookmarks.size());
    for (const QStringList& b : bookmarks) {
        const QString num = rpCol(b, 0), en = rpCol(b, 1), ko2 = rpCol(b, 2), fin = rpCol(b, 3), code = rpCol(b, 4),
                      ten = rpCol(b, 5), tko = rpCol(b, 6), label = rpCol(b, 7);
        // The first text there is, in the order of the journal's language. Each text below is
        // made in one piece: thousands of rows built a part at a time cost an allocation per part.
        const QString* const order[] = {ko ? &fin : &en, ko ? &ko2 : &fin, ko ? &en : &ko2};
        // The pointers refer to this row's own strings, so choosing copies nothing. When the
        // journal isn't Korean and en is empty, fin is tried next and then ko2.
        const QString* passage = order[0]->isEmpty() ? (order[1]->isEmpty() ? order[2] : order[1]) : order[0];
        const QString book = rpBookTitle(tko, ten);
        const QString search = book % QLatin1Char(' ') % num % QLatin1Char(' ') % *passage % QLatin1Char(' ') % label;
        // Only the rows kept are made whole.
        if (!rpMatches(search, q)) continue;
        PickRow r;
        // For book "T" and number 12 the title is "T §12", and the insert closes with "— T §12"
        // and the link. A row without a number drops the sign and passes no number to the link.
        r.title = num.isEmpty() ? book : book % QStringLiteral(" \u00A7") % num;
        r.subtitle = *passage;
        r.insert = QStringLiteral("\U0001F516 ") % *passage % QStringLiteral("\n\u2014 ") % r.title % QStringLiteral("  ") %
                   qrvBookLink(code, num.isEmpty() ? std::nullopt : std::optional<QString>(num));
        r.search = search;
        out << std::move(r);
    }
    return out;
}

// The rows are built without a query, because readOnce keeps them for the queries to come and does
// the filtering itself. The lambda captures nothing, so its coroutine doesn't depend on the
// closure that started it still being there.
PickList::Loader bookPickLoader() {
    return PickList::readOnce([]() -> QCoro::Task<QList<PickRow>> {
        QCoro::Task<QList<QStringList>> reading = PilgrimageStore::readingBooks();
        const QList<QStringList> rows = co_await std::move(reading);
        co_return bookPickRows(rows);
    });
}

PickList::Loader bookmarkPickLoader() {
    return PickList::readOnce([]() -> QCoro::Task<QList<PickRow>> {
        QCoro::Task<QList<QStringList>> reading = PilgrimageStore::readingBookmarks();
        const QList<QStringList> rows = co_await std::move(reading);
        co_return bookmarkPickRows(rows);
    });
}

// ---- pick list ----

namespace {

// What the loads of one loader share. Rows stay unset until a read has succeeded, which tells "not
// read yet" from a read that found nothing; `lowered` has one entry per row at the same index.
struct RpReadRows {
    std::optional<QList<PickRow>> rows;
    QStringList lowered; // each row's search text, lower-cased
};

// The arguments live in the coroutine's frame, not in the loader that started it, which its list
// may drop while the read is under way.
QCoro::Task<QList<PickRow>> rpLoadReadOnce(std::function<QCoro::Task<QList<PickRow>>()> read, std::shared_ptr<RpReadRows> kept,
                                           QString query) {
    // A read that throws leaves the rows unset, so the next load tries again.
    if (!kept->rows) {
        QCoro::Task<QList<PickRow>> reading = read();
        QList<PickRow> rows = co_await std::move(reading);
        // Another load may have finished its own read while this one waited. The first to end
        // fills the kept rows; a later one drops what it read, which keeps `lowered` from being
        // filled twice and falling out of step with the rows.
        if (!kept->rows) {
            kept->lowered.reserve(rows.size());
            for (const PickRow& r : rows) kept->lowered << r.search.toLower();
            kept->rows = std::move(rows);
        }
    }
    const QList<PickRow>& rows = *kept->rows;
    if (query.isEmpty()) co_return rows;
    // One matcher for every row: the query's tables are made once per keystroke.
    const QStringMatcher matcher(query.toLower());
    QList<PickRow> out;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (matcher.indexIn(kept->lowered.at(i)) >= 0) out << rows.at(i);
    co_return out;
}

} // namespace

// Each call makes its own kept rows, and copies of the returned loader share them. A list that
// should read afresh needs a new loader, not a copy of an old one.
PickList::Loader PickList::readOnce(std::function<QCoro::Task<QList<PickRow>>()> read) {
    auto kept = std::make_shared<RpReadRows>();
    return [read = std::move(read), kept](QString query) { return rpLoadReadOnce(read, kept, std::move(query)); };
}


// Builds the search field and the three widgets that _showRows swaps (busy bar, empty note and
// view), then starts the first load. The view and model have to exist before _showRows runs; with
// no rows yet, that call puts up the busy bar.
PickList::PickList(QString title, Loader loader, QWidget* parent) : QWidget(parent), _loader(std::move(loader)) {
    setObjectName(QStringLiteral("pickList"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#pickList { background: white; }"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 10);
    auto* head = new QHBoxLayout;
    auto* t = pilLabel(title, this, 1.15, true, kRpSlate);
    t->setObjectName(QStringLiteral("pickListTitle"));
    head->addWidget(t, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("pickListClose"));
    close->setAutoRaise(true);
    close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), kRpGrey, 20));
    connect(close, &QToolButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
    head->addWidget(close);
    col->addLayout(head);
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("pickListSearch"));
    _search->setPlaceholderText(_t("찾기", "Search"));
    _search->setClearButtonEnabled(true);
    // Dropping the task doesn't stop it: a QCoro coroutine runs on without its owner, and _reload
    // guards itself against late results.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        _query = rpTrim(text);
        (void)_reload();
    });
    col->addWidget(_search);
    _search->installEventFilter(this);
    _listBox = new QWidget(this);
    // The list's ground, as the rows' box had it.
    _listBox->setAutoFillBackground(true);
    _list = new QVBoxLayout(_listBox);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(0);
    col->addWidget(_listBox, 1);
    _busy = new QProgressBar(_listBox);
    _busy->setObjectName(QStringLiteral("pickListBusy"));
    _busy->setRange(0, 0);
    _busy->setTextVisible(false);
    _busy->setMaximumHeight(4);
    _none = pilLabel(_t("없습니다", "Nothing here"), _listBox, 1.0, false, kRpGrey);
    _none->setObjectName(QStringLiteral("pickListEmpty"));
    _none->setAlignment(Qt::AlignCenter);
    _model = new PickListModel(this);
    _view = new PickListView(_listBox);
    _view->setObjectName(QStringLiteral("pickListRows"));
    _view->setFrameShape(QFrame::NoFrame);
    _view->setModel(_model);
    _view->setItemDelegate(new PickListDelegate(_model, _view));
    _view->setSelectionMode(QAbstractItemView::SingleSelection);
    _view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows wrap their second line to the width, so a new width lays them out again.
    _view->setResizeMode(QListView::Adjust);
    _view->viewport()->setBackgroundRole(QPalette::Window);
    _view->setMouseTracking(true);
    connect(_view, &QAbstractItemView::entered, _view, [v = _view] { v->viewport()->setCursor(Qt::PointingHandCursor); });
    connect(_view, &QAbstractItemView::viewportEntered, _view, [v = _view] { v->viewport()->unsetCursor(); });
    _view->viewport()->installEventFilter(this);
    _view->installEventFilter(this);
    _busy->hide();
    _none->hide();
    _view->hide();
    _showRows();
    (void)_reload();
}

// Loads for the current query and leaves the old rows up meanwhile, so typing doesn't bring the
// busy bar back. If "a" starts load 2 and "ab" load 3, and 3 ends first, load 2 finds its number
// unequal to _generation and is dropped.
QCoro::Task<> PickList::_reload() {
    QPointer<PickList> self(this);
    const quint64 mine = ++_generation;
    QCoro::Task<QList<PickRow>> loading = _loader(_query);
    QList<PickRow> rows;
    try {
        rows = co_await std::move(loading);
    } catch (const std::exception&) {
        // A failed load is shown as an empty list. A readOnce loader keeps nothing from a failed
        // read, so the next change of the query reads again.
        rows.clear();
    }
    // The list may have been deleted during the wait, so `self` has to be tested before
    // _generation, a member, is read.
    if (!self || mine != _generation) co_return;
    _rows = rows;
    _showRows();
    Q_EMIT reloaded();
}

// Puts in the one widget that fits the state: unset rows mean still loading, empty rows mean
// nothing found. Deleting a layout item leaves its widget alive under _listBox, so it can be put
// back later; it is hidden first, or it would stay on screen outside the layout.
void PickList::_showRows() {
    while (QLayoutItem* item = _list->takeAt(0)) {
        if (QWidget* w = item->widget()) w->hide();
        delete item;
    }
    if (!_rows) {
        _model->setRows({});
        _list->addWidget(_busy);
        _list->addStretch(1);
        _busy->show();
        return;
    }
    // The model gets the same rows in the same order as _rows, because choose takes the view's row
    // number as an index into _rows.
    _model->setRows(*_rows);
    if (_rows->isEmpty()) {
        _list->addWidget(_none, 1);
        _none->show();
        return;
    }
    _list->addWidget(_view, 1);
    _view->show();
}

// With no current row, down goes to the first and up to the last. Otherwise the step stops at the
// ends: of 5 rows, down from row 4 stays at 4.
void PickList::_step(int step) {
    const int count = _model->rowCount();
    if (count == 0) return;
    const QModelIndex at = _view->currentIndex();
    const int row = at.isValid() ? std::clamp(at.row() + step, 0, count - 1) : (step > 0 ? 0 : count - 1);
    const QModelIndex to = _model->index(row);
    _view->setCurrentIndex(to);
    _view->scrollTo(to);
}

bool PickList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == _search || watched == _view)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QModelIndex at = _view->currentIndex();
            // Enter with no row reached goes on to the watched widget. The visibility test keeps
            // it from choosing while the busy bar or the empty note stands in for the view.
            if (at.isValid() && _view->isVisible()) {
                choose(at.row());
                return true;
            }
        } else if (watched == _search && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            // The field keeps the keys for the query; the arrows walk the rows below it.
            _step(key->key() == Qt::Key_Down ? 1 : -1);
            return true;
        }
    } else if (event->type() == QEvent::Resize && watched == _view->viewport()) {
        // The rows' heights follow the width their second lines wrap to; the view itself lays
        // rows out again only when its height changes.
        auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->size().width() != resize->oldSize().width() && _model->rowCount() > 0) _view->doItemsLayout();
    } else if (event->type() == QEvent::MouseButtonRelease && watched == _view->viewport()) {
        // A tap released on a row picks it, as the row's own frame did.
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex at = _view->indexAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && at.isValid()) {
            choose(at.row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PickList::choose(int index) {
    if (!_rows || index < 0 || index >= _rows->size()) return;
    ModalOverlay::finishFrom(this, QVariant((*_rows)[index].insert));
}

// ---- reading panel ----

ReadingPanel::ReadingPanel(HolyPlace place, QString saved, Picker bookmarks, Picker bookLinks, Picker gems,
                           std::function<void(const QString&)> openBookLink, QWidget* parent)
    : QWidget(parent), _place(std::move(place)), _savedText(std::move(saved)), _bookmarks(std::move(bookmarks)),
      _bookLinks(std::move(bookLinks)), _gems(std::move(gems)), _openBookLink(std::move(openBookLink)) {
    setObjectName(QStringLiteral("readingPanel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#readingPanel { background: #FFFDF8; }"));
    _editing = rpTrim(_savedText).isEmpty();
    _col = new QVBoxLayout(this);
    _col->setContentsMargins(14, 12, 14, 12);
    _edit = new QPlainTextEdit(this);
    _edit->setObjectName(QStringLiteral("readingField"));
    _edit->setPlaceholderText(_t("이곳에서 읽을 기도문·서한·글을 직접 적으세요", "Write the prayer, tablet or passage to read here"));
    QFont f = _edit->font();
    f.setPixelSize(16);
    _edit->setFont(f);
    _edit->setPlainText(_savedText);
    // Before the user places the caret, an insert goes at the end.
    _edit->moveCursor(QTextCursor::End);
    _rebuild();
}

// Makes the whole body anew for the mode in _editing, so callers set that first. Deleting the old
// body deletes its children too, which is why _edit is moved out of it beforehand.
void ReadingPanel::_rebuild() {
    if (_body) {
        // The field lives on across modes, so what was typed stays.
        _edit->setParent(this);
        _edit->hide();
        delete _body;
    }
    _body = new QWidget(this);
    auto* col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(_body);
    icon->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("menu_book"), QColor(0xC9, 0xA2, 0x27), 20));
    head->addWidget(icon);
    head->addWidget(pilLabel(_t("이곳에서 읽는 글", "Reading here"), _body, 1.2, true), 1);
    const auto textButton = [&](const QString& name, const QString& text, bool filled) {
        auto* b = new QPushButton(text, _body);
        b->setObjectName(name);
        if (filled)
            b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 14px; padding: 4px 12px; }").arg(palette::kBrand.name()));
        else
            b->setFlat(true);
        head->addWidget(b);
        return b;
    };
    const auto toolButton = [&](const QString& name, const QString& iconName, const QString& tip) {
        auto* b = new QToolButton(_body);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setToolTip(tip);
        b->setIcon(IconPainter::icon(iconName == QLatin1String("close") ? IconFamily::line : IconFamily::glyph, iconName, kRpSlate, 20));
        head->addWidget(b);
        return b;
    };
    if (_editing) {
        connect(textButton(QStringLiteral("readingCancel"), _t("취소", "Cancel"), false), &QPushButton::clicked, this, &ReadingPanel::cancel);
        connect(textButton(QStringLiteral("readingSave"), _t("저장", "Save"), true), &QPushButton::clicked, this, &ReadingPanel::save);
    } else {
        connect(toolButton(QStringLiteral("readingEdit"), QStringLiteral("edit"), _t("편집", "Edit")), &QToolButton::clicked, this, &ReadingPanel::edit);
        connect(toolButton(QStringLiteral("readingClose"), QStringLiteral("close"), QString()), &QToolButton::clicked, this, &ReadingPanel::close);
    }
    col->addLayout(head);
    if (const QString read = _place.read(); !read.isEmpty()) {
        auto* r = pilLabel(read, _body, 0.85, false, kRpGrey, true);
        r->setObjectName(QStringLiteral("readingSuggested"));
        col->addWidget(r);
    }
    if (_editing) {
        auto* picks = new QHBoxLayout;
        picks->setSpacing(8);
        const struct {
            const char* name;
            const char* icon;
            const char* ko;
            const char* en;
            Picker ReadingPanel::*picker;
        } buttons[] = {{"readingPickBookmarks", "bookmark", "책갈피", "Bookmarks", &ReadingPanel::_bookmarks},
                       {"readingPickGems", "star_rounded", "보석글", "Gems", &ReadingPanel::_gems},
                       {"readingPickBook", "link", "서재 책 링크", "Book link", &ReadingPanel::_bookLinks}};
        for (const auto& b : buttons) {
            auto* button = new QPushButton(IconPainter::icon(IconFamily::glyph, QString::fromLatin1(b.icon), palette::kBrand, 16),
                                           _t(b.ko, b.en), _body);
            button->setObjectName(QString::fromLatin1(b.name));
            button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #C9D6DA; border-radius: 14px; padding: 4px 10px; }"));
            // The member pointer is copied into the lambda because the table is gone by the time
            // of a click; the picker itself is looked up on the panel then.
            const Picker ReadingPanel::*member = b.picker;
            connect(button, &QPushButton::clicked, this, [this, member] { (void)_pick(this->*member); });
            picks->addWidget(button);
        }
        picks->addStretch(1);
        col->addLayout(picks);
        _edit->setParent(_body);
        // Changing its parent hides a widget, so the field has to be shown again.
        _edit->show();
        col->addWidget(_edit, 1);
        _edit->setFocus();
    } else {
        auto* scroll = new QScrollArea(_body);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        QFont f = font();
        f.setPixelSize(16);
        _edit->setParent(this);
        // On the first build there was no old body to leave, so the field hasn't been hidden yet.
        // As a child of the panel outside its layout, it would otherwise appear along with the
        // text.
        _edit->hide();
        auto* inner = new QWidget;
        auto* ic = new QVBoxLayout(inner);
        ic->setContentsMargins(0, 4, 0, 0);
        // The marks are added to the text shown, not to _savedText, so they don't reach the field
        // or what is saved.
        auto* view = new LinkText(_decorateReading(_savedText), LinkTextStyle{f, QColor(0x22, 0x33, 0x3A)}, true, std::nullopt, _openBookLink, inner);
        view->setObjectName(QStringLiteral("readingView"));
        ic->addWidget(view);
        ic->addStretch(1);
        scroll->setWidget(inner);
        col->addWidget(scroll, 1);
    }
    _col->addWidget(_body, 1);
    Q_EMIT rebuilt();
}

// The picker is taken by value so that it lives in this coroutine's frame through the wait. No
// text back means nothing is inserted, and the panel may have been deleted meanwhile, so it is
// checked before the insert.
QCoro::Task<> ReadingPanel::_pick(Picker picker) {
    if (!picker) co_return;
    QPointer<ReadingPanel> self(this);
    QCoro::Task<std::optional<QString>> picking = picker(this);
    const std::optional<QString> got = co_await std::move(picking);
    if (got && self) _insert(*got);
}

// Puts the text on lines of its own in place of the selection, or at the caret. With "ab" and the
// caret at 2, "X" is put as "\nX\n", giving "ab\nX\n" with the caret at 5. An insert that follows
// starts there on a fresh line and needs no leading break.
void ReadingPanel::_insert(const QString& text) {
    QTextCursor cursor = _edit->textCursor();
    const QString all = _edit->toPlainText();
    int start = cursor.selectionStart(), end = cursor.selectionEnd();
    if (start < 0 || end < 0) start = end = int(all.size());
    const QString prefix = start == 0 || all.left(start).endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\n");
    const QString put = prefix + text + QStringLiteral("\n");
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(put);
    cursor.setPosition(start + int(put.size()));
    _edit->setTextCursor(cursor);
}

// The text goes out as typed, untrimmed. An emptied field still hands over a valid QVariant with
// an empty string, unlike the invalid one that cancel and close give.
void ReadingPanel::save() {
    ModalOverlay::finishFrom(this, QVariant(_edit->toPlainText()));
}

// With a saved reading this goes back to showing it and drops what was typed. With a blank one
// there is no text to go back to, so the pane closes without a result.
void ReadingPanel::cancel() {
    if (rpTrim(_savedText).isEmpty()) {
        ModalOverlay::finishFrom(this, QVariant());
        return;
    }
    _edit->setPlainText(_savedText);
    _edit->moveCursor(QTextCursor::End);
    _editing = false;
    _rebuild();
}

// The field already holds the saved text here, put there by the constructor or by cancel, so
// nothing has to be loaded.
void ReadingPanel::edit() {
    _editing = true;
    _rebuild();
}

void ReadingPanel::close() {
    ModalOverlay::finishFrom(this, QVariant());
}

} // namespace zelvora
