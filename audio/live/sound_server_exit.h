// Ending a program that has used the sound server. Qt 6.4's PulseAudio backend closes its
// connection to the sound server in the destructor of a static object while its own thread
// may still be calling back into that connection (the server reports the input just
// closed), which now and then crashes a program that has finished its work. Such a program
// ends without running the destructors of static objects.
#pragma once

namespace kestavo::audio {

/// Notes that this process has asked the sound server for its inputs or opened one.
void noteSoundServerUsed();

/// True once this process has asked the sound server for its inputs or opened one.
bool soundServerUsed();

/// Ends the process with `status` once its output is flushed, skipping the destructors of
/// static objects. For programs that have used the sound server, after their own objects
/// are gone.
[[noreturn]] void exitAfterSoundServer(int status);

} // namespace kestavo::audio
