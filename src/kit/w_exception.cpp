/*
 * Turns failures into WException values, and those into display text and JSON. from() rethrows a
 * captured exception to learn its type: HTTP and platform failures get a message by kind or code,
 * a listed set of C++ exceptions gets the default message with a trace, and the rest get the
 * default message alone. fromApi() builds the same type from a server envelope.
 */
#include "kit/w_exception.h"

#include "kit/kit_message_keys.h"
#include "kit/w_constants.h"
#include "kit/w_http_failure.h"
#include "kit/w_i18n.h"
#include "kit/w_platform_failure.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>
#include <variant>

namespace {

const QString kError = QStringLiteral("error");

QString typeNameOf(const std::type_info& info)
{
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free as the deleter. The raw name is
    // used when demangling fails.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(info.name(), nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : info.name());
}

// C++ faults carry no trace of their own: record the fault and the frames of the place that
// converts it, which is where it was caught.
QString faultTrace(const std::exception& fault)
{
    // typeid looks through the reference to the thrown type, so a std::out_of_range caught as
    // std::logic_error is still named std::out_of_range.
    QString text = typeNameOf(typeid(fault)) + QStringLiteral(": ") + QString::fromUtf8(fault.what());
    void* frames[48];
    const int count = backtrace(frames, 48);
    // The pointers and their strings are one malloc block, so a single free releases them all. The
    // result is null when memory runs out, and the loop then adds nothing.
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
    // Frame 0 is the one that called backtrace, so the listing starts at frame 1 and prints it as
    // #0.
    for (int i = 1; symbols && i < count; ++i)
        text += QStringLiteral("\n#%1 %2").arg(i - 1).arg(QString::fromUtf8(symbols.get()[i]));
    return text;
}

WException fromHttpFailure(const WHttpFailure& failure, const QString& message)
{
    QString text = message;
    switch (failure.kind) {
    case WHttpFailure::Kind::connectionTimeout:
    case WHttpFailure::Kind::sendTimeout:
    case WHttpFailure::Kind::receiveTimeout:
        text = WConstants::mTimeout();
        break;
    case WHttpFailure::Kind::cancel:
        text = WConstants::mCancelled();
        break;
    case WHttpFailure::Kind::connectionError:
        text = WConstants::mConnectionError();
        break;
    // These kinds keep the caller's message unless the text check below replaces it.
    case WHttpFailure::Kind::badCertificate:
    case WHttpFailure::Kind::badResponse:
    case WHttpFailure::Kind::unknown:
        break;
    }
    QString underlying = failure.errorText;
    if (failure.osError)
        underlying += QLatin1Char(' ') + failure.osError->message;
    // Runs after the switch, so the text outranks the kind: an unknown failure whose OS message
    // contains "Connection refused" gets the connection-error message. The match is
    // case-sensitive.
    if (underlying.contains(QLatin1String("Connection closed"))
        || underlying.contains(QLatin1String("Connection refused")))
        text = WConstants::mConnectionError();
    return WException(kError, text, std::nullopt, QStringLiteral("null"));
}

// Chooses by code alone; an unlisted code gets the temporary-error text, not the default message
// given to from().
WException fromPlatformFailure(const WPlatformFailure& failure)
{
    if (failure.code == QLatin1String("photo_access_denied"))
        return WException(QStringLiteral("permissionDenied"), wTr(Msg::messagePermissionRequiredAccessPhotos),
            std::nullopt, QStringLiteral("null"));
    if (failure.code == QLatin1String("camera_access_denied"))
        return WException(QStringLiteral("permissionDenied"), wTr(Msg::messagePermissionRequiredAccessCamera),
            std::nullopt, QStringLiteral("null"));
    if (failure.code == QLatin1String("invalid_image"))
        return WException(kError, wTr(Msg::messageInvalidImageHint), std::nullopt, QStringLiteral("null"));
    return WException(kError, WConstants::mTmpError(), std::nullopt, QStringLiteral("null"));
}

QString jsonTextForm(const nlohmann::ordered_json& value)
{
    if (value.is_null())
        return QStringLiteral("null");
    // Returned without the quotes that dump() would put around it; a number such as 12 becomes
    // "12".
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

nlohmann::ordered_json optionalText(const std::optional<QString>& text)
{
    return text ? nlohmann::ordered_json(text->toStdString()) : nlohmann::ordered_json(nullptr);
}

} // namespace

WException WException::from(std::exception_ptr error, const std::optional<QString>& defaultMessage)
{
    const QString message = defaultMessage ? *defaultMessage : WConstants::mTmpError();
    const auto plain = [&] { return WException(kError, message, std::nullopt, QStringLiteral("null")); };
    const auto fault
        = [&](const std::exception& e) { return WException(kError, message, std::nullopt, faultTrace(e)); };
    // std::rethrow_exception requires a non-null pointer.
    if (!error)
        return plain();
    try {
        std::rethrow_exception(error);
    } catch (const WException& e) {
        // Returned as a copy, so type, details and canFallback survive repeated conversion.
        return e;
    } catch (const WHttpFailure& e) {
        return fromHttpFailure(e, message);
    } catch (const WPlatformFailure& e) {
        // The caller's message is not passed on here.
        return fromPlatformFailure(e);
    } catch (const std::logic_error& e) {
        // Also takes derived types such as std::invalid_argument. The JSON exceptions below are
        // not logic errors and need their own branches.
        return fault(e);
    } catch (const nlohmann::ordered_json::type_error& e) {
        return fault(e);
    } catch (const nlohmann::ordered_json::out_of_range& e) {
        return fault(e);
    } catch (const nlohmann::ordered_json::invalid_iterator& e) {
        return fault(e);
    } catch (const std::bad_cast& e) {
        // Includes std::bad_any_cast, which WEventEmitter's typed handlers throw on a value of the
        // wrong type.
        return fault(e);
    } catch (const std::bad_typeid& e) {
        return fault(e);
    } catch (const std::bad_optional_access& e) {
        return fault(e);
    } catch (const std::bad_variant_access& e) {
        return fault(e);
    } catch (const std::bad_function_call& e) {
        return fault(e);
    } catch (...) {
        // Reached by types not named above, among them std::runtime_error and the JSON library's
        // parse_error; they get no trace.
        return plain();
    }
}

WException WException::fromApi(const nlohmann::ordered_json& envelope)
{
    const bool isObject = envelope.is_object();
    // A missing "msg" yields the text "null", which displayMessage() replaces with the
    // unknown-error text.
    const QString message
        = isObject && envelope.contains("msg") ? jsonTextForm(envelope["msg"]) : QStringLiteral("null");
    QString type = QStringLiteral("api_error");
    if (isObject && envelope.contains("status")) {
        const auto& status = envelope["status"];
        // Only negative numbers become the type: -24 gives "-24", which
        // isInvalidPhoneNumberException() compares against, while 5 or a status sent as text stays
        // "api_error".
        if (status.is_number() && status.get<double>() < 0)
            type = QString::fromStdString(status.dump());
    }
    return WException(type, message);
}

WException WException::createCancelException()
{
    return WException(QStringLiteral("cancelled"), wTr(Msg::commonCancelled));
}

WException WException::createNotFoundException()
{
    return WException(QStringLiteral("notFound"), wTr(Msg::commonNotFound));
}

WException WException::createMaxRetryException()
{
    return WException(QStringLiteral("maxRetry"), WConstants::mUnknownError());
}

QString WException::displayMessage() const
{
    const QString lower = message.toLower();
    for (const QString& internal : { WHttpFailure::componentName().toLower(), QStringLiteral("null"),
             QStringLiteral("instance of"), QStringLiteral("nosuchmethod") }) {
        // Both sides are lower case, so "Null check" matches too. Only the returned text changes;
        // message keeps the original for toJson().
        if (lower.contains(internal))
            return WConstants::mUnknownError();
    }
    return message;
}

// An absent stacktrace becomes JSON null, whereas from() without a trace stores the text "null",
// which stays a string here.
nlohmann::ordered_json WException::toJson() const
{
    return nlohmann::ordered_json {
        { "type", type.toStdString() },
        { "message", message.toStdString() },
        { "details", optionalText(details) },
        { "stacktrace", optionalText(stacktrace) },
    };
}
