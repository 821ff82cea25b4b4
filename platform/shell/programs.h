// Programs this process starts and leaves running.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vt {

// The standard streams of a started program: this process's own, or /dev/null.
enum class ProgramStreams { Inherited, Null };

// Starts a program without a shell, in a session of its own (signals to this process's group
// or terminal miss it), with this process's environment and working directory, no descriptor
// beyond 0-2, default signal dispositions and no blocked signal. The start copies nothing of
// this process (no fork: a fork of a large process copies its page tables and holds its
// memory map meanwhile, which stalls its other threads too). The program is this process's
// child and outlives it; ReapStartedPrograms collects it once it ended. True when the program
// could be executed; `pid` (when given) gets its process id.
[[nodiscard]] bool StartProgram(const std::string& program, const std::vector<std::string>& args, int64_t* pid,
                                ProgramStreams streams);

// Collects the programs StartProgram started that have ended, without waiting, so that none
// stays behind as a zombie. Any thread.
void ReapStartedPrograms();

}  // namespace vt
