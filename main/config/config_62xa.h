// Option 1 for the 18-pin PIC16F627A, 16F628A and 16F648A: their own dialog,
// in the style of the others, with eight oscillator modes and the questions
// their configuration word answers (common/pic/config_62xa.h).
#pragma once

#include <string_view>

#include "common/pic/devices.h"
#include "main/config/config.h"
#include "main/state.h"

namespace qd {
struct Services;
}

namespace qdmain {

// The bit names, bit 13 first, four columns each.
inline constexpr std::string_view kLegend62xa = "CP  NIL NIL NIL NIL CPD LVP BOR MCL OS2 POR WDT OS1 OS0";

// The dialog's answers, each at its default.
struct ConfigAnswers62xa {
  int oscillator = 2;  // 1..8: FOSC2:FOSC1:FOSC0 + 1; 2 is XT
  bool mclr = true;
  bool brown_out = false;
  bool low_voltage_programming = false;
  bool data_protection = false;
  bool code_protection = false;
  bool power_on_reset = true;  // the power-up timer (PWRTE 0)
  bool watchdog = false;
};

// The 14-bit word the answers give. Bits 12..9, which the chip lacks, are
// sent as 1, as an erased word has them: every default gives 3F21h.
int ConfigValue62xa(const ConfigAnswers62xa& answers);

// The bits these chips hold are compared; the others may read either way.
ConfigCheck CheckConfig62xa(int sent, int read);

// The send dialog, its send (the chip's bulk erase, then the word) and, with
// read-back, its check. Back to the menu afterwards.
void SendConfigDialog62xa(MainState& state, qd::Services& services,
                          const qd::pic::Device& device);

}  // namespace qdmain
