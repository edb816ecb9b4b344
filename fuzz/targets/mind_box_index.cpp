// The mind-map picture index as a restored profile can hold it.
#include "support/fuzz_support.h"

#include "platform/preferences.h"
#include "services/records/mind_image_box.h"

#include <QFileInfo>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    Preferences::instance().setString(MindImageBox::storeKey, QString::fromUtf8(fuzz::bytesOf(data, size)));
    MindImageBox& box = MindImageBox::instance();
    box._reset();
    box.load();
    // Only the box's own files are listed; removing them all stores the empty list.
    for (const MindImageItem& item : box.items())
        if (!MindImageBox::isOwnFile(item)) __builtin_trap();
    box.clear();
    if (Preferences::instance().getString(MindImageBox::storeKey) != QStringLiteral("[]")) __builtin_trap();
    return 0;
}
