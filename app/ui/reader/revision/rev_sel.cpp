/*
 * Tracks text selections in a widget subtree through event filters and opens a shared menu for
 * them. The constructor watches the child's tree, and widgets added later are picked up by a
 * queued walk. Selection signals and finished label drags go to _note, which stores the text
 * together with the widget it came from. A left drag over several RevSelText widgets runs from
 * press through _dragAcross to _openAcross on release, while a context menu event goes to
 * _openMenu. Wrappers can nest, so handlers compare enclosing(w) with this before acting on a
 * widget.
 */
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

RevSelText* selText(const QWidget* w) {
    // RevSelText is an interface beside QWidget, hence a dynamic cast across the two. The result
    // is null for a null widget or one without the interface.
    return dynamic_cast<RevSelText*>(const_cast<QWidget*>(w));
}

bool isTextDisplay(const QWidget* w) {
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) || selText(w);
}

// The text display that `w` belongs to: itself, or the text edit whose viewport it is.
QWidget* displayAt(QWidget* w, const QWidget* stop) {
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (isTextDisplay(p)) return p;
        // The stop widget is itself tested before the climb ends. If `w` lies outside `stop`, the
        // climb runs to the top of its window, so callers must check where the result lies.
        if (p == stop) break;
    }
    return nullptr;
}

bool hasSelection(const QWidget* w) {
    const std::optional<QString> text = revSelectedPlainText(w);
    return text && !text->isEmpty();
}

// Drops the selection but keeps the text and a caret. RevSelText collapses to its start, so 4 to 9
// becomes 4 to 4. The text edits are touched only when something is selected, which spares them a
// needless cursor change.
void clearSelectionOf(QWidget* w) {
    if (RevSelText* t = selText(w)) {
        const auto [start, end] = t->selRange();
        if (start != end) t->selShow(start, start);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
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
    // The interface is asked first, so a widget that is also one of the Qt kinds below is read by
    // its own range. A range of 2 to 5 gives mid(2, 3).
    if (const RevSelText* t = selText(w)) {
        const auto [start, end] = t->selRange();
        return t->selWhole().mid(start, end - start);
    }
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        QString text = label->selectedText();
        // A label's selection marks its line and paragraph breaks with U+2028 and U+2029.
        text.replace(QChar::LineSeparator, u'\n').replace(QChar::ParagraphSeparator, u'\n');
        text.replace(QChar::Nbsp, u' ');
        return text;
    }
    if (auto* line = qobject_cast<const QLineEdit*>(w)) return line->selectedText();
    // The fragment's plain text has ordinary newlines, whereas the cursor's selectedText() would
    // mark paragraphs with U+2029.
    if (auto* edit = qobject_cast<const QTextEdit*>(w)) return edit->textCursor().selection().toPlainText();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return plain->textCursor().selection().toPlainText();
    // No value means that this is no text display; an empty string means a display with nothing
    // selected.
    return std::nullopt;
}

QString revSelText(const QString& latest, const QWidget* region) {
    // A remembered selection of blanks counts as none: "  " with "word " selected in the region
    // gives "word".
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
        // The filter on these widgets also reports children put into them later, so the tree needs
        // no second walk from here.
        _watchTree(_child);
    }
}

void RevSel::setTalkFor(TalkFor talkFor) { _talkFor = std::move(talkFor); }

std::optional<std::pair<qint64, bool>> RevSel::_talk(const QString& text) const {
    // Without a lookup the wrapper stands for one paragraph, so its own id answers for whatever
    // text is selected.
    if (!_talkFor) return std::pair{_paragraphId, false};
    if (auto found = _talkFor(text)) return found;
    // A selection over two texts matches neither as a whole: the first part that names a
    // paragraph gives it.
    if (_acrossParts.size() > 1)
        for (const QString& part : _acrossParts)
            if (auto found = _talkFor(part.trimmed())) return found;
    return std::nullopt;
}

RevSel* RevSel::enclosing(const QWidget* widget) {
    // The nearest wrapper wins. Comparing the result with `this` is how the methods below leave
    // the texts of an inner wrapper to that wrapper.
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
    // isAncestorOf is needed because displayAt can climb past this wrapper when `near` lies
    // outside it. When nothing is selected there, the first selected display in child order is
    // taken.
    if (QWidget* at = displayAt(near, this); at && isAncestorOf(at) && hasSelection(at)) return at;
    for (QWidget* w : findChildren<QWidget*>())
        if (isTextDisplay(w) && enclosing(w) == this && hasSelection(w)) return w;
    return nullptr;
}

// The texts are cleared before the remembered state, since clearing a line edit or text edit
// signals back into _note and writes _latest again. The signal comes last, so a receiver that asks
// for latestSelection() already gets an empty text; it is sent only if parts across texts were
// held.
void RevSel::clearSelection() {
    for (QWidget* w : findChildren<QWidget*>())
        if (enclosing(w) == this) clearSelectionOf(w);
    const bool had = !_acrossParts.isEmpty();
    _latest.clear();
    _latestFrom = nullptr;
    _acrossTexts.clear();
    _acrossParts.clear();
    if (had) emit selectionTextChanged({});
}

RevSelText* RevSel::_textAt(const QPoint& global) const {
    // childAt gives the innermost widget, which may be a part of a text, so the search climbs
    // until an enabled text of this wrapper is found. Outside the wrapper it gives null at once.
    for (QWidget* w = childAt(mapFromGlobal(global)); w && w != this; w = w->parentWidget()) {
        RevSelText* t = selText(w);
        if (t && t->selEnabled() && enclosing(w) == this) return t;
    }
    return nullptr;
}

QList<QWidget*> RevSel::_readingOrder() const {
    struct Placed {
        QWidget* w;
        QRect at;
    };
    QList<Placed> texts;
    for (QWidget* w : findChildren<QWidget*>()) {
        RevSelText* t = selText(w);
        // Positions are mapped into this wrapper, so texts in different containers compare
        // directly. Tops and lefts of (0, 200), (30, 0) and (0, 10) are read as (0, 10), (0, 200),
        // (30, 0).
        if (t && t->selEnabled() && w->isVisible() && enclosing(w) == this)
            texts.append({w, QRect(w->mapTo(this, QPoint(0, 0)), w->size())});
    }
    // Top to bottom, then left to right: an order that stays consistent however texts overlap.
    std::stable_sort(texts.begin(), texts.end(), [](const Placed& a, const Placed& b) {
        return std::pair(a.at.top(), a.at.left()) < std::pair(b.at.top(), b.at.left());
    });
    QList<QWidget*> out;
    for (const Placed& p : texts) out << p.w;
    return out;
}

// Selects from the drag's anchor to `pos` in `to`. With texts of 10, 8 and 12 characters, a drag
// from 4 in the first to 5 in the third shows 4 to 10, 0 to 8 and 0 to 5. Dragging backwards
// between the same points shows the same ranges, because the anchor then becomes the end of its
// text and `pos` the start of the other.
bool RevSel::_dragAcross(QWidget* to, qsizetype pos) {
    const QList<QWidget*> order = _readingOrder();
    const qsizetype i = order.indexOf(_dragFrom.data()), j = order.indexOf(to);
    // A text that was hidden, disabled or deleted during the drag is not in the order. Nothing has
    // been changed at this point, and the checks also make the use of _dragFrom below valid.
    if (i < 0 || j < 0) return false;
    const qsizetype lo = std::min(i, j), hi = std::max(i, j);
    const qsizetype anchor = selText(_dragFrom)->selAnchorPos();
    // Clear what left the selection first: each text announces its own change, and the whole
    // text is announced last.
    for (qsizetype k = 0; k < order.size(); ++k)
        if (k < lo || k > hi) clearSelectionOf(order[k]);
    _acrossTexts.clear();
    _acrossParts.clear();
    for (qsizetype k = lo; k <= hi; ++k) {
        RevSelText* t = selText(order[k]);
        const qsizetype size = t->selWhole().size();
        qsizetype start = 0, end = size;
        if (k == i) (i < j ? start : end) = anchor;
        if (k == j) (i < j ? end : start) = pos;
        t->selShow(start, end);
        _acrossTexts << order[k];
        _acrossParts << t->selWhole().mid(start, end - start);
    }
    _latest = _acrossParts.join(u'\n');
    // latestSelection() forgets the text when its source shows no selection, so the source must be
    // a text with a non-empty part. A drag begun at position 10 of a 10-character text leaves an
    // empty part there, and the next text becomes the source.
    _latestFrom = nullptr;
    for (const QPointer<QWidget>& w : std::as_const(_acrossTexts))
        if (hasSelection(w)) {
            _latestFrom = w;
            break;
        }
    emit selectionTextChanged(_latest);
    return true;
}

// Used when the drag returns to its first text. That text is left alone, since it handles the move
// itself from then on.
void RevSel::_dropAcross() {
    for (const QPointer<QWidget>& w : std::exchange(_acrossTexts, {}))
        if (w && w != _dragFrom) clearSelectionOf(w);
    _acrossParts.clear();
}

void RevSel::_openAcross() {
    const QString text = revSelText(latestSelection(), nullptr);
    if (text.isEmpty()) return;
    QWidget* first = nullptr;
    QWidget* last = nullptr;
    // Texts with an empty part are passed over, so the menu's anchors sit at the visible start and
    // end of the selection.
    for (const QPointer<QWidget>& w : std::as_const(_acrossTexts))
        if (w && hasSelection(w)) {
            if (!first) first = w;
            last = w;
        }
    if (!first) return;
    GlobalSelectionMenuOptions options;
    options.selText = text;
    options.anchors = WqmMenuAnchors{first->mapToGlobal(selText(first)->selEdge(selText(first)->selRange().first, false)),
                                     last->mapToGlobal(selText(last)->selEdge(selText(last)->selRange().second, true))};
    _fillTalk(options, text);
    buildGlobalSelectionMenu(this, std::nullopt, std::move(options));
}

void RevSel::_fillTalk(GlobalSelectionMenuOptions& options, const QString& text) {
    // When no paragraph is found, the talk fields keep their defaults.
    if (const auto talk = _talk(text)) {
        options.talkPid = talk->first;
        options.talkEn = talk->second;
    }
    // An area keeps the selection when its menu goes: the text stays selected for the next action.
    if (!isArea())
        options.onHide = [self = QPointer<RevSel>(this)] {
            if (self) self->clearSelection();
        };
}

void RevSel::_watchOne(QObject* object) {
    // Filters are installed once per object: installing again only moves this one to the front.
    object->installEventFilter(this);
    // A widget can come through here more than once, by the walk and by ChildPolished; the unique
    // connection keeps its slot from running twice per change. That check needs a member function
    // as the slot, not a lambda. Labels have no such signal and are read in eventFilter.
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
    // The walk goes through widgets only. It reaches the viewports of text edits too, which is
    // where their mouse and context menu events arrive.
    for (QObject* c : root->children())
        if (c->isWidgetType()) _watchTree(c);
}

void RevSel::_scanAdded() {
    // Reset before the walk, so that a child announced from now on queues a new one.
    _scanQueued = false;
    QSet<QObject*> roots;
    for (const QPointer<QObject>& p : std::exchange(_added, {}))
        if (p) roots.insert(p);
    // Each new subtree once: a child announced inside another new one is walked with it.
    for (QObject* root : std::as_const(roots)) {
        bool inner = false;
        // If A and its child B were both announced, B finds A above it and is skipped, and the
        // walk of A covers both.
        for (QObject* up = root->parent(); up && up != this && !inner; up = up->parent()) inner = roots.contains(up);
        if (!inner) _watchTree(root);
    }
}

void RevSel::_onSelectionSignal() {
    // One slot serves all the displays, so the sender tells which one changed; it is known only
    // during a call made by a signal.
    if (auto* w = qobject_cast<QWidget*>(sender())) _note(w);
}

void RevSel::_note(QWidget* display) {
    if (enclosing(display) != this) return;
    // An empty selection is stored as well: the last display to change decides, even if another
    // still shows a selection. _openMenu then finds that one through selectionRegion.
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
        // Three children added in one go lead to a single queued walk.
        if (!_scanQueued) {
            _scanQueued = true;
            QMetaObject::invokeMethod(this, [this] { _scanAdded(); }, Qt::QueuedConnection);
        }
        break;
    }
    case QEvent::ChildPolished: {
        QObject* polished = static_cast<QChildEvent*>(event)->child();
        // By now the child's own class is constructed, so the casts in _watchOne recognise it,
        // which they could not do at ChildAdded.
        if (polished && polished->isWidgetType()) _watchOne(polished);
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* w = qobject_cast<QWidget*>(watched);
        RevSelText* t = selText(w);
        // An outer wrapper's filter also sits on the texts of inner ones, so the press is taken up
        // only by the nearest wrapper.
        if (!t || !t->selEnabled() || !w->isVisible() || enclosing(w) != this ||
            static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            break;
        // One selection in the wrapper: a new press leaves no part of an older one elsewhere.
        for (QWidget* other : _readingOrder())
            if (other != w) clearSelectionOf(other);
        _acrossTexts.clear();
        _acrossParts.clear();
        // The press is passed on, so the text sets the anchor that _dragAcross reads later.
        _dragFrom = _dragTo = w;
        _across = false;
        break;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        // While the button is held, Qt sends the moves to the widget that was pressed, even with
        // the pointer over another one. The text under the pointer is therefore looked up from the
        // global position.
        if (!_dragFrom || watched != _dragFrom || !(me->buttons() & Qt::LeftButton)) break;
        const QPoint global = me->globalPosition().toPoint();
        // Between texts the drag keeps the text it reached last.
        RevSelText* at = _textAt(global);
        QWidget* to = at ? dynamic_cast<QWidget*>(at) : _dragTo.data();
        if (!to) break;
        _dragTo = to;
        // Back in the first text the parts elsewhere are dropped, and the move goes through to
        // that text's own handling.
        if (to == _dragFrom) {
            if (_across) {
                _dropAcross();
                _across = false;
            }
            break;
        }
        if (!_dragAcross(to, selText(to)->selPosAt(to->mapFromGlobal(global)))) break;
        _across = true;
        // Swallowed so that the first text does not act on the same move and replace the range
        // just shown.
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (_dragFrom && watched == _dragFrom) {
            const bool across = std::exchange(_across, false);
            QWidget* from = _dragFrom;
            // The drag state is cleared before the menu opens; `from` keeps the text for the call
            // below.
            _dragFrom = _dragTo = nullptr;
            if (across) {
                // The release is swallowed here, so the text has to be told directly that its drag
                // is over.
                selText(from)->selEndDrag();
                _openAcross();
                return true;
            }
        }
        [[fallthrough]];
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
        // In an area only a selection over several texts has this menu; one text keeps its own.
        if (w && enclosing(w) == this && (!isArea() || (_acrossParts.size() > 1 && !latestSelection().isEmpty())))
            return _openMenu(w, static_cast<QContextMenuEvent*>(event));
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool RevSel::_openMenu(QWidget* at, QContextMenuEvent* event) {
    // The remembered selection comes first, then one shown at or near the click. The return value
    // tells eventFilter whether the event is used up.
    const QString text = revSelText(latestSelection(), selectionRegion(at));
    // Nothing selected: the text display shows its own menu.
    if (text.isEmpty()) return false;
    GlobalSelectionMenuOptions options;
    options.selText = text;
    options.anchors = WqmMenuAnchors{event->globalPos(), std::nullopt};
    _fillTalk(options, text);
    buildGlobalSelectionMenu(this, std::nullopt, std::move(options));
    event->accept();
    return true;
}

// Keeps one wrapper per paragraph. Inside a paragraph wrapper the child is returned as it is, even
// if that wrapper lies in an area; directly inside an area it gets its own wrapper. A new wrapper
// takes the child over as its own, so the caller must place the returned widget and not the child.
// A null child gives null.
QWidget* revSel(QWidget* child, qint64 paragraphId, QWidget* parent) {
    if (!child) return nullptr;
    const QWidget* place = parent ? parent : child->parentWidget();
    const RevSel* outer = RevSel::enclosing(place);
    if (qobject_cast<RevSel*>(child) || (outer && !outer->isArea())) {
        if (parent && child->parentWidget() != parent) child->setParent(parent);
        return child;
    }
    return new RevSel(child, paragraphId, parent);
}

} // namespace zelvora
