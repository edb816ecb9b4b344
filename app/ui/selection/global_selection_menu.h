#pragma once

#include "ui/selection/editable_text_state.h"
#include "ui/selection/global_selection_menu_row.h"
#include "ui/selection/wqm_selection_menu.h"
#include "ui/theme/palette.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QAbstractButton;

namespace zelvora {

struct GlobalSelectionMenuOptions {
    // Used only without an editable text state: the whole text counts as selected.
    std::optional<QString> selText;
    // Where the menu opens; the editable text's selection anchors when absent.
    std::optional<WqmMenuAnchors> anchors;
    // Closes the caller's selection toolbar or region; the menu closes itself either way.
    std::function<void()> onHide;
    // The paragraph whose cell is edited: the highlight rows appear.
    std::optional<qint64> hlPid;
    // The paragraph of the analysis talk; hlPid when absent.
    std::optional<qint64> talkPid;
    // The selection lies in the paragraph's English source, not its translation.
    bool talkEn = false;
    // The editor's format rows (bold, italic, colours, size, links) after the others.
    bool includeFormat = false;
};

struct HighlightRowColour {
    const char* code;
    const char* labelKey;
    QRgb color;
};
inline constexpr HighlightRowColour kHighlightRowColours[] = {
    {"y", "wqmHlYellow", 0xF9A825},
    {"g", "wqmHlGreen", 0x2E7D32},
    {"b", "wqmHlBlue", 0x0277BD},
    {"p", "wqmHlPink", 0xC2185B},
};

// Opens the analysis talk of a paragraph, with the first message to send when there is one:
// `showRevTalk` unless replaced (tests put a recorder here).
using RevTalkOpener = std::function<void(QWidget* context, qint64 paragraphId, std::optional<QString> initial)>;
RevTalkOpener& revTalkOpener();

// The selection as the menu reads it once: trimmed, empty for an invalid or collapsed selection.
QString globalSelectionText(const std::optional<EditableTextState>& state, const std::optional<QString>& selText);
// encodeURIComponent: a space becomes "%20", and A-Z a-z 0-9 - _ . ! ~ * ' ( ) stay.
QString uriComponentEncode(const QString& text);
// The "readerSearchSelectedText" row's text: up to 16 characters, longer ones cut with "…".
QString selectionPreview(const QString& text);
// The analysis talk's first message for the selection; none without one.
std::optional<QString> analysisFirstMessage(const QString& selected, bool talkEn);

// The rows in menu order with their actions; `close` runs before every enabled row's action.
QList<GlobalMenuRow> globalSelectionRows(QWidget* context, const std::optional<EditableTextState>& state,
                                         const GlobalSelectionMenuOptions& options, std::function<void()> close);

// The vertical menu over a selection in the research, study and review screens: analysis check,
// copy, web searches and translation, memo strips, colour removal and, for a paragraph cell, the
// highlight colours and erasing. It deletes itself when closed.
class GlobalSelectionMenu : public QFrame {
    Q_OBJECT
  public:
    static constexpr int kMinWidth = 210;
    static constexpr int kMaxWidth = 340;
    static constexpr int kIconPx = 14;
    static constexpr int kGap = 8;
    static constexpr int kLabelPx = 13;
    static constexpr int kPadX = 14;
    static constexpr int kPadY = 7;
    static inline const QColor kDisabledIcon = QColor(0xBD, 0xBD, 0xBD);
    static inline const QColor kDisabledLabel = palette::kGrey500;
    static inline const QColor kDivider = palette::kGrey300;

    GlobalSelectionMenu(QWidget* context, std::optional<EditableTextState> state,
                        GlobalSelectionMenuOptions options);

    const QList<GlobalMenuRow>& rows() const { return _rows; }
    // The button of a row by its id; none when the row is not shown.
    QAbstractButton* rowButton(const QString& id) const;
    void placeAt(const WqmMenuAnchors& anchors);

  private:
    QList<GlobalMenuRow> _rows;
    QList<QAbstractButton*> _buttons;
};

// Builds the menu for the selection of `state` (or `options.selText`), opens it at the anchors
// and returns it.
GlobalSelectionMenu* buildGlobalSelectionMenu(QWidget* context, std::optional<EditableTextState> state,
                                              GlobalSelectionMenuOptions options = {});

// Gives a text field or selectable text the menu in place of its own context menu.
void useGlobalSelectionMenu(QWidget* textDisplay);

} // namespace zelvora
