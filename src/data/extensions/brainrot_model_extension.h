#pragma once

#include "data/models/note_content.h"

#include <QString>

// Where a short video's file lives on this device and how its stored video is read.
namespace BrainrotModelExtension {

// The "brainrot" folder of the temporary directory; not created here.
QString storageDir();
// "brainrot_" + job id + "." + the URL's extension (query dropped, lower case).
QString localFileName(const BrainrotModel& brainrot);
// The file in `storageDir`; throws when the job id would name a file outside it.
QString localFilePath(const BrainrotModel& brainrot);
// A signed read URL of the stored video, or the URL as it is when it needs no signing; empty
// without a URL.
QString signedUrl(const BrainrotModel& brainrot);

} // namespace BrainrotModelExtension
