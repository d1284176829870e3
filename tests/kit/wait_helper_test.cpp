/*
 * Checks that await runs a coroutine to its end and returns its value or rethrows its exception,
 * with and without a result, even though the tasks first suspend on a timer and so cannot be
 * finished at once.
 */
#include "kit/w_exception.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <qcorotimer.h>

#include <QTimer>

namespace {

QCoro::Task<int> later(int value, bool fail)
{
    QTimer timer;
    timer.start(1);
    co_await timer;
    if (fail)
        throw WException(QStringLiteral("error"), QStringLiteral("boom"));
    co_return value;
}

QCoro::Task<void> laterVoid(bool fail)
{
    const int value = co_await later(0, fail);
    Q_UNUSED(value);
}

} // namespace

TEST(TestSupportAwait, ReturnsValuesAndRethrowsFailures)
{
    EXPECT_EQ(testsupport::await(later(7, false)), 7);
    EXPECT_THROW(testsupport::await(later(7, true)), WException);
    EXPECT_NO_THROW(testsupport::await(laterVoid(false)));
    EXPECT_THROW(testsupport::await(laterVoid(true)), WException);
}
