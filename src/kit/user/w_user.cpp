/*
 * Converts WUser and MigrationResult to and from JSON. One table pairs each JSON key with a WUser
 * member and serves both directions. The two ids and the WNum members bring rules of their own,
 * because an id may arrive as text and a WNum must keep its kind.
 */
#include "kit/user/w_user.h"

#include "kit/models/w_record_codec.h"

// Must stand before the table below, whose WNum members need this specialisation.
template <> struct WRecordCodecDetail::ValueCodec<WNum> {
    static WNum decode(const Json& value)
    {
        // 2.0 stays a real and 2 stays whole, so each is written back as it came.
        if (value.is_number_float())
            return WNum(value.get<double>());
        return WNum(WJson::toInt(value));
    }
    static Json encode(const WNum& value) { return value.toJson(); }
};

namespace {

using Json = nlohmann::ordered_json;

// The value's text form parsed as a decimal whole number; none for anything else.
std::optional<qint64> idOfTextForm(const Json* entry)
{
    if (!entry)
        return std::nullopt;
    bool ok = false;
    // " 42 " gives 42, while "12a" or a number beyond 64 bits gives none. A failed parse returns
    // 0, so only `ok` tells it from a real id of 0.
    const qint64 id = WJson::textForm(*entry).trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// Reading never rejects an id, it only leaves it empty. Writing gives a number whatever came in,
// so "42" goes out as 42, and an empty id as null.
WField<WUser> idField(const char* key, std::optional<qint64> WUser::*member)
{
    return wCustom<WUser>(
        key, [member](const Json* entry, WUser& user) { user.*member = idOfTextForm(entry); },
        [member](const WUser& user) { return user.*member ? Json(*(user.*member)) : Json(nullptr); });
}

const WRecordCodec<WUser>& userCodec()
{
    using U = WUser;
    // Built on the first call and then reused. WUserProvider stores users in this form too, so a
    // renamed key would no longer match records already saved.
    static const WRecordCodec<U> userCodec({
        idField("id", &U::id),
        idField("link_uid", &U::linkUid),
        wField("status", &U::status),
        wField("login_id", &U::loginId),
        wField("device_code", &U::deviceCode),
        wField("app", &U::app),
        wField("lang", &U::lang),
        wField("platform", &U::platform),
        wField("extra", &U::extra),
        wField("extra2", &U::extra2),
        wField("region", &U::region),
        wField("email", &U::email),
        wField("role", &U::role),
        wField("nickname", &U::nickname),
        wField("updated_time", &U::updatedTime),
        wField("created_time", &U::createdTime),
        wField("channel", &U::channel),
        wField("is_new", &U::isNew),
    });
    return userCodec;
}

} // namespace

OSTREL_RECORD_JSON(WUser, userCodec)

MigrationResult MigrationResult::fromJson(const Json& map)
{
    WJson::requireObject(map);
    MigrationResult result;
    const auto user = map.find("user");
    try {
        // A missing "user" is turned into null so that requireObject throws, which keeps the next
        // line from dereferencing end().
        WJson::requireObject(user == map.end() ? Json(nullptr) : *user);
        result.user = WUser::fromJson(*user);
    } catch (const WJsonDecodeError& error) {
        throw error.within(QStringLiteral("user"));
    }
    const auto success = map.find("is_success");
    result.isSuccess = success != map.end() && success->is_boolean() && success->get<bool>();
    return result;
}

Json MigrationResult::toJson() const
{
    return Json { { "user", user.toJson() }, { "is_success", isSuccess } };
}
