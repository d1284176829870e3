/*
 * Answers whether the system appearance is dark and forwards its changes, with a null pointer
 * standing for the process-wide instance in both functions.
 */
#include "ui_kit/app/w_app_appearance_link.h"

#include "ui_kit/theme/w_system_appearance.h"

namespace WAppAppearanceLink {

namespace {

const WSystemAppearance& resolve(const WSystemAppearance* appearance)
{
    return appearance ? *appearance : WSystemAppearance::instance();
}

} // namespace

bool isDark(const WSystemAppearance* appearance)
{
    return resolve(appearance).isDark();
}

QMetaObject::Connection onChanged(const WSystemAppearance* appearance, QObject* context, std::function<void()> handler)
{
    // The lambda drops the brightness, so a handler that needs the new state asks isDark().
    return QObject::connect(&resolve(appearance), &WSystemAppearance::brightnessChanged, context,
        [handler = std::move(handler)](WBrightness) { handler(); });
}

} // namespace WAppAppearanceLink
