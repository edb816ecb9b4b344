/*
 * Inserts text, decision lines, quotation marks, pictures, snippets and collected reference cards
 * into the editor, and builds the sheet, dialog and drawer they are picked from. Text, pictures
 * and cards go to the caret once the pane's caretPlaced() is true and to the end of the document
 * before that; placing text marks the caret as placed, so further inserts follow one another.
 * Coroutines hold a QPointer to the screen, which may close while they wait. A free function at
 * the end creates a new writing for a card and hands the card to the editor that opens.
 */
#include "ui/agenda/agenda_editor_inserts.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "platform/standard_folders.h"
#include "services/agenda/new_writing_service.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "services/workspace/text_snippet_repository.h"
#include "ui/agenda/ag_image_embed.h"
#include "ui/agenda/agenda_ask_dialog.h"
#include "ui/agenda/agenda_edit_card.h"
#include "ui/agenda/agenda_editor_screen.h"
#include "ui/common/feedback/awaited_result.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/sheets/side_drawer.h"
#include "ui/desk/desk_navigator.h"
#include "ui/desk/vq_gem_panel.h"
#include "ui/prayer/gem_picker.h"
#include "ui/writing/local_image.h"
#include "util/debug_log.h"
#include "util/json_text.h"
#include "util/safe_copy.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {

using Json = RichTextDelta::Json;

bool agendaUiKo() {
    return l10n().uiLanguage() == QLatin1String("ko");
}

QString agendaPick(const char* ko, const char* en) {
    return agendaUiKo() ? QString::fromUtf8(ko) : l10n().tE(QString::fromUtf8(en));
}

// A registered plugin comes first, so a host can supply its own dialogs. Without one, a single
// Qt-based instance is made on first use and lives until the process ends; callers get a reference
// and own nothing.
FileDialogPlugin& agendaFileDialogs() {
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *registered;
    static QtFileDialogPlugin qtDialogs;
    return qtDialogs;
}

QPushButton* agendaFlatButton(const QString& name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// These are the four attributes _insertStyled() sets, so one added there has to be added here too,
// or stripDecisionLook() would leave it behind.
const QStringList kDecisionAttrs{QStringLiteral("bold"), QStringLiteral("color"), QStringLiteral("background"),
                                 QStringLiteral("small")};

void stripDecisionLook(QTextCursor& c) {
    for (const QString& key : kDecisionAttrs) RichTextDelta::setInline(c, key.toStdString(), Json());
}

// Either the decision text colour or the chip background is enough. Both are upper-cased before
// the comparison, so #ab12cd and #AB12CD count alike. Attributes that are not a JSON object give
// false.
bool hasDecisionMarker(const QTextCharFormat& f) {
    const Json attrs = JsonText::parse(f.property(RichTextDelta::kInlineAttrs).toString());
    if (!attrs.is_object()) return false;
    const QString colour = JsonText::field(attrs, "color").toUpper();
    const QString background = JsonText::field(attrs, "background").toUpper();
    return colour == AgendaEditorScreen::kDecisionColor || background == AgendaEditorScreen::kChipBackground;
}

} // namespace

// ---- inserting -----------------------------------------------------------------------------

int AgendaEditorScreen::_insertionPoint(const QTextCursor&) const {
    // A QTextDocument counts its closing paragraph separator as a character, so the end of the
    // text is one less: an empty document has 1 and gives 0, "abc" has 4 and gives 3.
    return std::max(0, _qa()->characterCount() - 1);
}

// Inserts at the caret, replacing a selection there, or at the end while the caret has not been
// placed. The cursor comes from activeEdit() and the end position from _qa(), so both have to mean
// the same document.
void AgendaEditorScreen::_insertText(const QString& text) {
    QTextEdit* edit = activeEdit();
    auto* pane = qobject_cast<AgendaPaneEdit*>(edit);
    QTextCursor c = edit->textCursor();
    if (!pane || !pane->caretPlaced()) c.setPosition(_insertionPoint(c));
    // The empty format keeps the inserted text from taking on the look of the text beside it.
    c.insertText(RichTextDelta::documentText(text), QTextCharFormat());
    edit->setTextCursor(c);
    if (pane) pane->setCaretPlaced(true);
}

// Writes prefix, text and tag chips as one line, then styles the text and each chip by offset. The
// tags a and bc give a space, " #a ", a space and " #bc " after the text; the spaces inside a chip
// belong to its coloured ground, those between chips do not. The offsets count on documentText()
// keeping the length of the string.
void AgendaEditorScreen::_insertStyled(const QString& prefix, const QString& text, const QString& color,
                                       const QStringList& tags) {
    QStringList chips;
    for (const QString& t : tags) chips << QStringLiteral(" #") + t + QStringLiteral(" ");
    const QString block = chips.isEmpty() ? QString() : QStringLiteral(" ") + chips.join(QStringLiteral(" "));
    const QString inserted = prefix + text + block + QStringLiteral("\n");
    // Raised before the text goes in, since _normDecision() would otherwise take the decision look
    // off again as it does for other added text.
    _styling = true;
    _stylingTimer.start();
    QTextEdit* edit = activeEdit();
    auto* pane = qobject_cast<AgendaPaneEdit*>(edit);
    QTextCursor c = edit->textCursor();
    if (!pane || !pane->caretPlaced()) c.setPosition(_insertionPoint(c));
    // One edit block makes the removal, the text and its styles a single undo step.
    c.beginEditBlock();
    c.removeSelectedText();
    // Taken after the selection is removed, because removing one that lies before the caret moves
    // the caret.
    const int p = c.position();
    c.insertText(RichTextDelta::documentText(inserted), QTextCharFormat());
    const int after = c.position();
    QTextCursor range(_qa());
    const auto style = [&](int from, int length, const std::initializer_list<std::pair<const char*, Json>>& attrs) {
        range.setPosition(from);
        range.setPosition(from + length, QTextCursor::KeepAnchor);
        for (const auto& [key, value] : attrs) RichTextDelta::setInline(range, key, value);
    };
    style(p + int(prefix.size()), int(text.size()), {{"bold", Json(true)}, {"color", JsonText::str(color)}});
    // Example: with p 10, a prefix of 2 and a text of 5, the text lies at 12 to 17, the separating
    // space at 17 and the first chip at 18. The chip for "ab" is 5 long, so the next one begins at
    // 18 + 5 + 1 = 24.
    int chipAt = p + int(prefix.size() + text.size()) + 1;
    for (const QString& chip : chips) {
        style(chipAt, int(chip.size()), {{"background", JsonText::str(kChipBackground)}, {"color", JsonText::str(color)},
                                         {"small", Json(true)}});
        chipAt += int(chip.size()) + 1;
    }
    c.endEditBlock();
    c.setPosition(after);
    edit->setTextCursor(c);
    edit->setCurrentCharFormat(QTextCharFormat());
    if (pane) pane->setCaretPlaced(true);
}

// Takes the decision look off text newly added to minutes, such as a line that carries on the
// format of a decision above it. This call only notes the ranges; the formats are changed on the
// next turn of the event loop, once the current change is over. _normalizing keeps those format
// changes from starting another round.
void AgendaEditorScreen::_normDecision(DeltaDocument* controller, int position, int added) {
    if (_doc.kind != QLatin1String("minutes") || _styling || _normalizing) return;
    QList<QPair<int, int>> ranges;
    const int end = position + added;
    for (QTextBlock b = controller->findBlock(position); b.isValid() && b.position() < end; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Only the part inside the added range counts, so older text keeps its look: with
            // position 10 and 5 added, a fragment from 12 to 20 gives 12 to 15.
            const int from = std::max(position, f.position());
            const int to = std::min(end, f.position() + f.length());
            if (to > from && hasDecisionMarker(f.charFormat())) ranges.append({from, to - from});
        }
    }
    if (ranges.isEmpty()) return;
    const QPointer<AgendaEditorScreen> self(this);
    const QPointer<DeltaDocument> target(controller);
    QTimer::singleShot(0, this, [self, target, ranges] {
        if (!self || !target) return;
        self->_normalizing = true;
        try {
            for (const auto& [from, length] : ranges) {
                QTextCursor c(target.data());
                // The text may have shrunk since the ranges were noted, and QTextCursor does not
                // accept a position beyond the end, so both ends are clamped to the last one.
                const int last = target->characterCount() - 1;
                c.setPosition(std::min(from, last));
                c.setPosition(std::min(from + length, last), QTextCursor::KeepAnchor);
                stripDecisionLook(c);
            }
            // The typing format at the caret is dealt with as well, or the next typed character
            // would bring the look back.
            if (QTextEdit* edit = self->_editOf(target)) {
                QTextCharFormat typing = edit->currentCharFormat();
                Json attrs = JsonText::parse(typing.property(RichTextDelta::kInlineAttrs).toString());
                if (attrs.is_object()) {
                    QTextCursor c = edit->textCursor();
                    c.clearSelection();
                    stripDecisionLook(c);
                    edit->setTextCursor(c);
                }
            }
        } catch (const std::exception& e) {
            debugLog(QStringLiteral("WQM-SAVE decision look left: %1").arg(QString::fromUtf8(e.what())));
        }
        // Reached after a caught exception too; otherwise the flag would stay set and turn later
        // normalising off.
        self->_normalizing = false;
        Q_EMIT self->normalized();
    });
}

// Toggles curly quotation marks round the selection and keeps the result selected, marks included,
// so a second call takes back the first. With nothing selected it inserts an empty pair and puts
// the caret between the two.
void AgendaEditorScreen::_wrapQuote() {
    QTextEdit* edit = activeEdit();
    QTextCursor c = edit->textCursor();
    const int start = c.selectionStart();
    const int endRaw = c.selectionEnd();
    if (start < 0 || endRaw < 0) return;
    const QChar open(0x201C), close(0x201D);
    if (start == endRaw) {
        c.insertText(QString(open) + close);
        c.setPosition(start + 1);
        edit->setTextCursor(c);
        return;
    }
    const QString plain = _qa()->toPlainText();
    const int end = std::min(endRaw, int(plain.size()));
    const QString selected = plain.mid(start, end - start);
    QTextCursor edit2(_qa());
    edit2.beginEditBlock();
    if (selected.size() > 1 && selected.startsWith(open) && selected.endsWith(close)) {
        // The closing mark goes first, since removing the opening one would shift it. A selection
        // from 4 to 9 loses the characters at 8 and at 4, and 4 to 7 stays selected.
        edit2.setPosition(end - 1);
        edit2.setPosition(end, QTextCursor::KeepAnchor);
        edit2.removeSelectedText();
        edit2.setPosition(start);
        edit2.setPosition(start + 1, QTextCursor::KeepAnchor);
        edit2.removeSelectedText();
        edit2.endEditBlock();
        c.setPosition(start);
        c.setPosition(end - 2, QTextCursor::KeepAnchor);
    } else {
        // Again from the back, so that start stays valid: 4 to 7 gets a mark at 7, then one at 4,
        // and the selection becomes 4 to 9.
        edit2.setPosition(end);
        edit2.insertText(QString(close));
        edit2.setPosition(start);
        edit2.insertText(QString(open));
        edit2.endEditBlock();
        c.setPosition(start);
        c.setPosition(end + 2, QTextCursor::KeepAnchor);
    }
    edit->setTextCursor(c);
}

// Copies a picked picture into the images folder and embeds the copy, so the writing does not
// depend on the original staying where it is. The copy runs on a worker thread; if the screen
// closes meanwhile, the file stays in the folder but nothing is inserted. A failed dialog counts
// as no choice, and a failed copy is only logged.
QCoro::Task<> AgendaEditorScreen::_insertGalleryImage() {
    QPointer<AgendaEditorScreen> self(this);
    QStringList chosen;
    try {
        chosen = agendaFileDialogs().pickOpenFiles({QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                                    QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp")},
                                                   false);
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("WQM-SAVE no file dialog: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!self || chosen.isEmpty()) co_return;
    const QString source = chosen.first();
    // Only a regular file is copied: a pipe or a device would never end.
    if (!QFileInfo(source).isFile()) co_return;
    const QString folder = agendaImagesFolder();
    const QString ext = QFileInfo(source).suffix().toLower();
    qint64 ms = QDateTime::currentMSecsSinceEpoch();
    QString target;
    // Two pictures within one millisecond still get names of their own.
    do {
        // The name is the time in milliseconds plus the lower-case extension; while 1000.png
        // exists, the next try is 1001.png.
        target = QDir(folder).filePath(QString::number(ms++) + (ext.isEmpty() ? QString() : QStringLiteral(".") + ext));
    } while (QFileInfo::exists(target));
    QFuture<QString> copy = QtConcurrent::run([source, target] { return copyFileSafely(source, target); });
    const QString error = co_await copy;
    if (!error.isEmpty()) {
        debugLog(QStringLiteral("WQM-SAVE picture not copied: %1").arg(error));
        co_return;
    }
    if (!self) co_return;
    _insertImageFile(target);
}

void AgendaEditorScreen::_insertImageFile(const QString& path) {
    QTextEdit* edit = activeEdit();
    auto* pane = qobject_cast<AgendaPaneEdit*>(edit);
    // The embed goes in through a new cursor without a selection, placed at the anchor, so
    // selected text is not replaced by the picture. -1 stands for a caret not yet placed and leads
    // to the end of the document.
    int at = pane && pane->caretPlaced() ? edit->textCursor().anchor() : -1;
    if (at < 0 || at > _qa()->characterCount() - 1) at = _insertionPoint(edit->textCursor());
    QTextCursor c(_qa());
    c.setPosition(at);
    c.beginEditBlock();
    RichTextDelta::insertEmbed(c, Json{{"image", JsonText::str(path)}});
    c.endEditBlock();
    edit->setTextCursor(c);
    _markDirty();
}

// ---- snippets ------------------------------------------------------------------------------

QCoro::Task<> AgendaEditorScreen::_openSnippetSheet() {
    // The sheet ends with a list whose first item names the action: insert with the text, remove
    // with the id, or add. Removing and adding open the sheet again with the snippets read anew;
    // inserting or dismissing ends the round. When the snippets cannot be read, the sheet still
    // opens, empty, with its add button.
    QPointer<AgendaEditorScreen> self(this);
    QList<TextSnippet> snippets;
    try {
        snippets = textSnippetRepository().all();
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("WQM-SAVE snippets not read: %1").arg(QString::fromUtf8(e.what())));
    }
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("agendaSnippetSheet"));
    sheet->setMinimumHeight(int(height() * 0.55));
    auto* column = new QVBoxLayout(sheet);
    auto* header = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("\u2630  ") + l10n().tr(QStringLiteral("wqmSnippets")), sheet);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* add = new QToolButton(sheet);
    add->setObjectName(QStringLiteral("agendaSnippetAdd"));
    add->setText(QStringLiteral("+"));
    add->setToolTip(l10n().tr(QStringLiteral("wqmAddSnippet")));
    header->addWidget(title, 1);
    header->addWidget(add);
    column->addLayout(header);
    auto* scroll = new QScrollArea(sheet);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    const bool ko = _viewLang == QLatin1String("ko");
    for (const TextSnippet& s : snippets) {
        // A blank text falls back to the other language, so a snippet written in one language
        // still has something to show and insert.
        const QString text = ko ? (s.content.trimmed().isEmpty() ? s.contentEn : s.content)
                                : (s.contentEn.trimmed().isEmpty() ? s.content : s.contentEn);
        auto* row = new QHBoxLayout();
        auto* pick = agendaFlatButton(QStringLiteral("agendaSnippetRow"), text, list);
        pick->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px; }"));
        pick->setProperty("snippetId", s.id);
        auto* remove = new QToolButton(list);
        remove->setObjectName(QStringLiteral("agendaSnippetRemove"));
        remove->setText(QStringLiteral("\u2715"));
        row->addWidget(pick, 1);
        row->addWidget(remove);
        rows->addLayout(row);
        QObject::connect(pick, &QPushButton::clicked, sheet, [sheet, text] { ModalOverlay::finishFrom(sheet, QVariantList{"insert", text}); });
        QObject::connect(remove, &QToolButton::clicked, sheet, [sheet, id = s.id] {
            ModalOverlay::finishFrom(sheet, QVariantList{"remove", id});
        });
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    QObject::connect(add, &QToolButton::clicked, sheet, [sheet] { ModalOverlay::finishFrom(sheet, QVariantList{"add"}); });
    const auto opened = BottomSheet::open(this, sheet);
    // A dismissed sheet gives an invalid value, which toList() turns into an empty list.
    const QVariantList answer = (co_await opened).toList();
    if (!self || answer.isEmpty()) co_return;
    const QString what = answer.first().toString();
    if (what == QLatin1String("insert")) {
        _insertText(answer.value(1).toString());
    } else if (what == QLatin1String("remove")) {
        try {
            textSnippetRepository().remove(answer.value(1).toString());
        } catch (const std::exception& e) {
            debugLog(QStringLiteral("WQM-SAVE snippet not removed: %1").arg(QString::fromUtf8(e.what())));
        }
        co_await _openSnippetSheet();
    } else if (what == QLatin1String("add")) {
        co_await _addSnippetDialog();
        if (self) co_await _openSnippetSheet();
    }
}

// Asks for the two texts and stores them when at least one is left after trimming.
// _openSnippetSheet() opens its list again whatever the outcome, so cancelling leads back there.
QCoro::Task<> AgendaEditorScreen::_addSnippetDialog() {
    QPointer<AgendaEditorScreen> self(this);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("agendaAddSnippetDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(l10n().tr(QStringLiteral("wqmAddSnippet")));
    auto* form = new QFormLayout(dialog);
    auto* ko = new QLineEdit(dialog);
    ko->setObjectName(QStringLiteral("agendaSnippetKo"));
    auto* en = new QLineEdit(dialog);
    en->setObjectName(QStringLiteral("agendaSnippetEn"));
    form->addRow(new QLabel(l10n().tr(QStringLiteral("wqmAddSnippet")), dialog));
    form->addRow(l10n().tr(QStringLiteral("wqmKoLabel")), ko);
    form->addRow(l10n().tE(QStringLiteral("English")), en);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(l10n().tr(QStringLiteral("wqmCancel")), QDialogButtonBox::RejectRole);
    buttons->addButton(l10n().tr(QStringLiteral("wqmAdd")), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("agendaAskYes"));
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto done = AwaitedResult::create();
    QObject::connect(dialog, &QDialog::finished, dialog, [done, ko, en](int code) {
        done->complete(code == QDialog::Accepted ? QVariant(QStringList{ko->text(), en->text()}) : QVariant());
    });
    // Ends the wait when the dialog is destroyed without having finished, for instance along with
    // the screen.
    QObject::connect(dialog, &QObject::destroyed, [done] { done->complete(); });
    dialog->open();
    ko->setFocus();
    const QVariant answer = co_await AwaitedResult::Awaiter{done.get()};
    if (!answer.isValid()) co_return;
    const QStringList texts = answer.toStringList();
    const QString koText = texts.value(0).trimmed();
    const QString enText = texts.value(1).trimmed();
    if (koText.isEmpty() && enText.isEmpty()) co_return;
    try {
        textSnippetRepository().add(koText, enText);
    } catch (const std::exception& e) {
        if (self) SnackBarHost::showError(self, e);
    }
}

// ---- the reference drawer ------------------------------------------------------------------

QCoro::Task<> AgendaEditorScreen::_openRefDrawer() {
    QPointer<AgendaEditorScreen> self(this);
    // The drawer takes 86 percent of the width up to a limit of 420: a width of 400 gives 344, and
    // 489 or more gives 420.
    const auto opened = SideDrawer::open(this, _refDrawer(), SideDrawer::Side::right, true,
                                         [](int w) { return std::min(420, int(w * 0.86)); });
    co_await opened;
}

// Builds the drawer once and a function that fills it, which runs again at each change of the
// tray. The body is replaced as a whole, so its handlers may capture the cards and indexes of the
// moment it was built, while the outer widget stays and can be used to close the drawer.
QWidget* AgendaEditorScreen::_refDrawer() {
    auto* drawer = new QWidget;
    drawer->setObjectName(QStringLiteral("agendaRefDrawer"));
    auto* outer = new QVBoxLayout(drawer);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget(drawer);
    outer->addWidget(body);
    const QPointer<AgendaEditorScreen> self(this);
    // Built again from the tray at every change of it.
    auto fill = std::make_shared<std::function<void()>>();
    // Held weakly by itself (the tray's connection keeps it while the drawer lives), or it would
    // keep itself for ever.
    *fill = [self, drawer, fillW = std::weak_ptr<std::function<void()>>(fill)] {
        const auto fill = fillW.lock();
        if (!self || !fill) return;
        AgendaEditorScreen* screen = self.data();
        QWidget* old = drawer->findChild<QWidget*>(QStringLiteral("agendaRefBody"), Qt::FindDirectChildrenOnly);
        // The old body goes at once, and its buttons with it, so a refill must not run inside a
        // click handler of one of them; the language buttons and the tray's signal put it off to
        // the next turn of the event loop. On the first fill there is no old body, and deleting
        // null does nothing.
        delete old;
        auto* content = new QWidget(drawer);
        content->setObjectName(QStringLiteral("agendaRefBody"));
        drawer->layout()->addWidget(content);
        auto* column = new QVBoxLayout(content);
        const QList<RefCard>& cards = refTray().cards();
        const bool ko = agendaUiKo();
        auto* header = new QHBoxLayout();
        auto* title = new QLabel(QStringLiteral("\u25C6 ") +
                                     (ko ? QStringLiteral("모음집 (%1)").arg(cards.size())
                                         : l10n().tF(QStringLiteral("Collection ({0})"), {cards.size()})),
                                 content);
        title->setObjectName(QStringLiteral("agendaRefTitle"));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        auto* import = new QToolButton(content);
        import->setObjectName(QStringLiteral("agendaRefImport"));
        import->setText(QStringLiteral("\u2B07"));
        import->setToolTip(agendaPick("보석글 매니저에서 가져오기", "Import from the gem library"));
        QObject::connect(import, &QToolButton::clicked, content, [content] { (void)pickGemsFromLibrary(content); });
        auto* close = new QToolButton(content);
        close->setObjectName(QStringLiteral("agendaRefClose"));
        close->setText(QStringLiteral("\u2715"));
        QObject::connect(close, &QToolButton::clicked, content, [drawer] { ModalOverlay::finishFrom(drawer, {}); });
        header->addWidget(title, 1);
        header->addWidget(import);
        header->addWidget(close);
        column->addLayout(header);
        // An English interface gets no language choice, as _insertRef() sets en there by itself.
        if (!l10n().uiLanguage().startsWith(QLatin1String("en"))) {
            auto* choice = new QHBoxLayout();
            const QList<QPair<QString, QString>> langs{
                {QStringLiteral("en"), agendaPick("영문", "English")},
                {QStringLiteral("ko"), ko ? QStringLiteral("한글") : l10n().currentNativeName()},
                {QStringLiteral("both"), agendaPick("둘 다", "Both")}};
            for (const auto& [value, label] : langs) {
                auto* b = new QPushButton(label, content);
                b->setObjectName(QStringLiteral("agendaRefLang_") + value);
                b->setCheckable(true);
                b->setChecked(screen->_refLang == value);
                QObject::connect(b, &QPushButton::clicked, content, [self, fill, value = value] {
                    if (!self) return;
                    self->_refLang = value;
                    QTimer::singleShot(0, self.data(), [fill] { (*fill)(); });
                });
                choice->addWidget(b);
            }
            column->addLayout(choice);
        }
        if (cards.isEmpty()) {
            auto* empty = new QLabel(ko ? QStringLiteral("모은 조각이 없습니다.\n경전 문단 옆 💎 를 누르면 여기에 쌓입니다(다시 누르면 빠짐).")
                                        : l10n().tE(QStringLiteral("Nothing collected yet.")),
                                     content);
            empty->setObjectName(QStringLiteral("agendaRefEmpty"));
            empty->setAlignment(Qt::AlignCenter);
            empty->setWordWrap(true);
            column->addStretch(1);
            column->addWidget(empty);
            column->addStretch(1);
            return;
        }
        auto* scroll = new QScrollArea(content);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* list = new QWidget(scroll);
        auto* rows = new QVBoxLayout(list);
        rows->setSpacing(8);
        for (int i = 0; i < cards.size(); ++i) {
            const RefCard card = cards[i];
            auto* frame = new QFrame(list);
            frame->setObjectName(QStringLiteral("agendaRefCard"));
            frame->setStyleSheet(QStringLiteral("#agendaRefCard { background: white; border: 1px solid #C9DADF; border-radius: 8px; }"));
            auto* cardColumn = new QVBoxLayout(frame);
            if (!card.textEn.isEmpty()) cardColumn->addWidget(new VqElidedText(card.textEn, 4, frame));
            if (!card.text.isEmpty()) cardColumn->addWidget(new VqElidedText(card.text, 6, frame));
            if (!card.source.isEmpty()) cardColumn->addWidget(new QLabel(QStringLiteral("— ") + card.source, frame));
            auto* buttons = new QHBoxLayout();
            auto* remove = agendaFlatButton(QStringLiteral("agendaRefRemove"), agendaPick("빼기", "Remove"), frame);
            auto* insert = agendaFlatButton(QStringLiteral("agendaRefInsert"), agendaPick("가져오기", "Insert"), frame);
            // The index is the card's place when the rows were built; a change of the tray
            // rebuilds them and so renews it.
            QObject::connect(remove, &QPushButton::clicked, frame, [i] { refTray().removeAt(i); });
            QObject::connect(insert, &QPushButton::clicked, frame, [self, card] {
                if (!self) return;
                self->_insertRef(card);
                self->_snack(agendaPick("본문에 넣었습니다", "Inserted"), 1000);
            });
            buttons->addStretch(1);
            buttons->addWidget(remove);
            buttons->addWidget(insert);
            cardColumn->addLayout(buttons);
            rows->addWidget(frame);
        }
        rows->addStretch(1);
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
        auto* footer = new QHBoxLayout();
        auto* clear = agendaFlatButton(QStringLiteral("agendaRefClearAll"), agendaPick("모두 비우기", "Clear all"), content);
        auto* all = agendaFlatButton(QStringLiteral("agendaRefInsertAll"), agendaPick("모두 가져오기", "Insert all"), content);
        QObject::connect(clear, &QPushButton::clicked, content, [] {
            // From the back, since removing a card shifts those after it: three cards go as 2, 1,
            // 0.
            for (int i = int(refTray().cards().size()) - 1; i >= 0; --i) refTray().removeAt(i);
        });
        QObject::connect(all, &QPushButton::clicked, content, [self, drawer] {
            if (!self) return;
            // The list is read at the click and copied. _insertRef() leaves the caret behind its
            // text, so the cards follow one another in tray order.
            const QList<RefCard> now = refTray().cards();
            for (const RefCard& c : now) self->_insertRef(c);
            ModalOverlay::finishFrom(drawer, {});
        });
        footer->addWidget(clear);
        footer->addStretch(1);
        footer->addWidget(all);
        column->addLayout(footer);
    };
    delete body;
    (*fill)();
    // Rebuilt on the next turn: a tray change may come from one of the drawer's own buttons.
    QObject::connect(&refTray(), &RefTrayService::changed, drawer, [drawer, fill] {
        QTimer::singleShot(0, drawer, [fill] { (*fill)(); });
    });
    return drawer;
}

// Puts one card into the translation pane when the dual view has that one active, otherwise into
// the main one. The parts follow _refLang: en falls back to the Korean text when there is no
// English, ko has no such fallback, and both puts English first. Example: both with "Hi", "안녕" and
// a source S gives the three lines "Hi", "안녕" and "— S".
void AgendaEditorScreen::_insertRef(const RefCard& card) {
    DeltaDocument* target = _dual && _transActive && _qTrans ? _qTrans : _qMain;
    QTextEdit* edit = _editOf(target);
    const QString ko = card.text.trimmed();
    const QString en = card.textEn.trimmed();
    if (l10n().uiLanguage().startsWith(QLatin1String("en"))) _refLang = QStringLiteral("en");
    QStringList parts;
    if (_refLang == QLatin1String("ko")) parts << ko;
    else if (_refLang == QLatin1String("en")) parts << (en.isEmpty() ? ko : en);
    else parts << en << ko;
    // Empty parts leave no blank line, and a card with nothing in it inserts nothing.
    parts.removeAll(QString());
    const QString source = (card.fullSource.isEmpty() ? card.source : card.fullSource).trimmed();
    if (!source.isEmpty()) parts << QStringLiteral("— ") + source;
    const QString joined = parts.join(QLatin1Char('\n'));
    if (joined.isEmpty()) return;
    auto* pane = qobject_cast<AgendaPaneEdit*>(edit);
    const int last = target->characterCount() - 1;
    int at = pane && pane->caretPlaced() ? edit->textCursor().anchor() : -1;
    if (at < 0 || at > last) at = last;
    QTextCursor c(target);
    c.setPosition(at);
    // Unless it goes to the very start, a card begins on a new line. Putting A and then B into an
    // empty document leaves one blank line between them: A ends its own line, and B brings a line
    // end in front.
    c.insertText(RichTextDelta::documentText((at > 0 ? QStringLiteral("\n") : QString()) + joined + QStringLiteral("\n")),
                 QTextCharFormat());
    if (edit) {
        edit->setTextCursor(c);
        if (pane) pane->setCaretPlaced(true);
    }
    _dirty = true;
}

// ---- a new writing for a card --------------------------------------------------------------

QString agendaNewWritingTitle(const RefCard& card, const QDate& today) {
    // A card without a source is named by the day: on 5 March the English title is "Writing 0305".
    const QString source = card.source.trimmed();
    if (!source.isEmpty()) return source;
    const QString word = agendaUiKo() ? QStringLiteral("글") : l10n().tE(QStringLiteral("Writing"));
    return word + QLatin1Char(' ') + today.toString(QStringLiteral("MMdd"));
}

// Serves a card when no writing is open: asks for a title, creates the writing, opens its editor
// and gives the card to the inserter that is then current. Cancelling and a blank title both come
// out as an empty string and end it before anything is created. An error while creating is shown
// only if the asking widget still exists.
QCoro::Task<> createWritingAndInsert(QWidget* context, DeskNavigator* navigator, RefCard card) {
    QPointer<QWidget> from(context);
    QPointer<DeskNavigator> nav(navigator);
    if (!from || !nav) co_return;
    const auto asked = AgendaAskDialog::ask(from, QStringLiteral("agendaNewWritingDialog"), agendaPick("새 글 만들기", "New writing"),
                                            agendaPick("열린 글이 없어 새 글을 만들고 이 보석글을 넣습니다.",
                                                       "No writing is open — a new one is created with this gem."),
                                            agendaNewWritingTitle(card, QDate::currentDate()), agendaPick("취소", "Cancel"),
                                            agendaPick("만들기", "Create"), AgendaEditorScreen::kTeal, agendaPick("제목", "Title"));
    const QVariant answer = co_await asked;
    const QString title = answer.toString().trimmed();
    if (title.isEmpty() || !nav) co_return;
    AgendaDoc doc;
    try {
        doc = NewWritingService::create(title);
    } catch (const std::exception& e) {
        if (from) SnackBarHost::showError(from, e);
        co_return;
    }
    (void)nav->push(new AgendaEditorScreen(doc));
    // The new editor may not be current right after the push, so it is looked for up to 40 times
    // with waits of 100 milliseconds, about 4 seconds in all. After that, or when a wait reports
    // false, the writing exists but the card is not inserted.
    for (int check = 0; check < 40; ++check) {
        if (RefCardInserter* editor = RefCardInserter::current()) {
            editor->insertRefCard(card);
            co_return;
        }
        const auto slept = sleepFor(std::chrono::milliseconds(100), nav.data());
        if (!co_await slept) co_return;
    }
}

} // namespace zelvora
