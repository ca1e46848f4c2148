#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace orvane {

// The picture of an image preview, scaled down (never up) to fit and centred; empty until the
// decoded picture arrives.
class PreviewPicture final : public QWidget {
public:
    explicit PreviewPicture(QWidget* parent);

    const QImage& image() const { return _image; }
    void setImage(QImage image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage _image;
};

// A window of its own that shows one file without starting any other program: pictures (JPEG,
// PNG, GIF and WebP by their signature, decoded off the UI thread by the application's rules; one
// the decoder refuses gets the summary), plain text (its first MiB) and, for anything else, the
// file's name and size with a way to open it with the desktop's default application (offered
// only for files that cannot run code) or to show it in its folder. The type is decided here from
// the file itself.
//
// It deletes itself when closed (Escape, Space or the window's close button). Then it gives the
// keyboard focus back to the widget that had it when the preview was made, in the window that
// was active then (when only the widget is gone, that window keeps no focused widget; when the
// window is gone, nothing is restored), and it runs `gone`.
class PreviewWindow final : public QWidget {
public:
    enum class Viewer { Image, Text, Summary };

    struct Actions {
        std::function<void(const QString& path)> openWithDefaultApplication;
        std::function<void(const QString& path)> showInFolder;
    };

    // How much of a text file is shown.
    static constexpr qint64 kTextLimit = qint64{1} << 20;

    PreviewWindow(const QString& path, Actions actions, std::function<void()> gone);
    ~PreviewWindow() override;

    const QString& path() const { return _path; }
    Viewer viewer() const { return _viewer; }
    // The text shown by the text viewer (empty for the other viewers).
    QString shownText() const;

    // Takes over where `previous`, a preview this one replaces, gives the focus back, so that
    // closing the replaced one restores nothing and closing this one restores the original.
    void inheritFocusRecord(PreviewWindow& previous);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildImage();
    void showPicture(const QImage& picture);
    void buildText(const QString& text);
    void buildSummary();

    QString _path;
    Actions _actions;
    std::function<void()> _gone;
    Viewer _viewer = Viewer::Summary;
    PreviewPicture* _picture = nullptr;
    QPointer<QWidget> _previousWindow;
    QPointer<QWidget> _previousFocus;
};

} // namespace orvane
