/*
 * Runs the receipts section of the ledger form as a user would: files are dropped, picked or
 * removed and the thumbnails clicked. Each way in ends in copies in the receipts folder and paths
 * in the form's state. From there the tests follow two cases: a new entry keeps its receipts in
 * the form until it is saved, while a stored entry is written at once, with its receipts changed
 * and nothing else. Copying goes on after the event or call, so the tests wait for the state or
 * the task before they look at the store.
 */
#include "finance/ledger/ledger_fixture.h"

#include "ui/biz/receipt_viewer.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

class FormReceipts : public LedgerTest {
  protected:
    QWidget* section() const { return form()->receiptsSection(); }
    // Files from the file manager over the section: enter, then a drop or a leave.
    void drag(const QStringList& paths, bool drop) {
        // The mime data lives on this stack frame. That is enough because sendEvent returns only
        // after the handler has run.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths) urls.append(QUrl::fromLocalFile(p));
        data.setUrls(urls);
        QWidget* target = section();
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        // Qt gives a drop only to a widget that accepted the enter, so this has to hold before the
        // drop is sent by hand.
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_TRUE(form()->dragHover());
        if (drop) {
            QDropEvent event(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &event);
        } else {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(target, &leave);
        }
        EXPECT_FALSE(form()->dragHover());
    }
    QStringList thumbNames() const {
        QStringList out;
        // isVisibleTo asks whether a thumbnail would show if the section did, so the list does not
        // depend on the window being on screen. Thumbnails that are hidden are left out.
        for (auto* t : section()->findChildren<ReceiptThumb*>())
            if (t->isVisibleTo(section())) out.append(t->toolTip());
        return out;
    }
    void waitAdded(int count) {
        // An ASSERT in a helper returns from the helper only, so after a timeout the test goes on
        // and its own checks fail as well.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form()->state().receipts.size() == count; }, 20000)) << form()->state().receipts.size();
        settle();
    }
};

TEST_F(FormReceipts, DroppedFilesComeInTheirOrderAndFoldersFifosAndLinksToThemAreSkipped) {
    open(1200);
    const QString a = writeFile(QString::fromUtf8("첫 영수증.pdf"), "%PDF-1.4");
    const QString b = writePicture(QStringLiteral("b \"quoted\" 's.png"), QSize(30, 20));
    const QString folder = QDir(outside).filePath(QStringLiteral("folder"));
    QDir().mkpath(folder);
    const QString fifo = QDir(outside).filePath(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = QDir(outside).filePath(QStringLiteral("to-pipe.pdf"));
    ASSERT_TRUE(QFile::link(fifo, link));
    drag({a}, false);
    EXPECT_TRUE(form()->state().receipts.isEmpty()) << "a drag that leaves adds nothing";
    // Five paths go in and two remain, in the order of the drop: the folder, the FIFO and the link
    // to it between them leave no gap and no thumbnail.
    drag({a, folder, fifo, link, b}, true);
    waitAdded(2);
    EXPECT_EQ(thumbNames(), (QStringList{QString::fromUtf8("첫 영수증.pdf"), QStringLiteral("b \"quoted\" 's.png")}));
    EXPECT_EQ(receiptFiles().size(), 2);
    EXPECT_TRUE(store().entries().isEmpty()) << "a new entry's receipts wait for its save";
    auto* count = in<QLabel>(section(), QStringLiteral("fin-receipts-count"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text().trimmed(), QStringLiteral("2"));

    // Picking: several files of any type; a cancelled dialog adds nothing.
    dialogs->openAnswer = {};
    awaitTask(form()->_pickReceipts());
    // The dialog was asked for several files and given no list of extensions, which leaves each
    // file type open to choice.
    EXPECT_TRUE(dialogs->openMultiple);
    EXPECT_TRUE(dialogs->openExtensions.isEmpty());
    EXPECT_EQ(form()->state().receipts.size(), 2);
    dialogs->openAnswer = {writeFile(QStringLiteral("c.txt"), "c")};
    awaitTask(form()->_pickReceipts(), 20000);
    EXPECT_EQ(form()->state().receipts.size(), 3);

    // Leaving without saving keeps the copies and stores no entry.
    form()->_newForm();
    EXPECT_TRUE(form()->state().receipts.isEmpty());
    EXPECT_EQ(receiptFiles().size(), 3);
    EXPECT_TRUE(store().entries().isEmpty());
}

TEST_F(FormReceipts, AStoredEntryTakesItsReceiptsAtOnceAndNothingElse) {
    open(1200);
    FinanceEntry e = finEntry(dayIn(thisYear(), 2), "expense", 70, "huququllah", QStringLiteral("stored memo"));
    // The id that the store gives out is kept, as the deletion at the end needs it.
    e.id = store().saveEntry(e);
    form()->_loadForm(store().entries().first());
    // Two edits that are not saved. If adding a receipt wrote the whole form, they would show up
    // in the stored entry.
    form()->memoField()->edit()->setText(QStringLiteral("edited, not saved"));
    form()->amountField()->edit()->setText(QStringLiteral("999"));
    // The empty path in the middle is skipped without stopping the ones after it: three paths give
    // two receipts.
    awaitTask(form()->_addReceiptPaths({writeFile(QStringLiteral("one.pdf"), "1"), QString(), writeFile(QStringLiteral("two.png"), "2")}),
              20000);
    ASSERT_EQ(store().entries().size(), 1);
    FinanceEntry now = store().entries().first();
    ASSERT_EQ(now.receipts.size(), 2);
    EXPECT_EQ(BizRepository::receiptName(now.receipts.at(0)), QStringLiteral("one.pdf"));
    EXPECT_EQ(now.memo, QStringLiteral("stored memo"));
    EXPECT_EQ(now.amount, 70);
    EXPECT_EQ(form()->memoField()->text(), QStringLiteral("edited, not saved"));

    // Removing by the close mark writes at once and keeps the file.
    const QString first = now.receipts.at(0);
    auto thumbs = section()->findChildren<ReceiptThumb*>();
    ASSERT_EQ(thumbs.size(), 2);
    // static_cast checks nothing at run time, so the mark has to stay a QAbstractButton.
    static_cast<QAbstractButton*>(thumbs.at(0)->removeMark())->click();
    QTRY_COMPARE_WITH_TIMEOUT(store().entries().first().receipts.size(), 1, 10000);
    EXPECT_EQ(BizRepository::receiptName(store().entries().first().receipts.at(0)), QStringLiteral("two.png"));
    EXPECT_TRUE(QFileInfo::exists(first)) << "the stored file stays";
    EXPECT_EQ(store().entries().first().memo, QStringLiteral("stored memo"));

    // An entry that left the store meanwhile: nothing is written.
    store().deleteEntry(e.id);
    // The form still shows the deleted entry. Adding to it must neither bring it back into the
    // store nor make a new one.
    awaitTask(form()->_addReceiptPaths({writeFile(QStringLiteral("three.pdf"), "3")}), 20000);
    EXPECT_TRUE(store().entries().isEmpty());
}

TEST_F(FormReceipts, ThumbnailsShowPicturesOrTheIconOfTheirKind) {
    open(1200);
    const QString png = stored(writePicture(QStringLiteral("photo.png"), QSize(400, 200)));
    const QString heic = stored(writeFile(QStringLiteral("phone.HEIC"), QByteArray("\0\0\0\x18" "ftypheic", 12)));
    const QString pdf = stored(writeFile(QStringLiteral("BILL.PDF"), "%PDF"));
    const QString other = stored(writeFile(QStringLiteral("notes.txt"), "n"));
    const QString gone = QDir(receiptsFolder()).filePath(QStringLiteral("rcpt_5_lost.jpg"));
    const QString broken = stored(writeFile(QStringLiteral("noise.jpg"), QByteArray(900, '\x11')));
    const QString webp = stored(writePicture(QStringLiteral("phone.webp"), QSize(300, 500), "WEBP"));
    const QString tiff = stored(writePicture(QStringLiteral("scan.TIF"), QSize(300, 500), "TIFF"));
    // The extension alone does not decide the face. A picture name whose data cannot be read gives
    // "broken", but one whose file is gone gives "file", like a kind that has no picture.
    const struct {
        QString path;
        const char* face;
    } cases[] = {{png, "picture"}, {heic, "broken"}, {pdf, "pdf"}, {other, "file"}, {gone, "file"}, {broken, "broken"},
                 {webp, "picture"}, {tiff, "picture"}};
    for (const auto& c : cases) {
        ReceiptThumb thumb(c.path, {}, {});
        EXPECT_EQ(thumb.toolTip(), BizRepository::receiptName(c.path));
        // isDecoded() also turns true for files that are not decoded at all, such as the PDF and
        // the text file, so one wait serves all cases.
        ASSERT_TRUE(QTest::qWaitFor([&] { return thumb.isDecoded(); }, 15000)) << c.face;
        EXPECT_EQ(thumb.face(), QString::fromLatin1(c.face)) << c.path.toStdString();
        EXPECT_EQ(thumb.width(), 72);
        EXPECT_EQ(thumb.box()->size(), QSize(64, 64));
    }

    // A tap on a thumbnail opens the viewer at its place, titled by date and memo.
    form()->_setDate(QStringLiteral("2026-04-01"));
    // The spaces around the memo must not reach the title: " Rent " is shown as "Rent".
    form()->memoField()->edit()->setText(QStringLiteral(" Rent "));
    awaitTask(form()->_addReceiptPaths({writeFile(QStringLiteral("r1.txt"), "1"), writeFile(QStringLiteral("r2.txt"), "2")}), 20000);
    auto thumbs = section()->findChildren<ReceiptThumb*>();
    ASSERT_EQ(thumbs.size(), 2);
    // The click on the second thumbnail has to open both receipts at index 1, hence 2 / 2 in the
    // line below.
    QTest::mouseClick(thumbs.at(1)->box(), Qt::LeftButton);
    ReceiptViewer* viewer = nullptr;
    // The condition assigns the pointer while it polls, so the viewer is at hand as soon as its
    // overlay exists.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (viewer = page->window()->findChild<ReceiptViewer*>()) != nullptr; }, 5000));
    EXPECT_EQ(viewer->index(), 1);
    EXPECT_EQ(viewer->subline(), QStringLiteral("2026-04-01 · Rent · 2 / 2"));
    // Closes the overlay through its own end, so that it is not left open over the page when the
    // fixture is torn down.
    ModalOverlay::finishFrom(viewer, QVariant());
}

} // namespace
} // namespace zelvora::test
