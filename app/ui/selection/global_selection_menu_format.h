#pragma once

#include "ui/selection/editable_text_state.h"

#include <QColor>
#include <QList>
#include <QString>
#include <functional>

class QDialog;
class QMenu;

namespace zelvora {

struct GlobalMenuRow;

// A text after an edit and where its caret goes.
struct MarkupEdit {
    QString text;
    int caret = 0;
    bool operator==(const MarkupEdit&) const = default;
};

// Replaces [start, end) by open + selection + close, the caret after close. Without a valid
// selection (negative or collapsed) it acts at the end of the text.
MarkupEdit wrapSelection(const QString& text, int start, int end, const QString& open, const QString& close);
// Replaces [start, end) by `insert`, the caret after it; at the end without a valid selection.
MarkupEdit insertAtSelection(const QString& text, int start, int end, const QString& insert);

// "[" label "](" address ")" for a trimmed address that is not empty, the label being the trimmed
// label or else the address; none otherwise. Brackets are not escaped.
std::optional<QString> markupLinkOf(const QString& label, const QString& address);

// The swatches of the colour dialog and the sizes of the size menu.
inline constexpr QRgb kFormatSwatches[] = {0xD32F2F, 0xE64A19, 0xEF6C00, 0xF9A825, 0x558B2F, 0x388E3C,
                                           0x00897B, 0x0097A7, 0x1976D2, 0x1769D2, 0x3949AB, 0x7B1FA2,
                                           0xAD1457, 0x6D4C41, 0x455A64, 0x212121};
inline constexpr int kFormatSizes[] = {10, 12, 14, 16, 18, 20, 24, 28, 32, 40, 48};

// The editor's format rows: bold, italic, underline, strike-through, highlight, the five colours,
// colour, size, link and bookmark link. They act on the text of `state` with the selection it had
// when the menu was built.
QList<GlobalMenuRow> globalFormatRows(QWidget* context, const std::optional<EditableTextState>& state,
                                      const std::function<void()>& close);

// The pickers behind the colour, size, link and bookmark-link rows; each calls back only with a
// choice and deletes itself when closed.
QDialog* openFormatColourDialog(QWidget* context, std::function<void(const QColor&)> chosen);
QMenu* openFormatSizeMenu(QWidget* context, std::function<void(int)> chosen);
QDialog* openFormatLinkDialog(QWidget* context, const QString& label, std::function<void(const QString&)> inserted);
// None (after the "readerNoBookmarks" notice) when there are no bookmarks.
QDialog* openBookmarkLinkDialog(QWidget* context, std::function<void(qint64 paragraphId, const QString& label)> chosen);

} // namespace zelvora
