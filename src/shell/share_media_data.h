#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What arrives when media are shared into the app: the kind of upload folder
// ("media_image", "media_uploaded_audio2", "media_pdf2", "media_text2"), the files and any text.
struct ShareMediaData {
    QString type;
    std::optional<QString> file;
    QStringList files;
    std::optional<QString> content;
};
