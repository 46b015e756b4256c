// The RealMedia assembly: the parts of a RealMedia stream fetched over RTSP become one RealMedia
// file under the task's name.
//
// The part with the smallest start is a RealMedia file (header chunks, then data packets whose
// sizes ".ffi" lists); every later part holds the interleaved frames of one PLAY, each with one
// RDT packet. In ascending start order the RDT packets of the later parts that the output does
// not hold yet are turned into RealMedia data packets and appended; the header chunks (PROP, the
// MDPR durations, DATA) are patched, one INDX chunk per stream (at most two) is appended from
// the ".strm" index records and those of the appended packets, the result takes the task's file
// name and the side files and parts are deleted.
//
// It succeeds as a whole or leaves everything as it was: a missing or unreadable part, ".ffi"
// or index file, a read, write or seek error, or a range that was never received ends it with
// the reason in error, the first part cut back to its size and its header restored, and no
// part deleted, so that the join can be repeated.
#pragma once

#include <functional>
#include <string>

bool AssembleRealMedia(int taskIndex, const std::function<void(int level, const std::string&)>& log, std::string& error);
