// The short-video backgrounds and where a short video's file lives.
#include "data/extensions/brainrot_model_extension.h"
#include "kit/w_path_utils.h"
#include "outputs/brainrot/brainrot_data.h"
#include "outputs/outputs_services_impl.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

TEST(BrainrotDataTest, SixBackgroundsInOrderWithTheirPicturesAndLookUpById)
{
    const QList<WOptionItem>& options = BrainrotData::instance().options();
    // Id and name are joined into one row each, so a single comparison covers order, ids and
    // names, and a failure prints the whole catalogue.
    QStringList rows;
    for (const WOptionItem& option : options) {
        rows << option.id + QLatin1Char('/') + option.name;
        ASSERT_TRUE(option.icon.has_value());
        // The app's own drawing of each background.
        EXPECT_EQ(*option.icon, QStringLiteral("images/static/brainrot/") + option.id + ".png");
    }
    EXPECT_EQ(rows,
        (QStringList { "minecraft/Minecraft", "subway/Subway Surf", "sand/Sand ASMR", "slice/Slice", "soap/Soap",
            "ball/Ball" }));
    EXPECT_EQ(BrainrotData::instance().getById("soap")->name, "Soap");
    EXPECT_EQ(BrainrotData::instance().getById("lava"), nullptr);
    // An unknown and an empty id both give null, not the first row, so callers have to test the
    // pointer before using it.
    EXPECT_EQ(BrainrotData::instance().getById(""), nullptr);
    // The services hand the same catalogue to the notes, whose fallback is its first row.
    EXPECT_EQ(OutputServicesImpl().brainrotOptions(), options);
}

TEST(BrainrotDataTest, LocalFileNamesAndTheSignedUrlOfAVideoWithoutUrl)
{
    QTemporaryDir temp;
    // The directories belong to a shared instance, so the old ones are kept and put back at the
    // end. The checks in between are EXPECTs, which carry on after a failure; a failing ASSERT
    // would leave before the restore.
    const QString savedApp = WPathUtils::instance().applicationDirectoryPath();
    const QString savedTmp = WPathUtils::instance().temporaryDirectoryPath();
    WPathUtils::instance().setDirectoriesForTesting(temp.filePath("app"), temp.filePath("tmp"));
    namespace BME = BrainrotModelExtension;

    BrainrotModel video;
    video.job_id = QStringLiteral("abc");
    video.url = QStringLiteral("https://store.example/source/brainrot/X.MP4?s=1");
    EXPECT_EQ(BME::storageDir(), QDir(temp.filePath("tmp")).filePath("brainrot"));
    // Asking for the folder only works out its path and creates nothing.
    EXPECT_FALSE(QDir(BME::storageDir()).exists());
    // The extension comes from the address, lower-cased and without the query: X.MP4?s=1 gives
    // mp4, after the job id abc.
    EXPECT_EQ(BME::localFileName(video), "brainrot_abc.mp4");
    EXPECT_EQ(BME::localFilePath(video), QDir(temp.filePath("tmp")).filePath("brainrot/brainrot_abc.mp4"));

    BrainrotModel bare;
    bare.job_id = QStringLiteral("abc");
    // Without an address there is no extension, yet the dot stays.
    EXPECT_TRUE(BME::localFileName(bare).endsWith(QLatin1Char('.')));
    EXPECT_EQ(BME::signedUrl(bare), QString());

    WPathUtils::instance().setDirectoriesForTesting(savedApp, savedTmp);
}
