#pragma once

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace testsupport {

// Writes an executable shell script at `file` that stands in for a tool; returns `file`.
inline QString writeToolScript(const QString& file, const QString& body)
{
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    out.close();
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return file;
}

} // namespace testsupport
