#pragma once

#include "app/widgets/text_block.h"

#include <QWidget>

namespace tovik {

// The line under the chat's bar while the group is muted for everybody: who may still speak,
// after the mute glyph, the two centred together.
class ChatMuteBanner final : public QWidget {
public:
    static constexpr double kIconSide = 12;
    static constexpr double kIconGap = 6;

    explicit ChatMuteBanner(QWidget* parent);

    // `forMe`: the user is muted too; otherwise an owner or admin, who may still speak.
    void showFor(bool forMe);
    int bannerHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextBlock _text;
    bool _forMe = false;
};

} // namespace tovik
