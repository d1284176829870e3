/*
 * Checks how log lines are put together from a tag and values, and that development lines depend
 * on a build flag.
 */
#include "kit/w_logger.h"

#include <gtest/gtest.h>

TEST(WLogger, LinesCarryTheTagAndSkipNulls)
{
    WLogger logger(QStringLiteral("db"));
    EXPECT_EQ(logger.warningLine({QStringLiteral("a"), QVariant(), 3}), QStringLiteral("[db] a 3"));
    EXPECT_EQ(logger.errorLine(QStringLiteral("boom")), QStringLiteral("[db] boom"));
    // Eight values go in and seven come out: the rest are dropped.
    EXPECT_EQ(logger.warningLine({1, 2, 3, 4, 5, 6, 7, 8}), QStringLiteral("[db] 1 2 3 4 5 6 7"));
    EXPECT_EQ(WLogger::instance().tag(), QStringLiteral("WLogger"));
}

TEST(WLogger, DevelopmentLinesFollowTheBuild)
{
#ifdef OSTREL_DEV_LOGS
    EXPECT_TRUE(WLogger::developmentBuild());
#else
    EXPECT_FALSE(WLogger::developmentBuild());
#endif
}
