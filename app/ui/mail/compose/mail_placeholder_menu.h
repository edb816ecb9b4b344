#pragma once

#include "services/mail/mail_placeholder_suggest.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QRect>
#include <QSize>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace zelvora {

// Where the menu of a chip goes in an overlay of that size: below the chip when there is room
// (300, or more than above), else above it; 160 to 460 high, at most 380 wide.
QRect mtplMenuGeometry(const QRect& anchor, const QSize& overlaySize);

// Shows the suggestions of one placeholder beside its chip and completes with the user's pick, or
// none when the menu was dismissed (a press outside it, Escape).
QCoro::Task<std::optional<PhPick>> showPlaceholderMenu(QWidget* chip, QString lang, QCoro::Task<QList<PhSuggestion>> suggestions,
                                                       QString tokenKey);

class PlaceholderMenu : public QDialog {
    Q_OBJECT
  public:
    PlaceholderMenu(QWidget* parent, const QRect& anchor, const QSize& overlaySize, QString tokenKey, QString lang);

    // The pending suggestions, applied when they come while the menu is still shown.
    QCoro::Task<> _receive(QCoro::Task<QList<PhSuggestion>> pending);
    void setSuggestions(QList<PhSuggestion> suggestions);
    void setLoadError(const QString& error);
    QList<PhSuggestion> shown() const;

    std::optional<PhPick> result;

  private:
    void _content();
    void _refill();
    void _finish(PhPick pick);

    QString _tokenKey;
    QString _lang;
    std::optional<QList<PhSuggestion>> _suggestions;
    std::optional<QString> _loadError;
    QLineEdit* _search = nullptr;
    QStackedWidget* _body = nullptr;
    QLabel* _status = nullptr;
    QListView* _list = nullptr;
    class PhRowModel* _model = nullptr;
};

} // namespace zelvora
