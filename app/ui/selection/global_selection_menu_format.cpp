/*
 * Makes the format rows of the selection menu, the pickers some of them open, and the text edits
 * behind them. globalFormatRows notes the selection's offsets while the menu is built; a row's
 * action closes the menu and then either edits at once or opens a picker whose callback edits
 * later. Both ways end in one helper that reads the field's current text, lets wrapSelection or
 * insertAtSelection compute the new text and caret, and writes the result back as a user edit. The
 * pickers return without waiting and report a choice through their callback.
 */
#include "ui/selection/global_selection_menu_format.h"

#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/selection/global_selection_menu_row.h"
#include "ui/theme/palette.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

// Turns an unusable range into an empty one at the end of the text, so an edit then appends. With
// a size of 10, (2, 5) stays, while (-1, -1), (4, 4) and (8, 12) all become (10, 10). The last
// case can arise when the text got shorter while a picker was open.
std::pair<int, int> editRange(const QString& text, int start, int end) {
    const int size = int(text.size());
    if (start < 0 || end <= start || end > size) return {size, size};
    return {start, end};
}

QString keyText(const char* key) {
    return l10n().tr(QString::fromLatin1(key));
}

// The role only places the button in the box; callers act on the button's own clicked signal,
// since the box's accepted and rejected signals aren't connected here.
QPushButton* addButton(QDialogButtonBox* box, const char* key, QDialogButtonBox::ButtonRole role, const char* name) {
    QPushButton* b = box->addButton(keyText(key), role);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// A button row whose Cancel closes the dialog.
QDialogButtonBox* cancelButtons(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(dialog);
    QObject::connect(addButton(buttons, "commonCancel", QDialogButtonBox::RejectRole, "cancel"),
                     &QPushButton::clicked, dialog, &QDialog::close);
    return buttons;
}

// Parented to the context's top-level window, so the dialog doesn't vanish with a smaller context
// widget inside it. It deletes itself on closing, so the pointers returned by the openers below
// are valid only until then. The caller still has to fill and open it.
QDialog* newDialog(QWidget* context, const char* titleKey, const char* name) {
    auto* dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(keyText(titleKey));
    return dialog;
}

// The label in at most two lines of the list's width.
QString twoLines(const QString& label, const QFontMetrics& fm, int width) {
    if (fm.horizontalAdvance(label) <= width) return label;
    int cut = 0;
    // Takes as many characters as fit on the first line, breaking inside a word if need be. If 10
    // characters of a label of 25 fit, the other 15 go to the second line and are elided there.
    // The check of the size ends the loop before it runs past the label.
    while (cut < label.size() && fm.horizontalAdvance(label.left(cut + 1)) <= width)
        ++cut;
    return label.left(cut) + QLatin1Char('\n') + fm.elidedText(label.mid(cut), Qt::ElideRight, width);
}

} // namespace

// The caret ends up behind the closing mark. "say hi now" with range 4 to 6 and "**" on both sides
// gives "say **hi** now" and caret 4 + 2 + 2 + 2 = 10. Without a valid range the empty pair is
// appended: "abc" becomes "abc****" with the caret at 7.
MarkupEdit wrapSelection(const QString& text, int start, int end, const QString& open, const QString& close) {
    const auto [s, e] = editRange(text, start, end);
    const QString inner = text.mid(s, e - s);
    const QString out = text.left(s) + open + inner + close + text.mid(e);
    return {out, int(s + open.size() + inner.size() + close.size())};
}

// Replaces the selection, or appends without one, and puts the caret behind the new text. "see
// here" with range 4 to 8 and "[x](bm:3)" gives "see [x](bm:3)" and caret 4 + 9 = 13.
MarkupEdit insertAtSelection(const QString& text, int start, int end, const QString& insert) {
    const auto [s, e] = editRange(text, start, end);
    return {text.left(s) + insert + text.mid(e), int(s + insert.size())};
}

// A blank address gives no link. A blank label falls back to the address, so " " and " a/b " give
// "[a/b](a/b)".
std::optional<QString> markupLinkOf(const QString& label, const QString& address) {
    const QString target = address.trimmed();
    if (target.isEmpty()) return std::nullopt;
    const QString shown = label.trimmed().isEmpty() ? target : label.trimmed();
    return QStringLiteral("[") + shown + QStringLiteral("](") + target + QStringLiteral(")");
}

QDialog* openFormatColourDialog(QWidget* context, std::function<void(const QColor&)> chosen) {
    QDialog* dialog = newDialog(context, "readerFormatColorTitle", "formatColourDialog");
    auto* column = new QVBoxLayout(dialog);
    auto* area = new QWidget(dialog);
    // Room for six swatches of 40 and five gaps of 8: 240 + 40 = 280. Change it together with the
    // swatch size, the spacing and the 6 in the grid position below.
    area->setFixedWidth(280);
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    int i = 0;
    for (QRgb rgb : kFormatSwatches) {
        const QColor colour(rgb);
        auto* swatch = new QToolButton(area);
        swatch->setObjectName(QStringLiteral("swatch-") + colour.name(QColor::HexRgb).mid(1).toUpper());
        swatch->setFixedSize(40, 40);
        swatch->setAccessibleName(colour.name(QColor::HexRgb).toUpper());
        swatch->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 6px; }")
                                  .arg(colour.name(QColor::HexRgb)));
        QObject::connect(swatch, &QToolButton::clicked, dialog, [dialog, chosen, colour] {
            // Closing only schedules the deletion, so the callback and the colour held by this
            // handler are still there for the next line.
            dialog->close();
            if (chosen) chosen(colour);
        });
        // Fills the grid row by row: swatch 7, counted from 0, lands in row 1, column 1.
        grid->addWidget(swatch, i / 6, i % 6);
        ++i;
    }
    column->addWidget(area);
    auto* buttons = cancelButtons(dialog);
    column->addWidget(buttons);
    // Shows the dialog as window-modal and returns at once; the choice arrives later through the
    // callback.
    dialog->open();
    return dialog;
}

QMenu* openFormatSizeMenu(QWidget* context, std::function<void(int)> chosen) {
    auto* menu = new QMenu(context);
    menu->setObjectName(QStringLiteral("formatSizeMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int size : kFormatSizes) {
        QAction* action = menu->addAction(QString::number(size) + QStringLiteral(" px"));
        QFont f = menu->font();
        f.setPixelSize(size);
        // Each entry is drawn in the size it stands for.
        action->setFont(f);
        action->setData(size);
        QObject::connect(action, &QAction::triggered, menu, [chosen, size] {
            if (chosen) chosen(size);
        });
    }
    const QScreen* screen = context ? context->screen() : QGuiApplication::primaryScreen();
    const QPoint middle = screen ? screen->availableGeometry().center() : QPoint(200, 200);
    // Moves the top-left corner back by half the menu's size to centre it: a menu of 80 by 200
    // around (960, 540) opens at (920, 440). Without a screen the centre is taken as (200, 200).
    menu->popup(middle - QPoint(menu->sizeHint().width() / 2, menu->sizeHint().height() / 2));
    return menu;
}

QDialog* openFormatLinkDialog(QWidget* context, const QString& label, std::function<void(const QString&)> inserted) {
    QDialog* dialog = newDialog(context, "readerFormatHyperlinkTitle", "formatLinkDialog");
    dialog->setFixedWidth(420);
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QLabel(keyText("readerFormatLinkLabel"), dialog));
    auto* labelField = new QLineEdit(label, dialog);
    labelField->setObjectName(QStringLiteral("linkLabel"));
    column->addWidget(labelField);
    auto* addressField = new QLineEdit(dialog);
    addressField->setObjectName(QStringLiteral("linkAddress"));
    addressField->setPlaceholderText(QStringLiteral("https://"));
    column->addWidget(addressField);
    auto* buttons = cancelButtons(dialog);
    QPushButton* insert = addButton(buttons, "readerFormatInsert", QDialogButtonBox::AcceptRole, "insert");
    // Lets the Enter key insert the link from either field.
    insert->setDefault(true);
    QObject::connect(insert, &QPushButton::clicked, dialog, [dialog, labelField, addressField, inserted] {
        // The fields are read at the click, so the label can be changed first. With a blank
        // address there is no link: the dialog closes and the callback isn't run.
        const std::optional<QString> link = markupLinkOf(labelField->text(), addressField->text());
        dialog->close();
        if (link && inserted) inserted(*link);
    });
    column->addWidget(buttons);
    dialog->open();
    // The label may already hold the selected text, so typing starts in the address.
    addressField->setFocus();
    return dialog;
}

// Without bookmarks it shows a message and returns null, so a caller must test the result before
// using it.
QDialog* openBookmarkLinkDialog(QWidget* context, std::function<void(qint64, const QString&)> chosen) {
    const QList<std::pair<qint64, QString>> bookmarks = ParagraphExtrasService::instance().allBookmarks();
    if (bookmarks.isEmpty()) {
        SnackBarHost::showMessage(context, keyText("readerNoBookmarks"));
        return nullptr;
    }
    QDialog* dialog = newDialog(context, "readerBookmarkLinkTitle", "bookmarkLinkDialog");
    dialog->resize(460, 360);
    auto* column = new QVBoxLayout(dialog);
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("bookmarks"));
    list->setWordWrap(true);
    // The dialog's opening width less 80 leaves 380 pixels for the text. The labels are cut to
    // this once, and resizing the dialog doesn't cut them again.
    const int textWidth = 460 - 80;
    for (const auto& [paragraphId, label] : bookmarks) {
        auto* item = new QListWidgetItem(QStringLiteral("\u2691  ") + twoLines(label, list->fontMetrics(), textWidth), list);
        item->setData(Qt::UserRole, paragraphId);
        // The item's visible text has a sign in front and may be broken or elided, so the full
        // label is kept separately for the callback.
        item->setData(Qt::UserRole + 1, label);
    }
    QObject::connect(list, &QListWidget::itemClicked, dialog, [dialog, chosen](QListWidgetItem* item) {
        // Both values are copied out of the item before the dialog closes, because the item
        // belongs to the list and goes with it.
        const qint64 id = item->data(Qt::UserRole).toLongLong();
        const QString label = item->data(Qt::UserRole + 1).toString();
        dialog->close();
        if (chosen) chosen(id, label);
    });
    column->addWidget(list);
    auto* buttons = cancelButtons(dialog);
    column->addWidget(buttons);
    dialog->open();
    return dialog;
}

// Offsets and selected text are those of the moment the menu is built, while the text itself is
// read at the edit. Without a state the rows still appear enabled, but their edits do nothing.
QList<GlobalMenuRow> globalFormatRows(QWidget* contextWidget, const std::optional<EditableTextState>& state,
                                      const std::function<void()>& close) {
    const QPointer<QWidget> context(contextWidget);
    const int start = state ? state->selectionStart() : -1;
    const int end = state ? state->selectionEnd() : -1;
    const QString selected = state ? state->selectedText() : QString();

    // Each edit reads the field's text when it runs: a picker may stay open while the user types.
    const auto apply = [state](const std::function<MarkupEdit(const QString&)>& edit) {
        // The state holds a guarded pointer to the field, so a picker that outlives the field ends
        // here without an edit.
        if (!state || !state->widget()) return;
        const MarkupEdit done = edit(state->text());
        state->replaceTextAsUserEdit(done.text, done.caret);
    };
    const auto wrap = [apply, start, end](QString open, QString closing) {
        apply([=](const QString& text) { return wrapSelection(text, start, end, open, closing); });
    };
    const auto insert = [apply, start, end](QString text) {
        apply([=](const QString& current) { return insertAtSelection(current, start, end, text); });
    };

    QList<GlobalMenuRow> rows;
    // This helper and wrapRow capture by reference and are used only during this call; the actions
    // they store hold copies, since they run after it has returned.
    const auto add = [&](const char* key, const char* icon, std::function<void()> action,
                         std::optional<QColor> colour = std::nullopt) {
        GlobalMenuRow row;
        // The prefix keeps these ids apart from the other rows: the key "readerHighlight" gives
        // "fmt-readerHighlight", while the paragraph highlights use "hl-".
        row.id = QStringLiteral("fmt-") + QString::fromLatin1(key);
        row.label = keyText(key);
        row.icon = QString::fromLatin1(icon);
        row.color = colour;
        row.enabled = true;
        row.action = [close, action = std::move(action)] {
            if (close) close();
            action();
        };
        rows.append(row);
    };
    const auto wrapRow = [&](const char* key, const char* icon, const char* open, const char* closing,
                             std::optional<QColor> colour = std::nullopt) {
        add(key, icon, [wrap, o = QString::fromLatin1(open), c = QString::fromLatin1(closing)] { wrap(o, c); },
            colour);
    };
    wrapRow("readerFormatBold", "format_bold", "**", "**");
    wrapRow("readerFormatItalic", "format_italic", "*", "*");
    wrapRow("readerFormatUnderline", "format_underlined", "__", "__");
    wrapRow("readerFormatStrike", "strikethrough_s", "~~", "~~");
    // The coloured marks take a single closing brace: "word" in red becomes "{red:word}".
    wrapRow("readerHighlight", "circle", "{hi:", "}", palette::kYellow200);
    wrapRow("readerColorRed", "circle", "{red:", "}", palette::kRed700);
    wrapRow("readerColorBlue", "circle", "{blue:", "}", palette::kBlue700);
    wrapRow("readerColorGreen", "circle", "{green:", "}", palette::kGreen700);
    wrapRow("readerColorOrange", "circle", "{orange:", "}", palette::kOrange800);
    wrapRow("readerColorPurple", "circle", "{purple:", "}", palette::kPurple700);
    add("readerFormatColorLabel", "palette", [context, wrap] {
        openFormatColourDialog(context.data(), [wrap](const QColor& colour) {
            // name() returns something like "#d32f2f"; the sign is cut off so that only the digits
            // are put in upper case. The result is "{color:#D32F2F}word{/color}", with a closing
            // tag of its own, unlike the named colours.
            wrap(QStringLiteral("{color:#") + colour.name(QColor::HexRgb).mid(1).toUpper() + QStringLiteral("}"),
                 QStringLiteral("{/color}"));
        });
    });
    add("readerFormatSizeLong", "format_size", [context, wrap] {
        openFormatSizeMenu(context.data(), [wrap](int size) {
            // Size 18 around "word" gives "{size:18|word}"; a bar, not a colon, separates the
            // number from the text.
            wrap(QStringLiteral("{size:%1|").arg(size), QStringLiteral("}"));
        });
    });
    add("readerFormatHyperlink", "link", [context, insert, selected] {
        // The selection fills in the label field, and the finished link then replaces the selected
        // range.
        openFormatLinkDialog(context.data(), selected, [insert](const QString& link) { insert(link); });
    });
    add("readerFormatBmLink", "bookmark", [context, insert, selected] {
        openBookmarkLinkDialog(context.data(), [insert, selected](qint64 paragraphId, const QString& label) {
            // The selected words stay visible as the link's text; without a selection the
            // bookmark's full label is used. "here" and paragraph 12 give "[here](bm:12)".
            const QString shown = selected.isEmpty() ? label : selected;
            insert(QStringLiteral("[") + shown + QStringLiteral("](bm:") + QString::number(paragraphId) +
                   QStringLiteral(")"));
        });
    });
    return rows;
}

} // namespace zelvora
