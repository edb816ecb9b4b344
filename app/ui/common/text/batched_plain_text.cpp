/*
 * Fills a plain text editor with a long text in time slices, so the event loop can run between
 * them. set() ends a fill still running, inserts a short text directly and otherwise creates a
 * child object of the editor, found again by its object name, whose _next reschedules itself until
 * the text is in. Meanwhile the editor is read-only and without undo, and text() answers from the
 * stored text.
 */
#include "ui/common/text/batched_plain_text.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

namespace zelvora {

namespace {
const char* const kFillName = "zelvoraBatchedFill";
} // namespace

BatchedPlainText* BatchedPlainText::of(const QPlainTextEdit* editor) {
    if (!editor) return nullptr;
    return editor->findChild<BatchedPlainText*>(QLatin1String(kFillName), Qt::FindDirectChildrenOnly);
}

void BatchedPlainText::set(QPlainTextEdit* editor, const QString& text) {
    if (!editor) return;
    if (BatchedPlainText* running = of(editor)) {
        // Finishing first gives the editor back its own read-only and undo settings; otherwise the
        // next fill would record the temporary ones as the originals.
        running->_finish();
        delete running;
    }
    if (text.size() <= kAtOnce) {
        editor->setPlainText(text);
        return;
    }
    new BatchedPlainText(editor, text);
}

QString BatchedPlainText::text(const QPlainTextEdit* editor) {
    if (!editor) return {};
    if (const BatchedPlainText* running = of(editor)) return running->_text;
    return editor->toPlainText();
}

BatchedPlainText::BatchedPlainText(QPlainTextEdit* editor, QString text)
    : QObject(editor), _editor(editor), _text(std::move(text)) {
    setObjectName(QLatin1String(kFillName));
    _wasReadOnly = editor->isReadOnly();
    _hadUndo = editor->document()->isUndoRedoEnabled();
    editor->setPlainText(QString());
    editor->setReadOnly(true);
    editor->document()->setUndoRedoEnabled(false);
    QTimer::singleShot(0, this, &BatchedPlainText::_next);
}

void BatchedPlainText::_next() {
    QElapsedTimer clock;
    clock.start();
    QTextCursor cursor(_editor->document());
    cursor.movePosition(QTextCursor::End);
    // The time is checked after a piece, so each slice makes progress even if one piece takes
    // longer than the slice.
    do {
        qsizetype end = std::min(_text.size(), _at + kPiece);
        if (end < _text.size()) {
            // A piece ends after a line feed, so a "\r\n" pair never falls apart.
            const qsizetype feed = _text.lastIndexOf(QLatin1Char('\n'), end - 1);
            if (feed >= _at) end = feed + 1;
        }
        cursor.insertText(QStringView(_text).mid(_at, end - _at).toString());
        _at = end;
    } while (_at < _text.size() && clock.elapsed() < kSliceMs);
    if (_at < _text.size()) {
        QTimer::singleShot(0, this, &BatchedPlainText::_next);
        return;
    }
    _finish();
    deleteLater();
}

void BatchedPlainText::_finish() {
    if (_at < _text.size()) {
        // Stopped early (a new text came): nothing of the old one stays.
        _editor->setPlainText(QString());
        _at = _text.size();
    }
    // deleteLater leaves the object alive for a while; without its name, of() no longer finds it
    // and text() reads the editor again.
    setObjectName(QString());
    _editor->document()->setUndoRedoEnabled(_hadUndo);
    _editor->setReadOnly(_wasReadOnly);
    QTextCursor start(_editor->document());
    _editor->setTextCursor(start);
    _editor->verticalScrollBar()->setValue(0);
    Q_EMIT filled();
}

} // namespace zelvora
