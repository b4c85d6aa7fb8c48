// Options 4 and 5 and the HEX image option 3 sends, on screen and on disk,
// over the record reader and writer of records.h.
#pragma once

#include <string>

#include "common/programmer/records.h"
#include "main/programmer_names.h"
#include "main/state.h"

namespace qd {
struct Services;
}

namespace qdmain {

// Reads the HEX file line by line, each record's words at their own address,
// and writes the image to `output_path` (replaced) once the file is read. In
// conversion mode it shows "OUTPUT TO" and, when locations 0-3 hold other data
// than GOTO 5, NOP, NOP, NOP, its stop report with a key wait. A damaged line,
// or one whose words land where an earlier one's did, stops the reading; the
// caller reports it (ReportDamagedRecord). Whenever the reading stops, or a
// conversion finds no program word (kNoProgramWords), nothing is written and
// an earlier file of that name stays as it was. Both files are closed on return.
HexResult ConvertHexRecords(MainState& state, qd::Services& services, const std::string& hex_path,
                            const std::string& output_path, HexMode mode);

// The report of a damaged line on rows 20 to 24, a beep and a key wait.
// `consequence` says what became of the run.
void ReportDamagedRecord(qd::Services& services, const HexResult& result,
                         const std::string& consequence);

// Option 4: CONVERT MPASM HEX CODE TO TASM BINARY FILE.
void ConvertHexToObj(MainState& state, qd::Services& services);

// Option 5: CONVERT TASM BINARY FILE TO MPASM HEX CODE.
void ConvertObjToHex(MainState& state, qd::Services& services);

}  // namespace qdmain
