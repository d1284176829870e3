// The video links the link sheet accepts.
#include "sources/video/youtube_video_url.h"

#include <gtest/gtest.h>

// Runs parseLinkVideoId over a table of links and compares the id found, or nullopt where the link
// must be refused. The whole text has to fit: a scheme, a known host, a known path form and an id
// of exactly 11 characters.
TEST(YoutubeLink, LinkTable)
{
    struct Case {
        const char* link;
        std::optional<const char*> id;
    };
    // The scheme may be in capitals but not missing, and blanks around the link are not trimmed.
    // Further query parameters may stand before or after v, whereas an extra path segment after
    // the id is refused. Letters, digits, "_" and "-" are accepted in an id, as in a_b-C1d2E3f; a
    // dot is not.
    const Case cases[] = {
        { "https://youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ" },
        { "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=5", "dQw4w9WgXcQ" },
        { "http://m.youtube.com/watch?feature=x&v=dQw4w9WgXcQ", "dQw4w9WgXcQ" },
        { "HTTPS://www.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ" },
        { "https://youtu.be/dQw4w9WgXcQ", "dQw4w9WgXcQ" },
        { "https://youtu.be/dQw4w9WgXcQ?si=abc", "dQw4w9WgXcQ" },
        { "https://www.youtube.com/shorts/a_b-C1d2E3f", "a_b-C1d2E3f" },
        { "https://www.youtube.com/embed/dQw4w9WgXcQ", "dQw4w9WgXcQ" },
        { "https://m.youtube.com/live/dQw4w9WgXcQ", "dQw4w9WgXcQ" },
        { "https://www.youtube.com/watch?v=dQw4w9WgXc", std::nullopt }, // 10 characters
        { "https://www.youtube.com/watch?v=dQw4w9WgXcQQ", std::nullopt },
        { "https://www.youtube.com/watch?v=dQw4w9WgX.Q", std::nullopt },
        { "www.youtube.com/watch?v=dQw4w9WgXcQ", std::nullopt }, // no scheme
        { "youtu.be/dQw4w9WgXcQ", std::nullopt },
        { "ftp://youtu.be/dQw4w9WgXcQ", std::nullopt },
        { "https://www.youtube.com/watch?v=dQw4w9WgXcQ ", std::nullopt }, // a blank
        { " https://youtu.be/dQw4w9WgXcQ", std::nullopt },
        { "https://www.youtube.com/shorts/dQw4w9WgXcQ/extra", std::nullopt },
        { "https://www.youtube.com/channel/dQw4w9WgXcQ", std::nullopt },
        { "https://music.youtube.com/watch?v=dQw4w9WgXcQ", std::nullopt },
        { "https://example.org/watch?v=dQw4w9WgXcQ", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases) {
        // An empty link is ordinary input here and gives nullopt like other refused text.
        const std::optional<QString> id = YoutubeVideoUrl::parseLinkVideoId(QString::fromUtf8(c.link));
        if (c.id)
            EXPECT_EQ(id, std::optional<QString>(QString::fromLatin1(*c.id))) << c.link;
        else
            EXPECT_EQ(id, std::nullopt) << c.link;
    }
}
