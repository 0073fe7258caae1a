#pragma once

// The rows of one recording's data in the database: the samples of a run, the PID values of a
// live-data log, the frames of a communication log. Each reads the recording in one streaming
// pass and inserts as it reads, through one prepared statement, so that memory stays that of
// the table export whatever the length of the recording. What the reading meets is shown
// through the sink as the table export shows it; the rows that could be read go in.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/obd/obd.h"
#include "files/messagesink.h"
#include "formats/livedatatable.h"
#include "formats/sqlitedb.h"
#include "recording/recording.h"
#include "recording/runreader.h"

namespace quillon {

// run_samples: sample (from 1, in the file's order), ticks, seconds from the first sample (NULL
// where the rate gives no times), and rpm (dyno runs) or speed_kmh (acceleration runs).
void insertRunSamples(SqliteDatabase& database, std::int64_t recordingId, Recording& source,
                      MessageSink& sink, const RunLayout& layout);

// live_values: one row for each mode 1 PID value, in the order the default CSV numbers them,
// naming its channel in live_channels (the PID and the control unit that answered, as the scan
// names it), with its second value, where it has one, in live_second_values; the range of the
// log's values in live_data_ranges; pids: the name and units of each PID, from headings.
void insertLiveData(SqliteDatabase& database, std::int64_t recordingId, Recording& source, MessageSink& sink,
                    PidHeadings headings);

// frames: one row for each frame, in the order they were logged, numbered from 1.
void insertFrames(SqliteDatabase& database, std::int64_t recordingId, Recording& source, MessageSink& sink);

} // namespace quillon
