#pragma once

#include <QPointer>
#include <QWidget>

namespace zelvora {

// The view the host puts into its window. Start-up places the root application object in it.
class AppView : public QWidget {
    Q_OBJECT
public:
    explicit AppView(QWidget* parent = nullptr);
    void setRoot(QWidget* root);
    QWidget* root() const { return _root; }
    bool hasPainted() const { return _painted; }

Q_SIGNALS:
    // Once, after the view first painted: the host shows its window then.
    void firstFrame();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QPointer<QWidget> _root;
    bool _painted = false;
};

} // namespace zelvora
