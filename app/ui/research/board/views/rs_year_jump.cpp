/*
 * Lets the user jump the research page to a year: one button opens a popup list of years, another
 * goes back to 1844. Years are read out of the free text of the stored events, sorted, and always
 * joined by 1844, which is also the fallback when the current anchor is not in the list. The popup
 * reports through a single closed signal, and the coroutine that opened it then reads the choice,
 * stores it as the anchor year and rebuilds the page. The anchor is applied only after that
 * rebuild, from a zero-delay timer, so the year must be set before the rebuild is requested.
 */
#include "ui/research/board/views/rs_year_jump.h"

#include "services/research/board/research_store.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/board/cards/rs_marks.h"
#include "ui/research/board/page/research_page_state.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

// The button style sheets below repeat this colour as #4A148C and rgba(74,20,140), so a change
// here has to be made there too.
constexpr QRgb kYjAccent = 0xFF4A148C;
constexpr QRgb kYjGold = 0xFFB07A2A;


bool rsYjKo() {
    return L10nService::instance().uiLanguage() == QLatin1String("ko");
}

QString rsYjText(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

} // namespace

// Takes the first run of digits, with a minus directly before it read as a sign: "1844-1850" gives
// 1844, "-457" gives -457, and a text without digits gives none.
std::optional<int> rsYjFirstInt(const QString& text) {
    static const QRegularExpression re(QStringLiteral("-?\\d+"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const qlonglong v = m.captured(0).toLongLong(&ok);
    // A run of digits no year could be: offered as nothing rather than wrapped round.
    if (!ok || v > 999999 || v < -999999) return std::nullopt;
    // The range check above makes this narrowing lossless.
    return int(v);
}

// Adding 1844 means the result is never empty. The sort has to come before unique, which drops
// only neighbouring duplicates: {1900, 1844, -457} becomes {-457, 1844, 1900}.
QList<int> rsYjSorted(const QList<int>& years) {
    QList<int> out = years;
    out.append(1844);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Negative years are shown without their sign, so -457 reads "457 BC" in English; zero and above
// are plain numbers.
QString rsYjLabel(int year) {
    if (year >= 0) return QString::number(year);
    const int abs = -year;
    if (rsYjKo()) return QStringLiteral("기원전 ") + QString::number(abs);
    return L10nService::instance().tF(QStringLiteral("{0} BC"), {abs});
}

// Scroll position that leaves two rows visible above the wanted one: index 5 scrolls by three
// rows, while indexes 0 to 2 stay at the top.
int rsYjOffset(int index) {
    return std::max(0, RsYearPicker::kRowH * index - 2 * RsYearPicker::kRowH);
}

// --- picker ---------------------------------------------------------------------------------

RsYearPicker::RsYearPicker(const QList<int>& years, int current, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), _years(years), _current(current) {
    setObjectName(QStringLiteral("rsYjPicker"));
    // Closing also destroys the picker, so whoever waits for it has to hold it through a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kW, kH);
    setStyleSheet(QStringLiteral("#rsYjPicker{background:palette(base);border:1px solid #C9CED6;border-radius:12px}"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("rsYjField"));
    _field->setPlaceholderText(rsYjText("rsYjTypeHint"));
    _field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _field->addAction(rsFirstIcon({QStringLiteral("edit_calendar"), QStringLiteral("calendar_month"), QStringLiteral("event")},
                               QColor(0x607D8B), 16),
                      QLineEdit::LeadingPosition);
    connect(_field, &QLineEdit::returnPressed, this, &RsYearPicker::_enter);
    column->addWidget(_field);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color:#D5DCE4"));
    column->addWidget(line);
    _list = new QListWidget(this);
    _list->setObjectName(QStringLiteral("rsYjList"));
    _list->setUniformItemSizes(true);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setFrameShape(QFrame::NoFrame);
    for (int y : _years) {
        auto* item = new QListWidgetItem(rsYjLabel(y), _list);
        // The number is kept beside the label because the label is localised and drops the minus;
        // a click reads this value back.
        item->setData(Qt::UserRole, y);
        item->setSizeHint(QSize(kW - 20, kRowH));
        // When the current year is 1844 its row gets both marks, the gold text and the tinted
        // background.
        if (y == 1844 || y == _current) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
        if (y == 1844) item->setForeground(QColor::fromRgba(kYjGold));
        if (y == _current) item->setBackground(QColor::fromRgba(0x22B07A2A));
    }
    connect(_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose(item->data(Qt::UserRole).toInt()); });
    column->addWidget(_list, 1);
}

void RsYearPicker::openAt(QPoint pos) {
    const QScreen* screen = QApplication::screenAt(pos);
    if (!screen) screen = QApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    // Keeps 8 pixels free at the left and reserves 210 at the right: on a screen 1920 wide
    // starting at 0, x stays within 8 to 1710. The inner max keeps the upper bound from falling
    // below the lower one, which std::clamp requires.
    const int x = std::clamp(pos.x(), area.left() + 8, std::max(area.left() + 8, area.left() + area.width() - 210));
    const int y = std::clamp(pos.y(), area.top() + 8, std::max(area.top() + 8, area.top() + area.height() - 430));
    move(x, y);
    show();
    _field->setFocus();
}

void RsYearPicker::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A current year that is not in the list gives -1 from indexOf, which is raised to the first
    // row.
    const int index = std::max(0, int(_years.indexOf(_current)));
    // The list lays its rows out on first show: scroll once they have their heights.
    _list->doItemsLayout();
    _list->verticalScrollBar()->setValue(rsYjOffset(index));
}

// Every way of dismissing the popup hides it, so the signal is sent from here; the flag keeps it
// to one emission.
void RsYearPicker::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (_done) return;
    _done = true;
    Q_EMIT closed();
}

void RsYearPicker::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        choose(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(e);
}

// A typed year need not be in the list. Text without a usable number leaves the picker open.
void RsYearPicker::_enter() {
    const std::optional<int> year = rsYjFirstInt(_field->text());
    if (year) choose(*year);
}

void RsYearPicker::choose(std::optional<int> year) {
    if (_done) return;
    // Must be stored before close(): closing hides the widget, hideEvent emits closed, and the
    // waiting coroutine then reads the choice.
    _choice = year;
    close();
}

// --- page state -------------------------------------------------------------------------------

QList<int> TavirResearchPageState::_yjYears() const {
    QList<int> years;
    // Events whose year text holds no number are left out, and a span counts by its first number
    // only.
    for (const auto& e : *researchStore().events)
        if (const std::optional<int> y = rsYjFirstInt(e->year)) years.append(*y);
    return rsYjSorted(years);
}

// Opens the picker below the given anchor, or below the year button when there is none, and waits
// for the answer. The parameters are taken by value so that they live in the coroutine frame
// across the wait.
QCoro::Task<> TavirResearchPageState::_pickYear(QPointer<QWidget> anchor, std::optional<QList<int>> only) {
    QPointer<TavirResearchPageState> self(this);
    if (!mounted()) co_return;
    QWidget* at = anchor ? anchor.data() : _yearJumpKey.data();
    QPoint pos(200, 120);
    if (at && at->isVisible() && at->width() > 0) pos = at->mapToGlobal(QPoint(0, at->height() + 4));
    const QList<int> years = only ? rsYjSorted(*only) : _yjYears();
    // rsYjSorted guarantees that 1844 is in the list, so the fallback always has a row to
    // highlight.
    const int current = years.contains(_anchorYear) ? _anchorYear : 1844;
    QPointer<RsYearPicker> picker = new RsYearPicker(years, current, _page);
    picker->openAt(pos);
    // A wait that also ends when the picker goes, so the coroutine never hangs with its frame.
    SignalWait closed;
    closed.endOn(picker.data(), &RsYearPicker::closed);
    co_await closed;
    // A picker already destroyed counts as dismissed without a choice.
    const std::optional<int> year = picker ? picker->choice() : std::nullopt;
    // The page state may have gone or been unmounted during the wait, so from here on members are
    // reached only through the checked pointer.
    if (!year || !self || !self->mounted()) co_return;
    self->_anchorYear = *year;
    self->_yearJumpCtl()->setText(QString::number(*year));
    self->_goAnchor();
}

// Callers set _anchorYear first, since the rebuild and the later _applyAnchor both follow it.
void TavirResearchPageState::_goAnchor() {
    rebuild();
    // After the rebuilt frame: the views have placed their markers for the new year.
    QPointer<TavirResearchPageState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->_applyAnchor();
    });
}

void TavirResearchPageState::_centerAnchor() {
    _anchorYear = 1844;
    // An empty text makes the rebuilt year button show its general label instead of a picked year.
    _yearJumpCtl()->setText({});
    _goAnchor();
}

// --- header buttons ---------------------------------------------------------------------------

QWidget* rsYearJumpBox(TavirResearchPageState* state, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("rsYjButton"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(rsFirstIcon({QStringLiteral("calendar_month"), QStringLiteral("event"), QStringLiteral("calendar_today")},
                             QColor::fromRgba(kYjAccent), 14));
    // Read once while the button is built, so a new choice appears when the page makes the button
    // again.
    const QString picked = state->_yearJumpCtl()->text();
    button->setText((picked.isEmpty() ? rsYjText("rsYjGoToYear") : picked) + QStringLiteral("  ▾"));
    button->setFixedHeight(28);
    button->setStyleSheet(QStringLiteral("QToolButton#rsYjButton{border:1px solid #B9A6D3;border-radius:14px;padding:0 10px;"
                                         "color:#4A148C;font-size:11px}"));
    // Remembered so that _pickYear, called here without an anchor, can place the popup under this
    // button.
    state->_yearJumpKey = button;
    QPointer<TavirResearchPageState> s(state);
    QObject::connect(button, &QToolButton::clicked, button, [s] {
        // The task is dropped on purpose: the coroutine has already started and carries on by
        // itself after its wait.
        if (s) (void)s->_pickYear();
    });
    return button;
}

QWidget* rsAnchorBtn(TavirResearchPageState* state, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("rsYjCenter"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(rsFirstIcon({QStringLiteral("gps_fixed"), QStringLiteral("explore")},
                             QColor::fromRgba(kYjAccent), 14));
    button->setText(rsYjText("rsYjCenter1844"));
    button->setFixedHeight(28);
    button->setStyleSheet(QStringLiteral("QToolButton#rsYjCenter{background:rgba(74,20,140,0.10);border:none;border-radius:14px;"
                                         "padding:0 10px;color:#4A148C;font-size:11px;font-weight:bold}"));
    QPointer<TavirResearchPageState> s(state);
    QObject::connect(button, &QToolButton::clicked, button, [s] {
        // The button goes with the rebuild it starts: leave its click first.
        if (s)
            QTimer::singleShot(0, s, [s] {
                if (s) s->_centerAnchor();
            });
    });
    return button;
}

} // namespace zelvora
