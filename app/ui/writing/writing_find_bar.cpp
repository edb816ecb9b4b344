/*
 * Searches and replaces text in the QTextEdit it is given, and keeps a menu of past queries.
 * Searches run over the string from text(), whose indexes double as cursor positions, so a match
 * can be turned straight into a selection or an edit. The current selection is the state that
 * links the steps: findNext() selects a match, replaceOne() replaces it and calls findNext()
 * again, and the search resumes from the selection's end. A find that hits also updates the
 * history, while replaceAll() leaves it alone. Stored history appears only after loadHistory(),
 * since the constructor does not read it.
 */
#include "ui/writing/writing_find_bar.h"

#include "services/settings/l10n_service.h"
#include "services/writing/find_history_service.h"
#include "services/writing/korean_correction_service.h"
#include "services/writing/writing_text_search.h"
#include "ui/icons/icon_painter.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {
QString barText(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}
} // namespace

WritingFindBar::WritingFindBar(QTextEdit* editor, Toast toast, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), _editor(editor), _toast(std::move(toast)), _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("writingFindBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(4);
    auto* fields = new QHBoxLayout();
    _find = new QLineEdit(this);
    _find->setObjectName(QStringLiteral("frFind"));
    _find->setPlaceholderText(barText("frFind"));
    _find->addAction(IconPainter::icon(IconFamily::compact, QStringLiteral("search"), QColor(0x75, 0x75, 0x75), 16),
                     QLineEdit::LeadingPosition);
    _historyButton = new QToolButton(_find);
    _historyButton->setObjectName(QStringLiteral("frHistory"));
    _historyButton->setToolTip(barText("frHistory"));
    _historyButton->setAutoRaise(true);
    _historyButton->setText(QStringLiteral("\u25BE"));
    _historyButton->setPopupMode(QToolButton::InstantPopup);
    _historyButton->setCursor(Qt::PointingHandCursor);
    // setMenu() does not take ownership, so the button is made the parent. The same menu object
    // stays for the life of the button, and _refreshHistory() only swaps its entries.
    _historyButton->setMenu(new QMenu(_historyButton));
    _replace = new QLineEdit(this);
    _replace->setObjectName(QStringLiteral("frReplace"));
    _replace->setPlaceholderText(barText("frReplace"));
    _replace->addAction(IconPainter::icon(IconFamily::line, QStringLiteral("edit"), QColor(0x75, 0x75, 0x75), 16),
                        QLineEdit::LeadingPosition);
    auto* findBox = new QWidget(this);
    auto* findRow = new QHBoxLayout(findBox);
    findRow->setContentsMargins(0, 0, 0, 0);
    findRow->setSpacing(0);
    findRow->addWidget(_find, 1);
    findRow->addWidget(_historyButton);
    fields->addWidget(findBox, 1);
    fields->addWidget(_replace, 1);
    column->addLayout(fields);

    auto* buttons = new QHBoxLayout();
    _caseButton = new QToolButton(this);
    _caseButton->setObjectName(QStringLiteral("frCase"));
    _caseButton->setText(QStringLiteral("Aa"));
    _caseButton->setToolTip(barText("frCase"));
    _caseButton->setCheckable(true);
    _caseButton->setAutoRaise(true);
    _caseButton->setStyleSheet(QStringLiteral("QToolButton { font-size: 11px; padding: 2px 6px; border-radius: 4px; }"
                                              "QToolButton:checked { background: #2F6BD8; color: white; }"));
    // Toggling only records the mode. The next search or replacement uses it, and the present
    // selection stays as it is.
    connect(_caseButton, &QToolButton::toggled, this, [this](bool on) { _case = on; });
    // The key serves as both label key and object name. The click handler copies `action` because
    // it outlives this constructor, whose locals the helper itself captures by reference.
    auto button = [&](const char* key, bool emphasised, std::function<void()> action) {
        auto* b = new QPushButton(barText(key), this);
        b->setObjectName(QString::fromLatin1(key));
        if (emphasised)
            b->setStyleSheet(QStringLiteral("QPushButton { background: #2F6BD8; color: white; border-radius: 6px; padding: 3px 10px; }"));
        connect(b, &QPushButton::clicked, this, [action] { action(); });
        buttons->addWidget(b);
        return b;
    };
    buttons->addWidget(_caseButton);
    button("frNext", false, [this] { findNext(); });
    button("frReplaceOne", false, [this] { replaceOne(); });
    button("frReplaceAll", true, [this] { replaceAll(); });
    auto* toDict = new QToolButton(this);
    toDict->setObjectName(QStringLiteral("frToDict"));
    toDict->setToolTip(barText("frToDict"));
    toDict->setAutoRaise(true);
    toDict->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("library_add"), QColor(0x2F, 0x6B, 0xD8), 18));
    connect(toDict, &QToolButton::clicked, this, [this] { registerToDict(); });
    buttons->addWidget(toDict);
    buttons->addStretch(1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("frClose"));
    close->setToolTip(barText("commonClose"));
    close->setAutoRaise(true);
    close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), QColor(0x55, 0x55, 0x55), 16));
    connect(close, &QToolButton::clicked, this, [this] {
        // The callback may be empty, and calling an empty std::function would throw. The bar does
        // not hide itself here; that is left to the callback.
        if (_onClose) _onClose();
    });
    buttons->addWidget(close);
    column->addLayout(buttons);

    connect(_find, &QLineEdit::returnPressed, this, [this] { findNext(); });
    connect(_replace, &QLineEdit::returnPressed, this, [this] { replaceOne(); });
    _refreshHistory();
}

QMenu* WritingFindBar::historyMenu() const {
    return _historyButton->menu();
}

// setChecked() emits toggled only when the state changes, so the direct assignment makes _case
// right even when the button already shows `on`.
void WritingFindBar::setCaseSensitive(bool on) {
    _caseButton->setChecked(on);
    _case = on;
}

// toPlainText() leaves out the document's final paragraph end, so one line break is added to make
// the length equal characterCount(). A document holding "abc" gives 4 characters here. Without an
// editor or document the result is empty, with no line break.
QString WritingFindBar::text() const {
    if (!_editor || !_editor->document()) return {};
    return _editor->document()->toPlainText() + QLatin1Char('\n');
}

void WritingFindBar::findNext() {
    const QString query = _find->text();
    if (query.isEmpty()) return;
    const QList<int> found = WritingTextSearch::matches(text(), query, _case);
    if (found.isEmpty()) {
        _toast(barText("frNoMatch"));
        return;
    }
    pushHistory(query);
    // selectionEnd() is the caret position when nothing is selected. Starting there steps past the
    // match already selected: in "ab ab" with matches at 0 and 3, a selection ending at 2 leads to
    // 3, and one ending at 5 finds nothing further and wraps to 0.
    const int from = _editor ? std::max(0, _editor->textCursor().selectionEnd()) : 0;
    int chosen = found.first();
    for (int at : found) {
        if (at >= from) {
            chosen = at;
            break;
        }
    }
    select(chosen, int(query.size()));
}

void WritingFindBar::select(int start, int length) {
    if (!_editor || !_editor->document()) return;
    // characterCount() includes the final paragraph end, so the last valid cursor position is one
    // less. Both ends are clamped to it because QTextCursor ignores a position out of range; in
    // "ab" a start of 1 and a length of 2 end at 2, not 3.
    const int last = _editor->document()->characterCount() - 1;
    QTextCursor c(_editor->document());
    c.setPosition(std::clamp(start, 0, last));
    c.setPosition(std::clamp(start + length, 0, last), QTextCursor::KeepAnchor);
    _editor->setTextCursor(c);
    // Focus leaves the search field, so further typing goes into the document and replaces the
    // selected match.
    _editor->setFocus(Qt::OtherFocusReason);
}

// Insertion replaces the selected range and leaves the caret behind the new text with no
// selection. The search that follows in replaceOne() therefore starts after the replacement:
// turning "a" into "aa" does not hit the inserted letters before wrapping round.
void WritingFindBar::_replaceRange(int start, int end, const QString& with) {
    QTextCursor c(_editor->document());
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    c.insertText(with);
    _editor->setTextCursor(c);
}

// Replaces only when the selected text equals the query under the current case mode; otherwise it
// just moves on to the next match. With nothing selected, the first press finds and the second
// replaces. An empty replacement deletes the match.
void WritingFindBar::replaceOne() {
    const QString query = _find->text();
    if (query.isEmpty()) return;
    if (_editor && _editor->document()) {
        const QTextCursor c = _editor->textCursor();
        if (c.hasSelection()) {
            const QString all = text();
            const int start = std::clamp(c.selectionStart(), 0, int(all.size()));
            const int end = std::clamp(c.selectionEnd(), 0, int(all.size()));
            const QString under = all.mid(start, end - start);
            const bool same = _case ? under == query : under.toLower() == query.toLower();
            if (same) _replaceRange(start, end, _replace->text());
        }
    }
    findNext();
}

void WritingFindBar::replaceAll() {
    const QString query = _find->text();
    if (query.isEmpty()) return;
    const QList<int> found = WritingTextSearch::matches(text(), query, _case);
    if (found.isEmpty()) {
        _toast(barText("frNoMatch"));
        return;
    }
    const QString with = _replace->text();
    QTextCursor c(_editor->document());
    // One step of undo, and the layout runs once for all of them.
    c.beginEditBlock();
    // Working from the last match to the first keeps the earlier positions valid. With matches at
    // 0 and 3 and "ab" becoming "xyz", going forwards would push the second match to 4 while the
    // list still says 3. This relies on the list being in ascending order.
    for (qsizetype i = found.size() - 1; i >= 0; --i) {
        c.setPosition(found[i]);
        c.setPosition(found[i] + int(query.size()), QTextCursor::KeepAnchor);
        c.insertText(with);
    }
    c.endEditBlock();
    // The caret ends up behind the replacement of the first match, since that one is done last.
    _editor->setTextCursor(c);
    _toast(L10nService::instance().t(QStringLiteral("frReplacedN"), {{QStringLiteral("n"), int(found.size())}}));
}

void WritingFindBar::pushHistory(const QString& query) {
    const QStringList next = FindHistoryService::pushed(_history, query);
    // An unchanged list needs neither a menu rebuild nor a write to the store, so repeating a
    // search that leaves the history as it was costs nothing more.
    if (next == _history) return;
    _history = next;
    _refreshHistory();
    FindHistoryService::store(_history);
}

void WritingFindBar::loadHistory() {
    _history = FindHistoryService::load();
    _refreshHistory();
}

// The field has to be filled first, because findNext() takes its query from there.
void WritingFindBar::pickHistory(const QString& entry) {
    _find->setText(entry);
    _find->setCursorPosition(int(entry.size()));
    findNext();
}

void WritingFindBar::_refreshHistory() {
    QMenu* menu = _historyButton->menu();
    menu->clear();
    const QFontMetrics metrics(menu->font());
    for (const QString& entry : _history) {
        // Only the label is shortened, to 280 pixels with line breaks shown as spaces. The handler
        // captures the whole entry, so picking it searches for the full text.
        QAction* a = menu->addAction(metrics.elidedText(QString(entry).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight, 280));
        connect(a, &QAction::triggered, this, [this, entry] { pickHistory(entry); });
    }
    // With no entries the button is hidden, so an empty menu cannot be opened.
    _historyButton->setVisible(!_history.isEmpty());
}

// Both texts are trimmed here, whereas searching and replacing use the fields exactly as typed. An
// empty search text is refused with a message, but an empty replacement is passed on.
void WritingFindBar::registerToDict() {
    const QString from = _find->text().trimmed();
    const QString to = _replace->text().trimmed();
    if (from.isEmpty()) {
        _toast(barText("frToDictEmpty"));
        return;
    }
    KoreanCorrectionService::registerRewritePair(from, to);
    _toast(barText("frRegistered"));
}

} // namespace zelvora
