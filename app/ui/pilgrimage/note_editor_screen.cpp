/*
 * Edits the text of one note as a page on the desk navigator. open() pushes the page and waits;
 * save() pops it with the text, back() and Escape pop it without a value, and open() turns that
 * difference into a text or none. The page stores nothing itself, so keeping the note is up to
 * whoever called open().
 */
#include "ui/pilgrimage/note_editor_screen.h"

#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/pilgrimage/pilgrimage_text.h"
#include "ui/theme/palette.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

// The place is moved into _place first, so the body must read _place and not the emptied
// parameter.
NoteEditorScreen::NoteEditorScreen(HolyPlace place, QString initialText, QWidget* parent)
    : QWidget(parent), _place(std::move(place)) {
    setObjectName(QStringLiteral("noteEditor"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFB, 0xF8, 0xF1));
    setPalette(pal);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 8, 4);
    auto* backButton = new QToolButton(this);
    backButton->setObjectName(QStringLiteral("noteEditorBack"));
    backButton->setAutoRaise(true);
    backButton->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), palette::kBrand, 24));
    connect(backButton, &QToolButton::clicked, this, &NoteEditorScreen::back);
    bar->addWidget(backButton);
    auto* title = pilLabel(_journalKo() ? _place.nameKo : _place.nameEn, this, 1.15, true);
    title->setObjectName(QStringLiteral("noteEditorTitle"));
    title->setWordWrap(false);
    title->setMinimumWidth(0);
    // The title gives up its own width, so a long place name is cut instead of pushing the Save
    // button out of the bar.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(title, 1);
    auto* saveButton = new QPushButton(_t("저장", "Save"), this);
    saveButton->setObjectName(QStringLiteral("noteEditorSave"));
    saveButton->setFlat(true);
    saveButton->setStyleSheet(QStringLiteral("QPushButton { font-weight: bold; color: %1; padding: 6px 12px; }").arg(palette::kBrand.name()));
    connect(saveButton, &QPushButton::clicked, this, &NoteEditorScreen::save);
    bar->addWidget(saveButton);
    col->addLayout(bar);
    _now = pilLabel(nowLine(QDateTime::currentDateTime()), this, 0.85, false, QColor(0x6B, 0x85, 0x90));
    _now->setObjectName(QStringLiteral("noteEditorNow"));
    _now->setContentsMargins(16, 0, 16, 0);
    col->addWidget(_now);
    _edit = new QPlainTextEdit(this);
    _edit->setObjectName(QStringLiteral("noteEditorText"));
    _edit->setFrameShape(QFrame::NoFrame);
    _edit->setPlaceholderText(_t("이곳에서 느낀 것, 기도, 기억하고 싶은 것…", "Reflections, prayers, memories…"));
    QFont f = _edit->font();
    f.setPixelSize(18);
    _edit->setFont(f);
    _edit->setPlainText(initialText);
    // Line height 1.7 of the type.
    QTextBlockFormat block;
    block.setLineHeight(170, QTextBlockFormat::ProportionalHeight);
    QTextCursor cursor(_edit->document());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(block);
    // Typing goes on after the text that is already there.
    _edit->moveCursor(QTextCursor::End);
    _edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; padding: 8px 12px; }"));
    col->addWidget(_edit, 1);
}

// Month and day are not padded but the time is: 5 March 2024 at seven past nine gives "2024. 3. 5.
// 09:07".
QString NoteEditorScreen::nowLine(const QDateTime& at) {
    const QDate d = at.date();
    return QStringLiteral("%1. %2. %3. %4").arg(d.year()).arg(d.month()).arg(d.day()).arg(at.time().toString(QStringLiteral("HH:mm")));
}

// The time is taken again at each show, so it replaces the one set in the constructor; it does not
// tick while the page stays open.
void NoteEditorScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _now->setText(nowLine(QDateTime::currentDateTime()));
    _edit->setFocus();
}

void NoteEditorScreen::save() {
    // An empty note is still a valid QString in the variant, so saving it differs from going back.
    if (DeskNavigator* nav = DeskNavigator::of(this)) nav->pop(QVariant(_edit->toPlainText()));
}

void NoteEditorScreen::back() {
    if (DeskNavigator* nav = DeskNavigator::of(this)) nav->pop();
}

// The text field has the focus, so Escape arrives here only because the field leaves that key
// unhandled and it passes up to the parent.
void NoteEditorScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        back();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// `from` is used only before the wait and may be gone after it. The page is not touched after the
// wait either; only the popped value is read.
QCoro::Task<std::optional<QString>> NoteEditorScreen::open(QWidget* from, HolyPlace place, QString initialText) {
    DeskNavigator* nav = DeskNavigator::of(from);
    if (!nav) co_return std::nullopt;
    auto* page = new NoteEditorScreen(std::move(place), std::move(initialText));
    QCoro::Task<QVariant> closing = nav->push(page);
    const QVariant got = co_await std::move(closing);
    // Anything but a string counts as leaving without saving. A saved empty text passes and comes
    // back as an empty string, not as none.
    if (!got.isValid() || got.typeId() != QMetaType::QString) co_return std::nullopt;
    co_return got.toString();
}

} // namespace zelvora
