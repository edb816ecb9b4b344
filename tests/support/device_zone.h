#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace zelvora::test {

// The device's time zone set through TZ for one scope, and put back after it.
class DeviceZone {
  public:
    explicit DeviceZone(const char* tz) : _had(qEnvironmentVariableIsSet("TZ")), _old(qgetenv("TZ")) {
        qputenv("TZ", tz);
        tzset();
    }
    ~DeviceZone() {
        if (_had) qputenv("TZ", _old);
        else qunsetenv("TZ");
        tzset();
    }
    DeviceZone(const DeviceZone&) = delete;
    DeviceZone& operator=(const DeviceZone&) = delete;

  private:
    bool _had;
    QByteArray _old;
};

} // namespace zelvora::test
