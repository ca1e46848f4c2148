#pragma once

#include "app/pages/settings/appearance_view_model.h"
#include "app/pages/settings/settings_context.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/stepped_slider.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <typeinfo>

namespace tovik {

// Two sample bubbles in the current message text size: one from somebody else at the start,
// one of the user's own at the end, on a rounded box.
class TextSizePreview final : public QWidget {
    Q_OBJECT

public:
    explicit TextSizePreview(QWidget* parent = nullptr);

    static constexpr double kRadius = 16;
    static constexpr double kPadding = 12;
    static constexpr double kMargin = 8;
    static constexpr double kBubbleGap = 8;

    void setTextSize(int size);
    int textSize() const { return _size; }
    // The widest a bubble may be at the current width.
    double bubbleMaxWidth() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool wide() const;

    int _size = 16;
};

// Light or dark, the message text size on a seven-step slider, and the preview.
class AppearanceView final : public QWidget {
    Q_OBJECT

public:
    AppearanceView(std::unique_ptr<AppearanceViewModel> model, std::function<void()> onBack,
                   QWidget* parent = nullptr);
    ~AppearanceView() override;

    AppearanceViewModel& model() const { return *_model; }
    SettingsRow& lightRow() const { return *_light; }
    SettingsRow& darkRow() const { return *_dark; }
    SteppedSlider& slider() const { return *_slider; }
    TextSizePreview& preview() const { return *_preview; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    std::unique_ptr<AppearanceViewModel> _model;
    QPointer<PageScaffold> _scaffold;
    QPointer<SettingsRow> _light;
    QPointer<SettingsRow> _dark;
    QPointer<SteppedSlider> _slider;
    QPointer<TextSizePreview> _preview;
};

class AppearancePage final : public vexo::Screen {
public:
    explicit AppearancePage(SettingsContext context) : _context(std::move(context)) {}

    QWidget* buildPresenter(QWidget* parent) override;
    bool equals(const Screen& other) const override { return typeid(other) == typeid(*this); }
    std::size_t hash() const override { return typeid(AppearancePage).hash_code(); }

    AppearanceView* view() const { return _view; }

private:
    SettingsContext _context;
    QPointer<AppearanceView> _view;
};

} // namespace tovik
