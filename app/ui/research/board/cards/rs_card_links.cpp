/*
 * Lets a user draw links between the cards of a board, note a memo on each link and keep the list
 * in storage. Each card is wrapped with a link button; pressing it stores a start key, and tapping
 * another card joins the two, saves the list and opens the memo dialog. Links and measured card
 * rectangles are held as shared snapshots that are replaced, not edited. The line and label layers
 * redraw from those snapshots when linksChanged or rectsChanged fires. Measuring is queued through
 * the event loop, so a burst of layout changes costs one pass.
 */
#include "ui/research/board/cards/rs_card_links.h"

#include "services/research/board/research_cards.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/board/cards/rs_marks.h"
#include "ui/research/board/cards/rs_tag_dialogs.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/views/rs_year_probe.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

constexpr QRgb kClInk = 0xFF4A148C;
// The alpha byte comes first: 0x14 is 20 of 255, so the card under the pick layer stays readable.
constexpr QRgb kClPick = 0x146A1B9A;
constexpr QRgb kClNoted = 0xFFF3E5F5;
constexpr QRgb kClRemove = 0xFFC62828;
constexpr int kClButton = 21; // a 13 px icon with 4 around it
constexpr int kClLabelW = 160;

// A soft shadow under a rounded shape, deeper for a higher elevation.
void clShadow(QPainter& p, const QRectF& r, double radius, int elevation) {
    // The painter leaves here with no pen, and callers rely on that: the body they draw next gets
    // no outline unless they set a pen again.
    p.setPen(Qt::NoPen);
    // Stacks one faint layer per step, the widest and lowest first. At elevation 3 the layers sit
    // 3, 2 and 1 px down and overlap near the shape, so the shadow is darkest there and fades
    // outwards.
    for (int i = elevation; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 22));
        p.drawRoundedRect(r.translated(0, i).adjusted(-0.5 * i, 0, 0.5 * i, 0.5 * i), radius, radius);
    }
}

class ClLinkButton : public QAbstractButton {
  public:
    ClLinkButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("rsClLinkButton"));
        // Two pixels more than the circle: one at each side and two below it, where the shadow of
        // elevation 1 falls.
        setFixedSize(kClButton + 2, kClButton + 2);
        setCursor(Qt::PointingHandCursor);
        setToolTip(rsKE(QStringLiteral(u"카드 잇기"), QStringLiteral("Link cards")));
        setAccessibleName(toolTip());
    }
    void setStart(bool start) {
        // The icon test lets the first call through. The flag begins as false, so a first
        // setStart(false) would otherwise return before any pixmap was loaded and the button would
        // stay blank.
        if (_start == start && !_icon.isNull()) return;
        _start = start;
        // Every card of a board has this button: its two faces are drawn once per pixel ratio.
        static QHash<std::pair<bool, qreal>, QPixmap> faces;
        const auto key = std::pair{start, devicePixelRatioF()};
        auto it = faces.constFind(key);
        if (it == faces.cend())
            it = faces.insert(key, IconPainter::icon(IconFamily::glyph, QStringLiteral("link"),
                                                     start ? QColor(Qt::white) : QColor::fromRgba(kClInk), 13)
                                       .pixmap(QSize(13, 13), devicePixelRatioF()));
        _icon = *it;
        update();
    }
    bool start() const { return _start; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(1, 0, kClButton, kClButton);
        clShadow(p, circle, kClButton / 2.0, 1);
        p.setBrush(_start ? QColor::fromRgba(kClInk) : QColor(Qt::white));
        p.drawEllipse(circle);
        p.drawPixmap(QPointF(circle.left() + 4, circle.top() + 4), _icon);
    }

  private:
    bool _start = false;
    QPixmap _icon;
};

// A tinted sheet over a card while a link waits for its second end. It covers the card's own
// controls, so a tap anywhere on it chooses the card instead of working the card.
class ClPickLayer : public QWidget {
  public:
    ClPickLayer(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("rsClPick"));
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kClPick));
        p.drawRoundedRect(QRectF(rect()), 9, 9);
    }
    // Accepting the press keeps it from passing on to the parent and makes this widget the one
    // that receives the release.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The release arrives here even when the pointer has been dragged off, so the position is
        // tested again: letting go outside the card chooses nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

  private:
    std::function<void()> _onTap;
};

// The tile with its link controls above it, sized as the tile.
class ClCardWrap : public QWidget {
  public:
    ClCardWrap(RsCardLinks* links, QString key, QWidget* child)
        : _links(links), _key(std::move(key)), _child(child) {
        setObjectName(QStringLiteral("rsClCard"));
        _child->setParent(this);
        // Changing a widget's parent hides it, so the child has to be shown again.
        _child->show();
        setSizePolicy(_child->sizePolicy());
        setMaximumSize(_child->maximumSize());
        // The button and pick callbacks hold a guarded pointer, as a click could come after the
        // links object is gone. The plain _links pointer is read only in _sync, which runs from
        // the constructor or from that object's own signal.
        QPointer<RsCardLinks> guard(links);
        const QString k = _key;
        _button = new ClLinkButton(this);
        connect(_button, &QAbstractButton::clicked, this, [guard, k] {
            if (guard) guard->_clToggle(k);
        });
        connect(links, &RsCardLinks::linksChanged, this, [this] { _sync(); });
        _sync();
    }
    QSize sizeHint() const override { return _child->sizeHint(); }
    QSize minimumSizeHint() const override { return _child->minimumSizeHint(); }
    // A child with any layout counts as height-for-width, even when the layout itself does not
    // depend on width. heightForWidth then falls through to the child's own answer or its size
    // hint, so the wrap still reports the height of the tile.
    bool hasHeightForWidth() const override { return _child->hasHeightForWidth() || _child->layout(); }
    int heightForWidth(int width) const override {
        if (_child->layout() && _child->layout()->hasHeightForWidth()) return _child->layout()->totalHeightForWidth(width);
        return _child->hasHeightForWidth() ? _child->heightForWidth(width) : _child->sizeHint().height();
    }

  protected:
    void resizeEvent(QResizeEvent*) override {
        // There is no layout in the wrap: child, pick layer and button are placed by hand here,
        // and a further overlay would need its own line.
        _child->setGeometry(rect());
        if (_pick) _pick->setGeometry(rect());
        // Puts the circle 3 px from the right edge. In a wrap 200 px wide the button starts at
        // 175, and its circle runs from 176 to 197.
        _button->move(width() - 3 - kClButton - 1, height() - 3 - kClButton - 2);
    }

  private:
    void _sync() {
        // A card is in one of three states: no link is being drawn, it is the start, or it may be
        // picked as the other end. Only the last shows the pick layer.
        const bool start = _links->_clFrom && *_links->_clFrom == _key;
        const bool picking = _links->_clFrom && !start;
        // The pick layer is made when a link is first being drawn: most cards never show it.
        if (picking && !_pick) {
            QPointer<RsCardLinks> guard(_links);
            const QString k = _key;
            _pick = new ClPickLayer([guard, k] {
                if (guard) guard->_clFinish(k);
            }, this);
            _pick->setGeometry(rect());
        }
        if (_pick) {
            _pick->setVisible(picking);
            _pick->raise();
        }
        _button->setStart(start);
        // Raised after the pick layer, so the button stays pressable while picking. Pressing it on
        // another card moves the start there through _clToggle rather than finishing the link.
        _button->raise();
    }

    RsCardLinks* _links;
    QString _key;
    QWidget* _child;
    ClPickLayer* _pick = nullptr;
    ClLinkButton* _button;
};

class ClLineLayer : public QWidget {
  public:
    ClLineLayer(RsCardLinks* links, QWidget* parent) : QWidget(parent), _links(links), _painter(links->_clLinks, links->_clRects) {
        setObjectName(QStringLiteral("rsClLines"));
        // The layer lies over the cards, so pointer events have to pass through it to reach them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        connect(links, &RsCardLinks::linksChanged, this, [this] { _follow(); });
        connect(links, &RsCardLinks::rectsChanged, this, [this] { _follow(); });
    }
    const RsLinkPainter& painter() const { return _painter; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        _painter.paint(p);
    }

  private:
    // Both signals lead here, and either may fire without a visible change. The new painter is
    // compared with the old one before it takes its place, since afterwards there would be nothing
    // left to compare with.
    void _follow() {
        RsLinkPainter next(_links->_clLinks, _links->_clRects);
        const bool again = next.shouldRepaint(_painter);
        _painter = std::move(next);
        if (again) update();
    }

    RsCardLinks* _links;
    RsLinkPainter _painter;
};

class ClBanner : public QWidget {
  public:
    ClBanner(std::function<void()> onCancel, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("rsClBanner"));
        auto* row = new QHBoxLayout(this);
        // The extra 3 at the bottom matches the strip that paintEvent leaves under the body for
        // the shadow, so text and button stay centred in the visible body.
        row->setContentsMargins(12, 4, 4, 4 + 3);
        row->setSpacing(6);
        auto* text = new QLabel(rsKE(QStringLiteral(u"이을 카드를 누르세요"), QStringLiteral("Tap the card to link")), this);
        text->setObjectName(QStringLiteral("rsClBannerText"));
        text->setFont(rsMarkFont(12, 700));
        QPalette tp = text->palette();
        tp.setColor(QPalette::WindowText, Qt::white);
        text->setPalette(tp);
        row->addWidget(text);
        auto* cancel = new QPushButton(rsKE(QStringLiteral(u"취소"), QStringLiteral("Cancel")), this);
        cancel->setObjectName(QStringLiteral("rsClBannerCancel"));
        cancel->setFlat(true);
        cancel->setCursor(Qt::PointingHandCursor);
        cancel->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; padding: 4px 10px; font-weight: 600; }"
                                             "QPushButton:hover { background: rgba(255,255,255,40); border-radius: 12px; }"));
        row->addWidget(cancel);
        connect(cancel, &QPushButton::clicked, this, [onCancel = std::move(onCancel)] { onCancel(); });
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of 1.5 px at each side is the spread of the widest shadow layer, half of
        // elevation 3.
        const QRectF body(1.5, 0, width() - 3, height() - 3);
        clShadow(p, body, 16, 3);
        p.setBrush(QColor::fromRgba(kClInk));
        p.drawRoundedRect(body, 16, 16);
    }
};

// The memo labels, painted in one widget that takes the pointer only on them and on the banner.
class ClLabelLayer : public QWidget {
  public:
    ClLabelLayer(RsCardLinks* links, QWidget* parent) : QWidget(parent), _links(links) {
        setObjectName(QStringLiteral("rsClLabels"));
        setAttribute(Qt::WA_NoSystemBackground);
        setCursor(Qt::PointingHandCursor);
        QPointer<RsCardLinks> guard(links);
        _banner = new ClBanner([guard] {
            if (guard) guard->_clCancel();
        }, this);
        _banner->hide();
        // Must be set before the first _place: _lay measures with this font and keeps the result
        // by text alone, so changing the font later would leave stale widths unless _laid and
        // _faces were cleared too.
        _font = rsMarkFont(11, 600);
        connect(links, &RsCardLinks::linksChanged, this, [this] { _place(); });
        connect(links, &RsCardLinks::rectsChanged, this, [this] { _place(); });
        _place();
    }

    struct Label {
        QString id;
        QRectF box;
        QStringList lines;
        bool noted = false;
    };
    const QList<Label>& labels() const { return _labels; }

  protected:
    void resizeEvent(QResizeEvent*) override { _place(); }
    // The area makes every layer transparent as it adds it; the labels take the pointer again.
    void showEvent(QShowEvent*) override { _place(); }
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        for (const Label& l : std::as_const(_labels))
            if (e->rect().intersects(l.box.toAlignedRect())) p.drawPixmap(l.box.topLeft(), _face(l));
    }
    // Remembers the label under the press. The release opens a memo only on that same label, so a
    // press dragged from one label to another does nothing.
    void mousePressEvent(QMouseEvent* e) override { _pressed = _at(e->position()); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const int at = _at(e->position());
        if (!_links || e->button() != Qt::LeftButton || at < 0 || at != _pressed) return;
        const QString id = _labels[at].id;
        for (const RsCardLink& l : *_links->_clLinks)
            if (l.id == id) {
                (void)_links->_clEditMemo(l);
                // Leaves the loop at once, as the list being walked may be replaced by the time
                // the call returns. The edit takes its link by value, so it does not depend on
                // this list.
                return;
            }
    }

  private:
    // A label drawn once for its text, colour and size: scrolling only moves it.
    QPixmap _face(const Label& l) {
        // The key has to hold whatever changes the picture. The noted flag is in it because the
        // prompt text and a memo with the same words have different backgrounds.
        const QString key = l.lines.join(QLatin1Char('\n')) + (l.noted ? u'1' : u'0') +
                            QString::number(l.box.width()) + QLatin1Char('x') + QString::number(l.box.height());
        if (const auto it = _faces.constFind(key); it != _faces.cend()) return *it;
        const qreal dpr = devicePixelRatioF();
        QPixmap face(QSize(int(std::ceil(l.box.width() * dpr)), int(std::ceil(l.box.height() * dpr))));
        face.setDevicePixelRatio(dpr);
        face.fill(Qt::transparent);
        QPainter p(&face);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(_font);
        const QFontMetricsF fm(_font);
        // The box is 2 px taller than the visible body, which leaves room below for the shadow.
        const QRectF body(0, 0, l.box.width(), l.box.height() - 2);
        clShadow(p, body, 12, 2);
        p.setBrush(l.noted ? QColor::fromRgba(kClNoted) : QColor(Qt::white));
        p.drawRoundedRect(body, 12, 12);
        p.setPen(QColor::fromRgba(kClInk));
        double y = body.top() + 3;
        for (const QString& line : l.lines) {
            p.drawText(QRectF(body.left() + 8, y, body.width() - 16, fm.height()), Qt::AlignHCenter | Qt::AlignTop, line);
            y += fm.height();
        }
        // Ended before the pixmap is put in the cache, so that it is not shared while still being
        // painted on.
        p.end();
        if (_faces.size() > 2000) _faces.clear();
        _faces.insert(key, face);
        return face;
    }
    int _at(QPointF pos) const {
        // Searched from the last to the first, the reverse of the painting order, so where labels
        // overlap the press goes to the one on top.
        for (qsizetype i = _labels.size() - 1; i >= 0; --i)
            if (_labels[i].box.contains(pos)) return int(i);
        return -1;
    }
    // A memo's lines and the width of the longest, measured once: every scroll frame places the
    // labels again.
    struct Laid {
        QStringList lines;
        double width = 0;
    };
    // Two lines at most, the second cut with an ellipsis; a long memo is only read as far as two
    // lines can show.
    const Laid& _lay(const QString& text) {
        if (const auto it = _laid.constFind(text); it != _laid.cend()) return *it;
        // The label's full width less 8 px of padding at each side: 160 - 16 leaves 144 for text.
        const double width = kClLabelW - 16;
        QString head = text.left(600);
        // QTextLayout breaks a line at a line separator but not at a plain newline, so newlines
        // are changed first to end the first line where the memo does.
        head.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QStringList lines;
        QTextLayout layout(head, _font);
        layout.beginLayout();
        QTextLine first = layout.createLine();
        if (first.isValid()) {
            first.setLineWidth(width);
            const int end = first.textStart() + first.textLength();
            lines << head.left(end).remove(QChar::LineSeparator).trimmed();
            // Whatever follows the first line is joined into one before it is cut. A memo of "a",
            // "b" and "c" on three lines reads "a" above "b c".
            QString rest = head.mid(end).replace(QChar::LineSeparator, QLatin1Char(' ')).trimmed();
            if (!rest.isEmpty()) lines << QFontMetricsF(_font).elidedText(rest, Qt::ElideRight, width);
        }
        layout.endLayout();
        // At least one line is kept, so that a label has height and can be pressed even if its
        // text is blank.
        if (lines.isEmpty()) lines << QString();
        const QFontMetricsF fm(_font);
        double widest = 0;
        for (const QString& line : std::as_const(lines)) widest = std::max(widest, fm.horizontalAdvance(line));
        if (_laid.size() > 4000) _laid.clear();
        return *_laid.insert(text, Laid{lines, widest});
    }
    // Rebuilds every label from the current links and rectangles, then sets the area that takes
    // the pointer. It is run for each change of either, and on resize and show, so costly
    // measuring belongs in _lay, where it is cached.
    void _place() {
        if (!_links) return;
        const RsLinkRects& rects = *_links->_clRects;
        const QFontMetricsF fm(_font);
        const QString empty = rsKE(QStringLiteral(u"＋ 메모"), QStringLiteral("＋ Note"));
        QList<Label> next;
        QRegion input;
        for (const RsCardLink& link : *_links->_clLinks) {
            const auto ra = rects.constFind(link.a);
            // A link needs both its cards measured. If one is hidden or absent from the board, the
            // link has no label this time and gets one when its rectangle returns.
            if (ra == rects.cend()) continue;
            const auto rb = rects.constFind(link.b);
            if (rb == rects.cend()) continue;
            const auto [p, q] = RsLinkPainter::ends(*ra, *rb);
            const QPointF m = (p + q) / 2;
            Label l;
            l.id = link.id;
            l.noted = !link.memo.isEmpty();
            const Laid& laid = _lay(l.noted ? link.memo : empty);
            l.lines = laid.lines;
            // A longest line of 50.3 px gives 51 + 16 = 67. Rounding up keeps the text from being
            // clipped, and the cap holds long memos to the label width.
            const double w = std::min<double>(kClLabelW, std::ceil(laid.width) + 16);
            const double h = l.lines.size() * fm.height() + 6 + 2;
            // The offset from the link's midpoint is fixed rather than half the height, so a
            // second line extends the label downwards and the first stays where it was.
            l.box = QRectF(m.x() - w / 2, m.y() - 13, w, h);
            input += l.box.toAlignedRect();
            next << l;
        }
        _labels = std::move(next);
        // What each label reads and where it lies, for readers outside the painting.
        QStringList texts;
        QVariantList boxes;
        for (const Label& l : std::as_const(_labels)) {
            texts << l.lines.join(QLatin1Char('\n'));
            boxes << l.box;
        }
        setProperty("rsClLabelTexts", texts);
        setProperty("rsClLabelBoxes", boxes);
        if (_links->_clFrom) {
            _banner->adjustSize();
            const QSize s = _banner->sizeHint();
            _banner->setGeometry((width() - s.width()) / 2, 6, s.width(), s.height());
            _banner->show();
            _banner->raise();
            input += _banner->geometry();
        } else {
            _banner->hide();
        }
        // An empty mask would take the pointer everywhere: with nothing to press, none is taken.
        setAttribute(Qt::WA_TransparentForMouseEvents, input.isEmpty());
        // The mask limits both painting and the pointer to labels and banner; presses between them
        // reach the cards. The banner must therefore be added to the region before this point, or
        // it would be cut away.
        if (!input.isEmpty()) setMask(input);
        update();
    }

    // A tile's layer can outlive the page's links by a moment while the page tears down.
    QPointer<RsCardLinks> _links;
    QList<Label> _labels;
    QHash<QString, Laid> _laid;
    QHash<QString, QPixmap> _faces;
    QFont _font;
    ClBanner* _banner;
    int _pressed = -1;
};

QWidget* clMemoDialog(const RsCardLink& link) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("rsClMemoDialog"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    auto* icon = new QLabel(box);
    icon->setPixmap(IconPainter::icon(IconFamily::glyph, QStringLiteral("link"), QColor::fromRgba(kClInk), 18).pixmap(18, 18));
    title->addWidget(icon);
    auto* heading = new QLabel(rsKE(QStringLiteral(u"연결 메모"), QStringLiteral("Link note")), box);
    heading->setObjectName(QStringLiteral("rsClMemoTitle"));
    heading->setFont(rsMarkFont(16, 600));
    title->addWidget(heading);
    title->addStretch(1);
    column->addLayout(title);

    auto* field = new QPlainTextEdit(box);
    field->setObjectName(QStringLiteral("rsClMemoField"));
    field->setFixedWidth(420);
    field->setPlaceholderText(rsKE(QStringLiteral(u"두 카드의 관계·메모"), QStringLiteral("How these two cards relate · note")));
    field->setPlainText(link.memo);
    field->setTabChangesFocus(true);
    const int line = field->fontMetrics().lineSpacing();
    const int frame = 2 * (field->frameWidth() + int(field->document()->documentMargin())) + 4;
    // Two lines when empty, growing to six.
    const auto fit = [field, line, frame] {
        // For a plain text edit the document's height is counted in lines, not pixels. Nine lines
        // are clamped to 6, and the field scrolls from there.
        const int lines = std::clamp(int(field->document()->size().height()), 2, 6);
        field->setFixedHeight(lines * line + frame);
    };
    fit();
    QObject::connect(field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, field, fit);
    column->addWidget(field);

    auto* row = new QHBoxLayout;
    auto* remove = new QPushButton(IconPainter::icon(IconFamily::glyph, QStringLiteral("link_off"), QColor::fromRgba(kClRemove), 16),
                                   rsKE(QStringLiteral(u"연결 지우기"), QStringLiteral("Remove link")), box);
    remove->setObjectName(QStringLiteral("rsClMemoRemove"));
    remove->setFlat(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(QStringLiteral("QPushButton { color: #C62828; border: none; padding: 6px 10px; }"));
    row->addWidget(remove);
    row->addStretch(1);
    auto* cancel = new QPushButton(rsKE(QStringLiteral(u"취소"), QStringLiteral("Cancel")), box);
    cancel->setObjectName(QStringLiteral("rsClMemoCancel"));
    cancel->setFlat(true);
    row->addWidget(cancel);
    auto* save = new QPushButton(rsKE(QStringLiteral(u"저장"), QStringLiteral("Save")), box);
    save->setObjectName(QStringLiteral("rsClMemoSave"));
    save->setStyleSheet(QStringLiteral("QPushButton { background: #4A148C; color: white; border: none; border-radius: 16px;"
                                       " padding: 7px 18px; font-weight: 600; }"));
    row->addWidget(save);
    column->addLayout(row);

    // The three buttons differ by the type of their result: a map removes the link, an invalid
    // value cancels, and a string is the new memo. An empty string is still a valid value, so
    // saving an empty field clears the memo.
    QObject::connect(remove, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, RsCardLinks::removalResult()); });
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, QVariant()); });
    QObject::connect(save, &QPushButton::clicked, box, [box, field] { ModalOverlay::finishFrom(box, field->toPlainText()); });
    // The overlay focuses its panel when it shows; the field takes the focus after that.
    QTimer::singleShot(0, field, [field] {
        field->setFocus(Qt::OtherFocusReason);
        field->moveCursor(QTextCursor::End);
    });
    return box;
}

} // namespace

// Being a child of the page state ties the lifetimes together and is how of() finds the object
// again. Both snapshots start as empty lists rather than null, so the layers can read them without
// a check.
RsCardLinks::RsCardLinks(TavirResearchPageState* state)
    : QObject(state), _clLinks(std::make_shared<const RsCardLinkList>()), _clProbes(new RsProbeRegistry(this)),
      _clRects(std::make_shared<const RsLinkRects>()), now([] { return QDateTime::currentMSecsSinceEpoch(); }), _state(state) {}

RsCardLinks* RsCardLinks::of(TavirResearchPageState* state) {
    if (!state) return nullptr;
    // Looks among direct children only and creates the object on first use, so repeated calls for
    // one state share the same links.
    auto* held = state->findChild<RsCardLinks*>(QString(), Qt::FindDirectChildrenOnly);
    return held ? held : new RsCardLinks(state);
}

QVariant RsCardLinks::removalResult() {
    return QVariant(QVariantMap{{QStringLiteral("rsClRemove"), true}});
}

QWidget* RsCardLinks::_clCardWrap(const QString& key, QWidget* child, QWidget* parent) {
    auto* wrap = new ClCardWrap(this, key, child);
    // The probe is registered under the card's key. _clCompute matches that label against the ends
    // of the links, so the key has to be the one the links store.
    auto* probe = new RsYearProbe(_clProbes, QStringLiteral("card"), key, wrap, parent);
    // As wide as the card at most: the button sits on it and the link ends at its edges.
    probe->setMaximumSize(wrap->maximumSize());
    return probe;
}

void RsCardLinks::_setLinks(RsCardLinkList links) {
    // A new object is made each time. _clCompute tells by the pointer alone whether the list
    // changed, so editing the list in place would leave its set of ends out of date.
    _clLinks = std::make_shared<const RsCardLinkList>(std::move(links));
    Q_EMIT linksChanged();
}

void RsCardLinks::_clToggle(const QString& key) {
    // Pressing the start card again cancels, while pressing a different card makes that one the
    // start.
    if (_clFrom == key) _clFrom.reset();
    else _clFrom = key;
    Q_EMIT linksChanged();
}

void RsCardLinks::_clCancel() {
    if (!_clFrom) return;
    _clFrom.reset();
    Q_EMIT linksChanged();
}

void RsCardLinks::_clFinish(const QString& b) {
    // A card cannot be linked to itself, and a tap that arrives after the start was cancelled is
    // dropped.
    if (!_clFrom || *_clFrom == b) return;
    // The stored links come first, so a link made before any list was read does not write over them.
    _clLoad();
    const qint64 t = now();
    const RsCardLink link = rsNewCardLink(*_clFrom, b, t);
    RsCardLinkList next = *_clLinks;
    next.append(link);
    // Cleared before _setLinks, so its one signal shows the new link and takes down the pick
    // layers and banner together.
    _clFrom.reset();
    _setLinks(std::move(next));
    _clSave();
    (void)_clEditMemo(link);
}

// The link is taken by value because the coroutine is suspended while the dialog is open, and the
// list it came from may be replaced meanwhile.
QCoro::Task<> RsCardLinks::_clEditMemo(RsCardLink link) {
    if (!_state || !_state->mounted() || !_state->page()) co_return;
    QPointer<RsCardLinks> self(this);
    QPointer<TavirResearchPageState> state(_state);
    auto opened = ModalOverlay::open(_state->page(), clMemoDialog(link));
    const QVariant result = co_await std::move(opened);
    // The page or this object may have gone while the dialog was open, so both are tested before
    // any member is touched. An invalid result means cancel.
    if (!result.isValid() || !self || !state || !state->mounted()) co_return;
    RsCardLinkList next;
    if (result.typeId() == QMetaType::QVariantMap) {
        for (const RsCardLink& l : *self->_clLinks)
            if (l.id != link.id) next.append(l);
        // Remembered so that the merge in _clSave is told of the removal; the stored list still
        // holds this link at that moment.
        self->_clRemoved.insert(link.id);
    } else {
        const QString memo = result.toString().trimmed();
        const qint64 t = self->now();
        // Copied from the list as it is now, not as it was when the dialog opened, so links added
        // in between are kept. If this link has gone by then, the loop matches nothing.
        next = *self->_clLinks;
        for (RsCardLink& l : next)
            if (l.id == link.id) {
                l.memo = memo;
                l.ts = t;
            }
    }
    self->_setLinks(std::move(next));
    self->_clSave();
}

void RsCardLinks::_clLoad() {
    if (_clLoaded) return;
    // Set before reading, so storage is tried once even when it yields no list. A later call must
    // not replace links made since.
    _clLoaded = true;
    RsCardLinkList stored;
    // No value, a blank one and one that is no array of objects all leave the list as it is.
    if (rsReadCardLinks(stored) != RsStoredList::array) return;
    if (!_state || !_state->mounted()) return;
    _setLinks(std::move(stored));
}

void RsCardLinks::_clSave() {
    // Another device may have written since the one read: its links survive this write.
    RsCardLinkList stored;
    if (rsReadCardLinks(stored) == RsStoredList::array) {
        RsCardLinkList merged = rsMergeCardLinks(*_clLinks, stored, _clRemoved);
        if (merged != *_clLinks) _setLinks(std::move(merged));
    }
    // Written after the merge, from the member the merge may just have replaced. When storage
    // holds no readable list, the links in memory are written as they are.
    rsPutCardLinks(*_clLinks);
}

void RsCardLinks::_clOverlay(QWidget* area, const std::function<void(QWidget*)>& add) {
    _area = area;
    add(new ClLineLayer(this, area));
    add(new ClLabelLayer(this, area));
    area->installEventFilter(this);
    _clSchedule();
}

bool RsCardLinks::eventFilter(QObject* watched, QEvent* event) {
    // Only queues a measurement: at this moment the cards inside the area may not have their new
    // places yet. The event itself is passed on.
    if (watched == _area && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) _clSchedule();
    return QObject::eventFilter(watched, event);
}

void RsCardLinks::_clSchedule() {
    if (_clScheduled) return;
    _clScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before computing, so a request made by a slot of rectsChanged queues a fresh
        // pass instead of being lost.
        _clScheduled = false;
        _clCompute();
    });
}

void RsCardLinks::_clMeasureNow() {
    // A queued pass will measure anyway, so this one is left out; callers can't count on fresh
    // rectangles on return in that case.
    if (_clScheduled) return;
    _clCompute();
}

void RsCardLinks::_clCompute() {
    if (!_state || !_state->mounted() || !_area || !_area->isVisible()) return;
    ++_computeRuns;
    // Only the cards a link ends at are drawn to: a card coming or going elsewhere repaints nothing.
    if (_endsOf != _clLinks) {
        _ends.clear();
        for (const RsCardLink& l : *_clLinks) _ends << l.a << l.b;
        _endsOf = _clLinks;
    }
    RsLinkRects next;
    next.reserve(std::min(_clProbes->size(), _ends.size()));
    for (RsYearProbe* probe : _clProbes->members()) {
        if (!_ends.contains(probe->label())) continue;
        // mapTo needs the area to be an ancestor of the probe, so a card outside it is skipped
        // along with hidden and empty ones.
        if (!probe->isVisible() || probe->width() <= 0 || probe->height() <= 0 || !_area->isAncestorOf(probe)) continue;
        const QRectF r(QPointF(probe->mapTo(_area.data(), QPoint(0, 0))), QSizeF(probe->size()));
        const auto it = next.find(probe->label());
        // A card shown twice: its links end at the copy furthest right.
        if (it == next.end()) next.insert(probe->label(), r);
        else if (r.left() > it->left()) *it = r;
    }
    // Equal rectangles keep the old snapshot and send no signal, so a pass that finds nothing
    // moved makes no layer place or paint again.
    if (next == *_clRects) return;
    _clRects = std::make_shared<const RsLinkRects>(std::move(next));
    Q_EMIT rectsChanged();
}

} // namespace zelvora

