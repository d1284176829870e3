/*
 * Supplies the speech engine: the one the speech module makes, or a fallback whose voice calls
 * throw "tts_unavailable" when the module's entry cannot be found. Callers thus get an object
 * either way and meet the failure on use.
 */
#include "platform/speech/w_speech_engine.h"

#include "platform/w_module.h"
#include "platform/w_platform_error.h"

namespace {

// Without the speech module every call fails as a machine without voices does.
class WMissingSpeechEngine : public WSpeechEngine {
public:
    QCoro::Task<void> speak(QString) override
    {
        fail();
        // Never reached, but it makes this function a coroutine, so the exception is kept in the
        // task and thrown where that is awaited.
        co_return;
    }
    QCoro::Task<void> stop() override
    {
        fail();
        co_return;
    }
    QCoro::Task<void> setLanguage(QString) override
    {
        fail();
        co_return;
    }
    QCoro::Task<QStringList> getLanguages() override
    {
        fail();
        co_return QStringList();
    }
    QCoro::Task<void> awaitSpeakCompletion(bool) override { co_return; }

private:
    [[noreturn]] static void fail()
    {
        throw WPlatformError(QStringLiteral("tts_unavailable"), QStringLiteral("No speech engine is installed."));
    }
};

} // namespace

std::shared_ptr<WSpeechEngine> wMakeSystemSpeechEngine()
{
    using Make = WSpeechEngine* (*)();
    // The shared pointer takes ownership of the raw pointer the module returns.
    if (const auto make = wModuleFunction<Make>(QStringLiteral("libostrel_speech.so"), "ostrel_speech_engine"))
        return std::shared_ptr<WSpeechEngine>(make());
    return std::make_shared<WMissingSpeechEngine>();
}
