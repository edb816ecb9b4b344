#include "ui/research/board/cards/rs_card_tile.h"

#include "services/research/board/card_pictures.h"
#include "services/research/board/place_geocode.h"
#include "services/research/board/research_books.h"
#include "services/research/board/research_columns.h"
#include "services/research/board/research_periods.h"
#include "services/research/board/research_store.h"
#include "services/research/board/source_links.h"
#include "services/research/board/translit_names.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/board/cards/card_picture_view.h"
#include "ui/research/board/cards/card_picture_viewer.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/cards/rs_card_links.h"
#include "ui/research/board/cards/rs_hover_tools.h"
#include "ui/research/board/cards/rs_marks.h"
#include "ui/research/board/page/rs_side_panel.h"
#include "ui/research/board/cards/source_link_chips.h"
#include "ui/research/event_editor/event_editor.h"
#include "ui/research/board/page/rs_page_host.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>

namespace zelvora {
namespace {

constexpr QRgb kTileAccent = 0xFF4A148C;
constexpr QRgb kPersonInk = 0xFF00695C;
constexpr QRgb kPlaceInk = 0xFFEF6C00;
const QString kWritingsTrack = QStringLiteral(u"솔바르의 저작");

bool isKo() {
    return L10nService::instance().uiLanguage() == u"ko";
}

QColor alpha(QColor c, double a) {
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

QColor tileHintOf(const QWidget* w) {
    return w ? w->palette().color(QPalette::PlaceholderText) : QColor(0x80, 0x80, 0x80);
}

// One painted line of marks: filled chips and icon-and-text runs, laid out left to right.
struct TileMark {
    QString text;
    QFont font;
    QColor ink;
    QColor ground = Qt::transparent;
    int radius = 0;
    int padX = 0;
    int padY = 0;
    QString icon;
    int iconPx = 0;
    int gapBefore = 0;
};

class TileMarks : public QWidget {
  public:
    TileMarks(QList<TileMark> marks, QWidget* parent) : QWidget(parent), _marks(std::move(marks)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QStringList names;
        for (const TileMark& m : _marks) names << m.text.trimmed();
        setAccessibleName(names.join(QLatin1Char(' ')));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    const QList<TileMark>& marks() const { return _marks; }
    QSize sizeHint() const override {
        int w = 0;
        int h = 0;
        for (const TileMark& m : _marks) {
            const QSize s = size(m);
            w += m.gapBefore + s.width();
            h = std::max(h, s.height());
        }
        return {w, h};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        int x = 0;
        for (const TileMark& m : _marks) {
            x += m.gapBefore;
            const QSize s = size(m);
            const QRectF box(x, (height() - s.height()) / 2.0, s.width(), s.height());
            if (m.ground.alpha() > 0) {
                p.setPen(Qt::NoPen);
                p.setBrush(m.ground);
                p.drawRoundedRect(box, m.radius, m.radius);
            }
            qreal tx = box.left() + m.padX;
            if (!m.icon.isEmpty()) {
                IconPainter::paint(p, IconFamily::glyph, m.icon, m.ink,
                                   QRectF(tx, box.center().y() - m.iconPx / 2.0, m.iconPx, m.iconPx));
                tx += m.iconPx;
            }
            p.setFont(m.font);
            p.setPen(m.ink);
            p.drawText(QRectF(tx, box.top() + m.padY, box.right() - m.padX - tx, box.height() - 2 * m.padY),
                       Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m.text);
            x += s.width();
        }
    }

  private:
    static QSize size(const TileMark& m) {
        const QFontMetricsF fm(m.font);
        const int w = int(std::ceil(fm.horizontalAdvance(m.text))) + m.iconPx + 2 * m.padX;
        const int h = int(std::ceil(std::max<qreal>(fm.height(), m.iconPx))) + 2 * m.padY;
        return {w, h};
    }
    QList<TileMark> _marks;
};

// Wrapped text cut to a number of lines, painted; the pointer passes through to the card.
class TileText : public QWidget {
  public:
    TileText(QString text, QFont font, QColor ink, std::optional<int> lines, qreal lineFactor, int above,
             QWidget* parent)
        : QWidget(parent), _text(std::move(text)), _font(std::move(font)), _ink(std::move(ink)), _lines(lines),
          _factor(lineFactor), _above(above) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
        setAccessibleName(_text);
    }
    const QString& text() const { return _text; }
    QStringList shownLines() const { return laid(width()).lines; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const RsLaidText& l = laid(w);
        return _above + int(std::ceil(l.lines.size() * l.lineHeight));
    }
    QSize sizeHint() const override { return {264, heightForWidth(264)}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(_font);
        p.setPen(_ink);
        const RsLaidText& l = laid(width());
        qreal y = _above;
        for (const QString& line : l.lines) {
            p.drawText(QRectF(0, y, width(), l.lineHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
            y += l.lineHeight;
        }
    }

  private:
    // Layouts ask for the height at a width several times a pass; the text is laid out once.
    const RsLaidText& laid(int w) const {
        if (w != _laidW) {
            _laid = rsLayText(_text, _font, w, _factor, _lines);
            _laidW = w;
        }
        return _laid;
    }
    mutable int _laidW = -1;
    mutable RsLaidText _laid;
    QString _text;
    QFont _font;
    QColor _ink;
    std::optional<int> _lines;
    qreal _factor;
    int _above;
};

// A rounded card that paints its ground and border and runs `onTap` on a click inside it.
class TileCard : public QWidget {
  public:
    TileCard(QColor ground, QColor border, qreal borderW, int radius, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _ground(std::move(ground)), _border(std::move(border)), _borderW(borderW), _radius(radius),
          _onTap(std::move(onTap)) {
        setFixedWidth(284);
        setCursor(Qt::PointingHandCursor);
    }
    QLinearGradient* gradient = nullptr;
    std::optional<std::pair<QColor, QColor>> gradientStops;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(_borderW / 2, _borderW / 2, -_borderW / 2, -_borderW / 2);
        if (gradientStops) {
            QLinearGradient g(box.topLeft(), box.bottomRight());
            g.setColorAt(0, gradientStops->first);
            g.setColorAt(1, gradientStops->second);
            p.setBrush(g);
        } else {
            p.setBrush(_ground);
        }
        p.setPen(QPen(_border, _borderW));
        p.drawRoundedRect(box, _radius, _radius);
    }
    void mousePressEvent(QMouseEvent* e) override {
        _down = e->button() == Qt::LeftButton;
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const bool tap = _down && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
        _down = false;
        if (tap && _onTap) _onTap();
    }

  private:
    QColor _ground;
    QColor _border;
    qreal _borderW;
    int _radius;
    std::function<void()> _onTap;
    bool _down = false;
};

// The first picture of a card, or nothing when it cannot be read.
QWidget* tilePicture(const QStringList& images, QWidget* parent) {
    if (images.isEmpty()) return nullptr;
    const QString file = rsResolveImagePath(images.first());
    if (file.isEmpty() || !QFileInfo(file).isFile()) return nullptr;
    auto* fit = rsFitImage(file, 192, 264, [](QWidget* p) {
        auto* none = new QWidget(p);
        none->setFixedSize(0, 0);
        return none;
    });
    return new RsPictureOpener(fit, images.first(), 7, parent);
}

RsChipFlow* chipRow(QList<RsChip> chips, int above, QWidget* parent) {
    auto* flow = new RsChipFlow(std::move(chips), parent);
    flow->setContentsMargins(0, above, 0, 0);
    return flow;
}

QList<RsChip> entityChips(RsPageHost* page, const QStringList& people, const QStringList& places,
                          bool showableOnly) {
    QList<RsChip> chips;
    RsPageRef guard(page);
    const auto add = [&](const QString& name, const QString& icon, QRgb ink) {
        if (showableOnly && !rsNameShowable(name)) return;
        chips << RsChip{icon, rsChipName(name), QColor::fromRgba(ink), [guard, name] {
                            if (guard) (void)_showEntity(guard, name);
                        },
                        name};
    };
    for (const QString& n : people) add(n, QStringLiteral("people"), kPersonInk);
    for (const QString& n : places) add(n, QStringLiteral("map"), kPlaceInk);
    return chips;
}

QList<RsChip> bookChips(RsPageHost* page, const QList<qint64>& ids, QColor ink) {
    QList<RsChip> chips;
    const QList<Book> books = page && page->state() ? page->state()->_books : QList<Book>{};
    for (const qint64 id : ids) chips << RsChip{QStringLiteral("book"), _bookLabel(books, id), ink, {}, {}};
    return chips;
}


bool isGoogleMapsLink(const QString& link) {
    QString host = QUrl(appSettings().mapSiteBase()).host();
    if (host.startsWith(QLatin1String("www."))) host.remove(0, 4);
    if (host.isEmpty()) host = QStringLiteral("google.com");
    return link.contains(host + QLatin1String("/maps"), Qt::CaseInsensitive);
}

} // namespace

RsPictureOpener::RsPictureOpener(QWidget* picture, QString reference, int top, QWidget* parent)
    : QWidget(parent), _reference(std::move(reference)) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, top, 0, 0);
    picture->setParent(this);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    lay->addWidget(picture);
    setCursor(Qt::PointingHandCursor);
}

void RsPictureOpener::mousePressEvent(QMouseEvent* e) {
    e->accept();
}

void RsPictureOpener::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) (void)rsShowFullImage(this, _reference);
}

void rsOpenEventEditor(RsPageHost* page, const std::shared_ptr<ResearchEvent>& event) {
    if (!page || !page->state()) return;
    RsEventDialogArgs args;
    args.edit = event;
    args.books = page->state()->_books;
    (void)_eventDialog(page->state(), std::move(args));
}

// --- chips ---------------------------------------------------------------------------------------

namespace {
constexpr int kChipGap = 4;
constexpr int kChipIcon = 10;

QFont chipFont() {
    return rsMarkFont(10, 600);
}
} // namespace

RsChipFlow::RsChipFlow(QList<RsChip> chips, QWidget* parent) : QWidget(parent), _chips(std::move(chips)) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    setMouseTracking(true);
    QStringList names;
    for (const RsChip& c : _chips) names << c.label;
    setAccessibleName(names.join(QStringLiteral(", ")));
}

QSize RsChipFlow::chipSize(const RsChip& chip) {
    // Every tile of a board measures its chips, mostly the same names: each once per font.
    static QHash<QString, QSize> sizes;
    const QFont font = chipFont();
    const QString key = font.key() + QChar(0x1f) + chip.label;
    if (const auto it = sizes.constFind(key); it != sizes.cend()) return *it;
    if (sizes.size() >= 8192) sizes.clear();
    const QFontMetricsF fm(font);
    const qreal text = fm.horizontalAdvance(chip.label);
    return *sizes.insert(key, QSize(int(std::ceil(6 + kChipIcon + 3 + text + 6)),
                                    int(std::ceil(std::max<qreal>(fm.height(), kChipIcon) + 4))));
}

QList<QRect> RsChipFlow::_layout(int width) const {
    if (width == _laidW && contentsMargins() == _laidMargins) return _laid;
    QList<QRect> out;
    const QMargins m = contentsMargins();
    const int inner = std::max(1, width - m.left() - m.right());
    int x = 0;
    int y = 0;
    int line = 0;
    for (const RsChip& c : _chips) {
        QSize s = chipSize(c);
        s.setWidth(std::min(s.width(), inner));
        if (x > 0 && x + s.width() > inner) {
            x = 0;
            y += line + kChipGap;
            line = 0;
        }
        out << QRect(m.left() + x, m.top() + y, s.width(), s.height());
        x += s.width() + kChipGap;
        line = std::max(line, s.height());
    }
    _laidW = width;
    _laidMargins = contentsMargins();
    _laid = out;
    return out;
}

QRect RsChipFlow::chipRect(int i) const {
    const QList<QRect> rects = _layout(width());
    return i >= 0 && i < rects.size() ? rects[i] : QRect();
}

int RsChipFlow::heightForWidth(int width) const {
    const QList<QRect> rects = _layout(width);
    int bottom = contentsMargins().top();
    for (const QRect& r : rects) bottom = std::max(bottom, r.bottom() + 1);
    return rects.isEmpty() ? 0 : bottom + contentsMargins().bottom();
}

QSize RsChipFlow::sizeHint() const {
    int w = 0;
    for (const RsChip& c : _chips) w += chipSize(c).width() + kChipGap;
    w = std::max(0, w - kChipGap) + contentsMargins().left() + contentsMargins().right();
    return {w, heightForWidth(w)};
}

QSize RsChipFlow::minimumSizeHint() const {
    return {0, heightForWidth(std::max(1, width()))};
}

int RsChipFlow::_chipAt(const QPoint& pos) const {
    const QList<QRect> rects = _layout(width());
    for (int i = 0; i < rects.size(); ++i)
        if (rects[i].contains(pos)) return i;
    return -1;
}

bool RsChipFlow::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int i = _chipAt(help->pos());
        if (i >= 0 && !_chips[i].tip.isEmpty()) QToolTip::showText(help->globalPos(), _chips[i].tip, this);
        else QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

void RsChipFlow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(chipFont());
    const QList<QRect> rects = _layout(width());
    for (int i = 0; i < rects.size(); ++i) {
        const RsChip& c = _chips[i];
        const QRectF box = QRectF(rects[i]).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(alpha(c.color, 0.35), 1));
        p.setBrush(alpha(c.color, i == _pressed ? 0.18 : 0.07));
        p.drawRoundedRect(box, 10, 10);
        IconPainter::paint(p, IconFamily::glyph, c.icon, c.color,
                           QRectF(box.left() + 6, box.center().y() - kChipIcon / 2.0, kChipIcon, kChipIcon));
        p.setPen(c.color);
        const QRectF text(rects[i].left() + 6 + kChipIcon + 3, rects[i].top(), rects[i].width() - (6 + kChipIcon + 3 + 5),
                          rects[i].height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   QFontMetricsF(p.font()).elidedText(c.label, Qt::ElideRight, text.width()));
    }
}

void RsChipFlow::mousePressEvent(QMouseEvent* e) {
    const int i = _chipAt(e->position().toPoint());
    if (i >= 0 && _chips[i].onTap) {
        _pressed = i;
        update();
        e->accept();
        return;
    }
    // Chips without an action let the card take the press.
    e->ignore();
}

void RsChipFlow::mouseReleaseEvent(QMouseEvent* e) {
    const int pressed = _pressed;
    _pressed = -1;
    update();
    if (pressed < 0) {
        e->ignore();
        return;
    }
    if (_chipAt(e->position().toPoint()) == pressed) {
        // The action may rebuild what holds this widget.
        const auto tap = _chips[pressed].onTap;
        tap();
    }
}

void RsChipFlow::mouseMoveEvent(QMouseEvent* e) {
    const int i = _chipAt(e->position().toPoint());
    setCursor(i >= 0 && _chips[i].onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    e->ignore();
}

QWidget* _miniTag(const QString& icon, const QString& label, const QColor& color, std::function<void()> onTap,
                  QWidget* parent) {
    auto* w = new RsChipFlow({RsChip{icon, label, color, std::move(onTap), {}}}, parent);
    w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    w->setFixedSize(RsChipFlow::chipSize(w->chips().first()));
    return w;
}

// --- texts ---------------------------------------------------------------------------------------

QString _shortOf(const QString& link) {
    if (const auto name = rsLinkName(link)) return *name;
    QString s = link.trimmed();
    if (s.size() < 25) return s;
    const qsizetype slash = s.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0 && slash < s.size() - 1) s = s.mid(slash + 1);
    if (s.size() < 25) return s;
    return s.left(22) + QStringLiteral("…");
}

QString rsNamedMapLink(const QString& link, const QStringList& places) {
    if (!isGoogleMapsLink(link)) return link;
    const auto place = std::find_if(places.begin(), places.end(), [](const QString& p) { return !p.trimmed().isEmpty(); });
    if (place == places.end() || !rsLatLngIn(link)) return link;
    return rsNamedMap(*place, link);
}

QString rsChipName(const QString& name) {
    if (isKo()) return name;
    if (const auto en = rsNameEnOf(name); en && !en->isEmpty()) return *en;
    return rsRomanize(tavirName(name));
}

// --- cards ---------------------------------------------------------------------------------------

QWidget* rsWritingCard(const std::shared_ptr<ResearchEvent>& event, std::function<void()> onTap, QWidget* parent) {
    auto* card = new TileCard(QColor::fromRgba(0xFFE8EFF7), QColor::fromRgba(0xFF2B5C8F), 1.1, 8, std::move(onTap),
                              parent);
    card->setObjectName(QStringLiteral("rsWritingCard"));
    card->gradientStops = std::pair{QColor::fromRgba(0xFFE8EFF7), QColor::fromRgba(0xFFD6E3F1)};
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(8, 6, 8, 6);
    col->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(new TileMarks({TileMark{{}, rsMarkFont(12, 800), QColor::fromRgba(0xFF2B5C8F), Qt::transparent,
                                           0, 0, 0, QStringLiteral("book"), 14, 0}},
                                 card),
                   0, Qt::AlignTop);
    row->addSpacing(5);
    row->addWidget(new TileText(event->titleShown(), rsMarkFont(12, 800), QColor::fromRgba(0xFF14304F), 2, 1.0, 0, card), 1);
    if (!event->year.trimmed().isEmpty()) {
        row->addSpacing(4);
        row->addWidget(new TileMarks({TileMark{rsLabel(event->year, event->mon, event->day), rsMarkFont(12, 900),
                                               Qt::white, QColor::fromRgba(0xFF2B5C8F), 7, 5, 1, {}, 0, 0}},
                                     card),
                       0, Qt::AlignTop);
    }
    col->addLayout(row);
    if (!event->places.isEmpty()) {
        QStringList names;
        for (const QString& p : event->places) names << tavirName(p);
        auto* line = new TileText(QStringLiteral(u"📍 ") + names.join(QStringLiteral(" · ")), rsMarkFont(10.5, 400),
                                  QColor::fromRgba(0xFF3E5A78), 1, 1.0, 2, card);
        line->setContentsMargins(19, 0, 0, 0);
        auto* indent = new QHBoxLayout;
        indent->setContentsMargins(19, 0, 0, 0);
        indent->addWidget(line);
        col->addLayout(indent);
    }
    return card;
}

QWidget* _mvEventCard0(RsPageHost* page, const std::shared_ptr<ResearchEvent>& event, QWidget* parent) {
    RsPageRef guard(page);
    const auto open = [guard, event] { rsOpenEventEditor(guard, event); };
    if (event->track == kWritingsTrack) return rsWritingCard(event, open, parent);

    const QColor track = RsPageHost::_trackColor(event->track);
    const QPalette pal = page ? page->hostWidget()->palette() : QPalette();
    const bool dark = pal.color(QPalette::Window).lightness() < 128;
    const QColor ground = QColor::fromRgba(rsCardBg(dark, pal.color(QPalette::Base).rgba(), event->track));
    auto* card = new TileCard(ground, alpha(track, 0.45), 1, 9, open, parent);
    card->setObjectName(QStringLiteral("rsEventCard"));
    card->setAccessibleName(event->titleShown());
    const QColor hint = tileHintOf(page ? page->hostWidget() : nullptr);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(10, 10, 10, 10);
    col->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setSpacing(0);
    head->addWidget(new TileMarks({TileMark{tavirTrackLabel(event->track), rsMarkFont(10, 800), track,
                                            alpha(track, 0.12), 10, 6, 2, {}, 0, 0}},
                                  card));
    head->addStretch(1);
    if (!event->insight().trimmed().isEmpty()) head->addWidget(rsInsightMark(card));
    QList<TileMark> right;
    if (!event->sources.isEmpty())
        right << TileMark{QStringLiteral(" %1").arg(event->sources.size()), rsMarkFont(10, 400), hint, Qt::transparent,
                          0, 0, 0, QStringLiteral("check"), 11, 0};
    if (!event->year.trimmed().isEmpty()) {
        QString date = rsLabel(event->year, event->mon, event->day);
        if (event->title.contains(QStringLiteral(u"출생"))) date = rsKE(QStringLiteral(u"출생 "), QStringLiteral("Born ")) + date;
        right << TileMark{date, rsMarkFont(10.5, 900), Qt::white, track, 8, 6, 1, {}, 0, 6};
    }
    if (!right.isEmpty()) {
        auto* marks = new TileMarks(right, card);
        marks->setObjectName(QStringLiteral("rsTileMeta"));
        head->addWidget(marks);
    }
    col->addLayout(head);

    auto* title = new TileText(event->titleShown(), rsMarkFont(13, 700), pal.color(QPalette::WindowText), 2, 1.0, 4, card);
    title->setObjectName(QStringLiteral("rsTileTitle"));
    col->addWidget(title);
    if (!event->note.trimmed().isEmpty()) {
        auto* note = new TileText(event->noteShown(), rsMarkFont(11, 400), hint, 3, 1.4, 3, card);
        note->setObjectName(QStringLiteral("rsTileNote"));
        col->addWidget(note);
    }
    if (const QString insight = event->insightShown(); !event->insight().trimmed().isEmpty())
        col->addWidget(rsInsightBox(insight, 3, card));
    if (QWidget* picture = tilePicture(event->images, card)) col->addWidget(picture);

    if (!event->people.isEmpty() || !event->places.isEmpty()) {
        const QList<RsChip> chips = entityChips(page, event->people, event->places, true);
        if (!chips.isEmpty()) {
            auto* flow = chipRow(chips, 6, card);
            flow->setObjectName(QStringLiteral("rsTileNames"));
            col->addWidget(flow);
        }
    }
    if (!event->videos.isEmpty() || !event->links.isEmpty()) {
        QList<RsChip> chips;
        for (const QString& v : event->videos)
            chips << RsChip{QStringLiteral("movie"), _shortOf(v), track, [card, v] { rsOpenLink(card, v); }, v};
        const QStringList places = event->places;
        for (const QString& l : event->links)
            chips << RsChip{QStringLiteral("link"), _shortOf(l), track,
                            [card, l, places] { rsOpenLink(card, rsNamedMapLink(l, places)); }, l};
        auto* flow = chipRow(chips, 6, card);
        flow->setObjectName(QStringLiteral("rsTileLinks"));
        col->addWidget(flow);
    }
    if (!event->bookIds.isEmpty()) {
        auto* flow = chipRow(bookChips(page, event->bookIds, QColor::fromRgba(kTileAccent)), 6, card);
        flow->setObjectName(QStringLiteral("rsTileBooks"));
        col->addWidget(flow);
    }
    return card;
}

namespace {

// A tile of a page gets its link controls; one shown outside a page has no links to join.
QWidget* rsLinkable(RsPageHost* page, const QString& key, QWidget* tile, QWidget* parent) {
    RsCardLinks* links = page ? RsCardLinks::of(page->state()) : nullptr;
    if (!links) {
        tile->setParent(parent);
        return tile;
    }
    return links->_clCardWrap(key, tile, parent);
}

} // namespace

QWidget* _mvEventCard(RsPageHost* page, const std::shared_ptr<ResearchEvent>& event, QWidget* parent) {
    QWidget* body = _mvEventCard0(page, event, nullptr);
    auto* tile = new RsHoverActions(event, body, nullptr);
    tile->setObjectName(QStringLiteral("rsEventTile"));
    // No wider than the card, so tools placed at its right edge sit on it.
    tile->setMaximumSize(body->maximumSize());
    return rsLinkable(page, event->id, tile, parent);
}

// --- occurrence panel ----------------------------------------------------------------------------

RsOccurrences rsOccurrencesOf(const QString& name) {
    RsOccurrences out;
    if (name.isEmpty()) return out;
    const ResearchStore& store = researchStore();
    for (const auto& s : *store.stories)
        if (s->people.contains(name) || s->places.contains(name) || s->body.contains(name)) out.stories << s;
    for (const auto& e : *store.events)
        if (e->people.contains(name) || e->places.contains(name) || e->note.contains(name) || e->title.contains(name))
            out.events << e;
    return out;
}

namespace {

class OccurrenceRow : public QWidget {
  public:
    OccurrenceRow(const QString& icon, QColor ink, const QString& title, const QString& sub, std::function<void()> onTap,
                  QWidget* parent)
        : QWidget(parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 4, 12, 4);
        row->setSpacing(12);
        row->addWidget(new TileMarks({TileMark{{}, rsMarkFont(11, 400), ink, Qt::transparent, 0, 0, 0, icon, 16, 0}}, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* t = new TileText(title, rsMarkFont(12.5, 400), palette().color(QPalette::WindowText), 1, 1.0, 0, this);
        t->setObjectName(QStringLiteral("rsOccTitle"));
        texts->addWidget(t);
        texts->addWidget(new TileText(sub, rsMarkFont(11, 400), palette().color(QPalette::PlaceholderText), 1, 1.0, 0, this));
        row->addLayout(texts, 1);
    }

  protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) {
            const auto tap = _onTap;
            tap();
        }
    }

  private:
    std::function<void()> _onTap;
};

} // namespace

QCoro::Task<> _showEntity(RsPageHost* rawPage, QString name) {
    RsPageRef page(rawPage);
    if (!page) co_return;
    const RsOccurrences found = rsOccurrencesOf(name);
    auto& l10n = L10nService::instance();
    const auto builder = [page, name, found]() -> QWidget* {
        auto& l = L10nService::instance();
        QString head = name;
        TranslitNames::ensure();
        if (const QString en = TranslitNames::enOf().value(name); !en.isEmpty()) head += QStringLiteral(" · ") + en;
        auto* icon = new TileMarks({TileMark{{}, rsMarkFont(11, 400), QColor::fromRgba(kTileAccent), Qt::transparent, 0, 0,
                                             0, QStringLiteral("lan"), 18, 0}},
                                   nullptr);
        auto* title = new QLabel(head);
        title->setTextFormat(Qt::PlainText);
        title->setObjectName(QStringLiteral("rsOccName"));
        title->setFont(rsMarkFont(16, 400));
        QVariantMap counts;
        counts.insert(QStringLiteral("a0"), found.stories.size());
        counts.insert(QStringLiteral("a1"), found.events.size());
        auto* count = new QLabel(l.t(QStringLiteral("rsStoryEventCount"), counts));
        count->setObjectName(QStringLiteral("rsOccCount"));
        count->setFont(rsMarkFont(11.5, 400));
        QPalette cp = count->palette();
        cp.setColor(QPalette::WindowText, cp.color(QPalette::PlaceholderText));
        count->setPalette(cp);
        auto* spacer = new QWidget;
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

        QWidget* body = nullptr;
        if (found.stories.isEmpty() && found.events.isEmpty()) {
            auto* none = new QLabel(l.tr(QStringLiteral("rsNoOccurrence")));
            none->setObjectName(QStringLiteral("rsOccNone"));
            none->setAlignment(Qt::AlignCenter);
            none->setFont(rsMarkFont(12.5, 400));
            body = none;
        } else {
            auto* list = new QWidget;
            list->setObjectName(QStringLiteral("rsOccList"));
            auto* col = new QVBoxLayout(list);
            col->setContentsMargins(0, 4, 0, 4);
            col->setSpacing(0);
            const bool ko = isKo();
            for (const auto& s : found.stories) {
                QString t = ko || s->titleEn().trimmed().isEmpty() ? s->title : s->titleEn();
                if (s->title.isEmpty()) t = l.tr(QStringLiteral("rsNoTitle"));
                const QString sub = s->year.isEmpty() ? s->period : s->year;
                col->addWidget(new OccurrenceRow(QStringLiteral("auto_stories"), QColor::fromRgba(kTileAccent), t, sub,
                                                 [page, s, list] {
                                                     rsClosePanel(list);
                                                     if (!page || !page->state()) return;
                                                     page->state()->rebuild([] { rsPage().view = 1; });
                                                     page->_openDetail(s);
                                                 },
                                                 list));
            }
            for (const auto& e : found.events) {
                const QString sub = rsLabel(e->year, e->mon, e->day) + QStringLiteral(" · ") + e->track;
                col->addWidget(new OccurrenceRow(QStringLiteral("edit_note"), RsPageHost::_trackColor(e->track),
                                                 e->titleShown(), sub,
                                                 [page, e, list] {
                                                     rsClosePanel(list);
                                                     rsOpenEventEditor(page, e);
                                                 },
                                                 list));
            }
            col->addStretch(1);
            auto* scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidget(list);
            body = scroll;
        }
        auto* close = new QPushButton(l.tr(QStringLiteral("commonClose")));
        close->setObjectName(QStringLiteral("rsOccClose"));
        close->setFlat(true);
        QObject::connect(close, &QPushButton::clicked, close, [close] { rsClosePanel(close); });
        RsSidePanel::Fields fields;
        fields.title = {icon, title, spacer, count};
        fields.body = body;
        fields.actions = {close};
        auto* panel = new RsSidePanel(fields);
        panel->setObjectName(QStringLiteral("rsOccurrencePanel"));
        return panel;
    };
    (void)l10n;
    co_await rsShowSidePanel(page ? page->hostWidget() : nullptr, builder);
}

} // namespace zelvora

namespace zelvora {

QString rsStoryCopyText(const ResearchStory& story) {
    return (story.title + QLatin1Char('\n') + story.year + QStringLiteral("\n\n") + story.body).trimmed();
}

QWidget* _mvStoryCard0(RsPageHost* page, const std::shared_ptr<ResearchStory>& story, QWidget* parent) {
    RsPageRef guard(page);
    const QColor accent = QColor::fromRgba(kTileAccent);
    auto* card = new TileCard(alpha(accent, 0.05), alpha(accent, 0.45), 1, 9,
                              [guard, story] {
                                  if (!guard || !guard->state()) return;
                                  guard->state()->rebuild([] { rsPage().view = 1; });
                                  guard->_openDetail(story);
                              },
                              parent);
    card->setObjectName(QStringLiteral("rsStoryCard"));
    auto& l10n = L10nService::instance();
    const QPalette pal = page ? page->hostWidget()->palette() : QPalette();
    const QColor hint = tileHintOf(page ? page->hostWidget() : nullptr);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(10, 10, 10, 10);
    col->setSpacing(0);
    auto* kind = new QHBoxLayout;
    kind->setSpacing(0);
    kind->addWidget(new TileMarks({TileMark{l10n.tr(QStringLiteral("rsStory")), rsMarkFont(10, 800), accent,
                                            Qt::transparent, 0, 0, 0, QStringLiteral("auto_stories"), 13, 0}},
                                  card));
    kind->addStretch(1);
    if (!story->period.trimmed().isEmpty()) {
        auto* period = new TileText(story->period, rsMarkFont(10, 400), hint, 1, 1.0, 0, card);
        period->setMaximumWidth(150);
        kind->addWidget(period, 0, Qt::AlignVCenter);
    }
    col->addLayout(kind);
    const QString title = story->title.isEmpty() ? l10n.tr(QStringLiteral("rsNoTitle")) : story->titleShown();
    auto* t = new TileText(title, rsMarkFont(13, 700), pal.color(QPalette::WindowText), 2, 1.0, 4, card);
    t->setObjectName(QStringLiteral("rsStoryTitle"));
    col->addWidget(t);
    if (!story->body.trimmed().isEmpty())
        col->addWidget(new TileText(story->bodyShown(), rsMarkFont(11, 400), hint, 3, 1.4, 3, card));
    if (QWidget* picture = tilePicture(story->images, card)) col->addWidget(picture);
    if (!story->people.isEmpty() || !story->places.isEmpty()) {
        auto* flow = chipRow(entityChips(page, story->people, story->places, false), 7, card);
        flow->setObjectName(QStringLiteral("rsStoryNames"));
        col->addWidget(flow);
    }
    if (!story->bookIds.isEmpty()) col->addWidget(chipRow(bookChips(page, story->bookIds, accent), 6, card));
    return card;
}

QWidget* _mvStoryCard(RsPageHost* page, const std::shared_ptr<ResearchStory>& story, QWidget* parent) {
    const std::weak_ptr<ResearchStory> weak = story;
    QWidget* body = _mvStoryCard0(page, story, nullptr);
    auto* hover = new RsCopyHover(
        [weak] {
            const auto s = weak.lock();
            return s ? rsStoryCopyText(*s) : QString();
        },
        body, nullptr);
    hover->setObjectName(QStringLiteral("rsStoryTile"));
    hover->setMaximumSize(body->maximumSize());
    return rsLinkable(page, QStringLiteral("st:") + story->id, hover, parent);
}

} // namespace zelvora
