#pragma once

#include "services/ai/green_lang.h"
#include "services/pdf/pdf_layout_map_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace zelvora {

// The one background translation of a PDF's layout map: each translatable block goes to the AI,
// is polished and written into the shared tree as "tr"/"trLang", and the map is saved after it.
class PdfFormatTranslateJobService : public QObject {
    Q_OBJECT
  public:
    static PdfFormatTranslateJobService& instance();

    bool running() const { return _running; }
    // Empty when idle.
    QString pdfPath() const { return _pdfPath; }
    // The tree of the running or the last job.
    PdfLayoutMap map() const { return _map; }
    // The target of the last job; null before the first.
    const GreenLang* tgt() const { return _tgt; }
    bool glossary() const { return _glossary; }
    // "3/12p · Cells 5/40\n↑1200 ↓900 tokens · left ~2:05"; empty when idle.
    QString progress() const { return _progress; }

    // Translates pages `fromPage`..`toPage` (0-based, inclusive, clamped to the map). Returns at
    // once when a job runs. Completes when the job ends; a malformed map ends it with a StateError.
    QCoro::Task<void> start(QString pdfPath, PdfLayoutMap map, const GreenLang* target, QString label,
                            int fromPage, int toPage, bool glossary);
    // The job stops before its next block; a request in flight is still written.
    void cancel();
    bool runningFor(const QString& pdfPath) const;

    // Whether an AI answer is an apology or a refusal instead of a translation.
    static bool _isAiApology(const QString& text);
    // Where a translated block would be handed to the reader; nothing to do here.
    QCoro::Task<void> syncToReader(const PdfLayoutJson& block, QString source, QString raw, QString finalText);

    // Tests pin the clock of the remaining-time estimate (milliseconds).
    void setClockForTests(std::function<qint64()> nowMs) { _clock = std::move(nowMs); }

  Q_SIGNALS:
    // At the start, after every block that reached the AI, and at the end.
    void changed();
    void progressChanged(const QString& progress);
    // A block's "tr" was just set (page and block index in the map).
    void blockWritten(int page, int block);

  private:
    PdfFormatTranslateJobService() = default;
    QCoro::Task<void> _run(int fromPage, int toPage, QString label);
    // The whole map; after a block, `page` names the one page changed since the last save.
    void _saveMap(int page = -1);
    void _setProgress(const QString& text);
    qint64 _now() const;

    bool _running = false;
    QString _pdfPath;
    PdfLayoutMap _map;
    const GreenLang* _tgt = nullptr;
    bool _glossary = true;
    QString _progress;
    bool _cancelled = false;
    bool _wholeSaved = false; // this run has written the whole map once
    std::function<qint64()> _clock;
};

inline PdfFormatTranslateJobService& pdfFormatTranslateJob() {
    return PdfFormatTranslateJobService::instance();
}

} // namespace zelvora
