/*
 * Shows one paragraph's proposal on a research card and carries the user's decision back to the
 * revision store. A change of the overlay leads to a read of the current text, and the end of that
 * read rebuilds the whole body from the row, the text and the busy, editing and hidden flags. A
 * decision button goes through _start, _press and _run, which hold the box busy while the action,
 * the overlay reload and a fresh read take place. The coroutines keep a QPointer to the box and
 * test it after a suspension, because a grid row can be destroyed while they wait. While the user
 * edits, a separate controller marks the added words in the text field.
 */
#include "ui/research/sr_rev_box.h"

#include "ui/research/sr_rev_parts.h"

#include "services/analysis/rev_items.h"
#include "services/analysis/rev_versions.h"
#include "services/library/bilingual_text.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/flow_layout.h"
#include "ui/reader/revision/rev_talk_panel.h"
#include "ui/reader/revision/rev_text_style.h"
#include "ui/reader/revision/revision_record_cell.h"
#include "ui/reader/suggestions/suggestion_chips.h"
#include "ui/selection/editable_text_state.h"
#include "ui/selection/global_selection_menu.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"
#include "util/run_logged.h"

#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// The HTML runs, the diff spans and the edit field's marks share these two colours, so an added
// word looks the same read or edited.
const QColor kInsText(0x15, 0x65, 0xC0);
const QColor kInsGround(0xE3, 0xF2, 0xFD);

// The text is escaped before line breaks become tags; the other way round the tags would be
// escaped too. The three-argument arg() fills its places in one pass, so a "%1" inside the
// proposal stays as typed.
QString spansHtml(const QList<DiffSpan>& spans) {
    QString html;
    for (const DiffSpan& s : spans) {
        QString text = s.text.toHtmlEscaped();
        text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        if (s.op == DiffOp::ins)
            html += QStringLiteral("<span style=\"font-weight:700;color:%1;background-color:%2\">%3</span>")
                        .arg(kInsText.name(), kInsGround.name(), text);
        else
            html += text;
    }
    return html;
}

} // namespace

// An open row wins at once. Otherwise the first accepted row in the overlay's order is taken, so
// that order decides which one counts as the latest. A paragraph without rows gives an empty list
// and thus nullopt.
std::optional<RevRow> srRevShown(qint64 paragraphId) {
    if (auto open = revisionOverlay().openOf(paragraphId)) return open;
    for (const RevRow& row : revisionOverlay().byPara().value(paragraphId))
        if (row.status == u"accepted") return row;
    return std::nullopt;
}

// The field must already hold its text: the first remark() here draws marks for it, and later ones
// follow textChanged. Setting extra selections does not alter the text, so remark() does not
// trigger itself.
RevBlueController::RevBlueController(QTextEdit* field, QString reference, QObject* parent)
    : ComposingHighlightController(parent), _field(field), _reference(std::move(reference)) {
    attach(field);
    QObject::connect(field, &QTextEdit::textChanged, this, [this] { remark(); });
    remark();
}

// The filter sees the event before the field does. At the start of a composition the marks are
// cleared at once; at its end the committed text is not yet in the document, so the redraw is
// queued until the field has handled the event. Events that do not change the composing state
// leave the marks alone.
bool RevBlueController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::InputMethod) {
        const bool composing = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        if (composing != _composing) {
            _composing = composing;
            // A commit without text change still ends the composition: draw the marks again.
            if (!composing) QMetaObject::invokeMethod(this, [this] { remark(); }, Qt::QueuedConnection);
            else remark();
        }
    }
    return ComposingHighlightController::eventFilter(watched, event);
}

// Removed segments are skipped, so the plain and added ones put together should spell the field's
// text, and the length of joined is the position of the next run. With "a " plain, "big " added
// and "cat" plain, the mark is (2, 4). Lengths count UTF-16 units, as QTextCursor positions do.
void RevBlueController::remark() {
    if (!_field) return;
    _marks.clear();
    QList<QTextEdit::ExtraSelection> selections;
    if (!_composing) {
        const QString text = _field->toPlainText();
        QString joined;
        for (const DiffSeg& seg : wordDiff(_reference, text)) {
            if (seg.op == DiffOp::del) continue;
            if (seg.op == DiffOp::ins) _marks.append({int(joined.size()), int(seg.text.size())});
            joined += seg.text;
        }
        // Runs that do not spell the text are never drawn over it.
        if (joined != text) _marks.clear();
        QTextCharFormat mark;
        mark.setFontWeight(QFont::Bold);
        mark.setForeground(kInsText);
        mark.setBackground(kInsGround);
        for (const auto& [start, length] : std::as_const(_marks)) {
            QTextEdit::ExtraSelection s;
            s.cursor = QTextCursor(_field->document());
            s.cursor.setPosition(start);
            s.cursor.setPosition(start + length, QTextCursor::KeepAnchor);
            s.format = mark;
            selections.append(s);
        }
    }
    // The call replaces the field's whole list of extra selections. The empty list passed during a
    // composition is what takes the old marks away.
    _field->setExtraSelections(selections);
}

SrRevBox::SrRevBox(qint64 paragraphId, double fontSize, std::function<void()> onChange, QWidget* parent)
    : QFrame(parent), _pid(paragraphId), _size(fontSize), _onChange(std::move(onChange)) {
    setObjectName(QStringLiteral("srRevBox"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    // A change of the overlay may come with a new current text, so the text is read again first
    // and the redraw follows from that read.
    connect(&revisionOverlay(), &RevisionOverlay::changed, this, [this] { _ch(); });
    // The current text is mostly read at once, and the read draws the box: drawing it before as
    // well made every new grid row build its box twice.
    runLogged(QStringLiteral("srRevBox.load"), _loadCur());
    // A read that had to wait leaves no body yet, so the box is drawn now with an empty current
    // text and again when the read ends. A read that finished at once has already emitted
    // loaded(), before a caller could connect to it.
    if (!_body) _rebuild();
}

// The controller is created without a parent, so the box has to delete it. The field it watches is
// still alive here, since child widgets go later, in the base destructor.
SrRevBox::~SrRevBox() {
    delete _ctl;
}

// Unlike the HTML path, which looks at the operation alone, the spans carry colour, ground and
// weight for a caller that draws them directly.
QList<DiffSpan> SrRevBox::_blue(const QString& reference, const QString& proposal) {
    QList<DiffSpan> out;
    for (const DiffSeg& seg : wordDiff(reference, proposal)) {
        if (seg.op == DiffOp::del) continue;
        DiffSpan span;
        span.op = seg.op;
        span.text = seg.text;
        if (seg.op == DiffOp::ins) {
            span.color = kInsText;
            span.background = kInsGround;
            span.weight = QFont::Bold;
        }
        out.append(span);
    }
    return out;
}

// An open row is normally compared with the current text. If that text has moved away from the
// row's base, the base is used, so that changes made by others are not marked as the proposal's.
// An accepted row is compared with its base, and with the current text when the base is empty.
// Without a row the result is empty.
QString SrRevBox::reference() const {
    const std::optional<RevRow> row = srRevShown(_pid);
    if (!row) return QString();
    if (row->open()) return revBaseChanged(row->base, _cur) ? row->base : _cur;
    return row->base.isEmpty() ? _cur : row->base;
}

void SrRevBox::_ch() {
    runLogged(QStringLiteral("srRevBox.load"), _loadCur());
}

// Each call takes the next ticket. If reads 1 and 2 overlap and read 1 ends last, 1 no longer
// equals _loads and its text is dropped without a redraw or a signal. A failed read throws to the
// caller and leaves _cur as it was.
QCoro::Task<> SrRevBox::_loadCur() {
    const QPointer<SrRevBox> self(this);
    const quint64 ticket = ++_loads;
    QCoro::Task<QString> reading = revCurrentOf(_pid);
    const QString cur = co_await reading;
    if (!self) co_return;
    // Reads are not serialised; the last one started wins.
    if (ticket != _loads) co_return;
    // The text is stored before the redraw because reference() and the base check in _rebuild()
    // both read it.
    _cur = cur;
    _rebuild();
    emit loaded();
}

// The enabled state is fixed when the button is made, which is why _run() rebuilds the body each
// time the busy flag flips. The handler tests the flag once more at the click.
QPushButton* SrRevBox::_btn(const QString& id, const QString& label, const QColor& colour, std::function<void()> onPress) {
    auto* b = new SrRevButton(label, colour);
    b->setObjectName(id);
    b->setEnabled(!_busy);
    connect(b, &QPushButton::clicked, this, [this, onPress = std::move(onPress)] {
        if (!_busy) onPress();
    });
    return b;
}

void SrRevBox::paintEvent(QPaintEvent* event) {
    if (!_look) return QFrame::paintEvent(event);
    QPainter shown(this);
    // Every frame of a grid's scroll repaints the box: its outline is drawn once per size.
    const auto [line, ground] = *_look;
    // Both colours are part of the key, so a box that goes from open to accepted at the same size
    // is drawn anew. The half-pixel inset puts the one-pixel pen on pixel centres.
    _kept.draw(shown, size(), devicePixelRatioF(), std::pair{line.rgba(), ground.rgba()}, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(line, 1));
        p.setBrush(ground);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    });
}

// The order is busy, action, overlay reload, read of the current text, callback. An exception from
// a step skips the later ones and reaches _press().
QCoro::Task<> SrRevBox::_run(std::function<QCoro::Task<>()> action) {
    const QPointer<SrRevBox> self(this);
    _busy = true;
    _rebuild();
    // The destructor ends the busy state on every way out, an exception and an early return
    // included. It runs after the page's callback, so the callback still finds busy() true and
    // actionEnded() comes last.
    struct Unbusy {
        QPointer<SrRevBox> box;
        ~Unbusy() {
            if (!box) return;
            box->_busy = false;
            box->_rebuild();
            emit box->actionEnded();
        }
    } unbusy{self};
    // The action is a by-value parameter and so lives in this coroutine's frame. That matters
    // because a lambda coroutine reads its captures from the closure after a suspension; a closure
    // destroyed earlier would leave them dangling.
    QCoro::Task<> acting = action();
    co_await acting;
    // The overlay belongs to the whole application, so it is reloaded even if the box went away
    // during the action. The test of self comes after it, before the box's own steps.
    QCoro::Task<> reloading = revReloadAll();
    co_await reloading;
    if (!self) co_return;
    QCoro::Task<> loading = _loadCur();
    co_await loading;
    if (!self) co_return;
    if (_onChange) _onChange();
}

// Being static, it reaches the box through the pointer alone. Editing ends after success only:
// when the action throws, _editing stays true and the typed text remains in the field for another
// try.
QCoro::Task<> SrRevBox::_press(QPointer<SrRevBox> self, std::function<QCoro::Task<>()> action, bool endEditing) {
    try {
        QCoro::Task<> running = self->_run(std::move(action));
        co_await running;
        if (self && endEditing) {
            self->_editing = false;
            self->_rebuild();
        }
    } catch (const std::exception& e) {
        // The reason goes to the page's bar; the overlay stays as it was.
        debugLog("SRB", QStringLiteral("decision failed: pid=%1 error=%2").arg(self ? self->_pid : 0).arg(QString::fromUtf8(e.what())));
        if (self) SnackBarHost::showError(self, e);
    }
}

// The task is dropped on purpose: a QCoro task starts at once and runs on without its handle.
// Nobody awaits it, so _press() has to catch the errors itself.
void SrRevBox::_start(std::function<QCoro::Task<>()> action, bool endEditing) {
    if (_busy) return;
    _press(QPointer<SrRevBox>(this), std::move(action), endEditing);
}

// The controller is made after the text is set and keeps its own copy of reference(), so the marks
// stay relative to the text as it was when editing began. _editing must be true before _rebuild(),
// which would otherwise schedule the new field for deletion. Focus is set last, once the field
// sits in the body.
void SrRevBox::_edit(const RevRow& row) {
    delete _ctl;
    _ctl = nullptr;
    if (_field) _field->deleteLater();
    _field = new QTextEdit;
    _field->setObjectName(QStringLiteral("srRevEdit"));
    _field->setAcceptRichText(false);
    revBlueStyle(_size).applyTo(_field);
    _field->setPlainText(row.text);
    _field->setMinimumHeight(int(_size * 4));
    _ctl = new RevBlueController(_field, reference());
    _editing = true;
    _rebuild();
    _field->setFocus();
}

void SrRevBox::_rebuild() {
    // The edit field outlives a redraw while editing: it holds what the user typed. Once the
    // editing has ended nothing takes it back, so it goes with its controller.
    if (_field) _field->setParent(nullptr);
    // deleteLater() leaves _field set until the event loop gets to it, so the display branch below
    // tests _editing and _ctl as well as the pointer.
    if (_field && !_editing) {
        delete _ctl;
        _ctl = nullptr;
        _field->deleteLater();
    }
    // The old body may hold the button being pressed: it goes once the press is over.
    if (_body) {
        _body->hide();
        _body->setParent(nullptr);
        _body->deleteLater();
        _body = nullptr;
    }
    _body = new QWidget(this);
    _column->addWidget(_body);
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(_size * 0.3));
    const std::optional<RevRow> row = srRevShown(_pid);
    // With nothing to show, the box shrinks to zero height but keeps an empty body, which also
    // tells the constructor that a rebuild has happened.
    if (!row || _hidden) {
        _look.reset();
        _column->setContentsMargins(0, 0, 0, 0);
        setFrameShape(QFrame::NoFrame);
        setFixedHeight(0);
        update();
        return;
    }
    // Undoes setFixedHeight(0), which had set both the minimum and the maximum; resetting one of
    // them would still hold the box shut.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    const bool open = row->open();
    const bool baseChanged = open && revBaseChanged(row->base, _cur);
    const QColor tint = open ? palette::kPurple800 : palette::kGreen800;
    // Drawn by the box itself: a style sheet here would style every widget inside it, at a cost
    // in each new grid row.
    _look = std::pair{tint, open ? QColor(0xF9, 0xF5, 0xFC) : QColor(0xF4, 0xFA, 0xF4)};
    // One pixel on each side keeps the body off the outline that paintEvent() draws.
    _column->setContentsMargins(1, 1, 1, 1);
    update();
    column->setContentsMargins(int(_size * 0.5), int(_size * 0.4), int(_size * 0.5), int(_size * 0.4));

    auto* header = new QHBoxLayout;
    header->setSpacing(int(_size * 0.3));
    // An open row names its author, with the raw author value when the name is empty, and the
    // creation time. An accepted one names who decided and when.
    const QString who = open ? (row->authorName.isEmpty() ? row->author : row->authorName) : row->decidedName;
    const QString caption = (open ? koOrE("수정 수락", "Edit & accept") : koOrE("수락됨", "Accepted")) +
                            QStringLiteral(" \u00B7 ") + who + QStringLiteral(" \u00B7 ") +
                            _when(open ? row->createdAt : row->decidedAt);
    header->addWidget(new SrRevHead(*row, caption, tint, _size), 1);
    header->addWidget(revCellTalkButton(this, _pid, _size * 0.95));
    column->addLayout(header);

    if (baseChanged) {
        auto* warn = new RevWrapLabel(koOrE("\u26A0 기준 바뀜 \u2014 그사이 최종본이 바뀜 \u00B7 고쳐서 수락으로 합치기",
                                      "Base changed \u2014 use Edit & accept"));
        warn->setObjectName(QStringLiteral("srRevBaseChanged"));
        warn->setTextFormat(Qt::PlainText);
        warn->setWordWrap(true);
        QFont bold = srRevSized(warn->font(), _size * 0.72);
        bold.setBold(true);
        warn->setFont(bold);
        QPalette ink = warn->palette();
        ink.setColor(QPalette::WindowText, palette::kRed800);
        warn->setPalette(ink);
        column->addWidget(warn);
    }

    const RevTextStyle style = revBlueStyle(_size);
    if (_editing && _ctl && _field) {
        column->addWidget(_field);
    } else {
        auto* text = new RevWrapLabel(style.html(spansHtml(_blue(reference(), row->text))));
        text->setObjectName(QStringLiteral("srRevText"));
        text->setTextFormat(Qt::RichText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setContextMenuPolicy(Qt::CustomContextMenu);
        const qint64 pid = _pid;
        // The label is the connection's context and the id is captured by value, so the handler
        // ends with the label at the next rebuild and does not need the box.
        connect(text, &QWidget::customContextMenuRequested, text, [text, pid](const QPoint&) {
            GlobalSelectionMenuOptions options;
            options.talkPid = pid;
            buildGlobalSelectionMenu(text, EditableTextState::of(text), options);
        });
        column->addWidget(text);
    }

    auto* buttons = new QWidget;
    auto* flow = new FlowLayout(buttons, int(_size * 0.4), int(_size * 0.3));
    flow->setContentsMargins(0, 0, 0, 0);
    const qint64 pid = _pid;
    if (open && !_editing) {
        // The row is copied into the closure because the local one ends with this rebuild. The
        // action reads the current text anew instead of using _cur, which may be older than the
        // press.
        QPushButton* accept = _btn(QStringLiteral("srRevAccept"), koOrE("수락", "Accept"), palette::kGreen800, [this, r = *row, pid] {
            _start([r, pid]() -> QCoro::Task<> {
                QCoro::Task<QString> reading = revCurrentOf(pid);
                const QString cur = co_await reading;
                QCoro::Task<> accepting = revAccept(pid, r, cur);
                co_await accepting;
            });
        });
        // Replaces the state set by _btn(): a proposal whose base has changed cannot be accepted
        // as it stands, while the edit button stays available for merging by hand.
        accept->setEnabled(!_busy && !baseChanged);
        flow->addWidget(accept);
        flow->addWidget(_btn(QStringLiteral("srRevEditAccept"), koOrE("고쳐서 수락", "Edit & accept"), palette::kBlue800,
                             [this, r = *row] { _edit(r); }));
        flow->addWidget(_btn(QStringLiteral("srRevReject"), koOrE("거절", "Reject"), palette::kRed800, [this, r = *row, pid] {
            _start([r, pid]() -> QCoro::Task<> {
                QCoro::Task<> deciding = revDecide(r, pid);
                co_await deciding;
            });
        }));
        flow->addWidget(_btn(QStringLiteral("srRevLater"), koOrE("나중에", "Later"), palette::kGrey600, [this] {
            _hidden = true;
            _rebuild();
        }));
    } else if (open) {
        flow->addWidget(_btn(QStringLiteral("srRevSaveAccept"), koOrE("저장하고 수락", "Save & accept"), palette::kBlue800,
                             [this, r = *row, pid] {
                                 // The edited text is copied at the press, so the coroutine does
                                 // not depend on a field that may be gone when it resumes. The
                                 // final true lets _press() close the editor after success.
                                 const QString edited = _field ? _field->toPlainText() : r.text;
                                 _start(
                                     [r, pid, edited]() -> QCoro::Task<> {
                                         QCoro::Task<QString> reading = revCurrentOf(pid);
                                         const QString cur = co_await reading;
                                         QCoro::Task<> accepting = revAccept(pid, r, cur, edited);
                                         co_await accepting;
                                     },
                                     true);
                             }));
        // Clearing the flag first makes the rebuild drop the field with its text and its
        // controller; the row itself stays open.
        flow->addWidget(_btn(QStringLiteral("srRevCancel"), koOrE("취소", "Cancel"), palette::kGrey600, [this] {
            _editing = false;
            _rebuild();
        }));
    } else if (revisionOverlay().canUndo(_pid)) {
        flow->addWidget(_btn(QStringLiteral("srRevUndo"), koOrE("되돌리기", "Undo"), palette::kPurple800, [this, pid] {
            _start([pid]() -> QCoro::Task<> {
                QCoro::Task<bool> undoing = revUndoCell(pid);
                co_await undoing;
            });
        }));
    }
    if (flow->count() > 0) column->addWidget(buttons);
    else delete buttons;
}

} // namespace zelvora
