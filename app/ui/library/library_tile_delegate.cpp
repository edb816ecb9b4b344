/*
 * Draws library rows as tiles of one size, which follows from the tile width alone. parts() works
 * out the rectangles relative to the tile's corner; paint() moves the painter to the tile and
 * draws by the row's kind, with folders handed on to LibraryCard and entries to paintColourTile(),
 * which derives matching boxes itself. The pencil and the inside of a file tile are taken from
 * real widgets under a hidden host, made on first use and kept in mutable members so that const
 * painting can reuse them.
 */
#include "ui/library/library_tile_delegate.h"

#include "repositories/library_tree_repository.h"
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
#include <QLabel>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {

using Repo = LibraryTreeRepository;

// Captions and titles of tiles: 13 pixels, two lines.
constexpr int kTitlePx = 13;
constexpr int kTitleLines = 2;
// Margin between the tile's edge and its contents, then the gap between upper box and caption,
// then the side of the square pencil button, in pixels.
constexpr int kMargin = 3;
constexpr int kTitleGap = 4;
constexpr int kPencil = 24;

// Lets the tile painter draw the pencil as the button's own paint would.
class PencilButton : public QToolButton {
  public:
    using QToolButton::QToolButton;
    using QToolButton::initStyleOption;
};

void stylePencil(QToolButton* b) {
    b->setObjectName(QStringLiteral("libPencil"));
    b->setAutoRaise(true);
    b->setIcon(QIcon(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("edit"), palette::kLibraryMuted, 14)));
    b->setIconSize(QSize(14, 14));
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(kPencil, kPencil);
    // The radius is half of kPencil, which makes the ground a circle; change both together.
    // HexArgb keeps the colour's alpha, which the plain name would drop.
    b->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 12px; }")
                         .arg(palette::kPencilGround.name(QColor::HexArgb)));
}

QFont titleFont(const QFont& base, bool bold) {
    QFont f = base;
    f.setPixelSize(kTitlePx);
    f.setBold(bold);
    return f;
}

// Room for two lines whatever the title's length, so captions start at one height across a row of
// tiles. With a line spacing of 16 this gives 2 * 16 + 2 = 34.
int titleHeight(const QFont& base, bool bold) {
    return QFontMetrics(titleFont(base, bold)).lineSpacing() * kTitleLines + 2;
}

// Text as a label draws it, cut at the label's box.
void labelText(QPainter& p, const QRect& box, const QFont& font, const QColor& colour, int flags, const QString& text) {
    p.save();
    p.setClipRect(box);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, flags, text);
    p.restore();
}

// The kind is tested first because `node` means something only in a folder row.
bool isTrashTile(const LibraryRow& row) { return row.kind == LibraryRow::Kind::folder && row.node.id == Repo::trashId; }

QString entryCorner(const LibraryRow& row) {
    return row.entry == LibraryRow::Entry::suggestions ? LibraryRowDelegate::openText(row) : QString();
}

} // namespace

LibraryTileDelegate::LibraryTileDelegate(const LibraryViewState* state, QObject* parent)
    : LibraryRowDelegate(state, parent) {}

// The host has no parent, so it is deleted here and takes the pencil, its child, along. The
// pointer is null if nothing was measured, and deleting null does nothing.
LibraryTileDelegate::~LibraryTileDelegate() { delete _measureHost.data(); }

// A width of 100 gives 100 / 0.62 = 161.29, so 161.
int LibraryTileDelegate::tileHeight(int width) { return int(std::round(width / kAspect)); }

QColor LibraryTileDelegate::entryColour(const LibraryRow& row) {
    switch (row.entry) {
    case LibraryRow::Entry::writings:
        return palette::kPurple700;
    case LibraryRow::Entry::suggestions:
        return palette::kAmber700;
    // Named instead of left to a default, so a compiler that checks enum switches can point out an
    // entry added later. Both take the blue below.
    case LibraryRow::Entry::bookList:
    case LibraryRow::Entry::gems:
        break;
    }
    return palette::kBlue600;
}

QPixmap LibraryTileDelegate::entryGlyph(const LibraryRow& row) {
    QString name = QStringLiteral("pdf_page");
    if (row.entry == LibraryRow::Entry::writings) name = QStringLiteral("edit_note");
    else if (row.entry == LibraryRow::Entry::suggestions) name = QStringLiteral("rate_review");
    return IconPainter::pixmap(IconFamily::glyph, name, Qt::white, 40);
}

// Row, font and the width passed in don't matter: height follows from setTileWidth(), as in
// sizeHint(), so both agree.
int LibraryTileDelegate::rowHeight(const LibraryRow&, const QFont&, int) const { return tileHeight(_width); }

QSize LibraryTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {_width, tileHeight(_width)};
}

LibraryCard::Painted LibraryTileDelegate::folderTileLook(const LibraryRow& row) const {
    const bool trash = isTrashTile(row);
    const bool selecting = state().selecting();
    LibraryCard::Painted look;
    look.tile = true;
    // The sync mark needs both: marks switched on and this folder among the synced ones.
    look.leading = LibraryPictures::folderIcon(row.node, 44, syncShown() && state().syncFolders().contains(row.node.id));
    look.trailing = QString::number(row.count);
    look.title = LibraryLook::folderTitle(row.node);
    look.titleColour = trash ? palette::kRed800 : palette::kLibraryInk;
    look.titlePx = kTitlePx;
    // In selection mode the corner carries the circle, for the trash too. Otherwise it carries the
    // pencil, which the trash goes without. parts() reads leadingTappable to decide whether the
    // corner takes taps.
    if (selecting) {
        look.corner = LibraryPictures::selectionBadge(state().folders().contains(row.node.id));
    } else if (!trash) {
        look.corner = IconPainter::pixmap(IconFamily::glyph, QStringLiteral("edit"), palette::kLibraryMuted, 14);
        look.leadingTappable = true;
    }
    return look;
}

// Rectangles are relative to the tile's top left, and the width argument gives way to _width. For
// a 100 by 161 tile with a caption height of 34, the upper box is 94 wide and 161 - 6 - 34 - 4 =
// 117 high, from y 3 to 120, and the caption starts at 161 - 3 - 34 = 124.
LibraryRowDelegate::Parts LibraryTileDelegate::parts(const LibraryRow& row, const QFont& font, int) const {
    Parts at;
    const QSize size(_width, tileHeight(_width));
    at.card = QRect(QPoint(), size);
    if (row.kind == LibraryRow::Kind::folder) {
        const LibraryCard::Painted look = folderTileLook(row);
        // Asked of LibraryCard with the same look that paint() passes to paintContent(), rather
        // than computed here a second time.
        const QRect corner = LibraryCard::leadingRectIn(size, look);
        if (state().selecting()) at.badge = corner;
        else if (look.leadingTappable) at.iconArea = corner;
        const int th = titleHeight(font, true);
        at.icon = QRect(kMargin, kMargin, size.width() - 2 * kMargin, size.height() - 2 * kMargin - th - kTitleGap);
        at.title = QRect(kMargin, size.height() - kMargin - th, size.width() - 2 * kMargin, th);
        return at;
    }
    const bool entry = row.kind == LibraryRow::Kind::entry;
    const int th = titleHeight(font, entry);
    at.icon = QRect(kMargin, kMargin, size.width() - 2 * kMargin, size.height() - 2 * kMargin - th - kTitleGap);
    at.title = QRect(kMargin, size.height() - kMargin - th, size.width() - 2 * kMargin, th);
    // Files and entries leave `badge` and `iconArea` null. A file's selection circle is drawn in
    // the middle of its upper box, placed by _fileParts().
    if (row.kind != LibraryRow::Kind::book) return at;
    // The corner stands 4 pixels in from the upper box's right and top.
    if (state().selecting()) {
        // Size in logical pixels, so a high-density pixmap doesn't enlarge the rectangle. It is
        // measured on the unselected circle and used for both states.
        const QSize s = LibraryPictures::selectionBadge(false).deviceIndependentSize().toSize();
        at.badge = QRect(at.icon.right() + 1 - 4 - s.width(), at.icon.top() + 4, s.width(), s.height());
    } else {
        // QRect::right() is the last pixel inside, hence the + 1. In a tile 100 wide the box ends
        // at 3 + 94 = 97, so the pencil starts at 97 - 4 - 24 = 69.
        at.iconArea = QRect(at.icon.right() + 1 - 4 - kPencil, at.icon.top() + 4, kPencil, kPencil);
    }
    return at;
}

QString LibraryTileDelegate::toolTipAt(const LibraryRow&, const QFont&, int, QPoint) const { return {}; }

// Made on first use. The QPointer turns null if the widget is destroyed elsewhere, and the next
// call then makes a new one.
QWidget* LibraryTileDelegate::_measure() const {
    if (!_measureHost) {
        // A window that is never shown, holding widgets laid out as a tile's would be.
        _measureHost = new QWidget;
        _measureHost->setAttribute(Qt::WA_DontShowOnScreen);
    }
    return _measureHost;
}

// Lays out throwaway widgets once for each mix of box size, picture size and font, then answers
// from _fileKept. The file itself is not in the key, because its name and size text don't affect
// the result. Rectangles are relative to the upper box.
LibraryTileDelegate::FileParts LibraryTileDelegate::_fileParts(QSize upper, QSize picture, const QFont& font) const {
    const QString key = QStringLiteral("%1x%2/%3x%4/%5")
                            .arg(upper.width())
                            .arg(upper.height())
                            .arg(picture.width())
                            .arg(picture.height())
                            .arg(font.key());
    if (const auto it = _fileKept.constFind(key); it != _fileKept.constEnd()) return *it;
    // The box's own layout with its style's margins and spacing: a child widget, not a window.
    QWidget box(_measure());
    box.setFont(font);
    auto* inner = new QVBoxLayout(&box);
    // This stretch and the one at the end share the spare height, which centres picture and label
    // as a group.
    inner->addStretch(1);
    auto* pic = new QWidget(&box);
    pic->setFixedSize(picture);
    inner->addWidget(pic, 0, Qt::AlignHCenter);
    // The text only stands in for a line of its height. The Ignored policy below keeps its width
    // out of the layout, so the label spans the box and longer sizes are centred in it when
    // painted.
    auto* size = new QLabel(QStringLiteral("0KB"), &box);
    QFont sf = font;
    sf.setPixelSize(12);
    size->setFont(sf);
    size->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    inner->addWidget(size);
    inner->addStretch(1);
    box.resize(upper);
    // The box is never shown, so the layout is run by hand: activate() brings it up to date and
    // setGeometry() places the children in exactly the given size. Their geometry must be read
    // before `box` goes out of scope and destroys them.
    inner->activate();
    inner->setGeometry(QRect(QPoint(), upper));
    const FileParts out{pic->geometry(), size->geometry()};
    _fileKept.insert(key, out);
    return out;
}

// One hidden button serves all book tiles: it is styled once, then drawn at each place through its
// own style, so its style sheet applies.
void LibraryTileDelegate::_paintPencil(QPainter& p, QPoint at) const {
    if (!_pencil) {
        auto* b = new PencilButton(_measure());
        stylePencil(b);
        // Polishing normally comes with the first show, which this button never gets.
        b->ensurePolished();
        _pencil = b;
    }
    // Valid because _pencil is only ever set above, to a PencilButton.
    auto* b = static_cast<PencilButton*>(_pencil.data());
    QStyleOptionToolButton opt;
    b->initStyleOption(&opt);
    // The pencil is drawn idle, whatever state the hidden button reports.
    opt.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    p.save();
    p.translate(at);
    b->style()->drawComplexControl(QStyle::CC_ToolButton, &opt, &p, b);
    p.restore();
}

void LibraryTileDelegate::paintColourTile(QPainter& p, QSize size, const QFont& font, const QColor& colour,
                                          const QPixmap& glyph, const QString& caption, const QString& corner) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = titleFont(font, true);
    const QFontMetrics fm(f);
    const int captionH = fm.lineSpacing() * kTitleLines + 2;
    // The 10 is two margins and the title gap, 3 + 3 + 4, so this box matches the `icon` rectangle
    // of parts(). If one of those constants changes, this number must follow.
    const QRectF box(kMargin, kMargin, size.width() - 2 * kMargin, size.height() - captionH - 10);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(box, 10, 10);
    const QSizeF g = glyph.deviceIndependentSize();
    p.drawPixmap(QPointF(box.center().x() - g.width() / 2, box.center().y() - g.height() / 2), glyph);
    if (!corner.isEmpty()) {
        QFont cf = f;
        cf.setPixelSize(12);
        p.setFont(cf);
        p.setPen(Qt::white);
        p.drawText(box.adjusted(6, 5, -7, 0), Qt::AlignTop | Qt::AlignRight, corner);
    }
    p.setFont(f);
    p.setPen(palette::kLibraryInk);
    const QRectF text(kMargin, box.bottom() + 4, size.width() - 2 * kMargin, captionH);
    // Two lines at most: broken at a space where one fits, the second cut with an ellipsis.
    const int w = int(text.width());
    QStringList lines;
    QString rest = caption;
    while (!rest.isEmpty() && lines.size() < kTitleLines) {
        // The last allowed line takes all that is left; elidedText() returns text that fits
        // unchanged, so one branch serves both cases.
        if (lines.size() == kTitleLines - 1 || fm.horizontalAdvance(rest) <= w) {
            lines << fm.elidedText(rest, Qt::ElideRight, w);
            break;
        }
        int cut = int(rest.size());
        // Stops at one character even if that is too wide, so each round uses up some text.
        while (cut > 1 && fm.horizontalAdvance(rest.left(cut)) > w)
            --cut;
        // Goes back to the last space within the part that fits. If "Library book l" is what fits
        // of "Library book list", the space at 12 gives "Library book" and "list". Without a
        // space, or with one only at 0, the word is split at `cut`.
        const int space = int(rest.left(cut).lastIndexOf(QLatin1Char(' ')));
        if (space > 0) cut = space;
        lines << rest.left(cut).trimmed();
        rest = rest.mid(cut).trimmed();
    }
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, lines.join(QLatin1Char('\n')));
    p.restore();
}

void LibraryTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast is unchecked: the view must use a LibraryRowModel directly, not through a proxy
    // model.
    const auto* model = static_cast<const LibraryRowModel*>(index.model());
    const LibraryRow& row = model->row(index.row());
    const QFont& font = option.font;
    const Parts at = parts(row, font, _width);
    const QSize size = at.card.size();
    QPainter& p = *painter;
    p.save();
    p.translate(option.rect.topLeft());
    // As a widget's own painter draws: the view's smoothing would blur the pictures.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    switch (row.kind) {
    case LibraryRow::Kind::entry:
        paintColourTile(p, size, font, entryColour(row), entryGlyph(row), row.entryTitle(), entryCorner(row));
        break;
    case LibraryRow::Kind::folder:
        // The opacity covers the whole tile and ends with the final restore().
        if (row.node.id == faded()) p.setOpacity(0.35);
        LibraryCard::paintFrame(p, size, LibraryCard::Frame::none, hovered(row), true);
        LibraryCard::paintContent(p, size, font, folderTileLook(row));
        break;
    case LibraryRow::Kind::book: {
        // The height asked for never drops below 20, even when a very small tile leaves the upper
        // box less.
        drawPicture(p, at.icon.topLeft(), LibraryPictures::bookCover(row.book, at.icon.width(), std::max(20, at.icon.height())));
        // For a book parts() sets exactly one of the two: the circle in selection mode, the pencil
        // otherwise.
        if (!at.badge.isNull()) drawPicture(p, at.badge.topLeft(), LibraryPictures::selectionBadge(state().books().contains(row.book.id)));
        else _paintPencil(p, at.iconArea.topLeft());
        labelText(p, at.title, titleFont(font, false), palette::kLibraryInk, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                  LibraryLook::bookTitle(row.book));
        break;
    }
    case LibraryRow::Kind::file: {
        // Keeps the shift and the antialiasing to the white box; the picture below is placed in
        // tile coordinates again.
        p.save();
        p.translate(at.icon.topLeft());
        p.setRenderHint(QPainter::Antialiasing);
        LibRowDecoration deco = libRowDeco();
        deco.fill = Qt::white;
        deco.line = LibraryCard::kBorder;
        deco.lineWidth = 0.8;
        deco.radius = 10;
        deco.bottomLineOnly = false;
        // Moved in half a pixel on each side: a 94 by 117 box is drawn as 93 by 116, so an outline
        // 0.8 wide centred on that edge stays inside.
        paintLibRowDeco(p, QRectF(QRect(QPoint(), at.icon.size())).adjusted(0.5, 0.5, -0.5, -0.5), deco);
        p.restore();
        // In selection mode the circle takes the glyph's place. The two may differ in size, which
        // is why the picture's size is part of the _fileParts() key.
        const QPixmap picture = state().selecting()
                                    ? LibraryPictures::selectionBadge(state().files().contains(row.file.id))
                                    : IconPainter::pixmap(IconFamily::glyph, LibraryLook::fileGlyph(row.file.name),
                                                          palette::kLibraryMuted, 40);
        const FileParts in = _fileParts(at.icon.size(), picture.deviceIndependentSize().toSize(), font);
        drawPicture(p, at.icon.topLeft() + in.picture.topLeft(), picture);
        QFont sf = font;
        sf.setPixelSize(12);
        labelText(p, in.size.translated(at.icon.topLeft()), sf, palette::kLibraryMuted, Qt::AlignHCenter,
                  LibraryLook::fileSizeText(row.file.bytes));
        labelText(p, at.title, titleFont(font, false), palette::kLibraryInk, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                  row.file.name);
        break;
    }
    }
    p.restore();
}

} // namespace zelvora
