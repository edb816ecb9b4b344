// A provider's event stream as the chat reads it: decoded, cut into lines and each line read.
#include "support/fuzz_support.h"

#include "services/chat/chat_stream_reader.h"

#include <QStringDecoder>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    // Fed in two pieces cut at a point the input picks, as the network may cut it.
    const qsizetype cut = bytes.isEmpty() ? 0 : qsizetype(uint8_t(bytes.at(0))) % (bytes.size() + 1);
    QStringDecoder decoder(QStringDecoder::Utf8);
    ChatStreamLines lines;
    QStringList all;
    for (const QByteArray& piece : {bytes.left(cut), bytes.mid(cut)}) {
        const QString text = decoder.decode(piece);
        if (decoder.hasError()) return 0;
        all += lines.feed(text);
    }
    all.append(lines.rest());
    for (const QString& line : all) {
        if (line.contains(u'\n') || line.contains(u'\r')) __builtin_trap();
        const ChatStreamLine read = ChatStreamLine::read(line);
        if (!read.isData && (read.isDone || !read.delta.isEmpty() || read.usage)) __builtin_trap();
        if (read.usage && read.usage->first <= 0 && read.usage->second <= 0) __builtin_trap();
    }
    return 0;
}
