#pragma once

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace tovik {

// Marks a subtree as a screen shown in the detail pane of the wide layout: scaffolds and bars
// inside it take a fixed content width, drop the back control unless the pane stacks screens,
// and use the opaque bar with a finer hairline.
class DetailPane final : public QWidget {
    Q_OBJECT

public:
    DetailPane(std::optional<double> maxWidth, bool stacked, QWidget* parent = nullptr);

    static bool contains(const QWidget& widget);
    static bool stacks(const QWidget& widget);
    static std::optional<double> maxWidthOf(const QWidget& widget);

    // Sent to every widget inside the pane when its maximum width or stacked flag changed, so
    // that dependants lay themselves out again.
    static QEvent::Type changedEventType();

    // Marks `entry` (the frame a screen stack gives a hosted screen) as standing in a detail
    // pane with these settings, or as standing in none; widgets inside it read the mark like
    // an enclosing pane, and are told when it changes.
    struct Mark {
        std::optional<double> maxWidth;
        bool stacked = false;
        bool operator==(const Mark&) const = default;
    };
    static void markEntry(QWidget& entry, const std::optional<Mark>& mark);

    // The one child fills the pane.
    void setChild(QWidget* child);
    void setMaxWidth(std::optional<double> maxWidth);
    void setStacked(bool stacked);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static std::optional<Mark> find(const QWidget& widget);
    static void notifyDependantsOf(QWidget& root);
    void notifyDependants();

    std::optional<double> _maxWidth;
    bool _stacked;
    QPointer<QWidget> _child;
};

} // namespace tovik
