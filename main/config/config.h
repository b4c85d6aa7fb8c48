// Option 1: the configuration word. The core builds the word from the dialog's
// answers and spells it as bits; the screen file runs the dialog, the send and
// the read-back.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/pic/devices.h"
#include "main/state.h"

namespace qd {
struct Services;
}

namespace qdmain {

// The bit names, bit 13 first, four columns each.
inline constexpr std::string_view kLegend16x84 = "CP  CP  CP  CP  CP  CP  DP  CP  CP  CP  POR WDT OS1 OS0";
inline constexpr std::string_view kLegend16F87x = "CP1 CP0 DBG NIL WRT CPD LVP BOR CP1 CP0 POR WDT OS1 OS0";
inline constexpr std::string_view kLegend16F87xA = "CP  NIL DBG WR1 WR0 CPD LVP BOR NIL NIL POR WDT OS1 OS0";

// The bit names of a device's configuration word as the pages show it.
std::string_view LegendOf(const qd::pic::Device& device);

// Choices 1..4 of the oscillator question.
inline constexpr std::array<std::string_view, 4> kOscillatorNames = {"LP", "XT", "HS", "RC"};

// The dialog's answers, each at its default.
struct ConfigAnswers {
  int oscillator = 2;  // 1..4
  bool watchdog = false;
  bool power_on_reset = true;
  bool f87x = false;
  // The 16F87x's questions.
  bool brown_out = false;
  bool low_voltage_programming = false;
  bool flash_write = false;
  bool debug = false;
};

// The 14-bit word the answers give. A 16x84 gets bits 5..13 all set, so every
// code-protection bit is off.
int ConfigValue(const ConfigAnswers& answers);

// The word the 16F87x's answers give a 16F87xA: protection off is its one
// CP bit (13), the flash answer sets both WRT bits, and the bits it lacks
// (12, 5, 4) are 1 as an erased word has them. All defaults give 3F31h.
int ConfigValue87xA(const ConfigAnswers& answers);

// Bits 13 down to 0 as digits four columns apart, the first without its
// leading blank: 3FF1h gives "1   1   ...   0   0   0   1  ".
std::string BitString(int value);

// How a configuration word read back compares with the word sent.
enum class ConfigCheck {
  kVerified,         // all 14 bits alike
  kVerifiedLowBits,  // bits 4..0 alike, on a chosen 16C84 that reads as one
  kNotVerified,
};
// All 14 bits are compared. Only when the device chosen is the 16C84 and bits
// 13..5 read back as that chip's unimplemented bits read are bits 4..0 enough,
// so a protection bit that the chip holds always counts.
ConfigCheck CheckConfig(int sent, int read, int device_type);
// A 16F87xA's word: the bits it implements alike.
ConfigCheck CheckConfig87xA(int sent, int read);
// What follows "CONFIGURATION VERIFIED" when only bits 4..0 were compared.
inline constexpr std::string_view kLowBitsVerified = " ON BITS 4-0, ALL A PIC16C84 HOLDS";

// The send's lines, at row 20, column 24, whichever dialog sent the word.
inline constexpr std::string_view kSendingConfig = "SENDING CONFIGURATION TO PIC";
inline constexpr std::string_view kFinishedConfig = "   FINISHED CONFIGURATION   ";
inline constexpr std::string_view kConfigVerified = "   CONFIGURATION VERIFIED   ";
inline constexpr std::string_view kConfigNotVerified = " CONFIGURATION NOT VERIFIED ";
inline constexpr std::string_view kLoadConfigQuestion = "LOAD CONFIGURATION Y/N (DEFAULT YES)";
inline constexpr std::string_view kConfigLoadErases =
    "CONFIG LOAD ERASES PIC PROGRAM AND EEPROM, SO LOAD CONFIG BEFORE PROGRAMMING";

// The dialogs' questions, as every configuration page asks them: Enter, and
// a yes/no question at column 20 of its row whose answer shows at column 60
// (`yes_is_default` says which answer a key other than the non-default one
// takes).
bool IsEnter(const std::string& key);
bool AskYesNo(qd::Services& services, int row, const std::string& question, bool yes_is_default);

// Option 1: the send/read-back offer (with read-back only), then the read-back
// or the send dialog of the device chosen. Returns to the menu.
void ConfigureChip(MainState& state, qd::Services& services);
// The read-back screen: both legends and the bits read, and a 16F87xA's
// own legend under them when the chip is one. `socket_note` stands on row 12.
void ReadBackConfigScreen(MainState& state, qd::Services& services, const qd::pic::Device& chip,
                          const std::string& socket_note);
// The send dialog for the chip (the 16x84's and 16F87x's questions; on a
// 16F87xA the 16F87x's without asking which), its send by the chip's
// algorithm and, with read-back, its check. `socket_note` ("PIC16F877A REV 0
// IN THE SOCKET", or empty) stands on a row the dialog leaves free.
void SendConfigDialog(MainState& state, qd::Services& services, const qd::pic::Device& chip,
                      const std::string& socket_note);
// The send dialog of the chip's configuration layout: one branch each.
void SendConfigFor(MainState& state, qd::Services& services, const qd::pic::Device& chip,
                   const std::string& socket_note);

}  // namespace qdmain
