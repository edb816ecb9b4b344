/*
 * Builds the small pieces of text the book tree screens share: two-language strings, type colours
 * and labels, a book's title lines and its tag chips. The text helpers pick a wording by interface
 * language, and the widgets take those strings and colours when they are constructed. The title
 * widget keeps listening to the analysis counts and redraws its badge from them. Chips split
 * measuring, flowing and painting into static functions, so a list can draw them without making a
 * widget per tag; such a caller must use the chip font for both measuring and painting.
 */
#include "ui/research/tree/bt_labels.h"

#include "services/research/tree/bt_rev_counts.h"
#include "services/settings/l10n_service.h"
#include "ui/common/flow_layout.h"
#include "ui/common/text/elided_label.h"
#include "ui/icons/icon_painter.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace zelvora {

namespace {
const QColor kSelected(0x00, 0x69, 0x5C);
const QColor kDark(0x26, 0x32, 0x38);
const QColor kGrey(0x6B, 0x7C, 0x85);
const QColor kBadge(0x6A, 0x1B, 0x9A);

// The size is rounded and kept at 1 or more, since Qt rejects a pixel size of zero or less.
// Callers can therefore subtract from a text size freely: a title at 13 gives 11 for its second
// line and 10 for its badge number.
QFont pxFont(const QFont& base, double px, int weight) {
    QFont f = base;
    f.setPixelSize(std::max(1, qRound(px)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// A wrapping label grows in height, while the other kind stays on one line and is elided. Both let
// mouse events through, so a click on the text reaches the widget beneath.
QLabel* lineLabel(const QString& text, bool wrap, QWidget* parent) {
    QLabel* l = wrap ? new QLabel(text, parent) : new ElidedLabel(text, 1, parent);
    l->setWordWrap(wrap);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With the width hint ignored, a layout may squeeze the label below its full text width, which
    // leaves the eliding something to do.
    if (!wrap) l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

} // namespace

void btPaintLabel(QLabel* l, const QFont& font, const QColor& colour) {
    l->setFont(font);
    // Inside a list's viewport a label draws with the text role, elsewhere with the window text.
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Text, colour);
    l->setPalette(pal);
}

namespace {

// Extra leading so the lines stand as far apart as their line height asks.
void lineHeight(QLabel* l, double fs, double factor) {
    // Measures the font already set on the label, so btPaintLabel has to come first. At size 13
    // and factor 1.3 the target is 17 pixels; a font 14 high leaves 3, split as 1 above and 2
    // below. A font taller than the target adds nothing.
    const int extra = std::max(0, qRound(fs * factor) - QFontMetrics(l->font()).height());
    l->setContentsMargins(0, extra / 2, 0, extra - extra / 2);
}
} // namespace

QString btText(const QString& ko, const QString& en) {
    const L10nService& l10n = L10nService::instance();
    return l10n.uiLanguage() == u"ko" ? ko : l10n.tE(en);
}

// The five built-in types have fixed colours; another type gets one from the palette by a hash of
// its name, so its colour needs no storage and stays the same between runs.
QColor btTypeColor(const QString& type) {
    static const QHash<QString, QColor> builtIn{
        {QStringLiteral("저자"), QColor(0x15, 0x65, 0xC0)}, {QStringLiteral("시대"), QColor(0xB2, 0x6A, 0x00)},
        {QStringLiteral("주제"), QColor(0x6A, 0x1B, 0x9A)}, {QStringLiteral("종류"), QColor(0x00, 0x79, 0x6B)},
        {QStringLiteral("언어"), QColor(0xC2, 0x18, 0x5B)}};
    static const QColor palette[] = {QColor(0x2E, 0x7D, 0x32), QColor(0x5D, 0x40, 0x37), QColor(0x02, 0x77, 0xBD),
                                     QColor(0xAD, 0x14, 0x57), QColor(0x45, 0x27, 0xA0), QColor(0x00, 0x83, 0x8F),
                                     QColor(0x9E, 0x9D, 0x24)};
    if (const auto it = builtIn.constFind(type); it != builtIn.cend()) return *it;
    // Over code points, not UTF-16 units, so every device picks the same colour.
    quint64 h = 0;
    for (const char32_t c : type.toUcs4())
        h = (h * 31 + c) & 0x7FFFFFFF;
    // The divisor has to equal the palette's length, and changing either it or the order recolours
    // existing types. "ab" hashes to 97 * 31 + 98 = 3105, and 3105 % 7 = 4 picks the fifth colour;
    // an empty name picks the first.
    return palette[h % 7];
}

QString btTypeLabel(const QString& type) {
    if (L10nService::instance().uiLanguage() == u"ko") return type;
    static const QHash<QString, QString> english{{QStringLiteral("저자"), QStringLiteral("Author")},
                                                 {QStringLiteral("시대"), QStringLiteral("Era")},
                                                 {QStringLiteral("주제"), QStringLiteral("Topic")},
                                                 {QStringLiteral("종류"), QStringLiteral("Kind")},
                                                 {QStringLiteral("언어"), QStringLiteral("Language")}};
    const auto it = english.constFind(type);
    // A type outside the built-in table is shown exactly as it is stored, untranslated.
    return it == english.cend() ? type : L10nService::instance().tE(*it);
}

QString _unsortedName() {
    return btText(QStringLiteral("분류 안 됨"), QStringLiteral("Unsorted"));
}

// ---- title lines ----

BtTitleLines::BtTitleLines(const SrBook& book, bool selected, double fs, bool wrap, QWidget* parent)
    : QWidget(parent), _uid(book.bookUid), _fs(fs) {
    setObjectName(QStringLiteral("btTitleLines"));
    _btRevEnsure();
    const auto [ko, en] = BookTreeStore::instance().titlePair(book);
    // The Korean title leads when there is one. A book with a single title, or with the same text
    // in both languages, gets one line and leaves _second empty.
    _first = ko.isEmpty() ? en : ko;
    if (!ko.isEmpty() && !en.isEmpty() && ko != en) _second = en;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(4);
    QLabel* first = lineLabel(_first, wrap, this);
    first->setObjectName(QStringLiteral("btTitleFirst"));
    btPaintLabel(first, pxFont(font(), fs, selected ? QFont::ExtraBold : QFont::DemiBold), selected ? kSelected : kDark);
    lineHeight(first, fs, 1.3);
    top->addWidget(first, 1);

    // Built even when the count is zero, because a later change of the counts has to be able to
    // show it. While hidden it takes no room in the row, and the title gets the whole width.
    _badge = new QWidget(this);
    _badge->setObjectName(QStringLiteral("btRevBadge"));
    auto* badgeRow = new QHBoxLayout(_badge);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(2);
    const int iconPx = qRound(fs + 1);
    _badgeIcon = new QLabel(_badge);
    _badgeIcon->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("checklist"), kBadge, iconPx));
    _badgeIcon->setFixedSize(iconPx, iconPx);
    _badgeNumber = new QLabel(_badge);
    btPaintLabel(_badgeNumber, pxFont(font(), fs - 3, QFont::Bold), kBadge);
    badgeRow->addWidget(_badgeIcon);
    badgeRow->addWidget(_badgeNumber);
    top->addWidget(_badge, 0, Qt::AlignVCenter);
    column->addLayout(top);

    if (!_second.isEmpty()) {
        QLabel* second = lineLabel(_second, wrap, this);
        second->setObjectName(QStringLiteral("btTitleSecond"));
        btPaintLabel(second, pxFont(font(), fs - 2, QFont::Normal), kGrey);
        lineHeight(second, fs - 2, 1.25);
        column->addWidget(second);
    }
    // The signal covers later changes, and the direct call after it fills in the count as it
    // stands now. Without that call the badge would start visible and blank.
    connect(&btRevCounts(), &BtRevCounts::changed, this, &BtTitleLines::_updateBadge);
    _updateBadge();
}

QString BtTitleLines::badgeToolTip() const {
    if (_count <= 0) return {};
    const L10nService& l10n = L10nService::instance();
    return l10n.uiLanguage() == u"ko" ? QStringLiteral("상세 분석 ") + QString::number(_count)
                                       : l10n.tE(QStringLiteral("Detailed analysis")) + QLatin1Char(' ') + QString::number(_count);
}

void BtTitleLines::_updateBadge() {
    // Stored before anything else here, since badgeToolTip builds its text from _count. The count
    // is looked up again by uid on each signal, and at zero the number and the tooltip are emptied
    // along with hiding the badge.
    _count = btRevCounts().of(_uid);
    _badge->setVisible(_count > 0);
    _badgeNumber->setText(_count > 0 ? QString::number(_count) : QString());
    _badge->setToolTip(badgeToolTip());
}

BtTitleLines* btTitleLines(const SrBook& book, bool selected, double fs, bool wrap, QWidget* parent) {
    return new BtTitleLines(book, selected, fs, wrap, parent);
}

// ---- tag chips ----

namespace {
// pxFont rounds this to 11 whole pixels.
constexpr double kChipPx = 10.5;
constexpr int kChipPadX = 7;
constexpr int kChipPadY = 2;
} // namespace

QString btTagText(const BtTag& tag) {
    return btTypeLabel(tag.type) + QStringLiteral(": ") + tag.value;
}

QFont BtTagChip::chipFont(const QFont& base) {
    return pxFont(base, kChipPx, QFont::Medium);
}

// The metrics must belong to chipFont, or the text will not fit its box. A text 40 wide in a font
// 13 high gives a chip of 54 by 17.
QSize BtTagChip::chipSize(const QFontMetrics& fm, const QString& text) {
    return {fm.horizontalAdvance(text) + 2 * kChipPadX, fm.height() + 2 * kChipPadY};
}

// Draws with the font already set on the painter, so the caller sets chipFont first. Pen, brush
// and render hint are put back afterwards.
void BtTagChip::paintChip(QPainter& p, const QRect& box, const QString& text, const QColor& colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = colour;
    fill.setAlphaF(0.07);
    QColor border = colour;
    border.setAlphaF(0.22);
    QColor ink = colour;
    ink.setAlphaF(0.72);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // Moved in by half a pixel so that the one-pixel border lies on whole pixels inside the box
    // instead of straddling its edge.
    p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setPen(ink);
    p.drawText(box.adjusted(kChipPadX, 0, -kChipPadX, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    p.restore();
}

// Returns one box per text in the same order, so callers can pair boxes with tags by index. Within
// a width of 100, two chips of 54 by 17 land at (0, 0) and (0, 19), because the second would have
// reached 58 + 54 = 112.
QList<QRect> BtTagChip::flow(const QFontMetrics& fm, const QStringList& texts, int width) {
    QList<QRect> out;
    int x = 0, y = 0, rowHeight = 0;
    for (const QString& t : texts) {
        const QSize s = chipSize(fm, t);
        // The test on x keeps a chip wider than the whole row at the row's start, where it
        // overruns the width, rather than leaving an empty row above it.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += rowHeight + 2;
            rowHeight = 0;
        }
        out.append(QRect(QPoint(x, y), s));
        x += s.width() + 4;
        rowHeight = std::max(rowHeight, s.height());
    }
    return out;
}

BtTagChip::BtTagChip(const BtTag& tag, QWidget* parent)
    : QWidget(parent), _text(btTagText(tag)), _colour(btTypeColor(tag.type)) {
    setObjectName(QStringLiteral("btTagChip"));
    // sizeHint and paintEvent both use the widget's font, so setting it once here keeps the
    // measured and the painted text alike.
    setFont(chipFont(font()));
    setAccessibleName(_text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BtTagChip::sizeHint() const {
    return chipSize(QFontMetrics(font()), _text);
}

void BtTagChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    paintChip(p, rect(), _text, _colour);
}

BtTagChip* btTagChip(const BtTag& tag, QWidget* parent) {
    return new BtTagChip(tag, parent);
}

QWidget* btTagWrap(const QString& uid, QWidget* parent) {
    const QList<BtTag>& tags = BookTreeStore::instance().tagsOf(uid);
    if (tags.isEmpty()) return nullptr;
    auto* wrap = new QWidget(parent);
    wrap->setObjectName(QStringLiteral("btTagWrap"));
    // The same gaps as BtTagChip::flow, so chips made as widgets and chips painted in a list are
    // spaced alike.
    auto* flow = new FlowLayout(wrap, 4, 2);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const BtTag& t : tags)
        flow->addWidget(btTagChip(t, wrap));
    return wrap;
}

} // namespace zelvora
