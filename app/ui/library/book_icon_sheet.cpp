/*
 * Builds the sheet that restyles one library item and stores each pick through BookIconService.
 * The Rules passed in decide which glyphs are offered and how a choice turns into a glyph and a
 * colour, so books and folders share one widget. Clicks end in _apply or _reset, which update
 * _working, write to the service and call _rebuild. The tiles and swatches follow _working, while
 * the preview follows the stored choice. The two coroutines at the end put the rules together and
 * open the sheet.
 */
#include "ui/library/book_icon_sheet.h"

#include "services/settings/l10n_service.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/flow_layout.h"
#include "ui/icons/icon_painter.h"
#include "ui/library/library_look.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

QString sheetText(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// A round swatch with its ring.
class Swatch : public QToolButton {
  public:
    Swatch(const QColor& fill, bool ringed, QWidget* parent) : QToolButton(parent), _fill(fill), _ringed(ringed) {
        setFixedSize(34, 34);
        setCursor(Qt::PointingHandCursor);
        setProperty("ringed", ringed);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The ring is drawn on unselected swatches too, in white, so the fill keeps the same size
        // whether or not it is selected.
        p.setPen(QPen(_ringed ? QColor::fromRgba(BookIconSheet::kRing) : QColor(Qt::white), 3));
        p.setBrush(_fill);
        // The 3 px pen is centred on the outline. Insetting the 34 px square by 2.5 gives a 29 px
        // circle whose stroke reaches 1.5 px further out, leaving 1 px free so the edge is not
        // clipped.
        p.drawEllipse(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
    }

  private:
    QColor _fill;
    bool _ringed;
};

} // namespace

BookIconSheet::BookIconSheet(QString key, Rules rules, QWidget* parent)
    : QWidget(parent), _key(std::move(key)), _rules(std::move(rules)) {
    setObjectName(QStringLiteral("bookIconSheet"));
    // An item with nothing stored starts from an empty choice. This has to be set before the
    // _rebuild at the end, which reads it.
    _working = BookIconService::instance().of(_key).value_or(BookIconChoice{});
    auto* column = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    _preview = new QLabel(this);
    _preview->setObjectName(QStringLiteral("bookIconPreview"));
    _preview->setFixedSize(40, 40);
    header->addWidget(_preview);
    auto* title = new QLabel(sheetText("bicTitle"), this);
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(16);
    title->setFont(f);
    header->addWidget(title, 1);
    column->addLayout(header);
    _grid = new QWidget(this);
    new FlowLayout(_grid, 6, 6);
    column->addWidget(_grid);
    column->addWidget(new QLabel(sheetText("bicColor"), this));
    _swatches = new QWidget(this);
    auto* swatchRow = new QHBoxLayout(_swatches);
    swatchRow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_swatches);
    auto* buttons = new QHBoxLayout;
    auto* photo = new QPushButton(
        QIcon(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("photo_library"), palette::kBrand, 18)),
        sheetText("bicPhoto"), this);
    photo->setObjectName(QStringLiteral("bookIconPhoto"));
    connect(photo, &QPushButton::clicked, this, &BookIconSheet::_pickPhoto);
    buttons->addWidget(photo);
    auto* reset = new QPushButton(sheetText("bicReset"), this);
    reset->setObjectName(QStringLiteral("bookIconReset"));
    reset->setFlat(true);
    connect(reset, &QPushButton::clicked, this, &BookIconSheet::_reset);
    buttons->addWidget(reset);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // Listening to the service redraws the sheet on a change made elsewhere as well. _rebuild
    // rereads the stored choice for the preview but does not reload _working.
    connect(&BookIconService::instance(), &BookIconService::changed, this, &BookIconSheet::_rebuild);
    _rebuild();
}

// Compares the glyph the rules resolve to, not _working.glyph, so a tile can be tinted even when
// no glyph was picked. If two keys share a glyph, the first in the table wins.
std::optional<QString> BookIconSheet::tintedGlyph() const {
    if (_working.picture) return std::nullopt;
    const QString shown = _rules.glyphOf(_working);
    for (const auto& [key, glyph] : _rules.glyphs)
        if (glyph == shown) return key;
    return std::nullopt;
}

void BookIconSheet::_rebuild() {
    // The preview draws the item as stored.
    const auto stored = BookIconService::instance().of(_key);
    if (const auto picture = LibraryLook::livePicture(stored)) {
        // Expanding fills the label's square instead of leaving bars: a 200 by 100 picture becomes
        // 80 by 40, wider than the 40 px shown.
        _preview->setPixmap(QPixmap(*picture).scaled(40, 40, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    } else {
        _preview->setPixmap(
            IconPainter::pixmap(IconFamily::glyph, _rules.glyphOf(stored), _rules.colourOf(stored), 40));
    }
    auto* flow = _grid->layout();
    while (QLayoutItem* item = flow->takeAt(0)) {
        // takeAt hands over the layout item but not its widget, so both need deleting. The widget
        // goes through deleteLater because this may run inside the click handler of the very tile
        // being removed.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const QColor colour = _rules.colourOf(_working);
    const auto tinted = tintedGlyph();
    for (const auto& [key, glyph] : _rules.glyphs) {
        auto* tile = new QToolButton(_grid);
        tile->setObjectName(QStringLiteral("bookIconGlyph-") + key);
        tile->setFixedSize(48, 48);
        tile->setIconSize(QSize(28, 28));
        tile->setIcon(QIcon(IconPainter::pixmap(IconFamily::glyph, glyph, colour, 28)));
        tile->setAutoRaise(true);
        // tinted is empty while a picture is chosen, so no tile is marked then.
        const bool on = tinted && *tinted == key;
        tile->setProperty("tinted", on);
        if (on) {
            QColor tint = colour;
            tint.setAlphaF(0.14);
            // HexArgb keeps the 0.14 alpha in the style sheet; the plain name would drop it and
            // paint the tile solid.
            tile->setStyleSheet(QStringLiteral("QToolButton{background:%1;border-radius:8px;}").arg(tint.name(QColor::HexArgb)));
        }
        const QString k = key;
        // The colour is read when the click comes, not when the tile is built. Passing no picture
        // means that picking a glyph replaces a chosen photo.
        connect(tile, &QToolButton::clicked, this, [this, k] { _apply(BookIconChoice{k, _working.colour, std::nullopt}); });
        flow->addWidget(tile);
    }
    // The cast relies on the constructor having given _swatches a QHBoxLayout.
    auto* row = static_cast<QHBoxLayout*>(_swatches->layout());
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (int i = 0; i < LibraryLook::kPaletteSize; ++i) {
        // The has-value test separates "no colour chosen", which rings nothing, from index 0,
        // which rings the first swatch.
        auto* swatch = new Swatch(LibraryLook::palette(i).first, _working.colour && *_working.colour == i, _swatches);
        swatch->setObjectName(QStringLiteral("bookIconColour-%1").arg(i));
        connect(swatch, &QToolButton::clicked, this, [this, i] { _apply(BookIconChoice{_working.glyph, i, std::nullopt}); });
        row->addWidget(swatch);
    }
    // The loop above also took out the old stretch, so it is added again on every rebuild to keep
    // the swatches to the left.
    row->addStretch(1);
}

void BookIconSheet::_apply(const BookIconChoice& choice) {
    // Set before the service call, so a rebuild triggered by the service's changed signal during
    // that call already sees the new choice.
    _working = choice;
    try {
        BookIconService::instance().set(_key, choice);
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("icon choice"), e);
    }
    // Runs after a failed store too, as the exception is only logged.
    _rebuild();
}

void BookIconSheet::_pickPhoto() {
    std::optional<QString> path;
    try {
        path = BookIconService::instance().pickImage(_key);
    } catch (const std::exception& e) {
        // The picker's and the copy's errors are not shown; the choice stays as it was.
        logStepFailure(QStringLiteral("icon picture"), e);
        return;
    }
    // No path means no change. Glyph and colour travel along with the picture, so clicking a
    // swatch later drops the photo and brings back the same glyph.
    if (path) _apply(BookIconChoice{_working.glyph, _working.colour, *path});
}

void BookIconSheet::_reset() {
    try {
        BookIconService::instance().reset(_key);
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("icon reset"), e);
    }
    // An empty choice leaves no swatch ringed and lets the rules resolve the glyph and colour.
    _working = BookIconChoice{};
    _rebuild();
}

QCoro::Task<> pickBookIcon(QWidget* from, Book book) {
    BookIconSheet::Rules rules;
    rules.glyphs = LibraryLook::bookGlyphs();
    // The lambdas hold their own copy of the book because they live on inside the sheet's Rules.
    rules.glyphOf = [book](const std::optional<BookIconChoice>& c) { return LibraryLook::bookGlyphOf(book, c); };
    rules.colourOf = [book](const std::optional<BookIconChoice>& c) {
        return LibraryLook::palette(LibraryLook::paletteIndexOf(book, c)).first;
    };
    co_await BottomSheet::open(from, new BookIconSheet(BookIconService::keyBook(book.id), std::move(rules)));
}

QCoro::Task<> pickFolderIcon(QWidget* from, LibraryNode folder) {
    BookIconSheet::Rules rules;
    rules.glyphs = LibraryLook::folderGlyphs();
    // Captures nothing, since a folder's glyph depends on the choice alone; the colour below needs
    // the folder as well.
    rules.glyphOf = [](const std::optional<BookIconChoice>& c) { return LibraryLook::folderGlyphOf(c); };
    rules.colourOf = [folder](const std::optional<BookIconChoice>& c) { return LibraryLook::folderColour(folder, c); };
    co_await BottomSheet::open(from, new BookIconSheet(BookIconService::keyFolder(folder.id), std::move(rules)));
}

} // namespace zelvora
