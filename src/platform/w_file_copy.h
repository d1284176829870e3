#pragma once

#include <QFileDevice>
#include <QString>

// Copies that are new files. QFile::copy gives the copy the source's permissions; these give it
// the permissions asked for, less the umask: a private temporary file saved where the user chose
// gets the user's usual permissions, and a copy into the app's private folder stays private.
struct WFileCopy {
    static constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    static constexpr QFileDevice::Permissions kUsual = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;

    // Copies `source` to `target`, which must not exist yet; a failed copy leaves no file there.
    static bool toNewFile(const QString& source, const QString& target, QFileDevice::Permissions permissions = kUsual);
};
