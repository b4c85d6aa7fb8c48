/*
 * Builds the text of the example sources and messages in memory and hands it to the Files object,
 * which does all the disk work. The text functions take no input and share no state, so each call
 * returns a fresh list that the caller may edit, as Test2Lines does with the list from Test1Lines.
 * WriteSamples walks one table that ties paths to text functions, and its row order is the order
 * of writing. The placeholder source is written apart, by WriteNilTest, and takes no part in the
 * count of kept copies.
 */
#include "setup/samples.h"

#include <initializer_list>

#include "common/dos/files.h"

namespace qdsetup {

namespace {

// Turns literals into owned strings, one per element. The pointers must not be null, and no line
// end is added here, so an entry must not carry its own.
std::vector<std::string> Lines(std::initializer_list<const char*> texts) {
  return std::vector<std::string>(texts.begin(), texts.end());
}

}  // namespace

std::vector<std::string> NilTestLines() {
  return Lines({"NOP"});
}

// PORTA and TRISA share number 5, and PORTB and TRISB number 6; bit 5 of STATUS picks the bank.
// The TRIS clears must therefore stay between PAGE1 and PAGE0, or they would only clear the ports
// again. The delay counters wrap from 0 to 255, so once both have run down to zero, a full delay
// makes 256 x 256 = 65536 decrements of COUNT1 between two counts.
std::vector<std::string> Test1Lines() {
  return Lines({
      ";QDTEST1.TXT 12FEB99 - ZUM QUARDEN TEST - PORTS A & B COUNT UP",
      "#DEFINE PAGE0   BCF $03,5",
      "#DEFINE PAGE1   BSF $03,5",
      "STATUS: .EQU 3",
      "PORTA:  .EQU 5",
      "PORTB:  .EQU 6",
      "TRISA:  .EQU 5",
      "TRISB:  .EQU 6",
      "COUNT1: .EQU 16",
      "COUNT2: .EQU 17",
      "F:      .EQU 1",
      "        .ORG 4",
      "        goto 5",
      "        .ORG 5",
      "        clrf PORTA",
      "        clrf PORTB",
      "        PAGE1",
      "        clrf TRISA",
      "        clrf TRISB",
      "        PAGE0",
      "LOOPIT: incf PORTA,F",
      "        incf PORTB,F",
      "CT1:    decfsz COUNT1,F",
      "        goto CT1",
      "        decfsz COUNT2,F",
      "        goto CT1",
      "        goto LOOPIT",
      "        .END",
  });
}

std::vector<std::string> Test2Lines() {
  // The counting-up program with its title and its two counting lines changed.
  std::vector<std::string> lines = Test1Lines();
  // These indexes count from 0 in the list of Test1Lines: 0 is the title, 20 the LOOPIT line and
  // 21 the one after it. A line added or removed above them there must be matched here, or the
  // wrong instruction is replaced.
  lines[0] = ";QDTEST2.TXT 12FEB99 - ZUM QUARDEN TEST - PORTS A & B COUNT DOWN";
  // The label has to stay in the new text because the closing goto jumps to it. Counting down from
  // the cleared port, the first step goes from 0 to 255.
  lines[20] = "LOOPIT: decf PORTA,F";
  lines[21] = "        decf PORTB,F";
  return lines;
}

// The TABLCD lookup adds W to PCL, so its eight retlw lines must follow directly and stay within
// the first 256 words. LOOP bit 3 ends that table after 8 entries; bits 4 and 5 end the message
// halves at 16 and 32 bytes. LCD21 falls through into LCDOUT, and LCDOUT calls SENDIT and then
// falls into it, so each byte goes out as two nibbles, high one first. Reordering these routines
// would break that.
std::vector<std::string> Test3Lines() {
  return Lines({
      ";QDTEST3.ASM 14FEB99 - ZUM QUARDEN TEST - LCD SHOWS THE EEPROM MESSAGE",
      ";illustrating use of LCD and Quarden's message send option",
      ";for what each instruction does see the magazine's PIC course",
      "#DEFINE PAGE0   BCF $03,5",
      "#DEFINE PAGE1   BSF $03,5",
      "OPTION: .EQU $01",
      "PCL:    .EQU $02",
      "STATUS: .EQU $03",
      "PORTA:  .EQU $05",
      "TRISA:  .EQU $05",
      "PORTB:  .EQU $06",
      "TRISB:  .EQU $06",
      "EEDATA: .EQU $08",
      "EECON1: .EQU $08",
      "EEADR:  .EQU $09",
      "EECON2: .EQU $09",
      "INTCON: .EQU $0B",
      "LOOP:   .EQU $0C",
      "LOOPA:  .EQU $0D",
      "CLKCNT: .EQU $0E",
      "STORE1: .EQU $0F",
      "STORE:  .EQU $27",
      "RSLINE: .EQU $2F",
      "W:      .EQU 0",
      "F:      .EQU 1",
      "RD:     .EQU 0",
      "        .ORG $04",
      "        GOTO 5",
      "        .ORG $05",
      "        clrf PORTA",
      "        clrf PORTB",
      "        PAGE1",
      "        clrf TRISA",
      "        clrf TRISB",
      "        movlw %00000110",
      "        movwf OPTION",
      "        PAGE0",
      "        goto SETUP",
      "TABLCD: ADDWF PCL,F",
      "        retlw %00110011",
      "        retlw %00110011",
      "        retlw %00110010",
      "        retlw %00101100",
      "        retlw %00000110",
      "        retlw %00001100",
      "        retlw %00000001",
      "        retlw %00000010",
      "SETUP:  call PAUSIT",
      "LCDSET: clrf LOOP",
      "        clrf RSLINE",
      "LCDST2: movf LOOP,W",
      "        call TABLCD",
      "        call LCDOUT",
      "        incf LOOP,F",
      "        btfss LOOP,3",
      "        goto LCDST2",
      "        call PAUSIT",
      "LCDMSG: clrf LOOP",
      "        bsf RSLINE,4",
      "LCDMS2: movf LOOP,W",
      "        call GETPRM",
      "        call LCDOUT",
      "        incf LOOP,F",
      "        btfss LOOP,4",
      "        goto LCDMS2",
      "        CALL LCD21",
      "        bsf RSLINE,4",
      "LCDMS3: movf LOOP,W",
      "        call GETPRM",
      "        call LCDOUT",
      "        incf LOOP,F",
      "        btfss LOOP,5",
      "        goto LCDMS3",
      "NOMORE: goto NOMORE     ;hold forever",
      "LCD21:  movlw %11000000",
      "LCDLIN: BCF RSLINE,4",
      "LCDOUT: movwf STORE",
      "        movlw 20",
      "        movwf LOOPA",
      "DELAY:  decfsz LOOPA,F",
      "        goto DELAY",
      "        call SENDIT",
      "SENDIT: swapf STORE,F",
      "        movf STORE,W",
      "        andlw 15",
      "        iorwf RSLINE,W",
      "        movwf PORTB",
      "        BSF PORTB,5",
      "        BCF PORTB,5",
      "        RETURN",
      "PAUSIT: movlw 5",
      "        movwf CLKCNT",
      "        clrf INTCON",
      "PAUSE:  btfss INTCON,2",
      "        goto PAUSE",
      "        BCF INTCON,2",
      "        decfsz CLKCNT,F",
      "        goto PAUSE",
      "        return",
      "GETPRM: movwf EEADR",
      "        PAGE1",
      "        BSF EECON1,RD",
      "        PAGE0",
      "        movf EEDATA,W",
      "        return",
      "        .END",
  });
}

// Shows the notations side by side: by the sample's own rules a bare 109 is one byte, while '109'
// in quotes is three characters.
std::vector<std::string> Message1Lines() {
  return Lines({
      ";MESSAGE1",
      ";Comments to be ignored must be on own line preceded by colon (;)",
      ";",
      ";Alpha characters are interpreted as their ASCII values",
      "Read ZUM monthly",
      ";Binary values must be on own line preceded by percent symbol (%)",
      ";and be 8 bits long",
      "%01000001",
      "%11110000",
      "%00110011",
      ";Hex values must be on own line preceded by dollar symbol ($)",
      ";with value less than 256 decimal",
      "$32",
      "$00",
      "$65",
      ";Decimal values must be on own line WITHOUT preceding symbol",
      ";with value less than 256 decimal",
      "67",
      "48",
      "49",
      "50",
      "109",
      ";Where a line statement might be confused for a numeric value or",
      ";a control symbol, precede and end it by a single quote (')",
      "'109'",
      "' '",
      "','",
      "';'",
      "'''",
      "'0'",
      "'%'",
      "'$'",
      "'   '",
      ";All control symbols must be at start of line. Do not mix statement",
      ";types on the same line",
      ";Message must be no longer than EEPROM byte capacity of PIC",
      ";excess length will not be sent",
      ";Happy messaging from the Quarden workbench!",
  });
}

// The text is exactly 32 characters, two runs of 16 with no blank between them, which matches the
// two 16-byte halves that Test3Lines reads from the EEPROM.
std::vector<std::string> Message2Lines() {
  return Lines({";MESSAGE2", "READ ZUM MONTHLYELECTRONICS FUN!"});
}

// At 36 characters this is longer than the 32 bytes Test3Lines reads, so its display would stop
// after the 6.
std::vector<std::string> Message3Lines() {
  return Lines({";MESSAGE3", "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890"});
}

// The counters sit at $20 and $21, clear of the additional port registers. ADCON1 is written while
// PAGE1 is in force, because its number means another register in the other bank; the value 6
// makes the analogue pins digital, so that ports A and E can count.
std::vector<std::string> Test4Lines() {
  return Lines({
      ";QDTEST4.TXT 05MAR99 - ZUM QUARDEN TEST - PORTS A to E COUNT UP",
      "#DEFINE PAGE0   BCF $03,5",
      "#DEFINE PAGE1   BSF $03,5",
      "STATUS: .EQU 3",
      "PORTA:  .EQU 5",
      "PORTB:  .EQU 6",
      "PORTC:  .EQU 7",
      "PORTD:  .EQU 8",
      "PORTE:  .EQU 9",
      "TRISA:  .EQU 5",
      "TRISB:  .EQU 6",
      "TRISC:  .EQU 7",
      "TRISD:  .EQU 8",
      "TRISE:  .EQU 9",
      "ADCON1: .EQU $1F",
      "COUNT1: .EQU $20",
      "COUNT2: .EQU $21",
      "F:      .EQU 1",
      "        .ORG 4",
      "        goto 5",
      "        .ORG 5",
      "        clrf PORTA",
      "        clrf PORTB",
      "        clrf PORTC",
      "        clrf PORTD",
      "        clrf PORTE",
      "        PAGE1",
      "        clrf TRISA",
      "        clrf TRISB",
      "        clrf TRISC",
      "        clrf TRISD",
      "        clrf TRISE",
      "        movlw 6",
      "        movwf ADCON1",
      "        PAGE0",
      "LOOPIT: incf PORTA,F",
      "        incf PORTB,F",
      "        incf PORTC,F",
      "        incf PORTD,F",
      "        incf PORTE,F",
      "CT1:    decfsz COUNT1,F",
      "        goto CT1",
      "        decfsz COUNT2,F",
      "        goto CT1",
      "        goto LOOPIT",
      "        .END",
  });
}

// Unlike WriteSamples, this asks for no copy of an existing file before rewriting it.
void WriteNilTest(qd::Files& files) {
  files.RewriteLines(kNilTestFile, NilTestLines());
}

std::size_t WriteSamples(qd::Files& files) {
  struct Sample {
    const char* txt_path;  // nullptr for a message, which has one name only
    const char* path;
    std::vector<std::string> (*lines)();
  };
  // Seven rows give eleven files: four sources under two names each, and three messages under one.
  static constexpr Sample kSamples[] = {
      {"C:\\PIC\\QDTEST1.TXT", "C:\\PIC\\QDTEST1.ASM", Test1Lines},
      {"C:\\PIC\\QDTEST2.TXT", "C:\\PIC\\QDTEST2.ASM", Test2Lines},
      {"C:\\PIC\\QDTEST3.TXT", "C:\\PIC\\QDTEST3.ASM", Test3Lines},
      {nullptr, "C:\\PIC\\QDMESSG1.MSG", Message1Lines},
      {nullptr, "C:\\PIC\\QDMESSG2.MSG", Message2Lines},
      {nullptr, "C:\\PIC\\QDMESSG3.MSG", Message3Lines},
      {"C:\\PIC\\QDTEST4.TXT", "C:\\PIC\\QDTEST4.ASM", Test4Lines},
  };
  for (const Sample& sample : kSamples) {
    // Built once per row, so the .TXT and .ASM files of a source get identical text.
    const std::vector<std::string> lines = sample.lines();
    if (sample.txt_path != nullptr) {
      // Must come before the rewrite, which replaces the old content that the copy is meant to
      // save.
      files.KeepReplaced(sample.txt_path);
      files.RewriteLines(sample.txt_path, lines);
    }
    files.KeepReplaced(sample.path);
    files.RewriteLines(sample.path, lines);
  }
  // The number comes from the list held by the Files object, so the loop need not track which
  // files had changed.
  return files.TakeKeptCopies().size();
}

}  // namespace qdsetup
