/*
 * Turns a study document held as JSON into a table of numbered paragraphs, with a title row, a
 * filter bar, a column header and a list whose rows are built on request. Changes of data, filter
 * or shown columns end in _scriptureFourColView, which works out the visible paragraphs and fitted
 * widths first, then refreshes the bars and resets the list model. Dragging a column edge takes
 * the lighter path through _refitWidths. The fourcol functions hold the filtering, sizing and text
 * rules without touching widgets. Filters, widths and column choices live in a state object that
 * can hang from the host page and so outlast one view.
 */
#include "ui/study/study_four_col_view.h"
#include "ui/report/word_galaxy_page.h"

#include "services/library/bilingual_text.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/tavir_scripture_store.h"
#include "services/writing/ref_tray_service.h"
#include "ui/common/counted_rows.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/common/ref_tray_chip.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/desk/desk_navigator.h"
#include "ui/reader/formatted_text_view.h"
#include "ui/study/study_export.h"
#include "ui/writing/ref_tray_destination_picker.h"
#include "util/capped_read.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

namespace zelvora {

namespace {

QString trKey(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

QColor accentOf(const QWidget* w) {
    return w->palette().color(QPalette::Highlight);
}

QColor hintOf(const QWidget* w) {
    return w->palette().color(QPalette::PlaceholderText);
}

// Plain text format matters because titles and column labels come from the file: with automatic
// detection, a label that looks like markup would be rendered instead of shown as written.
QLabel* fourColLabel(const QString& text, const QColor& color, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

QWidget* fourColDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    return line;
}

// Drops a container's widgets on a later turn: one of them may be the button whose click is
// running the rebuild.
void clearLater(QWidget* box) {
    // The layout has to go first. A widget keeps one layout at a time, so the callers could not
    // install a new one while the old one is still attached. Deleting a layout leaves its widgets
    // alive, which is why they are dropped separately below.
    delete box->layout();
    for (QWidget* w : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        w->hide();
        // Hiding and unparenting take effect at once, so the old widgets neither show beside the
        // new ones nor turn up in a later search of this container, although their deletion waits
        // for the event loop.
        w->setParent(nullptr);
        w->deleteLater();
    }
}

QString dash() {
    return QStringLiteral("—");
}

void tintBar(QWidget* w, const QColor& accent) {
    // Without this flag a plain child widget does not paint its Window colour, and the tint set
    // below would not appear.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    QColor c = accent;
    c.setAlphaF(0.08);
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
}

// A thin bar that turns horizontal drags into width changes.
class ColumnHandle : public QWidget {
  public:
    // The callback receives the pixels moved since the previous mouse event, not the total since
    // the press, so the receiver has to add them up.
    ColumnHandle(std::function<void(double)> onDrag, QColor color, QWidget* parent)
        : QWidget(parent), _onDrag(std::move(onDrag)), _color(color) {
        setObjectName(QStringLiteral("studyColHandle"));
        setFixedWidth(8);
        setCursor(Qt::SplitHCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The grip is two pixels wide and half as tall as the handle. For a handle of 8 by 24 it
        // starts at x 3 and y 6 and is 12 high; the minimum of 4 keeps it visible on a very low
        // bar.
        p.fillRect(QRect(width() / 2 - 1, height() / 4, 2, std::max(4, height() / 2)), _color);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        // Global coordinates are needed because the handle itself moves as the column beside it
        // changes width. Positions relative to the handle would shift under the pointer and
        // distort the next step.
        _lastX = e->globalPosition().x();
        _dragging = true;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!_dragging) return;
        const double x = e->globalPosition().x();
        const double dx = x - _lastX;
        _lastX = x;
        // A purely vertical move gives a dx of zero and is dropped, so it causes no new fitting of
        // the columns.
        if (dx != 0 && _onDrag) _onDrag(dx);
    }
    void mouseReleaseEvent(QMouseEvent*) override { _dragging = false; }

  private:
    std::function<void(double)> _onDrag;
    QColor _color;
    double _lastX = 0;
    bool _dragging = false;
};

// One picker line: the number in bold in front of the English, on at most two lines.
class PickDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Number and title come from the two data roles that ScripturePicker::_fill sets, not from the
    // display text. Whoever fills a list with this delegate has to set both roles.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString num = QStringLiteral("§") + index.data(Qt::UserRole).toString();
        const QString title = index.data(Qt::UserRole + 1).toString();
        // With the text blanked, the style draws just the background, selection and focus; the two
        // text parts are then painted by hand on top.
        opt.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, p);
        QFont bold = opt.font;
        bold.setBold(true);
        const QRect r = opt.rect.adjusted(8, 4, -8, -4);
        p->save();
        p->setFont(bold);
        const int numW = QFontMetrics(bold).horizontalAdvance(num) + 10;
        p->drawText(QRect(r.left(), r.top(), numW, r.height()), Qt::AlignLeft | Qt::AlignTop, num);
        p->setFont(opt.font);
        const QRect tr(r.left() + numW, r.top(), r.width() - numW, r.height());
        const QFontMetrics fm(opt.font);
        // Two lines at most, the second ending in an ellipsis.
        QString first = title;
        // Shortens the title one character at a time until it fits the first line; the rest goes
        // to the second. If 38 of 60 characters fit, line one shows those 38 and line two starts
        // at the 39th. The break may fall inside a word. The loop stays short because pickerTitle
        // limits titles to 61 characters.
        int cut = title.size();
        while (cut > 0 && fm.horizontalAdvance(title.left(cut)) > tr.width()) --cut;
        first = title.left(cut);
        const QString second = fm.elidedText(title.mid(cut), Qt::ElideRight, tr.width());
        p->drawText(QRect(tr.left(), tr.top(), tr.width(), fm.height()), Qt::AlignLeft, first);
        if (!second.isEmpty())
            p->drawText(QRect(tr.left(), tr.top() + fm.height(), tr.width(), fm.height()), Qt::AlignLeft, second);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // Tall enough for the two lines paint may draw plus its inset of 4 pixels above and below.
        // The height depends on the font alone and not on the row, which is what lets the list use
        // uniform item sizes.
        return {200, QFontMetrics(option.font).height() * 2 + 10};
    }
};

// The paragraph picker's content: a field and the candidates under it.
class ScripturePicker : public QWidget {
  public:
    // Works on its own copy of the paragraphs and ends by handing the overlay a result: the chosen
    // paragraph number as text, or an empty value on cancel. The first _fill comes after the
    // widgets exist, since it uses the field, the list and the stack.
    ScripturePicker(QJsonArray paras, QWidget* parent) : QWidget(parent), _paras(std::move(paras)) {
        setObjectName(QStringLiteral("scripturePicker"));
        setMinimumSize(420, 420);
        auto* lay = new QVBoxLayout(this);
        lay->addWidget(fourColLabel(trKey("paraFindTitle"), palette().color(QPalette::WindowText), true, this));
        _field = new QLineEdit(this);
        _field->setObjectName(QStringLiteral("pickerField"));
        _field->setPlaceholderText(trKey("paraFindHint"));
        _field->addAction(tagIcon(palette().color(QPalette::PlaceholderText)), QLineEdit::LeadingPosition);
        lay->addWidget(_field);
        _stack = new QStackedWidget(this);
        _listW = new QListWidget(_stack);
        _listW->setObjectName(QStringLiteral("pickerList"));
        _listW->setItemDelegate(new PickDelegate(_listW));
        // Lets the list measure one row and reuse the size for the others. This would give wrong
        // heights if the delegate's size hint ever came to depend on the row.
        _listW->setUniformItemSizes(true);
        _none = new QLabel(trKey("noResults"), _stack);
        _none->setAlignment(Qt::AlignCenter);
        _stack->addWidget(_listW);
        _stack->addWidget(_none);
        lay->addWidget(_stack, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new QPushButton(trKey("commonCancel"), this);
        cancel->setObjectName(QStringLiteral("pickerCancel"));
        buttons->addWidget(cancel);
        lay->addLayout(buttons);
        // The empty value turns into an empty string in _showScripturePicker, which reads it as no
        // choice and leaves the filters alone.
        connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, {}); });
        connect(_field, &QLineEdit::textChanged, this, [this] { _fill(); });
        connect(_field, &QLineEdit::returnPressed, this, [this] {
            // Enter takes the entry pickFirst prefers. With no candidates it returns nothing and
            // the picker stays open, so the user can correct the input.
            if (const auto num = fourcol::pickFirst(_entries, _typed())) ModalOverlay::finishFrom(this, *num);
        });
        connect(_listW, &QListWidget::itemClicked, this,
                [this](QListWidgetItem* item) { ModalOverlay::finishFrom(this, item->data(Qt::UserRole).toString()); });
        _fill();
        _field->setFocus();
    }
    static QIcon tagIcon(const QColor& c) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c, 1.4));
        QPolygonF tag{{2, 8}, {7, 3}, {14, 3}, {14, 13}, {7, 13}};
        p.drawPolygon(tag);
        p.drawEllipse(QPointF(11, 6), 1.2, 1.2);
        return QIcon(pm);
    }

  private:
    QString _typed() const { return _field->text().trimmed().toLower(); }
    void _fill() {
        // The entries are kept next to the list widget because Enter chooses from them; both are
        // refilled together so that they describe the same candidates in the same order.
        _entries = fourcol::pickerEntries(_paras, _typed());
        _listW->clear();
        for (const auto& e : _entries) {
            auto* item = new QListWidgetItem(QStringLiteral("§") + e.num + QLatin1Char(' ') + e.title, _listW);
            item->setData(Qt::UserRole, e.num);
            item->setData(Qt::UserRole + 1, e.title);
        }
        _stack->setCurrentWidget(_entries.isEmpty() ? static_cast<QWidget*>(_none) : _listW);
    }

    QJsonArray _paras;
    QList<fourcol::PickEntry> _entries;
    QLineEdit* _field = nullptr;
    QStackedWidget* _stack = nullptr;
    QListWidget* _listW = nullptr;
    QLabel* _none = nullptr;
};

// The columns menu: a clear layer over the window that closes on a tap outside its card.
class ColumnsMenuLayer : public QWidget {
  public:
    explicit ColumnsMenuLayer(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("scriptureColumnsMenu"));
        // The layer fills the window so that a press anywhere outside the card lands on it and can
        // close the menu.
        setGeometry(window->rect());
    }
    // Set by the code that opens the menu, after construction. While it is null, a press anywhere
    // closes the layer.
    QFrame* card = nullptr;

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (card && card->geometry().contains(e->position().toPoint())) return;
        // Hidden at once so the menu disappears with the press; the deletion is deferred because
        // this handler is still running on the object.
        hide();
        deleteLater();
    }
};

} // namespace

// ---- rules without widgets ----

namespace fourcol {

// Gives one text form for whatever JSON type a file uses, so a number written as 12 and one
// written as "12" compare equal. 12.0 becomes "12" and 2.5 stays "2.5"; arrays and objects become
// compact JSON. Null and missing values give a null string, which callers treat as empty.
QString textOf(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // The range test keeps the conversion to qint64 defined and exact; fractions and larger
        // magnitudes fall through to the general number format.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
    case QJsonValue::Object:
        return QString::fromUtf8(
            value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                            : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

// An empty or non-array "columns" value counts as absent, so such a file gets the standard
// English, note and term layout.
bool fileColumnMode(const QJsonObject& data) {
    const QJsonValue cols = data.value(QLatin1String("columns"));
    return cols.isArray() && !cols.toArray().isEmpty();
}

// Returns indexes into paras, in file order, not paragraph numbers. A number filter wins over the
// search and must match the whole number: with paragraphs 1, 2 and 12, the filter "1" gives index
// 0 and leaves 12 out. Without it the search text is looked for in three fields, ignoring case.
// With both blank, all paragraphs are returned.
QList<int> visibleRows(const QJsonArray& paras, const QString& numFilter, const QString& query) {
    const QString num = numFilter.trimmed();
    const QString q = query.trimmed().toLower();
    QList<int> rows;
    rows.reserve(paras.size());
    static const QLatin1String kNum("num"), kEn("en"), kDone("done"), kTerm("term");
    for (qsizetype i = 0; i < paras.size(); ++i) {
        const QJsonObject p = paras.at(i).toObject();
        if (!num.isEmpty()) {
            if (textOf(p.value(kNum)) == num) rows << int(i);
        } else if (!q.isEmpty()) {
            if (textOf(p.value(kEn)).toLower().contains(q) || textOf(p.value(kDone)).toLower().contains(q) ||
                textOf(p.value(kTerm)).toLower().contains(q))
                rows << int(i);
        } else {
            rows << int(i);
        }
    }
    return rows;
}

// While a number filter is set the search plays no part in choosing rows, so nothing is marked
// either. This mirrors the precedence in visibleRows, and the two have to change together.
QString highlightText(const QString& numFilter, const QString& query) {
    return numFilter.trimmed().isEmpty() ? query.trimmed() : QString();
}

// Shrinks the fixed columns by one common factor when they do not fit, leaving the stored widths
// untouched. With 60, 320 and 320 stored, the term column shown and 512 offered, 440 is available;
// less the reserve of 90 that leaves 350 for 700, so the factor is 0.5 and the result 30, 160 and
// 160.
Widths fitWidths(const StudyFourColState& state, bool fileMode, double offered) {
    Widths w{state.numColW, state.enColW, state.noteColW};
    double fixedTotal = state.numColW;
    // In file mode the file's columns share the leftover space, so the number column is the sole
    // fixed one and the other two stored widths do not count.
    if (!fileMode) {
        if (state.showEnCol) fixedTotal += state.enColW;
        if (state.showNoteCol) fixedTotal += state.noteColW;
    }
    // The term column has no width of its own and takes what is left, so a minimum is set aside
    // for it before the fixed columns are scaled.
    const double reserve = !fileMode && state.showTermCol ? 90 : 0;
    const double available = offered - 72;
    // Callers pass infinity while the view has no width yet; the stored widths are then returned
    // as they are.
    if (std::isfinite(available) && fixedTotal + reserve > available && fixedTotal > 0) {
        // The lower limit wins on narrow views. With 700 stored, 200 offered and the term column
        // shown, the quotient is 38 / 700, about 0.05, and is raised to 0.25, so the columns still
        // exceed the space. The limit also catches a negative numerator.
        const double factor = std::clamp((available - reserve) / fixedTotal, 0.25, 1.0);
        w.num *= factor;
        w.en *= factor;
        w.note *= factor;
    }
    return w;
}

// Lists paragraphs whose number or full English text contains the typed text, so "1" also offers
// 10 and 21. The match runs on the whole text, not on the shortened title, so an entry can be
// listed for words its title does not show.
QList<PickEntry> pickerEntries(const QJsonArray& paras, const QString& typed) {
    const QString q = typed.trimmed().toLower();
    QList<PickEntry> out;
    for (const QJsonValue& v : paras) {
        const QJsonObject p = v.toObject();
        const QString num = textOf(p.value(QLatin1String("num"))).trimmed();
        // A paragraph without a number cannot be chosen, because the picker's result is the number
        // and an empty one means cancelled.
        if (num.isEmpty()) continue;
        const QString en = textOf(p.value(QLatin1String("en")));
        if (!q.isEmpty() && !num.toLower().contains(q) && !en.toLower().contains(q)) continue;
        out << PickEntry{num, pickerTitle(en)};
    }
    return out;
}

// An exact number beats list order: for "1" with the entries 10, 1 and 12 the result is 1, not 10.
// Without an exact match the first entry is taken. The comparison ignores case but the entry's own
// spelling is returned, since visibleRows compares numbers case-sensitively.
std::optional<QString> pickFirst(const QList<PickEntry>& entries, const QString& typed) {
    if (entries.isEmpty()) return std::nullopt;
    const QString q = typed.trimmed().toLower();
    for (const PickEntry& e : entries)
        if (e.num.toLower() == q) return e.num;
    return entries.first().num;
}

// Folds line breaks and runs of spaces to single spaces, then keeps 60 characters. A folded text
// of 75 characters becomes 60 plus the ellipsis, while one of exactly 60 stays whole.
QString pickerTitle(const QString& en) {
    static const QRegularExpression kSpace(QStringLiteral("\\s+"));
    const QString folded = QString(en).replace(kSpace, QStringLiteral(" ")).trimmed();
    return folded.size() > 60 ? folded.left(60) + QStringLiteral("…") : folded;
}

// Splits the text into plain and marked runs that, joined, give the original text back. "Light of
// light" with the query "light" gives "Light" marked, " of " plain and "light" marked. An empty
// query gives no runs at all, not one plain run, so _hl handles that case before calling.
QList<FormattedSpan> highlightRuns(const QString& text, const QString& query, const FormattedTextStyle& style) {
    QList<FormattedSpan> runs;
    const QString lower = text.toLower();
    const QString q = query.toLower();
    if (q.isEmpty()) return runs;
    FormattedTextStyle mark = style;
    mark.background = StudyFourColView::kMatchBackground;
    mark.weight = 700;
    qsizetype from = 0;
    // Lower-casing keeps lengths for the scripts shown here; positions map one to one.
    const bool sameLength = lower.size() == text.size();
    // Searches the lower-cased copy but cuts from the original, which keeps the original capitals.
    // If lower-casing changed the length, the positions no longer correspond, so the loop stops at
    // once and the text comes out as one plain run. Matches do not overlap: "aaa" with "aa" marks
    // the first two letters.
    for (;;) {
        const qsizetype at = lower.indexOf(q, from);
        if (at < 0 || !sameLength) break;
        if (at > from) runs << FormattedSpan{text.mid(from, at - from), style, std::nullopt, {}};
        runs << FormattedSpan{text.mid(at, q.size()), mark, std::nullopt, {}};
        from = at + q.size();
    }
    if (from < text.size()) runs << FormattedSpan{text.mid(from), style, std::nullopt, {}};
    return runs;
}

} // namespace fourcol

// ---- state ----

StudyFourColState* StudyFourColState::of(QObject* page) {
    // Returns the state stored on the page, creating it on first use. As a child of the page it
    // lives as long as the page, so a view built later on the same page finds the same filters and
    // widths. Without a page the result is null and the view makes its own.
    if (!page) return nullptr;
    // Looking at direct children alone keeps a page from picking up the state of another page
    // nested inside it.
    if (auto* s = page->findChild<StudyFourColState*>(QStringLiteral("studyFourColState"), Qt::FindDirectChildrenOnly))
        return s;
    auto* s = new StudyFourColState(page);
    // The lookup above goes by this name; without it each call would add another state and the
    // settings would be lost between views.
    s->setObjectName(QStringLiteral("studyFourColState"));
    return s;
}

// ---- the view ----

StudyFourColView::StudyFourColView(StudyFourColState* state, QWidget* parent) : QWidget(parent), _state(state) {
    setObjectName(QStringLiteral("studyFourColView"));
    if (!_state) {
        // Owned by the view here, so filters and widths last just as long as this view does.
        _state = new StudyFourColState(this);
        _state->setObjectName(QStringLiteral("studyFourColState"));
    }
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("fourColHeader"));
    root->addWidget(_header);
    // The top bar is built once and later only updated by _syncTopBar, unlike the two headers,
    // which are rebuilt. That way the search field survives the rebuild that each typed character
    // triggers, with its focus and caret.
    _makeTopBar();
    root->addWidget(_topBar);
    root->addWidget(fourColDivider(this));
    _colHeader = new QWidget(this);
    _colHeader->setObjectName(QStringLiteral("fourColColumns"));
    root->addWidget(_colHeader);
    root->addWidget(fourColDivider(this));
    _body = new QStackedWidget(this);
    _empty = new QLabel(_body);
    _empty->setObjectName(QStringLiteral("fourColEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    // Messages can contain a file name, which plain text format shows literally.
    _empty->setTextFormat(Qt::PlainText);
    QPalette pal = _empty->palette();
    pal.setColor(QPalette::WindowText, hintOf(this));
    _empty->setPalette(pal);
    _list = new ParagraphListView(_body);
    _list->setObjectName(QStringLiteral("fourColList"));
    _list->setFrameShape(QFrame::NoFrame);
    // The model supplies just a row count, read from _rows when asked; the content comes from _row
    // through the factory. After _rows changes, the model has to be reset or the list works with
    // the old count.
    _model = new CountedRowModel([this] { return int(_rows.size()); }, this);
    _factory = new RowCellFactory([this](int row, QWidget* parent) { return _row(row, parent); },
                                  [](int, int) { return 64; });
    _list->setCellFactory(_factory);
    _list->setModel(_model);
    _body->addWidget(_empty);
    _body->addWidget(_list);
    root->addWidget(_body, 1);
    // Comes last because it uses the widgets, the list and the model created above.
    _scriptureFourColView();
}

StudyFourColView::~StudyFourColView() {
    // The list is a child widget and is destroyed after this body, when the members its callbacks
    // read are already gone. Detaching the model and the factory first keeps it from calling into
    // them; the factory has no parent and is deleted here by hand.
    _list->setModel(nullptr);
    _list->setCellFactory(nullptr);
    delete _factory;
}

// Replaces the document but leaves the filters and column choices in the state, so they apply to
// the new file too. Bridge images are kept as well and have to be replaced through
// setBridgeImages.
void StudyFourColView::setFile(const QJsonObject& data, const QString& openName, const QString& pdfPath) {
    _data = data;
    _hasData = true;
    _openName = openName;
    _pdfPath = pdfPath;
    _message.clear();
    // Images are cached by their reference text, and the same reference may stand for a different
    // picture in the next file.
    _imageCache.clear();
    _scriptureFourColView();
}

// Shows the message in place of the list. The header, top bar and column header are hidden as
// well, since they depend on _hasData.
void StudyFourColView::clearFile(const QString& message) {
    _data = {};
    _hasData = false;
    _message = message;
    _imageCache.clear();
    _scriptureFourColView();
}

// The map goes from paragraph number to image references. It is a fallback, consulted when a
// paragraph names no images itself.
void StudyFourColView::setBridgeImages(QHash<QString, QStringList> images) {
    _bridgeImgs = std::move(images);
    _scriptureFourColView();
}

// A missing "paragraphs" entry, or one that is not an array, yields an empty array, so callers
// need no check of their own.
QJsonArray StudyFourColView::_paras() const {
    return _data.value(QLatin1String("paragraphs")).toArray();
}

QString StudyFourColView::_title() const {
    const QString title = fourcol::textOf(_data.value(QLatin1String("title")));
    return title.isEmpty() ? _openName : title;
}

QString StudyFourColView::_tsFont() const {
    return studyScriptureFont();
}

void StudyFourColView::_makeTopBar() {
    _topBar = new QWidget(this);
    _topBar->setObjectName(QStringLiteral("scriptureTopBar"));
    tintBar(_topBar, accentOf(this));
    auto* lay = new QHBoxLayout(_topBar);
    lay->setContentsMargins(8, 4, 8, 4);
    _columnsButton = new QToolButton(_topBar);
    _columnsButton->setObjectName(QStringLiteral("scriptureColumnsButton"));
    _columnsButton->setText(QStringLiteral("▥"));
    _columnsButton->setToolTip(trKey("scriptureColumnsMenu"));
    _columnsButton->setAutoRaise(true);
    connect(_columnsButton, &QToolButton::clicked, this, [this] { _showScriptureColumnsMenu(_columnsButton); });
    lay->addWidget(_columnsButton);
    _paraButton = new QToolButton(_topBar);
    _paraButton->setObjectName(QStringLiteral("scriptureParaButton"));
    _paraButton->setIcon(ScripturePicker::tagIcon(accentOf(this)));
    _paraButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Nobody waits for the task; the coroutine goes on by itself once the overlay closes and
    // applies the choice there.
    connect(_paraButton, &QToolButton::clicked, this, [this] { (void)_showScripturePicker(); });
    lay->addWidget(_paraButton);
    _clearNum = new QToolButton(_topBar);
    _clearNum->setObjectName(QStringLiteral("scriptureClearNumber"));
    _clearNum->setText(QStringLiteral("✕"));
    _clearNum->setToolTip(trKey("commonClear"));
    _clearNum->setAutoRaise(true);
    connect(_clearNum, &QToolButton::clicked, this, [this] {
        // With the number gone, visibleRows falls back to the search text, so whatever the search
        // field holds decides the rows again.
        _state->numFilter.clear();
        _scriptureFourColView();
    });
    lay->addWidget(_clearNum);
    _search = new QLineEdit(_topBar);
    _search->setObjectName(QStringLiteral("scriptureSearch"));
    _search->setPlaceholderText(trKey("tsSearchInScripture"));
    _search->setClearButtonEnabled(true);
    {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(hintOf(this), 1.6));
        p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
        p.drawLine(QPointF(10, 10), QPointF(14, 14));
        p.end();
        _search->addAction(QIcon(pm), QLineEdit::LeadingPosition);
    }
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Ends the round trip: when the field merely takes over a value already in the state, no
        // rebuild is needed.
        if (text == _state->query) return;
        _state->query = text;
        _scriptureFourColView();
    });
    lay->addWidget(_search, 1);
}

// Brings the permanent bar in line with the state. It looks at barOpen alone for the bar's
// visibility; the rebuild sets that again afterwards to account for a missing file.
void StudyFourColView::_syncTopBar() {
    _topBar->setVisible(_state->barOpen);
    _columnsButton->setVisible(_hasData);
    _paraButton->setText(_state->numFilter.isEmpty() ? trKey("tsFindParagraph")
                                                     : QStringLiteral("§") + _state->numFilter);
    _clearNum->setVisible(!_state->numFilter.isEmpty());
    // Writing the field only on a difference keeps the caret where the user is typing, as setText
    // would move it to the end. The signals are blocked so that this update does not start another
    // rebuild from inside the current one.
    if (_search->text() != _state->query) {
        const QSignalBlocker block(_search);
        _search->setText(_state->query);
    }
}

void StudyFourColView::_buildHeader() {
    const bool pdf =
        fourcol::textOf(_data.value(QLatin1String("type"))) == QLatin1String("pdf") && !_pdfPath.isEmpty();
    // The key joins what the header displays, and an equal key means it can stay. Width enters in
    // steps of 40 pixels: 800 and 839 both give 20, 840 gives 21 and has the title shortened anew.
    // Anything further the header comes to show has to join the key. The click handlers read the
    // members when clicked, so they follow new data without a rebuild.
    const QString key = QStringList{_title(), QString::number(_state->barOpen), QString::number(pdf),
                                    L10nService::instance().uiLanguage(), QString::number(width() / 40)}
                            .join(QChar(0x1F));
    if (key == _headerKey) return;
    _headerKey = key;
    clearLater(_header);
    auto* lay = new QHBoxLayout(_header);
    lay->setContentsMargins(8, 4, 8, 4);
    auto* collapse = new QToolButton(_header);
    collapse->setObjectName(QStringLiteral("scriptureCollapse"));
    collapse->setAutoRaise(true);
    collapse->setArrowType(_state->barOpen ? Qt::UpArrow : Qt::DownArrow);
    collapse->setToolTip(trKey(_state->barOpen ? "commonCollapse" : "commonExpand"));
    connect(collapse, &QToolButton::clicked, this, [this] {
        // The flag is part of the header key, so the rebuild also replaces this button with one
        // whose arrow points the other way.
        _state->barOpen = !_state->barOpen;
        _scriptureFourColView();
    });
    lay->addWidget(collapse);
    auto* title = fourColLabel(QString(), palette().color(QPalette::WindowText), true, _header);
    title->setObjectName(QStringLiteral("scriptureTitle"));
    // The ignored width policy keeps a long title from forcing a minimum width on the whole view;
    // the text is shortened by hand below and remains complete in the tooltip.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A view 1000 wide leaves the title 640 pixels, and one 400 wide gets the minimum of 80 rather
    // than 40.
    title->setText(title->fontMetrics().elidedText(_title(), Qt::ElideRight, std::max(80, width() - 360)));
    title->setToolTip(_title());
    lay->addWidget(title, 1);
    if (pdf) {
        auto* pdfButton = new QToolButton(_header);
        pdfButton->setObjectName(QStringLiteral("scripturePdfButton"));
        pdfButton->setText(QStringLiteral("PDF"));
        connect(pdfButton, &QToolButton::clicked, this, [this] {
            // The callback belongs to the host and may be unset, in which case the click does
            // nothing.
            if (onShowPdf) onShowPdf();
        });
        lay->addWidget(pdfButton);
    }
    auto* immerse = new QPushButton(koOrE("몰입", "Immerse"), _header);
    immerse->setObjectName(QStringLiteral("scriptureImmerse"));
    immerse->setFlat(true);
    connect(immerse, &QPushButton::clicked, this, [this] { _openScriptureReader(false); });
    lay->addWidget(immerse);
    auto* galaxy = new QPushButton(trKey("sbViewGalaxy"), _header);
    galaxy->setObjectName(QStringLiteral("scriptureGalaxy"));
    connect(galaxy, &QPushButton::clicked, this, [this] {
        // Passes the whole document, so the number and search filters have no effect on what the
        // galaxy page receives.
        _openScriptureGalaxy(_data, this);
    });
    lay->addWidget(galaxy);
    auto* ebook = new QPushButton(koOrE("전자책", "Ebook"), _header);
    ebook->setObjectName(QStringLiteral("scriptureEbook"));
    ebook->setFlat(true);
    connect(ebook, &QPushButton::clicked, this, [this] { _openScriptureReader(true); });
    lay->addWidget(ebook);
    auto* exportButton = new QToolButton(_header);
    exportButton->setObjectName(QStringLiteral("scriptureExportButton"));
    exportButton->setText(QStringLiteral("⤓"));
    exportButton->setToolTip(trKey("commonExport"));
    exportButton->setAutoRaise(true);
    connect(exportButton, &QToolButton::clicked, this, [this] {
        if (_hasData) (void)StudyExport::_exportScripture(this, _data, _openName);
    });
    lay->addWidget(exportButton);
    auto* chip = new RefTrayChip(_header);
    chip->setObjectName(QStringLiteral("scriptureTrayChip"));
    chip->onTap = [this] { (void)showRefTrayDestinationPicker(this); };
    lay->addWidget(chip);
}

QWidget* StudyFourColView::_colHandle(std::function<void(double)> onDrag, QWidget* parent) {
    return new ColumnHandle(std::move(onDrag), accentOf(this), parent);
}

void StudyFourColView::_buildColumnHeader() {
    _colHeader->setVisible(_hasData);
    // Collects what decides the set of columns and their captions. Widths are left out on purpose
    // of the comparison: a change of width alone must take the short path below.
    QStringList keyParts{QString::number(_fileMode), QString::number(_state->showEnCol),
                         QString::number(_state->showNoteCol), QString::number(_state->showTermCol),
                         L10nService::instance().uiLanguage()};
    for (const auto& c : _shownCols) keyParts << c.first << c.second;
    const QString key = keyParts.join(QChar(0x1F));
    if (key == _colKey) {
        // Same columns: only the widths follow, so a handle being dragged stays where it is.
        const auto setW = [](QWidget* w, double width) {
            // The English and note labels are null when their column is hidden or the file brings
            // its own columns.
            if (w) w->setFixedWidth(std::max(1, int(std::lround(width))));
        };
        setW(_colNum, _fitted.num);
        setW(_colEn, _fitted.en);
        setW(_colNote, _fitted.note);
        return;
    }
    _colKey = key;
    clearLater(_colHeader);
    tintBar(_colHeader, accentOf(this));
    auto* lay = new QHBoxLayout(_colHeader);
    lay->setContentsMargins(8, 4, 8, 4);
    lay->setSpacing(0);
    const QColor accent = accentOf(this);
    const auto fixedBox = [&](const QString& text, double w, const char* name) {
        auto* l = fourColLabel(text, accent, true, _colHeader);
        l->setObjectName(QString::fromLatin1(name));
        l->setFixedWidth(std::max(1, int(std::lround(w))));
        lay->addWidget(l);
        return l;
    };
    // The old labels are about to be deleted. Left set, these pointers would be used by the
    // width-only path above for a column that is no longer shown.
    _colEn = nullptr;
    _colNote = nullptr;
    // Builds a drag handler that edits the stored width through a reference and then refits. The
    // step is added to the stored width, before any scaling by fitWidths. Since the sum is clamped
    // each time, movement beyond a limit is not remembered, and dragging back takes effect at
    // once.
    const auto clampAdd = [this](double& field, double lo, double hi) {
        return [this, &field, lo, hi](double dx) {
            field = std::clamp(field + dx, lo, hi);
            _refitWidths();
        };
    };
    _colNum = fixedBox(trKey("readerNumberLabel"), _fitted.num, "colNumber");
    lay->addWidget(_colHandle(clampAdd(_state->numColW, fourcol::kNumMin, fourcol::kNumMax), _colHeader));
    if (_fileMode) {
        for (const auto& col : _shownCols) {
            auto* l = fourColLabel(col.second, accent, true, _colHeader);
            l->setObjectName(QStringLiteral("colFile"));
            // Ignoring the caption's own width makes the stretch factors alone divide the space.
            // The row cells use the same policy, so captions and cells get equal shares and line
            // up.
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            lay->addWidget(l, 1);
        }
        if (_shownCols.isEmpty()) lay->addStretch(1);
        return;
    }
    if (_state->showEnCol) {
        _colEn = fixedBox(trKey("exportColEnglish"), _fitted.en, "colEnglish");
        lay->addWidget(_colHandle(clampAdd(_state->enColW, fourcol::kTextMin, fourcol::kTextMax), _colHeader));
    }
    if (_state->showNoteCol) {
        _colNote = fixedBox(trKey("columnUserNote"), _fitted.note, "colNote");
        lay->addWidget(_colHandle(clampAdd(_state->noteColW, fourcol::kTextMin, fourcol::kTextMax), _colHeader));
    }
    if (_state->showTermCol) {
        auto* l = fourColLabel(trKey("readerColumnTermMap"), accent, true, _colHeader);
        l->setObjectName(QStringLiteral("colTerm"));
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        lay->addWidget(l, 1);
    } else {
        // Takes up the leftover space when no term column does, so the fixed columns stay at the
        // left.
        lay->addStretch(1);
    }
}

// Rebuilds what depends on data, filters or column choices. The order matters: rows, highlight
// text and fitted widths are set first because the column header and _row read them, and the model
// reset comes last so the list asks for rows when the new values are in place.
void StudyFourColView::_scriptureFourColView() {
    ++_builds;
    _builtWidth = width();
    const QJsonArray paras = _paras();
    _fileMode = _hasData && fourcol::fileColumnMode(_data);
    _shownCols.clear();
    if (_fileMode) {
        for (const QJsonValue& v : _data.value(QLatin1String("columns")).toArray()) {
            const QJsonObject c = v.toObject();
            const QString id = fourcol::textOf(c.value(QLatin1String("id")));
            // Hiding goes by column id, so columns that share an id disappear together.
            if (_state->hiddenCols.contains(id)) continue;
            _shownCols << qMakePair(id, fourcol::textOf(c.value(QLatin1String("label"))));
        }
    }
    _rows = _hasData ? fourcol::visibleRows(paras, _state->numFilter, _state->query) : QList<int>{};
    _hlText = fourcol::highlightText(_state->numFilter, _state->query);
    _fitted = fourcol::fitWidths(*_state, _fileMode, width() > 0 ? double(width()) : INFINITY);

    _header->setVisible(_hasData);
    if (_hasData) _buildHeader();
    _syncTopBar();
    // Has to follow _syncTopBar, which sets the visibility from barOpen alone; in the other order
    // an open bar would show without a file.
    _topBar->setVisible(_hasData && _state->barOpen);
    _buildColumnHeader();
    if (!_hasData) {
        _empty->setText(_message);
        _body->setCurrentWidget(_empty);
    } else if (_rows.isEmpty()) {
        // Reached both when the file has no paragraphs and when a filter matches none of them.
        _empty->setText(trKey("tsPendingData"));
        _body->setCurrentWidget(_empty);
    } else {
        _body->setCurrentWidget(_list);
    }
    _model->reset();
}

// A drag changes widths only: the rows on screen take the new widths in place and are measured
// again, so a drag frame builds nothing.
void StudyFourColView::_refitWidths() {
    _fitted = fourcol::fitWidths(*_state, _fileMode, width() > 0 ? double(width()) : INFINITY);
    // The column set is unchanged during a drag, so the key matches and this only resizes the
    // labels. A rebuild would delete the handle that is holding the drag.
    _buildColumnHeader();
    // The extra 8 pixels equal the width of the drag handle that follows each fixed caption. A
    // fitted width of 120.4 gives a caption of 120 plus the handle, 128 in total, and a cell of
    // 128. _row adds the same amount when it builds a cell.
    const auto px = [](double w) { return std::max(1, int(std::lround(w))) + 8; };
    for (int row = _list->firstVisibleRow(); row >= 0 && row <= _list->lastVisibleRow(); ++row) {
        QWidget* cell = _list->cellWidget(row);
        if (!cell) continue;
        if (auto* num = cell->findChild<QWidget*>(QStringLiteral("rowNumber"))) num->setFixedWidth(px(_fitted.num));
        for (QWidget* w : cell->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // The names are those _row stores in the "part" property. A renamed or added fixed
            // column has to be changed in both places or it keeps its old width during a drag.
            const QString part = w->property("part").toString();
            if (part == QLatin1String("cellEnglish")) w->setFixedWidth(px(_fitted.en));
            else if (part == QLatin1String("cellNote")) w->setFixedWidth(px(_fitted.note));
        }
        // Runs the layout now, so that a height measured afterwards is based on the new widths and
        // their line breaks.
        if (cell->layout()) cell->layout()->activate();
        _list->invalidateRow(row);
    }
}

void StudyFourColView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A change of height alone needs no rebuild, since fitted widths and the title depend on the
    // width. Comparing with the width last built for also skips repeated events of the same size.
    if (width() != _builtWidth) _scriptureFourColView();
}

QWidget* StudyFourColView::_hl(const QString& text, const QString& query, const FormattedTextStyle& style,
                               bool scriptureFont, QWidget* parent) const {
    FormattedTextView* view = nullptr;
    // The same case-insensitive test that highlightRuns relies on, made first so that a text
    // without a match takes the ordinary path.
    if (query.isEmpty() || text.isEmpty() || !text.toLower().contains(query.toLower())) {
        view = tsFmtText(text, style, parent);
    } else {
        view = new FormattedTextView(parent);
        view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        view->setSpans(fourcol::highlightRuns(text, query, style));
        view->setProperty("highlighted", true);
    }
    if (scriptureFont) studyUseScriptureFont(view);
    return view;
}

// Builds the widget for one list row. The index counts visible rows and is translated through
// _rows into a paragraph index, so it must not be used on the paragraph array directly. Widths
// come from _fitted and marks from _hlText, both as the last rebuild or drag left them.
QWidget* StudyFourColView::_row(int index, QWidget* parent) const {
    const QJsonArray paras = _paras();
    const QJsonObject p = paras.at(_rows.value(index)).toObject();
    const QString num = fourcol::textOf(p.value(QLatin1String("num")));
    const QString en = fourcol::textOf(p.value(QLatin1String("en")));
    const QString done = fourcol::textOf(p.value(QLatin1String("done")));
    const QString term = fourcol::textOf(p.value(QLatin1String("term")));
    const QColor accent = accentOf(this);
    const QColor hint = hintOf(this);

    auto* cell = new QWidget(parent);
    cell->setObjectName(QStringLiteral("fourColRow"));
    auto* col = new QVBoxLayout(cell);
    col->setContentsMargins(8, 6, 8, 6);
    col->setSpacing(4);

    QStringList refs;
    for (const QJsonValue& v : p.value(QLatin1String("imgs")).toArray()) refs << fourcol::textOf(v);
    // The paragraph's own images take precedence; the bridge images fill in only when it lists
    // none.
    if (refs.isEmpty()) refs = _bridgeImgs.value(num);
    for (const QString& ref : refs) {
        auto it = _imageCache.find(ref);
        // A failed load is stored as well, as a null image, so a reference that cannot be loaded
        // is not tried again each time its row is rebuilt.
        if (it == _imageCache.end()) it = _imageCache.insert(ref, studyImageFromRef(ref));
        if (it->isNull()) continue;
        col->addWidget(studyImageBox(*it, 0, 360, Qt::AlignLeft, 0, cell));
    }

    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    col->addLayout(line);
    auto* numBox = new QWidget(cell);
    numBox->setObjectName(QStringLiteral("rowNumber"));
    numBox->setFixedWidth(std::max(1, int(std::lround(_fitted.num))) + 8);
    auto* numLay = new QVBoxLayout(numBox);
    numLay->setContentsMargins(0, 0, 4, 0);
    numLay->setSpacing(2);
    auto* numLabel = fourColLabel(num.isEmpty() ? QString() : QStringLiteral("§") + num, accent, false, numBox);
    numLabel->setObjectName(QStringLiteral("rowNumberText"));
    numLay->addWidget(numLabel);
    // A paragraph that has nothing but a term gets no quote button, although _scriptureQuoteText
    // would include the term next to other text.
    if (!en.trimmed().isEmpty() || !done.trimmed().isEmpty()) {
        auto* quote = new QToolButton(numBox);
        quote->setObjectName(QStringLiteral("rowQuote"));
        quote->setAutoRaise(true);
        quote->setText(QStringLiteral("◇"));
        QPalette pal = quote->palette();
        pal.setColor(QPalette::ButtonText, accent);
        quote->setPalette(pal);
        quote->setToolTip(trKey("readerQuoteCellTip"));
        // This method is const because it merely builds a row, but the click runs a non-const
        // method later. The lambda copies the four texts, so a click quotes what the row was built
        // with.
        auto* self = const_cast<StudyFourColView*>(this);
        connect(quote, &QToolButton::clicked, self,
                [self, num, en, done, term] { self->_quoteScriptureParagraph(num, en, done, term); });
        numLay->addWidget(quote, 0, Qt::AlignLeft);
    }
    numLay->addStretch(1);
    line->addWidget(numBox, 0, Qt::AlignTop);

    FormattedTextStyle scripture;
    scripture.fontSize = 15;
    const auto dashLabel = [&](QWidget* owner) { return fourColLabel(dash(), hint, false, owner); };
    if (_fileMode) {
        const QJsonObject cells = p.value(QLatin1String("cells")).toObject();
        for (const auto& c : _shownCols) {
            const QString text = fourcol::textOf(cells.value(c.first));
            QWidget* w = text.trimmed().isEmpty() ? dashLabel(cell) : _hl(text, _hlText, scripture, true, cell);
            // Same policy and stretch as the captions in _buildColumnHeader, which keeps cells
            // under their headings whatever the length of the text.
            w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            w->setProperty("columnId", c.first);
            line->addWidget(w, 1, Qt::AlignTop);
        }
        if (_shownCols.isEmpty()) line->addStretch(1);
        return cell;
    }
    // Places a cell of fixed width and records its part name, by which _refitWidths finds it
    // during a drag.
    const auto fixed = [&](QWidget* w, double width, const char* name) {
        w->setProperty("part", QString::fromLatin1(name));
        w->setFixedWidth(std::max(1, int(std::lround(width))) + 8);
        line->addWidget(w, 0, Qt::AlignTop);
    };
    if (_state->showEnCol) fixed(_hl(en, _hlText, scripture, true, cell), _fitted.en, "cellEnglish");
    if (_state->showNoteCol)
        fixed(done.trimmed().isEmpty() ? dashLabel(cell) : _hl(done, _hlText, scripture, true, cell), _fitted.note,
              "cellNote");
    if (_state->showTermCol) {
        QWidget* w = nullptr;
        if (term.trimmed().isEmpty()) {
            w = dashLabel(cell);
        } else {
            FormattedTextStyle small;
            small.color = hint;
            small.fontSize = 13;
            w = _hl(term, _hlText, small, false, cell);
        }
        w->setProperty("part", QStringLiteral("cellTerm"));
        w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(w, 1, Qt::AlignTop);
    } else {
        line->addStretch(1);
    }
    return cell;
}

// Joins the parts that are not blank with an empty line between them, the term under a bracketed
// heading. With "A", "B" and "C" the result is A, an empty line, B, an empty line, the heading and
// C below it. A missing part leaves no gap, and three blank parts give an empty string.
QString StudyFourColView::_scriptureQuoteText(const QString& en, const QString& done, const QString& term) {
    QString text = en.trimmed();
    const QString d = done.trimmed();
    const QString t = term.trimmed();
    if (!d.isEmpty()) {
        if (!text.isEmpty()) text += QStringLiteral("\n\n");
        text += d;
    }
    if (!t.isEmpty()) {
        if (!text.isEmpty()) text += QStringLiteral("\n\n");
        text += QLatin1Char('[') + trKey("readerColumnTermMap") + QStringLiteral("]\n") + t;
    }
    return text;
}

void StudyFourColView::_quoteScriptureParagraph(const QString& num, const QString& en, const QString& done,
                                                const QString& term) {
    const QString text = _scriptureQuoteText(en, done, term);
    if (text.isEmpty()) return;
    QString source = _title();
    // For the title "Hymns" and the number 4 the source reads "Hymns §4".
    if (!num.isEmpty()) source += QStringLiteral(" §") + num;
    RefCard card;
    card.text = text;
    card.source = source;
    RefTrayService::instance().add(card);
    // The card is already in the tray at this point; a view that is not visible skips just the
    // notice.
    if (!isVisible()) return;
    TimedSnackBarOptions options;
    options.duration = std::chrono::seconds(1);
    SnackBarHost::showMessage(this, L10nService::instance().t(QStringLiteral("qrAddedToTray"), {{"n", 1}}), options);
}

QCoro::Task<> StudyFourColView::_showScripturePicker() {
    if (!_hasData) co_return;
    // The view can be destroyed while the picker is open. The guarded pointer is tested right
    // after the wait, before any member is touched.
    QPointer<StudyFourColView> self(this);
    auto* picker = new ScripturePicker(_paras(), nullptr);
    const QVariant picked = co_await ModalOverlay::open(this, picker);
    if (!self) co_return;
    const QString num = picked.toString();
    if (num.isEmpty()) co_return;
    _state->numFilter = num;
    // A number filter overrides the search, so the search is emptied with it; the rebuild then
    // clears the field to match.
    _state->query.clear();
    _scriptureFourColView();
}

QWidget* StudyFourColView::_showScriptureColumnsMenu(QWidget* anchor) {
    // The card is placed relative to the button, so there is no menu when the button is not on
    // screen, nor when there is no file whose columns could be listed.
    if (!_hasData || !anchor || !anchor->isVisible() || anchor->width() <= 0) return nullptr;
    QWidget* win = window();
    auto* layer = new ColumnsMenuLayer(win);
    layer->card = new QFrame(layer);
    layer->card->setObjectName(QStringLiteral("columnsMenuCard"));
    layer->card->setFrameShape(QFrame::StyledPanel);
    layer->card->setAutoFillBackground(true);
    auto* cardLay = new QVBoxLayout(layer->card);
    cardLay->setContentsMargins(4, 4, 4, 4);
    auto* scroll = new QScrollArea(layer->card);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* lay = new QVBoxLayout(inner);
    lay->setContentsMargins(8, 4, 8, 4);
    // The menu belongs to the window, not to this view, and can still be open after the view is
    // gone; the check boxes therefore test this pointer before they act.
    QPointer<StudyFourColView> self(this);
    const auto addBox = [&](const QString& label, bool checked, std::function<void(bool)> apply) {
        auto* box = new QCheckBox(label, inner);
        box->setObjectName(QStringLiteral("columnsMenuItem"));
        // Set before the signal is connected, so that filling in the initial ticks does not set
        // off a rebuild for each box.
        box->setChecked(checked);
        connect(box, &QCheckBox::stateChanged, box, [self, apply](int state) {
            if (!self) return;
            // A partial tick counts as ticked.
            apply(state != Qt::Unchecked);
            self->_scriptureFourColView();
        });
        lay->addWidget(box);
    };
    if (fourcol::fileColumnMode(_data)) {
        // Runs through the file's own column list, not _shownCols; otherwise a hidden column would
        // vanish from the menu and could not be switched on again.
        for (const QJsonValue& v : _data.value(QLatin1String("columns")).toArray()) {
            const QJsonObject c = v.toObject();
            const QString id = fourcol::textOf(c.value(QLatin1String("id")));
            addBox(fourcol::textOf(c.value(QLatin1String("label"))), !_state->hiddenCols.contains(id),
                   [state = _state, id](bool on) {
                       if (!state) return;
                       if (on) state->hiddenCols.remove(id);
                       else state->hiddenCols.insert(id);
                   });
        }
    } else {
        StudyFourColState* s = _state;
        addBox(trKey("exportColEnglish"), s->showEnCol, [s](bool on) { s->showEnCol = on; });
        addBox(trKey("columnUserNote"), s->showNoteCol, [s](bool on) { s->showNoteCol = on; });
        addBox(trKey("readerColumnTermMap"), s->showTermCol, [s](bool on) { s->showTermCol = on; });
    }
    lay->addStretch(1);
    scroll->setWidget(inner);
    cardLay->addWidget(scroll);
    const QPoint at = anchor->mapTo(win, QPoint(0, anchor->height()));
    // The card may reach down to 8 pixels above the window's lower edge. In a window 700 high with
    // the card starting at 100 that allows 592; a longer list scrolls inside it. Close to the edge
    // the minimum of 80 applies.
    const int maxH = std::max(80, win->height() - at.y() - 8);
    // Room for the card's margins and frame, so a short list shows without a scroll bar.
    const QSize want = inner->sizeHint() + QSize(32, 28);
    layer->card->setGeometry(at.x(), at.y(), std::max(200, want.width()), std::min(maxH, want.height()));
    layer->show();
    layer->raise();
    return layer;
}

// Opens all paragraphs of the file in the reader, or in the ebook view when the flag is set; the
// filters of the table are not applied. Returns the new page, or null when there is no file or it
// has no paragraphs.
QWidget* StudyFourColView::_openScriptureReader(bool ebook) {
    if (!_hasData) return nullptr;
    const QJsonArray paras = _paras();
    if (paras.isEmpty()) {
        SnackBarHost::showMessage(this, trKey("sbGalaxyEmpty"));
        return nullptr;
    }
    QString leftLabel = QStringLiteral("EN");
    QString rightLabel = koreanUi() ? QStringLiteral("한") : QStringLiteral("KO");
    QString leftId, rightId;
    const bool fileMode = fourcol::fileColumnMode(_data);
    if (fileMode) {
        // The reader has two sides, so a file with its own columns supplies its first two. Columns
        // hidden in the table are not skipped here.
        const QJsonArray cols = _data.value(QLatin1String("columns")).toArray();
        const QJsonObject first = cols.at(0).toObject();
        leftId = fourcol::textOf(first.value(QLatin1String("id")));
        leftLabel = fourcol::textOf(first.value(QLatin1String("label")));
        if (cols.size() >= 2) {
            const QJsonObject second = cols.at(1).toObject();
            rightId = fourcol::textOf(second.value(QLatin1String("id")));
            rightLabel = fourcol::textOf(second.value(QLatin1String("label")));
        }
    }
    QList<StudyReaderPara> records;
    records.reserve(paras.size());
    for (const QJsonValue& v : paras) {
        const QJsonObject p = v.toObject();
        StudyReaderPara r;
        r.number = fourcol::textOf(p.value(QLatin1String("num")));
        if (fileMode) {
            const QJsonObject cells = p.value(QLatin1String("cells")).toObject();
            r.left = fourcol::textOf(cells.value(leftId));
            // With a single column rightId is still null and the right side of the record remains
            // empty.
            if (!rightId.isNull()) r.right = fourcol::textOf(cells.value(rightId));
        } else {
            r.left = fourcol::textOf(p.value(QLatin1String("en")));
            r.right = fourcol::textOf(p.value(QLatin1String("done")));
        }
        for (const QJsonValue& img : p.value(QLatin1String("imgs")).toArray()) r.images << fourcol::textOf(img);
        if (r.images.isEmpty()) r.images = _bridgeImgs.value(r.number);
        records << r;
    }
    QWidget* page = nullptr;
    if (ebook) page = new ScriptureEbookView(records, leftLabel, rightLabel, _title());
    else page = new ScriptureReaderView(records, leftLabel, rightLabel, _title());
    const auto close = [page] {
        // The navigator is looked up when the page closes, because at this point the page has not
        // been pushed anywhere. A page outside a navigator deletes itself, deferred since the
        // request comes from the page's own signal.
        if (DeskNavigator* nav = DeskNavigator::of(page)) nav->pop();
        else page->deleteLater();
    };
    if (ebook) connect(static_cast<ScriptureEbookView*>(page), &ScriptureEbookView::closeRequested, page, close);
    else connect(static_cast<ScriptureReaderView*>(page), &ScriptureReaderView::closeRequested, page, close);
    DeskNavigator* nav = DeskNavigator::of(this);
    // When this view does not sit inside a navigator, the one registered under the global key is
    // tried before falling back to covering the window.
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (nav) {
        (void)nav->push(page);
    } else {
        // Outside the page stack the view covers this view's window.
        QWidget* win = window();
        page->setParent(win);
        page->setGeometry(win->rect());
        // Needed because setParent leaves a widget hidden, even one that was visible before.
        page->show();
        page->raise();
    }
    page->setFocus();
    return page;
}

// ---- ways in ----

StudyFourColView* studyFourColView(const QJsonObject& data, const QString& openName, const QString& pdfPath,
                                   QWidget* parent) {
    // The state is looked up on the parent, so calling this again for the same parent continues
    // with the filters, widths and columns chosen before.
    auto* view = new StudyFourColView(StudyFourColState::of(parent), parent);
    view->setFile(data, openName, pdfPath);
    return view;
}

// Loads a file into a new view. A failure still returns a view, one that shows the matching
// message, so the caller has no null to handle. The tests go from cheap to costly: existence,
// size, opening, reading, parsing.
QWidget* studyFourColView(const QString& path, QWidget* parent) {
    auto* view = new StudyFourColView(StudyFourColState::of(parent), parent);
    const QFileInfo info(path);
    const QString name = info.completeBaseName();
    L10nService& l10n = L10nService::instance();
    if (!info.isFile()) {
        view->clearFile(l10n.t(QStringLiteral("svcScriptureFileUnreadable"), {{"name", name}}));
        return view;
    }
    if (info.size() > TavirScriptureStore::kMaxJsonBytes) {
        view->clearFile(l10n.t(QStringLiteral("studyScriptureTooLarge"), {{"name", name}}));
        return view;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        view->clearFile(l10n.t(QStringLiteral("svcScriptureFileUnreadable"), {{"name", name}}));
        return view;
    }
    const QByteArray bytes = readCapped(file, TavirScriptureStore::kMaxJsonBytes);
    // The file may have grown between the size test and the read, so the bytes in hand are
    // measured again before parsing.
    if (bytes.size() > TavirScriptureStore::kMaxJsonBytes) {
        view->clearFile(l10n.t(QStringLiteral("studyScriptureTooLarge"), {{"name", name}}));
        return view;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    // Broken JSON gives a null document, so it ends here with the same message as a valid file
    // whose top level is an array.
    if (!doc.isObject()) {
        view->clearFile(l10n.t(QStringLiteral("svcScriptureFileNotObject"), {{"name", name}}));
        return view;
    }
    view->setFile(doc.object(), name);
    return view;
}

} // namespace zelvora
