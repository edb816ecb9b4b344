/*
 * Supplies the small widgets, texts, icons and colours that the insight screen's tabs and panel
 * are put together from. Names go through `_t` or `_tf`, which take the Korean text or hand the
 * English one to the l10n service; area names, colours and icons come from one table, with a
 * fallback for an unknown key. The card, chip, bar and divider draw themselves and carry no style
 * sheet. The builders return widgets without a parent, so the caller has to put them into a
 * layout, whose widget then owns them.
 */
#include "ui/records/insight/life_insight_kit.h"

#include "services/settings/l10n_service.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {

// One Life area. The key is plain ASCII and compared as Latin-1; the names and the icon are UTF-8
// and must be read with fromUtf8. The colour holds no alpha, which is fine because QColor(QRgb)
// ignores it and gives an opaque colour.
struct LifeAreaInfo {
    const char* key;
    const char* ko;
    const char* en;
    const char* icon;
    QRgb colour;
};

const LifeAreaInfo kLifeAreaInfo[] = {
    {"memo", "메모", "Memos", "🗒", 0x4527A0},
    {"agenda", "안건", "Tasks", "📥", 0x5D4037},
    {"minutes", "봉사 회의록", "Service minutes", "📋", 0x2E6B57},
    {"prayer", "내 기도문", "My prayers", "🪷", 0x6A5A8E},
    {"meditation", "명상 노트", "Meditation notes", "🧘", 0x8A6FB0},
    {"writing", "내 글", "My writings", "📝", 0x346786},
    {"quotes", "인용 모음", "Quotation notes", "❝", 0x8D4F2B},
    {"calendar", "달력 메모", "Calendar notes", "📅", 0x346786},
    {"reflect", "성찰 기록", "Reflection records", "💡", 0x55705F},
};

// A linear search, enough for nine entries. Null means an unknown key, and each caller has its own
// fallback for it. The pointer leads into the static table, so it stays valid.
const LifeAreaInfo* lifeAreaInfo(const QString& key) {
    for (const auto& a : kLifeAreaInfo)
        if (key == QLatin1String(a.key)) return &a;
    return nullptr;
}

const QColor kInsightTeal(0x1D6073);
const QColor kInsightGreen(0x2E7D32);
const QColor kInsightGrey(0x6B7C86);

// The base of the labels here. Plain text is set before the text itself, so a user's title such as
// "<b>" shows as typed and is not read as markup. An invalid colour keeps the palette's own, and a
// size of 0 keeps the default font size.
QLabel* insightLabel(const QString& text, const QColor& colour = {}, int pt = 0, bool bold = false) {
    auto* l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    QPalette pal = l->palette();
    if (colour.isValid()) pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    l->setFont(lifeFont(l->font(), pt, bold));
    return l;
}

// A bar painted in one widget: the track, and the fill from the left.
class InsightBar : public QWidget {
  public:
    // The fraction is held within 0 to 1, so 1.4 fills the track and does not run past it. The
    // property carries the held value, not the one passed in.
    InsightBar(const QColor& colour, double fraction) : _colour(colour), _fraction(std::clamp(fraction, 0.0, 1.0)) {
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setProperty("fraction", _fraction);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor track = _colour;
        // Scaled by the colour's own alpha, so the track stays fainter than the fill even for a
        // half-transparent colour: 0.5 gives 0.06.
        track.setAlphaF(0.12 * _colour.alphaF());
        p.setPen(Qt::NoPen);
        p.setBrush(track);
        p.drawRoundedRect(rect(), 3, 3);
        p.setBrush(_colour);
        // The fill lies over the full-width track: a fraction of 0.25 on a 200 px bar covers the
        // left 50 px.
        p.drawRoundedRect(QRectF(0, 0, width() * _fraction, height()), 3, 3);
    }

  private:
    QColor _colour;
    double _fraction;
};

// A badge painted in one widget: dozens of them in a list would each cost a style sheet.
class LifeChip : public QWidget {
  public:
    explicit LifeChip(const QColor& colour) : _colour(colour) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintLifeChip(p, QRectF(rect()), _colour);
    }

  private:
    QColor _colour;
};

// A white card with a light grey border, painted.
class LifeCard : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xDDE3E6), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// Labels inside the row let mouse events pass up to it, while a button keeps its own, so pressing
// a button does not count as a tap on the row.
class LifeTapRow : public QWidget {
  public:
    explicit LifeTapRow(std::function<void()> onTap) : _onTap(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Letting go outside the row cancels the tap. The call is queued on the application
        // object, not on the row, so it still runs when the row is deleted first; the callback
        // must therefore check what it captured.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            // The tap rebuilds the screen and with it this row: not from inside its own handler.
            QMetaObject::invokeMethod(qApp, _onTap, Qt::QueuedConnection);
    }

  private:
    std::function<void()> _onTap;
};

} // namespace

// Only a positive size is applied, since setPointSize rejects 0; the weight is set in both cases,
// so a bold base turns normal when `bold` is false.
QFont lifeFont(const QFont& base, int pt, bool bold) {
    QFont f = base;
    if (pt > 0) f.setPointSize(pt);
    f.setBold(bold);
    return f;
}
void paintLifeChip(QPainter& p, const QRectF& box, const QColor& colour) {
    QColor fill = colour;
    fill.setAlphaF(0.10);
    QColor border = colour;
    border.setAlphaF(0.35);
    // The painter may be in use by a list that goes on drawing with it, so its pen, brush and
    // hints are put back afterwards.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // Moved in by half a pixel so that the 1 px border lies on whole pixels inside the box: 40 by
    // 16 is drawn as 39 by 15.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.restore();
}
QWidget* lifeTapRow(std::function<void()> onTap) { return new LifeTapRow(std::move(onTap)); }

QWidget* lifeDivider(const QColor& colour) {
    // Painted from the palette: a style sheet on each of hundreds of rows costs a frame.
    auto* line = new QWidget;
    line->setFixedHeight(1);
    // A plain QWidget does not fill its own background, so without this the line would be
    // invisible.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, colour);
    line->setPalette(pal);
    return line;
}

// The English text doubles as the lookup key, so rewording it at a call site also changes what is
// looked up.
QString _t(const QString& ko, const QString& en) {
    auto& l10n = L10nService::instance();
    return l10n.uiLanguage() == QLatin1String("ko") ? ko : l10n.tE(en);
}

// In Korean the arguments are not used, as the caller has already filled in the figures. Each
// language can thus order them its own way, but a changed figure has to be changed in both.
QString _tf(const QString& ko, const QString& en, const QVariantList& args) {
    auto& l10n = L10nService::instance();
    return l10n.uiLanguage() == QLatin1String("ko") ? ko : l10n.tF(en, args);
}

QString _areaName(const QString& area) {
    const LifeAreaInfo* a = lifeAreaInfo(area);
    if (!a) return area;
    return _t(QString::fromUtf8(a->ko), QString::fromUtf8(a->en));
}

QColor lifeAreaColor(const QString& area) {
    const LifeAreaInfo* a = lifeAreaInfo(area);
    return a ? QColor(a->colour) : kInsightTeal;
}

QString lifeAreaIcon(const QString& area) {
    const LifeAreaInfo* a = lifeAreaInfo(area);
    return QString::fromUtf8(a ? a->icon : "📄");
}

// Converted to local time before the date is taken: 23:30 UTC on the 4th shows as the 5th in a
// zone nine hours ahead. Month 3 becomes "03".
QString _ymd(const QDateTime& at) {
    const QDate d = at.toLocalTime().date();
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'));
}

// A mode other than "phrase" or "topic" is shown as a word search.
QString _modeName(const QString& mode) {
    if (mode == QLatin1String("phrase")) return _t(QStringLiteral("문장"), QStringLiteral("Phrase"));
    if (mode == QLatin1String("topic")) return _t(QStringLiteral("주제"), QStringLiteral("Topic"));
    return _t(QStringLiteral("단어"), QStringLiteral("Word"));
}

const QStringList& lifeFoundKinds() {
    static const QStringList kinds{QStringLiteral("gem"), QStringLiteral("bookmark"), QStringLiteral("srbox")};
    return kinds;
}

// An unknown kind shows its raw key here, whereas the icon and the colour below fall back to those
// of "srbox".
QString lifeKindName(const QString& kind) {
    if (kind == QLatin1String("gem")) return _t(QStringLiteral("보석글"), QStringLiteral("Gems"));
    if (kind == QLatin1String("bookmark")) return _t(QStringLiteral("책갈피"), QStringLiteral("Bookmarks"));
    if (kind == QLatin1String("srbox")) return _t(QStringLiteral("Scripture 보낸 셀"), QStringLiteral("Sent cells"));
    return kind;
}

QString lifeKindIcon(const QString& kind) {
    if (kind == QLatin1String("gem")) return QStringLiteral("◇");
    if (kind == QLatin1String("bookmark")) return QStringLiteral("🔖");
    return QStringLiteral("➤");
}

QColor lifeKindColor(const QString& kind) {
    if (kind == QLatin1String("gem")) return QColor(0x3B6FB6);
    if (kind == QLatin1String("bookmark")) return QColor(0xB0893A);
    return QColor(0x6A5A8E);
}

QLabel* lifeLabel(const QString& text, const QColor& colour, int pt, bool bold) { return insightLabel(text, colour, pt, bold); }

QWidget* _chip(const QString& label, const QString& value, const QColor& colour, const QString& icon) {
    auto* chip = new LifeChip(colour);
    chip->setObjectName(QStringLiteral("liChip"));
    auto* h = new QHBoxLayout(chip);
    h->setContentsMargins(6, 1, 6, 1);
    h->setSpacing(3);
    if (!icon.isEmpty()) h->addWidget(insightLabel(icon, colour, 8));
    h->addWidget(insightLabel(label, colour, 8));
    if (!value.isEmpty()) h->addWidget(insightLabel(value, colour, 8, true));
    // The text sits in child labels, so the chip itself needs a name for screen readers: "Gems"
    // with "3" reads "Gems 3". The icon is left out.
    chip->setAccessibleName(value.isEmpty() ? label : label + QLatin1Char(' ') + value);
    // Keeps the chip as narrow as its text, so a row's spare width goes to its other parts.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return chip;
}

int lifeCitedPercent(int cited, int items) {
    if (items <= 0) return 0;
    // The 100.0 makes this a floating-point division: 1 of 8 is 12.5 and gives 13, where integers
    // would give 12.
    return int(std::lround(cited * 100.0 / items));
}

// The card takes over `content` as its child. An empty sub-line adds no label, so it leaves no
// gap.
QWidget* _card(const QString& title, QWidget* content, const QString& sub) {
    auto* card = new LifeCard;
    card->setObjectName(QStringLiteral("liCard"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(12, 10, 12, 10);
    auto* t = insightLabel(title, {}, 0, true);
    t->setObjectName(QStringLiteral("liCardTitle"));
    v->addWidget(t);
    if (!sub.isEmpty()) {
        auto* s = insightLabel(sub, kInsightGrey, 8);
        s->setObjectName(QStringLiteral("liCardSub"));
        s->setWordWrap(true);
        v->addWidget(s);
    }
    v->addWidget(content);
    return card;
}

QWidget* _bar(const QColor& colour, double fraction) {
    auto* b = new InsightBar(colour, fraction);
    b->setObjectName(QStringLiteral("liBar"));
    return b;
}

} // namespace zelvora
