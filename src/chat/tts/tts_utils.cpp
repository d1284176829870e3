/*
 * Reads answers aloud through the speech engine. `TtsToggle::readAloud` wraps `handleTts`, which
 * stops earlier speech, strips the markdown and awaits `TtsUtils::speak`, which in turn sets up
 * the engine before its first utterance. `m_speaking` holds the text being read; other calls can
 * change it during an await, so `handleTts` compares it again before clearing it.
 */
#include "chat/tts/tts_utils.h"

#include "data/catalog/app_message_keys.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_platform_call.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_string_utils.h"
#include "platform/media/w_media_audio_player.h"
#include "platform/speech/w_speech_engine.h"

TtsUtils& TtsUtils::instance()
{
    static TtsUtils tts(wMakeSystemSpeechEngine(), &WMediaAudioPlayer::hasAudioOutput);
    return tts;
}

TtsUtils::TtsUtils(std::shared_ptr<WSpeechEngine> engine, std::function<bool()> hasOutput)
    : m_engine(std::move(engine))
    , m_hasOutput(std::move(hasOutput))
{ }

QCoro::Task<void> TtsUtils::ensureInitialized()
{
    if (m_initialized)
        co_return;
    co_await wPlatformCall(m_engine->awaitSpeakCompletion(true));
    // Set only after the call succeeded, so a failed set-up is tried again on the next use.
    m_initialized = true;
}

QCoro::Task<void> TtsUtils::speak(QString text)
{
    // Checked on each call and before the engine is touched, since the answer may differ from one
    // call to the next.
    if (m_hasOutput && !m_hasOutput())
        throw WException(QStringLiteral("no_output"), wTr(Msg::widgetsPlayerNoSoundOutput));
    co_await ensureInitialized();
    co_await wPlatformCall(m_engine->speak(std::move(text)));
}

QCoro::Task<void> TtsUtils::stop()
{
    co_await wPlatformCall(m_engine->stop());
}

QCoro::Task<void> TtsUtils::configure(QString languageTag)
{
    co_await ensureInitialized();
    QCoro::Task<QStringList> listing = getLanguages();
    const QStringList languages = co_await listing;
    const QString wanted = languageTag.toLower();
    for (const QString& language : languages) {
        if (language.toLower() == wanted) {
            // The engine gets its own spelling: "en-us" selects a listed "en-US".
            co_await wPlatformCall(m_engine->setLanguage(language));
            co_return;
        }
    }
}

QCoro::Task<QStringList> TtsUtils::getLanguages()
{
    // Named before awaiting: GCC 12 may destroy a temporary of a co_await expression twice.
    QCoro::Task<QStringList> call = wPlatformCall(m_engine->getLanguages());
    QStringList languages = co_await call;
    co_return languages;
}

QCoro::Task<void> TtsToggle::handleTts(QString markdown)
{
    // Kept before stopping: the stopped utterance's own ending forgets the text.
    const std::optional<QString> previous = m_speaking;
    if (previous)
        co_await m_tts->stop();
    const QString text = WStringUtils::stripMarkdown(markdown);
    // A second tap on the same answer ends here, already silenced by the stop above. An empty
    // `previous` equals no text, not even an empty one.
    if (previous == text) {
        if (m_speaking == text)
            m_speaking.reset();
        co_return;
    }
    m_speaking = text;
    try {
        co_await m_tts->speak(text);
    } catch (...) {
        // A tap on another answer may have stored its text meanwhile; that one must stay.
        if (m_speaking == text)
            m_speaking.reset();
        throw;
    }
    if (m_speaking == text)
        m_speaking.reset();
}

QCoro::Task<void> TtsToggle::stop()
{
    // Cleared before the await, so `speakingText` is empty at once.
    m_speaking.reset();
    co_await m_tts->stop();
}

QCoro::Task<void> TtsToggle::readAloud(QString markdown)
{
    try {
        co_await handleTts(std::move(markdown));
    } catch (const WException& error) {
        WLoadingUtils::showToast(
            error.type == QLatin1String("no_output") ? error.message : wTr(Msg::widgetsPlayerReadAloudUnavailable));
    } catch (...) {
        // Platform failures (no voices, an engine error) say the same to the user.
        WLoadingUtils::showToast(wTr(Msg::widgetsPlayerReadAloudUnavailable));
    }
}
