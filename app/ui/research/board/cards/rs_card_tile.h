#pragma once

#include "services/research/board/research_cards.h"
#include "services/research/board/research_store.h"
#include "ui/research/board/cards/rs_hover_tools.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QPainter;
class QRectF;
class QTimer;

namespace zelvora {

class RsPageHost;

// Whether text in `font` can be read where the painter draws: under a few device pixels to the em
// it cannot, and the cards draw each line of it as a plain shape instead, as the year line's axis
// and row titles do. Zoomed far out a frame shows thousands of them, and each new scale would
// draw all their glyphs again at a new size.
bool rsReadable(const QPainter& p, const QFont& font);
// A line of text too small to read where rsDrawLine would draw it in `box`: a bar of the ink over
// the text's `advance`.
void rsPaintLineShape(QPainter& p, const QRectF& box, qreal advance, const QFont& font, const QColor& ink);

// One chip of a painted chip row.
struct RsChip {
    QString icon;
    QString label;
    QColor color;
    // None: the chip does not react to the pointer.
    std::function<void()> onTap;
    QString tip;
};

// Chips painted in one widget, wrapping at its width, 4 apart both ways: a card shows dozens and
// a board hundreds of cards.
class RsChipFlow : public QWidget {
  public:
    explicit RsChipFlow(QList<RsChip> chips, QWidget* parent = nullptr);

    const QList<RsChip>& chips() const { return _chips; }
    // Where chip `i` lies at the widget's present width.
    QRect chipRect(int i) const;
    // The chip's own size (icon, gap, label and insets).
    static QSize chipSize(const RsChip& chip);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    QList<QRect> _layout(int width) const;
    int _chipAt(const QPoint& pos) const;

    QList<RsChip> _chips;
    int _pressed = -1;
    mutable int _laidW = -1;
    mutable QMargins _laidMargins;
    mutable QList<QRect> _laid;
};

// A card drawn whole by one widget: its ground, marks, texts and chip rows are painted parts,
// laid out at its width, so a board of hundreds of cards makes one widget per card, not a tree.
// Only parts that are widgets of their own (a picture, the insight box and pill) stay children.
// A chip with an action answers the pointer and shows its tip; the parts are offered to
// accessibility as children of the card.
class RsTileCard : public QWidget {
    Q_OBJECT
  public:
    struct Face;
    RsTileCard(QColor ground, QColor border, qreal borderW, int radius, std::function<void()> onTap,
               QWidget* parent = nullptr);
    ~RsTileCard() override;
    std::optional<std::pair<QColor, QColor>> gradientStops;

    // The painted parts by name ("rsTileTitle", "rsTileNote", "rsTileMeta", "rsTileNames",
    // "rsTileLinks", "rsTileBooks", "rsStoryTitle", "rsStoryNames", …), in order from the top.
    QStringList partNames() const;
    // A text part's text, or a marks run's texts joined by a space.
    QString partText(const QString& part) const;
    // Where a part lies at the card's present width; empty for none.
    QRect partRect(const QString& part) const;
    const QList<RsChip>& chipsOf(const QString& part) const;
    // Where chip `i` of a chip row lies in the card at its present width.
    QRect chipRect(const QString& part, int i) const;
    // The painted part under a point: its name and, in a chip row, the chip's index (else -1).
    std::pair<QString, int> partAt(const QPoint& pos) const;

    Face& face() { return *_face; }
    // Zoomed far out, cards draw from pictures of their painting; off, every frame paints them.
    static void _setPictures(bool on);
    // The widget whose own filled background is all that lies behind the card. Given one, the card
    // keeps its painting over that ground (its face) and a repaint at an unscaled place draws from
    // it; without one, or off, every paint paints the card.
    void setFaceBacking(QWidget* backing);
    static void _setFaces(bool on);
    // Whether the card holds a kept face now.
    bool hasKeptFace() const;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void _place();
    // The ground and the painted parts, in card coordinates, but for those wholly outside `exposed`;
    // `behind`, when valid, is the one opaque colour under the whole card.
    void _paintFace(QPainter& p, const QRect& exposed, const QColor& behind = {}) const;

    std::unique_ptr<Face> _face;
    QPointer<QWidget> _faceBacking;
    QColor _ground;
    QColor _border;
    qreal _borderW;
    int _radius;
    std::function<void()> _onTap;
    bool _down = false;
    std::pair<int, int> _pressedChip{-1, -1};
};

// A single chip; `onTap` optional.
QWidget* _miniTag(const QString& icon, const QString& label, const QColor& color, std::function<void()> onTap = {},
                  QWidget* parent = nullptr);

// The short label of a video or link.
QString _shortOf(const QString& link);
// A Google Maps link with coordinates becomes a search for the card's first place at them.
QString rsNamedMapLink(const QString& link, const QStringList& places);
// A person or place chip's label: the stored name in Korean, else its English or romanised form.
QString rsChipName(const QString& name);

// The compact card of the revealed-writings track.
QWidget* rsWritingCard(const std::shared_ptr<ResearchEvent>& event, std::function<void()> onTap,
                       QWidget* parent = nullptr);
// A picture that opens the full-screen viewer on `reference` when clicked; `top` px above it.
class RsPictureOpener : public QWidget {
  public:
    RsPictureOpener(QWidget* picture, QString reference, int top, QWidget* parent = nullptr);

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    QString _reference;
};
// Opens the event editor on the card for the page.
void rsOpenEventEditor(RsPageHost* page, const std::shared_ptr<ResearchEvent>& event);

// The card body of an event; a tap opens the event editor.
QWidget* _mvEventCard0(RsPageHost* page, const std::shared_ptr<ResearchEvent>& event,
                       QWidget* parent = nullptr);
// The whole tile: the hover tools over the card body.
QWidget* _mvEventCard(RsPageHost* page, const std::shared_ptr<ResearchEvent>& event,
                      QWidget* parent = nullptr);

// The story card of the master views with its hover copy button; a tap opens the story.
QWidget* _mvStoryCard(RsPageHost* page, const std::shared_ptr<ResearchStory>& story, QWidget* parent = nullptr);
QWidget* _mvStoryCard0(RsPageHost* page, const std::shared_ptr<ResearchStory>& story, QWidget* parent = nullptr);
// What the story card's copy button copies: title, year and body.
QString rsStoryCopyText(const ResearchStory& story);

// Opens the panel of where a person or place occurs on the board; completes when it closes.
QCoro::Task<> _showEntity(RsPageHost* page, QString name);
// What the occurrence panel lists for `name`, in store order.
struct RsOccurrences {
    RsStoryList stories;
    RsEventList events;
};
RsOccurrences rsOccurrencesOf(const QString& name);


} // namespace zelvora
