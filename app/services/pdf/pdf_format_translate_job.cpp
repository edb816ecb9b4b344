#include "services/pdf/pdf_format_translate_job.h"

#include "services/ai/deep_seek_service.h"
#include "services/ai/refine_prompt.h"
#include "services/ai/translation_prompt.h"
#include "services/ai/usage/usage_log.h"
#include "services/glossary/term_guard.h"
#include "services/settings/l10n_service.h"
#include "services/shell/bg_task_manager.h"
#include "util/debug_log.h"
#include "util/state_error.h"

#include <QElapsedTimer>
#include <cmath>
#include <optional>

namespace zelvora {

namespace {

std::pair<qint64, qint64> translateJobTokens() {
    const UsageLog::Bucket b = UsageLog::instance().totalQuick();
    return {b.size() > 0 ? b[0] : 0, b.size() > 1 ? b[1] : 0};
}

bool translateJobKo() {
    return L10nService::instance().uiLanguage() == QStringLiteral("ko");
}

// The block at (page, index) when the tree still has one there; throws when what is there is not
// an object, as a map edited by hand may have it.
PdfLayoutJson* translateJobBlock(PdfLayoutJson& map, int page, int index) {
    PdfLayoutJson* pages = PdfLayoutMapService::array(map, "pages");
    if (!pages || page >= int(pages->size())) return nullptr;
    PdfLayoutJson& p = (*pages)[page];
    if (!p.is_object()) throw StateError(L10nService::instance().tr(QStringLiteral("pfvMapMalformed")));
    PdfLayoutJson* blocks = PdfLayoutMapService::array(p, "blocks");
    if (!blocks || index >= int(blocks->size())) return nullptr;
    PdfLayoutJson& b = (*blocks)[index];
    if (!b.is_object()) throw StateError(L10nService::instance().tr(QStringLiteral("pfvMapMalformed")));
    return &b;
}

} // namespace

PdfFormatTranslateJobService& PdfFormatTranslateJobService::instance() {
    static PdfFormatTranslateJobService service;
    return service;
}

bool PdfFormatTranslateJobService::runningFor(const QString& pdfPath) const {
    return _running && _pdfPath == pdfPath;
}

void PdfFormatTranslateJobService::cancel() {
    _cancelled = true;
}

qint64 PdfFormatTranslateJobService::_now() const {
    if (_clock) return _clock();
    static QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return since.elapsed();
}

void PdfFormatTranslateJobService::_setProgress(const QString& text) {
    if (_progress == text) return;
    _progress = text;
    Q_EMIT progressChanged(_progress);
}

void PdfFormatTranslateJobService::_saveMap(int page) {
    if (!_map || _pdfPath.isEmpty()) return;
    try {
        // The first save of a run writes every page afresh; later ones only the page that moved.
        if (page >= 0 && _wholeSaved) PdfLayoutMapService::instance().save(_pdfPath, *_map, page);
        else PdfLayoutMapService::instance().save(_pdfPath, *_map);
        _wholeSaved = true;
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("PDF translation save"), e);
    }
}

bool PdfFormatTranslateJobService::_isAiApology(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    const QString lower = t.toLower();
    for (const char* lead : {"i'm sorry", "i am sorry", "i apologize", "sorry,"})
        if (lower.startsWith(QLatin1String(lead))) return true;
    if (t.contains(QStringLiteral("죄송합니다"))) {
        for (const char* word : {"주시면", "없습니다", "충분하지", "입력하신"})
            if (t.contains(QString::fromUtf8(word))) return true;
    }
    return false;
}

QCoro::Task<void> PdfFormatTranslateJobService::syncToReader(const PdfLayoutJson&, QString, QString, QString) {
    co_return;
}

QCoro::Task<void> PdfFormatTranslateJobService::start(QString pdfPath, PdfLayoutMap map, const GreenLang* target,
                                                      QString label, int fromPage, int toPage, bool glossary) {
    if (_running || !target) co_return;
    _running = true;
    _cancelled = false;
    _wholeSaved = false;
    _pdfPath = pdfPath;
    _map = std::move(map);
    _tgt = target;
    _glossary = glossary;
    Q_EMIT changed();
    auto& l10n = L10nService::instance();
    std::optional<BgTaskHandle> entry;
    try {
        entry = showBgTaskOverlay(l10n.tr(QStringLiteral("pfvJobTitle")) + QStringLiteral(" · ") + label,
                                  l10n.tr(QStringLiteral("commonCancel")), [this] { cancel(); });
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("PDF translation task entry"), e);
    }
    std::exception_ptr failure;
    try {
        co_await _run(fromPage, toPage, label);
    } catch (...) {
        failure = std::current_exception();
    }
    _saveMap();
    DeepSeekService::instance().clearBatchSnapshot();
    if (entry) entry->remove();
    _running = false;
    _pdfPath.clear();
    _setProgress(QString());
    Q_EMIT changed();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> PdfFormatTranslateJobService::_run(int fromPage, int toPage, QString) {
    const qint64 started = _now();
    std::pair<qint64, qint64> base{0, 0};
    try {
        base = translateJobTokens();
    } catch (const std::exception&) {
    }
    // Held for the whole run: the tree stays alive even if the page that shared it lets go.
    const PdfLayoutMap map = _map;
    const GreenLang* target = _tgt;
    const bool glossary = _glossary;
    if (!map) co_return;
    const PdfLayoutJson* pages = PdfLayoutMapService::array(*map, "pages");
    const int pageCount = pages ? int(pages->size()) : 0;
    if (pageCount == 0) co_return;
    const int last = std::clamp(toPage, 0, pageCount - 1);
    const int first = std::clamp(fromPage, 0, last);
    const QString code = target->code;
    const bool ko = translateJobKo();
    auto& l10n = L10nService::instance();
    int written = 0;

    for (int p = first; p <= last && !_cancelled; ++p) {
        PdfLayoutJson* pages = PdfLayoutMapService::array(*map, "pages");
        if (!pages || p >= int(pages->size())) break;
        if (!(*pages)[p].is_object()) throw StateError(l10n.tr(QStringLiteral("pfvMapMalformed")));
        const PdfLayoutJson* blocks = PdfLayoutMapService::array((*pages)[p], "blocks");
        const int n = blocks ? int(blocks->size()) : 0;
        int seen = 0;
        for (int i = 0; i < n && !_cancelled; ++i) {
            ++seen;
            PdfLayoutJson* block = translateJobBlock(*map, p, i);
            if (!block) break;
            if (PdfLayoutMapService::_skipCell(*block)) continue;
            if (!PdfLayoutMapService::text(*block, "tr").isEmpty() && PdfLayoutMapService::text(*block, "trLang") == code)
                continue;
            const QString source = PdfLayoutMapService::text(*block, "t");
            QString raw;
            try {
                if (glossary) {
                    raw = (co_await TranslationPrompt::translateEnglishToTarget(source, code)).trimmed();
                    raw = applyTermGuardToText(raw, code);
                } else {
                    // The plain translator prompt at temperature 0.2, without the glossary engine.
                    raw = (co_await DeepSeekService::instance().translateToLanguage(source, target->name)).trimmed();
                }
            } catch (const std::exception& e) {
                logStepFailure(QStringLiteral("PDF translation block"), e);
                raw.clear();
            } catch (...) {
                raw.clear();
            }
            if (!raw.isEmpty()) {
                if (_isAiApology(raw)) {
                    if ((block = translateJobBlock(*map, p, i))) {
                        (*block)["tr"] = l10n.tr(QStringLiteral("pfvNoTrText")).toStdString();
                        (*block)["trLang"] = code.toStdString();
                        (*block)["trErr"] = 1;
                    }
                } else {
                    QString finalText = raw;
                    try {
                        const QString polished = (co_await RefinePrompt::refineInLanguage(raw, code)).trimmed();
                        if (!polished.isEmpty() && !_isAiApology(polished)) {
                            finalText = polished;
                            if (glossary) {
                                try {
                                    finalText = applyTermGuardToText(polished, code);
                                } catch (const std::exception&) {
                                    finalText = raw;
                                }
                            }
                        }
                    } catch (const std::exception& e) {
                        logStepFailure(QStringLiteral("PDF translation polish"), e);
                    } catch (...) {
                    }
                    if ((block = translateJobBlock(*map, p, i))) {
                        (*block)["tr"] = finalText.toStdString();
                        (*block)["trLang"] = code.toStdString();
                        block->erase("trErr");
                        co_await syncToReader(*block, source, raw, finalText);
                    }
                }
                ++written;
                Q_EMIT blockWritten(p, i);
                _saveMap(p);
            }

            QString tokens;
            try {
                const auto [sent, received] = translateJobTokens();
                const QString up = QString::number(sent - base.first);
                const QString down = QString::number(received - base.second);
                tokens = QStringLiteral("↑") + up + QStringLiteral(" ↓") + down + QLatin1Char(' ') +
                         (ko ? QStringLiteral("토큰") : l10n.tE(QStringLiteral("tokens")));
            } catch (const std::exception&) {
                tokens.clear();
            }
            QString remaining;
            const qint64 elapsed = (_now() - started) / 1000;
            if (written >= 3 && elapsed >= 6) {
                const qint64 rest = qint64(n - seen) + qint64(last - p) * n;
                const qint64 secs = std::llround(double(elapsed) / written * double(rest));
                remaining = QStringLiteral(" · ") + (ko ? QStringLiteral("남은") : l10n.tE(QStringLiteral("left"))) +
                            QStringLiteral(" ~") + QString::number(secs / 60) + QLatin1Char(':') +
                            QStringLiteral("%1").arg(secs % 60, 2, 10, QLatin1Char('0'));
            }
            _setProgress(QString::number(p + 1) + QLatin1Char('/') + QString::number(last + 1) + QStringLiteral("p · ") +
                         (ko ? QStringLiteral("셀") : l10n.tE(QStringLiteral("Cells"))) + QLatin1Char(' ') +
                         QString::number(seen) + QLatin1Char('/') + QString::number(n) + QLatin1Char('\n') + tokens +
                         remaining);
            Q_EMIT changed();
        }
        _saveMap(p);
    }
}

} // namespace zelvora
