/*
 * Finds, lists and shows centres near a point on the life map, and builds the web, phone and mail
 * links for them. LifeMapCentreSearch turns a query into entries of a centre and its distance;
 * LifeMapNearModel holds them, and LifeMapNearList draws them through the row delegate and emits
 * the picked centre. The panel leaves filtering to its owner, which answers queryChanged with
 * showEntries, while the sheet runs its own filter and finishes its overlay with the pick.
 * LifeMapCentreCard shows one centre and passes map requests on as signals, but launches phone,
 * mail and website links itself. The link builders share the host settings of lifeMapWebMapHosts.
 */
#include "ui/records/journeys/life_map_centres.h"

#include "services/library/bilingual_text.h"
#include "services/settings/app_settings.h"
#include "ui/common/flow_layout.h"
#include "ui/common/plain_label.h"
#include "ui/common/map/geodesic_distance.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/icons/icon_painter.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/records/journeys/journey_photo.h"
#include "ui/records/journeys/life_map_layers.h"
#include "util/json_reader.h"
#include "util/safe_link.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

namespace zelvora {

namespace {

const QColor kNearAccent(0x1D, 0x60, 0x73);
const QColor kNearInk(0x12, 0x33, 0x3E);
const QColor kNearGrey(0x5C, 0x7A, 0x85);
constexpr qsizetype kMaxAddressShown = 1000;

QString lmcDefaultHost() { return QStringLiteral("https://www.google.com"); }

// Host settings count only as https web hosts, else the default host.
QString lmcSearchBase() {
    // The life map's own search host wins; the app-wide map site is used just when that one is
    // empty.
    const QString set = lifeMapWebMapHosts().search;
    return httpsWebBase(set.isEmpty() ? appSettings().mapSiteBase() : set, lmcDefaultHost());
}

// A coordinate in its shortest plain form, as the number's own text.
QString lmcPlain(double v) {
    QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    // The shortest form may use an exponent, which would not read as a plain coordinate in a link.
    // 0.00001 comes out as "1e-05", is written again as "0.0000100000" and loses its trailing
    // zeros to become "0.00001"; a whole number such as "100.0000000000" loses its point as well.
    if (s.contains(QLatin1Char('e'))) s = QString::number(v, 'f', 10).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    return s;
}

// A photo path of the bundle: relative, inside "assets/", no step up.
bool lmcSafeAsset(const QString& path) {
    // The colon test bars drive letters and schemes. Two dots are refused anywhere in the path, so
    // a file named "a..b.png" does not pass either.
    return path.startsWith(QLatin1String("assets/")) && !path.contains(QLatin1String("..")) && !path.contains(QLatin1Char('\\')) &&
           !path.contains(QLatin1Char(':'));
}

// Draws one row from the model's roles: the icon on the left, up to two title lines with the sub
// line below them, and the distance on the right. The height is the same for every row, which the
// list's uniform item sizes rely on.
class LmcRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kHeight = 58;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override { return QSize(option.rect.width(), kHeight); }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing, true);
        const QRect r = option.rect;
        if (index.data(LifeMapNearModel::OnRole).toBool()) {
            QColor on = kNearAccent;
            on.setAlphaF(0.08);
            p->fillRect(r, on);
        } else if (option.state & QStyle::State_MouseOver) {
            p->fillRect(r, QColor(0, 0, 0, 8));
        }
        const QColor colour = index.data(LifeMapNearModel::ColourRole).value<QColor>();
        IconPainter::paint(*p, IconFamily::line, lifeMapDrawable(index.data(LifeMapNearModel::IconRole).toString()), colour,
                           QRectF(r.left() + 12, r.top() + (r.height() - 22) / 2.0, 22, 22), 2.0);
        QFont small = option.font;
        small.setPixelSize(12);
        const QString distance = index.data(LifeMapNearModel::DistanceRole).toString();
        // The distance is measured first and the title gets what remains. In a row 320 wide
        // starting at 0, with a distance 50 wide, the text has 319 - 12 - 50 - 8 - 46 = 203
        // pixels.
        const int distW = QFontMetrics(small).horizontalAdvance(distance) + 4;
        const int left = r.left() + 46;
        const int textW = std::max(10, r.right() - 12 - distW - 8 - left);
        QFont title = option.font;
        title.setPixelSize(13);
        title.setBold(true);
        const QFontMetrics tm(title);
        p->setFont(title);
        p->setPen(kNearInk);
        // At most two lines of title, the second cut with an ellipsis.
        QString name = index.data(LifeMapNearModel::TitleRole).toString();
        QStringList lines;
        QString rest = name.simplified();
        for (int line = 0; line < 2 && !rest.isEmpty(); ++line) {
            // A first line that fits ends the loop, and so does the second line in any case. Only
            // a first line that is too wide goes on to be broken below.
            if (line == 1 || tm.horizontalAdvance(rest) <= textW) {
                lines << tm.elidedText(rest, Qt::ElideRight, textW);
                break;
            }
            int n = rest.size();
            // Cuts at the last space that fits, or inside a word when there is none; at least one
            // character stays on the line.
            while (n > 1 && tm.horizontalAdvance(rest.left(n)) > textW) {
                const int space = rest.lastIndexOf(QLatin1Char(' '), n - 1);
                n = space > 0 ? space : n - 1;
            }
            lines << rest.left(n);
            rest = rest.mid(n).trimmed();
        }
        const int lineH = tm.height();
        // The 16 is the height of the sub line. With 17-pixel title lines, two of them make a
        // block of 50 that starts 4 below the row's top, and one makes a block of 33 that starts
        // 12 below it.
        const int block = lineH * int(lines.size()) + 16;
        int y = r.top() + std::max(4, (r.height() - block) / 2);
        for (const QString& l : lines) {
            p->drawText(QRect(left, y, textW, lineH), Qt::AlignLeft | Qt::AlignVCenter, l);
            y += lineH;
        }
        p->setFont(small);
        p->setPen(kNearGrey);
        p->drawText(QRect(left, y, textW, 16), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(small).elidedText(index.data(LifeMapNearModel::SubRole).toString(), Qt::ElideRight, textW));
        p->setPen(kNearInk);
        p->drawText(QRect(r.right() - 12 - distW, r.top(), distW, r.height()), Qt::AlignRight | Qt::AlignVCenter, distance);
        p->restore();
    }
};

QLabel* lmcLabel(QWidget* parent, const QString& text, int px, const QColor& colour, bool bold = false) {
    QLabel* l = plainTintedLabel(parent, QString(), px, colour, bold);
    l->setText(text);
    return l;
}

QPushButton* lmcTextButton(QWidget* parent, const char* name, const QString& icon, const QString& text) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(IconPainter::icon(IconFamily::line, lifeMapDrawable(icon), kNearAccent, 16));
    b->setText(text);
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, kNearAccent);
    b->setPalette(pal);
    return b;
}

// A null close builds the heading without a close button, as the sheet does; otherwise the new
// button is handed back through it for the caller to connect.
QWidget* lmcHeading(QWidget* parent, QVBoxLayout* into, QToolButton** close) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 10, 6, 6);
    auto* icon = new QLabel(parent);
    icon->setPixmap(IconPainter::icon(IconFamily::line, lifeMapDrawable(QStringLiteral("location_city")), kNearAccent, 20).pixmap(20, 20));
    row->addWidget(icon);
    QLabel* heading = lmcLabel(parent, koOrE("가까운 타비르 센터", "Nearby Tavir centres"), 15, kNearInk, true);
    heading->setObjectName(QStringLiteral("nearHeading"));
    row->addWidget(heading, 1);
    if (close) {
        *close = new QToolButton(parent);
        (*close)->setObjectName(QStringLiteral("nearClose"));
        (*close)->setAutoRaise(true);
        (*close)->setToolTip(koOrE("닫기", "Close"));
        (*close)->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), kNearInk, 16));
        row->addWidget(*close);
    }
    into->addLayout(row);
    return heading;
}

// The white page of the panel and the sheet, a column without margins.
QVBoxLayout* lmcWhiteColumn(QWidget* w) {
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    w->setPalette(pal);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    return column;
}

// The white column has no margins of its own, so that the list and the divider reach the edges; a
// widget that needs side space gets it from this row.
void lmcInset(QVBoxLayout* column, QWidget* w) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 0, 12, 0);
    row->addWidget(w);
    column->addLayout(row);
}

} // namespace

// Nothing is decoded here. The image is loaded at the first paint, when the layout has given the
// box its width.
LifeMapPhotoBox::LifeMapPhotoBox(QString asset, int height, int decodeWidth, double radius, QWidget* parent)
    : QWidget(parent), _asset(std::move(asset)), _decode(decodeWidth), _radius(radius) {
    setObjectName(QStringLiteral("lifeMapPhoto"));
    setFixedHeight(height);
    setMinimumWidth(40);
}

void LifeMapPhotoBox::paintEvent(QPaintEvent*) {
    // Loads again when the box's size no longer matches the kept pixmap. A failed load leaves a
    // transparent pixmap of the box's size, so that repaints at the same size don't try the file
    // again; _loaded tells the two cases apart.
    if (_shot.isNull() || _shot.size() != size()) {
        _shot = jrnSafeImage(_asset, height(), width(), _decode);
        _loaded = !_shot.isNull();
        if (!_loaded) {
            _shot = QPixmap(size());
            _shot.fill(Qt::transparent);
        }
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), _radius, _radius);
        p.setClipPath(clip);
    }
    p.drawPixmap(0, 0, _shot);
}

// One instance for the whole process, returned by reference: a change made through it affects the
// links built afterwards, not those already handed out.
LifeMapWebMapHosts& lifeMapWebMapHosts() {
    static LifeMapWebMapHosts hosts;
    return hosts;
}

// One decimal below 10 km and whole kilometres from there on: 9.4 gives "9.4 km" and 12.6 gives
// "13 km". A distance that is not finite reads "0.0 km".
QString lifeMapDistanceText(double km) {
    if (!std::isfinite(km)) km = 0;
    return (km >= 10 ? QString::number(std::llround(km)) : QString::number(km, 'f', 1)) + QStringLiteral(" km");
}

// The search text for a centre: its name and address, or its name with city and country when there
// is no address, or the name alone when those are empty too. An empty city or country leaves no
// stray comma.
QString _gQuery(const TavirCenter& c) {
    QString where = c.address;
    if (where.isEmpty()) {
        QStringList parts;
        for (const QString& s : {c.city, c.country})
            if (!s.isEmpty()) parts << s;
        where = parts.join(QStringLiteral(", "));
    }
    return where.isEmpty() ? c.name : c.name + QStringLiteral(", ") + where;
}

// Takes its host from the streetView setting alone; the app-wide map site that search links may
// use is not consulted here.
QString lifeMapStreetViewUrl(const TavirCenter& c) {
    return httpsWebBase(lifeMapWebMapHosts().streetView, lmcDefaultHost()) + QStringLiteral("/maps?layer=c&cbll=") + lmcPlain(c.lat) + QLatin1Char(',') +
           lmcPlain(c.lng);
}

// The query is percent-encoded because it becomes one part of the path, where a slash or question
// mark in an address would otherwise change the link. The coordinates after it place the view.
QString lifeMapCentrePhotosUrl(const TavirCenter& c) {
    return lmcSearchBase() + QStringLiteral("/maps/search/") + uriComponent(_gQuery(c)) + QStringLiteral("/@") + lmcPlain(c.lat) +
           QLatin1Char(',') + lmcPlain(c.lng) + QStringLiteral(",18z");
}

// A route goes to the coordinates and ignores the query. A search uses the query, or the
// coordinates themselves when it is empty, so a place without a name still gets a link. Six
// decimals are always written: 37.5 becomes "37.500000".
QString lifeMapGoogleUrl(const QString& query, double lat, double lng, bool route) {
    const QString ll = QString::number(lat, 'f', 6) + QLatin1Char(',') + QString::number(lng, 'f', 6);
    if (route) return lmcSearchBase() + QStringLiteral("/maps/dir/?api=1&destination=") + ll;
    return lmcSearchBase() + QStringLiteral("/maps/search/") + uriComponent(query.isEmpty() ? ll : query) + QStringLiteral("/@") + ll +
           QStringLiteral(",17z");
}

// A query from _gQuery starts with the name, so the text before the first comma serves as a short
// title: "Centre, Main Street 1" gives "Centre".
QString lifeMapGoogleTitle(const QString& query) {
    if (query.isEmpty()) return QStringLiteral("Google Maps");
    const qsizetype comma = query.indexOf(QLatin1Char(','));
    return comma < 0 ? query : query.left(comma);
}

// Keeps ASCII digits and plus signs and drops all else, so "+00 (12) 34-5" becomes "tel:+0012345".
// A text without any of them gives no link, and the card then shows it as plain text.
std::optional<QUrl> lifeMapTelUrl(const QString& phone) {
    QString dial;
    for (const QChar ch : phone)
        if ((ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || ch == QLatin1Char('+')) dial += ch;
    if (dial.isEmpty()) return std::nullopt;
    return QUrl(QStringLiteral("tel:") + dial);
}

std::optional<QUrl> lifeMapMailUrl(const QString& email) {
    // One address: a local part and a dotted domain, nothing that would start a second address,
    // a header or a query.
    static const QRegularExpression one(QStringLiteral(R"(^[^\s@,;:<>()\[\]\\"?#&/%]+@[^\s@,;:<>()\[\]\\"?#&/%.]+(\.[^\s@,;:<>()\[\]\\"?#&/%.]+)+$)"));
    const QString address = email.trimmed();
    if (address.size() > 254 || !one.match(address).hasMatch()) return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // DecodedMode takes the address as literal text, so QUrl does the encoding where the link
    // needs it.
    url.setPath(address, QUrl::DecodedMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

std::optional<QUrl> lifeMapWebsiteUrl(const QString& website) {
    const QString text = website.trimmed();
    if (text.isEmpty()) return std::nullopt;
    // A text naming a scheme of its own other than the web's ("javascript:", "file:") is no web
    // site; "host:8080" is a port, not a scheme.
    static const QRegularExpression otherScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?![0-9])"));
    QString address = text;
    if (!text.startsWith(QLatin1String("http"))) {
        if (otherScheme.match(text).hasMatch()) return std::nullopt;
        address = QStringLiteral("https://") + text;
    }
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) return std::nullopt;
    return url;
}

void lifeMapLaunch(QWidget* context, const QUrl& url) {
    // The shared opener takes only web and mail links; the dialler is the desktop's own handler,
    // and a desktop without one ignores the launch.
    if (url.scheme() == QLatin1String("tel")) {
        (void)QDesktopServices::openUrl(url);
        return;
    }
    (void)ExternalLinkOpener::instance().open(context, url);
}

// Reads a JSON object whose values each describe one photo. An unreadable text and a wrong shape
// both give an empty hash, so the caller cannot tell them from an asset without photos.
QHash<QString, LifeMapCtrPhoto> lifeMapParseCtrPhotos(const QByteArray& text) {
    JsonReader::Limits limits;
    limits.maxDepth = 8;
    const JsonReader::Result read = JsonReader::read(text, limits);
    if (!read.ok() || !read.value.is_object()) return {};
    QHash<QString, LifeMapCtrPhoto> out;
    for (auto it = read.value.begin(); it != read.value.end(); ++it) {
        // One value of another shape spoils the asset.
        if (!it.value().is_object()) return {};
        LifeMapCtrPhoto photo;
        photo.asset = TavirCenter::_s(it.value(), "asset");
        photo.author = TavirCenter::_s(it.value(), "author");
        photo.license = TavirCenter::_s(it.value(), "license");
        // A refused path empties only the asset; the entry stays in the hash. Users of an entry
        // must therefore test asset.isEmpty(), as the centre card does, and not just whether an
        // entry exists.
        if (!lmcSafeAsset(photo.asset)) photo.asset.clear();
        out.insert(QString::fromStdString(it.key()), photo);
    }
    return out;
}

// Joins the searchable fields of each centre into one lower-case text, so that typing costs only a
// substring test per centre. _texts and _centres run in parallel by index and must be replaced
// together. The type label is in the chosen language, so a change of language needs another reset.
void LifeMapCentreSearch::reset(const QList<TavirCenter>& centres, bool korean) {
    _centres = centres;
    ++_builds;
    _texts.clear();
    _texts.reserve(centres.size());
    for (const TavirCenter& c : centres)
        _texts << QStringList{c.name, c.city, c.country, c.address, c.typeLabel(korean)}.join(QLatin1Char(' ')).toLower();
}

QList<LifeMapNearEntry> LifeMapCentreSearch::filtered(const QString& query, const std::optional<GeoPoint>& origin,
                                                      const QList<LifeMapNearEntry>& nearList) const {
    const QString q = query.trimmed().toLower();
    // Without a query there is nothing to filter, and without an origin there is no distance to
    // sort by; in both cases the prepared near list comes back unchanged.
    if (q.isEmpty() || !origin) return nearList;
    std::vector<std::pair<double, qsizetype>> hits;
    for (qsizetype i = 0; i < _texts.size(); ++i) {
        // The query is matched as one piece, not word by word. City and country stand side by side
        // in the text, so "seoul korea" finds a centre with those two values, while "korea seoul"
        // does not find it through them.
        if (!_texts[i].contains(q)) continue;
        const double m = geodesicMetres(origin->lat, origin->lng, _centres[i].lat, _centres[i].lng);
        // Rounded to whole metres and then turned into kilometres: 12345.6 m becomes 12.346.
        // Centres equal to the metre are ordered by their index, the second half of the pair,
        // which keeps the order stable between searches.
        hits.emplace_back(std::round(m) / 1000.0, i);
    }
    const size_t keep = std::min(hits.size(), size_t(kMaxResults));
    // Just the nearest kMaxResults hits are put in order, and the rest are dropped unsorted. With
    // fewer hits, keep is their number and the range stays within the vector.
    std::partial_sort(hits.begin(), hits.begin() + qsizetype(keep), hits.end());
    QList<LifeMapNearEntry> out;
    out.reserve(qsizetype(keep));
    for (size_t i = 0; i < keep; ++i) out.append({_centres[hits[i].second], hits[i].first});
    return out;
}

// Rows and marked centre change inside one reset, so a view never sees new rows with the old mark.
// The reset invalidates indexes held from before.
void LifeMapNearModel::setEntries(const QList<LifeMapNearEntry>& entries, const std::optional<TavirCenter>& on) {
    beginResetModel();
    _entries = entries;
    _on = on;
    endResetModel();
}

int LifeMapNearModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(_entries.size());
}

QString LifeMapNearModel::subOf(const TavirCenter& c) {
    QStringList where;
    for (const QString& s : {c.city, c.country})
        if (!s.isEmpty()) where << s;
    QString sub = c.typeLabel(koreanUi());
    if (!where.isEmpty()) sub += QStringLiteral(" · ") + where.join(QStringLiteral(", "));
    return sub;
}

QVariant LifeMapNearModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _entries.size()) return {};
    const auto& [c, km] = _entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return c.name;
    case SubRole:
        return subOf(c);
    case DistanceRole:
        return lifeMapDistanceText(km);
    case IconRole:
        return _iconOf(c.type);
    case ColourRole:
        return QColor::fromRgba(_colorOf(c.type));
    case OnRole:
        // The marked centre is a copy, so it is recognised by its values. Name, position and type
        // must all agree, which keeps apart two centres that share a name or a place.
        return _on && _on->name == c.name && _on->lat == c.lat && _on->lng == c.lng && _on->type == c.type;
    default:
        return {};
    }
}

// The list has no selection of its own: the highlighted row comes from the model's OnRole. Mouse
// tracking lets the hover tint follow the pointer with no button pressed.
LifeMapNearList::LifeMapNearList(QWidget* parent) : QListView(parent), _model(new LifeMapNearModel(this)) {
    setObjectName(QStringLiteral("nearList"));
    setModel(_model);
    setItemDelegate(new LmcRowDelegate(this));
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::PointingHandCursor);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid() || index.row() >= _model->entries().size()) return;
        // A copy: the receivers replace the rows the entry lives in.
        const TavirCenter centre = _model->entries()[index.row()].first;
        Q_EMIT picked(centre);
    });
}

// The rectangle is in viewport coordinates and moves with scrolling; a row that does not exist
// gives an empty one.
QRect LifeMapNearList::rowRect(int row) const {
    return visualRect(_model->index(row));
}

QLineEdit* _nearSearchBox(QWidget* parent, const std::function<void(const QString&)>& onChange) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QStringLiteral("nearSearch"));
    box->setPlaceholderText(koOrE("센터 찾기 — 이름·도시·나라", "Find a centre — name, city, country"));
    box->addAction(IconPainter::icon(IconFamily::line, QStringLiteral("explore"), kNearGrey, 16), QLineEdit::LeadingPosition);
    box->setClearButtonEnabled(true);
    box->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #B8C9CE;border-radius:6px;padding:4px 6px;background:white;}"));
    // The callback is copied into the connection, which ends with the box. textChanged also fires
    // when code sets the text, so a caller that must not trigger the callback has to block the
    // signal, as showEntries does.
    QObject::connect(box, &QLineEdit::textChanged, box, [onChange](const QString& text) { onChange(text); });
    return box;
}

QString lifeMapCountLine(const QString& query, int n) {
    const bool ko = koreanUi();
    // A query of spaces counts as none, in line with the trimming in
    // LifeMapCentreSearch::filtered.
    if (!query.trimmed().isEmpty())
        return ko ? QStringLiteral("찾은 곳 ") + QString::number(n) : L10nService::instance().tF(QStringLiteral("{0} found"), {n});
    return ko ? QStringLiteral("가까운 ") + QString::number(n) + QStringLiteral("곳")
              : L10nService::instance().tF(QStringLiteral("{0} nearest"), {n});
}

LifeMapNearPanel::LifeMapNearPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("nearPanel"));
    QVBoxLayout* column = lmcWhiteColumn(this);
    QToolButton* close = nullptr;
    lmcHeading(this, column, &close);
    connect(close, &QToolButton::clicked, this, &LifeMapNearPanel::closeRequested);
    // Typing only reports the text. The rows and the count stay as they are until the owner calls
    // showEntries.
    _search = _nearSearchBox(this, [this](const QString& text) { Q_EMIT queryChanged(text); });
    lmcInset(column, _search);
    _count = lmcLabel(this, QString(), 12, kNearGrey);
    _count->setObjectName(QStringLiteral("nearCount"));
    _count->setContentsMargins(14, 0, 14, 0);
    column->addWidget(_count);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color:#D5E2E6;"));
    column->addWidget(divider);
    _list = new LifeMapNearList(this);
    column->addWidget(_list, 1);
    connect(_list, &LifeMapNearList::picked, this, &LifeMapNearPanel::picked);
}

QString LifeMapNearPanel::countText() const {
    return _count->text();
}

void LifeMapNearPanel::showEntries(const QString& query, const QList<LifeMapNearEntry>& entries, const std::optional<TavirCenter>& on) {
    // Text that is already equal is left alone, since setting it would move the cursor while the
    // user types. The blocker stops a text set from outside from coming back as queryChanged.
    if (_search->text() != query) {
        const QSignalBlocker quiet(_search);
        _search->setText(query);
    }
    _count->setText(lifeMapCountLine(query, int(entries.size())));
    _list->nearModel()->setEntries(entries, on);
}

// The filter is kept and called for each change of the text, so whatever it refers to must live as
// long as the sheet.
LifeMapNearSheet::LifeMapNearSheet(Filter filter, int height) : _filter(std::move(filter)) {
    setObjectName(QStringLiteral("nearSheet"));
    setFixedHeight(height);
    QVBoxLayout* column = lmcWhiteColumn(this);
    lmcHeading(this, column, nullptr);
    // Typing filters only the sheet's own rows.
    _search = _nearSearchBox(this, [this](const QString& text) { _list->nearModel()->setEntries(_filter(text), std::nullopt); });
    lmcInset(column, _search);
    _list = new LifeMapNearList(this);
    column->addWidget(_list, 1);
    // The first rows come from an empty query. The search box was connected before the list
    // existed, which works because its callback runs only once the user types.
    _list->nearModel()->setEntries(_filter(QString()), std::nullopt);
    // The pick closes the overlay, and its result is a QVariant holding the TavirCenter.
    connect(_list, &LifeMapNearList::picked, this, [this](const TavirCenter& c) { ModalOverlay::finishFrom(this, QVariant::fromValue(c)); });
}

// Builds one of two forms. The hover form is for reading only: photo with credit, name, place,
// address and phone. The full form adds a close button, the distance, the map buttons and the
// contacts. A missing photo, distance or contact leaves its part out.
LifeMapCentreCard::LifeMapCentreCard(const TavirCenter& centre, const std::optional<LifeMapCtrPhoto>& photo, const std::optional<double>& km,
                                     bool hover, QWidget* parent)
    : QWidget(parent), _centre(centre) {
    setObjectName(hover ? QStringLiteral("ctrHover") : QStringLiteral("ctrCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 10, 10);
    column->setSpacing(6);
    const bool ko = koreanUi();
    const QColor colour = QColor::fromRgba(_colorOf(centre.type));
    if (hover && photo && !photo->asset.isEmpty()) {
        // Says that a photo box was placed, not that its image could be loaded; that is known only
        // after the box has painted.
        _hasPhoto = true;
        column->addWidget(new LifeMapPhotoBox(photo->asset, 160, 640, 8, this));
        QLabel* credit = lmcLabel(this, QStringLiteral("📷 ") + photo->author + QStringLiteral(" · ") + photo->license, 10, kNearGrey);
        credit->setObjectName(QStringLiteral("ctrCredit"));
        credit->setWordWrap(false);
        column->addWidget(credit);
    }
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* icon = new QLabel(this);
    const int iconSide = hover ? 16 : 18;
    icon->setPixmap(IconPainter::icon(IconFamily::line, lifeMapDrawable(_iconOf(centre.type)), colour, iconSide).pixmap(iconSide, iconSide));
    top->addWidget(icon, 0, Qt::AlignTop);
    QLabel* name = lmcLabel(this, centre.name, hover ? 14 : 15, kNearInk, true);
    name->setObjectName(QStringLiteral("ctrName"));
    top->addWidget(name, 1);
    if (!hover) {
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("ctrClose"));
        close->setAutoRaise(true);
        close->setToolTip(koOrE("닫기", "Close"));
        close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), kNearInk, 16));
        connect(close, &QToolButton::clicked, this, &LifeMapCentreCard::closeRequested);
        top->addWidget(close, 0, Qt::AlignTop);
    }
    column->addLayout(top);
    QStringList parts;
    // The hover line names the type, city and country. The full card's line has the type, then the
    // distance if one was given, then a note when the position is not verified, as in "12 km ·
    // approx. location" after the type.
    if (hover) {
        for (const QString& s : {centre.typeLabel(ko), centre.city, centre.country})
            if (!s.isEmpty()) parts << s;
    } else {
        parts << centre.typeLabel(ko);
        if (km) parts << lifeMapDistanceText(*km);
        if (!centre.verified) parts << koOrE("대략 위치", "approx. location");
    }
    _line = lmcLabel(this, parts.join(QStringLiteral(" · ")), 13, kNearGrey);
    _line->setObjectName(QStringLiteral("ctrLine"));
    column->addWidget(_line);
    if (!centre.address.isEmpty()) {
        // An address of any length from the asset is shown, cut where no card could hold it.
        const QString shown = centre.address.size() > kMaxAddressShown ? centre.address.left(kMaxAddressShown) + QStringLiteral("…") : centre.address;
        QLabel* address = lmcLabel(this, shown, 12, kNearInk);
        address->setObjectName(QStringLiteral("ctrAddress"));
        address->setTextInteractionFlags(hover ? Qt::NoTextInteraction : Qt::TextSelectableByMouse);
        column->addWidget(address);
    }
    // The hover form ends here, with the phone as plain text, so none of the buttons or
    // connections below exist for it.
    if (hover) {
        if (!centre.phone.isEmpty()) column->addWidget(lmcLabel(this, QStringLiteral("☎ ") + centre.phone, 12, kNearInk));
        return;
    }
    if (photo && !photo->asset.isEmpty()) {
        _hasPhoto = true;
        column->addWidget(new LifeMapPhotoBox(photo->asset, 150, 840, 8, this));
    }
    auto* buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("ctrButtons"));
    auto* flow = new FlowLayout(buttons, 4, 2);
    flow->setContentsMargins(0, 2, 0, 0);
    // The click handlers capture this copy by value, since the constructor's argument may be gone
    // by the time a button is clicked.
    const TavirCenter c = centre;
    auto add = [&](QPushButton* b) { flow->addWidget(b); };
    QPushButton* street = lmcTextButton(buttons, "ctrStreetView", QStringLiteral("explore"), koOrE("스트리트 뷰", "Street View"));
    connect(street, &QPushButton::clicked, this, [this, c] { Q_EMIT webTab(lifeMapStreetViewUrl(c), c.name); });
    add(street);
    QPushButton* photos = lmcTextButton(buttons, "ctrPhotos", QStringLiteral("photo_library"), koOrE("구글 지도 사진", "Photos on Google Maps"));
    connect(photos, &QPushButton::clicked, this, [this, c] { Q_EMIT webTab(lifeMapCentrePhotosUrl(c), c.name); });
    add(photos);
    QPushButton* map = lmcTextButton(buttons, "ctrGoogle", QStringLiteral("map_outlined"), koOrE("구글 지도", "Google Maps"));
    // The google signal carries the query, the position and the route flag, and leaves building
    // the link to the receiver; webTab above carries a finished link and a title.
    connect(map, &QPushButton::clicked, this, [this, c] { Q_EMIT google(_gQuery(c), c.lat, c.lng, false); });
    add(map);
    QPushButton* route = lmcTextButton(buttons, "ctrDirections", QStringLiteral("route"), koOrE("길찾기", "Directions"));
    connect(route, &QPushButton::clicked, this, [this, c] { Q_EMIT google(_gQuery(c), c.lat, c.lng, true); });
    add(route);
    // A contact that gives no link of its kind shows as text, never as a button.
    auto contact = [&](const char* name, const QString& icon, const QString& label, const std::optional<QUrl>& url) {
        if (url) {
            QPushButton* b = lmcTextButton(buttons, name, icon, label);
            // The handler needs its own copy: the optional belongs to the caller and ends with the
            // constructor, long before a click.
            const QUrl target = *url;
            connect(b, &QPushButton::clicked, this, [this, target] { lifeMapLaunch(this, target); });
            add(b);
        } else {
            QLabel* text = lmcLabel(buttons, label, 12, kNearInk);
            // The text form has its own object name, so "ctrEmail" is found only as a button and
            // "ctrEmailText" only as a label.
            text->setObjectName(QString::fromLatin1(name) + QStringLiteral("Text"));
            text->setWordWrap(false);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            flow->addWidget(text);
        }
    };
    if (!centre.phone.isEmpty()) contact("ctrPhone", QStringLiteral("devices"), centre.phone, lifeMapTelUrl(centre.phone));
    if (!centre.email.isEmpty()) contact("ctrEmail", QStringLiteral("mail"), centre.email, lifeMapMailUrl(centre.email));
    if (!centre.website.isEmpty()) {
        const std::optional<QUrl> site = lifeMapWebsiteUrl(centre.website);
        // A usable site gets the short word as its label, because the button opens it. Otherwise
        // the raw text is shown, so that the reader still sees what was given.
        contact("ctrWebsite", QStringLiteral("language"), site ? koOrE("웹사이트", "Website") : centre.website, site);
    }
    column->addWidget(buttons);
}

QString LifeMapCentreCard::line() const {
    return _line->text();
}

} // namespace zelvora
