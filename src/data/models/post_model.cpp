/*
 * Converts posts and publishing profiles to and from JSON, and maps the numbers for a post's state
 * and kind to enum members and names. The records hold those numbers as plain integers, so
 * decoding does not pass through the enums; code that needs a member calls fromValue. Unknown
 * input to the enum lookups falls back to a fixed member instead of failing.
 */
#include "data/models/post_model.h"

#include "kit/models/w_record_codec.h"

namespace {

using Post = PostModel;

const WRecordCodec<Post::Config>& configCodec()
{
    static const WRecordCodec<Post::Config> codec({ wField("orientation", &Post::Config::orientation) });
    return codec;
}

const WRecordCodec<Post::Payload>& postPayloadCodec()
{
    using P = Post::Payload;
    // An absent config is distinct from a config whose orientation is absent, and the payload's
    // type is separate from the post's.
    static const WRecordCodec<P> codec({
        wField("type", &P::type),
        wField("message", &P::message),
        wField("config", &P::config),
        wField("video_url", &P::video_url),
        wFieldOr("images", &P::images),
    });
    return codec;
}

const WRecordCodec<Post>& postCodec()
{
    // Because stat and type are raw numbers, a value unknown to PostStat or PostType is kept as it
    // is instead of becoming the fallback.
    static const WRecordCodec<Post> codec({
        wField("id", &Post::id),
        wField("uid", &Post::uid),
        wField("nid", &Post::nid),
        wField("stat", &Post::stat),
        wField("type", &Post::type),
        wField("title", &Post::title),
        wField("payload", &Post::payload),
        wField("snippet", &Post::snippet),
        wField("created_time", &Post::created_time),
        wField("updated_time", &Post::updated_time),
    });
    return codec;
}

const WRecordCodec<PublishProfileModel>& profileCodec()
{
    using P = PublishProfileModel;
    static const WRecordCodec<P> codec({
        wField("id", &P::id),
        wField("uid", &P::uid),
        wField("slug", &P::slug),
        wField("title", &P::title),
        wField("description", &P::description),
        wField("created_time", &P::created_time),
        wField("updated_time", &P::updated_time),
    });
    return codec;
}

} // namespace

const QList<PostStat::Value>& PostStat::values()
{
    // The lookup in fromValue searches this list, so an enumerator missing here would be read back
    // as draft.
    static const QList<Value> members { draft, published, offline, loading, error };
    return members;
}

PostStat::Value PostStat::fromValue(qint64 number)
{
    // For example, -1 finds error at the end of the list, while 7 matches nothing and gives draft.
    for (Value member : values())
        if (member == number)
            return member;
    return draft;
}

QString PostStat::toString(Value value)
{
    switch (value) {
    case draft:
        return QStringLiteral("draft");
    case published:
        return QStringLiteral("published");
    case offline:
        return QStringLiteral("offline");
    case loading:
        return QStringLiteral("loading");
    case error:
        return QStringLiteral("error");
    }
    // Reached only when the value is no enumerator, for instance after a cast; the result is a
    // null string.
    return {};
}

const QList<PostType::Value>& PostType::values()
{
    // Both fromValue and fromString search this list, so a new kind must be added here and to
    // toString.
    static const QList<Value> members { slide, podcast, blog, image, brainrot };
    return members;
}

PostType::Value PostType::fromValue(qint64 number)
{
    for (Value member : values())
        if (member == number)
            return member;
    return slide;
}

PostType::Value PostType::fromString(const QString& text)
{
    // The names come from toString, so renaming one there also changes the text accepted here.
    for (Value member : values())
        if (text == toString(member))
            return member;
    // The number is compared as text: "3" gives blog, but "03" and "Blog" match neither loop and
    // give slide.
    for (Value member : values())
        if (text == QString::number(int(member)))
            return member;
    return slide;
}

QString PostType::toString(Value value)
{
    switch (value) {
    case slide:
        return QStringLiteral("slide");
    case podcast:
        return QStringLiteral("podcast");
    case blog:
        return QStringLiteral("blog");
    case image:
        return QStringLiteral("image");
    case brainrot:
        return QStringLiteral("brainrot");
    }
    return {};
}

OSTREL_RECORD_JSON(PostModel::Config, configCodec)
OSTREL_RECORD_JSON(PostModel::Payload, postPayloadCodec)
OSTREL_RECORD_JSON(PostModel, postCodec)
OSTREL_RECORD_JSON(PublishProfileModel, profileCodec)
