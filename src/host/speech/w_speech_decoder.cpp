/*
 * Turns 16 kHz PCM into partial and final results with pocketsphinx. Once a model is loaded an
 * utterance stays open: a load, a restart and the end of an utterance each start the next one.
 * Audio is decoded in short steps while the in-speech flag is watched, and its fall after speech
 * closes the utterance and yields the timed words. One sample counter runs from the model's load
 * and another from the last restart; noting the first at each restart lets decoder frames be
 * turned into session times.
 */
#include "host/speech/w_speech_decoder.h"

#include "host/speech/w_speech_models.h"

#include <pocketsphinx.h>

#include <algorithm>

namespace {

// pocketsphinx's frames are 10 ms.
constexpr int kSpeechFrameRate = 100;

// "<s>", "</s>", "<sil>", "[NOISE]" are not words; "read(2)" is "read".
QString speechWordText(const char* raw)
{
    QString word = QString::fromUtf8(raw);
    if (word.isEmpty() || word.startsWith(QLatin1Char('<')) || word.startsWith(QLatin1Char('[')))
        return {};
    const qsizetype variant = word.indexOf(QLatin1Char('('));
    // A bracket at the very start marks no variant, so such a word is kept whole.
    if (variant > 0)
        word.truncate(variant);
    return word;
}

} // namespace

// Keeps pocketsphinx's types out of the header and ties the decoder's release to the model's
// lifetime.
struct WSpeechDecoder::Model {
    ps_decoder_t* decoder = nullptr;
    ~Model()
    {
        if (decoder)
            ps_free(decoder);
    }
};

WSpeechDecoder::WSpeechDecoder() = default;
// Defined here because deleting the unique_ptr needs the complete Model.
WSpeechDecoder::~WSpeechDecoder() = default;

bool WSpeechDecoder::load(const QString& locale, QString* error)
{
    // Only case is ignored: "en-US" matches a loaded "en-us", while "en_US" loads the same files
    // again. This early return does not restart the timeline.
    if (m_model && m_locale.compare(locale, Qt::CaseInsensitive) == 0)
        return true;
    // A locale that fails to load leaves the loaded one in place.
    const QString dir = WSpeechModels::modelDir();
    const WSpeechModels::Files files = WSpeechModels::files(dir, locale);
    if (!WSpeechModels::present(files)) {
        if (error)
            *error = QStringLiteral("no speech model for %1 in %2").arg(locale, dir);
        return false;
    }
    const QByteArray hmm = files.hmm.toUtf8();
    const QByteArray lm = files.lm.toUtf8();
    const QByteArray dict = files.dict.toUtf8();
    // The argument list is variadic, so it must end in a true null pointer, and the byte arrays
    // above must outlive the call.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
        dict.constData(), "-logfn", "/dev/null", static_cast<char*>(nullptr));
    if (!config) {
        if (error)
            *error = QStringLiteral("the speech model's settings were refused");
        return false;
    }
    auto model = std::make_unique<Model>();
    model->decoder = ps_init(config);
    cmd_ln_free_r(config);
    if (!model->decoder) {
        if (error)
            *error = QStringLiteral("the speech model for %1 did not load").arg(locale);
        return false;
    }
    m_model = std::move(model);
    m_locale = locale;
    // A new decoder counts its frames from 0, so both marks go back to 0 before restart() uses
    // them.
    m_fedSinceLoad = 0;
    m_sessionStart = 0;
    restart();
    return true;
}

bool WSpeechDecoder::isLoaded() const
{
    return m_model != nullptr;
}

void WSpeechDecoder::restart()
{
    if (!m_model)
        return;
    // Closes the open utterance without reading its words, which are thereby dropped.
    ps_end_utt(m_model->decoder);
    m_sessionStart = m_fedSinceLoad;
    m_samples = 0;
    m_lastSpeechSample = 0;
    m_uttStarted = false;
    startUtterance();
}

void WSpeechDecoder::startUtterance()
{
    ps_start_utt(m_model->decoder);
    // The first partial waits a full interval from here, and clearing the last text lets a new
    // utterance report the same words again.
    m_lastPartialSample = m_samples;
    m_lastPartial.clear();
}

QList<WSpeechResult> WSpeechDecoder::process(QByteArrayView pcm)
{
    QList<WSpeechResult> results;
    if (!m_model)
        return results;
    const auto* samples = reinterpret_cast<const int16*>(pcm.data());
    const qsizetype count = pcm.size() / 2;
    // Small steps, so that the end of speech is seen near where it happens.
    constexpr qsizetype step = kSampleRate / 10;
    // A step is 1600 samples, or 0.1 s; 4000 samples are taken as 1600, 1600 and 800.
    for (qsizetype at = 0; at < count; at += step) {
        const qsizetype n = std::min(step, count - at);
        // The two flags ask for the search to run now and say that more audio of this utterance
        // may follow.
        ps_process_raw(m_model->decoder, samples + at, size_t(n), FALSE, FALSE);
        m_samples += n;
        m_fedSinceLoad += n;
        const bool inSpeech = ps_get_in_speech(m_model->decoder) != 0;
        if (inSpeech) {
            m_uttStarted = true;
            m_lastSpeechSample = m_samples;
            // Checked once a step: with the default interval of 4000 samples and full steps from
            // 0, the first check to pass is at 4800.
            if (m_samples - m_lastPartialSample >= partialEverySamples) {
                m_lastPartialSample = m_samples;
                const char* hyp = ps_get_hyp(m_model->decoder, nullptr);
                const QString text = hyp ? QString::fromUtf8(hyp).simplified() : QString();
                // Unchanged text sends nothing, yet the interval has started anew, so the next
                // look is a full interval away.
                if (!text.isEmpty() && text != m_lastPartial) {
                    m_lastPartial = text;
                    WSpeechResult partial;
                    partial.text = text;
                    for (const QString& word : text.split(QLatin1Char(' ')))
                        partial.words.append(WSpeechWord { word, 0, 0, 0 });
                    results.append(partial);
                }
            }
        } else if (m_uttStarted) {
            // Reached only in silence after speech; silence before the first word leaves the
            // utterance open. An utterance of nothing but noise has no words and is not reported.
            WSpeechResult result = finalOfUtterance();
            if (!result.words.isEmpty())
                results.append(result);
        }
    }
    return results;
}

QList<WSpeechResult> WSpeechDecoder::finish()
{
    QList<WSpeechResult> results;
    if (!m_model || !m_uttStarted)
        return results;
    WSpeechResult result = finalOfUtterance();
    if (!result.words.isEmpty())
        results.append(result);
    return results;
}

WSpeechResult WSpeechDecoder::finalOfUtterance()
{
    ps_decoder_t* decoder = m_model->decoder;
    // The utterance must end before its segments are read, so that the search is complete.
    ps_end_utt(decoder);
    m_uttStarted = false;
    WSpeechResult result;
    result.isFinal = true;
    // The decoder counts frames from the moment the model loaded, across utterances and runs.
    const double offset = -double(m_sessionStart) / kSampleRate;
    logmath_t* logmath = ps_get_logmath(decoder);
    // ps_seg_next frees the iterator after the last segment; leaving the loop early would need
    // ps_seg_free.
    for (ps_seg_t* seg = ps_seg_iter(decoder); seg; seg = ps_seg_next(seg)) {
        const QString text = speechWordText(ps_seg_word(seg));
        if (text.isEmpty())
            continue;
        int startFrame = 0;
        int endFrame = 0;
        ps_seg_frames(seg, &startFrame, &endFrame);
        int32 acoustic = 0;
        int32 language = 0;
        int32 backoff = 0;
        // The posterior comes in the decoder's own log base and is turned into a plain
        // probability.
        const double posterior = logmath_exp(logmath, ps_seg_prob(seg, &acoustic, &language, &backoff));
        WSpeechWord word;
        word.text = text;
        // With a session start of 16000 samples the offset is -1 s, so frame 250, 2.5 s after the
        // load, becomes 1.5 s.
        word.start = offset + double(startFrame) / kSpeechFrameRate;
        // The end frame is inclusive: frames 120 to 149 are 30 frames, or 0.3 s.
        word.duration = double(std::max(endFrame - startFrame + 1, 1)) / kSpeechFrameRate;
        // A word that was heard never reads as "no confidence".
        word.confidence = std::clamp(posterior, 0.01, 1.0);
        result.words.append(word);
    }
    QStringList texts;
    for (const WSpeechWord& word : std::as_const(result.words))
        texts.append(word.text);
    result.text = texts.join(QLatin1Char(' '));
    // Comes after the segments are read, since a new utterance replaces the old one's words.
    startUtterance();
    return result;
}
