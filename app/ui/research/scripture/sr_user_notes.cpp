/*
 * Builds the bodies of grid columns 2, 3 and 5 and the dialogs behind their pencils, with the
 * label, layout and button helpers that the links column shares. A builder reads the stores by the
 * cell's paraUid and draws what it finds; a click hands copies of the cell to a coroutine. That
 * coroutine opens a dialog through ModalOverlay, waits for the answer, stops on an invalid
 * QVariant and otherwise writes to the store. It leaves the grid's widgets alone. Column 3 has no
 * dialog: it checks each term pair against the glossary while drawing.
 */
#include "ui/research/scripture/sr_user_notes.h"
#include "ui/research/scripture/sr_label.h"

#include "services/research/cards/sr_card_checks.h"
#include "services/research/cards/sr_gloss.h"
#include "services/research/grid/sr_term_notes.h"
#include "services/research/grid/sr_user_research.h"
#include "services/settings/l10n_service.h"
#include "ui/common/flow_layout.h"
#include "ui/common/plain_label.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/research/scripture/sr_page_state.h"
#include "ui/research/scripture/sr_text.h"
#include "ui/research/scripture/sr_tr.h"
#include "ui/selection/global_selection_menu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

bool notesKo() {
    return L10nService::instance().uiLanguage() == QLatin1String("ko");
}

// Cuts for display only. The dialogs read the full text from the store or the term, so saving
// after an edit doesn't lose what the grid left out.
QString shownPart(const QString& text) {
    return text.size() > kSrShownNoteChars ? text.left(kSrShownNoteChars) + QStringLiteral("…") : text;
}

// A widget of the grid that runs `tap` on a click (a drag to select text inside does not).
template <class Base> class SrTap : public Base {
  public:
    SrTap(std::function<void()> tap, QWidget* parent) : Base(parent), _tap(std::move(tap)) {
        this->setCursor(Qt::PointingHandCursor);
    }

  protected:
    // Qt sends the release to the widget that took the press, even when the pointer has moved
    // away, so the rect test lets a user back out by dragging off before letting go.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && this->rect().contains(e->position().toPoint()) && _tap) _tap();
        Base::mouseReleaseEvent(e);
    }

  private:
    std::function<void()> _tap;
};

// A box whose size hint follows the width of the cell around it. Wrapped labels have no single
// natural height, so the plain hint, made without knowing the real width, could leave the row too
// low or too high.
class SrFitBox : public QWidget {
  public:
    using QWidget::QWidget;
    // In a cell 300 wide with side margins of 8 the hint is 284 wide and as high as the layout
    // needs at 284. Without a parent, a positive width or a layout that trades height for width,
    // the ordinary hint stands.
    QSize sizeHint() const override {
        const QSize base = QWidget::sizeHint();
        const int w = cellWidth();
        if (w <= 0 || !layout() || !layout()->hasHeightForWidth()) return base;
        return {w, heightForWidth(w)};
    }

  protected:
    // Only a change of width asks the outer layout for a new hint. Height follows from width, so
    // reacting to height as well would ask again for the same answer.
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (e->oldSize().width() != e->size().width()) updateGeometry();
    }

  private:
    // Measures the direct parent, less its layout's side margins, so the box has to be a child of
    // the cell itself for the width to be right. Zero means no parent to measure.
    int cellWidth() const {
        const QWidget* cell = parentWidget();
        if (!cell) return 0;
        const QMargins m = cell->layout() ? cell->layout()->contentsMargins() : QMargins();
        return cell->width() - m.left() - m.right();
    }
};

QPushButton* dialogButton(const QString& text, const char* name, QWidget* parent, bool filled = false) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    if (filled) {
        b->setDefault(true);
        b->setStyleSheet(QStringLiteral(
            "QPushButton{background:#00695C;color:white;border-radius:6px;padding:6px 16px;}"));
    }
    return b;
}

// Keeps the field between two heights given in lines. A line spacing of 20 with limits 6 and 16
// gives 132 to 332 pixels; longer text scrolls inside.
QPlainTextEdit* noteField(const QString& text, const QFont& font, int minLines, int maxLines,
                          QWidget* parent) {
    auto* f = new QPlainTextEdit(parent);
    f->setFont(font);
    f->setPlainText(text);
    const int line = QFontMetrics(font).lineSpacing();
    f->setMinimumHeight(line * minLines + 12);
    f->setMaximumHeight(line * maxLines + 12);
    return f;
}


// Makes the parentless content widget that ModalOverlay::open is given, and sets `column` to its
// layout. The extra 40 is the two side margins of 20, so a width of 560 leaves 560 for the fields
// in a box of 600.
QWidget* dialogBox(const char* name, int width, QVBoxLayout*& column) {
    auto* box = new QWidget;
    box->setObjectName(QString::fromLatin1(name));
    box->setFixedWidth(width + 40);
    column = new QVBoxLayout(box);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    return box;
}

// Waits for the next turn of the event loop, as the field is not on screen yet when the dialog is
// being built. With `w` as the timer's context, the call is dropped if the field is destroyed
// first.
void focusLater(QWidget* w) {
    QTimer::singleShot(0, w, [w] { w->setFocus(Qt::OtherFocusReason); });
}

// A term is lit only in the paragraph being flashed and only if the page's flash terms contain it.
// A pid below 1 never matches, even if the page's flash pid holds the same number.
bool flashes(SrPageState* page, qint64 pid, const QString& text) {
    return page && pid >= 1 && page->_flashPid == pid && !text.isEmpty() && page->_flashTerms.contains(text);
}

QLabel* runLabel(SrPageState* page, const QString& text, const QFont& font, unsigned argb, qint64 pid,
                 QWidget* parent) {
    QLabel* l = srPlainLabel(text, font, argb, parent);
    l->setWordWrap(false);
    // The background is added after the label's own style sheet rather than replacing it, so
    // whatever style is already set on the label stays in force.
    if (flashes(page, pid, text))
        l->setStyleSheet(l->styleSheet() +
                         QStringLiteral("background:%1;").arg(page->_flashColor.name(QColor::HexArgb)));
    return l;
}

QFont weighted(QFont f, int weight) {
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Looks for whole Hangul syllables, U+AC00 to U+D7A3. One is enough, so a mixed text counts as
// Korean; separate jamo letters lie outside the range and don't count.
bool holdsHangul(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3) return true;
    return false;
}

} // namespace

// Sets the format to plain before the text, so markup in a note or a term shows as typed instead
// of being rendered. Callers wanting a single line turn wrapping off afterwards.
QLabel* srPlainLabel(const QString& text, const QFont& font, unsigned argb, QWidget* parent) {
    auto* l = new SrLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(font);
    l->setWordWrap(true);
    // Only the red, green and blue of `argb` are used: the ink is opaque whatever alpha the caller
    // passes.
    l->setInk(QColor::fromRgb(QColor::fromRgba(argb).rgb()));
    return l;
}

QWidget* srFitBox(QWidget* parent) {
    return new SrFitBox(parent);
}

QLabel* srTapLabel(std::function<void()> tap, QWidget* parent) {
    return new SrTap<QLabel>(std::move(tap), parent);
}

// Builds the button row shared by the dialogs. Cancel ends the dialog with an invalid QVariant,
// which callers test with isValid(). `answer` runs only when Save is clicked, so it reads the
// fields as they are then. The stretch comes first, which lets callers insert a further button at
// index 0 and have it at the left.
QHBoxLayout* srCancelSave(QWidget* content, const QString& prefix, std::function<QVariant()> answer) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // The pointer from qPrintable lasts only to the end of this statement; that is enough because
    // dialogButton copies the name into a QString.
    QPushButton* cancel =
        dialogButton(srTr("commonCancel"), qPrintable(prefix + QStringLiteral("Cancel")), content);
    QPushButton* save =
        dialogButton(srTr("commonSave"), qPrintable(prefix + QStringLiteral("Save")), content, true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    QObject::connect(cancel, &QPushButton::clicked, content,
                     [content] { ModalOverlay::finishFrom(content, QVariant()); });
    QObject::connect(save, &QPushButton::clicked, content,
                     [content, answer = std::move(answer)] { ModalOverlay::finishFrom(content, answer()); });
    return buttons;
}

// Gives null for a null page or when the state object is not a widget. The dialog coroutines take
// null as a sign to return before building anything.
QWidget* srPageWidget(SrPageState* page) {
    return page ? qobject_cast<QWidget*>(page->stateObject()) : nullptr;
}

// ---- Column 5 ----------------------------------------------------------------------------------

QWidget* srMeaning(SrPageState* page, const SrCell& cell, QWidget* parent) {
    // The column stacks the given meanings above the user's own note. The English meaning shows in
    // each interface language, the Korean one only in the Korean interface, and an empty meaning
    // leaves no box behind.
    const bool ko = notesKo();
    QWidget* box = srFitBox(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    if (!cell.meaningEn.isEmpty()) {
        QLabel* en = srPlainLabel(cell.meaningEn, srEnFont(12.5), 0xFF263238, box);
        en->setTextInteractionFlags(Qt::TextSelectableByMouse);
        useGlobalSelectionMenu(en);
        col->addWidget(srTextBox(en, 0xFFF7F9FC, {}, box));
    }
    if (ko && !cell.meaningKo.isEmpty()) {
        QLabel* k = srPlainLabel(cell.meaningKo, srKoFont(12.5), 0xFF263238, box);
        k->setTextInteractionFlags(Qt::TextSelectableByMouse);
        useGlobalSelectionMenu(k);
        col->addWidget(srTextBox(k, 0xFFFCFAF5, {}, box));
    }
    col->addSpacing(6);

    auto* mine = new QFrame(box);
    mine->setObjectName(QStringLiteral("srMyResearch"));
    // The style names this one frame, as the labels inside are QFrames as well and would otherwise
    // take on the border and background.
    mine->setStyleSheet(QStringLiteral(
        "QFrame#srMyResearch{background:#FFF8E1;border:1px solid #FFE082;border-radius:8px;}"));
    // Only the head is a row: a wrapped text beside a button would be measured too short.
    auto* inner = new QVBoxLayout(mine);
    inner->setContentsMargins(10, 6, 6, 8);
    inner->setSpacing(2);
    auto* head = new QHBoxLayout;
    QFont title;
    title.setPixelSize(11);
    title.setWeight(QFont::ExtraBold);
    QLabel* titleLabel =
        srPlainLabel(L10nService::instance().tE(QStringLiteral("My Research")), title, 0xFF8D6E00, mine);
    titleLabel->setWordWrap(false);
    head->addWidget(titleLabel, 1);
    auto* edit = new QToolButton(mine);
    edit->setObjectName(QStringLiteral("srUserNoteEdit:") + cell.paraUid);
    edit->setAutoRaise(true);
    edit->setText(QStringLiteral("✎"));
    edit->setStyleSheet(QStringLiteral("color:#8D6E00;font-size:18px;"));
    edit->setToolTip(srTr("srUserNoteEdit"));
    head->addWidget(edit, 0, Qt::AlignTop);
    inner->addLayout(head);
    // An empty note means none is kept, and the placeholder takes its place. The placeholder isn't
    // selectable, unlike a real note.
    const QString note = SrUserResearch::of(cell.paraUid);
    if (note.isEmpty()) {
        QLabel* ph = srPlainLabel(srTr("srUserNotePlaceholder"), srEnFont(11.5), 0xFF6B7C85, mine);
        ph->setObjectName(QStringLiteral("srUserNotePlaceholder"));
        inner->addWidget(ph);
    } else {
        QLabel* n = srPlainLabel(shownPart(note), ko ? srKoFont(12.5) : srEnFont(12.5), 0xFF263238, mine);
        n->setObjectName(QStringLiteral("srUserNote"));
        n->setTextInteractionFlags(Qt::TextSelectableByMouse);
        useGlobalSelectionMenu(n);
        inner->addWidget(n);
    }
    // The cell is copied into the lambda because the reference ends with this call. The page
    // widget is looked up at the click, not now.
    QObject::connect(edit, &QToolButton::clicked, mine,
                     [page, cell] { srEditUser(srPageWidget(page), cell); });
    col->addWidget(mine);
    return box;
}

// The cell comes by value since it is needed again after the wait, when the caller's copy may be
// gone. The field is filled from the store, so it holds the whole note even where the grid shows a
// cut one.
QCoro::Task<> srEditUser(QWidget* context, SrCell cell) {
    if (!context) co_return;
    const bool ko = notesKo();
    QVBoxLayout* column = nullptr;
    QWidget* content = dialogBox("srUserNoteDialog", 560, column);
    column->addWidget(
        plainHeading(L10nService::instance().tF(QStringLiteral("My Research · {0}"), {cell.num}), content));
    QPlainTextEdit* field =
        noteField(SrUserResearch::of(cell.paraUid), ko ? srKoFont(14) : srEnFont(14), 6, 16, content);
    field->setObjectName(QStringLiteral("srUserNoteField"));
    field->setPlaceholderText(srTr("srUserNoteHint"));
    column->addWidget(field);
    column->addLayout(srCancelSave(content, QStringLiteral("srUserNote"),
                                   [field] { return QVariant(field->toPlainText()); }));
    focusLater(field);
    QCoro::Task<QVariant> shown = ModalOverlay::open(context, content);
    const QVariant answer = co_await shown;
    // Only Cancel's invalid answer stops here. An emptied field is a valid, empty string, so
    // clearing the note does reach the store. The text goes on as typed, without trimming.
    if (!answer.isValid()) co_return;
    QCoro::Task<> stored = SrUserResearch::set(cell.paraUid, answer.toString());
    co_await stored;
}

// ---- Column 2 ----------------------------------------------------------------------------------

QWidget* srKwNotes(SrPageState* page, const SrCell& cell, const QString& scope, QWidget* parent) {
    Q_UNUSED(scope);
    const bool ko = notesKo();
    const QStringList kinds = SrGloss::kinds();
    QWidget* box = srFitBox(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    for (const SrTerm& term : cell.terms) {
        // A user's note replaces the term's own explanation in both languages together. If it
        // holds English text and an empty Korean one, no Korean line is shown, even where
        // term.noteKo has text.
        const std::optional<SrTermNote> note = SrTermNotes::of(cell.paraUid, term.en);
        const QString exEn = note ? note->en : term.noteEn;
        const QString exKo = note ? note->ko : term.noteKo;
        // The whole block of a term is the click target for its dialog, which is why the
        // explanation labels below aren't made selectable as those of column 5 are.
        auto* block =
            new SrTap<QWidget>([page, cell, term] { srEditNote(srPageWidget(page), cell, term); }, box);
        block->setObjectName(QStringLiteral("srTermBlock:") + SrTermNotes::_k(cell.paraUid, term.en));
        auto* b = new QVBoxLayout(block);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(2);
        auto* lineBox = new QWidget(block);
        auto* line = new FlowLayout(lineBox, 6, 2);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(
            runLabel(page, term.en, weighted(srEnFont(12.5), 700), 0xFF00695C, cell.pid, lineBox));
        if (ko && !term.ko.isEmpty())
            line->addWidget(
                runLabel(page, term.ko, weighted(srKoFont(12.5), 700), 0xFF5B6B8C, cell.pid, lineBox));
        // The pencil's shape and colour tell whether the user has a note of their own for this
        // term in this paragraph.
        QLabel* pencil = srPlainLabel(note ? QStringLiteral("✎") : QStringLiteral("✐"), srEnFont(12),
                                      note ? 0xFF8D6E00 : 0xFFB0BEC5, lineBox);
        pencil->setWordWrap(false);
        line->addWidget(pencil);
        if (note) {
            QLabel* edited =
                srPlainLabel(srTr("srTermNoteEdited"), weighted(srEnFont(10), 700), 0xFF8D6E00, lineBox);
            edited->setObjectName(QStringLiteral("srTermNoteEdited"));
            edited->setWordWrap(false);
            line->addWidget(edited);
        }
        // Tags need the Korean interface and a loaded set of glossary kinds. The old-spelling tag
        // is for a rendering the glossary accepts, as a proper name or single entry, but which the
        // cell's Korean text doesn't contain. The review tag is for a mismatch on other entries. A
        // mismatch on a proper name or single entry gets no tag here; srTermLine swaps the word in
        // column 3 instead.
        if (ko && !kinds.isEmpty()) {
            const SrGlossResult r = SrGloss::check(term.en, term.ko);
            QString tag;
            unsigned argb = 0;
            if (!term.ko.isEmpty() && !cell.ko.contains(term.ko) && r.state == SrGlossState::ok && r.hit &&
                (r.hit->kind == QLatin1String("proper") || srGlossSingle(*r.hit))) {
                tag = srTr("srTermOldSpelling");
                argb = 0xFF6D4C41;
            } else if (r.state == SrGlossState::mismatch && r.hit && r.hit->kind != QLatin1String("proper") &&
                       !srGlossSingle(*r.hit)) {
                tag = srTr("srTermNeedsReview");
                argb = 0xFFAD1457;
            }
            if (!tag.isEmpty()) {
                auto* chip = new SrChip(tag, QColor::fromRgba(argb), QColor::fromRgba(argb).lighter(190),
                                        QColor::fromRgba(argb), 6, srKoFont(10), lineBox);
                chip->setObjectName(QStringLiteral("srTermTag"));
                line->addWidget(chip);
            }
        }
        b->addWidget(lineBox);
        if (!exEn.isEmpty()) b->addWidget(srPlainLabel(shownPart(exEn), srEnFont(11.5), 0xFF6B7C85, block));
        if (ko && !exKo.isEmpty())
            b->addWidget(srPlainLabel(shownPart(exKo), srKoFont(11.5), 0xFF6B7C85, block));
        col->addWidget(block);
    }
    // Said once below the terms, not per term, and in each interface language, though the tags it
    // concerns appear only in the Korean one.
    if (kinds.isEmpty()) {
        QLabel* off =
            srPlainLabel(QStringLiteral("ⓘ ") + srTr("srGlossCheckOff"), srEnFont(10.5), 0xFF9EA7AD, box);
        off->setObjectName(QStringLiteral("srGlossCheckOff"));
        const QString code = L10nService::instance().uiLanguage();
        off->setToolTip(
            ko ? QStringLiteral("설정 › 분야 용어집에 이 화면 언어(") + code +
                     QStringLiteral(")의 용어집이 있어야 확인·추가할 수 있습니다")
               : L10nService::instance().tF(
                     QStringLiteral(
                         "A glossary for this UI language ({0}) is needed in Settings › Domain glossaries"),
                     {code}));
        col->addWidget(off);
    }
    return box;
}

// The note is keyed by the paragraph's uid and the English term, so the same term in another
// paragraph has its own note. Both arguments are copies, since they are used again after the
// dialog has closed.
QCoro::Task<> srEditNote(QWidget* context, SrCell cell, SrTerm term) {
    if (!context) co_return;
    const bool ko = notesKo();
    const std::optional<SrTermNote> note = SrTermNotes::of(cell.paraUid, term.en);
    QVBoxLayout* column = nullptr;
    QWidget* content = dialogBox("srTermNoteDialog", 520, column);
    column->addWidget(
        plainHeading(term.ko.isEmpty() ? term.en : term.en + QStringLiteral(" · ") + term.ko, content));
    column->addWidget(srPlainLabel(srTr("srTermNoteHelp"), srEnFont(12), 0xFF6B7C85, content));
    column->addWidget(srPlainLabel(L10nService::instance().tE(QStringLiteral("English")), srEnFont(11),
                                   0xFF6B7C85, content));
    QPlainTextEdit* enField = noteField(note ? note->en : term.noteEn, srEnFont(14), 2, 6, content);
    enField->setObjectName(QStringLiteral("srTermNoteEn"));
    column->addWidget(enField);
    QPlainTextEdit* koField = noteField(note ? note->ko : term.noteKo, srKoFont(14), 2, 6, content);
    koField->setObjectName(QStringLiteral("srTermNoteKo"));
    if (ko) {
        column->addWidget(srPlainLabel(srTr("srTermNoteKorean"), srKoFont(11), 0xFF6B7C85, content));
        column->addWidget(koField);
    } else {
        koField->hide();
    }
    // Shows the term's own explanation under the fields, so the user can compare while a note of
    // theirs fills the fields. It is left out if both languages are empty.
    if (!term.noteEn.isEmpty() || !term.noteKo.isEmpty()) {
        column->addWidget(
            srPlainLabel(srTr("srTermNoteOriginal"), weighted(srEnFont(11), 700), 0xFF6B7C85, content));
        QLabel* dbEn = srPlainLabel(shownPart(term.noteEn), srEnFont(12), 0xFF6B7C85, content);
        dbEn->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(dbEn);
        if (ko) {
            QLabel* dbKo = srPlainLabel(shownPart(term.noteKo), srKoFont(12), 0xFF6B7C85, content);
            dbKo->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(dbKo);
        }
    }
    // Outside the Korean UI the hidden Korean field carries its first text back unchanged.
    QHBoxLayout* buttons = srCancelSave(content, QStringLiteral("srTermNote"), [enField, koField] {
        return QVariant(QStringList{enField->toPlainText(), koField->toPlainText()});
    });
    if (note) {
        QPushButton* revert = dialogButton(srTr("srTermNoteRevert"), "srTermNoteRevert", content);
        buttons->insertWidget(0, revert);
        QObject::connect(revert, &QPushButton::clicked, content, [content] {
            // Two empty strings travel the same way as a saved answer and end in a store call with
            // both texts empty. Clearing both fields by hand and saving comes to the same.
            ModalOverlay::finishFrom(content, QStringList{QString(), QString()});
        });
    }
    column->addLayout(buttons);
    QCoro::Task<QVariant> shown = ModalOverlay::open(context, content);
    const QVariant answer = co_await shown;
    if (!answer.isValid()) co_return;
    const QStringList texts = answer.toStringList();
    // Both sides of the comparison are trimmed: a field reading "grace" equals an explanation
    // stored as "grace " and so doesn't become a note. Both languages must match for that.
    const QString en2 = texts.value(0).trimmed(), ko2 = texts.value(1).trimmed();
    // A note equal to the database's explanation is not kept.
    const bool same = en2 == term.noteEn.trimmed() && ko2 == term.noteKo.trimmed();
    QCoro::Task<> stored = same ? SrTermNotes::set(cell.paraUid, term.en, QString(), QString())
                                : SrTermNotes::set(cell.paraUid, term.en, en2, ko2);
    co_await stored;
}

// ---- Column 3 ----------------------------------------------------------------------------------

QList<std::pair<QString, QString>> srTermPairs(const QString& termMap) {
    QList<std::pair<QString, QString>> out;
    for (const QString& raw : termMap.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        const qsizetype arrow = line.indexOf(QStringLiteral("→"));
        if (arrow < 0) {
            out.append({line, QString()});
            continue;
        }
        // The split is at the first arrow, which is one QChar long, so "a → b → c" gives "a" and
        // "b → c".
        QString left = line.left(arrow).trimmed(), right = line.mid(arrow + 1).trimmed();
        if (holdsHangul(left) && !holdsHangul(right)) std::swap(left, right);
        out.append({left, right});
    }
    return out;
}

QWidget* srTerms(SrPageState* page, const QString& termMap, qint64 pid, QWidget* parent) {
    const QList<std::pair<QString, QString>> pairs = srTermPairs(termMap);
    if (pairs.isEmpty()) return srPlainLabel(QStringLiteral("—"), srEnFont(12), 0xFF6B7C85, parent);
    const bool ko = notesKo();
    QWidget* box = srFitBox(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    for (const auto& [en, k] : pairs) {
        // Outside the Korean interface only the first part of a pair is shown, without a glossary
        // check.
        if (ko)
            col->addWidget(srTermLine(page, en, k, pid, box));
        else
            col->addWidget(runLabel(page, en, weighted(srEnFont(12), 600), 0xFF263238, pid, box));
    }
    return box;
}

// Draws one pair and settles which Korean word to show. It stays as given unless the glossary
// reports a mismatch with a usable first rendering. Then a proper name or single entry is replaced
// by that rendering, in green with ↺, and other entries keep the given word with the rendering
// added as a proposal after an arrow.
QWidget* srTermLine(SrPageState* page, const QString& en, const QString& ko, qint64 pid, QWidget* parent) {
    QString shown = ko;
    bool replaced = false;
    QString proposal;
    if (!ko.isEmpty()) {
        const SrGlossResult r = SrGloss::check(en, ko);
        // Say the pair has word A and the entry's first rendering is B: a single entry shows B
        // with A in the tooltip, others show A followed by "→ B". A blank first rendering changes
        // nothing.
        if (r.state == SrGlossState::mismatch && r.hit && !r.hit->first().trimmed().isEmpty()) {
            if (r.hit->kind == QLatin1String("proper") || srGlossSingle(*r.hit)) {
                shown = r.hit->first().trimmed();
                replaced = true;
            } else {
                proposal = r.hit->first().trimmed();
            }
        }
    }
    const auto run = [page, pid](const QString& text, const QString& style, bool flash) {
        const QString bg = flash && page
                               ? QStringLiteral("background:%1;").arg(page->_flashColor.name(QColor::HexArgb))
                               : QString();
        // Terms are escaped because the label is rich text. The three values go in through one
        // arg() call, which fills the places in a single pass, so a "%1" inside a term isn't taken
        // for a place to fill.
        return QStringLiteral("<span style='%1%2'>%3</span>").arg(style, bg, text.toHtmlEscaped());
    };
    QString html = run(en, QStringLiteral("font-weight:600;"), flashes(page, pid, en));
    if (!shown.isEmpty()) {
        const QString style =
            replaced ? QStringLiteral("color:#2E7D32;font-weight:700;") : QStringLiteral("color:#5B6B8C;");
        // The flash is tested on both the given word and the shown one, since after a replacement
        // the page's flash terms may hold either.
        html += QStringLiteral("&nbsp;&nbsp;") +
                run(shown, style, flashes(page, pid, ko) || flashes(page, pid, shown));
    }
    if (replaced) html += QStringLiteral("<span style='color:#2E7D32;font-size:11px;'> ↺</span>");
    if (!proposal.isEmpty())
        html += QStringLiteral("<span style='color:#AD1457;font-size:10.5px;'>&nbsp;&nbsp;→ %1</span>")
                    .arg(proposal.toHtmlEscaped());
    auto* l = new SrLabel(parent);
    l->setObjectName(QStringLiteral("srTermLine"));
    l->setTextFormat(Qt::RichText);
    l->setText(html);
    l->setFont(srEnFont(12));
    l->setWordWrap(true);
    if (replaced)
        // Rich on purpose, with the text escaped: a plain tooltip holding markup would be read as rich.
        l->setToolTip(QStringLiteral("<p>") +
                      L10nService::instance()
                          .t(QStringLiteral("srTermReplaced"), {{QStringLiteral("ko"), ko}})
                          .toHtmlEscaped() +
                      QStringLiteral("</p>"));
    else if (!proposal.isEmpty())
        l->setToolTip(srTr("srTermDiffers"));
    return l;
}

} // namespace zelvora
