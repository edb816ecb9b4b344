/*
 * Shows the links and library sources of research cards and opens them when pressed. A plain link
 * is sorted by rsLinkRoute into a desk tab, the browser, a file or a question to the user.
 * RsSrcLink begins unresolved, looks its reference up once the event loop runs, and then repaints
 * as found or missing. A press on a found one passes the place to focus on to the shell, or to
 * srcFocus() when the shell cannot open a paragraph.
 */
#include "ui/research/board/cards/source_link_chips.h"

#include "services/library/library_file_opener.h"
#include "services/reading/src_focus.h"
#include "services/reading/src_link_snap.h"
#include "services/research/board/research_cards.h"
#include "services/research/board/source_links.h"
#include "services/shell/desk_tab_opener.h"
#include "services/shell/shell_opener.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/icons/icon_painter.h"
#include "ui/pdf/external_link_opener.h"
#include "util/json_text.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace zelvora {

namespace {

const QColor kLinkBlue(0xFF1565C0);
// fromRgba keeps the alpha, 0x55 or about a third; the QColor constructor used for the other
// colours ignores it and makes them opaque.
const QColor kLinkFrame = QColor::fromRgba(0x551565C0);
const QColor kRefGreen(0xFF2E7D32);
const QColor kRefGrey(0xFF9E9E9E);

// Pixel sizes are whole numbers, so 10.5 becomes 11 and 11.5 becomes 12.
QFont sized(QFont font, qreal px) {
    font.setPixelSize(qRound(px));
    return font;
}

} // namespace

void rsOpenLink(QWidget* context, const QString& link) {
    const RsLinkRoute route = rsLinkRoute(link);
    switch (route.kind) {
    case RsLinkRoute::Kind::nothing:
        return;
    case RsLinkRoute::Kind::desk:
        DeskTabOpener::openLink(route.address, route.title);
        return;
    case RsLinkRoute::Kind::web:
        (void)ExternalLinkOpener::instance().open(context, route.address);
        return;
    case RsLinkRoute::Kind::file: {
        LibraryFileItem item;
        item.path = route.address;
        item.name = QFileInfo(route.address).fileName();
        // Checked again at the hand-over, which refuses what changed kind since.
        const LibraryFileAction done = LibraryFileOpener::instance().openOutside(item);
        // When the file was refused or is gone, the user is asked about the link as it was
        // written, not about the path derived from it.
        if (done == LibraryFileAction::refused || done == LibraryFileAction::missing)
            ExternalLinkOpener::instance().ask(context, link);
        return;
    }
    case RsLinkRoute::Kind::ask:
        ExternalLinkOpener::instance().ask(context, route.address);
        return;
    }
}

QToolButton* rsLinkChip(const QString& link, std::function<void()> onPress, QWidget* parent) {
    auto* chip = new QToolButton(parent);
    chip->setObjectName(QStringLiteral("rsLinkChip"));
    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    chip->setIcon(IconPainter::icon(IconFamily::compact, QStringLiteral("open_in_new"), kLinkBlue, 12));
    chip->setIconSize(QSize(12, 12));
    chip->setText(rsLinkChipLabel(link));
    chip->setToolTip(link);
    chip->setFont(sized(chip->font(), 10.5));
    chip->setCursor(Qt::PointingHandCursor);
    // Colours are written with their alpha, as #AARRGGBB, or the frame would lose its
    // transparency. The selector depends on the object name set above.
    chip->setStyleSheet(QStringLiteral("QToolButton#rsLinkChip{color:%1;border:1px solid %2;border-radius:6px;"
                                       "padding:1px 5px;background:transparent;}")
                            .arg(kLinkBlue.name(QColor::HexArgb), kLinkFrame.name(QColor::HexArgb)));
    QObject::connect(chip, &QToolButton::clicked, chip, [press = std::move(onPress)] {
        if (press) press();
    });
    return chip;
}

RsSrcLink::RsSrcLink(QString label_, nlohmann::ordered_json ref_, QString cardTitle_, QString cardId_, QWidget* parent)
    : QFrame(parent), label(std::move(label_)), ref(std::move(ref_)), cardTitle(std::move(cardTitle_)),
      cardId(std::move(cardId_)) {
    setObjectName(QStringLiteral("RsSrcLink"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 1, 0, 1);
    row->setSpacing(4);
    _icon = new QLabel(this);
    _icon->setFixedSize(14, 14);
    _text = new QLabel(label, this);
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    _text->setFont(sized(_text->font(), 11.5));
    row->addWidget(_icon, 0, Qt::AlignTop);
    row->addWidget(_text, 1);
    _paintState();
    // The chip shows first; the lookup may read the library.
    QTimer::singleShot(0, this, [this] { _resolve(); });
}

RsSrcLink::~RsSrcLink() = default;

// Keeps _hit and _state in step: the state is resolved exactly when _hit is set, and press()
// relies on that to dereference it. Both are set before the repaint and the signal, so a listener
// sees the final state.
void RsSrcLink::_resolve() {
    const std::optional<SrcLinkHit> hit = resolveSrcRef(ref);
    _hit = hit ? std::make_unique<SrcLinkHit>(*hit) : nullptr;
    _state = hit ? State::resolved : State::missing;
    _paintState();
    Q_EMIT resolvedChanged();
}

// While resolving, the mark is a grey link under a plain arrow. A missing source gets the broken
// link but also the hand cursor, because a press still explains why it does not open. Only a
// resolved one is green and underlined; otherwise the text takes the frame's own ink.
void RsSrcLink::_paintState() {
    const bool ok = _state == State::resolved;
    const QColor colour = ok ? kRefGreen : kRefGrey;
    const QString icon = _state == State::missing ? QStringLiteral("link_off") : QStringLiteral("link");
    _icon->setPixmap(IconPainter::pixmap(IconFamily::glyph, icon, colour, 14, devicePixelRatioF()));
    QFont f = _text->font();
    f.setUnderline(ok);
    _text->setFont(f);
    QPalette p = _text->palette();
    p.setColor(QPalette::WindowText, ok ? kRefGreen : palette().color(QPalette::WindowText));
    _text->setPalette(p);
    setCursor(_state == State::resolving ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void RsSrcLink::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // Releasing outside the frame cancels the press. The task is not awaited: it has already
    // started and runs on by itself.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) (void)press();
}

QCoro::Task<> RsSrcLink::press() {
    if (_state == State::resolving) co_return;
    if (_state == State::missing) {
        TimedSnackBar::showIn(this, rsKE(QStringLiteral("서재에 이 책이 없습니다 — 같은 책이 들어오면 저절로 이어집니다"),
                                         QStringLiteral("This book is not in your library — it links again when the "
                                                        "same book arrives")));
        co_return;
    }
    const SrcLinkHit hit = *_hit;
    const QString hl = JsonText::field(ref, "hl").trimmed();
    // A blank "hl" in the reference is passed on as no value, not as an empty text.
    const SrcFocus focus{hit.bookId, hit.paraId, hit.num, cardTitle, cardId,
                         hl.isEmpty() ? std::nullopt : std::optional<QString>(hl), std::nullopt};
    // The focus is left pending before openPara is called, so it is already there while the
    // paragraph opens. If the shell does not offer paragraphs it is withdrawn again and sent
    // through srcFocus() instead, so it does not linger for a later opening.
    ShellOpener::pendingSrcFocus() = focus;
    if (ShellOpener::offers(ShellReach::para)) {
        QCoro::Task<> opening = ShellOpener::openPara(hit.code, hit.paraId, hit.num);
        co_await opening;
        co_return;
    }
    ShellOpener::pendingSrcFocus().reset();
    srcFocus().set(focus);
}

} // namespace zelvora
