/*
 * Implements the chat input: a text field that grows with its content, and the frame around it
 * that holds the send or stop button and takes dropped files. Enter in the field and a click on
 * the button both end as signals of the frame, which sends nothing itself. The generating flag
 * decides which signal goes out and whether the field can be edited. Dropped files become text in
 * the field, through the same path that replaces its content and puts the caret at the end.
 */
#include "ui/chat/chat_input_area.h"

#include "services/chat/chat_attachments.h"
#include "services/settings/l10n_service.h"
#include "ui/common/text/composing_highlight_controller.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>

namespace zelvora {

ChatInputEdit::ChatInputEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setAcceptDrops(false); // the area takes drops as attachments
    connect(this, &QPlainTextEdit::textChanged, this, &ChatInputEdit::_fitHeight);
    _fitHeight();
}

void ChatInputEdit::setFontSize(double size) {
    QFont f = font();
    if (f.pointSizeF() == size) return;
    f.setPointSizeF(size);
    setFont(f);
    _fitHeight();
}

void ChatInputEdit::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    // The placeholder is drawn in the viewport's font, which a style sheet above a scroll area
    // keeps from following the field's own.
    if (event->type() == QEvent::FontChange) viewport()->setFont(font());
}

void ChatInputEdit::keyPressEvent(QKeyEvent* event) {
    // Only Shift is tested, so Ctrl+Enter submits too. The early return keeps the line break out
    // of the text; Shift+Enter reaches the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !(event->modifiers() & Qt::ShiftModifier)) {
        emit submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ChatInputEdit::focusInEvent(QFocusEvent* event) {
    // Once set, the flag stays set, and insertAtCursor then trusts the caret's position. Focus
    // given by code, as in setTextAtEnd, counts as well.
    _caretPlaced = true;
    QPlainTextEdit::focusInEvent(event);
}

void ChatInputEdit::mousePressEvent(QMouseEvent* event) {
    _caretPlaced = true;
    QPlainTextEdit::mousePressEvent(event);
}

void ChatInputEdit::_fitHeight() {
    const int lineHeight = fontMetrics().lineSpacing();
    int lines = 0;
    // Counts lines as wrapped on screen, not paragraphs: one paragraph wrapped to three lines plus
    // an empty one gives 4. A block not laid out yet counts as one.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    // Ten lines still give the height of six, and the rest is reached by scrolling.
    lines = std::clamp(lines, 1, 6);
    const int frame = int(document()->documentMargin() * 2) + frameWidth() * 2 + 4;
    setFixedHeight(lines * lineHeight + frame);
}

ChatInputArea::ChatInputArea(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("chatInputArea"));
    setAcceptDrops(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 10);
    _edit = new ChatInputEdit(this);
    _edit->setPlaceholderText(L10nService::instance().tr(QStringLiteral("aiChatInputHint")));
    (new ComposingHighlightController(this))->attach(_edit);
    row->addWidget(_edit, 1);
    _button = new QPushButton(this);
    _button->setFixedSize(40, 36);
    row->addWidget(_button, 0, Qt::AlignBottom);
    // Enter while a reply is generated is dropped, never turned into a stop; only the button
    // stops.
    connect(_edit, &ChatInputEdit::submitted, this, [this] {
        if (!_generating) emit sendRequested();
    });
    connect(_button, &QPushButton::clicked, this, [this] { _generating ? emit stopRequested() : emit sendRequested(); });
    // Both calls set the starting look and use the field and the button, so they come after both
    // exist.
    setGenerating(false);
    _setDragOver(false);
}

void ChatInputArea::setGenerating(bool generating) {
    _generating = generating;
    _edit->setEnabled(!generating);
    _button->setText(generating ? QStringLiteral("■") : QStringLiteral("➤"));
    _button->setStyleSheet(generating ? QStringLiteral("QPushButton { background: #DC2626; color: white; border-radius: 8px; }")
                                      : QStringLiteral("QPushButton { background: #0D47A1; color: white; border-radius: 8px; }"));
}

void ChatInputArea::setTextAtEnd(const QString& text) {
    _edit->setPlainText(text);
    QTextCursor c = _edit->textCursor();
    c.movePosition(QTextCursor::End);
    _edit->setTextCursor(c);
    _edit->setFocus();
}

void ChatInputArea::attachByPaths(const QStringList& paths) {
    if (paths.isEmpty()) return;
    // The whole text is replaced, which also clears the field's undo history.
    setTextAtEnd(ChatAttachments::appended(text(), ChatAttachments::pieces(paths)));
}

void ChatInputArea::insertAtCursor(const QString& text) {
    QTextCursor c = _edit->textCursor();
    // A caret nobody has placed may still stand at position 0, so the text goes to the end instead
    // of before what is there.
    if (!_edit->caretPlaced()) c.movePosition(QTextCursor::End);
    c.insertText(text);
    _edit->setTextCursor(c);
    _edit->setFocus();
}

void ChatInputArea::_setDragOver(bool on) {
    _dragOver = on;
    _edit->setPlaceholderText(L10nService::instance().tr(on ? QStringLiteral("aiChatDropToAttach") : QStringLiteral("aiChatInputHint")));
    setStyleSheet(on ? QStringLiteral("#chatInputArea { background: rgba(13, 71, 161, 20); border: 2px solid #0D47A1; }")
                     : QStringLiteral("#chatInputArea { background: transparent; border: none; }"));
}

void ChatInputArea::dragEnterEvent(QDragEnterEvent* event) {
    // A drag left unaccepted here brings no highlight.
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    _setDragOver(true);
}

void ChatInputArea::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ChatInputArea::dragLeaveEvent(QDragLeaveEvent*) {
    _setDragOver(false);
}

void ChatInputArea::dropEvent(QDropEvent* event) {
    // A drop ends the drag without a leave event, so the highlight has to be cleared here.
    _setDragOver(false);
    QStringList paths;
    // Web links are left out; if no local file remains, attachByPaths returns early and the text
    // stays as it was.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths.append(url.toLocalFile());
    event->acceptProposedAction();
    attachByPaths(paths);
}

} // namespace zelvora
