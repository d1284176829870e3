#pragma once

#include "kit/w_exception.h"

// The phone-call service's own server statuses, as the error's type.
namespace PhoneCallErrors {

// -12: the number cannot be used.
inline bool isInvalidPhoneNumber(const WException& error)
{
    return error.type == QLatin1String("-12");
}
// -14: the number is no longer verified.
inline bool isUnverifiedPhoneNumber(const WException& error)
{
    return error.type == QLatin1String("-14");
}

} // namespace PhoneCallErrors
