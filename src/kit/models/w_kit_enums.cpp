/*
 * Turns enumeration values into text through switches that name each enumerator and have no
 * default. A value outside the enumerators, such as one made by a cast, falls past the switch to
 * the final return. The media type's text form is built from its bare name, so the two spellings
 * cannot drift apart.
 */
#include "kit/models/w_kit_enums.h"

namespace {

QString qualified(const char* type, const char* name)
{
    return QLatin1String(type) + QLatin1Char('.') + QLatin1String(name);
}

} // namespace

QString nameOf(WMediaTypeEnum value)
{
    switch (value) {
    case WMediaTypeEnum::photo:
        return QStringLiteral("photo");
    case WMediaTypeEnum::video:
        return QStringLiteral("video");
    case WMediaTypeEnum::camera:
        return QStringLiteral("camera");
    }
    return {};
}

QString toString(WMediaTypeEnum value)
{
    // For a value without a name this still gives the prefix "WMediaTypeEnum.", where the other
    // overloads give an empty string.
    return QStringLiteral("WMediaTypeEnum.") + nameOf(value);
}

QString toString(WAppLink value)
{
    switch (value) {
    case WAppLink::policy:
        return qualified("WAppLink", "policy");
    case WAppLink::term:
        return qualified("WAppLink", "term");
    case WAppLink::email:
        return qualified("WAppLink", "email");
    }
    return {};
}

QString toString(WButtonLegacyType value)
{
    switch (value) {
    case WButtonLegacyType::filled:
        return qualified("WButtonLegacyType", "filled");
    }
    return {};
}

QString toString(WCustomBouncingScrollPhysicsSide value)
{
    switch (value) {
    case WCustomBouncingScrollPhysicsSide::bottom:
        return qualified("WCustomBouncingScrollPhysicsSide", "bottom");
    }
    return {};
}
