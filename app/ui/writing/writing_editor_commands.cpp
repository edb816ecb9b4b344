#include "ui/writing/writing_editor_commands.h"

#include "services/settings/l10n_service.h"
#include "services/writing/diff_inbox_service.h"
#include "ui/icons/icon_painter.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/selection/wqm_selection_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QGlyphRun>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

namespace zelvora {

namespace {

const QColor kGrey(0x42, 0x42, 0x42);

bool isSyllable(QChar c) {
    return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3;
}

// Characters that join the syllable before them when shaped: conjoining jamo (old Hangul), marks
// such as the Hangul tone marks, joiners and variation selectors; anything outside the BMP too.
bool joinsPrevious(QChar c) {
    const char16_t u = c.unicode();
    return c.isMark() || c.isSurrogate() || c.category() == QChar::Other_Format || (u >= 0x1100 && u <= 0x11FF) ||
           (u >= 0xA960 && u <= 0xA97F) || (u >= 0xD7B0 && u <= 0xD7FF);
}

// A fragment drawn in the writing's own font: bold, another size or spacing keep their shaping.
bool inPlainFont(const QTextCharFormat& format) {
    if (format.isImageFormat()) return false;
    const QMap<int, QVariant> properties = format.properties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        if (it.key() >= QTextFormat::FirstFontProperty && it.key() <= QTextFormat::LastFontProperty) return false;
    return true;
}

bool isUnshaped(const QTextCharFormat& format) {
    return format.properties().size() == 1 && format.fontStyleStrategy() == QFont::PreferNoShaping;
}

bool ownFormats(const QList<QTextLayout::FormatRange>& formats) {
    return std::all_of(formats.cbegin(), formats.cend(), [](const QTextLayout::FormatRange& r) { return isUnshaped(r.format); });
}

struct Glyphs {
    QString family;
    QList<quint32> indexes;
    QList<QPointF> positions;
    bool operator==(const Glyphs&) const = default;
};

// The glyphs and their places; the fonts compare by family, as the two ways resolve to
// different engines of the same font.
QList<Glyphs> glyphsOf(const QString& text, QFont font, bool shaped) {
    if (!shaped) font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine().setLineWidth(1e9);
    layout.endLayout();
    QList<Glyphs> glyphs;
    for (const QGlyphRun& run : layout.glyphRuns())
        glyphs.append({run.rawFont().familyName(), run.glyphIndexes(), run.positions()});
    return glyphs;
}

} // namespace

QList<QTextLayout::FormatRange> WritingEditorCommands::unshapedRuns(const QString& text) {
    static const QTextCharFormat unshaped = [] {
        QTextCharFormat f;
        f.setFontStyleStrategy(QFont::PreferNoShaping);
        return f;
    }();
    QList<QTextLayout::FormatRange> runs;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        if (!isSyllable(text.at(i))) {
            ++i;
            continue;
        }
        qsizetype next = i;
        qsizetype end = i;
        while (next < n && (isSyllable(text.at(next)) || text.at(next) == QLatin1Char(' '))) {
            if (isSyllable(text.at(next))) end = next + 1;
            ++next;
        }
        if (end == next && end < n && joinsPrevious(text.at(end))) {
            --end;
            while (end > i && !isSyllable(text.at(end - 1))) --end;
        }
        if (end > i) runs.append({int(i), int(end - i), unshaped});
        i = next;
    }
    return runs;
}

bool WritingEditorCommands::syllablesNeedNoShaping(const QFont& font) {
    static QHash<QString, bool> known;
    // The key names the first family only; the fallbacks decide which font draws Hangul.
    const QString key = font.key() + QLatin1Char('|') + font.families().join(QLatin1Char(','));
    if (auto it = known.constFind(key); it != known.constEnd()) return *it;
    // A fixed random sequence of syllables with blanks: kerning between them or a substitution
    // shows as a difference. Short, as its glyphs are loaded cold in both engines.
    QString probe;
    QRandomGenerator rng(11);
    for (int i = 0; i < 800; ++i) {
        probe += QChar(char16_t(0xAC00 + rng.bounded(11172)));
        if (rng.bounded(4) == 0) probe += QLatin1Char(' ');
    }
    const bool same = glyphsOf(probe, font, true) == glyphsOf(probe, font, false);
    known.insert(key, same);
    return same;
}

WritingEditorCommands::WritingEditorCommands(QTextEdit* editor, std::function<bool()> hasCaret, QWidget* panel)
    : QObject(editor), _editor(editor), _hasCaret(std::move(hasCaret)), _panel(panel) {
    _timer.setInterval(kTickMs);
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, [this] { tick(); });
    editor->installEventFilter(this);
    editor->viewport()->installEventFilter(this);
    // The document tells of an edit before laying it out, so the runs are in place for that layout.
    connect(editor->document(), &QTextDocument::contentsChange, this, [this](int from, int, int added) { _hintBlocks(from, added); });
    // The font check loads glyphs cold; done once the editor is idle, the first edit finds it made.
    QTimer::singleShot(0, this, [this] {
        if (_alive()) (void)syllablesNeedNoShaping(_editor->document()->defaultFont());
    });
}

WritingEditorCommands::~WritingEditorCommands() {
    stopAutoScroll();
    if (_menu) _menu->deleteLater();
}

WritingEditorCommands::Command WritingEditorCommands::commandFor(int key, Qt::KeyboardModifiers modifiers) {
    modifiers &= ~Qt::KeypadModifier;
    const bool ctrl = modifiers == Qt::ControlModifier;
    const bool meta = modifiers == Qt::MetaModifier;
    const bool plain = ctrl || meta;
    switch (key) {
    case Qt::Key_A: return plain ? Command::selectAll : Command::none;
    case Qt::Key_C: return plain ? Command::copy : Command::none;
    case Qt::Key_X: return plain ? Command::cut : Command::none;
    case Qt::Key_V: return plain ? Command::paste : Command::none;
    case Qt::Key_Z:
        if (plain) return Command::undo;
        if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) || modifiers == (Qt::MetaModifier | Qt::ShiftModifier))
            return Command::redo;
        return Command::none;
    case Qt::Key_Y: return ctrl ? Command::redo : Command::none;
    default: return Command::none;
    }
}

std::optional<double> WritingEditorCommands::autoScrollStep(double y, double top, double bottom) {
    if (y > bottom - kEdge) return std::clamp(y - (bottom - kEdge), 0.0, double(kEdge)) * 0.6 + 5;
    if (y < top + kEdge) return -(std::clamp((top + kEdge) - y, 0.0, double(kEdge)) * 0.6 + 5);
    return std::nullopt;
}

QUrl WritingEditorCommands::lookupAddress(Lookup lookup, const QString& text) {
    // The reader's lookups and ours open the same pages on the same (preference-set) hosts;
    // the translation is always into Korean, whatever the interface speaks.
    WqmLookup same = WqmLookup::google;
    switch (lookup) {
    case Lookup::google: same = WqmLookup::google; break;
    case Lookup::naver: same = WqmLookup::naver; break;
    case Lookup::tavirLibrary: same = WqmLookup::tavirLib; break;
    case Lookup::tavirSite: same = WqmLookup::tavirOrg; break;
    case Lookup::ocean: same = WqmLookup::ocean; break;
    case Lookup::translate: same = WqmLookup::translate; break;
    }
    return wqmLookupAddress(same, wqmFormEncode(text), QStringLiteral("ko"), WqmLookupHosts::fromPreferences());
}

void WritingEditorCommands::appendText(QTextEdit* editor, const QString& text) {
    if (!editor || !editor->document() || text.isEmpty()) return;
    QTextDocument* doc = editor->document();
    const QTextCursor before = editor->textCursor();
    const int anchor = before.anchor();
    const int position = before.position();
    // Laying the whole insert out at once is what makes a long one slow. With a zero page size
    // the edit leaves the layout alone; the size set back lays the writing out a step at a time,
    // what is shown first, as when a long writing opens.
    const QSizeF page = doc->pageSize();
    const bool lazy = text.size() >= kLazyLayoutChars && !page.isNull();
    QTextCursor c(doc);
    c.setPosition(std::max(0, doc->characterCount() - 1));
    c.beginEditBlock();
    if (lazy) doc->setPageSize(QSizeF(0, 0));
    c.insertText(text, QTextCharFormat());
    c.endEditBlock();
    if (lazy) doc->setPageSize(page);
    // Only a caret at the very end moved with the insert; setting it again otherwise would lay
    // out everything up to it at once.
    if (editor->textCursor().anchor() != anchor || editor->textCursor().position() != position) {
        QTextCursor after(doc);
        after.setPosition(anchor);
        after.setPosition(position, QTextCursor::KeepAnchor);
        editor->setTextCursor(after);
    }
}

void WritingEditorCommands::_hintBlocks(int from, int added) {
    if (!_alive()) return;
    QTextDocument* doc = _editor->document();
    const QTextBlock last = doc->findBlock(from + added);
    std::optional<bool> fontAllows;
    for (QTextBlock block = doc->findBlock(from); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        // An input method's composition keeps its own formats, placed in the text it shows.
        if (layout && layout->preeditAreaText().isEmpty() && ownFormats(layout->formats())) {
            QList<QTextLayout::FormatRange> runs = unshapedRuns(block.text());
            for (auto it = block.begin(); !runs.isEmpty() && !it.atEnd(); ++it)
                if (!inPlainFont(it.fragment().charFormat())) runs.clear();
            if (!runs.isEmpty() && !fontAllows) fontAllows = syllablesNeedNoShaping(doc->defaultFont());
            if (fontAllows && !*fontAllows) runs.clear();
            if (runs != layout->formats()) layout->setFormats(runs);
        }
        if (block == last) break;
    }
}

bool WritingEditorCommands::_alive() const {
    return _editor && _editor->document();
}

QString WritingEditorCommands::_text() const {
    if (!_alive()) return {};
    // toPlainText keeps one U+FFFC per image and one "\n" between blocks, as positions count.
    return _editor->document()->toPlainText() + QLatin1Char('\n');
}

void WritingEditorCommands::run(Command command) {
    switch (command) {
    case Command::selectAll: selectAll(); break;
    case Command::copy: copy(); break;
    case Command::cut: cut(); break;
    case Command::paste: paste(); break;
    case Command::undo: undo(); break;
    case Command::redo: redo(); break;
    case Command::none: break;
    }
}

void WritingEditorCommands::selectAll() {
    if (!_alive()) return;
    QTextCursor c(_editor->document());
    c.setPosition(0);
    c.setPosition(std::max(0, _editor->document()->characterCount() - 1), QTextCursor::KeepAnchor);
    _editor->setTextCursor(c);
}

void WritingEditorCommands::copy() {
    if (!_alive()) return;
    const QTextCursor c = _editor->textCursor();
    if (!c.hasSelection()) return;
    const QString text = _text();
    const int start = std::clamp(c.selectionStart(), 0, int(text.size()));
    const int end = std::clamp(c.selectionEnd(), 0, int(text.size()));
    if (start >= end) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text.mid(start, end - start));
}

void WritingEditorCommands::cut() {
    if (!_alive()) return;
    QTextCursor c = _editor->textCursor();
    if (!c.hasSelection()) return;
    copy();
    const int start = c.selectionStart();
    c.removeSelectedText();
    c.setPosition(start);
    _editor->setTextCursor(c);
}

void WritingEditorCommands::paste() {
    if (!_alive()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    if (text.isEmpty()) return;
    QTextDocument* doc = _editor->document();
    const int last = std::max(0, doc->characterCount() - 1);
    const QTextCursor now = _editor->textCursor();
    const bool valid = _hasCaret && _hasCaret();
    const int start = valid ? std::clamp(now.selectionStart(), 0, last) : last;
    const int end = valid ? std::clamp(now.selectionEnd(), start, last) : start;
    QTextCursor c(doc);
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    // Plain text only: the formatting of the text before does not spread into the paste.
    c.insertText(text, QTextCharFormat());
    _editor->setTextCursor(c);
}

void WritingEditorCommands::undo() {
    if (_alive()) _editor->undo();
}

void WritingEditorCommands::redo() {
    if (_alive()) _editor->redo();
}

QString WritingEditorCommands::selectedText() const {
    if (!_alive()) return {};
    const QTextCursor c = _editor->textCursor();
    if (!c.hasSelection()) return {};
    const QString text = _text();
    const int start = std::clamp(c.selectionStart(), 0, int(text.size()));
    const int end = std::clamp(c.selectionEnd(), 0, int(text.size()));
    return text.mid(start, end - start).trimmed();
}

void WritingEditorCommands::lookUp(Lookup lookup) {
    const QString text = selectedText();
    if (text.isEmpty()) return;
    if (lookup == Lookup::tavirLibrary || lookup == Lookup::tavirSite || lookup == Lookup::ocean) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    }
    (void)ExternalLinkOpener::instance().open(_panel, lookupAddress(lookup, text));
}

void WritingEditorCommands::showContextMenu(QPoint global) {
    if (!_alive()) return;
    if (_menu) _menu->close();
    const QString text = selectedText();
    const bool hasText = !text.isEmpty();
    auto* menu = new QMenu(_panel);
    menu->setObjectName(QStringLiteral("writingEditorMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QFont f = menu->font();
    f.setPointSizeF(13);
    menu->setFont(f);
    const auto& l = L10nService::instance();
    auto add = [&](const char* icon, const QColor& colour, const char* key, bool needsText, std::function<void()> action) {
        QAction* a = menu->addAction(IconPainter::icon(IconFamily::line, QString::fromLatin1(icon), colour, 14),
                                     l.tr(QString::fromLatin1(key)));
        a->setObjectName(QString::fromLatin1(key));
        a->setEnabled(!needsText || hasText);
        QPointer<WritingEditorCommands> self(this);
        connect(a, &QAction::triggered, this, [self, action] {
            // The choice counts only while the panel and its editor are still there.
            if (!self || !self->_alive() || !self->_panel || !self->_panel->isVisible()) return;
            action();
        });
    };
    add("content_cut", kGrey, "commonCut", true, [this] { _editor->cut(); });
    add("content_copy", kGrey, "commonCopy", true, [this] { _editor->copy(); });
    add("content_paste", kGrey, "commonPaste", false, [this] { _editor->paste(); });
    add("select_all", kGrey, "commonSelectAll", false, [this] { selectAll(); });
    menu->addSeparator();
    add("public", QColor(0x42, 0x85, 0xF4), "ctxSearchGoogle", true, [this] { lookUp(Lookup::google); });
    add("public", QColor(0x03, 0xC7, 0x5A), "ctxSearchNaver", true, [this] { lookUp(Lookup::naver); });
    add("menu_book", QColor(0x0D, 0x47, 0xA1), "ctxSearchTavirLib", true, [this] { lookUp(Lookup::tavirLibrary); });
    add("menu_book", QColor(0x0D, 0x47, 0xA1), "ctxSearchTavirOrg", true, [this] { lookUp(Lookup::tavirSite); });
    add("menu_book", QColor(0x0D, 0x47, 0xA1), "ctxSearchOcean", true, [this] { lookUp(Lookup::ocean); });
    add("translate", QColor(0x42, 0x85, 0xF4), "ctxGoogleTranslate", true, [this] { lookUp(Lookup::translate); });
    menu->addSeparator();
    add("description", QColor(0x15, 0x65, 0xC0), "ctxSendToDoc1", true, [this] { diffInbox().addToDoc1(selectedText()); });
    add("description", QColor(0xEA, 0x58, 0x0C), "ctxSendToDoc2", true, [this] { diffInbox().addToDoc2(selectedText()); });
    _menu = menu;
    menu->popup(global);
}

std::optional<int> WritingEditorCommands::_positionAt(QPoint global) const {
    if (!_alive()) return std::nullopt;
    return _editor->cursorForPosition(_editor->viewport()->mapFromGlobal(global)).position();
}

void WritingEditorCommands::pointerDown(QPoint global) {
    _pointer = global;
    _anchor = _positionAt(global);
}

void WritingEditorCommands::pointerMove(QPoint global) {
    _pointer = global;
    if (!_editor) {
        stopAutoScroll();
        return;
    }
    const QRect box(_editor->mapToGlobal(QPoint(0, 0)), _editor->size());
    const int y = global.y();
    if (y > box.top() + box.height() - kEdge || y < box.top() + kEdge) {
        if (!_timer.isActive()) {
            _offset = _editor->verticalScrollBar()->value();
            _timer.start();
        }
    } else {
        stopAutoScroll();
    }
}

void WritingEditorCommands::tick() {
    if (!_alive() || !_pointer || !_anchor) {
        stopAutoScroll();
        return;
    }
    const QRect box(_editor->mapToGlobal(QPoint(0, 0)), _editor->size());
    const auto step = autoScrollStep(_pointer->y(), box.top(), box.top() + box.height());
    if (!step) {
        stopAutoScroll();
        return;
    }
    QScrollBar* bar = _editor->verticalScrollBar();
    // The bar counts whole pixels; the exact offset carries the fractions from tick to tick.
    if (std::lround(_offset) != bar->value()) _offset = bar->value();
    const double next = std::clamp(_offset + *step, 0.0, double(bar->maximum()));
    const bool moved = next != _offset;
    if (moved) {
        _offset = next;
        bar->setValue(int(std::lround(next)));
    }
    const auto extent = _positionAt(*_pointer);
    if (extent) {
        QTextCursor c(_editor->document());
        c.setPosition(std::clamp(*_anchor, 0, _editor->document()->characterCount() - 1));
        c.setPosition(*extent, QTextCursor::KeepAnchor);
        _editor->setTextCursor(c);
        // Setting the cursor scrolls it into view; the ticks alone move the writing.
        bar->setValue(int(std::lround(_offset)));
    }
    if (!moved) stopAutoScroll();
}

void WritingEditorCommands::stopAutoScroll() {
    _timer.stop();
}

bool WritingEditorCommands::eventFilter(QObject* watched, QEvent* e) {
    // The editor's own teardown sends events too, when it is no longer a QTextEdit: the pointer is
    // read only for the events handled here.
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchCancel:
    case QEvent::Leave:
    case QEvent::ContextMenu: break;
    default: return false;
    }
    if (!_editor) return false;
    if (watched == _editor.data() && (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(e);
        const Command command = commandFor(key->key(), key->modifiers());
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool ours = command != Command::none;
        // The map owns these letters with Ctrl or Meta: a combination outside it does nothing,
        // rather than whatever the editor would make of it.
        const bool claimed = ours || ((mods & (Qt::ControlModifier | Qt::MetaModifier)) &&
                                      QList<int>{Qt::Key_A, Qt::Key_C, Qt::Key_X, Qt::Key_V, Qt::Key_Z, Qt::Key_Y}.contains(key->key()));
        if (!claimed) return false;
        if (e->type() == QEvent::ShortcutOverride) {
            e->accept();
            return true;
        }
        run(command);
        return true;
    }
    if (watched == _editor->viewport()) {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            const QPoint global = me->globalPosition().toPoint();
            if (me->buttons() & Qt::RightButton) {
                showContextMenu(global);
                return true;
            }
            pointerDown(global);
            return false;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->buttons() == Qt::NoButton) return false;
            pointerMove(me->globalPosition().toPoint());
            // While the band scrolls, the ticks place the selection; the editor's own scrolling
            // would add to ours.
            return _timer.isActive();
        }
        case QEvent::MouseButtonRelease:
        case QEvent::TouchCancel:
        case QEvent::Leave:
            if (e->type() != QEvent::Leave) stopAutoScroll();
            return false;
        case QEvent::ContextMenu: return true;
        default: return false;
        }
    }
    return false;
}

} // namespace zelvora
