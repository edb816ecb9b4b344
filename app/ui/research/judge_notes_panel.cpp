/*
 * Lists the revision items of the given cells that deviate or carry a judge note, and lets the
 * notes be edited in place. judgeLinesOf flattens the shared revisionOverlay into lines;
 * JudgePanel counts and filters them and resets the model whenever the overlay reports a change.
 * The delegate paints the rows, opens the note field and passes the finished text through
 * setModelData to JudgePanel::_save. Typed text is kept in the panel's _typed map under the line's
 * key, so it outlasts model resets and closed fields; painting and editing both read it through
 * _c.
 */
#include "ui/research/judge_notes_panel.h"

#include "services/analysis/rev_items.h"
#include "services/analysis/rev_judge_note_store.h"
#include "services/library/bilingual_text.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/text/elided_label.h"
#include "ui/reader/revision/rev_dock_ctl.h"
#include "ui/reader/revision/rev_dock_host.h"
#include "ui/reader/revision/rev_side_panel.h"
#include "ui/reader/suggestions/suggestion_chips.h"
#include "util/debug_log.h"
#include "util/run_logged.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// The same height for every row; the list's uniform item sizes rely on it.
constexpr int kRowHeight = 96;
constexpr int kPad = 8;
const QColor kNoteGround(0xFF, 0xF8, 0xE1);

// A non-object item, a missing key, null, a boolean or a nested value gives an empty string, and a
// number gives its JSON text, so 12 becomes "12". The contains test has to come first: operator[]
// on a const object must not be asked for an absent key.
QString text(const Json& item, const char* key) {
    if (!item.is_object() || !item.contains(key)) return QString();
    const Json& v = item[key];
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_number()) return QString::fromStdString(v.dump());
    return QString();
}

// Only a real JSON true counts; the string "true" or the number 1 does not. The type test also
// keeps get<bool> from throwing.
bool deviates(const Json& item) {
    return item.is_object() && item.contains("deviates") && item["deviates"].is_boolean() && item["deviates"].get<bool>();
}

// The colour emoji is drawn once: as label text its glyph is rasterised on every paint.
QPixmap noteIcon(const QFont& font, qreal ratio) {
    static QPixmap cached;
    // The cache is keyed by the device pixel ratio alone, so the font of the call that drew the
    // pixmap sets its size until the ratio changes.
    if (!cached.isNull() && qFuzzyCompare(cached.devicePixelRatio(), ratio)) return cached;
    const QString glyph = QStringLiteral("\U0001F4DD");
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(glyph), metrics.height());
    // The pixmap is allocated in device pixels and painted in logical ones: a 20 × 18 glyph box at
    // ratio 2 gets 40 × 36 pixels and stays sharp.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(font);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, glyph);
    // Ended before the pixmap is copied into the cache, so the copy shares finished pixels instead
    // of detaching from an active paint device.
    painter.end();
    cached = pixmap;
    return cached;
}

} // namespace

// Lines follow the order of the cells, then of the rows in a paragraph, then of the items in a
// row. A paragraph named by two cells yields its lines once for each.
QList<JudgeLine> judgeLinesOf(const QList<JudgeCell>& cells) {
    QList<JudgeLine> out;
    const auto& byPara = revisionOverlay().byPara();
    for (const JudgeCell& cell : cells) {
        if (cell.pid <= 0) continue;
        const auto it = byPara.constFind(cell.pid);
        if (it == byPara.constEnd()) continue;
        for (const RevRow& row : *it) {
            for (qsizetype i = 0; i < row.items.size(); ++i) {
                const Json& item = row.items.at(i);
                if (!item.is_object()) continue;
                // An item that does not deviate is still listed when it has a note, so that the
                // note stays reachable.
                if (!deviates(item) && revJudgeNoteOf(item).isEmpty()) continue;
                // The index counts every item of the row, including those skipped here, because
                // _save addresses the note by row id and index. If only the third of three items
                // deviates, the row gives one line with index 2.
                out.append(JudgeLine{cell.pid, cell.num, cell.uid, row.sid, row.status, int(i), row.items});
            }
        }
    }
    return out;
}

// A reset makes the view drop an open note field without committing it. Its text is not lost,
// since each change was already stored in the panel by key.
void JudgeLineModel::setLines(QList<JudgeLine> lines) {
    beginResetModel();
    _lines = std::move(lines);
    endResetModel();
}

int JudgeLineModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children; a list model has to answer 0 for a valid parent.
    return parent.isValid() ? 0 : int(_lines.size());
}

QVariant JudgeLineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _lines.size()) return {};
    const JudgeLine& line = _lines.at(index.row());
    if (role == Qt::DisplayRole) return JudgePanel::recordText(line);
    // The note field is filled from this role, so it opens with unsaved text if there is some,
    // otherwise with the stored note.
    if (role == Qt::EditRole) return _panel->_c(line);
    return {};
}

Qt::ItemFlags JudgeLineModel::flags(const QModelIndex& index) const {
    // Without this flag the delegate's edit() call would open no field.
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

JudgePanel::JudgePanel(QList<JudgeCell> cells, std::function<void(const QString&)> jump, QString bookTitle, QWidget* parent)
    : QWidget(parent), _cells(std::move(cells)), _onJump(std::move(jump)), _bookTitle(std::move(bookTitle)) {
    setObjectName(QStringLiteral("judgePanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(noteIcon(icon->font(), icon->devicePixelRatioF()));
    header->addWidget(icon);
    _title = new ElidedLabel(title(), 1, this);
    _title->setObjectName(QStringLiteral("judgeTitle"));
    _title->setTextFormat(Qt::PlainText);
    QFont titleFont = _title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(15);
    _title->setFont(titleFont);
    // The title's own width is ignored in the layout, so a long book title is elided instead of
    // widening the panel.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(_title, 1);
    auto* close = new QPushButton(QStringLiteral("\u2715"), this);
    close->setObjectName(QStringLiteral("judgeClose"));
    close->setFlat(true);
    close->setToolTip(koOrE("닫기", "Close"));
    connect(close, &QPushButton::clicked, this, [this] { revPanelClose(this); });
    header->addWidget(close);
    column->addLayout(header);

    // One style sheet for the three chips: a sheet per button is parsed and polished per button.
    auto* chipRow = new QWidget(this);
    chipRow->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #BDBDBD;border-radius:12px;padding:3px 10px;}"
                                          "QPushButton:checked{background:#E3F2FD;border-color:#1565C0;color:#1565C0;}"));
    auto* chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (const char* f : {"all", "noted", "empty"}) {
        auto* chip = new QPushButton(chipRow);
        chip->setObjectName(QStringLiteral("judgeChip_") + QLatin1String(f));
        chip->setCheckable(true);
        chip->setChecked(QLatin1String(f) == _filter);
        group->addButton(chip);
        const QString filter = QLatin1String(f);
        connect(chip, &QPushButton::clicked, this, [this, filter] { setFilter(filter); });
        chips->addWidget(chip);
        _chips << chip;
    }
    chips->addStretch(1);
    column->addWidget(chipRow);

    auto* heads = new QHBoxLayout;
    auto* cellHead = new QLabel(koOrE("셀", "Cell"), this);
    cellHead->setFixedWidth(kCellWidth);
    heads->addWidget(cellHead);
    // Stretches 5 and 4 after the fixed cell column match the 4/9 share that noteRect gives the
    // note; change them together.
    heads->addWidget(new QLabel(koOrE("분석 기록", "Analysis record"), this), 5);
    heads->addWidget(new QLabel(koOrE("노트", "Note"), this), 4);
    column->addLayout(heads);

    _model = new JudgeLineModel(this);
    _model->setParent(this);
    _list = new QListView(this);
    _list->setObjectName(QStringLiteral("judgeList"));
    _list->setModel(_model);
    _list->setItemDelegate(new JudgeLineDelegate(this));
    // The view opens no field by itself; the delegate's eventFilter decides from the click
    // position whether to edit or to jump.
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _list->setUniformItemSizes(true);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    // The view installs the delegate as event filter on the editors only. Adding the viewport
    // brings row clicks to the same eventFilter.
    _list->viewport()->installEventFilter(_list->itemDelegate());
    column->addWidget(_list, 1);
    _empty = new QLabel(emptyText(), this);
    _empty->setObjectName(QStringLiteral("judgeEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    column->addWidget(_empty, 1);

    connect(&revisionOverlay(), &RevisionOverlay::changed, this, [this] { _ch(); });
    // Comes last because it fills the chip texts and touches the model, the list and the empty
    // label made above.
    _rebuild();
}

JudgePanel::~JudgePanel() = default;

QString JudgePanel::title() const {
    QString t = koOrE("번역가 노트", "Translator notes");
    if (!_bookTitle.isEmpty()) t += QStringLiteral(" \u00B7 ") + _bookTitle;
    return t;
}

QString JudgePanel::emptyText() const {
    return koOrE("번역가 판단 항목이 없습니다", "No translator-judgment items");
}

QStringList JudgePanel::chipTexts() const {
    QStringList out;
    for (QPushButton* c : _chips)
        out << c->text();
    return out;
}

QString JudgePanel::statusWord(const QString& status) {
    if (status == u"open") return koOrE("대기", "pending");
    if (status == u"accepted") return koOrE("수락", "accepted");
    // Rejected, kept and reverted rows say what they are.
    return suggestionStatusLabel(status);
}

// With English labels, an open item with old "a", new "b", glossary "g" and reason "r" reads
// "pending [type] a → b [Glossary: g]", with the reason on a second line. Blank glossary and
// reason texts leave out their part. _record builds the coloured form from the same pieces, so a
// change here usually belongs there too.
QString JudgePanel::recordText(const JudgeLine& line) {
    QString out = statusWord(line.status) + QStringLiteral(" [") + revTypeLabel(revItemType(line.item())) + QStringLiteral("] ") +
                  text(line.item(), "old") + QStringLiteral(" \u2192 ") + text(line.item(), "new");
    const QString glossary = text(line.item(), "glossary");
    if (!glossary.trimmed().isEmpty()) out += QStringLiteral(" [") + koOrE("용어집", "Glossary") + QStringLiteral(": ") + glossary + u']';
    const QString reason = text(line.item(), "reason");
    if (!reason.trimmed().isEmpty()) out += u'\n' + revDisp(reason);
    return out;
}

// The first read of a line copies its stored note into _typed, and from then on that entry is
// returned instead of the stored note. As paint calls this, every row once drawn has an entry.
QString JudgePanel::_c(const JudgeLine& line) {
    const QString key = line.key();
    const auto it = _typed.constFind(key);
    if (it != _typed.constEnd()) return *it;
    const QString stored = revJudgeNoteOf(line.item());
    _typed.insert(key, stored);
    return stored;
}

void JudgePanel::setFilter(const QString& filter) {
    _filter = filter;
    // Sets the chips from the filter, so a call from code leaves them right as well. setChecked
    // does not emit clicked, so this does not call back into setFilter.
    for (QPushButton* c : std::as_const(_chips))
        c->setChecked(c->objectName() == QStringLiteral("judgeChip_") + filter);
    _rebuild();
}

void JudgePanel::_ch() {
    _rebuild();
}

// Reads the overlay afresh each time, since the lines hold a snapshot of its rows. Counting and
// filtering go by the stored note, so text still being typed moves no line between the filters.
void JudgePanel::_rebuild() {
    _all = judgeLinesOf(_cells);
    int noted = 0;
    const bool all = _filter == u"all";
    // Every line shown shares the list rather than copying each line's item.
    QList<JudgeLine> shown;
    if (all) shown = _all;
    // The loop also runs when everything is shown, because the counts on the chips cover all lines
    // whatever the filter is.
    for (const JudgeLine& l : std::as_const(_all)) {
        const bool has = !revJudgeNoteOf(l.item()).isEmpty();
        if (has) ++noted;
        // "noted" takes lines where has is true. For "empty" the comparison is false, so it takes
        // lines where has is false.
        if (!all && (_filter == u"noted") == has) shown.append(l);
    }
    // Seven lines of which three have a note give 7, 3 and 4.
    _counts = {int(_all.size()), noted, int(_all.size()) - noted};
    const auto [total, withNote, without] = _counts;
    // The order has to match the chips as the constructor makes them: all, noted, empty. The texts
    // are assigned by position.
    const QStringList labels{koOrE("번역가 판단 전부", "All judgments") + u' ' + QString::number(total),
                             koOrE("노트 있음", "With note") + u' ' + QString::number(withNote),
                             koOrE("노트 없음", "Without note") + u' ' + QString::number(without)};
    for (int i = 0; i < _chips.size(); ++i)
        _chips[i]->setText(labels[i]);
    _model->setLines(std::move(shown));
    _list->setVisible(_model->rowCount() > 0);
    _empty->setVisible(_model->rowCount() == 0);
}

// The line is taken by value because the model may be reset while the save is suspended, which
// would invalidate a reference into it.
QCoro::Task<> JudgePanel::_save(JudgeLine line) {
    const QPointer<JudgePanel> self(this);
    const QString key = line.key();
    if (!_typed.contains(key)) co_return;
    const QString typed = _typed.value(key).trimmed();
    // Compares with the overlay's present item rather than with the line's snapshot, which may be
    // older. The snapshot serves only when the row or the index is no longer there.
    Json compared = line.item();
    for (const RevRow& row : revisionOverlay().byPara().value(line.pid))
        if (row.sid == line.sid) {
            if (line.index < row.items.size()) compared = row.items.at(line.index);
            break;
        }
    // Unchanged text starts no write and shows no ring; both trimming and this test make "note "
    // equal to a stored "note". A cleared note differs from a stored one and is saved as empty
    // text.
    if (typed == revJudgeNoteOf(compared)) co_return;
    // The delegate draws the ring for keys in this set, so the viewport is repainted after
    // inserting the key and again after removing it.
    _saving.insert(key);
    _list->viewport()->update();
    try {
        QCoro::Task<> saving = revSaveJudgeNote(line.sid, line.index, typed);
        co_await saving;
    } catch (const std::exception& e) {
        // The ring stops, the reason shows, and what was typed stays in the field.
        debugLog("JDG", QStringLiteral("note not saved: key=%1 error=%2").arg(key, QString::fromUtf8(e.what())));
        if (self) SnackBarHost::showError(self, e);
    }
    // The panel may have been closed during the await; its members must not be touched before this
    // test.
    if (!self) co_return;
    _saving.remove(key);
    _list->viewport()->update();
    emit saved(key);
}

void JudgePanel::_jump(const JudgeLine& line) {
    // Leaving a field saves its note.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    // The target and the callback are copied before the panel closes, because closing may destroy
    // the panel along with them. A docked panel stays open.
    const QString uid = line.uid;
    const auto jump = _onJump;
    if (!revIsDocked(this)) revPanelClose(this);
    if (jump) jump(uid);
}

// The painted note, the editor's geometry and the click test all use this rectangle, so they
// cannot drift apart. With 450 px beside the cell column the note's share is 200 px, of which 196
// are used and 4 stay free on the right; a row of 96 px gives a height of 88.
QRect JudgeLineDelegate::noteRect(const QRect& row) {
    const int rest = row.width() - JudgePanel::kCellWidth;
    const int noteWidth = rest * 4 / 9;
    return QRect(row.right() - noteWidth + 1, row.top() + kPad / 2, noteWidth - kPad / 2, row.height() - kPad);
}

QSize JudgeLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), kRowHeight);
}

void JudgeLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast requires the view to use JudgeLineModel directly; a proxy model in between would
    // break it.
    const auto* model = static_cast<const JudgeLineModel*>(index.model());
    if (index.row() >= model->lines().size()) return;
    const JudgeLine& line = model->lines().at(index.row());
    const QRect r = option.rect;
    painter->save();
    painter->setPen(QColor(0xE0, 0xE0, 0xE0));
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    QFont link = option.font;
    link.setUnderline(true);
    painter->setFont(link);
    painter->setPen(QColor(0x15, 0x65, 0xC0));
    painter->drawText(QRect(r.left() + 4, r.top() + kPad, JudgePanel::kCellWidth - 8, r.height() - 2 * kPad),
                      Qt::AlignLeft | Qt::AlignTop, line.num);
    const QRect note = noteRect(r);
    // Runs from the end of the cell column to kPad before the note, so the two never touch. Longer
    // records are cut off by the clip rectangle below.
    const QRect record(r.left() + JudgePanel::kCellWidth, r.top() + kPad / 2, note.left() - r.left() - JudgePanel::kCellWidth - kPad,
                       r.height() - kPad);
    painter->setFont(option.font);
    // The record as coloured runs; every stored text stays plain.
    QTextDocument& doc = _record(line, option.font, record.width());
    // drawContents paints from the origin, so the painter is moved to the record. The restore
    // afterwards undoes the move and the clip, as the note is drawn in row coordinates.
    painter->translate(record.topLeft());
    painter->setClipRect(QRect(QPoint(0, 0), record.size()));
    doc.drawContents(painter, QRectF(QPointF(0, 0), QSizeF(record.size())));
    painter->restore();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QColor(0xE0, 0xC0, 0x60));
    painter->setBrush(kNoteGround);
    painter->drawRoundedRect(note, 6, 6);
    const QString noteText = _panel->_c(line);
    painter->setPen(noteText.isEmpty() ? QColor(0x9E, 0x9E, 0x9E) : option.palette.color(QPalette::Text));
    // The 22 px inset on the right leaves room for the saving ring in the corner.
    painter->drawText(note.adjusted(6, 4, -22, -4), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                      noteText.isEmpty() ? koOrE("노트 쓰기 (Enter 저장 · Shift+Enter 줄바꿈)",
                                                 "Write a note (Enter to save · Shift+Enter newline)")
                                         : noteText);
    if (_panel->saving(line.key())) {
        painter->setPen(QPen(QColor(0x15, 0x65, 0xC0), 2));
        // drawArc counts in sixteenths of a degree: it starts at 90° and sweeps 270°, leaving a
        // quarter open.
        painter->drawArc(QRect(note.right() - 18, note.top() + 4, 12, 12), 90 * 16, 270 * 16);
    }
    painter->restore();
}

QWidget* JudgeLineDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* editor = new QPlainTextEdit(parent);
    editor->setObjectName(QStringLiteral("judgeNoteField"));
    editor->setStyleSheet(QStringLiteral("QPlainTextEdit{background:#FFF8E1;border:1px solid #1565C0;border-radius:6px;}"));
    editor->setPlaceholderText(koOrE("노트 쓰기 (Enter 저장 · Shift+Enter 줄바꿈)", "Write a note (Enter to save · Shift+Enter newline)"));
    return editor;
}

void JudgeLineDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* field = static_cast<QPlainTextEdit*>(editor);
    // The view may call this again for an open field. The property lets only the first call fill
    // it, so typed text and the cursor are left alone and the signal is connected once.
    if (field->property("filled").toBool()) return;
    field->setProperty("filled", true);
    // Filled before textChanged is connected, so the initial text does not count as typing.
    field->setPlainText(index.data(Qt::EditRole).toString());
    field->moveCursor(QTextCursor::End);
    const auto* model = static_cast<const JudgeLineModel*>(index.model());
    if (index.row() >= model->lines().size()) return;
    const QString key = model->lines().at(index.row()).key();
    const QPointer<JudgePanel> panel(_panel);
    // What is typed is kept by key, also when the row leaves the view.
    connect(field, &QPlainTextEdit::textChanged, field, [panel, field, key] {
        if (panel) panel->setTyped(key, field->toPlainText());
    });
}

void JudgeLineDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    const auto* lines = static_cast<const JudgeLineModel*>(model);
    if (index.row() >= lines->lines().size()) return;
    // A copy, since the save goes on after this method returns and the model can be reset
    // meanwhile.
    const JudgeLine line = lines->lines().at(index.row());
    // Has to come before _save, which takes the text from the panel's map and not from the editor.
    // The model is not written here.
    _panel->setTyped(line.key(), static_cast<QPlainTextEdit*>(editor)->toPlainText());
    runLogged(QStringLiteral("judgeNote.save"), _panel->_save(line));
}

void JudgeLineDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const {
    editor->setGeometry(noteRect(option.rect));
}

bool JudgeLineDelegate::eventFilter(QObject* object, QEvent* event) {
    // The type first: the viewport also reports while the panel is being destroyed, when the
    // panel can no longer be asked for its list.
    if (event->type() == QEvent::MouseButtonRelease && object == _panel->list()->viewport()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = _panel->list()->indexAt(mouse->position().toPoint());
        // A click below the last row hits no line and goes on to the view.
        if (!index.isValid()) return false;
        const QRect row = _panel->list()->visualRect(index);
        if (noteRect(row).contains(mouse->position().toPoint())) {
            // A click on the note opens its field; anywhere else in the row, the record included,
            // it jumps to the cell.
            _panel->list()->edit(index);
        } else {
            const auto* model = static_cast<const JudgeLineModel*>(index.model());
            if (index.row() < model->lines().size()) _panel->_jump(model->lines().at(index.row()));
        }
        return true;
    }
    if (auto* field = qobject_cast<QPlainTextEdit*>(object); field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter on the number pad carries the keypad modifier; masking it makes that key act
            // like Return.
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            if (mods == Qt::ShiftModifier) {
                // Inserted here and the key consumed, so exactly one newline is added.
                field->insertPlainText(QStringLiteral("\n"));
                return true;
            }
            if (mods == Qt::NoModifier) {
                // Enter takes the focus off the field, which saves it.
                emit commitData(field);
                // Has to follow commitData, which makes the view call setModelData and read the
                // text while the field still exists.
                emit closeEditor(field);
                return true;
            }
        }
    }
    // The base class also commits an editor that loses the focus; _jump relies on this when it
    // clears the focus.
    return QStyledItemDelegate::eventFilter(object, event);
}

QTextDocument& JudgeLineDelegate::_record(const JudgeLine& line, const QFont& font, int width) const {
    const QColor type = revTypeColor(revItemType(line.item()));
    // The strings are passed to one arg call, which replaces all markers in a single pass, so a
    // "%2" inside a stored text stays as it is. Each stored text is escaped first, or its angle
    // brackets would be read as markup.
    QString html = QStringLiteral("<span style=\"color:#616161\">%1</span> <span style=\"color:%2;font-weight:700\">[%3]</span> "
                                  "<span style=\"color:#C62828;text-decoration:line-through\">%4</span> \u2192 "
                                  "<span style=\"color:#2E7D32;font-weight:700\">%5</span>")
                       .arg(JudgePanel::statusWord(line.status).toHtmlEscaped(), type.name(),
                            revTypeLabel(revItemType(line.item())).toHtmlEscaped(), text(line.item(), "old").toHtmlEscaped(),
                            text(line.item(), "new").toHtmlEscaped());
    const QString glossary = text(line.item(), "glossary");
    if (!glossary.trimmed().isEmpty())
        html += QStringLiteral(" [") + koOrE("용어집", "Glossary").toHtmlEscaped() + QStringLiteral(": ") + glossary.toHtmlEscaped() + u']';
    const QString reason = text(line.item(), "reason");
    if (!reason.trimmed().isEmpty())
        html += QStringLiteral("<br><span style=\"color:#616161\">") + revDisp(reason).toHtmlEscaped() + QStringLiteral("</span>");
    // Laid-out records are kept: a repaint or a scroll step lays out only rows not seen yet.
    auto it = _docs.find(html);
    if (it == _docs.end()) {
        // Above 512 entries the whole cache is dropped, so it holds at most 513. The returned
        // reference is therefore good only until the next call.
        if (_docs.size() > 512) _docs.clear();
        auto doc = std::make_unique<QTextDocument>();
        doc->setDocumentMargin(0);
        doc->setDefaultFont(font);
        doc->setHtml(html);
        it = _docs.emplace(html, std::move(doc)).first;
    }
    QTextDocument* doc = it->second.get();
    // The width is not part of the key, so a cached document is laid out again only when the
    // record column has changed its width. A new one starts at -1 and is always laid out here.
    if (doc->textWidth() != width) doc->setTextWidth(width);
    return *doc;
}

QCoro::Task<> showJudgeNotesPanel(QWidget* context, QList<JudgeCell> cells, RevDockCtl* dock,
                                  std::function<void(const QString&)> jump, QString bookTitle) {
    const QString key = QStringLiteral("notes:") + bookTitle;
    // The builder owns its cells and callback, so it does not depend on this function's arguments.
    // It passes copies to the panel and can therefore run more than once.
    auto build = [cells = std::move(cells), jump = std::move(jump), bookTitle]() -> QWidget* {
        return new RevSidePanel(JudgePanel::kWidthKey, JudgePanel::kDefaultWidth, new JudgePanel(cells, jump, bookTitle));
    };
    // The key contains the book title, so panels of different titles get different keys.
    QCoro::Task<> opening = revOpenPanel(context, std::move(build), dock, key, QStringLiteral("notes"));
    co_await opening;
}

} // namespace zelvora
