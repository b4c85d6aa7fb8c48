// The file register names of the PIC16F627A, 16F628A and 16F648A, which
// neither of QDREG.TXT's lists can hold. The names are gputils'
// (p16f627a.inc, p16f628a.inc and p16f648a.inc agree); an instruction holds
// a 7-bit address, so where the banks put different registers at one
// address it is named by bank 0 (1Ah is RCREG, not EEDATA at 9Ah), and a
// register alone at its 7-bit address in any bank keeps its name (EEADR,
// EECON1 and EECON2 at 9Bh to 9Dh). The rest are REG and two hexadecimal
// digits, as QDREG.TXT's lists fill them in.
#pragma once

#include <array>
#include <string_view>

namespace qd::pic {

inline constexpr std::array<std::string_view, 128> kRegisters62xa = {
    "INDF", "TMR0", "PCL", "STATUS", "FSR", "PORTA", "PORTB", "REG07",
    "REG08", "REG09", "PCLATH", "INTCON", "PIR1", "REG0D", "TMR1L", "TMR1H",
    "T1CON", "TMR2", "T2CON", "REG13", "REG14", "CCPR1L", "CCPR1H", "CCP1CON",
    "RCSTA", "TXREG", "RCREG", "EEADR", "EECON1", "EECON2", "REG1E", "CMCON",
    "REG20", "REG21", "REG22", "REG23", "REG24", "REG25", "REG26", "REG27",
    "REG28", "REG29", "REG2A", "REG2B", "REG2C", "REG2D", "REG2E", "REG2F",
    "REG30", "REG31", "REG32", "REG33", "REG34", "REG35", "REG36", "REG37",
    "REG38", "REG39", "REG3A", "REG3B", "REG3C", "REG3D", "REG3E", "REG3F",
    "REG40", "REG41", "REG42", "REG43", "REG44", "REG45", "REG46", "REG47",
    "REG48", "REG49", "REG4A", "REG4B", "REG4C", "REG4D", "REG4E", "REG4F",
    "REG50", "REG51", "REG52", "REG53", "REG54", "REG55", "REG56", "REG57",
    "REG58", "REG59", "REG5A", "REG5B", "REG5C", "REG5D", "REG5E", "REG5F",
    "REG60", "REG61", "REG62", "REG63", "REG64", "REG65", "REG66", "REG67",
    "REG68", "REG69", "REG6A", "REG6B", "REG6C", "REG6D", "REG6E", "REG6F",
    "REG70", "REG71", "REG72", "REG73", "REG74", "REG75", "REG76", "REG77",
    "REG78", "REG79", "REG7A", "REG7B", "REG7C", "REG7D", "REG7E", "REG7F",
};

}  // namespace qd::pic
