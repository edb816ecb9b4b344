#include "ui/pilgrimage/place_cover_viewer_screen.h"

#include "services/records/pilgrimage_store.h"
#include "ui/desk/desk_navigator.h"
#include "ui/home/edge_swipe_back.h"
#include "ui/icons/icon_painter.h"
#include "ui/pilgrimage/pilgrimage_text.h"
#include "ui/pilgrimage/place_photo.h"
#include "ui/pilgrimage/stamp.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

QToolButton* pilChevron(QWidget* parent, bool left, int size) {
    auto* b = new QToolButton(parent);
    b->setObjectName(left ? QStringLiteral("viewerPrev") : QStringLiteral("viewerNext"));
    b->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    QColor c(Qt::white);
    c.setAlphaF(0.7f);
    b->setIcon(IconPainter::icon(IconFamily::line, left ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"), c, size));
    b->setIconSize(QSize(size, size));
    b->setFixedSize(size + 12, size + 12);
    return b;
}

QList<PlaceCoverViewerScreen::ViewerItem> PlaceCoverViewerScreen::itemsFor(const HolyPlace& place, const QList<HolyPlace>& order,
                                                                           QStringList* names, int* start) {
    const PilgrimageStore& store = PilgrimageStore::instance();
    const bool inOrder = std::any_of(order.begin(), order.end(), [&](const HolyPlace& h) { return h.id == place.id; });
    const QList<HolyPlace> places = inOrder ? order : QList<HolyPlace>{place};
    QList<ViewerItem> items;
    for (const HolyPlace& p : places) {
        if (p.id == place.id && start) *start = int(items.size());
        const QString name = _journalKo() ? p.nameKo : p.nameEn;
        const qsizetype before = items.size();
        ViewerItem cover;
        const std::optional<QString> file = p.cover.isEmpty() ? std::nullopt : store.fileIn(p.cover);
        if (file && QFileInfo(*file).isFile())
            cover.image = {*file, false};
        else
            cover.image = {p.photoAsset(), true};
        cover.caption = _t("표지", "Cover");
        items << cover;
        for (const JEntry& e : _placePhotos(p.id)) {
            QString caption = _stampText(e.time);
            if (!e.text.isEmpty()) caption += QStringLiteral(" \u00B7 ") + e.text;
            items << ViewerItem{{*store.fileIn(*e.file), false}, caption};
        }
        if (names)
            for (qsizetype i = before; i < items.size(); ++i) *names << name;
    }
    return items;
}

PlaceCoverViewerScreen::PlaceCoverViewerScreen(HolyPlace place, QList<HolyPlace> order, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("placeCoverViewer"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    int start = 0;
    _list = itemsFor(place, order, &_nameList, &start);
    QList<PilPhotoPager::Item> images;
    for (const ViewerItem& i : _list) images << i.image;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    _bar = new PilDarkBar(this);
    col->addWidget(_bar);
    _pager = new PilPhotoPager(images, start, true, this);
    col->addWidget(_pager, 1);
    _caption = pilCaptionStrip(_pager);
    _prev = pilChevron(_pager, true, 44);
    _next = pilChevron(_pager, false, 44);
    connect(_prev, &QToolButton::clicked, this, [this] { _go(-1); });
    connect(_next, &QToolButton::clicked, this, [this] { _go(1); });
    connect(_pager, &PilPhotoPager::pageChanged, this, [this] { _refresh(); });
    _refresh();
}

QWidget* PlaceCoverViewerScreen::page(HolyPlace place, QList<HolyPlace> order) {
    auto* screen = new PlaceCoverViewerScreen(std::move(place), std::move(order));
    EdgeSwipeBackOptions options;
    options.edgeWidth = 28;
    options.minDistance = 80;
    return new EdgeSwipeBack(screen, options);
}

QString PlaceCoverViewerScreen::title() const {
    return _bar->title();
}

QString PlaceCoverViewerScreen::caption() const {
    return _caption->isHidden() ? QString() : _caption->text();
}

void PlaceCoverViewerScreen::_refresh() {
    const int i = _pager->current();
    const int n = int(_list.size());
    _bar->setTitle(n == 0 ? QString() : _nameList.value(i) + QStringLiteral(" \u00B7 %1 / %2").arg(i + 1).arg(n));
    const QString cap = n == 0 ? QString() : _list[i].caption;
    _caption->setText(cap);
    _caption->setVisible(!cap.isEmpty());
    _prev->setVisible(i >= 1);
    _next->setVisible(i < n - 1);
    resizeEvent(nullptr);
}

void PlaceCoverViewerScreen::_go(int step) {
    const int to = _pager->current() + step;
    if (to < 0 || to >= int(_list.size())) return;
    _pager->animateTo(to);
}

void PlaceCoverViewerScreen::keyPressEvent(QKeyEvent* e) {
    // A held key steps once: its repeats pass.
    if (e->isAutoRepeat()) return QWidget::keyPressEvent(e);
    switch (e->key()) {
    case Qt::Key_Right:
        _go(1);
        break;
    case Qt::Key_Left:
        _go(-1);
        break;
    case Qt::Key_Escape:
        if (DeskNavigator* nav = DeskNavigator::of(this)) (void)nav->maybePop();
        break;
    default:
        return QWidget::keyPressEvent(e);
    }
    e->accept();
}

void PlaceCoverViewerScreen::resizeEvent(QResizeEvent* e) {
    if (e) QWidget::resizeEvent(e);
    const QSize s = _pager->size();
    _prev->move(4, (s.height() - _prev->height()) / 2);
    _next->move(s.width() - 4 - _next->width(), (s.height() - _next->height()) / 2);
    const int h = _caption->heightForWidth(s.width());
    _caption->setGeometry(0, s.height() - h, s.width(), h);
    _caption->raise();
}

void PlaceCoverViewerScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    setFocus();
    resizeEvent(nullptr);
}

} // namespace zelvora
