// What the lexicon editor reads from a database file that may come from anywhere: the file itself
// (entries, rules, candidates and the rule document), and the explanation and candidate texts.
#include "support/fuzz_support.h"

#include "services/glossary/lexicon/lexicon_editor_data.h"

#include <QDir>
#include <QFileInfo>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    (void)lexed::explainModel(lexed::cleanExplain(text));
    (void)lexed::soundExplainModel(text);
    (void)lexed::batchimText(text.left(8), text.mid(8));
    (void)lexed::parseExamples(text);
    (void)lexed::flat(lexed::jsonOr(text));
    (void)lexed::parseConf(text);

    fuzz::InputFolder folder;
    const QString path = folder.write(QStringLiteral("in.qrvl"), bytes);
    const LexEditorLoad load = lexed::load(path);
    if (load.ruleDoc.id) {
        const QString out = folder.path() + QStringLiteral("/pdf");
        if (const auto written = lexed::writeRulePdf(load.ruleDoc, out)) {
            // A rule document never leaves its folder and is never anything but a PDF.
            if (QFileInfo(*written).absolutePath() != QDir(out).absolutePath()) __builtin_trap();
            if (!written->endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) __builtin_trap();
        }
    }
    return 0;
}
