#include "ui_kit/widgets/w_tap_handler.h"

#include "kit/w_exception.h"
#include "kit/w_logger.h"

void wRunTapHandler(const std::function<void()>& handler, const QString& tag)
{
    if (!handler)
        return;
    try {
        handler();
    } catch (const WException& e) {
        WLogger(tag).error(QStringLiteral("tap handler failed: ") + e.toString());
    } catch (const std::exception& e) {
        WLogger(tag).error(QStringLiteral("tap handler failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        WLogger(tag).error(QStringLiteral("tap handler failed"));
    }
}
