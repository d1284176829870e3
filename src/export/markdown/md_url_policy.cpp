#include "export/markdown/md_url_policy.h"

#include <string>

bool mdIsSafeUrl(std::string_view url)
{
    std::string scheme;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F)
            continue; // browsers drop these before reading the scheme
        if (c == ':')
            return scheme == "http" || scheme == "https" || scheme == "mailto";
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool schemeChar
            = letter || (!scheme.empty() && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!schemeChar)
            return true; // "/", "?", "#" or any other character first: a relative target
        scheme += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return true;
}
