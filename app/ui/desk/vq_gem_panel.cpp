/*
 * Shows the reference tray's cards as a scrolling list, each with buttons to remove, copy or
 * insert it. The buttons act on the tray, the clipboard or a writing editor and leave the list
 * alone: the tray's change signal queues a rebuild, which discards the card widgets and makes new
 * ones from the tray. A language change takes the same path, since the rebuild also sets the
 * panel's texts. Picking from the library and creating a document go through a shared table of
 * functions, tested before each call because they may be empty.
 */
#include "ui/desk/vq_gem_panel.h"

#include "services/library/bilingual_text.h"
#include "services/shell/desk_tabs.h"
#include "services/settings/l10n_service.h"
#include "ui/desk/desk_navigator.h"
#include "ui/desk/vq_desk_icons.h"
#include "ui/shell/ref_card_inserter.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// The cards have a fixed white background, so their text colours are fixed as well; palette
// colours could be light in a dark theme and vanish on white.
const QColor kCardBorder(0xBB, 0xDE, 0xFB);
const QColor kTextColor(0x20, 0x21, 0x24);
const QColor kEnglishColor(0x5F, 0x63, 0x68);
const QColor kSourceColor(0x75, 0x75, 0x75);
const QColor kIconColor(0x45, 0x5A, 0x64);
const QColor kGemColor(0x1E, 0x88, 0xE5);
const QColor kTonalFill(0xD6, 0xE8, 0xEC);
const QColor kTonalText(0x0E, 0x3F, 0x4C);


// The Korean literal in Korean, else the English one through the UI-text table.

QFont pixelFont(const QFont& base, double px, QFont::Weight weight = QFont::Normal) {
    QFont f = base;
    // Converts pixels at 96 per inch to points, so 13.5 becomes 10.125. Point sizes may be
    // fractional, while QFont's pixel size is a whole number.
    f.setPointSizeF(px * 72.0 / 96.0);
    f.setWeight(weight);
    return f;
}

QToolButton* iconButton(const QString& icon, const QString& tip, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setIcon(vqDeskIcon(icon, kIconColor, 18));
    b->setIconSize(QSize(18, 18));
    b->setFixedSize(30, 30);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

VqGemPanelActions& vqGemPanelActions() {
    static VqGemPanelActions actions;
    return actions;
}

QString vqGemCopyText(const RefCard& card) {
    // The text is added without a test, so a card with only a source gives an empty first line and
    // then the source line.
    QStringList lines{card.text};
    if (!card.textEn.isEmpty()) lines << card.textEn;
    if (!card.source.isEmpty()) lines << QStringLiteral("— ") + card.source;
    return lines.join(QLatin1Char('\n'));
}

void vqGemInsert(const RefCard& card) {
    // An open editor takes the card directly, and the navigator is not consulted.
    if (RefCardInserter* editor = RefCardInserter::current()) {
        editor->insertRefCard(card);
        return;
    }
    DeskNavigator* nav = vqDeskNavKey().currentNavigator();
    QWidget* context = nav ? nav->top() : nullptr;
    // There may be no navigator, or one without a page. In either case, as with an empty writer,
    // the click does nothing.
    if (!nav || !context) return;
    if (const auto& create = vqGemPanelActions().createWritingAndInsert) create(context, nav, card);
}

// At least one line is enforced because _lines() cuts when it reaches index _maxLines - 1; with 0
// that index would be -1, never reached, and the text would run on uncut.
VqElidedText::VqElidedText(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent), _text(text), _maxLines(std::max(1, maxLines)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Breaks the text for measuring and painting alike, so the height asked of the layout matches the
// lines drawn. A width of zero or less, or an empty text, gives no lines and so no height.
QStringList VqElidedText::_lines(int width) const {
    QStringList out;
    if (width <= 0 || _text.isEmpty()) return out;
    const QFontMetricsF fm(font());
    // Hard line breaks count as lines of their own.
    const QStringList paragraphs = _text.split(QLatin1Char('\n'));
    for (int pi = 0; pi < paragraphs.size(); ++pi) {
        const QString& para = paragraphs[pi];
        QTextLayout layout(para, font());
        QTextOption option;
        // A word longer than the line is broken inside instead of running past the edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            any = true;
            // The width must be set before textLength() is read, since it decides how much text
            // the line takes.
            line.setLineWidth(width);
            const QString piece = para.mid(line.textStart(), line.textLength());
            if (out.size() == _maxLines - 1) {
                // Text is left over if this paragraph goes on or another follows. With two lines
                // allowed, "a\nb\nc" shows "a" and "b…": the second paragraph is used up, but a
                // third remains. "a\nb" shows both lines unchanged.
                const bool more = line.textStart() + line.textLength() < para.size() || pi + 1 < paragraphs.size();
                // Takes the whole rest of the paragraph, not just this line's piece, so that the
                // cut falls where the width ends and not at the last word break.
                QString rest = para.mid(line.textStart());
                if (more) {
                    // The last line shown ends in an ellipsis whatever follows.
                    rest = fm.elidedText(rest + QChar(0x2026), Qt::ElideRight, width);
                    // Holds the promised ending even if elidedText() returns a string without this
                    // character.
                    if (!rest.endsWith(QChar(0x2026))) rest += QChar(0x2026);
                }
                out << rest;
                layout.endLayout();
                return out;
            }
            out << piece;
        }
        layout.endLayout();
        // A paragraph that produced no line still takes a blank one, which keeps empty lines in
        // the text.
        if (!any) out << QString();
    }
    return out;
}

QStringList VqElidedText::shownLines() const {
    return _lines(width());
}

int VqElidedText::heightForWidth(int width) const {
    const int lines = int(_lines(width).size());
    // Rounded up, so a fractional line spacing does not clip the bottom line.
    return int(std::ceil(lines * QFontMetricsF(font()).lineSpacing()));
}

QSize VqElidedText::sizeHint() const {
    // The floor of 200 keeps the hint from describing a tall, thin column while the widget is
    // still narrow or not yet laid out.
    const int w = std::max(width(), 200);
    return QSize(w, heightForWidth(w));
}

QSize VqElidedText::minimumSizeHint() const {
    return QSize(40, int(std::ceil(QFontMetricsF(font()).lineSpacing())));
}

void VqElidedText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetricsF fm(font());
    // drawText() with a point places the baseline there, so the first line starts one ascent below
    // the top.
    double y = fm.ascent();
    for (const QString& line : shownLines()) {
        p.drawText(QPointF(0, y), line);
        y += fm.lineSpacing();
    }
}

void VqElidedText::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Another font wraps the text differently, so the layout has to ask for the height again. The
    // card sets its fonts after construction and relies on this.
    if (event->type() == QEvent::FontChange) updateGeometry();
}

// The card keeps its own copy of the data, so Copy and Insert use the text shown here even if the
// tray has changed and the rebuild is still waiting.
VqGemCard::VqGemCard(const RefCard& card, int index, QWidget* parent) : QFrame(parent), _card(card), _index(index) {
    setObjectName(QStringLiteral("vqGemCard"));
    setStyleSheet(QStringLiteral("#vqGemCard { background: white; border: 1px solid %1; border-radius: 12px; }")
                      .arg(kCardBorder.name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 8, 6);
    layout->setSpacing(4);
    // VqElidedText paints with the palette's WindowText colour, so that is where its colour is
    // set; the source label gets its own through a style sheet.
    const auto colored = [](QWidget* w, const QColor& c) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, c);
        w->setPalette(pal);
    };
    // An empty field gets no widget and its accessor returns null, so callers must test
    // textView(), englishView() and sourceLabel().
    if (!card.text.isEmpty()) {
        _text = new VqElidedText(card.text, 6, this);
        _text->setObjectName(QStringLiteral("vqGemText"));
        _text->setFont(pixelFont(font(), 13.5));
        colored(_text, kTextColor);
        layout->addWidget(_text);
    }
    if (!card.textEn.isEmpty()) {
        _english = new VqElidedText(card.textEn, 4, this);
        _english->setObjectName(QStringLiteral("vqGemTextEn"));
        _english->setFont(pixelFont(font(), 12));
        colored(_english, kEnglishColor);
        layout->addWidget(_english);
    }
    if (!card.source.isEmpty()) {
        _source = new QLabel(QStringLiteral("— ") + card.source, this);
        _source->setObjectName(QStringLiteral("vqGemSource"));
        _source->setWordWrap(true);
        _source->setFont(pixelFont(font(), 11.5));
        _source->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(kSourceColor.name()));
        layout->addWidget(_source);
    }
    auto* actions = new QHBoxLayout;
    actions->setSpacing(2);
    actions->addStretch(1);
    _remove = iconButton(QStringLiteral("remove_circle_outline"), koOrE("빼기", "Remove"), QStringLiteral("vqGemRemove"), this);
    _copy = iconButton(QStringLiteral("content_copy"), koOrE("복사", "Copy"), QStringLiteral("vqGemCopy"), this);
    _insert = new QPushButton(vqDeskIcon(QStringLiteral("south_west"), kTonalText, 16), koOrE("가져오기", "Insert"), this);
    _insert->setObjectName(QStringLiteral("vqGemInsert"));
    _insert->setIconSize(QSize(16, 16));
    _insert->setCursor(Qt::PointingHandCursor);
    _insert->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 15px;"
                                          " padding: 5px 12px; font-weight: 600; }"
                                          "QPushButton:hover { background: %3; }")
                               .arg(kTonalFill.name(), kTonalText.name(), kTonalFill.darker(108).name()));
    actions->addWidget(_remove);
    actions->addWidget(_copy);
    actions->addSpacing(4);
    actions->addWidget(_insert);
    layout->addLayout(actions);

    // The position is fixed when the card is built. After the first of three cards is removed, the
    // old card 1 is built anew as card 0, which is why each tray change needs a rebuild.
    const int at = index;
    connect(_remove, &QToolButton::clicked, this, [at] { RefTrayService::instance().removeAt(at); });
    connect(_copy, &QToolButton::clicked, this, [this] { QApplication::clipboard()->setText(vqGemCopyText(_card)); });
    connect(_insert, &QPushButton::clicked, this, [this] { vqGemInsert(_card); });
}

VqGemPanel::VqGemPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("vqGemPanel"));
    setAttribute(Qt::WA_StyledBackground, true);
    setProperty("page", true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 6, 6, 6);
    header->setSpacing(6);
    auto* gem = new QLabel(this);
    gem->setObjectName(QStringLiteral("vqGemIcon"));
    gem->setPixmap(vqDeskIcon(QStringLiteral("diamond"), kGemColor, 20).pixmap(20, 20));
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("vqGemTitle"));
    _title->setFont(pixelFont(font(), 15, QFont::Bold));
    // The tips stay empty here, as do the title and the empty-tray text; rebuildNow() at the end
    // of the constructor fills them in.
    _import = iconButton(QStringLiteral("library_add"), {}, QStringLiteral("vqGemImport"), this);
    _close = iconButton(QStringLiteral("close"), {}, QStringLiteral("vqGemClose"), this);
    header->addWidget(gem);
    header->addWidget(_title, 1);
    header->addWidget(_import);
    header->addWidget(_close);
    layout->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setProperty("divider", true);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    _empty = new QLabel(this);
    _empty->setObjectName(QStringLiteral("vqGemEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    _empty->setContentsMargins(20, 20, 20, 20);
    _empty->setStyleSheet(QStringLiteral("color: #8A8F94;"));
    // This label and the scroll area below both stretch, but rebuildNow() shows only one of them
    // at a time, so either fills the space under the header.
    layout->addWidget(_empty, 1);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("vqGemScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list = new QWidget;
    _list->setObjectName(QStringLiteral("vqGemList"));
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(10, 10, 10, 10);
    _listLayout->setSpacing(8);
    // The scroll area takes ownership of the list, which was made without a parent.
    _scroll->setWidget(_list);
    layout->addWidget(_scroll, 1);

    connect(_import, &QToolButton::clicked, this, [this] {
        // The button's enabled state dates from the last rebuild, so the function is tested again
        // at the click.
        if (const auto& pickGems = vqGemPanelActions().pickGemsFromLibrary) pickGems(this);
    });
    // Only the shared flag is switched off; the frame listens to it and takes the panel out.
    connect(_close, &QToolButton::clicked, this, [] { vqDeskGemOpen().setValue(false); });
    connect(&RefTrayService::instance(), &RefTrayService::changed, this, &VqGemPanel::_scheduleRebuild);
    connect(&L10nService::instance(), &L10nService::changed, this, &VqGemPanel::_scheduleRebuild);
    rebuildNow();
}

QList<VqGemCard*> VqGemPanel::cards() const {
    QList<VqGemCard*> out;
    // The pointers turn null when a card is destroyed elsewhere, and such entries are skipped.
    for (const auto& c : _cards)
        if (c) out << c.data();
    return out;
}

void VqGemPanel::_scheduleRebuild() {
    // Several changes in one turn of the event loop share a single rebuild.
    if (_queued) return;
    _queued = true;
    QTimer::singleShot(0, this, [this] {
        // A direct rebuildNow() in the meantime clears the flag, and the waiting timer then has
        // nothing to do.
        if (_queued) rebuildNow();
    });
}

void VqGemPanel::rebuildNow() {
    // Cleared first, so a change arriving during the rebuild can queue another one.
    _queued = false;
    const bool ko = koreanUi();
    const QList<RefCard>& cards = RefTrayService::instance().cards();
    const int n = int(cards.size());
    _title->setText(ko ? QStringLiteral("보석글 (%1)").arg(n)
                       : L10nService::instance().tF(QStringLiteral("Gems ({0})"), {n}));
    _import->setToolTip(koOrE("보석글 매니저에서 가져오기", "Import from the gem library"));
    _import->setEnabled(bool(vqGemPanelActions().pickGemsFromLibrary));
    _close->setToolTip(koOrE("닫기", "Close"));
    _empty->setText(ko ? QStringLiteral("모은 보석글이 없습니다.\n경전 문단·스마트 서치 결과의 💎 를 누르면 여기에 쌓입니다.")
                       : L10nService::instance().tE(QStringLiteral("No gems yet.")));

    for (const auto& c : _cards) {
        if (!c) continue;
        // Hidden at once so the old cards do not show beside the new ones, but deleted later
        // because the rebuild may have been set off from a card's own button.
        c->hide();
        c->deleteLater();
    }
    _cards.clear();
    // takeAt() hands over the layout item, which must be deleted here. This drops the old trailing
    // stretch too, but not the card widgets, which go through deleteLater() above.
    while (QLayoutItem* item = _listLayout->takeAt(0))
        delete item;
    for (int i = 0; i < n; ++i) {
        auto* card = new VqGemCard(cards[i], i, _list);
        _listLayout->addWidget(card);
        _cards << card;
    }
    // Takes up the spare height, so a few cards stay together at the top.
    _listLayout->addStretch(1);
    _empty->setVisible(n == 0);
    _scroll->setVisible(n > 0);
}

} // namespace zelvora
