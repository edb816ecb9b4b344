/*
 * Turns the text of a recipient line edit into painted chips and offers contact e-mails while the
 * user types. The line edit's text is the only store of the entries: typing, a delete mark or a
 * chosen suggestion changes that text, its textChanged signal runs the rebuild, and the rebuild
 * parses, labels, checks and lays out fresh faces, which painting and mouse presses then read.
 * Labels come from a name index shared by all chips, marked stale whenever the contact store
 * reports a change. On the compact layout a longer set of entries folds behind a count chip, which
 * opens a bottom sheet holding a second chips widget on the same line edit.
 */
#include "ui/mail/compose/mail_recipient_chips.h"

#include "repositories/contact_repository.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/icons/icon_painter.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QLabel>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>

namespace zelvora {

namespace {

// JavaScript's \s: every Unicode blank and line end, not only ASCII's.
#define RCP_JS_SPACE "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"

// Lower-cased trimmed e-mail to the effective name of the first contact, in store order, that
// has it. Labels of a thousand entries would otherwise walk the whole store each.
class RcpContactNames : public QObject {
  public:
    // Allocated on first use and never deleted, so static destruction at exit cannot take it away
    // from a widget that still asks for names.
    static RcpContactNames& instance() {
        static RcpContactNames* names = new RcpContactNames;
        return *names;
    }
    // The index is rebuilt on the first lookup after a change, so several changes in a row cost
    // one walk of the store. The caller must pass the address trimmed and lower-cased, as the keys
    // are. An unknown address gives a null string, which labelOf takes as "no contact".
    QString nameOf(const QString& lowerAddress) {
        if (_dirty) {
            _names.clear();
            for (const Contact& c : ContactRepository::instance().contacts()) {
                QString name;
                for (const ContactField& e : c.emails) {
                    const QString key = e.value.trimmed().toLower();
                    // The first contact to claim an address keeps it; a later one with the same
                    // address finds the key taken. Blank e-mails are left out, so an empty address
                    // has no owner.
                    if (key.isEmpty() || _names.contains(key)) continue;
                    // Worked out once per contact, and only when one of its e-mails is new to the
                    // index.
                    if (name.isNull()) name = c.effectiveName();
                    _names.insert(key, name);
                }
            }
            _dirty = false;
        }
        return _names.value(lowerAddress);
    }

  private:
    RcpContactNames() {
        connect(&ContactRepository::instance(), &ContactRepository::changed, this, [this] { _dirty = true; });
    }
    QHash<QString, QString> _names;
    // Starts true so that the first lookup builds the index.
    bool _dirty = true;
};

// Called for each label, so it returns at once when the store is loaded. A failure is logged and
// not passed on, and callers go on with the contacts the store holds.
void rcpEnsureContactsLoaded() {
    auto& store = ContactRepository::instance();
    if (store.loaded()) return;
    try {
        store.reload();
    } catch (const std::exception& e) {
        // No session database yet: no suggestions and labels from the entries themselves.
        std::printf("[RCP] contacts: error=%s\n", e.what());
    }
}

// These sizes are used by the measuring, the placing and the painting alike, so a change here
// keeps the drawn marks and the pressed areas in step.
constexpr qreal kChipHeight = 30;
constexpr qreal kChipGap = 6;
constexpr qreal kChipPad = 10;
// Side of both the leading icon and the delete mark, so it counts twice in the width of an entry
// chip.
constexpr qreal kChipIcon = 16;

const QColor kInvalidInk(0xC6, 0x28, 0x28);
const QColor kInvalidFill(0xFD, 0xEC, 0xEA);

} // namespace

// ---------------------------------------------------------------- the chips

RecipientChips::RecipientChips(QLineEdit* controller, bool phone, QWidget* parent, bool inSheet)
    : QWidget(parent), _controller(controller), _phone(phone), _inSheet(inSheet) {
    setObjectName(inSheet ? QStringLiteral("rcp-sheet-chips") : QStringLiteral("rcp-chips"));
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells layouts that the height follows from the width, since a narrower widget wraps its
    // chips into more rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // _remove and the suggestions change the text through the field too, so this one connection
    // covers every edit and nothing else has to ask for a rebuild.
    if (_controller) connect(_controller, &QLineEdit::textChanged, this, &RecipientChips::_rebuild);
    // The names hear a reload before any chips do, so a rebuild never reads stale ones.
    (void)RcpContactNames::instance();
    connect(&ContactRepository::instance(), &ContactRepository::changed, this, &RecipientChips::_rebuild);
    _rebuild();
}

const QRegularExpression& RecipientChips::_emailRe() {
    static const QRegularExpression re(QStringLiteral("^[^@" RCP_JS_SPACE "<>]+@[^@" RCP_JS_SPACE "<>]+\\.[^@" RCP_JS_SPACE "<>]+$"));
    return re;
}

// The loop runs one step past the end, so the end of the text closes the last piece as a separator
// would. "a, b;;c" is cut at 1, 4, 5 and 7, giving "a", "b", an empty piece that is dropped, and
// "c".
QStringList RecipientChips::parse(const QString& text) {
    QStringList out;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && text[i] != QLatin1Char(',') && text[i] != QLatin1Char(';')) continue;
        const QString piece = text.mid(start, i - start).trimmed();
        if (!piece.isEmpty()) out << piece;
        start = i + 1;
    }
    return out;
}

// Takes what stands in the first pair of angle brackets that is not empty, else the whole entry.
// It gives a text for malformed entries as well; judging them is left to valid.
QString RecipientChips::_addrOf(const QString& entry) {
    static const QRegularExpression angle(QStringLiteral("<([^>]+)>"));
    const QRegularExpressionMatch m = angle.match(entry);
    return (m.hasMatch() ? m.captured(1) : entry).trimmed();
}

// The contact's name wins over the name written in the entry, so one person reads the same however
// the address was typed.
QString RecipientChips::labelOf(const QString& entry) {
    const QString address = _addrOf(entry);
    rcpEnsureContactsLoaded();
    const QString owner = RcpContactNames::instance().nameOf(address.toLower());
    if (!owner.isNull()) return owner;
    // The name is captured as short as possible, so that an optional closing quote and the blanks
    // before the bracket stay out of it.
    static const QRegularExpression named(QStringLiteral("^[" RCP_JS_SPACE "]*\"?([^\"<]+?)\"?[" RCP_JS_SPACE "]*<"));
    const QRegularExpressionMatch m = named.match(entry);
    if (m.hasMatch()) {
        const QString name = m.captured(1).trimmed();
        // With only blanks before the bracket the pattern still matches, the capture taking one
        // blank, so the trimmed name is tested before it is used.
        if (!name.isEmpty()) return name;
    }
    return address;
}

// Line ends and NUL are looked for in the entry as given, because trimming first would drop a line
// end at either side and let the rest pass.
bool RecipientChips::valid(const QString& entry) {
    // A line end or NUL would let an entry write headers of its own into the mail.
    if (entry.contains(QLatin1Char('\r')) || entry.contains(QLatin1Char('\n')) || entry.contains(QChar(0))) return false;
    const QString e = entry.trimmed();
    // A single bracket of either kind commits the entry to the bracket form. Blanks just inside
    // the brackets are trimmed before the address is tested.
    if (e.contains(QLatin1Char('<')) || e.contains(QLatin1Char('>'))) {
        // "Name <address>": one pair of brackets, last, and nothing after it.
        static const QRegularExpression form(QStringLiteral("^[^<>]*<([^<>]+)>$"));
        const QRegularExpressionMatch m = form.match(e);
        return m.hasMatch() && _emailRe().match(m.captured(1).trimmed()).hasMatch();
    }
    return _emailRe().match(e).hasMatch();
}

// Only the sheet spells out the address beside the label, and only when the two differ, so that a
// bare address is not shown twice.
RecipientChips::Face RecipientChips::_chip(const QString& entry, bool inSheet) const {
    Face f;
    f.entry = entry;
    const QString address = _addrOf(entry);
    const QString label = labelOf(entry);
    f.text = inSheet && label != address ? label + QStringLiteral(" <") + address + QLatin1Char('>') : label;
    f.tooltip = address;
    f.valid = valid(entry);
    return f;
}

// Makes all faces anew from the field's text. On the compact layout 5 entries give two chips and a
// third face reading "+3", while 3 entries are still shown in full.
void RecipientChips::_rebuild() {
    const QStringList entries = _controller ? parse(_controller->text()) : QStringList();
    QList<Face> faces;
    const bool fold = _phone && !_inSheet && entries.size() > 3;
    const qsizetype shown = fold ? 2 : entries.size();
    faces.reserve(shown + 1);
    for (qsizetype i = 0; i < shown; ++i) faces << _chip(entries[i], _inSheet);
    if (fold) {
        Face more;
        more.kind = Face::Kind::more;
        more.text = QStringLiteral("+") + QString::number(entries.size() - 2);
        faces << more;
    }
    _faces = std::move(faces);
    // Placed at once, because a paint or a press may come before any resize. The width of 600
    // serves only until the widget has one of its own.
    _layout(_faces, width() > 0 ? width() : 600);
    // An empty field takes no space at all.
    setVisible(!_faces.isEmpty() || !_controller);
    // The number of rows may have changed, so the parent layout has to ask for the height again;
    // update alone would repaint at the old size.
    updateGeometry();
    update();
}

// An entry chip needs 10 + 16 + 6 + 6 + 16 + 10 = 64 pixels besides its text, the count chip 20.
// The 2 spare pixels cover the half-pixel insets of paintEvent, so a text that fits is not elided.
// The width is capped at that of the widget, though a limit under 60 counts as 60.
QSizeF RecipientChips::_chipSize(const Face& face, int width) const {
    const QFontMetricsF fm(font());
    const qreal deco = face.kind == Face::Kind::more ? 2 * kChipPad : kChipPad + kChipIcon + 6 + 6 + kChipIcon + kChipPad;
    const qreal w = std::min<qreal>(std::ceil(deco + fm.horizontalAdvance(face.text)) + 2, std::max(60, width));
    return {w, kChipHeight};
}

// Fills rows from left to right and writes the rectangles into the faces. For a width of 200 and
// chips 120 and 100 wide, the second would start at 126 and end at 226, so it goes to x 0, y 36,
// and the height returned is 36 + 30 + 1 = 67.
int RecipientChips::_layout(QList<Face>& faces, int width) const {
    qreal x = 0, y = 0;
    for (Face& f : faces) {
        const QSizeF s = _chipSize(f, width);
        // The first chip of a row is never moved on, so one wider than the row does not leave an
        // empty row above it.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += kChipHeight + kChipGap;
        }
        f.rect = QRectF(QPointF(x, y), s);
        // The count chip gets an empty box, having nothing to delete.
        f.deleteBox = f.kind == Face::Kind::entry
                          ? QRectF(f.rect.right() - kChipPad - kChipIcon, f.rect.top() + (kChipHeight - kChipIcon) / 2, kChipIcon, kChipIcon)
                          : QRectF();
        x += s.width() + kChipGap;
    }
    return faces.isEmpty() ? 0 : int(y + kChipHeight + 1);
}

int RecipientChips::heightForWidth(int width) const {
    // Measured on a copy, since _layout writes into the faces and a parent layout may ask about
    // widths the widget does not have.
    QList<Face> copy = _faces;
    return _layout(copy, width);
}

QSize RecipientChips::sizeHint() const {
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

// One row is enough as a minimum. Without chips the height is zero, so no gap stays under the
// field.
QSize RecipientChips::minimumSizeHint() const { return {60, _faces.isEmpty() ? 0 : int(kChipHeight)}; }

void RecipientChips::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _layout(_faces, width());
}

// Reads the rectangles that _layout left and changes none, so what is drawn is also what
// mousePressEvent tests.
void RecipientChips::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    const QFontMetricsF fm(font());
    for (const Face& f : _faces) {
        // The half-pixel inset puts the one-pixel outline on whole pixels inside the chip.
        const QRectF r = f.rect.adjusted(0.5, 0.5, -0.5, -0.5);
        const bool bad = f.kind == Face::Kind::entry && !f.valid;
        const QColor ink = bad ? kInvalidInk : pal.color(QPalette::WindowText);
        p.setPen(QPen(bad ? kInvalidInk : pal.color(QPalette::Mid), 1));
        p.setBrush(bad ? kInvalidFill : pal.color(QPalette::Base));
        p.drawRoundedRect(r, 8, 8);
        qreal x = r.left() + kChipPad;
        if (f.kind == Face::Kind::entry) {
            const QRectF icon(x, r.top() + (kChipHeight - kChipIcon) / 2, kChipIcon, kChipIcon);
            if (bad) {
                p.setPen(Qt::NoPen);
                p.setBrush(kInvalidInk);
                p.drawEllipse(icon);
                // A white line and a point over the disc make an exclamation mark; the round cap
                // gives the point its shape.
                p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(icon.center().x(), icon.top() + 4), QPointF(icon.center().x(), icon.center().y() + 1.5));
                p.drawPoint(QPointF(icon.center().x(), icon.bottom() - 4));
            } else {
                IconPainter::paint(p, IconFamily::line, QStringLiteral("people"), ink, icon);
            }
            x = icon.right() + 6;
            const QRectF del = f.deleteBox;
            p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(del.topLeft() + QPointF(4, 4), del.bottomRight() - QPointF(4, 4));
            p.drawLine(del.topRight() + QPointF(-4, 4), del.bottomLeft() + QPointF(4, -4));
        }
        const qreal right = f.kind == Face::Kind::entry ? f.deleteBox.left() - 6 : r.right() - kChipPad;
        // Held at zero or more, because a chip of the smallest width, 60, is narrower than the 64
        // pixels its marks need and would give a negative box.
        const QRectF textBox(x, r.top(), std::max<qreal>(0, right - x), r.height());
        p.setPen(ink);
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(f.text, Qt::ElideRight, textBox.width()));
    }
}

bool RecipientChips::event(QEvent* event) {
    // A new font or style can change the text widths, so the chips are measured again and the
    // parent layout is asked for a new height, after the base class has handled the event.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange || event->type() == QEvent::Polish) {
        const bool done = QWidget::event(event);
        _layout(_faces, width() > 0 ? width() : 600);
        updateGeometry();
        return done;
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (const Face& f : _faces)
            if (f.kind == Face::Kind::entry && f.rect.contains(help->pos())) {
                // Given the chip's rectangle, Qt takes the tip away once the pointer leaves that
                // chip, so the next one can show its own.
                QToolTip::showText(help->globalPos(), f.tooltip, this, f.rect.toRect());
                return true;
            }
        // Over a gap or the count chip, a tip left from an earlier chip is taken away.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void RecipientChips::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPointF at = event->position();
    for (const Face& f : _faces) {
        if (!f.rect.contains(at)) continue;
        const Face face = f; // the handlers below rebuild the faces
        // Tested before the delete mark, because an empty delete box widened for pressing would
        // still cover a few pixels at the widget's origin.
        if (face.kind == Face::Kind::more) {
            _openAll();
        } else if (face.deleteBox.adjusted(-4, -6, 4, 6).contains(at)) {
            // The mark answers a press up to 4 pixels beside it and 6 above or below, which makes
            // a target of 24 by 28 out of a mark of 16 by 16.
            _remove(face.entry);
        } else {
            // The entry is edited in the field and not in the sheet, so the sheet is finished
            // before the field takes the focus.
            if (_inSheet) ModalOverlay::finishFrom(this, {});
            _edit(face.entry);
        }
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Selects the entry in the field, so that the next key replaces it. Parsing trims entries but does
// not rewrite them, so the text can be searched for as it stands; if it is gone, nothing happens.
void RecipientChips::_edit(const QString& entry) {
    if (!_controller) return;
    const qsizetype at = _controller->text().indexOf(entry);
    if (at < 0) return;
    _controller->setFocus(Qt::OtherFocusReason);
    _controller->setSelection(int(at), int(entry.size()));
}

// Rejoins the remaining entries, which also evens out the separators: "a; b,c" without "b" becomes
// "a, c". Of equal entries just one goes. setText has already rebuilt the chips when entryRemoved
// is sent, so entry must not refer into _faces; mousePressEvent passes a copy for that reason.
void RecipientChips::_remove(const QString& entry) {
    if (!_controller) return;
    QStringList entries = parse(_controller->text());
    const qsizetype at = entries.indexOf(entry);
    if (at < 0) return;
    entries.removeAt(at);
    _controller->setText(entries.join(QStringLiteral(", ")));
    Q_EMIT entryRemoved(entry);
}

void RecipientChips::_openAll() {
    if (!_controller) return;
    QWidget* surface = SnackBarHost::surfaceFor(this);
    const int maxHeight = int((surface ? surface->height() : window()->height()) * 0.7);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("rcp-sheet"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* pad = new QWidget;
    auto* column = new QVBoxLayout(pad);
    column->setContentsMargins(16, 16, 16, 16);
    // Shares the field with the chips that opened it, so a removal in the sheet changes the field
    // and both sets of chips rebuild. It is not compact and therefore lists every entry.
    auto* all = new RecipientChips(_controller, false, pad, true);
    column->addWidget(all);
    column->addStretch(1);
    scroll->setWidget(pad);
    // As tall as the chips need up to 70% of the screen, then it scrolls; removals show at once.
    auto fit = [scroll, all, maxHeight] {
        // Before the sheet is visible its greatest width serves as the estimate; 32 is the left
        // and right margin of 16 each.
        const int w = std::max(200, (scroll->isVisible() ? scroll->width() : BottomSheet::kMaxWidth) - 32);
        // The 34 are the top and bottom margins and 2 to spare. The upper bound is raised to at
        // least 40 because clamp needs its bounds in order, also in a very low window.
        scroll->setFixedHeight(std::clamp(all->heightForWidth(w) + 34, 40, std::max(40, maxHeight)));
        if (ModalOverlay* sheet = ModalOverlay::of(scroll)) sheet->relayout();
    };
    // Connected after the sheet's chips made their own connection, so they have rebuilt by the
    // time fit measures them. With scroll as the context, the connection ends when the sheet's
    // content does.
    connect(_controller, &QLineEdit::textChanged, scroll, fit);
    fit();
    auto sheet = BottomSheet::open(this, scroll);
    Q_UNUSED(sheet);
    // Fitted again from the event loop, when the scroll area can have its real width instead of
    // the estimate.
    QMetaObject::invokeMethod(scroll, fit, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- the suggestions

// The open list of suggestions: at most 380 wide and 240 high, each row the name in bold over
// the e-mail. Painted in one widget; it never takes the focus from the field.
class RecipientOptionList : public QWidget {
  public:
    static constexpr int kRow = 44;
    explicit RecipientOptionList(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("rcp-options"));
        // The field's loss of focus closes the list, so a list that took the focus on a click
        // would be hidden before the choice was read.
        setFocusPolicy(Qt::NoFocus);
        setMouseTracking(true);
        setAutoFillBackground(true);
        setAttribute(Qt::WA_StyledBackground, false);
    }
    void setOptions(QList<ContactEmailOption> options) {
        _options = std::move(options);
        // The first row starts highlighted, so Enter takes it without an arrow key; -1 stands for
        // no row, which choose turns away.
        _current = _options.isEmpty() ? -1 : 0;
        _top = 0;
        update();
    }
    const QList<ContactEmailOption>& options() const { return _options; }
    int current() const { return _current; }
    // Moves the highlight without wrapping round and scrolls just far enough to show it. At a
    // height of 240 there are 240 / 44 = 5 whole rows, so stepping from row 4 to row 5 makes row 1
    // the top one.
    void move(int by) {
        if (_options.isEmpty()) return;
        _current = std::clamp(_current + by, 0, int(_options.size()) - 1);
        const int visible = std::max(1, height() / kRow);
        if (_current < _top) _top = _current;
        if (_current >= _top + visible) _top = _current - visible + 1;
        update();
    }
    std::function<void(int)> onChoose;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QPalette pal = palette();
        p.fillRect(rect(), pal.color(QPalette::Base));
        p.setPen(pal.color(QPalette::Mid));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        QFont bold = font();
        bold.setBold(true);
        const QFontMetrics fmBold(bold), fm(font());
        for (int i = _top; i < int(_options.size()); ++i) {
            // Shifted by 1 to leave the frame uncovered; mousePressEvent takes the same pixel off
            // again.
            const QRect row(1, 1 + (i - _top) * kRow, width() - 2, kRow);
            if (row.top() > height()) break;
            if (i == _current) p.fillRect(row, pal.color(QPalette::Highlight).lighter(180));
            const QRect text = row.adjusted(12, 4, -12, -4);
            p.setPen(pal.color(QPalette::Text));
            p.setFont(bold);
            p.drawText(QRect(text.left(), text.top(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                       fmBold.elidedText(_options[i].name, Qt::ElideRight, text.width()));
            p.setFont(font());
            p.setPen(pal.color(QPalette::PlaceholderText));
            p.drawText(QRect(text.left(), text.center().y(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(_options[i].email, Qt::ElideRight, text.width()));
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        // The reverse of the placing in paintEvent: with row 1 on top, a press at y 50 gives 49 /
        // 44 = 1 and so row 2.
        const int row = _top + int(event->position().y() - 1) / kRow;
        if (row >= 0 && row < int(_options.size()) && onChoose) onChoose(row);
    }
    void wheelEvent(QWheelEvent* event) override { move(event->angleDelta().y() > 0 ? -1 : 1); }

  private:
    QList<ContactEmailOption> _options;
    int _current = -1;
    int _top = 0;
};

ContactsAutocomplete::ContactsAutocomplete(const QString& label, const QString& hint, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rcp-field"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    if (!label.isEmpty()) {
        auto* caption = new QLabel(label, this);
        caption->setObjectName(QStringLiteral("rcp-field-label"));
        column->addWidget(caption);
    }
    _edit = new QLineEdit(this);
    _edit->setObjectName(QStringLiteral("rcp-field-edit"));
    _edit->setPlaceholderText(hint);
    column->addWidget(_edit);
    setFocusProxy(_edit);
    connect(_edit, &QLineEdit::textChanged, this, &ContactsAutocomplete::textChanged);
    // textEdited comes only from the user's typing, so a chosen suggestion or a removed chip,
    // which use setText, does not open the list again. textChanged above passes on both.
    connect(_edit, &QLineEdit::textEdited, this, &ContactsAutocomplete::_suggest);
    _edit->installEventFilter(this);
    // The store is read once when nobody has; suggestions use whatever it holds at each key.
    QMetaObject::invokeMethod(this, [] { rcpEnsureContactsLoaded(); }, Qt::QueuedConnection);
}

// The list is a child of the surface and not of this field, so it has to be deleted here. If the
// surface went first, the pointer is null and the delete does nothing.
ContactsAutocomplete::~ContactsAutocomplete() { delete _list.data(); }

QString ContactsAutocomplete::_currentToken(const QString& text) {
    const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
    return (comma < 0 ? text : text.mid(comma + 1)).trimmed();
}

// A match on the name or organisation offers all e-mails of that contact, otherwise only the
// e-mails that hold the token themselves. An empty token gives nothing, since every text would
// contain it.
QList<ContactEmailOption> ContactsAutocomplete::_options(const QString& token) {
    QList<ContactEmailOption> out;
    const QString t = token.trimmed().toLower();
    if (t.isEmpty()) return out;
    for (const Contact& c : ContactRepository::instance().contacts()) {
        if (c.emails.isEmpty()) continue;
        const QString name = c.effectiveName();
        const bool byPerson = name.toLower().contains(t) || c.organization.toLower().contains(t);
        for (const ContactField& e : c.emails) {
            if (!byPerson && !e.value.toLower().contains(t)) continue;
            out << ContactEmailOption{name, e.value};
            if (out.size() == kMaxOptions) return out;
        }
    }
    return out;
}

// Keeps everything up to the last comma: "ann, bo" with the chosen e-mail E becomes "ann, E, ".
// The separator at the end lets the next typed letter start a new token.
QString ContactsAutocomplete::_replaceLastToken(const QString& text, const QString& email) {
    const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
    if (comma < 0) return email + QStringLiteral(", ");
    return text.left(comma + 1) + QLatin1Char(' ') + email + QStringLiteral(", ");
}

QList<ContactEmailOption> ContactsAutocomplete::shownOptions() const {
    return _list && _list->isVisible() ? _list->options() : QList<ContactEmailOption>();
}

QWidget* ContactsAutocomplete::optionList() const { return _list && _list->isVisible() ? _list.data() : nullptr; }

void ContactsAutocomplete::_suggest() {
    const QList<ContactEmailOption> options = _options(_currentToken(_edit->text()));
    if (options.isEmpty()) return _closeList();
    if (!_list) {
        // On the surface of the field's screen: inside a floating compose that is its window,
        // above which the main window's own children never come.
        QWidget* surface = SnackBarHost::surfaceFor(this);
        _list = new RecipientOptionList(surface ? surface : window());
        _list->onChoose = [this](int row) { choose(row); };
    }
    _list->setOptions(options);
    _placeList();
    _list->show();
    _list->raise();
}

void ContactsAutocomplete::_placeList() {
    if (!_list) return;
    QWidget* host = _list->parentWidget();
    const int rows = int(_list->options().size());
    // As wide as the field, within 200 to 380. Three rows take 3 * 44 + 2 = 134 in height; six
    // would take 266 and are cut to 240, the rest being reached by scrolling.
    const int w = std::min(kListWidth, std::max(200, _edit->width()));
    const int h = std::min(kListHeight, rows * RecipientOptionList::kRow + 2);
    QPoint at = _edit->mapTo(host, QPoint(0, _edit->height()));
    // Opens above the field when there is no room below it.
    if (at.y() + h > host->height() && at.y() - _edit->height() - h >= 0) at.ry() -= _edit->height() + h;
    // The inner max keeps the bounds of clamp in order when the host is narrower than the list.
    at.setX(std::clamp(at.x(), 0, std::max(0, host->width() - w)));
    _list->setGeometry(QRect(at, QSize(w, h)));
}

void ContactsAutocomplete::_closeList() {
    // Hidden and kept for the next key, which also matters because a click reaches this from
    // inside the list's own mouse handler.
    if (_list) _list->hide();
}

void ContactsAutocomplete::choose(int row) {
    // Copied before the list closes, because shownOptions gives nothing once it is hidden.
    const QList<ContactEmailOption> options = shownOptions();
    if (row < 0 || row >= options.size()) return;
    _closeList();
    _edit->setText(_replaceLastToken(_edit->text(), options[row].email));
    _edit->setCursorPosition(int(_edit->text().size()));
    _edit->setFocus(Qt::OtherFocusReason);
}

bool ContactsAutocomplete::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _edit) {
        // Keys are taken only while the list is open. Returning true keeps them from the field, so
        // Enter picks a row and Escape closes just the list.
        if (event->type() == QEvent::KeyPress && _list && _list->isVisible()) {
            auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
            case Qt::Key_Down: _list->move(1); return true;
            case Qt::Key_Up: _list->move(-1); return true;
            case Qt::Key_Return:
            case Qt::Key_Enter: choose(_list->current()); return true;
            case Qt::Key_Escape: _closeList(); return true;
            default: break;
            }
        } else if (event->type() == QEvent::FocusOut) {
            _closeList();
        } else if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
            // The list lies outside the field's own layout, so it has to be moved along by hand.
            _placeList();
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zelvora
