#pragma once

#include "bench_support.h"

#include "models/app_database.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "ui/research/scripture/scripture_research_page.h"

#include <QEventLoop>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace zelvora::bench {

// A library book of `cards` paragraphs in chapters of 100, with its bridge ids.
inline qint64 makeResearchLibraryBook(AppDatabase& db, const QString& code, const QString& titleEn, int cards) {
    Database& sql = db.sql();
    const qint64 book = sql.insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, '', 0)"),
                                   {code, titleEn});
    sql.transaction([&] {
        for (int ch = 0; ch < cards / 100; ++ch) {
            const qint64 chapter = sql.insert(QStringLiteral("INSERT INTO chapters (book_id, code, order_index, title_en, "
                                                             "title_ko) VALUES (?, ?, ?, '', '')"),
                                              {book, QString::number(ch + 1).rightJustified(3, QLatin1Char('0')), ch});
            for (int i = ch * 100; i < ch * 100 + 100; ++i)
                sql.exec(QStringLiteral("INSERT INTO paragraphs (book_id, chapter_id, number, body_en, body_ko, order_index) "
                                        "VALUES (?, ?, ?, ?, ?, ?)"),
                         {book, chapter, QString::number(i), sampleEnglishParagraph().arg(i), sampleKoreanParagraph().arg(i), i});
        }
    });
    KqzBridge::ensureBookIds(db, book);
    return book;
}

// The Scripture Research screen in a window of `size`, returned once its cards are loaded.
inline ScriptureResearchPage* openResearchScreen(std::unique_ptr<QWidget>& window, QSize size) {
    window = std::make_unique<QWidget>();
    auto* col = new QVBoxLayout(window.get());
    col->setContentsMargins(0, 0, 0, 0);
    auto* page = new ScriptureResearchPage({});
    col->addWidget(page);
    window->resize(size);
    window->show();
    QEventLoop loop;
    QObject::connect(page, &ScriptureResearchPage::cellsLoaded, &loop, &QEventLoop::quit);
    if (page->_cells.isEmpty()) loop.exec();
    return page;
}

} // namespace zelvora::bench
