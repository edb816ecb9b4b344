#pragma once

#include "services/export/pdf_flow_writer.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace zelvora {

struct PdfFontSet;

// What one minutes PDF prints; `mode` is "ko", "en" or "both".
struct MinutesPdfInput {
    QString en;
    QString ko;
    QString number;
    QString title;
    QString titleEn;
    QString date;
    QString mode;
    // The interface language's word for "Decision"; empty: read it now.
    QString decisionWord;
};

// A4 portrait with the minutes' own margins.
PdfPageFormat minutesPdfPage();
// The given English title, else the title in its English words.
QString minutesPdfEnglishTitle(const QString& title, const QString& titleEn);
// The title made safe for a file name, cut to 180 bytes, then "_KO.pdf", "_EN.pdf" or "_BOTH.pdf".
QString minutesPdfFileName(const QString& title, const QString& mode);
// The blocks of the whole document, in the families of `fonts`.
QList<PdfBlock> minutesPdfBlocks(const MinutesPdfInput& in, const PdfFontSet& fonts);
PdfFooter minutesPdfFooter(const PdfFontSet& fonts);

// Writes the PDF into "Exports" of the documents folder, replacing one of the same name, and gives
// its path. Throws StateError when a font cannot be had or the file cannot be written. Laid out
// and written on a worker.
QCoro::Task<QString> buildMinutesPdf(QString en, QString ko, QString number, QString title, QString titleEn, QString date,
                                     QString mode);

} // namespace zelvora
