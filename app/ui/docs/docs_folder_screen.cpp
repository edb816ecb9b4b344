#include "ui/docs/docs_folder_screen.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "platform/standard_folders.h"
#include "services/library/media_file_kinds.h"
#include "services/packages/wqm_box_service.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/docs_sync.h"
#include "ui/agenda/agenda_ask_dialog.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/gestures/page_pop_guard.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"
#include "ui/common/text/elided_label.h"
#include "ui/docs/photo_pager.h"
#include "ui/desk/desk_navigator.h"
#include "ui/home/edge_swipe_back.h"
#include "ui/icons/icon_painter.h"
#include "ui/pdf/pdf_first_page_thumb.h"
#include "ui/pdf/pdf_floating_viewer.h"
#include "ui/preview/mobile_doc_page.h"
#include "ui/shell/wqm_share.h"
#include "ui/theme/palette.h"
#include "ui/writing/local_image.h"
#include "util/when_finished.h"

#include <QAbstractListModel>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

namespace zelvora {

namespace {

L10nService& docsL10n() { return L10nService::instance(); }
QString docsTr(const char* key) { return docsL10n().tr(QString::fromLatin1(key)); }
QString docsN(const char* key, int n) { return docsL10n().t(QString::fromLatin1(key), {{QStringLiteral("n"), n}}); }

FileDialogPlugin* docsDialogs() {
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return registered;
    static QtFileDialogPlugin fallback;
    return &fallback;
}

constexpr int kDocsListFileHeight = 104;
constexpr int kDocsListFolderHeight = 60;
constexpr int kDocsCoverWidth = 360;

QToolButton* docsIconButton(QWidget* parent, const QString& objectName, const QIcon& icon, const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setAutoRaise(true);
    b->setIcon(icon);
    b->setIconSize(QSize(22, 22));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setCursor(Qt::PointingHandCursor);
    // A click leaves the focus on the screen, where Esc goes back.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

QIcon docsGlyph(const char* name, const QColor& colour = palette::kLibraryInk) {
    return IconPainter::icon(IconFamily::glyph, QString::fromLatin1(name), colour, 22);
}

// The few header icons the shared families do not draw.
enum class DocsDrawn { share, camera, selectAll, checkedBox, photos, close };

QIcon docsDrawn(DocsDrawn kind, const QColor& colour = palette::kLibraryInk) {
    QIcon icon;
    for (const qreal dpr : {1.0, 2.0}) {
        QPixmap pm(QSize(22, 22) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        switch (kind) {
        case DocsDrawn::share:
            p.drawLine(QPointF(11, 3), QPointF(11, 14));
            p.drawPolyline(QPolygonF({QPointF(7, 7), QPointF(11, 3), QPointF(15, 7)}));
            p.drawPolyline(QPolygonF({QPointF(6, 10), QPointF(4, 10), QPointF(4, 19), QPointF(18, 19), QPointF(18, 10), QPointF(16, 10)}));
            break;
        case DocsDrawn::camera:
            p.drawRoundedRect(QRectF(3, 7, 16, 11), 2, 2);
            p.drawPolyline(QPolygonF({QPointF(7, 7), QPointF(8.5, 4.5), QPointF(13.5, 4.5), QPointF(15, 7)}));
            p.drawEllipse(QPointF(11, 12.5), 3, 3);
            break;
        case DocsDrawn::selectAll: {
            QPen dashed = p.pen();
            dashed.setDashPattern({1.5, 1.5});
            p.setPen(dashed);
            p.drawRect(QRectF(3, 3, 16, 16));
            p.setPen(QPen(colour, 1.8));
            p.drawRect(QRectF(7, 7, 8, 8));
            break;
        }
        case DocsDrawn::checkedBox:
            p.setBrush(colour);
            p.drawRoundedRect(QRectF(4, 4, 14, 14), 2, 2);
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(7.5, 11), QPointF(10, 13.5), QPointF(14.5, 8.5)}));
            break;
        case DocsDrawn::photos:
            p.drawRoundedRect(QRectF(3, 4, 16, 14), 2, 2);
            p.drawPolyline(QPolygonF({QPointF(4, 16), QPointF(9, 10), QPointF(12, 13), QPointF(14, 11), QPointF(18, 15)}));
            p.drawEllipse(QPointF(14.5, 8), 1.4, 1.4);
            break;
        case DocsDrawn::close:
            p.drawLine(QPointF(6, 6), QPointF(16, 16));
            p.drawLine(QPointF(16, 6), QPointF(6, 16));
            break;
        }
        icon.addPixmap(pm);
    }
    return icon;
}

void docsPaintBroken(QPainter& p, const QRectF& box, int px) {
    const QRectF r(box.center().x() - px / 2.0, box.center().y() - px / 2.0, px, px);
    p.setPen(QPen(palette::kCoolGrey500, px / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(px * 0.12, px * 0.12, -px * 0.12, -px * 0.12));
    p.drawPolyline(QPolygonF({QPointF(r.left() + px * 0.12, r.center().y()), QPointF(r.left() + px * 0.35, r.center().y() - px * 0.15),
                              QPointF(r.center().x(), r.center().y() + px * 0.1), QPointF(r.right() - px * 0.3, r.center().y() - px * 0.12),
                              QPointF(r.right() - px * 0.12, r.center().y())}));
}

} // namespace

// ---- model and painting ---------------------------------------------------------------------------

// Rows of the view; the delegate paints them from the state's entries.
class DocsEntryModel : public QAbstractListModel {
  public:
    explicit DocsEntryModel(DocsFolderScreenState* state) : QAbstractListModel(state), _state(state) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(_state->folders().size() + _state->files().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const DocsEntry* e = _state->entryAt(index.row());
        if (!e) return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return e->name;
        if (role == Qt::UserRole) return e->path;
        return {};
    }
    void reset() {
        beginResetModel();
        endResetModel();
    }
    void touch(int row) {
        if (row >= 0 && row < rowCount()) Q_EMIT dataChanged(index(row), index(row));
    }

  private:
    DocsFolderScreenState* _state;
};

namespace {

QString docsElideLines(const QString& text, const QFontMetricsF& fm, qreal width, int lines) {
    QStringList out;
    QString rest = text;
    for (int i = 0; i < lines && !rest.isEmpty(); ++i) {
        if (i == lines - 1) {
            out << fm.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        int n = rest.size();
        while (n > 1 && fm.horizontalAdvance(rest.left(n)) > width) --n;
        out << rest.left(n);
        rest = rest.mid(n);
    }
    return out.join(QLatin1Char('\n'));
}

void docsPaintName(QPainter& p, const QRectF& box, const QString& name, int lines, bool bold) {
    QFont f = p.font();
    f.setPixelSize(13);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(palette::kLibraryInk);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop, docsElideLines(name, QFontMetricsF(f), box.width(), lines));
}

void docsPaintChevron(QPainter& p, const QPointF& at) {
    p.setPen(QPen(palette::kCoolGrey500, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({at + QPointF(-3, -6), at + QPointF(3, 0), at + QPointF(-3, 6)}));
}

class DocsEntryDelegate : public QStyledItemDelegate {
  public:
    DocsEntryDelegate(DocsFolderScreenState* state) : QStyledItemDelegate(state), _state(state) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const DocsEntry* e = _state->entryAt(index.row());
        if (DocsFolderScreenState::_gridMode()) return _state->view()->gridSize();
        const int w = option.rect.width() > 0 ? option.rect.width() : _state->view()->viewport()->width();
        return QSize(w, e && e->isDir ? kDocsListFolderHeight : kDocsListFileHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const DocsEntry* e = _state->entryAt(index.row());
        if (!e) return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (DocsFolderScreenState::_gridMode())
            e->isDir ? _state->_folderTile(*p, QRectF(option.rect).adjusted(6, 7, -6, -7), *e)
                     : _state->_fileTile(*p, QRectF(option.rect).adjusted(6, 7, -6, -7), *e);
        else
            paintCard(*p, QRectF(option.rect).adjusted(12, 4, -12, -4), *e);
        p->restore();
    }

    void paintCard(QPainter& p, const QRectF& r, const DocsEntry& e) const {
        p.setPen(QPen(palette::kCoolGrey200, 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(r, 10, 10);
        qreal x = r.left() + 12;
        const bool sel = _state->selMode();
        if (e.isDir) {
            if (sel) {
                _state->_selBadge(p, QRectF(x, r.center().y() - 12, 24, 24), e.path);
            } else {
                const QPixmap pm = IconPainter::pixmap(IconFamily::glyph, QStringLiteral("folder"), QColor(0xE0, 0xA1, 0x2B), 26);
                p.drawPixmap(QRectF(x, r.center().y() - 13, 26, 26), pm, pm.rect());
            }
            x += 38;
            const QRectF right(r.right() - 70, r.top(), 58, r.height());
            docsPaintName(p, QRectF(x, r.center().y() - 9, right.left() - x - 8, 20), e.name, 1, true);
            QFont f = p.font();
            f.setBold(false);
            f.setPixelSize(12);
            p.setFont(f);
            p.setPen(palette::kCoolGrey500);
            p.drawText(right.adjusted(0, 0, -18, 0), Qt::AlignRight | Qt::AlignVCenter, QString::number(e.count));
            docsPaintChevron(p, QPointF(r.right() - 16, r.center().y()));
            return;
        }
        if (sel) {
            _state->_selBadge(p, QRectF(x, r.center().y() - 12, 24, 24), e.path);
            x += 34;
        }
        const QRectF cover(x, r.center().y() - 44, 62, 88);
        _state->_cover(p, cover, e, 6);
        x += 74;
        const qreal right = r.right() - (sel ? 12 : 30);
        docsPaintName(p, QRectF(x, r.top() + 18, right - x, 40), e.name, 2, false);
        QFont f = p.font();
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(palette::kCoolGrey500);
        p.drawText(QRectF(x, r.top() + 58, right - x, 18), Qt::AlignLeft | Qt::AlignVCenter, docsFileLine(e));
        if (!sel) docsPaintChevron(p, QPointF(r.right() - 16, r.center().y()));
    }

  private:
    DocsFolderScreenState* _state;
};

} // namespace

// ---- covers and tiles ---------------------------------------------------------------------------

void DocsFolderScreenState::_cover(QPainter& p, const QRectF& box, const DocsEntry& e, qreal radius) const {
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    if (_isImage(e.path)) {
        const auto cover = coverOf(e);
        p.save();
        p.setClipPath(clip);
        p.fillRect(box, palette::kCoolGrey200);
        if (cover && !cover->isNull()) {
            // Cropped to fill the box.
            const QSizeF img = cover->size();
            const qreal scale = std::max(box.width() / img.width(), box.height() / img.height());
            const QSizeF part(box.width() / scale, box.height() / scale);
            const QRectF src((img.width() - part.width()) / 2, (img.height() - part.height()) / 2, part.width(), part.height());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(box, *cover, src);
        } else if (cover) {
            docsPaintBroken(p, box, 28);
        }
        p.restore();
        return;
    }
    if (e.path.toLower().endsWith(QLatin1String(".pdf"))) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 28));
        p.drawRoundedRect(box.translated(0, 2), radius, radius);
        p.setBrush(Qt::white);
        p.setPen(QPen(palette::kCoolGrey200, 1));
        p.drawRoundedRect(box, radius, radius);
        p.setClipPath(clip);
        const auto cover = coverOf(e);
        if (cover && !cover->isNull()) {
            const QSizeF img = cover->size();
            const qreal scale = std::max(box.width() / img.width(), box.height() / img.height());
            const QSizeF part(box.width() / scale, box.height() / scale);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(box, *cover, QRectF((img.width() - part.width()) / 2, 0, part.width(), part.height()));
        } else if (cover) {
            const QPixmap icon = IconPainter::pixmap(IconFamily::glyph, QStringLiteral("picture_as_pdf"), palette::kRed700, 32);
            p.drawPixmap(QRectF(box.center().x() - 16, box.center().y() - 16, 32, 32), icon, icon.rect());
        } else {
            // Rendering: a small ring.
            p.setPen(QPen(palette::kCoolGrey500, 2));
            p.drawArc(QRectF(box.center().x() - 8, box.center().y() - 8, 16, 16), 90 * 16, 270 * 16);
        }
        p.restore();
        return;
    }
    const DocsCoverColours pair = docsCoverPair(docsCoverPairIndex(e.name));
    p.save();
    QColor shadow = pair.dark;
    shadow.setAlphaF(0.35);
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawRoundedRect(box.translated(0, 3), radius, radius);
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, pair.light);
    g.setColorAt(1, pair.dark);
    p.setBrush(g);
    p.drawRoundedRect(box, radius, radius);
    const DocsTypeIcon icon = _docIcon(e.path);
    const QRectF inner = box.adjusted(8, 8, -8, -8);
    const QPixmap pm = IconPainter::pixmap(IconFamily::glyph, icon.glyph, icon.tint, 18);
    p.drawPixmap(QRectF(inner.left(), inner.top(), 18, 18), pm, pm.rect());
    QFont f = p.font();
    const QString extText = _ext(e.name).mid(1).toUpper();
    f.setPixelSize(9);
    const QFontMetricsF smallFm(f);
    const QRectF extBox(inner.left(), inner.bottom() - smallFm.height(), inner.width(), smallFm.height());
    f.setPixelSize(box.width() < 80 ? 10 : 13);
    f.setBold(true);
    const QFontMetricsF fm(f);
    const qreal textTop = inner.top() + 22;
    const qreal room = extBox.top() - textTop - 2;
    const int lines = std::max(1, std::min(4, int(room / fm.lineSpacing())));
    const QRectF stemBox(inner.left(), extBox.top() - 2 - lines * fm.lineSpacing(), inner.width(), lines * fm.lineSpacing());
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(stemBox, Qt::AlignLeft | Qt::AlignBottom | Qt::TextWrapAnywhere,
               docsElideLines(_stem(e.name), fm, inner.width(), lines));
    f.setBold(false);
    f.setPixelSize(9);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 170));
    p.drawText(extBox, Qt::AlignLeft | Qt::AlignVCenter, extText);
    p.restore();
}

namespace {

qreal docsTileNameHeight(const QFont& base) {
    QFont f = base;
    f.setPixelSize(12);
    return QFontMetricsF(f).lineSpacing() * 2 + 6;
}

} // namespace

void DocsFolderScreenState::_tileName(QPainter& p, const QRectF& r, const QRectF& panel, const DocsEntry& e) const {
    if (_selMode) _selBadge(p, QRectF(panel.right() - 30, panel.top() + 6, 24, 24), e.path);
    QFont f = p.font();
    f.setPixelSize(12);
    f.setBold(false);
    p.setFont(f);
    p.setPen(palette::kLibraryInk);
    p.drawText(QRectF(r.left(), panel.bottom() + 4, r.width(), r.bottom() - panel.bottom() - 4), Qt::AlignHCenter | Qt::AlignTop,
               docsElideLines(e.name, QFontMetricsF(f), r.width(), 2));
}

void DocsFolderScreenState::_folderTile(QPainter& p, const QRectF& r, const DocsEntry& e) const {
    const QRectF panel(r.left(), r.top(), r.width(), r.height() - docsTileNameHeight(p.font()));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xF4, 0xDC));
    p.drawRoundedRect(panel, 10, 10);
    const int px = int(std::min(panel.width(), panel.height()) * 0.45);
    const QPixmap pm = IconPainter::pixmap(IconFamily::glyph, QStringLiteral("folder"), QColor(0xE0, 0xA1, 0x2B), px);
    p.drawPixmap(QRectF(panel.center().x() - px / 2.0, panel.center().y() - px / 2.0 - 8, px, px), pm, pm.rect());
    QFont f = p.font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x8A, 0x5A, 0x00));
    p.drawText(QRectF(panel.left(), panel.center().y() + px / 2.0 - 4, panel.width(), 20), Qt::AlignCenter,
               QString::number(e.count));
    _tileName(p, r, panel, e);
}

void DocsFolderScreenState::_fileTile(QPainter& p, const QRectF& r, const DocsEntry& e) const {
    const QRectF panel(r.left(), r.top(), r.width(), r.height() - docsTileNameHeight(p.font()));
    _cover(p, panel, e, 8);
    _tileName(p, r, panel, e);
}

// ---- screen ---------------------------------------------------------------------------------------

DocsFolderScreen::DocsFolderScreen(Config config, QWidget* parent) : QWidget(parent), _config(std::move(config)) {
    setObjectName(QStringLiteral("docsFolderScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _state = new DocsFolderScreenState(_config, this);
    layout->addWidget(_state);
}

bool& DocsFolderScreenState::_gridMode() {
    static bool grid = false;
    return grid;
}

DocsFolderScreenState::DocsFolderScreenState(const DocsFolderScreen::Config& config, QWidget* parent)
    : QWidget(parent), _config(config) {
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF6, 0xF7, 0xF9));
    setPalette(pal);

    _page = new QWidget;
    auto* column = new QVBoxLayout(_page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _headerSlot = new QVBoxLayout;
    _headerSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_headerSlot);
    auto* divider = new QFrame(_page);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #E5E7EB; border: none;"));
    column->addWidget(divider);

    _body = new QStackedWidget(_page);
    auto* spinner = new QLabel(QStringLiteral("…"), _body);
    spinner->setObjectName(QStringLiteral("docsLoading"));
    spinner->setAlignment(Qt::AlignCenter);
    auto* empty = new QLabel(docsTr("wqmDocsEmpty"), _body);
    empty->setObjectName(QStringLiteral("docsEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 14px;"));
    _view = new QListView(_body);
    _view->setObjectName(QStringLiteral("docsView"));
    _view->setFrameShape(QFrame::NoFrame);
    _view->setSelectionMode(QAbstractItemView::NoSelection);
    _view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _view->setMouseTracking(false);
    _view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    _model = new DocsEntryModel(this);
    _view->setModel(_model);
    _view->setItemDelegate(new DocsEntryDelegate(this));
    _view->viewport()->installEventFilter(this);
    _view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex i = _view->indexAt(at);
        if (i.isValid()) _longPress(i.row());
    });
    _body->addWidget(spinner);
    _body->addWidget(empty);
    _body->addWidget(_view);
    column->addWidget(_body, 1);

    _pressTimer = new QTimer(this);
    _pressTimer->setSingleShot(true);
    _pressTimer->setInterval(500);
    connect(_pressTimer, &QTimer::timeout, this, [this] {
        if (_pressRow < 0) return;
        _longFired = true;
        _longPress(_pressRow);
    });

    EdgeSwipeBackOptions swipe;
    swipe.edgeFraction = 0.35;
    swipe.minDistance = 80;
    swipe.onBack = [self = QPointer<DocsFolderScreenState>(this)] {
        if (self) self->goBack();
    };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new EdgeSwipeBack(_dropWrap(_page), swipe, this));

    // The system back request: at the root outside selection mode the page closes; otherwise it
    // stays and goes back one step.
    QPointer<DocsFolderScreenState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        QWidget* page = DeskNavigator::pageOf(self);
        if (!page) page = self->parentWidget();
        if (!page) return;
        auto* guard = PagePopGuard::install(page, PagePopGuard::Check([self] {
            return !self || (self->_atRoot() && !self->_selMode) || !self->_current;
        }));
        connect(guard, &PagePopGuard::refused, self, [self] {
            if (self) self->goBack();
        });
    });

    connect(&MediaSync::arrived(), &MediaArrivals::changed, this, [this] { _onArrived(); });
    // Esc reaches the screen from wherever it starts.
    QTimer::singleShot(0, this, [self] {
        if (self) self->setFocus();
    });
    build();
    _init();
}

DocsFolderScreenState::~DocsFolderScreenState() = default;

QWidget* DocsFolderScreenState::_dropWrap(QWidget* page) {
    QPointer<DocsFolderScreenState> self(this);
    return new DocsDropWrap(
        page,
        [self](bool over) {
            if (self) self->_dragOver = over;
        },
        [self](QStringList paths) {
            if (self && !paths.isEmpty()) self->bringIn(paths);
        });
}

QCoro::Task<> DocsFolderScreenState::_init() {
    QPointer<DocsFolderScreenState> self(this);
    const QString folder = _config.folderName.value_or(_config.photoAlbum ? QStringLiteral("PhotoAlbums")
                                                                           : QStringLiteral("Documents"));
    const QString docs = StandardFolders::documents();
    if (docs.isEmpty()) co_return;
    const QString rootPath = QDir(docs).filePath(folder);
    const QStringList seeds = _config.seedFolders;
    const auto makeRoot = [rootPath, seeds] {
        if (QFileInfo(rootPath).isDir()) return true;
        if (!QDir().mkpath(rootPath)) return false;
        for (const QString& s : seeds) QDir().mkpath(rootPath + QLatin1Char('/') + s);
        return true;
    };
    QFuture<bool> making = QtConcurrent::run(makeRoot);
    const bool made = co_await making;
    if (!self || !made) co_return;
    _root = rootPath;
    _current = rootPath;
    co_await _refresh();
}

QCoro::Task<> DocsFolderScreenState::_refresh() {
    if (!_current) co_return;
    if (!_config.photoAlbum) DocsSync::instance().kick();
    QPointer<DocsFolderScreenState> self(this);
    const QString folder = *_current;
    const quint64 generation = ++_listGeneration;
    ++_refreshJobs;
    const auto listFolder = [folder] { return DocsFolderOps::list(folder); };
    QFuture<DocsListing> listing_ = QtConcurrent::run(listFolder);
    const DocsListing listing = co_await listing_;
    if (!self) co_return;
    --_refreshJobs;
    // Only the newest listing is shown; one for a folder left meanwhile changes nothing.
    if (generation != _listGeneration || _current != folder) {
        Q_EMIT refreshed();
        co_return;
    }
    if (!listing.ok) {
        // The lists keep what they showed; the user learns why nothing changed.
        _message(docsL10n().t(QStringLiteral("wqmFolderUnreadable"), {{QStringLiteral("name"), _name(folder)}}));
        Q_EMIT refreshed();
        co_return;
    }
    _folders = listing.folders;
    _files = listing.files;
    QSet<QString> present;
    for (const DocsEntry& e : _folders) present.insert(e.path);
    for (const DocsEntry& e : _files) present.insert(e.path);
    _sel.erase(std::remove_if(_sel.begin(), _sel.end(), [&](const QString& p) { return !present.contains(p); }),
               _sel.end());
    if (_sel.isEmpty()) _selMode = false;
    build();
    Q_EMIT refreshed();
}

void DocsFolderScreenState::_onArrived() { _refresh(); }

const DocsEntry* DocsFolderScreenState::entryAt(int row) const {
    if (row < 0) return nullptr;
    if (row < _folders.size()) return &_folders[row];
    row -= int(_folders.size());
    return row < _files.size() ? &_files[row] : nullptr;
}

int DocsFolderScreenState::rowOf(const QString& path) const {
    for (int i = 0; i < _folders.size(); ++i)
        if (_folders[i].path == path) return i;
    for (int i = 0; i < _files.size(); ++i)
        if (_files[i].path == path) return int(_folders.size()) + i;
    return -1;
}

QString DocsFolderScreenState::_coverKey(const DocsEntry& e) const {
    return e.path + QLatin1Char('\n') + QString::number(e.modifiedMs) + QLatin1Char('\n') + QString::number(e.size);
}

std::optional<QImage> DocsFolderScreenState::coverOf(const DocsEntry& entry) const {
    const QString key = _coverKey(entry);
    if (const QImage* found = _covers.object(key)) return *found;
    // Pipes and devices are never opened: the plain cover of a file that gives no picture.
    if (!entry.regular) return QImage();
    if (!_isImage(entry.path) && !entry.path.toLower().endsWith(QLatin1String(".pdf"))) return QImage();
    _requestCover(entry);
    return std::nullopt;
}

void DocsFolderScreenState::_requestCover(const DocsEntry& entry) const {
    const QString key = _coverKey(entry);
    if (_coverAsked.contains(key)) return;
    _coverAsked.insert(key);
    ++_coverJobs;
    const QString path = entry.path;
    const bool image = _isImage(path);
    QPointer<const DocsFolderScreenState> self(this);
    QFuture<QImage> work = QtConcurrent::run([path, image]() -> QImage {
        if (image) return loadLocalImage(path, kDocsCoverWidth);
        if (!QFileInfo(path).isFile()) return {};
        QByteArray png;
        auto& cache = PdfThumbCache::instance();
        const auto hit = cache.find(path, &png);
        if (hit == PdfThumbCache::Hit::failure) return {};
        if (hit == PdfThumbCache::Hit::none) {
            const auto rendered = PdfFirstPageThumb::renderFirstPage(path);
            if (!rendered) {
                cache.storeFailure(path);
                return {};
            }
            png = *rendered;
            cache.storePicture(path, png);
        }
        return QImage::fromData(png, "PNG");
    });
    whenFinished(work, const_cast<DocsFolderScreenState*>(this), [self, key, path](QImage image) {
        if (!self) return;
        auto* me = const_cast<DocsFolderScreenState*>(self.data());
        --me->_coverJobs;
        me->_coverAsked.remove(key);
        me->_covers.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
        me->_model->touch(me->rowOf(path));
    });
}

// ---- building -------------------------------------------------------------------------------------

void DocsFolderScreenState::build() {
    const int n = int(_folders.size() + _files.size());
    QWidget* next = _header(n);
    if (_headerWidget) {
        _headerSlot->removeWidget(_headerWidget);
        _headerWidget->hide();
        _headerWidget->deleteLater();
    }
    _headerWidget = next;
    _headerSlot->addWidget(next);
    if (!_current)
        _body->setCurrentIndex(0);
    else if (n == 0)
        _body->setCurrentIndex(1);
    else
        _body->setCurrentIndex(2);
    _layoutView();
    _model->reset();
}

void DocsFolderScreenState::_layoutView() {
    if (_gridMode())
        _grid();
    else
        _list();
}

void DocsFolderScreenState::_grid() {
    {
        const int ww = window() ? window()->width() : width();
        const int columns = ww >= 1100 ? 6 : ww >= 900 ? 5 : ww >= 600 ? 4 : 3;
        _lastColumns = columns;
        const int avail = std::max(120, _view->viewport()->width() - 16);
        const int cell = avail / columns;
        const int tileW = cell - 12;
        const int tileH = int(tileW / 0.62);
        _view->setViewMode(QListView::IconMode);
        _view->setFlow(QListView::LeftToRight);
        _view->setWrapping(true);
        _view->setResizeMode(QListView::Adjust);
        _view->setMovement(QListView::Static);
        _view->setUniformItemSizes(true);
        _view->setSpacing(0);
        _view->setGridSize(QSize(cell, tileH + 14));
        _view->setContentsMargins(8, 8, 8, 8);
    }
}

void DocsFolderScreenState::_list() {
    {
        _lastColumns = 0;
        _view->setViewMode(QListView::ListMode);
        _view->setFlow(QListView::TopToBottom);
        _view->setWrapping(false);
        _view->setUniformItemSizes(false);
        _view->setGridSize(QSize());
        _view->setSpacing(0);
        _view->setContentsMargins(0, 8, 0, 8);
    }
}

void DocsFolderScreenState::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_gridMode()) {
        _layoutView();
        _view->doItemsLayout();
    }
}

QWidget* DocsFolderScreenState::_header(int n) { return _selMode ? _selHeader() : _normalHeader(n); }

QWidget* DocsFolderScreenState::_normalHeader(int n) {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("docsHeader"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 6, 8, 6);
    row->setSpacing(2);
    auto* back = docsIconButton(bar, QStringLiteral("docsBack"), docsGlyph("arrow_back"), docsTr("commonClose"));
    connect(back, &QToolButton::clicked, this, [this] {
        if (!_atRoot() && _current) {
            _current = QFileInfo(*_current).absolutePath();
            _refresh();
        } else {
            _closePage();
        }
    });
    row->addWidget(back);
    const bool rootTitle = _atRoot() || !_current;
    auto* title = new ElidedLabel(rootTitle ? _rootTitle() : _name(*_current), 1, bar);
    title->setObjectName(QStringLiteral("docsTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600; color: #37474F;"));
    row->addWidget(title, 1);
    auto* count = new QLabel(docsN("wqmNItems", n), bar);
    count->setObjectName(QStringLiteral("docsCount"));
    count->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 12px; padding: 0 6px;"));
    row->addWidget(count);
    auto* toggle = docsIconButton(bar, QStringLiteral("docsViewToggle"),
                                  docsGlyph(_gridMode() ? "view_list" : "grid_view"), docsTr("wqmTileList"));
    connect(toggle, &QToolButton::clicked, this, [this] {
        _gridMode() = !_gridMode();
        build();
    });
    row->addWidget(toggle);
    auto* folder = docsIconButton(bar, QStringLiteral("docsNewFolder"), docsGlyph("create_new_folder"), docsTr("wqmNewFolder"));
    connect(folder, &QToolButton::clicked, this, [this] { _newFolder(); });
    row->addWidget(folder);
    auto* files = docsIconButton(bar, QStringLiteral("docsNewFiles"), docsGlyph("upload_file"), docsTr("wqmNewFiles"));
    connect(files, &QToolButton::clicked, this, [this] { _newFiles(); });
    row->addWidget(files);
    QPointer<DocsFolderScreenState> self(this);
    row->addWidget(wqmImportBoxButton(bar, [self] {
        if (self) self->_refresh();
    }));
    auto* photos = docsIconButton(bar, QStringLiteral("docsPhotos"), docsDrawn(DocsDrawn::photos), docsTr("wqmPhotos"));
    connect(photos, &QToolButton::clicked, this, [this] { _pickPhotos(); });
    row->addWidget(photos);
    // A desktop has no camera: the button stays in its place and says why it does nothing.
    auto* camera = docsIconButton(bar, QStringLiteral("docsCamera"), docsDrawn(DocsDrawn::camera, palette::kCoolGrey500),
                                  docsTr("wqmNoCamera"));
    camera->setAccessibleName(docsTr("wqmCamera"));
    camera->setEnabled(false);
    row->addWidget(camera);
    return bar;
}

QWidget* DocsFolderScreenState::_selHeader() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("docsSelHeader"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 6, 8, 6);
    row->setSpacing(2);
    auto* close = docsIconButton(bar, QStringLiteral("docsSelClose"), docsDrawn(DocsDrawn::close), docsTr("commonClose"));
    connect(close, &QToolButton::clicked, this, [this] { _exitSel(); });
    row->addWidget(close);
    auto* count = new QLabel(docsN("wqmSelectedItems", int(_sel.size())), bar);
    count->setObjectName(QStringLiteral("docsSelCount"));
    count->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600; color: #37474F;"));
    row->addWidget(count, 1);
    const bool all = allSelected();
    auto* selectAll = docsIconButton(bar, QStringLiteral("docsSelectAll"),
                                     docsDrawn(all ? DocsDrawn::checkedBox : DocsDrawn::selectAll, palette::kBrand),
                                     docsTr("commonSelectAll"));
    selectAll->setProperty("allSelected", all);
    connect(selectAll, &QToolButton::clicked, this, [this] { selectAllOrNone(); });
    row->addWidget(selectAll);
    const int n = int(_sel.size());
    auto* rename = docsIconButton(bar, QStringLiteral("docsRename"), docsGlyph("edit"), docsTr("wqmRename"));
    rename->setEnabled(n == 1);
    connect(rename, &QToolButton::clicked, this, [this] { _renameSelected(); });
    row->addWidget(rename);
    auto* move = docsIconButton(bar, QStringLiteral("docsMove"), docsGlyph("snippet_folder_rounded"), docsTr("bookMoveToFolder"));
    move->setEnabled(n >= 1);
    connect(move, &QToolButton::clicked, this, [this] { _moveSelected(); });
    row->addWidget(move);
    auto* share = docsIconButton(bar, QStringLiteral("docsShare"), docsDrawn(DocsDrawn::share), docsTr("wqmShare"));
    share->setEnabled(n >= 1);
    QPointer<QToolButton> shareAnchor(share);
    connect(share, &QToolButton::clicked, this, [this, shareAnchor] {
        QPointer<DocsFolderScreenState> self(this);
        wqmShareChoice(
            this,
            [self, shareAnchor]() -> QCoro::Task<> {
                if (self) co_await self->_exportSelected(shareAnchor ? static_cast<QWidget*>(shareAnchor.data()) : self.data());
            },
            [self]() -> QCoro::Task<> {
                if (self) co_await self->_shareSelected();
            });
    });
    row->addWidget(share);
    auto* del = docsIconButton(bar, QStringLiteral("docsDelete"), docsGlyph("delete", palette::kRed700), docsTr("commonDelete"));
    del->setEnabled(n >= 1);
    connect(del, &QToolButton::clicked, this, [this] { _deleteSelected(); });
    row->addWidget(del);
    return bar;
}

// ---- navigation and selection -------------------------------------------------------------------

QString DocsFolderScreenState::_rootTitle() const {
    if (_config.heading) return *_config.heading;
    return docsTr(_config.photoAlbum ? "wqmPhotoAlbum" : "wqmDocsFolder");
}

bool DocsFolderScreenState::_atRoot() const { return _root && _current && *_current == *_root; }

DocsTypeIcon DocsFolderScreenState::_docIcon(const QString& path) { return docsTypeIcon(path); }

bool DocsFolderScreenState::_isImage(const QString& path) { return DocsFolderOps::isImage(path); }

int DocsFolderScreenState::_countIn(const QString& folder) { return DocsFolderOps::countIn(folder); }

void DocsFolderScreenState::_selBadge(QPainter& p, const QRectF& box, const QString& path) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (_sel.contains(path)) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette::kBrand);
        p.drawEllipse(box);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = box.center();
        p.drawPolyline(QPolygonF({c + QPointF(-5, 0), c + QPointF(-1.5, 3.5), c + QPointF(5, -3.5)}));
    } else {
        p.setPen(QPen(palette::kCoolGrey500, 1.5));
        p.setBrush(QColor(255, 255, 255, 220));
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
    }
    p.restore();
}

void DocsFolderScreenState::_enterSel(const QString& path) {
    _selMode = true;
    if (!_sel.contains(path)) _sel << path;
    build();
}

void DocsFolderScreenState::_toggleSel(const QString& path) {
    if (_sel.contains(path))
        _sel.removeAll(path);
    else
        _sel << path;
    if (_sel.isEmpty()) _selMode = false;
    build();
}

void DocsFolderScreenState::_exitSel() {
    _selMode = false;
    _sel.clear();
    build();
}

bool DocsFolderScreenState::allSelected() const {
    if (_folders.isEmpty() && _files.isEmpty()) return false;
    for (const DocsEntry& e : _folders)
        if (!_sel.contains(e.path)) return false;
    for (const DocsEntry& e : _files)
        if (!_sel.contains(e.path)) return false;
    return true;
}

void DocsFolderScreenState::selectAllOrNone() {
    if (allSelected()) {
        _exitSel();
        return;
    }
    for (const DocsEntry& e : _folders)
        if (!_sel.contains(e.path)) _sel << e.path;
    for (const DocsEntry& e : _files)
        if (!_sel.contains(e.path)) _sel << e.path;
    build();
}

void DocsFolderScreenState::enterFolder(const QString& path) {
    _current = path;
    _refresh();
}

void DocsFolderScreenState::goBack() {
    if (_selMode) {
        _exitSel();
        return;
    }
    if (_atRoot() || !_current) {
        _closePage();
        return;
    }
    _current = QFileInfo(*_current).absolutePath();
    _refresh();
}

void DocsFolderScreenState::_closePage() {
    QWidget* page = DeskNavigator::pageOf(this);
    DeskNavigator* nav = DeskNavigator::of(this);
    if (nav && page && nav->top() == page) nav->pop();
}

void DocsFolderScreenState::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DocsFolderScreenState::_tap(int row) {
    const DocsEntry* e = entryAt(row);
    if (!e) return;
    if (_selMode) {
        _toggleSel(e->path);
        return;
    }
    if (e->isDir)
        enterFolder(e->path);
    else
        _open(*e);
}

void DocsFolderScreenState::_longPress(int row) {
    const DocsEntry* e = entryAt(row);
    if (!e) return;
    if (_selMode)
        _toggleSel(e->path);
    else
        _enterSel(e->path);
}

bool DocsFolderScreenState::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _view->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() != Qt::LeftButton) break;
            const QModelIndex i = _view->indexAt(m->position().toPoint());
            _pressRow = i.isValid() ? i.row() : -1;
            _longFired = false;
            if (_pressRow >= 0) _pressTimer->start();
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() != Qt::LeftButton) break;
            _pressTimer->stop();
            const int row = _pressRow;
            _pressRow = -1;
            const QModelIndex i = _view->indexAt(m->position().toPoint());
            if (!_longFired && i.isValid() && i.row() == row) {
                QTimer::singleShot(0, this, [self = QPointer<DocsFolderScreenState>(this), row] {
                    if (self) self->_tap(row);
                });
            }
            _longFired = false;
            return true;
        }
        case QEvent::MouseButtonDblClick:
            return true;
        case QEvent::Resize:
            // The tiles follow the room the view really has.
            if (_gridMode()) QTimer::singleShot(0, this, [self = QPointer<DocsFolderScreenState>(this)] {
                    if (self && _gridMode()) self->_layoutView();
                });
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> DocsFolderScreenState::_open(DocsEntry entry) {
    if (_isImage(entry.path)) {
        QStringList pictures;
        for (const DocsEntry& f : _files)
            if (_isImage(f.path)) pictures << f.path;
        const int at = std::max(0, int(pictures.indexOf(entry.path)));
        DeskNavigator* nav = DeskNavigator::of(this);
        if (!nav || pictures.isEmpty()) co_return;
        QCoro::Task<QVariant> showing = nav->push(new PhotoPager(pictures, at));
        co_await std::move(showing);
        co_return;
    }
    if (entry.path.toLower().endsWith(QLatin1String(".pdf"))) {
        QCoro::Task<> opening = openPdf(this, entry.name, entry.path);
        co_await std::move(opening);
        co_return;
    }
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) co_return;
    QCoro::Task<QVariant> showing = nav->push(new MobileDocPage(entry.path, entry.name));
    co_await std::move(showing);
}

// ---- file operations ----------------------------------------------------------------------------

QCoro::Task<int> DocsFolderScreenState::_copyDir(QString source, QString target) {
    const auto copy = [source, target] { return DocsFolderOps::copyDir(source, target); };
    QFuture<int> copying = QtConcurrent::run(copy);
    const int copied = co_await copying;
    co_return copied;
}

QCoro::Task<int> DocsFolderScreenState::_copyIn(QStringList paths) {
    if (!_current) co_return 0;
    QPointer<DocsFolderScreenState> self(this);
    const QString target = *_current;
    ++_busyOps;
    const auto copy = [paths, target] { return DocsFolderOps::copyIn(paths, target); };
    QFuture<DocsCopyResult> copying = QtConcurrent::run(copy);
    const DocsCopyResult result = co_await copying;
    if (!self) co_return result.copied;
    --_busyOps;
    for (const QString& name : result.refused)
        _message(docsL10n().t(QStringLiteral("wqmCopyIntoItself"), {{QStringLiteral("name"), name}}));
    co_return result.copied;
}

QCoro::Task<> DocsFolderScreenState::bringIn(QStringList paths) {
    QPointer<DocsFolderScreenState> self(this);
    QCoro::Task<int> copying = _copyIn(paths);
    const int n = co_await std::move(copying);
    if (!self) co_return;
    co_await _refresh();
    if (!self) co_return;
    if (n > 0) _message(docsN("wqmAddedN", n));
    Q_EMIT operationDone();
}

QCoro::Task<> DocsFolderScreenState::_newFiles() {
    FileDialogPlugin* dialogs = docsDialogs();
    QStringList picked;
    try {
        picked = dialogs->pickOpenFiles({}, true);
    } catch (const std::exception& e) {
        SnackBarHost::showError(this, e);
        co_return;
    }
    if (picked.isEmpty()) co_return;
    co_await bringIn(picked);
}

QCoro::Task<> DocsFolderScreenState::_pickPhotos() {
    FileDialogPlugin* dialogs = docsDialogs();
    QStringList picked;
    try {
        picked = dialogs->pickOpenFiles({QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                         QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("heic"),
                                         QStringLiteral("bmp")},
                                        true);
    } catch (const std::exception& e) {
        SnackBarHost::showError(this, e);
        co_return;
    }
    if (picked.isEmpty()) co_return;
    co_await bringIn(picked);
}

QCoro::Task<> DocsFolderScreenState::_pickCamera() {
    // No camera picker on a desktop: it returns nothing, and nothing happens.
    co_return;
}

QCoro::Task<> DocsFolderScreenState::_newFolder() {
    if (!_current) co_return;
    QPointer<DocsFolderScreenState> self(this);
    // Every argument is named first: g++ 12 destroys temporaries of a co_await expression twice.
    const QString title = docsTr("wqmNewFolder");
    const QString text;
    const std::optional<QString> field = QString();
    const QString cancel = docsTr("commonCancel");
    const QString ok = docsTr("commonConfirm");
    QCoro::Task<QVariant> asking =
        AgendaAskDialog::ask(this, QStringLiteral("docsNewFolderDialog"), title, text, field, cancel, ok, palette::kBrand);
    const QVariant answer = co_await std::move(asking);
    if (!self || !_current) co_return;
    const QString name = DocsFolderOps::cleanName(answer.isValid() ? answer.toString() : QString());
    if (name.isEmpty()) co_return;
    const QString target = *_current;
    ++_busyOps;
    const auto make = [target, name] {
        QString error;
        return DocsFolderOps::makeFolder(target, name, &error) ? QString() : error;
    };
    QFuture<QString> making = QtConcurrent::run(make);
    const QString failure = co_await making;
    if (!self) co_return;
    --_busyOps;
    // A name too long for the disk, a folder gone or not writable: the user learns why.
    if (!failure.isEmpty()) _message(docsL10n().t(QStringLiteral("wqmFolderNotMade"), {{QStringLiteral("error"), failure}}));
    if (failure.isEmpty()) co_await _refresh();
    if (!self) co_return;
    Q_EMIT operationDone();
}

QCoro::Task<> DocsFolderScreenState::_renameSelected() {
    if (_sel.size() != 1) co_return;
    QPointer<DocsFolderScreenState> self(this);
    const QString path = _sel.first();
    const bool isDir = QFileInfo(path).isDir();
    const QString oldName = _name(path);
    const QString title = docsTr("wqmRename");
    const QString text;
    const std::optional<QString> field = isDir ? oldName : _stem(oldName);
    const QString cancel = docsTr("commonCancel");
    const QString ok = docsTr("commonConfirm");
    QCoro::Task<QVariant> asking =
        AgendaAskDialog::ask(this, QStringLiteral("docsRenameDialog"), title, text, field, cancel, ok, palette::kBrand);
    const QVariant answer = co_await std::move(asking);
    if (!self) co_return;
    QString name = DocsFolderOps::cleanName(answer.isValid() ? answer.toString() : QString());
    if (name.isEmpty() || !_current) co_return;
    if (!isDir) name += _ext(oldName);
    const QString folder = *_current;
    ++_busyOps;
    const auto rename = [path, folder, name] {
        QString e;
        const auto to = DocsFolderOps::renameTo(path, folder, name, &e);
        return std::make_pair(to.has_value(), e);
    };
    QFuture<std::pair<bool, QString>> renaming = QtConcurrent::run(rename);
    const std::pair<bool, QString> outcome = co_await renaming;
    const bool moved = outcome.first;
    const QString error = outcome.second;
    if (!self) co_return;
    --_busyOps;
    if (!moved) _message(error);
    _selMode = false;
    _sel.clear();
    co_await _refresh();
    if (!self) co_return;
    Q_EMIT operationDone();
}

QList<std::pair<QString, int>> DocsFolderScreenState::moveTargets(const QStringList& all) const {
    QList<std::pair<QString, int>> out;
    if (!_root) return out;
    const int rootDepth = int(_root->count(QLatin1Char('/')));
    for (const QString& f : all) {
        if (_current && f == *_current) continue;
        bool excluded = false;
        for (const QString& s : _sel)
            if (f == s || f.startsWith(s + QLatin1Char('/'))) excluded = true;
        if (excluded) continue;
        out.append({f, int(f.count(QLatin1Char('/'))) - rootDepth});
    }
    return out;
}

QCoro::Task<QStringList> DocsFolderScreenState::_allFolders() {
    if (!_root) co_return QStringList();
    const QString root = *_root;
    const auto read = [root] { return DocsFolderOps::allFolders(root); };
    QFuture<QStringList> reading = QtConcurrent::run(read);
    const QStringList all = co_await reading;
    co_return all;
}

QCoro::Task<> DocsFolderScreenState::_moveSelected() {
    if (!_root) co_return;
    QPointer<DocsFolderScreenState> self(this);
    ++_busyOps;
    const QStringList all = co_await _allFolders();
    if (!self) co_return;
    --_busyOps;
    const auto targets = moveTargets(all);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("docsMoveSheet"));
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral("#docsMoveSheet { background: white; border-top-left-radius: 16px;"
                                          " border-top-right-radius: 16px; }"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 14, 0, 12);
    auto* heading = new QLabel(docsTr("bookMoveToFolder"), content);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600; color: #37474F; padding: 0 16px 8px 16px;"));
    column->addWidget(heading);
    auto* scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    for (const auto& target : targets) {
        // Named copies, not a structured binding: clang before 16 cannot capture bindings.
        const auto& folder = target.first;
        const auto depth = target.second;
        auto* b = new QPushButton(rows);
        b->setObjectName(QStringLiteral("docsMoveRow"));
        b->setProperty("path", folder);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setIcon(docsGlyph("folder", QColor(0xE0, 0xA1, 0x2B)));
        b->setText(folder == *_root ? _rootTitle() : _name(folder));
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px 12px 10px %1px; border: none;"
                                        " font-size: 14px; color: #37474F; }")
                             .arg(16 + 18 * depth));
        connect(b, &QPushButton::clicked, content, [content, folder] { ModalOverlay::finishFrom(content, folder); });
        rowsLayout->addWidget(b);
    }
    rowsLayout->addStretch(1);
    scroll->setWidget(rows);
    const int hostHeight = window() ? window()->height() : 800;
    scroll->setMaximumHeight(std::max(120, int(hostHeight * 0.7) - 60));
    scroll->setMinimumHeight(std::min(scroll->maximumHeight(), int(targets.size()) * 42 + 4));
    column->addWidget(scroll);
    QCoro::Task<QVariant> picking = BottomSheet::open(this, content);
    const QVariant chosen = co_await std::move(picking);
    if (!self || !chosen.isValid()) co_return;
    const QString folder = chosen.toString();
    const QStringList paths = _sel;
    ++_busyOps;
    const auto move = [paths, folder] {
        int n = 0;
        QStringList failures;
        for (const QString& p : paths) {
            QString e;
            if (DocsFolderOps::moveInto(p, folder, &e))
                ++n;
            else
                failures << e;
        }
        return std::make_pair(n, failures);
    };
    QFuture<std::pair<int, QStringList>> moving = QtConcurrent::run(move);
    const std::pair<int, QStringList> outcome = co_await moving;
    const int moved = outcome.first;
    const QStringList errors = outcome.second;
    if (!self) co_return;
    --_busyOps;
    for (const QString& e : errors) _message(e);
    _selMode = false;
    _sel.clear();
    co_await _refresh();
    if (!self) co_return;
    if (moved > 0) _message(docsTr("batchMoveButton") + QLatin1Char(' ') + QString::number(moved));
    Q_EMIT operationDone();
}

QCoro::Task<> DocsFolderScreenState::_deleteSelected() {
    if (_sel.isEmpty()) co_return;
    QPointer<DocsFolderScreenState> self(this);
    const QString title = docsTr("commonDelete");
    const QString text = docsN("wqmDeleteN", int(_sel.size()));
    const std::optional<QString> field;
    const QString cancel = docsTr("commonCancel");
    QCoro::Task<QVariant> asking =
        AgendaAskDialog::ask(this, QStringLiteral("docsDeleteDialog"), title, text, field, cancel, title, palette::kRed700);
    const QVariant answer = co_await std::move(asking);
    if (!self || !answer.isValid()) co_return;
    const QStringList paths = _sel;
    ++_busyOps;
    const auto remove = [paths] {
        // A link is removed itself; nothing behind a link is ever reached.
        for (const QString& p : paths) DocsFolderOps::removeTree(p);
    };
    QFuture<void> removing = QtConcurrent::run(remove);
    co_await removing;
    if (!self) co_return;
    --_busyOps;
    _selMode = false;
    _sel.clear();
    co_await _refresh();
    if (!self) co_return;
    Q_EMIT operationDone();
}

QStringList DocsFolderScreenState::_selectedFiles() const {
    QStringList out;
    for (const QString& p : _sel)
        if (!QFileInfo(p).isDir()) out << p;
    return out;
}

QCoro::Task<> DocsFolderScreenState::_shareSelected() {
    const QStringList files = _selectedFiles();
    if (files.isEmpty()) co_return;
    QList<ShareableFile> shared;
    for (const QString& f : files) shared << ShareableFile{f, {}};
    QCoro::Task<> sharing = wqmShareFiles(this, shared);
    co_await std::move(sharing);
}

QCoro::Task<> DocsFolderScreenState::_exportSelected(QWidget* anchor) {
    const QStringList files = _selectedFiles();
    if (files.isEmpty()) co_return;
    QPointer<DocsFolderScreenState> self(this);
    QPointer<QWidget> at(anchor);
    try {
        WqmBoxExportLists lists;
        lists.docFiles = files;
        const QString title = docsTr("wqmDocsFolder");
        QCoro::Task<QString> exporting = WqmBoxService::instance().exportBox(title, lists);
        const QString box = co_await std::move(exporting);
        if (!self) co_return;
        QList<ShareableFile> shared;
        shared << wqmBoxFileForShare(box);
        QWidget* context = at ? at.data() : static_cast<QWidget*>(self.data());
        const QString subject = _name(box);
        QCoro::Task<> sharing = wqmShareFiles(context, shared, subject);
        co_await std::move(sharing);
        if (!self) co_return;
        _message(docsTr("wqmExported") + QStringLiteral(" · ") + QString::number(files.size()));
    } catch (const std::exception& e) {
        if (self && StillShownGuard(self->screenPage()).shown()) SnackBarHost::showError(self, e);
    }
}

void DocsFolderScreenState::_message(const QString& text) {
    // An operation that ends while another page covers the screen changes the lists, not the page on top.
    if (text.isEmpty() || !SnackBarHost::of(this) || !StillShownGuard(screenPage()).shown()) return;
    SnackBarHost::showMessage(this, text);
}

QWidget* DocsFolderScreenState::screenPage() const {
    if (QWidget* page = DeskNavigator::pageOf(this)) return page;
    return const_cast<DocsFolderScreenState*>(this);
}

} // namespace zelvora
