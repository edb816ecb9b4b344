#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <functional>
#include <memory>

class QPainter;

namespace zelvora {

// Pictures of painted cards at the scales they are shown at, kept by what they show. A frame at a
// scale the card has a picture of copies it on whole device pixels; a frame at another scale (a
// zoom step) shows the picture of the nearest scale, scaled, while a worker makes this one; only
// a card's first frame is painted on the UI thread. Workers also make the pictures asked for
// ahead of a pan.
class RsCardPictures : public QObject {
    Q_OBJECT
  public:
    // One card's painting, which a worker can run: cards that draw the same share the key.
    struct Card {
        size_t key = 0;
        QSizeF size;
        // In card coordinates, its top-left corner at the origin.
        std::function<void(QPainter&)> paint;
        // The card without its texts, which costs no layout: what a gesture shows of a card that
        // has no picture yet. None paints the whole card then.
        std::function<void(QPainter&)> ground;
    };
    using CardPtr = std::shared_ptr<const Card>;

    explicit RsCardPictures(QObject* parent = nullptr);
    ~RsCardPictures() override;

    // Draws the card with its top-left corner at the painter's origin.
    void draw(QPainter& p, const CardPtr& card);
    // Workers make pictures at this device scale of the cards that have none there. Pictures
    // still waiting for another scale are of no more use.
    void prepare(const QList<CardPtr>& cards, double deviceScale);
    bool has(size_t key, double deviceScale) const;
    // A worker is making pictures, or some wait to be made.
    bool pending() const;
    // While a gesture moves the cards, a card without any picture shows its ground until a
    // worker's picture is in; at rest (a new map's first frame) it is painted whole.
    void setGesture(bool on) { _gesture = on; }
    bool gesture() const { return _gesture; }
    // Cards painted on the UI thread so far.
    int paintedHere() const { return _paintedHere; }
    // The most the pictures hold; the ones drawn longest ago go first.
    static constexpr qint64 kBudget = qint64(192) << 20;
    // Scales kept of one card.
    static constexpr int kScalesKept = 6;

  Q_SIGNALS:
    // Pictures are in for cards whose frame showed a stand-in.
    void ready(const QSet<size_t>& keys);

  private:
    struct Picture {
        double scale = 0;
        QImage image;
    };
    struct Entry {
        QList<Picture> pictures;
        quint64 used = 0;
    };
    struct Wish {
        CardPtr card;
        double scale = 0;
    };
    struct Made {
        size_t key = 0;
        double scale = 0;
        QImage image;
    };

    static QImage _render(const Card& card, double scale);
    const Picture* _exact(size_t key, double scale) const;
    const Picture* _nearest(size_t key, double scale) const;
    void _keep(size_t key, double scale, QImage image);
    void _trim();
    bool _wished(size_t key, double scale) const;
    void _queueAt(double scale);
    void _wish(const CardPtr& card, double scale, bool urgent);
    void _start();
    void _took(QList<Made> made);

    QHash<size_t, Entry> _entries;
    qint64 _bytes = 0;
    quint64 _clock = 0;
    // Wishes of frames that showed a stand-in come before the ones ahead of a pan.
    QList<Wish> _urgent;
    QList<Wish> _ahead;
    QList<Wish> _running;
    // The keys waiting, all at one scale.
    QSet<size_t> _queued;
    double _queuedScale = 0;
    QSet<size_t> _waiting;
    QList<QFuture<void>> _jobs;
    int _inFlight = 0;
    int _paintedHere = 0;
    bool _gesture = false;
};

} // namespace zelvora
