#pragma once

#include <QString>
#include <functional>

class QFrame;
class QLayout;
class QTextEdit;
class QToolButton;
class QWidget;

namespace zelvora {

// The formatting buttons of the rich-text editors, acting on whichever editor `editor` gives at
// the press. Each editor picks its set: the shared groups always, the rest by the flags.
struct DeltaToolbarSpec {
    std::function<QTextEdit*()> editor;
    bool undoRedo = false;
    bool blockQuote = false;
    bool clipboard = false;
    bool smallText = false;
    // Buttons of the editor's own, shown when set: find in the document, the quotation marks.
    std::function<void()> onFind;
    std::function<void()> onQuote;
    QString quoteTip;
    // Called after every format change.
    std::function<void()> onFormatted;
};

class DeltaToolbar {
  public:
    // Adds the buttons, in their groups with thin dividers between, to `into` (a row or a flow).
    static void build(QWidget* owner, QLayout* into, const DeltaToolbarSpec& spec);
    // The tool button look both editors share.
    static QToolButton* button(const QString& text, const QString& tip, QWidget* parent);
    static QFrame* divider(QWidget* parent, bool vertical);
};

} // namespace zelvora
