/*
 * Checks how WException is built from C++ exceptions and from API envelopes, and which text it
 * lets a user see. Most cases are tables: a row pairs an input with the expected type and message,
 * and a loop runs the conversion over the rows. The fixture loads the shipped English texts first,
 * so expected messages can be looked up through wTr or WConstants instead of being copied here.
 * The last test stands outside the fixture because it installs its own translation files and
 * switches the locale midway.
 */
#include "i18n_fixture.h"
#include "kit/kit_message_keys.h"

#include "kit/w_constants.h"
#include "kit/w_exception.h"
#include "kit/w_http_failure.h"
#include "kit/w_i18n.h"
#include "kit/w_platform_failure.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

class ErrorsTest : public ::testing::Test {
protected:
    // Reloads the texts before each case, so a locale or asset root left by another test cannot
    // change an expected message.
    void SetUp() override { kittest::useShippedEnglish(); }
};

// The exception is stored with the static type E, so pass the concrete class: a derived object
// passed through a base reference would be sliced, and the classification under test would see
// only the base.
template <typename E> std::exception_ptr thrown(E error)
{
    return std::make_exception_ptr(std::move(error));
}

// With errorText left empty, a row tests the classification by kind alone; the fixed first text is
// the same in all rows.
WHttpFailure http(WHttpFailure::Kind kind, const QString& errorText = {})
{
    return WHttpFailure(kind, QStringLiteral("request failed"), errorText);
}

} // namespace

TEST_F(ErrorsTest, FromReturnsAWExceptionUnchanged)
{
    // The four values differ from each other, so swapped fields would show, and the default passed
    // below must not replace the message.
    const WException original("-24", "Invalid number", QString("d"), QString("s"));
    const WException converted = WException::from(thrown(original), QStringLiteral("default"));
    EXPECT_EQ(converted.type, "-24");
    EXPECT_EQ(converted.message, "Invalid number");
    EXPECT_EQ(converted.details, "d");
    EXPECT_EQ(converted.stacktrace, "s");
}

TEST_F(ErrorsTest, FromClassifiesFailures)
{
    using Kind = WHttpFailure::Kind;
    // Looked up inside the test body because the tables are loaded in SetUp; a static initialiser
    // would run before that.
    const QString timeout = wTr(Msg::messageTimeoutError);
    const QString cancelled = wTr(Msg::messageCancelled);
    const QString connection = wTr(Msg::messageConnectionError);
    const QString tmp = wTr(Msg::messageTmpError);
    const struct {
        const char* name;
        // A factory instead of a finished exception lets a row build its failure in several steps,
        // as the "os error text" row does.
        std::function<std::exception_ptr()> error;
        // Empty means that no default is given. A default fills in only for some failures: "Try
        // later" becomes the message of a bad response, while "x" is ignored for a receive
        // time-out, a denied camera and an unknown platform code.
        std::optional<QString> defaultMessage;
        QString type;
        QString message;
    } cases[] = {
        { "receive time-out", [] { return thrown(http(Kind::receiveTimeout)); }, "x", "error", timeout },
        { "connection time-out", [] { return thrown(http(Kind::connectionTimeout)); }, {}, "error", timeout },
        { "send time-out", [] { return thrown(http(Kind::sendTimeout)); }, {}, "error", timeout },
        { "cancel", [] { return thrown(http(Kind::cancel)); }, {}, "error", cancelled },
        { "connection error", [] { return thrown(http(Kind::connectionError)); }, {}, "error", connection },
        { "bad status keeps the default", [] { return thrown(http(Kind::badResponse)); }, "Try later", "error",
            "Try later" },
        { "bad certificate", [] { return thrown(http(Kind::badCertificate)); }, {}, "error", tmp },
        { "refused socket", [] { return thrown(http(Kind::badResponse, "Connection refused (111)")); }, {}, "error",
            connection },
        { "closed socket", [] { return thrown(http(Kind::unknown, "Connection closed before full header")); }, {},
            "error", connection },
        { "case matters", [] { return thrown(http(Kind::unknown, "connection closed")); }, {}, "error", tmp },
        { "os error text",
            [] {
                // The kind is unknown and the error text is empty, so the connection message
                // expected for this row can come only from osError.
                WHttpFailure failure = http(Kind::unknown);
                failure.osError = WHttpFailure::OsError { 111, "Connection refused", "127.0.0.1" };
                return thrown(failure);
            },
            {}, "error", connection },
        { "photos denied", [] { return thrown(WPlatformFailure("photo_access_denied")); }, {}, "permissionDenied",
            wTr(Msg::messagePermissionRequiredAccessPhotos) },
        { "camera denied", [] { return thrown(WPlatformFailure("camera_access_denied")); }, "x", "permissionDenied",
            wTr(Msg::messagePermissionRequiredAccessCamera) },
        { "invalid image", [] { return thrown(WPlatformFailure("invalid_image")); }, {}, "error",
            wTr(Msg::messageInvalidImageHint) },
        { "other platform code ignores the default", [] { return thrown(WPlatformFailure("boom")); }, "x", "error",
            tmp },
        { "runtime error", [] { return thrown(std::runtime_error("disk")); }, {}, "error", tmp },
        { "runtime error with default", [] { return thrown(std::runtime_error("disk")); }, "Saving failed", "error",
            "Saving failed" },
        { "not an exception class", [] { return std::make_exception_ptr(42); }, {}, "error", tmp },
    };
    for (const auto& c : cases) {
        const WException e = WException::from(c.error(), c.defaultMessage);
        EXPECT_EQ(e.type, c.type) << c.name;
        EXPECT_EQ(e.message, c.message) << c.name;
        // For these failures the trace is the four-letter text "null", not an empty optional,
        // whereas details is really absent. The next test relies on this difference to recognise
        // program faults.
        EXPECT_EQ(e.stacktrace, "null") << c.name;
        EXPECT_FALSE(e.details) << c.name;
    }
}

TEST_F(ErrorsTest, ProgramFaultsCarryATrace)
{
    // These exceptions count as mistakes in the program: they get the same general message as a
    // runtime error, but also a real trace. The std::runtime_error rows in the table above keep
    // "null" instead.
    const std::function<std::exception_ptr()> faults[] = {
        [] { return thrown(std::out_of_range("index 5")); },
        [] { return thrown(std::invalid_argument("bad")); },
        [] {
            // Reading a JSON string as int makes the library throw its own type error; catching it
            // here turns it into an exception_ptr like those of the other rows.
            try {
                (void)nlohmann::ordered_json("text").get<int>();
            } catch (...) {
                return std::current_exception();
            }
            // Reached only if the conversion did not throw; the lambda still needs a return value
            // on that path.
            return std::exception_ptr();
        },
        [] { return thrown(std::bad_optional_access()); },
    };
    for (const auto& fault : faults) {
        const WException e = WException::from(fault());
        EXPECT_EQ(e.type, "error");
        EXPECT_EQ(e.message, WConstants::mTmpError());
        // ASSERT ends the test here when the trace is absent, because the next lines dereference
        // the optional.
        ASSERT_TRUE(e.stacktrace);
        EXPECT_NE(*e.stacktrace, "null");
        EXPECT_FALSE(e.stacktrace->isEmpty());
    }
    // The trace also carries the what() text of the exception, which the general message shown to
    // users leaves out.
    EXPECT_TRUE(WException::from(thrown(std::out_of_range("index 5"))).stacktrace->contains("index 5"));
}

TEST_F(ErrorsTest, FromApiReadsStatusAndMessage)
{
    using json = nlohmann::ordered_json;
    // A negative integer status becomes the type as text, so -28 gives "-28". A positive status, a
    // status given as a string such as "-3", or none at all gives "api_error". A missing or null
    // msg becomes the text "null", and a number is written out, so 12 gives "12".
    const struct {
        json envelope;
        QString type;
        QString message;
    } cases[] = {
        { json { { "status", -28 }, { "msg", "Phone not verified" } }, "-28", "Phone not verified" },
        { json { { "status", -24 }, { "msg", "Bad number" } }, "-24", "Bad number" },
        { json { { "status", 5 } }, "api_error", "null" },
        { json { { "status", "-3" }, { "msg", "x" } }, "api_error", "x" },
        { json { { "status", 1 }, { "msg", nullptr } }, "api_error", "null" },
        { json { { "status", -1 }, { "msg", 12 } }, "-1", "12" },
        { json { { "msg", "no status" } }, "api_error", "no status" },
    };
    for (const auto& c : cases) {
        const WException e = WException::fromApi(c.envelope);
        EXPECT_EQ(e.type, c.type) << c.envelope.dump();
        EXPECT_EQ(e.message, c.message) << c.envelope.dump();
    }
    // These checks pick rows by index: row 0 must stay the -28 envelope and row 1 the -24 one, so
    // add new rows after them.
    EXPECT_TRUE(WException::isUnverifedPhoneNumberException(WException::fromApi(cases[0].envelope)));
    EXPECT_TRUE(WException::isInvalidPhoneNumberException(WException::fromApi(cases[1].envelope)));
    EXPECT_FALSE(WException::isInvalidPhoneNumberException(WException::fromApi(cases[0].envelope)));
}

TEST_F(ErrorsTest, DisplayMessageHidesInternalTexts)
{
    const QString unknown = WConstants::mUnknownError();
    // This and the next line show that "null" is matched in any letter case and also inside a
    // longer word such as "Nullable".
    EXPECT_EQ(WException("error", "Value was NULL").displayMessage(), unknown);
    EXPECT_EQ(WException("error", "Nullable field").displayMessage(), unknown);
    EXPECT_EQ(WException("error", "Instance of 'Foo'").displayMessage(), unknown);
    EXPECT_EQ(WException("error", "NoSuchMethodError: x").displayMessage(), unknown);
    // The printed form of an HTTP failure counts as internal as well, so it is replaced if it ends
    // up as a message.
    EXPECT_EQ(WException("error", http(WHttpFailure::Kind::unknown).toString()).displayMessage(), unknown);
    EXPECT_EQ(WException("api_error", "Your quota is used up").displayMessage(), "Your quota is used up");
}

TEST_F(ErrorsTest, FactoriesAndJson)
{
    const WException cancel = WException::createCancelException();
    EXPECT_EQ(cancel.type, "cancelled");
    EXPECT_EQ(cancel.message, wTr(Msg::commonCancelled));
    EXPECT_TRUE(cancel.isCancelledError());
    EXPECT_EQ(WException::createNotFoundException().type, "notFound");
    EXPECT_EQ(WException::createNotFoundException().message, wTr(Msg::commonNotFound));
    EXPECT_EQ(WException::createMaxRetryException().type, "maxRetry");
    EXPECT_EQ(WException::createMaxRetryException().message, WConstants::mUnknownError());
    EXPECT_FALSE(WException::createMaxRetryException().isCancelledError());

    const WException e("error", "Oops", QString("more"));
    // Pins the key order as well as the values. A trace that was never set is written as JSON
    // null, unlike the text "null" that from() stores.
    EXPECT_EQ(e.toJson().dump(), R"({"type":"error","message":"Oops","details":"more","stacktrace":null})");
    EXPECT_EQ(e.toString(), "Oops");
    EXPECT_STREQ(e.what(), "Oops");
}

TEST(ErrorTexts, TranslatedAtEachRead)
{
    kittest::TranslationFiles files;
    files.kit("en", R"({"message": {"tmp_error": "Try again", "timeout_error": "Timed out"}})");
    // The French table leaves out timeout_error on purpose, so the later mTimeout() check has to
    // fall back to the English "Timed out".
    files.kit("fr", R"({"message": {"tmp_error": "Réessayez"}})");
    // setLocale is a coroutine; waiting for it makes sure the new table is in place before the
    // next read.
    QCoro::waitFor(WI18n::instance().setLocale(WLocale("en", "US")));
    EXPECT_EQ(WConstants::mTmpError(), "Try again");
    QCoro::waitFor(WI18n::instance().setLocale(WLocale("fr", "FR")));
    EXPECT_EQ(WConstants::mTmpError(), "Réessayez");
    EXPECT_EQ(WConstants::mTimeout(), "Timed out");
    // Exceptions converted after the switch take the French text too, so from() must not hold on
    // to a message read earlier.
    EXPECT_EQ(WException::from(std::make_exception_ptr(std::runtime_error("x"))).message, "Réessayez");
}
