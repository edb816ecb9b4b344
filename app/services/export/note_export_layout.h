#pragma once

#include <optional>

namespace zelvora {

enum class NoteExportOrientation { portrait, landscape };
enum class NoteExportMargin { narrow, normal, wide };
enum class NoteExportPaper { a4, letter };
enum class NoteExportBorder { all, rowsOnly, none };

// The options of a PDF or DOCX export. The defaults are the fixed layout that a notes export
// uses for both.
struct NoteExportLayout {
    NoteExportOrientation orientation = NoteExportOrientation::portrait;
    NoteExportMargin margin = NoteExportMargin::normal; // used when marginMm is empty
    int columns = 1;                                     // 2 or more: two DOCX text columns
    bool stacked = false;                                // a comparison as stacked notes
    NoteExportBorder border = NoteExportBorder::all;     // comparison DOCX cell borders
    std::optional<double> marginMm;                      // all four sides, over `margin`
    double fontSize = 10;
    double titleSize = 14;
    double lineSpacing = 1.0;
    bool showTitle = true;
    bool pageNumbers = false;
    bool labelColumn = true;                             // comparison DOCX "§" column
    bool zebra = false;                                  // comparison DOCX shaded rows
    NoteExportPaper paper = NoteExportPaper::a4;

    bool isLandscape() const { return orientation == NoteExportOrientation::landscape; }
    // Twips (1/1440 inch) for the DOCX page margins.
    int marginTwips() const;
    // Points for the PDF page margins; the presets are other distances than the DOCX ones.
    double marginPt() const;
};

} // namespace zelvora
