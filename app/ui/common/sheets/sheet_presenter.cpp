/*
 * Hands a sheet to the installed presenter function or, when there is none, wraps it in a
 * frameless modal window. The function is shared by the whole process and looked up on each call,
 * so replacing it leaves sheets already open as they are.
 */
#include "ui/common/sheets/sheet_presenter.h"

#include <QVBoxLayout>

namespace zelvora {

namespace {
SheetPresenter::Present& installed() {
    // Built on first use and empty until set, which present() reads as "use the window".
    static SheetPresenter::Present p;
    return p;
}
} // namespace

void SheetPresenter::setPresenter(Present present) {
    installed() = std::move(present);
}

void SheetPresenter::present(QWidget* context, QWidget* sheet, std::optional<double> heightFraction) {
    if (!sheet) return;
    if (installed())
        installed()(context, sheet, heightFraction);
    else
        _presentAsWindow(context, sheet, heightFraction);
}

void SheetPresenter::_presentAsWindow(QWidget* context, QWidget* sheet,
                                      std::optional<double> heightFraction) {
    QWidget* host = context ? context->window() : nullptr;
    auto* frame = new QWidget(host, Qt::Dialog | Qt::FramelessWindowHint);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setAttribute(Qt::WA_TranslucentBackground);
    frame->setWindowModality(host ? Qt::WindowModal : Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // The frame now owns the sheet, so closing the frame deletes both.
    sheet->setParent(frame);
    layout->addWidget(sheet);
    if (sheet->metaObject()->indexOfSignal("closeRequested()") >= 0)
        QObject::connect(sheet, SIGNAL(closeRequested()), frame, SLOT(close()));

    const QRect area = host ? host->geometry() : QRect(0, 0, 480, 800);
    const int width = std::min(area.width(), 640);
    const int height = heightFraction ? int(area.height() * *heightFraction)
                                      : std::min(sheet->sizeHint().height(), area.height());
    // QRect::bottom() is top + height - 1, hence the + 1: for an area at y = 100 and 800 high, a
    // sheet of 300 starts at 600 and ends on the last row, 899.
    frame->setGeometry(area.x() + (area.width() - width) / 2, area.bottom() - height + 1, width, height);
    frame->show();
}

} // namespace zelvora
