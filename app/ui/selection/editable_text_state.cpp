/*
 * Gives one interface to the text, selection and position of four kinds of Qt text widget. Nothing
 * is cached: each call looks at the widget again and picks its branch with qobject_cast, which
 * yields null for a null widget, so a missing widget falls through to the default answer. The
 * offsets from the selection functions index into what text() returns.
 */
#include "ui/selection/editable_text_state.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <algorithm>

namespace zelvora {

// The only kinds accepted are those the other methods have branches for; subclasses pass too. Null
// gives nullopt.
std::optional<EditableTextState> EditableTextState::of(QWidget* widget) {
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
        qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QLabel*>(widget)) {
        return EditableTextState(widget);
    }
    return std::nullopt;
}

QString EditableTextState::text() const {
    QWidget* w = _widget.data();
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
    if (auto* edit = qobject_cast<QTextEdit*>(w)) return edit->toPlainText();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return plain->toPlainText();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        // AutoText labels are judged by content, as QLabel itself does. Markup is then stripped,
        // so "<b>Hi</b>" reads as "Hi", the text the user sees.
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
    }
    return {};
}

// The end is exclusive, and {-1, -1} means no selection.
std::pair<int, int> EditableTextState::_selection() const {
    QWidget* w = _widget.data();
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        if (!line->hasSelectedText()) return {-1, -1};
        return {line->selectionStart(), line->selectionEnd()};
    }
    QTextCursor cursor;
    if (auto* edit = qobject_cast<QTextEdit*>(w))
        cursor = edit->textCursor();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        cursor = plain->textCursor();
    else if (auto* label = qobject_cast<QLabel*>(w)) {
        if (!label->hasSelectedText()) return {-1, -1};
        const int start = label->selectionStart();
        // QLabel reports no end, so it is worked out: start 4 with 3 selected characters gives {4,
        // 7}.
        return {start, start + int(label->selectedText().size())};
    } else {
        return {-1, -1};
    }
    if (!cursor.hasSelection()) return {-1, -1};
    return {cursor.selectionStart(), cursor.selectionEnd()};
}

int EditableTextState::selectionStart() const {
    return _selection().first;
}

int EditableTextState::selectionEnd() const {
    return _selection().second;
}

QString EditableTextState::selectedText() const {
    const auto [start, end] = _selection();
    if (start < 0 || end <= start) return {};
    // Cut from text() because a QTextCursor's own selectedText() has paragraph separators where
    // plain text has newlines.
    return text().mid(start, end - start);
}

bool EditableTextState::readOnly() const {
    QWidget* w = _widget.data();
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->isReadOnly();
    if (auto* edit = qobject_cast<QTextEdit*>(w)) return edit->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return plain->isReadOnly();
    // Labels and a missing widget count as read-only, which makes replaceTextAsUserEdit() refuse
    // them.
    return true;
}

// Returns global points at the top and bottom centre of the caret or selection area. Labels use
// their whole rectangle, and a missing widget gives a fixed point.
WqmMenuAnchors EditableTextState::anchors() const {
    QWidget* w = _widget.data();
    if (!w) return {QPoint(100, 100), std::nullopt};
    QRect area;
    QWidget* mapper = w;
    const auto unite = [&area](const QRect& r) { area = area.isNull() ? r : area.united(r); };
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        unite(line->inputMethodQuery(Qt::ImCursorRectangle).toRect());
    } else if (auto* edit = qobject_cast<QTextEdit*>(w)) {
        QTextCursor c = edit->textCursor();
        // cursorRect() answers in viewport coordinates, so the mapping must go through the
        // viewport, not the widget.
        mapper = edit->viewport();
        QTextCursor start(c), end(c);
        start.setPosition(c.selectionStart());
        end.setPosition(c.selectionEnd());
        unite(edit->cursorRect(start));
        unite(edit->cursorRect(end));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        QTextCursor c = plain->textCursor();
        mapper = plain->viewport();
        QTextCursor start(c), end(c);
        start.setPosition(c.selectionStart());
        end.setPosition(c.selectionEnd());
        unite(plain->cursorRect(start));
        unite(plain->cursorRect(end));
    }
    if (area.isNull()) area = w->rect();
    const QPoint top = mapper->mapToGlobal(QPoint(area.center().x(), area.top()));
    const QPoint bottom = mapper->mapToGlobal(QPoint(area.center().x(), area.bottom()));
    return {top, bottom};
}

bool EditableTextState::replaceTextAsUserEdit(const QString& text, std::optional<int> caret) const {
    QWidget* w = _widget.data();
    if (!w || readOnly()) return false;
    // No caret means the end of the new text; others are clamped, so 99 in a 5-character text
    // becomes 5.
    const int at = std::clamp(caret.value_or(int(text.size())), 0, int(text.size()));
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        // insert() is the typing road: textEdited runs and undo keeps the old text.
        line->selectAll();
        line->insert(text);
        line->setCursorPosition(at);
        return true;
    }
    const auto replaceIn = [&text, at](QTextCursor cursor) {
        // The edit block makes the replacement a single undo step.
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        cursor.insertText(text);
        cursor.endEditBlock();
        // characterCount() includes the closing paragraph mark: "abc" counts 4, and its last valid
        // position is 3.
        cursor.setPosition(std::min(at, cursor.document()->characterCount() - 1));
        return cursor;
    };
    if (auto* edit = qobject_cast<QTextEdit*>(w)) {
        // textCursor() returns a copy, so the new caret shows only once it is set back.
        edit->setTextCursor(replaceIn(edit->textCursor()));
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        plain->setTextCursor(replaceIn(plain->textCursor()));
        return true;
    }
    return false;
}

} // namespace zelvora
