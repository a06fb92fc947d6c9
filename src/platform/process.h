// Process-wide safeguards: the standard descriptors kept open from the first moment, and the
// stop request a signal handler leaves for an HTTP transfer in flight.
#pragma once

namespace platform::process {

// Opens /dev/null read-only on each of descriptors 0, 1 and 2 that is closed, so no file
// opened later (the log file) takes the place of standard output, while writes there still
// fail as on the closed descriptor. Call first thing in main.
void KeepStandardDescriptorsOpen();

// Asks the transfer in flight, if any, to give up at once. Safe in a signal handler.
void RequestTransferStop();
void ClearTransferStop();
bool TransferStopRequested();

}  // namespace platform::process
