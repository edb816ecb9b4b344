/*
 * Edits one open story: a fixed column of text fields, and under it strips of pictures, videos,
 * books, people and places built anew from the story. The fields are bound both ways to the page
 * state's text controllers, while a strip change goes straight into the story, is saved and asks
 * the page for a rebuild. The body field cuts long lines into several document blocks and marks
 * the joins, so whatever reads or deletes its text must go by those marks. Names found in the body
 * are offered as chips, and typing can refresh that part without touching the other strips.
 */
#include "ui/research/board/views/rs_story_editor.h"

#include "services/research/board/card_pictures.h"
#include "services/research/board/research_books.h"
#include "services/research/board/rs_name_finder.h"
#include "services/research/board/translit_names.h"
#include "services/settings/l10n_service.h"
#include "ui/common/flow_layout.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/board/cards/card_picture_view.h"
#include "ui/research/board/cards/rs_year_guess_row.h"
#include "ui/research/board/cards/rs_tag_dialogs.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/page/research_pickers.h"
#include "ui/research/board/views/rs_story_ops.h"
#include "ui/research/board/page/rs_page_host.h"
#include "ui/theme/palette.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace zelvora {
namespace {

// Plain text format is set because these labels can show text that looks like markup, which a
// QLabel would otherwise detect and render.
QLabel* edText(const QString& text, QWidget* parent, const QString& name) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

// A strip change goes into the story at once, then the store saves and the page follows.
void edChanged(TavirResearchPageState* st) {
    // The task handle is dropped, so the rebuild below does not wait for the save to end. The
    // caller must have changed the story before calling this.
    auto saving = researchStore().save();
    Q_UNUSED(saving);
    if (st) st->rebuild();
}

// The action widget may be null. When given, the row's layout takes it over as a child of the
// head, so it goes away with the head whatever parent it was made with.
QWidget* _sectionHead(const QString& icon, const QString& title, QWidget* action, QWidget* parent, const QString& name) {
    auto* head = new QWidget(parent);
    head->setObjectName(name);
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 10, 0, 2);
    auto* i = new QLabel(head);
    i->setPixmap(IconPainter::pixmap(IconFamily::line, icon, QColor(0x4A, 0x14, 0x8C), 16));
    row->addWidget(i);
    auto* t = edText(title, head, name + QStringLiteral("Title"));
    t->setStyleSheet(QStringLiteral("font-weight:700"));
    row->addWidget(t);
    if (action) row->addWidget(action);
    row->addStretch(1);
    return head;
}

// The text without the delete mark stays readable in the "label" property. Either callback may be
// empty; without a remove callback a press on the mark counts as an ordinary press.
QToolButton* edChip(const QString& text, QWidget* parent, const QString& name, std::function<void()> press, std::function<void()> remove) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text + QStringLiteral("  ✕"));
    b->setCursor(Qt::PointingHandCursor);
    b->setProperty("label", text);
    // The last characters are the delete mark: a press there removes, elsewhere the chip acts.
    QObject::connect(b, &QToolButton::clicked, b, [b, press, remove] {
        // The pointer's position decides between the two. On a chip 120 wide the limit is 98: x =
        // 99 removes, x = 98 runs the press callback.
        const QPoint at = b->mapFromGlobal(QCursor::pos());
        if (remove && at.x() > b->width() - 22) remove();
        else if (press) press();
    });
    // Gives the removal a named action of its own, which does not depend on where the pointer
    // stands.
    auto* del = new QAction(b);
    del->setObjectName(name + QStringLiteral("Remove"));
    QObject::connect(del, &QAction::triggered, b, [remove] {
        if (remove) remove();
    });
    b->addAction(del);
    return b;
}

} // namespace

// Joins the name and its English form with a middle dot. A name without an entry, or with an empty
// one, comes back unchanged.
QString _withEn(const QString& name) {
    const QString en = TranslitNames::enOf().value(name);
    return en.isEmpty() ? name : name + QStringLiteral(" · ") + en;
}

// Returns at most 14 listed names that occur in the body and are not yet among the story's people
// or places. They come in the order of the name list, not in the order of the text.
QStringList rsStSuggestions(const QString& body, const ResearchStory& story) {
    TranslitNames::ensure();
    QStringList out;
    // Blank ends do not count; the body is not copied to learn so.
    qsizetype from = 0, to = body.size();
    while (from < to && body.at(from).isSpace()) ++from;
    while (to > from && body.at(to - 1).isSpace()) --to;
    // Fewer than two characters between the blank ends cannot hold a usable name, since names
    // shorter than two are skipped below. This also leaves before any finder is made.
    if (to - from < 2) return out;
    // The body is read once for every listed name; the finder is made again when the list changed.
    static std::optional<RsNameFinder> finder;
    // The finder outlives the call, so typing pays for building it again only when the name list
    // differs from the one it was made with.
    if (!finder || finder->names() != TranslitNames::ko()) finder.emplace(TranslitNames::ko());
    const std::vector<bool> contained = finder->contained(body);
    // The names are taken from the finder and not from the live list, because the flags in
    // contained are matched to them by index.
    const QStringList& names = finder->names();
    // A story may list thousands: the lists are looked up as a set once a name is found.
    std::optional<QSet<QString>> listed;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        if (name.size() < 2 || !contained[std::size_t(i)]) continue;
        if (!listed) {
            // Once filled, the set serves the rest of this call; a body in which no name is found
            // does not build it.
            listed.emplace(story.people.cbegin(), story.people.cend());
            for (const QString& p : story.places) listed->insert(p);
        }
        if (listed->contains(name)) continue;
        out.append(name);
        if (out.size() == 14) break;
    }
    return out;
}

// Returns true only when the list has changed, which tells the caller whether a save is due. Blank
// ends are cut before the comparison: " a.mp4 " is stored as "a.mp4", and adding "a.mp4" after it
// returns false.
bool rsStAddVideo(ResearchStory& story, const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || story.videos.contains(t)) return false;
    story.videos.append(t);
    return true;
}

// The story comes in by value, so the coroutine's own share keeps it alive while the dialog is
// open, even if the page has moved on to another story.
QCoro::Task<> _addVideoDialog(TavirResearchPageState* st, std::shared_ptr<ResearchStory> story) {
    if (!st || !st->mounted() || !st->page() || !story) co_return;
    // The page state can be destroyed while the dialog is open. The raw pointer serves up to the
    // wait; after it the code goes through this guard.
    QPointer<TavirResearchPageState> guard(st);
    L10nService& l = l10n();
    QVBoxLayout* column = nullptr;
    QWidget* box = rsDialogBox(QStringLiteral("rsStVideoDialog"), l.tr(QStringLiteral("rsAddVideo")), column, 420 + 40);
    auto* field = new QLineEdit(box);
    field->setObjectName(QStringLiteral("rsStVideoField"));
    field->setFixedWidth(420);
    field->setPlaceholderText(l.tr(QStringLiteral("rsVideoHint")));
    column->addWidget(field);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(l.tr(QStringLiteral("commonCancel")), box);
    cancel->setObjectName(QStringLiteral("rsStVideoCancel"));
    cancel->setFlat(true);
    auto* add = new QPushButton(l.tr(QStringLiteral("aiChatAddSnippet")), box);
    add->setObjectName(QStringLiteral("rsStVideoAdd"));
    add->setStyleSheet(QStringLiteral("QPushButton{background:#4A148C;color:white;border:none;border-radius:6px;padding:6px 14px}"));
    row->addWidget(cancel);
    row->addWidget(add);
    column->addLayout(row);
    // No default button: Enter in the field must not close the dialog.
    add->setAutoDefault(false);
    cancel->setAutoDefault(false);
    // Cancel finishes with a bool and Add with a string. The type of the result is what tells them
    // apart after the wait, so a new way to close the dialog must not hand over a string unless it
    // means to add.
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, false); });
    QObject::connect(add, &QPushButton::clicked, box, [box, field] { ModalOverlay::finishFrom(box, field->text()); });
    // The box is not on screen yet at this point, so the focus is set from the event loop, after
    // it has been opened. With the field as context the call is dropped if the field is gone by
    // then.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    auto opened = ModalOverlay::open(st->page(), box);
    const QVariant result = co_await std::move(opened);
    // Adding an empty field passes this test, as an empty string is still a string; rsStAddVideo
    // then turns it down and nothing is saved.
    if (result.typeId() != QMetaType::QString || !guard || !guard->mounted()) co_return;
    if (!rsStAddVideo(*story, result.toString())) co_return;
    auto saving = researchStore().save();
    Q_UNUSED(saving);
    if (guard && guard->mounted()) guard->rebuild();
}

// Sorts a copy, so the order stored in the story stays as it was. By tag, the rank comes first and
// the name settles equal ranks: with B at rank 0 and A at rank 1 the result is B, A, while by name
// it is A, B.
QStringList rsStSortedPeople(const QStringList& people, bool byTag) {
    QStringList out = people;
    std::stable_sort(out.begin(), out.end(), [byTag](const QString& a, const QString& b) {
        if (byTag) {
            const int ra = rsCovRank(rsCovTagOf(a)), rb = rsCovRank(rsCovTagOf(b));
            if (ra != rb) return ra < rb;
        }
        return a < b;
    });
    return out;
}

// An empty result means the tag has no letter; _strips then shows the person as a plain chip
// without colour or label.
QString rsStCovLetter(const QString& tag) {
    const bool ko = l10n().uiLanguage() == u"ko";
    if (tag == QLatin1String(kRsCovFaithful)) return ko ? QStringLiteral("충") : QStringLiteral("F");
    if (tag == QLatin1String(kRsCovBreaker)) return ko ? QStringLiteral("파") : QStringLiteral("B");
    return {};
}

namespace {
// A block that goes on the line before it: no line break between them.
constexpr int kStSoftBreak = QTextFormat::UserProperty + 1;

// Pass the result to every insertBlock call. Without a format of its own a new block takes over
// that of the block it is split from, the soft mark included, and a real line break would vanish
// from the body.
QTextBlockFormat stBlock(bool soft) {
    QTextBlockFormat f;
    if (soft) f.setProperty(kStSoftBreak, true);
    return f;
}
// A block without the property reads as false, so an unmarked block counts as a real line.
bool stSoft(const QTextBlock& b) {
    return b.blockFormat().boolProperty(kStSoftBreak);
}
} // namespace

RsStBodyField::RsStBodyField(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

// Gives the offsets at which a line is cut, beginning with 0; an empty line or one of up to kChunk
// characters gives just {0}. Were kChunk 100, a line of 250 without blanks would give 0, 100, 200,
// and with its last blank before 100 at index 89 the first cut would fall at 90. The pieces joined
// together are the line again, blanks included.
QList<qsizetype> RsStBodyField::chunkStarts(QStringView line) {
    QList<qsizetype> starts{0};
    qsizetype at = 0;
    // The strict comparison leaves at least one character beyond the longest possible cut, which
    // keeps the read of line.at(cut) below in range.
    while (line.size() - at > kChunk) {
        qsizetype cut = at + kChunk;
        // Looks back from the limit for a blank, but not past half a chunk, so a piece does not
        // become tiny. The cut comes after the blank, which stays at the end of the earlier piece.
        for (qsizetype i = at + kChunk; i > at + kChunk / 2; --i)
            if (line.at(i - 1).isSpace()) {
                cut = i;
                break;
            }
        // A cut between the two halves of a surrogate pair would leave a broken character in both
        // blocks, so it moves one back.
        if (line.at(cut).isLowSurrogate()) --cut;
        starts.append(cut);
        at = cut;
    }
    return starts;
}

namespace {
// The pair has to be replaced before the single carriage return. The other way round "a\r\nb"
// would become "a\n\nb", with an empty line between.
QString stLineEnds(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}
} // namespace

bool RsStBodyField::holds(const QString& text) const {
    return sameBody(body(), text);
}

// The first argument is expected as body() gives it, with "\n" as line end; the second may have
// other ends. So "a\nb" and "a\r\nb" are the same body, but swapping the arguments would give
// false.
bool RsStBodyField::sameBody(const QString& mine, const QString& text) {
    if (mine == text) return true;
    // Only a text with other line ends can still read the same; a keystroke's text has none.
    const bool otherEnds = text.contains(u'\r') || text.contains(QChar::ParagraphSeparator);
    return otherEnds && mine == stLineEnds(text);
}

// Writes at the cursor and leaves selection and edit block to the caller. The first line joins the
// block the cursor is in and leaves that block's mark alone, so text pasted into a continued line
// stays part of it.
void RsStBodyField::_insert(QTextCursor& c, QStringView raw) const {
    // The document makes a block break of each of these anyway; a CRLF pair is one.
    const QString text = stLineEnds(raw.toString());
    qsizetype from = 0;
    bool firstLine = true;
    // The comparison includes the end, so a closing line break yields its empty last line: "a\n"
    // has size 2, the second round starts at 2 and adds an empty block. Empty text goes through
    // once and adds no block.
    while (from <= text.size()) {
        qsizetype end = text.indexOf(u'\n', from);
        if (end < 0) end = text.size();
        const QStringView line = QStringView(text).mid(from, end - from);
        if (!firstLine) c.insertBlock(stBlock(false));
        const QList<qsizetype> starts = chunkStarts(line);
        for (qsizetype i = 0; i < starts.size(); ++i) {
            if (i > 0) c.insertBlock(stBlock(true));
            const qsizetype stop = i + 1 < starts.size() ? starts[i + 1] : line.size();
            c.insertText(line.mid(starts[i], stop - starts[i]).toString());
        }
        firstLine = false;
        from = end + 1;
    }
}

// Replaces the whole text and puts the caret at the start. Switching undo off also empties its
// history, so undo cannot bring back the text that stood here before.
void RsStBodyField::setBody(const QString& text) {
    QTextDocument* doc = document();
    doc->setUndoRedoEnabled(false);
    QTextCursor c(doc);
    // Grouping the steps keeps listeners from being told of the emptied or half-filled document;
    // they hear of the change once it is complete.
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.removeSelectedText();
    // The block left after the removal may still carry a soft mark from its former text. The first
    // block of a body has to be a real line.
    c.setBlockFormat(stBlock(false));
    _insert(c, text);
    c.endEditBlock();
    doc->setUndoRedoEnabled(true);
    moveCursor(QTextCursor::Start);
}

// The character count includes the separator that ends the last block, hence the minus one. An
// empty document counts 1 and gives an empty string.
QString RsStBodyField::body() const {
    return _between(0, document()->characterCount() - 1);
}

// Reads the text between two document positions, leaving out the soft joins. With the blocks "abc"
// and "de", 1 to 5 gives "bc\nd" when the second is a real line and "bcd" when it is soft.
QString RsStBodyField::_between(int from, int to) const {
    QString out;
    out.reserve(to - from);
    for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        const int start = std::max(from, b.position());
        // A block's length includes its separator, which is not part of its text.
        const int stop = std::min(to, b.position() + b.length() - 1);
        // The break belongs to the range only if the block begins after the range does; a range
        // starting exactly at a block gets no leading line break. One that ends at the start of a
        // real line does keep the break before it.
        if (b.position() > from && !stSoft(b)) out += u'\n';
        if (stop > start) out += QStringView(b.text()).mid(start - b.position(), stop - start);
    }
    return out;
}

void RsStBodyField::keyPressEvent(QKeyEvent* e) {
    QTextCursor c = textCursor();
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // A typed line break is a real one, also inside a block that continues a long line.
        if (isReadOnly()) return;
        // At the end of "abc", followed by a soft "def", this puts an empty real block between
        // them, and the body reads "abc\ndef". The soft block needs no change, as it now continues
        // the new line.
        c.insertBlock(stBlock(false));
        setTextCursor(c);
        ensureCursorVisible();
        return;
    }
    const bool back = e->matches(QKeySequence::Backspace) || (e->key() == Qt::Key_Backspace && e->modifiers() == Qt::NoModifier);
    const bool del = e->matches(QKeySequence::Delete);
    // With a selection the key removes just that, so the base class can handle it even when it
    // spans joins.
    if (!isReadOnly() && !c.hasSelection() && (back || del)) {
        // Across a join of one line's blocks the key removes the character beyond it, not the join.
        const QTextBlock b = c.block();
        // Backspace meets a join when the caret's own block is soft, Delete when the following
        // block is.
        const bool atJoin = back ? (c.atBlockStart() && stSoft(b)) : (c.atBlockEnd() && b.next().isValid() && stSoft(b.next()));
        if (atJoin) {
            c.beginEditBlock();
            // The first deletion takes the join, the second the character the user sees there.
            // With "abc" and a soft "def", Backspace before the d leaves "abdef" in one block. The
            // shared edit block makes both a single undo step.
            if (back) {
                c.deletePreviousChar();
                c.deletePreviousChar();
            } else {
                c.deleteChar();
                c.deleteChar();
            }
            c.endEditBlock();
            setTextCursor(c);
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(e);
}

// Takes plain text alone and sends it through _insert, so a long pasted line is cut into marked
// blocks like one that was loaded. Removing the selection and inserting are undone together.
void RsStBodyField::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText() || isReadOnly()) return;
    QTextCursor c = textCursor();
    c.beginEditBlock();
    c.removeSelectedText();
    _insert(c, source->text());
    c.endEditBlock();
    setTextCursor(c);
    ensureCursorVisible();
}

// The default would turn soft joins into line breaks in the copied text. Going through _between
// yields the same text as body() for that stretch; the caller takes ownership of the returned
// object.
QMimeData* RsStBodyField::createMimeDataFromSelection() const {
    const QTextCursor c = textCursor();
    auto* data = new QMimeData;
    data->setText(_between(c.selectionStart(), c.selectionEnd()));
    return data;
}

// Makes the fields once and ties them to the page state's controllers; the strips come with the
// first refresh(). The page must be given and have its state already, since both are used at once.
RsStoryEditor::RsStoryEditor(RsPageHost* page, QWidget* parent) : QWidget(parent), _page(page) {
    setObjectName(QStringLiteral("rsStEditor"));
    TavirResearchPageState* st = page->state();
    L10nService& l = l10n();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A scroll bar coming and going as the strips are rebuilt would change the body field's width,
    // and the field lays its text out again at every new width.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(16, 12, 16, 16);
    scroll->setWidget(content);
    // Ties a line edit and a controller together both ways. textEdited fires for typing and not
    // for setText, so a value coming from the controller does not echo back to it.
    const auto bind = [](QLineEdit* f, RsTextCtl* ctl) {
        f->setText(ctl->text());
        // Typing rebuilds nothing: the split follows the page's fields on its own (RsStorySplit).
        QObject::connect(f, &QLineEdit::textEdited, ctl, [ctl](const QString& t) { ctl->setText(t); });
        QObject::connect(ctl, &RsTextCtl::textChanged, f, [f](const QString& t) {
            // Without the comparison every typed letter would come back through setText, which
            // moves the caret to the end of the field.
            if (f->text() != t) f->setText(t);
        });
    };
    auto* title = new QLineEdit(content);
    title->setObjectName(QStringLiteral("rsStTitle"));
    title->setPlaceholderText(l.tr(QStringLiteral("rsStoryTitle")));
    title->setStyleSheet(QStringLiteral("font-size:16pt;font-weight:800;border:none;border-bottom:1px solid #CFD8DC"));
    bind(title, st->_stTitleCtl);
    _column->addWidget(title);
    auto* date = new QHBoxLayout;
    QLineEdit* dateFields[3] = {};
    int at = 0;
    // The order year, month, day also fills dateFields, whose first entry is handed to the year
    // guess row below.
    for (const auto& [ctl, name, hint, w] : {std::tuple{st->_stYearCtl, "rsStYear", "rsYear", 92}, std::tuple{st->_stMonCtl, "rsStMon", "rsMonth", 54},
                                             std::tuple{st->_stDayCtl, "rsStDay", "rsDay", 54}}) {
        auto* f = new QLineEdit(content);
        f->setObjectName(QString::fromLatin1(name));
        f->setFixedWidth(w);
        f->setPlaceholderText(l.tr(QString::fromLatin1(hint)));
        bind(f, ctl);
        date->addWidget(f);
        dateFields[at++] = f;
    }
    auto* order = edText(l.tr(QStringLiteral("rsDateOrderHint")), content, QStringLiteral("rsStDateHint"));
    order->setStyleSheet(QStringLiteral("color:%1;font-size:11px").arg(palette::kCoolGrey500.name()));
    date->addWidget(order, 1);
    _column->addLayout(date);
    // Holds the place under the date row; the body it reads is made further down.
    auto* guessSlot = new QVBoxLayout;
    guessSlot->setContentsMargins(0, 0, 0, 0);
    _column->addLayout(guessSlot);
    auto* period = new QLineEdit(content);
    period->setObjectName(QStringLiteral("rsStPeriod"));
    period->setPlaceholderText(l.t(QStringLiteral("rsPhaseHint"), {{QStringLiteral("a0"), QStringLiteral("영웅 1기 · 오케브 (1844–1853)")}}));
    period->setStyleSheet(QStringLiteral("color:#4A148C;border:none;border-bottom:1px solid #CFD8DC"));
    bind(period, st->_stPeriodCtl);
    _column->addWidget(period);
    auto* body = new RsStBodyField(content);
    body->setObjectName(QStringLiteral("rsStBody"));
    body->setPlaceholderText(l.tr(QStringLiteral("rsBodyHint")));
    // Twelve lines at 1.6 times the line spacing, in whole numbers: a spacing of 20 gives 20 * 12
    // * 16 / 10 = 384. Dividing last keeps the fraction from being lost early.
    body->setMinimumHeight(body->fontMetrics().lineSpacing() * 12 * 16 / 10);
    // The text is loaded before textChanged is connected, so the first filling is not taken for an
    // edit.
    body->setBody(st->_stBodyCtl->text());
    QObject::connect(body, &QPlainTextEdit::textChanged, st, [this, st, body] {
        const QString now = body->body();
        // The signal also comes when setBody has just shown the controller's own text. Leaving
        // here ends that round trip, and keeps a stored text with other line ends from being
        // rewritten merely because it was shown.
        if (RsStBodyField::sameBody(now, st->_stBodyCtl->text())) return;
        // While this is set, the handler below leaves before holds() would read the whole document
        // a second time for each keystroke.
        const QScopedValueRollback<bool> writing(_bodyWriting, true);
        st->_stBodyCtl->setText(now);
    });
    // Takes over changes made outside the field. setBody drops the undo history and moves the
    // caret, so it runs only if the text really reads differently.
    QObject::connect(st->_stBodyCtl, &RsTextCtl::textChanged, body, [this, body](const QString& t) {
        if (!_bodyWriting && !body->holds(t)) body->setBody(t);
    });
    body->installEventFilter(this);
    _column->addWidget(body);
    // Writing to the controllers is enough here, as bind carries the values on to the three date
    // fields.
    guessSlot->addWidget(rsYearGuessRow(dateFields[0], {title, body}, [st](const RsYearGuess& g) {
        st->_stYearCtl->setText(g.year);
        st->_stMonCtl->setText(g.month);
        st->_stDayCtl->setText(g.day);
        st->rebuild();
    }, content));
    // Leaving the body saves the open story quietly.
    QObject::connect(qApp, &QApplication::focusChanged, body, [st, body](QWidget* old, QWidget*) {
        // The old widget is null when nothing had the focus before. isAncestorOf is false for the
        // body itself, so that case is tested separately from its child widgets.
        if (old == body || (old && body->isAncestorOf(old))) _saveOpenStory(st, false);
    });
}

// Builds the new strips from the story, which must not be null, and puts them in the old ones'
// place in the column. The first call also adds the stretch that keeps the content at the top.
void RsStoryEditor::refresh(const std::shared_ptr<ResearchStory>& story) {
    QWidget* strips = _strips(story);
    if (_stripsW) {
        // replaceWidget hands back the layout item of the old strips, which is then the caller's
        // to delete; the widget itself is not deleted with it.
        delete _column->replaceWidget(_stripsW, strips);
        // Deletion is put off because a click on a button inside the old strips can be what led
        // here, and that button must outlive its own signal.
        _stripsW->deleteLater();
    } else {
        _column->addWidget(strips);
        _column->addStretch(1);
    }
    _stripsW = strips;
}

// Searches the controller's text and touches only the suggestion part. Does nothing before the
// first refresh. An unchanged result leaves the chips alone, so a menu open on one of them is not
// torn down by typing.
void RsStoryEditor::followBody(const std::shared_ptr<ResearchStory>& story) {
    if (!_suggestW || !story) return;
    const QStringList found = rsStSuggestions(_page->state()->_stBodyCtl->text(), *story);
    if (found != _suggested) _fillSuggestions(story, found);
}

// Refills the box _strips has made and remembers the list for followBody to compare with. An empty
// list hides the box.
void RsStoryEditor::_fillSuggestions(const std::shared_ptr<ResearchStory>& story, const QStringList& found) {
    QWidget* box = _suggestW;
    // The cast relies on _strips giving this box a QVBoxLayout; changing the layout there means
    // changing it here.
    auto* col = static_cast<QVBoxLayout*>(box->layout());
    // Direct children are the head and the chip row; the chips and their menus go with the row.
    // They are hidden at once because deleteLater leaves them in place until the event loop runs.
    for (QWidget* old : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        col->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    _suggested = found;
    box->setVisible(!found.isEmpty());
    if (found.isEmpty()) return;
    L10nService& l = l10n();
    TavirResearchPageState* st = _page->state();
    const QString head = l.uiLanguage() == u"ko" ? QStringLiteral("본문에서 찾은 이름 ") + QString::number(found.size())
                                                 : l.tF(QStringLiteral("Names found in the text {0}"), {qlonglong(found.size())});
    col->addWidget(_sectionHead(QStringLiteral("lightbulb"), head, nullptr, box, QStringLiteral("rsStSuggestHead")));
    auto* row = new QWidget(box);
    auto* flow = new FlowLayout(row, 6, 6);
    for (const QString& name : found) {
        auto* b = new QToolButton(row);
        b->setObjectName(QStringLiteral("rsStSuggestion"));
        b->setText(QStringLiteral("+ ") + name);
        b->setProperty("name", name);
        b->setToolTip(l.tr(QStringLiteral("rsWhereTo")));
        b->setPopupMode(QToolButton::InstantPopup);
        b->setStyleSheet(QStringLiteral("QToolButton{background:#FFF8E1;border:1px solid #FFB300;border-radius:11px;color:#E65100;"
                                        "font-weight:600;padding:2px 8px}"));
        auto* menu = new QMenu(b);
        QAction* asPerson = menu->addAction(l.tr(QStringLiteral("rsAsPerson")));
        asPerson->setObjectName(QStringLiteral("rsStAsPerson"));
        QAction* asPlace = menu->addAction(l.tr(QStringLiteral("rsAsPlace")));
        asPlace->setObjectName(QStringLiteral("rsStAsPlace"));
        // No check for duplicates is made on adding, since rsStSuggestions has already left out
        // the names the story lists. The captured share keeps the story alive as long as the
        // connection.
        connect(asPerson, &QAction::triggered, box, [st, story, name] {
            story->people.append(name);
            edChanged(st);
        });
        connect(asPlace, &QAction::triggered, box, [st, story, name] {
            story->places.append(name);
            edChanged(st);
        });
        b->setMenu(menu);
        flow->addWidget(b);
    }
    col->addWidget(row);
}

// Builds the strips from the story as it stands. Handlers take their own share of the story and
// change it before calling edChanged, so they do not edit the widgets: the rebuild shows the
// result. The box has no parent until refresh() puts it into the column.
QWidget* RsStoryEditor::_strips(const std::shared_ptr<ResearchStory>& story) {
    L10nService& l = l10n();
    TavirResearchPageState* st = _page->state();
    RsPageRef self(_page);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("rsStStrips"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    const bool ko = l.uiLanguage() == u"ko";
    // Korean text simply ends in the number, other languages fill {0} of a translated pattern:
    // three pictures give "그림 3" or, in English, "Images 3".
    const auto counted = [ko, &l](const char* k, const char* e, qsizetype n) {
        return ko ? QString::fromUtf8(k) + QString::number(n) : l.tF(QString::fromLatin1(e), {qlonglong(n)});
    };

    // Names found in the body: a part of its own, which typing builds again alone. Hidden while
    // empty, it takes no room and no spacing in the column.
    auto* suggest = new QWidget(box);
    suggest->setObjectName(QStringLiteral("rsStSuggest"));
    auto* suggestCol = new QVBoxLayout(suggest);
    suggestCol->setContentsMargins(0, 0, 0, 0);
    // The same spacing as the outer column makes the nested head and chips sit as if they were
    // placed in it directly.
    suggestCol->setSpacing(col->spacing());
    col->addWidget(suggest);
    // Must be set before the next line, because _fillSuggestions works on this member and would
    // otherwise fill the box of the old strips, or none.
    _suggestW = suggest;
    _fillSuggestions(story, rsStSuggestions(st->_stBodyCtl->text(), *story));

    // Images.
    col->addWidget(_sectionHead(QStringLiteral("photo_library"), counted("그림 ", "Images {0}", story->images.size()), nullptr, box,
                                QStringLiteral("rsStImagesHead")));
    if (story->images.isEmpty()) {
        auto* h = edText(l.tr(QStringLiteral("rsImageDropHint")), box, QStringLiteral("rsStImagesHint"));
        h->setStyleSheet(QStringLiteral("color:%1").arg(palette::kCoolGrey500.name()));
        col->addWidget(h);
    } else {
        auto* row = new QWidget(box);
        auto* flow = new FlowLayout(row, 6, 6);
        for (qsizetype i = 0; i < story->images.size(); ++i) {
            auto* cell = new QWidget(row);
            cell->setFixedSize(116, 82);
            cell->setObjectName(QStringLiteral("rsStThumb"));
            rsFitImage(rsResolveImagePath(story->images[i]), 82, 116, [](QWidget* p) {
                auto* broken = new QLabel(p);
                broken->setObjectName(QStringLiteral("rsStThumbBroken"));
                broken->setAlignment(Qt::AlignCenter);
                broken->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("broken_image"), palette::kCoolGrey500, 22));
                return broken;
            }, cell);
            // Made after the picture, so it is stacked above it. At x = 96 and 18 wide it ends at
            // 114, two short of the cell's right edge.
            auto* x = new QToolButton(cell);
            x->setObjectName(QStringLiteral("rsStThumbRemove"));
            x->setText(QStringLiteral("✕"));
            x->setStyleSheet(QStringLiteral("QToolButton{color:white;background:rgba(0,0,0,0.55);border:none;border-radius:9px}"));
            x->setGeometry(116 - 20, 2, 18, 18);
            // Removes by position, so of two equal pictures the clicked one goes. The bound is
            // tested because the list may have become shorter since these strips were built.
            connect(x, &QToolButton::clicked, box, [st, story, i] {
                if (i < story->images.size()) story->images.removeAt(i);
                edChanged(st);
            });
            flow->addWidget(cell);
        }
        col->addWidget(row);
    }

    // Videos.
    auto* addVideo = new QPushButton(QStringLiteral("+ ") + l.tr(QStringLiteral("rsAddUrlPath")), box);
    addVideo->setObjectName(QStringLiteral("rsStAddVideo"));
    connect(addVideo, &QPushButton::clicked, box, [st, story] {
        auto asking = _addVideoDialog(st, story);
        Q_UNUSED(asking);
    });
    col->addWidget(_sectionHead(QStringLiteral("play_circle"), counted("영상 ", "Videos {0}", story->videos.size()), addVideo, box,
                                QStringLiteral("rsStVideosHead")));
    for (qsizetype i = 0; i < story->videos.size(); ++i) {
        auto* r = new QWidget(box);
        r->setObjectName(QStringLiteral("rsStVideoRow"));
        auto* h = new QHBoxLayout(r);
        h->setContentsMargins(0, 0, 0, 0);
        auto* t = new QLabel(r);
        t->setTextFormat(Qt::PlainText);
        // The limit of 320 pixels applies to the address alone; the mark in front of it comes on
        // top.
        t->setText(QStringLiteral("▶ ") + t->fontMetrics().elidedText(story->videos[i], Qt::ElideRight, 320));
        h->addWidget(t, 1);
        auto* x = new QToolButton(r);
        x->setObjectName(QStringLiteral("rsStVideoRemove"));
        x->setText(QStringLiteral("✕"));
        connect(x, &QToolButton::clicked, box, [st, story, i] {
            if (i < story->videos.size()) story->videos.removeAt(i);
            edChanged(st);
        });
        h->addWidget(x);
        col->addWidget(r);
    }

    // Library books.
    auto* link = new QPushButton(QStringLiteral("+ ") + l.tr(QStringLiteral("rsLinkBook")), box);
    link->setObjectName(QStringLiteral("rsStLinkBook"));
    // The book list is read from the state at the click, not when the strip was built.
    connect(link, &QPushButton::clicked, box, [st, story] {
        auto picking = _pickBookDialog(st, st->_books, story);
        Q_UNUSED(picking);
    });
    col->addWidget(_sectionHead(QStringLiteral("menu_book"), counted("서재 책 링크 ", "Library book links {0}", story->bookIds.size()), link, box,
                                QStringLiteral("rsStBooksHead")));
    if (story->bookIds.isEmpty()) {
        auto* h = edText(l.tr(QStringLiteral("rsLinkBookHint")), box, QStringLiteral("rsStBooksHint"));
        h->setStyleSheet(QStringLiteral("color:%1").arg(palette::kCoolGrey500.name()));
        col->addWidget(h);
    } else {
        auto* row = new QWidget(box);
        auto* flow = new FlowLayout(row, 6, 6);
        for (const qint64 id : story->bookIds)
            flow->addWidget(edChip(_bookLabel(st->_books, id), row, QStringLiteral("rsStBookLink"), [self, id] {
                if (self) _jumpToBook(self, id);
            }, [st, story, id] {
                story->bookIds.removeOne(id);
                edChanged(st);
            }));
        col->addWidget(row);
    }

    // People and places.
    for (const bool people : {true, false}) {
        // This reference serves the building below. The handlers capture the flag and pick the
        // list again from their own share of the story.
        QStringList& list = people ? story->people : story->places;
        const QString label = l.tr(people ? QStringLiteral("rsPeople") : QStringLiteral("rsPlaces"));
        auto* actions = new QWidget(box);
        auto* ar = new QHBoxLayout(actions);
        ar->setContentsMargins(0, 0, 0, 0);
        if (people) {
            auto* sort = new QToolButton(actions);
            sort->setObjectName(QStringLiteral("rsStPeopleSort"));
            sort->setText(st->_tagSortByTag ? QStringLiteral("🏷") : QStringLiteral("A↓"));
            sort->setToolTip(l.tr(st->_tagSortByTag ? QStringLiteral("rsSortTagHint") : QStringLiteral("rsSortNameHint")));
            // Changes how the page shows people and nothing in the story, so there is a rebuild
            // but no save.
            connect(sort, &QToolButton::clicked, box, [st] { st->rebuild([st] { st->_tagSortByTag = !st->_tagSortByTag; }); });
            ar->addWidget(sort);
        }
        auto* pick = new QPushButton(l.tr(QStringLiteral("rsPickFromTranslit")) + QStringLiteral(" ▾"), actions);
        pick->setObjectName(people ? QStringLiteral("rsStPickPeople") : QStringLiteral("rsStPickPlaces"));
        connect(pick, &QPushButton::clicked, box, [st, story, people] {
            auto picking = _pickTranslitDialog(st, story, people);
            Q_UNUSED(picking);
        });
        ar->addWidget(pick);
        col->addWidget(_sectionHead(people ? QStringLiteral("people") : QStringLiteral("map"),
                                    label + QLatin1Char(' ') + QString::number(list.size()), actions, box,
                                    people ? QStringLiteral("rsStPeopleHead") : QStringLiteral("rsStPlacesHead")));
        if (list.isEmpty()) {
            auto* h = edText(l.t(QStringLiteral("rsPickTranslitBody"), {{QStringLiteral("a0"), label}}), box,
                             people ? QStringLiteral("rsStPeopleHint") : QStringLiteral("rsStPlacesHint"));
            h->setStyleSheet(QStringLiteral("color:%1").arg(palette::kCoolGrey500.name()));
            col->addWidget(h);
            continue;
        }
        auto* row = new QWidget(box);
        auto* flow = new FlowLayout(row, 6, 6);
        // The tag switch concerns people; places are sorted by name whatever its state.
        const QStringList sorted = people ? rsStSortedPeople(list, st->_tagSortByTag) : rsStSortedPeople(list, false);
        const QString strip = people ? QStringLiteral("people") : QStringLiteral("places");
        // The limit is kept per story and strip. With 75 names and a limit of 60, the first 60 in
        // sorted order become chips and the last widget of the row is told of 15 more.
        const qsizetype limit = rsStChipLimit(story->id, strip);
        for (const QString& name : sorted.mid(0, limit)) {
            // Removes by name, because the chips follow the sorted order and their index would
            // point to another entry in the stored list.
            const auto remove = [st, story, people, name] {
                (people ? story->people : story->places).removeOne(name);
                edChanged(st);
            };
            QString text = _withEn(name);
            QString css;
            if (people) {
                const QString tag = rsCovTagOf(name);
                const QString letter = rsStCovLetter(tag);
                if (!letter.isEmpty()) {
                    const QColor c = rsCovColor(tag);
                    text = QStringLiteral("(") + letter + QStringLiteral(") ") + text + QStringLiteral(" · ") + l.tr(rsCovLabelKey(tag));
                    // One arg() call fills both places of %1, so text and border share the tag's
                    // colour; the background takes its red, green and blue at low opacity.
                    css = QStringLiteral("QToolButton{color:%1;font-weight:700;background:rgba(%2,%3,%4,0.06);border:1px solid %1;"
                                         "border-radius:11px;padding:2px 8px}")
                              .arg(c.name())
                              .arg(c.red())
                              .arg(c.green())
                              .arg(c.blue());
                }
            } else if (!researchStore().placeMaps.value(name).trimmed().isEmpty()) {
                css = QStringLiteral("QToolButton{color:#1565C0;background:rgba(21,101,192,0.06);border:1px solid #1565C0;border-radius:11px;"
                                     "padding:2px 8px}");
            }
            // A press on a person asks for the tag, a press on a place edits its map. The dialog
            // runs on after the handler returns, as its task handle is dropped.
            auto* chip = edChip(text, row, people ? QStringLiteral("rsStPersonChip") : QStringLiteral("rsStPlaceChip"), [st, name, people] {
                auto asking = people ? _pickCovenantTag(st, name) : _editPlaceMap(st, name);
                Q_UNUSED(asking);
            }, remove);
            // Keeps the bare name, since the chip's text may also carry the tag letter, the
            // English name and the tag label.
            chip->setProperty("name", name);
            if (!css.isEmpty()) chip->setStyleSheet(css);
            flow->addWidget(chip);
        }
        if (sorted.size() > limit) flow->addWidget(rsStMoreChips(st, story->id, strip, sorted.size() - limit, row));
        col->addWidget(row);
    }
    return box;
}

} // namespace zelvora
