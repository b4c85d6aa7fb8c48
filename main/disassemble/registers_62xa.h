// The file register names of the PIC16F627A, 16F628A and 16F648A, built in
// (QDREG.TXT's lists are the 16x84's and the 16F87x's). The names are
// gputils' (p16f627a.inc, p16f628a.inc and p16f648a.inc agree); an
// instruction holds a 7-bit address, so where the banks put different
// registers at one address the listing names it by bank 0 (1Ah is RCREG,
// not EEDATA at 9Ah), and a register alone at its 7-bit address in any bank
// keeps its name (EEADR, EECON1 and EECON2 at 9Bh to 9Dh).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qdmain {

// Addresses 00h to 1Fh; "" where no bank has a register.
inline constexpr std::array<std::string_view, 32> kSpecialRegisters62xa = {
    "INDF",  "TMR0",  "PCL",    "STATUS", "FSR",   "PORTA",   "PORTB",  "",
    "",      "",      "PCLATH", "INTCON", "PIR1",  "",        "TMR1L",  "TMR1H",
    "T1CON", "TMR2",  "T2CON",  "",       "",      "CCPR1L",  "CCPR1H", "CCP1CON",
    "RCSTA", "TXREG", "RCREG",  "EEADR",  "EECON1", "EECON2", "",       "CMCON"};

// One name for each 7-bit address, 00h to 7Fh: the special registers above,
// "REG" and two hexadecimal digits for the rest (REG20 to REG7F).
inline constexpr int kRegisterCount62xa = 128;
std::array<std::string, kRegisterCount62xa> RegisterNames62xa();

}  // namespace qdmain
