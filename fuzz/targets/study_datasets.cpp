// A data file of the study datasets and a stored text of the dataset edits, each read as the
// study page reads them; every dataset it gives is then filtered, exported and labelled.
#include "support/fuzz_support.h"

#include "services/study/study_datasets.h"
#include "ui/study/tavir_study_datasets_tab.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto sets = StudyDatasets::_parse(bytes)) {
        for (const StudyDataset& d : *sets) {
            for (int c : d.rtl)
                if (c < 0 || c >= d.cols.size()) __builtin_trap();
            const QList<int> shown = StudyDatasetsTab::_visibleRows(d, QStringLiteral("라틴어"), QStringLiteral("a"));
            for (int r : shown)
                if (r < 0 || r >= d.rows.size()) __builtin_trap();
            if (StudyDatasetsTab::_exportContent(d).count(QLatin1Char('\n')) + 1 < d.rows.size()) __builtin_trap();
            for (const StudyCategory& c : StudyDatasetsTab::_categories(d))
                if (c.count < 1 || c.key.trimmed() != c.key || c.key.isEmpty()) __builtin_trap();
            for (const GuardianPair& p : StudyDatasetsTab::_sendPairs(d, {}))
                if (p.term.isEmpty() || p.rendering.isEmpty() || p.id != d.id) __builtin_trap();
            for (int c = 0; c < d.cols.size(); ++c) {
                if (StudyDatasetRules::colFlex(d.id, c, int(d.cols.size())) < 1) __builtin_trap();
                (void)StudyDatasetRules::geLoc(d.cols[c]);
            }
        }
    }
    int skipped = 0;
    if (auto map = StudyDatasetEdits::_decode(QString::fromUtf8(bytes), &skipped)) {
        // What is written back reads back as the same map.
        const auto again = StudyDatasetEdits::_decode(StudyDatasetEdits::_encode(*map));
        if (!again || *again != *map) __builtin_trap();
        StudyDatasetEdits::_migrate(*map);
    }
    return 0;
}
