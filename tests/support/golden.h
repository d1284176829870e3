#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QtGlobal>

namespace testsupport {

// A file under tests/fixtures (the suite's OSTREL_FIXTURES), e.g. "export/note.md".
inline QString fixturePath(const QString& relative)
{
    return qEnvironmentVariable("OSTREL_FIXTURES") + QLatin1Char('/') + relative;
}

// Compares with a golden file under tests/fixtures; OSTREL_UPDATE_GOLDEN=1 writes it instead.
inline void expectGolden(const std::string& actual, const QString& relative)
{
    const QString path = fixturePath(relative);
    if (qEnvironmentVariableIntValue("OSTREL_UPDATE_GOLDEN") == 1) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(QByteArray::fromStdString(actual));
        return;
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(actual, file.readAll().toStdString()) << relative.toStdString();
}

inline void expectGolden(const QString& actual, const QString& relative)
{
    expectGolden(actual.toStdString(), relative);
}

} // namespace testsupport
