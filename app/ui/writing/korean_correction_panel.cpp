/*
 * Lists the corrections that a chosen word list suggests for the text of an editor and carries out
 * the user's decision on each. run() is the centre: it refreshes the dictionaries, reloads the
 * entries if they no longer match the selection, scans the text and refills the selectors and the
 * list. A new source or language, an added or deleted dictionary and a converted hit lead back to
 * run(), while keeping a hit just drops its rows. The buttons in a row are painted, not widgets,
 * so the delegate and the event filter share the same rectangle helpers.
 */
#include "ui/writing/korean_correction_panel.h"

#include "services/settings/l10n_service.h"
#include "services/writing/writing_text_search.h"
#include "ui/common/feedback/awaited_result.h"
#include "ui/common/rich_text/rich_text_delta.h"
#include "ui/icons/icon_painter.h"
#include "ui/theme/scaled_font.h"
#include "util/debug_log.h"
#include "util/json_text.h"
#include "util/locale_table.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

const QColor kAccent(0x2F, 0x6B, 0xD8);
const QColor kError(0xC6, 0x28, 0x28);
const QColor kDim(0x75, 0x75, 0x75);
// The row must hold both stacked buttons: the lower one starts at 7 + 22 = 29 and ends at 51,
// inside the 58.
constexpr int kRowHeight = 58;
constexpr int kButtonW = 64;
constexpr int kButtonH = 22;

QString kPanelText(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// Categories are matched by their exact text, which is also what the chip displays; an unknown one
// gets grey.
QColor categoryColour(const QString& category) {
    if (category == QStringLiteral("안전자동")) return QColor(0x2E, 0x7D, 0x32);
    if (category == QStringLiteral("문맥한정")) return QColor(0xEF, 0x6C, 0x00);
    if (category == KoreanCorrectionService::userCategory()) return kAccent;
    return QColor(0x9E, 0x9E, 0x9E);
}

// Used for painting and, through convertRect, for clicks, so a change here moves both together. In
// a row 300 wide starting at 0 the button covers x 229 to 292.
QRect convertIn(const QRect& row) {
    return QRect(row.right() - kButtonW - 6, row.top() + 5, kButtonW, kButtonH);
}
QRect keepIn(const QRect& row) {
    return QRect(row.right() - kButtonW - 6, row.top() + 7 + kButtonH, kButtonW, kButtonH);
}

// One hit: source → rendering, below it the category label, the count and the note; at the
// right the convert and keep buttons.
class HitDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The height does not depend on the hit, which is what allows the list to use uniform item
    // sizes.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), kRowHeight);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The cast is unchecked, so this delegate works only on a view whose model is a
        // CorrectionHitModel itself, not a proxy around one.
        const auto* model = static_cast<const CorrectionHitModel*>(index.model());
        const CorrectionHit& hit = model->hits().at(index.row());
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const int textRight = r.right() - kButtonW - 14;
        QFont strong = option.font;
        strong.setWeight(QFont::DemiBold);
        p->setFont(strong);
        const QFontMetrics fm(strong);
        int x = r.left() + 10;
        const int base = r.top() + 6 + fm.ascent();
        // The source text may take at most half of the room left of the buttons, but no less than
        // 20 pixels, so a long one cannot push the replacement out.
        const QString from = fm.elidedText(hit.from, Qt::ElideRight, std::max(20, (textRight - x) / 2));
        p->setPen(option.palette.color(QPalette::Text));
        p->drawText(x, base, from);
        x += fm.horizontalAdvance(from) + 6;
        p->setPen(kDim);
        p->drawText(x, base, QStringLiteral("\u2192"));
        x += fm.horizontalAdvance(QStringLiteral("\u2192")) + 6;
        // A deletion has no text worth showing as its replacement, so the delete label stands
        // there in the error colour.
        const bool deletion = KoreanCorrectionService::isDeletion(hit.to);
        p->setPen(deletion ? kError : kAccent);
        p->drawText(x, base, fm.elidedText(deletion ? kPanelText("commonDelete") : hit.to, Qt::ElideRight, std::max(10, textRight - x)));

        QFont small = option.font;
        scaleFontSize(small, option.font, 1, -2);
        QFont chipFont = small;
        chipFont.setWeight(QFont::DemiBold);
        const QFontMetrics sm(chipFont);
        const QColor c = categoryColour(hit.category);
        const QRect chip(r.left() + 10, r.top() + 30, sm.horizontalAdvance(hit.category) + 10, sm.height() + 4);
        QColor box = c;
        box.setAlphaF(0.13);
        p->setPen(Qt::NoPen);
        p->setBrush(box);
        p->drawRoundedRect(chip, 4, 4);
        p->setFont(chipFont);
        p->setPen(c);
        p->drawText(chip, Qt::AlignCenter, hit.category);
        p->setFont(small);
        p->setPen(kDim);
        // A wide category chip can use up the whole text area; the width then stops at 0 instead
        // of turning negative.
        const QRect restBox(chip.right() + 6, chip.top(), std::max(0, textRight - chip.right() - 6), chip.height());
        p->drawText(restBox, Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(small).elidedText(KoreanCorrectionPanel::detailLine(hit), Qt::ElideRight, restBox.width()));

        // Labels are drawn in the painter's current font, the small one set just above, so the
        // buttons have to come after the detail line.
        auto button = [&](const QRect& b, const QString& label, const QColor& colour) {
            QColor fill = colour;
            fill.setAlphaF(0.12);
            p->setPen(Qt::NoPen);
            p->setBrush(fill);
            p->drawRoundedRect(b, 5, 5);
            p->setPen(colour);
            p->drawText(b, Qt::AlignCenter, label);
        };
        button(convertIn(r), kPanelText("wepConvert"), kAccent);
        button(keepIn(r), kPanelText("wepKeep"), kDim);
        p->setPen(QColor(0, 0, 0, 25));
        p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p->restore();
    }
};

} // namespace

QVariant CorrectionHitModel::data(const QModelIndex& index, int role) const {
    // The row is checked against the list as well, so an index from before a reset that shortened
    // it yields an empty value.
    if (!index.isValid() || index.row() >= _hits.size()) return {};
    const CorrectionHit& h = _hits.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return h.from + QStringLiteral(" \u2192 ") + h.to;
    return {};
}

// The model holds its own copy of the hits. A full reset is used because a scan may change rows
// anywhere.
void CorrectionHitModel::setHits(const QList<CorrectionHit>& hits) {
    beginResetModel();
    _hits = hits;
    endResetModel();
}

// A count of 1 is left out as it says nothing new: count 3 with a note gives both parts joined by
// a dot, count 1 without a note gives an empty string.
QString KoreanCorrectionPanel::detailLine(const CorrectionHit& hit) {
    QStringList rest;
    if (hit.count >= 2) rest << L10nService::instance().t(QStringLiteral("wpCountPlaces"), {{QStringLiteral("a0"), hit.count}});
    if (!hit.note.isEmpty()) rest << hit.note;
    return rest.join(QStringLiteral(" · "));
}

// Leaves 200 for the rest of the row as long as the panel keeps at least 180. With 500 available a
// preferred 360 shrinks to 300; with 300 available the limit is 180, not 100. The preferred width
// itself is not changed.
int KoreanCorrectionPanel::shownWidth(double preferred, int available) {
    const double largest = std::clamp(double(available - 200), 180.0, 620.0);
    return int(std::min(preferred, largest));
}

// The grip sits on the left edge, so a move to the left, a negative dx, widens the panel: 360 with
// dx -50 becomes 410.
double KoreanCorrectionPanel::draggedWidth(double preferred, double dx) {
    return std::clamp(preferred - dx, 260.0, 620.0);
}

KoreanCorrectionPanel::KoreanCorrectionPanel(QTextEdit* editor, std::function<void(const QString&)> toast, QWidget* parent)
    : QWidget(parent), _editor(editor), _toast(std::move(toast)) {
    setObjectName(QStringLiteral("koreanCorrectionPanel"));
    // The default dictionary is present from the start, so the selector has a valid entry before
    // the first run loads the real list.
    _dicts = {UserTermDict{QStringLiteral("default"), builtinTermDictLabel(QStringLiteral("default"))}};
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _grip = new QWidget(this);
    _grip->setFixedWidth(kGrip);
    _grip->setCursor(Qt::SplitHCursor);
    // The grip is a plain widget without a class of its own; eventFilter both paints it and
    // handles its dragging.
    _grip->installEventFilter(this);
    row->addWidget(_grip);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(4, 6, 8, 6);
    column->setSpacing(6);
    row->addLayout(column, 1);

    auto* header = new QHBoxLayout();
    auto* icon = new QLabel(this);
    icon->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("checklist"), kAccent, 18));
    auto* title = new QLabel(kPanelText("correctionListTitle"), this);
    QFont tf = title->font();
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    _count = new QLabel(this);
    _count->setObjectName(QStringLiteral("kHitCount"));
    _count->setStyleSheet(QStringLiteral("color: #757575;"));
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("kClose"));
    close->setAutoRaise(true);
    close->setToolTip(kPanelText("commonClose"));
    close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), QColor(0x55, 0x55, 0x55), 16));
    connect(close, &QToolButton::clicked, this, [this] {
        if (onClose) onClose();
    });
    header->addWidget(icon);
    header->addWidget(title);
    header->addWidget(_count);
    header->addStretch(1);
    header->addWidget(close);
    column->addLayout(header);

    auto* selectors = new QHBoxLayout();
    selectors->setSpacing(4);
    selectors->addWidget(new QLabel(kPanelText("rdDictSourceLabel"), this));
    _sourceBox = new QComboBox(this);
    _sourceBox->setObjectName(QStringLiteral("kSource"));
    _sourceBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(_sourceBox, &QComboBox::activated, this, [this](int i) {
        // Entries set while _refreshSelectors rebuilds the box are not a user's choice and must
        // not start another run.
        if (_filling || i < 0) return;
        chooseSource(_sourceBox->itemData(i).toString());
    });
    selectors->addWidget(_sourceBox, 1);
    _deleteButton = new QToolButton(this);
    _deleteButton->setObjectName(QStringLiteral("kDeleteDict"));
    _deleteButton->setAutoRaise(true);
    _deleteButton->setToolTip(kPanelText("rdDeleteTermDictConfirm"));
    _deleteButton->setIcon(IconPainter::icon(IconFamily::compact, QStringLiteral("trash"), kError, 16));
    connect(_deleteButton, &QToolButton::clicked, this, [this] { (void)deleteTermDict(); });
    selectors->addWidget(_deleteButton);
    column->addLayout(selectors);
    auto* langRow = new QHBoxLayout();
    langRow->setSpacing(4);
    langRow->addWidget(new QLabel(kPanelText("wtRewriteDict"), this));
    _langBox = new QComboBox(this);
    _langBox->setObjectName(QStringLiteral("kLanguage"));
    connect(_langBox, &QComboBox::activated, this, [this](int i) {
        if (_filling || i < 0) return;
        chooseLanguage(_langBox->itemData(i).toString());
    });
    langRow->addWidget(_langBox, 1);
    column->addLayout(langRow);

    auto* listHolder = new QWidget(this);
    _listStack = new QStackedLayout(listHolder);
    _hint = new QLabel(kPanelText("wepDetecting"), listHolder);
    _hint->setObjectName(QStringLiteral("kHint"));
    _hint->setAlignment(Qt::AlignCenter);
    _hint->setWordWrap(true);
    _hint->setStyleSheet(QStringLiteral("color: #757575;"));
    _model = new CorrectionHitModel(this);
    _list = new QListView(listHolder);
    _list->setObjectName(QStringLiteral("kHits"));
    _list->setModel(_model);
    _list->setItemDelegate(new HitDelegate(_list));
    _list->setUniformItemSizes(true);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setMouseTracking(true);
    // Mouse events of a list view arrive at its viewport, so the filter belongs there and not on
    // the list.
    _list->viewport()->installEventFilter(this);
    _listStack->addWidget(_hint);
    _listStack->addWidget(_list);
    column->addWidget(listHolder, 1);
    // Both refreshes touch the selectors, the delete button, the model and the stack, so they can
    // come only after all of these exist.
    _refreshSelectors();
    _refreshList();
}

// Follows the interface language until the user picks one or the first run fixes it in _lang;
// later changes of the interface language then have no effect here.
QString KoreanCorrectionPanel::language() const {
    return _lang.value_or(L10nService::instance().uiLanguage());
}

// Offsets in this string serve directly as cursor positions, since toPlainText gives one unit per
// document position. The extra line break stands at the end and therefore shifts none of them.
QString KoreanCorrectionPanel::_plain() const {
    if (!_editor || !_editor->document()) return {};
    return _editor->document()->toPlainText() + QLatin1Char('\n');
}

void KoreanCorrectionPanel::run() {
    if (!_editor || !_editor->document()) return;
    // Has to come before the check below, because it may replace a vanished _dictId with the
    // default one.
    loadTermDicts();
    if (!_lang) _lang = L10nService::instance().uiLanguage();
    const QString lang = *_lang;
    // Entries are cached together with the language, source and dictionary they were loaded for.
    // The dictionary counts only for the user term source, so a different _dictId does not reload
    // the rewrite list.
    const bool stale = !_entries || _entriesLang != lang || _entriesSource != _source ||
                       (_source == KoreanCorrectionService::sourceUserTerm() && _entriesDict != _dictId);
    if (stale) {
        _entries = KoreanCorrectionService::loadEntries(_source, lang, _dictId);
        _entriesLang = lang;
        _entriesSource = _source;
        _entriesDict = _dictId;
    }
    // The text is scanned afresh on each run, even with cached entries, and the pairs the user
    // chose to keep are passed along so that they stay out.
    _hits = KoreanCorrectionService::scan(*_entries, _plain(), _kept);
    // From here on an empty list means that nothing was found, and _refreshList words the hint
    // accordingly.
    _checked = true;
    _refreshSelectors();
    _refreshList();
    if (onShow) onShow();
}

void KoreanCorrectionPanel::loadTermDicts() {
    const QList<UserTermDict> listed = listUserTermDicts(language());
    // Nothing is rebuilt if the same dictionaries are listed, in whatever order, and the selected
    // one is among them. The last test catches a selection that has gone missing although the list
    // itself did not change.
    const bool same = listed.size() == _dicts.size() &&
                      std::all_of(listed.begin(), listed.end(), [this](const UserTermDict& d) { return _dicts.contains(d); }) &&
                      std::any_of(_dicts.begin(), _dicts.end(), [this](const UserTermDict& d) { return d.id == _dictId; });
    if (same) return;
    _dicts = listed;
    if (std::none_of(_dicts.begin(), _dicts.end(), [this](const UserTermDict& d) { return d.id == _dictId; }))
        _dictId = QStringLiteral("default");
    _refreshSelectors();
}

// Converts every occurrence of the hit's source text, not just the first, then scans again so that
// the row and the counts match the new text.
void KoreanCorrectionPanel::applyHit(const CorrectionHit& hit) {
    if (!_editor || !_editor->document()) return;
    // The places are searched anew because the text may have been edited since the scan; if none
    // is left, the list stays as it is.
    const QList<int> places = WritingTextSearch::occurrences(_plain(), hit.from);
    if (places.isEmpty()) return;
    const QString with = KoreanCorrectionService::replacementFor(hit.to);
    QTextCursor c(_editor->document());
    // The edit block turns all replacements and their marks into a single undo step. The second
    // cursor below edits the same document and so falls into the same block.
    c.beginEditBlock();
    // Runs from the last place to the first, so a replacement of another length cannot shift the
    // places still to come. With places 2 and 10, replacing 3 units by 5 at 10 leaves 2 valid; the
    // other way round, 10 would have moved to 12.
    for (qsizetype i = places.size() - 1; i >= 0; --i) {
        c.setPosition(places[i]);
        c.setPosition(places[i] + int(hit.from.size()), QTextCursor::KeepAnchor);
        c.insertText(with);
        // An empty replacement leaves no text to mark.
        if (!with.isEmpty()) {
            QTextCursor mark(_editor->document());
            mark.setPosition(places[i]);
            mark.setPosition(places[i] + int(with.size()), QTextCursor::KeepAnchor);
            // A failed mark costs only the highlight: catching it here lets the remaining places
            // be converted and the edit block be closed.
            try {
                RichTextDelta::setInline(mark, "background", JsonText::str(QStringLiteral("#90CAF9")));
            } catch (const std::exception& e) {
                debugLog("WEP", QStringLiteral("mark not set: error=%1").arg(QString::fromUtf8(e.what())));
            }
        }
    }
    c.endEditBlock();
    // The loop ends at the first place, so the editor's cursor lands right behind the first
    // converted text.
    _editor->setTextCursor(c);
    run();
}

// Remembers the pair for later scans and removes its rows at once, without a new scan. The set is
// not cleared when the source or language changes, so the same pair stays hidden there too.
void KoreanCorrectionPanel::keepHit(const CorrectionHit& hit) {
    _kept.insert(KoreanCorrectionService::hitKey(hit.from, hit.to));
    _hits.erase(std::remove_if(_hits.begin(), _hits.end(),
                               [&](const CorrectionHit& h) { return h.from == hit.from && h.to == hit.to; }),
                _hits.end());
    _refreshList();
}

// Selects the first exact, case-sensitive occurrence and hands the focus to the editor; a text
// that is no longer there leaves the cursor alone.
void KoreanCorrectionPanel::selectHit(const CorrectionHit& hit) {
    if (!_editor || !_editor->document() || hit.from.isEmpty()) return;
    const qsizetype at = _plain().indexOf(hit.from, 0, Qt::CaseSensitive);
    if (at < 0) return;
    QTextCursor c(_editor->document());
    c.setPosition(int(at));
    c.setPosition(int(at + hit.from.size()), QTextCursor::KeepAnchor);
    _editor->setTextCursor(c);
    _editor->setFocus(Qt::OtherFocusReason);
}

void KoreanCorrectionPanel::chooseSource(const QString& value) {
    if (value.isEmpty()) return;
    if (value == QLatin1String("__new__")) {
        // The box now shows the "new" entry, which is an action and not a source. Resetting it
        // first means that a cancelled dialog leaves the real selection on display.
        _refreshSelectors();
        (void)addTermDict();
        return;
    }
    if (value == KoreanCorrectionService::sourceRewrite()) {
        _source = value;
    } else if (value.startsWith(QLatin1String("term:"))) {
        _source = KoreanCorrectionService::sourceUserTerm();
        // Drops the five characters of the prefix: "term:abc" selects the dictionary "abc".
        _dictId = value.mid(5);
    } else {
        return;
    }
    // Clearing the cache forces a reload even if the same entry was picked again, so that changes
    // to the stored list are read.
    _entries.reset();
    run();
}

void KoreanCorrectionPanel::chooseLanguage(const QString& code) {
    if (code.isEmpty()) return;
    _lang = code;
    // Dictionaries are listed per language, so an id from the previous language cannot be carried
    // over.
    _dictId = QStringLiteral("default");
    _entries.reset();
    run();
}

// Asks for a name without blocking: the coroutine pauses while the dialog is open and goes on with
// its answer. Cancelling or a blank name changes nothing.
QCoro::Task<void> KoreanCorrectionPanel::addTermDict() {
    QPointer<KoreanCorrectionPanel> self(this);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("kNewDictDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(kPanelText("rdNewTermDict"));
    auto* layout = new QVBoxLayout(dialog);
    auto* field = new QLineEdit(dialog);
    field->setPlaceholderText(kPanelText("rdTermDictName"));
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(kPanelText("commonCancel"), QDialogButtonBox::RejectRole);
    buttons->addButton(kPanelText("commonAdd"), QDialogButtonBox::AcceptRole);
    layout->addWidget(new QLabel(kPanelText("rdNewTermDict"), dialog));
    layout->addWidget(field);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    auto done = AwaitedResult::create();
    connect(dialog, &QDialog::finished, dialog, [done, field](int code) {
        // The text is read while the field still exists, as the dialog deletes itself on closing.
        // An invalid value stands for cancelling and so differs from an accepted empty name.
        done->complete(code == QDialog::Accepted ? QVariant(field->text()) : QVariant());
    });
    dialog->open();
    field->setFocus();
    const QVariant answer = co_await AwaitedResult::Awaiter{done.get()};
    // The panel may have been destroyed during the wait, so self is tested before any member is
    // used.
    if (!self || !answer.isValid()) co_return;
    const QString name = answer.toString().trimmed();
    if (name.isEmpty()) co_return;
    const UserTermDict made = createUserTermDict(language(), name);
    loadTermDicts();
    _source = KoreanCorrectionService::sourceUserTerm();
    // Selected by id, as names need not be unique. Should the id not be listed, loadTermDicts
    // inside run() falls back to the default dictionary.
    _dictId = made.id;
    _entries.reset();
    run();
}

// Asks for confirmation under the name of the selected dictionary, then deletes it and shows the
// default one. The source remains the user terms.
QCoro::Task<void> KoreanCorrectionPanel::deleteTermDict() {
    QPointer<KoreanCorrectionPanel> self(this);
    QString name = builtinTermDictLabel(QStringLiteral("default"));
    for (const UserTermDict& d : _dicts)
        if (d.id == _dictId) name = d.name;
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("kDeleteDictDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(name);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(kPanelText("rdDeleteTermDictConfirm"), dialog));
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(kPanelText("commonCancel"), QDialogButtonBox::RejectRole);
    QPushButton* del = buttons->addButton(kPanelText("commonDelete"), QDialogButtonBox::AcceptRole);
    del->setStyleSheet(QStringLiteral("QPushButton { background: #C62828; color: white; border-radius: 6px; padding: 4px 12px; }"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto done = AwaitedResult::create();
    connect(dialog, &QDialog::finished, dialog, [done](int code) { done->complete(QVariant(code == QDialog::Accepted)); });
    dialog->open();
    const QVariant answer = co_await AwaitedResult::Awaiter{done.get()};
    if (!self || !answer.toBool()) co_return;
    const QString lang = language();
    deleteUserTermDict(lang, _dictId);
    loadTermDicts();
    // Set explicitly, because loadTermDicts changes the selection only if the old id has
    // disappeared from the list.
    _dictId = QStringLiteral("default");
    _entries.reset();
    run();
}

// Changes the preferred width only; the callback tells the owner to lay the panel out again.
void KoreanCorrectionPanel::dragGrip(double dx) {
    _width = draggedWidth(_width, dx);
    if (onWidthChanged) onWidthChanged();
}

// Rebuilds both boxes from the current state, so the members are the truth and the boxes merely
// show it. _filling stays set throughout to mute their handlers.
void KoreanCorrectionPanel::_refreshSelectors() {
    _filling = true;
    _sourceBox->clear();
    _sourceBox->addItem(kPanelText("wtRewriteDict"), KoreanCorrectionService::sourceRewrite());
    for (const UserTermDict& d : _dicts)
        _sourceBox->addItem(d.id == QLatin1String("default") ? kPanelText("rdSourceUserTerm") : d.name, QStringLiteral("term:") + d.id);
    _sourceBox->addItem(QStringLiteral("+ ") + kPanelText("rdNewTermDict"), QStringLiteral("__new__"));
    const bool term = _source == KoreanCorrectionService::sourceUserTerm();
    // findData returns -1 for a value that is not listed; the first entry is then shown instead of
    // an empty box.
    _sourceBox->setCurrentIndex(std::max(0, _sourceBox->findData(term ? QStringLiteral("term:") + _dictId : _source)));
    _deleteButton->setVisible(term);

    QStringList codes = L10nService::instance().availableLocaleCodes();
    // A current language outside the available ones is added, as otherwise the box would display a
    // different one than the panel uses.
    if (!codes.contains(language())) codes << language();
    std::sort(codes.begin(), codes.end(), [](const QString& a, const QString& b) {
        return QString::localeAwareCompare(localeNativeName(a), localeNativeName(b)) < 0;
    });
    _langBox->clear();
    for (const QString& code : codes) _langBox->addItem(localeFlag(code) + QStringLiteral("  ") + localeNativeName(code), code);
    _langBox->setCurrentIndex(std::max(0, _langBox->findData(language())));
    _filling = false;
}

void KoreanCorrectionPanel::_refreshList() {
    _model->setHits(_hits);
    // Counts rows, not places: one hit found three times adds 1 here and shows its 3 in the detail
    // line.
    _count->setText(QString::number(_hits.size()));
    _hint->setText(_checked ? kPanelText("wepNoCorrections") : kPanelText("wepDetecting"));
    _listStack->setCurrentWidget(_hits.isEmpty() ? static_cast<QWidget*>(_hint) : _list);
}

QRect KoreanCorrectionPanel::convertRect(int row) const {
    return convertIn(_list->visualRect(_model->index(row)));
}
QRect KoreanCorrectionPanel::keepRect(int row) const {
    return keepIn(_list->visualRect(_model->index(row)));
}
// Ends short of the buttons, so a click belongs to one area at most: in a row 300 wide the text
// covers x 0 to 221 and the buttons start at 229.
QRect KoreanCorrectionPanel::textRect(int row) const {
    const QRect r = _list->visualRect(_model->index(row));
    return QRect(r.left(), r.top(), r.width() - kButtonW - 14, r.height());
}

bool KoreanCorrectionPanel::eventFilter(QObject* watched, QEvent* e) {
    // This branch returns before _list is used, which is still null when the constructor installs
    // the filter on the grip.
    if (watched == _grip) {
        if (e->type() == QEvent::Paint) {
            QPainter p(_grip);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 60));
            p.drawRoundedRect(QRectF(kGrip / 2.0 - 1.5, _grip->height() / 2.0 - 16, 3, 32), 1.5, 1.5);
        } else if (e->type() == QEvent::MouseButtonPress) {
            // Global positions are needed because the grip itself moves as the panel is resized,
            // so local ones would shift under the pointer.
            _gripStartX = int(static_cast<QMouseEvent*>(e)->globalPosition().x());
            _gripStartWidth = _width;
            return true;
        } else if (e->type() == QEvent::MouseMove && (static_cast<QMouseEvent*>(e)->buttons() & Qt::LeftButton)) {
            // dx is measured from the press, so the width goes back to its starting value before
            // each step. From 360, dx 150 stops at 260, and returning to dx 50 gives 310; adding
            // to the current width would count the movement repeatedly.
            _width = _gripStartWidth;
            dragGrip(static_cast<QMouseEvent*>(e)->globalPosition().x() - _gripStartX);
            return true;
        }
        return false;
    }
    if (watched == _list->viewport() && e->type() == QEvent::MouseButtonRelease) {
        const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
        const QModelIndex index = _list->indexAt(at);
        if (!index.isValid() || index.row() >= _hits.size()) return false;
        // A copy is taken because converting and keeping both change _hits, which would invalidate
        // a reference into it during the call.
        const CorrectionHit hit = _hits.at(index.row());
        if (convertRect(index.row()).contains(at)) applyHit(hit);
        else if (keepRect(index.row()).contains(at)) keepHit(hit);
        else if (textRect(index.row()).contains(at)) selectHit(hit);
        // A release on a row is consumed even between the areas, where it triggers nothing.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace zelvora
