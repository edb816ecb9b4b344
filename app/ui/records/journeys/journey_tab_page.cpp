/*
 * Shows a waiting panel with a back button while the journeys load, then puts the journey's screen
 * in its place. The constructor builds the panel and starts _load(), which looks the journey up by
 * id. When it is not found, the panel stays and its line says so, leaving the back button usable.
 * Both outcomes emit settled(); a tab closed in the meantime emits nothing.
 */
#include "ui/records/journeys/journey_tab_page.h"

#include "ui/common/still_shown_guard.h"
#include "ui/desk/desk_navigator.h"
#include "ui/pilgrimage/pilgrimage_text.h"
#include "ui/records/journeys/journey_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

JourneyTabPage::JourneyTabPage(QString journeyId, int stopIndex, QWidget* parent)
    : QWidget(parent), _journeyId(std::move(journeyId)), _stopIndex(stopIndex) {
    setObjectName(QStringLiteral("journeyTabPage"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#journeyTabPage{background:#FAF8F4;}"));
    setFocusPolicy(Qt::StrongFocus);
    _col = new QVBoxLayout(this);
    _col->setContentsMargins(0, 0, 0, 0);
    _waiting = new QWidget(this);
    auto* wcol = new QVBoxLayout(_waiting);
    auto* bar = new QHBoxLayout;
    auto* back = new QToolButton(_waiting);
    back->setObjectName(QStringLiteral("journeyTabBack"));
    back->setText(QStringLiteral("‹"));
    back->setToolTip(_t("뒤로", "Back"));
    connect(back, &QToolButton::clicked, this, [this] { _leave(); });
    bar->addWidget(back);
    bar->addStretch(1);
    wcol->addLayout(bar);
    _line = pilLabel(_t("여정을 불러오는 중…", "Loading the journey…"), _waiting, 1.0, false, QColor::fromRgb(0x6B8590), true);
    _line->setObjectName(QStringLiteral("journeyTabLine"));
    _line->setAlignment(Qt::AlignCenter);
    wcol->addWidget(_line, 1);
    // The task starts running inside the call below, so _col, _waiting and _line have to be set by
    // then.
    _col->addWidget(_waiting);
    (void)_load();
}

QCoro::Task<> JourneyTabPage::_load() {
    // The page can be deleted during the wait, so everything after it goes through this pointer.
    QPointer<JourneyTabPage> self(this);
    const JourneyDataList all = co_await JourneyData::cached();
    // The tab may have closed while the journeys loaded.
    if (!self || StillShownGuard::isClosed(self)) co_return;
    const JourneyData* found = nullptr;
    if (all)
        for (const JourneyData& j : *all)
            if (j.id() == self->_journeyId) {
                // Points into the loaded list, which the local all keeps for the rest of the
                // function.
                found = &j;
                break;
            }
    if (!found) {
        self->_missing = true;
        self->_line->setText(_t("이 여정을 찾을 수 없습니다", "This journey is not there"));
        Q_EMIT self->settled();
        co_return;
    }
    const int last = int(found->stops().size()) - 1;
    // With five stops, index 9 becomes 4 and -2 becomes 0. An empty journey is handled apart, as
    // clamp needs an upper bound not below the lower.
    const int stop = last < 0 ? 0 : std::clamp(self->_stopIndex, 0, last);
    QWidget* page = JourneyScreen::page(*found, stop);
    self->_screen = page->findChild<JourneyScreen*>();
    self->_waiting->hide();
    // _line is a child of this panel and goes with it, so it must not be used from here on.
    self->_waiting->deleteLater();
    self->_waiting = nullptr;
    self->_col->addWidget(page);
    // Focus moves on only if this page holds it, so it is not taken from another widget.
    if (self->hasFocus() && self->_screen) self->_screen->setFocus();
    Q_EMIT self->settled();
}

void JourneyTabPage::_leave() {
    if (DeskNavigator* nav = DeskNavigator::of(this)) (void)nav->maybePop();
}

void JourneyTabPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        _leave();
        // Accepting stops the key from travelling on to the parent widgets.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zelvora
