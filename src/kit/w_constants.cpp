/*
 * Each method hands its own message key to wTr and stores nothing, so a caller that keeps the
 * returned string keeps the language of that moment.
 */
#include "kit/w_constants.h"

#include "kit/kit_message_keys.h"
#include "kit/w_i18n.h"

QString WConstants::mTmpError()
{
    return wTr(Msg::messageTmpError);
}

QString WConstants::mSysError()
{
    return wTr(Msg::messageSysError);
}

QString WConstants::mConnectionError()
{
    return wTr(Msg::messageConnectionError);
}

QString WConstants::mCancelled()
{
    return wTr(Msg::messageCancelled);
}

QString WConstants::mTimeout()
{
    return wTr(Msg::messageTimeoutError);
}

QString WConstants::mUnknownError()
{
    return wTr(Msg::messageUnknownError);
}
