/*
 * Measures and paints the rows of the library list straight from the model's LibraryRow and the
 * selection, sync and hover state in _state. parts() turns a row, a font and a width into
 * rectangles relative to the row's top-left corner, and the height, the tooltip areas and the
 * painting are taken from them, so they agree as long as font and width are the same. A part that
 * is not shown has a null rectangle, which paint tests instead of asking the state again. Fonts,
 * measures and two button widgets are cached between rows in unlocked storage, which ties this
 * code to the GUI thread.
 */
#include "ui/library/library_row_delegate.h"

#include "services/library/bilingual_text.h"

#include "repositories/library_tree_repository.h"
#include "services/library/bilingual_text.h"
#include "services/library/book_icon_service.h"
#include "services/settings/l10n_service.h"
#include "ui/common/lib_design.h"
#include "ui/icons/icon_painter.h"
#include "ui/library/library_card.h"
#include "ui/library/library_look.h"
#include "ui/library/library_pictures.h"
#include "ui/library/library_row_model.h"
#include "ui/library/library_view_state.h"
#include "ui/theme/palette.h"

#include <QAbstractItemView>
#include <QHash>
#include <memory>
#include <QHelpEvent>
#include <QPainter>
#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>

namespace zelvora {

namespace {

// Only pixel size and weight are replaced, so the family follows the view's font.
QFont sized(const QFont& base, int px, bool bold) {
    QFont f = base;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Measures of one font, kept: a folder of thousands of rows asks for each row's height.
struct Measure {
    int line = 0;    // a label's height for one line: the text's box, a pixel over the font's height at some sizes
    int two = 0;     // two lines as a two-line label allows them
    int widest = 0;  // no character is wider
    QFontMetrics fm;
    // With a line spacing of 18, two becomes 2 * 18 + 2 = 38.
    explicit Measure(const QFont& f)
        : line(QFontMetrics(f).boundingRect(QRect(0, 0, 4000, 4000), Qt::AlignLeft | Qt::TextWordWrap, QStringLiteral("M")).height()),
          two(QFontMetrics(f).lineSpacing() * 2 + 2), widest(QFontMetrics(f).maxWidth()), fm(f) {}
};

const Measure& measure(const QFont& f) {
    // Entries are added and not removed, and the hash holds pointers, so a reference given out
    // stays valid when the hash grows. RowFonts relies on this for its raw Measure pointers.
    static QHash<QString, std::shared_ptr<Measure>> kept;
    const QString key = f.key();
    auto it = kept.constFind(key);
    if (it == kept.cend()) it = kept.insert(key, std::make_shared<Measure>(f));
    return **it;
}

// The fonts of a row made from the view's font, with their measures. A folder of thousands of
// rows asks for each row's parts; making and looking up fonts per row cost more than the rest.
struct RowFonts {
    // The view font this set was made from; rowFonts compares it to tell whether the set still
    // fits.
    QFont base;
    QFont name, size, title, author, kind;
    const Measure* nameM;
    const Measure* sizeM;
    const Measure* titleM;
    const Measure* authorM;
    const Measure* kindM;
    // Widths of the kind badges' texts: there are only a few.
    QHash<QString, int> kindWidths;

    // Members are initialised in the order of their declaration, so the fonts must stay declared
    // before the Measure pointers that are made from them.
    explicit RowFonts(const QFont& f)
        : base(f), name(sized(f, 14, false)), size(sized(f, 12, false)), title(sized(f, 15, true)),
          author(sized(f, 12, false)), kind(sized(f, 10, true)), nameM(&measure(name)), sizeM(&measure(size)),
          titleM(&measure(title)), authorM(&measure(author)), kindM(&measure(kind)) {}

    int kindWidth(const QString& text) {
        auto it = kindWidths.constFind(text);
        if (it == kindWidths.cend()) it = kindWidths.insert(text, kindM->fm.horizontalAdvance(text));
        return *it;
    }
};

// Keeps one set, for the font asked for last. A call with another font replaces it, so a returned
// reference must not be held across such a call.
RowFonts& rowFonts(const QFont& base) {
    static std::unique_ptr<RowFonts> last;
    if (!last || !(last->base == base)) last = std::make_unique<RowFonts>(base);
    return *last;
}

// A label's height for one line of `f`, or for two where the text does not fit `width`. Short
// texts fit without being shaped.
int linesHeight(const Measure& m, const QString& text, int width) {
    // Tries the cheap bound first: with widest at 20 and a width of 300, a text of up to 15
    // characters fits without being measured. A longer one is measured and gets two lines at most,
    // however long it is; drawClipped cuts the rest.
    if (text.size() * qint64(m.widest) <= width || m.fm.horizontalAdvance(text) <= width) return m.line;
    return m.two;
}

// Two stacked labels share the height above their hints as a box layout shares it.
std::pair<int, int> share(int avail, int first, int second) {
    // Hints that already fill or exceed the height are both kept, so neither label is squeezed.
    if (first + second >= avail) return {first, second};
    const int half = avail / 2;
    // For a height of 60, hints of 38 and 15 give 38 and 22, while 20 and 15 give 30 and 30. An
    // odd height gives its extra pixel to the first label: 43 splits into 22 and 21.
    if (first > avail - half) return {first, avail - first};
    if (second > half) return {avail - second, second};
    return {avail - half, half};
}

// Pictures go down as a label puts them: sampled, not smoothed, so rows look as they did as widgets.
QPixmap asShown(QPainter& p, const QPixmap& pm) {
    // Brings a pixmap to the pixel ratio of the device painted on. One of 40 by 39 logical pixels
    // becomes 60 by 59 real ones at ratio 1.5, and setting the ratio afterwards keeps its logical
    // size.
    const qreal dpr = p.device()->devicePixelRatio();
    if (qFuzzyCompare(pm.devicePixelRatio(), dpr)) return pm;
    QPixmap scaled = pm.scaled((pm.deviceIndependentSize() * dpr).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(dpr);
    return scaled;
}


// Uses the pen and font the caller has set. The save and restore keep the clip from reaching the
// parts drawn after this one.
void drawClipped(QPainter& p, const QRect& box, int flags, const QString& text) {
    p.save();
    p.setClipRect(box);
    p.drawText(box, flags, text);
    p.restore();
}

constexpr int kFolderHeight = 52;
// Between the parts of an entry row.
constexpr int kEntrySpacing = 10;
// What a folder row keeps free for each of its buttons left of the count.
constexpr int kButtonReserve = 34;

// A folder row's buttons stand where a tool button of the style would stand in the row's layout:
// measured once per style from such a layout.
struct ButtonBox {
    QSize size;
    int top = 0;
    int spacing = 0;
};

const ButtonBox& buttonBox() {
    static QPointer<QStyle> measuredFor;
    static ButtonBox kept;
    QStyle* style = QApplication::style();
    // The QPointer turns null when its style is deleted, so a new style at the same address is not
    // taken for the measured one. The size is invalid until the first measurement.
    if (measuredFor == style && kept.size.isValid()) return kept;
    QWidget card;
    auto* row = new QHBoxLayout(&card);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // Two buttons are needed to read the spacing between neighbours; the stretch before them
    // pushes both to the right edge.
    QToolButton* buttons[2];
    for (QToolButton*& b : buttons) {
        b = new QToolButton(&card);
        b->setAutoRaise(true);
        b->setIconSize(QSize(20, 20));
        b->setIcon(QIcon(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("sync"), palette::kGreen800, 20)));
        row->addWidget(b);
    }
    // Setting the layout's geometry places the buttons without the card being shown.
    row->setGeometry(QRect(0, 0, 400, kFolderHeight));
    kept.size = buttons[1]->size();
    kept.top = buttons[1]->y();
    // QRect::right() is the last pixel inside, hence the extra 1: a button at 100 with width 26
    // ends at 125, and a neighbour at 132 gives a spacing of 6.
    kept.spacing = buttons[1]->x() - buttons[0]->geometry().right() - 1;
    measuredFor = style;
    return kept;
}

bool isTrash(const LibraryRow& row) { return row.node.id == LibraryTreeRepository::trashId; }

// The book list's two buttons: outlined "Update" and filled "View".
QPushButton* smallButton(const QString& name, const QPixmap& icon, const QString& text, bool filled, QWidget* parent) {
    // With a null parent the caller owns the button; Buttons holds it in a unique_ptr.
    auto* b = new QPushButton(QIcon(icon), text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(16, 16));
    // Both style sheets take the same two values: %1 is the brand colour and %2 the grey of the
    // disabled state, which Buttons::draw switches on.
    b->setStyleSheet((filled ? QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                              "border-radius: 14px; padding: 4px 10px; font-size: 12px; }"
                                              "QPushButton:disabled { background: %2; }")
                             : QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid "
                                              "%1; border-radius: 14px; padding: 4px 10px; font-size: 12px; }"
                                              "QPushButton:disabled { color: %2; border-color: %2; }"))
                         .arg(palette::hex(palette::kBrand), palette::hex(palette::kBlueGrey200)));
    return b;
}

// An entry row's text as a label draws it: the width it asks for, its colour in every state.
int labelWidth(const QFont& f, const QString& text) {
    // No wrapping flag is given, so a long text is not broken at the width of the box.
    return QFontMetrics(f).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, text).width();
}

} // namespace

// Holds one real "Update" and one real "View" button that are rendered into the row as pictures,
// so the row looks styled without owning live widgets. Their sizes also feed _entryParts. Labels
// and font are fixed at construction, so _buttons makes a new pair when either changes.
class LibraryRowDelegate::Buttons {
  public:
    explicit Buttons(const QFont& font) : font(font) {
        auto& l10n = L10nService::instance();
        update.reset(smallButton(QStringLiteral("libListUpdate"),
                                 IconPainter::pixmap(IconFamily::glyph, QStringLiteral("refresh"), palette::kBrand, 16),
                                 LibraryRowDelegate::updateLabel(), false, nullptr));
        view.reset(smallButton(QStringLiteral("libListView"),
                               IconPainter::pixmap(IconFamily::glyph, QStringLiteral("pdf_page"), Qt::white, 16),
                               l10n.tr(QStringLiteral("locView")), true, nullptr));
        for (QPushButton* b : {update.get(), view.get()}) {
            // The widgets serve only as a source for render and must not appear as windows, which
            // a parentless widget otherwise would when shown.
            b->setAttribute(Qt::WA_DontShowOnScreen);
            b->setFont(font);
            // The style sheet has to be applied before sizeHint is read, or its padding and font
            // size would be missing from the size.
            b->ensurePolished();
            b->resize(b->sizeHint());
        }
    }
    // The same widget serves both states, so enabled is set before each rendering. Only the corner
    // of at is used: the size is the button's own, which is what _entryParts reserved. Leaving out
    // DrawWindowBackground lets the card show around the rounded corners.
    void draw(QPainter& p, QPushButton* b, const QRect& at, bool enabled) {
        b->setEnabled(enabled);
        b->render(&p, at.topLeft(), QRegion(), QWidget::DrawChildren);
    }

    QFont font;
    // The language the labels were made in, compared by _buttons with the current one.
    QString language = L10nService::instance().currentCode();
    std::unique_ptr<QPushButton> update;
    std::unique_ptr<QPushButton> view;
};

QString LibraryRowDelegate::updateLabel() {
    return koOrE("업데이트", "Update");
}

LibraryRowDelegate::LibraryRowDelegate(const LibraryViewState* state, QObject* parent)
    : QStyledItemDelegate(parent), _state(state) {}

// Defaulted here, where Buttons is a complete type, since the owned pointer needs that to delete
// it.
LibraryRowDelegate::~LibraryRowDelegate() = default;

// Makes the buttons on first use and again after a change of font or language. The reference lasts
// until such a change, so it is fetched anew for each measuring or painting.
LibraryRowDelegate::Buttons& LibraryRowDelegate::_buttons(const QFont& font) const {
    if (!_buttonsKept || !(_buttonsKept->font == font) || _buttonsKept->language != L10nService::instance().currentCode())
        _buttonsKept = std::make_unique<Buttons>(font);
    return *_buttonsKept;
}

void LibraryRowDelegate::drawPicture(QPainter& p, QPoint at, const QPixmap& pm) { p.drawPixmap(at, asShown(p, pm)); }

// A count of 3 gives "New 3" by the English pattern; zero or less gives a bare "0". _entryParts
// measures this same text, so the box fits what _paintEntry draws.
QString LibraryRowDelegate::openText(const LibraryRow& row) {
    if (row.count < 1) return QStringLiteral("0");
    return L10nService::instance().tF(QStringLiteral("New {0}"), {row.count});
}

LibraryRowDelegate::Parts LibraryRowDelegate::_entryParts(const LibraryRow& row, const QFont& font, int width) const {
    // As the entry's card lays its row out: 12 and 8 pixels of margin, 10 between the parts.
    Parts out;
    out.card = QRect(0, 0, width, kFolderHeight);
    const int inner = kFolderHeight - 16;
    // The inner height is 52 - 16 = 36, so the icon's top is 8 + (36 - 28) / 2 = 12.
    out.icon = QRect(12, 8 + (inner - 28) / 2, 28, 28);
    int right = width - 12;
    // Takes a part of width w off the right end and moves right past it and its gap, so parts are
    // placed from right to left in the order of the calls. A negative h asks for the full inner
    // height, which the texts use to be centred by their drawing flags.
    const auto place = [&](int w, int h, int gapBefore = kEntrySpacing) {
        const QRect r(right - w, h < 0 ? 8 : 8 + (inner - h) / 2, w, h < 0 ? inner : h);
        right = r.left() - gapBefore;
        return r;
    };
    switch (row.entry) {
    case LibraryRow::Entry::bookList: {
        Buttons& b = _buttons(font);
        // The view button is placed first and so stands rightmost, with update to its left.
        out.view = place(b.view->width(), b.view->height());
        out.update = place(b.update->width(), b.update->height());
        break;
    }
    case LibraryRow::Entry::writings:
        out.chevron = place(16, 16);
        break;
    case LibraryRow::Entry::suggestions:
        out.chevron = place(16, 16);
        // Without finished items these two rectangles stay null, and _paintEntry leaves out both
        // the history picture and the number.
        if (row.done > 0) {
            out.done = place(labelWidth(sized(font, 13, false), QString::number(row.done)), -1);
            // The 6 pixels of space the row puts after the open count.
            out.history = place(16, 16, kEntrySpacing + 6);
        }
        out.open = place(labelWidth(sized(font, 13, true), openText(row)), -1);
        break;
    case LibraryRow::Entry::gems:
        break;
    }
    // right lies one gap left of the last part, and adding the gap back lets the title run up to
    // that part. At width 400 with just a chevron at 372, the title goes from 50 to 372. A narrow
    // view gives width 0, not a negative one.
    out.title = QRect(12 + 28 + kEntrySpacing, 8, std::max(0, right + kEntrySpacing - (12 + 28 + kEntrySpacing)), inner);
    return out;
}

void LibraryRowDelegate::_paintEntry(QPainter& p, const LibraryRow& row, const Parts& at,
                                     const QStyleOptionViewItem& option) const {
    // The entries do nothing while selecting and look it, as disabled labels and buttons do.
    const bool enabled = !_state->selecting();
    // Taken from the view where there is one, so that a style set on it decides the disabled look.
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // Scales the pixmap to the device first; the disabled variant is then generated from the same
    // pixels that the enabled state would show.
    const auto picture = [&](const QRect& box, const QPixmap& pm) {
        if (enabled) {
            drawPicture(p, box.topLeft(), pm);
            return;
        }
        // A disabled label greys its picture as the screen shows it.
        QStyleOption opt;
        opt.palette = option.palette;
        p.drawPixmap(box.topLeft(), style->generatedIconPixmap(QIcon::Disabled, asShown(p, pm), &opt));
    };
    const auto text = [&](const QRect& box, const QFont& f, const QColor& colour, const QString& t) {
        p.setFont(f);
        // Styles that etch disabled text show a light copy one pixel to the right and below. It is
        // drawn first so that the real text lies on top.
        if (!enabled && style->styleHint(QStyle::SH_EtchDisabledText, nullptr, option.widget)) {
            p.setPen(option.palette.light().color());
            p.drawText(box.adjusted(1, 1, 1, 1), Qt::AlignLeft | Qt::AlignVCenter, t);
        }
        p.setPen(colour);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, t);
    };
    // The gems row's panel draws itself.
    if (row.entry == LibraryRow::Entry::gems) return;
    LibraryCard::paintFrame(p, at.card.size(), LibraryCard::Frame::design, false, false);
    const QColor muted = palette::kLibraryMuted;
    const QPixmap arrow = IconPainter::pixmap(IconFamily::glyph, QStringLiteral("arrow_forward_ios"), muted, 16);
    switch (row.entry) {
    case LibraryRow::Entry::bookList: {
        picture(at.icon, IconPainter::pixmap(IconFamily::glyph, QStringLiteral("picture_as_pdf"), palette::kRed700, 28));
        // Asked for with the same font as in _entryParts, so the rendered buttons have the size of
        // their boxes.
        Buttons& b = _buttons(option.font);
        b.draw(p, b.update.get(), at.update, enabled);
        b.draw(p, b.view.get(), at.view, enabled);
        break;
    }
    case LibraryRow::Entry::writings:
        picture(at.icon, IconPainter::pixmap(IconFamily::glyph, QStringLiteral("edit_note"), palette::kPurple700, 28));
        picture(at.chevron, arrow);
        break;
    case LibraryRow::Entry::suggestions:
        picture(at.icon, IconPainter::pixmap(IconFamily::glyph, QStringLiteral("rate_review"), palette::kAmber700, 28));
        text(at.open, sized(option.font, 13, true), row.count > 0 ? palette::kAmber700 : muted, openText(row));
        if (!at.done.isNull()) {
            picture(at.history, IconPainter::pixmap(IconFamily::glyph, QStringLiteral("history"), muted, 16));
            text(at.done, sized(option.font, 13, false), muted, QString::number(row.done));
        }
        picture(at.chevron, arrow);
        break;
    // Already handled by the return above; the case completes the switch.
    case LibraryRow::Entry::gems:
        return;
    }
    p.save();
    // Limits a long title to its box, since the text itself is drawn without eliding and would run
    // into the parts at the right.
    p.setClipRect(at.title);
    text(at.title, sized(option.font, 15, true), palette::kLibraryInk, row.entryTitle());
    p.restore();
}

void LibraryRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const {
    // sizeHint adds the same kGap to a panel's height, so the panel gets exactly the height it
    // asked for.
    editor->setGeometry(option.rect.adjusted(0, 0, 0, -kGap));
}

// Works out where the parts of a row stand, for measuring, painting and tooltips alike. The card
// starts at (0, 0) and excludes the kGap below it. The result depends on selection mode and on the
// sync state, so it must not be kept across a change of either.
LibraryRowDelegate::Parts LibraryRowDelegate::parts(const LibraryRow& row, const QFont& font, int width) const {
    if (row.kind == LibraryRow::Kind::entry) return _entryParts(row, font, width);
    Parts out;
    const bool selecting = _state->selecting();
    if (row.kind == LibraryRow::Kind::folder) {
        // LibraryCard lays out the folder's title and count itself; what is worked out here is the
        // leading box and the two buttons.
        const LibraryCard::Painted look = folderLook(row);
        const QSize size(width, kFolderHeight);
        out.card = QRect(QPoint(), size);
        // Selection mode puts the tick circle where the icon stood, and exactly one of the two
        // rectangles is set.
        const QRect lead = LibraryCard::leadingRectIn(size, look);
        (selecting ? out.badge : out.icon) = lead;
        if (look.leadingTappable) out.iconArea = lead;
        const bool sync = showsFolderSync(row);
        const bool people = showsFolderPeople(row);
        if (sync || people) {
            const ButtonBox& box = buttonBox();
            // The right edge for the first button. At width 400 with a count 14 pixels wide it is
            // 400 - (14 + 10 + 34) = 342.
            int right = width - (QFontMetrics(font).horizontalAdvance(look.trailing) + 10 + kButtonReserve);
            const auto place = [&] {
                const QRect r(QPoint(right - box.size.width(), box.top), box.size);
                right = r.left() - box.spacing;
                return r;
            };
            // People is placed first and stands nearer the count; sync goes to its left, or takes
            // its place when there are no people.
            if (people) out.people = place();
            if (sync) out.sync = place();
        }
        return out;
    }
    if (row.kind == LibraryRow::Kind::file) {
        RowFonts& fonts = rowFonts(font);
        // The circle is 4 pixels narrower than the icon, so the text starts at 48 while selecting
        // and at 52 otherwise.
        const int lead = selecting ? 24 : 28;
        const int textX = 12 + lead + 12;
        const int textW = std::max(0, width - 10 - textX);
        const int nameH = std::min(linesHeight(*fonts.nameM, row.file.name, textW), fonts.nameM->two);
        const int sizeH = fonts.sizeM->line;
        // A name of 17 and a size text of 15 need 8 + 17 + 2 + 15 + 8 = 50, which is raised to 52.
        // With a two-line name of 38 the row grows to 71.
        const int h = std::max(52, 8 + nameH + 2 + sizeH + 8);
        out.card = QRect(0, 0, width, h);
        if (selecting) out.badge = QRect(12, (h - 24) / 2, 24, 24);
        else out.icon = QRect(12, (h - 28) / 2, 28, 28);
        // Centres the two lines in what the margins leave: in the 52-pixel case the top is 8 + (52
        // - 16 - 17 - 2 - 15) / 2 = 9.
        const int top = 8 + (h - 16 - nameH - 2 - sizeH) / 2;
        out.title = QRect(textX, top, textW, nameH);
        const int sizeW = fonts.sizeM->fm.horizontalAdvance(LibraryLook::fileSizeText(row.file.bytes));
        out.second = QRect(textX, top + nameH + 2, std::min(sizeW, textW), sizeH);
        // The mark follows 5 pixels after the size text and is centred on that line.
        if (_state->looseFiles().contains(row.file.id))
                out.sync = QRect(out.second.left() + sizeW + 5, out.second.top() + (sizeH - 12) / 2, 12, 12);
        return out;
    }
    // A book.
    RowFonts& fonts = rowFonts(font);
    // The tick circle comes before the icon here and does not replace it as in the other rows, so
    // the icon moves from 10 to 44.
    const int x = selecting ? 10 + 24 + 10 : 10;
    // The parts at the right, laid from the right edge with the row's spacing between them.
    int right = width - 10;
    const auto place = [&right](int w) {
        const int at = right - w;
        right = at - 10;
        return at;
    };
    // The right parts get a top of 0 for now: the text's width depends on them, the row's height
    // on the text, and their top on that height. At width 400 the chevron lands at 372 and a sync
    // mark at 348.
    if (!selecting) out.chevron = QRect(0, 0, 18, 18).translated(place(18), 0);
    if (_syncShown && _state->looseBooks().contains(row.book.id)) out.sync = QRect(place(14), 0, 14, 14);
    const QString kind = LibraryLook::kindBadge(row.book);
    if (!kind.isEmpty()) {
        // As a label with a 1-pixel border and 1 by 4 pixels of padding measures itself.
        const int w = fonts.kindWidth(kind) + 17;
        out.kind = QRect(place(w), 0, w, fonts.kindM->fm.height() + 4);
    }
    const int textX = x + 44 + 10;
    const int textW = std::max(0, right - textX);
    // A blank author counts as none. second then stays null, and paint reads the optional author
    // only when second is set.
    const bool hasAuthor = row.book.author && !row.book.author->trimmed().isEmpty();
    const int titleMax = fonts.titleM->two;
    const int titleHint = std::min(titleMax, linesHeight(*fonts.titleM, LibraryLook::bookTitle(row.book), textW));
    const int authorHint = hasAuthor ? fonts.authorM->line : 0;
    const int textNeed = hasAuthor ? titleHint + 1 + authorHint : titleHint;
    // The 12 are 6 pixels above and 6 below the text; the minimum of 56 is those plus the 44-pixel
    // icon box. A title of 40 with an author line of 16 needs 40 + 1 + 16 = 57 and makes the row
    // 69 high.
    const int h = std::max(56, 12 + std::max(44, textNeed));
    out.card = QRect(0, 0, width, h);
    if (selecting) out.badge = QRect(10, (h - 24) / 2, 24, 24);
    out.iconArea = QRect(x, (h - 44) / 2, 44, 44);
    const int textH = h - 12;
    if (hasAuthor) {
        // One pixel lies between the labels and is taken off first. In a 56-pixel row 43 are
        // shared: hints of 19 and 16 give 22 and 21, so the author starts at 6 + 22 + 1 = 29.
        const auto [t, a] = share(textH - 1, titleHint, authorHint);
        out.title = QRect(textX, 6, textW, t);
        out.second = QRect(textX, 6 + t + 1, textW, a);
    } else {
        // The box may take the height of two lines even for a one-line title; the drawing flags
        // centre the text in it.
        const int t = std::min(textH, titleMax);
        out.title = QRect(textX, 6 + (textH - t) / 2, textW, t);
    }
    // Each right part stands in the middle of the row's height.
    for (QRect* r : {&out.chevron, &out.sync, &out.kind})
        if (!r->isNull()) r->moveTop((h - r->height()) / 2);
    return out;
}

// The height of the row with its gap. The width must be the one the row is painted at, since
// titles and names wrap by it.
int LibraryRowDelegate::rowHeight(const LibraryRow& row, const QFont& font, int width) const {
    // Folder and entry rows are of one height: a top level of hundreds is measured without drawing a picture.
    if (row.kind == LibraryRow::Kind::folder || row.kind == LibraryRow::Kind::entry) return kFolderHeight + kGap;
    return parts(row, font, width).card.height() + kGap;
}

bool LibraryRowDelegate::selecting() const { return _state->selecting(); }

// Asked by both parts and folderLook, so the button and the space reserved for it appear together.
bool LibraryRowDelegate::showsFolderSync(const LibraryRow& row) const {
    return row.kind == LibraryRow::Kind::folder && !_state->selecting() && !isTrash(row) && _syncShown;
}

// Does not depend on _syncShown: a folder with people shows this button even when the sync button
// is off.
bool LibraryRowDelegate::showsFolderPeople(const LibraryRow& row) const {
    return row.kind == LibraryRow::Kind::folder && !_state->selecting() && !_state->folderPeople().value(row.node.id).isEmpty();
}

bool LibraryRowDelegate::hovered(const LibraryRow& row) const {
    return row.kind == LibraryRow::Kind::folder && _state->hover() == row.node.id;
}

// Gathers what LibraryCard needs to draw a folder row. parts calls it as well, so it makes the
// leading picture each time, and rowHeight avoids that by answering folder rows with a constant.
LibraryCard::Painted LibraryRowDelegate::folderLook(const LibraryRow& row) const {
    const bool trash = isTrash(row);
    LibraryCard::Painted look;
    look.leading = _state->selecting()
                       ? LibraryPictures::selectionBadge(_state->folders().contains(row.node.id))
                       : LibraryPictures::folderIcon(row.node, 30, _syncShown && _state->syncFolders().contains(row.node.id));
    // The trash has no tappable icon, and in selection mode no folder has one; parts then leaves
    // iconArea null.
    look.leadingTappable = !_state->selecting() && !trash;
    look.title = LibraryLook::folderTitle(row.node);
    look.titleColour = trash ? palette::kRed800 : palette::kLibraryInk;
    look.trailing = QString::number(row.count);
    // Keeps 34 pixels free for one button and 68 for both.
    look.childReserve = (showsFolderSync(row) ? kButtonReserve : 0) + (showsFolderPeople(row) ? kButtonReserve : 0);
    return look;
}

namespace {
// A chosen picture leaves no room for the research badge, as LibraryPictures::bookIcon returns it
// without one. The tooltip uses this same test, so it is offered only where the badge is drawn.
bool showsResearch(const QSet<qint64>& researched, const Book& book) {
    return researched.contains(book.id) &&
           !LibraryLook::livePicture(BookIconService::instance().of(BookIconService::keyBook(book.id)));
}
} // namespace

// Comes back as 36 by 36, or 40 by 39 with the badge; both fit the 44-pixel icon box.
QPixmap LibraryRowDelegate::iconOf(const LibraryRow& row) const {
    return LibraryPictures::bookIcon(row.book, 36, showsResearch(_researched, row.book));
}

// Takes the point relative to the row's top-left corner and returns an empty text where there is
// no tip.
QString LibraryRowDelegate::toolTipAt(const LibraryRow& row, const QFont& font, int width, QPoint at) const {
    if (row.kind == LibraryRow::Kind::folder) {
        const Parts box = parts(row, font, width);
        auto& l10n = L10nService::instance();
        // A button that is not shown has a null rectangle, which contains no point, so no further
        // check of the state is needed.
        if (box.sync.contains(at))
            return l10n.tr(_state->syncFolders().contains(row.node.id) ? QStringLiteral("kqzUnsync") : QStringLiteral("kqzSync"));
        if (box.people.contains(at)) return koOrE("함께 동기화 중인 사람", "People syncing this folder");
        return {};
    }
    // Settles rows without a badge before the costlier parts call.
    if (row.kind != LibraryRow::Kind::book || !showsResearch(_researched, row.book)) return {};
    if (!parts(row, font, width).iconArea.contains(at)) return {};
    return L10nService::instance().tE(QStringLiteral("Scripture Research"));
}

bool LibraryRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    if (!event || !view || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The cast is unchecked, here and in sizeHint and paint: the view has to use a LibraryRowModel
    // directly, with no proxy model in between.
    const auto* model = static_cast<const LibraryRowModel*>(index.model());
    const QString tip = toolTipAt(model->row(index.row()), option.font, option.rect.width(),
                                  event->pos() - option.rect.topLeft());
    // Hides the tip of a neighbouring part that may still be showing, and counts the event as
    // handled.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

QSize LibraryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const LibraryRowModel*>(index.model());
    // Rows span the view: their height follows its width.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    // A row that carries a widget takes its height from that widget, by width where it supports
    // this, and not from parts.
    if (QWidget* panel = view ? view->indexWidget(index) : nullptr)
        return {width, (panel->hasHeightForWidth() ? panel->heightForWidth(width) : panel->sizeHint().height()) + kGap};
    return {width, rowHeight(model->row(index.row()), option.font, width)};
}

void LibraryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const LibraryRowModel*>(index.model());
    const LibraryRow& row = model->row(index.row());
    // Uses the painted width, which must match the width sizeHint measured with, or the text would
    // wrap differently from the height given to it.
    const Parts at = parts(row, option.font, option.rect.width());
    QPainter& p = *painter;
    p.save();
    // From here on the coordinates are the row's own, as in parts. Each way out must restore the
    // painter, or the next row would be shifted.
    p.translate(option.rect.topLeft());
    if (row.kind == LibraryRow::Kind::entry) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        _paintEntry(p, row, at, option);
        p.restore();
        return;
    }
    if (row.kind == LibraryRow::Kind::folder) {
        // The opacity holds for the frame, the content and the buttons until the restore.
        if (row.node.id == _faded) p.setOpacity(0.35);
        // As a card's own painter draws: the view's smoothing would blur its pictures.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        LibraryCard::paintFrame(p, at.card.size(), LibraryCard::Frame::design, hovered(row), false);
        LibraryCard::paintContent(p, at.card.size(), option.font, folderLook(row));
        // The buttons' icons as a tool button draws them: through an icon, in the middle of the button.
        const auto button = [&](const QRect& box, const QPixmap& picture) {
            // A button smaller than 20 pixels limits the icon to its own size, so the centring
            // below does not push it outside.
            const QPixmap pm = QIcon(picture).pixmap(QSize(20, 20).boundedTo(box.size()), p.device()->devicePixelRatio());
            const QSize s = pm.deviceIndependentSize().toSize();
            p.drawPixmap(box.topLeft() + QPoint((box.width() - s.width()) / 2, (box.height() - s.height()) / 2), pm);
        };
        if (!at.sync.isNull()) {
            const bool synced = _state->syncFolders().contains(row.node.id);
            button(at.sync, IconPainter::pixmap(IconFamily::glyph, synced ? QStringLiteral("sync") : QStringLiteral("sync_disabled"),
                                                synced ? palette::kGreen800 : palette::kLibraryMuted, 20));
        }
        if (!at.people.isNull())
            button(at.people, IconPainter::pixmap(IconFamily::glyph, QStringLiteral("people"), palette::kGreen800, 20));
        p.restore();
        return;
    }
    // Only file and book rows get this far; they share the frame and the tick circle.
    p.setRenderHint(QPainter::Antialiasing);
    LibRowDecoration deco;
    deco.fill = Qt::white;
    deco.line = palette::kLibraryBorder;
    deco.lineWidth = 0.8;
    deco.radius = 10;
    paintLibRowDeco(p, QRectF(at.card).adjusted(1, 1, -1, -1), deco);
    // The badge rectangle is set only in selection mode. Books and files are looked up in separate
    // sets, each by its own id.
    if (!at.badge.isNull()) {
        const bool on = row.kind == LibraryRow::Kind::book ? _state->books().contains(row.book.id)
                                                           : _state->files().contains(row.file.id);
        drawPicture(p, at.badge.topLeft(), LibraryPictures::selectionBadge(on));
    }
    if (row.kind == LibraryRow::Kind::file) {
        if (!at.icon.isNull())
            drawPicture(p, at.icon.topLeft(), IconPainter::pixmap(IconFamily::glyph, LibraryLook::fileGlyph(row.file.name),
                                                               palette::kLibraryMuted, 28));
        p.setPen(palette::kLibraryInk);
        // The same font set that parts measured with, so the lines break where the height expects
        // them.
        p.setFont(rowFonts(option.font).name);
        drawClipped(p, at.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, row.file.name);
        p.setPen(palette::kLibraryMuted);
        p.setFont(rowFonts(option.font).size);
        drawClipped(p, at.second, Qt::AlignLeft | Qt::AlignVCenter, LibraryLook::fileSizeText(row.file.bytes));
        if (!at.sync.isNull())
            drawPicture(p, at.sync.topLeft(),
                         IconPainter::pixmap(IconFamily::glyph, QStringLiteral("sync"), palette::kGreen800, 12));
        p.restore();
        return;
    }
    const QPixmap icon = iconOf(row);
    const QSize is = icon.deviceIndependentSize().toSize();
    // Centres by the pixmap's real size, since the research badge makes it larger: 40 by 39 is
    // offset by 2 and 2 in the 44-pixel box.
    drawPicture(p, at.iconArea.topLeft() + QPoint((44 - is.width()) / 2, (44 - is.height()) / 2), icon);
    p.setPen(palette::kLibraryInk);
    p.setFont(rowFonts(option.font).title);
    drawClipped(p, at.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, LibraryLook::bookTitle(row.book));
    if (!at.second.isNull()) {
        p.setPen(palette::kLibraryMuted);
        // The size font is built like the author font, 12 pixels and not bold, so it fits the
        // height measured for the author line.
        p.setFont(rowFonts(option.font).size);
        drawClipped(p, at.second, Qt::AlignLeft | Qt::AlignVCenter, *row.book.author);
    }
    if (!at.kind.isNull()) {
        const QColor ink = LibraryLook::kindBadgeColour(row.book);
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the 1-pixel outline inside the badge's rectangle.
        p.drawRoundedRect(QRectF(at.kind).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.setFont(rowFonts(option.font).kind);
        p.drawText(at.kind, Qt::AlignCenter, LibraryLook::kindBadge(row.book));
    }
    if (!at.sync.isNull())
        drawPicture(p, at.sync.topLeft(), IconPainter::pixmap(IconFamily::glyph, QStringLiteral("sync"), palette::kGreen800, 14));
    if (!at.chevron.isNull())
        drawPicture(p, at.chevron.topLeft(),
                     IconPainter::icon(IconFamily::compact, QStringLiteral("chevron_right"), palette::kLibraryMuted, 18)
                         .pixmap(18, 18));
    p.restore();
}

} // namespace zelvora
