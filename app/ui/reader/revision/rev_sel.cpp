#include "ui/reader/revision/rev_sel.h"

#include "ui/selection/global_selection_menu.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QSet>
#include <utility>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

namespace zelvora {

namespace {

bool isTextDisplay(const QWidget* w) {
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

// The text display that `w` belongs to: itself, or the text edit whose viewport it is.
QWidget* displayAt(QWidget* w, const QWidget* stop) {
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (isTextDisplay(p)) return p;
        if (p == stop) break;
    }
    return nullptr;
}

bool hasSelection(const QWidget* w) {
    const std::optional<QString> text = revSelectedPlainText(w);
    return text && !text->isEmpty();
}

void clearSelectionOf(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->hasSelectedText()) label->setSelection(0, 0);
    } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->deselect();
    } else if (auto* edit = qobject_cast<QTextEdit*>(w)) {
        QTextCursor c = edit->textCursor();
        if (c.hasSelection()) {
            c.clearSelection();
            edit->setTextCursor(c);
        }
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        QTextCursor c = plain->textCursor();
        if (c.hasSelection()) {
            c.clearSelection();
            plain->setTextCursor(c);
        }
    }
}

} // namespace

std::optional<QString> revSelectedPlainText(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        QString text = label->selectedText();
        // A label's selection marks its line and paragraph breaks with U+2028 and U+2029.
        text.replace(QChar::LineSeparator, u'\n').replace(QChar::ParagraphSeparator, u'\n');
        text.replace(QChar::Nbsp, u' ');
        return text;
    }
    if (auto* line = qobject_cast<const QLineEdit*>(w)) return line->selectedText();
    if (auto* edit = qobject_cast<const QTextEdit*>(w)) return edit->textCursor().selection().toPlainText();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return plain->textCursor().selection().toPlainText();
    return std::nullopt;
}

QString revSelText(const QString& latest, const QWidget* region) {
    const QString remembered = latest.trimmed();
    if (!remembered.isEmpty()) return remembered;
    return revSelectedPlainText(region).value_or(QString()).trimmed();
}

RevSel::RevSel(QWidget* child, qint64 paragraphId, QWidget* parent)
    : QWidget(parent), _child(child), _paragraphId(paragraphId) {
    setObjectName(QStringLiteral("revSel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (_child) {
        layout->addWidget(_child);
        _watchTree(_child);
    }
}

RevSel* RevSel::enclosing(const QWidget* widget) {
    for (const QWidget* p = widget; p; p = p->parentWidget())
        if (auto* sel = qobject_cast<RevSel*>(const_cast<QWidget*>(p))) return sel;
    return nullptr;
}

QString RevSel::latestSelection() const {
    // A label drops its selection unannounced (focus leaves it, its text is replaced, a rebuilt
    // view deletes it): what it no longer shows is not remembered.
    if (!_latestFrom || !hasSelection(_latestFrom)) return {};
    return _latest;
}

QWidget* RevSel::selectionRegion(QWidget* near) const {
    if (QWidget* at = displayAt(near, this); at && isAncestorOf(at) && hasSelection(at)) return at;
    for (QWidget* w : findChildren<QWidget*>())
        if (isTextDisplay(w) && enclosing(w) == this && hasSelection(w)) return w;
    return nullptr;
}

void RevSel::clearSelection() {
    for (QWidget* w : findChildren<QWidget*>())
        if (enclosing(w) == this) clearSelectionOf(w);
    _latest.clear();
    _latestFrom = nullptr;
}

void RevSel::_watchOne(QObject* object) {
    // Filters are installed once per object: installing again only moves this one to the front.
    object->installEventFilter(this);
    if (auto* line = qobject_cast<QLineEdit*>(object)) {
        connect(line, &QLineEdit::selectionChanged, this, &RevSel::_onSelectionSignal, Qt::UniqueConnection);
    } else if (auto* edit = qobject_cast<QTextEdit*>(object)) {
        connect(edit, &QTextEdit::selectionChanged, this, &RevSel::_onSelectionSignal, Qt::UniqueConnection);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(object)) {
        connect(plain, &QPlainTextEdit::selectionChanged, this, &RevSel::_onSelectionSignal,
                Qt::UniqueConnection);
    }
}

void RevSel::_watchTree(QObject* root) {
    _watchOne(root);
    for (QObject* c : root->children())
        if (c->isWidgetType()) _watchTree(c);
}

void RevSel::_scanAdded() {
    _scanQueued = false;
    QSet<QObject*> roots;
    for (const QPointer<QObject>& p : std::exchange(_added, {}))
        if (p) roots.insert(p);
    // Each new subtree once: a child announced inside another new one is walked with it.
    for (QObject* root : std::as_const(roots)) {
        bool inner = false;
        for (QObject* up = root->parent(); up && up != this && !inner; up = up->parent()) inner = roots.contains(up);
        if (!inner) _watchTree(root);
    }
}

void RevSel::_onSelectionSignal() {
    if (auto* w = qobject_cast<QWidget*>(sender())) _note(w);
}

void RevSel::_note(QWidget* display) {
    if (enclosing(display) != this) return;
    _latest = revSelectedPlainText(display).value_or(QString());
    _latestFrom = display;
}

bool RevSel::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject* added = static_cast<QChildEvent*>(event)->child();
        if (!added || !added->isWidgetType()) break;
        // A child is announced while it is still being made: watch its events now and look at
        // it and what it holds once it is complete, in one walk for everything added meanwhile.
        added->installEventFilter(this);
        _added.append(added);
        if (!_scanQueued) {
            _scanQueued = true;
            QMetaObject::invokeMethod(this, [this] { _scanAdded(); }, Qt::QueuedConnection);
        }
        break;
    }
    case QEvent::ChildPolished: {
        QObject* polished = static_cast<QChildEvent*>(event)->child();
        if (polished && polished->isWidgetType()) _watchOne(polished);
        break;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease: {
        // A label tells of no selection change: read it when a drag or a key has ended.
        auto* label = qobject_cast<QLabel*>(watched);
        if (label &&
            (label->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)))
            _note(label);
        break;
    }
    case QEvent::ContextMenu: {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && enclosing(w) == this) return _openMenu(w, static_cast<QContextMenuEvent*>(event));
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool RevSel::_openMenu(QWidget* at, QContextMenuEvent* event) {
    const QString text = revSelText(latestSelection(), selectionRegion(at));
    // Nothing selected: the text display shows its own menu.
    if (text.isEmpty()) return false;
    GlobalSelectionMenuOptions options;
    options.selText = text;
    options.anchors = WqmMenuAnchors{event->globalPos(), std::nullopt};
    options.onHide = [self = QPointer<RevSel>(this)] {
        if (self) self->clearSelection();
    };
    options.talkPid = _paragraphId;
    buildGlobalSelectionMenu(this, std::nullopt, std::move(options));
    event->accept();
    return true;
}

QWidget* revSel(QWidget* child, qint64 paragraphId, QWidget* parent) {
    if (!child) return nullptr;
    const QWidget* place = parent ? parent : child->parentWidget();
    if (qobject_cast<RevSel*>(child) || RevSel::enclosing(place)) {
        if (parent && child->parentWidget() != parent) child->setParent(parent);
        return child;
    }
    return new RevSel(child, paragraphId, parent);
}

} // namespace zelvora
