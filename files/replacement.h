#pragma once

// The replacement rules of an output: the temporary file beside the destination, and the rename
// that puts it in the destination's place. For the file layer's own sources.
//
// The temporary file is named and removed through a descriptor of the folder it was made in,
// so that a folder renamed or moved while the output is written keeps nothing behind. Its name
// is a dot, the destination's name (shortened when it is long), a random number and ".tmp";
// the program holds it locked while it exists, which tells a running export's file from one
// that a killed export left.

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>

#include "files/descriptor.h"
#include "files/fileerror.h"
#include "files/fileidentity.h"

struct stat;

namespace quillon::replacement {

// A new temporary file: its name in its folder, and the file open for writing and locked.
struct TempFile {
    std::string name;
    Descriptor fd;
};

// The name of a temporary file beside a destination called destinationName, for the number given:
// never longer than a name may be, however long the destination's.
std::string tempName(const std::string& destinationName, std::uint64_t number);

// Opens the folder that holds path (raised for path on failure).
Descriptor openFolderOf(const std::string& path);

// Removes the temporary files of this program beside the destination called destinationName
// that no running output holds and that are older than this run: what a killed export left.
// Gives how many were removed.
int removeStaleTemps(int folder, const std::string& destinationName) noexcept;

// Creates a new temporary file in folder for the destination at path, exclusively and locked,
// with the mode a new file gets (0666 less the umask) or, when replacing, the mode of the file
// it replaces, and remembers it for the signal handlers. Failures are raised for path.
TempFile createTemp(int folder, const std::string& path, const struct stat* replaced);

// Puts the finished temporary file in the place of `to`. Without mayReplace, a file that
// appeared at `to` is refused as existing; with it, whatever is there is swapped out and
// removed, unless it is the recording (source) or a directory, which go back. Signals wait
// until the exchange is over, so that no signal handler removes what was swapped out before
// it was looked at. Failures are raised for messagePath; on success the signal handlers
// forget the temporary file.
void putInPlace(int folder, const std::string& tempName, const std::string& to, bool mayReplace,
                const std::optional<FileIdentity>& source, const std::string& messagePath);

// Raised by putInPlace when what it swapped out could not be swapped back: that file (the
// recording, a directory) now has the temporary file's name, which must then not be removed.
class LeftUnderTemporaryName : public FileError {
public:
    using FileError::FileError;
};

// Removes the temporary file called tempName in folder and forgets it for the signal handlers.
void removeTemp(int folder, const std::string& tempName) noexcept;

// Removes the remembered temporary file; safe to call in a signal handler.
void removeTempOnSignal() noexcept;

// The signals that end the program after removing the temporary file.
inline constexpr int kCleanUpSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Blocks the signals whose handlers remove the temporary file, for the life of the object.
class SignalsHeld {
public:
    SignalsHeld() noexcept;
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_; // the mask before
};

} // namespace quillon::replacement
