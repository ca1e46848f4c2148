#pragma once

#include <QMainWindow>

namespace orvane {

// The program's only window. App fills it; the host keeps its frame across launches.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void restoreFrame();
    void saveFrame() const;
};

} // namespace orvane
