#include "Sound.h"

#include "Seam.h"

#include <alsa/asoundlib.h>
#include <canberra.h>
#include <memory>

namespace {

// Without a sound card, ALSA writes each failed device lookup to standard error (eight
// lines a sound) before canberra gives up quietly; the sound is best effort, so these go.
void discardAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

struct ContextDeleter {
    void operator()(ca_context* c) const { ca_context_destroy(c); }
};

// libcanberra follows the desktop's sound theme and settings and fails quietly when
// there is no sound server; the context is made once, on the first sound.
void playEvent(Sound sound) {
    static std::unique_ptr<ca_context, ContextDeleter> context = [] {
        snd_lib_error_set_handler(discardAlsaMessage);
        ca_context* c = nullptr;
        if (ca_context_create(&c) != CA_SUCCESS) c = nullptr;
        return std::unique_ptr<ca_context, ContextDeleter>(c);
    }();
    if (!context) return;
    const char* id = sound == Sound::Error     ? "dialog-error"
                     : sound == Sound::Warning ? "dialog-warning"
                                               : "dialog-information";
    ca_context_play(context.get(), 0, CA_PROP_EVENT_ID, id, nullptr);
}

Seam<void(Sound)> player;

} // namespace

void playEventSound(Sound sound) {
    player.call(playEvent, sound);
}

void setSoundPlayer(std::function<void(Sound)> p) {
    player.replace(std::move(p));
}
