#pragma once

#include "app/widgets/detail_pane.h"
#include "app/widgets/pressable.h"
#include "app/widgets/text_block.h"
#include "vexo/src/core/dispose.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tovik {

class CircleIconButton;
class PageScrollBody;

// The text action at the end of a header ("Save"): the label in the brand colour, half
// transparent without a tap.
class HeaderAction final : public Pressable {
    Q_OBJECT

public:
    explicit HeaderAction(Phrase label, QWidget* parent = nullptr);
    ~HeaderAction() override;
    void setLabel(Phrase label);
    // The label in the current language.
    const QString& label() const { return _label.text(); }
    void setOnTap(TapCallback onTap);
    bool hasTap() const { return _hasTap; }

protected:
    QSizeF visualSizeHint() const override;
    void paintContent(QPainter& painter, const QRectF& visual) override;

private:
    void applyLabel();

    Phrase _labelPhrase;
    TextBlock _label;
    bool _hasTap = false;
};

// A header row 56 high: the back control, a centred title and one optional action. The page
// form shows a round back button and a shadow once content scrolls under it; the bar form (and
// every header inside a detail pane) is a navigation bar with a bottom hairline and a
// translucent or opaque surface.
class PageHeader final : public QWidget {
    Q_OBJECT

public:
    enum class Form { page, bar };

    PageHeader(Form form, Phrase title, std::function<void()> onBack, QWidget* parent = nullptr);
    ~PageHeader() override;

    static constexpr double kHeight = 56;

    void setTitle(Phrase title);
    // The title in the current language.
    const QString& title() const { return _title.text(); }
    // The action, owned by the header; null removes it.
    void setAction(QWidget* action);
    QWidget* action() const { return _action; }
    QWidget* backControl() const;
    void setScrolled(bool scrolled);
    bool scrolled() const { return _scrolled; }
    void setOpaque(bool opaque);
    Form form() const { return _form; }
    // Where the title lies, for tests of the centring rule.
    QRectF titleRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool inPane() const { return DetailPane::contains(*this); }
    bool isBar() const { return _form == Form::bar || inPane(); }
    void place();
    void placeBack();
    void applyTitle();

    Form _form;
    Phrase _titlePhrase;
    TextBlock _title;
    std::function<void()> _onBack;
    // The round back button of the page form, or the back chevron of the bar form.
    QPointer<QWidget> _back;
    QPointer<QWidget> _action;
    bool _scrolled = false;
    bool _opaque = false;
};

// The frame of a full page other than the chat: the body fills the page in the scaffold colour
// and a header of fixed height lies over its top. The body is laid out from the top of the
// page; it puts `topInset()` of room at the top of its content so that it starts below the
// header and scrolls under it. With `scrollsUnder`, a scrolling body (a `PageScrollBody`) that
// is scrolled away from its top gives the header its shadow. Tab order runs through the header
// before the body, and a control focused in the body is scrolled clear of the header.
class PageScaffold final : public QWidget {
    Q_OBJECT

public:
    struct Settings {
        PageHeader::Form form = PageHeader::Form::page;
        Phrase title;
        std::function<void()> onBack;
        bool scrollsUnder = true;
        bool opaque = false;
    };

    explicit PageScaffold(Settings settings, QWidget* parent = nullptr);

    static double topInset() { return PageHeader::kHeight; }

    PageHeader& header() const { return *_header; }
    // The body, owned by the scaffold. A `PageScrollBody` (or the first one inside it) is
    // watched for the scrolled flag and scrolls focused controls clear of the header.
    void setBody(QWidget* body);
    QWidget* body() const { return _body; }
    bool scrolled() const { return _scrolled; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void onScroll();
    void reveal(QWidget& focused);

    Settings _settings;
    QPointer<PageHeader> _header;
    QPointer<QWidget> _body;
    QPointer<PageScrollBody> _scrollBody;
    std::unique_ptr<vexo::Dispose> _scrollBodyWatch;
    bool _scrolled = false;
};

} // namespace tovik
