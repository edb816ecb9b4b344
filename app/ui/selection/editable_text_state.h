#pragma once

#include "ui/selection/wqm_selection_menu.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

namespace zelvora {

// The text display a selection menu serves: a line edit, a text edit (also a text browser), a
// plain text edit or a label with selectable text. It gives the text, the selection, the
// read-only flag and where a menu over the selection opens, and takes a new text as the user's
// own edit.
class EditableTextState {
  public:
    // None for a widget of another kind.
    static std::optional<EditableTextState> of(QWidget* widget);

    QWidget* widget() const { return _widget.data(); }
    QString text() const;
    // Offsets into text(); both -1 when nothing is selected.
    int selectionStart() const;
    int selectionEnd() const;
    // The selected part of text() as it stands; empty when the selection is invalid or collapsed.
    QString selectedText() const;
    bool readOnly() const;
    // Above the selection's top edge, and below its bottom edge, in global coordinates.
    WqmMenuAnchors anchors() const;
    // Replaces the whole text the way typing would (change signals run, undo keeps it), with the
    // caret at `caret` (clamped), else at the end. False when the display is gone or cannot be edited.
    bool replaceTextAsUserEdit(const QString& text, std::optional<int> caret = std::nullopt) const;

  private:
    explicit EditableTextState(QWidget* widget) : _widget(widget) {}
    std::pair<int, int> _selection() const;

    QPointer<QWidget> _widget;
};

} // namespace zelvora
