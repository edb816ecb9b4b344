// The saved sunrise and sunset place as a backup from another device brings it back: the
// preference text read at start, and the place record inside it.
#include "support/fuzz_support.h"

#include "platform/preferences.h"
#include "services/calendar/fast_location.h"

#include <QJsonDocument>
#include <cmath>

using namespace zelvora;

namespace {

// What the program keeps is a real place it can write and read back unchanged.
void checkPlace(const FastPlace& p) {
    if (!std::isfinite(p.lat) || !std::isfinite(p.lon) || std::abs(p.lat) > 90 || std::abs(p.lon) > 180) __builtin_trap();
    if (p.name.size() > FastPlace::kMaxNameLength) __builtin_trap();
    const QByteArray saved = QJsonDocument(p.toJson()).toJson(QJsonDocument::Compact);
    const std::optional<FastPlace> again = FastPlace::fromJson(QJsonDocument::fromJson(saved).object());
    if (!again || !(*again == p)) __builtin_trap();
}

std::optional<FastPlace> placeOf(const QByteArray& bytes) {
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject()) return std::nullopt;
    std::optional<FastPlace> p = FastPlace::fromJson(doc.object());
    if (p) checkPlace(*p);
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QByteArray bytes = fuzz::bytesOf(data, size);
    (void)placeOf(bytes);

    // The start-up read of the text as stored gives the same place, or none, and leaves the text.
    const QString text = QString::fromUtf8(bytes);
    const std::optional<FastPlace> stored = placeOf(text.toUtf8());
    Preferences::instance().setString(FastLocationService::kPrefKey, text);
    FastLocationService& service = fastLocationService();
    service.resetForTests();
    fuzz::runToEnd(service.load());
    if (service.place() != stored) __builtin_trap();
    if (Preferences::instance().getString(FastLocationService::kPrefKey) != text) __builtin_trap();
    return 0;
}
