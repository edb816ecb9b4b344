#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QContextMenuEvent;

namespace zelvora {

// Makes the selectable texts inside one revision view share a selection menu: the application's
// menu for the selected text, with an analysis check of the view's paragraph. Selections live in
// the texts themselves (labels, line edits, text edits and browsers); the wrapper remembers the
// latest one made inside it. With nothing selected a text keeps its own context menu.
class RevSel : public QWidget {
    Q_OBJECT
  public:
    RevSel(QWidget* child, qint64 paragraphId, QWidget* parent = nullptr);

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

    QWidget* _child = nullptr;
    qint64 _paragraphId = 0;
    QString _latest;
    QPointer<QWidget> _latestFrom;
    // Children announced since the last walk.
    QList<QPointer<QObject>> _added;
    bool _scanQueued = false;
};

// `child` made selectable for paragraph `paragraphId`: the child itself (put under `parent`) when
// it will already lie inside a wrapper (`parent` or one of its ancestors is one, or, without a
// parent, the child's own place is), else a new wrapper around it.
QWidget* revSel(QWidget* child, qint64 paragraphId, QWidget* parent = nullptr);

// The plain selected text of a label, line edit, text edit or plain text edit; none for another
// kind of widget or none at all.
std::optional<QString> revSelectedPlainText(const QWidget* display);

// The text the selection menu acts on: the trimmed latest selection when not empty, else the
// trimmed selection of `region` now, else empty (also when `region` is none or no text display).
QString revSelText(const QString& latest, const QWidget* region);

} // namespace zelvora
