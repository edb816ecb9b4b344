// Chat exports beside their floors, in the same run: one 100 KB answer to a PDF beside printing the
// same plain text as a QTextDocument to QPdfWriter, to a DOCX beside `zip -9` of the same parts;
// Markdown and JSON of sessions holding 2,000 messages beside a bare nlohmann dump of the same
// data; and the preview's first page of a 30-page PDF beside opening the same bytes and rendering
// that page at the view's scale, on one thread, with no view.
// make bench: side by side. Its ratios to its floors hold beside other programs.
#include "bench_support.h"
#include "services/backup/device_backup_zip.h"
#include "services/chat/ai_chat_export_service.h"
#include "services/chat/ai_message_export_service.h"
#include "services/export/notes_export_service.h"
#include "support/await_task.h"
#include "services/pdf/pdf_document.h"
#include "ui/chat/pdf_preview_dialog.h"
#include "ui/pdf/pdf_page_view.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTextDocument>
#include <nlohmann/json.hpp>

using namespace zelvora;

namespace {

// Makes mixed English and Korean text with Markdown in it, of at least `bytes` bytes in UTF-8,
// where a Hangul syllable takes three. The length is tested only between batches of 200 words, so
// the text overshoots: a word and its space take at least 4 bytes, so one batch is 800 or more,
// and a call for 300 returns exactly 200 words.
QString prose(QRandomGenerator& rng, qsizetype bytes) {
    static const QStringList words =
        QStringLiteral("the word went out over hills 말씀이 산을 넘어 퍼졌다 river ran east 강은 동쪽으로 흘렀다 **light** water")
            .split(QLatin1Char(' '));
    QString s;
    int n = 0;
    while (s.toUtf8().size() < bytes) {
        for (int i = 0; i < 200; ++i) {
            s += words.at(int(rng.bounded(words.size()))) + QLatin1Char(' ');
            // The count runs on across batches. Every 14th word ends a line and every 90th starts
            // a heading, a bullet and a numbered step, so a 200-word message gets headings at 90
            // and 180. The leading line break is needed for the heading mark to stand at the start
            // of its line.
            if (++n % 14 == 0) s += QStringLiteral(".\n");
            if (n % 90 == 0) s += QStringLiteral("\n## Part %1\n- a point\n1. a step\n").arg(n);
        }
    }
    return s;
}

// The data all the benchmarks here share, built once and only read by them. The folder is declared
// first and so destroyed last; it holds the unpacked parts and the floor's archive, and removes
// them when it goes.
struct ChatBench {
    QTemporaryDir dir;
    AiChatMessage answer;
    QList<std::shared_ptr<AiChatSession>> sessions;
    QByteArray thirtyPages;
    double firstFontLoadMs = 0;
    QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
    QString partsFolder;
    QStringList partNames;

    ChatBench() {
        L10nService::instance().ensureLoaded();
        // One seeded generator feeds every text in turn, so an added or moved draw changes all the
        // texts made after it.
        QRandomGenerator rng(38);
        answer.role = QStringLiteral("assistant");
        answer.createdAt = QDateTime::currentDateTime();
        answer.content = prose(rng, 100 * 1000);
        // 40 sessions of 50 messages make the 2,000. Roles alternate, starting with the user at
        // message 0.
        for (int s = 0; s < 40; ++s) {
            auto session = std::make_shared<AiChatSession>();
            session->id = QStringLiteral("s%1").arg(s);
            session->title = QStringLiteral("채팅 %1").arg(s);
            session->updatedAt = QDateTime::currentDateTime();
            for (int m = 0; m < 50; ++m) {
                auto msg = std::make_shared<AiChatMessage>();
                msg->role = m % 2 ? QStringLiteral("assistant") : QStringLiteral("user");
                msg->content = prose(rng, 300);
                msg->createdAt = QDateTime::currentDateTime();
                session->messages.append(msg);
            }
            sessions.append(session);
        }
        // The font load is awaited and timed by itself before the first PDF is made. BM_AnswerPdf
        // reports it as a counter, apart from its own time.
        QElapsedTimer t;
        t.start();
        (void)test::awaitTask(notesExportService()._ensurePwFonts(), 120000);
        firstFontLoadMs = double(t.nsecsElapsed()) / 1e6;
        AiChatMessage pages = answer;
        // Works on a copy, so the 100 KB answer stays as it is. The length, 30 * 2900 = 87,000
        // bytes, aims at 30 pages; the preview benchmark reports the count it really got.
        pages.content = prose(rng, 30 * 2900);
        thirtyPages = test::awaitTask(aiMessageExportService().toPdfBytes(pages), 600000);

        partsFolder = dir.filePath(QStringLiteral("parts"));
        // The parts come from the DOCX of the same answer BM_AnswerDocx exports, so the zip floor
        // compresses the same content.
        partNames = bench::unpackZipParts(aiMessageExportService().toDocxBytes(answer), partsFolder);
    }
};

// Built on the first call, which main makes in its setup function so that no benchmark has to
// build the data itself.
ChatBench& chatBench() {
    static ChatBench b;
    return b;
}

void BM_AnswerPdf(benchmark::State& state) {
    ChatBench& b = chatBench();
    for (auto _ : state) {
        const QByteArray pdf = test::awaitTask(aiMessageExportService().toPdfBytes(b.answer), 600000);
        benchmark::DoNotOptimize(pdf.data());
    }
    state.counters["first_font_load_ms"] = b.firstFontLoadMs;
    bench::setFloor(state, "BM_QTextDocumentPdfFloor");
}

// The floor: the same content as plain text in one QTextDocument, printed to an A4 QPdfWriter.
void BM_QTextDocumentPdfFloor(benchmark::State& state) {
    ChatBench& b = chatBench();
    const PdfTextStyle body = notesExportService()._pwStyle(11);
    QFont font;
    // The export's own body family comes first, then its fallbacks, so that the floor looks up
    // glyphs for both scripts in the same fonts.
    font.setFamilies(QStringList{body.family} + body.fallbacks);
    font.setPointSizeF(11);
    for (auto _ : state) {
        QTextDocument doc;
        doc.setDefaultFont(font);
        doc.setDocumentMargin(0);
        // Set as plain text, the Markdown marks are printed as they stand and cost no parsing.
        doc.setPlainText(b.answer.content);
        // Declared before the writer, which keeps a pointer to it, so the buffer outlives the
        // writer.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dots an inch one device unit is one point, the unit of the margins below.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                         QPageLayout::Point));
        doc.print(&writer);
        buffer.close();
        benchmark::DoNotOptimize(buffer.data().data());
    }
}

void BM_AnswerDocx(benchmark::State& state) {
    ChatBench& b = chatBench();
    for (auto _ : state) {
        const QByteArray docx = aiMessageExportService().toDocxBytes(b.answer);
        benchmark::DoNotOptimize(docx.data());
    }
    bench::setFloor(state, "BM_Zip9OfTheSamePartsFloor");
}

void BM_Zip9OfTheSamePartsFloor(benchmark::State& state) {
    ChatBench& b = chatBench();
    if (b.zip.isEmpty()) {
        state.SkipWithError("zip is not installed");
        return;
    }
    const QString out = b.dir.filePath(QStringLiteral("floor.zip"));
    for (auto _ : state) {
        // zip updates an archive that already exists, so each pass has to start without one to do
        // the whole work.
        QFile::remove(out);
        QProcess p;
        // The part names are relative to this folder, and zip stores them as given. The time
        // measured includes starting the process, as well as reading the parts and writing the
        // archive to disk.
        p.setWorkingDirectory(b.partsFolder);
        p.start(b.zip, QStringList{QStringLiteral("-q"), QStringLiteral("-X"), QStringLiteral("-9"), out} + b.partNames);
        p.waitForFinished(60000);
        benchmark::DoNotOptimize(p.exitCode());
    }
}

void BM_AllSessionsMarkdown(benchmark::State& state) {
    ChatBench& b = chatBench();
    for (auto _ : state) {
        const QString md = aiChatExportService().allSessionsToMarkdown(b.sessions);
        benchmark::DoNotOptimize(md.data());
    }
    // Markdown is held against the JSON dump too: both exports walk the same sessions and share
    // one floor.
    bench::setFloor(state, "BM_BareNlohmannDumpFloor");
}

void BM_AllSessionsJson(benchmark::State& state) {
    ChatBench& b = chatBench();
    for (auto _ : state) {
        const QString json = aiChatExportService().allSessionsToJson(b.sessions);
        benchmark::DoNotOptimize(json.data());
    }
    bench::setFloor(state, "BM_BareNlohmannDumpFloor");
}

// The floor: the same fields already in std::string, dumped by nlohmann with an indent of two.
void BM_BareNlohmannDumpFloor(benchmark::State& state) {
    ChatBench& b = chatBench();
    // The tree is built before the timed loop, so the conversions to UTF-8 are left out and only
    // the dump is measured. The ordered type keeps the keys in the order written here, and the
    // timestamp is a constant, so no date is formatted.
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const auto& s : b.sessions) {
        nlohmann::ordered_json msgs = nlohmann::ordered_json::array();
        for (const auto& m : s->messages)
            msgs.push_back({{"role", m->role.toStdString()}, {"content", m->content.toStdString()}, {"is_error", m->isError},
                            {"timestamp", "2026-01-01T00:00:00.000"}});
        all.push_back({{"id", s->id.toStdString()}, {"title", s->title.toStdString()}, {"messages", msgs}});
    }
    for (auto _ : state) {
        const std::string out = all.dump(2);
        benchmark::DoNotOptimize(out.data());
    }
}

// Opening the preview: the dialog built on the 30-page PDF, shown, until its visible pages are drawn.
double chatPreviewScale = 1;

void BM_PreviewFirstPage(benchmark::State& state) {
    ChatBench& b = chatBench();
    int pages = 0;
    for (auto _ : state) {
        // A new dialog for each pass: building, showing and destroying it all fall within the
        // measured time.
        PdfPreviewDialog dialog(b.thirtyPages, QStringLiteral("bench.pdf"), nullptr);
        dialog.resize(720, 900);
        dialog.show();
        // Events have to be turned for the view to get on with its drawing. The test for failure
        // ends the wait when the pages will never be drawn; without it the loop would not end.
        while (!dialog.view()->visiblePagesRendered() && !dialog.view()->hasFailed())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        pages = int(dialog.view()->pages().size());
        // Zoom times the screen's pixel ratio: a zoom of 1.5 on a screen of ratio 2 gives 3. The
        // floor reads this value, so it must run after this benchmark to render at the same scale;
        // until then the scale is 1.
        chatPreviewScale = dialog.view()->zoom() * dialog.devicePixelRatioF();
    }
    state.counters["pages"] = pages;
    bench::setFloor(state, "BM_PreviewFirstPageFloor");
}

// The floor: the same bytes opened and their first page rendered at the preview's scale.
void BM_PreviewFirstPageFloor(benchmark::State& state) {
    ChatBench& b = chatBench();
    for (auto _ : state) {
        // The document is opened anew in each pass, so opening is part of the floor. If it does
        // not open, the image is a null one.
        auto doc = PdfDocument::fromBytes(b.thirtyPages);
        const QImage first = doc ? doc->renderPage(0, chatPreviewScale) : QImage();
        benchmark::DoNotOptimize(first.constBits());
    }
}

BENCHMARK(BM_AnswerPdf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QTextDocumentPdfFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AnswerDocx)->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time matters here: zip works in a child process, whose processor time is not counted in
// this thread's.
BENCHMARK(BM_Zip9OfTheSamePartsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AllSessionsMarkdown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AllSessionsJson)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareNlohmannDumpFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
// Registered ahead of its floor, which needs the scale this one leaves behind.
BENCHMARK(BM_PreviewFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewFirstPageFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { chatBench(); });
}
