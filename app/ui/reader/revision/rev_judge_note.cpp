/*
 * Shows a small card at the tapped point where a note on one item of a row is written, saved or
 * removed. showRevJudgeNote puts the card into an overlay and waits for the overlay's result. The
 * buttons and the key filter on the text field lead either to _store, which saves in a coroutine
 * and then closes, or straight to _close. _close finishes the surrounding overlay, and that ends
 * the wait. A failed save leaves the card open for another try.
 */
#include "ui/reader/revision/rev_judge_note.h"

#include "services/analysis/rev_judge_note_store.h"
#include "services/library/bilingual_text.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "util/debug_log.h"
#include "util/json_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

// A dialog with a clear barrier at the tap: a press outside leaves it open.
class JudgeNoteOverlay : public ModalOverlay {
  public:
    // The tap is kept in global coordinates and mapped when the geometry is asked for, so the card
    // follows the overlay's current position and size.
    JudgeNoteOverlay(QWidget* host, RevJudgeNote* card, QPoint tap) : ModalOverlay(host, card), _tap(tap) {
        setObjectName(QStringLiteral("judge-note"));
        setDismissible(false);
    }
    QRect panelGeometry() const override {
        const QWidget* card = content();
        // The larger of the two hints wins, so the card is not squeezed below its minimum; 200
        // stands in while there is no content.
        const int h = card ? std::max(card->sizeHint().height(), card->minimumSizeHint().height()) : 200;
        const QPoint at = RevJudgeNote::placeFor(mapFromGlobal(_tap), size());
        // The height is cut at the overlay's lower edge. With an overlay 700 high and a tap at y
        // 650, the top is held at 480 and at most 220 remain; max() keeps a negative rest from
        // becoming a height.
        return {at, QSize(RevJudgeNote::kWidth, std::min(h, std::max(0, height() - at.y())))};
    }

  protected:
    // Left empty so that the overlay paints nothing over the page, which stays fully visible
    // around the card.
    void paintEvent(QPaintEvent*) override {}

  private:
    QPoint _tap;
};

} // namespace

RevJudgeNote::RevJudgeNote(RevRow row, int index, QWidget* parent)
    : QFrame(parent), _row(std::move(row)), _index(index) {
    setObjectName(QStringLiteral("revJudgeNote"));
    setFixedWidth(kWidth);
    setStyleSheet(QStringLiteral("#revJudgeNote{background:#FFFDE7;border:1px solid #C62828;border-radius:12px;}"));
    // An index outside the row's items yields an empty object, so the code below can read fields
    // without a range check.
    const nlohmann::ordered_json item =
        index >= 0 && index < _row.items.size() ? _row.items[index] : nlohmann::ordered_json::object();
    const QString note = revJudgeNoteOf(item);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("judgeTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("color:#C62828;font-weight:700;"));
    // Leaves room for two wrapped lines, so long wording cannot push the field and buttons down;
    // at a line spacing of 18 the limit is 38.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
    title->setText(koOrE("번역가 노트", "Translator note") + QStringLiteral(" \u00B7 ") + JsonText::field(item, "old") +
                   QStringLiteral(" \u2192 ") + JsonText::field(item, "new"));
    column->addWidget(title);
    _field = new QPlainTextEdit(this);
    _field->setObjectName(QStringLiteral("judgeField"));
    _field->setPlaceholderText(
        koOrE("판단 이유·메모 (Enter 저장 · Shift+Enter 줄바꿈)", "Reason / memo (Enter to save · Shift+Enter newline)"));
    _field->setPlainText(note);
    const int line = _field->fontMetrics().lineSpacing();
    // The field grows from two to six lines: with a line spacing of 16, from 44 to 108.
    _field->setMinimumHeight(line * 2 + 12);
    _field->setMaximumHeight(line * 6 + 12);
    // The filter sees key presses before the editor does, so Enter can save instead of inserting a
    // line.
    _field->installEventFilter(this);
    column->addWidget(_field);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    // Without a stored note _delete stays null, so users of deleteButton() must check it.
    if (!note.isEmpty()) {
        _delete = new QPushButton(koOrE("지우기", "Delete"), this);
        _delete->setObjectName(QStringLiteral("judgeDelete"));
        connect(_delete, &QPushButton::clicked, this, [this] {
            // Deleting is saving an empty text. The coroutine starts at once and runs on after
            // this local task handle is gone.
            auto task = _store(QString());
            Q_UNUSED(task);
        });
        buttons->addWidget(_delete);
    }
    _cancel = new QPushButton(koOrE("취소", "Cancel"), this);
    _cancel->setObjectName(QStringLiteral("judgeCancel"));
    connect(_cancel, &QPushButton::clicked, this, &RevJudgeNote::_close);
    buttons->addWidget(_cancel);
    _save = new QPushButton(koOrE("저장", "Save"), this);
    _save->setObjectName(QStringLiteral("judgeSave"));
    _save->setStyleSheet(QStringLiteral("QPushButton{background:#C62828;color:white;border-radius:6px;padding:4px 12px;}"));
    connect(_save, &QPushButton::clicked, this, [this] {
        auto task = _store(_field->toPlainText());
        Q_UNUSED(task);
    });
    buttons->addWidget(_save);
    column->addLayout(buttons);
    setFocusProxy(_field);
}

QPoint RevJudgeNote::placeFor(const QPoint& tap, const QSize& screen) {
    // std::clamp is undefined when high is below low, so a screen too small for the card falls
    // back to low. A width of 300 gives high = -48, and x becomes 8.
    const auto keep = [](int v, int low, int high) { return high < low ? low : std::clamp(v, low, high); };
    return {keep(tap.x() - 20, 8, screen.width() - 348), keep(tap.y() + 14, 8, screen.height() - 220)};
}

bool RevJudgeNote::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Enter fails the modifier test and reaches the editor, which inserts the newline.
        // Returning true keeps a plain Enter out of the text.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            auto task = _store(_field->toPlainText());
            Q_UNUSED(task);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            _close();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// `text` is taken by value so that it lives in the coroutine across the wait. The card may be
// deleted meanwhile, so after the wait its members are touched only through the guarded pointer.
// _saving turns away a second Enter or click; it is reset on failure and stays set after success,
// because the card is closing then.
QCoro::Task<> RevJudgeNote::_store(QString text) {
    if (_saving) co_return;
    _saving = true;
    const QPointer<RevJudgeNote> self(this);
    try {
        QCoro::Task<> saving = revSaveJudgeNote(_row.sid, _index, text);
        co_await saving;
    } catch (const std::exception& e) {
        // The window stays open with the text, and says why.
        debugLog("REV", QStringLiteral("judge note not stored: ") + QString::fromUtf8(e.what()));
        if (self) {
            self->_saving = false;
            SnackBarHost::showError(self, e);
        }
        co_return;
    }
    if (self) self->_close();
}

// Cancel, Escape and a finished save all end here. The result is an empty QVariant, which
// showRevJudgeNote does not read.
void RevJudgeNote::_close() {
    ModalOverlay::finishFrom(this, QVariant());
}

QCoro::Task<> showRevJudgeNote(QWidget* context, QPoint globalTap, int index, RevRow row) {
    if (!context) co_return;
    auto* card = new RevJudgeNote(std::move(row), index);
    auto* overlay = new JudgeNoteOverlay(SnackBarHost::surfaceFor(context), card, globalTap);
    card->field()->setFocus();
    QCoro::Task<QVariant> closing = overlay->result();
    co_await closing;
}

} // namespace zelvora
