// Research card panels: a keystroke in the revision box's edit field with its re-marking beside
// the word comparison alone, and a passage reference into a 5,000-paragraph book beside the raw
// read of the book's bodies with the same normalising loop.
#include "bench_support.h"

#include "services/reading/src_focus.h"
#include "services/reading/src_link_snap.h"
#include "ui/research/sr_rev_box.h"
#include "util/text_diff.h"

#include <QTest>
#include <QTextEdit>
#include <nlohmann/json.hpp>

using namespace zelvora;

namespace {

constexpr int kBookParagraphs = 5000;
constexpr int kProposalChars = 2000;

QTemporaryDir& dir() {
    static QTemporaryDir d;
    return d;
}

qint64 s_bookId = 0;
QString s_dbPath;
QString s_reference;
QString s_proposal;

// A reference text and a proposal of about 2,000 characters that differs from it in every
// seventh word.
void makeTexts() {
    QRandomGenerator rng(7);
    QStringList ref, prop;
    int chars = 0;
    for (int i = 0; chars < kProposalChars; ++i) {
        const QString w = bench::hangulSyllables(rng, 1 + int(rng.bounded(4)));
        ref << w;
        prop << (i % 7 == 3 ? bench::hangulSyllables(rng, 3) : w);
        chars += int(prop.last().size()) + 1;
    }
    s_reference = ref.join(QLatin1Char(' '));
    s_proposal = prop.join(QLatin1Char(' ')).left(kProposalChars);
}

void prepare() {
    bench::openEmptyWorkspace(dir());
    s_dbPath = bench::workspaceDatabasePath(dir());
    AppDatabase& db = database();
    s_bookId = db.sql().insert(
        QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('passages', 'P', '', 0)"));
    db.sql().transaction([&] {
        for (int i = 0; i < kBookParagraphs; ++i)
            db.sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index) "
                                           "VALUES (?, ?, ?, ?, ?)"),
                            {s_bookId, QString::number(i + 1), bench::sampleEnglishParagraph().arg(i),
                             bench::sampleKoreanParagraph().arg(i), i});
    });
    makeTexts();
}

// The passage of the book's last paragraph: the scan reads every body before it.
nlohmann::ordered_json lastPassage() {
    return {{"code", "passages"},
            {"hl", QStringLiteral("  THE LONG winter of the years that followed %1.").arg(kBookParagraphs - 1).toStdString()}};
}

void BM_RawBodiesAndNormalise(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(s_dbPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QString needle = srcNormalize(QString::fromStdString(lastPassage()["hl"].get<std::string>()));
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, body_en FROM paragraphs WHERE book_id = ? ORDER BY order_index, id", -1, &st,
                           nullptr);
        sqlite3_bind_int64(st, 1, s_bookId);
        QList<std::pair<qint64, QString>> bodies;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char16_t*>(sqlite3_column_text16(st, 1));
            const int bytes = sqlite3_column_bytes16(st, 1);
            bodies.append({sqlite3_column_int64(st, 0), srcNormalize(QString(reinterpret_cast<const QChar*>(text), bytes / 2))});
        }
        sqlite3_finalize(st);
        qint64 found = 0;
        for (const auto& [id, body] : bodies)
            if (body.contains(needle)) {
                found = id;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
    sqlite3_close(db);
    bench::setFloor(state, "raw SELECT of the bodies + normalise");
}

void BM_PassageReferenceFirst(benchmark::State& state) {
    const nlohmann::ordered_json ref = lastPassage();
    // The first resolution makes the snapshot table.
    resolveSrcRef(ref);
    for (auto _ : state) {
        state.PauseTiming();
        resetSrcLinkCache();
        database().sql().exec(QStringLiteral("DELETE FROM src_link_snap"));
        state.ResumeTiming();
        benchmark::DoNotOptimize(resolveSrcRef(ref));
    }
    bench::setTarget(state, "BM_RawBodiesAndNormalise", 1.5);
}

void BM_PassageReferenceRepeat(benchmark::State& state) {
    const nlohmann::ordered_json ref = lastPassage();
    resolveSrcRef(ref);
    for (auto _ : state)
        benchmark::DoNotOptimize(resolveSrcRef(ref));
    bench::setTimeTarget(state, 0.05, "from memory");
}

void BM_WordDiffOfTheProposal(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(wordDiff(s_reference, s_proposal));
    bench::setFloor(state, "wordDiff of the same texts");
}

void BM_EditFieldKeystroke(benchmark::State& state) {
    QTextEdit field;
    field.resize(600, 400);
    field.setPlainText(s_proposal);
    RevBlueController marks(&field, s_reference);
    field.show();
    field.moveCursor(QTextCursor::End);
    int typed = 0;
    for (auto _ : state) {
        // A letter, then its removal: the text stays near 2,000 characters.
        QTest::keyClick(&field, ++typed % 2 ? Qt::Key_A : Qt::Key_Backspace);
        benchmark::DoNotOptimize(marks.marks().size());
    }
    bench::setTimeTarget(state, 16, "keystroke with its re-marking");
}

} // namespace

BENCHMARK(BM_RawBodiesAndNormalise)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassageReferenceFirst)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassageReferenceRepeat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordDiffOfTheProposal)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditFieldKeystroke)->Iterations(100)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, &prepare);
}
