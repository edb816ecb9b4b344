// The centre photos asset: read whole or not at all, no photo path outside the bundle.
#include "support/fuzz_support.h"

#include "ui/records/journeys/life_map_centres.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QHash<QString, LifeMapCtrPhoto> photos = lifeMapParseCtrPhotos(fuzz::bytesOf(data, size));
    for (const LifeMapCtrPhoto& p : photos)
        if (!p.asset.isEmpty() && (!p.asset.startsWith(QLatin1String("assets/")) || p.asset.contains(QLatin1String("..")))) __builtin_trap();
    return 0;
}
