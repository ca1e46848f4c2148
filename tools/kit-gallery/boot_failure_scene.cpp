// The screen shown when the application could not start, narrow and wide, at rest and with the
// account reset armed, in the platform language of each look.

#include "app/shell/boot_failure_app.h"
#include "app/widgets/buttons.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tools/kit-gallery/gallery.h"

#include <QLocale>

#include <stdexcept>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

QImage bootFailure(Gallery& gallery, const PictureLook& look, QSize size, bool armed) {
    const QLocale platform = look.chinese ? QLocale(QLocale::Chinese, QLocale::China)
                                          : QLocale(QLocale::English, QLocale::UnitedStates);
    const auto nothing = []() -> QCoro::Task<void> { co_return; };
    BootFailureApp screen(std::make_exception_ptr(std::runtime_error(
                              "database disk image is malformed (while opening account 42)")),
                          QStringLiteral("#0 LocalDb::open\n#1 Startup::boot"),
                          {nothing, nothing, nothing}, platform);
    screen.resize(size);
    showActive(screen);
    if (armed) {
        click(screen.accountResetButton());
    }
    runFrames(gallery.time(), 500ms);
    return grabImage(screen);
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writeBootFailureScreen(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    forEachLook([&](const PictureLook& look) {
        gallery.save(QStringLiteral("boot-failure-narrow-%1").arg(look.suffix),
                     bootFailure(gallery, look, {400, 800}, false));
        gallery.save(QStringLiteral("boot-failure-armed-wide-%1").arg(look.suffix),
                     bootFailure(gallery, look, {1000, 700}, true));
    });
}

} // namespace tovik::gallery
