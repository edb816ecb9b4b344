#pragma once

#include "services/records/tavir_centers_service.h"
#include "ui/common/map/tile_map_view.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>
#include <QList>
#include <QListView>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;

namespace zelvora {

// A centre with its distance in km.
using LifeMapNearEntry = std::pair<TavirCenter, double>;

// A photo of the bundle drawn at the box's width (decoded at `decodeWidth`), corners rounded by
// `radius`; an image that does not load leaves the box empty at its height.
class LifeMapPhotoBox : public QWidget {
  public:
    LifeMapPhotoBox(QString asset, int height, int decodeWidth, double radius, QWidget* parent);
    bool loaded() const { return _loaded; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString _asset;
    int _decode;
    double _radius;
    QPixmap _shot;
    bool _loaded = false;
};

// The web map's hosts: search, photos and directions share one, street view has its own. An
// empty search host is the map site setting; a host that is not an https web address falls back.
struct LifeMapWebMapHosts {
    QString search;
    QString streetView = QStringLiteral("https://www.google.com");
};
LifeMapWebMapHosts& lifeMapWebMapHosts();

// " km" after the whole number from 10 on, one decimal below.
QString lifeMapDistanceText(double km);
// What the web map searches for a centre: the name with its address, else its city and country.
QString _gQuery(const TavirCenter& centre);
QString lifeMapStreetViewUrl(const TavirCenter& centre);
QString lifeMapCentrePhotosUrl(const TavirCenter& centre);
// The web map's search or, with `route`, its directions to the position.
QString lifeMapGoogleUrl(const QString& query, double lat, double lng, bool route);
// The tab's title: the query up to its first comma, "Google Maps" without one.
QString lifeMapGoogleTitle(const QString& query);
// The contact links a centre card launches; none where the text gives no link of that kind, so
// an address of the asset can never launch anything else.
std::optional<QUrl> lifeMapTelUrl(const QString& phone);
std::optional<QUrl> lifeMapMailUrl(const QString& email);
std::optional<QUrl> lifeMapWebsiteUrl(const QString& website);
// Hands a contact link to the desktop; a failure is ignored.
void lifeMapLaunch(QWidget* context, const QUrl& url);

struct LifeMapCtrPhoto {
    QString asset;
    QString author;
    QString license;
};
// The photos asset read as photo key to photo; empty on any fault.
QHash<QString, LifeMapCtrPhoto> lifeMapParseCtrPhotos(const QByteArray& text);

// The search over every centre. Each centre's lower-cased text is made once per screen, not per
// keystroke.
class LifeMapCentreSearch {
  public:
    static constexpr int kMaxResults = 300;
    void reset(const QList<TavirCenter>& centres, bool korean);
    qsizetype size() const { return _centres.size(); }
    // How many times the texts were made.
    int builds() const { return _builds; }
    // `nearList` for a blank query or without an origin; else the matches with their ellipsoidal
    // distances, nearest first, at most 300.
    QList<LifeMapNearEntry> filtered(const QString& query, const std::optional<GeoPoint>& origin,
                                     const QList<LifeMapNearEntry>& nearList) const;

  private:
    QList<TavirCenter> _centres;
    QStringList _texts;
    int _builds = 0;
};

// The rows of the nearest list and of the search.
class LifeMapNearModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { TitleRole = Qt::UserRole + 1, SubRole, DistanceRole, IconRole, ColourRole, OnRole };
    using QAbstractListModel::QAbstractListModel;
    void setEntries(const QList<LifeMapNearEntry>& entries, const std::optional<TavirCenter>& on);
    const QList<LifeMapNearEntry>& entries() const { return _entries; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The row's subtitle: the type label, then city and country.
    static QString subOf(const TavirCenter& centre);

  private:
    QList<LifeMapNearEntry> _entries;
    std::optional<TavirCenter> _on;
};

// A list of centre rows; a click names the centre.
class LifeMapNearList : public QListView {
    Q_OBJECT
  public:
    explicit LifeMapNearList(QWidget* parent = nullptr);
    LifeMapNearModel* nearModel() const { return _model; }
    // Where a row is drawn, for tests that press it.
    QRect rowRect(int row) const;

  Q_SIGNALS:
    void picked(const TavirCenter& centre);

  private:
    LifeMapNearModel* _model;
};

// The search box of the panel and of the sheet.
QLineEdit* _nearSearchBox(QWidget* parent, const std::function<void(const QString&)>& onChange);
// The count line of the side panel.
QString lifeMapCountLine(const QString& query, int n);

// The side panel: heading, search, count line and the rows.
class LifeMapNearPanel : public QWidget {
    Q_OBJECT
  public:
    explicit LifeMapNearPanel(QWidget* parent);
    QLineEdit* search() const { return _search; }
    LifeMapNearList* list() const { return _list; }
    QString countText() const;
    void showEntries(const QString& query, const QList<LifeMapNearEntry>& entries, const std::optional<TavirCenter>& on);

  Q_SIGNALS:
    void closeRequested();
    void queryChanged(const QString& query);
    void picked(const TavirCenter& centre);

  private:
    QLineEdit* _search;
    QLabel* _count;
    LifeMapNearList* _list;
};

// The narrow screen's sheet: its own query over the same search; a pick closes it with the row.
class LifeMapNearSheet : public QWidget {
    Q_OBJECT
  public:
    using Filter = std::function<QList<LifeMapNearEntry>(const QString&)>;
    LifeMapNearSheet(Filter filter, int height);
    QLineEdit* search() const { return _search; }
    LifeMapNearList* list() const { return _list; }

  private:
    Filter _filter;
    QLineEdit* _search;
    LifeMapNearList* _list;
};

// The selected centre's card and the small card of a hovered centre.
class LifeMapCentreCard : public QWidget {
    Q_OBJECT
  public:
    // `hover`: the small card, without distance, buttons or close.
    LifeMapCentreCard(const TavirCenter& centre, const std::optional<LifeMapCtrPhoto>& photo, const std::optional<double>& km,
                      bool hover, QWidget* parent);
    const TavirCenter& centre() const { return _centre; }
    QString line() const;
    bool hasPhoto() const { return _hasPhoto; }

  Q_SIGNALS:
    void closeRequested();
    void webTab(const QString& address, const QString& title);
    void google(const QString& query, double lat, double lng, bool route);

  private:
    TavirCenter _centre;
    QLabel* _line = nullptr;
    bool _hasPhoto = false;
};

} // namespace zelvora
