// A scripture file's English texts and term maps as the word galaxy counts them and builds its graph.
#include "support/fuzz_support.h"

#include "services/study/study_galaxy_data.h"
#include "ui/report/word_galaxy_page.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace zelvora;

// Reads the bytes as a JSON object, counts its texts with _scriptureGalaxyData, then builds a
// graph from the counts and hit-tests it. Counts and term pairs are checked before the graph takes
// them in, and the edges' node indexes before the painter is asked. A broken rule ends in
// __builtin_trap, which the fuzzer sees as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QJsonObject file = QJsonDocument::fromJson(bytes).object();
    if (file.isEmpty()) {
        // Not a file: the bytes as one paragraph's English and term map.
        const QString text = QString::fromUtf8(bytes);
        // Bytes that are no JSON object, such as grace, become
        // {"paragraphs":[{"en":"grace","term":"grace"}]}, so plain text reaches the counting too.
        file = QJsonObject{{"paragraphs", QJsonArray{QJsonObject{{"en", text}, {"term", text}}}}};
    }
    const GalaxyData d = _scriptureGalaxyData(file);
    for (auto it = d.wordCounts.cbegin(); it != d.wordCounts.cend(); ++it)
        if (it.value() < 1 || it.key().size() < 3 || it.key() != it.key().toLower() || galaxyStopWord(it.key())) __builtin_trap();
    for (const GalaxyTermPairs& p : d.termPairs) {
        if (p.source.isEmpty() || p.translations.isEmpty()) __builtin_trap();
        for (const auto& t : p.translations)
            if (t.first.isEmpty() || t.second < 1) __builtin_trap();
    }
    _WordGalaxyDialogState s;
    s._buildGraph(d);
    if (s._edges.size() > _WordGalaxyDialogState::kMaxEdges || s._index.size() != s._nodes.size()) __builtin_trap();
    for (const auto& [a, b] : s._edges)
        if (a < 0 || b < 0 || a >= s._nodes.size() || b >= s._nodes.size() || !s._nodes.at(b).isTarget) __builtin_trap();
    const QSizeF frame(640, 480);
    // An empty graph selects nothing, since index 0 would name no node. The point tested below is
    // the middle of the 640 by 480 frame.
    s._selected = s._nodes.isEmpty() ? std::nullopt : std::optional<int>(0);
    s._focus = 0.5;
    const std::optional<int> hit = s.painter().hitNode(QPointF(320, 240), frame);
    if (hit && (*hit < 0 || *hit >= s._nodes.size())) __builtin_trap();
    return 0;
}
