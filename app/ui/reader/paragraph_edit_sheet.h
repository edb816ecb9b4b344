#pragma once

#include "models/library_tables.h"

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace zelvora {

// The sheet in which the reader proposes a new Korean text for a paragraph: it closes with the
// field's text on Save and without a result on Cancel.
class ParagraphEditSheet : public QWidget {
    Q_OBJECT
  public:
    ParagraphEditSheet(const Paragraph& paragraph, const QString& startText, QWidget* parent = nullptr);

    QPlainTextEdit* field() const { return _field; }
    QPushButton* saveButton() const { return _save; }

  private:
    QPlainTextEdit* _field = nullptr;
    QPushButton* _save = nullptr;
};

} // namespace zelvora
