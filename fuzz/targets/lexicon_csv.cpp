// A term table the user picks for the lexicon editor: any bytes, decoded, split into lines and cells,
// and planned into import rows with and without a default glossary. The bytes go straight to the
// decoder the file reader hands them to: writing each input to a file first cost far more than the
// parse.
#include "support/fuzz_support.h"

#include "services/glossary/lexicon/lexicon_csv_import.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    QString refusal;
    const std::optional<QString> text = LexCsvImport::decode(fuzz::bytesOf(data, size), &refusal);
    if (!text) return 0;
    for (const QString& glossary : {QString(), QStringLiteral("G")}) {
        const LexCsvPlan plan = LexCsvImport::plan(*text, glossary);
        for (const LexImportRow& r : plan.rows) {
            // A row is written only with a term and a value, trimmed as cells are.
            if (r.term.isEmpty() || r.value.isEmpty()) __builtin_trap();
            if (r.term != r.term.trimmed() || r.value != r.value.trimmed()) __builtin_trap();
            if (!glossary.isEmpty() && r.glossary.isEmpty()) __builtin_trap();
        }
        if (plan.stop == LexCsvPlan::Stop::none && plan.rows.isEmpty()) __builtin_trap();
    }
    for (const QString& line : text->left(4096).split(QLatin1Char('\n')))
        if (LexCsvImport::_csvSplit(line, QLatin1Char(',')).isEmpty()) __builtin_trap();
    return 0;
}
