#include "native/vexo/preview_window.h"

#include "native/vexo/file_texts.h"
#include "native/vexo/file_typing.h"
#include "vexo/src/image/image_decoder.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QThreadPool>
#include <QVBoxLayout>

#include <utility>

namespace orvane {
namespace {

constexpr QSize kPreviewWindowSize(720, 540);
constexpr int kPreviewSummaryIconSide = 64;
constexpr int kPreviewTextMargin = 12;
constexpr QSize kPreviewButtonMinimum(120, 32);

// A received file larger than this is not read for a picture: no picture the decoder accepts
// comes near it, and reading it would only hold memory.
constexpr qint64 kPreviewPictureFileLimit = qint64{256} * 1024 * 1024;

// Whether the file begins with the signature of a picture format that is decoded.
bool looksLikePicture(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return vexo::sniffImageFormat(file.read(16)).has_value();
}

// Runs on a worker thread: the picture decoded by the application's rules at the size it is
// shown, or a null image when it is refused.
QImage decodePreviewPicture(const QString& path, QSize shownBox) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kPreviewPictureFileLimit) {
        return {};
    }
    try {
        return vexo::decodeImage(file.readAll(), vexo::ImageDecodeRequest{shownBox, {}});
    } catch (const vexo::ImageDecodeError&) {
        return {};
    }
}

// The first `limit` bytes as UTF-8, without a character cut in half at the end.
QString readPreviewText(const QString& path, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray bytes = file.read(limit);
    if (!file.atEnd()) {
        // Drop the continuation bytes of a last character that did not fit, then its lead byte.
        qsizetype end = bytes.size();
        qsizetype back = 0;
        while (end > 0 && back < 4 && (static_cast<uchar>(bytes[end - 1]) & 0xC0) == 0x80) {
            --end;
            ++back;
        }
        if (end > 0 && static_cast<uchar>(bytes[end - 1]) >= 0xC0) {
            const uchar lead = static_cast<uchar>(bytes[end - 1]);
            const qsizetype needed = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
            if (back < needed) {
                bytes.truncate(end - 1);
            }
        }
    }
    return QString::fromUtf8(bytes);
}

void restorePreviewFocus(QPointer<QWidget> window, QPointer<QWidget> focus) {
    if (!window) {
        return;
    }
    window->activateWindow();
    if (focus) {
        focus->setFocus(Qt::OtherFocusReason);
    } else {
        // The window itself takes the focus, so that activation hands it to no field.
        window->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace

PreviewWindow::PreviewWindow(const QString& path, Actions actions, std::function<void()> gone)
    : QWidget(nullptr, Qt::Window)
    , _path(path)
    , _actions(std::move(actions))
    , _gone(std::move(gone))
    , _previousWindow(QApplication::activeWindow())
    , _previousFocus(QApplication::focusWidget()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("previewWindow"));
    setWindowTitle(QFileInfo(path).fileName());
    resize(kPreviewWindowSize);
    setFocusPolicy(Qt::StrongFocus);

    const QMimeType type = FileTyping::typeOf(path);
    if (looksLikePicture(path)) {
        buildImage();
    } else if (type.inherits(QStringLiteral("text/plain")) && QFileInfo(path).isFile()) {
        buildText(readPreviewText(path, kTextLimit));
    } else {
        buildSummary();
    }
}

PreviewWindow::~PreviewWindow() {
    QMetaObject::invokeMethod(
        qApp,
        [window = _previousWindow, focus = _previousFocus] { restorePreviewFocus(window, focus); },
        Qt::QueuedConnection);
    if (_gone) {
        _gone();
    }
}

PreviewPicture::PreviewPicture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("previewImage"));
    setMinimumSize(64, 64);
}

void PreviewPicture::setImage(QImage image) {
    _image = std::move(image);
    update();
}

void PreviewPicture::paintEvent(QPaintEvent*) {
    if (image().isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaled down (never up) to fit, centred; the decoded size is in device pixels.
    QSizeF size = QSizeF(image().size()) / devicePixelRatioF();
    if (size.width() > width() || size.height() > height()) {
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    }
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2),
                        size);
    painter.drawImage(target, image());
}

QString PreviewWindow::shownText() const {
    const auto* text = findChild<QPlainTextEdit*>(QStringLiteral("previewText"));
    return text ? text->toPlainText() : QString();
}

void PreviewWindow::inheritFocusRecord(PreviewWindow& previous) {
    _previousWindow = previous._previousWindow;
    _previousFocus = previous._previousFocus;
    previous._previousWindow.clear();
    previous._previousFocus.clear();
}

void PreviewWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Keys reach the window first, so Space and Escape close it whatever the viewer.
    setFocus(Qt::OtherFocusReason);
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Space ||
        event->matches(QKeySequence::Close)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreviewWindow::buildImage() {
    _viewer = Viewer::Image;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _picture = new PreviewPicture(this);
    layout->addWidget(_picture);
    // Decoded on a worker thread at the size of the window, so that a large picture never holds
    // the window system's events; the window shows empty until it arrives.
    const QSize shownBox = size() * devicePixelRatioF();
    QPointer<PreviewWindow> self(this);
    QThreadPool::globalInstance()->start([self, path = _path, shownBox] {
        QImage picture = decodePreviewPicture(path, shownBox);
        QMetaObject::invokeMethod(
            qApp,
            [self, picture = std::move(picture)] {
                if (self) {
                    self->showPicture(picture);
                }
            },
            Qt::QueuedConnection);
    });
}

void PreviewWindow::showPicture(const QImage& picture) {
    if (!picture.isNull()) {
        _picture->setImage(picture);
        return;
    }
    // Refused by the decoder: the file is described instead.
    delete std::exchange(_picture, nullptr);
    delete layout();
    buildSummary();
}

void PreviewWindow::buildText(const QString& text) {
    _viewer = Viewer::Text;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QPlainTextEdit(this);
    view->setObjectName(QStringLiteral("previewText"));
    view->setReadOnly(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->document()->setDocumentMargin(kPreviewTextMargin);
    view->setPlainText(text);
    // Space and Escape close the preview rather than scroll or leave the text.
    view->setFocusPolicy(Qt::ClickFocus);
    layout->addWidget(view);
}

void PreviewWindow::buildSummary() {
    _viewer = Viewer::Summary;
    const FileTexts& texts = fileTexts();
    const QFileInfo info(_path);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(12);
    layout->addStretch();

    auto* icon = new QLabel(this);
    const QIcon typeIcon = QIcon::fromTheme(FileTyping::typeOf(_path).iconName(),
                                            style()->standardIcon(QStyle::SP_FileIcon));
    icon->setPixmap(typeIcon.pixmap(kPreviewSummaryIconSide, kPreviewSummaryIconSide));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    auto* name = new QLabel(this);
    name->setObjectName(QStringLiteral("previewName"));
    // The name comes from another user: shown as it is, never read as markup.
    name->setTextFormat(Qt::PlainText);
    name->setText(info.fileName());
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    QFont nameFont = name->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.25);
    nameFont.setBold(true);
    name->setFont(nameFont);
    layout->addWidget(name);

    auto* size =
        new QLabel(info.isFile() ? texts.sizeLine.arg(QLocale().formattedDataSize(info.size()))
                                 : texts.unknownSize,
                   this);
    size->setObjectName(QStringLiteral("previewSize"));
    size->setAlignment(Qt::AlignCenter);
    layout->addWidget(size);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    if (FileTyping::mayOpenWithDefaultApplication(_path)) {
        auto* open = new QPushButton(texts.openWithDefaultApplication, this);
        open->setObjectName(QStringLiteral("previewOpen"));
        open->setMinimumSize(kPreviewButtonMinimum);
        connect(open, &QPushButton::clicked, this, [this] {
            if (_actions.openWithDefaultApplication) {
                _actions.openWithDefaultApplication(_path);
            }
        });
        buttons->addWidget(open);
    }
    if (info.exists()) {
        auto* reveal = new QPushButton(texts.showInFolder, this);
        reveal->setObjectName(QStringLiteral("previewReveal"));
        reveal->setMinimumSize(kPreviewButtonMinimum);
        connect(reveal, &QPushButton::clicked, this, [this] {
            if (_actions.showInFolder) {
                _actions.showInFolder(_path);
            }
        });
        buttons->addWidget(reveal);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();
}

} // namespace orvane
