/*
 * Edits one named glossary from the settings store, either as a table of term and value rows or as
 * plain text. Loading parses the stored text and picks the form; in table form, lines that are not
 * entries go to a separate field. Edits stay in the widgets and the row list, and set a dirty
 * flag, until Save writes the text back; Revert loads it from the store again. The check box and
 * feature chips skip that cycle and write to the store at once. The row model points at the
 * editor's own row list, so a change to the rows has to be followed by a refresh of the model.
 * Taps on the list arrive as displayed line numbers and are mapped back to row indexes before
 * anything is edited or deleted.
 */
#include "ui/glossary/domain_glossary_editor.h"

#include "services/glossary/lexicon/lex_text.h"
#include "services/glossary/lexicon/lexicon_db.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/common/text/composing_text_edit.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/glossary/domain_glossary_list.h"
#include "ui/theme/palette.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

QString edTr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

struct EdFeature {
    const char* key;
    // A translation key, not the text itself: _redrawHeader translates it each time it draws the
    // chip.
    const char* label;
    QColor colour;
};

// The list's features and colours, with the editor's own labels.
const QList<EdFeature>& edFeatures() {
    static const QList<EdFeature> list = [] {
        const char* labels[] = {"dgEdTranslate", "dgEdPolish", "dgEdChat"};
        QList<EdFeature> out;
        // Labels are paired with the list's features by position, so the order of the labels has
        // to follow the order of DomainGlossaryList::features(), which must hold at least three
        // entries.
        for (size_t i = 0; i < 3; ++i)
            out.append({DomainGlossaryList::features()[i].key, labels[i], DomainGlossaryList::features()[i].colour});
        return out;
    }();
    return list;
}

// The position of the first "=" when it stands after the first character, else -1.
qsizetype dgEdEntryEq(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // "cat=chat" gives 3. "=chat" gives -1, because an entry needs something in front of the sign.
    return eq > 0 ? eq : -1;
}

constexpr int kDgEdRowPad = 6;
constexpr int kDgEdDeleteBox = 28;

// The delegate reads term and value through these two roles, as it draws them in different fonts;
// DisplayRole holds both joined into one string.
enum DgEdRowRole { DgEdTermRole = Qt::UserRole + 1, DgEdValueRole };

// Painting, the tool tip and the click test all take the mark's place from here, so what is drawn
// and what reacts stay the same. For a row 300 wide and 50 high at 0,0 the box starts at x = 299 -
// 28 - 4 = 267 and y = (50 - 28) / 2 = 11.
QRect dgEdDeleteRect(const QRect& row) {
    return QRect(row.right() - kDgEdDeleteBox - 4, row.top() + (row.height() - kDgEdDeleteBox) / 2, kDgEdDeleteBox, kDgEdDeleteBox);
}

// Term in bold above its value, the delete mark at the right.
class DgEdRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        if (option.state & QStyle::State_MouseOver) p->fillRect(option.rect, QColor(0, 0, 0, 10));
        // The right margin keeps long text off the delete mark. In a row 300 wide the text ends at
        // 299 - 40 = 259, while the mark begins at 267.
        const QRect text = option.rect.adjusted(kDgEdRowPad + 4, kDgEdRowPad, -(kDgEdDeleteBox + 12), -kDgEdRowPad);
        QFont bold = option.font;
        bold.setBold(true);
        const QFontMetrics bm(bold), fm(option.font);
        p->setFont(bold);
        p->setPen(option.palette.color(QPalette::Text));
        p->drawText(QRect(text.left(), text.top(), text.width(), bm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    bm.elidedText(index.data(DgEdTermRole).toString(), Qt::ElideRight, text.width()));
        p->setFont(option.font);
        p->setPen(QColor(0x55, 0x55, 0x55));
        p->drawText(QRect(text.left(), text.top() + bm.height() + 2, text.width(), fm.height()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(index.data(DgEdValueRole).toString(), Qt::ElideRight, text.width()));
        p->setPen(QColor(0x99, 0x99, 0x99));
        p->drawText(dgEdDeleteRect(option.rect), Qt::AlignCenter, QStringLiteral("✕"));
        p->setPen(QColor(0xEE, 0xEE, 0xEE));
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        QFont bold = option.font;
        bold.setBold(true);
        // Has to add up what paint() stacks: the bold line, a gap of 2, the plain line and the
        // padding above and below. With font heights of 16 and 15 that is 16 + 15 + 2 + 12 = 45. A
        // change to the layout in one place needs the same change in the other.
        return QSize(200, QFontMetrics(bold).height() + QFontMetrics(option.font).height() + 2 + 2 * kDgEdRowPad);
    }
};

// A tap on a line edits its row; a tap on its delete mark removes it.
class DgEdRowListView : public QListView {
  public:
    // Both callbacks get the displayed line, which differs from the index in the editor's rows
    // while a find hides some of them. They are called without a check, so both must be set before
    // the list can be clicked.
    std::function<void(int)> onTap;
    std::function<void(int)> onDelete;
    using QListView::QListView;

  protected:
    bool viewportEvent(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            const QModelIndex index = indexAt(help->pos());
            if (index.isValid() && dgEdDeleteRect(visualRect(index)).contains(help->pos()))
                QToolTip::showText(help->globalPos(), edTr("dgEdDelete"), viewport());
            else
                QToolTip::hideText();
            // Tool tip events end here, so the base class doesn't look for a tip of its own;
            // outside the delete mark a tip still showing is hidden.
            return true;
        }
        return QListView::viewportEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const QPoint at = e->position().toPoint();
        // Looked up before the base class handles the release, so the line is the one that stood
        // under the pointer at that moment.
        const QModelIndex index = indexAt(at);
        QListView::mouseReleaseEvent(e);
        // Other mouse buttons and the empty space below the last row do nothing.
        if (e->button() != Qt::LeftButton || !index.isValid()) return;
        const bool del = dgEdDeleteRect(visualRect(index)).contains(at);
        const int line = index.row();
        // Either may rebuild the list; the event finishes first.
        QMetaObject::invokeMethod(
            this, [this, del, line] { (del ? onDelete : onTap)(line); }, Qt::QueuedConnection);
    }
};

} // namespace

// --- model ---

void DomainGlossaryRowModel::setRows(const QList<DomainGlossaryRow>* rows, QList<int> shown) {
    // The model keeps the pointer and copies no rows, so the list must outlive its use here.
    // `shown` holds, for each displayed line, an index into that list. The full reset makes the
    // view drop whatever it knew of the former lines.
    beginResetModel();
    _rows = rows;
    _shown = std::move(shown);
    endResetModel();
}

int DomainGlossaryRowModel::rowCount(const QModelIndex& parent) const {
    // The rows form a flat list, so a valid parent has no children; before the first setRows()
    // there are no rows at all.
    return parent.isValid() || !_rows ? 0 : int(_shown.size());
}

QVariant DomainGlossaryRowModel::data(const QModelIndex& index, int role) const {
    const int at = rowAt(index.row());
    // The list belongs to the editor and may have become shorter than the indexes in `_shown`
    // remember, so the index is checked against its present size before it is used.
    if (!_rows || at < 0 || at >= _rows->size()) return {};
    const DomainGlossaryRow& r = (*_rows)[at];
    if (role == DgEdTermRole) return r.term;
    if (role == DgEdValueRole) return r.value;
    if (role == Qt::DisplayRole) return r.term + QStringLiteral(" = ") + r.value;
    return {};
}

// --- pure rules ---

DomainGlossaryLayout DomainGlossaryEditor::_parse(const QString& text) {
    // Works in two passes: the first only counts, to decide whether the text is a table, and the
    // second splits it. Blank lines count on neither side. With a share of 0.6, three entries in
    // five non-blank lines give 30 >= 30, a table; two in five give 20 >= 30, plain text.
    DomainGlossaryLayout out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    int nonBlank = 0;
    int entryLike = 0;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty()) continue;
        ++nonBlank;
        if (dgEdEntryEq(line) > 0) ++entryLike;
    }
    // Compared in whole numbers so that exactly 0.6 counts.
    out.table = nonBlank > 0 && entryLike * 10 >= nonBlank * int(kTableShare * 10);
    // For plain text both lists stay empty; _load() shows the text whole in the full editor
    // instead.
    if (!out.table) return out;
    for (const QString& line : lines) {
        const qsizetype eq = dgEdEntryEq(line);
        // A line such as "  = x" was counted as an entry, since its sign is not the first
        // character, but its term is blank once trimmed. It is kept among the rule lines, so its
        // text isn't lost.
        const QString term = eq > 0 ? line.left(eq).trimmed() : QString();
        if (!term.isEmpty()) {
            // Only the first sign splits the line: "a = b = c" becomes the term "a" with the value
            // "b = c".
            out.rows.append({term, line.mid(eq + 1).trimmed()});
        } else if (!line.trimmed().isEmpty()) {
            out.ruleLines << line;
        }
    }
    return out;
}

// Writes the rule lines first and the rows after them, whatever their order was in the stored
// text. "note", "a=1", "tip" on three lines come back as "note", "tip", "a = 1". Rows with a blank
// term are dropped, while a row with an empty value is kept.
QString DomainGlossaryEditor::_compose(const QString& ruleLines, const QList<DomainGlossaryRow>& rows) {
    QStringList parts;
    if (!ruleLines.trimmed().isEmpty()) {
        // Only white space at the end goes; the indent of the first rule line and blank lines
        // between rule lines stay.
        qsizetype end = ruleLines.size();
        while (end > 0 && ruleLines.at(end - 1).isSpace()) --end;
        parts << ruleLines.left(end);
    }
    for (const DomainGlossaryRow& r : rows) {
        const QString term = r.term.trimmed();
        if (!term.isEmpty()) parts << term + QStringLiteral(" = ") + r.value.trimmed();
    }
    return parts.join(QLatin1Char('\n'));
}

// Returns indexes into `rows`, in their order, and not copies of the rows, so that a displayed
// line can be traced back to the row it edits. With "cat = chat" and "dog = chien", the find " CH
// " is trimmed and lowered to "ch" and gives 0 and 1, while "chat" gives only 0. A blank find
// gives every row.
QList<int> DomainGlossaryEditor::_filtered(const QList<DomainGlossaryRow>& rows, const QString& find) {
    const QString q = find.trimmed().toLower();
    QList<int> out;
    for (int i = 0; i < rows.size(); ++i)
        if (q.isEmpty() || rows[i].term.toLower().contains(q) || rows[i].value.toLower().contains(q)) out << i;
    return out;
}

QStringList glossariesForLang(const QString& feature, const QString& lang) {
    AppSettings& s = appSettings();
    QStringList out;
    for (const QString& n : s.domainGlossaryNames())
        if (s.domainGlossaryHasFeature(n, feature) && LexiconDb::_sameLang(s.domainGlossaryTgt(n), lang)) out << n;
    // Active glossaries come first, and each group is sorted by name. The plain string comparison
    // is by character code, so "Zoo" stands before "art".
    std::sort(out.begin(), out.end(), [&s](const QString& a, const QString& b) {
        const bool aa = s.isDomainActive(a), ab = s.isDomainActive(b);
        if (aa != ab) return aa;
        return a < b;
    });
    return out;
}

QStringList glossariesFor(const QString& feature) {
    return glossariesForLang(feature, LexiconDb::instance().selLang());
}

// The widget belongs to `parent`; with a null parent the caller has to delete it.
DomainGlossaryEditor* openDomainGlossaryEditor(const QString& name, std::function<void()> onClose, QWidget* parent) {
    return new DomainGlossaryEditor(name, std::move(onClose), parent);
}

// --- screen ---

DomainGlossaryEditor::DomainGlossaryEditor(QString name, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), _name(std::move(name)), _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("dgEditor"));
    _build();
    // Connected after _build(), because _redrawHeader() uses the widgets made there. Only the
    // header follows the store: a glossary text changed elsewhere is not reloaded here, so edits
    // in progress stay as they are.
    connect(&appSettings(), &AppSettings::changed, this, &DomainGlossaryEditor::_redrawHeader);
    _load();
}

DomainGlossaryEditor::~DomainGlossaryEditor() {
    if (_watchedWindow) _watchedWindow->removeEventFilter(this);
}

void DomainGlossaryEditor::_build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("dgEdName"));
    QFont tf = _title->font();
    tf.setBold(true);
    tf.setPixelSize(16);
    _title->setFont(tf);
    head->addWidget(_title);
    _pair = new QLabel(this);
    _pair->setObjectName(QStringLiteral("dgEdPair"));
    _pair->setStyleSheet(QStringLiteral("color: #666;"));
    head->addWidget(_pair);
    _mode = new QLabel(this);
    _mode->setObjectName(QStringLiteral("dgEdMode"));
    _mode->setStyleSheet(QStringLiteral("QLabel { border: 1px solid #B0BEC5; border-radius: 10px; padding: 2px 8px; }"));
    head->addWidget(_mode);
    _active = new QCheckBox(this);
    _active->setObjectName(QStringLiteral("dgEdActive"));
    // Uses clicked and not toggled, because _redrawHeader() also sets the box; clicked is sent
    // only for the user's own action, so a redraw never writes back to the store.
    connect(_active, &QCheckBox::clicked, this, [this](bool on) { appSettings().setDomainActive(_name, on); });
    head->addWidget(_active);
    for (const EdFeature& f : edFeatures()) {
        auto* chip = new QToolButton(this);
        chip->setObjectName(QStringLiteral("dgEdFeature"));
        chip->setProperty("feature", QString::fromLatin1(f.key));
        const QString key = QString::fromLatin1(f.key);
        connect(chip, &QToolButton::clicked, this, [this, key] {
            // Turns over the state held in the store at the moment of the click, not the one the
            // chip happens to show.
            appSettings().setDomainGlossaryFeature(_name, key, !appSettings().domainGlossaryHasFeature(_name, key));
        });
        _chips << chip;
        head->addWidget(chip);
    }
    _headerSave = new QPushButton(edTr("dgEdSave"), this);
    _headerSave->setObjectName(QStringLiteral("dgEdHeaderSave"));
    connect(_headerSave, &QPushButton::clicked, this, &DomainGlossaryEditor::_save);
    head->addWidget(_headerSave);
    head->addStretch(1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("dgEdClose"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    close->setToolTip(edTr("dgEdCloseTip"));
    connect(close, &QToolButton::clicked, this, [this] {
        // Closing only tells the owner: the editor neither saves nor deletes itself here.
        if (_onClose) _onClose();
    });
    head->addWidget(close);
    column->addLayout(head);

    _tableBody = new QWidget(this);
    auto* tb = new QVBoxLayout(_tableBody);
    tb->setContentsMargins(0, 0, 0, 0);
    auto* findRow = new QHBoxLayout;
    _find = new QLineEdit(_tableBody);
    _find->setObjectName(QStringLiteral("dgEdFind"));
    _find->setPlaceholderText(edTr("dgEdFindHint"));
    _find->setClearButtonEnabled(true);
    connect(_find, &QLineEdit::textChanged, this, [this](const QString& t) {
        _findText = t;
        _refreshRows();
    });
    findRow->addWidget(_find, 1);
    auto* add = new QPushButton(QStringLiteral("＋ ") + edTr("dgEdNew"), _tableBody);
    add->setObjectName(QStringLiteral("dgEdNew"));
    // The coroutine starts at once and goes on after its task object is dropped, so the result can
    // be ignored.
    connect(add, &QPushButton::clicked, this, [this] { (void)_editRow(std::nullopt); });
    findRow->addWidget(add);
    tb->addLayout(findRow);
    _ruleToggle = new QToolButton(_tableBody);
    _ruleToggle->setObjectName(QStringLiteral("dgEdRuleToggle"));
    _ruleToggle->setAutoRaise(true);
    _ruleToggle->setCheckable(true);
    _ruleToggle->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tb->addWidget(_ruleToggle);
    _ruleField = new QPlainTextEdit(_tableBody);
    _ruleField->setObjectName(QStringLiteral("dgEdRuleLines"));
    const int line = _ruleField->fontMetrics().lineSpacing();
    _ruleField->setMinimumHeight(2 * line + 12);
    _ruleField->setMaximumHeight(8 * line + 12);
    _ruleField->hide();
    connect(_ruleField, &QPlainTextEdit::textChanged, this, [this] {
        // Text put in by _load() also sends textChanged; the flag keeps that from counting as an
        // edit.
        if (!_loading) _setDirty(true);
    });
    const auto toggleText = [this] {
        _ruleToggle->setText((_ruleToggle->isChecked() ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) +
                             edTr("dgEdRuleLinesTitle"));
    };
    connect(_ruleToggle, &QToolButton::toggled, this, [this, toggleText](bool open) {
        _ruleField->setVisible(open);
        toggleText();
    });
    toggleText();
    tb->addWidget(_ruleField);
    auto* list = new DgEdRowListView(_tableBody);
    list->setObjectName(QStringLiteral("dgEdRows"));
    list->setMouseTracking(true);
    // The view may take one row's size for all of them. That holds because sizeHint() depends on
    // the font and not on the row's content.
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setItemDelegate(new DgEdRowDelegate(list));
    _model = new DomainGlossaryRowModel(list);
    list->setModel(_model);
    list->onTap = [this](int line) {
        // Clicks arrive queued, so the line is mapped only now, against the rows as they stand. A
        // negative result means there is no such row.
        const int at = _model->rowAt(line);
        if (at >= 0) (void)_editRow(at);
    };
    list->onDelete = [this](int line) {
        const int at = _model->rowAt(line);
        if (at >= 0) _deleteRow(at);
    };
    _list = list;
    tb->addWidget(_list, 1);
    column->addWidget(_tableBody, 1);

    _full = new ComposingTextEdit(QString(), this);
    _full->setObjectName(QStringLiteral("dgEdFullText"));
    _full->setPlaceholderText(edTr("dgEdRuleHint"));
    connect(_full, &QPlainTextEdit::textChanged, this, [this] {
        if (!_loading) _setDirty(true);
    });
    column->addWidget(_full, 1);

    _footer = new QWidget(this);
    _footer->setObjectName(QStringLiteral("dgEdFooter"));
    auto* fr = new QHBoxLayout(_footer);
    fr->setContentsMargins(0, 0, 0, 0);
    _status = new QLabel(_footer);
    _status->setObjectName(QStringLiteral("dgEdStatus"));
    fr->addWidget(_status, 1);
    _revert = new QPushButton(edTr("dgEdRevert"), _footer);
    _revert->setObjectName(QStringLiteral("dgEdRevert"));
    connect(_revert, &QPushButton::clicked, this, &DomainGlossaryEditor::_load);
    fr->addWidget(_revert);
    _footerSave = new QPushButton(edTr("dgEdSave"), _footer);
    _footerSave->setObjectName(QStringLiteral("dgEdFooterSave"));
    _footerSave->setStyleSheet(
        QStringLiteral("QPushButton:enabled { background: %1; color: white; padding: 5px 14px; border-radius: 6px; }")
            .arg(palette::kBrand.name()));
    connect(_footerSave, &QPushButton::clicked, this, &DomainGlossaryEditor::_save);
    fr->addWidget(_footerSave);
    column->addWidget(_footer);
    _placeFooter();
}

// Switches the same widget to another glossary. Text not yet saved under the former name is
// replaced by the new glossary's. The find is cleared first, so the new rows are not narrowed by a
// search meant for the former ones.
void DomainGlossaryEditor::setName(const QString& name) {
    if (name == _name) return;
    _name = name;
    _find->clear();
    _load();
}

void DomainGlossaryEditor::_load() {
    const QString text = appSettings().domainGlossaryContent(_name);
    const DomainGlossaryLayout layout = _parse(text);
    _loading = true;
    // The form is chosen here and kept until the next load: typing entries into the full editor,
    // or deleting rows from the table, doesn't switch it.
    _table = layout.table;
    _rows = layout.rows;
    _ruleField->setPlainText(layout.ruleLines.join(QLatin1Char('\n')));
    // The full editor gets the text in table form too, but stays hidden then, and _save() doesn't
    // read it.
    _full->setPlainText(text);
    _loading = false;
    _tableBody->setVisible(_table);
    _full->setVisible(!_table);
    _refreshRows();
    // Comes last, so Save and Revert start out disabled for the text just loaded.
    _setDirty(false);
}

void DomainGlossaryEditor::_save() {
    // Without an edit nothing is written. This also leaves the stored text of a table untouched,
    // which _compose() would otherwise put in its own order and spacing.
    if (!_dirty) return;
    const QString text = _table ? _compose(_ruleField->toPlainText(), _rows) : _full->toPlainText();
    appSettings().setDomainGlossary(_name, text);
    _setDirty(false);
    // The message needs the editor on screen; a save made while it is hidden is silent.
    if (isVisible()) SnackBarHost::showMessage(this, edTr("dgEdSavedMessage"));
}

// `index` counts in `_rows`, not in the displayed lines; out of range it does nothing.
void DomainGlossaryEditor::_deleteRow(int index) {
    if (index < 0 || index >= _rows.size()) return;
    _rows.removeAt(index);
    _refreshRows();
    _setDirty(true);
}

// Opens a dialog over the editor for one row, or for a new one when `index` is empty, and waits
// for its answer. The parameter is taken by value, so it is still valid when the coroutine
// resumes. Nothing in the editor changes until the dialog is confirmed.
QCoro::Task<> DomainGlossaryEditor::_editRow(std::optional<int> index) {
    if (index && (*index < 0 || *index >= _rows.size())) co_return;
    const bool isNew = !index.has_value();
    // A copy, since the dialog only needs the row's first values to fill its fields.
    const DomainGlossaryRow start = isNew ? DomainGlossaryRow{} : _rows[*index];
    auto& l10n = L10nService::instance();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("dgEdRowDialog"));
    content->setMinimumWidth(380);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    auto* heading = new QLabel(edTr(isNew ? "dgEdNewEntry" : "dgEdEditEntry"), content);
    QFont hf = heading->font();
    hf.setPixelSize(17);
    hf.setBold(true);
    heading->setFont(hf);
    column->addWidget(heading);
    column->addWidget(new QLabel(edTr("dgEdSourceTerm"), content));
    auto* term = new QLineEdit(start.term, content);
    term->setObjectName(QStringLiteral("dgEdRowTerm"));
    column->addWidget(term);
    column->addWidget(new QLabel(edTr("dgEdTranslation"), content));
    auto* value = new QPlainTextEdit(start.value, content);
    value->setObjectName(QStringLiteral("dgEdRowValue"));
    const int line = value->fontMetrics().lineSpacing();
    value->setMinimumHeight(line + 14);
    value->setMaximumHeight(4 * line + 14);
    column->addWidget(value);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const auto button = [&](const QString& objectName, const QString& text, bool result) {
        auto* b = new QPushButton(text, content);
        b->setObjectName(objectName);
        connect(b, &QPushButton::clicked, content, [content, result] { ModalOverlay::finishFrom(content, result); });
        buttons->addWidget(b);
    };
    button(QStringLiteral("dgEdRowCancel"), l10n.tr(QStringLiteral("commonCancel")), false);
    button(QStringLiteral("dgEdRowOk"), l10n.tr(QStringLiteral("commonOk")), true);
    column->addLayout(buttons);
    if (isNew) term->setFocus();
    // The editor may be destroyed while the dialog is open. After the wait this pointer is null in
    // that case, and members are reached only through it.
    QPointer<DomainGlossaryEditor> self(this);
    // Closed content is deleted on a later turn, so its fields are still there to read.
    QPointer<QLineEdit> termField(term);
    QPointer<QPlainTextEdit> valueField(value);
    auto open = ModalOverlay::open(this, content);
    const QVariant answer = co_await std::move(open);
    // An answer that isn't valid counts as Cancel, just like false.
    if (!self || !termField || !valueField || !answer.isValid() || !answer.toBool()) co_return;
    const QString t = termField->text().trimmed();
    // A blank term leaves everything as it was: no new row is added, and an existing row keeps its
    // former term and value.
    if (t.isEmpty()) co_return;
    const DomainGlossaryRow row{t, valueField->toPlainText().trimmed()};
    if (isNew) {
        // New entries go to the top of the list, and are saved in that place as well.
        self->_rows.prepend(row);
    } else {
        // The rows cannot change while the overlay covers the editor.
        if (*index >= self->_rows.size()) co_return;
        self->_rows[*index] = row;
    }
    self->_refreshRows();
    self->_setDirty(true);
}

// To be called after each change to `_rows` or to the find text: it gives the model fresh indexes,
// and the header a fresh row count.
void DomainGlossaryEditor::_refreshRows() {
    _model->setRows(&_rows, shownRows());
    _redrawHeader();
}

void DomainGlossaryEditor::_setDirty(bool dirty) {
    _dirty = dirty;
    _headerSave->setEnabled(dirty);
    // Both Save buttons are kept in step though only one is visible, so the right state shows when
    // a resize swaps them.
    _footerSave->setEnabled(dirty);
    _revert->setEnabled(dirty);
    _status->setText(edTr(dirty ? "dgEdUnsaved" : "dgEdSavedState"));
    _status->setStyleSheet(dirty ? QStringLiteral("color: #B26A00;") : QStringLiteral("color: #2E7D32;"));
}

void DomainGlossaryEditor::_redrawHeader() {
    AppSettings& s = appSettings();
    _title->setText(_name);
    const auto code = [](const QString& c) { return c.toUpper(); };
    _pair->setText(code(s.domainGlossarySrc(_name)) + QStringLiteral(" → ") + code(s.domainGlossaryTgt(_name)));
    // The count covers the whole of `_rows`, not just the lines a find leaves in the list.
    _mode->setText(_table ? lexMsg(QStringLiteral("dgEdTermTable"), {QString::number(_rows.size())})
                          : edTr("dgEdRuleText"));
    const bool active = s.isDomainActive(_name);
    _active->setChecked(active);
    _active->setText(edTr(active ? "dgEdInUse" : "dgEdOff"));
    for (int i = 0; i < _chips.size(); ++i) {
        // Chips and features share their index, as _build() makes one chip for each feature in
        // this order.
        const EdFeature& f = edFeatures()[i];
        const bool on = s.domainGlossaryHasFeature(_name, QString::fromLatin1(f.key));
        QToolButton* chip = _chips[i];
        chip->setProperty("on", on);
        chip->setText((on ? QStringLiteral("✓ ") : QString()) + edTr(f.label));
        QColor fill = f.colour;
        // A chip that is on gets a faint fill of its own colour, written into the style as an
        // alpha of 0.13; one that is off keeps the coloured border and text without a fill.
        fill.setAlphaF(0.13);
        chip->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; border: 1px solid %1; border-radius: 10px; padding: 2px 8px; %2 }")
                .arg(f.colour.name(),
                     on ? QStringLiteral("background: rgba(%1, %2, %3, %4);")
                              .arg(fill.red())
                              .arg(fill.green())
                              .arg(fill.blue())
                              .arg(fill.alphaF(), 0, 'f', 2)
                        : QString()));
    }
}

// Shows exactly one Save button: the footer's when the window is wide enough, otherwise the one in
// the header. The width is the window's and not the editor's. While the editor has no parent,
// window() is the editor itself, so the choice made in _build() is made again when it is shown.
void DomainGlossaryEditor::_placeFooter() {
    const QWidget* w = window();
    const bool wide = w && w->width() >= kFooterMinWidth;
    _footerShown = wide;
    _footer->setVisible(wide);
    _headerSave->setVisible(!wide);
}

void DomainGlossaryEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* w = window();
    // The editor can be moved to another window between two shows, so the filter is taken off the
    // former window and put on the present one.
    if (w != _watchedWindow) {
        if (_watchedWindow) _watchedWindow->removeEventFilter(this);
        _watchedWindow = w;
        if (w) w->installEventFilter(this);
    }
    _placeFooter();
}

bool DomainGlossaryEditor::eventFilter(QObject* watched, QEvent* event) {
    // The choice of footer depends on the window, which can change its width without the editor
    // being resized, so the window's own resize events are watched.
    if (watched == _watchedWindow && event->type() == QEvent::Resize) _placeFooter();
    if (watched == _watchedWindow && event->type() == QEvent::Destroy) _watchedWindow = nullptr;
    return QWidget::eventFilter(watched, event);
}

} // namespace zelvora
