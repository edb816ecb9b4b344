// A term file of ready-made topic names, read as the topic panel reads the user's file.
#include "support/fuzz_support.h"

#include "services/records/tag_suggestions.h"

#include <QSet>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const fuzz::InputFolder folder;
    const QString path = folder.write(QStringLiteral("extra_terms.json"), fuzz::bytesOf(data, size));
    const std::optional<QByteArray> text = TagSuggestionsBuilder::readTermFile(path);
    if (!text || text->size() > TagSuggestionsBuilder::kMaxTermFileBytes) __builtin_trap();
    TagSuggestionsBuilder builder;
    builder.addExtra(*text);
    // A second file adds to the groups of the first without repeating their terms.
    builder.addExtra(*text);
    QSet<QString> groups;
    for (const SuggestionGroup& g : builder.take()) {
        if (g.name.isEmpty() || g.name != g.name.trimmed() || groups.contains(g.name)) __builtin_trap();
        groups.insert(g.name);
        const QSet<QString> unique(g.terms.begin(), g.terms.end());
        if (g.terms.isEmpty() || unique.size() != g.terms.size()) __builtin_trap();
        for (const QString& t : g.terms)
            if (t.isEmpty() || t != t.trimmed()) __builtin_trap();
    }
    return 0;
}
