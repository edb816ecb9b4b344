/*
 * Shows one lexicon database as filters, an entry list and a detail pane, and runs import, backup,
 * restore and export on it. A read fills _load, _filter reduces it to _view, which holds positions
 * in _load.rows, and _rebuild redraws the widgets from that state. Saved entries, confirmed or
 * rejected proposals and CSV imports return through _reloadAfter, which rereads on a worker before
 * _apply swaps the data in. New mode lists proposed rows instead, with a filter, ticks, edits and
 * methods of its own, the last three keyed by row id. A wide page shows details beside the list, a
 * narrow one pushes them as a route.
 */
#include "ui/glossary/lexicon_editor_page.h"
#include "platform/file_dialog_plugin.h"
#include "services/glossary/lexicon/lex_text.h"
#include "services/glossary/lexicon/lexicon_csv_import.h"
#include "services/glossary/lexicon/lexicon_db.h"
#include "services/glossary/lexicon/lexicon_writer.h"
#include "services/settings/l10n_service.h"
#include "ui/common/text/elided_label.h"
#include "ui/common/still_shown_guard.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/desk/desk_navigator.h"
#include "ui/glossary/domain_glossary_editor.h"
#include "ui/glossary/glossary_picker.h"
#include "ui/glossary/glossary_sweep_dialog.h"
#include "ui/glossary/import_progress.h"
#include "ui/theme/chip_style.h"
#include "ui/glossary/lexicon_editor_cards.h"
#include "ui/glossary/lexicon_editor_detail.h"
#include "ui/glossary/lexicon_editor_export.h"
#include "ui/glossary/lexicon_editor_lang.h"
#include "ui/glossary/lexicon_save.h"

#include <QCoro/QCoroFuture>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include "util/locale_table.h"

namespace zelvora {

namespace {

// Page width in pixels from which the wide layout applies, inclusive: 900 is wide, 899 is narrow.
constexpr int kWideFrom = 900;

// Filter chips take their colours from the theme; an accent only tints a plain chip's text.
QPushButton* chip(const QString& label, bool selected, QWidget* parent, std::optional<int> count = std::nullopt,
                  const QColor& accent = QColor()) {
    // Only a missing count drops the number; a count of 0 is still shown. "All" with 12 becomes
    // "All  12".
    auto* b = new QPushButton(count ? label + QStringLiteral("  ") + QString::number(*count) : label, parent);
    // A click toggles the button by itself, but the handlers end in a rebuild that makes the chips
    // anew, so the checked look follows the filter and not the click.
    b->setCheckable(true);
    b->setChecked(selected);
    b->setStyleSheet(chipStyleSheet(parent->palette(), accent));
    return b;
}


} // namespace

// The model owns no entries: rows and load are borrowed and must outlive its use of them, and view
// holds positions in rows. Positions fit only the rows they were computed from, so new rows need a
// new view in the same call. The reset makes the list forget its old indexes and measured heights.
void LexRowListModel::setRows(const QList<LexEntryRow>* rows, QList<int> view, bool showGlossary, const LexEditorLoad* load) {
    beginResetModel();
    _rows = rows;
    _view = std::move(view);
    _showGlossary = showGlossary;
    _load = load;
    endResetModel();
}

// A flat list: a valid parent is an entry, and entries have no children.
int LexRowListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !_rows ? 0 : static_cast<int>(_view.size());
}

// Maps a list position to an entry by way of the view: with view {4, 9}, position 1 is rows[9].
// Out-of-range positions, including the -1 of an invalid index, give null. The pointer refers into
// the borrowed rows and must not be kept across a reload.
const LexEntryRow* LexRowListModel::rowAt(int i) const {
    return _rows && i >= 0 && i < _view.size() ? &(*_rows)[_view[i]] : nullptr;
}

// Looked up on each call by glossary and term, so rules are not cached per row.
std::optional<LexRule> LexRowListModel::ruleAt(int i) const {
    const LexEntryRow* r = rowAt(i);
    return r && _load ? lexed::ruleFor(*_load, r->glossary, r->term) : std::nullopt;
}

// Repaints without a reset, which keeps the scroll position. The whole range is announced because
// the model does not record which positions the old and new ids occupy.
void LexRowListModel::setSelectedId(std::optional<QString> id) {
    if (_selected == id) return;
    _selected = std::move(id);
    if (!_view.isEmpty()) Q_EMIT dataChanged(index(0), index(int(_view.size()) - 1));
}

bool LexRowListModel::isSelected(int i) const {
    const LexEntryRow* r = rowAt(i);
    return r && _selected && r->id == *_selected;
}

QStringList LexRowListModel::badges(const std::optional<LexRule>& rule, const QString& source, bool forceNew) {
    return lexBadgeKinds(rule, source, forceNew);
}

// Gives text only when the rule's sound adds something to the value. Value "Seoul" with sound
// "Seo-ul" yields "[ Seo-ul ]", while value " Seoul " with sound "Seoul" yields nothing, as the
// value is trimmed first. The delegate asks here both when measuring and when painting, so the two
// agree on whether the line exists.
QString LexRowListModel::soundLine(const std::optional<LexRule>& rule, const LexEntryRow& row) {
    if (!rule || row.deleted || rule->soundValue.isEmpty() || rule->soundValue == row.value.trimmed()) return QString();
    return QStringLiteral("[ ") + rule->soundValue + QStringLiteral(" ]");
}

// The delegate paints from rowAt and does not use this display text. The view's own services, such
// as keyboard search, still read it, and the user role carries the entry id.
QVariant LexRowListModel::data(const QModelIndex& index, int role) const {
    const LexEntryRow* r = rowAt(index.row());
    if (!r) return {};
    if (role == Qt::DisplayRole) return r->term + QStringLiteral("  =  ") + r->value;
    if (role == Qt::UserRole) return r->id;
    return {};
}

namespace {

// Lightness runs from 0 to 255, so the lower half counts as dark.
bool darkTheme(const QPalette& p) {
    return p.color(QPalette::Window).lightness() < 128;
}

// One entry row: term with its pills and date, value, sound line, glossary; painted, never a widget.
class EntryRowDelegate : public QStyledItemDelegate {
  public:
    EntryRowDelegate(const LexRowListModel* model, QObject* parent) : QStyledItemDelegate(parent), _model(model) {}

    // The sum has to follow the steps that paint takes down the row, or lines get cut off or leave
    // gaps. Plain rows need 10 + 22 + 21 + 8 = 61 pixels, a sound line makes that 83, and a
    // glossary line on top 99.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const LexEntryRow* r = _model->rowAt(index.row());
        if (!r) return {};
        int h = 10 + 22 + 21 + 8;
        if (!LexRowListModel::soundLine(_model->ruleAt(index.row()), *r).isEmpty()) h += 22;
        if (_model->showGlossary() && !r->glossary.isEmpty()) h += 16;
        return {240, h};
    }

    // Draws from top to bottom with y as the running position, each line advancing it by the
    // height counted in sizeHint. The painter is shared with the other rows, so its state is saved
    // first and restored at the end.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const LexEntryRow* r = _model->rowAt(index.row());
        if (!r) return;
        const std::optional<LexRule> rule = _model->ruleAt(index.row());
        const bool dark = darkTheme(option.palette);
        const QColor teal = dark ? QColor(0x7FD1BE) : QColor(0x1F5E52);
        const QColor hint = option.palette.color(QPalette::PlaceholderText);
        const QColor ink = option.palette.color(QPalette::Text);
        const QColor grey(0x9AA0A6);
        const bool selected = _model->isSelected(index.row());
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect box = option.rect;
        if (selected) {
            const QColor tint = dark ? QColor(teal.red(), teal.green(), teal.blue(), 40) : QColor(0xE3F1EE);
            p->fillRect(box, tint);
            p->fillRect(QRect(box.left(), box.top(), 4, box.height()), teal);
        }
        QColor divider = option.palette.color(QPalette::Mid);
        divider.setAlpha(110);
        p->fillRect(QRect(box.left(), box.bottom(), box.width(), 1), divider);
        // The text starts past the 4-pixel selection strip whether or not the row is selected, so
        // selecting a row does not shift its text.
        const int left = box.left() + 4 + 6, right = box.right() - 10;
        int y = box.top() + 8;

        // Term line, with the date at its right.
        QFont small = option.font;
        small.setPixelSize(11);
        // The first ten characters, which in an ISO timestamp are the date. An empty timestamp
        // reserves no width.
        const QString date = r->updatedAt.left(10);
        const int dateW = date.isEmpty() ? 0 : QFontMetrics(small).horizontalAdvance(date) + 8;
        QFont termFont = option.font;
        termFont.setPixelSize(15);
        termFont.setWeight(QFont::DemiBold);
        termFont.setStrikeOut(r->deleted);
        // Deleted entries show no pills; they are marked by strike-through and grey instead.
        const QStringList pills = r->deleted ? QStringList() : LexRowListModel::badges(rule, r->source, false);
        QFont pillFont = option.font;
        pillFont.setPixelSize(10);
        pillFont.setBold(true);
        int pillsW = 0;
        // Must measure like the drawing loop below: text width plus 14 of padding, and a gap of 6
        // before each pill.
        for (const QString& k : pills) pillsW += QFontMetrics(pillFont).horizontalAdvance(lexBadgeLook(k).text) + 14 + 6;
        // The term gets what date and pills leave over. With left 10, right 400, date 70 and pills
        // 60 that is 260. The floor of 40 keeps part of the term readable when they take nearly
        // everything.
        const int termRoom = std::max(40, right - left - dateW - pillsW);
        p->setFont(termFont);
        p->setPen(r->deleted ? grey : ink);
        const QString term = QFontMetrics(termFont).elidedText(r->term, Qt::ElideRight, termRoom);
        p->drawText(QRect(left, y, termRoom, 22), Qt::AlignVCenter | Qt::AlignLeft, term);
        // Starts from the drawn width of the elided term, not from its reserved room, so pills
        // follow directly after a short term.
        int x = left + QFontMetrics(termFont).horizontalAdvance(term);
        p->setFont(pillFont);
        for (const QString& k : pills) {
            const LexBadgeLook look = lexBadgeLook(k);
            const int w = QFontMetrics(pillFont).horizontalAdvance(look.text) + 14;
            const QRect pill(x + 6, y + 3, w, 17);
            p->setPen(Qt::NoPen);
            p->setBrush(look.bg);
            p->drawRoundedRect(pill, 9, 9);
            p->setPen(look.ink);
            p->drawText(pill, Qt::AlignCenter, look.text);
            x = pill.right();
        }
        if (!date.isEmpty()) {
            p->setFont(small);
            p->setPen(hint);
            p->drawText(QRect(right - dateW, y, dateW, 18), Qt::AlignRight | Qt::AlignTop, date);
        }
        y += 22;

        // Value line.
        QFont valueFont = option.font;
        valueFont.setPixelSize(15);
        valueFont.setStrikeOut(r->deleted);
        p->setFont(valueFont);
        p->setPen(r->deleted ? grey : teal);
        // An empty value is drawn as a dash, which keeps the line visible and the row at its
        // measured height.
        const QString value = r->value.isEmpty() ? QStringLiteral("—") : r->value;
        p->drawText(QRect(left, y, right - left, 21), Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(valueFont).elidedText(value, Qt::ElideRight, right - left));
        y += 21;

        // Sound line: the actual sound when it differs from the value.
        const QString sound = LexRowListModel::soundLine(rule, *r);
        if (!sound.isEmpty()) {
            QFont soundFont = small;
            soundFont.setItalic(true);
            const QString text = QStringLiteral("🔊 ") + sound;
            // The 12 extra pixels are the 6 of padding on either side. A long sound is capped at
            // the row's width and elided to fit inside the padding.
            const int w = std::min(right - left, QFontMetrics(soundFont).horizontalAdvance(text) + 12);
            const QRect pill(left, y + 2, w, 18);
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0xFFF4E0));
            p->drawRoundedRect(pill, 4, 4);
            p->setFont(soundFont);
            p->setPen(QColor(0x9A5B00));
            p->drawText(pill.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetrics(soundFont).elidedText(text, Qt::ElideRight, w - 12));
            y += 22;
        }
        if (_model->showGlossary() && !r->glossary.isEmpty()) {
            p->setFont(small);
            p->setPen(hint);
            p->drawText(QRect(left, y, right - left, 16), Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetrics(small).elidedText(r->glossary, Qt::ElideRight, right - left));
        }
        p->restore();
    }

  private:
    const LexRowListModel* _model;
};

} // namespace

LexiconEditorPage::LexiconEditorPage(QString dbPath, std::optional<QString> initialGlossary,
                                     std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), _dbPath(std::move(dbPath)), _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("lexiconEditorPage"));
    // Set before the first load below, so that read already filters by the requested glossary.
    _filter.glossary = initialGlossary;
    // Runs a modal dialog and returns true only on acceptance. Its nested event loop can deliver
    // anything, including the end of the page, so callers hold a QPointer to the page and test it
    // after the call.
    ask = [](QWidget* from, const QString& title, const QString& text, const QString& ok) {
        std::unique_ptr<QDialog> d(question(from, title, text, ok));
        return d->exec() == QDialog::Accepted;
    };

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    _bar = new QWidget(this);
    _bar->setObjectName(QStringLiteral("lexEditorBar"));
    // The page picks its wide or narrow bar from its own width; the bar's buttons must not hold it wide.
    _bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _barLayout = new QHBoxLayout(_bar);
    _barLayout->setContentsMargins(8, 4, 8, 4);
    v->addWidget(_bar);
    // The narrow bar's second line: pickers and the language chip, scrolling sideways.
    auto* strip = new QScrollArea(this);
    strip->setObjectName(QStringLiteral("lexNarrowStrip"));
    strip->setFixedHeight(46);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* stripBody = new QWidget(strip);
    _stripLayout = new QHBoxLayout(stripBody);
    _stripLayout->setContentsMargins(8, 4, 8, 4);
    _stripLayout->setSpacing(6);
    strip->setWidget(stripBody);
    _strip = strip;
    v->addWidget(_strip);

    _body = new QStackedWidget(this);
    v->addWidget(_body, 1);
    _errorLabel = new QLabel(_body);
    _errorLabel->setObjectName(QStringLiteral("lexLoadError"));
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    _errorLabel->setTextFormat(Qt::PlainText);
    // The order of insertion matters: _rebuild picks the error label as index 0 and the main view
    // as index 1. A glossary editor is added behind them and selected by pointer, so it does not
    // move either.
    _body->addWidget(_errorLabel);

    auto* main = new QWidget(_body);
    auto* mv = new QVBoxLayout(main);
    mv->setContentsMargins(8, 4, 8, 4);
    _info = new QLabel(main);
    _info->setObjectName(QStringLiteral("lexInfoLine"));
    mv->addWidget(_info);
    _filters = new QWidget(main);
    _filtersLayout = new QVBoxLayout(_filters);
    _filtersLayout->setContentsMargins(0, 0, 0, 0);
    mv->addWidget(_filters);
    auto* split = new QHBoxLayout;
    _list = new QListView(main);
    _list->setObjectName(QStringLiteral("lexEntryList"));
    // Rows differ in height (sound line, glossary); they are measured in batches as the list scrolls.
    _list->setLayoutMode(QListView::Batched);
    _list->setBatchSize(200);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setMouseTracking(true);
    _model = new LexRowListModel(_list);
    _list->setModel(_model);
    // The delegate reads rows straight from the model, so both are children of the list and end
    // with it.
    _list->setItemDelegate(new EntryRowDelegate(_model, _list));
    connect(_list, &QListView::clicked, this, [this](const QModelIndex& i) { _tapped(i.row()); });
    split->addWidget(_list, 5);
    _newList = new QListWidget(main);
    _newList->setObjectName(QStringLiteral("lexNewList"));
    _newList->setWordWrap(true);
    _newList->hide();
    split->addWidget(_newList, 5);
    QPointer<LexiconEditorPage> self(this);
    connect(_newList, &QListWidget::itemChanged, this, [self](QListWidgetItem* item) {
        // The "no matching items" row carries no id, and this test keeps it from being treated as
        // a proposal.
        const QString id = item->data(Qt::UserRole).toString();
        if (!self || id.isEmpty()) return;
        const bool on = item->checkState() == Qt::Checked;
        // The list is refilled by the change; that must not happen inside its own signal.
        QMetaObject::invokeMethod(self, [self, id, on] {
            if (self) self->setNewSelected(id, on);
        }, Qt::QueuedConnection);
    });
    connect(_newList, &QListWidget::itemClicked, this, [self](QListWidgetItem* item) {
        const QString id = item->data(Qt::UserRole).toString();
        if (!self || id.isEmpty()) return;
        // Narrow pages push the details as a route. Wide pages fill the pane, and a click on the
        // item that is already open does not rebuild it.
        if (!self->_wide) {
            self->_newOpenId = id;
            self->_openNewNarrow(id);
            return;
        }
        if (self->_newOpenId != id) self->openNew(id);
    });
    _detailHost = new QWidget(main);
    _detailHost->setObjectName(QStringLiteral("lexDetailPane"));
    new QVBoxLayout(_detailHost);
    _detailHost->layout()->setContentsMargins(0, 0, 0, 0);
    split->addWidget(_detailHost, 6);
    mv->addLayout(split, 1);
    _footer = new QWidget(main);
    _footerLayout = new QVBoxLayout(_footer);
    _footerLayout->setContentsMargins(0, 0, 0, 0);
    mv->addWidget(_footer);
    _body->addWidget(main);

    // Rereads after a sync only while the page is visible, keeping the selected entry. The read
    // runs on this thread.
    connect(&LexiconDb::instance(), &LexiconDb::syncTickChanged, this, [this] {
        if (isVisible()) load(_selectedId);
    });
    // Comes last because it ends in _rebuild, which touches the bar, the lists, the detail host
    // and the footer made above.
    load();
}

// Only builds the dialog; running and deleting it is left to the caller. The text goes into a
// read-only plain text view, so previews made from entry text appear literally and long ones
// scroll.
QDialog* LexiconEditorPage::question(QWidget* from, const QString& title, const QString& text, const QString& ok) {
    auto* d = new QDialog(from);
    d->setObjectName(QStringLiteral("lexQuestion"));
    d->setWindowTitle(title);
    auto* v = new QVBoxLayout(d);
    auto* heading = new QLabel(title, d);
    QFont f = heading->font();
    f.setBold(true);
    f.setPixelSize(16);
    heading->setFont(f);
    v->addWidget(heading);
    auto* view = new QPlainTextEdit(text, d);
    view->setReadOnly(true);
    view->setMinimumWidth(480);
    v->addWidget(view);
    auto* box = new QDialogButtonBox(d);
    box->addButton(lexPair(QStringLiteral("취소"), QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    QPushButton* yes = box->addButton(ok, QDialogButtonBox::AcceptRole);
    yes->setDefault(true);
    yes->setStyleSheet(QStringLiteral("QPushButton { background: #1F5E52; color: white; padding: 4px 14px; border-radius: 4px; }"));
    QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    v->addWidget(box);
    return d;
}

bool LexiconEditorPage::isWide() const {
    return _wide;
}

void LexiconEditorPage::changeEvent(QEvent* event) {
    // The layout test covers a palette event that arrives while the constructor has not made the
    // filters yet.
    QWidget::changeEvent(event);
    // A new theme reaches the chips only through new style sheets.
    if (event->type() == QEvent::PaletteChange && _filtersLayout) _rebuildFilters();
}

void LexiconEditorPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool wide = width() >= kWideFrom;
    // Only crossing the limit rebuilds: 880 to 920 does, 920 to 1200 does not. Dragging the window
    // edge would otherwise recreate the bar and the detail pane at each step.
    if (wide != _wide) {
        _wide = wide;
        _rebuild();
    }
}

// Uses nothing but its arguments, which lets it run on a worker thread. The filter travels along
// in the result so that _apply can tell whether it is still the current one. After a failed load
// the filtered part stays empty.
LexiconEditorPage::Read LexiconEditorPage::_read(const QString& dbPath, const LexFilter& filter) {
    Read out;
    out.load = lexed::load(dbPath);
    out.filter = filter;
    if (!out.load.error) {
        out.filtered = lexed::recompute(out.load.rows, filter);
        out.glossaries = lexed::glossaries(out.load.rows, out.load.info);
        out.live = lexed::liveCount(out.load.rows);
    }
    return out;
}

// Reads and applies at once on the calling thread, which waits for the whole file. _reloadAfter
// does the same work with the read on a worker.
void LexiconEditorPage::load(std::optional<QString> select) {
    _apply(_read(_dbPath, _filter), std::move(select));
}

// Single entry point for freshly read data, from load and from _reloadAfter. It swaps the data in,
// drops per-row state whose row has gone, and then redraws, reusing the filtered view that came
// with the read where it still fits.
void LexiconEditorPage::_apply(Read read, std::optional<QString> select) {
    const bool failed = read.load.error.has_value();
    if (failed) {
        // What was read before stays; only the failure is new.
        _load.error = read.load.error;
    } else {
        // A million rows take a while to let go of too: a worker does it.
        // A million rows take a while to let go of too: a worker does it.
        auto old = std::make_shared<LexEditorLoad>(std::exchange(_load, std::move(read.load)));
        // The closure takes over the pointer, so the old rows are destroyed on the pool thread.
        QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old.reset(); });
        _glossaries = std::move(read.glossaries);
        _liveCount = read.live;
    }
    // Assigns to a document that lives outside this page, so the page that applied last determines
    // it. After a failed read it is set from the data kept.
    lexRuleDoc() = _load.ruleDoc;
    QSet<QString> ids;
    for (const LexNewRow& r : std::as_const(_load.newRows)) ids.insert(r.id);
    // Ticks, edits and methods survive a reload by id, and those whose row has vanished are
    // removed, so a stale mark cannot apply itself if the id turns up later. erase returns the
    // next iterator, so each pass advances exactly once.
    for (auto it = _newSelected.begin(); it != _newSelected.end();) it = ids.contains(*it) ? std::next(it) : _newSelected.erase(it);
    for (auto it = _newEdits.begin(); it != _newEdits.end();) it = ids.contains(it.key()) ? std::next(it) : _newEdits.erase(it);
    for (auto it = _newMethods.begin(); it != _newMethods.end();) it = ids.contains(it.key()) ? std::next(it) : _newMethods.erase(it);
    // With no proposals left there is neither a list to show nor a New chip, so the page falls
    // back to the entries.
    if (_load.newRows.isEmpty()) _newMode = false;
    // An empty argument means "keep the present selection", not "clear it".
    if (select) _selectedId = select;
    // The worker filtered with the filter of its start; one changed since filters again.
    const bool sameFilter = read.filter.glossary == _filter.glossary && read.filter.query == _filter.query &&
                            read.filter.showDeleted == _filter.showDeleted && read.filter.sortRecent == _filter.sortRecent;
    // After a failure the read brings no view, so the rows kept from before are filtered here
    // instead.
    if (failed || !sameFilter) {
        recompute();
        return;
    }
    _view = std::move(read.filtered.view);
    _counts = std::move(read.filtered.counts);
    _rebuild();
}

// Filters on this thread and then redraws everything. setQuery repeats the filtering without the
// full redraw.
void LexiconEditorPage::recompute() {
    const LexFiltered f = lexed::recompute(_load.rows, _filter);
    _view = f.view;
    _counts = f.counts;
    _rebuild();
}

// A name opens that glossary's editor in place of the list, and an empty value closes it and
// returns to the list.
void LexiconEditorPage::editGlossary(std::optional<QString> name) {
    _editingGlossary = std::move(name);
    _rebuild();
}

// Redraws from the current state in a fixed precedence: an open glossary editor covers everything,
// then a load error, then the normal view. The bar is made first because all three show it.
void LexiconEditorPage::_rebuild() {
    _rebuildBar();
    // Another name makes a fresh editor, so an unsaved table never shows under the wrong name.
    if (_glossaryEditor && (!_editingGlossary || *_editingGlossary != _glossaryEditor->name())) {
        _body->removeWidget(_glossaryEditor);
        // It may be closing itself from its own button.
        _glossaryEditor->deleteLater();
        _glossaryEditor = nullptr;
    }
    if (_editingGlossary) {
        if (!_glossaryEditor) {
            // The callback the editor receives leads back into _rebuild by way of editGlossary,
            // where the editor is taken down.
            _glossaryEditor = openDomainGlossaryEditor(*_editingGlossary, [this] { editGlossary(std::nullopt); }, _body);
            _body->addWidget(_glossaryEditor);
        }
        _body->setCurrentWidget(_glossaryEditor);
        // The filters, lists and pane behind the editor are not refreshed here; closing the editor
        // runs _rebuild again and catches up.
        return;
    }
    if (_load.error) {
        _errorLabel->setText(lexPair(QStringLiteral("외장 DB 를 열 수 없습니다"), QStringLiteral("Cannot open the lexicon DB")) +
                             QLatin1Char('\n') + *_load.error);
        _body->setCurrentIndex(0);
        return;
    }
    _body->setCurrentIndex(1);
    _info->setText(lexPair(QStringLiteral("판"), QStringLiteral("Version")) + QLatin1Char(' ') +
                   _load.info.value(QStringLiteral("version"), QStringLiteral("-")) + QStringLiteral("  ·  ") +
                   lexPair(QStringLiteral("용어"), QStringLiteral("Entries")) + QLatin1Char(' ') +
                   QString::number(_liveCount));
    _rebuildFilters();
    _list->setVisible(!_newMode);
    _newList->setVisible(_newMode);
    // The entry list is emptied in New mode, while it is hidden. The glossary line in each row
    // appears only when no single glossary is filtered, since it would otherwise repeat the same
    // name.
    _model->setRows(&_load.rows, _newMode ? QList<int>() : _view, !_filter.glossary, &_load);
    // The highlight ties the list to the pane beside it, so a narrow page and an unsaved new term
    // show none.
    _model->setSelectedId(_wide && !_creatingNew ? _selectedId : std::nullopt);
    // Makes the selected entry current again after the model reset, which cleared the list's
    // current index. An entry outside the present view finds no match and leaves the list without
    // one.
    if (!_newMode && _selectedId && !_creatingNew)
        for (int i = 0; i < _view.size(); ++i)
            if (_load.rows[_view[i]].id == *_selectedId) _list->setCurrentIndex(_model->index(i));
    _rebuildDetail();
}

// Both must hold: Korean is the selected lexicon language, and the path contains "Glossary",
// matched with case and anywhere in the path, folders included.
bool LexiconEditorPage::sweepCondition() const {
    return LexiconDb::instance().selLang() == QLatin1String("ko") && _dbPath.contains(QLatin1String("Glossary"));
}

// The filtered glossary wins, then the first known one, and with neither the result is an empty
// string. The CSV import passes it on as the glossary to assume.
QString LexiconEditorPage::defaultGlossary() const {
    if (_filter.glossary) return *_filter.glossary;
    return _glossaries.isEmpty() ? QString() : _glossaries.first();
}

// Discards and recreates the bar's widgets, so labels, enabled states and layout follow _wide,
// _exporting and the load error without being updated one by one.
void LexiconEditorPage::_rebuildBar() {
    lexClearLayout(_barLayout);
    // Cleared in both layouts: a page that turned wide would otherwise keep its pickers and chip
    // in the hidden strip.
    lexClearLayout(_stripLayout);
    const bool ok = !_load.error;
    // A page with a close callback is embedded and gets a close control further on; without one it
    // sits on a navigator and gets this back button.
    if (!_onClose) {
        auto* back = new QToolButton(_bar);
        back->setObjectName(QStringLiteral("lexEditorBack"));
        back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
        back->setAutoRaise(true);
        connect(back, &QToolButton::clicked, this, [this] {
            if (DeskNavigator* nav = DeskNavigator::of(this)) nav->pop();
        });
        _barLayout->addWidget(back);
    }
    const bool ko = L10nService::instance().uiLanguage() == QLatin1String("ko");
    auto* title = new ElidedLabel(lexed::title(_load.info, _dbPath, ko), 1, _bar);
    title->setObjectName(QStringLiteral("lexEditorTitle"));
    QFont f = title->font();
    f.setPixelSize(_wide ? 17 : 16);
    f.setBold(true);
    title->setFont(f);
    _barLayout->addWidget(title, 1);
    _strip->setVisible(!_wide);
    if (_wide) _buildWideBar(ok);
    else _buildNarrowBar(ok);
}

void LexiconEditorPage::_addPickers(QHBoxLayout* layout, QWidget* parent) {
    // The feature name also ends up in the object name, giving lexPicker_translate and
    // lexPicker_refine.
    for (const QString& feature : {QStringLiteral("translate"), QStringLiteral("refine")}) {
        auto* picker = new GlossaryFeaturePicker(feature, _editingGlossary, [this](const QString& name) { editGlossary(name); }, parent);
        picker->setObjectName(QStringLiteral("lexPicker_") + feature);
        layout->addWidget(picker);
    }
}

void LexiconEditorPage::_buildWideBar(bool ok) {
    _addPickers(_barLayout, _bar);
    _barLayout->addWidget(new LexLangChip(_bar));
    // Each button only hands a key to _dispatch, and the narrow bar uses the same keys, so an
    // action is defined once for both layouts.
    auto button = [this](const QString& name, const QString& text, bool enabled, const QString& key) {
        auto* b = new QPushButton(text, _bar);
        b->setObjectName(name);
        b->setEnabled(enabled);
        connect(b, &QPushButton::clicked, this, [this, key] { _dispatch(key); });
        _barLayout->addWidget(b);
        return b;
    };
    button(QStringLiteral("lexImportCsv"), lexPair(QStringLiteral("CSV 가져오기"), QStringLiteral("Import CSV")), ok, QStringLiteral("csv"));
    button(QStringLiteral("lexBackupExt"), lexPair(QStringLiteral("내보내기 → 외장 DB"), QStringLiteral("Export → external DB")), ok, QStringLiteral("backup"));
    button(QStringLiteral("lexRestoreExt"), lexPair(QStringLiteral("외장 백업 복원"), QStringLiteral("Restore backup")), ok, QStringLiteral("restore"));
    if (sweepCondition())
        button(QStringLiteral("lexSweep"), lexPair(QStringLiteral("전수 반영"), QStringLiteral("Apply everywhere")), ok, QStringLiteral("sweep"));
    QPushButton* exp = button(QStringLiteral("lexExportGlossary"),
                              _exporting ? QStringLiteral("⟳ ") + lexPair(QStringLiteral("내보내기 → 전문 용어 반영"), QStringLiteral("Export → apply to glossary"))
                                         : lexPair(QStringLiteral("내보내기 → 전문 용어 반영"), QStringLiteral("Export → apply to glossary")),
                              ok && !_exporting, QStringLiteral("export"));
    exp->setStyleSheet(QStringLiteral("QPushButton { background: #1F5E52; color: white; padding: 4px 10px; border-radius: 4px; }"
                                      "QPushButton:disabled { background: #9AA8AE; }"));
    button(QStringLiteral("lexNewTerm"), lexPair(QStringLiteral("새 용어"), QStringLiteral("New term")), ok, QStringLiteral("new"));
    if (_onClose) {
        // Closing stays possible whatever the file's state.
        auto* close = new QToolButton(_bar);
        close->setObjectName(QStringLiteral("lexEditorClose"));
        close->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
        close->setToolTip(lexPair(QStringLiteral("닫기"), QStringLiteral("Close")));
        close->setAutoRaise(true);
        lexDelayTooltip(close);
        connect(close, &QToolButton::clicked, this, [this] { _onClose(); });
        _barLayout->addWidget(close);
    }
}

void LexiconEditorPage::_buildNarrowBar(bool ok) {
    auto tool = [this](const QString& name, const QString& glyph, const QString& tip, bool enabled) {
        auto* b = new QToolButton(_bar);
        b->setObjectName(name);
        b->setText(glyph);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        b->setEnabled(enabled);
        lexDelayTooltip(b);
        _barLayout->addWidget(b);
        return b;
    };
    QToolButton* exp = tool(QStringLiteral("lexNarrowExport"), _exporting ? QStringLiteral("⟳") : QStringLiteral("⇪"),
                            lexPair(QStringLiteral("내보내기 → 전문 용어 반영"), QStringLiteral("Export → apply to glossary")), ok && !_exporting);
    connect(exp, &QToolButton::clicked, this, [this] { _dispatch(QStringLiteral("export")); });
    QToolButton* add = tool(QStringLiteral("lexNarrowNew"), QStringLiteral("＋"), lexPair(QStringLiteral("새 용어"), QStringLiteral("New term")), ok);
    connect(add, &QToolButton::clicked, this, [this] { _dispatch(QStringLiteral("new")); });
    QToolButton* more = tool(QStringLiteral("lexNarrowMore"), QStringLiteral("⋮"), lexPair(QStringLiteral("더보기"), QStringLiteral("More")), ok);
    // InstantPopup opens the menu on a plain press, so the button needs no click handler.
    more->setPopupMode(QToolButton::InstantPopup);
    // Parented to the button, so the menu goes when the bar is next cleared.
    auto* menu = new QMenu(more);
    menu->setObjectName(QStringLiteral("lexNarrowMenu"));
    auto entry = [this, menu](const QString& text, const QString& key) {
        QAction* a = menu->addAction(text);
        a->setData(key);
        connect(a, &QAction::triggered, this, [this, key] { _dispatch(key); });
    };
    entry(lexPair(QStringLiteral("CSV 가져오기"), QStringLiteral("Import CSV")), QStringLiteral("csv"));
    entry(lexPair(QStringLiteral("내보내기 → 외장 DB"), QStringLiteral("Export → external DB")), QStringLiteral("backup"));
    entry(lexPair(QStringLiteral("외장 백업 복원"), QStringLiteral("Restore backup")), QStringLiteral("restore"));
    if (sweepCondition()) entry(lexPair(QStringLiteral("전수 반영"), QStringLiteral("Apply everywhere")), QStringLiteral("sweep"));
    if (_onClose) entry(lexPair(QStringLiteral("닫기"), QStringLiteral("Close")), QStringLiteral("close"));
    more->setMenu(menu);
    _addPickers(_stripLayout, _stripLayout->parentWidget());
    _stripLayout->addWidget(new LexLangChip(_stripLayout->parentWidget()));
    _stripLayout->addStretch(1);
}

// Carries out a bar or menu action by its key. Closing comes first because it needs no database;
// the actions after the error test all work on a loaded one.
void LexiconEditorPage::_dispatch(const QString& key) {
    if (key == QLatin1String("close")) {
        if (_onClose) _onClose();
        return;
    }
    if (_load.error) return;
    if (key == QLatin1String("csv")) {
        // The coroutine starts at once and keeps running after the task object is dropped, so
        // nothing here waits for it. The same holds for the other tasks in this chain.
        auto task = _importCsv();
        (void)task;
    } else if (key == QLatin1String("backup")) {
        auto task = _backupExt();
        (void)task;
    } else if (key == QLatin1String("restore")) {
        auto task = _restoreExt();
        (void)task;
    } else if (key == QLatin1String("export")) {
        auto task = _exportToGlossary();
        (void)task;
    } else if (key == QLatin1String("sweep")) {
        _sweep();
    } else if (key == QLatin1String("new")) {
        if (_wide) startNewTerm();
        else _openNarrow(std::nullopt);
    }
}

void LexiconEditorPage::_sweep() {
    std::optional<LexFile> match;
    // Looks for this page's file in the hub, since the sweep needs the hub's record and not just a
    // path. A file the hub does not list ends the action without a message.
    for (const LexFile& file : LexiconDb::instance().files())
        if (file.path == _dbPath) match = file;
    if (!match) return;
    auto task = showGlossarySweep(this, *match);
    (void)task;
}

// Recreates the whole filter area, including the search field. A field made anew loses focus and
// cursor, so the handlers for typing must not come through here.
void LexiconEditorPage::_rebuildFilters() {
    lexClearLayout(_filtersLayout);
    _search = nullptr;
    auto* chipsRow = new QHBoxLayout;
    int total = 0;
    // "All" shows the sum of the per-glossary counts from the last recompute: 12 and 30 give 42.
    for (int n : std::as_const(_counts)) total += n;
    auto* all = chip(lexPair(QStringLiteral("전체"), QStringLiteral("All")), !_newMode && !_filter.glossary, _filters, total);
    all->setObjectName(QStringLiteral("lexChipAll"));
    connect(all, &QPushButton::clicked, this, [this] { setGlossaryFilter(std::nullopt); });
    chipsRow->addWidget(all);
    for (const QString& g : std::as_const(_glossaries)) {
        auto* c = chip(g, !_newMode && _filter.glossary == g, _filters, _counts.value(g));
        c->setObjectName(QStringLiteral("lexChipGlossary"));
        connect(c, &QPushButton::clicked, this, [this, g] { setGlossaryFilter(g); });
        chipsRow->addWidget(c);
    }
    if (_load.hasNewTable && !_load.newRows.isEmpty()) {
        auto* n = chip(L10nService::instance().tE(QStringLiteral("New")), _newMode, _filters,
                       static_cast<int>(_load.newRows.size()), QColor(0xE0, 0x7A, 0x00));
        n->setObjectName(QStringLiteral("lexChipNew"));
        connect(n, &QPushButton::clicked, this, &LexiconEditorPage::enterNewMode);
        chipsRow->addWidget(n);
    }
    chipsRow->addStretch(1);
    _filtersLayout->addLayout(chipsRow);

    auto* line = new QHBoxLayout;
    auto* search = new QLineEdit(_newMode ? _newFilter.query : _filter.query, _filters);
    search->setObjectName(QStringLiteral("lexSearch"));
    search->setPlaceholderText(lexPair(QStringLiteral("용어·값 검색"), QStringLiteral("Search term or value")));
    search->setClearButtonEnabled(true);
    _search = search;
    // textEdited reports the user's edits only, so the text given to the constructor does not
    // start a search.
    connect(search, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (_newMode) setNewQuery(t);
        else setQuery(t);
    });
    line->addWidget(search, 1);
    // Deleted entries and sort order belong to the entry filter, so these two chips stop here and
    // New mode adds its own controls to the same line.
    if (!_newMode) {
        auto* del = chip(lexPair(QStringLiteral("지운 것 보기"), QStringLiteral("Deleted")), _filter.showDeleted, _filters);
        del->setObjectName(QStringLiteral("lexChipDeleted"));
        connect(del, &QPushButton::clicked, this, [this] { setShowDeleted(!_filter.showDeleted); });
        line->addWidget(del);
        auto* sort = chip(_filter.sortRecent ? lexPair(QStringLiteral("최근 고친 순"), QStringLiteral("Recent")) : QStringLiteral("A–Z"),
                          _filter.sortRecent, _filters);
        sort->setObjectName(QStringLiteral("lexChipSort"));
        connect(sort, &QPushButton::clicked, this, [this] { setSortRecent(!_filter.sortRecent); });
        line->addWidget(sort);
        _filtersLayout->addLayout(line);
        return;
    }
    // New mode: categories and confidence, then the selection line.
    auto* cats = new QHBoxLayout;
    auto* anyCat = chip(lexPair(QStringLiteral("분류 전체"), QStringLiteral("All categories")), !_newFilter.category, _filters);
    connect(anyCat, &QPushButton::clicked, this, [this] { setNewCategory(std::nullopt); });
    cats->addWidget(anyCat);
    // A QMap, so the categories come out in name order. The counts cover all proposals, not just
    // those passing the filter, and rows without a category get no chip.
    QMap<QString, int> perCat;
    for (const LexNewRow& r : std::as_const(_load.newRows))
        if (!r.category.isEmpty()) perCat[r.category] += 1;
    for (auto it = perCat.constBegin(); it != perCat.constEnd(); ++it) {
        const QString c = it.key();
        auto* b = chip(c + QStringLiteral(" (") + QString::number(it.value()) + QLatin1Char(')'), _newFilter.category == c, _filters);
        connect(b, &QPushButton::clicked, this, [this, c] { setNewCategory(c); });
        cats->addWidget(b);
    }
    cats->addSpacing(12);
    for (const auto& [label, value] : {qMakePair(lexPair(QStringLiteral("신뢰도 전체"), QStringLiteral("Any confidence")), 0.0),
                                       qMakePair(lexPair(QStringLiteral("높음 ≥0.8"), QStringLiteral("High ≥0.8")), 0.8),
                                       qMakePair(lexPair(QStringLiteral("중간 ≥0.5"), QStringLiteral("Mid ≥0.5")), 0.5)}) {
        // Comparing doubles exactly works here because the chip hands back the very literal it is
        // compared with; 0.0 lets every confidence of zero or more through.
        auto* b = chip(label, _newFilter.minConf == value, _filters);
        // The init capture copies the value out of the structured binding, which lasts only for
        // one pass of the loop.
        connect(b, &QPushButton::clicked, this, [this, value = value] { setNewMinConf(value); });
        cats->addWidget(b);
    }
    cats->addStretch(1);
    _filtersLayout->addLayout(cats);
    auto* selAll = new QPushButton(lexPair(QStringLiteral("보이는 것 전체 선택"), QStringLiteral("Select all shown")), _filters);
    selAll->setObjectName(QStringLiteral("lexSelectAll"));
    connect(selAll, &QPushButton::clicked, this, &LexiconEditorPage::selectAllShown);
    line->addWidget(selAll);
    auto* clear = new QPushButton(lexPair(QStringLiteral("선택 해제"), QStringLiteral("Clear")), _filters);
    connect(clear, &QPushButton::clicked, this, &LexiconEditorPage::clearSelection);
    line->addWidget(clear);
    line->addWidget(new QLabel(lexPair(QStringLiteral("선택"), QStringLiteral("Selected")) + QLatin1Char(' ') +
                                   QString::number(newTargets().size()) + QLatin1Char('/') + QString::number(newViewRows().size()),
                               _filters));
    _filtersLayout->addLayout(line);
}

// Builds the entry form for both layouts; no row means a new term. The glossary offered first is
// the filtered one, or else the first known.
QWidget* LexiconEditorPage::_detail(const std::optional<LexEntryRow>& row, bool inRoute) {
    const QStringList& names = _glossaries;
    std::optional<QString> def = _filter.glossary;
    if (!def && !names.isEmpty()) def = names.first();
    const std::optional<LexRule> rule = row ? lexed::ruleFor(_load, row->glossary, row->term) : std::nullopt;
    QPointer<LexiconEditorPage> self(this);
    // In a route the saved form is popped before the reload starts, so the user is back at the
    // list when the result arrives. The pointer is tested because the form may outlive the page.
    auto onSaved = [self, inRoute](std::optional<QString> id) {
        if (!self) return;
        if (inRoute)
            if (DeskNavigator* nav = DeskNavigator::of(self)) nav->pop();
        self->_afterChange(id);
    };
    return new LexEntryDetail(_dbPath, row, rule, names, def, onSaved);
}

// Refreshes the footer and the detail pane, and in New mode the list of proposals as well. It
// leaves the filters alone, which is what lets setNewQuery call it at each keystroke.
void LexiconEditorPage::_rebuildDetail() {
    lexClearLayout(_detailHost->layout());
    lexClearLayout(_footerLayout);
    _detailHost->setVisible(_wide);
    QPointer<LexiconEditorPage> self(this);
    if (_newMode) {
        QListWidget* list = _newList;
        // Filling the list changes item data and check states, which would emit itemChanged with
        // valid ids. Each would queue setNewSelected, which rebuilds and fills the list again,
        // without end.
        const QSignalBlocker quiet(list);
        list->clear();
        const QList<int> shown = newViewRows();
        for (int i : shown) {
            const LexNewRow& r = _load.newRows[i];
            // Builds lines such as "term  =  value   0.9  ✎   —   n 3  ·  category  ·  ≈ other".
            // The value shown is the edited one where an edit exists, and the pencil marks just
            // those rows.
            QString line = r.term + QStringLiteral("  =  ") + lexed::valueOf(r, _newEdits).trimmed() + QStringLiteral("   ") + r.confText();
            if (_newEdits.contains(r.id)) line += QStringLiteral("  ✎");
            line += QStringLiteral("   —   n ") + QString::number(r.n) + QStringLiteral("  ·  ") + r.category;
            if (!r.variantOf.isEmpty()) line += QStringLiteral("  ·  ≈ ") + r.variantOf;
            auto* item = new QListWidgetItem(line, list);
            item->setData(Qt::UserRole, r.id);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(_newSelected.contains(r.id) ? Qt::Checked : Qt::Unchecked);
            if (_newOpenId == r.id) list->setCurrentItem(item);
        }
        if (shown.isEmpty()) new QListWidgetItem(lexPair(QStringLiteral("해당하는 항목이 없습니다"), QStringLiteral("No matching items")), list);
        // Counts ticked rows that also pass the filter, as these are what the two buttons act on.
        // With five ticked and two of them shown, k is 2.
        const int k = static_cast<int>(newTargets().size());
        auto* row = new QHBoxLayout;
        // "&" would mark a shortcut letter on a button.
    auto* confirm = new QPushButton(lexPairF(QStringLiteral("업데이트 — 선택 {0}개 확인 저장"), QStringLiteral("Update — confirm & save {0} selected"), {k})
                                        .replace(QLatin1Char('&'), QStringLiteral("&&")),
                                    _footer);
        confirm->setObjectName(QStringLiteral("lexConfirm"));
        confirm->setStyleSheet(QStringLiteral("QPushButton { background: #F2B233; }"));
        // Disabled while a job such as a CSV import holds _busy; confirmNew and rejectNew test the
        // flag again themselves.
        confirm->setEnabled(k > 0 && !_busy);
        connect(confirm, &QPushButton::clicked, this, &LexiconEditorPage::confirmNew);
        auto* discard = new QPushButton(lexPairF(QStringLiteral("버리기 — 선택 {0}개"), QStringLiteral("Discard — {0} selected"), {k}), _footer);
        discard->setObjectName(QStringLiteral("lexDiscard"));
        discard->setEnabled(k > 0 && !_busy);
        connect(discard, &QPushButton::clicked, this, &LexiconEditorPage::rejectNew);
        row->addWidget(confirm);
        row->addWidget(discard);
        row->addWidget(new QLabel(lexPair(QStringLiteral("뽑지 않은 것은 New 에 그대로 남습니다"), QStringLiteral("Unselected items stay in New")), _footer), 1);
        _footerLayout->addLayout(row);
        // Searched among all proposals, so the open one stays in the pane even when the filter
        // hides it from the list. The pointer is used at once, before anything can replace the
        // rows.
        const LexNewRow* open = nullptr;
        for (const LexNewRow& r : std::as_const(_load.newRows))
            if (_newOpenId == r.id) open = &r;
        if (!open) {
            auto* hint = new QLabel(lexPair(QStringLiteral("왼쪽에서 항목을 고르세요"), QStringLiteral("Pick an item on the left")), _detailHost);
            hint->setAlignment(Qt::AlignCenter);
            _detailHost->layout()->addWidget(hint);
            return;
        }
        _detailHost->layout()->addWidget(_newDetail(*open, _detailHost));
        return;
    }
    auto* hint = new QLabel(lexPair(QStringLiteral("여기서 고친 것은 외장 DB 에 쌓입니다 — 위의 [내보내기 → 전문 용어 반영] 으로 현재 용어집에 반영합니다"),
                                    QStringLiteral("Edits accumulate in the external DB — use [Export → apply to glossary] above to apply them")),
                            _footer);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #6B7075; font-size: 11px;"));
    _footerLayout->addWidget(hint);
    // A narrow page has no pane; its entries open as routes through _openNarrow.
    if (!_wide) return;
    // Looked up in all rows rather than in the view, so a selected entry stays open when a search
    // or filter hides it.
    const LexEntryRow* sel = nullptr;
    if (_selectedId)
        for (const LexEntryRow& r : std::as_const(_load.rows))
            if (r.id == *_selectedId) sel = &r;
    QWidget* pane = nullptr;
    // A new term being written takes precedence over a selected entry.
    if (_creatingNew) pane = _detail(std::nullopt, false);
    else if (sel) pane = _detail(*sel, false);
    else {
        auto* h = new QLabel(_view.isEmpty() ? lexPair(QStringLiteral("해당하는 용어가 없습니다"), QStringLiteral("No matching terms"))
                                             : lexPair(QStringLiteral("왼쪽에서 용어를 고르세요"), QStringLiteral("Pick a term on the left")),
                             _detailHost);
        h->setObjectName(QStringLiteral("lexDetailHint"));
        h->setAlignment(Qt::AlignCenter);
        pane = h;
    }
    _detailHost->layout()->addWidget(pane);
}

// The index is a position in the filtered view, which rowAt translates.
void LexiconEditorPage::_tapped(int index) {
    const LexEntryRow* r = _model->rowAt(index);
    if (!r) return;
    // The narrow branch copies the entry into the optional it passes on, while the wide one needs
    // only the id.
    if (_wide) openRow(r->id);
    else _openNarrow(*r);
}

void LexiconEditorPage::_openNarrow(const std::optional<LexEntryRow>& row) {
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) return;
    QWidget* page = _routePage(QStringLiteral("lexNarrowDetail"), row ? row->term : lexPair(QStringLiteral("새 용어"), QStringLiteral("New term")));
    // The cast relies on _routePage giving its page a QVBoxLayout; the stretch lets the form take
    // all the height below the title bar.
    static_cast<QVBoxLayout*>(page->layout())->addWidget(_detail(row, true), 1);
    (void)nav->push(page);
}

// The rebuild is queued because the call comes from a click on _newList, and _rebuildDetail clears
// that list. Doing so directly would delete the clicked item inside its own signal.
void LexiconEditorPage::openNew(const QString& id) {
    _newOpenId = id;
    QPointer<LexiconEditorPage> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self) self->_rebuildDetail();
    }, Qt::QueuedConnection);
}

// Runs directly, unlike openNew, since it refills only the pane and leaves the clicked list's
// model in place.
void LexiconEditorPage::openRow(const QString& id) {
    _selectedId = id;
    _creatingNew = false;
    _model->setSelectedId(_wide ? _selectedId : std::nullopt);
    _rebuildDetail();
}

void LexiconEditorPage::startNewTerm() {
    _creatingNew = true;
    // Dropping the selection with the flag set keeps the two states apart: a reload that happens
    // meanwhile finds no old entry to reselect.
    _selectedId.reset();
    _model->setSelectedId(std::nullopt);
    _rebuildDetail();
}

// Follows a save from the entry form. The id, when there is one, becomes the selection after the
// reload; no message is passed, so the reload shows none.
void LexiconEditorPage::_afterChange(std::optional<QString> id) {
    _creatingNew = false;
    auto task = _reloadAfter(QPointer<LexiconEditorPage>(this), std::move(id), QString());
    (void)task;
}

// Works through self alone and takes its arguments by value, because page and caller may both be
// gone by the time a suspended step resumes. That is why self is tested after each wait.
QCoro::Task<> LexiconEditorPage::_reloadAfter(QPointer<LexiconEditorPage> self, std::optional<QString> id, QString message) {
    // The hub reads the new version first, so every lexicon view agrees with the page.
    auto init = LexiconDb::instance().init();
    co_await std::move(init);
    if (!self) co_return;
    // A million rows take seconds to read, filter and count: a worker does it.
    const QString path = self->_dbPath;
    // Path and filter are copied before the worker starts, so it never touches the page, whose
    // filter the user may change meanwhile.
    const LexFilter filter = self->_filter;
    // Named before the await: g++ 12 destroys a temporary inside co_await twice.
    QFuture<Read> reading = QtConcurrent::run([path, filter] { return _read(path, filter); });
    Read read = co_await std::move(reading);
    if (!self) co_return;
    self->_apply(std::move(read), id);
    // Comes after _apply, so the message appears over a page that already shows its result.
    if (!message.isEmpty()) self->_toast(message);
}

// Keeps the text, shows it and announces it by signal, so the last message can be observed without
// looking at the bar.
void LexiconEditorPage::_toast(const QString& text) {
    _lastMessage = text;
    TimedSnackBar::showIn(this, text);
    Q_EMIT toasted(text);
}

void LexiconEditorPage::setGlossaryFilter(std::optional<QString> glossary) {
    _filter.glossary = std::move(glossary);
    // The glossary chips belong to the entries, so choosing one also leaves New mode.
    _newMode = false;
    recompute();
}

void LexiconEditorPage::setQuery(const QString& q) {
    _filter.query = q;
    const LexFiltered f = lexed::recompute(_load.rows, _filter);
    _view = f.view;
    _counts = f.counts;
    // A keystroke refreshes the list and the counts only, so the field keeps its focus.
    _model->setRows(&_load.rows, _view, !_filter.glossary, &_load);
}

void LexiconEditorPage::setShowDeleted(bool on) {
    _filter.showDeleted = on;
    recompute();
}

void LexiconEditorPage::setSortRecent(bool on) {
    _filter.sortRecent = on;
    recompute();
}

void LexiconEditorPage::enterNewMode() {
    if (_load.newRows.isEmpty()) return;
    _newMode = true;
    recompute();
}

// Positions in _load.newRows that pass the New filter, computed afresh on each call. The edits are
// passed along with the rows, so the view can take changed values into account.
QList<int> LexiconEditorPage::newViewRows() const {
    return lexed::newView(_load.newRows, _newFilter, _newEdits);
}

// What confirm and discard act on: rows both ticked and shown. A tick hidden by the filter is kept
// but not acted on, so nothing is written that the user cannot see in the list.
QList<LexNewRow> LexiconEditorPage::newTargets() const {
    QList<LexNewRow> out;
    for (int i : newViewRows())
        if (_newSelected.contains(_load.newRows[i].id)) out << _load.newRows[i];
    return out;
}

void LexiconEditorPage::setNewCategory(std::optional<QString> category) {
    _newFilter.category = std::move(category);
    _rebuild();
}

void LexiconEditorPage::setNewMinConf(double minConf) {
    _newFilter.minConf = minConf;
    _rebuild();
}

// Refreshes the list and footer but not the filters, so the search field survives the keystroke.
void LexiconEditorPage::setNewQuery(const QString& q) {
    _newFilter.query = q;
    _rebuildDetail();
}

void LexiconEditorPage::setNewSelected(const QString& id, bool on) {
    if (on) _newSelected.insert(id);
    else _newSelected.remove(id);
    _rebuild();
}

void LexiconEditorPage::selectAllShown() {
    // Adds to the ticks already set; those on rows the filter hides stay, while clearSelection
    // below drops them too.
    for (int i : newViewRows()) _newSelected.insert(_load.newRows[i].id);
    _rebuild();
}

void LexiconEditorPage::clearSelection() {
    _newSelected.clear();
    _rebuild();
}

// Stores a changed value beside the proposal and leaves the proposal itself as read. Returning to
// the proposed text removes the edit, so _newEdits holds only real differences. An unknown id is
// ignored.
void LexiconEditorPage::setNewEdit(const QString& id, const QString& value) {
    for (const LexNewRow& r : std::as_const(_load.newRows))
        if (r.id == id) {
            if (value == r.value) _newEdits.remove(id);
            else _newEdits.insert(id, value);
        }
}

// Writes the ticked and shown proposals as entries: check the values, ask, write, then reload. The
// write runs on this thread and returns an error text, or nothing on success.
void LexiconEditorPage::confirmNew() {
    if (_busy) return;
    const QList<LexNewRow> targets = newTargets();
    if (targets.isEmpty()) return;
    // Checked before the question, on the value with its edit applied. One blank value stops the
    // whole batch and is named, so no partial set is offered.
    for (const LexNewRow& r : targets)
        if (lexed::valueOf(r, _newEdits).trimmed().isEmpty()) {
            _toast(lexPairF(QStringLiteral("값이 비어 있는 항목이 있습니다: {0}"), QStringLiteral("Empty value: {0}"), {r.term}));
            return;
        }
    QPointer<LexiconEditorPage> self(this);
    const QString text = lexPair(QStringLiteral("고른 항목을 이 외장 DB 의 용어에 넣습니다(같은 용어가 있으면 값을 바꿉니다)."),
                                 QStringLiteral("Selected items are written into this DB (an existing term gets its value updated).")) +
                         QStringLiteral("\n\n") + lexed::previewLines(targets, _newEdits);
    // The question shows the batch as it will be written, edits included. A page that ended while
    // it was open is caught by the second test, before any member is touched.
    if (!ask(this, lexPairF(QStringLiteral("확인 저장 — {0}개"), QStringLiteral("Confirm & save — {0}"), {targets.size()}), text,
             lexPair(QStringLiteral("확인 저장"), QStringLiteral("Confirm & save"))) || !self)
        return;
    _busy = true;
    QList<NewRow> rows;
    // The rows go in as converted proposals; the edits and chosen methods travel separately, keyed
    // by id.
    for (const LexNewRow& r : targets) rows << r.forWriter();
    const auto r = LexWriter::confirmNew(_dbPath, rows, _newEdits, LexWriter::_defaultAuthor(), _newMethods);
    _busy = false;
    if (r) {
        _rebuild();
        _toast(lexPairF(QStringLiteral("저장 실패(아무것도 바뀌지 않음): {0}"), QStringLiteral("Save failed (nothing changed): {0}"), {*r}));
        return;
    }
    // Only the rows just written lose their ticks; ticks hidden by the filter remain for a later
    // round. The edits and methods of rows that are gone are cleaned up when _apply runs.
    for (const LexNewRow& t : targets) _newSelected.remove(t.id);
    _newOpenId.reset();
    const int n = static_cast<int>(targets.size());
    // Passing no id keeps the entry selection, and the message waits until the new rows are in.
    auto task = _reloadAfter(self, std::nullopt,
                             lexPairF(QStringLiteral("확인 저장 {0}개 — 전문 용어 반영은 [내보내기 → 전문 용어 반영]"),
                                      QStringLiteral("Saved {0} — apply via [Export → apply to glossary]"), {n}));
    (void)task;
}

// Same course as confirmNew, but blank values are allowed and no edits or methods are handed to
// the writer, since nothing enters the entries.
void LexiconEditorPage::rejectNew() {
    if (_busy) return;
    const QList<LexNewRow> targets = newTargets();
    if (targets.isEmpty()) return;
    QPointer<LexiconEditorPage> self(this);
    const QString text = lexPair(QStringLiteral("고른 항목을 \"버림\" 으로 표시합니다. 용어 목록에는 들어가지 않습니다."),
                                 QStringLiteral("Selected items are marked rejected. Nothing is added to the entries.")) +
                         QStringLiteral("\n\n") + lexed::previewLines(targets, _newEdits);
    if (!ask(this, lexPairF(QStringLiteral("버리기 — {0}개"), QStringLiteral("Discard — {0}"), {targets.size()}), text,
             lexPair(QStringLiteral("버리기"), QStringLiteral("Discard"))) || !self)
        return;
    _busy = true;
    QList<NewRow> rows;
    for (const LexNewRow& r : targets) rows << r.forWriter();
    const auto r = LexWriter::rejectNew(_dbPath, rows, LexWriter::_defaultAuthor());
    _busy = false;
    if (r) {
        _rebuild();
        _toast(lexPairF(QStringLiteral("버리기 실패(아무것도 바뀌지 않음): {0}"), QStringLiteral("Discard failed (nothing changed): {0}"), {*r}));
        return;
    }
    for (const LexNewRow& t : targets) _newSelected.remove(t.id);
    _newOpenId.reset();
    const int n = static_cast<int>(targets.size());
    auto task = _reloadAfter(self, std::nullopt, lexPairF(QStringLiteral("버렸습니다 {0}개"), QStringLiteral("Discarded {0}"), {n}));
    (void)task;
}

QWidget* LexiconEditorPage::_newDetail(const LexNewRow& row, QWidget* parent) {
    QPointer<LexiconEditorPage> self(this);
    // The callbacks keep copies of id and proposal, because row refers into _load, which a reload
    // replaces while the form may still be open.
    const QString id = row.id;
    const QString proposal = row.value;
    // Stores each change as it is made, without a rebuild, so typing in the form is not
    // interrupted. The pencil mark appears when the list is next filled.
    auto onValue = [self, id, proposal](const QString& value) {
        if (!self) return;
        if (value == proposal) self->_newEdits.remove(id);
        else self->_newEdits.insert(id, value);
    };
    auto onMethod = [self, id](const QString& m) {
        if (self) self->_newMethods.insert(id, m);
    };
    // The form starts from the edited value and the method chosen earlier, so closing and
    // reopening it loses neither.
    return new LexNewDetail(row, lexed::valueOf(row, _newEdits), onValue, lexed::newRule(_load, row),
                            _newMethods.contains(id) ? std::optional<QString>(_newMethods.value(id)) : std::nullopt, onMethod, parent);
}

QWidget* LexiconEditorPage::_routePage(const QString& name, const QString& title) {
    // Made without a parent; the callers hand the page to the navigator. Its back button asks for
    // the navigator only when clicked, by which time the page has been pushed.
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* v = new QVBoxLayout(page);
    auto* bar = new QHBoxLayout;
    auto* back = new QToolButton(page);
    back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, page, [page] {
        if (DeskNavigator* n = DeskNavigator::of(page)) n->pop();
    });
    bar->addWidget(back);
    auto* label = new QLabel(title, page);
    QFont f = label->font();
    f.setPixelSize(16);
    label->setFont(f);
    bar->addWidget(label, 1);
    v->addLayout(bar);
    return page;
}

void LexiconEditorPage::_openNewNarrow(const QString& id) {
    DeskNavigator* nav = DeskNavigator::of(this);
    const LexNewRow* open = nullptr;
    for (const LexNewRow& r : std::as_const(_load.newRows))
        if (r.id == id) open = &r;
    // Without a navigator, or when the id is no longer among the proposals, nothing opens.
    if (!nav || !open) return;
    QWidget* page = _routePage(QStringLiteral("lexNewNarrowDetail"), open->term);
    page->layout()->addWidget(_newDetail(*open, page));
    QPointer<LexiconEditorPage> self(this);
    auto shown = nav->push(page);
    // Values and methods changed on the route show in the list once it closes.
    auto after = [self](const QVariant&) {
        if (self && self->isVisible()) self->_rebuild();
    };
    // Tied to this page as context, so the callback runs when the pushed route ends. Until then
    // the list behind it may show the older values.
    QCoro::connect(std::move(shown), this, after);
}

// Runs in two stages, a read that plans the import and, after the user agrees, the write. _busy is
// held during each stage but not while the question is open.
QCoro::Task<> LexiconEditorPage::_importCsv() {
    QPointer<LexiconEditorPage> self(this);
    // Every way out says so once, for whoever waits on the import.
    struct Ended {
        QPointer<LexiconEditorPage> page;
        // Runs when the coroutine's locals are destroyed, so early returns and exceptions are
        // covered as well as the normal end. It is set up before the _busy test, so an import
        // refused there also reports its end.
        ~Ended() {
            if (page) Q_EMIT page->importEnded();
        }
    } ended{self};
    if (_busy) co_return;
    QStringList picked;
    try {
        picked = lexFileDialogs().pickOpenFiles({QStringLiteral("csv"), QStringLiteral("tsv"), QStringLiteral("txt")}, false);
    } catch (const std::exception& e) {
        _toast(QString::fromUtf8(e.what()));
        co_return;
    }
    if (picked.isEmpty()) co_return;
    // Taken now, so a change of filter during the read cannot alter which glossary the plan, the
    // question and the write use.
    const QString def = defaultGlossary();
    const QString file = picked.first();
    _busy = true;
    auto reading = LexCsvImport::readOnWorker(file, def);
    const LexCsvRead read = co_await std::move(reading);
    if (!self) co_return;
    _busy = false;
    if (!read.text) {
        // A file that could not be read at all ends the import quietly; one that is no table says so.
        if (!read.refusal.isEmpty()) _toast(read.refusal);
        co_return;
    }
    // Refers into read, which lives in the coroutine's frame and so outlasts the waits that
    // follow.
    const LexCsvPlan& plan = read.plan;
    // An empty file ends without a message; the next two cases tell the user why nothing is
    // imported.
    if (plan.stop == LexCsvPlan::Stop::empty) co_return;
    if (plan.stop == LexCsvPlan::Stop::noGlossary) {
        _toast(lexPair(QStringLiteral("용어집 이름이 없습니다 — CSV 에 glossary 열을 넣어 주세요"), QStringLiteral("No glossary name — add a glossary column")));
        co_return;
    }
    if (plan.stop == LexCsvPlan::Stop::nothing) {
        _toast(lexPair(QStringLiteral("가져올 줄이 없습니다"), QStringLiteral("Nothing to import")));
        co_return;
    }
    // The user may have moved on during the read, and a question over a hidden page would be out
    // of place.
    if (!isVisible()) co_return;
    const qint64 n = plan.rowCount;
    QString question;
    if (L10nService::instance().uiLanguage() == QLatin1String("ko")) {
        question = QString::number(n) + QStringLiteral("줄을 앱 안 DB 에 넣습니다(없으면 추가 · 값이 다르면 수정 · 같으면 건너뜀).");
        if (plan.skipped > 0) question += QStringLiteral("\n건너뛴 줄(용어·값 비어 있음): ") + QString::number(plan.skipped);
        question += QStringLiteral("\n기본 용어집: ") + def;
    } else {
        L10nService& l10n = L10nService::instance();
        const QString skipped = plan.skipped > 0 ? QStringLiteral("\n") + l10n.tF(QStringLiteral("Skipped (empty): {0}"), {plan.skipped}) : QString();
        question = l10n.tF(QStringLiteral("{0} rows into the in-app DB (add new · update changed · skip same).{1}\nDefault glossary: {2}"),
                           {n, skipped, def});
    }
    if (!ask(this, lexPair(QStringLiteral("CSV 가져오기"), QStringLiteral("Import CSV")), question, lexPair(QStringLiteral("가져오기"), QStringLiteral("Import"))) ||
        !self || _busy)
        co_return;
    _busy = true;
    // The write runs on a worker in one transaction; the dialog follows its count and can stop it,
    // which rolls everything back.
    auto control = std::make_shared<LexImportControl>();
    auto done = std::make_shared<std::atomic<qint64>>(0);
    // Relaxed order is enough: the number is only displayed, and no other data is read on the
    // strength of it.
    control->progress = [done](qint64 rows) { done->store(rows, std::memory_order_relaxed); };
    QPointer<QProgressDialog> progress = showImportProgress(
        this, QStringLiteral("lexImportProgress"), lexPair(QStringLiteral("CSV 가져오기"), QStringLiteral("Import CSV")),
        lexMsg(QStringLiteral("lexCsvImporting"), {QStringLiteral("0"), QString::number(n)}),
        lexPair(QStringLiteral("취소"), QStringLiteral("Cancel")), 1000, [control] { control->cancel.store(true); },
        [done, n](QProgressDialog& bar) {
            const qint64 rows = done->load(std::memory_order_relaxed);
            // Scales to the bar's 1000 steps: 250 of 2000 rows give 125. The multiplication comes
            // first, as dividing first would round to 0, and it is done in 64 bits.
            bar.setValue(n > 0 ? int(rows * 1000 / n) : 0);
            bar.setLabelText(lexMsg(QStringLiteral("lexCsvImporting"), {QString::number(rows), QString::number(n)}));
        });
    auto writing = LexCsvImport::importOnWorker(_dbPath, *read.text, def, QStringLiteral("Vesk"), control);
    const LexImportResult result = co_await std::move(writing);
    // Done before the page test, so the dialog is handled even when the page has gone; the pointer
    // then tells whether the dialog still exists.
    closeImportProgress(progress);
    if (!self) co_return;
    _busy = false;
    // Tested ahead of the error, so stopping the import is not reported as a failure.
    if (result.cancelled) {
        _toast(lexMsg(QStringLiteral("lexCsvCancelled")));
        co_return;
    }
    if (result.error) {
        _toast(lexPairF(QStringLiteral("가져오기 실패: {0}"), QStringLiteral("Import failed: {0}"), {*result.error}));
        co_return;
    }
    auto reload = _reloadAfter(self, std::nullopt,
                               lexPairF(QStringLiteral("추가 {0} · 수정 {1} · 같음 {2}"), QStringLiteral("Added {0} · updated {1} · same {2}"),
                                        {result.added, result.changed, result.unchanged}));
    // Awaited rather than let go, so importEnded is emitted only after the page shows the imported
    // rows.
    co_await std::move(reload);
}

QCoro::Task<> LexiconEditorPage::_backupExt() {
    std::optional<LexFile> match;
    for (const LexFile& file : LexiconDb::instance().files())
        if (file.path == _dbPath) match = file;
    // The save needs the hub's record of the file, so a database the hub does not list is refused
    // with a message.
    if (!match) {
        _toast(lexPair(QStringLiteral("앱 안 DB 목록에 없습니다"), QStringLiteral("Not in the in-app DB list")));
        co_return;
    }
    auto save = lexSaveExternal(this, *match);
    co_await std::move(save);
}

// Replaces an in-app database with a chosen file: find the target, ask, replace, let the hub read
// again, then reload this page.
QCoro::Task<> LexiconEditorPage::_restoreExt() {
    QPointer<LexiconEditorPage> self(this);
    QStringList picked;
    try {
        picked = lexFileDialogs().pickOpenFiles({QStringLiteral("qrvl"), QStringLiteral("bak")}, false);
    } catch (const std::exception& e) {
        _toast(QString::fromUtf8(e.what()));
        co_return;
    }
    if (picked.isEmpty() || !isVisible()) co_return;
    const QString path = picked.first();
    LexiconDb& hub = LexiconDb::instance();
    // Without a directory the hub has not been started, and the search for the target needs it.
    if (!hub.dirPath()) {
        auto start = hub.init();
        co_await std::move(start);
        if (!self) co_return;
    }
    // The question names the database the file replaces, which is the one of its uuid, not always this page's.
    QString why;
    // On failure the reason comes back through why and is shown before any question is asked.
    const std::optional<LexFile> target = hub.restoreTargetFor(path, &why);
    if (!target) {
        _toast(lexPairF(QStringLiteral("복원 실패: {0}"), QStringLiteral("Restore failed: {0}"), {why}));
        co_return;
    }
    const QString version = target->version.isEmpty() ? QStringLiteral("-") : target->version;
    const bool ko = L10nService::instance().uiLanguage() == QLatin1String("ko");
    QString question = lexPairF(QStringLiteral("지금 앱 안 DB(판 {0})를 이 파일로 바꿉니다.\n지금 것은 lexicon_db/_bak_restore 에 남습니다.\n\n{1}"),
                                QStringLiteral("Replace the in-app DB (ver {0}) with this file.\nThe current one is kept in lexicon_db/_bak_restore.\n\n{1}"),
                                {version, QFileInfo(path).fileName()});
    question += QStringLiteral("\n→ ") + (ko ? target->nameKo : target->nameEn);
    // Says so plainly when another database than the one on screen would be replaced.
    if (target->path != _dbPath)
        question += QStringLiteral("\n") + lexPair(QStringLiteral("(이 화면의 DB 가 아닌 다른 DB 입니다)"), QStringLiteral("(another DB than the one shown here)"));
    if (!ask(this, lexPair(QStringLiteral("외장 백업에서 복원"), QStringLiteral("Restore from external backup")), question,
             lexPair(QStringLiteral("복원"), QStringLiteral("Restore"))) ||
        !self)
        co_return;
    auto restore = hub.restoreFromExternal(path);
    const std::optional<QString> error = co_await std::move(restore);
    if (!self) co_return;
    if (error) {
        _toast(lexPairF(QStringLiteral("복원 실패: {0}"), QStringLiteral("Restore failed: {0}"), {*error}));
        co_return;
    }
    _creatingNew = false;
    // The hub rereads its databases before the page does, so both describe the restored file.
    auto again = hub.init();
    co_await std::move(again);
    if (!self) co_return;
    load();
    const QString now = _load.info.value(QStringLiteral("version"));
    _toast(lexPairF(QStringLiteral("외장 백업으로 복원했습니다 — 판 {0}"), QStringLiteral("Restored — ver {0}"), {now.isEmpty() ? QStringLiteral("-") : now}));
}

QCoro::Task<> LexiconEditorPage::_exportToGlossary() {
    // Set before the first wait and cleared at the single exit below, so a second click cannot
    // start another export while the first is being prepared or its view is open.
    if (_exporting) co_return;
    QPointer<LexiconEditorPage> self(this);
    _exporting = true;
    _rebuildBar();
    try {
        LexiconDb& hub = LexiconDb::instance();
        if (!hub.dirPath()) {
            auto start = hub.init();
            co_await std::move(start);
        }
        std::optional<LexFile> file;
        for (const LexFile& f : hub.files())
            if (f.path == _dbPath) file = f;
        if (!file) {
            if (self) _toast(lexPair(QStringLiteral("붙은 외장 DB 목록에 없습니다"), QStringLiteral("This DB is not attached")));
        } else if (self) {
            const QStringList names = LexiconDb::targetGlossariesFor(*file, file->lang);
            const QSet<QString> targets(names.begin(), names.end());
            auto compare = hub.diff(*file, targets);
            const LexDiff diff = co_await std::move(compare);
            if (self) {
                // With no target glossaries the view opens even though there is nothing to
                // compare; with targets it opens only when they differ from the database.
                if (targets.isEmpty() || diff.hasChange()) {
                    auto view = LexExportView::open(this, *file, diff, targets, localeNativeName(L10nService::instance().uiLanguage()));
                    co_await std::move(view);
                } else {
                    _toast(lexPair(QStringLiteral("이미 반영되어 있습니다"), QStringLiteral("Already applied")));
                }
            }
        }
    } catch (const std::exception& e) {
        // An exception from an awaited step is rethrown at its co_await, so this one handler
        // covers the preparation and the view alike.
        if (self) _toast(lexPairF(QStringLiteral("내보내기 준비 실패: {0}"), QStringLiteral("Export failed: {0}"), {QString::fromUtf8(e.what())}));
    }
    if (!self) co_return;
    // The paths through the try block, failures included, fall through to here; returning early
    // from one would leave the export button disabled.
    _exporting = false;
    _rebuildBar();
}

} // namespace zelvora
