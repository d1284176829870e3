#pragma once

#include <QString>

// The standard error texts, translated at each read in the language then current.
class WConstants {
public:
    static QString mTmpError();
    static QString mSysError();
    static QString mConnectionError();
    static QString mCancelled();
    static QString mTimeout();
    static QString mUnknownError();
};
