#include "ui/common/text/styled_label.h"
#include "ui/bookmarks/daily_reading_card.h"

#include "services/library/bilingual_text.h"
#include "ui/common/text/elided_label.h"
#include "ui/icons/icon_painter.h"
#include "ui/reader/daily_reading_chip.h"

#include "ui/theme/palette.h"
#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QPixmap>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zelvora {

namespace {
using palette::kGold;
using palette::kInk;

const QColor kCardMuted(0x6B, 0x72, 0x78);

QLabel* label(QWidget* parent, const QString& text, int px, bool bold, const QColor& colour, const char* name) {
    QLabel* l = styledLabel(text, px, bold, colour, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLabel* sunLabel(QWidget* parent, int px) {
    // Every card shows the same sun: drawn once per size and screen scale.
    static QHash<std::pair<int, qreal>, QPixmap> drawn;
    const std::pair<int, qreal> key{px, qApp->devicePixelRatio()};
    auto hit = drawn.find(key);
    if (hit == drawn.end()) hit = drawn.insert(key, drSunIcon(kGold, false, px).pixmap(px, px));
    auto* sun = new QLabel(parent);
    sun->setPixmap(*hit);
    sun->setAttribute(Qt::WA_TransparentForMouseEvents);
    return sun;
}

// A card's cut text. Its font is set as the card is made, before any layout has given it a
// width: the cut it would make then is thrown away at the first resize, so it waits for that.
class CardText : public ElidedLabel {
  public:
    using ElidedLabel::ElidedLabel;

  protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange && !testAttribute(Qt::WA_Resized)) {
            QLabel::changeEvent(event);
            return;
        }
        ElidedLabel::changeEvent(event);
    }
};

} // namespace

DailyReadingCard::DailyReadingCard(DailyReading reading, bool big, bool compact, std::function<void()> onMarkRead,
                                   QWidget* parent)
    : QAbstractButton(parent), _reading(std::move(reading)), _big(big), _compact(compact),
      _onMarkRead(std::move(onMarkRead)) {
    setObjectName(QStringLiteral("dailyReadingCard"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (_compact)
        _buildCompact();
    else
        _buildLarge();
    // Started here and never awaited: the hook reports its own failures.
    connect(this, &QAbstractButton::clicked, this, [this] { (void)_reading.open(); });
}

QString DailyReadingCard::compactTitle(const DailyReading& reading) {
    const QString number = reading.paraNumber.trimmed();
    if (number.isEmpty() || reading.title.endsWith(number)) return reading.title;
    return reading.title + QLatin1Char(' ') + number;
}

void DailyReadingCard::_buildCompact() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 8, 8);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(sunLabel(this, 16));
    row->addWidget(label(this, koOrE("오늘의 말씀", "Daily Reading"), 11, true, kGold, "drCardLabel"));
    auto* title = new CardText(compactTitle(_reading), 1, this);
    title->setObjectName(QStringLiteral("drCardTitle"));
    QFont tf = title->font();
    tf.setPixelSize(13);
    tf.setUnderline(true);
    title->setFont(tf);
    title->setWordWrap(false);
    row->addWidget(title, 1);
    if (_onMarkRead) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("drMarkRead"));
        box->setToolTip(koOrE("읽었어요", "Mark as read"));
        connect(box, &QCheckBox::toggled, this, [this, box](bool on) {
            if (!on) return;
            // The box always shows unticked: the calendar's list drops the card once it is read.
            box->setChecked(false);
            if (_onMarkRead) _onMarkRead();
        });
        row->addWidget(box);
    } else {
        auto* chevron = new QLabel(this);
        chevron->setObjectName(QStringLiteral("drCardChevron"));
        chevron->setPixmap(
            IconPainter::icon(IconFamily::line, QStringLiteral("chevron_right"), kCardMuted, 18, 1.8)
                .pixmap(18, 18));
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(chevron);
    }
    column->addLayout(row);
    const QString text = _reading.text.trimmed();
    if (!text.isEmpty()) {
        auto* body = new CardText(text, 2, this);
        body->setObjectName(QStringLiteral("drCardText"));
        QFont bf = body->font();
        bf.setPixelSize(12);
        body->setFont(bf);
        column->addWidget(body);
    }
}

void DailyReadingCard::_buildLarge() {
    auto* column = new QVBoxLayout(this);
    const int pad = _big ? 18 : 14;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(sunLabel(this, 18));
    QLabel* tag = label(this, koOrE("오늘의 말씀", "Daily Reading"), 11, true, kGold, "drCardLabel");
    QFont f = tag->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    tag->setFont(f);
    head->addWidget(tag);
    head->addStretch(1);
    head->addWidget(label(this, koOrE("읽기", "Read"), 12, false, kGold, "drCardRead"));
    auto* chevron = new QLabel(this);
    chevron->setPixmap(
        IconPainter::icon(IconFamily::line, QStringLiteral("chevron_right"), kGold, 16, 1.8).pixmap(16, 16));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    head->addWidget(chevron);
    column->addLayout(head);
    if (!_reading.text.isEmpty()) {
        column->addSpacing(_big ? 14 : 8);
        auto* body = new CardText(QStringLiteral("\u201C") + _reading.text + QStringLiteral("\u201D"), _big ? 6 : 3, this);
        body->setObjectName(QStringLiteral("drCardText"));
        QFont bf = body->font();
        bf.setPixelSize(_big ? 17 : 14);
        bf.setItalic(true);
        body->setFont(bf);
        QPalette p = body->palette();
        p.setColor(QPalette::WindowText, kInk);
        body->setPalette(p);
        column->addWidget(body);
    }
    column->addSpacing(8);
    auto* source = new CardText(QStringLiteral("\u2014 ") + _reading.title, 1, this);
    source->setObjectName(QStringLiteral("drCardTitle"));
    source->setWordWrap(false);
    QFont sf = source->font();
    sf.setPixelSize(12);
    source->setFont(sf);
    QPalette sp = source->palette();
    sp.setColor(QPalette::WindowText, kCardMuted);
    source->setPalette(sp);
    column->addWidget(source);
}

QSize DailyReadingCard::sizeHint() const {
    return layout() ? layout()->sizeHint() : QSize(240, 48);
}

void DailyReadingCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, _compact ? 10 : 16, _compact ? 10 : 16);
    if (_compact) {
        p.fillPath(path, isDown() ? QColor(0xF3, 0xEC, 0xDB) : QColor(0xFB, 0xF7, 0xEE));
        p.setPen(QPen(QColor(0xE8, 0xDC, 0xC0), 1));
    } else {
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, QColor(0xFF, 0xF8, 0xE7));
        g.setColorAt(1, QColor(0xF4, 0xEE, 0xFA));
        p.fillPath(path, g);
        if (isDown()) p.fillPath(path, palette::kPressShade);
        p.setPen(QPen(QColor(0xEC, 0xE1, 0xC8), 1));
    }
    p.drawPath(path);
    if (hasFocus()) {
        p.setPen(QPen(kGold, 1.5, Qt::DotLine));
        p.drawPath(path);
    }
}

} // namespace zelvora
