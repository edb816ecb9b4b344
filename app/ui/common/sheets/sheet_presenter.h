#pragma once

#include <QWidget>
#include <functional>
#include <optional>

namespace zelvora {

// Shows a sheet panel over a screen. The sheets are plain widgets; how they are put on screen is
// this seam's business, so the application's bottom-sheet host can take it over. Until it does,
// a sheet opens as a modal window along the bottom of the screen's window. A sheet that has a
// `closeRequested()` signal is closed by it.
class SheetPresenter {
  public:
    using Present =
        std::function<void(QWidget* context, QWidget* sheet, std::optional<double> heightFraction)>;

    // `heightFraction`: the share of the screen's height the sheet takes; none: what it needs.
    static void present(QWidget* context, QWidget* sheet,
                        std::optional<double> heightFraction = std::nullopt);
    // Replaces the way sheets are shown; nullptr goes back to the modal window.
    static void setPresenter(Present present);

  private:
    static void _presentAsWindow(QWidget* context, QWidget* sheet, std::optional<double> heightFraction);
};

} // namespace zelvora
