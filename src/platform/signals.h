// The interrupt and termination signals as something a loop can wait on: a channel that
// takes them instead of ending the program, a pause that a signal cuts short, and which
// signal came, so that a loop that stops for one can end with the status it asks for.
#pragma once

#include <chrono>
#include <cstddef>

namespace platform::signals {

using Clock = std::chrono::steady_clock;

// While a channel exists, SIGINT and SIGTERM no longer end the program: each is noted in
// every open channel, and an HTTP transfer in flight is asked to give up. When the last
// channel closes, they take their default actions again. A signal the program was started
// with ignored stays ignored throughout.
class Channel {
 public:
  Channel();
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Takes the delivered signal, if any, without waiting.
  bool Take();
  bool Pending() const;

 private:
  std::size_t slot_;
};

// Marks a write to standard output or error in progress. A signal a channel takes while one
// is under way and still is two seconds later (a full pipe nobody reads) ends the program at
// once with 128 + the signal's number: the loop that would take it is stuck behind the write.
// Once a signal has come, every later write is held to the same two seconds.
class BlockingWrite {
 public:
  BlockingWrite();
  ~BlockingWrite();
  BlockingWrite(const BlockingWrite&) = delete;
  BlockingWrite& operator=(const BlockingWrite&) = delete;
};

// The last signal a channel took note of (SIGINT or SIGTERM), or 0.
int LastSignal();

// Cuts short a pause in progress, as a signal would; for a thread that has news for the loop.
void Wake();

// Pauses until the deadline, or less when a signal arrives meanwhile (or on Wake).
void WaitUntil(Clock::time_point deadline);

}  // namespace platform::signals
