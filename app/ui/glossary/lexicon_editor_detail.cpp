/*
 * Builds and drives two detail panes of the lexicon editor: one edits a stored entry or adds a new
 * one, the other shows a candidate and reports value and method choices through callbacks. In the
 * first, fields start from the given row, and saving or deleting goes through LexWriter, whose
 * optional result is an error text; `_finish` turns it into a snack message or a call to the saved
 * callback. Which widgets exist depends on the row and rule passed in, so several member pointers
 * may be null. Picking a method only changes the fields until the entry is saved.
 */
#include "ui/glossary/lexicon_editor_detail.h"

#include "services/glossary/lexicon/lex_text.h"
#include "services/glossary/lexicon/lexicon_writer.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "services/settings/l10n_service.h"
#include "ui/glossary/lexicon_editor_cards.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Returns a frame whose layout is a QVBoxLayout; callers rely on that when they cast `layout()` to
// add sub-layouts, so another layout type here would break those casts. The title goes into rich
// text, hence the escaping: a title `a<b` would otherwise be read as markup.
QFrame* card(QWidget* parent, const QString& title = {}) {
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::StyledPanel);
    auto* v = new QVBoxLayout(f);
    if (!title.isEmpty()) v->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()), f));
    return f;
}

// The detail's one scrolling column; its layout is a QVBoxLayout.
QWidget* scrollBody(QWidget* owner) {
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(owner);
    // Lets the body follow the viewport's width, so that word-wrapped labels reflow instead of
    // forcing a horizontal scroll.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    // Installed on the body by its constructor, which is why the pointer is not kept; callers
    // fetch it again through `body->layout()`.
    new QVBoxLayout(body);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    return body;
}

// Text and colours of the small pill that names the operation of a history row.
struct OpLook {
    QString label;
    QColor bg, ink;
};

// Maps a stored operation name to its pill. A name other than add, delete or restore falls through
// to the edit look, so an unfamiliar operation still gets painted.
OpLook opLook(const QString& op) {
    if (op == QLatin1String("add")) return {lexPair(QStringLiteral("추가"), QStringLiteral("add")), QColor(0xDFF3E4), QColor(0x1E7B3A)};
    if (op == QLatin1String("delete")) return {lexPair(QStringLiteral("삭제"), QStringLiteral("delete")), QColor(0xFBE0E0), QColor(0xB3261E)};
    if (op == QLatin1String("restore")) return {lexPair(QStringLiteral("되살림"), QStringLiteral("restore")), QColor(0xDCEBFB), QColor(0x1A5FA8)};
    return {lexPair(QStringLiteral("수정"), QStringLiteral("edit")), QColor(0xFFEFCC), QColor(0x8A5A00)};
}

// `||` binds tighter than `?:`, so the new value stands alone for an add and also when both values
// agree, as after an edit that touched just the note. Otherwise old "a" and new "b" give "a → b".
QString histChange(const LexHist& h) {
    return h.op == QLatin1String("add") || h.oldValue == h.newValue ? h.newValue : h.oldValue + QStringLiteral(" → ") + h.newValue;
}

// Joins author and reason, leaving out an empty one together with its separator. An empty result
// means the row has no third line, which `heightOf` and `paint` both test for.
QString histBy(const LexHist& h) {
    QStringList by;
    if (!h.author.isEmpty()) by << h.author;
    if (!h.reason.isEmpty()) by << h.reason;
    return by.join(QStringLiteral(" · "));
}

// An entry's history, painted row by row: a long history must not cost a widget per line.
class HistoryModel : public QAbstractListModel {
  public:
    HistoryModel(QList<LexHist> rows, QObject* parent) : QAbstractListModel(parent), _rows(std::move(rows)) {}
    // A flat list has no children, so a valid parent must report zero rows.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= _rows.size()) return {};
        const LexHist& h = _rows[index.row()];
        if (role == Qt::DisplayRole) return histChange(h);
        if (role == Qt::ToolTipRole) return histChange(h);
        return {};
    }
    // Unlike `data`, this does no range check: the caller must pass a row below `rowCount()`. The
    // delegate does, as its indexes come from this model.
    const LexHist& at(int i) const { return _rows[i]; }

  private:
    QList<LexHist> _rows;
};

// Paints up to three lines per history row: pill with time, the change, then author and reason. It
// reads the whole record from the model by row number, as the display role carries just the change
// text.
class HistoryDelegate : public QStyledItemDelegate {
  public:
    HistoryDelegate(const HistoryModel* model, QObject* parent) : QStyledItemDelegate(parent), _model(model) {}
    // Sums the vertical layout used by `paint`: 4 gap above, 20 for the pill line, 18 for the
    // change, 16 for author and reason if present, 6 below. That makes 64 px with the third line
    // and 48 without. The detail's constructor adds up the same figures to fix the list's height,
    // so change the painting and this sum together.
    static int heightOf(const LexHist& h) { return 4 + 20 + 18 + (histBy(h).isEmpty() ? 0 : 16) + 6; }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return {200, heightOf(_model->at(index.row()))};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const LexHist& h = _model->at(index.row());
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Skips the 4 px gap counted in `heightOf`; the later offsets start from here.
        const QRect r = option.rect.adjusted(0, 4, 0, 0);
        const OpLook look = opLook(h.op);
        QFont pf = option.font;
        pf.setPixelSize(11);
        pf.setBold(true);
        // Measured with the bold pill font, not the row's font; the extra 14 px leave 7 on each
        // side of the centred text.
        const int pw = QFontMetrics(pf).horizontalAdvance(look.label) + 14;
        const QRect pill(r.left(), r.top() + 1, pw, 17);
        p->setPen(Qt::NoPen);
        p->setBrush(look.bg);
        p->drawRoundedRect(pill, 8, 8);
        p->setFont(pf);
        p->setPen(look.ink);
        p->drawText(pill, Qt::AlignCenter, look.label);
        // Works on a copy, so the stored time stays as it is. The first `T` becomes a space:
        // "2024-01-02T03:04" is shown as "2024-01-02 03:04".
        QString at = h.at;
        const qsizetype t = at.indexOf(QLatin1Char('T'));
        if (t >= 0) at[t] = QLatin1Char(' ');
        QFont small = option.font;
        small.setPixelSize(11);
        const QColor hint = option.palette.color(QPalette::PlaceholderText);
        p->setFont(small);
        p->setPen(hint);
        p->drawText(QRect(pill.right() + 8, r.top(), r.width() - pw - 8, 20), Qt::AlignVCenter | Qt::AlignLeft, at);
        p->setFont(option.font);
        p->setPen(option.palette.color(QPalette::Text));
        const QRect line2(r.left(), r.top() + 20, r.width(), 18);
        // A long change is cut with an ellipsis here; the model's tooltip role still gives it in
        // full.
        p->drawText(line2, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(option.font).elidedText(histChange(h), Qt::ElideRight, r.width()));
        const QString by = histBy(h);
        if (!by.isEmpty()) {
            p->setFont(small);
            p->setPen(hint);
            // Starts 42 px below the row's top (4 + 20 + 18) and ends at 58, leaving the last 6 px
            // of a 64 px row for the dividing rule.
            p->drawText(QRect(r.left(), line2.bottom() + 1, r.width(), 16), Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetrics(small).elidedText(by, Qt::ElideRight, r.width()));
        }
        QColor rule = option.palette.color(QPalette::Mid);
        rule.setAlpha(60);
        p->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1), rule);
        p->restore();
    }

  private:
    // Borrowed, not owned. The constructor of the detail parents both model and delegate to the
    // same list view, so they go away together.
    const HistoryModel* _model;
};

} // namespace

// Builds the cards from top to bottom. With a row: heading, edit form, method and sound cards if
// there is also a rule, then the history. Without one, just the form, extended by glossary and
// term fields. `_row` therefore decides which pointers are set: `_preview` needs a row,
// `_glossary` and `_term` need its absence.
LexEntryDetail::LexEntryDetail(QString dbPath, std::optional<LexEntryRow> row, std::optional<LexRule> rule,
                               QStringList glossaries, std::optional<QString> defaultGlossary, OnSaved onSaved,
                               QWidget* parent)
    : QWidget(parent), _dbPath(std::move(dbPath)), _row(std::move(row)), _rule(std::move(rule)),
      _onSaved(std::move(onSaved)) {
    setObjectName(QStringLiteral("lexEntryDetail"));
    // The default is a modal question where just OK counts as yes; closing the box or pressing
    // Cancel means no. It is a public member, so it can be replaced after construction.
    ask = [](QWidget* w, const QString& text) {
        return QMessageBox::question(w, QString(), text, QMessageBox::Cancel | QMessageBox::Ok) == QMessageBox::Ok;
    };
    QWidget* body = scrollBody(this);
    auto* v = static_cast<QVBoxLayout*>(body->layout());

    if (_row) {
        auto* c = card(body);
        c->layout()->addWidget(new QLabel(_row->glossary, c));
        auto* term = new QLabel(_row->term, c);
        term->setObjectName(QStringLiteral("lexDetailTerm"));
        QFont f = term->font();
        f.setPixelSize(22);
        f.setBold(true);
        f.setStrikeOut(_row->deleted);
        term->setFont(f);
        auto* termRow = new QHBoxLayout;
        termRow->addWidget(term);
        // A deleted entry shows no badges; its term is struck through and a "Deleted" line follows
        // instead.
        if (!_row->deleted)
            for (const QString& kind : lexBadgeKinds(_rule, _row->source, false)) {
                const LexBadgeLook look = lexBadgeLook(kind);
                termRow->addWidget(lexPill(look.text, look.bg, look.ink, c));
            }
        termRow->addStretch(1);
        static_cast<QVBoxLayout*>(c->layout())->addLayout(termRow);
        // What the value field holds, as it is typed.
        _preview = new QLabel(c);
        _preview->setObjectName(QStringLiteral("lexDetailPreview"));
        // Values are shown character for character; with automatic detection, one containing tags
        // would be rendered as rich text.
        _preview->setTextFormat(Qt::PlainText);
        _preview->setWordWrap(true);
        QFont pf = _preview->font();
        pf.setPixelSize(20);
        pf.setBold(true);
        _preview->setFont(pf);
        _preview->setStyleSheet(_row->deleted ? QStringLiteral("color: #9AA0A6;") : QStringLiteral("color: #1F5E52;"));
        c->layout()->addWidget(_preview);
        if (_row->deleted) {
            auto* d = new QLabel(lexPair(QStringLiteral("지워진 용어"), QStringLiteral("Deleted")), c);
            d->setStyleSheet(QStringLiteral("color: #B3261E;"));
            c->layout()->addWidget(d);
        }
        v->addWidget(c);
    }

    auto* form = card(body, _row ? lexPair(QStringLiteral("수정"), QStringLiteral("Edit")) : lexPair(QStringLiteral("새 용어"), QStringLiteral("New term")));
    auto* fl = new QFormLayout;
    if (!_row) {
        _glossary = new QComboBox(form);
        _glossary->setObjectName(QStringLiteral("lexDetailGlossary"));
        _glossary->addItems(glossaries);
        // The combo box is not editable, so a default name that is absent from the list leaves the
        // current choice unchanged.
        if (defaultGlossary) _glossary->setCurrentText(*defaultGlossary);
        fl->addRow(lexPair(QStringLiteral("용어집"), QStringLiteral("Glossary")), _glossary);
        _term = new QLineEdit(form);
        _term->setObjectName(QStringLiteral("lexDetailTermField"));
        fl->addRow(lexPair(QStringLiteral("용어"), QStringLiteral("Term")), _term);
    }
    _value = new QPlainTextEdit(_row ? _row->value : QString(), form);
    _value->setObjectName(QStringLiteral("lexDetailValue"));
    // A new entry has no heading card and thus no preview to keep in step.
    if (_preview) {
        auto showValue = [this] {
            // Trimmed in the same way as in `save`, so the preview shows what would be written;
            // blanks alone appear as a dash.
            const QString v = _value->toPlainText().trimmed();
            _preview->setText(v.isEmpty() ? QStringLiteral("—") : v);
        };
        connect(_value, &QPlainTextEdit::textChanged, this, showValue);
        // The field got its text before the signal was connected, so the first fill has to be made
        // by hand.
        showValue();
    }
    _value->setMaximumHeight(80);
    fl->addRow(lexPair(QStringLiteral("값"), QStringLiteral("Value")), _value);
    _note = new QPlainTextEdit(_row ? _row->note : QString(), form);
    _note->setObjectName(QStringLiteral("lexDetailNote"));
    _note->setPlaceholderText(lexPair(QStringLiteral("근거: 출처·책·쪽·설명"), QStringLiteral("Evidence: source, book, page, explanation")));
    _note->setMaximumHeight(80);
    fl->addRow(lexPair(QStringLiteral("근거·메모"), QStringLiteral("Evidence / note")), _note);
    _source = new QLineEdit(_row ? _row->source : QString(), form);
    _source->setObjectName(QStringLiteral("lexDetailSource"));
    fl->addRow(lexPair(QStringLiteral("출처"), QStringLiteral("Source")), _source);
    // Prefilled with the writer's default author, but freely editable; `_author` deals with a
    // field that was emptied.
    _authorField = new QLineEdit(LexWriter::_defaultAuthor(), form);
    _authorField->setObjectName(QStringLiteral("lexDetailAuthor"));
    _reason = new QLineEdit(form);
    _reason->setObjectName(QStringLiteral("lexDetailReason"));
    auto* who = new QHBoxLayout;
    who->addWidget(_authorField, 1);
    who->addWidget(_reason, 2);
    fl->addRow(lexPair(QStringLiteral("고친 사람"), QStringLiteral("Author")) + QStringLiteral(" · ") +
                   lexPair(QStringLiteral("이유 (기록에만 저장)"), QStringLiteral("Reason (history only)")),
               who);
    static_cast<QVBoxLayout*>(form->layout())->addLayout(fl);
    auto* buttons = new QHBoxLayout;
    auto* saveButton = new QPushButton(_row ? lexPair(QStringLiteral("저장"), QStringLiteral("Save")) : lexPair(QStringLiteral("추가"), QStringLiteral("Add")), form);
    saveButton->setObjectName(QStringLiteral("lexDetailSave"));
    connect(saveButton, &QPushButton::clicked, this, &LexEntryDetail::save);
    buttons->addWidget(saveButton);
    if (_row) {
        // One button serves both directions. Its label is fixed at construction from the row's
        // deleted state, the same state `toggleDelete` inverts.
        auto* del = new QPushButton(_row->deleted ? lexPair(QStringLiteral("되살리기"), QStringLiteral("Restore")) : lexPair(QStringLiteral("지우기"), QStringLiteral("Delete")), form);
        del->setObjectName(QStringLiteral("lexDetailDelete"));
        connect(del, &QPushButton::clicked, this, &LexEntryDetail::toggleDelete);
        buttons->addWidget(del);
    }
    buttons->addStretch(1);
    static_cast<QVBoxLayout*>(form->layout())->addLayout(buttons);
    v->addWidget(form);

    // Switching the method needs a stored entry to write to and a rule to take the values from.
    if (_row && _rule) {
        auto* mc = card(body, lexPair(QStringLiteral("처리 방법"), QStringLiteral("Handling method")));
        auto* chips = new QHBoxLayout;
        const QList<QPair<QString, QString>> methods = {
            {QStringLiteral("rule"), lexPair(QStringLiteral("룰"), QStringLiteral("Rule"))},
            {QStringLiteral("idiom"), lexPair(QStringLiteral("관용어"), QStringLiteral("Idiom"))},
            {QStringLiteral("delete"), lexPair(QStringLiteral("삭제"), QStringLiteral("Delete"))}};
        for (const auto& [m, label] : methods) {
            auto* chip = new QPushButton(label, mc);
            // `pickMethod` finds the chip to check by comparing this name, so the prefix must stay
            // the same in both places.
            chip->setObjectName(QStringLiteral("lexMethod-") + m);
            chip->setCheckable(true);
            // Shows the stored method but leaves `_method` unset; until a chip is clicked, saving
            // sees no method change.
            chip->setChecked(m == _rule->method);
            // The init capture gives the lambda its own copy of the name, as `m` refers to a list
            // that is gone once the constructor ends.
            connect(chip, &QPushButton::clicked, this, [this, m = m] { pickMethod(m); });
            _methodChips << chip;
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        static_cast<QVBoxLayout*>(mc->layout())->addLayout(chips);
        auto dash = [](const QString& s) { return s.isEmpty() ? QStringLiteral("—") : s; };
        QString values = lexPairF(QStringLiteral("룰 값 {0} · 관용어 값 {1}"), QStringLiteral("Rule value {0} · idiom value {1}"),
                                  {dash(_rule->ruleValue), dash(_rule->idiomValue)});
        if (!_rule->altValue.isEmpty())
            values += lexPairF(QStringLiteral(" · 대안 {0}"), QStringLiteral(" · alternative {0}"), {_rule->altValue});
        mc->layout()->addWidget(new QLabel(values, mc));
        v->addWidget(mc);
        v->addWidget(new LexRuleSoundCards(*_rule, _row->value, body));
    }

    if (_row) {
        auto* hc = card(body, lexPair(QStringLiteral("기록"), QStringLiteral("History")));
        hc->setObjectName(QStringLiteral("lexDetailHistory"));
        const QList<LexHist> hist = LexWriter::history(_dbPath, _row->id);
        if (hist.isEmpty()) {
            hc->layout()->addWidget(new QLabel(lexPair(QStringLiteral("기록이 없습니다"), QStringLiteral("No history")), hc));
        } else {
            // As tall as its rows, so the detail's own scroll moves it; only the rows in view are painted.
            int total = 0;
            // Summed from the records themselves, so the height is known before the view has laid
            // out a row. Two records, one of them with an author, give 64 + 48 = 112.
            for (const LexHist& h : hist) total += HistoryDelegate::heightOf(h);
            auto* list = new QListView(hc);
            list->setObjectName(QStringLiteral("lexDetailHistoryList"));
            // Model and delegate are children of the list, which neither `setModel` nor
            // `setItemDelegate` would arrange by itself.
            auto* model = new HistoryModel(hist, list);
            list->setModel(model);
            list->setItemDelegate(new HistoryDelegate(model, list));
            list->setFrameShape(QFrame::NoFrame);
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            list->setSelectionMode(QAbstractItemView::NoSelection);
            // With both scroll bars switched off, a height below the sum of the rows would put the
            // last ones out of reach; 2 px are added as slack.
            list->setFixedHeight(total + 2);
            hc->layout()->addWidget(list);
        }
        v->addWidget(hc);
    }
    v->addStretch(1);
}

// An author field that is empty or holds just blanks falls back to a fixed name, so the writer
// does not get an empty author from here.
QString LexEntryDetail::_author() const {
    const QString a = _authorField->text().trimmed();
    return a.isEmpty() ? QStringLiteral("Vesk") : a;
}

// Keeps the text besides showing it, so `lastMessage` can still be read after the bar has
// disappeared.
void LexEntryDetail::_snack(const QString& text) {
    _lastMessage = text;
    TimedSnackBar::showIn(this, text);
}

// Does nothing without a rule. The choice is just remembered here; `save` compares it with the
// stored method and writes it.
void LexEntryDetail::pickMethod(const QString& method) {
    if (!_rule) return;
    _method = method;
    // Each chip is set explicitly because the chips are not an exclusive group: a click toggles
    // the one pressed, and clicking the active chip again would leave it unchecked.
    for (QPushButton* chip : std::as_const(_methodChips)) chip->setChecked(chip->objectName() == QStringLiteral("lexMethod-") + method);
    // The value field is overwritten just when the rule has a value for the method. Picking
    // "delete", or a method with an empty value, keeps what was typed.
    if (method == QLatin1String("rule") && !_rule->ruleValue.isEmpty()) _value->setPlainText(_rule->ruleValue);
    if (method == QLatin1String("idiom") && !_rule->idiomValue.isEmpty()) _value->setPlainText(_rule->idiomValue);
}

// Common end of the write paths. An error keeps the pane as it is, so the input can be corrected
// and sent again; success hands the id, or none for an added entry, to the callback. The busy flag
// is dropped first, so a save that starts from the callback is not turned away.
void LexEntryDetail::_finish(const std::optional<QString>& error, const std::optional<QString>& id) {
    _busy = false;
    if (error) {
        _snack(*error);
        return;
    }
    if (_onSaved) _onSaved(id);
}

// Handles add, restore, delete by method and plain edit, in that order of tests. Paths that return
// without calling `_finish` must clear `_busy` themselves, or each later save would return at the
// first line.
void LexEntryDetail::save() {
    if (_busy) return;
    _busy = true;
    const QString author = _author();
    const QString reason = _reason->text().trimmed();
    const QString value = _value->toPlainText().trimmed();
    const QString note = _note->toPlainText().trimmed();
    const QString source = _source->text().trimmed();
    if (!_row) {
        const QString glossary = _glossary->currentText().trimmed();
        const QString term = _term->text().trimmed();
        // Glossary, term and value are required for a new entry; note, source and reason may be
        // empty.
        if (glossary.isEmpty() || term.isEmpty() || value.isEmpty()) {
            _busy = false;
            _snack(lexPair(QStringLiteral("용어집·용어·값을 채워 주세요"), QStringLiteral("Fill glossary, term and value")));
            return;
        }
        const auto r = LexWriter::add(_dbPath, glossary, term, value, note, source, author, reason);
        // The writer's result has three meanings here: no value is success, a text starting with
        // "RESTORE:" names a deleted entry with the same term, and other text is an error. The
        // prefix has 8 characters, so "RESTORE:42" yields the id "42".
        if (r && r->startsWith(QLatin1String("RESTORE:"))) {
            _busy = false;
            const QString id = r->mid(8);
            // The question runs its own event loop, during which this widget can be destroyed. The
            // guarded pointer is tested after `ask` returns, and before a member is touched again.
            QPointer<LexEntryDetail> self(this);
            if (!ask(this, lexPair(QStringLiteral("지워진 같은 용어가 있습니다. 되살릴까요?"), QStringLiteral("A deleted entry with this term exists. Restore it?"))) || !self)
                return;
            // The entry comes back as it was stored, and its history row says so: the typed value is not written.
            const std::optional<LexEntryRow> stored = LexWriter::entry(_dbPath, id);
            // The entry is read again by id after the question; if it cannot be found, nothing is
            // written and the user is told.
            if (!stored) {
                _snack(lexMsg(QStringLiteral("lexWrNoEntry"), {id}));
                return;
            }
            _finish(LexWriter::setDeleted(_dbPath, *stored, false, author, reason), id);
            return;
        }
        // `add` returns no id, so the callback learns that something was saved but not which
        // entry.
        _finish(r, std::nullopt);
        return;
    }
    // True just when a rule exists, a chip was clicked and the choice differs from the stored
    // method. Clicking away and back to the original chip counts as no change.
    const bool methodChanged = _rule && _method && *_method != _rule->method;
    // Choosing "delete" for a live entry deletes it, and edits in the value, note and source
    // fields are not written. The test comes before the empty-value check, so a cleared value does
    // not block the deletion. For an entry already deleted, the choice is written as an ordinary
    // edit below.
    if (methodChanged && *_method == QLatin1String("delete") && !_row->deleted) {
        _finish(LexWriter::setDeleted(_dbPath, *_row, true, author, reason, true), _row->id);
        return;
    }
    // Author and reason are not compared: filling in just those is no change to record. The fields
    // are trimmed but the stored texts are not, so a stored text with outer blanks counts as
    // changed.
    if (value == _row->value && note == _row->note && source == _row->source && !methodChanged) {
        _busy = false;
        _snack(lexPair(QStringLiteral("바뀐 것이 없습니다"), QStringLiteral("No changes")));
        return;
    }
    // Tested after the comparison, so an entry whose stored value was already empty gets "No
    // changes" when nothing was touched.
    if (value.isEmpty()) {
        _busy = false;
        _snack(lexPair(QStringLiteral("값이 비어 있습니다"), QStringLiteral("Value is empty")));
        return;
    }
    // The method is passed just when it changed; otherwise the writer receives no method at all.
    _finish(LexWriter::edit(_dbPath, *_row, value, note, source, author, reason,
                            methodChanged ? _method : std::nullopt),
            _row->id);
}

// Flips the stored deleted state. Typed value, note and source are left out; just author and
// reason go along. The last argument is true when an entry with a rule is being deleted, and false
// for a restore.
void LexEntryDetail::toggleDelete() {
    if (_busy || !_row) return;
    _busy = true;
    const bool deleting = !_row->deleted;
    _finish(LexWriter::setDeleted(_dbPath, *_row, deleting, _author(), _reason->text().trimmed(), _rule && deleting),
            _row->id);
}

// Unlike the entry detail, this pane writes nothing itself: value and method go to the callbacks,
// and the caller keeps them. The row is copied because Reset needs its value later, while `value`
// may already be an earlier edit of it.
LexNewDetail::LexNewDetail(const LexNewRow& row, const QString& value, std::function<void(const QString&)> onValue,
                           std::optional<LexRule> rule, std::optional<QString> method,
                           std::function<void(const QString&)> onMethod, QWidget* parent)
    : QWidget(parent), _row(row), _rule(std::move(rule)), _onValue(std::move(onValue)), _onMethod(std::move(onMethod)) {
    setObjectName(QStringLiteral("lexNewDetail"));
    QWidget* body = scrollBody(this);
    auto* v = static_cast<QVBoxLayout*>(body->layout());

    auto* head = card(body);
    auto* term = new QLabel(row.term, head);
    QFont f = term->font();
    f.setPixelSize(22);
    f.setBold(true);
    term->setFont(f);
    head->layout()->addWidget(term);
    _field = new QLineEdit(value, head);
    _field->setObjectName(QStringLiteral("lexNewValue"));
    // Connected after the field got its initial text, so building the pane does not report a
    // change.
    connect(_field, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (_onValue) _onValue(t);
    });
    auto* row1 = new QHBoxLayout;
    row1->addWidget(_field, 1);
    auto* reset = new QPushButton(lexPair(QStringLiteral("되돌리기"), QStringLiteral("Reset")), head);
    reset->setObjectName(QStringLiteral("lexNewReset"));
    // Goes back to the candidate's own value, not to the text the pane was opened with.
    connect(reset, &QPushButton::clicked, this, [this] { setValue(_row.value); });
    row1->addWidget(reset);
    static_cast<QVBoxLayout*>(head->layout())->addLayout(row1);
    v->addWidget(head);

    if (_rule) {
        auto* mc = card(body, lexPair(QStringLiteral("처리 방법"), QStringLiteral("Handling method")));
        auto* chips = new QHBoxLayout;
        // A candidate offers two methods; unlike a stored entry, it has no delete chip.
        for (const auto& [m, label] : {qMakePair(QStringLiteral("rule"), lexPair(QStringLiteral("룰"), QStringLiteral("Rule"))),
                                       qMakePair(QStringLiteral("idiom"), lexPair(QStringLiteral("관용어"), QStringLiteral("Idiom")))}) {
            auto* chip = new QPushButton(label, mc);
            chip->setObjectName(QStringLiteral("lexNewMethod-") + m);
            chip->setCheckable(true);
            // A choice made earlier wins over the rule's own method.
            chip->setChecked(method.value_or(_rule->method) == m);
            connect(chip, &QPushButton::clicked, this, [this, m = m] { pickMethod(m); });
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        static_cast<QVBoxLayout*>(mc->layout())->addLayout(chips);
        v->addWidget(mc);
        v->addWidget(new LexRuleSoundCards(*_rule, value, body));
    }

    auto* facts = card(body);
    auto* fl = new QFormLayout;
    // Adds a row to the facts form and skips empty texts, so a candidate without a note has no
    // blank "Note" line. The occurrence count is a number turned into text and thus appears even
    // when it is 0.
    auto add = [&](const QString& label, const QString& text) {
        if (text.isEmpty()) return;
        auto* l = new QLabel(text, facts);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        fl->addRow(label, l);
    };
    add(lexPair(QStringLiteral("신뢰도"), QStringLiteral("Confidence")), row.confText());
    add(lexPair(QStringLiteral("출현"), QStringLiteral("Occurrences")), QString::number(row.n));
    add(lexPair(QStringLiteral("관찰된 한글"), QStringLiteral("Korean forms seen")), row.observedKo);
    add(lexPair(QStringLiteral("출처"), QStringLiteral("Sources")), row.srcs);
    add(lexPair(QStringLiteral("변형"), QStringLiteral("Variant of")), row.variantOf);
    add(lexPair(QStringLiteral("메모"), QStringLiteral("Note")), row.note);
    static_cast<QVBoxLayout*>(facts->layout())->addLayout(fl);
    // Each example costs a label of its own, so at most 30 are shown; with 45, the last 15 are
    // left out.
    for (int i = 0; i < row.examples.size() && i < 30; ++i) {
        const auto& [en, ko] = row.examples[i];
        // An example without Korean text takes one line; otherwise the translation goes on a
        // second.
        auto* l = new QLabel(ko.isEmpty() ? en : en + QLatin1Char('\n') + ko, facts);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        facts->layout()->addWidget(l);
    }
    v->addWidget(facts);
    v->addStretch(1);
}

// `textChanged` fires just when the text differs, so the direct call reports a value the field
// already holds. A differing value reaches the callback twice, which therefore has to accept
// repeats.
void LexNewDetail::setValue(const QString& value) {
    _field->setText(value);
    if (_onValue) _onValue(value);
}

// Puts the method's value in the field first and reports the method afterwards, so `_onValue` runs
// before `_onMethod`. An empty rule value leaves the field alone, but the method is still
// reported.
void LexNewDetail::pickMethod(const QString& method) {
    if (!_rule) return;
    if (method == QLatin1String("rule") && !_rule->ruleValue.isEmpty()) setValue(_rule->ruleValue);
    if (method == QLatin1String("idiom") && !_rule->idiomValue.isEmpty()) setValue(_rule->idiomValue);
    if (_onMethod) _onMethod(method);
}

} // namespace zelvora
