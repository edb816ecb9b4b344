/*
 * Supplies the pieces the template screens share: prompts, badges, language chips, dropdowns,
 * guarded store calls and placeholder highlighting. The prompts are coroutines that resume when
 * their dialog finishes, so callers await an answer and must allow for their own widget having
 * gone meanwhile. Text passes through mtplSpans, which cuts it into plain and placeholder runs;
 * mtplSpansHtml turns those into markup for labels, and mtplShowText inserts them into a text
 * view.
 */
#include "ui/mail/compose/mail_templates_ui.h"
#include "ui/mail/compose/mail_templates_parts.h"

#include "platform/preferences.h"
#include "repositories/mail_template_repository.h"
#include "services/mail/mail_template_fill.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/flow_layout.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/keyboard_actions_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

QString mtplTr(const char* key) {
    return l10n().tr(QString::fromLatin1(key));
}

// A store call that failed: its key, ": " and the error, where the user is.
void mtplReportFailure(const QWidget* where, const char* key, const std::exception& e) {
    // The exception text is decoded as UTF-8, so what() has to deliver that encoding for non-ASCII
    // messages to read correctly.
    SnackBarHost::showMessage(where, mtplTr(key) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
}

QIcon mtplPlainFolderIcon(const QColor& color) {
    return IconPainter::icon(IconFamily::compact, QStringLiteral("folder"), color, 18);
}

// A window-modal dialog's name, title and bold heading; the column the rest goes into.
QVBoxLayout* mtplDialogFrame(QDialog* dialog, const QString& name, const QString& title) {
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    // Modality takes effect when a window is shown, so it is set here, before the caller opens the
    // dialog.
    dialog->setWindowModality(Qt::WindowModal);
    // Constructing the layout on the dialog installs it, so callers only add to the returned
    // column and must not set another layout.
    auto* column = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    heading->setTextFormat(Qt::PlainText);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    return column;
}

// The language chips of a template list: all, Korean, English.
QHBoxLayout* mtplLangChipRow(QWidget* parent, const QString& namePrefix, QList<QPushButton*>& chips,
                             const std::function<void(const std::optional<QString>&)>& onChoose) {
    // The row is created without a parent; the caller has to add it to a layout, which then owns
    // it. The chips themselves belong to parent.
    auto* row = new QHBoxLayout;
    // The order all, ko, en is relied on by mtplCheckLangChips, which matches chips by index;
    // change both lists together. An empty value stands for no language choice and gives the
    // object name suffix "all".
    const QList<QPair<std::optional<QString>, const char*>> chipValues = {
        {std::nullopt, "mtpl_langAll"}, {QStringLiteral("ko"), "mtpl_langKo"}, {QStringLiteral("en"), "mtpl_langEn"}};
    for (const auto& [value, key] : chipValues) {
        auto* chip = new QPushButton(mtplTr(key), parent);
        chip->setObjectName(namePrefix + value.value_or(QStringLiteral("all")));
        // The chips form no exclusive group: a click toggles just the one clicked, and
        // mtplCheckLangChips brings the row back to a single choice.
        chip->setCheckable(true);
        chip->setAutoDefault(false);
        // Copies for the handler, since the loop variable and the onChoose reference are gone by
        // the time of a click.
        const std::optional<QString> v = value;
        const auto choose = onChoose;
        QObject::connect(chip, &QPushButton::clicked, parent, [choose, v] { choose(v); });
        row->addWidget(chip);
        chips.append(chip);
    }
    row->addStretch(1);
    return row;
}

void mtplCheckLangChips(const QList<QPushButton*>& chips, const std::optional<QString>& lang) {
    const QList<std::optional<QString>> values = {std::nullopt, QStringLiteral("ko"), QStringLiteral("en")};
    // With lang "ko" the comparisons give false, true, false, so only the second chip is checked;
    // an empty lang checks the first, and an unlisted code checks none. setChecked doesn't emit
    // clicked, so onChoose isn't called again from here.
    for (int i = 0; i < chips.size() && i < values.size(); ++i) chips[i]->setChecked(values[i] == lang);
}

QLineEdit* mtplSearchField(QWidget* parent, const QString& name) {
    auto* search = new QLineEdit(parent);
    search->setObjectName(name);
    search->setPlaceholderText(mtplTr("mtpl_search"));
    search->addAction(IconPainter::icon(IconFamily::compact, QStringLiteral("search"), QColor(Qt::gray), 16), QLineEdit::LeadingPosition);
    return search;
}

namespace {

// The folder name prompt: Enter or Save with a non-blank name closes it with that name.
class MtplNameDialog : public QDialog {
  public:
    MtplNameDialog(QWidget* parent, const QString& title, const QString& initial) : QDialog(parent) {
        QVBoxLayout* column = mtplDialogFrame(this, QStringLiteral("mtpl-name-dialog"), title);
        auto* label = new QLabel(mtplTr("mtpl_folderName"), this);
        column->addWidget(label);
        _c = new QLineEdit(initial, this);
        _c->setObjectName(QStringLiteral("mtpl-name-field"));
        _c->setFixedWidth(360);
        label->setBuddy(_c);
        column->addWidget(_c);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new QPushButton(mtplTr("commonCancel"), this);
        cancel->setObjectName(QStringLiteral("mtpl-name-cancel"));
        auto* save = new QPushButton(mtplTr("commonSave"), this);
        save->setObjectName(QStringLiteral("mtpl-name-save"));
        for (QPushButton* b : {cancel, save}) {
            // With auto-default on, the dialog would take Cancel, the first such button, as its
            // default, and Enter on a blank name could close the prompt. Off, Enter acts only
            // through returnPressed.
            b->setAutoDefault(false);
            buttons->addWidget(b);
        }
        column->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(save, &QPushButton::clicked, this, [this] { _ok(); });
        connect(_c, &QLineEdit::returnPressed, this, [this] { _ok(); });
        _c->setFocus();
    }
    std::optional<QString> result;

  private:
    // Trims first, so "  Orders " yields "Orders", while a name of spaces alone leaves the dialog
    // open. The result is set before accept(), because finishing the dialog resumes the coroutine
    // that reads it.
    void _ok() {
        const QString name = _c->text().trimmed();
        if (name.isEmpty()) return;
        result = name;
        accept();
    }
    QLineEdit* _c = nullptr;
};

} // namespace

// --- shared pieces ---

bool mtplStoreCall(const QWidget* where, const char* failureKey, const std::function<void()>& call) {
    // The call runs before this returns, so callers may capture locals by reference and use them
    // when the result is true. Only exceptions derived from std::exception are turned into a
    // message and false; others pass through.
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        mtplReportFailure(where, failureKey, e);
        return false;
    }
}

void mtplClearLayout(QLayout* layout) {
    // Takes items from the front until none is left, leaving the layout itself ready for
    // refilling. Widgets are hidden at once and deleted later, as one of them may be the sender of
    // the running signal.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // A nested layout is its own item, so it must be emptied before the delete below destroys
        // it. For a widget, that delete frees only the wrapper, not the widget.
        if (QLayout* inner = item->layout()) mtplClearLayout(inner);
        delete item;
    }
}

QIcon mtplFolderIcon(const QString& iconName) {
    static const QStringList known = {QStringLiteral("shopping_cart"), QStringLiteral("fact_check"),     QStringLiteral("favorite"),
                                      QStringLiteral("request_quote"), QStringLiteral("reply_all"),      QStringLiteral("event"),
                                      QStringLiteral("handshake"),     QStringLiteral("payments"),       QStringLiteral("local_shipping"),
                                      QStringLiteral("report"),        QStringLiteral("description"),    QStringLiteral("gavel"),
                                      QStringLiteral("support_agent"), QStringLiteral("celebration"),    QStringLiteral("campaign")};
    const QColor color = QApplication::palette().color(QPalette::ButtonText);
    // Names outside the list get the plain folder. Listed names try the line family first, then
    // the glyph family.
    if (!known.contains(iconName)) return mtplPlainFolderIcon(color);
    for (IconFamily family : {IconFamily::line, IconFamily::glyph})
        if (IconPainter::knows(family, iconName)) return IconPainter::icon(family, iconName, color, 18);
    // A name the painter has no drawing for still marks a built-in folder, with the library's folder glyph.
    return IconPainter::icon(IconFamily::glyph, QStringLiteral("folder_rounded"), color, 18);
}

QString _uiLang() {
    return AppLocaleX::code(l10n().current());
}

// Title and initial text are taken by value because a coroutine's reference parameters could
// dangle once it suspends. The result is empty if there is no context, if the dialog was destroyed
// with it, or if the user cancelled.
QCoro::Task<std::optional<QString>> mtplPromptName(QWidget* context, QString title, QString initial) {
    if (!context) co_return std::nullopt;
    auto* dialog = new MtplNameDialog(context, title, initial);
    QPointer<MtplNameDialog> guard(dialog);
    const bool stayed = co_await mtplRun(dialog);
    if (!stayed || !guard) co_return std::nullopt;
    const std::optional<QString> name = guard->result;
    // The name is copied out first. Deletion is deferred because the coroutine may be resuming
    // from within the dialog's own finished signal.
    guard->deleteLater();
    co_return name;
}

QCoro::Task<bool> _confirm(QWidget* context, QString message, QString confirmLabel, bool danger, QString cancelLabel) {
    if (!context) co_return false;
    // Shared between this frame and the dialog's callback, so neither depends on the other's
    // lifetime. It starts as false, so a dialog that goes away without an answer counts as a
    // refusal.
    auto answer = std::make_shared<bool>(false);
    KeyboardActionsDialog* dialog =
        KeyboardActionsDialog::confirm(context, QString(), message, confirmLabel, [answer](bool ok) { *answer = ok; });
    dialog->setObjectName(QStringLiteral("mtpl-confirm"));
    if (!cancelLabel.isEmpty()) dialog->cancelButton()->setText(cancelLabel);
    // A dangerous action keeps the confirm button as the dialog styled it; only the harmless case
    // is recoloured.
    if (!danger)
        dialog->confirmButton()->setStyleSheet(
            QStringLiteral("QPushButton{background:#00897b;color:white;border-radius:4px;padding:6px 14px;}"));
    SignalWait closed;
    closed.endOn(dialog, &QDialog::finished);
    co_await closed;
    // Reads only the shared flag and never the dialog, which may already be destroyed after the
    // wait.
    co_return *answer;
}

// Yields at most one badge: an edited built-in is marked as edited, a user's own template as mine
// whatever its modified flag says, and an untouched built-in gets none.
QList<MtplBadge> _badgesFor(const MailTemplate& t) {
    if (t.builtin && t.modified) return {{mtplTr("mtpl_badgeEdited"), kMtplEdited}};
    if (!t.builtin) return {{mtplTr("mtpl_badgeMine"), kMtplMine}};
    return {};
}

QLabel* _tagBadge(const QString& text, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QColor border = color;
    border.setAlphaF(0.5);
    // The border needs the HexArgb form, since name() alone drops the alpha: half-transparent
    // 00897B becomes #8000897b.
    label->setStyleSheet(QStringLiteral("QLabel{color:%1;border:1px solid %2;border-radius:3px;padding:0 4px;font-size:9.5pt;}")
                             .arg(color.name(), border.name(QColor::HexArgb)));
    return label;
}

QLabel* _langBadge(const QString& lang, QWidget* parent) {
    // Any code other than "ko", an empty one included, gets the EN badge and its colours.
    const bool ko = lang == QLatin1String("ko");
    auto* label = new QLabel(ko ? QStringLiteral("KO") : QStringLiteral("EN"), parent);
    label->setObjectName(QStringLiteral("mtpl-lang-badge"));
    label->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:3px;padding:0 4px;font-weight:bold;font-size:9pt;}")
                             .arg((ko ? kMtplKoText : kMtplEnText).name(), (ko ? kMtplKoBack : kMtplEnBack).name()));
    return label;
}

QWidget* _dropdown(const QList<QPair<QString, QString>>& entries, const QString& label,
                   const std::function<void(const QString&)>& onChange, const std::optional<QString>& value, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* caption = new QLabel(label, box);
    caption->setStyleSheet(QStringLiteral("QLabel{color:gray;font-size:9pt;}"));
    column->addWidget(caption);
    auto* combo = new QComboBox(box);
    combo->setObjectName(QStringLiteral("mtpl-dropdown"));
    // Sizes the box for about four characters and an icon rather than the longest entry, so long
    // texts don't widen the row.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(4);
    for (const auto& [v, text] : entries) combo->addItem(text, v);
    // findData returns -1 for a value that isn't among the entries, which leaves the box without a
    // selection, just as an empty value does.
    combo->setCurrentIndex(value ? combo->findData(*value) : -1);
    caption->setBuddy(combo);
    column->addWidget(combo);
    const auto changed = onChange;
    // activated fires only when the user picks an entry, so setting the initial index doesn't call
    // onChange. Picking the current entry again does.
    QObject::connect(combo, &QComboBox::activated, combo, [combo, changed](int index) {
        const QVariant v = combo->itemData(index);
        if (v.isValid() && changed) changed(v.toString());
    });
    return box;
}

// --- placeholder runs and the preview ---

namespace {

const QColor kMtplPlaceholderText(0x8A, 0x5A, 0x00);
const QColor kMtplPlaceholderBack(0xFF, 0xF1, 0xC9);

} // namespace

// Splits text into runs that, joined in order, give the text back. In a 20-character text with a
// known placeholder at 6 to 12, the runs are 0–6 plain, 6–12 highlighted and 12–20 plain. Empty
// runs are left out, so adjacent placeholders have nothing between them and an empty text gives an
// empty list.
QList<MtplSpan> mtplSpans(const QString& text, const QTextCharFormat& style) {
    QList<MtplSpan> spans;
    QTextCharFormat highlight = style;
    highlight.setForeground(kMtplPlaceholderText);
    highlight.setBackground(kMtplPlaceholderBack);
    highlight.setFontWeight(QFont::DemiBold);
    qsizetype plainFrom = 0;
    auto it = _tokenRe().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // A token that names no known key is skipped without moving plainFrom, so it stays part of
        // the surrounding plain run.
        if (!mtplKeyOf(m.captured(1))) continue;
        if (m.capturedStart() > plainFrom) spans.append({text.mid(plainFrom, m.capturedStart() - plainFrom), false, {}});
        spans.append({m.captured(0), true, highlight});
        plainFrom = m.capturedEnd();
    }
    if (plainFrom < text.size()) spans.append({text.mid(plainFrom), false, {}});
    return spans;
}

QString mtplSpansHtml(const QList<MtplSpan>& spans) {
    QString html;
    for (const MtplSpan& span : spans) {
        // Escaping comes before the newline replacement; the other way round, the inserted <br>
        // would itself be escaped and shown as text.
        const QString escaped = span.text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        if (!span.placeholder) {
            html += escaped;
            continue;
        }
        // All three values go into one arg() call, which substitutes them together. Chained calls
        // would also replace a "%1" or "%2" that occurs in the user's text.
        html += QStringLiteral("<span style=\"color:%1;background-color:%2;font-weight:600\">%3</span>")
                    .arg(kMtplPlaceholderText.name(), kMtplPlaceholderBack.name(), escaped);
    }
    return html;
}

namespace {

// A preview lays out at most this much of a text: Qt's layout of a single huge paragraph takes
// minutes, and the stored text is never cut.
constexpr qsizetype kMtplPreviewMaxChars = 100000;

} // namespace

void mtplShowText(QPlainTextEdit* view, const QString& fullText, qreal pointSize, int lineHeightPercent) {
    // A text of exactly 100000 characters is shown whole; one more and it is cut there, with an
    // ellipsis marking the cut.
    const QString text = fullText.size() > kMtplPreviewMaxChars ? fullText.left(kMtplPreviewMaxChars) + QStringLiteral(" …") : fullText;
    view->clear();
    QFont font = view->font();
    font.setPointSizeF(pointSize);
    view->document()->setDefaultFont(font);
    QTextCursor cursor(view->document());
    QTextBlockFormat block;
    block.setLineHeight(lineHeightPercent, QTextBlockFormat::ProportionalHeight);
    // Grouping the inserts into one edit lets the document handle them as a single change instead
    // of one per run.
    cursor.beginEditBlock();
    // Set on the empty document's first block before any text goes in; the blocks that inserted
    // newlines start then take over the same line height.
    cursor.setBlockFormat(block);
    for (const MtplSpan& span : mtplSpans(text)) cursor.insertText(span.text, span.format);
    cursor.endEditBlock();
}

QString mtplPlaceholderLabel(const QString& key) {
    // One label per placeholder key; a test holds the tables to every key of mtplKeys.
    const QString labelKey = QStringLiteral("mtpl_ph_") + key;
    // The key is appended unchanged, so a key "x" is looked up as "mtpl_ph_x".
    return l10n().tr(labelKey);
}

} // namespace zelvora
