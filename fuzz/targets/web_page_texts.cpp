// What a web page's collecting script returns, as the browser reads it and cuts it into pieces:
// nothing may throw, and no piece may be blank, pass its size or the count.
#include "support/fuzz_support.h"

#include "ui/browser/inapp_browser_screen.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const std::optional<QStringList> texts = webTextsFromJson(bytes);
    if (!texts) return 0;
    for (const int maxPiece : {1, 7, InAppBrowserScreen::kMaxPiece}) {
        const QList<WebTextNode> nodes = webTextPieces(*texts, maxPiece, InAppBrowserScreen::kMaxPieces);
        int pieces = 0;
        int last = -1;
        for (const WebTextNode& node : nodes) {
            if (node.index <= last || node.index >= texts->size() || node.pieces.isEmpty()) __builtin_trap();
            last = node.index;
            for (const QString& piece : node.pieces) {
                if (piece.isEmpty() || piece.size() > maxPiece || piece.trimmed() != piece) __builtin_trap();
                ++pieces;
            }
        }
        if (pieces > InAppBrowserScreen::kMaxPieces) __builtin_trap();
    }
    return 0;
}
