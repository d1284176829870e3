#pragma once

#include <QString>

// The kit's small enumerations. The text form of a value is the type name, a dot and
// the value's name ("WMediaTypeEnum.photo").

// What the gallery picker fetches.
enum class WMediaTypeEnum { photo, video, camera };

// Targets of the kit's link taps.
enum class WAppLink { policy, term, email };

// Kind of the UI kit's legacy button; every legacy button is filled.
enum class WButtonLegacyType { filled };

// Side at which the custom bouncing scroll lets a list overscroll.
enum class WCustomBouncingScrollPhysicsSide { bottom };

QString toString(WMediaTypeEnum value);
QString toString(WAppLink value);
QString toString(WButtonLegacyType value);
QString toString(WCustomBouncingScrollPhysicsSide value);

// The value's own name, the part after the last dot of its text form ("photo").
QString nameOf(WMediaTypeEnum value);
