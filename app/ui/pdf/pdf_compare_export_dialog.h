#pragma once

#include "services/export/note_export_layout.h"
#include "services/export/notes_export_service.h"

#include <QWidget>

class QPushButton;

namespace zelvora {

// The format viewer's comparison export: a two-column table of source and translation through
// the notes exporter, with its format, layout, border, paper, orientation, margin and four
// switches. Starts fresh each time; closes with true on export.
class PdfCompareExportDialog : public QWidget {
    Q_OBJECT
  public:
    explicit PdfCompareExportDialog(QWidget* parent = nullptr);

    NoteExportFormat format() const { return _format; }
    // The exporter's layout: the choices here, one column, body 10, title 14, line spacing 1.0.
    NoteExportLayout exportLayout() const { return _layout; }
    QPushButton* chip(const QString& objectName) const;

  signals:
    // Just before the dialog closes with true.
    void chosen(NoteExportFormat format, const NoteExportLayout& layout);

  private:
    NoteExportFormat _format = NoteExportFormat::docx;
    NoteExportLayout _layout;
};

} // namespace zelvora
