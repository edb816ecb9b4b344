#pragma once

#include "platform/geolocation_plugin.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <optional>
#include <stdexcept>

namespace zelvora {

// The Korean member of a Korean and English pair in a Korean UI, else the English one translated.
QString calendarPair(const QString& ko, const QString& en);

// The place the sun times are computed for.
struct FastPlace {
    static constexpr int kMaxNameLength = 200;

    QString name;
    double lat = 0;
    double lon = 0;
    std::optional<QString> tz;
    QString source = QStringLiteral("city"); // "city", "gps" or "map"

    QJsonObject toJson() const;
    // None unless the keys have their types, the position is on the globe and the name is at
    // most 200 characters: saved texts come back from backups of other devices.
    static std::optional<FastPlace> fromJson(const QJsonObject& json);
    bool operator==(const FastPlace&) const = default;
};

// A row of the built-in city list.
struct FastCity {
    QString ko;
    QString en;
    QString tz;
    double lat = 0;
    double lon = 0;

    FastPlace toPlace(bool isKo) const;
    // The 56 cities in their fixed order.
    static const QList<FastCity>& all();
    // The cities whose Korean name holds the text as typed or whose English name holds it
    // ignoring case; all of them for an empty text.
    static QList<FastCity> matching(const QString& text);
};

// Why a position fix failed: "service", "denied" or "nofix".
class FastLocationError : public std::runtime_error {
  public:
    explicit FastLocationError(const QString& code) : std::runtime_error(code.toStdString()), _code(code) {}
    const QString& code() const { return _code; }

  private:
    QString _code;
};

// Keeps the fast place for the process and in the preferences under "fast_place_v1".
class FastLocationService : public QObject {
    Q_OBJECT
  public:
    static inline const QString kPrefKey = QStringLiteral("fast_place_v1");
    static constexpr int kLastKnownWaitMs = 4000;
    // The same bound without a last known position: a desktop's position source may never answer.
    static constexpr int kNoLastKnownWaitMs = 4000;

    static FastLocationService& instance();

    const std::optional<FastPlace>& place() const { return _place; }

    // Reads the saved place once per process.
    QCoro::Task<> load();
    QCoro::Task<> set(FastPlace place);
    // Throws FastLocationError.
    QCoro::Task<FastPlace> useGps(bool isKo);
    // Throws FastLocationError.
    QCoro::Task<GeoPosition> gpsFix();
    static FastCity nearestCity(double lat, double lon);
    static QCoro::Task<std::optional<QString>> deviceTz();

    // Tests start a fresh process state and shorten the two waits.
    void resetForTests();
    void setWaitsForTests(int lastKnownMs, int noLastKnownMs);

  Q_SIGNALS:
    // A different place was set.
    void placeChanged();

  private:
    FastLocationService() = default;
    void _setPlace(const FastPlace& place);

    std::optional<FastPlace> _place;
    bool _loaded = false;
    int _lastKnownWaitMs = kLastKnownWaitMs;
    int _noLastKnownWaitMs = kNoLastKnownWaitMs;
};

inline FastLocationService& fastLocationService() {
    return FastLocationService::instance();
}

} // namespace zelvora

Q_DECLARE_METATYPE(zelvora::FastPlace)
