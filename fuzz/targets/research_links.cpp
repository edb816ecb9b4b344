// A research card's source lines and links, as passed-on research files bring them: the lines
// before the first NUL byte, the links after it, one per line.
#include "support/fuzz_support.h"

#include "services/journeys/journey_source.h"
#include "services/research/board/source_links.h"

#include <QSet>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const qsizetype cut = bytes.indexOf('\0');
    const QStringList sources = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut)).split(QLatin1Char('\n'));
    const QStringList links = cut < 0 ? QStringList() : QString::fromUtf8(bytes.mid(cut + 1)).split(QLatin1Char('\n'));

    const auto match = rsMatchSourceLinks(sources, links);
    // Placed links are web links of the list, beside lines that exist, each placed once.
    qsizetype placed = 0;
    for (auto it = match->cbegin(); it != match->cend(); ++it) {
        if (it.key() < 0 || it.key() >= sources.size() || it->isEmpty()) __builtin_trap();
        for (const QString& l : *it) {
            if (!l.startsWith(QLatin1String("http")) || !links.contains(l)) __builtin_trap();
            ++placed;
        }
    }
    if (placed > links.size()) __builtin_trap();
    // The memo answers the same object for the same texts.
    if (rsMatchSourceLinks(sources, links) != match) __builtin_trap();
    for (const QString& l : rsUnmatchedLinks(sources, links))
        if (!links.contains(l)) __builtin_trap();

    for (const QString& link : links) {
        if (rsLinkChipLabel(link).size() > 42) __builtin_trap();
        (void)rsYoutubeId(link);
        (void)rsLinkName(link);
        for (const QString& t : _rsLinkToks(link, true))
            if (t.isEmpty()) __builtin_trap();
    }
    for (const QString& line : sources) {
        if (const std::optional<JourneySourceRef> ref = journeySourceRef(line)) {
            if (ref->number.isEmpty()) __builtin_trap();
            for (const QChar c : ref->number)
                if (c < QLatin1Char('0') || c > QLatin1Char('9')) __builtin_trap();
        }
        (void)rsSourceShown(line);
    }
    return 0;
}
