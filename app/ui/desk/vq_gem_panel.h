#pragma once

#include "services/writing/ref_tray_service.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

class DeskNavigator;

// What the gem panel calls in other subsystems: the gem library's picker, and making a writing
// document for a card when no editor is open. Each is empty until its subsystem fills it; an
// empty picker leaves the import button disabled, an empty writer makes Insert do nothing.
struct VqGemPanelActions {
    std::function<void(QWidget* context)> pickGemsFromLibrary;
    std::function<void(QWidget* context, DeskNavigator* navigator, const RefCard& card)> createWritingAndInsert;
};
VqGemPanelActions& vqGemPanelActions();

// What Copy puts on the clipboard: the text (even empty), the English text when there is one and
// "— " with the source when there is one, a line each.
QString vqGemCopyText(const RefCard& card);
// Insert: into the open writing editor, else into a new writing document on the desk navigator.
void vqGemInsert(const RefCard& card);

// Text cut to at most `maxLines` lines, the last one ending in an ellipsis when it was cut.
class VqElidedText : public QWidget {
    Q_OBJECT
  public:
    VqElidedText(const QString& text, int maxLines, QWidget* parent = nullptr);
    QString text() const { return _text; }
    int maxLines() const { return _maxLines; }
    // The lines as drawn at the current width.
    QStringList shownLines() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QStringList _lines(int width) const;

    QString _text;
    int _maxLines;
};

// One gem: its texts and the remove, copy and insert actions.
class VqGemCard : public QFrame {
    Q_OBJECT
  public:
    VqGemCard(const RefCard& card, int index, QWidget* parent = nullptr);
    int index() const { return _index; }
    VqElidedText* textView() const { return _text; }
    VqElidedText* englishView() const { return _english; }
    QLabel* sourceLabel() const { return _source; }
    QToolButton* removeButton() const { return _remove; }
    QToolButton* copyButton() const { return _copy; }
    QPushButton* insertButton() const { return _insert; }

  private:
    RefCard _card;
    int _index;
    VqElidedText* _text = nullptr;
    VqElidedText* _english = nullptr;
    QLabel* _source = nullptr;
    QToolButton* _remove = nullptr;
    QToolButton* _copy = nullptr;
    QPushButton* _insert = nullptr;
};

// The desk's right-hand panel over the reference tray's cards, in the tray's order; rebuilt
// whenever the tray notifies (on the next turn, so a card's own button is never deleted under it).
class VqGemPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 340;

    explicit VqGemPanel(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return _title; }
    QToolButton* importButton() const { return _import; }
    QToolButton* closeButton() const { return _close; }
    // Shown while the tray is empty.
    QLabel* emptyLabel() const { return _empty; }
    QList<VqGemCard*> cards() const;
    void rebuildNow();

  private:
    void _scheduleRebuild();

    QLabel* _title = nullptr;
    QToolButton* _import = nullptr;
    QToolButton* _close = nullptr;
    QLabel* _empty = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _list = nullptr;
    QVBoxLayout* _listLayout = nullptr;
    QList<QPointer<VqGemCard>> _cards;
    bool _queued = false;
};

} // namespace zelvora
