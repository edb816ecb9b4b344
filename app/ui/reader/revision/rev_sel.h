#pragma once

#include "ui/reader/revision/rev_sel_text.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QContextMenuEvent;

namespace zelvora {

struct GlobalSelectionMenuOptions;

// Makes the selectable texts inside one revision view share a selection menu: the application's
// menu for the selected text, with an analysis check of the view's paragraph. Selections live in
// the texts themselves (labels, line edits, text edits and browsers); the wrapper remembers the
// latest one made inside it. With nothing selected a text keeps its own context menu. A drag that
// starts in one RevSelText and moves onto others selects from its start to the point reached
// across every such text between them, in reading order, and opens the menu on the whole.
class RevSel : public QWidget {
    Q_OBJECT
  public:
    using TalkFor = std::function<std::optional<std::pair<qint64, bool>>(const QString&)>;
    RevSel(QWidget* child, qint64 paragraphId, QWidget* parent = nullptr);

    // Makes this an area over many paragraphs: the talk's paragraph (and whether the text is its
    // English) is looked up from the selected text, and a selection inside one text keeps that
    // text's own menu. Wrappers made with revSel() inside an area still wrap their paragraph.
    void setTalkFor(TalkFor talkFor);
    bool isArea() const { return bool(_talkFor); }

    QWidget* child() const { return _child; }
    qint64 paragraphId() const { return _paragraphId; }
    // The plain text of the latest selection made inside; empty once it was cleared, also when
    // its text display dropped it or is gone.
    QString latestSelection() const;
    // The text display inside that has a selection now: the one at `near` (or around it) first.
    QWidget* selectionRegion(QWidget* near = nullptr) const;
    // Clears every selection inside and the remembered text.
    void clearSelection();

    // The nearest wrapper around `widget`, the widget itself included; none outside any.
    static RevSel* enclosing(const QWidget* widget);

  Q_SIGNALS:
    // The plain text selected across texts, each text's part on its own line; empty once cleared.
    void selectionTextChanged(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    void _onSelectionSignal();

  private:
    void _watchOne(QObject* object);
    void _watchTree(QObject* root);
    void _scanAdded();
    void _note(QWidget* display);
    bool _openMenu(QWidget* at, QContextMenuEvent* event);
    RevSelText* _textAt(const QPoint& global) const;
    QList<QWidget*> _readingOrder() const;
    bool _dragAcross(QWidget* to, qsizetype pos);
    void _dropAcross();
    void _openAcross();
    std::optional<std::pair<qint64, bool>> _talk(const QString& text) const;
    void _fillTalk(GlobalSelectionMenuOptions& options, const QString& text);

    QWidget* _child = nullptr;
    qint64 _paragraphId = 0;
    QString _latest;
    QPointer<QWidget> _latestFrom;
    // Children announced since the last walk.
    QList<QPointer<QObject>> _added;
    bool _scanQueued = false;
    TalkFor _talkFor;
    // The drag under way: the text it started in, the last text it reached, whether it has left
    // its first text, and the parts selected across texts.
    QPointer<QWidget> _dragFrom;
    QPointer<QWidget> _dragTo;
    bool _across = false;
    QList<QPointer<QWidget>> _acrossTexts;
    QStringList _acrossParts;
};

// `child` made selectable for paragraph `paragraphId`: the child itself (put under `parent`) when
// it will already lie inside a wrapper (`parent` or one of its ancestors is one, or, without a
// parent, the child's own place is), else a new wrapper around it.
QWidget* revSel(QWidget* child, qint64 paragraphId, QWidget* parent = nullptr);

// The plain selected text of a label, line edit, text edit, plain text edit or RevSelText; none for another
// kind of widget or none at all.
std::optional<QString> revSelectedPlainText(const QWidget* display);

// The text the selection menu acts on: the trimmed latest selection when not empty, else the
// trimmed selection of `region` now, else empty (also when `region` is none or no text display).
QString revSelText(const QString& latest, const QWidget* region);

} // namespace zelvora
