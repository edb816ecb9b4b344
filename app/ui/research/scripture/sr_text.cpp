/*
 * Supplies the text pieces of the scripture grid: fonts, highlight ranges, ruby finds, paragraph
 * number search, the flip card, chips and the ground under a text. Costly results are kept: ruby
 * finds in each SrRubyCache, chip sizes in a static table, chip pictures in Qt's pixmap cache with
 * a holder in each chip before it. SrFlipCard runs on watched mouse events: a tap calls flip,
 * which takes pictures of both faces and starts the animation; paintEvent draws them turned, and
 * the animation's end brings the widgets back.
 */
#include "ui/research/scripture/sr_text.h"

#include "ui/reader/highlight_spans.h"
#include "ui/reader/ruby_text_view.h"

#include <QDateTime>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <utility>

namespace zelvora {

QFont srKoFont(double size) {
    QFont f;
    f.setFamilies({QStringLiteral("KoPubWorldBatang"), QStringLiteral("NotoSerifKR"), QStringLiteral("AppleMyungjo"),
                   QStringLiteral("Batang"), QStringLiteral("Noto Serif CJK KR")});
    f.setPointSizeF(size);
    return f;
}

QFont srEnFont(double size) {
    QFont f;
    f.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Times"), QStringLiteral("EBGaramond"),
                   QStringLiteral("Georgia")});
    // Half a point is added, so 12 gives 12.5 here where srKoFont gives 12.
    f.setPointSizeF(size + 0.5);
    return f;
}

namespace {

// Calls mark(start, end) for each find from left to right, end excluded. Finds do not overlap:
// "aa" in "aaaa" gives 0 to 2 and 2 to 4.
template <class Mark> void markAll(const QString& text, const QString& what, Mark mark) {
    // An empty needle is found without moving `from` on, so the loop would not end.
    if (what.isEmpty()) return;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(what, from);
        if (at < 0) return;
        mark(at, at + what.size());
        from = at + what.size();
    }
}

} // namespace

// In "abcdef" with "cd" flashed and "bcde" highlighted the slots are 0 2 1 1 2 0, which gives
// ranges at 1, 2 and 4 with lengths 1, 2 and 1.
QList<QTextLayout::FormatRange> srHighlightRanges(const QString& text, const QList<WqmHighlight>& highlights,
                                                  const QSet<QString>& flashTerms, const QColor& flashColor) {
    // One slot per character: 0 none, 1 flash, 2 + k the colour of highlight key k.
    QList<QColor> colours{QColor(), flashColor};
    std::vector<int> marks(size_t(text.size()), 0);
    for (const QString& term : flashTerms) {
        // The trimmed length decides, but the term is searched as given, spaces included.
        if (term.trimmed().size() < 2) continue;
        markAll(text, term, [&](qsizetype a, qsizetype b) {
            for (qsizetype i = a; i < b; ++i) marks[size_t(i)] = 1;
        });
    }
    for (const WqmHighlight& h : highlights) {
        if (h.q.isEmpty()) continue;
        // Taken before the colour is appended, so it is the index that colour gets.
        const int slot = int(colours.size());
        colours << HighlightSpans::highlightColour(h.c);
        // A flashed character keeps slot 1; where highlights overlap, the later one wins.
        markAll(text, h.q, [&](qsizetype a, qsizetype b) {
            for (qsizetype i = a; i < b; ++i)
                if (marks[size_t(i)] != 1) marks[size_t(i)] = slot;
        });
    }
    QList<QTextLayout::FormatRange> out;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype j = i;
        while (j < text.size() && marks[size_t(j)] == marks[size_t(i)]) ++j;
        // Runs of different highlights with the same colour join into one.
        const int s = marks[size_t(i)];
        if (s != 0) {
            if (!out.isEmpty() && out.last().start + out.last().length == i &&
                out.last().format.background().color() == colours[s])
                out.last().length += int(j - i);
            else {
                QTextLayout::FormatRange r;
                r.start = int(i);
                r.length = int(j - i);
                r.format.setBackground(colours[s]);
                out << r;
            }
        }
        i = j;
    }
    return out;
}

// The finds depend on the text alone; size, family and colour only separate the entries. The
// returned reference points into the table, so use it before the next call, which may insert or
// clear.
const QList<RubyMatch>& SrRubyCache::matches(const QString& text, const QFont& font, const QColor& colour) {
    const QString key = QString::number(qHash(text)) + QLatin1Char('|') + QString::number(text.size()) +
                        QLatin1Char('|') + QString::number(font.pointSizeF()) + QLatin1Char('|') + font.family() +
                        QLatin1Char('|') + QString::number(colour.rgba());
    if (auto it = _cache.constFind(key); it != _cache.constEnd()) return *it;
    // Checked on a miss only, before inserting, so the table holds 801 entries at most.
    if (_cache.size() > kLimit) _cache.clear();
    QList<RubyMatch> found;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const auto m = TranslitRubyDict::matchAt(text, pos);
        // m->first is the end of the find. One that is not past pos would keep the loop from
        // advancing, so it counts as no find.
        if (!m || m->first <= pos) {
            ++pos;
            continue;
        }
        found << RubyMatch{pos, m->first, m->second};
        pos = m->first;
    }
    return *_cache.insert(key, found);
}

QString srNormNum(const QString& num) {
    // The lookahead spares the last digit: "007" becomes "7" and "0" stays "0".
    static const QRegularExpression leadingZeros(QStringLiteral("^0+(?=\\d)"));
    QString s = num.toLower();
    s.remove(QChar(u'§'));
    s.remove(leadingZeros);
    return s.trimmed();
}

QString srNumQuery(const QString& text) {
    QString q = text.trimmed().toLower();
    q.remove(QChar(u'§'));
    // Trimmed again because "§ 12" leaves " 12" once the sign is gone.
    return q.trimmed();
}

int srFindNum(const QList<QString>& nums, const QString& query) {
    const QString target = srNormNum(query);
    if (target.isEmpty()) return -1;
    for (int i = 0; i < nums.size(); ++i)
        if (srNormNum(nums[i]) == target) return i;
    // A pass of its own, so an exact "3" wins even behind an earlier "1-3". The separator is part
    // of the match: "3" finds "12-3" but not "12-13".
    for (int i = 0; i < nums.size(); ++i) {
        const QString n = srNormNum(nums[i]);
        for (QChar sep : {QChar(u'-'), QChar(u'.'), QChar(u' ')})
            if (n.endsWith(sep + target)) return i;
    }
    return -1;
}

// Both faces become children and are deleted with the card. The animation must exist before _show,
// which asks for its state. Only descendants present now are watched; one added later is noticed
// only if it lets its mouse events pass to a parent.
SrFlipCard::SrFlipCard(QWidget* first, QWidget* second, bool showSecond, std::function<void(bool)> onFlip,
                       QWidget* parent)
    : QWidget(parent), _a(first), _b(second), _second(showSecond), _turn(showSecond ? 1 : 0), _onFlip(std::move(onFlip)) {
    _a->setParent(this);
    _b->setParent(this);
    _anim = new QVariantAnimation(this);
    _anim->setDuration(kFlipMs);
    // Setting a new start or end also reports a value: only a running turn moves the card.
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (!isFlipping()) return;
        _turn = v.toDouble();
        update();
    });
    // Sent when a turn reaches its end, not when flip stops it halfway, so the pictures survive a
    // reversal.
    connect(_anim, &QVariantAnimation::finished, this, [this] {
        _turn = _second ? 1 : 0;
        _faceA = _faceB = {};
        _show();
    });
    // Clicks are watched, not taken, so the texts inside stay selectable.
    for (QWidget* face : {_a, _b}) {
        face->installEventFilter(this);
        for (QWidget* child : face->findChildren<QWidget*>()) child->installEventFilter(this);
    }
    // While it turns, the card itself takes the clicks: its faces are hidden.
    installEventFilter(this);
    _show();
}

// Shows neither face during a turn, when paintEvent draws instead. The layout is told because the
// card's size hints follow the chosen face.
void SrFlipCard::_show() {
    const bool turning = isFlipping();
    _a->setVisible(!turning && !_second);
    _b->setVisible(!turning && _second);
    updateGeometry();
}

bool SrFlipCard::isFlipping() const { return _anim->state() == QAbstractAnimation::Running; }

// May be called in mid turn: the card then goes back from where it is, with the pictures it has.
// At a turn of 0.25 it returns to 0 in 420 * 0.25 = 105 ms. A resting card that is hidden or has
// no size gets no pictures and jumps to the other face.
void SrFlipCard::flip() {
    _second = !_second;
    // The faces turn as pictures, taken at the card's size, then come back as widgets.
    if (!isFlipping() && isVisible() && !size().isEmpty()) {
        _a->setGeometry(rect());
        _b->setGeometry(rect());
        _faceA = _a->grab();
        _faceB = _b->grab();
    }
    const double from = _turn;
    const double to = _second ? 1.0 : 0.0;
    const int ms = int(std::lround(kFlipMs * std::abs(to - from)));
    // Stopped before the new start and end are set, so the valueChanged handler ignores what
    // setting them reports.
    _anim->stop();
    if (!_faceA.isNull() && ms > 0) {
        QEasingCurve ease(QEasingCurve::BezierSpline);
        ease.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        _anim->setEasingCurve(ease);
        _anim->setDuration(ms);
        _anim->setStartValue(from);
        _anim->setEndValue(to);
        _turn = from;
        _anim->start();
    } else {
        _turn = to;
    }
    _show();
    // Called as the turn starts, not when it ends, and after a jump too.
    if (_onFlip) _onFlip(_second);
}

void SrFlipCard::paintEvent(QPaintEvent*) {
    if (!isFlipping() || _faceA.isNull()) return;
    // Rotated about the vertical centre line with a slight perspective; past the half the second
    // face shows, itself turned round so it reads the right way.
    const double angle = _turn * 180.0;
    // At 90 degrees the face is edge on, which hides the change of picture. A turn of 0.75 is 135
    // degrees and draws the second face at -45.
    const bool back = angle > 90.0;
    const QPixmap& face = back ? _faceB : _faceA;
    const double rad = qDegreesToRadians(back ? angle - 180.0 : angle);
    // The third entry makes the divisor depend on x. At 45 degrees a point 200 px right of the
    // centre has the divisor 1 - 200 * 0.00085 = 0.83 and lands at 141 / 0.83 = 170 px, drawn
    // larger.
    const QTransform turnY(std::cos(rad), 0, -std::sin(rad) * 0.0012, 0, 1, 0, 0, 0, 1);
    // Applied from left to right: the centre goes to the origin, the card turns, the centre goes
    // back.
    const QTransform t = QTransform::fromTranslate(-width() / 2.0, -height() / 2.0) * turnY *
                         QTransform::fromTranslate(width() / 2.0, height() / 2.0);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setTransform(t);
    p.drawPixmap(0, 0, face);
}

// _second changes when a turn starts, so the new face's height counts from then on.
int SrFlipCard::heightForWidth(int w) const {
    const QWidget* face = _second ? _b : _a;
    return face->hasHeightForWidth() ? face->heightForWidth(w) : face->sizeHint().height();
}

QSize SrFlipCard::sizeHint() const { return (_second ? _b : _a)->sizeHint(); }

void SrFlipCard::resizeEvent(QResizeEvent*) {
    _a->setGeometry(rect());
    _b->setGeometry(rect());
}

// A mouse event that an inner widget ignores goes on to its parents, so the same one can pass here
// several times; global positions make the repeats agree.
bool SrFlipCard::eventFilter(QObject*, QEvent* event) {
    // The second press of a quick pair comes as a double click: it is a tap all the same.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* e = static_cast<QMouseEvent*>(event);
        _downAt = e->globalPosition().toPoint();
        _downMs = QDateTime::currentMSecsSinceEpoch();
    } else if (event->type() == QEvent::MouseButtonRelease && _downAt) {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint d = e->globalPosition().toPoint() - *_downAt;
        // Cleared before flip, so the same release passed on to a parent finds no press and cannot
        // turn the card back.
        _downAt.reset();
        const double dist = std::hypot(double(d.x()), double(d.y()));
        // Both limits are exclusive: a move of 3 px across and 4 px down is a distance of 5 and no
        // tap.
        if (dist < 5 && QDateTime::currentMSecsSinceEpoch() - _downMs < 300) flip();
    }
    return false;
}

SrChip::SrChip(const QString& text, QColor ink, QColor fill, QColor line, double radius, const QFont& font,
               QWidget* parent)
    : QWidget(parent), _text(text), _ink(ink), _fill(fill), _line(line), _radius(radius) {
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize srChipSize(const QString& text, const QFont& font) {
    static QHash<QString, QSize> sizes;
    const QString key = font.key() + QChar(0x1f) + text;
    const auto it = sizes.constFind(key);
    if (it != sizes.cend()) return *it;
    if (sizes.size() > 4096) sizes.clear();
    const QFontMetrics fm(font);
    const QSize size(fm.horizontalAdvance(text) + 16, fm.height() + 6);
    sizes.insert(key, size);
    return size;
}

// Each field of the look is in the key; a new field must be added there, or chips that differ in
// it share a picture. Qt may drop entries, and a miss just draws again.
QPixmap srChipPixmap(const SrChipLook& look) {
    const QString key = QStringLiteral("srChip\x1f%1\x1f%2\x1f%3\x1f%4\x1f%5\x1f%6x%7@%8\x1f%9\x1f%10\x1f%11")
                            .arg(look.text, look.font.key())
                            .arg(look.ink.rgba())
                            .arg(look.fill.rgba())
                            .arg(look.line.rgba())
                            .arg(look.size.width())
                            .arg(look.size.height())
                            .arg(look.dpr)
                            .arg(look.radius)
                            .arg(look.lineWidth)
                            .arg(look.opacity);
    QPixmap pix;
    if (QPixmapCache::find(key, &pix)) return pix;
    // In device pixels: 60 x 20 at a ratio of 1.5 becomes 90 x 30. The ratio is set before the
    // painter opens, so the drawing below is in logical units.
    pix = QPixmap((QSizeF(look.size) * look.dpr).toSize());
    pix.setDevicePixelRatio(look.dpr);
    pix.fill(Qt::transparent);
    QPainter q(&pix);
    q.setRenderHint(QPainter::Antialiasing);
    q.setOpacity(look.opacity);
    if (look.line.alpha() > 0) q.setPen(QPen(look.line, look.lineWidth));
    else q.setPen(Qt::NoPen);
    q.setBrush(look.fill);
    const QRectF box(QPointF(0, 0), QSizeF(look.size));
    // A pen is centred on its path; half its width inward keeps the stroke inside the picture.
    const double inset = look.lineWidth / 2;
    q.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), look.radius, look.radius);
    q.setFont(look.font);
    q.setPen(look.ink);
    q.drawText(box, Qt::AlignCenter,
               QFontMetrics(look.font).elidedText(look.text, Qt::ElideRight, look.size.width() - 8));
    // The painter must be finished before the pixmap is shared with the cache.
    q.end();
    QPixmapCache::insert(key, pix);
    return pix;
}

const QPixmap& SrChipPicture::of(const SrChipLook& look) {
    // Only size, ratio and opacity are compared. After a change of text, font, colour, radius or
    // line width the owner must call drop(), or the old picture stays.
    if (_pix.isNull() || _size != look.size || _dpr != look.dpr || _opacity != look.opacity) {
        _pix = srChipPixmap(look);
        _size = look.size;
        _dpr = look.dpr;
        _opacity = look.opacity;
    }
    return _pix;
}

QSize SrChip::sizeHint() const { return srChipSize(_text, font()); }

void SrChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The braces follow the field order of SrChipLook; opacity keeps its default of 1.
    p.drawPixmap(0, 0, _picture.of({_text, font(), _ink, _fill, _line, 1, _radius, size(), devicePixelRatioF()}));
}

void SrChip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) _picture.drop();
    QWidget::changeEvent(event);
}

namespace {

// A face's ground, with its badge kept 4 px in from the top right corner.
class SrFaceBox : public QWidget {
  public:
    SrFaceBox(QColor ground, QWidget* parent) : QWidget(parent), _ground(ground) {}
    SrChip* badge = nullptr;

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The badge is in no layout, so each resize has to place it.
        if (badge) badge->move(width() - badge->width() - 4, 4);
    }
    void paintEvent(QPaintEvent*) override {
        // Only the bands with the corners are drawn as a rounded shape; between them the ground
        // is plain rows, filled in bands: a tall antialiased fill was handed to Qt's thread pool,
        // which on a busy machine holds the frame.
        constexpr int kRadius = 4;
        constexpr int kBand = 64;
        QPainter p(this);
        p.setPen(Qt::NoPen);
        p.setBrush(_ground);
        const QRect r = rect();
        p.setRenderHint(QPainter::Antialiasing);
        if (r.height() <= 2 * kRadius || r.width() <= 2 * kRadius) {
            p.drawRoundedRect(r, kRadius, kRadius);
            return;
        }
        const int corner = kRadius;
        // A band's pixels come from the corners inside it alone, so each is drawn from a rounded
        // shape just tall enough to hold its two corners: the rasteriser then walks a few rows,
        // not the whole height of a tall box for each band.
        const int shape = std::min(r.height(), 3 * kRadius);
        // In a box 100 px high the clips are rows 0 to 3 and 96 to 99, the shapes rows 0 to 11 and
        // 88 to 99. QRect::bottom() is the last row itself, hence the + 1.
        for (const auto& [band, round] :
             {std::pair{QRect(r.left(), r.top(), r.width(), corner), QRect(r.left(), r.top(), r.width(), shape)},
              std::pair{QRect(r.left(), r.bottom() + 1 - corner, r.width(), corner),
                        QRect(r.left(), r.bottom() + 1 - shape, r.width(), shape)}}) {
            p.setClipRect(band);
            p.drawRoundedRect(round, kRadius, kRadius);
        }
        p.setClipping(false);
        // At the same height this fills rows 4 to 67 and 68 to 95, meeting the corner bands
        // without gap or overlap.
        for (int y = r.top() + corner; y <= r.bottom() - corner; y += kBand)
            p.fillRect(QRect(r.left(), y, r.width(), std::min(kBand, r.bottom() - corner + 1 - y)), _ground);
    }

  private:
    QColor _ground;
};

} // namespace

QWidget* srTextBox(QWidget* text, unsigned argb, const QString& badge, QWidget* parent) {
    auto* box = new SrFaceBox(QColor::fromRgba(argb), parent);
    // The text sits inside the margins, on the plain part of the ground.
    if (auto* ruby = qobject_cast<RubyTextView*>(text)) ruby->setGround(QColor::fromRgba(argb));
    box->setObjectName(QStringLiteral("srTextBox"));
    auto* col = new QVBoxLayout(box);
    // With the badge 4 px from the edge, 52 px keeps the text clear of badges up to 48 px wide.
    col->setContentsMargins(6, 4, badge.isEmpty() ? 6 : 52, 4);
    col->addWidget(text);
    if (!badge.isEmpty()) {
        QFont f = box->font();
        f.setBold(true);
        f.setPointSizeF(10.5);
        // Made after the text joined the box, so it is stacked above it. No layout sizes it, hence
        // the resize below.
        box->badge = new SrChip(badge, QColor::fromRgba(0xFF00695C), Qt::white, QColor::fromRgba(0xFFB2DFDB), 9, f, box);
        box->badge->setObjectName(QStringLiteral("srFlipBadge"));
        box->badge->resize(box->badge->sizeHint());
    }
    return box;
}

} // namespace zelvora
