#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace zelvora {

// One built-in row of the links screen.
struct TavirLink {
    QString titleKo, titleEn, descKo, descEn, url, icon;
};

// The built-in rows as an asset lists them: the national community's row, recognised by its
// domain, only for a Korean interface. Nothing for an asset that does not read.
QList<TavirLink> tavirLinksFromAsset(const QByteArray& json, bool korean);
QList<TavirLink> builtInTavirLinks(bool korean);

struct TavirUserLink {
    QString title, url;
    bool operator==(const TavirUserLink&) const = default;
};
// The user's links as stored: elements that are not objects, with a blank "url", or with a
// "title" or "url" over 4,000 characters are left out. None when the text is no JSON array.
std::optional<QList<TavirUserLink>> tavirUserLinksFromJson(const QByteArray& json);
QString tavirUserLinksJson(const QList<TavirUserLink>& links);

// Web links about the faith: the built-in sites, then the user's own, which sync to the user's
// other devices. Every row opens in the in-app browser.
class TavirLinksScreen : public QWidget {
    Q_OBJECT
  public:
    static inline const QString kStoreKey = QStringLiteral("tavir_links_user_v1");

    explicit TavirLinksScreen(QWidget* parent = nullptr);

    const QList<TavirUserLink>& userLinks() const { return _links; }
    QCoro::Task<> _load();
    QCoro::Task<> _save();
    QCoro::Task<> _edit(std::optional<int> index = std::nullopt);
    QCoro::Task<> _remove(int index);

  Q_SIGNALS:
    void rebuilt();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _rebuild();
    QCoro::Task<> _back();
    void _placeAddButton();

    QList<TavirUserLink> _links;
    QWidget* _rows = nullptr;
    QVBoxLayout* _rowsLayout = nullptr;
    QWidget* _addButton = nullptr;
};

} // namespace zelvora
