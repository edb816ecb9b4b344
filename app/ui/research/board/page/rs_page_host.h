#pragma once

#include "ui/research/board/page/research_page_state.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QBoxLayout;

namespace zelvora {

struct ResearchStory;

// What the research board's views, cards and full-screen copy ask of the page that shows them;
// the page implements it, so they never include the page.
class RsPageHost {
  public:
    virtual ~RsPageHost() = default;

    // The page as a widget: what dialogs and messages show over.
    virtual QWidget* hostWidget() = 0;
    virtual TavirResearchPageState* state() const = 0;
    virtual void rebuild() = 0;
    virtual void _openDetail(const std::shared_ptr<ResearchStory>& story) = 0;
    virtual std::shared_ptr<ResearchStory> _openStory() const = 0;
    // Saves the open story quietly and leaves the page.
    virtual void _leave() = 0;

    // The full-screen copy shows the page's rail and main area.
    virtual QWidget* _rail() = 0;
    virtual void _placeMain(QBoxLayout* row, int index, QPointer<QWidget>& current, QString& currentKey,
                            const QString& key, bool full) = 0;
    virtual QString _viewKey() const = 0;

    // A track's colour: the fixed one of a built-in track, else one of the palette by its name.
    static QColor _trackColor(const QString& track);
};

// A page host that turns null when the page's widget goes, as a QPointer to the page would.
class RsPageRef {
  public:
    RsPageRef() = default;
    RsPageRef(RsPageHost* host) : _host(host), _widget(host ? host->hostWidget() : nullptr) {}
    // From a guarded pointer to the page itself.
    template <class Page>
    RsPageRef(const QPointer<Page>& page) : RsPageRef(static_cast<RsPageHost*>(page.data())) {}

    RsPageHost* data() const { return _widget ? _host : nullptr; }
    RsPageHost* operator->() const { return data(); }
    operator RsPageHost*() const { return data(); }
    QWidget* widget() const { return _widget; }

  private:
    RsPageHost* _host = nullptr;
    QPointer<QWidget> _widget;
};

} // namespace zelvora
