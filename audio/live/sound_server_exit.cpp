// Ending a program that has used the sound server.
#include "audio/live/sound_server_exit.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kestavo::audio {

namespace {

std::atomic<bool>& serverUsed() {
    static std::atomic<bool> used{false};
    return used;
}

} // namespace

void noteSoundServerUsed() {
    serverUsed() = true;
}

bool soundServerUsed() {
    return serverUsed();
}

void exitAfterSoundServer(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace kestavo::audio
