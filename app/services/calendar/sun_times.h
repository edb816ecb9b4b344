#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace zelvora {

enum class SunPolar {
    none,   // both times exist
    noRise, // the sun stays below the horizon
    noSet,  // the sun stays above the horizon
};

// The sunrise and sunset of one day at a place, as wall clocks of the place's zone.
struct SunTimes {
    // Carried in the zone used (the place's, else the device's), to the nearest minute; seconds
    // are 0, so date() and time() are the wall clock shown.
    std::optional<QDateTime> sunrise;
    // That evening's sunset: far north in summer it falls after midnight and carries the next date.
    std::optional<QDateTime> sunset;
    SunPolar polar = SunPolar::none;
    QDate day; // the civil day asked for

    // A missing, empty, malformed or unknown zone name uses the device's zone. Never throws;
    // an invalid date or a position that is not a number gives no times.
    static SunTimes of(int year, int month, int day, const std::optional<QString>& tzName, double lat, double lon);
    // "HH:mm", or "--:--" without a time.
    static QString hm(const std::optional<QDateTime>& time);
    // As hm, followed by the time's date when it falls after the day (a sunset after midnight).
    static QString hmOn(const std::optional<QDateTime>& time, const QDate& day);
    // Reads the list of zone names once per process.
    static void ensureTz();

  private:
    friend struct SunTimesInternals; // tests reach the astronomy through it

    // Hours UTC in [0, 24) of the rising or setting on the day starting at dayUtc, or none when
    // the sun does not cross the horizon.
    static std::optional<double> _utcHours(const QDateTime& dayUtc, bool rising, double lat, double lon);
    // The setting that ends the civil day's daylight, on whichever date it falls; none when the
    // sun does not set that evening.
    static std::optional<QDateTime> _eveningSunset(const QDate& day, const QTimeZone& zone, double lat, double lon);
    static double _norm(double value, double modulus);
};

} // namespace zelvora
