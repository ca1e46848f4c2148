#pragma once

#include "app/models/stream/stream_section.h"
#include "app/widgets/stream/stream_view.h"
#include "app/widgets/text_block.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace tovik {

// The plainest section: one text, optionally from a sender whose run it joins. System lines and
// the stream's demonstrations use it.
class StreamTextSection final : public StreamSection {
public:
    StreamTextSection(std::int64_t timeMs, QString text,
                      std::optional<std::int64_t> sender = std::nullopt);

    static constexpr double kEstimate = 48;

    const QString& text() const { return _text; }
    std::optional<std::int64_t> run() const override { return _sender; }
    bool sameRun(const StreamSection& other) const override;

private:
    QString _text;
    std::optional<std::int64_t> _sender;
};

// A text section's row: the text on a rounded card, wrapped to the stream's width.
class StreamTextRow final : public QWidget {
public:
    explicit StreamTextRow(QWidget* parent = nullptr);

    void showSection(const StreamTextSection& section);
    const QString& text() const { return _text.text(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    static constexpr double kMarginX = 12;
    static constexpr double kPaddingX = 12;
    static constexpr double kPaddingY = 8;
    static constexpr double kMaxCardWidth = 520;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double cardWidth(double width) const;

    TextBlock _text;
    bool _runContinues = false;
};

// Builds and reuses text rows for `StreamTextSection`s.
class StreamTextViews final : public StreamSectionViews {
public:
    QWidget* build(StreamSection& section, QWidget* recycled) override;
};

} // namespace tovik
