/*
 * Keeps three things in step: the message key constants, the shipped English file and the lists of
 * texts that take arguments. Keys are counted by group, compared with the file in both directions
 * and looked up through the translator. Each English text is then scanned for placeholders and
 * plurals, which must match the two lists below exactly. The last test uses small made-up tables
 * to check language switching and fallback. Adding, removing or rewording a message usually means
 * changing the numbers or lists here as well.
 */
#include "data/catalog/app_message_keys.h"
#include "data/catalog/data_resources.h"
#include "kit/i18n_fixture.h"
#include "kit/w_i18n.h"
#include "kit/w_message_format.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

void useShippedEnglish()
{
    // The data resources hold the app's texts, so they are initialised before English is loaded.
    initDataResources();
    kittest::useShippedEnglish();
}

QJsonObject appEnglishFile()
{
    // Reads the file straight from the resources, without the translator, so that the two can be
    // compared. The initialisation comes first because the path exists only once the resources are
    // registered.
    initDataResources();
    QFile file(QStringLiteral(":/assets/translations/en.json"));
    // An unreadable file gives an empty object, as does invalid JSON. A loop over it would check
    // nothing, so emptiness or size has to be tested separately.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString prefixOf(const QString& key)
{
    // The part before the first dot: "page.quiz.x_of_y" gives "page".
    return key.section(QLatin1Char('.'), 0, 0);
}

// Every text with named placeholders, and the names it must keep.
const QMap<QString, QStringList>& placeholderKeys()
{
    // The list is exact in both directions: a key missing here must have no named placeholder in
    // its English text, and a listed key must have precisely these names. The order of names does
    // not matter, as both sides are sorted before comparison.
    static const QMap<QString, QStringList> keys {
        // Translated first, filled by the caller afterwards.
        { "common.card_x", { "x" } },
        { "dialog.review.enjoy_app_question_mask", { "app" } },
        { "page.quiz.correct_answer_is", { "x" } },
        { "page.quiz.help_me_understand_why_the_correct_answer_is", { "answer", "question" } },
        // Translated directly with named arguments.
        { "common.step_x", { "x" } },
        { "details.source.transcribe_error", { "error" } },
        { "extensions.note_model.the_answers_is_x", { "x" } },
        { "handlers.note_source.reach_image_limit", { "max" } },
        { "login.last_used_with", { "x" } },
        { "mac.update.version_available", { "version" } },
        { "mixin.note.video_saved_to_photos", { "folder" } },
        { "page.calling.call_x", { "x" } },
        { "page.calling.copy_x", { "x" } },
        { "page.quiz.questionx", { "x" } },
        { "page.quiz.x_of_y", { "x", "y" } },
        { "page.source_details.add_image_x_y", { "x", "y" } },
        { "page.source_details.renames_every_line", { "name" } },
        { "recording.maximum_recording_duration_reached", { "duration" } },
        { "recording.reached_limit", { "duration" } },
        { "recording.reached_upload_limit", { "duration" } },
        { "sheet.chat.prompt_too_long_max_length", { "max_length" } },
        { "sheet.outline.slide_x", { "x" } },
        { "sheet.rename.please_name_your_x", { "x" } },
        { "utils.reminders.permission_description", { "app" } },
        { "utils.reminders.saved_to_list", { "list" } },
        { "widgets.chat.error", { "error" } },
    };
    return keys;
}

// Every counted text: an ICU plural of "count", filled with wTrCount.
const QStringList& countedKeys()
{
    // Also exact both ways: a text with a plural must be listed, and a listed text must have one.
    static const QStringList keys { "details.preference.text_length_options.less_than", "details.source.transcribing_1",
        "home.are_you_sure_to_delete_x_notebook", "page.hashtags.you_can_create_up_to_x_hashtags",
        "page.source_details.x_pages", "sheet.folder.x_notebooks", "sheet.quiz.x_flashcards", "sheet.quiz.x_quiz",
        "sheet.rag.empty.skills_active", "sheet.slide_config.x_slides", "sheet.slide_config.x_words",
        "sheet.upload_audio.description", "utils.notebook.content_too_short" };
    return keys;
}

QSet<QString> catalogueKeys()
{
    QSet<QString> keys;
    for (const QLatin1StringView key : Msg::appKeys)
        keys.insert(key);
    return keys;
}

} // namespace

TEST(MessageCatalogue, HoldsEveryKeyOfEachGroup)
{
    // The group counts add up to the 847 checked below, so a new key changes its group's number
    // and the total.
    const QMap<QString, int> expected {
        { "common", 23 },
        { "data", 57 },
        { "details", 74 },
        { "dialog", 11 },
        { "extensions", 11 },
        { "handlers", 10 },
        { "home", 9 },
        { "login", 11 },
        { "mac", 5 },
        { "message", 2 },
        { "messages", 1 },
        { "mixin", 7 },
        { "notebook", 2 },
        { "page", 123 },
        { "recording", 4 },
        { "role", 5 },
        { "settings", 21 },
        { "setup", 20 },
        { "sheet", 246 },
        { "templates", 1 },
        { "toolbox", 1 },
        { "utils", 18 },
        { "widgets", 185 },
    };
    QMap<QString, int> counted;
    QSet<QString> seen;
    for (const QLatin1StringView entry : Msg::appKeys) {
        const QString key = entry;
        EXPECT_FALSE(seen.contains(key)) << "duplicate " << key.toStdString();
        seen.insert(key);
        // Counts a repeated key again, while seen holds it once, so a duplicate upsets the group
        // count as well as failing the check above.
        ++counted[prefixOf(key)];
    }
    EXPECT_EQ(seen.size(), 847);
    EXPECT_EQ(counted, expected);

    // Note templates: a title and a description for each of 61 ids, a prompt for all but 12.
    const QStringList withoutPrompt { "brainrot", "flash", "interview", "meeting", "podcast", "quiz", "quotes", "recap",
        "study", "summary", "template", "todo" };
    QSet<QString> ids;
    int prompts = 0;
    for (const QString& key : seen) {
        // "widgets.action_popup.quiz.title" splits into four parts, with the template id third.
        // Keys of another length or with another second part are skipped.
        const QStringList parts = key.split(QLatin1Char('.'));
        if (parts.size() != 4 || parts[1] != QLatin1String("action_popup"))
            continue;
        ids.insert(parts[2]);
        if (parts[3] == QLatin1String("prompt")) {
            ++prompts;
            EXPECT_FALSE(withoutPrompt.contains(parts[2])) << key.toStdString();
        }
    }
    EXPECT_EQ(ids.size(), 61);
    // 61 ids less the 12 without a prompt leaves 49.
    EXPECT_EQ(prompts, 49);
    // Collecting the ids from whatever parts exist and then requiring both texts catches a
    // template that has, say, a prompt but no title.
    for (const QString& id : ids) {
        EXPECT_TRUE(seen.contains("widgets.action_popup." + id + ".title")) << id.toStdString();
        EXPECT_TRUE(seen.contains("widgets.action_popup." + id + ".description")) << id.toStdString();
    }
}

TEST(MessageCatalogue, ConstantsAreNamedAfterTheirKeys)
{
    // A constant's name is its key with dots and underscores dropped and the next letter raised:
    // "you_won_t_see" becomes "YouWonTSee". Since both separators vanish, the name alone does not
    // tell where the dots were.
    EXPECT_EQ(Msg::commonLanguage, "common.language");
    EXPECT_EQ(Msg::sheetRecordSettingsBackupDesc, "sheet.record_settings.backup.desc");
    EXPECT_EQ(Msg::pageSettingsBindYourAccountDescription3, "page.settings.bind_your_account_description_3");
    EXPECT_EQ(Msg::utilsAudioFailedToConvertToM4a, "utils.audio.failed_to_convert_to_m4a");
    EXPECT_EQ(Msg::commonYouWonTSeeItAgain, "common.you_won_t_see_it_again");
    EXPECT_EQ(Msg::setupNotebookNotebook0Note2Quesetion, "setup.notebook.notebook0.note2.quesetion");
    EXPECT_EQ(Msg::pageQuizXOfY, "page.quiz.x_of_y");
    // Without any table a key shows itself, which proves the key each constant holds.
    kittest::TranslationFiles noTexts;
    EXPECT_EQ(wTr(Msg::utilsAudioFailedToConvertToM4a), "utils.audio.failed_to_convert_to_m4a");
    for (const QLatin1StringView key : Msg::appKeys)
        EXPECT_EQ(wTr(key), key);
}

TEST(MessageCatalogue, EveryKeyHasAnEnglishText)
{
    useShippedEnglish();
    const QJsonObject english = appEnglishFile();
    ASSERT_FALSE(english.isEmpty());
    for (const QLatin1StringView entry : Msg::appKeys) {
        const QString key = entry;
        const QString text = wTr(entry);
        EXPECT_FALSE(text.isEmpty()) << key.toStdString();
        // The translator returns the key itself when it finds no text, so equality here means a
        // missing translation.
        EXPECT_NE(text, key) << key.toStdString();
        // Comparing with the raw file shows that the translator serves the app's own text for this
        // key and not one from another table.
        EXPECT_EQ(text, english.value(key).toString()) << key.toStdString();
    }
    for (auto it = placeholderKeys().begin(); it != placeholderKeys().end(); ++it) {
        // Looks the key up by its plain string, which also catches a misspelt entry in the
        // placeholder list.
        const QString text = WI18n::instance().translate(it.key());
        EXPECT_NE(text, it.key()) << it.key().toStdString();
    }
}

TEST(MessageCatalogue, EnglishFileHoldsOnlyKnownFlatKeys)
{
    // Flat dotted keys: a group object here would sit beside the kit's groups of the same name.
    const QJsonObject english = appEnglishFile();
    const QSet<QString> known = catalogueKeys();
    for (auto it = english.begin(); it != english.end(); ++it) {
        EXPECT_TRUE(it->isString()) << it.key().toStdString();
        EXPECT_TRUE(known.contains(it.key())) << "no constant for " << it.key().toStdString();
    }
    // Every file key is known, and the sizes are equal, so no constant lacks an entry in the file.
    EXPECT_EQ(english.size(), known.size());
    for (auto it = placeholderKeys().begin(); it != placeholderKeys().end(); ++it)
        EXPECT_TRUE(known.contains(it.key())) << it.key().toStdString();
}

TEST(MessageCatalogue, PlaceholderTextsKeepTheirPlaceholders)
{
    const QJsonObject english = appEnglishFile();
    // Matches a bare name in braces, such as "{x}". The opening of a plural, "{count, plural,
    // ...", does not match because a comma follows the name.
    const QRegularExpression anyPlaceholder(QStringLiteral("\\{([a-z_]+)\\}"));
    for (auto it = english.begin(); it != english.end(); ++it) {
        const QString text = it->toString();
        QStringList found;
        for (const auto& match : anyPlaceholder.globalMatch(text))
            found.append(match.captured(1));
        // A text may use a placeholder twice or in any position; only the set of names counts.
        found.removeDuplicates();
        found.sort();
        // A key that is not in the map gives an empty list, so its text must have no placeholders.
        QStringList wanted = placeholderKeys().value(it.key());
        wanted.sort();
        EXPECT_EQ(found, wanted) << it.key().toStdString();
        // Counts go through the plural rules, never through a plain placeholder.
        const std::optional<QList<WMessageFormat::PluralArgument>> plurals = WMessageFormat::pluralArguments(text);
        // No result and an empty list both mean that the text has no plural argument.
        const bool counted = plurals && !plurals->isEmpty();
        EXPECT_EQ(counted, countedKeys().contains(it.key())) << it.key().toStdString();
        if (counted) {
            EXPECT_EQ(plurals->size(), 1) << it.key().toStdString();
            EXPECT_EQ(plurals->first().name, "count") << it.key().toStdString();
        }
    }

    useShippedEnglish();
    // Without arguments the placeholder survives translation, so the caller can fill it later.
    const QString correct = wTr(Msg::pageQuizCorrectAnswerIs);
    EXPECT_TRUE(correct.contains("{x}"));
    // The translated sentence is passed where a key is expected. It is not a known key, so it
    // comes back as itself, with the argument filled in.
    const QString filled = WI18n::instance().translate(correct, { { "x", "B" } });
    EXPECT_EQ(filled, QString(correct).replace("{x}", "B"));
    EXPECT_FALSE(filled.contains("{x}"));
    // Here the lookup and both replacements happen in one call.
    EXPECT_EQ(wTr(Msg::pageQuizHelpMeUnderstandWhyTheCorrectAnswerIs, { { "answer", "42" }, { "question", "Why?" } }),
        "Help me understand why the correct answer is \"42\" for the question \"Why?\".");
    EXPECT_EQ(trNamedX(Msg::commonCardX, "3"), "Card 3");
}

TEST(MessageCatalogue, FollowsTheLanguageAndFallsBackToEnglish)
{
    kittest::TranslationFiles files;
    files.app("en", R"({"common.language": "Language", "common.all": "All"})");
    files.app("ja", R"({"common.language": "言語", "common.all": ""})");

    // Switching language is asynchronous. Waiting for it ensures that the lookups below use the
    // new table.
    QCoro::waitFor(WI18n::instance().setLocale(WLocale("en", "US")));
    EXPECT_EQ(wTr(Msg::commonLanguage), "Language");
    QCoro::waitFor(WI18n::instance().setLocale(WLocale("ja", "JP")));
    EXPECT_EQ(wTr(Msg::commonLanguage), "言語");
    // Empty in the current table: the English text; missing everywhere: the key.
    EXPECT_EQ(wTr(Msg::commonAll), "All");
    EXPECT_EQ(wTr(Msg::commonMerge), "common.merge");
}
