#include "kit/w_constants.h"

#include "kit/w_i18n.h"
#include "kit/w_messages.h"

QString WConstants::mTmpError()
{
    return wTr(WMessages::instance().messageTmpError);
}

QString WConstants::mSysError()
{
    return wTr(WMessages::instance().messageSysError);
}

QString WConstants::mConnectionError()
{
    return wTr(WMessages::instance().messageConnectionError);
}

QString WConstants::mCancelled()
{
    return wTr(WMessages::instance().messageCancelled);
}

QString WConstants::mTimeout()
{
    return wTr(WMessages::instance().messageTimeoutError);
}

QString WConstants::mUnknownError()
{
    return wTr(WMessages::instance().messageUnknownError);
}
