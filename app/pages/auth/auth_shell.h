#pragma once

#include "app/l10n/phrase.h"
#include "app/widgets/page_scroll_body.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tovik {

class Pressable;

// The frame of the sign-in and registration forms. Narrow windows: one column under the product
// wordmark. Wide windows: a brand panel on the left half and the form centred on the right
// half, at most 380 wide. With a back action a round back button lies over the top left corner
// of the form's side. The layout follows the window's size as it changes; its texts follow the
// language.
class AuthShell final : public QWidget {
    Q_OBJECT

public:
    AuthShell(Phrase title, QWidget* child, std::function<void()> onBack,
              QWidget* parent = nullptr);
    ~AuthShell() override;

    bool isWideLayout() const { return _wide; }
    QWidget* brandPanel() const { return _brand; }
    Pressable* backButton() const { return _back; }
    QWidget* child() const { return _child; }
    // The scrolling body around the form.
    PageScrollBody* scrollBody() const { return _scroll; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuild(bool wide);
    void place();

    Phrase _title;
    QPointer<QWidget> _child;
    std::function<void()> _onBack;
    bool _wide = false;
    bool _built = false;
    QPointer<QWidget> _brand;
    QPointer<PageScrollBody> _scroll;
    QPointer<QWidget> _column;
    QPointer<Pressable> _back;
};

} // namespace tovik
