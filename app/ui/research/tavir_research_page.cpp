#include "ui/research/tavir_research_page.h"

#include "services/research/research_db_hub.h"
#include "services/settings/l10n_service.h"
#include "ui/common/flow_layout.h"
#include "ui/common/plain_screen_page.h"
#include "ui/icons/icon_painter.h"
#include "ui/study/mr_widgets.h"
#include "ui/study/my_research_tree.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

TavirResearchPage::TavirResearchPage(std::function<void()> onExit, QWidget* parent) : QWidget(parent), _onExit(std::move(onExit)) {
    setObjectName(QStringLiteral("tavirResearchPage"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    connect(&MyResearchGo::instance(), &MyResearchGo::tickChanged, this, &TavirResearchPage::_goMyResearch);
    connect(&ResearchDbHub::instance(), &ResearchDbHub::changed, this, &TavirResearchPage::rebuild);
    rebuild();
}

TavirResearchPage::~TavirResearchPage() = default;

QCoro::Task<> TavirResearchPage::push(QWidget* from) {
    co_await PlainScreenPage::pushTitled(from, QStringLiteral("tavirResearchHost"), L10nService::instance().tE(QStringLiteral("Deep Research")),
                                         [](std::function<void()> close) { return new TavirResearchPage(std::move(close)); });
}

void TavirResearchPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!_firstFrame) return;
    _firstFrame = false;
    // A request made before the page existed turns it to My Research after its first frame.
    if (MyResearchGo::instance().pending()) {
        QPointer<TavirResearchPage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->_goMyResearch();
        });
    }
}

void TavirResearchPage::_goMyResearch() {
    if (!MyResearchGo::instance().pending() || !isVisible()) return;
    RsViewState& v = rsView();
    v.myResearch = true;
    v.mindYear.reset();
    v.mindEra.reset();
    if (v.mode == QLatin1String("orbit")) v.mode = QStringLiteral("board");
    rebuild();
}

void TavirResearchPage::rebuild() {
    if (_header) {
        _column->removeWidget(_header);
        _header->hide();
        _header->deleteLater();
    }
    _buildHeader();
    _buildBody();
}

void TavirResearchPage::_buildHeader() {
    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("rsHeader"));
    _header->setAttribute(Qt::WA_StyledBackground);
    _header->setStyleSheet(QStringLiteral("#rsHeader{background:#F1F5FC;border-bottom:1px solid #D5E0F2}"));
    auto* row = new QHBoxLayout(_header);
    row->setContentsMargins(6, 6, 10, 6);
    row->setSpacing(8);
    auto* exit = new QToolButton(_header);
    exit->setObjectName(QStringLiteral("rsExit"));
    exit->setAutoRaise(true);
    exit->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), QColor(0x263238), 20));
    exit->setToolTip(L10nService::instance().tr(QStringLiteral("homePlainBack")));
    connect(exit, &QToolButton::clicked, this, [this] {
        if (_onExit) _onExit();
    });
    row->addWidget(exit, 0, Qt::AlignTop);

    RsViewState& v = rsView();
    ResearchDbHub& hub = ResearchDbHub::instance();
    const bool hubOn = !hub.attached().isEmpty() && hub.linked();
    auto* flowHost = new QWidget(_header);
    auto* flow = new FlowLayout(flowHost, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    QPointer<TavirResearchPage> self(this);
    if (hubOn) {
        MrBarButtonOptions o;
        o.key = QStringLiteral("rsMyResearch");
        o.color = v.myResearch ? QColor(0x37474F) : QColor(0x4A148C);
        QPushButton* button = mrBarButton(v.myResearch ? QStringLiteral("tune") : QStringLiteral("bolt"),
                                          v.myResearch ? mrText(QStringLiteral("메뉴"), QStringLiteral("Menu"))
                                                       : mrText(QStringLiteral("나의 리서치"), QStringLiteral("My Research")),
                                          [self] {
                                              if (!self) return;
                                              rsView().myResearch = !rsView().myResearch;
                                              // Rebuilding from the button's own click: after it returns.
                                              QTimer::singleShot(0, self, [self] {
                                                  if (self) self->rebuild();
                                              });
                                          },
                                          o, flowHost);
        button->setToolTip(mrText(QStringLiteral("나의 리서치 — 마인드맵·1844 궤도로 직접 찾아보기"),
                                  QStringLiteral("My Research — explore with the mind map or the 1844 orbit")));
        flow->addWidget(button);
    }
    if (hubOn && v.myResearch) {
        // The preset face: the mind-map and orbit shortcuts come with their own screens.
        const auto changed = [self] {
            RsViewState& s = rsView();
            s.mindYear.reset();
            s.mindEra.reset();
            if (s.mode == QLatin1String("orbit")) s.mode = QStringLiteral("board");
            if (self)
                QTimer::singleShot(0, self, [self] {
                    if (self) self->rebuild();
                });
        };
        for (QWidget* w : myResearchChips(flowHost, changed))
            flow->addWidget(w);
        // The chips follow the store (a chip chosen, a title added or deleted from the tree).
        connect(&MyResearchStore::instance(), &MyResearchStore::changed, flowHost, [self] {
            if (self)
                QTimer::singleShot(0, self, [self] {
                    if (self) self->rebuild();
                });
        }, Qt::SingleShotConnection);
    } else {
        auto* title = new QLabel(mrText(QStringLiteral("리서치 보드"), QStringLiteral("Research board")), flowHost);
        title->setObjectName(QStringLiteral("rsTitle"));
        QFont f = title->font();
        f.setBold(true);
        f.setPixelSize(16);
        title->setFont(f);
        title->setMinimumHeight(34);
        flow->addWidget(title);
    }
    row->addWidget(flowHost, 1);
    _column->insertWidget(0, _header);
}

void TavirResearchPage::_buildBody() {
    RsViewState& v = rsView();
    const bool hubOn = !ResearchDbHub::instance().attached().isEmpty() && ResearchDbHub::instance().linked();
    const bool showTree = hubOn && v.myResearch && !v.mindYear && !v.mindEra && v.mode != QLatin1String("orbit");
    if (showTree && _tree) return;
    if (_body) {
        _column->removeWidget(_body);
        _body->hide();
        _body->deleteLater();
        _body = nullptr;
        _tree = nullptr;
    }
    if (showTree) {
        QPointer<TavirResearchPage> self(this);
        _tree = new MyResearchTree([self] { return self ? self->_mrCards() : QList<MrCard>(); }, this);
        _body = _tree;
    } else {
        auto* note = new QLabel(L10nService::instance().tr(QStringLiteral("homePlainNotYet")), this);
        note->setObjectName(QStringLiteral("rsNotYet"));
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        note->setContentsMargins(24, 24, 24, 24);
        _body = note;
    }
    _column->addWidget(_body, 1);
}

} // namespace zelvora
