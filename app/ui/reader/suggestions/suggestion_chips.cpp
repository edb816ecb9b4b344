#include "ui/reader/suggestions/suggestion_chips.h"

#include "services/library/bilingual_text.h"
#include "services/settings/l10n_service.h"
#include "ui/theme/palette.h"
#include "util/iso_time.h"
#include "util/text_diff.h"

#include <QDate>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace zelvora {

namespace {

QColor colourOf(const QString& status) {
    if (status == u"accepted") return palette::kGreen800;
    if (status == u"rejected") return palette::kRed800;
    if (status == u"kept") return QColor(0x60, 0x7D, 0x8B);
    if (status == u"reverted") return palette::kPurple800;
    return palette::kSuggestionAmber;
}

QString rgba(QColor c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(int(alpha * 255));
}

class TapRow : public QWidget {
  public:
    TapRow(std::function<void()> tap, QWidget* parent) : QWidget(parent), _tap(std::move(tap)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _tap) _tap();
    }

  private:
    std::function<void()> _tap;
};

// The widget chip's text size, padding and border, which the painted chip draws alike.
constexpr int kChipPx = 11;
constexpr int kChipPadX = 6;
constexpr int kChipPadY = 1;

QFont chipFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(kChipPx);
    f.setWeight(QFont::Bold);
    return f;
}

QColor withAlpha(QColor c, double alpha) {
    c.setAlpha(int(alpha * 255));
    return c;
}

} // namespace

QColor suggestionStatusColor(const QString& status) {
    return colourOf(status);
}

QString suggestionStatusLabel(const QString& status) {
    const L10nService& l = L10nService::instance();
    if (status == u"accepted") return l.tr(QStringLiteral("trkAccepted"));
    if (status == u"rejected") return l.tr(QStringLiteral("trkRejected"));
    if (status == u"kept") return l.tr(QStringLiteral("kqzKeep"));
    if (status == u"reverted") return l.tr(QStringLiteral("trkReverted"));
    return l.tr(QStringLiteral("trkOpen"));
}

QLabel* suggestionStatusChip(const QString& status, QWidget* parent) {
    const QColor c = suggestionStatusColor(status);
    auto* chip = new QLabel(suggestionStatusLabel(status), parent);
    chip->setObjectName(QStringLiteral("sugStatusChip"));
    chip->setProperty("status", status);
    chip->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border:1px solid %3;border-radius:6px;"
                                       "padding:%4px %5px;font-size:%6px;font-weight:700;}")
                            .arg(c.name(), rgba(c, 0.10), rgba(c, 0.60))
                            .arg(kChipPadY)
                            .arg(kChipPadX)
                            .arg(kChipPx));
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return chip;
}

QSize suggestionStatusChipSize(const QString& status, const QFont& base) {
    // A cell paints dozens of chips of the same few labels: measure each once.
    static QHash<QString, QSize> sizes;
    const QFont font = chipFont(base);
    const QString label = suggestionStatusLabel(status);
    const QString key = font.key() + u'\n' + label;
    if (const auto it = sizes.constFind(key); it != sizes.cend()) return *it;
    const QFontMetrics metrics(font);
    // As the widget chip lays out: its text box, half an "x" of indent on either side, padding and border.
    const QRect text = metrics.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::TextSingleLine, label);
    const int indent = metrics.horizontalAdvance(u'x') / 2;
    const QSize size(text.width() + 2 * (kChipPadX + 1 + indent), text.height() + 2 * (kChipPadY + 1));
    sizes.insert(key, size);
    return size;
}

void paintSuggestionStatusChip(QPainter& painter, const QRect& box, const QString& status, const QFont& base) {
    const QColor c = suggestionStatusColor(status);
    sugPaintChip(painter, box, suggestionStatusLabel(status), chipFont(base), c, withAlpha(c, 0.10), withAlpha(c, 0.60), 6);
}

void sugPaintChip(QPainter& painter, const QRect& box, const QString& text, const QFont& font, const QColor& ink,
                  const QColor& fill, const QColor& border, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

QLabel* sugNewBadge(QWidget* parent) {
    auto* badge = new QLabel(L10nService::instance().tE(QStringLiteral("NEW")), parent);
    badge->setObjectName(QStringLiteral("sugNewBadge"));
    badge->setStyleSheet(QStringLiteral("QLabel{color:white;background:%1;border-radius:4px;padding:0 4px;"
                                        "margin-left:4px;font-size:9px;font-weight:900;}")
                             .arg(palette::hex(palette::kRed600)));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

QString suggestionDiffHtml(const QString& oldText, const QString& newText) {
    QString html;
    for (const DiffSpan& span : diffSpans(oldText, newText)) {
        QString text = span.text.toHtmlEscaped();
        text.replace(u'\n', QStringLiteral("<br>"));
        if (span.op == DiffOp::same) {
            html += text;
            continue;
        }
        QString style;
        if (span.color) style += QStringLiteral("color:%1;").arg(span.color->name());
        if (span.background) style += QStringLiteral("background-color:%1;").arg(span.background->name());
        if (span.lineThrough) style += QStringLiteral("text-decoration:line-through;");
        if (span.weight > 0) style += QStringLiteral("font-weight:%1;").arg(span.weight);
        html += QStringLiteral("<span style=\"%1\">%2</span>").arg(style, text);
    }
    return html;
}

QLabel* suggestionDiffLabel(const QString& oldText, const QString& newText, int px, QWidget* parent) {
    const QString html = suggestionDiffHtml(oldText, newText);
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("sugDiff"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setText(html);
    QFont f = label->font();
    f.setPixelSize(px);
    label->setFont(f);
    return label;
}

QString sugWhen(const QString& stored) {
    const QDateTime t = parseIsoTime(stored);
    if (!t.isValid()) return {};
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString sugWhoWhen(const SuggestionParaRow& row) {
    QString who = row.lastWho.trimmed();
    if (who.isEmpty()) who = row.lastAuthor.trimmed();
    QStringList parts;
    if (!who.isEmpty()) parts << who;
    if (const QString when = sugWhen(row.at); !when.isEmpty()) parts << when;
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString sugBucketKey(const QString& stored) {
    const QDateTime t = parseIsoTime(stored);
    if (!t.isValid()) return QStringLiteral("0000-00-0");
    const QDate d = t.toLocalTime().date();
    const int third = d.day() <= 10 ? 1 : d.day() <= 20 ? 2 : 3;
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0')).arg(third);
}

QString sugBucketLabel(const QString& key) {
    const QStringList parts = key.split(u'-');
    bool okYear = false, okMonth = false, okThird = false;
    const int year = parts.size() == 3 ? parts[0].toInt(&okYear) : 0;
    const int month = parts.size() == 3 ? parts[1].toInt(&okMonth) : 0;
    const int third = parts.size() == 3 ? parts[2].toInt(&okThird) : 0;
    if (parts.size() != 3 || parts[0] == u"0000" || !okYear || !okMonth || !okThird || month < 1 ||
        month > 12 || third < 1 || third > 3)
        return koOrE("날짜 없음", "No date");
    const int lastDay = QDate(year, month, 1).daysInMonth();
    const QString range = third == 1   ? QStringLiteral("1\u201310")
                          : third == 2 ? QStringLiteral("11\u201320")
                                       : QStringLiteral("21\u2013%1").arg(lastDay);
    if (koreanUi()) {
        static const char* const kThirds[] = {"상순", "중순", "하순"};
        return parts[0] + QStringLiteral("년 ") + QString::number(month) + QStringLiteral("월 ") +
               QString::fromUtf8(kThirds[third - 1]) + QStringLiteral(" (") + range + QStringLiteral("일)");
    }
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return L10nService::instance().tE(QString::fromLatin1(kMonths[month - 1])) + u' ' + range +
           QStringLiteral(", ") + parts[0];
}

QWidget* sugBucketHeader(const QString& key, int count, int newCount, bool open, std::function<void()> tap,
                         QWidget* parent) {
    auto* row = new TapRow(std::move(tap), parent);
    row->setObjectName(QStringLiteral("sug-bucket-") + key);
    row->setProperty("open", open);
    row->setStyleSheet(QStringLiteral("QWidget#%1{background:%2;border-radius:6px;}")
                           .arg(row->objectName(), palette::hex(palette::kSlate100)));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 6, 10, 6);
    line->setSpacing(6);
    auto* folder = new QLabel(open ? QStringLiteral("\U0001F4C2") : QStringLiteral("\U0001F4C1"), row);
    folder->setStyleSheet(QStringLiteral("color:%1;").arg(palette::hex(palette::kSuggestionAmber)));
    line->addWidget(folder);
    auto* label = new QLabel(sugBucketLabel(key), row);
    label->setObjectName(QStringLiteral("sugBucketLabel"));
    label->setStyleSheet(QStringLiteral("font-weight:700;color:%1;").arg(palette::hex(palette::kReaderInk)));
    line->addWidget(label, 1);
    if (newCount >= 1) line->addWidget(sugNewBadge(row));
    auto* n = new QLabel(QString::number(count), row);
    n->setObjectName(QStringLiteral("sugBucketCount"));
    n->setStyleSheet(QStringLiteral("color:%1;").arg(palette::hex(palette::kCoolGrey500)));
    line->addWidget(n);
    auto* arrow = new QLabel(open ? QStringLiteral("\u25B4") : QStringLiteral("\u25BE"), row);
    arrow->setStyleSheet(QStringLiteral("color:%1;").arg(palette::hex(palette::kCoolGrey500)));
    line->addWidget(arrow);
    return row;
}

} // namespace zelvora
