#pragma once

#include "ui/common/rich_text/delta_text_edit.h"

#include <QFrame>

class QLabel;

namespace zelvora {

// One pane's editing area: 8 pixels above and below the text, Enter a new line, the screen's
// selection menu in place of Qt's.
class AgendaPaneEdit : public DeltaTextEdit {
    Q_OBJECT
  public:
    explicit AgendaPaneEdit(QWidget* parent = nullptr);
    // Whether the user has put the caret somewhere; until then inserts go to the end.
    bool caretPlaced() const { return _caretPlaced; }
    void setCaretPlaced(bool placed) { _caretPlaced = placed; }

  private:
    bool _caretPlaced = false;
};

// A pane: a white card with an optional caption over its editing area; teal bordered while it is
// the active pane of the dual view.
class AgendaEditCard : public QFrame {
    Q_OBJECT
  public:
    explicit AgendaEditCard(QWidget* parent = nullptr);
    AgendaPaneEdit* edit() const { return _edit; }
    QLabel* caption() const { return _caption; }
    void setCaption(const QString& caption);
    void setActive(bool active);
    bool activeBorder() const { return _activeBorder; }

  private:
    QLabel* _caption;
    AgendaPaneEdit* _edit;
    bool _activeBorder = false;
};

} // namespace zelvora
