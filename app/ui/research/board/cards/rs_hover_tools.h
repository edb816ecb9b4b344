#pragma once

#include "services/research/board/research_cards.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QScreen;
class QTimer;
class QToolButton;

namespace zelvora {

// The hover tool's tooltip of a web link: its name, else host and last path segment.
QString rsHoverShort(const QString& link);
// The card as plain text.
QString rsCardText(const ResearchEvent& event);
// Shows a short message at the bottom of `host`'s window unless `host` is gone or hidden.
void rsCopiedNotice(QWidget* host, const QString& message, std::optional<int> ms);

// The tile's hover toolbar: while the pointer is over the tile, buttons at its top right copy the
// card as text or as a card link and open its maps and web links.
class RsHoverActions : public QWidget {
    Q_OBJECT
  public:
    RsHoverActions(std::shared_ptr<ResearchEvent> event, QWidget* child, QWidget* parent = nullptr);

    const std::shared_ptr<ResearchEvent>& event() const { return _event; }
    QWidget* child() const { return _child; }
    bool hovered() const { return _hover; }
    // The toolbar while it shows, else null.
    QWidget* toolbar() const { return _bar; }
    QList<QToolButton*> buttons() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _setHover(bool on);
    void _buildBar();
    void _placeBar();

    std::shared_ptr<ResearchEvent> _event;
    QWidget* _child;
    QPointer<QWidget> _bar;
    bool _hover = false;
};

// The hover copy button over a story card.
class RsCopyHover : public QWidget {
    Q_OBJECT
  public:
    RsCopyHover(std::function<QString()> copyText, QWidget* child, QWidget* parent = nullptr);

    bool hovered() const { return _hover; }
    QToolButton* button() const { return _button; }
    QString copyText() const { return _copyText ? _copyText() : QString(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _setHover(bool on);

    std::function<QString()> _copyText;
    QWidget* _child;
    QToolButton* _button = nullptr;
    bool _hover = false;
};

// The hover preview of `content` beside a card on screen, in a frame of its own that takes no
// pointer: below the card in the upper part of the screen, else above it. It shows at once and
// deletes itself when closed.
QWidget* rsHoverPreview(QWidget* content, const QRect& cardOnScreen, QScreen* screen);

// A preview that opens 280 ms after the pointer came over `child`, below it in the upper part of
// the screen and above it lower down; exit, a press or the element's end close it at once.
class RsHoverPeek : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDwellMs = 280;

    RsHoverPeek(QWidget* child, std::function<QWidget*()> peek, QWidget* parent = nullptr);
    ~RsHoverPeek() override;

    QWidget* child() const { return _child; }
    // The preview while it shows, else null.
    QWidget* preview() const { return _entry; }
    bool pending() const;
    // Where the preview goes for a child whose top-left corner is `topLeft` on a screen of
    // `screen` (below: under the child; else above it), as the preview's top-left corner.
    static QPoint placeFor(const QRect& childOnScreen, const QRect& screen, const QSize& preview, bool below);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  Q_SIGNALS:
    void previewShown();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _show();
    void _hide();
    void _open();

    QWidget* _child;
    std::function<QWidget*()> _peek;
    QPointer<QWidget> _entry;
    QTimer* _timer = nullptr;
};

} // namespace zelvora
