/*
 * Speaks text through espeak-ng on a thread of its own. SpeechWorker queues texts under m_mutex
 * and drops the oldest when the queue is full. Run takes them one at a time and calls the
 * backend's Speak with the lock released, so Post never waits for playback. The espeak backend
 * starts the engine at its first text, after checking that an audio output opens, and keeps any
 * failure in m_fault for Fault. Drain waits on m_idle until the queue is empty and no text is
 * being spoken.
 */
#include "platform/Speech.h"

#include <espeak-ng/speak_lib.h>

#include <cstdint>
#include <dlfcn.h>

namespace platform {
namespace {

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Opens and closes the audio output espeak-ng plays to, as it opens it (its audio
// library, pcaudiolib, 16-bit mono at 22050 Hz), with ALSA's messages held back:
// a failed open is then said by us, once, not by the libraries on stderr each
// time. Both libraries come with espeak-ng; without them nothing is tried.
// "" when the output opens, else why not.
std::string ProbeAudioOutput()
{
    using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetAlsaHandler = int (*)(AlsaHandler);
    using Create = void* (*)(const char* device, const char* application, const char* description);
    using Open = int (*)(void* output, int format, uint32_t rate, uint8_t channels);
    using Release = void (*)(void* output);
    using ErrorText = const char* (*)(void* output, int error);
    constexpr int kFormatS16LE = 2;
    const auto create = reinterpret_cast<Create>(dlsym(RTLD_DEFAULT, "create_audio_device_object"));
    const auto open = reinterpret_cast<Open>(dlsym(RTLD_DEFAULT, "audio_object_open"));
    const auto close = reinterpret_cast<Release>(dlsym(RTLD_DEFAULT, "audio_object_close"));
    const auto destroy = reinterpret_cast<Release>(dlsym(RTLD_DEFAULT, "audio_object_destroy"));
    const auto errorText = reinterpret_cast<ErrorText>(dlsym(RTLD_DEFAULT, "audio_object_strerror"));
    const auto setAlsaHandler = reinterpret_cast<SetAlsaHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"));
    // Any of the four audio calls missing gives an empty reason, so Speak goes on to start
    // espeak-ng without a probe.
    if (!create || !open || !close || !destroy)
        return {};
    if (setAlsaHandler)
        setAlsaHandler(QuietAlsa);
    std::string why;
    if (void* output = create(nullptr, "Quillmont", "Speech")) {
        if (const int error = open(output, kFormatS16LE, 22050, 1)) {
            const char* text = errorText ? errorText(output, error) : nullptr;
            why = text && *text ? text : "error " + std::to_string(error);
        } else {
            close(output);
        }
        destroy(output);
    } else {
        why = "no audio device";
    }
    if (setAlsaHandler)
        setAlsaHandler(nullptr);  // ALSA's own messages again
    return why;
}

class EspeakBackend final : public SpeechBackend {
public:
    ~EspeakBackend() override
    {
        if (m_ready)
            espeak_Terminate();
    }
    void Speak(const std::string& text) override
    {
        // This is set before the probe, so a failed probe or start is tried only once. Later texts
        // return at the m_ready check, and the stored m_fault is kept.
        if (!m_tried) {
            m_tried = true;
            // espeak-ng itself would write to stderr at every text (and at its end)
            const std::string why = ProbeAudioOutput();
            if (!why.empty()) {
                m_fault = "no audio output could be opened (" + why + ")";
                return;
            }
            // synchronous playback
            int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCH_PLAYBACK, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
            m_ready = rate > 0;
            if (m_ready)
                espeak_SetVoiceByName("en");
            else
                m_fault = "espeak-ng could not start";
        }
        if (!m_ready || text.empty())
            return;
        // The length counts the terminating null. Each text's outcome replaces the fault, so a
        // later success clears an earlier one.
        const espeak_ERROR played =
            espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_8BIT, nullptr, nullptr);
        espeak_Synchronize();
        m_fault = played == EE_OK ? std::string() : std::string("espeak-ng found no audio output");
    }
    std::string Fault() const override { return m_fault; }

private:
    bool m_tried = false;
    bool m_ready = false;
    std::string m_fault;
};

} // namespace

std::unique_ptr<SpeechBackend> MakeEspeakBackend() { return std::make_unique<EspeakBackend>(); }

SpeechWorker::SpeechWorker(std::unique_ptr<SpeechBackend> backend, size_t maxQueue)
    : m_backend(std::move(backend)), m_maxQueue(maxQueue ? maxQueue : 1), m_thread([this] { Run(); })
{
}

SpeechWorker::~SpeechWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        // Texts still queued are dropped, not spoken. A text being spoken finishes before join
        // returns, since Run sees m_stop only after Speak returns and it takes the lock again.
        m_queue.clear();
    }
    m_cv.notify_all();
    m_thread.join();
}

bool SpeechWorker::Post(std::string text, std::string* dropped)
{
    bool kept = true;
    {
        std::lock_guard lock(m_mutex);
        // For example, with a maximum of 2 and texts A and B queued, posting C drops A (moved into
        // dropped when it is given) and returns false, leaving B and C.
        if (m_queue.size() >= m_maxQueue) {
            if (dropped)
                *dropped = std::move(m_queue.front());
            m_queue.pop_front();
            kept = false;
        }
        m_queue.push_back(std::move(text));
    }
    m_cv.notify_one();
    return kept;
}

void SpeechWorker::Drain()
{
    std::unique_lock lock(m_mutex);
    // A text being spoken is already out of the queue, so m_busy keeps Drain from returning while
    // it plays.
    m_idle.wait(lock, [&] { return m_queue.empty() && !m_busy; });
}

void SpeechWorker::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            break;
        std::string text = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        // The lock is released while speaking, so Post can queue or drop texts meanwhile.
        lock.unlock();
        if (m_backend)
            m_backend->Speak(text);
        lock.lock();
        m_busy = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
    // On stop, any Drain callers are woken so they can check again; the destructor has already
    // emptied the queue.
    m_busy = false;
    m_idle.notify_all();
}

} // namespace platform
